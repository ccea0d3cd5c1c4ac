/*
 * Connects the oscilloscope to the scheduler: a callable that handles its events, and a factory
 * that creates and describes that callable. Ticks write channel data into the ring buffers at the
 * recording interval, while state switches stop the application and record the new state. A switch
 * or property change arrives in phases: BEGIN checks whether it may happen, EXECUTE carries it out
 * and END only acknowledges. State, cycle time, interval and tick counter are atomics, shared
 * between the tick and the other calls. The factory keeps one callable at a time behind a mutex.
 */
#include "comm/osci/osci_callable.h"

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_component.h"
#include "flatbuffers/flatbuffers.h"
#include "sched_tables_generated.h"

namespace comm::osci {

namespace cs = common::scheduler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

constexpr uint32_t STATE_EXIT = 3;
constexpr uint32_t STATE_OPERATING = 4;
constexpr uint32_t STATE_SETUP = 5;
constexpr uint32_t STATE_SERVICE = 6;

// Assigning a fresh variant first drops whatever the event brought along.
void setZero(Variant& data) {
  data = Variant();
  data.setValue(static_cast<uint32_t>(0));
}

cs::SchedEventResponse nullDetected() {
  OSCI_TRACE_MSG("nullptr detected!");
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

}  // namespace

// Sends each event to its handler; switching to operating is handled in place. That switch takes
// effect in EXECUTE, so a refused BEGIN leaves the state untouched.
cs::SchedEventResponse OsciCallable::execute(const cs::SchedEventType& type, const cs::SchedEventPhase& phase,
                                             Variant& data) {
  switch (type) {
    case cs::SCHED_EVENT_TICK:
      return tick();
    case cs::SCHED_EVENT_SWITCH_TO_EXIT:
    case cs::SCHED_EVENT_SWITCH_TO_SETUP:
    case cs::SCHED_EVENT_SWITCH_TO_SERVICE:
      return switchTo(type, phase, data);
    case cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE:
      return taskProperties(phase, data);
    case cs::SCHED_EVENT_GET_CURRENT_STATE:
      return currentState(data);
    case cs::SCHED_EVENT_SWITCH_TO_OPERATING:
      OSCI_TRACE_MSG(" %s::%d ,SCHED_EVENT_SWITCH_TO_OPERATING\n", "execute", __LINE__);
      switch (phase) {
        case cs::SCHED_EVENT_PHASE_BEGIN:
          if (m_component == nullptr) return nullDetected();
          setZero(data);
          return cs::SCHED_EVENT_RESPONSE_OKAY;
        case cs::SCHED_EVENT_PHASE_EXECUTE:
          m_state.store(STATE_OPERATING);
          return cs::SCHED_EVENT_RESPONSE_OKAY;
        case cs::SCHED_EVENT_PHASE_END:
          return cs::SCHED_EVENT_RESPONSE_OKAY;
        default:
          return cs::SCHED_EVENT_RESPONSE_ERROR;
      }
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

// Counts ticks and triggers one write whenever the elapsed time equals the recording interval.
// Elapsed time is ticks times cycle time times 10: with a cycle time of 2 and an interval of 100,
// the ticks give 20, 40, 60, 80 and 100, so every fifth tick writes.
cs::SchedEventResponse OsciCallable::tick() {
  if (m_component == nullptr) return cs::SCHED_EVENT_RESPONSE_ERROR;
  const uint32_t state = m_state.load(std::memory_order_relaxed);
  // In the other states a tick is no error, there is just nothing to record.
  if (state != STATE_OPERATING && state != STATE_SETUP) return cs::SCHED_EVENT_RESPONSE_OKAY;
  // Gone after removeSystemState: no instance counts as active.
  auto systemState = m_component->getSystemStateComponent();
  if (!systemState || systemState->getState().getState() != common::systemhandler::ComponentState::OPERATING) {
    // Counting restarts at 1, so that the first tick after the pause already counts as one full
    // cycle. The zero interval is not matched while the cycle time is above zero, so no data is
    // written until a new interval is set.
    m_tickCounter.store(1, std::memory_order_relaxed);
    m_recInterval.store(0, std::memory_order_relaxed);
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  AppMgr* app = m_component->getAppManager();
  if (app == nullptr) return cs::SCHED_EVENT_RESPONSE_ERROR;
  auto pool = app->getChanPoolIf();
  auto instances = app->getInstMngIf();
  if (!pool || !instances) return cs::SCHED_EVENT_RESPONSE_ERROR;
  const uint32_t n = m_tickCounter.load(std::memory_order_relaxed);
  m_tickCounter.store(n + 1, std::memory_order_relaxed);
  const uint32_t elapsed = n * m_cycleTime.load(std::memory_order_relaxed) * 10u;
  // The test is for equality, so the interval has to be a multiple of ten times the cycle time.
  // With a cycle time of 2, the count meets 40 but steps over 30.
  if (m_recInterval.load(std::memory_order_relaxed) == static_cast<uint64_t>(elapsed)) {
    pool->writeRTdataTochanRingbuffer();
    m_tickCounter.store(1, std::memory_order_relaxed);
  }
  return cs::SCHED_EVENT_RESPONSE_OKAY;
}

// Dereferences the component and the app manager unchecked; switchTo tests both before it calls
// this.
void OsciCallable::stopAll() {
  AppMgr* app = m_component->getAppManager();
  app->stopApp();
  OSCI_DIAG(0x100E0022, 0x0C310004, OSCI_ENTITY, "Oscilloscope all instances stopped as scheduler switched state.");
}

// Leaving for exit stops the application from any state. Setup and service stop it only when
// entered from outside that pair: going from operating to setup stops it, and going on from setup
// to service merely changes the state.
cs::SchedEventResponse OsciCallable::switchTo(const cs::SchedEventType& type, const cs::SchedEventPhase& phase,
                                              Variant& data) {
  const uint32_t state = m_state.load();
  const bool exit = type == cs::SCHED_EVENT_SWITCH_TO_EXIT;
  const bool fromOutside = state != STATE_SETUP && state != STATE_SERVICE;
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
      if (exit || fromOutside) {
        if (m_component == nullptr) return nullDetected();
        setZero(data);
      }
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      if (exit || fromOutside) {
        if (m_component == nullptr) return nullDetected();
        if (m_component->getAppManager() == nullptr) return cs::SCHED_EVENT_RESPONSE_ERROR;
        // Stopping comes before the new state is stored, and the null checks come before both, so
        // a failed switch keeps the old state.
        stopAll();
      }
      m_state.store(exit ? STATE_EXIT : (type == cs::SCHED_EVENT_SWITCH_TO_SETUP ? STATE_SETUP : STATE_SERVICE));
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

// BEGIN lets a change through only if two states agree: the callable must be in setup or service,
// and the system state component must be in SETUP. A missing system state component refuses the
// change as well.
cs::SchedEventResponse OsciCallable::taskProperties(const cs::SchedEventPhase& phase, Variant& data) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN: {
      const uint32_t state = m_state.load();
      if (state != STATE_SETUP && state != STATE_SERVICE) {
        OSCI_TRACE_MSG("%s",
                       "Oscilloscope callable/scheduler not in state SEPUP OR SERVICE! Cannot respond to scheduler "
                       "TASK_PROPERTIES_CHANGE event request!");
        return cs::SCHED_EVENT_RESPONSE_ERROR;
      }
      if (m_component == nullptr) return nullDetected();
      auto systemState = m_component->getSystemStateComponent();
      if (systemState && systemState->getState().getState() == common::systemhandler::ComponentState::SETUP) {
        setZero(data);
        return cs::SCHED_EVENT_RESPONSE_OKAY;
      }
      OSCI_TRACE_MSG("%s",
                     "Oscilloscope SystemStateComponent not in state COMPONENT_STATE_SETUP! Cannot respond to "
                     "scheduler TASK_PROPERTIES_CHANGE event request!");
      return cs::SCHED_EVENT_RESPONSE_ERROR;
    }
    case cs::SCHED_EVENT_PHASE_EXECUTE: {
      if (m_component == nullptr) return nullDetected();
      if (data.getType() != VariantType::FLATBUFFERS || data.getData() == nullptr || data.getSize() == 0)
        return cs::SCHED_EVENT_RESPONSE_ERROR;
      // GetRoot and the accessors below follow offsets without checking them, so the buffer has to
      // be verified first. The null argument means that no file identifier is required.
      const bool valid = data.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
        return verifier.VerifyBuffer<cs::fbs::Task>(nullptr);
      }) == comm::datalayer::DL_OK;
      if (!valid) return cs::SCHED_EVENT_RESPONSE_ERROR;
      const auto* task = flatbuffers::GetRoot<cs::fbs::Task>(data.getData());
      m_taskName = task->name()->str();
      // A table without a type keeps the one the callable has.
      if (task->type() != nullptr) m_taskType = task->type()->str();
      m_taskProperty1.store(task->priority());
      m_taskProperty2.store(task->affinity());
      m_stackSize.store(task->stackSize());
      m_cycleTime.store(task->cycleTime());
      // Set after the cycle time, so that a reader who sees the flag also finds the time stored.
      m_cycleTimeKnown.store(true);
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    }
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

// Builds the table by hand with a single one-byte field. Offset 4 is the first field of a
// flatbuffers table, as the vtable's first four bytes hold two sizes. The last argument is the
// default: a state equal to 1 would be left out, while the values 3 to 6 are written.
cs::SchedEventResponse OsciCallable::currentState(Variant& data) {
  flatbuffers::FlatBufferBuilder builder;
  const auto start = builder.StartTable();
  builder.AddElement<uint8_t>(4, static_cast<uint8_t>(m_state.load() & 0xFF), 1);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  data = Variant();
  data.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return cs::SCHED_EVENT_RESPONSE_OKAY;
}

// Returns null while a callable exists; destroyCallable has to clear it before another can be
// made.
std::shared_ptr<cs::ICallable> OsciCallableFactory::createCallable(const Variant&) {
  OSCI_TRACE_MSG("create callable called only once!");
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_callable) return nullptr;
  m_callable = std::make_shared<OsciCallable>(m_component);
  return m_callable;
}

// Only the factory's own reference is dropped. The callable lives on for as long as someone else
// holds it.
cs::SchedStatus OsciCallableFactory::destroyCallable(const std::shared_ptr<cs::ICallable>&) {
  OSCI_TRACE_MSG("destroy callable called");
  std::lock_guard<std::mutex> lock(m_mutex);
  m_callable.reset();
  return cs::SCHED_S_OK;
}

cs::SchedStatus OsciCallableFactory::getCallableArguments(std::vector<std::string>& arguments) {
  arguments.emplace_back();
  return cs::SCHED_S_OK;
}

void OsciCallableFactory::getFactoryDescription(std::vector<std::string>& description) const {
  description.emplace_back("This factory creates a realtime oscilloscope callable");
}

void OsciCallableFactory::getCallableConfigurations(Variant& configurations) const {
  flatbuffers::FlatBufferBuilder builder;
  // Flatbuffers leaves out scalars that equal their default; forcing them writes a kind of 0 in
  // any case.
  builder.ForceDefaults(true);
  // The strings, vectors and nested tables are completed before the configuration builder opens
  // its table, as flatbuffers requires.
  const auto after = builder.CreateVectorOfStrings(
      {"oscilloscope-entry", "axisprofile-distribution-exit", "fieldbuses-exit", "motion-exit"});
  const auto before = builder.CreateVectorOfStrings({"oscilloscope-exit"});
  const auto syncPoints = cs::fbs::CreateSyncPoints(builder, after, before);
  const auto task = cs::fbs::CreateTaskDescriptorDirect(builder, "OrdixAutomation", "high", "cyclic/ms/2");
  cs::fbs::CallableConfigurationBuilder config(builder);
  config.add_syncPoints(syncPoints);
  config.add_kind(0);
  config.add_task(task);
  const auto one = config.Finish();
  const auto list = builder.CreateVector(std::vector<flatbuffers::Offset<cs::fbs::CallableConfiguration>>{one});
  builder.Finish(cs::fbs::CreateCallableConfigurations(builder, list));
  configurations = Variant();
  configurations.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

// Hands out a shared reference taken under the lock, so the callers below can use the callable
// after the lock is released, even if it is destroyed meanwhile.
std::shared_ptr<OsciCallable> OsciCallableFactory::getCallable() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_callable;
}

// Reports exit when there is no callable, just as the cycle time below is then 0.
uint32_t OsciCallableFactory::getCallableState(const std::string&) {
  auto callable = getCallable();
  return callable ? callable->getState() : STATE_EXIT;
}

uint32_t OsciCallableFactory::getCallableCycTime(const std::string&) {
  auto callable = getCallable();
  return callable ? callable->getSchCycleTime() : 0;
}

}  // namespace comm::osci
