#pragma once
// What every node of "axisprofile/..." shares: address parsing, the
// profile-name rules, type addresses, metadata and the error answer.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iprovider_node.h"
#include "comm/datalayer/variant.h"

namespace comm::axisprofile::provider {

using ResponseCallback = comm::datalayer::IProviderNode::ResponseCallback;

inline constexpr uint32_t NODE_MAIN_ERROR = 0x090F0003;
inline constexpr uint32_t NODE_MAIN_TYPE_ERROR = 0x090F0001;
inline constexpr uint32_t NODE_MAIN_BACKUP_ERROR = 0x080F0E00;

enum NodeOperation : uint32_t { OP_READ = 1, OP_WRITE = 2, OP_CREATE = 4, OP_DELETE = 8 };
enum NodeClassValue : int8_t { CLASS_VARIABLE = 3, CLASS_COLLECTION = 4, CLASS_RESOURCE = 5, CLASS_PROGRAM = 6 };

struct MetaDataInfo {
  const char* description = nullptr;
  const char* descriptionUrl = nullptr;
  const char* bfbsName = nullptr;
  int8_t nodeClass = 0;
  uint32_t operations = 0;
};

namespace ProviderHelper {
bool checkVariantType(const comm::datalayer::Variant* value, comm::datalayer::VariantType expected,
                      const ResponseCallback& callback);
bool getLastSubNodeOfAddress(const std::string& address, std::string& out);
bool getLastNodeNameFromAddress(const std::string& address, std::string& out);
bool getProfileNameFromAddress(const std::string& address, std::string& out);
bool extractWildcardContentFromAddress(const std::string& address, const std::string& prefix, std::string& out);
std::string getTypeString(const std::string& address);
bool checkProfileName(const std::string& name, std::string& error);
void createMetaData(const std::string& typeAddress, const MetaDataInfo& info, const ResponseCallback& callback,
                    const std::string& unit);
// The text is formatted into 255 characters, then " ,DLResult: " and the
// result's name are appended within the same bound.
void sendDlErrorResponse(const ResponseCallback& callback, comm::datalayer::DlResult result, uint32_t mainCode,
                         uint32_t detailCode, const char* format, ...) __attribute__((format(printf, 5, 6)));
// True when the value holds at least 12 bytes of FlatBuffers that verify as T.
// Used inside the library only.
template <typename T>
[[gnu::visibility("hidden")]] bool verifyTable(const comm::datalayer::Variant& value);
}  // namespace ProviderHelper

}  // namespace comm::axisprofile::provider

#include <flatbuffers/flatbuffers.h>

template <typename T>
bool comm::axisprofile::provider::ProviderHelper::verifyTable(const comm::datalayer::Variant& value) {
  if (value.getType() != comm::datalayer::VariantType::FLATBUFFERS || value.getData() == nullptr ||
      value.getSize() < 12)
    return false;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  return verifier.VerifyBuffer<T>(nullptr);
}
