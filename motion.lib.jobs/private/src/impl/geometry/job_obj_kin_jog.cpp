/*
 * Finds how far a jog can run and sets the end pose of its geometry accordingly. The first job
 * turns the commanded direction into a unit vector, sets a trial end, and follows that path by
 * sampling and bisection to the last point the axis limits allow. It then shortens the result
 * further if a safe zone is in the way. The second job works on the end left by the first: it
 * deals with a singularity found on the path and fills the published output pose. Both rely on
 * data collected by registerInputs, and moved() relies on the direction, index lists and factors
 * that the first job stores in members.
 */
#include "motion/core/job/geometry/job_obj_kin_jog.h"

#include <cmath>
#include <cstdio>
#include <new>

#include <Eigen/Geometry>

#include "geo_diag_send.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/math/math_basic.h"
#include "motion/core/orientation/axis_angle.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"

namespace motion::core::job {

namespace {
constexpr const char* FILE_NAME = "motion.lib.jobs/private/src/impl/geometry/job_obj_kin_jog";
constexpr const char* TARGET = "JobObjKinJog::calculateJogTargetPos()";
constexpr const char* SINGULAR = "JobObjKinJog::handleSingularity()";
constexpr std::uint32_t MAIN_PARAM = 0x090F2013u;
constexpr std::uint32_t CMD_TYPE_RELATIVE_JOG = 9;
// Longest jog (m): also the end of an absolute jog.
constexpr double MAX_INCREMENT = 100.0;

bool normalise(std::array<double, cmd::KIN_POSE_ADD_AXES>& v) {
  // A value that is no number or infinite has no direction (its length
  // would not compare, or the quotients would be NaN).
  double s = 0.0;
  // One NaN or infinite component spoils the sum, so a single test covers the whole vector.
  // Components so large that their squares overflow are refused as well.
  for (double x : v) s += x * x;
  if (!std::isfinite(s)) return false;
  return NormalizeVector::normalizeVector(v.data(), v.data(), static_cast<std::uint32_t>(v.size()), 1e-10);
}
double norm3(const std::array<double, cmd::KIN_POSE_ADD_AXES>& v, std::size_t from) {
  return std::sqrt(v[from] * v[from] + v[from + 1] * v[from + 1] + v[from + 2] * v[from + 2]);
}
// True means that the component may turn. Capabilities 1 and 2 free all three, while 3, 4 and 5
// free only the third, second and first; with 0 nothing turns.
bool oriMasked(std::uint8_t cap, std::size_t component) {
  switch (component) {
    case 0: return cap == 1 || cap == 2 || cap == 5;
    case 1: return cap == 1 || cap == 2 || cap == 4;
    default: return cap == 1 || cap == 2 || cap == 3;
  }
}
}  // namespace

// An Eigen quaternion starts out uninitialised. The identity gives the published pose a valid
// rotation even before handleSingularity has filled it.
JobObjKinJog::JobObjKinJog() { m_output.getRef().ori.setIdentity(); }

JobObjKinJog* JobObjKinJog::createNew() const { return new (std::nothrow) JobObjKinJog(); }

MotionResult JobObjKinJog::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) return JOB_E_NULL;
  if (type == JOBLIST_PREPARATION) {
    // The two jobs belong to different sections. handleSingularity needs the end pose that
    // calculateJogTargetPos has set, so the target section has to come first.
    list->addJob([this]() { return calculateJogTargetPos(); }, TARGET, SectionNameList::g_modifyEndPos.id);
    list->addJob([this]() { return handleSingularity(); }, SINGULAR, SectionNameList::g_singularityModify.id);
    return JOB_OK;
  }
  return static_cast<std::uint32_t>(type) < 10u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
}

MotionResult JobObjKinJog::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  const MotionResult r = publishJobData(*handler, SectionNameList::g_singularityModify, SINGULAR, m_output);
  return isMotionFailure(r) ? r : JOB_OK;
}

