#include "motion/core/ipo/ivaj/path_constrains.h"

#include <gtest/gtest.h>

#include <random>

#include "motion/core/ipo/ivaj/raw_ipo_ivaj.h"
#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"
#include "test_access.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using job::PathConstrains;
using job::SinglePointData;
using job::TrajectoryHelper;
using job::ZoneLimits;
using jobs_test::AxisCfgs;
using jobs_test::AxisPath;

class PathConstrainsTest : public testing_support::FpCleanTest {};

ZoneLimits bigLimits() {
  ZoneLimits l;
  l.vel = 1e3;
  l.acc = 1e4;
  l.dec = 1e4;
  l.jrkAcc = 1e5;
  l.jrkDec = 1e5;
  return l;
}

// Derivatives by a wide central difference of a pose function, as an
// independent reference for the seven-point estimates.
void bruteDerivatives(const AxisPath& p, double s, std::size_t axis, double& d1, double& d2, double& d3) {
  auto y = [&](double x) {
    double q[16] = {};
    p.joints(x, q);
    return static_cast<long double>(q[axis]);
  };
  auto third = [&](double h) {
    return (y(s + 2 * h) - 2 * y(s + h) + 2 * y(s - h) - y(s - 2 * h)) / (2.0L * h * h * h);
  };
  const double h = 1e-3;
  d1 = static_cast<double>((y(s - 2 * h) - 8 * y(s - h) + 8 * y(s + h) - y(s + 2 * h)) / (12.0L * h));
  d2 = static_cast<double>((-y(s + 2 * h) + 16 * y(s + h) - 30 * y(s) + 16 * y(s - h) - y(s - 2 * h)) /
                           (12.0L * h * h));
  // Richardson over two steps: error of order h^4.
  d3 = static_cast<double>((4.0L * third(h) - third(2 * h)) / 3.0L);
}

TEST_F(PathConstrainsTest, ScaraCircleBoundsMatchBruteForceDerivatives) {
  std::mt19937_64 rng(2017);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int round = 0; round < 30; ++round) {
    // Within reach of the arm (0.05 to 0.55 from its base) all the way round.
    const double r = 0.05 + 0.1 * u(rng);
    const Eigen::Vector2d c(0.3 + 0.05 * u(rng), 0.05 * u(rng));
    const AxisPath path = jobs_test::scaraCircle(0.3, 0.25, c, r, 6.28 * u(rng), 1.5);
    AxisCfgs axes({{2.0 + u(rng), 10.0, 12.0, 100.0, 120.0}, {3.0 + u(rng), 15.0, 14.0, 150.0, 80.0}});
    const ZoneLimits cmd = bigLimits();
    TrajectoryHelper ref;
    ref.init(path.length, 0.0, 0.0, cmd.vel, cmd.acc, cmd.dec);
    PathConstrains pc;
    pc.init(jobs_test::poseOf(path), &axes.record, &cmd, 0.8, &ref);
    for (int k = 0; k < 10; ++k) {
      // Inside the path, where the reference stencil fits.
      const double s = 0.005 + (path.length - 0.01) * u(rng);
      SinglePointData pt;
      ASSERT_TRUE(pc.calculate(s, pt));
      double vel = 1e300, acc = 1e300, dec = 1e300, velByAcc = 1e300, velByJrk = 1e300;
      for (std::size_t a = 0; a < 2; ++a) {
        double d1, d2, d3;
        bruteDerivatives(path, s, a, d1, d2, d3);
        EXPECT_NEAR(pt.axes[a].d1, d1, 1e-6 * std::max(1.0, std::fabs(d1))) << round << " axis " << a;
        EXPECT_NEAR(pt.axes[a].d2, d2, 1e-3 * std::max(1.0, std::fabs(d2))) << round << " axis " << a;
        // Third derivatives below 0.1 count as 0.
        EXPECT_NEAR(std::fabs(pt.axes[a].d3), std::fabs(d3), 0.1 + 1e-3 * std::fabs(d3)) << round;
        const cfg::IAxsCfg& ac = *axes.record.cfg[a];
        vel = std::min(vel, ac.getLimVelPos() / std::fabs(d1));
        velByAcc = std::min(velByAcc, std::min(ac.getLimAcc(), ac.getLimDec()) / std::fabs(d2));
        if (std::fabs(d3) >= 0.1) {
          velByJrk = std::min(velByJrk, std::min(ac.getLimJerkAcc(), ac.getLimJerkDec()) / std::fabs(d3));
        }
        acc = std::min(acc, ac.getLimAcc() / std::fabs(d1));
        dec = std::min(dec, ac.getLimDec() / std::fabs(d1));
      }
      const double v = 0.8 * std::min({vel, std::sqrt(velByAcc), std::cbrt(velByJrk)});
      EXPECT_NEAR(pt.limits.vel, v, 1e-2 * v) << round;
      EXPECT_NEAR(pt.limits.acc, 0.8 * acc, 1e-5 * acc);
      EXPECT_NEAR(pt.limits.dec, 0.8 * dec, 1e-5 * dec);
      EXPECT_NEAR(pt.limits.add[0], dec, 1e-5 * dec) << "axis deceleration bound without the factor";
      // At the bound velocity every axis is within its velocity limit.
      for (std::size_t a = 0; a < 2; ++a) {
        EXPECT_LE(std::fabs(pt.axes[a].d1) * pt.limits.vel, axes.record.cfg[a]->getLimVelPos() * (1 + 1e-9));
      }
    }
  }
}

