/*
 * Turns the scheduler's switches to service, setup and operating into state changes of the bus.
 * The begin phase picks the target state and resets the step; repeated execute calls then walk
 * through request, wait and publish without blocking, and the end phase records the new current
 * state. Target, step and request time live in members between the calls, so begin has to come
 * before execute. Ticks also pass the scheduler's start time to the instance before the base class
 * runs the commands.
 */
#include <string>

#include "features/scheduler_mgmt/callables/ethercat_callable_control.h"

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/systemhandler/i_system_state2.h"
#include "ethercat_master/cem_timings.h"
#include "ethercat_master/ethercat_master.h"
#include "features/scheduler_mgmt/factories/ethercat_callable_factory2.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace cs = common::scheduler;

namespace {
constexpr eCEM_LatchState kLatchRequested = static_cast<eCEM_LatchState>(2);

// The monotonic clock does not jump when the wall clock is set, so differences between two
// readings are real waiting times. The cast before the multiplication keeps it in 64 bits: 2 s and
// 5 ns give 2000000005.
uint64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}
}  // namespace

// PREOP counts as setup, and SAFEOP already counts as operating just like OP.
uint32_t u32ComponentStateOfBusState(uint32_t busState, CurrentState commanded) {
  switch (busState) {
    case eECM_State_PREOP: return eCEM_SystemComponentState_SETUP;
    case eECM_State_SAFEOP:
    case eECM_State_OP: return eCEM_SystemComponentState_OPERATING;
    case eECM_State_INIT:
      // INIT alone does not tell service from setup, so the commanded state decides: INIT with
      // SERVICE commanded gives SERVICE, INIT with another command gives SETUP.
      return commanded == CEM_CURRENT_STATE_SERVICE ? eCEM_SystemComponentState_SERVICE
                                                    : eCEM_SystemComponentState_SETUP;
    default: return eCEM_SystemComponentState_NONE;
  }
}

void EthercatCallableControl::vPublish(uint32_t state) {
  std::shared_ptr<common::systemhandler::IComponent> component;
  // The result is not checked because the pointer tells enough: without a component nothing is
  // published.
  m_poInstanceData->u32GetSystemComponent(component);
  if (component) component->setState(common::systemhandler::ComponentState(state));
}

// The three handlers differ only in the kind, which selects the row in the tables of onSwitch.
cs::SchedEventResponse EthercatCallableControl::OnSwitchToService(const SchedEventPhase& phase, Variant& data) {
  return onSwitch(Kind::service, phase, data);
}
cs::SchedEventResponse EthercatCallableControl::OnSwitchToSetup(const SchedEventPhase& phase, Variant& data) {
  return onSwitch(Kind::setup, phase, data);
}
cs::SchedEventResponse EthercatCallableControl::OnSwitchToOperating(const SchedEventPhase& phase, Variant& data) {
  return onSwitch(Kind::operating, phase, data);
}

// The three switch handlers share one body; its traces name the handler
// that runs it.
#define CEM_SWITCH_INST(level, ...)                                                              \
  do {                                                                                           \
    if (boCemInstanceTraceEnabled(m_u32TraceIndex, level))                                       \
      vCemInstanceTraceWrite(m_u32TraceIndex, level, __FILE_NAME__, names[k], __LINE__, __VA_ARGS__); \
  } while (0)
// Writes to the bundle's trace, while CEM_SWITCH_INST writes to the instance's. Both use names and
// k of the surrounding function, so they work only inside onSwitch and are undefined after it.
#define CEM_SWITCH_BUNDLE(level, ...)                                                   \
  do {                                                                                  \
    if (rtTrace().enabled(level)) rtTrace().write(level, __FILE_NAME__, names[k], __LINE__, __VA_ARGS__); \
  } while (0)