// A failed read ends the registration at once, except for the safe zones at the end: their result
// is ignored, and the jog then runs without a zone check.
MotionResult JobObjKinJog::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  MotionResult r = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, TARGET, m_obj);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_calcTargetPos, SECTION_MATCH_EARLIER, TARGET, m_axsCfg);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_calcTargetPos, SECTION_MATCH_EARLIER, TARGET, m_cmd);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_calcTargetPos, SECTION_MATCH_EARLIER, TARGET, m_jogData);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, TARGET, m_geometry);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_geometryOutput, SECTION_MATCH_EARLIER, TARGET, m_kinPos);
  if (isMotionFailure(r)) return r;
  // Read as mutable because handleSingularity clears the found flag in this shared datum once it
  // has moved the end.
  IContainer* sing = nullptr;
  r = handler->registerReadMutable(FirstKinSingularityJD::getMyID(), &SectionNameList::g_singularityModify,
                                   SECTION_MATCH_EARLIER, SINGULAR, sing);
  m_singularity = containerCastMutable<NamedType<FirstKinSingularityT, FirstKinSingularity___t>>(sing);
  if (isMotionFailure(r)) return r;
  // The kinematics configuration is read without registering a reader.
  const IContainer* kc = nullptr;
  r = handler->readWhenAvailable(NamedType<const cfg::IKinCfg*, ObjKinCfg___t>::getMyID(),
                                 &SectionNameList::g_objData, SECTION_MATCH_EXACT, kc);
  m_kinCfg = containerCast<NamedType<const cfg::IKinCfg*, ObjKinCfg___t>>(kc);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_posPCSReady, SECTION_MATCH_EARLIER, SINGULAR, m_cmdKinPosition);
  if (isMotionFailure(r)) return r;
  (void)readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, TARGET, m_safeZones);
  return JOB_OK;
}

std::string JobObjKinJog::getJobString() const {
  cmd::KinPose end;
  if (m_geometry != nullptr && m_geometry->get() != nullptr) (void)m_geometry->get()->getGeoKinPoseEnd(end);
  // Angles about the fixed x, y and z axes, in degrees.
  Eigen::Vector3d e = Eigen::Vector3d::Zero();
  orientation::Orientation o;
  // If the quaternion cannot be converted, the text shows zero angles rather than failing.
  if (!isMotionFailure(o.initFromQuaternion(end.ori))) {
    e = orientation::EulerAngles::fromOrientation(orientation::EulerConvention::XYZ_E, o).getAngles();
  }
  std::string s = "kinJog(";
  char buf[64];
  const double head[6] = {end.pos.x(), end.pos.y(), end.pos.z(), e[0], e[1], e[2]};
  for (double v : head) {
    std::snprintf(buf, sizeof(buf), "%f,", v);
    s += buf;
  }
  // The first six numbers came from the pose, so the additional axes start at index 6. The last
  // one is printed without a comma.
  for (std::size_t i = 6; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    std::snprintf(buf, sizeof(buf), i + 1 < cmd::KIN_POSE_ADD_AXES ? "%f," : "%f", end.addAxes[i]);
    s += buf;
  }
  return s + ")";
}

// Does nothing if the object or its diagnosis is absent; a missing command frame only costs the
// source information. The text goes through a "%s" format, so percent signs in a zone name are not
// taken as format codes. This only sets the entry; callers that want it sent at once call
// sendDiagnosis themselves.
void JobObjKinJog::diag(std::uint32_t main, std::uint32_t detail, int line, const char* text) const {
  IObj* o = m_obj != nullptr ? m_obj->get() : nullptr;
  dia::IDia* d = o != nullptr ? o->getDiagnosis() : nullptr;
  if (d == nullptr) return;
  const cmd::ICmd* c = m_cmd != nullptr ? m_cmd->get() : nullptr;
  const cmd::ICmdFrame* f = c != nullptr ? c->getFrame() : nullptr;
  d->setNewDiag(main, detail, f != nullptr ? f->getSourceInfo() : dia::CmdSourceInfoInternal{}, FILE_NAME, TARGET,
                static_cast<std::uint32_t>(line), "%s", text);
}

