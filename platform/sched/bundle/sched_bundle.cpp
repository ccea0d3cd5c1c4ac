// The scheduler bundle: one real-time scheduler, registered under the
// service name and under the type names its callers ask for. The system
// handler drives its states.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "platform/sched/scheduler.h"

namespace {

using common::scheduler::IScheduler;
using common::scheduler::IScheduler2;
using common::scheduler::IScheduler3;
using common::scheduler::IScheduler4;

constexpr const char* VERSION = "1.2.0";

class SchedulerComponent : public platform::sched::Scheduler {
 public:
  explicit SchedulerComponent(fw_bundle_context* context) : Scheduler(makeOptions()), m_context(context) {}
  // The framework property "platform.scheduler.config" names the file of
  // the scheduler's own placements; a bad file fails the start.
  int init() {
    const char* path = nullptr;
    if (bundleContext_getProperty(m_context, "platform.scheduler.config", &path) != FW_OK || path == nullptr) return 0;
    std::vector<platform::sched::CallablePlacement> placements;
    std::string error;
    if (!platform::sched::readPlacements(path, placements, error)) {
      std::fprintf(stderr, "scheduler: %s\n", error.c_str());
      return 1;
    }
    addPlacements(placements);
    return 0;
  }
  int startComponent() { return start() == common::scheduler::SCHED_S_OK ? 0 : 1; }
  int stopComponent() {
    stop();
    return 0;
  }
  int deinit() { return 0; }

 private:
  fw_bundle_context* m_context;
  static platform::sched::Options makeOptions() {
    platform::sched::Options options;
    options.mode = platform::sched::Mode::realTime;
    return options;
  }
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    auto& component = m_manager.addComponent(std::make_unique<SchedulerComponent>(m_context), "common.scheduler");
    component.setLifecycleCallbacks(&SchedulerComponent::init, &SchedulerComponent::startComponent,
                                    &SchedulerComponent::stopComponent, &SchedulerComponent::deinit);
    component.provideInterface<IScheduler4>(
        common::scheduler::SCHEDULER_SERVICE_NAME, VERSION,
        {{fw::dm::META_INFO_KEY_NAME, common::scheduler::SCHEDULER_SERVICE_NAME}, {fw::dm::META_INFO_KEY_VERSION, VERSION}});
    component.provideInterface<IScheduler4>("", VERSION);
    component.provideInterface<IScheduler3>("", VERSION);
    component.provideInterface<IScheduler2>("", VERSION);
    component.provideInterface<IScheduler>("", VERSION);
    // For the system handler only.
    component.provideInterface<platform::sched::ISchedulerControl>("", VERSION);
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
