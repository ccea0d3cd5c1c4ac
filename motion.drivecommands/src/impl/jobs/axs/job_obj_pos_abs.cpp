/*
 * Works out the distance and target of an absolute positioning command and transfers the
 * interpolated values to the axis data. getCmdDistance starts from the predecessor's target where
 * there is one, reduces the target on a modulo axis, checks the position limits and fills the two
 * published outputs. setCmdData stores the active command and relies on the target that
 * getCmdDistance has set. setIpoResult writes the interpolated values, marks the target as reached
 * when it is close, and ends the command early when the fixed stop has been detected.
 */
#include "jobs/axs/job_obj_pos_abs.h"

#include <cmath>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/obj_axs.h"

namespace motion::drivecmd::job::axs {

using core::job::JobResult;
using core::job::SECTION_MATCH_EARLIER;
using core::job::SECTION_MATCH_EXACT;

namespace {
// This is the double epsilon, so it only has an effect for small limits. With an upper limit of
// 100 the sum rounds back to 100: a target of exactly 100 passes and the next larger double is
// refused.
constexpr double LIMIT_TOLERANCE = 2.220446049250313e-16;
constexpr std::int32_t POWER_ON = 2;

// The frame's shared modulo functions where the kernel offers them.
double calcModulo(double x, double m) {
  // The cast gives null for a missing table as well as for one of another type, so the fallback
  // covers both.
  const auto* t = dynamic_cast<const core::modulo::ModuloT*>(Frame::getInstance().getModulo());
  return t != nullptr && t->calcModulo != nullptr ? t->calcModulo(x, m) : core::modulo::Modulo::calcModulo(x, m);
}
double calcShortestWay(double s, double t, double m) {
  const auto* h = dynamic_cast<const core::modulo::ModuloT*>(Frame::getInstance().getModulo());
  return h != nullptr && h->calcShortestWay != nullptr ? h->calcShortestWay(s, t, m)
                                                       : core::modulo::Modulo::calcShortestWay(s, t, m);
}
// m may be written even when the result is false, so a caller may use it only after true. Infinite
// and NaN modulo values are refused as well.
bool moduloAxis(const core::cfg::IAxsCfg* cfg, double& m) {
  if (cfg == nullptr || !cfg->getAxisModulo()) return false;
  m = cfg->getAxisModuloValue();
  // Without a positive modulo value no reduction is defined.
  return std::isfinite(m) && m > 0.0;
}
}  // namespace

JobObjPosAbs::JobObjPosAbs() : m_targetOut(core::cmd::CmdAxisPositionT{0.0, 1}) {}

// The outputs go to different sections: the target to TARGETPOS_READY, where a following command
// looks for it, and the distance to PREEXEC.
core::MotionResult JobObjPosAbs::registerOutputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerOutputsName)) return JOB_ERR_NULL;
  const Frame& f = Frame::getInstance();
  const char* name = info.registerOutputsName.c_str();
  core::MotionResult r = core::job::publishJobData(*handler, *f.getSection(TARGETPOS_READY), name, m_targetOut);
  if (core::isMotionFailure(r)) return r;
  r = core::job::publishJobData(*handler, *f.getSection(PREEXEC), name, m_distanceOut);
  if (core::isMotionFailure(r)) return r;
  DRVCMD_TRACE_MSG("%s: success.", name);
  return 0;
}

core::MotionResult JobObjPosAbs::registerInputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerInputsName)) return JOB_ERR_NULL;
  const Frame& f = Frame::getInstance();
  const char* name = info.registerInputsName.c_str();
  const core::job::IJobSection& objData = *f.getSection(OBJ_DATA);
  const core::job::IJobSection& cmdData = *f.getSection(CMD_DATA);
  const core::job::IJobSection& final = *f.getSection(EXEC_FINAL);
  core::MotionResult r = 0;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_obj)) != 0) return r;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_axsData)) != 0) return r;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_axsCfg)) != 0) return r;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_stm)) != 0) return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_cmd)) != 0) return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_position)) != 0) return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_limits)) != 0) return r;
  // The four interpolated values are matched as EARLIER, while the fixed-stop flag from the same
  // section is matched exactly.
  if ((r = core::job::readJobData(*handler, final, SECTION_MATCH_EARLIER, name, m_ipoPos)) != 0) return r;
  if ((r = core::job::readJobData(*handler, final, SECTION_MATCH_EARLIER, name, m_ipoVel)) != 0) return r;
  if ((r = core::job::readJobData(*handler, final, SECTION_MATCH_EARLIER, name, m_ipoAcc)) != 0) return r;
  if ((r = core::job::readJobData(*handler, final, SECTION_MATCH_EARLIER, name, m_ipoJrk)) != 0) return r;
  if ((r = core::job::readJobData(*handler, final, SECTION_MATCH_EXACT, name, m_fsChecked)) != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", name);
  return 0;
}

