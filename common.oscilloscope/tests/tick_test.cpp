// The sampling tick over test memories: bit fields, copy rules, the entry
// checks against the memory map, failed accesses, and the memory the real
// data layer cannot open yet.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <new>
#include <thread>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/osci/osci_channel_pool.h"
#include "support/osci_test_support.h"

// Counts the allocations of the thread that asks for them.
namespace {
thread_local bool g_countAllocations = false;
thread_local int g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (g_countAllocations) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace comm::osci;
using namespace osci_test;
using comm::datalayer::VariantType;

// A configuration whose getters wait while a command thread holds it.
class HeldChannelCfg : public OsciChannelCfg {
 public:
  using OsciChannelCfg::OsciChannelCfg;
  std::string getChanRTDevPath() override {
    waitReleased();
    return OsciChannelCfg::getChanRTDevPath();
  }
  ChannelTypeEnum getChanType() override {
    waitReleased();
    return OsciChannelCfg::getChanType();
  }
  void hold() { m_gate = m_released.get_future().share(); }
  void release() { m_released.set_value(); }

 private:
  void waitReleased() {
    if (m_gate.valid()) m_gate.wait();
  }
  std::promise<void> m_released;
  std::shared_future<void> m_gate;
};


class TickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = std::make_shared<OsciChannelPool>(nullptr);
    pool->setDataLayer(&factory);
    pool->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
    RTDeviceMngProbe::setWaits(*ChanPoolProbe::deviceMng(*pool), std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    ChanPoolProbe::setTickClock(*pool, [this] { return ++clock; });
  }
  std::shared_ptr<TestMemoryUser> memory(const std::string& address, size_t size,
                                         const std::vector<VariableSpec>& vars, uint32_t revision = 1) {
    auto user = std::make_shared<TestMemoryUser>(size, makeMemoryMap(vars, revision), revision);
    factory.addMemory(address, user);
    return user;
  }
  OsciResult add(const std::string& source) {
    auto cfg = std::make_shared<OsciChannelCfg>(source, "", source, "", CHANNEL_RT, "");
    return pool->addChan(source, cfg);
  }
  void run(const std::string& source) {
    std::shared_ptr<IOsciChannel> channel;
    ASSERT_EQ(pool->getChannel(source, channel), OSCI_OK);
    channel->startRun();
  }
  OsciRecValue newest(const std::string& source) {
    std::shared_ptr<IOsciChannel> channel;
    pool->getChannel(source, channel);
    auto ring = channel->getRingBuffer();
    return ring->operator[](static_cast<unsigned short>(ring->count() - 1));
  }
  int count(const std::string& source) {
    std::shared_ptr<IOsciChannel> channel;
    pool->getChannel(source, channel);
    return channel->getRingBuffer()->count();
  }
  DiagnosisCapture diag;
  TestFactory factory;
  std::shared_ptr<OsciChannelPool> pool;
  uint64_t clock = 1000;
};

