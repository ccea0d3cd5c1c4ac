#pragma once
// The motion system: the kernel's root object and the way every part of the
// kernel reaches its managers.

namespace motion::core {
namespace dia {
class IDia;
}
namespace state {
class IStateMachine;
class StateMachine;
}  // namespace state
namespace obj_manager {
class IObjectManager;
class ObjectManager;
}  // namespace obj_manager
namespace cfg {
class SysCfg;
class IBootMgr;
class BootMgr;
class IExtCfgMgr;
class IRTData;
class RTDataMgr;
class RTCSData;
}  // namespace cfg
namespace data_mgr {
class IDataProviderMgr;
}
namespace data {
class IRTInputs;
class IRTInputsMgr;
class IExtDataMgr;
class IExtData;
}  // namespace data
namespace cmd {
class IGenericCmdFactory;
class IGenericCmdOptionFactory;
}  // namespace cmd
namespace cfg {
class IBackupRestoreMgr;
}
class IObjFactory;
class IExecute;
class IPrepare;
class IHighPrioPrepare;
class Prepare;
class Execute;
class HighPrioPrepare;
class SysCapabilityMgr;
class CapabilityExtMgr;
class BundleMgr;

class ISystem {
 public:
  virtual ~ISystem() = default;
  virtual bool init(bool noScheduler, unsigned int cycleCount) = 0;
  virtual bool run() = 0;
  virtual void stop() = 0;

  virtual IExecute* getExecute() = 0;
  virtual IPrepare* getPreparation() = 0;
  virtual obj_manager::IObjectManager* getObjectManager() = 0;
  virtual state::IStateMachine* getStateMachine() = 0;
  virtual cmd::IGenericCmdFactory* getGenericCmdFactory() = 0;
  virtual cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() = 0;
  virtual IObjFactory* getObjFactory() = 0;
  virtual cfg::IBackupRestoreMgr* getBackupRestoreMgr() = 0;
  virtual dia::IDia* getDiagnosis() = 0;
  virtual cfg::SysCfg* getCfg() = 0;
  virtual cfg::RTDataMgr* getDlRTMgr() = 0;
  virtual cfg::IRTData* getRTData() = 0;
  virtual cfg::IBootMgr* getBootMgr() = 0;
  virtual IHighPrioPrepare* getHighPrioPreparation() = 0;

  // True when the owning component exists and has a bundle name.
  virtual bool isBundleEnvironment() const = 0;

  virtual cfg::IExtCfgMgr* getExtCfgMgr() = 0;
  virtual SysCapabilityMgr* getCapablityMgr() const = 0;
  // The real-time inputs ("motion/cmd-input/double" and "/int64") and the
  // manager that creates every object's arrays; null before the first run.
  virtual data::IRTInputsMgr* getRTInputsMgr() = 0;
  virtual const data::IRTInputsMgr* getRTInputsMgr() const = 0;
  virtual data::IRTInputs* getRTInputsDouble() = 0;
  virtual const data::IRTInputs* getRTInputsDouble() const = 0;
  virtual data::IRTInputs* getRTInputsInt64() = 0;
  virtual const data::IRTInputs* getRTInputsInt64() const = 0;
  virtual CapabilityExtMgr* getCapablityExtMgr() = 0;
  virtual const CapabilityExtMgr* getCapablityExtMgr() const = 0;

  // Builds the extension configuration when there is none yet.
  virtual void createExtSysCfg() = 0;
  virtual data::IExtDataMgr* getExtDataMgr() = 0;
  // Replaces the extension data with a new one.
  virtual void createExtSysData() = 0;
  virtual data::IExtData* getExtData() = 0;
  virtual data_mgr::IDataProviderMgr* getDataProviderMgr() = 0;
  virtual cfg::RTCSData* getRTCSData() = 0;
  virtual BundleMgr* getBundleMgr() = 0;

  // Back to an empty configuration: objects, extension configuration and data.
  virtual void cleanUpWholeSystem() = 0;

  // Each returns a new object the caller owns, or null; a derived system may
  // replace a manager.
  virtual state::StateMachine* newStateMachine() = 0;
  virtual obj_manager::ObjectManager* newObjectManager() = 0;
  virtual Prepare* newPrepare() = 0;
  virtual Execute* newExecute() = 0;
  virtual HighPrioPrepare* newHighPrioPrepare() = 0;
  virtual cfg::IBackupRestoreMgr* newBackupRestoreMgr() = 0;
  virtual cfg::BootMgr* newBootMgr() = 0;
};

}  // namespace motion::core
