#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"

#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"

namespace motion::core::provider_new {

namespace nt = node_tree;

namespace {
MetaDataInfo described(const char* text) {
  MetaDataInfo info;
  info.description = text;
  return info;
}
}  // namespace

void NodeCfgBase::addNodes(IProviderMgr* manager) {
  addSysCfgNodes(manager);
  addAxsCfgNodes(manager);
  addKinCfgNodes(manager);
  addValidationNodes(manager);
}

// The configuration value nodes come with the system, axis and kinematics
// node registries; here are the trigger nodes of saving and loading.
void NodeCfgBase::addSysCfgNodes(IProviderMgr* manager) {
  using SL = NodeCfgSaveAndLoad;
  using TL = NodeCfgTaoLoadSave;
  manager->addNode(nt::MOTION_CFG_SAVE_ALL,
                   new SL(manager, SL::SaveMotion, described("save data of the whole Ordix MOTION")));
  manager->addNode(nt::MOTION_CFG_LOAD_ALL,
                   new SL(manager, SL::LoadMotion, described("load data of the whole Ordix MOTION")));
  manager->addNode(nt::MOTION_CFG_SAVE,
                   new TL(manager, TL::SaveSystem, described("save data of the system configuration")));
  manager->addNode(nt::MOTION_CFG_LOAD,
                   new TL(manager, TL::LoadSystem, described("load data of the system configuration")));
  manager->addNode(nt::MOTION_ADMIN_CFG_SAVE,
                   new TL(manager, TL::SaveMotion, described("save data of the whole Ordix MOTION")));
  manager->addNode(nt::MOTION_ADMIN_CFG_LOAD,
                   new TL(manager, TL::LoadMotion, described("load data of the whole Ordix MOTION")));
  manager->addNode(std::string(nt::MOTION_ADMIN_CFG_PERSISTENT) + "/*", new NodeCfgMakePersistent(manager));
}

void NodeCfgBase::addAxsCfgNodes(IProviderMgr* manager) {
  using TL = NodeCfgTaoLoadSave;
  manager->addNode(nt::AXS_CFG_SAVE, new TL(manager, TL::SaveObject, described("save data of single axis object")));
  manager->addNode(nt::AXS_CFG_LOAD, new TL(manager, TL::LoadObject, described("load data of single axis object")));
}

void NodeCfgBase::addKinCfgNodes(IProviderMgr* manager) {
  using TL = NodeCfgTaoLoadSave;
  manager->addNode(nt::KIN_CFG_SAVE,
                   new TL(manager, TL::SaveObject, described("save data of single kinematic object")));
  manager->addNode(nt::KIN_CFG_LOAD,
                   new TL(manager, TL::LoadObject, described("load data of single kinematic object")));
}

// The validation nodes come with the table configuration nodes.
void NodeCfgBase::addValidationNodes(IProviderMgr*) {}

}  // namespace motion::core::provider_new
