
/*
 * Turns a JSON text or file into the list of callable placements the scheduler works from.
 * readPlacements loads the file and hands its content to parsePlacements, which checks the shape
 * of each entry and stops at the first mistake with an error naming its position, such as
 * "callables[2].task.name is missing". Only shapes are checked here; whether a priority or trigger
 * is usable is decided when the scheduler takes the placement.
 */
#include <nlohmann/json.hpp>

#include "platform/configuration_file.h"
#include "platform/sched/scheduler.h"

namespace platform::sched {

namespace {

bool strings(const nlohmann::json& node, const char* key, std::vector<std::string>& out, std::string& error,
             const std::string& where) {
  if (!node.contains(key)) return true;
  const auto& list = node.at(key);
  if (!list.is_array()) {
    error = where + "." + key + " must be a list of texts";
    return false;
  }
  for (const auto& item : list) {
    if (!item.is_string()) {
      error = where + "." + key + " must be a list of texts";
      return false;
    }
    out.push_back(item.get<std::string>());
  }
  return true;
}

// A missing optional key succeeds and leaves out as it was. A required key only has to be present,
// so an empty text passes here; addPlacements refuses an empty factory later.
bool text(const nlohmann::json& node, const char* key, std::string& out, bool required, std::string& error,
          const std::string& where) {
  if (!node.contains(key)) {
    if (required) error = where + "." + key + " is missing";
    return !required;
  }
  if (!node.at(key).is_string()) {
    error = where + "." + key + " must be a text";
    return false;
  }
  out = node.at(key).get<std::string>();
  return true;
}
}  // namespace

bool parsePlacements(const std::string& json, std::vector<CallablePlacement>& placements, std::string& error) {
  placements.clear();
  if (json.size() > platform::MAX_CONFIGURATION_BYTES) {
    error = "larger than " + std::to_string(platform::MAX_CONFIGURATION_BYTES) + " bytes";
    return false;
  }
  // Parsing with exceptions off turns bad JSON into a discarded value, so malformed input ends in
  // the error below and not in a throw.
  const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "not a JSON object";
    return false;
  }
  if (!root.contains("callables")) return true;
  const auto& list = root.at("callables");
  if (!list.is_array()) {
    error = "callables must be a list";
    return false;
  }
  // Filled aside and moved out at the end: after any error the caller's list is empty, never half
  // read.
  std::vector<CallablePlacement> result;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string where = "callables[" + std::to_string(i) + "]";
    const auto& item = list[i];
    if (!item.is_object()) {
      error = where + " must be an object";
      return false;
    }
    CallablePlacement p;
    if (!text(item, "factory", p.factory, true, error, where) || !text(item, "name", p.name, false, error, where) ||
        !strings(item, "arguments", p.arguments, error, where) || !strings(item, "after", p.after, error, where) ||
        !strings(item, "before", p.before, error, where))
      return false;
    if (!item.contains("task") || !item.at("task").is_object()) {
      error = where + ".task must be an object";
      return false;
    }
    const auto& task = item.at("task");
    if (!text(task, "name", p.task.name, true, error, where + ".task") ||
        !text(task, "priority", p.task.priority, false, error, where + ".task") ||
        !text(task, "trigger", p.task.trigger, false, error, where + ".task"))
      return false;
    // The first argument names a callable without a name: factory "f" with arguments ["a", "b"]
    // gives "a", without arguments "f".
    if (p.name.empty()) p.name = p.arguments.empty() ? p.factory : p.arguments.front();
    result.push_back(std::move(p));
  }
  placements = std::move(result);
  return true;
}

bool readPlacements(const std::string& path, std::vector<CallablePlacement>& placements, std::string& error) {
  std::string content;
  if (!platform::readConfigurationFile(path, content, error)) return false;
  if (!parsePlacements(content, placements, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace platform::sched
