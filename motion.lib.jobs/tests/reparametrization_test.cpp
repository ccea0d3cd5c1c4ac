#include "motion/core/geo/reparametrization.h"

#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "motion/core/job/job_result.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using geo::Reparametrization;

// A path given by its position as a function of parameter 1 and its derivatives.
class PathFn : public geo::IReparaPoseFunction {
 public:
  using F = std::function<Eigen::Vector3d(double, int)>;
  explicit PathFn(F f) : m_f(std::move(f)) {}
  job::JobResult evalPose(double p, job::DerivOrder order, cmd::KinPose& out) override {
    out.pos = m_f(p, static_cast<int>(order));
    return job::JOB_OK;
  }

 private:
  F m_f;
};

cmd::KinPoseInfo posInfo() {
  cmd::KinPoseInfo i;
  i.posCap = cmd::PosCap::POS_3D;
  return i;
}

class ReparametrizationTest : public testing_support::FpCleanTest {};

TEST_F(ReparametrizationTest, ConstantSpeedIsLinearAndExact) {
  // A line at speed 2 over parameter 1 in [0, 3].
  PathFn line([](double p, int k) {
    const Eigen::Vector3d d(1.2, -1.6, 0.0);
    if (k == 0) return Eigen::Vector3d(d * p);
    if (k == 1) return d;
    return Eigen::Vector3d(0.0, 0.0, 0.0);
  });
  Reparametrization r;
  ASSERT_EQ(r.init(3.0, posInfo(), 1.0, line), 0u);
  EXPECT_TRUE(r.getFlagIsLinearReparametrization());
  EXPECT_DOUBLE_EQ(r.getPar2Max(), 6.0);
  EXPECT_DOUBLE_EQ(r.getPar2ByPar1(1.5), 3.0);
  for (double q : {0.0, 0.7, 3.3, 6.0}) {
    EXPECT_DOUBLE_EQ(r.getPar1ByPar2(q), q * 3.0 / 6.0);
  }
}

TEST_F(ReparametrizationTest, NonUniformSpeedGivesFullTable) {
  // Angle p + p^2 / 2 on a circle of radius 2: speed 2 (1 + p), never zero.
  PathFn circle([](double p, int k) {
    const double a = p + 0.5 * p * p;
    const double da = 1.0 + p;
    if (k == 0) return Eigen::Vector3d(2.0 * std::cos(a), 2.0 * std::sin(a), 0.0);
    return Eigen::Vector3d(-2.0 * da * std::sin(a), 2.0 * da * std::cos(a), 0.0);
  });
  Reparametrization r;
  ASSERT_EQ(r.init(2.0, posInfo(), 1.0, circle), 0u);
  EXPECT_FALSE(r.getFlagIsLinearReparametrization());
  // 1000 entries uniform in parameter 1: the relation is linear between
  // the sample points i * 2 / 999 and does not decrease.
  const double step = 2.0 / 999.0;
  for (int i = 0; i < 999; ++i) {
    const double a = r.getPar2ByPar1(i * step);
    const double b = r.getPar2ByPar1((i + 1) * step);
    ASSERT_GE(b, a) << i;
    ASSERT_NEAR(r.getPar2ByPar1((i + 0.5) * step), (a + b) / 2.0, 1e-12) << i;
  }
  // Arc length 2 * (2 + 2) = 8; chords fall short by the sampling error only.
  EXPECT_NEAR(r.getPar2Max(), 8.0, 1e-4);
  std::mt19937 rng(7u);
  std::uniform_real_distribution<double> u(0.0, 2.0);
  for (int i = 0; i < 200; ++i) {
    const double p = u(rng);
    EXPECT_NEAR(r.getPar1ByPar2(r.getPar2ByPar1(p)), p, 1e-9);
  }
  // Exact inverse of the analytic length s = 2 (p + p^2 / 2).
  for (double p : {0.25, 1.0, 1.75}) {
    EXPECT_NEAR(r.getPar1ByPar2(2.0 * (p + 0.5 * p * p)), p, 1e-4);
  }
  EXPECT_EQ(r.getPar1ByPar2(-1.0), 0.0);
  EXPECT_EQ(r.getPar1ByPar2(100.0), 2.0);
}

