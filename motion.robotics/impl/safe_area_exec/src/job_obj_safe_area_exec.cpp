// Watches the path of a kinematics while a command executes and reports when it enters a safe zone
// or leaves its work areas. The preparation job looks up the named areas and sorts them by
// coordinate system; the execution job then transforms the current position in each cycle and
// tests the straight segment from the previous one. registerInputs must have succeeded first,
// since both jobs use the pointers it caches. The last poses link the cycles: doInitialExecSteps
// sets them once, and executeJobSafeArea moves them on after a check. Enable flags and check size
// are kept as pointers to atomics, so changes take effect while the command runs.
#define ROBOTICS_TRACE_FILE "impl/safe_area_exec/job_obj_safe_area_exec"
#include "motion/robotics/safe_area_exec/job_data_safe_area_exec.h"

#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/unit_helper.h"
#include <cmath>
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/frame_system.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/system/i_motion_sys.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"

namespace motion::robotics::job {

namespace core = motion::core;

namespace {

unsigned int sectionId(SectionID id) {
  const core::job::IJobSection* s = Frame::getInstance().getSection(id);
  return s == nullptr ? core::job::SECTION_ID_NONE : s->id;
}
}  // namespace

// Adds one job to the preparation list and one to the execution list. Both callbacks capture
// `this`, so the object has to outlive the lists that hold them. Other list types add nothing and
// return a code that separates lists without a job from unsupported types.
core::MotionResult JobObjSafeAreaExec::addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) {
  if (list == nullptr) return E_NULL;
  switch (type) {
    case core::job::JOBLIST_PREPARATION:
      (void)list->addJob([this]() { return prepareJobSafeArea(); }, "JobObjSafeAreaExec::prepareJobSafeArea()",
                         sectionId(SAFE_ZONE_INIT));
      return 0;
    case core::job::JOBLIST_EXECUTION:
      (void)list->addJob([this]() { return executeJobSafeArea(); }, "JobObjSafeAreaExec::executeJobSafeArea()",
                         sectionId(EXEC_ACS_POS_FINAL));
      return 0;
    default:
      return (type == 1 || type >= 10) ? E_LIST_TYPE : E_NO_JOBS;
  }
}

// Copies the names, so the container passed in may go away after the call.
core::MotionResult JobObjSafeAreaExec::setJobData(const core::IContainer* data) {
  const SafeAreaExecList* list = core::containerCast<SafeAreaExecList>(data);
  if (list == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Invalid jobData");
    return E_JOB_DATA;
  }
  m_data.getRef().safeAreas = list->get().safeAreas;
  return 0;
}

// Tests the container type only. Whether the names are configured is found out in
// prepareJobSafeArea.
core::MotionResult JobObjSafeAreaExec::checkParameter(const core::IContainer* data, core::dia::IDia*) const {
  if (core::containerCast<SafeAreaExecList>(data) == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "jobData is invalid or nullptr");
    return E_INVALID;
  }
  return 0;
}

// Joins the names with commas and no spaces: {"A", "B"} becomes "A,B", and an empty list becomes
// an empty text, which getJobString shows as "safeZonesExec()".
std::string JobObjSafeAreaExec::getSafeZoneNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) {
    if (!text.empty()) text += ",";
    text += n;
  }
  return text;
}

std::string JobObjSafeAreaExec::getJobString() const {
  return "safeZonesExec(" + getSafeZoneNames(m_data.get().safeAreas) + ")";
}

