// A sweep of seeded and random commands, each prepared and run to its end:
// every command's set-points (each cycle's way, velocity, acceleration and
// jerk, to the bit) and its preparation's answers and zone count are
// hashed and compared with the hashes recorded when the free state's
// deceleration models came to keep to their own steps. Set
// IVAJ_SETPOINTS_RECORD=1 to print the table anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_zone_manager.h"
#include "ivaj_motion_check.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "recording_trace.h"
#include "seeded_rng.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::Rng;
using ivaj_test::ZoneLimitSet;

namespace {

constexpr double kDt = 0.001;  // s
constexpr std::size_t kMaxCycles = 200000;

struct Command {
  std::string name;
  std::vector<ZoneLimitSet> zones;
};

// Zones of one scale, limits varied per zone.
std::vector<ZoneLimitSet> scaledZones(Rng& rng, int n) {
  std::vector<ZoneLimitSet> zones;
  const double sWay = rng.decades(-2.0, 1.0);
  const double tScale = rng.decades(-0.5, 0.5);
  const double sVel = sWay / tScale, sAcc = sVel / tScale, sJrk = sAcc / tScale;
  for (int i = 0; i < n; ++i) {
    zones.push_back({sWay * rng.range(0.05, 1.0), sVel * rng.range(0.2, 1.5), sAcc * rng.range(0.5, 4.0),
                     sAcc * rng.range(0.5, 4.0), sJrk * rng.range(3.0, 30.0), sJrk * rng.range(3.0, 30.0)});
  }
  return zones;
}

// Many short zones with changing velocity limits, then a few long ones.
std::vector<ZoneLimitSet> shortZones(Rng& rng, int n, int longOnes) {
  std::vector<ZoneLimitSet> zones;
  const double acc = rng.range(2.0, 8.0), jrk = rng.range(20.0, 80.0);
  for (int i = 0; i < n; ++i) zones.push_back({rng.range(0.0015, 0.0045), rng.range(0.6, 1.0), acc, acc, jrk, jrk});
  for (int i = 0; i < longOnes; ++i) zones.push_back({0.25, 1.0, acc, acc, jrk, jrk});
  return zones;
}

std::vector<Command> sweep() {
  std::vector<Command> cmds;
  for (int k = 0; k < 48; ++k) {
    Rng rng{0x51ED5EEDull + 977u * static_cast<std::uint64_t>(k)};
    cmds.push_back({"scaled " + std::to_string(k), scaledZones(rng, 2 + static_cast<int>(rng.uniform() * 10.0))});
  }
  for (int k = 0; k < 32; ++k) {
    Rng rng{0xA11CE5ull + 7919u * static_cast<std::uint64_t>(k)};
    cmds.push_back({"short " + std::to_string(k), shortZones(rng, 8 + static_cast<int>(rng.uniform() * 24.0), 3)});
  }
  // 100 zones of each kind.
  {
    std::vector<ZoneLimitSet> z;
    for (std::size_t i = 0; i < 92; ++i) {
      z.push_back({0.0015 + 0.001 * static_cast<double>((i * 3) % 4), 0.6 + 0.1 * static_cast<double>((i * 7) % 5),
                   4.0, 4.0, 40.0, 40.0});
    }
    for (int i = 0; i < 8; ++i) z.push_back({0.25, 1.0, 4.0, 4.0, 40.0, 40.0});
    cmds.push_back({"zone switches, 100", z});
  }
  {
    std::vector<ZoneLimitSet> z;
    for (std::size_t i = 0; i < 100; ++i) {
      z.push_back({0.2 + 0.1 * static_cast<double>((i * 3) % 4), 1.0 + 0.5 * static_cast<double>((i * 7) % 5), 4.0,
                   4.0, 40.0, 40.0});
    }
    cmds.push_back({"benign, 100", z});
  }
  for (int k = 0; k < 4; ++k) {
    Rng rng{0xC0FFEEull + 31u * static_cast<std::uint64_t>(k)};
    cmds.push_back({"scaled 100 " + std::to_string(k), scaledZones(rng, 100)});
  }
  for (int k = 0; k < 3; ++k) {
    Rng rng{0xBEEFull + 131u * static_cast<std::uint64_t>(k)};
    cmds.push_back({"short 100 " + std::to_string(k), shortZones(rng, 92, 8)});
  }
  return cmds;
}

struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFFu;
      h *= 1099511628211ull;
    }
  }
  void add(double d) { add(ivaj_test::bits(d)); }
};

// The command's zones into mgr; vel and acc the largest of their limits.
void addZones(const Command& c, FakeZoneManager& mgr, double& vel, double& acc) {
  vel = 0.0;
  acc = 0.0;
  for (const ZoneLimitSet& z : c.zones) {
    mgr.addZone(z);
    vel = std::max(vel, z.velMax);
    acc = std::max(acc, z.accMax);
  }
}

