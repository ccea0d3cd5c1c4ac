#pragma once
// Carries the motion system from its first state to "Configuration" (setup
// list) and, on each request for "Running", from "Configuration" through
// "Booting" to "Running" (operating list), in the thread "motion.boot".

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/framework/i_framework.h"
#include "motion/core/semaphore.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/timing.h"

namespace comm::axisprofile {
class IAxisProfileSystem;
}

namespace motion::core {
class ISystem;
class IMotionSys;
class System;
namespace cfg {
class IBackupRestoreMgr;
}
namespace cfg {
class IAxsCfg;

// The boot as the system and the state nodes reach it.
class IBootMgr {
 public:
  virtual ~IBootMgr() = default;
  virtual bool init(ISystem* system, IMotionSys* motionSys, cfg::IBackupRestoreMgr* backupRestore,
                    comm::axisprofile::IAxisProfileSystem* axisProfileSystem,
                    const comm::datalayer::framework::IFramework* framework) = 0;
  virtual bool bootSystem() = 0;
  virtual bool stop() = 0;
  virtual void getBootingState(std::uint32_t& step, std::uint32_t& total, std::string& text) const = 0;
  virtual void getBootingTimes(double& elapsed, double& ownThread, std::string& start, std::string& end) const = 0;
  virtual void getBootingState2(std::uint32_t& step, std::uint32_t& total, std::string& text,
                                double& percent) const = 0;
  virtual bool abortToConfig() = 0;
  virtual bool getMotionInitFinished() const = 0;
};
}  // namespace cfg
namespace data {
class IRTInputs;
}

// The boot's waits; the defaults are the kernel's, tests shorten them.
struct BootTiming {
  std::chrono::nanoseconds pollPause{std::chrono::milliseconds(2)};
  std::uint32_t firstCallablePolls = 60000;
  std::uint32_t laterCallablePolls = 2000;
  std::uint32_t axisProfilePolls = 150000;
  std::chrono::milliseconds configEntryDelay{10};
  std::chrono::milliseconds deviceErrorTimePerAxis{3000};
  std::uint32_t resetPolls = 2500;
  std::chrono::nanoseconds stateRetryPause{std::chrono::milliseconds(2)};
};

namespace cfg {

// Waits for one event of the data-layer framework (start-up finished, 1).
class FrameworkEventHandler {
 public:
  virtual ~FrameworkEventHandler() = default;
  std::int32_t registerEvent(const comm::datalayer::framework::IFramework* framework, std::uint32_t event);
  // Returns at once when no framework is registered.
  void waitForEvent();
  // Releases a waiter as if the event had arrived (abort).
  void triggerEvent();
  void unregisterEvent();

 private:
  comm::datalayer::framework::FrameworkEventFunction eventCallback();

  std::atomic<const comm::datalayer::framework::IFramework*> m_framework{nullptr};
  Semaphore m_received;
  std::uint32_t m_event = 0;
  comm::datalayer::framework::FrameworkEventFunction m_callback;
};

class BootMgr : public cfg::IBootMgr {
 public:
  struct BootTasks {
    const char* name;
    std::function<bool()> step;
    // A waiting step runs without the task lock: it may wait long.
    bool waits = false;
  };

  BootMgr();
  ~BootMgr() override;
  BootMgr(const BootMgr&) = delete;
  BootMgr& operator=(const BootMgr&) = delete;

  // Held while the boot thread runs a step that writes configuration, data
  // or objects: whoever clears them on another thread takes it first.
  std::unique_lock<std::mutex> holdTasks() { return std::unique_lock<std::mutex>(m_taskMutex); }

  bool init(ISystem* system, IMotionSys* motionSys, cfg::IBackupRestoreMgr* backupRestore,
            comm::axisprofile::IAxisProfileSystem* axisProfileSystem,
            const comm::datalayer::framework::IFramework* framework) override;
  bool bootSystem() override;
  bool stop() override;
  void getBootingState(std::uint32_t& step, std::uint32_t& total, std::string& text) const override;
  void getBootingTimes(double& elapsed, double& ownThread, std::string& start, std::string& end) const override;
  void getBootingState2(std::uint32_t& step, std::uint32_t& total, std::string& text,
                        double& percent) const override;
  bool abortToConfig() override;
  bool getMotionInitFinished() const override { return m_motionInitFinished.load(); }
  void resetConfigRestored();

 private:
  friend class motion::core::System;
  // Not exported: only the system builds a manager with other waits, from
  // its options.
  [[gnu::visibility("hidden")]] explicit BootMgr(BootTiming timing);


