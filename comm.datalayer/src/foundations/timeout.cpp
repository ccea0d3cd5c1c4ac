#include "timeout.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace comm::datalayer {
namespace {

// getNextTimeout's answer when no time-out is armed.
constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;
// The loop never polls for less than this.
constexpr uint32_t kMinPollMs = 10;

// Remaining ms of a time-out armed at `start` for `timeout` ms; wrap-safe.
uint32_t remain(uint32_t start, uint32_t timeout) {
  const uint32_t now = TimeUtil::getTimeMS();
  const uint32_t elapsed = now - start;
  if (timeout > elapsed) {
    return start + timeout - now;
  }
  return 0;
}

}  // namespace

uint32_t TimeUtil::getTimeMS() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ns) / 1000000u);
}

// ---- Timeout ------------------------------------------------------------

void Timeout::setTrigger(const std::function<void()>& trigger) {
  std::function<void()> previous;
  std::lock_guard<InheritRecursiveMutex> lock(m_triggerLock);
  previous = std::move(m_trigger);
  m_trigger = trigger;
}

// Called under the lock, so that once setTrigger returns (for instance when
// the handler removes the time-out) no call of the old trigger is running.
void Timeout::callTrigger() {
  std::lock_guard<InheritRecursiveMutex> lock(m_triggerLock);
  if (m_trigger) {
    m_trigger();
  }
}

// ---- TimeoutCallback / TimeoutCyclic -----------------------------------

void TimeoutCallback::handleTimeout() {
  if (getActive() && m_action) {
    m_action();
  }
}

void TimeoutCallback::setActive(bool active) {
  if (active) {
    m_start.store(TimeUtil::getTimeMS(), std::memory_order_relaxed);
  }
  m_active.store(active, std::memory_order_relaxed);
}

uint32_t TimeoutCallback::getRemainTime() const {
  return remain(m_start.load(std::memory_order_relaxed), m_timeout.load(std::memory_order_relaxed));
}

void TimeoutCyclic::handleTimeout() {
  TimeoutCallback::handleTimeout();
  if (getActive()) {
    TimeoutCallback::setActive(true);
  }
}

void TimeoutCyclic::setActive(bool active) {
  TimeoutCallback::setActive(active);
  if (active) {
    callTrigger();
  }
}

// ---- TimeoutOnce --------------------------------------------------------

const std::function<void()>& TimeoutOnce::empty() {
  static const std::function<void()> nothing = [] {};
  return nothing;
}

void TimeoutOnce::setActive(uint32_t timeoutMs, const std::function<void()>& action) {
  std::function<void()> previous;
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  m_timeout.store(timeoutMs);
  m_start.store(TimeUtil::getTimeMS());
  previous = std::move(m_action);
  m_action = action;
  m_active.store(true);
  callTrigger();
}

void TimeoutOnce::setActive(bool active) {
  if (active) {
    return;  // armed only with a period and an action
  }
  std::function<void()> previous;
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    previous = std::move(m_action);
    m_action = empty();
  }
}

void TimeoutOnce::handleTimeout() {
  if (!m_active.load()) {
    return;
  }
  std::function<void()> action;
  {
    // Flag and action change together under the lock: an arming from
    // another thread lands either before (and its action runs now) or after
    // (and arms afresh), never in between where its action would be lost.
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    if (!m_active.load()) {
      return;
    }
    m_active.store(false);
    action = std::move(m_action);
    m_action = empty();
  }
  if (action) {
    action();
  }
}

uint32_t TimeoutOnce::getRemainTime() const { return remain(m_start.load(), m_timeout.load()); }

// ---- TimeoutHandler -----------------------------------------------------

void TimeoutHandler::setTrigger(const std::function<void()>& trigger) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  m_trigger = trigger;
}

TimeoutHandler::~TimeoutHandler() {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  for (auto& entry : m_entries) {
    if (!entry.removed) {
      entry.timeout->setActive(false);
    }
  }
  m_entries.clear();
}

DlResult TimeoutHandler::addTimeout(Timeout* timeout) {
  if (timeout == nullptr) {
    return DL_FAILED;
  }
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  for (auto& entry : m_entries) {
    if (entry.timeout == timeout) {
      entry.removed = false;
      timeout->setTrigger(m_trigger);
      return DL_OK;
    }
  }
  timeout->setTrigger(m_trigger);
  m_entries.push_back(Entry{timeout, false});
  return DL_OK;
}

DlResult TimeoutHandler::removeTimeout(Timeout* timeout) {
  if (timeout == nullptr) {
    return DL_FAILED;
  }
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  for (auto& entry : m_entries) {
    if (entry.timeout == timeout) {
      entry.removed = true;
      timeout->setTrigger(std::function<void()>());
      return DL_OK;
    }
  }
  return DL_FAILED;
}

uint32_t TimeoutHandler::getNextTimeout() {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  if (m_entries.empty()) {
    return kNoTimeout;
  }
  uint32_t next = kNoTimeout;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->removed && m_passDepth == 0) {
      it = m_entries.erase(it);
      continue;
    }
    if (!it->removed && it->timeout->getActive()) {
      const uint32_t remaining = it->timeout->getRemainTime();
      if (remaining < next) {
        next = remaining;
      }
    }
    ++it;
  }
  return next < kMinPollMs ? kMinPollMs : next;
}

void TimeoutHandler::handleTimeouts() {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  // std::list keeps iterators valid when actions append or mark entries;
  // marked entries are only unlinked here, by the walk itself.
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->removed) {
      if (m_passDepth == 0) {
        it = m_entries.erase(it);
      } else {
        ++it;
      }
      continue;
    }
    Timeout* timeout = it->timeout;
    if (timeout->getActive() && timeout->getRemainTime() == 0) {
      ++m_passDepth;
      try {
        timeout->handleTimeout();
      } catch (...) {
        --m_passDepth;
        throw;
      }
      --m_passDepth;
    }
    ++it;
  }
}

}  // namespace comm::datalayer
