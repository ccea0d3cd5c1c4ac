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
}
namespace data_mgr {
class IDataProviderMgr;
}
class IObjFactory;

class ISystem {
 public:
  virtual ~ISystem() = default;
  virtual obj_manager::IObjectManager* getObjectManager() = 0;
  virtual IObjFactory* getObjFactory() = 0;
  virtual state::IStateMachine* getStateMachine() = 0;
  virtual dia::IDia* getDiagnosis() = 0;
  virtual cfg::ISysCfg* getCfg() = 0;
  virtual data_mgr::IDataProviderMgr* getDataProviderMgr() = 0;
};

}  // namespace motion::core
