// Zone lists and per-axis commands shared by the zone interpolator's
// benchmarks, so that the cycle, preparation and floor figures are taken
// on the same commands.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fake_zone_manager.h"
#include "states/ipo_ivaj_test_access.h"
#include "motion/core/ipo/ipo_ivaj.h"

namespace ivaj_bench {

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;

constexpr double kCycle = 0.001;  // s
constexpr std::size_t kAxes = 64;
constexpr std::size_t kCycleLimit = 20000;

// Short zones with changing velocity limits (several zone switches per
// cycle) and a few long ones at the end, as an axis gets them on a path of
// small segments; 68 zones give 60 short and 8 long.
inline void addZoneSwitchZones(FakeZoneManager& mgr, std::size_t n = 68) {
  const std::size_t longZones = std::max<std::size_t>(2, n * 8 / 68);
  for (std::size_t i = 0; i + longZones < n; ++i) {
    const double vel = 0.6 + 0.1 * static_cast<double>((i * 7) % 5);
    mgr.addZone({0.0015 + 0.001 * static_cast<double>((i * 3) % 4), vel, 4.0, 4.0, 40.0, 40.0});
  }
  for (std::size_t i = 0; i < longZones; ++i) mgr.addZone({0.25, 1.0, 4.0, 4.0, 40.0, 40.0});
}

inline std::unique_ptr<FakeZoneManager> makeZoneSwitchZones(std::size_t n) {
  auto mgr = std::make_unique<FakeZoneManager>();
  addZoneSwitchZones(*mgr, n);
  return mgr;
}

// Long zones whose limits change little: the benign case.
inline std::unique_ptr<FakeZoneManager> makeBenignZones(std::size_t n) {
  auto mgr = std::make_unique<FakeZoneManager>();
  for (std::size_t i = 0; i < n; ++i) {
    const double vel = 1.0 + 0.5 * static_cast<double>((i * 7) % 5);
    const double len = 0.2 + 0.1 * static_cast<double>((i * 3) % 4);
    mgr->addZone({len, vel, 4.0, 4.0, 40.0, 40.0});
  }
  return mgr;
}

// Lowers the limits ahead while cruising and prepares again (outside the
// cycle). The zone the axis is in keeps its limits but is planned anew
// with them: its limit trajectory now comes down to the lowered limit at
// its end, the axis lies above it and the brake state takes over. (Kept
// as it was, it would still end at the old velocity, above the next
// zone's limit, and its end conditions could not be prepared.) The first
// failed step's result, else IVAJ_OK.
inline MotionResult reduceLimitsAhead(IpoIVAJ& ipo, FakeZoneManager& mgr, double vel) {
  const double pos = IpoIVAJTestAccess::actual(ipo).pos;
  for (Zone* z : mgr.zones()) {
    if (z->limits.wayEnd <= pos) continue;
    if (z->limits.wayStart >= pos) z->limits.velMax = vel;
    z->limitTrajectory = TrajectoryData{};
    z->phaseEndCond = PhaseEndCond{};
    z->additional = AdditionalZoneData{};
  }
  const MotionResult prepared = ipo.prepare();
  if (ipoFailed(prepared)) return prepared;
  const MotionResult ends = ipo.calcPhaseEndCond();
  return ipoFailed(ends) ? ends : IVAJ_OK;
}

// Way a jerk-limited braking from cruising at `vel` down to `reducedVel`
// takes with the deceleration `dec` and the jerk `jerk`.
inline double brakingWay(double vel, double reducedVel, double dec, double jerk) {
  return (vel * vel - reducedVel * reducedVel) / (2.0 * dec) + (vel + reducedVel) * dec / (2.0 * jerk);
}
// Margin on either side of the window in which the limits fall.
inline constexpr double BRAKE_WINDOW_MARGIN = 0.002;

// The zone that holds `pos`, null past the last one.
inline const Zone* zoneAt(FakeZoneManager& mgr, double pos) {
  for (const Zone* z : mgr.zones()) {
    if (pos >= z->limits.wayStart && pos < z->limits.wayEnd) return z;
  }
  return nullptr;
}

// Results of an axis that was to brake and never found the room to, or
// that entered the zones of the lowered limit above it.
inline constexpr MotionResult BRAKING_NEVER_STARTED = 0xF0FF0B0Eu;
inline constexpr MotionResult BRAKING_TOO_LATE = 0xF0FF0B0Fu;

struct Xorshift {
  std::uint64_t s;
  double next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
  }
};

// Command of axis k: kind k % 3, zone switches, braking (the limits ahead
// fall while cruising) or 3 to 6 zones with a velocity limit each. With
// ownCommand every axis draws its own zones (seeded by k) of that kind;
// without, the zone-switch and the braking axes all run one and the same
// command, so their zone switches land in the same cycles.
struct AxisCommand {
  bool brakes = false;
  double brakeAt = 1.1;      // way at which the limits ahead fall
  double reducedVel = 0.3;   // their new velocity limit
};

// Zones of one random scale with every limit drawn per zone (seeded): the
// kind of list a kinematics path of mixed segments gives.
inline std::unique_ptr<FakeZoneManager> makeScaledZones(std::size_t n, std::uint64_t seed) {
  Xorshift rng{seed};
  auto range = [&rng](double lo, double hi) { return lo + (hi - lo) * rng.next(); };
  auto mgr = std::make_unique<FakeZoneManager>();
  const double sWay = std::pow(10.0, range(-2.0, 1.0));
  const double tScale = std::pow(10.0, range(-0.5, 0.5));
  const double sVel = sWay / tScale, sAcc = sVel / tScale, sJrk = sAcc / tScale;
  for (std::size_t i = 0; i < n; ++i) {
    mgr->addZone({sWay * range(0.05, 1.0), sVel * range(0.2, 1.5), sAcc * range(0.5, 4.0), sAcc * range(0.5, 4.0),
                  sJrk * range(3.0, 30.0), sJrk * range(3.0, 30.0)});
  }
  return mgr;
}

