/*
 * Exercises the path elements of the geometry jobs: straight and fifth-order positions, slerp and
 * spline orientations, and linear and fifth-order additional axes. A test sets start, end,
 * parameter length or boundary derivatives on an element, then evaluates it from either end of the
 * path and compares the result with values worked out by hand, rebuilt with Eigen or taken from
 * central differences. Standing segments, refused arguments and the result codes they give are
 * checked beside the moving cases. The consistency counter links elements to their users: a setter
 * that changes the path moves it, and GeometryHandler relies on it to know when to measure again.
 * Where jobs matter, inputs are published first, then registered, queued and run before the result
 * is read.
 */
#include "motion/core/job/geometry/geo_elements.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "geo_test_support.h"
#include "motion/core/job/geometry/geometry_handler.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/job_list.h"
#include "testing/fp_guard.h"


namespace motion::core::job {
// The settings the elements' jobs read from the kinematics.
struct GeoElementsTestAccess {
  // A template because both the slerp orientation and the linear additional axes are given their
  // factor this way.
  template <typename E>
  static void setRotToLinFactor(E& e, double f) {
    e.setRotToLinFactor(f);
  }
  // Hands back the element's own verdict, so that a refused direction can be checked as well as an
  // accepted one.
  static bool applyOriDir1D(JobObjGeoSlerpOri& s, std::uint32_t dir) { return s.applyOriDir1D(dir); }
};
}  // namespace motion::core::job

