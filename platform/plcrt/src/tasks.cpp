// IEC tasks: bodies run in step mode on the virtual clock or on one thread
// per task in real-time mode; external events; task and system-task walks.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "application.h"
#include "plcrt/sim.h"

namespace plcrt::detail {
namespace {

using External = void (*)(void*);

// The address of this object is the event handle given to callers. The registry holds it through a
// unique_ptr, so the handle stays the same when the vector grows.
struct ExternalEvent {
  std::string name;
  // Registrations of one name share the object; it is destroyed when this count returns to zero.
  int registrations = 0;
  std::atomic<std::uint64_t> posts{0};
};

// The mutex guards every list here and is also held while a task thread stores its OS handle. It
// is not recursive, so code holding it must not call the Sched functions below.
struct Registry {
  std::mutex mutex;
  std::vector<std::unique_ptr<ExternalEvent>> events;
  std::vector<Sim::TaskThread> threads;
  std::map<std::string, RTS_RESULT> refused;  // external events registration refuses
};

Registry& reg() {
  static Registry r;
  return r;
}

// Needs b at or after a. The nanosecond parts may differ in either direction: from 1 s 999999000
// ns to 2 s 1000 ns gives 1000000000 - 999998000 = 2000 ns, hence 2. Fractions of a microsecond
// are dropped.
std::uint32_t elapsedUs(const timespec& a, const timespec& b) {
  std::int64_t ns = (b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec);
  return static_cast<std::uint32_t>(ns / 1000);
}

// Expects a normalised time and a non-negative ns, so a single carry is enough: 0 s 995000000 ns
// plus 10000000 becomes 1 s 5000000 ns.
void addNs(timespec& t, std::int64_t ns) {
  t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec += static_cast<long>(ns % 1000000000LL);
  if (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The state is read only after the scope holds the shared execution lock; read earlier, it could
// be out of date by the time the lock is granted.
void runIfRunning(Task& t) {
  BodyScope scope(*t.app);
  if (t.app->state.load() == AS_RUN) runBody(t);
}

// Body of a task's own thread. It publishes its OS handle, lets event handlers map the priority,
// records the outcome for Sim::taskThreads, then loops until stop is set. The handle is stored
// before EVT_TaskCreate is raised, so a handler can already find the task by it.
void taskThread(Task* t) {
  markRuntimeThread(true);
  pthread_setname_np(pthread_self(), t->threadName.c_str());
  {
    std::lock_guard lock(reg().mutex);
    __atomic_store_n(&t->sys.ulOSHandle, static_cast<RTS_UINTPTR>(pthread_self()), __ATOMIC_RELEASE);
  }
  // One parameter block passes through both events. A mapped priority of 0 and ERR_FAILED are what
  // gets recorded if no handler changes them.
  EVTPARAM_SysTask p{&t->sys, t->sys.ulPriority, 0, ERR_FAILED};
  raiseEvent(EVT_TaskCreate, PLC_CMPID_SYSTASK, 1, 1, &p);
  raiseEvent(EVT_TaskGetPriority, PLC_CMPID_SYSTASK, 2, 1, &p);
  {
    std::lock_guard lock(reg().mutex);
    reg().threads.push_back(Sim::TaskThread{t->threadName, p.ulMappedPriority, p.result});
  }
  if (t->cfg.kind == PLC_TASK_EXTERNAL_EVENT) {
    for (;;) {
      std::unique_lock lock(t->mutex);
      // The predicate covers spurious wake-ups and posts made before the thread began to wait.
      // Stop is tested first below, so a stop wins over posts still queued.
      t->wake.wait(lock, [&] { return t->stop || t->pending > 0; });
      if (t->stop) return;
      // One post is used up per pass, even if the application turns out not to be running. The
      // mutex is released before the body, so posters and stopAppThreads need not wait for a whole
      // cycle to set their fields.
      --t->pending;
      lock.unlock();
      runIfRunning(*t);
    }
  }
  // Cyclic and freewheeling tasks sleep to absolute times, in slices of at
  // most 10 ms so that a stop is seen soon.
  const std::int64_t period = static_cast<std::int64_t>(t->cfg.interval > 0 ? t->cfg.interval : 1000) * 1000;
  // The configured interval is in microseconds and the period in nanoseconds: 500 becomes 500000.
  // An interval of 0 is taken as 1000, which is 1 ms.
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    {
      std::lock_guard lock(t->mutex);
      if (t->stop) return;
    }
    runIfRunning(*t);
    // The next start is counted from the planned time, not from the end of the body, so delays do
    // not add up. With a 10 ms period and a body that took 25 ms, the start planned for 10 ms is
    // already past and the next run follows at once.
    addNs(next, period);
    for (;;) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (!before(now, next)) break;
      timespec slice = now;
      // A start 25 ms away is reached by sleeping to 10, 20 and 25 ms, with the stop flag read
      // after each slice. These tasks do not wait on the condition variable, so its notification
      // cannot shorten a sleep.
      addNs(slice, 10000000);
      const timespec& until = before(next, slice) ? next : slice;
      // clock_nanosleep returns the error number itself instead of setting errno. As the time is
      // absolute, restarting after a signal does not lengthen the sleep.
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
      }
      std::lock_guard lock(t->mutex);
      if (t->stop) return;
    }
  }
}

// Task handles are the task records; only those of loaded applications are
// accepted.
Task* findTask(RTS_HANDLE h, std::shared_ptr<App>* owner = nullptr) {
  // A match is made by address alone, on the record, its descriptor or its system-task part, so
  // the handle is not dereferenced while it is unproven.
  if (isInvalidHandle(h)) return nullptr;
  for (auto& app : allApps())
    for (auto& t : app->tasks)
      if (t.get() == h || &t->desc == h || &t->sys == h) {
        // The task belongs to its application; a caller that passes owner gets a reference that
        // keeps both alive.
        if (owner != nullptr) *owner = app;
        return t.get();
      }
  return nullptr;
}

std::vector<PlcSysTaskInfo*> sysTasks() {
  std::vector<PlcSysTaskInfo*> out;
  for (auto& app : allApps())
    for (auto& t : app->tasks) out.push_back(&t->sys);
  return out;
}

}  // namespace

