// The read-only state tree of the axes below motion/axs/*/state: one node
// object per address serves every axis, which it looks up on each read.

#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/probe_value.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "provider/nodes/state/node_state_active_cmds.h"
#include "provider/nodes/state/node_state_registry_helpers.h"
#include "provider/nodes/state/node_state_values.h"

namespace motion::core::provider_new {

namespace nt = node_tree;
using data::IAxsData;

namespace {

using state_registry::info;
using state_registry::objectTimingNodes;
using state_registry::scaled;
using state_registry::simple;
using state_registry::simpleMutable;

}  // namespace

// The diagnosis nodes of an axis or a kinematics; the diagnosis lookup
// refuses an object of the other kind.
void addObjectDiagInfoNodes(IProviderMgr* mgr, const std::vector<const char*>& a) {
  using D = const dia::IDia;
  // The position in `a` fixes the meaning: index 0 is always the main code, 1 the detailed code,
  // up to 9 for the first error's description. A caller must pass ten addresses in exactly this
  // order; the subscript does no range check, and two swapped entries would publish one value
  // under the other's address.
  simple<const std::uint32_t, D>(mgr, a[0], [](D& d) { return d.getMainDiagCode(); }, "main diagnosis code");
  simple<const std::uint32_t, D>(mgr, a[1], [](D& d) { return d.getDetailedDiagCodeWithMask(); },
                                 "detailed diagnosis code");
  simple<const std::string, D>(mgr, a[2], [](D& d) { return d.getObjName(); }, "object name");
  simple<const std::string, D>(mgr, a[3], [](D& d) { return d.getObjUri(); }, "object URI");
  // Entries 4 and 5 describe the current diagnosis, entries 8 and 9 the first error in the same
  // two forms. Object name and URI at 2 and 3 have no first-error twin, so the second group holds
  // four nodes and not six.
  simple<const std::string, D>(mgr, a[4], [](D& d) { return d.getCmdSrcString(); }, "command source string");
  simple<const std::string, D>(mgr, a[5], [](D& d) { return d.getDescription(); }, "diagnosis description");
  // From here on the getters read the first error instead of the current diagnosis. Index 6
  // mirrors index 0, 7 mirrors 1, 8 mirrors 4 and 9 mirrors 5; keep the pairs alike when one of
  // them changes.
  simple<const std::uint32_t, D>(mgr, a[6], [](D& d) { return d.getFirstErrorMainDiagCode(); },
                                 "first error, main diagnosis code");
  simple<const std::uint32_t, D>(mgr, a[7], [](D& d) { return d.getFirstErrorDetailedDiagCodeWithMask(); },
                                 "first error, detailed diagnosis code");
  simple<const std::string, D>(mgr, a[8], [](D& d) { return d.getFirstErrorCmdSrcString(); },
                               "first error, command source string");
  simple<const std::string, D>(mgr, a[9], [](D& d) { return d.getFirstErrorDescription(); },
                               "first error, diagnosis description");
}

void addObjectCmdOptNodes(IProviderMgr* mgr, const char* active, const char* preselected) {
  using D = const dia::IDia;
  // Both helpers work on the diagnosis interface and not on axis data, which is why the two
  // addresses are parameters: the function itself holds nothing specific to axes.
  simple<const std::string, D>(mgr, active, &NodeStateHelper::getCmdOptActive, "active command options");
  simple<const std::string, D>(mgr, preselected, &NodeStateHelper::getCmdOptPreselected,
                               "preselected command options");
}

// Registers one node per address and keeps no pointer to any of them. Group addresses such as the
// interpolated values get a table node, which answers all values of the group at once, and then
// one leaf per value; a new value normally needs an entry in both places.
void NodeStateBase::addAxisNodes(IProviderMgr* mgr) {
  using A = const IAxsData;
  // These constants tell `scaled` which quantity a getter returns, and with it which units apply.
  // A wrong constant still compiles, since all getters return double, but the value would be
  // converted as another quantity.
  constexpr auto POS = UnitValueType::POSITION;
  constexpr auto VEL = UnitValueType::VELOCITY;
  constexpr auto ACC = UnitValueType::ACCELERATION;
  constexpr auto JRK = UnitValueType::JERK;
  constexpr auto TRQ = UnitValueType::TORQUE;
  constexpr auto TIME = UnitValueType::TIME;
  using G = std::function<double(const IAxsData&)>;

  // interpolated values
  mgr->addNode(nt::AXS_STATE_VALUES_IPO, new NodeStateAxsValuesIpo(mgr));
  // Each leaf calls a getter of its own, whereas the table node above takes its five values from
  // one getIpoData() record. Values that must belong together should be read through the table.
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_POS, G([](A& d) { return d.getIpoPos(); }), POS,
                   "interpolated axis position");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_VEL, G([](A& d) { return d.getIpoVel(); }), VEL,
                   "interpolated axis velocity");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_ACC, G([](A& d) { return d.getIpoAcc(); }), ACC,
                   "interpolated axis acceleration");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_JRK, G([](A& d) { return d.getIpoJrk(); }), JRK,
                   "interpolated axis jerk");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_TRQ, G([](A& d) { return d.getIpoTrq(); }), TRQ,
                   "interpolated axis torque");
  // additional interpolation data
  mgr->addNode(nt::AXS_STATE_VALUES_IPO_ADD, new NodeStateIpoAddData<IAxsData>(mgr));
  // Distances are passed as positions, so they follow the position unit of the axis; the two times
  // below are passed as TIME. NodeStateIpoAddData pairs the same quantities with the same four
  // values.
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_ADD_DIST_FROM_START, G([](A& d) { return d.getDistFromStart(); }),
                   POS, "distance from start position");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_ADD_DIST_TO_TARGET, G([](A& d) { return d.getDistToTarget(); }),
                   POS, "distance to target position");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_ADD_TIME_FROM_START, G([](A& d) { return d.getTimeFromStart(); }),
                   TIME, "time from start position");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_IPO_ADD_TIME_TO_TARGET, G([](A& d) { return d.getTimeToTarget(); }),
                   TIME, "time to target position");
  // actual values
  mgr->addNode(nt::AXS_STATE_VALUES_ACTUAL, new NodeStateAxsValuesActual(mgr));
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_ACTUAL_POS, G([](A& d) { return d.getActualPos(); }), POS,
                   "actual axis position");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_ACTUAL_VEL, G([](A& d) { return d.getActualVel(); }), VEL,
                   "actual axis velocity");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_ACTUAL_ACC, G([](A& d) { return d.getActualAcc(); }), ACC,
                   "actual axis acceleration");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_ACTUAL_TRQ, G([](A& d) { return d.getActualTrq(); }), TRQ,
                   "actual axis torque");
  // The distance left is published among the actual values and counts as a position. It is also
  // the fifth value of the table that NodeStateAxsValuesActual builds.
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_ACTUAL_DL, G([](A& d) { return d.getDistLeft(); }), POS,
                   "actual axis distance left");
  // extrapolated actual values
  mgr->addNode(nt::AXS_STATE_VALUES_EXTRAPOLATED_ACT, new NodeStateAxsValuesExtrapolatedActual(mgr));
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_EXTRAPOLATED_ACT_POS,
                   G([](A& d) { return d.getExtrapolatedActualPos(); }), POS, "extrapolated actual axis position");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_EXTRAPOLATED_ACT_VEL,
                   G([](A& d) { return d.getExtrapolatedActualVel(); }), VEL, "extrapolated actual axis velocity");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_EXTRAPOLATED_ACT_ACC,
                   G([](A& d) { return d.getExtrapolatedActualAcc(); }), ACC,
                   "extrapolated actual axis acceleration");
  // active command values with limits
  mgr->addNode(nt::AXS_STATE_VALUES_ACTIVE_CMD, new NodeStateAxsValuesCommanded(mgr));
  // Position, velocity and torque are read with the same getters NodeStateAxsValuesCommanded uses
  // for its table, so leaf and table agree apart from the unit a request may name.
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_ACTIVE_CMD_POS, G([](A& d) { return d.getActiveCmdPos(); }), POS,
                   "active axis command position");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_ACTIVE_CMD_VEL, G([](A& d) { return d.getActiveCmdVel(); }), VEL,
                   "active axis command velocity");
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_ACTIVE_CMD_TRQ, G([](A& d) { return d.getActiveCmdTrq(); }), TRQ,
                   "active axis command torque");
  // The same template also sits inside NodeStateAxsValuesCommanded as a member, which nests its
  // table in the commanded values. A change to its buildFB therefore shows at both addresses.
  mgr->addNode(nt::AXS_STATE_VALUES_ACTIVE_CMD_LIM, new NodeStateCommandedLimits<IAxsData>(mgr));
  // command id, active jobs and command source
  simple<const std::uint64_t, IObj>(mgr, nt::AXS_STATE_VALUES_ACTIVE_CMD_ID,
                                    [](const IObj& o) { return o.getExecCmdID(); }, "active axis command ID");
  mgr->addNode(nt::AXS_STATE_VALUES_ACTIVE_CMD_FUNCTIONS, new NodeStateActiveJobs(mgr));
  mgr->addNode(nt::AXS_STATE_VALUES_ACTIVE_CMD_SRC, new NodeStateCmdSource(mgr));
  // The last argument turns the enum into the text that is answered. The getter is a member
  // function pointer of IObj, as source and command ID belong to the kernel object and not to the
  // axis data.
  simple<dia::CmdSourceType, IObj>(mgr, nt::AXS_STATE_VALUES_ACTIVE_CMD_SRC_TYPE, &IObj::getExecCmdSrcType,
                                   "active axis command source type", &dia::cmdSourceToString);
  simple<const std::uint64_t, IObj>(mgr, nt::AXS_STATE_VALUES_ACTIVE_CMD_SRC_LINE, &IObj::getExecCmdSrcLine,
                                    "active axis command source line");
  simple<const char*, IObj>(mgr, nt::AXS_STATE_VALUES_ACTIVE_CMD_SRC_NAME, &IObj::getExecCmdSrcName,
                            "active axis command source name");
  // overrides
  simple<double, A>(mgr, nt::AXS_STATE_VALUES_OVERRIDE, [](A& d) { return d.getOverrideValueUser(); },
                    "axis override user value");
  // The user values come straight from the axis data, while the two effective values below are
  // worked out by helper functions. Each pair exists for the normal override and for the
  // acceleration override.
  simple<double, A>(mgr, nt::AXS_STATE_VALUES_ACC_OVERRIDE, [](A& d) { return d.getAccOverrideValueUser(); },
                    "axis acc-override user value");
  simple<double, A>(mgr, nt::AXS_STATE_VALUES_EFF_OVERRIDE, &NodeStateHelper::getEffectiveOverrideAxs,
                    "axis effective override value");
  simple<double, A>(mgr, nt::AXS_STATE_VALUES_EFF_ACC_OVERRIDE, &NodeStateHelper::getEffectiveAccOverrideAxs,
                    "axis effective acc-override value");
  // braking distance
  scaled<const dia::IDia>(mgr, nt::AXS_STATE_VALUES_BRAKING_DIST,
                          std::function<double(const dia::IDia&)>(&NodeStateHelper::getAxsBrakingDistance), POS,
                          "axis braking distance");
  // Unlike the plain distance above, this node takes a request that may name the kinds of stop and
  // the unit, and it reports which kind the distance belongs to.
  mgr->addNode(nt::AXS_STATE_VALUES_BRAKING_DIST_EX, new NodeStateAxsBrakingDistanceEx(mgr));
  // homed state, position offset
  simple<bool, A>(mgr, nt::AXS_STATE_VALUES_HOMDED, [](A& d) { return d.isHomed(); }, "axis homed state");
  // This getter needs the encoder data interface, so the node is instantiated for IAxsEncoderData
  // and its lookup differs from that of the neighbouring leaves.
  scaled<const data::IAxsEncoderData>(
      mgr, nt::AXS_STATE_VALUES_POS_OFFSET,
      std::function<double(const data::IAxsEncoderData&)>([](const data::IAxsEncoderData& e) { return e.getPosOffset(); }),
      POS, "offset between motion system and device");
  // maximum value monitoring, belt value
  mgr->addNode(nt::AXS_STATE_VALUES_MAX_VAL_MONITORING, new NodeStateAxsMaxValues(mgr));
  // The two functions behind the description take the place of the usual scaling and unit lookup
  // for this one value. They have to be kept in step, since one converts the number and the other
  // names its unit.
  scaled<IAxsData>(mgr, nt::AXS_STATE_VALUES_BELT_VALUE, G([](A& d) { return d.getAxisBeltValue(); }), POS,
                   "axis belt value (axis must be configured as belt axis)",
                   &NodeStateHelper::scaleBeltValueToUserUnits, &NodeStateHelper::getBeltValueUserUnit);
  // coupling
  simple<std::uint64_t, A>(mgr, nt::AXS_STATE_COUPLING_SYNC_SLAVES,
                           [](A& d) { return std::uint64_t{d.getSyncSlavesCnt()}; },
                           "number of currently connected synchronized slaves");
  // The converter maps a null name to an empty text, so a slave for which the helper finds no
  // master name is answered with "" and no string is ever built from a null pointer.
  simpleMutable<const char*, IObjSlave>(mgr, nt::AXS_STATE_COUPLING_MASTER_AXIS, &NodeStateHelper::getFirstMasterName,
                                 "master object name",
                                 [](const char* const& name) { return name != nullptr ? name : ""; });
  simple<data::SyncMotionState, A>(
      mgr, nt::AXS_STATE_COUPLING_SYNC_STATE, [](A& d) { return d.getSyncMotionState(); },
      "current synchronized motion state",
      [](const data::SyncMotionState& s) { return data::syncMotionStateToString(s); });
  mgr->addNode(nt::AXS_STATE_GANTRY_STATE, new NodeStateAxsGantryState(mgr));
  // probes
  mgr->addNode(nt::AXS_STATE_FUNCTIONS_PROBE_PROBE1, new NodeStateAxsProbe(mgr, info("probe1 actual values")));
  // Both probes use the same class and differ here only in address and description. Which probe is
  // read is worked out from the address on each read, so the node objects hold no probe number.
  mgr->addNode(nt::AXS_STATE_FUNCTIONS_PROBE_PROBE2, new NodeStateAxsProbe(mgr, info("probe2 actual values")));
  // extrapolation times
  using X = std::function<double(const IObjAxs&)>;
  // X wraps a member function pointer of IObjAxs, so this leaf and the next one look up the axis
  // object itself instead of its data interface.
  scaled<IObjAxs>(mgr, nt::AXS_STATE_FUNCTIONS_EXTRAPOLATIONTIME, X(&IObjAxs::getEffectiveExtrapolationTime), TIME,
                  "effective extrapolation time");
  scaled<IObjAxs>(mgr, nt::AXS_STATE_FUNCTIONS_EXTRAPOLATION_OP_MODE_TIME,
                  X(&IObjAxs::getEffectiveExtrapolationOperationModeSwitchTime), TIME,
                  "effective extrapolation time during operation mode switch");
  // drive safety mode
  simple<data::DriveSafetyOperationMode, A>(
      mgr, nt::AXS_STATE_FUNCTIONS_DRIVE_SLS_MODE, [](A& d) { return d.getDriveSLSOperationMode(); },
      "drive safety operation mode",
      [](const data::DriveSafetyOperationMode& m) { return driveSafetyOperationModeToString(m); });
  // command diagnosis
  auto obj = [mgr](const char* address, std::uint64_t (IObj::*get)() const, const char* description) {
    // Saves the template arguments for the ID and tick nodes below. It accepts only const IObj
    // getters that return a 64-bit unsigned value; anything else has to call `simple` directly.
    simple<const std::uint64_t, IObj>(mgr, address, get, description);
  };
  obj(nt::AXS_STATE_DIAG_PREP_TICK, &IObj::getPrepTick, "tick of the command preparation");
  obj(nt::AXS_STATE_DIAG_EXEC_TICK, &IObj::getExecTick, "tick of the command execution");
  obj(nt::AXS_STATE_DIAG_INBUFFER_CMD__ID, &IObj::getNewestAddedCmdID,
      "ID of last command, that was added to the command buffer");
  // Together with the last added and the executed ID, these two show how far commands have come.
  // If, say, 12 was added last, 11 started preparation, 10 finished it and 8 is executed, then
  // commands are waiting at each stage.
  obj(nt::AXS_STATE_DIAG_PREP_CMD_START_ID, &IObj::getPrepStartCmdID, "ID of command, that started preparation");
  obj(nt::AXS_STATE_DIAG_PREP_CMD_ID, &IObj::getPrepFinishCmdID, "ID of last completely prepared command");
  // This is the getter already used for the active command ID among the values, so both addresses
  // report the same number.
  obj(nt::AXS_STATE_DIAG_EXEC_CMD_ID, &IObj::getExecCmdID, "ID of the currently executed command");
  // The flag picks the list: false serves the executed commands, true the prepared ones. One class
  // covers both addresses, and swapping the flags would exchange the two answers.
  mgr->addNode(nt::AXS_STATE_DIAG_EXEC_CMDS, new NodeStateActiveCmdInfo(mgr, false));
  mgr->addNode(nt::AXS_STATE_DIAG_PREP_CMDS, new NodeStateActiveCmdInfo(mgr, true));
  addObjectCmdOptNodes(mgr, nt::AXS_STATE_DIAG_CMD_OPT_ACTIVE, nt::AXS_STATE_DIAG_CMD_OPT_PRESELECTED);
  obj(nt::AXS_STATE_DIAG_CMDS_IN_PREP_BUFFER, &IObj::getNumberOfPrepBufferCmds,
      "Number of commands in the preparation buffer");
  // The four addresses are positional: maximum, average, histogram scale, histogram values.
  objectTimingNodes(mgr, nt::AXS_STATE_DIAG_EXEC_TIME_MAX, nt::AXS_STATE_DIAG_EXEC_TIME_AVG,
                    nt::AXS_STATE_DIAG_EXEC_TIME_HISTOGRAM_SCALE, nt::AXS_STATE_DIAG_EXEC_TIME_HISTOGRAM_VALUES);
  simple<std::uint32_t, A>(mgr, nt::AXS_STATE_DIAG_INVALID_AT, [](A& d) { return d.getAllAtTelegramErrorsCnt(); },
                           "total number of invalid AT telegrams for this axis");
  simple<std::vector<std::string>, A>(mgr, nt::AXS_STATE_DIAG_OVR_STOP_COND,
                                      &NodeStateHelper::getOverrideStopConditionsAxs,
                                      "axis override stop conditions");
  // diagnosis info, error level, command state, PLCopen state
  addObjectDiagInfoNodes(
      mgr, {nt::AXS_STATE_DIAG_INFO_DIAG_MAIN_CODE, nt::AXS_STATE_DIAG_INFO_DIAG_DETAIL_CODE,
            nt::AXS_STATE_DIAG_INFO_OBJ_NAME, nt::AXS_STATE_DIAG_INFO_OBJ_URI, nt::AXS_STATE_DIAG_INFO_CMD_SRC,
            nt::AXS_STATE_DIAG_INFO_DIAG_DESCR, nt::AXS_STATE_DIAG_INFO_FIRST_DIAG_MAIN_CODE,
            nt::AXS_STATE_DIAG_INFO_FIRST_DIAG_DETAIL_CODE, nt::AXS_STATE_DIAG_INFO_FIRST_CMD_SRC,
            nt::AXS_STATE_DIAG_INFO_FIRST_DIAG_DESCR});
  // getErrLevel() hands out a pointer to a shared level. load() takes its value once, and the text
  // is made from that copy, so a level that changes meanwhile cannot mix into the answer.
  simple<ErrLevel, IObj>(
      mgr, nt::AXS_STATE_ERR_LEVEL, [](const IObj& o) { return o.getErrLevel()->load(); }, "error level",
                         [](const ErrLevel& l) { return errLevelToString(l); });
  mgr->addNode(nt::AXS_STATE_CMD_STATE, new NodeStateCmdState(mgr));
  // The object kind is passed in, so the class itself is not bound to axes; here it has to be
  // Axis.
  mgr->addNode(nt::AXS_STATE_OPSTATE_PLCOPEN, new NodeStatePLCopen(mgr, ObjectType::Axis));
  // The table node for the group whose ten single values were registered by addObjectDiagInfoNodes
  // above.
  mgr->addNode(nt::AXS_STATE_DIAG_INFO, new NodeStateDiagInfo(mgr));
  // interrupt, idle
  simple<bool, A>(mgr, nt::AXS_STATE_INTERRUPT, [](A& d) { return d.getInterruptActive(); }, "axis interrupt state");
  // axisStopped is reached through the variant for mutable objects, although the node only reads.
  // The leaf answers true while the axis stands still by that function's judgement.
  simpleMutable<const bool, IObjAxs>(mgr, nt::AXS_STATE_IDLE, &IObjAxs::axisStopped, "is axis idle?");
  // real-time data items
  mgr->addNode(nt::AXS_STATE_RT_AVAILABLE,
               new NodeStateRtAvailData<cfg::IAxsCfg>(mgr, info("available data for realtime configuration")));
  // capabilities
  addAxisCapabilityNodes(mgr, {nt::AXS_STATE_CAPA_VELOCITY_MODE, nt::AXS_STATE_CAPA_POSITION_MODE,
                               nt::AXS_STATE_CAPA_TORQUE_MODE, nt::AXS_STATE_CAPA_OPMODE_CYCLIC,
                               nt::AXS_STATE_CAPA_HOMING, nt::AXS_STATE_CAPA_MODULO, nt::AXS_STATE_CAPA_NON_MODULO,
                               nt::AXS_STATE_CAPA_LINEAR, nt::AXS_STATE_CAPA_ROTATIONAL, nt::AXS_STATE_CAPA_ACT_POS,
                               nt::AXS_STATE_CAPA_ACT_VEL, nt::AXS_STATE_CAPA_ACT_ACC, nt::AXS_STATE_CAPA_ACT_TRQ,
                               nt::AXS_STATE_CAPA_EXPOLATED_VAL, nt::AXS_STATE_CAPA_IPO_VALUES,
                               nt::AXS_STATE_CAPA_ERROR_CODE});
  // cyclic status data flag
  simple<const bool, IObjAxs>(mgr, nt::AXS_STATE_FUNCTIONS_CYCLIC_STATUS_DATA_ACTIVE,
                              &IObjAxs::getRTStateProviderEnabled, "cyclic status data active");
}

}  // namespace motion::core::provider_new
