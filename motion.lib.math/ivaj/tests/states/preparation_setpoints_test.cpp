// A sweep of seeded and random commands, each prepared and run to its end:
// every command's set-points (each cycle's way, velocity, acceleration and
// jerk, to the bit) and its preparation's answers and zone count are
// hashed and compared with the hashes recorded before the preparation was
// made faster. Set IVAJ_SETPOINTS_RECORD=1 to print the table anew.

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
#include "motion/core/math/trace_sink.h"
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

// Recorded with the preparation as it was before it was made faster.
const std::uint64_t kRecorded[] = {
    0x540a71a8a21112e8ull,  // scaled 0
    0x84e5ef2f75000999ull,  // scaled 1
    0xe9ab1a46236babd4ull,  // scaled 2
    0x965b7e7afbc32e59ull,  // scaled 3
    0x661c1244fd2df838ull,  // scaled 4
    0x7422834d1c67132bull,  // scaled 5
    0x21075dafe2e0c7b3ull,  // scaled 6
    0xfad86f1fe22fdc4aull,  // scaled 7
    0x623caeb4ea48c485ull,  // scaled 8
    0x42af58c585e60f30ull,  // scaled 9
    0x6df1ec53e965c262ull,  // scaled 10
    0x843b7b454204dd7bull,  // scaled 11
    0x77980ccd83ea41ceull,  // scaled 12
    0xb8c530896056af37ull,  // scaled 13
    0x56a90bdf635c9bcdull,  // scaled 14
    0x0eba27b22ae5300full,  // scaled 15
    0x9705cc6fd8a18709ull,  // scaled 16
    0x1ec1c9b7bbd62a43ull,  // scaled 17
    0x5390ec3cde4cd5daull,  // scaled 18
    0xc1213f05b48586d9ull,  // scaled 19
    0xa587e67fd9fea9e4ull,  // scaled 20
    0x97ec7c9f3c3305d5ull,  // scaled 21
    0xc1767164a5d8fd02ull,  // scaled 22
    0x390c7dc166ca36d1ull,  // scaled 23
    0xed47c1f4a23e6be8ull,  // scaled 24
    0xf68a59a3fc98e1ddull,  // scaled 25
    0xd9bd93fc9362a70cull,  // scaled 26
    0x81e268c3031a5be6ull,  // scaled 27
    0x23843fae124f5cb5ull,  // scaled 28
    0x68108b9046222fcdull,  // scaled 29
    0x915d1412d2b2a5f7ull,  // scaled 30
    0x19a1d1f0cccc76a6ull,  // scaled 31
    0x1adc23a1705ab3b9ull,  // scaled 32
    0x0d4c6e4e79194cbbull,  // scaled 33
    0x9c09da643b914a63ull,  // scaled 34
    0xc710241ca279c917ull,  // scaled 35
    0x2dd074f921b9c118ull,  // scaled 36
    0x8a614abf120bf0f4ull,  // scaled 37
    0x2d0edfb56a2affe6ull,  // scaled 38
    0x4d9f65f0ea42470aull,  // scaled 39
    0x8c76297b701ec033ull,  // scaled 40
    0xd4058f8a38d2e4fdull,  // scaled 41
    0x3937ee422405e126ull,  // scaled 42
    0xe582df74d8069914ull,  // scaled 43
    0x49175f418c1fd328ull,  // scaled 44
    0x10483d6353177aceull,  // scaled 45
    0x55a25062e7aaf2b1ull,  // scaled 46
    0x5ee5a4a09c165717ull,  // scaled 47
    0x6b9510e12a72b8f4ull,  // short 0
    0xcdc59faf23f50f2aull,  // short 1
    0x3ad4e1926facdecdull,  // short 2
    0x8b360954b12c3e58ull,  // short 3
    0x10e881627a78676full,  // short 4
    0x40d5b51092c992b9ull,  // short 5
    0x9b659e460717580dull,  // short 6
    0x436e208d081444bbull,  // short 7
    0x389142245e23d0d6ull,  // short 8
    0x4ea3bca7205d546bull,  // short 9
    0x92d49772293fdda8ull,  // short 10
    0x11b772e929070e17ull,  // short 11
    0x87f9b96aebc2067full,  // short 12
    0x0c2d7dffa06f98b5ull,  // short 13
    0x2f35a43856a957e4ull,  // short 14
    0x42fb559769cc8489ull,  // short 15
    0x4d373db21a94f284ull,  // short 16
    0xa93fbcae8d17a134ull,  // short 17
    0x83fe18b8f354a780ull,  // short 18
    0x8cd60ef3f7bd26b3ull,  // short 19
    0xdec92221068c4c80ull,  // short 20
    0x89792c4a4effb50eull,  // short 21
    0x7cbe554e7b60d841ull,  // short 22
    0x260485ca5c6989baull,  // short 23
    0x031e8be0ae7c83d0ull,  // short 24
    0x3df67d03360b8a19ull,  // short 25
    0xaed3f7259eb88674ull,  // short 26
    0x596215f4a7e0c45dull,  // short 27
    0x5f7ce89e52d0a202ull,  // short 28
    0x8bcf830b0d1c2a21ull,  // short 29
    0x4a12b1320262ed48ull,  // short 30
    0x615f55feef802ed9ull,  // short 31
    0x448e2b830e049232ull,  // zone switches, 100
    0x8e4463e0f9afb61full,  // benign, 100
    0x713bb9d8897beb20ull,  // scaled 100 0
    0x165bcece3995d6b0ull,  // scaled 100 1
    0x2dab9b4b4341fd18ull,  // scaled 100 2
    0xe40b8c3a2c57e5efull,  // scaled 100 3
    0x98ae0bce89cc05baull,  // short 100 0
    0xdb58dd51e668e6abull,  // short 100 1
    0xa774ddaf8b35603full,  // short 100 2
};

TEST(IvajPreparationSetPoints, EveryCommandKeepsItsRecordedSetPoints) {
  motion::core::math::RecordingTraceSink quiet;
  motion::core::math::setMathTraceSink(&quiet);
  const std::vector<Command> cmds = sweep();
  std::vector<std::uint64_t> hashes;
  for (const Command& c : cmds) hashes.push_back(runCommand(c));
  motion::core::math::setMathTraceSink(nullptr);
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
  motion::core::math::RecordingTraceSink quiet;
  motion::core::math::setMathTraceSink(&quiet);
  for (const Command& c : sweep()) {
    FakeZoneManager mgr;
    double vel = 0.0, acc = 0.0;
    addZones(c, mgr, vel, acc);
    IpoIVAJ ipo;
    ASSERT_TRUE(ivaj_test::prepareCommand(ipo, mgr, vel, acc)) << c.name;
    const auto st = ivaj_test::runMotion(ipo, mgr, 0.002, vel, acc, 200000);
    ivaj_test::expectSound(st, mgr.getLastZoneOfCmd()->limits.wayEnd, c.name.c_str());
  }
  motion::core::math::setMathTraceSink(nullptr);
}

}  // namespace
