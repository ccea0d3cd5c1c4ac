/*
 * Holds a graph of states and events and moves one current state along its edges. addEdge builds
 * the graph, and a derived class picks the start state with setCurrent. A request looks up its
 * target, claims the transition flag, finds the event that leads there, asks the guards of the
 * state being left, stores the new state and runs its entry actions; then it frees the flag and
 * looks for a deferred target. The current state, the flag and the deferred target are atomics,
 * but the lists of states, edges, guards and entries have no lock, so they must be complete before
 * threads share the automaton.
 */
#pragma once
// Generic automata: named states joined by named events. AutomationBase
// moves along events; AutomationBaseEv adds guarded requests, entry actions,
// a transition-in-progress flag taken by compare-and-swap and one deferred
// target that a request from another thread leaves for the thread that is
// inside a transition.
//
// StateT derives from StateBaseEv<StateT, IdT>.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "motion/core/debug_trace.h"

namespace motion::core::statemachine {

inline constexpr std::size_t STATE_NAME_SIZE = 40;  // 39 characters and the NUL

namespace detail {
// A null source gives an empty name. A name of 45 characters keeps its first 39: the loop ends at
// n = 39 and the NUL takes the last place.
inline void copyName(char (&dst)[STATE_NAME_SIZE], const char* src) {
  std::size_t n = 0;
  for (; src != nullptr && src[n] != '\0' && n + 1 < STATE_NAME_SIZE; ++n) {
    dst[n] = src[n];
  }
  dst[n] = '\0';
}

// Appends to a bounded text; the buffer stays terminated, the rest is cut.
class TextOut {
 public:
  // A null buffer or a size of 0 turns each add into a no-op, so callers can ask for the result
  // alone without supplying room for text.
  TextOut(char* buffer, unsigned int size) : m_buffer(buffer), m_size(size) {
    if (m_buffer != nullptr && m_size > 0) {
      m_buffer[0] = '\0';
    }
  }
  void add(const char* text) {
    if (m_buffer == nullptr || m_size == 0) {
      return;
    }
    // One byte stays free for the NUL: with size 8, "digraph G {" is cut to "digraph" and later
    // adds append nothing.
    for (; *text != '\0' && m_len + 1 < m_size; ++text) {
      m_buffer[m_len++] = *text;
    }
    m_buffer[m_len] = '\0';
  }

 private:
  char* m_buffer;
  unsigned int m_size;
  unsigned int m_len = 0;
};
}  // namespace detail

// Events are told apart by address: the searches in AutomationBase compare pointers, so two events
// may carry the same name.
template <typename StateT>
class StateEvent {
 public:
  explicit StateEvent(const char* name) { detail::copyName(m_name, name); }
  const char* getName() const { return m_name; }

 private:
  char m_name[STATE_NAME_SIZE]{};
};

template <typename StateT>
class StateBase {
 public:
  using Event = StateEvent<StateT>;

  explicit StateBase(const char* name) { detail::copyName(m_name, name); }
  virtual ~StateBase() = default;
  StateBase(const StateBase&) = delete;
  StateBase& operator=(const StateBase&) = delete;

  const char* getName() const { return m_name; }
  // The outgoing events; the automaton that created them owns them.
  const std::vector<Event*>& getEvents() const { return m_events; }
  // addEdge calls this and stores the matching edge as well. An event added here directly has no
  // edge, and isComplete reports it if the state has an entry in the transitions.
  void addEvent(Event* event) { m_events.push_back(event); }
  // addEdge stores an AutomationBase<StateT> pointer, so the void pointer must be cast back to
  // exactly that type before any further cast.
  void* getAutomation() const { return m_automation; }
  void setAutomation(void* automation) { m_automation = automation; }

 private:
  char m_name[STATE_NAME_SIZE]{};
  std::vector<Event*> m_events;
  void* m_automation = nullptr;
};

template <typename StateT, typename IdT>
class StateBaseEv : public StateBase<StateT> {
 public:
  using Guard = std::function<bool(const IdT& current, const IdT& requested)>;
  using Entry = std::function<void(const IdT& previous, const IdT& current)>;

