/*
 * Runs callables made by registered factories in cyclic tasks and takes them together through the
 * system states. placeEntry stages a callable into its task's order; runTaskCycle adopts that
 * order, ticks the entries and then makes the switch and bring-up calls in the same thread.
 * controlSwitch begins a requested switch and moves it from phase to phase once the answers are
 * in. Cycles come from one thread per task in real-time mode, or from runBaseCycle on a virtual
 * clock in step mode. m_mutex guards the registry, a task's mutex its staged order, and
 * m_switchMutex the switch.
 */
#include "platform/sched/scheduler.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sched_tables_generated.h"

namespace platform::sched {

namespace cs = common::scheduler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

// Ten seconds, so "cyclic/ms/10000" is the longest cycle parseTrigger accepts.
constexpr uint32_t MAX_CYCLE_US = 10u * 1000u * 1000u;

uint64_t monotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Takes one to nine decimal digits from begin to the end of the text. Nine digits give at most
// 999999999, which fits 32 bits, so the sum needs no overflow check. value is written on success
// only.
bool parseUnsigned(const std::string& text, size_t begin, uint32_t& value) {
  if (begin >= text.size() || text.size() - begin > 9) return false;
  uint32_t v = 0;
  for (size_t i = begin; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  value = v;
  return true;
}

bool intersects(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (const auto& x : a)
    for (const auto& y : b)
      if (x == y) return true;
  return false;
}

// requestState accepts these four only; switchEventFor relies on it, since its default branch
// answers with the event for EXIT.
bool isSwitchTarget(SchedState state) {
  return state == cs::SCHED_STATE_SERVICE || state == cs::SCHED_STATE_SETUP ||
         state == cs::SCHED_STATE_OPERATING || state == cs::SCHED_STATE_EXIT;
}

SchedEventType switchEventFor(SchedState state) {
  switch (state) {
    case cs::SCHED_STATE_SERVICE: return cs::SCHED_EVENT_SWITCH_TO_SERVICE;
    case cs::SCHED_STATE_SETUP: return cs::SCHED_EVENT_SWITCH_TO_SETUP;
    case cs::SCHED_STATE_OPERATING: return cs::SCHED_EVENT_SWITCH_TO_OPERATING;
    default: return cs::SCHED_EVENT_SWITCH_TO_EXIT;
  }
}

// Unknown answers count as ERROR.
SchedEventResponse normalise(int32_t answer) {
  if (answer == cs::SCHED_EVENT_RESPONSE_OKAY || answer == cs::SCHED_EVENT_RESPONSE_IN_PROCESS)
    return static_cast<SchedEventResponse>(answer);
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

}  // namespace

// A base name with an optional offset of up to 19: "mid" gives 50, "high+19" gives 99, "low-19"
// gives 1. The limit on the offset keeps every result within 1 to 99, the range placeEntry
// demands. Anything else, such as "mid+" or "high+20", gives -1.
int mapPriority(const std::string& text) {
  static const struct {
    const char* name;
    int value;
  } bases[] = {{"low", 20}, {"mid", 50}, {"medium", 50}, {"high", 80}};
  for (const auto& base : bases) {
    const size_t n = std::strlen(base.name);
    if (text.compare(0, n, base.name) != 0) continue;
    if (text.size() == n) return base.value;
    const char sign = text[n];
    uint32_t offset = 0;
    if ((sign != '+' && sign != '-') || !parseUnsigned(text, n + 1, offset) || offset > 19) return -1;
    const int value = sign == '+' ? base.value + static_cast<int>(offset) : base.value - static_cast<int>(offset);
    return value;
  }
  return -1;
}

// Reads "cyclic/<unit>/<count>" into microseconds: "cyclic/ms/10" gives 10000 and "cyclic/us/500"
// gives 500. Zero stands for every refusal, including a count of 0 and a cycle above MAX_CYCLE_US,
// so callers need to test for 0 only.
uint32_t parseTrigger(const std::string& text) {
  static const std::string cyclic = "cyclic/";
  if (text.compare(0, cyclic.size(), cyclic) != 0) return 0;
  const size_t slash = text.find('/', cyclic.size());
  if (slash == std::string::npos) return 0;
  const std::string unit = text.substr(cyclic.size(), slash - cyclic.size());
  uint32_t count = 0;
  if (!parseUnsigned(text, slash + 1, count) || count == 0) return 0;
  // Multiplied in 64 bits, because 999999999 ms is beyond 32 bits in microseconds; the narrowing
  // comes after the limit check.
  uint64_t us = 0;
  if (unit == "ms")
    us = static_cast<uint64_t>(count) * 1000u;
  else if (unit == "us")
    us = count;
  else
    return 0;
  return us > MAX_CYCLE_US ? 0 : static_cast<uint32_t>(us);
}

// One callable in one task. The factory's list, the task's orders and a running switch share it,
// so an entry stays valid after its removal until the last of them lets go; removed tells the
// cycle to pass over it until then.
struct Scheduler::Entry {
  // What every tick reads comes first, so a tick touches one or two cache
  // lines of the entry.
  std::shared_ptr<ICallable> callable;
  // Set under the task's mutex, read by the task's thread without it.
  std::atomic<bool> removed{false};
  // Written by the task thread (bring-up), read by the control side too.
  std::atomic<bool> queried{false};
  // Goes into execute and may come back changed, for example with a timeout asked for at BEGIN or
  // a diagnosis. It is reset before each use so that no callable sees what an earlier call left.
  Variant data;

  std::string name;
  std::string key;  // factory configuration identity, empty for placements
  Factory* factory = nullptr;
  // A plain pointer is enough because tasks are never taken out of m_tasks, not even when their
  // last callable goes.
  Task* task = nullptr;
  std::vector<std::string> after;
  std::vector<std::string> before;
  // Counts up with each placement and settles the order of callables that no sync point relates.
  uint64_t serial = 0;

  // Bring-up: written by the task thread; privActive and reached are read
  // under m_switchMutex by the control side as well.
  std::atomic<int32_t> reached{-1};
  // Starts true so that a new callable is told its task's properties once; changeTaskTrigger sets
  // it again.
  std::atomic<bool> propsPending{true};
  // Set when bring-up is refused or times out, and never cleared: the entry takes part in no
  // further switch or bring-up, but it goes on being ticked.
  std::atomic<bool> failed{false};
  // True from the first to the last call of a bring-up step. It is set under m_switchMutex, where
  // controlSwitch tests it, so a switch cannot begin in the middle of a step.
  std::atomic<bool> privActive{false};
  SchedEventType privType = cs::SCHED_EVENT_TICK;
  SchedEventPhase privPhase = cs::SCHED_EVENT_PHASE_NONE;
  SchedState privTarget = cs::SCHED_STATE_INIT;
  // Remembers a refusal at EXECUTE until END has been delivered, since only then is the step
  // judged.
  bool privRefused = false;
  uint64_t privDeadlineUs = 0;
  uint32_t privTimeoutSec = 0;

  // Global switch participation, guarded by m_switchMutex.
  uint64_t swGeneration = 0;
  // True while the running switch wants nothing from this entry, which is also the state outside a
  // switch.
  bool swDone = true;
  // Set by an OKAY at BEGIN. It decides who is called in the following phases, so a callable that
  // refused BEGIN gets no END.
  bool swAcceptedBegin = false;
};

// A cycle time, a priority and the callables run at that pace. In real-time mode the task has a
// thread of its own; in step mode the stepping thread runs its cycle.
struct Scheduler::Task {
  std::string name;
  int priority = 0;
  std::atomic<uint32_t> cycleUs{0};
  std::string trigger;
  std::atomic<uint64_t> cycles{0};
  std::atomic<uint64_t> overruns{0};
  // Run times of the cycle; written by the thread running the cycle only,
  // read by anyone.
  std::atomic<uint64_t> lastRunNs{0};
  // Stays at the largest value until the first cycle has ended; tasks() reports that as 0.
  std::atomic<uint64_t> minRunNs{UINT64_MAX};
  std::atomic<uint64_t> maxRunNs{0};

  // The cycle reads `order` without a lock: only the thread running the
  // cycle swaps it (under the mutex). Removal marks entries and waits for
  // the running cycle to end; inCycle and removed are sequentially
  // consistent, so one of the two sides always sees the other.
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::shared_ptr<Entry>> order;   // what the cycle runs
  std::vector<std::shared_ptr<Entry>> staged;  // next order, when stagedValid
  bool stagedValid = false;
  // Repeats stagedValid for the cycle, which reads it without the mutex and locks only when there
  // is an order to take over.
  std::atomic<bool> stagedFlag{false};
  std::atomic<bool> inCycle{false};
  // Number of removals waiting for the cycle to end. The cycle touches the mutex and the condition
  // at its end only when this is not zero.
  std::atomic<int> waiters{0};
  uint64_t idleEpoch = UINT64_MAX;  // switch and bring-up work: nothing to do since this epoch

  std::thread thread;
  std::atomic<bool> stopFlag{false};
  Variant taskTable;  // guarded by mutex
};

// The registration of a factory and the callables made through it. The entries list is guarded by
// m_mutex, and entries point back here, so the record must outlive the removal of its entries.
struct Scheduler::Factory {
  std::string name;
  std::shared_ptr<ICallableFactory> factory;
  std::vector<std::shared_ptr<Entry>> entries;
};

// The one system-wide switch under way, guarded by m_switchMutex. It goes through BEGIN, EXECUTE
// and END; a refusal or timeout at BEGIN leads straight to END.
struct Scheduler::Switch {
  // Ties an entry to this very switch: an entry carrying another number is not a participant, and
  // an answer arriving after the switch has ended is dropped.
  uint64_t generation = 0;
  SchedState from = cs::SCHED_STATE_INIT;
  SchedState target = cs::SCHED_STATE_INIT;
  SchedEventType type = cs::SCHED_EVENT_TICK;
  SchedEventPhase phase = cs::SCHED_EVENT_PHASE_BEGIN;
  uint64_t deadlineUs = 0;
  uint32_t timeoutSec = 0;
  bool refused = false;
  bool timedOut = false;
  std::string refusedBy;
  Variant diagnosis;
  // Fixed when the switch begins; callables added later are not drawn in but brought up
  // afterwards.
  std::vector<std::shared_ptr<Entry>> parts;
};

namespace {
// The task whose cycle runs on this thread, or null. removeEntries uses it to notice that it was
// called from inside that cycle, where waiting for the cycle to end would never finish.
thread_local const void* t_runningTask = nullptr;

void buildTaskTable(Variant& out, const std::string& name, int priority, uint32_t cycleUs) {
  flatbuffers::FlatBufferBuilder builder(256);
  // Both strings have to exist before the table is begun, as FlatBuffers does not allow a string
  // to be built inside an open table.
  auto nameOffset = builder.CreateString(name);
  auto typeOffset = builder.CreateString("cyclic");
  common::scheduler::fbs::TaskBuilder task(builder);
  task.add_name(nameOffset);
  task.add_priority(priority);
  task.add_type(typeOffset);
  task.add_cycleTime(cycleUs);
  builder.Finish(task.Finish());
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

// Orders entries so that one running before a sync point precedes every
// one running after it; ties keep registration (serial) order. False on a
// cycle.
bool orderEntries(std::vector<std::shared_ptr<Scheduler::Entry>>& entries);

// Not yet queried, short of the system's state, or in SERVICE or SETUP with
// its task's properties still to be announced. A switch only takes entries
// in the system's state and bring-up waits while a switch runs, so a switch
// begun past such an entry would leave it out; and task properties go out in
// SERVICE and SETUP only, so one begun before them would take the callable
// on without ever announcing its task's cycle.
bool behind(const Scheduler::Entry& entry, SchedState system) {
  // Removed and failed entries never hold up a switch.
  if (entry.removed.load() || entry.failed.load()) return false;
  if (!entry.queried.load()) return true;
  const bool systemUp = system == cs::SCHED_STATE_SERVICE || system == cs::SCHED_STATE_SETUP ||
                        system == cs::SCHED_STATE_OPERATING;
  // In INIT and EXIT there is nothing to bring up to, so having been queried is enough.
  if (!systemUp) return false;
  if (entry.reached.load() != system) return true;
  return entry.propsPending.load() && (system == cs::SCHED_STATE_SERVICE || system == cs::SCHED_STATE_SETUP);
}
}  // namespace

Scheduler::Scheduler(Options options) : m_options(std::move(options)) {}

Scheduler::~Scheduler() {
  stop();
  std::vector<std::shared_ptr<ICallableFactory>> factories;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& factory : m_factories) factories.push_back(factory->factory);
  }
  // Works on a copy of the list, because each call takes its record out of m_factories. The
  // threads are stopped already, so no cycle is running when the callables are destroyed.
  for (auto& factory : factories) unregisterCallableFactory(factory, false);
}

void Scheduler::trace(TraceKind kind, const std::string& text) const {
  // Keeps messages from several threads apart. The mutex is held while the sink runs and is not
  // recursive, so a sink must not cause another trace; often the caller holds further locks as
  // well.
  std::lock_guard<std::mutex> lock(m_traceMutex);
  if (m_options.trace) {
    m_options.trace(kind, text);
    return;
  }
  static const char* const kinds[] = {"message", "warning", "error"};
  std::fprintf(stderr, "scheduler %s: %s\n", kinds[static_cast<int>(kind)], text.c_str());
}

std::chrono::microseconds Scheduler::now() const {
  // In step mode every timeout counts on the virtual clock: with a base cycle of 1000 us, a
  // timeout of 5000 ms passes after 5000 base cycles, however long they really take.
  if (m_options.mode == Mode::step) return std::chrono::microseconds(m_virtualUs.load());
  return std::chrono::microseconds(monotonicUs());
}

SchedStatus Scheduler::registerCallableFactory(const std::shared_ptr<ICallableFactory>& factory,
                                               const std::string& name) {
  if (!factory || name.empty()) return cs::SCHED_E_INVALID_ARGUMENTS;
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  for (auto& known : m_factories) {
    if (known->name == name && known->factory == factory) {
      std::vector<std::shared_ptr<Entry>> gone;
      // Registering the same pair again rereads the factory's configurations: newly proposed
      // callables are created now, and those no longer proposed are collected in gone.
      const SchedStatus result = createFromConfigurations(*known, &gone);
      lock.unlock();
      // Waits for current calls: never with the registry locked.
      removeEntries(std::move(gone));
      return result;
    }
    if (known->name == name) {
      trace(TraceKind::error, "callable factory '" + name + "' is registered already");
      return cs::SCHED_E_ALREADY_EXISTS;
    }
    if (known->factory == factory) {
      trace(TraceKind::error, "callable factory '" + name + "' is registered already as '" + known->name + "'");
      return cs::SCHED_E_ALREADY_EXISTS;
    }
  }
  auto record = std::make_unique<Factory>();
  record->name = name;
  record->factory = factory;
  Factory& added = *record;
  m_factories.push_back(std::move(record));
  // The result is left aside: a callable that could not be made is traced, and the factory stays
  // registered with the others.
  createFromConfigurations(added, nullptr);
  for (const auto& placement : m_placements)
    if (placement.factory == name) createPlaced(added, placement, false);
  return cs::SCHED_S_OK;
}

// Creates the callables a factory proposes itself. Only factories that also implement
// ICallableFactory2 propose any. With gone given, it also collects the automatic entries missing
// from the proposals; the caller removes them after releasing m_mutex.
SchedStatus Scheduler::createFromConfigurations(Factory& factory, std::vector<std::shared_ptr<Entry>>* gone) {
  auto* factory2 = dynamic_cast<ICallableFactory2*>(factory.factory.get());
  std::vector<CallablePlacement> proposed;
  if (factory2 != nullptr) {
    Variant configurations;
    try {
      factory2->getCallableConfigurations(configurations);
    } catch (...) {
      trace(TraceKind::error, "callable factory '" + factory.name + "' threw in getCallableConfigurations");
      configurations = Variant();
    }
    const VariantType type = configurations.getType();
    if (type == VariantType::FLATBUFFERS) {
      // GetRoot reads the buffer without checking it, so the offsets are verified before anything
      // in it is followed.
      const comm::datalayer::DlResult verified = configurations.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
        return verifier.VerifyBuffer<common::scheduler::fbs::CallableConfigurations>(nullptr);
      });
      if (verified != comm::datalayer::DL_OK) {
        trace(TraceKind::error, "callable configurations of '" + factory.name + "' fail verification");
      } else {
        auto* root = flatbuffers::GetRoot<common::scheduler::fbs::CallableConfigurations>(configurations.getData());
        if (root->callables() != nullptr) {
          for (const auto* config : *root->callables()) {
            if (config == nullptr) continue;
            CallablePlacement placement;
            placement.factory = factory.name;
            if (config->name() != nullptr) placement.name = config->name()->str();
            if (config->arguments() != nullptr)
              for (const auto* argument : *config->arguments()) placement.arguments.push_back(argument->str());
            if (config->task() != nullptr) {
              if (config->task()->name() != nullptr) placement.task.name = config->task()->name()->str();
              if (config->task()->priority() != nullptr) placement.task.priority = config->task()->priority()->str();
              if (config->task()->trigger() != nullptr) placement.task.trigger = config->task()->trigger()->str();
            }
            if (config->syncPoints() != nullptr) {
              if (config->syncPoints()->after() != nullptr)
                for (const auto* point : *config->syncPoints()->after()) placement.after.push_back(point->str());
              if (config->syncPoints()->before() != nullptr)
                for (const auto* point : *config->syncPoints()->before()) placement.before.push_back(point->str());
            }
            // A proposal naming no task leaves the task to the scheduler's
            // configuration: where that places the callable, it is made there.
            if (placement.task.name.empty() && hasPlacement(factory.name, placement.name)) continue;
            proposed.push_back(std::move(placement));
          }
        }
      }
    } else if (type != VariantType::UNKNOWN && type != VariantType::EMPTY) {
      trace(TraceKind::error, "callable configurations of '" + factory.name + "' have the wrong type");
    }
  }
  // Name, task name and arguments make up the identity. A proposal that differs in priority,
  // trigger or sync points only is taken as the callable that exists already. createPlaced builds
  // the same text for entry->key, and the two must stay alike.
  auto keyOf = [](const CallablePlacement& p) {
    std::string key = p.name + '\n' + p.task.name;
    for (const auto& argument : p.arguments) key += '\n' + argument;
    return key;
  };
  if (gone != nullptr) {
    // Automatic callables no longer proposed go; the others stay.
    for (const auto& entry : factory.entries) {
      // An empty key marks a callable from a placement, which the factory's proposals do not
      // govern. Automatic keys hold at least one line break and are never empty.
      if (entry->key.empty()) continue;
      const bool still = std::any_of(proposed.begin(), proposed.end(),
                                     [&](const CallablePlacement& p) { return keyOf(p) == entry->key; });
      if (!still) gone->push_back(entry);
    }
  }
  SchedStatus result = cs::SCHED_S_OK;
  for (const auto& placement : proposed) {
    const std::string key = keyOf(placement);
    // createPlaced adds each success to factory.entries, so this also drops a proposal that
    // appears twice in the same answer.
    if (std::any_of(factory.entries.begin(), factory.entries.end(),
                    [&](const std::shared_ptr<Entry>& e) { return e->key == key; }))
      continue;
    if (createPlaced(factory, placement, true) != cs::SCHED_S_OK) result = cs::SCHED_E_INVALID_ARGUMENTS;
  }
  return result;
}

