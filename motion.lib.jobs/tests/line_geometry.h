/*
 * Poses, tangents and position lengths are computed from the two public end poses at call time, so
 * moving an end through a setter or directly takes effect on the next query. Only the position is
 * interpolated; orientation and axis values are those of the start along the whole line. Tests
 * steer it by setting the ends, the reported path types and the result code that makes a pose
 * query fail.
 */
#pragma once
// A straight path between two poses, parameterised by its length, whose
// ends can be moved: unit tangent, no curvature.

#include <limits>

#include "path_dyn_fixture.h"

namespace jobs_test {

// A line from start to end, parameterised by its length.
class LineGeo : public LengthGeometry, public job::IGeometryReadWrite {
 public:
  LineGeo() : LengthGeometry(0.0) {}
  // The parameter is not clamped: from (0,0,0) to (1,0,0), s = 0.5 gives x = 0.5 and s = 2 gives x
  // = 2. Coinciding ends return the start, which avoids dividing by zero.
  cmd::KinPose at(double s) const {
    cmd::KinPose p = start;
    const double l = (end.pos - start.pos).norm();
    if (l > 0.0) p.pos = start.pos + (end.pos - start.pos) * (s / l);
    return p;
  }
  job::JobResult getGeoKinPoseFromIpoParam(double s, cmd::KinPose& p, job::PathReference) override {
    if (poseFromIpoResult != 0u) {
      // What a refused pose leaves behind is nothing to use.
      p.pos = Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
      return poseFromIpoResult;
    }
    return p = at(s), 0u;
  }
  // A nonzero value makes only getGeoKinPoseFromIpoParam fail; the start, end and derivative
  // queries still answer 0.
  job::JobResult poseFromIpoResult{0u};
  job::JobResult getGeoKinPoseStart(cmd::KinPose& p) const override { return p = start, 0u; }
  job::JobResult getGeoKinPoseEnd(cmd::KinPose& p) const override { return p = end, 0u; }
  job::JobResult getGeoDerivFromIpoParam(double, cmd::KinPose& p, job::DerivOrder o, job::PathReference) override {
    p = cmd::KinPose{};
    // The orientation is constant, so its derivative is the zero quaternion and not an identity
    // rotation.
    p.ori = Eigen::Quaterniond(0, 0, 0, 0);
    const double l = (end.pos - start.pos).norm();
    // From (0,0,0) to (3,4,0) the length is 5 and the tangent (0.6, 0.8, 0). Higher orders and a
    // zero length skip this assignment.
    if (o == math::DERIV_1 && l > 0.0) p.pos = (end.pos - start.pos) / l;
    return 0u;
  }
  job::JobResult getGeoKinPoseDerivsAllFromIpoParam(double a, job::KinPoseAndDerivs& p, job::DerivOrder o, job::PathReference r) override {
    return LengthGeometry::getGeoKinPoseDerivsAllFromIpoParam(a, p, o, r);
  }
  job::JobResult getGeoPathLength(double& l) override { return getGeoIpoLength(l); }
  job::JobResult getGeoIpoLength(double& l) override { return l = (end.pos - start.pos).norm(), 0u; }
  job::JobResult getGeoPosPathLength(double& l) override { return getGeoIpoLength(l); }
  job::JobResult getGeoOriPathLength(double& l) override { return l = 0.0, 0u; }
  job::JobResult getGeoAddAxesPathLength(double& l) override { return l = 0.0, 0u; }
  std::uint32_t getGeoPosPathType() const override { return types[0]; }
  std::uint32_t getGeoOriPathType() const override { return types[1]; }
  std::uint32_t getGeoAddAxesPathType() const override { return types[2]; }
  cmd::KinPoseInfo getKinPoseInfo() const override { return info; }
  double getRotToLinFactor() const override { return 1.0; }
  job::JobResult getFlagPosMove(bool& m) override { return m = true, 0u; }
  job::JobResult getFlagOriMove(bool& m) override { return m = false, 0u; }
  job::JobResult getFlagAddAxesMove(bool& m) override { return m = false, 0u; }
  job::JobResult setGeoKinPoseStart(const cmd::KinPose& p) override { return start = p, 0u; }
  job::JobResult setGeoKinPoseEnd(const cmd::KinPose& p) override { return end = p, 0u; }
  job::IGeoPos* getGeoPosItf() const override { return nullptr; }
  job::IGeoOri* getGeoOriItf() const override { return nullptr; }
  job::IGeoAddAxes* getGeoAddAxesItf() const override { return nullptr; }
  double getParSubPosByPar(double p) override { return p; }
  double getParSubOriByPar(double p) override { return p; }
  double getParSubAddAxesByPar(double p) override { return p; }
  cmd::KinPose start;
  cmd::KinPose end;
  cmd::KinPoseInfo info;
  // Order: position, orientation, additional axes.
  std::uint32_t types[3] = {1, 1, 1};
};

}  // namespace jobs_test
