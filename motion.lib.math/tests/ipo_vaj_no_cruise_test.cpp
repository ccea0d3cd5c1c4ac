// The profile whose peak velocity stays below the commanded one: its cases,
// the virtual start and the traces. The cases work on a segment's fields
// and write its sections.
#include <cmath>
#include <memory>
#include <string>

#include "../src/ipo/vaj_plan.h"
#include "segm_vaj_access.h"
#include "math_trace_test.h"
#include "motion/core/ipo/ipo_segm_vaj.h"
#include "profile_check.h"
#include "segment_params.h"

using namespace motion::core::ipo;

namespace {

struct Input {
  double s, v0, a0, ve, ae, acc, dec, jA, jD;
};

// A segment over the input's distance, with the commanded velocity vCruise.
void setUp(IpoSegmVAJ& segm, const Input& in, double vCruise) {
  apply(segm, {in.s, in.v0, in.a0, vCruise, in.ve, in.ae, in.acc, in.dec, in.jA, in.jD});
}

// A segment ready for the cases: its fields set, its sections cleared.
std::unique_ptr<IpoSegmVAJ> prepared(const Input& in) {
  auto segm = std::make_unique<IpoSegmVAJ>();
  setUp(*segm, in, 100.0);
  segm->resetIpo();
  segm->initPreparation(100.0);
  return segm;
}

// Extreme accelerations and jerk of the written sections.
struct Shape {
  double accMax, accMin, jerkMax;
};
Shape shapeOf(const IpoSegmVAJ& c) {
  Shape s{-1e300, 1e300, 0.0};
  for (std::uint16_t k = 1; k <= 7; ++k) {
    if (IpoSegmVAJTestAccess::getSectionDuration(c, k) <= 0.0) continue;
    s.accMax = std::fmax(s.accMax, std::fmax(IpoSegmVAJTestAccess::getSectionStartAcc(c, k), IpoSegmVAJTestAccess::getSectionEndAcc(c, k)));
    s.accMin = std::fmin(s.accMin, std::fmin(IpoSegmVAJTestAccess::getSectionStartAcc(c, k), IpoSegmVAJTestAccess::getSectionEndAcc(c, k)));
    s.jerkMax = std::fmax(s.jerkMax, std::fabs(IpoSegmVAJTestAccess::getSectionJerk(c, k)));
  }
  return s;
}

class IpoVajSpecialMathTest : public MathTraceTest {
protected:
  // The written sections run from the start state to the end state at the
  // distance, continuously and within the limits.
  void expectSound(IpoSegmVAJ& segm, const Input& in, const std::string& name) {
    segm.finishPreparation();
    const Shape s = shapeOf(segm);
    EXPECT_LE(s.accMax, std::fmax(in.acc, in.a0) + 1e-12) << name;
    EXPECT_GE(s.accMin, -std::fmax(in.dec, -in.a0) - 1e-12) << name;
    EXPECT_LE(s.jerkMax, std::fmax(in.jA, in.jD)) << name;
    double wayOfSections = 0.0;
    for (std::uint16_t k = 1; k <= 7; ++k) wayOfSections += IpoSegmVAJTestAccess::getSectionWay(segm, k);
    EXPECT_NEAR(wayOfSections, in.s, 1e-12) << name;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionEndVel(segm, 7), in.ve, 1e-12) << name;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionEndAcc(segm, 7), 0.0, 1e-12) << name;
    checkProfile(segm, {1e9, std::fmax(in.acc, in.a0), std::fmax(in.dec, -in.a0), std::fmax(in.jA, in.jD)},
                 {in.s, in.ve, 0.0}, name, 1e-11);
  }
};

}  // namespace

