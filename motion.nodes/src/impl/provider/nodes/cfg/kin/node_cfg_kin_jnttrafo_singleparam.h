/*
 * Declares the node for a single parameter and the steps its requests are made of. Both onRead and
 * onWrite call prepareSingleparam first for keys and set, then createFB or writeFBToCfg, which in
 * turn call getDescription and, with what it found, getTargetUnit. Results come back through
 * reference parameters; a false or failing result means the callback has been answered.
 */
#pragma once
// motion/kin/*/cfg/coord-systems/mcs/*/param/groups/*/*: one parameter of a
// set, checked against its description; doubles in SI in the kernel and in
// the requested or the kinematics' configured unit on the wire.

#include "kinCfgJntTrafoSingleParam_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_base.h"
#include "provider/nodes/cfg/node_cfg_obj_units.h"

namespace motion::core::provider_new {

// Sent when a unit was recognised but does not fit the described object and value type; a text
// that is no unit at all is reported with DETAIL_DIAG_INVALID_UNIT.
inline constexpr std::uint32_t DETAIL_DIAG_UNIT_MISMATCH = 0x0C560235;

class NodeCfgKinJntTrafoSingleParam : public NodeCfgKinJntTrafoBase {
 public:
  using Table = motion::core::fbtypes::KinCfgJntTrafoSingleParam;

  explicit NodeCfgKinJntTrafoSingleParam(IProviderMgr* providerMgr);
  ~NodeCfgKinJntTrafoSingleParam() override = default;

  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  // The set is const here and mutable in writeFBToCfg, which puts the new value into it before
  // storing it. A null request is allowed.
  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& groupKey,
                const std::string& paramName, const cfg::MCSSet& set, flatbuffers::Offset<Table>& out,
                const Table* request, const ResponseCallback& callback);
  DlResult writeFBToCfg(const std::string& address, const std::string& groupKey, const std::string& paramName,
                        const std::string& setName, cfg::MCSSet& set, const Table* value,
                        const ResponseCallback& callback);

  bool prepareSingleparam(const std::string& address, std::string& groupKey, std::string& paramName,
                          std::string& setName, cfg::MCSSet& set, const ResponseCallback& callback);
  bool getDescription(const std::string& address, const std::string& groupKey, const std::string& paramName,
                      const std::string& jointTrafoName, std::uint32_t& unitObjType, std::uint32_t& unitValueType,
                      std::uint32_t& varType, cfg::IMcs*& mcs, const ResponseCallback& callback);
  // For a read the table is the optional request, for a write it is the data itself; in both its
  // unit field overrides the configured unit.
  bool getTargetUnit(const std::string& address, const Table* request, std::uint32_t unitObjType,
                     std::uint32_t unitValueType, Unit& unit, const ResponseCallback& callback);
};

}  // namespace motion::core::provider_new
