/*
 * Checks the path of a command against zones given in four coordinate systems. Two preparation
 * jobs share m_pathLines: the first stores the command's start and end in PCS, the second
 * transforms the lines into the system of each zone list and tests them, reporting the first
 * violation as a diagnosis. checkLinePCS runs the same test silently on one given line by
 * exchanging the shared lines for the duration of the call. Both ways also write the tolerance and
 * the violation fields, so they must not run at the same time on one object.
 */
#include "motion/core/job/geometry/job_obj_safe_zones.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"
#include "motion/core/unit_helper.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/geometry/job_obj_safe_zones";
constexpr std::uint32_t kMainSafeZone = 0x090F2034u;

// The names are looked up by enum value, so their order has to follow cmd::CoordSys. The unsigned
// cast sends negative values to the fallback text as well.
const char* coordSysName(cmd::CoordSys c) {
  static const char* const names[] = {"UNDEF", "PCS", "TCP", "CCS", "WCS", "MCSF", "MCS", "ACS", "FCS", "TCS"};
  const auto i = static_cast<std::uint32_t>(c);
  return i < 10 ? names[i] : "Unknown coordinate system";
}

// X, Y, Z and all 16 axis values within 1e-6.
bool samePlace(const cmd::KinPose& a, const cmd::KinPose& b) {
  for (int i = 0; i < 3; ++i) {
    // Written as a negated "less than" so that a NaN difference counts as a movement and the check
    // is not skipped. Orientation is not compared: a command that only turns counts as staying in
    // place.
    if (!(std::fabs(a.pos[i] - b.pos[i]) < 1e-6)) return false;
  }
  for (std::size_t i = 0; i < a.addAxes.size(); ++i) {
    if (!(std::fabs(a.addAxes[i] - b.addAxes[i]) < 1e-6)) return false;
  }
  return true;
}

}  // namespace

// The object offers itself as interface through this pointer. createNew builds a new object
// instead of copying, so the new one refers to itself and not to its prototype.
JobObjSafeZones::JobObjSafeZones() { m_safeZonesItf.set(this); }

JobObjSafeZones* JobObjSafeZones::createNew() const { return new (std::nothrow) JobObjSafeZones(); }

MotionResult JobObjSafeZones::setJobData(const IContainer* data) {
  const auto* opt = containerCast<OptSafeZonesJD>(data);
  if (opt == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  const OptionSafeZones& o = opt->get();
  m_zonesPCS = o.pcsZones;
  m_zonesWCS = o.wcsZones;
  m_zonesMCS = o.mcsZones;
  m_zonesACS = o.acsZones;
  m_optSafeZones.set(o);
  return JOB_OK;
}

// Lists the zone names in the order PCS, WCS, MCS, ACS, for example "safeZones(a,b)", or
// "safeZones()" without zones.
std::string JobObjSafeZones::getJobString() const {
  std::string s = "safeZones(";
  bool first = true;
  for (const auto* list : {&m_zonesPCS, &m_zonesWCS, &m_zonesMCS, &m_zonesACS}) {
    for (const OptionSingleSafeZone& z : *list) {
      if (!first) s += ",";
      s += z.name;
      first = false;
    }
  }
  return s + ")";
}

MotionResult JobObjSafeZones::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  if (type == JOBLIST_PREPARATION) {
    // The two jobs sit in separate sections because the check needs the lines that the init job
    // stores.
    list->addJob([this]() { return initPathLinesJob(); }, "JobObjSafeZones::initPathLinesJob()",
                 SectionNameList::g_safeZoneInit.id);
    list->addJob([this]() { return doSafeZoneCheckJob(); }, "JobObjSafeZones::doSafeZoneCheckJob()",
                 SectionNameList::g_safeZoneCheck.id);
    return JOB_OK;
  }
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjSafeZones::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const MotionResult a =
      publishJobData(*handler, SectionNameList::g_cmdData, "JobObjSafeZones::registerOutputs()", m_safeZonesItf);
  // The lines are published as mutable from the init section on; the check accepts any number of
  // them.
  const MotionResult b = handler->registerPublishMutable(SafeZoneLinesJD::getMyID(), &SectionNameList::g_safeZoneInit,
                                                         "JobObjSafeZones::initPathLinesJob()", m_pathLines);
  return isMotionFailure(a) ? a : isMotionFailure(b) ? b : JOB_OK;
}

