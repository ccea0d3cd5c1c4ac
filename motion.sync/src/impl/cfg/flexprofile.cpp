/*
 * Stores flex profile groups in fixed slots, addressed by a one-digit name, and guards their
 * content with an atomic access state. An edit finds the group, checks the input, moves the state
 * to LOCKED_FOR_EDIT, changes the content and releases the group as UNVALIDATED, so changed data
 * has to be validated again. createGroup must have run for a name before its group can be read or
 * edited. Failures fill a DiagDataRT with codes and text, which report passes to m_dia; setGroup
 * gives them to a collector as well.
 */
#include "motion/sync/flexprofile.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "motion/core/dia/i_dia.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/frame.h"
#include "frame/helper_tables.h"

namespace motion::sync {

namespace {
constexpr const char* kFile = "impl/cfg/flexprofile";
constexpr std::uint32_t kDiagMain = 0x090F0510u;
constexpr std::uint32_t kDiagAccess = 0x090F0511u;
// The unit number checkUnits demands for the master velocity. convertMotionUnitToFlexprofileUnit
// translates it to scale 4 and time 2.
constexpr std::uint32_t kRpm = 72;
}  // namespace

// Text longer than the message buffer is cut and still terminated by vsnprintf; a formatting error
// leaves an empty message.
void DiagDataRT::setMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
  va_end(args);
}

namespace data {
// Returns string literals, so the pointer stays valid and must not be freed. A number outside the
// listed states gives "UNKNOWN".
const char* flexProfileAccessText(std::uint32_t state) {
  switch (state) {
    case LOCKED_FOR_EDIT:
      return "LOCKED_FOR_EDIT";
    case LOCKED_FOR_RUN:
      return "LOCKED_FOR_RUN";
    case UNVALIDATED:
      return "UNVALIDATED";
    case IN_VALIDATION:
      return "IN_VALIDATION";
    case VALID:
      return "VALID";
    case INVALID:
      return "INVALID";
    default:
      return "UNKNOWN";
  }
}
}  // namespace data

Flexprofile::Flexprofile(motion::core::dia::IDia* dia) : m_dia(dia) {}

// Accepts exactly one character from '0' to '3' and turns it into a slot index: "2" gives 2, while
// "02", "4" and an empty name are refused. On refusal index keeps its old value.
bool Flexprofile::validateGroupName(const std::string& name, unsigned& index) {
  if (name.size() != 1 || name[0] < '0' || name[0] > '3') return false;
  index = static_cast<unsigned>(name[0] - '0');
  return true;
}

// Fills the diagnosis but does not send it; the caller follows up with report or its own
// collecting step.
std::uint32_t Flexprofile::invalidGroup(const std::string& name, DiagDataRT& diag) const {
  diag.mainDiag = kDiagMain;
  diag.detailDiag = 0x0C550606u;
  diag.setMessage("Profile: %s", name.c_str());
  return flex_result::GROUP_INVALID;
}

// Writes the profile name into diag even on success. A later failure in checkAndSetAccessState
// sets codes but no text, so this message is the one reported with it. Null covers both an
// unusable name and an empty slot.
Flexprofile::FlexprofileGroup* Flexprofile::findGroup(const std::string& name, DiagDataRT& diag) const {
  diag.setMessage("Profile: %s", name.c_str());
  unsigned index = 0;
  // The acquire load pairs with the release store in createGroup: whoever sees present as true
  // also sees the name and content written before it.
  if (!validateGroupName(name, index) || !m_groups[index].present.load(std::memory_order_acquire)) return nullptr;
  return &m_groups[index].group;
}

// Without a diagnosis object this does nothing, and the caller's return code carries the failure.
// The function argument names the operation that failed, because the line number passed on belongs
// to this method.
void Flexprofile::report(const DiagDataRT& diag, const std::string& source, const char* function) const {
  if (m_dia == nullptr) return;
  // The message is an argument, never a format.
  m_dia->setNewDiag(diag.mainDiag, diag.detailDiag, source.c_str(), kFile, function, __LINE__, "%s", diag.message);
  m_dia->sendDiagnosis(kFile, function, __LINE__);
}

