#pragma once
// The common base of the joint-transformation configuration nodes below
// motion/kin/<kin>/cfg/coord-systems/mcs: the kinematics' set store and the
// object factory for an address, the pieces of an MCS address, the type
// address of a node below a set and the descriptions of the transformation
// a set names.

#include <string>
#include <vector>

#include "motion/core/cfg/i_mcs.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/obj_factory.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "provider/nodes/cfg/templates/node_cfg_common.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

inline constexpr std::uint32_t DETAIL_DIAG_CONFIG_STATE = 0x0C570100;
inline constexpr std::uint32_t DETAIL_DIAG_MISSING_IF = 0x0C560270;

class NodeCfgKinJntTrafoBase : public NodeCfgBase {
 public:
  using Descriptions = std::vector<joint_trafo::CfgParamDescription>;

  explicit NodeCfgKinJntTrafoBase(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {}
  ~NodeCfgKinJntTrafoBase() override = default;

  bool fillLocalPointers(const std::string& address, const ResponseCallback& callback, IObjFactory*& factory,
                         cfg::IMcs*& mcs);
  static bool findTrafoFailed(const std::string& trafoName);
  static bool findAssignAxisFailed(const std::vector<std::string>& names, const std::string& name);
  static bool findParamGrpFailed(const Descriptions& descriptions, const std::string& groupKey);
  static bool getAllGroups(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
                           const ResponseCallback& callback, std::vector<std::string>& groups);
  static std::vector<std::string> splitString(const std::string& text, char separator);
  static bool splitAddress(const std::string& address, bool stripWildcard, std::string* setName,
                           std::string* groupName, std::string* paramName);
  bool prepareTypeString(const std::string& address, const ResponseCallback& callback, std::string& typeAddress);
  static bool getAssignAxesNames(const std::string& trafoName, std::vector<std::string>& names);
  static bool getAllParameter(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
                              const std::string& groupKey, const ResponseCallback& callback,
                              std::vector<std::string>& names);
  static bool getAllParameter(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
                              const std::string& groupKey, const ResponseCallback& callback,
                              Descriptions& descriptions);
  static bool getAllParameter(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
                              const ResponseCallback& callback, Descriptions& descriptions);
};

// Helpers of the nodes below motion/kin/<kin>/cfg/coord-systems/mcs.
namespace jnt_trafo_cfg {

using ResponseCallback = NodeBase::ResponseCallback;
using DlResult = NodeBase::DlResult;
using Variant = comm::datalayer::Variant;

// The registered transformation of that name, or null.
[[gnu::visibility("hidden")]] const joint_trafo::IJointTrafo* findTrafo(IObjFactory* factory, const std::string& trafoName);
// "general" in addresses and tables is the empty key of the set.
[[gnu::visibility("hidden")]] std::string groupKeyOf(const std::string& groupName);
[[gnu::visibility("hidden")]] std::string groupNameOf(const std::string& groupKey);
// The data layer's answer for the kinematics configuration.
[[gnu::visibility("hidden")]] void answer(const ResponseCallback& callback, DlResult result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[gnu::visibility("hidden")]] void answerState(const ResponseCallback& callback, DlResult result, const char* text);

template <typename Table>
[[gnu::visibility("hidden")]] const Table* verifiedTable(const Variant* data) {
  if (data == nullptr || data->getType() != comm::datalayer::VariantType::FLATBUFFERS) return nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(data->getData());
  if (bytes == nullptr || data->getSize() < CFG_FB_MIN_SIZE) return nullptr;
  const auto root = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(bytes);
  if (root == 0 || root % 4 != 0 || root >= data->getSize()) return nullptr;
  return verifiedCfgTable<Table>(data);
}

}  // namespace jnt_trafo_cfg

// A read without a value arrives as null and is no request; any value that
// is given, an empty one too, must verify.
template <typename Table>
bool optionalRequest(const comm::datalayer::Variant* data, const Table*& request) {
  request = nullptr;
  if (data == nullptr) return true;
  request = jnt_trafo_cfg::verifiedTable<Table>(data);
  return request != nullptr;
}

// The set and group reads take an empty value (no data) as no filter as
// well; any other value that is given must verify.
template <typename Table>
bool optionalFilter(const comm::datalayer::Variant* data, const Table*& filter) {
  filter = nullptr;
  if (data != nullptr && data->getType() == comm::datalayer::VariantType::EMPTY) return true;
  return optionalRequest(data, filter);
}

}  // namespace motion::core::provider_new