MotionResult JobObjSafeZones::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const IContainer* cmdC = nullptr;
  const IContainer* objC = nullptr;
  const MotionResult r1 = handler->readWhenAvailable(NamedType<cmd::ICmd*, ICmdPtr___t>::getMyID(),
                                                     &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, cmdC);
  const MotionResult r2 = handler->readWhenAvailable(NamedType<IObj*, IObjPtr___t>::getMyID(),
                                                     &SectionNameList::g_objData, SECTION_MATCH_EXACT, objC);
  const MotionResult r3 = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT,
                                      "JobObjSafeZones::initPathLinesJob()", m_geometryRead);
  const MotionResult r4 = readJobData(*handler, SectionNameList::g_safeZoneCheck, SECTION_MATCH_EARLIER,
                                      "JobObjSafeZones::doSafeZoneCheckJob()", m_kinAxsCfg);
  // All four requests are made before the first failure is returned.
  for (const MotionResult r : {r1, r2, r3, r4}) {
    if (isMotionFailure(r)) return r;
  }
  const auto* cmdData = containerCast<NamedType<cmd::ICmd*, ICmdPtr___t>>(cmdC);
  const auto* objData = containerCast<NamedType<IObj*, IObjPtr___t>>(objC);
  // From here on a missing link only leaves its member null, and the method still succeeds. The
  // users handle that themselves: without m_dia nothing is reported, without m_kinUnitCfg values
  // may be shown unconverted, without m_safeAreaData no zone name is stored, and without m_kinCmd
  // a transformation returns JOB_E_NULL.
  cmd::ICmd* command = cmdData != nullptr ? cmdData->get() : nullptr;
  m_kinCmd = command != nullptr ? command->toIKinCmd() : nullptr;
  IObj* obj = objData != nullptr ? objData->get() : nullptr;
  m_dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  cfg::IKinCfg* kinCfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  m_kinUnitCfg = kinCfg != nullptr ? kinCfg->getKinUnitCfg() : nullptr;
  data::IKinData* kinData = kin != nullptr ? kin->getData() : nullptr;
  m_safeAreaData = kinData != nullptr ? kinData->getKinSafeAreaData() : nullptr;
  return JOB_OK;
}

void JobObjSafeZones::report(std::uint32_t detail, const char* function, std::uint32_t line, const char* format, ...) {
  if (m_dia == nullptr) {
    return;
  }
  char text[256];
  va_list args;
  va_start(args, format);
  // Longer texts are cut to 255 characters plus the terminating zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  dia::CmdSourceInfoInternal source{};
  const cmd::ICmd* command = m_kinCmd != nullptr ? m_kinCmd->toICmd() : nullptr;
  const cmd::ICmdFrame* frame = command != nullptr ? command->getFrame() : nullptr;
  if (frame != nullptr) {
    source = frame->getSourceInfo();
  }
  // The finished text goes in as an argument of "%s", so a percent sign in a zone name is not read
  // as a format again.
  m_dia->setNewDiag(kMainSafeZone, detail, source, TRACE_FILE, function, line, "%s", text);
}

// Finds a value and unit for messages: for ACS the unit of the axis itself, otherwise or failing
// that the position unit of the kinematics.
double JobObjSafeZones::display(double value, int i, cmd::CoordSys system, const char*& unit) const {
  unit = "";
  Unit u = UNIT_NONE;
  bool have = false;
  if (system == cmd::CoordSys::ACS && m_kinAxsCfg != nullptr) {
    const cfg::IAxsCfg* axs = m_kinAxsCfg->get().cfg[static_cast<std::size_t>(i)];
    if (axs != nullptr && axs->getUnitCfg() != nullptr) {
      u = axs->getUnitCfg()->getUnit(UnitValueType::POSITION);
      have = true;
    }
  }
  if (!have && m_kinUnitCfg != nullptr) {
    u = m_kinUnitCfg->getPosUnit(static_cast<unsigned>(i));
    have = true;
  }
  double v = value;
  const char* text = have ? UnitHelper::unitToString(u) : nullptr;
  // If there is no unit text or the conversion fails, the original value is returned with an empty
  // unit, so that number and unit match in the message.
  if (text == nullptr || !UnitHelper::convertFromSI(u, v)) {
    return value;
  }
  unit = text;
  return v;
}

