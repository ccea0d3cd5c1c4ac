// The data interface: object states and values by name, in user units or
// SI, the checks over all objects, data provider reads, and the data C
// table. The C functions are reached only through the table.

#include "motion/core/obj_stopped.h"
#include "motion/core/bundle_if/motion_data.h"
#include "active_frame.h"
#include "motion_data_c.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/job/named_type.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/orientation/orientation.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/rotation_matrix.h"
#include "motion/core/cmd/kin_basic_unit_scaled_helper.h"
#include "motion/core/gantry/obj_axs_gantry.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/probe_value.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/obj.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/system.h"

namespace motion::core {

using namespace bundle_if;

namespace {

// Results are told apart by class as well as by value. OK is 0x100000 and not 0, so a plain truth
// test says nothing about success. The failure codes in this list begin with 0xF, and NO_POSITION
// further down is neither: it is in the success class without being equal to OK. Code that needs
// real data must therefore compare with OK, while isMotionFailure only sorts out the failures.
constexpr MotionResult OK = 0x100000;
constexpr MotionResult FAILED = 0xF0100001;
constexpr MotionResult NOT_FOUND = 0xF0100004;
constexpr MotionResult STATE = 0xF010000B;
constexpr MotionResult INVALID = 0xF010000C;
constexpr MotionResult NO_HANDLE = 0xF010000E;

// The handle is the data object as the motion system interface.
IMotionSys* self(void* h) { return static_cast<IMotionSys*>(h); }
// Any non-zero byte counts as true: a C caller that passes 2 or 255 gets the same answer as one
// that passes 1.
bool flag(std::uint8_t v) { return (v & 0xFF) != 0; }

// Common entry of the exported functions: it turns the handle back into the interface and hands it
// to op, whose result goes to the C caller unchanged.
template <typename Op>
MotionResult call(void* h, Op op) {
  // A null handle ends here with FAILED and op does not run. The exported functions lean on this:
  // they answer INVALID for a missing output only when the handle is set, so with both null the
  // caller gets FAILED and the dereference of the output inside the lambda is not reached.
  return h == nullptr ? FAILED : op(*self(h));
}

// A state crosses the C boundary as its number; an operation that writes
// nothing leaves the caller's number as it was.
template <typename E, typename Number, typename F>
MotionResult asEnum(Number& number, F question) {
  // The caller's number is read before the question is asked, so it has to be initialised on
  // entry. A caller that holds 3 and asks for an unknown object gets NOT_FOUND and still holds 3
  // afterwards.
  E value = static_cast<E>(number);
  const MotionResult r = question(value);
  number = static_cast<Number>(value);
  return r;
}

// Outputs the C caller must give; a null one is refused before anything is read.
template <typename... P>
bool present(P*... p) {
  // The fold stops at the first null pointer; a single missing output among several is enough to
  // refuse the whole call, so no output is written in part because of it.
  return ((p != nullptr) && ...);
}

}  // namespace

// The exported C functions of the data table; the system table holds those
// of them that it offers too.
extern "C" {

// Where a function has an RT twin, both reach the same method and differ in its last argument.
// With true the method first asks whether the system is running and otherwise returns STATE, or
// true in the case of axisHasNoPower. With false the values can be asked for in other system
// states too.
MotionResult MOV_KERNEL_GetCmdState(void* h, const char* name, std::uint64_t id, std::uint32_t* state) {
  if (h != nullptr && state == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return asEnum<cmd::CmdState>(*state, [&](cmd::CmdState& v) { return d.getCmdState(name, id, v, false); }); });
}
MotionResult MOV_KERNEL_GetCmdStateRT(void* h, const char* name, std::uint64_t id, std::uint32_t* state) {
  if (h != nullptr && state == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return asEnum<cmd::CmdState>(*state, [&](cmd::CmdState& v) { return d.getCmdState(name, id, v, true); }); });
}
MotionResult MOV_KERNEL_GetOverride(void* h, const char* name, double* v) {
  if (h != nullptr && v == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getOverride(name, *v); });
}
MotionResult MOV_KERNEL_GetAccOverride(void* h, const char* name, double* v) {
  if (h != nullptr && v == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAccOverride(name, *v); });
}
// No null check here, unlike in the neighbours: each output is optional, and the method skips the
// ones that are null. It also checks size against buffer.
MotionResult MOV_KERNEL_GetActCmdData(void* h, const char* name, std::uint64_t* id, std::int32_t size, char* buffer,
                            std::uint32_t* type, std::uint64_t* line) {
  return call(h, [&](IMotionSys& d) { return d.getActCmdData(name, id, size, buffer, type, line); });
}
// Without a handle the answer is 0, so a caller that has no motion system is not told that the
// object stands still. This differs from an unknown name, for which the method itself answers
// true.
std::uint8_t MOV_KERNEL_MotionObjectStopped(void* h, const char* name) {
  return h != nullptr && self(h)->motionObjectStopped(name) ? 1 : 0;
}
MotionResult MOV_KERNEL_GetAxsPlcOpenState(void* h, const char* name, std::int32_t* s) {
  if (h != nullptr && s == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return asEnum<statemachine::PlcOpenStateAxis>(*s, [&](statemachine::PlcOpenStateAxis& v) { return d.getPlcOpenState(name, v, false); }); });
}
MotionResult MOV_KERNEL_GetAxsPlcOpenStateRT(void* h, const char* name, std::int32_t* s) {
  if (h != nullptr && s == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return asEnum<statemachine::PlcOpenStateAxis>(*s, [&](statemachine::PlcOpenStateAxis& v) { return d.getPlcOpenState(name, v, true); }); });
}
MotionResult MOV_KERNEL_GetKinPlcOpenState(void* h, const char* name, std::int32_t* s) {
  if (h != nullptr && s == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return asEnum<statemachine::PlcOpenStateGroup>(*s, [&](statemachine::PlcOpenStateGroup& v) { return d.getPlcOpenState(name, v, false); }); });
}
MotionResult MOV_KERNEL_GetKinematicIpoValues(void* h, const char* n, double* p, double* v, double* a, double* j) {
  if (h != nullptr && !present(p, v, a, j)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getKinematicIpoValues(n, p, *v, *a, *j, false); });
}
MotionResult MOV_KERNEL_GetKinematicIpoValuesRT(void* h, const char* n, double* p, double* v, double* a, double* j) {
  if (h != nullptr && !present(p, v, a, j)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getKinematicIpoValues(n, p, *v, *a, *j, true); });
}
// A null p is left to getKinIpoPos, which refuses it with INVALID after the lookup; an unknown
// name therefore shows as NOT_FOUND first. The number in cos is cast as it comes, and the method's
// switch rejects the ones it has no record for. The fixed false before the last argument selects
// user units.
MotionResult MOV_KERNEL_GetKinIpoPos(void* h, const char* n, double* p, std::int32_t cos) {
  return call(h, [&](IMotionSys& d) { return d.getKinIpoPos(n, p, static_cast<cmd::kin::CmdTargetCOS>(cos), false, false); });
}
MotionResult MOV_KERNEL_GetKinIpoPosRT(void* h, const char* n, double* p, std::int32_t cos) {
  return call(h, [&](IMotionSys& d) { return d.getKinIpoPos(n, p, static_cast<cmd::kin::CmdTargetCOS>(cos), false, true); });
}
// Here too the method does the checks, but in another order than for the interpolated position: a
// null p or a coordinate system of 0 gives INVALID before the name is looked up.
MotionResult MOV_KERNEL_GetKinActPos(void* h, const char* n, double* p, std::int32_t cos) {
  return call(h, [&](IMotionSys& d) { return d.getKinActPos(n, p, static_cast<cmd::kin::CmdTargetCOS>(cos), false, false); });
}
MotionResult MOV_KERNEL_GetKinActPosRT(void* h, const char* n, double* p, std::int32_t cos) {
  return call(h, [&](IMotionSys& d) { return d.getKinActPos(n, p, static_cast<cmd::kin::CmdTargetCOS>(cos), false, true); });
}
// p is input and output at once: sixteen values in the from system are replaced by sixteen in the
// to system, in user units. When the method returns a failure they are left as they were.
MotionResult MOV_KERNEL_KinCoordTransform(void* h, const char* n, double* p, std::int32_t from, std::int32_t to) {
  return call(h, [&](IMotionSys& d) { return d.kinCoordTransform(n, p, from, to, false); });
}
// poses and count are read as well as written. If *poses is null on entry the method allocates the
// array, otherwise it fills the caller's array, whose length it takes from *count. Both must
// therefore be initialised before the call. A null p or dims is refused in the method.
MotionResult MOV_KERNEL_KinJointPoses(void* h, const char* n, double* p, std::int32_t acsInput, MovPoseExtern** poses,
                             std::uint32_t* count, std::uint32_t* dims, std::uint8_t si) {
  if (h != nullptr && !present(poses, count)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.kinJointPoses(n, p, acsInput, *poses, *count, dims, flag(si)); });
}
MotionResult MOV_KERNEL_GetPCSFromThreePoints(void* h, const double* p1, const double* p2, const double* p3,
                                    cfg::PCSSet* set, const char* inUnit, const char* outUnit) {
  if (h != nullptr && set == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getPCSFromThreePoints(p1, p2, p3, *set, inUnit, outUnit); });
}
MotionResult MOV_KERNEL_GetKinPlcOpenStateRT(void* h, const char* name, std::int32_t* s) {
  if (h != nullptr && s == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return asEnum<statemachine::PlcOpenStateGroup>(*s, [&](statemachine::PlcOpenStateGroup& v) { return d.getPlcOpenState(name, v, true); }); });
}
// Shared body of the two Ex functions, which differ from the plain pair in that the caller chooses
// between SI and user units.
static MotionResult ipoValues(void* h, const char* name, double* p, double* v, double* a, double* j, bool si, bool rt) {
  if (h != nullptr && !present(p, v, a, j)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisIpoValuesEx(name, *p, *v, *a, *j, si, rt); });
}
MotionResult MOV_KERNEL_GetAxisIpoValues(void* h, const char* n, double* p, double* v, double* a, double* j) {
  if (h != nullptr && !present(p, v, a, j)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisIpoValues(n, *p, *v, *a, *j, false); });
}
MotionResult MOV_KERNEL_GetAxisIpoValuesRT(void* h, const char* n, double* p, double* v, double* a, double* j) {
  if (h != nullptr && !present(p, v, a, j)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisIpoValues(n, *p, *v, *a, *j, true); });
}
MotionResult MOV_KERNEL_GetAxisIpoValuesEx(void* h, const char* n, double* p, double* v, double* a, double* j, std::uint8_t si) {
  return ipoValues(h, n, p, v, a, j, flag(si), false);
}
MotionResult MOV_KERNEL_GetAxisIpoValuesExRT(void* h, const char* n, double* p, double* v, double* a, double* j,
                                   std::uint8_t si) {
  return ipoValues(h, n, p, v, a, j, flag(si), true);
}
// Shared body of the plain and the RT function, so that the null checks and the order of the five
// outputs exist once.
static MotionResult act(void* h, const char* n, double* p, double* dl, double* v, double* a, double* t, bool rt) {
  if (h != nullptr && !present(p, dl, v, a, t)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisActValues(n, *p, *dl, *v, *a, *t, rt); });
}
MotionResult MOV_KERNEL_GetAxisActValues(void* h, const char* n, double* p, double* dl, double* v, double* a, double* t) {
  return act(h, n, p, dl, v, a, t, false);
}
MotionResult MOV_KERNEL_GetAxisActValuesRT(void* h, const char* n, double* p, double* dl, double* v, double* a, double* t) {
  return act(h, n, p, dl, v, a, t, true);
}
MotionResult MOV_KERNEL_GetAxisActPos(void* h, const char* n, double* p) {
  if (h != nullptr && p == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisActPos(n, *p, false); });
}
MotionResult MOV_KERNEL_GetAxisActPosRT(void* h, const char* n, double* p) {
  if (h != nullptr && p == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisActPos(n, *p, true); });
}
MotionResult MOV_KERNEL_GetAxsAdditionalIpoData(void* h, const char* n, double* ds, double* dt, double* ts, double* tt) {
  if (h != nullptr && !present(ds, dt, ts, tt)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxsAdditionalIpoData(n, *ds, *dt, *ts, *tt); });
}
MotionResult MOV_KERNEL_GetKinAdditionalIpoData(void* h, const char* n, double* ds, double* dt, double* ts, double* tt) {
  if (h != nullptr && !present(ds, dt, ts, tt)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getKinAdditionalIpoData(n, *ds, *dt, *ts, *tt); });
}
MotionResult MOV_KERNEL_GetAxisSyncMotionState(void* h, const char* n, data::SyncMotionState* state) {
  if (h != nullptr && state == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisSyncMotionState(n, *state); });
}
MotionResult MOV_KERNEL_GetAxisProbeValues(void* h, const char* n, std::int32_t index, data::ActualProbeValueT* value) {
  if (h != nullptr && value == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisProbeValues(n, index, *value); });
}
// A null out is accepted when count is 0, because then nothing is copied and the call only tests
// whether the data can be read.
MotionResult MOV_KERNEL_GetKinematicJobData(void* h, const char* n, const char* section, const char* dataName,
                                  std::uint32_t count, double* out) {
  if (h != nullptr && out == nullptr && count > 0) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getKinematicJobData(n, section, dataName, count, out); });
}
MotionResult MOV_KERNEL_GetGantryState(void* h, const char* n, const char** text) {
  if (h != nullptr && text == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getGantryState(n, *text); });
}
// The text goes out through a reference to std::string, so it cannot be tested for null, and both
// sides of the table have to agree on the layout of std::string. The same holds for the other
// functions here that take strings or vectors.
MotionResult MOV_KERNEL_GetPreselectedCmdOptString(void* h, const char* n, std::string& text) {
  return call(h, [&](IMotionSys& d) { return d.getPreselectedCmdOptString(n, text); });
}
MotionResult MOV_KERNEL_GetActiveCmdOptString(void* h, const char* n, std::string& text) {
  return call(h, [&](IMotionSys& d) { return d.getActiveCmdOptString(n, text); });
}
MotionResult MOV_KERNEL_SetAxisCyclicSetPoint(void* h, const char* n, double value) {
  return call(h, [&](IMotionSys& d) { return d.setAxisCyclicSetPoint(n, value); });
}
MotionResult MOV_KERNEL_GetAxisFilteredActValuesRT(void* h, const char* n, double* p, double* v, double* a) {
  if (h != nullptr && !present(p, v, a)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisFilteredActValues(n, *p, *v, *a, true); });
}
MotionResult MOV_KERNEL_GetAxisExtrapolatedActValues(void* h, const char* n, double* p, double* v, double* a) {
  if (h != nullptr && !present(p, v, a)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisExtrapolatedActValues(n, *p, *v, *a, false); });
}
MotionResult MOV_KERNEL_GetAxisExtrapolatedActValuesRT(void* h, const char* n, double* p, double* v, double* a) {
  if (h != nullptr && !present(p, v, a)) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisExtrapolatedActValues(n, *p, *v, *a, true); });
}
MotionResult MOV_KERNEL_GetAxisIpoTrqValues(void* h, const char* n, double* t) {
  if (h != nullptr && t == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisIpoTrqValue(n, *t, false); });
}
MotionResult MOV_KERNEL_GetAxisIpoTrqValuesRT(void* h, const char* n, double* t) {
  if (h != nullptr && t == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisIpoTrqValue(n, *t, true); });
}
MotionResult MOV_KERNEL_GetAxisIpoTrqValuesEx(void* h, const char* n, double* t, std::uint8_t si) {
  if (h != nullptr && t == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisIpoTrqValueEx(n, *t, flag(si), false); });
}
MotionResult MOV_KERNEL_GetAxisIpoTrqValuesExRT(void* h, const char* n, double* t, std::uint8_t si) {
  if (h != nullptr && t == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisIpoTrqValueEx(n, *t, flag(si), true); });
}
// There is no plain twin for the belt value: the method has no rt argument and demands a running
// system in each case.
MotionResult MOV_KERNEL_GetAxisBeltValueRT(void* h, const char* n, double* v) {
  if (h != nullptr && v == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getAxisBeltValue(n, *v); });
}
MotionResult MOV_KERNEL_SetAxisActValues(void* h, const char* n, double pos, double distLeft, double vel, double acc,
                               double trq, std::uint8_t si) {
  return call(h, [&](IMotionSys& d) { return d.setAxisActValues(n, pos, distLeft, vel, acc, trq, flag(si)); });
}
MotionResult MOV_KERNEL_SetRTStateProviderEnabled(void* h, const char* n, std::uint8_t enable) {
  return call(h, [&](IMotionSys& d) { return d.setRTStateProviderEnabled(n, flag(enable)); });
}
MotionResult MOV_KERNEL_SetSafeAreaInExecutionCheckEnabled(void* h, const char* kin, const char* area, std::uint8_t enable) {
  return call(h, [&](IMotionSys& d) { return d.setSafeAreaInExecutionCheckEnabled(kin, area, flag(enable)); });
}
MotionResult MOV_KERNEL_SetSafeAreaInExecutionAddCoordCheckSize(void* h, const char* kin, double size) {
  return call(h, [&](IMotionSys& d) { return d.setSafeAreaInExecutionAddCoordCheckSize(kin, size); });
}
// The handle is tested first, so a missing one gives 0, which reads as "not known to be without
// power". An axis name that is not found gives 1 instead, from the method.
std::uint8_t MOV_KERNEL_AxisHasNoPower(void* h, const char* n) { return h != nullptr && self(h)->axisHasNoPower(n, false); }
std::uint8_t MOV_KERNEL_AxisHasNoPowerRT(void* h, const char* n) { return h != nullptr && self(h)->axisHasNoPower(n, true); }
MotionResult MOV_KERNEL_GetBrakingDistance(void* h, const char* n, double* dist) {
  if (h != nullptr && dist == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getBrakingDistance(n, *dist, false); });
}
// types is an input list of count entries, read as BrakingDistanceType through the cast. That
// needs the enum to have the size of the 32-bit number in the C signature; a change of its
// underlying type would misread the list.
MotionResult MOV_KERNEL_GetBrakingDistanceEx(void* h, const char* n, const std::uint32_t* types, std::uint32_t count,
                                   double* dist, std::uint32_t* used) {
  if (h != nullptr && !present(dist, used)) return INVALID;
  return call(h, [&](IMotionSys& d) {
    // The type used is collected in a local of the enum's own type and then stored as a number. It
    // is stored whatever the result is, so after a failure *used holds either the zero start value
    // or what the call has set.
    BrakingDistanceType u{};
    const MotionResult r =
        d.getBrakingDistanceEx(n, reinterpret_cast<const BrakingDistanceType*>(types), count, *dist, u, false);
    *used = u;
    return r;
  });
}
// Both checks over all objects answer 0 without a handle, the same way as the checks on a single
// object.
std::uint8_t MOV_KERNEL_AllMotionObjectsStopped(void* h) { return h != nullptr && self(h)->allMotionObjectsStopped(); }
std::uint8_t MOV_KERNEL_AllAxesHaveNoPower(void* h) { return h != nullptr && self(h)->allAxesHaveNoPower(); }
MotionResult MOV_KERNEL_GetCollisionGuardState(void* h, const MovCollisionGuardParams* p, std::uint32_t* state) {
  if (h != nullptr && !present(p, state)) return INVALID;
  // The C struct is copied field by field, since its member names differ from those of the
  // internal parameters. A field added to one of them has to be added to this list as well, or it
  // keeps its default.
  return call(h, [&](IMotionSys& d) {
    collision_avoidance::CollisionGuardParams params;
    params.emergencyStopDist = p->eStopDistance;
    params.stopDist = p->stopDistance;
    params.slowdownDist = p->slowdownDistance;
    params.syncDist = p->syncDistance;
    params.ownPos = p->ownPosition;
    params.ownTargetPos = p->ownTarget;
    params.ownBrakingDist = p->ownBrakingDistance;
    params.otherPos = p->otherPosition;
    params.otherTargetPos = p->otherTarget;
    params.otherBrakingDist = p->otherBrakingDistance;
    params.hysteresis = p->hysteresis;
    // The previous state comes back in from the caller: the call keeps no state between two
    // evaluations, so the caller has to hand in the last result for the next one.
    params.prevState = static_cast<collision_avoidance::CollisionGuardState>(p->previousState);
    collision_avoidance::CollisionGuardState s{};
    const MotionResult r = d.getCollisionGuardState(params, s);
    *state = s;
    return r;
  });
}
MotionResult MOV_KERNEL_BrowseDataProvider(void* h, const std::string& path, std::vector<std::string>& names) {
  return call(h, [&](IMotionSys& d) { return d.browseDataProvider(path, names); });
}
// The handle is an output. It is what the type and read functions below expect as their handle
// argument, so this call comes before them.
MotionResult MOV_KERNEL_GetDataProviderReadHandle(void* h, const std::string& name, const void*& handle) {
  return call(h, [&](IMotionSys& d) { return d.getDataProviderReadHandle(name, handle); });
}
MotionResult MOV_KERNEL_GetDataProviderType(void* h, const void* handle, std::uint32_t* type) {
  if (h != nullptr && type == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.getDataProviderType(handle, *type); });
}
MotionResult MOV_KERNEL_ReadDataProviderDouble(void* h, const void* handle, double* value) {
  if (h != nullptr && value == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.readDataProviderDouble(handle, *value); });
}
MotionResult MOV_KERNEL_ReadDataProviderInt(void* h, const void* handle, std::uint64_t* value) {
  if (h != nullptr && value == nullptr) return INVALID;
  return call(h, [&](IMotionSys& d) { return d.readDataProviderInt(handle, *value); });
}