TEST_F(TickTest, BitFieldsByTheirRules) {
  auto mem = memory("rt/a", 16,
                    {{"u16", 16, 16, "types/datalayer/uint16"},
                     {"bit", 13, 1, "types/plc/bit"},
                     {"nib", 32, 4, "types/datalayer/int8"},
                     {"zero", 40, 0, "types/datalayer/int32"},
                     {"f64", 64, 64, "types/datalayer/float64"},
                     {"flag", 48, 8, "types/plc/bool"}});
  // A bool field whose byte holds 2 reads as true: never as a bool of
  // another bit pattern than 0 or 1.
  const uint8_t bytes[] = {0x00, 0x20, 0x05, 0x01, 0xFF, 0x00, 0x02};
  setLe(mem->m_image, 0, bytes, sizeof bytes);
  const double value = -2.5;
  setLe(mem->m_image, 8, &value, sizeof value);
  for (auto name : {"u16", "bit", "nib", "zero", "f64", "flag"}) {
    ASSERT_EQ(add(std::string("rt/a#") + name), OSCI_OK) << name;
    run(std::string("rt/a#") + name);
  }
  pool->writeRTdataTochanRingbuffer();
  EXPECT_EQ(newest("rt/a#u16").getRecVal().getType(), VariantType::UINT16);
  EXPECT_EQ(newest("rt/a#u16").getRecVal().getUint16(), 261);
  EXPECT_EQ(newest("rt/a#bit").getRecVal().getType(), VariantType::BOOL8);
  EXPECT_TRUE(newest("rt/a#bit").getRecVal().getBool8());
  EXPECT_EQ(newest("rt/a#nib").getRecVal().getInt8(), 15);
  EXPECT_EQ(newest("rt/a#zero").getRecVal().getInt32(), 0);
  EXPECT_EQ(newest("rt/a#f64").getRecVal().getFloat64(), -2.5);
  EXPECT_EQ(newest("rt/a#flag").getRecVal().getType(), VariantType::BOOL8);
  EXPECT_EQ(newest("rt/a#flag").getRecVal().getValueWord(), 1u);
  // One timestamp per tick for every channel.
  const uint64_t stamp = newest("rt/a#u16").getTimeCfg().getTimeVal();
  for (auto name : {"bit", "nib", "zero", "f64"}) EXPECT_EQ(newest(std::string("rt/a#") + name).getTimeCfg().getTimeVal(), stamp);
  mem->m_image[1] = 0x00;  // bit 13 clear
  pool->writeRTdataTochanRingbuffer();
  EXPECT_FALSE(newest("rt/a#bit").getRecVal().getBool8());
  EXPECT_GT(newest("rt/a#bit").getTimeCfg().getTimeVal(), stamp);
}

// The tick asks each channel and the device manager on every tick, but
// never for text of their own: that would allocate, and wait for the
// configuration's guard, in the real-time task.
TEST_F(TickTest, TickAllocatesNothing) {
  const std::string address = "motion/axes/axis-with-a-long-name/rt";
  auto mem = memory(address, 16,
                    {{"position-of-the-axis", 0, 64, "types/datalayer/float64"},
                     {"status-word-of-the-axis", 64, 16, "types/datalayer/uint16"},
                     {"enabled", 80, 1, "types/plc/bool"}});
  for (auto name : {"position-of-the-axis", "status-word-of-the-axis", "enabled"}) {
    ASSERT_EQ(add(address + "#" + name), OSCI_OK) << name;
    run(address + "#" + name);
  }
  pool->writeRTdataTochanRingbuffer();
  g_allocations = 0;
  g_countAllocations = true;
  for (int i = 0; i < 50; ++i) pool->writeRTdataTochanRingbuffer();
  g_countAllocations = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_EQ(count(address + "#enabled"), 51);
}

TEST_F(TickTest, TickNeverWaitsForAConfiguration) {
  memory("rt/a", 4, {{"v", 0, 8, "types/datalayer/uint8"}});
  auto cfg = std::make_shared<HeldChannelCfg>("c", "", "rt/a#v", "", CHANNEL_RT, "");
  ASSERT_EQ(pool->addChan("rt/a#v", cfg), OSCI_OK);
  run("rt/a#v");
  cfg->hold();
  auto tick = std::async(std::launch::async, [&] { return pool->writeRTdataTochanRingbuffer(); });
  const bool done = tick.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  cfg->release();
  EXPECT_TRUE(done);
  EXPECT_EQ(tick.get(), OSCI_OK);
  EXPECT_EQ(count("rt/a#v"), 1);
}

