// The profile whose peak velocity stays below the commanded one: its cases,
// the virtual start and the traces.
#include <cmath>
#include <string>

#include "../src/ipo/vaj_plan.h"
#include "math_trace_test.h"
#include "motion/core/ipo/ipo_segm_vaj.h"
#include "profile_check.h"
#include "segment_params.h"

using namespace motion::core::ipo;

namespace {

struct Input {
  double s, v0, a0, ve, ae, acc, dec, jA, jD;
};

vaj::Problem problem(const Input& in) {
  return vaj::Problem{in.s, in.v0, in.a0, in.ve, in.ae, 100.0, vaj::Limits{in.acc, in.dec, in.jA, in.jD}};
}

// State of the chain at its end and its extreme accelerations.
struct Shape {
  double pos, vel, acc, accMax, accMin, jerkMax, time;
};
Shape shapeOf(const vaj::Chain& c) {
  Shape s{c.endPos, c.endVel, c.endAcc, c.endAcc, c.endAcc, 0.0, c.totalTime};
  for (std::uint32_t i = 0; i < c.count; ++i) {
    const vaj::JerkSpan& p = c.spans[i];
    const double aEnd = p.acc + p.jerk * p.duration;
    s.accMax = std::fmax(s.accMax, std::fmax(p.acc, aEnd));
    s.accMin = std::fmin(s.accMin, std::fmin(p.acc, aEnd));
    s.jerkMax = std::fmax(s.jerkMax, std::fabs(p.jerk));
  }
  return s;
}

// A segment over the input's distance, with the commanded velocity vCruise.
void setUp(IpoSegmVAJ& segm, const Input& in, double vCruise) {
  apply(segm, {in.s, in.v0, in.a0, vCruise, in.ve, in.ae, in.acc, in.dec, in.jA, in.jD});
}

class IpoVajSpecialMathTest : public MathTraceTest {
protected:
  // The profile reaches the end state at the distance within the limits.
  void expectSound(const IpoVAJSpecialMath& sut, const Input& in, const std::string& name) {
    vaj::Chain c;
    sut.toChain(c);
    const Shape s = shapeOf(c);
    EXPECT_NEAR(s.pos, in.s, 1e-12) << name;
    EXPECT_NEAR(s.vel, in.ve, 1e-12) << name;
    EXPECT_NEAR(s.acc, 0.0, 1e-12) << name;
    EXPECT_LE(s.accMax, std::fmax(in.acc, in.a0) + 1e-12) << name;
    EXPECT_GE(s.accMin, -std::fmax(in.dec, -in.a0) - 1e-12) << name;
    EXPECT_LE(s.jerkMax, std::fmax(in.jA, in.jD)) << name;
  }
};

}  // namespace

// Durations of the seven sections (index 0 is section 1) of each case.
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
    IpoVAJSpecialMath sut(problem(k.in));
    ASSERT_EQ(sut.calculateForMaxVelNotReached(), IPO_OK) << k.name;
    for (std::uint32_t i = 1; i <= 7; ++i) {
      EXPECT_NEAR(sut.getSection(i).duration, k.durations[i - 1], 1e-9) << k.name << " section " << i;
    }
    EXPECT_NEAR(sut.getPeakVelocity(), k.peak, 1e-9) << k.name;
    EXPECT_NEAR(sut.getSection(4).value, k.peak, 1e-9) << k.name;
    expectSound(sut, k.in, k.name);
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
    EXPECT_EQ(IpoVAJSpecialMath(problem(k.in)).calculateMaximumCase(), k.maximum) << k.name;
    EXPECT_EQ(IpoVAJSpecialMath(problem(k.in)).calculateMinimumCase(), k.minimum) << k.name;
    EXPECT_EQ(IpoVAJSpecialMath(problem(k.in)).calculateForMaxVelNotReached(), k.result) << k.name;
  }
}

// The virtual start is where the start acceleration is (or was) 0: in the
// past for an accelerating start (jerk acc), ahead for a braking one (jerk
// dec).
TEST_F(IpoVajSpecialMathTest, VirtualStartValues) {
  struct Case {
    const char* name;
    Input in;
    double time, vel, way;
  };
  const Case cases[] = {
      {"accelerating", {4, 1, 0.5, 0, 0, 2, 2, 1, 4}, -0.5, 0.875, -0.5 * 0.875 - 0.125 / 6.0},
      {"braking", {4, 1, -1, 0, 0, 2, 2, 4, 2}, 0.5, 0.75, 0.5 * 0.75 + 2 * 0.125 / 6.0},
      {"resting", {4, 1, 0, 0, 0, 2, 2, 1, 1}, 0.0, 1.0, 0.0},
  };
  for (const Case& k : cases) {
    IpoVAJSpecialMath sut(problem(k.in));
    (void)sut.calculateMinimumCase();
    EXPECT_NEAR(sut.getVirtualStartTime(), k.time, 1e-15) << k.name;
    EXPECT_NEAR(sut.getVirtualStartVelocity(), k.vel, 1e-15) << k.name;
    EXPECT_NEAR(sut.getVirtualStartWay(), k.way, 1e-15) << k.name;
    EXPECT_NEAR(sut.getVirtualTargetIpoDist(), k.in.s - k.way, 1e-15) << k.name;
  }
}

