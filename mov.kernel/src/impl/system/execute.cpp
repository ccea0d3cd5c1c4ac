/*
 * Runs the kernel's three workers. Execute does the cycle: determineState() copies the inputs and
 * lets the sequence determine states, then valueGeneration() executes the sequence and copies the
 * status data. Prepare waits on a semaphore and walks the motion objects, while HighPrioPrepare
 * walks the kinematics and wakes Prepare on request. They share the system's state machine, which
 * gates their work to the running state, and in each of them stop() sets a flag, posts the
 * semaphore and joins the thread.
 */
#include "motion/core/system/execute.h"

#include <atomic>

#include <pthread.h>

#include <cfenv>

#include "motion/core/cfg/rt/rt_cs_data.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/obj_helper.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/i_obj.h"

namespace motion::core {

// The flags belong to the calling thread and stay raised until cleared, so clearing them all makes
// one fault show up in one check. If several are raised, division by zero is reported before
// invalid, and invalid before overflow: 1.0/0.0 together with 0.0/0.0 yields
// KERNEL_ERR_FP_DIVBYZERO.
MotionResult checkFloatingPointFlags() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) {
    return KERNEL_OK;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  if ((raised & FE_DIVBYZERO) != 0) {
    return KERNEL_ERR_FP_DIVBYZERO;
  }
  if ((raised & FE_INVALID) != 0) {
    return KERNEL_ERR_FP_INVALID;
  }
  if ((raised & FE_OVERFLOW) != 0) {
    return KERNEL_ERR_FP_OVERFLOW;
  }
  return KERNEL_ERR_FP_OTHER;
}

