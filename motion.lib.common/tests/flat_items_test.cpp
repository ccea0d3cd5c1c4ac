/*
 * Checks the flat configuration stores for the system, a kinematics and an axis: their defaults,
 * their typed access by enum index and their dirty flag. A store is dirty from construction, and
 * setItem and reset mark it again, so a test that wants to see the flag being set has to clear it
 * first. Stores are built fresh in each test and share nothing.
 */
#include "motion/core/cfg/flat_items.h"

#include <gtest/gtest.h>

using namespace motion::core::cfg;

namespace {

TEST(FlatItemsTest, SysItemsStartDirtyWithDefaults) {
  SysCfgFlatItems sut;
  EXPECT_TRUE(sut.getDirtyFlag());
  EXPECT_FALSE(sut.getItem<bool>(SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES));
  EXPECT_TRUE(sut.getItem<bool>(SysCfgFlatItemsEnum::USE_IPO_IVAJ));
  EXPECT_EQ(sut.getItem<std::uint32_t>(SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE), 10u);
  EXPECT_EQ(sut.getItem<double>(SysCfgFlatItemsEnum::DRIVE_RESET_TIMEOUT), 4.0);
  EXPECT_FALSE(sut.getItem<bool>(SysCfgFlatItemsEnum::TIME_MEASUREMENT));
}

TEST(FlatItemsTest, SetOfSameValueSetsDirtyAgain) {
  SysCfgFlatItems sut;
  sut.clearDirtyFlag();
  EXPECT_FALSE(sut.getDirtyFlag());
  // The item is already true by default, so nothing changes in value. The write alone sets the
  // flag; a reader of the flag can't conclude that a value differs.
  EXPECT_TRUE(sut.setItem(SysCfgFlatItemsEnum::USE_IPO_IVAJ, true));
  EXPECT_TRUE(sut.getDirtyFlag());
}

TEST(FlatItemsTest, IndexBeyondLastReadsZeroAndIsNotWritten) {
  SysCfgFlatItems sut;
  sut.clearDirtyFlag();
  // An index past the last item, reachable only by a cast. Reading it yields 0.0, and a refused
  // write returns false without touching the dirty flag.
  const auto beyond = static_cast<SysCfgFlatItemsEnum>(7);
  EXPECT_EQ(sut.getItem<double>(beyond), 0.0);
  EXPECT_FALSE(sut.setItem(beyond, 1.0));
  EXPECT_FALSE(sut.getDirtyFlag());
}

TEST(FlatItemsTest, ResetKeepsTimeMeasurement) {
  SysCfgFlatItems sut;
  // Both items are moved away from their defaults, false and 10, so that the checks after reset
  // can tell a kept value from a restored one.
  sut.setItem(SysCfgFlatItemsEnum::TIME_MEASUREMENT, true);
  sut.setItem(SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE, std::uint32_t{99});
  sut.clearDirtyFlag();
  sut.reset();
  EXPECT_TRUE(sut.getItem<bool>(SysCfgFlatItemsEnum::TIME_MEASUREMENT));
  EXPECT_EQ(sut.getItem<std::uint32_t>(SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE), 10u);
  // The flag was cleared just before reset, so reset itself must have set it.
  EXPECT_TRUE(sut.getDirtyFlag());
}

TEST(FlatItemsTest, KinCommandBufferSizeIsRaisedToThirty) {
  KinCfgFlatItems sut;
  EXPECT_EQ(sut.getItem<std::uint64_t>(KinCfgFlatItemsEnum::CMD_BUFFER_SIZE), 100u);
  // Values below 30 are raised to 30 and still reported as success: 5 reads back as 30, while 30
  // and 31 stay as they are. A caller that needs the effective size has to read it back.
  EXPECT_TRUE(sut.setItem(KinCfgFlatItemsEnum::CMD_BUFFER_SIZE, std::uint64_t{5}));
  EXPECT_EQ(sut.getItem<std::uint64_t>(KinCfgFlatItemsEnum::CMD_BUFFER_SIZE), 30u);
  EXPECT_TRUE(sut.setItem(KinCfgFlatItemsEnum::CMD_BUFFER_SIZE, std::uint64_t{30}));
  EXPECT_EQ(sut.getItem<std::uint64_t>(KinCfgFlatItemsEnum::CMD_BUFFER_SIZE), 30u);
  EXPECT_TRUE(sut.setItem(KinCfgFlatItemsEnum::CMD_BUFFER_SIZE, std::uint64_t{31}));
  EXPECT_EQ(sut.getItem<std::uint64_t>(KinCfgFlatItemsEnum::CMD_BUFFER_SIZE), 31u);
  EXPECT_EQ(sut.getItem<double>(KinCfgFlatItemsEnum::SINGULARITY_EPSILON), 0.01);
  EXPECT_TRUE(sut.getItem<bool>(KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES));
  EXPECT_TRUE(sut.getItem<bool>(KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION));
  EXPECT_EQ(sut.getItem<std::uint32_t>(KinCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE), 0u);
}

TEST(FlatItemsTest, AxsItemsDefaults) {
  AxsCfgFlatItems sut;
  EXPECT_TRUE(sut.getDirtyFlag());
  EXPECT_EQ(sut.getItem<double>(AxsCfgFlatItemsEnum::RESERVE_ACC_FACTOR), 0.2);
  EXPECT_EQ(sut.getItem<double>(AxsCfgFlatItemsEnum::RESERVE_JRK_FACTOR), 1.0);
  // RT_INPUTS_DOUBLE_SIZE exists in all three stores with different defaults: 10 for the system, 0
  // for a kinematics and 20 here.
  EXPECT_EQ(sut.getItem<std::uint32_t>(AxsCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE), 20u);
  EXPECT_EQ(sut.getItem<std::uint32_t>(AxsCfgFlatItemsEnum::OPEN_LOOP_ALLOWED), 0u);
}

}  // namespace
