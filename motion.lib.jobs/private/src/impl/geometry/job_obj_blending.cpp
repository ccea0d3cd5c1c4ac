#include "motion/core/job/geometry/job_obj_blending.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "geo_diag_send.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/look_ahead.h"
#include "motion/core/unit_helper.h"

namespace motion::core::job {

namespace {
constexpr const char* FILE_NAME = "motion.lib.jobs/private/src/impl/geometry/job_obj_blending";
constexpr const char* EXEC = "JobObjBlending::execBlendingJob()";
constexpr const char* FULL_STOP = "JobObjBlending::enforceFullStopJob()";
constexpr const char* SWITCH = "JobObjBlending::calcSwitchTimeJob()";
constexpr const char* SAFE_LINE = "JobObjBlending::calcAdditionalSafeZoneLineJob()";
constexpr MotionResult LA_NO_CMD = 0xF000000Cu;
using BlendingDatum = cmd::OptBlendingDatum;

template <typename C>
const C* readAtOnce(IJobDataHandler* h, const IJobSection& section, SectionMatchMode mode,
                    MotionResult* result = nullptr) {
  MotionResult r = JOB_E_NULL;
  const C* c = nullptr;
  if (h != nullptr) {
    const IContainer* found = nullptr;
    r = h->readWhenAvailable(C::getMyID(), &section, mode, found);
    if (r == 0) {
      c = containerCast<C>(found);
      if (c == nullptr) r = JOB_E_WRONG_TYPE;
    }
  }
  if (result != nullptr) *result = r;
  return c;
}

// Formats only when message traces are on (the cycle calls it).
#define BLEND_TRACE(func, line, ...)                                                                   \
  do {                                                                                                 \
    if (DebugTrace::isMessageEnabled()) {                                                              \
      DebugTrace::doTrace(TraceType::TRACE_MESSAGE, FILE_NAME, func, static_cast<std::uint32_t>(line), \
                          __VA_ARGS__);                                                                \
    }                                                                                                  \
  } while (0)

std::uint64_t frameId(const cmd::ICmd* c) {
  const cmd::ICmdFrame* f = c != nullptr ? c->getFrame() : nullptr;
  return f != nullptr ? f->getId() : 0u;
}

}  // namespace

JobObjBlending* JobObjBlending::createNew() const { return new (std::nothrow) JobObjBlending(); }

MotionResult JobObjBlending::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) return JOB_E_NULL;
  switch (type) {
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return calcAdditionalSafeZoneLineJob(); }, SAFE_LINE, SectionNameList::g_safeZoneMod.id);
      list->addJob([this]() { return enforceFullStopJob(); }, FULL_STOP, SectionNameList::g_dynamicsPreparationInit.id);
      list->addJob([this]() { return calcSwitchTimeJob(); }, SWITCH, SectionNameList::g_prepBlending.id);
      return JOB_OK;
    case JOBLIST_EXECUTION:
      list->addJob([this]() { return execBlendingJob(); }, EXEC, SectionNameList::g_execBlending.id);
      return JOB_OK;
    case JOBLIST_PRE_EXECUTION:
      return JOB_E_LIST_TYPE;
    default:
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjBlending::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  const MotionResult r[] = {
      publishJobData(*handler, SectionNameList::g_execBlending, EXEC, m_blendedPos),
      publishJobData(*handler, SectionNameList::g_execBlending, EXEC, m_blendedVel),
      publishJobData(*handler, SectionNameList::g_dynamicsPreparationInit, FULL_STOP, m_stopAtEnd),
      handler->registerPublishMutable(m_suppress.getMyID(), &SectionNameList::g_cmdData, EXEC, m_suppress),
  };
  for (MotionResult x : r) {
    if (isMotionFailure(x)) return x;
  }
  return JOB_OK;
}

