#pragma once
// JSON values for data-layer requests: a plain value in JSON or its typed
// form, or an object turned into the node's FlatBuffers type by the type
// its metadata names. Shared by dlcall and the machine test.

#include <cstdlib>
#include <string>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"

namespace machine {

using comm::datalayer::IClient;
using comm::datalayer::IFlatbufferJson;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

// The text of a refusal: the result and the diagnosis' description.
inline std::string refusalText(comm::datalayer::DlResult result, const Variant& value) {
  std::string text = result.toString();
  if (value.getType() != VariantType::FLATBUFFERS) return text;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return text;
  const auto* diagnosis = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
  if (diagnosis->dynamicDescription() != nullptr) text += ": " + diagnosis->dynamicDescription()->str();
  return text;
}

// The address of the node's type of the given role, empty when none; a
// refused metadata request leaves its refusal in `refused`.
inline std::string typeAddress(IClient& client, const std::string& address, const char* role,
                               std::string* refused = nullptr) {
  Variant metadata;
  const comm::datalayer::DlResult asked = client.metadataSync(address, &metadata, "");
  if (static_cast<int32_t>(asked) < 0) {
    if (refused != nullptr) *refused = refusalText(asked, metadata);
    return {};
  }
  if (metadata.getType() != VariantType::FLATBUFFERS) return {};
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(metadata.getData()), metadata.getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr)) return {};
  const auto* root = flatbuffers::GetRoot<comm::datalayer::Metadata>(metadata.getData());
  if (root->references() == nullptr) return {};
  for (const auto* reference : *root->references()) {
    if (reference->type()->str() == role) return reference->targetAddress()->str();
  }
  return {};
}

inline bool readType(IClient& client, const std::string& address, Variant& type) {
  return !address.empty() && static_cast<int32_t>(client.readSync(address, &type, "")) >= 0 && type.getType() == VariantType::FLATBUFFERS;
}

// typeAt, when not empty, names the FlatBuffers type instead of the node's
// metadata (for nodes whose metadata names none).
inline bool parseValue(IClient& client, IFlatbufferJson& json, const std::string& address, const char* role,
                const std::string& text, Variant& value, std::string& error, std::string typeAt = {}) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') {
    // The typed form of a plain value first, else the node's own type.
    if (static_cast<int32_t>(json.parseJson(text, value, nullptr)) >= 0) return true;
    Variant type;
    // A node that refuses its metadata (an address that names no object)
    // gives the reason.
    std::string refused;
    if (typeAt.empty()) typeAt = typeAddress(client, address, role, &refused);
    // Nodes that name only their read type take the same type.
    if (typeAt.empty() && refused.empty()) typeAt = typeAddress(client, address, "readType");
    if (!readType(client, typeAt, type)) {
      error = refused.empty() ? "no " + std::string(role) + " for " + address : refused;
      return false;
    }
    return static_cast<int32_t>(json.parseJson(text, type, &value, &error)) >= 0;
  }
  if (text == "true" || text == "false") {
    value.setValue(text == "true");
    return true;
  }
  if (first != std::string::npos && text[first] == '"') {
    value.setValue(text.substr(first + 1, text.find_last_of('"') - first - 1));
    return true;
  }
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end != text.c_str() && *end == '\0') {
    value.setValue(number);
    return true;
  }
  value.setValue(text);
  return true;
}

inline std::string answerText(IClient& client, IFlatbufferJson& json, const std::string& address, const char* role,
                       const Variant& value, const std::string& typeAt = {}) {
  std::string text;
  if (value.getType() == VariantType::FLATBUFFERS) {
    Variant type;
    if (readType(client, typeAt.empty() ? typeAddress(client, address, role) : typeAt, type) &&
        static_cast<int32_t>(json.generateJson(value, type, text, 2)) >= 0) {
      return text;
    }
  }
  if (static_cast<int32_t>(json.generateJson(value, text, 2)) >= 0) return text;
  return "(" + std::string(Variant::getTypeName(value.getType())) + ", " + std::to_string(value.getSize()) + " bytes)";
}

}  // namespace machine
