/*
 * Carries out the scheduler's events for one callable. execute() drops events once the shared
 * command set is no longer alive and otherwise hands them to the virtual On... handlers, which
 * derived callables override. A tick raises the life sign and then runs the command chain; a task
 * properties event is verified, stored in the instance data and passed on to the interrupt
 * threads. The counters and states are atomic, so the getters can read them while the scheduler's
 * task runs.
 */
#include "features/scheduler_mgmt/callables/ethercat_callable2.h"

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <vector>

#include "cem_scheduler_generated.h"
#include "ethercat_master/ethercat_master.h"
#include "features/job_mgmt/job_factory.h"
#include "features/scheduler_mgmt/factories/ethercat_callable_factory2.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace cs = common::scheduler;
namespace sfb = comm::ethercat::master::fbs::sched;

namespace {
// Ties a callable type to two texts: argument is what eGetCallableType accepts, name is what the
// traces show.
struct TypeName {
  eCEM_CallableType type;
  const char* argument;
  const char* name;
};
// Read in both directions, from text to type and from type to name. UNDEFINED has no row; both
// lookups deal with it outside the table.
constexpr TypeName kTypes[] = {
    {eCEM_CallableType_CYCLIC, "cyclic", "CYCLIC"},
    {eCEM_CallableType_BASE_CYCLE_BEGIN, "base_cycle_begin", "BASE_CYCLE_BEGIN"},
    {eCEM_CallableType_BASE_CYCLE_END, "base_cycle_end", "BASE_CYCLE_END"},
    {eCEM_CallableType_PROCESS_ALL_RX_FRAMES, "process_all_rx_frames", "PROCESS_ALL_RX_FRAMES"},
    {eCEM_CallableType_SEND_ALL_CYCLIC_FRAMES, "send_all_cyclic_frames", "SEND_ALL_CYCLIC_FRAMES"},
    {eCEM_CallableType_PROCESS_ADMIN, "process_admin", "PROCESS_ADMIN"},
    {eCEM_CallableType_EOE_ENDPOINT_PROCESS_ADMIN, "eoe_endpoint_process_admin", "EOE_ENDPOINT_PROCESS_ADMIN"},
    {eCEM_CallableType_EOE_SWITCH_FRAMES, "eoe_switch_frames", "EOE_SWITCH_FRAMES"},
    {eCEM_CallableType_SEND_ALL_ACYCLIC_FRAMES, "send_all_acyclic_frames", "SEND_ALL_ACYCLIC_FRAMES"},
    {eCEM_CallableType_DEBUG, "debug", "DEBUG"},
};
}  // namespace

// No text means the default, CYCLIC, while an unknown text gives UNDEFINED, so a typo does not
// turn into a cyclic callable. The match is case-sensitive: "debug" gives DEBUG, "Debug" gives
// UNDEFINED.
eCEM_CallableType EthercatCallable2::Args::eGetCallableType(const char* text) {
  if (text == nullptr || *text == '\0') return eCEM_CallableType_CYCLIC;
  for (const auto& t : kTypes)
    if (std::strcmp(text, t.argument) == 0) return t.type;
  return eCEM_CallableType_UNDEFINED;
}

// A type that is neither UNDEFINED nor in the table gives "default", so the result is never null
// and can go straight into a trace.
const char* EthercatCallable2::pcGetTypeName(eCEM_CallableType type) {
  if (type == eCEM_CallableType_UNDEFINED) return "UNDEFINED";
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return "default";
}

const char* EthercatCallable2::pcGetEventName(int32_t type) {
  // The event number is the index, so the order must follow the numbers of SchedEventType.
  static const char* const names[] = {"SCHED_EVENT_TICK",
                                      "SCHED_EVENT_SWITCH_TO_CONFIG",
                                      "SCHED_EVENT_SWITCH_TO_RUN",
                                      "SCHED_EVENT_SWITCH_TO_EXIT",
                                      "SCHED_EVENT_TASK_PROPERTIES_CHANGE",
                                      "SCHED_EVENT_GET_CURRENT_STATE",
                                      "SCHED_EVENT_SWITCH_TO_OPERATING",
                                      "SCHED_EVENT_SWITCH_TO_SETUP",
                                      "SCHED_EVENT_SWITCH_TO_SERVICE"};
  // 8 is the index of the last of the nine names: 0 gives the tick, while 9 or -1 gives the
  // fallback text. A new name needs this bound raised as well.
  return type >= 0 && type <= 8 ? names[type] : "unknown SchedEventType";
}

