/*
 * Checks the defaults, dirty flag, limits and reset of three sets of configuration items read and
 * written through an enum index. Reads name the wanted type as a template argument, so it has to
 * fit the item. The Sys and Axs sets start out dirty, so a test that watches for a change clears
 * the flag first.
 */
#include "motion/core/cfg/flat_items.h"

#include <gtest/gtest.h>

using namespace motion::core::cfg;

namespace {

TEST(MovBaseFlatItemsTest, SysItemsStartDirtyWithDefaults) {
  SysCfgFlatItems sut;
  EXPECT_TRUE(sut.getDirtyFlag());
  EXPECT_FALSE(sut.getItem<bool>(SysCfgFlatItemsEnum::FUNCTION_0));
  EXPECT_TRUE(sut.getItem<bool>(SysCfgFlatItemsEnum::INTERNAL_1));
  EXPECT_EQ(sut.getItem<std::uint32_t>(SysCfgFlatItemsEnum::ITEM_4), 10u);
  EXPECT_EQ(sut.getItem<double>(SysCfgFlatItemsEnum::INTERNAL_3), 4.0);
}

TEST(MovBaseFlatItemsTest, SetOfSameValueSetsDirtyAgain) {
  SysCfgFlatItems sut;
  sut.clearDirtyFlag();
  EXPECT_FALSE(sut.getDirtyFlag());
  // INTERNAL_1 is already true by default, so this write changes no value. It still reports
  // success and marks the set dirty: the flag means "written", not "different".
  EXPECT_TRUE(sut.setItem(SysCfgFlatItemsEnum::INTERNAL_1, true));
  EXPECT_TRUE(sut.getDirtyFlag());
}

TEST(MovBaseFlatItemsTest, IndexBeyondLastReadsZeroAndIsNotWritten) {
  SysCfgFlatItems sut;
  sut.clearDirtyFlag();
  // The cast makes an index with no item behind it. A refused write returns false and must not
  // look like a change, so the flag stays clear.
  const auto beyond = static_cast<SysCfgFlatItemsEnum>(7);
  EXPECT_EQ(sut.getItem<double>(beyond), 0.0);
  EXPECT_FALSE(sut.setItem(beyond, 1.0));
  EXPECT_FALSE(sut.getDirtyFlag());
}

TEST(MovBaseFlatItemsTest, ResetKeepsItemThree) {
  SysCfgFlatItems sut;
  sut.setItem(SysCfgFlatItemsEnum::INTERNAL_2, true);
  sut.setItem(SysCfgFlatItemsEnum::ITEM_4, std::uint32_t{99});
  sut.clearDirtyFlag();
  sut.reset();
  // Reset is selective: INTERNAL_2 keeps the written true, while ITEM_4 falls from 99 back to 10.
  EXPECT_TRUE(sut.getItem<bool>(SysCfgFlatItemsEnum::INTERNAL_2));
  EXPECT_EQ(sut.getItem<std::uint32_t>(SysCfgFlatItemsEnum::ITEM_4), 10u);
  EXPECT_TRUE(sut.getDirtyFlag());
}

TEST(MovBaseFlatItemsTest, KinItemZeroIsRaisedToThirty) {
  KinCfgFlatItems sut;
  EXPECT_EQ(sut.getItem<std::uint64_t>(KinCfgFlatItemsEnum::ITEM_0), 100u);
  // A value below the minimum is raised, not refused: 5 returns true but reads back as 30. The
  // limit is inclusive, as 30 and 31 are stored unchanged.
  EXPECT_TRUE(sut.setItem(KinCfgFlatItemsEnum::ITEM_0, std::uint64_t{5}));
  EXPECT_EQ(sut.getItem<std::uint64_t>(KinCfgFlatItemsEnum::ITEM_0), 30u);
  EXPECT_TRUE(sut.setItem(KinCfgFlatItemsEnum::ITEM_0, std::uint64_t{30}));
  EXPECT_EQ(sut.getItem<std::uint64_t>(KinCfgFlatItemsEnum::ITEM_0), 30u);
  EXPECT_TRUE(sut.setItem(KinCfgFlatItemsEnum::ITEM_0, std::uint64_t{31}));
  EXPECT_EQ(sut.getItem<std::uint64_t>(KinCfgFlatItemsEnum::ITEM_0), 31u);
  EXPECT_EQ(sut.getItem<double>(KinCfgFlatItemsEnum::ITEM_3), 0.01);
  EXPECT_EQ(sut.getItem<std::uint32_t>(KinCfgFlatItemsEnum::ITEM_5), 1u);
}

TEST(MovBaseFlatItemsTest, AxsItemsDefaults) {
  AxsCfgFlatItems sut;
  EXPECT_TRUE(sut.getDirtyFlag());
  EXPECT_EQ(sut.getItem<double>(AxsCfgFlatItemsEnum::ITEM_0), 0.2);
  EXPECT_EQ(sut.getItem<double>(AxsCfgFlatItemsEnum::ITEM_1), 1.0);
  EXPECT_EQ(sut.getItem<std::uint32_t>(AxsCfgFlatItemsEnum::RT_INPUT_DOUBLE_COUNT), 20u);
  EXPECT_EQ(sut.getItem<std::uint32_t>(AxsCfgFlatItemsEnum::ITEM_9), 0u);
}

}  // namespace