TEST_F(PathConstrainsTest, PositionsBeyondTheEndAreClampedOrRefused) {
  const AxisPath line = jobs_test::cartesianLine({0, 0, 0}, {0.3, 0.4, 0});
  AxisCfgs axes({{1, 10, 10, 100, 100}, {1, 10, 10, 100, 100}, {1, 10, 10, 100, 100}});
  const ZoneLimits cmd = bigLimits();
  TrajectoryHelper ref;
  ref.init(line.length, 0, 0, 1, 1, 1);
  PathConstrains pc;
  pc.init(jobs_test::poseOf(line), &axes.record, &cmd, 1.0, &ref);
  const struct {
    double s;
    bool ok;
  } cases[] = {{-2e-5, false}, {-2e-6, true}, {0.5 + 2e-6, true}, {0.5 + 2e-5, false}, {std::nan(""), false},
               {INFINITY, false}};
  for (const auto& c : cases) {
    SinglePointData pt;
    EXPECT_EQ(pc.calculate(c.s, pt), c.ok) << c.s;
    if (c.ok) {
      const double clamped = c.s < 0 ? 0.0 : 0.5;
      EXPECT_NEAR(pt.axes[0].pos, 0.6 * clamped, 1e-15) << c.s;
      EXPECT_NEAR(pt.axes[1].d1, 0.8, 1e-9);
    }
  }
}

TEST_F(PathConstrainsTest, ShortPathSamplesItsWholeLength) {
  AxisPath p = jobs_test::cartesianLine({0, 0, 0}, {0.0003, 0, 0});
  std::vector<double> samples;
  auto pose = [&](double s, cmd::KinPose& k) {
    samples.push_back(s);
    return jobs_test::poseOf(p)(s, k);
  };
  AxisCfgs axes({{1, 10, 10, 100, 100}});
  PathConstrains pc;
  pc.init(pose, &axes.record, p.length);
  EXPECT_DOUBLE_EQ(job::TestAccess::stencilFor(0.0003).h, 0.00005);
  std::array<job::AxsGeoData, 16> d{};
  ASSERT_TRUE(pc.calcAllAxesPositionsAndDerivatives(0.0001, d));
  ASSERT_EQ(samples.size(), 7u);
  EXPECT_DOUBLE_EQ(samples.front(), 0.0);
  EXPECT_NEAR(samples.back(), 0.0003, 1e-18);
  EXPECT_NEAR(d[0].d1, 1.0, 1e-9);
}

