#pragma once
// What the tests read of the steering commands: the brake limit they took
// and how far the contour's walk went.

#include <cstdint>

#include "motion/core/cmd/kin/kin_cmd_steer.h"

namespace motion::core::cmd::kin {

struct KinCmdSteerTestAccess {
  static std::uint32_t brakeLimit(const KinCmdAbort& c) { return c.m_brakeLimit; }
  static std::uint32_t brakeLimit(const KinCmdInterrupt& c) { return c.m_brakeLimit; }
  static std::uint32_t framesPassed(const KinCmdContour& c) { return c.m_framesPassed; }
};

}  // namespace motion::core::cmd::kin
