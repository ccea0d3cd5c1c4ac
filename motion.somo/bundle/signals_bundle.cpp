// The signals bundle: one component whose object is the extension's own
// component from createMotionSomoCmp, over the family helper of the motion
// extension bundles.

#include <memory>
#include <new>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "motion/ext_bundle/ext_bundle_family.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/i_motion_somo_cmp.h"

namespace motion::somo::bundle {

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    namespace fam = motion::ext_bundle;
    // The identity is read before the object exists because both its path and its name are handed
    // to the object before the component is registered.
    const fam::BundleIdentity identity = fam::announcedIdentityOf(
        *this, [](const std::string& name) { SOMO_TRACE_MSG("Activator::init of %s", name.c_str()); });
    // The unique_ptr owns the object until it is moved into addComponent, so an exception on the
    // way there frees it. After the move the pointer is null, which is why path and name are set
    // first.
    std::unique_ptr<IMotionSomoCmp> object(createMotionSomoCmp());
    // The creation function answers null when it has no memory; the entry
    // reports that as it reports every other bundle's failed allocation.
    if (!object) throw std::bad_alloc();
    object->setBundlePath(identity.path.c_str());
    object->setBundleName(identity.name.c_str());
    auto& component = m_manager.addComponent(std::move(object), "motion.somo");
    using C = IMotionSomoCmp;
    component.setLifecycleCallbacks(&C::init, &C::start, &C::stop, &C::deinit);
    // The trace is the one dependency declared optional; the tables and the data layer factory
    // below are all required.
    fam::optionalTrace<common::log::trace::IRegistrationRealTime3>(component)
        .onAdd(&C::addBundleTrace)
        .onRemove(&C::removeBundleTrace);
    fam::requireTable<MotionExtensionIfT>(component, fam::EXT)
        .onAdd(&C::setMotionExtIF)
        .onRemove(&C::removeMotionExtIF);
    // setMotionCmdIF and removeMotionCmdIF each have an overload for the first and the second
    // command table. The cast picks the one that matches the table type, as the bare name would be
    // ambiguous; the system tables need the same.
    fam::requireTable<MotionCmdIfT>(component, fam::CMD)
        .onAdd(static_cast<void (C::*)(const MotionCmdIfT*)>(&C::setMotionCmdIF))
        .onRemove(static_cast<void (C::*)(const MotionCmdIfT*)>(&C::removeMotionCmdIF));
    fam::requireTable<MotionSysIfT>(component, fam::SYS)
        .onAdd(static_cast<void (C::*)(const MotionSysIfT*)>(&C::setMotionSysIF))
        .onRemove(static_cast<void (C::*)(const MotionSysIfT*)>(&C::removeMotionSysIF));
    // The second tables go to methods of the same names as the first ones, so table type, key and
    // cast have to be changed together.
    fam::requireTable<MotionCmdIf2T>(component, fam::CMD2)
        .onAdd(static_cast<void (C::*)(const MotionCmdIf2T*)>(&C::setMotionCmdIF))
        .onRemove(static_cast<void (C::*)(const MotionCmdIf2T*)>(&C::removeMotionCmdIF));
    fam::requireTable<MotionSysIf2T>(component, fam::SYS2)
        .onAdd(static_cast<void (C::*)(const MotionSysIf2T*)>(&C::setMotionSysIF))
        .onRemove(static_cast<void (C::*)(const MotionSysIf2T*)>(&C::removeMotionSysIF));
    fam::requireTable<MotionDataIfT>(component, fam::DATA)
        .onAdd(&C::setMotionDataIF)
        .onRemove(&C::removeMotionDataIF);
    fam::requireService<comm::datalayer::IDataLayerFactory>(component, fam::DL)
        .onAdd(&C::setDataLayerFactory)
        .onRemove(&C::removeDataLayerFactory);
  }

  void deinit() override { SOMO_TRACE_MSG("Activator::deinit of %s", bundleNameOf(*this).c_str()); }
};

}  // namespace motion::somo::bundle

// With nothrow, a failed allocation gives the caller a null pointer instead of an exception. An
// exception from the constructor itself would still pass through.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  SOMO_TRACE_MSG("%s", "DmActivator::create");
  return new (std::nothrow) motion::somo::bundle::Activator(manager);
}
