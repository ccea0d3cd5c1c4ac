#pragma once
// What the tests read of the steering commands: the brake limit they took
// and how far the contour's walk went.

#include <cstdint>
#include <type_traits>

#include "motion/core/cmd/kin/kin_cmd_steer.h"

namespace motion::core::cmd::kin {

struct KinCmdSteerTestAccess {
  // Both commands keep the brake limit in the interpolator's own type.
  static_assert(std::is_same_v<decltype(KinCmdAbort::m_brakeLimit), ipo::IVAJBrakeLimit>);
  static_assert(std::is_same_v<decltype(KinCmdInterrupt::m_brakeLimit), ipo::IVAJBrakeLimit>);
  static std::uint32_t brakeLimit(const KinCmdAbort& c) { return c.m_brakeLimit; }
  static std::uint32_t brakeLimit(const KinCmdInterrupt& c) { return c.m_brakeLimit; }
  static std::uint32_t framesPassed(const KinCmdContour& c) { return c.m_framesPassed; }
};

}  // namespace motion::core::cmd::kin
