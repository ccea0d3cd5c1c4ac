// The oscilloscope bundle: the component "osciRuntime" over the
// oscilloscope component, with the services it needs.

#include <cstdio>
#include <memory>
#include <string>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_diag.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"

namespace comm::osci {

namespace {
constexpr const char* kClassName = "comm::osci::OsciBundle";
constexpr const char* kOsciVersion = "1.0.0";
}  // namespace

// Puts the bundle's own lifecycle steps in front of those of OsciCmp: each override announces the
// call, then hands over to the base method and returns its result unchanged, so a failure code
// from OsciCmp reaches the framework as it is.
class OsciBundle : public OsciCmp {
 public:
  int init() override {
    announceCall(getBundleName().c_str(), kClassName, "init");
    std::printf("Initializing Comm.Osci %s\n", kOsciVersion);
    return OsciCmp::init();
  }
  int start() override {
    announceCall(getBundleName().c_str(), kClassName, "start");
    return OsciCmp::start();
  }
  int stop() override {
    announceCall(getBundleName().c_str(), kClassName, "stop");
    return OsciCmp::stop();
  }
  int deinit() override {
    announceCall(getBundleName().c_str(), kClassName, "deinit");
    return OsciCmp::deinit();
  }
  void setDependencyManager(fw_bundle_context* context) { m_context = context; }

 private:
  fw_bundle_context* m_context = nullptr;
};

// Describes one component to the dependency manager: init builds the object, registers it, then
// declares which services it needs and which OsciCmp methods take and give them back. The four
// required services use the suspend strategy, the two optional ones (trace and diagnosis) use
// locking.
class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    // Everything set directly on the object has to happen before the std::move into addComponent,
    // which leaves this pointer null; from there on it is reached through the returned component
    // reference.
    auto object = std::make_unique<OsciBundle>();
    const std::string root = bundleRootPathOf(*this);
    // An empty path or name is not passed on, so the object then keeps whatever it was constructed
    // with.
    if (!root.empty()) object->setBundlePath(root.c_str());
    const std::string name = bundleNameOf(*this);
    if (!name.empty()) object->setBundleName(name.c_str());
    object->setDependencyManager(m_manager.bundleContext());
    auto& component = m_manager.addComponent(std::move(object), "osciRuntime");
    // These point to the OsciBundle overrides, whose announcements come before the work of
    // OsciCmp.
    component.setLifecycleCallbacks(&OsciBundle::init, &OsciBundle::start, &OsciBundle::stop, &OsciBundle::deinit);
    using fw::dm::UpdateStrategy;
    const char* factory = "com.velorkelvane.comm.datalayer.factory2";
    // The range is half open: 2.0.0 and 2.9.1 match, 3.0.0 does not. The add and remove handlers
    // are a pair, so a change to what one stores needs the matching change in the other.
    component.addServiceDependency<comm::datalayer::IDataLayerFactory2>(factory)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onAdd(&OsciCmp::addDataLayer)
        .onRemove(&OsciCmp::removeDatalayer);
    // Logged once the dependency is declared; it does not tell that a matching service has been
    // found.
    OSCI_TRACE_MSG("created service dependency for %s", factory);
    const char* persistence = "com.velorkelvane.comm.datalayer.persistence";
    // Declared through addTableDependency, unlike the other five, which use addServiceDependency.
    component.addTableDependency<PersistenceHelperItf>(persistence)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onAdd(&OsciCmp::addPersistenceHelper)
        .onRemove(&OsciCmp::removePersistenceHelper);
    OSCI_TRACE_MSG("created service dependency for %s", persistence);
    const char* converter = "com.velorkelvane.comm.datalayer.converter";
    component.addServiceDependency<comm::datalayer::IFlatbufferJson>(converter)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onAdd(&OsciCmp::setConverter)
        .onRemove(&OsciCmp::removeConverter);
    OSCI_TRACE_MSG("created json convert dependency for %s", converter);
    const char* scheduler = "com.velorkelvane.common.scheduler";
    // The lower bound here is a minor version: 1.0.5 is refused, 1.1.0 is accepted.
    component.addServiceDependency<common::scheduler::IScheduler2>(scheduler)
        .setVersionRange("[1.1.0,2.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onAdd(&OsciCmp::addScheduler)
        .onRemove(&OsciCmp::removeScheduler);
    OSCI_TRACE_MSG("created service dependency for %s", scheduler);
    const char* trace = "com.velorkelvane.common.log.trace.realtime3";
    // Not required, so the component can be started before addTrace has run; the same holds for
    // addDiagnosis below.
    component.addServiceDependency<common::log::trace::IRegistrationRealTime3>(trace)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&OsciCmp::addTrace)
        .onRemove(&OsciCmp::removeTrace);
    OSCI_TRACE_MSG("created service dependency for %s", trace);
    const char* diagnosis = "com.velorkelvane.common.log.diagnosis4";
    component.addServiceDependency<common::log::diagnosis::IRegistration4>(diagnosis)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&OsciCmp::addDiagnosis)
        .onRemove(&OsciCmp::removeDiagnosis);
    OSCI_TRACE_MSG("created service dependency for %s", diagnosis);
  }

  // Nothing is released here, because init gave the object away to the dependency manager.
  void deinit() override { std::printf("call of 'Activator::deinit'...\n"); }
};

}  // namespace comm::osci

// Defines the static member declared by the framework, hence outside comm::osci. The activator is
// returned as a bare pointer and no share of it is kept here, so its deletion is up to the caller.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  return new comm::osci::Activator(manager);
}