// Checks the task, has the factory create the callable, then stages it. Needs m_mutex held. The
// entry joins factory.entries only after every step has succeeded, and controlSwitch finds
// callables through that list.
SchedStatus Scheduler::createPlaced(Factory& factory, const CallablePlacement& placement, bool automatic) {
  auto entry = std::make_shared<Entry>();
  entry->name = placement.name.empty() ? factory.name : placement.name;
  entry->after = placement.after;
  entry->before = placement.before;
  entry->factory = &factory;
  if (automatic) {
    entry->key = placement.name + '\n' + placement.task.name;
    for (const auto& argument : placement.arguments) entry->key += '\n' + argument;
  }
  // Check the task before anything is created.
  const SchedStatus taskCheck = placeEntry(nullptr, placement.task);
  if (taskCheck != cs::SCHED_S_OK) {
    trace(TraceKind::error, "callable '" + entry->name + "' of '" + factory.name + "' refused: bad task '" +
                                placement.task.name + "'");
    return taskCheck;
  }
  Variant arguments;
  arguments.setValue(placement.arguments);
  std::shared_ptr<ICallable> callable;
  try {
    callable = factory.factory->createCallable(arguments);
  } catch (...) {
    callable.reset();
    trace(TraceKind::error, "callable factory '" + factory.name + "' threw in createCallable");
  }
  if (!callable) {
    trace(TraceKind::error, "callable factory '" + factory.name + "' refused callable '" + entry->name + "'");
    return cs::SCHED_E_CREATE_INSTANCE;
  }
  entry->callable = callable;
  // Can still fail after the check above, since a cycle of sync points shows only with the entry
  // in the order. The callable then goes back to its factory.
  const SchedStatus placed = placeEntry(entry, placement.task);
  if (placed != cs::SCHED_S_OK) {
    entry->callable.reset();
    try {
      factory.factory->destroyCallable(callable);
    } catch (...) {
    }
    return placed;
  }
  factory.entries.push_back(entry);
  return cs::SCHED_S_OK;
}

