#pragma once
// Rigid coordinate transformation between a frame and its parent, applied
// to whole kinematic poses: translation, rotation (unit quaternion) and one
// offset per additional-axis coordinate.

#include <array>
#include <cstdint>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/joint_trafo/jnt_trafo_result.h"

namespace motion::core::geo {

using joint_trafo::JntTrafoResult;

// 0: the transformation as given; any other value its inverse.
enum TrafoDirection : std::uint32_t {
  TRAFO_DIRECTION_AS_GIVEN = 0,
  TRAFO_DIRECTION_INVERSE = 1,
};

// Created by getAffineCoordTrafoObject and owned by the caller. The
// transformations are const and may run concurrently; init must not run
// concurrently with them. Nothing allocates or locks.
class AffineCoordTrafo {
 public:
  AffineCoordTrafo() = default;
  virtual ~AffineCoordTrafo() = default;
  AffineCoordTrafo(AffineCoordTrafo const&) = default;
  AffineCoordTrafo& operator=(AffineCoordTrafo const&) = default;

  // Stores c, then as the four-argument form. c is kept only on success.
  virtual JntTrafoResult init(Eigen::Vector3d const& t, Eigen::Quaterniond const& q, double const* offsets,
                              cmd::OriCap c, TrafoDirection dir);
  // q is normalised. Refused (0xF0170010, object unchanged) for a zero
  // quaternion, a null offset array or values that are not finite.
  virtual JntTrafoResult init(Eigen::Vector3d const& t, Eigen::Quaterniond const& q, double const* offsets,
                              TrafoDirection dir);
  // Parent to frame, by the capabilities of the kinematics.
  virtual JntTrafoResult fwdTrafoCapability(cmd::KinPose const& in, cmd::KinPose& out,
                                            cmd::KinCapabilitiesT const& caps) const;
  // Frame to parent; coordinates outside posCap become NaN.
  virtual JntTrafoResult bwdTrafoCapability(cmd::KinPose const& in, cmd::KinPose& out,
                                            cmd::KinCapabilitiesT const& caps) const;
  // Parent to frame (direction 0); in and out may be the same record.
  virtual JntTrafoResult fwdTrafo(cmd::KinPose const& in, cmd::KinPose& out) const;
  // Frame to parent (direction 0); in and out may be the same record.
  virtual JntTrafoResult bwdTrafo(cmd::KinPose const& in, cmd::KinPose& out) const;

  bool applyRotToPos(cmd::KinCapabilitiesT const& caps) const;
  bool applyRotToOri(cmd::KinCapabilitiesT const& caps) const;

 private:
  Eigen::Vector3d m_t{Eigen::Vector3d::Zero()};
  Eigen::Quaterniond m_qb{Eigen::Quaterniond::Identity()};
  Eigen::Quaterniond m_qf{Eigen::Quaterniond::Identity()};
  std::array<double, cmd::KIN_POSE_ADD_AXES> m_offsets{};
  cmd::OriCap m_oriCap{cmd::OriCap::ORI_3D};
};

}  // namespace motion::core::geo

// New transformation in the identity state; the caller owns it and deletes
// it through the virtual destructor. Null when out of memory.
extern "C" motion::core::geo::AffineCoordTrafo* getAffineCoordTrafoObject();
