/*
 * Derives velocity, acceleration and jerk from an externally written position in each cycle and
 * passes them on only when they stay within the axis limits. onPreExecute takes the starting
 * trajectory from the interpolated values in the axis data; onExecute calculates the next one from
 * it, checks it and commits it to m_trajectory and the axis data together. Recent set-points are
 * kept in a ring, which is traced when a limit is broken. registerInputs has to succeed first,
 * because it supplies the datums that both methods read.
 */
#include "jobs/axs/job_obj_cyclic_set_point.h"

#include <cstdio>
#include <string>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/math/math_basic.h"
#include "motion/core/modulo/modulo.h"

namespace motion::drivecmd::job::axs {

using core::job::JobResult;
using core::job::SECTION_MATCH_EXACT;

// The first read that fails ends the registration with its code, and the datum pointers after it
// keep the value they had.
core::MotionResult JobObjCyclicSetPoint::registerInputs(core::job::IJobDataHandler* handler) {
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
  if ((r = core::job::readJobData(*handler, *f.getSection(OBJ_DATA), SECTION_MATCH_EXACT, name, m_stm)) != 0) return r;
  if ((r = core::job::readJobData(*handler, *f.getSection(CMD_DATA), SECTION_MATCH_EXACT, name, m_cmd)) != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", name);
  return 0;
}

JobResult JobObjCyclicSetPoint::onPreExecute() {
  if (m_axsData == nullptr || m_axsData->get() == nullptr) return JOB_ERR_OWN;
  core::data::IAxsData* d = m_axsData->get();
  m_trajectory = {d->getIpoPos(), d->getIpoVel(), d->getIpoAcc(), d->getIpoJrk()};
  // An axis at rest gets its current position as external set-point, so that an old value is not
  // taken for a jump in the first cycle. A moving axis keeps the set-point it was given.
  if (std::fabs(m_trajectory.acc) < 1e-6 && std::fabs(m_trajectory.vel) < 1e-6) d->setExternalSetPoint(m_trajectory.pos);
  for (double& h : m_history) h = 0.0;
  m_history[0] = m_trajectory.pos;
  // Slot 0 holds the start position, so the next write goes to slot 1.
  m_historyIndex = 1;
  return JOB_STEP_DONE;
}

// Dereferences m_obj without a test, so a caller must have checked it, as onExecute does first.
// The error level is raised even when there is no diagnosis interface to report to.
void JobObjCyclicSetPoint::fail(std::uint32_t main, std::uint32_t detail) {
  core::IObj* obj = m_obj->get();
  core::cmd::ICmdFrame* frame = m_cmd != nullptr && m_cmd->get() != nullptr ? m_cmd->get()->getFrame() : nullptr;
  const core::dia::CmdSourceInfoInternal source =
      frame != nullptr ? frame->getSourceInfo() : core::dia::CmdSourceInfoInternal{};
  if (core::dia::IDia* dia = obj->getDiagnosis()) {
    dia->setNewDiag(main, detail, source, __FILE__, __func__, __LINE__, "%s", "");
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  obj->setErrLevel(core::ErrLevel::SEVERE, false);
}

JobResult JobObjCyclicSetPoint::onExecute() {
  if (m_obj == nullptr || m_obj->get() == nullptr || m_axsData == nullptr || m_axsCfg == nullptr) return JOB_ERR_OWN;
  core::IObj* obj = m_obj->get();
  if (obj->getErrLevel()->load() != core::ErrLevel::NONE) {
    fail(0x090F2002u, 0x0C570100u);
    return JOB_ERR_OWN;
  }
  core::data::IAxsData* d = m_axsData->get();
  const core::cfg::IAxsCfg* cfg = m_axsCfg->get();
  const double dt = obj->getCycleTime();
  const double sp = d->getExternalSetPoint();
  const bool modulo = cfg->getAxisModulo();
  const double m = cfg->getAxisModuloValue();
  // A cycle time that is not positive would divide by zero.
  if (!(dt > 0.0)) {
    // The negated comparison also brings a NaN cycle time here.
    fail(0x090F2002u, 0x0C570100u);
    return JOB_ERR_OWN;
  }
  const Frame& f = Frame::getInstance();
  const auto* position = dynamic_cast<const core::PositionT*>(f.getPositionT());
  const auto* mod = dynamic_cast<const core::modulo::ModuloT*>(f.getModulo());
  if (position == nullptr || position->m_calcVelAccJrk == nullptr || mod == nullptr || mod->calcModulo == nullptr) {
    return JOB_ERR_OWN;
  }
  // Without a positive modulo value no reduction is defined (it would
  // divide by zero).
  const bool reduce = modulo && m > 0.0;
  // The calculation works on a copy: a refused set-point leaves m_trajectory at the last accepted
  // values, and the trace can still show the old velocity.
  Trajectory next = m_trajectory;
  position->m_calcVelAccJrk(sp, next, reduce, m, dt);
  // Recorded before the limit check, so that the trace also contains the set-point that broke the
  // limit.
  m_history[m_historyIndex] = sp;
  // The mask wraps the index because the ring has eight slots: 7 + 1 = 8, and 8 & 7 = 0.
  m_historyIndex = (m_historyIndex + 1) & 7;
  // One record: the four limits of one configuration, never of two.
  const core::cfg::AxsLimT axsLim = cfg->getLim();
  const SetPointLimits lim{axsLim.velPos, axsLim.velNeg, axsLim.acc, axsLim.dec};
  if (!withinLimits(next, lim)) {
    std::string text = "Old positions (last is newest): ";
    char number[64];
    for (int i = 0; i < 8; ++i) {
      // After the increment the index points at the oldest entry. With index 3 the slots are
      // printed in the order 3 to 7, then 0 to 2. snprintf cuts a very long number to fit the
      // buffer.
      std::snprintf(number, sizeof number, "%f; ", m_history[(m_historyIndex + i) & 7]);
      text += number;
    }
    std::snprintf(number, sizeof number, " newVel=%f", next.vel);
    text += number;
    std::snprintf(number, sizeof number, "; oldVel=%f", m_trajectory.vel);
    text += number;
    std::snprintf(number, sizeof number, "; newAcc=%f", next.acc);
    text += number;
    core::dia::IDia* dia = obj->getDiagnosis();
    DRVCMD_TRACE_MSG("Axis %s: %s", dia != nullptr ? dia->getObjName().c_str() : "", text.c_str());
    fail(0x090F2006u, violationCode(next, lim));
    return JOB_ERR_OWN;
  }
  // From here on the set-point is accepted; up to this point nothing has been written to the axis
  // data.
  m_trajectory = next;
  d->setIpoPos(reduce ? mod->calcModulo(sp, m) : sp);
  d->setIpoVel(next.vel);
  d->setIpoAcc(next.acc);
  d->setIpoJrk(next.jrk);
  return JOB_STEP_DONE;
}

}  // namespace motion::drivecmd::job::axs
