// The PLC launcher's identity-wait clock for the hosts the tests start
// (preloaded): a clock that only the wait's own pauses move, so the whole
// 60 s bound runs at once and the measured wait is always the bound.

#include <atomic>
#include <cstdint>

namespace {
std::atomic<uint64_t> g_nowMs{0};
}  // namespace

extern "C" __attribute__((visibility("default"))) uint64_t plc_sysint_identity_clock_ms(uint32_t pauseMs) {
  return g_nowMs += pauseMs;
}
