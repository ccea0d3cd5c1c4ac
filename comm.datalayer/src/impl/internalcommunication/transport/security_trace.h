#pragma once

// Trace points of the secured servers, tokens, identity manager and scopes
// ("comm.datalayer.security"). They name hosts and results, never a token,
// a password or a private key.

#include "trace.h"

#define SECURITY_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::SECURITYTRACE, __VA_ARGS__)
#define SECURITY_TRACE_WARN(...) COMMON_TRACE_WARNING(::comm::datalayer::trace::SECURITYTRACE, __VA_ARGS__)