// The two component lists differ in more than the record type: this one reports the built-in
// components only, the second one the bundles of the system as well.
MotionResult MOV_KERNEL_GetAllMotionComponents(void* h, std::vector<ComponentVersion>& list) {
  return call(h, [&](IMotionSys& d) { return d.getAllMotionComponents(list); });
}
MotionResult MOV_KERNEL_GetAllMotionComponents2(void* h, std::vector<ComponentVersion2>& list) {
  return call(h, [&](IMotionSys& d) { return d.getAllMotionComponents2(list); });
}

}  // extern "C"

namespace {

using BrowseFn = MotionResult (*)(void*, const std::string&, std::vector<std::string>&);
using ComponentsFn = MotionResult (*)(void*, std::vector<ComponentVersion>&);
using Components2Fn = MotionResult (*)(void*, std::vector<ComponentVersion2>&);
using ReadHandleFn = MotionResult (*)(void*, const std::string&, const void*&);

}  // namespace

// Until init has run, the handle and the pointers to the sub-tables are null. A reader can
// therefore tell from the null handle that the table is not filled yet. The cast to void pointer
// marks the bytewise clearing of a struct as intended.
MotionData::MotionData() {
  std::memset(static_cast<void*>(&m_if), 0, sizeof(m_if));
}

// The system and its diagnosis are stored before the table is filled, because filling it publishes
// the handle and from then on C callers may enter the methods. A null system is accepted: the
// table is published all the same, and the lookups then find nothing.
MotionResult MotionData::init(ISystem* system) {
  m_system = system;
  m_dia = system != nullptr ? system->getDiagnosis() : nullptr;
  initCInterfaceData();
  return OK;
}

