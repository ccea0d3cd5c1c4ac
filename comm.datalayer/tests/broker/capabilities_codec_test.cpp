// The Capabilities codec shared by broker, client and provider: what it
// writes reads back, and nothing unverified is ever read.

#include <gtest/gtest.h>
#include "support/broker_access.h"

#include <cstring>
#include <vector>

#include "broker_communication.h"
#include "capabilities_codec.h"

namespace comm::datalayer::test {
namespace {

TEST(CapabilitiesCodec, RecordsReadBackAsWritten) {
  for (const CapabilitiesRecord& record :
       {CapabilitiesRecord{}, CapabilitiesRecord{1000, false, 52428800}, CapabilitiesRecord{0xFFFFFFFFu, true, 1}}) {
    CapabilitiesRecord read{7, true, 7};
    ASSERT_EQ(decodeCapabilities(encodeCapabilities(record), read), DlResult(DL_OK));
    EXPECT_EQ(read, record);
  }
}

// The broker announces a changed message size at once, but never more than
// its sockets were made to take at the start.
TEST(BrokerCapabilities, AnnouncedMessageSizeFollowsTheSettingUpToTheSockets) {
  constexpr uint32_t kSockets = 2u << 20;
  TestBrokerConfig config;
  config.settings.serverMaxMessageSize = kSockets;
  TestBrokerSystem system(config);
  ASSERT_EQ(system.saved(), DlResult(DL_OK));
  std::unique_ptr<BrokerCommunication> made = BrokerTestAccess::makeCommunication(system.system());
  BrokerCommunication& communication = *made;
  // A size the settings refuse leaves the default in force, beyond the sockets.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {1u << 20, 1u << 20}, {4u << 20, kSockets}, {0, kSockets}, {kSockets, kSockets}};
  for (const auto& [setting, announced] : cases) {
    ServerSettingsT settings = config.settings;
    settings.serverMaxMessageSize = setting;
    settings.maxBulkRequest = setting / 2;
    ASSERT_EQ(system.load(settings), setting == 0 ? DlResult(DL_INVALID_VALUE) : DlResult(DL_OK));
    communication.loadConfig(Variant());
    CapabilitiesRecord record;
    ASSERT_EQ(decodeCapabilities(BrokerTestAccess::capabilities(communication), record), DlResult(DL_OK));
    EXPECT_EQ(record.maximumMessageSize, announced) << setting;
    EXPECT_EQ(record.bulkMax, setting == 0 ? 1000 : setting / 2) << setting;
  }
}

Variant flatbuffersOf(const std::vector<uint8_t>& bytes) {
  Variant value;
  value.setFlatbuffers(bytes.data(), bytes.size());
  return value;
}

TEST(CapabilitiesCodec, RefusesWhatIsNoVerifiedRecordAndKeepsTheOutput) {
  const Variant good = encodeCapabilities({5, true, 9});
  const auto* bytes = static_cast<const uint8_t*>(good.getData());
  std::vector<uint8_t> truncated(bytes, bytes + good.getSize() / 2);
  std::vector<uint8_t> badOffset(bytes, bytes + good.getSize());
  std::memset(badOffset.data(), 0xFF, 4);  // root offset far past the end

  Variant text;
  text.setValue(std::string("capabilities"));
  Variant number;
  number.setValue(uint32_t{5});
  struct Case {
    const char* name;
    Variant value;
    DlResult expected;
  };
  const Case cases[] = {
      {"empty variant", Variant(), DlResult(DL_TYPE_MISMATCH)},
      {"string", text, DlResult(DL_TYPE_MISMATCH)},
      {"uint32", number, DlResult(DL_TYPE_MISMATCH)},
      {"three bytes", flatbuffersOf({1, 2, 3}), DlResult(DL_INVALID_VALUE)},
      {"truncated", flatbuffersOf(truncated), DlResult(DL_INVALID_VALUE)},
      {"root offset outside", flatbuffersOf(badOffset), DlResult(DL_INVALID_VALUE)},
  };
  for (const Case& c : cases) {
    CapabilitiesRecord out{11, true, 12};
    EXPECT_EQ(decodeCapabilities(c.value, out), c.expected) << c.name;
    EXPECT_EQ(out, (CapabilitiesRecord{11, true, 12})) << c.name;
  }
}

}  // namespace
}  // namespace comm::datalayer::test
