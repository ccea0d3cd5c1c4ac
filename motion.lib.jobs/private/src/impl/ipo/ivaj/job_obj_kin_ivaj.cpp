/*
 * Runs one kinematic command through a zone-based interpolator, from its limits and geometry to
 * cyclic set values. Preparation goes through three jobs in order: rawIpoJob splits the path into
 * zones, ivajPrepareJob loads the interpolator with limits and boundary velocities, and
 * ivajPhaseEndCondJob computes the phase end conditions after a look-ahead. ivajExecutionJob then
 * advances the interpolator by the remaining cycle time and writes the published outputs. The jobs
 * share the zone manager, the interpolator and the no-motion flag, which rawIpoJob sets and the
 * others obey. Inputs have to be registered before the jobs run.
 */
#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"
#include "motion/core/look_ahead.h"

namespace motion::core::ipo {

namespace {
constexpr const char* RAW = "JobObjKinIVAJ::rawIpoJob()";
constexpr const char* PREP = "JobObjKinIVAJ::ivajPrepareJob()";
constexpr const char* PHASE = "JobObjKinIVAJ::ivajPhaseEndCondJob()";
constexpr const char* EXEC = "JobObjKinIVAJ::ivajExecutionJob()";
constexpr const char* OUTPUTS = "JobObjKinIVAJ::registerOutputs()";
constexpr const char* DIAG_FILE = "motion.lib.jobs/private/src/impl/ipo/ivaj/job_obj_kin_ivaj";
constexpr double JERK_MIN = 1e-4;
constexpr double JERK_DEFAULT = 100000.0;
constexpr double NO_MOTION_LENGTH = 1e-8;
constexpr double FEED_FACTOR_MIN = 1e-10;
constexpr double TRANSITION_VEL_MIN = 1e-6;
constexpr std::uint32_t MAIN_ZONES = 0x090F2014u;
constexpr std::uint32_t MAIN_IPO = 0x090F2022u;
constexpr MotionResult LA_CMD_MISSING = 0xF000000Cu;
using job::SectionNameList;

// The sign is ignored for the test only: 0 or 0.00005 becomes 100000, while 50 and -50 pass
// through unchanged.
double jerkOrDefault(double j) { return std::fabs(j) < JERK_MIN ? JERK_DEFAULT : j; }
}  // namespace

// The zone refinement's and the clustering's tolerances are their defaults.
JobObjKinIVAJ::JobObjKinIVAJ() : m_ipo(getIpo(IPO_KIND_IVAJ)) {}

JobObjKinIVAJ::~JobObjKinIVAJ() {
  // Neighbours stop seeing the zones before they go.
  m_zoneMgr.clearZoneVector();
  delete m_ipo;
}

JobObjKinIVAJ* JobObjKinIVAJ::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  JobObjKinIVAJ* job = nullptr;
  try {
    job = new JobObjKinIVAJ();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The jobs use m_ipo without a null test, so an object that got no interpolator is discarded
  // here and does not reach a job list.
  if (job != nullptr && job->m_ipo == nullptr) {
    delete job;
    return nullptr;
  }
  return job;
}

// The lambdas capture this, so the object has to outlive the lists it adds its jobs to.
MotionResult JobObjKinIVAJ::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PREPARATION: {
      const MotionResult a = list->addJob([this]() { return rawIpoJob(); }, RAW, SectionNameList::g_prepDynLimits.id);
      const MotionResult b = list->addJob([this]() { return ivajPrepareJob(); }, PREP, SectionNameList::g_prepDynamics.id);
      const MotionResult c =
          list->addJob([this]() { return ivajPhaseEndCondJob(); }, PHASE, SectionNameList::g_prepAddDynamics.id);
      // All three jobs have been offered to the list by now. A failure of the first does not stop
      // the others from being added, and the earliest failure is the one returned.
      if (isMotionFailure(a)) return a;
      if (isMotionFailure(b)) return b;
      return c;
    }
    case job::JOBLIST_EXECUTION:
      return list->addJob([this]() { return ivajExecutionJob(); }, EXEC, SectionNameList::g_execDynamics.id);
    case job::JOBLIST_PRE_EXECUTION:
      return job::JOB_E_LIST_TYPE;
    default:
      // Values up to 9 count as list types that simply have no job here; larger ones are invalid.
      // The unsigned cast turns a negative value into a large one, so it is reported as invalid
      // too.
      return static_cast<std::uint32_t>(type) <= 9u ? job::JOB_E_NO_JOBS_FOR_LIST : job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjKinIVAJ::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  // Each output is published before a result is examined, so one failure does not keep the later
  // outputs from being published. The first failure in array order is returned.
  const MotionResult r[] = {
      job::publishJobData(*handler, SectionNameList::g_execDynamics, EXEC, m_vel),
      job::publishJobData(*handler, SectionNameList::g_execDynamics, EXEC, m_acc),
      job::publishJobData(*handler, SectionNameList::g_execDynamics, EXEC, m_jrk),
      job::publishJobData(*handler, SectionNameList::g_execDynamics, EXEC, m_length),
      job::publishJobData(*handler, SectionNameList::g_execDynamics, EXEC, m_time),
      job::publishJobData(*handler, SectionNameList::g_cmdData, OUTPUTS, m_zoneMgrOut),
      job::publishJobData(*handler, SectionNameList::g_cmdData, OUTPUTS, m_selfPtr),
      job::publishJobData(*handler, SectionNameList::g_prepDynLimits, RAW, m_dynLimits),
      job::publishJobData(*handler, SectionNameList::g_prepDynLimits, RAW, m_addLimits),
      job::publishJobData(*handler, SectionNameList::g_cmdData, RAW, m_fact),
      job::publishJobData(*handler, SectionNameList::g_prepDynamics, PREP, m_totalTimeMin),
  };
  for (MotionResult x : r) {
    if (isMotionFailure(x)) return x;
  }
  return job::JOB_OK;
}

