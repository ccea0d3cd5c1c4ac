// The base class through a small law of its own: y = x^2 with numbered
// characteristic values and an initNF that can be made to fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <limits>
#include <string>

#include "motion/flexprofile/law.h"
#include "motion/flexprofile/law_dwell.h"
#include "motion/flexprofile/law_sine.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

// Values are easy to check by hand: x = 0.5 gives y = 0.25, y' = 1 and y'' = 2.
class SquareLaw : public Law {
public:
  FML_Result checkValid(FML_SegmentValidStatus* status) const override {
    *status = K_FML_VALID;
    return K_FML_S_OK;
  }
  double calculateNF(FML_Derivation d, double x) const override {
    switch (d) {
      case 0:
        return x * x;
      case 1:
        return 2.0 * x;
      case 2:
        return 2.0;
      default:
        return 0.0;
    }
  }
  // Type t answers t + 1, so a result shows which type the base class asked for: 5.0 can only come
  // from type 4. The swap of maximum and minimum under a negative stroke is recognised this way.
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override {
    if (type > 6) {
      *value = 0.0;
      return K_FML_E_NOTIMPL;
    }
    *value = static_cast<double>(type) + 1.0;
    return K_FML_S_OK;
  }
  FML_Result initNF() override {
    ++initCalls;
    return failInit ? K_FML_E_CHECK_LIMIT_UNREACHABLE : K_FML_S_OK;
  }
  // Normalised storage, for the tests of the scaling.
  double storedRightVelocity() const { return m_boundaryRight[0]; }
  bool isDirty() const { return m_dirty; }

  int initCalls = 0;
  bool failInit = false;
};

// The tests register the hook with a null context, so its findings go into file-level variables.
// The counter is reset before each test, the last text is not.
int gTraceCalls = 0;
std::string gLastTrace;
void countingHook(volatile void*, FML_TraceType, uint32_t code, const char* format, va_list) {
  ++gTraceCalls;
  gLastTrace = format;
  EXPECT_EQ(code, 0xFFFFFFFFu);
}

// GoogleTest builds a new fixture for each test, so sut carries no gains, cache or preparation
// over. The trace hook outlives the fixture, hence its replacement in the tear-down.
class LawBase : public testing_support::FpCleanTest {
protected:
  void fpSetUp() override { gTraceCalls = 0; }
  void fpTearDown() override { FML_setTraceHook(&FML_traceToNUL, nullptr); }
  SquareLaw sut;
};

// With untouched gains and offsets, real and normalised values are equal. All sixteen evaluations
// share one preparation.
TEST_F(LawBase, NewLawEvaluatesItsNormalisedFunction) {
  for (double x : {0.0, 0.25, 0.5, 1.0}) {
    for (FML_Derivation d = 0; d <= 3; ++d) {
      double out = -1.0;
      ASSERT_EQ(sut.calculate(d, x, &out), K_FML_S_OK);
      EXPECT_DOUBLE_EQ(out, sut.calculateNF(d, x));
    }
  }
  EXPECT_EQ(sut.initCalls, 1);  // prepared once, on first use
}

// With gain X 4 and offset X 10 the segment covers 10 to 14. Position 9.6 normalises to -0.1 and
// is clamped to 0, giving 0 * 3 + 5 = 5; position 20 normalises to 2.5 and is clamped to 1.
TEST_F(LawBase, LeavingTheRangeTracesOncePerCallAndClamps) {
  FML_setTraceHook(&countingHook, nullptr);
  sut.setGainX(4.0);
  sut.setGainY(3.0);
  sut.setOffsetX(10.0);
  sut.setOffsetY(5.0);
  double out = 0.0;
  ASSERT_EQ(sut.calculate(0, 10.0 - 0.1 * 4.0, &out), K_FML_S_OK);
  EXPECT_EQ(gTraceCalls, 1);
  EXPECT_EQ(gLastTrace, "WARNING: leaving normalized motion law space!!!");
  EXPECT_DOUBLE_EQ(out, 5.0);
  ASSERT_EQ(sut.calculate(1, 20.0, &out), K_FML_S_OK);
  EXPECT_EQ(gTraceCalls, 2);
  EXPECT_DOUBLE_EQ(out, 2.0 * 3.0 / 4.0);  // y'(1) scaled by gainY/gainX
  ASSERT_EQ(sut.calculate(0, 12.0, &out), K_FML_S_OK);
  EXPECT_EQ(gTraceCalls, 2);
  // The range is left (and traced) before the derivation is refused.
  EXPECT_EQ(sut.calculate(4, 20.0, &out), K_FML_E_FAIL);
  EXPECT_EQ(gTraceCalls, 3);
  EXPECT_EQ(out, 0.0);
}