namespace {
using IpoPos = core::NamedType<core::cmd::KinPose, core::IpoKinPos___t>;
using StartPos = core::NamedType<core::cmd::KinPose, core::KinStartPos___t>;
using ObjPtr = core::NamedType<core::IObj*, core::IObjPtr___t>;
using CmdPtr = core::NamedType<core::cmd::ICmd*, core::ICmdPtr___t>;
constexpr const char* READER = "JobObjSafeAreaExec::registerInputs()";
constexpr core::MotionResult E_NOT_CONFIGURED = 0xF000000Cu;
constexpr core::MotionResult E_TRAFO_ITEM = 0xF000001Du;
constexpr const char* INCLUSIVE_NAME = "Inclusive work area";
constexpr double MOVEMENT_THRESHOLD = 1e-10;
constexpr double BOX_TOLERANCE = 1e-12;

const char* coordSysName(core::cmd::CoordSys cs) {
  switch (static_cast<int>(cs)) {
    case 1: return "PCS";
    case 3: return "CCS";
    case 4: return "WCS";
    case 6: return "MCS";
    case 7: return "ACS";
    case 9: return "TCS";
    default: return "UNDEF";
  }
}

// A missing command or frame yields a default source, so a diagnosis can still be set without one.
core::dia::CmdSourceInfoInternal sourceOf(core::cmd::ICmd* cmd) {
  return cmd != nullptr && cmd->getFrame() != nullptr ? cmd->getFrame()->getSourceInfo()
                                                      : core::dia::CmdSourceInfoInternal{};
}

// The command held by the command input.
core::cmd::ICmd* commandOf(const core::IContainer* input) {
  const auto* cmd = core::containerCast<CmdPtr>(input);
  return cmd != nullptr ? cmd->get() : nullptr;
}

// A failed transformation: set on the kinematics, not sent.
void setTrafoDiag(core::dia::IDia* dia, core::cmd::ICmd* cmd, core::MotionResult code) {
  if (dia == nullptr) return;
  dia->setNewDiag(0x090F201Eu, code == E_TRAFO_ITEM ? 0x0C5604A1u : 0x0C57010Eu, sourceOf(cmd), ROBOTICS_TRACE_FILE,
                  "setTrafoDiag", __LINE__, "%s", "");
}

// Requests one input and remembers only the first failure in `result`. Later requests still run
// and cannot overwrite that code, so `result` must start out as a success value.
const core::IContainer* readInput(core::job::IJobDataHandler& h, core::DataID id, SectionID section,
                                  core::job::SectionMatchMode mode, core::MotionResult& result) {
  const core::IContainer* c = nullptr;
  const core::MotionResult r = h.registerRead(id, Frame::getInstance().getSection(section), mode, READER, c);
  if (core::isMotionFailure(r) && !core::isMotionFailure(result)) result = r;
  return c;
}
}  // namespace

// Requests the four inputs and then resolves the pointers the jobs use. If a request fails, the
// resolved pointers keep their old values. If a link in the chain from object to kinematics to
// configuration or data is null, the members behind it become null and the method still returns 0;
// the code that uses them tests for that.
core::MotionResult JobObjSafeAreaExec::registerInputs(core::job::IJobDataHandler* handler) {
  if (handler == nullptr) return E_NULL;
  core::MotionResult result = 0;
  m_objInput = readInput(*handler, ObjPtr::getMyID(), OBJ_DATA, core::job::SECTION_MATCH_EXACT, result);
  m_cmdInput = readInput(*handler, CmdPtr::getMyID(), CMD_DATA, core::job::SECTION_MATCH_EXACT, result);
  m_startPos = readInput(*handler, StartPos::getMyID(), GET_ABS_END_POS, core::job::SECTION_MATCH_EARLIER, result);
  m_ipoPos = readInput(*handler, IpoPos::getMyID(), EXEC_ACS_POS_FINAL, core::job::SECTION_MATCH_EARLIER, result);
  if (core::isMotionFailure(result)) return result;
  const auto* obj = core::containerCast<ObjPtr>(m_objInput);
  m_obj = obj != nullptr ? obj->get() : nullptr;
  core::cmd::ICmd* cmd = commandOf(m_cmdInput);
  m_kinCmd = cmd != nullptr ? cmd->toIKinCmd() : nullptr;
  m_dia = m_obj != nullptr ? m_obj->getDiagnosis() : nullptr;
  core::IObjKin* kin = m_obj != nullptr ? m_obj->toIObjKin() : nullptr;
  core::cfg::IKinCfg* cfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  m_units = cfg != nullptr ? cfg->getKinUnitCfg() : nullptr;
  core::data::IKinData* data = kin != nullptr ? kin->getData() : nullptr;
  m_areaData = data != nullptr ? data->getKinSafeAreaData() : nullptr;
  return 0;
}