MotionResult JobObjBlending::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  m_bound = false;
  MotionResult r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT,
                               "JobObjBlending::calcBlendTimes()", m_ipoJob);
  if (r == JOB_E_DATUM_NOT_PUBLISHED) {
    m_ipoJob = nullptr;
    return JOB_OK;  // no kinematic interpolation: the job stays passive
  }
  IContainer* lines = nullptr;
  const MotionResult rl = handler->registerReadMutable(SafeZoneLinesJD::getMyID(), &SectionNameList::g_safeZoneMod,
                                                       SECTION_MATCH_EARLIER, SAFE_LINE, lines);
  m_lines = rl == 0 ? containerCastMutable<SafeZoneLinesJD>(lines) : nullptr;
  const MotionResult rs[] = {
      r,
      rl == JOB_E_DATUM_NOT_PUBLISHED || rl == JOB_E_NO_EARLIER_PUBLICATION ? 0u : rl,
      readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, SWITCH, m_cmd),
      readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, "JobObjBlending::determineStartPos()", m_obj),
      readJobData(*handler, SectionNameList::g_execBlending, SECTION_MATCH_EARLIER,
                  "JobObjBlending::execBlendingJob() second", m_posIn),
      readJobData(*handler, SectionNameList::g_execBlending, SECTION_MATCH_EARLIER,
                  "JobObjBlending::execBlendingJob() second", m_velIn),
      readJobData(*handler, SectionNameList::g_execBlending, SECTION_MATCH_EARLIER, EXEC, m_length),
  };
  for (MotionResult x : rs) {
    if (isMotionFailure(x)) return x;
  }
  readJobData(*handler, SectionNameList::g_prepBlending, SECTION_MATCH_EARLIER, SWITCH, m_noBlending);
  m_bound = true;
  return JOB_OK;
}

MotionResult JobObjBlending::setJobData(const IContainer* data) {
  const auto* opt = containerCast<BlendingDatum>(data);
  if (opt == nullptr) return JOB_E_WRONG_TYPE;
  m_option.set(opt->get());
  return JOB_OK;
}

MotionResult JobObjBlending::checkParameter(const IContainer* data, dia::IDia* dia) const {
  const auto* opt = containerCast<BlendingDatum>(data);
  if (opt == nullptr) {
    if (dia != nullptr) {
      dia->clear();
      dia->setDiagCode(0x090F2031u, 0x0C5701B1u, FILE_NAME, __func__, __LINE__);
      dia->setDescriptionFmt("%s", "CmdOpt: Blending");
    }
    return JOB_E_WRONG_TYPE;
  }
  const double d1 = opt->get().dist1;
  const double d2 = opt->get().dist2;
  // Not-a-number distances are refused like negative ones.
  if (!std::isfinite(d1) || !std::isfinite(d2) || d1 < 0.0 || d2 < 0.0) {
    if (dia != nullptr) {
      double a = d1, b = d2;
      const char* text = "";
      positionsInKinUnit(m_obj != nullptr ? m_obj->get() : nullptr, a, b, text);
      dia->clear();
      dia->setDiagCode(0x090F2031u, 0x0C550300u, FILE_NAME, __func__, __LINE__);
      dia->setDescriptionFmt("D1=%0.3f %s, D2=%0.3f %s", a, text, b, text);
    }
    return JOB_E_STEP_FAILED;
  }
  return JOB_OK;
}

std::string JobObjBlending::getJobString() const {
  // Wide enough for any double in "%f".
  char buf[800];
  std::snprintf(buf, sizeof buf, "blending(D1=%f,D2=%f)", m_option.get().dist1, m_option.get().dist2);
  return buf;
}

