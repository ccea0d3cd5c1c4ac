// The scheduler bundle: one real-time scheduler, registered under the
// service name and under the type names its callers ask for. The system
// handler drives its states.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// Fits the scheduler to the component life cycle: each callback returns 0 for success and 1 for
// failure. It also owns the optional thread that prints reports.
class SchedulerComponent : public platform::sched::Scheduler {
 public:
  explicit SchedulerComponent(fw_bundle_context* context) : Scheduler(makeOptions()), m_context(context) {}
  // The framework property "platform.scheduler.config" names the file of
  // the scheduler's own placements; a bad file fails the start.
  int init() {
    const char* path = nullptr;
    // A property that is not set is no error; the scheduler then starts without placements of its
    // own.
    if (bundleContext_getProperty(m_context, "platform.scheduler.config", &path) != FW_OK || path == nullptr) return 0;
    std::vector<platform::sched::CallablePlacement> placements;
    std::string error;
    if (!platform::sched::readPlacements(path, placements, error)) {
      std::fprintf(stderr, "scheduler: %s\n", error.c_str());
      return 1;
    }
    // The status is not passed on: a placement refused for its values is traced by addPlacements
    // and does not fail the start, unlike an unreadable file.
    addPlacements(placements);
    return 0;
  }
  // The framework property "platform.scheduler.report.ms" (ms, default
  // none) prints every task's measured run time on the console at that
  // period, for whoever watches the host's report (the benchmarks).
  int startComponent() {
    if (start() != common::scheduler::SCHED_S_OK) return 1;
    const char* text = nullptr;
    if (bundleContext_getProperty(m_context, "platform.scheduler.report.ms", &text) == FW_OK && text != nullptr) {
      // strtol gives 0 for text without a leading number, so "abc", "0" and "-5" all start no
      // reports, while "250" reports every 250 ms.
      const long ms = std::strtol(text, nullptr, 10);
      if (ms > 0) startReports(std::chrono::milliseconds(ms));
    }
    return 0;
  }
  int stopComponent() {
    // The reporter calls tasks() on this object, so it is joined before the scheduler is stopped.
    stopReports();
    stop();
    return 0;
  }
  int deinit() { return 0; }

 private:
  void report() {
    for (const platform::sched::TaskInfo& task : tasks()) {
      // Times are kept in nanoseconds and printed in microseconds: 12345 ns appears as 12.3 us.
      std::printf("scheduler: task %s: %llu cycles of %u us, run time last %.1f us, shortest %.1f us, longest %.1f us, "
                  "%llu overruns\n",
                  task.name.c_str(), static_cast<unsigned long long>(task.cycles), task.cycleUs,
                  static_cast<double>(task.lastRunNs) / 1000.0, static_cast<double>(task.minRunNs) / 1000.0,
                  static_cast<double>(task.maxRunNs) / 1000.0, static_cast<unsigned long long>(task.overruns));
    }
    // Output to a pipe or file is buffered, so without the flush a reader could wait long for a
    // report.
    std::fflush(stdout);
  }
  void startReports(std::chrono::milliseconds period) {
    // Set before the thread exists, so its first check sees true. No earlier reporter may still be
    // joinable here, because assigning over a running std::thread ends the process.
    m_reporting = true;
    m_reporter = std::thread([this, period] {
      // The wait returns false when the period runs out, which prints a report, and true once
      // m_reporting is cleared, which ends the loop. The first report thus comes one period after
      // the start.
      std::unique_lock<std::mutex> lock(m_reportLock);
      while (!m_reportWake.wait_for(lock, period, [this] { return !m_reporting; })) report();
    });
  }
  void stopReports() {
    {
      // Changing the flag under the lock keeps the reporter from missing the wake-up between
      // checking the flag and going to sleep. A report in progress is finished first.
      std::lock_guard<std::mutex> lock(m_reportLock);
      m_reporting = false;
    }
    m_reportWake.notify_all();
    // Without a report period no thread was started, and joining it would throw.
    if (m_reporter.joinable()) m_reporter.join();
  }

  fw_bundle_context* m_context;
  std::mutex m_reportLock;
  std::condition_variable m_reportWake;
  bool m_reporting = false;  // under m_reportLock
  std::thread m_reporter;
  // Static because it runs while the base class is being constructed, before any member here
  // exists. Real-time mode has to be set, as Options defaults to step mode.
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
    // The older interfaces are offered one by one, so a caller asking for any of them reaches the
    // same scheduler object.
    component.provideInterface<IScheduler3>("", VERSION);
    component.provideInterface<IScheduler2>("", VERSION);
    component.provideInterface<IScheduler>("", VERSION);
    // For the system handler only.
    component.provideInterface<platform::sched::ISchedulerControl>("", VERSION);
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
