// Helpers of the axis profile's nodes.

#include "provider/provider_helper.h"

#include <cstdio>
#include <cstring>

#include "diagnosis_generated.h"
#include "metadata_generated.h"

namespace comm::axisprofile::provider::ProviderHelper {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

// On false the request has already been answered with DL_TYPE_MISMATCH, so the caller must return
// without calling the callback again. A null value counts as a mismatch.
bool checkVariantType(const Variant* value, VariantType expected, const ResponseCallback& callback) {
  if (value != nullptr && value->getType() == expected) return true;
  Variant answer;
  answer.setValue(static_cast<uint32_t>(0xF0000503u));
  callback(comm::datalayer::DL_TYPE_MISMATCH, &answer);
  return false;
}

// Needs a slash: "a/b" gives "b", while "a" returns false and leaves out unchanged. A trailing
// slash, as in "a/", returns true with an empty name.
bool getLastSubNodeOfAddress(const std::string& address, std::string& out) {
  const size_t slash = address.rfind('/');
  if (slash == std::string::npos) return false;
  out = address.substr(slash + 1);
  return true;
}

// Unlike getLastSubNodeOfAddress, an address without a slash is taken whole, and an empty name
// returns false.
bool getLastNodeNameFromAddress(const std::string& address, std::string& out) {
  const size_t slash = address.rfind('/');
  out = slash == std::string::npos ? address : address.substr(slash + 1);
  return !out.empty();
}

// Takes the segment after the prefix: "axisprofile/profiles/cam1/cfg" loses its first 21
// characters, and "cam1/cfg" is then cut at the slash to "cam1". The numbers 21 and 19 are the
// lengths of the two prefixes and must change with them.
bool getProfileNameFromAddress(const std::string& address, std::string& out) {
  out.clear();
  if (address.size() < 19) return false;
  std::string rest;
  if (address.size() >= 21 && address.find("axisprofile/profiles/") != std::string::npos) {
    rest = address.substr(21);
  } else if (address.find("axisprofile/system/") != std::string::npos) {
    rest = address.substr(19);
  } else {
    return false;
  }
  const size_t slash = rest.find('/');
  out = slash == std::string::npos ? rest : rest.substr(0, slash);
  return !out.empty();
}

// Returns the segment that follows the first match of the prefix. With prefix "profiles" the
// address "axisprofile/profiles/cam1/cfg" gives "cam1". The result may be empty although the
// function returns true.
bool extractWildcardContentFromAddress(const std::string& address, const std::string& prefix, std::string& out) {
  std::string key = prefix;
  // Slashes on both sides make the prefix match whole segments, so "profiles" does not match
  // inside "myprofiles/". After this line the key has at least one character, which back() below
  // relies on.
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  if (key.back() != '/') key.push_back('/');
  const size_t found = address.find(key);
  if (found == std::string::npos) return false;
  const size_t start = found + key.size();
  const size_t end = address.find('/', start);
  out = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

std::string getTypeString(const std::string& address) {
  const size_t star = address.find("/*");
  if (star == std::string::npos) return {};
  std::string text = address;
  text.erase(star, 2);
  return "types/" + text;
}

namespace {
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// Writes error on failure and leaves it alone on success.
bool checkProfileName(const std::string& name, std::string& error) {
  if (name.empty()) {
    error = "profile name should not empty";
    return false;
  }
  // The limit counts bytes, not characters: 32 bytes still pass, and a letter such as "é" uses two
  // of them in UTF-8.
  if (name.size() > 32) {
    error = "profile " + name + ", name should less than " + "32" + "characters";
    return false;
  }
  // Plain char may be signed, and a byte such as 0xC3 would then be negative and fail the
  // comparison with 0xC0.
  const unsigned char first = static_cast<unsigned char>(name[0]);
  // Bytes from 0xC0 up can lead a multi-byte UTF-8 character. The values 0x80 to 0xBF are
  // continuation bytes and can't open a name.
  if (!(first >= 0xC0 || isAsciiLetter(first))) {
    error = "profile" + name + ", name should begins with alphabetic character or Unicode character";
    return false;
  }
  for (size_t i = 1; i < name.size() && name[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Bytes of multi-byte characters pass here without being decoded; the rule below applies to
    // ASCII alone.
    if (c & 0x80) continue;
    if (!(isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_')) {
      error = "profile " + name + ", name should be alphanumerics or _";
      return false;
    }
  }
  return true;
}

void createMetaData(const std::string& typeAddress, const MetaDataInfo& info, const ResponseCallback& callback,
                    const std::string& unit) {
  // CreateString measures a C string by its terminator, so a null pointer must be turned away
  // before the builder sees it.
  if (info.description == nullptr || info.descriptionUrl == nullptr) {
    callback(comm::datalayer::DL_INVALID_HANDLE, nullptr);
    return;
  }
  // FlatBuffers can't create a string, vector or table while another table is open. Hence the
  // strings and references come first, and the operations table is finished before MetadataBuilder
  // starts.
  flatbuffers::FlatBufferBuilder builder;
  const auto description = builder.CreateString(info.description);
  const auto url = builder.CreateString(info.descriptionUrl);
  flatbuffers::Offset<flatbuffers::String> unitText;
  if (!unit.empty()) unitText = builder.CreateString(unit);
  // Every node names its type for all three ways; the operations say which
  // of them it serves.
  std::vector<flatbuffers::Offset<comm::datalayer::Reference>> references;
  for (const char* kind : {"createType", "readType", "writeType"})
    references.push_back(comm::datalayer::CreateReferenceDirect(builder, kind, typeAddress.c_str()));
  // Sorts the references by their key, which is what lets a reader look them up by binary search.
  const auto refs = builder.CreateVectorOfSortedTables(&references);
  comm::datalayer::AllowedOperationsBuilder ops(builder);
  if (info.operations & OP_READ) ops.add_read(true);
  if (info.operations & OP_WRITE) ops.add_write(true);
  if (info.operations & OP_CREATE) ops.add_create(true);
  if (info.operations & OP_DELETE) ops.add_delete_(true);
  // No bit for browse: the flag is false for every node, whatever it serves.
  ops.add_browse(false);
  const auto operations = ops.Finish();
  comm::datalayer::MetadataBuilder meta(builder);
  meta.add_nodeClass(static_cast<comm::datalayer::NodeClass>(info.nodeClass));
  meta.add_operations(operations);
  meta.add_description(description);
  meta.add_descriptionUrl(url);
  if (!unit.empty()) meta.add_unit(unitText);
  meta.add_references(refs);
  builder.Finish(meta.Finish());
  Variant answer;
  // The builder lives until this function returns, so its buffer outlasts the callback below.
  answer.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  callback(comm::datalayer::DL_OK, &answer);
}

namespace {
// The 0 in the format attribute marks a va_list function, whose arguments the compiler can't
// check; sendDlErrorResponse is where they are checked.
__attribute__((format(printf, 2, 0))) std::string buildErrorText(DlResult result, const char* format, va_list args) {
  char buffer[256];
  // With a null format the buffer stays an empty string, and the text is then just the suffix.
  buffer[0] = '\0';
  if (format != nullptr) std::vsnprintf(buffer, sizeof(buffer), format, args);
  std::string text = buffer;
  std::string suffix = std::string(" ,DLResult: ") + result.toString();
  // A text of 250 characters leaves room for 5 more, so " ,DLR" is appended; one of 255 gets no
  // suffix.
  if (text.size() < 255) text += suffix.substr(0, 255 - text.size());
  return text;
}
}  // namespace

void sendDlErrorResponse(const ResponseCallback& callback, DlResult result, uint32_t mainCode, uint32_t detailCode,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = buildErrorText(result, format, args);
  va_end(args);
  flatbuffers::FlatBufferBuilder builder;
  // Writes the code fields even when they equal the schema's default, so a code of 0 is still
  // present in the answer.
  builder.ForceDefaults(true);
  const auto description = builder.CreateString(text);
  comm::datalayer::DiagnosisBuilder diag(builder);
  diag.add_mainDiagnosisCode(mainCode);
  diag.add_detailedDiagnosisCode(detailCode);
  diag.add_dynamicDescription(description);
  builder.Finish(diag.Finish());
  Variant answer;
  answer.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(result, &answer);
}

}  // namespace comm::axisprofile::provider::ProviderHelper