  StateBaseEv(const char* name, IdT id, bool deferrable) : StateBase<StateT>(name), m_id(id), m_deferrable(deferrable) {}

  IdT getId() const { return m_id; }
  // A deferrable target changes a request in two ways: the guards cannot refuse it, and it stays
  // pending when another transition is under way.
  bool isDeferrable() const { return m_deferrable; }
  void addGuard(Guard guard) { m_guards.push_back(std::move(guard)); }
  void addEntry(Entry entry) { m_entries.push_back(std::move(entry)); }

  // With force every guard is asked and its answer ignored.
  bool callGuards(const IdT& current, const IdT& requested, bool force) const {
    // Guards run in the order they were added, and without force the first refusal ends the loop.
    // The guard is called before force is tested, so a forced request still gets the side effects
    // of every guard.
    for (const auto& guard : m_guards) {
      if (!guard(current, requested) && !force) {
        return false;
      }
    }
    return true;
  }
  // In a request these run on the requesting thread while the transition flag is still held. An
  // entry action that requests another state therefore does not recurse: it gets REQ_BUSY, or its
  // deferrable target is carried out afterwards.
  void callEntries(const IdT& previous, const IdT& current) const {
    for (const auto& entry : m_entries) {
      entry(previous, current);
    }
  }

 private:
  IdT m_id;
  bool m_deferrable;
  std::vector<Guard> m_guards;
  std::vector<Entry> m_entries;
};

template <typename StateT>
class AutomationBase {
 public:
  using Event = StateEvent<StateT>;
  using Edges = std::vector<std::pair<Event*, StateT*>>;

  AutomationBase() = default;
  virtual ~AutomationBase() = default;
  AutomationBase(const AutomationBase&) = delete;
  AutomationBase& operator=(const AutomationBase&) = delete;

  // Moves along the event without guards or entry actions.
  virtual void castEvent(Event* event) {
    // An event without an edge from the current state is ignored silently; compare getCurrent
    // before and after if that matters.
    StateT* target = findTarget(m_current.load(std::memory_order_acquire), event);
    if (target == nullptr) {
      return;
    }
    m_current.store(target, std::memory_order_release);
  }

  // Returns false for an incomplete graph and leaves the list of unconnected events from
  // isComplete in the buffer. Text that does not fit is cut without changing the result.
  virtual bool getDot(char* buffer, unsigned int size) {
    if (!isComplete(buffer, size)) {
      return false;
    }
    // Starting a second TextOut on the same buffer wipes what isComplete wrote there.
    detail::TextOut out(buffer, size);
    out.add("digraph G {");
    const StateT* current = m_current.load(std::memory_order_acquire);
    for (const auto& [state, edges] : m_transitions) {
      out.add("\n");
      out.add(state->getName());
      // The list holds states with outgoing edges. A state without one shows up just as the target
      // of an edge and is not greyed, even while it is current.
      if (state == current) {
        out.add(" [style=filled color=grey]");
      }
      out.add(";");
    }
    for (const auto& [state, edges] : m_transitions) {
      for (const auto& [event, target] : edges) {
        out.add("\n");
        out.add(state->getName());
        out.add(" -> ");
        out.add(target->getName());
        out.add(" [label=\"");
        out.add(event->getName());
        out.add("\"];");
      }
    }
    out.add("\n}");
    return true;
  }

  virtual bool isComplete(char* buffer, unsigned int size) {
    detail::TextOut out(buffer, size);
    out.add("digraph G {");
    bool complete = true;
    for (const auto& [state, edges] : m_transitions) {
      for (Event* event : state->getEvents()) {
        if (findTarget(state, event) != nullptr) {
          continue;
        }
        complete = false;
        out.add("\n");
        out.add(state->getName());
        out.add(";\n");
        out.add(state->getName());
        out.add(" -> NotConnected [label=\"");
        out.add(event->getName());
        out.add("\"];");
      }
    }
    out.add("\n}");
    return complete;
  }

