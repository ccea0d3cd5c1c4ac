#include "jobs/axs/job_obj_set_abs_pos.h"

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_axs.h"

namespace motion::drivecmd::job::axs {

using core::job::JobResult;
using core::job::SECTION_MATCH_EXACT;

namespace {
constexpr std::int32_t POWER_OFF = 1;
constexpr std::int32_t POWER_ON = 2;
}  // namespace

JobObjSetAbsPos::JobObjSetAbsPos() : m_positionOut(core::cmd::CmdAxisPositionT{0.0, 0}) {}

core::MotionResult JobObjSetAbsPos::registerInputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerInputsName)) return JOB_ERR_NULL;
  const Frame& f = Frame::getInstance();
  const char* name = info.registerInputsName.c_str();
  core::MotionResult r = 0;
  if ((r = core::job::readJobData(*handler, *f.getSection(OBJ_DATA), SECTION_MATCH_EXACT, name, m_obj)) != 0) return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(OBJ_DATA), SECTION_MATCH_EXACT, name, m_axsData)) != 0)
    return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(OBJ_DATA), SECTION_MATCH_EXACT, name, m_axsCfg)) != 0)
    return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(CMD_DATA), SECTION_MATCH_EXACT, name, m_position)) != 0)
    return r;
  DRVCMD_TRACE_MSG("%s: success.", name);
  return 0;
}

core::MotionResult JobObjSetAbsPos::registerOutputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerOutputsName)) return JOB_ERR_NULL;
  const core::MotionResult r = core::job::publishJobData(*handler, *Frame::getInstance().getSection(TARGETPOS_READY),
                                                         info.registerOutputsName.c_str(), m_positionOut);
  if (r != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", info.registerOutputsName.c_str());
  return 0;
}

JobResult JobObjSetAbsPos::onPreExecute() {
  getAxisprofileITF();
  return establishTask();
}

void JobObjSetAbsPos::getAxisprofileITF() {
  core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  m_cmdIf = nullptr;
  m_statusIf = nullptr;
  if (profile != nullptr) {
    m_cmdIf = profile->getCommandInterfaceC != nullptr ? profile->getCommandInterfaceC(profile->handle) : nullptr;
    m_statusIf =
        profile->getStatusControlInterfaceC != nullptr ? profile->getStatusControlInterfaceC(profile->handle) : nullptr;
    DRVCMD_TRACE_MSG("%s: get axisprofile succeed.", getStaticInfo().onPreExecuteName.c_str());
  } else {
    DRVCMD_TRACE_MSG("%s: in simulate mode.", getStaticInfo().jobName.c_str());
  }
}

JobResult JobObjSetAbsPos::establishTask() {
  const std::string& name = getStaticInfo().onPreExecuteName;
  core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  const Step drive = [](JobObjSetAbsPos& j) { return j.setAbsPostoDrive(false); };
  const Step reset = [](JobObjSetAbsPos& j) { return j.resetAbsPos(); };
  m_steps.clear();
  m_stepIndex = 0;
  if (axis != nullptr && axis->getAxsCategory() == core::cfg::AxsCategory::ENCODERAXS) {
    m_steps = {[](JobObjSetAbsPos& j) { return j.setPosOffsetToAxsEncoder(); }};
    return JOB_STEP_DONE;
  }
  if (m_cmdIf == nullptr || m_statusIf == nullptr || m_statusIf->getPowerMode == nullptr) {
    m_steps = {drive};
    return JOB_STEP_DONE;
  }
  switch (m_statusIf->getPowerMode(m_statusIf->handle)) {
    case POWER_ON:
      m_steps = {[](JobObjSetAbsPos& j) { return j.setAbsPostoDrive(true); },
                 [](JobObjSetAbsPos& j) { return j.checkStandStill(); },
                 [](JobObjSetAbsPos& j) { return j.rePowerOn(); }, reset};
      DRVCMD_TRACE_MSG("%s: power on.", name.c_str());
      return JOB_STEP_DONE;
    case POWER_OFF:
      m_steps = {drive, reset};
      DRVCMD_TRACE_MSG("%s: power off.", name.c_str());
      return JOB_STEP_DONE;
    default:
      DRVCMD_TRACE_ERR("%s: undefined power mode", name.c_str());
      return JOB_ERR_OWN;
  }
}

JobResult JobObjSetAbsPos::onExecute() {
  if (m_obj == nullptr || m_axsData == nullptr || m_position == nullptr) return JOB_ERR_OWN;
  if (m_stepIndex < m_steps.size()) {
    const JobResult r = m_steps[m_stepIndex](*this);
    if (r != JOB_STEP_DONE) return r;
    ++m_stepIndex;
    if (m_stepIndex < m_steps.size()) return JOB_STEP_AGAIN;
  }
  DRVCMD_TRACE_MSG("%s: success.", getStaticInfo().onExecuteName.c_str());
  return JOB_CMD_FINISHED;
}

JobResult JobObjSetAbsPos::setPosOffsetToAxsEncoder() {
  core::data::IAxsData* data = m_axsData->get();
  core::data::IAxsEncoderData* encoder = data != nullptr ? data->getAxsEncoderData() : nullptr;
  if (encoder == nullptr) return JOB_ERR_OWN;
  encoder->setPosOffset(position() - data->getActualPos() + encoder->getPosOffset());
  return JOB_STEP_DONE;
}

