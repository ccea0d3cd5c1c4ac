#pragma once
// The component's non-real-time worker "axsprof.bkthrd": runs registered
// functions in a polling loop while the component is "Booting" or
// "Running", sleeps on a semaphore otherwise.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/axisprofile/axisprofile_types.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/semaphore.h"

namespace comm::axisprofile {

class IAxisProfileComponent;
class IStateMachine;

class IBackgroundThread {
 public:
  virtual ~IBackgroundThread() = default;
  virtual int init() = 0;
  virtual void deInit() = 0;
  virtual void wakeup() = 0;
  virtual AxisProfileResult appCallbackInNormalState(std::function<void()> fn) = 0;
  virtual AxisProfileResult appCallbackInRunningState(std::function<void()> fn) = 0;
  virtual AxisProfileResult setCycleTime(double seconds) = 0;
};

class BackgroundThread : public IBackgroundThread {
 public:
  // The state machine comes from the component at every use.
  explicit BackgroundThread(IAxisProfileComponent* component);
  ~BackgroundThread() override;
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  int init() override;
  void deInit() override;
  void wakeup() override;
  AxisProfileResult appCallbackInNormalState(std::function<void()> fn) override;
  AxisProfileResult appCallbackInRunningState(std::function<void()> fn) override;
  AxisProfileResult setCycleTime(double seconds) override;
  // Takes every function away; returns when none of them runs any more, so
  // that their owners may be deleted while the thread goes on.
  [[gnu::visibility("hidden")]] void removeAllCallbacks();

 private:
  [[gnu::visibility("hidden")]] IStateMachine* stateMachine() const;
  void execution();

  IAxisProfileComponent* m_component;
  Semaphore m_wakeup;
  std::unique_ptr<std::thread> m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<uint32_t> m_cycleUs{2000};
  // Held while the functions run and while the lists change; a function may
  // itself add or remove functions on the thread that holds it.
  RecursiveInheritMutex m_functionsMutex;
  std::vector<std::function<void()>> m_normalFunctions;
  std::vector<std::function<void()>> m_runningFunctions;
};

namespace cmd {
enum AsyncState : uint16_t { ASYNC_IDLE = 0, ASYNC_ACTIVE = 1, ASYNC_ABORTING = 2, ASYNC_ERROR = 3 };
enum AsyncCmd : uint16_t { ASYNC_CMD_RESET = 0, ASYNC_CMD_START = 1, ASYNC_CMD_ABORT = 2, ASYNC_CMD_NONE = 0xFFFF };
[[gnu::visibility("hidden")]] const char* asyncStateToString(uint16_t state);
[[gnu::visibility("hidden")]] const char* asyncCmdToString(uint16_t cmd);
// The states in which each command is accepted.
extern const std::map<AsyncCmd, std::set<AsyncState>> REQ_ALLOWED_MAP;
}  // namespace cmd

class IStateMachineAsync {
 public:
  using CycleFn = std::function<AxisProfileResult()>;
  using ExitFn = std::function<void(AxisProfileResult)>;
  virtual ~IStateMachineAsync() = default;
  virtual void addActiveCycleCallback(CycleFn fn) = 0;
  virtual void addAbortCycleCallback(CycleFn fn) = 0;
  virtual void addActiveExitCallback(ExitFn fn) = 0;
  virtual void addAbortExitCallback(ExitFn fn) = 0;
  virtual AxisProfileResult newCmdReq(cmd::AsyncCmd cmd, std::string& text) = 0;
  virtual cmd::AsyncState getState() = 0;
  virtual AxisProfileResult mainCycle() = 0;
};

class StateMachineAsync : public IStateMachineAsync {
 public:
  StateMachineAsync(CycleFn active, CycleFn abort);
  void addActiveCycleCallback(CycleFn fn) override { m_active = std::move(fn); }
  void addAbortCycleCallback(CycleFn fn) override { m_abort = std::move(fn); }
  void addActiveExitCallback(ExitFn fn) override { m_activeExit = std::move(fn); }
  void addAbortExitCallback(ExitFn fn) override { m_abortExit = std::move(fn); }
  AxisProfileResult newCmdReq(cmd::AsyncCmd cmd, std::string& text) override;
  cmd::AsyncState getState() override { return m_state.load(); }
  AxisProfileResult mainCycle() override;

 private:
  [[gnu::visibility("hidden")]] AxisProfileResult step(const CycleFn& cycle, const ExitFn& exit);

  CycleFn m_active;
  CycleFn m_abort;
  ExitFn m_activeExit;
  ExitFn m_abortExit;
  // Written only by mainCycle; read by newCmdReq from any thread.
  std::atomic<cmd::AsyncState> m_state{cmd::ASYNC_IDLE};
  std::atomic<cmd::AsyncCmd> m_requested{cmd::ASYNC_CMD_NONE};
  std::atomic<bool> m_newCmd{false};
};

}  // namespace comm::axisprofile