// With a null entry only checks the descriptor.
SchedStatus Scheduler::placeEntry(const std::shared_ptr<Entry>& entry, const TaskDescriptor& descriptor) {
  if (descriptor.name.empty()) return cs::SCHED_E_INVALID_ARGUMENTS;
  Task* task = nullptr;
  for (auto& known : m_tasks)
    if (known->name == descriptor.name) task = known.get();
  const bool named = !descriptor.priority.empty() || !descriptor.trigger.empty();
  int priority = 0;
  uint32_t cycleUs = 0;
  if (named) {
    priority = mapPriority(descriptor.priority);
    cycleUs = parseTrigger(descriptor.trigger);
    if (priority < 1 || priority > 99 || cycleUs == 0) return cs::SCHED_E_INVALID_ARGUMENTS;
    // The virtual clock moves in whole base cycles, so a cycle that is no multiple of it would
    // have due times the clock never shows. With a base of 1000 us, 3000 passes and 1500 is
    // refused.
    if (m_options.mode == Mode::step && cycleUs % m_options.baseCycleUs != 0) return cs::SCHED_E_INVALID_ARGUMENTS;
    if (task != nullptr && (task->priority != priority || task->cycleUs.load() != cycleUs)) {
      trace(TraceKind::error, "task '" + descriptor.name + "' exists with other priority or trigger");
      return cs::SCHED_E_INVALID_ARGUMENTS;
    }
  } else if (task == nullptr) {
    return cs::SCHED_E_INVALID_ARGUMENTS;
  }
  if (!entry) return cs::SCHED_S_OK;

  bool created = false;
  if (task == nullptr) {
    auto fresh = std::make_unique<Task>();
    fresh->name = descriptor.name;
    fresh->priority = priority;
    fresh->cycleUs = cycleUs;
    fresh->trigger = descriptor.trigger;
    buildTaskTable(fresh->taskTable, fresh->name, priority, cycleUs);
    task = fresh.get();
    m_tasks.push_back(std::move(fresh));
    // Highest priority first, and creation order among equals, which is the order in which
    // runBaseCycle runs tasks due at the same time. Sorting moves the owning pointers only, so
    // task stays valid.
    std::stable_sort(m_tasks.begin(), m_tasks.end(),
                     [](const std::unique_ptr<Task>& a, const std::unique_ptr<Task>& b) { return a->priority > b->priority; });
    created = true;
    // Tells runBaseCycle to rebuild its own list of tasks.
    m_tasksVersion.fetch_add(1);
  }
  // Task and serial are set before the entry is staged, because the task's thread may adopt the
  // order as soon as the mutex is free.
  entry->task = task;
  entry->serial = ++m_nextSerial;
  {
    std::lock_guard<std::mutex> lock(task->mutex);
    // Starts from a staged order not yet adopted, if there is one. Starting from the running order
    // would lose the additions and removals made since the last cycle.
    std::vector<std::shared_ptr<Entry>> next = task->stagedValid ? task->staged : task->order;
    next.erase(std::remove_if(next.begin(), next.end(), [](const std::shared_ptr<Entry>& e) { return e->removed.load(); }),
               next.end());
    next.push_back(entry);
    if (!orderEntries(next)) {
      trace(TraceKind::error, "callable '" + entry->name + "' closes a cycle of sync points in task '" +
                                  task->name + "'; refused");
      // next is dropped, so the task keeps the order it had.
      return cs::SCHED_E_INVALID_ARGUMENTS;
    }
    task->staged = std::move(next);
    task->stagedValid = true;
    task->stagedFlag = true;
  }
  // Ends the idle state of the tasks, so the next cycle looks at the new entry and begins its
  // bring-up.
  m_workEpoch.fetch_add(1);
  // Started after the staging, so the first cycle has its callable. stop() clears m_running under
  // m_mutex, which is held here, so it either collects this thread or none is started.
  if (created && m_running.load()) startTaskThread(*task);
  return cs::SCHED_S_OK;
}

