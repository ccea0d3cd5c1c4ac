/*
 * Reads a system clock and turns timestamps into microseconds and UTC text. A Clock fixes its
 * system clock at construction; convertTimestamp needs no Clock and fills whichever of its two
 * outputs the caller passes.
 */
#include "common/log/clock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log/outputs_lib.h"

namespace common::log {

namespace {

clockid_t toSystemClock(int32_t id) {
  switch (id) {
    case CLOCK_ID_REALTIME:
      return CLOCK_REALTIME;
    case CLOCK_ID_MONOTONIC:
      return CLOCK_MONOTONIC;
    case CLOCK_ID_PROCESS_CPUTIME:
      return CLOCK_PROCESS_CPUTIME_ID;
    case CLOCK_ID_THREAD_CPUTIME:
      return CLOCK_THREAD_CPUTIME_ID;
    default:
      return CLOCK_MONOTONIC;
  }
}

constexpr long NANOSECONDS_PER_SECOND = 1000000000L;
constexpr size_t DATE_TIME_LENGTH = 19;  // "YYYY-MM-DDTHH:MM:SS"

}  // namespace

Clock::Clock(ClockId id) : m_clockId(toSystemClock(id)) {}

Timestamp Clock::getTimestamp() const {
  Timestamp now{};
  if (clock_gettime(m_clockId, &now) != 0) {
    // Saved at once, since later library calls may change errno.
    const int error = errno;
    char reason[128];
    const char* text = strerror_r(error, reason, sizeof(reason));
    outputFunction("ERR", 68, "getTimestamp", "Calling 'clock_gettime()' failed with error code '%s'",
                   text);
    // A zero time marks the failure; convertTimestamp gives empty text for it.
    return Timestamp{};
  }
  return now;
}

void convertTimestamp(const Timestamp& timestamp, long long* microseconds, char* text,
                      uint16_t textSize) {
  if (microseconds != nullptr) {
    *microseconds = static_cast<long long>(timestamp.tv_sec) * 1000000LL +
                    static_cast<long long>(timestamp.tv_nsec) / 1000LL;
  }
  if (text == nullptr || textSize == 0) {
    return;
  }
  text[0] = '\0';
  // Zero seconds counts as no time. Nanoseconds outside one second would not fit the six-digit
  // fraction.
  if (timestamp.tv_sec == 0 || timestamp.tv_nsec < 0 || timestamp.tv_nsec >= NANOSECONDS_PER_SECOND) {
    return;
  }
  struct tm broken {};
  const time_t seconds = timestamp.tv_sec;
  if (gmtime_r(&seconds, &broken) == nullptr) {
    return;
  }
  char dateTime[32];
  // A year of five digits makes the text longer than 19 characters and leaves the output empty.
  if (strftime(dateTime, sizeof(dateTime), "%FT%T", &broken) != DATE_TIME_LENGTH) {
    return;
  }
  char full[64];
  snprintf(full, sizeof(full), "%s.%06ldZ", dateTime, static_cast<long>(timestamp.tv_nsec / 1000L));
  const size_t length = strnlen(full, sizeof(full));
  // The full text has 27 characters, so it needs 28 bytes; a size of 11 keeps the 10 characters of
  // the date.
  const size_t copied = length < static_cast<size_t>(textSize - 1) ? length : textSize - 1u;
  memcpy(text, full, copied);
  text[copied] = '\0';
}

}  // namespace common::log
