#pragma once

// File-based repository of the agent's configurations: devices.json in the
// configuration folder and the read-only device template.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvanet/errors/error.h"
#include "orvanet/models/device.h"
#include "orvanet/models/commandrecord.h"
#include "orvanet/models/policy.h"
#include "orvanet/utils/os_functions.h"

namespace orvanet::repository {

class Repository {
 public:
  virtual ~Repository() = default;
  virtual errors::Error GetCommandHistory(std::vector<models::HistoryEntry>& history) const = 0;
  virtual errors::Error GetCommandPolicies(std::map<std::string, std::vector<models::Policy>>& policies) const = 0;
  virtual errors::Error GetDevices(std::vector<models::Device>& devices) const = 0;
  virtual errors::Error GetDevicesTemplate(std::vector<models::Device>& devices) const = 0;
  // Sorts the caller's list oldest first, then writes it.
  virtual errors::Error StoreCommandHistory(std::vector<models::HistoryEntry>& history) const = 0;
  virtual errors::Error StoreCommandPolicies(const std::map<std::string, std::vector<models::Policy>>& policies) const = 0;
  virtual errors::Error StoreDevices(const std::vector<models::Device>& devices) const = 0;
};

std::unique_ptr<Repository> NewFileBasedRepo(std::string folder, std::string templatePath,
                                             const utils::OsFunctions& os = utils::Os());

}  // namespace orvanet::repository
