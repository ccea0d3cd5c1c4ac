#pragma once
// Connects the PLC system to the data-layer framework service: registers
// for its "started" event and passes each report on to whoever registered
// with the handler.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "comm/datalayer/framework/i_framework.h"

namespace plc::system {

class FrameworkEventHandler {
 public:
  using Listener = std::function<void(unsigned int)>;

  FrameworkEventHandler();
  virtual ~FrameworkEventHandler();
  FrameworkEventHandler(const FrameworkEventHandler&) = delete;
  FrameworkEventHandler& operator=(const FrameworkEventHandler&) = delete;

  comm::datalayer::framework::FrameworkEventFunction createDlFrameworkEventCallback();
  int32_t setServiceDatalayerFramework(const comm::datalayer::framework::IFramework* framework);
  int32_t resetServiceDatalayerFramework(const comm::datalayer::framework::IFramework* framework);
  // The function stays owned by the caller and must outlive the handler.
  void registerToFrameworkStarted(Listener* listener);
  static bool isFramworkStarted();

 private:
  [[gnu::visibility("hidden")]] void onEvent(comm::datalayer::framework::FrameworkEvent event, unsigned int count);

  std::mutex m_listenersMutex;
  std::vector<Listener*> m_listeners;
  comm::datalayer::framework::FrameworkEventFunction m_eventFunction;
  static std::atomic<unsigned int> m_cntEventFrameworkStarted;
};

}  // namespace plc::system
