// Where the PLC motion bundle enters the host: declares the component
// "plc.mov" with its seven dependencies; it provides no service.
#include <memory>

#include "fw/bundle_context.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "launcher.h"
#include "plc/cmp/motion/debug_trace.h"

namespace plc::cmp::motion {

// One manager feeds both bases: DmActivator takes it whole, BundleHelper takes its bundle context.
// The two lookups in init work on this object, so the context must be in place before init runs.
class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    // The root path is looked up before the name, as the other bundles do:
    // their failures reach standard output in that order.
    const std::string root = bundleRootPathOf(*this);
    m_name = bundleNameOf(*this);
    const std::string& name = m_name;
    PLC_MOV_MSG("activator", "Bundlename: %s", name.c_str());
    auto object = std::make_unique<Launcher>();
    // Path and name go in while the object is still held here, because addComponent moves it away
    // and leaves `object` null. An empty root path would make Launcher::cIlServiceAdded return
    // before it registers anything.
    object->setBundleRootPath(root);
    object->setBundleName(name);
    auto& cmp = m_manager.addComponent(std::move(object), "plc.mov");
    cmp.setLifecycleCallbacks(&Launcher::init, &Launcher::start, &Launcher::stop, &Launcher::deinit);
    using fw::dm::UpdateStrategy;
    using L = Launcher;
    // The range takes 1.0.0 and stops short of 2.0.0. As a required dependency it must be met
    // before the component can start, like the four tables below.
    cmp.addTableDependency<PlcSystemCm>("com.velorkelvane.plc.sysint.c")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cIlServiceStateChanged).onAdd(&L::cIlServiceAdded).onRemove(&L::cIlServiceRemoved);
    // cMotionServiceAdded and cMotionServiceRemoved are overloaded for three table types. The cast
    // picks the overload for this table and so decides which Frame setter receives it; keep it in
    // step with the template argument.
    cmp.addTableDependency<MotionCmdIf2T>("com.velorkelvane.motion.cmd2.c")
        .setVersionRange("[1.10.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onAdd(static_cast<void (L::*)(MotionCmdIf2T*)>(&L::cMotionServiceAdded))
        .onRemove(static_cast<void (L::*)(MotionCmdIf2T*)>(&L::cMotionServiceRemoved));
    cmp.addTableDependency<MotionSysIf2T>("com.velorkelvane.motion.sys2.c")
        .setVersionRange("[1.3.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onAdd(static_cast<void (L::*)(MotionSysIf2T*)>(&L::cMotionServiceAdded))
        .onRemove(static_cast<void (L::*)(MotionSysIf2T*)>(&L::cMotionServiceRemoved));
    cmp.addTableDependency<MotionDataIfT>("com.velorkelvane.motion.data.c")
        .setVersionRange("[1.11.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onAdd(static_cast<void (L::*)(MotionDataIfT*)>(&L::cMotionServiceAdded))
        .onRemove(static_cast<void (L::*)(MotionDataIfT*)>(&L::cMotionServiceRemoved));
    cmp.addTableDependency<MotionCollisionAvoidanceIfT>("com.velorkelvane.motion.collision.avoidance.c")
        .setVersionRange("[2.0.0,3.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onAdd(&L::cMotionColAvoidServiceAdded).onRemove(&L::cMotionColAvoidServiceRemoved);
    // Not required, so the component can start without a trace service and takes one whenever it
    // turns up. The same holds for the diagnosis registration below.
    cmp.addServiceDependency<common::log::trace::IRegistrationRealTime3>("com.velorkelvane.common.log.trace.realtime3")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(false).setStrategy(UpdateStrategy::locking)
        .onAdd(&L::cppTraceServiceAdded).onRemove(&L::cppTraceServiceRemoved);
    cmp.addServiceDependency<common::log::diagnosis::IRegistration4>("com.velorkelvane.common.log.diagnosis4")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(false).setStrategy(UpdateStrategy::locking)
        .onAdd(&L::setDiagnosisHandler).onRemove(&L::removeDiagnosisHandler);
  }

  // The name found at init: its lookup is not repeated.
  void deinit() override { PLC_MOV_MSG("activator", "Bundlename: %s", m_name.c_str()); }

 private:
  std::string m_name;
};

}  // namespace plc::cmp::motion

// The framework's factory function gets its definition for this bundle here. No pointer to the new
// object is kept, so its release lies with the caller.
fw::dm::DmActivator* fw::dm::DmActivator::create(fw::dm::DependencyManager& manager) {
  return new plc::cmp::motion::Activator(manager);
}