MotionResult JobObjKinIVAJ::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  using job::readJobData;
  using job::SECTION_MATCH_EARLIER;
  using job::SECTION_MATCH_EXACT;
  // These inputs are mandatory. The reads all take place first, and their results are checked
  // together further down.
  const MotionResult r[] = {
      readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, RAW, m_geometry),
      readJobData(*handler, SectionNameList::g_prepDynLimits, SECTION_MATCH_EARLIER, RAW, m_limitsIn),
      readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, PREP, m_obj),
      readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, EXEC, m_kinDataIn),
      readJobData(*handler, SectionNameList::g_modPrep, SECTION_MATCH_EARLIER, RAW, m_axsCfgPrep),
      readJobData(*handler, SectionNameList::g_commonPrepDataReady, SECTION_MATCH_EARLIER, RAW, m_axsCfgMod),
      readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, EXEC, m_cmd),
      readJobData(*handler, SectionNameList::g_geometryOutput, SECTION_MATCH_EARLIER, RAW, m_kinPos),
  };
  // Optional: absent means "not requested".
  readJobData(*handler, SectionNameList::g_prepDynamics, SECTION_MATCH_EARLIER, RAW, m_reqVelStart);
  const MotionResult sls = readJobData(*handler, SectionNameList::g_prepDynamics, SECTION_MATCH_EARLIER, PREP, m_velSLS);
  const MotionResult fact = readJobData(*handler, SectionNameList::g_prepDynLimits, SECTION_MATCH_EARLIER, RAW, m_factIn);
  // The feed group is optional and its read result is ignored: without one m_feedGroup is null and
  // rawIpoJob leaves the limits unscaled.
  const job::FeedGroupPtrJD* fg = nullptr;
  readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, RAW, fg);
  m_feedGroup = fg != nullptr ? fg->get() : nullptr;
  // This check has to come before the kinematic data is fetched, because m_kinDataIn is
  // dereferenced below without a null test.
  for (MotionResult x : r) {
    if (isMotionFailure(x)) return x;
  }
  if (isMotionFailure(sls)) return sls;
  if (isMotionFailure(fact)) return fact;
  data::IKinData* kinData = m_kinDataIn->get();
  // A null override pointer is a valid state; the execution side then works with a factor of 1.0.
  m_velOverride = kinData != nullptr ? &kinData->getVelOverrideData() : nullptr;
  m_accOverride = kinData != nullptr ? &kinData->getAccOverrideData() : nullptr;
  // Also optional. Without it the end velocity handed to the zone creation is 0, and so is the
  // start velocity unless one was requested.
  readJobData(*handler, SectionNameList::g_prepDynLimits, SECTION_MATCH_EARLIER, RAW, m_transLimit);
  return job::JOB_OK;
}