// Moves the state in one atomic step, so of two threads wanting the same group just one succeeds.
// On a mismatch found receives the actual state, and both codes are derived from it: a found value
// of 2 gives detail 0x0C550622 and result 0xF0990003, anything above 3 gives 0x0C550624 and
// 0xF0990005.
std::uint32_t Flexprofile::checkAndSetAccessState(FlexprofileGroup& group, std::uint32_t expected,
                                                  std::uint32_t desired, DiagDataRT& diag) const {
  std::uint32_t found = expected;
  if (group.accessState.compare_exchange_strong(found, desired, std::memory_order_acq_rel)) return flex_result::OK;
  diag.mainDiag = kDiagAccess;
  diag.detailDiag = found <= 3 ? 0x0C550620u + found : 0x0C550624u;
  if (found == data::VALID) SYNC_TRACE_ERR("Error switch state: Actual state is VALID.");
  return found <= 3 ? 0xF0990001u + found : 0xF0990005u;
}

// Tries the three states from which editing is allowed; a group being edited, validated or run is
// refused at once, without waiting. VALID comes first, so locking a VALID group does not run into
// the error trace of a failed attempt. After success diag may still hold codes from an earlier
// attempt, so read it just when the result is a failure.
std::uint32_t Flexprofile::lockForEdit(FlexprofileGroup& group, DiagDataRT& diag) const {
  std::uint32_t result = flex_result::OK;
  for (std::uint32_t from : {data::VALID, data::UNVALIDATED, data::INVALID}) {
    result = checkAndSetAccessState(group, from, data::LOCKED_FOR_EDIT, diag);
    if (!flex_result::failed(result)) return result;
  }
  return result;
}

// The group becomes UNVALIDATED whatever it was before the edit, since its old validation no
// longer covers the content. The compare-and-set reports a failure if the state is not
// LOCKED_FOR_EDIT at this point.
std::uint32_t Flexprofile::releaseAfterEdit(FlexprofileGroup& group, DiagDataRT& diag) const {
  return checkAndSetAccessState(group, data::LOCKED_FOR_EDIT, data::UNVALIDATED, diag);
}

// The one path by which the setters here change content: change runs between taking and releasing
// the edit lock and is not called when the lock is refused. Input checks belong before this call,
// as change has no way to report a failure.
template <typename Change>
std::uint32_t Flexprofile::callEditMethodLock(Change&& change, FlexprofileGroup& group, DiagDataRT& diag) {
  const std::uint32_t locked = lockForEdit(group, diag);
  if (flex_result::failed(locked)) return locked;
  change(group.content);
  return releaseAfterEdit(group, diag);
}

// Takes the count the group would have after the change, not the present one. Exactly
// FLEX_MAX_SEGMENTS still passes.
std::uint32_t Flexprofile::checkSegmentCount(const std::string& name, std::size_t count, DiagDataRT& diag) const {
  if (count <= FLEX_MAX_SEGMENTS) return flex_result::OK;
  diag.mainDiag = kDiagMain;
  diag.detailDiag = 0x0C550626u;
  diag.setMessage("Profile: %s. Segment count: %u, Allowed segments: %u", name.c_str(), static_cast<unsigned>(count),
                  FLEX_MAX_SEGMENTS);
  return flex_result::SEGMENT_COUNT;
}

// The event counterpart of checkSegmentCount; a count equal to FLEX_MAX_EVENTS is accepted.
std::uint32_t Flexprofile::checkEventCount(const std::string& name, std::size_t count, DiagDataRT& diag) const {
  if (count <= FLEX_MAX_EVENTS) return flex_result::OK;
  diag.mainDiag = kDiagMain;
  diag.detailDiag = 0x0C550625u;
  diag.setMessage("Profile: %s. Event count: %u, Allowed events: %u", name.c_str(), static_cast<unsigned>(count),
                  FLEX_MAX_EVENTS);
  return flex_result::EVENT_COUNT;
}

