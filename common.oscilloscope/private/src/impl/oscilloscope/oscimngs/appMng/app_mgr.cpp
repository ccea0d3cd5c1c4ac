#include "comm/osci/app_mgr.h"

#include <pthread.h>

#include <vector>

#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_instances_mng.h"

namespace comm::osci {

AppMgr::~AppMgr() {
  stop();
  m_instMng.reset();
  m_chanPool.reset();
  delete m_client;
}

OsciResult AppMgr::init(IOsciComponent* component) {
  OSCI_TRACE_MSG("AppMgr::init()");
  if (component == nullptr) return ERR_OSCI_NULLPTR;
  m_component = component;
  m_chanPool = std::make_shared<OsciChannelPool>(component);
  m_instMng = std::make_shared<OsciInstancesMng>(component, m_chanPool);
  // The persistence manager, the storage configuration and the node
  // provider join here; until then the client waits for them.
  if (auto* factory = component->getDataLayer()) m_client = factory->createClient("inproc:///tmp/datalayer/frontend");
  return OSCI_OK;
}

OsciResult AppMgr::start() {
  m_running.store(false);
  // No node provider yet: nothing to run and nothing to restore.
  m_running.store(true);
  if (!m_thread) {
    m_thread = std::make_unique<std::thread>([this] { loop(); });
    pthread_setname_np(m_thread->native_handle(), "osci.mgr");
  }
  return OSCI_OK;
}

OsciResult AppMgr::stop() {
  m_running.store(false);
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake.notify_all();
  }
  if (m_thread) {
    if (m_thread->joinable()) m_thread->join();
    m_thread.reset();
  }
  return OSCI_OK;
}

OsciResult AppMgr::deinit() { return OSCI_OK; }

void AppMgr::updateAppState() {
  if (m_instMng) m_instMng->updateInstMngState();
}

void AppMgr::stopApp() {
  if (m_instMng) m_instMng->stopAllInstance();
}

void AppMgr::pause() {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  m_wake.wait_for(lock, std::chrono::milliseconds(m_pause.load()), [this] { return !m_running.load(); });
}

void AppMgr::runPass() {
  std::vector<std::thread> workers;
  if (m_instMng) {
    for (const auto& name : m_instMng->getInstances()) {
      std::shared_ptr<IOsciInstance> instance;
      if (m_instMng->getInstanceIf(name, instance) != OSCI_OK) continue;
      std::shared_ptr<IOsciConfig> cfg;
      std::shared_ptr<IOsciStateMachine> state;
      std::shared_ptr<IOsciBufferCfg> buffer;
      if (!instance || instance->getInstCfgIf(cfg) != OSCI_OK || instance->getStateMachineIf(state) != OSCI_OK ||
          !cfg || !state || cfg->getBuffCfgIf(buffer) != OSCI_OK || !buffer)
        break;
      const BufferTypeEnum type = buffer->getBuffType();
      const OsciStateEnum opstate = state->getOPstate();
      if (instance->isValidNOEventStaMchCheck(type, opstate))
        workers.emplace_back([instance] { instance->executeCmdEventStaMch(OSCI_CMD_NO_EVENT); });
    }
  }
  for (auto& worker : workers) worker.join();
  m_passes.fetch_add(1);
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
