/*
 * Exercises the table-driven laws: step, linear and spline variants filled through setPointTable
 * or loadFromFile, and a cam law that takes its points from a TestCamData source. Storing a table
 * normalises it, so 0, 1, 2 is kept as 0, 0.5, 1, and calculateNF then evaluates it over x from 0
 * to 1. The spline needs one more stage, init or initNF, which derives second derivatives from the
 * stored points before evaluation. The cam law shares a usage count with its source, raised by
 * lock and lowered by unlock or by destruction. Output variables are preset to values other than
 * the expected ones, so an answer that was never written shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "motion/flexprofile/law_table.h"
#include "law_probe.h"
#include "test_cam_data.h"
#include "testing/fp_guard.h"
#include "testing/temp_folder.h"

namespace motion::flexprofile {
namespace {

using testing_probe::Probe;

using testing::TestCamData;

// Each test writes its files into its own temporary folder.
class TableFiles : public testing_support::FpCleanTest {
protected:
  // mkdtemp replaces the XXXXXX inside the buffer it is given, so it needs a writable string, and
  // dir is taken from that buffer only after the call has succeeded.
  void fpSetUp() override {
    std::string pattern = testing_support::tempPattern("lawtable-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void fpTearDown() override { std::filesystem::remove_all(dir); }
  // Binary mode keeps "\r\n" and "\n" exactly as the test spells them. The stream is a temporary
  // that closes at the end of its statement, so the content is on disk before the path is
  // returned.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir;
};

TEST_F(TableFiles, CommentsAndBlankLinesAreSkippedAndValuesNormalised) {
  Probe<LawTable> sut;
  // Seven lines yield three points: the comment, the empty line, the lone "\r" and the line
  // starting with a space are all passed over. The second column 0, 2, 4 is then divided by 4,
  // giving 0, 0.5, 1.
  std::string path = write("t.csv", "; a comment\n0,0\n\n 9,9\r\n0.5,2\n\r\n1,4\n");
  ASSERT_EQ(sut.loadFromFile(path.data()), K_FML_S_OK);
  ASSERT_EQ(sut.pointCount(), 3u);
  EXPECT_EQ(sut.point(0), 0.0);
  EXPECT_EQ(sut.point(1), 0.5);
  EXPECT_EQ(sut.point(2), 1.0);
  EXPECT_TRUE(sut.isDirty());
}

TEST_F(TableFiles, RefusedFilesKeepTheOldTable) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"not two numbers", "0,0\n0.5 2\n1,4\n"},
      {"text", "0,0\nhello\n"},
      {"no positive value", "0,0\n1,-2\n2,0\n"},
      {"empty", ""},
      {"not a number", "0,0\n1,nan\n"},
  };
  // A fresh law for each case keeps one refusal from hiding the effect of another.
  for (const Case& c : cases) {
    Probe<LawTable> sut;
    const double old[3] = {0.0, 1.0, 2.0};
    sut.setPointTable(old, 3);
    std::string path = write("bad.csv", c.text);
    EXPECT_EQ(sut.loadFromFile(path.data()), K_FML_E_FAIL) << c.name;
    EXPECT_EQ(sut.pointCount(), 3u) << c.name;
    // Some refused files also have three lines, so the count alone would not prove that the old
    // table survived. The middle value does: the old 0, 1, 2 is stored as 0, 0.5, 1.
    EXPECT_EQ(sut.point(1), 0.5) << c.name;
  }
  LawTable sut;
  EXPECT_EQ(sut.loadFromFile((dir + "/missing.csv").data()), K_FML_E_FAIL);
  EXPECT_EQ(sut.loadFromFile(nullptr), K_FML_E_FAIL);
}

TEST_F(TableFiles, LongFilesLoadWhole) {
  constexpr unsigned kPoints = 200001;
  std::string text;
  // Only the last line holds the largest value, 2, so the divisor is not known until the whole
  // file has been read. The first point then becomes 1 / 2 = 0.5, and a file cut short would fail
  // both the count and the scaling.
  for (unsigned i = 0; i < kPoints; ++i) {
    text += i == kPoints - 1 ? "1,2\n" : "0,1\n";
  }
  Probe<LawTable> sut;
  EXPECT_EQ(sut.loadFromFile(write("big.csv", text).data()), K_FML_S_OK);
  ASSERT_EQ(sut.pointCount(), kPoints);
  EXPECT_EQ(sut.point(0), 0.5);
  EXPECT_EQ(sut.point(kPoints - 1), 1.0);
}

using TableLaws = testing_support::FpCleanTest;

// Three points make two intervals of width 0.5. The step law holds the left point, so 0.49 still
// answers 0 and 0.5 jumps to 0.5, with derivative 0. The linear law has slope (0.5 - 0) / 0.5 = 1,
// also at x = 0, where no point lies to the left.
TEST_F(TableLaws, StepFunctionAndLinearInterpolation) {
  const double points[3] = {0.0, 0.5, 1.0};
  LawTable step;
  step.setPointTable(points, 3);
  EXPECT_EQ(step.calculateNF(0, 0.49), 0.0);
  EXPECT_EQ(step.calculateNF(0, 0.5), 0.5);
  EXPECT_EQ(step.calculateNF(1, 0.5), 0.0);
  LawTableLin lin;
  lin.setPointTable(points, 3);
  EXPECT_DOUBLE_EQ(lin.calculateNF(0, 0.25), 0.25);
  EXPECT_NEAR(lin.calculateNF(1, 0.3), 1.0, 1e-12);
  EXPECT_NEAR(lin.calculateNF(1, 0.0), 1.0, 1e-12);
  EXPECT_NEAR(lin.calculateNF(2, 0.3), 0.0, 1e-9);
  double c = 0.0;
  EXPECT_EQ(lin.getCharacteristicNF(0, &c), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(c, 1.0);
}

TEST_F(TableLaws, NoTableAnswersZeroAndFails) {
  LawTable step;
  LawTableLin lin;
  LawTableSpline spline;
  // The element type is spelled out because the three addresses have different pointer types, from
  // which a common Law* would not be deduced.
  for (Law* law : std::initializer_list<Law*>{&step, &lin, &spline}) {
    for (FML_Derivation d = 0; d <= 3; ++d) {
      EXPECT_EQ(law->calculateNF(d, 0.5), 0.0);
    }
    FML_SegmentValidStatus s = 0;
    law->checkValid(&s);
    EXPECT_EQ(s, K_FML_INVALID_TABLE);
  }
  // Too short a linear table: no characteristic and no error, for every type.
  const double pair[2] = {0.0, 1.0};
  lin.setPointTable(pair, 2);
  for (FML_CharacteristicType t : {0u, 3u, 7u}) {
    // 42 separates "left untouched" from "set to zero": getCharacteristicNF leaves the value
    // alone, while getCharacteristic reports success and writes 0.
    double v = 42.0;
    EXPECT_EQ(lin.getCharacteristicNF(t, &v), 0) << t;
    EXPECT_EQ(v, 42.0) << t;
    v = 42.0;
    EXPECT_EQ(lin.getCharacteristic(t, &v), K_FML_S_OK) << t;
    EXPECT_EQ(v, 0.0) << t;
  }
  EXPECT_EQ(spline.init(), K_FML_E_FAIL);
  EXPECT_EQ(spline.precalcCharacteristic(), K_FML_E_FAIL);
  double c = 1.0;
  spline.getCharacteristicNF(0, &c);
  EXPECT_EQ(c, 0.0);
  // Two points are still refused, and the other spline tests prepare three, so three is the
  // smallest table the spline accepts.
  const double two[2] = {0.0, 1.0};
  spline.setPointTable(two, 2);
  EXPECT_EQ(spline.init(), K_FML_E_FAIL);
}

// The type follows from the first and last points, compared with a tolerance: 0 and 0.0005 still
// count as closed although the middle rises to 0.7. A single point has no direction and answers
// none.
TEST_F(TableLaws, CamTypes) {
  struct Case {
    std::vector<double> points;
    FML_CamType expected;
  };
  const Case cases[] = {{{0.0, 0.7, 0.0005}, K_FML_CAM_CLOSED},
                        {{0.0, 1.0}, K_FML_CAM_RISING},
                        {{1.0, 0.0}, K_FML_CAM_FALLING},
                        {{1.0}, K_FML_CAM_NONE}};
  for (const Case& c : cases) {
    LawTable sut;
    sut.setPointTable(c.points.data(), static_cast<unsigned>(c.points.size()));
    FML_CamType t = 9;
    sut.getCamType(&t);
    EXPECT_EQ(t, c.expected);
  }
}

// With h = 0.5 the slopes are 0.5 and 1.5, and natural ends leave one equation, (4h / 6) y2[1] =
// 1.5 - 0.5, so y2[1] = 3. At x = 0.25 the straight line gives 0.125 and the cubic term takes off
// 0.375 * 3 * 0.25 / 6 = 0.046875, leaving 0.078125.
TEST_F(TableLaws, SplinePassesThroughThePointsWithNaturalEnds) {
  Probe<LawTableSpline> sut;
  const double points[3] = {0.0, 0.25, 1.0};
  sut.setPointTable(points, 3);
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  EXPECT_NEAR(sut.secondDerivative(0), 0.0, 1e-12);
  EXPECT_NEAR(sut.secondDerivative(1), 3.0, 1e-12);
  EXPECT_NEAR(sut.secondDerivative(2), 0.0, 1e-12);
  EXPECT_NEAR(sut.calculateNF(0, 0.25), 0.078125, 1e-12);
  EXPECT_NEAR(sut.calculateNF(0, 0.75), 0.578125, 1e-12);
  EXPECT_EQ(sut.calculateNF(0, 1.0), 1.0);
  // A denser table: through every point, slopes and curvature continuous at
  // the points, no curvature at the ends.
  std::vector<double> dense;
  for (int i = 0; i <= 20; ++i) {
    const double x = i / 20.0;
    dense.push_back(x * x * (3.0 - 2.0 * x) + 0.1 * std::sin(7.0 * x));
  }
  sut.setPointTable(dense.data(), static_cast<unsigned>(dense.size()));
  sut.setDirty();
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  double table = 0.0;
  for (unsigned i = 0; i < dense.size(); ++i) {
    // The comparison uses the stored point, not dense[i], because storing rescales the table and
    // this one does not end at 1.
    table = sut.point(i);
    EXPECT_NEAR(sut.calculateNF(0, i / 20.0), table, 1e-12) << i;
  }
  EXPECT_EQ(sut.secondDerivative(0), 0.0);
  EXPECT_EQ(sut.secondDerivative(20), 0.0);
  ASSERT_EQ(sut.precalcCharacteristic(), K_FML_S_OK);
  double c = 1.0;
  // A refused characteristic type still writes its output: c goes from 1 to 0.
  EXPECT_EQ(sut.getCharacteristicNF(7, &c), K_FML_E_NOTIMPL);
  EXPECT_EQ(c, 0.0);
}

// The cubic of every interval, recovered from the law's own positions at
// four points inside it, must meet its neighbour's at each inner knot with
// the same slope and curvature, and have no curvature at the two ends.
TEST_F(TableLaws, SplinePiecesJoinWithEqualSlopeAndCurvatureAtEveryInnerKnot) {
  const unsigned n = 21;
  std::vector<double> table;
  for (unsigned i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / (n - 1);
    table.push_back(x * x * (3.0 - 2.0 * x) + 0.1 * std::sin(7.0 * x));
  }
  Probe<LawTableSpline> sut;
  sut.setPointTable(table.data(), n);
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  const double h = 1.0 / (n - 1);
  // Cubic c0 + c1 u + c2 u^2 + c3 u^3 over u in [0, 1] of interval k, by
  // Newton's divided differences on u = 0.2, 0.4, 0.6, 0.8.
  struct Cubic {
    double c0, c1, c2, c3;
    double slope(double u) const { return c1 + 2.0 * c2 * u + 3.0 * c3 * u * u; }
    double curvature(double u) const { return 2.0 * c2 + 6.0 * c3 * u; }
  };
  // Rebuilds a piece from positions alone, so the check does not lean on the law's own
  // derivatives. The samples lie strictly inside interval k, which keeps rounding at a knot from
  // selecting a neighbour. For f = u^3 the differences are d01 = 0.28, d012 = 1.2 and d0123 = 1,
  // which expand to c3 = 1, c2 = 1.2 - 1.2 = 0, c1 = 0.28 - 0.72 + 0.44 = 0 and c0 = 0.
  auto cubicOf = [&](unsigned k) {
    const double u[4] = {0.2, 0.4, 0.6, 0.8};
    double f[4];
    for (int i = 0; i < 4; ++i) f[i] = sut.calculateNF(0, (k + u[i]) * h);
    const double d01 = (f[1] - f[0]) / 0.2, d12 = (f[2] - f[1]) / 0.2, d23 = (f[3] - f[2]) / 0.2;
    const double d012 = (d12 - d01) / 0.4, d123 = (d23 - d12) / 0.4;
    const double d0123 = (d123 - d012) / 0.6;
    // Newton form f0 + d01 (u-u0) + d012 (u-u0)(u-u1) + d0123 (u-u0)(u-u1)(u-u2) expanded.
    const double a = u[0], b = u[1], c = u[2];
    Cubic r;
    r.c3 = d0123;
    r.c2 = d012 - d0123 * (a + b + c);
    r.c1 = d01 - d012 * (a + b) + d0123 * (a * b + a * c + b * c);
    r.c0 = f[0] - d01 * a + d012 * a * b - d0123 * a * b * c;
    return r;
  };
  std::vector<Cubic> pieces;
  for (unsigned k = 0; k + 1 < n; ++k) pieces.push_back(cubicOf(k));
  for (unsigned k = 0; k + 1 < n; ++k) {
    EXPECT_NEAR(pieces[k].c0, sut.point(k), 1e-12) << "through knot " << k;
    const Cubic& p = pieces[k];
    // At u = 1 every power of u is 1, so the sum of the coefficients is the value at the
    // right-hand knot.
    EXPECT_NEAR(p.c0 + p.c1 + p.c2 + p.c3, sut.point(k + 1), 1e-12) << "through knot " << k + 1;
  }
  for (unsigned k = 1; k + 1 < n; ++k) {
    const Cubic& left = pieces[k - 1];
    const Cubic& right = pieces[k];
    // The pieces are cubics in u, and x = (k + u) h, so a slope in x needs one division by h and a
    // curvature two. With h = 0.05 that multiplies rounding errors by 20 and 400, on top of the
    // divided differences, hence the wider tolerances than for the positions.
    EXPECT_NEAR(left.slope(1.0) / h, right.slope(0.0) / h, 1e-8) << "slope at knot " << k;
    EXPECT_NEAR(left.curvature(1.0) / (h * h), right.curvature(0.0) / (h * h), 1e-5) << "curvature at knot " << k;
  }
  EXPECT_NEAR(pieces.front().curvature(0.0) / (h * h), 0.0, 1e-5) << "natural start";
  EXPECT_NEAR(pieces.back().curvature(1.0) / (h * h), 0.0, 1e-5) << "natural end";
}

// Points already on a line leave nothing to bend: the slope is 1 throughout and the second
// derivatives vanish, so the type 3 characteristic comes out as 0 as well.
TEST_F(TableLaws, SplineOfEqualStepsIsAStraightLine) {
  LawTableSpline sut;
  const double points[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
  sut.setPointTable(points, 5);
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  EXPECT_NEAR(sut.calculateNF(1, 0.4), 1.0, 1e-9);
  EXPECT_NEAR(sut.calculateNF(2, 0.4), 0.0, 1e-6);
  ASSERT_EQ(sut.precalcCharacteristic(), K_FML_S_OK);  // equal second derivatives everywhere
  double c = 1.0;
  sut.getCharacteristicNF(3, &c);
  EXPECT_NEAR(c, 0.0, 1e-6);
}

// A table stored without a new preparation keeps the second derivatives of
// the table they were made from; a longer one has none for its last points,
// so the law evaluates nothing instead of reading past them, until the next
// preparation.
TEST_F(TableLaws, SplineOfALongerTableWaitsForItsPreparation) {
  LawTableSpline sut;
  const double three[3] = {0.0, 0.25, 1.0};
  sut.setPointTable(three, 3);
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  std::vector<double> longer(21);
  for (unsigned i = 0; i < longer.size(); ++i) longer[i] = i / 20.0;
  sut.setPointTable(longer.data(), static_cast<unsigned>(longer.size()));
  // x = 0.99 falls in the last of 20 intervals, which needs second derivatives 19 and 20, while
  // the preparation for three points made only three.
  EXPECT_EQ(sut.calculateNF(0, 0.99), 0.0);
  EXPECT_EQ(sut.calculateNF(3, 0.99), 0.0);
  ASSERT_EQ(sut.initNF(), K_FML_S_OK);
  // 0.975 is the middle of an interval, where the second derivatives take part in the result; at a
  // knot their weight would be zero and the check would prove less.
  EXPECT_NEAR(sut.calculateNF(0, 0.975), 0.975, 1e-12);
}

// A shorter table stored without a new preparation is evaluated with the
// second derivatives it finds, those of the earlier table; a table of one
// point has characteristic values without an interval.
TEST_F(TableLaws, SplineOfAShorterTableKeepsTheEarlierSecondDerivatives) {
  Probe<LawTableSpline> sut;
  const double five[5] = {0.0, 0.1, 0.2, 0.6, 1.0};
  sut.setPointTable(five, 5);
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  // For these five points the value is about -2.06. The later check at x = 0.25 therefore expects
  // about 0.157, clearly apart from the 0.078125 that the three points give after their own
  // preparation.
  const double kept = sut.secondDerivative(1);
  ASSERT_NE(kept, 0.0);
  const double three[3] = {0.0, 0.25, 1.0};
  sut.setPointTable(three, 3);
  // x = 0.25 on h = 0.5: A = B = 0.5, y2[0] = 0.
  EXPECT_NEAR(sut.calculateNF(0, 0.25), 0.5 * 0.25 + (0.125 - 0.5) * kept * 0.25 / 6.0, 1e-12);
  EXPECT_EQ(sut.precalcCharacteristic(), K_FML_S_OK);
  const double one[1] = {0.5};
  sut.setPointTable(one, 1);
  // One point spans no interval, so the law answers that point for x = 0.3 instead of dividing by
  // a count of zero intervals.
  EXPECT_EQ(sut.calculateNF(0, 0.3), sut.point(0));
  EXPECT_EQ(sut.precalcCharacteristic(), K_FML_S_OK);
  double c = 1.0;
  EXPECT_EQ(sut.getCharacteristicNF(3, &c), K_FML_S_OK);
  EXPECT_EQ(c, 0.0);
  ASSERT_EQ(sut.initNF(), K_FML_E_FAIL);
  EXPECT_EQ(sut.secondDerivative(1), kept) << "a refused preparation keeps the coefficients";
}

// --- cam-table law ----------------------------------------------------------------------------

using CamLaw = testing_support::FpCleanTest;

// Raw 100000000 stands for 1.0, and cam id 1 addresses table index 0. Four points make three
// intervals, so x = 0.5 is position 1.5, halfway between 0.25 and 0.5: 0.375.
TEST_F(CamLaw, RisingTableMapsOntoTheNormalisedStroke) {
  TestCamData cams;
  cams.addTable(0, {0, 25000000, 50000000, 100000000});
  LawTableCam sut(&cams);
  sut.setCamID(1);
  FML_SegmentValidStatus s = 9;
  sut.checkValid(&s);
  EXPECT_EQ(s, K_FML_VALID);
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  ASSERT_EQ(sut.lock(), K_FML_S_OK);
  EXPECT_EQ(cams.usage(0), 1);
  EXPECT_NEAR(sut.calculateNF(0, 0.0), 0.0, 1e-12);
  EXPECT_NEAR(sut.calculateNF(0, 1.0), 1.0, 1e-12);
  EXPECT_NEAR(sut.calculateNF(0, 0.5), 0.375, 1e-12);
  EXPECT_FALSE(sut.supportsDistanceChecks());
  FML_CamType t = 0;
  sut.getCamType(&t);
  EXPECT_EQ(t, K_FML_CAM_RISING);
}

TEST_F(CamLaw, UsageCounting) {
  // The source is declared before the laws and so outlives them, which matters because a law that
  // still holds a table gives it back through the source when destroyed.
  TestCamData cams;
  cams.addTable(4, {0, 100000000});
  {
    LawTableCam sut(&cams);
    sut.setCamID(5);
    EXPECT_EQ(sut.unlock(), K_FML_S_NOTHING_TO_DO);  // unlock without lock
    EXPECT_EQ(cams.usage(4), 0);
    EXPECT_EQ(sut.lock(), K_FML_S_OK);
    // A law counts itself once: the second lock has nothing to do and the count stays at 1, so one
    // release is enough to balance it.
    EXPECT_EQ(sut.lock(), K_FML_S_NOTHING_TO_DO);
    EXPECT_EQ(cams.usage(4), 1);
    LawTableCam other(&cams);
    other.setCamID(5);
    EXPECT_EQ(other.lock(), K_FML_S_OK);  // a second user of the table
    EXPECT_EQ(cams.usage(4), 2);
  }  // destroying acquired laws releases the table
  EXPECT_EQ(cams.usage(4), 0);
  cams.setUsage(4, -1);  // the manager blocks the table
  LawTableCam blocked(&cams);
  blocked.setCamID(5);
  EXPECT_EQ(blocked.lock(), K_FML_E_CAMTABLE_ALREADY_IN_USE);
  LawTableCam noSource(nullptr);
  noSource.setCamID(1);
  EXPECT_EQ(noSource.lock(), kCamDataMissing);  // no source: no data, nothing acquired
  EXPECT_EQ(noSource.unlock(), K_FML_S_NOTHING_TO_DO);
  FML_SegmentValidStatus s = 0;
  noSource.checkValid(&s);
  EXPECT_EQ(s, K_FML_INVALID_TABLE);
  LawTableCam missing(&cams);
  missing.setCamID(9);
  EXPECT_EQ(missing.lock(), kCamDataMissing);
  EXPECT_EQ(missing.calculateNF(0, 0.5), 0.0);
}

TEST_F(CamLaw, ReleasingATableTheManagerAlreadyFreedIsReported) {
  TestCamData cams;
  cams.addTable(0, {0, 100000000});
  LawTableCam sut(&cams);
  sut.setCamID(1);
  ASSERT_EQ(sut.lock(), K_FML_S_OK);
  // The count is reset behind the law's back. The law still believes it holds the table, so unlock
  // tries to release a use that is no longer counted and reports that.
  cams.setUsage(0, 0);
  EXPECT_EQ(sut.unlock(), K_FML_E_CAMTABLE_COUNTER_OUT_OF_RANGE);
}

// First and last points are equal, so the stroke is 0 and cannot serve as a divisor. The result is
// then the plain distance from the first point: 0.7 - 0.5 = 0.2.
TEST_F(CamLaw, ClosedCam) {
  TestCamData cams;
  cams.addTable(0, {50000000, 70000000, 50000000});
  LawTableCam sut(&cams);
  sut.setCamID(1);
  ASSERT_EQ(sut.lock(), K_FML_S_OK);
  double g = 1.0;
  sut.getGainY(&g);
  EXPECT_EQ(g, 0.0);
  FML_CamType t = 0;
  sut.getCamType(&t);
  EXPECT_EQ(t, K_FML_CAM_CLOSED);
  EXPECT_NEAR(sut.calculateNF(0, 0.5), 0.2, 1e-12);
}

TEST_F(CamLaw, LongTableStepsAcrossTheModuloBoundary) {
  TestCamData cams;
  std::vector<int> raw(100, 0);
  for (int i = 0; i < 100; ++i) {
    raw[i] = i * 1000000;  // 0 .. 0.99
  }
  // The drop from 0.9 to 0.1 is more than half a turn, so it is read as a rise of 0.2. Halfway, at
  // x = 50.5 / 99, the position is 1.0, then divided by the stroke 0.99.
  raw[50] = 90000000;
  raw[51] = 10000000;
  cams.addTable(0, raw);
  LawTableCam sut(&cams);
  sut.setCamID(1);
  sut.init();
  // The interval 50..51 goes from 0.9 up through 1.0 to 1.1 (not down to 0.1).
  const double mid = (50.5) / 99.0;
  sut.lock();
  const double scale = 1.0 / 0.99;
  EXPECT_NEAR(sut.calculateNF(0, mid), 1.0 * scale, 1e-9);
  EXPECT_NEAR(sut.calculateNF(0, 1.0), 0.99 * scale, 1e-12);  // the last point, nothing read behind it
}

TEST_F(CamLaw, RecordsAreBoundedAndExtremeRawValuesDoNotOverflow) {
  TestCamData cams;
  // The stroke between the two ends is 4294967295, which does not fit in 32 bits, so differences
  // have to be formed in a wider type.
  cams.addTable(0, {INT32_MIN, 0, INT32_MAX});
  LawTableCam sut(&cams);
  sut.setCamID(1);
  ASSERT_EQ(sut.lock(), K_FML_S_OK);
  EXPECT_NEAR(sut.calculateNF(0, 0.0), 0.0, 1e-12);
  EXPECT_NEAR(sut.calculateNF(0, 1.0), 1.0, 1e-12);
  // The record is changed after lock, and the later count of 0 does change the answer, so
  // evaluation reads the count anew each time and has to limit it itself.
  cams.record(0)->pointCount = 60000;  // more points than the record holds
  for (double x : {0.0, 0.3, 0.999, 1.0}) {
    EXPECT_TRUE(std::isfinite(sut.calculateNF(0, x)));
  }
  cams.record(0)->pointCount = 0;
  EXPECT_EQ(sut.calculateNF(0, 0.5), 0.0);
}

TEST_F(CamLaw, CamIdZeroHasNoTable) {
  TestCamData cams;
  cams.addTable(0, {0, 100000000});
  // No id is set, and the law then behaves as for id 0. Table index 0 does exist but belongs to id
  // 1, so a slip in the id-to-index step would find data here.
  LawTableCam sut(&cams);
  FML_SegmentValidStatus s = 0;
  sut.checkValid(&s);
  EXPECT_EQ(s, K_FML_INVALID_TABLE);
  // Id 0 is no table of the manager: no data, and no count to raise.
  EXPECT_EQ(sut.lock(), kCamDataMissing);
  EXPECT_EQ(sut.acquireCamTable(0), K_FML_E_CAMTABLE_ALREADY_IN_USE);
  EXPECT_EQ(sut.unlock(), K_FML_S_NOTHING_TO_DO);  // nothing acquired
  EXPECT_EQ(sut.calculateNF(0, 0.5), 0.0);
  LawTableCam orphan(nullptr);
  orphan.setCamID(1);
  EXPECT_EQ(orphan.lock(), kCamDataMissing);
  // Without a source, acquiring fails outright, whereas freeing has nothing to do, so cleanup
  // after a failed acquire needs no special case.
  EXPECT_EQ(orphan.acquireCamTable(1), K_FML_E_FAIL);
  EXPECT_EQ(orphan.freeCamTable(1), K_FML_S_NOTHING_TO_DO);
}

}  // namespace
}  // namespace motion::flexprofile