// The detail code selects the wording only. The diagnosis itself carries one fixed detail code, so
// the particular cause is found in the text, where a long zone name is cut to fit the buffer.
void JobObjKinJog::sendSafeZoneDiag(std::uint32_t main, std::uint32_t detail, const std::string& zone,
                                    int line) const {
  char text[256];
  switch (detail) {
    case 0x0C550332u: std::snprintf(text, sizeof(text), "Violates safe zone %s", zone.c_str()); break;
    case 0x0C550333u: std::snprintf(text, sizeof(text), "Outside excl. work area %s", zone.c_str()); break;
    case 0x0C550331u: std::snprintf(text, sizeof(text), "Outside all inclusive work areas"); break;
    default:
      std::snprintf(text, sizeof(text), "SafeArea check failed; Unknown error detail code 0x0%x; safeZone %s", detail,
                    zone.c_str());
  }
  DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, TARGET, static_cast<std::uint32_t>(line), "%s", text);
  diag(main, 0x0C550145u, line, text);
  IObj* o = m_obj != nullptr ? m_obj->get() : nullptr;
  if (o != nullptr && o->getDiagnosis() != nullptr) o->getDiagnosis()->sendDiagnosis(FILE_NAME, TARGET, line);
}

// Has to be asked before an axis configuration is used, since both the datum and the single entry
// may be null. The index must be below KIN_POSE_ADD_AXES.
bool JobObjKinJog::axisPresent(std::size_t i) const { return m_axsCfg != nullptr && m_axsCfg->get().cfg[i] != nullptr; }

// Gives the pose reached after the distance d along the unit vector m_direction. With x and y
// shares of 0.6 and 0.8, a distance of 10 moves x by 6 and y by 8. The distance is an increment,
// not a path length, so callers holding a path length multiply it by m_scale first.
cmd::KinPose JobObjKinJog::moved(const cmd::KinPose& start, double d) const {
  cmd::KinPose t = start;
  for (std::size_t k = 0; k < m_posCount; ++k) {
    const std::size_t i = m_posIdx[k];
    t.pos[static_cast<int>(i)] = start.pos[static_cast<int>(i)] + m_direction[i] * d;
  }
  for (std::size_t k = 0; k < m_addCount; ++k) {
    const std::size_t i = m_addIdx[k];
    double v = m_direction[i] * d;
    // Rotational axes take their share as a length and convert it back to an angle: a share of 0.5
    // with m_rot2Lin 0.01 turns the axis by 50.
    if (axisPresent(i) && m_axsCfg->get().cfg[i]->getAxisType() == cfg::AXS_TYPE_ROTATIONAL) v /= m_rot2Lin;
    t.addAxes[i] = start.addAxes[i] + v;
  }
  // Only the orientation share of the distance turns the pose: d 10, share 0.6 and m_rot2Lin 0.1
  // give 60 degrees. The rotation is multiplied from the left, so its axis is fixed in the frame
  // of the start pose and does not turn with the tool.
  if (m_oriCount > 0 && m_oriMove) {
    orientation::AxisAngle rotation;
    (void)rotation.initFromScalars(m_direction[3], m_direction[4], m_direction[5], d * m_oriShare / m_rot2Lin);
    t.ori = rotation.toOrientation().getQuaternion() * start.ori;
  }
  return t;
}

// Runs the command's geometry at path position s and then takes the axis values from m_kinPos, so
// the order of the two matters. The geometry must already hold the trial end. A pose without a
// transformation is no error: reachable becomes false and pos is left unchanged.
JobResult JobObjKinJog::axisValuesAt(double s, bool& reachable, std::array<double, cmd::KIN_POSE_ADD_AXES>& pos) {
  cmd::ICmd* c = m_cmd != nullptr ? m_cmd->get() : nullptr;
  auto* geo = (c != nullptr ? c->toIKinCmd() : nullptr);
  if (geo == nullptr || m_kinPos == nullptr) return JOB_E_NULL;
  const std::uint32_t r = geo->runGeometryJobList(s);
  // This code is sorted out before the general failure test, which would otherwise end the search
  // instead of shortening the jog.
  reachable = r != JOB_E_POSE_NOT_TRANSFORMABLE;
  if (!reachable) return JOB_OK;
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, TARGET, __LINE__,
                        "Can't calculate geometry job list for length %0.3f!", s);
    diag(MAIN_PARAM, 0x0C5701A0u, __LINE__, "");
    return JOB_E_IPO;
  }
  pos = m_kinPos->get().addAxes;
  return JOB_OK;
}

