/*
 * Tests how GeometryHandler joins a position and an orientation element under one path parameter:
 * lengths, poses, derivatives, refusals, recalculation and the feed group's part in it. Most tests
 * wire the fixture's elements into the handler, set start and end poses through it and then query
 * by interpolation parameter, which makes the handler recalculate if an element has changed.
 * Results are compared with hand-worked numbers or with central differences. The global allocation
 * operators are replaced by counting ones, so that one test can show that evaluation takes no heap
 * memory.
 */
#include "motion/core/job/geometry/geometry_handler.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

#include <gtest/gtest.h>

#include "circle_fixture.h"
#include "geo_test_support.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/misc/job_obj_feedgroup.h"
#include "testing/fp_guard.h"

// Counts allocations of this test binary.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace motion::core::job {
// The settings the elements' jobs read from the kinematics.
struct GeoElementsTestAccess {
  // f is length per degree of turn: 90 degrees at 4/90 count as a length of 4.
  static void setRotToLinFactor(JobObjGeoSlerpOri& s, double f) { s.setRotToLinFactor(f); }
};
}  // namespace motion::core::job

namespace {
// Constant-initialized, so it already counts allocations made by constructors of other static
// objects; atomic because any thread may allocate.
std::atomic<long> g_allocs{0};
}
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, but a successful new must not, so size 0 asks for one byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, which does the counting, so an array allocation counts once.
void* operator new[](std::size_t n) { return operator new(n); }
// The nothrow forms too, so that every delete frees what malloc gave.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// For the other tests of this binary.
long testAllocationCount() { return g_allocs.load(std::memory_order_relaxed); }