cs::SchedEventResponse EthercatCallableControl::onSwitch(Kind kind, const SchedEventPhase& phase, Variant& data) {
  static const char* const names[] = {"OnSwitchToService", "OnSwitchToSetup", "OnSwitchToOperating"};
  // Index into the tables below, which are all ordered service, setup, operating. The enumerators
  // of Kind must keep that order, and a new kind needs an entry in each table.
  const int k = static_cast<int>(kind);
  const CurrentState commanded[] = {CEM_CURRENT_STATE_SERVICE, CEM_CURRENT_STATE_SETUP, CEM_CURRENT_STATE_OPERATING};
  const eCEM_SystemComponentState asked[] = {eCEM_SystemComponentState_SERVICE, eCEM_SystemComponentState_SETUP,
                                             eCEM_SystemComponentState_OPERATING};
  const uint32_t beginValue[] = {10, 120, 120};
  // Published while the stack reports an unknown state. A switch to operating publishes SETUP
  // here, since operating has not been reached yet.
  const uint32_t unknownPublish[] = {eCEM_SystemComponentState_SERVICE, eCEM_SystemComponentState_SETUP,
                                     eCEM_SystemComponentState_SETUP};
  uint32_t number = 0;
  EthercatMaster* master = nullptr;
  // Without an interface number or a master there is no bus to switch, so the event is accepted in
  // any phase and nothing is changed.
  if (cemFailed(m_poInstanceData->u32GetInterfaceNumber(&number)) || cemFailed(u32GetEthercatMaster(&master)) ||
      master == nullptr)
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  eCEM_LatchState latch = eCEM_LatchState_NONE;
  eCEM_StartUpLinkState link = eCEM_StartUpLinkState_NONE;
  // Only the switch to setup needs these two; for the other kinds they stay at NONE, which is why
  // their later uses are tied to the setup kind.
  if (kind == Kind::setup && (cemFailed(m_poInstanceData->u32GetBaseCycleStartTimeLatchState(&latch)) ||
                              cemFailed(m_poInstanceData->u32GetStartupLinkDelay(&link))))
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  // Without callables for all the cyclic work the bus could not be kept running, so the switch is
  // accepted without being started. This also holds for the end phase, which then leaves the
  // current state as it was.
  if (!boAllCyclicRequiredCallablesActive()) return cs::SCHED_EVENT_RESPONSE_OKAY;

  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN: {
      CEM_SWITCH_INST(TraceLevel::message, "%s: SCHED_EVENT_PHASE_BEGIN", names[k]);
      // Cleared before the lookup, so that after a failed lookup a following execute call finds
      // UNKNOWN and does not request the target of an earlier switch.
      m_eTarget.store(eECM_State_UNKNOWN);
      eECM_State target = eECM_State_UNKNOWN;
      if (cemFailed(master->u32GetTargetState(asked[k], &target))) return cs::SCHED_EVENT_RESPONSE_ERROR;
      m_eTarget.store(target);
      m_commandedState.store(commanded[k]);
      // Starts the steps anew; otherwise this switch would go on where the last one stopped, for
      // instance in kFailed.
      m_u32SwitchStep.store(kRequest);
      data.setValue(beginValue[k]);
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    }
    case cs::SCHED_EVENT_PHASE_EXECUTE: {
      if (kind == Kind::service) CEM_SWITCH_INST(TraceLevel::message, "OnSwitchToService: SCHED_EVENT_PHASE_EXECUTE");
      // The bus is left alone until the startup link check has come to a result, link or no link.
      // Until then each execute call moves the check on and answers IN_PROCESS, so the scheduler's
      // thread does not block here.
      if (kind == Kind::setup && link != eCEM_StartUpLinkState_LINK_PRESENT && link != eCEM_StartUpLinkState_NO_LINK) {
        master->u32ProcessStartupLinkDelay();
        return cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
      }
      eECM_State state = eECM_State_UNKNOWN;
      // A state that cannot be read is an error only for the switch to service; setup and
      // operating accept the event and stop there.
      if (cemFailed(EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterState(number, &state))))
        return kind == Kind::service ? cs::SCHED_EVENT_RESPONSE_ERROR : cs::SCHED_EVENT_RESPONSE_OKAY;
      if (state == eECM_State_UNKNOWN) vPublish(unknownPublish[k]);
      const eECM_State target = m_eTarget.load();
      if (target == eECM_State_UNKNOWN) return cs::SCHED_EVENT_RESPONSE_OKAY;
      SchedEventResponse answer = cs::SCHED_EVENT_RESPONSE_OKAY;
      // The answer for the scheduler and the result are separate: the result only decides whether
      // an error is traced, and the answer is returned as the step left it.
      const uint32_t r = u32SwitchEthercatState(target, commanded[k], &answer);
      if (cemFailed(r)) {
        if (kind == Kind::service)
          CEM_SWITCH_INST(TraceLevel::error, "\n%s error", names[k]);
        else
          CEM_SWITCH_BUNDLE(TraceLevel::error, "\n%s error", names[k]);
      }
      return answer;
    }
    case cs::SCHED_EVENT_PHASE_END:
      if (kind == Kind::service) {
        CEM_SWITCH_INST(TraceLevel::message, "OnSwitchToService: SCHED_EVENT_PHASE_END");
        m_currentState.store(CEM_CURRENT_STATE_SERVICE);
        // Clearing the latch state here is what lets the next switch to setup request a new latch,
        // because its end phase does so only from NONE.
        m_poInstanceData->u32SetBaseCycleStartTimeLatchState(eCEM_LatchState_NONE);
      } else if (kind == Kind::setup) {
        m_currentState.store(CEM_CURRENT_STATE_SETUP);
        CEM_SWITCH_BUNDLE(TraceLevel::error, "SCHED_EVENT_PHASE_END");
        // Uses the latch state read at the start of this call; a latch already requested or done
        // is not started over.
        if (latch == eCEM_LatchState_NONE) m_poInstanceData->u32SetBaseCycleStartTimeLatchState(kLatchRequested);
      } else {
        m_currentState.store(CEM_CURRENT_STATE_OPERATING);
      }
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default: return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
}

