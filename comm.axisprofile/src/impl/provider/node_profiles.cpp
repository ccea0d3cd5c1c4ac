// Nodes of the profile subtree.

#include "provider/node_profiles.h"

#include <algorithm>
#include <cstring>

#include "comm/axisprofile/axis_profile.h"
#include "comm/axisprofile/axisprofile_constants.h"
// The data layer's type addresses, comm::datalayer::TYPE_DL_* and TYPE_PLC_*.
#include "motion/core/motion_constants.h"
#include "comm/axisprofile/category_adapter.h"
#include "comm/axisprofile/scaling.h"
#include "provider/node_creators.h"
#include "provider/node_system.h"

namespace comm::axisprofile::provider {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
namespace fb = comm::axisprofile::fbtypes;
using ProviderHelper::sendDlErrorResponse;

namespace {
// The pointers are stored as given, without a copy of the text. The callers here pass literals; a
// temporary string would leave the node's metadata dangling.
MetaDataInfo makeInfo(const char* description, const char* bfbs, int8_t nodeClass, uint32_t operations) {
  MetaDataInfo info;
  info.description = description;
  info.descriptionUrl = "";
  info.bfbsName = bfbs;
  info.nodeClass = nodeClass;
  info.operations = operations;
  return info;
}

// The wire value is untrusted input, so it is translated case by case and not cast: 1 and 2 have a
// type, and anything else, such as 3, becomes APR_TYPE_NONE.
AxisProfileType typeFromFb(int32_t value) {
  return value == 1 ? APR_TYPE_SOE : value == 2 ? APR_TYPE_COE : APR_TYPE_NONE;
}
// Casts just the values 1 to 3. A 4 or a negative number becomes STRATEGY_NONE, so no undefined
// enumerator reaches the profile.
AxisProfileScalingStrategy strategyFromFb(int32_t value) {
  return value >= 1 && value <= 3 ? static_cast<AxisProfileScalingStrategy>(value) : STRATEGY_NONE;
}
// Here 0 is a valid value, unlike in the strategy conversion above: 0 to 2 are kept, 3 becomes
// SCALING_UNDEFINED.
AxisProfileDeviceScalingType scalingTypeFromFb(int32_t value) {
  return value >= 0 && value <= 2 ? static_cast<AxisProfileDeviceScalingType>(value) : SCALING_UNDEFINED;
}
AxisProfileCategory categoryFromFb(int32_t value) {
  return value == 1 ? CATEGORY_DRIVE : value == 2 ? CATEGORY_ENCODER : CATEGORY_NONE;
}

// The text goes through "%s" so that a percent sign in it is not read as a format. Callers return
// right after this, since the request is then answered.
void checkFailed(const ResponseCallback& callback, const char* text = "check flatbuffer failed") {
  sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, NODE_MAIN_ERROR, 0x0C580200, "%s", text);
}

// The builder must be finished before this call, as GetBufferPointer and GetSize describe a
// finished buffer.
void answerTable(const ResponseCallback& callback, flatbuffers::FlatBufferBuilder& builder) {
  Variant answer;
  answer.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(comm::datalayer::DL_OK, &answer);
}

// Keeps an absent group apart from a bad one: absent gives 0, 6 stays 6, and 7 or a negative
// number gives -1.
int8_t groupFromFb(bool present, int8_t value) {
  if (!present) return 0;
  return value >= 0 && value <= 6 ? value : -1;
}

// Shared by both mapping directions; the entry type and the text conversion are the parts that
// differ. Entries are appended, so a caller that wants just the table's content passes an empty
// list.
template <typename Entry, typename ToId>
AxisProfileResult readMapping(const fb::valueMapping* table, std::vector<Entry>& list, ToId toId) {
  // A table without an entries vector is an error here, while an empty vector is a success with
  // nothing appended. readConfig tests for the missing vector first because it accepts that case.
  if (table == nullptr || table->entries() == nullptr) return APR_DL_WRONG_TYPE;
  for (const auto* item : *table->entries()) {
    Entry entry;
    // A name that is not in the id table becomes id 0 instead of failing here. Refusing such an
    // entry is left to the caller or to the mapping handler.
    entry.valueId = toId(item->valueId() != nullptr ? item->valueId()->c_str() : "");
    entry.uri = item->valueUri() != nullptr ? item->valueUri()->str() : std::string();
    // Reading the field alone would return the schema default when it is absent, so presence is
    // tested separately and passed along.
    entry.group = static_cast<MappingGroup>(
        groupFromFb(flatbuffers::IsFieldPresent(item, fb::mappingEntry::VT_MAPPINGTYPE), item->mappingType()));
    entry.required = item->mandatory();
    list.push_back(entry);
  }
  return APR_OK;
}

// Counterpart of readMapping. Ids go out as names, so a value written here can be found again by
// name when the table comes back.
template <typename Entry, typename ToText>
flatbuffers::Offset<fb::valueMapping> writeMapping(flatbuffers::FlatBufferBuilder& builder,
                                                   const std::vector<Entry>& list, ToText toText) {
  std::vector<flatbuffers::Offset<fb::mappingEntry>> entries;
  for (const auto& entry : list) {
    // Both strings are created before the entry table is started, because a FlatBuffers builder
    // cannot create a string while a table is open.
    const auto id = builder.CreateString(toText(entry.valueId));
    const auto uri = builder.CreateString(entry.uri);
    entries.push_back(fb::CreatemappingEntry(builder, id, uri, static_cast<fb::variableType>(entry.group),
                                             entry.required));
  }
  // Sorts the entries by the table's key field, which FlatBuffers needs for lookup by key. The
  // order on the wire can therefore differ from the order of the list.
  const auto vector = builder.CreateVectorOfSortedTables(&entries);
  return fb::CreatevalueMapping(builder, vector);
}

InputMappingValueID inputId(const char* text) { return stringToInputMappingValueID(text); }
OutputMappingValueID outputId(const char* text) { return stringToOutputMappingValueID(text); }
std::string inputText(uint32_t id) { return inputMappingValueIdToString(id); }
std::string outputText(uint32_t id) { return outputMappingValueIdToString(id); }
}  // namespace

// ---- profile list --------------------------------------------------------

NodeProfiles::NodeProfiles(ProviderMgr* owner)
    : NodeProfilesBase(owner, makeInfo("name of profile", "profile.bfbs", CLASS_RESOURCE, OP_CREATE | OP_DELETE)) {}

AxisProfileResult NodeProfiles::extractFlatbufferData(const fb::Profile* table, profileFbData& record) {
  // The type is tested for presence because reading an absent field silently yields its default. A
  // sender whose builder drops default values must force them, or the table is refused here.
  if (table == nullptr || table->name() == nullptr || !flatbuffers::IsFieldPresent(table, fb::Profile::VT_TYPE))
    return APR_DL_WRONG_TYPE;
  record.name = table->name()->str();
  record.type = typeFromFb(static_cast<int32_t>(table->type()));
  return APR_OK;
}

// The name is stored before the table that refers to it. NodeProfilesConfig calls this as well to
// nest the profile in its own table, so the builder is not finished here.
flatbuffers::Offset<fb::Profile> NodeProfiles::generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                      const profileFbData& record) {
  const auto name = builder.CreateString(record.name);
  return fb::CreateProfile(builder, name, static_cast<fb::ProfileType>(record.type));
}

