// Events: opened by id and provider, callbacks called in the raising
// thread. Unregistering or closing waits until no call of the callback runs.
#include <algorithm>
#include <deque>
#include <list>

#include "internal.h"
#include "plcrt/sim.h"

namespace plcrt::detail {
namespace {

// Declared ahead because a callback points back to the handle it was registered through, while the
// handle in turn points to the event that holds the callbacks.
struct Opener;

// Exactly one of function and object is set. add() fills the fields before the callback is
// published and nothing changes them later, so a posting thread may read them without the mutex.
struct Callback {
  PF_EVENT_CALLBACK_FUNCTION function = nullptr;
  PlcEventCallbackItf* object = nullptr;
  Opener* opener = nullptr;
  CallGate gate;
};

// Identified by the pair of id and provider; findOrCreate() keeps that pair unique. An event
// outlives its handles and goes only in resetEvents().
struct Event {
  RTS_UI32 id;
  RTS_UI32 provider;
  std::vector<std::shared_ptr<Callback>> callbacks;
};

// One per EventOpen/EventCreate: the handle given out.
struct Opener {
  Event* event;
};

// The mutex guards all three containers and the callback lists inside the events. It is not
// recursive, so no callback may be called and no gate closed while it is held. The events sit in a
// list because openers keep plain pointers to them, which must stay valid as more are added.
struct Events {
  std::mutex mutex;
  std::list<Event> events;
  std::unordered_set<Opener*> openers;
  std::deque<EventRecord> record;  // bounded: the oldest go first
};

Events& ev() {
  static Events e;
  return e;
}

// The caller must hold the mutex.
Event& findOrCreate(RTS_UI32 id, RTS_UI32 provider) {
  for (auto& e : ev().events)
    if (e.id == id && e.provider == provider) return e;
  ev().events.push_back(Event{id, provider, {}});
  return ev().events.back();
}

// The handle is looked up by address before anything reads through it, so a closed or foreign
// pointer yields null instead of being dereferenced. The caller must hold the mutex, and the
// result may be dereferenced only while it is held.
Opener* opener(RTS_HANDLE h) {
  if (isInvalidHandle(h)) return nullptr;
  auto* o = static_cast<Opener*>(h);
  return ev().openers.count(o) != 0 ? o : nullptr;
}

RTS_HANDLE open(RTS_UI32 id, RTS_UI32 provider, RTS_RESULT* pResult) {
  std::lock_guard lock(ev().mutex);
  Event& e = findOrCreate(id, provider);
  auto* o = new Opener{&e};
  ev().openers.insert(o);
  setResult(pResult, ERR_OK);
  return o;
}

RTS_RESULT add(RTS_HANDLE h, PF_EVENT_CALLBACK_FUNCTION fn, PlcEventCallbackItf* obj) {
  std::lock_guard lock(ev().mutex);
  Opener* o = opener(h);
  if (o == nullptr) return ERR_INVALID_HANDLE;
  // Duplicates are judged per event, not per handle: a function registered through one handle is
  // refused through a second handle of the same event.
  for (auto& c : o->event->callbacks)
    if (c->function == fn && c->object == obj) return ERR_DUPLICATE;
  auto c = std::make_shared<Callback>();
  c->function = fn;
  c->object = obj;
  c->opener = o;
  o->event->callbacks.push_back(std::move(c));
  return ERR_OK;
}

// Removes matching callbacks and waits until their running calls are done.
template <typename Match>
size_t removeWhere(Match match) {
  // The shared pointers keep the removed callbacks alive after they leave the lists, so that their
  // gates can still be closed below.
  std::vector<std::shared_ptr<Callback>> removed;
  {
    std::lock_guard lock(ev().mutex);
    for (auto& e : ev().events) {
      // Kept callbacks move to the front in registration order, which is also the calling order.
      // With A, B, C and a match on B the list becomes A, C, B, and the tail from B on is cut off.
      auto it = std::stable_partition(e.callbacks.begin(), e.callbacks.end(), [&](auto& c) { return !match(*c); });
      removed.insert(removed.end(), it, e.callbacks.end());
      e.callbacks.erase(it, e.callbacks.end());
    }
  }
  // Closed only after the mutex is released: a running callback may itself call an Event function
  // that needs the mutex, and waiting for it under the lock would deadlock.
  for (auto& c : removed) c->gate.close();
  return removed.size();
}

}  // namespace

void raiseEvent(RTS_UI32 eventId, RTS_UI32 provider, RTS_UI16 paramId, RTS_UI16 version, void* parameter) {
  // Lives on this stack frame, which suffices because the callbacks run before the post returns. A
  // callback must not keep the pointer.
  EventParam p{eventId, provider, paramId, version, parameter};
  EventPostByEvent(eventId, provider, &p);
}

void dropCallbacksOfLibrary(const void* libBase) {
  if (libBase == nullptr) return;
  // A callback goes if its code or its interface object lies in the library, since either would
  // dangle once the library is unloaded.
  removeWhere([&](const Callback& c) {
    const void* code = c.function != nullptr ? reinterpret_cast<const void*>(c.function)
                                             : reinterpret_cast<const void*>(c.object->pfEventCallback);
    return addressInLibrary(code, libBase) || (c.object != nullptr && addressInLibrary(c.object, libBase));
  });
}

void resetEvents() {
  // Runs before the lock is taken, as removeWhere() locks the mutex itself. The event record
  // survives a reset.
  removeWhere([](const Callback&) { return true; });
  std::lock_guard lock(ev().mutex);
  for (Opener* o : ev().openers) delete o;
  ev().openers.clear();
  ev().events.clear();
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

namespace plcrt {

std::vector<EventRecord> Sim::eventRecord() {
  std::lock_guard lock(ev().mutex);
  return {ev().record.begin(), ev().record.end()};
}

void Sim::clearEventRecord() {
  std::lock_guard lock(ev().mutex);
  ev().record.clear();
}

size_t Sim::callbackCount(RTS_UI32 eventId, RTS_UI32 provider) {
  std::lock_guard lock(ev().mutex);
  for (auto& e : ev().events)
    if (e.id == eventId && e.provider == provider) return e.callbacks.size();
  return 0;
}

void Sim::raise(RTS_UI32 eventId, RTS_UI32 provider, RTS_UI16 paramId, RTS_UI16 version, void* parameter) {
  raiseEvent(eventId, provider, paramId, version, parameter);
}

void Sim::raiseException(RTS_UINTPTR osThreadHandle, RTS_UI32 exceptionCode) {
  EVTPARAM_Exception p{osThreadHandle, exceptionCode, 0, {0, 0, 0}};
  raiseEvent(EVT_Exception, PLC_CMPID_EXCEPT, 1, 2, &p);
}

}  // namespace plcrt

extern "C" {

RTS_HANDLE EventOpen(RTS_UI32 eventId, RTS_UI32 cmpIdProvider, RTS_RESULT* pResult) {
  return open(eventId, cmpIdProvider, pResult);
}

RTS_HANDLE EventCreate(RTS_UI32 eventId, RTS_UI32 cmpIdProvider, RTS_RESULT* pResult) {
  return open(eventId, cmpIdProvider, pResult);
}

RTS_HANDLE EventCreate2(RTS_UI32 eventId, RTS_UI32 cmpIdProvider, RTS_UI32 maxCallbacks, RTS_RESULT* pResult) {
  (void)maxCallbacks;
  return open(eventId, cmpIdProvider, pResult);
}

RTS_RESULT EventClose(RTS_HANDLE hEvent) {
  Opener* o;
  {
    std::lock_guard lock(ev().mutex);
    o = opener(hEvent);
    if (o == nullptr) return ERR_INVALID_HANDLE;
    // Taking the handle out first makes later registrations through it fail, so the removal below
    // finds every callback it will ever have.
    ev().openers.erase(o);
  }
  removeWhere([&](const Callback& c) { return c.opener == o; });
  // Freed last: while callbacks still carry this address, a new handle allocated at the same place
  // would be mistaken for their owner.
  delete o;
  return ERR_OK;
}

RTS_RESULT EventDelete(RTS_HANDLE hEvent) { return EventClose(hEvent); }

RTS_RESULT EventRegisterCallbackFunction(RTS_HANDLE hEvent, PF_EVENT_CALLBACK_FUNCTION pfCallback, int iec) {
  (void)iec;
  // The handle is checked first, so a bad handle is reported even when the callback is null as
  // well.
  if (pfCallback == nullptr) {
    std::lock_guard lock(ev().mutex);
    return opener(hEvent) == nullptr ? ERR_INVALID_HANDLE : ERR_PARAMETER;
  }
  return add(hEvent, pfCallback, nullptr);
}

RTS_RESULT EventRegisterCallback(RTS_HANDLE hEvent, PlcEventCallbackItf* pCallback) {
  if (pCallback == nullptr || pCallback->pfEventCallback == nullptr) {
    std::lock_guard lock(ev().mutex);
    return opener(hEvent) == nullptr ? ERR_INVALID_HANDLE : ERR_PARAMETER;
  }
  return add(hEvent, nullptr, pCallback);
}

RTS_RESULT EventUnregisterCallbackFunction(RTS_HANDLE hEvent, PF_EVENT_CALLBACK_FUNCTION pfCallback) {
  Opener* o;
  {
    std::lock_guard lock(ev().mutex);
    o = opener(hEvent);
    if (o == nullptr) return ERR_INVALID_HANDLE;
  }
  // Null must not reach the comparison: callbacks registered as objects have a null function and
  // would all match.
  if (pfCallback == nullptr) return ERR_PARAMETER;
  size_t n = removeWhere([&](const Callback& c) { return c.opener == o && c.function == pfCallback; });
  return n == 0 ? ERR_NO_OBJECT : ERR_OK;
}

RTS_RESULT EventUnregisterCallback(RTS_HANDLE hEvent, PlcEventCallbackItf* pCallback) {
  Opener* o;
  {
    std::lock_guard lock(ev().mutex);
    o = opener(hEvent);
    if (o == nullptr) return ERR_INVALID_HANDLE;
  }
  // Likewise, plain function callbacks have a null object and would match here.
  if (pCallback == nullptr) return ERR_PARAMETER;
  size_t n = removeWhere([&](const Callback& c) { return c.opener == o && c.object == pCallback; });
  return n == 0 ? ERR_NO_OBJECT : ERR_OK;
}

RTS_RESULT EventPostByEvent(RTS_UI32 eventId, RTS_UI32 cmpIdProvider, EventParam* pEventParam) {
  std::vector<std::shared_ptr<Callback>> snapshot;
  {
    std::lock_guard lock(ev().mutex);
    // The post is recorded even if nobody has opened the event. Dropping one entry at the limit
    // keeps the record at 100000 at most.
    if (ev().record.size() >= 100000) ev().record.pop_front();
    ev().record.push_back(plcrt::EventRecord{eventId, cmpIdProvider});
    for (auto& e : ev().events)
      if (e.id == eventId && e.provider == cmpIdProvider) snapshot = e.callbacks;
  }
  // Works on a copy without the mutex, so callbacks may register, unregister or post themselves.
  // One added during this post is first called by the next.
  for (auto& c : snapshot) {
    if (!c->gate.enter()) continue;  // unregistered meanwhile
    if (c->function != nullptr)
      c->function(pEventParam);
    else
      c->object->pfEventCallback(c->object, pEventParam);
    c->gate.leave();
  }
  return ERR_OK;
}

RTS_RESULT EventPost(RTS_HANDLE hEvent, EventParam* pEventParam) {
  RTS_UI32 id, provider;
  {
    std::lock_guard lock(ev().mutex);
    Opener* o = opener(hEvent);
    if (o == nullptr) return ERR_INVALID_HANDLE;
    // Copied under the lock, because the handle may be closed as soon as it is released;
    // EventPostByEvent() then takes the mutex again.
    id = o->event->id;
    provider = o->event->provider;
  }
  return EventPostByEvent(id, provider, pEventParam);
}

}  // extern "C"
