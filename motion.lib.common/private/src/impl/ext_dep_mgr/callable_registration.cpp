// Registration of the motion callables and the boot wait state with the
// scheduler, and the hand-over of the diagnosis distributor.

#include <time.h>

#include <utility>

#include "motion/common/ext_dep_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/diagnosis_receiver.h"
#include "motion/core/scheduler/motion_callable_factory.h"

// A test program may define this hook to shorten the pause; the library
// defines nothing of it.
extern "C" int64_t mov_common_wait_state_retry_ns() __attribute__((weak));

namespace motion::common {

namespace cs = ::common::scheduler;
using motion::core::MotionCallableFactory;
using motion::core::MotionPrepCallableFactory;

namespace {

// Counts calls, not time: these attempts follow one another without a pause, unlike the wait-state
// loops below, which sleep between tries and have no limit.
constexpr uint32_t REGISTER_ATTEMPTS = 10;
// Registering and unregistering the wait state pass this same name, so both calls speak of the
// same component.
constexpr const char* WAIT_STATE_COMPONENT = "MOTION";
// Pause between wait-state attempts while the scheduler blocks.
constexpr int64_t RETRY_PAUSE_NS = 10'000'000;

// An interrupted sleep resumes with the time left.
void pause() {
  // A weak function that nobody defines has a null address, so the hook is tested before it is
  // called.
  const int64_t ns = mov_common_wait_state_retry_ns != nullptr ? mov_common_wait_state_retry_ns() : RETRY_PAUSE_NS;
  // tv_nsec must stay below one second, so whole seconds are split off: the default gives 0 s and
  // 10'000'000 ns, a hook value of 1'500'000'000 gives 1 s and 500'000'000 ns.
  timespec rest{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (nanosleep(&rest, &rest) != 0) {
  }
}

}  // namespace

// Creates new factories, the preparation one first. Each is stored in the manager before it is
// offered to the scheduler and stays stored if refused. A refusal is traced but neither reported
// to the caller nor a reason to skip the second factory. Without a scheduler nothing is created
// and the stored factories stay.
void ExtDepMgr::registerCallableFactory() {
  cs::IScheduler4* scheduler = m_scheduler.load();
  if (scheduler == nullptr) {
    return;
  }
  auto prep = std::make_shared<MotionPrepCallableFactory>();
  std::shared_ptr<MotionPrepCallableFactory> previousPrep;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The swap happens under the lock, the release of the old factory after it. Its destructor may
    // run there, and m_mutex is not recursive: a destructor that came back through one of the
    // getters would block itself if the lock were still held.
    previousPrep = std::exchange(m_motionPrepCallableFactory, prep);
  }
  previousPrep.reset();
  cs::SchedStatus status = cs::SCHED_E_LOCK_TIMEOUT;
  for (uint32_t attempt = 0; attempt < REGISTER_ATTEMPTS; ++attempt) {
    MOV_TRACE_MSG("try to register motion high priority preparation callable factory: %u", attempt);
    status = scheduler->registerCallableFactory(prep, MOTION_PREP_CALLABLE_FACTORY_NAME);
    // A lock timeout is the one status worth another try. With timeouts on attempts 0 and 1 and
    // success on 2, three calls are made; after ten timeouts the status is still the timeout and
    // is traced as an error.
    if (status != cs::SCHED_E_LOCK_TIMEOUT) {
      break;
    }
  }
  if (status != cs::SCHED_S_OK) {
    MOV_TRACE_ERR("error during register of motion high priority preparation callable factory, scheduler status: %s",
                  cs::getSchedStatusAsString(status));
  }

  auto motion = std::make_shared<MotionCallableFactory>();
  std::shared_ptr<MotionCallableFactory> previousMotion;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    previousMotion = std::exchange(m_motionCallableFactory, motion);
  }
  previousMotion.reset();
  status = cs::SCHED_E_LOCK_TIMEOUT;
  for (uint32_t attempt = 0; attempt < REGISTER_ATTEMPTS; ++attempt) {
    MOV_TRACE_MSG("try to register motion callable factory: %u", attempt);
    status = scheduler->registerCallableFactory(motion, MOTION_CALLABLE_FACTORY_NAME);
    if (status != cs::SCHED_E_LOCK_TIMEOUT) {
      break;
    }
  }
  if (status != cs::SCHED_S_OK) {
    MOV_TRACE_ERR("error during register of motion callable factory, scheduler status: %s",
                  cs::getSchedStatusAsString(status));
  }
}