namespace {

using namespace geo_test;

// Radians per degree. The turn angles in the slerp tests are drawn in degrees, while Eigen's
// AngleAxis takes radians.
constexpr double kDeg = M_PI / 180.0;
// A quiet NaN passes through arithmetic without raising the invalid-operation flag, but an ordered
// comparison such as < with it does raise the flag.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class LinePosTest : public testing_support::FpCleanTest {};

// Runs each row through length, move flag, position and derivatives, so a new case needs a row and
// no further code.
TEST_F(LinePosTest, SegmentTable) {
  struct Case {
    cmd::PosCap cap;
    Eigen::Vector3d start, end;
    // The path parameter, counted from the end that ref names: from the start with PATH_REF_START,
    // backwards from the end with PATH_REF_END.
    double par;
    PathReference ref;
    double length;
    Eigen::Vector3d pos, dir;
    bool moves;
  };
  // The first two rows share one answer because 2.5 is the middle of a length of 5, whichever end
  // it is counted from. With POS_XY the Z values 9 and 7 count for nothing: the step (3, 4) gives
  // length 5 and Z comes out as 0. The row with an offset of 5e-10 shows that a tiny distance
  // counts as standing, with length exactly 0 and the position kept at the start even at parameter
  // 4.
  const Case cases[] = {
      {cmd::PosCap::POS_3D, {0, 0, 0}, {3, 4, 0}, 2.5, PATH_REF_END, 5.0, {1.5, 2, 0}, {0.6, 0.8, 0}, true},
      {cmd::PosCap::POS_3D, {0, 0, 0}, {3, 4, 0}, 2.5, PATH_REF_START, 5.0, {1.5, 2, 0}, {0.6, 0.8, 0}, true},
      {cmd::PosCap::POS_XY, {1, 1, 9}, {4, 5, 7}, 5.0, PATH_REF_START, 5.0, {4, 5, 0}, {0.6, 0.8, 0}, true},
      {cmd::PosCap::POS_3D, {1, 2, 3}, {1, 2, 3}, 4.0, PATH_REF_START, 0.0, {1, 2, 3}, {0, 0, 0}, false},
      {cmd::PosCap::POS_3D, {1, 2, 3}, {1, 2, 3 + 5e-10}, 4.0, PATH_REF_END, 0.0, {1, 2, 3}, {0, 0, 0}, false},
      // A length that is not a number stands at the start: a moving segment
      // of that length would give every position and direction as NaN.
      {cmd::PosCap::POS_3D, {1, 2, 3}, {kNaN, 2, 3}, 4.0, PATH_REF_START, 0.0, {1, 2, 3}, {0, 0, 0}, false},
      {cmd::PosCap::POS_XY, {1, 2, 3}, {4, kNaN, 3}, 4.0, PATH_REF_END, 0.0, {1, 2, 0}, {0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    JobObjGeoLinearPos l;
    l.setPosCapInfo(c.cap);
    l.setGeoPosStart(c.start);
    l.setGeoPosEnd(c.end);
    // Both outputs begin with a wrong value, so a getter that reports success without writing
    // anything is noticed.
    double len = -1.0;
    bool moves = !c.moves;
    ASSERT_EQ(l.getGeoParamMax(len), 0u);
    ASSERT_EQ(l.getFlagPosMove(moves), 0u);
    EXPECT_NEAR(len, c.length, 1e-15);
    EXPECT_EQ(moves, c.moves);
    Eigen::Vector3d v;
    ASSERT_EQ(l.getGeoPos(c.par, v, c.ref), 0u);
    EXPECT_NEAR((v - c.pos).norm(), 0.0, 1e-12);
    ASSERT_EQ(l.getGeoPosDeriv(c.par, v, math::DERIV_1, c.ref), 0u);
    // The parameter is the distance travelled, so the first derivative has unit length: (3, 4, 0)
    // / 5 = (0.6, 0.8, 0). A standing segment has the zero vector instead.
    EXPECT_NEAR((v - c.dir).norm(), 0.0, 1e-15);
    // A straight line has no curvature, so the higher derivatives are compared with exact zeros
    // and not within a tolerance.
    for (DerivOrder k : {math::DERIV_2, math::DERIV_3}) {
      ASSERT_EQ(l.getGeoPosDeriv(c.par, v, k, c.ref), 0u);
      EXPECT_EQ(v, Eigen::Vector3d::Zero());
    }
  }
}

// Follows the counter from its first value of 1: choosing the position capability leaves it alone,
// a new end point moves it by one, and setDirty by itself does not move it.
TEST_F(LinePosTest, CounterJobStringAndRegistration) {
  JobObjGeoLinearPos l;
  EXPECT_EQ(l.getConsistencyCounter(), 1u);
  l.setPosCapInfo(cmd::PosCap::POS_XY);
  EXPECT_EQ(l.getConsistencyCounter(), 1u);
  l.setGeoPosEnd({1, 2, 3});
  EXPECT_EQ(l.getConsistencyCounter(), 2u);
  l.setDirty();
  EXPECT_EQ(l.getConsistencyCounter(), 2u);
  // Z was set to 3 but is absent from the text, because the POS_XY capability chosen above leaves
  // it out.
  EXPECT_EQ(l.getJobString(), "geoLinPos(X=1.000000,Y=2.000000)");
  EXPECT_EQ(l.getGeoPosPathType(), 1u);
  // A null handler or job list is answered with a result code and is not dereferenced.
  EXPECT_EQ(l.registerOutputs(nullptr), 0xF0000008u);
  EXPECT_EQ(l.registerInputs(nullptr), 0xF0000008u);
  EXPECT_EQ(l.addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u);
}

// The segment adds no jobs: every list type but the pre-execution list has
// none for it; the pre-execution list and types beyond the last are refused.
TEST_F(LinePosTest, AddsNoJobsToAnyList) {
  struct Case {
    // Kept as a plain integer so that the table can hold values beyond the last list type; the
    // cast happens at the call.
    std::uint32_t type;
    std::uint32_t result;
  };
  // 9 is the last type answered with "no jobs", and 10 is the first one refused for being out of
  // range. Type 1 is refused although it lies inside the range.
  const Case cases[] = {{0, 0xF000000Fu}, {1, 0xF0000007u}, {2, 0xF000000Fu}, {5, 0xF000000Fu},
                        {9, 0xF000000Fu}, {10, 0xF0000007u}, {0xFFFFFFFFu, 0xF0000007u}};
  JobObjGeoLinearPos l;
  JobList list;
  for (const Case& c : cases) {
    EXPECT_EQ(l.addJobsToJoblist(&list, static_cast<JobListTypes>(c.type)), c.result) << c.type;
  }
}

class SlerpOriTest : public testing_support::FpCleanTest {};

// Builds an end orientation from a known axis and turn, then checks that the element finds both
// again and runs between them at a constant rate.
TEST_F(SlerpOriTest, ConstantRateAboutOneAxisWithUnitQuaternions) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Turns stay between 5 and 175 degrees: far enough from 0 to have a clear axis, and below 180 so
  // that the shorter way round is the one that was built.
  std::uniform_real_distribution<double> ang(5.0, 175.0);
  for (int c = 0; c < 20; ++c) {
    JobObjGeoSlerpOri s;
    // Gives a factor between 0.01 and 0.21. It must stay above zero because the expected rate
    // below divides by it.
    const double f = 0.01 + 0.1 * (u(rng) + 1.0);
    motion::core::job::GeoElementsTestAccess::setRotToLinFactor(s, f);
    const Eigen::Quaterniond q0(Eigen::AngleAxisd(ang(rng) * kDeg, Eigen::Vector3d(u(rng), u(rng), u(rng)).normalized()));
    const double turn = ang(rng);
    // The fixed Z part of 1 keeps the vector away from zero length before it is normalized.
    const Eigen::Vector3d axis = Eigen::Vector3d(u(rng), u(rng), 1.0).normalized();
    // The turn is multiplied from the left, so its axis is given in the fixed frame and not in the
    // frame of q0. The rate checked below is expected in that same fixed frame.
    const Eigen::Quaterniond q1 = Eigen::Quaterniond(Eigen::AngleAxisd(turn * kDeg, axis)) * q0;
    s.setGeoOriStart(q0);
    s.setGeoOriEnd(q1);
    double max = 0.0;
    ASSERT_EQ(s.getGeoParamMax(max), 0u);
    // The parameter length is the turn in degrees times the factor: a turn of 90 with a factor of
    // 0.1 gives 9. Over those 9 units the rate of kDeg / 0.1, about 0.1745, adds up to 1.571 rad,
    // which is the 90 degrees again.
    EXPECT_NEAR(max, f * turn, 1e-9);
    Eigen::Quaterniond first;
    ASSERT_EQ(s.getGeoOriDeriv(0.0, first, math::DERIV_1, PATH_REF_START), 0u);
    // The first derivative is the angular rate packed into a quaternion with w = 0, not the
    // derivative of the four coefficients.
    EXPECT_EQ(first.w(), 0.0);
    EXPECT_NEAR((first.vec().normalized() - axis).norm(), 0.0, 1e-9);
    // Rate per element parameter: rad per degree over the factor.
    EXPECT_NEAR(first.vec().norm(), kDeg / f, 1e-9);
    for (int i = 0; i <= 10; ++i) {
      const double par = max * i / 10.0;
      Eigen::Quaterniond q;
      ASSERT_EQ(s.getGeoOri(par, q, PATH_REF_START), 0u);
      EXPECT_NEAR(q.norm(), 1.0, 1e-12);
      const Eigen::Quaterniond want = Eigen::Quaterniond(Eigen::AngleAxisd(turn * kDeg * i / 10.0, axis)) * q0;
      // The angular distance ignores the sign of a quaternion. q and -q are the same rotation, so
      // comparing coefficients could fail on a correct result.
      EXPECT_NEAR(q.angularDistance(want), 0.0, 1e-9);
      Eigen::Quaterniond d;
      // Counted from the end here, while first was taken from the start. The rate is the same
      // along the whole turn, so the two must agree at each step.
      ASSERT_EQ(s.getGeoOriDeriv(par, d, math::DERIV_1, PATH_REF_END), 0u);
      EXPECT_NEAR((d.vec() - first.vec()).norm(), 0.0, 1e-9);
    }
    Eigen::Quaterniond d;
    // A moving element refuses an order above the third. The standing one in the next test accepts
    // the same value and answers with zeros.
    EXPECT_EQ(s.getGeoOriDeriv(1e-3, d, static_cast<DerivOrder>(4), PATH_REF_START), 0xF0000016u);
  }
}

// Covers the two special cases of the slerp element: equal start and end, and a turn whose sense
// is prescribed.
TEST_F(SlerpOriTest, StandingOrientationAndOneDimensionalDirection) {
  JobObjGeoSlerpOri s;
  const Eigen::Quaterniond q(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()));
  s.setGeoOriStart(q);
  s.setGeoOriEnd(q);
  bool moves = true;
  ASSERT_EQ(s.getFlagOriMove(moves), 0u);
  EXPECT_FALSE(moves);
  Eigen::Quaterniond v;
  ASSERT_EQ(s.getGeoOriDeriv(1.0, v, math::DERIV_0, PATH_REF_START), 0u);
  EXPECT_NEAR(v.angularDistance(q), 0.0, 1e-15);
  for (int k : {1, 2, 3, 4}) {
    ASSERT_EQ(s.getGeoOriDeriv(1.0, v, static_cast<DerivOrder>(k), PATH_REF_START), 0u);
    // All four coefficients must be zero, w included: a derivative at rest is not the identity
    // quaternion.
    EXPECT_EQ(v.coeffs(), Eigen::Vector4d::Zero());
  }
  // A direction needs a one-dimensional orientation.
  s.setOriCapInfo(cmd::OriCap::ORI_3D);
  // With ORI_3D the value 4 is refused while 0 is still accepted, so 0 can be passed whatever the
  // capability is.
  EXPECT_FALSE(motion::core::job::GeoElementsTestAccess::applyOriDir1D(s, 4));
  EXPECT_TRUE(motion::core::job::GeoElementsTestAccess::applyOriDir1D(s, 0));

  // 1D about Z: a 90 degree turn forced the negative way runs 270 degrees.
  JobObjGeoSlerpOri z;
  z.setOriCapInfo(cmd::OriCap::ORI_1D_Z);
  z.setGeoOriStart(Eigen::Quaterniond::Identity());
  z.setGeoOriEnd(Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ())));
  // Taken after both orientations are set, so that the increase seen below can come from the
  // direction alone.
  const std::uint32_t before = z.getConsistencyCounter();
  EXPECT_TRUE(motion::core::job::GeoElementsTestAccess::applyOriDir1D(z, 5));
  EXPECT_GT(z.getConsistencyCounter(), before);
  double max = 0.0;
  z.getGeoParamMax(max);
  // No factor was set on this element and the length equals the degrees, so the default behaves as
  // a factor of 1. The long way round is 360 - 90 = 270.
  EXPECT_NEAR(max, 270.0, 1e-9);
}