  // Takes the edge's event over: it joins the state's event list and the
  // automaton's events, which own it.
  virtual void addEdge(StateT* from, Event* event, StateT* to) {
    // Each call needs an event of its own made with new: one event passed for two edges would have
    // two owners and be deleted twice.
    m_events.push_back(std::unique_ptr<Event>(event));
    from->addEvent(event);
    from->setAutomation(this);
    to->setAutomation(this);
    auto it = std::find_if(m_transitions.begin(), m_transitions.end(),
                           [from](const auto& entry) { return entry.first == from; });
    if (it == m_transitions.end()) {
      // Kept in id order.
      auto pos = std::find_if(m_transitions.begin(), m_transitions.end(),
                              [from](const auto& entry) { return from->getId() < entry.first->getId(); });
      // With entries for ids 1, 3 and 5, a state with id 4 goes in before 5. The insertion
      // invalidates older iterators, so the returned one is used from here on.
      it = m_transitions.insert(pos, {from, Edges{}});
    }
    it->second.emplace_back(event, to);
  }

  StateT* getCurrent() const { return m_current.load(std::memory_order_acquire); }

 protected:
  // The current state starts as null. Until a start state is set here, requests end in
  // REQ_NO_EDGE, and getState must not be called, because it dereferences the state.
  void setCurrent(StateT* state) { m_current.store(state, std::memory_order_release); }

  StateT* findTarget(const StateT* from, const Event* event) const {
    for (const auto& [state, edges] : m_transitions) {
      if (state != from) {
        continue;
      }
      for (const auto& [e, target] : edges) {
        if (e == event) {
          return target;
        }
      }
    }
    return nullptr;
  }
  // Returns the first matching edge in the order of addEdge. If two events join the same pair of
  // states, a request uses the one added first.
  Event* findEventTo(const StateT* from, const StateT* to) const {
    for (const auto& [state, edges] : m_transitions) {
      if (state != from) {
        continue;
      }
      for (const auto& [e, target] : edges) {
        if (target == to) {
          return e;
        }
      }
    }
    return nullptr;
  }
  const std::vector<std::pair<StateT*, Edges>>& transitions() const { return m_transitions; }

 private:
  std::atomic<StateT*> m_current{nullptr};
  std::vector<std::pair<StateT*, Edges>> m_transitions;
  std::vector<std::unique_ptr<Event>> m_events;
};

// Results of a request.
inline constexpr unsigned int REQ_DONE = 0;
// A guard said no and the state is unchanged; possible just for targets that are not deferrable.
inline constexpr unsigned int REQ_REFUSED = 2;
inline constexpr unsigned int REQ_NO_STATE = 3;
inline constexpr unsigned int REQ_NO_EDGE = 4;
// Another transition is running and the target is not deferrable. Nothing was stored, so the
// caller has to ask again.
inline constexpr unsigned int REQ_BUSY = 5;

template <typename StateT, typename IdT>
class AutomationBaseEv : public AutomationBase<StateT> {
 public:
  using Event = StateEvent<StateT>;

  // Finds the state with this id and requests it, without any lock.
  virtual unsigned int reqSwitchToState(IdT id) {
    StateT* target = findState(id);
    if (target == nullptr) {
      MOV_TRACE_MSG("AutomationBaseEv::requestSwitchToState() -> cant find state");
      return REQ_NO_STATE;
    }
    return requestSwitchToState(target);
  }

  // The id of the deferred target while one is pending, else of the current state.
  virtual IdT getState() const { return stateNow()->getId(); }