// Copies the list of command pointers, not the commands, so the caller's array may go away after
// the call. The commands themselves must live on, which is what holding keepAlive is for.
EthercatCallable2::EthercatCallable2(ManagerData* managerData, InstanceData* instanceData, eCEM_CallableType type,
                                     ICommand* const* commands, uint32_t count, std::shared_ptr<CommandSet> keepAlive)
    : m_poManagerData(managerData),
      m_poInstanceData(instanceData),
      m_eType(type),
      m_keepAlive(std::move(keepAlive)) {
  if (m_poInstanceData != nullptr) m_poInstanceData->u32GetTraceIndex(&m_u32TraceIndex);
  // A null list or a count of 0 leaves the array empty and the number at 0, and the loops over the
  // commands then do nothing.
  if (commands != nullptr && count != 0) {
    m_apoCommands = std::make_unique<ICommand*[]>(count);
    for (uint32_t i = 0; i < count; ++i) m_apoCommands[i] = commands[i];
    m_u32NumCommands = count;
  }
}

EthercatCallable2::~EthercatCallable2() {
  m_u32Status = CEM_STATUS_DESTROYED;
  // Frees only the array of pointers; the commands are not deleted here. It goes before the
  // m_keepAlive member is released, so no pointer to a command outlasts this callable's share in
  // them.
  m_apoCommands.reset();
  m_u32NumCommands = 0;
}

cs::SchedEventResponse EthercatCallable2::execute(const SchedEventType& type, const SchedEventPhase& phase,
                                                  Variant& data) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  // After the flag has dropped, the command pointers must not be used any more, so the event is
  // answered with OKAY and reaches no handler. The acquire load pairs with a release store, making
  // what was written before it visible here. A callable built without a command set skips the
  // check.
  if (m_keepAlive && !m_keepAlive->alive.load(std::memory_order_acquire))
    return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
  // Traces only when the event changes, since a line per tick would flood the trace. The member
  // starts at 0, the number named as the tick, so a callable whose first event is a tick writes
  // nothing. Relaxed order is enough because nothing but the trace depends on it.
  if (m_lastEvent.load(std::memory_order_relaxed) != type) {
    m_lastEvent.store(type, std::memory_order_relaxed);
    CEM_INST_MSG(m_u32TraceIndex, "EthercatCallable2::execute() event: %s, this: %p", pcGetEventName(type),
                 static_cast<void*>(this));
  }
  // The handlers are virtual, so a derived callable changes an event's effect without touching
  // this switch. An event number not listed is accepted with OKAY.
  switch (type) {
    case cs::SCHED_EVENT_TICK: return cemExit(OnTick(phase, data));
    case cs::SCHED_EVENT_SWITCH_TO_CONFIG: return cemExit(OnSwitchToConfig(phase, data));
    case cs::SCHED_EVENT_SWITCH_TO_RUN: return cemExit(OnSwitchToRun(phase, data));
    case cs::SCHED_EVENT_SWITCH_TO_EXIT: return cemExit(OnSwitchToExit(phase, data));
    case cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE: return cemExit(OnTaskPropertiesChange(phase, data));
    case cs::SCHED_EVENT_GET_CURRENT_STATE: return cemExit(OnGetCurrentState(phase, data));
    case cs::SCHED_EVENT_SWITCH_TO_OPERATING: return cemExit(OnSwitchToOperating(phase, data));
    case cs::SCHED_EVENT_SWITCH_TO_SETUP: return cemExit(OnSwitchToSetup(phase, data));
    case cs::SCHED_EVENT_SWITCH_TO_SERVICE: return cemExit(OnSwitchToService(phase, data));
    default: return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
  }
}

uint32_t EthercatCallable2::u32GetCommandedState(CurrentState& state) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  // SERVICE from construction on; nothing in this class stores another value, but the control
  // callable does at the begin of a switch.
  state = m_commandedState.load();
  return cemExit(CEM_S_OK);
}

