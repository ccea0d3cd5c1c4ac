/*
 * Limits the speed at the joint between two path commands and checks that the way ahead suffices
 * for braking where a command's last zone meets the next one. JobObjContMotion puts both jobs into
 * the preparation list. CmdTransition compares the axis derivatives on both sides of the joint,
 * publishes the speed found as its end limit and hands it to the partner's job object.
 * PrepareZones adds up zone ways over the following commands until the braking way is covered.
 * Both get these commands from the look-ahead and return its requests for more data to their
 * caller.
 */
#include "motion/core/ipo/cont_motion/job_obj_cont_motion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/look_ahead.h"
#include "motion/core/safe_zones/intersection_aabox.h"

namespace motion::core::job {

namespace {
constexpr const char* TRANSITION_FILE = "motion.lib.jobs/private/src/impl/ipo/cont_motion/cmd_transition";
constexpr const char* TRANSITION_JOB = "CmdTransition::cmdTransitionJob()";
constexpr const char* ZONES_JOB = "motion::core::job::PrepareZones::zonePrepareJob()";
constexpr double NO_LIMIT = 1e9;
// Look-ahead answer handled like JOB_PRE_WAIT_ACTIVE: there is no command to go on with. Both jobs
// test it ahead of the general failure check, so it is not traced as an error.
constexpr MotionResult LA_NO_CMD = 0xF000000Cu;
using GeometryJD = NamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>;

// Any non-zero answer of the handler becomes null, so a caller cannot tell data that is not there
// from a failed read.
template <typename C>
const C* readAtOnce(IJobDataHandler* h, const IJobSection& section, SectionMatchMode mode) {
  if (h == nullptr) return nullptr;
  const IContainer* found = nullptr;
  if (h->readWhenAvailable(C::getMyID(), &section, mode, found) != 0) return nullptr;
  return containerCast<C>(found);
}

LookAhead* lookAheadOf(IObj* obj) {
  auto* la = obj;
  return la != nullptr ? la->getLookAhead() : nullptr;
}

double ipoLength(const GeometryJD* g, JobResult& r) {
  double l = 0.0;
  r = g != nullptr && g->get() != nullptr ? g->get()->getGeoIpoLength(l) : JOB_E_NULL;
  return l;
}
}  // namespace

// --- CmdTransition ---

MotionResult CmdTransition::addJobsToPrepare(IJobList* list) {
  if (list == nullptr) return JOB_E_NULL;
  // The job captures this, so the object must live as long as the list can run it.
  return list->addJob([this]() { return cmdTransitionJob(); }, TRANSITION_JOB, SectionNameList::g_initCmdTransitionLim.id);
}

MotionResult CmdTransition::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  return publishJobData(*handler, SectionNameList::g_initCmdTransitionLim, TRANSITION_JOB, m_limit);
}

MotionResult CmdTransition::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  MotionResult r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, TRANSITION_JOB, m_geometry);
  // Read before the first result is checked, so both inputs are asked for even if the geometry
  // fails.
  const MotionResult r2 =
      readJobData(*handler, SectionNameList::g_commonPrepDataReady, SECTION_MATCH_EARLIER, TRANSITION_JOB, m_axsCfg);
  if (isMotionFailure(r)) return r;
  if (isMotionFailure(r2)) return r2;
  // The result is not checked because this input is optional; cmdTransitionJob accepts a null
  // m_stopAtEnd.
  readJobData(*handler, SectionNameList::g_initCmdTransitionLim, SECTION_MATCH_EARLIER, TRANSITION_JOB, m_stopAtEnd);
  const IContainer* found = nullptr;
  r = handler->readWhenAvailable(NamedType<IObj*, IObjPtr___t>::getMyID(), &SectionNameList::g_objData,
                                 SECTION_MATCH_EXACT, found);
  if (isMotionFailure(r)) return r;
  const auto* obj = containerCast<NamedType<IObj*, IObjPtr___t>>(found);
  r = handler->readWhenAvailable(NamedType<cmd::ICmd*, ICmdPtr___t>::getMyID(), &SectionNameList::g_cmdData,
                                 SECTION_MATCH_EXACT, found);
  if (isMotionFailure(r)) return r;
  const auto* c = containerCast<NamedType<cmd::ICmd*, ICmdPtr___t>>(found);
  if (obj == nullptr || obj->get() == nullptr || c == nullptr || c->get() == nullptr) return JOB_E_NULL;
  m_cmd = c->get();
  // May be null, in which case cmdTransitionJob does nothing and reports JOB_OK.
  m_lookAhead = lookAheadOf(obj->get());
  auto* cycle = obj->get();
  m_cycleTime = cycle != nullptr ? cycle->getCycleTime() : 0.0;
  return JOB_OK;
}