// Resolves each name to its zone and live enable flag, then fixes the reaction to a violation. An
// unknown name is reported and ends the preparation, so execution settings such as m_checkSize are
// not reached in that case.
core::job::JobResult JobObjSafeAreaExec::prepareJobSafeArea() {
  const std::vector<std::string>& names = m_data.get().safeAreas;
  if (!names.empty()) {
    const core::cfg::ISysCfg* sysCfg = frameSystemCfg();
    const core::cfg::ISafeZones* zones = sysCfg != nullptr ? sysCfg->getSafeZones() : nullptr;
    if (zones == nullptr) return E_INVALID;
    for (const std::string& name : names) {
      core::cfg::SafeZone zone;
      // The record gets defined values before the lookup: inactive axes, coordinate system 3
      // (machine) and type 0 (safe zone). A field that the lookup does not write then holds no
      // random content.
      for (auto& e : zone.box) e = {0.0, 1.0, static_cast<core::Unit>(1), false};
      zone.cos = static_cast<core::cmd::kin::CmdTargetCOS>(3);
      zone.type = static_cast<core::cfg::SafeZoneType>(0);
      if (!zones->getSafeZone(name, zone)) {
        if (m_dia != nullptr) {
          m_dia->setNewDiag(DIAG_SAFE_AREA_EXEC, DETAIL_AREA_NOT_CONFIGURED, sourceOf(commandOf(m_cmdInput)),
                            ROBOTICS_TRACE_FILE, __func__, __LINE__, "Safe zone/work area: '%s'", name.c_str());
          m_dia->sendDiagnosis(ROBOTICS_TRACE_FILE, __func__, __LINE__);
        }
        return E_NOT_CONFIGURED;
      }
      // Kept as a pointer, not as a value, because the check reads the flag anew in each cycle.
      // Without safe-area data it is null, and the check then treats the area like a disabled one.
      const std::atomic<bool>* enable =
          m_areaData != nullptr ? m_areaData->getSafeCheckEnabledRef(name.c_str()) : nullptr;
      addSafeAreaToData(zone, name, enable);
    }
  }
  // May be null, which the check takes as a size of 0.
  m_checkSize = m_areaData != nullptr ? m_areaData->getAdditionalCoordinatesCheckSizeRef() : nullptr;
  core::IObjKin* kin = m_obj != nullptr ? m_obj->toIObjKin() : nullptr;
  // Any reaction setting other than 0 makes a violation SEVERE. Without a kinematics or its
  // configuration the level is LIGHT.
  const bool severe = kin != nullptr && kin->getKinCfg() != nullptr &&
                      static_cast<int>(kin->getKinCfg()->getSafeAreaExecErrorReaction()) != 0;
  m_errLevel = severe ? core::ErrLevel::SEVERE : core::ErrLevel::LIGHT;
  return 0;
}

// Copies the record into the list of its coordinate system. A box needs at least one active axis
// to be kept; inactive axes are carried along so that the box stays unlimited in their direction.
// Records with a coordinate system other than 1, 2 or 3 are dropped without a message.
void JobObjSafeAreaExec::addSafeAreaToData(const core::cfg::SafeZone& record, const std::string& name,
                                           const std::atomic<bool>* enable) {
  if (!record.box[0].active && !record.box[1].active && !record.box[2].active) return;
  SingleSafeAreaData area;
  for (int i = 0; i < 3; ++i) {
    area.box.min[i] = record.box[i].min;
    area.box.max[i] = record.box[i].max;
    area.box.active[i] = record.box[i].active;
  }
  area.type = record.type;
  area.name = name;
  area.enable = enable;
  switch (static_cast<int>(record.cos)) {
    case 1: m_pcsAreas.push_back(std::move(area)); break;
    case 2: m_wcsAreas.push_back(std::move(area)); break;
    case 3: m_mcsAreas.push_back(std::move(area)); break;
    default: break;
  }
}