uint32_t EthercatCallable2::u32GetType(eCEM_CallableType* type) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  if (type == nullptr) return cemExit(CEM_E_INVALID_ARG);
  *type = m_eType;
  return cemExit(CEM_S_OK);
}

uint32_t EthercatCallable2::u32GetCallableOnlineInfo(rCEM_CALLABLE_ONLINE_INFO* info) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  if (info == nullptr) return cemExit(CEM_E_INVALID_ARG);
  rCEM_TASK_CONFIG_INFO task{};
  // The task data goes into a local first, so on failure the caller's info is left untouched.
  if (const uint32_t r = m_poInstanceData->u32GetTaskConfigInfo(&task); cemFailed(r)) return cemExit(r);
  info->rTaskConfigInfo = task;
  info->u64LifeSignCounter = m_lifeSign.load();
  return cemExit(CEM_S_OK);
}

uint32_t EthercatCallable2::u32GetLifeSignCounter(uint64_t* counter) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  if (counter == nullptr) return cemExit(CEM_E_INVALID_ARG);
  *counter = m_lifeSign.load();
  return cemExit(CEM_S_OK);
}

// Only a CYCLIC callable is checked; the other types report CEM_S_OK without looking at the times.
uint32_t EthercatCallable2::u32CheckCycleTimeConsistency() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  if (m_eType != eCEM_CallableType_CYCLIC) return cemExit(CEM_S_OK);
  EthercatMaster* master = nullptr;
  uint32_t r = u32GetEthercatMaster(&master);
  if (cemFailed(r)) return cemExit(r);
  // Needed besides the result check, because u32GetEthercatMaster can succeed and still deliver
  // null when no master carries the instance's name.
  if (master == nullptr) return cemExit(CEM_E_FAILED);
  uECM_MASTER_CONFIG_PARAMS params{};
  if (cemFailed(r = master->u32GetMasterConfigParams(&params))) return cemExit(r);
  rCEM_TASK_CONFIG_INFO task{};
  if (cemFailed(r = m_poInstanceData->u32GetTaskConfigInfo(&task))) return cemExit(r);
  CEM_INST_MSG(m_u32TraceIndex, "EtherCAT cycle time:  %u ms", params.rType03.u32CycleTimeUs);
  CEM_INST_MSG(m_u32TraceIndex, "Scheduler cycle time: %u ms", task.u32CycleTimeUs);
  // The times must be exactly equal, with no tolerance: 1000 and 1000 pass, 1000 and 1001 fail.
  return cemExit(params.rType03.u32CycleTimeUs == task.u32CycleTimeUs ? CEM_S_OK : CEM_E_FAILED);
}

const char* EthercatCallable2::pcGetTypeName() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return pcGetTypeName(m_eType);
}

// All or nothing: with three commands and a capacity of 2 it returns CEM_E_INVALID_ARG and writes
// neither the list nor the count. The caller gets plain pointers and must not delete them.
uint32_t EthercatCallable2::u32GetCommands(ICommand** commands, uint32_t capacity, uint32_t* count) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  if (commands == nullptr || count == nullptr || capacity < m_u32NumCommands) return cemExit(CEM_E_INVALID_ARG);
  for (uint32_t i = 0; i < m_u32NumCommands; ++i) commands[i] = m_apoCommands[i];
  *count = m_u32NumCommands;
  return cemExit(CEM_S_OK);
}

// The map's own lock, not the manager's: the manager holds that while an
// instance stops, and the stop waits for this callable's task.
uint32_t EthercatCallable2::u32GetEthercatMaster(EthercatMaster** master) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  if (master == nullptr) return cemExit(CEM_E_INVALID_ARG);
  *master = nullptr;
  char name[CEM_TEXT_SIZE] = {};
  const uint32_t r = m_poInstanceData->u32GetInstanceName(name, sizeof name);
  // Without manager data this returns the result of the name query, which is a success, together
  // with a null master. Callers therefore have to check the pointer as well as the result.
  if (cemFailed(r) || m_poManagerData == nullptr) return cemExit(r);
  std::lock_guard<InheritMutex> lock(m_poManagerData->m_instancesLock);
  // The instance's name is the link between the instance data and its master, so the walk compares
  // names instead of using the map's key. Null entries and masters whose name cannot be read are
  // passed over, and no match leaves the result a success with a null master.
  for (const auto& [key, candidate] : m_poManagerData->m_instances) {
    char own[CEM_TEXT_SIZE] = {};
    if (candidate != nullptr && cemSucceeded(candidate->u32GetInstanceName(own, sizeof own)) &&
        std::strcmp(own, name) == 0) {
      *master = candidate;
      break;
    }
  }
  return cemExit(r);
}

