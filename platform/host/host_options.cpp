#include "host_options.h"

#include <cstdlib>
#include <cstring>

#include "comm/datalayer/datalayer_system.h"

namespace platform::host {

namespace {

bool parsePort(const char* text, uint32_t& port) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value > 65535 || text[0] == '-') return false;
  port = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

const char* hostUsage() {
  return "usage: datalayer_host [--config FILE] [--base-dir DIR] [--frontend-port PORT] [--backend-port PORT]\n"
         "                      [--no-token-check]\n"
         "  --config FILE         framework properties, data-layer settings and bundle folders (JSON; default: the\n"
         "                        configuration built in, with the platform bundles of this build)\n"
         "  --base-dir DIR        directory of the ipc endpoints (default: $SNAP_DATA, else the temporary directory)\n"
         "  --frontend-port PORT  TCP port for clients (default 2069, 0: off)\n"
         "  --backend-port PORT   TCP port for providers (default 2070, 0: off)\n"
         "  --no-token-check      accept TCP peers without a confirmed token (no authentication service)\n";
}

bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
  const char* snapData = std::getenv("SNAP_DATA");
  options.baseDir = snapData != nullptr && *snapData != '\0' ? snapData : comm::datalayer::DatalayerSystem::getTmpPath();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char*& out) {
      if (i + 1 >= argc) {
        error = "missing value of " + arg;
        return false;
      }
      out = argv[++i];
      return true;
    };
    const char* text = nullptr;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--no-token-check") {
      options.tokenCheck = false;
      options.tokenCheckGiven = true;
    } else if (arg == "--config") {
      if (!value(text)) return false;
      if (*text == '\0') {
        error = "empty configuration file name";
        return false;
      }
      options.configPath = text;
    } else if (arg == "--base-dir") {
      if (!value(text)) return false;
      if (*text == '\0') {
        error = "empty base directory";
        return false;
      }
      options.baseDir = text;
      options.baseDirGiven = true;
    } else if (arg == "--frontend-port" || arg == "--backend-port") {
      if (!value(text)) return false;
      uint32_t& port = arg == "--frontend-port" ? options.frontendPort : options.backendPort;
      if (!parsePort(text, port)) {
        error = "bad port for " + arg + ": " + text;
        return false;
      }
      (arg == "--frontend-port" ? options.frontendPortGiven : options.backendPortGiven) = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace platform::host