  virtual unsigned int requestSwitchToState(StateT* target) {
    // The target is stored before the flag is tried. A thread that then loses the flag can rely on
    // the holder, which looks here after freeing it; storing after the failed attempt could come
    // too late for that look. There is one slot, so a newer deferrable request replaces an older
    // one.
    if (target->isDeferrable()) {
      m_deferred.store(target, std::memory_order_release);
    }
    std::uint8_t idle = 0;
    if (!m_inTransition.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
      MOV_TRACE_MSG("AutomationBaseEv::requestSwitchToState() -> we are in a state change currently");
      // For a deferrable target REQ_DONE means accepted, not reached.
      return target->isDeferrable() ? REQ_DONE : REQ_BUSY;
    }
    StateT* current = this->getCurrent();
    Event* event = this->findEventTo(current, target);
    if (event == nullptr) {
      m_inTransition.store(0, std::memory_order_release);
      MOV_TRACE_MSG("AutomationBaseEv::requestSwitchToState() -> no transition found");
      // A deferred target without an edge would otherwise wait for some much
      // later transition and be carried out there.
      dropDeferred(target);
      return REQ_NO_EDGE;
    }
    // Passing the deferrable property as force is what keeps guards from stopping such a target.
    const bool done = castEventEv(event, target->getId(), target->isDeferrable());
    // The flag must be free before the deferred target is carried out, since that is a request
    // which claims it again. Example: while one thread moves from A to B, another requests
    // deferrable C and gets REQ_DONE. The first thread frees the flag, finds C, moves from B to C,
    // then sees that C is current and empties the slot.
    m_inTransition.store(0, std::memory_order_release);
    carryOutDeferred();
    return done ? REQ_DONE : REQ_REFUSED;
  }

  // Does not claim the transition flag itself; requestSwitchToState holds it around this call, and
  // a direct caller has no such protection.
  virtual bool castEventEv(Event* event, IdT targetId, bool force) {
    StateT* current = this->getCurrent();
    const IdT currentId = current->getId();
    if (!current->callGuards(currentId, targetId, force)) {
      return false;
    }
    StateT* target = this->findTarget(current, event);
    if (target == nullptr) {
      MOV_TRACE_MSG("AutomationBase::castEvent() -> could not find new state");
      // Without an edge the state stays, its own entries run again with both ids equal, and the
      // call still counts as done.
      target = current;
    } else {
      // Stored before the entries run, so an entry action that calls getCurrent already sees the
      // new state.
      this->setCurrent(target);
    }
    target->callEntries(currentId, target->getId());
    return true;
  }

 protected:
  // The deferred target while one is pending, else the current state.
  StateT* stateNow() const {
    StateT* deferred = m_deferred.load(std::memory_order_acquire);
    return deferred != nullptr ? deferred : this->getCurrent();
  }

  StateT* findState(IdT id) const {
    for (const auto& [state, edges] : this->transitions()) {
      if (state->getId() == id) {
        return state;
      }
      // States without outgoing edges have no entry of their own in the list and can be found just
      // as edge targets.
      for (const auto& edge : edges) {
        if (edge.second->getId() == id) {
          return edge.second;
        }
      }
    }
    return nullptr;
  }

 private:
  friend struct AutomationTestAccess;
  void carryOutDeferred() {
    StateT* deferred = m_deferred.load(std::memory_order_acquire);
    if (deferred == nullptr) {
      return;
    }
    if (deferred == this->getCurrent()) {
      // Compare-and-swap clears the slot only if it still holds the target read above; a newer one
      // stored meanwhile survives.
      m_deferred.compare_exchange_strong(deferred, nullptr, std::memory_order_acq_rel);
      return;
    }
    // Takes the ordinary path, so the target needs an edge from the state reached by now. Without
    // one the request drops it, which also ends the chain of calls.
    requestSwitchToState(deferred);
  }
  void dropDeferred(StateT* target) {
    StateT* expected = target;
    m_deferred.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }

  std::atomic<std::uint8_t> m_inTransition{0};
  std::atomic<StateT*> m_deferred{nullptr};
};

}  // namespace motion::core::statemachine
