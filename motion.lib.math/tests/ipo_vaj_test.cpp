#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#include "math_trace_test.h"
#include "motion/core/ipo/ipo_segm_vaj.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "profile_check.h"
#include "segm_vaj_access.h"
#include "segment_params.h"

using namespace motion::core::ipo;

namespace motion::core::ipo {
struct IpoVAJTestAccess {
  static const std::vector<IpoVAJ::SegmData>& segments(const IpoVAJ& ipo) { return ipo.m_segmList; }
  static const IpoSegmVAJ& firstSegment(const IpoVAJ& ipo) { return ipo.m_segm1; }
  // The entry to copy from and the entry found for a time are the list's
  // own entries.
  static_assert(std::is_same_v<decltype(&IpoVAJ::copyDataToSegm),
                               void (IpoVAJ::*)(IpoVAJ::SegmData&, IpoVAJ::SegmData*)>);
  static_assert(std::is_same_v<decltype(&IpoVAJ::getSegmentByTime), IpoVAJ::SegmData* (IpoVAJ::*)(double)>);
};
}  // namespace motion::core::ipo

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Out {
  double p = 0, v = 0, a = 0, j = 0;
  MotionResult r = 0;
};
Out eval(IIpo& ipo, double t) {
  Out o;
  o.r = ipo.execute(t, &o.p, &o.v, &o.a, &o.j);
  return o;
}

// Prepared, with the transition code named.
void prepareWithCode(IpoSegmVAJ& sut, const Params& p, std::uint16_t code, const std::string& name) {
  apply(sut, p);
  ASSERT_EQ(sut.prepare(), IPO_OK) << name;
  EXPECT_EQ(IpoSegmVAJTestAccess::getTransitionCode(sut), code) << name;
}

// The profile within the limits, the velocity bound raised by what a start
// or end acceleration adds when released with the smaller jerk.
void checkWithinReleasedLimits(IIpo& ipo, const Params& p, const ProfileEnd& end, const std::string& name) {
  const double jMin = std::fmin(p.jAcc, p.jDec);
  const double vBound = std::fmax(std::fmax(p.vc, std::fabs(p.v0)) + p.a0 * p.a0 / (2.0 * jMin),
                                  p.ve + p.ae * p.ae / (2.0 * jMin));
  checkProfile(ipo, {vBound, std::fmax(p.acc, p.a0), std::fmax(p.dec, -p.a0), std::fmax(p.jAcc, p.jDec)}, end, name,
               1e-9);
}

// Rest-to-rest ramp from 0 to velocity v with limit a and jerk j: duration
// and way (the mean velocity of a symmetric ramp is v/2).
double rampTime(double v, double a, double j) { return v >= a * a / j ? v / a + a / j : 2.0 * std::sqrt(v / j); }

// Longest rest-to-rest distance in time T: the best peak velocity, found by
// a dense scan refined by golden section.
double maxDistanceInTime(double T, double vMax, double acc, double dec, double jA, double jD) {
  auto dist = [&](double v) {
    const double tr = rampTime(v, acc, jA) + rampTime(v, dec, jD);
    if (tr > T) return -1.0;
    return v * (T - tr / 2.0);
  };
  double best = 0.0, bestV = 0.0;
  const int n = 2000;
  for (int i = 1; i <= n; ++i) {
    const double v = vMax * i / n;
    const double d = dist(v);
    if (d > best) {
      best = d;
      bestV = v;
    }
  }
  double lo = std::fmax(0.0, bestV - vMax / n), hi = std::fmin(vMax, bestV + vMax / n);
  for (int k = 0; k < 200; ++k) {
    const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
    if (dist(m1) < dist(m2)) lo = m1; else hi = m2;
  }
  return std::fmax(best, dist(0.5 * (lo + hi)));
}

// Shortest rest-to-rest time by bisection on the total time.
double optimalTime(double s, double vMax, double acc, double dec, double jA, double jD) {
  double lo = 0.0, hi = 1.0;
  while (maxDistanceInTime(hi, vMax, acc, dec, jA, jD) < s) hi *= 2.0;
  for (int i = 0; i < 100; ++i) {
    const double m = 0.5 * (lo + hi);
    if (maxDistanceInTime(m, vMax, acc, dec, jA, jD) >= s) hi = m; else lo = m;
  }
  return hi;
}

class IpoVajTest : public MathTraceTest {};

// Seeded uniform numbers in [lo, hi) (xorshift).
struct Uniform {
  std::uint64_t state;
  double operator()(double lo, double hi) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  // Limits and cruise velocity of a seeded segment, the rest 0.
  Params limits() {
    Params c{};
    c.acc = (*this)(0.5, 5);
    c.dec = (*this)(0.5, 5);
    c.jAcc = (*this)(0.5, 20);
    c.jDec = (*this)(0.5, 20);
    c.vc = (*this)(0.5, 5);
    return c;
  }
};

}  // namespace

TEST_F(IpoVajTest, SegmentWithCruiseMatchesReferenceDurations) {
  IpoSegmVAJ sut;
  apply(sut, {10, 0, 0, 2, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_NEAR(sut.getTotalTime(), 8.0, 1e-12);
  const double expected[7] = {1, 1, 1, 2, 1, 1, 1};
  for (std::uint16_t k = 1; k <= 7; ++k) EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionDuration(sut, k), expected[k - 1], 1e-12) << k;
  EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionStartPos(sut, 4), 3.0, 1e-12);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionStartVel(sut, 4), 2.0, 1e-12);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionWay(sut, 1) + IpoSegmVAJTestAccess::getSectionWay(sut, 2) + IpoSegmVAJTestAccess::getSectionWay(sut, 3), 3.0, 1e-12);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionWay(sut, 5) + IpoSegmVAJTestAccess::getSectionWay(sut, 6) + IpoSegmVAJTestAccess::getSectionWay(sut, 7), 3.0, 1e-12);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getCruiseVelocity(sut), 2.0, 0.0);
}

