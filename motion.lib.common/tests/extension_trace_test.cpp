// The extensions' trace front end: who writes the entries after a
// registration that succeeds, is refused or hands back no sink, and after
// the removal; which kinds are written under which code; in a thread of
// the cycle, the kernel's queue.

#include <cstdarg>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "motion/common/extension_trace.h"
#include "motion/core/cycle_trace_route.h"
#include "motion/core/debug_trace.h"
#include "thread_trace_recorder.h"
#include "trace_recorder.h"
#include "motion/common/testing/cycle_trace_seam.h"

namespace {

using ::common::log::trace::EnablingState;
using ::common::log::trace::EnablingStateCallback;
using ::common::log::trace::ILogRealTime3;
using ::common::log::trace::IRegistrationRealTime3;

constexpr motion::common::ExtensionTraceNames kNames{"ext.test", "ext.test.registered", 0x10, 0x20, 0x30, true};
constexpr motion::common::ExtensionTraceNames kDropNames{"ext.drop", "ext.drop", 0x11, 0x21, 0x31, false};
using Trace = motion::common::ExtensionTrace<kNames>;
using DropTrace = motion::common::ExtensionTrace<kDropNames>;

class Service : public IRegistrationRealTime3 {
 public:
  int32_t registerUnit(ILogRealTime3** log, const char* unit, EnablingStateCallback) override {
    ++registrations;
    unitName = unit != nullptr ? unit : "";
    if (result >= 0) *log = handOut;
    return result;
  }
  int32_t registerUnitWithState(ILogRealTime3** log, const char* unit, EnablingState*,
                                EnablingStateCallback callback) override {
    return registerUnit(log, unit, std::move(callback));
  }
  int32_t unregisterUnit(ILogRealTime3** log) override {
    ++unregistrations;
    returned = *log;
    return unregisterResult;
  }
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;

  ILogRealTime3* handOut = nullptr;
  int32_t result = 0;
  int32_t unregisterResult = 0;
  std::string unitName;
  int registrations = 0;
  int unregistrations = 0;
  ILogRealTime3* returned = nullptr;
};

template <typename T>
void write(std::uint32_t type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  T::write(type, "file.cpp", "fn", 7, format, args);
  va_end(args);
}

class ExtensionTraceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Trace::setTrace(Trace::getBufferedTrace());
    DropTrace::setTrace(DropTrace::getBufferedTrace());
    Trace::setEnablingState(EnablingState(true, true, true));
  }
  movtest::TraceRecorder service;
};

TEST_F(ExtensionTraceTest, TheRegistrationDecidesWhoWritesAndTheRemovalGivesTheSinkBack) {
  struct Case {
    const char* what;
    int32_t result;
    bool handsOutSink;
    bool taken;
  };
  const Case cases[] = {{"accepted", 0, true, true},
                        {"refused", static_cast<int32_t>(0xF0000004u), true, false},
                        {"no sink handed back", 0, false, false}};
  for (const Case& c : cases) {
    Trace::setTrace(Trace::getBufferedTrace());
    Service registration;
    registration.result = c.result;
    registration.handOut = c.handsOutSink ? &service : nullptr;
    Trace::addTrace(&registration);
    EXPECT_EQ(registration.unitName, "ext.test.registered") << c.what;
    EXPECT_EQ(Trace::getTrace(), c.taken ? static_cast<ILogRealTime3*>(&service) : Trace::getBufferedTrace())
        << c.what;
    Trace::removeTrace(&registration);
    EXPECT_EQ(Trace::getTrace(), Trace::getBufferedTrace()) << c.what;
    EXPECT_EQ(registration.unregistrations, c.taken ? 1 : 0) << c.what;
    EXPECT_EQ(registration.returned, c.taken ? static_cast<ILogRealTime3*>(&service) : nullptr) << c.what;
  }
  EXPECT_TRUE(service.contains("Registered trace from bundle with pointer", 0x10));
  EXPECT_EQ(service.count("Removed trace from bundle."), 0u) << "written by the buffered trace again";
}

