/*
 * Describes a circular arc through a start, an intermediate and an end point and evaluates
 * position and derivatives by arc length. One preparation job takes the intermediate point from
 * the published circle data, and a second replaces the arc by chords for the safe zone check.
 * Setters only mark the arc dirty; accessors that need fresh values go through update(), which
 * lets calcGeoData() turn the points' plane parallel to XY, solve the circle there and store
 * centre, angles and length. The rotation direction is decided by the first solved arc and kept
 * until the intermediate point is read again.
 */
#include <cmath>
#include <cstdio>
#include <new>

#include "geometry/geo_diag_send.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"
#include "motion/core/debug_trace.h"
#include "motion/core/geo/kin_basic_types_helper.h"

namespace motion::core::job {

[[gnu::visibility("hidden")]]
JobResult reportCircleDiag(CircleDiag& diag, std::uint32_t mainCode, std::uint32_t detail, std::string text,
                           JobResult result, const char* function, std::uint32_t line);
[[gnu::visibility("hidden")]]
JobResult chordCount(double arcLength, double radius, std::size_t& count);
[[gnu::visibility("hidden")]]
JobResult replaceByChords(IGeoPos& geo, double length, std::size_t count, std::vector<ChordLine>& lines);
[[gnu::visibility("hidden")]]
MotionResult readCircleLines(IJobDataHandler& handler, const char* reader,
                             NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>*& lines);
[[gnu::visibility("hidden")]]
void appendChordLines(const std::vector<ChordLine>& chords, cmd::SafeZoneAllLinesT& lines, const char* file);

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/geometry/job_obj_geo_3d_circular_pos";
constexpr std::uint32_t kMainCircle = 0x090F201Fu;
constexpr double kTwoPi = 2.0 * M_PI;
// Absolute, in the unit of the coordinates: it decides whether points are equal, lie on one line
// or share one plane height, and does not grow with the circle.
constexpr double kPointTol = 1e-10;
// After the direction is fixed, no circle when the circumcentre's
// determinant is below this share of the points' squared distances.
constexpr double kCollinearTol = 1e-10;

}  // namespace

JobObjGeo3dCircularPos* JobObjGeo3dCircularPos::createNew() const { return new (std::nothrow) JobObjGeo3dCircularPos(); }

// Both jobs capture this object by pointer, so it has to outlive the list they are added to.
MotionResult JobObjGeo3dCircularPos::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  if (type == JOBLIST_PREPARATION) {
    list->addJob([this]() { return getIntermediatePoint(); }, "JobObjGeo3dCircularPos::getIntermediatePoint()",
                 SectionNameList::g_checkGeo.id);
    list->addJob([this]() { return calcLinesForSafeZones(); }, "JobObjGeo3dCircularPos::calcLinesForSafeZones()",
                 SectionNameList::g_safeZoneMod.id);
    return JOB_OK;
  }
  // The cast to unsigned also turns a negative type into a large number, so it is refused like 10
  // and above; the remaining known types are valid but get no jobs from here.
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}

MotionResult JobObjGeo3dCircularPos::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  // The datum carries a pointer to this very object, so readers see later changes of the arc and
  // must not use it after the object is gone.
  m_geoPosPtr.set(this);
  return publishJobData(*handler, SectionNameList::g_cmdData, "JobObjGeo3dCircularPos::registerOutputs()",
                        m_geoPosPtr);
}

std::string JobObjGeo3dCircularPos::getJobString() const {
  // Wide enough for any double in "%f".
  char buf[1100];
  // With a sign, 309 digits, the point and 6 decimals a double takes up to 317 characters; three
  // of them, the 26 fixed characters and the terminator make 978.
  std::snprintf(buf, sizeof buf, "geo3dCircularPos(X=%f,Y=%f,Z=%f)", m_end.x(), m_end.y(), m_end.z());
  return buf;
}

