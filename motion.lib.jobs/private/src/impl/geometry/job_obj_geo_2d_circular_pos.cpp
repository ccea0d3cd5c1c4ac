/*
 * Computes a circular arc in a plane, optionally with travel along the plane's normal, as a curve
 * over its path length. Points are stored in plane coordinates, with m_planeCoordIdx mapping them
 * to the axes of the caller. The preparation job initHelicalDataJob() first takes over the active
 * plane, then checks the commanded circle data and completes centre and radius. Angles and lengths
 * are derived later: changes mark the object dirty, and checkValidGeoData() recalculates before
 * derived values are read. A second job cuts the finished arc into chords for the command's check
 * lines.
 */
#include <cmath>
#include <cstdio>
#include <new>

#include "geometry/geo_diag_send.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/geometry/job_obj_active_plane.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr std::uint32_t kMainCircle = 0x090F201Fu;
constexpr double kTwoPi = 2.0 * M_PI;

}  // namespace

// Fills the diagnosis and hands back the given result, so that a check can report and leave in one
// return statement. Nothing is sent here; the jobs pass the filled diag to sendGeoDiag(). Hidden
// visibility keeps the function out of the library's exported symbols while other sources of the
// same library can still link to it.
[[gnu::visibility("hidden")]]
JobResult reportCircleDiag(CircleDiag& diag, std::uint32_t mainCode, std::uint32_t detail, std::string text,
                           JobResult result, const char* function, std::uint32_t line) {
  diag.function = function;
  diag.line = line;
  diag.mainCode = mainCode;
  diag.detailCode = detail;
  diag.text = std::move(text);
  diag.set = true;
  return result;
}

namespace {
// The builtins are default arguments and are therefore evaluated where report() is called, so the
// diagnosis names the checking method and its line, not this helper.
JobResult report(CircleDiag& diag, std::uint32_t detail, std::string text, JobResult result,
                 const char* function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE()) {
  return reportCircleDiag(diag, kMainCircle, detail, std::move(text), result, function, line);
}

std::string fmtValue(double v) {
  // A very large double printed with %f can need over 300 characters; snprintf cuts the text to
  // the buffer and still terminates it.
  char buf[96];
  std::snprintf(buf, sizeof buf, "invalid value: %f", v);
  return buf;
}

const char* meaningName(std::uint16_t m) {
  switch (m) {
    case CIRCLE_RADIUS: return "RADIUS";
    case CIRCLE_CP_X: return "CP_X";
    case CIRCLE_CP_Y: return "CP_Y";
    case CIRCLE_CP_Z: return "CP_Z";
    default: return "UNDEF";
  }
}
}  // namespace

// The attribute is given on these declarations and carries over to the definitions below, which do
// not repeat it.
[[gnu::visibility("hidden")]]
JobResult chordCount(double arcLength, double radius, std::size_t& count);
[[gnu::visibility("hidden")]]
JobResult replaceByChords(IGeoPos& geo, double length, std::size_t count, std::vector<ChordLine>& lines);
[[gnu::visibility("hidden")]]
MotionResult readCircleLines(IJobDataHandler& handler, const char* reader,
                             NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>*& lines);
[[gnu::visibility("hidden")]]
void appendChordLines(const std::vector<ChordLine>& chords, cmd::SafeZoneAllLinesT& lines, const char* file);

// The command's check lines, read writable; absent lines are no error.
MotionResult readCircleLines(IJobDataHandler& handler, const char* reader,
                             NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>*& lines) {
  using LinesJD = NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>;
  IContainer* found = nullptr;
  const MotionResult r = handler.registerReadMutable(LinesJD::getMyID(), &SectionNameList::g_safeZoneMod,
                                                     SECTION_MATCH_EARLIER, reader, found);
  lines = containerCastMutable<LinesJD>(found);
  return r == JOB_E_DATUM_NOT_PUBLISHED ? JOB_OK : r;
}

// The first line (the straight line of the command) gives way to the chords.
void appendChordLines(const std::vector<ChordLine>& chords, cmd::SafeZoneAllLinesT& lines, const char* file) {
  // An empty vector is traced as an error but does not stop the job; the chords are appended all
  // the same, behind any lines that remain.
  if (lines.lines.empty()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, file, "calcLinesForSafeZones", __LINE__,
                        "Vector for safe zone lines is empty!");
  } else {
    lines.lines.erase(lines.lines.begin());
  }
  lines.lines.reserve(lines.lines.size() + chords.size());
  for (const ChordLine& c : chords) {
    cmd::SafeZoneLineT line;
    line.start.pos = c.start;
    line.end.pos = c.end;
    lines.lines.push_back(line);
  }
}