// Durations of the seven sections of each case.
TEST_F(IpoVajSpecialMathTest, EachCaseGivesItsSections) {
  const double r2 = std::sqrt(2.0);
  const double tMin = std::cbrt(0.75);
  struct Case {
    const char* name;
    Input in;
    double durations[7];
    double peak;
  };
  const Case cases[] = {
      // Both limits reached: the distance of this shape is T2^2 + 3*T2 + 2.
      {"maximum", {3.75, 0, 0, 0, 0, 1, 1, 1, 1}, {1, 0.5, 1, 0, 1, 0.5, 1}, 1.5},
      // Too short for both limits: equal jerk times by symmetry.
      {"minimum", {1.5, 0, 0, 0, 0, 1, 1, 1, 1}, {tMin, 0, tMin, 0, tMin, 0, tMin}, tMin * tMin},
      // Moving start and end, no limit reached: peak 3 from 2 with jerk 1.
      {"minimum, moving", {10, 2, 0, 2, 0, 1.5, 1.5, 1, 1}, {1, 0, 1, 0, 1, 0, 1}, 3.0},
      // The acceleration side would reach its limit only at 4, the
      // deceleration side reaches its own at 1: peak 2 with a constant
      // deceleration of 1 s.
      {"middle, deceleration limit", {2 * r2 + 3, 0, 0, 0, 0, 2, 1, 1, 1}, {r2, 0, r2, 0, 1, 1, 1}, 2.0},
      // The mirror image.
      {"middle, acceleration limit", {2 * r2 + 3, 0, 0, 0, 0, 1, 2, 1, 1}, {1, 1, 1, 0, r2, 0, r2}, 2.0},
  };
  for (const Case& k : cases) {
    auto segm = prepared(k.in);
    IpoVAJSpecialMath sut(*segm);
    ASSERT_EQ(sut.calculateForMaxVelNotReached(), IPO_OK) << k.name;
    for (std::uint16_t i = 1; i <= 7; ++i) {
      EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionDuration(*segm, i), k.durations[i - 1], 1e-9)
          << k.name << " section " << i;
    }
    EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionStartVel(*segm, 4), k.peak, 1e-9) << k.name;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getCruiseVelocity(*segm), k.peak, 1e-9) << k.name;
    expectSound(*segm, k.in, k.name);
  }
  EXPECT_TRUE(m_trace.records().empty());
}

// Each case hands over to the next with its own code; the last one's code
// is the result.
TEST_F(IpoVajSpecialMathTest, CasesSelectTheNextByTheirCodes) {
  struct Case {
    const char* name;
    Input in;
    MotionResult maximum;
    MotionResult minimum;
    MotionResult result;
  };
  const double middle = 2 * std::sqrt(2.0) + 3;
  const Case cases[] = {
      {"maximum", {3.75, 0, 0, 0, 0, 1, 1, 1, 1}, IPO_OK, IPO_E_LIMIT_NO_CRUISE, IPO_OK},
      {"limits not reached", {1.5, 0, 0, 0, 0, 1, 1, 1, 1}, IPO_E_NO_SECTION, IPO_OK, IPO_OK},
      {"one limit reached", {middle, 0, 0, 0, 0, 2, 1, 1, 1}, IPO_E_NO_SECTION, IPO_E_LIMIT_NO_CRUISE, IPO_OK},
      // The ramps to the limits alone are longer than the distance.
      {"ramps too long", {10, 2, 0, 2, 0, 10, 10, 1, 1}, IPO_E_INVALID, IPO_OK, IPO_E_INVALID},
      {"end acceleration", {3.75, 0, 0, 0, 0.5, 1, 1, 1, 1}, IPO_OK, IPO_E_LIMIT_NO_CRUISE, IPO_E_INVALID},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(IpoVAJSpecialMath(*prepared(k.in)).calculateMaximumCase(), k.maximum) << k.name;
    EXPECT_EQ(IpoVAJSpecialMath(*prepared(k.in)).calculateMinimumCase(), k.minimum) << k.name;
    EXPECT_EQ(IpoVAJSpecialMath(*prepared(k.in)).calculateForMaxVelNotReached(), k.result) << k.name;
  }
}