// Creates a profile from a table with name and type; the name comes from the data and the address
// is ignored. The checks run from the cheapest to the component call, and each failure sends its
// own answer and returns.
void NodeProfiles::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, VariantType::FLATBUFFERS, callback)) return;
  // GetRoot follows the offsets in the buffer without checking them, so verification has to come
  // before any field is read.
  if (!ProviderHelper::verifyTable<fb::Profile>(*data)) {
    checkFailed(callback);
    return;
  }
  profileFbData record;
  if (extractFlatbufferData(flatbuffers::GetRoot<fb::Profile>(data->getData()), record) != APR_OK) {
    checkFailed(callback, "extract flatbuffer failed");
    return;
  }
  std::string error;
  // Checked before the component is asked, so an unacceptable name leads to an answer with the
  // reason from the name check and not to the general creation error.
  if (!ProviderHelper::checkProfileName(record.name, error)) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580004, "%s", error.c_str());
    return;
  }
  IAxisProfileComponent* cmp = component();
  // The component is not tested for null on its own: a manager can be reached just through a
  // component, so the check below covers both.
  IAxisProfileManagerInternal* manager = getProfileManager(callback);
  if (manager == nullptr) return;
  // Through the component, so its state rule and lock hold here too.
  const AxisProfileResult result = cmp->createAxisProfile(record.type, record.name);
  // Negative results are errors; zero and above count as success, here and in the other handlers
  // of this kind.
  if (result < 0) {
    sendDlErrorResponse(callback, comm::datalayer::DL_CREATION_FAILED, NODE_MAIN_ERROR, 0x0C580060,
                        "create profile failed");
    return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

// The profile to delete is named by the address. As in onCreate, the call goes through the
// component, and the manager is fetched just to make sure that both exist.
void NodeProfiles::onRemove(const std::string& address, const ResponseCallback& callback) {
  IAxisProfileComponent* cmp = component();
  IAxisProfileManagerInternal* manager = getProfileManager(callback);
  if (manager == nullptr) return;
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  const AxisProfileResult result = cmp->deleteAxisProfile(name);
  if (result < 0) {
    sendDlErrorResponse(callback, comm::datalayer::DL_FAILED, NODE_MAIN_ERROR, 0x0C580070,
                        "delete profile name %s failed", name.c_str());
    return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

// Answers with the names of all profiles the manager reports, whatever address was browsed. No
// profiles gives an empty list and a success answer.
void NodeProfiles::onBrowse(const std::string&, const ResponseCallback& callback) {
  if (m_owner == nullptr) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, NODE_MAIN_ERROR, 0x0C580003,
                        "no provider manager");
    return;
  }
  // The chain is walked by hand and not through getProfileManager, which gives this node its own
  // error texts for a missing owner and a missing manager.
  IAxisProfileComponent* cmp = component();
  IAxisProfileManagerInternal* manager = cmp != nullptr ? cmp->getAxisProfileManager() : nullptr;
  if (manager == nullptr) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, NODE_MAIN_ERROR, 0x0C580003,
                        "no profile manager");
    return;
  }
  std::vector<std::string> names;
  manager->getProfileNames(names);
  Variant answer;
  answer.setValue(names);
  callback(comm::datalayer::DL_OK, &answer);
}

void NodeProfiles::onMetadata(const std::string& address, const ResponseCallback& callback) {
  onMetadataBase(address, callback, m_info);
}

// ---- category ------------------------------------------------------------

NodeProfilesCategory::NodeProfilesCategory(ProviderMgr* owner)
    : NodeProfilesBase(owner,
                       makeInfo("profile category", "profileCategory.bfbs", CLASS_VARIABLE, OP_READ | OP_WRITE)) {}

// Returns the offset of an unfinished buffer, so the same code serves as the root table in onRead
// and as a nested table in the configuration.
flatbuffers::Offset<fb::ProfileCategory> NodeProfilesCategory::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, AxisProfileCategory category) {
  fb::ProfileCategoryBuilder table(builder);
  table.add_category(static_cast<fb::CategoryOfProfile>(category));
  return table.Finish();
}

// Works on a table that is already verified, for use on nested tables too. On failure the category
// keeps its former value and no answer is sent.
AxisProfileResult NodeProfilesCategory::extractFlatbufferData(const fb::ProfileCategory* table,
                                                              AxisProfileCategory& category) {
  if (table == nullptr || !flatbuffers::IsFieldPresent(table, fb::ProfileCategory::VT_CATEGORY))
    return APR_DL_WRONG_TYPE;
  category = categoryFromFb(static_cast<int32_t>(table->category()));
  return APR_OK;
}

// Entry point for data from a request: checks the variant type, verifies the buffer and reads the
// field. In contrast to the overload on a table, it has answered the request when it fails.
AxisProfileResult NodeProfilesCategory::extractFlatbufferData(const Variant* value, AxisProfileCategory& category,
                                                              const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(value, VariantType::FLATBUFFERS, callback)) return APR_DL_WRONG_TYPE;
  if (!ProviderHelper::verifyTable<fb::ProfileCategory>(*value)) {
    checkFailed(callback);
    return APR_DL_WRONG_TYPE;
  }
  if (extractFlatbufferData(flatbuffers::GetRoot<fb::ProfileCategory>(value->getData()), category) != APR_OK) {
    checkFailed(callback, "check Field Present failed");
    return APR_DL_WRONG_TYPE;
  }
  return APR_OK;
}

void NodeProfilesCategory::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  IAxisProfileInternal* profile = getProfileByAddress(address, callback);
  if (profile == nullptr) return;
  flatbuffers::FlatBufferBuilder builder;
  // Without this the builder leaves out a field that equals its schema default, and a reader that
  // tests for presence, as extractFlatbufferData does, would refuse the table.
  builder.ForceDefaults(true);
  builder.Finish(generateFlatbufferData(builder, profile->getProfileCategory()));
  answerTable(callback, builder);
}

// The data is checked before the profile is looked up, so bad data to an unknown profile is
// answered as a data error. A category number other than 1 or 2 reaches the profile as
// CATEGORY_NONE.
void NodeProfilesCategory::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  AxisProfileCategory category = CATEGORY_NONE;
  if (extractFlatbufferData(data, category, callback) != APR_OK) return;
  IAxisProfileInternal* profile = getProfileByAddress(address, callback);
  if (profile == nullptr) return;
  if (profile->setProfileCategory(category) < 0) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580032,
                        "set profie category %d failed", static_cast<int>(category));
    return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

void NodeProfilesCategory::onMetadata(const std::string& address, const ResponseCallback& callback) {
  onMetadataBase(address, callback, m_info);
}

// ---- configuration -------------------------------------------------------

NodeProfilesConfig::NodeProfilesConfig(ProviderMgr* owner)
    : NodeProfilesBase(owner, makeInfo("Profile configuration node", "profileConfig.bfbs", CLASS_VARIABLE,
                                       OP_READ | OP_WRITE)) {}

// Builds the complete configuration table in the variant. The nested parts come from the
// generators of the other nodes, so a change to one of those tables shows up in both places.
AxisProfileResult NodeProfilesConfig::generateFlatbufferData(Variant& value, const profileConfig& record,
                                                          const ResponseCallback&) {
  flatbuffers::FlatBufferBuilder builder;
  // Presence matters when this table is written back: readConfig tests the device address and the
  // scaling fields for it, so values equal to their defaults must be stored as well.
  builder.ForceDefaults(true);
  const auto input = builder.CreateString(record.inputBuffer);
  const auto output = builder.CreateString(record.outputBuffer);
  const auto profile = NodeProfiles::generateFlatbufferData(builder, record.profile);
  const auto inputMapping = NodeProfilesInputMapping::generateFlatbufferData(builder, record.inputMapping);
  const auto outputMapping = NodeProfilesOutputMapping::generateFlatbufferData(builder, record.outputMapping);
  const auto scaling = NodeProfilesScalingStrategyCfg::generateFlatbufferData(builder, record.scaling);
  const auto name = builder.CreateString(record.deviceName);
  const auto category = NodeProfilesCategory::generateFlatbufferData(builder, record.category);
  // From here to Finish nothing else may be created in the builder, as FlatBuffers does not allow
  // nested construction. That is why the strings and subtables above exist first and are added by
  // offset.
  fb::profileConfigBuilder table(builder);
  table.add_deviceAddress(record.deviceAddress);
  table.add_inputBuffer(input);
  table.add_outputBuffer(output);
  table.add_profile(profile);
  table.add_inputMapping(inputMapping);
  table.add_outputMapping(outputMapping);
  table.add_scalingCfg(scaling);
  table.add_deviceName(name);
  table.add_driveNumber(record.driveNumber);
  table.add_category(category);
  builder.Finish(table.Finish());
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return APR_OK;
}

