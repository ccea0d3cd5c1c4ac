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

namespace orvanet::models {

Command ConvertCommandObject(const HistoryEntry& entry) {
  Command c;
  c.Id = entry.Id;
  c.DeviceId = entry.DeviceID;
  c.CommandType = entry.Type;
  if (!entry.CommandStatus.empty()) c.State = entry.CommandStatus;
  c.Timestamp = static_cast<int32_t>(entry.Timestamp.seconds);
  if (entry.ResponseCommand) {
    const auto& r = *entry.ResponseCommand;
    c.SoftwareId = r.SoftwareId;
    c.ArtifactId = r.ArtifactId;
    c.Source = r.Source;
    c.Target = r.Target;
    c.CurrentSoftwareId = r.CurrentSoftwareId;
    c.NewSoftwareId = r.NewSoftwareId;
    c.TunnelStateActive = r.TunnelStateActive == "true";
    c.ServiceModeActive = r.ServiceModeActive == "true";
    c.Authentication = r.Authentication;
    c.Raw = r.RawData;
  }
  return c;
}

}  // namespace orvanet::models

namespace orvanet::commandmanager {
namespace {

bool earlier(const models::HistoryEntry& a, const models::HistoryEntry& b) {
  if (a.Timestamp.seconds != b.Timestamp.seconds) return a.Timestamp.seconds < b.Timestamp.seconds;
  return a.Timestamp.nanos < b.Timestamp.nanos;
}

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

  std::vector<models::HistoryEntry> GetCommandHistory() override {
    std::lock_guard lock(mutex);
    std::vector<models::HistoryEntry> list;
    for (const auto& [id, entry] : history) list.push_back(entry);
    std::stable_sort(list.begin(), list.end(), earlier);
    return list;
  }

  void PutHistoryEntry(const models::HistoryEntry& entry) override {
    std::lock_guard lock(mutex);
    history[entry.Id] = entry;
  }

 private:
  const std::string deviceID;
  std::map<std::string, models::HistoryEntry> history;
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

  std::vector<models::Command> GetCommands() override {
    std::lock_guard lock(mutex);
    std::vector<models::Command> list;
    for (const auto& [id, control] : commandControls) {
      auto entries = control->GetCommandHistory();
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) list.push_back(models::ConvertCommandObject(*it));
    }
    return list;
  }

  std::optional<models::Command> GetCommand(const std::string& commandId) override {
    for (auto& command : GetCommands()) {
      if (command.Id == commandId) return command;
    }
    return std::nullopt;
  }

  Error Init() override {
    std::vector<models::HistoryEntry> entries;
    std::lock_guard lock(mutex);
    // A history that cannot be read counts as empty; the file stays as it is.
    if (!repository.GetCommandHistory(entries)) {
      for (const auto& entry : entries) {
        if (auto* control = find(entry.DeviceID)) control->PutHistoryEntry(entry);
      }
    }
    std::map<std::string, std::vector<models::Policy>> stored;
    if (repository.GetCommandPolicies(stored)) return {};  // none stored counts as none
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
