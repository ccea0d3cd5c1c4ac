#pragma once
// What the tests read of an option beyond its interface.

#include <cstdint>

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"

namespace motion::core::cmd {

struct CmdOptionTestAccess {
  static GenericCmdOption* generic(const CmdOption& o) { return o.m_option.get(); }
  static std::uint32_t permitted(const CmdOption& o) { return o.m_permitted; }
  // The record in force, also of the options that do not hand it out.
  static const OptPCSDatum& active(const CmdOptionPCS& o) { return o.m_active; }
  static const OptTLCDatum& active(const CmdOptionToolLengths& o) { return o.m_active; }
  static const OptMCSDatum& active(const CmdOptionMCS& o) { return o.m_active; }
};

}  // namespace motion::core::cmd