// A sink that is not the buffered writer is handed back on removal even
// when it is none at all: the service answers that itself.
TEST_F(ExtensionTraceTest, RemovalHandsBackWhateverSinkWasCurrent) {
  Service registration;
  registration.returned = &service;
  registration.unregisterResult = static_cast<int32_t>(0xF0000004u);  // as a service refuses no logger
  Trace::setTrace(nullptr);
  ::testing::internal::CaptureStderr();
  Trace::removeTrace(&registration);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Trace::getTrace(), Trace::getBufferedTrace());
  EXPECT_EQ(registration.unregistrations, 1);
  EXPECT_EQ(registration.returned, nullptr);
  EXPECT_NE(written.find("Calling 'unregisterUnit' failed with error code 0xF0000004."), std::string::npos) << written;
  EXPECT_NE(written.find("Removed trace from bundle."), std::string::npos) << written;
  // Without a registration nothing is handed back, and the buffered
  // writer is the sink again all the same; nor is anything taken.
  Trace::setTrace(&service);
  Trace::removeTrace(nullptr);
  EXPECT_EQ(Trace::getTrace(), Trace::getBufferedTrace());
  EXPECT_EQ(registration.unregistrations, 1);
  Trace::addTrace(nullptr);
  EXPECT_EQ(Trace::getTrace(), Trace::getBufferedTrace());
}

TEST_F(ExtensionTraceTest, EachKindUnderItsCodeWhileSwitchedOn) {
  Trace::setTrace(&service);
  DropTrace::setTrace(&service);
  write<Trace>(0, "message %d", 1);
  write<Trace>(1, "warning %d", 2);
  write<Trace>(2, "error %d", 3);
  write<Trace>(9, "unknown %d", 4);
  write<DropTrace>(9, "dropped %d", 5);
  EXPECT_TRUE(service.contains("message 1", 0x10));
  EXPECT_TRUE(service.contains("warning 2", 0x20));
  EXPECT_TRUE(service.contains("error 3", 0x30));
  EXPECT_TRUE(service.contains("unknown 4", 0x30)) << "an unknown kind is an error where the names say so";
  EXPECT_EQ(service.count("dropped"), 0u);
  Trace::setEnablingState(EnablingState(true, false, true));
  write<Trace>(1, "%s", "switched off");
  EXPECT_EQ(service.count("switched off"), 0u);
  ASSERT_FALSE(service.lines().empty());
  EXPECT_EQ(service.lines().front().file, "file.cpp");
  EXPECT_STREQ(Trace::afterLastSeparator("a/b\\c.cpp"), "c.cpp");
  EXPECT_STREQ(Trace::afterLastSeparator("c.cpp"), "c.cpp");
}

