/*
 * Describes a positional path piece as three fifth-degree polynomials, one each for x, y and z,
 * over a common parameter from 0 to m_paramMax. The setters only store boundary values and mark
 * the piece dirty; the polynomials are fitted again when a position, a derivative or the move flag
 * is next asked for. During registration the piece publishes itself as position geometry and
 * writes its group parameters into a datum of the command. Its one preparation job adds the
 * straight lines that stand for the piece in the safe zone check.
 */
#include <cmath>
#include <new>

#include "motion/core/debug_trace.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr std::uint32_t kPolyBadRange = 0xF0180005u;
}

JobObjGeoPoly5Pos* JobObjGeoPoly5Pos::createNew() const { return new (std::nothrow) JobObjGeoPoly5Pos(); }

// The job captures this, so the object has to outlive the list. Only the preparation list gets
// work; the pre-execution list and numbers above 9 count as a wrong list type, the remaining ones
// merely as lists without jobs.
MotionResult JobObjGeoPoly5Pos::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  if (type == JOBLIST_PREPARATION) {
    list->addJob([this]() { return calcLinesForSafeZones(); }, "JobObjGeoPoly5Pos::calcLinesForSafeZones()",
                 SectionNameList::g_safeZoneMod.id);
    return JOB_OK;
  }
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

// The piece replaces the corner the command had at its programmed end: the
// check lines run through that corner.
JobResult JobObjGeoPoly5Pos::calcLinesForSafeZones() {
  // Without published line data there is nothing to add to, and that counts as success.
  // registerInputs leaves the pointer null in this case.
  if (m_safeZoneLinesData == nullptr) {
    return JOB_OK;
  }
  std::vector<cmd::SafeZoneLineT>& lines = m_safeZoneLinesData->getRef().lines;
  auto line = [](const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
    cmd::SafeZoneLineT l;
    l.start.pos = a;
    l.end.pos = b;
    return l;
  };
  if (lines.empty()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, "motion.lib.jobs/private/src/impl/geometry/job_obj_geo_poly5_pos",
                        "calcLinesForSafeZones", __LINE__, "Vector for safe zone lines is empty!");
    lines.push_back(line(m_start, m_end));
  }
  // Without the original end pose the corner falls onto m_end: the first line then runs straight
  // from start to end and the second has zero length.
  const Eigen::Vector3d corner = m_kinPoseEndOrigData != nullptr ? m_kinPoseEndOrigData->get().pos : m_end;
  lines.push_back(line(m_start, corner));
  lines.push_back(line(corner, m_end));
  return JOB_OK;
}

MotionResult JobObjGeoPoly5Pos::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  // What gets published is a pointer to this object, not its data, so readers see later changes
  // made by the setters and the object must stay alive as long as they use it.
  m_geoPosPtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjGeoPoly5Pos::registerOutputs()", m_geoPosPtr);
}

MotionResult JobObjGeoPoly5Pos::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  IContainer* group = nullptr;
  const MotionResult rg = handler->registerReadMutable(GroupParGeometryJD::getMyID(), &SectionNameList::g_cmdData,
                                                       SECTION_MATCH_EXACT, "JobObjGeoPoly5Pos::registerOutputs()",
                                                       group);
  if (isMotionFailure(rg)) {
    return rg;
  }
  IContainer* lines = nullptr;
  const MotionResult rl = handler->registerReadMutable(
      NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>::getMyID(), &SectionNameList::g_safeZoneMod,
      SECTION_MATCH_EARLIER, "JobObjGeoPoly5Pos::calcLinesForSaveZones()", lines);
  m_safeZoneLinesData = rl == 0 ? containerCastMutable<NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>>(lines) : nullptr;
  // Unpublished line data is accepted, since the safe zone job copes with a null pointer. Any
  // other failure ends the registration.
  if (isMotionFailure(rl) && rl != JOB_E_DATUM_NOT_PUBLISHED) {
    return rl;
  }
  const MotionResult rc = readJobData(*handler, SectionNameList::g_safeZoneMod, SECTION_MATCH_EARLIER,
                                      "JobObjGeoPoly5Pos::calcLinesForSafeZones()", m_kinPoseEndOrigData);
  if (isMotionFailure(rc)) {
    return rc;
  }
  // The group parameters are written last, after the reads have succeeded, so a failed
  // registration leaves the shared datum as it was.
  auto* datum = containerCastMutable<GroupParGeometryJD>(group);
  if (datum == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  datum->set(m_groupParGeometry);
  return JOB_OK;
}

std::string JobObjGeoPoly5Pos::getJobString() const {
  return "insertGeoSplinePos(" + posCapText(m_end, m_posCap) + ")";
}

// Raises two signals: the counter shows holders of derived values that the geometry is different,
// the flag makes the next query fit the polynomials again. A setter must store its value before
// calling this.
void JobObjGeoPoly5Pos::changed() {
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  m_dirty = true;
}

// A failed update leaves the piece dirty, so the next query tries again.
JobResult JobObjGeoPoly5Pos::updateIfDirty() {
  if (!m_dirty) {
    return JOB_OK;
  }
  const JobResult r = update();
  if (!isMotionFailure(r)) {
    m_dirty = false;
  }
  return r;
}

