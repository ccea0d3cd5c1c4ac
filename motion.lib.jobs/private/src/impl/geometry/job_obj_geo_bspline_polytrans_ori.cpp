#include <cmath>
#include <new>
#include <vector>

#include "motion/core/geo/kin_basic_types_helper.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"
#include "motion/core/orientation/cumulative_bspline_interpolation.h"

namespace motion::core::job {

namespace {
constexpr std::uint32_t kCurveOutOfRange = 0xF0170010u;
const Eigen::Quaterniond kZero(0.0, 0.0, 0.0, 0.0);

bool vecZero(const Eigen::Quaterniond& q) { return q.vec().norm() <= 1e-10; }
}  // namespace

JobObjGeoBSplinePolytransOri::JobObjGeoBSplinePolytransOri()
    : m_curve(getCumulativeBSplineOrientationInterpolationObject()) {}

JobObjGeoBSplinePolytransOri::~JobObjGeoBSplinePolytransOri() { delete m_curve; }

JobObjGeoBSplinePolytransOri* JobObjGeoBSplinePolytransOri::createNew() const {
  auto* o = new (std::nothrow) JobObjGeoBSplinePolytransOri();
  if (o != nullptr && o->m_curve == nullptr) {
    delete o;
    return nullptr;
  }
  return o;
}

MotionResult JobObjGeoBSplinePolytransOri::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjGeoBSplinePolytransOri::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  m_geoOriPtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjGeoBSplinePolytransOri::registerOutputs()",
                        m_geoOriPtr);
}

void JobObjGeoBSplinePolytransOri::setIpoSpline(orientation::IOrientationCurve* curve) {
  delete m_curve;
  m_curve = curve;
  // A new curve knows none of the boundary conditions yet: it is prepared at the next evaluation.
  m_dirty = true;
}

void JobObjGeoBSplinePolytransOri::changed() {
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  m_dirty = true;
}

// A failed preparation leaves the element dirty, so the next evaluation tries again.
JobResult JobObjGeoBSplinePolytransOri::prepareIfDirty() {
  if (!m_dirty) {
    return JOB_OK;
  }
  const JobResult r = checkValidGeoData();
  if (!isMotionFailure(r)) {
    m_dirty = false;
  }
  return r;
}

JobResult JobObjGeoBSplinePolytransOri::checkValidGeoData() {
  m_flagMove = false;
  const bool still = geo::cmpOriEql(m_startCond[0], m_endCond[0], 1e-10, false) && vecZero(m_startCond[1]) &&
                     vecZero(m_startCond[2]) && vecZero(m_endCond[1]) && vecZero(m_endCond[2]);
  // A T that is no number stands: tested first, as comparing it raises the invalid flag.
  if (!std::isfinite(m_paramMax) || still || std::fabs(m_paramMax) <= 1e-9 || m_paramMax < 0.0) {
    return JOB_OK;
  }
  if (m_curve == nullptr) {
    return JOB_E_STEP_FAILED;
  }
  using BC = orientation::OrientationCurveBoundCond;
  const std::vector<BC> conds = {
      {0.0, BC::ORIENTATION, m_startCond[0]},     {0.0, BC::FIRST_DERIVATIVE, m_startCond[1]},
      {0.0, BC::SECOND_DERIVATIVE, m_startCond[2]}, {m_paramMax, BC::ORIENTATION, m_endCond[0]},
      {m_paramMax, BC::FIRST_DERIVATIVE, m_endCond[1]}, {m_paramMax, BC::SECOND_DERIVATIVE, m_endCond[2]},
  };
  if (isMotionFailure(m_curve->prepare(conds, m_paramMax))) {
    return JOB_E_STEP_FAILED;
  }
  m_flagMove = true;
  return JOB_OK;
}

