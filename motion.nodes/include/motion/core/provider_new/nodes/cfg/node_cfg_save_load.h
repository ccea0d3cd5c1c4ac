#pragma once
// The trigger nodes of saving and loading: a create starts a worker that
// calls the backup and restore manager and answers from there.
//
// Workers stay joinable in one registry: the provider's stop and the
// manager's destruction wait for them, so none answers into a deleted
// provider or calls a deleted manager. Their number is bounded; a create
// beyond it is refused at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "motion/core/recursive_timed_mutex.h"

namespace motion::core::provider_new {

class SaveLoadWorkers {
 public:
  static SaveLoadWorkers& instance();
  // False (nothing started) when `limit` workers are already running.
  bool start(const char* threadName, std::function<void()> body);
  // Waits until no worker runs.
  void waitAll();
  // The host's bound on workers running at once (default 8).
  void setLimit(std::size_t limit);

 private:
  // Tests lower the bound and the lock's wait and count the running workers.
  friend struct SaveLoadTestAccess;
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  [[gnu::visibility("hidden")]] void reapLocked(std::list<Worker>& finished);
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::list<Worker> m_workers;
  std::size_t m_limit = 8;
};

using RecursiveTimedMutex = motion::core::RecursiveTimedMutex;

// The lock of every manager call of the workers, and how long a worker
// waits for it before it answers DL_TIMEOUT.
struct SaveLoadLock {
  static RecursiveTimedMutex& mutex();
  [[gnu::visibility("hidden")]] static std::chrono::milliseconds getWait();

 private:
  friend struct SaveLoadTestAccess;
  static std::atomic<std::int64_t> s_waitMs;
};

class NodeCfgSaveAndLoad : public NodeCfgBase {
 public:
  enum SaveLoadOperation : std::uint32_t {
    SaveObject = 0,
    LoadObject = 1,
    SaveSystem = 2,
    LoadSystem = 3,
    SaveMotion = 4,
    LoadMotion = 5,
  };
  NodeCfgSaveAndLoad(IProviderMgr* providerMgr, SaveLoadOperation operation, const MetaDataInfo& info);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static void extractPathFromVariant(const Variant* data, std::string& path);
  static void doOperation(IBackupRestoreMgr* manager, SaveLoadOperation operation, const std::string& name,
                          ObjectType type, const std::string& prefix, const std::string& path,
                          const ResponseCallback& callback);

 private:
  SaveLoadOperation m_operation;
};

class NodeCfgTaoLoadSave : public NodeCfgBase {
 public:
  enum PersistanceOperation : std::uint32_t {
    SaveMotion = 0,
    LoadMotion = 1,
    SaveObject = 2,
    LoadObject = 3,
    SaveSystem = 4,
    LoadSystem = 5,
  };
  NodeCfgTaoLoadSave(IProviderMgr* providerMgr, PersistanceOperation operation, const MetaDataInfo& info);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static void doOperation(IBackupRestoreMgr* manager, PersistanceOperation operation, const Variant& param,
                          const std::string& name, ObjectType type, const std::string& prefix,
                          const ResponseCallback& callback);
  // The one lock of the manager calls of every save and load worker.
  static RecursiveTimedMutex s_loadSaveMutex;

 private:
  PersistanceOperation m_operation;
};

class NodeCfgMakePersistent : public NodeCfgBase {
 public:
  explicit NodeCfgMakePersistent(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static void doOperation(IBackupRestoreMgr* manager, const Variant& param, const std::string& name,
                          const ResponseCallback& callback);
};

}  // namespace motion::core::provider_new