// Number of chords of an arc whose sagitta stays within kChordSagitta;
// beyond the bound of check lines per circle refused as a full resource
// (the data layer's code), not as wrong circle data.
JobResult chordCount(double arcLength, double radius, std::size_t& count) {
  double n = 0.0;
  // With alpha as half the angle a chord spans, its sagitta is radius * (1 - cos(alpha)), so this
  // is the cosine of the largest alpha allowed. Example: for a radius of 100 sagittas alpha is
  // about 0.1415, a chord spans 0.2831 rad, and a full circle of 6.2832 rad gives 22.2, rounded up
  // to 23 chords.
  const double cosArg = 1.0 - kChordSagitta / radius;
  if (cosArg <= 0.0) {
    // Below twice the sagitta a half turn's chord is within it already.
    n = std::ceil(arcLength / (M_PI * radius));
  } else {
    // acos(1 - x) written as 2 asin(sqrt(x / 2)): the same angle, which
    // does not round to 0 for a radius far beyond the sagitta.
    const double alpha = 2.0 * std::asin(std::sqrt(kChordSagitta / radius / 2.0));
    n = std::ceil(arcLength / (2.0 * alpha * radius));
  }
  // An arc shorter than one chord still gets one, which also keeps replaceByChords() from dividing
  // by zero.
  if (n < 1.0) {
    n = 1.0;
  }
  // Written as a negation so that a NaN is refused too. The test has to precede the cast, since
  // converting a double outside the range of size_t is undefined. On refusal count is left
  // unwritten.
  if (!(n <= static_cast<double>(kMaxChordLines))) {
    return kChordLinesFull;
  }
  count = static_cast<std::size_t>(n);
  return JOB_OK;
}

// Replaces the first line by count chords of pos(s) over [0, length].
JobResult replaceByChords(IGeoPos& geo, double length, std::size_t count, std::vector<ChordLine>& lines) {
  if (!lines.empty()) {
    lines.erase(lines.begin());
  }
  lines.reserve(lines.size() + count);
  // Equal steps along the path: a length of 10 with 4 chords gives end points at 2.5, 5, 7.5 and
  // 10. count must be at least 1.
  const double step = length / static_cast<double>(count);
  // The chain begins at the element's start position itself.
  ChordLine line;
  geo.getGeoPosStart(line.start);
  for (std::size_t i = 1; i <= count; ++i) {
    geo.getGeoPos(static_cast<double>(i) * step, line.end, PATH_REF_START);
    lines.push_back(line);
    // The end of one chord becomes the start of the next, so the chain has no gaps.
    line.start = line.end;
  }
  return JOB_OK;
}

JobObjGeo2dCircularPos* JobObjGeo2dCircularPos::createNew() const { return new (std::nothrow) JobObjGeo2dCircularPos(); }

MotionResult JobObjGeo2dCircularPos::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  if (type == JOBLIST_PREPARATION) {
    list->addJob([this]() { return initHelicalDataJob(); }, "JobObjGeo2dCircularPos::initHelicalData()",
                 SectionNameList::g_checkGeo.id);
    list->addJob([this]() { return calcLinesForSafeZonesJob(); }, "JobObjGeo2dCircularPos::calcLinesForSafeZones()",
                 SectionNameList::g_safeZoneMod.id);
    return JOB_OK;
  }
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjGeo2dCircularPos::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  // What gets published is a pointer to this object, not a copy of the arc, so the object has to
  // outlive the jobs that use it, and they see later changes through it.
  m_geoPosPtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjGeo2dCircularPos::registerOutputs()",
                        m_geoPosPtr);
}

