// Limits of the configuration: modulo values the profile keeps although no
// wrap can use them (a running profile then treats the axis as one without
// modulo), and the number of steps a group holds.
#include <gtest/gtest.h>

#include <cmath>

#include "motion/flexprofile/fml_profile.h"
#include "motion/flexprofile/profile.h"
#include "profile_fixture.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using testing::linear;
using testing::run;

using ProfileModulo = testing_support::FpCleanTest;

// Sets both modulo values and checks the answer and what reads back.
void setBoth(Profile& p, unsigned master, double value, FML_Result want, double readBack) {
  EXPECT_EQ(p.setMasterModulo(master, value), want);
  EXPECT_EQ(p.setSlaveModulo(value), want);
  double v = 1.0;
  p.getMasterModulo(master, &v);
  EXPECT_EQ(v, readBack);
  p.getSlaveModulo(&v);
  EXPECT_EQ(v, readBack);
}

TEST_F(ProfileModulo, ValuesOfZeroAndBelowAreKeptAndLeavePositionsUnwrapped) {
  for (double modulo : {0.0, -1.0, -360.0}) {
    SCOPED_TRACE(modulo);
    Profile p;
    setBoth(p, 0, modulo, K_FML_S_OK, modulo);
    EXPECT_EQ(ProfileAccess::modMaster(p, 0, 5.5), 5.5);
    EXPECT_EQ(ProfileAccess::modMasterD(p, 0, 12345.0), 12345.0);
    EXPECT_EQ(ProfileAccess::modSlave(p, -5.5), -5.5);
    EXPECT_EQ(ProfileAccess::modSlaveD(p, -12345.0), -12345.0);
    EXPECT_EQ(ProfileAccess::modSlaveVel(p, 400.0), 400.0);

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
  setBoth(p, 1, 1e-6, K_FML_S_OK, 1e-6);
  // Its discrete form is 0, which wraps nothing.
  EXPECT_EQ(ProfileAccess::modSlaveD(p, 12345.0), 12345.0);
}

// A value that is not finite, or one whose discrete form (ten-thousandths)
// would not be, would turn the positions of every cycle into values that are
// not finite.
TEST_F(ProfileModulo, ValuesThatAreNotFiniteAreRefusedAndChangeNothing) {
  const double inf = INFINITY;
  for (const double bad : {std::nan(""), inf, -inf, 1e306, -1e306}) {
    SCOPED_TRACE(bad);
    Profile p;
    setBoth(p, 1, bad, K_FML_E_INVALIDARG, 360.0);
  }
}

}  // namespace
}  // namespace motion::flexprofile

namespace motion::flexprofile {
namespace {

using ProfileSteps = testing_support::FpCleanTest;

// Step numbers are 16 bits wide: a group takes steps 0 to 0xFFFF, and the
// step numbered 0xFFFF is chained like any other.
TEST_F(ProfileSteps, AGroupHoldsEveryStepNumberOfSixteenBits) {
  Profile p;
  FML_SegmentDescriptor d = testing::step(0x0600, 1.0, 1.0);
  for (unsigned i = 0; i < 0x10000u; ++i) {
    ASSERT_EQ(p.appendSegment(2, &d), K_FML_S_OK) << i;
  }
  EXPECT_EQ(p.numSegments(2), 0x10000u);
  EXPECT_EQ(p.appendSegment(2, &d), K_FML_E_OUTOFMEMORY);
  EXPECT_EQ(p.numSegments(2), 0x10000u);
  FML_SegmentID next{};
  ProfileAccess::segment(p, 2, 0xFFFEu)->getNextSegment(&next);
  EXPECT_EQ(next.uGroup, 2u);
  EXPECT_EQ(next.uSegment, 0xFFFFu);
  ProfileAccess::segment(p, 2, 0xFFFFu)->getNextSegment(&next);
  EXPECT_EQ(next.uGroup, 2u);
  EXPECT_EQ(next.uSegment, 0u);
}

}  // namespace
}  // namespace motion::flexprofile

namespace motion::flexprofile {
namespace {

using ProfileHandles = testing_support::FpCleanTest;

// A null place for the handle would be written through: refused.
TEST_F(ProfileHandles, ANullHandlePlaceIsRefused) {
  EXPECT_EQ(FML_create(nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(FML_delete(nullptr), K_FML_E_INVALIDARG);
  void* h = nullptr;
  ASSERT_EQ(FML_create(&h), K_FML_S_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FML_delete(&h), K_FML_S_OK);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(FML_delete(&h), K_FML_S_OK);  // an empty word stays empty
}

// The C functions reach the profile behind the handle: a test profile loads
// as the object's own load with checking on group 0, and the derivatives
// are switched on the profile itself.
TEST_F(ProfileHandles, TheCFunctionsForwardToTheProfile) {
  void* h = nullptr;
  ASSERT_EQ(FML_create(&h), K_FML_S_OK);
  auto* viaC = static_cast<IProfile*>(static_cast<IMotionObject*>(h));
  Profile direct;
  EXPECT_EQ(FML_loadTestProfile(h, 5), direct.loadTestProfile(5, true, 0));
  for (unsigned g = 0; g < 4; ++g) {
    EXPECT_EQ(FML_numSegments(h, g), direct.numSegments(g)) << g;
  }
  EXPECT_GT(FML_numSegments(h, 0) + FML_numSegments(h, 1) + FML_numSegments(h, 2) + FML_numSegments(h, 3), 0u);
  bool on = true;
  ASSERT_EQ(viaC->getCalcDerivations(&on), K_FML_S_OK);
  EXPECT_FALSE(on);
  EXPECT_EQ(FML_setCalcDerivations(h, true), K_FML_S_OK);
  ASSERT_EQ(viaC->getCalcDerivations(&on), K_FML_S_OK);
  EXPECT_TRUE(on);
  EXPECT_EQ(FML_delete(&h), K_FML_S_OK);
}

}  // namespace
}  // namespace motion::flexprofile