std::string JobObjKinIVAJ::getJobString() const {
  const cmd::DynamicLimitsT l = m_limitsIn != nullptr ? m_limitsIn->get() : cmd::DynamicLimitsT{};
  // Wide enough for any double in "%f".
  char buf[1700];
  // A "%f" value needs at most 317 characters (sign, 309 digits, point, 6 decimals). Five of them
  // plus 39 fixed characters and the terminator make 1625, which fits.
  std::snprintf(buf, sizeof buf, "ipoIVAJ(vel=%f,acc=%f,dec=%f,jrkAcc=%f,jrkDec=%f)", l.vel, l.acc, l.dec, l.jerkAcc,
                l.jerkDec);
  return buf;
}

cmd::ICmd* JobObjKinIVAJ::command() const { return m_cmd != nullptr ? m_cmd->get() : nullptr; }
IObj* JobObjKinIVAJ::object() const { return m_obj != nullptr ? m_obj->get() : nullptr; }

// Reports a diagnosis if the object offers one and returns JOB_E_STEP_FAILED either way, so
// callers can return its result directly. fmt must contain exactly one int conversion, which r
// fills; text beyond 127 characters is cut off.
job::JobResult JobObjKinIVAJ::fail(std::uint32_t main, std::uint32_t detail, const char* func, int line,
                                   const char* fmt, int r) {
  IObj* obj = object();
  dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (d != nullptr) {
    cmd::ICmd* c = command();
    const cmd::ICmdFrame* frame = c != nullptr ? c->getFrame() : nullptr;
    const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
    char text[128];
    std::snprintf(text, sizeof text, fmt, r);
    // The finished text goes through "%s" so that a percent sign in it is not read as another
    // conversion.
    d->setNewDiag(main, detail, source, DIAG_FILE, func, static_cast<std::uint32_t>(line), "%s", text);
  }
  return job::JOB_E_STEP_FAILED;
}

IIpo* JobObjKinIVAJ::getIpoCopy() const {
  // Asked for by the next command's preparation while the cycle may be
  // running this interpolator: createNew would read its actual values,
  // current zone and commanded velocity as the cycle writes them. A
  // stand-alone move of the whole command needs none of them, so the copy
  // is a new one set up from the limits and the geometry alone.
  IIpo* copy = getIpo(IPO_KIND_IVAJ);
  if (copy == nullptr) {
    return nullptr;
  }
  copy->toIVAJ()->setZoneManager(m_zoneMgrOut.get());
  const cmd::DynamicLimitsT l = m_limitsIn != nullptr ? m_limitsIn->get() : cmd::DynamicLimitsT{};
  copy->setCmdMaxVelocity(l.vel);
  copy->setCmdMaxAcceleration(l.acc);
  copy->setCmdMaxDeceleration(l.dec);
  copy->setCmdMaxJerkAcc(jerkOrDefault(l.jerkAcc));
  copy->setCmdMaxJerkDec(jerkOrDefault(l.jerkDec));
  copy->setActCmdVelocity(l.vel);
  copy->setEndVelocity(0.0);
  copy->setStartVelocity(0.0);
  // The length stays 0 when there is no geometry, and the copy is still returned. This object
  // keeps no pointer to the copy and does not delete it.
  double length = 0.0;
  if (m_geometry != nullptr && m_geometry->get() != nullptr) {
    m_geometry->get()->getGeoIpoLength(length);
  }
  copy->setTargetIpoDistance(length);
  copy->activateRecalculation();
  return copy;
}

