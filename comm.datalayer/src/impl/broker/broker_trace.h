#pragma once

// Trace points of the broker ("comm.datalayer.broker") and the provider
// directory ("comm.datalayer.serverdir"). They compile to nothing until the
// trace units are wired in; the format is still checked.

namespace comm::datalayer::broker_trace {

[[gnu::format(printf, 1, 2)]] inline void discard(const char*, ...) {}

}  // namespace comm::datalayer::broker_trace

#define BROKER_TRACE_MSG(...) ::comm::datalayer::broker_trace::discard(__VA_ARGS__)
#define BROKER_TRACE_WARN(...) ::comm::datalayer::broker_trace::discard(__VA_ARGS__)
#define SERVERDIR_TRACE_MSG(...) ::comm::datalayer::broker_trace::discard(__VA_ARGS__)
