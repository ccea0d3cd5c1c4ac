#pragma once
// Kinematics command types and the names the kinematics texts print.

#include <array>
#include <cstdint>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/named_type.h"

namespace motion::core::cmd::kin {

enum class KinCmdType : std::uint32_t {
  UNDEF = 0,
  DUMMY = 1,
  MOVE_ABS = 2,
  MOVE_REL = 3,
  GROUP_ENA = 4,
  GROUP_DIS = 5,
  RESET = 6,
  ABORT = 7,
  JOG_ABS = 8,
  JOG_REL = 9,
  INTERRUPT = 10,
  CONTINUE = 11,
  MOVE_DIRECT_ABS = 12,
  MOVE_DIRECT_REL = 13,
  GENERIC_PROXY = 14,
  MOVE_DIRECT_ASYNC_ABS = 15,
  MOVE_DIRECT_ASYNC_REL = 16,
  INSERT_POLY = 17,
  STANDBY = 18,
  CONTOUR = 19,
  CIRCLE_3D = 20,
  CIRCLE_2D_CW = 21,
  CIRCLE_2D_CCW = 22,
  MOVE_EX = 23,
  MOVE_DIRECT_EX = 24,
  MOVE_DIRECT_ASYNC_EX = 25,
  MOVE_JUMP = 26,
  PATH_SMOOTH = 27,
  UNDEF_END = 28,
};

// "undef" for 0 and 28, the empty text from 29 on.
[[gnu::visibility("hidden")]] const char* getKinCmdTypeName(std::uint32_t type);
// "Unknown coordinate system" for values outside 0 to 9.
[[gnu::visibility("hidden")]] const char* coordSysToString(CoordSys cos);
// "UNDEF" for values outside 1 to 6.
[[gnu::visibility("hidden")]] const char* cmdTargetCosToString(std::int32_t cos);
// Kinematics state names; the empty text outside 0 to 5.
[[gnu::visibility("hidden")]] const char* kinStateToString(std::int32_t state);

enum class TrafoJoblistVariant : std::uint8_t { PRIMARY = 1, SECONDARY = 2 };

// The command flags that job objects set on a kinematics command.
enum class CmdFlag : std::uint32_t { FLAG_0 = 0 };

}  // namespace motion::core::cmd::kin

namespace motion::core::cmd {

// The joint transformations' capabilities are the job library's record
// (one data id, one layout for the command and its jobs).
using CapabilitiesAllT = job::CapabilitiesAll;

}  // namespace motion::core::cmd
