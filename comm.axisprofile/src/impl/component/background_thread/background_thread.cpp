/*
 * Runs registered functions on a thread of their own while the system is booting or running, and
 * drives a small command-controlled activity in cycles. The thread sleeps until it is woken, then
 * polls: it reads the state, calls the functions for that state and pauses for the cycle time,
 * until the state is Configuration or a stop is set. Functions are registered while polling is
 * off, and the list mutex is held during a pass, so clearing the lists also waits for a running
 * function. The activity takes requests through a command and a flag, which its main cycle
 * consumes.
 */
#include "comm/axisprofile/background_thread.h"

#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include "comm/axisprofile/component_interfaces.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/state_machine.h"

namespace comm::axisprofile {

BackgroundThread::BackgroundThread(IAxisProfileComponent* component) : m_component(component) {}

BackgroundThread::~BackgroundThread() { deInit(); }

IStateMachine* BackgroundThread::stateMachine() const {
  return m_component != nullptr ? m_component->getStateMachine() : nullptr;
}

int BackgroundThread::init() {
  APR_TRACE_MSG("Create background thread");
  // A second start would drop a running thread object, which ends the process.
  if (m_thread) return 0;
  m_thread = std::make_unique<std::thread>([this] { execution(); });
  return pthread_setname_np(m_thread->native_handle(), "axsprof.bkthrd");
}

// The stop flag is set before the post, so a sleeping thread that wakes up sees it and ends. A
// thread in its polling pause notices the flag when the pause is over, and the join waits for
// that. The flag is not cleared again, so a stopped object cannot be restarted; the component
// creates a new one.
void BackgroundThread::deInit() {
  m_stop.store(true);
  m_wakeup.post();
  if (m_thread) {
    if (m_thread->joinable()) m_thread->join();
    m_thread.reset();
  }
}

void BackgroundThread::wakeup() {
  IStateMachine* sm = stateMachine();
  if (sm != nullptr) {
    const uint32_t state = sm->getState().id;
    if (state == STATE_RUNNING.id || state == STATE_BOOTING.id) {
      m_wakeup.post();
      return;
    }
  }
  APR_TRACE_ERR("Background thread can't wakeup when state is not in %s or %s...", "Running", "Booting");
}

AxisProfileResult BackgroundThread::appCallbackInNormalState(std::function<void()> fn) {
  IStateMachine* sm = stateMachine();
  const uint32_t state = sm != nullptr ? sm->getState().id : STATE_CONFIGURATION.id;
  // A missing state machine counts as not polling, so functions can be registered before the
  // component is complete. The list is refused in both states in which it is run.
  if (sm == nullptr || (state != STATE_RUNNING.id && state != STATE_BOOTING.id)) {
    std::lock_guard<RecursiveInheritMutex> lock(m_functionsMutex);
    m_normalFunctions.push_back(std::move(fn));
    return APR_OK;
  }
  APR_TRACE_MSG("RT-Thread synchronization is active, callback can't be added...");
  return APR_NOT_ALLOWED;
}

AxisProfileResult BackgroundThread::appCallbackInRunningState(std::function<void()> fn) {
  IStateMachine* sm = stateMachine();
  // These functions run just in Running, so unlike the list above they may still be added during
  // Booting.
  if (sm != nullptr && sm->getState().id == STATE_RUNNING.id) {
    APR_TRACE_MSG("callback can't be added when axisprofile in RUNNING state...");
    return APR_NOT_ALLOWED;
  }
  std::lock_guard<RecursiveInheritMutex> lock(m_functionsMutex);
  m_runningFunctions.push_back(std::move(fn));
  return APR_OK;
}

// The mutex is recursive and is held by the loop during a pass. From another thread this call
// waits for the running function; from inside such a function it works at once, and the loop ends
// because the list size is now 0.
void BackgroundThread::removeAllCallbacks() {
  std::lock_guard<RecursiveInheritMutex> lock(m_functionsMutex);
  m_normalFunctions.clear();
  m_runningFunctions.clear();
}

AxisProfileResult BackgroundThread::setCycleTime(double seconds) {
  // A value the 32-bit cycle cannot hold is not converted (that conversion is
  // undefined): below 0 or not a number polls without sleeping, above the
  // range takes the longest cycle.
  const double us = seconds * 1000000.0;
  uint32_t cycle = 0;
  // The fraction is cut off: 0.5 s gives 500000 us, and 1.5 us gives 1. The longest cycle is
  // 4294967295 us, a little under 72 minutes.
  if (!std::isnan(us) && us > 0.0) cycle = us >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(us);
  m_cycleUs.store(cycle);
  APR_TRACE_MSG("Background thread polling cycle set to %u us", cycle);
  return APR_OK;
}

void BackgroundThread::execution() {
  APR_TRACE_MSG("Background thread is startup...");
  while (!m_stop.load()) {
    APR_TRACE_MSG("Background thread is sleep down...");
    m_wakeup.wait();
    APR_TRACE_MSG("Background thread is waked up...");
    bool polling = true;
    while (polling && !m_stop.load()) {
      IStateMachine* sm = stateMachine();
      // A missing state machine is treated as Configuration, which ends the polling. In the
      // Running and Booting branches below sm is therefore not null.
      const uint32_t state = sm != nullptr ? sm->getState().id : STATE_CONFIGURATION.id;
      std::unique_lock<RecursiveInheritMutex> functionsLock(m_functionsMutex);
      // By index and on a copy: a function that adds or removes functions
      // changes the list it is called from.
      if (state == STATE_RUNNING.id) {
        for (size_t i = 0; i < m_runningFunctions.size(); ++i) {
          // The state is read again before each function, since the one before it may have caused
          // or outlasted a state change.
          if (m_stop.load() || sm->getState().id != STATE_RUNNING.id) break;
          const std::function<void()> fn = m_runningFunctions[i];
          if (fn) fn();
        }
      }
      if (state == STATE_RUNNING.id || state == STATE_BOOTING.id) {
        for (size_t i = 0; i < m_normalFunctions.size(); ++i) {
          const uint32_t now = sm->getState().id;
          if (m_stop.load() || (now != STATE_RUNNING.id && now != STATE_BOOTING.id)) break;
          const std::function<void()> fn = m_normalFunctions[i];
          if (fn) fn();
        }
      } else if (state == STATE_CONFIGURATION.id) {
        polling = false;
        // This ends the inner loop and releases the list lock; the thread then waits for the next
        // wakeup.
        continue;
      }
      // The lock must not be held during the pause, or registering and clearing functions would
      // block for a whole cycle.
      functionsLock.unlock();
      if (m_stop.load()) break;
      const uint32_t cycle = m_cycleUs.load();
      if (cycle != 0) {
        // Splits microseconds into seconds and nanoseconds: 2500000 gives 2 s and 500000000 ns.
        // nanosleep writes the remaining time back to wait, so a signal does not lengthen or
        // shorten the pause.
        timespec wait{static_cast<time_t>(cycle / 1000000), static_cast<long>((cycle % 1000000) * 1000)};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
      }
    }
  }
  APR_TRACE_MSG("Background thread is shutdown...");
}

namespace cmd {
// Repeating a request that is already fulfilled is accepted: a reset in Idle or a start in Active
// is consumed by mainCycle() without effect. After an error a start is refused until a reset has
// led back to Idle.
const std::map<AsyncCmd, std::set<AsyncState>> REQ_ALLOWED_MAP = {
    {ASYNC_CMD_RESET, {ASYNC_IDLE, ASYNC_ERROR}},
    {ASYNC_CMD_START, {ASYNC_IDLE, ASYNC_ACTIVE}},
    {ASYNC_CMD_ABORT, {ASYNC_ACTIVE, ASYNC_ABORTING}},
};

const char* asyncStateToString(uint16_t state) {
  switch (state) {
    case ASYNC_IDLE: return "Idle";
    case ASYNC_ACTIVE: return "Active";
    case ASYNC_ABORTING: return "Aborting";
    case ASYNC_ERROR: return "Error";
    default: return "NotDefinedState";
  }
}
const char* asyncCmdToString(uint16_t cmd) {
  switch (cmd) {
    case ASYNC_CMD_RESET: return "Reset";
    case ASYNC_CMD_START: return "Start";
    case ASYNC_CMD_ABORT: return "Abort";
    default: return "";
  }
}
}  // namespace cmd

StateMachineAsync::StateMachineAsync(CycleFn active, CycleFn abort)
    : m_active(std::move(active)), m_abort(std::move(abort)) {}

AxisProfileResult StateMachineAsync::newCmdReq(cmd::AsyncCmd command, std::string& text) {
  if (command > cmd::ASYNC_CMD_ABORT) {
    text = "invalid new request";
    return APR_INVALID_ARGUMENT;
  }
  const cmd::AsyncState state = m_state.load();
  const auto allowed = cmd::REQ_ALLOWED_MAP.find(command);
  if (allowed != cmd::REQ_ALLOWED_MAP.end() && allowed->second.count(state) != 0) {
    m_requested.store(command);
    // The command is stored before the flag, and the release pairs with the exchange in
    // mainCycle(), so whoever sees the flag also sees the command. There is one slot: a second
    // request before the next cycle replaces the first.
    m_newCmd.store(true, std::memory_order_release);
    return APR_OK;
  }
  text = std::string("new request ") + cmd::asyncCmdToString(command) + " is not allowed in state " +
         cmd::asyncStateToString(state);
  return APR_NOT_ALLOWED;
}

AxisProfileResult StateMachineAsync::step(const CycleFn& cycle, const ExitFn& exit) {
  // Works on copies, so a function that replaces the stored handlers does not destroy itself while
  // it runs.
  const CycleFn cycleCopy = cycle;
  const ExitFn exitCopy = exit;
  if (cycleCopy) {
    const AxisProfileResult r = cycleCopy();
    // Busy means not finished: the state stays and the next main cycle calls the function again.
    // Other results call the exit function first and then set the state, Error for a negative code
    // and Idle otherwise.
    if (r == APR_BUSY) return APR_BUSY;
    if (exitCopy) exitCopy(r);
    m_state.store(r < 0 ? cmd::ASYNC_ERROR : cmd::ASYNC_IDLE);
    return r;
  }
  if (exitCopy) exitCopy(APR_OK);
  m_state.store(cmd::ASYNC_IDLE);
  return APR_OK;
}

AxisProfileResult StateMachineAsync::mainCycle() {
  switch (m_state.load()) {
    case cmd::ASYNC_IDLE:
      if (m_newCmd.exchange(false, std::memory_order_acq_rel) && m_requested.load() == cmd::ASYNC_CMD_START) {
        m_state.store(cmd::ASYNC_ACTIVE);
        return step(m_active, m_activeExit);
      }
      return APR_OK;
    case cmd::ASYNC_ACTIVE:
      if (m_newCmd.exchange(false, std::memory_order_acq_rel) && m_requested.load() == cmd::ASYNC_CMD_ABORT) {
        // The exit function of the active phase is told APR_BUSY, which separates an aborted
        // activity from one that ended by itself.
        if (m_activeExit) m_activeExit(APR_BUSY);
        m_state.store(cmd::ASYNC_ABORTING);
        return step(m_abort, m_abortExit);
      }
      return step(m_active, m_activeExit);
    case cmd::ASYNC_ABORTING:
      m_newCmd.store(false);
      return step(m_abort, m_abortExit);
    case cmd::ASYNC_ERROR:
      if (m_newCmd.exchange(false, std::memory_order_acq_rel) && m_requested.load() == cmd::ASYNC_CMD_RESET) {
        m_state.store(cmd::ASYNC_IDLE);
      }
      return APR_OK;
    default:
      return APR_NOT_ALLOWED;
  }
}

}  // namespace comm::axisprofile