namespace {
// The check and copy of a configuration table; the caller answers a failure.
AxisProfileResult readConfig(const Variant& value, NodeProfilesConfig::profileConfig& record) {
  if (!ProviderHelper::verifyTable<fb::profileConfig>(value)) return APR_DL_WRONG_TYPE;
  const auto* table = flatbuffers::GetRoot<fb::profileConfig>(value.getData());
  // Presence, not value, decides whether an address was given, so a stored address of 0 counts. A
  // sender that drops defaults and gives no device name either is refused below.
  const bool hasAddress = flatbuffers::IsFieldPresent(table, fb::profileConfig::VT_DEVICEADDRESS);
  // The buffers, the profile and both mappings are required, and the device needs an address or a
  // name. With a name alone the table passes and the address takes its schema default.
  if (table->inputBuffer() == nullptr || table->outputBuffer() == nullptr || table->profile() == nullptr ||
      table->inputMapping() == nullptr || table->outputMapping() == nullptr ||
      (!hasAddress && table->deviceName() == nullptr))
    return APR_DL_WRONG_TYPE;
  record.deviceAddress = table->deviceAddress();
  record.inputBuffer = table->inputBuffer()->str();
  record.outputBuffer = table->outputBuffer()->str();
  record.deviceName = table->deviceName() != nullptr ? table->deviceName()->str() : std::string();
  record.driveNumber = table->driveNumber();
  // Name and type are optional at this level. If one is absent the record keeps its initial value,
  // and the comparison in onWrite then decides whether that fits the addressed profile.
  const auto* profile = table->profile();
  if (profile->name() != nullptr) record.profile.name = profile->name()->str();
  if (flatbuffers::IsFieldPresent(profile, fb::Profile::VT_TYPE))
    record.profile.type = typeFromFb(static_cast<int32_t>(profile->type()));
  // A mapping without entries stands for an empty list here.
  if (table->inputMapping()->entries() != nullptr)
    NodeProfilesInputMapping::extractFlatbufferData(table->inputMapping(), record.inputMapping);
  // readMapping would report a missing vector as an error, hence the test before the call. The
  // result needs no use after it, since both of its failure conditions are excluded here.
  if (table->outputMapping()->entries() != nullptr)
    NodeProfilesOutputMapping::extractFlatbufferData(table->outputMapping(), record.outputMapping);
  // The mappings are cleared before they are applied entry by entry: an
  // entry the mapping handler refuses (no such value, an unknown group)
  // would leave the profile with part of its mapping while the answer said
  // it was applied.
  auto refused = [](const auto& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const auto& entry) { return entry.valueId == 0 || entry.group == GROUP_UNKNOWN; });
  };
  // Both lists are examined before any setter runs. For example, nine good entries and one with an
  // unknown name, which has id 0, refuse the whole table.
  if (refused(record.inputMapping) || refused(record.outputMapping)) return APR_DL_WRONG_TYPE;
  // A scaling given in part is refused with the rest: half of it would not
  // be applied while the answer said it was.
  if (table->scalingCfg() != nullptr &&
      NodeProfilesScalingStrategyCfg::extractFlatbufferData(table->scalingCfg(), record.scaling) != APR_OK)
    return APR_DL_WRONG_TYPE;
  // The category is optional: a missing or incomplete category table leaves the value the record
  // came with.
  if (table->category() != nullptr) NodeProfilesCategory::extractFlatbufferData(table->category(), record.category);
  return APR_OK;
}
}  // namespace

// Adds the type check and the error answer around readConfig, so a refused table gets one reply,
// whichever of the conditions failed. The record may be partly filled then and must not be used.
AxisProfileResult NodeProfilesConfig::extractFlatbufferData(const Variant* value, profileConfig& record,
                                                            const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(value, VariantType::FLATBUFFERS, callback)) return APR_DL_WRONG_TYPE;
  if (readConfig(*value, record) != APR_OK) {
    checkFailed(callback);
    return APR_DL_WRONG_TYPE;
  }
  return APR_OK;
}

// Gathers the configuration from two places: the buffers belong to the manager and are asked for
// by profile name, the rest comes from the profile.
void NodeProfilesConfig::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  IAxisProfileManagerInternal* manager = getProfileManager(callback);
  if (manager == nullptr) return;
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  IAxisProfileInternal* profile = manager->getProfileByName(name.c_str());
  if (profile == nullptr) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, NODE_MAIN_ERROR, 0x0C580006,
                        "profile %s not found", name.c_str());
    return;
  }
  profileConfig record;
  const char* input = manager->getProfileInputBuffer(name.c_str());
  const char* output = manager->getProfileOutputBuffer(name.c_str());
  // A null pointer cannot be assigned to a std::string, so a missing buffer becomes an empty text.
  // The device name below is treated the same way.
  record.inputBuffer = input != nullptr ? input : "";
  record.outputBuffer = output != nullptr ? output : "";
  record.profile.name = name;
  record.profile.type = profile->getProfileType();
  record.deviceAddress = profile->getDeviceAddress();
  const char* deviceName = profile->getDeviceName();
  record.deviceName = deviceName != nullptr ? deviceName : "";
  // Takes the configured values alone, without the fallback to the available ones that the mapping
  // nodes use. A profile with nothing configured therefore reads with empty mappings, as does one
  // without a handler.
  if (AxisProfileMappingHandler* mapping = profile->getMappingHandler()) {
    record.inputMapping = mapping->getConfiguredInputs();
    record.outputMapping = mapping->getConfiguredOutputs();
  }
  record.scaling = profile->getProfileScalingStrategyCfg();
  record.driveNumber = profile->getDriveNumber();
  record.category = profile->getProfileCategory();
  Variant answer;
  generateFlatbufferData(answer, record, callback);
  callback(comm::datalayer::DL_OK, &answer);
}

// Replaces the configuration of an existing profile. Everything that can be checked from the data
// is checked before the first setter, so a refused table leaves the profile unchanged.
void NodeProfilesConfig::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  IAxisProfileManagerInternal* manager = getProfileManager(callback);
  if (manager == nullptr) return;
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  IAxisProfileInternal* profile = manager->getProfileByName(name.c_str());
  if (profile == nullptr) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_ADDRESS, NODE_MAIN_ERROR, 0x0C580006,
                        "profile %s not found", name.c_str());
    return;
  }
  profileConfig record;
  // Preset because extraction leaves the record alone where the table has no scaling. Such a write
  // hands the profile STRATEGY_NONE and SCALING_UNDEFINED, not leftover values.
  record.scaling = AxisProfileScalingStrategyCfg{};
  record.scaling.strategy = STRATEGY_NONE;
  record.scaling.deviceScalingType = SCALING_UNDEFINED;
  if (extractFlatbufferData(data, record, callback) != APR_OK) return;
  // The table must describe the profile it is written to. A configuration read from profile A and
  // written to the address of profile B stops here; name and type cannot be changed this way.
  if (record.profile.name != name || record.profile.type != profile->getProfileType()) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580003,
                        "extract data not consistent");
    return;
  }
  manager->setProfileInputBuffer(name.c_str(), record.inputBuffer.c_str());
  manager->setProfileOutputBuffer(name.c_str(), record.outputBuffer.c_str());
  profile->setDeviceAddress(record.deviceAddress);
  profile->setDeviceName(record.deviceName.c_str());
  if (AxisProfileMappingHandler* mapping = profile->getMappingHandler()) {
    // Cleared first, so that entries missing from the new list do not survive from the old one.
    // Inputs and outputs are replaced separately.
    mapping->clearInputConfiguration();
    mapping->configureInputValues(record.inputMapping);
    mapping->clearOutputConfiguration();
    mapping->configureOutputValues(record.outputMapping);
  }
  profile->setProfileScalingStrategyCfg(record.scaling);
  profile->setDriveNumber(record.driveNumber);
  profile->setProfileCategory(record.category);
  callback(comm::datalayer::DL_OK, nullptr);
}

void NodeProfilesConfig::onMetadata(const std::string& address, const ResponseCallback& callback) {
  onMetadataBase(address, callback, m_info);
}

// ---- mappings ------------------------------------------------------------

NodeProfilesInputMapping::NodeProfilesInputMapping(ProviderMgr* owner)
    : NodeProfilesBase(owner,
                       makeInfo("input value mapping", "valueMapping.bfbs", CLASS_VARIABLE, OP_READ | OP_WRITE)) {}