// The virtual start is where the start acceleration is (or was) 0: in the
// past for an accelerating start, ahead for a braking one. The segment
// holds the values.
TEST_F(IpoVajSpecialMathTest, VirtualStartValues) {
  struct Case {
    const char* name;
    Input in;
    double time, vel, way;
  };
  const Case cases[] = {
      {"accelerating", {4, 1, 0.5, 0, 0, 2, 2, 1, 4}, -0.5, 0.875, -0.5 * 0.875 - 0.125 / 6.0},
      // Section 1 runs through the virtual start with the acceleration
      // jerk (4 here), see the test below.
      {"braking", {4, 1, -1, 0, 0, 2, 2, 4, 2}, 0.25, 0.875, 0.25 * 0.875 + 4 * 0.015625 / 6.0},
      {"resting", {4, 1, 0, 0, 0, 2, 2, 1, 1}, 0.0, 1.0, 0.0},
  };
  for (const Case& k : cases) {
    auto segm = prepared(k.in);
    IpoVAJSpecialMath sut(*segm);
    (void)sut.calculateMinimumCase();
    EXPECT_NEAR(IpoSegmVAJTestAccess::getVirtualStartTime(*segm), k.time, 1e-15) << k.name;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getVirtualStartVelocity(*segm), k.vel, 1e-15) << k.name;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getVirtualStartWay(*segm), k.way, 1e-15) << k.name;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getVirtualTargetIpoDist(*segm), k.in.s - k.way, 1e-15) << k.name;
  }
}

// A braking start with different jerks: section 1 runs from the real start
// with the acceleration jerk and its duration includes the virtual start
// time. Taken with the deceleration jerk, that time would leave section 1
// short of the acceleration the case planned: section 3 would end with
// a0 * (1 - jA / jD) instead of 0 and the cruise would start with a jump of
// the acceleration. With the acceleration jerk the profile joins.
TEST_F(IpoVajSpecialMathTest, BrakingStartTakesTheVirtualStartWithSectionOnesJerk) {
  const Input in{6, 1, -1, 0, 0, 3, 3, 4, 2};
  const double endAccWithDecJerk = in.a0 * (1.0 - in.jA / in.jD);
  EXPECT_GT(std::fabs(endAccWithDecJerk), 0.5);
  auto segm = prepared(in);
  IpoVAJSpecialMath sut(*segm);
  ASSERT_EQ(sut.calculateForMaxVelNotReached(), IPO_OK);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getVirtualStartTime(*segm), -in.a0 / in.jA, 1e-15);
  EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionEndAcc(*segm, 3), 0.0, 1e-12);
  expectSound(*segm, in, "braking start");
}

// The middle case on a distance longer than its limit profile (planned
// from the virtual start): the excess runs at the boundary peak and the
// error trace says so. Run after the minimum case, which hands over to it,
// on distances the maximum case would take.
TEST_F(IpoVajSpecialMathTest, MiddleCaseBelowItsDistanceTracesAndCruises) {
  struct Case {
    const char* name;
    Input in;
    const char* text;
    double cruise;  // peak of the boundary profile
  };
  const Case cases[] = {
      {"2A", {20, 0, 0, 0, 0, 2, 1, 1, 1},
       "sCase2A <= m_virtualTargetIpoDist. sCase2A = 18.000000 , m_virtualTargetIpoDist = 20.000000", 4.0},
      {"2A, braking start", {20, 0, -1, 0, 0, 2, 1, 1, 1},
       "sCase2A <= m_virtualTargetIpoDist. sCase2A = 13.875000 , m_virtualTargetIpoDist = 20.333333", 3.5},
      {"2B", {3.75, 0, 0, 0, 0, 1, 1, 1, 1},
       "sCase2B <= m_virtualTargetIpoDist. sCase2B = 2.000000 , m_virtualTargetIpoDist = 3.750000", 1.0},
  };
  for (const Case& k : cases) {
    m_trace.clear();
    auto segm = prepared(k.in);
    IpoVAJSpecialMath sut(*segm);
    ASSERT_EQ(sut.calculateMinimumCase(), IPO_E_LIMIT_NO_CRUISE) << k.name;
    ASSERT_EQ(sut.calculateMiddleCase(), IPO_OK) << k.name;
    ASSERT_EQ(m_trace.records().size(), 1u) << k.name;
    EXPECT_EQ(m_trace.records()[0].type, motion::core::math::MathTraceType::ERROR) << k.name;
    EXPECT_EQ(m_trace.records()[0].text, k.text) << k.name;
    EXPECT_GT(IpoSegmVAJTestAccess::getSectionDuration(*segm, 4), 0.0) << k.name;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionStartVel(*segm, 4), k.cruise, 1e-12) << k.name;
    expectSound(*segm, k.in, k.name);
  }
}

