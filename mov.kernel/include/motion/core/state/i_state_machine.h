#pragma once
// The kernel's global state machine as the other parts of the kernel hold it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace motion::core::state {

enum StateIDType : std::uint32_t {
  STATE_ERROR = 0,
  STATE_BOOTING = 1,
  STATE_RUNNING = 2,
  STATE_CONFIGURATION = 3,
};

// Asked whenever the state it is registered on is to be left.
using StateGuard = std::function<bool(const StateIDType& current, const StateIDType& requested)>;
// Called when the state it is registered on is entered.
using StateEntry = std::function<void(const StateIDType& previous, const StateIDType& current)>;

class IStateMachine {
 public:
  virtual ~IStateMachine() = default;
  virtual StateIDType getState() const = 0;
  // 0 done or deferred, 2 refused by a guard, 3 no such state, 4 no edge, 5 busy.
  virtual unsigned int requestSwitchToState(const StateIDType& id) {
    (void)id;
    return 3;
  }
  virtual bool addCallback(const StateIDType& id, StateGuard guard) {
    (void)id;
    (void)guard;
    return false;
  }
  virtual bool addCallback(const StateIDType& id, StateEntry entry) {
    (void)id;
    (void)entry;
    return false;
  }
  virtual std::vector<std::string> getStateNames() const { return {}; }
  // Null for an id of 4 or more.
  virtual const char* getStateName(StateIDType id) const = 0;
  virtual bool getStateID(const char* name, StateIDType& id) const {
    (void)name;
    (void)id;
    return false;
  }
};

}  // namespace motion::core::state
