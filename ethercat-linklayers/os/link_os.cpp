// The link layers' OS layer. Each link-layer library links its own copy and
// is linked with -Bsymbolic, so the static state below stays per library even
// when several libraries are loaded with global symbols.
#include "ecatlink/link_os.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr uint64_t kSecondsFrom1970To2000 = 946684800ull;
constexpr uint64_t kNsPerSecond = 1000000000ull;

// Starts as level 3 with the printf sink and no context.
EC_T_LOG_PARMS S_oLogParmsEcOs = {3u, &LinkLogMsgOsPrintf, nullptr, {0, 0, 0, 0}};

std::atomic<PF_LinkOsSystemTimeGet> S_pfSystemTimeGet{nullptr};
std::atomic<EC_T_DWORD> S_ESleep{2u};

std::atomic<bool> S_msecStartSet{false};
timespec S_msecStart{};
pthread_once_t S_msecOnce = PTHREAD_ONCE_INIT;

std::atomic<bool> S_bCalibrated{false};
std::atomic<EC_T_UINT64> S_dwlHzFrequency{0};
std::atomic<EC_T_DWORD> S_dw100kHzFrequency{0};

struct AuxClockDescriptor {
  std::atomic<EC_T_DWORD> cpuIndex{0};
  std::atomic<LinkOsEventObject*> event{nullptr};
  std::atomic<int32_t> currentPeriodNs{0};
  std::atomic<int32_t> nominalPeriodNs{0};
  std::atomic<EC_T_DWORD> stop{0};
  std::atomic<EC_T_DWORD> running{0};
};
AuxClockDescriptor S_AuxDesc;

// Platform seams.
char S_platformRoot[256] = "";
pthread_mutex_t S_rootMutex = PTHREAD_MUTEX_INITIALIZER;
std::atomic<PF_LinkOsDevIoctl> S_devIoctl{nullptr};
std::atomic<EC_T_DWORD> S_xdpFlags{LINK_OS_DEFAULT_XDP_FLAGS};
std::atomic<EC_T_DWORD> S_bindFlags{LINK_OS_DEFAULT_BIND_FLAGS};

struct LinkThreadArg {
  PF_LinkOsThreadEntry entry;
  void* parameter;
  char name[16];
  EC_T_DWORD cpuMask;
  EC_T_DWORD priority;
};

void* LinkThreadStub(void* argument) {
  LinkThreadArg* start = static_cast<LinkThreadArg*>(argument);
  pthread_setname_np(pthread_self(), start->name);
  if (start->cpuMask != 0) {
    LinkOsSetThreadAffinity(nullptr, start->cpuMask);
  }
  sched_param param{};
  param.sched_priority = static_cast<int>(start->priority);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // refusal leaves the default policy
  start->entry(start->parameter);
  free(start);
  return nullptr;
}

void LinkAuxClkTask(void*) {
  LinkOsSetThreadAffinity(nullptr, 1u << (S_AuxDesc.cpuIndex.load() % 32u));
  timespec wake{};
  clock_gettime(CLOCK_MONOTONIC, &wake);
  S_AuxDesc.running.store(1);
  wake.tv_sec += 1;
  while (S_AuxDesc.stop.load() == 0) {
    int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
    if (rc != 0) {
      fprintf(stderr, "clock_nanosleep failed: %s\n", strerror(rc));
      S_AuxDesc.stop.store(1);
    }
    LinkOsPlatformImplSetEvent(S_AuxDesc.event.load());
    wake.tv_nsec += S_AuxDesc.currentPeriodNs.load();
    while (wake.tv_nsec >= static_cast<long>(kNsPerSecond)) {
      wake.tv_nsec -= static_cast<long>(kNsPerSecond);
      wake.tv_sec += 1;
    }
    while (wake.tv_nsec < 0) {
      wake.tv_nsec += static_cast<long>(kNsPerSecond);
      wake.tv_sec -= 1;
    }
  }
  S_AuxDesc.running.store(0);
}