// Skipped by the tick: a channel whose configuration has gone, and a
// non-real-time channel whose node address is also an opened memory; the
// other channels of the tick are sampled.
TEST(TickSkips, EmptyConfigurationAndNonRealTimeChannels) {
  DiagnosisCapture diag;
  TestFactory factory;
  auto pool = std::make_shared<OsciChannelPool>(nullptr);
  pool->setDataLayer(&factory);
  pool->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
  RTDeviceMngProbe::setWaits(*ChanPoolProbe::deviceMng(*pool), std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  auto user = std::make_shared<TestMemoryUser>(
      4, makeMemoryMap({{"v", 0, 8, "types/datalayer/uint8"}, {"w", 8, 8, "types/datalayer/uint8"}}, 1), 1);
  user->m_image[0] = 7;
  user->m_image[1] = 9;
  factory.addMemory("rt/a", user);
  for (auto source : {"rt/a#v", "rt/a#w"}) {
    ASSERT_EQ(pool->addChan(source, std::make_shared<OsciChannelCfg>(source, "", source, "", CHANNEL_RT, "")),
              OSCI_OK);
    std::shared_ptr<IOsciChannel> channel;
    pool->getChannel(source, channel);
    channel->startRun();
  }
  auto nrt = std::make_shared<OsciChannel>(std::make_shared<OsciChannelCfg>("n", "", "rt/a", "", CHANNEL_NRT, ""));
  nrt->setRTchanInfo(8, 0, "types/datalayer/uint8");
  nrt->createRingBuffer();
  nrt->incInstCnt();
  ASSERT_EQ(ChanPoolProbe::inject(*pool, "rt/a", nrt), OSCI_OK);
  nrt->startRun();
  ASSERT_TRUE(nrt->getRunState());
  std::shared_ptr<IOsciChannel> gone;
  pool->getChannel("rt/a#w", gone);
  gone->setChanCfg(nullptr);
  pool->writeRTdataTochanRingbuffer();
  std::shared_ptr<IOsciChannel> kept;
  pool->getChannel("rt/a#v", kept);
  ASSERT_EQ(kept->getRingBuffer()->count(), 1);
  EXPECT_EQ(kept->getRingBuffer()->operator[](0).getRecVal().getUint8(), 7);
  EXPECT_EQ(gone->getRingBuffer()->count(), 0);
  EXPECT_EQ(nrt->getRingBuffer()->count(), 0);
}

// Two command threads enter channels of two memories at once: the lists
// the tick walks hold both memories and both channels afterwards.
TEST(TickConcurrentEntry, EveryChannelEnteredAtOnceIsSampled) {
  DiagnosisCapture diag;
  for (int round = 0; round < 100; ++round) {
    TestFactory factory;
    auto pool = std::make_shared<OsciChannelPool>(nullptr);
    pool->setDataLayer(&factory);
    pool->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
    RTDeviceMngProbe::setWaits(*ChanPoolProbe::deviceMng(*pool), std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    const std::vector<std::string> sources = {"rt/a#v", "rt/b#v", "rt/a#w", "rt/b#w"};
    for (auto address : {"rt/a", "rt/b"})
      factory.addMemory(address, std::make_shared<TestMemoryUser>(
                                     4, makeMemoryMap({{"v", 0, 8, "types/datalayer/uint8"},
                                                       {"w", 8, 8, "types/datalayer/uint8"}}, 1), 1));
    std::atomic<int> ready{0};
    auto enter = [&](size_t first) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      for (size_t i = first; i < sources.size(); i += 2)
        ASSERT_EQ(pool->addChan(sources[i], std::make_shared<OsciChannelCfg>(sources[i], "", sources[i], "",
                                                                             CHANNEL_RT, "")),
                  OSCI_OK);
    };
    std::thread a(enter, 0);
    std::thread b(enter, 1);
    a.join();
    b.join();
    for (const auto& source : sources) {
      std::shared_ptr<IOsciChannel> channel;
      ASSERT_EQ(pool->getChannel(source, channel), OSCI_OK);
      channel->startRun();
    }
    pool->writeRTdataTochanRingbuffer();
    for (const auto& source : sources) {
      std::shared_ptr<IOsciChannel> channel;
      pool->getChannel(source, channel);
      ASSERT_EQ(channel->getRingBuffer()->count(), 1) << source << " in round " << round;
    }
  }
}

// Without a clock of its own the tick stamps the wall clock's time.
TEST_F(TickTest, WallClockStampsWithoutAClock) {
  memory("rt/a", 4, {{"v", 0, 8, "types/datalayer/uint8"}});
  ASSERT_EQ(add("rt/a#v"), OSCI_OK);
  run("rt/a#v");
  ChanPoolProbe::setTickClock(*pool, nullptr);
  const uint64_t before = OsciTimeCfg::getFileTimeFromTimespec();
  pool->writeRTdataTochanRingbuffer();
  const uint64_t after = OsciTimeCfg::getFileTimeFromTimespec();
  const uint64_t stamp = newest("rt/a#v").getTimeCfg().getTimeVal();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(ChanPoolProbe::tickTime(*pool), stamp);
}

TEST(CopyBits, NeverReadsPastTheField) {
  // The field is the last byte: no second byte may be read.
  std::vector<uint8_t> source(1, 0xAB);
  uint8_t out[2] = {0xFF, 0xFF};
  const OsciChannelPool pool(nullptr);
  pool.copyBits(out, 0, source.data(), 0, 8);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(out[1], 0xFF);
  uint8_t part[1] = {0};
  pool.copyBits(part, 2, source.data(), 4, 3);
  EXPECT_EQ(part[0], 0x02 << 2);
}

TEST_F(TickTest, EntryRefusals) {
  memory("rt/m", 4,
         {{"str", 0, 8, "types/datalayer/string"},
          {"wide", 0, 64, "types/datalayer/int32"},
          {"out", 24, 16, "types/datalayer/uint16"},
          {"ok", 0, 8, "types/datalayer/uint8"}});
  for (auto name : {"str", "wide", "out", "absent"}) {
    diag.log().clear();
    EXPECT_EQ(add(std::string("rt/m#") + name), ERR_CHANNEL_RT_VARIABLE) << name;
    EXPECT_TRUE(diag.log().has(0x100F0006, 0x0C310722)) << name;
    EXPECT_FALSE(pool->isExistedChan(std::string("rt/m#") + name));
  }
  EXPECT_EQ(add("rt/m#ok"), OSCI_OK);
  // The memory was opened once and stays open for the refused ones.
  OsciRTDevice device;
  ASSERT_EQ(ChanPoolProbe::deviceMng(*pool)->getRTDev("rt/m", device), OSCI_OK);
  EXPECT_EQ(device.consCnt, 1u);
  EXPECT_EQ(device.mapVer, 1u);
}

// The variable is checked against the size the memory tells when the
// channel enters; a memory that cannot tell it has no bits to check.
TEST_F(TickTest, EntryChecksTheSizeTheMemoryTells) {
  auto mem = memory("rt/s", 4, {{"a", 0, 8, "types/datalayer/uint8"}, {"b", 8, 8, "types/datalayer/uint8"}});
  ASSERT_EQ(add("rt/s#a"), OSCI_OK);
  mem->m_failSize = true;
  diag.log().clear();
  EXPECT_EQ(add("rt/s#b"), ERR_CHANNEL_RT_VARIABLE);
  EXPECT_TRUE(diag.log().has(0x100F0006, 0x0C310722));
  EXPECT_FALSE(pool->isExistedChan("rt/s#b"));
  mem->m_failSize = false;
  EXPECT_EQ(add("rt/s#b"), OSCI_OK);
}

TEST_F(TickTest, MapProblemsAtOpen) {
  auto unpublished = memory("rt/late", 4, {{"v", 0, 8, "types/datalayer/uint8"}});
  unpublished->m_mapPublished = false;
  EXPECT_EQ(add("rt/late#v"), ERR_RTMEM_MAP_TIMEOUT);
  EXPECT_TRUE(diag.log().has(0x100F0006, 0x0C310720));
  auto garbage = std::make_shared<TestMemoryUser>(4, comm::datalayer::Variant(), 0);
  garbage->m_map.setFlatbuffers("\x01\x02\x03", 3);
  factory.addMemory("rt/bad", garbage);
  EXPECT_EQ(add("rt/bad#v"), ERR_CHANNEL_RT_OPEN_FAILED);
  EXPECT_FALSE(ChanPoolProbe::deviceMng(*pool)->isExistedDev("rt/bad"));
  EXPECT_EQ(factory.m_closed, 2);
}

TEST_F(TickTest, FailedBeginSkipsItsChannelsAndReports) {
  auto a = memory("rt/a", 4, {{"v", 0, 8, "types/datalayer/uint8"}});
  auto b = memory("rt/b", 4, {{"v", 0, 8, "types/datalayer/uint8"}});
  a->m_image[0] = 7;
  b->m_image[0] = 9;
  ASSERT_EQ(add("rt/a#v"), OSCI_OK);
  ASSERT_EQ(add("rt/b#v"), OSCI_OK);
  run("rt/a#v");
  run("rt/b#v");
  a->m_revision = 2;  // the owner published a new map
  pool->writeRTdataTochanRingbuffer();
  EXPECT_EQ(count("rt/a#v"), 0);
  EXPECT_EQ(count("rt/b#v"), 1);
  // Every memory is ended, also the one whose begin failed.
  EXPECT_EQ(a->m_ended.load(), 1);
  EXPECT_EQ(b->m_ended.load(), 1);
  pool->sendRTdiagnosis();
  auto sent = diag.log().find(0x0C310729);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->mainCode, 0x100F0006u);
  EXPECT_EQ(sent->entity, "Oscilloscope");
  EXPECT_EQ(sent->text, "Real-time memory rt/a could not be accessed; its channels were not sampled");
  diag.log().clear();
  pool->writeRTdataTochanRingbuffer();
  pool->sendRTdiagnosis();  // the same diagnosis is not sent twice in a row
  EXPECT_FALSE(diag.log().has(0x100F0006, 0x0C310729));
}

