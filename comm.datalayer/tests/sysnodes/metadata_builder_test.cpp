#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "metadata_generated.h"
#include "provider_sysnodes.h"

using namespace comm::datalayer;

namespace {

const Metadata* tableOf(const Variant& value) {
  EXPECT_EQ(value.getType(), VariantType::FLATBUFFERS);
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  EXPECT_TRUE(VerifyMetadataBuffer(verifier));
  return GetMetadata(value.getData());
}

// Records the node registrations; an unregistration waits, as the provider
// does, for a request in progress: a read of the registry on the provider's
// thread.
class WaitingProvider : public IProvider {
 public:
  TypeProviderNode* registry = nullptr;
  std::vector<std::string> registered, unregistered;
  bool readInProgressEnded = false;
  DlResult registerType(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult registerType(const std::string&, const Variant&) override { return DL_UNSUPPORTED; }
  DlResult getRegisteredType(const std::string&, Variant&) override { return DL_UNSUPPORTED; }
  DlResult unregisterType(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult registerNode(const std::string& a, IProviderNode*) override {
    registered.push_back(a);
    return DL_OK;
  }
  DlResult registerNode(const char* a, IProviderNode* n) override { return registerNode(std::string(a), n); }
  DlResult unregisterNode(const std::string& a) override {
    unregistered.push_back(a);
    auto read = std::async(std::launch::async, [this] {
      registry->onRead("types/kept", nullptr, [](DlResult, const Variant*) {});
    });
    readInProgressEnded = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    return DL_OK;
  }
  DlResult unregisterNode(const char* a) override { return unregisterNode(std::string(a)); }
  DlResult setTimeoutNode(IProviderNode*, uint32_t) override { return DL_UNSUPPORTED; }
  DlResult start() override { return DL_UNSUPPORTED; }
  DlResult stop() override { return DL_UNSUPPORTED; }
  bool isConnected() const override { return false; }
  const Variant* getToken() override { return nullptr; }
  DlResult registerSubscriptionNode(const std::string&, ISubscriptionNode*) override { return DL_UNSUPPORTED; }
  DlResult unregisterSubscriptionNode(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult getRegisteredNodePaths(Variant&) override { return DL_UNSUPPORTED; }
  DlResult publishEvent(const Variant&, const Variant&) override { return DL_UNSUPPORTED; }
  DlResult registerNodeRT(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult unregisterNodeRT(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult getRejectedNodePaths(Variant&) override { return DL_UNSUPPORTED; }
};

}  // namespace

TEST(MetadataBuilderTest, EmptyListsAndDefaultsStayReadable) {
  Variant out;
  MetadataHelper::createMetadata(out, NodeClass_Node, false, false, false, false, true, {}, "", {});
  const Metadata* metadata = tableOf(out);
  EXPECT_EQ(metadata->nodeClass(), NodeClass_Node);
  ASSERT_NE(metadata->description(), nullptr);
  EXPECT_EQ(metadata->description()->str(), "");
  ASSERT_NE(metadata->descriptionUrl(), nullptr);
  EXPECT_EQ(metadata->descriptionUrl()->str(), "");
  ASSERT_NE(metadata->references(), nullptr);
  EXPECT_EQ(metadata->references()->size(), 0U);
  ASSERT_NE(metadata->extensions(), nullptr);
  EXPECT_EQ(metadata->extensions()->size(), 0U);
  EXPECT_TRUE(metadata->operations()->browse());
  EXPECT_EQ(metadata->displayName(), nullptr);
  EXPECT_EQ(metadata->unit(), nullptr);
  EXPECT_EQ(metadata->displayFormat(), DisplayFormat_Auto);
}

TEST(MetadataBuilderTest, FlagsClassAndStableSortedReferences) {
  Variant out;
  out.setValue(std::vector<std::string>{"held", "before"});  // released by the call
  MetadataHelper::createMetadata(out, NodeClass_Method, true, false, true, false, false,
                                 {{"writeType", "types/a"}, {"readType", "types/b"}, {"readType", "types/c"},
                                  {"read", "types/d"}},
                                 "A method", {{"z", "1"}, {"qos.lossless", "true"}});
  const Metadata* metadata = tableOf(out);
  EXPECT_EQ(metadata->nodeClass(), NodeClass_Method);
  const AllowedOperations* ops = metadata->operations();
  EXPECT_TRUE(ops->read());
  EXPECT_FALSE(ops->write());
  EXPECT_TRUE(ops->create());
  EXPECT_FALSE(ops->delete_());
  EXPECT_FALSE(ops->browse());
  EXPECT_EQ(metadata->description()->str(), "A method");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"read", "types/d"}, {"readType", "types/b"}, {"readType", "types/c"}, {"writeType", "types/a"}};
  ASSERT_EQ(metadata->references()->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(metadata->references()->Get(i)->type()->str(), expected[i].first);
    EXPECT_EQ(metadata->references()->Get(i)->targetAddress()->str(), expected[i].second);
  }
  ASSERT_EQ(metadata->extensions()->size(), 2U);
  EXPECT_EQ(metadata->extensions()->Get(0)->key()->str(), "qos.lossless");
  ASSERT_NE(metadata->extensions()->LookupByKey("z"), nullptr);
  ASSERT_NE(metadata->references()->LookupByKey("writeType"), nullptr);
}

TEST(MetadataBuilderTest, AddToVectorKeepsTheFirstValueAndSorts) {
  std::vector<std::unique_ptr<ExtensionT>> list;
  for (const char* key : {"m", "b"}) {
    auto element = std::make_unique<ExtensionT>();
    element->key = key;
    element->value = "old";
    list.push_back(std::move(element));
  }
  MetadataHelper::addToVector(list, "qos.lossless", "true");
  MetadataHelper::addToVector(list, "qos.lossless", "false");
  MetadataHelper::addToVector(list, "m", "new");
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0]->key, "b");
  EXPECT_EQ(list[1]->key, "m");
  EXPECT_EQ(list[1]->value, "old");
  EXPECT_EQ(list[2]->key, "qos.lossless");
  EXPECT_EQ(list[2]->value, "true");

