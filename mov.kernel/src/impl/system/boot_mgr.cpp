/*
 * Boots the motion core on a thread of its own. init() hooks callbacks into the state machine and
 * starts the thread, which sleeps on a semaphore until bootSystem() or an entry into BOOTING from
 * CONFIGURATION wakes it. A run works through one of two step lists: setup, which loads the saved
 * configuration and then asks for CONFIGURATION, or operating, which asks for RUNNING if its steps
 * succeed. m_motionInitFinished picks the list, m_abortState carries an abort (1) or a stop (2)
 * into the thread, and the shared link cuts the callbacks off once stop() has joined it.
 */
#include "motion/core/system/boot_mgr.h"

#include "motion/core/axis_profile/axis_profile_adapter.h"

#include <pthread.h>

#include <cfenv>
#include <ctime>

#include <chrono>
#include <thread>

#include "comm/axisprofile/component_interfaces.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/variant.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/cfg/rt/rt_cs_data.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/diag_collector.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/scheduler/motion_callable_factory.h"
#include "motion/core/system/execute.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/system/system.h"

namespace motion::core {

namespace {

// The object manager with its walk and the name look-ups the workers use.
obj_manager::ObjectManager* registryOf(ISystem* system) {
  // Gives null for a missing system and also for an object manager of another class, so callers
  // that use the result outside a loop over names have to check it.
  return system != nullptr ? dynamic_cast<obj_manager::ObjectManager*>(system->getObjectManager()) : nullptr;
}
constexpr std::uint32_t DIA_MAIN_BOOT = 0x090F0053;
constexpr std::uint32_t DIA_DETAIL_CALLABLE_TIMEOUT = 0x0C56020D;
constexpr std::uint32_t DIA_DETAIL_PRIOPREP_TIMEOUT = 0x0C56020E;
constexpr std::uint32_t DIA_DETAIL_DEVICE_ERROR = 0x0C56020A;
constexpr std::uint32_t DIA_DETAIL_DEVICE_TIMEOUT = 0x0C56020B;
constexpr std::uint32_t DIA_MAIN_RESET = 0x090F200E;
constexpr std::uint32_t DIA_DETAIL_RESET_TIMEOUT = 0x0C550163;
constexpr std::uint32_t DIA_DETAIL_RESET_FAILED = 0x0C550164;
// Compared for equality, not through isMotionFailure(): in the polling steps a result that is
// neither this value nor a failure means that the work is still going on.
constexpr MotionResult OBJ_OK = 0x140000;
constexpr std::uint32_t DIA_MAIN_PROFILE_IGNORED = 0x090E0004;
constexpr std::uint32_t DIA_DETAIL_PROFILE_IGNORED = 0x0C56024E;

std::string localTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[101];
  const std::size_t n = std::strftime(text, sizeof(text), "%c", &local);
  // strftime() returns 0 if the text does not fit, and the buffer is then unspecified; building
  // the string from the length gives an empty one in that case.
  return std::string(text, n);
}

void sendCoreDiagnosis(dia::IDia* dia, std::uint32_t main, std::uint32_t detail, const char* text) {
  if (dia == nullptr) {
    return;
  }
  dia->setDiagCode(main, detail, __FILE__, __func__, __LINE__);
  dia->setCmdSourceInfo(dia::CmdSourceType::KERNEL, "motion core", 0);
  if (text != nullptr) {
    dia->setDescription(text);
  }
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}
}  // namespace

