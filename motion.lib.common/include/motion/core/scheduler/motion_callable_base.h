#pragma once
// Common base of the motion kernel's scheduler callables: event dispatch,
// the state answer, the shared switch step and the error answer.

#include <atomic>
#include <cstdint>

#include "comm/datalayer/variant.h"
#include "common/scheduler/i_callable.h"
#include "motion/core/dia/i_dia.h"

namespace motion::core {

using ::common::scheduler::SchedEventPhase;
using ::common::scheduler::SchedEventResponse;
using ::common::scheduler::SchedEventType;
using ::common::scheduler::SchedState;

// Progress of the switch the determine-state worker carries out.
enum SwitchingState : uint32_t {
  SWITCHING_NONE = 0,
  SWITCHING_SETUP = 1,
  SWITCHING_SERVICE = 2,
  SWITCHING_OPERATING = 3,
  SWITCHING_FAILED = 4,
};

// Which callable saw the EXECUTE of SWITCH_TO_OPERATING first.
enum FirstOperating : uint32_t {
  FIRST_OPERATING_NONE = 0,
  FIRST_OPERATING_DETERMINE_STATE = 1,
  FIRST_OPERATING_VALUE_GENERATION = 2,
};

class MotionCallableBase : public ::common::scheduler::ICallable {
 public:
  MotionCallableBase();
  ~MotionCallableBase() override = default;

  SchedEventResponse execute(const SchedEventType& type, const SchedEventPhase& phase,
                             comm::datalayer::Variant& data) override;
  virtual SchedEventResponse executeTick() = 0;
  virtual SchedEventResponse changeTaskProperties(const SchedEventPhase& phase, const comm::datalayer::Variant& data);
  virtual SchedEventResponse switchToSetup(const SchedEventPhase& phase, comm::datalayer::Variant& data);
  virtual SchedEventResponse switchToOperating(const SchedEventPhase& phase, comm::datalayer::Variant& data);
  virtual SchedEventResponse switchToExit(const SchedEventPhase& phase);
  virtual SchedEventResponse switchToService(const SchedEventPhase& phase, comm::datalayer::Variant& data);

  SchedState getState() const { return m_state.load(std::memory_order_relaxed); }
  SchedEventResponse switchBasic(const SchedEventPhase& phase, const SchedState& target);
  // The diagnosis as a Diagnosis table into the variant (nothing without a diagnosis object).
  void setErrorResponse(dia::IDia* dia, comm::datalayer::Variant& data);

  static std::atomic<uint32_t> s_switchingState;
  static std::atomic<uint32_t> s_firstOperatingTriggered;

 protected:
  void setState(SchedState state) { m_state.store(state, std::memory_order_relaxed); }

  // Written in the scheduler's thread, read by the boot manager's poll.
  std::atomic<SchedState> m_state{::common::scheduler::SCHED_STATE_SERVICE};
  double m_cycleTimeDivisor = 1e6;
};

}  // namespace motion::core