// A middle case that starts from a braking acceleration: its limit profile
// (planned from the virtual start) is shorter than the distance, so the
// excess runs at the boundary peak and the error trace says so.
TEST_F(IpoVajSpecialMathTest, MiddleCaseBelowItsDistanceTracesAndCruises) {
  struct Case {
    const char* name;
    Input in;
    const char* text;
    double cruise;  // peak of the boundary profile
  };
  const Case cases[] = {
      {"2A", {2.75, 0, -1, 0, 0, 2, 1, 2, 1}, "sCase2A <= m_virtualTargetIpoDist. sCase2A = 2.875000 , "
                                               "m_virtualTargetIpoDist = 3.083333",
       1.5},
      {"2B", {1.0, 0, -1, 0, 0, 2, 1, 4, 1}, "sCase2B <= m_virtualTargetIpoDist. sCase2B = ", 1.0},
  };
  for (const Case& k : cases) {
    m_trace.clear();
    IpoVAJSpecialMath sut(problem(k.in));
    ASSERT_EQ(sut.calculateForMaxVelNotReached(), IPO_OK) << k.name;
    ASSERT_EQ(m_trace.records().size(), 1u) << k.name;
    EXPECT_EQ(m_trace.records()[0].type, motion::core::math::MathTraceType::ERROR) << k.name;
    EXPECT_EQ(m_trace.records()[0].text.rfind(k.text, 0), 0u) << m_trace.records()[0].text;
    EXPECT_GT(sut.getSection(4).duration, 0.0) << k.name;
    EXPECT_NEAR(sut.getPeakVelocity(), k.cruise, 1e-12) << k.name;
    expectSound(sut, k.in, k.name);
  }
}

// Case 2A is chosen when the acceleration side, run to its limit, would end
// above the velocity from which the deceleration side reaches its own. Then
// a profile that reaches the acceleration limit peaks at 4 or more, and its
// deceleration to rest without a constant section would need jD * Td =
// sqrt(jD * 4) = 2, twice the deceleration limit. Only a constant
// deceleration fits: the fitted profile peaks below 4 and holds -dec.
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
    IpoVAJSpecialMath sut(problem(k.in));
    ASSERT_EQ(sut.calculateForMaxVelNotReached(), IPO_OK) << k.name;
    vaj::Chain c;
    sut.toChain(c);
    const Shape shape = shapeOf(c);
    if (k.accReached) {
      EXPECT_GT(std::sqrt(k.in.jA * (vDec - k.in.v0)), k.in.acc) << k.name;
      EXPECT_NEAR(shape.accMax, k.in.acc, 1e-12) << k.name;
      EXPECT_LT(-shape.accMin, k.in.dec - 0.1) << k.name;
      EXPECT_LT(sut.getPeakVelocity(), vDec) << k.name;
    } else {
      EXPECT_GT(std::sqrt(k.in.jD * (vAcc - k.in.ve)), k.in.dec) << k.name;
      EXPECT_NEAR(shape.accMin, -k.in.dec, 1e-12) << k.name;
      EXPECT_LT(shape.accMax, k.in.acc - 0.1) << k.name;
      EXPECT_LT(sut.getPeakVelocity(), vAcc) << k.name;
    }
    expectSound(sut, k.in, k.name);
  }
}

// Starts the cases have no profile for: an acceleration above the limit,
// a start whose acceleration peak lies already behind it.
TEST_F(IpoVajSpecialMathTest, StartsWithoutProfileAreRefused) {
  const Input cases[] = {
      {3, 0, 2.5, 0, 0, 2, 2, 1, 1},
      {0.9, 0, 1.5, 0, 0, 2, 1, 1, 1},
  };
  for (const Input& in : cases) {
    IpoVAJSpecialMath sut(problem(in));
    EXPECT_EQ(sut.calculateForMaxVelNotReached(), IPO_E_INVALID) << in.s;
  }
}

// A segment started above its commanded velocity with room to speed up:
// the closed cases would raise the peak further (to 5.58 here, above 4.74);
// the segment keeps below its start velocity instead.
TEST_F(IpoVajSpecialMathTest, SegmentAboveItsCruiseDoesNotSpeedUp) {
  const Input in{7.28767, 5.43163, 0, 0, 0, 1.24909, 3.42974, 12.5938, 6.12862};
  const double vCruise = 4.73625;
  IpoVAJSpecialMath special(problem(in));
  ASSERT_EQ(special.calculateForMaxVelNotReached(), IPO_OK);
  EXPECT_GT(special.getPeakVelocity(), vCruise + 0.8);
  IpoSegmVAJ sut;
  setUp(sut, in, vCruise);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  checkProfile(sut, {in.v0, in.acc, in.dec, std::fmax(in.jA, in.jD)}, {in.s, 0, 0}, "above cruise");
}

// Rest to rest with limits the distance cannot reach: the closed cases
// refuse (the ramps to the limits alone are too long), the segment still
// plans the move by adapting its peak velocity.
TEST_F(IpoVajSpecialMathTest, RefusedRestToRestIsStillPlannedBySegment) {
  const Input in{1, 0, 0, 0, 0, 10, 10, 1, 1};
  EXPECT_EQ(IpoVAJSpecialMath(problem(in)).calculateForMaxVelNotReached(), IPO_E_INVALID);
  IpoSegmVAJ sut;
  setUp(sut, in, 2);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_NEAR(sut.getTotalTime(), 4.0 * std::cbrt(0.5), 1e-9);
  checkProfile(sut, {2, in.acc, in.dec, 1}, {1, 0, 0}, "rest to rest");
}
