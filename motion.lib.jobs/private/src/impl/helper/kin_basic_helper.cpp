/*
 * Writes poses into flat double arrays and approximates the Cartesian path of an axis-space move
 * by a chain of straight lines. getSafeZoneLinesForACSMotion drives the second task:
 * createInitialSegments lays down three lines, then processSegment halves a line at its axis
 * midpoint as long as the transformed midpoint lies too far off the chord. Axis values travel in
 * addAxes beside the Cartesian position, because each further split interpolates the axes and not
 * the positions.
 */
#include "motion/core/helper/kin_basic_helper.h"

#include <cmath>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/job_result.h"
#include "motion/core/orientation/orientation.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/helper/kin_basic_helper";
constexpr double kMaxDeviation = 0.001;
// Lines with a chord shorter than this are accepted without a midpoint test, which ends the
// refinement where the path stays curved.
constexpr double kMinSegmentLength = 0.005;
// A move that needs more lines than the bound is refused as a full
// resource, with the data layer's code for it, not as a malformed request.
constexpr std::uint32_t kLinesFull = 0x80010018u;

// Only addAxes is filled; position and orientation mean nothing until doFwdTrafoACStoPCS has run
// on the pose.
cmd::KinPose axisPose(const double* axes) {
  cmd::KinPose p;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    p.addAxes[i] = axes[i];
  }
  return p;
}

std::uint32_t traceTrafoFailure(std::uint32_t r, std::uint32_t line) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "getSafeZoneLinesForACSMotion", line,
                      "KinBasicHelper::getSafeZoneLinesForACSMotion: forward trafo failed with error code 0x%x", r);
  return r;
}
}  // namespace

void KinBasicHelper::patchPose2(double* out, const cmd::KinPose& pose, cmd::PosCap posCap, cmd::OriCap oriCap,
                                orientation::EulerConvention convention, const orientation::OriHints* hints) {
  (void)hints;
  // Entries 0 to 5 belong to position and Euler angles and are written below, so the copy of the
  // axes starts at 6.
  for (std::size_t i = 6; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    out[i] = pose.addAxes[i];
  }
  // The capability is used as a bit mask, bit 0 for the first coordinate. A mask of 5 writes
  // coordinates 0 and 2 and sets coordinate 1 to 0.0.
  const auto bits = static_cast<std::uint8_t>(posCap);
  for (int c = 0; c < 3; ++c) {
    out[static_cast<std::size_t>(c)] = (bits & (1u << c)) != 0 ? pose.pos[c] : 0.0;
  }
  out[3] = out[4] = out[5] = 0.0;
  if (oriCap != cmd::OriCap::NO_ORI) {
    orientation::Orientation o;
    o.initFromQuaternion(pose.ori);
    const Eigen::Vector3d a = orientation::EulerAngles::fromOrientation(convention, o).getAngles();
    out[3] = a.x();
    out[4] = a.y();
    out[5] = a.z();
  }
}

void KinBasicHelper::patchPose(double* out, const cmd::KinPose& pose, cmd::OriCap oriCap,
                               orientation::EulerConvention convention) {
  patchPose2(out, pose, cmd::PosCap::POS_3D, oriCap, convention, nullptr);
}

void KinBasicHelper::readFromKinPoseToDoubleArray(double* out, const cmd::KinPose& pose, bool raw,
                                                  cmd::PosCap posCap, cmd::OriCap oriCap,
                                                  orientation::EulerConvention convention,
                                                  const orientation::OriHints* hints) {
  if (raw) {
    for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
      out[i] = pose.addAxes[i];
    }
    return;
  }
  patchPose2(out, pose, posCap, oriCap, convention, hints);
}

std::uint32_t KinBasicHelper::doFwdTrafoACStoPCS(cmd::kin::IKinCmd* cmd, cmd::KinPose& pose) {
  if (cmd == nullptr) {
    return JOB_E_NULL;
  }
  // The pose is input and output of the transformation, so the input is a separate copy. It also
  // keeps the axis values that are put back below.
  const cmd::KinPose copy = pose;
  const std::uint32_t r = cmd->runFwdTrafoJobList(copy, pose, cmd::CoordSys::ACS, cmd::CoordSys::PCS);
  if (isMotionFailure(r)) {
    return r;
  }
  // Coordinates the kinematics cannot form come as NaN markers.
  for (int c = 0; c < 3; ++c) {
    // A NaN left in place would make every length and deviation comparison in processSegment
    // false, and the line would never be split.
    if (std::isnan(pose.pos[c])) {
      pose.pos[c] = 0.0;
    }
  }
  // The axis values must survive the transformation, since processSegment halves lines between the
  // addAxes of their end points.
  pose.addAxes = copy.addAxes;
  return r;
}