JobResult JobObjSetAbsPos::setAbsPostoIpo() {
  if (--m_ipoWrites > 0) {
    m_axsData->get()->setIpoPos(position());
    m_positionOut.set(core::cmd::CmdAxisPositionT{position(), 1});
    return JOB_STEP_AGAIN;
  }
  m_ipoWrites = 0;
  DRVCMD_TRACE_MSG("%s: set new position to ipo success.", getStaticInfo().onExecuteName.c_str());
  return JOB_STEP_DONE;
}

JobResult JobObjSetAbsPos::setAbsPostoDrive(bool powered) {
  const char* name = getStaticInfo().onExecuteName.c_str();
  if (m_cmdIf == nullptr) {
    (void)setAbsPostoIpo();
    return JOB_STEP_DONE;
  }
  if (m_positionRequested == 0) {
    const std::int32_t r =
        m_cmdIf->setAbsolutePosition != nullptr ? m_cmdIf->setAbsolutePosition(m_cmdIf->handle, position(), 0, powered) : -1;
    if (r == 0 || r == 1) m_positionRequested = 1;
  }
  const std::int32_t state = m_cmdIf->getAxisProfileCommandState != nullptr
                                 ? m_cmdIf->getAxisProfileCommandState(m_cmdIf->handle, SET_ABSOLUT_POSITION)
                                 : -1;
  if (m_positionRequested == 0) {
    DRVCMD_TRACE_ERR("%s: set absolute position failed", name);
    return JOB_ERR_OWN;
  }
  if (state == 0) {
    if (!powered) (void)setAbsPostoIpo();
    DRVCMD_TRACE_MSG("%s: set absolute position success.", name);
    m_positionRequested = 0;
    return JOB_STEP_DONE;
  }
  if (state == 5 || state == 6) {
    m_positionRequested = 0;
    return JOB_ERR_OWN;
  }
  return JOB_STEP_AGAIN;
}

JobResult JobObjSetAbsPos::checkStandStill() {
  const char* name = getStaticInfo().onExecuteName.c_str();
  bool standStill = true;
  const std::int32_t r = m_cmdIf->checkStandStill != nullptr ? m_cmdIf->checkStandStill(m_cmdIf->handle, &standStill) : -1;
  if (r == 0 && standStill) {
    DRVCMD_TRACE_MSG("%s: axis is standstill!", name);
    return JOB_STEP_DONE;
  }
  if (r == 0) {
    DRVCMD_TRACE_ERR("%s: axis not standstill!", name);
    return JOB_ERR_OWN;
  }
  if (r == 1) return JOB_STEP_AGAIN;
  DRVCMD_TRACE_ERR("%s: checkStandStill interface failed!", name);
  return JOB_ERR_OWN;
}

JobResult JobObjSetAbsPos::setDrivePowerMode(std::int32_t mode) {
  const std::int32_t r = m_statusIf->setPowerMode != nullptr ? m_statusIf->setPowerMode(m_statusIf->handle, mode) : -1;
  if (r == 0) return JOB_STEP_DONE;
  if (r == 1) return JOB_STEP_AGAIN;
  DRVCMD_TRACE_ERR("%s: Failed to set power mode.", getStaticInfo().onExecuteName.c_str());
  return JOB_ERR_OWN;
}

JobResult JobObjSetAbsPos::rePowerOn() {
  const char* name = getStaticInfo().onExecuteName.c_str();
  switch (m_statusIf->getPowerMode(m_statusIf->handle)) {
    case POWER_ON: {
      // Back on after the position was written: done. Powering off again
      // here would cycle the drive for ever.
      if (m_ipoWritten) return JOB_STEP_DONE;
      const JobResult r = setDrivePowerMode(POWER_OFF);
      if (core::isMotionFailure(r)) return r;
      DRVCMD_TRACE_MSG("%s: success to power off.", name);
      return JOB_STEP_AGAIN;
    }
    case POWER_OFF: {
      // Once written, the write reports done at once again.
      if (setAbsPostoIpo() == JOB_STEP_AGAIN) return JOB_STEP_AGAIN;
      m_ipoWritten = true;
      return setDrivePowerMode(POWER_ON);
    }
    default:
      DRVCMD_TRACE_ERR("%s: Unknown power mode.", name);
      return JOB_ERR_OWN;
  }
}

JobResult JobObjSetAbsPos::resetAbsPos() {
  if (m_resetRequested == 0) {
    const std::int32_t r = m_cmdIf->resetAbsolutePosition != nullptr ? m_cmdIf->resetAbsolutePosition(m_cmdIf->handle) : -1;
    if (r == 0 || r == 1) m_resetRequested = 1;
  }
  const std::int32_t state = m_cmdIf->getAxisProfileCommandState != nullptr
                                 ? m_cmdIf->getAxisProfileCommandState(m_cmdIf->handle, RESET_ABSOLUTE_POSITION)
                                 : -1;
  if (m_resetRequested == 0) return JOB_STEP_DONE;
  if (state == 0) {
    m_resetRequested = 0;
    return JOB_STEP_DONE;
  }
  if (state == 5 || state == 6) {
    m_resetRequested = 0;
    DRVCMD_TRACE_MSG("%s", "Could not reset the referencing axis.");
    return JOB_ERR_OWN;
  }
  return JOB_STEP_AGAIN;
}

}  // namespace motion::drivecmd::job::axs
