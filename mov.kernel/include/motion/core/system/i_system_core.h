#pragma once
// The motion system as its own core parts see it: the workers, the global
// state machine with requests, the registry and the cyclic status data.

#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"

namespace motion::core {
class IExecute;
class IPrepare;
class IHighPrioPrepare;
namespace cfg {
class RTDataMgr;
class RTCSData;
class IRTData;
namespace rt {
using cfg::IRTData;
using cfg::RTCSData;
using cfg::RTDataMgr;
}  // namespace rt
}  // namespace cfg

class ISystemCore : public ISystem {
 public:
  virtual bool init(bool noScheduler, unsigned int cycleCount) = 0;
  virtual bool run() = 0;
  virtual void stop() = 0;
  IExecute* getExecute() override = 0;
  IPrepare* getPreparation() override = 0;
  IHighPrioPrepare* getHighPrioPreparation() override = 0;
  virtual state::IStateMachineGlobal* getGlobalStateMachine() = 0;
  virtual obj_manager::ObjectManager* getObjectRegistry() = 0;
  virtual cfg::rt::RTCSData* getRTCSData() = 0;
  cfg::BootMgr* getBootMgr() override = 0;
  // Time measurement of the workers (configuration item 3, non-zero on).
  virtual bool isTimeMeasurementOn() const { return false; }
  // The system's real-time input record, copied at the start of each cycle.
  virtual cfg::rt::IRTData* getRTData() { return nullptr; }
  virtual cfg::rt::RTDataMgr* getDlRTMgr() { return nullptr; }
};

}  // namespace motion::core
