/*
 * Gives the geometry tests numeric references and a controllable feed group. centralDiff samples a
 * geometry on both sides of a parameter and turns the two samples into a slope, with angularRate
 * handling the orientation at order 1. FeedGroupDouble keeps its group in memory and records what
 * a handler does to it, for the test to read afterwards.
 */
#pragma once
// Shared helpers of the geometry tests: seeded random cases, central
// differences of a geometry, and a feed group double.

#include <cmath>
#include <random>

#include <Eigen/Geometry>

#include "motion/core/job/geometry/geometry_handler.h"
#include "motion/core/job/job_result.h"

namespace geo_test {

using namespace motion::core;
using namespace motion::core::job;

inline constexpr unsigned kSeed = 20261219u;

// Angular rate (parent frame, rad per unit) that turns a into b over span.
inline Eigen::Vector3d angularRate(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b, double span) {
  // d is the turn applied on the left, b = d * a, so its axis lies in the parent frame. The
  // conjugate stands for the inverse only while a has unit length.
  Eigen::Quaterniond d = b * a.conjugate();
  // q and -q are the same turn; w >= 0 picks the form of at most 180 degrees. Otherwise two close
  // poses of opposite sign would give almost a full turn.
  if (d.w() < 0.0) {
    d.coeffs() = -d.coeffs();
  }
  const double s = d.vec().norm();
  if (s == 0.0) {
    return Eigen::Vector3d::Zero();
  }
  // atan2 stays accurate for the tiny turns between two samples, where acos(w) loses digits.
  const double angle = 2.0 * std::atan2(s, d.w());
  return d.vec() / s * (angle / span);
}

// Derivative of order k at ipoPar by central difference of order k-1.
inline cmd::KinPose centralDiff(IGeometryRead& g, double ipoPar, int k, double h) {
  cmd::KinPose a;
  cmd::KinPose b;
  cmd::KinPose out;
  if (k == 1) {
    g.getGeoKinPoseFromIpoParam(ipoPar - h, a, PATH_REF_START);
    g.getGeoKinPoseFromIpoParam(ipoPar + h, b, PATH_REF_START);
    out.pos = (b.pos - a.pos) / (2.0 * h);
    const Eigen::Vector3d w = angularRate(a.ori, b.ori, 2.0 * h);
    out.ori = Eigen::Quaterniond(0.0, w.x(), w.y(), w.z());
  } else {
    // Higher orders difference the geometry's own derivative one order down, so rounding is not
    // amplified by repeated differencing. A match at order k therefore relies on order k-1 being
    // right.
    g.getGeoDerivFromIpoParam(ipoPar - h, a, static_cast<DerivOrder>(k - 1), PATH_REF_START);
    g.getGeoDerivFromIpoParam(ipoPar + h, b, static_cast<DerivOrder>(k - 1), PATH_REF_START);
    out.pos = (b.pos - a.pos) / (2.0 * h);
    out.ori = Eigen::Quaterniond(0.0, (b.ori.x() - a.ori.x()) / (2.0 * h), (b.ori.y() - a.ori.y()) / (2.0 * h),
                                 (b.ori.z() - a.ori.z()) / (2.0 * h));
  }
  for (std::size_t i = 0; i < out.addAxes.size(); ++i) {
    out.addAxes[i] = (b.addAxes[i] - a.addAxes[i]) / (2.0 * h);
  }
  return out;
}

class FeedGroupDouble : public IJobObjFeedGroup {
 public:
  explicit FeedGroupDouble(FeedGroup fg) : m_fg(fg) {}
  JobResult stripKinPose(cmd::KinPose&) override { return JOB_OK; }
  JobResult checkPartOfFeedGroup(bool& part, KinPoseSubset subset) const override {
    part = subset == SUBSET_POS || (subset == SUBSET_ORI && (m_fg == FG_XYZ_O || m_fg == FG_XYZ_O_A)) ||
           (subset == SUBSET_ADD_AXES && (m_fg == FG_XYZ_A || m_fg == FG_XYZ_O_A));
    return JOB_OK;
  }
  JobResult overwriteFeedGroup(FeedGroup fg) override {
    m_fg = fg;
    return JOB_OK;
  }
  JobResult addToFeedGroup(KinPoseSubset subset) override {
    // Counts each call, even one that leaves the group as it was.
    ++adds;
    if (subset == SUBSET_ORI) {
      m_fg = m_fg == FG_XYZ ? FG_XYZ_O : m_fg == FG_XYZ_A ? FG_XYZ_O_A : m_fg;
    } else if (subset == SUBSET_ADD_AXES) {
      m_fg = m_fg == FG_XYZ ? FG_XYZ_A : m_fg == FG_XYZ_O ? FG_XYZ_O_A : m_fg;
    }
    return JOB_OK;
  }
  JobResult mergeFeedGroupToKinPoseInfo(cmd::KinPoseInfo&) const override { return JOB_OK; }
  void setFlagExtendedFG(bool e) override { extended = e; }
  bool getFlagExtendedFG() const override { return extended; }
  void setFactorExtendedFG(double f) override { factor = f; }
  double getFactorExtendedFG() const override { return factor; }

  FeedGroup feedGroup() const { return m_fg; }
  bool extended{false};
  double factor{0.0};
  int adds{0};

 private:
  FeedGroup m_fg;
};

}  // namespace geo_test