// Fills the sub-tables and links them into the main table. The handle is the object as IMotionSys
// and nothing else, because self() casts the void pointer back to exactly that type; storing the
// plain this pointer could give a different address when MotionData has several bases.
void MotionData::initCInterfaceData() {
  m_if.cmd = &m_cmd;
  m_if.axs = &m_axs;
  m_if.kin = &m_kin;
  m_if.sys = &m_sys;
  m_if.calc = &m_calc;
  // The slots filled through reinterpret_cast are plain void pointers, so the compiler does not
  // compare signatures. If such a function changes its parameters, the callers that cast the slot
  // back must change with it. The slots assigned directly are typed, and there a mismatch fails to
  // compile.
  m_calc.getPCSFromThreePoints = reinterpret_cast<void*>(&MOV_KERNEL_GetPCSFromThreePoints);
  m_cmd.getCmdState = &MOV_KERNEL_GetCmdState;
  m_cmd.getOverride = &MOV_KERNEL_GetOverride;
  m_cmd.getAccOverride = &MOV_KERNEL_GetAccOverride;
  m_cmd.getActCmdData = &MOV_KERNEL_GetActCmdData;
  m_cmd.motionObjectStopped = &MOV_KERNEL_MotionObjectStopped;
  m_cmd.getCmdStateRT = &MOV_KERNEL_GetCmdStateRT;
  m_cmd.getPreselectedCmdOptString = reinterpret_cast<void*>(&MOV_KERNEL_GetPreselectedCmdOptString);
  m_cmd.getActiveCmdOptString = reinterpret_cast<void*>(&MOV_KERNEL_GetActiveCmdOptString);
  m_axs.getAxsAdditionalIpoData = reinterpret_cast<void*>(&MOV_KERNEL_GetAxsAdditionalIpoData);
  m_axs.getAxisSyncMotionState = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisSyncMotionState);
  m_axs.getGantryState = reinterpret_cast<void*>(&MOV_KERNEL_GetGantryState);
  m_kin.getKinematicJobData = reinterpret_cast<void*>(&MOV_KERNEL_GetKinematicJobData);
  m_axs.getAxisProbeValues = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisProbeValues);
  m_kin.getKinAdditionalIpoData = reinterpret_cast<void*>(&MOV_KERNEL_GetKinAdditionalIpoData);
  m_axs.getAxsPlcOpenState = &MOV_KERNEL_GetAxsPlcOpenState;
  m_axs.getAxisIpoValues = &MOV_KERNEL_GetAxisIpoValues;
  m_axs.getAxisActValues = &MOV_KERNEL_GetAxisActValues;
  m_axs.getAxisActPos = &MOV_KERNEL_GetAxisActPos;
  m_axs.axisHasNoPower = &MOV_KERNEL_AxisHasNoPower;
  m_axs.setAxisCyclicSetPoint = reinterpret_cast<void*>(&MOV_KERNEL_SetAxisCyclicSetPoint);
  m_axs.getBrakingDistance = &MOV_KERNEL_GetBrakingDistance;
  m_axs.getBrakingDistanceEx = &MOV_KERNEL_GetBrakingDistanceEx;
  m_axs.getAxisIpoValuesEx = &MOV_KERNEL_GetAxisIpoValuesEx;
  m_axs.getAxsPlcOpenStateRT = &MOV_KERNEL_GetAxsPlcOpenStateRT;
  m_axs.getAxisIpoValuesRT = &MOV_KERNEL_GetAxisIpoValuesRT;
  m_axs.getAxisActValuesRT = &MOV_KERNEL_GetAxisActValuesRT;
  m_axs.getAxisActPosRT = &MOV_KERNEL_GetAxisActPosRT;
  m_axs.axisHasNoPowerRT = &MOV_KERNEL_AxisHasNoPowerRT;
  m_axs.getAxisIpoValuesExRT = &MOV_KERNEL_GetAxisIpoValuesExRT;
  m_kin.getKinPlcOpenState = &MOV_KERNEL_GetKinPlcOpenState;
  m_kin.getKinPlcOpenStateRT = &MOV_KERNEL_GetKinPlcOpenStateRT;
  m_kin.getKinematicIpoValues = reinterpret_cast<void*>(&MOV_KERNEL_GetKinematicIpoValues);
  m_kin.getKinematicIpoValuesRT = reinterpret_cast<void*>(&MOV_KERNEL_GetKinematicIpoValuesRT);
  m_kin.getKinIpoPos = reinterpret_cast<void*>(&MOV_KERNEL_GetKinIpoPos);
  m_kin.getKinIpoPosRT = reinterpret_cast<void*>(&MOV_KERNEL_GetKinIpoPosRT);
  m_kin.getKinActPos = reinterpret_cast<void*>(&MOV_KERNEL_GetKinActPos);
  m_kin.getKinActPosRT = reinterpret_cast<void*>(&MOV_KERNEL_GetKinActPosRT);
  m_kin.kinCoordTransform = reinterpret_cast<void*>(&MOV_KERNEL_KinCoordTransform);
  // The static_cast to a named function type pins the signature before the type is dropped: if the
  // function and the alias drift apart, this line stops compiling instead of handing out a pointer
  // that is called wrongly.
  m_kin.kinJointPoses = reinterpret_cast<void*>(static_cast<MovDataJointPosesFn>(&MOV_KERNEL_KinJointPoses));
  m_sys.allMotionObjectsStopped = &MOV_KERNEL_AllMotionObjectsStopped;
  m_sys.allAxesHaveNoPower = &MOV_KERNEL_AllAxesHaveNoPower;
  m_sys.getCollisionGuardState = &MOV_KERNEL_GetCollisionGuardState;
  m_sys.browseDataProvider = reinterpret_cast<void*>(static_cast<BrowseFn>(&MOV_KERNEL_BrowseDataProvider));
  m_sys.getDataProviderReadHandle = reinterpret_cast<void*>(static_cast<ReadHandleFn>(&MOV_KERNEL_GetDataProviderReadHandle));
  m_sys.getDataProviderType = &MOV_KERNEL_GetDataProviderType;
  m_sys.readDataProviderDouble = &MOV_KERNEL_ReadDataProviderDouble;
  m_sys.readDataProviderInt = &MOV_KERNEL_ReadDataProviderInt;
  m_sys.getAllMotionComponents = reinterpret_cast<void*>(static_cast<ComponentsFn>(&MOV_KERNEL_GetAllMotionComponents));
  m_sys.getAllMotionComponents2 = reinterpret_cast<void*>(static_cast<Components2Fn>(&MOV_KERNEL_GetAllMotionComponents2));
  m_axs.getAxisExtrapolatedActValues = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisExtrapolatedActValues);
  m_axs.setRTStateProviderEnabled = reinterpret_cast<void*>(&MOV_KERNEL_SetRTStateProviderEnabled);
  m_axs.setAxisActValues = reinterpret_cast<void*>(&MOV_KERNEL_SetAxisActValues);
  m_axs.getAxisExtrapolatedActValuesRT = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisExtrapolatedActValuesRT);
  m_axs.getAxisIpoTrqValues = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisIpoTrqValues);
  m_axs.getAxisIpoTrqValuesEx = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisIpoTrqValuesEx);
  m_axs.getAxisIpoTrqValuesRT = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisIpoTrqValuesRT);
  m_axs.getAxisIpoTrqValuesExRT = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisIpoTrqValuesExRT);
  m_axs.getAxisFilteredActValuesRT = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisFilteredActValuesRT);
  m_axs.getAxisBeltValueRT = reinterpret_cast<void*>(&MOV_KERNEL_GetAxisBeltValueRT);
  m_kin.setSafeAreaInExecutionCheckEnabled = reinterpret_cast<void*>(&MOV_KERNEL_SetSafeAreaInExecutionCheckEnabled);
  m_kin.setSafeAreaInExecutionAddCoordCheckSize = reinterpret_cast<void*>(&MOV_KERNEL_SetSafeAreaInExecutionAddCoordCheckSize);
  // The handle last, with release: a reader that sees it sees every slot.
  std::atomic_ref<void*>(m_if.handle).store(static_cast<IMotionSys*>(this), std::memory_order_release);
}

// True only when a system with a state machine is there and its state is STATE_RUNNING. A true
// result thus also proves m_system to be non-null, which several methods below use without testing
// it again.
bool MotionData::running() const {
  return m_system != nullptr && m_system->getStateMachine() != nullptr &&
         m_system->getStateMachine()->getState() == state::STATE_RUNNING;
}

namespace {
// The one place where a name becomes an object. A missing system, a missing object manager and a
// null name all give the same null as an unknown name, so callers need a single test. The methods
// that accept axes and kinematics alike pass Undefined as type.
IObj* find(ISystem* system, const char* name, ObjectType type) {
  if (system == nullptr || system->getObjectManager() == nullptr || name == nullptr) {
    return nullptr;
  }
  return system->getObjectManager()->findObject(name, type);
}
// Null also when an object is found but does not offer the axis interface.
IObjAxs* findAxis(ISystem* system, const char* name) {
  IObj* o = find(system, name, ObjectType::Axis);
  return o != nullptr ? o->toIObjAxs() : nullptr;
}
// Readers on other threads walk the kernel's frames: the buffer's read
// guard keeps the collection from freeing them meanwhile. Other objects
// answer by themselves, without it.
std::shared_lock<std::shared_mutex> framesGuard(const IObj* obj) {
  // The lock is returned by value and has to be kept in a named variable as long as a frame or its
  // command is in use; a discarded result would unlock at once. For objects without such a buffer
  // an empty lock comes back, which owns no mutex and releases nothing.
  const auto* own = dynamic_cast<const Obj*>(obj);
  const auto* frames = own != nullptr ? dynamic_cast<const cmd::CmdBuffer*>(own->getCmdBuffer()) : nullptr;
  return frames != nullptr ? frames->readGuard() : std::shared_lock<std::shared_mutex>();
}
}  // namespace

// Finds the state of the command with this id on an axis, a kinematics or another object. state is
// written only when the object exists.
MotionResult MotionData::getCmdState(const char* name, std::uint64_t id, cmd::CmdState& state, bool rt) {
  if (rt && !running()) return STATE;
  IObj* obj = find(m_system, name, ObjectType::Undefined);
  if (obj == nullptr) return NOT_FOUND;
  // Taken before the search through the object's commands and held until the return, so that the
  // frames are not freed while they are looked at.
  const auto guard = framesGuard(obj);
  state = obj->getCmdState(id);
  return OK;
}

// The override in user form for an axis or a kinematics. An object of another type, or one without
// data, gives FAILED, whereas an unknown name gives NOT_FOUND; value is left alone in both cases.
MotionResult MotionData::getOverride(const char* name, double& value) {
  IObj* obj = find(m_system, name, ObjectType::Undefined);
  if (obj == nullptr) return NOT_FOUND;
  if (obj->getObjectType() == ObjectType::Axis && obj->toIObjAxs() && obj->toIObjAxs()->getData()) {
    value = obj->toIObjAxs()->getData()->getOverrideValueUser();
    return OK;
  }
  if (obj->getObjectType() == ObjectType::Kinematics && obj->toIObjKin() && obj->toIObjKin()->getData()) {
    value = obj->toIObjKin()->getData()->getOverrideValueUser();
    return OK;
  }
  return FAILED;
}

// Works as getOverride does, with the same split between NOT_FOUND and FAILED, but reads the
// acceleration override.
MotionResult MotionData::getAccOverride(const char* name, double& value) {
  IObj* obj = find(m_system, name, ObjectType::Undefined);
  if (obj == nullptr) return NOT_FOUND;
  if (obj->getObjectType() == ObjectType::Axis && obj->toIObjAxs() && obj->toIObjAxs()->getData()) {
    value = obj->toIObjAxs()->getData()->getAccOverrideValueUser();
    return OK;
  }
  if (obj->getObjectType() == ObjectType::Kinematics && obj->toIObjKin() && obj->toIObjKin()->getData()) {
    value = obj->toIObjKin()->getData()->getAccOverrideValueUser();
    return OK;
  }
  return FAILED;
}

MotionResult MotionData::getActCmdData(const char* name, std::uint64_t* id, std::int32_t size, char* buffer,
                                       std::uint32_t* type, std::uint64_t* line) {
  // A buffer of less than one character has no room for the NUL: writing
  // it at size - 1 would land before the caller's buffer.
  if (buffer != nullptr && size < 1) return INVALID;
  IObj* obj = find(m_system, name, ObjectType::Undefined);
  if (obj == nullptr) return NOT_FOUND;
  // The id comes from the object itself and not from a frame, so it is read without the frame
  // guard. A caller that wants nothing but the id returns on the next line and does not touch the
  // buffer's lock.
  if (id != nullptr) *id = obj->getExecCmdID();
  if (buffer == nullptr && type == nullptr && line == nullptr) return OK;
  const auto guard = framesGuard(obj);
  // With no active command the record stays as initialised, and the outputs are filled from it all
  // the same: the call returns OK and does not report the absence as an error.
  dia::CmdSourceInfoInternal source{};
  if (cmd::ICmdFrame* frame = obj->getActiveCommand()) {
    source = frame->getSourceInfo();
  }
  if (buffer != nullptr) {
    // One place is kept for the NUL. With size 5 and the name "axis12", max is 4, so "axis" is
    // copied and the NUL goes to index 4. With size 1, max is 0 and the buffer receives just the
    // NUL.
    const std::size_t max = static_cast<std::size_t>(size) - 1;
    // strnlen is bounded by the field, so a name that fills it completely without a NUL is still
    // read correctly.
    const std::size_t n = strnlen(source.name, sizeof(source.name));
    const std::size_t copy = n < max ? n : max;
    std::memcpy(buffer, source.name, copy);
    buffer[copy] = '\0';
  }
  if (type != nullptr) *type = static_cast<std::uint32_t>(source.type);
  if (line != nullptr) *line = source.number;
  return OK;
}

// An unknown name counts as stopped and leaves only a trace message. Callers that need to know
// whether the object exists must find out in another way.
bool MotionData::motionObjectStopped(const char* name) {
  IObj* obj = find(m_system, name, ObjectType::Undefined);
  if (obj == nullptr) {
    MOV_TRACE_MSG("No object %s in motion system.", name != nullptr ? name : "");
    return true;
  }
  return objectStopped(*obj);
}

// The axis state comes from its state machine. Being asked while the system is not running has two
// outcomes: with rt the call fails with STATE, without it the call succeeds and reports OUTDATED.
MotionResult MotionData::getPlcOpenState(const char* name, statemachine::PlcOpenStateAxis& state, bool rt) {
  if (rt && !running()) return STATE;
  IObj* obj = find(m_system, name, ObjectType::Axis);
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  if (axis == nullptr || axis->getStm() == nullptr) return NOT_FOUND;
  // The state machine's number is cast straight to the PLCopen enum, so the two numberings have to
  // stay equal.
  state = running() ? static_cast<statemachine::PlcOpenStateAxis>(axis->getStm()->getState())
                    : statemachine::PlcOpenStateAxis::OUTDATED;
  return OK;
}

