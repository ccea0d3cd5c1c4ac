#include "comm/osci/app_mgr.h"

#include "comm/osci/osci_persistent_mng.h"
#include "comm/osci/osci_storage.h"

#include <pthread.h>

#include <chrono>
#include <thread>
#include <vector>

#include "comm/osci/osci_callable.h"
#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_instances_mng.h"
#include "comm/osci/provider_mgr.h"
#include "oscilloscope/oscimngs/appMng/app_mgr_pass.h"

// Test programs hold or count the passes through this (it answers whether
// it paused for the manager) and hear of a manager's end; the product
// defines it nowhere.
extern "C" bool sigscope_mgr_pass_pause(const void* app, bool gone) __attribute__((weak));

namespace comm::osci {

AppMgr::AppMgr() = default;

AppMgr::~AppMgr() {
  stop();
  if (sigscope_mgr_pass_pause != nullptr) sigscope_mgr_pass_pause(this, true);
  m_persistentMng.reset();
  m_storage.reset();
  m_providerMgr.reset();
  m_instMng.reset();
  m_chanPool.reset();
}

OsciResult AppMgr::init(IOsciComponent* component) {
  OSCI_TRACE_MSG("AppMgr::init()");
  if (component == nullptr) return ERR_OSCI_NULLPTR;
  m_component = component;
  m_chanPool = std::make_shared<OsciChannelPool>(component);
  m_instMng = std::make_shared<OsciInstancesMng>(component, m_chanPool);
  m_storage = std::make_shared<OsciStorage>(m_instMng);
  // The persistence manager's own client; it deletes it.
  comm::datalayer::IClient* client = nullptr;
  if (auto* factory = component->getDataLayer()) client = factory->createClient("inproc:///tmp/datalayer/frontend");
  auto persistent =
      std::make_unique<OsciPersistentMng>(m_instMng, client, component->getPersistenceHelper(), m_storage);
  persistent->setOsciCmpIf(component);
  {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    m_persistentMng = std::move(persistent);
  }
  m_providerMgr = std::make_shared<ProviderMgr>();
  m_providerMgr->init(component, m_instMng);
  return OSCI_OK;
}

bool AppMgr::enterWorker() {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  if (!m_workersOpen) return false;
  ++m_workers;
  return true;
}

void AppMgr::leaveWorker() {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  if (m_workers > 0) --m_workers;
  m_workerDone.notify_all();
}

void AppMgr::waitForWorkers() {
  std::unique_lock<std::mutex> lock(m_workerMutex);
  m_workersOpen = false;
  m_workerDone.wait(lock, [this] { return m_workers == 0; });
}

bool AppMgr::workersOpen() {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  return m_workersOpen;
}

OsciResult AppMgr::start() {
  {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    m_workersOpen = true;
  }
  m_running.store(false);
  if (m_providerMgr) {
    // Instances a client makes once the provider serves are newer than the
    // saved files: the restore replaces only those there were before.
    const std::vector<std::string> before = m_instMng ? m_instMng->getInstances() : std::vector<std::string>();
    if (!m_providerMgr->run()) return ERR_PROVIDER_NOT_RUNNING;
    // Saved intervals are checked against the callable's cycle: while the
    // scheduler has created the callable but not yet told it its task, a
    // worker restores once it has (or after the wait); stop ends the wait.
    if (cycleTimePending() && enterWorker()) {
      std::thread([this, before] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_cycleWait.load());
        while (cycleTimePending() && std::chrono::steady_clock::now() < end && workersOpen())
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (workersOpen()) restore(before);
        leaveWorker();
      }).detach();
    } else {
      restore(before);
    }
    m_running.store(true);
  }
  if (!m_thread) {
    m_thread = std::make_unique<std::thread>([this] { loop(); });
    pthread_setname_np(m_thread->native_handle(), "osci.mgr");
  }
  return OSCI_OK;
}

OsciResult AppMgr::stop() {
  // Workers answer through the provider: they end before it does.
  waitForWorkers();
  m_running.store(false);
  if (m_thread) {
    if (m_thread->joinable()) m_thread->join();
    m_thread.reset();
    if (m_providerMgr) m_providerMgr->stop();
  }
  // An export still sending uses the component and this library.
  waitForExports();
  std::unique_ptr<OsciPersistentMng> gone;
  {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    gone = std::move(m_persistentMng);
  }
  return OSCI_OK;
}

OsciResult AppMgr::deinit() {
  waitForWorkers();
  // Another holder keeps the provider alive.
  if (m_providerMgr.use_count() == 1) m_providerMgr.reset();
  return OSCI_OK;
}

void AppMgr::waitForExports() {
  if (!m_instMng) return;
  for (const auto& name : m_instMng->getInstances()) {
    std::shared_ptr<IOsciInstance> instance;
    if (m_instMng->getInstanceIf(name, instance) != OSCI_OK) continue;
    if (auto concrete = std::dynamic_pointer_cast<OsciInstance>(instance)) concrete->waitExports();
  }
}

void AppMgr::updateAppState() {
  if (m_instMng) m_instMng->updateInstMngState();
}

void AppMgr::stopApp() {
  if (m_instMng) m_instMng->stopAllInstance();
}

void AppMgr::pause() {
  if (sigscope_mgr_pass_pause != nullptr && sigscope_mgr_pass_pause(this, false)) return;
  // Goes on after a signal for the time left.
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool AppMgr::cycleTimePending() {
  auto factory = m_component != nullptr ? m_component->getCallableFactory() : nullptr;
  auto callable = factory ? factory->getCallable() : nullptr;
  return callable && !callable->isSchCycleTimeKnown();
}

// Restores the configuration of the default folder; 2 means none saved.
void AppMgr::restore(const std::vector<std::string>& replaced) {
  if (m_persistentMng) {
    const OsciResult restored = m_persistentMng->restoreAfterBoot(replaced);
    if (restored != OSCI_OK && restored != OSCI_OK_NO_FILE)
      OSCI_DIAG(0x100F0009, 0x0C310394, OSCI_ENTITY, "Restore error with:0x%x after boot ", static_cast<unsigned>(restored));
  }
}

void AppMgr::loop() {
  while (m_running.load()) {
    runPass();
    pause();
    updateAppState();
    if (m_chanPool) m_chanPool->sendRTdiagnosis();
  }
}

}  // namespace comm::osci
