#pragma once
// Asserts that the code under test raised no floating-point exception flag.

#include <cfenv>

#include <gtest/gtest.h>

namespace motion::kinematics::test {

inline constexpr int FE_CHECKED = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Clears the flags on construction; FE_FLAGS_CLEAN() checks them.
class FeGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { std::feclearexcept(FE_ALL_EXCEPT); }
  void TearDown() override { EXPECT_EQ(std::fetestexcept(FE_CHECKED), 0) << "floating-point exception raised"; }
};

}  // namespace motion::kinematics::test
