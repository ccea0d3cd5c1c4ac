#pragma once
// Records the geometry and transformation jobs exchange as job data. Their
// written type names are those the commands use for the same data, so
// both sides meet under one data id.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cfg/feed_group.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/named_type.h"

namespace motion::core::job {

// One point of work's capabilities: forward and backward position and
// orientation capability of its joint transformation.
struct TrafoCapabilityPair {
  cmd::PosCap fwdPos{cmd::PosCap::NO_POS};
  cmd::PosCap bwdPos{cmd::PosCap::NO_POS};
  cmd::OriCap fwdOri{cmd::OriCap::NO_ORI};
  cmd::OriCap bwdOri{cmd::OriCap::NO_ORI};
};

inline constexpr std::int32_t kNoJointTrafo = -1;

// All capabilities of a command's joint transformations: three points of
// work (position, orientation, additional axes), then per axis slot the
// joint-transformation type it belongs to (-1: none).
struct CapabilitiesAll {
  std::array<TrafoCapabilityPair, 3> work{};
  std::array<std::int32_t, cmd::KIN_POSE_ADD_AXES> jntTrafo{};
};

// The attributes of a programmed target coordinate (1 incremental,
// 2 absolute, 4 and 5 the directions of a one-dimensional orientation).
struct AddAttributesValue {
  std::uint16_t value{0};
};

// The effective attributes of X, Y and Z and the geometry's pose info.
struct KinProgAttributesRecord {
  std::array<AddAttributesValue, 3> attributes{};
  cmd::KinPoseInfo poseInfo;
};

}  // namespace motion::core::job

namespace motion::core::cmd {

// One safe-zone check line and the command's list of them.
struct SafeZoneLineT {
  KinPose start;
  KinPose end;
};

struct SafeZoneAllLinesT {
  std::vector<SafeZoneLineT> lines;
};

}  // namespace motion::core::cmd

namespace motion::core::job {

// The product coordinate system (or, as a tool frame, the frame between
// flange and tool centre point) of a command option.
struct OptionPCS {
  bool isToolFrame{false};
  cmd::OriCap oriCap{cmd::OriCap::NO_ORI};
  Eigen::Quaterniond orientation{Eigen::Quaterniond::Identity()};
  Eigen::Vector3d position{Eigen::Vector3d::Zero()};
  std::array<double, 10> addAxesOffsets{};  // axis values 6 to 15
  std::string name;
};

// One zone of a safe-zone option: a box over up to 16 coordinates and its
// kind (0 safe zone, 1 exclusive work area, 2 inclusive work area).
// A new entry holds the unit range, as a new zone of the configuration does.
struct SafeZoneLimit {
  double min{0.0};
  double max{1.0};
  bool active{false};
};
struct OptionSingleSafeZone {
  std::array<SafeZoneLimit, cmd::KIN_POSE_ADD_AXES> limits{};
  std::int32_t geometry{0};  // 0 box, the only geometry
  std::int32_t type{0};
  std::string name;
};
// The zones of a command by the system they are given in.
struct OptionSafeZones {
  std::vector<OptionSingleSafeZone> pcsZones;
  std::vector<OptionSingleSafeZone> wcsZones;
  std::vector<OptionSingleSafeZone> mcsZones;
  std::vector<OptionSingleSafeZone> acsZones;
};

// The tool of a command option: its orientation and offset vector.
struct OptionTLC {
  cmd::OriCap oriCap{cmd::OriCap::NO_ORI};
  Eigen::Quaterniond orientation{Eigen::Quaterniond::Identity()};
  Eigen::Vector3d lengths{Eigen::Vector3d::Zero()};
  std::string name;
};

}  // namespace motion::core::job

// The plane and feed-group options of a kinematics command: one record each
// for the kernel that fills it, the command option that holds it and the
// job that reads it.
namespace motion::core::cmd {

enum class ActivePlane : std::uint32_t { XY = 0, YZ = 1, ZX = 2 };

// The plane, and whether this is the option's default (one further byte).
struct OptionActivePlaneT {
  ActivePlane plane = ActivePlane::XY;
  bool isDefault = false;
};

// The feed group, and whether the kinematics' configured group is taken
// instead.
struct OptionFeedGroupT {
  cfg::FeedGroup feedGroup = cfg::FG_XYZ;
  bool isDefault = false;
};

}  // namespace motion::core::cmd

MOTION_TYPE_NAME(motion::core::cmd::OptionActivePlaneT);
MOTION_TYPE_NAME(motion::core::cmd::OptionFeedGroupT);

template <>
struct motion::core::TypeName<motion::core::job::CapabilitiesAll> {
  static std::string text() { return "motion::core::cmd::CapabilitiesAllT"; }
};
template <>
struct motion::core::TypeName<motion::core::job::AddAttributesValue> {
  static std::string text() { return "motion::core::cmd::AddAttributes"; }
};
template <>
struct motion::core::TypeName<motion::core::job::KinProgAttributesRecord> {
  static std::string text() { return "motion::core::cmd::KinProgAttributes"; }
};
template <>
struct motion::core::TypeName<motion::core::job::OptionPCS> {
  static std::string text() { return "motion::core::cmd::OptionPCST"; }
};
template <>
struct motion::core::TypeName<motion::core::job::OptionTLC> {
  static std::string text() { return "motion::core::cmd::OptionTLCT"; }
};
template <>
struct motion::core::TypeName<motion::core::job::OptionSafeZones> {
  static std::string text() { return "motion::core::cmd::OptionSafeZonesT"; }
};
template <>
struct motion::core::TypeName<motion::core::cmd::SafeZoneAllLinesT> {
  static std::string text() { return "motion::core::cmd::SafeZoneAllLinesT"; }
};
