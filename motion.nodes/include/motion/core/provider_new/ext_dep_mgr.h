#pragma once
// The holder of the kernel interfaces that the provider manager and every
// node fetch at each request. The kernel writes them at its start and stop
// while provider threads and save/load workers may still read them:
// the pointers are atomic. The version text and the reset callback are
// written only at the kernel's initialisation and de-initialisation, when
// the provider that reads them is not running.

#include <atomic>
#include <functional>
#include <string>

#include "motion/core/motion_result.h"

struct MotionCmdIfT;
struct MotionDataIfT;

namespace comm::datalayer {
class IDataLayerFactory;
}
// The kernel's C table lives at global scope.
struct MotionSysIfT;

namespace motion::core {
using ::MotionSysIfT;
class ISystem;
class IObjFactory;
namespace obj_manager {
class IObjectManager;
}
namespace dia {
struct CmdSourceInfo;
}
namespace cfg {
class IExtCfgMgr;
}
namespace cfg {
class IBackupRestoreMgr;
}
}  // namespace motion::core

namespace motion::core::provider_new {

using IBackupRestoreMgr = cfg::IBackupRestoreMgr;
using ResetAllObjWithErrorFct = std::function<MotionResult(const dia::CmdSourceInfo&)>;

class ExtDepMgr {
 public:
  virtual ~ExtDepMgr() = default;
  static ExtDepMgr* getInstance();

  void setMotionCmdIF(const MotionCmdIfT* value) { m_motionCmdIf.store(value); }
  const MotionCmdIfT* getMotionCmdIF() const { return m_motionCmdIf.load(); }
  void setMotionSysIF(const MotionSysIfT* value) { m_motionSysIf.store(value); }
  const MotionSysIfT* getMotionSysIF() const { return m_motionSysIf.load(); }
  void setMotionDataIF(const MotionDataIfT* value) { m_motionDataIf.store(value); }
  const MotionDataIfT* getMotionDataIF() const { return m_motionDataIf.load(); }
  void setBackupRestoreMgr(IBackupRestoreMgr* value) { m_backupRestoreMgr.store(value); }
  IBackupRestoreMgr* getBackupRestoreMgr() const { return m_backupRestoreMgr.load(); }
  void setMotionSystem(ISystem* value) { m_motionSystem.store(value); }
  ISystem* getMotionSystem() const { return m_motionSystem.load(); }
  void setObjectManager(obj_manager::IObjectManager* value) { m_objectManager.store(value); }
  obj_manager::IObjectManager* getObjectManager() const { return m_objectManager.load(); }
  void setDatalayerFactory(comm::datalayer::IDataLayerFactory* value) { m_factory.store(value); }
  comm::datalayer::IDataLayerFactory* getDatalayerFactory() const { return m_factory.load(); }
  void setObjFactory(IObjFactory* value) { m_objFactory.store(value); }
  IObjFactory* getObjFactory() const { return m_objFactory.load(); }

  // Set by the kernel at its initialisation and de-initialisation only,
  // when no request reads them.
  void setVersionString(const std::string& version) { m_version = version; }
  const std::string& getVersionString() const { return m_version; }
  void setResetAllObjWithErrorFct(const ResetAllObjWithErrorFct& fct) { m_resetAll = fct; }
  ResetAllObjWithErrorFct getResetAllObjWithErrorFct() const { return m_resetAll; }


 protected:
  ExtDepMgr() = default;

 private:
  std::atomic<const MotionCmdIfT*> m_motionCmdIf{nullptr};
  std::atomic<const MotionSysIfT*> m_motionSysIf{nullptr};
  std::atomic<const MotionDataIfT*> m_motionDataIf{nullptr};
  std::atomic<IBackupRestoreMgr*> m_backupRestoreMgr{nullptr};
  std::atomic<ISystem*> m_motionSystem{nullptr};
  std::atomic<obj_manager::IObjectManager*> m_objectManager{nullptr};
  std::atomic<comm::datalayer::IDataLayerFactory*> m_factory{nullptr};
  std::string m_version;
  std::atomic<IObjFactory*> m_objFactory{nullptr};
  ResetAllObjWithErrorFct m_resetAll;
};

}  // namespace motion::core::provider_new
