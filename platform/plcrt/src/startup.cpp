// Start-up and shut-down of the runtime, the communication cycle, and the
// step mode's virtual clock.
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "internal.h"
#include "plcrt/sim.h"

namespace plcrt::detail {
namespace {

struct Runtime {
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;  // from PlcStartAsync to the end of PlcExitAsync
  bool exiting = false;
  std::thread startThread;
  std::thread commThread;
  std::atomic<bool> stopComm{false};
  RTS_RESULT startResult = ERR_OK;
  bool startDone = true;

  std::atomic<Mode> mode{Mode::RealTime};
  std::chrono::microseconds tick{1000};
  std::chrono::microseconds commPeriod{10000};
  std::string serial;
  std::string fileRoot;
  bool fileRootGiven = false;  // by the test driver; else taken at every start
  std::string deviceRoot;
  std::string configFile;
  std::atomic<std::uint64_t> virtualTime{0};
  std::atomic<std::uint64_t> tickUs{1000};  // copy of tick for the cycle
  std::mutex stepMutex;  // one step at a time

  std::mutex hookMutex;
  std::deque<HookRecord> hooks;  // bounded: the oldest go first
};

Runtime& rt() {
  static Runtime r;
  return r;
}

thread_local bool t_runtimeThread = false;  // start, comm, task and worker threads, and a thread inside step()

void runHook(RTS_UI32 hook, bool reverse = false) {
  setCurrentHook(hook);
  callHookOn(activeComponents(), hook, 0, 0, reverse);
}

void commCycle() {
  t_runtimeThread = true;
  pthread_setname_np(pthread_self(), "CMCommCycleTask");
  PlcSysTaskInfo info{"CMCommCycleTask", static_cast<RTS_UINTPTR>(pthread_self()), 128};
  EVTPARAM_SysTask p{&info, info.ulPriority, 0, ERR_FAILED};
  raiseEvent(EVT_TaskGetPriority, PLC_CMPID_SYSTASK, 2, 1, &p);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long period = static_cast<long>(rt().commPeriod.count()) * 1000;
  while (!rt().stopComm.load()) {
    callHookOn(activeComponents(), CH_COMM_CYCLE, 0, 0, false);
    next.tv_nsec += period;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
  }
}

void startup() {
  t_runtimeThread = true;
  pthread_setname_np(pthread_self(), "PlcStart");
  runAsyncWorker(true);
  enterStaticComponents();
  importExportAll();
  runHook(CH_INIT);
  runHook(CH_INIT2);
  runHook(CH_INIT3);
  raiseRetainSram();
  runHook(CH_PRE_INIT3);
  runHook(CH_INIT_COMM);
  raiseTargetEvents();
  runHook(CH_INIT_TASKS);
  // After hook 5: a caller waiting for it (the PLC system's start on the
  // framework's thread) is free before a boot-project handler waits for
  // that framework to finish its start.
  bootApplications();
  runHook(CH_INIT_FINISHED);
  setCurrentHook(CH_COMM_CYCLE);
  if (rt().mode == Mode::RealTime) {
    startTaskThreads();
    rt().stopComm.store(false);
    rt().commThread = std::thread(commCycle);
  }
  std::lock_guard lock(rt().mutex);
  rt().startResult = ERR_OK;
  rt().startDone = true;
  rt().changed.notify_all();
}

}  // namespace

bool stepMode() { return rt().mode == Mode::Step; }

void markRuntimeThread(bool on) { t_runtimeThread = on; }

void runSerialisedWithSteps(const std::function<void()>& fn) {
  // Inside a step (or on a runtime thread) the step lock is held already or
  // not needed; elsewhere the work waits for a step in flight.
  if (t_runtimeThread) {
    fn();
    return;
  }
  std::lock_guard step(rt().stepMutex);
  markRuntimeThread(true);
  fn();
  markRuntimeThread(false);
}

std::uint64_t baseTickUs() { return rt().tickUs.load(std::memory_order_relaxed); }

// The runtime makes its file folder as it starts, level by level, the
// owner's only whatever the umask.
static void makeFolder(const std::string& path) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string level = path.substr(0, at);
    struct stat st {};
    if (::stat(level.c_str(), &st) != 0 && ::mkdir(level.c_str(), 0750) != 0 && errno != EEXIST) return;
    if (at == std::string::npos) return;
  }
}

