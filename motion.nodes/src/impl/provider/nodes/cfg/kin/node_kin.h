#pragma once
// motion/kin/*: creates, lists, renames and removes the kinematics of the
// motion kernel. One node serves every kinematics and keeps no state of
// its own but its metadata record.

#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"

namespace motion::core::provider_new {

class NodeKin : public NodeCfgBase {
 public:
  explicit NodeKin(IProviderMgr* providerMgr);
  ~NodeKin() override = default;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  // The kernel's diagnosis when it recorded one, else the fallback text.
  [[gnu::visibility("hidden")]] void answerRefusal(const ResponseCallback& callback, const char* fallback, const std::string& name);
};

}  // namespace motion::core::provider_new