// Transforms a PCS pose to the target system in place. The pose is replaced only on success, so on
// failure the message below can still show the position that was refused.
JobResult JobObjSafeZones::transformPosBwd(cmd::KinPose& pose, cmd::CoordSys target) {
  if (m_kinCmd == nullptr) {
    return JOB_E_NULL;
  }
  cmd::KinPose out;
  const JobResult r = m_kinCmd->runBwdTrafoJobList(pose, out, cmd::CoordSys::PCS, target);
  if (isMotionSuccess(r)) {
    pose = out;
    return JOB_OK;
  }
  // This result gets its own detail number and no position; other failures name the position and
  // the target.
  if (r == JOB_E_POSE_NOT_TRANSFORMABLE) {
    report(0x0C5604A1u, "transformPosBwd", __LINE__, "%s", "");
  } else {
    const char* u[3];
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = display(pose.pos[i], i, cmd::CoordSys::PCS, u[i]);
    report(0x0C550334u, "transformPosBwd", __LINE__, "pos: (%f%s;%f%s;%f%s), target coordinate system: %s", v[0], u[0],
           v[1], u[1], v[2], u[2], coordSysName(target));
  }
  return r;
}

JobResult JobObjSafeZones::transformPosFwd(cmd::KinPose& pose) {
  if (m_kinCmd == nullptr) {
    return JOB_E_NULL;
  }
  cmd::KinPose out;
  const JobResult r = m_kinCmd->runFwdTrafoJobList(pose, out, cmd::CoordSys::ACS, cmd::CoordSys::PCS);
  if (isMotionSuccess(r)) {
    pose = out;
    return JOB_OK;
  }
  if (r == JOB_E_POSE_NOT_TRANSFORMABLE) {
    report(0x0C5604A1u, "transformPosFwd", __LINE__, "%s", "");
  } else {
    const char* u[3];
    double v[3];
    // The input is in axis values here, so the message shows the first three axes in their own
    // units.
    for (int i = 0; i < 3; ++i) v[i] = display(pose.addAxes[static_cast<std::size_t>(i)], i, cmd::CoordSys::ACS, u[i]);
    report(0x0C550334u, "transformPosFwd", __LINE__, "pos: (%f%s;%f%s;%f%s), target coordinate system: PCS", v[0], u[0],
           v[1], u[1], v[2], u[2]);
  }
  return r;
}

JobResult JobObjSafeZones::initPathLinesJob() {
  IGeometryRead* geo = m_geometryRead != nullptr ? m_geometryRead->get() : nullptr;
  if (geo == nullptr) {
    return JOB_E_NULL;
  }
  cmd::SafeZoneLineT line;
  geo->getGeoKinPoseStart(line.start);
  geo->getGeoKinPoseEnd(line.end);
  // The lines are kept in PCS, because checkList starts its transformations from there. Axis
  // positions are converted first; a failure returns before push_back, so no half-converted line
  // is stored.
  if (geo->getKinPoseInfo().coordSys == cmd::CoordSys::ACS) {
    JobResult r = transformPosFwd(line.start);
    if (isMotionFailure(r)) return r;
    r = transformPosFwd(line.end);
    if (isMotionFailure(r)) return r;
  }
  m_pathLines.getRef().lines.push_back(line);
  return JOB_OK;
}

JobResult JobObjSafeZones::doSafeZoneCheckJob() {
  // Set on every run, because checkLinePCS leaves its much smaller tolerance in the same member.
  m_tolerance = 1e-6;
  if (m_safeAreaData != nullptr) {
    // Cleared before the early return below, so a name from an earlier violation does not remain
    // when this command is not checked.
    m_safeAreaData->clearLastSafeZoneViolationName();
  }
  // A command that does not move its position nor any axis is not checked.
  const std::vector<cmd::SafeZoneLineT>& pathLines = m_pathLines.get().lines;
  // Applies only to a single line; with two or more lines the check runs even if none of them
  // moves.
  if (pathLines.size() == 1 && samePlace(pathLines.front().start, pathLines.front().end)) {
    return JOB_OK;
  }
  const struct {
    const std::vector<OptionSingleSafeZone>* zones;
    cmd::CoordSys system;
  } lists[] = {{&m_zonesPCS, cmd::CoordSys::PCS},
               {&m_zonesWCS, cmd::CoordSys::WCS},
               {&m_zonesMCS, cmd::CoordSys::MCS},
               {&m_zonesACS, cmd::CoordSys::ACS}};
  for (const auto& l : lists) {
    const std::int32_t r = checkList(*l.zones, l.system, Mode::REPORT);
    // In REPORT mode a violation comes back as a negative code like any other failure, so the
    // value 1 cannot occur here. The first violated list ends the check.
    if (r < 0) {
      return static_cast<JobResult>(r);
    }
  }
  return JOB_OK;
}

