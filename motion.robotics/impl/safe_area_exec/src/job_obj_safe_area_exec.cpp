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
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/frame_system.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/system/i_motion_sys.h"
#include "motion/core/system/i_system_core.h"
#include "motion/core/system/motion_sys.h"

namespace motion::robotics::job {

namespace core = motion::core;

namespace {

unsigned int sectionId(SectionID id) {
  const core::job::IJobSection* s = Frame::getInstance().getSection(id);
  return s == nullptr ? core::job::SECTION_ID_NONE : s->id;
}
}  // namespace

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

core::MotionResult JobObjSafeAreaExec::setJobData(const core::IContainer* data) {
  const SafeAreaExecList* list = core::containerCast<SafeAreaExecList>(data);
  if (list == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Invalid jobData");
    return E_JOB_DATA;
  }
  m_data.getRef().safeAreas = list->get().safeAreas;
  return 0;
}

core::MotionResult JobObjSafeAreaExec::checkParameter(const core::IContainer* data, core::dia::IDia*) const {
  if (core::containerCast<SafeAreaExecList>(data) == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "jobData is invalid or nullptr");
    return E_INVALID;
  }
  return 0;
}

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

const core::IContainer* readInput(core::job::IJobDataHandler& h, core::DataID id, SectionID section,
                                  core::job::SectionMatchMode mode, core::MotionResult& result) {
  const core::IContainer* c = nullptr;
  const core::MotionResult r = h.registerRead(id, Frame::getInstance().getSection(section), mode, READER, c);
  if (core::isMotionFailure(r) && !core::isMotionFailure(result)) result = r;
  return c;
}
}  // namespace

core::MotionResult JobObjSafeAreaExec::registerInputs(core::job::IJobDataHandler* handler) {
  if (handler == nullptr) return E_NULL;
  core::MotionResult result = 0;
  const auto* obj = core::containerCast<ObjPtr>(
      readInput(*handler, ObjPtr::getMyID(), OBJ_DATA, core::job::SECTION_MATCH_EXACT, result));
  const auto* cmd = core::containerCast<CmdPtr>(
      readInput(*handler, CmdPtr::getMyID(), CMD_DATA, core::job::SECTION_MATCH_EXACT, result));
  m_startPos = readInput(*handler, StartPos::getMyID(), GET_ABS_END_POS, core::job::SECTION_MATCH_EARLIER, result);
  m_ipoPos = readInput(*handler, IpoPos::getMyID(), EXEC_ACS_POS_FINAL, core::job::SECTION_MATCH_EARLIER, result);
  if (core::isMotionFailure(result)) return result;
  m_obj = obj != nullptr ? obj->get() : nullptr;
  m_cmd = cmd != nullptr ? cmd->get() : nullptr;
  m_kinCmd = m_cmd != nullptr ? m_cmd->toIKinCmd() : nullptr;
  m_dia = m_obj != nullptr ? m_obj->getDiagnosis() : nullptr;
  core::IObjKin* kin = m_obj != nullptr ? m_obj->toIObjKin() : nullptr;
  core::cfg::IKinCfg* cfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  m_units = cfg != nullptr ? cfg->getKinUnitCfg() : nullptr;
  core::data::IKinData* data = kin != nullptr ? kin->getData() : nullptr;
  m_areaData = data != nullptr ? data->getKinSafeAreaData() : nullptr;
  return 0;
}

core::job::JobResult JobObjSafeAreaExec::prepareJobSafeArea() {
  const std::vector<std::string>& names = m_data.get().safeAreas;
  if (!names.empty()) {
    const core::cfg::ISysCfg* sysCfg = frameSystemCfg();
    const core::cfg::ISafeZones* zones = sysCfg != nullptr ? sysCfg->getSafeZones() : nullptr;
    if (zones == nullptr) {
      ROBOTICS_TRACE_ERR("%s", "safe-zone configuration of the system not available");
      return E_INVALID;
    }
    for (const std::string& name : names) {
      core::cfg::SafeZone zone;
      for (auto& e : zone.box) e = {0.0, 1.0, static_cast<core::Unit>(1), false};
      zone.cos = static_cast<core::cmd::kin::CmdTargetCOS>(3);
      if (!zones->getSafeZone(name, zone)) {
        if (m_dia != nullptr) {
          const core::dia::CmdSourceInfoInternal src =
              m_cmd != nullptr && m_cmd->getFrame() != nullptr ? m_cmd->getFrame()->getSourceInfo()
                                                               : core::dia::CmdSourceInfoInternal{};
          m_dia->setNewDiag(DIAG_SAFE_AREA_EXEC, DETAIL_AREA_NOT_CONFIGURED, src, ROBOTICS_TRACE_FILE, __func__, __LINE__,
                            "Safe zone/work area: '%s'", name.c_str());
          m_dia->sendDiagnosis(ROBOTICS_TRACE_FILE, __func__, __LINE__);
        }
        return E_NOT_CONFIGURED;
      }
      core::safe_zones::AABox box;
      for (int i = 0; i < 3; ++i) {
        box.min[i] = zone.box[i].min;
        box.max[i] = zone.box[i].max;
        box.active[i] = zone.box[i].active;
      }
      const std::atomic<bool>* enable =
          m_areaData != nullptr ? m_areaData->getSafeCheckEnabledRef(name.c_str()) : nullptr;
      (void)m_check.addArea(box, static_cast<std::uint32_t>(zone.type), name, static_cast<std::int32_t>(zone.cos), enable);
    }
  }
  m_check.setCheckSize(m_areaData != nullptr ? m_areaData->getAdditionalCoordinatesCheckSizeRef() : nullptr);
  core::IObjKin* kin = m_obj != nullptr ? m_obj->toIObjKin() : nullptr;
  const bool severe = kin != nullptr && kin->getKinCfg() != nullptr &&
                      static_cast<int>(kin->getKinCfg()->getSafeAreaExecErrorReaction()) != 0;
  m_errLevel = severe ? core::ErrLevel::SEVERE : core::ErrLevel::LIGHT;
  return 0;
}

