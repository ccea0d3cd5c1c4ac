#pragma once
// The kernel's global state machine as configuration and data objects see it.

#include <cstdint>

namespace motion::core::state {

enum StateIDType : std::uint32_t {
  STATE_ERROR = 0,
  STATE_BOOTING = 1,
  STATE_RUNNING = 2,
  STATE_CONFIGURATION = 3,
};

class IStateMachine {
 public:
  virtual ~IStateMachine() = default;
  virtual StateIDType getState() const = 0;
  virtual const char* getStateName() const = 0;
};

}  // namespace motion::core::state