// Zero and negative velocities are refused, so 0.0 fails and 0.1 passes.
std::uint32_t Flexprofile::checkRefVel(const std::string& name, double refVel, DiagDataRT& diag) const {
  if (!(refVel <= 0.0)) return flex_result::OK;  // a NaN passes, as the check is written
  diag.mainDiag = kDiagMain;
  diag.detailDiag = 0x0C550602u;
  diag.setMessage("Profile: %s. MasterAxisRefVel: %f", name.c_str(), refVel);
  return flex_result::REF_VEL;
}

std::uint32_t Flexprofile::checkUnits(const std::string& name, const FlexprofileGroupUnitsData& units,
                                      DiagDataRT& diag) const {
  using motion::core::UnitObjType;
  using motion::core::UnitValueType;
  // With the flag off, no unit is looked at and the helper table need not exist.
  if (!units.checkUnits) return flex_result::OK;
  // Set before the tests so that the failure exits below share the same codes and differ in
  // message and result. They remain in diag on success too.
  diag.mainDiag = kDiagMain;
  diag.detailDiag = 0x0C550633u;
  const motion::core::UnitHelperT* helper = unitHelperTable();
  // The table holds function pointers, so the two used below are tested along with the table
  // itself.
  if (helper == nullptr || helper->validateUnit == nullptr || helper->getUnitData == nullptr) {
    diag.setMessage("UnitHelper invalid");
    return flex_result::FAILED;
  }
  bool ok = helper->validateUnit(motion::core::UNIT_OBJ_ANY, UnitValueType::POSITION, units.masterPosUnit) &&
            helper->validateUnit(motion::core::UNIT_OBJ_ANY, UnitValueType::VELOCITY, units.masterVelUnit);
  // Starting values for getUnitData, which fills in the object type of the slave position unit.
  // The other slave units must then fit that same type: a velocity unit of a different type than
  // the position unit fails.
  UnitObjType slaveType = motion::core::UNIT_OBJ_ANY;
  UnitValueType valueType = UnitValueType::POSITION;
  // The && chain stops at the first failure, so slaveType is not used for validation unless
  // getUnitData succeeded.
  ok = ok && helper->getUnitData(units.slavePosUnit, slaveType, valueType);
  ok = ok && helper->validateUnit(slaveType, UnitValueType::POSITION, units.slavePosUnit) &&
       helper->validateUnit(slaveType, UnitValueType::VELOCITY, units.slaveVelUnit) &&
       helper->validateUnit(slaveType, UnitValueType::ACCELERATION, units.slaveAccUnit) &&
       helper->validateUnit(slaveType, UnitValueType::JERK, units.slaveJerkUnit);
  if (!ok) {
    diag.setMessage("Profile: %s", name.c_str());
    return flex_result::UNITS;
  }
  // Tested after the general validation, so a unit that is valid but not accepted here gets its
  // own message.
  if (units.masterVelUnit != kRpm) {
    diag.setMessage("Profile: %s. Master velocity unit is not rpm.", name.c_str());
    return flex_result::UNITS;
  }
  return flex_result::OK;
}

// Calling it for a group that is already present returns OK and leaves content and state
// untouched, so init can run again without losing data.
std::uint32_t Flexprofile::createGroup(const std::string& name, const std::string& source, DiagDataRT& diag) {
  unsigned index = 0;
  if (!validateGroupName(name, index)) {
    const std::uint32_t result = invalidGroup(name, diag);
    report(diag, source, "createGroup");
    return result;
  }
  GroupSlot& slot = m_groups[index];
  if (slot.present.load(std::memory_order_acquire)) return flex_result::OK;
  // A reused slot may still hold the content of a deleted group, so everything is reset. present
  // is stored last, with release, so that findGroup cannot hand out a half-filled group.
  slot.group.name = name;
  slot.group.content = FlexprofileGroupData{};
  // A new group can be edited or validated from INVALID, but does not count as validated.
  slot.group.accessState.store(data::INVALID, std::memory_order_release);
  slot.present.store(true, std::memory_order_release);
  return flex_result::OK;
}