void JobObjSafeAreaExec::setTrafoDiag(core::MotionResult code) {
  if (m_dia == nullptr) return;
  const core::dia::CmdSourceInfoInternal src = m_cmd != nullptr && m_cmd->getFrame() != nullptr
                                                   ? m_cmd->getFrame()->getSourceInfo()
                                                   : core::dia::CmdSourceInfoInternal{};
  m_dia->setNewDiag(0x090F201Eu, code == E_TRAFO_ITEM ? 0x0C5604A1u : 0x0C57010Eu, src, ROBOTICS_TRACE_FILE, __func__,
                    __LINE__, "%s", "");
}

core::MotionResult JobObjSafeAreaExec::transformToAllCS(const void* acsPose, CheckPoses& out) {
  using core::cmd::CoordSys;
  if (m_kinCmd == nullptr) return E_INVALID;
  const auto& acs = *static_cast<const core::cmd::KinPose*>(acsPose);
  core::cmd::KinPose mcs;
  core::cmd::KinPose wcs;
  core::cmd::KinPose pcs;
  core::MotionResult first = 0;
  const auto note = [&first](core::MotionResult r) {
    if (core::isMotionFailure(r) && !core::isMotionFailure(first)) first = r;
  };
  note(m_kinCmd->runFwdTrafoJobList(acs, mcs, CoordSys::ACS, CoordSys::MCS));
  note(m_kinCmd->runFwdTrafoJobList(mcs, wcs, CoordSys::MCS, CoordSys::WCS));
  note(m_kinCmd->runFwdTrafoJobList(mcs, pcs, CoordSys::MCS, CoordSys::PCS));
  if (core::isMotionFailure(first)) {
    setTrafoDiag(first);
    return first;
  }
  const core::cmd::KinPose* poses[CHECK_CS_COUNT] = {&mcs, &wcs, &pcs};
  for (unsigned c = 0; c < CHECK_CS_COUNT; ++c) {
    for (int i = 0; i < 3; ++i) out[c][i] = poses[c]->pos[i];
  }
  return 0;
}

core::MotionResult JobObjSafeAreaExec::doInitialExecSteps() {
  m_initDone = true;
  // The reference is where the command before this one ended its last cycle.
  const core::IContainer* ref = nullptr;
  core::cmd::ICmdFrame* frame = m_cmd != nullptr ? m_cmd->getFrame() : nullptr;
  core::cmd::ICmdFrame* next = frame != nullptr ? frame->getNext() : nullptr;
  core::cmd::ICmd* before = next != nullptr ? next->getCommand() : nullptr;
  core::job::IJobDataHandler* h = before != nullptr ? before->getJobDataHandler() : nullptr;
  if (h != nullptr) {
    const core::IContainer* c = nullptr;
    if (!core::isMotionFailure(h->readWhenAvailable(IpoPos::getMyID(), Frame::getInstance().getSection(EXEC_ACS_POS_FINAL),
                                                     core::job::SECTION_MATCH_EARLIER, c))) {
      ref = core::containerCast<IpoPos>(c);
    }
  }
  const core::cmd::KinPose* pose = nullptr;
  if (const auto* r = core::containerCast<IpoPos>(ref)) pose = &r->get();
  if (pose == nullptr) {
    const auto* s = core::containerCast<StartPos>(m_startPos);
    if (s == nullptr) return E_INVALID;
    pose = &s->get();
  }
  const core::MotionResult r = transformToAllCS(pose, m_last);
  if (core::isMotionFailure(r)) return r;
  if (m_areaData != nullptr) m_areaData->clearLastSafeZoneViolationExecName();
  return 0;
}

core::job::JobResult JobObjSafeAreaExec::executeJobSafeArea() {
  if (m_cmd == nullptr || m_obj == nullptr) return E_INVALID;
  if (m_cmd->isRecursiveCall()) return 0;
  if (static_cast<std::int32_t>(m_obj->getErrLevel()) >= static_cast<std::int32_t>(m_errLevel)) return 0;
  if (!m_initDone) {
    const core::MotionResult r = doInitialExecSteps();
    if (core::isMotionFailure(r)) return r;
  }
  const auto* ipo = core::containerCast<IpoPos>(m_ipoPos);
  if (ipo == nullptr) return E_INVALID;
  CheckPoses current = {};
  core::MotionResult r = transformToAllCS(&ipo->get(), current);
  if (core::isMotionFailure(r)) return r;
  // Missing, it is refused only where a segment is to be checked.
  const auto* intersection =
      dynamic_cast<const core::safe_zones::IntersectionAABoxT*>(Frame::getInstance().getIntersectionAABox());
  SafeAreaViolation violation;
  r = m_check.check(m_last, current, intersection, violation);
  if (core::isMotionFailure(r)) return r;
  if (r == 1) {
    const core::dia::CmdSourceInfoInternal src = m_cmd->getFrame() != nullptr ? m_cmd->getFrame()->getSourceInfo()
                                                                              : core::dia::CmdSourceInfoInternal{};
    const core::dia::CmdSourceInfo source{src.type, src.number, src.name};
    r = SafeAreaCheck::report(*m_obj, source, m_errLevel, violation, m_units, m_areaData);
    if (core::isMotionFailure(r)) return r;
  }
  for (unsigned c = 0; c < CHECK_CS_COUNT; ++c) {
    for (int i = 0; i < 3; ++i) m_last[c][i] = current[c][i];
  }
  return 0;
}

}  // namespace motion::robotics::job
