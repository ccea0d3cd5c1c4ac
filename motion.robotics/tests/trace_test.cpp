// The robotics trace front end: which lines are written with which main
// code, and a sink swap while other threads trace.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "motion/robotics/debug_trace.h"
#include "motion/robotics/robotics_cmp.h"

namespace {

using namespace common::log::trace;
using motion::robotics::DebugTrace;
using motion::robotics::TraceType;

// Test sink that keeps the main code and file name of a line handed to its va_list entry, so a
// test can compare them afterwards.
class Sink : public ILogRealTime3 {
 public:
  // Records nothing, so the expected counts below hold only when doTrace writes through the
  // va_list entry.
  CommonResult logRealTime(uint32_t, const LogParameters*, ...) override { return 0; }
  CommonResult logRealTimeVaList(uint32_t code, const LogParameters* p, va_list) override {
    // Atomic and counted outside the mutex, so the withdrawal test can read it while tracer
    // threads are running.
    calls.fetch_add(1);
    // The cast is unchecked: the caller must pass a LogParametersExtended, because fileName is
    // read from it.
    const auto* e = static_cast<const LogParametersExtended*>(p);
    std::lock_guard<std::mutex> lock(mutex);
    codes.push_back(code);
    // Building a std::string from a null pointer is undefined, so a missing name is stored as the
    // text "(null)", which the first test expects for its nullptr file.
    files.push_back(e->fileName != nullptr ? e->fileName : "(null)");
    return 0;
  }
  std::atomic<int> calls{0};
  std::mutex mutex;
  std::vector<std::uint32_t> codes;
  std::vector<std::string> files;
};

// Hands out its own sink; refuses when told to.
class Registration : public IRegistrationRealTime3 {
 public:
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  int32_t registerUnit(ILogRealTime3** log, const char*, EnablingStateCallback cb) override {
    // Returns before touching *log or callback, so a refused caller gets no sink.
    if (refuse) return -1;
    *log = handOutNoSink ? nullptr : &sink;
    callback = std::move(cb);
    return 0;
  }
  int32_t registerUnitWithState(ILogRealTime3** log, const char* unit, EnablingState*,
                                EnablingStateCallback cb) override {
    // The state argument is ignored; both forms share one behaviour, so the tests hold whichever
    // form addTraceBundle calls.
    return registerUnit(log, unit, std::move(cb));
  }
  int32_t unregisterUnit(ILogRealTime3**) override {
    unregistered.fetch_add(1);
    return 0;
  }
  Sink sink;
  bool refuse = false;
  bool handOutNoSink = false;  // accepts, but writes no sink
  EnablingStateCallback callback;
  std::atomic<int> unregistered{0};
};

class RoboticsTrace : public ::testing::Test {
 protected:
  // The trace pointer and the flags are static and outlive a test, so both are put back for the
  // next one.
  void TearDown() override {
    DebugTrace::setTrace(DebugTrace::getBufferedTrace());
    *DebugTrace::getEnableStates() = EnablingState{true, true, true};
  }
};

TEST_F(RoboticsTrace, KindsCodesAndFileNames) {
  Sink sink;
  DebugTrace::setTrace(&sink);
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "a/b/belt_sync_calc.cpp", "f", 1, "%s", "m");
  DebugTrace::doTrace(TraceType::TRACE_WARNING, "c:\\x\\frame.cpp", "f", 2, "%s", "w");
  DebugTrace::doTrace(TraceType::TRACE_ERROR, nullptr, "f", 3, "%s", "e");
  DebugTrace::doTrace(static_cast<TraceType>(3), "x.cpp", "f", 4, "%s", "none");
  ASSERT_EQ(sink.codes.size(), 3u) << "a fourth kind writes nothing";
  // The kind shows in the fourth hex digit: A for a message, E for a warning, F for an error; the
  // rest of the code stays the same.
  EXPECT_EQ(sink.codes[0], 0x090A0FFAu);
  EXPECT_EQ(sink.codes[1], 0x090E0FFAu);
  EXPECT_EQ(sink.codes[2], 0x090F0FFAu);
  // Directories are cut at either separator: a/b/belt_sync_calc.cpp and c:\x\frame.cpp both shrink
  // to their last part.
  EXPECT_EQ(sink.files[0], "belt_sync_calc.cpp");
  EXPECT_EQ(sink.files[1], "frame.cpp");
  EXPECT_EQ(sink.files[2], "(null)");
  *DebugTrace::getEnableStates() = EnablingState{false, true, true};
  ASSERT_NE(DebugTrace::getEnableStates(), nullptr);
  EXPECT_FALSE(DebugTrace::getEnableStates()->message.load()) << "callers test the flag before formatting";
  EXPECT_TRUE(DebugTrace::getEnableStates()->warning.load());
  // Called directly, without the caller's flag test, and still no fourth line is expected: doTrace
  // has to check the flag itself.
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "x.cpp", "f", 5, "%s", "off");
  EXPECT_EQ(sink.codes.size(), 3u);
}

