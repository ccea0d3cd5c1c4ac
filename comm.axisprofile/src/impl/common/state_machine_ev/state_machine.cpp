/*
 * Implements a state machine as a table from state and event to target state, plus the concrete
 * machine with the states Error, Booting, Running and Configuration. A request by id is resolved
 * to a state, matched to an event that leads there from the current state, and then carried out
 * between exit and entry callbacks. One switch runs at a time, guarded by m_switching. A forcing
 * target is also noted in m_pending, so that a request arriving during a switch is taken up when
 * that switch ends. The table can be checked for gaps and printed as a DOT graph.
 */
#include "comm/axisprofile/state_machine.h"

#include <cstring>
#include <string>

#include "comm/axisprofile/debug_trace.h"

namespace comm::axisprofile {

namespace {
void copyName(char* dst, const char* src) {
  // A null name becomes empty. strncpy writes no terminator when the source fills the buffer, so
  // the last byte is set by hand and longer names are cut to STATE_NAME_SIZE - 1 characters.
  std::strncpy(dst, src != nullptr ? src : "", STATE_NAME_SIZE);
  dst[STATE_NAME_SIZE - 1] = '\0';
}

// Appends within the buffer's size, keeping the terminating zero.
void append(char* buffer, unsigned size, const char* text) {
  if (buffer == nullptr || size == 0) return;
  const size_t used = std::strlen(buffer);
  if (used + 1 >= size) return;
  // Takes only what fits: with size 8 and "abcde" in the buffer, 8 - 5 - 1 leaves room for 2 more
  // characters.
  std::strncat(buffer, text, size - used - 1);
}
}  // namespace

template <typename S>
StateEvent<S>::StateEvent(const char* name) {
  copyName(m_name, name);
}

template <typename S>
StateBase<S>::StateBase(AutomationBase<S>* owner, const char* name) : m_owner(owner) {
  copyName(m_name, name);
}

// Null events and events without an edge from the current state are ignored. This path runs no
// callbacks; castEventEv() does that.
template <typename S>
void AutomationBase<S>::castEvent(const StateEvent<S>* event) {
  if (event == nullptr) return;
  S* current = m_current.load(std::memory_order_acquire);
  auto from = m_transitions.find(current);
  if (from == m_transitions.end()) return;
  auto edge = from->second.find(event);
  if (edge != from->second.end()) m_current.store(edge->second, std::memory_order_release);
}

// A state is complete if each event it lists has a target in the table; each gap is drawn as an
// edge to NotConnected. Only states with an entry in m_transitions are examined. The buffer may be
// null, and a short one cuts the text without changing the result.
template <typename S>
bool AutomationBase<S>::isComplete(char* buffer, unsigned size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  append(buffer, size, "digraph G {");
  bool complete = true;
  for (const auto& [state, events] : m_transitions) {
    for (const StateEvent<S>* event : state->getEvents()) {
      if (events.find(event) != events.end()) continue;
      complete = false;
      append(buffer, size, "\n");
      append(buffer, size, state->getName());
      append(buffer, size, ";\n");
      append(buffer, size, state->getName());
      append(buffer, size, " -> NotConnected [label=\"");
      append(buffer, size, event->getName());
      append(buffer, size, "\"];");
    }
  }
  append(buffer, size, "\n}");
  return complete;
}

template <typename S>
bool AutomationBase<S>::getDot(char* buffer, unsigned size) {
  // On failure the buffer keeps the graph of missing edges that isComplete() wrote. On success
  // that text is cleared and the full graph is written, with the current state in grey.
  if (!isComplete(buffer, size)) return false;
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  append(buffer, size, "digraph G {");
  const S* current = m_current.load(std::memory_order_acquire);
  for (const auto& entry : m_transitions) {
    append(buffer, size, "\n");
    append(buffer, size, entry.first->getName());
    if (entry.first == current) append(buffer, size, " [style=filled color=grey]");
    append(buffer, size, ";");
  }
  for (const auto& [state, events] : m_transitions) {
    for (const auto& [event, target] : events) {
      append(buffer, size, "\n");
      append(buffer, size, state->getName());
      append(buffer, size, " -> ");
      append(buffer, size, target->getName());
      append(buffer, size, " [label=\"");
      append(buffer, size, event->getName());
      append(buffer, size, "\"];");
    }
  }
  append(buffer, size, "\n}");
  return true;
}

// Looks at edge targets as well as sources, so a state without outgoing edges is found too. An
// unknown id gives null.
template <typename S, typename Id>
S* AutomationBaseEv<S, Id>::findState(Id id) const {
  for (const auto& [source, events] : this->m_transitions) {
    if (source->getId() == id) return const_cast<S*>(source);
    for (const auto& edge : events) {
      if (edge.second->getId() == id) return edge.second;
    }
  }
  return nullptr;
}

template <typename S, typename Id>
const Id& AutomationBaseEv<S, Id>::getState() const {
  // A pending forced state takes precedence, so it is reported as soon as it is requested, even
  // before the switch has happened.
  const S* pending = m_pending.load(std::memory_order_acquire);
  if (pending != nullptr) return pending->getIdRef();
  return this->m_current.load(std::memory_order_acquire)->getIdRef();
}

template <typename S, typename Id>
AxisProfileResult AutomationBaseEv<S, Id>::reqSwitchToState(Id id) {
  S* state = findState(id);
  if (state == nullptr) {
    APR_TRACE_MSG("AutomationBaseEv::requestSwitchToState() -> can't find state");
    return APR_NOT_SUPPORTED;
  }
  return requestSwitchToState(state);
}

// An exit callback can veto the switch by returning false, which skips the callbacks after it.
// With force set, all of them run and their answers are ignored. An empty callback counts as
// consent.
template <typename S, typename Id>
bool AutomationBaseEv<S, Id>::castEventEv(const StateEvent<S>* event, Id target, bool force) {
  S* current = this->m_current.load(std::memory_order_acquire);
  const Id from = current->getId();
  for (auto& callback : current->exitCallbacks()) {
    const bool answer = callback ? callback(from, target) : true;
    if (!answer && !force) return false;
  }
  // The operator[] lookup would insert a null target for a missing edge, so the caller must have
  // found the edge beforehand, as requestSwitchToState() does.
  S* next = this->m_transitions[current][event];
  // Stored before the entry callbacks run, so they already see the new state as current.
  this->m_current.store(next, std::memory_order_release);
  for (auto& callback : next->entryCallbacks()) {
    if (callback) callback(from, next->getId());
  }
  return true;
}

template <typename S, typename Id>
AxisProfileResult AutomationBaseEv<S, Id>::requestSwitchToState(const S* target) {
  if (target == nullptr) return APR_NULL_POINTER;
  const bool force = target->isForcing();
  // Noted before trying for m_switching, so that whoever holds it finds the request after
  // finishing.
  if (force) m_pending.store(target, std::memory_order_release);

  uint8_t expected = 0;
  // Also reached when a callback asks for another state during a switch. A normal target is then
  // refused with APR_CONFLICT, while a forcing one returns APR_OK and is left to the running
  // switch.
  if (!m_switching.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    APR_TRACE_MSG("AutomationBaseEv::requestSwitchToState() -> we are in a state change currently");
    return force ? APR_OK : APR_CONFLICT;
  }

  S* current = this->m_current.load(std::memory_order_acquire);
  const StateEvent<S>* found = nullptr;
  auto from = this->m_transitions.find(current);
  if (from != this->m_transitions.end()) {
    for (const StateEvent<S>* event : current->getEvents()) {
      auto edge = from->second.find(event);
      if (edge != from->second.end() && edge->second == target) {
        found = event;
        break;
      }
    }
  }
  if (found == nullptr) {
    m_switching.store(0, std::memory_order_release);
    APR_TRACE_ERR("AutomationBaseEv::requestSwitchToState() -> no transition found");
    return APR_NOT_FOUND;
  }

  const bool switched = castEventEv(found, target->getId(), force);
  // Released before m_pending is read. In the reverse order, a forced request arriving in between
  // would find the flag taken and nobody left to pick it up.
  m_switching.store(0, std::memory_order_release);
  const AxisProfileResult result = switched ? APR_OK : APR_NULL_POINTER;

  // Say Error is forcing and is requested while Running changes to Configuration: the change
  // completes, Error is found pending, and the nested call below goes from Configuration to Error
  // and clears m_pending. The result returned is still that of the first request.
  const S* pending = m_pending.load(std::memory_order_acquire);
  if (pending == nullptr) return result;
  if (pending == this->m_current.load(std::memory_order_acquire)) {
    m_pending.store(nullptr, std::memory_order_release);
    return result;
  }
  (void)requestSwitchToState(pending);
  return result;
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here. A new state type needs its own lines.
template class StateEvent<StateBaseGlobal>;
template class StateBase<StateBaseGlobal>;
template class AutomationBase<StateBaseGlobal>;
template class AutomationBaseEv<StateBaseGlobal, StateIDType>;

StateMachine::StateMachine()
    : m_error(this, "Error", STATE_ERROR, true),
      m_booting(this, "Booting", STATE_BOOTING, false),
      m_running(this, "Running", STATE_RUNNING, false),
      m_configuration(this, "Configuration", STATE_CONFIGURATION, false),
      m_stateNames{"Error", "Booting", "Running", "Configuration"} {
  // Must be set before any request, since getState() and castEventEv() use m_current without a
  // null check. The edges below allow no shortcut from Error to Running: the way back is Error,
  // Configuration, Booting, Running.
  m_current.store(&m_booting, std::memory_order_release);
  addEdge(m_booting, m_running);
  addEdge(m_booting, m_configuration);
  addEdge(m_booting, m_error);
  addEdge(m_running, m_configuration);
  addEdge(m_running, m_error);
  addEdge(m_configuration, m_booting);
  addEdge(m_configuration, m_error);
  addEdge(m_error, m_configuration);
}

StateMachine::~StateMachine() {
  for (auto* event : m_events) delete event;
  m_events.clear();
}

// Creates one event per edge and enters it in three places: the state's list, which
// requestSwitchToState() searches, m_events, which owns it until the destructor, and the
// transition table. The label reads like "Booting --> Running".
void StateMachine::addEdge(StateBaseGlobal& from, StateBaseGlobal& to) {
  const std::string name = std::string(from.getName()) + " --> " + to.getName();
  auto* event = new StateEvent<StateBaseGlobal>(name.c_str());
  from.addEvent(event);
  m_events.push_back(event);
  AutomationBase::addEdge(&from, event, &to);
}

AxisProfileResult StateMachine::requestSwitchToState(StateIDType id) {
  const AxisProfileResult result = reqSwitchToState(id);
  if (result != APR_OK) return result;
  static constexpr int32_t STATUS_OF[4] = {SM_ERROR, SM_BOOTING, SM_RUNNING, SM_CONFIGURATION};
  // The index is in range because APR_OK means that findState() knew the id. The order of
  // STATUS_OF must match the state ids, and m_statusPtr must point to a writable 32-bit value.
  __atomic_store_n(reinterpret_cast<int32_t*>(m_statusPtr), STATUS_OF[id.id], __ATOMIC_RELEASE);
  return APR_OK;
}

// Callbacks run in the order they were added. Add them before switching starts: there is no lock
// here, and castEventEv() iterates over the same list. An unknown id returns false and the
// callback is dropped.
bool StateMachine::addCallback(StateIDType id, ExitCallback fn) {
  StateBaseGlobal* state = findState(id);
  if (state == nullptr) return false;
  state->exitCallbacks().push_back(std::move(fn));
  return true;
}

bool StateMachine::addCallback(StateIDType id, EntryCallback fn) {
  StateBaseGlobal* state = findState(id);
  if (state == nullptr) return false;
  state->entryCallbacks().push_back(std::move(fn));
  return true;
}

// The pointer refers to a string held by the machine and is valid only while it lives. Ids beyond
// the table give null.
const char* StateMachine::getStateName(StateIDType id) const {
  return id.id < m_stateNames.size() ? m_stateNames[id.id].c_str() : nullptr;
}

// The reverse of getStateName(): the match is exact and case-sensitive, so "Running" gives 2. If
// nothing matches, id is left unchanged.
bool StateMachine::getStateID(const char* name, StateIDType& id) const {
  if (name == nullptr) return false;
  for (size_t i = 0; i < m_stateNames.size(); ++i) {
    if (m_stateNames[i] == name) {
      id.id = static_cast<uint32_t>(i);
      return true;
    }
  }
  return false;
}

}  // namespace comm::axisprofile
