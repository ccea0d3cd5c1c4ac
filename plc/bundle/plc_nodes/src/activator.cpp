// Where the PLC data-layer bundle enters the host: declares the component
// "plc.nodes" with its eight dependencies; it provides no service.
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "concentrator.h"
#include "fw/bundle_context.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "launcher.h"
#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  // The bounds are set first, so they hold before Launcher::start() can build the node tree.
  // Everything the launcher needs from the bundle is set while this method still owns the object;
  // addComponent() then takes it over.
  void init() override {
    PLC_NODES_TRACE_MESSAGE("%s", "");
    std::vector<std::string> ignored;
    setBound("plc.tree.max.queued.requests", plcTreeLimits().maxQueuedRequests, ignored);
    setBound("plc.tree.max.command.threads", plcTreeLimits().maxCommandThreads, ignored);
    auto object = std::make_unique<Launcher>();
    object->setIgnoredSettings(std::move(ignored));
    object->setBundleRootPath(bundleRootPathOf(*this));
    object->setBundleName(bundleNameOf(*this));
    const char* title = nullptr;
    // A failed lookup is traced as an error, and a null title is passed over silently. In both
    // cases the launcher keeps its default title.
    if (bundleContext_getProperty(bundleContext(), "app.snap.title", &title) != 0) {
      PLC_NODES_TRACE_ERROR("Failed to get snap title from bundle context.");
    } else if (title != nullptr) {
      object->setSnapTitle(title);
    }
    auto& cmp = m_manager.addComponent(std::move(object), "plc.nodes");
    cmp.setLifecycleCallbacks(&Launcher::init, &Launcher::start, &Launcher::stop, &Launcher::deinit);
    using fw::dm::UpdateStrategy;
    using L = Launcher;
    // The ranges are half open: 1.0.0 up to, but not including, 2.0.0. With setRequired(true) the
    // component does not start before the service is there, and it is stopped when the service
    // leaves.
    cmp.addServiceDependency<plc::system::IPlcSystemCm>("com.velorkelvane.plc.sysint")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppPlcServiceStateChanged).onAdd(&L::cppPlcServiceAdded).onRemove(&L::cppPlcServiceRemoved);
    // The C table does the real work of the two PLC services: its add callback registers the
    // runtime components, without which Launcher::start() refuses.
    cmp.addTableDependency<PlcSystemCm>("com.velorkelvane.plc.sysint.c")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cPlcServiceStateChanged).onAdd(&L::cPlcServiceAdded).onRemove(&L::cPlcServiceRemoved);
    // Its add callback creates the provider that Launcher::start() starts and gives to the node
    // tree.
    cmp.addServiceDependency<comm::datalayer::IDataLayerFactory4>("com.velorkelvane.comm.datalayer.factory")
        .setVersionRange("[2.0.0,3.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppDlServiceStateChanged).onAdd(&L::cppDlServiceAdded).onRemove(&L::cppDlServiceRemoved);
    // The one optional dependency: the component also starts without tracing, and it is the only
    // one that uses the locking strategy.
    cmp.addServiceDependency<common::log::trace::IRegistrationRealTime3>("com.velorkelvane.common.log.trace.realtime3")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(false).setStrategy(UpdateStrategy::locking)
        .onSet(&L::cppRtTraceServiceStateChanged).onAdd(&L::cppRtTraceServiceAdded)
        .onRemove(&L::cppRtTraceServiceRemoved);
    cmp.addServiceDependency<common::log::diagnosis::IRegistration4>("com.velorkelvane.common.log.diagnosis4")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppDiagnosisServiceStateChanged).onAdd(&L::cppDiagnosisServiceAdded)
        .onRemove(&L::cppDiagnosisServiceRemoved);
    cmp.addTableDependency<PersistenceHelperItf>("com.velorkelvane.comm.datalayer.persistence")
        .setVersionRange("[2.0.0,3.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cPersistenceHlpServiceStateChanged).onAdd(&L::cPersistenceHlpServiceAdded)
        .onRemove(&L::cPersistenceHlpServiceRemoved);
    cmp.addTableDependency<comm::datalayer::DatalayerCItf>("com.velorkelvane.comm.datalayer")
        .setVersionRange("[2.0.0,3.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cDatalayerServiceStateChanged).onAdd(&L::cDatalayerServiceAdded)
        .onRemove(&L::cDatalayerServiceRemoved);
    cmp.addTableDependency<comm::datalayer::FlatbuffersCItf>("com.velorkelvane.common.flatbuffers")
        .setVersionRange("[2.0.0,3.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cFlatbuffersServiceStateChanged).onAdd(&L::cFlatbuffersServiceAdded)
        .onRemove(&L::cFlatbuffersServiceRemoved);
  }

  void deinit() override { PLC_NODES_TRACE_MESSAGE("%s", ""); }

 private:
  // A bound the host's configuration may set; a value that is no positive
  // number leaves the default and a warning for the component's start.
  [[gnu::visibility("hidden")]]
  void setBound(const char* name, std::atomic<uint32_t>& bound, std::vector<std::string>& ignored) {
    // An unset property is no mistake: the default stays and no warning is collected.
    const char* text = nullptr;
    if (bundleContext_getProperty(bundleContext(), name, &text) != FW_OK || text == nullptr) return;
    uint32_t value = 0;
    const char* end = text + std::strlen(text);
    // The whole text has to be a decimal number that fits 32 bits. "8" gives 8; "8x" stops before
    // the end; "-1", " 8" and the empty text do not parse; "4294967296" is out of range; "0"
    // parses but is refused by the last condition.
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || ptr == text || value == 0) {
      ignored.push_back(std::string("Framework property '") + name + "' is no positive number: '" + text + "'");
      return;
    }
    bound.store(value);
  }
};

}  // namespace plc::cmp::datalayer

// The hook through which the framework gets this bundle's activator. The object is allocated here
// and the caller takes it over.
fw::dm::DmActivator* fw::dm::DmActivator::create(fw::dm::DependencyManager& manager) {
  return new plc::cmp::datalayer::Activator(manager);
}
