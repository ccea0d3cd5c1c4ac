/*
 * Declares the two public move variants, which differ only in a flag passed to
 * internalMoveToPoint, and the helpers that function uses for coordinate systems, object lookup
 * and diagnosis. The class consists of static functions and keeps no state; the services come from
 * Frame on each call. A result code goes back to the caller, and some refusals also leave a
 * diagnosis on the kinematics.
 */
#pragma once
// Moves a kinematics to a taught point: looks the point up, converts its
// coordinates into the kinematics' units and its reference system into the
// target coordinate system, and issues the kernel's extended move.

#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"
#include "motion/robotics/point_collection/point_collection.h"

namespace motion::core {
class IObj;
}

namespace motion::robotics::cmd {

// Holds the point name, limits and buffering choice of one move; unless changed, the move is
// buffered.
struct CmdKinMoveToPointData {
  std::string pointName;
  motion::core::cmd::DynamicLimitsT limits{};
  bool buffered = true;
};

// The kernel's target coordinate systems of a move.
enum class CmdTargetCOS : std::int32_t { REFUSED = 0, MCS = 3, ACS = 4 };

// One main code covers the refusals of this command; the detail codes below tell them apart.
inline constexpr std::uint32_t DIAG_MOVE_TO_POINT = 0x090F2023u;
inline constexpr std::uint32_t DETAIL_POINT_NOT_FOUND = 0x0C550411u;
inline constexpr std::uint32_t DETAIL_INVALID_REFERENCE = 0x0C550410u;
inline constexpr std::uint32_t DETAIL_INVALID_MEANING = 0x0C570164u;

using MoveToPointFn = motion::core::MotionResult (*)(void* handle, const motion::core::dia::CmdSourceInfo& source,
                                                     const char* kinName, const char* pointName,
                                                     const motion::core::cmd::DynamicLimitsT& limits, bool buffered,
                                                     unsigned long& cmdId);

// Both public variants match MoveToPointFn, so either can be held in such a pointer. A signature
// change has to be made in all three places.
class MoveToPoint {
 public:
  // On entry cmdId may hold any value; it is assigned only once the kernel's move function has
  // been called. Earlier refusals leave it untouched.
  static motion::core::MotionResult kinMoveToPointLin(void* handle, const motion::core::dia::CmdSourceInfo& source,
                                                      const char* kinName, const char* pointName,
                                                      const motion::core::cmd::DynamicLimitsT& limits, bool buffered,
                                                      unsigned long& cmdId);
  static motion::core::MotionResult kinMoveToPointDirect(void* handle, const motion::core::dia::CmdSourceInfo& source,
                                                         const char* kinName, const char* pointName,
                                                         const motion::core::cmd::DynamicLimitsT& limits,
                                                         bool buffered, unsigned long& cmdId);
  // With direct set, the kernel's direct move is chosen, otherwise the linear one; lookup and
  // conversion are the same for both.
  static motion::core::MotionResult internalMoveToPoint(bool direct, void* handle,
                                                        const motion::core::dia::CmdSourceInfo& source,
                                                        const char* kinName, const char* pointName,
                                                        const motion::core::cmd::DynamicLimitsT& limits,
                                                        bool buffered, unsigned long& cmdId);
  // Returns REFUSED for reference systems other than ACS and MCS, and the caller must not pass
  // that value to the kernel.
  static CmdTargetCOS referenceSystem2COS(point_collection::ReferenceSystem ref);
  // Returns null for a null or unknown name, or when no object manager is available.
  static motion::core::IObj* getKinObject(const char* kinName);
  // Sets and sends the diagnosis on the kinematics and raises its error level.
  static void setDiagnosis(const char* kinName, std::uint32_t detail, const motion::core::dia::CmdSourceInfo& source,
                           const char* file, const char* function, std::uint32_t line, const char* format,
                           const char* argument1, const char* argument2);
};

}  // namespace motion::robotics::cmd
