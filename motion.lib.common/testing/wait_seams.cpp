/*
 * Holds the two pauses as atomic nanosecond counts: the setters store them and the extern "C"
 * hooks return whatever is current at the call, so a change takes effect at the next query.
 */
#include "motion/common/testing/wait_seams.h"

#include <atomic>
#include <cstdint>

namespace {
std::atomic<int64_t> g_pollPeriodNs{10'000'000};
std::atomic<int64_t> g_retryPauseNs{10'000'000};
}  // namespace

extern "C" int64_t mov_common_state_switch_poll_ns() { return g_pollPeriodNs.load(); }
extern "C" int64_t mov_common_wait_state_retry_ns() { return g_retryPauseNs.load(); }

namespace motion::common::testing {

void setStateSwitchPollPeriod(std::chrono::nanoseconds period) { g_pollPeriodNs.store(period.count()); }
void setWaitStateRetryPause(std::chrono::nanoseconds pause) { g_retryPauseNs.store(pause.count()); }

}  // namespace motion::common::testing