  void internalBootup();
  [[gnu::visibility("hidden")]] void enterBooting(state::StateIDType previous);
  bool exitBootingCB(state::StateIDType oldState, state::StateIDType newState);
  bool aborted() const { return m_abortState.load() != 0; }
  void initTimers();
  void finishTimers(bool success);
  [[gnu::visibility("hidden")]] bool pollSleep();

  // setup list
  bool incrementCounter();
  bool readExperimentalFeaturesFile();
  bool deleteWholeCfg();
  bool clearGlobalErrors();
  bool waitForAllBundlesStarted();
  bool createExtSysCfg();
  bool createExtSysData();
  bool checkSystemCapabilities();
  bool restoreSavedConfig();
  // operating list
  bool allocateRTInputsMemory();
  // Resizes one input array; false (traced) without an array or when the
  // data layer refuses the memory. `kind` and `name` name the owner.
  static bool reallocateRTInputs(data::IRTInputs* inputs, std::uint64_t size, const char* kind,
                                 const std::string& name);
  bool allocateRTCSDMemory();
  bool areSchedulerCallablesInRunState();
  bool isSchedulerCallableInRunState(const char* name, std::uint32_t factory, std::uint32_t detail,
                                     std::uint32_t polls);
  bool disconnectAxisProfiles();
  bool isAxisProfileBootupFinished();
  bool connectAxisProfiles();
  bool isAxisProfileInRunning();
  bool checkConsistency();
  bool initSequenceManager();
  bool clearDeviceErrors();
  bool clearObjectErrors();
  bool prepareMotionObjectsForRunning();
  bool clearFPUFlags();

  [[gnu::visibility("hidden")]] std::vector<std::string> axisNames() const;
  bool isVirtualAxis(const std::string& name) const;
  bool ignoreAxisProfile(cfg::IAxsCfg& axisCfg) const;
  bool hasAnyAxisWithProfile() const;
  // The axis profile system the system interface holds now: the framework
  // may replace the service while the kernel is only stopped and started
  // again, so the one init was given may be gone.
  [[gnu::visibility("hidden")]] comm::axisprofile::IAxisProfileSystem* axisProfileSystem() const;
  [[gnu::visibility("hidden")]] std::string axisProfileStateName() const;

  // What the state machine's and the common library's callbacks hold: they
  // outlive the boot manager and must find out that it is gone.
  struct Link {
    std::mutex mutex;
    BootMgr* mgr = nullptr;
  };
  template <typename Fn>
  static void through(const std::shared_ptr<Link>& link, Fn fn);

  BootTiming m_timing;
  std::shared_ptr<Link> m_link = std::make_shared<Link>();
  ISystem* m_system = nullptr;
  IMotionSys* m_motionSys = nullptr;
  cfg::IBackupRestoreMgr* m_backupRestoreMgr = nullptr;
  state::IStateMachine* m_stateMachine = nullptr;
  // As init was given it; the waits and the connection ask the system
  // interface for the one it holds now.
  comm::axisprofile::IAxisProfileSystem* m_axisProfileSystem = nullptr;
  std::atomic<std::int32_t> m_abortState{0};
  std::atomic<bool> m_motionInitFinished{false};
  bool m_frameworkEventWaited = false;
  std::atomic<bool> m_setupListActive{true};
  std::atomic<std::uint32_t> m_callablePolls;
  Semaphore m_bootSemaphore;
  FrameworkEventHandler m_frameworkEvents;
  std::atomic<bool> m_stateChangeAllowed{false};
  std::vector<BootTasks> m_setupTasks;
  std::vector<BootTasks> m_operatingTasks;
  std::atomic<std::int32_t> m_currentStep{-1};
  std::atomic<double> m_stepProgress{0.0};
  // Stopwatches and stamps, written by the boot thread, read by data-layer
  // threads: a text read while it is replaced would be torn.
  mutable std::mutex m_timesMutex;
  std::mutex m_taskMutex;
  // The whole boot on the monotonic clock and the boot thread's own CPU time.
  std::unique_ptr<Timing> m_totalTimer = std::make_unique<Timing>(CLOCK_MONOTONIC);
  std::unique_ptr<Timing> m_threadTimer = std::make_unique<Timing>(CLOCK_THREAD_CPUTIME_ID);
  std::string m_startTimeStamp;
  std::string m_endTimeStamp;
  std::atomic<std::uint32_t> m_bootCounter{0};
  const std::int32_t m_failedStep = -1;
  std::atomic<bool> m_callableFactoryRegistered{false};
  bool m_stopped = false;
  std::thread m_bootThread;
};

}  // namespace cfg
}  // namespace motion::core
