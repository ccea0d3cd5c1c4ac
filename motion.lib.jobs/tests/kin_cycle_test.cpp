// A kinematics group's cycle on a buffered line, over the Cartesian
// fall-back and the real SCARA, for three and six axes: every cycle's
// interpolated length, joints and positions per coordinate system are,
// bit for bit, those of the interpolator, the geometry and the
// transformation called directly; the move ends once, at its length, and
// raises no floating-point flag.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kin_group_fixture.h"
#include "motion/core/ipo/ipo_factory.h"
#include "testing/alloc_counter.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using jobs_test::KinGroup;
using jobs_test::KinGroupSetup;
using jobs_test::Trafo;

std::uint64_t bitsOf(double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// FNV-1a over the bits of what a cycle hands on.
struct Digest {
  std::uint64_t h{0xcbf29ce484222325ULL};
  void add(double v) {
    std::uint64_t b = bitsOf(v);
    for (int i = 0; i < 8; ++i) {
      h ^= (b & 0xFFu);
      h *= 0x100000001b3ULL;
      b >>= 8;
    }
  }
};

#define EXPECT_SAME_BITS(a, b) EXPECT_EQ(bitsOf(a), bitsOf(b)) << #a " = " << (a) << ", " #b " = " << (b)

// The interpolation job's planning, done by hand on an interpolator of its own.
std::unique_ptr<ipo::IIpo> referenceIpo(const cmd::DynamicLimitsT& l, double length) {
  std::unique_ptr<ipo::IIpo> vaj(getIpo(ipo::IPO_KIND_VAJ));
  vaj->setCmdMaxJerkAcc(l.jerkAcc);
  vaj->setCmdMaxJerkDec(l.jerkDec);
  vaj->setCmdMaxAcceleration(l.acc);
  vaj->setCmdMaxDeceleration(l.dec);
  vaj->setCmdMaxVelocity(l.vel);
  vaj->setEndVelocity(0.0);
  vaj->setStartVelocity(0.0);
  vaj->setActCmdVelocity(1.0 * vaj->getCmdMaxVelocity());
  vaj->setTargetIpoDistance(length - 0.0);
  vaj->activateRecalculation();
  vaj->setStartVelocity(0.0);
  vaj->setStartAcceleration(0.0);
  EXPECT_FALSE(isMotionFailure(vaj->prepare()));
  return vaj;
}

class KinCycleTest : public testing_support::FpCleanTest {};

TEST_F(KinCycleTest, EveryCycleEqualsTheDirectCalculationBitForBit) {
  struct Case {
    const char* name;
    Trafo trafo;
    int axes;
  };
  const Case cases[] = {
      {"fall-back, 3 axes", Trafo::Fallback, 3},
      {"fall-back, 6 axes", Trafo::Fallback, 6},
      {"SCARA, 3 axes", Trafo::Scara, 3},
      {"SCARA, 6 axes", Trafo::Scara, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KinGroupSetup setup;
    setup.axes = c.axes;
    setup.trafo = c.trafo;
    setup.x = 0.3;
    setup.y = -0.4;
    setup.addAxes = 0.2;
    auto group = std::make_unique<KinGroup>(setup);
    if (c.trafo == Trafo::Fallback) {
      group->kin.dirs[1] = -1;  // a reversed Y axis
      group->fallback.initCartesianSimpleTrafo();
    }
    double length = 0.0;
    ASSERT_EQ(group->geometryRead->get()->getGeoIpoLength(length), 0u);
    ASSERT_GT(length, 0.25);
    auto vaj = referenceIpo(setup.limits, length);
    const double total = vaj->getTotalTime();

    // The SCARA called directly, from the same start.
    std::shared_ptr<joint_trafo::IJointTrafo> scara;
    joint_trafo::CmdLocalData local;
    if (c.trafo == Trafo::Scara) {
      IAmCreatable* made = nullptr;
      ASSERT_EQ(group->factory->createObj("Scara_LinearAxisFlange", ObjFactoryType::JOINT_TRANSFORMATION, made),
                0x150000u);
      scara.reset(dynamic_cast<joint_trafo::IJointTrafo*>(made));
      ASSERT_NE(scara, nullptr);
      ASSERT_EQ(scara->init(group->params), 0x170000u);
      const auto start = group->kinData.getIpoPos();
      ASSERT_EQ(scara->cmdInit(start.data(), {}, local), 0x170000u);
    }

    Digest digest;
    double t = 0.0;
    int finished = 0;
    int cycles = 0;
    for (; cycles < 5000 && finished == 0; ++cycles) {
      const JobResult r = group->cycle();
      ASSERT_FALSE(isMotionFailure(r)) << std::hex << r << " in cycle " << cycles;
      t += group->kin.cycleTime;
      double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
      ASSERT_FALSE(isMotionFailure(vaj->execute(t, &p, &v, &a, &j)));
      const double s = group->ipoLength->get();
      EXPECT_SAME_BITS(s, 0.0 + p);

      // The geometry's pose at that length, through the transformation.
      cmd::KinPose pose;
      ASSERT_EQ(group->geometryRead->get()->getGeoKinPoseFromIpoParam(s, pose, PATH_REF_START), 0u);
      cmd::KinPose joints = pose;
      if (c.trafo == Trafo::Fallback) {
        for (std::size_t i = 0; i < 16; ++i) {
          const double f = group->kin.dirs[i] == -1 ? -1.0 : 1.0;
          joints.addAxes[i] = f * pose.addAxes[i];
        }
        for (int k = 0; k < 3; ++k) {
          const double f = group->kin.dirs[k] == -1 ? -1.0 : 1.0;
          joints.addAxes[static_cast<std::size_t>(k)] = f * pose.pos[k];
        }
      } else {
        ASSERT_EQ(scara->bwdTrafo(pose, joints, local, nullptr), 0x170000u);
        for (std::size_t i = 0; i < 16; ++i) joints.addAxes[i] = 1.0 * (joints.addAxes[i] + 0.0);
      }
      const cmd::KinPose& published = group->joints();
      for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_SAME_BITS(published.addAxes[i], joints.addAxes[i]);
        digest.add(published.addAxes[i]);
      }
      // No chain publishes machine, world or product coordinates here:
      // all three are the joints.
      const auto mcs = group->kinData.getIpoMcsPos();
      const auto wcs = group->kinData.getIpoWcsPos();
      const auto pcs = group->kinData.getIpoPcsPos();
      for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_SAME_BITS(mcs[i], joints.addAxes[i]);
        EXPECT_SAME_BITS(wcs[i], mcs[i]);
        EXPECT_SAME_BITS(pcs[i], mcs[i]);
      }
      const data::IpoKinAdditionalDataT add = group->kin.data.getIpoAdditionalData();
      EXPECT_SAME_BITS(add.distFromStart, std::min(length, s));
      EXPECT_SAME_BITS(add.distToTarget, std::max(length - s, 0.0));
      EXPECT_SAME_BITS(add.timeFromStart, 0.0 + std::min(t, total));
      EXPECT_SAME_BITS(add.timeToTarget, std::max(total - t, 0.0));
      digest.add(s);
      digest.add(add.distFromStart);
      digest.add(add.timeToTarget);
      if (r == JOB_FINISHED) {
        ++finished;
        EXPECT_NEAR(s, length, 1e-12);
        const double rest = t - total;
        EXPECT_SAME_BITS(group->kin.remaining, rest <= group->kin.cycleTime ? rest : 0.0);
      } else {
        EXPECT_EQ(r, JOB_OK);
        EXPECT_EQ(group->kin.remaining, 0.0);
      }
    }
    EXPECT_EQ(finished, 1) << "the move ends once";
    EXPECT_GT(cycles, 100);
    std::printf("[ digest   ] %s: %d cycles, %016llx\n", c.name, cycles, static_cast<unsigned long long>(digest.h));
  }
}

