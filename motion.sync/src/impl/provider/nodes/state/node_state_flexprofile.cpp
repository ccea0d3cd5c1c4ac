#include "impl/provider/nodes/state/node_state_flexprofile.h"

#include <cstring>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "axsStateSingleFlexProfile_generated.h"
#include "motion/sync/flexprofile_types.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync::provider {

NodeAxsStateSingleFlexprofile::NodeAxsStateSingleFlexprofile(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr) {
  m_metaData.description = "state of a single flexprofile of the axis";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeAxsStateSingleFlexprofile::getTypeInformation() const {
  const std::string type = typeAddressOf(std::string(axs_state::AXS_FLEX_PROFILE_ALL_PROFILES) + TYPE_LEAF);
  return {{type.substr(std::strlen("types/")), BFBS}};
}

void NodeAxsStateSingleFlexprofile::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                             const std::string& profileName,
                                             const std::shared_ptr<IFlexprofile>& profile, std::uint32_t& offset) {
  const auto name = builder.CreateString(profileName);
  std::string text;
  DiagDataRT diag{};
  // A profile that is not there leaves the text empty.
  profile->getAccessState(profileName, text, address, diag);
  const auto state = builder.CreateString(text);
  offset = fbtypes::CreateAxsStateSingleFlexProfile(builder, name, state).o;
}

bool NodeAxsStateSingleFlexprofile::createAllSingleProfilesFB(const std::string& address,
                                                              flatbuffers::FlatBufferBuilder& builder,
                                                              const std::shared_ptr<IFlexprofile>& profile,
                                                              std::uint32_t& offset) {
  std::vector<std::string> names;
  profile->getAllGroupNames(names);
  std::vector<flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile>> tables;
  for (const auto& name : names) {
    std::uint32_t one = 0;
    createFB(address, builder, name, profile, one);
    tables.emplace_back(one);
  }
  offset = builder.CreateVector(tables).o;
  return true;
}

bool NodeAxsStateSingleFlexprofile::resolveProfile(const std::string& address, std::shared_ptr<IFlexprofile>& profile,
                                                   std::string& name, const ResponseCallback& callback) {
  if (getFlexprofileObjByAddress(address, profile, callback) != DL_OK) return false;
  if (!getSingleFlexprofileNameFromAddress(address, name, callback)) return false;
  return findSingleFlexprofileInObject(*profile, name, DL_INVALID_ADDRESS, callback);
}

void NodeAxsStateSingleFlexprofile::onRead(const std::string& address, const Variant*,
                                           const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  std::string name;
  if (!resolveProfile(address, profile, name, callback)) return;
  flatbuffers::FlatBufferBuilder builder(1024);
  std::uint32_t offset = 0;
  createFB(address, builder, name, profile, offset);
  builder.Finish(flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile>(offset));
  answerFlatbuffer(callback, builder);
}

void NodeAxsStateSingleFlexprofile::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  if (getFlexprofileObjByAddress(address, profile, callback) != DL_OK) return;
  std::vector<std::string> names;
  profile->getAllGroupNames(names);
  answerStrings(callback, names);
}

void NodeAxsStateSingleFlexprofile::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  std::string name;
  if (!resolveProfile(address, profile, name, callback)) return;
  sendMetaData(typeAddressOf(std::string(axs_state::AXS_FLEX_PROFILE_ALL_PROFILES) + TYPE_LEAF), m_metaData,
               callback, std::string(), true);
}

}  // namespace motion::sync::provider
