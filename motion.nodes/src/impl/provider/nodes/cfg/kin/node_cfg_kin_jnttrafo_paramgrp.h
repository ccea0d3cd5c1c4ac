/*
 * Declares the node for a single parameter group, whose createFB and writeFBToCfg take data that
 * is already loaded and so can be called without going through onRead or onWrite.
 */
#pragma once
// motion/kin/*/cfg/coord-systems/mcs/*/param/groups/*: one parameter group
// of a set, read as one table and written parameter by parameter.

#include "kinCfgJntTrafoParamGroup_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_singleparam.h"

namespace motion::core::provider_new {

class NodeCfgKinJntTrafoParamGrp : public NodeCfgKinJntTrafoBase {
 public:
  using Table = motion::core::fbtypes::KinCfgJntTrafoParamGroup;

  explicit NodeCfgKinJntTrafoParamGrp(IProviderMgr* providerMgr);
  ~NodeCfgKinJntTrafoParamGrp() override = default;

  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  // Takes groupKey, the form used in set.paramGroups. filter may be null, and so may its parameter
  // vector.
  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& groupKey,
                const cfg::MCSSet& set, flatbuffers::Offset<Table>& out, const Table* filter,
                const ResponseCallback& callback);
  // Takes groupName, the form used in addresses, and derives the key itself; passing a key here
  // would fail the comparison with the name in the table. value must not be null.
  DlResult writeFBToCfg(const std::string& address, cfg::IMcs* mcs, const std::string& setName,
                        const std::string& groupName, const Descriptions& descriptions,
                        const ResponseCallback& callback, const Table* value);

 private:
  // Used for reading and writing alike, once per parameter.
  NodeCfgKinJntTrafoSingleParam singleParamNode;
};

}  // namespace motion::core::provider_new
