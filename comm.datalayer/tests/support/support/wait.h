#pragma once

// Waits of the data-layer tests: long enough for a loaded machine, reached
// only by failing tests.

#include <functional>

namespace comm::datalayer::test {

constexpr long kWaitMs = 5000;
// How long a test waits to be sure that nothing arrives.
constexpr long kSilenceMs = 200;

// Polls a condition every pollMs until it holds or the wait runs out; the
// last poll decides. A poll that costs the system much work (a browse of a
// large folder) takes a longer pause, so that it does not slow down what it
// waits for.
bool eventually(const std::function<bool()>& condition, long timeoutMs = kWaitMs, long pollMs = 5);

}  // namespace comm::datalayer::test
