#pragma once
// The pause between synchronous read attempts, which the tests shorten; the
// product keeps its default.

#include <cstdint>

#include "comm/axisprofile/fieldbus_adapter.h"

namespace comm::axisprofile {

struct FieldbusAdapterTestAccess {
  static void setRetryWaitMs(FieldbusAdapter& a, uint32_t ms) { a.m_retryWaitMs = ms; }
};

}  // namespace comm::axisprofile
