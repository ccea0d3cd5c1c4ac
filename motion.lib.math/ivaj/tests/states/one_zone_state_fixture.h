#pragma once
// Fixture of the state tests: one zone [0, 1] whose limit trajectory cruises
// at 2 m/s, with the common data and braking limit the states reach it by.

#include "math_trace_test.h"
#include "motion/core/ipo/brake_ramp.h"
#include "motion/core/ipo/ivaj_common.h"

namespace ivaj_test {

class OneZoneStateTest : public MathTraceTest {
protected:
  void SetUp() override {
    MathTraceTest::SetUp();
    using namespace motion::core::ipo;
    zone.limits = ZoneEffLimits{2.0, 4.0, 4.0, 40.0, 40.0, 8.0, 6.0, 80.0, 60.0, 0.0, 1.0, 1.0};
    zone.limitTrajectory.type = PHASE_VEL_CONST;
    zone.limitTrajectory.velStart = zone.limitTrajectory.velEnd = zone.limitTrajectory.param = 2.0;
    zone.limitTrajectory.wayStart = 0.0;
    zone.limitTrajectory.wayEnd = zone.limitTrajectory.dWay = 1.0;
    zone.limitTrajectory.dT = 0.5;
    // The command's only zone, as the phase preparation leaves it.
    zone.additional.wayToNextCmd = 0.0;
    common.initZoneInterfaces(&zone.limits, &zone.limitTrajectory, &zone.phaseEndCond, CONN_LT_ABOVE_NEXT,
                              &zone.additional);
  }
  motion::core::ipo::Zone zone;
  motion::core::ipo::IVAJCommon common;
  motion::core::ipo::BrakingLimit braking{&common};
};

}  // namespace ivaj_test
