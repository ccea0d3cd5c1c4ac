#pragma once
// The motion kernel's root object: owns every manager, runs the ordered
// initialisation, starts the real-time data access and the workers, and
// stops and tears them down again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/systemhandler/i_system_state2.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/capability/capability_mgr.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cfg/rt/rt_cs_data.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/dia/dia.h"
#include "motion/core/obj_factory.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/system/bundle_mgr.h"
#include "motion/core/system/execute.h"
#include "motion/core/i_system.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"

struct PersistenceHelperItf;
namespace comm::datalayer {
class IDataLayerFactory;
namespace framework {
struct IFramework;
}
}  // namespace comm::datalayer
namespace motion::core {
class IMotionSys;
namespace cfg {
class IBackupRestoreMgr;
}
namespace provider_new {
class IProviderMgr;
}  // namespace provider_new

class MovKernelCmp;

class System : public ISystem {
 public:
  System();
  ~System() override;
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // The owning kernel component (not owned), set right after construction.
  void setMovKernelCmp(MovKernelCmp* component) { m_component = component; }

  bool init(bool noScheduler, unsigned int cycleCount) override;
  bool run() override;
  void stop() override;

  IExecute* getExecute() override { return m_execute.get(); }
  IPrepare* getPreparation() override { return m_prepare.get(); }
  obj_manager::ObjectManager* getObjectManager() override { return m_objectManager.get(); }
  state::StateMachine* getStateMachine() override { return m_stateMachine.get(); }
  cmd::IGenericCmdFactory* getGenericCmdFactory() override { return m_genericCmdFactory.get(); }
  // Null while the command library builds no option factory.
  cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() override { return m_cmdOptionFactory.get(); }
  IObjFactory* getObjFactory() override { return m_objFactory.get(); }
  cfg::IBackupRestoreMgr* getBackupRestoreMgr() override { return m_backupRestore.get(); }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  cfg::SysCfg* getCfg() override { return &m_sysCfg; }
  cfg::RTDataMgr* getDlRTMgr() override { return &m_rtDataMgr; }
  cfg::IRTData* getRTData() override { return &m_rtData; }
  cfg::BootMgr* getBootMgr() override { return m_bootMgr.get(); }
  IHighPrioPrepare* getHighPrioPreparation() override { return m_highPrio.get(); }

  bool isBundleEnvironment() const override;

  cfg::IExtCfgMgr* getExtCfgMgr() override { return m_extCfgMgr.get(); }
  SysCapabilityMgr* getCapablityMgr() const override { return m_sysCapabilityMgr.get(); }
  data::IRTInputsMgr* getRTInputsMgr() override { return m_rtInputsMgr.load(std::memory_order_acquire); }
  const data::IRTInputsMgr* getRTInputsMgr() const override { return m_rtInputsMgr.load(std::memory_order_acquire); }
  data::IRTInputs* getRTInputsDouble() override { return m_rtInputsDouble.get(); }
  const data::IRTInputs* getRTInputsDouble() const override { return m_rtInputsDouble.get(); }
  data::IRTInputs* getRTInputsInt64() override { return m_rtInputsInt64.get(); }
  const data::IRTInputs* getRTInputsInt64() const override { return m_rtInputsInt64.get(); }
  CapabilityExtMgr* getCapablityExtMgr() override { return m_capabilityExtMgr.get(); }
  const CapabilityExtMgr* getCapablityExtMgr() const override { return m_capabilityExtMgr.get(); }

  void createExtSysCfg() override;
  data::IExtDataMgr* getExtDataMgr() override { return m_extDataMgr.get(); }
  void createExtSysData() override;
  data::IExtData* getExtData() override { return m_extData.get(); }
  data_mgr::IDataProviderMgr* getDataProviderMgr() override { return m_dataProviderMgr.get(); }
  cfg::RTCSData* getRTCSData() override { return &m_rtcsData; }
  BundleMgr* getBundleMgr() override { return m_bundleMgr.get(); }

  void cleanUpWholeSystem() override;

  state::StateMachine* newStateMachine() override;
  obj_manager::ObjectManager* newObjectManager() override;
  Prepare* newPrepare() override;
  Execute* newExecute() override;
  HighPrioPrepare* newHighPrioPrepare() override;
  cfg::IBackupRestoreMgr* newBackupRestoreMgr() override;
  cfg::BootMgr* newBootMgr() override;