// The geometry measures the turn again only when an element's counter
// moved: a direction that lengthens the turn after the geometry measured it
// must move the counter, or the path keeps the length of the short turn.
TEST_F(SlerpOriTest, ADirectionThatLengthensTheTurnIsMeasuredAgain) {
  JobObjGeoSlerpOri s;
  s.setOriCapInfo(cmd::OriCap::ORI_1D_Z);
  GeometryHandler g;
  // The handler is given the address of s. Because s is declared first, it is destroyed after the
  // handler.
  g.setGeoOriItf(&s);
  cmd::KinPose a;
  cmd::KinPose b;
  a.ori = Eigen::Quaterniond::Identity();
  b.ori = Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()));
  ASSERT_EQ(g.setGeoKinPoseStart(a), 0u);
  ASSERT_EQ(g.setGeoKinPoseEnd(b), 0u);
  double length = 0.0;
  // This first measurement is needed for the test to mean anything: without it the handler would
  // have no length to keep, and the second call would measure afresh in any case.
  ASSERT_EQ(g.getGeoIpoLength(length), 0u);
  EXPECT_NEAR(length, 90.0, 1e-9);
  // The direction goes straight to the element and the handler is not told, so the counter is its
  // way of noticing.
  ASSERT_TRUE(motion::core::job::GeoElementsTestAccess::applyOriDir1D(s, 5));
  ASSERT_EQ(g.getGeoIpoLength(length), 0u);
  EXPECT_NEAR(length, 270.0, 1e-9) << "the geometry kept the length of the turn before the direction";
}

class Poly5PosTest : public testing_support::FpCleanTest {};

// Joins two pieces at p1 with the same first and second derivative and checks that the joint is
// smooth up to the second order.
TEST_F(Poly5PosTest, BoundaryConditionsJoinConsecutivePieces) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  // C++ does not fix the order in which the three arguments are evaluated, so one seed may give
  // different vectors with different compilers. The checks therefore rest on properties of the
  // curve and not on recorded numbers.
  auto rv = [&]() { return Eigen::Vector3d(u(rng), u(rng), u(rng)); };
  for (int c = 0; c < 20; ++c) {
    // Two pieces set from a common point with common first and second derivative.
    const Eigen::Vector3d p0 = rv(), p1 = rv(), p2 = rv();
    const Eigen::Vector3d v1 = rv(), a1 = rv();
    // Lengths lie between 0.5 and 2.5. They must not be zero, since a piece without length has no
    // polynomial.
    const double t1 = 0.5 + std::fabs(u(rng)), t2 = 0.5 + std::fabs(u(rng));
    JobObjGeoPoly5Pos a;
    JobObjGeoPoly5Pos b;
    for (JobObjGeoPoly5Pos* p : {&a, &b}) p->setPosCapInfo(cmd::PosCap::POS_3D);
    // The start derivatives of a and the end derivatives of b are left unset on purpose; those of
    // a are checked to be zero further down.
    a.setGeoParamMax(t1);
    a.setGeoPosStart(p0);
    a.setGeoPosEnd(p1);
    a.setGeoEndDeriv(math::DERIV_1, v1);
    a.setGeoEndDeriv(math::DERIV_2, a1);
    b.setGeoParamMax(t2);
    b.setGeoPosStart(p1);
    b.setGeoStartDeriv(math::DERIV_1, v1);
    b.setGeoStartDeriv(math::DERIV_2, a1);
    b.setGeoPosEnd(p2);
    Eigen::Vector3d x, y;
    for (int k = 0; k <= 2; ++k) {
      // The joint is the end of a, at parameter t1, and the start of b, at parameter 0.
      ASSERT_EQ(a.getGeoPosDeriv(t1, x, static_cast<DerivOrder>(k), PATH_REF_START), 0u);
      ASSERT_EQ(b.getGeoPosDeriv(0.0, y, static_cast<DerivOrder>(k), PATH_REF_START), 0u);
      EXPECT_NEAR((x - y).norm(), 0.0, 1e-9) << "order " << k;
    }
    ASSERT_EQ(a.getGeoPos(0.0, x, PATH_REF_START), 0u);
    EXPECT_NEAR((x - p0).norm(), 0.0, 1e-9);
    // Parameter 0 counted from the end is the end point itself, hence p2 and not p1.
    ASSERT_EQ(b.getGeoPos(0.0, x, PATH_REF_END), 0u);
    EXPECT_NEAR((x - p2).norm(), 0.0, 1e-9);
    // A boundary derivative that was not set counts as zero, so a piece begins and ends at rest
    // unless told otherwise.
    for (int k = 1; k <= 2; ++k) {
      ASSERT_EQ(a.getGeoPosDeriv(0.0, x, static_cast<DerivOrder>(k), PATH_REF_START), 0u);
      EXPECT_NEAR(x.norm(), 0.0, 1e-9);
    }
    // Third derivative against a central difference of the second.
    const double m = 0.37 * t1;
    Eigen::Vector3d lo, hi, d3;
    a.getGeoPosDeriv(m - 1e-5, lo, math::DERIV_2, PATH_REF_START);
    a.getGeoPosDeriv(m + 1e-5, hi, math::DERIV_2, PATH_REF_START);
    a.getGeoPosDeriv(m, d3, math::DERIV_3, PATH_REF_START);
    // Dividing by 2e-5 magnifies the rounding of the second derivative 50000 times, which is why
    // the tolerance is wider than in the checks above.
    EXPECT_NEAR((d3 - (hi - lo) / 2e-5).norm(), 0.0, 1e-4);
  }
}