MotionResult JobObjGeo3dCircularPos::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  constexpr const char* READER = "JobObjGeo3dCircularPos::getIntermediatePoint()";
  MotionResult first = JOB_OK;
  // Remembers the first failure but lets the remaining reads go on, so one missing datum does not
  // leave the later pointers unset.
  auto keep = [&first](MotionResult r) {
    if (isMotionFailure(r) && !isMotionFailure(first)) first = r;
  };
  keep(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_circleData));
  keep(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_kinCmdTargetCOSData));
  keep(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdItfData));
  keep(readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_objData));
  keep(readCircleLines(*handler, "JobObjGeo3dCircularPos::calcLinesForSaveZones()", m_safeZoneLinesData));
  return first;
}

// Hands the result back unchanged, so a caller can report and return in one statement. The message
// goes to the diagnosis object that getIntermediatePoint() stored last.
JobResult JobObjGeo3dCircularPos::report(std::uint32_t mainCode, std::uint32_t detail, const char* text,
                                         JobResult result, const char* function, std::uint32_t line) {
  CircleDiag d;
  reportCircleDiag(d, mainCode, detail, text, result, function, line);
  sendGeoDiag(d, m_dia, m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr, TRACE_FILE);
  return result;
}

// Checks the programmed pairs, assembles the point and brings it into program coordinates. The
// state is reset before the first possible return, so after a failed run no point counts as known
// and update() yields a path without movement.
JobResult JobObjGeo3dCircularPos::getIntermediatePoint() {
  m_dia = diagnosisOf(m_objData != nullptr ? m_objData->get() : nullptr);
  m_dirFixed = false;
  m_circleDefined = true;
  m_pointKnown = false;
  // Lengths taken before the point was known are taken again.
  m_dirty = true;
  // Advanced here as in the two point setters, so a changed count between two readings shows that
  // the inputs of the arc were touched.
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  if (m_circleData == nullptr) {
    return JOB_E_NULL;
  }
  const cmd::CmdCircleData& data = m_circleData->get();
  if (data.count == 0) {
    // No circle data is acceptable only when there is nothing to travel. Start and end are
    // compared as they stand now, so they have to be set before this job runs.
    if (geo::comparePositionTEqual(m_start, m_end, kPointTol)) {
      m_circleDefined = false;
      return JOB_OK;
    }
    return report(kMainCircle, 0x0C5604B4u, "Missing circle parameters.", JOB_E_WRONG_TYPE);
  }
  // The record holds at most this many pairs.
  if (data.count > kCircleMaxPairs) {
    return report(kMainCircle, 0x0C5604B4u, "", JOB_E_STEP_FAILED);
  }
  Eigen::Vector3d p = Eigen::Vector3d::Zero();
  int given[3] = {0, 0, 0};
  for (std::uint64_t i = 0; i < data.count; ++i) {
    const CircleDataPair& pair = data.pairs[i];
    // A value that is no number would give an arc of NaN centre and length.
    if (pair.meaning < CIRCLE_IP_X || pair.meaning > CIRCLE_IP_Z || !std::isfinite(pair.value)) {
      return report(kMainCircle, 0x0C5604B4u, "", JOB_E_STEP_FAILED);
    }
    const int c = pair.meaning - CIRCLE_IP_X;
    // An incremental value counts from the start point: with the start at X = 10, a value of 5
    // gives 15, while an absolute 5 stays 5.
    p[c] = pair.value + (pair.attribute == kCircleAttrIncremental ? m_start[c] : 0.0);
    ++given[c];
  }
  for (int c = 0; c < 3; ++c) {
    if (given[c] == 0) {
      return report(kMainCircle, 0x0C5604B3u, "At least one parameter has not been written.",
                    JOB_E_DATUM_NOT_PUBLISHED);
    }
  }
  // Looked at only after no coordinate is missing, so the pairs X, X, Y are answered with the
  // missing Z and not with the double X.
  for (int c = 0; c < 3; ++c) {
    if (given[c] > 1) {
      return report(kMainCircle, 0x0C5604B3u, "At least one parameter has been written multiple times.",
                    JOB_E_SECOND_PUBLICATION);
    }
  }
  // Without a published target system the index 1 is used, which targetCoordSys() maps to PCS, so
  // the point is taken as it is.
  const cmd::CoordSys cos = targetCoordSys(
      m_kinCmdTargetCOSData != nullptr ? static_cast<std::uint32_t>(m_kinCmdTargetCOSData->get()) : 1u);
  if (cos != cmd::CoordSys::PCS) {
    // The point is programmed in the target's system: into program coordinates.
    cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
    cmd::kin::IKinCmd* kin = c != nullptr ? c->toIKinCmd() : nullptr;
    if (kin == nullptr) {
      return JOB_E_NULL;
    }
    cmd::KinPose in;
    // Only the position is filled in and only the position is taken from the result; a circle
    // point has no orientation of its own.
    in.pos = p;
    cmd::KinPose out;
    const JobResult r = kin->runFwdTrafoJobList(in, out, cos, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) {
      return report(0x090F201Eu, r == JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu, "", r);
    }
    p = out.pos;
  }
  m_intermediatePoint = p;
  // Set last, after each check and the transformation have passed: this flag is what allows
  // update() to calculate the arc.
  m_pointKnown = true;
  return JOB_OK;
}