void sleepRelative(clockid_t clock, EC_T_DWORD milliseconds) {
  timespec interval{};
  interval.tv_sec = milliseconds / 1000u;
  interval.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
  if (clock == CLOCK_REALTIME) {
    nanosleep(&interval, nullptr);
  } else {
    clock_nanosleep(clock, 0, &interval, nullptr);
  }
}

bool appendBounded(char* buffer, size_t size, const char* text) {
  size_t used = strnlen(buffer, size);
  size_t add = strlen(text);
  if (used + add >= size) {
    memcpy(buffer + used, text, size - 1 - used);
    buffer[size - 1] = '\0';
    return false;
  }
  memcpy(buffer + used, text, add + 1);
  return true;
}

void* openLinkLayer(const char* path) { return dlopen(path, RTLD_LAZY | RTLD_GLOBAL); }

}  // namespace

extern "C" {

LINK_OS_API EC_T_LOG_PARMS* G_pLogParmsEcOs = &S_oLogParmsEcOs;

EC_T_DWORD LinkOsInit(const LinkOsInitParms* parms) {
  if (parms == nullptr) {
    return EC_E_NOERROR;
  }
  if (parms->dwSignature != LINK_OS_INIT_SIGNATURE || parms->dwSize < LINK_OS_INIT_MIN_SIZE) {
    return EC_E_BADPARAM;
  }
  if (parms->pLogParms != nullptr) {
    memcpy(&S_oLogParmsEcOs, parms->pLogParms, sizeof(EC_T_LOG_PARMS));
  }
  if (parms->pfSystemTimeGet != nullptr) {
    PF_LinkOsSystemTimeGet none = nullptr;
    S_pfSystemTimeGet.compare_exchange_strong(none, parms->pfSystemTimeGet);
  }
  return EC_E_NOERROR;
}

EC_T_DWORD LinkOsDeinit(void) { return EC_E_NOERROR; }

void LinkOsAddDbgMsgHook(const EC_T_LOG_PARMS* logParms) {
  if (logParms != nullptr) {
    memcpy(&S_oLogParmsEcOs, logParms, sizeof(EC_T_LOG_PARMS));
  }
}

EC_T_LOG_PARMS* GetLogParms(void) { return G_pLogParmsEcOs; }

void LinkOsDbgMsg(EC_T_LOG_CONTEXT* context, EC_T_DWORD level, const char* format, ...) {
  EC_PF_LOGMSGHK log = G_pLogParmsEcOs->pfLogMsg;
  if (log == nullptr || format == nullptr) {
    return;
  }
  char message[EC_LOG_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // The text is handed on as the format: a '%' in it must print as itself.
  char escaped[2 * EC_LOG_MESSAGE_SIZE];
  size_t o = 0;
  for (size_t i = 0; message[i] != '\0' && o + 2 < sizeof escaped; ++i) {
    if (message[i] == '%') {
      escaped[o++] = '%';
    }
    escaped[o++] = message[i];
  }
  escaped[o] = '\0';
  if (log(context, level, escaped) != 0) {
    fputs(message, stdout);
  }
}

void LinkOsTrcMsg(const char* format, ...) {
  if (format == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

EC_T_DWORD LinkLogMsgOsPrintf(EC_T_LOG_CONTEXT*, EC_T_DWORD, const char* format, ...) {
  if (format == nullptr) {
    return 0;
  }
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  return 0;
}

int EcVsnprintfStub(char*, size_t, const char*, ...) { return 0; }
int EcSnprintfStub(char*, size_t, const char*, ...) __attribute__((alias("EcVsnprintfStub")));

EC_T_DWORD LinkOsQueryMsecCount(void) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  pthread_once(&S_msecOnce, [] {
    clock_gettime(CLOCK_MONOTONIC, &S_msecStart);
    S_msecStartSet.store(true);
  });
  int64_t ms = (static_cast<int64_t>(now.tv_sec) - S_msecStart.tv_sec) * 1000 +
               (static_cast<int64_t>(now.tv_nsec) - S_msecStart.tv_nsec) / 1000000;
  if (ms < 0) {
    ms = 0;
  }
  return static_cast<EC_T_DWORD>(static_cast<uint64_t>(ms));
}

EC_T_DWORD LinkOsSystemTimeGet(EC_T_UINT64* time) {
  if (time == nullptr) {
    return EC_E_BADPARAM;
  }
  PF_LinkOsSystemTimeGet installed = S_pfSystemTimeGet.load();
  if (installed != nullptr) {
    return installed(time);
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *time = (static_cast<uint64_t>(now.tv_sec) - kSecondsFrom1970To2000) * kNsPerSecond +
          static_cast<uint64_t>(now.tv_nsec);
  return EC_E_NOERROR;
}

EC_T_BOOL LinkOsMeasCalibrate(EC_T_UINT64 frequencyHz) {
  // Set up before the link layer runs; no lock: the flag goes last, so a
  // reader that sees it calibrated also sees the frequencies.
  if (!S_bCalibrated.load()) {
    if (frequencyHz == 0) {
      LinkOsSleep(1);
      uint64_t t1 = LinkOsMeasGetCounterTicks();
      LinkOsSleep(1000);
      uint64_t t2 = LinkOsMeasGetCounterTicks();
      LinkOsSleep(2000);
      uint64_t t3 = LinkOsMeasGetCounterTicks();
      frequencyHz = ((t2 - t1) + (t3 - t2) / 2) / 2;
    }
    S_dwlHzFrequency.store(frequencyHz);
    S_dw100kHzFrequency.store(static_cast<EC_T_DWORD>(frequencyHz / 100000u));
    S_bCalibrated.store(true);
  }
  return 1;
}

EC_T_UINT64 LinkOsMeasGetCounterTicks(void) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

EC_T_DWORD LinkOsMeasGet100kHzFrequency(void) { return S_bCalibrated.load() ? S_dw100kHzFrequency.load() : 0u; }

FILE* LinkOsCfgFileOpen(const char* path) { return path != nullptr ? fopen(path, "rt") : nullptr; }

int LinkOsCfgFileClose(FILE* file) { return file != nullptr ? fclose(file) : 0; }

int LinkOsCfgFileRead(FILE* file, void* buffer, int32_t count) {
  if (file == nullptr || buffer == nullptr || count <= 0) {
    return 0;
  }
  return static_cast<int>(fread(buffer, 1, static_cast<size_t>(count), file));
}

int LinkOsCfgFileError(FILE* file) { return ferror(file); }
int LinkOsCfgFileEof(FILE* file) { return feof(file); }

void LinkOsDbgAssertFunc(EC_T_DWORD condition, const char* file, EC_T_DWORD line) {
  if (condition == 0) {
    LinkOsDbgAssertFail(file, line);
  }
}

void LinkOsDbgAssertFail(const char*, EC_T_DWORD) {}

struct LinkOsLockObject {
  EC_T_DWORD type;
  pthread_mutex_t mutex;
};

LinkOsLockObject* LinkOsCreateLockTyped(EC_T_DWORD type) {
  LinkOsLockObject* lock = static_cast<LinkOsLockObject*>(calloc(1, sizeof(LinkOsLockObject)));
  if (lock == nullptr) {
    return nullptr;
  }
  lock->type = type;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return lock;
}

LinkOsLockObject* LinkOsCreateLock(void) { return LinkOsCreateLockTyped(1u); }

void LinkOsDeleteLock(LinkOsLockObject* lock) {
  if (lock != nullptr) {
    pthread_mutex_destroy(&lock->mutex);
    free(lock);
  }
}

void LinkOsLock(LinkOsLockObject* lock) {
  if (lock != nullptr) {
    pthread_mutex_lock(&lock->mutex);
  }
}

void LinkOsUnlock(LinkOsLockObject* lock) {
  if (lock != nullptr) {
    pthread_mutex_unlock(&lock->mutex);
  }
}

struct LinkOsEventObject {
  sem_t semaphore;
};

LinkOsEventObject* LinkOsCreateEvent(void) {
  LinkOsEventObject* event = static_cast<LinkOsEventObject*>(calloc(1, sizeof(LinkOsEventObject)));
  if (event == nullptr) {
    return nullptr;
  }
  if (sem_init(&event->semaphore, 0, 0) != 0) {
    fprintf(stderr, "sem_init failed: %s\n", strerror(errno));
    free(event);
    return nullptr;
  }
  return event;
}

void LinkOsDeleteEvent(LinkOsEventObject* event) {
  if (event != nullptr) {
    sem_destroy(&event->semaphore);
    free(event);
  }
}

void LinkOsPlatformImplSetEvent(LinkOsEventObject* event) {
  if (event == nullptr) {
    return;
  }
  int value = 0;
  if (sem_getvalue(&event->semaphore, &value) == 0 && value > 0) {
    return;
  }
  sem_post(&event->semaphore);
}

EC_T_DWORD LinkOsWaitForEvent(LinkOsEventObject* event, EC_T_DWORD timeoutMs) {
  if (event == nullptr) {
    return EC_E_FAILED;
  }
  if (timeoutMs == 0) {
    if (sem_trywait(&event->semaphore) == 0) {
      return EC_E_NOERROR;
    }
    return errno == EAGAIN ? EC_E_TIMED_OUT : EC_E_FAILED;
  }
  if (timeoutMs == 0xFFFFFFFFu) {
    return sem_wait(&event->semaphore) == 0 ? EC_E_NOERROR : EC_E_FAILED;
  }
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeoutMs / 1000u;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
  if (deadline.tv_nsec >= static_cast<long>(kNsPerSecond)) {
    deadline.tv_nsec -= static_cast<long>(kNsPerSecond);
    deadline.tv_sec += 1;
  }
  if (sem_timedwait(&event->semaphore, &deadline) == 0) {
    return EC_E_NOERROR;
  }
  return errno == ETIMEDOUT ? EC_E_TIMED_OUT : EC_E_FAILED;
}

void LinkOsSleepSetType(EC_T_DWORD type) { S_ESleep.store(type); }

void LinkOsSleep(EC_T_DWORD milliseconds) {
  switch (S_ESleep.load()) {
    case 0:
      usleep(static_cast<useconds_t>(milliseconds) * 1000u);
      break;
    case 1:
      sleepRelative(CLOCK_REALTIME, milliseconds);
      break;
    default:
      sleepRelative(CLOCK_MONOTONIC, milliseconds);
      break;
  }
}

LinkOsThreadHandle LinkOsCreateThread(const char* name, PF_LinkOsThreadEntry entry, EC_T_DWORD priority,
                                      EC_T_DWORD stackSize, void* parameter) {
  if (entry == nullptr) {
    return nullptr;
  }
  LinkThreadArg* start = static_cast<LinkThreadArg*>(calloc(1, sizeof(LinkThreadArg)));
  if (start == nullptr) {
    return nullptr;
  }
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    free(start);
    return nullptr;
  }
  size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
  size_t stack = stackSize;
  if (minimum > stack) {
    stack = minimum;
  } else {
    stack = (stack + 4095u) & ~static_cast<size_t>(4095u);
  }
  bool ok = pthread_attr_setstacksize(&attr, stack) == 0 &&
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
            pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0;
  start->entry = entry;
  start->parameter = parameter;
  if (name != nullptr) {
    strncpy(start->name, name, sizeof start->name - 1);
  }
  start->cpuMask = priority >> 16;
  start->priority = priority & 0xFFFFu;
  pthread_t thread{};
  if (ok) {
    ok = pthread_create(&thread, &attr, &LinkThreadStub, start) == 0;
  }
  pthread_attr_destroy(&attr);
  if (!ok) {
    free(start);
    return nullptr;
  }
  return reinterpret_cast<LinkOsThreadHandle>(thread);
}

void LinkOsDeleteThreadHandle(LinkOsThreadHandle) {}

void LinkOsSetThreadPriority(LinkOsThreadHandle thread, EC_T_DWORD priority) {
  pthread_t target = thread != nullptr ? reinterpret_cast<pthread_t>(thread) : pthread_self();
  sched_param param{};
  param.sched_priority = static_cast<int>(priority);
  pthread_setschedparam(target, SCHED_FIFO, &param);
}

EC_T_BOOL LinkOsSetThreadAffinity(LinkOsThreadHandle thread, EC_T_DWORD cpuMask) {
  pthread_t target = thread != nullptr ? reinterpret_cast<pthread_t>(thread) : pthread_self();
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned cpu = 0; cpu < 32; ++cpu) {
    if ((cpuMask >> cpu) & 1u) {
      CPU_SET(cpu, &set);
    }
  }
  return pthread_setaffinity_np(target, sizeof set, &set) == 0 ? 1 : 0;
}

EC_T_BOOL LinkOsGetThreadAffinity(LinkOsThreadHandle thread, EC_T_DWORD* cpuMask) {
  if (cpuMask == nullptr) {
    return 0;
  }
  pthread_t target = thread != nullptr ? reinterpret_cast<pthread_t>(thread) : pthread_self();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(target, sizeof set, &set) != 0) {
    return 0;
  }
  EC_T_DWORD mask = 0;
  for (unsigned cpu = 0; cpu < 32; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      mask |= 1u << cpu;
    }
  }
  *cpuMask = mask;
  return 1;
}