namespace {
// Takes, in each round, the lowest serial that no unplaced entry has to precede. With A after x, B
// before x and C unrelated, registered in that order, A waits in the first round and the result is
// B, A, C. An entry naming one point in both its lists does not block itself.
bool orderEntries(std::vector<std::shared_ptr<Scheduler::Entry>>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a->serial < b->serial; });
  const size_t n = entries.size();
  std::vector<size_t> incoming(n, 0);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b)
      if (a != b && intersects(entries[a]->before, entries[b]->after)) ++incoming[b];
  std::vector<bool> placed(n, false);
  std::vector<std::shared_ptr<Scheduler::Entry>> result;
  result.reserve(n);
  for (size_t round = 0; round < n; ++round) {
    size_t pick = n;
    for (size_t i = 0; i < n; ++i)
      if (!placed[i] && incoming[i] == 0) {
        pick = i;
        break;
      }
    // Every entry left waits for another one left, so the sync points form a cycle.
    if (pick == n) return false;
    placed[pick] = true;
    result.push_back(entries[pick]);
    for (size_t b = 0; b < n; ++b)
      if (b != pick && !placed[b] && intersects(entries[pick]->before, entries[b]->after)) --incoming[b];
  }
  entries = std::move(result);
  return true;
}
}  // namespace

SchedStatus Scheduler::unregisterCallableFactory(const std::shared_ptr<ICallableFactory>& factory, bool /*purge*/) {
  // Nothing is kept beyond the registration, so purging has nothing more to drop.
  std::unique_ptr<Factory> record;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = std::find_if(m_factories.begin(), m_factories.end(),
                           [&](const std::unique_ptr<Factory>& f) { return f->factory == factory; });
    if (!factory || it == m_factories.end()) return cs::SCHED_E_INVALID_ARGUMENTS;
    // The record leaves the registry first, so no switch beginning from now on takes its
    // callables. It lives until this method returns, because the entries still point to it while
    // they are removed.
    record = std::move(*it);
    m_factories.erase(it);
  }
  removeEntries(record->entries);  // a copy: removal edits the list
  return cs::SCHED_S_OK;
}

// Takes callables out of their tasks and hands them back to their factory. Must be called without
// m_mutex: it waits for running cycles, and a callable in such a cycle may need the registry to
// finish.
void Scheduler::removeEntries(std::vector<std::shared_ptr<Entry>> entries) {
  for (const auto& entry : entries) {
    Task& task = *entry->task;
    std::shared_ptr<ICallable> callable;
    {
      std::unique_lock<std::mutex> lock(task.mutex);
      // Marked before inCycle is read below. A cycle beginning afterwards passes the entry over,
      // and one already running is waited for, so after the wait nobody calls the callable.
      entry->removed = true;
      std::vector<std::shared_ptr<Entry>> next = task.stagedValid ? task.staged : task.order;
      next.erase(std::remove(next.begin(), next.end(), entry), next.end());
      task.staged = std::move(next);
      task.stagedValid = true;
      task.stagedFlag = true;
      // A callable that unregisters its own factory is in its call on this
      // very thread: it is not called again, and its pointer goes with the
      // task's next cycle.
      if (t_runningTask != &task) {
        // Counted before inCycle is tested, while the cycle clears inCycle before it reads
        // waiters. One of the two therefore sees the other, and the wake-up cannot be missed.
        task.waiters.fetch_add(1);
        task.idle.wait(lock, [&] { return !task.inCycle.load(); });
        task.waiters.fetch_sub(1);
        callable = std::move(entry->callable);
      } else {
        callable = entry->callable;
      }
    }
    if (entry->factory != nullptr && callable) {
      Factory* factory = entry->factory;
      try {
        // Called with neither the task's mutex nor m_mutex held by this method, so the factory may
        // use the scheduler from here.
        factory->factory->destroyCallable(callable);
      } catch (...) {
        trace(TraceKind::error, "callable factory '" + factory->name + "' threw in destroyCallable");
      }
    }
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      if (entry->factory != nullptr) {
        auto& list = entry->factory->entries;
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
      }
    }
  }
}

SchedStatus Scheduler::registerWaitStateComponent(SchedState state, const std::string& component, uint64_t) {
  if (component.empty() || state < cs::SCHED_STATE_RUN || state > cs::SCHED_STATE_SERVICE)
    return cs::SCHED_E_INVALID_ARGUMENTS;
  std::lock_guard<std::mutex> lock(m_waitMutex);
  // A component can hold a state once; a second registration is refused and changes nothing.
  if (!m_waitStates[state].insert(component).second) return cs::SCHED_E_ALREADY_EXISTS;
  // Holders decide whether a requested switch can begin, and with it whether bring-up gives way,
  // so idle tasks have to look again.
  m_workEpoch.fetch_add(1);
  return cs::SCHED_S_OK;
}

SchedStatus Scheduler::unregisterWaitStateComponent(SchedState state, const std::string& component) {
  std::lock_guard<std::mutex> lock(m_waitMutex);
  auto it = m_waitStates.find(state);
  if (it == m_waitStates.end() || it->second.erase(component) == 0) return cs::SCHED_E_INVALID_ARGUMENTS;
  m_workEpoch.fetch_add(1);
  return cs::SCHED_S_OK;
}

std::vector<std::string> Scheduler::waitStateComponents(SchedState state) const {
  std::lock_guard<std::mutex> lock(m_waitMutex);
  auto it = m_waitStates.find(state);
  if (it == m_waitStates.end()) return {};
  return {it->second.begin(), it->second.end()};
}