std::uint64_t runCommand(const Command& c) {
  FakeZoneManager mgr;
  double vel = 0.0, acc = 0.0;
  addZones(c, mgr, vel, acc);
  IpoIVAJ ipo;
  ipo.setZoneManager(&mgr);
  ipo.setActCmdVelocity(vel);
  ipo.setCmdMaxVelocity(vel);
  ipo.setCmdMaxAcceleration(acc);
  ipo.setTargetIpoDistance(mgr.getLastZoneOfCmd()->limits.wayEnd);
  Hash h;
  const MotionResult p = ipo.prepare();
  h.add(static_cast<std::uint64_t>(p));
  if (ipoFailed(p)) return h.h;
  const MotionResult e = ipo.calcPhaseEndCond();
  h.add(static_cast<std::uint64_t>(e));
  h.add(static_cast<std::uint64_t>(mgr.size()));
  // What the preparation left in the zones: limit trajectories and curves.
  for (Zone* z : mgr.zones()) {
    h.add(z->limits.wayEnd);
    h.add(z->limitTrajectory.velEnd);
    h.add(z->limitTrajectory.accEnd);
    for (const PhaseEnd& pe : z->phaseEndCond.phaseEnds) {
      h.add(pe.vel);
      h.add(pe.acc);
    }
    for (const PhaseEnd& pe : z->phaseEndCond.upperIpoData) {
      h.add(pe.vel);
      h.add(pe.acc);
    }
    for (const PhaseEndIpoData& l : z->phaseEndCond.lowerIpoData) {
      for (const PhaseEnd& pe : l) {
        h.add(pe.vel);
        h.add(pe.acc);
      }
    }
  }
  if (ipoFailed(e)) return h.h;
  ipo.setStartData(0.0, 0.0, 0.0);
  double way = 0.0, v = 0.0, a = 0.0, j = 0.0;
  for (std::size_t cycle = 0; cycle < kMaxCycles; ++cycle) {
    double step = kDt;
    const MotionResult r = ipo.executeIncr(step, way, v, a, j, DONT_BRAKE);
    h.add(static_cast<std::uint64_t>(r));
    h.add(step);
    h.add(way);
    h.add(v);
    h.add(a);
    h.add(j);
    if (r != IVAJ_OK) break;
  }
  return h.h;
}