job::JobResult JobObjKinIVAJ::executeAbs(IIpo* ipo, double t, double* way, double* vel, double* acc, double* jrk) {
  IIpoIVAJ* z = ipo != nullptr ? ipo->toIVAJ() : nullptr;
  // The outputs are dereferenced to form references for the call below, so null pointers have to
  // be turned away first.
  if (z == nullptr || way == nullptr || vel == nullptr || acc == nullptr || jrk == nullptr) {
    return job::JOB_E_NULL;
  }
  return z->executeAbs(t, *way, *vel, *acc, *jrk);
}

job::JobResult JobObjKinIVAJ::prepareAbs(IIpo* ipo) {
  IIpoIVAJ* z = ipo != nullptr ? ipo->toIVAJ() : nullptr;
  if (z == nullptr) {
    return job::JOB_E_NULL;
  }
  // The interpolator's own failure code is folded into JOB_E_IPO here, whereas executeAbs passes
  // its result on as it is.
  return isMotionFailure(z->prepareAbs()) ? job::JOB_E_IPO : job::JOB_OK;
}

// Gives the raw interpolator the axis positions at path position s. It runs the command's geometry
// jobs for s and then reads their output through the registered input m_kinPos, so each call
// overwrites what the previous one left there. False means that pose was not written.
bool JobObjKinIVAJ::calcAxesPosForRawIpo(double s, cmd::KinPose& pose) {
  double L = 0.0;
  if (m_geometry == nullptr || m_geometry->get() == nullptr || isMotionFailure(m_geometry->get()->getGeoIpoLength(L))) {
    return false;
  }
  // The tolerance absorbs rounding at the ends, and the clamp below removes it again. With L =
  // 0.5, s = 0.5000005 is accepted and evaluated at 0.5, while 0.51 is rejected.
  if (!std::isfinite(s) || s < -1e-6 || s > L + 1e-6) {
    return false;
  }
  cmd::ICmd* c = command();
  auto* geo = (c != nullptr ? c->toIKinCmd() : nullptr);
  if (geo == nullptr || m_kinPos == nullptr || isMotionFailure(geo->runGeometryJobList(std::min(L, std::max(0.0, s))))) {
    return false;
  }
  pose = m_kinPos->get();
  return true;
}