bool JobObjBlending::getOlderBlending() {
  m_olderCmd = nullptr;
  m_olderBlending = nullptr;
  if (m_metaInfo == 0 || m_metaInfo == 3 || m_metaInfo == 9) return false;
  cmd::ICmd* own = m_cmd != nullptr ? m_cmd->get() : nullptr;
  cmd::ICmdFrame* frame = own != nullptr ? own->getFrame() : nullptr;
  cmd::ICmdFrame* older = frame != nullptr ? frame->getNext() : nullptr;
  if (older == nullptr) {
    BLEND_TRACE(__func__, __LINE__, "cmdID %lu: No older frame found", static_cast<unsigned long>(frameId(own)));
    auto* cycle = (m_obj != nullptr ? m_obj->get() : nullptr);
    older = cycle != nullptr ? cycle->getActiveCommand() : nullptr;
    if (older == nullptr) return false;
    BLEND_TRACE(__func__, __LINE__, "cmdID %lu: active cmd found (expected to be precessor) with ID %lu",
          static_cast<unsigned long>(frameId(own)), static_cast<unsigned long>(older->getId()));
  }
  m_olderCmd = older->getCommand();
  m_olderBlending = m_olderCmd != nullptr ? dynamic_cast<JobObjBlending*>(m_olderCmd->getJobObject(ID)) : nullptr;
  if (m_olderBlending != nullptr) {
    BLEND_TRACE(__func__, __LINE__, "cmdID %lu: blending in older command (with ID %lu) found with D1=%0.4f; D2=%0.4f",
          static_cast<unsigned long>(frameId(own)), static_cast<unsigned long>(older->getId()),
          m_olderBlending->getParam().dist1, m_olderBlending->getParam().dist2);
  } else {
    BLEND_TRACE(__func__, __LINE__, "cmdID %lu: no blending in older command (with ID %lu)",
          static_cast<unsigned long>(frameId(own)), static_cast<unsigned long>(older->getId()));
  }
  return m_olderBlending != nullptr;
}

JobResult JobObjBlending::calcAdditionalSafeZoneLineJob() {
  if (m_ipoJob == nullptr || !m_bound) return JOB_OK;
  if (!getOlderBlending() || m_lines == nullptr) return JOB_OK;
  const double d1 = m_olderBlending->getParam().dist1;
  const double d2 = m_olderBlending->getParam().dist2;
  if (d1 < 1e-12 || d2 < 1e-12) return JOB_OK;
  // The older command's geometry, read at once: without it there is no line.
  const auto* geo = readAtOnce<NamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>>(
      m_olderCmd != nullptr ? m_olderCmd->getJobDataHandler() : nullptr, SectionNameList::g_cmdData,
      SECTION_MATCH_EXACT);
  if (geo == nullptr || geo->get() == nullptr) return JOB_OK;
  double length = 0.0;
  const JobResult rl = geo->get()->getGeoIpoLength(length);
  if (isMotionFailure(rl)) return rl;
  cmd::ICmd* own = m_cmd != nullptr ? m_cmd->get() : nullptr;
  cmd::ICmd* const cmds[2] = {m_olderCmd, own};
  const double at[2] = {length - d1, d2};
  cmd::KinPose joints[2];
  for (int k = 0; k < 2; ++k) {
    auto* geometry = (cmds[k] != nullptr ? cmds[k]->toIKinCmd() : nullptr);
    const std::uint32_t r = geometry != nullptr
                                ? geometry->runGeometryJobListReentrant(at[k], joints[k], cmd::CoordSys::ACS)
                                : JOB_E_NOT_SUPPORTED;
    if (isMotionFailure(r)) {
      // A pose that cannot be computed leaves the blend unchecked; the
      // trace tells why.
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                          "Geometry JobList call failed with error 0x0%x", r);
      return JOB_OK;
    }
  }
  cmd::SafeZoneLineT line;
  cmd::KinPose* const ends[2] = {&line.start, &line.end};
  for (int k = 0; k < 2; ++k) {
    cmd::kin::IKinCmd* kin = cmds[k]->toIKinCmd();
    const MotionResult r = kin->runFwdTrafoJobList(joints[k], *ends[k], cmd::CoordSys::ACS, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) {
      IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
      dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
      if (dia != nullptr) {
        dia::CmdSourceInfoInternal source{};
        if (cmds[k]->getFrame() != nullptr) source = cmds[k]->getFrame()->getSourceInfo();
        dia->setNewDiag(0x090F201Eu, r == JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu, source, FILE_NAME,
                        __func__, __LINE__, "%s", "");
      }
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                          "Forward transformation failed with error 0x0%x", r);
      return r;
    }
  }
  m_lines->getRef().lines.push_back(line);
  return JOB_OK;
}

