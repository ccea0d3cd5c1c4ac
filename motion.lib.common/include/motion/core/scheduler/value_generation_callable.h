/*
 * Declares two scheduler callables that override the tick and some of the phase switches of
 * MotionCallableBase and inherit the remaining behaviour from it.
 */
#pragma once
// The callables "value-generation" (the kernel's value generation each
// cycle) and "motion-high-prio-prep" (its high-priority preparation).

#include "motion/core/scheduler/motion_callable_base.h"

namespace motion::core {

class ValueGenerationCallable : public MotionCallableBase {
 public:
  SchedEventResponse executeTick() override;
  SchedEventResponse switchToSetup(const SchedEventPhase& phase, comm::datalayer::Variant& data) override;
  SchedEventResponse switchToOperating(const SchedEventPhase& phase, comm::datalayer::Variant& data) override;
  SchedEventResponse switchToExit(const SchedEventPhase& phase) override;
  SchedEventResponse switchToService(const SchedEventPhase& phase, comm::datalayer::Variant& data) override;

 private:
  // Hidden visibility keeps this helper out of the symbols the shared library exports, so code
  // outside the library cannot link to it.
  [[gnu::visibility("hidden")]] SchedEventResponse switchOperatingExecute();
};

// Unlike ValueGenerationCallable it overrides neither switchToOperating nor switchToExit, so a
// change to those two in the base class takes effect here directly.
class MotionPrepCallable : public MotionCallableBase {
 public:
  SchedEventResponse executeTick() override;
  SchedEventResponse switchToSetup(const SchedEventPhase& phase, comm::datalayer::Variant& data) override;
  SchedEventResponse switchToService(const SchedEventPhase& phase, comm::datalayer::Variant& data) override;

 private:
  [[gnu::visibility("hidden")]] SchedEventResponse switchSetupBegin(comm::datalayer::Variant& data);
  [[gnu::visibility("hidden")]] SchedEventResponse switchServiceBegin(comm::datalayer::Variant& data);
};

}  // namespace motion::core
