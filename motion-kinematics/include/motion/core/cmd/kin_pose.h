#pragma once
// Pose records exchanged between the kinematic transformations, the job
// library and the kernel.

#include <array>
#include <cstdint>
#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace motion::core::cmd {

// Which Cartesian coordinates a transformation determines (bit set X=1, Y=2, Z=4).
enum class PosCap : std::uint8_t {
  NO_POS = 0,
  POS_X = 1,
  POS_Y = 2,
  POS_XY = 3,
  POS_Z = 4,
  POS_ZX = 5,
  POS_YZ = 6,
  POS_3D = 7,
};

// Which orientation a transformation determines.
enum class OriCap : std::uint8_t {
  NO_ORI = 0,
  ORI_3D = 1,
  ORI_2D = 2,
  ORI_1D_Z = 3,
  ORI_1D_Y = 4,
  ORI_1D_X = 5,
  ORI_2A = 6,
  ORI_1A_X = 7,
  ORI_1A_Y = 8,
  ORI_1A_Z = 9,
};

// Meaning of one entry of KinPose::addAxes.
enum class AxisInfo : std::uint8_t {
  NOT_ASSIGNED = 0,
  LIN_AXIS = 1,
  ROT_AXIS = 2,
  TRAFO_MEMBER = 3,
  TRAFO_META_HINT = 4,
  TRAFO_META_TARGET = 5,
};

// Coordinate system a pose is given in.
enum class CoordSys : std::uint8_t {
  UNDEF = 0,
  PCS = 1,
  TCP = 2,
  CCS = 3,
  WCS = 4,
  MCSF = 5,
  MCS = 6,
  ACS = 7,
  FCS = 8,
  TCS = 9,
};

// How a command states its orientation (one-byte code of the command interface).
using OriRepresentation = std::uint8_t;

// Orientation mode of a Slerp move: 1 forces the positive, 2 the negative
// sense of a rotation about a coordinate axis; any other value the shorter way.
using OriMode = std::uint8_t;

inline constexpr std::size_t KIN_POSE_ADD_AXES = 16;

// A kinematic pose, or a derivative of one with respect to a path parameter.
// Cartesian pose: pos/ori hold the flange pose, addAxes the additional axes.
// Joint pose: addAxes[i] holds kinematics axis i; pos/ori carry nothing.
// Derivative: pos the position derivative, ori.xyz the angular rate in rad
// per unit of path parameter, ori.w 0.
struct KinPose {
  Eigen::Vector3d pos{Eigen::Vector3d::Zero()};
  Eigen::Quaterniond ori{Eigen::Quaterniond::Identity()};
  std::array<double, KIN_POSE_ADD_AXES> addAxes{};
};

// A pose without axes.
struct PoseT {
  Eigen::Vector3d pos{Eigen::Vector3d::Zero()};
  Eigen::Quaterniond ori{Eigen::Quaterniond::Identity()};
};

// What a pose contains.
struct KinPoseInfo {
  std::array<AxisInfo, KIN_POSE_ADD_AXES> axisInfo{};
  PosCap posCap{PosCap::NO_POS};
  OriCap oriCap{OriCap::NO_ORI};
  CoordSys coordSys{CoordSys::UNDEF};
};

// Capabilities of a coordinate transformation.
struct KinCapabilitiesT {
  PosCap posCap{PosCap::NO_POS};
  OriCap oriCap{OriCap::NO_ORI};
};

// An orientation followed by up to three derivatives; a derivative is the
// pure quaternion (v, 0) of the parent-frame angular velocity (or its
// derivatives) per unit of path length.
struct OriAndOriDerivs {
  Eigen::Quaterniond ori{Eigen::Quaterniond::Identity()};
  std::optional<Eigen::Quaterniond> oriD1;
  std::optional<Eigen::Quaterniond> oriD2;
  std::optional<Eigen::Quaterniond> oriD3;
};

}  // namespace motion::core::cmd
