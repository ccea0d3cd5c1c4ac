// The maths trace front end: a trace that goes nowhere does not evaluate
// its arguments; an installed sink takes every type; otherwise the motion
// trace front end takes the types it has on.

#include <gtest/gtest.h>

#include <cstdarg>

#include "motion/core/debug_trace.h"
#include "motion/core/math/trace_sink.h"

namespace {

using common::log::trace::EnablingState;
using motion::core::DebugTrace;
using motion::core::math::MathTraceType;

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

class MathTraceFrontEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_savedState = DebugTrace::getTraceEnablingState();
    m_savedTrace = DebugTrace::getGTrace();
    DebugTrace::setGTrace(&m_logger);
  }
  void TearDown() override {
    motion::core::math::setMathTraceSink(nullptr);
    DebugTrace::setGTrace(m_savedTrace);
    DebugTrace::setTraceEnablingState(m_savedState);
  }
  CountingLogger m_logger;
  motion::core::math::RecordingTraceSink m_sink;
  EnablingState m_savedState;
  common::log::trace::ILogRealTime3* m_savedTrace = nullptr;
};

int countedArgument(int& evaluations) {
  ++evaluations;
  return 7;
}

TEST_F(MathTraceFrontEndTest, ArgumentsAreEvaluatedOnlyWhereTheTraceGoesSomewhere) {
  struct Case {
    const char* name;
    bool sink;
    EnablingState state;
    int evaluations, toSink, toFrontEnd;
  };
  const Case cases[] = {
      {"all off, no sink", false, {false, false, false}, 0, 0, 0},
      {"only errors on, no sink", false, {false, false, true}, 1, 0, 1},
      {"all on, no sink", false, {true, true, true}, 3, 0, 3},
      {"all off, sink installed", true, {false, false, false}, 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugTrace::setTraceEnablingState(c.state);
    motion::core::math::setMathTraceSink(c.sink ? &m_sink : nullptr);
    m_sink.clear();
    m_logger.calls = 0;
    int evaluations = 0;
    MATH_TRACE_MSG("message %d", countedArgument(evaluations));
    MATH_TRACE_WARN("warning %d", countedArgument(evaluations));
    MATH_TRACE_ERR("error %d", countedArgument(evaluations));
    EXPECT_EQ(evaluations, c.evaluations);
    EXPECT_EQ(static_cast<int>(m_sink.count()), c.toSink);
    EXPECT_EQ(m_logger.calls, c.toFrontEnd);
  }
  // The sink gets the formatted text.
  motion::core::math::setMathTraceSink(&m_sink);
  m_sink.clear();
  int evaluations = 0;
  MATH_TRACE_ERR("error %d", countedArgument(evaluations));
  ASSERT_EQ(m_sink.count(), 1u);
  EXPECT_EQ(m_sink.records().front().text, "error 7");
  EXPECT_EQ(m_sink.records().front().type, MathTraceType::ERROR);
}

// An else after a trace still binds to its own if.
TEST_F(MathTraceFrontEndTest, TraceIsOneStatement) {
  motion::core::math::setMathTraceSink(&m_sink);
  int branch = 0;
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