// An unreachable pose counts as outside. The tolerance widens both limits, axes without a
// configuration are skipped, and a NaN axis value fails the comparison and so counts as outside
// too.
JobResult JobObjKinJog::isInside(double s, double tol, bool& inside) {
  bool reachable = true;
  std::array<double, cmd::KIN_POSE_ADD_AXES> pos{};
  const JobResult r = axisValuesAt(s, reachable, pos);
  if (isMotionFailure(r)) return r;
  inside = reachable;
  for (std::size_t i = 0; inside && i < cmd::KIN_POSE_ADD_AXES; ++i) {
    if (!axisPresent(i)) continue;
    const cfg::IAxsCfg* a = m_axsCfg->get().cfg[i];
    inside = a->getLimPosMin() - tol <= pos[i] && pos[i] <= a->getLimPosMax() + tol;
  }
  return JOB_OK;
}

// Search for a jog that starts beyond a limit. It may move back towards the permitted range but
// not further away, and each sample is compared with the one before it, not with the start. An
// axis that has come back inside must therefore stay inside.
JobResult JobObjKinJog::searchOutside(double length, std::size_t n, double step) {
  constexpr double tol = 1e-10;
  bool reachable = true;
  std::array<double, cmd::KIN_POSE_ADD_AXES> ref{};
  JobResult r = axisValuesAt(0.0, reachable, ref);
  if (isMotionFailure(r)) return r;
  // With an upper limit of 1.0 and a previous value of 1.2, a value of 1.1 is accepted and 1.3 is
  // worse. A jump past the opposite limit is worse as well.
  auto worse = [this, tol](const std::array<double, cmd::KIN_POSE_ADD_AXES>& e,
                           const std::array<double, cmd::KIN_POSE_ADD_AXES>& v) {
    for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
      if (!axisPresent(i)) continue;
      const double lo = m_axsCfg->get().cfg[i]->getLimPosMin() - tol;
      const double hi = m_axsCfg->get().cfg[i]->getLimPosMax() + tol;
      if (e[i] < lo) {
        if (v[i] < e[i] - tol || v[i] > hi) return true;
      } else if (e[i] > hi) {
        if (v[i] < lo || v[i] > e[i] + tol) return true;
      } else if (v[i] < lo || v[i] > hi) {
        return true;
      }
    }
    return false;
  };
  (void)length;
  for (std::size_t i = 1; i <= n; ++i) {
    std::array<double, cmd::KIN_POSE_ADD_AXES> v{};
    r = axisValuesAt(static_cast<double>(i) * step, reachable, v);
    if (isMotionFailure(r)) return r;
    if (!reachable || worse(ref, v)) {
      // If the very first step leads further out, the jog is refused with a diagnosis. The job
      // itself succeeds with length 0, so the end pose becomes the start pose.
      if (i == 1) {
        DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, TARGET, __LINE__, "%s",
                            "Jogging outside the allowed area!");
        diag(0x090E0011u, 0x0C550145u, __LINE__, "");
        IObj* o = m_obj != nullptr ? m_obj->get() : nullptr;
        if (o != nullptr && o->getDiagnosis() != nullptr) o->getDiagnosis()->sendDiagnosis(FILE_NAME, TARGET, __LINE__);
        m_foundLength = 0.0;
        return JOB_OK;
      }
      double good = static_cast<double>(i - 1) * step;
      double bad = static_cast<double>(i) * step;
      // Bisection between the last accepted sample and the first refused one, with ref held fixed.
      // A step of 0.01 needs about 27 halvings. The result is taken from the accepted side, so it
      // never lies past the boundary.
      while (bad - good > 1e-10) {
        const double mid = 0.5 * (good + bad);
        r = axisValuesAt(mid, reachable, v);
        if (isMotionFailure(r)) return r;
        (reachable && !worse(ref, v) ? good : bad) = mid;
      }
      m_foundLength = good;
      return JOB_OK;
    }
    // Moving the reference along is what tightens the rule: ground once regained may not be given
    // up again.
    ref = v;
  }
  m_foundLength = static_cast<double>(n) * step;
  return JOB_OK;
}