std::string fileRoot() {
  std::lock_guard lock(rt().mutex);
  return rt().fileRoot;
}

std::string deviceRoot() {
  std::lock_guard lock(rt().mutex);
  return rt().deviceRoot;
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

extern "C" {

RTS_RESULT PlcSetSerialNumber(const char* serial) {
  if (checkedLength(serial, PLC_SERIAL_NUMBER_SIZE - 1) < 0) return ERR_PARAMETER;
  std::lock_guard lock(rt().mutex);
  rt().serial = serial;
  return ERR_OK;
}

RTS_RESULT PlcStartAsync(const char* configFile) {
  if (checkedLength(configFile, 4095) <= 0) return ERR_PARAMETER;
  auto& r = rt();
  std::unique_lock lock(r.mutex);
  if (r.running) return ERR_INVALID_STATE;
  std::string why;
  RTS_RESULT res = loadSettings(configFile, why);
  if (res != ERR_OK) {
    r.startResult = res;
    lock.unlock();
    logText(0, LOG_ERROR, res, "PlcStartAsync: " + why);
    return res;
  }
  r.configFile = configFile;
  std::string dir = configFile;
  const auto slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash == 0 ? 1 : slash);
  if (!r.fileRootGiven) {
    // Boot applications and retain files live where the settings' file
    // path names, else beside the settings file.
    std::string files;
    if (settingString("SysFile", "FilePath", files) && !files.empty() && files[0] == '/') {
      while (files.size() > 1 && files.back() == '/') files.pop_back();
      r.fileRoot = files;
    } else {
      r.fileRoot = dir;
    }
    makeFolder(r.fileRoot);
  }
  // The device folder holds the settings file, in its misc folder when
  // there is one; applications may also be loaded from below it.
  const auto misc = dir.rfind("/misc");
  r.deviceRoot = misc != std::string::npos && misc + 5 == dir.size() && misc > 0 ? dir.substr(0, misc) : dir;
  r.running = true;
  r.exiting = false;
  r.startDone = false;
  r.startResult = ERR_PENDING;
  r.virtualTime.store(0);
  if (r.startThread.joinable()) r.startThread.join();
  r.startThread = std::thread(startup);
  return ERR_OK;
}

RTS_RESULT PlcExitAsync(void) {
  auto& r = rt();
  if (t_runtimeThread) return ERR_INVALID_STATE;  // would join itself
  {
    std::lock_guard lock(r.mutex);
    if (!r.running) return ERR_NOTINITIALIZED;
    if (r.exiting) return ERR_INVALID_STATE;
    r.exiting = true;
  }
  if (r.startThread.joinable()) r.startThread.join();
  {
    std::lock_guard step(r.stepMutex);  // a step in flight finishes first
    // Exit hooks run on this thread with the step lock held: what they
    // call must not wait for it.
    t_runtimeThread = true;
    r.stopComm.store(true);
    if (r.commThread.joinable()) r.commThread.join();
    setCurrentHook(CH_EXIT_COMM);
    stopTaskThreads();
    exitApplications();
    callHookOn(activeComponents(), CH_EXIT_COMM, 0, 0, true);
    runHook(CH_EXIT3, true);
    runHook(CH_EXIT2, true);
    runHook(CH_EXIT, true);
    exitAllComponents();
    resetEvents();
    runAsyncWorker(false);
    clearSettings();
    setCurrentHook(0);
    t_runtimeThread = false;
  }
  std::lock_guard lock(r.mutex);
  r.running = false;
  r.exiting = false;
  r.changed.notify_all();
  return ERR_OK;
}

}  // extern "C"