EC_T_DWORD LinkOsAuxClkInit(EC_T_DWORD cpuIndex, EC_T_DWORD frequencyHz, LinkOsEventObject* event) {
  S_AuxDesc.stop.store(0);
  S_AuxDesc.running.store(0);
  S_AuxDesc.cpuIndex.store(cpuIndex);
  S_AuxDesc.event.store(event);
  int32_t period = 0;
  if (frequencyHz > 1000000000u) {
    period = 1;
  } else if (frequencyHz > 0) {
    period = static_cast<int32_t>(1000000000u / frequencyHz);
  }
  S_AuxDesc.currentPeriodNs.store(period);
  S_AuxDesc.nominalPeriodNs.store(period);
  if (LinkOsCreateThread("tEcAuxClkTask", &LinkAuxClkTask, 99u, 16384u, nullptr) == nullptr) {
    return EC_E_FAILED;  // no thread will ever set the running flag
  }
  while (S_AuxDesc.running.load() == 0) {
    LinkOsSleep(1);
  }
  return EC_E_NOERROR;
}

EC_T_DWORD LinkOsAuxClkDeinit(void) {
  S_AuxDesc.stop.store(1);
  int32_t nominal = S_AuxDesc.nominalPeriodNs.load();
  LinkOsSleep(nominal >= 200000 ? static_cast<EC_T_DWORD>(nominal / 100000) : 1u);
  return EC_E_NOERROR;
}

