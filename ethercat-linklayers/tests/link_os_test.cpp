// The OS layer, reached by name in a loaded link-layer library as a host
// would reach it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <chrono>
#include <filesystem>
#include <thread>

#include "link_test_support.h"

namespace {

using linktest::LinkLibrary;

// The thread sanitizer enlarges every thread's stack.
#if defined(__SANITIZE_THREAD__)
constexpr bool kStackSizesVisible = false;
#else
// When this is false, the two thread tests leave out their exact stack comparisons; their other
// checks still run.
constexpr bool kStackSizesVisible = true;
#endif

// gtest builds a new fixture for each test, but RTLD_NODELETE keeps the library and its static
// data in the process after dlclose. What one test installs is still there for the next, so a test
// has to restore it, load another library, or expect starting values that hold once per process.
class LinkOsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps gtest from running the test body, so no body works with a library
  // that did not load.
  void SetUp() override { ASSERT_TRUE(lib_.loaded()) << lib_.error(); }
  template <typename T>
  T fn(const char* name) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function returning T. A missing symbol is reported by its name and comes back as
    // null.
    T f = lib_.function<T>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // never unloaded: detached threads of the layer may still be returning into it
  LinkLibrary lib_{"SocketApi", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE};
};

// The result 0x77 is as distinctive as the time 42: seeing both shows that the layer passes the
// function's result through as well as its value.
EC_T_DWORD fixedTime(EC_T_UINT64* time) {
  *time = 42;
  return 0x77;
}
// Differs from fixedTime in both the time and the result, so a replacement would show in either.
EC_T_DWORD otherTime(EC_T_UINT64* time) {
  *time = 43;
  return 0;
}
EC_T_DWORD quietLog(EC_T_LOG_CONTEXT*, EC_T_DWORD, const char*, ...) { return 0; }

TEST_F(LinkOsTest, InitChecksItsRecordAndInstallsTheTimeFunctionOnce) {
  auto init = fn<EC_T_DWORD (*)(const LinkOsInitParms*)>("LinkOsInit");
  auto logParms = fn<EC_T_LOG_PARMS* (*)()>("GetLogParms");
  auto timeGet = fn<EC_T_DWORD (*)(EC_T_UINT64*)>("LinkOsSystemTimeGet");
  // A null record is accepted and leaves log level 3 and the library's own printing function in
  // force.
  EXPECT_EQ(init(nullptr), EC_E_NOERROR);
  EXPECT_EQ(linktest::copy(logParms()->dwLogLevel), 3u);
  EXPECT_EQ(linktest::copy(logParms()->pfLogMsg), lib_.symbol("LinkLogMsgOsPrintf"));

  EC_T_LOG_PARMS log{9, &quietLog, nullptr, {}};
  // Size 63 is one byte short of the accepted 64, while the signature is right, so the refusal
  // comes from the size alone.
  LinkOsInitParms parms{LINK_OS_INIT_SIGNATURE, 63, &log, &fixedTime, {}};
  EXPECT_EQ(init(&parms), EC_E_BADPARAM);
  // Still 3 and not the 9 of the record: a refused record must not be applied in part.
  EXPECT_EQ(linktest::copy(logParms()->dwLogLevel), 3u);
  parms.dwSize = 64;
  // Now the size is right and the signature wrong, which tests the second check by itself.
  parms.dwSignature = 0x5BA10001;
  EXPECT_EQ(init(&parms), EC_E_BADPARAM);
  parms.dwSignature = LINK_OS_INIT_SIGNATURE;
  ASSERT_EQ(init(&parms), EC_E_NOERROR);
  EXPECT_EQ(linktest::copy(logParms()->dwLogLevel), 9u);
  EC_T_UINT64 time = 0;
  EXPECT_EQ(timeGet(&time), 0x77u);
  EXPECT_EQ(time, 42u);
  // The second init succeeds although its time function is not taken over; a caller cannot tell
  // from the result that the first one stays in force.
  parms.pfSystemTimeGet = &otherTime;
  ASSERT_EQ(init(&parms), EC_E_NOERROR);
  EXPECT_EQ(timeGet(&time), 0x77u);  // the first function stays
  // fixedTime would write through the null pointer, so this answer shows that the argument is
  // checked before the installed function is called.
  EXPECT_EQ(timeGet(nullptr), EC_E_BADPARAM);
}