// Only a memory whose running channels went unsampled is reported; the
// tick reads it through the manager's data pointer look-up.
TEST_F(TickTest, AFailedBeginWithoutRunningChannelsIsNotReported) {
  auto a = memory("rt/a", 4, {{"v", 0, 8, "types/datalayer/uint8"}});
  auto b = memory("rt/b", 4, {{"v", 0, 8, "types/datalayer/uint8"}});
  ASSERT_EQ(add("rt/a#v"), OSCI_OK);
  ASSERT_EQ(add("rt/b#v"), OSCI_OK);
  run("rt/b#v");
  a->m_revision = 2;
  pool->writeRTdataTochanRingbuffer();
  pool->sendRTdiagnosis();
  EXPECT_FALSE(diag.log().has(0x100F0006, 0x0C310729));
  EXPECT_EQ(count("rt/b#v"), 1);
  b->m_revision = 2;
  pool->writeRTdataTochanRingbuffer();
  pool->sendRTdiagnosis();
  auto sent = diag.log().find(0x0C310729);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->text, "Real-time memory rt/b could not be accessed; its channels were not sampled");
}

TEST_F(TickTest, StoppedChannelsAndRemovedChannelsTakeNothing) {
  auto mem = memory("rt/a", 4, {{"v", 0, 8, "types/datalayer/uint8"}, {"w", 8, 8, "types/datalayer/uint8"}});
  ASSERT_EQ(add("rt/a#v"), OSCI_OK);
  ASSERT_EQ(add("rt/a#w"), OSCI_OK);
  run("rt/a#v");
  pool->writeRTdataTochanRingbuffer();
  EXPECT_EQ(count("rt/a#v"), 1);
  EXPECT_EQ(count("rt/a#w"), 0);
  EXPECT_EQ(pool->delChan("rt/a#v"), OSCI_OK);
  EXPECT_FALSE(pool->isExistedChan("rt/a#v"));
  // The memory stays open and is still begun and ended each tick.
  const int ended = mem->m_ended.load();
  pool->writeRTdataTochanRingbuffer();
  EXPECT_EQ(mem->m_ended.load(), ended + 1);
  EXPECT_EQ(pool->delChan("rt/a#v"), ERR_CHANNEL_NOT_EXIST);
}

