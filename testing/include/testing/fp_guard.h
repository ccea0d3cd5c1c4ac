#pragma once
// Maths tests must not raise floating-point exception flags; NaN and
// infinity are markers and are only tested with std::isnan/std::isfinite.
// Every maths test of every module derives its fixture from these.

#include <cfenv>

#include <gtest/gtest.h>

namespace testing_support {

inline constexpr int kFatalFpFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Fixture over any GoogleTest base: clears the flags before the test body
// and fails when one of the fatal flags is set after it. Derived fixtures
// that need their own set-up override fpSetUp/fpTearDown.
template <typename Base>
class FpGuarded : public Base {
protected:
  void SetUp() override {
    fpSetUp();
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  void TearDown() override {
    const int raised = std::fetestexcept(kFatalFpFlags);
    fpTearDown();
    EXPECT_EQ(raised, 0) << "floating-point exception flag raised: invalid=" << ((raised & FE_INVALID) != 0)
                         << " divbyzero=" << ((raised & FE_DIVBYZERO) != 0)
                         << " overflow=" << ((raised & FE_OVERFLOW) != 0);
  }
  virtual void fpSetUp() {}
  virtual void fpTearDown() {}
};

using FpCleanTest = FpGuarded<::testing::Test>;
template <typename T>
using FpCleanTestWithParam = FpGuarded<::testing::TestWithParam<T>>;

}  // namespace testing_support