// The same rules as for the axis overload, but the state is taken from the kinematics' data and
// not from its state machine. The state machine is still required to exist, or the answer is
// NOT_FOUND.
MotionResult MotionData::getPlcOpenState(const char* name, statemachine::PlcOpenStateGroup& state, bool rt) {
  if (rt && !running()) return STATE;
  IObj* obj = find(m_system, name, ObjectType::Kinematics);
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  if (kin == nullptr || kin->getStm() == nullptr || kin->getData() == nullptr) return NOT_FOUND;
  state = running() ? static_cast<statemachine::PlcOpenStateGroup>(kin->getData()->getPLCOpenState())
                    : statemachine::PlcOpenStateGroup::OUTDATED;
  return OK;
}

namespace {
// Compares the bit pattern instead of calculating with the value.
bool infinite(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // The mask drops the sign, so plus and minus infinity both match. A NaN has the same exponent
  // bits but a non-zero fraction and does not match.
  return (bits & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull;
}

// SI to the shown units in place through the kinematics unit helper; a
// value that is no number stays as it is (an infinite one too: it is
// infinite in every unit).
bool kinPosFromSI(ISystem* system, IObj* obj, bool axisValues, double* pos, std::string& text) {
  // The kinematics' configuration carries the units, so without it no conversion is possible and
  // the text names the reason. axisValues tells the helper whether the array holds axis positions
  // or a Cartesian pose with additional axes.
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  const cfg::IKinCfg* config = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (config == nullptr) {
    text = "kinematics without configuration";
    return false;
  }
  double in[KIN_POS_COORDS];
  double out[KIN_POS_COORDS];
  // The helper gets 0 in place of an infinite value, and the loop after it leaves that entry
  // alone. With a first axis at infinity and a second at 0.5 m shown in mm, the helper sees 0 and
  // 0.5 and the caller gets infinity and 500.
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) in[i] = infinite(pos[i]) ? 0.0 : pos[i];
  // A failing conversion returns before pos is written, so the caller still holds SI values then.
  if (!UnitHelperObject::kinPosFromSI(*config, system->getObjectManager(), in, out, axisValues, text, nullptr)) {
    return false;
  }
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    if (!infinite(pos[i])) pos[i] = out[i];
  }
  return true;
}

// For callers that report only the failure and have no use for the reason text.
bool kinPosFromSI(ISystem* system, IObj* obj, bool axisValues, double* pos) {
  std::string text;
  return kinPosFromSI(system, obj, axisValues, pos, text);
}

// User units to SI in place; the values are numbers.
bool kinPosToSI(ISystem* system, IObj* obj, bool axisValues, double* pos, std::string& text) {
  // The counterpart of kinPosFromSI without its treatment of infinite values. Callers reject
  // values that are not finite before they come here.
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  const cfg::IKinCfg* config = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (config == nullptr) {
    text = "kinematics without configuration";
    return false;
  }
  double out[KIN_POS_COORDS];
  if (!UnitHelperObject::kinPosToSI(*config, system->getObjectManager(), pos, out, axisValues, text, nullptr)) {
    return false;
  }
  // The results are built in a separate array and copied over in one go, so a failed conversion
  // leaves pos in user units.
  std::memcpy(pos, out, sizeof out);
  return true;
}
}  // namespace

// The interpolated axis positions, sixteen of them, and the path's velocity, acceleration and
// jerk, all in user units. pos needs room for sixteen doubles.
MotionResult MotionData::getKinematicIpoValues(const char* name, double* pos, double& vel, double& acc, double& jrk,
                                               bool rt) {
  if (rt && !running()) return STATE;
  IObj* obj = find(m_system, name, ObjectType::Kinematics);
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  if (kin == nullptr || kin->getData() == nullptr) return NOT_FOUND;
  if (pos == nullptr) return INVALID;
  // One copy of the whole record is taken, and positions and path values all come from it rather
  // than from separate reads.
  const data::IpoKinDataT ipo = kin->getData()->getIpoData();
  std::array<double, 16> values{};
  std::copy(std::begin(ipo.pos), std::end(ipo.pos), values.begin());
  // Converted in the local array, so pos stays untouched if the units cannot be applied.
  if (!kinPosFromSI(m_system, obj, true, values.data())) return FAILED;
  std::copy(values.begin(), values.end(), pos);
  const std::pair<UnitValueType, double> path[] = {
      {UnitValueType::VELOCITY, ipo.vel}, {UnitValueType::ACCELERATION, ipo.acc}, {UnitValueType::JERK, ipo.jrk}};
  double* out[] = {&vel, &acc, &jrk};
  // The three path values are written one after the other. If the acceleration cannot be
  // converted, pos and vel already hold new values while acc and jrk keep the caller's.
  for (std::size_t i = 0; i < 3; ++i) {
    double converted = 0.0;
    const MotionResult r = MotionSysUnits::convertFromSIToDefault(kin->getKinCfg(), path[i].first, path[i].second,
                                                                  converted);
    if (isMotionFailure(r)) return r;
    *out[i] = converted;
  }
  return OK;
}

// Reads the interpolated position in one of four coordinate systems. Nothing is transformed here:
// each system has its own record in the kinematics' data, and the number selects the record.
MotionResult MotionData::getKinIpoPos(const char* name, double* pos, cmd::kin::CmdTargetCOS target, bool si,
                                      bool rt) const {
  const auto cos = static_cast<std::int32_t>(target);
  if (rt && !running()) return STATE;
  IObj* obj = find(m_system, name, ObjectType::Kinematics);
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  if (kin == nullptr) return NOT_FOUND;
  // No record to read from: refused as the systems without one.
  if (pos == nullptr || kin->getData() == nullptr) return INVALID;
  const data::IKinData* data = kin->getData();
  std::array<double, 16> values{};
  // The numbers are those jobSystemOf maps further down: 1 PCS, 2 WCS, 3 MCS, 4 ACS. Only the last
  // one holds axis values, which is why the unit conversion below tests for 4.
  switch (cos) {
    case 1: values = data->getIpoPcsPos(); break;
    case 2: values = data->getIpoWcsPos(); break;
    case 3: values = data->getIpoMcsPos(); break;
    case 4: values = data->getIpoPos(); break;
    default: return INVALID;  // CCS, TCS and UNDEF have no interpolated record
  }
  MotionResult result = OK;
  // The error is remembered and not returned at once: the caller gets FAILED, and pos is still
  // filled, in that case with the values as they stand in SI.
  if (!si && !kinPosFromSI(m_system, obj, cos == 4, values.data())) result = FAILED;
  for (double& v : values) {
    // A coordinate that has no value is handed out as 0. This comes after the conversion, so that
    // the unit helper works on the record as it was read.
    if (std::isnan(v)) v = 0.0;
  }
  std::copy(values.begin(), values.end(), pos);
  return result;
}

namespace {
// As isMotionFailure does not catch this code, a caller that tests only for failures goes on with
// a pos that was not written.
constexpr MotionResult NO_POSITION = 0x100001;  // success class: no command to carry the position

// Translates the target number of the interface into the coordinate system of the job lists.
// Numbers outside 1 to 6 become UNDEF and are left for the transformation to judge.
cmd::CoordSys jobSystemOf(std::int32_t cos) {
  switch (cos) {
    case 1: return cmd::CoordSys::PCS;
    case 2: return cmd::CoordSys::WCS;
    case 3: return cmd::CoordSys::MCS;
    case 4: return cmd::CoordSys::ACS;
    case 5: return cmd::CoordSys::CCS;
    case 6: return cmd::CoordSys::TCS;
    default: return cmd::CoordSys::UNDEF;
  }
}
}  // namespace

// There is no stored record for the measured position in each system. The measured axis positions
// are sent through the forward transformation of an active command instead, so without a suitable
// command there is no answer.
MotionResult MotionData::getKinActPos(const char* name, double* pos, cmd::kin::CmdTargetCOS target, bool si,
                                      bool rt) const {
  const auto cos = static_cast<std::int32_t>(target);
  if (rt && !running()) return STATE;
  if (cos == 0 || pos == nullptr) return INVALID;
  IObj* obj = find(m_system, name, ObjectType::Kinematics);
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  if (kin == nullptr || kin->getData() == nullptr) return NOT_FOUND;
  // For axis coordinates the active command will do, whichever it is. For the other systems the
  // command must have an MCS job object, because the transformation from the axes to Cartesian
  // space hangs on it.
  cmd::ICmd* command = nullptr;
  if (cos == 4) {
    cmd::ICmdFrame* frame = activeFrameOf(obj);
    command = frame != nullptr ? frame->getCommand() : nullptr;
  } else {
    command = BundleIFHelper::getLastActiveCommandWithJobObject(obj, "motion::core::job::JobObjMCS");
  }
  if (command == nullptr) {
    MOV_TRACE_ERR("kinematic %s has no active command with the MCS JobObject", name != nullptr ? name : "");
    return NO_POSITION;
  }
  cmd::kin::IKinCmd* kinCmd = command->toIKinCmd();
  if (kinCmd == nullptr) return FAILED;
  cmd::KinPose in;
  // The transformation takes axis positions in addAxes and leaves the pose part of the input at
  // its default.
  const std::array<double, 16> actual = kin->getData()->getActualPos();
  std::copy(actual.begin(), actual.end(), in.addAxes.begin());
  cmd::KinPose out;
  // The source is always ACS. A target of 4 asks for ACS to ACS, so the same path through the
  // command serves all targets.
  if (isMotionFailure(kinCmd->runFwdTrafoJobList(in, out, cmd::CoordSys::ACS, jobSystemOf(cos)))) return FAILED;
  cmd::KinBasicUnitScaledHelper::Values values{};
  const MotionResult r = cmd::KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
      *kin, *command, m_system->getObjectManager(), values, out, cos == 4, si, orientation::EulerConvention::XYZ_E,
      nullptr);
  // pos is written only on success. The values went into a local array first, so a failed unit
  // conversion does not leave a mix of old and new coordinates.
  if (!isMotionFailure(r)) std::copy(values.begin(), values.end(), pos);
  return r;
}

// Converts a position between two coordinate systems with the job lists of an active command. The
// steps are: check, user units to SI, build a pose, run the lists forward or backward, and bring
// the result back to user units.
MotionResult MotionData::kinCoordTransform(const char* name, double* pos, std::int32_t from, std::int32_t to,
                                           bool si) {
  if (from == 0 || to == 0 || pos == nullptr) return INVALID;
  IObj* obj = find(m_system, name, ObjectType::Kinematics);
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  if (kin == nullptr || kin->getData() == nullptr) return NOT_FOUND;
  // The command with the MCS job is needed for each pair of systems here, even for one that does
  // not involve the axes.
  cmd::ICmd* command = BundleIFHelper::getLastActiveCommandWithJobObject(obj, "motion::core::job::JobObjMCS");
  if (command == nullptr) {
    MOV_TRACE_ERR("kinematic %s has no active command with the MCS JobObject", name != nullptr ? name : "");
    return NO_POSITION;
  }
  cmd::kin::IKinCmd* kinCmd = command->toIKinCmd();
  if (kinCmd == nullptr) return FAILED;
  std::array<double, 16> values{};
  std::copy(pos, pos + 16, values.begin());
  // The job lists are the running command's: its transformations keep
  // command data the cycle goes on with, which a value that is no number
  // would spoil.
  for (double v : values) {
    if (!std::isfinite(v)) return INVALID;
  }
  // Done on the local copy: if the conversion or a later step fails, the caller's pos still holds
  // its input.
  if (!si) {
    std::string text;
    if (!kinPosToSI(m_system, obj, from == 4, values.data(), text)) {
      return FAILED;
    }
  }
  cmd::KinPose in;
  // Axis positions travel in addAxes from index 0. A Cartesian input is laid out differently:
  // three coordinates, three Euler angles, then the additional axes from index 6.
  if (from == 4) {
    std::copy(values.begin(), values.end(), in.addAxes.begin());
  } else {
    in.pos = Eigen::Vector3d(values[0], values[1], values[2]);
    // The angles are read in the same XYZ_E convention in which the result is written below, so
    // the output of one call can serve as the input of the next.
    orientation::EulerAngles angles;
    if (isMotionFailure(angles.initFromEulerAngles(orientation::EulerConvention::XYZ_E, values[3], values[4],
                                                   values[5]))) {
      return INVALID;
    }
    in.ori = angles.toOrientation().getQuaternion();
    // All sixteen values are copied and the first six then cleared, so each additional axis keeps
    // its index: a value at place 6 stays at place 6, and the coordinates and angles do not show
    // up a second time as axis values.
    std::copy(values.begin(), values.end(), in.addAxes.begin());
    std::fill(in.addAxes.begin(), in.addAxes.begin() + 6, 0.0);
  }
  cmd::KinPose out;
  // The numbers rise from PCS (1) to ACS (4), and a forward transformation leads from the axes
  // towards the workpiece. From 4 to 1 therefore runs forward and from 1 to 4 backward; equal
  // numbers take the backward branch.
  const MotionResult run = from > to ? kinCmd->runFwdTrafoJobList(in, out, jobSystemOf(from), jobSystemOf(to))
                                     : kinCmd->runBwdTrafoJobList(in, out, jobSystemOf(from), jobSystemOf(to));
  if (isMotionFailure(run)) return FAILED;
  cmd::KinBasicUnitScaledHelper::Values result{};
  const MotionResult r = cmd::KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
      *kin, m_system->getObjectManager(), result, out, to == 4, si, orientation::EulerConvention::XYZ_E, nullptr);
  // The caller's input is overwritten here for the first time, and only when the result could be
  // converted.
  if (!isMotionFailure(r)) std::copy(result.begin(), result.end(), pos);
  return r;
}