#undef CEM_SWITCH_INST
#undef CEM_SWITCH_BUNDLE

// Does one step per call and returns at once. The step is kept in m_u32SwitchStep, so the waiting
// is spread over the scheduler's repeated execute calls.
uint32_t EthercatCallableControl::u32SwitchEthercatState(eECM_State target, CurrentState commanded,
                                                         SchedEventResponse* answer) {
  EthercatMaster* master = nullptr;
  uint32_t number = 0;
  eECM_State current = eECM_State_UNKNOWN;
  u32GetEthercatMaster(&master);
  // If there is no master or the state cannot be read, current is UNKNOWN and so does not match a
  // real target.
  if (master != nullptr && cemSucceeded(m_poInstanceData->u32GetInterfaceNumber(&number)) &&
      cemFailed(EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterState(number, &current))))
    current = eECM_State_UNKNOWN;
  std::shared_ptr<common::systemhandler::IComponent> component;
  if (const uint32_t r = m_poInstanceData->u32GetSystemComponent(component); cemFailed(r)) return r;
  if (answer == nullptr) return CEM_E_INVALID_ARG;
  switch (m_u32SwitchStep.load()) {
    case kRequest: {
      // Taken on each request, as kWait measures both of its limits from here.
      m_u64RequestTimeNs.store(monotonicNs());
      // The bus is already where it should be: no request is sent, and the answer IN_PROCESS
      // brings the next call, which publishes the state.
      if (current == target) {
        *answer = cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
        m_u32SwitchStep.store(kPublish);
        return CEM_S_OK;
      }
      const uint32_t r = master != nullptr ? master->u32SetMasterState(target, false, 0) : CEM_E_FAILED;
      eECM_State cur = eECM_State_UNKNOWN, requested = eECM_State_UNKNOWN;
      // Reads back which state the stack now regards as requested and stores that in the instance,
      // also when the request has failed.
      u32ECM_GetMasterStateEx1(number, &cur, &requested);
      m_poInstanceData->u32SetMasterStateRequested(static_cast<uint32_t>(requested));
      if (cemSucceeded(r)) {
        *answer = cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
        m_u32SwitchStep.store(kWait);
      } else {
        *answer = cs::SCHED_EVENT_RESPONSE_ERROR;
        m_u32SwitchStep.store(kFailed);
      }
      return r;
    }
    case kWait: {
      // Whole milliseconds, rounded down: 2500000 ns count as 2, and a limit is exceeded only from
      // the next full millisecond on.
      const uint64_t passedMs = (monotonicNs() - m_u64RequestTimeNs.load()) / 1000000ull;
      if (current == target) {
        *answer = cs::SCHED_EVENT_RESPONSE_OKAY;
        m_u32SwitchStep.store(kPublish);
        return CEM_S_OK;
      }
      // A transition the stack gave up on (a slave refused the state) ends
      // the switch with an error instead of being waited out and then
      // published as reached.
      ECM_UINT32 status = 0;
      if (cemSucceeded(EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterStatus(number, &status))) &&
          (status & ECM_STATUS_STATE_ERROR) != 0) {
        *answer = cs::SCHED_EVENT_RESPONSE_ERROR;
        m_u32SwitchStep.store(kFailed);
        return CEM_E_FAILED;
      }
      *answer = cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
      if (passedMs > cemTimings().switchSettleMs.load()) {
        *answer = cs::SCHED_EVENT_RESPONSE_OKAY;
        m_u32SwitchStep.store(kPublish);
      }
      // Given up: the next call of this switch answers the failure.
      if (passedMs > cemTimings().switchTimeoutMs.load()) m_u32SwitchStep.store(kFailed);
      return CEM_S_OK;
    }
    // Publishes the state that belongs to the target, not the one just read from the bus. The step
    // stays here, so further calls publish the same state again and answer OKAY.
    case kPublish: {
      if (component) component->setState(common::systemhandler::ComponentState(
                         u32ComponentStateOfBusState(static_cast<uint32_t>(target), commanded)));
      *answer = cs::SCHED_EVENT_RESPONSE_OKAY;
      return CEM_S_OK;
    }
    // Stays failed for all further calls until the next begin phase sets the step back to
    // kRequest.
    case kFailed: *answer = cs::SCHED_EVENT_RESPONSE_ERROR; return CEM_E_FAILED;
    default: return CEM_E_FAILED;
  }
}

