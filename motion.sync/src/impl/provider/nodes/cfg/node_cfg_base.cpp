#include "impl/provider/nodes/cfg/node_cfg_base.h"

#include <functional>
#include <new>
#include <utility>

#include "impl/provider/nodes/cfg/node_cfg_pipeline.h"
#include "impl/provider/nodes/cfg/node_cfg_point_table.h"
#include "impl/provider/nodes/cfg/sync_motion/flexprofile/node_cfg_flexprofile.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync::provider {

namespace {

// Hands one node to the manager. A construction that throws leaves a null
// node under the address, so that the manager's run refuses it with its
// own trace; nothing crosses the library's interface.
void add(IProviderMgr& mgr, const std::string& address, const std::function<NodeBase*()>& make) {
  NodeBase* node = nullptr;
  try {
    node = make();
  } catch (const std::bad_alloc&) {
    SYNC_TRACE_ERR("No provider node for address \"%s\" available (out-of-memory)", address.c_str());
    node = nullptr;
  } catch (...) {
    SYNC_TRACE_ERR("No provider node for address \"%s\" available (out-of-memory)", address.c_str());
    node = nullptr;
  }
  mgr.addNode(address, node);
}

template <typename T>
std::function<NodeBase*()> make(IProviderMgr& mgr) {
  return [&mgr]() -> NodeBase* { return new T(mgr); };
}

}  // namespace

void NodeCfgBase::addNodes(IProviderMgr& mgr) {
  add(mgr, cfg::ALL_CAM_TABLES, make<NodeSysCfgPointTablesAll>(mgr));
  add(mgr, cfg::SINGLE_CAM_TABLE, make<NodeSysCfgPointTableSingle>(mgr));
  add(mgr, cfg::ALL_PIPELINES, make<NodeAxsCfgCalcPipelineAll>(mgr));
  add(mgr, cfg::SINGLE_PIPELINE, make<NodeAxsCfgCalcPipeline>(mgr));
  add(mgr, cfg::ALL_CALC_STEPS, make<NodeAxsCfgCalcPipelineStepAll>(mgr));
  add(mgr, cfg::SINGLE_CALC_STEP, make<NodeAxsCfgCalcPipelineStep>(mgr));
  add(mgr, cfg::CALC_STEP_TYPE, make<NodeAxsCfgCalcPipelineType>(mgr));
  add(mgr, cfg::CALC_STEP_INPUTS, make<NodeAxsCfgCalcPipelineInputs>(mgr));
  add(mgr, cfg::ALL_CALC_STEP_PARAM, make<NodeAxsCfgCalcPipelineParamAll>(mgr));
  add(mgr, cfg::SINGLE_CALC_STEP_PARAM, make<NodeAxsCfgCalcPipelineParam>(mgr));
  add(mgr, cfg::AXS_FLEX_PROFILE_OBJ, make<NodeAxsCfgFlexprofileObj>(mgr));
  add(mgr, cfg::AXS_FLEX_PROFILE_ALL_PROFILES, make<NodeAxsCfgFlexprofileAllProfiles>(mgr));
  add(mgr, cfg::AXS_SINGLE_FLEX_PROFILE, make<NodeAxsCfgSingleFlexprofile>(mgr));
  add(mgr, cfg::AXS_FLEX_PROFILE_VALIDATE, make<NodeAxsCfgFlexprofileValidate>(mgr));
  add(mgr, cfg::AXS_CAM_IN_OBJ, make<NodeAxsCfgCamInObj>(mgr));
  add(mgr, cfg::AXS_CAM_IN_ALL_PROFILES, make<NodeAxsCfgCamInAllProfiles>(mgr));
  add(mgr, cfg::AXS_SINGLE_CAM_IN_PROFILE, make<NodeAxsCfgCamInSingleFlexprofile>(mgr));
}

bool NodeCfgBase::getCamTableName(const std::string& address, std::string& name) const {
  const std::string prefix = std::string(cfg::ALL_CAM_TABLES) + "/";
  if (address.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = address.substr(prefix.size());
  const std::size_t slash = rest.find('/');
  if (slash != std::string::npos) rest.resize(slash);
  name = rest;
  return !name.empty();
}

}  // namespace motion::sync::provider