// Finds the position from which this command will really start. With the axis at 10 and a
// predecessor on its way to 50, the start is 50, so a command to 70 has a distance of 20 and not
// 60. Each lookup that fails falls back to the current interpolated position, or to 0.0 without
// axis data, and the result is 0 in every case.
core::MotionResult JobObjPosAbs::getCmdStartPos(double& position) const {
  const core::data::IAxsData* data = m_axsData != nullptr ? m_axsData->get() : nullptr;
  position = data != nullptr ? data->getIpoPos() : 0.0;
  core::cmd::ICmd* cmd = m_cmd != nullptr ? m_cmd->get() : nullptr;
  core::cmd::ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
  if (frame == nullptr) return 0;
  // The frame from getNext is treated as the one ahead of this command; if there is none, the
  // active command of the object takes its place.
  core::cmd::ICmdFrame* before = frame->getNext();
  if (before == nullptr) {
    core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
    before = obj != nullptr ? obj->getActiveCommand() : nullptr;
  }
  // The own frame is no predecessor.
  if (before == nullptr || before == frame) return 0;
  core::cmd::ICmd* prev = before->getCommand();
  core::job::IJobDataHandler* handler = prev != nullptr ? prev->getJobDataHandler() : nullptr;
  if (handler == nullptr) return 0;
  const core::IContainer* found = nullptr;
  if (handler->readWhenAvailable(CmdAxisPosition::getMyID(), Frame::getInstance().getSection(TARGETPOS_READY),
                                 SECTION_MATCH_EXACT, found) != 0) {
    return 0;
  }
  const auto* c = core::containerCast<CmdAxisPosition>(found);
  // A container of another type gives null and leaves the fallback position in place.
  if (c != nullptr) position = c->get().pos;
  return 0;
}

// Positions exactly on a limit are allowed. Without a configuration the check fails, because there
// are no limits to compare with; without a diagnosis interface only the message is lost.
core::MotionResult JobObjPosAbs::checkCmdAbsPosLimit(double position) const {
  const core::cfg::IAxsCfg* cfg = m_axsCfg != nullptr ? m_axsCfg->get() : nullptr;
  core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  if (cfg == nullptr) return JOB_ERR_NULL;
  const double lower = cfg->getLimPosMin();
  const double upper = cfg->getLimPosMax();
  core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (position < lower - LIMIT_TOLERANCE) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2006, 0x0C560106, m_source, "src/impl/jobs/axs/job_posabs", "checkCmdAbsPosLimit", __LINE__,
                      "Commanded %f, lower position limit %f", position, lower);
      dia->sendDiagnosis("src/impl/jobs/axs/job_posabs", "checkCmdAbsPosLimit", __LINE__);
    }
    return ERR_POS_LIMIT;
  }
  if (position > upper + LIMIT_TOLERANCE) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2006, 0x0C560107, m_source, "src/impl/jobs/axs/job_posabs", "checkCmdAbsPosLimit", __LINE__,
                      "Commanded %f, upper position limit %f", position, upper);
      dia->sendDiagnosis("src/impl/jobs/axs/job_posabs", "checkCmdAbsPosLimit", __LINE__);
    }
    return ERR_POS_LIMIT;
  }
  return 0;
}

