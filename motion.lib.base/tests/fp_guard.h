#pragma once
// Maths tests must not raise floating-point exception flags; NaN and
// infinity are markers and are only tested with std::isnan/std::isfinite.

#include <cfenv>

#include <gtest/gtest.h>

namespace motion::core::test {

class FpCleanTest : public ::testing::Test {
protected:
  void SetUp() override { std::feclearexcept(FE_ALL_EXCEPT); }
  void TearDown() override {
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0)
        << "floating-point exception flag raised";
  }
};

template <typename T>
class FpCleanTestWithParam : public ::testing::TestWithParam<T> {
protected:
  void SetUp() override { std::feclearexcept(FE_ALL_EXCEPT); }
  void TearDown() override {
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0)
        << "floating-point exception flag raised";
  }
};

}  // namespace motion::core::test