JobResult JobObjBlending::enforceFullStopJob() {
  m_stopAtEnd.set(false);
  if (m_ipoJob == nullptr || !m_bound) return JOB_OK;
  auto* la = m_obj->get();
  LookAhead* lookAhead = la != nullptr ? la->getLookAhead() : nullptr;
  if (lookAhead == nullptr) return JOB_OK;
  lookAhead->init(m_cmd->get());
  IJobDataHandler* next = nullptr;
  const std::uint32_t r = lookAhead->requireAndGetNextData(next, m_cmd->get());
  if (r == JOB_MORE_CMDS_REQUIRED || r == JOB_LOOKAHEAD_REQUIRED) return r;
  if (r == JOB_PRE_WAIT_ACTIVE || r == LA_NO_CMD) return JOB_OK;
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                        "Lookahead of blending failed with result 0x0%x", r);
    return r;
  }
  cmd::ICmd* newest = lookAhead->getNewestCmd();
  if (newest != nullptr && newest->getJobObject(ID) != nullptr) m_stopAtEnd.set(true);
  return JOB_OK;
}

JobResult JobObjBlending::blendTime(ipo::IJobObjIpoKin& job, ipo::IIpo& ipo, double d, bool older, double cycleTime,
                                    double& t) {
  t = 0.0;
  if (std::fabs(d) < 1e-12) return JOB_OK;
  const double T = ipo.getTotalTime();
  double way = 0, vel = 0, acc = 0, jrk = 0;
  if (isMotionFailure(job.executeAbs(&ipo, T, &way, &vel, &acc, &jrk))) return JOB_E_IPO;
  const double L = way;
  if (d + 1e-12 > L) {
    t = older ? 0.0 : T;
    return JOB_OK;
  }
  const double target = older ? L - d : d;
  const double tol = cycleTime * 0.25;
  double tLow = 0.0, sLow = 0.0, tHigh = T, sHigh = L;
  if (T > tol) {
    while (true) {
      const double span = sHigh - sLow;
      const double frac = span > 0.0 ? (target - sLow) / span : 0.5;
      const double trial = 0.75 * (tLow + (tHigh - tLow) * frac) + 0.25 * (tLow + tHigh) / 2.0;
      if (isMotionFailure(job.executeAbs(&ipo, trial, &way, &vel, &acc, &jrk))) return JOB_E_IPO;
      if (way < target) {
        tLow = trial;
        sLow = way;
      } else {
        tHigh = trial;
        sHigh = way;
      }
      if (tHigh - tLow <= tol) break;
    }
  }
  t = older ? tHigh + cycleTime / 2.0 : tLow - cycleTime / 2.0;
  t = std::clamp(t, 0.0, T);
  return JOB_OK;
}

