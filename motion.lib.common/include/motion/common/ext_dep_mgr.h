#pragma once
// What the motion common library needs from outside and cannot link: the
// kernel's C functions (the motion-system record), the scheduler, the
// diagnosis log, the pending-diagnostics table, the configuration-reset
// function and the boot counter. One process-wide instance.
//
// The kernel fills and clears the record on its own threads while the
// callables read it from the scheduler's threads: every entry is an atomic
// word, and a reader loads each entry it needs once per step.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/log/diagnosis/distributor/i_registration.h"
#include "common/log/diagnosis/i_log4.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/diagnosis/pending_diagnostics_itf.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"

namespace motion::core {
class MotionCallableFactory;
class MotionPrepCallableFactory;

inline constexpr const char* LIBRARY_DIAGNOSTICS_FILE_NAME = "mov_kernel_diagnostics_en-US.json";
}  // namespace motion::core

namespace motion::common {

// The kernel's C functions as the record holds them; each takes the handle first.
extern "C" {
using TriggerExecutionFn = motion::core::MotionResult (*)(void* handle);
using SetCycleTimeFn = motion::core::MotionResult (*)(void* handle, double seconds);
using GetMotionStateFn = const char* (*)(void* handle);
using RequestMotionStateFn = motion::core::MotionResult (*)(void* handle, const char* state);
using SetObjErrorLevelFn = motion::core::MotionResult (*)(void* handle, motion::core::ObjectType type,
                                                          motion::core::ErrLevel level);
using SetObjErrorLevelByNameFn = motion::core::MotionResult (*)(void* handle, const char* name,
                                                                motion::core::ErrLevel level);
using ResetAllObjWithErrorFn = motion::core::MotionResult (*)(void* handle,
                                                              const motion::core::dia::CmdSourceInfo& source);
using GetDiagObjFn = motion::core::dia::IDia* (*)(void* handle, const char* name);
using MotionObjectExistsFn = bool (*)(void* handle, const char* name);
using AllMotionObjectsStoppedFn = bool (*)(void* handle);
using AllAxesHaveNoPowerFn = bool (*)(void* handle);
using TriggerHighPrioPreparationFn = motion::core::MotionResult (*)(void* handle);
using SetMotionComponentStateFn = motion::core::MotionResult (*)(void* handle,
                                                                 motion::core::MotionComponentState state);
using TriggerDetermineStateFn = motion::core::MotionResult (*)(void* handle);
using TriggerValueGenerationFn = motion::core::MotionResult (*)(void* handle);
using ResetObjWithErrorFn = motion::core::MotionResult (*)(void* handle, const char* name,
                                                           const motion::core::dia::CmdSourceInfo& source);
}

// 26 pointer-sized words; the kernel fills 0 to 16, 17 to 25 stay unused.
class ExtDepMotionSysIF {
 public:
  enum Entry : uint32_t {
    HANDLE = 0,
    TRIGGER_EXECUTION = 1,
    SET_CYCLE_TIME = 2,
    GET_MOTION_STATE = 3,
    REQUEST_MOTION_STATE = 4,
    SET_OBJ_ERROR_LEVEL = 5,
    SET_OBJ_ERROR_LEVEL_BY_NAME = 6,
    RESET_ALL_OBJ_WITH_ERROR = 7,
    GET_DIAG_OBJ = 8,
    MOTION_OBJECT_EXISTS = 9,
    ALL_MOTION_OBJECTS_STOPPED = 10,
    ALL_AXES_HAVE_NO_POWER = 11,
    TRIGGER_HIGH_PRIO_PREPARATION = 12,
    SET_MOTION_COMPONENT_STATE = 13,
    TRIGGER_DETERMINE_STATE = 14,
    TRIGGER_VALUE_GENERATION = 15,
    RESET_OBJ_WITH_ERROR = 16,
    ENTRY_COUNT = 26,
  };

  void* getHandle() const { return reinterpret_cast<void*>(m_entries[HANDLE].load(std::memory_order_acquire)); }
  void setHandle(void* handle) { m_entries[HANDLE].store(reinterpret_cast<uintptr_t>(handle), std::memory_order_release); }

