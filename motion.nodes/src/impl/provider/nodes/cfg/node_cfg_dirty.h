#pragma once
// The read-only unsaved flags: of one axis or kinematics configuration, or
// system-wide the OR over the configurations of every motion object.

#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"

namespace motion::core::provider_new {

class NodeCfgDirty : public NodeCfgBase {
 public:
  NodeCfgDirty(IProviderMgr* providerMgr, const MetaDataInfo& info, bool systemWide);
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  bool m_systemWide;
};

}  // namespace motion::core::provider_new
