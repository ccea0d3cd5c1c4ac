#pragma once
// For test and benchmark programs: the controls of the motion libraries'
// queue of the cycle's traces. Linking this seam makes the program define
// the hook through which the library hands them over when it is loaded; the
// library itself exports none of them. Without the library loaded they do
// nothing.

#include <cstddef>
#include <cstdint>

namespace motion::common::testing {

// Hands what is queued now to the logger on the caller's thread; the number
// of records handed over.
std::size_t flushCycleTrace();
// Records dropped because the queue was full.
uint64_t cycleTraceDropped();
// Hands what is queued to the logger and ends the queue's thread; the cycle
// then writes to the logger itself again.
void stopCycleTrace();
// Whether the caller runs in the motion cycle (inside a CycleScope).
bool inCycle();

}  // namespace motion::common::testing
