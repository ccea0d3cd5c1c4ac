#pragma once
// The base of every configuration node and the registries that create the
// configuration nodes at start.

#include "motion/core/provider_new/nodes/node_base_units.h"

namespace motion::core::provider_new {

class NodeCfgBase : public NodeBaseUnits {
 public:
  explicit NodeCfgBase(IProviderMgr* providerMgr) : NodeBaseUnits(providerMgr) {}
  ~NodeCfgBase() override = default;

  // System, axes, kinematics, validation, in this order.
  static void addNodes(IProviderMgr* manager);
  static void addSysCfgNodes(IProviderMgr* manager);
  static void addAxsCfgNodes(IProviderMgr* manager);
  static void addKinCfgNodes(IProviderMgr* manager);
  static void addValidationNodes(IProviderMgr* manager);
};

}  // namespace motion::core::provider_new
