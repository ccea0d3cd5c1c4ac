/*
 * Checks how the unit configurations of axes and kinematics take, refuse and report units. Most
 * tests follow one pattern: build a configuration on a recording diagnosis sink, attempt a change,
 * then compare the stored units, the dirty flag and the diagnosis sent. The recurring rule is that
 * a refused change stores nothing and does not raise the dirty flag. One test overlaps writes with
 * reads, and the last one checks error traces instead of diagnoses.
 */
#include <gtest/gtest.h>

#include <functional>

#include "motion/core/cfg/obj_unit_cfg.h"
#include "overlap.h"
#include "recording_dia.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cfg;
using kernel_test::RecordingDia;

namespace {

// Construction alone must leave the flag clean, while init() with another kind replaces the
// defaults and raises it. The expected array is in the order of UnitValueType, with position at
// index 0 and jerk at index 3.
TEST(ObjUnitCfg, NewAxisUnitsAreCleanLinearDefaults) {
  RecordingDia dia;
  ObjUnitCfg units(&dia, UNIT_OBJ_LINEAR, ObjectType::Axis);
  EXPECT_FALSE(units.getDirtyFlag());
  const ObjUnitConfig expected = {UNIT_MM, UNIT_MM_PER_MIN, UNIT_M_PER_S2, UNIT_M_PER_S3, UNIT_N,
                                  UNIT_NM, UNIT_S,          UNIT_HZ,       UNIT_NM_PER_S};
  EXPECT_EQ(units.getCfg(), expected);
  EXPECT_TRUE(units.init(UNIT_OBJ_ROTATIONAL));
  EXPECT_TRUE(units.getDirtyFlag());
  EXPECT_EQ(units.getUnit(UnitValueType::POSITION), UNIT_DEG);
  EXPECT_EQ(units.getUnit(UnitValueType::VELOCITY), UNIT_RPM);
  EXPECT_EQ(units.getUnit(UnitValueType::ACCELERATION), UNIT_RAD_PER_S2);
}

// The data layer writes units while the cycle and the command threads
// convert with them: every read gives a unit that was written, never a torn
// one. Under ThreadSanitizer a plain unit field shows as a race.
TEST(ObjUnitCfg, UnitsReadWhileTheDataLayerWritesThem) {
  RecordingDia dia;
  ObjUnitCfg units(&dia, UNIT_OBJ_LINEAR, ObjectType::Axis);
  KinUnitCfg kin(&dia);
  constexpr int kRounds = 20000;
  kernel_test::overlap(
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          // Only these two units are ever written, and the position starts as UNIT_MM, so any
          // other value seen by the reader is an error. The last round, i = 19999, is odd and
          // writes UNIT_MM, which the check after the overlap relies on.
          const Unit unit = i % 2 == 0 ? UNIT_M : UNIT_MM;
          // Inside a lambda a failed ASSERT leaves only that lambda, not the test.
          ASSERT_TRUE(units.setUnit(UnitValueType::POSITION, unit));
          ASSERT_TRUE(kin.setPosUnit(1, unit));
        }
      },
      [&] {
        const Unit pos = units.getCfg()[static_cast<unsigned>(UnitValueType::POSITION)];
        ASSERT_TRUE(pos == UNIT_M || pos == UNIT_MM) << pos;
        const Unit kinPos = kin.getKinCfg()[1];
        ASSERT_TRUE(kinPos == UNIT_M || kinPos == UNIT_MM) << kinPos;
      });
  EXPECT_EQ(units.getCfg()[static_cast<unsigned>(UnitValueType::POSITION)], UNIT_MM);
}