JobResult JobObjBlending::calcBlendTime(cmd::ICmd* older, JobObjBlending* olderBlending) {
  const double d1 = olderBlending->getParam().dist1;
  const double d2 = olderBlending->getParam().dist2;
  const auto* olderIpo = readAtOnce<NamedType<ipo::IJobObjIpoKin*, IJobObjIpoKinPtr___t>>(
      older->getJobDataHandler(), SectionNameList::g_cmdData, SECTION_MATCH_EXACT);
  ipo::IJobObjIpoKin* oldJob = olderIpo != nullptr ? olderIpo->get() : nullptr;
  ipo::IJobObjIpoKin* ownJob = m_ipoJob->get();
  if (oldJob == nullptr || ownJob == nullptr) return JOB_OK;
  std::unique_ptr<ipo::IIpo> oldCopy(oldJob->getIpoCopy());
  std::unique_ptr<ipo::IIpo> ownCopy(ownJob->getIpoCopy());
  if (oldCopy == nullptr || ownCopy == nullptr) return JOB_E_IPO;
  JobResult r = oldJob->prepareAbs(oldCopy.get());
  if (isMotionFailure(r)) return r;
  r = ownJob->prepareAbs(ownCopy.get());
  if (isMotionFailure(r)) return r;
  auto* cycle = m_obj->get();
  const double dt = cycle != nullptr ? cycle->getCycleTime() : 0.0;
  double tOld = 0.0, tNew = 0.0;
  r = blendTime(*oldJob, *oldCopy, d1, true, dt, tOld);
  const JobResult rn = blendTime(*ownJob, *ownCopy, d2, false, dt, tNew);
  ownCopy.reset();
  if (isMotionFailure(r)) return r;
  if (isMotionFailure(rn)) return rn;
  const double T = oldCopy->getTotalTime();
  const double overlap = std::min(tNew, T - tOld);
  double way = 0, vel = 0, acc = 0, jrk = 0;
  if (isMotionFailure(oldJob->executeAbs(oldCopy.get(), T - overlap, &way, &vel, &acc, &jrk))) return JOB_E_IPO;
  olderBlending->setSwitchLength(way);
  BLEND_TRACE(__func__, __LINE__, "cmdID %lu: setting switch length of older command (with ID %lu) to %0.4f",
        static_cast<unsigned long>(frameId(m_cmd->get())), static_cast<unsigned long>(frameId(older)), way);
  m_recursive.store(true, std::memory_order_release);
  MotionResult rt = 0;
  const auto* target = readAtOnce<NamedType<cmd::KinPose, cmd::CmdKinPosition___t>>(
      older->getJobDataHandler(), SectionNameList::g_prepBlending, SECTION_MATCH_EARLIER, &rt);
  if (target == nullptr) {
    return isMotionFailure(rt) ? rt : JOB_E_NO_EARLIER_PUBLICATION;
  }
  m_oldTarget = target->get();
  BLEND_TRACE(__func__, __LINE__, "cmdID %lu: got target position of older command (with ID %lu) as %0.4f; %0.4f; %0.4f",
        static_cast<unsigned long>(frameId(m_cmd->get())), static_cast<unsigned long>(frameId(older)),
        m_oldTarget.addAxes[0], m_oldTarget.addAxes[1], m_oldTarget.addAxes[2]);
  return JOB_OK;
}

JobResult JobObjBlending::calcSwitchTimeJob() {
  if (m_ipoJob == nullptr || !m_bound || m_suppress.get()) return JOB_OK;
  if (m_olderBlending == nullptr || m_olderBlending->m_suppress.get() || m_olderCmd == nullptr) return JOB_OK;
  const cmd::ICmdFrame* f = m_olderCmd->getFrame();
  if (f != nullptr && f->getCmdState() == cmd::CmdState::DONE) return JOB_OK;
  if (m_noBlending != nullptr && m_noBlending->get()) return JOB_OK;
  const JobResult r = calcBlendTime(m_olderCmd, m_olderBlending);
  if (isMotionFailure(r)) {
    IObj* obj = m_obj->get();
    dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
    if (d != nullptr) {
      double a = m_option.get().dist1, b = m_option.get().dist2;
      const char* text = "";
      positionsInKinUnit(obj, a, b, text);
      const cmd::ICmdFrame* own = m_cmd->get() != nullptr ? m_cmd->get()->getFrame() : nullptr;
      d->setNewDiag(0x090F2031u, 0x0C550301u, own != nullptr ? own->getSourceInfo() : dia::CmdSourceInfoInternal{},
                    FILE_NAME, __func__, __LINE__, "D1=%0.3f %s, D2=%0.3f %s", a, text, b, text);
    }
    return r;
  }
  return JOB_OK;
}

