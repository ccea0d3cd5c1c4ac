/*
 * Passes the data layer framework's "started" event on to registered listeners and remembers its
 * count. The service setter registers the address of m_eventFunction with the framework, the
 * framework calls back into onEvent, and the resetter withdraws the same address. The listener
 * list has its own mutex because registrations may come while an event is handled.
 */
#include "plc/system/framework_event_handler.h"

#include "plc/system/rt_trace.h"

namespace plc::system {

namespace fw = comm::datalayer::framework;

std::atomic<unsigned int> FrameworkEventHandler::m_cntEventFrameworkStarted{0};

FrameworkEventHandler::FrameworkEventHandler() : m_eventFunction(createDlFrameworkEventCallback()) {}

FrameworkEventHandler::~FrameworkEventHandler() = default;

fw::FrameworkEventFunction FrameworkEventHandler::createDlFrameworkEventCallback() {
  return [this](fw::FrameworkEvent event, unsigned int count) { onEvent(event, count); };
}

// Nothing is held while the listeners run: a listener may withdraw the
// service or register another one. The copy keeps a registration that
// comes in meanwhile from changing the list under the walk.
void FrameworkEventHandler::onEvent(fw::FrameworkEvent event, unsigned int count) {
  if (event != fw::FRAMEWORK_EVENT_STARTED) {
    PLC_TRACE_MESSAGE("Datalayer framework event '%u' received '%u' times", static_cast<unsigned>(event), count);
    return;
  }
  PLC_TRACE_MESSAGE("Datalayer framework event 'FRAMEWORK_EVENT_STARTED' received '%u' times", count);
  std::vector<Listener*> listeners;
  {
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    listeners = m_listeners;
  }
  for (Listener* listener : listeners)
    if (listener != nullptr && *listener) (*listener)(count);
  // Stored after the listeners have run, so isFramworkStarted does not become true during the
  // first round of calls.
  m_cntEventFrameworkStarted.store(count);
}

int32_t FrameworkEventHandler::setServiceDatalayerFramework(const fw::IFramework* framework) {
  PLC_TRACE_MESSAGE("Register event callback 'FRAMEWORK_EVENT_STARTED' at datalayer framework");
  // Filled before registration, because the framework receives a pointer to this member and may
  // call it from then on. The handler must not move or die while registered.
  m_eventFunction = createDlFrameworkEventCallback();
  if (framework == nullptr || framework->registerEventCallback == nullptr) return -1;
  return framework->registerEventCallback(framework->handle, fw::FRAMEWORK_EVENT_STARTED, &m_eventFunction);
}

int32_t FrameworkEventHandler::resetServiceDatalayerFramework(const fw::IFramework* framework) {
  PLC_TRACE_MESSAGE("Unregister event callback 'FRAMEWORK_EVENT_STARTED' at datalayer framework");
  if (framework == nullptr || framework->unregisterEventCallback == nullptr) return -1;
  // Passes the same address as the registration, which is how the callback is identified.
  return framework->unregisterEventCallback(framework->handle, &m_eventFunction);
}

// Keeps only the pointer, so the listener must live as long as events can arrive. One registered
// twice is called twice.
void FrameworkEventHandler::registerToFrameworkStarted(Listener* listener) {
  std::lock_guard<std::mutex> lock(m_listenersMutex);
  m_listeners.push_back(listener);
}

bool FrameworkEventHandler::isFramworkStarted() { return m_cntEventFrameworkStarted.load() != 0; }

}  // namespace plc::system
