#include "motion/core/ipo/ivaj/raw_ipo_ivaj.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"
#include "test_access.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using job::RawIpoIVAJ;
using job::ZoneData;
using job::ZoneLimits;
using job::ZoneManager;
using job::ZoneRefinement;
using jobs_test::AxisCfgs;
using jobs_test::AxisPath;
using jobs_test::coverFault;

class RawIpoIVAJTest : public testing_support::FpCleanTest {};

ZoneLimits cmdLimits(double vel = 2.0) {
  ZoneLimits l;
  l.vel = vel;
  l.acc = 20.0;
  l.dec = 20.0;
  l.jrkAcc = 400.0;
  l.jrkDec = 400.0;
  return l;
}

ipo::Zone initialZone(const ZoneLimits& l, double length) {
  ipo::Zone z;
  z.limits.velMax = l.vel;
  z.limits.accMax = l.acc;
  z.limits.decMax = l.dec;
  z.limits.jrkAccMax = l.jrkAcc;
  z.limits.jrkDecMax = l.jrkDec;
  z.limits.wayEnd = length;
  z.limits.dWay = length;
  return z;
}

struct SplitCase {
  const char* what;
  double a, b;
  double velStart, velEnd;
  double d1Start, d1End;  // axis 0
  int result;
  double x;  // expected split when result is 1
};

TEST_F(RawIpoIVAJTest, SplitDecisions) {
  AxisCfgs axes({{1, 10, 10, 100, 100}});
  const SplitCase cases[] = {
      {"a zone of minimum length stays", 0.0, 0.001, 1.0, 5.0, 1.0, -1.0, 0, 0},
      {"velocities within 15% stay", 0.0, 1.0, 1.0, 1.15, 0.0, 0.0, 0, 0},
      {"velocities 20% apart split in the middle", 0.0, 1.0, 1.0, 1.2, 0.0, 0.0, 1, 0.5},
      {"axis reversal splits at the crossing", 0.0, 0.01, 1.0, 1.0, 1.0, -3.0, 1, 0.0025},
      {"a crossing near an end keeps half the minimum length", 2.0, 2.01, 1.0, 1.0, 1.0, -1000.0, 1, 2.0005},
      {"a crossing near the other end", 0.0, 0.01, 1.0, 1.0, -1000.0, 1.0, 1, 0.0095},
      // No crossing below the threshold; the slope change is the Taylor test's: middle.
      {"derivatives below the threshold do not cross", 0.0, 0.01, 1.0, 1.0, 1e-6, -1.0, 1, 0.005},
      {"a straight stretch stays", 0.0, 0.5, 1.0, 1.0, 0.7, 0.7, 0, 0},
  };
  for (const SplitCase& c : cases) {
    ZoneRefinement r;
    r.init(&axes.record);
    ZoneData d;
    d.start.limits = cmdLimits(c.velStart);
    d.end.limits = cmdLimits(c.velEnd);
    d.start.axes[0].d1 = c.d1Start;
    d.end.axes[0].d1 = c.d1End;
    // Positions consistent with the slopes, so the Taylor test stays quiet.
    d.end.axes[0].pos = d.start.axes[0].pos + (c.d1Start + c.d1End) / 2.0 * (c.b - c.a);
    double x = -1.0;
    const int got = r.findWaySplit(c.a, c.b, d, x);
    EXPECT_EQ(got, c.result) << c.what;
    if (c.result == 1) {
      EXPECT_NEAR(x, c.x, 1e-12) << c.what;
    }
  }
}

struct ZoneRun {
  ZoneManager mgr;
  RawIpoIVAJ raw;
  bool ok = false;
};

void makeZones(ZoneRun& run, const AxisPath& path, const job::KinAxsCfgRecord* cfgAdd,
               const job::KinAxsCfgRecord* cfgZones, const ZoneLimits& lim, double dt = 0.002) {
  run.mgr.init(nullptr, initialZone(lim, path.length));
  run.raw.init(&run.mgr, jobs_test::poseOf(path), cfgAdd, cfgZones, lim, 1.0, path.length, dt, 0.0, 0.0);
  run.ok = run.raw.createZones();
}