// A path so short that the stencil step falls below 1e-10 gives every used
// axis zero derivatives, each after the warning; without used axes nothing is
// warned.
TEST_F(PathConstrainsTest, TooShortPathWarnsForEachUsedAxis) {
  AxisPath p = jobs_test::cartesianLine({0, 0, 0}, {3e-10, 3e-10, 0});
  const struct {
    std::size_t axes;
    std::size_t warnings;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}};
  const std::string text =
      "RawIpoIVAJ: The current command is too short to calculate the axis-geometry derivatives numerically.";
  for (const auto& c : cases) {
    std::vector<jobs_test::AxisLimits> limits(c.axes, jobs_test::AxisLimits{1, 10, 10, 100, 100});
    AxisCfgs axes(limits);
    PathConstrains pc;
    pc.init(jobs_test::poseOf(p), &axes.record, p.length);
    std::array<job::AxsGeoData, 16> d{};
    d[0].d1 = d[1].d1 = 5.0;
    jobs_test::TraceCapture traces;
    ASSERT_TRUE(pc.calcAllAxesPositionsAndDerivatives(1e-10, d)) << c.axes;
    EXPECT_EQ(traces.count(text), c.warnings) << c.axes;
    const jobs_test::TraceCapture::Line* line = traces.find(text);
    if (c.warnings != 0) {
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->file, "path_constrains");  // the front end keeps the last path part
    }
    for (std::size_t a = 0; a < c.axes; ++a) {
      EXPECT_EQ(d[a].d1, 0.0) << a;
      EXPECT_EQ(d[a].d2, 0.0) << a;
      EXPECT_EQ(d[a].d3, 0.0) << a;
    }
  }
}

// A path of length 0 has a stencil step of 0: the sample index is then taken
// without dividing by the step, also for a position just off the path.
TEST_F(PathConstrainsTest, ZeroLengthPathPicksItsSampleWithoutDividingByTheStep) {
  AxisPath p;
  p.length = 0.0;
  p.axes = 2;
  p.joints = [](double, double* q) {
    q[0] = 1.5;
    q[1] = -2.0;
  };
  AxisCfgs axes({{1, 10, 10, 100, 100}, {1, 10, 10, 100, 100}});
  const std::string text =
      "RawIpoIVAJ: The current command is too short to calculate the axis-geometry derivatives numerically.";
  for (const double s : {0.0, 1e-6, -1e-6}) {
    PathConstrains pc;
    pc.init(jobs_test::poseOf(p), &axes.record, p.length);
    std::array<job::AxsGeoData, 16> d{};
    jobs_test::TraceCapture traces;
    ASSERT_TRUE(pc.calcAllAxesPositionsAndDerivatives(s, d)) << s;
    EXPECT_EQ(traces.count(text), 2u) << s;
    EXPECT_EQ(d[0].pos, 1.5) << s;
    EXPECT_EQ(d[1].pos, -2.0) << s;
    for (std::size_t a = 0; a < 2; ++a) {
      EXPECT_EQ(d[a].d1, 0.0) << s;
      EXPECT_EQ(d[a].d2, 0.0) << s;
      EXPECT_EQ(d[a].d3, 0.0) << s;
    }
  }
}

// Axes that do not move along the path, or have a jerk limit of 0, do not
// bound the path.
TEST_F(PathConstrainsTest, StillAxesAndZeroJerkLimitsDoNotBound) {
  AxisPath p;
  p.length = 1.0;
  p.axes = 3;
  p.joints = [](double s, double* q) {
    q[0] = 0.2 * s * s;  // curved: second derivative 0.4
    q[1] = 7.0;          // still
    q[2] = 0.1 * s;
  };
  AxisCfgs axes({{100, 1, 1, 0, 0}, {1e-3, 1e-3, 1e-3, 1e-3, 1e-3}, {100, 1000, 1000, 1e4, 1e4}});
  const ZoneLimits cmd = bigLimits();
  TrajectoryHelper ref;
  ref.init(1.0, 0, 0, 1, 1, 1);
  PathConstrains pc;
  pc.init(jobs_test::poseOf(p), &axes.record, &cmd, 1.0, &ref);
  SinglePointData pt;
  ASSERT_TRUE(pc.calculate(0.5, pt));
  EXPECT_EQ(pt.axes[1].d1, 0.0);
  // axis 0: d1 0.2, d2 0.4 -> sqrt(1 / 0.4); its jerk limit 0 leaves the third derivative out
  EXPECT_NEAR(pt.limits.vel, std::sqrt(1.0 / 0.4), 1e-6);
  EXPECT_NEAR(pt.limits.acc, 1.0 / 0.2, 1e-6);
  EXPECT_NEAR(pt.limits.jrkAcc, 1e4 / 0.1, 1e-3) << "axis 0's jerk limit 0 is not a bound";
}

