/*
 * Stands in for the motion kernel behind the interface tables that Frame hands out. The
 * constructor fills the tables with FakeSlots functions and stores this as their handle; install
 * then publishes them, which must happen before code that asks Frame can reach the fake. A slot's
 * usual path is to build a Call with base or opt and finish in answer, which runs the during hook,
 * reads the preset result, issues a command id and records the Call. The recorded calls, diagnosis
 * objects and error-level requests share m_mutex, so a test thread can read them while another
 * thread calls slots. The destructor runs uninstall, so Frame is not left with pointers into a
 * dead fake.
 */
#include "fake_kernel.h"

namespace plc::cmp::motion::test {

namespace dia = ::motion::core::dia;

// Static functions whose signatures fit the table slots. They hold no state of their own;
// everything goes through the handle h. Call is one flat record for all slots, so fields such as
// number, kind, value and flag change meaning with the slot, and a test must read them according
// to the slot name.
struct FakeSlots {
  // Valid only for a handle that was stored from a FakeKernel pointer, as the constructor does
  // with this; the cast itself checks nothing.
  static FakeKernel& k(void* h) { return *static_cast<FakeKernel*>(h); }
  // With nextId at 7 and result 0x00100000, a command writes 7 to *id and to the record and leaves
  // nextId at 8. With another result, *id stays untouched and no number is used up. Option and
  // data slots pass a null id and so never draw one.
  static MovResult answer(FakeKernel& f, Call c, uint64_t* id) {
    // Runs before result is read and without m_mutex held, so the hook can change the outcome of
    // this very call, or call calls() or last() without deadlock.
    if (f.during) f.during();
    // Read once, so that the issued id and the returned code agree even if another thread changes
    // result meanwhile.
    const uint32_t r = f.result.load();
    if (r == 0x00100000u && id != nullptr) {
      *id = f.nextId.fetch_add(1);
      c.id = *id;
    }
    // Refused commands are recorded too; their record simply carries no issued id.
    f.record(std::move(c));
    return r;
  }
  // Maps a null name, a null info or a null info->name to an empty string, and a null info to
  // source type 0, so a test can compare the fields without null checks. The data slots rely on
  // this, as they have no source info to pass.
  static Call base(const char* slot, const MovCmdSourceInfo* info, const char* name) {
    Call c;
    c.slot = slot;
    c.name = name != nullptr ? name : "";
    c.source = info != nullptr && info->name != nullptr ? info->name : "";
    c.sourceType = info != nullptr ? static_cast<uint32_t>(info->type) : 0;
    return c;
  }
  // The limits are copied into the record, so lim must point to a valid object here, but the
  // caller may reuse it after the call. The same holds for the other slots that take limits.
  static MovResult pos(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type, double target,
                       const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
    Call c = base("axsPosCmd", info, axis);
    c.kind = type;
    c.value = target;
    c.limits = *lim;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  static MovResult posEx(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type, double target,
                         const MovDynamicLimits* lim, uint32_t dir, uint8_t buffered, uint64_t* id) {
    Call c = base("axsPosCmdEx", info, axis);
    c.kind = type;
    c.value = target;
    c.limits = *lim;
    // The direction goes to number; axsPosCmd leaves that field at its default.
    c.number = dir;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  // number holds the drive mode here, not a direction.
  static MovResult vel(void* h, const MovCmdSourceInfo* info, const char* axis, double v, const MovDynamicLimits* lim,
                       uint8_t driveMode, uint8_t buffered, uint64_t* id) {
    Call c = base("axsVelocityCmd", info, axis);
    c.value = v;
    c.limits = *lim;
    c.number = driveMode;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  static MovResult jog(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type, uint32_t dir,
                       double incr, const MovDynamicLimits* lim, uint64_t* id) {
    // kind holds the jog type, number the direction and value the increment.
    Call c = base("axsJogCmd", info, axis);
    c.kind = type;
    c.number = dir;
    c.value = incr;
    c.limits = *lim;
    return answer(k(h), c, id);
  }
  static MovResult torque(void* h, const MovCmdSourceInfo* info, const char* axis, double t, double ramp,
                          const MovDynamicLimits* lim, uint64_t* id) {
    Call c = base("axsTorqueCmd", info, axis);
    c.value = t;
    // The ramp takes value2, next to the torque in value.
    c.value2 = ramp;
    c.limits = *lim;
    return answer(k(h), c, id);
  }
  static MovResult power(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t on, uint64_t* id) {
    Call c = base("axsPowerCmd", info, axis);
    c.flag = on;
    return answer(k(h), c, id);
  }
  // Braking limits have a type of their own and land in brake, so limits stays at its default for
  // this slot and for axsStopCmd.
  static MovResult abortAxs(void* h, const MovCmdSourceInfo* info, const char* axis, const MovDynamicBreakLimits* lim,
                            uint64_t* id) {
    Call c = base("axsAbortCmd", info, axis);
    c.brake = *lim;
    return answer(k(h), c, id);
  }
  static MovResult stop(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t doStop,
                        const MovDynamicBreakLimits* lim, uint64_t* id) {
    Call c = base("axsStopCmd", info, axis);
    // flag tells whether the stop is requested or released, where the motion commands keep their
    // buffered flag in it.
    c.flag = doStop;
    c.brake = *lim;
    return answer(k(h), c, id);
  }
  // One body for the commands that take just an object name. N picks the recorded slot name, so
  // the order of names must match the indices in the constructor: obj<0> to obj<4> fill axis
  // slots, and obj<5> fills kinResetCmd.
  template <int N>
  static MovResult obj(void* h, const MovCmdSourceInfo* info, const char* name, uint64_t* id) {
    static const char* const names[] = {"axsResetCmd", "axsInterruptCmd", "axsContinueCmd", "axsRemoveFromKinCmd",
                                        "axsRemoveFromGantryCmd", "kinResetCmd"};
    return answer(k(h), base(names[N], info, name), id);
  }
  // N = 0 records the kinematics variant, another N the gantry one. The axis is the record's name,
  // and the group it joins goes to text.
  template <int N>
  static MovResult addTo(void* h, const MovCmdSourceInfo* info, const char* axis, const char* other, uint8_t buffered,
                         uint64_t* id) {
    Call c = base(N == 0 ? "axsAddToKinCmd" : "axsAddToGantryCmd", info, axis);
    c.text = other;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  static MovResult group(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type, uint64_t* id) {
    Call c = base("kinGroupCmd", info, kin);
    c.kind = type;
    return answer(k(h), c, id);
  }
  static MovResult move(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type, const double* targets,
                        int32_t cos, const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
    Call c = base("kinMoveCmd", info, kin);
    c.kind = type;
    // Reads 16 doubles whatever the move type, so the caller's array must have that length even
    // when fewer axes are in use. kinJogCmd and kinMoveDirectCmd do the same.
    for (int i = 0; i < 16; ++i) c.targets[i] = targets[i];
    c.cos = cos;
    c.limits = *lim;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  static MovResult setOverride(void* h, const MovCmdSourceInfo* info, const char* name, double factor, uint64_t* id) {
    Call c = base("setOverride", info, name);
    c.value = factor;
    return answer(k(h), c, id);
  }
  static MovResult setErrorLevel(void* h, const MovCmdSourceInfo* info, const char* name, int32_t level,
                                 uint64_t* id) {
    Call c = base("setErrorLevel", info, name);
    // The sign is lost in the record: level -1 is stored as 4294967295, so compare after casting
    // back to int32_t.
    c.number = static_cast<uint32_t>(level);
    return answer(k(h), c, id);
  }
  // Kinematics commands.
  static MovResult brake(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t limit, uint64_t* id,
                         const char* slot) {
    Call c = base(slot, info, kin);
    c.number = limit;
    return answer(k(h), c, id);
  }
  static MovResult kinAbort(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t limit, uint64_t* id) {
    return brake(h, info, kin, limit, id, "kinAbortCmdEx");
  }
  static MovResult kinInterrupt(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t limit,
                                uint64_t* id) {
    return brake(h, info, kin, limit, id, "kinInterruptCmdEx");
  }
  static MovResult kinContinue(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id) {
    return answer(k(h), base("kinContinueCmd", info, kin), id);
  }
  // With the accepting result, start 1 and prep 5 goes through answer and gets a new id, while
  // start 1 and prep 0, or start 0 with whatever prep, yields id 0. That shortcut leaves nextId
  // alone and does not run the during hook. With another result both cases go through answer,
  // which leaves *id as it was.
  static MovResult contour(void* h, const MovCmdSourceInfo* info, const char* kin, uint8_t start, uint32_t prep,
                           uint64_t* id) {
    Call c = base("kinContourCmd", info, kin);
    c.flag = start;
    c.number = prep;
    // Closing a section, or opening one without prepared commands, creates no command.
    if ((start == 0 || prep == 0) && k(h).result.load() == 0x00100000u) {
      *id = 0;
      k(h).record(c);
      return 0x00100000u;
    }
    return answer(k(h), c, id);
  }
  // The rounding mode is stored in kind and the prepared-command count in number, while value
  // holds eps.
  static MovResult pathSmooth(void* h, const MovCmdSourceInfo* info, const char* kin, uint8_t on, double eps,
                              uint32_t prep, uint32_t rounding, uint64_t* id) {
    Call c = base("kinPathSmoothCmd", info, kin);
    c.flag = on;
    c.value = eps;
    c.number = prep;
    c.kind = rounding;
    return answer(k(h), c, id);
  }
  // The 16 direction factors share the targets field with the move commands, and the increment
  // goes to value.
  static MovResult kinJog(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type, const double* dirs,
                          int32_t cos, double incr, const MovDynamicLimits* lim, uint64_t* id) {
    Call c = base("kinJogCmd", info, kin);
    c.kind = type;
    for (int i = 0; i < 16; ++i) c.targets[i] = dirs[i];
    c.cos = cos;
    c.value = incr;
    c.limits = *lim;
    return answer(k(h), c, id);
  }
  static MovResult moveDirect(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                              const double* targets, int32_t cos, uint8_t buffered, uint64_t* id) {
    Call c = base("kinMoveDirectCmd", info, kin);
    c.kind = type;
    for (int i = 0; i < 16; ++i) c.targets[i] = targets[i];
    c.cos = cos;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  // Reuses move for the whole record, including the limits, and then renames the entry that move
  // appended at the back of m_calls.
  static MovResult moveAsync(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                             const double* targets, int32_t cos, const MovDynamicLimits* lim, uint8_t buffered,
                             uint64_t* id) {
    MovResult r = move(h, info, kin, type, targets, cos, lim, buffered, id);
    // Taken only after move has returned, because record locks the same mutex inside it.
    std::lock_guard lock(k(h).m_mutex);
    k(h).m_calls.back().slot = "kinMoveDirectAsyncCmd";
    return r;
  }
  // N indexes names, which must keep the order used in the constructor: 0 for the path move, 1 for
  // the direct one and 2 for the asynchronous direct one.
  template <int N>
  static MovResult moveEx(void* h, const MovCmdSourceInfo* info, const char* kin, const MovCmdKinPosePair* pairs,
                          uint32_t count, int32_t cos, const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
    static const char* const names[] = {"kinMoveCmdEx", "kinMoveDirectCmdEx", "kinMoveDirectAsyncCmdEx"};
    Call c = base(names[N], info, kin);
    // Copies count elements, so the record does not depend on the caller's array afterwards; a
    // count of 0 gives an empty list.
    c.poses.assign(pairs, pairs + count);
    c.cos = cos;
    c.limits = *lim;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  // The poses and the circle data have separate counts and are copied independently; nothing here
  // requires them to match.
  static MovResult circle3d(void* h, const MovCmdSourceInfo* info, const char* kin, const MovCmdKinPosePair* pairs,
                            uint32_t count, const MovCmdCircleDataPair* circle, uint32_t circleCount, int32_t cos,
                            const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
    Call c = base("kinMove3DCircleCmd", info, kin);
    c.poses.assign(pairs, pairs + count);
    c.circle.assign(circle, circle + circleCount);
    c.cos = cos;
    c.limits = *lim;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  // This signature has no cos and no buffered flag, so those two fields keep their defaults in the
  // record.
  static MovResult circle2d(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                            const MovCmdKinPosePair* pairs, uint32_t count, const MovCmdCircleDataPair* circle,
                            uint32_t circleCount, const MovDynamicLimits* lim, uint64_t* id) {
    Call c = base("kinMove2DCircleCmd", info, kin);
    c.kind = type;
    c.poses.assign(pairs, pairs + count);
    c.circle.assign(circle, circle + circleCount);
    c.limits = *lim;
    return answer(k(h), c, id);
  }
  // The point is recorded by name in text and is not resolved to coordinates. N = 0 stands for the
  // linear move, 1 for the direct one.
  template <int N>
  static MovResult toPoint(void* h, const MovCmdSourceInfo* info, const char* kin, const char* point,
                           const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
    Call c = base(N == 0 ? "kinMoveToPointLin" : "kinMoveToPointDirect", info, kin);
    c.text = point;
    c.limits = *lim;
    c.flag = buffered;
    return answer(k(h), c, id);
  }
  // Kinematics options.
  static Call opt(const char* slot, const MovCmdSourceInfo* info, int32_t perm, const char* kin) {
    Call c = base(slot, info, kin);
    c.perm = perm;
    return c;
  }
  static MovResult blend(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, double d1,
                         double d2) {
    Call c = opt("kinBlend", info, perm, kin);
    c.value = d1;
    c.value2 = d2;
    return answer(k(h), c, nullptr);
  }
  // Options that select something by name, kept in text. N = 5 is wired by setExtensions, the
  // lower indices by the constructor, so reordering names affects both places.
  template <int N>
  static MovResult named(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, const char* set) {
    static const char* const names[] = {"kinPCS", "kinPCSTool", "kinMCS", "kinSafeArea", "kinToolLengths",
                                        "kinSafeAreaExecCmdOpt"};
    Call c = opt(names[N], info, perm, kin);
    c.text = set;
    return answer(k(h), c, nullptr);
  }
  static MovResult contMotion(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin) {
    return answer(k(h), opt("kinContMotion", info, perm, kin), nullptr);
  }
  static MovResult axsDynLim(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, const char* axis,
                             const MovDynamicLimits* lim) {
    Call c = opt("kinAxsDynLim", info, perm, kin);
    // The record's name is the kinematics; the axis whose limits are set goes to text.
    c.text = axis;
    c.limits = *lim;
    return answer(k(h), c, nullptr);
  }
  static MovResult polyTrans(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, double d1,
                             double d2, double d3, uint32_t mode) {
    Call c = opt("kinPolyTrans", info, perm, kin);
    c.value = d1;
    c.value2 = d2;
    c.value3 = d3;
    c.number = mode;
    return answer(k(h), c, nullptr);
  }
  // The enum value is recorded as a plain number without a range check. N = 0 is kinFeedGroup, 1
  // is kinActivePlane.
  template <int N>
  static MovResult enumOpt(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, uint32_t value) {
    Call c = opt(N == 0 ? "kinFeedGroup" : "kinActivePlane", info, perm, kin);
    c.number = value;
    return answer(k(h), c, nullptr);
  }
  // Borrows fields for its many arguments: mode is in kind, signalId in number, action in cos,
  // radius in value and preTrigger in value2.
  static MovResult switchOnPath(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, int32_t mode,
                                uint32_t signalId, int32_t action, const double* target, double radius,
                                double preTrigger) {
    Call c = opt("kinSwitchOnPathCmdOpt", info, perm, kin);
    c.kind = static_cast<uint32_t>(mode);
    c.number = signalId;
    c.cos = action;
    // Three coordinates are read here, not 16 as for the move targets; the rest of targets keeps
    // its default.
    for (int i = 0; i < 3; ++i) c.targets[i] = target[i];
    c.value = radius;
    c.value2 = preTrigger;
    return answer(k(h), c, nullptr);
  }
  static MovResult beltSync(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, const char* belt,
                            double value) {
    Call c = opt("kinBeltSync", info, perm, kin);
    c.text = belt;
    c.value = value;
    return answer(k(h), c, nullptr);
  }
  // Data table.
  static MovResult actValues(void* h, const char* name, double* p, double* d, double* v, double* a, double* t) {
    FakeKernel& f = k(h);
    double* out[5] = {p, d, v, a, t};
    // The outputs are filled before answer runs the during hook, so new values set by the hook
    // show up at the next read.
    if (f.result.load() == 0x00100000u)
      for (int i = 0; i < 5; ++i) *out[i] = f.values[i];
    return answer(f, base("getAxisActValues", nullptr, name), nullptr);
  }
  // Serves the axis slots and the kinematics slot alike, so the record says getPlcOpenState
  // whichever of them was called.
  static MovResult plcOpenState(void* h, const char* name, int32_t* state) {
    FakeKernel& f = k(h);
    if (f.result.load() == 0x00100000u) *state = f.state;
    return answer(f, base("getPlcOpenState", nullptr, name), nullptr);
  }
  // The id in this record is the one asked about, not a newly issued one. It records directly
  // instead of calling answer, so the during hook does not run for state queries. The state comes
  // from the same field as the PLCopen state, whatever id is given.
  static MovResult cmdState(void* h, const char* name, uint64_t id, uint32_t* state) {
    FakeKernel& f = k(h);
    Call c = base("getCmdState", nullptr, name);
    c.id = id;
    if (f.result.load() == 0x00100000u) *state = static_cast<uint32_t>(f.state);
    const uint32_t r = f.result.load();
    f.record(c);
    return r;
  }
  static MovResult getOverride(void* h, const char* name, double* value) {
    FakeKernel& f = k(h);
    // Shares values[0] with the first output of actValues, so a test that sets one sets both.
    if (f.result.load() == 0x00100000u) *value = f.values[0];
    return answer(f, base("getOverride", nullptr, name), nullptr);
  }
  // System table, diagnosis group.
  static dia::IDia* getDiagObj(void* h, const char* name) {
    FakeKernel& f = k(h);
    const std::string n = name != nullptr ? name : "";
    return f.hasDia(n) ? &f.dia(n) : nullptr;
  }
  // Keeps its requests in m_errorLevels, apart from the calls, and returns errorLevelResult, so a
  // test can make it fail while commands still succeed.
  static uint32_t setObjErrorLevel(void* h, ::motion::core::ObjectType type, ::motion::core::ErrLevel level) {
    FakeKernel& f = k(h);
    {
      std::lock_guard lock(f.m_mutex);
      f.m_errorLevels.emplace_back(static_cast<int32_t>(type), static_cast<int32_t>(level));
    }
    return f.errorLevelResult.load();
  }
};

// The tables point to other members of the same object and hold this as handle, so the fake must
// stay at one address for as long as somebody uses them.
FakeKernel::FakeKernel() {
  cmd.handle = this;
  cmd.general = &general;
  cmd.axs = &axs;
  cmd.kin = &kin;
  cmd.kinOpt = &kinOpt;
  axs.axsPosCmd = &FakeSlots::pos;
  axs.axsPosCmdEx = &FakeSlots::posEx;
  axs.axsVelocityCmd = &FakeSlots::vel;
  axs.axsJogCmd = &FakeSlots::jog;
  axs.axsTorqueCmd = &FakeSlots::torque;
  axs.axsPowerCmd = &FakeSlots::power;
  axs.axsAbortCmd = &FakeSlots::abortAxs;
  axs.axsStopCmd = &FakeSlots::stop;
  axs.axsResetCmd = &FakeSlots::obj<0>;
  axs.axsInterruptCmd = &FakeSlots::obj<1>;
  axs.axsContinueCmd = &FakeSlots::obj<2>;
  axs.axsRemoveFromKinCmd = &FakeSlots::obj<3>;
  axs.axsRemoveFromGantryCmd = &FakeSlots::obj<4>;
  axs.axsAddToKinCmd = &FakeSlots::addTo<0>;
  axs.axsAddToGantryCmd = &FakeSlots::addTo<1>;
  kin.kinGroupCmd = &FakeSlots::group;
  kin.kinResetCmd = &FakeSlots::obj<5>;
  kin.kinMoveCmd = &FakeSlots::move;
  kin.kinAbortCmdEx = &FakeSlots::kinAbort;
  kin.kinInterruptCmdEx = &FakeSlots::kinInterrupt;
  kin.kinContinueCmd = &FakeSlots::kinContinue;
  kin.kinContourCmd = &FakeSlots::contour;
  kin.kinPathSmoothCmd = &FakeSlots::pathSmooth;
  kin.kinJogCmd = &FakeSlots::kinJog;
  kin.kinMoveDirectCmd = &FakeSlots::moveDirect;
  kin.kinMoveDirectAsyncCmd = &FakeSlots::moveAsync;
  kin.kinMoveCmdEx = &FakeSlots::moveEx<0>;
  kin.kinMoveDirectCmdEx = &FakeSlots::moveEx<1>;
  kin.kinMoveDirectAsyncCmdEx = &FakeSlots::moveEx<2>;
  kin.kinMove3DCircleCmd = &FakeSlots::circle3d;
  kin.kinMove2DCircleCmd = &FakeSlots::circle2d;
  kinOpt.kinBlend = &FakeSlots::blend;
  kinOpt.kinPCS = &FakeSlots::named<0>;
  kinOpt.kinPCSTool = &FakeSlots::named<1>;
  kinOpt.kinMCS = &FakeSlots::named<2>;
  kinOpt.kinSafeArea = &FakeSlots::named<3>;
  kinOpt.kinToolLengths = &FakeSlots::named<4>;
  kinOpt.kinContMotion = &FakeSlots::contMotion;
  kinOpt.kinAxsDynLim = &FakeSlots::axsDynLim;
  kinOpt.kinPolyTrans = &FakeSlots::polyTrans;
  kinOpt.kinFeedGroup = &FakeSlots::enumOpt<0>;
  kinOpt.kinActivePlane = &FakeSlots::enumOpt<1>;
  // Fills the five optional slots, so a new fake offers all extensions until a test turns some
  // off.
  setExtensions(true, true);
  general.setOverride = &FakeSlots::setOverride;
  general.setErrorLevel = &FakeSlots::setErrorLevel;
  data.handle = this;
  data.cmd = &dataCmd;
  data.axs = &dataAxs;
  data.kin = &dataKin;
  dataAxs.getAxisActValues = &FakeSlots::actValues;
  // The RT slots share the function of their plain counterparts, so a record does not tell which
  // of the two was used.
  dataAxs.getAxisActValuesRT = &FakeSlots::actValues;
  dataAxs.getAxsPlcOpenState = &FakeSlots::plcOpenState;
  dataAxs.getAxsPlcOpenStateRT = &FakeSlots::plcOpenState;
  dataKin.getKinPlcOpenState = &FakeSlots::plcOpenState;
  dataCmd.getCmdState = &FakeSlots::cmdState;
  dataCmd.getCmdStateRT = &FakeSlots::cmdState;
  dataCmd.getOverride = &FakeSlots::getOverride;
  sys.head[0] = this;
  sys.head[3] = sysDiag;
  // The diagnosis table holds untyped pointers, so the compiler cannot check these signatures
  // against the callers; a changed parameter list has to be matched by hand. The slot positions 0
  // and 3 matter for the same reason.
  sysDiag[0] = reinterpret_cast<void*>(&FakeSlots::setObjErrorLevel);
  sysDiag[3] = reinterpret_cast<void*>(&FakeSlots::getDiagObj);
}

FakeKernel::~FakeKernel() { uninstall(); }

// Switches groups of optional slots on or off; a slot that is off becomes null, as in a kernel
// without that extension. It can be called after install as well, since cmd holds pointers to kin
// and kinOpt and not copies.
void FakeKernel::setExtensions(bool robotics, bool signals) {
  auto slot = [](bool on, auto fn) { return on ? reinterpret_cast<void*>(fn) : nullptr; };
  kin.kinMoveToPointLin = slot(robotics, &FakeSlots::toPoint<0>);
  kin.kinMoveToPointDirect = slot(robotics, &FakeSlots::toPoint<1>);
  kinOpt.kinBeltSync = slot(robotics, &FakeSlots::beltSync);
  kinOpt.kinSafeAreaExecCmdOpt = slot(robotics, &FakeSlots::named<5>);
  kinOpt.kinSwitchOnPathCmdOpt = slot(signals, &FakeSlots::switchOnPath);
}

// Replaces whatever tables Frame held before, without saving them; uninstall sets null and does
// not restore them.
void FakeKernel::install() {
  Frame* f = Frame::getInstance();
  f->setCmdIF(&cmd);
  f->setDataIF(&data);
  f->setSysIF(&sys);
}

// Clears an interface only if it still belongs to this fake. If A is installed, then B, and A is
// destroyed, the comparisons fail and B stays in place. This also makes a second call harmless, as
// when a test uninstalls before the destructor does.
void FakeKernel::uninstall() {
  Frame* f = Frame::getInstance();
  if (f->getCmdIF() == &cmd) f->setCmdIF(nullptr);
  if (f->getDataIF() == &data) f->setDataIF(nullptr);
  if (f->getSysIF() == &sys) f->setSysIF(nullptr);
}

// Returns a copy taken under the lock, so a test can walk through it while further calls arrive.
std::vector<Call> FakeKernel::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}
size_t FakeKernel::callCount() const {
  std::lock_guard lock(m_mutex);
  return m_calls.size();
}
// Gives a default Call when nothing was recorded, so check callCount to tell that case from a real
// record.
Call FakeKernel::last() const {
  std::lock_guard lock(m_mutex);
  return m_calls.empty() ? Call{} : m_calls.back();
}
// Locks m_mutex itself, so it must not be called with the lock already held.
void FakeKernel::record(Call c) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(std::move(c));
}
// Creates the object at first use and returns the same one afterwards, which is how a test makes a
// name known to getDiagObj. The lock covers the map lookup, not later work on the returned object.
dia::Dia& FakeKernel::dia(const std::string& name) {
  std::lock_guard lock(m_mutex);
  auto& d = m_dias[name];
  if (!d) {
    // Held by pointer, so the returned reference stays valid when the map later grows.
    d = std::make_unique<dia::Dia>();
    // Set up as an axis whatever the name refers to.
    d->init(name, ::motion::core::ObjectType::Axis);
  }
  return *d;
}
// Uses count rather than operator[], which would insert an empty entry for an unknown name.
bool FakeKernel::hasDia(const std::string& name) const {
  std::lock_guard lock(m_mutex);
  return m_dias.count(name) != 0;
}
// Pairs are in order of arrival, object type first and level second.
std::vector<std::pair<int32_t, int32_t>> FakeKernel::errorLevelRequests() const {
  std::lock_guard lock(m_mutex);
  return m_errorLevels;
}

}  // namespace plc::cmp::motion::test
