#pragma once

// Command line of the controller's host.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::host {

struct HostOptions {
  // Below it: .datalayer/frontend/2069 and .datalayer/backend/2070.
  std::string baseDir;
  uint32_t frontendPort = 2069;
  uint32_t backendPort = 2070;
  // TCP peers must carry a token the authentication service confirms; off
  // only for a development machine without one.
  bool tokenCheck = true;
  // Who may open the ipc endpoints: file mode (0660: the host's user and
  // group) and group (-1: the host's own); users besides root whose token
  // validation service is trusted.
  uint32_t ipcMode = 0660;
  int64_t ipcGroup = -1;
  std::vector<uint32_t> tokenServiceUsers;
  // The configuration file; empty: the embedded default configuration.
  std::string configPath;
  // Nodes that answer a read before the host reports "ready", in this
  // order, each waited for as long as is left of readyWaitMs; with a text
  // ("ADDRESS=TEXT" on the command line) the node is to read that text.
  struct ReadyNode {
    std::string address;
    std::optional<std::string> text;
    bool operator==(const ReadyNode&) const = default;
  };
  std::vector<ReadyNode> readyNodes;
  uint32_t readyWaitMs = 60000;
  bool help = false;
  // Which of the values above the command line gave; those win over the
  // configuration file.
  bool baseDirGiven = false;
  bool frontendPortGiven = false;
  bool backendPortGiven = false;
  bool tokenCheckGiven = false;
};

// Defaults: the base directory is SNAP_DATA, else a private folder of the
// host's user (defaultBaseDir). Returns false Returns false
// with a message in error for an unknown option or a bad value.
// SNAP_DATA when set, else XDG_RUNTIME_DIR when set, else
// "datalayer" below the user's state directory (XDG_STATE_HOME, else
// ~/.local/state). Never the shared temporary directory: another user could
// take the folder first.
std::string defaultBaseDir();

// The data folders the bundles find in the environment: SNAP_DATA and
// SNAP_COMMON where they are unset or empty, as "data" and "common" below
// the base directory (name and value, in that order).
std::vector<std::pair<std::string, std::string>> snapEnvironmentDefaults(const std::string& baseDir);

bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);

const char* hostUsage();

}  // namespace platform::host