TEST_F(TickTest, CountsOfSharedChannels) {
  memory("rt/a", 4, {{"v", 0, 8, "types/datalayer/uint8"}, {"w", 8, 8, "types/datalayer/uint8"}});
  ASSERT_EQ(add("rt/a#v"), OSCI_OK);
  ASSERT_EQ(add("rt/a#v"), OSCI_OK);
  ASSERT_EQ(add("rt/a#w"), OSCI_OK);
  std::shared_ptr<IOsciChannel> channel;
  pool->getChannel("rt/a#v", channel);
  EXPECT_EQ(channel->getInstCnt(), 2u);
  OsciRTDevice device;
  ChanPoolProbe::deviceMng(*pool)->getRTDev("rt/a", device);
  EXPECT_EQ(device.consCnt, 2u);
  EXPECT_EQ(factory.m_opened.size(), 1u);
  EXPECT_EQ(pool->delChan("rt/a#v"), OSCI_OK);
  EXPECT_TRUE(pool->isExistedChan("rt/a#v"));
  for (int i = 0; i < 300; ++i) channel->incInstCnt();
  EXPECT_EQ(channel->incInstCnt(), 256u);
}

// Today's data layer cannot open a real-time memory: the entry fails with a
// clear code and diagnosis and nothing is entered.
// A channel of a memory nobody owns: the map never comes, the channel is
// refused with a clear code and the tick goes on.
TEST(TickRealFactory, MissingMemoryIsAClearError) {
  TempDir dir;
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  comm::datalayer::DatalayerSystem system(dir.path(), options);
  system.start(false);
  DiagnosisCapture diag;
  auto pool = std::make_shared<OsciChannelPool>(nullptr);
  pool->setDataLayer(system.factory());
  pool->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
  RTDeviceMngProbe::setWaits(*ChanPoolProbe::deviceMng(*pool), std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  auto cfg = std::make_shared<OsciChannelCfg>("c", "", "motion/rt#x", "", CHANNEL_RT, "");
  EXPECT_EQ(pool->addChan("motion/rt#x", cfg), ERR_RTMEM_MAP_TIMEOUT);
  EXPECT_FALSE(pool->isExistedChan("motion/rt#x"));
  EXPECT_EQ(pool->writeRTdataTochanRingbuffer(), OSCI_OK);
  system.stop(false);
}

// The tick runs in its own thread while commands add and remove channels
// and a reader copies rings.
TEST_F(TickTest, TickWhileCommandsChangeThePool) {
  std::vector<VariableSpec> vars;
  for (int i = 0; i < 8; ++i) vars.push_back({"v" + std::to_string(i), static_cast<uint32_t>(i * 32), 32, "types/datalayer/int32"});
  auto mem = memory("rt/a", 64, vars);
  for (int i = 0; i < 8; ++i) {
    int32_t v = i;
    setLe(mem->m_image, static_cast<size_t>(i) * 4, &v, 4);
  }
  std::atomic<uint64_t> ticks{0};
  ChanPoolProbe::setTickClock(*pool, [&] { return 1000 + ticks.load(); });
  std::atomic<bool> stop{false};
  std::thread tick([&] {
    while (!stop.load()) {
      pool->writeRTdataTochanRingbuffer();
      ticks.fetch_add(1);
    }
  });
  std::thread reader([&] {
    while (!stop.load()) {
      std::vector<OsciRecValue> out;
      pool->readDataFromchanRingbuffer("rt/a#v0", out, 1, true);
      for (auto& v : out) ASSERT_EQ(v.getRecVal().getInt32(), 0);
    }
  });
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 8; ++i) {
      const std::string source = "rt/a#v" + std::to_string(i);
      ASSERT_EQ(add(source), OSCI_OK);
      run(source);
    }
    for (int i = 1; i < 8; ++i) ASSERT_EQ(pool->delChan("rt/a#v" + std::to_string(i)), OSCI_OK);
    if (round < 9) {
      ASSERT_EQ(pool->delChan("rt/a#v0"), OSCI_OK);
    }
  }
  stop.store(true);
  tick.join();
  reader.join();
  EXPECT_GT(ticks.load(), 0u);
}

}  // namespace

