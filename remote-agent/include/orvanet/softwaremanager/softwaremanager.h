#pragma once

// The software side of the portal's commands over the device's package
// manager: install and update from the store through a task, uninstall,
// wait for tasks, list the installed software, and the service mode through
// the runtime's control service.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "orvanet/devices/ordixcore/ordixcore.h"
#include "orvanet/openapi/http_client.h"

namespace orvanet::softwaremanager {

inline constexpr const char* kRuntimePackage = "snap_kelvane-tessarine";
inline constexpr const char* kControlApp = "control";
inline constexpr const char* kControlService = "kelvane-tessarine.control";

struct Options {
  std::string host;  // "127.0.0.1:port" of the package manager
  std::shared_ptr<openapi::HttpClient> httpClient;
  // A fresh service token; called at start and after a 401.
  std::function<errors::Error(std::string& token)> fetchToken;
  std::chrono::milliseconds retryDelay{5000};
  std::chrono::milliseconds taskPoll{10000};
};

std::shared_ptr<devices::ordixcore::SoftwareManager> NewSoftwareManager(Options options);

}  // namespace orvanet::softwaremanager
