// Start of the line shaft from standstill with an additional controller
// position: the profile starts where its master stands, so the slave moves
// with the master from the first cycle on.
#include <gtest/gtest.h>

#include <cmath>

#include "motion/flexprofile/els.h"
#include "motion/flexprofile/gear.h"
#include "motion/flexprofile/profile.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using ElsStart = testing_support::FpCleanTest;

TEST_F(ElsStart, TheControllerPositionMakesNoJumpInTheFirstCycle) {
  for (const double controller : {0.0, 10.0, -7.5}) {
    SCOPED_TRACE(controller);
    Gear gear;
    Profile profile;
    Els els;
    els.attachGear(&gear);
    els.attachProfile(&profile);
    els.setCycleTime(1000);
    els.setMasterModuloMode(false);
    els.setSlaveModuloMode(false);
    profile.setCheckLevel(1);
    // Linear step of slope 1 on the gear output (master 1).
    FML_SegmentDescriptor d{};
    d.dGain = d.dRange = 1000.0;
    d.dLambda = 0.5;
    d.eLawType = 0x0600;
    d.uMaster = 1;
    d.dVelLeft = d.dVelRight = 360.0;
    ASSERT_EQ(profile.appendSegment(0, &d), K_FML_S_OK);
    unsigned err = 0;
    ASSERT_EQ(profile.checkProfileGroup(0, &err), K_FML_S_OK);
    FML_ElsStart start{};
    start.uGearNumerator = 1;
    start.uGearDenominator = 1;
    start.eStartMode = 1;  // relative master and slave
    start.eGroupMode = K_FML_GROUP_CYCLIC;
    double c = controller;
    ASSERT_EQ(els.updateAddControllerPosition(&c), K_FML_S_OK);
    ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
    double slave = 0.0;
    for (int i = 0; i < 6; ++i) {
      double master = 100.0 + i;
      els.updateMasterPosition(&master);
      els.updateSlavePosition(&slave);
      double gearDist = 0.0, pos = 0.0, vel = 0.0;
      unsigned ev = 0;
      ASSERT_EQ(els.calculate(&gearDist, &pos, &vel, &ev), K_FML_S_OK) << i;
      if (i == 0) {
        EXPECT_EQ(pos, 0.0);  // the first cycle only takes the positions over
        continue;
      }
      EXPECT_NEAR(pos, static_cast<double>(i), 1e-9) << i;
      double profileMaster = 0.0;
      els.getCurrentProfileMasterPos(&profileMaster);
      EXPECT_NEAR(profileMaster, master + controller, 1e-9) << i;
      slave = pos;
    }
  }
}

}  // namespace
}  // namespace motion::flexprofile
