#pragma once
// Spherical linear interpolation of an orientation about one fixed axis at a
// constant rate; the path parameter is the angle already rotated, in degrees.

#include <cstdint>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/joint_trafo/jnt_trafo_result.h"

namespace motion::core::orientation {

using joint_trafo::JntTrafoResult;

// One object per move, owned by the job that created it. Reading operations
// may recalculate lazily and so write the object: not for concurrent use.
class SlerpInterpolation {
 public:
  SlerpInterpolation() = default;
  virtual ~SlerpInterpolation() = default;
  SlerpInterpolation(SlerpInterpolation const&) = default;
  SlerpInterpolation& operator=(SlerpInterpolation const&) = default;

  // Orientation after phi degrees of rotation from the start; 0x00170001
  // when phi lies outside [0, delta angle] (extrapolated).
  virtual JntTrafoResult interpolate(double phi, Eigen::Quaterniond& q);
  // out[0] the orientation; out[1] (order >= 1) the first derivative per
  // degree, out[2], out[3] (order >= 2, 3) zero. Entries above order are
  // not written.
  virtual JntTrafoResult interpolateWithDeriv(double phi, std::uint64_t order,
                                              Eigen::Quaterniond (&out)[4]);
  // Total rotation angle in degrees (0 to 360).
  virtual double getDeltaAngle();
  virtual void setOriStart(Eigen::Quaterniond const& q);
  virtual void setOriEnd(Eigen::Quaterniond const& q);
  virtual Eigen::Quaterniond getOriStart() const;
  virtual Eigen::Quaterniond getOriEnd() const;
  // Moves the start phi degrees along the rotation.
  virtual JntTrafoResult shiftOriStart(double phi);
  // Moves the end phi degrees beyond the current end.
  virtual JntTrafoResult shiftOriEnd(double phi);
  virtual void setOriMode(cmd::OriMode mode);

  void recalculateInternalRotationParameters();

 private:
  void recalculateIfNeeded() {
    if (m_recalc) {
      recalculateInternalRotationParameters();
    }
  }

  Eigen::Quaterniond m_start{Eigen::Quaterniond::Identity()};
  Eigen::Quaterniond m_end{Eigen::Quaterniond::Identity()};
  Eigen::Vector3d m_axis{Eigen::Vector3d::UnitX()};  // unit axis in the start's frame
  double m_angle{0.0};                                // rad, 0 to 2 pi
  double m_rate[4]{0.0, 0.0, 0.0, 0.0};              // rad per degree, parent frame; last stays 0
  bool m_recalc{true};
  cmd::OriMode m_mode{0};
  bool m_longWay{false};
};

}  // namespace motion::core::orientation

// Creates an object in the identity state; the caller owns it and deletes it
// through the virtual destructor. Null when out of memory.
extern "C" motion::core::orientation::SlerpInterpolation* getSlerpInterpolationObject();