MotionResult JobObjGeo2dCircularPos::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  constexpr const char* READER = "JobObjGeo2dCircularPos::initHelicalData";
  MotionResult first = JOB_OK;
  // Keeps the first failure but lets the remaining reads go on, so one missing datum does not
  // prevent the others from being registered.
  auto keep = [&first](MotionResult r) {
    if (isMotionFailure(r) && !isMotionFailure(first)) first = r;
  };
  keep(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_activePlaneData));
  keep(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_circleData));
  keep(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdItfData));
  keep(readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_objData));
  IContainer* group = nullptr;
  keep(handler->registerReadMutable(GroupParGeometryJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT,
                                    "JobObjGeo2dCircularPos::registerInputs()", group));
  keep(readCircleLines(*handler, "JobObjGeo2dCircularPos::calcLinesForSaveZones()", m_safeZoneLinesData));
  if (isMotionFailure(first)) {
    return first;
  }
  // Reached when the reads above have succeeded. The group container then receives this object's
  // m_groupParGeometry.
  if (auto* g = containerCastMutable<GroupParGeometryJD>(group)) {
    g->set(m_groupParGeometry);
  }
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::initHelicalDataJob() {
  CircleDiag diag;
  m_dia = diagnosisOf(m_objData != nullptr ? m_objData->get() : nullptr);
  IActivePlane* plane = m_activePlaneData != nullptr ? m_activePlaneData->get() : nullptr;
  cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
  const cmd::kin::IKinCmd* kin = c != nullptr ? c->toIKinCmd() : nullptr;
  if (plane == nullptr || kin == nullptr || m_circleData == nullptr) {
    return JOB_E_NULL;
  }
  const std::array<std::uint8_t, 3> idx = plane->getPlaneCoordIdx();
  // The plane has to be set before initHelicalData(), which checks the indices and uses them to
  // convert the commanded centre.
  setPlaneCoordIdx(idx[0], idx[1], idx[2]);
  const JobResult r = initHelicalData(m_circleData->get(), static_cast<std::uint32_t>(kin->getCmdType()), diag);
  // Called on success as well; diag.set, raised in reportCircleDiag(), marks whether a diagnosis
  // was filled.
  sendGeoDiag(diag, m_dia, c, "motion.lib.jobs/private/src/impl/geometry/job_obj_geo_2d_circular_pos");
  return r;
}

JobResult JobObjGeo2dCircularPos::calcLinesForSafeZonesJob() {
  // m_arcShare is a derived value, so it has to be brought up to date before the test below. A
  // command without check lines, without an arc or with a radius under 0.001 keeps its lines as
  // they are.
  checkValidGeoData();
  if (m_safeZoneLinesData == nullptr || m_arcShare == 0.0 || m_radius < 0.001) {
    return JOB_OK;
  }
  CircleDiag diag;
  std::vector<ChordLine> chords;
  const JobResult r = calcLinesForSafeZones(chords, diag);
  if (isMotionFailure(r)) {
    cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
    sendGeoDiag(diag, m_dia != nullptr ? m_dia : diagnosisOf(m_objData != nullptr ? m_objData->get() : nullptr), c,
                "motion.lib.jobs/private/src/impl/geometry/job_obj_geo_2d_circular_pos");
    return r;
  }
  // The chords are collected in a local vector first, so a failed calculation leaves the published
  // lines unchanged.
  appendChordLines(chords, m_safeZoneLinesData->getRef(),
                   "motion.lib.jobs/private/src/impl/geometry/job_obj_geo_2d_circular_pos");
  return JOB_OK;
}

std::string JobObjGeo2dCircularPos::getJobString() const {
  // Starts from zero because coordinates without a plane index are not written by getGeoPosEnd().
  Eigen::Vector3d e = Eigen::Vector3d::Zero();
  getGeoPosEnd(e);
  return "geo2dCircularPos(" + posCapText(e, m_posCap) + ")";
}

void JobObjGeo2dCircularPos::setPlaneCoordIdx(std::uint8_t u, std::uint8_t v, std::uint8_t w) {
  // Start and end are stored when the command's poses are known, before the
  // active plane is taken: they are carried from the coordinates of the
  // plane they were stored in into those of the new one.
  Eigen::Vector3d start = Eigen::Vector3d::Zero();
  Eigen::Vector3d end = Eigen::Vector3d::Zero();
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();
  // The three points must be unfolded with the old indices before these are overwritten. Example:
  // (1, 2, 3) stored with indices 0, 1, 2 becomes (3, 1, 2) under indices 2, 0, 1. A coordinate
  // the old plane did not map comes out as 0.
  fromPlane(m_start, start);
  fromPlane(m_end, end);
  fromPlane(m_centerPoint, centre);
  m_planeCoordIdx[0] = u;
  m_planeCoordIdx[1] = v;
  m_planeCoordIdx[2] = w;
  m_start = toPlane(start);
  m_end = toPlane(end);
  m_centerPoint = toPlane(centre);
}

