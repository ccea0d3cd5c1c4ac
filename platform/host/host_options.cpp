/*
 * Turns the command line into HostOptions and works out default folders from the environment.
 * parseHostOptions stores the default base directory first, then walks the arguments once from
 * left to right, passing ports, modes, times, users and groups through strict parsers. The first
 * bad argument ends the walk with a message in error, and whatever was read before it stays in the
 * options. The Given flags are set beside their values, so a caller can tell a typed value from a
 * default that happens to be equal.
 */
#include "host_options.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comm/datalayer/datalayer_system.h"

namespace platform::host {

namespace {

// Empty text is refused because strtoul would read it as 0, which is a valid port here and turns
// the endpoint off. An overflow needs no errno check: it yields ULONG_MAX, which is above 65535.
bool parsePort(const char* text, uint32_t& port) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value > 65535 || text[0] == '-') return false;
  port = static_cast<uint32_t>(value);
  return true;
}

// The whole text must be digits of the given base, so "689" fails in base 8. Signs are refused up
// front since strtoul would wrap "-1" to a huge value. On failure out is left unchanged.
bool parseNumber(const char* text, int base, unsigned long limit, unsigned long& out) {
  if (text == nullptr || *text == '\0' || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, base);
  if (*end != '\0' || errno != 0 || value > limit) return false;
  out = value;
  return true;
}

// A number is tried before a name, so a group whose name is all digits is reached only by its id.
// The number need not exist in the group database. The limit leaves out 0xFFFFFFFF, which as a
// gid_t is -1 and means "no change" to chown.
bool parseGroup(const char* text, int64_t& gid) {
  unsigned long value = 0;
  if (parseNumber(text, 10, 0xFFFFFFFEul, value)) {
    gid = static_cast<int64_t>(value);
    return true;
  }
  const group* found = getgrnam(text);
  if (found == nullptr) return false;
  gid = found->gr_gid;
  return true;
}

// Same order and limit as parseGroup: "0" is root without a lookup, and an id without a passwd
// entry is accepted.
bool parseUser(const char* text, uint32_t& uid) {
  unsigned long value = 0;
  if (parseNumber(text, 10, 0xFFFFFFFEul, value)) {
    uid = static_cast<uint32_t>(value);
    return true;
  }
  const passwd* found = getpwnam(text);
  if (found == nullptr) return false;
  uid = found->pw_uid;
  return true;
}

