// The read-only state tree of the kinematics below motion/kin/*/state.

#include <cmath>

#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/state/node_state_double.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/timing.h"
#include "motion/core/unit_helper_obj.h"
#include "provider/nodes/state/node_state_active_cmds.h"
#include "provider/nodes/state/node_state_registry_helpers.h"
#include "provider/nodes/state/node_state_values.h"
#include "provider/nodes/state/kin/node_state_kin_coord_transform.h"
#include "provider/nodes/state/kin/node_state_kin_joint_poses.h"
#include "provider/nodes/state/kin/node_state_kin_values.h"

namespace motion::core::provider_new {

namespace nt = node_tree;
using data::IKinData;

namespace {

using state_registry::info;
using state_registry::objectTimingNodes;
using state_registry::simple;

void scaled(IProviderMgr* mgr, const char* address, const std::function<double(const IKinData&)>& getter,
            UnitValueType type, const char* description) {
  state_registry::scaled<IKinData>(mgr, address, getter, type, description);
}

}  // namespace

void NodeStateBase::addKinematicsNodes(IProviderMgr* mgr) {
  using K = const IKinData;
  using C = cmd::kin::CmdTargetCOS;
  constexpr auto POS = UnitValueType::POSITION;
  constexpr auto VEL = UnitValueType::VELOCITY;
  constexpr auto ACC = UnitValueType::ACCELERATION;
  constexpr auto JRK = UnitValueType::JERK;
  constexpr auto TIME = UnitValueType::TIME;
  using G = std::function<double(const IKinData&)>;
  auto pos = [mgr](const char* address, const char* description, auto getter) {
    mgr->addNode(address, new NodeStateKinPos(mgr, info(description), NodeStateKinPos::DataGetter(getter)));
  };
  auto posIn = [mgr](const char* address, const char* description, C cos, NodeStateKinPos::CosGetter getter) {
    mgr->addNode(address, new NodeStateKinPos(mgr, info(description), cos, getter));
  };

  // interpolated values and positions
  mgr->addNode(nt::KIN_STATE_VALUES_IPO, new NodeStateKinValuesIpo(mgr));
  pos(nt::KIN_STATE_VALUES_IPO_POS, "interpolated kinematics position in axis coordinate system",
      [](K& d) { return d.getIpoPos(); });
  posIn(nt::KIN_STATE_VALUES_IPO_POS_ACS, "interpolated kinematics position in axis coordinate system", C::ACS,
        &IMotionSys::getKinIpoPos);
  posIn(nt::KIN_STATE_VALUES_IPO_POS_MCS, "interpolated kinematics position in machine coordinate system", C::MCS,
        &IMotionSys::getKinIpoPos);
  posIn(nt::KIN_STATE_VALUES_IPO_POS_WCS, "interpolated kinematics position in world coordinate system", C::WCS,
        &IMotionSys::getKinIpoPos);
  posIn(nt::KIN_STATE_VALUES_IPO_POS_PCS, "interpolated kinematics position in product coordinate system", C::PCS,
        &IMotionSys::getKinIpoPos);
  scaled(mgr, nt::KIN_STATE_VALUES_IPO_VEL, G([](K& d) { return d.getIpoVel(); }), VEL,
         "interpolated kinematics velocity");
  scaled(mgr, nt::KIN_STATE_VALUES_IPO_ACC, G([](K& d) { return d.getIpoAcc(); }), ACC,
         "interpolated kinematics acceleration");
  scaled(mgr, nt::KIN_STATE_VALUES_IPO_JRK, G([](K& d) { return d.getIpoJrk(); }), JRK,
         "interpolated kinematics jerk");
  // additional interpolation data
  mgr->addNode(nt::KIN_STATE_VALUES_IPO_ADD, new NodeStateIpoAddData<IKinData>(mgr));
  scaled(mgr, nt::KIN_STATE_VALUES_IPO_ADD_DIST_FROM_START, G([](K& d) { return d.getDistFromStart(); }), POS,
         "distance from start position");
  scaled(mgr, nt::KIN_STATE_VALUES_IPO_ADD_DIST_TO_TARGET, G([](K& d) { return d.getDistToTarget(); }), POS,
         "distance to target position");
  scaled(mgr, nt::KIN_STATE_VALUES_IPO_ADD_TIME_FROM_START, G([](K& d) { return d.getTimeFromStart(); }), TIME,
         "time from start position");
  scaled(mgr, nt::KIN_STATE_VALUES_IPO_ADD_TIME_TO_TARGET, G([](K& d) { return d.getTimeToTarget(); }), TIME,
         "time to target position");
  // actual values and positions
  mgr->addNode(nt::KIN_STATE_VALUES_ACTUAL, new NodeStateKinValuesActual(mgr));
  pos(nt::KIN_STATE_VALUES_ACTUAL_POS, "actual kinematics position in axis coordinate system",
      [](K& d) { return d.getActualPos(); });
  posIn(nt::KIN_STATE_VALUES_ACTUAL_POS_ACS, "actual kinematics position in axis coordinate system", C::ACS,
        &IMotionSys::getKinActPos);
  posIn(nt::KIN_STATE_VALUES_ACTUAL_POS_MCS, "actual kinematics position in machine coordinate system", C::MCS,
        &IMotionSys::getKinActPos);
  posIn(nt::KIN_STATE_VALUES_ACTUAL_POS_WCS, "actual kinematics position in world coordinate system", C::WCS,
        &IMotionSys::getKinActPos);
  posIn(nt::KIN_STATE_VALUES_ACTUAL_POS_PCS, "actual kinematics position in product coordinate system", C::PCS,
        &IMotionSys::getKinActPos);
  scaled(mgr, nt::KIN_STATE_VALUES_ACTUAL_VEL, G([](K& d) { return d.getActualVel(); }), VEL,
         "actual kinematics velocity");
  scaled(mgr, nt::KIN_STATE_VALUES_ACTUAL_ACC, G([](K& d) { return d.getActualAcc(); }), ACC,
         "actual kinematics acceleration");
  scaled(mgr, nt::KIN_STATE_VALUES_ACTUAL_JRK, G([](K& d) { return d.getActualJrk(); }), JRK,
         "actual kinematics jerk");
  // active command values, positions and limits
  mgr->addNode(nt::KIN_STATE_VALUES_ACTIVE_CMD, new NodeStateKinValuesCommanded(mgr));
  mgr->addNode(nt::KIN_STATE_VALUES_ACTIVE_CMD_POS, new NodeStateKinActCmdPos(mgr));
  mgr->addNode(nt::KIN_STATE_VALUES_ACTIVE_CMD_POS_ACS, new NodeStateKinActCmdPos(mgr));
  mgr->addNode(nt::KIN_STATE_VALUES_ACTIVE_CMD_POS_PCS, new NodeStateKinActCmdPos(mgr));
  mgr->addNode(nt::KIN_STATE_VALUES_ACTIVE_CMD_LIM, new NodeStateCommandedLimits<IKinData>(mgr));
  // target coordinate system, command id, command source
  simple<C, IKinData>(mgr, nt::KIN_STATE_VALUES_ACTIVE_CMD_TARGET_COS, [](K& d) { return d.getActiveCmdCOS(); },
                      "target coordinate system of the active command",
                      [](const C& c) { return cmd::kin::cmdTargetCOStoString(c); });
  simple<const std::uint64_t, IObj>(mgr, nt::KIN_STATE_VALUES_ACTIVE_CMD_ID, &IObj::getExecCmdID,
                                    "ID of the currently executed command");
  mgr->addNode(nt::KIN_STATE_VALUES_ACTIVE_CMD_FUNCTIONS, new NodeStateActiveJobs(mgr));
  mgr->addNode(nt::KIN_STATE_VALUES_ACTIVE_CMD_SRC, new NodeStateCmdSource(mgr));
  simple<dia::CmdSourceType, IObj>(mgr, nt::KIN_STATE_VALUES_ACTIVE_CMD_SRC_TYPE, &IObj::getExecCmdSrcType,
                                   "command source type of the active command", &dia::cmdSourceToString);
  simple<const std::uint64_t, IObj>(mgr, nt::KIN_STATE_VALUES_ACTIVE_CMD_SRC_LINE, &IObj::getExecCmdSrcLine,
                                    "command source line of the active command");
  simple<const char*, IObj>(mgr, nt::KIN_STATE_VALUES_ACTIVE_CMD_SRC_NAME, &IObj::getExecCmdSrcName,
                            "command source name of the active command");
  // overrides
  simple<double, K>(mgr, nt::KIN_STATE_VALUES_OVERRIDE, [](K& d) { return d.getOverrideValueUser(); },
                    "kinematic override user value");
  simple<double, K>(mgr, nt::KIN_STATE_VALUES_ACC_OVERRIDE, [](K& d) { return d.getAccOverrideValueUser(); },
                    "kinematic acc-override user value");
  simple<double, K>(mgr, nt::KIN_STATE_VALUES_EFF_OVERRIDE, &NodeStateHelper::getEffectiveOverrideKin,
                    "kinematic effective override value");
  simple<double, K>(mgr, nt::KIN_STATE_VALUES_EFF_ACC_OVERRIDE, &NodeStateHelper::getEffectiveAccOverrideKin,
                    "kinematic effective acc-override value");
  // coordinate transformation through the kernel's data table; a missing
  // kernel interface while its entry is empty
  mgr->addNode(nt::KIN_STATE_VALUES_COORD_TRANSFORM, new NodeStateKinCoordTransform(mgr));
  // joint poses through the kernel's data table; a missing kernel
  // interface while its entry is empty
  mgr->addNode(nt::KIN_STATE_VALUES_JOINT_POSES, new NodeStateKinJointPoses(mgr));
  // command diagnosis
  auto obj = [mgr](const char* address, std::uint64_t (IObj::*get)() const, const char* description) {
    simple<const std::uint64_t, IObj>(mgr, address, get, description);
  };
  obj(nt::KIN_STATE_DIAG_PREP_TICK, &IObj::getPrepTick, "tick of the command preparation");
  obj(nt::KIN_STATE_DIAG_EXEC_TICK, &IObj::getExecTick, "tick of the command execution");
  obj(nt::KIN_STATE_DIAG_INBUFFER_CMD__ID, &IObj::getNewestAddedCmdID,
      "ID of last command, that was added to the command buffer");
  obj(nt::KIN_STATE_DIAG_PREP_CMD_START_ID, &IObj::getPrepStartCmdID, "ID of command, that started preparation");
  obj(nt::KIN_STATE_DIAG_PREP_CMD_ID, &IObj::getPrepFinishCmdID, "ID of last completely prepared command");
  obj(nt::KIN_STATE_DIAG_EXEC_CMD_ID, &IObj::getExecCmdID, "ID of the currently executed command");
  objectTimingNodes(mgr, nt::KIN_STATE_DIAG_EXEC_TIME_MAX, nt::KIN_STATE_DIAG_EXEC_TIME_AVG,
                    nt::KIN_STATE_DIAG_EXEC_TIME_HISTOGRAM_SCALE, nt::KIN_STATE_DIAG_EXEC_TIME_HISTOGRAM_VALUES);
  mgr->addNode(nt::KIN_STATE_DIAG_EXEC_CMDS, new NodeStateActiveCmdInfo(mgr, false));
  mgr->addNode(nt::KIN_STATE_DIAG_PREP_CMDS, new NodeStateActiveCmdInfo(mgr, true));
  addObjectCmdOptNodes(mgr, nt::KIN_STATE_DIAG_CMD_OPT_ACTIVE, nt::KIN_STATE_DIAG_CMD_OPT_PRESELECTED);
  mgr->addNode(nt::KIN_STATE_DIAG_POSEINFO, new NodeStateKinPoseInfo(mgr));
  obj(nt::KIN_STATE_DIAG_CMDS_IN_PREP_BUFFER, &IObj::getNumberOfPrepBufferCmds,
      "Number of commands in the preparation buffer");
  mgr->addNode(nt::KIN_STATE_DIAG_OVR_STOP_COND,
               new NodeStateSimple<std::vector<std::string>, IKinData>(
                   mgr, &NodeStateHelper::getOverrideStopConditionsKin, info("kinematics override stop conditions")));
  addObjectDiagInfoNodes(
      mgr, {nt::KIN_STATE_DIAG_INFO_DIAG_MAIN_CODE, nt::KIN_STATE_DIAG_INFO_DIAG_DETAIL_CODE,
            nt::KIN_STATE_DIAG_INFO_OBJ_NAME, nt::KIN_STATE_DIAG_INFO_OBJ_URI, nt::KIN_STATE_DIAG_INFO_CMD_SRC,
            nt::KIN_STATE_DIAG_INFO_DIAG_DESCR, nt::KIN_STATE_DIAG_INFO_FIRST_DIAG_MAIN_CODE,
            nt::KIN_STATE_DIAG_INFO_FIRST_DIAG_DETAIL_CODE, nt::KIN_STATE_DIAG_INFO_FIRST_CMD_SRC,
            nt::KIN_STATE_DIAG_INFO_FIRST_DIAG_DESCR});
  // PLCopen state, error level, command state
  mgr->addNode(nt::KIN_STATE_OPSTATE_PLCOPEN, new NodeStatePLCopen(mgr, ObjectType::Kinematics));
  simple<ErrLevel, IObj>(
      mgr, nt::KIN_STATE_ERR_LEVEL, [](const IObj& o) { return o.getErrLevel()->load(); }, "error level",
                         [](const ErrLevel& l) { return errLevelToString(l); });
  mgr->addNode(nt::KIN_STATE_CMD_STATE, new NodeStateCmdState(mgr));
  // kinematics axes
  mgr->addNode(nt::KIN_STATE_KINAXS, new NodeStateKinAxsProperties(mgr));
  // diagnosis info table, interrupt, idle, abort
  mgr->addNode(nt::KIN_STATE_DIAG_INFO, new NodeStateDiagInfo(mgr));
  simple<bool, K>(mgr, nt::KIN_STATE_INTERRUPT, [](K& d) { return d.getInterruptActive(); },
                  "kinematic interrupt state");
  state_registry::simpleMutable<const bool, IObjKin>(mgr, nt::KIN_STATE_IDLE, &IObjKin::kinStopped,
                                                     "is kinematics idle?");
  simple<bool, K>(mgr, nt::KIN_STATE_ABORT, [](K& d) { return d.getAbortActive(); },
                  "is kinematics abort command active?");
  // real-time data items
  mgr->addNode(nt::KIN_STATE_RT_AVAILABLE,
               new NodeStateRtAvailData<cfg::IKinCfg>(mgr, info("available data for realtime configuration")));
  // joint-transformation sets
  mgr->addNode(std::string(nt::KIN_STATE_MCS_SETS) + nt::WILDCARD,
               new NodeStateKinJntTrafoSet(mgr));
  // drive safety mode, belt synchronisation, safe areas
  simple<data::DriveSafetyOperationMode, K>(
      mgr, nt::KIN_STATE_FUNCTIONS_DRIVE_SLS_MODE, [](K& d) { return d.getDriveSLSOperationMode(); },
      "drive safety operation mode in one of the kinematics axis",
      [](const data::DriveSafetyOperationMode& m) { return driveSafetyOperationModeToString(m); });
  mgr->addNode(nt::KIN_STATE_FUNCTIONS_BELT_SYNC_STATE,
               new NodeStateSimple<BeltSyncCombineState, IKinData>(
                   mgr,
                   NodeStateSimple<BeltSyncCombineState, IKinData>::GetterMutable(
                       &NodeStateHelper::getCombinedKinBeltSyncState),
                   info("kinematic belt synchronization state"),
                   [](const BeltSyncCombineState& s) { return NodeStateHelper::beltSyncCombineStateToString(s); }));
  mgr->addNode(nt::KIN_STATE_FUNCTIONS_SAFE_AREA_VIOLATION,
               new NodeStateSimple<std::string, IKinData>(
                   mgr, NodeStateSimple<std::string, IKinData>::GetterMutable(&NodeStateHelper::getLastViolatedSafeZoneName),
                   info("last violated safe zone or work area (from preparation)")));
  mgr->addNode(nt::KIN_STATE_FUNCTIONS_SAFE_AREA_VIOLATION_EXEC,
               new NodeStateSimple<std::string, IKinData>(
                   mgr,
                   NodeStateSimple<std::string, IKinData>::GetterMutable(
                       &NodeStateHelper::getLastViolatedSafeZoneNameExec),
                   info("last violated safe zone or work area (from execution)")));
  // capabilities
  addKinCapabilityNodes(mgr, nt::KIN_STATE_CAPA_KIN_AXS_CFG_UNAMBIGUOUS,
                        nt::KIN_STATE_CAPA_KIN_JOINT_TRAFO_CFG_UNAMBIGUOUS);
}

}  // namespace motion::core::provider_new
