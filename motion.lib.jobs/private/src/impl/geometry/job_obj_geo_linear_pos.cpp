#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr double kMinLength = 1e-9;
}

Eigen::Vector3d maskPosByCap(const Eigen::Vector3d& p, cmd::PosCap cap) {
  const auto bits = static_cast<std::uint8_t>(cap);
  Eigen::Vector3d out = Eigen::Vector3d::Zero();
  for (int i = 0; i < 3; ++i) {
    if ((bits & (1u << i)) != 0) {
      out[i] = p[i];
    }
  }
  return out;
}

std::string posCapText(const Eigen::Vector3d& p, cmd::PosCap cap) {
  static const char* const names[3] = {"X=", "Y=", "Z="};
  const auto bits = static_cast<std::uint8_t>(cap);
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if ((bits & (1u << i)) == 0) {
      continue;
    }
    if (!text.empty()) {
      text += ",";
    }
    // Wide enough for any double in "%f".
    char buf[400];
    std::snprintf(buf, sizeof buf, "%f", p[i]);
    text += names[i];
    text += buf;
  }
  return text;
}

// Reads the grouping datum of the geometry job base and writes this element's grouping into it.
static MotionResult writeGroupParGeometry(IJobDataHandler& handler, const char* reader, GroupParamGeometry value) {
  IContainer* found = nullptr;
  const MotionResult r = handler.registerReadMutable(GroupParGeometryJD::getMyID(), &SectionNameList::g_cmdData,
                                                     SECTION_MATCH_EXACT, reader, found);
  if (isMotionFailure(r)) {
    return r;
  }
  auto* datum = containerCastMutable<GroupParGeometryJD>(found);
  if (datum == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  datum->set(value);
  return JOB_OK;
}

JobObjGeoLinearPos* JobObjGeoLinearPos::createNew() const { return new (std::nothrow) JobObjGeoLinearPos(); }

MotionResult JobObjGeoLinearPos::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjGeoLinearPos::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  m_geoPosPtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjGeoLinearPos::registerOutputs()", m_geoPosPtr);
}

MotionResult JobObjGeoLinearPos::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  return writeGroupParGeometry(*handler, "JobObjGeoLinearPos::registerOutputs()", m_groupParGeometry);
}

std::string JobObjGeoLinearPos::getJobString() const { return "geoLinPos(" + posCapText(m_end, m_posCap) + ")"; }

void JobObjGeoLinearPos::checkValidGeoData() {
  if (!m_dirty) {
    return;
  }
  m_dirty = false;
  const Eigen::Vector3d d = m_end - m_start;
  m_length = d.norm();
  if (std::isnan(m_length) || m_length < kMinLength) {
    m_length = 0.0;
    m_direction.setZero();
    m_flagMove = false;
  } else {
    m_direction = d / m_length;
    m_flagMove = true;
  }
}

JobResult JobObjGeoLinearPos::getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) {
  checkValidGeoData();
  if (!m_flagMove) {
    pos = m_start;
    return JOB_OK;
  }
  const double s = ref == PATH_REF_END ? m_length - par : par;
  pos = m_start + s * m_direction;
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::getGeoPosStart(Eigen::Vector3d& pos) const {
  pos = m_start;
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::getGeoPosEnd(Eigen::Vector3d& pos) const {
  pos = m_end;
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order,
                                             PathReference ref) {
  checkValidGeoData();
  if (order == math::DERIV_0) {
    return getGeoPos(par, value, ref);
  }
  if (order == math::DERIV_1 && m_flagMove) {
    value = m_direction;
  } else {
    value.setZero();
  }
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::getGeoParamMax(double& parMax) {
  checkValidGeoData();
  parMax = m_length;
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::getGeoPosPathLength(double& length) {
  checkValidGeoData();
  length = m_length;
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::getFlagPosMove(bool& moves) {
  checkValidGeoData();
  moves = m_flagMove;
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::setGeoPosStart(const Eigen::Vector3d& pos) {
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  m_dirty = true;
  m_start = maskPosByCap(pos, m_posCap);
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::setGeoPosEnd(const Eigen::Vector3d& pos) {
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  m_dirty = true;
  m_end = maskPosByCap(pos, m_posCap);
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::setPosCapInfo(cmd::PosCap cap) {
  m_posCap = cap;
  return JOB_OK;
}

JobResult JobObjGeoLinearPos::setDirty() {
  m_dirty = true;
  return JOB_OK;
}

}  // namespace motion::core::job