TEST_F(IpoVajTest, ShortRestToRestSegmentUsesFourJerkSections) {
  IpoSegmVAJ sut;
  apply(sut, {1, 0, 0, 2, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_NEAR(sut.getTotalTime(), 4.0 * std::cbrt(0.5), 1e-9);
  EXPECT_NEAR(eval(sut, sut.getTotalTime()).p, 1.0, 1e-12);
}

TEST_F(IpoVajTest, PeakWithBothLimitsReachedMatchesReference) {
  IpoSegmVAJ sut;
  apply(sut, {3.75, 0, 0, 10, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getPeakVelocity(sut), 1.5, 1e-9);
  EXPECT_NEAR(sut.getTotalTime(), 5.0, 1e-9);
}

TEST_F(IpoVajTest, PeakWithoutLimitsReachedIsSymmetric) {
  IpoSegmVAJ sut;
  apply(sut, {1.5, 0, 0, 10, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getPeakVelocity(sut), std::pow(0.75, 2.0 / 3.0), 1e-9);
}

TEST_F(IpoVajTest, MovingStartAndEndReachHighestFeasiblePeak) {
  // Ramps from 1 to 9.9 and back with limit 5 and jerk 10 (the limit is
  // reached): the distance of that shape is twice (1 + 9.9)/2 times the
  // ramp time.
  const double tr = (9.9 - 1.0) / 5.0 + 5.0 / 10.0;
  const double s = 2.0 * (1.0 + 9.9) / 2.0 * tr;
  IpoSegmVAJ sut;
  apply(sut, {s, 1, 0, 10, 1, 0, 5, 5, 10, 10});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getPeakVelocity(sut), 9.9, 1e-9);
  EXPECT_NEAR(sut.getTotalTime(), 2.0 * tr, 1e-9);
  checkProfile(sut, {10, 5, 5, 10}, {s, 1, 0}, "moving start and end");
}

TEST_F(IpoVajTest, MovingStartWhoseLimitsAreOutOfReachBisectsTheCruise) {
  // The ramps to the acceleration limits alone are longer than the
  // distance, so the cases without cruise refuse; the adapted transition
  // cruises at the start velocity and the cruise velocity is then raised by
  // bisection to within 1 % of the commanded velocity below the highest
  // peak (3: from 2 with jerk 1 in 2 s per ramp).
  IpoSegmVAJ sut;
  apply(sut, {10, 2, 0, 5, 2, 0, 10, 10, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_LE(IpoSegmVAJTestAccess::getCruiseVelocity(sut), 3.0);
  EXPECT_GE(IpoSegmVAJTestAccess::getCruiseVelocity(sut), 3.0 - 0.01 * 5.0);
  EXPECT_GT(IpoSegmVAJTestAccess::getSectionDuration(sut, 4), 0.0);
  EXPECT_GE(sut.getTotalTime(), 4.0);
  checkProfile(sut, {5, 10, 10, 1}, {10, 2, 0}, "bisected cruise");
}

TEST_F(IpoVajTest, ExecuteAfterEndContinuesWithEndState) {
  IpoSegmVAJ sut;
  apply(sut, {10, 0, 0, 2, 0.5, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  const double T = sut.getTotalTime();
  const Out o = eval(sut, T + 2.0);
  EXPECT_EQ(o.r, IPO_END_REACHED);
  EXPECT_NEAR(o.v, 0.5, 1e-12);
  EXPECT_NEAR(o.p, 10.0 + 1.0, 1e-12);
}

TEST_F(IpoVajTest, HoldWithMovingStartStopsWithinDistance) {
  IpoSegmVAJ sut;
  apply(sut, {10, 2, 0, 0, 0, 0, 1, 1, 1, 1});
  sut.setCmdMaxVelocity(2);
  EXPECT_EQ(sut.prepare(), IPO_HOLD);
  const Out end = eval(sut, sut.getTotalTime());
  EXPECT_NEAR(end.p, 3.0, 1e-12);  // braking distance of (2, 0) with 1, 1
  EXPECT_NEAR(end.v, 0.0, 1e-12);
}

TEST_F(IpoVajTest, HoldKeepsTheEndVelocityItWasGiven) {
  // The hold stops within the distance; the end velocity asked for stays in
  // its field, and a later prepare with a cruise lowers it to that cruise.
  IpoSegmVAJ sut;
  apply(sut, {10, 2, 0, 0, 1.5, 0, 1, 1, 1, 1});
  sut.setCmdMaxVelocity(2);
  ASSERT_EQ(sut.prepare(), IPO_HOLD);
  EXPECT_EQ(IpoSegmVAJTestAccess::getEndVelocity(sut), 1.5);
  const Out stop = eval(sut, sut.getTotalTime());
  EXPECT_NEAR(stop.p, 3.0, 1e-12);
  EXPECT_NEAR(stop.v, 0.0, 1e-12);
  sut.setActCmdVelocity(1);
  sut.activateRecalculation();
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_EQ(IpoSegmVAJTestAccess::getEndVelocity(sut), 1.0);
  checkProfile(sut, {2, 1, 1, 1}, {10, 1, 0}, "cruise after the hold");
}

// A ramp that runs the other way than it was set up for (a start above the
// cruise and an end above it): its transition limits are exchanged, so the
// braking start ramp would fall with the acceleration limit, or the rising
// end ramp rise with the deceleration limit. The ramps take the limit of the
// way they run.
TEST_F(IpoVajTest, RampsRunningTheOtherWayKeepTheirOwnLimit) {
  struct Case {
    const char* name;
    Params p;
  };
  const Case cases[] = {
      {"braking start, large acceleration limit", {20, 3, 0, 1, 2, 0, 4, 1, 1, 1}},
      {"rising end, large deceleration limit", {20, 3, 0, 1, 3, 0, 1, 4, 1, 1}},
  };
  for (const Case& c : cases) {
    IpoSegmVAJ sut;
    apply(sut, c.p);
    sut.initPreparation(c.p.vc);
    EXPECT_EQ(IpoSegmVAJTestAccess::getTransAccLimit(sut), c.p.dec) << c.name;
    EXPECT_EQ(IpoSegmVAJTestAccess::getTransDecLimit(sut), c.p.acc) << c.name;
    sut.activateRecalculation();
    ASSERT_EQ(sut.prepare(), IPO_OK) << c.name;
    checkProfile(sut, {c.p.v0, c.p.acc, c.p.dec, 1}, {c.p.s, c.p.ve, 0}, c.name);
    // The velocity change of 2 with jerk 1 would peak at sqrt(2) with the
    // exchanged limit of 4: the ramp holds the limit of 1 instead.
    double aMin = 0.0, aMax = 0.0;
    const double T = sut.getTotalTime();
    for (int i = 0; i <= 4000; ++i) {
      const Out o = eval(sut, T * i / 4000.0);
      aMin = std::fmin(aMin, o.a);
      aMax = std::fmax(aMax, o.a);
    }
    EXPECT_NEAR(c.p.acc > c.p.dec ? -aMin : aMax, 1.0, 1e-9) << c.name;
  }
}

// The bisection towards the maximum velocity finds none that leaves room
// for a cruise (an end acceleration beyond the deceleration limit): the
// cruise at standstill is refused, without a division by 0 and without a
// profile that jumps.
TEST_F(IpoVajTest, CruiseBisectionWithoutAFittingVelocityIsRefused) {
  const Params p{0.01507804302681065, 3.4066245737680969, -1.6814835009565765, 0.26553293834599323,
                 0.31290913515493346, -2.9730228621055703, 0.98749714141447731, 1.6814835009565765,
                 18.072909424515011, 3.6026216685755772};
  IpoSegmVAJ sut;
  apply(sut, p);
  EXPECT_EQ(sut.prepare(), IPO_E_INVALID);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
}

// A constant section without acceleration is cut by its velocity alone:
// the root of the quadratic would divide by the acceleration of 0.
TEST_F(IpoVajTest, CutOfAConstantSectionWithoutAccelerationDoesNotDivide) {
  for (const std::uint16_t k : {2, 6}) {
    IpoSegmVAJ sut;
    IpoSegmVAJTestAccess::setSectionDuration(sut, k, 2.0);
    sut.buildSingleSection(k, 0.0, 1.0, 0.0);
    ASSERT_EQ(IpoSegmVAJTestAccess::getSectionEndAcc(sut, k), 0.0) << k;
    EXPECT_EQ(sut.cutSection(k, 0.5), IPO_SHORTENED) << k;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionDuration(sut, k), 1.5, 1e-15) << k;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << k;
  }
}

// A hold from a braking start acceleration beyond the deceleration limit:
// the braking ramp's first jerk section would last a negative time and the
// stop would jump. It is refused like the other plans without valid
// durations.
TEST_F(IpoVajTest, HoldFromAStartAccelerationBeyondTheLimitIsRefused) {
  const Params p{5.3203860723812362, 2.7776207932712786, -4.5767112971407364, 0.91172083345265587,
                 1.9289065955652684, 0, 0.82288610493888714, 0.84412514024417851, 4.1104425204714188,
                 4.327811766810604};
  {
    IpoSegmVAJ probe;
    probe.calculateJerkSection(5, p.a0, -p.dec, p.jAcc, p.jDec);
    EXPECT_LT(IpoSegmVAJTestAccess::getJerkSectionTime(probe, 5), 0.0);
  }
  IpoSegmVAJ sut;
  apply(sut, p);
  sut.setActCmdVelocity(0.0);
  EXPECT_EQ(sut.prepare(), IPO_E_INVALID);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
}

// A moving axis replanned with a lower override: its start acceleration sits
// at the deceleration limit up to rounding, or the acceleration ramp brings
// a start above the lowered acceleration limit down to it. The jerk section
// towards the limit then lasts a rounding size below 0; the move is planned,
// within the limits, to its target.
TEST_F(IpoVajTest, StartAccelerationAtItsLimitUpToRoundingIsPlanned) {
  struct Case {
    const char* name;
    Params p;
    double vMax;
    bool segmentToo;  // the first segment alone meets the limit as well
  };
  const Case cases[] = {
      {"braking start just beyond the deceleration limit",
       {0.23802694338912245, 0.21555838561588508, -0.99481640484491618, 0.10803189854133349, 0, 0,
        1.835520559540105, 0.99481640484491585, 21.514822094161396, 21.010748617507183},
       0.34220864705852183, true},
      {"braking start near the end, just beyond the deceleration limit",
       {0.0010453885428088894, 0.044217438017790878, -0.94869110879143159, 0.16740357005617049, 0, 0,
        1.6612556273431909, 0.94869110879143148, 8.746587734975499, 48.821812118605877},
       0.55115388355209249, true},
      {"start above the lowered acceleration limit",
       {1.6045623800724393, 0.1065113777749466, 0.63173385521573677, 0.18323193736154203, 0, 0,
        0.23677151960107276, 2.8855967247396528, 42.694307432102811, 30.336361130497025},
       1.0060597827768825, false},
  };
  for (const Case& c : cases) {
    if (c.segmentToo) {
      EXPECT_LT(c.p.a0, -c.p.dec) << c.name;
      IpoSegmVAJ segment;
      apply(segment, c.p);
      segment.setCmdMaxVelocity(c.vMax);
      EXPECT_EQ(segment.prepare(), IPO_OK) << c.name;
      for (std::uint16_t k = 1; k <= 7; ++k) EXPECT_GE(IpoSegmVAJTestAccess::getSectionDuration(segment, k), 0.0) << c.name;
      checkWithinReleasedLimits(segment, c.p, {c.p.s, 0, 0}, c.name);
    }
    IpoVAJ sut;
    apply(sut, c.p);
    sut.setCmdMaxVelocity(c.vMax);
    const MotionResult r = sut.prepare();
    EXPECT_EQ(r, IPO_OK) << c.name;
    if (r != IPO_OK) continue;
    checkWithinReleasedLimits(sut, c.p, {c.p.s, 0, 0}, c.name);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << c.name;
  }
  // Held instead (a safe hold: cruise 0): the braking ramp starts at the
  // limit as well and stops within the distance.
  const Case& c = cases[0];
  IpoSegmVAJ segment;
  apply(segment, c.p);
  segment.setCmdMaxVelocity(c.vMax);
  segment.setActCmdVelocity(0.0);
  EXPECT_EQ(segment.prepare(), IPO_HOLD);
  IpoVAJ sut;
  apply(sut, c.p);
  sut.setCmdMaxVelocity(c.vMax);
  sut.setActCmdVelocity(0.0);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  const double stop = sut.getTotalWaySigned();
  EXPECT_GT(stop, 0.0);
  EXPECT_LT(stop, c.p.s);
  checkProfile(sut, {c.p.v0, c.p.acc, -c.p.a0, std::fmax(c.p.jAcc, c.p.jDec)}, {stop, 0, 0}, "held", 1e-11);
}

// IpoVAJ's acceleration ramp leaves a start acceleration up to 1e-5 beyond a
// limit to the segment. A hold from a braking start in that band stops at
// the start acceleration, which it takes as its limit; further beyond, the
// braking ramp has no valid durations and is refused, while IpoVAJ brings
// such a start back to the limit first.
TEST_F(IpoVajTest, HoldFromABrakingStartWithinTheRampToleranceStops) {
  const double dec = 0.99481640484491585;
  struct Case {
    double beyond;  // how far the start acceleration lies beyond -dec
    bool planned;   // by the segment alone
  };
  const Case cases[] = {{0.0, true},    {3.3e-16, true}, {1e-9, true},    {5e-6, true},
                        {1e-5, true},   {1.5e-5, false}, {1e-3, false},   {0.5, false}};
  for (const Case& c : cases) {
    const std::string name = "beyond " + std::to_string(c.beyond);
    const Params p{0.23802694338912245, 0.21555838561588508, -dec - c.beyond, 0.0, 0, 0,
                   1.835520559540105,   dec,                 21.514822094161396, 21.010748617507183};
    IpoSegmVAJ segment;
    apply(segment, p);
    segment.setCmdMaxVelocity(0.34220864705852183);
    const MotionResult r = segment.prepare();
    EXPECT_EQ(segment.getCmdMaxDeceleration(), dec) << name;
    EXPECT_EQ(segment.getCmdMaxAcceleration(), p.acc) << name;
    if (!c.planned) {
      EXPECT_EQ(r, IPO_E_INVALID) << name;
      EXPECT_EQ(segment.getTotalTime(), 0.0) << name;
    } else {
      ASSERT_EQ(r, IPO_HOLD) << name;
      for (std::uint16_t k = 1; k <= 7; ++k) EXPECT_GE(IpoSegmVAJTestAccess::getSectionDuration(segment, k), 0.0) << name;
      const double stop = segment.getTotalWaySigned();
      EXPECT_GT(stop, 0.0) << name;
      EXPECT_LT(stop, p.s) << name;
      checkProfile(segment, {p.v0, p.acc, -p.a0, std::fmax(p.jAcc, p.jDec)}, {stop, 0, 0}, name, 1e-11);
    }
    IpoVAJ sut;
    apply(sut, p);
    sut.setCmdMaxVelocity(0.34220864705852183);
    ASSERT_EQ(sut.prepare(), IPO_OK) << name;
    const double stop = sut.getTotalWaySigned();
    EXPECT_GT(stop, 0.0) << name;
    EXPECT_LT(stop, p.s) << name;
    checkProfile(sut, {p.v0, p.acc, -p.a0, std::fmax(p.jAcc, p.jDec)}, {stop, 0, 0}, name, 1e-11);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << name;
  }
}

// An override lowered while the axis accelerates: the start acceleration
// lies just above the lowered acceleration limit. Up to 1e-5 above it the
// segment starts there and takes it as its limit, continuously and to the
// target; further above, IpoVAJ's acceleration ramp brings it down first.
// Moving backwards, IpoVAJ measures the way to rest with the segment before
// it plans the first of two segments over it; both take the start alike.
TEST_F(IpoVajTest, StartAboveALoweredAccelerationLimitWithinTheRampToleranceIsPlanned) {
  struct State {
    const char* name;
    Params p;  // start acceleration: the limit
    double vMax;
    std::size_t segments;  // of IpoVAJ when the ramp does not act
    bool segmentToo;       // checked through the segment alone as well
  };
  const State states[] = {
      {"forwards",
       {1.6045623800724393, 0.1065113777749466, 0, 0.18323193736154203, 0, 0, 0.23677151960107276,
        2.8855967247396528, 42.694307432102811, 30.336361130497025},
       1.0060597827768825, 1, true},
      {"backwards",
       {0.015406347695187332, -0.096778216710964524, 0, 0.18507231566965501, 0, 0, 0.61779034337405847,
        3.68293168341767, 12.483317019781278, 50.348844589352346},
       0.21227599170416572, 2, false},
  };
  for (const State& st : states) {
    for (const double above : {0.0, 2.8e-17, 1e-9, 1.4e-6, 5e-6, 1e-5, 2e-5, 1e-2}) {
      const std::string name = std::string(st.name) + " above " + std::to_string(above);
      Params p = st.p;
      p.a0 = p.acc + above;
      const bool within = above <= 1e-5;
      if (within && st.segmentToo) {
        IpoSegmVAJ segment;
        apply(segment, p);
        segment.setCmdMaxVelocity(st.vMax);
        EXPECT_EQ(segment.prepare(), IPO_OK) << name;
        EXPECT_EQ(segment.getCmdMaxAcceleration(), p.acc) << name;
        for (std::uint16_t k = 1; k <= 7; ++k) {
          EXPECT_GE(IpoSegmVAJTestAccess::getSectionDuration(segment, k), 0.0) << name;
        }
        checkWithinReleasedLimits(segment, p, {p.s, 0, 0}, name);
      }
      if (within) {
        IpoSegmVAJ measure;
        apply(measure, p);
        double d = 0.0, sign = 0.0;
        EXPECT_EQ(measure.getMinDistance(p.v0, 0.0, p.a0, 0.0, d, sign), IPO_OK) << name;
        for (std::uint16_t k = 1; k <= 7; ++k) {
          EXPECT_GE(IpoSegmVAJTestAccess::getSectionDuration(measure, k), 0.0) << name;
        }
        EXPECT_EQ(measure.getCmdMaxAcceleration(), p.acc) << name;
      }
      IpoVAJ sut;
      apply(sut, p);
      sut.setCmdMaxVelocity(st.vMax);
      ASSERT_EQ(sut.prepare(), IPO_OK) << name;
      // The acceleration ramp acts only beyond the tolerance.
      EXPECT_EQ(IpoVAJTestAccess::segments(sut).size(), st.segments + (within ? 0u : 1u)) << name;
      checkWithinReleasedLimits(sut, p, {p.s, 0, 0}, name);
      EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << name;
    }
  }
}

TEST_F(IpoVajTest, ZeroCruiseVelocityIsHoldNotDivision) {
  // A maximum velocity of 0 as well: the cruise section would last its way
  // divided by 0.
  {
    IpoSegmVAJ probe;
    probe.buildConstVelSection(1.0, 0.0, 0.0, 0.0);
    EXPECT_FALSE(std::isfinite(IpoSegmVAJTestAccess::getSectionDuration(probe, 4)));
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  IpoSegmVAJ sut;
  apply(sut, {10, 0, 0, 0, 0, 0, 1, 1, 1, 1});
  EXPECT_EQ(sut.prepare(), IPO_HOLD);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
}

// A zero jerk or limit is refused: the jerk sections and the constant
// sections divide by it.
TEST_F(IpoVajTest, ZeroJerkOrAccelerationLimitIsRefused) {
  {
    IpoSegmVAJ probe;
    probe.calculateJerkSection(1, 0.0, 1.0, 0.0, 1.0);
    EXPECT_FALSE(std::isfinite(IpoSegmVAJTestAccess::getJerkSectionTime(probe, 1)));
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  {
    IpoSegmVAJ probe;
    apply(probe, {10, 0, 0, 2, 0, 0, 0, 1, 1, 1});
    probe.initPreparation(2.0);
    double way = 0.0;
    probe.buildTransition(0.0, 0.0, 2.0, 0.0, way, IpoSegmVAJ::ACC_RAMP);
    EXPECT_FALSE(std::isfinite(way));
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  const Params bad[] = {{10, 0, 0, 2, 0, 0, 1, 1, 0, 1}, {10, 0, 0, 2, 0, 0, 1, 1, 1, 0},
                        {10, 0, 0, 2, 0, 0, 0, 1, 1, 1}, {10, 0, 0, 2, 0, 0, 1, 0, 1, 1}};
  for (const Params& p : bad) {
    IpoSegmVAJ segm;
    apply(segm, p);
    m_trace.clear();
    EXPECT_EQ(segm.prepare(), IPO_E_INVALID);
    EXPECT_TRUE(m_trace.records().empty());
    // The minimum distance divides by the same limits.
    double distance = -1.0, sign = 0.0;
    EXPECT_EQ(segm.getMinDistance(2.0, 0.0, 0.0, 0.0, distance, sign), IPO_E_INVALID);
    EXPECT_EQ(distance, 0.0);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
    IpoVAJ ipo;
    apply(ipo, p);
    m_trace.clear();
    EXPECT_EQ(ipo.prepare(), IPO_E_INVALID);
    // A segment's refusal is passed on as it is; only the adjustment
    // segment's own failure is traced.
    for (const auto& rec : m_trace.records()) {
      EXPECT_NE(rec.text.find("Preparation of deceleration segment failed!"), std::string::npos) << rec.text;
    }
  }
}

// Inputs the segment refuses, each with what its formulas would make of
// them: negative durations or infinite ways.
TEST_F(IpoVajTest, InputsWithoutValidSectionsAreRefused) {
  {
    IpoSegmVAJ probe;
    apply(probe, {-1, 0, 0, 2, 0, 0, 1, 1, 1, 1});
    double T[7];
    bool cruise = false, shortened = false;
    double jA = 1, jD = 1, way = 0;
    ASSERT_EQ(probe.zeroTransition(0.0, -1.0, 1.0, jA, 1.0, jD, 2.0, T[0], T[1], T[2], T[3], T[4], T[5], T[6], cruise,
                                   shortened, way), IPO_OK);
    EXPECT_LT(T[0], 0.0);
  }
  {
    // A negative cruise velocity: the cruise section would last a negative
    // time.
    IpoSegmVAJ probe;
    probe.buildConstVelSection(1.0, 0.0, 0.0, -2.0);
    EXPECT_LT(IpoSegmVAJTestAccess::getSectionDuration(probe, 4), 0.0);
  }
  const Params bad[] = {
      {-1, 0, 0, 2, 0, 0, 1, 1, 1, 1},    // negative distance
      {10, 0, 0, -2, 0, 0, 1, 1, 1, 1},   // negative cruise velocity
      {kInf, 0, 0, 2, 0, 0, 1, 1, 1, 1},  // the way of a cruise would be infinite
      {10, kInf, 0, 2, 0, 0, 1, 1, 1, 1},
  };
  int i = 0;
  for (const Params& p : bad) {
    IpoSegmVAJ segm;
    apply(segm, p);
    m_trace.clear();
    EXPECT_EQ(segm.prepare(), IPO_E_INVALID) << i;
    EXPECT_TRUE(m_trace.records().empty()) << i;
    ++i;
  }
}

// Moving starts and ends whose planning steps succeed but leave sections
// without a valid duration: executed as planned, the segment would end away
// from its distance. The segment refuses them instead of reporting success.
TEST_F(IpoVajTest, PlanningThatLeavesSectionsWithoutValidDurationsIsRefused) {
  const Params cases[] = {
      {4.3967670825117988, -0.62678162336155219, -1.1553632410003805, 1.3733986030811178, 2.9092935286445334,
       0.54200001403923137, 0.11489272010771763, 2.9618483266851166, 14.981106834208841, 14.569986836700915},
      {2.1125585775781679, 2.4077624031057088, -1.013155390104493, 0.18999276360476686, 0.68544250398486684,
       -1.5313668419911961, 4.0628718385477409, 1.2229590195011859, 2.6593808178700766, 0.57134566634632811},
  };
  int i = 0;
  for (const Params& p : cases) {
    {
      // The planning steps alone, as prepare runs them.
      IpoSegmVAJ probe;
      apply(probe, p);
      probe.resetIpo();
      ASSERT_EQ(probe.preCalculateIpo(p.vc), IPO_OK) << i;
      bool negative = false;
      for (std::uint16_t k = 1; k <= 7; ++k) negative = negative || IpoSegmVAJTestAccess::getSectionDuration(probe, k) < 0.0;
      EXPECT_TRUE(negative) << i;
      EXPECT_GT(std::fabs(eval(probe, probe.getTotalTime()).p - p.s), 1e-3) << i;
    }
    IpoSegmVAJ sut;
    apply(sut, p);
    m_trace.clear();
    EXPECT_EQ(sut.prepare(), IPO_E_INVALID) << i;
    EXPECT_EQ(sut.getTotalTime(), 0.0) << i;
    EXPECT_TRUE(m_trace.records().empty()) << i;
    ++i;
  }
}

// A braking start whose velocity at zero acceleration lies above the cruise
// with the acceleration jerk and below it with the deceleration jerk: the
// first ramp is set up to rise but runs falling. With the ramp's own limit
// (the acceleration limit, below the start's braking acceleration) its
// first jerk section would last a negative time; the fall takes the
// deceleration limit.
TEST_F(IpoVajTest, BrakingStartFallsToTheCruiseWithTheDecelerationLimit) {
  const Params p{1.0726627586899615, 0.24580258238673927, -0.79583859955811465, 0.22474140815172766, 0, 0,
                 0.59401627754531572, 2.3601981040210482, 15.696135537181542, 8.5183024307596877};
  EXPECT_GT(p.v0 - p.a0 * p.a0 / (2.0 * p.jAcc), p.vc);
  EXPECT_LT(p.v0 - p.a0 * p.a0 / (2.0 * p.jDec), p.vc);
  IpoSegmVAJ probe;
  probe.calculateJerkSection(5, p.a0, -p.acc, p.jAcc, p.jAcc);
  EXPECT_LT(IpoSegmVAJTestAccess::getJerkSectionTime(probe, 5), 0.0);
  IpoSegmVAJ sut;
  apply(sut, p);
  sut.setCmdMaxVelocity(0.48562082538511447);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  for (std::uint16_t k = 1; k <= 7; ++k) EXPECT_GE(IpoSegmVAJTestAccess::getSectionDuration(sut, k), 0.0) << k;
  checkProfile(sut, {p.v0, p.acc, p.dec, std::fmax(p.jAcc, p.jDec)}, {p.s, 0, 0}, "braking start", 1e-11);
}

// Direct transitions: the shape and case give the code, the sections and
// where the rotated order starts; the sections join from the start state
// to the end state.
TEST_F(IpoVajTest, DirectTransitionsTakeTheirCaseCodes) {
  struct Case {
    double vs, as, ve, ae;
    std::uint16_t code, first, last;
    double durations[7];
  };
  const double r = std::sqrt(0.5);
  const Case cases[] = {
      {0, 0, 2, 0, 111, 1, 7, {1, 1, 1, 0, 0, 0, 0}},
      {0, 0, 0.5, 0, 112, 1, 7, {r, 0, r, 0, 0, 0, 0}},
      {2, 0, 0, 0, 121, 2, 1, {0, 0, 0, 0, 1, 1, 1}},
      {1, -0.5, 0, 0, 211, 1, 7, {0, 0, 0, 0, 0.5, 0.125, 1}},
      {0, -0.5, 1, 0, 221, 7, 6, {1, 0.125, 1, 0, 0, 0, 0.5}},
      {0, 0.5, 0, -0.5, 512, 1, 7, {0, 0, 0.5, 0, 0.5, 0, 0}},
  };
  for (const Case& k : cases) {
    IpoSegmVAJ sut;
    apply(sut, {0, k.vs, k.as, 10, k.ve, k.ae, 1, 1, 1, 1});
    double distance = 0.0, sign = 0.0;
    ASSERT_EQ(sut.getMinDistance(k.vs, k.ve, k.as, k.ae, distance, sign), IPO_OK);
    EXPECT_EQ(IpoSegmVAJTestAccess::getTransitionCode(sut), k.code);
    EXPECT_EQ(IpoSegmVAJTestAccess::getFirstSection(sut), k.first) << k.code;
    EXPECT_EQ(IpoSegmVAJTestAccess::getLastSection(sut), k.last) << k.code;
    for (std::uint16_t i = 1; i <= 7; ++i) {
      EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionDuration(sut, i), k.durations[i - 1], 1e-12) << k.code << " section " << i;
    }
    // Run it: the profile from the first section on ends at the end state.
    sut.setTargetIpoDistance(sign * distance);
    sut.finishPreparation();
    checkProfile(sut, {10, 1, 1, 1}, {sign * distance, k.ve, k.ae}, std::to_string(k.code));
  }
}

// A time before the start matches no section.
TEST_F(IpoVajTest, TimeBeforeTheStartMatchesNoSection) {
  IpoSegmVAJ sut;
  apply(sut, {10, 0, 0, 2, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  double p, v, a, j;
  EXPECT_EQ(sut.execute(-0.5, &p, &v, &a, &j), IPO_E_NO_SECTION);
  EXPECT_TRUE(m_trace.contains("\nInvalid calculation time in ipo vaj. xT = -0.500000, T = 8.000000"));
}

// Times of named profiles, as the planning rules give them.
TEST_F(IpoVajTest, NamedProfilesTakeTheirTimes) {
  // Unequal jerks with both limits reached: the peak v solves
  // v^2 + (1/8 + 1/2) v = 10 (ramps of v/acc + acc/jerk each).
  const double vBoth = (-0.625 + std::sqrt(0.625 * 0.625 + 40.0)) / 2.0;
  struct Case {
    const char* name;
    Params p;
    MotionResult result;
    double time;
  };
  const Case cases[] = {
      {"cruise", {10, 0, 0, 2, 0, 0, 1, 1, 1, 1}, IPO_OK, 8.0},
      {"rest to rest without cruise", {1, 0, 0, 2, 0, 0, 1, 1, 1, 1}, IPO_OK, 4.0 * std::cbrt(0.5)},
      {"both limits reached", {3.75, 0, 0, 10, 0, 0, 1, 1, 1, 1}, IPO_OK, 5.0},
      {"unequal jerks, both limits reached", {10, 0, 0, 10, 0, 0, 1, 1, 4, 1}, IPO_OK, 2.0 * vBoth + 1.25},
      // Short rest-to-rest moves take the smaller jerk on all four jerk
      // sections: T = cbrt(s / (2 j)).
      {"short, acceleration jerk larger", {0.01, 0, 0, 1, 0, 0, 1, 1, 10, 1}, IPO_OK, 4.0 * std::cbrt(0.005)},
      {"short, deceleration jerk larger", {0.01, 0, 0, 1, 0, 0, 1, 1, 1, 10}, IPO_OK, 4.0 * std::cbrt(0.005)},
      {"very short, acceleration jerk larger", {0.001, 0, 0, 1, 0, 0, 1, 1, 10, 1}, IPO_OK, 4.0 * std::cbrt(0.0005)},
      // The smaller jerk's sections limited by acc / j = 1, a cruise at
      // j * T^2 = 1 of (s - 2 j T^3) / (j T^2) = 2 s.
      {"short, smaller jerk limited by the acceleration", {4, 0, 0, 10, 0, 0, 1, 3, 1, 2}, IPO_OK, 4.0 + 2.0},
  };
  for (const Case& k : cases) {
    IpoSegmVAJ sut;
    apply(sut, k.p);
    ASSERT_EQ(sut.prepare(), k.result) << k.name;
    EXPECT_NEAR(sut.getTotalTime(), k.time, 1e-9) << k.name;
    checkProfile(sut, {k.p.vc, k.p.acc, k.p.dec, std::fmax(k.p.jAcc, k.p.jDec)}, {k.p.s, 0, 0}, k.name);
  }
  // Hold from a moving start: braking from 2 with 1, 1 takes 3 s.
  IpoSegmVAJ hold;
  apply(hold, {10, 2, 0, 0, 0, 0, 1, 1, 1, 1});
  hold.setCmdMaxVelocity(2);
  ASSERT_EQ(hold.prepare(), IPO_HOLD);
  EXPECT_NEAR(hold.getTotalTime(), 3.0, 1e-12);
}

// A start that cannot reach its end state within the distance: the
// transition is cut where the distance ends, the segment ends moving with
// that state in its end fields, and prepare answers plain success.
TEST_F(IpoVajTest, TransitionLongerThanTheDistanceIsCutAndEndsMoving) {
  // From 2 at the cruise velocity to rest needs 3 (sections 5 to 7 of 1 s):
  // over 1 the braking is cut in section 5 at 2 t - t^3 / 6 = 1.
  double t = 0.5;
  for (int i = 0; i < 60; ++i) t -= (2.0 * t - t * t * t / 6.0 - 1.0) / (2.0 - t * t / 2.0);
  struct Case {
    const char* name;
    Params p;
    double vEnd, aEnd;  // < 0: only checked against the profile
  };
  const Case cases[] = {
      {"braking from the cruise", {1, 2, 0, 2, 0, 0, 1, 1, 1, 1}, 2.0 - t * t / 2.0, -t},
      {"accelerating start towards a faster end", {0.2, 0.5, 0.5, 2, 1.5, 0, 1, 1, 1, 1}, -1, -1},
  };
  for (const Case& c : cases) {
    IpoSegmVAJ sut;
    apply(sut, c.p);
    ASSERT_EQ(sut.prepare(), IPO_OK) << c.name;
    EXPECT_NEAR(sut.getTotalWay(), c.p.s, 1e-12) << c.name;
    if (c.vEnd >= 0.0) {
      EXPECT_NEAR(IpoSegmVAJTestAccess::getEndVelocity(sut), c.vEnd, 1e-12) << c.name;
      EXPECT_NEAR(IpoSegmVAJTestAccess::getEndAcceleration(sut), c.aEnd, 1e-12) << c.name;
    }
    EXPECT_NE(IpoSegmVAJTestAccess::getEndVelocity(sut), c.p.ve) << c.name;
    const Out end = eval(sut, sut.getTotalTime());
    EXPECT_NEAR(end.p, c.p.s, 1e-12) << c.name;
    EXPECT_NEAR(end.v, IpoSegmVAJTestAccess::getEndVelocity(sut), 1e-12) << c.name;
    checkProfile(sut, {c.p.vc, c.p.acc, c.p.dec, 1}, {c.p.s, IpoSegmVAJTestAccess::getEndVelocity(sut), IpoSegmVAJTestAccess::getEndAcceleration(sut)}, c.name);
  }
}

// A braking start whose velocity at zero acceleration stays above 0 with the
// deceleration jerk: its first ramp rises to the cruise, releasing the
// braking acceleration with the acceleration jerk. Where that jerk is much
// the smaller, the ramp runs the axis backwards beyond the
// velocity limit before it comes back up, and the cruise makes up the way:
// such ramps do not fit, the segment is planned without them: here the
// rest-to-rest rule from the released start, which would run backwards
// (refused as a negative start).
TEST_F(IpoVajTest, RampRunningBackBeyondTheVelocityLimitDoesNotFit) {
  const Params p{10, 2, -2.16, 1.9, 0, 0, 2.2, 2.66, 0.227, 4.59};
  ASSERT_GT(p.v0 - p.a0 * p.a0 / (2.0 * p.jDec), 0.0);
  {
    IpoSegmVAJ probe;
    apply(probe, p);
    double wayAcc = 0.0, wayDec = 0.0;
    EXPECT_GT(probe.buildAccAndDecRamps(p.vc, wayAcc, wayDec), 0.0);
    EXPECT_LT(wayAcc, -50.0);
    double low = p.v0;
    for (std::uint16_t k = 1; k <= 3; ++k) low = std::fmin(low, IpoSegmVAJTestAccess::getSectionEndVel(probe, k));
    EXPECT_LT(low, -1.5 * p.vc);
  }
  IpoSegmVAJ segm;
  apply(segm, p);
  EXPECT_EQ(segm.prepare(), IPO_E_NEG_START);
  IpoVAJ ipo;
  apply(ipo, p);
  EXPECT_EQ(ipo.prepare(), IPO_E_NEG_START);
}

TEST_F(IpoVajTest, SecondPrepareWithoutRecalculationKeepsSegment) {
  IpoSegmVAJ sut;
  apply(sut, {10, 0, 0, 2, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  sut.setTargetIpoDistance(20);
  EXPECT_EQ(sut.prepare(), IPO_OK);
  EXPECT_NEAR(sut.getTotalTime(), 8.0, 1e-12);
}

// The segment list points at the object's own segments: a copy would
// evaluate the segments of the object it was copied from, after that one is
// gone freed memory. The interpolator is made by getIpo or createNew only.
TEST_F(IpoVajTest, InterpolatorIsNotCopied) {
  static_assert(!std::is_copy_constructible_v<IpoVAJ>);
  static_assert(!std::is_copy_assignable_v<IpoVAJ>);
  IpoVAJ proto;
  apply(proto, {10, 0, 0, 2, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(proto.prepare(), IPO_OK);
  std::unique_ptr<IIpo> fresh(proto.createNew());
  ASSERT_NE(fresh, nullptr);
  const auto& list = IpoVAJTestAccess::segments(static_cast<const IpoVAJ&>(*fresh));
  ASSERT_EQ(list.size(), 3u);
  for (const IpoVAJ::SegmData& e : list) {
    EXPECT_NE(e.segment, IpoVAJTestAccess::segments(proto).front().segment);
  }
  EXPECT_EQ(list[1].segment, &IpoVAJTestAccess::firstSegment(static_cast<const IpoVAJ&>(*fresh)));
}

TEST_F(IpoVajTest, InterpolatorOneSegmentRestToRest) {
  IpoVAJ sut;
  apply(sut, {10, 0, 0, 2, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_EQ(IpoVAJTestAccess::segments(sut).size(), 1u);
  EXPECT_NEAR(sut.getTotalTime(), 8.0, 1e-12);
  EXPECT_NEAR(eval(sut, 4.0).p, 5.0, 1e-12);
}

TEST_F(IpoVajTest, InterpolatorOvershootsAndReturnsWithTwoSegments) {
  IpoVAJ sut;
  apply(sut, {0.5, 2, 0, 2, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  ASSERT_EQ(IpoVAJTestAccess::segments(sut).size(), 2u);
  EXPECT_EQ(IpoVAJTestAccess::segments(sut)[1].direction, -1.0);
  EXPECT_NEAR(IpoVAJTestAccess::segments(sut)[1].startPosition, 3.0, 1e-12);
  checkProfile(sut, {2, 1, 1, 1}, {0.5, 0, 0}, "overshoot");
  // The total way is where the profile ends (3 forward, 2.5 back), which
  // callers add to the start position, not the 5.5 travelled.
  EXPECT_NEAR(sut.getTotalWaySigned(), 0.5, 1e-12);
  EXPECT_NEAR(sut.getTotalWay(), 0.5, 1e-12);
}

TEST_F(IpoVajTest, InterpolatorTwoSegmentsWithMovingEndFails) {
  IpoVAJ sut;
  apply(sut, {0.5, 2, 0, 2, 1, 0, 1, 1, 1, 1});
  EXPECT_EQ(sut.prepare(), IPO_E_TWO_SEGM_END);
  EXPECT_TRUE(m_trace.contains("velEnd 1.000000"));
  double p, v, a, j;
  EXPECT_TRUE(ipoFailed(sut.execute(0.1, &p, &v, &a, &j)) || std::isfinite(p));
}

TEST_F(IpoVajTest, InterpolatorAdjustsStartAccelerationAboveLimit) {
  IpoVAJ sut;
  apply(sut, {20, 0, 3, 6, 0, 0, 2, 2, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  ASSERT_GE(IpoVAJTestAccess::segments(sut).size(), 2u);
  EXPECT_NEAR(IpoVAJTestAccess::segments(sut)[0].segment->getTotalTime(), 1.0, 1e-12);
  checkProfile(sut, {6, 3, 2, 1}, {20, 0, 0}, "acc adjust");
}

TEST_F(IpoVajTest, InterpolatorRefusesNegativeDistance) {
  IpoVAJ sut;
  apply(sut, {-1, 0, 0, 2, 0, 0, 1, 1, 1, 1});
  EXPECT_EQ(sut.prepare(), IPO_E_INVALID);
  EXPECT_TRUE(m_trace.contains("Negative target ipo distance is not allowed. Value: -1.000000"));
  double p, v, a, j;
  EXPECT_EQ(sut.execute(1.0, &p, &v, &a, &j), IPO_E_INVALID);
}

// A time before the start goes to the first entry, whose segment refuses
// it: the refusal is handed on and the caller's values stay as they were.
// Mapped into the interpolator's frame, values the segment never wrote
// would come back with the refusal.
TEST_F(IpoVajTest, InterpolatorHandsOnASegmentsRefusalWithoutWriting) {
  struct Row {
    const char* what;
    Params p;
    MotionResult expected;
  };
  const Row rows[] = {
      {"one segment", {10, 0, 0, 2, 0, 0, 1, 1, 1, 1}, IPO_E_NO_SECTION},
      {"acceleration adjustment first", {20, 0, 3, 6, 0, 0, 2, 2, 1, 1}, IPO_E_INVALID},
      {"starting away from the target", {1, -1, 0, 2, 0, 0, 1, 1, 1, 1}, IPO_E_NO_SECTION},
  };
  for (const Row& r : rows) {
    IpoVAJ sut;
    apply(sut, r.p);
    ASSERT_EQ(sut.prepare(), IPO_OK) << r.what;
    const IpoVAJ::SegmData& first = IpoVAJTestAccess::segments(sut).front();
    double sp, sv, sa, sj;
    ASSERT_EQ(first.segment->execute(-100.0 - first.startTime, &sp, &sv, &sa, &sj), r.expected) << r.what;
    double p = 7, v = 7, a = 7, j = 7;
    EXPECT_EQ(sut.execute(-100.0, &p, &v, &a, &j), r.expected) << r.what;
    EXPECT_EQ(p, 7.0) << r.what;
    EXPECT_EQ(v, 7.0) << r.what;
    EXPECT_EQ(a, 7.0) << r.what;
    EXPECT_EQ(j, 7.0) << r.what;
  }
}

TEST_F(IpoVajTest, InterpolatorProfilesAreConsistentOverFineGrid) {
  const Params cases[] = {
      {10, 0, 0, 2, 0, 0, 1, 1, 1, 1},        // cruise
      {1, 0, 0, 2, 0, 0, 1, 1, 1, 1},         // no limit reached
      {3.75, 0, 0, 10, 0, 0, 1, 1, 1, 1},     // both limits reached
      {5, 0, 0, 3, 0, 0, 2, 1, 4, 1},         // asymmetric limits
      {2, 0, 0, 10, 0, 0, 1, 3, 1, 5},        // asymmetric, no cruise
      {10, 1, 0, 3, 0, 0, 1, 1, 1, 1},        // moving start
      {10, 1, 0.5, 3, 0, 0, 1, 1, 1, 1},      // moving, accelerating start
      {10, 1, -0.5, 3, 0, 0, 1, 1, 1, 1},     // moving, braking start
      {10, 3, 0, 1, 0, 0, 1, 1, 1, 1},        // start above cruise
      {10, 0, 0, 2, 1, 0, 1, 1, 1, 1},        // moving end
      {0.5, 2, 0, 2, 0, 0, 1, 1, 1, 1},       // overshoot and return
      {1, -1, 0, 2, 0, 0, 1, 1, 1, 1},        // start away from the target
      {4, 2, 0, 2, 0, 0, 1, 1, 1, 1},         // distance a little beyond braking
      {100, 0, 0, 50, 0, 0, 20, 20, 100, 100},// high dynamics
      {1e-6, 0, 0, 1, 0, 0, 1, 1, 1, 1},      // tiny distance
  };
  int i = 0;
  for (const Params& c : cases) {
    IpoVAJ sut;
    apply(sut, c);
    ASSERT_EQ(sut.prepare(), IPO_OK) << "case " << i;
    const double vBound = std::fmax(c.vc, std::fabs(c.v0));
    checkProfile(sut, {vBound, std::fmax(c.acc, c.a0), c.dec, std::fmax(c.jAcc, c.jDec)}, {c.s, c.ve, c.ae},
                 "case " + std::to_string(i));
    ++i;
  }
}

TEST_F(IpoVajTest, RestToRestProfilesAreTimeOptimal) {
  struct Case {
    double s, vMax, acc, dec, jA, jD;
  };
  const Case cases[] = {
      {10, 2, 1, 1, 1, 1},  {1, 2, 1, 1, 1, 1},    {3.75, 10, 1, 1, 1, 1}, {0.01, 1, 1, 1, 1, 1},
      {50, 5, 2, 2, 3, 3},  {7, 20, 1, 1, 10, 10}, {2, 1, 10, 10, 1, 1},   {123.4, 9.9, 4, 4, 8, 8},
  };
  for (const Case& c : cases) {
    IpoVAJ sut;
    apply(sut, {c.s, 0, 0, c.vMax, 0, 0, c.acc, c.dec, c.jA, c.jD});
    ASSERT_EQ(sut.prepare(), IPO_OK);
    const double tOpt = optimalTime(c.s, c.vMax, c.acc, c.dec, c.jA, c.jD);
    EXPECT_NEAR(sut.getTotalTime(), tOpt, 1e-7 * std::fmax(1.0, tOpt)) << "s=" << c.s << " v=" << c.vMax;
    checkProfile(sut, {c.vMax, c.acc, c.dec, std::fmax(c.jA, c.jD)}, {c.s, 0, 0}, "optimal s=" + std::to_string(c.s));
  }
}

TEST_F(IpoVajTest, RandomMovesReachTheirTargetWithinLimits) {
  // Fixed seed: the failing input is printed by the case name.
  Uniform uni{0x9E3779B97F4A7C15ull};
  int refusedNegative = 0;
  for (int i = 0; i < 600; ++i) {
    Params c = uni.limits();
    c.s = uni(0, 1) < 0.2 ? uni(0, 0.1) : uni(0, 20);
    c.v0 = uni(0, 1) < 0.3 ? 0.0 : uni(-1, 1.2) * c.vc;
    c.a0 = uni(0, 1) < 0.5 ? 0.0 : uni(-1, 1) * std::fmin(c.acc, c.dec);
    const bool restEnd = uni(0, 1) < 0.6;
    c.ve = restEnd ? 0.0 : uni(0, 1) * c.vc;
    c.ae = 0.0;
    IpoVAJ sut;
    apply(sut, c);
    char name[256];
    std::snprintf(name, sizeof name, "s=%.17g v0=%.17g a0=%.17g vc=%.17g ve=%.17g acc=%.17g dec=%.17g jA=%.17g jD=%.17g",
                  c.s, c.v0, c.a0, c.vc, c.ve, c.acc, c.dec, c.jAcc, c.jDec);
    const MotionResult r = sut.prepare();
    if (r == IPO_E_TWO_SEGM_END) continue;  // overshoot with a moving end has no profile
    // A start moving away from the target without a braking acceleration
    // has no rest-to-rest profile once the cases without cruise refuse.
    if (r == IPO_E_NEG_START && c.v0 < 0.0 && c.a0 >= 0.0) {
      ++refusedNegative;
      continue;
    }
    ASSERT_EQ(r, IPO_OK) << name;
    // A start outside the velocity window may first exceed it by what its
    // acceleration adds before the jerk takes it back.
    const double aMaxStart = std::fabs(c.a0);
    const double vBound = std::fmax(c.vc, std::fabs(c.v0)) + aMaxStart * aMaxStart / (2.0 * std::fmin(c.jAcc, c.jDec));
    const IpoSegmVAJ& first = IpoVAJTestAccess::firstSegment(sut);
    const double ve = IpoSegmVAJTestAccess::getTransitionResult(first) == IPO_SHORTENED ? IpoSegmVAJTestAccess::getEndVelocity(first) : c.ve;
    checkProfile(sut, {vBound, std::fmax(c.acc, c.a0), std::fmax(c.dec, -c.a0), std::fmax(c.jAcc, c.jDec)},
                 {c.s, ve, 0.0}, name, 1e-11);
    if (HasFailure()) return;
  }
  std::printf("refused negative starts: %d\n", refusedNegative);
}

TEST_F(IpoVajTest, BrakingStartTowardsTargetBelowCruiseStopsFirst) {
  // Moving towards the target below the cruise velocity with a braking
  // acceleration: the first segment brakes to rest, the second goes on in
  // the same direction; that needs a resting end.
  {
    IpoVAJ sut;
    apply(sut, {10, 1, -0.5, 2, 0.5, 0, 1, 1, 1, 1});
    EXPECT_EQ(sut.prepare(), IPO_E_TWO_SEGM_END);
    EXPECT_TRUE(m_trace.contains(
        "2 ipo segements are needed, but endVel and endAcc are not 0.0; velEnd 0.500000; accEnd 0.000000"));
  }
  IpoVAJ sut;
  apply(sut, {10, 1, -0.5, 2, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(sut.prepare(), IPO_OK);
  ASSERT_EQ(IpoVAJTestAccess::segments(sut).size(), 2u);
  EXPECT_EQ(IpoVAJTestAccess::segments(sut)[0].direction, 1.0);
  EXPECT_EQ(IpoVAJTestAccess::segments(sut)[1].direction, 1.0);
  EXPECT_NEAR(IpoVAJTestAccess::segments(sut)[1].startVelocity, 0.0, 1e-9);
  checkProfile(sut, {2, 1, 1, 1}, {10, 0, 0}, "braking start, resting end");
}

// Seeded segments that start and end with acceleration. Each prepared one
// is sampled: within the limits (the start may exceed the velocity window by
// what its acceleration adds, a braking end acceleration is reached only
// from above the end velocity), continuous, and at its end state (a
// shortened one the end state it reports) at the total time. Counted, as
// some of these end states reach cases beyond the adaptations: at least as
// many prepared as when the adaptations refused a cruise between ramps that
// meet with acceleration (2767), and none broken.
TEST_F(IpoVajTest, SegmentsWithStartAndEndAccelerationReachTheirEndWithinLimits) {
  Uniform uni{0xC2B2AE3D27D4EB4Full};
  int prepared = 0, broken = 0, cruising = 0;
  const int kCases = 3000;
  for (int i = 0; i < kCases; ++i) {
    Params c = uni.limits();
    c.s = uni(0, 1) < 0.3 ? uni(0, 0.5) : uni(0, 20);
    c.v0 = uni(0, 1.2) * c.vc;
    c.a0 = uni(0, 1) < 0.3 ? 0.0 : uni(-1, 1) * std::fmin(c.acc, c.dec);
    c.ve = uni(0, 1) * c.vc;
    c.ae = uni(-1, 1) * std::fmin(c.acc, c.dec);
    IpoSegmVAJ sut;
    apply(sut, c);
    if (ipoFailed(sut.prepare())) continue;
    ++prepared;
    if (IpoSegmVAJTestAccess::getSectionDuration(sut, 4) > 0.0) ++cruising;
    const bool cut = IpoSegmVAJTestAccess::getTransitionResult(sut) == IPO_SHORTENED;
    const double ve = cut ? IpoSegmVAJTestAccess::getEndVelocity(sut) : c.ve, ae = cut ? IpoSegmVAJTestAccess::getEndAcceleration(sut) : c.ae;
    const double jMin = std::fmin(c.jAcc, c.jDec);
    const double vBound = std::fmax(std::fmax(c.vc, std::fabs(c.v0)) + c.a0 * c.a0 / (2.0 * jMin),
                                    c.ve + c.ae * c.ae / (2.0 * jMin));
    const double aMax = std::fmax(c.acc, c.a0), dMax = std::fmax(c.dec, -c.a0);
    const double T = sut.getTotalTime();
    bool ok = std::isfinite(T) && T >= 0.0;
    const int n = 4000;
    double pPrev = 0.0, vPrev = c.v0, aPrev = c.a0;
    for (int k = 1; k <= n && ok; ++k) {
      const double dt = T / n;
      Out o = eval(sut, k * dt);
      ok = std::fabs(o.v) <= vBound + 1e-7 && o.a <= aMax + 1e-7 && o.a >= -dMax - 1e-7 &&
           std::fabs(o.p - pPrev) <= vBound * dt + 1e-9 && std::fabs(o.v - vPrev) <= std::fmax(aMax, dMax) * dt + 1e-9 &&
           std::fabs(o.a - aPrev) <= std::fmax(c.jAcc, c.jDec) * dt + 1e-9;
      pPrev = o.p;
      vPrev = o.v;
      aPrev = o.a;
    }
    const Out e = eval(sut, T);
    ok = ok && std::fabs(e.p - c.s) <= 1e-9 && std::fabs(e.v - ve) <= 1e-9 && std::fabs(e.a - ae) <= 1e-9;
    if (!ok) {
      ++broken;
      std::printf("broken: s=%.17g v0=%.17g a0=%.17g vc=%.17g ve=%.17g ae=%.17g acc=%.17g dec=%.17g jA=%.17g jD=%.17g "
                  "code %u cut %d T4 %g end %g %g %g\n",
                  c.s, c.v0, c.a0, c.vc, c.ve, c.ae, c.acc, c.dec, c.jAcc, c.jDec, IpoSegmVAJTestAccess::getTransitionCode(sut), cut,
                  IpoSegmVAJTestAccess::getSectionDuration(sut, 4), e.p - c.s, e.v - ve, e.a - ae);
    }
  }
  std::printf("%d of %d segments prepared (%d with a cruise), %d of them broken\n", prepared, kCases, cruising, broken);
  EXPECT_GE(prepared, 2767);
  EXPECT_EQ(broken, 0);
}

// A braking start whose direct transition to a moving end state runs
// backwards is adapted by the rest-to-rest rule, which stops within the
// distance: such a segment is refused as a negative start instead of
// reporting success at standstill. Where its braking part is longer than
// the distance, the segment is cut and reports where it ends; asked to end
// at rest, it is planned. Whatever is prepared ends at its requested (or
// reported shortened) state.
TEST_F(IpoVajTest, BrakingStartAdaptedToRestEndsOnlyWhereAsked) {
  struct Case {
    Params p;
    MotionResult result;
    bool cut;
  };
  const Case cases[] = {
      {{0.4828938583523002, 0.39580853903861452, -0.84607979912547093, 3.5532135430218417, 0.12042386089637838,
        -0.16429618675140989, 1.3029950724945392, 2.6502319463022799, 12.423975648616164, 0.5569942024213469},
       IPO_E_NEG_START, false},
      {{0.39295195416461753, 0.51420753309777523, -1.4154532790577115, 1.7283038850904378, 0.047257245171755183,
        1.5827881407347402, 2.0659703810837016, 4.0837284484348579, 3.0961434513140174, 5.4932121988283722},
       IPO_E_NEG_START, false},
      {{0.81408027206489431, 0.43985558238752043, -2.943411122997079, 1.8534285708031333, 0.015110383748957441,
        1.5664019761492056, 3.0161569385157994, 3.9976181848493115, 16.183536933202539, 3.0934621979531682},
       IPO_E_NEG_START, false},
      {{0.19996361868719054, 0.25045719741042899, -2.4187430740102096, 2.345920456907221, 0.65586767099161369,
        2.0626925928646718, 2.7620542146027987, 4.326528351829305, 13.431575368625902, 5.2984751147160232},
       IPO_E_NEG_START, false},
      {{13.335117714639789, 0.38578978557796956, -0.33173202378907674, 0.93561429160349419, 0.23364999067845177,
        3.2351847283397883, 4.489858670157945, 3.3208536195456886, 3.4637115616330489, 0.85515426072971124},
       IPO_E_NEG_START, false},
      // Braking longer than the distance: cut where the distance ends.
      {{0.15138288531744992, 1.2436519824810428, -0.52763724686535651, 1.9093066473494669, 0.13840343577658837,
        1.7965699861072746, 2.3907318480797093, 2.362465885213215, 1.9003732351974305, 16.186132793654949},
       IPO_OK, true},
      // The first case asked to end at rest.
      {{0.4828938583523002, 0.39580853903861452, -0.84607979912547093, 3.5532135430218417, 0, 0, 1.3029950724945392,
        2.6502319463022799, 12.423975648616164, 0.5569942024213469},
       IPO_OK, false},
  };
  for (const Case& k : cases) {
    const Params& p = k.p;
    const std::string name = "s=" + std::to_string(p.s) + " ve=" + std::to_string(p.ve) + " ae=" + std::to_string(p.ae);
    IpoSegmVAJ sut;
    apply(sut, p);
    ASSERT_EQ(sut.prepare(), k.result) << name;
    if (ipoFailed(k.result)) continue;
    ASSERT_EQ(IpoSegmVAJTestAccess::getTransitionResult(sut) == IPO_SHORTENED, k.cut) << name;
    const Out e = eval(sut, sut.getTotalTime());
    EXPECT_NEAR(e.p, p.s, 1e-9) << name;
    EXPECT_NEAR(e.v, k.cut ? IpoSegmVAJTestAccess::getEndVelocity(sut) : p.ve, 1e-9) << name;
    EXPECT_NEAR(e.a, k.cut ? IpoSegmVAJTestAccess::getEndAcceleration(sut) : p.ae, 1e-9) << name;
  }
}

// A braking start to a moving end with a braking acceleration, the
// acceleration jerk much the smaller: the adapted ramps run the axis
// backwards beyond the velocity limit, and do not fit. Planned on, the
// segment would run forwards at several times the velocity limit and, cut
// at the distance, end moving ten and more times faster than asked.
TEST_F(IpoVajTest, AdaptedRampsRunningBackBeyondTheVelocityLimitDoNotFit) {
  const Params cases[] = {
      {4.214043238366318, 0.30688879172925532, -1.2700035380498453, 0.74863439367553175, 0.27070580382256976,
       -1.6997074777219252, 3.321982169803535, 2.65704282713269, 0.54162089321454621, 18.018100272968638},
      {3.6793304386312511, 0.13894326590489509, -1.7904469058088976, 0.32800071740701686, 0.017119076877959154,
       -2.4649975420704591, 3.1935099100325361, 3.4274740468808838, 0.70837148272639749, 17.201214052453579},
  };
  int i = 0;
  for (const Params& p : cases) {
    const std::string name = "case " + std::to_string(i++);
    // The velocity the end state needs before its ramp lies far above the limit.
    ASSERT_GT(p.ve + p.ae * p.ae / (2.0 * p.jAcc), 3.0 * p.vc) << name;
    IpoSegmVAJ sut;
    apply(sut, p);
    EXPECT_EQ(sut.prepare(), IPO_E_NO_SOLUTION) << name;
    // The ramps the adaptation built and refused.
    double vLow = 0.0;
    for (std::uint16_t k = 1; k <= 7; ++k) {
      vLow = std::fmin(vLow, IpoSegmVAJTestAccess::getSectionEndVel(sut, k));
    }
    EXPECT_LT(vLow, -p.vc) << name;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << name;
  }
}

// A start above the cruise, braking, to an end at rest: the adapted
// transition releases the braking acceleration and plans the rest to rest,
// whose braking part is longer than the distance that is left. That is no
// refusal: the preparation cuts the transition where the distance ends, and
// the segment ends moving in the state it reports.
TEST_F(IpoVajTest, BrakingStartAdaptedToRestLongerThanTheDistanceIsCut) {
  const Params cases[] = {
      {1.6324340087887512, 2.8847004951681856, -1.5856696575991205, 2.6837628982876263, 0, 0, 3.0793209309599057,
       3.2396065586309946, 8.6000032415280607, 12.650060354217844},
      {0.099020575950493531, 0.3170354670842026, -0.44342231954029981, 0.29672680978973831, 0, 0, 1.8645248381447903,
       2.0752560815980261, 3.8100899781167827, 1.1762860320041413},
      // The start brakes at the deceleration limit.
      {2.0722846145649618, 2.4595024863233643, -1.6993457451017444, 2.3832747599184296, 0, 0, 4.169345919960195,
       1.6993457451017444, 25.116782782499588, 9.0220273241506472},
      {2.1380982167393405, 2.8680141511137554, -1.1366975492344418, 2.6252237009697414, 0, 0, 2.4738096728676999,
       2.2360181705975357, 2.6596104212922462, 8.2515960210181412},
  };
  int i = 0;
  for (const Params& p : cases) {
    const std::string name = "case " + std::to_string(i++);
    ASSERT_GT(p.v0, p.vc) << name;
    IpoSegmVAJ sut;
    apply(sut, p);
    ASSERT_EQ(sut.prepare(), IPO_OK) << name;
    EXPECT_EQ(IpoSegmVAJTestAccess::getTransitionResult(sut), IPO_SHORTENED) << name;
    EXPECT_GT(IpoSegmVAJTestAccess::getEndVelocity(sut), 0.0) << name;
    EXPECT_NEAR(sut.getTotalWay(), p.s, 1e-9) << name;
    const Out start = eval(sut, 0.0);
    EXPECT_EQ(start.v, p.v0) << name;
    EXPECT_EQ(start.a, p.a0) << name;
    checkProfile(sut, {p.v0, p.acc, std::fmax(p.dec, -p.a0), std::fmax(p.jAcc, p.jDec)},
                 {p.s, IpoSegmVAJTestAccess::getEndVelocity(sut), IpoSegmVAJTestAccess::getEndAcceleration(sut)}, name,
                 1e-9);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << name;
  }
}

// The iterative approach bisects the velocity at which an acceleration
// segment from the start state and a deceleration segment to the end state
// meet: the way found is the distance, and the profile keeps the limits and
// ends at rest. A meeting velocity below what a braking start reaches when
// its acceleration is released (or below the end velocity) has no segment;
// a distance shorter than both segments at their lowest meeting velocity
// has no profile.
TEST_F(IpoVajTest, IterativeApproachMeetsTheDistance) {
  struct Case {
    Params p;
    MotionResult result;
  };
  const Case cases[] = {
      {{2, 1, -0.5, 2, 0, 0, 1, 1, 1, 1}, IPO_OK},
      {{3.5, 1, -0.5, 2, 0, 0, 1, 1, 1, 1}, IPO_OK},    // both limits held
      {{2, 1, -0.8, 2, 0, 0, 1.5, 0.7, 4, 0.6}, IPO_OK}, // unequal limits and jerks
      {{0.5, 1, -0.5, 2, 0, 0, 1, 1, 1, 1}, IPO_E_INVALID},
  };
  for (const Case& k : cases) {
    const Params& p = k.p;
    const std::string name = "s=" + std::to_string(p.s) + " a0=" + std::to_string(p.a0);
    IpoSegmVAJ sut;
    apply(sut, p);
    double way = 0.0;
    ASSERT_EQ(sut.buildVAJTrajectoryByIterativeApproach(way), k.result) << name;
    if (k.result != IPO_OK) continue;
    EXPECT_NEAR(way, p.s, 1e-12) << name;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionDuration(sut, 4), 0.0) << name;
    checkProfile(sut, {p.vc, p.acc, std::fmax(p.dec, -p.a0), std::fmax(p.jAcc, p.jDec)}, {p.s, 0, 0}, name, 1e-11);
  }
  IpoSegmVAJ probe;
  apply(probe, {2, 1, -0.5, 2, 0, 0, 1, 1, 1, 1});
  double w = 0.0;
  // Released with the jerk 1 the start reaches 0.875.
  EXPECT_EQ(probe.calcAccSegment(0.87, w), IPO_E_INVALID);
  EXPECT_EQ(probe.calcAccSegment(0.88, w), IPO_OK);
  EXPECT_EQ(probe.calcDecSegment(-0.01, w), IPO_E_INVALID);
  EXPECT_EQ(probe.calcDecSegment(0.0, w), IPO_OK);
}

// Segments whose direct transition is shorter than the distance and whose
// cruise and peak are out of reach: the adaptation cruises where the
// acceleration is 0 (after the start ramp of an acceleration transition
// whose end ramp starts from 0, before the end ramp of a deceleration
// transition; a section8 profile turned round with its jerks). Where the
// start ramp alone is longer than the distance it is cut and ends moving.
// Each keeps the limits and reaches its end state.
TEST_F(IpoVajTest, AdaptedTransitionsCruiseWhereTheAccelerationIsZero) {
  struct Case {
    const char* what;
    Params p;
    std::uint16_t code;
    bool cut;
  };
  const Case cases[] = {
      {"rising to an end acceleration", {5.8854040972612616, 3.2593928598839326, 0.27976699955795914,
        3.5701366183839975, 3.478500251160042, 0.50328834133466682, 0.86099903113339893, 1.4776941772346899,
        7.9104234238617837, 1.0610849017653416}, 111, false},
      {"rising, the peak without limit", {7.7577162841662624, 2.9016933261769964, 0.33308735616762131,
        4.5063264088668298, 3.0065680436887381, 0.17191156274922664, 3.4862089556968798, 0.80552428710642598,
        12.917530329254454, 11.749732429243956}, 312, false},
      {"falling from a braking start", {3.8867880956667955, 3.6077257902572315, -2.4601351480172511,
        4.8048897685930738, 1.2857656651659932, -1.692940607560683, 4.2168449409999917, 3.0753400298914033,
        15.189691638007471, 17.485130577372644}, 211, false},
      {"falling to an end acceleration", {0.13065931150675547, 0.38724638825357288, 0, 0.69118884145170922,
        0.053282346614569064, -0.58216261469277997, 1.1365905363176625, 1.6849038305057953, 7.7001804057431942,
        4.7207709221837115}, 412, false},
      {"section8, the jerks unequal", {0.31846847507929854, 0.064075860120604247, -0.87988568415697654,
        1.0310332913260669, 1.0175597452107459, 0.82298136809256561, 3.7288758666545996, 2.0114564250806115,
        6.6708106271265555, 7.2727523986130045}, 612, false},
      {"section8 with a deceleration phase", {3.0670535358475459, 1.8864797524477803, -1.2073127307482505,
        2.0033361426502099, 0.47570465643513632, 0.58829635813023173, 2.229199696669605, 3.014105344606608,
        2.2797567201563029, 15.442713295683339}, 621, false},
  };
  for (const Case& k : cases) {
    const Params& p = k.p;
    IpoSegmVAJ sut;
    ASSERT_NO_FATAL_FAILURE(prepareWithCode(sut, p, k.code, k.what));
    EXPECT_EQ(IpoSegmVAJTestAccess::getTransitionResult(sut) == IPO_SHORTENED, k.cut) << k.what;
    EXPECT_GT(IpoSegmVAJTestAccess::getSectionDuration(sut, 4), 0.0) << k.what;
    // The cruise joins sections 3 and 5 at acceleration 0.
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionEndAcc(sut, 3), 0.0) << k.what;
    checkWithinReleasedLimits(sut, p, {p.s, p.ve, p.ae}, k.what);
  }
  // The start ramp alone longer than the distance: cut where its way is the
  // distance; the segment ends with the state it reports.
  const Params cuts[] = {
      {0.1403829401860871, 0.25468697330676132, 2.0276364412643417, 1.1930936216714914, 0.49372157258411226,
       2.0055897944420007, 4.5375933161850401, 2.8706277266231952, 4.3895863650272755, 8.889881027529885},
  };
  for (const Params& p : cuts) {
    IpoSegmVAJ sut;
    apply(sut, p);
    ASSERT_EQ(sut.prepare(), IPO_OK);
    EXPECT_EQ(IpoSegmVAJTestAccess::getTransitionResult(sut), IPO_SHORTENED);
    EXPECT_GT(IpoSegmVAJTestAccess::getSectionDuration(sut, 3), 0.0);
    checkProfile(sut, {p.vc, p.acc, p.dec, p.jAcc}, {p.s, IpoSegmVAJTestAccess::getEndVelocity(sut), IpoSegmVAJTestAccess::getEndAcceleration(sut)}, "cut", 1e-9);
  }
}

// Segments whose direct transition is shorter than the distance but whose
// adapted ramps, meeting at acceleration 0, together are longer: the
// preparation cuts the adapted transition, which ends moving in the state
// it reports, within the limits (a released start acceleration may carry
// the velocity beyond the cruise).
TEST_F(IpoVajTest, AdaptedRampsLongerThanTheDistanceAreCut) {
  struct Case {
    const char* what;
    Params p;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"falling from a braking start to a lower cruise",
       {1.5005353963429957, 3.7491174244857848, -1.1707609321011589, 3.4085393473312235, 2.7258394227628426, 0,
        3.0576707622982244, 3.7477789187469064, 12.748037979164572, 18.812638674634581},
       211},
      {"rising to an end acceleration, no limit reached",
       {0.44413116305002953, 1.0749826590347753, 0.37732404512344786, 1.8951296146611043, 1.615709719453831,
        0.61991031117714068, 4.5560372731053418, 0.97454579485927462, 14.431520398383258, 6.5947272811219273},
       112},
      {"rising with a falling start acceleration",
       {3.2919397597122737, 3.1667826238397074, 1.8076199608622547, 3.6125009344857433, 3.2830580631231654,
        0.80309745125800325, 3.3513077236496431, 1.9636295385355818, 13.284669463721597, 3.1549506435057073},
       312},
      {"rising, the start acceleration released with the smaller jerk",
       {4.9219760269330388, 0.99296007740140135, 3.3538969346855061, 2.9189639027528136, 2.4775192018204604,
        1.4177387491498528, 4.8812306373275218, 3.6185483233770808, 14.110835780273147, 1.2243162402313272},
       311},
  };
  for (const Case& k : cases) {
    const Params& p = k.p;
    IpoSegmVAJ sut;
    ASSERT_NO_FATAL_FAILURE(prepareWithCode(sut, p, k.code, k.what));
    EXPECT_EQ(IpoSegmVAJTestAccess::getTransitionResult(sut), IPO_SHORTENED) << k.what;
    const double ve = IpoSegmVAJTestAccess::getEndVelocity(sut), ae = IpoSegmVAJTestAccess::getEndAcceleration(sut);
    EXPECT_GT(std::fabs(ve - p.ve) + std::fabs(ae - p.ae), 1e-3) << k.what;
    checkWithinReleasedLimits(sut, p, {p.s, ve, ae}, k.what);
  }
}

// A braking start whose released acceleration leaves it at rest, before an
// end ramp that leaves it at rest with a braking acceleration: the cruise
// between the ramps would run at velocity 0 and cover none of the rest of
// the distance. Planned without it (and turned round) the segment would end
// short of its target; it is refused.
TEST_F(IpoVajTest, AdaptationWhoseCruiseWouldStandStillIsRefused) {
  const Params cases[] = {
      {1, 0.5, -1, 2, 0, -0.2, 1, 1, 1, 1},
      {3, 0.5, -1, 2, 0.01, -0.2, 1, 1, 1, 1},
  };
  for (const Params& p : cases) {
    IpoSegmVAJ sut;
    apply(sut, p);
    EXPECT_EQ(sut.prepare(), IPO_E_INVALID) << p.s;
    EXPECT_EQ(IpoSegmVAJTestAccess::getTransitionCode(sut), 211) << p.s;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionEndVel(sut, 3), 0.0, 1e-12) << p.s;
    double way = 0.0;
    for (std::uint16_t k = 1; k <= 7; ++k) way += IpoSegmVAJTestAccess::getSectionWay(sut, k);
    EXPECT_LT(way, p.s - 0.5) << p.s;
  }
}

// The profile without cruise writes its sections also where it is not
// taken (a peak above the commanded velocity, or a case it refuses after
// writing). The adaptation then starts again from the direct transition:
// adapted from the sections left behind, these segments began in another
// state than their start and, cut at the distance, ended moving where they
// were asked to end at their end state.
TEST_F(IpoVajTest, AdaptationAfterTheProfileWithoutCruiseStartsFromTheDirectTransition) {
  const Params cases[] = {
      // Above the cruise, accelerating, to rest.
      {2.094197398341636, 2.1835635266543454, 0.42573740990878356, 2.0283671972711041, 0, 0, 2.256822101052042,
       1.8856185635904383, 13.401666426390115, 2.8074623837273158},
      {0.12598638541874471, 0.47046682666144701, 0.90189166930302767, 0.41394738482872295, 0, 0, 2.318254764031821,
       1.9110306461669853, 19.294532159986876, 16.754681421556047},
      // Above the cruise without acceleration, to a moving end.
      {2.8780203902965904, 3.0936567011934928, 0, 2.3539727554391514, 0.34511007023041562, 0, 1.8672773397819238,
       3.2417705924959592, 16.678959563278688, 7.8852033456837232},
      // Below the cruise, braking, to a moving end.
      {2.1511363135934451, 1.1183838014585601, -3.2618923709140812, 2.1074308020248584, 1.3156925584238588, 0,
       3.451935956793208, 3.5291154323647018, 1.5832733811446411, 14.257015623147375},
  };
  int i = 0;
  for (const Params& p : cases) {
    const std::string name = "case " + std::to_string(i++);
    IpoSegmVAJ sut;
    apply(sut, p);
    ASSERT_EQ(sut.prepare(), IPO_OK) << name;
    EXPECT_NE(IpoSegmVAJTestAccess::getTransitionResult(sut), IPO_SHORTENED) << name;
    const Out start = eval(sut, 0.0);
    EXPECT_EQ(start.p, 0.0) << name;
    EXPECT_EQ(start.v, p.v0) << name;
    EXPECT_EQ(start.a, p.a0) << name;
    checkWithinReleasedLimits(sut, p, {p.s, p.ve, p.ae}, name);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << name;
  }
}

// A short move from a moving start to a slower moving end: the adaptation
// cruises at the velocity it reached before it brakes, and the final search
// for a higher cruise starts from that velocity. Started from a cruise
// velocity of 0 (the field as the adaptation found it), no velocity fits, and
// the cruise would be built at standstill: its duration a division by 0.
TEST_F(IpoVajTest, CruiseSearchAfterAnAdaptationStartsFromTheVelocityItReached) {
  const Params cases[] = {
      {0.0053275978235522254, 0.11863585772020808, 0, 0.40670541020447826, 0.11812043575237317, 0,
       0.58596044950786585, 2.3688069418903104, 7.1043963255841627, 4.5040607193091207},
      // The search finds a cruise a little above the start. The transition
      // began at section 2; the ramp up to the new cruise runs from section 1.
      {0.01310669777058, 0.13199864742333331, 0, 0.20564774777717959, 0.090831156656514658, 0, 3.2192013166717395,
       3.8881250439620034, 14.979952064582136, 19.174664338175361},
      // To an end with a braking acceleration.
      {0.017673040880521775, 0.16810429256262754, 0, 0.31105021057869309, 0.098826015935270864, -1.3259380968762775,
       3.2405364113144657, 3.5307918539308178, 5.8374623570377731, 15.91166193012646},
      // From above the cruise velocity.
      {0.037594382150388787, 0.24402346762199334, 0, 0.2397971508912122, 0.11019070029709499, 0, 3.5419223746986885,
       1.0527009619626109, 14.383479256152167, 17.721630691852514},
      {0.11207021787743253, 0.52300359944795538, 0, 0.43370721751342295, 0.34742463971913928, -0.88079719831612413,
       2.911998984097294, 2.1870887709569158, 7.4192199172408433, 11.319559153097142},
  };
  int i = 0;
  for (const Params& p : cases) {
    const std::string name = "case " + std::to_string(i++);
    IpoSegmVAJ sut;
    apply(sut, p);
    ASSERT_EQ(sut.prepare(), IPO_OK) << name;
    EXPECT_NE(IpoSegmVAJTestAccess::getTransitionResult(sut), IPO_SHORTENED) << name;
    EXPECT_GT(IpoSegmVAJTestAccess::getSectionDuration(sut, 4), 0.0) << name;
    EXPECT_GE(IpoSegmVAJTestAccess::getCruiseVelocity(sut), p.v0) << name;
    const Out start = eval(sut, 0.0);
    EXPECT_EQ(start.v, p.v0) << name;
    EXPECT_EQ(start.a, p.a0) << name;
    checkWithinReleasedLimits(sut, p, {p.s, p.ve, p.ae}, name);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << name;
  }
}

// A braking start whose release with the acceleration jerk ends exactly at
// standstill: the rest-to-rest rule then plans from standstill with the
// smaller jerk, and the start ramp is built with it too. Planned with the
// jerk it was computed with, the release would leave the acceleration short
// of 0 and the profile would not end at rest where asked. Each such start is
// either refused or ends at rest at the distance.
TEST_F(IpoVajTest, BrakingStartReleasedToStandstillTakesTheLoweredJerk) {
  struct Case {
    double v0, a0, jAcc, jDec, s;
  };
  const Case cases[] = {
      {0.25, -1.0, 2.0, 1.0, 0.06},   // the rest is too short for any limit
      {0.25, -1.0, 2.0, 1.0, 0.5},
      {1.0, -2.0, 2.0, 0.5, 0.8},
      {0.0625, -0.5, 2.0, 1.5, 0.05},
      {2.0, -4.0, 4.0, 1.0, 10.0},
  };
  int planned = 0;
  for (const Case& c : cases) {
    const std::string name = "v0=" + std::to_string(c.v0) + " s=" + std::to_string(c.s);
    ASSERT_EQ(c.v0 - c.a0 * c.a0 / (2.0 * c.jAcc), 0.0) << name;
    IpoSegmVAJ sut;
    apply(sut, {c.s, c.v0, c.a0, 1.0, 0, 0, 1.0, 1.0, c.jAcc, c.jDec});
    double way = 0.0;
    const MotionResult r = sut.adaptNegTransition(c.v0, c.a0, c.s, 1.0, way);
    if (ipoFailed(r)) {
      EXPECT_EQ(r, IPO_E_NEG_START) << name;
      continue;
    }
    ++planned;
    sut.finishPreparation();
    EXPECT_NEAR(way, c.s, 1e-9) << name;
    const Out start = eval(sut, 0.0);
    EXPECT_EQ(start.v, c.v0) << name;
    EXPECT_EQ(start.a, c.a0) << name;
    const Out e = eval(sut, sut.getTotalTime());
    EXPECT_NEAR(e.p, c.s, 1e-9) << name;
    EXPECT_NEAR(e.v, 0.0, 1e-9) << name;
    EXPECT_NEAR(e.a, 0.0, 1e-9) << name;
    checkProfile(sut, {1.0 + c.v0, 1.0, std::fmax(1.0, -c.a0), std::fmax(c.jAcc, c.jDec)}, {c.s, 0, 0}, name, 1e-9);
  }
  EXPECT_GT(planned, 0);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
}

// A rest-to-rest move whose end velocity or end acceleration is of rounding
// size: planned by the rest-to-rest rule like an end at rest, as the planning
// took it to be. Taken as a moving end, the rest of the distance would be a
// cruise after the ramps left by the first planning step, a profile far
// longer than its distance.
TEST_F(IpoVajTest, EndOfRoundingSizeIsPlannedAsRest) {
  const double tiny[][2] = {{5e-11, 0}, {-5e-11, 0}, {0, 5e-11}, {0, -5e-11}, {-9e-11, 9e-11}};
  for (const auto& e : tiny) {
    const std::string name = "ve=" + std::to_string(e[0] * 1e11) + "e-11 ae=" + std::to_string(e[1] * 1e11) + "e-11";
    IpoSegmVAJ sut;
    apply(sut, {1, 0, 0, 2, e[0], e[1], 1, 1, 1, 1});
    ASSERT_EQ(sut.prepare(), IPO_OK) << name;
    const double T = sut.getTotalTime();
    EXPECT_NEAR(T, 4.0 * std::cbrt(0.5), 1e-9) << name;
    EXPECT_NEAR(eval(sut, T - 1e-9).p, 1.0, 1e-9) << name;
    checkProfile(sut, {2, 1, 1, 1}, {1, 0, 0}, name, 1e-9);
  }
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
}

// A move asked to cruise while its velocity bound is 0 or below, over a
// distance too short for the cruise: the rest-to-rest rule finds no profile
// within that bound and the plan fails, traced, without a floating-point
// flag (the rule's jerk time would be bounded by the square root of a
// negative value, or its cruise divided by 0). The interpolator hands the
// refusal on.
TEST_F(IpoVajTest, RestToRestWithoutAPositiveVelocityBoundIsRefused) {
  for (const double vMax : {-1.0, 0.0}) {
    const std::string name = "vMax=" + std::to_string(vMax);
    const Params p{0.5, 0, 0, 1, 0, 0, 1.5, 2.5, 3, 4};
    IpoSegmVAJ segment;
    apply(segment, p);
    segment.setCmdMaxVelocity(vMax);
    m_trace.clear();
    EXPECT_EQ(segment.prepare(), IPO_E_INVALID) << name;
    ASSERT_EQ(m_trace.records().size(), 1u) << name;
    EXPECT_EQ(m_trace.records()[0].type, motion::core::math::MathTraceType::MESSAGE) << name;
    EXPECT_EQ(m_trace.records()[0].text,
              "\nCalculation of 0-0-profile failed: way =  0.5000000, vel = 1.000000, acc = 1.500000, dec = 2.500000, "
              "jrkAcc = 3.000000, jrkDec = 4.000000")
        << name;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << name;
    IpoVAJ sut;
    apply(sut, p);
    sut.setCmdMaxVelocity(vMax);
    EXPECT_EQ(sut.prepare(), IPO_E_INVALID) << name;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << name;
  }
}