namespace {
constexpr MotionResult TOO_SMALL = 0xF0100006;
constexpr MotionResult NO_CAPABILITIES = 0xF0100015;
constexpr MotionResult UNIT_FAILED = 0xF0100019;
constexpr const char* MCS_JOB = "motion::core::job::JobObjMCS";

// s_getIJobObjMCS is read by the readers' threads; a replacement is taken
// whole under this lock, never half written.
std::mutex g_mcsGetterMutex;

using PoseList = std::vector<cmd::PoseExtern>;

// A capability that is absent, or that holds something other than a 64-bit count, is taken as 0.
// The caller then treats the job as one without joint poses and not as an error.
std::uint64_t countOf(const joint_trafo::CapabilityMap& caps, joint_trafo::Capability c) {
  const auto it = caps.find(c);
  if (it == caps.end()) return 0;
  const auto* n = std::get_if<std::uint64_t>(&it->second);
  return n != nullptr ? *n : 0;
}
}  // namespace

// Replaceable, so that the way from a job object to its MCS interface can be exchanged at run time
// through setGetterForIJobObjMCS.
MotionData::JobObjMCSGetter MotionData::s_getIJobObjMCS = &MotionData::getIJobObjMCS;

// The joint poses of one MCS job for the SI axis position pos, in the
// kinematics' units, appended to list.
MotionResult MotionData::addToResult(job::IJobObjMCS& mcs, IObjKin& kin, std::vector<cmd::PoseExtern>& list,
                                     const double* pos, std::uint64_t count6, std::uint64_t count5) const {
  // The transformation expects the axis positions in addAxes, in SI. getPosACS has brought them
  // into that form before.
  cmd::KinPose in;
  std::copy(pos, pos + 16, in.addAxes.begin());
  std::unique_ptr<cmd::PoseT[]> poses;
  const MotionResult r = mcs.getAdditionalJointPoses(in, poses);
  // The joint transformation has result codes of its own, and 0x170000 is the one that means
  // success there. OK must not be used for this comparison.
  if (r != 0x170000u) {
    MOV_TRACE_MSG("can't get joint poses from the active joint transformation: %x", r);
    // Three failures of the transformation get a code of their own in this interface, so the
    // caller can tell them apart; the others are reported as FAILED.
    switch (r) {
      case 0xF0170002u: return 0xF0100016u;
      case 0xF0170004u: return 0xF0100017u;
      case 0xF0170022u: return 0xF0100018u;
      default: return FAILED;
    }
  }
  // The array comes without a length. Its size follows from the job's capabilities: 2 chains with
  // 4 poses each give 8 entries, stored one after the other. If the counts did not belong to the
  // same job, the loop would read past the end.
  const std::uint64_t n = count6 * count5;
  // With a count of 0 a null array is in order, and the function adds nothing. With any other
  // count it is a failure.
  if (n != 0 && poses == nullptr) return FAILED;
  const cfg::KinUnitCfg* units = kin.getKinCfg() != nullptr ? kin.getKinCfg()->getKinUnitCfg() : nullptr;
  if (units == nullptr) return UNIT_FAILED;
  for (std::uint64_t i = 0; i < n; ++i) {
    const cmd::PoseT& p = poses[i];
    // The pose carries a quaternion while the caller gets Euler angles, so the way leads over an
    // Orientation object. One quaternion that cannot be used ends the whole call.
    orientation::Orientation o;
    if (isMotionFailure(o.initFromQuaternion(p.ori))) {
      return UNIT_FAILED;
    }
    const Eigen::Vector3d angles =
        orientation::EulerAngles::fromOrientation(orientation::EulerConvention::XYZ_E, o).getAngles();
    double out[6] = {};
    // Each coordinate may have a unit of its own. Unit slots 0 to 2 belong to the position and 3
    // to 5 to the angles, hence the offset of 3 in the second loop.
    for (unsigned k = 0; k < 3; ++k) {
      if (!UnitHelper::convertFromSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, p.pos[k], units->getPosUnit(k),
                                     out[k])) {
        MOV_TRACE_MSG("Error during position unit conversion!");
        return UNIT_FAILED;
      }
    }
    for (unsigned k = 0; k < 3; ++k) {
      if (!UnitHelper::convertFromSI(UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION, angles[k],
                                     units->getPosUnit(3 + k), out[3 + k])) {
        MOV_TRACE_MSG("Error during orientation unit conversion!");
        return UNIT_FAILED;
      }
    }
    // Appended only when all six values are converted, so the list holds no half-filled pose.
    // There is already room for it, because acquireData has reserved the memory before.
    list.push_back(cmd::PoseExtern{out[0], out[1], out[2], out[3], out[4], out[5]});
  }
  return OK;
}

MotionResult MotionData::acquireData(job::IJobObjMCS& mcs, IObjKin& kin, std::uint32_t pointOfWork,
                                     std::uint64_t count6, std::uint64_t count5, std::vector<cmd::PoseExtern>& list,
                                     std::uint32_t* dims, const double* pos) const {
  // The dimensions and the count the caller gets are 32-bit: counts they
  // cannot hold would be handed out cut. No allocation failure may leave
  // through the C table.
  if (count6 > UINT32_MAX || count5 > UINT32_MAX || count6 * count5 > UINT32_MAX) return FAILED;
  // Two places for each point of work: for index 1 with 2 chains of 4 poses, dims[2] becomes 2 and
  // dims[3] becomes 4. The caller passes six places and guarantees an index of at most 2.
  dims[2 * pointOfWork] = static_cast<std::uint32_t>(count6);
  dims[2 * pointOfWork + 1] = static_cast<std::uint32_t>(count5);
  try {
    // The reservation covers what is already in the list plus the new poses, so the additions in
    // addToResult do not allocate and need no handler of their own.
    list.reserve(list.size() + count6 * count5);
  } catch (const std::bad_alloc&) {
    return FAILED;
  }
  return addToResult(mcs, kin, list, pos, count6, count5);
}

// The axis position the input type names, in SI, into pos.
MotionResult MotionData::getPosACS(IObjKin& kin, std::int32_t acsInput, double* pos, bool si) const {
  // Types 0 and 1 use pos as pure output and fill it from the interpolated or the measured axis
  // positions, which are in SI already. Type 2 takes the caller's own values from it. In all three
  // cases pos holds SI afterwards, which the transformation relies on.
  switch (acsInput) {
    case 0: {
      const std::array<double, 16> v = kin.getData()->getIpoPos();
      std::copy(v.begin(), v.end(), pos);
      return OK;
    }
    case 1: {
      const std::array<double, 16> v = kin.getData()->getActualPos();
      std::copy(v.begin(), v.end(), pos);
      return OK;
    }
    case 2:
      // The running command's transformation gets these values: each must
      // be a number (as for the coordinate transformation).
      for (unsigned i = 0; i < KIN_POS_COORDS; ++i) {
        if (!std::isfinite(pos[i])) {
          return UNIT_FAILED;
        }
      }
      // Only the caller's own values may be in user units; with si set they are used as given.
      if (!si) {
        std::string text;
        if (!kinPosToSI(m_system, kin.toIObj(), true, pos, text)) {
          MOV_TRACE_MSG("Error during unit conversion: %s", text.c_str());
          return UNIT_FAILED;
        }
      }
      return OK;
    default:
      MOV_TRACE_MSG("Wrong acs input type: %i", acsInput);
      return INVALID;
  }
}

// The joint poses of the command's MCS jobs, by point of work, for the axis
// position the input type names; pos ends as that position in user units.
MotionResult MotionData::getAllJointPoses(cmd::ICmd& command, IObjKin& kin, std::int32_t acsInput, double* pos,
                                          bool si, std::vector<cmd::PoseExtern>& poses0,
                                          std::vector<cmd::PoseExtern>& poses1, std::vector<cmd::PoseExtern>& poses2,
                                          std::uint32_t* dims) const {
  // pos is shared by the steps that follow: here it becomes the SI input for all the jobs, and
  // only at the very end it is turned into user units for the caller.
  const MotionResult input = getPosACS(kin, acsInput, pos, si);
  if (input != OK) return input;
  JobObjMCSGetter getter;
  {
    // The getter is copied under the lock and called after it is released. A getter that takes
    // long, or that itself replaces the getter, then blocks nobody.
    std::lock_guard<std::mutex> lock(g_mcsGetterMutex);
    getter = s_getIJobObjMCS;
  }
  std::vector<cmd::PoseExtern>* lists[3] = {&poses0, &poses1, &poses2};
  // The job objects are asked for by index, and the first gap ends the loop. A command with two
  // MCS jobs gives two passes, and the third finds nothing.
  for (std::uint32_t i = 0; i < 3; ++i) {
    job::IJobObject* object = command.getJobObjectWithIndex(MCS_JOB, i);
    job::IJobObjMCS* mcs = object != nullptr ? getter(object) : nullptr;
    if (mcs == nullptr) break;
    joint_trafo::CapabilityMap caps;
    if (isMotionFailure(mcs->getAllJointTrafoCapabilities(caps))) {
      MOV_TRACE_MSG("Error getting all trafo capabilities failed. Trafo not available!");
      return NO_CAPABILITIES;
    }
    const std::uint64_t count6 = countOf(caps, joint_trafo::KIN_CHAINS);
    const std::uint64_t count5 = countOf(caps, joint_trafo::JOINT_POSES_PER_CHAIN);
    // The job itself names its point of work. This number and not the loop index selects the list
    // and the place in dims, so the jobs may come in any order.
    const std::uint32_t pow = mcs->getPointOfWorkIndex();
    // Tested before it is used as an index: there are three lists and six dimension places, enough
    // for 0, 1 and 2.
    if (pow > 2) {
      MOV_TRACE_ERR("Wrong pointOfWorkIndex: %i", static_cast<int>(pow));
      return NOT_FOUND;
    }
    const MotionResult r = acquireData(*mcs, kin, pow, count6, count5, *lists[pow], dims, pos);
    if (r != OK) return r;
  }
  // Point of work 0 must have poses for the call to succeed, even if others have some.
  // kinJointPoses can therefore count on at least one pose.
  if (poses0.empty()) {
    MOV_TRACE_ERR("No joint poses to show! Shouldn't be the case!");
    return NOT_FOUND;
  }
  std::string text;
  // Last, because the jobs above need pos in SI. The caller sees the position that belongs to the
  // poses in its own units, also for the input types that only read it from the data.
  if (!kinPosFromSI(m_system, kin.toIObj(), true, pos, text)) {
    MOV_TRACE_MSG("Error during unit conversion: %s", text.c_str());
    return UNIT_FAILED;
  }
  return OK;
}

job::IJobObjMCS* MotionData::getIJobObjMCS(job::IJobObject* object) { return job::IJobObjMCS::from(object); }

void MotionData::setGetterForIJobObjMCS(JobObjMCSGetter getter) {
  std::lock_guard<std::mutex> lock(g_mcsGetterMutex);
  // An empty getter restores the built-in one, so that s_getIJobObjMCS can be called without a
  // test. The change takes effect with the next request; one in progress goes on with its copy.
  s_getIJobObjMCS = getter ? std::move(getter) : JobObjMCSGetter(&MotionData::getIJobObjMCS);
}

// Collects the poses for all points of work and hands them out as one array. The outputs poses,
// count and dims are written only on success; pos is worked on earlier and may have changed when a
// later step fails.
MotionResult MotionData::kinJointPoses(const char* name, double* pos, std::int32_t acsInput, cmd::PoseExtern*& poses,
                                       std::uint32_t& count, std::uint32_t* dims, bool si) {
  IObj* obj = find(m_system, name, ObjectType::Kinematics);
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  if (kin == nullptr || kin->getData() == nullptr) {
    MOV_TRACE_ERR("Kinematics %s doesn't exist", name != nullptr ? name : "");
    return NOT_FOUND;
  }
  if (pos == nullptr || dims == nullptr) return INVALID;
  cmd::ICmd* command = BundleIFHelper::getLastActiveCommandWithJobObject(obj, MCS_JOB);
  if (command == nullptr) {
    MOV_TRACE_ERR("kinematic %s has no active command with the MCS JobObject", name);
    return NO_POSITION;
  }
  // Everything is collected in local lists and a local layout first, because the total is known
  // only after all the jobs have been asked.
  PoseList lists[3];
  std::uint32_t layout[6] = {};
  const MotionResult r = getAllJointPoses(*command, *kin, acsInput, pos, si, lists[0], lists[1], lists[2], layout);
  if (r != OK) return r;
  const std::size_t total = lists[0].size() + lists[1].size() + lists[2].size();
  cmd::PoseExtern* out = poses;
  // With an array from the caller, count is its capacity on entry. If it is too small nothing is
  // copied, and the needed number appears only in the trace.
  if (out != nullptr) {
    if (count < total) {
      MOV_TRACE_MSG("Given size %u is too small! At least %u needed!", count, static_cast<unsigned>(total));
      return TOO_SMALL;
    }
  } else {
    // Memory allocated here passes to the caller. It comes from an array new, so it has to be
    // released with delete[] from the same runtime. The nothrow form turns a lack of memory into
    // FAILED instead of an exception that would leave through the C table.
    out = new (std::nothrow) cmd::PoseExtern[total]();
    if (out == nullptr) return FAILED;
  }
  std::size_t k = 0;
  // The lists follow one another without gaps, and dims tells where each ends. With dims of 2, 4,
  // 1, 3, 0, 0 the first 8 poses belong to point of work 0, the next 3 to point 1, and count
  // becomes 11.
  for (const PoseList& list : lists) {
    for (const cmd::PoseExtern& p : list) out[k++] = p;
  }
  poses = out;
  std::copy(std::begin(layout), std::end(layout), dims);
  count = static_cast<std::uint32_t>(total);
  return OK;
}

