// The common exception service stand-in bundle.

#include <memory>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "platform/exception/exception_recorder.h"

namespace {

// Holds the recorder by value, so the service object lives exactly as long as the component.
class ExceptionComponent {
 public:
  platform::exception::ExceptionRecorder recorder;
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    auto& component = m_manager.addComponent(std::make_unique<ExceptionComponent>(), "common.exception");
    ExceptionComponent& object = component.getInstance();
    // The registered pointer leads into the component's own object, which the manager owns; the
    // service must not be used after that component is gone.
    component.provideInterface<app::automationframework::ICommonException>(
        &object.recorder, platform::exception::COMMON_EXCEPTION_SERVICE_NAME, "1.0.0");
  }
};

}  // namespace

// Called by platformBundle_create; the activator is deleted again in platformBundle_destroy.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
