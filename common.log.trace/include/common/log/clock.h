#pragma once
// Time stamps of journal entries.

#include <cstdint>
#include <ctime>

namespace common::log {

enum ClockId : int32_t {
  CLOCK_ID_REALTIME = 0,
  CLOCK_ID_MONOTONIC = 1,
  CLOCK_ID_PROCESS_CPUTIME = 2,
  CLOCK_ID_THREAD_CPUTIME = 3,
};

// Seconds and nanoseconds.
using Timestamp = struct timespec;

class Clock {
 public:
  // Ids outside 0..3 select the monotonic clock.
  explicit Clock(ClockId id);
  virtual ~Clock() = default;

  // On failure reports on standard error and returns 0 s, 0 ns.
  Timestamp getTimestamp() const;

 private:
  clockid_t m_clockId;
};

// Room for the time text: "YYYY-MM-DDTHH:MM:SS.uuuuuuZ" and its zero.
inline constexpr uint16_t TIMESTAMP_TEXT_SIZE = 28;

// Microseconds since the epoch and the UTC text of the time stamp; the text
// is empty for 0 s or when the conversion fails. Either output may be null;
// the text is always terminated within `textSize` bytes.
void convertTimestamp(const Timestamp& timestamp, long long* microseconds, char* text,
                      uint16_t textSize);

}  // namespace common::log
