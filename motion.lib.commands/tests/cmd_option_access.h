#pragma once
// What the tests read of an option beyond its interface.

#include <cstdint>

#include "motion/core/cmd/cmd_option.h"

namespace motion::core::cmd {

struct CmdOptionTestAccess {
  static GenericCmdOption* generic(const CmdOption& o) { return o.m_option.get(); }
  static std::uint32_t permitted(const CmdOption& o) { return o.m_permitted; }
};

}  // namespace motion::core::cmd
