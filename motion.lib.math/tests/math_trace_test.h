#pragma once
// Fixture of the maths tests: no floating-point flag may be raised (shared
// guard), and the library's trace output is recorded for the test to read.

#include <gtest/gtest.h>

#include "recording_trace.h"
#include "testing/fp_guard.h"

template <typename Base>
class MathTraceGuarded : public testing_support::FpGuarded<Base> {
protected:
  void fpSetUp() override { math_test::setTraceSink(&m_trace); }
  void fpTearDown() override { math_test::setTraceSink(nullptr); }
  math_test::RecordingTraceSink m_trace;
};

using MathTraceTest = MathTraceGuarded<::testing::Test>;
