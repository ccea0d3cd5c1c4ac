#pragma once
// Base of the sync configuration nodes and the registration of the whole
// configuration tree with a provider manager.

#include <string>

#include "impl/provider/nodes/node_base.h"

namespace motion::sync::provider {

class NodeCfgBase : public NodeBaseUnits {
 public:
  explicit NodeCfgBase(IProviderMgr& providerMgr) : NodeBaseUnits(providerMgr) {}
  ~NodeCfgBase() override = default;

  // Creates every configuration node and hands it to the manager, in the
  // tree's registration order. A construction that throws (out of memory)
  // leaves addNodes; the nodes handed over before stay with the manager.
  static void addNodes(IProviderMgr& mgr);
  // The point-table name of an address below the tables collection.
  bool getCamTableName(const std::string& address, std::string& name) const;
};

}  // namespace motion::sync::provider
