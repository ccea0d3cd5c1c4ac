#pragma once

// Configuration of the controller's host: framework properties, the
// data-layer settings and the ordered list of bundle folders.
//
//   {
//     "properties": { "app.snap.title": "...", ... },
//     "datalayer": { "baseDir": "...", "frontendPort": 2069, "backendPort": 2070, "tokenCheck": true,
//                    "tcpMaxConnections": 1024, "tcpMaxConnectionsPerAddress": 128, "tcpHandshakeTimeoutMs": 10000,
//                    "tcpMaxPendingConnections": 256, "tcpMaxPendingPerAddress": 32, "ipcMaxConnections": 4096,
//                    "ipcMaxPendingConnections": 256,
//                    "subscriptionMaxPerClient": 1000, "subscriptionMaxNodesPerClient": 10000,
//                    "subscriptionMaxNodes": 20000, "watchlistMaxCount": 1000, "watchlistMaxItems": 100000,
//                    "watchlistMaxItemBytes": 16777216, "retainMaxBytesPerOwner": 65536,
//                    "forwardMaxCount": 32, "reverseConnectionMaxCount": 16 },
//     "bundles": [ "<folder>", ... ]
//   }
//
// Every key is optional; unknown keys are refused. Relative bundle folders
// are taken relative to the folder of the configuration file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

struct HostConfig {
  std::map<std::string, std::string> properties;
  std::optional<std::string> baseDir;
  std::optional<uint32_t> frontendPort;
  std::optional<uint32_t> backendPort;
  std::optional<bool> tokenCheck;
  // Bounds of the TCP peers; unset: the data layer's.
  std::optional<uint32_t> tcpMaxConnections;
  std::optional<uint32_t> tcpMaxConnectionsPerAddress;
  std::optional<uint32_t> tcpHandshakeTimeoutMs;
  // Connections not yet admitted and ipc connections; unset: the data layer's.
  std::optional<uint32_t> tcpMaxPendingConnections;
  std::optional<uint32_t> tcpMaxPendingPerAddress;
  std::optional<uint32_t> ipcMaxConnections;
  std::optional<uint32_t> ipcMaxPendingConnections;
  // Bounds of the subscriptions at the broker; unset: the data layer's.
  std::optional<uint32_t> subscriptionMaxPerClient;
  std::optional<uint32_t> subscriptionMaxNodesPerClient;
  std::optional<uint32_t> subscriptionMaxNodes;
  // Watchlists and the retain chunks of one token; unset: the data layer's.
  std::optional<uint32_t> watchlistMaxCount;
  std::optional<uint32_t> watchlistMaxItems;
  std::optional<uint32_t> watchlistMaxItemBytes;
  std::optional<uint32_t> retainMaxBytesPerOwner;
  // Forwards and reverse connections the host keeps; unset: the data layer's.
  std::optional<uint32_t> forwardMaxCount;
  std::optional<uint32_t> reverseConnectionMaxCount;
  std::vector<std::string> bundles;
};

// `origin` names the text in errors (a file name); relative bundle folders
// are resolved against `folder`. Checks the text only, not the folders.
bool parseHostConfig(const std::string& text, const std::string& origin, const std::string& folder,
                     HostConfig& config, std::string& error);

// Reads and parses the file (at most 1 MiB).
bool readHostConfig(const std::string& path, HostConfig& config, std::string& error);

// Each bundle folder exists, is a folder and is listed once (after
// resolving links). The error names `origin` and the entry.
bool checkBundleFolders(const HostConfig& config, const std::string& origin, std::string& error);

// Built in at build time from the platform bundles the build contains.
const char* embeddedDefaultConfig();

}  // namespace platform::host
