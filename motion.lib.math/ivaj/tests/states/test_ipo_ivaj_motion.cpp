// Whole commands of the zone-based interpolator over prepared zone lists.

#include <cctype>
#include <cstdio>
#include <string>

#include "fp_guard.h"
#include "ivaj_motion_check.h"
#include "motion/core/ipo/ipo_vaj.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::MotionStats;
using ivaj_test::ZoneSpec;

namespace {

// Cycle time handed to each run. The comparison with the VAJ time further down also uses it as its
// slack, so a coarser cycle loosens that check too.
constexpr double kDt = 0.002;  // s
// Caps a run at 200000 * 0.002 s = 400 s of motion, far beyond what these short commands need.
constexpr std::size_t kMaxCycles = 200000;

// A zone lists its length and velocity, then acceleration and deceleration, then the jerk for
// each. The ten-zone case gives only the first two and leaves the rest to the defaults of
// ZoneSpec.
struct MotionCase {
  const char* name;
  std::vector<ZoneSpec> zones;
  double cmdVel;
  double cmdAcc;
};

class IvajMotionTest : public FpCleanTest, public ::testing::WithParamInterface<MotionCase> {};

// In the short zone a ramp to 1 m/s takes 1/4 + 4/40 = 0.35 s and 0.175 m, so up and down would
// need 0.35 m where only 0.05 m exist. The rising and falling cases command 2.0, above every
// zone's limit, so the zones alone bound the velocity.
const MotionCase kCases[] = {
    {"one constant zone", {{2.0, 1.0, 4.0, 4.0, 40.0, 40.0}}, 1.0, 4.0},
    {"one short zone, cruise not reached", {{0.05, 1.0, 4.0, 4.0, 40.0, 40.0}}, 1.0, 4.0},
    {"commanded velocity below the limit", {{1.0, 2.0, 4.0, 4.0, 40.0, 40.0}}, 0.5, 4.0},
    {"slow zone in the middle",
     {{0.6, 1.0, 4.0, 4.0, 40.0, 40.0}, {0.3, 0.3, 4.0, 4.0, 40.0, 40.0}, {0.6, 1.0, 4.0, 4.0, 40.0, 40.0}},
     1.0,
     4.0},
    {"rising limits",
     {{0.4, 0.5, 4.0, 4.0, 40.0, 40.0}, {0.4, 1.0, 4.0, 4.0, 40.0, 40.0}, {0.8, 1.5, 4.0, 4.0, 40.0, 40.0}},
     2.0,
     4.0},
    {"falling limits",
     {{0.8, 1.5, 4.0, 4.0, 40.0, 40.0}, {0.4, 1.0, 4.0, 4.0, 40.0, 40.0}, {0.4, 0.5, 4.0, 4.0, 40.0, 40.0}},
     2.0,
     4.0},
    {"different accelerations and jerks",
     {{0.5, 1.0, 2.0, 3.0, 20.0, 30.0}, {0.5, 0.8, 5.0, 5.0, 60.0, 60.0}, {0.5, 1.2, 3.0, 2.0, 40.0, 25.0}},
     1.2,
     5.0},
    {"ten zones",
     {{0.2, 1.0}, {0.3, 1.5}, {0.25, 0.7}, {0.4, 1.2}, {0.2, 0.9}, {0.3, 1.4}, {0.35, 1.1}, {0.2, 0.6}, {0.3, 1.0},
      {0.4, 1.3}},
     1.5,
     5.0},
};

}  // namespace

TEST_P(IvajMotionTest, CommandRunsWithinLimitsAndArrivesAtTarget) {
  const MotionCase& mc = GetParam();
  FakeZoneManager mgr;
  for (const ZoneSpec& z : mc.zones) mgr.addZone(z);
  // Read only after all zones are added, since the last zone's end is the target.
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, mc.cmdVel, mc.cmdAcc));
  const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, mc.cmdVel, mc.cmdAcc, kMaxCycles);
  ivaj_test::expectSound(st, target, mc.name);
  std::printf("%s: %zu cycles, %.4f s, states free/brake/limit/imd %d%d%d%d\n", mc.name, st.cycles, st.time,
              st.visited[1], st.visited[2], st.visited[3], st.visited[4]);
}

INSTANTIATE_TEST_SUITE_P(ZoneLists, IvajMotionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MotionCase>& info) {
                           // GoogleTest allows only letters, digits and underscores here and needs
                           // unique names, so two cases must not differ in punctuation alone.
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

// Runs one zone cycle by cycle with IpoIVAJ and takes the reference from IpoVAJ's total time after
// its preparation, without executing it. Both get the same symmetrical limits, otherwise the times
// would not compare.
TEST_F(FpCleanTest, IvajOnOneConstantZoneIsNotFasterThanTimeOptimalVaj) {
  struct Case {
    double len, vel, acc, jrk;
  };
  const Case cases[] = {{2.0, 1.0, 4.0, 40.0}, {0.5, 1.0, 2.0, 10.0}, {5.0, 2.0, 5.0, 50.0}, {0.05, 1.0, 4.0, 40.0}};
  for (const Case& c : cases) {
    FakeZoneManager mgr;
    mgr.addZone({c.len, c.vel, c.acc, c.acc, c.jrk, c.jrk});
    IpoIVAJ sut;
    ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, c.vel, c.acc));
    const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, c.vel, c.acc, kMaxCycles);
    ivaj_test::expectSound(st, c.len, "constant zone");

    IpoVAJ ref;
    ref.setActCmdVelocity(c.vel);
    ref.setCmdMaxVelocity(c.vel);
    ref.setCmdMaxAcceleration(c.acc);
    ref.setCmdMaxDeceleration(c.acc);
    ref.setCmdMaxJerkAcc(c.jrk);
    ref.setCmdMaxJerkDec(c.jrk);
    ref.setTargetIpoDistance(c.len);
    ASSERT_FALSE(ipoFailed(ref.prepare()));
    const double ratio = st.time / ref.getTotalTime();
    std::printf("len %.3f vel %.2f acc %.2f jrk %.1f: IVAJ %.5f s, VAJ %.5f s, ratio %.4f\n", c.len, c.vel, c.acc,
                c.jrk, st.time, ref.getTotalTime(), ratio);
    // One cycle of slack for the cycle grid.
    EXPECT_GE(st.time, ref.getTotalTime() - kDt);
    // For the first case the ramps take 0.35 s each and the cruise 1.65 s, 2.35 s in all, so up to
    // about 2.94 s passes.
    EXPECT_LE(ratio, 1.25);
  }
}
