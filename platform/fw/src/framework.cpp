// Registry, framework thread and the dependency manager's state machine.
//
// Every registry event gets a sequence number under the one mutex and is
// queued; the framework thread hands each event to every live component's
// inbox in that order and lets each component work through its inbox. A
// component whose callback is running (busy) keeps later events in its
// inbox, so its callbacks never nest and every component sees the one
// total order.

#include <dlfcn.h>

#include <algorithm>
#include <exception>

#include "core.h"
#include "fw/dm/dm_activator.h"
#include "log.h"

namespace fw {

using dm::ComponentState;
using dm::InterfaceKind;
using dm::UpdateStrategy;
using dm::detail::ComponentCore;
using dm::detail::ComponentRuntime;
using dm::detail::DependencyCore;
using dm::detail::DependencyRuntime;
using dm::detail::Tracked;

namespace {

// Indexed by the step numbers of ComponentCore, so the order of the names has to follow theirs.
const char* stepName(int step) {
  static const char* const names[] = {"init", "start", "stop", "deinit"};
  return step >= 0 && step < 4 ? names[step] : "?";
}

const char* bundleNameOf(const ComponentRuntime& runtime) {
  return runtime.bundle != nullptr ? runtime.bundle->symbolicName.c_str() : "";
}

}  // namespace

// Makes a copy of the data, so a listener or caller can keep the result after the registration is
// gone.
ServiceInfo toInfo(const Registration& registration) {
  ServiceInfo info;
  info.id = registration.id;
  info.bundleId = registration.bundleId;
  info.name = registration.service.name;
  info.kind = registration.service.kind;
  info.typeName = registration.service.typeName;
  info.version = registration.version;
  info.properties = registration.service.properties;
  return info;
}

Framework::Core::Core(dm::Properties props) : properties(std::move(props)) {}

// ---------------------------------------------------------------- registry

long Framework::Core::registerService(dm::detail::ProvidedService service, long bundleId, std::string* error) {
  std::string reason;
  if (!validateProvided(service, reason)) {
    logMessage(LogLevel::warning, "refused registration: %s", reason.c_str());
    if (error != nullptr) *error = reason;
    return 0;
  }
  auto registration = std::make_shared<Registration>();
  registration->bundleId = bundleId;
  // Dereferencing is allowed because validateProvided() has parsed this same text. The line has to
  // come before service is moved away below.
  registration->version = *Version::parse(service.version.empty() ? "0.0.0" : service.version);
  registration->service = std::move(service);
  std::lock_guard lock(mutex);
  // Id, map entry and sequence number are assigned under one lock. As build() reads the map and
  // seq under the same lock, it finds a service either in its snapshot or in a later event.
  registration->id = nextServiceId++;
  registrations.emplace(registration->id, registration);
  Event event;
  event.seq = ++seq;
  event.added = true;
  event.registration = registration;
  event.state = std::make_shared<EventState>();
  events.push_back(std::move(event));
  wake.notify_all();
  return registration->id;
}

// Takes the service out of the registry at once and then sees to it that the consumers are told.
// An id that is unknown or already removed gives false and queues nothing.
bool Framework::Core::unregisterService(long id) {
  std::unique_lock lock(mutex);
  const auto found = registrations.find(id);
  if (found == registrations.end()) return false;
  Event event;
  event.seq = ++seq;
  event.added = false;
  // The event shares ownership of the registration, so consumers can still be given its data after
  // the map entry is erased.
  event.registration = found->second;
  event.state = std::make_shared<EventState>();
  registrations.erase(found);
  // State and number are copied out first, because the event is moved into the queue below and may
  // be gone from it before they are used.
  const std::shared_ptr<EventState> state = event.state;
  const uint64_t eventSeq = event.seq;
  events.push_back(std::move(event));
  wake.notify_all();
  // The framework thread cannot wait for work that only it performs, so it handles the queue
  // itself up to this event. The lock is released first, since drainThrough() takes it. A
  // component that is busy at that moment only receives the event in its inbox and handles it
  // later, possibly after this call has returned.
  if (onFrameworkThread()) {
    lock.unlock();
    drainThrough(eventSeq);
    return true;
  }
  // One condition variable serves all waiters, so each has to test its own flag when woken.
  done.wait(lock, [&] { return state->finished; });
  return true;
}

void Framework::Core::post(std::function<void()> task) {
  std::lock_guard lock(mutex);
  tasks.push_back(std::move(task));
  wake.notify_all();
}

// Posting from the framework thread and then waiting would block it for good, hence the direct
// call. From other threads the lambda may capture locals by reference, because this function does
// not return before the task has finished.
void Framework::Core::runAndWait(const std::function<void()>& task) {
  if (onFrameworkThread()) {
    task();
    return;
  }
  bool finished = false;
  post([&] {
    task();
    // The flag is set and signalled under the mutex, so the waiting thread cannot return and end
    // the lifetime of finished while this lambda still uses it.
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return finished; });
}

void Framework::Core::loop() {
  std::unique_lock lock(mutex);
  while (true) {
    // Events go ahead of tasks, and stopping is looked at only when both queues are empty, so work
    // already queued is done before the thread ends.
    wake.wait(lock, [&] { return !events.empty() || !tasks.empty() || stopping; });
    if (!events.empty()) {
      Event event = std::move(events.front());
      events.pop_front();
      // Callbacks run without the lock, since they may register or unregister services, which
      // takes it again.
      lock.unlock();
      dispatch(event);
      lock.lock();
      continue;
    }
    if (!tasks.empty()) {
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
      // Destroys what the task captured before the lock is taken; a destructor that called back
      // into the core would otherwise deadlock.
      task = nullptr;
      lock.lock();
      continue;
    }
    if (stopping) return;
  }
}

// Stands in for loop() inside a callback. With events 7, 8 and 9 queued and until at 8, it
// dispatches 7 and 8 and leaves 9 for later.
void Framework::Core::drainThrough(uint64_t until) {
  while (true) {
    Event event;
    {
      std::lock_guard lock(mutex);
      // Numbers are given out and queued under the same lock, so the queue is in ascending order
      // and looking at the front is enough.
      if (events.empty() || events.front().seq > until) return;
      event = std::move(events.front());
      events.pop_front();
    }
    dispatch(event);
  }
}

void Framework::Core::complete(const std::shared_ptr<EventState>& state) {
  // The count starts at 1 for dispatch() itself and grows by one for each inbox. With two
  // components it reaches 3, and the call that takes it from 1 to 0 sees the old value 1 and wakes
  // the waiting thread.
  if (state->pending.fetch_sub(1) != 1) return;
  std::lock_guard lock(mutex);
  state->finished = true;
  done.notify_all();
}

void Framework::Core::dispatch(const Event& event) {
  std::vector<ComponentCore*> targets;
  std::vector<ServiceListener> toCall;
  {
    std::lock_guard lock(mutex);
    // Both lists are copied so that the mutex is free while listeners and components run, as these
    // may call the framework themselves.
    targets = live;
    for (const auto& [id, listener] : listeners) toCall.push_back(listener);
  }
  const ServiceInfo info = toInfo(*event.registration);
  // Listeners hear of the event before the components do, and one that throws does not keep the
  // others from being called.
  for (const ServiceListener& listener : toCall) {
    try {
      listener(event.added, info);
    } catch (const std::exception& e) {
      logMessage(LogLevel::error, "service listener threw: %s", e.what());
    } catch (...) {
      logMessage(LogLevel::error, "service listener threw");
    }
  }
  for (ComponentCore* component : targets) {
    ComponentRuntime& runtime = component->runtime();
    // The snapshot taken by build() already covers events up to seenSeq. With seenSeq at 12, event
    // 12 is skipped and 13 is queued.
    if (event.seq <= runtime.seenSeq) continue;
    // Counted before the event enters the inbox, so the event cannot finish while a component
    // still has it to handle.
    event.state->pending.fetch_add(1);
    runtime.inbox.push_back(event);
  }
  // Pumping starts only after all the inboxes are filled. A callback of the first component may
  // unregister a service and so dispatch a later event from within; the second component then
  // already has this one ahead of it.
  for (ComponentCore* component : targets) pump(*component);
  // Gives up the count the event was created with; when no component took the event, this alone
  // finishes it.
  complete(event.state);
}

// -------------------------------------------------------------- components

void Framework::Core::pump(ComponentCore& component) {
  ComponentRuntime& runtime = component.runtime();
  // Reached when one of this component's own callbacks caused another dispatch. The event stays in
  // the inbox, and the loop already running, or the pump() at the end of build() or remove(),
  // picks it up.
  if (runtime.busy) return;
  runtime.busy = true;
  while (!runtime.inbox.empty()) {
    Event event = std::move(runtime.inbox.front());
    runtime.inbox.pop_front();
    handle(component, event);
    // Comes after handle(), because a thread in unregisterService() takes completion to mean that
    // this component has dealt with the loss.
    complete(event.state);
  }
  runtime.busy = false;
}

// Tests refusal, kind, name and version before the type, so the warning below appears only for a
// service that fits in all but its type. The value in converted may be used only when the result
// is true.
bool Framework::Core::matches(ComponentCore& component, size_t index, const Registration& registration,
                              void*& converted) {
  const DependencyCore& dependency = *component.dependencies()[index];
  DependencyRuntime& runtime = component.runtime().deps[index];
  if (!dependency.error.empty() || !runtime.range) return false;
  if (registration.service.kind != dependency.kind) return false;
  if (registration.service.name != dependency.lookupName()) return false;
  if (!runtime.range->contains(registration.version)) return false;
  const bool sameType = registration.service.typeName == dependency.typeName;
  // A class service may have a different type name, since the catcher decides from the thrower and
  // the object and a null answer means unusable. For a C table nothing but the name describes the
  // type, so the names must be equal.
  if (dependency.kind == InterfaceKind::interfaceClass) {
    converted = dependency.catcher(registration.service.thrower, registration.service.pointer);
  } else {
    converted = sameType ? registration.service.pointer : nullptr;
  }
  if (converted == nullptr) {
    // The insertion succeeds only the first time an id is seen, which limits the warning to one
    // per service and dependency.
    if (runtime.warned.insert(registration.id).second) {
      logMessage(LogLevel::warning,
                 "service '%s' (id %ld) is a %s, which component '%s' cannot use as %s; not handed over",
                 registration.service.name.c_str(), registration.id, registration.service.typeName.c_str(),
                 component.name().c_str(), dependency.typeName.c_str());
    }
    return false;
  }
  return true;
}

// Looks only at the tracked lists, so a caller has to update these first. A component without
// required dependencies is satisfied from the start.
bool Framework::Core::requiredSatisfied(ComponentCore& component) const {
  const ComponentRuntime& runtime = component.runtime();
  for (size_t i = 0; i < runtime.deps.size(); ++i) {
    if (component.dependencies()[i]->required && runtime.deps[i].tracked.empty()) return false;
  }
  return true;
}

// Works out the missing services along with the state, so it must run after the tracked lists have
// changed. The framework thread decides by runtime.state, while publicState and missing are what
// other threads read.
void Framework::Core::setState(ComponentCore& component, ComponentState state) {
  ComponentRuntime& runtime = component.runtime();
  runtime.state = state;
  std::vector<std::string> missing;
  for (size_t i = 0; i < runtime.deps.size(); ++i) {
    const DependencyCore& dependency = *component.dependencies()[i];
    if (dependency.required && runtime.deps[i].tracked.empty()) missing.push_back(dependency.lookupName());
  }
  {
    std::lock_guard lock(runtime.infoMutex);
    runtime.missing = std::move(missing);
  }
  runtime.publicState.store(state);
}

// A step without a callback counts as success. Text is filled only for an exception, which tells a
// thrown error from a callback that itself returned -1.
int Framework::Core::callStep(ComponentCore& component, int step, std::string& text) {
  const auto& callback = component.lifecycle(step);
  if (!callback) return 0;
  try {
    return callback();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown exception";
  }
  return -1;
}

// An exception here is only logged and leaves the component's state alone, unlike one from init or
// start, which makes the component fail.
void Framework::Core::callService(ComponentCore& component, size_t index, int which, void* pointer) {
  const auto& callback = component.dependencies()[index]->callbacks[which];
  if (!callback) return;
  try {
    callback(pointer);
  } catch (const std::exception& e) {
    logMessage(LogLevel::error, "component '%s': callback of %s threw: %s", component.name().c_str(),
               component.dependencies()[index]->lookupName().c_str(), e.what());
  } catch (...) {
    logMessage(LogLevel::error, "component '%s': callback of %s threw", component.name().c_str(),
               component.dependencies()[index]->lookupName().c_str());
  }
}

namespace {

// The highest version wins, and among equals the lowest id, which is the earliest registration.
// From 1.2.0 with id 9, 2.0.0 with id 7 and 2.0.0 with id 4, the last is chosen. The result points
// into runtime.tracked and holds only until that list changes; it is null for an empty list.
const Tracked* best(const DependencyRuntime& runtime) {
  const Tracked* result = nullptr;
  for (const Tracked& tracked : runtime.tracked) {
    if (result == nullptr || tracked.registration->version > result->registration->version ||
        (tracked.registration->version == result->registration->version &&
         tracked.registration->id < result->registration->id)) {
      result = &tracked;
    }
  }
  return result;
}

}  // namespace

// Expects the tracked list to show the new situation already. An arrival calls ADD and then SET, a
// loss calls SET and then REMOVE, so the component is moved to the replacement before it has to
// let go of the old service.
void Framework::Core::deliver(ComponentCore& component, size_t index, bool added, const Tracked& tracked) {
  DependencyRuntime& runtime = component.runtime().deps[index];
  const bool hasSet = static_cast<bool>(component.dependencies()[index]->callbacks[DependencyCore::SET]);
  if (added) callService(component, index, DependencyCore::ADD, tracked.pointer);
  if (hasSet) {
    const Tracked* top = best(runtime);
    const long topId = top != nullptr ? top->registration->id : 0;
    // SET is called only when the choice changes. While id 4 is set, the arrival of a lower
    // version leaves topId at 4 and nothing is called; when 4 goes and no other is tracked, topId
    // becomes 0 and SET receives null.
    if (topId != runtime.setId) {
      runtime.setId = topId;
      callService(component, index, DependencyCore::SET, top != nullptr ? top->pointer : nullptr);
    }
  }
  if (!added) callService(component, index, DependencyCore::REMOVE, tracked.pointer);
}

void Framework::Core::withdraw(ComponentCore& component) {
  ComponentRuntime& runtime = component.runtime();
  // The list is emptied before the first unregisterService(), because that call can run callbacks
  // of other components.
  std::vector<long> ids = std::move(runtime.providedIds);
  runtime.providedIds.clear();
  // Goes backwards through the registrations. As this runs on the framework thread, each call
  // drains the queue, so the consumers that are not busy have let go before the caller runs the
  // stop step.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) unregisterService(*it);
}

void Framework::Core::bringUp(ComponentCore& component) {
  ComponentRuntime& runtime = component.runtime();
  // Shared by the init and start steps. The details are stored before the state changes to failed,
  // so a thread that sees the new state finds the reason in place.
  auto fail = [&](int step, int code, const std::string& text) {
    {
      std::lock_guard lock(runtime.infoMutex);
      runtime.failedStep = stepName(step);
      runtime.failureCode = code;
      runtime.failureText = text;
    }
    setState(component, ComponentState::failed);
    logMessage(LogLevel::error, "bundle '%s', component '%s': %s failed with %d%s%s", bundleNameOf(runtime),
               component.name().c_str(), stepName(step), code, text.empty() ? "" : ": ", text.c_str());
  };
  std::string text;
  // A restart after suspendOut() skips init, because initDone stays true until remove() has run
  // deinit.
  if (!runtime.initDone) {
    const int code = callStep(component, ComponentCore::INIT, text);
    if (code != 0) {
      fail(ComponentCore::INIT, code, text);
      return;
    }
    runtime.initDone = true;
    setState(component, ComponentState::initializedAndWaiting);
  }
  const int code = callStep(component, ComponentCore::START, text);
  if (code != 0) {
    fail(ComponentCore::START, code, text);
    return;
  }
  setState(component, ComponentState::started);
  // Services are registered only after start has succeeded, so consumers are not offered an object
  // that has not started. One that is refused gives 0 and is left out while the rest go on.
  for (const dm::detail::ProvidedService& service : component.provided()) {
    const long id = registerService(service, runtime.bundle != nullptr ? runtime.bundle->id : 0, nullptr);
    if (id != 0) runtime.providedIds.push_back(id);
  }
}

void Framework::Core::suspendOut(ComponentCore& component) {
  ComponentRuntime& runtime = component.runtime();
  // Consumers are told of the loss before the stop step, while the object behind the services is
  // still running.
  withdraw(component);
  std::string text;
  const int code = callStep(component, ComponentCore::STOP, text);
  // A failing stop is recorded and logged but holds nothing up: the component goes to
  // initializedAndWaiting as usual and can be started again.
  if (code != 0) {
    std::lock_guard lock(runtime.infoMutex);
    runtime.failedStep = "stop";
    runtime.failureCode = code;
    runtime.failureText = text;
  }
  if (code != 0) {
    logMessage(LogLevel::error, "bundle '%s', component '%s': stop failed with %d%s%s", bundleNameOf(runtime),
               component.name().c_str(), code, text.empty() ? "" : ": ", text.c_str());
  }
  setState(component, ComponentState::initializedAndWaiting);
}

void Framework::Core::change(ComponentCore& component, size_t index, bool added, const Tracked& tracked) {
  ComponentRuntime& runtime = component.runtime();
  // During removal the component must not be started again, so arrivals are ignored. Losses are
  // still delivered, so that the object lets go of a service that disappears in the meantime.
  if (runtime.removing) {
    if (!added) deliver(component, index, added, tracked);
    return;
  }
  const bool satisfied = requiredSatisfied(component);
  const DependencyCore& dependency = *component.dependencies()[index];
  if (runtime.state == ComponentState::started) {
    // With the locking strategy a running component gets the change without being stopped,
    // provided its requirements are still met. When a required dependency loses its only service,
    // satisfied is false, so the component is stopped under either strategy and stays down.
    if (dependency.strategy == UpdateStrategy::locking && satisfied) {
      deliver(component, index, added, tracked);
      return;
    }
    suspendOut(component);
    // Delivered between stop and start, so the object is not running while its services change.
    deliver(component, index, added, tracked);
    if (satisfied) bringUp(component);
    return;
  }
  // This path also covers a failed component: any change to its tracked services that leaves the
  // requirements met gives it another attempt, beginning with init if that has not yet succeeded.
  deliver(component, index, added, tracked);
  if (satisfied) {
    bringUp(component);
  } else {
    setState(component, runtime.initDone ? ComponentState::initializedAndWaiting : ComponentState::waitingForRequired);
  }
}

void Framework::Core::handle(ComponentCore& component, const Event& event) {
  ComponentRuntime& runtime = component.runtime();
  // The event is offered to each dependency in turn, since two of them may ask for the same
  // service.
  for (size_t i = 0; i < runtime.deps.size(); ++i) {
    DependencyRuntime& dependency = runtime.deps[i];
    if (event.added) {
      if (runtime.removing) continue;
      void* converted = nullptr;
      if (!matches(component, i, *event.registration, converted)) continue;
      const bool known = std::any_of(dependency.tracked.begin(), dependency.tracked.end(), [&](const Tracked& t) {
        return t.registration->id == event.registration->id;
      });
      if (known) continue;
      // The list is updated before change() is called, because requiredSatisfied() and best()
      // judge by what it holds.
      dependency.tracked.push_back({event.registration, converted});
      const Tracked tracked = dependency.tracked.back();
      change(component, i, true, tracked);
    } else {
      const auto found = std::find_if(dependency.tracked.begin(), dependency.tracked.end(), [&](const Tracked& t) {
        return t.registration->id == event.registration->id;
      });
      // The service did not match this dependency when it arrived, so its removal does not concern
      // it.
      if (found == dependency.tracked.end()) continue;
      // Copied before the erase destroys the entry. The copy also keeps the registration alive
      // until the callbacks have returned.
      const Tracked tracked = *found;
      dependency.tracked.erase(found);
      change(component, i, false, tracked);
    }
  }
}

void Framework::Core::build(ComponentCore& component) {
  ComponentRuntime& runtime = component.runtime();
  // Slot i belongs to declaration i, and the other methods rely on both lists having the same
  // order.
  runtime.deps.resize(component.dependencies().size());
  for (size_t i = 0; i < runtime.deps.size(); ++i) {
    runtime.deps[i].range = VersionRange::parse(component.dependencies()[i]->range);
  }
  std::vector<RegistrationPtr> present;
  {
    // The copy of the registry, the sequence number and the entry into live form one step under
    // the lock. Services registered up to seq come from the copy and later changes come as events,
    // so none is missed or counted twice.
    std::lock_guard lock(mutex);
    for (const auto& [id, registration] : registrations) present.push_back(registration);
    runtime.seenSeq = seq;
    runtime.built = true;
    live.push_back(&component);
  }
  // Holds back events caused by the first callbacks until the component is set up; the pump() at
  // the end works through them.
  runtime.busy = true;
  // All the lists are filled before the first callback runs, so the choice for SET is made once
  // from everything present and not step by step.
  for (size_t i = 0; i < runtime.deps.size(); ++i) {
    for (const RegistrationPtr& registration : present) {
      void* converted = nullptr;
      if (matches(component, i, *registration, converted)) runtime.deps[i].tracked.push_back({registration, converted});
    }
  }
  // The services already present reach the object before its init.
  for (size_t i = 0; i < runtime.deps.size(); ++i) {
    const std::vector<Tracked> initial = runtime.deps[i].tracked;
    for (const Tracked& tracked : initial) {
      callService(component, i, DependencyCore::ADD, tracked.pointer);
    }
    if (component.dependencies()[i]->callbacks[DependencyCore::SET]) {
      const Tracked* top = best(runtime.deps[i]);
      // With nothing tracked SET is not called at all, and setId stays 0, so the first arrival
      // will trigger it.
      if (top != nullptr) {
        runtime.deps[i].setId = top->registration->id;
        callService(component, i, DependencyCore::SET, top->pointer);
      }
    }
  }
  if (requiredSatisfied(component)) {
    bringUp(component);
  } else {
    setState(component, ComponentState::waitingForRequired);
  }
  // Cleared before the call, since pump() returns at once for a busy component.
  runtime.busy = false;
  pump(component);
}

void Framework::Core::remove(ComponentCore& component) {
  ComponentRuntime& runtime = component.runtime();
  // An unbuilt component has had no step run and holds no services, so destroying its object is
  // all there is to do.
  if (!runtime.built) {
    component.destroyObject();
    return;
  }
  runtime.busy = true;
  // From here on handle() skips arrivals and change() no longer restarts the component, whatever
  // the callbacks below set off.
  runtime.removing = true;
  std::string text;
  if (runtime.state == ComponentState::started) {
    withdraw(component);
    const int code = callStep(component, ComponentCore::STOP, text);
    // A failure is only logged, because the removal has to reach its end in any case.
    if (code != 0) {
      logMessage(LogLevel::error, "bundle '%s', component '%s': stop failed with %d %s", bundleNameOf(runtime),
                 component.name().c_str(), code, text.c_str());
    }
  }
  // Depends on init alone, so deinit also runs for a component that is waiting or whose start
  // failed, but not for one whose init failed.
  if (runtime.initDone) {
    text.clear();
    const int code = callStep(component, ComponentCore::DEINIT, text);
    if (code != 0) {
      logMessage(LogLevel::error, "bundle '%s', component '%s': deinit failed with %d %s", bundleNameOf(runtime),
                 component.name().c_str(), code, text.c_str());
    }
    runtime.initDone = false;
  }
  // Hand every service back, so the object and what it filled hold none.
  for (size_t i = runtime.deps.size(); i-- > 0;) {
    while (!runtime.deps[i].tracked.empty()) {
      const Tracked tracked = runtime.deps[i].tracked.back();
      // Taken off the list before deliver(), so that best() chooses among those still left. After
      // the last one SET receives null.
      runtime.deps[i].tracked.pop_back();
      deliver(component, i, false, tracked);
    }
  }
  runtime.busy = false;
  // Works through what arrived while busy was set. The tracked lists are empty and arrivals are
  // skipped, so no callback runs, but each event is completed and its waiting thread released.
  pump(component);
  {
    std::lock_guard lock(mutex);
    live.erase(std::remove(live.begin(), live.end(), &component), live.end());
  }
  // An event dropped without complete() would leave the thread that unregistered the service
  // waiting for good.
  while (!runtime.inbox.empty()) {
    complete(runtime.inbox.front().state);
    runtime.inbox.pop_front();
  }
  setState(component, ComponentState::declared);
  component.destroyObject();
}

// ----------------------------------------------------------------- bundles

fw_status_t Bundle::create() {
  // Without an activator factory the bundle is driven through its C entry points; with one, an
  // activator object is made in process and exceptions are caught.
  if (!definition.activatorFactory) return definition.create(&context, &userData);
  try {
    inProcess.reset(definition.activatorFactory(*manager));
  } catch (const std::exception& e) {
    reportedFailure = std::string("DmActivator::create threw: ") + e.what();
  } catch (...) {
    reportedFailure = "DmActivator::create threw";
  }
  // A factory that returns null counts as a failure just like one that throws, but leaves no text
  // in reportedFailure.
  return inProcess ? FW_OK : FW_ILLEGAL_ARGUMENT;
}

fw_status_t Bundle::step(int which) {
  if (!definition.activatorFactory) {
    fw_bundle_step_fn fn = which == START ? definition.start : which == STOP ? definition.stop : definition.destroy;
    return fn(userData, &context);
  }
  try {
    if (which == START) inProcess->init();
    if (which == STOP) inProcess->deinit();
    if (which == DESTROY) inProcess.reset();
    return FW_OK;
  } catch (const std::exception& e) {
    reportedFailure = e.what();
  } catch (...) {
    reportedFailure = "unknown exception";
  }
  return FW_ILLEGAL_ARGUMENT;
}

// Runs on the framework thread and returns the new id, or 0 with the reason in error. The
// activator only declares its components in the start step; they are built after that step has
// succeeded and the bundle is in the list.
long Framework::Core::startBundle(BundleDefinition definition, std::string& error) {
  auto bundle = std::make_unique<Bundle>();
  bundle->core = this;
  bundle->definition = std::move(definition);
  const Manifest& manifest = bundle->definition.manifest;
  auto value = [&](const char* key) {
    const auto found = manifest.find(key);
    return found != manifest.end() ? found->second : std::string();
  };
  bundle->name = value(MANIFEST_BUNDLE_NAME);
  bundle->symbolicName = value(MANIFEST_SYMBOLIC_NAME);
  // Without a symbolic name the plain name takes its place; if that is missing too, messages use
  // the root folder as label.
  if (bundle->symbolicName.empty()) bundle->symbolicName = bundle->name;
  bundle->version = value(MANIFEST_VERSION);
  {
    std::lock_guard lock(mutex);
    // The id is used up even if the start fails further down, so ids can have gaps but are not
    // given out twice.
    bundle->id = nextBundleId++;
  }
  bundle->link = std::make_unique<dm::detail::ManagerLink>();
  bundle->link->core = this;
  bundle->link->bundle = bundle.get();
  // The manager is given addresses inside the bundle. They stay valid when the unique_ptr moves
  // into the list below, because the Bundle itself stays where it is on the heap.
  bundle->manager = std::make_unique<dm::DependencyManager>(&bundle->context, bundle->link.get());
  BundleDefinition& entries = bundle->definition;
  const std::string label = bundle->symbolicName.empty() ? entries.root : bundle->symbolicName;

  auto closeLibrary = [&] {
    if (entries.library != nullptr) dlclose(entries.library);
    entries.library = nullptr;
  };
  auto reason = [&](const char* what, fw_status_t status) {
    std::string text = std::string(what) + " of bundle '" + label + "' failed with status " + std::to_string(status);
    if (!bundle->reportedFailure.empty()) text += ": " + bundle->reportedFailure;
    return text;
  };
  // Bundle::create() and Bundle::step() call these pointers without testing them, so an incomplete
  // set has to be refused here.
  if (!entries.activatorFactory && (entries.create == nullptr || entries.start == nullptr ||
                                    entries.stop == nullptr || entries.destroy == nullptr)) {
    error = "bundle '" + label + "' lacks an entry point";
    closeLibrary();
    return 0;
  }
  fw_status_t status = bundle->create();
  if (status != FW_OK) {
    error = reason("creating the activator", status);
    closeLibrary();
    return 0;
  }
  status = bundle->step(Bundle::START);
  if (status != FW_OK) {
    error = reason("starting the activator", status);
    // These components were never built, so no stop or deinit is due. Their objects go before the
    // activator is destroyed and before the library that may hold their code is closed.
    for (auto& component : bundle->manager->takeComponents()) component->destroyObject();
    bundle->step(Bundle::DESTROY);
    closeLibrary();
    return 0;
  }
  bundle->components = bundle->manager->takeComponents();
  Bundle* started = bundle.get();
  {
    std::lock_guard lock(mutex);
    bundles.push_back(std::move(bundle));
  }
  // Done after the lock is released, because build() takes the same mutex and runs callbacks. A
  // component that fails does not undo the start of the bundle.
  for (auto& component : started->components) build(*component);
  logMessage(LogLevel::info, "bundle '%s' started (%s)", label.c_str(), started->definition.root.c_str());
  return started->id;
}

// Takes down what startBundle() set up: the activator's stop step, the components, leftover
// services, the activator and finally the library. A bad status from the stop step is logged and
// the teardown goes on.
void Framework::Core::stopBundle(Bundle& bundle) {
  BundleDefinition& entries = bundle.definition;
  const fw_status_t status = bundle.step(Bundle::STOP);
  if (status != FW_OK) {
    logMessage(LogLevel::warning, "bundle '%s': activator stop answered %d %s", bundle.symbolicName.c_str(), status,
               bundle.reportedFailure.c_str());
  }
  // Components the activator declared in deinit are never built.
  for (auto& component : bundle.manager->takeComponents()) component->destroyObject();
  // Last declared goes first, and each component is fully removed before the next one is touched.
  for (auto it = bundle.components.rbegin(); it != bundle.components.rend(); ++it) remove(**it);
  bundle.components.clear();
  // Services the bundle registered some other way go with it.
  std::vector<long> leftovers;
  {
    std::lock_guard lock(mutex);
    // The ids are gathered first, since unregisterService() takes this mutex itself and erases
    // from the map being walked.
    for (const auto& [id, registration] : registrations) {
      if (registration->bundleId == bundle.id) leftovers.push_back(id);
    }
  }
  for (long id : leftovers) unregisterService(id);
  bundle.step(Bundle::DESTROY);
  bundle.userData = nullptr;
  bundle.manager.reset();
  // Closed after the component objects and the activator are gone, because their code may lie in
  // this library.
  if (entries.library != nullptr) dlclose(entries.library);
  entries.library = nullptr;
  logMessage(LogLevel::info, "bundle '%s' stopped", bundle.symbolicName.c_str());
}

// --------------------------------------------------------------- Framework

Framework::Framework(dm::Properties properties) : m_core(std::make_unique<Core>(std::move(properties))) {
  Core* core = m_core.get();
  bool running = false;
  // The thread writes to a local of the constructor, which is fine because the constructor waits
  // for it below. That wait also ensures threadId is set before anyone can call
  // onFrameworkThread().
  m_core->thread = std::thread([core, &running] {
    {
      std::lock_guard lock(core->mutex);
      core->threadId = std::this_thread::get_id();
      running = true;
      core->done.notify_all();
    }
    core->loop();
  });
  std::unique_lock lock(m_core->mutex);
  m_core->done.wait(lock, [&] { return running; });
}

Framework::~Framework() {
  // Bundles are stopped while the thread still runs, since their teardown is a task on it. Only
  // when the queues are empty is the loop told to end.
  stopBundles();
  waitIdle();
  {
    std::lock_guard lock(m_core->mutex);
    m_core->stopping = true;
    m_core->wake.notify_all();
  }
  m_core->thread.join();
}

long Framework::startBundle(const std::string& root, std::string& error) {
  BundleDefinition definition;
  // The folder is read on the caller's thread; only the activation itself is handed to the
  // framework thread.
  if (!loadBundleFolder(root, definition, error)) return 0;
  return startBundle(std::move(definition), error);
}

long Framework::startBundle(BundleDefinition definition, std::string& error) {
  long id = 0;
  m_core->runAndWait([&] { id = m_core->startBundle(std::move(definition), error); });
  return id;
}

bool Framework::stopBundle(long bundleId) {
  bool found = false;
  m_core->runAndWait([&] {
    Bundle* bundle = nullptr;
    {
      std::lock_guard lock(m_core->mutex);
      for (const auto& candidate : m_core->bundles) {
        if (candidate->id == bundleId) bundle = candidate.get();
      }
    }
    if (bundle == nullptr) return;
    found = true;
    m_core->stopBundle(*bundle);
    // Declared outside the inner block, so the bundle is destroyed after the lock has been
    // released and its destructors do not run under the mutex.
    std::unique_ptr<Bundle> gone;
    {
      std::lock_guard lock(m_core->mutex);
      auto& all = m_core->bundles;
      // Searched again because the mutex was free during the stop, so an iterator found earlier
      // might no longer be valid.
      const auto it = std::find_if(all.begin(), all.end(), [&](const auto& b) { return b.get() == bundle; });
      gone = std::move(*it);
      all.erase(it);
    }
  });
  return found;
}

void Framework::stopBundles() {
  while (true) {
    // Newest first. The list is read afresh each round, as stopBundle() takes the mutex itself and
    // the callbacks it runs may change the list.
    long last = 0;
    {
      std::lock_guard lock(m_core->mutex);
      if (m_core->bundles.empty()) return;
      last = m_core->bundles.back()->id;
    }
    stopBundle(last);
  }
}

std::vector<BundleInfo> Framework::bundles() const {
  std::vector<BundleInfo> result;
  std::lock_guard lock(m_core->mutex);
  for (const auto& bundle : m_core->bundles) {
    result.push_back({bundle->id, bundle->symbolicName, bundle->name, bundle->version, bundle->definition.root});
  }
  return result;
}

std::vector<ComponentInfo> Framework::components() const {
  std::vector<ComponentInfo> result;
  // The component lists of the bundles are not guarded by the mutex, so they are read on the
  // framework thread, where they are also changed.
  m_core->runAndWait([&] {
    std::vector<Bundle*> all;
    {
      std::lock_guard lock(m_core->mutex);
      for (const auto& bundle : m_core->bundles) all.push_back(bundle.get());
    }
    for (Bundle* bundle : all) {
      for (const auto& component : bundle->components) {
        const ComponentRuntime& runtime = component->runtime();
        ComponentInfo info;
        info.bundleId = bundle->id;
        info.bundleSymbolicName = bundle->symbolicName;
        info.name = component->name();
        info.id = component->id();
        info.state = runtime.publicState.load();
        std::lock_guard lock(runtime.infoMutex);
        info.failedStep = runtime.failedStep;
        info.failureCode = runtime.failureCode;
        info.failureText = runtime.failureText;
        info.missing = runtime.missing;
        result.push_back(std::move(info));
      }
    }
  });
  return result;
}

std::vector<ServiceInfo> Framework::services() const {
  std::vector<ServiceInfo> result;
  std::lock_guard lock(m_core->mutex);
  for (const auto& [id, registration] : m_core->registrations) result.push_back(toInfo(*registration));
  return result;
}

long Framework::registerService(dm::detail::ProvidedService service, std::string* error) {
  // Bundle ids start at 1, so 0 marks a service without a bundle, which no stopBundle() sweeps up
  // as a leftover.
  return m_core->registerService(std::move(service), 0, error);
}

bool Framework::unregisterService(long serviceId) { return m_core->unregisterService(serviceId); }

// The new listener is not told about services already registered, except where their event is
// still waiting in the queue.
long Framework::addServiceListener(ServiceListener listener) {
  std::lock_guard lock(m_core->mutex);
  const long id = m_core->nextListenerId++;
  m_core->listeners.emplace(id, std::move(listener));
  return id;
}

void Framework::removeServiceListener(long listenerId) {
  // On the framework thread, so no call into the listener is running when
  // this returns.
  m_core->runAndWait([&] {
    std::lock_guard lock(m_core->mutex);
    m_core->listeners.erase(listenerId);
  });
}

void Framework::waitIdle() {
  // Work may be queued behind the callback that is making this call, and it could not run while
  // the thread waited here.
  if (m_core->onFrameworkThread()) return;
  while (true) {
    bool idle = false;
    m_core->runAndWait([&] {
      std::lock_guard lock(m_core->mutex);
      // The probing task has already left the queue, so empty queues mean nothing else is waiting.
      // If more was added in the meantime, another round lets it run first.
      idle = m_core->events.empty() && m_core->tasks.empty();
    });
    if (idle) return;
  }
}

}  // namespace fw
