/*
 * Registers the nodes of the joint-transformation part of a kinematics configuration with the
 * provider manager. Each address pattern, from the list of sets down to a single parameter, gets
 * its own node object; the transformation name and the user-interface text use a generic string
 * node fed with static accessors.
 */
#include "provider/nodes/cfg/kin/node_cfg_kin_mcs_registry.h"

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_allsets.h"
#include "provider/nodes/cfg/templates/node_cfg_named_simple.h"

namespace motion::core::provider_new {

namespace nt = node_tree;

void addKinMcsCfgNodes(IProviderMgr* manager) {
  using Named = NodeCfgNamedSimple<std::string, const char*, cfg::IKinCfg>;
  // Makes metadata in which just the description is set; the other fields keep their defaults.
  auto described = [](const char* text) {
    MetaDataInfo info;
    info.description = text;
    return info;
  };
  // Built from two constants, as the address of the group list is the param address with the
  // groups segment appended.
  const std::string groups = std::string(nt::KIN_MCS_PARAM) + nt::GROUPS;
  // The node is created with new and the pointer is not kept here, so from this call on the
  // manager is its sole holder. The same goes for the registrations that follow.
  manager->addNode(nt::KIN_MCS, new NodeCfgKinJntTrafoAllSets(manager));
  // The wildcard stands for the set name, so one node object serves the sets of the kinematics and
  // must take the name from the address.
  manager->addNode(std::string(nt::KIN_MCS) + nt::WILDCARD, new NodeCfgKinJntTrafoSet(manager));
  manager->addNode(nt::KIN_MCS_JNTTRAFO, new Named(manager, &NodeCfgKinJntTrafoSet::getJntTrafo,
                                                   &NodeCfgKinJntTrafoSet::setJntTrafo,
                                                   described("name of the joint transformation")));
  manager->addNode(nt::KIN_MCS_PARAM, new NodeCfgKinJntTrafoParam(manager));
  manager->addNode(nt::KIN_MCS_AXS_ASSIGN, new NodeCfgKinJntTrafoAxsAssign(manager));
  manager->addNode(nt::KIN_MCS_AXS_OFFSETS, new NodeCfgKinJntTrafoAxsOffset(manager));
  manager->addNode(groups, new NodeCfgKinJntTrafoAllParamGrps(manager));
  manager->addNode(nt::KIN_MCS_PAR_GROUP, new NodeCfgKinJntTrafoParamGrp(manager));
  manager->addNode(nt::KIN_MCS_SINGLE_PAR, new NodeCfgKinJntTrafoSingleParam(manager));
  manager->addNode(nt::KIN_MCS_UI_DATA, new Named(manager, &NodeCfgKinJntTrafoSet::getUIData,
                                                  &NodeCfgKinJntTrafoSet::setUIData,
                                                  described("user interface data of the joint transformation")));
}

}  // namespace motion::core::provider_new
