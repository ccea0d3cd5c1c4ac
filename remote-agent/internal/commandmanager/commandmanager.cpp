#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/utils/quote.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <cstdio>
#include <ctime>

#include "orvanet/diagnosticCodes/codes.h"
#include "orvanet/diagnostics/diagnostics.h"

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

Command HistoryEntry::ConvertCommandObject() const {
  const HistoryEntry& entry = *this;
  Command c;
  // An entry stored without its portal command is known by its own id and
  // type; the record's raw map is its own copy, which callers write while
  // the history (and the map it holds) is stored and read by other tasks.
  c.Id = entry.Id;
  c.DeviceId = entry.DeviceID;
  c.CommandType = entry.Type;
  c.State = entry.CommandStatus;
  c.Timestamp = static_cast<int32_t>(entry.Timestamp.seconds);
  if (entry.ResponseCommand) {
    const auto& r = *entry.ResponseCommand;
    c.Id = r.Id;
    c.CommandType = r.Cmd;
    c.SoftwareId = r.SoftwareId;
    c.ArtifactId = r.ArtifactId;
    c.Source = r.Source;
    c.Target = r.Target;
    c.CurrentSoftwareId = r.CurrentSoftwareId;
    c.NewSoftwareId = r.NewSoftwareId;
    c.Authentication = r.Authentication;
    c.Raw = r.RawData;
  }
  // A command that names only its artifact is known by it.
  if (c.SoftwareId.empty() && !c.ArtifactId.empty()) {
    c.SoftwareId = c.ArtifactId;
    if (!c.Raw) c.Raw.emplace();
    (*c.Raw)["softwareId"] = c.ArtifactId;
  }
  return c;
}

}  // namespace orvanet::models

namespace orvanet::commandmanager {

using utils::quoted;

bool CommandQueue::Push(const models::HistoryEntry& command) {
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return closed || items.size() < bound; });
  if (closed) return false;
  items.push_back(command);
  changed.notify_all();
  return true;
}

bool CommandQueue::Pop(models::HistoryEntry& command) {
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return closed || !items.empty(); });
  if (items.empty()) return false;
  command = std::move(items.front());
  items.pop_front();
  changed.notify_all();
  return true;
}

void CommandQueue::Close() {
  std::lock_guard lock(mutex);
  closed = true;
  changed.notify_all();
}

void CommandQueue::Reopen() {
  std::lock_guard lock(mutex);
  closed = false;
}

namespace {

bool earlier(const models::HistoryEntry& a, const models::HistoryEntry& b) {
  if (a.Timestamp.seconds != b.Timestamp.seconds) return a.Timestamp.seconds < b.Timestamp.seconds;
  return a.Timestamp.nanos < b.Timestamp.nanos;
}

using errors::Code;
using errors::Error;

const std::vector<std::string>& builtInTypes() {
  static const std::vector<std::string> types = {"UPDATE_TUNNEL",      "UPDATE_SOFTWARE",     "INSTALL_SOFTWARE",
                                                 "UNINSTALL_SOFTWARE", "UPDATE_SERVICE_MODE", "REFRESH_SOFTWARE_LIST"};
  return types;
}

// A queue of signals without buffer: a send waits until the receiver has
// taken it. Closing ends the receiver and every waiting send.
class signalQueue {
 public:
  void send() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return closed || !full; });
    if (closed) return;
    full = true;
    const uint64_t mine = ++sent;
    changed.notify_all();
    changed.wait(lock, [&] { return closed || taken >= mine; });
  }
  bool receive() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return closed || full; });
    if (!full) return false;
    full = false;
    ++taken;
    changed.notify_all();
    return true;
  }
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool full = false, closed = false;
  uint64_t sent = 0, taken = 0;
};

class commandControlImpl final : public CommandControl {
 public:
  commandControlImpl(std::string deviceID, std::shared_ptr<deviceportal::Client> client,
                     std::shared_ptr<CommandQueue> commandChannel,
                     std::function<void()> storeCommandsTrigger)
      : deviceID(std::move(deviceID)),
        client(std::move(client)),
        commandChannel(std::move(commandChannel)),
        storeCommandsTrigger(std::move(storeCommandsTrigger)) {}

