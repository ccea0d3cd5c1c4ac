// The extensions' trace front end: who writes the entries after a
// registration that succeeds, is refused or hands back no sink, and after
// the removal; which kinds are written under which code.

#include <cstdarg>
#include <string>

#include <gtest/gtest.h>

#include "motion/common/extension_trace.h"
#include "trace_recorder.h"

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
    return 0;
  }
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;

  ILogRealTime3* handOut = nullptr;
  int32_t result = 0;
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

}  // namespace
