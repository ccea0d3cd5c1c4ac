/*
 * Turns a JSON text or file into a map of trace levels by unit name. readTraceConfig loads the
 * file and hands its content to parseTraceConfig, which collects the units in a local map. The
 * caller's map is replaced only once the whole text has been accepted; after a failure it still
 * holds what it held before, and error says why.
 */
#include "platform/logsvc/trace_config.h"

#include <nlohmann/json.hpp>

#include "platform/configuration_file.h"

namespace platform::logsvc {

bool parseTraceConfig(const std::string& json, TraceEnablings& units, std::string& error) {
  if (json.size() > platform::MAX_CONFIGURATION_BYTES) {
    error = "larger than " + std::to_string(platform::MAX_CONFIGURATION_BYTES) + " bytes";
    return false;
  }
  // The last argument switches parse exceptions off, so broken text comes back as a discarded
  // value and is answered with false.
  const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "not a JSON object";
    return false;
  }
  TraceEnablings read;
  if (root.contains("units")) {
    const auto& list = root.at("units");
    if (!list.is_object()) {
      error = "units must be an object of unit names";
      return false;
    }
    for (const auto& [name, levels] : list.items()) {
      if (name.empty() || !levels.is_object()) {
        error = "units." + name + " must be an object of levels";
        return false;
      }
      // A level that is left out stays off: {"warning":true} gives false, true, false.
      bool flags[3] = {false, false, false};
      const char* keys[3] = {"message", "warning", "error"};
      for (const auto& [key, value] : levels.items()) {
        int index = -1;
        for (int i = 0; i < 3; ++i)
          if (key == keys[i]) index = i;
        if (index < 0 || !value.is_boolean()) {
          error = "units." + name + "." + key + " is not message, warning or error with true or false";
          return false;
        }
        flags[index] = value.get<bool>();
      }
      read.emplace(name, common::log::trace::EnablingState(flags[0], flags[1], flags[2]));
    }
  }
  units = std::move(read);
  return true;
}

bool readTraceConfig(const std::string& path, TraceEnablings& units, std::string& error) {
  std::string content;
  if (!platform::readConfigurationFile(path, content, error)) return false;
  if (!parseTraceConfig(content, units, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace platform::logsvc