  Error AddCommand(const models::InternalResponseCommandForDevice& pending) override {
    diagnostics::New().DiagnosticsInfo("", "0B0A010C", diagnosticCodes::kInternalUseOnly, "command: " + pending.Cmd);
    std::shared_ptr<AppCommands> appProxy = proxy();
    // An app behind the remote-access proxy.
    if (pending.Target.find('#') != std::string::npos) {
      if (!appProxy) return Error(Code::Remote, "error forwarding command, no proxy found");
      bool has = false;
      if (Error e = appProxy->HasCommand(pending.Target, pending.Cmd, has)) return e;
      if (!has) return Error(Code::NotExist, "command " + quoted(pending.Cmd) + " not found for " + quoted(pending.Target));
    }
    // The proxy is asked before the lock is taken: it may refresh for long.
    const bool builtIn = isBuiltIn(pending.Cmd);
    bool appKnown = false;
    if (!builtIn && appProxy) {
      if (deviceID.find('#') == std::string::npos) {
        std::shared_ptr<rdaproxy::AppHandler> handler;
        appKnown = !appProxy->GetAppHandlerFromCommand(pending.Cmd, handler) && handler != nullptr;
      } else {
        bool has = false;
        appKnown = !appProxy->HasCommand(pending.Target, pending.Cmd, has);
      }
    }
    models::InternalResponseCommandForDevice copy = pending;
    copy.TaskId.clear();
    models::HistoryEntry entry = deviceportal::NewCommand(deviceID, copy, "TRANSMITTED");
    models::CommandState first;
    {
      std::lock_guard lock(mutex);
      history[entry.Id] = entry;
      first = (builtIn || appKnown) ? policyCheckLocked(pending.Cmd) : "FAILED";
    }
    models::Command record = entry.ConvertCommandObject();
    record.State = first;
    Error e = first == "FAILED"
                  ? UpdateCommandWithDetail(record, "command " + quoted(pending.Cmd) + " not found for " +
                                                        quoted(pending.Target))
                  : UpdateCommandWithDetail(record, "");
    if (e) std::printf("error adding command: %s", e.message().c_str());
    return {};
  }

  Error UpdateCommand(models::Command& record) override { return UpdateCommandWithDetail(record, ""); }

  Error UpdateCommandWithDetail(models::Command& record, const std::string& detail) override {
    const models::CommandState wanted = record.State.value_or("");
    models::CommandState previous;
    std::shared_ptr<deviceportal::Client> reporter;
    {
      std::lock_guard lock(mutex);
      auto it = history.find(record.Id);
      if (it == history.end()) return Error(Code::NotExist, record.Id + " not found in History");
      previous = it->second.CommandStatus;
      reporter = client;
    }
    Error reported = reporter ? reporter->UpdateCmdStatus(record.Id, wanted, detail)
                              : Error(Code::Remote, "no device portal client");
    if (reported && reported.message() != "404") {
      record.State = previous;
      diagnostics::New().DiagnosticsError("", "0B0F0112", diagnosticCodes::kInternalUseOnly,
                                          "detail: " + detail + ", error: " + reported.message());
      return reported;
    }
    diagnostics::New().DiagnosticsInfo(
        "", "0B0A010B", diagnosticCodes::kInternalUseOnly,
        "detail: " + (detail.empty() ? "command: " + record.CommandType + ", new state: " + wanted : detail));
    std::optional<models::HistoryEntry> accepted;
    if (wanted == "ACCEPTED" && previous != "ACCEPTED") {
      std::lock_guard lock(mutex);
      auto it = history.find(record.Id);
      if (it != history.end()) {
        accepted = it->second;
        accepted->CommandStatus = wanted;
      }
    }
    // Queued first, outside the lock: waits while the queue is full. A
    // closed queue (the device stopped) leaves the command accepted in the
    // history for the next start.
    if (accepted && commandChannel) (void)commandChannel->Push(*accepted);
    {
      std::lock_guard lock(mutex);
      auto it = history.find(record.Id);
      if (it != history.end()) it->second.CommandStatus = wanted;
    }
    // Stored after the lock is released.
    if (storeCommandsTrigger) storeCommandsTrigger();
    return reported;
  }

  void SetClient(std::shared_ptr<deviceportal::Client> reporter) override {
    std::lock_guard lock(mutex);
    client = std::move(reporter);
  }

  // Fetches until the portal has no pending command left. A command offered
  // again within the same pass ends it, so a portal that keeps offering one
  // command cannot hold the status loop; the next pass admits it anew.
  void CheckForNewCommands() override {
    std::shared_ptr<deviceportal::Client> reporter;
    {
      std::lock_guard lock(mutex);
      reporter = client;
    }
    if (!reporter) return;
    std::set<std::string> offered;
    while (auto command = reporter->GetPendingCommand()) {
      if (!offered.insert(command->Id).second) return;
      if (Error e = AddCommand(*command)) {
        diagnostics::New().DiagnosticsError("", "0B0F0103", diagnosticCodes::kInternalUseOnly, "error: " + e.message());
      }
    }
  }

