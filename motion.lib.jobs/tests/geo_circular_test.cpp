#include "motion/core/job/geometry/geo_circular.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "circle_fixture.h"
#include "geo_test_support.h"
#include "circle_test_access.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace {

using namespace geo_test;
using circle_test::Circle2dJobs;
using circle_test::Circle3d;
using circle_test::pairs;

// A 2D circle checked by its CHECK_GEO job on a command of the given type.
struct Circle2d {
  JobObjGeo2dCircularPos c;
  CircleDiag diag;
  std::array<std::uint8_t, 3> plane{0, 1, 2};
  std::unique_ptr<Circle2dJobs> jobs;
  JobResult init(const Eigen::Vector3d& s, const Eigen::Vector3d& e, const cmd::CmdCircleData& d, std::uint32_t type) {
    c.setPosCapInfo(cmd::PosCap::POS_3D);
    c.setGeoPosStart(s);
    c.setGeoPosEnd(e);
    jobs = std::make_unique<Circle2dJobs>(c, type, plane);
    return jobs->check(d, diag);
  }
  // The SAFE_ZONE_MOD job on these check lines.
  JobResult chords(std::vector<ChordLine>& lines) { return jobs->chords(lines, diag); }
};

class Circle2dTest : public testing_support::FpCleanTest {};

TEST_F(Circle2dTest, RandomArcsKeepRadiusUnitTangentAndLength) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  std::uniform_real_distribution<double> ang(0.1, 6.0);
  for (int k = 0; k < 30; ++k) {
    const Eigen::Vector3d centre(u(rng), u(rng), 0.0);
    const double r = 0.5 + std::fabs(u(rng));
    const double a0 = u(rng);
    const double a1 = a0 + ang(rng);
    const double rev = static_cast<double>(k % 3);
    const bool helix = k % 2 == 1;
    const Eigen::Vector3d s = centre + r * Eigen::Vector3d(std::cos(a0), std::sin(a0), 0.0) + Eigen::Vector3d(0, 0, 1);
    Eigen::Vector3d e = centre + r * Eigen::Vector3d(std::cos(a1), std::sin(a1), 0.0) + Eigen::Vector3d(0, 0, 1);
    if (helix) e.z() += u(rng);
    Circle2d c;
    ASSERT_EQ(c.init(s, e,
                     pairs({{centre.x(), CIRCLE_CP_X, kCircleAttrAbsolute},
                            {centre.y(), CIRCLE_CP_Y, kCircleAttrAbsolute},
                            {rev, CIRCLE_REV, 0}}),
                     KIN_CMD_CIRCLE_2D_CCW),
              0u)
        << c.diag.text;
    double len = 0.0;
    c.c.getGeoParamMax(len);
    const double arc = (a1 - a0 + 2.0 * M_PI * rev) * r;
    const double height = e.z() - s.z();
    EXPECT_NEAR(len, std::hypot(arc, height), 1e-9);
    Eigen::Vector3d p;
    c.c.getGeoPos(0.0, p, PATH_REF_START);
    EXPECT_NEAR((p - s).norm(), 0.0, 1e-9);
    c.c.getGeoPos(len, p, PATH_REF_START);
    EXPECT_NEAR((p - e).norm(), 0.0, 1e-9);
    // Integrated arc length and the other invariants at sampled points.
    double integrated = 0.0;
    Eigen::Vector3d prev = s;
    const int n = 2000;
    for (int i = 1; i <= n; ++i) {
      const double t = len * i / n;
      c.c.getGeoPos(t, p, PATH_REF_START);
      integrated += (p - prev).norm();
      prev = p;
      if (i % 100 == 0) {
        EXPECT_NEAR(std::hypot(p.x() - centre.x(), p.y() - centre.y()), r, 1e-9);
        EXPECT_NEAR(p.z() - s.z(), height * t / len, 1e-9);
        Eigen::Vector3d d1, d2, d3, lo, hi;
        c.c.getGeoPosDeriv(t, d1, math::DERIV_1, PATH_REF_START);
        EXPECT_NEAR(d1.norm(), 1.0, 1e-12);
        const double h = 1e-5;
        for (int order = 1; order <= 3; ++order) {
          c.c.getGeoPosDeriv(t - h, lo, static_cast<DerivOrder>(order - 1), PATH_REF_START);
          c.c.getGeoPosDeriv(t + h, hi, static_cast<DerivOrder>(order - 1), PATH_REF_START);
          c.c.getGeoPosDeriv(t, d2, static_cast<DerivOrder>(order), PATH_REF_START);
          EXPECT_NEAR((d2 - (hi - lo) / (2 * h)).norm(), 0.0, 1e-5) << order;
        }
        (void)d3;
      }
    }
    EXPECT_NEAR(integrated, len, 1e-5 * len);
  }
}

TEST_F(Circle2dTest, FullTurnsAndTheHelixExample) {
  struct Case {
    Eigen::Vector3d s, e;
    double rev;
    std::uint32_t type;
    double length;
  };
  const double tau = 2.0 * M_PI;
  const Case cases[] = {
      {{1, 0, 0}, {1, 0, 0}, 0.0, KIN_CMD_CIRCLE_2D_CCW, tau},
      {{1, 0, 0}, {1, 0, 0}, 1.0, KIN_CMD_CIRCLE_2D_CCW, tau},
      {{1, 0, 0}, {1, 0, 0}, 2.0, KIN_CMD_CIRCLE_2D_CW, 2 * tau},
      {{1, 0, 0}, {0, 1, 0}, 1.0, KIN_CMD_CIRCLE_2D_CCW, tau + tau / 4},
      {{1, 0, 0}, {0, 1, 0}, 0.0, KIN_CMD_CIRCLE_2D_CW, 3 * tau / 4},
      {{1, 0, 0}, {1, 0, 2}, 0.0, KIN_CMD_CIRCLE_2D_CCW, std::sqrt(tau * tau + 4)},
  };
  for (const auto& k : cases) {
    Circle2d c;
    ASSERT_EQ(c.init(k.s, k.e,
                     pairs({{0.0, CIRCLE_CP_X, kCircleAttrAbsolute}, {0.0, CIRCLE_CP_Y, kCircleAttrAbsolute},
                            {k.rev, CIRCLE_REV, 0}}),
                     k.type),
              0u);
    double len = 0.0;
    c.c.getGeoPosPathLength(len);
    EXPECT_NEAR(len, k.length, 1e-12);
  }
}