JobResult JobObjGeo3dCircularPos::calcLinesForSafeZones() {
  if (m_safeZoneLinesData == nullptr) {
    return JOB_OK;
  }
  // update() has to stand first, since the radius tested at the end is its result. An arc that
  // cannot be calculated, a missing circle or a radius below 0.001 adds no lines and does not fail
  // the job.
  if (isMotionFailure(update()) || !m_circleDefined || m_radius < 0.001) {
    return JOB_OK;
  }
  std::size_t count = 0;
  const JobResult r = chordCount(m_pathLength, m_radius, count);
  if (isMotionFailure(r)) {
    // Beyond the bound of check lines per circle.
    return r;
  }
  std::vector<ChordLine> chords;
  replaceByChords(*this, m_pathLength, count, chords);
  appendChordLines(chords, m_safeZoneLinesData->getRef(), TRACE_FILE);
  return JOB_OK;
}

// Refuses points through which no single circle runs. It reads the raw points, so it needs no
// earlier calculation, and calcGeoData() calls it only while the direction is still open.
JobResult JobObjGeo3dCircularPos::checkPoints() {
  const Eigen::Vector3d& s = m_start;
  const Eigen::Vector3d& i = m_intermediatePoint;
  const Eigen::Vector3d& e = m_end;
  if (geo::comparePositionTEqual(s, i, kPointTol) || geo::comparePositionTEqual(s, e, kPointTol) ||
      geo::comparePositionTEqual(i, e, kPointTol)) {
    return report(kMainCircle, 0x0C5604B4u, "At least two commanded points are equal.", JOB_E_STEP_FAILED);
  }
  // The line parameter of the intermediate point from each coordinate in
  // which start and end differ; the other two coordinates on the line
  // within the tolerance make the points collinear.
  for (int k = 0; k < 3; ++k) {
    const double d = e[k] - s[k];
    if (std::fabs(d) <= kPointTol) {
      continue;
    }
    // From (0,0,0) to (10,0,0) an intermediate point (4,0,0) gives t = 0.4 and no deviation in Y
    // and Z, so it is refused; (4,1,0) is off by 1 in Y and passes.
    const double t = (i[k] - s[k]) / d;
    bool onLine = true;
    for (int j = 0; j < 3; ++j) {
      if (j != k && std::fabs(s[j] + t * (e[j] - s[j]) - i[j]) > kPointTol) {
        onLine = false;
      }
    }
    if (onLine) {
      return report(kMainCircle, 0x0C5604B9u, "", JOB_E_STEP_FAILED);
    }
  }
  return JOB_OK;
}

// Gate in front of the stored arc: accessors call it first and read the members only after it
// succeeded.
JobResult JobObjGeo3dCircularPos::update() {
  if (!m_dirty) {
    return JOB_OK;
  }
  if (m_circleDefined && !m_pointKnown) {
    // No arc yet: it stays dirty until the point is known.
    m_pathLength = 0.0;
    m_flagMove = false;
    return JOB_OK;
  }
  const JobResult r = calcGeoData();
  // After a failure the arc stays dirty, so the next access calculates again and returns the error
  // again instead of handing out old values.
  if (isMotionSuccess(r)) {
    m_dirty = false;
  }
  return r;
}