// The piece's check lines run through the corner it replaces; without a
// line before, the straight line of the piece comes first.
TEST_F(Poly5PosTest, SafeZoneLinesRunThroughTheReplacedCorner) {
  // Both runs must end with three lines: one that was there before plus the two through the
  // corner, or the straight line of the piece plus those two.
  for (const bool withFirstLine : {true, false}) {
    JobDataHandler h;
    GroupParGeometryJD group{GROUP_PAR_POS_LEADS};
    // Published as mutable: the queued jobs change this object in place, and the test reads the
    // outcome from it afterwards.
    JobNamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t> lines;
    if (withFirstLine) lines.getRef().lines.resize(1);
    JobNamedType<cmd::KinPose, KinPoseEndOrig___t> corner;
    // The corner lies off the straight way from (0, 0, 0) to (2, 0, 0), so lines through it cannot
    // be mistaken for the direct connection.
    corner.getRef().pos = {1, 1, 0};
    // The data must be published before registerInputs is called below, which looks it up in the
    // handler.
    ASSERT_EQ(h.registerPublishMutable(GroupParGeometryJD::getMyID(), &SectionNameList::g_cmdData, "t", group), 0u);
    ASSERT_EQ(h.registerPublishMutable(lines.getMyID(), &SectionNameList::g_safeZoneInit, "t", lines), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_getAbsEndPos, "t", corner), 0u);
    JobObjGeoPoly5Pos p;
    p.setPosCapInfo(cmd::PosCap::POS_3D);
    p.setGeoPosStart({0, 0, 0});
    p.setGeoPosEnd({2, 0, 0});
    ASSERT_EQ(p.registerInputs(&h), 0u);
    JobList list;
    ASSERT_EQ(p.addJobsToJoblist(&list, JOBLIST_PREPARATION), 0u);
    // Queuing alone is not enough: the lines are read after the list has run.
    ASSERT_EQ(list.runAllJobs(), 0u);
    const auto& l = lines.get().lines;
    ASSERT_EQ(l.size(), 3u) << withFirstLine;
    if (!withFirstLine) {
      EXPECT_EQ(l[0].end.pos, Eigen::Vector3d(2, 0, 0));
    }
    EXPECT_EQ(l[1].start.pos, Eigen::Vector3d(0, 0, 0));
    EXPECT_EQ(l[1].end.pos, Eigen::Vector3d(1, 1, 0));
    EXPECT_EQ(l[2].start.pos, Eigen::Vector3d(1, 1, 0));
    EXPECT_EQ(l[2].end.pos, Eigen::Vector3d(2, 0, 0));
  }
}

TEST_F(Poly5PosTest, RefusalsAndStandingPiece) {
  {
    // Fresh, with T = 0: nothing to evaluate yet.
    JobObjGeoPoly5Pos fresh;
    Eigen::Vector3d v;
    bool moves = false;
    EXPECT_EQ(fresh.getGeoPos(0.0, v, PATH_REF_START), 0xF0000016u);
    EXPECT_EQ(fresh.getFlagPosMove(moves), 0xF0000016u);
    JobObjGeoPoly5AddAxes freshAxes;
    AddAxesValues a{};
    EXPECT_EQ(freshAxes.getGeoAddAxes(0.0, a, PATH_REF_START), 0xF0000016u);
    EXPECT_EQ(freshAxes.getFlagAddAxesMove(moves), 0xF0000016u);
  }
  JobObjGeoPoly5Pos p;
  p.setPosCapInfo(cmd::PosCap::POS_XY);
  // A boundary derivative can be of first or second order. The value itself has its own setter,
  // and the third order is left to the polynomial.
  EXPECT_EQ(p.setGeoStartDeriv(math::DERIV_0, {1, 1, 1}), 0xF0000016u);
  EXPECT_EQ(p.setGeoEndDeriv(math::DERIV_3, {1, 1, 1}), 0xF0000016u);
  p.setGeoPosStart({1, 2, 3});
  Eigen::Vector3d v;
  bool moves = false;
  // T = 0: no polynomial.
  EXPECT_EQ(p.getGeoPos(0.0, v, PATH_REF_START), 0xF0000016u);
  EXPECT_EQ(p.getFlagPosMove(moves), 0xF0000016u);
  // With a length of 1 the piece can be evaluated. Start (1, 2, 3) and end (1, 2, 9) differ in Z,
  // which POS_XY ignores, so it stands and reports Z as 0.
  p.setGeoParamMax(1.0);
  p.setGeoPosEnd({1, 2, 9});
  ASSERT_EQ(p.getFlagPosMove(moves), 0u);
  EXPECT_FALSE(moves);
  ASSERT_EQ(p.getGeoPos(0.5, v, PATH_REF_START), 0u);
  EXPECT_EQ(v, Eigen::Vector3d(1, 2, 0));
  EXPECT_EQ(p.getGeoPosDeriv(0.5, v, static_cast<DerivOrder>(4), PATH_REF_START), 0xF0000016u);
  double len = 0.0;
  // The call returns a code other than 0 and still writes a value, the parameter length T = 1. A
  // caller has to look at the code to know that this is not a measured path length.
  EXPECT_EQ(p.getGeoPosPathLength(len), 0xF000001Cu);
  EXPECT_EQ(len, 1.0);
  EXPECT_EQ(p.getGeoPosPathType(), 3u);
  EXPECT_EQ(p.getJobString(), "insertGeoSplinePos(X=1.000000,Y=2.000000)");
}

}  // namespace

