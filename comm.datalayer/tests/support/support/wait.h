#pragma once

// Waits of the data-layer tests: long enough for a loaded machine, reached
// only by failing tests.

#include <functional>

namespace comm::datalayer::test {

constexpr long kWaitMs = 5000;
// How long a test waits to be sure that nothing arrives.
constexpr long kSilenceMs = 200;

// Polls a condition every 5 ms until it holds or the wait runs out; the
// last poll decides.
bool eventually(const std::function<bool()>& condition, long timeoutMs = kWaitMs);

}  // namespace comm::datalayer::test