uint32_t EthercatCallable2::u32ProcessCommands() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  // An instance that is not cyclic runs no commands, though OnTick has already counted the life
  // sign by then.
  if (!m_poInstanceData->boCyclic()) return cemExit(CEM_S_OK);
  // Runs the commands in the order given to the constructor. Their results are not looked at, so
  // one failing command does not keep the later ones from running in this tick.
  for (uint32_t i = 0; i < m_u32NumCommands; ++i)
    if (m_apoCommands[i] != nullptr) m_apoCommands[i]->u32Execute();
  return cemExit(CEM_S_OK);
}

// This and the four switch handlers below accept the event at once and change no state; a callable
// that has work to do on a switch overrides them.
cs::SchedEventResponse EthercatCallable2::OnSwitchToService(const SchedEventPhase&, Variant&) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}
cs::SchedEventResponse EthercatCallable2::OnSwitchToSetup(const SchedEventPhase&, Variant&) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}
cs::SchedEventResponse EthercatCallable2::OnSwitchToOperating(const SchedEventPhase&, Variant&) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}
cs::SchedEventResponse EthercatCallable2::OnSwitchToConfig(const SchedEventPhase&, Variant&) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}
cs::SchedEventResponse EthercatCallable2::OnSwitchToRun(const SchedEventPhase&, Variant&) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}

cs::SchedEventResponse EthercatCallable2::OnSwitchToExit(const SchedEventPhase& phase, Variant&) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  // The bus is asked only in the execute phase, so the error is traced once per exit and not for
  // the other phases too.
  if (phase == cs::SCHED_EVENT_PHASE_EXECUTE) {
    uint32_t number = 0;
    eECM_State state = eECM_State_UNKNOWN;
    // The report needs the interface number and a readable master state; if either query fails it
    // is skipped. The comparison relies on the numeric order of the states, with those above INIT
    // counting as operating. It only reports: the exit is accepted all the same.
    if (cemSucceeded(m_poInstanceData->u32GetInterfaceNumber(&number)) &&
        cemSucceeded(EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterState(number, &state))) &&
        state > eECM_State_INIT)
      CEM_INST_ERR(m_u32TraceIndex,
                   "Callable gets removed from scheduler, but master is still operating. Operation mode: %u",
                   static_cast<unsigned>(state));
  }
  if (phase < cs::SCHED_EVENT_PHASE_BEGIN || phase > cs::SCHED_EVENT_PHASE_END)
    CEM_INST_WARN(m_u32TraceIndex, "Unexpected event phase: %u", static_cast<unsigned>(phase));
  // Reached in whatever phase the event comes, also after the warning for an unexpected one.
  m_currentState.store(CEM_CURRENT_STATE_EXIT);
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}

// The state travels back in data as a small flatbuffer, while the response itself says only that
// the question was answered.
cs::SchedEventResponse EthercatCallable2::OnGetCurrentState(const SchedEventPhase&, Variant& data) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  // 64 is just the initial size; the builder grows when it needs more.
  flatbuffers::FlatBufferBuilder builder(64);
  builder.Finish(sfb::CreateCurrentStateTable(builder, m_currentState.load()));
  data.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}

cs::SchedEventResponse EthercatCallable2::OnTick(const SchedEventPhase&, Variant&) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  // Counted before the commands and whether or not they run, so the counter shows that the
  // scheduler calls this callable, not that its commands succeed. Relaxed order suffices for a
  // lone counter.
  m_lifeSign.fetch_add(1, std::memory_order_relaxed);
  u32ProcessCommands();
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}