// Sets the three last poses, which are the start of the first segment. The pose comes from the
// linked command if its data can be read, otherwise from the start position input.
core::MotionResult JobObjSafeAreaExec::doInitialExecSteps() {
  using core::cmd::CoordSys;
  m_initDone = true;
  // The reference is where the command linked as next ended its last cycle.
  core::cmd::ICmd* cmd = commandOf(m_cmdInput);
  const core::cmd::KinPose* pose = nullptr;
  core::cmd::ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
  core::cmd::ICmdFrame* next = frame != nullptr ? frame->getNext() : nullptr;
  core::cmd::ICmd* before = next != nullptr ? next->getCommand() : nullptr;
  core::job::IJobDataHandler* h = before != nullptr ? before->getJobDataHandler() : nullptr;
  if (h != nullptr) {
    const core::IContainer* c = nullptr;
    if (!core::isMotionFailure(h->readWhenAvailable(IpoPos::getMyID(), Frame::getInstance().getSection(EXEC_ACS_POS_FINAL),
                                                     core::job::SECTION_MATCH_EARLIER, c))) {
      if (const auto* r = core::containerCast<IpoPos>(c)) pose = &r->get();
    }
  }
  // Reached also when the linked command exists but its position could not be read. Without a
  // start position either, there is no reference and the method fails.
  if (pose == nullptr) {
    const auto* s = core::containerCast<StartPos>(m_startPos);
    if (s == nullptr) return E_INVALID;
    pose = &s->get();
  }
  if (m_kinCmd == nullptr) return E_INVALID;
  core::MotionResult first = 0;
  // Keeps the first failure of the three transformations, which all run regardless, so the
  // diagnosis shows the original cause and not a follow-up error.
  const auto note = [&first](core::MotionResult r) {
    if (core::isMotionFailure(r) && !core::isMotionFailure(first)) first = r;
  };
  // The machine pose has to come first, because both the world and the product pose are computed
  // from it.
  note(m_kinCmd->runFwdTrafoJobList(*pose, m_lastMcs, CoordSys::ACS, CoordSys::MCS));
  note(m_kinCmd->runFwdTrafoJobList(m_lastMcs, m_lastWcs, CoordSys::MCS, CoordSys::WCS));
  note(m_kinCmd->runFwdTrafoJobList(m_lastMcs, m_lastPcs, CoordSys::MCS, CoordSys::PCS));
  if (core::isMotionFailure(first)) {
    setTrafoDiag(m_dia, commandOf(m_cmdInput), first);
    return first;
  }
  // Clears the violation name of an earlier command once a valid reference exists, so a name found
  // later comes from this run.
  if (m_areaData != nullptr) m_areaData->clearLastSafeZoneViolationExecName();
  return 0;
}

// Transforms the current axis position in the same order as doInitialExecSteps. The results go to
// the caller's poses and not to the last poses, since the check needs both ends of the segment at
// the same time.
core::MotionResult JobObjSafeAreaExec::transformCurrentIpoPosToAllCS(KinPose& mcs, KinPose& wcs, KinPose& pcs) {
  using core::cmd::CoordSys;
  const auto* ipo = core::containerCast<IpoPos>(m_ipoPos);
  if (ipo == nullptr || m_kinCmd == nullptr) return E_INVALID;
  const KinPose acs = ipo->get();
  core::MotionResult first = 0;
  const auto note = [&first](core::MotionResult r) {
    if (core::isMotionFailure(r) && !core::isMotionFailure(first)) first = r;
  };
  note(m_kinCmd->runFwdTrafoJobList(acs, mcs, CoordSys::ACS, CoordSys::MCS));
  note(m_kinCmd->runFwdTrafoJobList(mcs, wcs, CoordSys::MCS, CoordSys::WCS));
  note(m_kinCmd->runFwdTrafoJobList(mcs, pcs, CoordSys::MCS, CoordSys::PCS));
  if (core::isMotionFailure(first)) {
    setTrafoDiag(m_dia, commandOf(m_cmdInput), first);
    return first;
  }
  return 0;
}

