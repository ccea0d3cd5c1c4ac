// The motion kernel bundle: the component "mov.kernel" over the kernel's
// component, its eleven dependencies and the six C tables the extensions
// and the PLC motion component reach the kernel through.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "comm/axisprofile/component_interfaces.h"
#include "comm/datalayer/framework/i_framework.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/distributor/i_registration.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/diagnosis/pending_diagnostics_itf.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "motion_core_bundle.h"

#ifndef MOV_KERNEL_GIT_BRANCH
// Stands in when the build passes no branch. The value ends up in a string concatenation and in
// the service properties, so a build that sets it has to pass a quoted string, not a bare word.
#define MOV_KERNEL_GIT_BRANCH "unknown"
#endif
#ifndef MOV_KERNEL_GIT_COMMIT
// The commit is published as the git.commit property alone; unlike the branch it is no part of the
// complete version built in init().
#define MOV_KERNEL_GIT_COMMIT "unknown"
#endif

namespace motion::bundle {

namespace {
// Leading part of the complete version string. The versions of the provided tables are separate
// numbers, kept in the list in init(), and do not follow this one.
constexpr const char* kVersion = "1.0.0";
constexpr int kBuild = 0;
}  // namespace

// Wires the kernel into the dependency manager. Construction just passes the manager and its
// bundle context to the bases; init() builds the component and declares what it needs and what it
// provides.
class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  // Runs in a fixed order: the save and load bound, the kernel object with its context, path and
  // name, the hand-over to the manager, the dependencies, and last the provided tables, which are
  // fetched from the finished object.
  void init() override {
    using core::MovKernelCmp;
    const std::string name = bundleNameOf(*this);
    MOV_TRACE_MSG("Bundlename: %s", name.c_str());
    // Done before the kernel object exists, so the bound is in place by the time the kernel can
    // start a save or load.
    applySaveLoadBound();
    // Held by a unique_ptr until the hand-over below, so an exception in the setup steps between
    // still releases the object.
    std::unique_ptr<core::MotionCoreBundle> object(new core::MotionCoreBundle());
    object->setDependencyManager(bundleContext());
    object->setBundlePath(bundleRootPathOf(*this).c_str());
    object->setBundleName(name.c_str());
    // Comes before getVersionSuffix() is read for the complete version, since both calls work on
    // the same MotionLimits instance.
    core::MotionLimits::get().setLimitVersion(1);
    // With the fallback branch and build 0 this gives "1.0.0-unknown.0", followed directly by
    // whatever suffix the limits supply.
    const std::string complete = std::string(kVersion) + "-" + MOV_KERNEL_GIT_BRANCH + "." +
                                 std::to_string(kBuild) + core::MotionLimits::get().getVersionSuffix();
    // Taken before the move, which leaves `object` null. The component owns the kernel from then
    // on; this pointer merely serves to fetch the tables further down and must not be deleted.
    core::MotionCoreBundle* kernel = object.get();
    auto& component = m_manager.addComponent(std::move(object), "mov.kernel");
    component.setLifecycleCallbacks(&MovKernelCmp::init, &MovKernelCmp::start, &MovKernelCmp::stop,
                                    &MovKernelCmp::deinit);
    using fw::dm::UpdateStrategy;
    // Logs that a dependency was declared, which says nothing about whether the service has been
    // found yet.
    auto traced = [](const char* service) { MOV_TRACE_MSG("created service dependency for %s", service); };

    const char* factory = "com.velorkelvane.comm.datalayer.factory";
    // The first seven dependencies are required and use the suspend strategy; the last four are
    // optional and use locking. The range takes 2.0.0 and any later 2.x, but not 3.0.0.
    component.addServiceDependency<comm::datalayer::IDataLayerFactory>(factory)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&MovKernelCmp::setDataLayer);
    traced(factory);
    const char* persistence = "com.velorkelvane.comm.datalayer.persistence";
    // A C table rather than a C++ interface, hence addTableDependency. Add and remove are separate
    // callbacks here, so the kernel is told which helper goes away.
    component.addTableDependency<PersistenceHelperItf>(persistence)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onAdd(&MovKernelCmp::addPersistenceHelper)
        .onRemove(&MovKernelCmp::removePersistenceHelper);
    traced(persistence);
    const char* framework = "com.velorkelvane.comm.datalayer.framework";
    component.addTableDependency<comm::datalayer::framework::IFramework>(framework)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&MovKernelCmp::setDataLayerFramework);
    traced(framework);
    const char* scheduler = "com.velorkelvane.common.scheduler";
    // The lower bound matters here: a scheduler of version 1.0.0 is refused, 1.1.0 is accepted.
    component.addServiceDependency<common::scheduler::IScheduler4>(scheduler)
        .setVersionRange("[1.1.0,2.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&MovKernelCmp::setScheduler);
    traced(scheduler);
    // Declared without a name: the framework looks it up by its type name.
    component.addServiceDependency<common::systemhandler::ISystemState2>()
        .setVersionRange("[3.0.0,4.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onAdd(&MovKernelCmp::addSystemState)
        .onRemove(&MovKernelCmp::removeSystemState);
    // Text for the log alone. The dependency above carries no name that could be reused, so a
    // change of its type needs this string changed by hand.
    traced("com.velorkelvane.common.systemhandler.systemstate");
    const char* manager = "com.velorkelvane.comm.axisprofile.manager";
    component.addServiceDependency<comm::axisprofile::IAxisProfileManager>(manager)
        .setVersionRange("[1.1.0,2.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&MovKernelCmp::setAxisProfileManager);
    traced(manager);
    const char* system = "com.velorkelvane.comm.axisprofile.system";
    component.addServiceDependency<comm::axisprofile::IAxisProfileSystem>(system)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&MovKernelCmp::setAxisProfileSystem);
    traced(system);
    const char* trace = "com.velorkelvane.common.log.trace.realtime3";
    // From here on the services are optional: the kernel has to work without them, and their add
    // and remove callbacks can come while it is already running.
    component.addServiceDependency<common::log::trace::IRegistrationRealTime3>(trace)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&MovKernelCmp::addBundleTrace)
        .onRemove(&MovKernelCmp::removeBundleTrace);
    traced(trace);
    const char* diagnosis = "com.velorkelvane.common.log.diagnosis4";
    component.addServiceDependency<common::log::diagnosis::IRegistration4>(diagnosis)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&MovKernelCmp::setDiagnosisHandler)
        .onRemove(&MovKernelCmp::removeDiagnosisHandler);
    traced(diagnosis);
    const char* distributor = "com.velorkelvane.common.log.diagnosis.distributor";
    component.addServiceDependency<common::log::diagnosis::distributor::IRegistration>(distributor)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&MovKernelCmp::addDiagnosisDistributor)
        .onRemove(&MovKernelCmp::removeDiagnosisDistributor);
    traced(distributor);
    const char* pending = "com.velorkelvane.common.log.diagnosis.pending";
    component.addTableDependency<PendingDiagnosticsItf>(pending)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&MovKernelCmp::setPendingDiagnosticsBundleIF)
        .onRemove(&MovKernelCmp::removePendingDiagnosticsBundleIF);
    traced(pending);

    // Captures `complete` by reference, so the lambda must not be kept beyond init(). The complete
    // version is the same for the six tables, while the key version is the table's own.
    auto props = [&complete](const char* service, const char* version) -> fw::dm::Properties {
      return {{"meta.info.key.name", service},
              {"meta.info.key.version", version},
              {"git.branch", MOV_KERNEL_GIT_BRANCH},
              {"git.commit", MOV_KERNEL_GIT_COMMIT},
              {"complete-version", complete}};
    };
    // `trace` is used as a format string with the bundle name as its one argument, so each text
    // needs exactly one %s.
    struct Provided {
      const char* service;
      const char* version;
      const char* trace;
    };
    // A new row also needs its own branch in the loop below; without one it falls into the last
    // else and publishes the extension table under the new name.
    const Provided provided[] = {
        {"com.velorkelvane.motion.cmd.c", "3.0.0", "Bundlename: %s; --> register command interface for C"},
        {"com.velorkelvane.motion.cmd2.c", "1.10.0", "Bundlename: %s; --> register command interface 2 for C"},
        {"com.velorkelvane.motion.sys.c", "1.1.0", "Bundlename: %s; --> register system interface for C"},
        {"com.velorkelvane.motion.sys2.c", "1.3.0", "Bundlename: %s; --> register system interface 2 for C"},
        {"com.velorkelvane.motion.data.c", "1.11.0", "Bundlename: %s; --> register data interface for C"},
        {"com.velorkelvane.motion.extension", "1.0.0",
         "Bundlename: %s; --> register new extension interface for C"},
    };
    for (const Provided& p : provided) {
      // Made a std::string so that the comparisons below test the text; comparing the plain
      // pointers would test addresses.
      const std::string service = p.service;
      if (service == "com.velorkelvane.motion.cmd.c") {
        component.provideTable(kernel->getCmdIF(), service, p.version,
                               props(p.service, p.version));
      } else if (service == "com.velorkelvane.motion.cmd2.c") {
        component.provideTable(kernel->getCmdIF2(), service, p.version,
                               props(p.service, p.version));
      } else if (service == "com.velorkelvane.motion.sys.c") {
        component.provideTable(kernel->getSysIF(), service, p.version, props(p.service, p.version));
      } else if (service == "com.velorkelvane.motion.sys2.c") {
        component.provideTable(kernel->getSysIF2(), service, p.version, props(p.service, p.version));
      } else if (service == "com.velorkelvane.motion.data.c") {
        component.provideTable(kernel->getDataIF(), service, p.version,
                               props(p.service, p.version));
      } else {
        component.provideTable(kernel->getExtensionIF(), service, p.version,
                               props(p.service, p.version));
      }
      MOV_TRACE_MSG(p.trace, name.c_str());
    }
  }

  // The host's configuration may set how many saves and loads run at once;
  // a value that is no positive number leaves the default.
  [[gnu::visibility("hidden")]] void applySaveLoadBound() {
    constexpr const char* NAME = "motion.cfg.workers.max";
    std::size_t value = 0;
    std::string text;
    // `text` brings back the property as written, for the warning. A property of "4" would set the
    // limit to 4.
    const SizeProperty read = readPositiveSizeProperty(bundleContext(), NAME, value, text);
    if (read == SizeProperty::Invalid) {
      MOV_TRACE_WARN("Framework property '%s' is no positive number: '%s'", NAME, text.c_str());
      return;
    }
    // A property that is not set matches neither test, so the default stays without any log entry.
    if (read == SizeProperty::Set) core::provider_new::SaveLoadWorkers::instance().setLimit(value);
  }

  // Nothing is undone here; the component already belongs to the manager. The name is read again
  // because the one in init() was local.
  void deinit() override {
    MOV_TRACE_MSG("Bundlename: %s", bundleNameOf(*this).c_str());
  }
};

}  // namespace motion::bundle

// The dependency manager library declares this function and the bundle defines it, so there can be
// one definition per bundle. The caller receives a bare pointer and owns the activator; no wiring
// happens until init() is called.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  MOV_TRACE_MSG("%s", "DmActivator");
  return new motion::bundle::Activator(manager);
}
