// The script bundle: the component named after its bundle class, over the library's
// component and its eight service dependencies.

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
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
#include "motion/script/script_cmp.h"

namespace motion::script::bundle {

inline constexpr const char* BUNDLE_CLASS = "motion::script::bundle::MotionScriptBundle";

// The library's component with announcing lifecycle operations.
class MotionScriptBundle : public ScriptCmp {
 public:
  // Announces before delegating, so the call is on record even when ScriptCmp::init fails; its
  // result is returned unchanged, as in the other three operations.
  int init() override {
    announce("init");
    std::printf("Initializing motion.script %s\n", getVersionText().c_str());
    // stdout is usually fully buffered when it is not a terminal; the flush gets the line out at
    // once.
    std::fflush(stdout);
    return ScriptCmp::init();
  }
  int start() override {
    announce("start");
    return ScriptCmp::start();
  }
  int stop() override {
    announce("stop");
    return ScriptCmp::stop();
  }
  int deinit() override {
    announce("deinit");
    return ScriptCmp::deinit();
  }

 private:
  // The name is read at the time of the call, so setBundleName has to run before the framework
  // calls init.
  void announce(const char* operation) { announceCall(getBundleName().c_str(), BUNDLE_CLASS, operation); }

  // The bundle context the class carries; the activator hands it none.
  fw_bundle_context* m_context = nullptr;
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  // Builds the component, gives it its identity, hands it to the manager and then declares
  // callbacks and dependencies on the returned reference.
  void init() override {
    namespace fam = motion::ext_bundle;
    const fam::BundleIdentity identity =
        fam::announcedIdentityOf(*this, [](const std::string& name) { fam::announceActivator(name, "init"); });
    std::unique_ptr<MotionScriptBundle> object(new MotionScriptBundle());
    // Path and name must be set before the move below, which leaves object null.
    object->setBundlePath(identity.path.c_str());
    object->setBundleName(identity.name.c_str());
    auto& component = m_manager.addComponent(std::move(object), BUNDLE_CLASS);
    using B = MotionScriptBundle;
    using Cmp = ScriptCmp;
    component.setLifecycleCallbacks(&B::init, &B::start, &B::stop, &B::deinit);
    // Has no remove callback, because the component offers setDataLayer without a counterpart.
    fam::requireService<comm::datalayer::IDataLayerFactory>(component, fam::DL).onSet(&Cmp::setDataLayer);
    fam::requireTable<MotionCmdIf2T>(component, fam::CMD2)
        .onAdd(&Cmp::setMotionCmdIf)
        .onRemove(&Cmp::removeMotionCmdIf);
    fam::requireTable<MotionSysIf2T>(component, fam::SYS2)
        .onAdd(&Cmp::setMotionSysIf)
        .onRemove(&Cmp::removeMotionSysIf);
    fam::requireTable<MotionDataIfT>(component, fam::DATA)
        .onAdd(&Cmp::setMotionDataIf)
        .onRemove(&Cmp::removeMotionDataIf);
    fam::requireTable<MotionExtensionIfT>(component, fam::EXT)
        .onAdd(&Cmp::setMotionExt)
        .onRemove(&Cmp::removeMotionExt);
    // The one dependency declared as optional: without a trace service the library writes through
    // its buffered writer.
    fam::optionalTrace<common::log::trace::IRegistrationRealTime3>(component)
        .onAdd(&Cmp::addTraceBundle)
        .onRemove(&Cmp::removeTraceBundle);
    fam::requireService<common::log::diagnosis::IRegistration4>(component, fam::DIAG)
        .onAdd(&Cmp::setDiagnosisHandler)
        .onRemove(&Cmp::removeDiagnosisHandler);
    fam::requireTable<ScriptMgrIfT>(component, fam::SMGR)
        .onAdd(&Cmp::setScriptMgrIf)
        .onRemove(&Cmp::removeScriptMgrIf);
  }

  // The component was handed to the manager in init, so nothing is released here.
  void deinit() override { motion::ext_bundle::announceActivator(bundleNameOf(*this), "deinit"); }
};

}  // namespace motion::script::bundle

// nothrow makes a failed allocation yield a null pointer instead of std::bad_alloc; an exception
// from the constructor would still get out.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  return new (std::nothrow) motion::script::bundle::Activator(manager);
}