// Fixes the shared reader to input ids. It sends no answer, which lets readConfig use it on a
// nested table.
AxisProfileResult NodeProfilesInputMapping::extractFlatbufferData(const fb::valueMapping* table,
                                                                  std::vector<InputMappingEntry>& list) {
  return readMapping(table, list, inputId);
}

flatbuffers::Offset<fb::valueMapping> NodeProfilesInputMapping::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const std::vector<InputMappingEntry>& list) {
  return writeMapping(builder, list, inputText);
}

// Shows the configured inputs or, if there are none, the available ones, so a client can see what
// could be mapped. For an encoder the list is then cut down to what its category allows.
void NodeProfilesInputMapping::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  IAxisProfileInternal* profile = getProfileByAddress(address, callback);
  if (profile == nullptr) return;
  std::vector<InputMappingEntry> list;
  if (AxisProfileMappingHandler* mapping = profile->getMappingHandler()) {
    list = mapping->getConfiguredInputs();
    // Replaces the list just when nothing at all is configured; one configured entry is enough to
    // hide the available ones.
    if (list.empty()) list = mapping->getAvailableInputs();
  }
  // The filter runs after the choice of list, so it applies to configured and available entries
  // alike. It can leave an empty list, which is still answered as a valid table.
  if (profile->getProfileCategory() == CATEGORY_ENCODER) {
    std::vector<InputMappingValueID> allowed;
    CategoryMappingHelper::getAvailableInputMappingItems(CATEGORY_ENCODER, allowed);
    std::vector<InputMappingEntry> kept;
    for (const auto& entry : list)
      if (std::find(allowed.begin(), allowed.end(), entry.valueId) != allowed.end()) kept.push_back(entry);
    list.swap(kept);
  }
  flatbuffers::FlatBufferBuilder builder;
  // Defaults are not forced here. An entry whose group is left out for that reason is read back as
  // group 0 by groupFromFb.
  builder.Finish(generateFlatbufferData(builder, list));
  answerTable(callback, builder);
}

// Configures the inputs listed in the table. Unlike the configuration node it clears nothing
// first, so inputs that are not in the list keep their mapping.
void NodeProfilesInputMapping::onWrite(const std::string& address, const Variant* data,
                                       const ResponseCallback& callback) {
  IAxisProfileInternal* profile = getProfileByAddress(address, callback);
  if (profile == nullptr) return;
  if (!ProviderHelper::checkVariantType(data, VariantType::FLATBUFFERS, callback)) return;
  if (!ProviderHelper::verifyTable<fb::valueMapping>(*data)) {
    checkFailed(callback);
    return;
  }
  std::vector<InputMappingEntry> list;
  if (extractFlatbufferData(flatbuffers::GetRoot<fb::valueMapping>(data->getData()), list) != APR_OK) {
    checkFailed(callback, "extract flatbuffer failed");
    return;
  }
  AxisProfileMappingHandler* mapping = profile->getMappingHandler();
  for (const auto& entry : list) {
    // Passes id and URI to the handler one entry at a time and stops at the first refusal, naming
    // that entry in the answer. A missing handler counts as a refusal of the first entry.
    if (mapping == nullptr || mapping->configureInputValue(entry.valueId, entry.uri.c_str()) < 0) {
      sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580092,
                          "configure InputValue ID:%d, URI:%s failed", static_cast<int>(entry.valueId),
                          entry.uri.c_str());
      return;
    }
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

void NodeProfilesInputMapping::onMetadata(const std::string& address, const ResponseCallback& callback) {
  onMetadataBase(address, callback, m_info);
}

NodeProfilesOutputMapping::NodeProfilesOutputMapping(ProviderMgr* owner)
    : NodeProfilesBase(owner,
                       makeInfo("output value mapping", "valueMapping.bfbs", CLASS_VARIABLE, OP_READ | OP_WRITE)) {}

// The output side mirrors the input side; a change to readMapping or writeMapping acts on both.
AxisProfileResult NodeProfilesOutputMapping::extractFlatbufferData(const fb::valueMapping* table,
                                                                   std::vector<OutputMappingEntry>& list) {
  return readMapping(table, list, outputId);
}

flatbuffers::Offset<fb::valueMapping> NodeProfilesOutputMapping::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const std::vector<OutputMappingEntry>& list) {
  return writeMapping(builder, list, outputText);
}

// Same steps as for the inputs: configured outputs, else available ones, then the encoder filter
// on whichever list was chosen.
void NodeProfilesOutputMapping::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  IAxisProfileInternal* profile = getProfileByAddress(address, callback);
  if (profile == nullptr) return;
  std::vector<OutputMappingEntry> list;
  if (AxisProfileMappingHandler* mapping = profile->getMappingHandler()) {
    list = mapping->getConfiguredOutputs();
    if (list.empty()) list = mapping->getAvailableOutputs();
  }
  if (profile->getProfileCategory() == CATEGORY_ENCODER) {
    // The allowed ids come from the category helper and the entries from the mapping handler, so
    // the result is their intersection, in the order of the entries.
    std::vector<OutputMappingValueID> allowed;
    CategoryMappingHelper::getAvailableOutputMappingItems(CATEGORY_ENCODER, allowed);
    std::vector<OutputMappingEntry> kept;
    for (const auto& entry : list)
      if (std::find(allowed.begin(), allowed.end(), entry.valueId) != allowed.end()) kept.push_back(entry);
    list.swap(kept);
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(generateFlatbufferData(builder, list));
  answerTable(callback, builder);
}

// Applies the listed outputs in addition to those already configured. The profile is looked up
// before the data is checked, so an unknown profile is reported first.
void NodeProfilesOutputMapping::onWrite(const std::string& address, const Variant* data,
                                        const ResponseCallback& callback) {
  IAxisProfileInternal* profile = getProfileByAddress(address, callback);
  if (profile == nullptr) return;
  if (!ProviderHelper::checkVariantType(data, VariantType::FLATBUFFERS, callback)) return;
  if (!ProviderHelper::verifyTable<fb::valueMapping>(*data)) {
    checkFailed(callback);
    return;
  }
  std::vector<OutputMappingEntry> list;
  if (extractFlatbufferData(flatbuffers::GetRoot<fb::valueMapping>(data->getData()), list) != APR_OK) {
    checkFailed(callback, "extract flatbuffer failed");
    return;
  }
  AxisProfileMappingHandler* mapping = profile->getMappingHandler();
  for (const auto& entry : list) {
    // The detail code differs from the one for inputs, which lets a client tell the two directions
    // apart. The loop ends here, as the request has its answer.
    if (mapping == nullptr || mapping->configureOutputValue(entry.valueId, entry.uri.c_str()) < 0) {
      sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580093,
                          "configure OutputValue ID:%d, URI:%s failed", static_cast<int>(entry.valueId),
                          entry.uri.c_str());
      return;
    }
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

void NodeProfilesOutputMapping::onMetadata(const std::string& address, const ResponseCallback& callback) {
  onMetadataBase(address, callback, m_info);
}

// ---- single mapping values -----------------------------------------------

namespace {
// The last part of the address is the value's name, so one node can serve all names below its
// address. A name that the table does not hold gives 0.
uint32_t singleId(const std::string& address, bool input) {
  std::string text;
  ProviderHelper::getLastNodeNameFromAddress(address, text);
  return input ? static_cast<uint32_t>(stringToInputMappingValueID(text.c_str()))
               : static_cast<uint32_t>(stringToOutputMappingValueID(text.c_str()));
}

// Reads the URI of one mapped value. No handler and no URI both give an empty text with a success
// answer, so a client sees an unmapped value and not an error.
void readSingle(IAxisProfileInternal* profile, const std::string& address, bool input,
                const ResponseCallback& callback) {
  const uint32_t id = singleId(address, input);
  AxisProfileMappingHandler* mapping = profile->getMappingHandler();
  const char* uri = nullptr;
  if (mapping != nullptr) uri = input ? mapping->getConfiguredInputURI(static_cast<InputMappingValueID>(id))
                                     : mapping->getConfiguredOutputURI(static_cast<OutputMappingValueID>(id));
  Variant answer;
  answer.setValue(uri != nullptr ? uri : "");
  callback(comm::datalayer::DL_OK, &answer);
}

// Maps one value to the URI in a string variant. The same handler calls serve the table nodes, so
// both ways of writing follow the handler's rules.
void writeSingle(IAxisProfileInternal* profile, const std::string& address, const Variant* data, bool input,
                 const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, VariantType::STRING, callback)) return;
  const uint32_t id = singleId(address, input);
  // A string variant without text is passed on as an empty URI instead of a null pointer.
  const char* text = data->getString() != nullptr ? data->getString() : "";
  AxisProfileMappingHandler* mapping = profile->getMappingHandler();
  // A missing handler is turned into an error result, so it shares the answer below with a refused
  // value. That works as long as APR_NULL_POINTER is negative like the other errors.
  const AxisProfileResult result =
      mapping == nullptr ? APR_NULL_POINTER
                         : (input ? mapping->configureInputValue(static_cast<InputMappingValueID>(id), text)
                                  : mapping->configureOutputValue(static_cast<OutputMappingValueID>(id), text));
  if (result < 0) {
    // Uses the detail codes of the table nodes, one for inputs and one for outputs, so a client
    // handles single and listed values alike.
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, input ? 0x0C580092 : 0x0C580093,
                        input ? "configure single InputValue failed" : "configure single OutputValue failed");
    return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

// Lists the value names that fit the profile's category and type, whether or not they are mapped.
// These names are what singleId looks up again from the last part of an address.
void browseSingle(IAxisProfileInternal* profile, bool input, const ResponseCallback& callback) {
  std::vector<std::string> names;
  if (input) {
    InputMappingTable table;
    // If the factory reports an error, the names stay empty and the browse still succeeds.
    if (AxisProfileFactory::getInputMappingValueIDList(table, profile->getProfileCategory(),
                                                       profile->getProfileType()) >= 0)
      for (const auto& item : table) names.push_back(inputMappingValueIdToString(item.first));
  } else {
    OutputMappingTable table;
    if (AxisProfileFactory::getOutputMappingValueIDList(table, profile->getProfileCategory(),
                                                        profile->getProfileType()) >= 0)
      for (const auto& item : table) names.push_back(outputMappingValueIdToString(item.first));
  }
  Variant answer;
  answer.setValue(names);
  callback(comm::datalayer::DL_OK, &answer);
}
}  // namespace

