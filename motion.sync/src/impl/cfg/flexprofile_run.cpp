// Execution of a flex profile's group by the library's line shaft in the
// axis' cycle: run locks with the group kept in transition while a switch
// waits, start, stop and abort, the per-cycle calculation, information on
// the active group and segment, data providers and the library trace hook.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/unit_helper.h"
#include "motion/flexprofile/els.h"
#include "motion/flexprofile/profile.h"
#include "motion/sync/cfg_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/flexprofile.h"
#include "motion/sync/frame.h"
#include "frame/helper_tables.h"

namespace motion::sync {

namespace {
// A library result is a failure when its top bit is set, because the cast then makes it negative:
// 0x80A10006 fails, 0 and 0x00100000 do not.
bool libFailed(FML_Result result) { return static_cast<std::int32_t>(result) < 0; }
constexpr std::uint32_t kProviderOk = 0x00100000u;
constexpr std::uint32_t kProviderFailed = 0xF010000Bu;

// Hook with the library's signature that turns its printf-style messages into this module's
// traces. The format attribute names argument 4 as the format string; the 0 says that the values
// arrive as a va_list and cannot be checked against it.
__attribute__((format(printf, 4, 0))) void libraryTrace(volatile void*, FML_TraceType type, std::uint32_t,
                                                      const char* format, va_list args) {
  TraceType kind;
  switch (type) {
    case 0:
      // The level is tested before formatting, so a disabled trace costs no vsnprintf call.
      if (!DebugTrace::isErrorEnabled()) return;
      kind = TraceType::TRACE_ERROR;
      break;
    case 1:
      if (!DebugTrace::isWarningEnabled()) return;
      kind = TraceType::TRACE_WARNING;
      break;
    case 2:
      if (!DebugTrace::isMessageEnabled()) return;
      kind = TraceType::TRACE_MESSAGE;
      break;
    default:
      return;
  }
  char text[256];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  // vsnprintf returns the length the full text would need without its terminator: 255 still fits,
  // 256 does not.
  if (length < 0 || length >= static_cast<int>(sizeof text)) return;  // too long: dropped whole
  for (char* c = text; *c != '\0'; ++c) {
    // Line breaks become blanks so that each library message stays on one trace line.
    if (*c == '\n') *c = ' ';
  }
  // The finished text goes in as an argument of "%s"; a percent sign in it is not taken for a
  // format a second time.
  DebugTrace::doTrace(kind, "impl/cfg/flexprofile", "operator()", 0, "%s", text);
}
}  // namespace

void Flexprofile::setTrace() { FML_setTraceHook(&libraryTrace, nullptr); }

// Makes groupKey the running group and settles what happens to the one before. Example: group 2
// runs and 5 is requested with switchOnPosition; 5 becomes the running group while 2 stays locked
// in m_transitionGroup. If 7 follows before 2 is released, 5 goes back to VALID, 2 remains in
// transition and 7 runs.
std::uint32_t Flexprofile::lockForRun(std::uint32_t groupKey, DiagDataRT& diag, bool switchOnPosition) {
  const int running = m_runningGroup.load(std::memory_order_acquire);
  // A restart of the running group keeps the lock it already has; asking for VALID again would not
  // match its state LOCKED_FOR_RUN.
  if (running >= 0 && static_cast<std::uint32_t>(running) == groupKey) return flex_result::OK;
  // The range test has to come first, as it protects the array access beside it.
  if (groupKey >= FLEX_MAX_GROUPS || !m_groups[groupKey].present.load(std::memory_order_acquire)) {
    diag.mainDiag = 0x090F0510u;
    diag.detailDiag = 0x0C550606u;
    return flex_result::GROUP_INVALID;
  }
  // A group that is not valid is refused; what ran before goes on running.
  const std::uint32_t locked =
      checkAndSetAccessState(m_groups[groupKey].group, data::VALID, data::LOCKED_FOR_RUN, diag);
  if (flex_result::failed(locked)) return locked;
  if (running >= 0) {
    // Unlocking the old group reports into a throwaway object, so diag speaks only of the
    // requested group.
    DiagDataRT ignored;
    if (!switchOnPosition) {
      checkAndSetAccessState(m_groups[running].group, data::LOCKED_FOR_RUN, data::VALID, ignored);
    } else if (m_transitionGroup.load(std::memory_order_acquire) < 0) {
      // The old group deliberately keeps LOCKED_FOR_RUN here, as it is still needed until the
      // switch; releaseAfterTransition gives it back.
      m_transitionGroup.store(running, std::memory_order_release);
    } else {
      SYNC_TRACE_MSG(
          "Special Case: There is already a flexCmd in transistion. This remains in transition. This case occurs if "
          "you inserted a flexcommand whose switch position is never reached.");
      checkAndSetAccessState(m_groups[running].group, data::LOCKED_FOR_RUN, data::VALID, ignored);
    }
  }
  // Stored last, once the new group is locked and the old one dealt with; -1 in this field means
  // that no group runs.
  m_runningGroup.store(static_cast<int>(groupKey), std::memory_order_release);
  return locked;
}

std::uint32_t Flexprofile::releaseAfterRun(DiagDataRT& diag) {
  // The exchange reads and clears the index in one step, so two callers cannot both release the
  // same group.
  const int running = m_runningGroup.exchange(-1, std::memory_order_acq_rel);
  if (running < 0) {
    SYNC_TRACE_ERR("Error: No group was locked. That is why you cannot unlock a group!");
    return flex_result::GROUP_INVALID;
  }
  return checkAndSetAccessState(m_groups[running].group, data::LOCKED_FOR_RUN, data::VALID, diag);
}

// Counterpart of releaseAfterRun for the group left behind by a switch on position. It leaves
// m_runningGroup alone, so the new group runs on.
std::uint32_t Flexprofile::releaseAfterTransition(DiagDataRT& diag) {
  const int transition = m_transitionGroup.exchange(-1, std::memory_order_acq_rel);
  if (transition < 0) {
    SYNC_TRACE_ERR("Error: No group was locked/inTransition. That is why you cannot unlock this group!");
    return flex_result::GROUP_INVALID;
  }
  return checkAndSetAccessState(m_groups[transition].group, data::LOCKED_FOR_RUN, data::VALID, diag);
}

// Locks the group first and only then starts the library, so the library does not start on a group
// that failed validation. The caller gets either OK with the group locked or a failure with the
// reason in diag.
std::uint32_t Flexprofile::startEls(FML_ElsStart& start, DiagDataRT& diag) {
  // Refused before any lock is taken, so there is nothing to undo on this path.
  if (start.uGearDenominator == 0) {
    diag.mainDiag = 0x090F2505u;
    diag.detailDiag = 0x0C550628u;
    return flex_result::FAILED;
  }
  const std::uint32_t locked = lockForRun(start.uProfileGroup, diag, start.bSwitchProfileOnPos);
  if (flex_result::failed(locked)) return locked;
  // A missing line shaft is given a failure code of the library's kind, which sends it through the
  // same unlock and conversion as a real start error.
  const FML_Result r = m_els != nullptr ? m_els->startEls(&start) : 0x80A10006u;
  if (libFailed(r)) {
    DiagDataRT ignored;
    releaseAfterRun(ignored);
    convertDiagLibFlexprofile(r, diag);
    return flex_result::FAILED;
  }
  return flex_result::OK;
}

// Stops the library before the group is unlocked, so the group is not given free while still being
// executed. The result is that of the unlock: with no running group it is GROUP_INVALID, even
// though the library was told to stop. A group in transition stays locked.
std::uint32_t Flexprofile::stopEls(DiagDataRT& diag) {
  if (m_els != nullptr) m_els->stopEls();
  return releaseAfterRun(diag);
}

// Stops the profile when the command that takes over is of another kind. From "flexprofile" to
// "cam_in", or from either to some third command, everything is stopped and unlocked; between two
// commands of the same kind nothing happens, as the following start handles the change through
// lockForRun. Frames whose own command is neither of the two are ignored.
void Flexprofile::abortFlexprofile(motion::core::cmd::ICmdFrame* cmdFrame) {
  if (cmdFrame == nullptr) return;
  motion::core::cmd::ICmd* cmd = cmdFrame->getCommand();
  // The frame's previous frame: the newer neighbour, whose command takes over.
  motion::core::cmd::ICmdFrame* before = cmdFrame->getPrev();
  if (cmd == nullptr || before == nullptr || before->getCommand() == nullptr) return;
  // A null name is turned into an empty string, because constructing std::string from a null
  // pointer is not allowed.
  const std::string name = cmd->getCmdName() != nullptr ? cmd->getCmdName() : "";
  const char* previousText = before->getCommand()->getCmdName();
  const std::string previous = previousText != nullptr ? previousText : "";
  if ((name == "flexprofile" && previous == "flexprofile") || (name == "cam_in" && previous == "cam_in") ||
      (name != "flexprofile" && name != "cam_in")) {
    return;
  }
  DiagDataRT dropped;
  stopEls(dropped);
  // stopEls frees only the running group; one still waiting for its switch position needs its own
  // release. The test avoids the error trace for the usual case of none.
  if (m_transitionGroup.load(std::memory_order_acquire) >= 0) releaseAfterTransition(dropped);
}

std::uint32_t Flexprofile::calculate(double& out1, double& out2, double& out3, unsigned int& status,
                                     DiagDataRT& diag) {
  const FML_Result r = m_els != nullptr ? m_els->calculate(&out1, &out2, &out3, &status) : 0x80A10006u;
  if (libFailed(r)) {
    convertDiagLibFlexprofile(r, diag);
    return flex_result::FAILED;
  }
  // The first output is kept as the master's increment of this cycle, from which
  // getEffMasterVelocity derives its value. A failed cycle leaves the previous increment in place.
  m_lastMasterIncrement.store(out1, std::memory_order_relaxed);
  return flex_result::OK;
}

// Starts from 0, which is also the answer without a library profile; getElsState does the same for
// the line shaft.
FML_ProfileState Flexprofile::getProfileState() const {
  FML_ProfileState state = 0;
  if (m_profile != nullptr) m_profile->getProfileState(&state);
  return state;
}

FML_ElsState Flexprofile::getElsState() const {
  FML_ElsState state = 0;
  if (m_els != nullptr) m_els->getCurrentState(&state);
  return state;
}

// Returns OK in every case. If the library has no profile or reports a failure, segment keeps the
// caller's value, so the caller should preset it.
std::uint32_t Flexprofile::getActiveSegment(std::uint32_t& segment) const {
  FML_SegmentID id{0, 0};
  if (m_profile != nullptr && !libFailed(m_profile->getCurrentSegment(&id))) segment = id.uSegment;
  return flex_result::OK;
}

bool Flexprofile::isDoneInSingleMode() const {
  bool done = false;
  if (m_profile != nullptr) m_profile->isDone(&done);
  return done;
}

// The state is this class' own reading: no second dispatch for it.
bool Flexprofile::isWaitForSwitchPos() const {
  bool on = false;
  // The library is asked only while the line shaft's state is not 0; otherwise the answer is
  // false.
  if (m_els != nullptr && Flexprofile::getElsState() != 0) m_els->isWaitingForSwitchOver(&on);
  return on;
}

bool Flexprofile::isSwitchPosReached() const {
  bool on = false;
  if (m_els != nullptr && Flexprofile::getElsState() != 0) m_els->isSwitchOver(&on);
  return on;
}

void Flexprofile::updateMasterPosition(double pos) {
  if (m_els != nullptr) m_els->updateMasterPosition(&pos);
}
void Flexprofile::updateSlavePosition(double pos) {
  if (m_els != nullptr) m_els->updateSlavePosition(&pos);
}
void Flexprofile::updateAddControllerPosition(double pos) {
  if (m_els != nullptr) m_els->updateAddControllerPosition(&pos);
}
void Flexprofile::updateAddControllerFineadjust(double value) {
  if (m_els != nullptr) m_els->updateAddControllerFineadjust(&value);
}
void Flexprofile::setConditionControl(std::uint64_t mask) {
  // Only the lower 32 conditions reach the library: a mask of 0x100000003 is passed on as 3.
  if (m_profile != nullptr) m_profile->setEventControl(static_cast<unsigned int>(mask & 0xFFFFFFFFu));
}
void Flexprofile::getConditionStatus(std::uint64_t& status) const {
  unsigned int word = 0;
  if (m_els != nullptr) m_els->getEventStatus(&word);
  // Widened from the library's word, so the upper half is zero; without a line shaft the whole
  // status is zero.
  status = word;
}
void Flexprofile::setMasterModulo(double value) {
  if (m_els != nullptr) m_els->setMasterModulo(value);
}
void Flexprofile::setSlaveModulo(double value) {
  if (m_els != nullptr) m_els->setSlaveModulo(value);
}
void Flexprofile::setMasterModuloMode(bool on) {
  if (m_els != nullptr) m_els->setMasterModuloMode(on);
}
void Flexprofile::setSlaveModuloMode(bool on) {
  if (m_els != nullptr) m_els->setSlaveModuloMode(on);
}
void Flexprofile::setCycleTime(std::uint32_t microseconds) {
  if (m_els != nullptr) m_els->setCycleTime(microseconds);
  // Kept even without a line shaft, since the velocity calculation divides by this value.
  m_cycleTime.store(microseconds, std::memory_order_relaxed);
}
void Flexprofile::setTimeMaster(std::uint32_t value) {
  if (m_els != nullptr) m_els->setTimeMaster(value);
}
void Flexprofile::getTimeMaster(std::uint32_t& value) const {
  unsigned int t = 0;
  if (m_els != nullptr) m_els->getTimeMaster(&t);
  value = t;
}
void Flexprofile::getCurrentProfileMasterPos(double& pos) const {
  // Preset so that the caller gets a defined position without a line shaft.
  pos = 0.0;
  if (m_els != nullptr) m_els->getCurrentProfileMasterPos(&pos);
}
double Flexprofile::getCurrentSlavePosAbsolute() const {
  return m_profile != nullptr ? m_profile->getResultingSlavePosAbsolute() : 0.0;
}

// Finds the group the library is executing now, which need not be m_runningGroup while a switch is
// pending. index and segment are filled in even when the result is null. The pointer leads into
// m_groups and must not be freed by the caller.
const Flexprofile::FlexprofileGroup* Flexprofile::activeGroup(unsigned& index, std::uint32_t* segment) const {
  FML_SegmentID id{0, 0};
  if (m_profile != nullptr) m_profile->getCurrentSegment(&id);
  index = id.uGroup;
  if (segment != nullptr) *segment = id.uSegment;
  if (index >= FLEX_MAX_GROUPS || !m_groups[index].present.load(std::memory_order_acquire)) {
    SYNC_TRACE_ERR("Active group index %u not in group list", index);
    return nullptr;
  }
  return &m_groups[index].group;
}

void Flexprofile::getActiveGroup(std::string& name) const {
  unsigned index = 0;
  const FlexprofileGroup* group = activeGroup(index);
  name = group != nullptr ? group->name : std::string();
}

void Flexprofile::getActivePointTable(std::string& name) const {
  // Cleared first, so each early return below leaves an empty name.
  name.clear();
  if (getElsState() != 1) return;
  unsigned index = 0;
  std::uint32_t segment = 0;
  const FlexprofileGroup* group = activeGroup(index, &segment);
  if (group == nullptr) return;
  if (group->content.segmentAddData.empty()) {
    SYNC_TRACE_ERR("Active group with index %u has no segments", index);
    return;
  }
  // Segment numbers count from 0: with two entries, segment 1 gives the second name and segment 2
  // gives none.
  if (segment >= group->content.segmentAddData.size()) return;
  name = group->content.segmentAddData[segment].pointTableName;
}

// Derives the velocity from the master increment of the last successful calculate call and the
// cycle time, going through SI units. Any missing precondition is traced and gives 0.0, so a
// caller cannot tell this from a standstill by the value alone.
double Flexprofile::getEffMasterVelocity() const {
  using motion::core::UnitObjType;
  using motion::core::UnitValueType;
  const motion::core::UnitHelperT* helper = unitHelperTable();
  // The table holds plain function pointers; each one used below is checked before the first call.
  if (helper == nullptr || helper->getUnitData == nullptr || helper->convertToSI1 == nullptr ||
      helper->convertFromSI1 == nullptr) {
    SYNC_TRACE_MSG("Flexprofile unit helper is nullpointer.");
    return 0.0;
  }
  const motion::core::Unit posUnit = m_masterPosUnit.load(std::memory_order_relaxed);
  UnitObjType objType = motion::core::UNIT_OBJ_ANY;
  UnitValueType valueType = UnitValueType::POSITION;
  if (!helper->getUnitData(posUnit, objType, valueType)) {
    SYNC_TRACE_MSG("Flexprofile master pos unit is invalid: %d.", static_cast<int>(posUnit));
    return 0.0;
  }
  double si = 0.0;
  (void)helper->convertToSI1(objType, valueType, m_lastMasterIncrement.load(std::memory_order_relaxed), posUnit, si);
  const std::uint32_t cycle = m_cycleTime.load(std::memory_order_relaxed);
  // Guards the division below, which would otherwise yield infinity or NaN.
  if (cycle == 0) {
    SYNC_TRACE_MSG("Flexprofile cycle time is set to 0.");
    return 0.0;
  }
  // The cycle is in microseconds and becomes seconds: an increment of 0.002 in a cycle of 1000
  // gives 0.002 / 0.001 = 2 per second.
  const double velocitySI = si / (cycle / 1000000.0);
  const motion::core::Unit velUnit = m_masterVelUnit.load(std::memory_order_relaxed);
  double out = 0.0;
  // The object type found for the position unit is used again, so the velocity is converted for
  // the same kind of object; only the value type changes.
  if (!helper->convertFromSI1(objType, UnitValueType::VELOCITY, velocitySI, velUnit, out)) {
    SYNC_TRACE_MSG("Flexprofile master vel unit is invalid: %d.", static_cast<int>(velUnit));
    return 0.0;
  }
  return out;
}

void Flexprofile::unregisterFlexprofileDataProviders() {
  motion::core::data_mgr::IDataProviderMgr* mgr = Frame::getInstance().getDataProviderIF();
  if (mgr == nullptr || m_dia == nullptr) return;
  // m_providerAddresses is the list that the registrations below fill, so it covers just the
  // providers of this profile.
  CfgHelper::unregisterDataProviders(mgr, m_dia->getObjName(), m_providerAddresses);
}

// Publishes the profile's live values below its URI. The callbacks capture this as a raw pointer
// and read the state when asked, so the providers must be unregistered before the object is
// destroyed.
void Flexprofile::registerFlexprofileDataProviders() {
  // Old entries go first, so a repeated call does not register the same addresses twice.
  unregisterFlexprofileDataProviders();
  motion::core::data_mgr::IDataProviderMgr* mgr = Frame::getInstance().getDataProviderIF();
  if (mgr == nullptr || m_uri.empty() || m_dia == nullptr) return;
  std::string base = m_uri;
  if (const std::size_t star = base.find('*'); star != std::string::npos) base.replace(star, 1, m_dia->getObjName());
  CfgHelper::registerDataProvider(
      mgr, base + "/event-condition/state",
      [this](unsigned long& value) {
        std::uint64_t status = 0;
        getConditionStatus(status);
        value = status;
        return static_cast<MotionResult>(kProviderOk);
      },
      m_providerAddresses);
  CfgHelper::registerDataProvider(
      mgr, base + "/execution-info/active-profile",
      [this](unsigned long& value) {
        unsigned index = 0;
        const FlexprofileGroup* group = activeGroup(index);
        if (group == nullptr) {
          value = 0;
          return static_cast<MotionResult>(kProviderFailed);
        }
        const std::string& name = group->name;
        // The provider delivers a number, but group names are text. A single digit is given as its
        // value, so "7" yields 7; any other name, such as "12" or an empty one, yields 1000.
        value = name.size() == 1 && name[0] >= '0' && name[0] <= '9' ? static_cast<unsigned long>(name[0] - '0') : 1000;
        return static_cast<MotionResult>(kProviderOk);
      },
      m_providerAddresses);
  CfgHelper::registerDataProvider(
      mgr, base + "/execution-info/active-segment",
      [this](unsigned long& value) {
        // Preset to 0 because getActiveSegment leaves it untouched when the library gives no
        // segment.
        std::uint32_t segment = 0;
        getActiveSegment(segment);
        value = segment;
        return static_cast<MotionResult>(kProviderOk);
      },
      m_providerAddresses);
  CfgHelper::registerDataProvider(
      mgr, base + "/cam-table-access-angle",
      [this](double& value, Unit& unit) {
        getCurrentProfileMasterPos(value);
        // The position is passed on as the library gives it; the unit stored with the profile
        // tells the reader how to take it.
        unit = m_masterPosUnit.load(std::memory_order_relaxed);
        return static_cast<MotionResult>(kProviderOk);
      },
      m_providerAddresses, true);
  CfgHelper::registerDataProvider(
      mgr, base + "/effective-master-velocity",
      [this](double& value, Unit& unit) {
        value = getEffMasterVelocity();
        // The same member that getEffMasterVelocity converts to, so value and unit belong
        // together.
        unit = m_masterVelUnit.load(std::memory_order_relaxed);
        return static_cast<MotionResult>(kProviderOk);
      },
      m_providerAddresses, true);
}

}  // namespace motion::sync
