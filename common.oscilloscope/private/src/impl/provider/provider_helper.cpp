/*
 * Turns node addresses into object names, checks names and values, and builds the flatbuffers
 * tables that requests are answered with. The getters for scope, diagram, channel, view, signal
 * and slice names differ only in the prefix they put together from NodeTree; nameAfter does the
 * search for them. Error and metadata answers are built in a local builder and handed to the
 * callback before the method returns, so the builder still holds the table while the callback
 * runs. Apart from the cached instances prefix, nothing is kept from one call to the next.
 */
#include "provider/provider_helper.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "comm/osci/osci_node_tree.h"
#include "diagnosis_generated.h"
#include "flatbuffers/flatbuffers.h"
#include "metadata_generated.h"

namespace comm::osci {

namespace dl = comm::datalayer;

namespace {

struct NamedResult {
  uint32_t code;
  const char* name;
};

// Searched from front to back by resultName, so the order of the rows has no effect on the result.
// A code without a row is reported as "unknown".
constexpr NamedResult kResultNames[] = {
    {0x00000000, "DL_OK"},
    {0x00000001, "DL_OK_NO_CONTENT"},
    {0x00000002, "DL_OK_WITH_ERRORS"},
    {0x0006000A, "DL_RT_WOULD_BLOCK"},
    {0x80000001, "DL_FAILED"},
    {0x80010001, "DL_INVALID_ADDRESS"},
    {0x80010002, "DL_UNSUPPORTED"},
    {0x80010003, "DL_OUT_OF_MEMORY"},
    {0x80010004, "DL_LIMIT_MIN"},
    {0x80010005, "DL_LIMIT_MAX"},
    {0x80010006, "DL_TYPE_MISMATCH"},
    {0x80010007, "DL_SIZE_MISMATCH"},
    {0x80010009, "DL_INVALID_FLOATINGPOINT"},
    {0x8001000A, "DL_INVALID_HANDLE"},
    {0x8001000B, "DL_INVALID_OPERATION_MODE"},
    {0x8001000C, "DL_INVALID_CONFIGURATION"},
    {0x8001000D, "DL_INVALID_VALUE"},
    {0x8001000E, "DL_SUBMODULE_FAILURE"},
    {0x8001000F, "DL_TIMEOUT"},
    {0x80010010, "DL_ALREADY_EXISTS"},
    {0x80010011, "DL_CREATION_FAILED"},
    {0x80010012, "DL_VERSION_MISMATCH"},
    {0x80010013, "DL_DEPRECATED"},
    {0x80010014, "DL_PERMISSION_DENIED"},
    {0x80010015, "DL_NOT_INITIALIZED"},
    {0x80010016, "DL_MISSING_ARGUMENT"},
    {0x80010017, "DL_TOO_MANY_ARGUMENTS"},
    {0x80010018, "DL_RESOURCE_UNAVAILABLE"},
    {0x80010019, "DL_COMMUNICATION_ERROR"},
    {0x8001001A, "DL_TOO_MANY_OPERATIONS"},
    {0x8001001B, "DL_WOULD_BLOCK"},
    {0x80020001, "DL_COMM_PROTOCOL_ERROR"},
    {0x80020002, "DL_COMM_INVALID_HEADER"},
    {0x80030001, "DL_CLIENT_NOT_CONNECTED"},
    {0x80040001, "DL_PROVIDER_RESET_TIMEOUT"},
    {0x80040002, "DL_PROVIDER_UPDATE_TIMEOUT"},
    {0x80040003, "DL_PROVIDER_SUB_HANDLING"},
    {0x80060001, "DL_RT_NOTOPEN"},
    {0x80060002, "DL_RT_INVALIDOBJECT"},
    {0x80060003, "DL_RT_WRONGREVISON"},
    {0x80060004, "DL_RT_NOVALIDDATA"},
    {0x80060005, "DL_RT_MEMORYLOCKED"},
    {0x80060006, "DL_RT_INVALIDMEMORYMAP"},
    {0x80060007, "DL_RT_INVALID_RETAIN"},
    {0x80060008, "DL_RT_INTERNAL_ERROR"},
    {0x80060009, "DL_RT_MALLOC_FAILED"},
    {0x80070001, "DL_SEC_NOTOKEN"},
    {0x80070002, "DL_SEC_INVALIDSESSION"},
    {0x80070003, "DL_SEC_INVALIDTOKENCONTENT"},
    {0x80070004, "DL_SEC_UNAUTHORIZED"},
    {0x80070005, "DL_SEC_PAYMENT_REQUIRED"},
};

// Appends as much of the text as fits and keeps the terminator inside the buffer. With a capacity
// of 256 and 250 characters in use, at most 5 more are copied, which ends at 255 characters plus
// the terminator.
void appendCut(char* text, size_t capacity, const char* more) {
  const size_t used = strlen(text);
  // A full buffer has to leave here: the size passed to strncat below is unsigned and must not go
  // under zero.
  if (used + 1 >= capacity) return;
  strncat(text, more, capacity - 1 - used);
}

const char* resultName(dl::DlResult result) {
  const auto code = static_cast<uint32_t>(result);
  for (const auto& entry : kResultNames)
    if (entry.code == code) return entry.name;
  return "unknown";
}

// The prefix is joined on the first call, not at program start, and the same string is handed out
// from then on.
const std::string& instancesPrefix() {
  static const std::string prefix = NodeTree.instancesAddr + "/";
  return prefix;
}

// Takes what follows the first occurrence of the prefix, which may stand anywhere in the address
// and not just at its start. With the prefix "x/", the address "a/x/b/c" gives "b" if cut at the
// slash and "b/c" if not. Without the prefix the name stays as it was; if nothing follows the
// prefix, the name becomes empty and the result is false.
bool nameAfter(const std::string& address, const std::string& prefix, bool cutAtSlash, std::string& name) {
  const size_t at = address.find(prefix);
  if (at == std::string::npos) return false;
  std::string rest = address.substr(at + prefix.size());
  if (cutAtSlash) {
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) rest.resize(slash);
  }
  name = rest;
  return !name.empty();
}

}  // namespace