// The application whose body the current thread is running, or null outside any body. ExecLock
// reads it to recognise a nested request.
thread_local const App* t_bodyOf = nullptr;

// A thread already inside a body of this application holds the shared lock. Asking for it again,
// above all exclusively, would have it wait for itself, so such a request takes nothing.
ExecLock::ExecLock(App& app, bool exclusive) : m_app(app), m_exclusive(exclusive), m_skip(t_bodyOf == &app) {
  if (m_skip) return;
  if (exclusive)
    app.exec.lock();
  else
    app.exec.lock_shared();
}

// Uses the decision stored at construction, because t_bodyOf may have changed since then.
ExecLock::~ExecLock() {
  if (m_skip) return;
  if (m_exclusive)
    m_app.exec.unlock();
  else
    m_app.exec.unlock_shared();
}

// The lock is taken before t_bodyOf is set; the other way round, ExecLock would take this very
// scope for a nested one and skip locking.
BodyScope::BodyScope(App& app) : m_lock(app, false), m_previous(t_bodyOf) { t_bodyOf = &app; }
// Restores the previous value instead of null, so a scope opened inside another leaves the outer
// one marked.
BodyScope::~BodyScope() { t_bodyOf = m_previous; }

// Runs one cycle: inputs, the calls in list order, outputs, then the statistics. The caller must
// hold a BodyScope for the task's application, as runIfRunning and stepTick do.
void runBody(Task& t) {
  // Cycle times are measured on real threads; the virtual clock has none.
  ioReadInputs(t);
  if (stepMode()) {
    for (const Call& c : t.body) reinterpret_cast<External>(c.function)(c.record);
    ioWriteOutputs(t);
    // A plain load and store suffice as long as only one thread at a time runs a given task.
    std::uint32_t n = t.cycles.load(std::memory_order_relaxed) + 1;
    // Descriptor fields are written atomically because IecTaskGetDesc hands out a pointer to this
    // live structure.
    __atomic_store_n(&t.desc.ulCycleCount, n, __ATOMIC_RELAXED);
    // Stored last and with release order: a reader that sees the new count through taskCycles also
    // sees the outputs and statistics of that cycle.
    t.cycles.store(n, std::memory_order_release);
    return;
  }
  timespec a{}, b{};
  // Only the calls are timed; reading inputs and writing outputs stay outside the measurement.
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (const Call& c : t.body) reinterpret_cast<External>(c.function)(c.record);
  clock_gettime(CLOCK_MONOTONIC, &b);
  ioWriteOutputs(t);
  std::uint32_t us = elapsedUs(a, b);
  std::uint32_t n = t.cycles.load(std::memory_order_relaxed) + 1;
  PlcIecTaskDesc& d = t.desc;
  __atomic_store_n(&d.ulCycleTime, us, __ATOMIC_RELAXED);
  // The first cycle sets both extremes. Without that case, a minimum starting at zero could never
  // take a real value.
  if (n == 1 || us > __atomic_load_n(&d.ulMaxCycleTime, __ATOMIC_RELAXED)) __atomic_store_n(&d.ulMaxCycleTime, us, __ATOMIC_RELAXED);
  if (n == 1 || us < __atomic_load_n(&d.ulMinCycleTime, __ATOMIC_RELAXED)) __atomic_store_n(&d.ulMinCycleTime, us, __ATOMIC_RELAXED);
  std::uint32_t avg = __atomic_load_n(&d.ulAverageCycleTime, __ATOMIC_RELAXED);
  // A moving average in which the new cycle weighs one sixteenth: 160 before and 320 now give
  // (2400 + 320) / 16 = 170. The product is formed in 64 bits so that 15 times a long cycle does
  // not overflow.
  __atomic_store_n(&d.ulAverageCycleTime, n == 1 ? us : static_cast<std::uint32_t>((std::uint64_t{avg} * 15 + us) / 16),
                   __ATOMIC_RELAXED);
  __atomic_store_n(&d.ulCycleCount, n, __ATOMIC_RELAXED);
  t.cycles.store(n, std::memory_order_release);
}

