#pragma once
// Inner state of the framework: registry, event queue, framework thread,
// bundles and the run-time state of each component.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fw/bundle_context.h"
#include "fw/dm/dm_activator.h"
#include "platform/fw/framework.h"
#include "platform/fw/version.h"

namespace fw {

struct Bundle;

}  // namespace fw

// The handles behind the C functions of bundle_context.h: parts of one
// Bundle, each pointing back to it.
struct fw_bundle_context {
  fw::Bundle* owner;
};
struct fw_bundle {
  fw::Bundle* owner;
};
struct fw_bundle_archive {
  fw::Bundle* owner;
};
struct fw_bundle_revision {
  fw::Bundle* owner;
};
struct fw_manifest {
  fw::Bundle* owner;
};

namespace fw {

struct Registration {
  long id = 0;
  long bundleId = 0;
  dm::detail::ProvidedService service;
  Version version;
};
using RegistrationPtr = std::shared_ptr<const Registration>;

// Completion of one registry event: the unregistering thread waits until
// every component that had it in its inbox has handled it.
struct EventState {
  std::atomic<int> pending{1};
  bool finished = false;  // under Core::mutex
};

struct Event {
  uint64_t seq = 0;
  bool added = false;
  RegistrationPtr registration;
  std::shared_ptr<EventState> state;
};

struct Bundle {
  enum : int { START = 0, STOP = 1, DESTROY = 2 };
  // The activator's creation and steps, through the entry points or in
  // process; exceptions become a status and a reported failure.
  fw_status_t create();
  fw_status_t step(int which);

  long id = 0;
  BundleDefinition definition;
  // Immutable while the bundle is installed: the texts handed out by
  // manifest_getValue stay valid.
  std::string symbolicName;
  std::string name;
  std::string version;
  Framework::Core* core = nullptr;
  void* userData = nullptr;
  std::unique_ptr<dm::DmActivator> inProcess;
  std::unique_ptr<dm::DependencyManager> manager;
  std::unique_ptr<dm::detail::ManagerLink> link;
  std::vector<std::unique_ptr<dm::detail::ComponentCore>> components;
  std::string reportedFailure;
  fw_bundle_context context{this};
  fw_bundle handle{this};
  fw_bundle_archive archive{this};
  fw_bundle_revision revision{this};
  fw_manifest manifest{this};
};

}  // namespace fw

namespace fw::dm::detail {

struct ManagerLink {
  Framework::Core* core = nullptr;
  Bundle* bundle = nullptr;
};

struct Tracked {
  RegistrationPtr registration;
  void* pointer = nullptr;
};

struct DependencyRuntime {
  std::optional<VersionRange> range;
  std::vector<Tracked> tracked;
  // Registration last handed to the set callback; 0 for none.
  long setId = 0;
  // Registrations already warned about as of an unrelated type.
  std::set<long> warned;
};

struct ComponentRuntime {
  Framework::Core* core = nullptr;
  Bundle* bundle = nullptr;
  // Framework thread only.
  ComponentState state = ComponentState::declared;
  bool built = false;
  bool initDone = false;
  bool busy = false;
  bool removing = false;
  uint64_t seenSeq = 0;
  std::deque<Event> inbox;
  std::vector<DependencyRuntime> deps;
  std::vector<long> providedIds;
  // Read from other threads.
  std::atomic<ComponentState> publicState{ComponentState::declared};
  mutable std::mutex infoMutex;
  std::string failedStep;
  int failureCode = 0;
  std::string failureText;
  std::vector<std::string> missing;
};

}  // namespace fw::dm::detail

namespace fw {

struct Framework::Core {
  explicit Core(dm::Properties props);

  // Registry and queues.
  long registerService(dm::detail::ProvidedService service, long bundleId, std::string* error);
  bool unregisterService(long id);
  void post(std::function<void()> task);
  // Runs `task` on the framework thread and waits for it (at once when
  // called on it).
  void runAndWait(const std::function<void()>& task);
  bool onFrameworkThread() const { return std::this_thread::get_id() == threadId; }
  void loop();
  void drainThrough(uint64_t seq);
  void dispatch(const Event& event);
  void complete(const std::shared_ptr<EventState>& state);

  // Components (framework thread).
  void build(dm::detail::ComponentCore& component);
  void remove(dm::detail::ComponentCore& component);
  void pump(dm::detail::ComponentCore& component);
  void handle(dm::detail::ComponentCore& component, const Event& event);
  void change(dm::detail::ComponentCore& component, size_t index, bool added, const dm::detail::Tracked& tracked);
  void deliver(dm::detail::ComponentCore& component, size_t index, bool added, const dm::detail::Tracked& tracked);
  void bringUp(dm::detail::ComponentCore& component);
  void suspendOut(dm::detail::ComponentCore& component);
  void withdraw(dm::detail::ComponentCore& component);
  bool requiredSatisfied(dm::detail::ComponentCore& component) const;
  bool matches(dm::detail::ComponentCore& component, size_t index, const Registration& registration,
               void*& converted);
  void setState(dm::detail::ComponentCore& component, dm::ComponentState state);
  // 0 or the step's code; an exception is code -1 with its text.
  int callStep(dm::detail::ComponentCore& component, int step, std::string& text);
  void callService(dm::detail::ComponentCore& component, size_t index, int which, void* pointer);

  // Bundles (framework thread).
  long startBundle(BundleDefinition definition, std::string& error);
  void stopBundle(Bundle& bundle);

  const dm::Properties properties;

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::map<long, RegistrationPtr> registrations;
  long nextServiceId = 1;
  uint64_t seq = 0;
  std::deque<Event> events;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::vector<dm::detail::ComponentCore*> live;
  std::vector<std::unique_ptr<Bundle>> bundles;
  long nextBundleId = 1;
  std::map<long, ServiceListener> listeners;
  long nextListenerId = 1;

  std::thread thread;
  std::thread::id threadId;
};

ServiceInfo toInfo(const Registration& registration);
// Checks a declaration or registration of a provided service.
bool validateProvided(const dm::detail::ProvidedService& service, std::string& error);

}  // namespace fw
