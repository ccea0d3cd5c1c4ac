// Real-time input arrays: the algorithms against a memory double, and the
// real data-layer factory, whose real-time memory is not there yet.

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "memory_map_generated.h"
#include "motion/core/data/rt_inputs.h"
#include "trace_recorder.h"

using namespace motion::core::data;
namespace dl = comm::datalayer;

namespace {

class MemoryDouble : public dl::IMemoryOwner {
 public:
  explicit MemoryDouble(uint64_t size) : bytes(size, 0xAB) {}
  dl::DlResult beginAccess(uint8_t*& data, uint32_t revision) override {
    ++begins;
    if (accessResult.isFailed()) return accessResult;
    if (revision != mapRevision) return dl::DL_RT_WRONGREVISON;
    data = bytes.data();
    return dl::DL_OK;
  }
  dl::DlResult endAccess() override {
    ++ends;
    return dl::DL_OK;
  }
  dl::DlResult getSize(uint64_t& size) override {
    size = bytes.size();
    return dl::DL_OK;
  }
  dl::DlResult getType(dl::MemoryType& type) override {
    type = dl::MemoryType::Output;
    return dl::DL_OK;
  }
  dl::DlResult getMemoryMap(dl::Variant& out) override {
    out = map;
    return dl::DL_OK;
  }
  dl::DlResult setMemoryMap(const dl::Variant& in) override {
    ++maps;
    if (mapResult.isFailed()) return mapResult;
    map = in;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(in.getData()), in.getSize());
    EXPECT_TRUE(verifier.VerifyBuffer<dl::MemoryMap>(nullptr));
    mapRevision = flatbuffers::GetRoot<dl::MemoryMap>(in.getData())->revision();
    return dl::DL_OK;
  }
  void destroy() override { destroyed = true; }

  const dl::MemoryMap* memoryMap() const { return flatbuffers::GetRoot<dl::MemoryMap>(map.getData()); }
  void write(size_t index, const void* value) { std::memcpy(bytes.data() + 8 * index, value, 8); }

  std::vector<uint8_t> bytes;
  dl::Variant map;
  uint32_t mapRevision = 0;
  dl::DlResult accessResult = dl::DL_OK;
  dl::DlResult mapResult = dl::DL_OK;
  int begins = 0, ends = 0, maps = 0;
  bool destroyed = false;
};