// The description is empty here because it depends on the value named in the address; onMetadata
// fills it for each request. There is no bfbs name because the value is a plain string.
NodeProfilesMapSingleInput::NodeProfilesMapSingleInput(ProviderMgr* owner)
    : NodeProfilesBase(owner, makeInfo("", nullptr, CLASS_VARIABLE, OP_READ | OP_WRITE)) {}

void NodeProfilesMapSingleInput::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  // When the lookup gives null it has already sent its error, so there is nothing to do in that
  // case here or in the handlers below.
  if (IAxisProfileInternal* profile = getProfileByAddress(address, callback)) readSingle(profile, address, true, callback);
}

void NodeProfilesMapSingleInput::onWrite(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  if (IAxisProfileInternal* profile = getProfileByAddress(address, callback))
    writeSingle(profile, address, data, true, callback);
}

void NodeProfilesMapSingleInput::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (IAxisProfileInternal* profile = getProfileByAddress(address, callback)) browseSingle(profile, true, callback);
}

void NodeProfilesMapSingleInput::onMetadata(const std::string& address, const ResponseCallback& callback) {
  m_description = inputMappingValueIdToDescription(singleId(address, true));
  // The change goes into a copy, and m_info stays generic. The copy points into m_description,
  // which must not change until createMetaData has used it; a local string inside a nested block
  // would end too soon.
  MetaDataInfo info = m_info;
  info.description = m_description.c_str();
  // The value is the URI as a plain string. No type is registered at the
  // address built from the node's own (a reference there would name no
  // node), so the reference names the string type.
  if (getProfileByAddress(address, callback) == nullptr) return;
  ProviderHelper::createMetaData(comm::datalayer::TYPE_DL_STRING, info, callback, "");
}

// Same arrangement as the input node, with false as the direction flag in each helper call.
NodeProfilesMapSingleOutput::NodeProfilesMapSingleOutput(ProviderMgr* owner)
    : NodeProfilesBase(owner, makeInfo("", nullptr, CLASS_VARIABLE, OP_READ | OP_WRITE)) {}

void NodeProfilesMapSingleOutput::onRead(const std::string& address, const Variant*,
                                         const ResponseCallback& callback) {
  if (IAxisProfileInternal* profile = getProfileByAddress(address, callback))
    readSingle(profile, address, false, callback);
}

void NodeProfilesMapSingleOutput::onWrite(const std::string& address, const Variant* data,
                                          const ResponseCallback& callback) {
  if (IAxisProfileInternal* profile = getProfileByAddress(address, callback))
    writeSingle(profile, address, data, false, callback);
}

void NodeProfilesMapSingleOutput::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (IAxisProfileInternal* profile = getProfileByAddress(address, callback)) browseSingle(profile, false, callback);
}

void NodeProfilesMapSingleOutput::onMetadata(const std::string& address, const ResponseCallback& callback) {
  // The output description is read from its table here, as the inputs' is
  // by the conversion function.
  const uint32_t id = singleId(address, false);
  // Ids outside 1 to OUT_COUNT - 1 use entry 0, so an unknown name in the address still gives a
  // valid index.
  m_description = AprOutputMappingValueIDDescriptions.at(id >= 1 && id < OUT_COUNT ? id : 0);
  MetaDataInfo info = m_info;
  info.description = m_description.c_str();
  // As for the inputs: the reference names the string type.
  if (getProfileByAddress(address, callback) == nullptr) return;
  ProviderHelper::createMetaData(comm::datalayer::TYPE_DL_STRING, info, callback, "");
}

// ---- single configuration items ------------------------------------------

namespace {
// Metadata for each item. It has to agree with basicType: the items with a bfbs name here are
// those that basicType reports as FLATBUFFERS.
MetaDataInfo itemInfo(NodeProfilesItemKind::Item item) {
  using I = NodeProfilesItemKind;
  const uint32_t rw = OP_READ | OP_WRITE;
  switch (item) {
    case I::DEVICE_ADDRESS: return makeInfo("device address", nullptr, CLASS_VARIABLE, rw);
    case I::DEVICE_NAME: return makeInfo("device name", nullptr, CLASS_VARIABLE, rw);
    // Read-only, since name and type of a profile are fixed when it is created. onWrite refuses
    // items that are not writable.
    case I::BASIC_DATA: return makeInfo("Profile basic data node", "profile.bfbs", CLASS_VARIABLE, OP_READ);
    case I::DRIVE_NUMBER:
      // The description states the rule for the number: 0 for a device with one axis, then 1, 2
      // and so on for further axes at the same address.
      return makeInfo("Used for situations where multiple axes correspond to a single address. If there is only one "
                      "address corresponding to one axis, the default value is 0. Otherwise, add 1 in sequence",
                      nullptr, CLASS_VARIABLE, rw);
    case I::SCALING_CFG:
      return makeInfo("Profile scaling information", "profileScalingCfg.bfbs", CLASS_VARIABLE, rw);
    case I::SCALING_STRATEGY:
      return makeInfo("Profile scaling strategy", "profileScalingStrategy.bfbs", CLASS_VARIABLE, rw);
    case I::DEVICE_SCALING_TYPE:
      return makeInfo("device scaling type", "profileDeviceScalingType.bfbs", CLASS_VARIABLE, rw);
    case I::NUMERATOR:
      return makeInfo("Scaling Factor Numerator(valid only for COE_CALC_CONTROL strategy)", nullptr, CLASS_VARIABLE,
                      rw);
    case I::DENOMINATOR:
      return makeInfo("Scaling Factor Denominator(only valid for COE_CALC_CONTROL strategy)", nullptr,
                      CLASS_VARIABLE, rw);
    case I::RESOLUTION:
      return makeInfo("Encoder resolution(valid only for COE_CALC_CONTROL strategy)", nullptr, CLASS_VARIABLE, rw);
    // Read-only: the value comes from the profile's scaling object, and there is no branch that
    // writes it.
    case I::DEVICE_OFFSET:
      return makeInfo("Offset between control and device, SI unit", nullptr, CLASS_VARIABLE, OP_READ);
  }
  // Reached just for a value outside the enumeration; the switch has no default, which lets the
  // compiler warn when a new item has no case.
  return {};
}

// Short form for refusals that report one number. The format must contain a single %d to match the
// int argument.
void invalidValue(const ResponseCallback& callback, uint32_t detail, const char* format, int value) {
  sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, detail, format, value);
}
}  // namespace