// A thread-properties job through the master's job factory for every
// interrupt thread (kind 1 or 2) of the main link layer and, when all of it
// succeeded, of the redundancy link layer.
uint32_t EthercatCallable2::u32QueueIrqThreadProperties(EthercatMaster* master, uint32_t priority, uint32_t core) {
  uint32_t result = CEM_S_OK;
  // The condition ends the loop after a failure in the first link layer, so the second is not
  // touched then.
  for (uint32_t kind = 0; kind <= 1 && cemSucceeded(result); ++kind) {
    const auto type = static_cast<eCEM_LinkLayerType>(kind);
    unsigned int n = 0;
    if (cemFailed(result = m_poInstanceData->u32GetNumThreadedIrqInfos(type, &n))) break;
    // Sized by the first query and cut to what the second one delivered: with n at 4 and got at 3,
    // the unused fourth entry is dropped. With n at 0 the second query is skipped and the list is
    // empty.
    std::vector<rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO> infos(n);
    unsigned int got = 0;
    if (n != 0 && cemFailed(result = m_poInstanceData->u32GetThreadedIrqInfos(type, infos.data(), n, &got))) break;
    infos.resize(got);
    for (auto& info : infos) {
      // Forces an end into the fixed-size name before it is used as a C string, so a name that
      // fills the whole array cannot be read past its end.
      info.acName[sizeof info.acName - 1] = '\0';
      if (info.u32Kind == 1 || info.u32Kind == 2)
        result = master->jobFactory()->u32CreateJobSetThreadProperties(info.acName, priority, core);
    }
  }
  return result;
}

cs::SchedEventResponse EthercatCallable2::OnTaskPropertiesChange(const SchedEventPhase& phase, Variant& data) {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  CEM_INST_MSG(m_u32TraceIndex, "OnTaskPropertiesChange(): 0x%08x", static_cast<unsigned>(phase));
  EthercatMaster* master = nullptr;
  // The result is not needed: a null master only skips the master's part below, and the new
  // properties are still stored in the instance data.
  u32GetEthercatMaster(&master);
  const auto* bytes = static_cast<const uint8_t*>(data.getData());
  // The type, pointer and minimum size are tested before the verifier gets the bytes, and the
  // order of the conditions keeps a null pointer away from it.
  bool valid = data.getType() == comm::datalayer::VariantType::FLATBUFFERS && bytes != nullptr &&
               data.getSize() >= 12;
  if (valid) {
    flatbuffers::Verifier verifier(bytes, data.getSize(), 64, 1000000);
    // The nullptr means that no file identifier is demanded; the limits above bound the nesting
    // depth to 64 and the number of tables to 1000000.
    valid = verifier.VerifyBuffer<sfb::Task>(nullptr);
  }
  // Applies to every phase, not just the execute phase, so unreadable data is answered with an
  // error even where it would not be used.
  if (!valid) {
    CEM_INST_MSG(m_u32TraceIndex, "Error while verifying flatbuffer from scheduler.");
    return cemExit(cs::SCHED_EVENT_RESPONSE_ERROR);
  }
  if (phase == cs::SCHED_EVENT_PHASE_EXECUTE) {
    const auto* task = flatbuffers::GetRoot<sfb::Task>(bytes);
    // Zeroed first, because name and type may be missing in the table and then have to stay empty
    // strings.
    rCEM_TASK_CONFIG_INFO info{};
    if (task->name() != nullptr) vCemCopyCut(info.acName, 255, task->name()->c_str());
    if (task->type() != nullptr) vCemCopyCut(info.acType, 255, task->type()->c_str());
    info.u32StackSize = static_cast<uint32_t>(task->stack_size());
    info.u32Core = static_cast<uint32_t>(task->affinity());
    info.u32Priority = static_cast<uint32_t>(task->priority());
    info.u32CycleTimeUs = task->cycle_time();
    // The result is kept, as the interrupt threads should take over priority and core only if the
    // instance has stored the same values. The master's cycle time check runs either way, after
    // the store.
    const uint32_t stored = m_poInstanceData->u32SetTaskConfigInfo(info);
    if (master != nullptr) {
      master->u32CheckCycleTime(true);
      if (cemSucceeded(stored)) u32QueueIrqThreadProperties(master, info.u32Priority, info.u32Core);
    }
  } else if (phase == cs::SCHED_EVENT_PHASE_BEGIN || phase > cs::SCHED_EVENT_PHASE_END) {
    CEM_INST_WARN(m_u32TraceIndex, "Unexpected event phase: %u", static_cast<unsigned>(phase));
  }
  return cemExit(cs::SCHED_EVENT_RESPONSE_OKAY);
}

}  // namespace comm::ethercat::master