EC_T_DWORD LinkOsHwTimerGetInputFrequency(EC_T_DWORD* frequencyHz) {
  if (frequencyHz != nullptr && S_AuxDesc.running.load() != 0) {
    int32_t period = S_AuxDesc.currentPeriodNs.load();
    *frequencyHz = period > 0 ? 1000000000u / static_cast<EC_T_DWORD>(period) : 0u;
  }
  return EC_E_NOERROR;
}

EC_T_DWORD LinkOsHwTimerModifyInitialCount(int32_t adjustPerMille) {
  if (S_AuxDesc.running.load() != 0) {
    int32_t nominal = S_AuxDesc.nominalPeriodNs.load();
    int64_t adjusted = static_cast<int64_t>(nominal) + (static_cast<int64_t>(nominal) * adjustPerMille) / 1000;
    S_AuxDesc.currentPeriodNs.store(static_cast<int32_t>(adjusted));
  }
  return EC_E_NOERROR;
}

PF_emllRegister LinkOsGetLinkLayerRegFunc(const char* linkLayerName) {
  // A name from a configuration must not lead outside the search path: with
  // no '/' in it the path stays "libemll<name>.so" in one folder.
  if (linkLayerName == nullptr || strchr(linkLayerName, '/') != nullptr) {
    return nullptr;
  }
  char path[256] = "";
  void* library = nullptr;
  char cwd[256];
  if (getcwd(cwd, sizeof cwd) != nullptr) {
    appendBounded(path, sizeof path, cwd);
    appendBounded(path, sizeof path, "/");
    appendBounded(path, sizeof path, EMLL_LIBRARY_PREFIX);
    appendBounded(path, sizeof path, linkLayerName);
    if (appendBounded(path, sizeof path, EMLL_LIBRARY_SUFFIX)) {
      library = openLinkLayer(path);
    }
  }
  if (library == nullptr) {
    path[0] = '\0';
    appendBounded(path, sizeof path, EMLL_LIBRARY_PREFIX);
    appendBounded(path, sizeof path, linkLayerName);
    if (appendBounded(path, sizeof path, EMLL_LIBRARY_SUFFIX)) {
      library = openLinkLayer(path);
    }
  }
  if (library == nullptr) {
    return nullptr;
  }
  char symbol[256] = "";
  appendBounded(symbol, sizeof symbol, EMLL_REGISTER_SYMBOL_PREFIX);
  appendBounded(symbol, sizeof symbol, linkLayerName);
  return reinterpret_cast<PF_emllRegister>(dlsym(library, symbol));  // the library stays open
}