// Shortens the target until the line from the start crosses no violated zone. The check returns a
// negative number for an error, 1 for a violation and 0 for a free line. Without safe zones the
// target stays as it is.
JobResult JobObjKinJog::adjustForSafeZones(const cmd::KinPose& start, cmd::KinPose& target) {
  ISafeZones* zones = m_safeZones != nullptr ? m_safeZones->get() : nullptr;
  if (zones == nullptr) return JOB_OK;
  std::uint32_t detail = 0;
  std::string zone;
  safe_zones::Uncovered uncovered;
  // A line from the start to itself tests the start point. The bisection below takes length 0 as
  // free, so a start already in violation has to be dealt with here, by not moving at all.
  std::int32_t r = zones->checkLinePCS(start.pos, start.pos, detail, zone, uncovered);
  if (r < 0) return static_cast<JobResult>(r);
  if (r == 1) {
    sendSafeZoneDiag(0x090A0011u, detail, zone, __LINE__);
    target = start;
    return JOB_OK;
  }
  r = zones->checkLinePCS(start.pos, target.pos, detail, zone, uncovered);
  if (r < 0) return static_cast<JobResult>(r);
  if (r == 0) return JOB_OK;
  double free = 0.0;
  double hi = m_foundLength;
  // The probes reuse detail and zone, so the values of the latest violation are kept apart for the
  // message.
  std::uint32_t lastDetail = detail;
  std::string lastZone = zone;
  if (m_foundLength > 1e-9) {
    // Halving works because a longer line contains every shorter one: once a length is violated,
    // greater lengths are too. The lengths are path lengths, hence the factor m_scale.
    while (hi - free > 1e-9) {
      const double c = 0.5 * (free + hi);
      const cmd::KinPose probe = moved(start, c * m_scale);
      r = zones->checkLinePCS(start.pos, probe.pos, detail, zone, uncovered);
      if (r < 0) return static_cast<JobResult>(r);
      if (r == 1) {
        hi = c;
        lastDetail = detail;
        lastZone = zone;
      } else {
        free = c;
      }
    }
  }
  target = moved(start, free * m_scale);
  // free is still exactly 0 only if no probe succeeded. A jog that is merely shortened stops
  // before the zone without a message.
  if (free == 0.0) sendSafeZoneDiag(0x090E0011u, lastDetail, lastZone, __LINE__);
  return JOB_OK;
}

