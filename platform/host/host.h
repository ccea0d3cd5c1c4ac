#pragma once

// The controller's host program: starts the data layer, then the bundles
// of its configuration; on SIGINT or SIGTERM stops the bundles in reverse
// order, then the data layer.

namespace platform::host {

// 0 after a clean stop, 1 when the data layer or a bundle cannot be
// started, 2 for a bad command line or configuration.
int runHost(int argc, char** argv);

}  // namespace platform::host
