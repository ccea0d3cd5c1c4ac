#pragma once
// The global motion state machine: "Error", "Booting", "Running",
// "Configuration". Requests other than "Error" are serialised by a
// recursive timed mutex; "Error" never waits and is deferred when another
// thread is inside a transition.

#include <chrono>
#include <condition_variable>
#include <thread>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/recursive_timed_mutex.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/statemachine/automation_base.h"

namespace motion::core {
class ISystem;
class System;
namespace state {

inline constexpr unsigned int STM_OK = 0;
inline constexpr unsigned int STM_REFUSED = 2;
inline constexpr unsigned int STM_NO_STATE = 3;
inline constexpr unsigned int STM_NO_EDGE = 4;
inline constexpr unsigned int STM_BUSY = 5;

// The system core's name for the one interface.
using IStateMachineGlobal = IStateMachine;

using RecursiveTimedMutex = motion::core::RecursiveTimedMutex;

class StateBaseGlobal : public statemachine::StateBaseEv<StateBaseGlobal, StateIDType> {
 public:
  using StateBaseEv::StateBaseEv;
};

class StateMachine : public statemachine::AutomationBaseEv<StateBaseGlobal, StateIDType>,
                     public IStateMachine {
 public:
  static constexpr std::chrono::milliseconds DEFAULT_LOCK_TIMEOUT{2000};

  explicit StateMachine(ISystem* system);
  ~StateMachine() override = default;

  StateIDType getState() const override;
  unsigned int requestSwitchToState(const StateIDType& id) override;
  bool addCallback(const StateIDType& id, StateGuard guard) override;
  bool addCallback(const StateIDType& id, StateEntry entry) override;
  std::vector<std::string> getStateNames() const override;
  const char* getStateName(StateIDType id) const override;
  bool getStateID(const char* name, StateIDType& id) const override;

  using AutomationBaseEv::requestSwitchToState;


 protected:
  // Another request time-out, only for the system built from test options
  // and derived test machines; not exported, each module has its own copy.
  [[gnu::visibility("hidden")]] StateMachine(ISystem* system, std::chrono::milliseconds lockTimeout)
      : StateMachine(system) {
    m_lockTimeout = lockTimeout;
  }

 private:
  friend class motion::core::System;
  [[gnu::visibility("hidden")]] StateBaseGlobal* stateById(StateIDType id);

  StateBaseGlobal m_error{"Error", STATE_ERROR, true};
  StateBaseGlobal m_booting{"Booting", STATE_BOOTING, false};
  StateBaseGlobal m_running{"Running", STATE_RUNNING, false};
  StateBaseGlobal m_configuration{"Configuration", STATE_CONFIGURATION, false};
  std::vector<std::string> m_names;
  ISystem* m_system;
  std::chrono::milliseconds m_lockTimeout;
  RecursiveTimedMutex m_requestMutex;
};

}  // namespace state
}  // namespace motion::core
