#pragma once
// What the tests read of a command-option handler and its options beyond
// their interfaces.

#include <cstddef>
#include <mutex>
#include <string>

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"

namespace motion::core::cmd {

struct CmdOptHandlerTestAccess {
  static kin::COSChangeCounter cosCounter(const CmdOptHandler& h) {
    std::lock_guard<InheritMutex> lock(h.m_mutex);
    return h.m_cosCounter;
  }
  static std::size_t garbageCount(const CmdOptHandler& h) {
    std::lock_guard<InheritMutex> lock(h.m_mutex);
    return h.m_garbage.size();
  }
  // The option getDataOfOption would ask, or null; valid until the next change.
  static const ICmdOption* inForce(const CmdOptHandler& h, const std::string& name) {
    std::lock_guard<InheritMutex> lock(h.m_mutex);
    return h.inForce(name);
  }
};

struct CmdOptionTestAccess {
  static GenericCmdOption* generic(const CmdOption& o) { return o.m_option.get(); }
  static std::uint32_t permitted(const CmdOption& o) { return o.m_permitted; }
  // The record in force, also of the options that do not hand it out.
  static const OptPCSDatum& active(const CmdOptionPCS& o) { return o.m_active; }
  static const OptTLCDatum& active(const CmdOptionToolLengths& o) { return o.m_active; }
  static const OptMCSDatum& active(const CmdOptionMCS& o) { return o.m_active; }
};

}  // namespace motion::core::cmd
