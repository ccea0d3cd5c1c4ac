// The command tables' layout as C code sees it, checked against the
// kernel's C++ view of the same tables.

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_cmd.h"

extern "C" {
int movCmdIfLayoutCheck(char* failure, size_t size);
size_t movCmdIfLayoutCaseCount(void);
MovAxsPosCmdFn movCmdIfPosCmdFromC(void);
MovKinMoveCmdFn movCmdIfKinMoveFromC(void);
}

namespace {

TEST(CmdIfLayout, EveryNamedSlotStandsAtItsWordInC) {
  char failure[256];
  EXPECT_EQ(movCmdIfLayoutCheck(failure, sizeof failure), 0) << failure;
  EXPECT_EQ(movCmdIfLayoutCaseCount(), 164u + 88u) << "every named slot of the twelve records is listed";
}

TEST(CmdIfLayout, CAndCxxSeeTheSameFunctionsAndRecords) {
  EXPECT_EQ(movCmdIfPosCmdFromC(), &MOV_KERNEL_AxsPosCmd);
  EXPECT_EQ(movCmdIfKinMoveFromC(), &MOV_KERNEL_KinMoveCmd);
  // The C records of the values (C view in the header's C branch).
  EXPECT_EQ(sizeof(MovDynamicLimits), 7 * sizeof(double));
  EXPECT_EQ(sizeof(MovDynamicBreakLimits), 3 * sizeof(double));
  EXPECT_EQ(sizeof(MovCmdSourceInfo), 16u);
  EXPECT_EQ(offsetof(MovCmdSourceInfo, name), 8u);
  EXPECT_EQ(sizeof(MovCmdKinPosePair), 16u);
  EXPECT_EQ(sizeof(MovCmdCircleDataPair), 16u);
}

// The pair counts of the Ex and circle moves cross the table as 32-bit
// words: a caller that passes 32 bits must not leave the kernel reading the
// register's upper half.
static_assert(std::is_same_v<MovKinMoveCmdExFn,
                             MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const MovCmdKinPosePair*,
                                           uint32_t, int32_t, const MovDynamicLimits*, uint8_t, uint64_t*)>);
static_assert(std::is_same_v<MovKinMove3DCircleCmdFn,
                             MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const MovCmdKinPosePair*,
                                           uint32_t, const MovCmdCircleDataPair*, uint32_t, int32_t,
                                           const MovDynamicLimits*, uint8_t, uint64_t*)>);
static_assert(std::is_same_v<MovKinMove2DCircleCmdFn,
                             MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint32_t,
                                           const MovCmdKinPosePair*, uint32_t, const MovCmdCircleDataPair*, uint32_t,
                                           const MovDynamicLimits*, uint64_t*)>);

TEST(CmdIfLayout, ConstructionLeavesOnlyTheSecondTablesHeadFilled) {
  motion::core::bundle_if::MotionCmd cmd;
  auto* flat = reinterpret_cast<void* const*>(cmd.getMotionCmdIf());
  for (int i = 0; i < MOTION_CMD_IF_WORDS; ++i) EXPECT_EQ(flat[i], nullptr) << i;
  MotionCmdIf2T* t2 = cmd.getMotionCmdIf2();
  EXPECT_EQ(t2->handle, &cmd);
  EXPECT_NE(t2->general, nullptr);
  EXPECT_NE(t2->kinOpt, nullptr);
  for (void* w : t2->reserved6) EXPECT_EQ(w, nullptr);
  EXPECT_EQ(t2->axs->axsPosCmdEx, nullptr) << "filled only by init";
}

}  // namespace
