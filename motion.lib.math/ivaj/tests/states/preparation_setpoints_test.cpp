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
    0xe770ce0cb2d94f4cull,  // scaled 0
    0x4ce47b30965ae91eull,  // scaled 1
    0x151e03a7de090a3cull,  // scaled 2
    0xa7131030d536c8b3ull,  // scaled 3
    0xc67817cff2d200a6ull,  // scaled 4
    0x87152f0089ae4d25ull,  // scaled 5
    0x3626a982329f08c9ull,  // scaled 6
    0x4599a3b6260146e6ull,  // scaled 7
    0xb79349a926d16cd8ull,  // scaled 8
    0xce13508ff0d39817ull,  // scaled 9
    0x4e20c2a5a8fbc372ull,  // scaled 10
    0x9625e3577f5ccd6cull,  // scaled 11
    0xac5497def88c8647ull,  // scaled 12
    0xf3f77bd7014985c9ull,  // scaled 13
    0x1c528134168eb772ull,  // scaled 14
    0x43bb2c59fd0a2d1full,  // scaled 15
    0x7362008eca5858ecull,  // scaled 16
    0xd912fce18ad14c23ull,  // scaled 17
    0x5b30a2ec34ee5374ull,  // scaled 18
    0x18ba7b28b37f1fb6ull,  // scaled 19
    0x19e799525fe5e828ull,  // scaled 20
    0x3650bd609d2dca99ull,  // scaled 21
    0x1622976150c14f4full,  // scaled 22
    0xdb126074211540baull,  // scaled 23
    0x3f650c7c9baefebdull,  // scaled 24
    0x6fe8750cfebf6d24ull,  // scaled 25
    0x9adbbd7dd7b9ab42ull,  // scaled 26
    0x2a54616cbe1416cdull,  // scaled 27
    0x790f12fbd810d34bull,  // scaled 28
    0xda1512935055f813ull,  // scaled 29
    0x4687cd08bd88f172ull,  // scaled 30
    0x0d1a7a6baa7f9107ull,  // scaled 31
    0xe5e98aa826ff0b83ull,  // scaled 32
    0x39dd79b61b594258ull,  // scaled 33
    0xd46efaa6e6e511b6ull,  // scaled 34
    0x1700bb7ebffe0218ull,  // scaled 35
    0xe428d984bbc8128dull,  // scaled 36
    0x972683b5162b8e14ull,  // scaled 37
    0x2e1b2b30be874a57ull,  // scaled 38
    0x6def7d56fb205117ull,  // scaled 39
    0x4ec92da670099ac9ull,  // scaled 40
    0xd4d449802afa62f8ull,  // scaled 41
    0x819ed54f3854149aull,  // scaled 42
    0xd8f396d32e048cc6ull,  // scaled 43
    0x58d63670ea45565cull,  // scaled 44
    0x4719394069c991e2ull,  // scaled 45
    0x8ef97c7713e4f3e6ull,  // scaled 46
    0x25fcdf440f90cca0ull,  // scaled 47
    0xeb54eb20269659f7ull,  // short 0
    0x74ed5e5e87184161ull,  // short 1
    0x59202d66c992d2bdull,  // short 2
    0x6c7a3bafd5299b02ull,  // short 3
    0xd8a9b48c72333778ull,  // short 4
    0x563595e8f8368495ull,  // short 5
    0x8335b0e6484dc6f3ull,  // short 6
    0x655b3da542df1481ull,  // short 7
    0x16443dbae00103b4ull,  // short 8
    0xf33c4bb4855d3d9dull,  // short 9
    0x78ca0e3c7a7e32ffull,  // short 10
    0xf4847599df416820ull,  // short 11
    0x4923127b6d2f8019ull,  // short 12
    0x9d1d2b5c7a5dbdd4ull,  // short 13
    0x894f0ea7aa74e076ull,  // short 14
    0xa83ac7248ae4643bull,  // short 15
    0x0e3757f880992980ull,  // short 16
    0x63b221edc03091a8ull,  // short 17
    0xe19e6fc387c207eaull,  // short 18
    0xa942bfe5c747cb7aull,  // short 19
    0xa6ae3ff635442257ull,  // short 20
    0xc988914e60b9e8c2ull,  // short 21
    0x29aae215e6acdcfeull,  // short 22
    0x7854ea2236b9a45bull,  // short 23
    0xea53662796ffde9eull,  // short 24
    0x78c5c337f17a75b8ull,  // short 25
    0xd8689a7639cf396eull,  // short 26
    0x70874e042f1594eeull,  // short 27
    0xe85290fe89786aeeull,  // short 28
    0x13f9dca87cc67e42ull,  // short 29
    0xd735dc84f6b5d2d8ull,  // short 30
    0xff082c4d4e3662e2ull,  // short 31
    0x559ef37250bf8a7full,  // zone switches, 100
    0xda9493e2e30b9aa6ull,  // benign, 100
    0x21729a4fd76f1c7cull,  // scaled 100 0
    0x065cbf35fdfe958full,  // scaled 100 1
    0x8cf513f9f9b61736ull,  // scaled 100 2
    0x7ad0c64c8bd742acull,  // scaled 100 3
    0xd35f11b4c3b588daull,  // short 100 0
    0x226199871c83fc6dull,  // short 100 1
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
