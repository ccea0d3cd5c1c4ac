/*
 * Declares the node that answers for a whole joint-transformation set: create, remove, browse,
 * read, write and metadata requests arrive through the overrides, createFB builds the table of a
 * set and writeFBToCfg takes one in. The static accessors need no node instance; they work on a
 * cfg::IKinCfg and an address, so they can be handed out as plain function pointers.
 */
#pragma once
// motion/kin/*/cfg/coord-systems/mcs/*: one joint-transformation set of a
// kinematics, created, removed, listed, read and written whole; and the
// accessors of the set's transformation name and user-interface text.

#include "kinCfgJntTrafoSet_generated.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_param.h"

namespace motion::core::provider_new {

class NodeCfgKinJntTrafoSet : public NodeCfgKinJntTrafoBase {
 public:
  using Table = motion::core::fbtypes::KinCfgJntTrafoSet;

  explicit NodeCfgKinJntTrafoSet(IProviderMgr* providerMgr);
  ~NodeCfgKinJntTrafoSet() override = default;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& setName,
                const std::vector<std::string>& groupNames, const Descriptions& descriptions, const cfg::MCSSet& set,
                flatbuffers::Offset<Table>& out, const Table* request, const ResponseCallback& callback);
  DlResult writeFBToCfg(const std::string& address, cfg::IMcs* mcs, const std::string& setName,
                        const ResponseCallback& callback, const Table* value);

  // The string nodes at .../mcs/*/jnt-trafo and .../mcs/*/ui-data.
  static DlResult getJntTrafo(const cfg::IKinCfg& kinCfg, const std::string& address, std::string& out);
  // addKinMcsCfgNodes passes these accessors as getter and setter pairs to its string nodes, so
  // both halves must keep matching signatures: the getter takes a const configuration and fills
  // out, the setter takes a mutable one.
  static DlResult setJntTrafo(cfg::IKinCfg& kinCfg, const std::string& address, const std::string& value);
  static DlResult getUIData(const cfg::IKinCfg& kinCfg, const std::string& address, std::string& out);
  static DlResult setUIData(cfg::IKinCfg& kinCfg, const std::string& address, const std::string& value);
  static std::string getJntTrafoSetNameFromAddress(const std::string& address);

 private:
  // Held by value, so it is built and destroyed together with the set node. It is not the instance
  // that addKinMcsCfgNodes registers for the param address.
  NodeCfgKinJntTrafoParam paramNode;
};

}  // namespace motion::core::provider_new
