#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"

#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "provider/nodes/cfg/node_cfg_dirty.h"
#include "provider/nodes/cfg/node_cfg_helper.h"
#include "provider/nodes/cfg/node_cfg_obj_units.h"
#include "provider/nodes/cfg/templates/node_cfg_named_simple.h"
#include "provider/nodes/cfg/node_cfg_realtime_data.h"
#include "provider/nodes/cfg/node_cfg_validation.h"

namespace motion::core::provider_new {

namespace nt = node_tree;

namespace {
MetaDataInfo described(const char* text) {
  MetaDataInfo info;
  info.description = text;
  return info;
}

// The units node of an object and one unit node per value type below it.
template <typename I, typename Get, typename Set>
void addUnitNodes(IProviderMgr* manager, const std::string& units, const char* bfbs, std::uint32_t valueTypes,
                  const char* description, Get get, Set set) {
  manager->addNode(units, new NodeCfgObjUnits<I>(manager, bfbs));
  using Single = NodeCfgNamedSimple<std::string, const char*, I>;
  for (std::uint32_t t = 0; t < valueTypes; ++t) {
    manager->addNode(units + "/" + UNIT_VALUE_TYPE_STR[t],
                     new Single(manager, typename Single::Getter(get), typename Single::Setter(set),
                                described(description)));
  }
}
}  // namespace

void NodeCfgBase::addNodes(IProviderMgr* manager) {
  addSysCfgNodes(manager);
  addAxsCfgNodes(manager);
  addKinCfgNodes(manager);
  addValidationNodes(manager);
}

void NodeCfgBase::addValidationNodes(IProviderMgr* manager) {
  manager->addNode(std::string(nt::KIN_CFG_VALIDATION) + "/kin-axs-cfg-unambiguous",
                   new NodeCfgValidation<IObjKin>(manager, &NodeCfgHelper::validateKinAxsCfg,
                                                  described("Validate the kinematics axes configuration")));
  manager->addNode(std::string(nt::KIN_CFG_VALIDATION) + "/kin-joint-trafo-unambiguous",
                   new NodeCfgValidation<IObjKin>(manager, &NodeCfgHelper::validateKinJointTrafoCfg,
                                                  described("Validate the kinematics joint transformation configuration")));
}

}  // namespace motion::core::provider_new