namespace {

class BSplineOriTest : public testing_support::FpCleanTest {};

// Checks start and end value, rate and second derivative of the curve, then compares the rate in
// between with a numerical one.
TEST_F(BSplineOriTest, MeetsItsSixBoundaryConditionsWithUnitQuaternions) {
  std::mt19937 rng(kSeed + 1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Eigen takes w first, so this is a quaternion with w = 0 and a random vector part, the form in
  // which angular derivatives are handed over.
  auto pure = [&](double scale) { return Eigen::Quaterniond(0.0, scale * u(rng), scale * u(rng), scale * u(rng)); };
  for (int c = 0; c < 10; ++c) {
    JobObjGeoBSplinePolytransOri b;
    // Between 1 and 2, so T is never zero and the curve has to move.
    const double T = 1.0 + std::fabs(u(rng));
    const Eigen::Quaterniond q0(Eigen::AngleAxisd(u(rng), Eigen::Vector3d(u(rng), u(rng), 1).normalized()));
    const Eigen::Quaterniond q1 = Eigen::Quaterniond(Eigen::AngleAxisd(0.8 * u(rng), Eigen::Vector3d::UnitX())) * q0;
    const Eigen::Quaterniond w0 = pure(0.5), a0 = pure(0.2), w1 = pure(0.5), a1 = pure(0.2);
    b.setGeoParamMax(T);
    b.setGeoOriStart(q0);
    b.setGeoOriEnd(q1);
    ASSERT_EQ(b.setGeoStartDeriv(math::DERIV_1, w0), 0u);
    ASSERT_EQ(b.setGeoStartDeriv(math::DERIV_2, a0), 0u);
    ASSERT_EQ(b.setGeoEndDeriv(math::DERIV_1, w1), 0u);
    ASSERT_EQ(b.setGeoEndDeriv(math::DERIV_2, a1), 0u);
    bool moves = false;
    // The curve must count as moving before the conditions are checked, since a standing element
    // would answer with the start and with zeros.
    ASSERT_EQ(b.getFlagOriMove(moves), 0u);
    ASSERT_TRUE(moves);
    Eigen::Quaterniond v;
    // Where to evaluate, which order, and the value that was put in: three conditions at parameter
    // 0 and three at T.
    const struct {
      double at;
      DerivOrder order;
      Eigen::Quaterniond want;
    } conds[] = {{0.0, math::DERIV_0, q0}, {0.0, math::DERIV_1, w0}, {0.0, math::DERIV_2, a0},
                 {T, math::DERIV_0, q1},   {T, math::DERIV_1, w1},   {T, math::DERIV_2, a1}};
    for (const auto& k : conds) {
      ASSERT_EQ(b.getGeoOriDeriv(k.at, v, k.order, PATH_REF_START), 0u);
      if (k.order == math::DERIV_0) {
        EXPECT_NEAR(v.angularDistance(k.want), 0.0, 1e-9) << c;
      } else {
        // Derivatives are compared by their vector part, as angular rates add like vectors. The
        // angular distance used for the orientation has no meaning for them.
        EXPECT_NEAR((v.vec() - k.want.vec()).norm(), 0.0, 1e-7) << c << " order " << k.order;
      }
    }
    // The two ends are left out so that the points 1e-6 to either side still lie on the curve.
    for (int i = 1; i < 10; ++i) {
      const double s = T * i / 10.0;
      ASSERT_EQ(b.getGeoOri(s, v, PATH_REF_START), 0u);
      EXPECT_NEAR(v.norm(), 1.0, 1e-12);
      Eigen::Quaterniond lo, hi, d1;
      b.getGeoOri(s - 1e-6, lo, PATH_REF_START);
      b.getGeoOri(s + 1e-6, hi, PATH_REF_START);
      b.getGeoOriDeriv(s, d1, math::DERIV_1, PATH_REF_START);
      // angularRate takes the two orientations and the time between them, here twice 1e-6.
      // Agreement shows that the first derivative is a rotation rate and not a coefficient
      // derivative.
      EXPECT_NEAR((d1.vec() - angularRate(lo, hi, 2e-6)).norm(), 0.0, 1e-5);
    }
  }
}

TEST_F(BSplineOriTest, StandingCurvesAndRefusals) {
  JobObjGeoBSplinePolytransOri b;
  const Eigen::Quaterniond q(Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()));
  b.setGeoOriStart(q);
  b.setGeoOriEnd(q);
  b.setGeoParamMax(2.0);
  bool moves = true;
  ASSERT_EQ(b.getFlagOriMove(moves), 0u);
  EXPECT_FALSE(moves);
  // Different orientations but T = 0: standing as well.
  b.setGeoOriEnd(Eigen::Quaterniond::Identity());
  b.setGeoParamMax(0.0);
  ASSERT_EQ(b.getFlagOriMove(moves), 0u);
  EXPECT_FALSE(moves);
  Eigen::Quaterniond v;
  ASSERT_EQ(b.getGeoOri(1.0, v, PATH_REF_START), 0u);
  EXPECT_NEAR(v.angularDistance(q), 0.0, 1e-15);
  ASSERT_EQ(b.getGeoOriDeriv(1.0, v, math::DERIV_2, PATH_REF_START), 0u);
  EXPECT_EQ(v.coeffs(), Eigen::Vector4d::Zero());
  // A T that is no number stands too, instead of reaching the curve.
  b.setGeoParamMax(std::numeric_limits<double>::quiet_NaN());
  ASSERT_EQ(b.getFlagOriMove(moves), 0u);
  EXPECT_FALSE(moves);
  // A refused derivative must leave the counter as it was, or users of the element would measure
  // an unchanged path again.
  const std::uint32_t before = b.getConsistencyCounter();
  EXPECT_EQ(b.setGeoStartDeriv(math::DERIV_3, q), 0xF0000016u);
  EXPECT_EQ(b.getConsistencyCounter(), before);
  double len = 0.0;
  b.setGeoParamMax(3.0);
  // As with the fifth-order position, the code is not 0 although T is written as the length.
  EXPECT_EQ(b.getGeoOriPathLength(len), 0xF000001Cu);
  EXPECT_EQ(len, 3.0);
  EXPECT_EQ(b.getGeoOriPathType(), 3u);
}

// A curve that refuses its first preparations and counts what it is asked.
class CountingCurve : public orientation::IOrientationCurve {
 public:
  // The count lives in the test, because the tests pass the curve on to the element and keep no
  // pointer to it.
  CountingCurve(int* prepares, int refusals) : m_prepares(prepares), m_refusals(refusals) {}
  orientation::JntTrafoResult prepare(std::vector<orientation::OrientationCurveBoundCond> const& conds,
                                      double) override {
    // Counted before the refusal is decided, so failed attempts show up in the count too.
    ++*m_prepares;
    if (m_refusals > 0) {
      --m_refusals;
      return joint_trafo::JNT_TRAFO_TARGET_UNREACHABLE;
    }
    // Stored on success alone: the first condition carries the start orientation, which every
    // later evaluation returns whatever its parameter.
    m_start = conds.front().value;
    return joint_trafo::JNT_TRAFO_OK;
  }
  orientation::JntTrafoResult getOri(double, Eigen::Quaterniond& q) const override {
    q = m_start;
    return joint_trafo::JNT_TRAFO_OK;
  }
  orientation::JntTrafoResult getOriDeriv(double, math::DerivOrder, cmd::OriAndOriDerivs& out) const override {
    out.ori = m_start;
    return joint_trafo::JNT_TRAFO_OK;
  }
  orientation::JntTrafoResult getWayMax(double& w) const override {
    w = 1.0;
    return joint_trafo::JNT_TRAFO_OK;
  }

