#pragma once
// The system half of the signals extension: the Signals object of the
// system functions and the three functions written into the kernel's
// system tables (MotionSysIfT 49 to 51, MotionSysIf2T fourth group 0 to 2).

#include <atomic>
#include <cstdint>
#include <memory>

#include "motion/core/system/motion_sys.h"
#include "motion/somo/signals.h"

namespace motion::somo {

class ProviderMgr;

inline constexpr std::size_t SYS_IF_RESET_SIGNAL = 49;
inline constexpr std::size_t SYS_IF_SET_SIGNAL = 50;
inline constexpr std::size_t SYS_IF_GET_SIGNAL = 51;
inline constexpr std::size_t SYS_IF2_SIGNAL_GROUP = 4;  // head word of the fourth group

class MotionSomoSys {
 public:
  MotionSomoSys() = delete;
  static bool initialize(MotionSysIfT& sys, MotionSysIf2T& sys2, comm::datalayer::IDataLayerFactory& factory);
  static void terminate();

  static MotionResult setSignal(void* handle, std::uint32_t id);
  static MotionResult resetSignal(void* handle, std::uint32_t id);
  static MotionResult getSignal(void* handle, std::uint32_t id, bool& isSet);

 private:
  static std::atomic<std::shared_ptr<Signals>> g_signals;
  static std::atomic<MotionSysIfT*> g_motionSysIf;
  static std::atomic<MotionSysIf2T*> g_motionSysIf2;
  static std::unique_ptr<ProviderMgr> g_providerMgr;
};

}  // namespace motion::somo
