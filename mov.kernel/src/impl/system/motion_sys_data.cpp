/*
 * Forwards queries and settings of the motion system interface to the object whose pointer sits in
 * the data table. The methods share one path: data() looks the object up afresh on each call,
 * askData() tests it for null, and a lambda passes the caller's arguments on. Nothing is cached
 * here, so a refilled or emptied table takes effect with the next call. Without an object the
 * answer is SYS_ERR_FAILED, or false for the yes/no questions, and the output arguments keep
 * whatever the caller had in them.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/system/motion_sys.h"

// The data operations of the system interface, each handed to the data
// object behind the data table.

namespace motion::core {

// Null has two sources that callers need not tell apart: no table at all, or a table whose handle
// is null, as it is while no system exists. The static_cast checks nothing at run time, so it
// holds only as long as the table's handle really points to a MotionData.
bundle_if::MotionData* MotionSys::data() const {
  const MotionDataIfT* table = getMotionDataIf();
  return table != nullptr ? static_cast<bundle_if::MotionData*>(table->handle) : nullptr;
}

namespace {
// The data object's answer, or `otherwise` without a data table.
template <typename R, typename F>
R askData(bundle_if::MotionData* data, R otherwise, F question) {
  // R is deduced from `otherwise` alone, so the type of the fallback value sets the return type
  // and the answer of `question` is converted to it. The lambda runs before this returns, which is
  // why the callers can capture their parameters by reference.
  return data != nullptr ? question(*data) : otherwise;
}

}  // namespace

MotionResult MotionSys::getCmdState(const char* name, std::uint64_t cmdId, cmd::CmdState& state, bool rt) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getCmdState(name, cmdId, state, rt); });
}

MotionResult MotionSys::getOverride(const char* name, double& value) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getOverride(name, value); });
}

MotionResult MotionSys::getGantryState(const char* name, const char*& text) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getGantryState(name, text); });
}

// Without a data object the answer is false, the same value as for an object that has not stopped.
// A caller that waits for true therefore goes on waiting while no system exists.
bool MotionSys::motionObjectStopped(const char* name) {
  return askData(data(), false, [&](bundle_if::MotionData& d) { return d.motionObjectStopped(name); });
}

MotionResult MotionSys::getAxisActPos(const char* name, double& pos, bool rt) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getAxisActPos(name, pos, rt); });
}

// The type of `state` selects between this overload for an axis and the one further down for a
// group, and the same argument makes the choice again in the data object's call.
MotionResult MotionSys::getPlcOpenState(const char* name, statemachine::PlcOpenStateAxis& state, bool rt) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getPlcOpenState(name, state, rt); });
}

MotionResult MotionSys::getAxisIpoValues(const char* name, double& pos, double& vel, double& acc, double& jrk,
                                         bool rt) {
  // This is the Ex query with its si flag fixed to false. A caller that needs the flag uses
  // getAxisIpoValuesEx, and both end in the same method of the data object.
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisIpoValuesEx(name, pos, vel, acc, jrk, false, rt); });
}

MotionResult MotionSys::getAxsAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                                double& timeFromStart, double& timeToTarget) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) {
    // All four outputs are plain doubles, so two of them swapped here would still compile. The
    // order has to match the data object's parameter list.
    return d.getAxsAdditionalIpoData(name, distFromStart, distToTarget, timeFromStart, timeToTarget);
  });
}

// The last flag is rt here, while setAxisActValues has si in the same place. Both are bool, so the
// compiler does not notice when one is taken for the other.
MotionResult MotionSys::getAxisActValues(const char* name, double& pos, double& distLeft, double& vel, double& acc,
                                         double& trq, bool rt) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisActValues(name, pos, distLeft, vel, acc, trq, rt); });
}

MotionResult MotionSys::getBrakingDistance(const char* name, double& distance, bool si) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getBrakingDistance(name, distance, si); });
}

MotionResult MotionSys::getCollisionGuardState(const collision_avoidance::CollisionGuardParams& params,
                                               collision_avoidance::CollisionGuardState& state) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getCollisionGuardState(params, state); });
}

// False is also the answer when there is no data object, so it must not be read as proof that the
// axis has power. Only true is a statement about the axis itself.
bool MotionSys::axisHasNoPower(const char* name, bool rt) {
  return askData(data(), false, [&](bundle_if::MotionData& d) { return d.axisHasNoPower(name, rt); });
}

MotionResult MotionSys::getPlcOpenState(const char* name, statemachine::PlcOpenStateGroup& state, bool rt) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getPlcOpenState(name, state, rt); });
}

// `pos` is a bare pointer without a length, while the other outputs are single values. The caller
// must provide room for as many coordinates as the data object writes for this kinematic, because
// nothing on this path can check it.
MotionResult MotionSys::getKinematicIpoValues(const char* name, double* pos, double& vel, double& acc, double& jrk,
                                              bool rt) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getKinematicIpoValues(name, pos, vel, acc, jrk, rt); });
}

MotionResult MotionSys::getKinAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                                double& timeFromStart, double& timeToTarget) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) {
    return d.getKinAdditionalIpoData(name, distFromStart, distToTarget, timeFromStart, timeToTarget);
  });
}

// `count` and `out` belong together: the number is the only hint the data object gets about the
// room behind the pointer. Both go on unchecked, a count of zero or a null pointer included.
MotionResult MotionSys::getKinematicJobData(const char* name, const char* section, const char* dataName,
                                            std::uint32_t count, double* out) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getKinematicJobData(name, section, dataName, count, out); });
}

// The id, type and line results are pointers here, not references as in most queries, and they are
// passed on without a null test. `size` describes `buffer` and is signed, so a negative value
// would reach the data object as it is.
MotionResult MotionSys::getActCmdData(const char* name, std::uint64_t* id, std::int32_t size, char* buffer,
                                      std::uint32_t* type, std::uint64_t* line) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getActCmdData(name, id, size, buffer, type, line); });
}

MotionResult MotionSys::getKinActPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool si,
                                     bool rt) const {
  // The data object takes the coordinate system as a plain number. The cast keeps the enumerator's
  // value and checks no range, so renumbering CmdTargetCOS would change what arrives on the other
  // side.
  const auto system = static_cast<std::int32_t>(cos);
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getKinActPos(name, pos, system, si, rt); });
}

MotionResult MotionSys::getKinIpoPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool si,
                                     bool rt) const {
  // Same conversion as in getKinActPos; the two methods differ only in the data object's method
  // they end in.
  const auto system = static_cast<std::int32_t>(cos);
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getKinIpoPos(name, pos, system, si, rt); });
}

// `from` and `to` are already numbers, so no conversion is needed as in getKinActPos. `pos` is the
// only writable argument, so a result can come back only in the same array; a caller that still
// needs the input keeps a copy.
MotionResult MotionSys::kinCoordTransform(const char* name, double* pos, std::int32_t from, std::int32_t to, bool si) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.kinCoordTransform(name, pos, from, to, si); });
}

MotionResult MotionSys::getPreselectedCmdOptString(const char* name, std::string& text) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getPreselectedCmdOptString(name, text); });
}

MotionResult MotionSys::getActiveCmdOptString(const char* name, std::string& text) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getActiveCmdOptString(name, text); });
}

MotionResult MotionSys::getAccOverride(const char* name, double& value) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getAccOverride(name, value); });
}

MotionResult MotionSys::setAxisCyclicSetPoint(const char* name, double value) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.setAxisCyclicSetPoint(name, value); });
}

MotionResult MotionSys::getAxisSyncMotionState(const char* name, data::SyncMotionState& state) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisSyncMotionState(name, state); });
}

// `types` and `count` describe one array and must agree. `distance` and `used` are the outputs,
// and neither is written on this level, so they mean nothing after SYS_ERR_FAILED from a missing
// data object.
MotionResult MotionSys::getBrakingDistanceEx(const char* name, const BrakingDistanceType* types, std::uint32_t count,
                                             double& distance, BrakingDistanceType& used, bool si) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) {
    return d.getBrakingDistanceEx(name, types, count, distance, used, si);
  });
}

MotionResult MotionSys::getAxisProbeValues(const char* name, std::int32_t index, data::ActualProbeValueT& value) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisProbeValues(name, index, value); });
}

MotionResult MotionSys::getAxisExtrapolatedActValues(const char* name, double& pos, double& vel, double& acc, bool rt) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisExtrapolatedActValues(name, pos, vel, acc, rt); });
}

// The list is not cleared here. Without a data object it still holds the entries the caller had in
// it, so the result has to be looked at before the list is.
MotionResult MotionSys::getAllMotionComponents(std::vector<ComponentVersion>& list) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getAllMotionComponents(list); });
}

MotionResult MotionSys::setRTStateProviderEnabled(const char* name, bool enable) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.setRTStateProviderEnabled(name, enable); });
}

// The values come in by copy, as nothing is handed back. Five doubles in a row make a wrong order
// invisible to the compiler, so pos, distLeft, vel, acc, trq must stay in step with the data
// object.
MotionResult MotionSys::setAxisActValues(const char* name, double pos, double distLeft, double vel, double acc,
                                         double trq, bool si) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.setAxisActValues(name, pos, distLeft, vel, acc, trq, si); });
}

// Two neighbouring bools end the list, si before rt. getAxisIpoValues fills the first with false
// and passes its own rt as the second.
MotionResult MotionSys::getAxisIpoValuesEx(const char* name, double& pos, double& vel, double& acc, double& jrk,
                                           bool si, bool rt) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisIpoValuesEx(name, pos, vel, acc, jrk, si, rt); });
}

// Both names are C strings, the kinematic first and the area second. Swapped, they would still
// compile and merely name something else.
MotionResult MotionSys::setSafeAreaInExecutionCheckEnabled(const char* kinName, const char* areaName, bool enable) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) {
    return d.setSafeAreaInExecutionCheckEnabled(kinName, areaName, enable);
  });
}

MotionResult MotionSys::setSafeAreaInExecutionAddCoordCheckSize(const char* kinName, double size) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.setSafeAreaInExecutionAddCoordCheckSize(kinName, size); });
}

// `poses` is a reference to a pointer, so the data object can make it point to an array, with
// `count` as its length. Without a data object both keep the caller's values, so start them as
// null and 0 if the result is not tested first.
MotionResult MotionSys::kinJointPoses(const char* name, double* pos, std::int32_t acsInput, cmd::PoseExtern*& poses,
                                      std::uint32_t& count, std::uint32_t* dims, bool si) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) {
    return d.kinJointPoses(name, pos, acsInput, poses, count, dims, si);
  });
}

MotionResult MotionSys::browseDataProvider(const std::string& path, std::vector<std::string>& names) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.browseDataProvider(path, names); });
}

// First step for the data provider reads: the name is given once, and the handle obtained here
// then stands for it in getDataProviderType and the two read methods. The handle is opaque to this
// layer and goes back to the data object unchecked.
MotionResult MotionSys::getDataProviderReadHandle(const std::string& name, const void*& handle) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getDataProviderReadHandle(name, handle); });
}

MotionResult MotionSys::getDataProviderType(const void* handle, std::uint32_t& type) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getDataProviderType(handle, type); });
}

MotionResult MotionSys::readDataProviderDouble(const void* handle, double& value) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.readDataProviderDouble(handle, value); });
}

// The value is delivered as an unsigned 64-bit number. getDataProviderType takes the same handle,
// so a caller can ask for the type before choosing between this and readDataProviderDouble.
MotionResult MotionSys::readDataProviderInt(const void* handle, std::uint64_t& value) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.readDataProviderInt(handle, value); });
}

MotionResult MotionSys::getAllMotionComponents2(std::vector<ComponentVersion2>& list) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getAllMotionComponents2(list); });
}

// The Ex query with si fixed to false, in the same way as getAxisIpoValues relates to
// getAxisIpoValuesEx.
MotionResult MotionSys::getAxisIpoTrqValue(const char* name, double& trq, bool rt) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisIpoTrqValueEx(name, trq, false, rt); });
}

MotionResult MotionSys::getAxisIpoTrqValueEx(const char* name, double& trq, bool si, bool rt) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisIpoTrqValueEx(name, trq, si, rt); });
}

MotionResult MotionSys::getAxisFilteredActValues(const char* name, double& pos, double& vel, double& acc, bool rt) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getAxisFilteredActValues(name, pos, vel, acc, rt); });
}

// The three points are pointers without a length, so each must reach as far as the data object
// reads. `set` is the only output.
MotionResult MotionSys::getPCSFromThreePoints(const double* p1, const double* p2, const double* p3, cfg::PCSSet& set,
                                              const char* inUnit, const char* outUnit) {
  return askData(data(), SYS_ERR_FAILED,
                 [&](bundle_if::MotionData& d) { return d.getPCSFromThreePoints(p1, p2, p3, set, inUnit, outUnit); });
}

MotionResult MotionSys::getAxisBeltValue(const char* name, double& value) {
  return askData(data(), SYS_ERR_FAILED, [&](bundle_if::MotionData& d) { return d.getAxisBeltValue(name, value); });
}

}  // namespace motion::core
