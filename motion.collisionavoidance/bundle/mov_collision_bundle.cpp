// The collision-avoidance bundle: one component over the extension's
// component, its four dependencies and the one table it provides.

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/motion_collision_avoidance_cmp.h"

namespace motion::collision_avoidance {

// The component with the bundle context it was made for, allocated
// zero-filled and released with the matching delete.
class MotionCollisionAvoidanceBundle : public MotionCollisionAvoidanceCmp {
 public:
  void setDependencyManager(fw_bundle_context* context) { m_context = context; }

  static void* operator new(std::size_t size) {
    void* memory = std::calloc(1, size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  static void operator delete(void* memory) noexcept { std::free(memory); }

 private:
  fw_bundle_context* m_context = nullptr;
};

}  // namespace motion::collision_avoidance

namespace motion::collision_avoidance::bundle {

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    const std::string name = bundleNameOf(*this);
    CA_TRACE_MSG("Bundlename: %s", name.c_str());
    std::unique_ptr<MotionCollisionAvoidanceBundle> object(new MotionCollisionAvoidanceBundle());
    object->setDependencyManager(bundleContext());
    object->setBundlePath(bundleRootPathOf(*this).c_str());
    object->setBundleName(name.c_str());
    MotionCollisionAvoidanceCmp* cmp = object.get();
    auto& component = m_manager.addComponent(std::move(object), "motion.collisionavoidance");
    component.setLifecycleCallbacks(&MotionCollisionAvoidanceCmp::init, &MotionCollisionAvoidanceCmp::start,
                                    &MotionCollisionAvoidanceCmp::stop, &MotionCollisionAvoidanceCmp::deinit);
    using fw::dm::UpdateStrategy;

    const char* factory = "com.velorkelvane.comm.datalayer.factory";
    component.addServiceDependency<comm::datalayer::IDataLayerFactory>(factory)
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&MotionCollisionAvoidanceCmp::setDataLayer);
    CA_TRACE_MSG("created service dependency for %s", factory);
    const char* trace = "com.velorkelvane.common.log.trace.realtime3";
    component.addServiceDependency<common::log::trace::IRegistrationRealTime3>(trace)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&MotionCollisionAvoidanceCmp::addBundleTrace)
        .onRemove(&MotionCollisionAvoidanceCmp::removeBundleTrace);
    CA_TRACE_MSG("created service dependency for %s", trace);
    component.addTableDependency<MotionCmdIfT>("com.velorkelvane.motion.cmd.c")
        .setVersionRange("[3.0.0,4.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&MotionCollisionAvoidanceCmp::setMotionCmdIf)
        .onRemove(&MotionCollisionAvoidanceCmp::removeMotionCmdIf);
    component.addTableDependency<MotionSysIfT>("com.velorkelvane.motion.sys.c")
        .setVersionRange("[1.1.0,2.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::locking)
        .onAdd(&MotionCollisionAvoidanceCmp::setMotionSysIf)
        .onRemove(&MotionCollisionAvoidanceCmp::removeMotionSysIf);

    const fw::dm::Properties props = {{"meta.info.key.name", MOTION_COLLISION_AVOIDANCE_IF_NAME},
                                      {"meta.info.key.version", MOTION_COLLISION_AVOIDANCE_IF_VERSION},
                                      {"git.branch", "unknown_branch"},
                                      {"git.commit", "unknown_commit"},
                                      {"complete-version", CA_VERSION}};
    component.provideTable(cmp->getIF(), MOTION_COLLISION_AVOIDANCE_IF_NAME, MOTION_COLLISION_AVOIDANCE_IF_VERSION,
                           props);
    CA_TRACE_MSG("Bundlename: %s; --> register command interface for C", name.c_str());
  }

  void deinit() override { CA_TRACE_MSG("Bundlename: %s", bundleNameOf(*this).c_str()); }
};

}  // namespace motion::collision_avoidance::bundle

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  return new motion::collision_avoidance::bundle::Activator(manager);
}