// The deceleration limit alone is held when the acceleration side, run to
// its limit, would end above the velocity from which the deceleration side
// reaches its own. Then a profile that reaches the acceleration limit
// peaks at 4 or more, and its deceleration to rest without a constant
// section would need jD * Td = sqrt(jD * 4) = 2, twice the deceleration
// limit. Only a constant deceleration fits: the fitted profile peaks below
// 4 and holds -dec.
TEST_F(IpoVajSpecialMathTest, OneLimitCaseHoldsTheLimitThatIsReachedFirst) {
  struct Case {
    const char* name;
    Input in;
    bool accReached;
  };
  const double s = 2 * std::sqrt(2.0) + 3;
  const Case cases[] = {
      {"2A", {s, 0, 0, 0, 0, 2, 1, 1, 1}, false},
      {"2B", {s, 0, 0, 0, 0, 1, 2, 1, 1}, true},
  };
  for (const Case& k : cases) {
    const double vAcc = k.in.acc * k.in.acc / k.in.jA + k.in.v0;
    const double vDec = k.in.dec * k.in.dec / k.in.jD + k.in.ve;
    EXPECT_EQ(vAcc > vDec, !k.accReached) << k.name;
    auto segm = prepared(k.in);
    IpoVAJSpecialMath sut(*segm);
    ASSERT_EQ(sut.calculateForMaxVelNotReached(), IPO_OK) << k.name;
    const Shape shape = shapeOf(*segm);
    if (k.accReached) {
      EXPECT_GT(std::sqrt(k.in.jA * (vDec - k.in.v0)), k.in.acc) << k.name;
      EXPECT_NEAR(shape.accMax, k.in.acc, 1e-12) << k.name;
      EXPECT_LT(-shape.accMin, k.in.dec - 0.1) << k.name;
      EXPECT_LT(IpoSegmVAJTestAccess::getSectionStartVel(*segm, 4), vDec) << k.name;
    } else {
      EXPECT_GT(std::sqrt(k.in.jD * (vAcc - k.in.ve)), k.in.dec) << k.name;
      EXPECT_NEAR(shape.accMin, -k.in.dec, 1e-12) << k.name;
      EXPECT_LT(shape.accMax, k.in.acc - 0.1) << k.name;
      EXPECT_LT(IpoSegmVAJTestAccess::getSectionStartVel(*segm, 4), vAcc) << k.name;
    }
    expectSound(*segm, k.in, k.name);
  }
}

// A written section keeps its values and takes its characteristic value:
// the transition jerk of 1, 3, 5, 7 with its sign, the start acceleration of
// 2 and 6, the start velocity of 4.
TEST_F(IpoVajSpecialMathTest, WrittenSectionTakesItsCharacteristicValue) {
  const Input in{3.75, 0, 0, 0, 0, 1, 1, 2, 3};
  for (std::uint32_t k = 1; k <= 7; ++k) {
    auto segm = prepared(in);
    IpoVAJSpecialMath sut(*segm);
    const double v0 = 1.0 + k, a0 = 0.5 * k, ve = 2.0 + k, ae = -0.25 * k, way = 3.0 + k, pos = 4.0 + k;
    const double duration = 0.125 * k;
    sut.writeSection(k, v0, a0, ve, ae, way, pos, duration);
    const auto i = static_cast<std::uint16_t>(k);
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionDuration(*segm, i), duration) << k;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionWay(*segm, i), way) << k;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionStartPos(*segm, i), pos) << k;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionStartVel(*segm, i), v0) << k;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionStartAcc(*segm, i), a0) << k;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionEndAcc(*segm, i), ae) << k;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionEndVel(*segm, i), ve) << k;
    const double jerk[7] = {in.jA, 0, -in.jA, 0, -in.jD, 0, in.jD};
    if (k % 2 == 1) {
      EXPECT_EQ(IpoSegmVAJTestAccess::getSectionJerk(*segm, i), jerk[k - 1]) << k;
    } else if (k == 4) {
      EXPECT_EQ(IpoSegmVAJTestAccess::getCruiseVelocity(*segm), v0);
    } else {
      EXPECT_EQ(IpoSegmVAJTestAccess::getConstAcc(*segm, i), a0) << k;
    }
  }
}

