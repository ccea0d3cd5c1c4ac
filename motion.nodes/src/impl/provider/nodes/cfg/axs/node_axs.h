#pragma once
// motion/axs/*: creates, renames, deletes and lists the axes of the motion
// system. The value of an axis address is its name.

#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"

namespace motion::core::provider_new {

class NodeAxs : public NodeCfgBase {
 public:
  explicit NodeAxs(IProviderMgr* providerMgr);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

}  // namespace motion::core::provider_new
