#pragma once
// Thread naming, and CPU affinity and priority of a thread found by its
// command name (the network interface's interrupt threads).

#include <cstdint>
#include <string>

namespace comm::ethercat::master {

class ThreadHelper {
 public:
  // The kernel keeps 15 characters of a thread's name.
  static uint32_t setOwnThreadName(const std::string& name);
  static uint32_t u32SetIrqThreadAffinity(const std::string& name, uint32_t cpu);
  static uint32_t u32SetIrqThreadPriority(const std::string& name, uint32_t priority);

 private:
  friend struct CemTestAccess;
  // The scheduling policy and system priority of a priority value
  // (smaller is more urgent).
  [[gnu::visibility("hidden")]] static void vMapPriority(uint32_t priority, int* policy, int* systemPriority);
  // Root of the process directory; tests point it elsewhere.
  [[gnu::visibility("hidden")]] static void vSetProcRoot(const std::string& root);
};

}  // namespace comm::ethercat::master