// Measures the distance of p from the infinite line through a and b, using positions only. With a
// = (0,0,0), b = (2,0,0) and p = (1,0.5,0) the foot point is (1,0,0) and the result 0.5. If a and
// b coincide, d stays zero and the result is the distance from p to a.
double KinBasicHelper::calculateDeviation(const cmd::KinPose& a, const cmd::KinPose& b, const cmd::KinPose& p) {
  Eigen::Vector3d d = b.pos - a.pos;
  const double n = d.norm();
  if (n > 0.0) {
    d /= n;
  }
  const double t = (p.pos - a.pos).dot(d);
  return (p.pos - (a.pos + t * d)).norm();
}

std::uint32_t KinBasicHelper::processSegment(cmd::kin::IKinCmd* cmd, SafeZoneLines& lines, std::size_t index,
                                             double maxDeviation, double minLength, bool& split) {
  split = false;
  if (index >= lines.size()) {
    return JOB_E_WRONG_TYPE;
  }
  // Taken by value: the list entry's end is overwritten and the list may reallocate before
  // line.end is used for the second half.
  const cmd::SafeZoneLineT line = lines[index];
  if ((line.end.pos - line.start.pos).norm() < minLength) {
    return JOB_OK;
  }
  PoseArray mid{};
  for (std::size_t i = 0; i < mid.size(); ++i) {
    mid[i] = line.start.addAxes[i] + 0.5 * (line.end.addAxes[i] - line.start.addAxes[i]);
  }
  cmd::KinPose m = axisPose(mid.data());
  const std::uint32_t r = doFwdTrafoACStoPCS(cmd, m);
  if (isMotionFailure(r)) {
    return traceTrafoFailure(r, __LINE__);
  }
  if (calculateDeviation(line.start, line.end, m) > maxDeviation) {
    // Tested before the list is touched, so a refusal leaves the chain without a half-done split.
    if (lines.size() >= kMaxAcsSafeZoneLines) {
      return kLinesFull;
    }
    // The first half stays at index and the second goes right behind it. Both share m, so the
    // chain keeps its order and has no gaps.
    lines[index].end = m;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index) + 1, cmd::SafeZoneLineT{m, line.end});
    split = true;
  }
  return JOB_OK;
}

std::uint32_t KinBasicHelper::createInitialSegments(const cmd::KinPose& start, const cmd::KinPose& end,
                                                    cmd::kin::IKinCmd* cmd, SafeZoneLines& lines) {
  cmd::KinPose p[4];
  for (int k = 0; k < 4; ++k) {
    PoseArray axes{};
    for (std::size_t i = 0; i < axes.size(); ++i) {
      const double d = end.addAxes[i] - start.addAxes[i];
      // The outer points take the given axis values exactly, free of rounding; a move from 0 to 9
      // gives 0, 3, 6 and 9. With one starting line, a path that crosses its chord at the midpoint
      // would show no deviation and never be split.
      axes[i] = k == 0 ? start.addAxes[i] : k == 3 ? end.addAxes[i] : start.addAxes[i] + d * k / 3.0;
    }
    p[k] = axisPose(axes.data());
  }
  std::uint32_t first = JOB_OK;
  // All four points are transformed even after a failure. The first failure is the one returned,
  // and no line is appended then.
  for (auto& pose : p) {
    const std::uint32_t r = doFwdTrafoACStoPCS(cmd, pose);
    if (isMotionFailure(r) && !isMotionFailure(first)) {
      first = r;
    }
  }
  if (isMotionFailure(first)) {
    return traceTrafoFailure(first, __LINE__);
  }
  lines.push_back({p[0], p[1]});
  lines.push_back({p[1], p[2]});
  lines.push_back({p[2], p[3]});
  return JOB_OK;
}

std::uint32_t KinBasicHelper::getSafeZoneLinesForACSMotion(const double* start, const double* end,
                                                           cmd::kin::IKinCmd* cmd, SafeZoneLines& lines) {
  lines.clear();
  if (cmd == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "getSafeZoneLinesForACSMotion", __LINE__,
                        "KinBasicHelper::getSafeZoneLinesForACSMotion: Invalid kinematics command pointer");
    return JOB_E_NULL;
  }
  bool moves = false;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    if (std::fabs(end[i] - start[i]) >= 1e-12) {
      moves = true;
    }
  }
  // An empty list together with JOB_OK means that no axis moves, not that the lines could not be
  // formed.
  if (!moves) {
    return JOB_OK;
  }
  std::uint32_t r = createInitialSegments(axisPose(start), axisPose(end), cmd, lines);
  if (isMotionFailure(r)) {
    return r;
  }
  std::size_t j = 0;
  // The index moves on only when the line at j was kept, so after a split the shorter first half
  // is tested again. The size is read anew in each pass because splits lengthen the list.
  while (j < lines.size()) {
    bool split = false;
    r = processSegment(cmd, lines, j, kMaxDeviation, kMinSegmentLength, split);
    if (isMotionFailure(r)) {
      // The lines found so far stay in the list, so its content counts only when the result is no
      // failure.
      return r;
    }
    if (!split) {
      ++j;
    }
  }
  return JOB_OK;
}

}  // namespace motion::core::job
