#pragma once
// Fixture of the maths tests: no floating-point flag may be raised (shared
// guard), and the library's trace output is recorded for the test to read.

#include <gtest/gtest.h>

#include "motion/core/math/trace_sink.h"
#include "testing/fp_guard.h"

template <typename Base>
class MathTraceGuarded : public testing_support::FpGuarded<Base> {
protected:
  void fpSetUp() override { motion::core::math::setMathTraceSink(&m_trace); }
  void fpTearDown() override { motion::core::math::setMathTraceSink(nullptr); }
  motion::core::math::RecordingTraceSink m_trace;
};

using MathTraceTest = MathTraceGuarded<::testing::Test>;