TEST_F(LinkOsTest, SystemTimeCountsNanosecondsSince2000) {
  // A library of its own: the time function installed above stays for the
  // life of the socket layer's copy, and the test program runs all tests in
  // one process when called directly.
  LinkLibrary own{"IpCoreXdpVirtual", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE};
  ASSERT_TRUE(own.loaded()) << own.error();
  // Looked up in the library loaded here and not through fn(), which would search the fixture's
  // socket layer with its installed time function.
  auto timeGet = own.function<EC_T_DWORD (*)(EC_T_UINT64*)>("LinkOsSystemTimeGet");
  ASSERT_NE(timeGet, nullptr);
  // Read before the layer's call, so it is a lower bound for the layer's time.
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  EC_T_UINT64 time = 0;
  ASSERT_EQ(timeGet(&time), EC_E_NOERROR);
  // 946684800 is the number of seconds from 1970 to 2000 in Unix time. A clock at 946684801 s and
  // 5 ns gives 1 * 1000000000 + 5 = 1000000005. The subtraction is done in whole seconds before
  // scaling to nanoseconds.
  uint64_t expected = (static_cast<uint64_t>(before.tv_sec) - 946684800ull) * 1000000000ull + before.tv_nsec;
  EXPECT_GE(time, expected);
  EXPECT_LT(time - expected, 1000000000ull);
}

// The count runs from the first call, so this test must make the first call in the process to see
// 0.
TEST_F(LinkOsTest, FirstMillisecondCountIsZero) {
  auto msec = fn<EC_T_DWORD (*)()>("LinkOsQueryMsecCount");
  EXPECT_EQ(msec(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EC_T_DWORD later = msec();
  EXPECT_GE(later, 30u);
  // The wide upper limit allows for a busy machine, yet still catches a wrong unit: 30 ms counted
  // in microseconds would be at least 30000.
  EXPECT_LT(later, 1000u);
}

// Two sets without a wait between them leave one signal. The first wait consumes it and the second
// times out, where a counting semaphore would have satisfied both.
TEST_F(LinkOsTest, EventIsBinaryAndTimesOut) {
  auto create = fn<LinkOsEventObject* (*)()>("LinkOsCreateEvent");
  auto set = fn<void (*)(LinkOsEventObject*)>("LinkOsPlatformImplSetEvent");
  auto wait = fn<EC_T_DWORD (*)(LinkOsEventObject*, EC_T_DWORD)>("LinkOsWaitForEvent");
  auto destroy = fn<void (*)(LinkOsEventObject*)>("LinkOsDeleteEvent");
  LinkOsEventObject* event = create();
  ASSERT_NE(event, nullptr);
  set(event);
  set(event);
  EXPECT_EQ(wait(event, 0), EC_E_NOERROR);
  EXPECT_EQ(wait(event, 0), EC_E_TIMED_OUT);
  EXPECT_EQ(wait(event, 20), EC_E_TIMED_OUT);
  // The delay makes it likely that the main thread is already blocked when the signal comes. If
  // the set runs first, the event stays signalled and the wait succeeds all the same.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    set(event);
  });
  // With the largest timeout the wait must last until the setter signals, instead of returning at
  // once as it would if the value were taken as -1 or overflowed.
  EXPECT_EQ(wait(event, 0xFFFFFFFFu), EC_E_NOERROR);
  // The setter must be finished with the event before it is destroyed.
  setter.join();
  destroy(event);
  destroy(nullptr);
}