TEST(ObjUnitCfg, SetCfgStoresNothingWhenOneUnitIsWrong) {
  RecordingDia dia;
  ObjUnitCfg units(&dia, UNIT_OBJ_LINEAR, ObjectType::Axis);
  ObjUnitConfig cfg = units.getCfg();
  // This valid change sits before the wrong one on purpose of the check: storing entry by entry
  // while validating would leave UNIT_M at index 0, and the position check below would fail.
  cfg[0] = UNIT_M;
  cfg[3] = UNIT_M_PER_S;  // a velocity unit in the jerk slot
  EXPECT_FALSE(units.setCfg(cfg));
  EXPECT_EQ(units.getUnit(UnitValueType::POSITION), UNIT_MM);
  EXPECT_FALSE(units.getDirtyFlag());
  ASSERT_EQ(dia.sent.size(), 1u);
  EXPECT_EQ(dia.last().detail, 0x0C560235u);
  EXPECT_EQ(dia.last().uri, "motion/axs/ax1/cfg/units");
  EXPECT_EQ(dia.last().text, "required jerk unit; given velocity unit");
}

TEST(ObjUnitCfg, SetUnitChecksKindAndValueType) {
  RecordingDia dia;
  ObjUnitCfg units(&dia, UNIT_OBJ_LINEAR, ObjectType::Axis);
  struct Case {
    // The detail is compared only for refused cases, so the 0 of an accepted one is a filler. The
    // codes separate a wrong kind (degrees on a linear axis), a wrong value type (a force unit for
    // torque) and a value that is no usable unit.
    UnitValueType type;
    Unit unit;
    bool taken;
    uint32_t detail;
  } cases[] = {
      {UnitValueType::POSITION, UNIT_M, true, 0},
      {UnitValueType::POSITION, UNIT_DEG, false, 0x0C560233},
      {UnitValueType::POSITION, UNIT_NONE, false, 0x0C560236},
      {UnitValueType::POSITION, static_cast<Unit>(5), false, 0x0C560236},  // a gap of the table
      {UnitValueType::TORQUE, UNIT_NM, true, 0},
      {UnitValueType::TORQUE, UNIT_N, false, 0x0C560235},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the size check proves exactly one diagnosis per refusal.
    dia.sent.clear();
    EXPECT_EQ(units.setUnit(c.type, c.unit), c.taken) << c.unit;
    if (!c.taken) {
      ASSERT_EQ(dia.sent.size(), 1u);
      EXPECT_EQ(dia.last().detail, c.detail) << c.unit;
      EXPECT_EQ(dia.last().uri, std::string("motion/axs/ax1/cfg/units/") +
                                    UNIT_VALUE_TYPE_STR[static_cast<uint32_t>(c.type)]);
    }
  }
  // The configuration has nine entries, 0 to 8, so 9 is the first value type outside it.
  EXPECT_EQ(units.getUnit(static_cast<UnitValueType>(9)), UNIT_NONE);
  EXPECT_FALSE(units.setUnit(static_cast<UnitValueType>(9), UNIT_MM));
}

TEST(ObjUnitCfg, RotationalAxisRefusesLinearUnitsWithTheRotationalCode) {
  RecordingDia dia;
  ObjUnitCfg units(&dia, UNIT_OBJ_ROTATIONAL, ObjectType::Axis);
  // The counterpart of degrees on a linear axis: the same kind of mistake, but with its own detail
  // code.
  EXPECT_FALSE(units.setUnit(UnitValueType::POSITION, UNIT_MM));
  EXPECT_EQ(dia.last().detail, 0x0C560234u);
  EXPECT_EQ(dia.last().text, "required rotational unit; given linear unit");
}

