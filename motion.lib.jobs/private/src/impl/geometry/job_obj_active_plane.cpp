#include "motion/core/job/geometry/job_obj_active_plane.h"

#include <new>

#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/geometry/job_obj_active_plane";
constexpr std::uint8_t kNone = 255;
constexpr std::uint8_t kTable[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
}  // namespace

JobObjActivePlane* JobObjActivePlane::createNew() const { return new (std::nothrow) JobObjActivePlane(); }

MotionResult JobObjActivePlane::addJobsToJoblist(IJobList* list, JobListTypes) {
  return list == nullptr ? JOB_E_NULL : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjActivePlane::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  m_activePlanePtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjActivePlane::registerOutputs()",
                        m_activePlanePtr);
}

MotionResult JobObjActivePlane::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  using GeoReadJD = JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>;
  const GeoReadJD* geo = nullptr;
  const MotionResult r =
      readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, "JobObjActivePlane::registerInputs()", geo);
  if (isMotionFailure(r)) {
    return r;
  }
  m_geometryRead = geo != nullptr ? geo->get() : nullptr;
  return JOB_OK;
}

MotionResult JobObjActivePlane::setJobData(const IContainer* data) {
  // The id names the pair, so any container of it holds the value where its base keeps it.
  const auto* option = containerCast<NamedType<cmd::OptionActivePlaneT, cmd::OptActivePlaneData___t>>(data);
  if (option == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  m_optActivePlane.set(option->get());
  return JOB_OK;
}

std::string JobObjActivePlane::getJobString() const {
  static const char* const names[3] = {"XY", "YZ", "ZX"};
  const auto p = static_cast<std::uint32_t>(m_optActivePlane.get().plane);
  return std::string("activePlane(") + (p < 3 ? names[p] : "UNDEF") + ")";
}

std::array<std::uint8_t, 3> JobObjActivePlane::getCoordIdxInternal() const {
  const auto p = static_cast<std::uint32_t>(m_optActivePlane.get().plane);
  if (p < 3) {
    return {kTable[p][0], kTable[p][1], kTable[p][2]};
  }
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "getCoordIdxInternal", __LINE__,
                      "Invalid active plane %u! Return (0,1,2) as index!", p);
  return {0, 1, 2};
}

std::uint8_t JobObjActivePlane::getCoordIdxInternal(ActivePlaneCoordIdx idx) const {
  const auto p = static_cast<std::uint32_t>(m_optActivePlane.get().plane);
  if (idx <= 2 && p < 3) {
    return kTable[p][idx];
  }
  if (idx <= 2 && p == 3) {
    return static_cast<std::uint8_t>(idx);
  }
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "getCoordIdxInternal", __LINE__,
                      "Invalid active plane index %u requested! Return 0 as index!", static_cast<std::uint32_t>(idx));
  return 0;
}

bool JobObjActivePlane::coordAvailable(std::uint8_t c) const {
  if (m_geometryRead == nullptr || c > 2) {
    return false;
  }
  const auto bits = static_cast<std::uint8_t>(m_geometryRead->getKinPoseInfo().posCap);
  return (bits & (1u << c)) != 0;
}

std::array<std::uint8_t, 3> JobObjActivePlane::getPlaneCoordIdx() const {
  std::array<std::uint8_t, 3> idx = getCoordIdxInternal();
  for (std::uint8_t& i : idx) {
    if (!coordAvailable(i)) {
      i = kNone;
    }
  }
  return idx;
}

std::uint8_t JobObjActivePlane::getPlaneCoordIdx(ActivePlaneCoordIdx i) const {
  if (i <= 2) {
    // Plane 3 keeps (0, 1, 2) for a single index without announcing it.
    const std::uint8_t c = static_cast<std::uint32_t>(m_optActivePlane.get().plane) <= 3u ? getCoordIdxInternal(i)
                                                              : getCoordIdxInternal()[i];
    return coordAvailable(c) ? c : kNone;
  }
  // The trace text stays as it is known; the callers take 255 as not available.
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "getPlaneCoordIdx", __LINE__,
                      "Invalid active plane index %u requested! Return 0 as index!", static_cast<std::uint32_t>(i));
  return kNone;
}

bool JobObjActivePlane::isPlaneCoordAvailable(ActivePlaneCoordIdx i) const {
  if (i > 2) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "isPlaneCoordAvailable", __LINE__,
                        "Invalid active plane index %u requested! Return false!", static_cast<std::uint32_t>(i));
    return false;
  }
  return coordAvailable(getCoordIdxInternal(i));
}

double JobObjActivePlane::getPlaneCoordFromPos(const Eigen::Vector3d& pos, ActivePlaneCoordIdx i) const {
  const std::uint8_t c = getPlaneCoordIdx(i);
  return c == kNone ? 0.0 : pos[c];
}

Eigen::Vector3d JobObjActivePlane::getPlaneCoordFromPos3(const Eigen::Vector3d& pos) const {
  const auto idx = getPlaneCoordIdx();
  Eigen::Vector3d out;
  for (int k = 0; k < 3; ++k) out[k] = idx[k] == kNone ? 0.0 : pos[idx[k]];
  return out;
}

Eigen::Vector2d JobObjActivePlane::getPlaneCoordFromPos2(const Eigen::Vector3d& pos) const {
  const Eigen::Vector3d v = getPlaneCoordFromPos3(pos);
  return {v.x(), v.y()};
}

void JobObjActivePlane::setPosFromPlaneCoord3(const Eigen::Vector3d& plane, Eigen::Vector3d& pos) const {
  const auto idx = getPlaneCoordIdx();
  for (int k = 0; k < 3; ++k) {
    if (idx[k] != kNone) pos[idx[k]] = plane[k];
  }
}

void JobObjActivePlane::setPosFromPlaneCoord2(const Eigen::Vector2d& plane, Eigen::Vector3d& pos) const {
  const auto idx = getPlaneCoordIdx();
  for (int k = 0; k < 2; ++k) {
    if (idx[k] != kNone) pos[idx[k]] = plane[k];
  }
}

}  // namespace motion::core::job