// Unset and empty variables both come back as an empty string, so callers have a single case to
// test.
std::string nonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string defaultBaseDir() {
  if (std::string snap = nonEmptyEnv("SNAP_DATA"); !snap.empty()) return snap;
  if (std::string runtime = nonEmptyEnv("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime;
  // Only the state folders get "datalayer" appended; SNAP_DATA and XDG_RUNTIME_DIR are taken as
  // they are.
  if (std::string state = nonEmptyEnv("XDG_STATE_HOME"); !state.empty()) return state + "/datalayer";
  std::string home = nonEmptyEnv("HOME");
  if (home.empty()) {
    if (const passwd* user = getpwuid(geteuid()); user != nullptr && user->pw_dir != nullptr) home = user->pw_dir;
  }
  // A user without a home, or with "/" as home, ends up at /var/lib/.local/state/datalayer.
  if (home.empty() || home == "/") home = "/var/lib";
  return home + "/.local/state/datalayer";
}

// Only computes the pairs; nothing is set or created here. With SNAP_DATA set and SNAP_COMMON
// empty, base /b gives the single pair SNAP_COMMON, /b/common.
std::vector<std::pair<std::string, std::string>> snapEnvironmentDefaults(const std::string& baseDir) {
  std::vector<std::pair<std::string, std::string>> values;
  if (nonEmptyEnv("SNAP_DATA").empty()) values.emplace_back("SNAP_DATA", baseDir + "/data");
  if (nonEmptyEnv("SNAP_COMMON").empty()) values.emplace_back("SNAP_COMMON", baseDir + "/common");
  return values;
}

// The defaults quoted in this text are typed by hand: a change to the initial values in
// HostOptions or to defaultBaseDir has to be repeated here.
const char* hostUsage() {
  return "usage: datalayer_host [--help] [--config FILE] [--base-dir DIR] [--ipc-mode MODE] [--ipc-group GROUP]\n"
         "                      [--token-service-user USER]... [--frontend-port PORT] [--backend-port PORT]\n"
         "                      [--no-token-check] [--ready-node ADDRESS[=TEXT]]... [--ready-wait-ms MS]\n"
         "  --help, -h            this text\n"
         "  --config FILE         framework properties, data-layer settings and bundle folders (JSON; default: the\n"
         "                        configuration built in, with the platform bundles of this build)\n"
         "  --base-dir DIR        directory of the ipc endpoints (default: $SNAP_DATA, else $XDG_RUNTIME_DIR,\n"
         "                        else $XDG_STATE_HOME/datalayer, else ~/.local/state/datalayer)\n"
         "  --ipc-mode MODE       octal file mode of the ipc endpoints (default 0660: the host's user and group;\n"
         "                        0777: every local user)\n"
         "  --ipc-group GROUP     group of the ipc endpoints, name or number (default: the host's group)\n"
         "  --token-service-user USER  trust a token validation service of this user besides root (repeatable)\n"
         "  --frontend-port PORT  TCP port for clients (default 2069, 0: off); the TCP endpoints listen on 127.0.0.1\n"
         "  --backend-port PORT   TCP port for providers (default 2070, 0: off)\n"
         "  --no-token-check      accept TCP peers without a confirmed token (no authentication service)\n"
         "  --ready-node ADDRESS[=TEXT]  report \"ready\" once this node answers a read too, with TEXT once it\n"
         "                        reads that text (repeatable, waited for in order)\n"
         "  --ready-wait-ms MS    how long to wait for those nodes (default 60000); then \"ready\" with a warning\n";
}

// When an option is repeated, the last value wins, except for --token-service-user and
// --ready-node, which append.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
  options.baseDir = defaultBaseDir();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances i past the value, so the loop does not read it as an option. Whatever follows is
    // taken, even text that starts with dashes.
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
      // Parsing goes on after this, so a bad option behind --help still makes the call fail.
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
    } else if (arg == "--ipc-mode") {
      if (!value(text)) return false;
      unsigned long mode = 0;
      // Base 8 makes "660" and "0660" the same mode. The limit refuses setuid, setgid and sticky
      // bits, such as 1777.
      if (!parseNumber(text, 8, 0777, mode)) {
        error = std::string("bad mode for --ipc-mode: ") + text;
        return false;
      }
      options.ipcMode = static_cast<uint32_t>(mode);
    } else if (arg == "--ipc-group") {
      if (!value(text)) return false;
      if (!parseGroup(text, options.ipcGroup)) {
        error = std::string("unknown group for --ipc-group: ") + text;
        return false;
      }
    } else if (arg == "--token-service-user") {
      if (!value(text)) return false;
      uint32_t uid = 0;
      if (!parseUser(text, uid)) {
        error = std::string("unknown user for --token-service-user: ") + text;
        return false;
      }
      options.tokenServiceUsers.push_back(uid);
    } else if (arg == "--ready-node") {
      if (!value(text)) return false;
      const std::string given = text;
      const size_t equals = given.find('=');
      // The first "=" splits: "a/b=x=1" gives address a/b and text "x=1". Without one, substr
      // takes the whole argument and text stays unset, whereas "a/b=" asks for an empty text.
      HostOptions::ReadyNode node{given.substr(0, equals), std::nullopt};
      if (equals != std::string::npos) node.text = given.substr(equals + 1);
      if (node.address.empty()) {
        error = "empty node address for --ready-node";
        return false;
      }
      options.readyNodes.push_back(std::move(node));
    } else if (arg == "--ready-wait-ms") {
      if (!value(text)) return false;
      unsigned long ms = 0;
      if (!parseNumber(text, 10, 0xFFFFFFFFul, ms)) {
        error = std::string("bad time for --ready-wait-ms: ") + text;
        return false;
      }
      options.readyWaitMs = static_cast<uint32_t>(ms);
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