EC_T_DWORD LinkOsCreateContext(void) { return 0xFFFFFFFFu; }
void LinkOsReleaseContext(EC_T_DWORD) {}
EC_T_DWORD LinkOsSocketInit(void) { return EC_E_NOERROR; }
EC_T_DWORD LinkOsSocketDeInit(void) { return EC_E_NOERROR; }

#ifdef LINK_OS_TEST_SEAMS
std::atomic<unsigned> S_rootGeneration{0};

unsigned LinkOsPlatformRootGeneration(void) { return S_rootGeneration.load(); }

void LinkOsSetPlatformRoot(const char* root) {
  S_rootGeneration.fetch_add(1);
  pthread_mutex_lock(&S_rootMutex);
  S_platformRoot[0] = '\0';
  if (root != nullptr) {
    strncpy(S_platformRoot, root, sizeof S_platformRoot - 1);
    S_platformRoot[sizeof S_platformRoot - 1] = '\0';
  }
  pthread_mutex_unlock(&S_rootMutex);
}
#endif

EC_T_BOOL LinkOsPlatformPath(char* out, size_t size, const char* path) {
  if (out == nullptr || size == 0 || path == nullptr) {
    return 0;
  }
  out[0] = '\0';
  bool rooted = strncmp(path, "/sys/", 5) == 0 || strncmp(path, "/dev/", 5) == 0 || strcmp(path, "/sys") == 0;
  pthread_mutex_lock(&S_rootMutex);
  bool ok = true;
  if (rooted) {
    ok = appendBounded(out, size, S_platformRoot);
  }
  pthread_mutex_unlock(&S_rootMutex);
  return (ok && appendBounded(out, size, path)) ? 1 : 0;
}

#ifdef LINK_OS_TEST_SEAMS
void LinkOsSetDevIoctl(PF_LinkOsDevIoctl function) { S_devIoctl.store(function); }
#endif

int LinkOsDevIoctl(int fd, unsigned long request, void* argument) {
  PF_LinkOsDevIoctl function = S_devIoctl.load();
  if (function != nullptr) {
    return function(fd, request, argument);
  }
  return ioctl(fd, request, argument);
}

#ifdef LINK_OS_TEST_SEAMS
void LinkOsSetXdpFlags(EC_T_DWORD xdpFlags, EC_T_DWORD bindFlags) {
  S_xdpFlags.store(xdpFlags);
  S_bindFlags.store(bindFlags);
}
#endif

void LinkOsGetXdpFlags(EC_T_DWORD* xdpFlags, EC_T_DWORD* bindFlags) {
  if (xdpFlags != nullptr) {
    *xdpFlags = S_xdpFlags.load();
  }
  if (bindFlags != nullptr) {
    *bindFlags = S_bindFlags.load();
  }
}

}  // extern "C"