  MetadataT object;
  object.operations = std::make_unique<AllowedOperationsT>();
  object.description = "";
  object.descriptionUrl = "";
  object.extensions = std::move(list);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Metadata::Pack(builder, &object));
  EXPECT_NE(GetMetadata(builder.GetBufferPointer())->extensions()->LookupByKey("qos.lossless"), nullptr);
}

TEST(TypeRegistryTest, AddressesReplacementAndOwnedCopies) {
  TypeProviderNode registry(nullptr);
  Variant schema;
  schema.setFlatbuffers("abcd", 4);
  struct Case {
    const char* address;
    DlResult expected;
  };
  for (const Case c : {Case{"types/", DL_OK}, Case{"types/x/y", DL_OK}, Case{"types", DL_INVALID_ADDRESS},
                       Case{"type/x", DL_INVALID_ADDRESS}, Case{"", DL_INVALID_ADDRESS},
                       Case{"Types/x", DL_INVALID_ADDRESS}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(registry.registerType(c.address, schema), c.expected);
  }
  EXPECT_EQ(registry.registerType("types/file", std::string("/nonexistent/rtmem/schema.bfbs")), DL_INVALID_VALUE);
  EXPECT_EQ(registry.registerType("nottypes/file", std::string("/nonexistent/rtmem/schema.bfbs")),
            DL_INVALID_ADDRESS);

  // Lent bytes: the registry keeps its own copy.
  {
    auto bytes = std::make_unique<char[]>(4);
    std::memcpy(bytes.get(), "lent", 4);
    Variant lent;
    lent.setNotOwned(VariantType::FLATBUFFERS, bytes.get(), 4);
    ASSERT_EQ(registry.registerType("types/lent", lent), DL_OK);
    std::memcpy(bytes.get(), "gone", 4);
  }
  Variant got;
  ASSERT_EQ(registry.getRegisteredType("types/lent", got), DL_OK);
  EXPECT_EQ(std::memcmp(got.getData(), "lent", 4), 0);

  Variant second;
  second.setFlatbuffers("wxyz", 4);
  ASSERT_EQ(registry.registerType("types/x/y", second), DL_OK);
  bool read = false;
  registry.onRead("types/x/y", nullptr, [&read](DlResult result, const Variant* value) {
    read = true;
    ASSERT_EQ(result, DL_OK);
    EXPECT_EQ(std::memcmp(value->getData(), "wxyz", 4), 0);
  });
  EXPECT_TRUE(read);

  EXPECT_EQ(registry.unregisterType("types/never"), DL_OK);
  EXPECT_EQ(registry.unregisterType("types/x/y"), DL_OK);
  EXPECT_EQ(registry.getRegisteredType("types/x/y", got), DL_INVALID_ADDRESS);
  registry.onRead("types/x/y", nullptr, [](DlResult result, const Variant* value) {
    EXPECT_EQ(result, DL_INVALID_ADDRESS);
    EXPECT_EQ(value, nullptr);
  });
  EXPECT_EQ(registry.unregisterType("type/x"), DL_INVALID_ADDRESS);

  // The same type metadata for every address, also unknown ones.
  std::vector<Variant> answers;
  for (const char* address : {"types/lent", "types/other"}) {
    registry.onMetadata(address, [&answers](DlResult result, const Variant* value) {
      ASSERT_EQ(result, DL_OK);
      answers.push_back(*value);
    });
  }
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[0], answers[1]);
  const Metadata* metadata = GetMetadata(answers[0].getData());
  EXPECT_EQ(metadata->nodeClass(), NodeClass_Type);
  EXPECT_EQ(metadata->description()->str(), "Type information");
  EXPECT_TRUE(metadata->operations()->read());
  EXPECT_TRUE(metadata->operations()->browse());
  EXPECT_FALSE(metadata->operations()->write());
  ASSERT_EQ(metadata->references()->size(), 1U);
  EXPECT_EQ(metadata->references()->Get(0)->type()->str(), "readType");
  EXPECT_EQ(metadata->references()->Get(0)->targetAddress()->str(), "types/datalayer/reflection");
}

// An unregistration reaches the provider outside the registry's lock, since
// the provider waits there for a request in progress that may be a read of
// the registry (under the lock the two would wait for each other). An
// address the registry never held is unregistered as well.
TEST(TypeRegistryTest, UnregistrationsReachTheProviderWithoutHoldingTheRegistry) {
  WaitingProvider provider;
  TypeProviderNode registry(&provider);
  provider.registry = &registry;
  Variant schema;
  schema.setFlatbuffers("abcd", 4);
  ASSERT_EQ(registry.registerType("types/kept", schema), DL_OK);
  ASSERT_EQ(registry.registerType("types/gone", schema), DL_OK);
  EXPECT_EQ(provider.registered, (std::vector<std::string>{"types/kept", "types/gone"}));
  EXPECT_EQ(registry.unregisterType("types/gone"), DL_OK);
  EXPECT_TRUE(provider.readInProgressEnded);
  EXPECT_EQ(registry.unregisterType("types/never"), DL_OK);
  EXPECT_EQ(registry.unregisterType("type/x"), DL_INVALID_ADDRESS);
  EXPECT_EQ(provider.unregistered, (std::vector<std::string>{"types/gone", "types/never"}));
}