// Picks the caller's coordinates in the order u, v, normal. An index of 3 or more means that the
// plane has no such coordinate, and its entry becomes 0.
Eigen::Vector3d JobObjGeo2dCircularPos::toPlane(const Eigen::Vector3d& p) const {
  Eigen::Vector3d out = Eigen::Vector3d::Zero();
  for (int i = 0; i < 3; ++i) {
    if (m_planeCoordIdx[i] < 3) {
      out[i] = p[m_planeCoordIdx[i]];
    }
  }
  return out;
}

// Reverses toPlane() for the mapped coordinates. Unmapped ones are left as they are in out, so the
// caller has to initialise it if it needs defined values there.
void JobObjGeo2dCircularPos::fromPlane(const Eigen::Vector3d& plane, Eigen::Vector3d& out) const {
  for (int i = 0; i < 3; ++i) {
    if (m_planeCoordIdx[i] < 3) {
      out[m_planeCoordIdx[i]] = plane[i];
    }
  }
}

// Two signals for two uses: the counter tells outside readers that values they took earlier are
// stale, while the flag makes this object recalculate at the next read. setDirty() raises just the
// flag.
void JobObjGeo2dCircularPos::changed() {
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  m_dirty = true;
}

// Recalculates on demand, so several setters in a row cost one calculation. A method that reads
// angles, lengths or shares has to call this first.
void JobObjGeo2dCircularPos::checkValidGeoData() {
  if (m_dirty) {
    calcDerived();
    m_dirty = false;
  }
}

