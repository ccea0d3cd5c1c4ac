#pragma once

// Trace points of the persistence ("comm.datalayer.persistence"); each is
// written only while its level is enabled, arguments evaluated only then.

#include "trace.h"

#define PST_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::PERSISTENCETRACE, __VA_ARGS__)
#define PST_TRACE_WARN(...) COMMON_TRACE_WARNING(::comm::datalayer::trace::PERSISTENCETRACE, __VA_ARGS__)
#define PST_TRACE_ERR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::PERSISTENCETRACE, __VA_ARGS__)