// Runs whatever falls due in one tick of the virtual clock, in the calling thread. Event tasks are
// not started here; they run when their event is posted.
void stepTick() {
  // The list is kept between ticks, so a tick allocates nothing.
  thread_local std::vector<std::shared_ptr<App>> list;
  thread_local std::uint64_t seen = ~std::uint64_t{0};
  copyAppsIfChanged(list, seen);
  const std::uint64_t now = Sim::virtualTimeUs();
  const std::uint64_t tick = baseTickUs();
  for (auto& app : list) {
    if (app->state.load() != AS_RUN) continue;
    BodyScope scope(*app);
    // The first test spares a stopped application the lock; this one catches a change of state
    // while the lock was awaited.
    if (app->state.load() != AS_RUN) continue;
    for (auto& t : app->tasks) {
      bool due = false;
      if (t->cfg.kind == PLC_TASK_FREEWHEELING)
        due = true;
      else if (t->cfg.kind == PLC_TASK_CYCLIC) {
        // Due when the tick crossed an interval boundary; the next boundary
        // is kept so that a tick needs no division.
        if (t->nextDueUs == 0 || t->nextDueUs > now + t->cfg.interval)
          t->nextDueUs = (now - tick) / t->cfg.interval * t->cfg.interval + t->cfg.interval;
        // With an interval of 10000 and a tick of 4000, the first call at 12000 sets the boundary
        // to 10000 and is due. A boundary more than one interval ahead means the clock was set
        // back, and it is worked out afresh.
        due = now >= t->nextDueUs;
        // Derived from the present time, so several boundaries crossed in one tick cause one run:
        // interval 1000 at time 4000 leads straight to 5000.
        if (due) t->nextDueUs = now / t->cfg.interval * t->cfg.interval + t->cfg.interval;
      }
      if (due) runBody(*t);
    }
  }
}

void startAppThreads(App& app) {
  for (auto& t : app.tasks) {
    std::lock_guard lock(t->mutex);
    // A joinable thread was started before, which makes a repeated start harmless.
    if (t->thread.joinable()) continue;
    // Must be cleared before the thread exists, or a flag left by an earlier stop would end it at
    // once.
    t->stop = false;
    t->thread = std::thread(taskThread, t.get());
  }
}

void stopAppThreads(App& app) {
  for (auto& t : app.tasks) {
    {
      std::lock_guard lock(t->mutex);
      // Set under the task's mutex so that a thread between testing its predicate and going to
      // sleep cannot miss it.
      t->stop = true;
      t->wake.notify_all();
    }
    // Joined with the mutex released, since the thread needs it to see the flag. The caller must
    // be neither one of these threads nor hold the execution lock exclusively, as a body may still
    // be waiting for it.
    if (t->thread.joinable()) t->thread.join();
  }
}

void startTaskThreads() {
  for (auto& app : allApps()) startAppThreads(*app);
}

