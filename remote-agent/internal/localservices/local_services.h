#pragma once

// Where the agent reaches the device's local HTTPS services and the
// identity manager. On a device: the defaults. A build for stand-ins on
// another machine links its own definition of Get.

#include <chrono>
#include <string>

namespace orvanet::localservices {

struct Settings {
  std::string host;    // host[:port] of the local services; empty: "localhost"
  std::string caFile;  // their trust anchors; empty: the system's
  std::chrono::milliseconds retryDelay{5000};
  std::string idmUrl;     // the identity manager; empty: its default address
  std::string idmCaFile;  // its trust anchors; empty: the system's
};

Settings Get();

}  // namespace orvanet::localservices
