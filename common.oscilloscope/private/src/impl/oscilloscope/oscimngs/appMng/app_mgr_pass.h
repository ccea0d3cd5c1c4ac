#pragma once
// One pass of the manager thread: every instance whose state machine takes
// the periodic event gets a worker of its own, and the pass ends when all
// of them have. Inline, so that the programs that drive passes themselves
// reach it without the library exporting it.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_config.h"
#include "comm/osci/osci_instance.h"
#include "comm/osci/osci_instances_mng.h"

namespace comm::osci {

inline void AppMgr::runPass() {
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
        workers.emplace_back(&IOsciInstance::executeCmdEventStaMch, instance, OSCI_CMD_NO_EVENT);
    }
  }
  for (auto& worker : workers) worker.join();
}

}  // namespace comm::osci