// Both outputs are set only after the limit check has passed, so a refused command leaves them as
// they were.
core::MotionResult JobObjPosAbs::getCmdDistance() {
  if (m_position == nullptr) return JOB_ERR_NULL;
  double start = 0.0;
  getCmdStartPos(start);
  const double commanded = m_position->get().pos;
  double m = 0.0;
  double target = commanded;
  double distance = commanded - start;
  const bool modulo = moduloAxis(m_axsCfg != nullptr ? m_axsCfg->get() : nullptr, m);
  if (modulo) {
    target = calcModulo(commanded, m);
    // calcShortestWay delivers a position, so the start is subtracted to get a signed distance.
    // With modulo 360, going from 350 to a commanded 370 gives the target 10 and a distance of 20
    // across the wrap, not -340.
    distance = calcShortestWay(start, target, m) - start;
  }
  const core::MotionResult r = checkCmdAbsPosLimit(modulo ? calcModulo(target, m) : target);
  if (r != 0) return r;
  m_distanceOut.set(distance);
  m_targetOut.set(core::cmd::CmdAxisPositionT{target, 0});
  return 0;
}

// Has to run after getCmdDistance, otherwise m_targetOut still holds its initial 0.0. The active
// command keeps the position as commanded, while the absolute target is the reduced one: 370 and
// 10 with modulo 360.
core::MotionResult JobObjPosAbs::setCmdData() {
  core::data::IAxsData* data = m_axsData != nullptr ? m_axsData->get() : nullptr;
  if (data == nullptr || m_position == nullptr || m_limits == nullptr) return JOB_ERR_NULL;
  core::data::ActiveAxsCmdDataT active;
  active.pos = m_position->get().pos;
  active.limits = m_limits->get();
  data->setActiveCmdData(active);
  data->setAbsTargetPos(m_targetOut.get().pos);
  return 0;
}

JobResult JobObjPosAbs::setIpoResult() {
  core::data::IAxsData* data = m_axsData != nullptr ? m_axsData->get() : nullptr;
  core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  if (data == nullptr || axis == nullptr || m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr ||
      m_ipoJrk == nullptr || m_position == nullptr || m_limits == nullptr) {
    return JOB_ERR_NULL;
  }
  core::IAxisProfileAdapter* adapter = axis->getAxisProfileAdapter();
  // Until the drive is powered on and in positioning mode, the values are passed on and the step
  // is repeated; neither the reached flag nor the fixed stop is evaluated yet.
  if (adapter == nullptr || adapter->getPowerMode() != POWER_ON ||
      adapter->getMotionOperationMode() != core::MOTION_AXS_OPMODE_POSITIONING) {
    data->setIpoPos(m_ipoPos->get());
    data->setIpoVel(m_ipoVel->get());
    data->setIpoAcc(m_ipoAcc->get());
    data->setIpoJrk(m_ipoJrk->get());
    return JOB_STEP_AGAIN;
  }
  core::cmd::CmdAxisPositionT target = m_targetOut.get();
  // Reached means closer than one cycle of travel at the velocity limit: with a velocity of 50 and
  // a cycle time of 0.004 that is 0.2, so a remaining 0.15 sets the flag. This method does not
  // clear it again.
  if (std::fabs(m_ipoPos->get() - m_position->get().pos) < m_limits->get().vel * obj->getCycleTime()) {
    target.isSet = 1;
    m_targetOut.set(target);
  }
  // Reduced only after the comparison above, which works with the unreduced position.
  double p = m_ipoPos->get();
  double m = 0.0;
  if (moduloAxis(m_axsCfg->get(), m)) p = calcModulo(p, m);
  data->setIpoPos(p);
  // The axis is held by the stop, so the set position written just above is replaced by the actual
  // one and the motion values become zero. Otherwise the set position would stay ahead of the
  // axis.
  if (m_fsChecked != nullptr && m_fsChecked->get()) {
    const double actual = data->getActualPos();
    data->setIpoPos(actual);
    data->setIpoVel(0.0);
    data->setIpoAcc(0.0);
    data->setIpoJrk(0.0);
    // The target becomes the place where the axis stands, so a following command calculates its
    // distance from there and not from the target that was never reached.
    m_targetOut.set(core::cmd::CmdAxisPositionT{actual, 1});
    DRVCMD_TRACE_MSG("%s: command switch to done.", ID);
    return JOB_CMD_FINISHED;
  }
  data->setIpoVel(m_ipoVel->get());
  data->setIpoAcc(m_ipoAcc->get());
  data->setIpoJrk(m_ipoJrk->get());
  return JOB_STEP_DONE;
}

}  // namespace motion::drivecmd::job::axs
