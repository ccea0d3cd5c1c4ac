// The Token codec that scope checks, curve servers, providers and clients
// share: a record reads back whole, and bytes that are no verified record
// are never read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "capabilities_codec.h"
#include "token_codec.h"

namespace comm::datalayer::test {
namespace {

Variant tokenRecord() {
  flatbuffers::FlatBufferBuilder builder(256);
  std::vector<flatbuffers::Offset<Claim>> claims{
      CreateClaim(builder, builder.CreateString("aud"), builder.CreateString("plc"))};
  const auto claimVector = builder.CreateVector(claims);
  const auto id = builder.CreateString("user-7");
  const auto name = builder.CreateString("operator");
  const auto scope = builder.CreateVectorOfStrings({"rexroth-device.all.r", "rexroth-device.all.rw"});
  builder.Finish(CreateToken(builder, claimVector, id, 100, 4000000000u, name, 42, scope));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

TEST(TokenCodec, ReadsEveryFieldOfAVerifiedRecord) {
  const Variant record = tokenRecord();
  const Token* token = readToken(record);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->id()->str(), "user-7");
  EXPECT_EQ(token->name()->str(), "operator");
  EXPECT_EQ(token->iat(), 100u);
  EXPECT_EQ(token->exp(), 4000000000u);
  EXPECT_EQ(token->plchandle(), 42u);
  ASSERT_NE(token->scope(), nullptr);
  ASSERT_EQ(token->scope()->size(), 2u);
  EXPECT_EQ(token->scope()->Get(1)->str(), "rexroth-device.all.rw");
  ASSERT_NE(token->claims(), nullptr);
  EXPECT_EQ(token->claims()->Get(0)->value()->str(), "plc");
}

Variant flatbuffersOf(const std::vector<uint8_t>& bytes) {
  Variant value;
  value.setFlatbuffers(bytes.data(), bytes.size());
  return value;
}

TEST(TokenCodec, RefusesWhatIsNoVerifiedRecord) {
  const Variant good = tokenRecord();
  const auto* bytes = static_cast<const uint8_t*>(good.getData());
  const std::vector<uint8_t> whole(bytes, bytes + good.getSize());
  std::vector<uint8_t> truncated(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  std::vector<uint8_t> badOffset = whole;
  std::memset(badOffset.data(), 0xFF, 4);  // root offset far past the end
  // A string of the record that loses its NUL end.
  std::vector<uint8_t> unterminated = whole;
  const std::string name = "operator";
  const auto at = std::search(unterminated.begin(), unterminated.end(), name.begin(), name.end());
  ASSERT_NE(at, unterminated.end());
  at[static_cast<long>(name.size())] = 'X';

  Variant text;
  text.setValue(std::string("eyJhbGciOi"));
  // A table of another record: its first field is no vector of claims.
  const Variant capabilities = encodeCapabilities({0x7FFFFFF0u, true, 3});
  struct Case {
    const char* name;
    Variant value;
  };
  const Case cases[] = {
      {"empty variant", Variant()},
      {"string", text},
      {"three bytes", flatbuffersOf({1, 2, 3})},
      {"truncated", flatbuffersOf(truncated)},
      {"root offset outside", flatbuffersOf(badOffset)},
      {"string without its end", flatbuffersOf(unterminated)},
      {"capabilities record", capabilities},
  };
  for (const Case& c : cases) EXPECT_EQ(readToken(c.value), nullptr) << c.name;
}

}  // namespace
}  // namespace comm::datalayer::test