// Fits each axis from six boundary values in the order start, first and second start derivative,
// end, first and second end derivative. If one axis fails, earlier ones are already refitted, but
// the piece stays dirty and queries return the error instead of evaluating a mixed state.
JobResult JobObjGeoPoly5Pos::update() {
  m_flagMove = false;
  for (int i = 0; i < 3; ++i) {
    const double bc[6] = {m_start[i], m_startDeriv1[i], m_startDeriv2[i], m_end[i], m_endDeriv1[i], m_endDeriv2[i]};
    const MotionResult r = m_poly[i].init(m_paramMax, bc);
    if (isMotionFailure(r)) {
      return r == kPolyBadRange ? JOB_E_WRONG_TYPE : JOB_E_IPO;
    }
  }
  // Written as a negated comparison so that NaN ends here too. A range of 1e-9 or less counts as
  // standing still, and queries then answer with m_start.
  if (!(m_paramMax > 1e-9)) {
    return JOB_OK;
  }
  for (const auto& p : m_poly) {
    double c[6];
    p.getCoefficients(c);
    // Coefficient 0 is left out, so an offset alone is no movement. One other coefficient above
    // 1e-8 on a single axis is enough to set the flag.
    for (int k = 1; k < 6; ++k) {
      if (std::fabs(c[k]) > 1e-8) {
        m_flagMove = true;
      }
    }
  }
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::setGeoStartDeriv(DerivOrder order, const Eigen::Vector3d& value) {
  if (order == math::DERIV_1) {
    m_startDeriv1 = maskPosByCap(value, m_posCap);
  } else if (order == math::DERIV_2) {
    m_startDeriv2 = maskPosByCap(value, m_posCap);
  } else {
    return JOB_E_WRONG_TYPE;
  }
  changed();
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::setGeoEndDeriv(DerivOrder order, const Eigen::Vector3d& value) {
  if (order == math::DERIV_1) {
    m_endDeriv1 = maskPosByCap(value, m_posCap);
  } else if (order == math::DERIV_2) {
    m_endDeriv2 = maskPosByCap(value, m_posCap);
  } else {
    return JOB_E_WRONG_TYPE;
  }
  changed();
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::getGeoParamMax(double& parMax) {
  parMax = m_paramMax;
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::getGeoPosPathLength(double& length) {
  // The curve parameter is no arc length.
  length = m_paramMax;
  return JOB_E_CAPABILITY;
}

JobResult JobObjGeoPoly5Pos::getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) {
  return getGeoPosDeriv(par, pos, math::DERIV_0, ref);
}

JobResult JobObjGeoPoly5Pos::getGeoPosStart(Eigen::Vector3d& pos) const {
  pos = m_start;
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::getGeoPosEnd(Eigen::Vector3d& pos) const {
  pos = m_end;
  return JOB_OK;
}

// Accepts orders 0 to 3. A piece that does not move is answered without the polynomials: its
// position is m_start and its derivatives are zero.
JobResult JobObjGeoPoly5Pos::getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order,
                                            PathReference ref) {
  if (order < math::DERIV_0 || order > math::DERIV_3) {
    return JOB_E_WRONG_TYPE;
  }
  if (const JobResult r = updateIfDirty(); isMotionFailure(r)) {
    return r;
  }
  if (!m_flagMove) {
    if (order == math::DERIV_0) {
      value = m_start;
    } else {
      value.setZero();
    }
    return JOB_OK;
  }
  // Measured from the end, the parameter counts backwards: with m_paramMax 2.0 and par 0.5 the
  // polynomials are evaluated at 1.5.
  const double u = ref == PATH_REF_END ? m_paramMax - par : par;
  for (int i = 0; i < 3; ++i) {
    value[i] = m_poly[i].getPointAtCurvePar(u, order);
  }
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::getFlagPosMove(bool& moves) {
  if (const JobResult r = updateIfDirty(); isMotionFailure(r)) {
    return r;
  }
  moves = m_flagMove;
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::setGeoParamMax(double parMax) {
  m_paramMax = parMax;
  changed();
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::setGeoPosStart(const Eigen::Vector3d& pos) {
  m_start = maskPosByCap(pos, m_posCap);
  changed();
  return JOB_OK;
}

JobResult JobObjGeoPoly5Pos::setGeoPosEnd(const Eigen::Vector3d& pos) {
  m_end = maskPosByCap(pos, m_posCap);
  changed();
  return JOB_OK;
}

// Values are masked when they are set, and stored ones are not masked again here. The capability
// therefore has to be set before the start, the end and their derivatives.
JobResult JobObjGeoPoly5Pos::setPosCapInfo(cmd::PosCap cap) {
  m_posCap = cap;
  changed();
  return JOB_OK;
}

// Forces a new fit from the same boundary values; the consistency counter stays, unlike in
// changed().
JobResult JobObjGeoPoly5Pos::setDirty() {
  m_dirty = true;
  return JOB_OK;
}

}  // namespace motion::core::job