// Returns a function that yields the command's pose at a way s by running its geometry job list
// and reading the pose back from its data handler. It holds the bare command pointer, so it must
// not be called after the command is gone.
PoseFunction CmdTransition::axisPositions(cmd::ICmd* command, double length) {
  return [command, length](double s, cmd::KinPose& pose) {
    // Rounding of up to 1e-6 beyond either end is accepted and clamped before the geometry runs:
    // length + 5e-7 is evaluated at length, while length + 1e-5 is refused.
    if (s < -1e-6 || s > length + 1e-6) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRANSITION_FILE, "axisPositions", __LINE__,
                          "Can't run geometry job list at way %f", s);
      return false;
    }
    auto* geo = (command != nullptr ? command->toIKinCmd() : nullptr);
    if (geo == nullptr) return false;
    if (isMotionFailure(geo->runGeometryJobList(std::clamp(s, 0.0, length)))) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRANSITION_FILE, "axisPositions", __LINE__,
                          "Can't run geometry job list at way %f", s);
      return false;
    }
    const auto* p = readAtOnce<NamedType<cmd::KinPose, KinematicsPos___t>>(
        command->getJobDataHandler(), SectionNameList::g_geometryOutput, SECTION_MATCH_EARLIER);
    if (p == nullptr) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRANSITION_FILE, "axisPositions", __LINE__,
                          "Can't read kinematics position at way %f", s);
      return false;
    }
    pose = p->get();
    return true;
  };
}

// Finds the highest joint speed at which no configured axis exceeds its limits through the jump of
// its first and second derivatives. The result is the minimum over the axes. On failure v is still
// 0.0.
JobResult CmdTransition::determineTransitionVel(cmd::ICmd* own, double l1, cmd::ICmd* partner, double l2, double& v) {
  v = 0.0;
  // A command without length has no usable derivatives; v stays 0.0 with JOB_OK, which means a
  // stop at the joint.
  if (l1 < 1e-12 || l2 < 1e-12) return JOB_OK;
  if (m_axsCfg == nullptr) return JOB_E_NULL;
  std::array<AxsGeoData, cmd::KIN_POSE_ADD_AXES> end{};
  std::array<AxsGeoData, cmd::KIN_POSE_ADD_AXES> start{};
  m_constraints.init(axisPositions(own, l1), &m_axsCfg->get(), l1);
  if (!m_constraints.calcAllAxesPositionsAndDerivatives(l1, end)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRANSITION_FILE, __func__, __LINE__,
                        "CmdTransition: No axes geometry data could be calculated for the first command at transition "
                        "between %s / %s!",
                        own->getCmdName(), partner->getCmdName());
    return JOB_E_IPO;
  }
  // The same constraint object is pointed at the partner now, so the first command's values must
  // already be in end.
  m_constraints.init(axisPositions(partner, l2), &m_axsCfg->get(), l2);
  if (!m_constraints.calcAllAxesPositionsAndDerivatives(0.0, start)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRANSITION_FILE, __func__, __LINE__,
                        "CmdTransition: No axes geometry data could be calculated for the second command at "
                        "transition between %s / %s!",
                        own->getCmdName(), partner->getCmdName());
    return JOB_E_IPO;
  }
  // Stays in force when no axis has a noticeable jump, so a smooth joint gets no restriction here.
  v = NO_LIMIT;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    const cfg::IAxsCfg* c = m_axsCfg->get().cfg[i];
    if (c == nullptr) continue;
    const cfg::AxsCfgFlatItems& items = c->getFlatItems();
    const double k0 = items.getItem<double>(cfg::AxsCfgFlatItemsEnum::RESERVE_ACC_FACTOR);
    const double k1 = items.getItem<double>(cfg::AxsCfgFlatItemsEnum::RESERVE_JRK_FACTOR);
    const double d1 = std::fabs(end[i].d1 - start[i].d1);
    if (d1 > 1e-10) {
      // Speed times the jump of d1 is the axis velocity step, which has to fit into one cycle at
      // the weaker of the two acceleration limits. With k0 = 1, a limit of 10, a cycle of 0.002
      // and a jump of 0.5, v is at most 0.02 / 0.5 = 0.04.
      v = std::min(v, k0 * std::min(c->getLimAcc(), c->getLimDec()) * m_cycleTime / d1);
    }
    const double jl = std::min(c->getLimJerkAcc(), c->getLimJerkDec());
    // A jerk limit of 0 leaves the second derivative out of the limit instead of forcing the speed
    // to 0.
    if (jl > 0.0) {
      const double d2 = std::fabs(end[i].d2 - start[i].d2);
      // The acceleration step is the speed squared times the jump of d2, hence the root. With a
      // jerk limit of 100, k1 = 1, a cycle of 0.002 and a jump of 5, v is at most sqrt(0.2 / 5) =
      // 0.2.
      if (d2 > 1e-10) v = std::min(v, std::sqrt(jl * k1 * m_cycleTime / d2));
    }
  }
  return JOB_OK;
}