// Arguments that would make the system calls crash are answered without
// them: no file or buffer, a negative count, no event, no entry function,
// the thread handle 0.
TEST_F(LinkOsTest, ArgumentsThatWouldCrashAreAnsweredWithoutTheSystemCall) {
  auto open = fn<FILE* (*)(const char*)>("LinkOsCfgFileOpen");
  auto read = fn<int (*)(FILE*, void*, int32_t)>("LinkOsCfgFileRead");
  auto close = fn<int (*)(FILE*)>("LinkOsCfgFileClose");
  auto wait = fn<EC_T_DWORD (*)(LinkOsEventObject*, EC_T_DWORD)>("LinkOsWaitForEvent");
  auto create = fn<LinkOsThreadHandle (*)(const char*, PF_LinkOsThreadEntry, EC_T_DWORD, EC_T_DWORD, void*)>(
      "LinkOsCreateThread");
  auto priority = fn<void (*)(LinkOsThreadHandle, EC_T_DWORD)>("LinkOsSetThreadPriority");
  EXPECT_EQ(open(nullptr), nullptr);
  // A file that each Linux process can read about itself and that holds more than the 4 bytes read
  // below.
  FILE* file = open("/proc/self/status");
  ASSERT_NE(file, nullptr);
  char buffer[8] = {};
  // Converted to an unsigned size, -1 would become a huge count and overrun the 8-byte buffer.
  EXPECT_EQ(read(file, buffer, -1), 0);
  EXPECT_EQ(read(file, nullptr, 4), 0);
  // A full read after the two refused ones shows that they left the stream usable.
  EXPECT_EQ(read(file, buffer, 4), 4);
  EXPECT_EQ(close(file), 0);
  EXPECT_EQ(read(nullptr, buffer, 4), 0);
  EXPECT_EQ(close(nullptr), 0);
  EXPECT_EQ(wait(nullptr, 0), EC_E_FAILED);
  // The null event is tried with the shortest and the longest timeout, so it must be caught
  // however the timeout is handled.
  EXPECT_EQ(wait(nullptr, 0xFFFFFFFFu), EC_E_FAILED);
  EXPECT_EQ(create("tNoEntry", nullptr, 0, 16384, nullptr), nullptr);
  // The handle 0 stands for the calling thread; priority 0 is refused by the
  // system and leaves the thread's policy as it was.
  const int policy = sched_getscheduler(0);
  priority(nullptr, 0);
  EXPECT_EQ(sched_getscheduler(0), policy);
}

// Nested locks by one thread need the same number of unlocks. A lock that is not recursive would
// hang at the second call instead of failing an expectation.
TEST_F(LinkOsTest, LockIsRecursive) {
  auto create = fn<LinkOsLockObject* (*)()>("LinkOsCreateLock");
  auto lock = fn<void (*)(LinkOsLockObject*)>("LinkOsLock");
  auto unlock = fn<void (*)(LinkOsLockObject*)>("LinkOsUnlock");
  auto destroy = fn<void (*)(LinkOsLockObject*)>("LinkOsDeleteLock");
  LinkOsLockObject* object = create();
  ASSERT_NE(object, nullptr);
  lock(object);
  lock(object);
  unlock(object);
  unlock(object);
  std::atomic<bool> taken{false};
  // Another thread gets the lock only if both unlocks have fully released it. The main thread
  // could take a recursive lock again even while still holding it, so it cannot check this itself.
  std::thread other([&] {
    lock(object);
    taken = true;
    unlock(object);
  });
  other.join();
  EXPECT_TRUE(taken);
  destroy(object);
  // Null is ignored by both calls; the test passes by returning from them.
  lock(nullptr);
  unlock(nullptr);
}

// Shared by a test and the thread it starts. The thread fills the plain fields first and sets done
// last; the test reads them only after seeing done, and the atomic provides the ordering between
// the two. The object lives on the test's stack, so it has to outlast the thread's use of it.
struct ThreadProbe {
  std::atomic<bool> done{false};
  char name[32] = {};
  size_t stack = 0;
  // -1 is no scheduling policy, so a value that was not filled in cannot pass for a real one.
  int policy = -1;
  int priority = -1;
  EC_T_DWORD mask = 0;
  // Must be set before the thread is created, since probeThread calls it without a check.
  EC_T_BOOL (*getAffinity)(LinkOsThreadHandle, EC_T_DWORD*) = nullptr;
};

void probeThread(void* parameter) {
  ThreadProbe* probe = static_cast<ThreadProbe*>(parameter);
  pthread_getname_np(pthread_self(), probe->name, sizeof probe->name);
  pthread_attr_t attr;
  // Asks for the attributes of the running thread, not those requested at creation. On failure the
  // stack stays 0, and the attribute object is destroyed only if it was filled.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &probe->stack);
    pthread_attr_destroy(&attr);
  }
  sched_param param{};
  pthread_getschedparam(pthread_self(), &probe->policy, &param);
  probe->priority = param.sched_priority;
  // The null handle means the calling thread, so the mask is that of the new thread itself.
  probe->getAffinity(nullptr, &probe->mask);
  // Has to stay the last access to the probe: once the test sees it, the test may return and the
  // probe is gone.
  probe->done = true;
}

