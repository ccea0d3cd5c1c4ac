// A flex profile's binding to the motion-law library: creation of its
// line shaft, profile and gear, unit and law translation, validation of a
// group into the library, direct segment writes and the copy of a profile.

#include <cstring>

#include "motion/core/dia/i_dia.h"
#include "motion/flexprofile/factory.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/flexprofile.h"
#include "motion/sync/frame.h"

namespace motion::sync {

namespace {
// convertDiagLibFlexprofile chooses between these two main codes by the config column of its
// table.
constexpr std::uint32_t kMainRuntime = 0x090F2505u;
constexpr std::uint32_t kMainConfig = 0x090F0510u;
constexpr unsigned kMaster = 1;  // the library addresses a group's single master as master 1

// A result counts as failed when its top bit is set: 0x80A10001 is negative as a signed number,
// while 0x00A11004 is positive and passes.
bool libFailed(FML_Result result) { return static_cast<std::int32_t>(result) < 0; }

::FML_SegmentDescriptor defaultCamSegment() {
  ::FML_SegmentDescriptor segment{};
  // The braces above set all fields to zero, so what is not assigned here stays 0.
  segment.dGain = 360.0;
  segment.dRange = 360.0;
  segment.dLambda = 0.5;
  segment.eStepMode = 0;
  segment.eLawType = 1;  // a cam-table law, table id 1
  segment.uMaster = 1;
  return segment;
}
}  // namespace

Flexprofile::~Flexprofile() {
  // Comes before releaseLibrary, so the providers are unregistered while the library objects still
  // exist.
  unregisterFlexprofileDataProviders();
  releaseLibrary();
}

// Deletes the line shaft first, because init attaches the gear and the profile to it. The pointers
// are nulled afterwards, so init can call this before creating new objects and the destructor can
// call it again.
void Flexprofile::releaseLibrary() {
  using motion::flexprofile::Factory;
  if (m_els != nullptr) Factory::deleteEls(m_els);
  if (m_gear != nullptr) Factory::deleteGear(m_gear);
  if (m_profile != nullptr) Factory::deleteProfile(m_profile);
  m_els = nullptr;
  m_gear = nullptr;
  m_profile = nullptr;
}

// Looks the unit number up in a fixed table: 43 gives scale 5 and time 1, 72 gives scale 4 and
// time 2. An unlisted unit writes 0 to both outputs and returns FAILED, so the outputs are defined
// either way.
std::uint32_t Flexprofile::convertMotionUnitToFlexprofileUnit(motion::core::Unit unit, FML_UnitScale& scale,
                                                              FML_UnitTime& time) {
  struct Row {
    std::uint32_t scale;
    std::uint32_t time;
    std::initializer_list<std::uint32_t> units;
  };
  static const Row rows[] = {
      {5, 0, {3}},           {6, 0, {13}},           {3, 0, {21}},           {2, 0, {23}},
      {4, 0, {34, 35}},      {5, 1, {43, 81, 115}},  {5, 2, {44, 82, 116}},  {6, 1, {51, 89, 123}},
      {6, 2, {52}},          {3, 1, {61, 96, 130}},  {3, 2, {62, 97, 131}},  {2, 1, {63, 98, 132}},
      {2, 2, {64, 99, 133}}, {4, 1, {71, 106, 140}}, {4, 2, {72, 107, 141}},
  };
  for (const Row& row : rows) {
    for (std::uint32_t u : row.units) {
      if (u == static_cast<std::uint32_t>(unit)) {
        scale = row.scale;
        time = row.time;
        return flex_result::OK;
      }
    }
  }
  scale = 0;
  time = 0;
  return flex_result::FAILED;
}

// The user law is the index into the table: 8 gives 0x0800, 21 gives 0x2000 and 38, the last,
// gives 0x8300. From 39 on the call fails and lawType is not written.
std::uint32_t Flexprofile::getFlexprofileLawForUserLaw(FlexProfileSegmentLawType law, FML_SegmentLawType& lawType) {
  static const std::uint32_t codes[] = {
      0x0000, 0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800, 0x0900,  // 0..9
      0x0A00, 0x0B00, 0x0C00, 0x0D00, 0x0E00, 0x0F00, 0x1000, 0x1100, 0x1200, 0x1300,  // 10..19
      0x1400, 0x2000, 0x2100, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x4500, 0x5000,  // 20..29
      0x6000, 0x6100, 0x7000, 0x7100, 0x7200, 0x8000, 0x8100, 0x8200, 0x8300,          // 30..38
  };
  // The bound comes from the array itself, so appended laws are covered. The order of entries is
  // what gives a law its code, so none may be inserted in the middle.
  if (law >= sizeof codes / sizeof codes[0]) return flex_result::FAILED;
  lawType = codes[law];
  return flex_result::OK;
}

// Translates a library result into main and detail codes and leaves the message alone; the caller
// sets the text, before or after, but ahead of sending. Example: 0x80A11013 gives the runtime main
// code with detail 0x0C550602.
void Flexprofile::convertDiagLibFlexprofile(FML_Result result, DiagDataRT& diag) {
  struct Row {
    FML_Result result;
    bool config;
    std::uint32_t detail;
    // Many results share detail 0x0C550608; the trace text is then what tells them apart. Null
    // means no trace is written.
    const char* trace;
  };
  static const Row rows[] = {
      {0x00A11004u, false, 0x0C550608u, "Calculation error: Profile is not active."},
      {0x80A10001u, false, 0x0C550608u, "Lib.Flexprofile error: Unexpected."},
      {0x80A10002u, false, 0x0C550608u, "Lib.Flexprofile error: Not implemented."},
      {0x80A10003u, false, 0x0C550608u, "Lib.Flexprofile error: Out of memory."},
      {0x80A10004u, false, 0x0C550608u, "Lib.Flexprofile error: Invalid argument."},
      {0x80A10005u, false, 0x0C550608u, "Lib.Flexprofile error: No interface."},
      {0x80A10006u, false, 0x0C550608u, "Lib.Flexprofile error: Pointer invalid."},
      {0x80A10007u, false, 0x0C550608u, "Lib.Flexprofile error: Handle invalid."},
      {0x80A10008u, false, 0x0C550608u, "Lib.Flexprofile error: Abort."},
      {0x80A10009u, false, 0x0C550608u, "Lib.Flexprofile error: Fail."},
      {0x80A1000Au, false, 0x0C550608u, "Lib.Flexprofile error: Access denied."},
      {0x80A1000Bu, false, 0x0C550608u, "Lib.Flexprofile error: Pending."},
      {0x80A11001u, false, 0x0C550600u, nullptr},
      {0x80A11002u, false, 0x0C550601u, nullptr},
      {0x80A11003u, false, 0x0C550606u, nullptr},
      {0x80A11005u, false, 0x0C550608u, "Calculation error: The current segment is invalid."},
      {0x80A11006u, true, 0x0C550609u, nullptr},
      {0x80A11007u, true, 0x0C55060Au, nullptr},
      {0x80A11008u, true, 0x0C55060Bu, nullptr},
      {0x80A11009u, true, 0x0C55060Cu, nullptr},
      {0x80A1100Au, true, 0x0C55060Du, nullptr},
      {0x80A1100Bu, true, 0x0C55060Eu, nullptr},
      {0x80A1100Cu, true, 0x0C55060Fu, nullptr},
      {0x80A1100Du, true, 0x0C550610u, nullptr},
      {0x80A1100Eu, true, 0x0C550612u, nullptr},
      {0x80A1100Fu, true, 0x0C550613u, nullptr},
      {0x80A11010u, true, 0x0C550614u, nullptr},
      {0x80A11011u, false, 0x0C550603u, nullptr},
      {0x80A11013u, false, 0x0C550602u, nullptr},
      {0x80A11014u, true, 0x0C55061Bu, nullptr},
      {0x80A11015u, true, 0x0C550618u, nullptr},
      {0x80A11016u, true, 0x0C550619u, nullptr},
      {0x80A11017u, true, 0x0C550608u, "Config error: Invalid master."},
      {0x80A11018u, true, 0x0C55061Au, nullptr},
      {0x80A11019u, true, 0x0C550615u, nullptr},
      {0x80A1101Au, true, 0x0C550616u, nullptr},
      {0x80A1101Cu, false, 0x0C550608u, "Calculation error: Profile error."},
      {0x80A1101Du, true, 0x0C55061Du, nullptr},
      {0x80A1101Eu, true, 0x0C55061Eu, nullptr},
      {0x80A1101Fu, true, 0x0C55061Fu, nullptr},
      {0x80A11020u, false, 0x0C550604u, nullptr},
      {0x80A11021u, false, 0x0C550605u, nullptr},
      {0x80A11022u, false, 0x0C550608u, "Calculation error: Camtable counter out of range."},
      {0x80A11023u, false, 0x0C550608u, "Calculation error: Camtable already in use."},
      {0x80A11024u, true, 0x0C550617u, nullptr},
      {0x80A11025u, true, 0x0C55061Cu, nullptr},
      {0x80A11026u, false, 0x0C550607u, nullptr},
      {0x80A11027u, false, 0x0C550608u, "Calculation error: Skipped too much steps."},
      {0x80A11028u, true, 0x0C550611u, nullptr},
      {0x80A11029u, false, 0x0C550636u, "Calculation error: Shannon check failed."},
      {0x80A1102Au, false, 0x0C550608u, "Calculation error: Runtime check failed."},
  };
  for (const Row& row : rows) {
    if (row.result != result) continue;
    diag.mainDiag = row.config ? kMainConfig : kMainRuntime;
    diag.detailDiag = row.detail;
    if (row.trace != nullptr) SYNC_TRACE_ERR("%s", row.trace);
    return;
  }
  // Reached by results the table does not list; they get the general runtime codes.
  diag.mainDiag = kMainRuntime;
  diag.detailDiag = 0x0C550608u;
  SYNC_TRACE_ERR("%s", "Calculation error: Default case failed.");
}

// Creates the line shaft, profile and gear, joins them, connects the cam tables and opens the
// groups. After a failure the objects made so far stay in the members, where the next init or the
// destructor frees them.
std::uint32_t Flexprofile::init(motion::core::dia::IDia* dia, const std::string& uri) {
  using motion::flexprofile::Factory;
  m_dia = dia;
  if (dia == nullptr) {
    SYNC_TRACE_ERR("Init of flexprofile failed. Diagnosis pointer is invalid.");
    return flex_result::FAILED;
  }
  m_uri = uri;
  setTrace();
  // Frees objects from an earlier init, whose pointers would otherwise be overwritten and lost.
  releaseLibrary();
  m_els = Factory::createEls();
  if (m_els == nullptr) {
    SYNC_TRACE_ERR("Init of flexprofile failed. ELS pointer is invalid.");
    return flex_result::FAILED;
  }
  m_profile = Factory::createProfile();
  if (m_profile == nullptr) {
    SYNC_TRACE_ERR("Init of flexprofile failed. Profile pointer is invalid.");
    return flex_result::FAILED;
  }
  m_gear = Factory::createGear();
  if (m_gear == nullptr) {
    SYNC_TRACE_ERR("Init of flexprofile failed. Gear pointer is invalid.");
    return flex_result::FAILED;
  }
  if (libFailed(m_els->attachProfile(m_profile))) {
    SYNC_TRACE_ERR("Init of flexprofile failed. Could not attach profile to ELS.");
    return flex_result::FAILED;
  }
  if (libFailed(m_els->attachGear(m_gear))) {
    SYNC_TRACE_ERR("Init of flexprofile failed. Could not attach gear to ELS.");
    return flex_result::FAILED;
  }
  // Kept in a member because the profile receives a raw pointer to the same object below. The
  // destructor deletes the profile in its body, before this member lets go.
  m_camTableMgr = Frame::getInstance().getCamTableMgr();
  // The cast gives null for a missing manager and for one without the cam data interface. Neither
  // is an error; the profile then gets no cam data.
  if (auto* camData = dynamic_cast<motion::flexprofile::ICamData*>(m_camTableMgr.get()); camData != nullptr) {
    if (libFailed(m_profile->setCamData(camData))) return flex_result::FAILED;
  }
  // The smaller of the library's group count and the slot count decides. With 2 library groups,
  // "0" and "1" are created; groups that already exist keep their content.
  for (unsigned i = 0; i < m_profile->numGroups() && i < FLEX_MAX_GROUPS; ++i) {
    DiagDataRT diag;
    const std::uint32_t created = createGroup(std::to_string(i), "flexprofile::init", diag);
    if (flex_result::failed(created)) return created;
  }
  registerFlexprofileDataProviders();
  return flex_result::OK;
}

// Passes the units on to the line shaft. Problems are traced but not returned, so validate
// continues with its own checks regardless.
void Flexprofile::configureUnits(const FlexprofileGroupUnitsData& units) {
  if (m_els == nullptr) return;
  FML_UnitScale scale = 0;
  FML_UnitTime time = 0;
  if (flex_result::failed(convertMotionUnitToFlexprofileUnit(units.masterPosUnit, scale, time))) {
    SYNC_TRACE_ERR("Determine Master Unit for Position not possible");
  }
  if (libFailed(m_els->setMasterUnit(0, scale, time))) SYNC_TRACE_ERR("Setting Master Unit for Position not possible");
  // One conversion serves three settings: scale and time of the master velocity unit are also used
  // for acceleration and jerk. With unit 72, derivations 1, 2 and 3 all receive scale 4 and time
  // 2.
  if (flex_result::failed(convertMotionUnitToFlexprofileUnit(units.masterVelUnit, scale, time))) {
    SYNC_TRACE_ERR("Determine Master Unit for Velocity not possible");
  }
  if (libFailed(m_els->setMasterUnit(1, scale, time))) SYNC_TRACE_ERR("Setting Master Unit for Velocity not possible");
  if (libFailed(m_els->setMasterUnit(2, scale, time))) {
    SYNC_TRACE_ERR("Setting Master Unit for Acceleration not possible");
  }
  if (libFailed(m_els->setMasterUnit(3, scale, time))) SYNC_TRACE_ERR("Setting Master Unit for Jerk not possible");
  struct Slave {
    motion::core::Unit unit;
    FML_UnitDerivation derivation;
    const char* determine;
    const char* setting;
  };
  const Slave slaves[] = {
      {units.slavePosUnit, 0, "Determine Slave Unit for Position not possible",
       "Setting Slave Unit for Position not possible"},
      {units.slaveVelUnit, 1, "Determine Slave Unit for Velocity not possible",
       "Setting Slave Unit for Velocity not possible"},
      {units.slaveAccUnit, 2, "Determine Slave Unit for Acceleration not possible",
       "Setting Slave Unit for Acceleration not possible"},
      {units.slaveJerkUnit, 3, "Determine Slave Unit for Jerk not possible", "Setting Slave Unit for Jerk not possible"},
  };
  // scale and time are rewritten for each entry, so nothing carries over from the master. A unit
  // that cannot be converted is passed on as 0 and 0.
  for (const Slave& slave : slaves) {
    if (flex_result::failed(convertMotionUnitToFlexprofileUnit(slave.unit, scale, time))) {
      SYNC_TRACE_ERR("%s", slave.determine);
    }
    if (libFailed(m_els->setSlaveUnit(slave.derivation, scale, time))) SYNC_TRACE_ERR("%s", slave.setting);
  }
}

// Fills in the law the library will see, from the user's law or from a point table's name. On
// failure it has already called report, so callers must not send the same diagnosis again.
std::uint32_t Flexprofile::resolveLawTypeForSegment(::FML_SegmentDescriptor& descriptor,
                                                    const FlexprofileSegmentAddData& addData, const std::string& name,
                                                    const std::string& source, DiagDataRT& diag) {
  if (addData.law == FLEX_LAW_POINT_TABLE) {
    std::shared_ptr<ICamTableMgr> tables = Frame::getInstance().getCamTableMgr();
    unsigned id = 0;
    // The id is looked up by name each time, so the stored name, not an earlier id, decides which
    // table is used.
    if (!tables || !tables->getIdForName(addData.pointTableName, id)) {
      diag.mainDiag = kMainConfig;
      diag.detailDiag = 0x0C550629u;
      diag.setMessage("Profile: %s, PointTable: %s", name.c_str(), addData.pointTableName.c_str());
      report(diag, source, "resolveLawTypeForSegment");
      return flex_result::FAILED;
    }
    // The table id goes into the low byte. The codes from getFlexprofileLawForUserLaw have a low
    // byte of zero, so ids 1 to 255 cannot be mistaken for one of them.
    descriptor.eLawType = id & 0xFFu;
    return flex_result::OK;
  }
  FML_SegmentLawType lawType = 0;
  if (flex_result::failed(getFlexprofileLawForUserLaw(addData.law, lawType))) {
    diag.mainDiag = kMainConfig;
    diag.detailDiag = 0x0C550618u;
    diag.setMessage("Profile: %s", name.c_str());
    report(diag, source, "resolveLawTypeForSegment");
    return flex_result::FAILED;
  }
  descriptor.eLawType = lawType;
  return flex_result::OK;
}

std::uint32_t Flexprofile::resolveLawTypeForFlexprofile(std::vector<::FML_SegmentDescriptor>& segments,
                                                        const std::vector<FlexprofileSegmentAddData>& addData,
                                                        const std::string& name, const std::string& source,
                                                        DiagDataRT& diag) {
  // Pairs segments and extra data by index and stops at the shorter list, which is why validate
  // compares the lengths first. At the first failure the segments before it have already been
  // changed.
  for (std::size_t i = 0; i < segments.size() && i < addData.size(); ++i) {
    const std::uint32_t result = resolveLawTypeForSegment(segments[i], addData[i], name, source, diag);
    if (flex_result::failed(result)) return result;
  }
  return flex_result::OK;
}

// Loads a group into the library and has it checked there. It continues after a failure, so one
// call can collect findings on velocity, segments and events together. It does not touch the
// access state; that is left to validate.
std::uint32_t Flexprofile::validateGroupDataInFlexLib(unsigned index, const FlexprofileGroupData& groupData,
                                                      const std::string& name, const std::string& source,
                                                      IDiagCollector& collector) {
  DiagDataRT diag;
  // Sets codes and sends at once, so the message has to be written to diag before the call.
  auto fail = [&](FML_Result result) {
    convertDiagLibFlexprofile(result, diag);
    report(diag, source, "validateGroupDataInFlexLib");
    collector.addDiagnosis(diag.mainDiag, diag.detailDiag, source, "%s", diag.message);
  };
  if (m_profile == nullptr) {
    fail(0x80A10006u);  // no library objects: pointer invalid
    return flex_result::FAILED;
  }
  bool ok = true;
  if (const FML_Result r = m_profile->setMasterNomVel(kMaster, groupData.masterAxisRefVel); libFailed(r)) {
    diag.setMessage("Profile: %s", name.c_str());
    fail(r);
    ok = false;
  }
  const auto count = static_cast<unsigned>(groupData.segments.size());
  if (const FML_Result r = m_profile->changeSegmentGroup(count, index, groupData.segments.data()); libFailed(r)) {
    diag.setMessage("Profile: %s", name.c_str());
    fail(r);
    ok = false;
  } else {
    // The profile check runs just when the library took the segments; otherwise it would not be
    // checking this group's new data. errStep receives the segment to name in the message.
    unsigned errStep = 0;
    if (const FML_Result c = m_profile->checkProfileGroup(index, &errStep); libFailed(c)) {
      diag.setMessage("Profile: %s. Segment:  %u", name.c_str(), errStep);
      fail(c);
      ok = false;
    }
  }
  unsigned errEvent = 0;
  const auto events = static_cast<unsigned>(groupData.events.size());
  if (const FML_Result r = m_profile->changeEventGroup(events, index, groupData.events.data(), &errEvent);
      libFailed(r)) {
    diag.setMessage("Profile: %s. Number of error event:  %u", name.c_str(), errEvent);
    fail(r);
    ok = false;
  }
  return ok ? flex_result::OK : flex_result::FAILED;
}

// Takes the group to IN_VALIDATION, sets the units, resolves the laws, loads the library and ends
// in VALID or INVALID. While it runs, lockForEdit refuses the group, so the content cannot be
// edited halfway through.
std::uint32_t Flexprofile::validate(const std::string& name, const std::string& source, IDiagCollector& collector) {
  DiagDataRT diag;
  auto collect = [&](const char* function) {
    report(diag, source, function);
    collector.addDiagnosis(diag.mainDiag, diag.detailDiag, source, "%s", diag.message);
  };
  FlexprofileGroup* group = findGroup(name, diag);
  if (group == nullptr) {
    const std::uint32_t failure = invalidGroup(name, diag);
    collect("validate");
    return failure;
  }
  // A group locked for running is answered with OK and left as it is, so it is neither reloaded
  // nor taken out of its state.
  if (group->accessState.load(std::memory_order_acquire) == data::LOCKED_FOR_RUN) return flex_result::OK;
  std::uint32_t result = flex_result::OK;
  // Tries each state that may be validated. A group being edited or already in validation matches
  // none of them, and the last refusal is reported.
  for (std::uint32_t from : {data::UNVALIDATED, data::VALID, data::INVALID}) {
    result = checkAndSetAccessState(*group, from, data::IN_VALIDATION, diag);
    if (!flex_result::failed(result)) break;
  }
  if (flex_result::failed(result)) {
    diag.setMessage("Profile: %s", name.c_str());
    collect("validate");
    return result;
  }
  FlexprofileGroupData& content = group->content;
  configureUnits(content.units);
  // Resolving pairs the lists by index, so unequal lengths would leave segments without a law.
  if (content.segmentAddData.size() != content.segments.size()) {
    diag.mainDiag = kMainConfig;
    diag.detailDiag = 0x0C550609u;
    diag.setMessage("Profile: %s", name.c_str());
    collect("validate");
    group->accessState.store(data::INVALID, std::memory_order_release);
    return flex_result::FAILED;
  }
  // Writes into the stored segments, not a copy, so a later getGroup returns the resolved law
  // types.
  if (const std::uint32_t resolved =
          resolveLawTypeForFlexprofile(content.segments, content.segmentAddData, name, source, diag);
      flex_result::failed(resolved)) {
    // Adds to the collector without calling collect, because the resolving method has already
    // reported this diagnosis.
    collector.addDiagnosis(diag.mainDiag, diag.detailDiag, source, "%s", diag.message);
    // From here on each exit has to store a final state. A group left in IN_VALIDATION could be
    // neither edited nor validated again.
    group->accessState.store(data::INVALID, std::memory_order_release);
    return resolved;
  }
  unsigned index = 0;
  validateGroupName(name, index);
  if (flex_result::failed(validateGroupDataInFlexLib(index, content, name, source, collector))) {
    group->accessState.store(data::INVALID, std::memory_order_release);
    return flex_result::FAILED;
  }
  // A plain store is enough, since this call owns the group while it is IN_VALIDATION.
  group->accessState.store(data::VALID, std::memory_order_release);
  return flex_result::OK;
}

// Replaces all segments of a group with this one and writes it straight to the library. The group
// ends as UNVALIDATED, because no profile check is made here. If the law or the library fails it
// ends as INVALID, with the new segment already stored.
std::uint32_t Flexprofile::setSegmentToFlexLib(const std::string& name, const ::FML_SegmentDescriptor& descriptor,
                                               const FlexprofileSegmentAddData& addData, const std::string& source,
                                               DiagDataRT& diag) {
  FlexprofileGroup* group = findGroup(name, diag);
  if (group == nullptr) {
    const std::uint32_t failure = invalidGroup(name, diag);
    report(diag, source, "setSegmentToFlexLib");
    return failure;
  }
  if (const std::uint32_t locked = lockForEdit(*group, diag); flex_result::failed(locked)) {
    report(diag, source, "setSegmentToFlexLib");
    return locked;
  }
  group->content.segments.assign(1, descriptor);
  group->content.segmentAddData.assign(1, addData);
  if (const std::uint32_t resolved =
          resolveLawTypeForSegment(group->content.segments[0], group->content.segmentAddData[0], name, source, diag);
      flex_result::failed(resolved)) {
    group->accessState.store(data::INVALID, std::memory_order_release);
    return resolved;
  }
  unsigned index = 0;
  validateGroupName(name, index);
  const FML_Result r =
      m_profile != nullptr ? m_profile->changeSegmentGroup(1, index, group->content.segments.data()) : 0x80A10006u;
  if (libFailed(r)) {
    convertDiagLibFlexprofile(r, diag);
    diag.setMessage("Profile: %s", name.c_str());
    report(diag, source, "setSegmentToFlexLib");
    group->accessState.store(data::INVALID, std::memory_order_release);
    return flex_result::FAILED;
  }
  if (const std::uint32_t released = releaseAfterEdit(*group, diag); flex_result::failed(released)) {
    report(diag, source, "setSegmentToFlexLib");
    return released;
  }
  return flex_result::OK;
}

// Gives each present group one default cam segment, in the library as well as in its content. It
// stops at the first failure, and groups handled before that keep the new segment.
std::uint32_t Flexprofile::setCamSegmentToFlexLib(const std::string& source, DiagDataRT& diag) {
  for (unsigned index = 0; index < FLEX_MAX_GROUPS; ++index) {
    if (!m_groups[index].present.load(std::memory_order_acquire)) continue;
    FlexprofileGroup& group = m_groups[index].group;
    if (const std::uint32_t locked = lockForEdit(group, diag); flex_result::failed(locked)) {
      report(diag, source, "setCamSegmentToFlexLib");
      return locked;
    }
    FlexprofileSegmentAddData addData;
    // The descriptor already names table 1, and the law is not resolved here, so that value
    // reaches the library unchanged.
    addData.law = 8;
    group.content.segments.assign(1, defaultCamSegment());
    group.content.segmentAddData.assign(1, addData);
    const FML_Result r =
        m_profile != nullptr ? m_profile->changeSegmentGroup(1, index, group.content.segments.data()) : 0x80A10006u;
    if (libFailed(r)) {
      convertDiagLibFlexprofile(r, diag);
      diag.setMessage("Profile: %d", static_cast<int>(index));
      report(diag, source, "setCamSegmentToFlexLib");
      group.accessState.store(data::INVALID, std::memory_order_release);
      return flex_result::FAILED;
    }
    if (const std::uint32_t released = releaseAfterEdit(group, diag); flex_result::failed(released)) {
      report(diag, source, "setCamSegmentToFlexLib");
      return released;
    }
  }
  return flex_result::OK;
}

// Points a group's single segment at a given cam table and checks the result in the library,
// taking the group directly to VALID. It fills the codes in diag but does not report, so that is
// up to the caller.
std::uint32_t Flexprofile::configCamIn(unsigned groupIndex, unsigned camTableId, const std::string& pointTableName,
                                       DiagDataRT& diag) {
  if (groupIndex >= FLEX_MAX_GROUPS || !m_groups[groupIndex].present.load(std::memory_order_acquire)) {
    diag.mainDiag = kMainConfig;
    diag.detailDiag = 0x0C550606u;
    return flex_result::GROUP_INVALID;
  }
  FlexprofileGroup& group = m_groups[groupIndex].group;
  if (const std::uint32_t locked = lockForEdit(group, diag); flex_result::failed(locked)) return locked;
  FlexprofileGroupData& content = group.content;
  // Ends the edit as INVALID. Once the lock is held the group must be given a new state on each
  // way out.
  auto invalid = [&](std::uint32_t detail) {
    diag.mainDiag = kMainConfig;
    diag.detailDiag = detail;
    group.accessState.store(data::INVALID, std::memory_order_release);
    return flex_result::FAILED;
  };
  // Requires exactly one segment with its extra data, the shape setCamSegmentToFlexLib leaves
  // behind.
  if (content.segments.size() != 1 || content.segmentAddData.size() != 1) return invalid(0x0C550609u);
  if (camTableId == 0) return invalid(0x0C550629u);
  // Law and table name are stored along with the id, so a later validate finds the same table by
  // its name.
  content.segmentAddData[0].law = FLEX_LAW_POINT_TABLE;
  content.segmentAddData[0].pointTableName = pointTableName;
  content.segments[0].eLawType = camTableId & 0xFFu;
  // Starts as pointer invalid, so a missing profile ends in the failure branch. Below, each
  // library call runs just when the one before it succeeded, and r keeps the first failure.
  FML_Result r = 0x80A10006u;
  if (m_profile != nullptr) {
    r = m_profile->setMasterNomVel(kMaster, content.masterAxisRefVel);
    if (!libFailed(r)) r = m_profile->modifySegmentCamTable(static_cast<unsigned short>(groupIndex), 0, &content.segments[0]);
    unsigned errStep = 0;
    if (!libFailed(r)) r = m_profile->checkProfileGroup(groupIndex, &errStep);
  }
  if (libFailed(r)) {
    convertDiagLibFlexprofile(r, diag);
    group.accessState.store(data::INVALID, std::memory_order_release);
    return flex_result::FAILED;
  }
  group.accessState.store(data::VALID, std::memory_order_release);
  return flex_result::OK;
}

// An object of another class is ignored without an error, leaving this one unchanged.
IFlexprofile& Flexprofile::operator=(const IFlexprofile& other) {
  if (const auto* flex = dynamic_cast<const Flexprofile*>(&other); flex != nullptr) *this = *flex;
  return *this;
}

// Copies the groups of other by name, while the diagnosis object, address and library objects stay
// this object's own. Groups that exist here but not in other are kept. A group that fails is
// traced and skipped, so the copy can be partial.
Flexprofile& Flexprofile::operator=(const Flexprofile& other) {
  if (&other == this) return *this;
  std::vector<std::string> names;
  other.getAllGroupNames(names);
  const std::string axis = m_dia != nullptr ? m_dia->getObjName() : std::string();
  for (const std::string& name : names) {
    DiagDataRT diag;
    unsigned index = 0;
    if (!validateGroupName(name, index)) continue;
    if (!m_groups[index].present.load(std::memory_order_acquire)) {
      if (flex_result::failed(createGroup(name, "flexprofile::init", diag))) {
        SYNC_TRACE_ERR("Creation of Flexprofile group %s for axis %s failed", name.c_str(), axis.c_str());
        continue;
      }
    }
    FlexprofileGroupData content;
    if (const std::uint32_t read = other.getGroup(name, content, "flexprofile::init", diag);
        flex_result::failed(read)) {
      SYNC_TRACE_ERR("Reading of Flexprofile group %s for axis %s failed, Res: 0x%x", name.c_str(), axis.c_str(), read);
      continue;
    }
    DiagCollector collector;
    // Goes through setGroup, so the usual checks and the edit lock apply, and units are kept if
    // the source has none.
    if (const std::uint32_t written = setGroup(name, content, "flexprofile::init", collector);
        flex_result::failed(written)) {
      SYNC_TRACE_ERR("Writing of Flexprofile group %s for axis %s failed, Res: 0x%x", name.c_str(), axis.c_str(),
                     written);
      continue;
    }
    data::FlexProfileAccess state = data::INVALID;
    // The access state itself is not copied. A VALID source group is validated again here, which
    // loads it into this object's library; one in another state, such as LOCKED_FOR_RUN, stays
    // UNVALIDATED after the write.
    if (!flex_result::failed(other.getAccessState(name, state, "flexprofile::init", diag)) && state == data::VALID) {
      validate(name, "flexprofile::init", collector);
    }
  }
  return *this;
}

}  // namespace motion::sync