namespace {
// Converts the SI values in list order into the axis' units; stops at the first failure.
MotionResult toUser(IObjAxs* axis, std::initializer_list<std::pair<UnitValueType, double*>> list) {
  // Each value is replaced only after its own conversion worked, so after a failure the earlier
  // entries are in user units and the failing one and those behind it still in SI.
  for (const auto& [type, value] : list) {
    double out = 0.0;
    const MotionResult r = MotionSysUnits::convertFromSIToDefault(axis->getAxsCfg(), type, *value, out);
    if (isMotionFailure(r)) return r;
    *value = out;
  }
  return OK;
}
}  // namespace

MotionResult MotionData::getAxisIpoValues(const char* name, double& pos, double& vel, double& acc, double& jrk,
                                          bool rt) {
  return getAxisIpoValuesEx(name, pos, vel, acc, jrk, false, rt);
}

MotionResult MotionData::getAxisIpoValuesEx(const char* name, double& pos, double& vel, double& acc, double& jrk,
                                            bool si, bool rt) {
  if (rt && !running()) return STATE;
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) return NOT_FOUND;
  const data::IAxsData* d = axis->getData();
  // All four values are taken before the first conversion, so the conversions do not stretch the
  // time over which they are read.
  double p = d->getIpoPos(), v = d->getIpoVel(), a = d->getIpoAcc(), j = d->getIpoJrk();
  // The caller's outputs receive each value once it is converted.
  if (si) {
    pos = p;
    vel = v;
    acc = a;
    jrk = j;
    return OK;
  }
  // Four separate calls and not one list, so that each output is written as soon as its value is
  // ready. If the velocity has no usable unit, the caller still gets the new position; one call
  // for all four would return before any output is set.
  MotionResult r = toUser(axis, {{UnitValueType::POSITION, &p}});
  if (isMotionFailure(r)) return r;
  pos = p;
  r = toUser(axis, {{UnitValueType::VELOCITY, &v}});
  if (isMotionFailure(r)) return r;
  vel = v;
  r = toUser(axis, {{UnitValueType::ACCELERATION, &a}});
  if (isMotionFailure(r)) return r;
  acc = a;
  r = toUser(axis, {{UnitValueType::JERK, &j}});
  if (isMotionFailure(r)) return r;
  jrk = j;
  return OK;
}

MotionResult MotionData::getAxisActValues(const char* name, double& pos, double& distLeft, double& vel, double& acc,
                                          double& trq, bool rt) {
  if (rt && !running()) return STATE;
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) return NOT_FOUND;
  const data::IAxsData* d = axis->getData();
  // The distance left is a length like the position and uses the same unit. The order of this
  // table must match the outputs below, as they are paired by index.
  const std::pair<UnitValueType, double> values[] = {{UnitValueType::POSITION, d->getActualPos()},
                                                     {UnitValueType::POSITION, d->getDistLeft()},
                                                     {UnitValueType::VELOCITY, d->getActualVel()},
                                                     {UnitValueType::ACCELERATION, d->getActualAcc()},
                                                     {UnitValueType::TORQUE, d->getActualTrq()}};
  double* outs[] = {&pos, &distLeft, &vel, &acc, &trq};
  for (std::size_t i = 0; i < 5; ++i) {
    double out = 0.0;
    const MotionResult r =
        MotionSysUnits::convertFromSIToDefault(axis->getAxsCfg(), values[i].first, values[i].second, out);
    if (isMotionFailure(r)) return r;
    *outs[i] = out;
  }
  return OK;
}

MotionResult MotionData::getAxisActPos(const char* name, double& pos, bool rt) {
  if (rt && !running()) return STATE;
  // A recognisable value is set before the lookup, so a caller that ignores NOT_FOUND reads
  // 100000.0 and not an old position. When the call is refused with STATE, pos has not been
  // touched.
  pos = 100000.0;
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) return NOT_FOUND;
  return MotionSysUnits::convertFromSIToDefault(axis->getAxsCfg(), UnitValueType::POSITION,
                                                axis->getData()->getActualPos(), pos);
}

MotionResult MotionData::setAxisCyclicSetPoint(const char* name, double value) {
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr || axis->getAxsCfg() == nullptr) return NOT_FOUND;
  // The job takes the value as the axis's next position as it stands.
  if (!std::isfinite(value)) return INVALID;
  // The set point is kept in SI. The value is tested on both sides of the conversion, since a
  // finite number can still grow beyond the range of a double when it is scaled.
  double si = 0.0;
  const MotionResult r = MotionSysUnits::convertFromDefaultToSI(axis->getAxsCfg(), UnitValueType::POSITION, value, si);
  if (isMotionFailure(r)) return FAILED;
  if (!std::isfinite(si)) return INVALID;  // a huge value in a large unit
  axis->getData()->setExternalSetPoint(si);
  return OK;
}

bool MotionData::axisHasNoPower(const char* name, bool rt) {
  // The checks below run from the cheap and certain answers to the drive itself. A real-time
  // question to a system that is not running is answered with "no power", as there is no error
  // code in the return type.
  if (rt && !running()) return true;
  IObj* obj = find(m_system, name, ObjectType::Axis);
  if (obj == nullptr) {
    MOV_TRACE_MSG("No axis %s in motion system.", name != nullptr ? name : "");
    return true;
  }
  IObjAxs* axis = obj->toIObjAxs();
  if (axis == nullptr) return false;
  // An encoder axis only measures and has no drive to power, so it is settled before the adapter
  // is asked.
  if (axis->getAxsCategory() == cfg::AxsCategory::ENCODERAXS) return true;
  // When too many telegrams have failed, what the drive last reported is not used any more. The
  // limit is exclusive: 50 errors still lead on to the adapter, 51 answer true.
  if (axis->getData() != nullptr && axis->getData()->getCurrentAtTelegramErrorsCnt() > 50) return true;
  // Only a drive that reports power off is without power; an axis without
  // an adapter has nothing that reports it.
  IAxisProfileAdapter* adapter = axis->getAxisProfileAdapter();
  return adapter != nullptr && adapter->getPowerMode() == APR_POWER_OFF;
}

namespace {
// SI values into the axis' units in list order; the outputs before a
// failing conversion are written, the later ones are not.
template <std::size_t N>
MotionResult convertList(IObjAxs* axis, const std::pair<UnitValueType, double> (&values)[N], double* const (&outs)[N]) {
  // Both arrays take their length from the same N, so a list of values and a list of outputs of
  // different length do not compile. The pairs belong together by index.
  for (std::size_t i = 0; i < N; ++i) {
    double out = 0.0;
    const MotionResult r =
        MotionSysUnits::convertFromSIToDefault(axis->getAxsCfg(), values[i].first, values[i].second, out);
    if (isMotionFailure(r)) return r;
    *outs[i] = out;
  }
  return OK;
}

IObjKin* findKinematics(ISystem* system, const char* name) {
  IObj* o = find(system, name, ObjectType::Kinematics);
  return o != nullptr ? o->toIObjKin() : nullptr;
}
}  // namespace

MotionResult MotionData::getAxisFilteredActValues(const char* name, double& pos, double& vel, double& acc,
                                                  bool rt) {
  if (rt && !running()) return STATE;
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) return NOT_FOUND;
  // A copy of the record, so the three values come from one read and are not fetched one by one
  // during the conversion.
  const data::FilteredActualAxsDataT d = axis->getData()->getFilteredActualData();
  return convertList(axis,
                     {{UnitValueType::POSITION, d.pos}, {UnitValueType::VELOCITY, d.vel},
                      {UnitValueType::ACCELERATION, d.acc}},
                     {&pos, &vel, &acc});
}

MotionResult MotionData::getAxisExtrapolatedActValues(const char* name, double& pos, double& vel, double& acc,
                                                      bool rt) {
  if (rt && !running()) return STATE;
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) return NOT_FOUND;
  const data::ExtrapolatedActualAxsDataT d = axis->getData()->getExtrapolatedActualData();
  return convertList(axis,
                     {{UnitValueType::POSITION, d.pos}, {UnitValueType::VELOCITY, d.vel},
                      {UnitValueType::ACCELERATION, d.acc}},
                     {&pos, &vel, &acc});
}

// The plain form is the Ex form with user units, so both share one lookup and one source.
MotionResult MotionData::getAxisIpoTrqValue(const char* name, double& trq, bool rt) {
  return getAxisIpoTrqValueEx(name, trq, false, rt);
}

MotionResult MotionData::getAxisIpoTrqValueEx(const char* name, double& trq, bool si, bool rt) {
  if (rt && !running()) return STATE;
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) return NOT_FOUND;
  // The interpolated torque is a part of the interpolation record; the measured one comes from
  // getAxisActValues.
  const double value = axis->getData()->getIpoData().trq;
  if (si) {
    trq = value;
    return OK;
  }
  return convertList(axis, {{UnitValueType::TORQUE, value}}, {&trq});
}

MotionResult MotionData::getAxisBeltValue(const char* name, double& value) {
  // Always required here, independent of the caller, because only a value from the running system
  // is handed out.
  if (!running()) return STATE;
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr || axis->getAxsCfg() == nullptr) {
    MOV_TRACE_MSG("No axis %s in motion system.", name != nullptr ? name : "");
    return NOT_FOUND;
  }
  const cfg::AxsBeltCfg* belt = axis->getAxsCfg()->getAxsBeltCfg();
  // An axis that exists but is no belt gets a code of its own, so the caller can tell it from a
  // wrong name.
  if (belt == nullptr || !belt->getIsBeltAxis()) {
    MOV_TRACE_MSG("Axis %s is not a belt axis.", name);
    return 0xF010000D;
  }
  // The belt value is a length along the belt, so it is not scaled with the axis' default position
  // unit but with the linear part of the belt's conversion factor. A rotary axis can have a belt
  // in mm this way.
  const Unit unit = belt->getLinUnitPartOfBeltConversionFactor();
  double out = 0.0;
  if (!UnitHelper::convertFromSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, axis->getData()->getAxisBeltValue(), unit,
                                 out)) {
    const char* text = UnitHelper::unitToString(unit);
    MOV_TRACE_MSG("Can't scale belt value by unit %s.", text != nullptr ? text : "");
    return FAILED;
  }
  value = out;
  return OK;
}

MotionResult MotionData::setAxisActValues(const char* name, double pos, double distLeft, double vel, double acc,
                                          double trq, bool si) {
  IObj* obj = find(m_system, name, ObjectType::Axis);
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  if (axis == nullptr || axis->getData() == nullptr) return NOT_FOUND;
  // Only mover axes take their actual values from outside; for other categories the call is
  // refused before anything is converted.
  if (axis->getAxsCategory() != cfg::AxsCategory::MOVERAXS) return INVALID;
  // With a connected profile the actual values come from the drive.
  if (IAxisProfileAdapter* adapter = axis->getAxisProfileAdapter();
      adapter != nullptr && adapter->getProfile() != nullptr) {
    return 0xF0100011;
  }
  // The braces fill the record in the order of its fields. Reordering the fields of ActualAxsDataT
  // would swap values here without an error, since all of them are doubles.
  data::ActualAxsDataT record{pos, distLeft, vel, acc, trq};
  if (!si) {
    const std::pair<UnitValueType, double*> values[] = {{UnitValueType::POSITION, &record.pos},
                                                        {UnitValueType::POSITION, &record.distLeft},
                                                        {UnitValueType::VELOCITY, &record.vel},
                                                        {UnitValueType::ACCELERATION, &record.acc},
                                                        {UnitValueType::TORQUE, &record.trq}};
    // Converted in place inside the local record. If one value fails the function leaves, and the
    // axis keeps its old data as a whole.
    for (const auto& [type, value] : values) {
      double out = 0.0;
      if (isMotionFailure(MotionSysUnits::convertFromDefaultToSI(axis->getAxsCfg(), type, *value, out))) {
        return FAILED;
      }
      *value = out;
    }
  }
  // The five values are set in one call, after all conversions are done, so the axis does not get
  // a record with mixed units.
  axis->getData()->setActualData(record);
  return OK;
}