// Deleting clears the slot's present flag and frees nothing. The state stays LOCKED_FOR_EDIT,
// which makes later lock attempts through an old group pointer fail until createGroup sets the
// slot up again.
std::uint32_t Flexprofile::deleteGroup(const std::string& name, const std::string& source, DiagDataRT& diag) {
  FlexprofileGroup* group = findGroup(name, diag);
  if (group == nullptr) {
    const std::uint32_t result = invalidGroup(name, diag);
    report(diag, source, "deleteGroup");
    return result;
  }
  // Taking the edit lock keeps a running, validating or edited group.
  const std::uint32_t locked = lockForEdit(*group, diag);
  if (flex_result::failed(locked)) {
    report(diag, source, "deleteGroup");
    return locked;
  }
  unsigned index = 0;
  // The result can be ignored because findGroup has already accepted this name.
  validateGroupName(name, index);
  m_groups[index].present.store(false, std::memory_order_release);
  return flex_result::OK;
}

// Works in two passes so that it erases all present groups or none: first each one is locked, then
// they are marked absent. Example: group 0 is VALID and group 1 is LOCKED_FOR_RUN. Group 0 is
// locked, group 1 refuses, the loop ends, and group 0 goes back to VALID.
std::uint32_t Flexprofile::deleteGroups(const std::string& source, DiagDataRT& diag) {
  std::array<std::uint32_t, FLEX_MAX_GROUPS> before{};
  std::array<bool, FLEX_MAX_GROUPS> taken{};
  std::uint32_t result = flex_result::OK;
  for (unsigned i = 0; i < FLEX_MAX_GROUPS && !flex_result::failed(result); ++i) {
    if (!m_groups[i].present.load(std::memory_order_acquire)) continue;
    // Saved before locking, because the lock overwrites the state and the way back needs it.
    before[i] = m_groups[i].group.accessState.load(std::memory_order_acquire);
    result = lockForEdit(m_groups[i].group, diag);
    // Marks groups locked by this call; the loops below leave the others alone, including one that
    // someone else holds.
    taken[i] = !flex_result::failed(result);
    // The failed lock set codes but no text, so the name of the blocking group is added here.
    if (flex_result::failed(result)) diag.setMessage("Profile: %s", m_groups[i].group.name.c_str());
  }
  if (flex_result::failed(result)) {
    // Nothing erased: the groups taken get their states back.
    for (unsigned i = 0; i < FLEX_MAX_GROUPS; ++i) {
      // A plain store is enough, as this call holds the edit lock of the group.
      if (taken[i]) m_groups[i].group.accessState.store(before[i], std::memory_order_release);
    }
    report(diag, source, "deleteGroups");
    return result;
  }
  for (unsigned i = 0; i < FLEX_MAX_GROUPS; ++i) {
    if (taken[i]) m_groups[i].present.store(false, std::memory_order_release);
  }
  return flex_result::OK;
}

// Appends in slot order and does not clear names first, so a caller wanting just these groups
// passes an empty vector.
void Flexprofile::getAllGroupNames(std::vector<std::string>& names) const {
  for (const GroupSlot& slot : m_groups) {
    if (slot.present.load(std::memory_order_acquire)) names.push_back(slot.group.name);
  }
}

// Expects name, source and diag in the calling method and leaves the variable group declared there
// for the lines that follow. That is why it is not wrapped in a block of its own.
#define FLEX_FIND_OR_REPORT(fn)                       \
  FlexprofileGroup* group = findGroup(name, diag);    \
  if (group == nullptr) {                             \
    const std::uint32_t failure = invalidGroup(name, diag); \
    report(diag, source, fn);                         \
    return failure;                                   \
  }

