#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr std::uint32_t kPolyBadRange = 0xF0180005u;
}

JobObjGeoPoly5AddAxes* JobObjGeoPoly5AddAxes::createNew() const { return new (std::nothrow) JobObjGeoPoly5AddAxes(); }

MotionResult JobObjGeoPoly5AddAxes::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjGeoPoly5AddAxes::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  m_geoAddAxesPtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjGeoPoly5AddAxes::registerOutputs()",
                        m_geoAddAxesPtr);
}

std::string JobObjGeoPoly5AddAxes::getJobString() const {
  std::string text = "insertGeoPoly5AddAxes(";
  for (std::size_t k = 0; k < m_axisCount; ++k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%sAX%u=%f", k == 0 ? "" : ",", static_cast<unsigned>(m_axisList[k]) + 1u,
                  m_end[m_axisList[k]]);
    text += buf;
  }
  return text + ")";
}

void JobObjGeoPoly5AddAxes::copyListed(const AddAxesValues& from, AddAxesValues& to) const {
  for (std::size_t k = 0; k < m_axisCount; ++k) to[m_axisList[k]] = from[m_axisList[k]];
}

JobResult JobObjGeoPoly5AddAxes::update() {
  m_flagMove = false;
  std::array<bool, cmd::KIN_POSE_ADD_AXES> listed{};
  for (std::size_t k = 0; k < m_axisCount; ++k) listed[m_axisList[k]] = true;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    double bc[6] = {0, 0, 0, 0, 0, 0};
    if (listed[i]) {
      const double v[6] = {m_start[i], m_startDeriv1[i], m_startDeriv2[i], m_end[i], m_endDeriv1[i], m_endDeriv2[i]};
      for (int k = 0; k < 6; ++k) bc[k] = v[k];
    }
    const MotionResult r = m_poly[i].init(m_paramMax, bc);
    if (isMotionFailure(r)) {
      return r == kPolyBadRange ? JOB_E_WRONG_TYPE : JOB_E_IPO;
    }
  }
  if (!(m_paramMax > 1e-9)) {
    return JOB_OK;
  }
  for (const auto& p : m_poly) {
    double c[6];
    p.getCoefficients(c);
    for (int k = 1; k < 6; ++k) {
      if (std::fabs(c[k]) > 1e-8) m_flagMove = true;
    }
  }
  return JOB_OK;
}

// A failed update leaves the piece dirty, so the next query tries again.
JobResult JobObjGeoPoly5AddAxes::updateIfDirty() {
  if (!m_dirty) {
    return JOB_OK;
  }
  const JobResult r = update();
  if (!isMotionFailure(r)) {
    m_dirty = false;
  }
  return r;
}

JobResult JobObjGeoPoly5AddAxes::setAddAxesTypeInfo(const cmd::AxisInfo* info) {
  if (info == nullptr) {
    return JOB_E_NULL;
  }
  m_axisCount = 0;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    m_axisInfo[i] = info[i];
    if (info[i] == cmd::AxisInfo::LIN_AXIS || info[i] == cmd::AxisInfo::ROT_AXIS) {
      m_axisList[m_axisCount++] = static_cast<std::uint8_t>(i);
    }
  }
  m_dirty = true;
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::setGeoStartDeriv(DerivOrder order, const AddAxesValues& value) {
  if (order != math::DERIV_1 && order != math::DERIV_2) return JOB_E_WRONG_TYPE;
  copyListed(value, order == math::DERIV_1 ? m_startDeriv1 : m_startDeriv2);
  m_dirty = true;
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::setGeoEndDeriv(DerivOrder order, const AddAxesValues& value) {
  if (order != math::DERIV_1 && order != math::DERIV_2) return JOB_E_WRONG_TYPE;
  copyListed(value, order == math::DERIV_1 ? m_endDeriv1 : m_endDeriv2);
  m_dirty = true;
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::setGeoAddAxesStart(const AddAxesValues& values) {
  copyListed(values, m_start);
  m_dirty = true;
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::setGeoAddAxesEnd(const AddAxesValues& values) {
  copyListed(values, m_end);
  m_dirty = true;
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::setGeoParamMax(double parMax) {
  // Sets T without a new count: the piece's owner sets its ends right after.
  m_paramMax = parMax;
  m_dirty = true;
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::setDirty() {
  m_dirty = true;
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::getGeoParamMax(double& parMax) {
  parMax = m_paramMax;
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::getGeoAddAxesPathLength(double& length) {
  length = m_paramMax;
  return JOB_E_CAPABILITY;
}

JobResult JobObjGeoPoly5AddAxes::getFlagAddAxesMove(bool& moves) {
  if (const JobResult r = updateIfDirty(); isMotionFailure(r)) return r;
  moves = m_flagMove;
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::getGeoAddAxesStart(AddAxesValues& values) const {
  copyListed(m_start, values);
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::getGeoAddAxesEnd(AddAxesValues& values) const {
  copyListed(m_end, values);
  return JOB_OK;
}

JobResult JobObjGeoPoly5AddAxes::getGeoAddAxes(double par, AddAxesValues& values, PathReference ref) {
  return getGeoAddAxesDeriv(par, values, math::DERIV_0, ref);
}

JobResult JobObjGeoPoly5AddAxes::getGeoAddAxesDeriv(double par, AddAxesValues& value, DerivOrder order,
                                                    PathReference ref) {
  if (order < math::DERIV_0 || order > math::DERIV_3) return JOB_E_WRONG_TYPE;
  if (const JobResult r = updateIfDirty(); isMotionFailure(r)) return r;
  if (!m_flagMove) {
    if (order == math::DERIV_0) {
      value = m_start;
    } else {
      value.fill(0.0);
    }
    return JOB_OK;
  }
  const double u = ref == PATH_REF_END ? m_paramMax - par : par;
  for (std::size_t k = 0; k < m_axisCount; ++k) {
    const std::size_t i = m_axisList[k];
    value[i] = m_poly[i].getPointAtCurvePar(u, order);
  }
  return JOB_OK;
}

}  // namespace motion::core::job
