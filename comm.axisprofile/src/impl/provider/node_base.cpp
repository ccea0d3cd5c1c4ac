// Default answers and shared lookups of the axis profile's nodes.

#include "provider/node_base.h"

namespace comm::axisprofile::provider {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;

// Sends one error answer through the callback. The default handlers below end here, so a node that
// does not override an operation still replies to the request.
void NodeBase::notImplemented(const ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580000,
                                      "not implemented");
}

void NodeBase::onCreate(const std::string&, const Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onRemove(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }
void NodeBase::onBrowse(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }
void NodeBase::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onWrite(const std::string&, const Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onMetadata(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }

// Turns a node address into its type address by cutting out the profile name, so that the nodes of
// different profiles share one type. For profile X1, "axisprofile/profiles/X1/cfg" becomes
// "types/axisprofile/profiles/cfg". The result is true on each path and the callback stays unused.
bool NodeBase::createTypeString(const std::string& address, const std::string& profileName, std::string& out,
                                const ResponseCallback&) {
  out = address;
  if (!profileName.empty()) {
    // The fixed part of this key is 21 characters long, which is the 21 used in the erase below.
    // The extra character erased after the name is the slash that follows it.
    const std::string key = "axisprofile/profiles/" + profileName;
    size_t found;
    while ((found = out.find(key)) != std::string::npos) out.erase(found + 21, profileName.size() + 1);
  }
  out = "types/" + out;
  // With the name at the end of the address, the erase leaves "axisprofile/profiles/", so the
  // trailing slash has to go as well.
  if (!out.empty() && out.back() == '/') out.pop_back();
  return true;
}

// Maps a variant type to a type address of the data layer by position in the name list. On failure
// the error is already answered and the caller must just return.
bool NodeBase::createBasicTypeString(const std::string&, VariantType type, std::string& out,
                                     const ResponseCallback& callback, bool) {
  static const char* const NAMES[] = {
      "bool8",           "int8",           "uint8",           "int16",           "uint16",
      "int32",           "uint32",         "int64",           "uint64",          "float32",
      "float64",         "string",         "array-of-bool8",  "array-of-int8",   "array-of-uint8",
      "array-of-int16",  "array-of-uint16", "array-of-int32", "array-of-uint32", "array-of-int64",
      "array-of-uint64", "array-of-float32", "array-of-float64", "array-of-string", "raw"};
  const int32_t index = static_cast<int32_t>(type);
  // The list has 25 names and the types count from 1, so index 1 gives "bool8", 12 gives "string"
  // and 25 gives "raw". A new name needs this limit raised too.
  if (index < 1 || index > 25) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, NODE_MAIN_TYPE_ERROR, 0x0C580001,
                                        "no variant type");
    return false;
  }
  out = std::string("types/datalayer/") + NAMES[index - 1];
  return true;
}

// A null result means the error has been sent, so callers return without calling the callback
// again. A non-null result also proves that the component exists.
IAxisProfileManagerInternal* NodeProfilesBase::getProfileManager(const ResponseCallback& callback) {
  IAxisProfileComponent* cmp = component();
  IAxisProfileManagerInternal* manager = cmp != nullptr ? cmp->getAxisProfileManager() : nullptr;
  if (manager == nullptr)
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, NODE_MAIN_ERROR, 0x0C580003,
                                        "profile or profilemanager not found");
  return manager;
}

IAxisProfileInternal* NodeProfilesBase::getProfileByAddress(const std::string& address,
                                                            const ResponseCallback& callback) {
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  IAxisProfileManagerInternal* manager = getProfileManager(callback);
  // The manager lookup has already answered this failure; a second answer here would reply twice
  // to one request.
  if (manager == nullptr) return nullptr;
  IAxisProfileInternal* profile = manager->getProfileByName(name.c_str());
  if (profile == nullptr)
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, NODE_MAIN_ERROR, 0x0C580006,
                                        "profile %s not found", name.c_str());
  return profile;
}

AxisProfileResult NodeProfilesBase::onMetadataBase(const std::string& address, const ResponseCallback& callback,
                                                   const MetaDataInfo& info) {
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  // An address without a profile name, such as that of the profile list, skips the existence
  // check. Otherwise the lookup sends the error itself.
  if (!name.empty() && getProfileByAddress(address, callback) == nullptr) return APR_NOT_FOUND;
  std::string type;
  createTypeString(address, name, type, callback);
  ProviderHelper::createMetaData(type, info, callback, "");
  return APR_OK;
}

// Like onMetadataBase, but the type address comes from the value type instead of the node address,
// and the info is the node's own.
AxisProfileResult NodeProfilesBase::onMetadataBasic(const std::string& address, const ResponseCallback& callback,
                                                    VariantType valueType) {
  std::string name;
  ProviderHelper::getProfileNameFromAddress(address, name);
  if (!name.empty() && getProfileByAddress(address, callback) == nullptr) return APR_NOT_FOUND;
  std::string type;
  if (!createBasicTypeString(name, valueType, type, callback, false)) return APR_DL_WRONG_TYPE;
  ProviderHelper::createMetaData(type, m_info, callback, "");
  return APR_OK;
}

// Fallback for nodes without metadata of their own: success without data when the profile exists.
void NodeProfilesBase::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (getProfileByAddress(address, callback) != nullptr) callback(comm::datalayer::DL_OK, nullptr);
}

}  // namespace comm::axisprofile::provider