// A positive size makes the check stricter for each type: with 5, a safe zone from 0 to 100
// becomes -5 to 105, and a work area becomes 5 to 95. A negative size turns both directions
// around. Inactive axes are left alone.
bool JobObjSafeAreaExec::modifyBoxesByCheckSize(core::safe_zones::AABox& box, core::cfg::SafeZoneType type,
                                                double size) {
  if (size == 0.0) return true;
  const double d = static_cast<int>(type) == 0 ? size : -size;
  if (d >= 0.0) {
    for (int i = 0; i < 3; ++i) {
      if (!box.active[i]) continue;
      box.min[i] -= d;
      box.max[i] += d;
    }
    return true;
  }
  const double shrink = -d;
  for (int i = 0; i < 3; ++i) {
    if (!box.active[i]) continue;
    // A width of 100 allows a shrink of up to 50, which leaves a box of zero width; 60 is refused.
    // Axes handled before the refusal are already changed, so the caller must not use the box
    // after false.
    if (shrink > (box.max[i] - box.min[i]) * 0.5) return false;
    box.min[i] += shrink;
    box.max[i] -= shrink;
  }
  return true;
}

// Tests the three coordinate systems in turn and stops at the first violation. Returns 0 when
// nothing is violated, 1 after a violation, and E_INVALID when a kernel service is missing. Safe
// zones and exclusive work areas are judged one by one; inclusive ones are collected and judged
// together after the loop over the areas.
core::MotionResult JobObjSafeAreaExec::checkSafeAndWorkingAreasAll(const KinPose& mcs, const KinPose& wcs,
                                                                   const KinPose& pcs) {
  namespace sz = core::safe_zones;
  using core::cmd::CoordSys;
  struct Cs {
    const std::vector<SingleSafeAreaData>& areas;
    const KinPose& last;
    const KinPose& current;
    CoordSys cs;
  };
  const Cs systems[] = {{m_mcsAreas, m_lastMcs, mcs, CoordSys::MCS},
                        {m_wcsAreas, m_lastWcs, wcs, CoordSys::WCS},
                        {m_pcsAreas, m_lastPcs, pcs, CoordSys::PCS}};
  // Read once per call, so all boxes of a cycle use the same size even if it changes meanwhile.
  // Relaxed order is enough because no other data depends on this value.
  double size = m_checkSize != nullptr ? m_checkSize->load(std::memory_order_relaxed) : 0.0;
  if (!std::isfinite(size)) size = 0.0;  // a marker value never widens or narrows a box
  for (const Cs& c : systems) {
    if (c.areas.empty()) continue;
    sz::Line segment;
    for (int i = 0; i < 3; ++i) {
      segment.start[i] = c.last.pos[i];
      segment.end[i] = c.current.pos[i];
    }
    // Decided for each coordinate system on its own, and only if all three axes moved less than
    // the threshold. The product position can change while the machine position rests, so the loop
    // goes on with the next system.
    if (std::fabs(segment.end[0] - segment.start[0]) < MOVEMENT_THRESHOLD &&
        std::fabs(segment.end[1] - segment.start[1]) < MOVEMENT_THRESHOLD &&
        std::fabs(segment.end[2] - segment.start[2]) < MOVEMENT_THRESHOLD) {
      continue;
    }
    const auto* intersection = dynamic_cast<const sz::IntersectionAABoxT*>(Frame::getInstance().getIntersectionAABox());
    if (intersection == nullptr) {
      ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get IntersectionAABox from Frame!");
      return E_INVALID;
    }
    std::vector<sz::AABox> inclusive;
    const SingleSafeAreaData* firstInclusive = nullptr;
    const auto safeZone = intersection->m_checkSafeZone;
    const auto exclusive = intersection->m_checkExclusiveWorkArea;
    for (const SingleSafeAreaData& area : c.areas) {
      // Works on a copy: the stored box must keep its configured size, or a size of 5 would add up
      // to 10 after two cycles and go on growing.
      sz::AABox box = area.box;
      if (!modifyBoxesByCheckSize(box, area.type, size)) continue;
      if (area.enable == nullptr || !area.enable->load(std::memory_order_relaxed)) continue;
      // Stays true for inclusive areas and for unknown types, so both leave this round at the test
      // below the switch without a report.
      bool clear = true;
      std::uint32_t detail = 0;
      const char* format = nullptr;
      switch (static_cast<int>(area.type)) {
        case 0:
          clear = safeZone(box, segment, BOX_TOLERANCE);
          detail = DETAIL_SAFE_ZONE;
          format = "Safe zone: %s";
          break;
        case 1:
          clear = exclusive(box, segment, BOX_TOLERANCE);
          detail = DETAIL_EXCL_WORK_AREA;
          format = "excl. working area: %s";
          break;
        case 2:
          // One inclusive area alone proves nothing, since the path may run from one into the
          // next. With areas from 0 to 50 and 40 to 100, a move from 20 to 80 is covered by both
          // together but by neither alone.
          inclusive.push_back(box);
          if (firstInclusive == nullptr) firstInclusive = &area;
          break;
        default: break;
      }
      if (clear) continue;
      // executeJobSafeArea compares the object's error level with m_errLevel and skips the check
      // once it is reached, which keeps one violation from being reported again in each cycle.
      if (m_obj != nullptr) m_obj->setErrLevel(m_errLevel, false);
      if (m_dia != nullptr) {
        const core::dia::CmdSourceInfoInternal src = sourceOf(commandOf(m_cmdInput));
        const core::dia::CmdSourceInfo source{src.type, src.number, src.name};
        m_dia->setNewDiag(DIAG_SAFE_AREA_EXEC, detail, source, ROBOTICS_TRACE_FILE, __func__, __LINE__, format,
                          area.name.c_str());
        m_dia->sendDiagnosis(ROBOTICS_TRACE_FILE, __func__, __LINE__);
      }
      if (m_areaData != nullptr) m_areaData->setLastSafeZoneViolationExecName(area.name.c_str());
      return 1;
    }
    // Without an enabled inclusive area there is nothing the path would have to stay in, so the
    // system counts as clear.
    if (inclusive.empty()) continue;
    // Starts with the whole segment, 0 to 1, as uncovered; the kernel's check works on this list
    // and leaves the parts outside all the boxes.
    std::vector<sz::Uncovered> uncovered(1, sz::Uncovered{0.0, 1.0});
    if (intersection->m_checkInclusiveWorkAreas(inclusive, segment, uncovered, BOX_TOLERANCE)) continue;
    if (m_obj != nullptr) m_obj->setErrLevel(m_errLevel, false);
    // Only the first uncovered part is reported, even if the path leaves the areas several times.
    // An empty list falls back to the whole segment.
    const sz::Uncovered part = uncovered.empty() ? sz::Uncovered{0.0, 1.0} : uncovered.front();
    double p0[3];
    double p1[3];
    // Turns the fractions into positions: for a move from 20 to 120 and an uncovered part of 0.3
    // to 1, the points are 50 and 120.
    for (int i = 0; i < 3; ++i) {
      const double delta = segment.end[i] - segment.start[i];
      p0[i] = segment.start[i] + delta * part.start;
      p1[i] = segment.start[i] + delta * part.end;
    }
    double s0[3];
    double s1[3];
    const char* u0[3] = {"", "", ""};
    const char* u1[3] = {"", "", ""};
    // The conversion fails only without the unit helper. Once the first point has been converted
    // the helper is there, so the result for the second point needs no test.
    if (!getScaledPosWithUnits(p0, s0, u0)) return E_INVALID;
    (void)getScaledPosWithUnits(p1, s1, u1);
    if (m_dia != nullptr) {
      const core::dia::CmdSourceInfoInternal src = sourceOf(commandOf(m_cmdInput));
      const core::dia::CmdSourceInfo source{src.type, src.number, src.name};
      m_dia->setNewDiag(DIAG_SAFE_AREA_EXEC, DETAIL_UNCOVERED, source, ROBOTICS_TRACE_FILE, __func__, __LINE__,
                        "uncovered path part (%.9f-%.9f): (%.9f%s;%.9f%s;%.9f%s) - (%.9f%s;%.9f%s;%.9f%s) in "
                        "coordinate system %s",
                        part.start, part.end, s0[0], u0[0], s0[1], u0[1], s0[2], u0[2], s1[0], u1[0], s1[1], u1[1],
                        s1[2], u1[2], coordSysName(c.cs));
      m_dia->sendDiagnosis(ROBOTICS_TRACE_FILE, __func__, __LINE__);
    }
    // The areas fail as a group, so the name recorded is that of the first enabled one in the
    // list, not necessarily of the one the path left.
    if (m_areaData != nullptr) {
      m_areaData->setLastSafeZoneViolationExecName(firstInclusive != nullptr ? firstInclusive->name.c_str()
                                                                             : INCLUSIVE_NAME);
    }
    return 1;
  }
  return 0;
}

