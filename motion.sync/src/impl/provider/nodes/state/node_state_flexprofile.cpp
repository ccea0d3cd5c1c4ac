/*
 * Serves the flex-profile state of an axis as FlatBuffers tables, for one profile or for a whole
 * object. A handler first resolves the address; if that fails it returns at once and relies on the
 * resolving helper to have answered through the callback. The object node builds its table with
 * the help of an embedded single-profile node, which adds one child table per profile to the same
 * builder. Strings, vectors and child tables must be complete before the table that refers to them
 * is started.
 */
#include "impl/provider/nodes/state/node_state_flexprofile.h"

#include <cstring>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "axsStateFlexProfileObj_generated.h"
#include "axsStateSingleFlexProfile_generated.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/flexprofile_mgr.h"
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

// Pairs the schema file with the type address less its leading "types/". For an address such as
// types/a/singleprof the first six characters go and a/singleprof is left. An address shorter than
// six characters would make substr throw.
TypeInformation NodeAxsStateSingleFlexprofile::getTypeInformation() const {
  const std::string type = typeAddressOf(std::string(axs_state::AXS_FLEX_PROFILE_ALL_PROFILES) + TYPE_LEAF);
  return {{type.substr(std::strlen("types/")), BFBS}};
}

void NodeAxsStateSingleFlexprofile::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                             const std::string& profileName,
                                             const std::shared_ptr<IFlexprofile>& profile,
                                             flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile>& offset) {
  // Both strings are written before the table, since a FlatBuffers builder cannot create a string
  // while a table is open.
  const auto name = builder.CreateString(profileName);
  std::string text;
  // Takes the diagnosis of getAccessState. Neither it nor the return value is looked at, so the
  // table is written whatever the call reports.
  DiagDataRT diag{};
  // A profile that is not there leaves the text empty.
  profile->getAccessState(profileName, text, address, diag);
  const auto state = builder.CreateString(text);
  offset = fbtypes::CreateAxsStateSingleFlexProfile(builder, name, state);
}

// Collects the offsets of the child tables and writes the vector last, because the builder does
// not allow nested construction. The vector keeps the order of getAllGroupNames: two names give
// two tables and a vector of length 2, no names give an empty vector. The result is true in either
// case.
bool NodeAxsStateSingleFlexprofile::createAllSingleProfilesFB(
    const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::shared_ptr<IFlexprofile>& profile,
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile>>>& offset) {
  std::vector<std::string> names;
  profile->getAllGroupNames(names);
  std::vector<flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile>> tables;
  for (const auto& name : names) {
    flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile> one;
    createFB(address, builder, name, profile, one);
    tables.push_back(one);
  }
  offset = builder.CreateVector(tables);
  return true;
}

// Each step needs the one before: the object, then the profile name taken from the address, then
// the check that the object has that name. On false the callers return without using the callback
// again, so the failing helper must have answered.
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
  // 1024 is only the initial buffer size; the builder grows when a table needs more.
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile> offset;
  createFB(address, builder, name, profile, offset);
  // Finish writes the root offset, so the buffer must not be sent before it.
  builder.Finish(offset);
  answerFlatbuffer(callback, builder);
}

// Lists what the object contains, so only the object is resolved. Going through resolveProfile
// would also demand the name of an existing profile.
void NodeAxsStateSingleFlexprofile::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  if (getFlexprofileObjByAddress(address, profile, callback) != DL_OK) return;
  std::vector<std::string> names;
  profile->getAllGroupNames(names);
  answerStrings(callback, names);
}

// The type address sent is the same for every profile; the lookup is there so that an unknown
// profile gets an error instead of metadata.
void NodeAxsStateSingleFlexprofile::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  std::string name;
  if (!resolveProfile(address, profile, name, callback)) return;
  sendMetaData(typeAddressOf(std::string(axs_state::AXS_FLEX_PROFILE_ALL_PROFILES) + TYPE_LEAF), m_metaData,
               callback, std::string(), true);
}

NodeAxsStateFlexprofileObj::NodeAxsStateFlexprofileObj(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr), m_singleFlexprofile(providerMgr) {
  m_metaData.description = "state of the flexprofile object of the axis (containing single flexprofiles)";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeAxsStateFlexprofileObj::getTypeInformation() const {
  const std::string type = typeAddressOf(axs_state::AXS_FLEX_PROFILE);
  return {{type.substr(std::strlen("types/")), BFBS}};
}

// Works from the leaves up: profile vector, event table, name string and execution table all exist
// before the root table refers to them. It does not finish the builder, which is left to onRead.
bool NodeAxsStateFlexprofileObj::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                          const std::shared_ptr<IFlexprofile>& profile,
                                          const data::IAxsFlexData& flexData,
                                          flatbuffers::Offset<fbtypes::AxsStateFlexProfileObj>& offset) {
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile>>> profiles;
  m_singleFlexprofile.createAllSingleProfilesFB(address, builder, profile, profiles);
  const std::uint64_t status = flexData.getFlexConditionStatus();
  const std::uint64_t control = flexData.getFlexConditionControl();
  const auto events = fbtypes::CreateAxsStateFlexProfileEventCondition(builder, status, control);
  std::string active;
  profile->getActiveGroup(active);
  // The return value of getActiveSegment is dropped, so the table carries 0 if the call leaves
  // this untouched.
  std::uint32_t segment = 0;
  (void)profile->getActiveSegment(segment);
  const bool waiting = profile->isWaitForSwitchPos();
  const bool done = profile->isDoneInSingleMode();
  const auto name = builder.CreateString(active);
  const auto info = fbtypes::CreateAxsStateFlexProfileExecutionInfo(builder, name, segment, waiting, done);
  offset = fbtypes::CreateAxsStateFlexProfileObj(builder, profiles, events, info);
  return true;
}

void NodeAxsStateFlexprofileObj::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  if (getFlexprofileObjByAddress(address, profile, callback) != DL_OK) return;
  // A borrowed pointer that is not released here. It is dereferenced for createFB, so the DL_OK
  // check after the lookup must stay in front of that call.
  data::IAxsFlexData* flex = nullptr;
  if (getAxisFlexprofileDataByAddress(address, flex, callback) != DL_OK) return;
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<fbtypes::AxsStateFlexProfileObj> offset;
  createFB(address, builder, profile, *flex, offset);
  builder.Finish(offset);
  answerFlatbuffer(callback, builder);
}

// Asks the axis' manager for names, whereas the single-profile node asks one object. No profile
// object has to be resolved for it.
void NodeAxsStateFlexprofileObj::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofileMgr> mgr;
  if (getAxisFlexprofileManagerByAddress(address, mgr, callback) != DL_OK) return;
  std::vector<std::string> names;
  mgr->getProfileNames(names);
  answerStrings(callback, names);
}

void NodeAxsStateFlexprofileObj::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  if (getFlexprofileObjByAddress(address, profile, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(axs_state::AXS_FLEX_PROFILE), m_metaData, callback, std::string(), true);
}


}  // namespace motion::sync::provider