void stopTaskThreads() {
  for (auto& app : allApps()) stopAppThreads(*app);
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

namespace plcrt {

// Answers 0 for an unknown application or task as well as for a task that has not run yet.
std::uint32_t Sim::taskCycles(const std::string& application, const std::string& task) {
  auto app = findAppByName(application);
  if (!app) return 0;
  for (auto& t : app->tasks)
    if (t->cfg.name == task) return t->cycles.load(std::memory_order_acquire);
  return 0;
}

// Entries are added at each thread start and stay when the thread ends, so a caller interested in
// one start clears the list first.
void Sim::clearTaskThreads() {
  std::lock_guard lock(reg().mutex);
  reg().threads.clear();
}

std::vector<Sim::TaskThread> Sim::taskThreads() {
  std::lock_guard lock(reg().mutex);
  return reg().threads;
}

RTS_RESULT Sim::postExternalEvent(const std::string& name) {
  RTS_HANDLE h = nullptr;
  {
    // The registry mutex covers only the search, because SchedPostExternalEvent takes it again.
    std::lock_guard lock(reg().mutex);
    for (auto& e : reg().events)
      if (e->name == name) h = e.get();
  }
  if (h == nullptr) return ERR_NO_OBJECT;
  return SchedPostExternalEvent(h);
}

// Affects later registrations only; events already registered keep working. ERR_OK lifts the
// refusal.
void Sim::refuseExternalEvent(const std::string& name, RTS_RESULT result) {
  std::lock_guard lock(reg().mutex);
  if (result == ERR_OK)
    reg().refused.erase(name);
  else
    reg().refused[name] = result;
}

void Sim::clearRefusedExternalEvents() {
  std::lock_guard lock(reg().mutex);
  reg().refused.clear();
}

// ERR_OK means that the function was found and called; the function itself returns no result.
RTS_RESULT Sim::callExternal(const std::string& name, RTS_UI32 signature, RTS_UI32 version, void* record) {
  RTS_VOID_FCTPTR fn = nullptr;
  std::string why;
  RTS_RESULT r = findExternal(name, signature, version, fn, why);
  if (r != ERR_OK) return r;
  reinterpret_cast<void (*)(void*)>(fn)(record);
  return ERR_OK;
}

}  // namespace plcrt

extern "C" {

RTS_HANDLE SchedRegisterExternalEvent(const char* name, RTS_RESULT* pResult) {
  if (!validName(name)) {
    setResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  std::lock_guard lock(reg().mutex);
  // Tested before the search, so a refused name fails even when the event already exists.
  if (auto refused = reg().refused.find(name); refused != reg().refused.end()) {
    setResult(pResult, refused->second);
    return RTS_INVALID_HANDLE;
  }
  for (auto& e : reg().events)
    if (e->name == name) {
      // Each successful registration needs its own unregistration before the shared event goes
      // away.
      ++e->registrations;
      setResult(pResult, ERR_OK);
      return e.get();
    }
  auto e = std::make_unique<ExternalEvent>();
  e->name = name;
  e->registrations = 1;
  RTS_HANDLE h = e.get();
  reg().events.push_back(std::move(e));
  setResult(pResult, ERR_OK);
  return h;
}

// The handle is only compared with known addresses, so one that was already released is reported
// instead of being followed.
RTS_RESULT SchedUnregisterExternalEvent(RTS_HANDLE hEvent) {
  std::lock_guard lock(reg().mutex);
  auto& l = reg().events;
  auto it = std::find_if(l.begin(), l.end(), [&](auto& e) { return e.get() == hEvent; });
  if (isInvalidHandle(hEvent) || it == l.end()) return ERR_INVALID_HANDLE;
  if (--(*it)->registrations == 0) l.erase(it);
  return ERR_OK;
}

RTS_RESULT SchedPostExternalEvent(RTS_HANDLE hEvent) {
  std::string name;
  {
    std::lock_guard lock(reg().mutex);
    auto& l = reg().events;
    auto it = std::find_if(l.begin(), l.end(), [&](auto& e) { return e.get() == hEvent; });
    if (isInvalidHandle(hEvent) || it == l.end()) return ERR_INVALID_HANDLE;
    (*it)->posts.fetch_add(1);
    // The name is copied so that bodies run without the registry mutex: a body may itself register
    // or post events, and the event may disappear meanwhile.
    name = (*it)->name;
  }
  auto post = [&](bool step) {
    for (auto& app : allApps()) {
      // A post is not kept for applications that are not running; they miss it.
      if (app->state.load() != AS_RUN) continue;
      for (auto& t : app->tasks) {
        if (t->cfg.kind != PLC_TASK_EXTERNAL_EVENT || t->cfg.event != name) continue;
        if (step) {
          runIfRunning(*t);
        } else {
          std::lock_guard lock(t->mutex);
          // Counted instead of flagged: three posts during one long cycle lead to three further
          // cycles.
          ++t->pending;
          t->wake.notify_one();
        }
      }
    }
  };
  // In step mode the bound tasks run at once in the poster's thread, never
  // beside a step of another thread.
  if (stepMode())
    runSerialisedWithSteps([&] { post(true); });
  else
    post(false);
  // Also returned when no task is bound to the event.
  return ERR_OK;
}

// Starts the walk that IecTaskGetNext2 continues. An application without tasks ends the walk at
// once, whereas an unknown one is an error.
RTS_HANDLE IecTaskGetFirst2(APPLICATION* pApp, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return RTS_INVALID_HANDLE;
  }
  if (app->tasks.empty()) {
    setResult(pResult, ERR_END_OF_OBJECT);
    return RTS_INVALID_HANDLE;
  }
  setResult(pResult, ERR_OK);
  return app->tasks.front().get();
}

// Accepts only the handles this walk returns, not the descriptor or system-task addresses findTask
// also takes.
RTS_HANDLE IecTaskGetNext2(APPLICATION* pApp, RTS_HANDLE hPrev, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return RTS_INVALID_HANDLE;
  }
  for (size_t i = 0; i < app->tasks.size(); ++i)
    if (app->tasks[i].get() == hPrev) {
      if (i + 1 < app->tasks.size()) {
        setResult(pResult, ERR_OK);
        return app->tasks[i + 1].get();
      }
      setResult(pResult, ERR_END_OF_OBJECT);
      return RTS_INVALID_HANDLE;
    }
  setResult(pResult, ERR_INVALID_HANDLE);
  return RTS_INVALID_HANDLE;
}

// The pointer leads to the live descriptor, which runBody keeps updating, and is valid only as
// long as the application exists.
PlcIecTaskDesc* IecTaskGetDesc(RTS_HANDLE hIecTask) {
  Task* t = findTask(hIecTask);
  return t != nullptr ? &t->desc : nullptr;
}

int IecTaskGetNumOfTasks(APPLICATION* pApp, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return 0;
  }
  setResult(pResult, ERR_OK);
  return static_cast<int>(app->tasks.size());
}

