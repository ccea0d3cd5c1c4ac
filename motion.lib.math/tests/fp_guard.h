#pragma once
// Every maths test runs inside a fixture that fails when a floating-point
// exception flag was raised by the code under test.

#include <gtest/gtest.h>

#include <cfenv>

#include "motion/core/math/trace_sink.h"

class FpCleanTest : public ::testing::Test {
protected:
  void SetUp() override {
    motion::core::math::setMathTraceSink(&m_trace);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  void TearDown() override {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    motion::core::math::setMathTraceSink(nullptr);
    EXPECT_EQ(raised, 0) << "floating-point exception flag raised: invalid=" << ((raised & FE_INVALID) != 0)
                         << " divbyzero=" << ((raised & FE_DIVBYZERO) != 0)
                         << " overflow=" << ((raised & FE_OVERFLOW) != 0);
  }
  motion::core::math::RecordingTraceSink m_trace;
};