// Withdraws both factories from the scheduler but keeps the manager's references, which go with
// the next registration or the destructor. A failure for one does not keep the other from being
// withdrawn.
void ExtDepMgr::unregisterCallableFactory() {
  // These copies keep both factories alive through the calls below, which run without m_mutex.
  const auto motion = getMotionCallableFactory();
  const auto prep = getMotionPrepCallableFactory();
  // The state switch thread polls the kernel: it ends here, before the
  // kernel that withdraws the factory goes.
  if (motion) {
    motion->stopWorkers();
  }
  cs::IScheduler4* scheduler = m_scheduler.load();
  // Tested after stopWorkers(), so the thread ends even when the scheduler has already been taken
  // away.
  if (scheduler == nullptr) {
    return;
  }
  MOV_TRACE_MSG("unregister callable factories");
  cs::SchedStatus status = scheduler->unregisterCallableFactory(motion);
  if (status != cs::SCHED_S_OK) {
    MOV_TRACE_ERR("error during unregister of motion callable factory, scheduler status: %s",
                  cs::getSchedStatusAsString(status));
  }
  status = scheduler->unregisterCallableFactory(prep);
  if (status != cs::SCHED_S_OK) {
    MOV_TRACE_ERR("error during unregister of motion high priority preparation callable factory, scheduler status: %s",
                  cs::getSchedStatusAsString(status));
  }
}

// Blocks the calling thread for as long as the scheduler answers SCHED_E_WOULD_BLOCK. Success and
// all other errors end it, and the caller does not learn which of them it was.
void ExtDepMgr::registerBootupWaitstateComponent() {
  cs::IScheduler4* scheduler = m_scheduler.load();
  if (scheduler == nullptr) {
    return;
  }
  // Retries without limit while the scheduler blocks: the kernel must not boot
  // before the scheduler waits for it.
  for (;;) {
    const cs::SchedStatus status =
        scheduler->registerWaitStateComponent(cs::SCHED_STATE_SERVICE, WAIT_STATE_COMPONENT, 0);
    if (status == cs::SCHED_S_OK) {
      MOV_TRACE_MSG("Waitstate registered.");
      return;
    }
    if (status != cs::SCHED_E_WOULD_BLOCK) {
      MOV_TRACE_ERR("Failed to register for service waitstate. Scheduler errorcode: %s",
                    cs::getSchedStatusAsString(status));
      return;
    }
    MOV_TRACE_WARN("Failed to register for service waitstate. Retry register since scheduler is blocking.");
    pause();
  }
}

void ExtDepMgr::unregisterBootupWaitstateComponent() {
  cs::IScheduler4* scheduler = m_scheduler.load();
  if (scheduler == nullptr) {
    return;
  }
  for (;;) {
    const cs::SchedStatus status = scheduler->unregisterWaitStateComponent(cs::SCHED_STATE_SERVICE, WAIT_STATE_COMPONENT);
    if (status == cs::SCHED_S_OK) {
      MOV_TRACE_MSG("Waitstate unregistered.");
      return;
    }
    if (status != cs::SCHED_E_WOULD_BLOCK) {
      MOV_TRACE_ERR("Failed to unregister for service waitstate. Scheduler errorcode: %s",
                    cs::getSchedStatusAsString(status));
      return;
    }
    MOV_TRACE_WARN("Failed to unregister for service waitstate. Retry unregister since scheduler is blocking.");
    pause();
  }
}

cs::SchedState ExtDepMgr::getSchedulerCallableState(const std::string& name, CallableFactoryType type) {
  // Factories can stay stored after the scheduler was set to null; this test keeps their old
  // states from being reported.
  if (m_scheduler.load() == nullptr) {
    return cs::SCHED_STATE_EXIT;
  }
  switch (type) {
    case MOTION_CALLABLE_FACTORY: {
      const auto factory = getMotionCallableFactory();
      return factory ? factory->getCallableState(name) : cs::SCHED_STATE_EXIT;
    }
    case MOTION_PREP_CALLABLE_FACTORY: {
      const auto factory = getMotionPrepCallableFactory();
      return factory ? factory->getCallableState(name) : cs::SCHED_STATE_EXIT;
    }
  }
  // Reached for a type outside the enumerators above. EXIT therefore also stands for "no
  // scheduler" and "no factory", and callers cannot tell these apart.
  return cs::SCHED_STATE_EXIT;
}

motion::core::MotionResult ExtDepMgr::registerDiagnosisDistributorHandler(
    ::common::log::diagnosis::distributor::IRegistration* registration) {
  return motion::core::dia::DiagnosisReceiver::registerCallbacks(registration);
}

motion::core::MotionResult ExtDepMgr::removeDiagnosisDistributorHandler(
    ::common::log::diagnosis::distributor::IRegistration* registration) {
  return motion::core::dia::DiagnosisReceiver::unregisterCallbacks(registration);
}

}  // namespace motion::common
