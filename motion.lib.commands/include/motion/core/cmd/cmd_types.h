#pragma once
// Records of the command library that motion objects, their configuration
// and data hold, and that the kernel's checks take.

#include <cstdint>
#include <string>

#include "motion/core/job/named_type.h"
#include "motion/core/object_type.h"

namespace motion::core::cmd {

struct DynamicLimitsT {
  double vel = 0.0;
  double acc = 0.0;
  double dec = 0.0;
  double jerkAcc = 0.0;
  double jerkDec = 0.0;
  double jerkAcc2 = 0.0;
  double jerkDec2 = 0.0;
};

struct DynamicBreakLimitsT {
  double dec = 0.0;
  double jerkDec = 0.0;
  double jerkDec2 = 0.0;
};

// The additional attribute of one target value or circle datum.
enum class AddAttributes : std::uint16_t {
  UNDEF = 0,
  INCR_VALUE = 1,
  ABS_VALUE = 2,
  SHORT_WAY = 3,
  POS_ROT_DIR = 4,
  NEG_ROT_DIR = 5,
};

inline constexpr std::uint32_t CMD_KIN_POSE_MAX_PAIRS = 25;

struct CmdKinPosePair {
  double value = 0.0;
  std::uint16_t meaning = 55;   // UNDEF
  std::uint16_t attribute = 0;  // UNDEF
};

struct CmdKinPose {
  CmdKinPosePair pairs[CMD_KIN_POSE_MAX_PAIRS] = {};
  std::uint64_t count = 0;
};

// The pairs of a circle's data are the job library's CircleDataPair (its
// record carries the data id "motion::core::cmd::CmdCircleData").

// One axis position and whether it is set.
struct CmdAxisPositionT {
  double pos = 0.0;
  std::uint8_t isSet = 0;
};

// The name of a motion object: at most 15 characters and the NUL.
struct MotionObjNameT {
  char name[16] = {};
};

enum class CmdOptPermType : std::int32_t {
  Once = 0,
  PermOn = 1,
  PermOff = 2,
};

// Kind (an ObjectType; 2 for kinematics options) and registered name.
struct CmdTypeID {
  ObjectType kind = ObjectType::Undefined;
  std::string name;
  bool operator==(const CmdTypeID&) const = default;
};

enum class CmdState : std::uint32_t {
  CREATED = 0,
  INBUFFER = 1,
  PREPARED = 2,
  ACTIVE = 3,
  DONE = 4,
  ABORTED = 5,
  OUTDATED = 6,
};

}  // namespace motion::core::cmd

namespace motion::core::cmd::kin {

enum class CmdTargetCOS : std::int32_t {
  UNDEF = 0,
  PCS = 1,
  WCS = 2,
  MCS = 3,
  ACS = 4,
  CCS = 5,
  TCS = 6,
};

}  // namespace motion::core::cmd::kin

// The written names that the data ids of axis positions and object names are
// built from.
MOTION_TYPE_NAME(motion::core::cmd::CmdAxisPositionT);
MOTION_TYPE_NAME(motion::core::cmd::MotionObjNameT);
