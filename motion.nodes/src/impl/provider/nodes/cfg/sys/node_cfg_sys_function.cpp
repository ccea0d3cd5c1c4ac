/*
 * Exposes one boolean item of the system configuration, IGNORE_AXIS_PROFILES, as a flatbuffer
 * table. Reads go through buildFB and writes through extractFB, both directly on the flat item
 * store.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_function.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using DlResult = NodeBase::DlResult;
using Item = cfg::SysCfgFlatItemsEnum;

namespace {
MetaDataInfo info() {
  MetaDataInfo i;
  i.description = "system function config";
  i.bfbsPath = "sysCfgFunction.bfbs";
  return i;
}
}  // namespace

NodeCfgSysFunction::NodeCfgSysFunction(IProviderMgr* providerMgr) : NodeCfgFb<cfg::SysCfgFlatItems>(providerMgr) {
  m_metaDataInfo = variableInfo(info());
}

DlResult NodeCfgSysFunction::readCfg(const std::string& address, Variant& out, const Variant* request,
                                     cfg::SysCfgFlatItems* items, const ResponseCallback&) {
  // A read may come without a request, but one that is present must verify as this table. Its
  // content is not used afterwards. The mismatch is returned and not sent through the callback.
  if (sys_cfg::hasRequest(request) && verifiedCfgTable<Table>(request) == nullptr) return dl::DL_TYPE_MISMATCH;
  auto builder = cfgBuilder();
  flatbuffers::Offset<Table> offset;
  buildFB(address, builder, items, nullptr, offset);
  // buildFB only creates the table, so the root is set here before the buffer is handed to the
  // variant.
  builder.Finish(offset);
  setFlatbuffersValue(out, builder);
  return dl::DL_OK;
}

DlResult NodeCfgSysFunction::writeCfg(const std::string& address, const Variant* data, cfg::SysCfgFlatItems* items,
                                      const ResponseCallback& callback) {
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr) return dl::DL_TYPE_MISMATCH;
  return extractFB(address, table, items, callback);
}

DlResult NodeCfgSysFunction::buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder,
                                     const cfg::SysCfgFlatItems* items, const Table*,
                                     flatbuffers::Offset<Table>& offset) {
  offset = fbt::CreateSysCfgFunction(builder, items->getItem<bool>(Item::IGNORE_AXIS_PROFILES));
  return dl::DL_OK;
}

DlResult NodeCfgSysFunction::extractFB(const std::string&, const Table* table, cfg::SysCfgFlatItems* items,
                                       const ResponseCallback&) {
  // FlatBuffers returns the schema default for a scalar missing from the buffer, so the item is
  // written with each accepted table, even one that omits the flag.
  items->setItem(Item::IGNORE_AXIS_PROFILES, table->ignore_axisprofiles());
  return dl::DL_OK;
}

}  // namespace motion::core::provider_new