PlcIecTaskDesc* IecTaskGetByIndex(APPLICATION* pApp, int index, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return nullptr;
  }
  // The sign is tested first, since a negative index cast to size_t would become a huge number.
  if (index < 0 || static_cast<size_t>(index) >= app->tasks.size()) {
    setResult(pResult, ERR_OUT_OF_LIMITS);
    return nullptr;
  }
  setResult(pResult, ERR_OK);
  return &app->tasks[static_cast<size_t>(index)]->desc;
}

RTS_HANDLE SchedGetTaskHandleBackend(RTS_HANDLE hSchedTask, RTS_RESULT* pResult) {
  Task* t = findTask(hSchedTask);
  if (t == nullptr) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return RTS_INVALID_HANDLE;
  }
  setResult(pResult, ERR_OK);
  return &t->sys;
}

RTS_HANDLE SysTaskGetFirst(RTS_RESULT* pResult) {
  auto list = sysTasks();
  if (list.empty()) {
    setResult(pResult, ERR_END_OF_OBJECT);
    return RTS_INVALID_HANDLE;
  }
  setResult(pResult, ERR_OK);
  return list.front();
}

// The list is rebuilt at each step, so a previous task that has since been unloaded yields
// ERR_INVALID_HANDLE instead of the end of the walk.
RTS_HANDLE SysTaskGetNext(RTS_HANDLE hPrev, RTS_RESULT* pResult) {
  auto list = sysTasks();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == hPrev) {
      if (i + 1 < list.size()) {
        setResult(pResult, ERR_OK);
        return list[i + 1];
      }
      setResult(pResult, ERR_END_OF_OBJECT);
      return RTS_INVALID_HANDLE;
    }
  setResult(pResult, ERR_INVALID_HANDLE);
  return RTS_INVALID_HANDLE;
}

RTS_HANDLE SysTaskGetHandleByOSHandle(RTS_UINTPTR osHandle, RTS_RESULT* pResult) {
  if (osHandle != 0) {
    // The same mutex is held while taskThread stores its handle, and the acquire load pairs with
    // its release store.
    std::lock_guard lock(reg().mutex);
    for (PlcSysTaskInfo* s : sysTasks())
      if (__atomic_load_n(&s->ulOSHandle, __ATOMIC_ACQUIRE) == osHandle) {
        setResult(pResult, ERR_OK);
        return s;
      }
  }
  setResult(pResult, ERR_NO_OBJECT);
  return RTS_INVALID_HANDLE;
}

RTS_RESULT SysTaskWaitSleep(RTS_HANDLE hTask, RTS_UI32 milliseconds) {
  (void)hTask;
  // 1500 ms becomes 1 s and 500000000 ns. On a signal nanosleep writes the remaining time back
  // into t, so the loop sleeps only for the rest.
  timespec t{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
  return ERR_OK;
}

}  // extern "C"