// Checks the work, not the number of callables: receiving, cyclic sending, administration and
// acyclic sending must each be covered, by one callable or spread over several.
bool EthercatCallableControl::boAllCyclicRequiredCallablesActive() {
  std::shared_ptr<EthercatCallableFactory2> factory;
  m_poInstanceData->u32GetCallableFactory2(factory);
  // Without a factory there are no callables, which counts as not complete.
  if (!factory) return false;
  std::vector<std::shared_ptr<EthercatCallable2>> callables;
  factory->getEthercatCallables2(callables);
  bool rx = false, cyclic = false, admin = false, acyclic = false;
  for (const auto& c : callables) {
    eCEM_CallableType type = eCEM_CallableType_UNDEFINED;
    c->u32GetType(&type);
    switch (type) {
      // A cyclic callable covers all four by itself. Without one, receiving, cyclic sending and
      // administration alone still give false, because acyclic sending is missing.
      case eCEM_CallableType_CYCLIC: rx = cyclic = admin = acyclic = true; break;
      case eCEM_CallableType_PROCESS_ALL_RX_FRAMES: rx = true; break;
      case eCEM_CallableType_SEND_ALL_CYCLIC_FRAMES: cyclic = true; break;
      case eCEM_CallableType_PROCESS_ADMIN: admin = true; break;
      case eCEM_CallableType_SEND_ALL_ACYCLIC_FRAMES: acyclic = true; break;
      default: break;
    }
  }
  return rx && cyclic && admin && acyclic;
}

