#pragma once
// The motion system as its configuration and data parts see it.

namespace motion::core {
namespace dia {
class IDia;
}
namespace state {
class IStateMachine;
}
namespace obj_manager {
class IObjectManager;
}
namespace cfg {
class ISysCfg;
class IBootMgr;
class IExtCfgMgr;
}  // namespace cfg
namespace data_mgr {
class IDataProviderMgr;
}
namespace data {
class IRTInputs;
class IRTInputsMgr;
}  // namespace data
namespace cmd {
class IGenericCmdFactory;
class IGenericCmdOptionFactory;
}  // namespace cmd
class IObjFactory;
class IExecute;
class IPrepare;
class IHighPrioPrepare;
class SysCapabilityMgr;
class CapabilityExtMgr;

class ISystem {
 public:
  virtual ~ISystem() = default;
  virtual obj_manager::IObjectManager* getObjectManager() = 0;
  virtual IObjFactory* getObjFactory() = 0;
  virtual state::IStateMachine* getStateMachine() = 0;
  virtual dia::IDia* getDiagnosis() = 0;
  virtual cfg::ISysCfg* getCfg() = 0;
  virtual data_mgr::IDataProviderMgr* getDataProviderMgr() = 0;
  // The cyclic execution, the boot and the extensions' configuration; null
  // for a system without them.
  virtual IExecute* getExecute() { return nullptr; }
  virtual cfg::IBootMgr* getBootMgr() { return nullptr; }
  virtual cfg::IExtCfgMgr* getExtCfgMgr() { return nullptr; }
  // The system's real-time inputs ("motion/cmd-input/double" and "/int64")
  // and the manager that creates every object's arrays; null while the
  // system has not started its real-time data access.
  virtual data::IRTInputsMgr* getRTInputsMgr() { return nullptr; }
  virtual const data::IRTInputsMgr* getRTInputsMgr() const { return nullptr; }
  virtual data::IRTInputs* getRTInputsDouble() { return nullptr; }
  virtual const data::IRTInputs* getRTInputsDouble() const { return nullptr; }
  virtual data::IRTInputs* getRTInputsInt64() { return nullptr; }
  virtual const data::IRTInputs* getRTInputsInt64() const { return nullptr; }
  // The system's capability table and the registry of the capabilities
  // that extensions add; null while there is none.
  virtual SysCapabilityMgr* getCapablityMgr() const { return nullptr; }
  virtual CapabilityExtMgr* getCapablityExtMgr() const { return nullptr; }
  // The preparation threads' wake-ups and the generic command and option
  // factories; null for a system without them.
  virtual IPrepare* getPreparation() { return nullptr; }
  virtual IHighPrioPrepare* getHighPrioPreparation() { return nullptr; }
  virtual cmd::IGenericCmdFactory* getGenericCmdFactory() { return nullptr; }
  virtual cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() { return nullptr; }
};

}  // namespace motion::core
