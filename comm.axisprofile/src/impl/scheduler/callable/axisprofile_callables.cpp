/*
 * Connects the axis profile to the scheduler. execute() hands each scheduler event to a handler;
 * the adaption callable overrides those handlers to drive the component's state machine, while the
 * distribution callable keeps the simple base versions. A switch runs through the phases BEGIN,
 * EXECUTE and END, and EXECUTE answers BUSY as long as the component has not reached the wanted
 * state, so it has to be called again. Ticks do work just while the callable is in Operating or
 * Setup and the state machine is running. The factory holds at most one registered callable of
 * each kind and describes both to the scheduler.
 */
#include "comm/axisprofile/axisprofile_callables.h"

#include <flatbuffers/flatbuffers.h>

#include <cmath>

#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/state_machine.h"
#include "comm/datalayer/variant.h"
#include "common/scheduler/sched_types.h"
#include "common/systemhandler/i_system_state2.h"
#include "diagnosis_generated.h"
#include "motion/core/debug_trace.h"
#include "sched_tables_generated.h"

namespace comm::axisprofile {

using namespace common::scheduler;

namespace {
constexpr SchedEventResponse OK = SCHED_EVENT_RESPONSE_OKAY;
constexpr SchedEventResponse ERR = SCHED_EVENT_RESPONSE_ERROR;
constexpr SchedEventResponse BUSY = SCHED_EVENT_RESPONSE_IN_PROCESS;

// The table is indexed by the event's number, so its order must follow SchedEventType. A new event
// needs both an entry here and a larger upper bound than 8.
const char* eventName(SchedEventType e) {
  static const char* const names[] = {"TICK", "SWITCH_TO_CONFIG", "SWITCH_TO_RUN", "SWITCH_TO_EXIT",
                                      "TASK_PROPERTIES_CHANGE", "GET_CURRENT_STATE", "SWITCH_TO_OPERATING",
                                      "SWITCH_TO_SETUP", "SWITCH_TO_SERVICE"};
  return e >= 0 && e <= 8 ? names[e] : "unknown SchedEventType";
}

// Does nothing when the component has no system state object.
void reportComponentState(IAxisProfileComponent* component, uint32_t state) {
  std::shared_ptr<common::systemhandler::IComponent> sys = component->getSystemStateComponent();
  if (sys) sys->setState(common::systemhandler::ComponentState(state));
}
}  // namespace

AxisprofileCallable::AxisprofileCallable(IAxisProfileComponent* component) : m_component(component) {
  (void)motion::core::DebugTrace::startCycleTrace();
}

// Gives null when the component doesn't implement IAxisProfileSystem, and also for a null
// component, so callers have to test the result.
IAxisProfileSystem* AxisprofileCallable::system() const { return dynamic_cast<IAxisProfileSystem*>(m_component); }

// Uses m_component without a test; both eventTick versions check it beforehand. A missing state
// machine counts as not running.
bool AxisprofileCallable::isRunning() const {
  IStateMachine* sm = m_component->getStateMachine();
  return sm != nullptr && sm->getState() == STATE_RUNNING;
}

// Handlers are virtual, so the derived callables replace single transitions while the dispatch
// stays here. Phase is not looked at for a tick or a state query.
SchedEventResponse AxisprofileCallable::execute(const SchedEventType& event, const SchedEventPhase& phase,
                                                comm::datalayer::Variant& data) {
  switch (event) {
    case SCHED_EVENT_TICK: {
      // A tick is the cycle: its traces are queued, not written here.
      const motion::core::DebugTrace::CycleScope cycle;
      return eventTick();
    }
    case SCHED_EVENT_SWITCH_TO_EXIT: return switchToExit(phase, data);
    case SCHED_EVENT_TASK_PROPERTIES_CHANGE: return changeTaskProperties(phase, data);
    case SCHED_EVENT_GET_CURRENT_STATE: return getCurrentState(data);
    case SCHED_EVENT_SWITCH_TO_OPERATING: return switchToOperation(phase, data);
    case SCHED_EVENT_SWITCH_TO_SETUP:
    case SCHED_EVENT_SWITCH_TO_SERVICE: return switchToSetup(phase, event, data);
    // SWITCH_TO_CONFIG, SWITCH_TO_RUN and unknown events are acknowledged without any action, so
    // they don't hold up the scheduler.
    default: return OK;
  }
}

SchedEventResponse AxisprofileCallable::switchToOperation(SchedEventPhase phase, comm::datalayer::Variant& data) {
  // The adaption callable's override puts its timeout into data at this point; the base version
  // has nothing to wait for and gives 0.
  if (phase == SCHED_EVENT_PHASE_BEGIN) data.setValue(int32_t{0});
  if (phase == SCHED_EVENT_PHASE_EXECUTE) setState(SCHED_STATE_OPERATING);
  if (phase == SCHED_EVENT_PHASE_END)
    APR_TRACE_MSG("Base callable switch to %s succeed.", getSystemStateAsString(getState()));
  return OK;
}

SchedEventResponse AxisprofileCallable::switchToSetup(SchedEventPhase phase, SchedEventType event,
                                                      comm::datalayer::Variant&) {
  if (phase == SCHED_EVENT_PHASE_EXECUTE)
    setState(event == SCHED_EVENT_SWITCH_TO_SETUP ? SCHED_STATE_SETUP : SCHED_STATE_SERVICE);
  if (phase == SCHED_EVENT_PHASE_END)
    APR_TRACE_MSG("Base callable switch to %s succeed.", getSystemStateAsString(getState()));
  return OK;
}

SchedEventResponse AxisprofileCallable::switchToExit(SchedEventPhase phase, comm::datalayer::Variant&) {
  if (phase == SCHED_EVENT_PHASE_EXECUTE) setState(SCHED_STATE_EXIT);
  if (phase == SCHED_EVENT_PHASE_END)
    APR_TRACE_MSG("Base callable switch to %s succeed.", getSystemStateAsString(getState()));
  return OK;
}

SchedEventResponse AxisprofileCallable::changeTaskProperties(SchedEventPhase, comm::datalayer::Variant&) { return OK; }

// Builds a table with a single byte by hand, without generated code. Just the low 8 bits of the
// state are sent.
SchedEventResponse AxisprofileCallable::getCurrentState(comm::datalayer::Variant& data) {
  flatbuffers::FlatBufferBuilder b(64);
  const auto start = b.StartTable();
  const uint8_t low = static_cast<uint8_t>(getState() & 0xFF);
  // Offset 4 is the first field of a FlatBuffers table, and 1 is its default. A state equal to 1
  // is therefore left out of the buffer, and a reader gets 1 back only if its schema has the same
  // default.
  b.AddElement<uint8_t>(4, low, 1);
  b.Finish(flatbuffers::Offset<void>(b.EndTable(start)));
  data.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return OK;
}

// Replaces data with a Diagnosis table that explains an ERR answer. A null text is stored as an
// empty string, since CreateString can't take null.
void AxisprofileCallable::packDiagnosisToVariant(comm::datalayer::Variant& data, uint32_t mainCode,
                                                 uint32_t detailedCode, const char* text) {
  flatbuffers::FlatBufferBuilder b(256);
  const auto description = b.CreateString(text != nullptr ? text : "");
  comm::datalayer::DiagnosisBuilder d(b);
  d.add_mainDiagnosisCode(mainCode);
  d.add_detailedDiagnosisCode(detailedCode);
  d.add_dynamicDescription(description);
  b.Finish(d.Finish());
  data.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
}

// Two states must agree before data is processed: the callable's own and that of the component's
// state machine. While the component is still booting, the tick returns OK and does nothing, so
// waiting is no error for the scheduler.
SchedEventResponse AxisprofileAdaptionCallable::eventTick() {
  if (m_component == nullptr) return ERR;
  const SchedState s = getState();
  if (s != SCHED_STATE_OPERATING && s != SCHED_STATE_SETUP) return OK;
  if (!isRunning()) return OK;
  IAxisProfileManagerInternal* manager = m_component->getAxisProfileManager();
  if (manager != nullptr) manager->processDataAt();
  return OK;
}

// Same conditions as the adaption tick, but with two steps: the auxiliary jobs run after
// processDataMdt in the same tick.
SchedEventResponse AxisprofileDistributionCallable::eventTick() {
  if (m_component == nullptr) return ERR;
  const SchedState s = getState();
  if (s != SCHED_STATE_OPERATING && s != SCHED_STATE_SETUP) return OK;
  if (!isRunning()) return OK;
  IAxisProfileManagerInternal* manager = m_component->getAxisProfileManager();
  if (manager == nullptr) return OK;
  manager->processDataMdt();
  manager->processAuxJobs();
  return OK;
}

uint32_t AxisprofileAdaptionCallable::getCallableTimeout() {
  IAxisProfileSystem* sys = system();
  const double seconds = sys != nullptr ? sys->getMaxBootingTimeout() : 0.0;
  APR_TRACE_MSG("Adaption callable timeout set: %.3f seconds.", seconds);
  return static_cast<uint32_t>(seconds) + 1;
}

// BEGIN checks the component's state and arms one boot request; EXECUTE sends it and then follows
// the boot. A usual run from Configuration: the first EXECUTE requests Booting and returns BUSY,
// later ones see Booting and return BUSY again, and the one that sees Running returns OK.
SchedEventResponse AxisprofileAdaptionCallable::switchToOperation(SchedEventPhase phase,
                                                                  comm::datalayer::Variant& data) {
  IAxisProfileSystem* sys = m_component != nullptr ? system() : nullptr;
  const char* state = sys != nullptr ? sys->getAxisProfileState() : nullptr;
  // Holds the state as it was on entry. It is not read again after a request, so the effect of a
  // request shows up at the next call.
  const std::string name = state != nullptr ? state : "";
  switch (phase) {
    case SCHED_EVENT_PHASE_BEGIN:
      APR_TRACE_MSG("Adaption callable try to switchToOperation");
      if (state == nullptr) {
        packDiagnosisToVariant(data, 0x090F0000, 0x0C580002, "Null axisProfileComponent pointer detected.");
        APR_TRACE_ERR("Null axisProfileComponent pointer detected!");
        return ERR;
      }
      if (name == "Configuration" || name == "Running" || name == "Booting") {
        m_bootRequestArmed = true;
        // Gives the scheduler the time limit for the boot that EXECUTE will start.
        data.setValue(getCallableTimeout());
        return OK;
      }
      packDiagnosisToVariant(data, 0x090F0004, 0x0C580054, "Axisprofile is in error state.");
      APR_TRACE_ERR("Invalid axisprofile state: %s!", name.c_str());
      return ERR;
    case SCHED_EVENT_PHASE_EXECUTE:
      // Set before the boot is finished. Ticks may already arrive in this state, and isRunning()
      // is what holds back the processing until the component runs.
      setState(SCHED_STATE_OPERATING);
      if (sys == nullptr) return ERR;
      if (name == "Configuration") {
        // The flag allows one request per BEGIN. If a later EXECUTE finds Configuration again, the
        // boot has fallen back, and the switch ends with an error where it would otherwise boot
        // over and over.
        if (m_bootRequestArmed) {
          m_bootRequestArmed = false;
          const AxisProfileResult r = sys->requestAxisProfileState("Booting");
          if (r >= 0) return BUSY;
          APR_TRACE_ERR("Switch axisprofile state to Booting failed! Result: 0x%x!", static_cast<unsigned>(r));
          packDiagnosisToVariant(data, 0x090F0004, 0x0C580050, "Request booting failed.");
          return ERR;
        }
        packDiagnosisToVariant(data, 0x090F0004, 0x0C580050, "Axisprofile Booting failed.");
        return ERR;
      }
      if (name == "Booting") return BUSY;
      // Also the direct way out when the component was running before the switch began; no request
      // is sent then.
      if (name == "Running") return OK;
      packDiagnosisToVariant(data, 0x090F0004, 0x0C580054, "Invalid state for switching to Running.");
      APR_TRACE_ERR("Switch axisprofile to Running failed, current state: %s!", name.c_str());
      return ERR;
    case SCHED_EVENT_PHASE_END:
      APR_TRACE_MSG("Adaption callable switchToOperation finished");
      return OK;
    default:
      return ERR;
  }
}

// Serves both Setup and Service, which need the component in Configuration and differ in the
// callable's state and in what END reports.
SchedEventResponse AxisprofileAdaptionCallable::switchToSetup(SchedEventPhase phase, SchedEventType event,
                                                              comm::datalayer::Variant& data) {
  // execute() passes just these two events; the test guards other callers, because the code below
  // treats anything but Setup as Service.
  if (event != SCHED_EVENT_SWITCH_TO_SETUP && event != SCHED_EVENT_SWITCH_TO_SERVICE) {
    APR_TRACE_ERR("%s event is not accepted to switch to Setup or Service!", eventName(event));
    return ERR;
  }
  const char* x = event == SCHED_EVENT_SWITCH_TO_SETUP ? "switchToSetup" : "switchToService";
  IAxisProfileSystem* sys = m_component != nullptr ? system() : nullptr;
  const char* state = sys != nullptr ? sys->getAxisProfileState() : nullptr;
  const std::string name = state != nullptr ? state : "";
  switch (phase) {
    case SCHED_EVENT_PHASE_BEGIN:
      if (state == nullptr) {
        APR_DIAGNOSIS(0x090F0000, 0x0C580002, "", "Null pointer detected");
        packDiagnosisToVariant(data, 0x090F0000, 0x0C580002, "Null pointer detected.");
        return ERR;
      }
      APR_TRACE_MSG("Adaption callable try to %s", x);
      // Arms one request for Configuration. The component's state is not judged yet, apart from
      // being available.
      m_configRequestArmed = true;
      return OK;
    case SCHED_EVENT_PHASE_EXECUTE: {
      setState(event == SCHED_EVENT_SWITCH_TO_SETUP ? SCHED_STATE_SETUP : SCHED_STATE_SERVICE);
      if (sys == nullptr) return ERR;
      IBootMgr* boot = m_component->getBootManager();
      // The first boot after start-up is left to finish; until then no request is sent and the
      // flag stays armed.
      if (boot != nullptr && boot->isInitBooting()) return BUSY;
      if (name == "Running" || name == "Booting") {
        // Once the request is sent, further calls just wait. In contrast to switchToOperation,
        // finding the old state again is no failure here, as leaving Running or Booting may take
        // several calls.
        if (!m_configRequestArmed) return BUSY;
        m_configRequestArmed = false;
        APR_TRACE_MSG("Axisprofile component is %s state, try to switch to Configuration.", name.c_str());
        const AxisProfileResult r = sys->requestAxisProfileState("Configuration");
        if (r >= 0) return BUSY;
        APR_TRACE_ERR("Switch axisprofile state to Configuration failed! Result: 0x%x!", static_cast<unsigned>(r));
        packDiagnosisToVariant(data, 0x090F0004, 0x0C580050, "Request config failed.");
        return ERR;
      }
      // Reached at once if the component was already in Configuration, in which case no request is
      // sent. Any other state, such as Error, ends in the failure below.
      if (name == "Configuration") return OK;
      APR_TRACE_ERR("Switching to Configuration failed, current state: %s!", name.c_str());
      packDiagnosisToVariant(data, 0x090F0004, 0x0C580054, "invalid state.");
      return ERR;
    }
    case SCHED_EVENT_PHASE_END:
      // The component's state is reported here and not in EXECUTE, so it is announced after the
      // switch has completed.
      if (event == SCHED_EVENT_SWITCH_TO_SERVICE) {
        APR_TRACE_MSG("Adaption callable switchToService finished.");
        if (m_component != nullptr) reportComponentState(m_component, 1);
      } else {
        APR_TRACE_MSG("Adaption callable switchToSetup finished.");
        if (m_component != nullptr) reportComponentState(m_component, 2);
      }
      return OK;
    default:
      return ERR;
  }
}

// Takes the component back to Configuration before the exit. Unlike switchToSetup, it accepts the
// state Error and has no flag that limits the request to one.
SchedEventResponse AxisprofileAdaptionCallable::switchToExit(SchedEventPhase phase, comm::datalayer::Variant& data) {
  IAxisProfileSystem* sys = m_component != nullptr ? system() : nullptr;
  const char* state = sys != nullptr ? sys->getAxisProfileState() : nullptr;
  const std::string name = state != nullptr ? state : "";
  switch (phase) {
    case SCHED_EVENT_PHASE_BEGIN:
      APR_TRACE_MSG("Adaption try to callable switchToExit");
      if (state == nullptr) {
        APR_DIAGNOSIS(0x090F0000, 0x0C580002, "", "Null pointer detected");
        return ERR;
      }
      return OK;
    case SCHED_EVENT_PHASE_EXECUTE:
      setState(SCHED_STATE_EXIT);
      if (sys == nullptr) return ERR;
      // Each EXECUTE that still finds one of these states sends the request again and returns
      // BUSY.
      if (name == "Running" || name == "Booting" || name == "Error") {
        const AxisProfileResult r = sys->requestAxisProfileState("Configuration");
        if (r >= 0) return BUSY;
        APR_TRACE_ERR("Switch axisprofile state to Configuration failed! Cannot respond to scheduler "
                      "SWITCH_TO_CONFIG event request!");
        packDiagnosisToVariant(data, 0x090F0004, 0x0C580050, "Request config state failed.");
        return ERR;
      }
      // Any remaining state, Configuration among them, needs no request and lets the exit go on.
      return OK;
    case SCHED_EVENT_PHASE_END:
      APR_TRACE_MSG("Adaption callable switchToExit finished.");
      return OK;
    default:
      return ERR;
  }
}

// BEGIN decides whether a change is allowed, and EXECUTE takes the new cycle time from the task
// description in data. EXECUTE doesn't repeat the state checks, so it relies on a BEGIN that
// returned OK.
SchedEventResponse AxisprofileAdaptionCallable::changeTaskProperties(SchedEventPhase phase,
                                                                     comm::datalayer::Variant& data) {
  switch (phase) {
    case SCHED_EVENT_PHASE_BEGIN: {
      APR_TRACE_MSG("Adaption callable try to changeTaskProperties");
      IAxisProfileSystem* sys = m_component != nullptr ? system() : nullptr;
      const char* state = sys != nullptr ? sys->getAxisProfileState() : nullptr;
      if (state == nullptr) {
        APR_DIAGNOSIS(0x090F0000, 0x0C580002, "", "Null pointer detected");
        return ERR;
      }
      const SchedState s = getState();
      // The cycle time may change just while the callable is in Setup or Service, and the
      // component must be in Booting or Configuration as well. Otherwise the cycle time could
      // change under a running profile.
      if (s != SCHED_STATE_SETUP && s != SCHED_STATE_SERVICE) {
        APR_TRACE_ERR("Axisprofile callable/scheduler not in state SEPUP OR SERVICE! Cannot respond to scheduler "
                      "TASK_PROPERTIES_CHANGE event request!");
        return ERR;
      }
      const std::string name = state;
      if (name == "Booting" || name == "Configuration") return OK;
      APR_TRACE_ERR("Axisprofile not in state Booting or Configuration! Cannot respond to scheduler "
                    "TASK_PROPERTIES_CHANGE event request!");
      return ERR;
    }
    case SCHED_EVENT_PHASE_EXECUTE: {
      // An empty buffer or another type is refused before the verifier gets the pointer.
      if (data.getType() != comm::datalayer::VariantType::FLATBUFFERS || data.getSize() == 0) return ERR;
      flatbuffers::Verifier::Options options;
      options.max_depth = 64;
      options.max_tables = 1000000;
      options.check_alignment = true;
      flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data.getData()), data.getSize(), options);
      // Must come before GetRoot, which follows the offsets in the buffer without checking them.
      // The null argument means that no file identifier is expected.
      if (!verifier.VerifyBuffer<common::scheduler::fbs::Task>(nullptr)) return ERR;
      const auto* task = flatbuffers::GetRoot<common::scheduler::fbs::Task>(data.getData());
      const uint32_t cycle = task->cycleTime();
      APR_TRACE_MSG("Scheduler properties changed: new cycle time: %d micro second.", static_cast<int>(cycle));
      // The scheduler gives microseconds and the component takes seconds: 2000 becomes 0.002.
      if (m_component != nullptr) m_component->setCycleTime(cycle * 1e-6);
      return OK;
    }
    case SCHED_EVENT_PHASE_END:
      APR_TRACE_MSG("Adaption callable changeTaskProperties finished.");
      return OK;
    default:
      return ERR;
  }
}