JobResult JobObjGeo3dCircularPos::calcGeoData() {
  if (!m_circleDefined) {
    m_pathLength = 0.0;
    m_flagMove = false;
    return JOB_OK;
  }
  if (!m_dirFixed) {
    const JobResult r = checkPoints();
    if (isMotionFailure(r)) {
      m_flagMove = false;
      return r;
    }
  }
  const Eigen::Vector3d& si = m_start;
  const Eigen::Vector3d& ii = m_intermediatePoint;
  const Eigen::Vector3d& ei = m_end;
  Eigen::Vector3d n = (si - ii).cross(ei - ii);
  const double nLen = n.norm();
  // Points on one line give a zero normal; dividing by its length would spread NaN through the
  // rotation.
  if (nLen > 0.0) {
    n /= nLen;
  }
  Eigen::Vector3d axis = n.cross(Eigen::Vector3d::UnitZ());
  const double axisLen = axis.norm();
  // The axis vanishes when the plane is already parallel to XY, with the normal along plus or
  // minus Z.
  if (axisLen > 0.0) {
    axis /= axisLen;
  }
  // Rounding can push the component slightly beyond 1, where acos would return NaN.
  const double beta = std::acos(std::clamp(n.z(), -1.0, 1.0));
  m_rotationAxis = axis;
  // Turns the normal onto Z. The normalisation matters for a normal of exactly -Z: beta is then
  // pi, the axis is zero and only w of about 6e-17 is left, which it scales to 1, so the plane
  // stays unturned.
  m_planeRotation = Eigen::Quaterniond(std::cos(beta / 2.0), axis.x() * std::sin(beta / 2.0),
                                       axis.y() * std::sin(beta / 2.0), axis.z() * std::sin(beta / 2.0))
                        .normalized();
  const Eigen::Vector3d s = m_planeRotation * si;
  const Eigen::Vector3d i = m_planeRotation * ii;
  const Eigen::Vector3d e = m_planeRotation * ei;
  // After the turn the three points must have one common height, because the circle is solved in X
  // and Y alone.
  if (std::fabs(s.z() - i.z()) > kPointTol || std::fabs(e.z() - i.z()) > kPointTol) {
    // The text has no conversions for the three heights: printed as it stands.
    char text[160];
    std::snprintf(text, sizeof text,
                  "Error from calcGeoData(), errorCode: 0x%x, z-value in circle plane: startPos2D=%%, intermPos2D=%%, "
                  "endPos2D=%%",
                  JOB_E_IPO);
    report(0x090F2011u, 0x0C57010Du, "", JOB_E_IPO, "calcGeoData", __LINE__);
    // The text is passed as an argument and not as the format, since the percent signs in it would
    // be read as conversions.
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "calcGeoData", __LINE__, "%s", text);
    return JOB_E_IPO;
  }
  m_planeHeight = s.z();
  // Circumcentre relative to the start, which keeps the determinant well
  // scaled (the same point as from the bisector equations on the absolute
  // coordinates).
  const Eigen::Vector2d a = (i - s).head<2>();
  const Eigen::Vector2d b = (e - s).head<2>();
  const double det = 2.0 * (a.x() * b.y() - a.y() * b.x());
  // Points that lost their circle after the direction was fixed (the check
  // is skipped then), or a vanishing determinant, are refused rather than
  // divided by.
  const double scale = std::max(a.squaredNorm(), b.squaredNorm());
  // The limit is relative: a = (1, 0) and b = (100, 1e-7) give a determinant of 2e-7 against a
  // limit of about 1e-6 and are refused. The negated comparison also refuses when the scale has
  // overflowed to infinity.
  if (det == 0.0 || !std::isfinite(det) || (m_dirFixed && !(std::fabs(det) > kCollinearTol * scale))) {
    m_flagMove = false;
    return report(kMainCircle, 0x0C5604B9u, "", JOB_E_STEP_FAILED);
  }
  const double aa = a.squaredNorm();
  const double bb = b.squaredNorm();
  // For a start (0,0), intermediate (1,1) and end (2,0) the determinant is -4, aa is 2 and bb is
  // 4, which gives the centre (1,0) and the radius 1.
  const Eigen::Vector2d c((aa * b.y() - bb * a.y()) / det, (bb * a.x() - aa * b.x()) / det);
  m_planeCenter = Eigen::Vector3d(s.x() + c.x(), s.y() + c.y(), m_planeHeight);
  m_radius = c.norm();
  // The conjugate undoes the turn only because the quaternion has unit length.
  m_centerPoint = m_planeRotation.conjugate() * m_planeCenter;
  const Eigen::Vector2d cs = s.head<2>() - m_planeCenter.head<2>();
  const Eigen::Vector2d ce = e.head<2>() - m_planeCenter.head<2>();
  const Eigen::Vector2d ci = i.head<2>() - m_planeCenter.head<2>();
  double ps = std::atan2(cs.y(), cs.x());
  double pe = std::atan2(ce.y(), ce.x());
  if (!m_dirFixed) {
    const double pi = std::atan2(ci.y(), ci.x());
    auto ccw = [](double from, double to) {
      // fmod keeps the sign of the difference, so a negative remainder is lifted into the range
      // from 0 to one full turn.
      double d = std::fmod(to - from, kTwoPi);
      return d < 0.0 ? d + kTwoPi : d;
    };
    // Counter-clockwise is right when the intermediate point is met before the end. With the
    // angles 0, 1 and 2 for start, intermediate and end, 1 < 2 gives CCW; with the intermediate at
    // -1 the distance is 5.283, hence CW.
    m_rotationDir = ccw(ps, pi) < ccw(ps, pe) ? ROT_DIR_CCW : ROT_DIR_CW;
    m_dirFixed = true;
  }
  // atan2 jumps at pi, so one angle is lifted by a full turn until the sweep runs in the chosen
  // direction. CW from 0 to 2 becomes 6.283 down to 2, a sweep of 4.283.
  if (m_rotationDir == ROT_DIR_CCW && ps >= pe) {
    pe += kTwoPi;
  } else if (m_rotationDir == ROT_DIR_CW && ps <= pe) {
    ps += kTwoPi;
  }
  m_startAngle = ps;
  m_endAngle = pe;
  m_pathLength = std::fabs(pe - ps) * m_radius;
  // Shorter arcs count as standing still, and getGeoPosDeriv() then answers with the start point
  // and zero derivatives.
  m_flagMove = m_pathLength >= 1e-9;
  return JOB_OK;
}