  // Command registration callbacks handed to the command factories.
  bool cmdRegisterCallback(const cmd::CmdTypeID& id, const std::string& bfbsFile, bool unregister);
  MotionResult cmdOptionRegisterCallback(const cmd::CmdTypeID& id, const std::string& bfbsFile, bool unregister);

  // Wakes the preparation worker while it exists; safe from any thread.
  [[gnu::visibility("hidden")]] void wakeupPreparation();
  // The objects' garbage trigger. A reset calls it inside the motion cycle,
  // so it takes no lock: it raises the high-priority pass's request flag and
  // that pass wakes the preparation.
  [[gnu::visibility("hidden")]] std::function<void()> garbageTrigger();

 private:
  [[gnu::visibility("hidden")]] void loadOptions();
  // Before a run that follows a stop: makes again what the stop released.
  [[gnu::visibility("hidden")]] bool remakeAfterStop();
  bool registerObjectsInObjectFactory();
  bool createExplicitSectionSequence();
  bool initGlobalStateMachine();
  bool initMotionObjectManager();
  bool initPreparationAndExecution(bool noScheduler, unsigned int cycleCount);
  bool initBackupRestoreMgr();
  bool initBootManager();
  [[gnu::visibility("hidden")]] bool addStateCallbacks();
  bool initGenericCmdFactory();
  bool startRTDataAccess();
  [[gnu::visibility("hidden")]] void startRTInputs(comm::datalayer::IDataLayerFactory* factory);
  [[gnu::visibility("hidden")]] void clearRTInputs();
  [[gnu::visibility("hidden")]] void sendRunDiagnosis(std::uint32_t detailed);

  // The waits and registrations of this system; a test program's seam may
  // change them at init.
  struct Options;
  std::unique_ptr<Options> m_options;
  unsigned int m_cycleCount = 0;
  MovKernelCmp* m_component = nullptr;
  dia::Dia m_dia;
  cfg::RTDataMgr m_rtDataMgr;
  cfg::RTData<ISystem> m_rtData;
  cfg::SysCfg m_sysCfg;
  std::unique_ptr<data::IExtData> m_extData;
  cfg::RTCSData m_rtcsData;
  std::unique_ptr<IObjFactory> m_objFactory;
  std::unique_ptr<cfg::IExtCfgMgr> m_extCfgMgr;
  std::unique_ptr<data::IExtDataMgr> m_extDataMgr;
  std::unique_ptr<SysCapabilityMgr> m_sysCapabilityMgr;
  std::unique_ptr<CapabilityExtMgr> m_capabilityExtMgr;
  std::unique_ptr<data_mgr::DataProviderMgr> m_dataProviderMgr;
  std::unique_ptr<BundleMgr> m_bundleMgr;
  std::unique_ptr<state::StateMachine> m_stateMachine;
  std::unique_ptr<obj_manager::ObjectManager> m_objectManager;
  // Guards m_prepare against the wake-ups of other libraries' threads.
  std::mutex m_prepareMutex;
  std::unique_ptr<Prepare> m_prepare;
  std::unique_ptr<Execute> m_execute;
  std::unique_ptr<HighPrioPrepare> m_highPrio;
  // m_highPrio for the garbage trigger; cleared before m_highPrio goes.
  std::atomic<HighPrioPrepare*> m_gcTarget{nullptr};
  std::unique_ptr<cfg::IBackupRestoreMgr> m_backupRestore;
  std::unique_ptr<cmd::IGenericCmdOptionFactory> m_cmdOptionFactory;
  std::unique_ptr<cmd::IGenericCmdFactory> m_genericCmdFactory;
  std::unique_ptr<cfg::BootMgr> m_bootMgr;
  // Made once, at the first run, and kept to the end: every object's input
  // arrays refer to it. The object creation reads it from other threads.
  std::unique_ptr<data::IRTInputsMgr> m_rtInputsMgrOwner;
  std::atomic<data::IRTInputsMgr*> m_rtInputsMgr{nullptr};
  // Created before the workers start; the cycle and the boot only read them.
  std::unique_ptr<data::IRTInputs> m_rtInputsDouble;
  std::unique_ptr<data::IRTInputs> m_rtInputsInt64;
  bool m_noScheduler = false;
};

}  // namespace motion::core