// The middle-case sections run from the virtual start, but section 1 is
// written from the real start (position 0, v0, a0) over T1 plus the virtual
// start time. Written literally from the virtual start (vv, acceleration 0)
// over that duration it would start with a velocity jump to vv and end with
// the acceleration jA * (T0 + T1), not the jA * T1 section 2 starts with:
// the profile would not join.
TEST_F(IpoVajSpecialMathTest, MiddleCaseSectionsStartAtTheRealStart) {
  const Input cases[] = {
      {6, 1, 0.5, 0, 0, 2, 2, 1, 1},
      {6, 1, -1, 0, 0, 2, 2, 4, 2},
  };
  for (const Input& in : cases) {
    auto segm = prepared(in);
    IpoVAJSpecialMath sut(*segm);
    (void)sut.calculateMinimumCase();
    const double t0 = IpoSegmVAJTestAccess::getVirtualStartTime(*segm);
    const double vv = IpoSegmVAJTestAccess::getVirtualStartVelocity(*segm);
    ASSERT_NE(t0, 0.0) << in.a0;
    const double t[7] = {1, 0.5, 1.5, 0.25, 0.75, 0.5, 0.75};
    sut.writeMiddleCaseSections(t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionStartPos(*segm, 1), 0.0) << in.a0;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionStartVel(*segm, 1), in.v0) << in.a0;
    EXPECT_EQ(IpoSegmVAJTestAccess::getSectionStartAcc(*segm, 1), in.a0) << in.a0;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionDuration(*segm, 1), t[0] + t0, 1e-15) << in.a0;
    EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionEndAcc(*segm, 1), in.jA * t[0], 1e-12) << in.a0;
    EXPECT_NE(vv, in.v0) << in.a0;
    EXPECT_GT(std::fabs(in.jA * (t0 + t[0]) - in.jA * t[0]), 0.4) << in.a0;
    for (std::uint16_t k = 2; k <= 7; ++k) {
      EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionStartVel(*segm, k), IpoSegmVAJTestAccess::getSectionEndVel(*segm, k - 1), 1e-12) << k;
      EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionStartAcc(*segm, k), IpoSegmVAJTestAccess::getSectionEndAcc(*segm, k - 1), 1e-12) << k;
      EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionStartPos(*segm, k),
                  IpoSegmVAJTestAccess::getSectionStartPos(*segm, k - 1) + IpoSegmVAJTestAccess::getSectionWay(*segm, k - 1), 1e-12)
          << k;
    }
  }
}

// Each case writes all seven sections, those its shape has not with no
// duration: a section left from an earlier plan of the segment (the
// direct transition is built before the cases) would stay in the profile.
TEST_F(IpoVajSpecialMathTest, SectionsOutsideTheShapeAreWrittenEmpty) {
  struct Case {
    const char* name;
    Input in;
    std::uint16_t empty[2];
  };
  const double middle = 2 * std::sqrt(2.0) + 3;
  const Case cases[] = {
      {"maximum", {3.75, 0, 0, 0, 0, 1, 1, 1, 1}, {4, 4}},
      {"minimum", {1.5, 0, 0, 0, 0, 1, 1, 1, 1}, {2, 6}},
      {"middle, deceleration limit", {middle, 0, 0, 0, 0, 2, 1, 1, 1}, {2, 4}},
      {"middle, acceleration limit", {middle, 0, 0, 0, 0, 1, 2, 1, 1}, {4, 6}},
  };
  for (const Case& k : cases) {
    auto segm = prepared(k.in);
    IpoVAJSpecialMath sut(*segm);
    for (std::uint32_t i = 1; i <= 7; ++i) sut.writeSection(i, 1, 0.5, 1.5, 0.5, 1, 0, 1);
    ASSERT_EQ(sut.calculateForMaxVelNotReached(), IPO_OK) << k.name;
    for (std::uint16_t i : k.empty) {
      EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionDuration(*segm, i), 0.0, 1e-12) << k.name << " section " << i;
      EXPECT_NEAR(IpoSegmVAJTestAccess::getSectionWay(*segm, i), 0.0, 1e-12) << k.name << " section " << i;
    }
    expectSound(*segm, k.in, k.name);
  }
}

