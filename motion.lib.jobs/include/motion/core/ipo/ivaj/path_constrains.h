#pragma once
// Path limits at one position of a command's path from the axes' limits:
// the axis positions and their derivatives with respect to the path
// parameter from seven nearby poses, turned into bounds on the path
// velocity, acceleration, deceleration and jerks; and a trapezoidal
// reference velocity profile over the whole path.

#include <array>
#include <cstddef>
#include <functional>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

namespace motion::core::job {

struct AxsGeoData {
  double pos = 0.0;
  double d1 = 0.0;
  double d2 = 0.0;
  double d3 = 0.0;
};

// Laid out like ZoneLimits; add[0] carries the axis deceleration bound and
// add[2] the axis jerk-of-deceleration bound (before command limits and factor).
struct SinglePointData {
  ZoneLimits limits;
  std::array<AxsGeoData, cmd::KIN_POSE_ADD_AXES> axes{};
  double refVel = 0.0;
};

using PoseFunction = std::function<bool(double, cmd::KinPose&)>;

class ITrajectoryHelper {
 public:
  virtual ~ITrajectoryHelper() = default;
  virtual double getVel(double s) const = 0;
  virtual double getTotalWay() const = 0;
};

class TrajectoryHelper : public ITrajectoryHelper {
 public:
  void init(double totalWay, double vStart, double vEnd, double vMax, double acc, double dec);
  double getVel(double s) const override;
  double getTotalWay() const override { return m_totalWay; }

 private:
  friend struct job::TestAccess;
  double m_accPart{0.0};
  double m_constPart{0.0};
  double m_decPart{0.0};
  double m_totalWay{0.0};
  double m_vMax{0.0};
  double m_vStart{0.0};
  double m_vEnd{0.0};
  double m_acc{0.0};
  double m_dec{0.0};
};

class IPathConstrains {
 public:
  virtual ~IPathConstrains() = default;
  virtual void init(const PoseFunction& pose, const cmd::KinAxsCfgT* cfg, const ZoneLimits* cmdLimits, double factor,
                    const ITrajectoryHelper* reference) = 0;
  virtual bool calculate(double s, SinglePointData& point) = 0;
  virtual void setAxisConfig(const cmd::KinAxsCfgT* cfg) = 0;
};

class PathConstrains : public IPathConstrains {
 public:
  // For the axis derivatives alone (command transitions).
  void init(const PoseFunction& pose, const cmd::KinAxsCfgT* cfg, double length);
  void init(const PoseFunction& pose, const cmd::KinAxsCfgT* cfg, const ZoneLimits* cmdLimits, double factor,
            const ITrajectoryHelper* reference) override;
  bool calculate(double s, SinglePointData& point) override;
  void setAxisConfig(const cmd::KinAxsCfgT* cfg) override { m_cfg = cfg; }
  // Positions and derivatives of the used axes at s in [0, L]; false when a
  // pose of the stencil could not be made.
  bool calcAllAxesPositionsAndDerivatives(double s, std::array<AxsGeoData, cmd::KIN_POSE_ADD_AXES>& axes);

 private:
  friend struct job::TestAccess;
  struct Stencil {
    double h;
    double w;
    double W;
    double k;
  };
  [[gnu::visibility("hidden")]] static Stencil stencilFor(double length);
  // First, second and third derivative of one axis from its seven samples
  // y[0..6] spaced h apart.
  static void calcAxisDerivativesNum(const double (&y)[7], double h, AxsGeoData& d);
  void calcVelPathConstraints(SinglePointData& point) const;
  void calcAccPathConstraints(SinglePointData& point) const;
  void calcJrkPathConstraints(SinglePointData& point) const;

  PoseFunction m_pose;
  const cmd::KinAxsCfgT* m_cfg{nullptr};
  const ITrajectoryHelper* m_reference{nullptr};
  std::array<std::size_t, cmd::KIN_POSE_ADD_AXES> m_used{};
  std::size_t m_usedCount{0};
  const ZoneLimits* m_cmdLimits{nullptr};
  double m_factor{1.0};
  double m_length{0.0};
};

}  // namespace motion::core::job