// Evaluates expr once and keeps the result local to the if, so it can be used more than once in a
// method. The expression must fill diag before failing, because report sends it as it stands.
#define FLEX_CHECK_OR_REPORT(expr, fn)                \
  if (const std::uint32_t checked = (expr); flex_result::failed(checked)) { \
    report(diag, source, fn);                         \
    return checked;                                   \
  }

// Returns on both paths, so it has to be the last statement of a method. It needs the group
// variable from FLEX_FIND_OR_REPORT.
#define FLEX_EDIT(change, fn)                                                       \
  if (const std::uint32_t edited = callEditMethodLock(change, *group, diag); flex_result::failed(edited)) { \
    report(diag, source, fn);                                                       \
    return edited;                                                                  \
  }                                                                                 \
  return flex_result::OK;

std::uint32_t Flexprofile::addSegment(const std::string& name, const ::FML_SegmentDescriptor& descriptor,
                                      const FlexprofileSegmentAddData& addData, const std::string& source,
                                      DiagDataRT& diag) {
  FLEX_FIND_OR_REPORT("addSegment");
  // Adds 1 because the check takes the resulting size: a group already at FLEX_MAX_SEGMENTS is
  // refused before any lock is taken.
  FLEX_CHECK_OR_REPORT(checkSegmentCount(name, group->content.segments.size() + 1, diag), "addSegment");
  auto change = [&descriptor, addData](FlexprofileGroupData& content) {
    // The two lists are matched by index, so they grow together; validate refuses a group whose
    // lists differ in length.
    content.segments.push_back(descriptor);
    content.segmentAddData.push_back(addData);
  };
  FLEX_EDIT(change, "addSegment");
}

// Replaces both lists as a whole. The limit applies to the descriptors; whether addData has the
// same length is decided later, in validate.
std::uint32_t Flexprofile::setGroupSegments(const std::string& name,
                                            const std::vector<::FML_SegmentDescriptor>& descriptors,
                                            const std::vector<FlexprofileSegmentAddData>& addData,
                                            const std::string& source, DiagDataRT& diag) {
  FLEX_FIND_OR_REPORT("setGroupSegments");
  FLEX_CHECK_OR_REPORT(checkSegmentCount(name, descriptors.size(), diag), "setGroupSegments");
  auto change = [descriptors, addData](FlexprofileGroupData& content) {
    content.segments = descriptors;
    content.segmentAddData = addData;
  };
  FLEX_EDIT(change, "setGroupSegments");
}

// Clears both lists together to keep them matched. Events, units and reference velocity stay, and
// the group becomes UNVALIDATED.
std::uint32_t Flexprofile::removeGroupSegments(const std::string& name, const std::string& source, DiagDataRT& diag) {
  FLEX_FIND_OR_REPORT("removeGroupSegments");
  auto change = [](FlexprofileGroupData& content) {
    content.segments.clear();
    content.segmentAddData.clear();
  };
  FLEX_EDIT(change, "removeGroupSegments");
}

// Replaces the events and their extra data. The limit is tested against the number of descriptors.
std::uint32_t Flexprofile::setGroupEvents(const std::string& name,
                                          const std::vector<::FML_EventDescriptor>& descriptors,
                                          const std::vector<FlexprofileEventAddData>& addData,
                                          const std::string& source, DiagDataRT& diag) {
  FLEX_FIND_OR_REPORT("setGroupEvents");
  FLEX_CHECK_OR_REPORT(checkEventCount(name, descriptors.size(), diag), "setGroupEvents");
  auto change = [descriptors, addData](FlexprofileGroupData& content) {
    content.events = descriptors;
    content.eventAddData = addData;
  };
  FLEX_EDIT(change, "setGroupEvents");
}