// Converts a position from SI units to the configured units, axis by axis, for display. Returns
// false only without the unit helper, and `dst` and `units` are then not written.
bool JobObjSafeAreaExec::getScaledPosWithUnits(const double* src, double* dst, const char** units) const {
  const auto* helper = dynamic_cast<const core::UnitHelperT*>(Frame::getInstance().getUnitHelper());
  if (helper == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get UnitHelperT from Frame!");
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    const core::Unit unit = m_units != nullptr ? m_units->getPosUnit(static_cast<unsigned>(i)) : core::UNIT_NONE;
    const char* text = helper->unitToString != nullptr ? helper->unitToString(unit) : nullptr;
    double v = 0.0;
    if (text != nullptr && helper->convertFromSI1 != nullptr &&
        helper->convertFromSI1(static_cast<core::UnitObjType>(0), static_cast<core::UnitValueType>(0), src[i], unit,
                               v)) {
      dst[i] = v;
      units[i] = text;
    } else {
      // If an axis has no unit text or cannot be converted, its SI value is shown with an empty
      // unit. The other axes are not affected.
      dst[i] = src[i];
      units[i] = "";
    }
  }
  return true;
}

// Runs one cycle: transform, check, then remember the poses. The early returns come before any
// change to the last poses, so a skipped cycle does not move the reference.
core::job::JobResult JobObjSafeAreaExec::executeJobSafeArea() {
  core::cmd::ICmd* cmd = commandOf(m_cmdInput);
  if (cmd == nullptr || m_obj == nullptr) return E_INVALID;
  if (cmd->isRecursiveCall()) return 0;
  // At or above the configured level there is nothing left to raise, so the cycle ends with
  // success and without a check.
  if (static_cast<std::int32_t>(m_obj->getErrLevel()->load()) >= static_cast<std::int32_t>(m_errLevel)) return 0;
  // The reference is fetched in the first cycle that gets this far, not during preparation,
  // because it needs the position that the linked command has reached by then.
  if (!m_initDone) {
    const core::MotionResult r = doInitialExecSteps();
    if (core::isMotionFailure(r)) return r;
  }
  KinPose mcs;
  KinPose wcs;
  KinPose pcs;
  core::MotionResult r = transformCurrentIpoPosToAllCS(mcs, wcs, pcs);
  if (core::isMotionFailure(r)) return r;
  r = checkSafeAndWorkingAreasAll(mcs, wcs, pcs);
  if (core::isMotionFailure(r)) return r;
  // Stored only after the check, which still needs the old values. The end of this segment becomes
  // the start of the next, so the checked path has no gaps; after a failed transformation the old
  // poses remain, and the next segment spans the cycle in between.
  m_lastMcs = mcs;
  m_lastWcs = wcs;
  m_lastPcs = pcs;
  return 0;
}

}  // namespace motion::robotics::job
