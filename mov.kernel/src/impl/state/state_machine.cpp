/*
 * Holds the four global states (error, booting, running and configuration) with the edges allowed
 * between them, and serves requests to move from one to another. A request looks up its target by
 * id, passes it to the base class for the switch and traces the outcome with the system tick.
 * Guards and entry callbacks given to addCallback() are attached to the state object of that id.
 * Requests for any state but the error state first take one mutex, so they run one at a time.
 */
#include "motion/core/state/state_machine.h"

#include <cstdio>
#include <cstring>

#include "motion/core/debug_trace.h"
#include "motion/core/i_system.h"
#include "motion/core/system/execute.h"

namespace motion::core::state {

// The order of m_names must follow the values of StateIDType, since getStateName() and
// getStateID() use the id as index. RUNNING has no edge to BOOTING and ERROR leads only to
// CONFIGURATION, so a new boot from either passes through CONFIGURATION.
StateMachine::StateMachine(ISystem* system) : m_system(system), m_lockTimeout(DEFAULT_LOCK_TIMEOUT) {
  m_names = {m_error.getName(), m_booting.getName(), m_running.getName(), m_configuration.getName()};
  setCurrent(&m_booting);
  // Each edge has its own event, named "<from> --> <to>".
  const auto edge = [this](StateBaseGlobal* from, StateBaseGlobal* to) {
    char name[2 * statemachine::STATE_NAME_SIZE + 8];
    std::snprintf(name, sizeof(name), "%s --> %s", from->getName(), to->getName());
    addEdge(from, new Event(name), to);
  };
  edge(&m_booting, &m_running);
  edge(&m_booting, &m_configuration);
  edge(&m_booting, &m_error);
  edge(&m_running, &m_configuration);
  edge(&m_running, &m_error);
  edge(&m_configuration, &m_booting);
  edge(&m_configuration, &m_error);
  edge(&m_error, &m_configuration);
}

StateIDType StateMachine::getState() const { return AutomationBaseEv::getState(); }

StateBaseGlobal* StateMachine::stateById(StateIDType id) {
  switch (id) {
    case STATE_ERROR:
      return &m_error;
    case STATE_BOOTING:
      return &m_booting;
    case STATE_RUNNING:
      return &m_running;
    case STATE_CONFIGURATION:
      return &m_configuration;
  }
  return nullptr;
}

unsigned int StateMachine::requestSwitchToState(const StateIDType& id) {
  struct Held {
    RecursiveTimedMutex* mutex = nullptr;
    ~Held() {
      if (mutex != nullptr) {
        mutex->unlock();
      }
    }
  } held;
  // An error request skips the mutex and so does not wait for it behind another request. The
  // others give up after m_lockTimeout with STM_BUSY, which BootMgr::internalBootup() answers by
  // trying again.
  if (id != STATE_ERROR) {
    if (!m_requestMutex.tryLockFor(m_lockTimeout)) {
      return STM_BUSY;
    }
    held.mutex = &m_requestMutex;
  }
  // Read before the switch, as the current state may be a different one afterwards.
  const char* previous = getCurrent()->getName();
  unsigned int result = STM_NO_STATE;
  StateBaseGlobal* target = findState(id);
  if (target == nullptr) {
    MOV_TRACE_MSG("AutomationBaseEv::requestSwitchToState() -> cant find state");
  } else {
    result = AutomationBaseEv::requestSwitchToState(target);
  }
  IExecute* execute = m_system != nullptr ? m_system->getExecute() : nullptr;
  const std::uint64_t tick = execute != nullptr ? execute->getSysExecTick() : 0;
  MOV_TRACE_MSG(
      "Global state machine transition to state %s requested at tick time %lu. Previous state=%s. New state after "
      "transition=%s.",
      target != nullptr ? target->getName() : "?", static_cast<unsigned long>(tick), previous, getStateName(getState()));
  return result;
}

bool StateMachine::addCallback(const StateIDType& id, StateGuard guard) {
  StateBaseGlobal* state = stateById(id);
  if (state == nullptr) {
    return false;
  }
  state->addGuard(std::move(guard));
  return true;
}

bool StateMachine::addCallback(const StateIDType& id, StateEntry entry) {
  StateBaseGlobal* state = stateById(id);
  if (state == nullptr) {
    return false;
  }
  state->addEntry(std::move(entry));
  return true;
}

std::vector<std::string> StateMachine::getStateNames() const { return m_names; }

const char* StateMachine::getStateName(StateIDType id) const {
  // The cast turns a negative id into a huge value, so one comparison rejects it together with ids
  // past the end.
  return static_cast<std::uint32_t>(id) < m_names.size() ? m_names[id].c_str() : nullptr;
}

// id is written only on a match; when the result is false the caller's value is unchanged.
bool StateMachine::getStateID(const char* name, StateIDType& id) const {
  if (name == nullptr) {
    return false;
  }
  for (std::uint32_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i] == name) {
      id = static_cast<StateIDType>(i);
      return true;
    }
  }
  return false;
}

}  // namespace motion::core::state
