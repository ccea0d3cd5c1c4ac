// Modulo values the configuration keeps although no wrap can use them: the
// value and its discrete form are stored, and a running profile treats the
// axis as one without modulo.
#include <gtest/gtest.h>

#include <cmath>

#include "motion/flexprofile/profile.h"
#include "profile_fixture.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using testing::linear;
using testing::run;

using ProfileModulo = testing_support::FpCleanTest;

TEST_F(ProfileModulo, ValuesOfZeroAndBelowAreKeptAndLeavePositionsUnwrapped) {
  for (double modulo : {0.0, -1.0, -360.0}) {
    SCOPED_TRACE(modulo);
    Profile p;
    ASSERT_EQ(p.setMasterModulo(0, modulo), K_FML_S_OK);
    ASSERT_EQ(p.setSlaveModulo(modulo), K_FML_S_OK);
    double v = 1.0;
    p.getMasterModulo(0, &v);
    EXPECT_EQ(v, modulo);
    p.getSlaveModulo(&v);
    EXPECT_EQ(v, modulo);
    EXPECT_EQ(p.modMaster(0, 5.5), 5.5);
    EXPECT_EQ(p.modMasterD(0, 12345.0), 12345.0);
    EXPECT_EQ(p.modSlave(-5.5), -5.5);
    EXPECT_EQ(p.modSlaveD(-12345.0), -12345.0);
    EXPECT_EQ(p.modSlaveVel(400.0), 400.0);

    // One linear step of slope 0.5 over 100; the master runs 3 per cycle.
    FML_SegmentDescriptor d = linear(p, 50.0, 100.0);
    ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
    unsigned err = 0;
    ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
    const double start[2] = {0.0, 0.0};
    ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, start, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
    const auto samples = run(p, 0.0, 3.0, 20);
    for (size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i].result, K_FML_S_OK) << i;
      EXPECT_NEAR(samples[i].pos, 1.5 * static_cast<double>(i + 1), 1e-9) << i;
    }
    FML_SegmentID cur{};
    p.getCurrentSegment(&cur);
    EXPECT_EQ(cur.uSegment, 0u);
  }
}

TEST_F(ProfileModulo, AModuloBelowTheDiscreteStepIsKept) {
  Profile p;
  EXPECT_EQ(p.setMasterModulo(1, 1e-6), K_FML_S_OK);
  EXPECT_EQ(p.setSlaveModulo(1e-6), K_FML_S_OK);
  double v = 0.0;
  p.getMasterModulo(1, &v);
  EXPECT_EQ(v, 1e-6);
  // Its discrete form is 0, which wraps nothing.
  EXPECT_EQ(p.modSlaveD(12345.0), 12345.0);
}

TEST_F(ProfileModulo, ValuesThatAreNotFiniteAreRefusedAndChangeNothing) {
  for (const double bad : {std::nan(""), static_cast<double>(INFINITY), -static_cast<double>(INFINITY)}) {
    SCOPED_TRACE(bad);
    Profile p;
    EXPECT_EQ(p.setMasterModulo(1, bad), K_FML_E_INVALIDARG);
    EXPECT_EQ(p.setSlaveModulo(bad), K_FML_E_INVALIDARG);
    double v = 0.0;
    p.getMasterModulo(1, &v);
    EXPECT_EQ(v, 360.0);
    p.getSlaveModulo(&v);
    EXPECT_EQ(v, 360.0);
  }
}

}  // namespace
}  // namespace motion::flexprofile