void ProviderHelper::sendDlErrorResponse(const ResponseCallback& callback, dl::DlResult result, uint32_t mainCode,
                                         uint32_t detailCode, const char* format, ...) {
  char text[256] = {};
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    // Cuts the message to 255 characters and terminates it. A message that long leaves no room, so
    // both appends below then add nothing.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  appendCut(text, sizeof text, " ,DLResult: ");
  appendCut(text, sizeof text, resultName(result));

  flatbuffers::FlatBufferBuilder builder(1024);
  // The string must be finished before the table is started, because flatbuffers does not allow
  // one object to be built inside another.
  const auto description = builder.CreateString(text);
  dl::DiagnosisBuilder diagnosis(builder);
  diagnosis.add_mainDiagnosisCode(mainCode);
  diagnosis.add_detailedDiagnosisCode(detailCode);
  diagnosis.add_dynamicDescription(description);
  builder.Finish(diagnosis.Finish());
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(result, &value);
}

bool ProviderHelper::getScopeNameFromAddress(const std::string& address, std::string& name) {
  return nameAfter(address, instancesPrefix(), true, name);
}

// The prefix holds no instance, so the diagram is found under whichever instance the address
// names.
bool ProviderHelper::getDiagramNameFromAddress(const std::string& address, std::string& name) {
  return nameAfter(address, NodeTree.cfg + NodeTree.diagrams + "/", true, name);
}

bool ProviderHelper::getChannelNameFromAddress(const std::string& address, const std::string& instance,
                                               std::string& name) {
  return nameAfter(address, instancesPrefix() + instance + NodeTree.cfg + NodeTree.channels + "/", true, name);
}

// The rest of the address is taken uncut, so the name can contain slashes. The instance and
// diagram must be known beforehand, as both are part of the prefix.
bool ProviderHelper::getViewNameFromAddress(const std::string& address, const std::string& instance,
                                            const std::string& diagram, std::string& name) {
  return nameAfter(address,
                   instancesPrefix() + instance + NodeTree.cfg + NodeTree.diagrams + "/" + diagram + NodeTree.views +
                       "/",
                   false, name);
}

bool ProviderHelper::getSignalNameFromAddress(const std::string& address, const std::string& instance,
                                              std::string& name) {
  return nameAfter(address, instancesPrefix() + instance + NodeTree.recValues + NodeTree.signals + "/", false, name);
}

bool ProviderHelper::getSliceNameFromAddress(const std::string& address, const std::string& instance,
                                             const std::string& signal, std::string& name) {
  return nameAfter(address, instancesPrefix() + instance + NodeTree.recValues + NodeTree.signals + "/" + signal + "/",
                   false, name);
}

// Returns the one segment that follows the fixed part. The part is framed in slashes first, so
// that it matches whole segments: "b" becomes "/b/", which finds "c" in "a/b/c/d" and finds
// nothing in "a/bb/c". Unlike nameAfter, an empty segment still counts as found.
bool ProviderHelper::extractWildcardContentFromAddress(const std::string& address, const std::string& fixedPart,
                                                       std::string& content) {
  if (address.empty()) return false;
  std::string key = fixedPart;
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  if (key.back() != '/') key.push_back('/');
  const size_t at = address.find(key);
  if (at == std::string::npos) return false;
  std::string rest = address.substr(at + key.size());
  const size_t slash = rest.find('/');
  if (slash != std::string::npos) rest.resize(slash);
  content = rest;
  return true;
}