TEST_F(RoboticsTrace, RegistrationFailureAndRemovalKeepTheBufferedSink) {
  Registration reg;
  DebugTrace::removeTraceBundle(&reg);
  EXPECT_EQ(reg.unregistered.load(), 0) << "nothing to remove while on the buffered sink";
  reg.refuse = true;
  DebugTrace::addTraceBundle(&reg);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
  reg.refuse = false;
  DebugTrace::addTraceBundle(&reg);
  EXPECT_EQ(DebugTrace::getTrace(), &reg.sink);
  // The second value is the warning flag, so this turns off warnings alone.
  reg.callback(EnablingState{true, false, true});
  EXPECT_FALSE(DebugTrace::getEnableStates()->warning.load()) << "the service's flags are taken over";
  DebugTrace::removeTraceBundle(&reg);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
  EXPECT_EQ(reg.unregistered.load(), 1);
}

// A service that accepts the unit but hands out no sink would leave every
// later line unwritten: the buffered writer stays and the refusal is
// reported there.
TEST_F(RoboticsTrace, AnAcceptedRegistrationWithoutASinkKeepsTheBufferedWriter) {
  Registration reg;
  reg.handOutNoSink = true;
  DebugTrace::addTraceBundle(&reg);
  ASSERT_NE(DebugTrace::getTrace(), nullptr);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
  DebugTrace::removeTraceBundle(&reg);
  EXPECT_EQ(reg.unregistered.load(), 0) << "nothing was taken over, so nothing is handed back";
}

// Tracing threads never reach a sink after its registration was withdrawn.
TEST_F(RoboticsTrace, ASinkWithdrawnWhileOthersTraceIsNoLongerUsed) {
  *DebugTrace::getEnableStates() = EnablingState{false, false, true};
  std::atomic<bool> stop{false};
  std::vector<std::thread> tracers;
  for (int i = 0; i < 3; ++i) {
    tracers.emplace_back([&stop] {
      while (!stop.load()) DebugTrace::doTrace(TraceType::TRACE_ERROR, "t.cpp", "f", 1, "%d", 1);
    });
  }
  for (int round = 0; round < 50; ++round) {
    // Lives for one round, so its sink is destroyed right after the removal; a tracer still inside
    // it would touch dead memory, which is why removeTraceBundle must not return while a call is
    // running.
    Registration reg;
    DebugTrace::addTraceBundle(&reg);
    std::this_thread::yield();
    DebugTrace::removeTraceBundle(&reg);
    const int seen = reg.sink.calls.load();
    std::this_thread::yield();
    // EXPECT rather than ASSERT matters here: a fatal return would destroy joinable threads, which
    // ends the process through std::terminate.
    EXPECT_EQ(reg.sink.calls.load(), seen) << "round " << round;
  }
  stop.store(true);
  for (auto& t : tracers) t.join();
}

TEST_F(RoboticsTrace, AStartWithoutTheKernelsExtensionTableDoesNothing) {
  Sink sink;
  DebugTrace::setTrace(&sink);
  motion::robotics::RoboticsCmp cmp;
  // The component is fresh and was given no services, so start must fail with this value and leave
  // no extension behind.
  EXPECT_EQ(cmp.start(), 70001);
  EXPECT_EQ(cmp.getMotionExt(), nullptr);
  EXPECT_EQ(sink.calls.load(), 0) << "no announcement, no trace line";
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
}

}  // namespace