// A whole move, every cycle included, without a heap allocation.
TEST_F(KinCycleTest, AWholeMoveAllocatesNothing) {
  for (Trafo trafo : {Trafo::Fallback, Trafo::Scara}) {
    for (int axes : {3, 6}) {
      KinGroupSetup setup;
      setup.axes = axes;
      setup.trafo = trafo;
      setup.x = 0.3;
      setup.y = 0.4;
      setup.addAxes = 0.2;
      auto group = std::make_unique<KinGroup>(setup);
      const std::uint64_t before = testing_support::threadAllocationCount();
      JobResult r = JOB_OK;
      int cycles = 0;
      while (r == JOB_OK && cycles < 5000) {
        r = group->cycle();
        ++cycles;
      }
      const std::uint64_t allocations = testing_support::threadAllocationCount() - before;
      EXPECT_EQ(r, JOB_FINISHED) << axes << " axes";
      EXPECT_EQ(allocations, 0u) << axes << " axes, " << cycles << " cycles";
    }
  }
}

// A flag raised by a job of the group stops the cycle with that job named,
// also from inside the geometry list the cycle runs.
TEST_F(KinCycleTest, AFlagRaisedInTheGeometryListNamesItsJob) {
  KinGroupSetup setup;
  setup.x = 0.3;
  setup.y = 0.4;
  auto group = std::make_unique<KinGroup>(setup);
  ASSERT_EQ(group->cycle(), JOB_OK);
  static volatile double zero = 0.0;
  static volatile double sink = 0.0;
  (void)sink;
  ASSERT_EQ(group->cmd.geometry.addJob([] { sink = 1.0 / zero; return JOB_OK; }, "Raise::divide()",
                                       SectionNameList::g_geometryACSTrafo.id),
            0u);
  EXPECT_EQ(group->cycle(), JOB_E_FPU_DIV_BY_ZERO);
  EXPECT_EQ(group->cmd.geometry.getErrJobName(), "Raise::divide()");
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
}

}  // namespace