JobResult CmdTransition::cmdTransitionJob() {
  if (m_lookAhead == nullptr || (m_stopAtEnd != nullptr && m_stopAtEnd->get())) {
    return JOB_OK;
  }
  m_lookAhead->init(m_cmd);
  cmd::ICmd* from = m_cmd;
  cmd::ICmd* partner = nullptr;
  ipo::JobObjContMotion* partnerJob = nullptr;
  double partnerLength = 0.0;
  // Looks past at most one partner of length zero: the second step then starts from that partner.
  // A second zero-length partner is kept, and determineTransitionVel answers 0.0 for it.
  for (int step = 0; step < 2; ++step) {
    IJobDataHandler* next = nullptr;
    const std::uint32_t r = m_lookAhead->requireAndGetNextData(next, from);
    // Returned before anything is written to m_limit, so the job can run again from the start once
    // more commands are there.
    if (r == JOB_MORE_CMDS_REQUIRED || r == JOB_LOOKAHEAD_REQUIRED) return r;
    if (r == JOB_PRE_WAIT_ACTIVE || r == LA_NO_CMD) {
      partner = nullptr;
      break;
    }
    if (isMotionFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRANSITION_FILE, __func__, __LINE__, "Error %x from LookAhead", r);
      return r;
    }
    partner = m_lookAhead->getNewestCmd();
    const GeometryJD* geo =
        readAtOnce<GeometryJD>(partner != nullptr ? partner->getJobDataHandler() : nullptr, SectionNameList::g_cmdData,
                               SECTION_MATCH_EXACT);
    partnerJob = partner != nullptr ? dynamic_cast<ipo::JobObjContMotion*>(partner->getJobObject(ipo::JobObjContMotion::ID))
                                    : nullptr;
    // A following command without geometry or without this kind of job object cannot be passed at
    // speed and counts as no partner.
    if (geo == nullptr || partnerJob == nullptr) {
      partner = nullptr;
      break;
    }
    JobResult gr = 0;
    partnerLength = ipoLength(geo, gr);
    if (isMotionFailure(gr)) return gr;
    if (step == 0 && partnerLength == 0.0) {
      from = partner;
      continue;
    }
    break;
  }
  if (partner == nullptr) {
    // Nothing to go on with, so the command has to end at standstill.
    m_limit.getRef().end = 0.0;
    return JOB_OK;
  }
  JobResult gr = 0;
  m_length = ipoLength(m_geometry, gr);
  if (isMotionFailure(gr)) return gr;
  // A command without length cannot change speed, so it passes the partner's start limit through
  // to both of its ends. If that limit cannot be read, both become 0.0.
  if (m_length == 0.0) {
    const auto* pl = readAtOnce<CmdTransitionLimitJD>(partner->getJobDataHandler(), SectionNameList::g_prepDynLimits,
                                                      SECTION_MATCH_EARLIER);
    const double v = pl != nullptr ? pl->get().start : 0.0;
    m_limit.getRef().start = v;
    m_limit.getRef().end = v;
    return JOB_OK;
  }
  double v = 0.0;
  const JobResult r = determineTransitionVel(m_cmd, m_length, partner, partnerLength, v);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRANSITION_FILE, __func__, __LINE__,
                        "Error %x from determineTransitionVel", r);
    return r;
  }
  m_limit.getRef().end = v;
  // The partner receives the same value that was just stored as this command's end limit, so the
  // two sides of the joint agree.
  partnerJob->setCmdStartTransitionVel(v);
  return JOB_OK;
}

