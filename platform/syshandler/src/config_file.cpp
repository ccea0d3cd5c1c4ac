#include "platform/syshandler/config_file.h"

#include <nlohmann/json.hpp>

#include "platform/configuration_file.h"

namespace platform::syshandler {

namespace cs = common::scheduler;

namespace {
constexpr uint32_t MAX_CORE = 1023;

bool cores(const nlohmann::json& root, const char* key, std::set<uint32_t>& out, std::string& error) {
  if (!root.contains(key)) return true;
  const auto& list = root.at(key);
  if (!list.is_array()) {
    error = std::string(key) + " must be a list of core numbers";
    return false;
  }
  std::set<uint32_t> read;
  for (const auto& item : list) {
    if (!item.is_number_unsigned() || item.get<uint64_t>() > MAX_CORE) {
      error = std::string(key) + " must be a list of core numbers from 0 to " + std::to_string(MAX_CORE);
      return false;
    }
    read.insert(item.get<uint32_t>());
  }
  out = std::move(read);
  return true;
}

bool text(const nlohmann::json& node, const char* key, std::string& out, std::string& error) {
  if (!node.contains(key)) return true;
  if (!node.at(key).is_string()) {
    error = std::string("device.") + key + " must be a text";
    return false;
  }
  out = node.at(key).get<std::string>();
  return true;
}
}  // namespace

bool parseConfig(const std::string& json, Config& config, DeviceInfo& device, std::string& error) {
  if (json.size() > platform::MAX_CONFIGURATION_BYTES) {
    error = "larger than " + std::to_string(platform::MAX_CONFIGURATION_BYTES) + " bytes";
    return false;
  }
  const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "not a JSON object";
    return false;
  }
  // Read into copies: a refused file changes nothing.
  Config nextConfig = config;
  DeviceInfo nextDevice = device;
  if (root.contains("target")) {
    const auto& target = root.at("target");
    bool known = false;
    if (target.is_string()) {
      for (cs::SchedState state : {cs::SCHED_STATE_SERVICE, cs::SCHED_STATE_SETUP, cs::SCHED_STATE_OPERATING}) {
        if (target.get<std::string>() == cs::getSystemStateAsString(state)) {
          nextConfig.target = state;
          known = true;
        }
      }
    }
    if (!known) {
      error = "target must be SERVICE, SETUP or OPERATING";
      return false;
    }
  }
  if (!cores(root, "iecCores", nextConfig.iecCores, error) ||
      !cores(root, "taskGroupCores", nextConfig.taskGroupCores, error))
    return false;
  if (root.contains("device")) {
    const auto& node = root.at("device");
    if (!node.is_object()) {
      error = "device must be an object";
      return false;
    }
    if (!text(node, "serialNumber", nextDevice.serialNumber, error) ||
        !text(node, "typePlateType", nextDevice.typePlateType, error) ||
        !text(node, "plcReleaseVersion", nextDevice.plcReleaseVersion, error))
      return false;
    if (node.contains("networkInterfaces")) {
      const auto& list = node.at("networkInterfaces");
      std::vector<std::string> names;
      bool ok = list.is_array();
      if (ok)
        for (const auto& item : list) {
          if (!item.is_string()) {
            ok = false;
            break;
          }
          names.push_back(item.get<std::string>());
        }
      if (!ok) {
        error = "device.networkInterfaces must be a list of texts";
        return false;
      }
      nextDevice.networkInterfaces = std::move(names);
    }
  }
  config = std::move(nextConfig);
  device = std::move(nextDevice);
  return true;
}

bool readConfig(const std::string& path, Config& config, DeviceInfo& device, std::string& error) {
  std::string content;
  if (!platform::readConfigurationFile(path, content, error)) return false;
  if (!parseConfig(content, config, device, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace platform::syshandler
