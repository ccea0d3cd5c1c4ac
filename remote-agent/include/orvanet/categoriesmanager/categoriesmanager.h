#pragma once

// Which status categories each device sends to the portal: learnt from the
// reports, switched by the user, kept in categories.json. Thread-safe.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/deviceportal/generated/client.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/category.h"
#include "orvanet/utils/os_functions.h"

namespace orvanet::categoriesmanager {

class Categoriesmanager {
 public:
  virtual ~Categoriesmanager() = default;
  virtual std::optional<models::Categories> GetCategories(const std::string& deviceId) const = 0;
  // Category prefixes ("APP" of "APP#1") whose statuses the portal is to clean up.
  virtual std::vector<std::string> GetCleanUpDuplicateCategories(const deviceportalclient::StatusList& statuses,
                                                                 const std::string& deviceId) const = 0;
  virtual errors::Error Init(std::map<std::string, models::Categories>& all) = 0;
  virtual errors::Error ManageCategories(const deviceportalclient::StatusList& statuses, const std::string& deviceId,
                                         bool defaultFlag, deviceportalclient::StatusList& toSend) = 0;
  virtual errors::Error SetCategories(const models::Categories& categories, const std::string& deviceId) = 0;
};

// The file is "$SNAP_COMMON/<configPath>/categories.json".
std::unique_ptr<Categoriesmanager> NewCategoriesManager(const utils::OsFunctions& os, std::string configPath);

}  // namespace orvanet::categoriesmanager