 private:
  int* m_prepares;
  // Refusals still to come; each refused preparation uses up one.
  int m_refusals;
  Eigen::Quaterniond m_start{Eigen::Quaterniond::Identity()};
};

// A T that is no number stands at the start: compared as it is, it would
// raise the invalid-operation flag and reach the curve's preparation.
TEST_F(BSplineOriTest, ATimeThatIsNoNumberStandsWithoutAFlag) {
  JobObjGeoBSplinePolytransOri b;
  int prepares = 0;
  b.setIpoSpline(new CountingCurve(&prepares, 0));
  const Eigen::Quaterniond q(Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()));
  b.setGeoOriStart(q);
  b.setGeoParamMax(kNaN);
  bool moves = true;
  ASSERT_EQ(b.getFlagOriMove(moves), 0u);
  EXPECT_FALSE(moves);
  EXPECT_EQ(prepares, 0);
  Eigen::Quaterniond v;
  ASSERT_EQ(b.getGeoOri(1.0, v, PATH_REF_START), 0u);
  EXPECT_NEAR(v.angularDistance(q), 0.0, 1e-15);
}

// Without a curve the element is never prepared and nothing is evaluated:
// every evaluation answers the failed preparation.
TEST_F(BSplineOriTest, WithoutACurveEvaluationsFailWithoutDereferencing) {
  JobObjGeoBSplinePolytransOri b;
  b.setIpoSpline(nullptr);
  // No end is set yet. The default end differs from 0.4 rad about Z, so the element would have to
  // move and therefore needs a curve.
  b.setGeoOriStart(Eigen::Quaterniond(Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ())));
  b.setGeoParamMax(2.0);
  bool moves = true;
  EXPECT_EQ(b.getFlagOriMove(moves), 0xF0000004u);
  Eigen::Quaterniond q;
  EXPECT_EQ(b.getGeoOri(1.0, q, PATH_REF_START), 0xF0000004u);
  EXPECT_EQ(b.getGeoOriDeriv(1.0, q, math::DERIV_1, PATH_REF_START), 0xF0000004u);
  cmd::OriAndOriDerivs all;
  EXPECT_EQ(b.getGeoOriDerivAll(1.0, all, PATH_REF_START), 0xF0000004u);
  // Standing still needs no curve.
  b.setGeoOriEnd(Eigen::Quaterniond(Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ())));
  ASSERT_EQ(b.getFlagOriMove(moves), 0u);
  EXPECT_FALSE(moves);
}