TEST(KinUnitCfg, PositionUnitsByCoordinate) {
  RecordingDia dia("robot", ObjectType::Kinematics);
  KinUnitCfg units(&dia);
  EXPECT_EQ(units.getPosUnit(0), UNIT_MM);
  EXPECT_EQ(units.getPosUnit(3), UNIT_DEG);
  EXPECT_EQ(units.getPosUnit(15), UNIT_MM);
  // Coordinates run from 0 to 15, so 16 is the first one outside; reading it gives UNIT_NONE and
  // writing it is refused.
  EXPECT_EQ(units.getPosUnit(16), UNIT_NONE);
  EXPECT_FALSE(units.setPosUnit(16, UNIT_MM));
  EXPECT_TRUE(units.getKinOriCfg()->getDirtyFlag());
  EXPECT_EQ(units.getKinOriCfg()->getUnit(UnitValueType::VELOCITY), UNIT_DEG_PER_S);
  // A new kinematics configuration has its orientation part marked dirty. The flag is cleared here
  // so that the later check can show that the three refusals did not raise it.
  units.clearDirtyFlag();

  EXPECT_FALSE(units.setPosUnit(3, UNIT_MM));
  EXPECT_EQ(dia.last().main, 0x090F0052u);
  EXPECT_EQ(dia.last().detail, 0x0C560255u);
  EXPECT_EQ(dia.last().uri, "motion/kin/robot/cfg/units/pos");
  EXPECT_FALSE(units.setPosUnit(1, UNIT_DEG));
  EXPECT_EQ(dia.last().detail, 0x0C560254u);
  EXPECT_FALSE(units.setPosUnit(8, UNIT_MM_PER_MIN));
  EXPECT_EQ(dia.last().detail, 0x0C560256u);
  EXPECT_FALSE(units.getDirtyFlag());
  // Index 7 accepts degrees, whereas index 1 refused them above, so the permitted kind depends on
  // the coordinate.
  EXPECT_TRUE(units.setPosUnit(7, UNIT_DEG));
  EXPECT_TRUE(units.getDirtyFlag());

  KinUnitConfig cfg = units.getKinCfg();
  cfg[0] = UNIT_M;
  cfg[4] = UNIT_MM;  // refused: nothing stored, not even index 0
  EXPECT_FALSE(units.setKinCfg(cfg));
  EXPECT_EQ(units.getPosUnit(0), UNIT_MM);
}

}  // namespace

namespace {

// A value type or coordinate outside the configuration is an error trace
// and the "no unit" answer or a refusal; the units stay as they were.
using UnitCfgTraced = movtest::TracedTest<::testing::Test>;
TEST_F(UnitCfgTraced, ABadValueTypeOrCoordinateIsTracedAndChangesNothing) {
  RecordingDia dia("robot", ObjectType::Kinematics);
  KinUnitCfg units(&dia);
  // Needed for the final flag check, as a new kinematics configuration does not start clean.
  units.clearDirtyFlag();
  const ObjUnitConfig before = units.getCfg();
  const KinUnitConfig posBefore = units.getKinCfg();
  const struct {
    const char* trace;
    // Wrapping the comparison in the closure lets getters, which answer UNIT_NONE, and setters,
    // which answer false, share one table. The closures refer to units and run while it is still
    // alive.
    std::function<bool()> call;  // true: the answer was the bad-index one
  } cases[] = {
      {"Invalid unit value type 9 given!", [&] { return units.getUnit(static_cast<UnitValueType>(9)) == UNIT_NONE; }},
      {"Invalid unit value type 9 given!",
       [&] { return !units.setUnit(static_cast<UnitValueType>(9), UNIT_MM); }},
      {"Invalid unit value type 4294967295 given!",
       [&] { return units.getUnit(static_cast<UnitValueType>(0xFFFFFFFFu)) == UNIT_NONE; }},
      {"Invalid kinematics position unit index 16 given!", [&] { return units.getPosUnit(16) == UNIT_NONE; }},
      {"Invalid kinematics position unit index 16 given!", [&] { return !units.setPosUnit(16, UNIT_MM); }},
      {"Invalid kinematics position unit index 4294967295 given!",
       [&] { return !units.setPosUnit(0xFFFFFFFFu, UNIT_MM); }},
  };
  for (const auto& c : cases) {
    m_trace.clear();
    EXPECT_TRUE(c.call()) << c.trace;
    // Exactly one trace is expected per call. The largest index must appear as 4294967295, so it
    // has to be handled and printed as unsigned; as a signed number it would be -1 and could pass
    // a check of the upper bound alone.
    EXPECT_EQ(m_trace.count(c.trace), 1u) << c.trace;
    EXPECT_TRUE(m_trace.contains(c.trace, movtest::ERR)) << c.trace;
  }
  EXPECT_EQ(units.getCfg(), before);
  EXPECT_EQ(units.getKinCfg(), posBefore);
  EXPECT_FALSE(units.getDirtyFlag());
}

}  // namespace
