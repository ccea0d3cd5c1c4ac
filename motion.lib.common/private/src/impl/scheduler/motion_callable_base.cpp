/*
 * Routes scheduler events for a motion callable to a matching handler and returns the scheduler's
 * response code. A tick runs executeTick(), while the switches to setup, operating, service and
 * exit go through handlers whose versions here all end in switchBasic(), where the state is set.
 * State queries are answered with a flatbuffer built in place, and setErrorResponse() packs a
 * diagnosis into the caller's variant in the same way.
 */
#include "motion/core/scheduler/motion_callable_base.h"

#include <flatbuffers/flatbuffers.h>

#include "diagnosis_generated.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/debug_trace.h"

namespace motion::core {

namespace cs = ::common::scheduler;
using comm::datalayer::Variant;

// Static, so a value written through one callable is seen by all the others in the process.
std::atomic<uint32_t> MotionCallableBase::s_switchingState{SWITCHING_NONE};
std::atomic<uint32_t> MotionCallableBase::s_firstOperatingTriggered{FIRST_OPERATING_NONE};

namespace {
// Field 0 of the current-state table: a signed byte, default CONFIG.
constexpr flatbuffers::voffset_t CURRENT_STATE_FIELD = 4;
constexpr int8_t CURRENT_STATE_DEFAULT = cs::SCHED_STATE_CONFIG;
}  // namespace

MotionCallableBase::MotionCallableBase() {
  // The cycle's traces are queued; the queue's thread starts here, outside the cycle.
  (void)DebugTrace::startCycleTrace();
}

SchedEventResponse MotionCallableBase::execute(const SchedEventType& type, const SchedEventPhase& phase,
                                               Variant& data) {
  switch (type) {
    case cs::SCHED_EVENT_TICK: {
      // Lives until executeTick() has returned, so the scope covers the whole tick.
      const DebugTrace::CycleScope cycle;
      return executeTick();
    }
    case cs::SCHED_EVENT_SWITCH_TO_EXIT:
      return switchToExit(phase);
    case cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE:
      return changeTaskProperties(phase, data);
    case cs::SCHED_EVENT_GET_CURRENT_STATE: {
      flatbuffers::FlatBufferBuilder builder(64);
      const flatbuffers::uoffset_t start = builder.StartTable();
      // The builder leaves out a value equal to the default, so in state CONFIG the table has no
      // field and the reader must assume the same default.
      builder.AddElement<int8_t>(CURRENT_STATE_FIELD, static_cast<int8_t>(getState()), CURRENT_STATE_DEFAULT);
      const flatbuffers::uoffset_t end = builder.EndTable(start);
      builder.Finish(flatbuffers::Offset<flatbuffers::Table>(end));
      data.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    }
    case cs::SCHED_EVENT_SWITCH_TO_OPERATING:
      return switchToOperating(phase, data);
    case cs::SCHED_EVENT_SWITCH_TO_SETUP:
      return switchToSetup(phase, data);
    case cs::SCHED_EVENT_SWITCH_TO_SERVICE:
      return switchToService(phase, data);
    // These two switches are refused just like an unknown event, and the state stays as it was.
    case cs::SCHED_EVENT_SWITCH_TO_CONFIG:
    case cs::SCHED_EVENT_SWITCH_TO_RUN:
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

SchedEventResponse MotionCallableBase::changeTaskProperties(const SchedEventPhase&, const Variant&) {
  return cs::SCHED_EVENT_RESPONSE_OKAY;
}

SchedEventResponse MotionCallableBase::switchToSetup(const SchedEventPhase& phase, Variant&) {
  return switchBasic(phase, cs::SCHED_STATE_SETUP);
}

SchedEventResponse MotionCallableBase::switchToOperating(const SchedEventPhase& phase, Variant&) {
  return switchBasic(phase, cs::SCHED_STATE_OPERATING);
}

SchedEventResponse MotionCallableBase::switchToExit(const SchedEventPhase& phase) {
  return switchBasic(phase, cs::SCHED_STATE_EXIT);
}

SchedEventResponse MotionCallableBase::switchToService(const SchedEventPhase& phase, Variant&) {
  return switchBasic(phase, cs::SCHED_STATE_SERVICE);
}

// A switch to SETUP, for example, gets OKAY for begin with the state unchanged, becomes SETUP on
// execute, and gets OKAY for end. An unknown phase returns ERROR and changes nothing.
SchedEventResponse MotionCallableBase::switchBasic(const SchedEventPhase& phase, const SchedState& target) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      setState(target);
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

// With no diagnosis the variant is left untouched, so the caller keeps whatever it held before.
void MotionCallableBase::setErrorResponse(dia::IDia* dia, Variant& data) {
  if (dia == nullptr) {
    return;
  }
  const std::string description = dia->getDescription();
  flatbuffers::FlatBufferBuilder builder(256);
  // The string must be finished before DiagnosisBuilder opens its table, because flatbuffers
  // cannot nest the two. An empty description gives a null offset, and the field is then left out.
  const auto text = description.empty() ? flatbuffers::Offset<flatbuffers::String>() : builder.CreateString(description);
  comm::datalayer::DiagnosisBuilder diagnosis(builder);
  diagnosis.add_mainDiagnosisCode(dia->getMainDiagCode());
  diagnosis.add_detailedDiagnosisCode(dia->getDetailedDiagCode());
  if (!text.IsNull()) {
    diagnosis.add_dynamicDescription(text);
  }
  builder.Finish(diagnosis.Finish());
  data.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

}  // namespace motion::core
