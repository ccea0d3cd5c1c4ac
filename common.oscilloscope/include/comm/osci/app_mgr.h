#pragma once
// The application manager: builds and owns the object graph below the
// component and runs the manager thread "osci.mgr", whose passes give every
// instance its periodic step.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/osci/osci_result.h"
#include "comm/osci/osci_persistent_mng.h"
#include "comm/osci/osci_storage.h"

namespace comm::osci {

class IOsciComponent;
class OsciChannelPool;
class IOsciInstancesMng;
class ProviderMgr;

class IOsciStorage;

class AppMgr {
 public:
  AppMgr();
  virtual ~AppMgr();
  AppMgr(const AppMgr&) = delete;
  AppMgr& operator=(const AppMgr&) = delete;

  virtual OsciResult init(IOsciComponent* component);
  virtual OsciResult start();
  virtual OsciResult stop();
  virtual OsciResult deinit();
  virtual IOsciComponent* getComponentIf() { return m_component; }
  // Set by init only, before the manager is visible to other threads.
  virtual std::shared_ptr<OsciChannelPool> getChanPoolIf() { return m_chanPool; }
  virtual std::shared_ptr<IOsciInstancesMng> getInstMngIf() { return m_instMng; }
  // The provider's thread may ask while stop takes it away.
  virtual IOsciPersistentMng* getPersistentMngIf() {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    return m_persistentMng.get();
  }
  virtual std::shared_ptr<IOsciStorage> getStorageIf() { return m_storage; }
  virtual void updateAppState();
  virtual void stopApp();

 private:
  // Load and save workers (and the restore after boot while it waits for
  // the callable's cycle) run detached and use the persistence manager
  // until they have answered: each enters before it is started and leaves
  // after its answer; stop and deinit close the gate and wait for them.
  // The nodes that start such workers reach the gate through this.
  friend struct WorkerGate;
  [[gnu::visibility("hidden")]] bool enterWorker();
  [[gnu::visibility("hidden")]] void leaveWorker();
  // Test programs set the pass pause and the restore's wait for the cycle,
  // drive passes and look at the thread's state through this.
  friend struct AppMgrProbe;
  // One pass of the manager thread's loop (inline, in the library's own
  // header of it).
  [[gnu::visibility("hidden")]] void runPass();
  [[gnu::visibility("hidden")]] void loop();
  [[gnu::visibility("hidden")]] void pause();
  [[gnu::visibility("hidden")]] bool cycleTimePending();
  [[gnu::visibility("hidden")]] void restore(const std::vector<std::string>& replaced);
  [[gnu::visibility("hidden")]] void waitForWorkers();
  // Returns once no instance has an export running.
  [[gnu::visibility("hidden")]] void waitForExports();
  [[gnu::visibility("hidden")]] bool workersOpen();

  IOsciComponent* m_component = nullptr;
  std::shared_ptr<OsciChannelPool> m_chanPool;
  std::shared_ptr<IOsciInstancesMng> m_instMng;
  std::shared_ptr<ProviderMgr> m_providerMgr;
  std::unique_ptr<OsciPersistentMng> m_persistentMng;
  std::shared_ptr<IOsciStorage> m_storage;
  std::atomic<bool> m_running{false};
  // How long the restore after boot waits for the scheduler to tell the
  // callable its cycle, which the saved intervals are checked against.
  std::atomic<int64_t> m_cycleWait{5000};
  std::unique_ptr<std::thread> m_thread;
  std::mutex m_workerMutex;
  std::condition_variable m_workerDone;
  size_t m_workers = 0;
  bool m_workersOpen = true;
};

}  // namespace comm::osci
