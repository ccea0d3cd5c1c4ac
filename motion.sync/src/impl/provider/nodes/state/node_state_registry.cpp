/*
 * Creates the state nodes of an axis and hands them to the provider manager, and answers metadata
 * requests for the sync-motion folder node. NodeStateBase::addNodes is the entry point: it passes
 * the manager to one helper per topic, and the helpers give addNodeTo an address together with a
 * lambda that creates the node for it. The ProviderMgr constructor starts this, so it happens
 * before a provider exists; registration follows in ProviderMgr::run. A metadata request for the
 * folder node looks up the axis object first and is answered from data filled in at construction.
 */
#include "impl/provider/nodes/state/node_state_registry.h"

#include "impl/provider/nodes/add_node.h"
#include "impl/provider/nodes/state/node_state_calc_steps.h"
#include "impl/provider/nodes/state/node_state_cam_in.h"
#include "impl/provider/nodes/state/node_state_flex_exec.h"
#include "impl/provider/nodes/state/node_state_flexprofile.h"
#include "impl/provider/nodes/state/node_state_pipeline.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync::provider {

namespace dc = diag_codes;

// The metadata is filled in once and holds nothing specific to one axis, so onMetadata can send
// the same record for whichever axis address was asked for.
NodeAxsStateSyncMotion::NodeAxsStateSyncMotion(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "sync-motion state of an axis";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath.clear();
  m_metaData.nodeClass = NODE_CLASS_FOLDER;
  m_metaData.flags = 0;
}

