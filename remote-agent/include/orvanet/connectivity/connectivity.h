#pragma once

// Whether the device portal can be reached from the device, through the
// proxy that the environment names.

#include <chrono>
#include <functional>
#include <string>

#include "orvanet/devicemanager/devicemanager.h"

namespace orvanet::connectivity {

struct Options {
  // Reads an environment variable ("" when unset).
  std::function<std::string(const std::string&)> getenv;
  std::function<void(const std::string&)> log;
  std::chrono::seconds timeout{20};
  // Trust anchors of the portal's certificate; empty: the system's.
  std::string caFile;
};

// Any answer of the portal, whatever its status, counts as reachable; so
// does a refused TLS handshake.
bool tryConnectionToPath(const std::string& url, const Options& options);
// The first main device's URL, or the template's when there is none.
bool CheckConnection(devicemanager::Devicemanager* devicemanager, const Options& options);

// The proxy URL with a password replaced by "xxxxx", for the log.
std::string MaskedProxy(const std::string& proxyUrl);

}  // namespace orvanet::connectivity
