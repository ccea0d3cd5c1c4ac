#pragma once

// Trace points of the client ("comm.datalayer.client"); written only when
// the level is enabled for the unit. Connection strings appear only masked.

#include "trace.h"

#define CLIENT_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::CLIENTTRACE, __VA_ARGS__)
#define CLIENT_TRACE_WARN(...) COMMON_TRACE_WARNING(::comm::datalayer::trace::CLIENTTRACE, __VA_ARGS__)
#define CLIENT_TRACE_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::CLIENTTRACE, __VA_ARGS__)
