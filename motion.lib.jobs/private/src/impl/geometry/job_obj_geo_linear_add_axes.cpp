#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

JobObjGeoLinearAddAxes* JobObjGeoLinearAddAxes::createNew() const { return new (std::nothrow) JobObjGeoLinearAddAxes(); }
JobObjGeoAsyncAddAxes* JobObjGeoAsyncAddAxes::createNew() const { return new (std::nothrow) JobObjGeoAsyncAddAxes(); }

MotionResult JobObjGeoLinearAddAxes::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjGeoLinearAddAxes::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  m_geoAddAxesPtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjGeoLinearAddAxes::registerOutputs()",
                        m_geoAddAxesPtr);
}

MotionResult JobObjGeoLinearAddAxes::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const MotionResult r = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT,
                                     "JobObjGeoLinearAddAxes::registerInputs()", m_objData);
  if (isMotionFailure(r)) {
    return r;
  }
  IObjKin* kin = m_objData != nullptr && m_objData->get() != nullptr ? m_objData->get()->toIObjKin() : nullptr;
  cfg::IKinCfg* kcfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (kcfg != nullptr) {
    setRotToLinFactor(kcfg->getRot2LinConversionFactor());
  }
  return JOB_OK;
}

std::string JobObjGeoLinearAddAxes::getJobString() const {
  std::string text = "geoLinAddAxes(";
  for (std::size_t k = 0; k < m_axisList.size(); ++k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%sAX%u=%f", k == 0 ? "" : ",", static_cast<unsigned>(m_axisList[k]) + 1u,
                  m_end[m_axisList[k]]);
    text += buf;
  }
  return text + ")";
}

void JobObjGeoLinearAddAxes::setRotToLinFactor(double f) {
  m_rotToLinFactor = f;
  m_dirty = true;
}

void JobObjGeoLinearAddAxes::changed() {
  m_dirty = true;
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
}

void JobObjGeoLinearAddAxes::checkValidGeoData() {
  if (!m_dirty) {
    return;
  }
  m_dirty = false;
  m_direction.fill(0.0);
  m_length = 0.0;
  m_flagMove = false;
  double sum = 0.0;
  AddAxesValues d{};
  for (const std::size_t i : m_axisList) {
    d[i] = (m_end[i] - m_start[i]) * scaleOf(i);
    sum += d[i] * d[i];
  }
  const double len = std::sqrt(sum);
  if (std::isnan(len) || len < 1e-9) {
    return;
  }
  m_length = len;
  m_flagMove = true;
  for (const std::size_t i : m_axisList) {
    m_direction[i] = d[i] / len;
  }
}

JobResult JobObjGeoLinearAddAxes::setAddAxesTypeInfo(const cmd::AxisInfo* info) {
  if (info == nullptr) {
    return JOB_E_NULL;
  }
  m_axisList.clear();
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    m_axisInfo[i] = info[i];
    if (info[i] == cmd::AxisInfo::LIN_AXIS || info[i] == cmd::AxisInfo::ROT_AXIS) {
      m_axisList.push_back(static_cast<std::uint8_t>(i));
    }
  }
  changed();
  return JOB_OK;
}

JobResult JobObjGeoLinearAddAxes::setGeoAddAxesStart(const AddAxesValues& values) {
  for (const std::size_t i : m_axisList) m_start[i] = values[i];
  changed();
  return JOB_OK;
}

JobResult JobObjGeoLinearAddAxes::setGeoAddAxesEnd(const AddAxesValues& values) {
  for (const std::size_t i : m_axisList) m_end[i] = values[i];
  changed();
  return JOB_OK;
}

JobResult JobObjGeoLinearAddAxes::getGeoAddAxesStart(AddAxesValues& values) const {
  for (const std::size_t i : m_axisList) values[i] = m_start[i];
  return JOB_OK;
}

JobResult JobObjGeoLinearAddAxes::getGeoAddAxesEnd(AddAxesValues& values) const {
  for (const std::size_t i : m_axisList) values[i] = m_end[i];
  return JOB_OK;
}

JobResult JobObjGeoLinearAddAxes::getGeoAddAxes(double par, AddAxesValues& values, PathReference ref) {
  checkValidGeoData();
  if (!m_flagMove) {
    values = m_start;
    return JOB_OK;
  }
  const double s = ref == PATH_REF_END ? m_length - par : par;
  for (const std::size_t i : m_axisList) {
    // A division by 1 changes nothing: linear axes skip it.
    const double scale = scaleOf(i);
    const double way = s * m_direction[i];
    values[i] = m_start[i] + (scale == 1.0 ? way : way / scale);
  }
  return JOB_OK;
}

JobResult JobObjGeoLinearAddAxes::getGeoAddAxesDeriv(double par, AddAxesValues& value, DerivOrder order,
                                                     PathReference ref) {
  if (order == math::DERIV_0) {
    return getGeoAddAxes(par, value, ref);
  }
  checkValidGeoData();
  if (!m_flagMove) {
    value.fill(0.0);
    return JOB_OK;
  }
  for (const std::size_t i : m_axisList) {
    value[i] = order == math::DERIV_1 ? m_direction[i] / scaleOf(i) : 0.0;
  }
  return JOB_OK;
}

JobResult JobObjGeoLinearAddAxes::getGeoParamMax(double& parMax) {
  checkValidGeoData();
  parMax = m_length;
  return JOB_OK;
}
JobResult JobObjGeoLinearAddAxes::getGeoAddAxesPathLength(double& length) {
  checkValidGeoData();
  length = m_length;
  return JOB_OK;
}
JobResult JobObjGeoLinearAddAxes::getFlagAddAxesMove(bool& moves) {
  checkValidGeoData();
  moves = m_flagMove;
  return JOB_OK;
}
JobResult JobObjGeoLinearAddAxes::setDirty() {
  m_dirty = true;
  return JOB_OK;
}

}  // namespace motion::core::job
