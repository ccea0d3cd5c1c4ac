#pragma once

// The controller device's hold on its remote-access proxy: the proxy's
// threads end when the device stops, and the device's loops, which may wait
// for an app command without time limit, can be ended and started again.

#include "orvanet/devices/ordixcore/ordixcore.h"

namespace orvanet::rdaproxy {

// Ends the refresher and every handler's pollers; waits in progress return.
void stopProxy(devices::ordixcore::AppCommandProxy& proxy);
// Waits in progress and those begun later return until allowWaits; the
// commands stay as they are, to be resumed from the history.
void cancelWaits(devices::ordixcore::AppCommandProxy& proxy);
void allowWaits(devices::ordixcore::AppCommandProxy& proxy);

}  // namespace orvanet::rdaproxy
