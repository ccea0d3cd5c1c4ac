#include "motion/core/provider_new/ext_dep_mgr.h"

namespace motion::core::provider_new {

namespace {
class ExtDepMgrInstance final : public ExtDepMgr {};
}  // namespace

ExtDepMgr* ExtDepMgr::getInstance() {
  static ExtDepMgrInstance instance;
  return &instance;
}

void ExtDepMgr::clear() {
  setMotionCmdIF(nullptr);
  setMotionSysIF(nullptr);
  setMotionDataIF(nullptr);
  setBackupRestoreMgr(nullptr);
  setMotionSystem(nullptr);
  setObjectManager(nullptr);
  setDatalayerFactory(nullptr);
  setObjFactory(nullptr);
  setSystemCore(nullptr);
  setExtCfgMgr(nullptr);
  setPersistenceHelper(nullptr);
  setVersionString(std::string());
  setResetAllObjWithErrorFct(ResetAllObjWithErrorFct());
}

}  // namespace motion::core::provider_new
