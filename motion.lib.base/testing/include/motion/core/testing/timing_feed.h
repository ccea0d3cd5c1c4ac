#pragma once
// For test programs: measure a chosen time with a statistic's own stop
// watch. Linking this seam makes the program define the clock hook the
// watch reads through; clock reads of the calling thread answer from a
// script while one is set, every other read gets the real clock (so a
// kernel running in the same program keeps measuring real time).

#include <cstdint>
#include <ctime>

#include "motion/core/timing.h"

namespace motion::core::testing {

// One start and end of the timing's watch whose clock reads answer start
// and end. False (and the script dropped) when the watch did not read the
// clock exactly twice.
[[nodiscard]] bool measureBetween(ITiming& timing, const timespec& start, const timespec& end);

// One start and end of the timing's watch that lie timeUs microseconds
// apart.
[[nodiscard]] bool measureUs(ITiming& timing, std::uint64_t timeUs);

// The clock the last scripted read of this thread asked for.
clockid_t lastScriptedClock();

}  // namespace motion::core::testing
