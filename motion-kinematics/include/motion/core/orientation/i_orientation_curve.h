#pragma once
// An orientation curve over a path position, with boundary conditions on
// orientation, angular velocity and angular acceleration at both ends.

#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/joint_trafo/jnt_trafo_result.h"
#include "motion/core/math/math_basic.h"

namespace motion::core::orientation {

using joint_trafo::JntTrafoResult;

// One boundary condition at path position s.
struct OrientationCurveBoundCond {
  enum Kind : std::uint32_t {
    ORIENTATION = 0,
    FIRST_DERIVATIVE = 1,   // angular velocity, rad per length unit, parent frame
    SECOND_DERIVATIVE = 2,  // angular acceleration, rad per length unit^2, parent frame
  };
  double s{0.0};
  Kind kind{ORIENTATION};
  // Kind 0: a unit quaternion; kinds 1, 2: x, y, z hold the vector, w is ignored.
  Eigen::Quaterniond value{Eigen::Quaterniond::Identity()};
};

class IOrientationCurve {
 public:
  virtual ~IOrientationCurve() = default;
  virtual JntTrafoResult prepare(std::vector<OrientationCurveBoundCond> const& conds, double wayMax) = 0;
  virtual JntTrafoResult getOri(double s, Eigen::Quaterniond& q) const = 0;
  virtual JntTrafoResult getOriDeriv(double s, math::DerivOrder order, cmd::OriAndOriDerivs& out) const = 0;
  virtual JntTrafoResult getWayMax(double& wayMax) const = 0;
};

}  // namespace motion::core::orientation