// ---- factory

std::shared_ptr<ICallable> AxisprofileCallableFactory::createCallable(const comm::datalayer::Variant& arguments) {
  // Each refusal in this function returns null, so the caller has to test the result.
  if (arguments.getType() != comm::datalayer::VariantType::ARRAY_STRING) return nullptr;
  std::vector<std::string> list;
  const char* const* table = arguments.getStringTable();
  // A null entry becomes an empty string, because a std::string can't be built from a null
  // pointer.
  for (size_t i = 0; table != nullptr && i < arguments.getCount(); ++i) list.emplace_back(table[i] ? table[i] : "");
  if (list.empty()) {
    APR_TRACE_MSG("create callable with empty string!");
    return nullptr;
  }
  // The first argument alone selects the kind; further ones are ignored.
  const std::string& kind = list.front();
  std::atomic<std::shared_ptr<AxisprofileCallable>>* slot = kind == "adaption"       ? &m_adaption
                                                            : kind == "distribution" ? &m_distribution
                                                                                     : nullptr;
  if (slot == nullptr) {
    APR_TRACE_MSG("invalid argument.");
    return nullptr;
  }
  // One callable per kind: a second request is refused until destroyCallable has emptied the slot.
  if (slot->load()) {
    APR_TRACE_MSG("axisprofile %s callable already created", kind.c_str());
    return nullptr;
  }
  APR_TRACE_MSG("create axisprofile %s callable called", kind.c_str());
  std::shared_ptr<AxisprofileCallable> created;
  if (slot == &m_adaption)
    created = std::make_shared<AxisprofileAdaptionCallable>(m_component);
  else
    created = std::make_shared<AxisprofileDistributionCallable>(m_component);
  // The slot shares ownership with the caller, so the callable lives on after the scheduler drops
  // its pointer, until destroyCallable releases it.
  slot->store(created);
  return created;
}