// One class for two nodes: operation 0 means the input buffer and any other value the output
// buffer. addNodes passes 0 and 1.
NodeProfilesSetURI::NodeProfilesSetURI(ProviderMgr* owner, uint32_t operation)
    : NodeProfilesBase(owner, makeInfo("input uri", nullptr, CLASS_VARIABLE, OP_READ | OP_WRITE)),
      m_operation(operation) {}

// Works on the manager, which keeps the buffers by profile name. No profile object is fetched, so
// an unknown name shows up as a null text from the manager.
void NodeProfilesSetURI::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  IAxisProfileManagerInternal* manager = getProfileManager(callback);
  if (manager == nullptr) return;
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  const char* text =
      m_operation == 0 ? manager->getProfileInputBuffer(name.c_str()) : manager->getProfileOutputBuffer(name.c_str());
  if (text == nullptr) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580095,
                        "set ProfileInput/Outputbuffer from profile %s failed", name.c_str());
    return;
  }
  Variant answer;
  answer.setValue(text);
  callback(comm::datalayer::DL_OK, &answer);
}

// Sets the buffer URI through the manager. The variant type is checked before getString is called,
// as that is meaningful just for a string variant.
void NodeProfilesSetURI::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  IAxisProfileManagerInternal* manager = getProfileManager(callback);
  if (manager == nullptr) return;
  if (!ProviderHelper::checkVariantType(data, VariantType::STRING, callback)) return;
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  const char* text = data->getString() != nullptr ? data->getString() : "";
  const AxisProfileResult result = m_operation == 0 ? manager->setProfileInputBuffer(name.c_str(), text)
                                                    : manager->setProfileOutputBuffer(name.c_str(), text);
  if (result < 0) {
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580096,
                        "set ProfileInput/Outputbuffer from profile %s failed", name.c_str());
    return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

void NodeProfilesSetURI::onMetadata(const std::string& address, const ResponseCallback& callback) {
  onMetadataBasic(address, callback, VariantType::STRING);
}

// The item is a template parameter, so each one is a class of its own and its metadata is chosen
// at construction.
template <NodeProfilesItemKind::Item I>
NodeProfilesItem<I>::NodeProfilesItem(ProviderMgr* owner) : NodeProfilesBase(owner, itemInfo(I)) {}

// Decides three things at once: the type named in the metadata, the type a written basic value
// must have, and whether onRead builds a table. A new basic item that is missing here would be
// treated as a table.
template <NodeProfilesItemKind::Item I>
VariantType NodeProfilesItem<I>::basicType() {
  switch (kItem) {
    case DEVICE_NAME: return VariantType::STRING;
    case DEVICE_ADDRESS:
    case NUMERATOR:
    case DENOMINATOR:
    case RESOLUTION: return VariantType::UINT32;
    case DRIVE_NUMBER: return VariantType::UINT8;
    case DEVICE_OFFSET: return VariantType::FLOAT64;
    default: return VariantType::FLATBUFFERS;
  }
}

// Writes the enumerator as a one-field table. Used for the strategy node and for the nested table
// of the scaling configuration, so finishing the buffer is left to the caller.
flatbuffers::Offset<fb::profileScalingStrategy> NodeProfilesScalingStrategy::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, AxisProfileScalingStrategy strategy) {
  fb::profileScalingStrategyBuilder table(builder);
  table.add_strategy(static_cast<fb::ScalingStrategy>(strategy));
  return table.Finish();
}

AxisProfileResult NodeProfilesScalingStrategy::extractFlatbufferData(const fb::profileScalingStrategy* table,
                                                                     AxisProfileScalingStrategy& strategy) {
  // An absent strategy is refused and not read as the default. The output argument is untouched on
  // failure, which the scaling configuration relies on for its preset values.
  if (table == nullptr || !flatbuffers::IsFieldPresent(table, fb::profileScalingStrategy::VT_STRATEGY))
    return APR_DL_WRONG_TYPE;
  strategy = strategyFromFb(static_cast<int32_t>(table->strategy()));
  return APR_OK;
}

// Three stages with an answer of their own: variant type, buffer verification, presence of the
// field. After a failure the caller returns without answering.
AxisProfileResult NodeProfilesScalingStrategy::extractFlatbufferData(const Variant* value,
                                                                     AxisProfileScalingStrategy& strategy,
                                                                     const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(value, VariantType::FLATBUFFERS, callback)) return APR_DL_WRONG_TYPE;
  if (!ProviderHelper::verifyTable<fb::profileScalingStrategy>(*value)) {
    checkFailed(callback);
    return APR_DL_WRONG_TYPE;
  }
  if (extractFlatbufferData(flatbuffers::GetRoot<fb::profileScalingStrategy>(value->getData()), strategy) != APR_OK) {
    checkFailed(callback, "check Field Present failed");
    return APR_DL_WRONG_TYPE;
  }
  return APR_OK;
}

flatbuffers::Offset<fb::profileDeviceScalingType> NodeProfilesDeviceScalingType::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, AxisProfileDeviceScalingType type) {
  fb::profileDeviceScalingTypeBuilder table(builder);
  table.add_scalingType(static_cast<fb::deviceScalingType>(type));
  return table.Finish();
}

// Same contract as for the strategy: no answer sent, and the type is left as it was on failure. A
// number such as 5 is not a failure but becomes SCALING_UNDEFINED.
AxisProfileResult NodeProfilesDeviceScalingType::extractFlatbufferData(const fb::profileDeviceScalingType* table,
                                                                       AxisProfileDeviceScalingType& type) {
  if (table == nullptr || !flatbuffers::IsFieldPresent(table, fb::profileDeviceScalingType::VT_SCALINGTYPE))
    return APR_DL_WRONG_TYPE;
  type = scalingTypeFromFb(static_cast<int32_t>(table->scalingType()));
  return APR_OK;
}

// Request-side overload; it answers its own errors, unlike the one above that works on a verified
// table.
AxisProfileResult NodeProfilesDeviceScalingType::extractFlatbufferData(const Variant* value,
                                                                       AxisProfileDeviceScalingType& type,
                                                                       const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(value, VariantType::FLATBUFFERS, callback)) return APR_DL_WRONG_TYPE;
  if (!ProviderHelper::verifyTable<fb::profileDeviceScalingType>(*value)) {
    checkFailed(callback);
    return APR_DL_WRONG_TYPE;
  }
  if (extractFlatbufferData(flatbuffers::GetRoot<fb::profileDeviceScalingType>(value->getData()), type) != APR_OK) {
    checkFailed(callback, "check Field Present failed");
    return APR_DL_WRONG_TYPE;
  }
  return APR_OK;
}

flatbuffers::Offset<fb::profileScalingCfg> NodeProfilesScalingStrategyCfg::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const AxisProfileScalingStrategyCfg& record) {
  // The two nested tables are complete before the outer one is started, since FlatBuffers tables
  // cannot be built inside each other.
  const auto strategy = NodeProfilesScalingStrategy::generateFlatbufferData(builder, record.strategy);
  const auto type = NodeProfilesDeviceScalingType::generateFlatbufferData(builder, record.deviceScalingType);
  return fb::CreateprofileScalingCfg(builder, strategy, type, record.numerator, record.denominator,
                                     record.encoderResolution);
}

