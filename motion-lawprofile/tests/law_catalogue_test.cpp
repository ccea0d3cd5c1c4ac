// Properties every configured law promises: end values, boundary
// derivatives, continuity at inner joins, consistency of its derivatives,
// characteristic values that bound a dense sampling, and no floating-point
// flag on random configurations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "law_catalogue.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile::testing {
namespace {

// Runs the properties promised by each catalogue entry against a freshly built law. Set-up makes
// the law, applies the entry's configuration and prepares it, so the tests start from a sized law
// and read its gains back from it. Most checks sample normalised values over 0 to 1 and scale
// their tolerances by the size of the curve; others go through the real-unit interface. Aliases of
// the same fixture give further suites, fed with filtered entries. A last part drops the promises
// and feeds random configurations to one entry per concrete law type.
class LawCatalogue : public testing_support::FpCleanTestWithParam<LawCase> {
protected:
  void fpSetUp() override {
    sut = GetParam().make();
    configure(*sut, GetParam().cfg);
    ASSERT_EQ(sut->init(), K_FML_S_OK);
    // The gains are read after init because some laws compute their own: an interpolator its
    // master range, a cam its stroke. The configured values could then be the wrong ones.
    sut->getGainX(&gainX);
    sut->getGainY(&gainY);
  }

  // Normalised sampling after preparation.
  double nf(FML_Derivation d, double x) const { return sut->calculateNF(d, x); }

  // Largest magnitude of a derivative over 1001 evenly spaced points. Callers add 1 to it, so the
  // tolerance does not shrink to nothing for a derivative that is zero throughout.
  double scale(FML_Derivation d) const {
    double m = 0.0;
    for (int i = 0; i <= 1000; ++i) {
      m = std::max(m, std::fabs(nf(d, i / 1000.0)));
    }
    return m;
  }