// A straight Cartesian line has constant axis derivatives: one zone whose
// limits are the strictest axis's limits along the line's direction.
TEST_F(RawIpoIVAJTest, CartesianLineIsOneZoneOfTheStrictestAxis) {
  std::mt19937_64 rng(33);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int round = 0; round < 20; ++round) {
    const Eigen::Vector3d from(u(rng), u(rng), u(rng));
    const Eigen::Vector3d to = from + Eigen::Vector3d(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
    const AxisPath line = jobs_test::cartesianLine(from, to);
    AxisCfgs axes({{0.5 + u(rng), 5 + u(rng), 5 + u(rng), 200, 200},
                   {0.5 + u(rng), 5 + u(rng), 5 + u(rng), 200, 200},
                   {0.5 + u(rng), 5 + u(rng), 5 + u(rng), 200, 200}});
    ZoneRun run;
    makeZones(run, line, &axes.record, &axes.record, cmdLimits(5.0));
    ASSERT_TRUE(run.ok) << round;
    ASSERT_EQ(job::TestAccess::size(run.mgr), 1u) << round;
    const Eigen::Vector3d dir = (to - from).normalized();
    double vel = 5.0, acc = 20.0;
    for (std::size_t a = 0; a < 3; ++a) {
      if (std::fabs(dir[a]) <= 1e-10) continue;
      vel = std::min(vel, axes.record.cfg[a]->getLimVelPos() / std::fabs(dir[a]));
      acc = std::min(acc, axes.record.cfg[a]->getLimAcc() / std::fabs(dir[a]));
    }
    const ipo::ZoneEffLimits& z = run.mgr.getFirstZoneOfCmd()->limits;
    EXPECT_NEAR(z.velMax, vel, 1e-6 * vel) << round;
    EXPECT_LE(z.accMax, acc * (1 + 1e-6)) << round;
    EXPECT_EQ(coverFault(run.mgr, line.length), "");
  }
}

// Random SCARA circles: zones cover the path, none is shorter than the
// minimum length unless the path is, every limit is positive and finite,
// and inside each zone the path constraints are not far below its limits.
TEST_F(RawIpoIVAJTest, ScaraCircleZonesCoverThePathAndFollowTheConstraints) {
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double worst = 0.0;
  for (int round = 0; round < 25; ++round) {
    const double r = 0.05 + 0.1 * u(rng);
    const AxisPath path =
        jobs_test::scaraCircle(0.3, 0.25, {0.3 + 0.05 * u(rng), 0.05 * u(rng)}, r, 6.28 * u(rng), 0.5 + 5.5 * u(rng));
    AxisCfgs axes({{1.0 + u(rng), 8.0, 8.0, 80.0, 80.0}, {1.5 + u(rng), 10.0, 9.0, 90.0, 70.0}});
    ZoneRun run;
    makeZones(run, path, &axes.record, &axes.record, cmdLimits(3.0));
    ASSERT_TRUE(run.ok) << round;
    ASSERT_EQ(coverFault(run.mgr, path.length, 1e-12), "") << round;
    job::TrajectoryHelper ref;
    ref.init(path.length, 0, 0, 3.0, 20.0, 20.0);
    job::PathConstrains pc;
    const ZoneLimits lim = cmdLimits(3.0);
    pc.init(jobs_test::poseOf(path), &axes.record, &lim, 1.0, &ref);
    for (std::uint64_t i = 0; i < job::TestAccess::size(run.mgr); ++i) {
      const ipo::ZoneEffLimits& z = run.mgr.getZoneOfCmd(i)->limits;
      // Zones from 0.001001 on are split, in the middle at most.
      EXPECT_GE(z.dWay, 0.0005 - 1e-12) << round;
      for (double v : {z.velMax, z.accMax, z.decMax, z.jrkAccMax, z.jrkDecMax, z.decCfg, z.jrkDecCfg}) {
        EXPECT_TRUE(std::isfinite(v) && v > 0.0) << round << " zone " << i;
      }
      EXPECT_EQ(z.decRedu, z.decCfg) << "one configuration for both";
      EXPECT_EQ(z.jrkDecRedu, z.jrkDecCfg);
      for (int k = 0; k <= 10; ++k) {
        job::SinglePointData pt;
        ASSERT_TRUE(pc.calculate(z.wayStart + z.dWay * k / 10.0, pt));
        worst = std::max(worst, z.velMax / pt.limits.vel);
      }
    }
  }
  // The refinement accepts 15% between a zone's ends; the zone takes the
  // smaller end, so inside it the path may allow a little less.
  EXPECT_LE(worst, 1.15) << "zone velocity above the constraint inside the zone";
  std::printf("largest zone velocity over the constraint inside its zone: %.4f\n", worst);
}