// Empties the slot that holds this callable. The object itself goes when the last shared pointer
// to it is released, which may be later.
SchedStatus AxisprofileCallableFactory::destroyCallable(const std::shared_ptr<ICallable>& callable) {
  for (auto [slot, name] : {std::pair{&m_adaption, "adaption"}, std::pair{&m_distribution, "distribution"}}) {
    std::shared_ptr<AxisprofileCallable> held = slot->load();
    // The null test is needed because an empty slot would otherwise equal a null argument. The
    // exchange succeeds just if the slot still holds the same callable, so one stored in the
    // meantime is not thrown away.
    if (callable && callable == held && slot->compare_exchange_strong(held, nullptr)) {
      APR_TRACE_MSG("destroy axisprofile %s callable called", name);
      return SCHED_S_OK;
    }
  }
  APR_TRACE_MSG("Tried to destroy a not specified axisprofile callable!");
  return SCHED_E_INVALID_ARGUMENTS;
}

// Appends to the list without clearing it. The names must match those that createCallable compares
// with.
SchedStatus AxisprofileCallableFactory::getCallableArguments(std::vector<std::string>& arguments) {
  arguments.emplace_back("adaption");
  arguments.emplace_back("distribution");
  return SCHED_S_OK;
}

void AxisprofileCallableFactory::getFactoryDescription(std::vector<std::string>& description) const {
  description = AXISPROFILE_CALLABLE_DESCRIPTION;
}