// Sets the end pose twice: first a trial end at the full increment, which the search needs as a
// path to sample, then the end that limits and zones permit. If a step fails in between, the trial
// end remains in the geometry.
JobResult JobObjKinJog::calculateJogTargetPos() {
  IGeometryReadWrite* geo = m_geometry != nullptr ? m_geometry->get() : nullptr;
  if (geo == nullptr || m_jogData == nullptr) return JOB_E_NULL;
  const cmd::KinPoseInfo info = geo->getKinPoseInfo();
  const auto posBits = static_cast<std::uint8_t>(info.posCap);
  const auto oriCap = static_cast<std::uint8_t>(info.oriCap);
  // The counters start from zero because the job may run more than once on the same object.
  // Position bits 101, for example, then give the indices 0 and 2 and a count of 2.
  m_posCount = m_addCount = m_oriCount = 0;
  for (std::uint8_t i = 0; i < 3; ++i) {
    if ((posBits & (1u << i)) != 0) m_posIdx[m_posCount++] = i;
    if (oriCap != 0 && oriMasked(oriCap, i)) m_oriIdx[m_oriCount++] = i;
  }
  auto addAxis = [&info](std::size_t i) {
    return info.axisInfo[i] == cmd::AxisInfo::LIN_AXIS || info.axisInfo[i] == cmd::AxisInfo::ROT_AXIS;
  };
  for (std::uint8_t i = 6; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    if (addAxis(i)) m_addIdx[m_addCount++] = i;
  }
  const cfg::IKinCfg* kc = m_kinCfg != nullptr ? m_kinCfg->get() : nullptr;
  m_rot2Lin = kc != nullptr ? kc->getRot2LinConversionFactor() : 1.0;

  cmd::KinPose start;
  JobResult r = geo->getGeoKinPoseStart(start);
  if (isMotionFailure(r)) return r;
  const bundle_if::KinCmdJogDataT& jog = m_jogData->get();
  std::array<double, cmd::KIN_POSE_ADD_AXES> dir{};
  for (std::size_t i = 0; i < dir.size(); ++i) {
    if (!std::isfinite(jog.jogDir[i])) {
      diag(MAIN_PARAM, 0x0C550142u, __LINE__, "");
      return JOB_E_STEP_FAILED;
    }
    dir[i] = jog.jogDir[i];
  }
  // Tool directions are rotated into the frame of the start pose. This has to precede the masking
  // below, since the rotation mixes the components and a masked one could come back.
  if (jog.cos == cmd::kin::CmdTargetCOS::TCS) {
    const Eigen::Vector3d p = start.ori * Eigen::Vector3d(dir[0], dir[1], dir[2]);
    const Eigen::Vector3d o = start.ori * Eigen::Vector3d(dir[3], dir[4], dir[5]);
    for (int k = 0; k < 3; ++k) {
      dir[static_cast<std::size_t>(k)] = p[k];
      dir[static_cast<std::size_t>(k) + 3] = o[k];
    }
  }
  // Normalised twice on purpose. This call refuses a direction that is zero from the outset; the
  // second refuses one whose components are all ones the kinematics cannot move, with a different
  // detail code.
  if (!normalise(dir)) {
    diag(MAIN_PARAM, 0x0C550142u, __LINE__, "");
    return JOB_E_STEP_FAILED;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if ((posBits & (1u << i)) == 0) dir[i] = 0.0;
    if (!oriMasked(oriCap, i)) dir[i + 3] = 0.0;
  }
  for (std::size_t i = 6; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    if (!addAxis(i)) dir[i] = 0.0;
  }
  // Both lengths are taken after masking but before the second normalisation changes the vector.
  // For a jog with equal x and z-turn parts and x masked, both are 0.7071 and the orientation
  // share is 1.
  double whole = 0.0;
  for (double v : dir) whole += v * v;
  whole = std::sqrt(whole);
  const double oriPart = norm3(dir, 3);
  if (!normalise(dir)) {
    diag(MAIN_PARAM, 0x0C550148u, __LINE__, "");
    return JOB_E_STEP_FAILED;
  }
  m_direction = dir;
  m_oriShare = oriPart / whole;
  m_oriMove = oriPart > 1e-10;

  double incr = MAX_INCREMENT;
  cmd::ICmd* c = m_cmd != nullptr ? m_cmd->get() : nullptr;
  cmd::kin::IKinCmd* kcmd = c != nullptr ? c->toIKinCmd() : nullptr;
  // Only this command type brings its own increment. Other jogs aim for MAX_INCREMENT and are cut
  // back by the searches below.
  if (kcmd != nullptr && static_cast<std::uint32_t>(kcmd->getCmdType()) == CMD_TYPE_RELATIVE_JOG) {
    incr = jog.jogIncr;
    // An increment that is no number would make every pose of the path NaN.
    if (std::isnan(incr) || incr < 1e-10) {
      diag(MAIN_PARAM, 0x0C550143u, __LINE__, "");
      return JOB_E_STEP_FAILED;
    }
    if (incr > MAX_INCREMENT) {
      double limit = MAX_INCREMENT;
      double commanded = incr;
      const char* unit = "";
      positionsInKinUnit(m_obj != nullptr ? m_obj->get() : nullptr, limit, commanded, unit);
      char text[128];
      std::snprintf(text, sizeof(text), "limit: %0.3fm %s, commanded: %0.3f %s", limit, unit, commanded, unit);
      diag(MAIN_PARAM, 0x0C550144u, __LINE__, text);
      return JOB_E_STEP_FAILED;
    }
  }
  // Limits the turn to 180 degrees, beyond which the shorter way between the two orientations
  // would run in the opposite direction. With m_rot2Lin 0.01 and a share of 0.5 the increment is
  // at most 3.6.
  if (m_oriCount > 0 && m_oriMove) incr = std::fmin(incr, m_rot2Lin * 180.0 / m_oriShare);

  r = geo->setGeoKinPoseEnd(moved(start, incr));
  if (isMotionFailure(r)) return r;
  double length = 0.0;
  r = geo->getGeoIpoLength(length);
  if (isMotionFailure(r)) return r;
  // Written so that NaN ends here as well; the division below needs a length that is not zero.
  if (!(length >= 1e-12)) return JOB_OK;
  // Converts path lengths to increments. With an increment of 10 and a path length of 5 the scale
  // is 2, so a found length of 2.5 means moved(start, 5).
  m_scale = incr / length;

  // Samples roughly every 0.01, with at least three steps. A length of 0.055 gives 5 steps of
  // 0.011, a length of 0.005 gives 3.
  const std::size_t n = std::max<std::size_t>(3, static_cast<std::size_t>(length / 0.01));
  const double step = length / static_cast<double>(n);
  bool inside = false;
  // The start decides which search applies. From inside, the jog ends at the first limit; from
  // outside, it may still lead back in.
  r = isInside(0.0, 1e-13, inside);
  if (isMotionFailure(r)) return r;
  if (inside) {
    m_foundLength = length;
    for (std::size_t i = 1; i <= n; ++i) {
      const double s = static_cast<double>(i) * step;
      r = isInside(s, 1e-12, inside);
      if (isMotionFailure(r)) return r;
      if (inside) continue;
      double good = s - step;
      double bad = s;
      // good was found inside and bad outside, and each halving keeps it so. The length taken is
      // therefore one that passed the test.
      while (bad - good > 1e-10) {
        const double mid = 0.5 * (good + bad);
        r = isInside(mid, 1e-12, inside);
        if (isMotionFailure(r)) return r;
        (inside ? good : bad) = mid;
      }
      m_foundLength = good;
      break;
    }
  } else {
    r = searchOutside(length, n, step);
    if (isMotionFailure(r)) return r;
  }
  cmd::KinPose target = moved(start, m_foundLength * m_scale);
  r = adjustForSafeZones(start, target);
  if (isMotionFailure(r)) return r;
  return geo->setGeoKinPoseEnd(target);
}