JobResult JobObjBlending::execBlendingJob() {
  cmd::ICmd* own = m_cmd != nullptr ? m_cmd->get() : nullptr;
  IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  if (!m_tracedFirst) {
    m_tracedFirst = true;
    BLEND_TRACE(__func__, __LINE__, "Tick %lu, cmdID %lu: Blending was called first time, switchLength=%0.4f",
          static_cast<unsigned long>(obj != nullptr ? obj->getExecTick() : 0u), static_cast<unsigned long>(frameId(own)),
          getSwitchLength());
  }
  if (!m_bound) return JOB_OK;
  m_blendedPos.set(m_posIn->get());
  m_blendedVel.set(m_velIn->get());
  if (m_ipoJob->get() == nullptr) return JOB_OK;
  JobResult result = JOB_OK;
  const double sw = getSwitchLength();
  if (m_length->get() >= sw) {
    result = JOB_SWITCH_CMD;
    if (!m_tracedSwitch) {
      m_tracedSwitch = true;
      BLEND_TRACE(__func__, __LINE__, "Tick %lu, cmdID %lu: Blending switch, ipoLength=%0.4f, switchLength=%0.4f",
            static_cast<unsigned long>(obj != nullptr ? obj->getExecTick() : 0u),
            static_cast<unsigned long>(frameId(own)), m_length->get(), sw);
    }
  }
  if (!isRecursive() || m_olderCmd == nullptr || m_olderBlending == nullptr) return result;
  if (!m_tracedRecursive) {
    m_tracedRecursive = true;
    BLEND_TRACE(__func__, __LINE__, "Tick %lu, cmdID %lu: Blending calls recursive command with ID=%lu",
          static_cast<unsigned long>(obj != nullptr ? obj->getExecTick() : 0u), static_cast<unsigned long>(frameId(own)),
          static_cast<unsigned long>(frameId(m_olderCmd)));
  }
  auto* cycle = obj;
  if (cycle != nullptr) cycle->setRemainingCycleTime(cycle->getCycleTime());
  const cmd::CmdResult rr = m_olderCmd->executeRecursive();
  if (isMotionFailure(rr)) return JOB_E_STEP_FAILED;
  if (rr == cmd::STS_SWITCH_CMD) {
    result = result == JOB_SWITCH_CMD ? JOB_SWITCH_CMD_NOT_FINISHED : JOB_NOT_FINISHED;
  }
  if (m_olderBlending->isRecursive()) result = JOB_NOT_FINISHED;
  const cmd::ICmdFrame* of = m_olderCmd->getFrame();
  const cmd::KinPose& ownPos = m_posIn->get();
  const cmd::KinPose& old = m_olderBlending->getBlendedPos();
  if (of != nullptr && of->getCmdState() == cmd::CmdState::DONE) {
    BLEND_TRACE(__func__, __LINE__, "Tick %lu, cmdID %lu: Recursive blending call of command with ID=%lu finished with DONE",
          static_cast<unsigned long>(obj != nullptr ? obj->getExecTick() : 0u), static_cast<unsigned long>(frameId(own)),
          static_cast<unsigned long>(frameId(m_olderCmd)));
    BLEND_TRACE(__func__, __LINE__, "own pos %0.4f, %0.4f, %0.4f; oldBlendedPos %0.4f, %0.4f, %0.4f", ownPos.addAxes[0],
          ownPos.addAxes[1], ownPos.addAxes[2], old.addAxes[0], old.addAxes[1], old.addAxes[2]);
    m_recursive.store(false, std::memory_order_release);
  } else {
    cmd::KinPose& p = m_blendedPos.getRef();
    for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
      p.addAxes[i] = p.addAxes[i] + old.addAxes[i] - m_oldTarget.addAxes[i];
    }
    if (!m_tracedActive) {
      m_tracedActive = true;
      BLEND_TRACE(__func__, __LINE__,
            "Blending is active; own pos %0.4f, %0.4f, %0.4f; oldBlendedPos %0.4f, %0.4f, %0.4f; oldTargetPos %0.4f, "
            "%0.4f, %0.4f; finalBlendedPos %0.4f, %0.4f, %0.4f",
            ownPos.addAxes[0], ownPos.addAxes[1], ownPos.addAxes[2], old.addAxes[0], old.addAxes[1], old.addAxes[2],
            m_oldTarget.addAxes[0], m_oldTarget.addAxes[1], m_oldTarget.addAxes[2], p.addAxes[0], p.addAxes[1],
            p.addAxes[2]);
    }
  }
  m_blendedVel.set(std::max(m_olderBlending->getBlendedVel(), m_velIn->get()));
  return result;
}

}  // namespace motion::core::job