// While a component holds the current state, controlSwitch begins no switch out of it, except to
// EXIT.
bool Scheduler::holdersBlock(SchedState state) const {
  std::lock_guard<std::mutex> lock(m_waitMutex);
  auto it = m_waitStates.find(state);
  return it != m_waitStates.end() && !it->second.empty();
}

bool Scheduler::hasPlacement(const std::string& factory, const std::string& name) const {
  // Applies the naming rule of createPlaced to both sides: without a name a callable goes by its
  // factory's name.
  const std::string callable = name.empty() ? factory : name;
  return std::any_of(m_placements.begin(), m_placements.end(), [&](const CallablePlacement& p) {
    return p.factory == factory && (p.name.empty() ? p.factory : p.name) == callable;
  });
}

SchedStatus Scheduler::addPlacements(const std::vector<CallablePlacement>& placements) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  SchedStatus result = cs::SCHED_S_OK;
  for (const auto& placement : placements) {
    // With a null entry this checks the task only. Placements that cannot work are left out one by
    // one; the rest are still taken.
    if (placement.factory.empty() || placeEntry(nullptr, placement.task) != cs::SCHED_S_OK) {
      // A task named alone may come with a later placement or factory.
      const bool laterTask = !placement.factory.empty() && !placement.task.name.empty() &&
                             placement.task.priority.empty() && placement.task.trigger.empty();
      if (!laterTask) {
        trace(TraceKind::error, "placement of '" + placement.name + "' refused: bad factory or task");
        result = cs::SCHED_E_INVALID_ARGUMENTS;
        continue;
      }
    }
    // Stored whether or not the factory is known yet, so registerCallableFactory can create the
    // callable later. Factories registered already are served at once below.
    m_placements.push_back(placement);
    for (auto& factory : m_factories)
      if (factory->name == placement.factory && createPlaced(*factory, placement, false) != cs::SCHED_S_OK)
        result = cs::SCHED_E_INVALID_ARGUMENTS;
  }
  return result;
}

// Only notes the wish; controlSwitch carries it out. A later request replaces one that has not
// begun, and a request made during a switch waits until that switch has ended.
SchedStatus Scheduler::requestState(SchedState target) {
  if (!isSwitchTarget(target)) return cs::SCHED_E_INVALID_ARGUMENTS;
  std::lock_guard<std::mutex> lock(m_switchMutex);
  if (m_state.load() == cs::SCHED_STATE_EXIT) return cs::SCHED_E_INVALID_OP_MODE;
  m_requested = target;
  m_behindSinceUs.reset();  // each request waits its own switch timeout
  // Makes controlSwitch take its locks at all. It stays set until a switch has ended with no other
  // request waiting.
  m_switchBusy = true;
  m_workEpoch.fetch_add(1);
  return cs::SCHED_S_OK;
}

SchedState Scheduler::getState() const { return static_cast<SchedState>(m_state.load()); }

bool Scheduler::switchPending() const {
  std::lock_guard<std::mutex> lock(m_switchMutex);
  return m_switch != nullptr || m_requested.has_value();
}

std::optional<SwitchOutcome> Scheduler::lastSwitch() const {
  std::lock_guard<std::mutex> lock(m_switchMutex);
  return m_lastOutcome;
}

void Scheduler::setSwitchListener(std::function<void(const SwitchOutcome&)> listener) {
  std::lock_guard<std::mutex> lock(m_switchMutex);
  m_listener = std::move(listener);
}

// Changes the cycle of an existing task. A thread uses the new time when it works out its next
// wake-up, and runBaseCycle when it next compares cycle times.
SchedStatus Scheduler::changeTaskTrigger(const std::string& name, const std::string& trigger) {
  const uint32_t cycleUs = parseTrigger(trigger);
  if (cycleUs == 0 || (m_options.mode == Mode::step && cycleUs % m_options.baseCycleUs != 0))
    return cs::SCHED_E_INVALID_ARGUMENTS;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (auto& task : m_tasks) {
    if (task->name != name) continue;
    std::lock_guard<std::mutex> taskLock(task->mutex);
    task->cycleUs = cycleUs;
    m_workEpoch.fetch_add(1);
    task->trigger = trigger;
    buildTaskTable(task->taskTable, task->name, task->priority, cycleUs);
    // Each callable of the task is to be told again. The announcement goes out in SERVICE or SETUP
    // only, so a callable in OPERATING hears of it after the system has gone back to one of these.
    for (auto& entry : task->stagedValid ? task->staged : task->order) entry->propsPending = true;
    return cs::SCHED_S_OK;
  }
  return cs::SCHED_E_INVALID_ARGUMENTS;
}

std::vector<TaskInfo> Scheduler::tasks() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::vector<TaskInfo> result;
  for (const auto& task : m_tasks) {
    TaskInfo info;
    info.name = task->name;
    info.priority = task->priority;
    info.cycleUs = task->cycleUs.load();
    info.cycles = task->cycles.load();
    info.overruns = task->overruns.load();
    const uint64_t minimum = task->minRunNs.load(std::memory_order_relaxed);
    info.lastRunNs = task->lastRunNs.load(std::memory_order_relaxed);
    info.minRunNs = minimum == UINT64_MAX ? 0 : minimum;
    info.maxRunNs = task->maxRunNs.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> taskLock(task->mutex);
    // Shows the newest order, which the task may adopt only with its next cycle.
    for (const auto& entry : task->stagedValid ? task->staged : task->order) info.callables.push_back(entry->name);
    result.push_back(std::move(info));
  }
  return result;
}

// ---- the cycle ----

namespace {
uint64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
}  // namespace

// A throw counts as the answer ERROR, so it refuses a switch or bring-up step just as a returned
// error does, and it never ends the task's thread.
void Scheduler::callEntry(Task& task, Entry& entry, SchedEventType type, SchedEventPhase phase,
                          SchedEventResponse& answer) {
  // Entered and left with the task's mutex held by the caller's lock.
  ICallable* callable = entry.callable.get();
  int32_t raw = cs::SCHED_EVENT_RESPONSE_ERROR;
  try {
    raw = callable->execute(type, phase, entry.data);
  } catch (...) {
    raw = cs::SCHED_EVENT_RESPONSE_ERROR;
    trace(TraceKind::error, "callable '" + entry.name + "' threw");
  }
  (void)task;
  answer = normalise(raw);
}

