#include "impl/provider/nodes/state/node_state_registry.h"

#include "impl/provider/nodes/state/node_state_calc_steps.h"
#include "impl/provider/nodes/state/node_state_cam_in.h"
#include "impl/provider/nodes/state/node_state_flex_exec.h"
#include "impl/provider/nodes/state/node_state_flexprofile.h"
#include "impl/provider/nodes/state/node_state_pipeline.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync::provider {

namespace dc = diag_codes;

NodeAxsStateSyncMotion::NodeAxsStateSyncMotion(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "sync-motion state of an axis";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath.clear();
  m_metaData.nodeClass = NODE_CLASS_FOLDER;
  m_metaData.flags = 0;
}

void NodeAxsStateSyncMotion::onMetadata(const std::string& address, const ResponseCallback& callback) {
  motion::core::IObj* object = nullptr;
  const DlResult r = getObject(address, object);
  if (r == DL_INVALID_ADDRESS) {
    sendError(callback, r, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "object not found at address %s", address.c_str());
    return;
  }
  if (r.isFailed()) {
    sendError(callback, r, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s", "Invalid axis object");
    return;
  }
  sendMetaData(typeAddressOf(axs_state::SYNC_MOTION), m_metaData, callback, std::string(), true);
}

void NodeStateBase::addNodes(IProviderMgr& mgr) {
  addCalcStepNodes(mgr);
  mgr.addNode(axs_state::SYNC_MOTION, new NodeAxsStateSyncMotion(mgr));
  addStatePipelineNodes(mgr);
  addStateFlexprofilesNodes(mgr);
  addStateCamInNodes(mgr);
}

void NodeStateBase::addCalcStepNodes(IProviderMgr& mgr) {
  mgr.addNode(state_calc_steps::ALL_CALC_STEPS, new NodeStateCalcSteps(mgr));
  mgr.addNode(state_calc_steps::SINGLE_CALC_STEP, new NodeStateCalcSingleStep(mgr));
  mgr.addNode(state_calc_steps::CALC_STEP_DESC, new NodeStateCalcStepSubNodes(mgr));
  mgr.addNode(state_calc_steps::CALC_STEP_DOC_REF, new NodeStateCalcStepSubNodes(mgr));
  mgr.addNode(state_calc_steps::CALC_STEP_INPUTS, new NodeStateCalcStepSubNodes(mgr));
  mgr.addNode(state_calc_steps::CALC_STEP_OUTPUTS, new NodeStateCalcStepSubNodes(mgr));
  mgr.addNode(state_calc_steps::ALL_CALC_STEP_PARA, new NodeStateCalcStepParams(mgr));
  mgr.addNode(state_calc_steps::SINGLE_CALC_STEP_PARA, new NodeStateCalcStepSingleParam(mgr));
  mgr.addNode(std::string(state_calc_steps::SINGLE_CALC_STEP_PARA) + uri_parts::WILDCARD,
              new NodeStateCalcStepParamSubNodes(mgr));
  mgr.addNode(state_calc_steps::CALC_STEP_MUTEX_PARA, new NodeStateCalcStepMutexParam(mgr));
}
void NodeStateBase::addStatePipelineNodes(IProviderMgr& mgr) {
  mgr.addNode(axs_state::ALL_PIPELINES, new NodeAxsStateCalcAllPipelines(mgr));
  mgr.addNode(axs_state::SINGLE_PIPELINE, new NodeAxsStateCalcPipeline(mgr));
  mgr.addNode(axs_state::PIPELINE_VALIDATION, new NodeAxsStateCalcPipelineValidation(mgr));
  mgr.addNode(axs_state::PIPELINE_STATE, new NodeAxsStateCalcPipelineState(mgr));
  mgr.addNode(axs_state::PIPELINE_BUILT_IN, new NodeAxsStateCalcPipelineBuiltIn(mgr));
  mgr.addNode(axs_state::PIPELINE_RUN_PIPELINE, new NodeAxsStateCalcPipelineRun(mgr));
}
namespace {
MetaDataInfo described(const char* text) {
  MetaDataInfo info;
  info.description = text;
  return info;
}
}  // namespace

void NodeStateBase::addStateFlexprofilesNodes(IProviderMgr& mgr) {
  mgr.addNode(axs_state::AXS_FLEX_PROFILE_OBJ, new NodeAxsStateFlexprofileObj(mgr));
  mgr.addNode(axs_state::AXS_FLEX_PROFILE_ALL_PROFILES, new NodeAxsStateFlexprofileAllProfiles(mgr));
  mgr.addNode(axs_state::AXS_SINGLE_FLEX_PROFILE, new NodeAxsStateSingleFlexprofile(mgr));
  mgr.addNode(axs_state::AXS_FLEX_EVENT_STATE, new NodeAxsStateFlexEventState(mgr));
  mgr.addNode(axs_state::AXS_FLEX_EVENT_CONTROL, new NodeAxsStateFlexEventControl(mgr));
  mgr.addNode(axs_state::AXS_FLEX_EXEC_ACTIVE_PROFILE,
              new NodeAxsStateFlexProfileExecution(mgr, described("currently active flexprofile from the axis"),
                                                   ACTIVE_PROFILE));
  mgr.addNode(axs_state::AXS_FLEX_EXEC_ACTIVE_SEGMENT,
              new NodeAxsStateFlexProfileExecution(
                  mgr, described("currently active segment of the active flexprofile from the axis"), ACTIVE_SEGMENT));
  mgr.addNode(axs_state::AXS_FLEX_EXEC_WAIT_FOR_SWTICH,
              new NodeAxsStateFlexProfileExecution(
                  mgr,
                  described("flexprofile is waiting for the specified switching position (TRUE: profile waits, "
                            "FALSE: profile doesn't wait)"),
                  WAIT_FOR_SWITCH));
  mgr.addNode(axs_state::AXS_FLEX_EXEC_SINGLE_EXECUTION_DONE,
              new NodeAxsStateFlexProfileExecution(
                  mgr, described("one-time execution of the profile was completed (only for execution mode 'SINGLE')"),
                  SINGLE_EXECUTION_DONE));
}
void NodeStateBase::addStateCamInNodes(IProviderMgr& mgr) {
  mgr.addNode(axs_state::AXS_CAM_IN_OBJ, new NodeAxsStateCamInObj(mgr));
  mgr.addNode(axs_state::AXS_CAM_IN_EXEC_ACTIVE_POINT_TABLE,
              new NodeAxsStateCamInExecution(mgr, described("currently active cam point table from the axis"),
                                             CAM_IN_ACTIVE_POINT_TABLE));
  mgr.addNode(axs_state::AXS_CAM_IN_EXEC_WAIT_FOR_SWTICH,
              new NodeAxsStateCamInExecution(
                  mgr,
                  described("CamIn is waiting for the specified switching position (TRUE: Cam waits, FALSE: Cam "
                            "doesn't wait)"),
                  CAM_IN_WAIT_FOR_SWITCH));
  mgr.addNode(axs_state::AXS_CAM_IN_EXEC_WAIT_FOR_SWTICH_GAIN,
              new NodeAxsStateCamInExecution(
                  mgr,
                  described("CamIn is waiting for the specified switching position for the gain factor (TRUE: Cam "
                            "switch gain waits, FALSE: Cam switch gain doesn't wait)"),
                  CAM_IN_WAIT_FOR_SWITCH_GAIN));
  mgr.addNode(axs_state::AXS_CAM_IN_EXEC_SINGLE_EXECUTION_DONE,
              new NodeAxsStateCamInExecution(
                  mgr, described("one-time execution of the cam was completed (only for execution mode 'SINGLE')"),
                  CAM_IN_SINGLE_EXECUTION_DONE));
}

}  // namespace motion::sync::provider