// A start at the acceleration limit: section 1 has no duration and the
// profile begins with section 2.
TEST_F(IpoVajSpecialMathTest, StartAtTheAccelerationLimitBeginsWithSectionTwo) {
  const Input in{12, 0, 1, 0, 0, 1, 1, 1, 1};
  auto segm = prepared(in);
  IpoVAJSpecialMath sut(*segm);
  ASSERT_EQ(sut.calculateMaximumCase(), IPO_OK);
  EXPECT_EQ(IpoSegmVAJTestAccess::getSectionDuration(*segm, 1), 0.0);
  EXPECT_GT(IpoSegmVAJTestAccess::getSectionDuration(*segm, 2), 0.0);
  EXPECT_EQ(IpoSegmVAJTestAccess::getFirstSection(*segm), 2u);
  EXPECT_EQ(IpoSegmVAJTestAccess::getLastSection(*segm), 7u);
  expectSound(*segm, in, "start at the limit");
}

// Starts the cases have no profile for: an acceleration above the limit,
// a start whose acceleration peak lies already behind it.
TEST_F(IpoVajSpecialMathTest, StartsWithoutProfileAreRefused) {
  const Input cases[] = {
      {3, 0, 2.5, 0, 0, 2, 2, 1, 1},
      {0.9, 0, 1.5, 0, 0, 2, 1, 1, 1},
  };
  for (const Input& in : cases) {
    EXPECT_EQ(IpoVAJSpecialMath(*prepared(in)).calculateForMaxVelNotReached(), IPO_E_INVALID) << in.s;
  }
}

// A segment started above its commanded velocity with room to speed up:
// the cases would raise the peak further (to 5.58 here, above 4.74) and
// break the commanded velocity; the segment adapts the transition instead
// and keeps below its start velocity.
TEST_F(IpoVajSpecialMathTest, SegmentAboveItsCruiseDoesNotSpeedUp) {
  const Input in{7.28767, 5.43163, 0, 0, 0, 1.24909, 3.42974, 12.5938, 6.12862};
  const double vCruise = 4.73625;
  auto probe = prepared(in);
  IpoVAJSpecialMath special(*probe);
  ASSERT_EQ(special.calculateForMaxVelNotReached(), IPO_OK);
  EXPECT_GT(IpoSegmVAJTestAccess::getSectionStartVel(*probe, 4), vCruise + 0.8);
  IpoSegmVAJ sut;
  setUp(sut, in, vCruise);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_LE(IpoSegmVAJTestAccess::getPeakVelocity(sut), in.v0);
  checkProfile(sut, {in.v0, in.acc, in.dec, std::fmax(in.jA, in.jD)}, {in.s, 0, 0}, "above cruise");
}

// Rest to rest with limits the distance cannot reach: the cases refuse (the
// ramps to the limits alone are too long); the segment plans a rest-to-rest
// move by its own rule.
TEST_F(IpoVajSpecialMathTest, RefusedRestToRestIsStillPlannedBySegment) {
  const Input in{1, 0, 0, 0, 0, 10, 10, 1, 1};
  EXPECT_EQ(IpoVAJSpecialMath(*prepared(in)).calculateForMaxVelNotReached(), IPO_E_INVALID);
  IpoSegmVAJ sut;
  setUp(sut, in, 2);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_NEAR(sut.getTotalTime(), 4.0 * std::cbrt(0.5), 1e-9);
  checkProfile(sut, {2, in.acc, in.dec, 1}, {1, 0, 0}, "rest to rest");
}
