#pragma once

// Trace points of the provider unit ("comm.datalayer.provider"); written
// only when the level is enabled, arguments evaluated only then.

#include "trace.h"

#define PROVIDER_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::PROVIDERTRACE, __VA_ARGS__)
#define PROVIDER_TRACE_WARN(...) COMMON_TRACE_WARNING(::comm::datalayer::trace::PROVIDERTRACE, __VA_ARGS__)
