/*
 * Compares selected motion constants with literal texts, so that a changed node path, type address
 * or scope pattern fails a test. The tests share no state and can run in any order. Wrapping a
 * constant in string_view makes the comparison one of characters instead of pointers. Arrays are
 * sampled at chosen indices, some together with their size.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "motion/core/motion_constants.h"

namespace nt = motion::core::provider_new::node_tree;
namespace dl = comm::datalayer;
using std::string_view;

TEST(MotionConstants, MeaningsCountFreeAxesFromSeven) {
  EXPECT_EQ(string_view(motion::core::MEANING_STRINGS[0]), "MAIN_AXIS_X");
  // The number in a free axis name is its index plus one: index 6 gives 7, index 15 gives 16.
  EXPECT_EQ(string_view(motion::core::MEANING_STRINGS[6]), "FREE_AXIS_7");
  EXPECT_EQ(string_view(motion::core::MEANING_STRINGS[15]), "FREE_AXIS_16");
}

// RT_ACTIVE, for example, holds "/active-data" with no realtime part, and GENERAL_STR differs from
// GENERAL only by the missing leading slash.
TEST(MotionConstants, ValuesThatDoNotFollowFromTheirNames) {
  struct Case {
    string_view actual, expected;
  } cases[] = {
      {nt::RT, "/realtime"},
      {nt::RT_DATA, "/realtime-data"},
      {nt::RT_INPUTS, "/realtime-inputs"},
      {nt::RT_ACTIVE, "/active-data"},
      {nt::RT_AVAILABLE, "/available-data"},
      {nt::SHORTEST_WAY_WINDOW, "/target-pos-window-modulo"},
      {nt::KINPOSEINFO, "/pose-info-active"},
      {nt::INVALID_AT, "/invalid-at-telegrams"},
      {nt::FEEDGROUP, "/default-feedgroup"},
      {dl::TYPE_DL_FLOAT64, "types/datalayer/float64"},
      {dl::TYPE_DL_DOUBLE, "types/datalayer/double"},
      {dl::TYPE_DL_ARRAY_OF_UINT8, "types/datalayer/array-of-uint8"},
      {dl::TYPE_PLC_TIME_OF_DAY, "types/plc/time-of-day"},
      {nt::mcs_config_data::GENERAL_STR, "general"},
      {nt::mcs_config_data::GENERAL, "/general"},
      {nt::pcs_config_data::OFFSET, "/offset-xyz"},
      {nt::affCrdTrafo_config_data::OFFSET, "/offset-xyz"},
      {nt::IGNORE_AXISPROGILES, "/ignore-axisprofiles"},
      {nt::AXS_CFG_LIM_POSMAX, "motion/axs/*/cfg/lim/pos-max"},
      {nt::AXS_CFG_POSMODE_SHORTEST_WAY_EPS, "motion/axs/*/cfg/functions/pos-mode/target-pos-window-modulo"},
      {nt::KIN_MCS_SINGLE_PAR, "motion/kin/*/cfg/coord-systems/mcs/*/param/groups/*/*"},
      {nt::KIN_CFG_ORI_ROT2LIN_CONV_FACTOR, "motion/kin/*/cfg/geometry/orientation/rot-to-lin-conversion/factor"},
      {nt::MOTION_CFG_RT_INPUTS_DOUBLE, "motion/cfg/realtime-inputs/double-array-size"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong entry. The
  // printed texts tell which entry failed, as the source line is the same for all.
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(MotionConstants, UnitNodeArraysEndInTheValueKinds) {
  EXPECT_EQ(string_view(nt::AXS_CFG_UNITS_NODES[0]), "motion/axs/*/cfg/units/position+length");
  EXPECT_EQ(string_view(nt::KIN_CFG_UNITS_NODES[8]), "motion/kin/*/cfg/units/torque_ramp");
  // With four entries, index 3 below is the last one.
  EXPECT_EQ(nt::KIN_CFG_UNITS_ORI_NODES.size(), 4u);
  EXPECT_EQ(string_view(nt::KIN_CFG_UNITS_ORI_NODES[3]), "motion/kin/*/cfg/geometry/orientation/units/jerk");
}

TEST(MotionConstants, ScopePatterns) {
  namespace sc = motion::core::provider_new::motion_scopes;
  EXPECT_EQ(sc::MOTION_VIEW_STD_PERMISSIONS_R.size(), 6u);
  // Any entry added to this set fails the test.
  EXPECT_TRUE(sc::MOTION_VIEW_STD_PERMISSIONS_RW.empty());
  EXPECT_EQ(string_view(sc::MOTION_MANAGE_STD_PERMISSIONS_RWX[0]), "motion/**");
}
