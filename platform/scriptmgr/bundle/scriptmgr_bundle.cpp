// The script manager stand-in as a bundle: one manager, its table
// registered as "com.velorkelvane.script.manager" 5.x.

#include <memory>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "platform/scriptmgr/script_manager.h"

namespace {

// The pool starts in the ScriptManager constructor and stops in its destructor, so the four
// lifecycle steps have nothing to do and report 0.
class ScriptMgrComponent : public platform::scriptmgr::ScriptManager {
 public:
  int init() { return 0; }
  int start() { return 0; }
  int stop() { return 0; }
  int deinit() { return 0; }
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    auto object = std::make_unique<ScriptMgrComponent>();
    // Read before the move below, which leaves object null. The table is a member of the manager,
    // so the pointer is valid only as long as the object handed to the component lives.
    const ScriptMgrIfT* table = object->table();
    auto& component = m_manager.addComponent(std::move(object), "script.manager");
    component.setLifecycleCallbacks(&ScriptMgrComponent::init, &ScriptMgrComponent::start, &ScriptMgrComponent::stop,
                                    &ScriptMgrComponent::deinit);
    component.provideTable<ScriptMgrIfT>(table, script::manager::SCRIPT_MGR_SERVICE_NAME,
                                         script::manager::SCRIPT_MGR_SERVICE_VERSION);
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