// One cycle of one task: adopt a staged order, tick every queried callable, then make the switch
// and bring-up calls still due. Never two at a time for the same task, since order, idleEpoch and
// the run times rely on a single writer.
void Scheduler::runTaskCycle(Task& task) {
  const uint64_t begin = monotonicNs();
  // Set before any entry's removed flag is read; removeEntries works in the opposite order.
  task.inCycle.store(true);
  if (task.stagedFlag.load()) {
    std::lock_guard<std::mutex> lock(task.mutex);
    if (task.stagedValid) {
      // The only place where order changes, so the loops below may walk it without the mutex. An
      // entry staged during this cycle is first seen in the next one.
      task.order.swap(task.staged);
      task.staged.clear();
      task.stagedValid = false;
    }
    task.stagedFlag = false;
  }
  const void* outer = t_runningTask;
  t_runningTask = &task;
  const size_t count = task.order.size();
  const SchedEventType tick = cs::SCHED_EVENT_TICK;
  const SchedEventPhase none = cs::SCHED_EVENT_PHASE_NONE;
  for (size_t i = 0; i < count; ++i) {
    Entry& entry = *task.order[i];
    // A callable gets no tick before it has been asked for its current state.
    if (entry.removed.load() || !entry.queried.load(std::memory_order_relaxed)) continue;
    // Skips the assignment in the usual case, where the last call left the data empty.
    if (entry.data.getType() != VariantType::UNKNOWN) entry.data = Variant();
    // The tick's answer is not used; only a throw is traced.
    try {
      (void)entry.callable->execute(tick, none, entry.data);
    } catch (...) {
      trace(TraceKind::error, "callable '" + entry.name + "' threw");
    }
  }
  // Switch phases and bring-up after the ticks, in the same thread; skipped
  // while nothing changed since a pass that found nothing to do.
  const uint64_t epoch = m_workEpoch.load();
  // The epoch was read before this pass. Something that changes while the pass runs raises
  // m_workEpoch further, so the numbers differ again next cycle and nothing is slept through.
  if (task.idleEpoch != epoch) {
    bool called = false;
    for (size_t i = 0; i < count; ++i) {
      Entry& entry = *task.order[i];
      if (entry.removed.load()) continue;
      // The |= form calls both methods every time; a short-circuit would skip bring-up after a
      // switch call.
      called |= switchWork(task, entry);
      called |= bringUpWork(task, entry);
    }
    // A call of any kind, including one answered IN_PROCESS, keeps the task awake for the next
    // cycle.
    if (!called) task.idleEpoch = epoch;
  }
  // The former value comes back instead of null, so a cycle run from within another on the same
  // thread leaves the outer one marked.
  t_runningTask = outer;
  const uint64_t ran = monotonicNs() - begin;
  // One writer: plain loads and stores.
  task.lastRunNs.store(ran, std::memory_order_relaxed);
  if (ran < task.minRunNs.load(std::memory_order_relaxed)) task.minRunNs.store(ran, std::memory_order_relaxed);
  if (ran > task.maxRunNs.load(std::memory_order_relaxed)) task.maxRunNs.store(ran, std::memory_order_relaxed);
  task.cycles.store(task.cycles.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);  // one writer
  task.inCycle.store(false);
  if (task.waiters.load() > 0) {
    // A waiter holds the mutex from testing inCycle until it sleeps. Taking it here places the
    // notification after that, where it is heard.
    std::lock_guard<std::mutex> lock(task.mutex);
    task.idle.notify_all();
  }
}

// Makes this entry's call for the current phase of the running switch, if one is due, and files
// the answer. Returns true when a call was made. It never moves the phase; controlSwitch does that
// once all participants are done.
bool Scheduler::switchWork(Task& task, Entry& entry) {
  SchedEventType type;
  SchedEventPhase phase;
  {
    std::lock_guard<std::mutex> lock(m_switchMutex);
    if (!m_switch || entry.swGeneration != m_switch->generation || entry.swDone) return false;
    type = m_switch->type;
    phase = m_switch->phase;
  }
  entry.data = Variant();
  SchedEventResponse answer;
  // m_switchMutex is free during the call, so a slow callable does not block controlSwitch and a
  // callable may itself request a state.
  callEntry(task, entry, type, phase, answer);
  std::lock_guard<std::mutex> lock(m_switchMutex);
  // The switch may have timed out and moved on during the call. The answer then belongs to a past
  // phase and must not count for the present one.
  if (!m_switch || entry.swGeneration != m_switch->generation || m_switch->phase != phase) return true;
  if (answer == cs::SCHED_EVENT_RESPONSE_IN_PROCESS) return true;  // again next cycle
  entry.swDone = true;
  if (answer == cs::SCHED_EVENT_RESPONSE_OKAY) {
    if (phase == cs::SCHED_EVENT_PHASE_BEGIN) {
      entry.swAcceptedBegin = true;
      if (entry.data.getType() == VariantType::UINT32)
        m_switch->timeoutSec = std::max(m_switch->timeoutSec, entry.data.getUint32());
    }
    return true;
  }
  // By END the outcome is settled, so an error here is reported but does not turn the switch into
  // a refusal.
  if (phase == cs::SCHED_EVENT_PHASE_END) {
    trace(TraceKind::warning, "callable '" + entry.name + "' answered ERROR at END");
    return true;
  }
  // The first refusal names the culprit and gives the diagnosis; later ones are only traced.
  if (!m_switch->refused) {
    m_switch->refused = true;
    m_switch->refusedBy = entry.name;
    m_switch->diagnosis = entry.data;
  }
  trace(TraceKind::error, "callable '" + entry.name + "' refused the switch to " +
                              cs::getSystemStateAsString(m_switch->target));
  return true;
}

// Brings one callable to where the system is, one call per cycle, outside the system-wide switch.
// One added while the system is OPERATING goes through GET_CURRENT_STATE, the switch to SERVICE,
// its task's properties, and the switch to OPERATING. With BEGIN, EXECUTE and END for the last
// three, that takes ten cycles if each answer is OKAY.
bool Scheduler::bringUpWork(Task& task, Entry& entry) {
  if (entry.failed.load()) return false;
  const uint64_t nowUs = static_cast<uint64_t>(now().count());
  // A step under way goes on below without choosing again. A new one is chosen and marked active
  // under m_switchMutex, so it cannot overlap with the beginning of a switch.
  if (!entry.privActive.load()) {
    std::lock_guard<std::mutex> lock(m_switchMutex);
    if (m_switch) return false;
    const SchedState system = getState();
    // A switch that can begin goes first; the callable joins it from here.
    // One behind (short of the system's state or of its task's properties)
    // is brought up first, to join it.
    if (m_requested && (*m_requested == cs::SCHED_STATE_EXIT || (!holdersBlock(system) && !behind(entry, system))))
      return false;
    if (!entry.queried.load()) {
      entry.privType = cs::SCHED_EVENT_GET_CURRENT_STATE;
      entry.privPhase = cs::SCHED_EVENT_PHASE_NONE;
    } else {
      const int32_t reached = entry.reached.load();
      const bool up = reached == cs::SCHED_STATE_SERVICE || reached == cs::SCHED_STATE_SETUP ||
                      reached == cs::SCHED_STATE_OPERATING;
      const bool systemUp = system == cs::SCHED_STATE_SERVICE || system == cs::SCHED_STATE_SETUP ||
                            system == cs::SCHED_STATE_OPERATING;
      // SERVICE comes first whatever the system's state, because the task's properties can be
      // announced there.
      if (systemUp && !up) {
        entry.privTarget = cs::SCHED_STATE_SERVICE;
        entry.privType = cs::SCHED_EVENT_SWITCH_TO_SERVICE;
      } else if (entry.propsPending.load() &&
                 (reached == cs::SCHED_STATE_SERVICE || reached == cs::SCHED_STATE_SETUP)) {
        entry.privType = cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE;
      } else if (systemUp && reached != system) {
        entry.privTarget = system;
        entry.privType = switchEventFor(system);
      } else {
        return false;
      }
      entry.privPhase = cs::SCHED_EVENT_PHASE_BEGIN;
    }
    entry.privRefused = false;
    entry.privTimeoutSec = 0;
    entry.privDeadlineUs = nowUs + static_cast<uint64_t>(m_options.defaultSwitchTimeout.count()) * 1000u;
    entry.privActive = true;
  }

  if (entry.privType == cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE) {
    std::lock_guard<std::mutex> lock(task.mutex);
    // Copied under the task's mutex, as changeTaskTrigger may rebuild the table from another
    // thread.
    entry.data = task.taskTable;
  } else {
    entry.data = Variant();
  }
  SchedEventResponse answer;
  callEntry(task, entry, entry.privType, entry.privPhase, answer);

  if (entry.privType == cs::SCHED_EVENT_GET_CURRENT_STATE) {
    // The answer is checked, not read: callables encode their state differently.
    if (answer != cs::SCHED_EVENT_RESPONSE_OKAY)
      trace(TraceKind::warning, "callable '" + entry.name + "' did not answer GET_CURRENT_STATE");
    // Before the first switch it joins the system's switches; later it is
    // brought up step by step.
    entry.reached = getState() == cs::SCHED_STATE_INIT ? int32_t{cs::SCHED_STATE_INIT} : -1;
    entry.queried = true;
    entry.privActive = false;
    return true;
  }
  auto endProtocol = [&](bool ok) {
    entry.privActive = false;
    if (entry.privType == cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE) {
      // Cleared on a refusal too, so the properties are not offered again in every cycle. A
      // refusal here does not mark the callable as failed.
      entry.propsPending = false;
      if (!ok) trace(TraceKind::error, "callable '" + entry.name + "' refused the task properties");
    } else if (ok) {
      entry.reached = entry.privTarget;
    } else {
      entry.failed = true;
      trace(TraceKind::error, "callable '" + entry.name + "' could not be brought to " +
                                  cs::getSystemStateAsString(entry.privTarget));
    }
  };
  // Measured with the time from before the call, and it matters for IN_PROCESS only: an OKAY that
  // comes after the deadline still counts.
  const bool late = nowUs >= entry.privDeadlineUs;
  if (answer == cs::SCHED_EVENT_RESPONSE_IN_PROCESS && !late) return true;
  // IN_PROCESS past the deadline is treated like ERROR. At END neither counts, since the step has
  // been decided by then.
  if (answer != cs::SCHED_EVENT_RESPONSE_OKAY && entry.privPhase != cs::SCHED_EVENT_PHASE_END)
    entry.privRefused = true;
  switch (entry.privPhase) {
    case cs::SCHED_EVENT_PHASE_BEGIN: {
      if (entry.privRefused) {
        // Refused at BEGIN: nothing accepted, no END.
        endProtocol(false);
        return true;
      }
      if (entry.data.getType() == VariantType::UINT32) entry.privTimeoutSec = entry.data.getUint32();
      uint64_t timeoutMs = static_cast<uint64_t>(m_options.defaultSwitchTimeout.count());
      // The callable's own wish, in seconds, replaces the default for EXECUTE, up to the maximum.
      // With a maximum of 60000 ms, a wish of 90 becomes 60 seconds; 0 or no number keeps the
      // default.
      if (entry.privTimeoutSec > 0)
        timeoutMs = std::min<uint64_t>(static_cast<uint64_t>(entry.privTimeoutSec) * 1000u,
                                       static_cast<uint64_t>(m_options.maxSwitchTimeout.count()));
      entry.privDeadlineUs = nowUs + timeoutMs * 1000u;
      entry.privPhase = cs::SCHED_EVENT_PHASE_EXECUTE;
      return true;
    }
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      // END follows a refused EXECUTE as well, because the callable accepted BEGIN and has to be
      // told that it is over.
      entry.privPhase = cs::SCHED_EVENT_PHASE_END;
      entry.privDeadlineUs = nowUs + static_cast<uint64_t>(m_options.defaultSwitchTimeout.count()) * 1000u;
      return true;
    default:
      endProtocol(!entry.privRefused);
      return true;
  }
}

