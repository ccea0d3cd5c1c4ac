/*
 * Turns the JSON configuration into a HostConfig and checks the bundle folders it names.
 * readHostConfig loads a file of limited size and hands its text, with the file's folder, to
 * parseHostConfig; text from elsewhere can go to the parser directly. Settings left out remain
 * empty optionals, so the caller can tell "not set" from a value and keep its own default. The
 * functions stop at the first problem, answer false and describe it in the error text, starting
 * with where it was found. Whether the folders exist is checked separately, after parsing.
 */
#include "host_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

namespace platform::host {

namespace {

// 1048576 bytes; a file of exactly this size is still accepted.
constexpr size_t MAX_CONFIG_BYTES = 1024 * 1024;

using json = nlohmann::json;

// Refusing unknown keys turns a misspelt setting into an error instead of a silently ignored one.
// A new setting must therefore be added to the caller's set as well as read.
bool checkKeys(const json& object, const std::set<std::string>& known, const std::string& where, std::string& error) {
  for (const auto& [key, value] : object.items()) {
    if (known.count(key) == 0) {
      error = where + ": unknown key \"" + key + "\"";
      return false;
    }
  }
  return true;
}

bool readPort(const json& object, const char* key, std::optional<uint32_t>& port, const std::string& where,
              std::string& error) {
  // An absent key is no error: the optional stays empty and the caller's own value stands.
  if (!object.contains(key)) return true;
  const json& value = object.at(key);
  // Rules out texts, fractions and negative numbers. The value is compared as 64 bits before it is
  // narrowed, since 4294967376 cut to 32 bits would pass as port 80.
  if (!value.is_number_unsigned() || value.get<uint64_t>() > 65535) {
    error = where + ": \"" + key + "\" must be a port number 0..65535";
    return false;
  }
  port = value.get<uint32_t>();
  return true;
}

// Whether a relative path climbs out of the folder it is taken from.
bool leavesFolder(const std::string& path) {
  // Counts how deep the path is below its folder, from the text alone, so the path need not exist.
  // "a/../b" goes 1, 0, 1 and stays inside; "a/../../b" goes 1, 0, -1 and leaves.
  long depth = 0;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash find() gives npos, which is clipped to the length; the last segment
    // is then handled and start moves past the end, which ends the loop.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      // Decided at once: "../a" has left the folder even though later segments bring the depth
      // back to 0.
      if (--depth < 0) return true;
    } else if (!segment.empty() && segment != ".") {
      // Empty segments, as in "a//b", and "." do not change the depth.
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

// A count or time of at least 1.
bool readPositive(const json& object, const char* key, std::optional<uint32_t>& number, const std::string& where,
                  std::string& error) {
  if (!object.contains(key)) return true;
  const json& value = object.at(key);
  // Zero is refused, so it cannot be used to mean "no limit"; the upper bound is the largest
  // signed 32-bit number.
  if (!value.is_number_unsigned() || value.get<uint64_t>() == 0 || value.get<uint64_t>() > 0x7FFFFFFF) {
    error = where + ": \"" + key + "\" must be a number 1..2147483647";
    return false;
  }
  number = value.get<uint32_t>();
  return true;
}

}  // namespace

bool parseHostConfig(const std::string& text, const std::string& origin, const std::string& folder,
                     HostConfig& config, std::string& error) {
  // Starts from an empty configuration, so nothing of an earlier content survives. After a failure
  // it may be partly filled and must not be used.
  config = HostConfig{};
  // The last argument turns exceptions off; a syntax error shows up as a discarded value instead.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = origin + ": not valid JSON";
    return false;
  }
  if (!root.is_object()) {
    error = origin + ": the configuration must be a JSON object";
    return false;
  }
  if (!checkKeys(root, {"properties", "datalayer", "bundles"}, origin, error)) return false;

  if (root.contains("properties")) {
    const json& properties = root.at("properties");
    if (!properties.is_object()) {
      error = origin + ": \"properties\" must be an object";
      return false;
    }
    // The names here are free, so they are not checked against a known set as the other objects'
    // keys are.
    for (const auto& [key, value] : properties.items()) {
      if (value.is_string()) {
        config.properties[key] = value.get<std::string>();
      } else if (value.is_number() || value.is_boolean()) {
        // Numbers and booleans are kept as their JSON text: true becomes "true" and 8080 becomes
        // "8080". Null, lists and objects are refused.
        config.properties[key] = value.dump();
      } else {
        error = origin + ": property \"" + key + "\" must be a text, a number or a boolean";
        return false;
      }
    }
  }

