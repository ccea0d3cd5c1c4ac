#pragma once

// The setup configuration: portal URL, web-socket URL, command policies and
// status categories of the devices, read and written as one document.

#include <map>
#include <memory>
#include <string>

#include "orvanet/categoriesmanager/categoriesmanager.h"
#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/category.h"
#include "orvanet/openapi/json.h"

namespace orvanet::setupconfig {

inline constexpr const char* kGeneric = "generic";

struct SetupConfiguration {
  std::string Url;
  std::string Websocket;
  std::map<std::string, std::string> Policies;
  models::Categories Categories;

  static constexpr const char* jsonName = "SetupConfiguration";
  static constexpr auto jsonFields() {
    using json::field;
    using S = SetupConfiguration;
    return std::make_tuple(field("url", &S::Url), field("websocket", &S::Websocket), field("policies", &S::Policies),
                           field("categories", &S::Categories, json::Omit::Empty));
  }
};

using SetupConfigurations = std::map<std::string, SetupConfiguration>;

class SetupConfig {
 public:
  virtual ~SetupConfig() = default;
  virtual errors::Error GetSetupConfig(SetupConfigurations& out) = 0;
  // Null: no document.
  virtual errors::Error SetSetupConfig(const SetupConfigurations* configurations) = 0;
};

// The parts must outlive the manager.
std::unique_ptr<SetupConfig> NewSetupConfigManager(devicemanager::Devicemanager& devicemanager,
                                                   commandmanager::CommandControlManager& commandmanager,
                                                   categoriesmanager::Categoriesmanager& categoriesmngr);

}  // namespace orvanet::setupconfig