JobResult JobObjGeoBSplinePolytransOri::setGeoOriStart(const Eigen::Quaterniond& ori) {
  m_startCond[0] = ori;
  changed();
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::setGeoOriEnd(const Eigen::Quaterniond& ori) {
  m_endCond[0] = ori;
  changed();
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::setGeoParamMax(double parMax) {
  m_paramMax = parMax;
  changed();
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::setGeoStartDeriv(DerivOrder order, const Eigen::Quaterniond& value) {
  if (order < math::DERIV_0 || order > math::DERIV_2) {
    return JOB_E_WRONG_TYPE;
  }
  m_startCond[order] = value;
  changed();
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::setGeoEndDeriv(DerivOrder order, const Eigen::Quaterniond& value) {
  if (order < math::DERIV_0 || order > math::DERIV_2) {
    return JOB_E_WRONG_TYPE;
  }
  m_endCond[order] = value;
  changed();
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::setOriCapInfo(cmd::OriCap cap) {
  m_oriCap = cap;
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::getGeoOriStart(Eigen::Quaterniond& ori) const {
  ori = m_startCond[0];
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::getGeoOriEnd(Eigen::Quaterniond& ori) const {
  ori = m_endCond[0];
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::getGeoParamMax(double& parMax) {
  parMax = m_paramMax;
  return JOB_OK;
}
JobResult JobObjGeoBSplinePolytransOri::getGeoOriPathLength(double& length) {
  length = m_paramMax;
  return JOB_E_CAPABILITY;
}
JobResult JobObjGeoBSplinePolytransOri::getFlagOriMove(bool& moves) {
  if (const JobResult r = prepareIfDirty(); isMotionFailure(r)) return r;
  moves = m_flagMove;
  return JOB_OK;
}

JobResult JobObjGeoBSplinePolytransOri::getGeoOri(double par, Eigen::Quaterniond& ori, PathReference ref) {
  if (const JobResult r = prepareIfDirty(); isMotionFailure(r)) return r;
  if (!m_flagMove) {
    ori = m_startCond[0];
    return JOB_OK;
  }
  const double u = ref == PATH_REF_END ? m_paramMax - par : par;
  return isMotionFailure(m_curve->getOri(u, ori)) ? JOB_E_STEP_FAILED : JOB_OK;
}

JobResult JobObjGeoBSplinePolytransOri::getGeoOriDeriv(double par, Eigen::Quaterniond& value, DerivOrder order,
                                                       PathReference ref) {
  if (const JobResult r = prepareIfDirty(); isMotionFailure(r)) return r;
  if (!m_flagMove) {
    value = order == math::DERIV_0 ? m_startCond[0] : kZero;
    return JOB_OK;
  }
  if (order < math::DERIV_0 || order > math::DERIV_3) {
    return JOB_E_WRONG_TYPE;
  }
  const double u = ref == PATH_REF_END ? m_paramMax - par : par;
  cmd::OriAndOriDerivs d;
  const std::uint32_t r = m_curve->getOriDeriv(u, order, d);
  if (isMotionFailure(r)) {
    return r == kCurveOutOfRange ? JOB_E_WRONG_TYPE : JOB_E_STEP_FAILED;
  }
  const std::optional<Eigen::Quaterniond>* ds[3] = {&d.oriD1, &d.oriD2, &d.oriD3};
  if (order == math::DERIV_0) {
    value = d.ori;
    return JOB_OK;
  }
  if (!ds[order - 1]->has_value()) {
    return JOB_E_NO_EXACT_PUBLICATION;
  }
  value = **ds[order - 1];
  return JOB_OK;
}

JobResult JobObjGeoBSplinePolytransOri::getGeoOriDerivAll(double par, cmd::OriAndOriDerivs& derivs,
                                                          PathReference ref) {
  if (const JobResult r = prepareIfDirty(); isMotionFailure(r)) return r;
  if (!m_flagMove) {
    derivs.ori = m_startCond[0];
    derivs.oriD1 = kZero;
    derivs.oriD2 = kZero;
    derivs.oriD3 = kZero;
    return JOB_OK;
  }
  const double u = ref == PATH_REF_END ? m_paramMax - par : par;
  return isMotionFailure(m_curve->getOriDeriv(u, math::DERIV_3, derivs)) ? JOB_E_STEP_FAILED : JOB_OK;
}

}  // namespace motion::core::job