job::JobResult JobObjKinIVAJ::rawIpoJob() {
  m_selfPtr.set(this);
  if (m_geometry == nullptr || m_geometry->get() == nullptr || m_limitsIn == nullptr) {
    return job::JOB_E_NULL;
  }
  double L = 0.0;
  const job::JobResult gr = m_geometry->get()->getGeoIpoLength(L);
  if (isMotionFailure(gr)) {
    return gr;
  }
  const cmd::DynamicLimitsT in = m_limitsIn->get();
  // The incoming limits are published at once so that the no-motion return below leaves a valid
  // output. A command with motion replaces them at the end of this job.
  m_dynLimits.set(in);
  // For such a short path no zones are built. The flag makes the two later preparation jobs return
  // at once and execution finish in a single call. It also keeps L clearly above zero for the
  // division by it further down.
  if (L < NO_MOTION_LENGTH) {
    m_noMotion = true;
    return job::JOB_OK;
  }
  m_noMotion = false;
  job::ZoneLimits& l = m_cmdLimits;
  l = job::ZoneLimits{};
  l.vel = in.vel;
  l.acc = in.acc;
  l.dec = in.dec;
  l.jrkAcc = jerkOrDefault(in.jerkAcc);
  l.jrkDec = jerkOrDefault(in.jerkDec);
  // The path limits are divided by the factor: with f = 0.5 a velocity of 0.2 becomes 0.4. A
  // factor at or below 1e-10 would make the quotients explode, so fixed limits replace them.
  if (m_feedGroup != nullptr && m_feedGroup->getFlagExtendedFG()) {
    const double f = m_feedGroup->getFactorExtendedFG();
    if (f > FEED_FACTOR_MIN) {
      l.vel /= f;
      l.acc /= f;
      l.dec /= f;
      l.jrkAcc /= f;
      l.jrkDec /= f;
    } else {
      l.vel = 1000.0;
      l.acc = 10000.0;
      l.dec = 10000.0;
      l.jrkAcc = 100000.0;
      l.jrkDec = 100000.0;
    }
  }
  IObj* obj = object();
  bool oriMove = false;
  // Limits the path velocity so that the orientation keeps within its own limit. Lo / L is the
  // orientation travel per unit of path: with Lo = 2, L = 0.5 and a converted orientation limit of
  // 1, the ratio is 4 and the path velocity is capped at 0.25. If a value cannot be obtained, the
  // cap is left out.
  if (obj != nullptr && !isMotionFailure(m_geometry->get()->getFlagOriMove(oriMove)) && oriMove) {
    IObjKin* kin = obj->toIObjKin();
    cfg::IKinCfg* kc = kin != nullptr ? kin->getKinCfg() : nullptr;
    double Lo = 0.0;
    if (kc != nullptr && !isMotionFailure(m_geometry->get()->getGeoOriPathLength(Lo)) && Lo > 0.0) {
      const double v = kc->getRot2LinConversionFactor() * kc->getOriLimVel() / (Lo / L);
      l.vel = std::min(l.vel, v);
    }
  }
  double vs = 0.0;
  double ve = 0.0;
  // A requested start velocity takes precedence over the transition's start value; with neither,
  // the command starts from 0. The end velocity comes from the transition alone.
  if (m_reqVelStart != nullptr) {
    vs = m_reqVelStart->get();
  } else if (m_transLimit != nullptr) {
    vs = m_transLimit->get().start;
  }
  if (m_transLimit != nullptr) {
    ve = m_transLimit->get().end;
  }
  // The zone manager starts with one zone that spans the whole path from 0 to L and carries the
  // command limits. createZones works on this manager afterwards, so it has to be initialised
  // first.
  ipo::Zone initial;
  initial.index = 0;
  initial.cmdLimits = l;
  initial.limits.velMax = l.vel;
  initial.limits.accMax = l.acc;
  initial.limits.decMax = l.dec;
  initial.limits.jrkAccMax = l.jrkAcc;
  initial.limits.jrkDecMax = l.jrkDec;
  initial.limits.wayStart = 0.0;
  initial.limits.wayEnd = L;
  initial.limits.dWay = L;
  cmd::ICmd* c = command();
  cmd::ICmdFrame* frame = c != nullptr ? c->getFrame() : nullptr;
  if (m_zoneMgr.init(frame, initial) == nullptr) {
    return job::JOB_E_STEP_FAILED;
  }
  const double cycleTime = obj != nullptr ? obj->getCycleTime() : 0.0;
  const job::KinAxsCfgRecord* cfgPrep = m_axsCfgPrep != nullptr ? &m_axsCfgPrep->get() : nullptr;
  const job::KinAxsCfgRecord* cfgMod = m_axsCfgMod != nullptr ? &m_axsCfgMod->get() : nullptr;
  // The callback captures this and runs the command's geometry jobs, so it is usable only while
  // this object and its registered inputs exist. A missing factor counts as 1.0.
  m_rawIpo.init(&m_zoneMgr, [this](double s, cmd::KinPose& p) { return calcAxesPosForRawIpo(s, p); }, cfgPrep, cfgMod,
                l, m_factIn != nullptr ? m_factIn->get() : 1.0, L, cycleTime, vs, ve);
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, DIAG_FILE, __func__, __LINE__,
                      "Cmd %lu: RawIpoIVAJ start; IpoLength %0.3e mm; pathStartVel %0.3e m/s",
                      static_cast<unsigned long>(frame != nullptr ? frame->getId() : 0u), L * 1000.0, vs);
  if (!m_rawIpo.createZones()) {
    IObj* o = object();
    dia::IDia* d = o != nullptr ? o->getDiagnosis() : nullptr;
    if (d != nullptr) {
      const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
      d->setNewDiag(MAIN_ZONES, 0x0C560124u, source, DIAG_FILE, __func__, __LINE__, "createZones() returns error");
    }
    return job::JOB_E_STEP_FAILED;
  }
  const ipo::Zone* first = m_zoneMgr.getFirstZoneOfCmd();
  // Starts from the incoming limits so that fields not overwritten below keep their values. What
  // is published describes the first zone only; limits of further zones stay in the zone manager.
  cmd::DynamicLimitsT out = in;
  out.vel = first->limits.velMax;
  out.acc = first->limits.accMax;
  out.dec = first->limits.decMax;
  out.jerkAcc = first->limits.jrkAccMax;
  out.jerkDec = first->limits.jrkDecMax;
  m_dynLimits.set(out);
  m_addLimits.set(job::AdditionalLimitsT{
      {first->limits.decCfg, first->limits.decRedu, first->limits.jrkDecCfg, first->limits.jrkDecRedu}});
  return job::JOB_OK;
}

