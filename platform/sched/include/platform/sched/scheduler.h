#pragma once
// The scheduler stand-in: tasks with a cycle and a priority, callables
// ordered by their sync points, system-state switches run through the
// callables (BEGIN, EXECUTE while IN_PROCESS, END) and wait-state
// components.
//
// Step mode: a virtual clock advanced only by step(n), which runs n base
// cycles in the caller's thread; every time-out counts in virtual time, so
// tests are deterministic. Real-time mode: start() runs one thread per task
// on absolute CLOCK_MONOTONIC times and a control thread for the switches.
//
// A callable never sees two calls at once: its ticks and its switch phases
// run in its task's thread (the caller's thread in step mode).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/variant.h"
#include "common/scheduler/i_scheduler.h"
#include "platform/sched/scheduler_control.h"

namespace platform::sched {

using common::scheduler::ICallable;
using common::scheduler::ICallableFactory;
using common::scheduler::ICallableFactory2;
using common::scheduler::SchedEventPhase;
using common::scheduler::SchedEventResponse;
using common::scheduler::SchedEventType;

enum class Mode { step, realTime };

enum class TraceKind { message, warning, error };

struct Options {
  Mode mode = Mode::step;
  // Step mode: every task cycle is a multiple of it.
  uint32_t baseCycleUs = 1000;
  // Switch time-out when no BEGIN answer names one.
  std::chrono::milliseconds defaultSwitchTimeout{10000};
  // Upper bound of a time-out a BEGIN answer names.
  std::chrono::milliseconds maxSwitchTimeout{600000};
  // Real-time mode: called in a task's thread after each wake-up with how
  // late it woke (nanoseconds); for measurements.
  std::function<void(const std::string& task, int64_t latenessNs)> wakeUp;
  // Sink of the scheduler's traces; empty: standard error.
  std::function<void(TraceKind, const std::string&)> trace;
};

// A callable the scheduler's own configuration places: which factory makes
// it with which arguments, in which task between which sync points.
struct TaskDescriptor {
  std::string name;
  std::string priority;  // "high", "high+4", "low-2"; empty: the task exists
  std::string trigger;   // "cyclic/ms/2", "cyclic/us/500"; empty: as above
};

struct CallablePlacement {
  std::string name;
  std::string factory;
  std::vector<std::string> arguments;
  TaskDescriptor task;
  std::vector<std::string> after;
  std::vector<std::string> before;
};

struct TaskInfo {
  std::string name;
  int priority = 0;          // 1..99
  uint32_t cycleUs = 0;
  uint64_t cycles = 0;
  // Real-time mode: cycles that ended after the next one was due.
  uint64_t overruns = 0;
  // Measured run time of one cycle (the callables' ticks and switch work),
  // nanoseconds of CLOCK_MONOTONIC: the last, the shortest and the longest
  // since the task's first cycle; all 0 before a measured cycle.
  uint64_t lastRunNs = 0;
  uint64_t minRunNs = 0;
  uint64_t maxRunNs = 0;
  std::vector<std::string> callables;  // in cycle order
};

// The scheduler's own configuration as JSON:
//   {"callables": [{"factory": "plc-external-event", "name": "...",
//     "arguments": ["EVENT_1"], "task": {"name": "...", "priority": "high",
//     "trigger": "cyclic/ms/2"}, "after": [...], "before": [...]}]}
// Types are checked; the values are checked when placed.
bool parsePlacements(const std::string& json, std::vector<CallablePlacement>& placements, std::string& error);
bool readPlacements(const std::string& path, std::vector<CallablePlacement>& placements, std::string& error);

// Priority text to a real-time priority 1..99; -1 when malformed.
int mapPriority(const std::string& text);
// Trigger text to a cycle time in microseconds; 0 when malformed.
uint32_t parseTrigger(const std::string& text);

class Scheduler : public common::scheduler::IScheduler4, public ISchedulerControl {
 public:
  explicit Scheduler(Options options = {});
  ~Scheduler() override;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // IScheduler4
  SchedStatus registerCallableFactory(const std::shared_ptr<ICallableFactory>& factory,
                                      const std::string& name) override;
  SchedStatus unregisterCallableFactory(const std::shared_ptr<ICallableFactory>& factory,
                                        bool purge = true) override;
  SchedStatus registerWaitStateComponent(SchedState state, const std::string& component,
                                         uint64_t reserved) override;
  SchedStatus unregisterWaitStateComponent(SchedState state, const std::string& component) override;

  // The scheduler's own configuration; placements of factories that are
  // registered already are created at once. Malformed placements are
  // refused one by one with an error trace; the result is then
  // SCHED_E_INVALID_ARGUMENTS.
  SchedStatus addPlacements(const std::vector<CallablePlacement>& placements);

