// Edge cases where the library answers otherwise than a literal reading of
// its formulas would: each test shows what the literal form would do and
// what the library does instead.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motion/flexprofile/laws.h"
#include "motion/flexprofile/profile.h"
#include "profile_fixture.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using testing::linear;
using testing::step;

using ProfileEdges = testing_support::FpCleanTest;

// The group queries over both masters leave out a master without steps:
// its start value (the largest single-precision number) scaled by a master
// velocity overflows, and for a negative velocity it would even win.
TEST_F(ProfileEdges, GroupQueryOverBothMastersIgnoresAMasterWithoutSteps) {
  Profile p;
  FML_SegmentDescriptor d = step(0x0100, 10.0, 10.0);  // master 0 only
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  // 1e300 x the start value would overflow; -360 would make it the maximum.
  for (const double other : {360.0, -360.0, 1e300}) {
    const double vel[2] = {1000.0, other};
    for (FML_CharacteristicType t = 0; t < 7; ++t) {
      SCOPED_TRACE(::testing::Message() << "type " << t << " master 1 at " << other);
      double single = 0.0;
      double all = 0.0;
      ASSERT_EQ(p.getCharacteristicInfoGroupSingleMaster(0, 0, 1000.0, t, &single), K_FML_S_OK);
      ASSERT_EQ(p.getCharacteristicInfoGroupAllMasters(0, const_cast<double*>(vel), t, &all), K_FML_S_OK);
      EXPECT_TRUE(std::isfinite(all));
      EXPECT_NEAR(all, single, 1e-9 * (1.0 + std::fabs(single)));
    }
  }
}

// A step of a master beyond the two that exist: the query warns and takes
// the first of the caller's velocities unscaled. The caller's array has one
// entry per master; its third entry here stands for the memory behind it.
TEST_F(ProfileEdges, StepQueryOfAMasterBeyondTheTwoReadsNoVelocityBehindTheArray) {
  Profile p;
  FML_SegmentDescriptor d = step(0x0100, 10.0, 10.0, 2);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  const double vel[3] = {1000.0, 360.0, std::nan("")};
  double value = 0.0;
  ASSERT_EQ(p.getCharacteristicInfoSegment(0, 0, const_cast<double*>(vel), K_FML_CHAR_VEL_MAX, &value), K_FML_S_OK);
  EXPECT_TRUE(std::isfinite(value));
  EXPECT_GT(value, 0.0);
}

