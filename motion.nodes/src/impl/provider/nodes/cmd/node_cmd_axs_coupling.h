#pragma once
// The axis coupling command nodes: add-to-kin, rem-frm-kin, add-to-gantry
// and rem-frm-gantry.

#include <string>

#include "provider/nodes/cmd/node_cmd_base.h"

namespace motion::core::provider_new {

class NodeCmdAxsAddToKin : public NodeCmdBase {
 public:
  explicit NodeCmdAxsAddToKin(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, const char*& kin, bool& buffered);
};

class NodeCmdAxsRemoveFromKin : public NodeCmdBase {
 public:
  explicit NodeCmdAxsRemoveFromKin(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeCmdAxsAddToGantry : public NodeCmdBase {
 public:
  explicit NodeCmdAxsAddToGantry(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, const char*& master,
                         bool& buffered);
};

class NodeCmdAxsRemoveFromGantry : public NodeCmdBase {
 public:
  explicit NodeCmdAxsRemoveFromGantry(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

}  // namespace motion::core::provider_new