// Follows the preparation count: no call while data is set, one that fails, one that succeeds,
// then one more after each change.
TEST_F(BSplineOriTest, PreparesLazilyOnceAndRetriesAfterAFailure) {
  JobObjGeoBSplinePolytransOri b;
  int prepares = 0;
  // Exactly one refusal, so the first evaluation fails and the second one gets through.
  b.setIpoSpline(new CountingCurve(&prepares, 1));
  const Eigen::Quaterniond q(Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()));
  b.setGeoOriStart(q);
  b.setGeoParamMax(2.0);
  // Setting the data prepares nothing.
  EXPECT_EQ(prepares, 0);
  bool moves = false;
  EXPECT_EQ(b.getFlagOriMove(moves), 0xF0000004u);
  EXPECT_EQ(prepares, 1);
  // Still dirty: the next evaluation prepares again, and then no more.
  ASSERT_EQ(b.getFlagOriMove(moves), 0u);
  EXPECT_TRUE(moves);
  Eigen::Quaterniond v;
  ASSERT_EQ(b.getGeoOri(1.0, v, PATH_REF_START), 0u);
  // Still 2 after two successful calls: the flag query prepared the curve and the evaluation
  // reused it.
  EXPECT_EQ(prepares, 2);
  EXPECT_NEAR(v.angularDistance(q), 0.0, 1e-15);
  // A change makes it dirty again.
  b.setGeoOriEnd(Eigen::Quaterniond::Identity());
  ASSERT_EQ(b.getGeoOri(1.0, v, PATH_REF_START), 0u);
  EXPECT_EQ(prepares, 3);
  // A replaced curve is prepared before it is evaluated.
  int second = 0;
  // No data changes here. The element must prepare the new curve because of the exchange alone,
  // with the boundary conditions it already holds.
  b.setIpoSpline(new CountingCurve(&second, 0));
  ASSERT_EQ(b.getGeoOri(1.0, v, PATH_REF_START), 0u);
  EXPECT_EQ(second, 1);
  EXPECT_NEAR(v.angularDistance(q), 0.0, 1e-15);
}

}  // namespace