TEST_F(ReparametrizationTest, PointWithoutSpeedIsRefused) {
  struct Case {
    const char* name;
    PathFn::F f;
  };
  const Case cases[] = {
      {"zero speed at the middle", [](double p, int k) {
         const double x = (p - 1.0) * (p - 1.0) * (p - 1.0);
         return k == 0 ? Eigen::Vector3d(x, 0, 0) : Eigen::Vector3d(3.0 * (p - 1.0) * (p - 1.0), 0, 0);
       }},
      {"zero speed at the start", [](double p, int k) {
         return k == 0 ? Eigen::Vector3d(p * p, 0, 0) : Eigen::Vector3d(2.0 * p, 0, 0);
       }},
      {"standing still", [](double, int) { return Eigen::Vector3d(0.0, 0.0, 0.0); }},
  };
  for (const auto& c : cases) {
    PathFn f(c.f);
    Reparametrization r;
    EXPECT_EQ(r.init(2.0, posInfo(), 1.0, f), 0xF0000019u) << c.name;
  }
}

// A speed that is no number is neither at most 1e-10 nor equal to another:
// the path is sampled from its poses, and no comparison raises a flag.
TEST_F(ReparametrizationTest, SpeedNotANumberIsSampled) {
  PathFn f([](double p, int k) {
    const double d = p < 2.0 ? 1.0 : std::nan("");
    return k == 0 ? Eigen::Vector3d(p, 0, 0) : Eigen::Vector3d(d, 0, 0);
  });
  Reparametrization r;
  ASSERT_EQ(r.init(2.0, posInfo(), 1.0, f), 0u);
  EXPECT_FALSE(r.getFlagIsLinearReparametrization());
  EXPECT_NEAR(r.getPar2Max(), 2.0, 1e-12);
  EXPECT_NEAR(r.getPar1ByPar2(1.25), 1.25, 1e-12);
}

// A pose the path cannot give fails the relation with the path's code:
// a table over poses never evaluated would map lengths to nonsense.
TEST_F(ReparametrizationTest, PoseFailureIsPassedOn) {
  class Failing : public geo::IReparaPoseFunction {
   public:
    explicit Failing(job::DerivOrder order) : m_order(order) {}
    job::JobResult evalPose(double p, job::DerivOrder order, cmd::KinPose& out) override {
      if (order == m_order && p > 0.5) return 0xF000001Du;
      out.pos = order == math::DERIV_0 ? Eigen::Vector3d(p * (1.0 + p), 0, 0) : Eigen::Vector3d(1.0 + 2.0 * p, 0, 0);
      return job::JOB_OK;
    }

   private:
    job::DerivOrder m_order;
  };
  for (job::DerivOrder order : {math::DERIV_0, math::DERIV_1}) {
    Failing f(order);
    Reparametrization r;
    EXPECT_EQ(r.init(1.0, posInfo(), 1.0, f), 0xF000001Du) << static_cast<int>(order);
  }
}

TEST_F(ReparametrizationTest, DerivativeConversionFollowsTheChainRule) {
  // s(p) = 2 (p + p^2/2): ds/dp = 2 (1 + p), d2s/dp2 = 2, d3 = 0. A pose
  // derivative d1 = x' of unit length times ds/dp converts to unit length.
  PathFn circle([](double p, int k) {
    const double a = p + 0.5 * p * p;
    const double da = 1.0 + p;
    if (k == 0) return Eigen::Vector3d(2.0 * std::cos(a), 2.0 * std::sin(a), 0.0);
    return Eigen::Vector3d(-2.0 * da * std::sin(a), 2.0 * da * std::cos(a), 0.0);
  });
  Reparametrization r;
  ASSERT_EQ(r.init(2.0, posInfo(), 1.0, circle), 0u);
  for (double p : {0.3, 1.1, 1.9}) {
    const double a = p + 0.5 * p * p;
    const double da = 1.0 + p;
    job::KinPoseDerivs in;
    in.d1.emplace();
    in.d1->pos = Eigen::Vector3d(-2.0 * da * std::sin(a), 2.0 * da * std::cos(a), 0.0);
    in.d2.emplace();
    in.d2->pos = Eigen::Vector3d(-2.0 * std::sin(a) - 2.0 * da * da * std::cos(a),
                                 2.0 * std::cos(a) - 2.0 * da * da * std::sin(a), 0.0);
    in.d3.emplace();
    in.d3->pos = Eigen::Vector3d(-6.0 * da * std::cos(a) + 2.0 * da * da * da * std::sin(a),
                                 -6.0 * da * std::sin(a) - 2.0 * da * da * da * std::cos(a), 0.0);
    job::KinPoseDerivs out;
    ASSERT_EQ(r.convDerivsPar1ToDerivsPar2(in, out), 0u);
    ASSERT_TRUE(out.d1 && out.d2 && out.d3);
    // By arc length on a circle of radius 2 at angle a: tangent, curvature 1/2, jerk.
    const Eigen::Vector3d t(-std::sin(a), std::cos(a), 0.0);
    const Eigen::Vector3d n(-std::cos(a), -std::sin(a), 0.0);
    EXPECT_NEAR((out.d1->pos - t).norm(), 0.0, 1e-9) << p;
    EXPECT_NEAR((out.d2->pos - 0.5 * n).norm(), 0.0, 1e-9) << p;
    EXPECT_NEAR((out.d3->pos + 0.25 * t).norm(), 0.0, 1e-9) << p;
  }
}

