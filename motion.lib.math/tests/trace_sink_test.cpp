// The maths traces: a trace that goes nowhere does not evaluate its
// arguments; the motion trace front end takes the types it has on.

#include <gtest/gtest.h>

#include <cstdarg>

#include "motion/core/debug_trace.h"
#include "motion/core/math/trace_sink.h"
#include "recording_trace.h"

namespace {

using common::log::trace::EnablingState;
using motion::core::DebugTrace;
using motion::core::math::MathTraceType;

// Both logging entries count into one total and drop the format and its arguments, so a test
// learns whether the front end was reached, whichever entry it used.
class CountingLogger final : public common::log::trace::ILogRealTime3 {
public:
  common::log::trace::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters*, ...) override {
    ++calls;
    return common::log::COMMON_RESULT_OK;
  }
  common::log::trace::CommonResult logRealTimeVaList(uint32_t, const common::log::trace::LogParameters*,
                                                     va_list) override {
    ++calls;
    return common::log::COMMON_RESULT_OK;
  }
  int calls = 0;
};

// DebugTrace holds its enabling state and logger statically, so a change made here would outlast
// the test. The fixture puts both back after each test.
class MathTraceFrontEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_savedState = DebugTrace::getTraceEnablingState();
    m_savedTrace = DebugTrace::getGTrace();
    // Must follow the saving above. Otherwise the saved pointer would be m_logger itself, which
    // dies with the fixture.
    DebugTrace::setGTrace(&m_logger);
  }
  void TearDown() override {
    DebugTrace::setGTrace(m_savedTrace);
    DebugTrace::setTraceEnablingState(m_savedState);
  }
  CountingLogger m_logger;
  math_test::RecordingTraceSink m_sink;
  EnablingState m_savedState;
  common::log::trace::ILogRealTime3* m_savedTrace = nullptr;
};

// Counts its evaluations through the reference. The fixed 7 reappears in the expected text "error
// 7".
int countedArgument(int& evaluations) {
  ++evaluations;
  return 7;
}

TEST_F(MathTraceFrontEndTest, ArgumentsAreEvaluatedOnlyWhereTheTraceGoesSomewhere) {
  struct Case {
    const char* name;
    EnablingState state;
    int evaluations, toFrontEnd;
  };
  // The first flag switches messages and the last one errors. With {false, false, true} only
  // MATH_TRACE_ERR evaluates its argument, which gives 1 evaluation and 1 logger call. With all
  // three on, each macro does so once, which gives 3 and 3.
  const Case cases[] = {
      {"all off", {false, false, false}, 0, 0},
      {"only errors on", {false, false, true}, 1, 1},
      {"only messages on", {true, false, false}, 1, 1},
      {"all on", {true, true, true}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugTrace::setTraceEnablingState(c.state);
    // The logger is shared by all cases, so its count starts anew for each.
    m_logger.calls = 0;
    int evaluations = 0;
    MATH_TRACE_MSG("message %d", countedArgument(evaluations));
    MATH_TRACE_WARN("warning %d", countedArgument(evaluations));
    MATH_TRACE_ERR("error %d", countedArgument(evaluations));
    EXPECT_EQ(evaluations, c.evaluations);
    EXPECT_EQ(m_logger.calls, c.toFrontEnd);
  }
  // The front end's logger gets the format with its arguments, the level in
  // the main code and the function.
  DebugTrace::setGTrace(&m_sink);
  DebugTrace::setTraceEnablingState(EnablingState{true, true, true});
  int evaluations = 0;
  MATH_TRACE_ERR("error %d", countedArgument(evaluations));
  MATH_TRACE_MSG("message %d", countedArgument(evaluations));
  // An ASSERT, because the lines below index records 0 and 1 and must not run on a shorter list.
  ASSERT_EQ(m_sink.count(), 2u);
  EXPECT_EQ(m_sink.records()[0].text, "error 7");
  EXPECT_EQ(m_sink.records()[0].type, MathTraceType::ERROR);
  EXPECT_EQ(m_sink.records()[1].type, MathTraceType::MESSAGE);
  EXPECT_NE(m_sink.records()[0].func.find("TestBody"), std::string::npos);
}

// An else after a trace still binds to its own if.
TEST_F(MathTraceFrontEndTest, TraceIsOneStatement) {
  DebugTrace::setGTrace(&m_sink);
  DebugTrace::setTraceEnablingState(EnablingState{true, true, true});
  int branch = 0;
  // The true pass records one trace and the false pass sets branch to 2. If the macro left an open
  // if, the else would bind to that one and branch would stay 0.
  for (bool c : {true, false}) {
    if (c)
      MATH_TRACE_MSG("taken");
    else
      branch = 2;
  }
  EXPECT_EQ(branch, 2);
  EXPECT_EQ(m_sink.count(), 1u);
}

}  // namespace