// A kinematics of X and Y only gives its Z as a NaN marker: the geometry
// is computed before the circle data take the plane (the helix is still
// on) and again after; neither raises a flag, and the half turn has its
// length without height.
TEST_F(Circle2dTest, AnUnformedNormalCoordinateIsNoHeight) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  JobObjGeo2dCircularPos c;
  CircleDiag diag;
  c.setPosCapInfo(cmd::PosCap::POS_XY);
  c.setGeoPosStart(Eigen::Vector3d(0.01, 0.005, nan));
  c.setGeoPosEnd(Eigen::Vector3d(0.03, 0.005, nan));
  double before = -1.0;
  c.getGeoParamMax(before);
  EXPECT_EQ(before, 0.0);
  Circle2dJobs jobs(c, KIN_CMD_CIRCLE_2D_CW);
  ASSERT_EQ(jobs.check(pairs({{0.02, CIRCLE_CP_X, kCircleAttrAbsolute}, {0.005, CIRCLE_CP_Y, kCircleAttrAbsolute}}),
                       diag),
            0u)
      << diag.text;
  double len = 0.0;
  c.getGeoParamMax(len);
  EXPECT_NEAR(len, M_PI * 0.01, 1e-12);
  Eigen::Vector3d mid = Eigen::Vector3d::Zero();
  c.getGeoPos(len / 2.0, mid, PATH_REF_START);
  EXPECT_NEAR(mid.x(), 0.02, 1e-12);
  EXPECT_NEAR(mid.y(), 0.015, 1e-12) << "clockwise from the left through the top";
}

TEST_F(Circle2dTest, CentreFromRadius) {
  struct Case {
    double radius;
    std::uint32_t type;
    Eigen::Vector3d centre;
    double length;
  };
  // Chord from (1, 0) to (-1, 0) of half length 1.
  const Case cases[] = {
      {1.0, KIN_CMD_CIRCLE_2D_CCW, {0, 0, 0}, M_PI},
      {1.0 + 4e-5, KIN_CMD_CIRCLE_2D_CW, {0, 0, 0}, M_PI * (1.0 + 4e-5)},
      {1.0 - 4e-7, KIN_CMD_CIRCLE_2D_CW, {0, 0, 0}, M_PI * (1.0 - 4e-7)},
      {std::sqrt(2.0), KIN_CMD_CIRCLE_2D_CCW, {0, -1, 0}, M_PI / 2 * std::sqrt(2.0)},
      {-std::sqrt(2.0), KIN_CMD_CIRCLE_2D_CCW, {0, 1, 0}, 3 * M_PI / 2 * std::sqrt(2.0)},
      {std::sqrt(2.0), KIN_CMD_CIRCLE_2D_CW, {0, 1, 0}, M_PI / 2 * std::sqrt(2.0)},
  };
  for (const auto& k : cases) {
    Circle2d c;
    ASSERT_EQ(c.init({1, 0, 0}, {-1, 0, 0}, pairs({{k.radius, CIRCLE_RADIUS, 0}}), k.type), 0u) << k.radius;
    Eigen::Vector3d centre;
    c.c.getCenterPoint(centre);
    EXPECT_NEAR((centre - k.centre).norm(), 0.0, 1e-12) << k.radius;
    double len = 0.0;
    c.c.getGeoParamMax(len);
    EXPECT_NEAR(len, k.length, 1e-9) << k.radius;
    Eigen::Vector3d p;
    c.c.getGeoPos(len, p, PATH_REF_START);
    EXPECT_NEAR((p - Eigen::Vector3d(-1, 0, 0)).norm(), 0.0, 1e-4) << k.radius;
  }
}

// The end position by the capability's coordinates; a coordinate of any
// size is written whole.
TEST_F(Circle2dTest, JobStringListsTheEndByTheCapability) {
  JobObjGeo2dCircularPos c;
  c.setGeoPosEnd({1.5, 2.0, -3.25});
  c.setPosCapInfo(static_cast<cmd::PosCap>(5));
  EXPECT_EQ(c.getJobString(), "geo2dCircularPos(X=1.500000,Z=-3.250000)");
  c.setPosCapInfo(static_cast<cmd::PosCap>(2));
  EXPECT_EQ(c.getJobString(), "geo2dCircularPos(Y=2.000000)");
  c.setGeoPosEnd({1e300, 0.0, 0.0});
  c.setPosCapInfo(static_cast<cmd::PosCap>(1));
  char whole[400];
  std::snprintf(whole, sizeof whole, "%f", 1e300);
  EXPECT_EQ(c.getJobString(), std::string("geo2dCircularPos(X=") + whole + ")");
}

