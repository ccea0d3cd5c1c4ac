#pragma once
// Services the host registers itself. Only the platform's own bundles
// require them; modules see the public services those bundles register.

namespace fw::host {

// comm::datalayer::DatalayerSystem, started with its broker by the host
// before any bundle; valid until the last bundle has stopped.
inline constexpr char DATALAYER_SYSTEM_SERVICE[] = "platform.host.datalayer.system";
inline constexpr char DATALAYER_SYSTEM_VERSION[] = "1.0.0";

// fw::host::BundlesStarted, registered once every bundle of the host's
// configuration has been started.
inline constexpr char BUNDLES_STARTED_SERVICE[] = "platform.host.bundles.started";
inline constexpr char BUNDLES_STARTED_VERSION[] = "1.0.0";

struct BundlesStarted {
  // Number of bundles the host started.
  unsigned count = 0;
};

}  // namespace fw::host