JobResult JobObjGeo3dCircularPos::getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) {
  return getGeoPosDeriv(par, pos, math::DERIV_0, ref);
}

JobResult JobObjGeo3dCircularPos::getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order,
                                                 PathReference ref) {
  const JobResult u = update();
  if (isMotionFailure(u)) {
    return u;
  }
  if (!m_flagMove || !m_circleDefined) {
    if (order == math::DERIV_0) {
      value = m_start;
    } else {
      value.setZero();
    }
    return JOB_OK;
  }
  // Counted from the end, a parameter of 3 on a path of 10 evaluates at 7. The value is not
  // limited, so one beyond the path continues round the circle.
  const double s = ref == PATH_REF_END ? m_pathLength - par : par;
  const double r = m_radius;
  // Change of angle per unit of path, signed by the direction: a radius of 2 travelled clockwise
  // gives -0.5. As r times |w| is 1, the first derivative is a unit vector and the second has the
  // length 1/r.
  const double w = m_rotationDir == ROT_DIR_CW ? -1.0 / r : m_rotationDir == ROT_DIR_CCW ? 1.0 / r : 0.0;
  const double theta = m_rotationDir == ROT_DIR_NONE ? 0.0 : m_startAngle + w * s;
  const double c = std::cos(theta);
  const double sn = std::sin(theta);
  const Eigen::Quaterniond back = m_planeRotation.conjugate();
  switch (order) {
    case math::DERIV_0:
      value = back * Eigen::Vector3d(m_planeCenter.x() + r * c, m_planeCenter.y() + r * sn, m_planeHeight);
      break;
    case math::DERIV_1:
      // Centre and height are constant and drop out; each further derivative brings one more
      // factor w. The result is only turned back, never shifted.
      value = back * Eigen::Vector3d(-r * w * sn, r * w * c, 0.0);
      break;
    case math::DERIV_2:
      value = back * Eigen::Vector3d(-r * w * w * c, -r * w * w * sn, 0.0);
      break;
    case math::DERIV_3:
      value = back * Eigen::Vector3d(r * w * w * w * sn, -r * w * w * w * c, 0.0);
      break;
    default:
      value.setZero();
      break;
  }
  return JOB_OK;
}