  void AddSupportedCommand(const std::string& type) override {
    std::lock_guard lock(mutex);
    if (std::find(supportedCommands.begin(), supportedCommands.end(), type) != supportedCommands.end()) return;
    supportedCommands.push_back(type);
    commandPolicies.emplace(type, models::kActionAskUser);
  }

  std::vector<models::Policy> GetCommandPolicies() override {
    std::shared_ptr<AppCommands> appProxy = proxy();
    std::vector<models::Policy> fromProxy;
    if (appProxy) fromProxy = appProxy->GetCommandPolicies();
    std::lock_guard lock(mutex);
    std::vector<models::Policy> list;
    for (const auto& [type, action] : commandPolicies) list.push_back({type, action});
    // App commands become settable once the proxy names them.
    for (const auto& p : fromProxy) {
      if (commandPolicies.count(p.CommandType) != 0) continue;
      commandPolicies.emplace(p.CommandType, p.CommandAction);
      list.push_back(p);
    }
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

  // The map is shared with the status loop, the executer and the REST
  // tasks: it is handed out together with the control's lock.
  HistoryMap GetCommandHistoryMap() override { return HistoryMap(std::unique_lock(mutex), history); }

  void SetRdaProxy(std::shared_ptr<AppCommands> appProxy) override {
    std::lock_guard lock(mutex);
    rdaproxy = std::move(appProxy);
  }

 private:
  static bool isBuiltIn(const std::string& type) {
    const auto& builtIn = builtInTypes();
    return std::find(builtIn.begin(), builtIn.end(), type) != builtIn.end();
  }

  std::shared_ptr<AppCommands> proxy() {
    std::lock_guard lock(mutex);
    return rdaproxy;
  }

  models::CommandState policyCheckLocked(const std::string& type) {
    auto it = commandPolicies.find(type);
    if (it == commandPolicies.end()) it = commandPolicies.emplace(type, models::kActionAskUser).first;
    if (it->second == models::kActionAccept) return "ACCEPTED";
    if (it->second == models::kActionReject) return "REJECTED";
    return "TRANSMITTED";
  }

  const std::string deviceID;
  std::map<std::string, models::HistoryEntry> history;
  std::shared_ptr<deviceportal::Client> client;
  std::shared_ptr<AppCommands> rdaproxy;
  const std::shared_ptr<CommandQueue> commandChannel;
  std::function<void()> storeCommandsTrigger;
  std::mutex mutex;  // history, client, proxy, supported commands and policies
  std::vector<std::string> supportedCommands;
  std::map<std::string, models::CommandAction> commandPolicies;
};

class commandControlManagerImpl final : public CommandControlManager {
 public:
  explicit commandControlManagerImpl(repository::Repository& repository) : repository(repository) {}

  ~commandControlManagerImpl() override {
    storeCommandsChannel.close();
    if (storageTask.joinable()) storageTask.join();
  }

  CommandControl* AddCommandControl(const std::string& deviceId, std::shared_ptr<deviceportal::Client> client,
                                    std::shared_ptr<CommandQueue> commandQueue) override {
    if (deviceId.empty()) return nullptr;
    // The device's stored history comes with its control: the device resumes
    // from it when it starts, before the manager's own start.
    std::vector<models::HistoryEntry> stored;
    if (repository.GetCommandHistory(stored)) stored.clear();
    std::lock_guard lock(mutex);
    auto& slot = commandControls[deviceId];
    // A replaced control stays alive: callers may still hold it.
    if (slot) retired.push_back(std::move(slot));
    slot = std::make_unique<commandControlImpl>(deviceId, std::move(client), std::move(commandQueue),
                                                [this] { signalStorage(); });
    auto map = slot->GetCommandHistoryMap();
    for (const auto& entry : stored) {
      if (entry.DeviceID == deviceId) (*map)[entry.Id] = entry;
    }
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

  Error AddNewCommand(const models::HistoryEntry& entry) override {
    const std::string selector = entry.DeviceID.substr(0, entry.DeviceID.find('#'));
    CommandControl* control = GetCommandControl(selector);
    if (!control) return Error(Code::NotExist, "no command control found for " + quoted(entry.DeviceID));
    if (control->GetCommandHistoryMap()->count(entry.Id) != 0) {
      return Error(Code::Invalid,
                   "command cannot be added " + quoted("command with id '" + entry.Id + "' already exists"));
    }
    if (!entry.ResponseCommand) return Error(Code::Invalid, "command without content");
    if (Error e = control->AddCommand(*entry.ResponseCommand)) return e;
    return storeCommands();
  }

  Error UpdateCommand(models::Command& record) override {
    CommandControl* control = GetCommandControl(record.DeviceId);
    if (!control) return Error(Code::NotExist, "commandControl '" + record.DeviceId + "' not found");
    if (Error e = control->UpdateCommand(record)) return e;
    return storeCommands();
  }

  std::vector<models::Command> GetCommands() override {
    std::lock_guard lock(mutex);
    std::vector<models::Command> list;
    for (const auto& [id, control] : commandControls) {
      auto entries = control->GetCommandHistory();
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) list.push_back(it->ConvertCommandObject());
    }
    return list;
  }

