#pragma once
// The callable "determine-state": triggers the kernel's determine-state
// pass each cycle and carries the kernel through the system-state switches
// on its worker thread "motion.stateSw".

#include <atomic>
#include <thread>

#include "motion/core/scheduler/motion_callable_base.h"
#include "motion/core/semaphore.h"

namespace motion::core {

class DetermineStateCallable : public MotionCallableBase {
 public:
  DetermineStateCallable();
  ~DetermineStateCallable() override;

  SchedEventResponse executeTick() override;
  SchedEventResponse changeTaskProperties(const SchedEventPhase& phase, const comm::datalayer::Variant& data) override;
  SchedEventResponse switchToSetup(const SchedEventPhase& phase, comm::datalayer::Variant& data) override;
  SchedEventResponse switchToOperating(const SchedEventPhase& phase, comm::datalayer::Variant& data) override;
  SchedEventResponse switchToExit(const SchedEventPhase& phase) override;
  SchedEventResponse switchToService(const SchedEventPhase& phase, comm::datalayer::Variant& data) override;

  void wakeupThread();

 private:
  friend class MotionCallableFactory;

  // Ends and joins the worker: after the return it calls nothing of the
  // kernel any more. The kernel's teardown relies on that.
  __attribute__((visibility("hidden"))) void stopThread();


  SchedEventResponse switchSetupBegin(comm::datalayer::Variant& data);
  SchedEventResponse switchSetupExecute();
  SchedEventResponse switchOperatingBegin(comm::datalayer::Variant& data);
  SchedEventResponse switchOperatingExecute();
  SchedEventResponse switchExitExecute();
  SchedEventResponse switchServiceBegin(comm::datalayer::Variant& data);
  SchedEventResponse switchServiceExecute();
  SchedEventResponse changePropertiesBegin();
  SchedEventResponse changePropertiesExecute(const comm::datalayer::Variant& data);
  void internalStateSwitch();
  [[gnu::visibility("hidden")]] bool sleepPoll();

  std::atomic<bool> m_stop{false};
  Semaphore m_semaphore;
  std::atomic<uint32_t> m_bootCtrSnapshot{1};
  std::thread m_thread;
};

}  // namespace motion::core