// Begins a requested switch or moves the running one on by at most one phase per call. It calls no
// callable itself: it sets swDone to false for those due, raises m_workEpoch, and the tasks make
// the calls in their next cycles.
void Scheduler::controlSwitch() {
  {
    // The common case costs one atomic load.
    if (!m_switchBusy.load()) return;
  }
  // Collected before m_switchMutex is taken, so the two locks are never held together here. The
  // shared pointers keep entries alive that are removed meanwhile.
  std::vector<std::shared_ptr<Entry>> all;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& factory : m_factories)
      for (auto& entry : factory->entries) all.push_back(entry);
  }
  const uint64_t nowUs = static_cast<uint64_t>(now().count());
  std::function<void(const SwitchOutcome&)> listener;
  std::optional<SwitchOutcome> finished;
  {
    std::unique_lock<std::mutex> lock(m_switchMutex);
    if (!m_switch) {
      if (!m_requested) return;
      const SchedState current = getState();
      const SchedState target = *m_requested;
      if (target != cs::SCHED_STATE_EXIT && holdersBlock(current)) return;
      // Bring-up steps under way end first, and entries behind are brought
      // up, so no callable is left out. Exit waits for no one behind; a
      // callable whose task does not run holds a switch up only for the
      // switch timeout, then is left out.
      bool anyBehind = false;
      for (auto& entry : all) {
        // Holds for EXIT too: a callable is not drawn into a switch halfway through a bring-up
        // step.
        if (entry->privActive.load()) return;
        if (target != cs::SCHED_STATE_EXIT && behind(*entry, current)) anyBehind = true;
      }
      if (anyBehind) {
        // The wait runs from the first pass that finds someone behind. With a default timeout of
        // 5000 ms, passes up to 4999 ms later return, and the one at 5000 begins the switch
        // without the stragglers.
        if (!m_behindSinceUs) m_behindSinceUs = nowUs;
        const uint64_t waitUs = static_cast<uint64_t>(m_options.defaultSwitchTimeout.count()) * 1000u;
        if (nowUs - *m_behindSinceUs < waitUs) return;
        trace(TraceKind::warning, "switch to " + std::string(cs::getSystemStateAsString(target)) +
                                      " begins without callables not brought up in time");
      }
      m_behindSinceUs.reset();
      m_requested.reset();
      auto sw = std::make_unique<Switch>();
      sw->generation = ++m_switchGeneration;
      sw->from = current;
      sw->target = target;
      sw->type = switchEventFor(target);
      sw->phase = cs::SCHED_EVENT_PHASE_BEGIN;
      sw->deadlineUs = nowUs + static_cast<uint64_t>(m_options.defaultSwitchTimeout.count()) * 1000u;
      for (auto& entry : all) {
        // Only callables in the state being left take part. Others stay as they are and are
        // brought up once the switch is over.
        if (entry->failed.load() || entry->privActive.load() || !entry->queried.load() ||
            entry->reached.load() != current)
          continue;
        entry->swGeneration = sw->generation;
        entry->swDone = false;
        entry->swAcceptedBegin = false;
        sw->parts.push_back(entry);
      }
      m_switch = std::move(sw);
      m_workEpoch.fetch_add(1);
      return;
    }
    Switch& sw = *m_switch;
    bool allDone = true;
    for (auto& entry : sw.parts) {
      // A participant removed during the switch will give no answer, so it counts as done.
      if (!entry->swDone && !entry->removed.load()) allDone = false;
    }
    const bool late = nowUs >= sw.deadlineUs;
    if (!allDone && !late) return;
    // Running late at END does not spoil a switch: it ends below with the outcome reached so far.
    if (!allDone && late && sw.phase != cs::SCHED_EVENT_PHASE_END) {
      sw.timedOut = true;
      // An earlier refusal keeps its name and diagnosis; otherwise the first participant without
      // an answer is named.
      if (!sw.refused) {
        sw.refused = true;
        for (auto& entry : sw.parts)
          if (!entry->swDone) {
            sw.refusedBy = entry->name;
            break;
          }
      }
      trace(TraceKind::error, std::string("switch to ") + cs::getSystemStateAsString(sw.target) + " timed out");
    }
    if (sw.phase == cs::SCHED_EVENT_PHASE_BEGIN || sw.phase == cs::SCHED_EVENT_PHASE_EXECUTE) {
      // Only a clean BEGIN leads to EXECUTE. A refusal at BEGIN, and EXECUTE whatever its result,
      // lead to END.
      const bool toExecute = sw.phase == cs::SCHED_EVENT_PHASE_BEGIN && !sw.refused;
      sw.phase = toExecute ? cs::SCHED_EVENT_PHASE_EXECUTE : cs::SCHED_EVENT_PHASE_END;
      m_workEpoch.fetch_add(1);
      uint64_t timeoutMs = static_cast<uint64_t>(m_options.defaultSwitchTimeout.count());
      // The time asked for at BEGIN applies to EXECUTE alone; END gets the default again.
      if (toExecute && sw.timeoutSec > 0)
        timeoutMs = std::min<uint64_t>(static_cast<uint64_t>(sw.timeoutSec) * 1000u,
                                       static_cast<uint64_t>(m_options.maxSwitchTimeout.count()));
      sw.deadlineUs = nowUs + timeoutMs * 1000u;
      for (auto& entry : sw.parts) entry->swDone = !entry->swAcceptedBegin;  // END only to who accepted BEGIN
      return;
    }
    // END is over.
    SwitchOutcome outcome;
    outcome.from = sw.from;
    outcome.target = sw.target;
    outcome.timedOut = sw.timedOut;
    outcome.refusedBy = sw.refusedBy;
    outcome.diagnosis = sw.diagnosis;
    if (sw.refused) {
      outcome.result = sw.timedOut ? cs::SCHED_E_LOCK_TIMEOUT : cs::SCHED_E_ERROR;
    } else {
      outcome.result = cs::SCHED_S_OK;
      // Only a successful switch changes the recorded states. After a refusal the participants and
      // the system stay in the state they came from.
      for (auto& entry : sw.parts) entry->reached = sw.target;
      m_state = sw.target;
    }
    m_switch.reset();
    // A request that arrived during this switch keeps the gate open, so the next call can begin
    // it.
    m_switchBusy = m_requested.has_value();
    m_workEpoch.fetch_add(1);
    m_lastOutcome = outcome;
    finished = std::move(outcome);
    listener = m_listener;
  }
  // Called without m_switchMutex, so the listener may ask for the last switch or request the next
  // state.
  if (finished && listener) listener(*finished);
}

