#include "motion/core/transition/job_obj_poly_trans.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/job_result.h"

namespace motion::core::transition {

namespace {
constexpr const char* FILE_NAME = "motion.lib.jobs/private/src/impl/transition/job_obj_poly_trans";
constexpr const char* CORNER = "JobObjPolyTrans::calcAndInsertPolyAtCorner()";
using namespace job;

// The values a transition can be computed from; the corner job and the
// check refuse the same options.
bool optionUsable(const cmd::OptionPolyTransT& o) {
  if (o.mode == JobObjPolyTrans::MODE_L1L2) return std::isfinite(o.dist1) && std::isfinite(o.dist2);
  if (o.mode == JobObjPolyTrans::MODE_EPS) return std::isfinite(o.eps);
  return false;
}

MotionResult readExact(IJobDataHandler& handler, unsigned long id, const IJobSection& section,
                       const IContainer*& out) {
  out = nullptr;
  return handler.registerRead(id, &section, SECTION_MATCH_EXACT, CORNER, out);
}
}  // namespace

JobObjPolyTrans* JobObjPolyTrans::createNew() const { return new (std::nothrow) JobObjPolyTrans(); }

MotionResult JobObjPolyTrans::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) return JOB_E_NULL;
  switch (type) {
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return calcAndInsertPolyAtCorner(); }, CORNER, SectionNameList::g_prepPolyTrans.id);
      return JOB_OK;
    case JOBLIST_PRE_EXECUTION:
      return JOB_E_LIST_TYPE;
    default:
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjPolyTrans::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  const MotionResult rs[] = {
      readExact(*handler, NamedType<cmd::ICmd*, ICmdPtr___t>::getMyID(), SectionNameList::g_cmdData, m_cmd),
      readExact(*handler, NamedType<IObj*, IObjPtr___t>::getMyID(), SectionNameList::g_objData, m_obj),
      readExact(*handler, NamedType<cmd::KinPose, cmd::CmdKinPosition___t>::getMyID(),
                SectionNameList::g_setCmdEndPosACS, m_cmdKinPosition),
      readExact(*handler, NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>::getMyID(),
                SectionNameList::g_cmdData, m_dynLimits),
      readExact(*handler, NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t>::getMyID(),
                SectionNameList::g_cmdData, m_targetCOS),
      readExact(*handler, NamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t>::getMyID(),
                SectionNameList::g_cmdData, m_feedGroup),
  };
  for (MotionResult r : rs) {
    if (isMotionFailure(r)) return r;
  }
  return JOB_OK;
}

MotionResult JobObjPolyTrans::setJobData(const IContainer* data) {
  const auto* opt = containerCast<OptPolyTransJD>(data);
  if (opt == nullptr) return JOB_E_WRONG_TYPE;
  m_opt.set(opt->get());
  return JOB_OK;
}

MotionResult JobObjPolyTrans::checkParameter(const IContainer* data, dia::IDia* dia) const {
  const auto* opt = containerCast<OptPolyTransJD>(data);
  if (opt == nullptr) return JOB_E_WRONG_TYPE;
  if (!optionUsable(opt->get())) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2013u, 0x0C550300u, FILE_NAME, __func__, __LINE__,
                      "polynomial transition: mode %u, D1 %f, D2 %f, eps %f", opt->get().mode,
                      std::isfinite(opt->get().dist1) ? opt->get().dist1 : 0.0,
                      std::isfinite(opt->get().dist2) ? opt->get().dist2 : 0.0,
                      std::isfinite(opt->get().eps) ? opt->get().eps : 0.0);
    }
    return JOB_E_WRONG_TYPE;
  }
  return JOB_OK;
}

std::string JobObjPolyTrans::getJobString() const {
  char buf[128];
  const cmd::OptionPolyTransT& o = m_opt.get();
  if (o.mode == MODE_L1L2) {
    std::snprintf(buf, sizeof(buf), "polyTrans(D1=%f,D2=%f)", o.dist1, o.dist2);
  } else {
    std::snprintf(buf, sizeof(buf), "polyTrans(EPS=%f)", o.eps);
  }
  return buf;
}

JobResult JobObjPolyTrans::calcAndInsertPolyAtCorner() {
  const cmd::OptionPolyTransT& o = m_opt.get();
  if (!optionUsable(o)) return JOB_E_WRONG_TYPE;
  if (o.mode == MODE_L1L2 && !(o.dist1 > 0.0 && o.dist2 > 0.0)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "Faulty polynomial transition parameter! Mode_L1L2, l1:%f, l2:%f", o.dist1, o.dist2);
    return JOB_OK;
  }
  if (o.mode == MODE_EPS && !(o.eps > 0.0)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "Faulty polynomial transition parameter! Mode_EPS, eps:%f", o.eps);
    return JOB_OK;
  }
  // Looking ahead at the next command and inserting the transition need
  // the motion object's look-ahead and the command library's insertion
  // helper; without them the corner is refused rather than passed as an
  // exact stop the program did not ask for.
  DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                      "Polynomial transition cannot be inserted: no command insertion available");
  return JOB_E_NOT_SUPPORTED;
}

}  // namespace motion::core::transition
