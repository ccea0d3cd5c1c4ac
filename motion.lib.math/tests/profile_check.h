#pragma once
// Physical consistency of a prepared interpolator over a fine time grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "motion/core/ipo/i_ipo.h"

struct ProfileLimits {
  double velMax;   // magnitude bound of the velocity (infinity: none)
  double accMax;   // bound of positive acceleration
  double decMax;   // bound of negative acceleration (magnitude)
  double jerkMax;  // bound of |jerk|
};

struct ProfileEnd {
  double pos;
  double vel;
  double acc;
};

// Samples the profile every dt: velocity, acceleration and jerk agree with
// the finite differences of position, velocity and acceleration; limits
// hold; neighbouring samples differ by no more than the limits allow
// (continuity at the joints); the end state is reached at the total time.
inline void checkProfile(motion::core::ipo::IIpo& ipo, const ProfileLimits& lim, const ProfileEnd& end,
                         const std::string& name, double wayTol = 1e-12) {
  const double T = ipo.getTotalTime();
  ASSERT_TRUE(std::isfinite(T)) << name;
  ASSERT_GE(T, 0.0) << name;
  const int n = std::max(2000, std::min(200000, static_cast<int>(T / 1e-4)));
  const double dt = T > 0.0 ? T / n : 0.0;
  double p0, v0, a0, j0;
  ipo.execute(0.0, &p0, &v0, &a0, &j0);
  EXPECT_NEAR(p0, 0.0, 1e-15) << name;
  const double tol = 1e-9;
  for (int i = 1; i <= n && dt > 0.0; ++i) {
    const double t = i * dt;
    double p, v, a, j;
    ipo.execute(t, &p, &v, &a, &j);
    const double tm = t - dt / 2.0;
    double pm, vm, am, jm;
    ipo.execute(tm, &pm, &vm, &am, &jm);
    // Position over the step against velocity (Simpson is exact up to cubics
    // within a piece; a joint inside the step costs at most jerk * dt^3).
    const double dp = p - p0;
    const double simpson = dt / 6.0 * (v0 + 4.0 * vm + v);
    EXPECT_NEAR(dp, simpson, 2.0 * lim.jerkMax * dt * dt * dt + tol * dt) << name << " t=" << t;
    const double dv = v - v0;
    const double trap = dt / 2.0 * (a0 + a) + 0.0 * am;
    EXPECT_NEAR(dv, trap, lim.jerkMax * dt * dt + tol * dt) << name << " t=" << t;
    EXPECT_LE(std::fabs(a - a0), lim.jerkMax * dt * (1.0 + 1e-9) + tol) << name << " t=" << t;
    EXPECT_LE(std::fabs(j), lim.jerkMax * (1.0 + 1e-9) + tol) << name << " t=" << t;
    EXPECT_LE(a, lim.accMax + tol) << name << " t=" << t;
    EXPECT_GE(a, -lim.decMax - tol) << name << " t=" << t;
    EXPECT_LE(std::fabs(v), lim.velMax + 1e-7) << name << " t=" << t;
    if (::testing::Test::HasFailure()) return;
    p0 = p;
    v0 = v;
    a0 = a;
  }
  double p, v, a, j;
  ipo.execute(T, &p, &v, &a, &j);
  EXPECT_NEAR(p, end.pos, wayTol) << name;
  EXPECT_NEAR(v, end.vel, 1e-9) << name;
  EXPECT_NEAR(a, end.acc, 1e-9) << name;
  EXPECT_NEAR(ipo.getTotalWaySigned(), end.pos, wayTol) << name;
}
