#pragma once
// Commands in a buffer for the path-dynamics tests: frames linked to their
// older and newer neighbours, each command with its own job-data handler,
// and axis configurations with chosen limits.

#include <atomic>
#include <memory>
#include <vector>

#include <cmath>
#include <functional>
#include <string>

#include "axis_fixture.h"
#include "kin_cmd_defaults.h"
#include "zone_fixture.h"
#include "kin_fixture.h"
#include "motion/core/ipo/ivaj/path_constrains.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "cmd_stub.h"
#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"

namespace jobs_test {

// A path in axis coordinates: joint values of the used axes at s.
struct AxisPath {
  double length = 1.0;
  std::size_t axes = 2;
  std::function<void(double, double*)> joints;
};

// A straight line in three Cartesian axes, each one an axis.
inline AxisPath cartesianLine(const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
  AxisPath p;
  p.length = (to - from).norm();
  p.axes = 3;
  const Eigen::Vector3d dir = (to - from) / p.length;
  p.joints = [from, dir](double s, double* q) {
    for (int i = 0; i < 3; ++i) q[i] = from[i] + s * dir[i];
  };
  return p;
}

// A circle of radius r about c, run counter-clockwise from angle phi0, by a
// two-link arm l1, l2 in its elbow-up configuration (axes 0 and 1).
inline AxisPath scaraCircle(double l1, double l2, const Eigen::Vector2d& c, double r, double phi0, double turn) {
  AxisPath p;
  p.length = r * turn;
  p.axes = 2;
  p.joints = [=](double s, double* q) {
    const double phi = phi0 + s / r;
    const double x = c.x() + r * std::cos(phi);
    const double y = c.y() + r * std::sin(phi);
    const double cq2 = std::clamp((x * x + y * y - l1 * l1 - l2 * l2) / (2.0 * l1 * l2), -1.0, 1.0);
    const double q2 = std::acos(cq2);
    q[0] = std::atan2(y, x) - std::atan2(l2 * std::sin(q2), l1 + l2 * cq2);
    q[1] = q2;
  };
  return p;
}

inline job::PoseFunction poseOf(const AxisPath& path) {
  return [path](double s, cmd::KinPose& pose) {
    if (!(s >= -1e-6 && s <= path.length + 1e-6)) return false;
    path.joints(std::clamp(s, 0.0, path.length), pose.addAxes.data());
    return true;
  };
}

struct AxisLimits {
  double vel, acc, dec, jrkAcc, jrkDec;
};

// Axis configurations of the kernel with chosen limits in slots 0..n-1.
class AxisCfgs {
 public:
  explicit AxisCfgs(const std::vector<AxisLimits>& limits) {
    for (std::size_t i = 0; i < limits.size(); ++i) {
      cfgs.push_back(std::make_unique<cfg::AxsCfg>(&diag, &stateMachine));
      set(i, limits[i]);
      record.cfg[i] = cfgs.back().get();
    }
  }
  void set(std::size_t i, const AxisLimits& l) {
    cfg::AxsCfg& c = *cfgs[i];
    c.setLimVelPos(l.vel);
    c.setLimVelNeg(l.vel);
    c.setLimAcc(l.acc);
    c.setLimDec(l.dec);
    c.setLimJerkAcc(l.jrkAcc);
    c.setLimJerkDec(l.jrkDec);
  }
  RecordingDia diag;
  ConfigState stateMachine;
  std::vector<std::unique_ptr<cfg::AxsCfg>> cfgs;
  job::KinAxsCfgRecord record;
};

// The interpolation length of a path, nothing else.
class LengthGeometry : public job::IGeometryRead {
 public:
  explicit LengthGeometry(double l) : length(l) {}
  job::JobResult getGeoKinPoseFromIpoParam(double, cmd::KinPose&, job::PathReference) override { return 0; }
  job::JobResult getGeoKinPoseStart(cmd::KinPose&) const override { return 0; }
  job::JobResult getGeoKinPoseEnd(cmd::KinPose&) const override { return 0; }
  job::JobResult getGeoDerivFromIpoParam(double, cmd::KinPose&, job::DerivOrder, job::PathReference) override {
    return 0;
  }
  job::JobResult getGeoKinPoseDerivsAllFromIpoParam(double, job::KinPoseAndDerivs&, job::DerivOrder,
                                                    job::PathReference) override {
    return 0;
  }
  job::JobResult getGeoPathLength(double& l) override { return l = length, 0u; }
  job::JobResult getGeoIpoLength(double& l) override { return l = length, lengthResult; }
  job::JobResult getGeoPosPathLength(double& l) override { return l = length, 0u; }
  job::JobResult getGeoOriPathLength(double& l) override { return l = oriLength, 0u; }
  job::JobResult getGeoAddAxesPathLength(double& l) override { return l = 0.0, 0u; }
  std::uint32_t getGeoPosPathType() const override { return 0; }
  std::uint32_t getGeoOriPathType() const override { return 0; }
  std::uint32_t getGeoAddAxesPathType() const override { return 0; }
  cmd::KinPoseInfo getKinPoseInfo() const override { return {}; }
  double getRotToLinFactor() const override { return 1.0; }
  job::JobResult getFlagPosMove(bool& m) override { return m = true, 0u; }
  job::JobResult getFlagOriMove(bool& m) override { return m = oriMove, 0u; }
  job::JobResult getFlagAddAxesMove(bool& m) override { return m = false, 0u; }
  double length;
  job::JobResult lengthResult = 0;
  bool oriMove = false;
  double oriLength = 0.0;
};

// A kinematics command over an axis path: its geometry list writes the
// joint values at the interpolated length into KinematicsPos.
class PathCmd : public CmdStub, public kin_test::KinCmdDefaults {
 public:
  explicit PathCmd(AxisPath p) : path(std::move(p)), geometry(path.length) {
    frame.command = this;
    geoPtr.set(&geometry);
  }
  cmd::ICmdFrame* getFrame() const override { return &frame; }
  job::IJobDataHandler* getJobDataHandler() const override { return &handler; }
  cmd::kin::IKinCmd* toIKinCmd() override { return this; }
  const cmd::kin::IKinCmd* toIKinCmd() const override { return this; }
  cmd::ICmd* toICmd() override { return this; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(2); }
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    if (fwdResult != 0) return fwdResult;
    out = in;
    return 0;
  }
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    out = in;
    return 0;
  }
  std::uint32_t runGeometryJobList(double s) override {
    ++geometryRuns;
    // The geometry answers slightly beyond its ends (numerical derivatives).
    if (!std::isfinite(s) || s < -1e-5 || s > path.length + 1e-5) return 0xF0000004u;
    path.joints(s, kinPos.getRef().addAxes.data());
    return 0;
  }
  // The geometry at s without touching the cyclic output.
  std::uint32_t runGeometryJobListReentrant(double s, cmd::KinPose& pose, cmd::CoordSys) override {
    if (reentrantResult != 0) return reentrantResult;
    if (!std::isfinite(s) || s < -1e-5 || s > path.length + 1e-5) return 0xF0000004u;
    pose = cmd::KinPose{};
    path.joints(s, pose.addAxes.data());
    return 0;
  }
  job::IJobObject* getJobObject(const char* id) const override {
    for (job::IJobObject* j : jobObjects) {
      if (j != nullptr && std::string(j->getID()) == id) return j;
    }
    return nullptr;
  }
  const char* getCmdName() const override { return "path"; }
  cmd::kin::COSChangeCounter getCOSChangeCounter() const override { return cosCounter; }
  AxisPath path;
  cmd::kin::COSChangeCounter cosCounter;
  std::uint32_t reentrantResult = 0;
  cmd::CmdResult fwdResult = 0;
  LengthGeometry geometry;
  std::vector<job::IJobObject*> jobObjects;
  mutable LinkedFrame frame;
  mutable job::JobDataHandler handler;
  NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata> geoPtr{nullptr};
  job::JobNamedType<cmd::KinPose, KinematicsPos___t> kinPos;
  int geometryRuns = 0;
};

}  // namespace jobs_test
