#include "orvanet/commandmanager/commandmanager.h"

#include <algorithm>
#include <mutex>

namespace orvanet::models {

const std::vector<std::string>& ValidCommandActions() {
  static const std::vector<std::string> actions = {kActionAccept, kActionReject, kActionAskUser};
  return actions;
}

std::string PrettyName(const CommandAction& action) {
  if (action == kActionAccept) return "accept";
  if (action == kActionReject) return "reject";
  if (action == kActionAskUser) return "ask user";
  return action;
}

}  // namespace orvanet::models

namespace orvanet::commandmanager {
namespace {

using errors::Code;
using errors::Error;

class commandControlImpl final : public CommandControl {
 public:
  explicit commandControlImpl(std::string deviceID) : deviceID(std::move(deviceID)) {}

  void AddSupportedCommand(const std::string& type) override {
    std::lock_guard lock(mutex);
    if (std::find(supportedCommands.begin(), supportedCommands.end(), type) != supportedCommands.end()) return;
    supportedCommands.push_back(type);
    commandPolicies.emplace(type, models::kActionAskUser);
  }

  std::vector<models::Policy> GetCommandPolicies() override {
    std::lock_guard lock(mutex);
    std::vector<models::Policy> list;
    for (const auto& [type, action] : commandPolicies) list.push_back({type, action});
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.CommandType < b.CommandType; });
    return list;
  }

  std::vector<std::string> GetSupportedCommands() override {
    std::lock_guard lock(mutex);
    return supportedCommands;
  }

  Error SetCommandPolicy(const models::Policy& policy) override {
    if (policy.CommandType.empty() || policy.CommandAction.empty()) return {};
    const auto& valid = models::ValidCommandActions();
    if (std::find(valid.begin(), valid.end(), policy.CommandAction) == valid.end()) {
      return Error(Code::Invalid, "command action " + policy.CommandAction + " not found");
    }
    std::lock_guard lock(mutex);
    auto it = commandPolicies.find(policy.CommandType);
    if (it == commandPolicies.end()) return Error(Code::Invalid, "command " + policy.CommandType + " is not supported");
    it->second = policy.CommandAction;
    return {};
  }

 private:
  const std::string deviceID;
  std::mutex mutex;  // supported commands and policies
  std::vector<std::string> supportedCommands;
  std::map<std::string, models::CommandAction> commandPolicies;
};

class commandControlManagerImpl final : public CommandControlManager {
 public:
  explicit commandControlManagerImpl(repository::Repository& repository) : repository(repository) {}

  CommandControl* AddCommandControl(const std::string& deviceId) override {
    if (deviceId.empty()) return nullptr;
    std::lock_guard lock(mutex);
    auto& slot = commandControls[deviceId];
    // A replaced control stays alive: callers may still hold it.
    if (slot) retired.push_back(std::move(slot));
    slot = std::make_unique<commandControlImpl>(deviceId);
    return slot.get();
  }

  CommandControl* GetCommandControl(const std::string& deviceId) override {
    std::lock_guard lock(mutex);
    return find(deviceId);
  }

  std::optional<std::vector<models::Policy>> GetCommandPolicies(const std::string& deviceId) override {
    std::lock_guard lock(mutex);
    auto* control = find(deviceId);
    if (!control) return std::nullopt;
    return control->GetCommandPolicies();
  }

  Error SetCommandPolicies(const std::string& deviceId, const std::vector<models::Policy>& policies) override {
    std::lock_guard lock(mutex);
    if (Error e = setLocked(deviceId, policies)) return e;
    return storeLocked();
  }

  Error Init() override {
    std::map<std::string, std::vector<models::Policy>> stored;
    if (repository.GetCommandPolicies(stored)) return {};  // none stored counts as none
    std::lock_guard lock(mutex);
    Error first;
    for (const auto& [deviceId, policies] : stored) {
      Error e = setLocked(deviceId, policies);
      if (e && !first) first = e;
    }
    return first;
  }

 private:
  CommandControl* find(const std::string& deviceId) {
    auto it = commandControls.find(deviceId);
    return it == commandControls.end() ? nullptr : it->second.get();
  }

  Error setLocked(const std::string& deviceId, const std::vector<models::Policy>& policies) {
    auto* control = find(deviceId);
    if (!control) return Error(Code::NotExist, "DeviceId not found");
    const auto copy = control->GetCommandPolicies();
    for (const auto& policy : policies) {
      if (Error e = control->SetCommandPolicy(policy)) {
        for (const auto& old : copy) {
          if (Error back = control->SetCommandPolicy(old)) return back;
        }
        return e;
      }
    }
    return {};
  }

  Error storeLocked() {
    std::map<std::string, std::vector<models::Policy>> all;
    for (const auto& [id, control] : commandControls) all[id] = control->GetCommandPolicies();
    return repository.StoreCommandPolicies(all);
  }

  repository::Repository& repository;
  std::mutex mutex;  // the control table
  std::map<std::string, std::unique_ptr<CommandControl>> commandControls;
  std::vector<std::unique_ptr<CommandControl>> retired;
};

}  // namespace

std::unique_ptr<CommandControlManager> NewCommandControlManager(repository::Repository& repository) {
  return std::make_unique<commandControlManagerImpl>(repository);
}

}  // namespace orvanet::commandmanager
