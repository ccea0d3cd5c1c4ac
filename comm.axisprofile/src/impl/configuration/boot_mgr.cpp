/*
 * Runs the boot steps of the axis profile component on a thread of its own, then asks the state
 * machine for STATE_RUNNING or, when a step fails or aborts, for STATE_CONFIGURATION. init()
 * registers the state callbacks and starts the thread, which waits until bootSystem() or a change
 * from STATE_CONFIGURATION to STATE_BOOTING wakes it; internalBootup() then works through
 * m_bootList in order. Atomics link the thread to its callers: m_step carries the progress read by
 * getBootingState(), m_abort and m_stop end work early, and m_stateChangeRequested tells
 * exitBootingCB() that the boot thread itself is asking to leave STATE_BOOTING.
 */
#include "comm/axisprofile/boot_mgr.h"

#include <pthread.h>

#include <cfenv>
#include <chrono>

#include "comm/axisprofile/axis_profile.h"
#include "comm/axisprofile/axisprofile_callables.h"
#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/device_fbs_data_helper.h"
#include "comm/axisprofile/fieldbus_adapter.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iclient.h"
#include "common/scheduler/i_callable_factory.h"
#include "common/systemhandler/i_system_state2.h"

namespace comm::axisprofile {

namespace {
constexpr uint32_t MAIN_INFO = 0x090A0201;
constexpr uint32_t MAIN_WARNING = 0x090E0201;
constexpr const char* ENTITY = "";

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

// Fills the step table; nothing runs yet. The order is the boot order, and the position of an
// entry is the value m_step has while that step runs, so inserting or moving an entry also shifts
// the reported progress.
BootMgr::BootMgr() {
  // Looks the manager up each time a step runs instead of storing the pointer, because m_component
  // is not set until init().
  auto mgr = [this] { return manager(); };
  m_bootList = {
      {"Loading system configuration", "loadSystemCfg", [this] { return loadSystemCfg(); }},
      {"Initiating device information manager", "initDeviceInfoMgr",
       [mgr] { return mgr() != nullptr ? mgr()->initDeviceInfoMgr() : APR_NULL_POINTER; }},
      {"Browses fieldbus-master instance", "browsesFieldbusMasterInstance",
       [this, mgr] { return mgr() != nullptr ? mgr()->browseFieldbusMasterInstance(m_abort) : APR_NULL_POINTER; }},
      {"update device address", "updateProfileAddress",
       [mgr] { return mgr() != nullptr ? mgr()->updateProfileAddress() : APR_NULL_POINTER; }},
      {"Validate protocol consistency", "validateProtocolInfo",
       [mgr] { return mgr() != nullptr ? mgr()->validateProtocolInfo() : APR_NULL_POINTER; }},
      {"Validate mapping configuration", "validateMappingCfg",
       [mgr] { return mgr() != nullptr ? mgr()->validateMappingCfg() : APR_NULL_POINTER; }},
      {"Checking fieldbus and device status", "checkFieldbusAndDeviceStatus",
       [this] { return checkFieldbusAndDeviceStatus(); }},
      {"Initiating axisprofile manager", "initManager",
       [this, mgr] {
         const double cycle = m_component->getCycleTime();
         return mgr() != nullptr ? mgr()->initManager(m_abort, cycle) : APR_NULL_POINTER;
       }},
      {"Checking scheduler state", "isSchedulerCallableInRunState",
       [this] { return isSchedulerCallableInRunState(); }},
      {"Reset all profiles", "resetAllProfiles", [this] { return resetAllProfiles(); }},
      {"Reset all FPU error flags", "resetAllFPUFlag()",
       [mgr] { return mgr() != nullptr ? mgr()->resetAllFPUFlag() : APR_NULL_POINTER; }},
  };
}

// stop() has to come first: the thread works on this object, and destroying a std::thread that is
// still joinable terminates the process.
BootMgr::~BootMgr() {
  stop();
  delete m_client;
  m_client = nullptr;
}

// Yields null until init() has stored a component, so the steps can turn that case into a result
// code.
IAxisProfileManagerInternal* BootMgr::manager() const {
  return m_component != nullptr ? m_component->getAxisProfileManager() : nullptr;
}

// The component, state machine and backup manager are borrowed and must outlive the boot thread,
// while m_client is owned here. The registered callbacks capture this, so the object must also
// exist for as long as the state machine may call them.
AxisProfileResult BootMgr::init(IAxisProfileComponent* component) {
  APR_TRACE_MSG("BootMgr::init()");
  if (component == nullptr) return APR_NULL_POINTER;
  m_component = component;
  m_stateMachine = component->getStateMachine();
  m_backup = component->getBackupRestoreManager();
  if (m_stateMachine == nullptr || m_backup == nullptr) return APR_NULL_POINTER;
  // A repeated init() replaces the client, so the previous one is released first.
  delete m_client;
  m_client = nullptr;
  comm::datalayer::IDataLayerFactory* factory = component->getDataLayer();
  if (factory != nullptr) m_client = factory->createClient("inproc:///tmp/datalayer/frontend");
  if (m_client == nullptr) return APR_NULL_POINTER;
  using Entry = IStateMachine::EntryCallback;
  using Exit = IStateMachine::ExitCallback;
  // Registration stops at the first failure, since each later call is guarded by ok; the thread is
  // not started in that case.
  bool ok = m_stateMachine->addCallback(STATE_BOOTING, Entry([this](StateIDType p, StateIDType n) {
    enterBootingCB(p, n);
  }));
  ok = ok && m_stateMachine->addCallback(STATE_BOOTING, Exit([this](StateIDType p, StateIDType n) {
    return exitBootingCB(p, n);
  }));
  ok = ok && m_stateMachine->addCallback(STATE_CONFIGURATION, Entry([this](StateIDType p, StateIDType n) {
    enterConfigCB(p, n);
  }));
  ok = ok && m_stateMachine->addCallback(STATE_RUNNING, Entry([this](StateIDType p, StateIDType n) {
    enterRunningCB(p, n);
  }));
  if (!ok) return APR_BOOT_THREAD_FAILED;
  APR_TRACE_MSG("BootMgr::init() --> create boot thread");
  // An earlier stop() also signals the wakeup, so it is reset before a new thread starts to wait
  // on it.
  m_wakeup.reset();
  // A thread that is still running is kept. After stop() has joined it, the thread is no longer
  // joinable and init() can start a new one.
  if (!m_thread.joinable()) {
    m_stop.store(false);
    m_thread = std::thread([this] {
      pthread_setname_np(pthread_self(), "axsprof.boot");
      internalBootup();
    });
  }
  return APR_OK;
}

// Returns before any step has run, so APR_OK means just that the thread was signalled. The outcome
// shows up in getBootingState() and in the state machine.
AxisProfileResult BootMgr::bootSystem() {
  APR_TRACE_MSG("BootMgr::bootSystem()");
  if (m_stateMachine == nullptr) return APR_NULL_POINTER;
  APR_TRACE_MSG("BootMgr::bootSystem() --> wake up boot thread (return immediately, do not wait...)");
  wakeup();
  return APR_OK;
}

// Must not be called from the boot thread, which cannot join itself. Calling it twice does no
// harm, because the second call finds nothing to join.
AxisProfileResult BootMgr::stop() {
  // Set before the wakeup, so that a thread waiting for a trigger sees the flag when it wakes and
  // returns without running a step.
  m_stop.store(true);
  // The steps wait on the abort flag only: raise it, or a step that waits
  // for the fieldbus keeps the join below from ever returning.
  m_abort.store(true);
  wakeup();
  if (m_thread.joinable()) m_thread.join();
  return APR_OK;
}

// Just raises the flag; the run ends when a step next looks at it, for example at the start of a
// pass in checkFieldbusAndDeviceStatus(). A request made while the thread is idle has no effect,
// because the next run clears the flag first.
void BootMgr::abortBooting() {
  APR_TRACE_WARN("Abort of the booting procedure has been requested!");
  m_abort.store(true);
}

void BootMgr::getBootingState(unsigned& current, unsigned& total, std::string& text) const {
  total = static_cast<unsigned>(m_bootList.size());
  // Read once, so that number and text belong to the same moment even if the boot thread moves on
  // meanwhile.
  const uint32_t step = m_step.load();
  if (step == STEP_FAILED) {
    current = 0;
    text = "Booting failed";
  } else if (step == STEP_ABORTED) {
    current = 0;
    text = "Booting aborted";
  } else {
    // The limit keeps the index inside the table. With 11 entries, step 6 gives "Checking fieldbus
    // and device status", and step 11, reached after the last entry, gives "Booting finished".
    current = step < total ? step : total;
    text = current == total ? "Booting finished" : m_bootList[current].description;
  }
}

// Result in seconds, growing with the number of configured profiles: 10 profiles give 222000 +
// 8000 = 230000 ms, so 231.0. Without a manager the count is taken as 0, which gives 223.0.
double BootMgr::getMaxBootingTimeout() const {
  IAxisProfileManagerInternal* mgr = manager();
  const uint32_t n = mgr != nullptr ? mgr->getConfiguredProfileNumber() : 0;
  const int32_t ms = static_cast<int32_t>(222000 + 800 * n);
  return ms * 0.001 + 1.0;
}

// Body of the boot thread; each pass of the outer loop is one complete boot run, from trigger to
// state switch.
void BootMgr::internalBootup() {
  while (!m_stop.load()) {
    APR_TRACE_MSG("BootMgr::internalBootup() --> wait for new trigger");
    m_wakeup.wait();
    // Cleared before the stop flag is read: a stop() that comes after the
    // read still leaves its abort standing for this run.
    m_abort.store(false);
    if (m_stop.load()) return;
    m_step.store(0);
    // Copied before the steps run, because loadSystemCfg(), the first of them, clears
    // m_initBooting while the test for result 2 below still needs the old value.
    const bool initial = m_initBooting.load();
    APR_TRACE_MSG("BootMgr::internalBootup() --> do %s...", initial ? "initial booting" : "normal booting");
    StateIDType target = STATE_RUNNING;
    for (const BootMethod& method : m_bootList) {
      const AxisProfileResult r = method.function();
      // Negative codes are failures. Positive codes not caught by the tests below count as success
      // and let the run go on.
      if (r < 0) {
        APR_TRACE_MSG("BootMgr::internalBootup() --> %s %s", method.name.c_str(), "failed");
        m_step.store(STEP_FAILED);
        target = STATE_CONFIGURATION;
        break;
      }
      // Code 2 ends the run during the initial boot only; in later runs the same code passes as
      // success.
      if (r == 2 && initial) {
        APR_TRACE_MSG("BootMgr::internalBootup() --> %s, could not find any configuration files during booting!",
                      method.name.c_str());
        m_step.store(STEP_FAILED);
        target = STATE_CONFIGURATION;
        break;
      }
      if (r == APR_ABORTED) {
        APR_TRACE_MSG("BootMgr::internalBootup() --> %s, require booting be aborted!", method.name.c_str());
        m_step.store(STEP_ABORTED);
        target = STATE_CONFIGURATION;
        break;
      }
      APR_TRACE_MSG("BootMgr::internalBootup() --> %s %s", method.name.c_str(), "successful");
      // Advanced after the step has succeeded, so m_step names the step in progress and equals the
      // table size once all are done.
      m_step.fetch_add(1);
    }
    // Floating-point exception flags are sticky, so those raised by the steps on this thread would
    // otherwise still be set after the switch to STATE_RUNNING.
    if (target == STATE_RUNNING) std::feclearexcept(FE_ALL_EXCEPT);
    const char* name = target == STATE_RUNNING ? "RUNNING" : "CONFIG";
    for (;;) {
      // Raised just around the request, because exitBootingCB() refuses to leave STATE_BOOTING
      // without it. The callback therefore has to run inside requestSwitchToState() to see it.
      m_stateChangeRequested.store(true, std::memory_order_release);
      const AxisProfileResult r = m_stateMachine->requestSwitchToState(target);
      m_stateChangeRequested.store(false, std::memory_order_release);
      // Another state change is still active, which passes, so the same target is requested again
      // after a short pause. Other errors are traced and the thread goes back to waiting for a
      // trigger.
      if (r == APR_CONFLICT) {
        APR_TRACE_MSG("BootMgr::internalBootup() --> request switch to state %s failed! There is still a state "
                      "change active.",
                      name);
        sleepMs(2);
        continue;
      }
      if (r != APR_OK) {
        APR_TRACE_MSG("BootMgr::internalBootup() --> request switch to state %s failed! Current state is %s. Error "
                      "code 0x%x",
                      name, m_stateMachine->getStateName(m_stateMachine->getState()), static_cast<unsigned>(r));
      } else {
        APR_TRACE_MSG("BootMgr::internalBootup() --> switched to state %s successful", name);
      }
      break;
    }
  }
}

// Loads the configuration in the first run only. A load that returns APR_OK is reported as
// APR_ABORTED, so that run ends in STATE_CONFIGURATION with the step marker STEP_ABORTED; later
// runs skip the load and return APR_OK.
AxisProfileResult BootMgr::loadSystemCfg() {
  AxisProfileResult result = APR_OK;
  if (m_initBooting.load()) {
    result = m_backup != nullptr ? m_backup->loadSystemCfg("") : APR_NULL_POINTER;
    if (result == APR_OK) {
      APR_TRACE_MSG("Everything is fine when loadSystemCfg(), aborting booting.");
      result = APR_ABORTED;
    }
  }
  // Cleared whatever the load returned, so a failed first load is not repeated by the next run.
  m_initBooting.store(false);
  return result;
}

// Polls masters and devices until each has reported APR_OK once. Entries that are ready leave
// their list and are not asked again, so later passes deal with the remaining ones. The loop ends
// on success, abort, too many passes or too many passes with an error.
AxisProfileResult BootMgr::checkFieldbusAndDeviceStatus() {
  IAxisProfileManagerInternal* mgr = manager();
  if (mgr == nullptr) return APR_NULL_POINTER;
  std::vector<std::string> names;
  mgr->getProfileNames(names);
  // Without profiles there is nothing to wait for, so a missing master is no error either.
  if (names.empty()) return APR_OK;
  std::map<std::string, IFieldbusMaster*> masters;
  mgr->getFieldbusInstances(masters);
  if (masters.empty()) {
    APR_DIAGNOSIS(MAIN_WARNING, 0x0C580502, ENTITY, "No available fieldbus master exist");
    return APR_FIELDBUS_NOT_OP;
  }
  APR_DIAGNOSIS(MAIN_INFO, 0x0C580702, ENTITY, "%s", "");
  int passes = static_cast<int>(m_fieldbusPasses);
  int errorPasses = 10;
  for (;;) {
    if (m_abort.load()) {
      APR_DIAGNOSIS(MAIN_WARNING, 0x0C580500, ENTITY, "Booting is aborted by UI or datalayer!");
      return APR_ABORTED;
    }
    // The counter drops before the work, so a start value of 5 allows four polling passes and
    // times out on the fifth.
    if (--passes <= 0) {
      APR_DIAGNOSIS(MAIN_WARNING, 0x0C580500, ENTITY, "Booting timeout on fieldbus status checking!");
      return APR_TIMEOUT;
    }
    std::vector<AxisProfileResult> results;
    bool notReady = false;
    for (auto it = masters.begin(); it != masters.end();) {
      // The master is read through the adapter of its first linked profile; with no linked
      // profile, a null adapter is passed on.
      const auto* linked = it->second->getLinkedProfiles();
      IAxisProfileInternal* first = linked != nullptr && !linked->empty() ? *linked->begin() : nullptr;
      const AxisProfileResult c = checkFieldbusStatus(it->first, first != nullptr ? first->getFieldbusAdapter() : nullptr);
      // Code 6 ends the pass at once: devices are not asked and the error budget is untouched, but
      // the pass still counts towards the timeout. Masters already removed stay removed.
      if (c == 6) {
        notReady = true;
        break;
      }
      results.push_back(c);
      it = c == APR_OK ? masters.erase(it) : std::next(it);
    }
    if (notReady) {
      sleepMs(m_passWaitMs);
      continue;
    }
    for (auto it = names.begin(); it != names.end();) {
      const AxisProfileResult c = checkDeviceStatus(*it);
      results.push_back(c);
      it = c == APR_OK ? names.erase(it) : std::next(it);
    }
    // The first code other than APR_OK stands for the whole pass, with masters ranked before
    // devices.
    AxisProfileResult status = APR_OK;
    for (AxisProfileResult c : results)
      if (c != APR_OK) {
        status = c;
        break;
      }
    // Only negative codes use up the error budget, so code 1 just means another pass. The count is
    // not reset by passes in between: the tenth pass with an error ends the step, even if the
    // errors were not consecutive.
    if (status < 0 && --errorPasses <= 0) {
      APR_DIAGNOSIS(MAIN_WARNING, 0x0C580500, ENTITY, "Fieldbus error status for %d ms, booting abort!", 10000);
      return status;
    }
    sleepMs(m_passWaitMs);
    if (status == APR_OK) {
      APR_DIAGNOSIS(MAIN_INFO, 0x0C580703, ENTITY, "All motion devices in OP state");
      return APR_OK;
    }
  }
}

// Maps the status word to a result. Bit 1 clear gives APR_OK whatever the other bits say. With bit
// 1 set, bits 4 to 6 decide next: 0x02 has none of them and gives 6, 0x12 has bit 4 and gives 1,
// and 0x13 adds error bit 0 and gives APR_FIELDBUS.
AxisProfileResult BootMgr::checkFieldbusStatus(const std::string& master, IFieldbusAdapter* adapter) {
  uint32_t status = 0;
  const AxisProfileResult r = adapter != nullptr ? adapter->readFieldbusMasterStatusSync(status) : APR_NULL_POINTER;
  if (r < 0) {
    APR_DIAGNOSIS(MAIN_WARNING, 0x0C580503, ENTITY, "Read master status failed on %s.", master.c_str());
    return APR_FIELDBUS_READ;
  }
  if ((status & (1u << 1)) == 0) {
    APR_TRACE_MSG("Master of %s has in OP state.", master.c_str());
    return APR_OK;
  }
  const bool waiting = (status & (7u << 4)) != 0;
  if (!waiting) return 6;
  const uint32_t errors = (1u << 0) | (1u << 28) | (1u << 29);
  if ((status & errors) == 0) return 1;
  // If several error bits are set, one text is reported: bit 0 wins over bit 28, and bit 28 over
  // bit 29.
  const char* text = (status & 1u) != 0 ? "No Ethernet link"
                     : (status & (1u << 28)) != 0 ? "Settings inconsistent"
                                                  : "Port error";
  APR_DIAGNOSIS(MAIN_WARNING, 0x0C580503, ENTITY, "master %s status is %s, please check setting of the master.",
                master.c_str(), text);
  return APR_FIELDBUS;
}

// The profile is looked up by name on every call, since the caller's name list was taken before
// polling began and a profile may be gone by now.
AxisProfileResult BootMgr::checkDeviceStatus(const std::string& name) {
  IAxisProfileManagerInternal* mgr = manager();
  IAxisProfileInternal* profile = mgr != nullptr ? mgr->getProfileByName(name.c_str()) : nullptr;
  if (profile == nullptr) {
    APR_DIAGNOSIS(MAIN_WARNING, 0x0C580006, ENTITY, "Profile %s is not found.", name.c_str());
    return APR_NOT_FOUND;
  }
  ReadSlaveStateDataBase slave;
  slave.data.address = static_cast<uint16_t>(profile->getDeviceAddress());
  uint32_t status = 0;
  IFieldbusAdapter* adapter = profile->getFieldbusAdapter();
  const AxisProfileResult r = adapter != nullptr ? adapter->readSlaveStatusSync(slave, status) : APR_NULL_POINTER;
  if (r < 0) {
    APR_DIAGNOSIS(MAIN_WARNING, 0x0C580505, ENTITY, "Read slave status failed on profile %s.", name.c_str());
    return APR_FIELDBUS_READ;
  }
  // Bits 0 and 2 are tested before bit 1, so 0x3 is an error while 0x2 alone gives 1, which makes
  // the caller poll again.
  if ((status & 0x5u) != 0) {
    APR_DIAGNOSIS(MAIN_WARNING, 0x0C580505, ENTITY,
                  "slave status of profile %s is %s, check setting and connection of the slave.", name.c_str(),
                  (status & 1u) != 0 ? "Not online" : "Error");
    return APR_FIELDBUS;
  }
  if ((status & 0x2u) != 0) return 1;
  APR_TRACE_MSG("Device of %s has in OP state.", name.c_str());
  return APR_OK;
}

// Polls m_callablePolls + 1 times, as the bound is inclusive: a value of 3 means four reads with a
// pause after each unsuccessful one. The factory is fetched anew each time and held by the shared
// pointer during the query.
AxisProfileResult BootMgr::isSchedulerCallableInRunState() {
  APR_DIAGNOSIS(MAIN_INFO, 0x0C580706, ENTITY, "%s", "");
  for (uint32_t attempt = 0; attempt <= m_callablePolls; ++attempt) {
    std::shared_ptr<AxisprofileCallableFactory> factory = m_component->getCallableFactory();
    if (!factory) return APR_NULL_POINTER;
    if (factory->getCallableState(CALLABLE_ADAPTION) == common::scheduler::SCHED_STATE_OPERATING)
      return APR_OK;
    sleepMs(m_pollWaitMs);
  }
  APR_DIAGNOSIS(0x090F0010, 0x0C580506, ENTITY, "the control (including the Scheduler) must be switched to OPERATION");
  return APR_NOT_ALLOWED;
}

// Stops at the first profile that fails, leaving those before it already reset. Unlike the other
// steps, a missing manager counts as success here, and names that no longer resolve are skipped.
AxisProfileResult BootMgr::resetAllProfiles() {
  IAxisProfileManagerInternal* mgr = manager();
  if (mgr == nullptr) return APR_OK;
  std::vector<std::string> names;
  mgr->getProfileNames(names);
  for (const std::string& name : names) {
    IAxisProfileInternal* profile = mgr->getProfileByName(name.c_str());
    if (profile == nullptr) continue;
    const AxisProfileResult r = profile->bootingReset();
    if (r < 0) {
      APR_TRACE_MSG("Reset profile %s failed, ErrCode: %#010x.", name.c_str(), static_cast<unsigned>(r));
      return APR_RESET_FAILED;
    }
  }
  return APR_OK;
}

void BootMgr::enterBootingCB(StateIDType previous, StateIDType next) {
  APR_TRACE_MSG("BootMgr::enterBootingCB() -> enter %s (from %s)", m_stateMachine->getStateName(next),
                m_stateMachine->getStateName(previous));
  // Entering from any other state does not start a run; there the trigger has to come from
  // bootSystem().
  if (previous == STATE_CONFIGURATION) {
    APR_TRACE_MSG("BootMgr::enterBootingCB() --> wakeup booting thread");
    wakeup();
    m_component->wakeupBkThread();
  }
}

// Acts as a veto: returning false keeps the state machine in STATE_BOOTING, so outside requests
// cannot cut a run short while m_stateChangeRequested is down.
bool BootMgr::exitBootingCB(StateIDType, StateIDType next) {
  if (m_stateChangeRequested.load(std::memory_order_seq_cst)) {
    APR_TRACE_MSG("BootMgr::exitBootingCB() -> state change from Booting to %s requested and allowed --> notify "
                  "system boot thread to finish startup",
                  m_stateMachine->getStateName(next));
    return true;
  }
  APR_TRACE_MSG("BootMgr::exitBootingCB() -> state change from Booting to %s requested, but not allowed --> deny "
                "state change request",
                m_stateMachine->getStateName(next));
  return false;
}

// The system state component may be absent, in which case the report is dropped.
void BootMgr::reportComponentState(uint32_t state) {
  std::shared_ptr<common::systemhandler::IComponent> component = m_component->getSystemStateComponent();
  if (component) component->setState(common::systemhandler::ComponentState(state));
}

void BootMgr::enterConfigCB(StateIDType previous, StateIDType next) {
  APR_TRACE_MSG("BootMgr::enterConfigCB() -> enter %s (from %s)", m_stateMachine->getStateName(next),
                m_stateMachine->getStateName(previous));
  reportComponentState(2);
}

void BootMgr::enterRunningCB(StateIDType previous, StateIDType next) {
  APR_TRACE_MSG("BootMgr::enterRunningCB() -> enter %s (from %s)", m_stateMachine->getStateName(next),
                m_stateMachine->getStateName(previous));
  reportComponentState(3);
}

}  // namespace comm::axisprofile