// Returns 0 when nothing is violated, 1 for a violation in SILENT mode, and a negative job result
// for a failure or, in REPORT mode, for a violation. No zones or no lines count as no violation.
std::int32_t JobObjSafeZones::checkList(const std::vector<OptionSingleSafeZone>& zones, cmd::CoordSys system,
                                        Mode mode) {
  const std::vector<cmd::SafeZoneLineT>& pathLines = m_pathLines.get().lines;
  if (zones.empty() || pathLines.empty()) {
    return 0;
  }
  // The transformations overwrite their pose, so they work on a copy; the next zone list starts
  // from the PCS lines again.
  std::vector<cmd::SafeZoneLineT> lines = pathLines;
  if (system != cmd::CoordSys::PCS) {
    for (cmd::SafeZoneLineT& l : lines) {
      JobResult r = transformPosBwd(l.start, system);
      if (isMotionFailure(r)) return static_cast<std::int32_t>(r);
      r = transformPosBwd(l.end, system);
      if (isMotionFailure(r)) return static_cast<std::int32_t>(r);
    }
  }
  std::vector<safe_zones::Line> boxLines(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    for (int i = 0; i < safe_zones::kDims; ++i) {
      const auto a = static_cast<std::size_t>(i);
      // Axis zones use the axis values in all dimensions. The other systems fill only the three
      // coordinates and leave the rest at 0.
      if (system == cmd::CoordSys::ACS) {
        boxLines[k].start[i] = lines[k].start.addAxes[a];
        boxLines[k].end[i] = lines[k].end.addAxes[a];
      } else {
        boxLines[k].start[i] = i < 3 ? lines[k].start.pos[i] : 0.0;
        boxLines[k].end[i] = i < 3 ? lines[k].end.pos[i] : 0.0;
      }
    }
  }
  std::vector<safe_zones::AABox> inclusive;
  const OptionSingleSafeZone* firstInclusive = nullptr;
  for (const OptionSingleSafeZone& zone : zones) {
    safe_zones::AABox box;
    for (int i = 0; i < safe_zones::kDims; ++i) {
      const SafeZoneLimit& l = zone.limits[static_cast<std::size_t>(i)];
      box.min[i] = l.min;
      box.max[i] = l.max;
      box.active[i] = l.active;
    }
    // Types 0 and 1 are judged zone by zone, and a single violating line decides. Type 2 is only
    // collected here, since those boxes are tested together after the loop.
    if (zone.type == 0 || zone.type == 1) {
      const bool safe = zone.type == 0;
      for (const safe_zones::Line& line : boxLines) {
        const bool ok = safe ? safe_zones::IntersectionAABox::checkSafeZone(box, line, m_tolerance)
                             : safe_zones::IntersectionAABox::checkExclusiveWorkArea(box, line, m_tolerance);
        if (ok) continue;
        m_violationDetail = safe ? 0x0C550332u : 0x0C550333u;
        m_violationZone = zone.name;
        // Detail and zone are recorded before this return, because checkLinePCS reads them from
        // the members.
        if (mode == Mode::SILENT) return 1;
        report(m_violationDetail, "checkSafeZones", __LINE__, safe ? "Safe zone: %s" : "excl. working area: %s",
               zone.name.c_str());
        if (m_safeAreaData != nullptr) m_safeAreaData->setLastSafeZoneViolationName(zone.name.c_str());
        return static_cast<std::int32_t>(JOB_E_STEP_FAILED);
      }
    } else if (zone.type == 2) {
      inclusive.push_back(box);
      if (firstInclusive == nullptr) firstInclusive = &zone;
    } else {
      // An unknown type is an error of the configuration, not a violation, and is reported in
      // SILENT mode too.
      report(0x0C550330u, "checkSafeZones", __LINE__, "Safe zone: %s, configured type: %u", zone.name.c_str(),
             static_cast<unsigned>(zone.type));
      return static_cast<std::int32_t>(JOB_E_WRONG_TYPE);
    }
  }
  if (inclusive.empty()) {
    return 0;
  }
  for (const safe_zones::Line& line : boxLines) {
    // The parameter runs from 0 at the start of the line to 1 at its end, and the whole line
    // begins as uncovered.
    std::vector<safe_zones::Uncovered> uncovered{{0.0, 1.0}};
    if (safe_zones::IntersectionAABox::checkInclusiveWorkAreas(inclusive, line, uncovered, m_tolerance)) {
      continue;
    }
    m_violationDetail = 0x0C550331u;
    // Only the first part left uncovered is kept; an empty list is taken as the whole line.
    m_uncovered = uncovered.empty() ? safe_zones::Uncovered{0.0, 1.0} : uncovered.front();
    if (mode == Mode::SILENT) return 1;
    const char* u[6];
    double v[6];
    for (int i = 0; i < 3; ++i) {
      const double d = line.end[i] - line.start[i];
      // Turns the line parameter back into a coordinate. From 10 to 30 with an uncovered part of
      // 0.25 to 0.5, the message shows 15 and 20.
      v[i] = display(line.start[i] + m_uncovered.start * d, i, system, u[i]);
      v[3 + i] = display(line.start[i] + m_uncovered.end * d, i, system, u[3 + i]);
    }
    report(0x0C550331u, "checkInclusiveWorkAreas", __LINE__,
           "uncovered path part (%f-%f): (%f%s;%f%s;%f%s) - (%f%s;%f%s;%f%s)", m_uncovered.start, m_uncovered.end,
           v[0], u[0], v[1], u[1], v[2], u[2], v[3], u[3], v[4], u[4], v[5], u[5]);
    if (m_safeAreaData != nullptr) {
      // No single zone is to blame when the boxes together leave a gap, so the first inclusive
      // zone lends its name.
      m_safeAreaData->setLastSafeZoneViolationName(firstInclusive != nullptr ? firstInclusive->name.c_str()
                                                                             : "Inclusive work areas");
    }
    return static_cast<std::int32_t>(JOB_E_STEP_FAILED);
  }
  return 0;
}

