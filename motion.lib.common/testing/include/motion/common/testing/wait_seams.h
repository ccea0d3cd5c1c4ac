#pragma once
// For test programs: the pauses of the motion common library's waiting
// loops. Linking this seam makes the program define the hooks the library
// asks for; the library itself offers no way to change them, and without
// the hooks it waits its own 10 ms.

#include <chrono>

namespace motion::common::testing {

// Pause between the determine-state worker's polls of the kernel.
void setStateSwitchPollPeriod(std::chrono::nanoseconds period);
// Pause between wait-state attempts while the scheduler blocks.
void setWaitStateRetryPause(std::chrono::nanoseconds pause);

}  // namespace motion::common::testing