job::JobResult JobObjKinIVAJ::ivajPrepareJob() {
  if (m_noMotion) {
    return job::JOB_OK;
  }
  if (m_limitsIn == nullptr || m_geometry == nullptr || m_geometry->get() == nullptr) {
    return job::JOB_E_NULL;
  }
  m_ipo->toIVAJ()->setZoneManager(&m_zoneMgr);
  // The start velocity is the end limit of the zone before this command's first one, which ties
  // the command to its predecessor. Without such a zone the command starts from standstill.
  const ipo::Zone* prev = m_zoneMgr.getPrevZone(m_zoneMgr.getFirstZoneOfCmd());
  const double vStart = prev != nullptr ? prev->phaseEndCond.velEndLimit : 0.0;
  const ipo::Zone* last = m_zoneMgr.getLastZoneOfCmd();
  const double vEnd = last != nullptr ? last->phaseEndCond.velEndLimit : 0.0;
  const cmd::DynamicLimitsT& l = m_limitsIn->get();
  m_ipo->setStartVelocity(vStart);
  m_ipo->setEndVelocity(vEnd);
  m_ipo->setActCmdVelocity(l.vel);
  m_ipo->setCmdMaxVelocity(l.vel);
  m_ipo->setCmdMaxAcceleration(l.acc);
  m_ipo->setCmdMaxDeceleration(l.dec);
  m_ipo->setCmdMaxJerkAcc(jerkOrDefault(l.jerkAcc));
  m_ipo->setCmdMaxJerkDec(jerkOrDefault(l.jerkDec));
  double L = 0.0;
  const job::JobResult gr = m_geometry->get()->getGeoIpoLength(L);
  if (isMotionFailure(gr)) {
    return gr;
  }
  m_ipo->setTargetIpoDistance(L);
  // The execution job only adds to this time, so it has to be reset here before the first cycle.
  m_time.set(0.0);
  const MotionResult r = m_ipo->prepare();
  if (isMotionFailure(r)) {
    return fail(MAIN_IPO, 0x0C5604C0u, __func__, __LINE__, "prepare() returns with result: %d", static_cast<int>(r));
  }
  // Read after prepare() has succeeded; on a failure above, the published minimum time is left as
  // it was.
  m_totalTimeMin.set(m_ipo->toIVAJ()->getTotalTimeMin());
  return job::JOB_OK;
}