// Recorded with the free state's deceleration models keeping to their own steps.
const std::uint64_t kRecorded[] = {
    0xb4ea3f57fa289d1aull,  // scaled 0
    0x38ef1da736badc55ull,  // scaled 1
    0xf0093acf276dc2b1ull,  // scaled 2
    0x686bb5b217be8218ull,  // scaled 3
    0xc6eff586f20d1097ull,  // scaled 4
    0x87152f0089ae4d25ull,  // scaled 5
    0x7bad77f0fdd6370bull,  // scaled 6
    0x4599a3b6260146e6ull,  // scaled 7
    0xc09525aaceab5f6full,  // scaled 8
    0xce13508ff0d39817ull,  // scaled 9
    0xa0e6e7f1ec44abd1ull,  // scaled 10
    0x9625e3577f5ccd6cull,  // scaled 11
    0x415a820f992867c5ull,  // scaled 12
    0xf3f77bd7014985c9ull,  // scaled 13
    0x1c528134168eb772ull,  // scaled 14
    0x43bb2c59fd0a2d1full,  // scaled 15
    0x7362008eca5858ecull,  // scaled 16
    0xec9739b9794b9081ull,  // scaled 17
    0x306f26498d5b0b2cull,  // scaled 18
    0x18ba7b28b37f1fb6ull,  // scaled 19
    0x19e799525fe5e828ull,  // scaled 20
    0x3650bd609d2dca99ull,  // scaled 21
    0x1622976150c14f4full,  // scaled 22
    0x55d5b8ff17204267ull,  // scaled 23
    0x763627ca40050445ull,  // scaled 24
    0x6fe8750cfebf6d24ull,  // scaled 25
    0xa8ae3203e4bf8a65ull,  // scaled 26
    0x2a54616cbe1416cdull,  // scaled 27
    0xf3bc009d49c31888ull,  // scaled 28
    0xda1512935055f813ull,  // scaled 29
    0x4687cd08bd88f172ull,  // scaled 30
    0x0d1a7a6baa7f9107ull,  // scaled 31
    0x6f286510c0a1e929ull,  // scaled 32
    0x00702257b7c51ad8ull,  // scaled 33
    0x07d94c5d76877c3full,  // scaled 34
    0x72e0cde93b997510ull,  // scaled 35
    0xb74d020b45b105fcull,  // scaled 36
    0xf4f866ac271232f5ull,  // scaled 37
    0x6b1c4e7a82438954ull,  // scaled 38
    0x6def7d56fb205117ull,  // scaled 39
    0x12c5e7fc69cfa102ull,  // scaled 40
    0xf05aa47f3a120534ull,  // scaled 41
    0xb8bbdc38983308cfull,  // scaled 42
    0xd8f396d32e048cc6ull,  // scaled 43
    0x58d63670ea45565cull,  // scaled 44
    0x1a05c889576ccdc3ull,  // scaled 45
    0xd98821c0f23529c4ull,  // scaled 46
    0x9f25793e2536ad75ull,  // scaled 47
    0xeb54eb20269659f7ull,  // short 0
    0x74ed5e5e87184161ull,  // short 1
    0xdeb9166679996c14ull,  // short 2
    0x873a366799ba9cefull,  // short 3
    0xa4402aa392a4a265ull,  // short 4
    0x563595e8f8368495ull,  // short 5
    0xab4177a51c0fa60eull,  // short 6
    0x655b3da542df1481ull,  // short 7
    0x16443dbae00103b4ull,  // short 8
    0xf33c4bb4855d3d9dull,  // short 9
    0x78ca0e3c7a7e32ffull,  // short 10
    0xf4847599df416820ull,  // short 11
    0x4923127b6d2f8019ull,  // short 12
    0x9d1d2b5c7a5dbdd4ull,  // short 13
    0xfe27663d7888e18aull,  // short 14
    0xb7df3cf60ccf20a9ull,  // short 15
    0x0e3757f880992980ull,  // short 16
    0x63b221edc03091a8ull,  // short 17
    0xee6996ee24b448e1ull,  // short 18
    0x78f49f38ccdfb86cull,  // short 19
    0xc35050a419b239bcull,  // short 20
    0xe9e880ce6a200d07ull,  // short 21
    0x29aae215e6acdcfeull,  // short 22
    0x7854ea2236b9a45bull,  // short 23
    0xc3416d377ef8af22ull,  // short 24
    0x33a7dfc72e83464bull,  // short 25
    0x624a2e0265a336e9ull,  // short 26
    0x3976dcea68ac4502ull,  // short 27
    0x50a6c4f2cc6a96fcull,  // short 28
    0x920d5b25183fda93ull,  // short 29
    0xd735dc84f6b5d2d8ull,  // short 30
    0xff082c4d4e3662e2ull,  // short 31
    0x559ef37250bf8a7full,  // zone switches, 100
    0xda9493e2e30b9aa6ull,  // benign, 100
    0xc78859bd4863f967ull,  // scaled 100 0
    0xc8f5f1b7eec7d851ull,  // scaled 100 1
    0x3d5ebe14d95a1aacull,  // scaled 100 2
    0x3acff3bec368e05aull,  // scaled 100 3
    0x6f79acc18bf73c56ull,  // short 100 0
    0xdc875af8389a17dcull,  // short 100 1
    0x7089a079d1b553f6ull,  // short 100 2
};

TEST(IvajPreparationSetPoints, EveryCommandKeepsItsRecordedSetPoints) {
  math_test::RecordingTraceSink quiet;
  math_test::setTraceSink(&quiet);
  const std::vector<Command> cmds = sweep();
  std::vector<std::uint64_t> hashes;
  for (const Command& c : cmds) hashes.push_back(runCommand(c));
  math_test::setTraceSink(nullptr);
  if (std::getenv("IVAJ_SETPOINTS_RECORD") != nullptr) {
    for (std::size_t i = 0; i < cmds.size(); ++i) {
      std::printf("    0x%016llxull,  // %s\n", static_cast<unsigned long long>(hashes[i]), cmds[i].name.c_str());
    }
    return;
  }
  ASSERT_EQ(std::size(kRecorded), cmds.size());
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    EXPECT_EQ(hashes[i], kRecorded[i]) << cmds[i].name;
  }
}

// The sweep's commands are also run: each stays within its limits and
// arrives, whatever its recorded preparation.
TEST(IvajPreparationSetPoints, EveryCommandRunsWithinItsLimits) {
  math_test::RecordingTraceSink quiet;
  math_test::setTraceSink(&quiet);
  for (const Command& c : sweep()) {
    FakeZoneManager mgr;
    double vel = 0.0, acc = 0.0;
    addZones(c, mgr, vel, acc);
    IpoIVAJ ipo;
    ASSERT_TRUE(ivaj_test::prepareCommand(ipo, mgr, vel, acc)) << c.name;
    const auto st = ivaj_test::runMotion(ipo, mgr, 0.002, vel, acc, 200000);
    ivaj_test::expectSound(st, mgr.getLastZoneOfCmd()->limits.wayEnd, c.name.c_str());
  }
  math_test::setTraceSink(nullptr);
}

}  // namespace