AxisProfileResult NodeProfilesScalingStrategyCfg::extractFlatbufferData(const fb::profileScalingCfg* table,
                                                                        AxisProfileScalingStrategyCfg& record) {
  using T = fb::profileScalingCfg;
  // All five fields are required. A numerator that was left out because it equals the default is
  // refused too, so writers need ForceDefaults, which onRead sets.
  if (table == nullptr || !flatbuffers::IsFieldPresent(table, T::VT_SCALINGSTRATEGY) ||
      !flatbuffers::IsFieldPresent(table, T::VT_DEVICESCALING) || !flatbuffers::IsFieldPresent(table, T::VT_NUMERATOR) ||
      !flatbuffers::IsFieldPresent(table, T::VT_DENOMINATOR) || !flatbuffers::IsFieldPresent(table, T::VT_RESOLUTION))
    return APR_DL_WRONG_TYPE;
  // A nested table without its slot leaves the record's value as it was.
  NodeProfilesScalingStrategy::extractFlatbufferData(table->scalingStrategy(), record.strategy);
  NodeProfilesDeviceScalingType::extractFlatbufferData(table->deviceScaling(), record.deviceScalingType);
  record.numerator = table->numerator();
  record.denominator = table->denominator();
  record.encoderResolution = table->resolution();
  return APR_OK;
}

// Reads the whole scaling record from request data. The record should hold preset values, as the
// nested enumerations may be left untouched.
AxisProfileResult NodeProfilesScalingStrategyCfg::extractFlatbufferData(const Variant* value,
                                                                        AxisProfileScalingStrategyCfg& record,
                                                                        const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(value, VariantType::FLATBUFFERS, callback)) return APR_DL_WRONG_TYPE;
  if (!ProviderHelper::verifyTable<fb::profileScalingCfg>(*value)) {
    checkFailed(callback);
    return APR_DL_WRONG_TYPE;
  }
  if (extractFlatbufferData(flatbuffers::GetRoot<fb::profileScalingCfg>(value->getData()), record) != APR_OK) {
    checkFailed(callback, "check Field Present failed");
    return APR_DL_WRONG_TYPE;
  }
  // Applies the same rule as the single resolution node: zero is refused. The answer is sent here,
  // so the different return code is just another sign for the caller to stop.
  if (record.encoderResolution == 0) {
    invalidValue(callback, 0x0C580001, "set m_resolution %d failed", 0);
    return APR_INVALID_ARGUMENT;
  }
  return APR_OK;
}

// Lookup used when reading table items. A null result means the error, for the manager or for the
// profile, has been sent.
template <NodeProfilesItemKind::Item I>
IAxisProfileInternal* NodeProfilesItem<I>::profileForTable(const std::string& address,
                                                        const ResponseCallback& callback) {
  IAxisProfileManagerInternal* manager = getProfileManager(callback);
  if (manager == nullptr) return nullptr;
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  IAxisProfileInternal* profile = manager->getProfileByName(name.c_str());
  if (profile == nullptr)
    sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, NODE_MAIN_ERROR, 0x0C580006,
                        "profile %s not found", name.c_str());
  return profile;
}

// One body for all items. Basic items put their value straight into the answer; table items fill
// the builder, which is moved to the answer after the switch.
template <NodeProfilesItemKind::Item I>
void NodeProfilesItem<I>::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  Variant answer;
  // Must match the branches below: an item reported as a table has to finish the builder, because
  // taking the pointer of an unfinished buffer is an assertion failure in FlatBuffers.
  const bool table = basicType() == VariantType::FLATBUFFERS;
  IAxisProfileInternal* profile = table ? profileForTable(address, callback) : getProfileByAddress(address, callback);
  if (profile == nullptr) return;
  flatbuffers::FlatBufferBuilder builder(1024);
  // Stores fields that equal their defaults too, so what is read here passes the presence tests
  // when it is written back.
  builder.ForceDefaults(true);
  // Fetched once as a local record, so the fields of one answer come from the same call.
  const AxisProfileScalingStrategyCfg cfg = profile->getProfileScalingStrategyCfg();
  switch (kItem) {
    case DEVICE_ADDRESS: answer.setValue(static_cast<uint32_t>(profile->getDeviceAddress())); break;
    case DEVICE_NAME: answer.setValue(profile->getDeviceName() != nullptr ? profile->getDeviceName() : ""); break;
    // The cast picks the setValue overload and with it the variant type, which has to be the UINT8
    // that basicType announces. The cast for the device address does the same for UINT32.
    case DRIVE_NUMBER: answer.setValue(static_cast<uint8_t>(profile->getDriveNumber())); break;
    case NUMERATOR: answer.setValue(cfg.numerator); break;
    case DENOMINATOR: answer.setValue(cfg.denominator); break;
    case RESOLUTION: answer.setValue(cfg.encoderResolution); break;
    case DEVICE_OFFSET: {
      IScaling* scaling = profile->getScaling();
      // A profile without a scaling object reads as an offset of 0.0 and a success answer.
      answer.setValue(scaling != nullptr ? scaling->getHomeOffset() : 0.0);
      break;
    }
    case BASIC_DATA:
      // The name is the one from the address, and the type is asked from the profile.
      builder.Finish(NodeProfiles::generateFlatbufferData(builder, {name, profile->getProfileType()}));
      break;
    case SCALING_CFG: builder.Finish(NodeProfilesScalingStrategyCfg::generateFlatbufferData(builder, cfg)); break;
    case SCALING_STRATEGY:
      builder.Finish(NodeProfilesScalingStrategy::generateFlatbufferData(builder, cfg.strategy));
      break;
    case DEVICE_SCALING_TYPE:
      // Asks the profile for the type of value type 0 instead of using the field of cfg, which is
      // the one a write changes.
      builder.Finish(NodeProfilesDeviceScalingType::generateFlatbufferData(
          builder, profile->getDeviceScalingType(AxisProfileDeviceValueType(0))));
      break;
    default: break;
  }
  if (table) answer.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(comm::datalayer::DL_OK, &answer);
}

