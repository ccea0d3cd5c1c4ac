/*
 * Homes an axis by having the drive reference itself through the axis profile, then takes over the
 * position the drive reports. onPreExecute fetches the command interface and clears m_started;
 * onExecute runs the step table, in which executeRefAxis sends the request once and polls it over
 * the following cycles. Without a command interface, the new reference position is taken over
 * immediately. When the table is done, the axis state machine is told so, and the job finishes
 * only if it accepts.
 */
#include "jobs/axs/job_obj_homing.h"

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/obj_stm_axs.h"

namespace motion::drivecmd::job::axs {

using core::job::JobResult;
using core::job::SECTION_MATCH_EXACT;

namespace {
constexpr std::uint32_t DIA_MAIN = 0x090F2063;
constexpr std::uint32_t DIA_DETAIL = 0x0C560463;

core::IAxisProfileAdapter* adapterOf(core::IObj* obj) {
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
}
}  // namespace

JobObjHoming::JobObjHoming() : m_position(core::cmd::CmdAxisPositionT{0.0, 1}) {}

core::MotionResult JobObjHoming::registerInputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerInputsName)) return JOB_ERR_NULL;
  const Frame& f = Frame::getInstance();
  const char* name = info.registerInputsName.c_str();
  core::MotionResult r = 0;
  if ((r = core::job::readJobData(*handler, *f.getSection(OBJ_DATA), SECTION_MATCH_EXACT, name, m_obj)) != 0) return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(OBJ_DATA), SECTION_MATCH_EXACT, name, m_axsData)) != 0)
    return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(OBJ_DATA), SECTION_MATCH_EXACT, name, m_stm)) != 0) return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(CMD_DATA), SECTION_MATCH_EXACT, name, m_cmd)) != 0) return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(OBJ_DATA), SECTION_MATCH_EXACT, name, m_axsCfg)) != 0)
    return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(CMD_DATA), SECTION_MATCH_EXACT, name, m_newRefPos)) != 0)
    return r;
  DRVCMD_TRACE_MSG("%s: success.", name);
  return 0;
}

core::MotionResult JobObjHoming::registerOutputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerOutputsName)) return JOB_ERR_NULL;
  // The position is published under TARGETPOS_READY, the section in which
  // JobObjPosAbs::getCmdStartPos looks for the target of a preceding command. A positioning queued
  // behind the homing can therefore calculate from the reference position.
  const core::MotionResult r = core::job::publishJobData(*handler, *Frame::getInstance().getSection(TARGETPOS_READY),
                                                         info.registerOutputsName.c_str(), m_position);
  if (r != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", info.registerOutputsName.c_str());
  return 0;
}

JobResult JobObjHoming::onPrepare() {
  // The 0 marks the position as announced but not yet reached; executeRefAxis sets it again with
  // 1. Without a reference datum the position is 0.0.
  m_position.set(core::cmd::CmdAxisPositionT{m_newRefPos != nullptr ? m_newRefPos->get() : 0.0, 0});
  return JOB_STEP_DONE;
}

void JobObjHoming::getAxisprofileITF() {
  // Cleared first, so that an axis without a profile runs as simulated and not with an old
  // interface.
  m_cmdIf = nullptr;
  core::IAxisProfileAdapter* adapter = m_obj != nullptr ? adapterOf(m_obj->get()) : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  if (profile != nullptr && profile->getCommandInterfaceC != nullptr) {
    m_cmdIf = profile->getCommandInterfaceC(profile->handle);
    DRVCMD_TRACE_MSG("%s", "Enable Homing Job-Obj: Get axisprofile succeed.");
    return;
  }
  DRVCMD_TRACE_MSG("%s: In simulate mode.", getStaticInfo().jobName.c_str());
}

JobResult JobObjHoming::onPreExecute() {
  getAxisprofileITF();
  // Lets executeRefAxis send a new request; a flag left set would make it poll without having
  // asked.
  m_started = false;
  return JOB_STEP_DONE;
}

