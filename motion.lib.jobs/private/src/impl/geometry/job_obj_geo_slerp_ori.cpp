/*
 * Describes an orientation path that turns from a start to an end quaternion through the
 * interpolation object in m_slerp. Callers work with a length-like parameter, the turned angle
 * times m_rotToLinFactor, and the queries divide by that factor to get back to the angle. The
 * factor comes from the kinematics configuration during input registration. A preparation job then
 * applies the commanded turning direction for orientations with a single axis. Changes to the turn
 * raise m_consistencyCounter, so that lengths measured earlier can be recognised as outdated.
 */
#include <new>

#include "geometry/geo_diag_send.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
// Compared with the scaled length, not with the angle: with a factor of 0.001 an angle of 1e-7
// gives 1e-10 and counts as standing still.
constexpr double kMinMove = 1e-9;
constexpr std::uint32_t kSlerpOutOfRange = 0xF0170010u;

// Separates a parameter outside the turn from other interpolation failures. getGeoOriDeriv uses
// this mapping, while getGeoOri reports JOB_E_IPO for both.
JobResult mapSlerpFailure(std::uint32_t r) { return r == kSlerpOutOfRange ? JOB_E_WRONG_TYPE : JOB_E_STEP_FAILED; }
}  // namespace

// The object owns the interpolation it gets here, and the destructor deletes it. The other methods
// allow for a null pointer.
JobObjGeoSlerpOri::JobObjGeoSlerpOri() : m_slerp(getSlerpInterpolationObject()) {}

JobObjGeoSlerpOri::~JobObjGeoSlerpOri() { delete m_slerp; }

// Returns a fresh element with none of this one's settings, or null if there is no memory. The
// caller gets the raw pointer.
JobObjGeoSlerpOri* JobObjGeoSlerpOri::createNew() const { return new (std::nothrow) JobObjGeoSlerpOri(); }

MotionResult JobObjGeoSlerpOri::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  if (type == JOBLIST_PREPARATION) {
    list->addJob([this]() { return setOriDir(); }, "JobObjSlerpOri::setOriDir()", SectionNameList::g_checkGeo.id);
    return JOB_OK;
  }
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjGeoSlerpOri::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  m_geoOriPtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjGeoSlerpOri::registerOutputs()", m_geoOriPtr);
}

// The element's parameter is the angle times the kinematics' factor: the
// same factor the path and its orientation limit are computed with.
MotionResult JobObjGeoSlerpOri::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  constexpr const char* READER = "JobObjSlerpOri::registerInputs()";
  MotionResult r = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_objData);
  if (isMotionFailure(r)) {
    return r;
  }
  r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdItfData);
  if (isMotionFailure(r)) {
    return r;
  }
  r = readJobData(*handler, SectionNameList::g_getAbsEndPos, SECTION_MATCH_EXACT, READER, m_oriDir1DData);
  if (isMotionFailure(r)) {
    return r;
  }
  // Each link of this chain may be absent; the factor then keeps its present value. It has to be
  // settled before lengths are asked for, because the parameter range and the parameter-to-angle
  // conversion both use it.
  IObjKin* kin = m_objData != nullptr && m_objData->get() != nullptr ? m_objData->get()->toIObjKin() : nullptr;
  cfg::IKinCfg* kcfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (kcfg != nullptr) {
    setRotToLinFactor(kcfg->getRot2LinConversionFactor());
  }
  return JOB_OK;
}

// A missing direction counts as 0, which asks for nothing special. A direction that does not fit
// the orientation capability is reported as a diagnosis, yet the job succeeds and the turn keeps
// the mode it had.
JobResult JobObjGeoSlerpOri::setOriDir() {
  const std::uint32_t dir = m_oriDir1DData != nullptr ? m_oriDir1DData->get().value : 0u;
  if (applyOriDir1D(dir)) {
    return JOB_OK;
  }
  IObj* obj = m_objData != nullptr ? m_objData->get() : nullptr;
  GeoDiag d;
  d.mainCode = 0x090F201Bu;
  d.detailCode = 0x0C55023Cu;
  d.set = true;
  d.function = "setOriDir";
  d.line = __LINE__;
  sendGeoDiag(d, diagnosisOf(obj), m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr,
              "motion.lib.jobs/private/src/impl/geometry/job_obj_geo_slerp_ori");
  return JOB_OK;
}

// The total angle of the turn; the slerp object brings it up to date itself.
double JobObjGeoSlerpOri::deltaAngle() const { return m_slerp != nullptr ? m_slerp->getDeltaAngle() : 0.0; }

void JobObjGeoSlerpOri::setRotToLinFactor(double f) { m_rotToLinFactor = f; }