// --- PrepareZones ---

MotionResult PrepareZones::addJobsToPrepare(IJobList* list) {
  if (list == nullptr) return JOB_E_NULL;
  return list->addJob([this]() { return zonePrepareJob(); }, "PrepareZones::zonePrepareJob()",
                      SectionNameList::g_prepCmdTransition.id);
}

MotionResult PrepareZones::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  MotionResult r = readJobData(*handler, SectionNameList::g_prepCmdTransition, SECTION_MATCH_EARLIER, ZONES_JOB, m_limits);
  if (isMotionFailure(r)) return r;
  const IContainer* found = nullptr;
  r = handler->readWhenAvailable(NamedType<IObj*, IObjPtr___t>::getMyID(), &SectionNameList::g_objData,
                                 SECTION_MATCH_EXACT, found);
  if (isMotionFailure(r)) return r;
  const auto* obj = containerCast<NamedType<IObj*, IObjPtr___t>>(found);
  if (obj == nullptr || obj->get() == nullptr) return JOB_E_NULL;
  r = handler->readWhenAvailable(NamedType<cmd::ICmd*, ICmdPtr___t>::getMyID(), &SectionNameList::g_cmdData,
                                 SECTION_MATCH_EXACT, found);
  if (isMotionFailure(r)) return r;
  const auto* c = containerCast<NamedType<cmd::ICmd*, ICmdPtr___t>>(found);
  if (c == nullptr || c->get() == nullptr) return JOB_E_NULL;
  m_cmd = c->get();
  // Cleared first because the zone manager is optional: if it cannot be read, zonePrepareJob has
  // nothing to check. A container that is there but holds null is an error.
  m_zones = nullptr;
  if (handler->readWhenAvailable(ZoneMgrJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, found) == 0) {
    const auto* z = containerCast<ZoneMgrJD>(found);
    if (z == nullptr || z->get() == nullptr) return JOB_E_NULL;
    m_zones = z->get();
  }
  m_lookAhead = lookAheadOf(obj->get());
  // The look-ahead starts behind the own command; zonePrepareJob moves this mark on, so a later
  // run continues where the last one ended.
  m_newest = m_cmd;
  m_handlers.reserve(20);
  return JOB_OK;
}

// Starts the ramp with the lower velocity and acceleration of the command's last zone and the zone
// after it. Returns false if there is no such pair, and the caller then has no zone change to
// check.
bool PrepareZones::BreakRampData::init(ipo::IZoneManager* manager, const cmd::DynamicLimitsT& limits) {
  const ipo::Zone* last = manager != nullptr ? manager->getLastZoneOfCmd() : nullptr;
  const ipo::Zone* next = last != nullptr ? manager->getNextZone(last) : nullptr;
  if (next == nullptr) return false;
  vel = std::min(last->limits.velMax, next->limits.velMax);
  acc = std::min(last->limits.accMax, next->limits.accMax);
  dec = limits.dec;
  jrk = limits.jerkDec;
  updateTotalWay();
  initialised = true;
  return true;
}

// Must follow each change of dec or jrk, since breakRampCheckSingleCmd compares against the stored
// brakeWay. A tenth is added as reserve: a braking distance of 0.2 gives 0.22.
void PrepareZones::BreakRampData::updateTotalWay() {
  // A deceleration of 0 never stops a moving ramp (the braking distance
  // answers 0 for it): the way is infinite and no zone covers it. A ramp
  // that stands still needs no way, whatever its deceleration.
  brakeWay = std::fabs(vel) >= 1e-6 && dec < 1e-6 ? std::numeric_limits<double>::infinity()
                                                  : 1.1 * CollisionAvoidance::getBrakingDistance(vel, 0.0, dec, jrk);
}