JobResult JobObjGeo2dCircularPos::setGeoPosStart(const Eigen::Vector3d& pos) {
  m_start = toPlane(pos);
  changed();
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::setGeoPosEnd(const Eigen::Vector3d& pos) {
  m_end = toPlane(pos);
  changed();
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::setCenterPoint(const Eigen::Vector3d& centre) {
  m_centerPoint = toPlane(centre);
  changed();
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::setRadius(const double& radius) {
  m_radius = radius;
  changed();
  return JOB_OK;
}

// Neither counted nor marked dirty, because calcDerived() does not use the capability.
JobResult JobObjGeo2dCircularPos::setPosCapInfo(cmd::PosCap cap) {
  m_posCap = cap;
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::setDirty() {
  m_dirty = true;
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::getGeoPosStart(Eigen::Vector3d& pos) const {
  fromPlane(m_start, pos);
  return JOB_OK;
}
JobResult JobObjGeo2dCircularPos::getGeoPosEnd(Eigen::Vector3d& pos) const {
  fromPlane(m_end, pos);
  return JOB_OK;
}
JobResult JobObjGeo2dCircularPos::getCenterPoint(Eigen::Vector3d& centre) const {
  fromPlane(m_centerPoint, centre);
  return JOB_OK;
}
// Needs no recalculation, since calcDerived() reads the radius but does not change it. After
// completeCircle() a negative commanded radius has become its magnitude.
JobResult JobObjGeo2dCircularPos::getRadius(double& radius) const {
  radius = m_radius;
  return JOB_OK;
}
// The curve parameter is the path length itself, so it runs from 0 to m_pathLength.
JobResult JobObjGeo2dCircularPos::getGeoParamMax(double& parMax) {
  checkValidGeoData();
  parMax = m_pathLength;
  return JOB_OK;
}
JobResult JobObjGeo2dCircularPos::getGeoPosPathLength(double& length) {
  checkValidGeoData();
  length = m_pathLength;
  return JOB_OK;
}
JobResult JobObjGeo2dCircularPos::getFlagPosMove(bool& moves) {
  checkValidGeoData();
  moves = m_flagMove;
  return JOB_OK;
}
JobResult JobObjGeo2dCircularPos::getRotationDir(RotationDirection& dir) {
  checkValidGeoData();
  dir = m_rotationDir;
  return JOB_OK;
}
JobResult JobObjGeo2dCircularPos::getStartAngle(double& angle) {
  checkValidGeoData();
  angle = m_startAngle;
  return JOB_OK;
}
JobResult JobObjGeo2dCircularPos::getEndAngle(double& angle) {
  checkValidGeoData();
  angle = m_endAngle;
  return JOB_OK;
}
JobResult JobObjGeo2dCircularPos::getRotationAxis(Eigen::Vector3d& axis) {
  checkValidGeoData();
  axis = m_rotationAxis;
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::initHelicalData(const cmd::CmdCircleData& data, std::uint32_t cmdType, CircleDiag& diag) {
  // checkCircleData() reads 0 in these two as not given yet. Without the reset, a second
  // initialisation would be refused as a duplicate entry.
  m_circleKind = 0;
  m_revolutions = 0.0;
  // Without a normal axis there can be no travel along it. With one, m_helix keeps the value it
  // had.
  if (m_planeCoordIdx[2] == kPlaneIdxNone) {
    m_helix = false;
  }
  if (m_planeCoordIdx[0] == kPlaneIdxNone || m_planeCoordIdx[1] == kPlaneIdxNone) {
    return report(diag, 0x0C5604B1u, "", JOB_E_CAPABILITY);
  }
  if (cmdType == KIN_CMD_CIRCLE_2D_CW) {
    m_rotationDir = ROT_DIR_CW;
  } else if (cmdType == KIN_CMD_CIRCLE_2D_CCW) {
    m_rotationDir = ROT_DIR_CCW;
  } else {
    return report(diag, 0x0C5604B2u, "", JOB_E_CAPABILITY);
  }
  JobResult r = checkCircleData(data, diag);
  if (isMotionFailure(r)) {
    return r;
  }
  // With no circle data both checks are skipped; completeCircle() then accepts the command if
  // start and end coincide in the plane.
  if (data.count > 0) {
    bool needModify = false;
    r = checkCircle(needModify, diag);
    if (isMotionFailure(r)) {
      return r;
    }
    if (needModify) {
      r = modifyCenterPoint(diag);
      if (isMotionFailure(r)) {
        return r;
      }
    }
  }
  r = completeCircle(diag);
  // Centre, radius and turns changed without a setter: a reader that took
  // the length before learns it from the counter.
  changed();
  return isMotionFailure(r) ? r : JOB_OK;
}

JobResult JobObjGeo2dCircularPos::checkCircleData(const cmd::CmdCircleData& data, CircleDiag& diag) {
  m_cpGiven[0] = m_cpGiven[1] = m_cpGiven[2] = false;
  if (data.count == 0) {
    return JOB_OK;
  }
  if (data.count > kCircleMaxPairs) {
    return report(diag, 0x0C5604B4u, "", JOB_E_WRONG_TYPE);
  }
  Eigen::Vector3d s = Eigen::Vector3d::Zero();
  getGeoPosStart(s);
  // The centre starts as a copy of the start position, so a centre coordinate that is not
  // commanded equals that of the start.
  Eigen::Vector3d p = s;
  for (std::uint64_t i = 0; i < data.count; ++i) {
    const CircleDataPair& pair = data.pairs[i];
    // A value that is no number is refused where it would be taken: its
    // comparisons and the arc made of it would raise a flag.
    const bool finite = std::isfinite(pair.value);
    switch (pair.meaning) {
      case CIRCLE_RADIUS:
        // Radius and centre exclude each other, whichever comes first, and a second radius is
        // refused as well.
        if (m_circleKind != 0) {
          return report(diag, 0x0C5604B3u, "Inconsistent meaning: RADIUS", JOB_E_STEP_FAILED);
        }
        if (!finite) {
          return report(diag, 0x0C5604B7u, fmtValue(0.0), JOB_E_WRONG_TYPE);
        }
        m_circleKind = 1;
        m_radius = pair.value;
        break;
      case CIRCLE_CP_X:
      case CIRCLE_CP_Y:
      case CIRCLE_CP_Z: {
        // Relies on the X, Y and Z meanings having consecutive values, which gives the index 0 to
        // 2.
        const int c = pair.meaning - CIRCLE_CP_X;
        if (m_cpGiven[c] || m_circleKind == 1) {
          return report(diag, 0x0C5604B3u, std::string("Inconsistent meaning: ") + meaningName(pair.meaning),
                        JOB_E_STEP_FAILED);
        }
        if (!finite) {
          return report(diag, 0x0C5604B7u, fmtValue(0.0), JOB_E_WRONG_TYPE);
        }
        m_circleKind = 2;
        m_cpGiven[c] = true;
        // A value not marked absolute counts from the start position: with a start X of 10, a
        // value of 5 gives a centre X of 15, or 5 if it is absolute.
        p[c] = pair.value + (pair.attribute == kCircleAttrAbsolute ? 0.0 : s[c]);
        break;
      }
      case CIRCLE_REV: {
        if (m_revolutions != 0.0) {
          return report(diag, 0x0C5604B3u, "", JOB_E_STEP_FAILED);
        }
        if (!finite) {
          return report(diag, 0x0C5604B7u, fmtValue(0.0), JOB_E_WRONG_TYPE);
        }
        const double rounded = std::round(pair.value);
        m_revolutions = rounded;
        // Accepts whole, non-negative turn counts with rounding noise up to 1e-10: 2.00000000001
        // counts as 2, while 1.5 and -1 are refused.
        if (std::fabs(pair.value - rounded) > 1e-10 || rounded < 0.0) {
          return report(diag, 0x0C5604B7u, fmtValue(rounded), JOB_E_WRONG_TYPE);
        }
        break;
      }
      default:
        return report(diag, 0x0C5604B4u, "", JOB_E_WRONG_TYPE);
    }
  }
  // A centre coordinate along the normal has no meaning for an arc in the plane. This waits until
  // after the loop because the pairs may come in any order.
  if (m_planeCoordIdx[2] != kPlaneIdxNone && m_cpGiven[m_planeCoordIdx[2]]) {
    return report(diag, 0x0C5604B4u, "", JOB_E_WRONG_TYPE);
  }
  // For the radius form p is still the start position; completeCircle() replaces this provisional
  // centre.
  m_centerPoint = toPlane(p);
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::checkCircle(bool& needModify, CircleDiag& diag) {
  needModify = false;
  const Eigen::Vector2d s = m_start.head<2>();
  const Eigen::Vector2d e = m_end.head<2>();
  const Eigen::Vector2d c = m_centerPoint.head<2>();
  if (m_circleKind == 1) {
    const double d = (e - s).norm();
    // With coinciding ends a radius fits endless circles, so no centre could be chosen. This also
    // guarantees completeCircle() a chord it can divide by.
    if (d <= 1e-10) {
      return report(diag, 0x0C5604B8u, fmtValue(m_radius), JOB_E_WRONG_TYPE);
    }
    // The ends cannot lie further apart than the diameter: a distance of 10 with radius 4 is
    // refused, since 10 exceeds 8. The magnitude is used because a negative radius is allowed.
    if (d - 1e-6 > 2.0 * std::fabs(m_radius)) {
      return report(diag, 0x0C5604B5u, fmtValue(m_radius), JOB_E_WRONG_TYPE);
    }
    return JOB_OK;
  }
  if (m_circleKind == 2) {
    // On a true circle both ends are equally far from the centre. A difference above 1e-4 is
    // refused; one between 1e-6 and 1e-4 is accepted but asks for modifyCenterPoint(); a smaller
    // one is ignored.
    const double delta = std::fabs((e - c).norm() - (s - c).norm());
    if (delta > 1e-4) {
      return report(diag, 0x0C5604B6u, fmtValue(delta), JOB_E_WRONG_TYPE);
    }
    needModify = delta > 1e-6;
    return JOB_OK;
  }
  // Ends here when the data held a number of turns but neither radius nor centre; no diagnosis is
  // filled.
  return JOB_E_STEP_FAILED;
}

// Moves the centre onto the perpendicular bisector of the chord, where both ends are equally far
// away. Example, counterclockwise: start (0, 0), end (10, 0) and centre (5.00004, 3) give the
// direction (0, 1) and the new centre (5, 3), a shift of 0.00004. Above 2e-4 the shift is refused.
JobResult JobObjGeo2dCircularPos::modifyCenterPoint(CircleDiag& diag) {
  const Eigen::Vector2d s = m_start.head<2>();
  const Eigen::Vector2d h = (m_end.head<2>() - s) / 2.0;
  const Eigen::Vector2d m = s + h;
  Eigen::Vector2d n = m_rotationDir == ROT_DIR_CW ? Eigen::Vector2d(h.y(), -h.x()) : Eigen::Vector2d(-h.y(), h.x());
  const double len = n.norm();
  if (len > 0.0) {
    n /= len;
  }
  // The point of the bisector nearest to the commanded centre.
  const Eigen::Vector2d off = m_centerPoint.head<2>() - m;
  // The direction enters twice, so either sign of n leads to the same point.
  const Eigen::Vector2d moved = m + off.dot(n) * n;
  const double dist = (moved - m_centerPoint.head<2>()).norm();
  if (dist > 2e-4) {
    return report(diag, 0x0C5604B6u, fmtValue(dist), JOB_E_WRONG_TYPE);
  }
  m_centerPoint.head<2>() = moved;
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::completeCircle(CircleDiag& diag) {
  // Clearing the two in-plane axes leaves 1 on the remaining one: indices 0 and 1 give (0, 0, 1).
  m_rotationAxis = Eigen::Vector3d(1.0, 1.0, 1.0);
  for (int i = 0; i < 2; ++i) {
    if (m_planeCoordIdx[i] < 3) {
      m_rotationAxis[m_planeCoordIdx[i]] = 0.0;
    }
  }
  const Eigen::Vector2d s = m_start.head<2>();
  const Eigen::Vector2d e = m_end.head<2>();
  if (m_circleKind == 2) {
    m_radius = (m_centerPoint.head<2>() - s).norm();
  } else if (m_circleKind == 1) {
    bool longWay = false;
    // The sign of the radius chooses between the two possible arcs: negative means the longer way
    // round. From here on the magnitude is used.
    if (m_radius < 0.0) {
      m_radius = -m_radius;
      longWay = true;
    }
    const Eigen::Vector2d h = (e - s) / 2.0;
    const double g = h.norm();
    // A radius about as large as half the chord, or slightly smaller, gives a half circle around
    // the chord's midpoint. This keeps the root below from getting a negative argument.
    if (m_radius < g + 5e-5) {
      m_centerPoint.head<2>() = s + h;
    } else {
      const Eigen::Vector2d n = Eigen::Vector2d(-h.y(), h.x()) / g;
      // Distance from the chord's midpoint to the centre, by Pythagoras. Example: start (0, 0),
      // end (6, 0) and radius 5 give g = 3 and a = 4; counterclockwise the centre is (3, 4) for
      // the short arc and (3, -4) for radius -5.
      const double a = std::sqrt(m_radius * m_radius - g * g);
      const bool plus = (m_rotationDir == ROT_DIR_CW && longWay) || (m_rotationDir == ROT_DIR_CCW && !longWay);
      m_centerPoint.head<2>() = plus ? Eigen::Vector2d(s + h + a * n) : Eigen::Vector2d(s + h - a * n);
    }
  } else if (m_circleKind == 0) {
    if ((e - s).norm() >= 1e-10) {
      return report(diag, 0x0C5604B3u, "missing circle parameters", JOB_E_WRONG_TYPE);
    }
  }
  return JOB_OK;
}

void JobObjGeo2dCircularPos::calcDerived() {
  const Eigen::Vector2d sc = m_start.head<2>() - m_centerPoint.head<2>();
  const Eigen::Vector2d ec = m_end.head<2>() - m_centerPoint.head<2>();
  // atan2 yields angles within one turn, without regard to direction. The branches below add turns
  // so that the end angle lies above the start angle when counterclockwise and below it when
  // clockwise.
  double ps = std::atan2(sc.y(), sc.x());
  double pe = std::atan2(ec.y(), ec.x());
  if (m_circleKind != 0) {
    const double n = m_revolutions;
    // Example, counterclockwise from 90 to 0 degrees with 2 turns: the end becomes 0 + 360 + 720 =
    // 1080, a sweep of 990 degrees, that is two turns plus the remaining 270. With equal angles
    // the sweep is exactly the number of turns.
    if (n != 0.0) {
      if (m_rotationDir == ROT_DIR_CCW) {
        pe = (ps > pe ? pe + kTwoPi : pe) + kTwoPi * n;
      } else if (m_rotationDir == ROT_DIR_CW) {
        ps = (ps < pe ? ps + kTwoPi : ps) + kTwoPi * n;
      }
    } else if (m_rotationDir == ROT_DIR_CCW && ps >= pe) {
      pe += kTwoPi;
    } else if (m_rotationDir == ROT_DIR_CW && ps <= pe) {
      ps += kTwoPi;
    }
  }
  m_startAngle = ps;
  m_endAngle = pe;
  m_arcLength = std::fabs(pe - ps) * m_radius;
  // A normal coordinate the kinematics does not form comes as a NaN marker
  // (a kinematics of X and Y only): no travel along the normal then.
  const bool normalFormed = std::isfinite(m_start.z()) && std::isfinite(m_end.z());
  m_height = m_helix && normalFormed ? m_end.z() - m_start.z() : 0.0;
  // Unrolled, the helix is the hypotenuse over arc and height: an arc of 3 and a height of 4 give
  // a length of 5 and shares of 0.6 and 0.8. For a tiny length the shares are set to 0 to avoid
  // the division.
  m_pathLength = std::sqrt(m_arcLength * m_arcLength + m_height * m_height);
  if (m_pathLength > 1e-12) {
    m_arcShare = m_arcLength / m_pathLength;
    m_heightShare = m_height / m_pathLength;
  } else {
    m_arcShare = m_heightShare = 0.0;
  }
  m_flagMove = m_pathLength >= 1e-9;
}

JobResult JobObjGeo2dCircularPos::getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) {
  return getGeoPosDeriv(par, pos, math::DERIV_0, ref);
}

JobResult JobObjGeo2dCircularPos::getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order,
                                                 PathReference ref) {
  checkValidGeoData();
  // Counts back from the end if asked: on a path of 10, par 2 from the end is s = 8. The parameter
  // is not clamped to the path.
  const double s = ref == PATH_REF_END ? m_pathLength - par : par;
  if (!m_flagMove) {
    if (order == math::DERIV_0) {
      fromPlane(m_start, value);
    } else {
      value.setZero();
    }
    return JOB_OK;
  }
  const double k = m_arcShare;
  // Change of angle per unit of path, negative when clockwise: an arc share of 0.6 on radius 2
  // gives 0.3 rad. Testing k first avoids a division by a zero radius, which has no arc and so a
  // share of 0.
  const double w = k == 0.0 ? 0.0 : m_rotationDir == ROT_DIR_CW ? -k / m_radius : m_rotationDir == ROT_DIR_CCW ? k / m_radius : 0.0;
  const double theta = m_rotationDir == ROT_DIR_NONE ? 0.0 : m_startAngle + w * s;
  const double r = m_radius;
  const double c = std::cos(theta);
  const double sn = std::sin(theta);
  Eigen::Vector3d plane = Eigen::Vector3d::Zero();
  switch (order) {
    case math::DERIV_0:
      plane = m_start;
      // Without an arc the in-plane position stays at the start, and the motion runs along the
      // normal alone.
      if (k != 0.0) {
        plane.x() = m_centerPoint.x() + r * c;
        plane.y() = m_centerPoint.y() + r * sn;
      }
      if (m_heightShare != 0.0) {
        plane.z() = m_start.z() + m_heightShare * s;
      }
      break;
    case math::DERIV_1:
      // Has length 1 while moving, since r * |w| is the arc share and the squares of both shares
      // add up to 1. The height is linear in s, so it is absent from the higher derivatives.
      plane = k == 0.0 ? Eigen::Vector3d(0.0, 0.0, m_heightShare)
                       : Eigen::Vector3d(-r * w * sn, r * w * c, m_heightShare);
      break;
    case math::DERIV_2:
      if (k != 0.0) plane = Eigen::Vector3d(-r * w * w * c, -r * w * w * sn, 0.0);
      break;
    case math::DERIV_3:
      if (k != 0.0) plane = Eigen::Vector3d(r * w * w * w * sn, -r * w * w * w * c, 0.0);
      break;
    default:
      break;
  }
  // For a derivative, unmapped coordinates become 0; for a position they keep what the caller
  // passed in. Orders above the third give a zero vector.
  if (order != math::DERIV_0) {
    value.setZero();
  }
  fromPlane(plane, value);
  return JOB_OK;
}

JobResult JobObjGeo2dCircularPos::calcLinesForSafeZones(std::vector<ChordLine>& lines, CircleDiag&) {
  checkValidGeoData();
  if (m_arcShare == 0.0 || m_radius < 0.001) {
    return JOB_OK;
  }
  std::size_t count = 0;
  // The count follows from the arc alone, but the chords run over the whole path: the height grows
  // linearly along both curve and chord and so adds no deviation.
  const JobResult r = chordCount(m_arcLength, m_radius, count);
  if (isMotionFailure(r)) {
    return r;
  }
  return replaceByChords(*this, m_pathLength, count, lines);
}

}  // namespace motion::core::job
