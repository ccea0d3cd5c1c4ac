#include "provider/nodes/cfg/sys/node_cfg_sys_internal.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using DlResult = NodeBase::DlResult;
using Item = cfg::SysCfgFlatItemsEnum;

namespace {
MetaDataInfo info() {
  MetaDataInfo i;
  i.description = "internal system config";
  i.bfbsPath = "sysCfgInternal.bfbs";
  return i;
}
}  // namespace

NodeCfgSysInternal::NodeCfgSysInternal(IProviderMgr* providerMgr) : NodeCfgFb<cfg::SysCfgFlatItems>(providerMgr) {
  m_metaDataInfo = variableInfo(info());
}

DlResult NodeCfgSysInternal::readCfg(const std::string& address, Variant& out, const Variant* request,
                                     cfg::SysCfgFlatItems* items, const ResponseCallback&) {
  if (sys_cfg::hasRequest(request) && verifiedCfgTable<Table>(request) == nullptr) return dl::DL_TYPE_MISMATCH;
  auto builder = cfgBuilder();
  flatbuffers::Offset<Table> offset;
  buildFB(address, builder, items, nullptr, offset);
  builder.Finish(offset);
  setFlatbuffersValue(out, builder);
  return dl::DL_OK;
}

DlResult NodeCfgSysInternal::writeCfg(const std::string& address, const Variant* data, cfg::SysCfgFlatItems* items,
                                      const ResponseCallback& callback) {
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr) return dl::DL_TYPE_MISMATCH;
  return extractFB(address, table, items, callback);
}

DlResult NodeCfgSysInternal::buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder,
                                     const cfg::SysCfgFlatItems* items, const Table*,
                                     flatbuffers::Offset<Table>& offset) {
  offset = fbt::CreateSysCfgInternal(builder, items->getItem<bool>(Item::SAVE_INTERNAL),
                                     items->getItem<bool>(Item::USE_IPO_IVAJ),
                                     items->getItem<bool>(Item::TIME_MEASUREMENT),
                                     items->getItem<double>(Item::DRIVE_RESET_TIMEOUT));
  return dl::DL_OK;
}

DlResult NodeCfgSysInternal::extractFB(const std::string&, const Table* table, cfg::SysCfgFlatItems* items,
                                       const ResponseCallback&) {
  items->setItem(Item::SAVE_INTERNAL, table->save());
  items->setItem(Item::USE_IPO_IVAJ, table->use_ipo_ivaj());
  items->setItem(Item::TIME_MEASUREMENT, table->time_measurement());
  items->setItem(Item::DRIVE_RESET_TIMEOUT, table->drive_reset_timeout());
  return dl::DL_OK;
}

}  // namespace motion::core::provider_new