// Needs m_obj to be checked by the caller, which onExecute does before anything else. A null text
// sends the diagnosis with an empty message. Without a diagnosis interface nothing is reported,
// and the caller still returns its error.
void JobObjHoming::failDiag(const char* text) {
  core::IObj* obj = m_obj->get();
  core::cmd::ICmdFrame* frame = m_cmd != nullptr && m_cmd->get() != nullptr ? m_cmd->get()->getFrame() : nullptr;
  const core::dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : core::dia::CmdSourceInfoInternal{};
  core::dia::IDia* dia = obj->getDiagnosis();
  if (dia == nullptr) return;
  if (text != nullptr) {
    // The text goes through "%s", so a percent sign in it is not read as a format.
    dia->setNewDiag(DIA_MAIN, DIA_DETAIL, source, __FILE__, __func__, __LINE__, "%s", text);
  } else {
    dia->setNewDiag(DIA_MAIN, DIA_DETAIL, source, __FILE__, __func__, __LINE__, "%s", "");
  }
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

JobResult JobObjHoming::executeRefAxis() {
  core::data::IAxsData* data = m_axsData->get();
  const double refPos = m_newRefPos->get();
  if (m_cmdIf == nullptr) {
    data->setIpoPos(refPos);
    m_position.set(core::cmd::CmdAxisPositionT{refPos, 1});
    data->setHomed(true);
    DRVCMD_TRACE_MSG("%s", "virtual axis, simulation mode.");
    return JOB_STEP_DONE;
  }
  void* h = m_cmdIf->handle;
  // The request goes out once per execution; later cycles skip to the state query, since sending
  // it again would ask for a second referencing.
  if (!m_started) {
    const std::int32_t r = m_cmdIf->referencingAxis != nullptr ? m_cmdIf->referencingAxis(h, refPos, 0) : -1;
    if (r < 0) {
      failDiag("Execute the reference axis failed.");
      return JOB_ERR_OWN;
    }
    m_started = true;
  }
  const std::int32_t state =
      m_cmdIf->getAxisProfileCommandState != nullptr ? m_cmdIf->getAxisProfileCommandState(h, REFERENCING_AXIS) : -1;
  // Every state but 0 keeps the step waiting; the drive procedure's
  // time-out is the axis profile's.
  m_refState = static_cast<std::int16_t>(state);
  core::IAxisProfileAdapter* adapter = adapterOf(m_obj->get());
  // If the device does not follow the control values, the interpolated position is made to follow
  // the actual one in state 3, so that the two do not drift apart while the drive moves by itself.
  if (adapter != nullptr && !adapter->deviceFollowsControlValues() && m_refState == 3) {
    data->setIpoPos(data->getActualPos());
  }
  if (m_refState != 0) return JOB_STEP_AGAIN;
  // A referencing the drive refused is released like a finished one: the
  // profile's homed answer tells them apart. Left unanswered, it holds.
  if (m_cmdIf->checkAxisHomed != nullptr) {
    // Starts as true, so a profile that answers without writing the flag counts as homed.
    bool drivesHomed = true;
    const std::int32_t r = m_cmdIf->checkAxisHomed(h, &drivesHomed);
    if (r == 1) return JOB_STEP_AGAIN;
    if (r < 0 || !drivesHomed) {
      failDiag("Execute the reference axis failed.");
      return JOB_ERR_OWN;
    }
  }
  // Read once, so that the interpolated and the published position are the same value.
  const double actual = data->getActualPos();
  data->setIpoPos(actual);
  m_position.set(core::cmd::CmdAxisPositionT{actual, 1});
  return JOB_STEP_DONE;
}

JobResult JobObjHoming::onExecute() {
  if (m_obj == nullptr || m_axsData == nullptr || m_newRefPos == nullptr || m_stm == nullptr) return JOB_ERR_OWN;
  core::IObj* obj = m_obj->get();
  // Any error level above 0 ends the homing before the drive is asked again.
  if (static_cast<std::int32_t>(obj->getErrLevel()->load()) > 0) {
    failDiag(nullptr);
    return JOB_ERR_OWN;
  }
  // A result other than done is returned as it is, and the same step runs again in the next call.
  // After the last step, control continues to the state machine within the same call.
  if (m_stepIndex < m_steps.size()) {
    const JobResult r = (this->*m_steps[m_stepIndex])();
    if (r != JOB_STEP_DONE) return r;
    ++m_stepIndex;
    if (m_stepIndex < m_steps.size()) return JOB_STEP_AGAIN;
  }
  core::statemachine::axs::IStateAxs* stm = m_stm->get();
  if (stm == nullptr || core::isMotionFailure(stm->iCmdDone())) {
    DRVCMD_TRACE_ERR("%s: invalid axis state.", getStaticInfo().onExecuteName.c_str());
    return JOB_ERR_OWN;
  }
  // Set only after the state machine has accepted the end of the command, so a refused one does
  // not reach this line.
  m_axsData->get()->setHomed(true);
  return JOB_CMD_FINISHED;
}

}  // namespace motion::drivecmd::job::axs