TEST_F(RawIpoIVAJTest, SecondConfigurationGivesTheAdditionalLimits) {
  const AxisPath path = jobs_test::scaraCircle(0.3, 0.25, {0.32, 0.02}, 0.1, 0.3, 3.0);
  AxisCfgs prep({{2.0, 8.0, 8.0, 80.0, 80.0}, {2.0, 10.0, 9.0, 90.0, 70.0}});
  AxisCfgs mod({{2.0, 8.0, 4.0, 80.0, 40.0}, {2.0, 10.0, 4.5, 90.0, 35.0}});
  ZoneRun a;
  makeZones(a, path, &prep.record, &mod.record, cmdLimits(3.0));
  ASSERT_TRUE(a.ok);
  for (std::uint64_t i = 0; i < job::TestAccess::size(a.mgr); ++i) {
    const ipo::ZoneEffLimits& z = a.mgr.getZoneOfCmd(i)->limits;
    EXPECT_GT(z.decCfg, z.decRedu) << "the configured axes decelerate harder than the lowered ones";
    EXPECT_GT(z.jrkDecCfg, z.jrkDecRedu);
    EXPECT_LE(z.decMax, z.decRedu * (1 + 1e-9)) << "zones follow the lowered configuration";
  }
}

// A path on which no configured axis moves: the axis bounds are infinite
// and only the cycle time makes the additional limits finite.
TEST_F(RawIpoIVAJTest, AdditionalLimitsWithoutAMovingAxisFollowTheCycleTime) {
  const AxisPath path = jobs_test::cartesianLine({0.0, 0.0, 0.0}, {0.0, 0.0, 0.5});
  AxisCfgs axes({{2.0, 8.0, 8.0, 80.0, 80.0}, {2.0, 10.0, 9.0, 90.0, 70.0}});
  const struct {
    double vel, dt;
  } cases[] = {{30.0, 0.002}, {3.0, 0.004}};
  for (const auto& c : cases) {
    ZoneRun run;
    makeZones(run, path, &axes.record, &axes.record, cmdLimits(c.vel), c.dt);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(job::TestAccess::size(run.mgr), 1u);
    const ipo::ZoneEffLimits& z = run.mgr.getFirstZoneOfCmd()->limits;
    EXPECT_EQ(z.velMax, c.vel);
    EXPECT_EQ(z.decCfg, std::trunc(2.0 * c.vel / c.dt)) << c.vel;
    EXPECT_EQ(z.decRedu, z.decCfg);
    EXPECT_TRUE(std::isfinite(z.jrkDecCfg));
    EXPECT_EQ(z.jrkDecRedu, z.jrkDecCfg);
  }
}