// An address that ends in a slash gives an empty last node and still returns true; only an address
// without a slash is refused.
bool ProviderHelper::getLastSubNodeOfAddress(const std::string& address, std::string& last) {
  const size_t slash = address.rfind('/');
  if (slash == std::string::npos) return false;
  last = address.substr(slash + 1);
  return true;
}

// Accepts 1 to 20 bytes: a letter first, then letters, digits, underscores or non-ASCII bytes.
// "a_1" passes, "_a" and "1a" do not. The limit counts bytes, so a letter that takes two bytes in
// UTF-8 uses up two of the 20.
bool ProviderHelper::checkObjectName(const std::string& name) {
  const char* text = name.c_str();
  const size_t length = strlen(text);
  if (length == 0 || length > 20) return false;
  const auto first = static_cast<unsigned char>(text[0]);
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  // In UTF-8 the bytes 0x80 to 0xBF only continue a character, so they cannot open a name, while
  // later positions accept them.
  if (!letter && first < 0xC0) return false;
  for (size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c >= 0x80;
    if (!ok) return false;
  }
  return true;
}

// On false the callback has been called with the mismatch, so the caller has to return without
// answering again. A null value counts as a mismatch.
bool ProviderHelper::checkVariantType(const dl::Variant* value, dl::VariantType expected,
                                      const ResponseCallback& callback) {
  if (value != nullptr && value->getType() == expected) return true;
  dl::Variant answer;
  answer.setValue(static_cast<uint32_t>(0xF0000503));
  callback(dl::DL_TYPE_MISMATCH, &answer);
  return false;
}

// Answers exactly once, either with the metadata table or, if a text pointer is null, with an
// error and no value. Operations is a set of NodeActions bits: 3, which is READ and WRITE, yields
// a readType and a writeType reference to the same type address.
void ProviderHelper::createMetaData(const std::string& typeAddress, const MetaDataInfo& info,
                                    const ResponseCallback& callback, const std::string& unit) {
  if (info.description == nullptr || info.descriptionUrl == nullptr) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return;
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  const auto operations = dl::CreateAllowedOperations(builder, (info.operations & READ) != 0,
                                                      (info.operations & WRITE) != 0,
                                                      (info.operations & CREATE) != 0,
                                                      (info.operations & DELETE) != 0);
  const auto description = builder.CreateString(info.description);
  const auto descriptionUrl = builder.CreateString(info.descriptionUrl);
  // Stays a null offset for an empty unit; the field is then left out of the table.
  flatbuffers::Offset<flatbuffers::String> unitText;
  if (!unit.empty()) unitText = builder.CreateString(unit);
  std::vector<flatbuffers::Offset<dl::Reference>> references;
  if ((info.operations & READ) != 0) references.push_back(dl::CreateReferenceDirect(builder, "readType", typeAddress.c_str()));
  if ((info.operations & WRITE) != 0)
    references.push_back(dl::CreateReferenceDirect(builder, "writeType", typeAddress.c_str()));
  if ((info.operations & CREATE) != 0 && !typeAddress.empty())
    references.push_back(dl::CreateReferenceDirect(builder, "createType", typeAddress.c_str()));
  // Sorts the references by their key, which flatbuffers lookups by key depend on. The order of
  // the pushes above therefore does not matter.
  const auto referenceVector = builder.CreateVectorOfSortedTables(&references);
  dl::MetadataBuilder metadata(builder);
  metadata.add_nodeClass(info.nodeClass);
  metadata.add_operations(operations);
  metadata.add_description(description);
  metadata.add_descriptionUrl(descriptionUrl);
  if (!unit.empty()) metadata.add_unit(unitText);
  metadata.add_references(referenceVector);
  builder.Finish(metadata.Finish());
  dl::Variant value;
  // The variant only refers to the builder's memory, so the builder must live until the callback
  // has returned.
  value.setNotOwned(dl::VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  callback(dl::DL_OK, &value);
}

std::string ProviderHelper::getTypeString(const std::string& nodeAddress) {
  const size_t at = nodeAddress.find("/*");
  if (at == std::string::npos) return {};
  std::string type = nodeAddress;
  type.erase(at, 2);
  return "types/" + type;
}

}  // namespace comm::osci