namespace {

class LinearAddAxesTest : public testing_support::FpCleanTest {};

// Fills the slots from the front and leaves the rest value-initialized. The list must not hold
// more than KIN_POSE_ADD_AXES entries, as the index is not checked.
std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> infos(std::initializer_list<cmd::AxisInfo> l) {
  std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> a{};
  std::size_t i = 0;
  for (auto v : l) a[i++] = v;
  return a;
}

// Uses one linear axis, one rotary axis and one slot that is no axis of the element, and then
// repeats the measurement through GeometryHandler.
TEST_F(LinearAddAxesTest, LinearAndRotaryAxesOnOneParameter) {
  JobObjGeoLinearAddAxes e;
  motion::core::job::GeoElementsTestAccess::setRotToLinFactor(e, 0.5);
  const auto ai = infos({cmd::AxisInfo::LIN_AXIS, cmd::AxisInfo::ROT_AXIS, cmd::AxisInfo::TRAFO_MEMBER});
  e.setAddAxesTypeInfo(ai.data());
  AddAxesValues s{};
  AddAxesValues t{};
  t[0] = 3.0;
  t[1] = 8.0;
  t[2] = 99.0;
  e.setGeoAddAxesStart(s);
  e.setGeoAddAxesEnd(t);
  double len = 0.0;
  ASSERT_EQ(e.getGeoParamMax(len), 0u);
  // The rotary axis enters the length scaled by its factor: 8 * 0.5 = 4, and with the linear 3
  // this gives sqrt(9 + 16) = 5. The 99 in slot 2 has no part in it.
  EXPECT_NEAR(len, 5.0, 1e-15);
  AddAxesValues v{};
  v[2] = -7.0;
  ASSERT_EQ(e.getGeoAddAxes(5.0, v, PATH_REF_START), 0u);
  EXPECT_NEAR(v[0], 3.0, 1e-15);
  EXPECT_NEAR(v[1], 8.0, 1e-15);
  EXPECT_EQ(v[2], -7.0);  // not an axis of the element: left as it was
  ASSERT_EQ(e.getGeoAddAxesDeriv(1.0, v, math::DERIV_1, PATH_REF_END), 0u);
  // Each axis changes by its own step per unit of the common length: 3 / 5 = 0.6 and 8 / 5 = 1.6.
  // The factor shapes the length, but the rotary values stay in their own unit.
  EXPECT_NEAR(v[0], 0.6, 1e-15);
  EXPECT_NEAR(v[1], 1.6, 1e-15);
  AddAxesValues end{};
  end[2] = -1.0;
  // Reading the end back also leaves the slots alone that are not axes of the element.
  e.getGeoAddAxesEnd(end);
  EXPECT_EQ(end[2], -1.0);
  // Names count from 1, so slot 0 appears as AX1, and slot 2 is left out.
  EXPECT_EQ(e.getJobString(), "geoLinAddAxes(AX1=3.000000,AX2=8.000000)");
  EXPECT_EQ(e.getGeoAddAxesPathType(), 1u);
  JobObjGeoAsyncAddAxes a;
  EXPECT_EQ(a.getGeoAddAxesPathType(), 3u);
  EXPECT_STREQ(a.getID(), "motion::core::job::JobObjGeoAsyncAddAxes");

  // Through the handler: the rotary axis is measured with the same factor.
  GeometryHandler h;
  h.setGeoAddAxesItf(&e);
  // The handler has a factor of its own and it must match the element's, or the two would measure
  // different lengths.
  h.setRotToLinFactor(0.5);
  double ipo = 0.0;
  ASSERT_EQ(h.getGeoIpoLength(ipo), 0u);
  EXPECT_NEAR(ipo, 5.0, 1e-12);
  cmd::KinPose p;
  ASSERT_EQ(h.getGeoKinPoseFromIpoParam(2.5, p, PATH_REF_START), 0u);
  // 2.5 is half of the length of 5, so the rotary axis stands at half of 8.
  EXPECT_NEAR(p.addAxes[1], 4.0, 1e-12);
}

// A move whose length is not a number stands at its start values: moving
// it would give every listed axis, a finite one too, NaN values.
TEST_F(LinearAddAxesTest, LengthNotANumberStandsAtTheStart) {
  struct Case {
    const char* name;
    double start1, end1;
  };
  const Case cases[] = {
      {"end not a number", 1.0, kNaN},
      {"start not a number", kNaN, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobObjGeoLinearAddAxes e;
    const auto ai = infos({cmd::AxisInfo::LIN_AXIS, cmd::AxisInfo::ROT_AXIS});
    e.setAddAxesTypeInfo(ai.data());
    AddAxesValues s{};
    AddAxesValues t{};
    // Slot 0 is a finite move from 2 to 5 in both cases. It shows that one bad axis holds back the
    // others as well.
    s[0] = 2.0;
    t[0] = 5.0;
    s[1] = c.start1;
    t[1] = c.end1;
    e.setGeoAddAxesStart(s);
    e.setGeoAddAxesEnd(t);
    bool moves = true;
    double len = -1.0;
    e.getFlagAddAxesMove(moves);
    ASSERT_EQ(e.getGeoParamMax(len), 0u);
    EXPECT_FALSE(moves);
    EXPECT_EQ(len, 0.0);
    AddAxesValues v{};
    ASSERT_EQ(e.getGeoAddAxes(1.0, v, PATH_REF_START), 0u);
    // Slot 1 is not checked here because its start value is itself NaN in the second case. Its
    // derivative below must be 0 in both.
    EXPECT_EQ(v[0], 2.0);
    ASSERT_EQ(e.getGeoAddAxesDeriv(1.0, v, math::DERIV_1, PATH_REF_START), 0u);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
  }
}

// Null axis infos are refused and the element keeps the infos it had.
TEST_F(LinearAddAxesTest, NullAxisInfosAreRefusedAndTheOldOnesKept) {
  JobObjGeoLinearAddAxes e;
  const auto ai = infos({cmd::AxisInfo::LIN_AXIS});
  ASSERT_EQ(e.setAddAxesTypeInfo(ai.data()), 0u);
  const std::uint32_t counter = e.getConsistencyCounter();
  EXPECT_EQ(e.setAddAxesTypeInfo(nullptr), 0xF0000008u);
  EXPECT_EQ(e.getConsistencyCounter(), counter);
  AddAxesValues end{};
  end[0] = 2.0;
  e.setGeoAddAxesEnd(end);
  double length = 0.0;
  // The linear element reports its length with code 0, unlike the fifth-order one. The start was
  // not set and counts as 0, so the length is 2.
  ASSERT_EQ(e.getGeoAddAxesPathLength(length), 0u);
  EXPECT_DOUBLE_EQ(length, 2.0) << "slot 0 is still listed";
}

TEST_F(LinearAddAxesTest, WithoutListedAxesNothingMoves) {
  JobObjGeoLinearAddAxes e;
  const auto ai = infos({cmd::AxisInfo::TRAFO_MEMBER});
  e.setAddAxesTypeInfo(ai.data());
  AddAxesValues s{};
  s[0] = 4.0;
  e.setGeoAddAxesStart(s);
  bool moves = true;
  e.getFlagAddAxesMove(moves);
  EXPECT_FALSE(moves);
  AddAxesValues v{};
  // Filled with a value that is neither the old content nor the start of 4, so an untouched slot
  // would be recognized.
  v.fill(9.0);
  ASSERT_EQ(e.getGeoAddAxes(1.0, v, PATH_REF_START), 0u);
  EXPECT_EQ(v[0], 0.0);  // all 16 start values, slot 0 was never stored
  EXPECT_EQ(v[5], 0.0);
}

}  // namespace

namespace {

class Poly5AddAxesTest : public testing_support::FpCleanTest {};

// Gives boundary derivatives to different axes at different ends, so that a mix-up of slots or of
// start and end would show.
TEST_F(Poly5AddAxesTest, ListedAxesMeetTheirBoundaryConditions) {
  JobObjGeoPoly5AddAxes p;
  std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> ai{};
  ai[1] = cmd::AxisInfo::LIN_AXIS;
  ai[4] = cmd::AxisInfo::ROT_AXIS;
  // This slot is no axis of the element: its end of 99 must be ignored, and the -3 placed in the
  // output later must survive.
  ai[5] = cmd::AxisInfo::TRAFO_MEMBER;
  p.setAddAxesTypeInfo(ai.data());
  AddAxesValues s{}, e{}, d1{}, d2{};
  s[1] = 1.0;
  e[1] = 2.0;
  s[4] = 10.0;
  e[4] = 30.0;
  e[5] = 99.0;
  d1[1] = 0.5;
  d2[4] = -2.0;
  p.setGeoParamMax(2.0);
  p.setGeoAddAxesStart(s);
  p.setGeoAddAxesEnd(e);
  // Slot 1 gets a first derivative at the end, and slot 4 a second derivative at the start. The
  // conditions that are not set stay at zero.
  p.setGeoEndDeriv(math::DERIV_1, d1);
  p.setGeoStartDeriv(math::DERIV_2, d2);
  AddAxesValues v{};
  v[5] = -3.0;
  ASSERT_EQ(p.getGeoAddAxes(2.0, v, PATH_REF_START), 0u);
  EXPECT_NEAR(v[1], 2.0, 1e-12);
  EXPECT_NEAR(v[4], 30.0, 1e-12);
  EXPECT_EQ(v[5], -3.0);
  ASSERT_EQ(p.getGeoAddAxesDeriv(2.0, v, math::DERIV_1, PATH_REF_START), 0u);
  EXPECT_NEAR(v[1], 0.5, 1e-12);
  ASSERT_EQ(p.getGeoAddAxesDeriv(0.0, v, math::DERIV_2, PATH_REF_START), 0u);
  EXPECT_NEAR(v[4], -2.0, 1e-12);
  EXPECT_EQ(p.getGeoAddAxesDeriv(0.0, v, static_cast<DerivOrder>(4), PATH_REF_START), 0xF0000016u);
  double len = 0.0;
  // Here too the code is not 0 while T = 2 is written as the length.
  EXPECT_EQ(p.getGeoAddAxesPathLength(len), 0xF000001Cu);
  EXPECT_EQ(len, 2.0);
  EXPECT_EQ(p.getGeoAddAxesPathType(), 2u);
  // Slots 1 and 4 appear as AX2 and AX5 with their end values.
  EXPECT_EQ(p.getJobString(), "insertGeoPoly5AddAxes(AX2=2.000000,AX5=30.000000)");
  EXPECT_EQ(p.setGeoStartDeriv(math::DERIV_3, d1), 0xF0000016u);
}

}  // namespace