  if (root.contains("datalayer")) {
    const json& datalayer = root.at("datalayer");
    const std::string where = origin + ": datalayer";
    if (!datalayer.is_object()) {
      error = where + " must be an object";
      return false;
    }
    if (!checkKeys(datalayer, {"baseDir", "frontendPort", "backendPort", "tokenCheck", "tcpMaxConnections",
                                "tcpMaxConnectionsPerAddress", "tcpHandshakeTimeoutMs", "tcpMaxPendingConnections",
                                "tcpMaxPendingPerAddress", "ipcMaxConnections", "ipcMaxPendingConnections",
                                "subscriptionMaxPerClient",
                                "subscriptionMaxNodesPerClient", "subscriptionMaxNodes", "watchlistMaxCount",
                                "watchlistMaxItems", "watchlistMaxItemBytes", "retainMaxBytesPerOwner", "forwardMaxCount",
                                "reverseConnectionMaxCount"},
                   where, error)) {
      return false;
    }
    if (datalayer.contains("baseDir")) {
      const json& value = datalayer.at("baseDir");
      if (!value.is_string() || value.get<std::string>().empty()) {
        error = where + ": \"baseDir\" must be a non-empty text";
        return false;
      }
      config.baseDir = value.get<std::string>();
    }
    if (!readPort(datalayer, "frontendPort", config.frontendPort, where, error)) return false;
    if (!readPort(datalayer, "backendPort", config.backendPort, where, error)) return false;
    // Pairs a key with the address of the field it fills, so one loop covers all the limits. A new
    // limit needs an entry here and in the set of known keys above, or it is refused as unknown.
    for (const auto& [key, number] : {std::pair{"tcpMaxConnections", &config.tcpMaxConnections},
                                      std::pair{"tcpMaxConnectionsPerAddress", &config.tcpMaxConnectionsPerAddress},
                                      std::pair{"tcpHandshakeTimeoutMs", &config.tcpHandshakeTimeoutMs},
                                      std::pair{"tcpMaxPendingConnections", &config.tcpMaxPendingConnections},
                                      std::pair{"tcpMaxPendingPerAddress", &config.tcpMaxPendingPerAddress},
                                      std::pair{"ipcMaxConnections", &config.ipcMaxConnections},
                                      std::pair{"ipcMaxPendingConnections", &config.ipcMaxPendingConnections},
                                      std::pair{"subscriptionMaxPerClient", &config.subscriptionMaxPerClient},
                                      std::pair{"subscriptionMaxNodesPerClient", &config.subscriptionMaxNodesPerClient},
                                      std::pair{"subscriptionMaxNodes", &config.subscriptionMaxNodes},
                                      std::pair{"watchlistMaxCount", &config.watchlistMaxCount},
                                      std::pair{"watchlistMaxItems", &config.watchlistMaxItems},
                                      std::pair{"watchlistMaxItemBytes", &config.watchlistMaxItemBytes},
                                      std::pair{"retainMaxBytesPerOwner", &config.retainMaxBytesPerOwner},
                                      std::pair{"forwardMaxCount", &config.forwardMaxCount},
                                      std::pair{"reverseConnectionMaxCount", &config.reverseConnectionMaxCount}}) {
      if (!readPositive(datalayer, key, *number, where, error)) return false;
    }
    if (datalayer.contains("tokenCheck")) {
      const json& value = datalayer.at("tokenCheck");
      if (!value.is_boolean()) {
        error = where + ": \"tokenCheck\" must be true or false";
        return false;
      }
      config.tokenCheck = value.get<bool>();
    }
  }

  if (root.contains("bundles")) {
    const json& bundles = root.at("bundles");
    if (!bundles.is_array()) {
      error = origin + ": \"bundles\" must be a list of folders";
      return false;
    }
    for (size_t i = 0; i < bundles.size(); ++i) {
      const json& entry = bundles[i];
      if (!entry.is_string() || entry.get<std::string>().empty()) {
        error = origin + ": bundles[" + std::to_string(i) + "] must be a non-empty folder name";
        return false;
      }
      std::string path = entry.get<std::string>();
      // A relative folder lies below the configuration's own; one elsewhere
      // is named by its absolute path.
      if (path.front() != '/' && leavesFolder(path)) {
        error = origin + ": bundles[" + std::to_string(i) + "] " + path +
                " leaves the folder of the configuration: name a folder elsewhere by its absolute path";
        return false;
      }
      // With the folder "/etc/host" the entry "demo" becomes "/etc/host/demo". An empty folder
      // leaves the entry relative, to be resolved from the working directory.
      if (path.front() != '/' && !folder.empty()) path = folder + "/" + path;
      config.bundles.push_back(path);
    }
  }
  return true;
}

bool readHostConfig(const std::string& path, HostConfig& config, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be opened";
    return false;
  }
  // One byte more than allowed: only a file that is too large can fill the buffer completely, so
  // its size need not be asked beforehand.
  std::string text(MAX_CONFIG_BYTES + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A shorter file ends the read with the stream in a failed state, which is expected; gcount()
  // tells how much really arrived.
  text.resize(static_cast<size_t>(file.gcount()));
  if (text.size() > MAX_CONFIG_BYTES) {
    error = path + ": larger than " + std::to_string(MAX_CONFIG_BYTES) + " bytes";
    return false;
  }
  const size_t slash = path.rfind('/');
  // "host.json" gives ".", "/host.json" gives "/" and "/etc/host.json" gives "/etc".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return parseHostConfig(text, path, folder, config, error);
}

// Ends at the first entry that is missing, is no folder or repeats an earlier one; an empty list
// passes.
bool checkBundleFolders(const HostConfig& config, const std::string& origin, std::string& error) {
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < config.bundles.size(); ++i) {
    const std::string& path = config.bundles[i];
    const std::string where = origin + ": bundles[" + std::to_string(i) + "] " + path;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      error = where + " does not exist";
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      error = where + " is not a folder";
      return false;
    }
    char resolved[PATH_MAX];
    // Resolving links and dots makes "demo", "./demo" and a link to it count as one bundle. If
    // that fails, the path is compared as written.
    const std::string canonical = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    // emplace keeps the entry already there, so the message can name the index at which the folder
    // first appeared.
    const auto [it, inserted] = seen.emplace(canonical, i);
    if (!inserted) {
      error = where + " is the same bundle as bundles[" + std::to_string(it->second) + "]";
      return false;
    }
  }
  return true;
}

}  // namespace platform::host