std::uint32_t Flexprofile::setMasterAxisRefVel(const std::string& name, double refVel, const std::string& source,
                                               DiagDataRT& diag) {
  FLEX_FIND_OR_REPORT("setMasterAxisRefVel");
  FLEX_CHECK_OR_REPORT(checkRefVel(name, refVel, diag), "setMasterAxisRefVel");
  auto change = [refVel](FlexprofileGroupData& content) { content.masterAxisRefVel = refVel; };
  FLEX_EDIT(change, "setMasterAxisRefVel");
}

// The text is stored as given. validate does not read it, yet setting it makes the group
// UNVALIDATED like other edits.
std::uint32_t Flexprofile::setCurveSmithProfileData(const std::string& name, const std::string& text,
                                                    const std::string& source, DiagDataRT& diag) {
  FLEX_FIND_OR_REPORT("setCurveSmithProfileData");
  auto change = [text](FlexprofileGroupData& content) { content.curveSmithProfileData = text; };
  FLEX_EDIT(change, "setCurveSmithProfileData");
}

std::uint32_t Flexprofile::setGroupUnitData(const std::string& name, const FlexprofileGroupUnitsData& units,
                                            const std::string& source, DiagDataRT& diag) {
  FLEX_FIND_OR_REPORT("setGroupUnitData");
  FLEX_CHECK_OR_REPORT(checkUnits(name, units, diag), "setGroupUnitData");
  // No master position unit means there is nothing to store: the old units remain, and since no
  // lock is taken a VALID group stays VALID. The unit check above has run by then.
  if (units.masterPosUnit == FLEX_UNIT_NONE) return flex_result::OK;
  auto change = [units](FlexprofileGroupData& content) { content.units = units; };
  FLEX_EDIT(change, "setGroupUnitData");
}

// Replaces a group's content in one edit, after checking all of it. Nothing is written if a check
// fails, so the old content and state survive a refused call.
std::uint32_t Flexprofile::setGroup(const std::string& name, const FlexprofileGroupData& groupData,
                                    const std::string& source, IDiagCollector& collector) {
  DiagDataRT diag;
  // Sends the current diag to both receivers. It must run straight after the failing step, because
  // the next check reuses the same diag.
  auto collect = [&](const char* function) {
    report(diag, source, function);
    collector.addDiagnosis(diag.mainDiag, diag.detailDiag, source, "%s", diag.message);
  };
  FlexprofileGroup* group = findGroup(name, diag);
  if (group == nullptr) {
    const std::uint32_t failure = invalidGroup(name, diag);
    collect("setGroup");
    return failure;
  }
  // Every check runs and reports; the last failure is the answer.
  std::uint32_t result = flex_result::OK;
  if (const std::uint32_t r = checkRefVel(name, groupData.masterAxisRefVel, diag); flex_result::failed(r)) {
    collect("setGroup");
    result = r;
  }
  if (const std::uint32_t r = checkSegmentCount(name, groupData.segments.size(), diag); flex_result::failed(r)) {
    collect("setGroup");
    result = r;
  }
  if (const std::uint32_t r = checkEventCount(name, groupData.events.size(), diag); flex_result::failed(r)) {
    collect("setGroup");
    result = r;
  }
  if (const std::uint32_t r = checkUnits(name, groupData.units, diag); flex_result::failed(r)) {
    collect("setGroup");
    result = r;
  }
  if (flex_result::failed(result)) return result;
  // Captures by reference, which avoids a copy and is sound because change runs before this method
  // returns.
  auto change = [&groupData](FlexprofileGroupData& content) {
    content.segments = groupData.segments;
    content.segmentAddData = groupData.segmentAddData;
    content.events = groupData.events;
    content.eventAddData = groupData.eventAddData;
    content.masterAxisRefVel = groupData.masterAxisRefVel;
    content.curveSmithProfileData = groupData.curveSmithProfileData;
    // This condition is why the fields are assigned one by one: a group given without units keeps
    // those it already has.
    if (groupData.units.masterPosUnit != FLEX_UNIT_NONE) content.units = groupData.units;
  };
  if (const std::uint32_t edited = callEditMethodLock(change, *group, diag); flex_result::failed(edited)) {
    collect("setGroup");
    return edited;
  }
  return flex_result::OK;
}

