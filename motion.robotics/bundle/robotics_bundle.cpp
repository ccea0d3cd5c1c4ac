// The robotics bundle: the component named after its bundle class, over the library's
// component, its eight service dependencies and the announcing lifecycle
// operations.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "fw/bundle_context.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/system/motion_sys.h"
#include "motion/ext_bundle/ext_bundle_family.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/point_collection/point_collection.h"
#include "motion/robotics/robotics_cmp.h"

namespace motion::robotics::bundle {

namespace {
constexpr const char* CLASS_NAME = "motion::robotics::bundle::MotionRoboticsBundle";
}

class MotionRoboticsBundle : public RoboticsCmp {
 public:
  ~MotionRoboticsBundle() override = default;

  [[gnu::visibility("hidden")]] int announcedInit() {
    announceCall(getBundleName().c_str(), CLASS_NAME, "init");
    std::printf("Initializing motion.robotics %s\n", getVersionText().c_str());
    std::fflush(stdout);
    return init();
  }
  [[gnu::visibility("hidden")]] int announcedStart() {
    announceCall(getBundleName().c_str(), CLASS_NAME, "start");
    return start();
  }
  [[gnu::visibility("hidden")]] int announcedStop() {
    announceCall(getBundleName().c_str(), CLASS_NAME, "stop");
    return stop();
  }
  [[gnu::visibility("hidden")]] int announcedDeinit() {
    announceCall(getBundleName().c_str(), CLASS_NAME, "deinit");
    return deinit();
  }

 private:
  // The bundle context the class carries; the activator hands it none.
  fw_bundle_context* m_context = nullptr;
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    namespace fam = motion::ext_bundle;
    const fam::BundleIdentity identity = fam::announcedIdentityOf(*this, [](const std::string& name) {
      fam::announceActivator(name, "init");
      ROBOTICS_TRACE_MSG("%s", "DmActivator init");
    });
    applyPointBound();
    std::unique_ptr<MotionRoboticsBundle> object(new MotionRoboticsBundle());
    object->setBundlePath(identity.path.c_str());
    object->setBundleName(identity.name.c_str());
    auto& component = m_manager.addComponent(std::move(object), CLASS_NAME);
    using B = MotionRoboticsBundle;
    component.setLifecycleCallbacks(&B::announcedInit, &B::announcedStart, &B::announcedStop, &B::announcedDeinit);
    fam::requireService<comm::datalayer::IDataLayerFactory>(component, fam::DL).onSet(&RoboticsCmp::setDataLayer);
    using Cmp = RoboticsCmp;
    fam::requireTable<MotionCmdIf2T>(component, fam::CMD2)
        .onAdd(&Cmp::setMotionCmdIf)
        .onRemove(&Cmp::removeMotionCmdIf);
    fam::requireTable<MotionSysIf2T>(component, fam::SYS2)
        .onAdd(&Cmp::setMotionSysIf)
        .onRemove(&Cmp::removeMotionSysIf);
    fam::requireTable<MotionDataIfT>(component, fam::DATA)
        .onAdd(&Cmp::setMotionDataIf)
        .onRemove(&Cmp::removeMotionDataIf);
    fam::requireTable<PersistenceHelperItf>(component, fam::PST)
        .onAdd(&Cmp::addPersistenceHelper)
        .onRemove(&Cmp::removePersistenceHelper);
    fam::requireTable<MotionExtensionIfT>(component, fam::EXT).onAdd(&Cmp::setMotionExt).onRemove(&Cmp::removeMotionExt);
    fam::optionalTrace<common::log::trace::IRegistrationRealTime3>(component)
        .onAdd(&B::addTraceBundle)
        .onRemove(&B::removeTraceBundle);
    fam::requireService<common::log::diagnosis::IRegistration4>(component, fam::DIAG)
        .onAdd(&B::setDiagnosisHandler)
        .onRemove(&B::removeDiagnosisHandler);
    ROBOTICS_TRACE_MSG("created service dependency for %s", fam::DIAG.name);
  }

  // The host's configuration may set the points a collection holds; a value
  // that is no positive number leaves the default.
  [[gnu::visibility("hidden")]] void applyPointBound() {
    constexpr const char* NAME = "robotics.points.max";
    std::size_t value = 0;
    std::string text;
    const SizeProperty read = readPositiveSizeProperty(bundleContext(), NAME, value, text);
    if (read == SizeProperty::Invalid) {
      ROBOTICS_TRACE_WARN("Framework property '%s' is no positive number: '%s'", NAME, text.c_str());
      return;
    }
    if (read == SizeProperty::Set) motion::robotics::point_collection::PointCollection::maxPoints().store(value);
  }

  void deinit() override {
    motion::ext_bundle::announceActivator(bundleNameOf(*this), "deinit");
    ROBOTICS_TRACE_MSG("%s", "DmActivator deinit");
  }
};

}  // namespace motion::robotics::bundle

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  return new (std::nothrow) motion::robotics::bundle::Activator(manager);
}