// Reads the first field of the flatbuffer's root table by hand as a 64-bit start time. Each offset
// is checked against the size before it is followed, and on a failed check the method leaves with
// no start time set.
void EthercatCallableControl::HandleTaskStartTime(Variant& data) {
  // Both are reset first, so an early return below cannot leave the start time of an earlier tick
  // in force. The two calls reach different overloads, bool for the flag and uint64_t for the
  // value, so the type in uint64_t{0} has to stay.
  m_poInstanceData->u32SetCalculatedStartTimeProvidedByScheduler(false);
  m_poInstanceData->u32SetCalculatedStartTimeProvidedByScheduler(uint64_t{0});
  if (data.getType() != comm::datalayer::VariantType::FLATBUFFERS) return;
  const auto* p = static_cast<const uint8_t*>(data.getData());
  const size_t size = data.getSize();
  if (p == nullptr || size < 12) return;
  auto rd32 = [&](size_t at) {
    uint32_t v;
    // Copied with memcpy because the position need not be aligned for a direct read through a cast
    // pointer.
    std::memcpy(&v, p + at, 4);
    return v;
  };
  auto rd16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
  };
  const uint32_t root = rd32(0);
  // The first four bytes hold the position of the root table. The subtraction cannot wrap, since
  // size is at least 12 here.
  if (root == 0 || root % 4 != 0 || root > size - 4) return;
  const int32_t soffset = static_cast<int32_t>(rd32(root));
  // A table starts with the signed distance back to its vtable, so the result may be negative and
  // is computed in 64 bits to notice that. With the root at 12 and a distance of 8, the vtable is
  // at 4.
  const int64_t vtable = static_cast<int64_t>(root) - soffset;
  if (vtable < 0 || static_cast<size_t>(vtable) + 4 > size) return;
  const uint16_t vsize = rd16(static_cast<size_t>(vtable));
  // A vtable starts with two 16-bit sizes, and the entry of the first field follows at byte 4.
  // Less than 6 bytes means the field is not in it.
  if (vsize < 6 || static_cast<size_t>(vtable) + vsize > size) return;
  const uint16_t field = rd16(static_cast<size_t>(vtable) + 4);
  // An entry of 0 is how the format marks a field that was not written.
  if (field == 0) return;
  // The entry counts from the table's start: with the root at 12 and an entry of 4, the value is
  // at 16, a multiple of 8, and ends at 24, so the buffer needs at least 24 bytes.
  const size_t at = root + field;
  if (at % 8 != 0 || at + 8 > size) return;
  uint64_t value;
  std::memcpy(&value, p + at, 8);
  // A start time of 0 counts as none, which leaves the flag off.
  if (value == 0) return;
  m_poInstanceData->u32SetCalculatedStartTimeProvidedByScheduler(value);
  // The flag is raised last, when the value it announces is already stored.
  m_poInstanceData->u32SetCalculatedStartTimeProvidedByScheduler(true);
}

cs::SchedEventResponse EthercatCallableControl::OnTick(const SchedEventPhase& phase, Variant& data) {
  // Comes before the base class's tick, so the instance has this tick's start time when the
  // commands run.
  HandleTaskStartTime(data);
  return EthercatCallable2::OnTick(phase, data);
}

cs::SchedEventResponse EthercatCallableControl::OnTaskPropertiesChange(const SchedEventPhase& phase, Variant& data) {
  EthercatMaster* master = nullptr;
  // Unlike the base class, this handler needs a master: without one the event is accepted and the
  // new properties are not stored.
  if (cemFailed(u32GetEthercatMaster(&master)) || master == nullptr) return cs::SCHED_EVENT_RESPONSE_OKAY;
  uint32_t number = 0;
  m_poInstanceData->u32GetInterfaceNumber(&number);
  const SchedEventResponse answer = EthercatCallable2::OnTaskPropertiesChange(phase, data);
  // The base class has verified and stored the properties by now. Errors and the other phases are
  // passed through, so the latch is requested once per change, when it is complete.
  if (answer != cs::SCHED_EVENT_RESPONSE_OKAY || phase != cs::SCHED_EVENT_PHASE_END) return answer;
  CEM_INST_ERR(m_u32TraceIndex, "OnTaskPropertiesChange");
  // Requested whatever the latch state was, in contrast to the end of a switch to setup: changed
  // task properties call for a new latch even if one exists.
  m_poInstanceData->u32SetBaseCycleStartTimeLatchState(kLatchRequested);
  return cs::SCHED_EVENT_RESPONSE_OKAY;
}

}  // namespace comm::ethercat::master