namespace {
// The first multiple of the cycle at or after t.
uint64_t nextMultiple(uint64_t t, uint32_t cycleUs) { return (t + cycleUs - 1) / cycleUs * cycleUs; }
}  // namespace

// One tick of the virtual clock: move the switch on, run the tasks due at this time one after the
// other, then advance by the base cycle.
void Scheduler::runBaseCycle() {
  if (m_switchBusy.load()) controlSwitch();
  const uint64_t t = m_virtualUs.load(std::memory_order_relaxed);
  const uint64_t version = m_tasksVersion.load();
  // Tasks are copied into m_stepTasks only when one was added, so an ordinary base cycle does not
  // lock the registry.
  if (version != m_stepTasksVersion) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_stepTasks.clear();
    for (auto& task : m_tasks) {
      const uint32_t cycleUs = task->cycleUs.load(std::memory_order_relaxed);
      m_stepTasks.push_back({task.get(), cycleUs, nextMultiple(t, cycleUs)});
    }
    m_stepTasksVersion = version;
  }
  // A task runs at every multiple of its cycle on the virtual clock.
  for (StepTask& step : m_stepTasks) {
    const uint32_t cycleUs = step.task->cycleUs.load(std::memory_order_relaxed);
    // A changed trigger puts the task on the grid of its new cycle: at 7000, a change from 2000 to
    // 5000 makes it due at 10000.
    if (cycleUs != step.cycleUs) {
      step.cycleUs = cycleUs;
      step.dueUs = nextMultiple(t, cycleUs);
    }
    // Equality is enough, because cycles are multiples of the base cycle and the clock reaches
    // each multiple of that in turn.
    if (t != step.dueUs) continue;
    step.dueUs += cycleUs;
    runTaskCycle(*step.task);
  }
  m_virtualUs.store(t + m_options.baseCycleUs, std::memory_order_relaxed);
}

SchedStatus Scheduler::step(uint64_t cycles) {
  if (m_options.mode != Mode::step) return cs::SCHED_E_INVALID_OP_MODE;
  for (uint64_t i = 0; i < cycles; ++i) runBaseCycle();
  return cs::SCHED_S_OK;
}

// Tests before each cycle, so nothing runs if no switch is pending. False means the cycles were
// used up with a switch still running or waiting.
bool Scheduler::stepUntilSettled(uint64_t maxCycles) {
  for (uint64_t i = 0; i < maxCycles; ++i) {
    if (!switchPending()) return true;
    runBaseCycle();
  }
  return !switchPending();
}

// ---- real-time mode ----

void Scheduler::startTaskThread(Task& task) {
  // Cleared for a start after a stop, which left it set.
  task.stopFlag = false;
  task.thread = std::thread([this, &task] { taskThread(&task); });
}

SchedStatus Scheduler::start() {
  if (m_options.mode != Mode::realTime) return cs::SCHED_E_INVALID_OP_MODE;
  // Makes start and stop exclude each other to the end, including the joins that stop does without
  // m_mutex.
  std::lock_guard<std::mutex> life(m_lifecycleMutex);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_running.load()) return cs::SCHED_S_OK;
  m_running = true;
  for (auto& task : m_tasks) startTaskThread(*task);
  m_controlThread = std::thread([this] { controlThread(); });
  return cs::SCHED_S_OK;
}

void Scheduler::stop() {
  std::lock_guard<std::mutex> life(m_lifecycleMutex);
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_running.load()) return;
    m_running = false;
    for (auto& task : m_tasks) {
      task->stopFlag = true;
      // Moved out and joined after m_mutex is released, since a callable finishing its last cycle
      // may need the registry. A thread cannot join itself, so callables and the switch listener
      // must not call stop.
      if (task->thread.joinable()) threads.push_back(std::move(task->thread));
    }
  }
  for (auto& thread : threads) thread.join();
  if (m_controlThread.joinable()) m_controlThread.join();
}

bool Scheduler::running() const { return m_running.load(); }

namespace {
void addUs(timespec& ts, uint64_t us) {
  ts.tv_nsec += static_cast<long>((us % 1000000u) * 1000u);
  ts.tv_sec += static_cast<time_t>(us / 1000000u);
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_nsec -= 1000000000L;
    ++ts.tv_sec;
  }
}
bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
}  // namespace

// Runs the task's cycle at absolute times, each one cycle after the last, so the run time of a
// cycle does not shift those that follow.
void Scheduler::taskThread(Task* task) {
  // Linux takes thread names of at most 15 characters and refuses longer ones.
  const std::string threadName = task->name.substr(0, 15);
  pthread_setname_np(pthread_self(), threadName.c_str());
  sched_param param{};
  param.sched_priority = task->priority;
  // Real-time priority often needs a privilege. Without it the task still runs, with a warning and
  // less exact timing.
  const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  if (rc != 0)
    trace(TraceKind::warning, "task '" + task->name + "' runs with normal scheduling: " + std::strerror(rc));
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (!task->stopFlag.load()) {
    runTaskCycle(*task);
    addUs(next, task->cycleUs.load());
    timespec current{};
    clock_gettime(CLOCK_MONOTONIC, &current);
    // With a cycle of 1 ms and a run of 1.4 ms, the due time 1.0 has passed: one overrun is
    // counted, the next cycle starts at once, and the one after is due at 2.4.
    if (before(next, current)) {
      task->overruns.fetch_add(1);
      next = current;  // start again from now instead of running a burst of late cycles
      continue;
    }
    // The wake-up time is absolute, so sleeping again after a signal does not lengthen the wait.
    // The error comes back as the return value, not in errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
    if (m_options.wakeUp) {
      timespec woke{};
      clock_gettime(CLOCK_MONOTONIC, &woke);
      const int64_t late = (static_cast<int64_t>(woke.tv_sec) - next.tv_sec) * 1000000000LL + (woke.tv_nsec - next.tv_nsec);
      // Nanoseconds between the planned and the real wake-up. The hook runs in the task's thread,
      // so its time is taken from the coming cycle.
      m_options.wakeUp(task->name, late);
    }
  }
}

// Drives controlSwitch once per base cycle in real-time mode, where runBaseCycle does not run. If
// a listener takes longer than that, the due times already past make the sleep return at once
// until the thread has caught up.
void Scheduler::controlThread() {
  pthread_setname_np(pthread_self(), "sched.control");
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (m_running.load()) {
    controlSwitch();
    addUs(next, m_options.baseCycleUs);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
  }
}

}  // namespace platform::sched
