/*
 * Stubs out ISystem with bodies that store nothing and call none of the other methods, so calls
 * can come in any order and be repeated with the same result. A derived system changes only what
 * it overrides: no getter here picks up an object that another method creates.
 */
#pragma once
// A motion system that has nothing: every manager null, every operation a
// failure or nothing. Test systems derive from it and give what they test.

#include "motion/core/i_system.h"

namespace kernel_test {

// There are no data members, so a derived system has to hold whatever its overrides return and
// keep it alive while callers use the raw pointers.
class NullSystem : public motion::core::ISystem {
 public:
  // Both arguments are ignored, so the result is false for any input; a test that needs a
  // successful start overrides this and run() separately.
  bool init(bool, unsigned int) override { return false; }
  bool run() override { return false; }
  void stop() override {}
  motion::core::IExecute* getExecute() override { return nullptr; }
  motion::core::IPrepare* getPreparation() override { return nullptr; }
  motion::core::obj_manager::IObjectManager* getObjectManager() override { return nullptr; }
  motion::core::state::IStateMachine* getStateMachine() override { return nullptr; }
  motion::core::cmd::IGenericCmdFactory* getGenericCmdFactory() override { return nullptr; }
  motion::core::cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() override { return nullptr; }
  motion::core::IObjFactory* getObjFactory() override { return nullptr; }
  motion::core::cfg::IBackupRestoreMgr* getBackupRestoreMgr() override { return nullptr; }
  motion::core::dia::IDia* getDiagnosis() override { return nullptr; }
  motion::core::cfg::SysCfg* getCfg() override { return nullptr; }
  motion::core::cfg::RTDataMgr* getDlRTMgr() override { return nullptr; }
  motion::core::cfg::IRTData* getRTData() override { return nullptr; }
  motion::core::cfg::IBootMgr* getBootMgr() override { return nullptr; }
  motion::core::IHighPrioPrepare* getHighPrioPreparation() override { return nullptr; }
  bool isBundleEnvironment() const override { return false; }
  motion::core::cfg::IExtCfgMgr* getExtCfgMgr() override { return nullptr; }
  // Const, yet it hands out a non-const pointer. An override has to repeat the const, otherwise it
  // declares a different function and this null stays in effect.
  motion::core::SysCapabilityMgr* getCapablityMgr() const override { return nullptr; }
  // The const and non-const forms are separate virtuals. Overriding just one leaves the other
  // returning null, and also hides it for calls made through the derived type.
  motion::core::data::IRTInputsMgr* getRTInputsMgr() override { return nullptr; }
  const motion::core::data::IRTInputsMgr* getRTInputsMgr() const override { return nullptr; }
  motion::core::data::IRTInputs* getRTInputsDouble() override { return nullptr; }
  const motion::core::data::IRTInputs* getRTInputsDouble() const override { return nullptr; }
  motion::core::data::IRTInputs* getRTInputsInt64() override { return nullptr; }
  const motion::core::data::IRTInputs* getRTInputsInt64() const override { return nullptr; }
  motion::core::CapabilityExtMgr* getCapablityExtMgr() override { return nullptr; }
  const motion::core::CapabilityExtMgr* getCapablityExtMgr() const override { return nullptr; }
  // Creates nothing, so getExtCfgMgr() still returns null afterwards.
  void createExtSysCfg() override {}
  motion::core::data::IExtDataMgr* getExtDataMgr() override { return nullptr; }
  void createExtSysData() override {}
  motion::core::data::IExtData* getExtData() override { return nullptr; }
  motion::core::data_mgr::IDataProviderMgr* getDataProviderMgr() override { return nullptr; }
  motion::core::cfg::RTCSData* getRTCSData() override { return nullptr; }
  motion::core::BundleMgr* getBundleMgr() override { return nullptr; }
  // Releases nothing; objects supplied by a derived system are left for that system to free.
  void cleanUpWholeSystem() override {}
  motion::core::state::StateMachine* newStateMachine() override { return nullptr; }
  // Independent of getObjectManager(): overriding this one alone leaves that getter null.
  motion::core::obj_manager::ObjectManager* newObjectManager() override { return nullptr; }
  motion::core::Prepare* newPrepare() override { return nullptr; }
  motion::core::Execute* newExecute() override { return nullptr; }
  motion::core::HighPrioPrepare* newHighPrioPrepare() override { return nullptr; }
  motion::core::cfg::IBackupRestoreMgr* newBackupRestoreMgr() override { return nullptr; }
  motion::core::cfg::BootMgr* newBootMgr() override { return nullptr; }
};

}  // namespace kernel_test
