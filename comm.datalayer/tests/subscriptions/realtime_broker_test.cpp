// The real-time configuration record and its node, without a provider.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "realtime_broker.h"
#include "realtime_config_generated.h"

namespace comm::datalayer {

namespace {

// The node as the provider calls it, on the broker's live record.
DlResult write(RealtimeBroker& broker, const Variant* value) {
  RealtimeBroker::ConfigNode node(broker.getRTConfig());
  DlResult result = DL_FAILED;
  node.onWrite(RealtimeBroker::CONFIG_NODE_ADDR, value, [&](DlResult r, const Variant*) { result = r; });
  return result;
}

Variant read(RealtimeBroker& broker) {
  RealtimeBroker::ConfigNode node(broker.getRTConfig());
  Variant out;
  node.onRead(RealtimeBroker::CONFIG_NODE_ADDR, nullptr, [&](DlResult r, const Variant* value) {
    EXPECT_EQ(r, DL_OK);
    if (value != nullptr) out = *value;
  });
  return out;
}

// The live record as the node reads it (under the record's lock, as the
// factory reads it on a memory creation).
struct Seen {
  int8_t access;
  bool hasN;
  uint16_t n;
};
Seen seen(RealtimeBroker& broker) {
  const Variant value = read(broker);
  if (value.getType() != VariantType::FLATBUFFERS) return {-1, false, 0};
  const auto* t = flatbuffers::GetRoot<RealtimeConfig>(value.getData());
  const NTelBufferConfig* n = t->nTelBufConfig();
  return {static_cast<int8_t>(t->defaultInputAcessType()), n != nullptr, n != nullptr ? n->defaultN() : uint16_t{6}};
}

Variant table(std::optional<int8_t> access, bool withN, std::optional<uint16_t> n) {
  flatbuffers::FlatBufferBuilder b(64);
  flatbuffers::Offset<NTelBufferConfig> nOffset;
  if (withN) {
    b.ForceDefaults(true);
    NTelBufferConfigBuilder nb(b);
    if (n) nb.add_defaultN(*n);
    nOffset = nb.Finish();
  }
  b.ForceDefaults(true);
  RealtimeConfigBuilder rb(b);
  if (access) rb.add_defaultInputAcessType(static_cast<AccessType>(*access));
  if (withN) rb.add_nTelBufConfig(nOffset);
  b.Finish(rb.Finish());
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST(RealtimeBroker, WritesAreCheckedAndApplied) {
  RealtimeBroker broker;
  struct Case {
    Variant value;
    DlResult result;
    int8_t access;
    bool hasN;
    uint16_t n;
  };
  Variant text;
  text.setValue(std::string("x"));
  const std::vector<Case> cases = {
      {table(2, true, 8), DL_OK, 2, true, 8},
      {table(1, false, {}), DL_INVALID_VALUE, 2, true, 8},  // Raw is refused; nothing changes
      {table({}, true, 2), DL_INVALID_VALUE, 2, true, 8},
      {table({}, true, 3), DL_OK, 3, true, 3},
      {table({}, true, {}), DL_OK, 3, true, 6},
      {text, DL_TYPE_MISMATCH, 3, true, 6},
      {table({}, false, {}), DL_OK, 3, false, 6},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(write(broker, &cases[i].value), cases[i].result);
    const Seen live = seen(broker);
    EXPECT_EQ(live.access, cases[i].access);
    EXPECT_EQ(live.hasN, cases[i].hasN);
    EXPECT_EQ(live.n, cases[i].n);
  }
  EXPECT_EQ(write(broker, nullptr), DL_INVALID_VALUE);
}

TEST(RealtimeBroker, ReadOfTheDefaultsWritesNoField) {
  RealtimeBroker broker;
  const Variant value = read(broker);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  const auto* t = flatbuffers::GetRoot<RealtimeConfig>(value.getData());
  EXPECT_EQ(t->nTelBufConfig(), nullptr);
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(RealtimeConfig::VT_DEFAULTINPUTACESSTYPE));
  EXPECT_EQ(broker.startProvider(nullptr), DL_INVALID_HANDLE);
}

// The factory reads the live record on whichever thread creates a memory
// while the node writes it on the provider's: under the record's lock the
// reader sees each record whole, never one half replaced.
TEST(RealtimeBroker, ConfigurationReadWhileWrittenStaysWhole) {
  RealtimeBroker broker;
  const Variant withN = table(3, true, 9);
  const Variant withoutN = table(2, false, {});
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) write(broker, i % 2 == 0 ? &withN : &withoutN);
    done = true;
  });
  int inconsistent = 0;
  while (!done) {
    const Seen live = seen(broker);
    const bool asWithN = live.access == 3 && live.hasN && live.n == 9;
    const bool asWithoutN = live.access == 2 && !live.hasN && live.n == 6;
    const bool initial = live.access == 3 && !live.hasN && live.n == 6;
    if (!asWithN && !asWithoutN && !initial) ++inconsistent;
  }
  writer.join();
  EXPECT_EQ(inconsistent, 0);
}

}  // namespace
}  // namespace comm::datalayer
