#include "jobs/axs/job_obj_set_ipo_pos.h"

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/obj_axs.h"

namespace motion::drivecmd::job::axs {

using core::job::JobResult;

core::MotionResult JobObjSetIpoPosFromActPos::registerInputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerInputsName)) return JOB_ERR_NULL;
  const core::MotionResult r =
      core::job::readJobData(*handler, *Frame::getInstance().getSection(OBJ_DATA), core::job::SECTION_MATCH_EXACT,
                             info.registerInputsName.c_str(), m_obj);
  if (r != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", info.registerInputsName.c_str());
  return 0;
}

core::MotionResult JobObjSetIpoPosFromActPos::registerOutputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerOutputsName)) return JOB_ERR_NULL;
  const core::MotionResult r = core::job::publishJobData(*handler, *Frame::getInstance().getSection(TARGETPOS_READY),
                                                         info.registerOutputsName.c_str(), m_position);
  if (r != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", info.registerOutputsName.c_str());
  return 0;
}

JobResult JobObjSetIpoPosFromActPos::onPreExecute() {
  m_cmdIf = nullptr;
  core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  if (profile != nullptr && profile->getCommandInterfaceC != nullptr) {
    m_cmdIf = profile->getCommandInterfaceC(profile->handle);
  }
  if (profile != nullptr) {
    DRVCMD_TRACE_MSG("%s: get axisprofile succeed.", getStaticInfo().jobName.c_str());
  } else {
    DRVCMD_TRACE_MSG("%s: in simulate mode.", getStaticInfo().jobName.c_str());
  }
  m_stepIndex = 0;
  if (m_cmdIf != nullptr) {
    m_steps = {&JobObjSetIpoPosFromActPos::checkStandStill, &JobObjSetIpoPosFromActPos::setIpoPosition};
  } else {
    m_steps = {&JobObjSetIpoPosFromActPos::setIpoPosition};
  }
  return JOB_STEP_DONE;
}

JobResult JobObjSetIpoPosFromActPos::onExecute() {
  if (m_stepIndex < m_steps.size()) {
    const JobResult r = (this->*m_steps[m_stepIndex])();
    if (r != JOB_STEP_DONE) return r;
    if (++m_stepIndex < m_steps.size()) return JOB_STEP_AGAIN;
  }
  DRVCMD_TRACE_MSG("%s: job execute success.", getStaticInfo().onExecuteName.c_str());
  return JOB_CMD_FINISHED;
}

JobResult JobObjSetIpoPosFromActPos::checkStandStill() {
  const char* name = getStaticInfo().jobName.c_str();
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
  DRVCMD_TRACE_ERR("%s: checkStandStill interface wrong", name);
  return JOB_ERR_OWN;
}

JobResult JobObjSetIpoPosFromActPos::setIpoPosition() {
  core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::data::IAxsData* data = axis != nullptr ? axis->getData() : nullptr;
  if (data == nullptr) return JOB_ERR_OWN;
  const double actual = data->getActualPos();
  data->setIpoPos(actual);
  data->setIpoVel(0.0);
  data->setIpoAcc(0.0);
  data->setIpoJrk(0.0);
  m_position.set(core::cmd::CmdAxisPositionT{actual, 1});
  DRVCMD_TRACE_MSG("%s: set ipo position to actual position.", getStaticInfo().jobName.c_str());
  return JOB_STEP_DONE;
}

}  // namespace motion::drivecmd::job::axs