JobResult JobObjGeo3dCircularPos::getGeoParamMax(double& parMax) {
  const JobResult u = update();
  if (isMotionFailure(u)) return u;
  parMax = m_pathLength;
  return JOB_OK;
}
// The path parameter is the arc length itself, so its maximum is also the length.
JobResult JobObjGeo3dCircularPos::getGeoPosPathLength(double& length) { return getGeoParamMax(length); }
JobResult JobObjGeo3dCircularPos::getFlagPosMove(bool& moves) {
  const JobResult u = update();
  if (isMotionFailure(u)) return u;
  moves = m_flagMove;
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::getGeoPosStart(Eigen::Vector3d& pos) const {
  pos = m_start;
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::getGeoPosEnd(Eigen::Vector3d& pos) const {
  pos = m_end;
  return JOB_OK;
}
namespace {
// A coordinate the kinematics does not form comes as a NaN marker (a
// kinematics of X and Y only): the arc lies at 0 in it, as the programmed
// point does.
Eigen::Vector3d formedCoordinates(const Eigen::Vector3d& pos) {
  Eigen::Vector3d out = pos;
  for (int c = 0; c < 3; ++c) {
    if (std::isnan(out[c])) out[c] = 0.0;
  }
  return out;
}
}  // namespace

// Does not touch the direction already decided, so moving the start along the arc changes its
// length but not its sense in the plane.
JobResult JobObjGeo3dCircularPos::setGeoPosStart(const Eigen::Vector3d& pos) {
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  m_dirty = true;
  m_start = formedCoordinates(pos);
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::setGeoPosEnd(const Eigen::Vector3d& pos) {
  m_consistencyCounter.fetch_add(1, std::memory_order_acq_rel);
  m_dirty = true;
  m_end = formedCoordinates(pos);
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::setPosCapInfo(cmd::PosCap cap) {
  // calcGeoData() does not read this value, so the arc need not become dirty.
  m_posCap = cap;
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::setDirty() {
  m_dirty = true;
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::getRotationDir(RotationDirection& dir) {
  const JobResult u = update();
  if (isMotionFailure(u)) return u;
  dir = m_rotationDir;
  return JOB_OK;
}
// Gives the centre of the last calculation. Being const, it cannot run update(), so after a
// changed point another accessor has to refresh the arc first; getRadius() works the same way.
JobResult JobObjGeo3dCircularPos::getCenterPoint(Eigen::Vector3d& centre) const {
  centre = m_centerPoint;
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::getRadius(double& radius) const {
  radius = m_radius;
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::getStartAngle(double& angle) {
  const JobResult u = update();
  if (isMotionFailure(u)) return u;
  // Measured in the turned plane and already lifted for the direction, so it can lie beyond pi;
  // the same holds for the end angle.
  angle = m_startAngle;
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::getEndAngle(double& angle) {
  const JobResult u = update();
  if (isMotionFailure(u)) return u;
  angle = m_endAngle;
  return JOB_OK;
}
JobResult JobObjGeo3dCircularPos::getRotationAxis(Eigen::Vector3d& axis) {
  const JobResult u = update();
  if (isMotionFailure(u)) return u;
  // This is the axis that turned the circle's plane parallel to XY, not the normal of the circle;
  // it is the zero vector when no turn was needed.
  axis = m_rotationAxis;
  return JOB_OK;
}
// Centre and radius follow from the three points, so neither can be set from outside.
JobResult JobObjGeo3dCircularPos::setCenterPoint(const Eigen::Vector3d&) { return JOB_E_CAPABILITY; }
JobResult JobObjGeo3dCircularPos::setRadius(const double&) { return JOB_E_CAPABILITY; }

}  // namespace motion::core::job