TEST_F(RawIpoIVAJTest, APoseThatCannotBeMadeEndsTheZoneCreation) {
  const AxisPath path = jobs_test::scaraCircle(0.3, 0.25, {0.32, 0.02}, 0.1, 0.3, 3.0);
  AxisCfgs axes({{2.0, 8.0, 8.0, 80.0, 80.0}, {2.0, 10.0, 9.0, 90.0, 70.0}});
  char initial[200];
  std::snprintf(initial, sizeof initial,
                "RawIpoIVAJ: No initial path constraints could be calculated for the current command [0.0 m, %0.5f m]!",
                path.length);
  const struct {
    double failFrom;
    const char* what;
    // The error traces of zone creation, in order: the split's own, then
    // the refinement's.
    std::vector<std::string> texts;
  } cases[] = {
      {-1.0, "at the start", {initial}},
      {0.05, "at a split point",
       {"RawIpoIVAJ: No path constraints could be calculated for zone [", "RawIpoIVAJ: A zone ["}},
  };
  for (const auto& c : cases) {
    ZoneManager mgr;
    const ZoneLimits lim = cmdLimits(3.0);
    mgr.init(nullptr, initialZone(lim, path.length));
    RawIpoIVAJ raw;
    // Poses fail everywhere, or only strictly inside (failFrom, failFrom + 0.2),
    // where the refinement's later split points lie.
    auto failing = [&](double s, cmd::KinPose& p) {
      return (c.failFrom < 0 ? false : !(s > c.failFrom && s < c.failFrom + 0.2)) && jobs_test::poseOf(path)(s, p);
    };
    raw.init(&mgr, failing, &axes.record, &axes.record, lim, 1.0, path.length, 0.002, 0, 0);
    jobs_test::TraceCapture traces;
    EXPECT_FALSE(raw.createZones()) << c.what;
    EXPECT_EQ(coverFault(mgr, path.length), "") << "zones already split stay a cover";
    std::vector<jobs_test::TraceCapture::Line> own;
    for (const auto& line : traces.lines()) {
      if (line.file == "raw_ipo_ivaj") own.push_back(line);
    }
    ASSERT_EQ(own.size(), c.texts.size()) << c.what;
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(own[i].text.rfind(c.texts[i], 0), 0u) << c.what << ": " << own[i].text;
      EXPECT_EQ(own[i].mainCode, TRACE_ERROR_MAIN_CODE) << c.what;
    }
    if (c.failFrom >= 0) {
      // The split point lies inside the zone the split was asked of.
      double a = 0.0, b = 0.0, x = 0.0;
      ASSERT_EQ(std::sscanf(own[1].text.c_str(),
                            "RawIpoIVAJ: A zone [%lf m, %lf m] of the command could not be splited as expected at %lf m.",
                            &a, &b, &x),
                3)
          << own[1].text;
      EXPECT_LE(a, x);
      EXPECT_LE(x, b);
      EXPECT_GT(x, c.failFrom);
    }
  }
  // A creation that succeeds says how many zones it made.
  ZoneManager mgr;
  const ZoneLimits lim = cmdLimits(3.0);
  mgr.init(nullptr, initialZone(lim, path.length));
  RawIpoIVAJ raw;
  raw.init(&mgr, jobs_test::poseOf(path), &axes.record, &axes.record, lim, 1.0, path.length, 0.002, 0, 0);
  jobs_test::TraceCapture traces;
  ASSERT_TRUE(raw.createZones());
  std::uint64_t zones = 0;
  while (mgr.getZoneOfCmd(zones) != nullptr) ++zones;
  const std::string done = "RawIpoIVAJ created " + std::to_string(zones) + " zones";
  ASSERT_EQ(traces.count(done), 1u);
  EXPECT_EQ(traces.find(done)->mainCode, TRACE_MESSAGE_MAIN_CODE);
  EXPECT_EQ(traces.find(done)->text, done);
}

// Zone creation that has no zones to work on, or whose additional limits
// cannot be calculated, fails instead of walking zones that are not there or
// keeping limits of another zone.
TEST_F(RawIpoIVAJTest, ZoneCreationWithoutZonesOrAdditionalLimitsFails) {
  const AxisPath path = jobs_test::scaraCircle(0.3, 0.25, {0.32, 0.02}, 0.1, 0.3, 3.0);
  AxisCfgs prep({{2.0, 8.0, 8.0, 80.0, 80.0}, {2.0, 10.0, 9.0, 90.0, 70.0}});
  AxisCfgs mod({{2.0, 8.0, 4.0, 80.0, 40.0}, {2.0, 10.0, 4.5, 90.0, 35.0}});
  const ZoneLimits lim = cmdLimits(3.0);
  RawIpoIVAJ fresh;
  EXPECT_FALSE(fresh.createZones()) << "never initialised";
  ZoneManager empty;
  RawIpoIVAJ noZones;
  noZones.init(&empty, jobs_test::poseOf(path), &prep.record, &mod.record, lim, 1.0, path.length, 0.002, 0, 0);
  EXPECT_FALSE(noZones.createZones()) << "a manager without zones";
  // A run that succeeds, counting its poses; the last ones are those of the
  // additional limits, calculated at the very end.
  int calls = 0;
  int failFrom = -1;
  auto pose = [&](double s, cmd::KinPose& p) {
    ++calls;
    return (failFrom < 0 || calls < failFrom) && jobs_test::poseOf(path)(s, p);
  };
  for (const bool failing : {false, true}) {
    ZoneManager mgr;
    mgr.init(nullptr, initialZone(lim, path.length));
    RawIpoIVAJ raw;
    if (failing) failFrom = calls;
    calls = 0;
    raw.init(&mgr, pose, &prep.record, &mod.record, lim, 1.0, path.length, 0.002, 0, 0);
    EXPECT_EQ(raw.createZones(), !failing) << (failing ? "the last pose fails" : "all poses made");
  }
}

}  // namespace
