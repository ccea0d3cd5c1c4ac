// The joint-transformation entries until their nodes exist: each carries
// its metadata record and answers every request "not implemented".

#include "provider/nodes/cfg/kin/node_cfg_kin_mcs_registry.h"

#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_placeholder.h"

namespace motion::core::provider_new {

namespace nt = node_tree;

void addKinMcsCfgNodes(IProviderMgr* manager) {
  auto add = [manager](const std::string& address, const char* description, const char* bfbs, std::int8_t nodeClass,
                       std::uint32_t flags) {
    manager->addNode(address, new NodeCfgSysPlaceholder(manager, description, bfbs, nodeClass, flags));
  };
  add(nt::KIN_MCS, "configuration of all joint transformations", "kinCfgJntTrafoAllSets.bfbs", 3, 7);
  add(std::string(nt::KIN_MCS) + nt::WILDCARD, "configuration of a single joint transformation set",
      "kinCfgJntTrafoSet.bfbs", 5, 11);
  add(nt::KIN_MCS_JNTTRAFO, "name of the joint transformation", "", 3, 3);
  add(nt::KIN_MCS_PARAM, "configuration of all parameters of an joint transformation set",
      "kinCfgJntTrafoAllParam.bfbs", 3, 3);
  add(nt::KIN_MCS_AXS_ASSIGN, "configuration of the axis assignment of a joint transformation set",
      "kinCfgJntTrafoAxisAssignment.bfbs", 3, 3);
  add(nt::KIN_MCS_AXS_OFFSETS, "configuration of the axis offsets of a joint transformation set",
      "kinCfgJntTrafoAxisOffsets.bfbs", 3, 3);
  add(std::string(nt::KIN_MCS_PARAM) + nt::GROUPS, "configuration of all parameter groups of an joint transformation set",
      "kinCfgJntTrafoAllParamGrps.bfbs", 3, 3);
  add(nt::KIN_MCS_PAR_GROUP, "configuration of a parameter group of an joint transformation set",
      "kinCfgJntTrafoParamGroup.bfbs", 3, 3);
  add(nt::KIN_MCS_SINGLE_PAR, "configuration of a single parameter of an joint transformation set",
      "kinCfgJntTrafoSingleParam.bfbs", 3, 3);
  add(nt::KIN_MCS_UI_DATA, "user interface data of the joint transformation", "", 3, 3);
}

}  // namespace motion::core::provider_new