// With room for two or more entries but fewer than two recorded, entry 0 of
// the derivative tables is not replaced by an entry the run never wrote.
TEST_F(ProfileEdges, TableWithoutASecondEntryKeepsItsFirstDerivative) {
  Profile p;
  p.setSlaveModuloMode(false);
  p.setCheckLevel(1);
  FML_SegmentDescriptor d = linear(p, 300.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  struct Case {
    double tableTime;  // ms, cycle time 1 ms
    bool firstWritten;
  };
  for (const Case c : {Case{0.5, false}, Case{1.0, true}}) {
    SCOPED_TRACE(c.tableTime);
    std::vector<double> pos(10, -1.0), vel(10, -7.0), acc(10, -8.0);
    vel[1] = 123.0;  // the caller's content behind the recording
    acc[1] = 456.0;
    double mv[1] = {50.0};
    ASSERT_EQ(p.calcTable(0, 0.0, c.tableTime, 1, mv, pos.data(), vel.data(), acc.data(), nullptr, nullptr, 10, 0.0,
                          0.0, false),
              K_FML_S_OK);
    EXPECT_EQ(pos[0] != -1.0, c.firstWritten);
    EXPECT_NE(vel[0], 123.0);
    EXPECT_NE(acc[0], 456.0);
    EXPECT_EQ(vel[1], 123.0);
    EXPECT_EQ(acc[1], 456.0);
  }
}

// A table without a position table, masters without velocities, or times
// that are no finite number would write through null or never end: refused
// before anything is changed.
TEST_F(ProfileEdges, TableArgumentsThatCannotBeSampledAreRefused) {
  Profile p;
  p.setSlaveModuloMode(true);
  p.setCheckLevel(1);
  FML_SegmentDescriptor d = linear(p, 300.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  std::vector<double> pos(10, -1.0);
  double mv[1] = {50.0};
  struct Case {
    const char* what;
    double preTime, tableTime;
    double* velocities;
    double* table;
  };
  const Case cases[] = {
      {"no position table", 0.0, 5.0, mv, nullptr},
      {"no master velocities", 0.0, 5.0, nullptr, pos.data()},
      {"an endless run-in", INFINITY, 5.0, mv, pos.data()},
      {"a table time that is no number", 0.0, NAN, mv, pos.data()},
      {"a run-in time that is no number", NAN, 5.0, mv, pos.data()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.calcTable(0, c.preTime, c.tableTime, 1, c.velocities, c.table, nullptr, nullptr, nullptr, nullptr, 10,
                          0.0, 0.0, false),
              K_FML_E_INVALIDARG)
        << c.what;
    EXPECT_EQ(pos[0], -1.0) << c.what;
    bool mode = false;
    p.getSlaveModuloMode(&mode);
    EXPECT_TRUE(mode) << c.what;
    FML_ProfileState st = 9;
    p.getProfileState(&st);
    EXPECT_EQ(st, 0u) << c.what;
  }
}

// Times without bound that still give a number of cycles are sampled: an
// endless table time fills the table to its capacity, an endless negative
// run-in has no cycles.
TEST_F(ProfileEdges, EndlessTimesThatGiveACycleCountAreSampled) {
  Profile p;
  p.setSlaveModuloMode(false);
  p.setCheckLevel(1);
  FML_SegmentDescriptor d = linear(p, 300.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  double mv[1] = {50.0};
  struct Case {
    const char* what;
    double preTime, tableTime;
    unsigned written;
  };
  const Case cases[] = {
      {"an endless table time", 0.0, INFINITY, 10},
      {"an endless negative table time", 0.0, -INFINITY, 0},
      {"an endless negative run-in", -INFINITY, 3.0, 3},
  };
  for (const Case& c : cases) {
    std::vector<double> pos(11, -1.0);
    EXPECT_EQ(p.calcTable(0, c.preTime, c.tableTime, 1, mv, pos.data(), nullptr, nullptr, nullptr, nullptr, 10, 0.0,
                          0.0, false),
              K_FML_S_OK)
        << c.what;
    unsigned written = 0;
    while (written < pos.size() && pos[written] != -1.0) ++written;
    EXPECT_EQ(written, c.written) << c.what;
    EXPECT_EQ(pos[10], -1.0) << c.what;
    FML_ProfileState st = 9;
    p.getProfileState(&st);
    EXPECT_EQ(st, 0u) << c.what;
  }
}

// An absolute start with a master position beyond the modulo: the turns of
// the master put it into the step the search found (two steps of 360 on a
// master with modulo 360). Counting the turns from the step start alone
// would place the master one turn behind the step, out of it.
TEST_F(ProfileEdges, AbsoluteStartBeyondTheModuloStaysInTheFoundStep) {
  Profile p;
  p.setSlaveModuloMode(false);
  p.setCheckLevel(2);
  ASSERT_EQ(p.setMasterModulo(0, 360.0), K_FML_S_OK);
  FML_SegmentDescriptor d[] = {linear(p, 360.0, 360.0), linear(p, 720.0, 360.0)};
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  const double start[2] = {370.0, 0.0};
  ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, start, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  for (int i = 1; i <= 5; ++i) {
    const double master = 10.0 + i;  // the wrapped master
    ASSERT_EQ(p.updateMasterPosition(0, master), K_FML_S_OK);
    double slave = 0.0;
    ASSERT_EQ(p.calculate(&slave, nullptr), K_FML_S_OK) << i;
    FML_SegmentID cur{};
    p.getCurrentSegment(&cur);
    EXPECT_EQ(cur.uSegment, 1u) << i;
    EXPECT_NEAR(slave, 360.0 + 2.0 * master, 1e-9) << i;
  }
}

// Reversal-to-reversal sine with a stretch above 1: the two sine phases
// overlap and the curve jumps where the first ends. The law's set-up refuses
// such accelerations instead of evaluating the broken curve.
TEST_F(ProfileEdges, ReversalSineWithOverlappingPhasesIsRefused) {
  const double pi = 3.141592653589793;
  const double a0 = 4.6;  // lambdaU 0.5: A * lambdaU = 2.3, just above 2 pi - 4
  const double lu = 0.5;
  const double s = 1.3759691969420544 * (1.0 - std::sqrt(1.0 - 2.2831853071795862 / (a0 * lu)));
  ASSERT_GT(s, 1.0);
  // The literal curve at the end of phase 1 and just behind it (phase 3).
  const double k = 2.0 * s * lu / pi;
  const double x1 = s * lu;
  const double x2 = 1.0 - s * (1.0 - lu);
  const double q = pi / (2.0 * s * (1.0 - lu));
  const double end1 = k * k * a0 * (1.0 - std::cos(pi / (2.0 * s * lu) * x1));
  const double start3 = k * a0 * (1.0 - s + k + (2.0 * s * (1.0 - lu) / pi) * std::sin(q * (x1 - x2)));
  EXPECT_GT(std::fabs(start3 - end1), 0.01) << "the literal curve jumps";

  LawUUsinLin law;
  ASSERT_EQ(law.setBoundaryLeft(0.0, a0, 0.0), K_FML_S_OK);
  ASSERT_EQ(law.setBoundaryRight(0.0, -a0, 0.0), K_FML_S_OK);
  // The check looks at velocities and lambda only; the set-up refuses.
  FML_SegmentValidStatus status = K_FML_INVALID_BOUNDING_VALUES;
  law.checkValid(&status);
  EXPECT_EQ(status, K_FML_VALID);
  EXPECT_EQ(law.init(), K_FML_E_CHECK_BOUNDING_VALUE_INVALID);

  // A little more acceleration gives a stretch of at most 1: accepted.
  ASSERT_EQ(law.setBoundaryLeft(0.0, 5.0, 0.0), K_FML_S_OK);
  ASSERT_EQ(law.setBoundaryRight(0.0, -5.0, 0.0), K_FML_S_OK);
  law.checkValid(&status);
  EXPECT_EQ(status, K_FML_VALID);
  EXPECT_EQ(law.init(), K_FML_S_OK);
  double y = 0.0;
  ASSERT_EQ(law.calculate(0, 1.0, &y), K_FML_S_OK);
  EXPECT_NEAR(y, 1.0, 1e-9);
}

}  // namespace
}  // namespace motion::flexprofile
