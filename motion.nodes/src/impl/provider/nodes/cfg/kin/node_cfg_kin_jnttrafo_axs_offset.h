#pragma once
// motion/kin/*/cfg/coord-systems/mcs/*/param/axis-offsets: the zero offsets
// of a set, keyed by axis object name, in the axes' units.

#include "kinCfgJntTrafoAxisOffsets_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_base.h"

namespace motion::core::provider_new {

class NodeCfgKinJntTrafoAxsOffset : public NodeCfgKinJntTrafoBase {
 public:
  using Table = motion::core::fbtypes::KinCfgJntTrafoAxisOffsets;

  explicit NodeCfgKinJntTrafoAxsOffset(IProviderMgr* providerMgr);
  ~NodeCfgKinJntTrafoAxsOffset() override = default;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, const cfg::MCSSet& set, const Table* request,
                const ResponseCallback& callback, flatbuffers::Offset<Table>& out, bool always);
  DlResult writeFBToCfg(cfg::IMcs* mcs, const std::string& setName, const ResponseCallback& callback,
                        const Table* table);
};

}  // namespace motion::core::provider_new