TEST_F(ReparametrizationTest, ConversionErrorsAndStandingPose) {
  Reparametrization r;
  r.initLinearRepametrizationManually(2.0, 4.0, posInfo(), 1.0);
  job::KinPoseDerivs none;
  job::KinPoseDerivs out;
  EXPECT_EQ(r.convDerivsPar1ToDerivsPar2(none, out), 0xF0000016u);

  // Sampled relation with a standing first derivative: copied unchanged.
  PathFn circle([](double p, int k) {
    const double a = p + 0.5 * p * p;
    if (k == 0) return Eigen::Vector3d(std::cos(a), std::sin(a), 0);
    return Eigen::Vector3d(-std::sin(a) * (1 + p), std::cos(a) * (1 + p), 0);
  });
  ASSERT_EQ(r.init(1.0, posInfo(), 1.0, circle), 0u);
  job::KinPoseDerivs stand;
  stand.d1.emplace();
  stand.d1->pos.setZero();
  stand.d2.emplace();
  stand.d2->pos = Eigen::Vector3d(1, 2, 3);
  ASSERT_EQ(r.convDerivsPar1ToDerivsPar2(stand, out), 0u);
  ASSERT_TRUE(out.d1 && out.d2);
  EXPECT_FALSE(out.d3.has_value());
  EXPECT_EQ(out.d2->pos, Eigen::Vector3d(1, 2, 3));

  // Orders outside 1 to 3 and missing derivatives.
  Reparametrization::CalcData cache;
  double v = 0.0;
  EXPECT_EQ(r.calcDerivPar1AccordPar2(0, v, stand, cache), 0xF0000016u);
  EXPECT_EQ(r.calcDerivPar1AccordPar2(4, v, stand, cache), 0xF0000016u);
  EXPECT_EQ(r.calcDerivPar1AccordPar2(3, v, stand, cache), 0xF0000016u);
  EXPECT_EQ(r.calcDerivPar1AccordPar2(1, v, stand, cache), 0xF0000010u);

  // Without a first derivative there is no speed to take the norm of: every
  // order of both directions is refused, and the cache stays unfilled.
  job::KinPoseDerivs noFirst;
  noFirst.d2.emplace();
  noFirst.d3.emplace();
  for (std::int32_t order = 1; order <= 3; ++order) {
    Reparametrization::CalcData fresh;
    v = 7.0;
    EXPECT_EQ(r.calcDerivPar2AccordPar1(order, v, noFirst, fresh), 0xF0000016u) << order;
    EXPECT_EQ(r.calcDerivPar1AccordPar2(order, v, noFirst, fresh), 0xF0000016u) << order;
    EXPECT_FALSE(fresh.d1Valid || fresh.d2Valid) << order;
    EXPECT_EQ(v, 7.0) << order;
  }
}

// A path without length (a standing geometry) maps every position to its
// start and keeps its derivatives; dividing by its length would raise the
// division-by-zero flag in the cycle.
TEST_F(ReparametrizationTest, LinearRelationWithoutLengthStandsStill) {
  Reparametrization r;
  r.initLinearRepametrizationManually(0.0, 0.0, posInfo(), 1.0);
  EXPECT_TRUE(r.getFlagIsLinearReparametrization());
  for (double x : {0.0, 0.5, 2.0}) {
    EXPECT_EQ(r.getPar1ByPar2(x), 0.0) << x;
    EXPECT_EQ(r.getPar2ByPar1(x), 0.0) << x;
  }
  job::KinPoseDerivs in;
  in.d1.emplace();
  in.d1->pos = Eigen::Vector3d(1, 0, 0);
  in.d2.emplace();
  in.d2->pos = Eigen::Vector3d(0, 2, 0);
  job::KinPoseDerivs out;
  ASSERT_EQ(r.convDerivsPar1ToDerivsPar2(in, out), 0u);
  ASSERT_TRUE(out.d1 && out.d2);
  EXPECT_FALSE(out.d3.has_value());
  EXPECT_EQ(out.d1->pos, in.d1->pos);
  EXPECT_EQ(out.d2->pos, in.d2->pos);
}

}  // namespace