// Direction 4 selects mode 1 and direction 5 selects mode 2; other values succeed and leave the
// mode alone. With 4 and ORI_1D_Z the mode becomes 1, whereas 4 with a capability of more than one
// axis returns false. setOriCapInfo must therefore have run before the job.
bool JobObjGeoSlerpOri::applyOriDir1D(std::uint32_t oriDir) {
  cmd::OriMode mode = 0;
  if (oriDir == 4) {
    mode = 1;
  } else if (oriDir == 5) {
    mode = 2;
  } else {
    return true;
  }
  if (m_oriCap != cmd::OriCap::ORI_1D_Z && m_oriCap != cmd::OriCap::ORI_1D_Y && m_oriCap != cmd::OriCap::ORI_1D_X) {
    return false;
  }
  if (m_slerp != nullptr) {
    m_slerp->setOriMode(mode);
    // The turn's length changed: the geometry measured it before.
    m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  }
  return true;
}

JobResult JobObjGeoSlerpOri::setGeoOriStart(const Eigen::Quaterniond& ori) {
  if (m_slerp == nullptr) {
    return JOB_E_NULL;
  }
  m_slerp->setOriStart(ori);
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  return JOB_OK;
}

JobResult JobObjGeoSlerpOri::setGeoOriEnd(const Eigen::Quaterniond& ori) {
  if (m_slerp == nullptr) {
    return JOB_E_NULL;
  }
  m_slerp->setOriEnd(ori);
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  return JOB_OK;
}

JobResult JobObjGeoSlerpOri::getGeoOriStart(Eigen::Quaterniond& ori) const {
  if (m_slerp == nullptr) {
    return JOB_E_NULL;
  }
  ori = m_slerp->getOriStart();
  return JOB_OK;
}

JobResult JobObjGeoSlerpOri::getGeoOriEnd(Eigen::Quaterniond& ori) const {
  if (m_slerp == nullptr) {
    return JOB_E_NULL;
  }
  ori = m_slerp->getOriEnd();
  return JOB_OK;
}

// With a factor of 0.5 and a turn of 2.0 the range is 1.0. Without an interpolation object the
// angle, and so the range, is 0.
JobResult JobObjGeoSlerpOri::getGeoParamMax(double& parMax) {
  parMax = m_rotToLinFactor * deltaAngle();
  return JOB_OK;
}

JobResult JobObjGeoSlerpOri::getGeoOriPathLength(double& length) { return getGeoParamMax(length); }

JobResult JobObjGeoSlerpOri::getFlagOriMove(bool& moves) {
  double m = 0.0;
  getGeoParamMax(m);
  moves = m >= kMinMove;
  return JOB_OK;
}

JobResult JobObjGeoSlerpOri::setOriCapInfo(cmd::OriCap cap) {
  m_oriCap = cap;
  return JOB_OK;
}

JobResult JobObjGeoSlerpOri::getGeoOri(double par, Eigen::Quaterniond& ori, PathReference ref) {
  bool moves = false;
  getFlagOriMove(moves);
  // This check also protects the lines below: a moving turn implies that m_slerp exists and the
  // factor is not zero, since either would have made the length 0.
  if (!moves) {
    return getGeoOriStart(ori);
  }
  double angle = par / m_rotToLinFactor;
  // Counting from the end is done in angles, after the division: factor 0.5, total angle 2.0 and
  // par 0.25 give 0.5 from the end, hence 1.5 from the start.
  if (ref == PATH_REF_END) {
    angle = deltaAngle() - angle;
  }
  return isMotionFailure(m_slerp->interpolate(angle, ori)) ? JOB_E_IPO : JOB_OK;
}

// Derivatives travel in the x, y and z parts of a quaternion whose w is 0. Orders 2 and 3 are zero
// because the angle grows linearly with the parameter.
JobResult JobObjGeoSlerpOri::getGeoOriDeriv(double par, Eigen::Quaterniond& value, DerivOrder order,
                                            PathReference ref) {
  bool moves = false;
  getFlagOriMove(moves);
  if (!moves) {
    if (order == math::DERIV_0) {
      return getGeoOriStart(value);
    }
    value = Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
    return JOB_OK;
  }
  double angle = par / m_rotToLinFactor;
  if (ref == PATH_REF_END) {
    angle = deltaAngle() - angle;
  }
  switch (order) {
    case math::DERIV_0: {
      const std::uint32_t r = m_slerp->interpolate(angle, value);
      return isMotionFailure(r) ? mapSlerpFailure(r) : JOB_OK;
    }
    case math::DERIV_1: {
      Eigen::Quaterniond out[4];
      const std::uint32_t r = m_slerp->interpolateWithDeriv(angle, 1, out);
      if (isMotionFailure(r)) {
        return mapSlerpFailure(r);
      }
      // A first derivative with a w part does not fit the vector form handed out here, so it is
      // refused and value stays untouched.
      if (out[1].w() != 0.0) {
        return JOB_E_NO_EXACT_PUBLICATION;
      }
      // Chain rule: the angle is par divided by the factor, so a derivative by angle is divided by
      // it once more. A component of 1.0 becomes 0.5 with a factor of 2.
      value = Eigen::Quaterniond(0.0, out[1].x() / m_rotToLinFactor, out[1].y() / m_rotToLinFactor,
                                 out[1].z() / m_rotToLinFactor);
      return JOB_OK;
    }
    case math::DERIV_2:
    case math::DERIV_3:
      value = Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
      return JOB_OK;
    default:
      return JOB_E_WRONG_TYPE;
  }
}

}  // namespace motion::core::job