// Returns 1 for a violation, 0 for none and a negative code for a failure. The three output
// arguments are written only if all lists could be checked.
std::int32_t JobObjSafeZones::checkLinePCS(const Eigen::Matrix<double, 3, 1>& start,
                                           const Eigen::Matrix<double, 3, 1>& end, std::uint32_t& detail,
                                           std::string& zone, safe_zones::Uncovered& uncovered) {
  m_violationDetail = 0;
  m_violationZone.clear();
  m_uncovered = safe_zones::Uncovered{0.0, 0.0};
  m_tolerance = 1e-12;
  // The check runs on the given line alone.
  cmd::SafeZoneAllLinesT saved;
  // The swap sets the command's own lines aside without copying them and leaves the shared list
  // empty for the one line to test.
  saved.lines.swap(m_pathLines.getRef().lines);
  cmd::SafeZoneLineT line;
  line.start.pos = start;
  line.end.pos = end;
  m_pathLines.getRef().lines.push_back(line);
  bool violated = false;
  std::int32_t result = 0;
  for (const auto* list : {&m_zonesPCS, &m_zonesWCS, &m_zonesMCS, &m_zonesACS}) {
    // The address of the list tells which coordinate system its zones use.
    const cmd::CoordSys system = list == &m_zonesPCS   ? cmd::CoordSys::PCS
                                 : list == &m_zonesWCS ? cmd::CoordSys::WCS
                                 : list == &m_zonesMCS ? cmd::CoordSys::MCS
                                                       : cmd::CoordSys::ACS;
    const std::int32_t r = checkList(*list, system, Mode::SILENT);
    if (r < 0) {
      result = r;
      // Leaves the loop instead of returning, because the saved lines must be swapped back first.
      break;
    }
    // The remaining lists are still checked after a violation, so a failure in a later one takes
    // precedence, and the detail comes from the last list violated.
    violated = violated || r == 1;
  }
  m_pathLines.getRef().lines.swap(saved.lines);
  if (result < 0) {
    return result;
  }
  detail = m_violationDetail;
  zone = m_violationZone;
  uncovered = m_uncovered;
  return violated ? 1 : 0;
}

}  // namespace motion::core::job