// Without a singularity the position read from the earlier section is passed on unchanged. Missing
// geometry or command data leaves the output as it is, and the job still succeeds.
JobResult JobObjKinJog::handleSingularity() {
  FirstKinSingularityT* s = m_singularity != nullptr ? &m_singularity->getRef() : nullptr;
  if (s == nullptr || !s->found) {
    if (m_cmdKinPosition != nullptr) m_output.set(m_cmdKinPosition->get());
    return JOB_OK;
  }
  const cfg::IKinCfg* kc = m_kinCfg != nullptr ? m_kinCfg->get() : nullptr;
  const double eps = kc != nullptr ? kc->getFlatItems().getItem<double>(cfg::KinCfgFlatItemsEnum::SINGULARITY_EPSILON)
                                   : 0.01;
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, FILE_NAME, SINGULAR, __LINE__, "Found singularity at ipo %g (+/- %g) eps %g",
                      s->centre, s->halfWidth, eps);
  IGeometryReadWrite* geo = m_geometry != nullptr ? m_geometry->get() : nullptr;
  cmd::ICmd* c = m_cmd != nullptr ? m_cmd->get() : nullptr;
  cmd::kin::IKinCmd* kcmd = c != nullptr ? c->toIKinCmd() : nullptr;
  if (geo == nullptr || kcmd == nullptr) return JOB_OK;
  const bool pullBack = s->centre - s->halfWidth > eps + 1e-9;
  // A stretch that begins at the start leaves the jog where it is: the
  // output is the start, as for every jog that cannot move.
  const double at = pullBack ? s->centre - eps : 0.0;
  cmd::KinPose pose;
  // The pose has to be taken while the geometry still has its old end, because the parameter
  // refers to that path. If it cannot be computed, the end and the output both stay as they were.
  if (isMotionFailure(geo->getGeoKinPoseFromIpoParam(at, pose, PATH_REF_START))) return JOB_OK;
  if (pullBack) {
    s->found = false;
    (void)geo->setGeoKinPoseEnd(pose);
  }
  cmd::KinPose axes;
  // The output holds axis coordinates, so the pose goes through the backward transformation first.
  // If that fails, the previous output remains.
  if (!isMotionFailure(kcmd->runBwdTrafoJobList(pose, axes, cmd::CoordSys::PCS, cmd::CoordSys::ACS))) {
    m_output.set(axes);
  }
  if (pullBack) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, FILE_NAME, SINGULAR, __LINE__, "Updated jog position end to [%g, %g, %g] m",
                        pose.pos.x(), pose.pos.y(), pose.pos.z());
  }
  return JOB_OK;
}

}  // namespace motion::core::job