  // Asks for a system-state switch (SERVICE, SETUP, OPERATING, EXIT). It
  // begins once no switch runs and no wait-state component holds the
  // current state (EXIT does not wait for those). A later request
  // replaces one that has not begun.
  SchedStatus requestState(SchedState target) override;
  SchedState getState() const override;
  // A request waits or a switch runs.
  bool switchPending() const override;
  std::optional<SwitchOutcome> lastSwitch() const override;
  // Called in a task or control thread when a switch has ended.
  void setSwitchListener(std::function<void(const SwitchOutcome&)> listener) override;

  // New trigger of a task: its callables get TASK_PROPERTIES_CHANGE.
  SchedStatus changeTaskTrigger(const std::string& task, const std::string& trigger);

  // Step mode only: n base cycles in the caller's thread.
  SchedStatus step(uint64_t cycles = 1);
  // Step mode: steps until no switch is pending (at most maxCycles).
  bool stepUntilSettled(uint64_t maxCycles);
  // Virtual time in step mode, monotonic time in real-time mode.
  std::chrono::microseconds now() const;

  // Real-time mode: threads run until stop(); both may be called again.
  SchedStatus start();
  void stop();
  bool running() const;

  std::vector<TaskInfo> tasks() const;
  std::vector<std::string> waitStateComponents(SchedState state) const;

  struct Entry;
  struct Task;
  struct Factory;

 private:
  struct Switch;

  void trace(TraceKind kind, const std::string& text) const;
  SchedStatus createFromConfigurations(Factory& factory, std::vector<std::shared_ptr<Entry>>* gone);
  // With the registry locked: a placement of the scheduler's own names this callable.
  bool hasPlacement(const std::string& factory, const std::string& name) const;
  SchedStatus createPlaced(Factory& factory, const CallablePlacement& placement, bool automatic);
  SchedStatus placeEntry(const std::shared_ptr<Entry>& entry, const TaskDescriptor& task);
  void removeEntries(std::vector<std::shared_ptr<Entry>> entries);
  void runBaseCycle();
  void runTaskCycle(Task& task);
  void callEntry(Task& task, Entry& entry, SchedEventType type, SchedEventPhase phase, SchedEventResponse& answer);
  bool switchWork(Task& task, Entry& entry);
  bool bringUpWork(Task& task, Entry& entry);
  void startTaskThread(Task& task);
  // Step mode: the caller's copy of the task list, with each task's cycle
  // and next due time, so a base cycle needs no division.
  struct StepTask {
    Task* task;
    uint32_t cycleUs;
    uint64_t dueUs;
  };
  std::vector<StepTask> m_stepTasks;
  uint64_t m_stepTasksVersion = UINT64_MAX;
  std::atomic<uint64_t> m_tasksVersion{0};
  void controlSwitch();
  bool holdersBlock(SchedState state) const;
  void taskThread(Task* task);
  void controlThread();

  const Options m_options;

  // Factories, tasks, placements. Recursive: factories may
  // call back into the scheduler from createCallable and the like.
  mutable std::recursive_mutex m_mutex;
  std::vector<std::unique_ptr<Factory>> m_factories;
  std::vector<std::unique_ptr<Task>> m_tasks;
  std::vector<CallablePlacement> m_placements;
  mutable std::mutex m_waitMutex;  // a leaf: taken under any other lock
  std::map<SchedState, std::set<std::string>> m_waitStates;
  uint64_t m_nextSerial = 0;
  uint64_t m_switchGeneration = 0;

  mutable std::mutex m_switchMutex;  // the switch, the state and the outcome
  std::unique_ptr<Switch> m_switch;
  std::optional<SchedState> m_requested;
  // Since when a requested switch has waited for callables behind the
  // system's state (under m_switchMutex).
  std::optional<uint64_t> m_behindSinceUs;
  std::atomic<int32_t> m_state{common::scheduler::SCHED_STATE_INIT};
  std::atomic<bool> m_switchBusy{false};  // a request waits or a switch runs
  std::atomic<uint64_t> m_workEpoch{0};   // bumped by whatever may give callables switch work
  std::optional<SwitchOutcome> m_lastOutcome;
  std::function<void(const SwitchOutcome&)> m_listener;

  std::atomic<uint64_t> m_virtualUs{0};
  std::atomic<bool> m_running{false};
  std::mutex m_lifecycleMutex;
  std::thread m_controlThread;
  mutable std::mutex m_traceMutex;
};

}  // namespace platform::sched
