// The axis profile bundle: the component "comm.axisprofile" over the axis
// profile component, its six dependencies and the two services the motion
// kernel waits for.

#include <cstdio>
#include <memory>
#include <string>

#include "comm/axisprofile/axisprofile_cmp.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"

namespace comm::axisprofile {

namespace {
constexpr const char* kBundleClass = "comm::axisprofile::AxisProfileBundle";
// Goes only into the line that init prints. The versions of the provided services are separate
// literals in Activator::init, so raising this one leaves them as they are.
constexpr const char* kModuleVersion = "1.1.0";
constexpr const char* kManagerService = "com.velorkelvane.comm.axisprofile.manager";
constexpr const char* kSystemService = "com.velorkelvane.comm.axisprofile.system";
}  // namespace

// Adds announcements to the lifecycle of AxisProfileCmp: each override reports the call under the
// bundle name, then runs the base method and returns its result unchanged, so a failure there
// still reaches the caller.
class AxisProfileBundle : public AxisProfileCmp {
 public:
  // The cycle time is set during construction, so the component has one before any lifecycle
  // callback runs.
  explicit AxisProfileBundle(fw_bundle_context* context) : m_bundleContext(context) { setCycleTime(0.002); }
  int init() override {
    announceCall(getBundleName().c_str(), kBundleClass, "init");
    std::printf("Initializing Comm.AxisProfile %s\n", kModuleVersion);
    return AxisProfileCmp::init();
  }
  int start() override {
    announceCall(getBundleName().c_str(), kBundleClass, "start");
    return AxisProfileCmp::start();
  }
  int stop() override {
    announceCall(getBundleName().c_str(), kBundleClass, "stop");
    return AxisProfileCmp::stop();
  }
  int deinit() override {
    announceCall(getBundleName().c_str(), kBundleClass, "deinit");
    return AxisProfileCmp::deinit();
  }

 private:
  // The dependency manager's bundle context, carried from construction on.
  fw_bundle_context* const m_bundleContext;
};

// Declares the component to the dependency manager and does none of the motion work itself. Both
// bases are built from the constructor argument, so the bundle helper looks at the same bundle
// context that the component receives.
class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    announceCall(bundleNameOf(*this).c_str(), "Activator", "init");
    auto object = std::make_unique<AxisProfileBundle>(m_manager.bundleContext());
    const std::string root = bundleRootPathOf(*this);
    // Path and name have to be set before the object is moved into the manager, because the
    // pointer is empty afterwards. The lifecycle methods also need the name for their
    // announcements.
    object->setBundlePath(root);
    const std::string name = bundleNameOf(*this);
    object->setBundleName(name);
    // Ownership passes to the manager here; the rest of this method works through the returned
    // reference.
    auto& component = m_manager.addComponent(std::move(object), "comm.axisprofile");
    // The order is init, start, stop, deinit. A swapped pair of callbacks would still compile, as
    // all four have the same signature.
    component.setLifecycleCallbacks(&AxisProfileBundle::init, &AxisProfileBundle::start, &AxisProfileBundle::stop,
                                    &AxisProfileBundle::deinit);
    using fw::dm::UpdateStrategy;

    const char* trace = "com.velorkelvane.common.log.trace.realtime3";
    // The one dependency that is not required, and the one with the locking strategy: the
    // component has to cope with running without it. The range is half open, so 1.9.0 fits and
    // 2.0.0 does not.
    component.addServiceDependency<common::log::trace::IRegistrationRealTime3>(trace)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&AxisProfileCmp::addTrace)
        .onRemove(&AxisProfileCmp::removeTrace);
    APR_TRACE_MSG("created service dependency for %s", trace);

    const char* factory = "com.velorkelvane.comm.datalayer.factory";
    // Besides add and remove, this dependency has an onSet callback, so datalayerServiceChanged
    // has to be kept in step with addDataLayer and removeDatalayer.
    component.addServiceDependency<comm::datalayer::IDataLayerFactory>(factory)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&AxisProfileCmp::datalayerServiceChanged)
        .onAdd(&AxisProfileCmp::addDataLayer)
        .onRemove(&AxisProfileCmp::removeDatalayer);
    APR_TRACE_MSG("created service dependency for %s", factory);

    const char* persistence = "com.velorkelvane.comm.datalayer.persistence";
    // Declared with addTableDependency, where the other five use addServiceDependency; range,
    // strategy and callbacks follow the same pattern as the factory.
    component.addTableDependency<PersistenceHelperItf>(persistence)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&AxisProfileCmp::persistenceHelperServiceChanged)
        .onAdd(&AxisProfileCmp::addPersistenceHelper)
        .onRemove(&AxisProfileCmp::removePersistenceHelper);
    APR_TRACE_MSG("created service dependency for %s", persistence);

    const char* scheduler = "com.velorkelvane.common.scheduler";
    // The lower bound excludes early versions of the same major number: 1.0.5 is refused, 1.1.0 is
    // accepted.
    component.addServiceDependency<common::scheduler::IScheduler2>(scheduler)
        .setVersionRange("[1.1.0,2.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&AxisProfileCmp::schedulerServiceChanged)
        .onAdd(&AxisProfileCmp::addScheduler)
        .onRemove(&AxisProfileCmp::removeScheduler);
    APR_TRACE_MSG("created service dependency for %s", scheduler);

    // Declared without a name: the framework looks it up by its type name.
    component.addServiceDependency<common::systemhandler::ISystemState2>()
        .setVersionRange("[3.0.0,4.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onAdd(&AxisProfileCmp::addSystemState)
        .onRemove(&AxisProfileCmp::removeSystemState);
    // The name is written out for the trace text alone. It plays no part in the lookup, so editing
    // it changes nothing but the message.
    APR_TRACE_MSG("created service dependency for %s", "com.velorkelvane.common.systemhandler.systemstate2");

    const char* diagnosis = "com.velorkelvane.common.log.diagnosis4";
    component.addServiceDependency<common::log::diagnosis::IRegistration4>(diagnosis)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&AxisProfileCmp::diagnosisServiceChanged)
        .onAdd(&AxisProfileCmp::addDiagnosis)
        .onRemove(&AxisProfileCmp::removeDiagnosis);
    APR_TRACE_MSG("created service dependency for %s", diagnosis);

    // The version appears twice, as the interface version and as a property, and both have to be
    // changed together.
    component.provideInterface<IAxisProfileManager>(
        kManagerService, "1.1.0", {{"meta.info.key.name", kManagerService}, {"meta.info.key.version", "1.1.0"}});
    APR_TRACE_MSG("Bundlename: %s; --> register axis profile manager interface", name.c_str());
    component.provideInterface<IAxisProfileSystem>(
        kSystemService, "1.0.0", {{"meta.info.key.name", kSystemService}, {"meta.info.key.version", "1.0.0"}});
    APR_TRACE_MSG("Bundlename: %s; --> register axis profile system interface", name.c_str());
  }

  // Nothing is freed here, since the component was handed to the manager in init.
  void deinit() override { announceCall(bundleNameOf(*this).c_str(), "Activator", "deinit"); }
};

}  // namespace comm::axisprofile

// Defines a static member of the framework's own class, which is why it stands outside this
// bundle's namespace. The caller receives a plain pointer to a new activator.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  return new comm::axisprofile::Activator(manager);
}