  std::optional<models::Command> GetCommand(const std::string& commandId) override {
    for (auto& command : GetCommands()) {
      if (command.Id == commandId) return command;
    }
    return std::nullopt;
  }

  // The supported types of a device's control; none for an unknown device.
  std::optional<std::vector<std::string>> GetSupportedCommands(const std::string& deviceId) {
    std::lock_guard lock(mutex);
    auto* control = find(deviceId);
    if (!control) return std::nullopt;
    return control->GetSupportedCommands();
  }

  Error Init() override {
    std::vector<models::HistoryEntry> entries;
    std::lock_guard lock(mutex);
    // A history that cannot be read counts as empty; the file stays as it is.
    if (!repository.GetCommandHistory(entries)) {
      for (const auto& entry : entries) {
        if (auto* control = find(entry.DeviceID)) (*control->GetCommandHistoryMap())[entry.Id] = entry;
      }
    }
    std::map<std::string, std::vector<models::Policy>> stored;
    // None stored counts as none.
    if (repository.GetCommandPolicies(stored)) stored.clear();
    // Every device is tried; the answer names all that failed.
    Error first;
    std::string texts;
    for (const auto& [deviceId, policies] : stored) {
      // As SetCommandPolicies: a device set in full stores the policies.
      Error e = setLocked(deviceId, policies);
      if (!e) e = storeLocked();
      if (!e) continue;
      if (!first) first = e;
      if (!texts.empty()) texts += ' ';
      texts += e.message();
    }
    startStorage();
    if (!first) return {};
    return Error(first.code(), "[" + texts + "]", first.sysErrno());
  }

 private:
  // Stores the history once for each signal, until the queue is closed.
  void runStoreageGuard() {
    while (storeCommandsChannel.receive()) {
      if (Error e = storeCommands()) std::printf("Error storing commands %s\n", e.message().c_str());
    }
  }

  // Called with the manager's lock held.
  void startStorage() {
    if (storageTask.joinable()) return;
    storageTask = std::thread([this] { runStoreageGuard(); });
    storageStarted.store(true);
  }

  // A state change waits until the storage task takes its signal. Before
  // the task runs (the start may never come when a device failed), the
  // change stores the history itself rather than wait for ever; a later
  // store writes the whole history again.
  void signalStorage() {
    if (storageStarted.load()) return storeCommandsChannel.send();
    (void)storeCommands();
  }

  Error storeCommands() {
    std::vector<models::HistoryEntry> all;
    {
      std::lock_guard lock(mutex);
      for (const auto& [id, control] : commandControls) {
        auto entries = control->GetCommandHistory();
        all.insert(all.end(), entries.begin(), entries.end());
      }
    }
    std::lock_guard writing(storeMutex);
    return repository.StoreCommandHistory(all);
  }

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
        // The copy set back is stored like any other setting of policies.
        for (const auto& old : copy) {
          if (Error back = control->SetCommandPolicy(old)) return back;
        }
        if (Error stored = storeLocked()) return stored;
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

  std::map<std::string, std::unique_ptr<CommandControl>> commandControls;
  repository::Repository& repository;
  signalQueue storeCommandsChannel;
  std::mutex mutex;  // the control table
  std::mutex storeMutex;  // one writer of commandhistory.yaml at a time
  std::vector<std::unique_ptr<CommandControl>> retired;
  std::atomic<bool> storageStarted{false};
  std::thread storageTask;  // started by Init, under `mutex`
};

}  // namespace

std::unique_ptr<CommandControlManager> NewCommandControlManager(repository::Repository& repository) {
  return std::make_unique<commandControlManagerImpl>(repository);
}

}  // namespace orvanet::commandmanager