inline AxisCommand buildAxisCommand(FakeZoneManager& mgr, std::size_t k, bool ownCommand) {
  Xorshift rng{0x9E3779B97F4A7C15ull + 7919u * k};
  AxisCommand c;
  switch (k % 3) {
    case 0:
      if (!ownCommand) {
        addZoneSwitchZones(mgr);
        break;
      }
      // Short zones with changing limits, then long ones.
      for (int i = 0; i < 60; ++i) mgr.addZone({0.0015 + 0.003 * rng.next(), 0.6 + 0.4 * rng.next(), 4.0, 4.0, 40.0, 40.0});
      for (int i = 0; i < 8; ++i) mgr.addZone({0.2 + 0.1 * rng.next(), 0.8 + 0.2 * rng.next(), 4.0, 4.0, 40.0, 40.0});
      break;
    case 1:
      c.brakes = true;
      if (!ownCommand) {
        for (int i = 0; i < 6; ++i) mgr.addZone({0.5, 1.2, 4.0, 4.0, 40.0, 40.0});
        break;
      }
      for (int i = 0; i < 6; ++i) mgr.addZone({0.4 + 0.2 * rng.next(), 1.0 + 0.4 * rng.next(), 4.0, 4.0, 40.0, 40.0});
      c.brakeAt = 0.9 + 0.4 * rng.next();
      c.reducedVel = 0.2 + 0.2 * rng.next();
      break;
    default: {
      const int n = 3 + static_cast<int>(rng.next() * 4.0);
      for (int i = 0; i < n; ++i) mgr.addZone({0.1 + 0.6 * rng.next(), 0.2 + 1.0 * rng.next(), 4.0, 4.0, 40.0, 40.0});
      break;
    }
  }
  return c;
}

struct Axis {
  FakeZoneManager mgr;
  std::unique_ptr<IpoIVAJ> ipo;
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  AxisCommand cmd;
  bool reduced = false, done = false;
  double brakeEnd = 0.0;  // where the lowered limits begin
  bool braked = false;    // entered them at or below the lowered limit
  MotionResult error = 0;  // a failed step ends the axis; the run is then void
};

inline bool startAxis(Axis& a, std::size_t k, bool ownCommand) {
  a = Axis{};
  a.cmd = buildAxisCommand(a.mgr, k, ownCommand);
  a.ipo = std::make_unique<IpoIVAJ>();
  double velTop = 0.0;
  for (Zone* z : a.mgr.zones()) velTop = std::max(velTop, z->limits.velMax);
  a.ipo->setZoneManager(&a.mgr);
  a.ipo->setActCmdVelocity(velTop);
  a.ipo->setCmdMaxVelocity(velTop);
  a.ipo->setCmdMaxAcceleration(4.0);
  a.ipo->setTargetIpoDistance(a.mgr.getLastZoneOfCmd()->limits.wayEnd);
  if (ipoFailed(a.ipo->prepare()) || ipoFailed(a.ipo->calcPhaseEndCond())) return false;
  a.ipo->setStartData(0.0, 0.0, 0.0);
  return true;
}

// Outside the cycle: the limits ahead fall while the axis cruises, once it
// is past brakeAt, where it must brake hard for them; where they begin the
// axis must be at or below them. A failed preparation, or an
// axis still too fast there, ends the axis (the run is void).
inline void maybeReduce(Axis& a) {
  if (a.done || !a.cmd.brakes) return;
  if (a.reduced) {
    if (!a.braked && a.way >= a.brakeEnd) {
      a.braked = true;
      if (a.vel > a.cmd.reducedVel + 1e-6) {
        a.error = BRAKING_TOO_LATE;
        a.done = true;
      }
    }
    return;
  }
  const double pos = IpoIVAJTestAccess::actual(*a.ipo).pos;
  if (!(pos > a.cmd.brakeAt)) return;
  const Zone* zone = zoneAt(a.mgr, pos);
  if (zone == nullptr) return;
  // The limits fall where the axis is already past the point at which its
  // zone's limit trajectory begins to brake for them with the zone's
  // jerk, so that it lies above that trajectory and the brake state takes
  // over, and where its emergency trajectory (1.5 times the jerk) still
  // comes down to them within the zone.
  const ZoneEffLimits& l = zone->limits;
  const double vel = IpoIVAJTestAccess::actual(*a.ipo).vel, left = l.wayEnd - pos;
  if (left > brakingWay(vel, a.cmd.reducedVel, l.decMax, l.jrkDecMax) - BRAKE_WINDOW_MARGIN) return;
  if (left < brakingWay(vel, a.cmd.reducedVel, l.decMax, 1.5 * l.jrkDecMax) + BRAKE_WINDOW_MARGIN) return;
  a.reduced = true;
  a.brakeEnd = l.wayEnd;
  const MotionResult r = reduceLimitsAhead(*a.ipo, a.mgr, a.cmd.reducedVel);
  if (ipoFailed(r)) {
    a.error = r;
    a.done = true;
  }
}

inline void stepAxis(Axis& a) {
  if (a.done) return;
  double step = kCycle;
  const MotionResult r = a.ipo->executeIncr(step, a.way, a.vel, a.acc, a.jrk, DONT_BRAKE);
  if (r != IVAJ_OK) a.done = true;
  if (ipoFailed(r)) {
    a.error = r;
  } else if (a.done && a.cmd.brakes && !a.reduced) {
    a.error = BRAKING_NEVER_STARTED;
  }
}

}  // namespace ivaj_bench