// Goes through one command's zones in order, tightens the ramp to the strictest limits met and
// adds up their way. True means the braking way is covered. False means the zones ran out; the sum
// and the limits stay in m_ramp for the next command. The manager must not be null.
bool PrepareZones::breakRampCheckSingleCmd(ipo::IZoneManager* manager) {
  for (std::uint64_t i = 0;; ++i) {
    const ipo::Zone* z = manager->getZoneOfCmd(i);
    if (z == nullptr) return false;
    const double zd = z->limits.decMax;
    const double zj = z->limits.jrkDecMax;
    // A jerk of 0 stands for no limit: in a zone it never tightens the ramp, and in the ramp any
    // non-zero zone value is stricter.
    const bool stricterJerk = zj != 0.0 && (m_ramp.jrk == 0.0 || zj < m_ramp.jrk - 1e-6);
    if (zd < m_ramp.dec - 1e-6) {
      m_ramp.dec = zd;
      if (stricterJerk) m_ramp.jrk = zj;
      m_ramp.updateTotalWay();
    } else if (stricterJerk) {
      m_ramp.jrk = zj;
      m_ramp.updateTotalWay();
    }
    // Added after the limits are tightened, so the test already uses this zone's braking way. With
    // brakeWay 0.22 and zones of 0.1 each, the sums 0.1 and 0.2 fall short and the third zone ends
    // the check.
    m_ramp.way += z->limits.dWay;
    if (m_ramp.way >= m_ramp.brakeWay - 1e-6) return true;
  }
}

JobResult PrepareZones::breakRampCheckSomeCmds(const std::vector<IJobDataHandler*>& handlers, JobResult r) {
  for (IJobDataHandler* h : handlers) {
    const IContainer* found = nullptr;
    if (h == nullptr || h->readWhenAvailable(ZoneMgrJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT,
                                             found) != 0) {
      // A command whose zone manager cannot be read ends the check without an error.
      return JOB_OK;
    }
    const auto* z = containerCast<ZoneMgrJD>(found);
    if (z == nullptr || z->get() == nullptr) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "Error %x from getInput", JOB_E_NULL);
      return JOB_E_NULL;
    }
    if (breakRampCheckSingleCmd(z->get())) return JOB_OK;
  }
  // The way did not suffice. The look-ahead's own code goes first; if it was 0, more commands are
  // requested.
  return r != 0 ? r : JOB_LOOKAHEAD_REQUIRED;
}

JobResult PrepareZones::zonePrepareJob() {
  if (m_lookAhead == nullptr || m_zones == nullptr) return JOB_OK;
  m_lookAhead->init(m_cmd);
  // Handlers left from an earlier run would have their zones added to m_ramp.way a second time.
  m_handlers.clear();
  const std::uint32_t r = m_lookAhead->requireAndGetData(m_handlers, m_lookAheadCount, m_newest);
  if (r == JOB_PRE_WAIT_ACTIVE || r == LA_NO_CMD) return JOB_OK;
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "Error %x from LookAhead", r);
    return r;
  }
  if (m_handlers.empty()) return r;
  // The ramp is set up once and then kept, because its way and limits build up over several runs
  // of this job.
  if (!m_ramp.initialised && (m_limits == nullptr || !m_ramp.init(m_zones, m_limits->get()))) return JOB_OK;
  m_newest = m_lookAhead->getNewestCmd();
  return breakRampCheckSomeCmds(m_handlers, r);
}

}  // namespace motion::core::job

namespace motion::core::ipo {

// Gives null instead of throwing when memory runs out, so the caller has to check the result.
JobObjContMotion* JobObjContMotion::createNew() const { return new (std::nothrow) JobObjContMotion(); }

MotionResult JobObjContMotion::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) return job::JOB_E_NULL;
  switch (type) {
    case job::JOBLIST_PREPARATION: {
      const MotionResult a = m_transition.addJobsToPrepare(list);
      if (isMotionFailure(a)) return a;
      return m_prepareZones.addJobsToPrepare(list);
    }
    case job::JOBLIST_PRE_EXECUTION:
      return job::JOB_E_LIST_TYPE;
    default:
      // Types up to 9 are known lists for which this object has no jobs; others are invalid. The
      // unsigned cast also rejects negative values, as -1 becomes 4294967295.
      return static_cast<std::uint32_t>(type) <= 9u ? job::JOB_E_NO_JOBS_FOR_LIST : job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjContMotion::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) return job::JOB_E_NULL;
  // Only the transition job publishes data; the zone check acts through its result alone.
  return m_transition.registerOutputs(handler);
}

MotionResult JobObjContMotion::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) return job::JOB_E_NULL;
  const MotionResult a = m_transition.registerInputs(handler);
  if (isMotionFailure(a)) return a;
  return m_prepareZones.registerInputs(handler);
}

}  // namespace motion::core::ipo