// Hands out a copy of the whole content, so the caller's changes do not reach the group until it
// calls setGroup. On failure groupData is left as it was.
std::uint32_t Flexprofile::getGroup(const std::string& name, FlexprofileGroupData& groupData,
                                    const std::string& source, DiagDataRT& diag) const {
  FLEX_FIND_OR_REPORT("getGroup");
  groupData = group->content;
  return flex_result::OK;
}

std::uint32_t Flexprofile::getGroupSegments(const std::string& name,
                                            std::vector<::FML_SegmentDescriptor>& descriptors,
                                            std::vector<FlexprofileSegmentAddData>& addData,
                                            const std::string& source, DiagDataRT& diag) const {
  FLEX_FIND_OR_REPORT("getGroupSegments");
  descriptors = group->content.segments;
  addData = group->content.segmentAddData;
  return flex_result::OK;
}

std::uint32_t Flexprofile::getGroupEvents(const std::string& name,
                                          std::vector<::FML_EventDescriptor>& descriptors,
                                          std::vector<FlexprofileEventAddData>& addData, const std::string& source,
                                          DiagDataRT& diag) const {
  FLEX_FIND_OR_REPORT("getGroupEvents");
  descriptors = group->content.events;
  addData = group->content.eventAddData;
  return flex_result::OK;
}

std::uint32_t Flexprofile::getMasterAxisRefVel(const std::string& name, double& refVel, const std::string& source,
                                               DiagDataRT& diag) const {
  FLEX_FIND_OR_REPORT("getMasterAxisRefVel");
  refVel = group->content.masterAxisRefVel;
  return flex_result::OK;
}

std::uint32_t Flexprofile::getCurveSmithProfileData(const std::string& name, std::string& text,
                                                    const std::string& source, DiagDataRT& diag) const {
  FLEX_FIND_OR_REPORT("getCurveSmithProfileData");
  text = group->content.curveSmithProfileData;
  return flex_result::OK;
}

std::uint32_t Flexprofile::getGroupUnitData(const std::string& name, FlexprofileGroupUnitsData& units,
                                            const std::string& source, DiagDataRT& diag) const {
  FLEX_FIND_OR_REPORT("getGroupUnitData");
  units = group->content.units;
  return flex_result::OK;
}

std::uint32_t Flexprofile::getAccessState(const std::string& name, data::FlexProfileAccess& state,
                                          const std::string& source, DiagDataRT& diag) const {
  FLEX_FIND_OR_REPORT("getAccessState");
  state = static_cast<data::FlexProfileAccess>(group->accessState.load(std::memory_order_acquire));
  return flex_result::OK;
}

// Same lookup as the overload above, with the state given as its name for display.
std::uint32_t Flexprofile::getAccessState(const std::string& name, std::string& text, const std::string& source,
                                          DiagDataRT& diag) const {
  FLEX_FIND_OR_REPORT("getAccessState");
  text = data::flexProfileAccessText(group->accessState.load(std::memory_order_acquire));
  return flex_result::OK;
}

// Tells the state at the moment of the call. It reserves nothing: a following edit can still be
// refused if the state changes in between.
std::uint32_t Flexprofile::isEditable(const std::string& name, bool& editable, const std::string& source,
                                      DiagDataRT& diag) const {
  // Set before the lookup, so an unknown group reads as not editable as well as returning a
  // failure.
  editable = false;
  FLEX_FIND_OR_REPORT("isEditable");
  const std::uint32_t state = group->accessState.load(std::memory_order_acquire);
  // The same three states lockForEdit accepts; a change to one list needs the same change in the
  // other.
  editable = state == data::UNVALIDATED || state == data::VALID || state == data::INVALID;
  return flex_result::OK;
}

#undef FLEX_FIND_OR_REPORT
#undef FLEX_CHECK_OR_REPORT
#undef FLEX_EDIT

}  // namespace motion::sync