namespace cfg {

// ------------------------------------------------------ FrameworkEventHandler

std::int32_t FrameworkEventHandler::registerEvent(const comm::datalayer::framework::IFramework* framework,
                                                  std::uint32_t event) {
  // With no framework m_framework is not set, so a handler that never had one returns from
  // waitForEvent() at once and the boot does not hang on an event that cannot come.
  if (framework == nullptr) {
    MOV_TRACE_ERR("The datalayer.framework service could not be set");
    return -1;
  }
  m_event = event;
  // The callback is kept in a member because its address is handed to the framework and is needed
  // again to unregister it.
  m_callback = eventCallback();
  m_framework.store(framework);
  // Cleared before the registration, so an event that arrives during registerEventCallback() is
  // kept for the waiter.
  m_received.reset();
  MOV_TRACE_MSG("Register datalayer.framework event %x", event);
  return framework->registerEventCallback(framework->handle,
                                         static_cast<comm::datalayer::framework::FrameworkEvent>(event), &m_callback);
}

comm::datalayer::framework::FrameworkEventFunction FrameworkEventHandler::eventCallback() {
  // The lambda captures this, so the handler has to stay alive until unregisterEvent() has taken
  // the callback back. A call with a count of 0 reports no event and must not wake the waiter.
  return [this](comm::datalayer::framework::FrameworkEvent event, unsigned int count) {
    if (count == 0) {
      return;
    }
    MOV_TRACE_MSG("datalayer.framework event %x received '%u' times", static_cast<unsigned>(event), count);
    m_received.post();
  };
}

void FrameworkEventHandler::waitForEvent() {
  if (m_framework.load() == nullptr) {
    return;
  }
  MOV_TRACE_MSG("Wait for datalayer.framework event %x", m_event);
  m_received.wait();
}

// Posts the same semaphore as the real event, which lets abortToConfig() free a boot thread that
// is blocked in waitForEvent().
void FrameworkEventHandler::triggerEvent() {
  if (m_framework.load() == nullptr) {
    return;
  }
  MOV_TRACE_MSG("Trigger datalayer.framework event %x", m_event);
  m_received.post();
}

void FrameworkEventHandler::unregisterEvent() {
  const auto* framework = m_framework.load();
  if (framework == nullptr) {
    return;
  }
  MOV_TRACE_MSG("Unregistered datalayer.framework event %x", m_event);
  framework->unregisterEventCallback(framework->handle, &m_callback);
  // Once unregistered, no event would wake a thread still waiting, so it is released here; stop()
  // relies on this before it joins the boot thread.
  m_received.post();
}

namespace {

// Objects may still be created or removed from other threads while a boot
// step walks the map: the walk is a registry walk, so a change waits for its
// end. A walk is refused only while a change is in progress; wait that out.
class RegistryWalk {
 public:
  explicit RegistryWalk(obj_manager::ObjectManager& registry) : m_registry(registry) {
    while (!m_registry.enterWalk()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  ~RegistryWalk() { m_registry.exitWalk(); }
  // A copy would call exitWalk() a second time for a single enterWalk().
  RegistryWalk(const RegistryWalk&) = delete;
  RegistryWalk& operator=(const RegistryWalk&) = delete;

 private:
  obj_manager::ObjectManager& m_registry;
};

}  // namespace

// ------------------------------------------------------------------ BootMgr

BootMgr::BootMgr() : BootMgr(BootTiming{}) {}

// The first check of the scheduler callables gets its own number of polls;
// areSchedulerCallablesInRunState() switches to the later number after its first use.
BootMgr::BootMgr(BootTiming timing) : m_timing(timing), m_callablePolls(timing.firstCallablePolls) {
  // The order matters: old objects go before the saved configuration is loaded, and the external
  // configuration and data exist by then. The last step returns false after its load, which is how
  // a setup run ends in CONFIGURATION. A trailing true marks a step that waits and therefore runs
  // without m_taskMutex.
  m_setupTasks = {
      {"Increment booting counter", [this] { return incrementCounter(); }},
      {"Read file for experimental features", [this] { return readExperimentalFeaturesFile(); }},
      {"Delete cfg, data and objects", [this] { return deleteWholeCfg(); }},
      {"Clear global errors", [this] { return clearGlobalErrors(); }},
      {"Wait for framework started event", [this] { return waitForAllBundlesStarted(); }, true},
      {"Create external system configuration", [this] { return createExtSysCfg(); }},
      {"Create external system data", [this] { return createExtSysData(); }},
      {"Check for motion system capabilities", [this] { return checkSystemCapabilities(); }},
      {"Restore saved configuration", [this] { return restoreSavedConfig(); }},
  };
  // The profiles are disconnected, given time to leave their own booting, connected and then
  // awaited in running, so these four steps have to stay in this order. Errors are cleared only
  // after the consistency check, and objects are prepared for RUNNING only after their reset.
  m_operatingTasks = {
      {"Clear global errors", [this] { return clearGlobalErrors(); }},
      {"Allocated real-time inputs memory", [this] { return allocateRTInputsMemory(); }},
      {"Allocated real-time cyclic status data memory", [this] { return allocateRTCSDMemory(); }},
      {"Wait for Scheduler callables (wait for RUN state)", [this] { return areSchedulerCallablesInRunState(); }, true},
      {"Disconnect all axis profiles", [this] { return disconnectAxisProfiles(); }},
      {"Wait until axis profile booting is finished", [this] { return isAxisProfileBootupFinished(); }, true},
      {"Connect all axis profiles", [this] { return connectAxisProfiles(); }},
      {"Wait until axis profile is running", [this] { return isAxisProfileInRunning(); }, true},
      {"Check consistency of the configuration", [this] { return checkConsistency(); }},
      {"Initialize the sequence manager", [this] { return initSequenceManager(); }},
      {"Clear all field device errors", [this] { return clearDeviceErrors(); }},
      {"Clear all motion object errors", [this] { return clearObjectErrors(); }},
      {"Prepare all motion objects for RUNNING", [this] { return prepareMotionObjectsForRunning(); }},
      {"Clear FPU flags", [this] { return clearFPUFlags(); }},
  };
}

// Runs fn with the link locked, and only while a BootMgr is behind it; otherwise fn is skipped
// without notice. Holding the lock makes stop() wait for a callback in progress. The mutex is not
// recursive, so fn must not lead back into through() or stop() on the same thread.
template <typename Fn>
void BootMgr::through(const std::shared_ptr<Link>& link, Fn fn) {
  std::lock_guard<std::mutex> lock(link->mutex);
  if (link->mgr != nullptr) {
    fn(*link->mgr);
  }
}

// The boot thread uses this object, and destroying a std::thread that is still joinable ends the
// program, so a thread that was not stopped is stopped and joined here.
BootMgr::~BootMgr() {
  if (!m_stopped) {
    stop();
  }
}

// Requires a system with a state machine. The thread is created last, since it uses the members,
// the callbacks and the framework event set up before it. A true result means the thread exists;
// the boot itself starts with bootSystem().
bool BootMgr::init(ISystem* given, IMotionSys* motionSys, cfg::IBackupRestoreMgr* backupRestore,
                   comm::axisprofile::IAxisProfileSystem* axisProfileSystem,
                   const comm::datalayer::framework::IFramework* framework) {
  MOV_TRACE_MSG("BootMgr::init()");
  ISystem* system = given;
  if (system == nullptr || system->getStateMachine() == nullptr) {
    return false;
  }
  m_system = system;
  m_motionSys = motionSys;
  m_backupRestoreMgr = backupRestore;
  m_axisProfileSystem = axisProfileSystem;
  m_stopped = false;
  auto* stm = system->getStateMachine();
  m_stateMachine = stm;
  {
    // Set before the callbacks are registered, because a guard called with an empty link refuses
    // the change.
    std::lock_guard<std::mutex> lock(m_link->mutex);
    m_link->mgr = this;
  }
  // The callbacks share ownership of the link instead of holding this, so one that is called after
  // the BootMgr is gone still finds a valid mutex and a null mgr.
  const std::shared_ptr<Link> link = m_link;
  if (!stm->addCallback(state::STATE_BOOTING, state::StateEntry([link](const state::StateIDType& prev,
                                                                      const state::StateIDType&) {
        through(link, [&](BootMgr& mgr) { mgr.enterBooting(prev); });
      })) ||
      !stm->addCallback(state::STATE_BOOTING,
                        state::StateGuard([link](const state::StateIDType& old, const state::StateIDType& target) {
                          // Stays false when the link is empty, so once stop() has finished this
                          // guard refuses to let BOOTING go.
                          bool allowed = false;
                          through(link, [&](BootMgr& mgr) { allowed = mgr.exitBootingCB(old, target); });
                          return allowed;
                        })) ||
      !stm->addCallback(state::STATE_CONFIGURATION,
                        state::StateEntry([link](const state::StateIDType&, const state::StateIDType&) {
                          through(link, [](BootMgr& mgr) {
                            // The delay is spent with the link locked and inside the state change,
                            // so both stop() and the requester of CONFIGURATION wait for it.
                            std::this_thread::sleep_for(mgr.m_timing.configEntryDelay);
                            mgr.disconnectAxisProfiles();
                          });
                        })) ||
      !stm->addCallback(state::STATE_CONFIGURATION,
                        state::StateEntry([link](const state::StateIDType&, const state::StateIDType&) {
                          through(link, [](BootMgr& mgr) {
                            bool expected = false;
                            // Only the first entry into CONFIGURATION swaps false for true and
                            // registers the factory; later entries find true and do nothing.
                            // stop() lowers the flag again when it unregisters the factory.
                            if (mgr.m_callableFactoryRegistered.compare_exchange_strong(expected, true)) {
                              auto& deps = motion::common::ExtDepMgr::getInstance();
                              deps.registerCallableFactory();
                              deps.unregisterBootupWaitstateComponent();
                            }
                          });
                        }))) {
    // Callbacks added before the failing one stay in the state machine, and the link still points
    // here until stop() runs, at the latest from the destructor. No boot thread has been created
    // at this point.
    return false;
  }
  motion::common::ExtDepMgr::getInstance().setMotionResetConfigMethod([link] {
    // Loads nothing by itself: it only makes the next boot run take the setup list again.
    through(link, [](BootMgr& mgr) { mgr.resetConfigRestored(); });
    MOV_TRACE_MSG("resetConfig callback triggered");
  });
  if (framework != nullptr) {
    m_frameworkEvents.registerEvent(framework, comm::datalayer::framework::FRAMEWORK_EVENT_STARTED);
  } else {
    MOV_TRACE_MSG("No datalayer.framework interface has been set");
  }
  MOV_TRACE_MSG("BootMgr::init() --> create boot thread");
  // Drops a wake-up left from before, so the new thread does not start a run that nobody asked
  // for.
  m_bootSemaphore.reset();
  m_bootThread = std::thread([this] {
    // Linux allows 15 characters for a thread name and rejects longer ones; this one has 11.
    pthread_setname_np(pthread_self(), "motion.boot");
    internalBootup();
  });
  return true;
}

// Only wakes the thread: true means the run has been requested, not that it has succeeded. The
// outcome shows in the state machine and in getBootingState().
bool BootMgr::bootSystem() {
  MOV_TRACE_MSG("BootMgr::bootSystem()");
  if (m_stateMachine == nullptr) {
    return false;
  }
  MOV_TRACE_MSG("BootMgr::bootSystem() --> wake up boot thread (return immediately, do not wait...)");
  m_bootSemaphore.post();
  return true;
}

// The thread may be blocked on the framework event, where it cannot look at m_abortState, hence
// the trigger. The value is set first so that the woken step sees it. Polling steps notice it at
// their next check and return false, which leads the run to CONFIGURATION.
bool BootMgr::abortToConfig() {
  MOV_TRACE_MSG("BootMgr::abortToConfig()");
  m_abortState.store(1);
  m_frameworkEvents.triggerEvent();
  return true;
}

bool BootMgr::stop() {
  m_stopped = true;
  // Set before either semaphore is posted, so the boot thread finds 2 whichever wait it wakes
  // from. Nothing in this code lowers a 2, so the thread cannot fall back into another run.
  m_abortState.store(2);
  m_bootSemaphore.post();
  m_frameworkEvents.unregisterEvent();
  // The thread does not exist if init() failed early. stop() must not be called on the boot
  // thread, which would then join itself. The join also has to come before the link mutex is
  // taken, because the thread's last state request can run callbacks that need it.
  if (m_bootThread.joinable()) {
    m_bootThread.join();
  }
  // Only now: the boot thread's last request still passes the guard. Once
  // the link is empty no callback runs here, so none registers the factory
  // again behind the unregistration below.
  {
    std::lock_guard<std::mutex> lock(m_link->mutex);
    m_link->mgr = nullptr;
  }
  auto& deps = motion::common::ExtDepMgr::getInstance();
  deps.unregisterCallableFactory();
  m_callableFactoryRegistered.store(false);
  deps.setMotionResetConfigMethod({});
  return true;
}

// Takes effect with the next run, as internalBootup() reads m_motionInitFinished once at its
// start. m_setupListActive makes the progress report show the setup list from now on.
void BootMgr::resetConfigRestored() {
  m_motionInitFinished.store(false);
  m_setupListActive.store(true);
}

// percent is the progress within the current step, not of the whole boot. Example: the operating
// list has 14 steps, so a current step of 4 gives the text "Disconnect all axis profiles", and 14
// gives "Booting finished" with 100.
void BootMgr::getBootingState2(std::uint32_t& step, std::uint32_t& total, std::string& text,
                               double& percent) const {
  const bool setup = m_setupListActive.load();
  total = static_cast<std::uint32_t>(setup ? m_setupTasks.size() : m_operatingTasks.size());
  const std::int32_t current = m_currentStep.load();
  // m_failedStep is a marker and not an index, so it has to be sorted out before the value is used
  // for the list.
  if (current == m_failedStep) {
    step = 0;
    text = "Booting failed/aborted";
    percent = 0.0;
    return;
  }
  // The list flag and the step are read separately and may come from different runs. The limit
  // keeps the index inside the list: a step of 12 met with the 9 setup steps becomes 9 and reads
  // as finished.
  step = std::min(static_cast<std::uint32_t>(current), total);
  if (step == total) {
    text = "Booting finished";
    percent = 100.0;
    return;
  }
  text = (setup ? m_setupTasks : m_operatingTasks)[step].name;
  percent = m_stepProgress.load();
}

void BootMgr::getBootingState(std::uint32_t& step, std::uint32_t& total, std::string& text) const {
  double percent = 0.0;
  getBootingState2(step, total, text, percent);
}

void BootMgr::getBootingTimes(double& elapsed, double& ownThread, std::string& start, std::string& end) const {
  std::lock_guard<std::mutex> lock(m_timesMutex);
  // The timers count microseconds and the callers get seconds: 2500000 becomes 2.5. The mutex
  // keeps these values and the time stamps from being read while initTimers() or finishTimers()
  // changes them.
  elapsed = static_cast<double>(m_totalTimer->getMaxTimeUs()) / 1e6;
  ownThread = static_cast<double>(m_threadTimer->getMaxTimeUs()) / 1e6;
  start = m_startTimeStamp;
  end = m_endTimeStamp;
}

void BootMgr::enterBooting(state::StateIDType previous) {
  // The names stand in the order of StateIDType, as in StateMachine's list; an id outside the four
  // gives an empty text instead of a read past the array.
  static const char* const kNames[] = {"Error", "Booting", "Running", "Configuration"};
  const char* from = static_cast<std::uint32_t>(previous) < 4 ? kNames[previous] : "";
  MOV_TRACE_MSG("BootMgr::enterBootingCBLambda() -> enter %s (from %s)", "Booting", from);
  // Only a return from CONFIGURATION starts a run here. For another previous state the thread is
  // not woken, and bootSystem() has to do it.
  if (previous != state::STATE_CONFIGURATION) {
    return;
  }
  MOV_TRACE_MSG("BootMgr::enterBootingCBLambda() --> wakeup booting thread");
  // A stop asked meanwhile (2) stays: lowered, the boot thread would boot
  // again and the stop would wait for it for ever.
  std::int32_t state = m_abortState.load();
  // A failed exchange loads the present value into state, so a 2 that arrives in between ends the
  // loop untouched, while a 1 or 0 is replaced by 0.
  while (state != 2 && !m_abortState.compare_exchange_weak(state, 0)) {
  }
  // Reset before the post, so a progress query made before the thread wakes no longer shows the
  // result of the previous run.
  m_currentStep.store(0);
  m_bootSemaphore.post();
}

// The decision rests on m_stateChangeAllowed alone, which internalBootup() raises just around its
// own request. With the flag down a change out of BOOTING is denied whatever its target; newState
// only chooses the name in the trace.
bool BootMgr::exitBootingCB(state::StateIDType /*oldState*/, state::StateIDType newState) {
  const bool allowed = m_stateChangeAllowed.load(std::memory_order_acquire);
  const char* name = newState == state::STATE_RUNNING ? "Running"
                     : newState == state::STATE_CONFIGURATION ? "Configuration"
                                                              : "Error";
  if (allowed) {
    MOV_TRACE_MSG(
        "BootMgr::exitBootingCB() -> state change from BOOTING to %s requested and allowed --> notify system boot "
        "thread to finish startup",
        name);
  } else {
    MOV_TRACE_MSG(
        "BootMgr::exitBootingCB() -> state change from BOOTING to %s requested, but not allowed --> deny state "
        "change request",
        name);
  }
  return allowed;
}

// One pass of the outer loop is one boot run: wait for a trigger, work through a list, ask for the
// resulting state. The run ends with the state request even after a failed step, so a failure
// brings the system to CONFIGURATION instead of leaving it in BOOTING.
void BootMgr::internalBootup() {
  while (m_abortState.load() != 2) {
    MOV_TRACE_MSG("BootMgr::internalBootup() --> wait for new trigger");
    m_bootSemaphore.wait();
    // stop() posts the same semaphore as a boot request, so the value has to be checked again
    // after waking.
    if (m_abortState.load() == 2) {
      break;
    }
    m_currentStep.store(0);
    initTimers();
    MOV_TRACE_MSG("BootMgr::internalBootup() --> trigger received, start booting thread");
    // Read once, because restoreSavedConfig() sets the flag during the setup run; the list and its
    // name in the traces have to stay the same until the run ends.
    const bool operating = m_motionInitFinished.load();
    if (operating) {
      m_setupListActive.store(false);
    }
    const std::vector<BootTasks> tasks = operating ? m_operatingTasks : m_setupTasks;
    const char* listName = operating ? "operating" : "setup";
    bool success = true;
    for (const auto& task : tasks) {
      m_stepProgress.store(0.0);
      std::unique_lock<std::mutex> hold(m_taskMutex, std::defer_lock);
      // Steps that wait run without the mutex, so whoever else needs it is not held up for the
      // length of the wait. The other steps hold it from start to end.
      if (!task.waits) {
        hold.lock();
      }
      const bool ok = task.step();
      // Assigning an empty lock releases the mutex if it was held, and does nothing for a waiting
      // step.
      hold = {};
      MOV_TRACE_MSG("BootMgr::internalBootup to %s --> %s %s", listName, task.name, ok ? "successful" : "failed");
      if (!ok) {
        // The marker replaces the step number, and the rest of the list is skipped, since later
        // steps build on the earlier ones.
        m_currentStep.store(m_failedStep);
        success = false;
        break;
      }
      m_currentStep.fetch_add(1);
    }
    const state::StateIDType target = success ? state::STATE_RUNNING : state::STATE_CONFIGURATION;
    const char* targetName = success ? "RUNNING" : "CONFIG";
    auto* stm = m_system->getStateMachine();
    while (true) {
      // Raised only for the length of the request, so that exitBootingCB() lets this change pass.
      // It is lowered again before a retry pause, which keeps BOOTING closed to others meanwhile.
      m_stateChangeAllowed.store(true, std::memory_order_release);
      const unsigned int answer = stm->requestSwitchToState(target);
      m_stateChangeAllowed.store(false, std::memory_order_release);
      // STM_BUSY means another request held the mutex for the whole timeout, so the same target is
      // asked for again after a pause. A stop ends the retries, as the thread has to get to its
      // end for the join. Other answers are final and only traced.
      if (answer == state::STM_BUSY && m_abortState.load() != 2) {
        MOV_TRACE_MSG(
            "BootMgr::internalBootup() --> request switch to state %s failed! There is still a state change active.",
            targetName);
        std::this_thread::sleep_for(m_timing.stateRetryPause);
        continue;
      }
      if (answer == state::STM_OK) {
        MOV_TRACE_MSG("BootMgr::internalBootup() --> switched to state %s successful", targetName);
      } else {
        MOV_TRACE_MSG(
            "BootMgr::internalBootup() --> request switch to state %s failed! Current state is %s. Error code 0x%x",
            targetName, stm->getStateName(stm->getState()), answer);
      }
      break;
    }
    std::int32_t one = 1;
    // Uses up an abort so that the next run starts clean. The exchange succeeds only for 1; a stop
    // stays at 2 and ends the outer loop.
    m_abortState.compare_exchange_strong(one, 0);
    finishTimers(success);
  }
}

void BootMgr::initTimers() {
  std::lock_guard<std::mutex> lock(m_timesMutex);
  m_totalTimer->clear();
  m_threadTimer->clear();
  // Cleared at the start, so an empty end stamp in getBootingTimes() tells that the run has not
  // finished yet.
  m_endTimeStamp.clear();
  m_startTimeStamp = localTimeStamp();
  m_totalTimer->startStopWatch();
  m_threadTimer->startStopWatch();
  MOV_TRACE_MSG("Booting started at \"%s\"", m_startTimeStamp.c_str());
}

void BootMgr::finishTimers(bool success) {
  std::lock_guard<std::mutex> lock(m_timesMutex);
  m_totalTimer->endStopWatch();
  m_threadTimer->endStopWatch();
  m_endTimeStamp = localTimeStamp();
  MOV_TRACE_MSG(
      "Booting finished with %s; elapsed time: %0.3fs; elapsed time (only own thread): %0.3fs; start time stamp: "
      "\"%s\"; end time stamp: \"%s\"",
      success ? "RUNNING" : "CONFIG", static_cast<double>(m_totalTimer->getMaxTimeUs()) / 1e6,
      static_cast<double>(m_threadTimer->getMaxTimeUs()) / 1e6, m_startTimeStamp.c_str(), m_endTimeStamp.c_str());
}

// False tells the caller to give up because of an abort. The check follows the sleep, so an abort
// is noticed at the latest after one pollPause.
bool BootMgr::pollSleep() {
  std::this_thread::sleep_for(m_timing.pollPause);
  return !aborted();
}

std::vector<std::string> BootMgr::axisNames() const {
  std::vector<std::string> names;
  if (auto* objects = registryOf(m_system)) {
    objects->getMotionObjectNames(names, ObjectType::Axis);
  }
  return names;
}

// Virtual here means that no axis profile has to be handled: the name is unknown, there is no
// configuration, the profile is ignored, or no profile name is set. A false result therefore
// guarantees that the axis had a configuration, which connectAxisProfiles() builds on.
bool BootMgr::isVirtualAxis(const std::string& name) const {
  auto* objects = registryOf(m_system);
  IObj* object = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
  IObjAxs* axis = object != nullptr ? object->toIObjAxs() : nullptr;
  if (axis == nullptr || axis->getAxsCfg() == nullptr) {
    return true;
  }
  return ignoreAxisProfile(*axis->getAxsCfg()) || axis->getAxsCfg()->getAxisProfileName().empty();
}

bool BootMgr::ignoreAxisProfile(cfg::IAxsCfg& axisCfg) const {
  const auto* items = m_system->getCfg() != nullptr ? m_system->getCfg()->getFlatItems() : nullptr;
  // Either switch is enough: the system-wide one covers all axes, the other one this axis only.
  // Without a system configuration the axis setting decides alone.
  return (items != nullptr && items->getItem<bool>(cfg::SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES)) ||
         axisCfg.getFlatItems().getItem<bool>(cfg::AxsCfgFlatItemsEnum::IGNORE_AXIS_PROFILE);
}

bool BootMgr::hasAnyAxisWithProfile() const {
  for (const auto& name : axisNames()) {
    if (!isVirtualAxis(name)) {
      return true;
    }
  }
  return false;
}

// ------------------------------------------------------------ setup list

bool BootMgr::incrementCounter() {
  // fetch_add() returns the value from before, so 1 is added again: the step from 0 to 1 reports
  // 1.
  const std::uint32_t counter = m_bootCounter.fetch_add(1) + 1;
  motion::common::ExtDepMgr::getInstance().setBootCtr(counter);
  return true;
}

bool BootMgr::readExperimentalFeaturesFile() {
  cfg::ISysCfg* config = m_system->getCfg();
  if (config == nullptr) {
    return true;
  }
  // The configuration hands the features out read-only; the boot, which
  // owns the system, is the one that reads their file.
  auto& feats = const_cast<cfg::ExperimentalFeats&>(
      static_cast<const cfg::ExperimentalFeats&>(*config->getExperimentalFeatures()));
  // The file is optional: if it cannot be read, the step warns and still succeeds.
  if (!feats.tryToReadFile()) {
    MOV_TRACE_WARN("Error experimental features file: %s", feats.getLastError().c_str());
    return true;
  }
  std::uint32_t axes = 0;
  if (feats.findAndParseTypedFeat("NumberOfAxes", axes)) {
    // The limit is changed here, ahead of the later setup step that loads the saved configuration.
    MotionLimits::get().setMaxNumberOfAxes(axes);
    MOV_TRACE_WARN("Experimental feature activated! Set max axes to %u", axes);
  }
  return true;
}

bool BootMgr::deleteWholeCfg() {
  MOV_TRACE_MSG("delete systemCfg, objects, extSysCfg, extSysData");
  if (auto* objects = registryOf(m_system)) {
    std::vector<std::string> names;
    objects->getMotionObjectNames(names, ObjectType::Undefined);
    for (const auto& name : names) {
      // The names were copied beforehand, so removing objects does not disturb the loop. A failed
      // removal is only traced; unlike StateTransitionJobs::deleteAllMotionObjects(), this loop
      // goes on with the next object.
      if (isMotionFailure(objects->removeObject(name.c_str()))) {
        MOV_TRACE_MSG("could not delete motion objects %s", name.c_str());
      }
    }
  }
  MOV_TRACE_MSG("everything deleted");
  return true;
}

bool BootMgr::clearGlobalErrors() {
  if (m_system->getDiagnosis() != nullptr) {
    m_system->getDiagnosis()->clear();
  }
  IExecute* exec = m_system->getExecute();
  if (ITiming* timing = exec != nullptr ? exec->getTiming() : nullptr; timing != nullptr) {
    timing->clear();
  }
  return true;
}

bool BootMgr::waitForAllBundlesStarted() {
  // The framework event is awaited once in the life of this object. A later setup run passes here
  // at once, since waiting for the start event again could block it for good.
  if (m_frameworkEventWaited) {
    return true;
  }
  m_frameworkEventWaited = true;
  m_frameworkEvents.waitForEvent();
  // The wait also returns when abortToConfig() or stop() posts the semaphore, so the value tells
  // whether a real event woke it.
  if (m_abortState.load() != 0) {
    MOV_TRACE_MSG("waitForAllBundlesStarted() aborted by call to stop()");
    return false;
  }
  comm::datalayer::IDataLayerFactory* factory = provider_new::ExtDepMgr::getInstance()->getDatalayerFactory();
  if (factory == nullptr) {
    return true;
  }
  comm::datalayer::IClient* client = factory->createClient("intern");  // the factory's own
  if (client == nullptr) {
    return true;
  }
  static constexpr const char* BUSY = "system/admin/busy";
  while (m_abortState.load() == 0) {
    comm::datalayer::Variant value;
    const comm::datalayer::DlResult r = client->readSync(BUSY, &value, "");
    // A value that cannot be read or is not a boolean ends the wait with success, so a system
    // without this node can still boot.
    if (r != comm::datalayer::DlResult(comm::datalayer::DL_OK) ||
        value.getType() != comm::datalayer::VariantType::BOOL8) {
      MOV_TRACE_MSG("waitForAllBundlesStarted() can't read \"%s\"; dlResult=%s", BUSY, r.toString());
      return true;
    }
    if (!value.getBool8()) {
      MOV_TRACE_MSG("waitForAllBundlesStarted(): system admin is not busy anymore; continue");
      return true;
    }
    MOV_TRACE_MSG("waitForAllBundlesStarted(): system admin is still busy; sleep for 1s");
    // The second is split into 100 sleeps of 10 ms, so an abort or a stop is noticed after about
    // 10 ms instead of a full second.
    for (int i = 0; i < 100 && m_abortState.load() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

bool BootMgr::createExtSysCfg() {
  m_system->createExtSysCfg();
  return true;
}

bool BootMgr::createExtSysData() {
  m_system->createExtSysData();
  return true;
}

bool BootMgr::checkSystemCapabilities() {
  // Without a capability manager there is nothing to check and the step passes; otherwise the
  // result of its init() decides.
  if (m_system->getCapablityMgr() == nullptr) {
    return true;
  }
  bool flag = false;  // not read: the evaluation gives it no role
  return m_system->getCapablityMgr()->init(m_system, flag);
}

// Returning false is the regular end of a setup run: internalBootup() then asks for CONFIGURATION.
// The flag set just before makes the next run, started by entering BOOTING from there, take the
// operating list.
bool BootMgr::restoreSavedConfig() {
  if (m_motionInitFinished.load()) {
    return true;
  }
  if (m_backupRestoreMgr != nullptr) {
    std::unique_ptr<IDiagCollector> collector(createDiagCollectorObject());
    if (collector) {
      const MotionResult r = m_backupRestoreMgr->loadMotionCfg("", *collector);
      // A failed load is only traced. The flag below is set regardless, so the system still
      // reaches CONFIGURATION and does not load again at the next run unless resetConfigRestored()
      // was called.
      if (isMotionFailure(r)) {
        MOV_TRACE_ERR("BootMgr::restoreSavedConfig() --> loadMotionCfg failed with error 0x%x", r);
      }
    }
  }
  m_motionInitFinished.store(true);
  return false;
}

// -------------------------------------------------------- operating list

bool BootMgr::reallocateRTInputs(data::IRTInputs* inputs, std::uint64_t size, const char* kind,
                                 const std::string& name) {
  // kind and name serve the traces only. A null inputs is a traced failure, which lets callers
  // pass on a missing data object without checking it first.
  if (inputs == nullptr) {
    MOV_TRACE_ERR("No real-time memory instanciated for %s %s", kind, name.c_str());
    return false;
  }
  const MotionResult r = inputs->updateSize(size);
  if (isMotionFailure(r)) {
    MOV_TRACE_ERR("Can't allocate datalayer real-time memory for %s %s; error: 0x%x", kind, name.c_str(), r);
    return false;
  }
  return true;
}

bool BootMgr::allocateRTInputsMemory() {
  const auto* sysItems = m_system->getCfg() != nullptr ? m_system->getCfg()->getFlatItems() : nullptr;
  const std::uint32_t sysDouble =
      sysItems != nullptr ? sysItems->getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE) : 10u;
  const std::uint32_t sysInt64 =
      sysItems != nullptr ? sysItems->getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE) : 0u;
  // The results are not used, here or for the objects below: an allocation that fails is traced
  // and the boot goes on.
  reallocateRTInputs(m_system->getRTInputsDouble(), sysDouble, "system", "");
  reallocateRTInputs(m_system->getRTInputsInt64(), sysInt64, "system", "");

  auto* objects = registryOf(m_system);
  if (objects == nullptr) {
    return true;
  }
  // Held until the function returns, so no object is added or removed while the map is read and
  // its objects are in use.
  const RegistryWalk walk(*objects);
  for (const auto& [name, object] : objects->getMotionObjectMap()) {
    if (object == nullptr) {
      continue;
    }
    switch (object->getObjectType()) {
      case ObjectType::Axis: {
        IObjAxs* axis = object->toIObjAxs();
        data::IAxsData* data = axis != nullptr ? axis->getData() : nullptr;
        cfg::IAxsCfg* axsCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
        // The sizes come from the configuration, so an axis without one is skipped. Missing data
        // is passed on as null instead, so that it shows up in the trace.
        if (axsCfg == nullptr) {
          break;
        }
        const auto& items = axsCfg->getFlatItems();
        reallocateRTInputs(data != nullptr ? data->getRTInputsDouble() : nullptr,
                           items.getItem<std::uint32_t>(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE), "Axis",
                           name);
        reallocateRTInputs(data != nullptr ? data->getRTInputsInt64() : nullptr,
                           items.getItem<std::uint32_t>(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE), "Axis",
                           name);
        break;
      }
      case ObjectType::Kinematics: {
        IObjKin* kin = object->toIObjKin();
        data::IKinData* data = kin != nullptr ? kin->getData() : nullptr;
        cfg::IKinCfg* kinCfg = kin != nullptr ? kin->getKinCfg() : nullptr;
        if (kinCfg == nullptr) {
          break;
        }
        const auto& items = kinCfg->getFlatItems();
        reallocateRTInputs(data != nullptr ? data->getRTInputsDouble() : nullptr,
                           items.getItem<std::uint32_t>(cfg::KinCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE),
                           "Kinematics", name);
        reallocateRTInputs(data != nullptr ? data->getRTInputsInt64() : nullptr,
                           items.getItem<std::uint32_t>(cfg::KinCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE),
                           "Kinematics", name);
        break;
      }
      default:
        MOV_TRACE_ERR("Type of motion object %s is undefined!", name.c_str());
        break;
    }
  }
  return true;
}

bool BootMgr::allocateRTCSDMemory() {
  cfg::rt::RTCSData* rt = m_system->getRTCSData();
  cfg::rt::RTDataMgr* mgr = m_system->getDlRTMgr();
  // Without the data layer there is no memory to provide, which is not a failure of the boot.
  if (rt == nullptr || mgr == nullptr || mgr->getDlFactory() == nullptr) {
    MOV_TRACE_MSG("No DLRTMgr is set");
    return true;
  }
  // The data of the previous configuration has to go first, as the variables of the present axes
  // are set anew below.
  if (!rt->clearRTCSDData()) {
    MOV_TRACE_MSG("Could not clear real time cyclic status data. clearRTCSData() returns error");
    return false;
  }
  auto* objects = registryOf(m_system);
  const RegistryWalk walk(*objects);
  bool any = false;
  for (const auto& [name, object] : objects->getMotionObjectMap()) {
    if (object->getObjectType() != ObjectType::Axis) {
      continue;
    }
    if (!rt->setRTCyclicStatusDataVariable(name, object->toIObjAxs())) {
      // The memory would miss this axis: none is created and the cycle
      // copies nothing; the boot goes on as without a data layer.
      MOV_TRACE_ERR("Could not set the RT cyclic status data variable for axis %s ", name.c_str());
      return true;
    }
    any = true;
  }
  if (!any) {
    return true;
  }
  // Called after the loop, when the variables of all axes are known. With no axis at all this
  // point is not reached and no memory is created.
  return rt->createMemoryRTForCyclicStatusData();
}

// Checks the state before it counts, so there is one check more than there are sleeps. With polls
// = 2 it checks, sleeps, checks, sleeps, checks and gives up; with 0 it checks once. Giving up
// sends a diagnosis with the callable's name, while an abort returns false without one.
bool BootMgr::isSchedulerCallableInRunState(const char* name, std::uint32_t factory, std::uint32_t detail,
                                            std::uint32_t polls) {
  auto& deps = motion::common::ExtDepMgr::getInstance();
  const auto type = static_cast<motion::common::ExtDepMgr::CallableFactoryType>(factory);
  for (std::uint32_t i = 0;; ++i) {
    if (deps.getSchedulerCallableState(name, type) == ::common::scheduler::SCHED_STATE_OPERATING) {
      return true;
    }
    if (i >= polls) {
      break;
    }
    if (!pollSleep()) {
      MOV_TRACE_MSG("isSchedulerCallableInRunState() of callable %s aborted by call to stop()", name);
      return false;
    }
  }
  if (dia::IDia* dia = m_system->getDiagnosis()) {
    dia->setNewDiag(DIA_MAIN_BOOT, detail, __FILE__, __func__, __LINE__, "Callable name: %s", name);
    dia->setCmdSourceInfo(dia::CmdSourceType::KERNEL, "motion core", 0);
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return false;
}

bool BootMgr::areSchedulerCallablesInRunState() {
  if (!motion::common::ExtDepMgr::getInstance().isSchedulerAvailable()) {
    MOV_TRACE_MSG("BootMgr::areSchedulerCallablesInRunState() --> scheduler is not available at all");
    return true;
  }
  const std::uint32_t polls = m_callablePolls.load();
  // Each callable is waited for and reported on its own, one after the other.
  const bool determine =
      isSchedulerCallableInRunState(motion::common::DETERMINE_STATE_CALLABLE_NAME,
                                    motion::common::ExtDepMgr::MOTION_CALLABLE_FACTORY, DIA_DETAIL_CALLABLE_TIMEOUT,
                                    polls);
  const bool values =
      isSchedulerCallableInRunState(motion::common::VALUE_GENERATTION_CALLABLE_NAME,
                                    motion::common::ExtDepMgr::MOTION_CALLABLE_FACTORY, DIA_DETAIL_CALLABLE_TIMEOUT,
                                    polls);
  const bool prioPrep =
      isSchedulerCallableInRunState(motion::common::MOTION_HIGH_PRIO_PREP_CALLABLE_NAME,
                                    motion::common::ExtDepMgr::MOTION_PREP_CALLABLE_FACTORY,
                                    DIA_DETAIL_PRIOPREP_TIMEOUT, polls);
  const bool ok = determine && values && prioPrep;
  // Switched after the first pass whatever its result, so a repeated boot uses the later number.
  // The number applies to each of the three callables separately, so the full wait can be three
  // times as long.
  m_callablePolls.store(m_timing.laterCallablePolls);
  return ok;
}

// Besides being a boot step, this is called on each entry into CONFIGURATION through the link,
// where the result is not used. It ends at the first failure, so axes after that one are left as
// they were.
bool BootMgr::disconnectAxisProfiles() {
  if (m_motionSys == nullptr) {
    return true;
  }
  for (const auto& name : axisNames()) {
    if (isMotionFailure(m_motionSys->disconnectAxisProfile(name))) {
      MOV_TRACE_ERR("Could not disconnect axis profile of object %s!", name.c_str());
      return false;
    }
  }
  return true;
}

comm::axisprofile::IAxisProfileSystem* BootMgr::axisProfileSystem() const {
  return m_motionSys != nullptr ? m_motionSys->getAxisProfileSystem() : nullptr;
}

std::string BootMgr::axisProfileStateName() const {
  comm::axisprofile::IAxisProfileSystem* profiles = axisProfileSystem();
  const char* name = profiles != nullptr ? profiles->getAxisProfileState() : nullptr;
  // Constructing a std::string from a null pointer is not allowed, so null becomes an empty string
  // that callers can compare directly.
  return name != nullptr ? name : "";
}

bool BootMgr::isAxisProfileBootupFinished() {
  // If no axis uses a profile, the state of the profile system does not matter and no time is
  // spent on it.
  if (axisProfileSystem() == nullptr || !hasAnyAxisWithProfile()) {
    return true;
  }
  for (std::uint32_t i = 0; i < m_timing.axisProfilePolls; ++i) {
    // Any state but "Booting" ends the wait with success; whether it is the wanted one is left to
    // isAxisProfileInRunning(). The wait is limited to axisProfilePolls times pollPause.
    if (axisProfileStateName() != "Booting") {
      return true;
    }
    if (!pollSleep()) {
      MOV_TRACE_MSG("isAxisProfileBootupFinished() aborted by %s", "call to stop()");
      return false;
    }
  }
  MOV_TRACE_MSG("isAxisProfileBootupFinished() aborted by %s", "timeout");
  return false;
}

bool BootMgr::connectAxisProfiles() {
  auto* objects = registryOf(m_system);
  for (const auto& name : axisNames()) {
    // objects needs no check here: without a registry axisNames() is empty and the loop body does
    // not run.
    IObj* object = objects->findObject(name.c_str(), ObjectType::Axis);
    IObjAxs* axis = object != nullptr ? object->toIObjAxs() : nullptr;
    if (axis == nullptr) {
      MOV_TRACE_ERR("Could not find object with name %s, connect profile not possible!", name.c_str());
      return false;
    }
    if (isVirtualAxis(name)) {
      continue;
    }
    // The configuration exists, because isVirtualAxis() returns true for an axis without one.
    const std::string profile = axis->getAxsCfg()->getAxisProfileName();
    if (axisProfileSystem() == nullptr) {
      MOV_TRACE_ERR("Could not connect axis profile %s of object %s because axisProfileSystem is NULL!",
                    profile.c_str(), name.c_str());
      return false;
    }
    // m_motionSys is not null at this point, since axisProfileSystem() gives null without it and
    // that case has returned above.
    if (isMotionFailure(m_motionSys->connectAxisProfile(name, profile))) {
      MOV_TRACE_ERR("Could not connect axis profile %s of object %s!", profile.c_str(), name.c_str());
      return false;
    }
  }
  return true;
}

// The state asked for belongs to the profile system as a whole, not to one axis, so the first axis
// that is not virtual decides the result. If all axes are virtual, or there are none, the step
// passes at once.
bool BootMgr::isAxisProfileInRunning() {
  for (const auto& name : axisNames()) {
    if (isVirtualAxis(name)) {
      continue;
    }
    if (axisProfileSystem() == nullptr) {
      MOV_TRACE_ERR("No axis profile created for axis %s", name.c_str());
      return false;
    }
    for (std::uint32_t i = 0; i < m_timing.axisProfilePolls; ++i) {
      const std::string stateName = axisProfileStateName();
      if (stateName == "Running") {
        return true;
      }
      // Ends the wait early as a failure instead of using up the remaining polls.
      if (stateName == "Configuration") {
        return false;
      }
      if (!pollSleep()) {
        MOV_TRACE_MSG("isAxisProfileInRunning() aborted by %s", "call to stop()");
        return false;
      }
    }
    MOV_TRACE_MSG("isAxisProfileInRunning() aborted by %s", "timeout");
    return false;
  }
  return true;
}

// Goes through all objects even after a failure, so that a single boot run traces every object
// found inconsistent. The combined result then decides the step.
bool BootMgr::checkConsistency() {
  auto* objects = registryOf(m_system);
  std::vector<std::string> names;
  objects->getMotionObjectNames(names, ObjectType::Undefined);
  bool ok = true;
  std::vector<IObjAxs*> gantry;
  for (const auto& name : names) {
    IObj* object = objects->findObject(name.c_str(), ObjectType::Undefined);
    if (object == nullptr) {
      continue;
    }
    // The object's method returns true when something is wrong, hence the negation.
    const bool consistent = !object->checkConsistency();
    MOV_TRACE_MSG("checkConsistency of object %s %s", name.c_str(), consistent ? " was successful. " : " failed! ");
    ok = ok && consistent;
    if (object->getObjectType() != ObjectType::Axis) {
      continue;
    }
    IObjAxs* axis = object->toIObjAxs();
    // The axis type is compared only where a profile is in use; a virtual axis passes without this
    // check.
    if (!isVirtualAxis(name)) {
      const bool typeOk = axis != nullptr && axis->checkAxisType() == OBJ_OK;
      MOV_TRACE_MSG("checkAxisType of object %s %s", name.c_str(), typeOk ? " was successful. " : " failed! ");
      ok = ok && typeOk;
    }
    cfg::IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
    if (axisCfg == nullptr) {
      continue;
    }
    const std::string profile = axisCfg->getAxisProfileName();
    // A profile that is configured but ignored is reported without failing the step. For an axis
    // named "X" the report points to "motion/axs/X/cfg/functions/ignore-axisprofile".
    if (ignoreAxisProfile(*axisCfg) && !profile.empty() && object->getDiagnosis() != nullptr) {
      const std::string uri = "motion/axs/" + name + "/cfg/functions/ignore-axisprofile";
      object->getDiagnosis()->setNewDiag(DIA_MAIN_PROFILE_IGNORED, DIA_DETAIL_PROFILE_IGNORED, uri.c_str(), __FILE__,
                                         __func__, __LINE__, "Axis profile \"%s\" is ignored", profile.c_str());
      object->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    if (axisCfg->getGantryMember()) {
      gantry.push_back(axis);
    }
  }
  if (m_system->getCfg() != nullptr && !m_system->getCfg()->validate(m_system)) {
    ok = false;
  }
  // Each gantry member can hold every other member as its slave.
  for (IObjAxs* member : gantry) {
    if (auto* data = dynamic_cast<data::AxsData*>(member->getData())) {
      // With 3 gantry members each one reserves room for 2 slaves. The subtraction cannot wrap
      // below zero, because the loop body runs only if there is at least one member.
      data->reserveMaxGantrySlaves(static_cast<unsigned>(gantry.size() - 1));
    }
  }
  return ok;
}

bool BootMgr::initSequenceManager() {
  IExecute* exec = m_system->getExecute();
  // Without an execute object there is no sequence manager to prepare, and the step passes.
  return exec == nullptr || !isMotionFailure(exec->bootupInit());
}

// Works in rounds over the axes that are not done yet. A round drops the axes that succeeded or
// failed and keeps those still busy; the step ends when none is left or the time is up. A failed
// axis makes the result false but does not stop the others from being cleared.
bool BootMgr::clearDeviceErrors() {
  std::vector<std::string> pending = axisNames();
  if (pending.empty()) {
    return true;
  }
  auto* objects = registryOf(m_system);
  // Kept apart because pending shrinks. The time limit grows with it, so 4 axes get 4 times
  // deviceErrorTimePerAxis for the whole step.
  const std::size_t total = pending.size();
  const auto deadline =
      std::chrono::steady_clock::now() + m_timing.deviceErrorTimePerAxis * static_cast<int>(total);
  bool ok = true;
  while (!pending.empty()) {
    for (auto it = pending.begin(); it != pending.end();) {
      if (aborted()) {
        MOV_TRACE_MSG("clearDeviceErrors() aborted by call to stop()");
        return false;
      }
      IObj* object = objects->findObject(it->c_str(), ObjectType::Axis);
      if (object == nullptr) {
        MOV_TRACE_ERR("axis %s does not exist!", it->c_str());
        return false;
      }
      IObjAxs* axis = object->toIObjAxs();
      IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
      // An axis without a profile adapter has no device to clear and counts as done in the first
      // round.
      const MotionResult r = adapter != nullptr ? adapter->clearDeviceError() : OBJ_OK;
      if (r == OBJ_OK) {
        // erase() returns the element after the removed one, so the iterator moves on only in the
        // branch that keeps the axis.
        it = pending.erase(it);
      } else if (isMotionFailure(r)) {
        MOV_TRACE_MSG("clearDeviceError of object %s failed", it->c_str());
        sendCoreDiagnosis(object->getDiagnosis(), DIA_MAIN_BOOT, DIA_DETAIL_DEVICE_ERROR, nullptr);
        it = pending.erase(it);
        ok = false;
      } else {
        ++it;
      }
    }
    std::this_thread::sleep_for(m_timing.pollPause);
    // With 4 axes and 1 still pending this gives (4 - 1) / 4 * 100 = 75 percent.
    m_stepProgress.store(static_cast<double>(total - pending.size()) / static_cast<double>(total) * 100.0);
    // Checked after a full round, so each axis has been tried at least once. On a timeout every
    // axis still pending and still present gets its own diagnosis.
    if (!pending.empty() && std::chrono::steady_clock::now() > deadline) {
      MOV_TRACE_ERR("Timeout while clearing all device errors during bootup!");
      for (const auto& name : pending) {
        if (IObj* object = objects->findObject(name.c_str(), ObjectType::Axis)) {
          sendCoreDiagnosis(object->getDiagnosis(), DIA_MAIN_BOOT, DIA_DETAIL_DEVICE_TIMEOUT, nullptr);
        }
      }
      return false;
    }
  }
  return ok;
}

// Unlike the consistency check, this ends at the first object that cannot be reset, and the
// objects after it keep their errors. An object removed since the listing is skipped.
bool BootMgr::clearObjectErrors() {
  auto* objects = registryOf(m_system);
  std::vector<std::string> names;
  objects->getMotionObjectNames(names, ObjectType::Undefined);
  for (const auto& name : names) {
    IObj* object = objects->findObject(name.c_str(), ObjectType::Undefined);
    if (object == nullptr) {
      continue;
    }
    if (object->getDiagnosis() != nullptr) {
      object->getDiagnosis()->clear();
    }
    if (ITiming* timing = object->getTiming()) {
      timing->clear();
    }
    const ObjectType type = object->getObjectType();
    if (type != ObjectType::Axis && type != ObjectType::Kinematics) {
      MOV_TRACE_ERR("Type of motion object %s is undefined!", name.c_str());
      return false;
    }
    if (type == ObjectType::Kinematics) {
      IObjKin* kin = object->toIObjKin();
      // A kinematics gets a single attempt, and anything but OBJ_OK fails the step; only axes are
      // polled below.
      if ((kin != nullptr ? kin->resetAndDisable() : object->reset()) != OBJ_OK) {
        return false;
      }
      continue;
    }
    bool done = false;
    // A reset may take several calls: a result that is neither OBJ_OK nor a failure means trying
    // again after a pause, up to resetPolls times.
    for (std::uint32_t i = 0; i < m_timing.resetPolls; ++i) {
      const MotionResult r = object->reset();
      if (r == OBJ_OK) {
        done = true;
        break;
      }
      if (isMotionFailure(r)) {
        // For this one result the diagnosis is filled in here. For other failures the diagnosis
        // already stored in the object is sent, provided it holds a main code.
        if (r == 0xF014000E && object->getDiagnosis() != nullptr) {
          object->getDiagnosis()->setNewDiag(DIA_MAIN_RESET, DIA_DETAIL_RESET_FAILED, __FILE__, __func__, __LINE__,
                                             "Can't reset axis (Result 0x%x); Abort BOOTING", r);
          object->getDiagnosis()->setCmdSourceInfo(dia::CmdSourceType::KERNEL, "motion core", 0);
        }
        if (object->getDiagnosis() != nullptr && object->getDiagnosis()->getMainDiagCode() != 0) {
          object->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
        }
        return false;
      }
      // This is a plain sleep and not pollSleep(), so an abort takes effect only once the axis is
      // done or its polls are used up.
      std::this_thread::sleep_for(m_timing.pollPause);
    }
    if (!done) {
      if (dia::IDia* d = object->getDiagnosis()) {
        d->setNewDiag(DIA_MAIN_RESET, DIA_DETAIL_RESET_TIMEOUT, __FILE__, __func__, __LINE__,
                      "Can't reset axis (Timeout of 5s exceeded); Abort BOOTING");
        d->sendDiagnosis(__FILE__, __func__, __LINE__);
      }
      return false;
    }
  }
  // Reached only when the objects have been reset, so a failed reset leaves the external data as
  // it was.
  if (data::IExtData* ext = m_system->getExtData()) {
    ext->reset(nullptr);
  }
  return true;
}

bool BootMgr::prepareMotionObjectsForRunning() {
  auto* objects = registryOf(m_system);
  std::vector<std::string> names;
  objects->getMotionObjectNames(names, ObjectType::Undefined);
  if (names.empty()) {
    return true;
  }
  for (const auto& name : names) {
    IObj* object = objects->findObject(name.c_str(), ObjectType::Undefined);
    // An object that is gone since the listing is passed over; a failing one ends the step, and
    // the objects after it are not prepared.
    if (object != nullptr && isMotionFailure(object->prepareForRunning())) {
      return false;
    }
  }
  return true;
}

bool BootMgr::clearFPUFlags() {
  // Floating-point exception flags stay set until they are cleared, so those raised by earlier
  // boot steps are removed here as the last step. The flags belong to the calling thread, so this
  // affects the boot thread only.
  std::feclearexcept(FE_ALL_EXCEPT);
  return true;
}

}  // namespace cfg
}  // namespace motion::core