  // The joins are asked from the prepared law on each call, since their places can depend on its
  // sizing.
  bool nearJoin(double x, double window) {
    for (double j : GetParam().joins(*sut)) {
      if (std::fabs(x - j) < window) {
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<Law> sut;
  double gainX = 1.0;
  double gainY = 1.0;
};

TEST_P(LawCatalogue, StartsAtTheSlaveOffsetAndEndsAtItsStroke) {
  const LawCase& c = GetParam();
  // Starting at -1 makes an output that was never written fail the comparison with 0.
  double start = -1.0;
  double end = -1.0;
  ASSERT_EQ(sut->calculateLeft(0, &start), K_FML_S_OK);
  ASSERT_EQ(sut->calculateRight(0, &end), K_FML_S_OK);
  EXPECT_NEAR(start, 0.0, 1e-12);
  // Laws whose stroke differs from the configured gain Y state it in endPosition; the others must
  // end at that gain.
  EXPECT_NEAR(end, c.endPosition.value_or(c.cfg.gainY), c.endTolerance);
  double viaCalculate = 0.0;
  ASSERT_EQ(sut->calculate(0, gainX, &viaCalculate), K_FML_S_OK);
  EXPECT_NEAR(viaCalculate, end, 1e-9);
}

TEST_P(LawCatalogue, EndDerivativesAreThePromisedBoundaryValues) {
  const LawCase& c = GetParam();
  for (int d = 1; d <= 3; ++d) {
    double left = 0.0;
    double right = 0.0;
    ASSERT_EQ(sut->calculateLeft(d, &left), K_FML_S_OK);
    ASSERT_EQ(sut->calculateRight(d, &right), K_FML_S_OK);
    // The tolerance grows tenfold with each order: 1e-6 for velocity, 1e-5 for acceleration, 1e-4
    // for jerk.
    const double tol = 1e-7 * std::pow(10.0, d);
    // An empty optional means that the law promises nothing for this derivative, so it is not
    // compared.
    if (c.left[d - 1]) {
      EXPECT_NEAR(left, *c.left[d - 1], tol) << "left derivative " << d;
    }
    if (c.right[d - 1]) {
      EXPECT_NEAR(right, *c.right[d - 1], tol) << "right derivative " << d;
    }
  }
}

TEST_P(LawCatalogue, ContinuousAtEveryInnerJoin) {
  const LawCase& c = GetParam();
  constexpr double kEps = 1e-9;
  for (double j : c.joins(*sut)) {
    // A join at or next to an end is skipped, because a probe beside it could leave the segment,
    // where some laws answer 0. Written as a negation, the test also skips a join that is not a
    // number.
    if (!(j > 1e-6 && j < 1.0 - 1e-6)) {
      continue;
    }
    for (int d = 0; d <= c.continuousUpTo; ++d) {
      const double before = nf(d, j - kEps);
      const double after = nf(d, j + kEps);
      // The second term allows for the honest change between the two probes, which lie 2e-9 apart.
      // With a next derivative of up to 100 the value may move by 2e-7, and the term grants about
      // 1e-6. The order is capped at 3, the highest derivative sampled here.
      const double tol = 1e-6 * (1.0 + scale(d)) + 10.0 * kEps * (1.0 + scale(std::min(d + 1, 3)));
      EXPECT_NEAR(before, after, tol) << "derivative " << d << " at join " << j;
    }
  }
}

TEST_P(LawCatalogue, EachDerivativeIsTheSlopeOfThePreviousOne) {
  const LawCase& c = GetParam();
  const double h = 1e-6;
  for (int d = 0; d <= c.differenceUpTo; ++d) {
    const double tol = c.differenceTolerance * (1.0 + scale(d + 1));
    // Starting at 1 and stopping at 399 keeps x - h and x + h inside the segment.
    for (int i = 1; i < 400; ++i) {
      const double x = i / 400.0;
      // A difference taken across a join would mix two pieces, and the higher derivative may jump
      // there. The window is a hundred times h.
      if (nearJoin(x, 1e-4)) {
        continue;
      }
      const double slope = (nf(d, x + h) - nf(d, x - h)) / (2.0 * h);
      ASSERT_NEAR(slope, nf(d + 1, x), tol) << "derivative " << d + 1 << " at " << x;
    }
  }
}

using LawCharacteristics = LawCatalogue;

// The alias shares the fixture but forms a suite of its own, so it can be instantiated with only
// the entries that list characteristics.
TEST_P(LawCharacteristics, BoundTheSampledLawAndAreAttained) {
  const LawCase& c = GetParam();
  ASSERT_EQ(sut->precalcCharacteristic(), K_FML_S_OK);
  // Index 0 stays unused so that the index equals the derivative order.
  double maxima[4] = {-1e300, -1e300, -1e300, -1e300};
  double minima[4] = {1e300, 1e300, 1e300, 1e300};
  std::vector<double> xs;
  for (int i = 0; i <= 4000; ++i) {
    xs.push_back(i / 4000.0);
  }
  for (double j : c.joins(*sut)) {
    // An extreme can sit right at a jump, where the even grid may miss it; one sample on each side
    // catches both one-sided values.
    xs.push_back(std::max(0.0, j - 1e-9));
    xs.push_back(std::min(1.0, j + 1e-9));
  }
  double momentMax = 0.0;  // largest positive and most negative v.a
  double momentMin = 0.0;
  for (double x : xs) {
    for (int d = 1; d <= 3; ++d) {
      const double v = nf(d, x);
      maxima[d] = std::max(maxima[d], v);
      minima[d] = std::min(minima[d], v);
    }
    const double m = nf(1, x) * nf(2, x);
    momentMax = std::max(momentMax, m);
    momentMin = std::min(momentMin, m);
  }
  const double moment = std::max(momentMax, -momentMin);
  for (FML_CharacteristicType t : c.characteristics) {
    double reported = 0.0;
    ASSERT_EQ(sut->getCharacteristicNF(t, &reported), K_FML_S_OK) << t;
    if (t == 3) {
      // The magnitude is the largest one; its sign is that of a value that
      // reaches it (symmetric laws reach it with both signs).
      const double tol = c.characteristicTolerance * (1.0 + moment);
      EXPECT_NEAR(std::fabs(reported), moment, tol) << "moment";
      EXPECT_NEAR(reported, reported > 0.0 ? momentMax : momentMin, tol) << "moment sign";
      continue;
    }
    // Types 0 to 2 are the maxima of derivatives 1 to 3, types 4 to 6 their minima: type 5 gives d
    // = 2 and is compared with the smallest acceleration.
    const int d = t <= 2 ? t + 1 : t - 3;
    const double sampled = t <= 2 ? maxima[d] : minima[d];
    const double tol = c.characteristicTolerance * (1.0 + std::max(std::fabs(maxima[d]), std::fabs(minima[d])));
    EXPECT_NEAR(reported, sampled, tol) << "type " << t;
  }
}

// With a negative stroke the real extremes swap (maximum of the real
// velocity = negated minimum of the normalised one). The moment is negated
// like the other values, so it reports the magnitude of the real product
// with the opposite sign (the product of two negated derivatives keeps its
// sign, the library's rule negates it all the same).
TEST_P(LawCharacteristics, OfANegativeStrokeBoundTheRealLaw) {
  const LawCase& c = GetParam();
  Config cfg = c.cfg;
  // A stroke of 0 has no sign to turn, so it is replaced by -1; one that is already negative stays
  // as it is.
  cfg.gainY = -std::fabs(cfg.gainY == 0.0 ? 1.0 : cfg.gainY);
  auto law = c.make();
  configure(*law, cfg);
  ASSERT_EQ(law->init(), K_FML_S_OK);
  ASSERT_EQ(law->precalcCharacteristic(), K_FML_S_OK);
  // Range and offset come from the prepared law, so that u from 0 to 1 covers the master range it
  // really uses.
  double range = 1.0;
  law->getGainX(&range);
  double offset = 0.0;
  law->getOffsetX(&offset);
  double maxima[4] = {-1e300, -1e300, -1e300, -1e300};
  double minima[4] = {1e300, 1e300, 1e300, 1e300};
  double momentMax = 0.0;
  double momentMin = 0.0;
  std::vector<double> us;
  for (int i = 0; i <= 4000; ++i) {
    us.push_back(i / 4000.0);
  }
  for (double j : c.joins(*law)) {
    us.push_back(std::max(0.0, j - 1e-9));
    us.push_back(std::min(1.0, j + 1e-9));
  }
  for (double u : us) {
    const double x = offset + range * u;
    double v[4] = {};
    for (int d = 1; d <= 3; ++d) {
      ASSERT_EQ(law->calculate(d, x, &v[d]), K_FML_S_OK);
      maxima[d] = std::max(maxima[d], v[d]);
      minima[d] = std::min(minima[d], v[d]);
    }
    momentMax = std::max(momentMax, v[1] * v[2]);
    momentMin = std::min(momentMin, v[1] * v[2]);
  }
  auto listed = [&](FML_CharacteristicType t) {
    return std::find(c.characteristics.begin(), c.characteristics.end(), t) != c.characteristics.end();
  };
  for (FML_CharacteristicType t : c.characteristics) {
    // Pairs 0 with 4, 1 with 5 and 2 with 6, while 3 stays itself. The real maximum velocity comes
    // from the normalised minimum, so type 0 can only be checked if the entry also vouches for
    // type 4.
    const FML_CharacteristicType swapped = t == 3 ? 3 : (t < 3 ? t + 4 : t - 4);
    if (!listed(swapped)) {
      continue;  // the swapped table value is not a bound of this law
    }
    double reported = 0.0;
    ASSERT_EQ(law->getCharacteristic(t, &reported), K_FML_S_OK) << t;
    if (t == 3) {
      const double moment = std::max(momentMax, -momentMin);
      const double tol = c.characteristicTolerance * (1.0 + moment);
      EXPECT_NEAR(std::fabs(reported), moment, tol) << "moment";
      // With range 1 and stroke -1, a normalised moment of 8 is still 8 as a real product but is
      // reported as -8. Negating the report brings it back to the sampled side.
      EXPECT_NEAR(-reported, reported < 0.0 ? momentMax : momentMin, tol) << "moment sign";
      continue;
    }
    const int d = t <= 2 ? t + 1 : t - 3;
    const double sampled = t <= 2 ? maxima[d] : minima[d];
    const double tol = c.characteristicTolerance * (1.0 + std::max(std::fabs(maxima[d]), std::fabs(minima[d])));
    EXPECT_NEAR(reported, sampled, tol) << "type " << t;
  }
}

// Preparation may overwrite stored boundaries or limits with rescaled ones. Sizing again from
// those must not scale the range or stroke a second time.
TEST_P(LawCatalogue, SecondPreparationChangesNothing) {
  double before[4];
  for (int d = 0; d < 4; ++d) {
    sut->calculate(d, 0.37 * gainX, &before[d]);
  }
  ASSERT_EQ(sut->setCamID(0), K_FML_S_OK);  // marks the law dirty without changing it
  ASSERT_EQ(sut->init(), K_FML_S_OK);
  double gx = 0.0;
  double gy = 0.0;
  sut->getGainX(&gx);
  sut->getGainY(&gy);
  EXPECT_NEAR(gx, gainX, 1e-9 * std::fabs(gainX));
  EXPECT_NEAR(gy, gainY, 1e-9 * (1.0 + std::fabs(gainY)));
  for (int d = 0; d < 4; ++d) {
    double after = 0.0;
    sut->calculate(d, 0.37 * gainX, &after);
    EXPECT_NEAR(after, before[d], 1e-7 * (1.0 + std::fabs(before[d]))) << d;
  }
}

// GoogleTest needs these names to be unique within a suite and made of letters, digits and
// underscores, which binds the catalogue's names too.
std::string caseName(const ::testing::TestParamInfo<LawCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(AllLaws, LawCatalogue, ::testing::ValuesIn(allCases()), caseName);

// Entries with an empty list promise no characteristic values, so there would be nothing to
// compare.
std::vector<LawCase> casesWithCharacteristics() {
  std::vector<LawCase> out;
  for (const LawCase& c : allCases()) {
    if (!c.characteristics.empty()) {
      out.push_back(c);
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(AllLaws, LawCharacteristics, ::testing::ValuesIn(casesWithCharacteristics()), caseName);

std::vector<LawCase> monotoneCases() {
  std::vector<LawCase> out;
  for (const LawCase& c : allCases()) {
    if (c.monotone) {
      out.push_back(c);
    }
  }
  return out;
}

using MonotoneLaw = LawCatalogue;

// Each sample is compared with its predecessor; the slack of 1e-9 absorbs rounding on flat
// stretches.
TEST_P(MonotoneLaw, PositionNeverFalls) {
  double last = nf(0, 0.0);
  for (int i = 1; i <= 2000; ++i) {
    const double y = nf(0, i / 2000.0);
    ASSERT_GE(y, last - 1e-9) << "at " << i / 2000.0;
    last = y;
  }
}

INSTANTIATE_TEST_SUITE_P(AllLaws, MonotoneLaw, ::testing::ValuesIn(monotoneCases()), caseName);

// --- random configurations -------------------------------------------------------

struct LawKind {
  std::string name;
  std::function<std::unique_ptr<Law>()> make;
};

// Keeps the first entry of each concrete type. The type is taken from a probe object, since
// several entries can configure the same law; its name text serves only as a key, and the entry's
// name labels the test.
std::vector<LawKind> allKinds() {
  std::vector<LawKind> kinds;
  std::vector<std::string> seen;
  for (const LawCase& c : allCases()) {
    const std::string base = c.name;
    bool duplicate = false;
    auto probe = c.make();
    const std::string type = typeid(*probe).name();
    for (const auto& s : seen) {
      duplicate = duplicate || s == type;
    }
    if (!duplicate) {
      seen.push_back(type);
      kinds.push_back({base, c.make});
    }
  }
  return kinds;
}

class LawRandom : public testing_support::FpCleanTestWithParam<LawKind> {};

// Either a refusal or finite values, and never a raised flag (the fixture).
TEST_P(LawRandom, RandomConfigurationsAreRefusedOrFinite) {
  // The fixed seed makes a failing round repeatable in the same build. No draw depends on the law,
  // so a given round tries the same configuration on every kind.
  std::mt19937_64 rng(0x5eed1234u);
  std::uniform_real_distribution<double> value(-300.0, 300.0);
  std::uniform_real_distribution<double> small(-3.0, 3.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> exponent(-3.0, 6.0);
  for (int round = 0; round < 300; ++round) {
    auto law = GetParam().make();
    // Normalised values first (gains 1), then the real gains.
    auto pick = [&]() {
      // One value in five is exactly 0, since many laws accept only zero for certain boundaries;
      // two in five lie within 3 of zero and two in five within 300.
      const double r = unit(rng);
      if (r < 0.2) {
        return 0.0;
      }
      return r < 0.6 ? small(rng) : value(rng);
    };
    const double left[3] = {pick(), pick(), pick()};
    const double right[3] = {pick(), pick(), pick()};
    const double limits[5] = {pick(), pick(), pick(), pick(), pick()};
    law->setBoundaryLeft(left[0], left[1], left[2]);
    law->setBoundaryRight(right[0], right[1], right[2]);
    law->setLimits(limits[0], limits[1], limits[2], limits[3], limits[4]);
    law->setLambda(unit(rng));
    const double gx = std::pow(10.0, exponent(rng));
    const double gy = (unit(rng) < 0.3 ? -1.0 : 1.0) * std::pow(10.0, exponent(rng));
    // Boundaries keep the normalisation of the gains in force when they were set, so a velocity of
    // 2 stays 2 in normalised terms whatever gain follows.
    law->setGainX(gx);
    law->setGainY(gy);
    // 99 lies outside the accepted statuses, so a check that writes nothing is noticed.
    FML_SegmentValidStatus status = 99;
    ASSERT_EQ(law->checkValid(&status), K_FML_S_OK);
    EXPECT_LE(status, 5u);
    const FML_Result r = law->init();
    const std::string where = GetParam().name + " round " + std::to_string(round) + " vL " + std::to_string(left[0]) +
                              " aL " + std::to_string(left[1]) + " vR " + std::to_string(right[0]) + " aR " +
                              std::to_string(right[1]);
    if (FML_FAILED(r)) {
      // The law stays dirty and sizes again: from an interpolator's sizing
      // that missed its stroke the second one may fit. Either it fails
      // without writing, or it answers a finite value.
      double out = 42.0;
      const FML_Result again = law->calculate(0, 0.0, &out);
      if (FML_FAILED(again)) {
        // Whatever code init refused with, an evaluation that fails must report the general
        // failure and leave the marker 42 in place.
        EXPECT_EQ(again, K_FML_E_FAIL) << where;
        EXPECT_EQ(out, 42.0) << where;
      } else {
        EXPECT_TRUE(std::isfinite(out)) << where;
      }
      continue;
    }
    // The range may have been computed by the law, so gx cannot be used for the sweep.
    double range = 0.0;
    law->getGainX(&range);
    ASSERT_TRUE(std::isfinite(range)) << where;
    for (int i = 0; i <= 40; ++i) {
      for (FML_Derivation d = 0; d <= 3; ++d) {
        double out = 0.0;
        ASSERT_EQ(law->calculate(d, range * i / 40.0, &out), K_FML_S_OK) << where;
        ASSERT_TRUE(std::isfinite(out)) << where << " d " << d << " i " << i;
      }
    }
    // Results are ignored on purpose: a law may not offer characteristics, and types 7 and 8 lie
    // beyond the seven that the catalogue lists. Only a value that is not finite fails.
    law->precalcCharacteristic();
    for (FML_CharacteristicType t = 0; t <= 8; ++t) {
      double c = 0.0;
      law->getCharacteristic(t, &c);
      ASSERT_TRUE(std::isfinite(c)) << where << " type " << t;
    }
  }
}

std::string kindName(const ::testing::TestParamInfo<LawKind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(AllLaws, LawRandom, ::testing::ValuesIn(allKinds()), kindName);

}  // namespace
}  // namespace motion::flexprofile::testing
