// The readers of the records several areas share: each reads its own
// record back and refuses bytes that are no verified record of its kind.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "capabilities_codec.h"
#include "shared_records.h"

namespace comm::datalayer::test {
namespace {

// GetBufferPointer and GetSize hold only for a builder whose Finish has run, so each caller
// finishes its record before it hands the builder over.
Variant finished(flatbuffers::FlatBufferBuilder& builder) {
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

Variant propertiesRecord() {
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(CreateSubscriptionPropertiesDirect(builder, "sub-1", 5000, 1000));
  return finished(builder);
}

Variant notifyInfoRecord() {
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(CreateNotifyInfoDirect(builder, "plc/app/value", 123456789u));
  return finished(builder);
}

// The scopes are filled as plain objects first. Pack then writes the nested scope and its strings,
// so the order in which they must go into the builder is left to it.
Variant scopesRecord() {
  ScopesT all;
  auto scope = std::make_unique<ScopeT>();
  scope->identifier = "rexroth-plc.read";
  all.scopes.push_back(std::move(scope));
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(Scopes::Pack(builder, &all));
  return finished(builder);
}

Variant flatbuffersOf(const std::vector<uint8_t>& bytes) {
  Variant value;
  value.setFlatbuffers(bytes.data(), bytes.size());
  return value;
}

// The root offset at the front stays while the tail is cut off, so a reader must hold the offsets
// against the size it was given. An odd size rounds down.
Variant halfOf(const Variant& value) {
  const auto* bytes = static_cast<const uint8_t*>(value.getData());
  return flatbuffersOf(std::vector<uint8_t>(bytes, bytes + value.getSize() / 2));
}

// A FlatBuffers record starts with a four-byte offset to its root table. Set to 0x7F7F7F7F it
// points far past the end, while the size and the later bytes stay as they were.
Variant rootPastTheEnd(const Variant& value) {
  const auto* bytes = static_cast<const uint8_t*>(value.getData());
  std::vector<uint8_t> copy(bytes, bytes + value.getSize());
  std::memset(copy.data(), 0x7F, 4);
  return flatbuffersOf(copy);
}

TEST(SharedRecords, EachReaderReadsItsRecordBack) {
  // The records are read in place: their values outlive the reads.
  const Variant propertiesValue = propertiesRecord();
  const Variant infoValue = notifyInfoRecord();
  const Variant scopesValue = scopesRecord();
  const SubscriptionProperties* properties = readSubscriptionProperties(propertiesValue);
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->id()->str(), "sub-1");
  EXPECT_EQ(properties->keepaliveInterval(), 5000u);
  EXPECT_EQ(properties->publishInterval(), 1000u);

  const NotifyInfo* info = readNotifyInfo(infoValue);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->node()->str(), "plc/app/value");
  EXPECT_EQ(info->timestamp(), 123456789u);

  const Scopes* scopes = readScopes(scopesValue);
  ASSERT_NE(scopes, nullptr);
  ASSERT_EQ(scopes->scopes()->size(), 1u);
  EXPECT_EQ(scopes->scopes()->Get(0)->identifier()->str(), "rexroth-plc.read");
}

TEST(SharedRecords, ReadersRefuseWhatIsNoVerifiedRecordOfTheirKind) {
  using Reader = std::function<bool(const Variant&)>;
  // The readers return pointers to different types, so each is wrapped to answer only whether it
  // gave a record.
  struct Kind {
    const char* name;
    Variant good;
    Reader reads;
  };
  const Kind kinds[] = {
      {"properties", propertiesRecord(), [](const Variant& v) { return readSubscriptionProperties(v) != nullptr; }},
      {"notify info", notifyInfoRecord(), [](const Variant& v) { return readNotifyInfo(v) != nullptr; }},
      {"scopes", scopesRecord(), [](const Variant& v) { return readScopes(v) != nullptr; }},
  };
  Variant text;
  text.setValue(std::string("sub-1"));
  for (const Kind& kind : kinds) {
    // The case numbers in a failure count from 0: empty value, string, three bytes (fewer than one
    // root offset), first half, root offset past the end, sixteen zero bytes.
    const Variant bad[] = {Variant(), text, flatbuffersOf({1, 2, 3}), halfOf(kind.good), rootPastTheEnd(kind.good),
                           flatbuffersOf(std::vector<uint8_t>(16, 0))};
    // Without this check a reader that refused everything would pass the test.
    EXPECT_TRUE(kind.reads(kind.good)) << kind.name;
    for (size_t i = 0; i < std::size(bad); ++i) EXPECT_FALSE(kind.reads(bad[i])) << kind.name << " case " << i;
  }
}

}  // namespace
}  // namespace comm::datalayer::test
