#pragma once

// Whether the device portal can be reached from the device, through the
// proxy that the environment names.

#include <string>

namespace orvanet::connectivity {

// The first main device's URL, or the template's when there is none; the
// device manager is the registry's.
bool CheckConnection();
// Any answer of the portal, whatever its status, counts as reachable; so
// does a refused TLS handshake.
bool tryConnectionToPath(const std::string& url);

}  // namespace orvanet::connectivity