// Velocity scales with gain Y / gain X, acceleration with gain Y / gain X squared: 2 * 6 / 2 = 6
// and 2 * 6 / 4 = 3.
TEST_F(LawBase, RealDerivativesScaleWithGains) {
  sut.setGainY(6.0);
  sut.setGainX(2.0);
  double out = 0.0;
  sut.calculate(1, 2.0, &out);
  EXPECT_DOUBLE_EQ(out, 2.0 * 6.0 / 2.0);
  sut.calculate(2, 1.0, &out);
  EXPECT_DOUBLE_EQ(out, 2.0 * 6.0 / 4.0);
}

// A stroke of 0.0005 still counts for the position, while derivations 1 to 3 are answered with
// exact zeros.
TEST_F(LawBase, SmallStrokeGivesZeroDerivativesButKeepsPosition) {
  sut.setGainY(0.0005);
  sut.setOffsetY(1.0);
  double out = -1.0;
  sut.calculate(0, 1.0, &out);
  EXPECT_DOUBLE_EQ(out, 1.0005);
  for (FML_Derivation d = 1; d <= 3; ++d) {
    sut.calculate(d, 0.5, &out);
    EXPECT_EQ(out, 0.0);
  }
  // Normalising a velocity takes gain X / gain Y, which does not exist for gain Y 0; 1.5 is then
  // stored as given, even with gain X at 7.
  sut.setGainY(0.0);
  sut.setGainX(7.0);
  sut.setBoundaryRight(1.5, 2.5, 3.5);
  EXPECT_DOUBLE_EQ(sut.storedRightVelocity(), 1.5);  // all factors 1 while gain Y is 0
}

TEST_F(LawBase, NegativeStrokeNegatesDerivativesAndSwapsExtremes) {
  sut.setGainY(-2.0);
  sut.setGainX(4.0);
  double out = 0.0;
  sut.calculate(1, 2.0, &out);  // x_n = 0.5
  EXPECT_DOUBLE_EQ(out, -sut.calculateNF(1, 0.5) / 2.0);
  double c = 0.0;
  ASSERT_EQ(sut.getCharacteristic(0, &c), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(c, -5.0 / 2.0);  // negated minimum velocity (type 4 -> 5.0) over |4 / -2|
  ASSERT_EQ(sut.getCharacteristic(3, &c), K_FML_S_OK);
  // Type 3 is negated but not swapped, as its own 4.0 shows. The divisor 16 equals gain X cubed
  // over gain Y squared, 64 / 4.
  EXPECT_DOUBLE_EQ(c, -4.0 / (2.0 * 8.0));
}

// A missing stroke is decided before the type is looked at: type 8 fails for the initial gain and
// for -1, yet succeeds with 0 for 1e-11. The preset 9 tells a written 0 from an untouched output.
TEST_F(LawBase, CharacteristicTypesAboveSevenAreNotImplemented) {
  double c = 9.0;
  EXPECT_EQ(sut.getCharacteristic(8, &c), K_FML_E_NOTIMPL);
  EXPECT_EQ(c, 0.0);
  sut.setGainY(-1.0);
  c = 9.0;
  EXPECT_EQ(sut.getCharacteristic(8, &c), K_FML_E_NOTIMPL);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(sut.getCharacteristic(7, &c), K_FML_E_NOTIMPL);
  sut.setGainY(1e-11);
  EXPECT_EQ(sut.getCharacteristic(7, &c), K_FML_S_OK);  // no stroke: 0 with success
  EXPECT_EQ(c, 0.0);
  c = 9.0;
  EXPECT_EQ(sut.getCharacteristic(8, &c), K_FML_S_OK);  // also for a type no law knows
  EXPECT_EQ(c, 0.0);
}

// Values near an end snap to it exactly, so no tolerance is needed. The bound itself is left
// alone: 0.999 stays, 0.9995 becomes 1.
TEST_F(LawBase, LambdaSetterClampsNearTheEnds) {
  struct Case {
    double in;
    double stored;
  };
  for (const Case& c : {Case{0.9995, 1.0}, Case{0.0005, 0.0}, Case{0.5, 0.5}, Case{0.999, 0.999}, Case{-3.0, 0.0}}) {
    sut.setLambda(c.in);
    double l = -1.0;
    sut.getLambda(&l);
    EXPECT_EQ(l, c.stored) << c.in;
  }
}

// Boundaries are normalised with the gains in force when they are set, and scaled back on reading.
// A velocity of 1 is stored as 1 * 5 / 3 and read as 5/3 * 3 / 5, so the round trip holds up to
// rounding while the gains stay.
TEST_F(LawBase, LimitsAndBoundariesRoundTripWhileGainsStay) {
  sut.setGainY(3.0);
  sut.setGainX(5.0);
  ASSERT_EQ(sut.setLimits(2, 3, 4, 5, 6), K_FML_S_OK);
  double l[5];
  sut.getLimits(&l[0], &l[1], &l[2], &l[3], &l[4]);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(l[i], 2.0 + i, 1e-12);
  }
  double right[3] = {1.0, 2.0, 3.0};
  sut.setBoundaryRight(right);
  double back[3];
  sut.getBoundaryRight(back);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(back[i], right[i], 1e-12);
  }
  EXPECT_DOUBLE_EQ(sut.storedRightVelocity(), 1.0 * 5.0 / 3.0);
}