namespace {

// The object manager with its walk and the name look-ups the workers use.
obj_manager::ObjectManager* registryOf(ISystem* system) {
  return system != nullptr ? dynamic_cast<obj_manager::ObjectManager*>(system->getObjectManager()) : nullptr;
}

// Linux limits a thread name to 15 characters plus the terminator and rejects longer ones.
// "motion.prioprep" uses all 15.
void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

bool stateIsRunning(ISystem* system, state::IStateMachine* stm) {
  return system != nullptr && stm != nullptr && stm->getState() == state::STATE_RUNNING;
}

// Floating-point fault after the objects ran: one diagnosis, all objects severe.
void reportFpFault(ISystem* system, dia::IDia* dia, const char* name) {
  if (dia != nullptr) {
    dia->clear();
    dia->init(name, ObjectType::Undefined);
    dia->setDiagCode(DIA_MAIN_FP_IN_CYCLE, DIA_DETAIL_FP_IN_CYCLE, __FILE__, __func__, __LINE__);
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  ObjHelper::setSevereErrorToAllObjects(system);
}

// Takes one unit without ever going below zero. A failed exchange reloads left, so the loop tests
// the current value again: with a budget of 1 and two threads, one gets true and the other sees 0
// and gets false.
bool takeBudget(std::atomic<int>& budget) {
  int left = budget.load();
  while (left > 0) {
    if (budget.compare_exchange_weak(left, left - 1)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- Execute

Execute::Execute() = default;

Execute::~Execute() {
  // The registered function captures this, so it is withdrawn before the object goes away.
  if (m_system != nullptr && m_system->getDataProviderMgr() != nullptr) {
    m_system->getDataProviderMgr()->unregisterProviderFct(EXEC_TICK_PROVIDER_NAME);
  }
  stop();
}

MotionResult Execute::init(ISystem* system, bool noScheduler, unsigned int cycleCount) {
  m_system = system;
  // A null system is accepted here; run() is the one to refuse it.
  if (m_system == nullptr) {
    return KERNEL_OK;
  }
  m_stateMachine = m_system->getStateMachine();
  m_dia = m_system->getDiagnosis();
  m_noScheduler = noScheduler;
  m_cycles = cycleCount;
  m_sequence = std::make_unique<seq_manager::SequenceMgr>(registryOf(m_system));
  if (auto* providers = m_system->getDataProviderMgr()) {
    (void)providers->registerProviderFct(EXEC_TICK_PROVIDER_NAME,
                                         data_mgr::ProviderFctUint64([this](std::uint64_t& value) {
                                           value = getSysExecTick();
                                           return data_mgr::DPM_OK;
                                         }));
  }
  return KERNEL_OK;
}

MotionResult Execute::run() {
  // Ends an earlier thread first, because assigning to a std::thread that is still joinable
  // terminates the process.
  stop();
  if (m_system == nullptr) {
    return KERNEL_ERR_EXEC_NO_SYSTEM;
  }
  // Without this flag no thread is started, and the cycles come from whoever calls singleCycle().
  if (m_noScheduler) {
    m_stopFlag.store(false);
    // stop() above has just posted the semaphore, so it is reset before the new thread starts.
    m_semaphore.reset();
    m_thread = std::thread([this] {
      nameThread("motion.execute");
      loop();
    });
  }
  return KERNEL_OK;
}

// Can be called repeatedly or without a thread, since joinable() guards the join. The flag is set
// before the post, so a worker woken by the post finds it set.
MotionResult Execute::stop() {
  m_stopFlag.store(true);
  m_semaphore.post();
  if (m_thread.joinable()) {
    m_thread.join();
  }
  return KERNEL_OK;
}

void Execute::loop() {
  while (!m_stopFlag.load()) {
    // The stop flag is read between bursts, not inside one. With m_cycles at 4, a stop during the
    // second cycle still lets the third and fourth run, followed by the pause.
    for (unsigned int i = 0; i < m_cycles; ++i) {
      singleCycle();
    }
    std::this_thread::sleep_for(m_timing.burstPause);
  }
}

bool Execute::isRunningState() const { return stateIsRunning(m_system, m_stateMachine); }

void Execute::warnOnEntry(const char* text) {
  if (takeBudget(m_fpBudget)) {
    MOV_TRACE_ERR("%s", text);
  }
}

MotionResult Execute::checkAfterObjects() {
  const MotionResult r = checkFloatingPointFlags();
  if (isMotionFailure(r)) {
    reportFpFault(m_system, m_dia, "Execute");
  }
  return r;
}

MotionResult Execute::singleCycle() {
  const MotionResult state = determineState();
  // Outside the running state there is nothing to generate, and the caller sees success. A failure
  // of determineState() does not skip value generation; it is returned unless value generation
  // fails too.
  if (state == KERNEL_NOT_RUNNING) {
    return KERNEL_OK;
  }
  const MotionResult values = valueGeneration();
  return isMotionFailure(values) ? values : state;
}

namespace {
// The system configuration's switch of the time measurement.
bool timeMeasurementOn(ISystem* system) {
  const cfg::ISysCfg* config = system != nullptr ? system->getCfg() : nullptr;
  const cfg::SysCfgFlatItems* items = config != nullptr ? config->getFlatItems() : nullptr;
  return items != nullptr && items->getItem<bool>(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT);
}

// Starts the stop watch when measuring is switched on and ends it when it
// goes out of scope.
class TimingHelper {
 public:
  // The switch is read once at construction, so changing the configuration within the scope cannot
  // separate a start from its end.
  TimingHelper(ITiming& watch, bool measuring) : m_watch(measuring ? &watch : nullptr) {
    if (m_watch != nullptr) m_watch->startStopWatch();
  }
  ~TimingHelper() {
    if (m_watch != nullptr) m_watch->endStopWatch();
  }
  TimingHelper(const TimingHelper&) = delete;
  TimingHelper& operator=(const TimingHelper&) = delete;

 private:
  ITiming* const m_watch;
};
}  // namespace

bool Execute::timeMeasurement() const { return timeMeasurementOn(m_system); }

MotionResult Execute::determineState() {
  const TimingHelper timed(m_stateTiming, timeMeasurement());
  // Counted before the state test, so the tick also advances while the system is not running.
  m_tick.fetch_add(1, std::memory_order_relaxed);
  // Clears what other code on this thread left raised; otherwise the checks below would blame the
  // objects and set them all to severe error.
  if (isMotionFailure(checkFloatingPointFlags())) {
    warnOnEntry("FPU error detected before determineState() caused by other callable");
  }
  if (!isRunningState()) {
    return KERNEL_NOT_RUNNING;
  }
  if (auto* inputs = m_system->getRTData()) {
    inputs->copy();
  }
  // Checks the input copy by itself. The check also clears the flags, so the one after the
  // sequence sees new faults only. If both fail, the first is returned.
  MotionResult result = checkAfterObjects();
  if (m_sequence) {
    m_sequence->determineState();
  }
  const MotionResult after = checkAfterObjects();
  return isMotionFailure(result) ? result : after;
}

MotionResult Execute::valueGeneration() {
  const TimingHelper timed(m_valueTiming, timeMeasurement());
  // Unlike in determineState(), a fault found on entry is kept as the result, though the objects
  // still run. A fault raised by the objects replaces it.
  MotionResult result = checkFloatingPointFlags();
  if (isMotionFailure(result)) {
    warnOnEntry("FPU error detected before valueGeneration() caused by other callable");
  } else {
    result = KERNEL_OK;
  }
  if (!isRunningState()) {
    return KERNEL_OK;
  }
  if (m_sequence) {
    m_sequence->execute();
  }
  const MotionResult after = checkAfterObjects();
  if (isMotionFailure(after)) {
    result = after;
  }
  // The status data is copied even after a fault in this cycle.
  if (auto* rt = m_system->getRTCSData()) {
    rt->copyRTCSData();
  } else if (takeBudget(m_fpBudget)) {
    MOV_TRACE_ERR("Nullptr for realtime cyclic status data");
  }
  return result;
}

// Null until init() has made the sequence.
const seq_manager::CalculationOrder* Execute::getExecutionSequence() const {
  return m_sequence ? &m_sequence->getCalculationOrder() : nullptr;
}

void Execute::markForResort() {
  if (m_sequence) {
    m_sequence->markForResort();
  }
}

MotionResult Execute::bootupInit() {
  if (m_sequence) {
    m_sequence->init();
  }
  return KERNEL_OK;
}

// ---------------------------------------------------------------- Prepare

Prepare::Prepare() = default;

Prepare::~Prepare() { stop(); }

MotionResult Prepare::init(ISystem* system) {
  m_system = system;
  return KERNEL_OK;
}

MotionResult Prepare::run() {
  stop();
  m_stopFlag.store(false);
  m_semaphore.reset();
  if (m_system == nullptr) {
    return KERNEL_ERR_PREP_NO_SYSTEM;
  }
  m_thread = std::thread([this] {
    nameThread("motion.prepare");
    loop();
  });
  return KERNEL_OK;
}

MotionResult Prepare::stop() {
  m_stopFlag.store(true);
  m_semaphore.post();
  if (m_thread.joinable()) {
    m_thread.join();
  }
  return KERNEL_OK;
}

bool Prepare::isRunningState() const { return stateIsRunning(m_system, m_system->getStateMachine()); }

void Prepare::loop() {
  int passes = 100;
  bool moreWork = false;
  while (!m_stopFlag.load()) {
    // Waits only when the last walk left nothing to do. An object answering OBJ_PREPARE_AGAIN
    // brings the next pass without a wait.
    if (!moreWork) {
      m_semaphore.wait();
      passes = 100;
    }
    if (m_stopFlag.load()) {
      break;
    }
    moreWork = false;
    if (isRunningState()) {
      callAll(this);
      auto* objects = registryOf(m_system);
      // The walk never overlaps a change of the object map.
      if (objects != nullptr && objects->enterWalk()) {
        for (const auto& [name, object] : objects->getMotionObjectMap()) {
          if (object != nullptr && object->prepare() == OBJ_PREPARE_AGAIN) {
            moreWork = true;
          }
          // Leaves the walk early so that a stop or state change need not wait for the remaining
          // objects. The break ends just the inner loop, so exitWalk() still runs.
          if (m_stopFlag.load() || !isRunningState()) {
            break;
          }
        }
        objects->exitWalk();
      }
    }
    // Objects that keep asking for more would otherwise hold the processor: after 100 passes
    // without a wait the thread sleeps once and the count starts again.
    if (--passes == 0) {
      std::this_thread::sleep_for(m_timing.passPause);
      passes = 100;
    }
  }
}

// ------------------------------------------------------- HighPrioPrepare

HighPrioPrepare::HighPrioPrepare() = default;

HighPrioPrepare::~HighPrioPrepare() { stop(); }

MotionResult HighPrioPrepare::init(ISystem* system, bool noScheduler) {
  m_system = system;
  if (m_system != nullptr) {
    m_stateMachine = m_system->getStateMachine();
    m_dia = m_system->getDiagnosis();
  }
  m_noScheduler = noScheduler;
  return KERNEL_OK;
}

MotionResult HighPrioPrepare::run() {
  // Joins any earlier thread before the flag is lowered; the other order could let that thread
  // carry on and block the join.
  stop();
  m_stopFlag.store(false);
  m_semaphore.reset();
  if (m_system == nullptr) {
    return KERNEL_ERR_PRIOPREP_NO_SYSTEM;
  }
  if (m_noScheduler) {
    m_thread = std::thread([this] {
      nameThread("motion.prioprep");
      loop();
    });
  }
  return KERNEL_OK;
}

MotionResult HighPrioPrepare::stop() {
  m_stopFlag.store(true);
  m_semaphore.post();
  if (m_thread.joinable()) {
    m_thread.join();
  }
  return KERNEL_OK;
}

bool HighPrioPrepare::isRunningState() const { return stateIsRunning(m_system, m_stateMachine); }

void HighPrioPrepare::loop() {
  while (!m_stopFlag.load()) {
    singleCycle();
    std::this_thread::sleep_for(m_timing.burstPause);
  }
}

MotionResult HighPrioPrepare::singleCycle() {
  const TimingHelper timed(m_prepTiming, timeMeasurementOn(m_system));
  m_tick.fetch_add(1, std::memory_order_relaxed);
  if (isMotionFailure(checkFloatingPointFlags()) && takeBudget(m_fpBudget)) {
    MOV_TRACE_ERR("FPU error detected before highPrioPrepare() caused by other callable");
  }
  if (!isRunningState()) {
    return KERNEL_OK;
  }
  // Reads and clears the request in one step, so several requests made before this cycle lead to
  // one wakeup.
  if (m_gcRequest.exchange(0) != 0) {
    if (auto* prep = m_system->getPreparation()) {
      prep->wakeup();
    }
  }
  auto* objects = registryOf(m_system);
  if (objects == nullptr) {
    return KERNEL_OK;
  }
  int passes = 0;
  while (true) {
    bool again = false;
    // A refused walk ends the cycle without an error; the next cycle tries again.
    if (!objects->enterWalk()) {
      return KERNEL_OK;
    }
    for (const auto& [name, object] : objects->getKinematicsVector()) {
      IObjKin* kin = object != nullptr ? object->toIObjKin() : nullptr;
      if (kin != nullptr && kin->highPrioPrepare() == OBJ_PREPARE_AGAIN) {
        again = true;
      }
    }
    // The walk is closed before the check and the possible sleep, so the object map is not held
    // during either, and the early return on a fault leaves no walk open.
    objects->exitWalk();
    const MotionResult fp = checkFloatingPointFlags();
    if (isMotionFailure(fp)) {
      reportFpFault(m_system, m_dia, "PrioPrep");
      return fp;
    }
    // Every tenth pass is followed by a sleep, so a kinematics that keeps asking for more does not
    // occupy the thread without a break.
    if (++passes == 10) {
      std::this_thread::sleep_for(m_timing.passPause);
      passes = 0;
    }
    // The walks end with "Running"; otherwise passes go on while a
    // kinematics asks for another one.
    if (!again || !isRunningState()) {
      return KERNEL_OK;
    }
  }
}

}  // namespace motion::core