MotionResult MotionData::setRTStateProviderEnabled(const char* name, bool enable) {
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) {
    MOV_TRACE_MSG("No axis %s in motion system.", name != nullptr ? name : "");
    return NOT_FOUND;
  }
  // Handed to the axis' data as it is; the call does not depend on the system state.
  axis->getData()->setRTStateProviderEnabled(enable);
  return OK;
}

MotionResult MotionData::setSafeAreaInExecutionCheckEnabled(const char* kinName, const char* areaName, bool enable) {
  IObjKin* kin = findKinematics(m_system, kinName);
  if (kin == nullptr || kin->getData() == nullptr) {
    MOV_TRACE_MSG("No kinematics %s in motion system.", kinName != nullptr ? kinName : "");
    return NOT_FOUND;
  }
  // The test comes after the lookup, so a wrong name gives NOT_FOUND even when the system is
  // stopped. It also makes the use of m_system below valid.
  if (!running()) return STATE;
  const cfg::ISysCfg* sysCfg = m_system->getCfg();
  const cfg::ISafeZones* zones = sysCfg != nullptr ? sysCfg->getSafeZones() : nullptr;
  data::IKinSafeAreaData* area = kin->getData()->getKinSafeAreaData();
  // The zones of the system configuration go along as a possibly null pointer. INVALID covers both
  // a kinematics without safe area data and a request that the area data refuses, for example
  // because of the name.
  return area != nullptr && area->setSafeCheckEnabled(areaName != nullptr ? areaName : "", enable, zones) ? OK
                                                                                                        : INVALID;
}

MotionResult MotionData::setSafeAreaInExecutionAddCoordCheckSize(const char* kinName, double size) {
  IObjKin* kin = findKinematics(m_system, kinName);
  if (kin == nullptr || kin->getData() == nullptr) {
    MOV_TRACE_MSG("No kinematics %s in motion system.", kinName != nullptr ? kinName : "");
    return NOT_FOUND;
  }
  const cfg::IKinCfg* kinCfg = kin->getKinCfg();
  const cfg::IObjUnitCfg* units = kinCfg != nullptr ? kinCfg->getUnitCfg() : nullptr;
  // The kinematics' position unit applies. Without a unit configuration it becomes UNIT_NONE,
  // which the test below turns into FAILED, since a bare number could not be read as a length.
  const Unit unit = units != nullptr ? units->getUnit(UnitValueType::POSITION) : UNIT_NONE;
  double si = 0.0;
  // The size is treated as a linear measure: 5 with the unit mm becomes 0.005 in SI.
  if (unit == UNIT_NONE || !UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, size, unit, si)) {
    return FAILED;
  }
  data::IKinSafeAreaData* area = kin->getData()->getKinSafeAreaData();
  if (area != nullptr) {
    (void)area->setAdditionalCoordinatesCheckSize(si);
  }
  return OK;
}

MotionResult MotionData::getAxsAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                                 double& timeFromStart, double& timeToTarget) {
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) return NOT_FOUND;
  const data::IpoAxsAdditionalDataT d = axis->getData()->getIpoAdditionalData();
  // Distances use the position unit and times the time unit of the axis. Values and outputs are
  // paired by index, so both tables have to keep the same order.
  const std::pair<UnitValueType, double> values[] = {{UnitValueType::POSITION, d.distFromStart},
                                                     {UnitValueType::POSITION, d.distToTarget},
                                                     {UnitValueType::TIME, d.timeFromStart},
                                                     {UnitValueType::TIME, d.timeToTarget}};
  double* outs[] = {&distFromStart, &distToTarget, &timeFromStart, &timeToTarget};
  for (std::size_t i = 0; i < 4; ++i) {
    double out = 0.0;
    const MotionResult r =
        MotionSysUnits::convertFromSIToDefault(axis->getAxsCfg(), values[i].first, values[i].second, out);
    if (isMotionFailure(r)) return r;
    *outs[i] = out;
  }
  return OK;
}

MotionResult MotionData::getKinAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                                 double& timeFromStart, double& timeToTarget) {
  IObj* obj = find(m_system, name, ObjectType::Kinematics);
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  if (kin == nullptr || kin->getData() == nullptr) return NOT_FOUND;
  const data::IpoKinAdditionalDataT d = kin->getData()->getIpoAdditionalData();
  // The same layout as for the axis, but the units come from the kinematics' configuration.
  const std::pair<UnitValueType, double> values[] = {{UnitValueType::POSITION, d.distFromStart},
                                                     {UnitValueType::POSITION, d.distToTarget},
                                                     {UnitValueType::TIME, d.timeFromStart},
                                                     {UnitValueType::TIME, d.timeToTarget}};
  double* outs[] = {&distFromStart, &distToTarget, &timeFromStart, &timeToTarget};
  for (std::size_t i = 0; i < 4; ++i) {
    double out = 0.0;
    const MotionResult r =
        MotionSysUnits::convertFromSIToDefault(kin->getKinCfg(), values[i].first, values[i].second, out);
    if (isMotionFailure(r)) return r;
    *outs[i] = out;
  }
  return OK;
}

MotionResult MotionData::getAxisSyncMotionState(const char* name, data::SyncMotionState& state) {
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) {
    MOV_TRACE_MSG("No axis %s in motion system.", name != nullptr ? name : "");
    return NOT_FOUND;
  }
  state = axis->getData()->getSyncMotionState();
  return OK;
}

MotionResult MotionData::getAxisProbeValues(const char* name, std::int32_t index, data::ActualProbeValueT& value) {
  IObjAxs* axis = findAxis(m_system, name);
  if (axis == nullptr || axis->getData() == nullptr) {
    MOV_TRACE_MSG("No axis %s in motion system.", name != nullptr ? name : "");
    return NOT_FOUND;
  }
  // Tested before the cast, so that only the two probes the enum knows reach the axis' data.
  if (index != cmd::probe::probe1 && index != cmd::probe::probe2) return INVALID;
  const data::IProbeValue* probe = axis->getData()->getProbeValue(static_cast<cmd::probe::ProbeIndex>(index));
  if (probe == nullptr) return INVALID;
  data::ActualProbeValueT read{};
  // A probe that has no value to give leaves the caller's struct unchanged.
  if (!probe->getValue(read)) return INVALID;
  // Every field but the leading one, then the measured values in list
  // order into the caller's units; a failing one leaves it and the later
  // ones as read.
  const std::uint32_t leading = value.leading;
  value = read;
  value.leading = leading;
  const UnitValueType type = probe->getUnitType();
  // The bound covers the unit types that can be converted. A type above 8 is not an error: the
  // values stay as they were read and the call succeeds.
  if (static_cast<std::uint32_t>(type) > 8) return OK;
  for (double& v : value.values) {
    double out = 0.0;
    const MotionResult r = MotionSysUnits::convertFromSIToDefault(axis->getAxsCfg(), type, v, out);
    if (isMotionFailure(r)) return r;
    v = out;
  }
  return OK;
}

namespace {
constexpr MotionResult SECTION_TOO_EARLY = 0xF0000004;

}  // namespace

// Whether the section lies at or after GEOMETRY_PCS_READY, and whether
// also at or after GEOMETRY_ACS_READY.
MotionResult MotionData::checkRequestedSection(const job::IJobSection* section, bool& acsReady) {
  // Cleared at the start, so each early return leaves a defined false. Unlike the methods around
  // it this function reports success with 0 and not with OK, and callers have to compare with 0.
  acsReady = false;
  job::SectionManager* sections = ::getSectionMgr();
  unsigned int seq = 0, pcsReady = 0, acs = 0;
  // Sections are compared by their sequence numbers and not by their ids. A section that is null
  // or has no number counts as too early.
  if (sections == nullptr || section == nullptr || isMotionFailure(sections->getSeqNr(section->id, seq)) ||
      isMotionFailure(sections->getSeqNr(job::SectionNameList::g_geometryPCSReady.id, pcsReady))) {
    return SECTION_TOO_EARLY;
  }
  // If PCS_READY had number 10 and ACS_READY number 20, a section with 8 would be refused here,
  // one with 12 accepted with acsReady false, and one with 20 accepted with acsReady true.
  if (seq < pcsReady) {
    MOV_TRACE_MSG("Section sequence is to low to deliver correct data. Minimum allowed section is GEOMETRY_PCS_READY");
    return SECTION_TOO_EARLY;
  }
  if (isMotionFailure(sections->getSeqNr(job::SectionNameList::g_geometryACSReady.id, acs))) return SECTION_TOO_EARLY;
  acsReady = seq >= acs;
  return 0;
}

namespace {

MotionResult readKinematicsPos(job::IJobDataHandler& handler, const job::IJobSection* section,
                               obj_manager::IObjectManager* objects, std::uint32_t count, double* out) {
  using Pose = NamedType<cmd::KinPose, KinematicsPos___t>;
  using Publisher = NamedType<IObj*, IObjPtr___t>;
  const IContainer* found = nullptr;
  // The pose is looked up by its named type for this section. A section that did not publish one
  // gives NOT_FOUND.
  if (isMotionFailure(handler.readWhenAvailable(Pose::getMyID(), section, job::SectionMatchMode{}, found))) {
    return NOT_FOUND;
  }
  const Pose* pose = containerCast<Pose>(found);
  bool acsReady = false;
  // The pose alone does not show what it contains. The position of the section decides whether it
  // is refused, read as a Cartesian pose, or read as axis values.
  if (pose == nullptr || MotionData::checkRequestedSection(section, acsReady) != 0) return NOT_FOUND;
  found = nullptr;
  // The same section also has to have published the object the pose belongs to. Its units are used
  // for the conversion, and not those of the name the caller has asked with.
  if (isMotionFailure(handler.readWhenAvailable(Publisher::getMyID(), section, job::SectionMatchMode{}, found))) {
    return NOT_FOUND;
  }
  const Publisher* publisher = containerCast<Publisher>(found);
  IObjKin* kin = publisher != nullptr && publisher->get() != nullptr ? publisher->get()->toIObjKin() : nullptr;
  if (kin == nullptr) return NOT_FOUND;
  cmd::KinBasicUnitScaledHelper::Values values{};
  // acsReady stands where the other calls pass "axis values", so a section from ACS_READY on is
  // shown with axis units. The fixed false after it asks for user units.
  const MotionResult r = cmd::KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
      *kin, objects, values, pose->get(), acsReady, false, orientation::EulerConvention::XYZ_E, nullptr);
  if (isMotionFailure(r)) return r;
  // At most sixteen values exist. With a count of 6 the first six are copied; with 20 sixteen are
  // copied and the last four places of the caller stay as they were.
  std::copy_n(values.begin(), std::min<std::uint32_t>(count, 16), out);
  return OK;
}
}  // namespace

MotionResult MotionData::getKinematicJobData(const char* name, const char* section, const char* dataName,
                                             std::uint32_t count, double* out) {
  using Reader = MotionResult (*)(job::IJobDataHandler&, const job::IJobSection*, obj_manager::IObjectManager*,
                                  std::uint32_t, double*);
  // Table of the data names that can be read and the functions that read them. Another kind of
  // data needs a reader with the same signature and one more entry here.
  const std::pair<const char*, Reader> readable[] = {{"KinematicsPos", &readKinematicsPos}};
  IObj* obj = find(m_system, name, ObjectType::Kinematics);
  if (obj == nullptr || obj->toIObjKin() == nullptr) return NOT_FOUND;
  // Only the active command is looked at. Without a frame, a command or a data handler the search
  // ends in NOT_FOUND below, together with an unknown section.
  cmd::ICmdFrame* frame = activeFrameOf(obj);
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  job::IJobDataHandler* handler = command != nullptr ? command->getJobDataHandler() : nullptr;
  job::SectionManager* sections = ::getSectionMgr();
  const job::IJobSection* found = sections != nullptr && section != nullptr ? sections->findSection(section) : nullptr;
  if (handler == nullptr || found == nullptr) return NOT_FOUND;
  for (const auto& [dataNameOf, reader] : readable) {
    if (dataName != nullptr && std::strcmp(dataName, dataNameOf) == 0) {
      // Tested here as well as in the C function, because the method can also be called directly
      // through the interface.
      if (out == nullptr && count > 0) return INVALID;
      const MotionResult r = reader(*handler, found, m_system->getObjectManager(), count, out);
      // Other codes of the success class are folded into OK, so callers of this method have one
      // success value to compare with.
      return isMotionFailure(r) ? r : OK;
    }
  }
  return OK;
}

