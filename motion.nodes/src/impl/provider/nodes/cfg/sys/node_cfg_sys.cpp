#include "provider/nodes/cfg/sys/node_cfg_sys.h"

#include <optional>

#include "provider/nodes/cfg/sys/node_cfg_sys_all_safezones.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_belt_cs.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_ccs.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_pcs.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using DlResult = NodeBase::DlResult;

namespace {
MetaDataInfo info() {
  MetaDataInfo i;
  i.description = "system configuration";
  i.bfbsPath = "sysCfg.bfbs";
  return i;
}
}  // namespace

NodeCfgSys::NodeCfgSys(IProviderMgr* providerMgr)
    : NodeCfgFb<cfg::ISysCfg>(providerMgr), m_functions(providerMgr), m_internal(providerMgr), m_rtInputs(providerMgr) {
  m_metaDataInfo = variableInfo(info());
}

DlResult NodeCfgSys::readCfg(const std::string& address, Variant& out, const Variant* request, cfg::ISysCfg* config,
                             const ResponseCallback& callback) {
  const Table* wanted = nullptr;
  if (sys_cfg::hasRequest(request)) {
    wanted = verifiedCfgTable<Table>(request);
    if (wanted == nullptr) {
      sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Invalid system configuration request data");
      return dl::DL_FAILED;
    }
  }
  cfg::SysCfgFlatItems* items = config->getFlatItems();
  const bool saveInternal = items->getItem<bool>(cfg::SysCfgFlatItemsEnum::SAVE_INTERNAL);
  auto builder = cfgBuilder();

  std::optional<DlResult> failure;
  const auto record = [&failure](DlResult result) {
    if (static_cast<int32_t>(result) < 0 && !failure) failure = result;
  };
  flatbuffers::Offset<fbt::SysCfgPcsAll> pcs;
  flatbuffers::Offset<fbt::SysCfgFunction> functions;
  flatbuffers::Offset<fbt::SysCfgInternal> internal;
  flatbuffers::Offset<fbt::SysCfgSafeAreaAll> safeAreas;
  flatbuffers::Offset<fbt::RTInputsCfg> rtInputs;
  flatbuffers::Offset<fbt::SysCfgToolDataAll> toolData;
  flatbuffers::Offset<fbt::SysCfgBeltCsAll> beltCs;
  flatbuffers::Offset<fbt::SysCfgCcsAll> ccs;

  if (wanted == nullptr || wanted->pcs() != nullptr) pcs = NodeCfgSysPcs::buildFB(builder, config);
  if (wanted == nullptr || wanted->functions() != nullptr) {
    record(m_functions.buildFB(address, builder, items, wanted != nullptr ? wanted->functions() : nullptr, functions));
  }
  if (wanted == nullptr ? saveInternal : wanted->internal() != nullptr) {
    record(m_internal.buildFB(address, builder, items, wanted != nullptr ? wanted->internal() : nullptr, internal));
  }
  if (wanted == nullptr || wanted->safe_areas() != nullptr) {
    // Given the request's callback, so that a zone that cannot be built
    // answers the read rather than leaving it unanswered.
    record(NodeCfgSysAllSafeZones::buildFB(builder, config->getSafeZones(), callback, safeAreas));
  }
  if (wanted == nullptr || wanted->realtime_inputs() != nullptr) {
    record(m_rtInputs.buildFB(address, builder, config, wanted != nullptr ? wanted->realtime_inputs() : nullptr,
                              rtInputs, callback));
  }
  if (wanted == nullptr || wanted->tool_data() != nullptr) toolData = NodeCfgSysToolData::buildFB(builder, config);
  if (wanted == nullptr || wanted->belt_cs() != nullptr) beltCs = NodeCfgSysBeltCs::buildFB(builder, config);
  if (wanted == nullptr || wanted->ccs() != nullptr) ccs = NodeCfgSysCcs::buildFB(builder, config);
  if (failure) return *failure;

  const auto uiData = builder.CreateString(config->getUIData());
  fbt::SysCfgBuilder table(builder);
  if (!pcs.IsNull()) table.add_pcs(pcs);
  if (!functions.IsNull()) table.add_functions(functions);
  if (!internal.IsNull()) table.add_internal(internal);
  if (!safeAreas.IsNull()) table.add_safe_areas(safeAreas);
  if (!rtInputs.IsNull()) table.add_realtime_inputs(rtInputs);
  if (!toolData.IsNull()) table.add_tool_data(toolData);
  if (!beltCs.IsNull()) table.add_belt_cs(beltCs);
  if (!ccs.IsNull()) table.add_ccs(ccs);
  table.add_ui_data(uiData);
  builder.Finish(table.Finish());
  setFlatbuffersValue(out, builder);
  return dl::DL_OK;
}

DlResult NodeCfgSys::writeCfg(const std::string& address, const Variant* data, cfg::ISysCfg* config,
                              const ResponseCallback& callback) {
  const Table* value = verifiedCfgTable<Table>(data);
  if (value == nullptr) {
    return sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Invalid system configuration data");
  }
  cfg::SysCfgFlatItems* items = config->getFlatItems();
  std::optional<DlResult> failure;
  const auto record = [&failure](DlResult result) {
    if (static_cast<int32_t>(result) < 0 && !failure) failure = result;
  };
  // A failing field does not stop the others.
  if (value->pcs() != nullptr) record(NodeCfgSysPcs::extractFB(value->pcs(), config, callback));
  if (value->functions() != nullptr) record(m_functions.extractFB(address, value->functions(), items, callback));
  if (value->internal() != nullptr) record(m_internal.extractFB(address, value->internal(), items, callback));
  if (value->safe_areas() != nullptr) {
    record(NodeCfgSysAllSafeZones::extractFB(value->safe_areas(), config->getSafeZones(), callback));
  }
  if (value->realtime_inputs() != nullptr) {
    record(m_rtInputs.extractFB(address, value->realtime_inputs(), config, callback));
  }
  if (value->tool_data() != nullptr) record(NodeCfgSysToolData::extractFB(value->tool_data(), config, callback));
  if (value->belt_cs() != nullptr) record(NodeCfgSysBeltCs::extractFB(value->belt_cs(), config, callback));
  if (value->ccs() != nullptr) record(NodeCfgSysCcs::extractFB(value->ccs(), config, callback));
  if (value->ui_data() != nullptr) config->setUIData(value->ui_data()->str());
  return failure ? *failure : DlResult(dl::DL_OK);
}

}  // namespace motion::core::provider_new
