/*
 * Lowers the dynamic limits of single axes of a kinematics without changing the axis
 * configurations it was given. setJobData stores the limits by axis name; the preparation job then
 * takes the incoming configuration record, replaces the entries of the named axes by deep copies
 * with lowered limits and publishes the result through m_output. The record holds plain pointers
 * while m_copies owns the copies, so the output is usable as long as this object lives.
 */
#include "motion/core/job/misc/job_obj_kin_axs_dyn_lim.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::job {

namespace {
constexpr const char* JOB_NAME = "JobObjKinAxsDynLim::overwriteKinAxsCfgJob()";
constexpr double EPS = 1e-6;

// Lowers c's limits to lim; limits of lim not above eps are ignored, a
// missing jerk limit takes the option's jerk.
void lowerLimits(cfg::IAxsCfg& c, const cmd::DynamicLimitsT& lim) {
  // The option has one velocity for both directions, and each direction is lowered separately: 0.5
  // against limits of 1.0 and 0.3 yields 0.5 and 0.3.
  if (lim.vel > EPS) {
    if (lim.vel < c.getLimVelPos()) c.setLimVelPos(lim.vel);
    if (lim.vel < c.getLimVelNeg()) c.setLimVelNeg(lim.vel);
  }
  if (lim.acc > EPS && lim.acc < c.getLimAcc()) c.setLimAcc(lim.acc);
  if (lim.dec > EPS && lim.dec < c.getLimDec()) c.setLimDec(lim.dec);
  // A configured jerk below EPS counts as unset, so an option of 50 replaces a limit of 0 as well
  // as one of 80, but not one of 20.
  if (lim.jerkAcc > EPS && (c.getLimJerkAcc() < EPS || lim.jerkAcc < c.getLimJerkAcc())) c.setLimJerkAcc(lim.jerkAcc);
  if (lim.jerkDec > EPS && (c.getLimJerkDec() < EPS || lim.jerkDec < c.getLimJerkDec())) c.setLimJerkDec(lim.jerkDec);
}
}  // namespace

JobObjKinAxsDynLim::~JobObjKinAxsDynLim() {
  for (std::size_t i = m_copies.size(); i-- > 0;) {
    m_copies[i].reset();
  }
}

JobObjKinAxsDynLim* JobObjKinAxsDynLim::createNew() const { return new (std::nothrow) JobObjKinAxsDynLim(); }

MotionResult JobObjKinAxsDynLim::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  switch (type) {
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return overwriteKinAxsCfgJob(); }, JOB_NAME, SectionNameList::g_modPrep.id);
      return JOB_OK;
    case JOBLIST_PRE_EXECUTION:
      return JOB_E_LIST_TYPE;
    default:
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjKinAxsDynLim::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  return publishJobData(*handler, SectionNameList::g_modPrep, JOB_NAME, m_output);
}

MotionResult JobObjKinAxsDynLim::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const NamedType<IObj*, IObjPtr___t>* obj = nullptr;
  const KinAxsCfgJD* in = nullptr;
  const MotionResult a = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, JOB_NAME, obj);
  const MotionResult b = readJobData(*handler, SectionNameList::g_modPrep, SECTION_MATCH_EARLIER, JOB_NAME, in);
  // Both reads are done before a result is returned, so one failure does not block the other
  // input. A failed read keeps the earlier pointer.
  if (!isMotionFailure(a)) m_obj = obj;
  if (!isMotionFailure(b)) m_input = in;
  if (isMotionFailure(a)) return a;
  return isMotionFailure(b) ? b : JOB_OK;
}

MotionResult JobObjKinAxsDynLim::setJobData(const IContainer* data) {
  const auto* opt = containerCast<cmd::OptKinAxsDynLimDatum>(data);
  if (opt == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  m_option.set(opt->get());
  m_work = m_option.get().axisLimits;
  return JOB_OK;
}

std::string JobObjKinAxsDynLim::getJobString() const {
  std::string out;
  for (const auto& e : m_work) {
    const cmd::DynamicLimitsT& l = e.second;
    if (!out.empty()) out += ";";
    out += "kinAxsDynLim(\"" + e.first + "\"";
    for (double v : {l.vel, l.acc, l.dec, l.jerkAcc, l.jerkDec}) {
      // Wide enough for any double in "%f".
      char buf[400];
      // The longest double takes a sign, 309 digits, the point and 6 decimals; with the comma and
      // the terminator that is 319 characters.
      std::snprintf(buf, sizeof buf, ",%f", v);
      out += buf;
    }
    out += ")";
  }
  return out;
}

MotionResult JobObjKinAxsDynLim::copyOutputs(IJobObject* other) const {
  auto* o = dynamic_cast<JobObjKinAxsDynLim*>(other);
  if (o != nullptr) {
    // Copies the record's pointers, not the configurations: lowered entries still point into
    // m_copies of this object, which must outlive their use by the other one.
    o->m_output.set(m_output.get());
  }
  return JOB_OK;
}

JobResult JobObjKinAxsDynLim::overwriteKinAxsCfgJob() {
  // Without an incoming record there is nothing to limit; the job succeeds and leaves the output
  // alone.
  if (m_input == nullptr) {
    return JOB_OK;
  }
  IObj* kin = m_obj != nullptr ? m_obj->get() : nullptr;
  IObjMaster* master = kin != nullptr ? kin->getMaster() : nullptr;
  KinAxsCfgRecord& out = m_output.getRef();
  const KinAxsCfgRecord& in = m_input->get();
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // Pass the entry through first, so that each early continue below leaves the unchanged
    // configuration in the output.
    out.cfg[i] = in.cfg[i];
    if (master == nullptr || !master->isSlaveAssigned(i) || in.cfg[i] == nullptr) {
      continue;
    }
    const auto entry = m_work.find(master->getSlaveName(i));
    if (entry == m_work.end()) {
      continue;
    }
    std::unique_ptr<cfg::IAxsCfg> copy = in.cfg[i]->createDeepCopy();
    if (copy == nullptr) {
      continue;
    }
    lowerLimits(*copy, entry->second);
    // The copy is owned here before its address goes out. The assignment also frees the copy of an
    // earlier run, so pointers taken from the output before then become invalid.
    m_copies[i] = std::move(copy);
    out.cfg[i] = m_copies[i].get();
  }
  return JOB_OK;
}

}  // namespace motion::core::job