MotionResult MotionData::getGantryState(const char* name, const char*& text) {
  IObj* obj = find(m_system, name, ObjectType::Axis);
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  // The state is read from the axis' data and configuration.
  if (axis == nullptr || axis->getData() == nullptr || axis->getAxsCfg() == nullptr) return NOT_FOUND;
  text = ObjAxsGantry::getGantryStateString(*axis);
  return OK;
}

MotionResult MotionData::getPreselectedCmdOptString(const char* name, std::string& text) {
  IObj* obj = find(m_system, name, ObjectType::Undefined);
  if (obj == nullptr) {
    MOV_TRACE_MSG("No object %s in motion system.", name != nullptr ? name : "");
    return NOT_FOUND;
  }
  cmd::ICmdOptHandler* handler = obj->getCmdOptHandler();
  // An object without an option handler has no preselected options, which is reported as an empty
  // text with OK and not as an error.
  text = handler != nullptr ? handler->getCmdOptString() : std::string();
  return OK;
}

MotionResult MotionData::getActiveCmdOptString(const char* name, std::string& text) {
  IObj* obj = find(m_system, name, ObjectType::Undefined);
  if (obj == nullptr) {
    MOV_TRACE_MSG("No object %s in motion system.", name != nullptr ? name : "");
    return NOT_FOUND;
  }
  // Held over all three steps: finding the frame, taking its command and building the text. The
  // frame could otherwise be freed while the text is still being read from it.
  const auto guard = framesGuard(obj);
  cmd::ICmdFrame* frame = obj->getActiveCommand();
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  // No active command gives an empty text and OK, so the caller cannot tell it from a command
  // without options by the result code.
  text = command != nullptr ? command->getCmdOptString() : std::string();
  return OK;
}

MotionResult MotionData::getBrakingDistance(const char* name, double& distance, bool si) {
  if (m_system == nullptr || m_system->getObjectManager() == nullptr) return FAILED;
  // The short form asks for one type only, the soft stop. Since there is no choice, the type
  // reported back is dropped.
  const BrakingDistanceType soft = BRAKING_DISTANCE_SOFT_STOP;
  BrakingDistanceType used{};
  return MotionSysBrakeDist::getBrakingDistance(*m_system->getObjectManager(), name, &soft, 1, distance, used, si);
}

MotionResult MotionData::getBrakingDistanceEx(const char* name, const BrakingDistanceType* types,
                                              std::uint32_t count, double& distance, BrakingDistanceType& used,
                                              bool si) {
  // A missing object manager gives FAILED. The name is resolved by the called function, so an
  // unknown object is reported with that function's code.
  if (m_system == nullptr || m_system->getObjectManager() == nullptr) return FAILED;
  return MotionSysBrakeDist::getBrakingDistance(*m_system->getObjectManager(), name, types, count, distance, used,
                                                si);
}

bool MotionData::allMotionObjectsStopped() {
  // When the system is not running the answer is true without a look at the objects and without a
  // diagnosis. For the rest of the function a system is known to exist.
  if (!running()) return true;
  std::vector<std::string> names;
  // The names are copied first and each is then looked up again. An object that has gone in the
  // meantime is not found any more and so counts as stopped.
  m_system->getObjectManager()->getMotionObjectNames(names, ObjectType::Undefined);
  for (const auto& n : names) {
    if (!motionObjectStopped(n.c_str())) {
      // The diagnosis is optional and does not affect the answer. The object's name is set between
      // creating and sending the message, so that the message carries it.
      if (m_dia != nullptr) {
        m_dia->setNewDiag(0x090F2040, 0x0C560272, "motion/cmd/opstate", __FILE__, __func__, __LINE__,
                          "object %s is still moving", n.c_str());
        m_dia->setObjName(n);
        m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
      }
      // The first moving object settles the question, so one call sends at most one diagnosis even
      // if several objects move.
      return false;
    }
  }
  return true;
}

bool MotionData::allAxesHaveNoPower() {
  // The system state is not asked here, unlike in allMotionObjectsStopped: the power of a drive
  // matters also while the motion system is not running. For the same reason the single check is
  // called with rt false.
  if (m_system == nullptr || m_system->getObjectManager() == nullptr) return true;
  std::vector<std::string> names;
  m_system->getObjectManager()->getMotionObjectNames(names, ObjectType::Axis);
  for (const auto& n : names) {
    if (!axisHasNoPower(n.c_str(), false)) {
      // As above, the first axis that still has power is reported by name and ends the loop.
      if (m_dia != nullptr) {
        m_dia->setNewDiag(0x090F2040, 0x0C560273, "motion/cmd/opstate", __FILE__, __func__, __LINE__,
                          "axis %s has still power", n.c_str());
        m_dia->setObjName(n);
        m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
      }
      return false;
    }
  }
  return true;
}

MotionResult MotionData::getCollisionGuardState(const collision_avoidance::CollisionGuardParams& params,
                                                collision_avoidance::CollisionGuardState& state) {
  // A pure calculation on the given parameters, which uses neither the system nor an object. It
  // therefore works before the system runs and returns OK in each case.
  state = collision_avoidance::CollisionAvoidance::getCollisionGuardState(params);
  return OK;
}

MotionResult MotionData::getAllMotionComponents(std::vector<ComponentVersion>& list) {
  // The caller's list is replaced and not extended. The version numbers are narrowed to the 32
  // bits of the older record.
  list.clear();
  for (const ComponentVersion2& c : builtInComponents()) {
    ComponentVersion v;
    v.name = c.bundleName;
    v.major = static_cast<std::uint32_t>(c.major);
    v.minor = static_cast<std::uint32_t>(c.minor);
    v.patch = static_cast<std::uint32_t>(c.patch);
    v.build = static_cast<std::uint32_t>(c.build);
    v.branch = c.branch;
    v.versionText = c.versionText;
    v.commit = c.commit;
    v.type = c.type;
    list.push_back(std::move(v));
  }
  return OK;
}

MotionResult MotionData::getAllMotionComponents2(std::vector<ComponentVersion2>& list) {
  BundleMgr* bundles = m_system != nullptr ? m_system->getBundleMgr() : nullptr;
  // The bundles come first and the built-in components are added after them. Without a bundle
  // manager the list still holds the built-in ones. The assignment drops what the caller had in
  // the list.
  list = bundles != nullptr ? bundles->getBundleVersions() : std::vector<ComponentVersion2>{};
  for (ComponentVersion2& c : builtInComponents()) list.push_back(std::move(c));
  return OK;
}

MotionResult MotionData::browseDataProvider(const std::string& path, std::vector<std::string>& names) {
  if (m_system == nullptr || m_system->getDataProviderMgr() == nullptr) return FAILED;
  // Replaces the caller's names with those found below path.
  names = m_system->getDataProviderMgr()->browse(path);
  return OK;
}

MotionResult MotionData::getDataProviderReadHandle(const std::string& name, const void*& handle) {
  if (m_system == nullptr || m_system->getDataProviderMgr() == nullptr) return FAILED;
  // The result of the manager goes to the caller unchanged.
  return m_system->getDataProviderMgr()->getReadHandle(name, handle);
}

MotionResult MotionData::getDataProviderType(const void* handle, std::uint32_t& type) {
  // A null handle is refused before the system is looked at, so it gives NO_HANDLE even when there
  // is no system. The two read functions below keep the same order.
  if (handle == nullptr) {
    MOV_TRACE_ERR("readHandle is nullptr");
    return NO_HANDLE;
  }
  if (m_system == nullptr || m_system->getDataProviderMgr() == nullptr) return FAILED;
  type = static_cast<std::uint32_t>(m_system->getDataProviderMgr()->getType(handle));
  return OK;
}

MotionResult MotionData::readDataProviderDouble(const void* handle, double& value) {
  if (handle == nullptr) {
    MOV_TRACE_ERR("readHandle is nullptr");
    return NO_HANDLE;
  }
  if (m_system == nullptr || m_system->getDataProviderMgr() == nullptr) return FAILED;
  // The type of value selects the manager's overload: double here, unsigned 64-bit in
  // readDataProviderInt.
  return m_system->getDataProviderMgr()->read(handle, value, nullptr);
}

MotionResult MotionData::readDataProviderInt(const void* handle, std::uint64_t& value) {
  if (handle == nullptr) {
    MOV_TRACE_ERR("readHandle is nullptr");
    return NO_HANDLE;
  }
  if (m_system == nullptr || m_system->getDataProviderMgr() == nullptr) return FAILED;
  return m_system->getDataProviderMgr()->read(handle, value);
}

namespace {
// A named position unit, or the fallback when the text is empty.
MotionResult pcsUnit(const char* text, Unit fallback, const char* which, Unit& unit) {
  // The fallback is set first, so an absent text leaves a valid unit with OK. The word in which is
  // used for the trace only and tells the two callers apart.
  unit = fallback;
  if (text == nullptr || text[0] == '\0') return OK;
  // A name that is a unit is not enough: one for time or speed passes this test and is refused by
  // the next, which accepts linear position units alone.
  if (!UnitHelper::stringToEnum(text, unit)) {
    MOV_TRACE_ERR("%s units %s is unknown", which, text);
    return INVALID;
  }
  if (!UnitHelper::validateUnit(UNIT_OBJ_LINEAR, UnitValueType::POSITION, unit)) {
    MOV_TRACE_ERR("%s units %s is invalid", which, text);
    return INVALID;
  }
  return OK;
}
}  // namespace

MotionResult MotionData::getPCSFromThreePoints(const double* p1, const double* p2, const double* p3,
                                               cfg::PCSSet& set, const char* inUnit, const char* outUnit) {
  // Only the pointers can be checked. Each has to lead to three doubles, which is not visible
  // here.
  if (p1 == nullptr || p2 == nullptr || p3 == nullptr) {
    MOV_TRACE_ERR("one of input points is nullptr ");
    return NO_HANDLE;
  }
  Unit in = UNIT_MM;
  Unit out = UNIT_MM;
  if (MotionResult r = pcsUnit(inUnit, UNIT_MM, "input", in); r != OK) return r;
  // The input unit serves as the fallback for the output, so the order of these two lines matters.
  // With "m" for the input and no output unit, the offset is returned in metres; with neither
  // given both are mm.
  if (MotionResult r = pcsUnit(outUnit, in, "output", out); r != OK) return r;
  const Eigen::Vector3d a(p1[0], p1[1], p1[2]);
  const Eigen::Vector3d b(p2[0], p2[1], p2[2]);
  const Eigen::Vector3d c(p3[0], p3[1], p3[2]);
  // The first point is the origin and the second lies on the positive x axis. The third only fixes
  // the plane and the side of the positive y axis; it need not lie on that axis.
  Eigen::Vector3d v = b - a;
  const Eigen::Vector3d w = c - a;
  Eigen::Vector3d n = v.cross(w);
  // The length of the cross product is twice the area of the triangle, so the test also catches
  // points that coincide. The limit applies to the numbers as given, in the input unit: sides of
  // 0.0005 at a right angle give 2.5e-7 and are refused.
  if (n.norm() < 1e-6) {
    MOV_TRACE_ERR("three input points are collinear");
    return INVALID;
  }
  // Normal cross x gives a y axis at right angles to both and a right-handed system. For the
  // points (0,0,0), (2,0,0) and (1,3,0), x is (2,0,0), the normal (0,0,6) and y (0,12,0), which
  // after normalising gives the identity.
  Eigen::Vector3d y = n.cross(v);
  for (Eigen::Vector3d* axis : {&v, &y, &n}) {
    if (axis->squaredNorm() > 0.0) axis->normalize();
  }
  // The axes form the columns, so the matrix turns coordinates of the new system into those in
  // which the points were given. As rows they would describe the inverse rotation.
  Eigen::Matrix3d m;
  m.col(0) = v;
  m.col(1) = y;
  m.col(2) = n;
  orientation::RotationMatrix rotation;
  // This test compares with the joint transformation's own success code, not with OK.
  if (rotation.initFromMatrix(m) != joint_trafo::JNT_TRAFO_OK) {
    return INVALID;
  }
  // The set stores its rotation as ZYZ angles, so this convention differs from the XYZ_E one used
  // for poses elsewhere in this interface.
  const Eigen::Vector3d angles =
      orientation::EulerAngles::fromOrientation(orientation::EulerConvention::ZYZ_I, rotation.toOrientation())
          .getAngles();
  // The origin of the new system is the first point itself. Only this offset depends on the units:
  // the directions were normalised, so the angles are the same for mm and m.
  double offset[3] = {p1[0], p1[1], p1[2]};
  // Both units were validated: the conversions are not tested.
  if (in != out) {
    for (double& value : offset) {
      double si = 0.0;
      (void)UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, value, in, si);
      (void)UnitHelper::convertFromSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, si, out, value);
    }
  }
  // Each number is stored with its unit: the offset in the output unit, the angles in degrees. set
  // is written only at this point, so the failures above leave it unchanged.
  for (int i = 0; i < 3; ++i) {
    set.offsetXyz[i] = {offset[i], out};
    set.rotationZyz[i] = {angles[i], UNIT_DEG};
  }
  return OK;
}

}  // namespace motion::core