job::JobResult JobObjKinIVAJ::ivajPhaseEndCondJob() {
  if (m_noMotion) {
    return job::JOB_OK;
  }
  auto* lookAhead = object();
  LookAhead* la = lookAhead != nullptr ? lookAhead->getLookAhead() : nullptr;
  if (la != nullptr) {
    la->init(command());
    std::vector<job::IJobDataHandler*> followers;
    const std::uint32_t r = la->requireAndGetData(followers, 5, nullptr);
    // Both results are handed back before the phase end conditions are computed, so that call
    // leaves the zones' end conditions untouched.
    if (r == job::JOB_LOOKAHEAD_REQUIRED || r == job::JOB_MORE_CMDS_REQUIRED) {
      return r;
    }
    // These three results let the calculation go on with the commands available. Other codes are
    // traced and returned unchanged.
    if (r != 0 && r != job::JOB_PRE_WAIT_ACTIVE && r != LA_CMD_MISSING) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, DIAG_FILE, __func__, __LINE__, "Error 0x%x from LookAhead", r);
      return r;
    }
  }
  IIpoIVAJ* ivaj = m_ipo->toIVAJ();
  ivaj->setZoneManager(&m_zoneMgr);
  const MotionResult r = ivaj->calcPhaseEndCond();
  if (isMotionFailure(r)) {
    return fail(MAIN_IPO, 0x0C5604C0u, __func__, __LINE__, "calcPhaseEndCond() returns with result: %d",
                static_cast<int>(r));
  }
  return job::JOB_OK;
}

// Scales the commanded velocity by the active override and then applies the drive safety mode.
// With a velocity of 0.5 and an override of 0.8 the result is 0.4; a limited speed of 0.25 lowers
// it to 0.25, while one of 1.0 leaves it at 0.4. Safe hold gives 0 whatever the override is.
double JobObjKinIVAJ::getActCommandVelocity() const {
  const double o = m_velOverride != nullptr ? m_velOverride->getActiveOverrideValue() : 1.0;
  const double v = (m_limitsIn != nullptr ? m_limitsIn->get().vel : 0.0) * o;
  data::IKinData* kd = m_kinDataIn != nullptr ? m_kinDataIn->get() : nullptr;
  const data::DriveSafetyOperationMode mode = kd != nullptr ? kd->getDriveSLSOperationMode() : data::SOM_NORMAL_MODE;
  if (mode == data::SOM_SAFE_HOLD) {
    return 0.0;
  }
  if (mode == data::SOM_SAFE_LIMITED_SPEED && m_velSLS != nullptr) {
    return std::min(v, m_velSLS->get());
  }
  return v;
}

