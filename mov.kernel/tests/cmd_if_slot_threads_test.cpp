// An extension fills and clears its slot of the command table while another
// module's thread calls through the same table: the caller reads the word
// once and sees the old or the new function, never a torn pointer. Under
// ThreadSanitizer a plain store of the slot shows as a race.

#include <gtest/gtest.h>

#include <cstring>

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "overlap.h"

namespace {

int g_calls = 0;
MovResult fixedStop(void*) {
  ++g_calls;
  return 0;
}

TEST(CmdIfSlotThreads, ACallerReadsTheSlotWholeWhileTheExtensionFillsAndClearsIt) {
  constexpr int kRounds = 20000;
  MotionCmdIfT flat;
  std::memset(&flat, 0, sizeof(flat));
  void** word = MovCmdIfSlotWord(&flat, nullptr, MOV_CMD_IF_FLAT, 36);
  ASSERT_EQ(word, reinterpret_cast<void**>(&flat.axsFixedStopCmd));
  void* fn = reinterpret_cast<void*>(&fixedStop);
  int seen = 0;
  kernel_test::overlap(
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          MovWriteSlot(word, fn);
          MovWriteSlot(word, nullptr);
        }
      },
      [&] {
        void* slot = __atomic_load_n(word, __ATOMIC_ACQUIRE);
        if (slot == nullptr) return;
        ASSERT_EQ(slot, fn) << "a torn slot";
        (void)reinterpret_cast<MovResult (*)(void*)>(slot)(nullptr);
        ++seen;
      });
  EXPECT_EQ(g_calls, seen);
  EXPECT_EQ(*word, nullptr) << "the extension's last write clears it";
}

}  // namespace