// Handles the scaling items and sends the answer itself on each path. Single fields are changed in
// a copy of the current record and the whole record is set again, so the other fields keep their
// values.
template <NodeProfilesItemKind::Item I>
void NodeProfilesItem<I>::writeScalingField(IAxisProfileInternal* profile, const Variant* data,
                                         const ResponseCallback& callback) {
  AxisProfileScalingStrategyCfg cfg = profile->getProfileScalingStrategyCfg();
  if (kItem == SCALING_CFG) {
    AxisProfileScalingStrategyCfg record;
    // A complete record replaces the old one, so it does not start from cfg. The presets stand
    // where a nested table has no value of its own.
    record.strategy = STRATEGY_NONE;
    record.deviceScalingType = SCALING_UNDEFINED;
    if (NodeProfilesScalingStrategyCfg::extractFlatbufferData(data, record, callback) != APR_OK) return;
    if (profile->setProfileScalingStrategyCfg(record) < 0) {
      invalidValue(callback, 0x0C580001, "set profie scaling strategy %d failed", record.strategy);
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
    return;
  }
  if (kItem == SCALING_STRATEGY) {
    // Extraction writes straight into the copy, so the profile is unchanged if the data is
    // refused. An unknown number, say 7, is set as STRATEGY_NONE.
    if (NodeProfilesScalingStrategy::extractFlatbufferData(data, cfg.strategy, callback) != APR_OK) return;
    if (profile->setProfileScalingStrategyCfg(cfg) < 0) {
      invalidValue(callback, 0x0C580005, "set profie scaling strategy %d failed", cfg.strategy);
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
    return;
  }
  if (kItem == DEVICE_SCALING_TYPE) {
    if (NodeProfilesDeviceScalingType::extractFlatbufferData(data, cfg.deviceScalingType, callback) != APR_OK) return;
    profile->setProfileScalingStrategyCfg(cfg);
    callback(comm::datalayer::DL_OK, nullptr);
    return;
  }
  // Type and value were checked before the profile was looked up.
  const uint32_t value = data->getUint32();
  // kItem is fixed at compile time, so at most one of these three lines takes effect. For
  // numerator 10 and a stored 1/4, the record set below is 10/4 with strategy and resolution
  // unchanged.
  if (kItem == NUMERATOR) cfg.numerator = value;
  if (kItem == DENOMINATOR) cfg.denominator = value;
  if (kItem == RESOLUTION) cfg.encoderResolution = value;
  profile->setProfileScalingStrategyCfg(cfg);
  callback(comm::datalayer::DL_OK, nullptr);
}

// Checks a basic value, finds the profile, then sets the value by item. The setters for address,
// name and drive number share the success answer at the end.
template <NodeProfilesItemKind::Item I>
void NodeProfilesItem<I>::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  // Read-only items get the same reply as nodes that have no write handler at all.
  if (!writable()) {
    notImplemented(callback);
    return;
  }
  // The basic values are checked before the profile is looked up.
  if (kItem == DEVICE_ADDRESS || kItem == DRIVE_NUMBER || kItem == NUMERATOR || kItem == DENOMINATOR ||
      kItem == RESOLUTION) {
    if (!ProviderHelper::checkVariantType(data, basicType(), callback)) return;
    // Zero is refused for numerator, denominator and resolution, but it is a valid device address
    // and the usual drive number. The type check above has to come first, as it makes getUint32
    // valid for these items.
    if (kItem != DEVICE_ADDRESS && kItem != DRIVE_NUMBER && data->getUint32() == 0) {
      if (kItem == RESOLUTION)
        invalidValue(callback, 0x0C580001, "set m_resolution %d failed", 0);
      else
        sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580001, "%s", "");
      return;
    }
  }
  IAxisProfileInternal* profile = getProfileByAddress(address, callback);
  if (profile == nullptr) return;
  switch (kItem) {
    case DEVICE_ADDRESS: {
      // The data is not tested again: its type was checked before the lookup, and that check also
      // covers a missing variant.
      if (profile->setDeviceAddress(data->getUint32()) < 0) {
        invalidValue(callback, 0x0C580005, "set device address %d failed", static_cast<int>(data->getUint32()));
        return;
      }
      break;
    }
    case DEVICE_NAME: {
      if (!ProviderHelper::checkVariantType(data, VariantType::STRING, callback)) return;
      const char* text = data->getString() != nullptr ? data->getString() : "";
      // A copy and not the pointer, because setDeviceName may change the memory the old name is in
      // before it is needed for restoring.
      const std::string kept = profile->getDeviceName() != nullptr ? profile->getDeviceName() : "";
      // The empty name is set whatever the profile replies.
      if (profile->setDeviceName(text) < 0 && *text != '\0') {
        // Puts the old name back after a refusal, so the failed write has no lasting effect on the
        // name.
        profile->setDeviceName(kept.c_str());
        sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580030,
                            "Set device name failed!");
        return;
      }
      break;
    }
    case DRIVE_NUMBER: {
      if (profile->setDriveNumber(data->getUint8()) < 0) {
        invalidValue(callback, 0x0C580005, "set drive number %d failed", data->getUint8());
        return;
      }
      break;
    }
    // Returns instead of breaking out of the switch, because writeScalingField has answered and
    // the callback below would answer a second time.
    default: writeScalingField(profile, data, callback); return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

// Table items refer to a type built from the node address; basic items refer to the data layer's
// own type, such as the uint32 one for the numerator.
template <NodeProfilesItemKind::Item I>
void NodeProfilesItem<I>::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (basicType() == VariantType::FLATBUFFERS)
    onMetadataBase(address, callback, m_info);
  else
    onMetadataBasic(address, callback, basicType());
}

// The member definitions are in this source file, so each item used elsewhere must be instantiated
// here or linking fails. A new item also needs its cases in itemInfo, basicType and onRead, and a
// node in addNodes.
template class NodeProfilesItem<NodeProfilesItemKind::DEVICE_ADDRESS>;
template class NodeProfilesItem<NodeProfilesItemKind::DEVICE_NAME>;
template class NodeProfilesItem<NodeProfilesItemKind::BASIC_DATA>;
template class NodeProfilesItem<NodeProfilesItemKind::DRIVE_NUMBER>;
template class NodeProfilesItem<NodeProfilesItemKind::SCALING_CFG>;
template class NodeProfilesItem<NodeProfilesItemKind::SCALING_STRATEGY>;
template class NodeProfilesItem<NodeProfilesItemKind::DEVICE_SCALING_TYPE>;
template class NodeProfilesItem<NodeProfilesItemKind::NUMERATOR>;
template class NodeProfilesItem<NodeProfilesItemKind::DENOMINATOR>;
template class NodeProfilesItem<NodeProfilesItemKind::RESOLUTION>;
template class NodeProfilesItem<NodeProfilesItemKind::DEVICE_OFFSET>;

// ---- registry ------------------------------------------------------------

void NodeProfilesCreator::addNodes(ProviderMgr* manager) {
  // Registers a handler for each address of the profile subtree. The nodes are created with new
  // and handed to the manager; nothing here deletes them, and each one gets the manager as its
  // owner.
  const auto& t = NodeTree;
  // The two program nodes differ in their text and in the operation constant passed below; both
  // are started by a create request.
  MetaDataInfo loadInfo = makeInfo("load single axisprofile", nullptr, CLASS_PROGRAM, OP_CREATE);
  MetaDataInfo saveInfo = makeInfo("save single axisprofile", nullptr, CLASS_PROGRAM, OP_CREATE);
  manager->addNode(t.profilesAddr, new NodeProfiles(manager));
  // The list address and the address pattern for a single profile get separate instances of the
  // same class. The handlers take the profile name from the request, so the node itself holds no
  // profile.
  manager->addNode(t.profilesAny, new NodeProfiles(manager));
  manager->addNode(t.profileCfg, new NodeProfilesConfig(manager));
  manager->addNode(t.profileCfgLoad, new NodeBackupRestore(manager, loadInfo, LOAD_PROFILE));
  manager->addNode(t.profileCfgSave, new NodeBackupRestore(manager, saveInfo, SAVE_PROFILE));
  // The last argument selects the buffer: 0 for input, 1 for output. Swapping the two would
  // exchange the buffers without any error.
  manager->addNode(t.profileCfgInputBuffer, new NodeProfilesSetURI(manager, 0));
  manager->addNode(t.profileCfgOutputBuffer, new NodeProfilesSetURI(manager, 1));
  manager->addNode(t.profileCfgInputMapping, new NodeProfilesInputMapping(manager));
  // A single node answers for all input names below the mapping; the name is taken from the end of
  // each address. The output pattern below works the same way.
  manager->addNode(t.profileCfgInputMappingAny, new NodeProfilesMapSingleInput(manager));
  manager->addNode(t.profileCfgOutputMapping, new NodeProfilesOutputMapping(manager));
  manager->addNode(t.profileCfgOutputMappingAny, new NodeProfilesMapSingleOutput(manager));
  manager->addNode(t.profileCfgDeviceAddress, new NodeProfilesDeviceAddress(manager));
  manager->addNode(t.profileCfgDeviceName, new NodeProfilesDeviceName(manager));
  manager->addNode(t.profileCfgBasicData, new NodeProfilesBasicData(manager));
  manager->addNode(t.profileCfgDriveNumber, new NodeProfilesDriveNumber(manager));
  manager->addNode(t.profileCfgCategory, new NodeProfilesCategory(manager));
  // This node writes the complete scaling record, while the nodes after it change one field each
  // of the same record. All of them act on the profile's one configuration, so a later write sees
  // the earlier one.
  manager->addNode(t.profileCfgScalingInformation, new NodeProfilesScalingStrategyCfg(manager));
  manager->addNode(t.profileCfgScalingStrategy, new NodeProfilesScalingStrategy(manager));
  manager->addNode(t.profileCfgDeviceScalingType, new NodeProfilesDeviceScalingType(manager));
  manager->addNode(t.profileCfgScalingNumerator, new NodeProfilesScalingNumerator(manager));
  manager->addNode(t.profileCfgScalingDenominator, new NodeProfilesScalingDenominator(manager));
  manager->addNode(t.profileCfgResolution, new NodeProfilesScalingResolution(manager));
  // Sits under the profile's state and not its configuration, which fits its read-only access.
  manager->addNode(t.profileStateDevicePosOffset, new NodeProfilesDeviceOffset(manager));
}

}  // namespace comm::axisprofile::provider