namespace plcrt {

void Sim::setMode(Mode mode) {
  std::lock_guard lock(rt().mutex);
  rt().mode = mode;
}

Mode Sim::mode() {
  std::lock_guard lock(rt().mutex);
  return rt().mode;
}

void Sim::setBaseTick(std::chrono::microseconds tick) {
  std::lock_guard lock(rt().mutex);
  rt().tick = tick.count() > 0 ? tick : std::chrono::microseconds(1000);
  rt().tickUs.store(static_cast<std::uint64_t>(rt().tick.count()));
}

void Sim::setCommCyclePeriod(std::chrono::microseconds period) {
  std::lock_guard lock(rt().mutex);
  rt().commPeriod = period.count() > 0 ? period : std::chrono::microseconds(10000);
}

void Sim::setFileRoot(const std::string& directory) {
  std::lock_guard lock(rt().mutex);
  rt().fileRoot = directory;
  rt().fileRootGiven = !directory.empty();
}

RTS_RESULT Sim::start(const std::string& configFile, std::chrono::milliseconds timeout) {
  RTS_RESULT r = PlcStartAsync(configFile.c_str());
  if (r != ERR_OK) return r;
  std::unique_lock lock(rt().mutex);
  if (!rt().changed.wait_for(lock, timeout, [] { return rt().startDone; })) return ERR_TIMEOUT;
  return rt().startResult;
}

RTS_RESULT Sim::stop() { return PlcExitAsync(); }

RTS_RESULT Sim::startResult() {
  std::lock_guard lock(rt().mutex);
  return rt().startResult;
}

void Sim::reset() {
  clearStaticComponents();
  clearEventRecord();
  clearHookRecord();
  clearLogRecord();
  clearTaskThreads();
  clearRefusedExternalEvents();
  std::lock_guard lock(rt().mutex);
  rt().fileRoot.clear();
  rt().fileRootGiven = false;
  rt().deviceRoot.clear();
  rt().mode = Mode::RealTime;
  rt().tick = std::chrono::microseconds(1000);
  rt().tickUs.store(1000);
  rt().commPeriod = std::chrono::microseconds(10000);
}

RTS_RESULT Sim::step(unsigned ticks) {
  auto& r = rt();
  if (t_runtimeThread) return ERR_INVALID_STATE;  // a step inside a step would wait for itself
  std::lock_guard step(r.stepMutex);
  if (r.mode != Mode::Step || currentHook() != CH_COMM_CYCLE) return ERR_INVALID_STATE;
  thread_local std::vector<Component*> components;
  const std::uint64_t tick = r.tickUs.load();
  // Code run by the step may not stop the runtime: that would wait for
  // this step.
  struct Inside {
    bool was = t_runtimeThread;
    Inside() { t_runtimeThread = true; }
    ~Inside() { t_runtimeThread = was; }
  } inside;
  for (unsigned i = 0; i < ticks; ++i) {
    r.virtualTime.fetch_add(tick);
    activeComponentsInto(components);
    callHookOn(components, CH_COMM_CYCLE, 0, 0, false);
    stepTick();
  }
  return ERR_OK;
}

std::uint64_t Sim::virtualTimeUs() { return rt().virtualTime.load(); }

std::string Sim::serialNumber() {
  std::lock_guard lock(rt().mutex);
  return rt().serial;
}

void Sim::recordHook(const std::string& component, RTS_UI32 hook) {
  if (hook == CH_COMM_CYCLE) return;  // every cycle; components count it themselves
  std::lock_guard lock(rt().hookMutex);
  if (rt().hooks.size() >= 100000) rt().hooks.pop_front();
  rt().hooks.push_back(HookRecord{component, hook});
}

std::vector<HookRecord> Sim::hookRecord() {
  std::lock_guard lock(rt().hookMutex);
  return {rt().hooks.begin(), rt().hooks.end()};
}

void Sim::clearHookRecord() {
  std::lock_guard lock(rt().hookMutex);
  rt().hooks.clear();
}

}  // namespace plcrt