namespace {

TEST(Channel, CountsAndTypeField) {
  auto cfg = std::make_shared<OsciChannelCfg>("c", "", "rt/a#v", "", CHANNEL_RT, "");
  OsciChannel channel(cfg);
  EXPECT_EQ(channel.decInstCnt(), 0u);
  channel.startRun();  // no instance holds it: nothing runs
  EXPECT_FALSE(channel.getRunState());
  EXPECT_EQ(channel.incInstCnt(), 1u);
  channel.startRun();
  channel.startRun();  // one instance: the second start is not counted
  EXPECT_TRUE(channel.getRunState());
  channel.stopRun();
  EXPECT_FALSE(channel.getRunState());
  channel.stopRun();
  EXPECT_FALSE(channel.getRunState());
  const std::string longest(127, 't');
  channel.setRTchanInfo(8, 0, longest);
  EXPECT_EQ(channel.getRTsignaltype(), longest);
  channel.setRTchanInfo(8, 0, std::string(300, 'u'));  // never past the field
  EXPECT_EQ(channel.getRTsignaltype().size(), 127u);
}

// Two command threads count one channel up and down at once: no count is
// lost, and the bounds hold.
TEST(Channel, ConcurrentCountsStayExact) {
  auto cfg = std::make_shared<OsciChannelCfg>("c", "", "rt/a#v", "", CHANNEL_RT, "");
  OsciChannel channel(cfg);
  for (int i = 0; i < 10; ++i) channel.incInstCnt();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        channel.incInstCnt();
        channel.decInstCnt();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(channel.getInstCnt(), 10u);
}

// Two command threads that open one memory at once: one record stays, both
// channels are counted, the second user is closed again, and each open is
// reported.
class RendezvousFactory : public TestFactory {
 public:
  DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& user, const std::string& address) override {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_arrived;
      m_arrivals.notify_all();
      m_arrivals.wait(lock, [this] { return m_arrived >= 2; });
    }
    return TestFactory::openMemory(user, address);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrivals;
  int m_arrived = 0;
};

