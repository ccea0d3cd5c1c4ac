#pragma once

// Command line of the controller's host.

#include <cstdint>
#include <string>

namespace platform::host {

struct HostOptions {
  // Below it: .datalayer/frontend/2069 and .datalayer/backend/2070.
  std::string baseDir;
  uint32_t frontendPort = 2069;
  uint32_t backendPort = 2070;
  // TCP peers must carry a token the authentication service confirms; off
  // only for a development machine without one.
  bool tokenCheck = true;
  // The configuration file; empty: the embedded default configuration.
  std::string configPath;
  bool help = false;
  // Which of the values above the command line gave; those win over the
  // configuration file.
  bool baseDirGiven = false;
  bool frontendPortGiven = false;
  bool backendPortGiven = false;
  bool tokenCheckGiven = false;
};

// Defaults: the base directory is SNAP_DATA, else the temporary directory,
// so that local processes find the host without options. Returns false
// with a message in error for an unknown option or a bad value.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);

const char* hostUsage();

}  // namespace platform::host
