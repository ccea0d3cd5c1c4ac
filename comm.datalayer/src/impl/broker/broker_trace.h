#pragma once

// Trace points of the broker ("comm.datalayer.broker") and the provider
// directory ("comm.datalayer.serverdir"); each is written only when its
// level is enabled for the unit, and its arguments are evaluated only then.

#include "trace.h"

#define BROKER_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::BROKERTRACE, __VA_ARGS__)
#define BROKER_TRACE_WARN(...) COMMON_TRACE_WARNING(::comm::datalayer::trace::BROKERTRACE, __VA_ARGS__)
#define SERVERDIR_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::SERVERDIRTRACE, __VA_ARGS__)