  template <typename Fn>
  Fn get(Entry entry) const {
    return reinterpret_cast<Fn>(m_entries[entry].load(std::memory_order_acquire));
  }
  template <typename Fn>
  void set(Entry entry, Fn function) {
    m_entries[entry].store(reinterpret_cast<uintptr_t>(function), std::memory_order_release);
  }
  // All 26 entries null.
  void clear() {
    for (auto& entry : m_entries) {
      entry.store(0, std::memory_order_release);
    }
  }

 private:
  std::array<std::atomic<uintptr_t>, ENTRY_COUNT> m_entries{};
};

static_assert(sizeof(ExtDepMotionSysIF) == 26 * sizeof(void*), "26 pointer-sized words");
static_assert(std::atomic<uintptr_t>::is_always_lock_free, "the record's words must be lock-free");

class ExtDepMgr {
 public:
  enum CallableFactoryType : uint32_t {
    MOTION_CALLABLE_FACTORY = 0,
    MOTION_PREP_CALLABLE_FACTORY = 1,
  };

  static ExtDepMgr& getInstance();

  virtual ~ExtDepMgr();
  ExtDepMgr(const ExtDepMgr&) = delete;
  ExtDepMgr& operator=(const ExtDepMgr&) = delete;

  ExtDepMotionSysIF* getExtDepMotionSysIF() { return &m_motionSys; }
  const ExtDepMotionSysIF* getExtDepMotionSysIF() const { return &m_motionSys; }

  void setSchedulerIF(::common::scheduler::IScheduler4* scheduler);
  bool isSchedulerAvailable() const;

  void setBundleRootPath(const std::string& path);
  void setPendingDiagIF(const PendingDiagnosticsItf* pending);
  const PendingDiagnosticsItf* getPendingDiagIF() const;
  // The kernel stores the function before it registers the callable
  // factories and replaces it only after it withdrew them: the callables
  // read it without a lock.
  void setMotionResetConfigMethod(const std::function<void()>& method);
  // The stored function; empty when none was stored.
  const std::function<void()>& getMotionResetConfigMethod() const;
  void setBootCtr(uint32_t counter);
  uint32_t getBootCtr() const;
  std::shared_ptr<::common::log::diagnosis::ILog4> getDiagnosisLog() const;

  void registerTraceHandler(::common::log::trace::IRegistrationRealTime3* registration);
  void removeTraceHandler(::common::log::trace::IRegistrationRealTime3* registration);
  void registerDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration);
  void removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration);

  void registerCallableFactory();
  void unregisterCallableFactory();
  void registerBootupWaitstateComponent();
  void unregisterBootupWaitstateComponent();
  ::common::scheduler::SchedState getSchedulerCallableState(const std::string& name, CallableFactoryType type);
  motion::core::MotionResult registerDiagnosisDistributorHandler(
      ::common::log::diagnosis::distributor::IRegistration* registration);
  motion::core::MotionResult removeDiagnosisDistributorHandler(
      ::common::log::diagnosis::distributor::IRegistration* registration);

 private:
  [[gnu::visibility("hidden")]] ExtDepMgr();

  // Library-internal: neither is exported.
  __attribute__((visibility("hidden"))) std::shared_ptr<motion::core::MotionCallableFactory>
  getMotionCallableFactory() const;
  __attribute__((visibility("hidden"))) std::shared_ptr<motion::core::MotionPrepCallableFactory>
  getMotionPrepCallableFactory() const;

  ExtDepMotionSysIF m_motionSys;
  std::atomic<::common::scheduler::IScheduler4*> m_scheduler{nullptr};
  // Guards the shared pointers and the strings; never taken on the tick path.
  mutable std::mutex m_mutex;
  std::shared_ptr<::common::log::diagnosis::ILog4> m_diagnosisLog;
  std::shared_ptr<motion::core::MotionCallableFactory> m_motionCallableFactory;
  std::shared_ptr<motion::core::MotionPrepCallableFactory> m_motionPrepCallableFactory;
  std::string m_bundleRootPath;
  std::string m_diagnosticsFilePath;
  std::atomic<const PendingDiagnosticsItf*> m_pendingDiag{nullptr};
  std::function<void()> m_resetConfigMethod;
  std::atomic<uint32_t> m_bootCtr{0};
};

}  // namespace motion::common