class ProviderDouble : public dl::IProvider {
 public:
  dl::DlResult registerType(const std::string&, const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult registerType(const std::string&, const dl::Variant&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult getRegisteredType(const std::string&, dl::Variant&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterType(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult registerNode(const std::string&, dl::IProviderNode*) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult registerNode(const char*, dl::IProviderNode*) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterNode(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterNode(const char*) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult setTimeoutNode(dl::IProviderNode*, uint32_t) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult start() override { return startResult; }
  dl::DlResult stop() override { return stopResult; }
  bool isConnected() const override { return true; }
  const dl::Variant* getToken() override { return nullptr; }
  dl::DlResult registerSubscriptionNode(const std::string&, dl::ISubscriptionNode*) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterSubscriptionNode(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult getRegisteredNodePaths(dl::Variant&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult publishEvent(const dl::Variant&, const dl::Variant&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult registerNodeRT(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult unregisterNodeRT(const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult getRejectedNodePaths(dl::Variant&) override { return dl::DL_UNSUPPORTED; }

  dl::DlResult startResult = dl::DL_OK;
  dl::DlResult stopResult = dl::DL_OK;
};

class FactoryDouble : public dl::IDataLayerFactory {
 public:
  dl::IClient* createClient(const std::string&) override { return nullptr; }
  dl::IProvider* createProvider(const std::string& connection) override {
    providerConnection = connection;
    if (!makeProvider) return nullptr;
    auto* provider = new ProviderDouble();
    provider->startResult = providerStart;
    provider->stopResult = providerStop;
    return provider;
  }
  dl::DlResult createMemoryAsync(const std::string&, dl::IProvider*, uint64_t, dl::MemoryType, dl::Variant&,
                                 const MemoryOwnerCallback&) override {
    return dl::DL_UNSUPPORTED;
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner, const std::string& address,
                                dl::IProvider* provider, uint64_t size, dl::MemoryType type, dl::Variant&) override {
    return createMemorySync(owner, address, provider, size, type);
  }
  dl::DlResult createMemoryAsync(const std::string&, dl::IProvider*, uint64_t, dl::MemoryType,
                                 const MemoryOwnerCallback&) override {
    return dl::DL_UNSUPPORTED;
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner, const std::string& address,
                                dl::IProvider* provider, uint64_t size, dl::MemoryType type) override {
    ++creates;
    lastAddress = address;
    lastSize = size;
    lastType = type;
    EXPECT_NE(provider, nullptr);
    if (createResult != dl::DlResult(dl::DL_OK)) return createResult;
    last = std::make_shared<MemoryDouble>(size);
    last->mapResult = mapResult;
    last->accessResult = accessResult;
    memories.push_back(last);
    owner = last;
    return dl::DL_OK;
  }
  dl::DlResult deleteMemoryAsync(std::shared_ptr<dl::IMemoryOwner>&, const MemoryCallback&) override {
    return dl::DL_UNSUPPORTED;
  }
  dl::DlResult deleteMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner) override {
    ++deletes;
    if (owner) owner->destroy();
    owner.reset();
    return dl::DL_OK;
  }
  dl::DlResult openMemory(std::shared_ptr<dl::IMemoryUser>&, const std::string&) override { return dl::DL_UNSUPPORTED; }
  dl::DlResult closeMemory(std::shared_ptr<dl::IMemoryUser>&) override { return dl::DL_UNSUPPORTED; }

  bool makeProvider = true;
  dl::DlResult providerStart = dl::DL_OK;
  dl::DlResult providerStop = dl::DL_OK;
  dl::DlResult createResult = dl::DL_OK;
  dl::DlResult mapResult = dl::DL_OK;     // of the memories created from now on
  dl::DlResult accessResult = dl::DL_OK;  // likewise
  std::vector<std::shared_ptr<MemoryDouble>> memories;
  std::string providerConnection;
  std::shared_ptr<MemoryDouble> last;
  std::string lastAddress;
  uint64_t lastSize = 0;
  dl::MemoryType lastType = dl::MemoryType::Unknown;
  int creates = 0, deletes = 0;
};

class RTInputsTest : public movtest::TracedTest<::testing::Test> {
 protected:
  void SetUp() override {
    movtest::TracedTest<::testing::Test>::SetUp();
    ASSERT_EQ(m_manager.init(&m_factory), RT_INPUTS_OK);
    ASSERT_EQ(m_manager.createInstanceDouble(m_doubles, "motion/axs/X/rt/inputs/double"), RT_INPUTS_OK);
    ASSERT_EQ(m_manager.createInstanceInt64(m_ints, "motion/axs/X/rt/inputs/int64"), RT_INPUTS_OK);
  }
  void TearDown() override {
    m_doubles.reset();
    m_ints.reset();
    EXPECT_EQ(m_manager.deinit(), RT_INPUTS_OK);
    movtest::TracedTest<::testing::Test>::TearDown();
  }

  FactoryDouble m_factory;
  RTInputsMgr m_manager;
  std::unique_ptr<IRTInputs> m_doubles;
  std::unique_ptr<IRTInputs> m_ints;
};

TEST_F(RTInputsTest, SizingCreatesTheMemoryPublishesTheMapAndZeroFills) {
  EXPECT_EQ(m_factory.providerConnection, "inproc:///tmp/datalayer/backend");
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  ASSERT_NE(m_factory.last, nullptr);
  MemoryDouble& memory = *m_factory.last;
  EXPECT_EQ(m_factory.lastSize, 32u);
  EXPECT_EQ(m_factory.lastAddress, "motion/axs/X/rt/inputs/double");
  EXPECT_EQ(m_factory.lastType, dl::MemoryType::Output);
  EXPECT_EQ(memory.bytes, std::vector<uint8_t>(32, 0));
  const auto* map = memory.memoryMap();
  EXPECT_EQ(map->revision(), 1u);
  EXPECT_FALSE(map->disableInputImage());
  ASSERT_EQ(map->variables()->size(), 1u);
  const auto* variable = map->variables()->Get(0);
  EXPECT_EQ(variable->name()->str(), "in");
  EXPECT_EQ(variable->bitoffset(), 0u);
  EXPECT_EQ(variable->bitsize(), 256u);
  EXPECT_EQ(variable->type()->str(), "types/datalayer/array-of-float64");
  EXPECT_EQ(variable->metadata(), nullptr);
  EXPECT_EQ(memory.begins, memory.ends);
  EXPECT_EQ(m_doubles->getArraySize(), 4u);
}

TEST_F(RTInputsTest, ShrinkKeepsTheMemoryAndGrowReplacesIt) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  const auto first = m_factory.last;
  ASSERT_EQ(m_doubles->updateSize(2), RT_INPUTS_OK);
  EXPECT_EQ(m_factory.creates, 1);
  EXPECT_EQ(first->memoryMap()->revision(), 2u);
  EXPECT_EQ(first->memoryMap()->variables()->Get(0)->bitsize(), 128u);
  double value = 0.0;
  EXPECT_EQ(m_doubles->get(2, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(m_doubles->get(1, value), RT_INPUTS_OK);
  // Same size: nothing happens.
  EXPECT_EQ(m_doubles->updateSize(2), RT_INPUTS_OK);
  EXPECT_EQ(first->maps, 2);
  ASSERT_EQ(m_doubles->updateSize(8), RT_INPUTS_OK);
  EXPECT_EQ(m_factory.creates, 2);
  EXPECT_EQ(m_factory.deletes, 1);
  EXPECT_TRUE(first->destroyed);
  EXPECT_EQ(m_factory.last->memoryMap()->revision(), 3u);
  EXPECT_EQ(m_factory.lastSize, 64u);
}

TEST_F(RTInputsTest, ZeroRemovesTheMemoryWithoutAMap) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  const auto memory = m_factory.last;
  ASSERT_EQ(m_doubles->updateSize(0), RT_INPUTS_OK);
  EXPECT_TRUE(memory->destroyed);
  EXPECT_EQ(memory->maps, 1);
  EXPECT_EQ(m_doubles->getArraySize(), 0u);
  double value = 0.0;
  EXPECT_EQ(m_doubles->get(0, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
}

TEST_F(RTInputsTest, ReadsElementsWrittenByAUser) {
  ASSERT_EQ(m_doubles->updateSize(3), RT_INPUTS_OK);
  ASSERT_EQ(m_ints->updateSize(3), RT_INPUTS_OK);
  ASSERT_EQ(m_factory.memories.size(), 2u);
  const double written = 2.5;
  const int64_t number = -77;
  m_factory.memories[0]->write(1, &written);
  m_factory.memories[1]->write(2, &number);
  double value = 0.0;
  int64_t integer = 0;
  EXPECT_EQ(m_doubles->get(1, value), RT_INPUTS_OK);
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(m_ints->get(2, integer), RT_INPUTS_OK);
  EXPECT_EQ(integer, -77);
  EXPECT_EQ(m_ints->get(0, value), RT_INPUTS_WRONG_KIND);
  EXPECT_EQ(m_doubles->get(0, integer), RT_INPUTS_WRONG_KIND);
  EXPECT_EQ(m_doubles->get(3, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(m_factory.memories[1]->memoryMap()->variables()->Get(0)->type()->str(), "types/datalayer/array-of-int64");
}

TEST_F(RTInputsTest, LockingCodesAndOneBracketForManyReads) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  MemoryDouble& memory = *m_factory.last;
  const double values[4] = {1.0, 2.0, 3.0, 4.0};
  for (size_t i = 0; i < 4; ++i) memory.write(i, &values[i]);
  EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_NOT_LOCKED);
  const int begins = memory.begins;
  ASSERT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_OK);
  EXPECT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_ALREADY_LOCKED);
  double sum = 0.0;
  for (uint64_t i = 0; i < 4; ++i) {
    double v = 0.0;
    ASSERT_EQ(m_doubles->get(i, v), RT_INPUTS_OK);
    sum += v;
  }
  EXPECT_EQ(sum, 10.0);
  EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_OK);
  EXPECT_EQ(memory.begins, begins + 1);
  EXPECT_EQ(memory.ends, memory.begins);
  EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_NOT_LOCKED);
}

TEST_F(RTInputsTest, AFailingAccessIsTracedOncePerSizing) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  MemoryDouble& memory = *m_factory.last;
  memory.accessResult = dl::DL_RT_NOTOPEN;
  double value = 0.0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_doubles->get(0, value), RT_INPUTS_DL_FAILED);
  EXPECT_EQ(m_trace.count("Failed to begin access of RT memory with address motion/axs/X/rt/inputs/double. Result: "
                          "DL_RT_NOTOPEN"),
            1u);
  EXPECT_EQ(memory.ends, memory.begins);
  memory.accessResult = dl::DL_OK;
  ASSERT_EQ(m_doubles->updateSize(2), RT_INPUTS_OK);
  memory.accessResult = dl::DL_RT_NOTOPEN;
  EXPECT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_DL_FAILED);
  EXPECT_EQ(m_trace.count("Result: DL_RT_NOTOPEN"), 2u);
}

TEST_F(RTInputsTest, FailuresLeaveTheArrayEmpty) {
  struct Case {
    dl::DlResult create;
    dl::DlResult map;
    dl::DlResult access;
    const char* trace;
  };
  const Case cases[] = {
      {dl::DL_FAILED, dl::DL_OK, dl::DL_OK, "createDLMemory() failed! Result: DL_FAILED, memBufferSize: 16"},
      {dl::DL_OK_NO_CONTENT, dl::DL_OK, dl::DL_OK, "createDLMemory() failed! Result: DL_OK_NO_CONTENT, memBufferSize: 16"},
      {dl::DL_OK, dl::DL_RT_INVALIDMEMORYMAP, dl::DL_OK, "setMemoryMap() failed! dlResult: DL_RT_INVALIDMEMORYMAP"},
      {dl::DL_OK, dl::DL_OK, dl::DL_RT_WRONGREVISON,
       "Failed to begin access of RT memory with address a. Result: DL_RT_WRONGREVISON"},
  };
  for (const Case& c : cases) {
    m_trace.clear();
    std::unique_ptr<IRTInputs> array;
    m_manager.createInstanceDouble(array, "a");
    m_factory.createResult = c.create;
    m_factory.mapResult = c.map;
    m_factory.accessResult = c.access;
    EXPECT_EQ(array->updateSize(2), RT_INPUTS_DL_FAILED) << c.trace;
    EXPECT_EQ(array->getArraySize(), 0u);
    EXPECT_TRUE(m_trace.contains(c.trace, movtest::ERR)) << c.trace;
    double value = 0.0;
    EXPECT_EQ(array->get(0, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
  }
  m_factory.createResult = dl::DL_OK;
  m_factory.mapResult = dl::DL_OK;
  m_factory.accessResult = dl::DL_OK;
}

TEST_F(RTInputsTest, SizesBeyondTheRealTimeLimitAreRefused) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  for (uint64_t size : {uint64_t{0x2000000000000001}, UINT64_MAX, RT_INPUTS_MAX_MEMORY_BYTES / 8 + 1}) {
    EXPECT_EQ(m_doubles->updateSize(size), RT_INPUTS_DL_FAILED) << size;
    EXPECT_EQ(m_doubles->getArraySize(), 0u);
  }
  EXPECT_EQ(m_factory.creates, 1);
  EXPECT_EQ(m_doubles->updateSize(RT_INPUTS_MAX_MEMORY_BYTES / 8), RT_INPUTS_OK);
  EXPECT_EQ(m_factory.lastSize, RT_INPUTS_MAX_MEMORY_BYTES);
}

TEST_F(RTInputsTest, ManagerWithoutFactoryOrProvider) {
  RTInputsMgr bare;
  std::unique_ptr<IRTInputs> array;
  ASSERT_EQ(bare.createInstanceInt64(array, "b"), RT_INPUTS_OK);
  EXPECT_EQ(array->updateSize(2), RT_INPUTS_NO_FACTORY);
  EXPECT_TRUE(m_trace.contains("createDLMemory() failed! DLFactory is not init!", movtest::ERR));
  EXPECT_EQ(bare.deinit(), RT_INPUTS_OK);

  FactoryDouble factory;
  factory.makeProvider = false;
  RTInputsMgr noProvider;
  EXPECT_EQ(noProvider.init(&factory), RT_INPUTS_DL_FAILED);
  EXPECT_TRUE(m_trace.contains("creation of m_provider failed.", movtest::ERR));
  ASSERT_EQ(noProvider.createInstanceDouble(array, "c"), RT_INPUTS_OK);
  EXPECT_EQ(array->updateSize(2), RT_INPUTS_DL_FAILED);
  EXPECT_EQ(factory.creates, 0);
  array.reset();

  factory.makeProvider = true;
  factory.providerStart = dl::DL_FAILED;
  RTInputsMgr refused;
  EXPECT_EQ(refused.init(&factory), RT_INPUTS_DL_FAILED);
  EXPECT_TRUE(m_trace.contains("start of m_provider failed with error 0x80000001.", movtest::ERR));
  EXPECT_EQ(refused.deinit(), RT_INPUTS_OK);

  factory.providerStart = dl::DL_OK;
  factory.providerStop = dl::DL_FAILED;
  {
    RTInputsMgr stopping;
    EXPECT_EQ(stopping.init(&factory), RT_INPUTS_OK);
    EXPECT_EQ(stopping.deinit(), RT_INPUTS_DL_FAILED);
    EXPECT_TRUE(m_trace.contains("stop of m_provider failed with error 0x80000001.", movtest::ERR));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Provider has not been free'd! (logic error)"), std::string::npos);
  EXPECT_NE(err.find("Provider has not been free'd! (logic error)"), std::string::npos);
}

TEST_F(RTInputsTest, DestroyingAnArrayRemovesItsMemory) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  const auto memory = m_factory.last;
  ASSERT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_OK);
  m_doubles.reset();
  EXPECT_TRUE(memory->destroyed);
  EXPECT_EQ(memory->begins, memory->ends);
}

TEST(RTInputsExported, CreatesAManagerWithoutFactory) {
  std::unique_ptr<IRTInputsMgr> manager(createRTInputsMgr());
  ASSERT_NE(manager, nullptr);
  std::unique_ptr<IRTInputs> array;
  EXPECT_EQ(manager->createInstanceDouble(array, "x"), RT_INPUTS_OK);
  EXPECT_EQ(array->getArraySize(), 0u);
}

// The data layer's real-time memory is not there yet: the array reports it.
TEST(RTInputsRealFactory, UnsupportedMemoryIsReportedAsFailure) {
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setGTrace(&trace);
  char pattern[] = "/tmp/movcommon_rt_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  {
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.providerOptions.ackWaitMs = 2000;
    dl::DatalayerSystem system(pattern, options);
    system.start(true);
    RTInputsMgr manager;
    const motion::core::MotionResult initialised = manager.init(system.factory());
    std::unique_ptr<IRTInputs> array;
    manager.createInstanceDouble(array, "motion/rtinputs/test");
    EXPECT_EQ(array->updateSize(4), RT_INPUTS_DL_FAILED);
    EXPECT_EQ(array->getArraySize(), 0u);
    ASSERT_EQ(initialised, RT_INPUTS_OK);
    EXPECT_TRUE(trace.contains("createDLMemory() failed! Result: DL_UNSUPPORTED, memBufferSize: 32", movtest::ERR));
    double value = 0.0;
    EXPECT_EQ(array->get(0, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
    array.reset();
    manager.deinit();
    system.stop();
  }
  std::filesystem::remove_all(pattern);
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
}

}  // namespace