namespace {

using namespace geo_test;

constexpr double kDeg = M_PI / 180.0;

Eigen::Quaterniond rotZ(double deg) { return Eigen::Quaterniond(Eigen::AngleAxisd(deg * kDeg, Eigen::Vector3d::UnitZ())); }

cmd::KinPoseInfo info3d(bool ori) {
  cmd::KinPoseInfo i;
  i.posCap = cmd::PosCap::POS_3D;
  i.oriCap = ori ? cmd::OriCap::ORI_3D : cmd::OriCap::NO_ORI;
  i.coordSys = cmd::CoordSys::PCS;
  return i;
}

// The handler is given the addresses of line and slerp. They are declared before h and so are
// destroyed after it; keep that order.
class GeometryHandlerTest : public testing_support::FpCleanTest {
 protected:
  // Without orientation the slerp element is not connected at all, and the pose info says NO_ORI
  // to match.
  void wire(bool withOri) {
    h.setGeoPosItf(&line);
    if (withOri) h.setGeoOriItf(&slerp);
    h.setKinPoseInfo(info3d(withOri));
  }
  // Takes the orientations from the members start and end, so a test must set those before the
  // call. A failed ASSERT leaves only this helper, and the test itself runs on.
  void setLine(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
    cmd::KinPose s;
    cmd::KinPose e;
    s.pos = a;
    e.pos = b;
    s.ori = start;
    e.ori = end;
    ASSERT_EQ(h.setGeoKinPoseStart(s), 0u);
    ASSERT_EQ(h.setGeoKinPoseEnd(e), 0u);
  }
  JobObjGeoLinearPos line;
  JobObjGeoSlerpOri slerp;
  GeometryHandler h;
  Eigen::Quaterniond start{Eigen::Quaterniond::Identity()};
  Eigen::Quaterniond end{Eigen::Quaterniond::Identity()};
};

TEST_F(GeometryHandlerTest, CombinedGroupingOfLineAndOrientation) {
  // Line of length 3 and a 90 degree turn with factor 4/90: element length 4.
  wire(true);
  // The turn counts as 90 * 4/90 = 4 and the line as 3. The combined length is sqrt(9 + 16) = 5,
  // which gives the shares 3/5 = 0.6 for position and 4/5 = 0.8 for orientation checked below.
  motion::core::job::GeoElementsTestAccess::setRotToLinFactor(slerp, 4.0 / 90.0);
  end = rotZ(90.0);
  setLine({0, 0, 0}, {3, 0, 0});
  double len = 0.0;
  ASSERT_EQ(h.getGeoPathLength(len), 0u);
  EXPECT_NEAR(len, 5.0, 1e-12);
  EXPECT_NEAR(h.getParSubPosByPar(1.0), 0.6, 1e-12);
  EXPECT_NEAR(h.getParSubOriByPar(1.0), 0.8, 1e-12);
  double ipo = 0.0;
  ASSERT_EQ(h.getGeoIpoLength(ipo), 0u);
  EXPECT_NEAR(ipo, 5.0, 1e-12);

  cmd::KinPose p;
  ASSERT_EQ(h.getGeoKinPoseFromIpoParam(0.0, p, PATH_REF_START), 0u);
  EXPECT_NEAR((p.pos - Eigen::Vector3d(0, 0, 0)).norm(), 0.0, 1e-9);
  EXPECT_NEAR(p.ori.angularDistance(start), 0.0, 1e-9);
  ASSERT_EQ(h.getGeoKinPoseFromIpoParam(5.0, p, PATH_REF_START), 0u);
  EXPECT_NEAR((p.pos - Eigen::Vector3d(3, 0, 0)).norm(), 0.0, 1e-9);
  EXPECT_NEAR(p.ori.angularDistance(end), 0.0, 1e-9);

  // Derivatives by the path parameter carry the factor to the power of the order.
  KinPoseDerivs sub;
  KinPoseDerivs par;
  ASSERT_EQ(h.getKinPoseDerivsAllAccordSubParam(2.0, sub, math::DERIV_3, PATH_REF_START), 0u);
  ASSERT_EQ(h.getKinPoseDerivsAllAccordParam(2.0, par, math::DERIV_3, PATH_REF_START), 0u);
  const std::optional<cmd::KinPose>* s[3] = {&sub.d1, &sub.d2, &sub.d3};
  const std::optional<cmd::KinPose>* q[3] = {&par.d1, &par.d2, &par.d3};
  // Chain rule per order: position is scaled by 0.6, 0.36, 0.216 and orientation by 0.8, 0.64,
  // 0.512. The elements' own derivatives are the unscaled side.
  for (int k = 0; k < 3; ++k) {
    // Must stop the test on a missing value, since the next lines dereference both optionals.
    ASSERT_TRUE(s[k]->has_value() && q[k]->has_value());
    EXPECT_NEAR(((*q[k])->pos - std::pow(0.6, k + 1) * (*s[k])->pos).norm(), 0.0, 1e-15);
    EXPECT_NEAR(((*q[k])->ori.vec() - std::pow(0.8, k + 1) * (*s[k])->ori.vec()).norm(), 0.0, 1e-15);
  }
}

TEST_F(GeometryHandlerTest, StartEndAndCentralDifferencesAtRandomLengths) {
  wire(true);
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  // Keeps clear of 0 degrees, where the axis is undefined, and of 180 degrees, where both ways
  // round are equally short.
  std::uniform_real_distribution<double> ang(10.0, 170.0);
  std::uniform_real_distribution<double> fac(0.01, 0.2);
  for (int c = 0; c < 20; ++c) {
    motion::core::job::GeoElementsTestAccess::setRotToLinFactor(slerp, fac(rng));
    start = rotZ(u(rng));
    // The fixed z part of 1.0 keeps the axis from being a zero vector, which could not be
    // normalized. Multiplying on the left of start makes the drawn angle the exact turn from start
    // to end.
    end = Eigen::Quaterniond(Eigen::AngleAxisd(ang(rng) * kDeg, Eigen::Vector3d(u(rng), u(rng), 1.0).normalized())) *
          start;
    const Eigen::Vector3d a(u(rng), u(rng), u(rng));
    const Eigen::Vector3d b(u(rng), u(rng), u(rng));
    setLine(a, b);
    ASSERT_EQ(h.checkAndRecalcGeoData(), 0u);
    double ipo = 0.0;
    ASSERT_EQ(h.getGeoIpoLength(ipo), 0u);
    cmd::KinPose p;
    ASSERT_EQ(h.getGeoKinPoseFromIpoParam(0.0, p, PATH_REF_START), 0u);
    EXPECT_NEAR((p.pos - a).norm(), 0.0, 1e-9);
    EXPECT_NEAR(p.ori.angularDistance(start), 0.0, 1e-9);
    ASSERT_EQ(h.getGeoKinPoseFromIpoParam(ipo, p, PATH_REF_START), 0u);
    EXPECT_NEAR((p.pos - b).norm(), 0.0, 1e-9);
    EXPECT_NEAR(p.ori.angularDistance(end), 0.0, 1e-9);

    // Keeps both samples of the central difference inside the path. The turn alone adds at least
    // 10 * 0.01 = 0.1 of length, so s is at least 0.01 from either end, far more than the step of
    // 1e-5.
    std::uniform_real_distribution<double> at(0.1 * ipo, 0.9 * ipo);
    const double s = at(rng);
    for (int k = 1; k <= 3; ++k) {
      cmd::KinPose d;
      ASSERT_EQ(h.getGeoDerivFromIpoParam(s, d, static_cast<DerivOrder>(k), PATH_REF_START), 0u);
      const cmd::KinPose n = centralDiff(h, s, k, 1e-5);
      EXPECT_NEAR((d.pos - n.pos).norm(), 0.0, 1e-6) << "case " << c << " order " << k;
      EXPECT_NEAR((d.ori.vec() - n.ori.vec()).norm(), 0.0, 1e-6) << "case " << c << " order " << k;
      // An orientation derivative is a rate vector held in x, y, z; w is exactly 0.
      EXPECT_EQ(d.ori.w(), 0.0);
    }
  }
}

TEST_F(GeometryHandlerTest, PositionOnlyLeavesTheOtherPartsAndFillsDerivativeScratch) {
  wire(false);
  setLine({1, 1, 1}, {1, 5, 1});
  cmd::KinPose p;
  // Marks the parts that have no element, so that any write to them by the pose query would show.
  p.ori = rotZ(33.0);
  p.addAxes[3] = 7.0;
  ASSERT_EQ(h.getGeoKinPoseFromIpoParam(2.0, p, PATH_REF_START), 0u);
  // The line runs from y = 1 to y = 5, so its length is 4 and parameter 2 lies halfway, at y = 3.
  EXPECT_EQ(p.pos, Eigen::Vector3d(1, 3, 1));
  EXPECT_NEAR(p.ori.angularDistance(rotZ(33.0)), 0.0, 1e-15);
  EXPECT_EQ(p.addAxes[3], 7.0);
  const cmd::KinPoseInfo info = h.getKinPoseInfo();
  EXPECT_EQ(info.oriCap, cmd::OriCap::NO_ORI);
  EXPECT_EQ(info.posCap, cmd::PosCap::POS_3D);
  EXPECT_EQ(info.coordSys, cmd::CoordSys::PCS);
  KinPoseAndDerivs all;
  ASSERT_EQ(h.getGeoKinPoseDerivsAllFromIpoParam(2.0, all, math::DERIV_2, PATH_REF_START), 0u);
  ASSERT_TRUE(all.derivs.d1 && all.derivs.d2);
  // Only the orders asked for are filled: order 2 leaves the third derivative empty.
  EXPECT_FALSE(all.derivs.d3.has_value());
  EXPECT_EQ(all.derivs.d1->pos, Eigen::Vector3d(0, 1, 0));
  EXPECT_EQ(all.derivs.d1->addAxes[3], 0.0);
}

TEST_F(GeometryHandlerTest, DegenerateAndRefusedQueries) {
  wire(true);
  setLine({2, 2, 2}, {2, 2, 2});
  // Starts at -1 so that a length of 0 must have been written by the call.
  double len = -1.0;
  ASSERT_EQ(h.getGeoPathLength(len), 0u);
  EXPECT_EQ(len, 0.0);
  ASSERT_EQ(h.getGeoIpoLength(len), 0u);
  EXPECT_EQ(len, 0.0);
  // With a total length of 0 there is no share to form by division; both parts then follow the
  // path parameter one to one.
  EXPECT_EQ(h.getParSubPosByPar(1.0), 1.0);
  EXPECT_EQ(h.getParSubOriByPar(1.0), 1.0);
  cmd::KinPose p;
  ASSERT_EQ(h.getGeoKinPoseFromIpoParam(0.0, p, PATH_REF_START), 0u);
  EXPECT_EQ(p.pos, Eigen::Vector3d(2, 2, 2));

  struct Case {
    int order;
    JobResult expected;
  };
  // Both derivative queries must refuse orders outside 0 to 3 with the same code, below the range
  // as well as above it.
  for (const Case c : {Case{-1, 0xF0000016u}, Case{4, 0xF0000016u}, Case{7, 0xF0000016u}}) {
    cmd::KinPose d;
    EXPECT_EQ(h.getGeoDerivFromIpoParam(0.0, d, static_cast<DerivOrder>(c.order), PATH_REF_START), c.expected);
    KinPoseAndDerivs all;
    EXPECT_EQ(h.getGeoKinPoseDerivsAllFromIpoParam(0.0, all, static_cast<DerivOrder>(c.order), PATH_REF_START),
              c.expected);
  }
  KinPoseDerivs d;
  // An empty record cannot satisfy order 2, so the consistency check rejects it.
  EXPECT_EQ(GeometryHandler::checkOptionalDerivsConsistency(math::DERIV_2, d), 0xF0000004u);
  // When position leads, the path length is refused, while the interpolation length is still
  // answered.
  h.setGroupParGeometry(GROUP_PAR_POS_LEADS);
  EXPECT_EQ(h.getGeoPathLength(len), 0xF000001Cu);
  EXPECT_EQ(h.getGeoIpoLength(len), 0u);
}

// Order 0 asks for the pose alone: the reparametrization refuses to convert
// a record without a first derivative, so the handler answers order 0 with
// the pose and no derivative instead of passing that refusal on.
TEST_F(GeometryHandlerTest, OrderZeroGivesThePoseWithoutDerivatives) {
  wire(false);
  setLine({0, 0, 0}, {3, 0, 0});
  KinPoseDerivs none;
  KinPoseDerivs converted;
  geo::Reparametrization linear;
  // Calls the conversion directly with an empty record, to pin down the refusal that the handler
  // must keep from its caller.
  EXPECT_EQ(linear.convDerivsPar1ToDerivsPar2(none, converted), 0xF0000016u) << "the refusal order 0 would meet";

  KinPoseAndDerivs all;
  ASSERT_EQ(h.getGeoKinPoseDerivsAllFromIpoParam(1.5, all, math::DERIV_0, PATH_REF_START), 0u);
  EXPECT_NEAR((all.pose.pos - Eigen::Vector3d(1.5, 0, 0)).norm(), 0.0, 1e-12);
  EXPECT_FALSE(all.derivs.d1 || all.derivs.d2 || all.derivs.d3);
  KinPoseDerivs byIpo;
  ASSERT_EQ(h.getKinPoseDerivsAllAccordIpoParam(1.5, byIpo, math::DERIV_0, PATH_REF_START), 0u);
  EXPECT_FALSE(byIpo.d1 || byIpo.d2 || byIpo.d3);
}

// An order above 3 fails where its derivative is due: the pose and the
// derivatives below it are written first.
TEST_F(GeometryHandlerTest, OrderAboveThreeFailsAfterTheLowerDerivatives) {
  wire(false);
  setLine({0, 0, 0}, {3, 0, 0});
  KinPoseDerivs sub;
  EXPECT_EQ(h.getKinPoseDerivsAllAccordSubParam(1.0, sub, static_cast<DerivOrder>(4), PATH_REF_START), 0xF0000016u);
  ASSERT_TRUE(sub.d1 && sub.d2 && sub.d3);
  EXPECT_NEAR((sub.d1->pos - Eigen::Vector3d(1, 0, 0)).norm(), 0.0, 1e-12);

  KinPoseAndDerivs all;
  // A position off the line, so that the final check proves the pose was written although the call
  // failed.
  all.pose.pos = Eigen::Vector3d(9, 9, 9);
  EXPECT_EQ(h.getGeoKinPoseDerivsAllFromIpoParam(1.0, all, static_cast<DerivOrder>(4), PATH_REF_START),
            0xF0000016u);
  EXPECT_NEAR((all.pose.pos - Eigen::Vector3d(1, 0, 0)).norm(), 0.0, 1e-12) << "the pose came first";
}

// A present element answers its own move flag; it leaves the output alone
// when it fails, and only a missing element gives false.
TEST_F(GeometryHandlerTest, MoveFlagsComeFromThePresentElements) {
  JobObjGeoPoly5Pos poly;
  poly.setPosCapInfo(cmd::PosCap::POS_3D);
  poly.setGeoParamMax(0.0);  // cannot be built: its update fails
  h.setGeoPosItf(&poly);
  // Preset to true because a failing query must leave it; a false written on failure would be
  // noticed.
  bool moves = true;
  EXPECT_EQ(h.getFlagPosMove(moves), 0xF0000016u);
  EXPECT_TRUE(moves) << "untouched on failure";
  // Set again so that the false expected for the missing element must come from the call.
  moves = true;
  EXPECT_EQ(h.getFlagOriMove(moves), 0u);
  EXPECT_FALSE(moves) << "no orientation element";
}

// A position element that cannot compute its length (a 3D circle through
// collinear points) fails the geometry in either grouping; it is no
// standstill of length 0.
TEST_F(GeometryHandlerTest, ElementLengthFailureIsPassedOnNotTakenAsStandstill) {
  for (const auto grouping : {GROUP_PAR_COMBINED, GROUP_PAR_POS_LEADS}) {
    SCOPED_TRACE(grouping == GROUP_PAR_COMBINED ? "combined" : "position leads");
    circle_test::Circle3d made;
    JobObjGeo3dCircularPos& circle = made.c;
    circle.setPosCapInfo(cmd::PosCap::POS_3D);
    // Start, end and intermediate point (1, 0, 0) all lie on the x axis. Setting up the circle
    // still succeeds; the failure shows only when the length is asked for.
    ASSERT_EQ(made.init({0, 0, 0}, {2, 0, 0},
                        circle_test::pairs({{1.0, CIRCLE_IP_X, 0}, {0.0, CIRCLE_IP_Y, 0}, {0.0, CIRCLE_IP_Z, 0}})),
              0u);
    // A new handler per grouping, so nothing calculated in one pass can answer for the next. It is
    // declared after the circle it points to and goes first.
    GeometryHandler handler;
    handler.setGeoPosItf(&circle);
    handler.setKinPoseInfo(info3d(false));
    handler.setGroupParGeometry(grouping);
    double len = -1.0;
    EXPECT_EQ(handler.getGeoIpoLength(len), 0xF0000004u);
  }
}

// Only a moved counter starts a recalculation: a handler without elements
// computes nothing, and one whose element has not changed since the last
// calculation reuses what it has.
TEST_F(GeometryHandlerTest, RecalculatesOnlyWhenAnElementCounterMoved) {
  GeometryHandler empty;
  EXPECT_FALSE(empty.isRecalcNecessary());
  double len = -1.0;
  ASSERT_EQ(empty.getGeoIpoLength(len), 0u);
  EXPECT_EQ(len, 0.0);
  // With no element nothing is ever calculated, so the result is 0 for both inputs, unlike the 1.0
  // that a calculated zero-length path gives.
  EXPECT_EQ(empty.getParSubPosByPar(1.0), 0.0);
  EXPECT_EQ(empty.getParSubPosByPar(2.0), 0.0);

  wire(false);
  setLine({0, 0, 0}, {3, 0, 0});
  // The query has a side effect: it takes over the element's counter, so only the first call
  // returns true. A caller that gets true must recalculate itself, because the length query below
  // then sees no change and returns the old 0.
  EXPECT_TRUE(h.isRecalcNecessary());
  EXPECT_FALSE(h.isRecalcNecessary());
  ASSERT_EQ(h.getGeoIpoLength(len), 0u);
  EXPECT_EQ(len, 0.0) << "counter already taken: nothing recomputed";
  // The new end point moves the counter again, and the length query now recalculates by itself.
  setLine({0, 0, 0}, {4, 0, 0});
  ASSERT_EQ(h.getGeoIpoLength(len), 0u);
  EXPECT_NEAR(len, 4.0, 1e-12);
}

TEST_F(GeometryHandlerTest, PositionLeadsWithoutFeedGroupTakesThePositionRange) {
  JobObjGeoPoly5Pos poly;
  poly.setPosCapInfo(cmd::PosCap::POS_3D);
  // This range, not the distance covered, becomes the interpolation length: the end points are
  // sqrt(5), about 2.236, apart, yet 2.0 is expected.
  poly.setGeoParamMax(2.0);
  poly.setGeoPosStart({0, 0, 0});
  poly.setGeoPosEnd({1, 2, 0});
  h.setGeoPosItf(&poly);
  h.setGroupParGeometry(GROUP_PAR_POS_LEADS);
  double ipo = 0.0;
  ASSERT_EQ(h.getGeoIpoLength(ipo), 0u);
  EXPECT_EQ(ipo, 2.0);
  cmd::KinPose p;
  ASSERT_EQ(h.getGeoKinPoseFromIpoParam(2.0, p, PATH_REF_START), 0u);
  EXPECT_NEAR((p.pos - Eigen::Vector3d(1, 2, 0)).norm(), 0.0, 1e-12);
}

TEST_F(GeometryHandlerTest, FeedGroupOfPositionWidenedForPureOrientationMove) {
  wire(true);
  // The group measures position only, and this move has none, so the first pass finds length 0 and
  // the handler has to widen the group.
  FeedGroupDouble fg(FG_XYZ);
  h.setFeedgroupItf(&fg);
  motion::core::job::GeoElementsTestAccess::setRotToLinFactor(slerp, 0.05);
  // The element and the handler are each given the factor; the test keeps the two equal.
  h.setRotToLinFactor(0.05);
  end = rotZ(60.0);
  setLine({1, 0, 0}, {1, 0, 0});
  double ipo = 0.0;
  ASSERT_EQ(h.getGeoIpoLength(ipo), 0u);
  // Every part not yet in the group is added in the same pass.
  EXPECT_EQ(fg.feedGroup(), FG_XYZ_O_A);
  EXPECT_TRUE(fg.extended);
  // Orientation length 60 deg * 0.05 = 3; the failed pass had length 0.
  EXPECT_NEAR(ipo, 3.0, 1e-9);
  EXPECT_TRUE(std::isfinite(fg.factor));
  EXPECT_GE(fg.factor, 0.0);
  cmd::KinPose p;
  // Half of the length 3 is half of the 60 degree turn.
  ASSERT_EQ(h.getGeoKinPoseFromIpoParam(1.5, p, PATH_REF_START), 0u);
  EXPECT_NEAR(p.ori.angularDistance(rotZ(30.0)), 0.0, 1e-6);
}

TEST_F(GeometryHandlerTest, FeedGroupJobWidenedForPureOrientationMove) {
  wire(true);
  // The same move as in the test before, now with the real feed group job; no group is set, so it
  // starts from its default.
  JobObjFeedGroup fg;
  h.setFeedgroupItf(&fg);
  motion::core::job::GeoElementsTestAccess::setRotToLinFactor(slerp, 0.05);
  h.setRotToLinFactor(0.05);
  end = rotZ(60.0);
  setLine({1, 0, 0}, {1, 0, 0});
  double ipo = 0.0;
  ASSERT_EQ(h.getGeoIpoLength(ipo), 0u);
  EXPECT_NEAR(ipo, 3.0, 1e-9);
  EXPECT_TRUE(fg.getFlagExtendedFG());
  // The string keeps the group before widening, XYZ, and puts the widened one in brackets.
  EXPECT_EQ(fg.getJobString(), "feedGroup(XYZ[XYZ_O_A])");
}

TEST_F(GeometryHandlerTest, FeedGroupMeasuresOnlyItsParts) {
  // Position feed group: the interpolation length is the line's length,
  // the orientation turning along without counting.
  wire(true);
  FeedGroupDouble fg(FG_XYZ);
  h.setFeedgroupItf(&fg);
  motion::core::job::GeoElementsTestAccess::setRotToLinFactor(slerp, 0.1);
  h.setRotToLinFactor(0.1);
  end = rotZ(40.0);
  setLine({0, 0, 0}, {0, 3, 4});
  double ipo = 0.0;
  ASSERT_EQ(h.getGeoIpoLength(ipo), 0u);
  EXPECT_FALSE(fg.extended);
  // No part was added: the line has a length of its own, so the group does not need widening.
  EXPECT_EQ(fg.adds, 0);
  // sqrt(9 + 16) = 5 is the line alone. Counting the turn, 40 * 0.1 = 4, would give sqrt(25 + 16),
  // about 6.4.
  EXPECT_NEAR(ipo, 5.0, 1e-9);
  cmd::KinPose d;
  ASSERT_EQ(h.getGeoDerivFromIpoParam(2.0, d, math::DERIV_1, PATH_REF_START), 0u);
  // The parameter is the distance along the line, so the position moves one unit per unit of it.
  EXPECT_NEAR(d.pos.norm(), 1.0, 1e-9);
}

TEST_F(GeometryHandlerTest, RecalculatesOnlyOnChangeAndEvaluatesWithoutAllocation) {
  wire(true);
  motion::core::job::GeoElementsTestAccess::setRotToLinFactor(slerp, 0.1);
  end = rotZ(45.0);
  setLine({0, 0, 0}, {1, 2, 2});
  ASSERT_EQ(h.checkAndRecalcGeoData(), 0u);
  EXPECT_FALSE(h.isRecalcNecessary());
  // Marking the element dirty does not move its counter, so the handler sees no change.
  line.setDirty();
  EXPECT_FALSE(h.isRecalcNecessary());

  KinPoseAndDerivs all;
  // Read after the recalculation above and after the result record exists, so the loop measures
  // evaluation alone.
  const long before = g_allocs.load();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(h.getGeoKinPoseDerivsAllFromIpoParam(0.01 * i, all, math::DERIV_3, PATH_REF_START), 0u);
  }
  EXPECT_EQ(g_allocs.load(), before);

  // Changes the element directly, past the handler, which still notices because it compares the
  // element's counter.
  line.setGeoPosEnd({3, 0, 0});
  EXPECT_TRUE(h.isRecalcNecessary());
}

}  // namespace
