#pragma once
// Carries the motion system from its first state to "Configuration" (setup
// list) and, on each request for "Running", from "Configuration" through
// "Booting" to "Running" (operating list), in the thread "motion.boot".

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/semaphore.h"
#include "motion/core/state/i_state_machine.h"

namespace motion::core {
class ISystemCore;
class IMotionSys;
namespace provider_new {
class IBackupRestoreMgr;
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

// The axis profile system as the boot sees it: its state name. Empty when
// no axis profile system is available.
using AxisProfileStateFn = std::function<std::string()>;

// Waits for the framework's start-up-finished event (event 1).
class FrameworkEventHandler {
 public:
  static constexpr std::uint32_t EVENT_STARTUP_FINISHED = 1;
  void registerEvent(std::uint32_t event);
  void unregisterEvent();
  // Returns at once when no event is registered or it already came.
  void waitForEvent();
  // The framework's event arrived.
  void onEvent(std::uint32_t event);
  // Releases a waiting thread without the event (abort, stop).
  void trigger();
  bool isRegistered() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_registered = false;
  bool m_released = false;
};

class BootMgr {
 public:
  struct BootTasks {
    const char* name;
    std::function<bool()> step;
  };

  explicit BootMgr(BootTiming timing = {});
  virtual ~BootMgr();
  BootMgr(const BootMgr&) = delete;
  BootMgr& operator=(const BootMgr&) = delete;

  bool init(ISystemCore* system, IMotionSys* motionSys, provider_new::IBackupRestoreMgr* backupRestore,
            AxisProfileStateFn axisProfileState = {}, bool withFramework = false);
  bool bootSystem();
  bool stop();
  bool abortToConfig();
  bool getMotionInitFinished() const { return m_motionInitFinished.load(); }
  void getBootingState(std::uint32_t& step, std::uint32_t& total, std::string& text) const;
  void getBootingState2(std::uint32_t& step, std::uint32_t& total, std::string& text, double& percent) const;
  void getBootingTimes(double& elapsed, double& ownThread, std::string& start, std::string& end) const;
  void resetConfigRestored();

  FrameworkEventHandler& getFrameworkEvents() { return m_frameworkEvents; }
  std::uint32_t getBootCounter() const { return m_bootCounter.load(); }
  std::uint32_t getCallablePolls() const { return m_callablePolls.load(); }
  // Number of finished boots (either list), for waiting in tests.
  std::uint64_t getFinishedBoots() const { return m_finishedBoots.load(); }

 private:
  void internalBootup();
  void enterBooting(state::StateIDType previous);
  bool exitBootingCB(state::StateIDType target);
  bool aborted() const { return m_abortState.load() != 0; }
  bool pollSleep();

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

  std::vector<std::string> axisNames() const;
  bool isVirtualAxis(const std::string& name) const;
  bool hasAnyAxisWithProfile() const;

  BootTiming m_timing;
  ISystemCore* m_system = nullptr;
  IMotionSys* m_motionSys = nullptr;
  provider_new::IBackupRestoreMgr* m_backupRestoreMgr = nullptr;
  state::IStateMachine* m_stateMachine = nullptr;
  AxisProfileStateFn m_axisProfileState;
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
  // Times and stamps, written by the boot thread, read by data-layer threads.
  mutable std::mutex m_timesMutex;
  std::chrono::steady_clock::time_point m_totalStart{};
  double m_totalSeconds = 0.0;
  double m_threadStart = 0.0;
  double m_threadSeconds = 0.0;
  bool m_timing_running = false;
  std::string m_startTimeStamp;
  std::string m_endTimeStamp;
  std::atomic<std::uint32_t> m_bootCounter{0};
  const std::int32_t m_failedStep = -1;
  std::atomic<bool> m_callableFactoryRegistered{false};
  bool m_stopped = false;
  std::atomic<std::uint64_t> m_finishedBoots{0};
  std::thread m_bootThread;
};

}  // namespace motion::core