TEST_F(LinkOsTest, ThreadTakesNameStackCpusAndPriorityFromItsArguments) {
  auto create = fn<LinkOsThreadHandle (*)(const char*, PF_LinkOsThreadEntry, EC_T_DWORD, EC_T_DWORD, void*)>(
      "LinkOsCreateThread");
  // The mask used below names CPUs 0 and 1. A result of 0, meaning that the count is unknown,
  // skips the test too.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two CPUs";
  ThreadProbe probe;
  probe.getAffinity = fn<EC_T_BOOL (*)(LinkOsThreadHandle, EC_T_DWORD*)>("LinkOsGetThreadAffinity");
  // The third argument packs two values: the low part 0x0050 is priority 80, the high part 0x0003
  // is the mask for CPUs 0 and 1.
  ASSERT_NE(create("averyveryverylongname", &probeThread, 0x00030050u, 200000u, &probe), nullptr);
  // The thread is detached and cannot be joined, so the test polls, giving up after 500 pauses of
  // 2 ms, about one second.
  for (int i = 0; i < 500 && !probe.done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(probe.done);
  // Linux keeps 16 bytes for a thread name including the terminator, so 15 characters remain.
  EXPECT_STREQ(probe.name, "averyveryverylo");
  if (kStackSizesVisible) {
    // 200000 bytes is rounded up to whole 4096-byte pages: 49 * 4096 = 200704.
    EXPECT_EQ(probe.stack, 200704u);
  }
  EXPECT_EQ(probe.mask, 3u);
  // Real-time scheduling usually needs privileges, so an ordinary user's thread may run without
  // it; the policy is compared for root alone.
  if (geteuid() == 0) {
    EXPECT_EQ(probe.policy, SCHED_FIFO);
    EXPECT_EQ(probe.priority, 80);
  }
}

TEST_F(LinkOsTest, SmallStackBecomesTheSystemMinimum) {
  auto create = fn<LinkOsThreadHandle (*)(const char*, PF_LinkOsThreadEntry, EC_T_DWORD, EC_T_DWORD, void*)>(
      "LinkOsCreateThread");
  ThreadProbe probe;
  probe.getAffinity = fn<EC_T_BOOL (*)(LinkOsThreadHandle, EC_T_DWORD*)>("LinkOsGetThreadAffinity");
  // 100 bytes is below what pthreads accepts as a stack size, so passing it on unchanged would be
  // refused. The 0 asks for no CPU mask and priority 0.
  ASSERT_NE(create("small", &probeThread, 0u, 100u, &probe), nullptr);
  for (int i = 0; i < 500 && !probe.done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(probe.done);
  if (kStackSizesVisible) {
    EXPECT_EQ(probe.stack, static_cast<size_t>(PTHREAD_STACK_MIN));
  }
  EXPECT_NE(probe.policy, SCHED_FIFO);  // priority 0 is refused and leaves the default
}

TEST_F(LinkOsTest, AuxiliaryClockPeriodFollowsTheAdjustment) {
  auto init = fn<EC_T_DWORD (*)(EC_T_DWORD, EC_T_DWORD, LinkOsEventObject*)>("LinkOsAuxClkInit");
  auto deinit = fn<EC_T_DWORD (*)()>("LinkOsAuxClkDeinit");
  auto frequency = fn<EC_T_DWORD (*)(EC_T_DWORD*)>("LinkOsHwTimerGetInputFrequency");
  auto modify = fn<EC_T_DWORD (*)(int32_t)>("LinkOsHwTimerModifyInitialCount");
  EC_T_DWORD hz = 7;
  EXPECT_EQ(frequency(&hz), EC_E_NOERROR);
  EXPECT_EQ(hz, 7u);  // not running: untouched
  // 1000 is the rate in Hz, a period of 1000000 ns. No event is needed to run the clock.
  ASSERT_EQ(init(0, 1000, nullptr), EC_E_NOERROR);
  EXPECT_EQ(frequency(&hz), EC_E_NOERROR);
  EXPECT_EQ(hz, 1000u);
  // The adjustment counts thousandths of the base period: 1000000 + 1000000 * 5 / 1000 = 1005000
  // ns. The rate read back is 1000000000 / 1005000 = 995.02, cut to 995.
  modify(5);  // 1005000 ns
  frequency(&hz);
  EXPECT_EQ(hz, 995u);
  // Applied to the base period and not to the previous result: 5 followed by -5 gives 995000 ns,
  // read back as 1005, and not a rate near 1000.
  modify(-5);  // 995000 ns
  frequency(&hz);
  EXPECT_EQ(hz, 1005u);
  // 1000000 x 3000 does not fit 32 bits: the product is taken wider, so the
  // period is 4000000 ns and not an overflowed one.
  modify(3000);
  frequency(&hz);
  EXPECT_EQ(hz, 250u);
  // The library stays loaded after the fixture is gone, so the clock has to be ended here and not
  // left to the unload.
  EXPECT_EQ(deinit(), EC_E_NOERROR);
}

// The result is in units of 100 kHz: 25000000 / 100000 = 250. The second call reports success but
// keeps the first value, and the opening 0 requires that nothing in the process has calibrated
// before.
TEST_F(LinkOsTest, CalibrationHappensOnce) {
  auto calibrate = fn<EC_T_BOOL (*)(EC_T_UINT64)>("LinkOsMeasCalibrate");
  auto frequency = fn<EC_T_DWORD (*)()>("LinkOsMeasGet100kHzFrequency");
  EXPECT_EQ(frequency(), 0u);
  EXPECT_EQ(calibrate(25000000), 1);
  EXPECT_EQ(frequency(), 250u);
  EXPECT_EQ(calibrate(0), 1);  // measures nothing
  EXPECT_EQ(frequency(), 250u);
}

TEST_F(LinkOsTest, LoaderRefusesNamesThatLeaveTheSearchPath) {
  auto load = fn<PF_emllRegister (*)(const char*)>("LinkOsGetLinkLayerRegFunc");
  // The first three names contain a '/'. The last is well formed but has no library, and the
  // caller gets the same null for both reasons.
  for (const char* name : {"../SocketApi", "x/../../SocketApi", "/tmp/SocketApi", "NoSuchLayer"}) {
    EXPECT_EQ(load(name), nullptr) << name;
  }
  EXPECT_EQ(load(nullptr), nullptr);
}

// Without a '/' a name cannot leave the folder, whatever else it holds: it
// is looked up as "libemll<name>.so" like any other.
TEST_F(LinkOsTest, LoaderLooksUpEveryNameWithoutASlash) {
  auto load = fn<PF_emllRegister (*)(const char*)>("LinkOsGetLinkLayerRegFunc");
  // The process id keeps test programs running at the same time out of each other's folders.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ll-dots-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A real library under the odd name, so opening it succeeds and only the symbol lookup can fail.
  std::filesystem::copy_file(linktest::libraryPath("SocketApi"), dir / "libemll..SocketApi.so",
                             std::filesystem::copy_options::overwrite_existing);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  void* opened = nullptr;
  const PF_emllRegister reg = load("..SocketApi");  // its symbol "emllRegister..SocketApi" is not there
  // RTLD_NOLOAD opens nothing new and answers only for a library already in the process. A handle
  // therefore proves that the loader opened this file, even though it returned null.
  opened = dlopen((dir / "libemll..SocketApi.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
  // Restored before the results are checked, so a failed check cannot leave later tests in this
  // folder.
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(reg, nullptr);
  EXPECT_NE(opened, nullptr) << "the library of the name was not looked up";
  // A successful dlopen adds a reference even with RTLD_NOLOAD, and this drops it.
  if (opened != nullptr) dlclose(opened);
  std::filesystem::remove_all(dir);
}

// A path that does not fit in 255 characters is not opened cut short: the
// cut name could be another library, whose code would then run.
TEST_F(LinkOsTest, LoaderOpensNoPathCutShort) {
  auto load = fn<PF_emllRegister (*)(const char*)>("LinkOsGetLinkLayerRegFunc");
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ll-cut-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string prefix = dir.string() + "/libemll";
  // Prefix and name together come to 269 characters whatever the folder: a prefix of 30 gets 230
  // 'x', and 30 + 9 + 230 = 269. With ".so" the path has 272, well past 255. The prefix itself
  // must not exceed 260.
  const std::string name = "SocketApi" + std::string(260 - prefix.size(), 'x');
  const std::string cut = (prefix + name + ".so").substr(0, 255);
  // A loadable library waits at exactly the shortened path, so a loader that cut the name would
  // succeed and be noticed.
  std::filesystem::copy_file(linktest::libraryPath("SocketApi"), cut, std::filesystem::copy_options::overwrite_existing);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const PF_emllRegister reg = load(name.c_str());
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(reg, nullptr);
  // Here null is the wanted answer: the file at the cut path was not brought into the process.
  void* opened = dlopen(cut.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_EQ(opened, nullptr) << "the cut path was loaded";
  if (opened != nullptr) dlclose(opened);
  std::filesystem::remove_all(dir);
}

TEST_F(LinkOsTest, LoaderPrefersTheCopyInTheWorkingDirectory) {
  auto load = fn<PF_emllRegister (*)(const char*)>("LinkOsGetLinkLayerRegFunc");
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ll-cwd-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(linktest::libraryPath("SocketApi"), dir / "libemllSocketApi.so",
                             std::filesystem::copy_options::overwrite_existing);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  PF_emllRegister reg = load("SocketApi");
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_NE(reg, nullptr);
  Dl_info info{};
  // dladdr names the file whose mapping contains the function, which tells the copy apart from the
  // same library loaded from the build folder. It returns 0 on failure.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(reg), &info), 0);
  EXPECT_EQ(std::filesystem::path(info.dli_fname).parent_path(), dir);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// What one log call delivered. The test passes its address as the opaque log context, and
// hearingLog casts it back.
struct Heard {
  EC_T_DWORD level = 0;
  std::string format;
  std::string printed;
  EC_T_DWORD answer = 0;
};

// A printf-style log function, as a host installs one.
EC_T_DWORD hearingLog(EC_T_LOG_CONTEXT* context, EC_T_DWORD level, const char* format, ...) {
  Heard* heard = reinterpret_cast<Heard*>(context);
  heard->level = level;
  heard->format = format;
  char text[512];
  va_list args;
  va_start(args, format);
  // Expands the format as a host's logger would, so any unescaped '%' takes effect here. Text
  // beyond 511 characters is cut.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  heard->printed = text;
  return heard->answer;
}

// The finished message goes to the log function as its format: a '%' that an
// argument brings must print as itself, never be taken as a directive.
TEST_F(LinkOsTest, DebugMessageHandsTheFinishedTextToTheLogFunction) {
  auto hook = fn<void (*)(const EC_T_LOG_PARMS*)>("LinkOsAddDbgMsgHook");
  auto logParms = fn<EC_T_LOG_PARMS* (*)()>("GetLogParms");
  auto message = fn<void (*)(EC_T_LOG_CONTEXT*, EC_T_DWORD, const char*, ...)>("LinkOsDbgMsg");
  // A copy by value, because the hook changes the parameters this pointer leads to. They are put
  // back at the end, as the library stays loaded for later tests.
  const EC_T_LOG_PARMS saved = *logParms();
  Heard heard;
  // The context is null here; hearingLog relies on the one given to each message call.
  EC_T_LOG_PARMS log{3, &hearingLog, nullptr, {}};
  hook(&log);
  struct Case {
    const char* argument;
    const char* printed;
  };
  // In the second case the layer must pass "%%" for each '%' of the argument. Handed over raw,
  // "%s" would read an argument that is not there and "%n" would write through one.
  for (const Case& c : {Case{"eth0", "link eth0 up"}, Case{"e%s%n%x", "link e%s%n%x up"}}) {
    // Cleared each round, so a message that does not arrive cannot pass on the previous round's
    // values.
    heard = Heard{};
    message(reinterpret_cast<EC_T_LOG_CONTEXT*>(&heard), 2, "link %s up", c.argument);
    EXPECT_EQ(heard.level, 2u) << c.argument;
    EXPECT_EQ(heard.printed, c.printed) << c.argument;
  }
  hook(nullptr);  // ignored
  EXPECT_EQ(linktest::copy(logParms()->pfLogMsg), &hearingLog);
  hook(&saved);
}

}  // namespace
