// The system handler bundle: drives the scheduler bundle's states, starts
// the way to the target state when the host reports its bundles started and
// switches to EXIT when it stops.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "fw/host_services.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "platform/syshandler/config_file.h"
#include "platform/syshandler/system_handler.h"
#include "platform/syshandler/system_nodes.h"

namespace {

namespace sh = common::systemhandler;
using platform::syshandler::SystemHandler;

class HandlerComponent : public sh::ISystemState2, public sh::ICpuCores {
 public:
  explicit HandlerComponent(fw_bundle_context* context) : m_context(context) {}
  // The framework property "platform.systemhandler.config" names the file
  // of the target state, the core sets and the device values; a bad file
  // fails the start.
  int init() {
    const char* path = nullptr;
    if (bundleContext_getProperty(m_context, "platform.systemhandler.config", &path) != FW_OK || path == nullptr)
      return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string error;
    if (!platform::syshandler::readConfig(path, m_config, m_device, error)) {
      std::fprintf(stderr, "system handler: %s\n", error.c_str());
      return 1;
    }
    // The scheduler may have been set before: the handler starts over with
    // the configuration (nothing has reached it yet).
    makeHandler();
    return 0;
  }
  // Both required services are set before start and stay until after stop.
  int start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_handler || m_factory == nullptr) return 1;
    m_provider = m_factory->createProvider3("ipc://");
    if (m_provider == nullptr) return 1;
    m_nodes = std::make_unique<platform::syshandler::SystemNodes>(*m_handler, m_device);
    if (m_nodes->registerAt(*m_provider) != DL_OK || m_provider->start() != DL_OK) return 1;
    return 0;
  }
  int stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_provider != nullptr) {
      m_provider->stop();
      if (m_nodes) m_nodes->unregisterAt(*m_provider);
      delete m_provider;
      m_provider = nullptr;
    }
    m_nodes.reset();
    return 0;
  }
  void setFactory(comm::datalayer::IDataLayerFactory4* factory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_factory = factory;
  }
  // EXIT only when the bundle goes, not when a dependency change suspends it.
  int deinit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_handler) m_handler->shutdown();
    return 0;
  }

  void setScheduler(platform::sched::ISchedulerControl* scheduler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scheduler = scheduler;
    makeHandler();
  }
  void bundlesStarted(fw::host::BundlesStarted*) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_handler) m_handler->bundlesStarted();
  }
  void bundlesGone(fw::host::BundlesStarted*) {}

  std::shared_ptr<sh::IComponent> registerComponent(const comm::datalayer::Variant& description) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handler ? m_handler->registerComponent(description) : nullptr;
  }
  sh::CpuCoreSet getIecCores() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handler ? m_handler->getIecCores() : sh::CpuCoreSet{};
  }
  sh::CpuCoreSet getTaskGroupCores() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handler ? m_handler->getTaskGroupCores() : sh::CpuCoreSet{};
  }

 private:
  // Under m_mutex. The old handler goes first: it detaches from the scheduler.
  void makeHandler() {
    m_handler.reset();
    if (m_scheduler != nullptr) m_handler = std::make_unique<SystemHandler>(*m_scheduler, m_config);
  }

  fw_bundle_context* const m_context;
  platform::sched::ISchedulerControl* m_scheduler = nullptr;
  mutable std::mutex m_mutex;
  platform::syshandler::Config m_config;
  platform::syshandler::DeviceInfo m_device;
  std::unique_ptr<SystemHandler> m_handler;
  comm::datalayer::IDataLayerFactory4* m_factory = nullptr;
  comm::datalayer::IProvider* m_provider = nullptr;
  std::unique_ptr<platform::syshandler::SystemNodes> m_nodes;
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    auto& component = m_manager.addComponent(std::make_unique<HandlerComponent>(m_context), "common.systemhandler");
    component.setLifecycleCallbacks(&HandlerComponent::init, &HandlerComponent::start, &HandlerComponent::stop,
                                    &HandlerComponent::deinit);
    component.addServiceDependency<platform::sched::ISchedulerControl>()
        .setVersionRange("[1.1.0,2.0.0)")
        .setRequired(true)
        .onSet(&HandlerComponent::setScheduler);
    component.addServiceDependency<comm::datalayer::IDataLayerFactory4>("com.velorkelvane.comm.datalayer.factory3")
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .onSet(&HandlerComponent::setFactory);
    // Its arrival must not stop and start the component again.
    component.addServiceDependency<fw::host::BundlesStarted>(fw::host::BUNDLES_STARTED_SERVICE)
        .setRequired(false)
        .setStrategy(fw::dm::UpdateStrategy::locking)
        .onAdd(&HandlerComponent::bundlesStarted)
        .onRemove(&HandlerComponent::bundlesGone);
    component.provideInterface<sh::ISystemState2>(sh::SYSTEM_STATE2_SERVICE_NAME, "3.0.0");
    component.provideInterface<sh::ISystemState2>("", "3.0.0");
    component.provideInterface<sh::ICpuCores>("", "1.0.0");
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
