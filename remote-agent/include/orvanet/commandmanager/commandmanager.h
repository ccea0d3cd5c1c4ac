#pragma once

// Command controls, one per device, and the command manager over them.
// This part holds the supported command types and the command policies.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/deviceportal/client.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/commandrecord.h"
#include "orvanet/models/policy.h"
#include "orvanet/repository/repository.h"

namespace orvanet::rdaproxy {
class AppHandler;
}  // namespace orvanet::rdaproxy

namespace orvanet::commandmanager {

inline constexpr std::size_t kCommandQueueSize = 100;

// Bounded queue of accepted commands, made by the device manager for each
// device: the command control fills it, the device's executer reads it.
// Push waits for room, gives up once the queue is closed.
class CommandQueue {
 public:
  explicit CommandQueue(std::size_t bound = kCommandQueueSize) : bound(bound) {}
  bool Push(const models::HistoryEntry& command);
  // False once closed and drained.
  bool Pop(models::HistoryEntry& command);
  void Close();
  void Reopen();

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<models::HistoryEntry> items;
  std::size_t bound;
  bool closed = false;
};

// Access to a control's history map: the control's lock is held while the
// access lives, so entries are read and added while no other task changes
// the map. Call no other operation of the same control meanwhile.
class HistoryMap {
 public:
  HistoryMap(std::unique_lock<std::mutex> lock, std::map<std::string, models::HistoryEntry>& map)
      : lock(std::move(lock)), map(&map) {}
  std::map<std::string, models::HistoryEntry>& operator*() const { return *map; }
  std::map<std::string, models::HistoryEntry>* operator->() const { return map; }

 private:
  std::unique_lock<std::mutex> lock;
  std::map<std::string, models::HistoryEntry>* map;
};

// The remote-access proxy as the control asks it about app commands.
class AppCommands {
 public:
  virtual ~AppCommands() = default;
  // One policy ("ASK_USER") per app command type.
  virtual std::vector<models::Policy> GetCommandPolicies() = 0;
  virtual errors::Error HasCommand(const std::string& target, const std::string& commandType, bool& has) = 0;
  // The handler of an app whose commands hold the command type.
  virtual errors::Error GetAppHandlerFromCommand(const std::string& commandType,
                                                 std::shared_ptr<rdaproxy::AppHandler>& handler) = 0;
};

class CommandControl {
 public:
  virtual ~CommandControl() = default;
  // Admits a pending command through the device's policies.
  virtual errors::Error AddCommand(const models::InternalResponseCommandForDevice& pending) = 0;
  // A new type without a policy gets "ASK_USER".
  virtual void AddSupportedCommand(const std::string& type) = 0;
  // Admits the portal's pending commands until it has none left.
  virtual void CheckForNewCommands() = 0;
  // Oldest first.
  virtual std::vector<models::HistoryEntry> GetCommandHistory() = 0;
  // The history map itself; callers add entries to it directly.
  virtual HistoryMap GetCommandHistoryMap() = 0;
  // Sorted by command type.
  virtual std::vector<models::Policy> GetCommandPolicies() = 0;
  virtual std::vector<std::string> GetSupportedCommands() = 0;
  // None refuses every state change; the control keeps the client alive
  // while it reports.
  virtual void SetClient(std::shared_ptr<deviceportal::Client> client) = 0;
  // App commands go through this proxy; none refuses them. The proxy must
  // not call back into the control while the control asks it.
  virtual void SetRdaProxy(std::shared_ptr<AppCommands> proxy) = 0;
  virtual errors::Error SetCommandPolicy(const models::Policy& policy) = 0;
  // UpdateCommandWithDetail with an empty detail.
  virtual errors::Error UpdateCommand(models::Command& record) = 0;
  // Reports the record's state to the portal, then keeps it.
  virtual errors::Error UpdateCommandWithDetail(models::Command& record, const std::string& detail) = 0;
};

class CommandControlManager {
 public:
  virtual ~CommandControlManager() = default;
  // None for an empty id; replaces a control of the same id. Commands that
  // become "ACCEPTED" go to `commandQueue` (none: they are not queued).
  virtual CommandControl* AddCommandControl(const std::string& deviceId, std::shared_ptr<deviceportal::Client> client,
                                            std::shared_ptr<CommandQueue> commandQueue) = 0;
  // A command made by the REST API; the device id before "#" selects the control.
  virtual errors::Error AddNewCommand(const models::HistoryEntry& entry) = 0;
  virtual std::optional<models::Command> GetCommand(const std::string& commandId) = 0;
  virtual CommandControl* GetCommandControl(const std::string& deviceId) = 0;
  virtual std::optional<std::vector<models::Policy>> GetCommandPolicies(const std::string& deviceId) = 0;
  // Every device's history newest first, converted to command records.
  virtual std::vector<models::Command> GetCommands() = 0;
  // Restores the stored history and policies of the known controls.
  virtual errors::Error Init() = 0;
  // All or nothing; the policies of all devices are stored on success.
  virtual errors::Error SetCommandPolicies(const std::string& deviceId, const std::vector<models::Policy>& policies) = 0;
  virtual errors::Error UpdateCommand(models::Command& record) = 0;
};

// The repository must outlive the manager.
std::unique_ptr<CommandControlManager> NewCommandControlManager(repository::Repository& repository);

}  // namespace orvanet::commandmanager
