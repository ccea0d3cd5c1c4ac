#include "orvanet/categoriesmanager/categoriesmanager.h"

#include <algorithm>
#include <mutex>

#include "orvanet/models/device.h"

namespace orvanet::categoriesmanager {
namespace {

errors::Error fail(const std::string& text) { return errors::Error(errors::Code::Invalid, text); }

class categoriesmanagerImpl final : public Categoriesmanager {
 public:
  categoriesmanagerImpl(const utils::OsFunctions& os, std::string configPath)
      : os(os), configPath(std::move(configPath)) {}

  errors::Error Init(std::map<std::string, models::Categories>& all) override {
    std::lock_guard lock(mutex);
    categoriesMap.clear();
    all.clear();
    std::string content;
    if (auto e = os.ReadFile(path(), content)) return e;
    std::map<std::string, models::Categories> read;
    std::string error;
    if (!json::unmarshal(content, read, error)) return errors::Error(errors::Code::BadContent, error);
    categoriesMap = read;
    all = std::move(read);
    return {};
  }

  errors::Error ManageCategories(const deviceportalclient::StatusList& statuses, const std::string& deviceId,
                                 bool defaultFlag, deviceportalclient::StatusList& toSend) override {
    if (deviceId.empty()) {
      toSend = statuses;
      return fail("deviceId is empty");
    }
    std::lock_guard lock(mutex);
    auto& table = categoriesMap[deviceId];
    if (table.empty()) {
      for (const auto& s : statuses) table.emplace(s.CategoryName, models::Category{defaultFlag, defaultFlag});
      toSend = statuses;
      return {};
    }
    toSend.clear();
    for (const auto& s : statuses) {
      auto [it, added] = table.emplace(s.CategoryName, models::Category{defaultFlag, defaultFlag});
      (void)added;
      if (it->second.Transmit || it->second.Mandatory) toSend.push_back(s);
    }
    return {};
  }

  std::optional<models::Categories> GetCategories(const std::string& deviceId) const override {
    std::lock_guard lock(mutex);
    auto it = categoriesMap.find(deviceId);
    if (it == categoriesMap.end()) return std::nullopt;
    return it->second;
  }

  std::vector<std::string> GetCleanUpDuplicateCategories(const deviceportalclient::StatusList& statuses,
                                                         const std::string& deviceId) const override {
    std::vector<std::string> answer;
    std::lock_guard lock(mutex);
    auto it = categoriesMap.find(deviceId);
    if (it == categoriesMap.end()) return answer;
    for (const auto& [name, category] : it->second) {
      const auto hash = name.find('#');
      if (hash == std::string::npos || category.Transmit) continue;
      const bool reported = std::any_of(statuses.begin(), statuses.end(),
                                        [&](const deviceportalclient::Status& s) { return s.CategoryName == name; });
      if (!reported) continue;
      const std::string prefix = name.substr(0, hash);
      auto at = std::lower_bound(answer.begin(), answer.end(), prefix);
      if (at == answer.end() || *at != prefix) answer.insert(at, prefix);
    }
    return answer;
  }

  errors::Error SetCategories(const models::Categories& categories, const std::string& deviceId) override {
    std::lock_guard lock(mutex);
    auto it = categoriesMap.find(deviceId);
    if (it == categoriesMap.end() || it->second.empty()) return fail("categories for DeviceId not found");
    if (categories.empty()) return fail("invalid input");
    if (categories.size() != it->second.size()) return fail("invalid input - Invalid number of categories");
    for (const auto& [name, wanted] : categories) {
      auto have = it->second.find(name);
      if (have == it->second.end()) return fail("invalid category found in input");
      if (have->second.Mandatory != wanted.Mandatory) {
        return fail("changing value of 'mandatory' for " + name + " is not allowed");
      }
      if (have->second.Mandatory && have->second.Transmit != wanted.Transmit) {
        return fail("changing value is not allowed. " + name + " is mandatory");
      }
    }
    // The file holds only this device: what the user set last.
    const std::map<std::string, models::Categories> document{{deviceId, categories}};
    std::string compact, error;
    if (!json::marshal(document, compact, error)) return errors::Error(errors::Code::Invalid, error);
    if (auto e = os.WriteFile(path(), models::indentJson(compact, 1), 0644)) return e;
    it->second = categories;
    return {};
  }

 private:
  std::string path() const { return os.ExpandEnv("$SNAP_COMMON/" + configPath + "/categories.json"); }

  const utils::OsFunctions& os;
  const std::string configPath;
  std::map<std::string, models::Categories> categoriesMap;
  mutable std::mutex mutex;  // the table, shared by the status loops and the REST tasks
};

}  // namespace

std::unique_ptr<Categoriesmanager> NewCategoriesManager(const utils::OsFunctions& os, std::string configPath) {
  return std::make_unique<categoriesmanagerImpl>(os, std::move(configPath));
}

}  // namespace orvanet::categoriesmanager