// The lookup serves as an existence check: the object itself is not read afterwards, only the
// result code decides between an error and the metadata. Each path answers the callback and then
// ends, so a request gets one reply.
void NodeAxsStateSyncMotion::onMetadata(const std::string& address, const ResponseCallback& callback) {
  motion::core::IObj* object = nullptr;
  const DlResult r = getObject(address, object);
  // This code is tested before the general failure check below, so that an unknown address is
  // reported with the address in its text instead of as an invalid axis object.
  if (r == static_cast<uint32_t>(DL_INVALID_ADDRESS)) {
    sendError(callback, r, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "object not found at address %s", address.c_str());
    return;
  }
  // Failure codes have the top bit set, so they turn negative as a signed 32-bit value; zero and
  // positive codes pass on to the metadata.
  if (static_cast<int32_t>(r) < 0) {
    sendError(callback, r, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s", "Invalid axis object");
    return;
  }
  sendMetaData(typeAddressOf(axs_state::SYNC_MOTION), m_metaData, callback, std::string(), true);
}

// The order of these calls is the order in which the manager stores the nodes, and
// ProviderMgr::run registers them in that same order.
void NodeStateBase::addNodes(IProviderMgr& mgr) {
  addCalcStepNodes(mgr);
  // The lambda refers to mgr by reference and may only run while that manager exists. The explicit
  // NodeBase* result gives the factories here one common return type, whichever node class they
  // create.
  addNodeTo(mgr, axs_state::SYNC_MOTION, [&]() -> NodeBase* { return new NodeAxsStateSyncMotion(mgr); });
  addStatePipelineNodes(mgr);
  addStateFlexprofilesNodes(mgr);
  addStateCamInNodes(mgr);
}

void NodeStateBase::addCalcStepNodes(IProviderMgr& mgr) {
  addNodeTo(mgr, state_calc_steps::ALL_CALC_STEPS, [&]() -> NodeBase* { return new NodeStateCalcSteps(mgr); });
  addNodeTo(mgr, state_calc_steps::SINGLE_CALC_STEP, [&]() -> NodeBase* { return new NodeStateCalcSingleStep(mgr); });
  // Description, document reference, inputs and outputs are served by one class but by four
  // separate instances. The constructor is not told which address it belongs to, so the instances
  // start out alike.
  addNodeTo(mgr, state_calc_steps::CALC_STEP_DESC, [&]() -> NodeBase* { return new NodeStateCalcStepSubNodes(mgr); });
  addNodeTo(mgr, state_calc_steps::CALC_STEP_DOC_REF,
            [&]() -> NodeBase* { return new NodeStateCalcStepSubNodes(mgr); });
  addNodeTo(mgr, state_calc_steps::CALC_STEP_INPUTS, [&]() -> NodeBase* { return new NodeStateCalcStepSubNodes(mgr); });
  addNodeTo(mgr, state_calc_steps::CALC_STEP_OUTPUTS,
            [&]() -> NodeBase* { return new NodeStateCalcStepSubNodes(mgr); });
  addNodeTo(mgr, state_calc_steps::ALL_CALC_STEP_PARA, [&]() -> NodeBase* { return new NodeStateCalcStepParams(mgr); });
  addNodeTo(mgr, state_calc_steps::SINGLE_CALC_STEP_PARA,
            [&]() -> NodeBase* { return new NodeStateCalcStepSingleParam(mgr); });
  // The conversion to std::string makes the plus join the two texts. The resulting address lies
  // below that of the single parameter, and registerTypes later strips the wildcard when it forms
  // a type address.
  addNodeTo(mgr, std::string(state_calc_steps::SINGLE_CALC_STEP_PARA) + uri_parts::WILDCARD,
            [&]() -> NodeBase* { return new NodeStateCalcStepParamSubNodes(mgr); });
  addNodeTo(mgr, state_calc_steps::CALC_STEP_MUTEX_PARA,
            [&]() -> NodeBase* { return new NodeStateCalcStepMutexParam(mgr); });
}
// Unlike the calculation steps, each of these six addresses has a node class of its own, so a new
// pipeline address needs its own class here too.
void NodeStateBase::addStatePipelineNodes(IProviderMgr& mgr) {
  addNodeTo(mgr, axs_state::ALL_PIPELINES, [&]() -> NodeBase* { return new NodeAxsStateCalcAllPipelines(mgr); });
  addNodeTo(mgr, axs_state::SINGLE_PIPELINE, [&]() -> NodeBase* { return new NodeAxsStateCalcPipeline(mgr); });
  addNodeTo(mgr, axs_state::PIPELINE_VALIDATION,
            [&]() -> NodeBase* { return new NodeAxsStateCalcPipelineValidation(mgr); });
  addNodeTo(mgr, axs_state::PIPELINE_STATE, [&]() -> NodeBase* { return new NodeAxsStateCalcPipelineState(mgr); });
  addNodeTo(mgr, axs_state::PIPELINE_BUILT_IN, [&]() -> NodeBase* { return new NodeAxsStateCalcPipelineBuiltIn(mgr); });
  addNodeTo(mgr, axs_state::PIPELINE_RUN_PIPELINE, [&]() -> NodeBase* { return new NodeAxsStateCalcPipelineRun(mgr); });
}
namespace {
// Only the description is set; the other fields keep the defaults of MetaDataInfo. The flexprofile
// and cam helpers below both use it, so it has to stay above them.
MetaDataInfo described(const char* text) {
  MetaDataInfo info;
  info.description = text;
  return info;
}
}  // namespace

void NodeStateBase::addStateFlexprofilesNodes(IProviderMgr& mgr) {
  addNodeTo(mgr, axs_state::AXS_FLEX_PROFILE_OBJ, [&]() -> NodeBase* { return new NodeAxsStateFlexprofileObj(mgr); });
  addNodeTo(mgr, axs_state::AXS_FLEX_PROFILE_ALL_PROFILES,
            [&]() -> NodeBase* { return new NodeAxsStateFlexprofileAllProfiles(mgr); });
  addNodeTo(mgr, axs_state::AXS_SINGLE_FLEX_PROFILE,
            [&]() -> NodeBase* { return new NodeAxsStateSingleFlexprofile(mgr); });
  addNodeTo(mgr, axs_state::AXS_FLEX_EVENT_STATE, [&]() -> NodeBase* { return new NodeAxsStateFlexEventState(mgr); });
  // ProviderMgr::registerScopes adds this same address to the read-write list of the operate
  // scope, so a change of the constant affects access rights as well.
  addNodeTo(mgr, axs_state::AXS_FLEX_EVENT_CONTROL,
            [&]() -> NodeBase* { return new NodeAxsStateFlexEventControl(mgr); });
  // From here on one class serves four addresses, and the last constructor argument selects the
  // value. Description and selector must be changed together: a mismatched pair still compiles,
  // but would describe a different value from the one selected.
  addNodeTo(mgr, axs_state::AXS_FLEX_EXEC_ACTIVE_PROFILE, [&]() -> NodeBase* {
    return new NodeAxsStateFlexProfileExecution(mgr, described("currently active flexprofile from the axis"),
                                                ACTIVE_PROFILE);
  });
  addNodeTo(mgr, axs_state::AXS_FLEX_EXEC_ACTIVE_SEGMENT, [&]() -> NodeBase* {
    return new NodeAxsStateFlexProfileExecution(
        mgr, described("currently active segment of the active flexprofile from the axis"), ACTIVE_SEGMENT);
  });
  addNodeTo(mgr, axs_state::AXS_FLEX_EXEC_WAIT_FOR_SWTICH, [&]() -> NodeBase* {
    return new NodeAxsStateFlexProfileExecution(
        mgr,
        described("flexprofile is waiting for the specified switching position (TRUE: profile waits, "
                  "FALSE: profile doesn't wait)"),
        WAIT_FOR_SWITCH);
  });
  addNodeTo(mgr, axs_state::AXS_FLEX_EXEC_SINGLE_EXECUTION_DONE, [&]() -> NodeBase* {
    return new NodeAxsStateFlexProfileExecution(
        mgr, described("one-time execution of the profile was completed (only for execution mode 'SINGLE')"),
        SINGLE_EXECUTION_DONE);
  });
}
// Follows the flexprofile scheme: one object node, then four execution nodes of a shared class
// told apart by CamInExecutionInfoType.
void NodeStateBase::addStateCamInNodes(IProviderMgr& mgr) {
  addNodeTo(mgr, axs_state::AXS_CAM_IN_OBJ, [&]() -> NodeBase* { return new NodeAxsStateCamInObj(mgr); });
  addNodeTo(mgr, axs_state::AXS_CAM_IN_EXEC_ACTIVE_POINT_TABLE, [&]() -> NodeBase* {
    return new NodeAxsStateCamInExecution(mgr, described("currently active cam point table from the axis"),
                                          CamInExecutionInfoType::ACTIVE_POINT_TABLE);
  });
  addNodeTo(mgr, axs_state::AXS_CAM_IN_EXEC_WAIT_FOR_SWTICH, [&]() -> NodeBase* {
    return new NodeAxsStateCamInExecution(
        mgr,
        described("CamIn is waiting for the specified switching position (TRUE: Cam waits, FALSE: Cam "
                  "doesn't wait)"),
        CamInExecutionInfoType::WAIT_FOR_SWITCH);
  });
  // The gain factor has a waiting flag separate from the one above, hence its own address and
  // selector.
  addNodeTo(mgr, axs_state::AXS_CAM_IN_EXEC_WAIT_FOR_SWTICH_GAIN, [&]() -> NodeBase* {
    return new NodeAxsStateCamInExecution(
        mgr,
        described("CamIn is waiting for the specified switching position for the gain factor (TRUE: Cam "
                  "switch gain waits, FALSE: Cam switch gain doesn't wait)"),
        CamInExecutionInfoType::WAIT_FOR_SWITCH_GAIN);
  });
  addNodeTo(mgr, axs_state::AXS_CAM_IN_EXEC_SINGLE_EXECUTION_DONE, [&]() -> NodeBase* {
    return new NodeAxsStateCamInExecution(
        mgr, described("one-time execution of the cam was completed (only for execution mode 'SINGLE')"),
        CamInExecutionInfoType::SINGLE_EXECUTION_DONE);
  });
}

}  // namespace motion::sync::provider
