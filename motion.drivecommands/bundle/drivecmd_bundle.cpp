// The drive-command bundle: the component "motion.drivecommands" over the
// library's component and its ten service dependencies.

#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "fw/bundle_context.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/system/motion_sys.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/drive_cmds_cmp.h"
#include "motion/drivecmd/probe_text_bound.h"
#include "motion/ext_bundle/ext_bundle_family.h"

namespace motion::drivecmd::bundle {

// The library's component with the bundle context it was made for.
class DriveCmdsBundle : public DriveCmdsCmp {
 public:
  ~DriveCmdsBundle() override = default;
  void setDependencyManager(fw_bundle_context* context) { m_context = context; }

 private:
  fw_bundle_context* m_context = nullptr;
};

// The activator only assembles: init() builds the component and hands it to the manager with its
// callbacks, and from then on the manager drives the component. Both bases work on the same bundle
// context, taken from the manager.
class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    namespace fam = motion::ext_bundle;
    // The name is looked up first and passed to the lambda, and the root path follows. So the init
    // announcement appears even when the path ends up empty.
    const fam::BundleIdentity identity =
        fam::announcedIdentityOf(*this, [](const std::string& name) { fam::announceActivator(name, "init"); });
    // Done before the component is handed over, so the bound is in place before any lifecycle
    // callback can run.
    applyProbeTextBound();
    std::unique_ptr<DriveCmdsBundle> object(new DriveCmdsBundle());
    // Context, path and name must be set while this function still owns the object; after the move
    // below, the pointer is empty.
    object->setDependencyManager(bundleContext());
    object->setBundlePath(identity.path);
    object->setBundleName(identity.name);
    // Ownership passes to the manager here. All further setup goes through the returned reference.
    auto& component = m_manager.addComponent(std::move(object), "motion.drivecommands");
    using Cmp = DriveCmdsCmp;
    // These point to virtual members of the base class, so an override in DriveCmdsBundle would
    // still be the one called.
    component.setLifecycleCallbacks(&Cmp::init, &Cmp::start, &Cmp::stop, &Cmp::deinit);
    auto traced = [](const fam::ServiceRef& s) { DRVCMD_TRACE_MSG("created service dependency for %s", s.name); };

    // The one optional dependency: the component can start without it, and setTraceIF may be
    // called while it is already running.
    fam::optionalTrace<common::log::trace::IRegistrationRealTime3>(component)
        .onAdd(&Cmp::setTraceIF)
        .onRemove(&Cmp::removeTraceIF);
    traced(fam::TRACE);
    // The range in CMD is half open: "[3.0.0,4.0.0)" admits 3.0.0 and 3.9.0 but not 4.0.0.
    fam::requireTable<MotionCmdIfT>(component, fam::CMD)
        .onAdd(static_cast<void (Cmp::*)(MotionCmdIfT*)>(&Cmp::setMotionCmdIF))
        .onRemove(static_cast<void (Cmp::*)(MotionCmdIfT*)>(&Cmp::removeMotionCmdIF));
    traced(fam::CMD);
    fam::requireTable<MotionCmdIf2T>(component, fam::CMD2)
        .onAdd(static_cast<void (Cmp::*)(MotionCmdIf2T*)>(&Cmp::setMotionCmdIF))
        .onRemove(static_cast<void (Cmp::*)(MotionCmdIf2T*)>(&Cmp::removeMotionCmdIF));
    traced(fam::CMD2);
    fam::requireTable<MotionSysIfT>(component, fam::SYS)
        .onAdd(static_cast<void (Cmp::*)(MotionSysIfT*)>(&Cmp::setMotionSysIF))
        .onRemove(static_cast<void (Cmp::*)(MotionSysIfT*)>(&Cmp::removeMotionSysIF));
    traced(fam::SYS);
    fam::requireTable<MotionSysIf2T>(component, fam::SYS2)
        .onAdd(static_cast<void (Cmp::*)(MotionSysIf2T*)>(&Cmp::setMotionSysIF))
        .onRemove(static_cast<void (Cmp::*)(MotionSysIf2T*)>(&Cmp::removeMotionSysIF));
    traced(fam::SYS2);
    // This setter has no overloads, so its plain address is enough.
    fam::requireTable<MotionDataIfT>(component, fam::DATA)
        .onAdd(&Cmp::setMotionDataIF)
        .onRemove(&Cmp::removeMotionDataIF);
    traced(fam::DATA);
    fam::requireTable<MotionExtensionIfT>(component, fam::EXT)
        .onAdd(&Cmp::setMotionExtIF)
        .onRemove(&Cmp::removeMotionExtIF);
    traced(fam::EXT);
    fam::requireTable<PersistenceHelperItf>(component, fam::PST)
        .onAdd(&Cmp::setPersistenceHelper)
        .onRemove(&Cmp::removePersistenceHelper);
    traced(fam::PST);
    // Bound through a single onSet callback, where the other dependencies register an add and
    // remove pair.
    fam::requireService<comm::datalayer::IDataLayerFactory>(component, fam::DL).onSet(&Cmp::setDataLayerFactory);
    traced(fam::DL);
    fam::requireService<common::scheduler::IScheduler>(component, fam::SCHED)
        .onAdd(&Cmp::setSchedulerIF)
        .onRemove(&Cmp::removeSchedulerIF);
    traced(fam::SCHED);
  }

  // Looks the name up again because the identity in init() was local. It only announces; it
  // removes nothing from the manager.
  void deinit() override { motion::ext_bundle::announceActivator(bundleNameOf(*this), "deinit"); }

 private:
  // The host's configuration may set the longest probe text; a value that
  // is no positive number leaves the default.
  [[gnu::visibility("hidden")]] void applyProbeTextBound() {
    constexpr const char* NAME = "drivecmd.probe.text.max";
    std::size_t value = 0;
    std::string text;
    // Three outcomes matter: Set stores the value, Invalid warns with the raw text, and anything
    // else changes nothing and stays silent. With "8192" the bound becomes 8192; with "abc" it
    // keeps its previous value.
    const SizeProperty read = readPositiveSizeProperty(bundleContext(), NAME, value, text);
    if (read == SizeProperty::Invalid) {
      DRVCMD_TRACE_WARN("Framework property '%s' is no positive number: '%s'", NAME, text.c_str());
      return;
    }
    if (read == SizeProperty::Set) motion::drivecmd::provider::probeTextBound().store(value);
  }

};

}  // namespace motion::drivecmd::bundle

// The framework's factory function, defined by this bundle to supply its own activator. With the
// nothrow form, a failed allocation gives a null pointer instead of an exception.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  return new (std::nothrow) motion::drivecmd::bundle::Activator(manager);
}
