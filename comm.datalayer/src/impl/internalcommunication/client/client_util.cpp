#include "client_util.h"
#include "message_readers.h"

#include <flatbuffers/flatbuffers.h>

#include <nlohmann/json.hpp>

#include "token_codec.h"

namespace comm::datalayer::clientutil {

DlResult decodeValue(const ZmqMessage& message, uint64_t n, Variant& out) {
  const DlResult result = messageValue(message, out, n);
  if (static_cast<int32_t>(result) < 0) out.setType(VariantType::UNKNOWN);
  return result;
}

Variant makeDetail(uint64_t timestamp) {
  flatbuffers::FlatBufferBuilder builder(32);
  const flatbuffers::uoffset_t start = builder.StartTable();
  builder.AddElement<uint64_t>(flatbuffers::FieldIndexToOffset(0), timestamp, 0);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  Variant detail;
  detail.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return detail;
}

uint64_t detailTimestamp(const Variant* detail) {
  if (detail == nullptr || detail->getType() != VariantType::FLATBUFFERS || detail->getSize() < 12) return 0;
  const auto* data = static_cast<const uint8_t*>(detail->getData());
  flatbuffers::Verifier verifier(data, detail->getSize());
  const flatbuffers::uoffset_t root = verifier.VerifyOffset(0);
  if (root == 0) return 0;
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(data + root);
  if (!table->VerifyTableStart(verifier) ||
      !table->VerifyField<uint64_t>(verifier, flatbuffers::FieldIndexToOffset(0), 8)) {
    return 0;
  }
  return table->GetField<uint64_t>(flatbuffers::FieldIndexToOffset(0), 0);
}

std::string tokenToJson(const Variant& token) {
  const Token* table = readToken(token);
  if (table == nullptr) return "";
  try {
    nlohmann::json out = nlohmann::json::object();
    if (table->id() != nullptr) out["id"] = table->id()->str();
    if (table->iat() != 0) out["iat"] = table->iat();
    if (table->exp() != 0) out["exp"] = table->exp();
    if (table->name() != nullptr) out["name"] = table->name()->str();
    if (table->plchandle() != 0) out["plchandle"] = table->plchandle();
    if (table->claims() != nullptr) {
      for (const Claim* claim : *table->claims()) {
        if (claim == nullptr || claim->claim() == nullptr) continue;
        out[claim->claim()->str()] = claim->value() == nullptr ? std::string() : claim->value()->str();
      }
    }
    if (table->scope() != nullptr) {
      nlohmann::json list = nlohmann::json::array();
      for (const flatbuffers::String* entry : *table->scope()) {
        list.push_back(entry == nullptr ? std::string() : entry->str());
      }
      out["scope"] = std::move(list);
    }
    return out.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (...) {
    return "";
  }
}

}  // namespace comm::datalayer::clientutil