// In a thread of the cycle, while the queue runs, an extension's record
// waits in the kernel's queue and reaches the extension's own sink with the
// fields a direct write has; the kernel's records and those of another
// unit in the same queue reach their own loggers. Outside the cycle, or
// with the queue stopped, the record is written on the caller's thread.
TEST_F(ExtensionTraceTest, CycleRecordsTakeTheKernelsQueueToTheUnitsOwnSink) {
  using motion::core::DebugTrace;
  ASSERT_TRUE(DebugTrace::startCycleTrace());
  movtest::ThreadTraceRecorder sink, other, kernel;
  Trace::setTrace(&sink);
  DropTrace::setTrace(&other);
  DebugTrace::setGTrace(&kernel);

  write<Trace>(2, "direct %d %.3f %s", 7, 2.5, "x");
  std::thread::id cycleThread;
  std::thread cycle([&] {
    const DebugTrace::CycleScope scope;
    cycleThread = std::this_thread::get_id();
    write<Trace>(2, "cycle %d %.3f %s", 7, 2.5, "x");
    write<DropTrace>(0, "other unit %d", 1);
    MOV_TRACE_MSG("kernel %d", 2);
  });
  cycle.join();
  motion::common::testing::flushCycleTrace();

  bool found = false;
  const auto direct = sink.find("direct 7 2.500 x", &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(direct.thread, std::this_thread::get_id());
  const auto queued = sink.find("cycle 7 2.500 x", &found);
  ASSERT_TRUE(found);
  EXPECT_NE(queued.thread, cycleThread) << "written by the cycle itself";
  EXPECT_EQ(queued.code, direct.code);
  EXPECT_EQ(queued.code, 0x30u);
  EXPECT_EQ(queued.origin, "ext.test");
  EXPECT_EQ(queued.origin, direct.origin);
  EXPECT_EQ(queued.file, direct.file);
  EXPECT_EQ(queued.function, direct.function);
  EXPECT_EQ(queued.line, direct.line);
  EXPECT_TRUE(other.has("other unit 1"));
  EXPECT_FALSE(sink.has("other unit") || kernel.has("other unit"));
  EXPECT_TRUE(kernel.has("kernel 2"));
  EXPECT_FALSE(sink.has("kernel 2") || other.has("kernel 2"));
  EXPECT_EQ(motion::common::testing::cycleTraceDropped(), 0u);

  // Switched off, nothing is queued either.
  Trace::setEnablingState(EnablingState(true, true, false));
  std::thread([] {
    const DebugTrace::CycleScope scope;
    write<Trace>(2, "%s", "off in the cycle");
  }).join();
  motion::common::testing::flushCycleTrace();
  EXPECT_FALSE(sink.has("off in the cycle"));
  Trace::setEnablingState(EnablingState(true, true, true));

  // Stopped, the cycle writes itself again.
  motion::common::testing::stopCycleTrace();
  std::thread([&] {
    const DebugTrace::CycleScope scope;
    cycleThread = std::this_thread::get_id();
    write<Trace>(1, "%s", "after the stop");
  }).join();
  const auto after = sink.find("after the stop", &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(after.thread, cycleThread);
  EXPECT_EQ(after.code, 0x20u);
  ASSERT_TRUE(DebugTrace::startCycleTrace());
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

movtest::ThreadTraceRecorder* g_routeTarget = nullptr;
void deliverToTarget(uint32_t code, const ::common::log::trace::LogParametersExtended& p, const char* text) {
  if (g_routeTarget != nullptr) g_routeTarget->logRealTime(code, &p, text);
}
bool pushInCycle(const char* origin, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const ::common::log::trace::LogParametersExtended parameters(nullptr, origin, "r.cpp", "fn", 3, format);
  const bool taken = motion::core::CycleTraceRoute::push(0x40, parameters, args);
  va_end(args);
  return taken;
}

// A route hands over what is queued when it goes; its unit's records queued
// later go nowhere, neither to the kernel's logger. The kernel's origin
// and a name too long for the route's copy take no route.
TEST_F(ExtensionTraceTest, ARouteThatGoesDeliversWhatIsQueuedAndThenNothing) {
  using motion::core::CycleTraceRoute;
  using motion::core::DebugTrace;
  ASSERT_TRUE(DebugTrace::startCycleTrace());
  movtest::ThreadTraceRecorder target, kernel;
  g_routeTarget = &target;
  DebugTrace::setGTrace(&kernel);
  EXPECT_FALSE(CycleTraceRoute(motion::core::TRACE_ORIGIN, &deliverToTarget).added());
  EXPECT_FALSE(CycleTraceRoute(nullptr, &deliverToTarget).added());
  EXPECT_FALSE(CycleTraceRoute(std::string(CycleTraceRoute::ORIGIN_SIZE, 'n').c_str(), &deliverToTarget).added());
  EXPECT_FALSE(pushInCycle("route.gone", "%s", "outside the cycle")) << "not taken outside the cycle";
  {
    // The route keeps its own copy of the name, as an unloaded library
    // takes its texts along.
    char name[] = "route.gone";
    const CycleTraceRoute route(name, &deliverToTarget);
    ASSERT_TRUE(route.added());
    name[0] = 'X';
    std::thread([] {
      const DebugTrace::CycleScope scope;
      EXPECT_TRUE(CycleTraceRoute::active());
      EXPECT_TRUE(pushInCycle("route.gone", "queued %d", 1));
    }).join();
  }
  EXPECT_TRUE(target.has("queued 1"));
  std::thread([] {
    const DebugTrace::CycleScope scope;
    EXPECT_TRUE(pushInCycle("route.gone", "%s", "after it went"));
  }).join();
  motion::common::testing::flushCycleTrace();
  EXPECT_FALSE(target.has("after it went"));
  EXPECT_FALSE(kernel.has("after it went"));
  EXPECT_FALSE(CycleTraceRoute::active()) << "this thread is not the cycle";
  g_routeTarget = nullptr;
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

}  // namespace
