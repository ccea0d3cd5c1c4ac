#pragma once

// Test access to a time-out's period.

#include <cstdint>

#include "timeout.h"

namespace comm::datalayer {

struct TimeoutTestAccess {
  static uint32_t period(const TimeoutCallback& timeout) { return timeout.m_timeout.load(); }
};

}  // namespace comm::datalayer