TEST(RTDeviceMng, NoFactoryIsAFailedOpenNotACall) {
  OsciRTDeviceMng manager(nullptr);
  EXPECT_EQ(manager.addDev("rt/a"), ERR_RTMEM_OPEN_FAILED);
  EXPECT_FALSE(manager.isExistedDev("rt/a"));
  EXPECT_EQ(manager.beginRTDevAccess(), OSCI_OK);
  EXPECT_EQ(manager.endRTDevAccess(), OSCI_OK);
}

TEST(RTDeviceMng, TwoOpensAtOnceKeepOneRecordAndReportBoth) {
  TraceCapture trace;
  RendezvousFactory factory;
  factory.addMemory("rt/a", std::make_shared<TestMemoryUser>(
                                4, makeMemoryMap({{"v", 0, 8, "types/datalayer/uint8"}}, 1), 1));
  OsciRTDeviceMng manager(nullptr);
  manager.setDataLayer(&factory);
  RTDeviceMngProbe::setWaits(manager, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  OsciResult results[2] = {ERR_OSCI_FAILED, ERR_OSCI_FAILED};
  std::thread a([&] { results[0] = manager.addDev("rt/a"); });
  std::thread b([&] { results[1] = manager.addDev("rt/a"); });
  a.join();
  b.join();
  EXPECT_EQ(results[0], OSCI_OK);
  EXPECT_EQ(results[1], OSCI_OK);
  OsciRTDevice device;
  ASSERT_EQ(manager.getRTDev("rt/a", device), OSCI_OK);
  // The record of the first open stays as it was made.
  EXPECT_EQ(device.consCnt, 1u);
  EXPECT_TRUE(device.openState);
  EXPECT_EQ(factory.m_closed, 1);
  EXPECT_EQ(trace.count("devUri: rt/a"), 2) << trace.all();
}

// A record's data pointer is the buffer its last begin of access gave; the
// end of the access leaves it, a failed begin empties it.
TEST(RTDeviceMng, TheDataPointerIsTheBufferOfTheLastBegin) {
  TestFactory factory;
  auto memory = std::make_shared<TestMemoryUser>(4, makeMemoryMap({{"v", 0, 8, "types/datalayer/uint8"}}, 1), 1);
  factory.addMemory("rt/a", memory);
  OsciRTDeviceMng manager(nullptr);
  manager.setDataLayer(&factory);
  RTDeviceMngProbe::setWaits(manager, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  ASSERT_EQ(manager.addDev("rt/a"), OSCI_OK);
  OsciRTDevice device;
  ASSERT_EQ(manager.getRTDev("rt/a", device), OSCI_OK);
  EXPECT_EQ(device.dataPtr, nullptr) << "not begun yet";
  ASSERT_EQ(manager.beginRTDevAccess(), OSCI_OK);
  uint8_t* data = nullptr;
  ASSERT_EQ(manager.getRTDevDataPtr("rt/a", data), OSCI_OK);
  EXPECT_EQ(data, memory->m_image.data());
  ASSERT_EQ(manager.endRTDevAccess(), OSCI_OK);
  ASSERT_EQ(manager.getRTDev("rt/a", device), OSCI_OK);
  EXPECT_EQ(device.dataPtr, memory->m_image.data());
  data = nullptr;
  ASSERT_EQ(manager.getRTDevDataPtr("rt/a", data), OSCI_OK);
  EXPECT_EQ(data, memory->m_image.data());
  memory->m_revision = 2;  // the owner published another map
  ASSERT_EQ(manager.beginRTDevAccess(), OSCI_OK);
  ASSERT_EQ(manager.endRTDevAccess(), OSCI_OK);
  ASSERT_EQ(manager.getRTDev("rt/a", device), OSCI_OK);
  EXPECT_EQ(device.dataPtr, nullptr);
}

}  // namespace
