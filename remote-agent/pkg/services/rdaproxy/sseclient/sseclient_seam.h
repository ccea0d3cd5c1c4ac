#pragma once

// What the agent's own tests set in the event-stream client; not part of
// its interface.

#include "orvanet/services/rdaproxy/sseclient/sseclient.h"

namespace rdaproxysseclient::seam {

// The reconnection rule's numbers and the bound on one event for the
// clients made from now on.
void setOptions(SseOptions options);
SseOptions options();

}  // namespace rdaproxysseclient::seam
