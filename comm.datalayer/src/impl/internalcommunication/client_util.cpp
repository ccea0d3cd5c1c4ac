#include "client_util.h"

#include <flatbuffers/flatbuffers.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "token_generated.h"

namespace comm::datalayer::clientutil {

DlResult decodeValue(const ZmqMessage& message, uint64_t n, Variant& out) {
  const DlResult result = message.getValue(out, n);
  if (result.isFailed()) out.setType(VariantType::UNKNOWN);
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

namespace {

// base64url without padding, as in JSON web tokens; padding is tolerated.
bool decodeBase64Url(const std::string& in, std::string& out) {
  out.clear();
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : in) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-' || c == '+') v = 62;
    else if (c == '_' || c == '/') v = 63;
    else if (c == '=') break;
    else return false;
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return true;
}

bool readUnsigned(const nlohmann::json& value, uint64_t& out) {
  if (value.is_number_unsigned()) {
    out = value.get<uint64_t>();
    return true;
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    out = v < 0 ? 0 : static_cast<uint64_t>(v);
    return true;
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    out = (v > 0.0 && v < 1.8e19) ? static_cast<uint64_t>(v) : 0;
    return true;
  }
  return false;
}

std::string claimText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Variant decodeToken(const std::string& text) {
  Variant result;
  std::string token = text;
  static const char kBearer[] = "Bearer ";
  if (token.compare(0, sizeof kBearer - 1, kBearer) == 0) token.erase(0, sizeof kBearer - 1);
  const size_t first = token.find('.');
  if (first == std::string::npos) return result;
  const size_t second = token.find('.', first + 1);
  const std::string payloadText = token.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                       : second - first - 1);
  std::string payload;
  if (!decodeBase64Url(payloadText, payload)) return result;
  const nlohmann::json claims = nlohmann::json::parse(payload, nullptr, false);
  if (claims.is_discarded() || !claims.is_object()) return result;

  std::string id, name;
  bool hasId = false, hasName = false;
  uint64_t iat = 0, exp = 0, plchandle = 0;
  std::set<std::string> scope;
  bool hasScope = false;
  std::map<std::string, std::string> others;
  for (const auto& [key, value] : claims.items()) {
    if (key == "id" && value.is_string()) {
      id = value.get<std::string>();
      hasId = true;
    } else if (key == "name" && value.is_string()) {
      name = value.get<std::string>();
      hasName = true;
    } else if (key == "iat" && readUnsigned(value, iat)) {
    } else if (key == "exp" && readUnsigned(value, exp)) {
    } else if (key == "plchandle" && readUnsigned(value, plchandle)) {
    } else if (key == "scope" && (value.is_array() || value.is_string())) {
      hasScope = true;
      if (value.is_string()) {
        const std::string all = value.get<std::string>();
        size_t pos = 0;
        while (pos < all.size()) {
          const size_t end = std::min(all.find(' ', pos), all.size());
          if (end > pos) scope.insert(all.substr(pos, end - pos));
          pos = end + 1;
        }
      } else {
        for (const auto& entry : value) {
          if (entry.is_string()) scope.insert(entry.get<std::string>());
        }
      }
    } else {
      others[key] = claimText(value);
    }
  }

  flatbuffers::FlatBufferBuilder builder(256);
  std::vector<flatbuffers::Offset<Claim>> claimOffsets;
  for (const auto& [key, value] : others) {
    claimOffsets.push_back(CreateClaimDirect(builder, key.c_str(), value.c_str()));
  }
  auto claimVector = claimOffsets.empty() ? 0 : builder.CreateVectorOfSortedTables(&claimOffsets);
  auto idOffset = hasId ? builder.CreateString(id) : 0;
  auto nameOffset = hasName ? builder.CreateString(name) : 0;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> scopeOffset = 0;
  if (hasScope) {
    std::vector<std::string> list(scope.begin(), scope.end());
    scopeOffset = builder.CreateVectorOfStrings(list);
  }
  builder.Finish(CreateToken(builder, claimVector, idOffset, iat, exp, nameOffset, plchandle, scopeOffset));
  result.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return result;
}

std::string tokenToJson(const Variant& token) {
  if (token.getType() != VariantType::FLATBUFFERS || token.getSize() < 12) return "";
  const auto* data = static_cast<const uint8_t*>(token.getData());
  flatbuffers::Verifier verifier(data, token.getSize(), 64, 1000000);
  if (!VerifyTokenBuffer(verifier)) return "";
  const Token* table = GetToken(data);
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
