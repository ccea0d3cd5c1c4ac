#pragma once
// For test programs: the command objects that the kernel's creation path
// takes, from a test's factories instead of the command library's.
// Including this header defines the hooks the kernel calls there; while no
// factories are in use, the hooks leave every request to the library.

#include <atomic>
#include <cstdint>

#include "motion/core/cmd/i_cmd.h"

namespace motion::core::bundle_if {

class IMotionCmdFactories {
 public:
  virtual ~IMotionCmdFactories() = default;
  virtual cmd::axs::IAxsCmd* createAxsCmd(std::uint32_t type, const IObjAxs* axis, bool buffered) = 0;
  virtual void deleteAxsCmd(cmd::axs::IAxsCmd* command) = 0;
  virtual cmd::kin::IKinCmd* createKinCmd(std::uint32_t type, bool buffered) = 0;
  virtual void deleteKinCmd(cmd::kin::IKinCmd* command) = 0;
};

inline std::atomic<IMotionCmdFactories*>& cmdFactoriesInUse() {
  static std::atomic<IMotionCmdFactories*> factories{nullptr};
  return factories;
}

// Null gives the requests back to the command library.
inline void useCmdFactories(IMotionCmdFactories* factories) { cmdFactoriesInUse().store(factories); }

}  // namespace motion::core::bundle_if

extern "C" inline __attribute__((used)) bool mov_kernel_create_axs_cmd_seam(std::uint32_t type, const void* axis,
                                                                            bool buffered, void** command) {
  auto* f = motion::core::bundle_if::cmdFactoriesInUse().load();
  if (f == nullptr) return false;
  *command = f->createAxsCmd(type, static_cast<const motion::core::IObjAxs*>(axis), buffered);
  return true;
}

extern "C" inline __attribute__((used)) bool mov_kernel_delete_axs_cmd_seam(void* command) {
  auto* f = motion::core::bundle_if::cmdFactoriesInUse().load();
  if (f == nullptr) return false;
  f->deleteAxsCmd(static_cast<motion::core::cmd::axs::IAxsCmd*>(command));
  return true;
}

extern "C" inline __attribute__((used)) bool mov_kernel_create_kin_cmd_seam(std::uint32_t type, bool buffered,
                                                                            void** command) {
  auto* f = motion::core::bundle_if::cmdFactoriesInUse().load();
  if (f == nullptr) return false;
  *command = f->createKinCmd(type, buffered);
  return true;
}

extern "C" inline __attribute__((used)) bool mov_kernel_delete_kin_cmd_seam(void* command) {
  auto* f = motion::core::bundle_if::cmdFactoriesInUse().load();
  if (f == nullptr) return false;
  f->deleteKinCmd(static_cast<motion::core::cmd::kin::IKinCmd*>(command));
  return true;
}