TEST_F(Circle2dTest, ErrorsOfTheCircleData) {
  struct Case {
    const char* name;
    Eigen::Vector3d s, e;
    cmd::CmdCircleData data;
    std::uint32_t type;
    std::uint32_t detail;
    JobResult result;
    const char* text;
  };
  const Case cases[] = {
      {"radius after radius", {1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_RADIUS, 0}, {1, CIRCLE_RADIUS, 0}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B3u, 0xF0000004u, "Inconsistent meaning: RADIUS"},
      {"centre after radius", {1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_RADIUS, 0}, {0, CIRCLE_CP_X, 2}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B3u, 0xF0000004u, "Inconsistent meaning: CP_X"},
      {"centre twice", {1, 0, 0}, {0, 1, 0}, pairs({{0, CIRCLE_CP_Y, 2}, {0, CIRCLE_CP_Y, 2}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B3u, 0xF0000004u, "Inconsistent meaning: CP_Y"},
      {"REV twice", {1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_REV, 0}, {2, CIRCLE_REV, 0}}), KIN_CMD_CIRCLE_2D_CW,
       0x0C5604B3u, 0xF0000004u, ""},
      {"REV fractional", {1, 0, 0}, {0, 1, 0}, pairs({{1.5, CIRCLE_REV, 0}}), KIN_CMD_CIRCLE_2D_CW, 0x0C5604B7u,
       0xF0000016u, "invalid value: 2.000000"},
      {"REV negative", {1, 0, 0}, {0, 1, 0}, pairs({{-1, CIRCLE_REV, 0}}), KIN_CMD_CIRCLE_2D_CW, 0x0C5604B7u,
       0xF0000016u, "invalid value: -1.000000"},
      {"other meaning", {1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_IP_X, 0}}), KIN_CMD_CIRCLE_2D_CW, 0x0C5604B4u,
       0xF0000016u, ""},
      {"centre on the normal", {1, 0, 0}, {0, 1, 0},
       pairs({{0, CIRCLE_CP_X, 2}, {0, CIRCLE_CP_Y, 2}, {0, CIRCLE_CP_Z, 2}}), KIN_CMD_CIRCLE_2D_CW, 0x0C5604B4u,
       0xF0000016u, ""},
      {"radius with start equal end", {1, 0, 0}, {1, 0, 0}, pairs({{2, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CW,
       0x0C5604B8u, 0xF0000016u, "invalid value: 2.000000"},
      {"radius below half the chord", {1, 0, 0}, {-1, 0, 0}, pairs({{0.99, CIRCLE_RADIUS, 0}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B5u, 0xF0000016u, "invalid value: 0.990000"},
      {"radius 0", {1, 0, 0}, {-1, 0, 0}, pairs({{0.0, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CW, 0x0C5604B5u,
       0xF0000016u, "invalid value: 0.000000"},
      {"radius 0 then a centre", {1, 0, 0}, {-1, 0, 0}, pairs({{0.0, CIRCLE_RADIUS, 0}, {0, CIRCLE_CP_X, 2}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B3u, 0xF0000004u, "Inconsistent meaning: CP_X"},
      {"radius 0 with start equal end", {1, 0, 0}, {1, 0, 0}, pairs({{0.0, CIRCLE_RADIUS, 0}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B8u, 0xF0000016u, "invalid value: 0.000000"},
      {"radius NaN", {1, 0, 0}, {-1, 0, 0}, pairs({{std::nan(""), CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CW,
       0x0C5604B7u, 0xF0000016u, "invalid value: 0.000000"},
      // A value that is no number is refused where it would be taken; a pair
      // refused before that gets its own diagnosis.
      {"centre infinite", {1, 0, 0}, {-1, 0, 0}, pairs({{HUGE_VAL, CIRCLE_CP_X, 2}}), KIN_CMD_CIRCLE_2D_CW,
       0x0C5604B7u, 0xF0000016u, "invalid value: 0.000000"},
      {"REV NaN", {1, 0, 0}, {1, 0, 0}, pairs({{0, CIRCLE_CP_X, 2}, {0, CIRCLE_CP_Y, 2}, {std::nan(""), CIRCLE_REV, 0}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B7u, 0xF0000016u, "invalid value: 0.000000"},
      {"other meaning NaN", {1, 0, 0}, {0, 1, 0}, pairs({{std::nan(""), CIRCLE_IP_X, 0}}), KIN_CMD_CIRCLE_2D_CW,
       0x0C5604B4u, 0xF0000016u, ""},
      {"radius NaN after radius", {1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_RADIUS, 0}, {std::nan(""), CIRCLE_RADIUS, 0}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B3u, 0xF0000004u, "Inconsistent meaning: RADIUS"},
      {"centre NaN after radius", {1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_RADIUS, 0}, {std::nan(""), CIRCLE_CP_Y, 2}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B3u, 0xF0000004u, "Inconsistent meaning: CP_Y"},
      {"REV infinite after REV", {1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_REV, 0}, {-HUGE_VAL, CIRCLE_REV, 0}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B3u, 0xF0000004u, ""},
      {"centre not equidistant", {1, 0, 0}, {0, 1.001, 0}, pairs({{0, CIRCLE_CP_X, 2}, {0, CIRCLE_CP_Y, 2}}),
       KIN_CMD_CIRCLE_2D_CW, 0x0C5604B6u, 0xF0000016u, "invalid value: 0.001000"},
      {"missing parameters", {1, 0, 0}, {0, 1, 0}, pairs({}), KIN_CMD_CIRCLE_2D_CW, 0x0C5604B3u, 0xF0000016u,
       "missing circle parameters"},
      {"not a 2D circle", {1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_3D, 0x0C5604B2u,
       0xF000001Cu, ""},
  };
  for (const auto& k : cases) {
    Circle2d c;
    EXPECT_EQ(c.init(k.s, k.e, k.data, k.type), k.result) << k.name;
    EXPECT_TRUE(c.diag.set) << k.name;
    EXPECT_EQ(c.diag.mainCode, 0x090F201Fu) << k.name;
    EXPECT_EQ(c.diag.detailCode, k.detail) << k.name;
    EXPECT_EQ(c.diag.text, k.text) << k.name;
  }
  // More pairs than the record holds are never read.
  cmd::CmdCircleData tooMany = pairs({{1, CIRCLE_RADIUS, 0}});
  tooMany.count = 9;
  Circle2d c;
  EXPECT_EQ(c.init({1, 0, 0}, {0, 1, 0}, tooMany, KIN_CMD_CIRCLE_2D_CW), 0xF0000016u);
  // A radius of 0 on a chord within the radius check's slack is taken: a
  // path of length 0 that does not move.
  Circle2d tiny;
  EXPECT_EQ(tiny.init({0, 0, 0}, {1e-7, 0, 0}, pairs({{0.0, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CW), 0u);
  EXPECT_FALSE(tiny.diag.set);
  bool moves = true;
  tiny.c.getFlagPosMove(moves);
  EXPECT_FALSE(moves);
  // Plane without a second coordinate.
  Circle2d noPlane;
  noPlane.plane = {0, kPlaneIdxNone, 2};
  EXPECT_EQ(noPlane.init({1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CW), 0xF000001Cu);
  EXPECT_EQ(noPlane.diag.detailCode, 0x0C5604B1u);
}

// A path that does not move gives its start for the position, from either
// end, and zero for every derivative, whatever the output held.
TEST_F(Circle2dTest, APathThatDoesNotMoveGivesItsStart) {
  Circle2d c;
  ASSERT_EQ(c.init({1, 2, 3}, {1 + 1e-7, 2, 3}, pairs({{0.0, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CW), 0u);
  bool moves = true;
  c.c.getFlagPosMove(moves);
  ASSERT_FALSE(moves);
  const struct {
    DerivOrder order;
    PathReference ref;
    Eigen::Vector3d expected;
  } cases[] = {{math::DERIV_0, PATH_REF_START, {1, 2, 3}},
               {math::DERIV_0, PATH_REF_END, {1, 2, 3}},
               {math::DERIV_1, PATH_REF_START, {0, 0, 0}},
               {math::DERIV_2, PATH_REF_START, {0, 0, 0}},
               {math::DERIV_3, PATH_REF_END, {0, 0, 0}}};
  for (const auto& k : cases) {
    Eigen::Vector3d v(9, 9, 9);
    ASSERT_EQ(c.c.getGeoPosDeriv(0.5, v, k.order, k.ref), 0u);
    EXPECT_EQ(v, k.expected) << static_cast<int>(k.order) << ": " << v.transpose();
  }
  Eigen::Vector3d p(9, 9, 9);
  ASSERT_EQ(c.c.getGeoPos(0.25, p, PATH_REF_START), 0u);
  EXPECT_EQ(p, Eigen::Vector3d(1, 2, 3));
}

TEST_F(Circle2dTest, CentreWithinToleranceMovedOntoTheBisector) {
  Circle2d c;
  ASSERT_EQ(c.init({1, 0, 0}, {0, 1, 0}, pairs({{0.00003, CIRCLE_CP_X, 2}, {0, CIRCLE_CP_Y, 2}}),
                   KIN_CMD_CIRCLE_2D_CCW),
            0u);
  Eigen::Vector3d centre;
  c.c.getCenterPoint(centre);
  EXPECT_NEAR(centre.x(), centre.y(), 1e-15);
  double r = 0.0;
  c.c.getRadius(r);
  EXPECT_NEAR((Eigen::Vector3d(0, 1, 0) - centre).norm(), r, 1e-12);
}

TEST_F(Circle2dTest, PlaneZXMapsCoordinates) {
  Circle2d c;
  c.plane = {2, 0, 1};
  ASSERT_EQ(c.init({0, 5, 1}, {1, 5, 0}, pairs({{0, CIRCLE_CP_X, 2}, {0, CIRCLE_CP_Z, 2}}), KIN_CMD_CIRCLE_2D_CCW),
            0u);
  Eigen::Vector3d axis;
  c.c.getRotationAxis(axis);
  EXPECT_EQ(axis, Eigen::Vector3d(0, 1, 0));
  double len = 0.0;
  c.c.getGeoParamMax(len);
  Eigen::Vector3d p;
  c.c.getGeoPos(len / 2, p, PATH_REF_START);
  EXPECT_NEAR((p - Eigen::Vector3d(std::sqrt(0.5), 5, std::sqrt(0.5))).norm(), 0.0, 1e-12);
}

// The job stores start and end when the poses are known and takes the
// active plane later: the points keep their place, the arc lies in ZX.
TEST_F(Circle2dTest, PlaneTakenAfterThePointsKeepsThem) {
  JobObjGeo2dCircularPos c;
  CircleDiag diag;
  c.setPosCapInfo(cmd::PosCap::POS_3D);
  c.setGeoPosStart(Eigen::Vector3d(10, 20, 30));
  c.setGeoPosEnd(Eigen::Vector3d(10, 20, 50));
  Circle2dJobs jobs(c, KIN_CMD_CIRCLE_2D_CW, {2, 0, 1});
  ASSERT_EQ(jobs.check(pairs({{10, CIRCLE_CP_X, kCircleAttrAbsolute}, {40, CIRCLE_CP_Z, kCircleAttrAbsolute}}), diag),
            0u)
      << diag.text;
  double len = 0.0;
  c.getGeoParamMax(len);
  EXPECT_NEAR(len, M_PI * 10.0, 1e-12);
  for (double share : {0.0, 0.25, 0.5, 1.0}) {
    Eigen::Vector3d p = Eigen::Vector3d::Zero();
    c.getGeoPos(share * len, p, PATH_REF_START);
    EXPECT_NEAR(p.y(), 20.0, 1e-12) << share;
    EXPECT_NEAR(std::hypot(p.x() - 10.0, p.z() - 40.0), 10.0, 1e-9) << share;
  }
  Eigen::Vector3d s = Eigen::Vector3d::Zero();
  c.getGeoPos(0.0, s, PATH_REF_START);
  EXPECT_NEAR((s - Eigen::Vector3d(10, 20, 30)).norm(), 0.0, 1e-12);
}

TEST_F(Circle2dTest, ChordLinesKeepTheSagittaAndJoin) {
  struct Case {
    double radius;
    double rev;
  };
  // 2.5: a length that the chord count does not divide exactly in floating point.
  for (const Case k : {Case{0.0015, 0.0}, Case{0.02, 1.0}, Case{1.0, 0.0}, Case{2.5, 0.0}, Case{250.0, 2.0}}) {
    Circle2d c;
    const double r = k.radius;
    ASSERT_EQ(c.init({r, 0, 0}, {0, r, 0.5}, pairs({{0, CIRCLE_CP_X, 2}, {0, CIRCLE_CP_Y, 2}, {k.rev, CIRCLE_REV, 0}}),
                     KIN_CMD_CIRCLE_2D_CCW),
              0u);
    std::vector<ChordLine> lines(2);
    lines[1].start = Eigen::Vector3d(7, 7, 7);
    ASSERT_EQ(c.chords(lines), 0u);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().start, Eigen::Vector3d(7, 7, 7));  // the first line was replaced
    const std::vector<ChordLine> chords(lines.begin() + 1, lines.end());
    EXPECT_NEAR((chords.front().start - Eigen::Vector3d(r, 0, 0)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((chords.back().end - Eigen::Vector3d(0, r, 0.5)).norm(), 0.0, 1e-9);
    double length = 0.0;
    ASSERT_EQ(c.c.getGeoPosPathLength(length), 0u);
    const double step = length / static_cast<double>(chords.size());
    for (std::size_t i = 0; i < chords.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(chords[i].start, chords[i - 1].end);
      }
      // Every chord ends at the position of its own multiple of the step, the last one too.
      Eigen::Vector3d at = Eigen::Vector3d::Zero();
      c.c.getGeoPos(static_cast<double>(i + 1) * step, at, PATH_REF_START);
      EXPECT_EQ(chords[i].end, at) << r << " chord " << i;
      // Sagitta of the chord in the plane: r minus the distance of its midpoint to the axis.
      const Eigen::Vector3d m = (chords[i].start + chords[i].end) / 2.0;
      EXPECT_LE(r - std::hypot(m.x(), m.y()), 0.001 + 1e-12) << r;
    }
  }
}

// A radius far beyond its chord: the chords of the arc are counted without
// a floating-point fault.
TEST_F(Circle2dTest, AHugeRadiusGivesItsChordsWithoutFault) {
  Circle2d c;
  ASSERT_EQ(c.init({0, 0, 0}, {1, 0, 0}, pairs({{1e14, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CCW), 0u);
  std::vector<ChordLine> lines(1);
  ASSERT_EQ(c.chords(lines), 0u);
  ASSERT_EQ(lines.size(), 1u);
  // At this radius the arc is only as exact as the centre's rounding.
  EXPECT_NEAR((lines[0].end - Eigen::Vector3d(1, 0, 0)).norm(), 0.0, 0.1);
}

TEST_F(Circle2dTest, TooManyChordLinesRefusedAndNothingChanged) {
  Circle2d c;
  const double r = 1e6;
  ASSERT_EQ(c.init({r, 0, 0}, {r, 0, 0}, pairs({{0, CIRCLE_CP_X, 2}, {0, CIRCLE_CP_Y, 2}, {50, CIRCLE_REV, 0}}),
                   KIN_CMD_CIRCLE_2D_CCW),
            0u);
  std::vector<ChordLine> lines(1);
  // A full resource (the data layer's code), not wrong circle data: no diagnosis of the data.
  EXPECT_EQ(c.chords(lines), 0x80010018u);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_FALSE(c.diag.set);
}

class Circle3dTest : public testing_support::FpCleanTest {};

// All three coordinates of the end, whatever the capability, each whole.
TEST_F(Circle3dTest, JobStringListsTheWholeEnd) {
  JobObjGeo3dCircularPos c;
  c.setPosCapInfo(static_cast<cmd::PosCap>(5));
  c.setGeoPosEnd({1.5, -2.0, 3.25});
  EXPECT_EQ(c.getJobString(), "geo3dCircularPos(X=1.500000,Y=-2.000000,Z=3.250000)");
  c.setGeoPosEnd({-1e300, 1e300, 0.0});
  char big[400];
  std::snprintf(big, sizeof big, "%f", 1e300);
  EXPECT_EQ(c.getJobString(), std::string("geo3dCircularPos(X=-") + big + ",Y=" + big + ",Z=0.000000)");
}

TEST_F(Circle3dTest, RandomArcsThroughTheIntermediatePoint) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int k = 0; k < 30; ++k) {
    const Eigen::Vector3d centre(3 * u(rng), 3 * u(rng), 3 * u(rng));
    const Eigen::Vector3d n = Eigen::Vector3d(u(rng), u(rng), u(rng)).normalized();
    const Eigen::Vector3d e1 = n.unitOrthogonal();
    const Eigen::Vector3d e2 = n.cross(e1);
    const double r = 0.2 + 2.0 * std::fabs(u(rng));
    const double a0 = 0.0, ai = 0.5 + std::fabs(u(rng)), ae = ai + 0.5 + 2.0 * std::fabs(u(rng));
    auto at = [&](double a) { return Eigen::Vector3d(centre + r * (std::cos(a) * e1 + std::sin(a) * e2)); };
    Circle3d circle;
    JobObjGeo3dCircularPos& c = circle.c;
    const Eigen::Vector3d ip = at(ai);
    ASSERT_EQ(circle.init(at(a0), at(ae), pairs({{ip.x(), CIRCLE_IP_X, 0}, {ip.y(), CIRCLE_IP_Y, 0}, {ip.z(), CIRCLE_IP_Z, 0}})),
              0u);
    double len = 0.0;
    ASSERT_EQ(c.getGeoParamMax(len), 0u);
    EXPECT_NEAR(len, (ae - a0) * r, 1e-9);
    double radius = 0.0;
    c.getRadius(radius);
    EXPECT_NEAR(radius, r, 1e-9);
    Eigen::Vector3d p;
    c.getGeoPos(0.0, p, PATH_REF_START);
    EXPECT_NEAR((p - at(a0)).norm(), 0.0, 1e-9);
    c.getGeoPos(len, p, PATH_REF_START);
    EXPECT_NEAR((p - at(ae)).norm(), 0.0, 1e-9);
    c.getGeoPos((ai - a0) * r, p, PATH_REF_START);
    EXPECT_NEAR((p - ip).norm(), 0.0, 1e-9);
    for (double t : {0.2 * len, 0.7 * len}) {
      Eigen::Vector3d d, lo, hi;
      c.getGeoPos(t, p, PATH_REF_START);
      EXPECT_NEAR((p - centre).norm(), r, 1e-9);
      for (int order = 1; order <= 3; ++order) {
        c.getGeoPosDeriv(t - 1e-5, lo, static_cast<DerivOrder>(order - 1), PATH_REF_START);
        c.getGeoPosDeriv(t + 1e-5, hi, static_cast<DerivOrder>(order - 1), PATH_REF_START);
        c.getGeoPosDeriv(t, d, static_cast<DerivOrder>(order), PATH_REF_START);
        EXPECT_NEAR((d - (hi - lo) / 2e-5).norm(), 0.0, 1e-4 / (r * r * r)) << order;
      }
    }
  }
}

// A kinematics of X and Y only gives its Z as a NaN marker: the arc through
// the programmed point at Z 0 is planned without a flag.
TEST_F(Circle3dTest, AnUnformedCoordinateLiesAtZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Circle3d circle;
  JobObjGeo3dCircularPos& c = circle.c;
  c.setPosCapInfo(cmd::PosCap::POS_XY);
  ASSERT_EQ(circle.init(Eigen::Vector3d(0.01, 0.005, nan), Eigen::Vector3d(0.03, 0.005, nan),
                        pairs({{0.02, CIRCLE_IP_X, 0}, {0.015, CIRCLE_IP_Y, 0}, {0.0, CIRCLE_IP_Z, 0}})),
            0u)
      << circle.detail();
  double len = 0.0;
  ASSERT_EQ(c.getGeoParamMax(len), 0u);
  EXPECT_NEAR(len, M_PI * 0.01, 1e-12);
  Eigen::Vector3d mid = Eigen::Vector3d::Zero();
  c.getGeoPos(len / 2.0, mid, PATH_REF_START);
  EXPECT_NEAR((mid - Eigen::Vector3d(0.02, 0.015, 0.0)).norm(), 0.0, 1e-12);
}

// Far from the origin the turned points lose their common height to
// rounding: refused with the trace whose three height markers are written
// as they stand, since they are no conversions and take no argument.
TEST_F(Circle3dTest, PointsOutOfOnePlaneAfterTurningAreRefusedWithTheirTrace) {
  // Notes the diagnosis in force when each trace line is written: the
  // diagnosis comes first, then the trace.
  struct DiagAtTrace : jobs_test::TraceCapture {
    const dia::IDia* dia = nullptr;
    std::vector<std::uint32_t> detailAtTrace;
    common::log::trace::CommonResult logRealTimeVaList(std::uint32_t code,
                                                       const common::log::trace::LogParameters* p,
                                                       va_list args) override {
      detailAtTrace.push_back(dia != nullptr ? dia->getDetailedDiagCode() : 0u);
      return TraceCapture::logRealTimeVaList(code, p, args);
    }
  };
  DiagAtTrace traces;
  Circle3d circle;
  traces.dia = &circle.k.kin.diag;
  JobObjGeo3dCircularPos& c = circle.c;
  c.setPosCapInfo(cmd::PosCap::POS_3D);
  ASSERT_EQ(circle.init(Eigen::Vector3d(1e9, 0.0, 3e8), Eigen::Vector3d(-1e9, 7.0, -4e8),
                        pairs({{1.0, CIRCLE_IP_X, 0}, {1e9, CIRCLE_IP_Y, 0}, {1e8, CIRCLE_IP_Z, 0}})),
            0u)
      << circle.detail();
  double len = -1.0;
  EXPECT_EQ(c.getGeoParamMax(len), 0xF000000Du);
  EXPECT_EQ(len, -1.0);
  EXPECT_EQ(circle.k.kin.diag.getMainDiagCode(), 0x090F2011u);
  EXPECT_EQ(circle.detail(), 0x0C57010Du);
  const auto* line = traces.find("Error from calcGeoData()");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text,
            "Error from calcGeoData(), errorCode: 0xf000000d, z-value in circle plane: startPos2D=%, intermPos2D=%, "
            "endPos2D=%");
  const std::vector<jobs_test::TraceCapture::Line> all = traces.lines();
  ASSERT_EQ(all.size(), traces.detailAtTrace.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].text.find("Error from calcGeoData()") != std::string::npos) {
      EXPECT_EQ(traces.detailAtTrace[i], 0x0C57010Du) << "the diagnosis is set before the trace";
    }
  }
}

TEST_F(Circle3dTest, DirectionFromThePointOrderAndErrors) {
  struct Case {
    const char* name;
    Eigen::Vector3d s, e;
    cmd::CmdCircleData data;
    JobResult result;
    std::uint32_t detail;
    RotationDirection dir;
  };
  const Case cases[] = {
      {"ccw", {1, 0, 0}, {-1, 0, 0}, pairs({{0, CIRCLE_IP_X, 0}, {1, CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}}), 0u, 0u,
       ROT_DIR_CCW},
      {"cw", {1, 0, 0}, {-1, 0, 0}, pairs({{0, CIRCLE_IP_X, 0}, {-1, CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}}), 0u, 0u,
       ROT_DIR_CW},
      {"incremental", {1, 0, 0}, {-1, 0, 0}, pairs({{-1, CIRCLE_IP_X, 1}, {1, CIRCLE_IP_Y, 1}, {0, CIRCLE_IP_Z, 1}}),
       0u, 0u, ROT_DIR_CCW},
      {"missing coordinate", {1, 0, 0}, {-1, 0, 0}, pairs({{0, CIRCLE_IP_X, 0}, {1, CIRCLE_IP_Y, 0}}), 0xF000000Au,
       0x0C5604B3u, ROT_DIR_NONE},
      {"coordinate twice", {1, 0, 0}, {-1, 0, 0},
       pairs({{0, CIRCLE_IP_X, 0}, {0, CIRCLE_IP_X, 0}, {1, CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}}), 0xF0000009u,
       0x0C5604B3u, ROT_DIR_NONE},
      {"other meaning", {1, 0, 0}, {-1, 0, 0}, pairs({{1, CIRCLE_RADIUS, 0}}), 0xF0000004u, 0x0C5604B4u,
       ROT_DIR_NONE},
      {"no data", {1, 0, 0}, {-1, 0, 0}, pairs({}), 0xF0000016u, 0x0C5604B4u, ROT_DIR_NONE},
      // A value that is no number would give an arc of NaN centre and length.
      {"value not a number", {1, 0, 0}, {-1, 0, 0},
       pairs({{0, CIRCLE_IP_X, 0}, {std::nan(""), CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}}), 0xF0000004u, 0x0C5604B4u,
       ROT_DIR_NONE},
      {"incremental value infinite", {1, 0, 0}, {-1, 0, 0},
       pairs({{-1, CIRCLE_IP_X, 1}, {1, CIRCLE_IP_Y, 1}, {-HUGE_VAL, CIRCLE_IP_Z, 1}}), 0xF0000004u, 0x0C5604B4u,
       ROT_DIR_NONE},
  };
  for (const auto& k : cases) {
    Circle3d circle;
    JobObjGeo3dCircularPos& c = circle.c;
    EXPECT_EQ(circle.init(k.s, k.e, k.data), k.result) << k.name;
    EXPECT_EQ(circle.detail(), k.detail) << k.name;
    if (k.result == 0u) {
      RotationDirection d = ROT_DIR_NONE;
      ASSERT_EQ(c.getRotationDir(d), 0u);
      EXPECT_EQ(d, k.dir) << k.name;
      double len = 0.0;
      c.getGeoParamMax(len);
      EXPECT_NEAR(len, M_PI, 1e-12) << k.name;
      // In a plane parallel to X/Y nothing is turned, whether the normal
      // points up (clockwise) or down (counter-clockwise).
      Eigen::Vector3d axis(7, 7, 7);
      ASSERT_EQ(c.getRotationAxis(axis), 0u);
      EXPECT_EQ(axis, Eigen::Vector3d::Zero()) << k.name;
      Eigen::Vector3d mid = Eigen::Vector3d::Zero();
      ASSERT_EQ(c.getGeoPos(len / 2.0, mid, PATH_REF_START), 0u);
      EXPECT_NEAR((mid - Eigen::Vector3d(0, k.dir == ROT_DIR_CCW ? 1 : -1, 0)).norm(), 0.0, 1e-12) << k.name;
      Eigen::Vector3d centre(7, 7, 7);
      c.getCenterPoint(centre);
      EXPECT_NEAR(centre.norm(), 0.0, 1e-12) << k.name;
    }
  }
  Circle3d stillCircle;
  JobObjGeo3dCircularPos& still = stillCircle.c;
  EXPECT_EQ(stillCircle.init({0, 0, 0}, {0, 0, 0}, pairs({})), 0u);
  bool moves = true;
  EXPECT_EQ(still.getFlagPosMove(moves), 0u);
  EXPECT_FALSE(moves);
  EXPECT_EQ(still.setRadius(1.0), 0xF000001Cu);
  EXPECT_EQ(still.setCenterPoint(Eigen::Vector3d::Zero()), 0xF000001Cu);
}

// The CHECK_GEO job only stores the point; the points are checked when the
// geometry is first asked for, which reports on the kinematics.
TEST_F(Circle3dTest, EqualOrCollinearPointsRefusedWhenTheGeometryIsAsked) {
  struct Case {
    const char* name;
    Eigen::Vector3d s, i, e;
    std::uint32_t detail;
  };
  const Case cases[] = {
      {"start equals intermediate", {1, 0, 0}, {1, 0, 0}, {3, 0, 0}, 0x0C5604B4u},
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0x0C5604B9u},
      {"intermediate beyond the end", {0, 0, 0}, {3, 0, 0}, {1, 0, 0}, 0x0C5604B9u},
      {"small points within 1e-10 of the line", {0, 0, 0}, {1e-6, 5e-11, 0}, {2e-6, 0, 0}, 0x0C5604B9u},
  };
  for (const auto& k : cases) {
    Circle3d circle;
    ASSERT_EQ(circle.init(k.s, k.e, pairs({{k.i.x(), CIRCLE_IP_X, 0}, {k.i.y(), CIRCLE_IP_Y, 0}, {k.i.z(), CIRCLE_IP_Z, 0}})),
              0u)
        << k.name;
    EXPECT_EQ(circle.detail(), 0u) << k.name;
    double len = 0.0;
    EXPECT_EQ(circle.c.getGeoParamMax(len), 0xF0000004u) << k.name;
    EXPECT_EQ(circle.k.kin.diag.getMainDiagCode(), 0x090F201Fu) << k.name;
    EXPECT_EQ(circle.detail(), k.detail) << k.name;
    bool moves = true;
    EXPECT_EQ(circle.c.getFlagPosMove(moves), 0xF0000004u) << "not cleared on failure: " << k.name;
  }
  // Off the line by more than the tolerance: a circle of a large radius,
  // which runs almost straight from start to end.
  Circle3d wide;
  ASSERT_EQ(wide.init({0, 0, 0}, {2e3, 0, 0}, pairs({{1e3, CIRCLE_IP_X, 0}, {1e-9, CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}})),
            0u);
  double len = 0.0;
  ASSERT_EQ(wide.c.getGeoParamMax(len), 0u);
  EXPECT_NEAR(len, 2e3, 1.0);
  // After the direction is fixed a new end that makes the points collinear is refused too.
  Circle3d fixed;
  ASSERT_EQ(fixed.init({1, 0, 0}, {-1, 0, 0}, pairs({{0, CIRCLE_IP_X, 0}, {1, CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}})), 0u);
  ASSERT_EQ(fixed.c.getGeoParamMax(len), 0u);
  fixed.c.setGeoPosEnd({-1, 2, 0});
  Eigen::Vector3d p;
  EXPECT_EQ(fixed.c.getGeoPos(0.1, p, PATH_REF_START), 0xF0000004u);
  EXPECT_EQ(fixed.detail(), 0x0C5604B9u);
}

// Derived data are computed when asked for and again only after a change:
// the setters count, setDirty only marks.
TEST_F(Circle3dTest, DerivedDataFollowTheSetters) {
  Circle3d circle;
  JobObjGeo3dCircularPos& c = circle.c;
  const std::uint32_t before = c.getConsistencyCounter();
  ASSERT_EQ(circle.init({1, 0, 0}, {-1, 0, 0}, pairs({{0, CIRCLE_IP_X, 0}, {1, CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}})), 0u);
  EXPECT_EQ(c.getConsistencyCounter(), before + 3u) << "start, end and the point";
  double r = -1.0;
  EXPECT_EQ(c.getRadius(r), 0u);
  EXPECT_EQ(r, 0.0) << "the radius is stored, not computed";
  double len = 0.0;
  ASSERT_EQ(c.getGeoPosPathLength(len), 0u);
  EXPECT_NEAR(len, M_PI, 1e-12);
  c.getRadius(r);
  EXPECT_NEAR(r, 1.0, 1e-12);
  // The direction stays; a new end moves the arc.
  c.setGeoPosEnd({0, -1, 0});
  EXPECT_EQ(c.getConsistencyCounter(), before + 4u);
  ASSERT_EQ(c.getGeoPosPathLength(len), 0u);
  EXPECT_NEAR(len, 1.5 * M_PI, 1e-12);
  EXPECT_EQ(c.setDirty(), 0u);
  EXPECT_EQ(c.getConsistencyCounter(), before + 4u);
  RotationDirection d = ROT_DIR_NONE;
  ASSERT_EQ(c.getRotationDir(d), 0u);
  EXPECT_EQ(d, ROT_DIR_CCW);
}

// Asked for its length before the CHECK_GEO job has read the intermediate
// point, the arc is not yet there: no arc through a point it does not know
// (here the origin, on the line from start to end) is refused or kept. The
// job then moves the counter, and the next reader gets the circle.
TEST_F(Circle3dTest, ALengthAskedBeforeThePointIsKnownIsTakenAgainAfterIt) {
  Circle3d circle;
  JobObjGeo3dCircularPos& c = circle.c;
  circle.k.circle.set(pairs({{0, CIRCLE_IP_X, 0}, {1, CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}}));
  ASSERT_EQ(circle.k.publish(false), 0u);
  ASSERT_EQ(c.registerOutputs(&circle.k.handler), 0u);
  ASSERT_EQ(c.registerInputs(&circle.k.handler), 0u);
  c.setGeoPosStart({1, 0, 0});
  c.setGeoPosEnd({-1, 0, 0});
  double early = -1.0;
  ASSERT_EQ(c.getGeoPosPathLength(early), 0u) << "no refusal of an arc through a point not yet read";
  EXPECT_EQ(early, 0.0);
  EXPECT_EQ(circle.detail(), 0u) << "no diagnosis";
  const std::uint32_t counter = c.getConsistencyCounter();
  JobList prep;
  ASSERT_EQ(c.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
  ASSERT_EQ(prep.runAllJobs(), 0u);
  EXPECT_NE(c.getConsistencyCounter(), counter) << "a reader of the earlier length learns of the change";
  double len = 0.0;
  ASSERT_EQ(c.getGeoPosPathLength(len), 0u);
  EXPECT_NEAR(len, M_PI, 1e-12);
  RotationDirection d = ROT_DIR_NONE;
  ASSERT_EQ(c.getRotationDir(d), 0u);
  EXPECT_EQ(d, ROT_DIR_CCW);
  EXPECT_EQ(circle.detail(), 0u);
}

}  // namespace

namespace {
// A reader that took the path length before the circle data were checked
// (start and end known, the circle not yet) learns from the consistency
// counter that the geometry changed, and then reads the circle's length.
TEST_F(Circle2dTest, CheckedCircleDataAreSeenByAReaderOfTheEarlierLength) {
  Circle2d k;
  k.c.setPosCapInfo(cmd::PosCap::POS_3D);
  k.c.setGeoPosStart({1, 0, 0});
  k.c.setGeoPosEnd({0, 1, 0});
  double before = -1.0;
  ASSERT_EQ(k.c.getGeoPosPathLength(before), 0u);
  const std::uint32_t counter = k.c.getConsistencyCounter();
  Circle2dJobs jobs(k.c, KIN_CMD_CIRCLE_2D_CCW);
  ASSERT_EQ(jobs.check(pairs({{1, CIRCLE_RADIUS, 0}}), k.diag), 0u);
  EXPECT_NE(k.c.getConsistencyCounter(), counter);
  double after = 0.0;
  ASSERT_EQ(k.c.getGeoPosPathLength(after), 0u);
  EXPECT_NEAR(after, M_PI / 2.0, 1e-12);
  EXPECT_NE(after, before);
}
}  // namespace

namespace {
// Only the start, end, centre and radius setters count as a change of the
// geometry; the derived data follow at the first use after one of them.
TEST_F(Circle2dTest, SettersCountAChangeAndTheNextUseRecomputes) {
  JobObjGeo2dCircularPos c;
  EXPECT_EQ(c.getConsistencyCounter(), 0u);
  EXPECT_EQ(c.getGeoPosPathType(), 2u);
  c.setPosCapInfo(cmd::PosCap::POS_3D);
  EXPECT_EQ(c.setDirty(), 0u);
  EXPECT_EQ(c.getConsistencyCounter(), 0u) << "neither the capability nor setDirty is a change";
  c.setGeoPosStart({1, 0, 0});
  c.setGeoPosEnd({0, 1, 0});
  EXPECT_EQ(c.getConsistencyCounter(), 2u);
  CircleDiag diag;
  Circle2dJobs jobs(c, KIN_CMD_CIRCLE_2D_CCW);
  ASSERT_EQ(jobs.check(pairs({{1, CIRCLE_RADIUS, 0}}), diag), 0u);
  const std::uint32_t checked = c.getConsistencyCounter();
  double len = 0.0;
  ASSERT_EQ(c.getGeoParamMax(len), 0u);
  EXPECT_NEAR(len, M_PI / 2.0, 1e-12);
  EXPECT_EQ(c.getConsistencyCounter(), checked) << "reading changes nothing";
  // A new end on the same circle: the next query gives the new arc.
  c.setGeoPosEnd({-1, 0, 0});
  EXPECT_EQ(c.getConsistencyCounter(), checked + 1);
  Eigen::Vector3d p = Eigen::Vector3d::Zero();
  ASSERT_EQ(c.getGeoPos(0.0, p, PATH_REF_END), 0u);
  EXPECT_NEAR((p - Eigen::Vector3d(-1, 0, 0)).norm(), 0.0, 1e-12);
  ASSERT_EQ(c.getGeoPosPathLength(len), 0u);
  EXPECT_NEAR(len, M_PI, 1e-12);
  c.setRadius(2.0);
  EXPECT_EQ(c.getConsistencyCounter(), checked + 2);
  ASSERT_EQ(c.getGeoParamMax(len), 0u);
  EXPECT_NEAR(len, 2.0 * M_PI, 1e-12) << "the arc of the new radius about the same centre";
}
}  // namespace

namespace {
// A plane without a normal coordinate: a derivative has nothing to say about
// that axis, so it is 0 there and not whatever the caller's vector held; a
// position keeps the caller's value in it.
TEST_F(Circle2dTest, DerivativeIsZeroAlongAMissingNormal) {
  Circle2d k;
  k.plane = {0, 1, kPlaneIdxNone};
  ASSERT_EQ(k.init({1, 0, 0}, {0, 1, 0}, pairs({{1, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CCW), 0u) << k.diag.text;
  double len = 0.0;
  ASSERT_EQ(k.c.getGeoParamMax(len), 0u);
  ASSERT_NEAR(len, M_PI / 2.0, 1e-12);
  const double s = len / 2.0;
  const double h = std::sqrt(0.5);
  const struct {
    DerivOrder order;
    Eigen::Vector3d expected;
  } cases[] = {{math::DERIV_0, {h, h, 7.0}},
               {math::DERIV_1, {-h, h, 0.0}},
               {math::DERIV_2, {-h, -h, 0.0}},
               {math::DERIV_3, {h, -h, 0.0}},
               {static_cast<DerivOrder>(4), {0.0, 0.0, 0.0}}};
  for (const auto& c : cases) {
    Eigen::Vector3d v(7.0, 7.0, 7.0);
    ASSERT_EQ(k.c.getGeoPosDeriv(s, v, c.order, PATH_REF_START), 0u);
    EXPECT_NEAR((v - c.expected).norm(), 0.0, 1e-12) << static_cast<int>(c.order) << ": " << v.transpose();
  }
}
}  // namespace

namespace {
// A radius within the slack above half the chord puts the centre on the
// chord's midpoint, so the arc at s = 0 lies up to 5e-5 beside the start:
// the chain of check lines still begins at the start position itself.
TEST_F(Circle2dTest, ChordChainBeginsAtTheStartPosition) {
  Circle2d c;
  ASSERT_EQ(c.init({0, 0, 0}, {2, 0, 0}, pairs({{1.00004, CIRCLE_RADIUS, 0}}), KIN_CMD_CIRCLE_2D_CCW), 0u)
      << c.diag.text;
  Eigen::Vector3d atZero = Eigen::Vector3d::Zero();
  ASSERT_EQ(c.c.getGeoPos(0.0, atZero, PATH_REF_START), 0u);
  ASSERT_GT((atZero - Eigen::Vector3d::Zero()).norm(), 3e-5) << "the case needs an arc that starts beside the start";
  std::vector<ChordLine> lines(1);
  ASSERT_EQ(c.chords(lines), 0u);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front().start, Eigen::Vector3d::Zero());
  EXPECT_EQ(lines[1].start, lines[0].end);
}

// Without circle data the arc length is still the angle between start and
// end about the centre times the radius: a radius set afterwards and a new
// end give that arc.
TEST_F(Circle2dTest, ACircleWithoutCircleDataTakesTheArcOfItsRadius) {
  Circle2d c;
  ASSERT_EQ(c.init({1, 0, 0}, {1, 0, 0}, pairs({}), KIN_CMD_CIRCLE_2D_CCW), 0u);
  double len = -1.0;
  ASSERT_EQ(c.c.getGeoPosPathLength(len), 0u);
  EXPECT_EQ(len, 0.0);
  c.c.setRadius(2.0);
  c.c.setGeoPosEnd({0, 1, 0});
  ASSERT_EQ(c.c.getGeoPosPathLength(len), 0u);
  EXPECT_NEAR(len, M_PI, 1e-12) << "a quarter turn of radius 2";
}

// More pairs than the record holds are never read: refused as a meaning
// the 3D circle does not take.
TEST_F(Circle3dTest, MorePairsThanTheRecordHoldsAreRefused) {
  cmd::CmdCircleData data = pairs({{0, CIRCLE_IP_X, 0}, {1, CIRCLE_IP_Y, 0}, {0, CIRCLE_IP_Z, 0}});
  data.count = kCircleMaxPairs + 1;
  Circle3d circle;
  EXPECT_EQ(circle.init({1, 0, 0}, {-1, 0, 0}, data), 0xF0000004u);
  EXPECT_EQ(circle.detail(), 0x0C5604B4u);
}

// The 3D chain of check lines begins at the stored start position itself,
// not at the arc turned into its plane and back.
TEST_F(Circle3dTest, ChordChainBeginsAtTheStartPosition) {
  circle_test::CircleCommand k(KIN_CMD_CIRCLE_3D);
  k.circle.set(pairs({{0.3, CIRCLE_IP_X, 0}, {1.1, CIRCLE_IP_Y, 0}, {0.7, CIRCLE_IP_Z, 0}}));
  k.lines.getRef().lines.resize(1);
  ASSERT_EQ(k.publish(true), 0u);
  JobObjGeo3dCircularPos c;
  ASSERT_EQ(c.registerOutputs(&k.handler), 0u);
  ASSERT_EQ(c.registerInputs(&k.handler), 0u);
  const Eigen::Vector3d s(1.3, 0.1, 0.2);
  const Eigen::Vector3d e(-0.9, 0.4, 0.6);
  c.setGeoPosStart(s);
  c.setGeoPosEnd(e);
  JobList prep;
  ASSERT_EQ(c.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
  ASSERT_EQ(prep.runAllJobs(), 0u);
  const auto& lines = k.lines.get().lines;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front().start.pos, s);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].start.pos, lines[i - 1].end.pos) << i;
  }
  EXPECT_NEAR((lines.back().end.pos - e).norm(), 0.0, 1e-9);
}
}  // namespace