// The order of calls matters here. The first query fills the velocity entry with 2, and the later
// answers show which setter cleared it: after gain Y 10 the position is recomputed as 10, while
// the velocity still comes from the cache.
TEST_F(LawBase, CachePerSetter) {
  double v = 0.0;
  ASSERT_EQ(sut.calculateRight(1, &v), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(v, 2.0);
  sut.setGainY(10.0);  // clears only the position entries
  sut.calculateRight(1, &v);
  EXPECT_DOUBLE_EQ(v, 2.0);
  double p = 0.0;
  sut.calculateRight(0, &p);
  EXPECT_DOUBLE_EQ(p, 10.0);
  sut.setOffsetY(1.0);
  sut.calculateRight(0, &p);
  EXPECT_DOUBLE_EQ(p, 11.0);
  sut.setGainX(2.0);  // clears nothing
  sut.calculateRight(1, &v);
  EXPECT_DOUBLE_EQ(v, 2.0);
  // The gains set above reach the velocity only through this new preparation: 2 * 10 / 2 = 10.
  sut.setBoundaryRight(0.0, 0.0, 0.0);  // dirty: clears everything
  sut.calculateRight(1, &v);
  EXPECT_DOUBLE_EQ(v, 2.0 * 10.0 / 2.0);
  double left = -1.0;
  EXPECT_EQ(sut.calculateLeft(4, &left), K_FML_E_FAIL);
  EXPECT_EQ(left, 0.0);
}

// The table sets gain Y itself: 1 when its ends differ, 0 when they are equal, and 1 again once
// the table is removed.
TEST_F(LawBase, PointTableIsNormalised) {
  const double rising[3] = {5.0, 6.0, 7.0};
  sut.setPointTable(rising, 3);
  double g = 0.0;
  sut.getGainY(&g);
  EXPECT_EQ(g, 1.0);
  const double closed[3] = {2.0, 3.0, 2.0};
  sut.setPointTable(closed, 3);
  sut.getGainY(&g);
  EXPECT_EQ(g, 0.0);  // a table without stroke
  sut.setPointTable(nullptr, 0);
  sut.getGainY(&g);
  EXPECT_EQ(g, 1.0);
}

// Table contents through a table-reading law of the test.
class TableProbe : public SquareLaw {
public:
  double entry(unsigned i) const { return m_pointTable[i]; }
  unsigned count() const { return m_pointCount; }
  bool flat() const { return m_pointTableFlat; }
};

// Entries are measured from the first point and divided by the size of the stroke, keeping the
// sign: (6 - 5) / 2 = 0.5, and (2 - 4) / 2 = -1 for the falling table. A closed table has no
// stroke to divide by; its point one above the start is stored as 0.01.
TEST_F(LawBase, PointTableEntries) {
  TableProbe probe;
  const double rising[3] = {5.0, 6.0, 7.0};
  probe.setPointTable(rising, 3);
  EXPECT_DOUBLE_EQ(probe.entry(0), 0.0);
  EXPECT_DOUBLE_EQ(probe.entry(1), 0.5);
  EXPECT_DOUBLE_EQ(probe.entry(2), 1.0);
  EXPECT_FALSE(probe.flat());
  const double falling[2] = {4.0, 2.0};
  probe.setPointTable(falling, 2);
  EXPECT_DOUBLE_EQ(probe.entry(1), -1.0);
  const double closed[3] = {2.0, 3.0, 2.0};
  probe.setPointTable(closed, 3);
  EXPECT_DOUBLE_EQ(probe.entry(0), 0.0);
  EXPECT_DOUBLE_EQ(probe.entry(1), 0.01);
  EXPECT_TRUE(probe.flat());
  const double bad[2] = {1.0, NAN};
  EXPECT_EQ(probe.setPointTable(bad, 2), K_FML_E_INVALIDARG);
  // The old table is freed first, as by every call: a refused table leaves none.
  EXPECT_EQ(probe.count(), 0u);
  EXPECT_FALSE(probe.flat());
}

// Rounding goes in steps of 0.0001: 1.23444 is 12344.4 steps and becomes 12344. The expectation is
// written as that product because the comparison is exact to the last bit.
TEST_F(LawBase, AdjustSignificantRoundsHalvesAwayFromZero) {
  struct Case {
    double in;
    double out;
  };
  for (const Case& c : {Case{0.00005, 0.0001}, Case{-0.00005, -0.0001}, Case{1.23444, 12344 * 0.0001},
                        Case{0.00004999, 0.0}, Case{0.0, 0.0}, Case{NAN, 0.0}, Case{-2.5, -2.5},
                        Case{1e305, 1e305}, Case{-1e305, -1e305}}) {  // beyond 1e300 the product would overflow
    EXPECT_EQ(Law::adjustSignificant(c.in), c.out) << c.in;
  }
}

// init() gives the reason, the evaluations a general failure. The law stays dirty after a failure,
// so the next evaluation prepares again without a setter being called.
TEST_F(LawBase, FailedPreparationAnswersFailWithoutWriting) {
  sut.failInit = true;
  EXPECT_EQ(sut.init(), K_FML_E_CHECK_LIMIT_UNREACHABLE);
  double out = 42.0;
  EXPECT_EQ(sut.calculate(0, 0.5, &out), K_FML_E_FAIL);
  EXPECT_EQ(sut.calculateLeft(0, &out), K_FML_E_FAIL);
  EXPECT_EQ(sut.calculateRight(1, &out), K_FML_E_FAIL);
  EXPECT_EQ(out, 42.0);
  EXPECT_TRUE(sut.isDirty());
  sut.failInit = false;
  EXPECT_EQ(sut.calculate(0, 0.5, &out), K_FML_S_OK);
  EXPECT_FALSE(sut.isDirty());
}

// Unlike a failed preparation, a refused derivation does write its output.
TEST_F(LawBase, DerivationAboveThreeAnswersFailWithZero) {
  double out = 42.0;
  EXPECT_EQ(sut.calculate(4, 0.5, &out), K_FML_E_FAIL);
  EXPECT_EQ(out, 0.0);
}

// With gain X 0 no position can be normalised, so calculate() fails and leaves the output alone.
// The end positions need just gain Y and offset Y: 1 + 3 = 4 on the right, 0 + 3 = 3 on the left.
TEST_F(LawBase, ZeroMasterRangeAndNonFinitePositionsAnswerFail) {
  sut.setGainX(0.0);
  double out = 42.0;
  EXPECT_EQ(sut.calculate(0, 0.5, &out), K_FML_E_FAIL);
  EXPECT_EQ(sut.calculateLeft(1, &out), K_FML_E_FAIL);
  EXPECT_EQ(out, 42.0);
  // The ends need no master range: the end positions stay available.
  sut.setOffsetY(3.0);
  EXPECT_EQ(sut.calculateRight(0, &out), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(out, 4.0);
  EXPECT_EQ(sut.calculateLeft(0, &out), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(out, 3.0);
  out = 42.0;
  double v = 1.0, a = 1.0, j = 1.0;
  sut.getBoundaryLeft(&v, &a, &j);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(j, 0.0);
  double c = 1.0;
  EXPECT_EQ(sut.getCharacteristic(1, &c), K_FML_S_OK);
  EXPECT_EQ(c, 0.0);
  sut.setGainX(1.0);
  // Infinities are refused, whereas a finite position, however far away, is clamped to the nearer
  // end.
  for (double x : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(sut.calculate(0, x, &out), K_FML_E_FAIL);
  }
  EXPECT_EQ(out, 42.0);
}

// A master range whose cube leaves the range of a double: the factors stay
// finite and no flag is raised, in the setter or the evaluation.
TEST_F(LawBase, AHugeMasterRangeKeepsItsFactorsFinite) {
  // The cube would be 1e450, above the largest double of about 1.8e308.
  EXPECT_EQ(sut.setGainX(1e150), K_FML_S_OK);
  for (FML_Derivation d = 0; d <= 3; ++d) {
    double out = 42.0;
    EXPECT_EQ(sut.calculate(d, 0.5e150, &out), K_FML_S_OK) << d;
    EXPECT_TRUE(std::isfinite(out)) << d;
  }
  double v = 0.0, a = 0.0, j = 0.0;
  // The normalised jerk would be 1e-200 * 1e450 = 1e250, which fits a double although the factor
  // alone does not.
  EXPECT_EQ(sut.setBoundaryLeft(1e-200, 1e-200, 1e-200), K_FML_S_OK);
  sut.getBoundaryLeft(&v, &a, &j);
  EXPECT_TRUE(std::isfinite(j));
}

// An inclined curve whose fourth derivative jumps between two flat pieces:
// the extreme search meets a sign change with a zero slope, which it drops
// instead of dividing by it.
class SteppedIncline : public LawIncSin {
public:
  FML_Result checkValid(FML_SegmentValidStatus* status) const override {
    *status = K_FML_VALID;
    return K_FML_S_OK;
  }
  double calculateNF(FML_Derivation d, double x) const override {
    // The step at 0.3 supplies the sign change, and the fifth derivative is 0 on both sides of it.
    if (d == 4) return x < 0.3 ? -1.0 : 1.0;
    return d == 1 ? 1.0 : 0.0;
  }
};

TEST_F(LawBase, AnInclinedSearchOverAFlatSignChangeRaisesNoFlag) {
  SteppedIncline law;
  EXPECT_EQ(law.precalcCharacteristic(), K_FML_S_OK);
  double v = 0.0;
  EXPECT_EQ(law.LawIncSin::getCharacteristicNF(0, &v), K_FML_S_OK);
  EXPECT_EQ(v, 1.0);
}

// Positions far beyond any segment are taken like any other position
// outside it: traced, and answered with the value at the nearer end. Their
// distance from the offset is formed without overflow.
TEST_F(LawBase, FarPositionsTraceAndAnswerTheNearerEnd) {
  FML_setTraceHook(&countingHook, nullptr);
  struct Case {
    double gainX, offsetX, x, position;
  };
  const double top = std::numeric_limits<double>::max();
  // Doubles near the maximum are about 2e292 apart, so top minus an offset of -1e300 would be
  // infinite if subtracted directly. The last case is the counter-check inside the segment:
  // (1.5e300 - 1e300) / 1e300 = 0.5, squared 0.25, with no trace.
  for (const Case c : {Case{1.0, 0.0, 1e305, 1.0}, Case{1.0, 0.0, -1e305, 0.0}, Case{2.0, -1e300, top, 1.0},
                       Case{0.5, 1e300, -top, 0.0}, Case{1e300, 1e300, 1.5e300, 0.25}}) {
    SCOPED_TRACE(c.x);
    SquareLaw law;
    ASSERT_EQ(law.setGainX(c.gainX), K_FML_S_OK);
    ASSERT_EQ(law.setOffsetX(c.offsetX), K_FML_S_OK);
    const int traces = gTraceCalls;
    double out = -1.0;
    ASSERT_EQ(law.calculate(0, c.x, &out), K_FML_S_OK);
    EXPECT_DOUBLE_EQ(out, c.position);
    EXPECT_EQ(gTraceCalls - traces, c.position == 0.25 ? 0 : 1);
  }
}

// Finite gains and offsets beyond 1e300 are refused: with a stroke and a
// slave offset of 1e308 each, gain Y * y + offset Y would be infinite.
TEST_F(LawBase, GainsAndOffsetsBeyondTheBoundAreRefused) {
  EXPECT_EQ(sut.setGainY(1e308), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setOffsetY(1e308), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setGainX(-1e308), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setOffsetX(1e301), K_FML_E_INVALIDARG);
  // The bound itself is accepted, and the sum of 2e300 is still finite.
  ASSERT_EQ(sut.setGainY(1e300), K_FML_S_OK);
  ASSERT_EQ(sut.setOffsetY(1e300), K_FML_S_OK);
  double out = 0.0;
  ASSERT_EQ(sut.calculate(0, 1.0, &out), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(out, 2e300);
}

// A refused triple is dropped as a whole: setBoundaryLeft(NAN, 0, 0) must not store its two zeros,
// so the jerk still reads 3.
TEST_F(LawBase, NonFiniteInputsAreRefusedAndNothingChanges) {
  sut.setGainX(2.0);
  sut.setBoundaryLeft(1.0, 2.0, 3.0);
  EXPECT_EQ(sut.setGainX(NAN), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setGainY(INFINITY), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setOffsetX(NAN), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setOffsetY(-INFINITY), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setBoundaryLeft(NAN, 0.0, 0.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setBoundaryRight(0.0, INFINITY, 0.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setLimits(1.0, 1.0, NAN, 1.0, 1.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setLambda(NAN), K_FML_E_INVALIDARG);
  double g = 0.0;
  sut.getGainX(&g);
  EXPECT_EQ(g, 2.0);
  double v = 0.0, a = 0.0, j = 0.0;
  sut.getBoundaryLeft(&v, &a, &j);
  EXPECT_DOUBLE_EQ(v, 1.0);
  EXPECT_DOUBLE_EQ(j, 3.0);
}

// Each half of the curve is stretched by the same factor in x and y, 0.4 for the first half at
// lambda 0.2. Slopes survive this, so the peak stays at 30 * 0.25 * 0.25 = 1.875, while the
// acceleration changes sign at lambda.
TEST_F(LawBase, LambdaDistortionMapsTheInflectionToLambda) {
  LawRRpoly5 law;
  for (double lambda : {0.2, 0.5, 0.7}) {
    law.setLambda(lambda);
    EXPECT_NEAR(law.calculateNF(0, lambda), lambda, 1e-12);
    EXPECT_GT(law.calculateNF(2, lambda - 1e-3), 0.0);
    EXPECT_LT(law.calculateNF(2, lambda + 1e-3), 0.0);
    EXPECT_NEAR(law.calculateNF(1, lambda), 1.875, 1e-12);  // velocity keeps its peak
  }
}

// At lambda 0.25 the halves have the scales 2 * 0.25 = 0.5 and 2 * 0.75 = 1.5. Type 1 is divided
// by the first and type 5 by the second, types 2 and 6 by 0.5 squared, type 3 by 0.5. Type 0
// stays, as slopes do not change with lambda.
TEST_F(LawBase, LambdaCharacteristicsScaleToTheLongerSide) {
  EXPECT_DOUBLE_EQ(Law::adjustLambdaCharacteristics(1, 5.7735, 0.25), 5.7735 / 0.5);
  EXPECT_DOUBLE_EQ(Law::adjustLambdaCharacteristics(5, -6.28, 0.25), -6.28 / 1.5);
  EXPECT_DOUBLE_EQ(Law::adjustLambdaCharacteristics(2, 39.5, 0.25), 158.0);
  EXPECT_DOUBLE_EQ(Law::adjustLambdaCharacteristics(6, -39.5, 0.25), -158.0);
  EXPECT_DOUBLE_EQ(Law::adjustLambdaCharacteristics(3, 8.16, 0.25), 16.32);
  EXPECT_EQ(Law::adjustLambdaCharacteristics(7, 8.16, 0.25), 0.0);
  EXPECT_EQ(Law::adjustLambdaCharacteristics(0, 2.0, 0.25), 2.0);
}

}  // namespace
}  // namespace motion::flexprofile