// The factor scales the bounds the axes give; where no axis bounds the path
// (all axes still) the command's limits hold, whatever the factor: times an
// infinite bound a factor of 0 would give NaN limits (an invalid operation).
TEST_F(PathConstrainsTest, FactorScalesOnlyTheBoundsTheAxesGive) {
  struct Case {
    const char* what;
    double slope;  // of axis 0; 0: all axes still
    double factor;
    double vel, acc, dec;
  };
  const ZoneLimits cmd = bigLimits();
  const Case cases[] = {
      {"still axes, factor 0", 0.0, 0.0, cmd.vel, cmd.acc, cmd.dec},
      {"still axes, factor 0.5", 0.0, 0.5, cmd.vel, cmd.acc, cmd.dec},
      {"moving axis, factor 0", 0.5, 0.0, 0.0, 0.0, 0.0},
      {"moving axis, factor 0.5", 0.5, 0.5, 0.5 * 2.0 / 0.5, 0.5 * 10.0 / 0.5, 0.5 * 20.0 / 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AxisPath p;
    p.length = 1.0;
    p.axes = 2;
    const double slope = c.slope;
    p.joints = [slope](double s, double* q) {
      q[0] = slope * s;
      q[1] = 3.0;
    };
    AxisCfgs axes({{2.0, 10.0, 20.0, 0, 0}, {1.0, 1.0, 1.0, 0, 0}});
    TrajectoryHelper ref;
    ref.init(1.0, 0, 0, 1, 1, 1);
    PathConstrains pc;
    pc.init(jobs_test::poseOf(p), &axes.record, &cmd, c.factor, &ref);
    SinglePointData pt;
    ASSERT_TRUE(pc.calculate(0.5, pt));
    EXPECT_NEAR(pt.limits.vel, c.vel, 1e-9);
    EXPECT_NEAR(pt.limits.acc, c.acc, 1e-9);
    EXPECT_NEAR(pt.limits.dec, c.dec, 1e-9);
  }
}

struct RefCase {
  double S, vs, ve, vmax, a, d;
  double accPart, constPart, decPart, startVel, endVel;
};

TEST_F(PathConstrainsTest, ReferenceProfileParts) {
  const RefCase cases[] = {
      // braking over the whole way needs only sqrt(2) at the start
      {1, 2, 0, 5, 1, 1, 0, 0, 1, std::sqrt(2.0), 0},
      // trapezoid: 0.5 up, 0.5 down at vmax 1, 1 constant
      {2, 0, 0, 1, 1, 1, 0.5, 1, 0.5, 0, 0},
      // triangle: up and down 0.5 each below vmax
      {1, 0, 0, 10, 1, 1, 0.5, 0, 0.5, 0, 0},
      // pure acceleration that cannot reach the end velocity
      {1, 0, 3, 10, 2, 2, 1, 0, 0, 0, 2},
  };
  for (const RefCase& c : cases) {
    TrajectoryHelper t;
    t.init(c.S, c.vs, c.ve, c.vmax, c.a, c.d);
    EXPECT_NEAR(job::TestAccess::getAccPart(t), c.accPart, 1e-12) << c.S << " " << c.vs;
    EXPECT_NEAR(job::TestAccess::getConstPart(t), c.constPart, 1e-12);
    EXPECT_NEAR(job::TestAccess::getDecPart(t), c.decPart, 1e-12);
    EXPECT_NEAR(t.getVel(0.0), c.startVel, 1e-12);
    EXPECT_NEAR(t.getVel(c.S), c.endVel, 1e-9);
    double last = t.getVel(0.0);
    for (int i = 1; i <= 1000; ++i) {
      const double v = t.getVel(c.S * i / 1000.0);
      EXPECT_LE(v, c.vmax + 1e-12);
      EXPECT_LE(std::fabs(v - last), 0.1) << "continuous";
      last = v;
    }
  }
}

}  // namespace
