#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <utility>

#include "comm/datalayer/dl_result.h"
#include "inherit_recursive_mutex.h"

namespace comm::datalayer {

// Monotonic time in ms, 32 bits, wraps after about 49.7 days. All deadline
// arithmetic is on unsigned differences, so the wrap is harmless.
class TimeUtil {
 public:
  static uint32_t getTimeMS();
};

// One timer with an action, listed in the TimeoutHandler of one thread loop.
class Timeout {
 public:
  Timeout() = default;
  virtual ~Timeout() = default;
  Timeout(const Timeout&) = delete;
  Timeout& operator=(const Timeout&) = delete;

  // The time has come: run the action.
  virtual void handleTimeout() = 0;
  virtual bool getActive() const = 0;
  virtual void setActive(bool active) = 0;
  // ms until the deadline; 0 once it has passed.
  virtual uint32_t getRemainTime() const = 0;

  // Stores a copy of the trigger that wakes the owning loop. The handler
  // sets it on its thread while other threads may arm, so it has a lock.
  void setTrigger(const std::function<void()>& trigger);

 protected:
  // Calls the trigger when one is set.
  [[gnu::visibility("hidden")]] void callTrigger();

 private:
  InheritRecursiveMutex m_triggerLock;
  std::function<void()> m_trigger;
};

// Time-out with a fixed action. Armed, disarmed and handled on the thread
// of the loop that owns its handler; its state words are atomic so that
// other threads may look at them. Once due it stays due and its action runs
// on every pass until someone disarms or re-arms it.
class TimeoutCallback : public Timeout {
 public:
  explicit TimeoutCallback(std::function<void()> action) : m_action(std::move(action)) {}

  void handleTimeout() override;
  bool getActive() const override { return m_active.load(std::memory_order_relaxed); }
  // true: restart from now; false: disarm.
  void setActive(bool active) override;
  uint32_t getRemainTime() const override;
  // Sets the period in ms; does not arm.
  void setTimeout(uint32_t timeoutMs) { m_timeout.store(timeoutMs, std::memory_order_relaxed); }

 protected:
  // The tests read the period.
  friend struct TimeoutTestAccess;
  std::function<void()> m_action;
  std::atomic<bool> m_active{false};
  std::atomic<uint32_t> m_timeout{0};
  std::atomic<uint32_t> m_start{0};
};

// Cyclic time-out: after each handling it restarts one period after the
// moment of handling (no catching up). Arming calls the trigger.
class TimeoutCyclic : public TimeoutCallback {
 public:
  using TimeoutCallback::TimeoutCallback;
  void handleTimeout() override;
  void setActive(bool active) override;
};

// One-shot time-out with an action given at arming. May be armed and
// cancelled from any thread; the action runs once, outside its lock, on the
// loop's thread.
class TimeoutOnce : public Timeout {
 public:
  TimeoutOnce() : m_action(empty()) {}

  void handleTimeout() override;
  bool getActive() const override { return m_active.load(); }
  // false drops the pending action (it never runs); true does nothing.
  void setActive(bool active) override;
  // Arms with a new action, replacing a pending one and restarting.
  void setActive(uint32_t timeoutMs, const std::function<void()>& action);
  uint32_t getRemainTime() const override;
  void setTimeout(uint32_t timeoutMs) { m_timeout.store(timeoutMs); }

  static const std::function<void()>& empty();

 private:
  mutable InheritRecursiveMutex m_lock;
  std::function<void()> m_action;
  std::atomic<bool> m_active{false};
  std::atomic<uint32_t> m_timeout{0};
  std::atomic<uint32_t> m_start{0};
};

// The time-outs of one thread loop. The loop sleeps for getNextTimeout()
// and then calls handleTimeouts(); actions run on the loop's thread. The
// handler does not own the time-outs; their owners remove them before
// destroying them. Removal only marks; the next pass unlinks.
class TimeoutHandler {
 public:
  TimeoutHandler() = default;
  // Disarms every listed time-out that is not marked removed.
  virtual ~TimeoutHandler();
  TimeoutHandler(const TimeoutHandler&) = delete;
  TimeoutHandler& operator=(const TimeoutHandler&) = delete;

  // Trigger handed to time-outs added later.
  void setTrigger(const std::function<void()>& trigger);
  // DL_FAILED for null; adding a listed time-out again keeps one entry.
  DlResult addTimeout(Timeout* timeout);
  // DL_FAILED for null or a time-out that is not listed.
  DlResult removeTimeout(Timeout* timeout);
  // ms the loop may sleep: at least 10, 0xFFFFFFFF when nothing is armed.
  uint32_t getNextTimeout();
  // Runs every due time-out, in insertion order, holding the lock.
  void handleTimeouts();

 private:
  struct Entry {
    Timeout* timeout;
    bool removed;
  };
  std::list<Entry> m_entries;
  InheritRecursiveMutex m_lock;
  // Depth of running handleTimeouts passes; marked entries are unlinked
  // only by the outermost walk, so nested calls from actions never free
  // the entry an outer walk stands on.
  int m_passDepth = 0;
  std::function<void()> m_trigger;
};

}  // namespace comm::datalayer
