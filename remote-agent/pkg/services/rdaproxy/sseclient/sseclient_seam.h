#pragma once

// What the agent's own tests set in the event-stream client; not part of
// its interface.

#include "orvanet/services/rdaproxy/sseclient/sseclient.h"

namespace rdaproxysseclient::seam {

// The reconnection rule's numbers and the bound on one event for the
// clients made from now on; the test programs define it, and the hook below
// that hands them over.
void setOptions(SseOptions options);

}  // namespace rdaproxysseclient::seam

// Defined only by test programs: replaces the numbers a new client starts
// with, the defaults given.
extern "C" void orvanet_sse_options_seam(rdaproxysseclient::SseOptions* options) __attribute__((weak));
