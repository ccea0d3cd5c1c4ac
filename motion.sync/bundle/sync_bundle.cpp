// The sync bundle: the component "motion::sync::bundle::MotionSyncBundle"
// over the kernel's tables and the platform services it needs.

#include <memory>
#include <new>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/system/motion_sys.h"
#include "motion/ext_bundle/ext_bundle_family.h"
#include "motion/sync/debug_trace.h"
#include "motion_sync_bundle.h"

namespace motion::sync::bundle {

// Describes the component to the dependency manager: init creates the object, gives it its
// identity, hands it over and then declares what it depends on. The class is also a BundleHelper
// so that it can pass itself to identityOf.
class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    namespace fam = motion::ext_bundle;
    SYNC_TRACE_MSG("%s", "Activator init");
    const fam::BundleIdentity identity = fam::identityOf(*this);
    // The object is configured through this pointer only until addComponent takes it. After the
    // std::move below it must be reached through the component reference.
    std::unique_ptr<MotionSyncBundle> object(new MotionSyncBundle());
    // An empty path goes in as null, and setBundlePath turns null back into an empty string, so
    // both forms end in the same state.
    object->setBundlePath(identity.path.empty() ? nullptr : identity.path.c_str());
    object->setBundleName(identity.name.empty() ? nullptr : identity.name.c_str());
    auto& component = m_manager.addComponent(std::move(object), "motion::sync::bundle::MotionSyncBundle");
    if (!component.isValid()) SYNC_TRACE_MSG("%s", "DmComponent is not valid");
    using Cmp = MotionSyncBundle;
    // The four callbacks are member pointers of MotionSyncBundle, so a changed signature there has
    // to be matched here.
    component.setLifecycleCallbacks(&Cmp::init, &Cmp::start, &Cmp::stop, &Cmp::deinit);
    // Run after each registration below, so the last name in the trace shows how far init came.
    auto traced = [](const fam::ServiceRef& s) { SYNC_TRACE_MSG("created service dependency for %s", s.name); };

    // Trace is the one dependency requested as optional; the others go through requireTable or
    // requireService. The component must therefore cope with having no trace registration.
    fam::optionalTrace<common::log::trace::IRegistrationRealTime3>(component)
        .onAdd(&Cmp::addBundleTrace)
        .onRemove(&Cmp::removeBundleTrace);
    traced(fam::TRACE);
    // The cast picks one of six cMotionServiceAdded overloads by its parameter type. Without it
    // the member pointer would be ambiguous in a templated callback, and the type in the cast has
    // to agree with the template argument of requireTable.
    fam::requireTable<MotionCmdIfT>(component, fam::CMD)
        .onAdd(static_cast<void (Cmp::*)(const MotionCmdIfT*)>(&Cmp::cMotionServiceAdded))
        .onRemove(static_cast<void (Cmp::*)(const MotionCmdIfT*)>(&Cmp::cMotionServiceRemoved));
    traced(fam::CMD);
    fam::requireTable<MotionCmdIf2T>(component, fam::CMD2)
        .onAdd(static_cast<void (Cmp::*)(const MotionCmdIf2T*)>(&Cmp::cMotionServiceAdded))
        .onRemove(static_cast<void (Cmp::*)(const MotionCmdIf2T*)>(&Cmp::cMotionServiceRemoved));
    traced(fam::CMD2);
    fam::requireTable<MotionSysIfT>(component, fam::SYS)
        .onAdd(static_cast<void (Cmp::*)(const MotionSysIfT*)>(&Cmp::cMotionServiceAdded))
        .onRemove(static_cast<void (Cmp::*)(const MotionSysIfT*)>(&Cmp::cMotionServiceRemoved));
    traced(fam::SYS);
    fam::requireTable<MotionSysIf2T>(component, fam::SYS2)
        .onAdd(static_cast<void (Cmp::*)(const MotionSysIf2T*)>(&Cmp::cMotionServiceAdded))
        .onRemove(static_cast<void (Cmp::*)(const MotionSysIf2T*)>(&Cmp::cMotionServiceRemoved));
    traced(fam::SYS2);
    fam::requireTable<MotionDataIfT>(component, fam::DATA)
        .onAdd(static_cast<void (Cmp::*)(const MotionDataIfT*)>(&Cmp::cMotionServiceAdded))
        .onRemove(static_cast<void (Cmp::*)(const MotionDataIfT*)>(&Cmp::cMotionServiceRemoved));
    traced(fam::DATA);
    // Delivers the table type that MotionSyncBundle keeps a pointer to in m_extTable.
    fam::requireTable<MotionExtensionIfT>(component, fam::EXT)
        .onAdd(static_cast<void (Cmp::*)(const MotionExtensionIfT*)>(&Cmp::cMotionServiceAdded))
        .onRemove(static_cast<void (Cmp::*)(const MotionExtensionIfT*)>(&Cmp::cMotionServiceRemoved));
    traced(fam::EXT);
    fam::requireService<comm::datalayer::IDataLayerFactory>(component, fam::DL).onSet(&Cmp::setDataLayerFactory);
    traced(fam::DL);
    // Requested as a table although it is not one of the kernel's motion interfaces. Its callbacks
    // take a const pointer like theirs, but their names are not overloaded, so no cast is needed.
    fam::requireTable<PersistenceHelperItf>(component, fam::PST)
        .onAdd(&Cmp::addPersistenceHelper)
        .onRemove(&Cmp::removePersistenceHelper);
    traced(fam::PST);
    fam::requireService<common::log::diagnosis::IRegistration4>(component, fam::DIAG)
        .onAdd(&Cmp::registerDiagnostics)
        .onRemove(&Cmp::unregisterDiagnostics);
    traced(fam::DIAG);
  }

  // Only traces: the component was handed to the manager in init, so the activator holds nothing
  // of it to release.
  void deinit() override { SYNC_TRACE_MSG("%s", "Activator deinit"); }
};

}  // namespace motion::sync::bundle

// Defines the framework's factory function, hence the qualified name outside the bundle's
// namespace. With std::nothrow a failed allocation yields null instead of std::bad_alloc, while an
// exception from the constructor would still pass through.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  SYNC_TRACE_MSG("%s", "DmActivator create");
  return new (std::nothrow) motion::sync::bundle::Activator(manager);
}