job::JobResult JobObjKinIVAJ::ivajExecutionJob() {
  IObj* cycle = object();
  // These tests come before the no-motion branch because ivajExecutionJobNoMotion uses the object
  // and the geometry without testing them again.
  if (cycle == nullptr || m_geometry == nullptr || m_geometry->get() == nullptr || m_limitsIn == nullptr) {
    return job::JOB_E_NULL;
  }
  if (m_noMotion) {
    return ivajExecutionJobNoMotion();
  }
  data::IKinData* kd = m_kinDataIn != nullptr ? m_kinDataIn->get() : nullptr;
  // Velocity and acceleration limits are set anew in each cycle, so that a changed override or
  // safety mode takes effect while the command is running.
  m_ipo->setActCmdVelocity(getActCommandVelocity());
  const double accO = m_accOverride != nullptr ? m_accOverride->getActiveOverrideValue() : 1.0;
  m_ipo->setCmdMaxAcceleration(m_limitsIn->get().acc * accO);
  if (m_firstCycle) {
    double v = 0.0;
    double a = 0.0;
    // When the transition enters with at least 1e-6, the velocity and acceleration stored in the
    // kinematic data are taken over, so the motion continues without a step. Otherwise the
    // requested start velocity is used with zero acceleration, or standstill if there is none.
    if (m_transLimit != nullptr && std::fabs(m_transLimit->get().start) >= TRANSITION_VEL_MIN && kd != nullptr) {
      const data::IpoKinDataT d = kd->getIpoData();
      v = d.vel;
      a = d.acc;
    } else if (m_reqVelStart != nullptr) {
      v = m_reqVelStart->get();
    }
    m_ipo->toIVAJ()->setStartData(0.0, v, a);
    m_firstCycle = false;
  }
  double dt = cycle->getRemainingCycleTime();
  // Time is counted before the interpolator runs, with the whole remaining cycle time, and it has
  // grown even if executeIncr fails.
  m_time.set(m_time.get() + dt);
  const IVAJBrakeLimit brake = kd != nullptr ? kd->getIVAJBrakeLimit(BRAKE_LIMIT_EFFECTIVE) : DONT_BRAKE;
  // getRef lets the interpolator write straight into the published values. The length is also its
  // input for the job's distance data below.
  const MotionResult r = m_ipo->toIVAJ()->executeIncr(dt, m_length.getRef(), m_vel.getRef(), m_acc.getRef(), m_jrk.getRef(), brake);
  if (isMotionFailure(r)) {
    return fail(MAIN_IPO, 0x0C5604C1u, __func__, __LINE__, "executeIncr() returns with result: %d", static_cast<int>(r));
  }
  cycle->setRemainingCycleTime(dt);
  double L = 0.0;
  const job::JobResult gr = m_geometry->get()->getGeoIpoLength(L);
  if (isMotionFailure(gr)) {
    return gr;
  }
  if (kd != nullptr) {
    data::IpoKinAdditionalDataT add;
    add.distFromStart = m_length.get();
    // Rounding can carry the length slightly past L; the clamp keeps the reported distance from
    // turning negative.
    add.distToTarget = std::max(0.0, L - m_length.get());
    add.timeFromStart = m_time.get();
    // The zone interpolator's total time is its estimate of the time still
    // needed from this cycle's state, not the duration since the start.
    add.timeToTarget = std::max(0.0, m_ipo->getTotalTime());
    kd->setIpoAdditionalData(add);
  }
  // The end of the command arrives as a success code, so it passes the failure test above and is
  // translated only here.
  return r == IVAJ_END_OF_CMD ? job::JOB_FINISHED : job::JOB_OK;
}

// Completes a command without path length in one call: it reports the end position with zero
// velocity, acceleration and jerk, uses up the remaining cycle time and returns JOB_FINISHED. The
// interpolator is not touched, since ivajPrepareJob did not set it up.
job::JobResult JobObjKinIVAJ::ivajExecutionJobNoMotion() {
  double L = 0.0;
  const job::JobResult gr = m_geometry->get()->getGeoIpoLength(L);
  if (isMotionFailure(gr)) {
    return gr;
  }
  IObj* cycle = object();
  const double t = cycle->getRemainingCycleTime();
  m_vel.set(0.0);
  m_acc.set(0.0);
  m_jrk.set(0.0);
  m_length.set(L);
  m_time.set(t);
  cycle->setRemainingCycleTime(0.0);
  data::IKinData* kd = m_kinDataIn != nullptr ? m_kinDataIn->get() : nullptr;
  if (kd != nullptr) {
    data::IpoKinAdditionalDataT add;
    add.distFromStart = L;
    add.distToTarget = 0.0;
    add.timeFromStart = t;
    add.timeToTarget = 0.0;
    kd->setIpoAdditionalData(add);
  }
  return job::JOB_FINISHED;
}

}  // namespace motion::core::ipo