// Describes both callables with their task and their place in the cycle. The name of each entry is
// also its single argument, the one createCallable gets to choose the kind.
void AxisprofileCallableFactory::getCallableConfigurations(comm::datalayer::Variant& configurations) const {
  namespace fbs = common::scheduler::fbs;
  flatbuffers::FlatBufferBuilder b(1024);
  // Created once and referenced by both entries, so they share one task description in the buffer.
  const auto task = fbs::CreateTaskDescriptorDirect(b, "OrdixAutomation", "high", "cyclic/ms/2");
  auto entry = [&](const char* name, std::vector<std::string> after, std::vector<std::string> before) {
    // The strings, sync points and arguments are complete before the configuration table is opened
    // below, since FlatBuffers can't nest them.
    const auto nameOffset = b.CreateString(name);
    const auto sync = fbs::CreateSyncPoints(b, b.CreateVectorOfStrings(after), b.CreateVectorOfStrings(before));
    const auto args = b.CreateVectorOfStrings(std::vector<std::string>{name});
    fbs::CallableConfigurationBuilder c(b);
    c.add_name(nameOffset);
    c.add_syncPoints(sync);
    c.add_arguments(args);
    c.add_task(task);
    // Switched on for this one field, so that kind is written even if 0 is its default, then off
    // again so that other default values stay out of the buffer.
    b.ForceDefaults(true);
    c.add_kind(0);
    b.ForceDefaults(false);
    return c.Finish();
  };
  std::vector<flatbuffers::Offset<fbs::CallableConfiguration>> list;
  // The first list holds the points to come after, the second those to come before: adaption
  // follows "fieldbuses-exit" and distribution follows "motion-exit".
  list.push_back(entry("adaption", {"axisprofile-adaption-entry", "fieldbuses-exit"}, {"axisprofile-adaption-exit"}));
  list.push_back(entry("distribution", {"axisprofile-distribution-entry", "motion-exit"},
                       {"axisprofile-distribution-exit"}));
  b.Finish(fbs::CreateCallableConfigurations(b, b.CreateVector(list)));
  configurations.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
}

// Returns null for an unknown type and for a callable that has not been created or is already
// destroyed.
std::shared_ptr<AxisprofileCallable> AxisprofileCallableFactory::getCallable(CallableType type) {
  if (type == CALLABLE_ADAPTION) return m_adaption.load();
  if (type == CALLABLE_DISTRIBUTION) return m_distribution.load();
  return nullptr;
}

SchedState AxisprofileCallableFactory::getCallableState(CallableType type) {
  // The local copy keeps the callable alive while its state is read, even if destroyCallable
  // empties the slot at that moment. A callable that doesn't exist is reported as Service.
  std::shared_ptr<AxisprofileCallable> callable = getCallable(type);
  return callable ? callable->getState() : SCHED_STATE_SERVICE;
}

}  // namespace comm::axisprofile
