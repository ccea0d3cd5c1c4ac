// The real-time data of an axis end to end: the kernel owns its memory
// through the data layer's factory and a memory user reads the map and the
// values the cycle copied.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/memory_itf.h"
#include "memory_map_generated.h"
#include "testing/axis_with_factory.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/rt/rt_cs_data.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/object_manager.h"
#include "recording_dia.h"
#include "test_axs_cmd.h"

// This program shortens the pause between the memory users' search steps.
namespace comm::datalayer {
// Reaches into the factory for its step time. The member is atomic, so the store needs no lock,
// and relaxed order is enough because no other data is published with it.
struct FactoryTestAccess {
  static void setMemoryUserStep(Factory& factory, uint32_t ms) {
    factory.m_memoryUserStepMs.store(ms, std::memory_order_relaxed);
  }
};
}  // namespace comm::datalayer

using namespace motion::core;
using namespace std::chrono_literals;
namespace dl = comm::datalayer;

namespace {

// Polls every 2 ms until the condition holds or the limit passes. The condition runs many times,
// so it must bear repeating; the last call after the deadline catches a change that fell into the
// final sleep.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return condition();
}

// The two values in the order they lie in the memory: the position at byte 0, the tick at byte 8.
struct Reading {
  double pos = 0.0;
  std::uint64_t tick = 0;
};

// Brackets one read with begin and end. The end is called even when the begin failed, but the
// begin's error is the one returned; out then keeps its old values, so callers must check the
// result before using it.
dl::DlResult readUser(dl::IMemoryUser& user, std::uint32_t revision, Reading& out) {
  std::uint8_t* data = nullptr;
  const dl::DlResult begun = user.beginAccess(data, revision);
  if (begun == dl::DL_OK) {
    std::memcpy(&out.pos, data, sizeof(out.pos));
    // Byte 8 is the bit offset 64 that the test expects in the map. Copying with memcpy avoids
    // relying on the alignment of the byte buffer.
    std::memcpy(&out.tick, data + 8, sizeof(out.tick));
  }
  const dl::DlResult ended = user.endAccess();
  return begun == dl::DL_OK ? ended : begun;
}

TEST(RTDataRealMemory, AMemoryUserReadsTheMapAndTheCopiedValuesOfAnAxis) {
  // Process id and clock ticks make the directory name unique, so runs side by side do not share
  // files.
  const auto base = std::filesystem::path(::testing::TempDir()) /
                    ("movrt_user_" + std::to_string(::getpid()) + "_" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(base);
  dl::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  options.brokerStartDelayMs = 0;
  auto system = std::make_unique<dl::DatalayerSystem>(base.string(), options);
  system->start(true);
  dl::IDataLayerFactory* factory = system->factory();
  ASSERT_NE(factory, nullptr);
  // If the factory is of another type, the step keeps its value and the test still runs.
  if (auto* concrete = dynamic_cast<dl::Factory*>(factory)) {
    dl::FactoryTestAccess::setMemoryUserStep(*concrete, 5);
  }
  {
    // The block ends before the system stops, so everything that was given the factory is gone by
    // then. Inside it, destruction runs in reverse: the record goes before the axis and the
    // manager whose addresses it was given.
    kernel_test::FixedStateMachine stm;
    obj_manager::ObjectManager objects{&stm};
    data_mgr::DataProviderMgr providers;
    cfg::rt::RTDataMgr mgr;
    ASSERT_TRUE(mgr.init(factory, &objects, &providers));
    kernel_test::TestAxsFactory commands;
    testing_support::AxisWithFactory<ObjAxs> axis("X", &stm, &commands, nullptr);
    ASSERT_EQ(axis.init({}, nullptr, nullptr, nullptr), 0x140000u);
    ASSERT_TRUE(axis.getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
    cfg::rt::RTData<IObj> record;
    ASSERT_TRUE(record.init(&axis, &mgr));
    ASSERT_TRUE(record.setRTData({"state/values/ipo/pos", "state/diag/exec-tick"}));
    // The axis is set to millimetres above, so the user must see 0.125 * 1000 = 125.
    axis.getData()->setIpoPos(0.125);
    ASSERT_TRUE(record.copy());

    std::shared_ptr<dl::IMemoryUser> user;
    ASSERT_EQ(factory->openMemory(user, "motion/axs/X/realtime-data/input"), dl::DlResult(dl::DL_OK));
    dl::Variant map;
    // Opening answers success before the map can be read, so the map is polled for.
    ASSERT_TRUE(eventually([&] { return user->getMemoryMap(map) == dl::DlResult(dl::DL_OK); }));
    // GetRoot checks nothing, so the buffer is verified before any field is followed. The null
    // argument means that no file identifier is asked for.
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(map.getData()), map.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::MemoryMap>(nullptr));
    // root points into the buffer held by map, so map must stay alive and unchanged as long as
    // root is used.
    const auto* root = flatbuffers::GetRoot<dl::MemoryMap>(map.getData());
    EXPECT_EQ(root->revision(), cfg::rt::memoryMapRevision(record.getActiveRTData()));
    ASSERT_NE(root->variables(), nullptr);
    ASSERT_EQ(root->variables()->size(), 2u);
    // The tick was selected second but comes first here, as "state/diag" sorts before
    // "state/values". The offsets still put the position first: its 8 bytes fill bits 0 to 63 and
    // the tick starts at 64.
    EXPECT_EQ(root->variables()->Get(0)->name()->str(), "state/diag/exec-tick");
    EXPECT_EQ(root->variables()->Get(0)->bitoffset(), 64u);
    EXPECT_EQ(root->variables()->Get(1)->name()->str(), "state/values/ipo/pos");
    EXPECT_EQ(root->variables()->Get(1)->bitoffset(), 0u);

    Reading r;
    ASSERT_TRUE(eventually([&] { return readUser(*user, root->revision(), r) == dl::DlResult(dl::DL_OK); }));
    EXPECT_DOUBLE_EQ(r.pos, 125.0) << "in the axis' unit";
    EXPECT_EQ(r.tick, axis.getExecTick());
    // Every cycle's copy reaches the user.
    axis.getData()->setIpoPos(-0.5);
    // Once access has worked, no polling is needed: the next read must already give -0.5 * 1000 =
    // -500.
    ASSERT_TRUE(record.copy());
    ASSERT_EQ(readUser(*user, root->revision(), r), dl::DlResult(dl::DL_OK));
    EXPECT_DOUBLE_EQ(r.pos, -500.0);

    // A cleared selection takes the memory away from the user.
    const std::uint32_t revision = root->revision();
    record.clearRTData();
    // Polled, since the user may lose the memory some time after the clearing returns. Which error
    // it gets is left open.
    EXPECT_TRUE(eventually([&] { return readUser(*user, revision, r) != dl::DlResult(dl::DL_OK); }));
    factory->closeMemory(user);
    mgr.stop();
  }
  system->stop(false);
  system.reset();
  // Removed only after the system that was given this directory has been stopped and destroyed.
  std::filesystem::remove_all(base);
}

// The cyclic status record of a kernel axis: the axis' own cycle step
// produces it and reports the axis, the copy writes it, and a memory user
// finds it through the map by the axis' name.
TEST(RTDataRealMemory, AMemoryUserReadsTheCyclicStatusRecordTheAxisProduced) {
  const auto base = std::filesystem::path(::testing::TempDir()) /
                    ("movrt_csd_" + std::to_string(::getpid()) + "_" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(base);
  dl::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  options.brokerStartDelayMs = 0;
  auto system = std::make_unique<dl::DatalayerSystem>(base.string(), options);
  system->start(true);
  dl::IDataLayerFactory* factory = system->factory();
  ASSERT_NE(factory, nullptr);
  if (auto* concrete = dynamic_cast<dl::Factory*>(factory)) {
    dl::FactoryTestAccess::setMemoryUserStep(*concrete, 5);
  }
  {
    kernel_test::FixedStateMachine stm;
    obj_manager::ObjectManager objects{&stm};
    data_mgr::DataProviderMgr providers;
    cfg::rt::RTDataMgr mgr;
    ASSERT_TRUE(mgr.init(factory, &objects, &providers));
    kernel_test::TestAxsFactory commands;
    testing_support::AxisWithFactory<ObjAxs> axis("X", &stm, &commands, nullptr);
    ASSERT_EQ(axis.init({}, nullptr, nullptr, nullptr), 0x140000u);
    ASSERT_TRUE(axis.getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
    // Switched on before the record is set up and collected; the end of the test switches it off
    // again.
    ASSERT_TRUE(axis.getAxsCfg()->setRTStateProviderEnabledRemanent(true));
    cfg::rt::RTCSData csd;
    int token = 0;
    // Only the address serves as a non-null system pointer. No ISystem lies behind it, so nothing
    // this test reaches may call through it.
    ASSERT_TRUE(csd.init(reinterpret_cast<ISystem*>(&token), &mgr));
    // The name given here becomes the prefix of the map's keys, as in "X/ActualPos", and the axis
    // is added before the memory is created.
    ASSERT_TRUE(csd.setRTCyclicStatusDataVariable("X", &axis));
    ASSERT_TRUE(csd.createMemoryRTForCyclicStatusData());

    axis.getData()->setActualPos(0.25);
    axis.getData()->setHomed(true);
    axis.collectRTCSData();
    ASSERT_TRUE(csd.copyRTCSData());

    std::shared_ptr<dl::IMemoryUser> user;
    ASSERT_EQ(factory->openMemory(user, "motion/realtime/cyclicStatusData"), dl::DlResult(dl::DL_OK));
    dl::Variant map;
    ASSERT_TRUE(eventually([&] { return user->getMemoryMap(map) == dl::DlResult(dl::DL_OK); }));
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(map.getData()), map.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::MemoryMap>(nullptr));
    const auto* root = flatbuffers::GetRoot<dl::MemoryMap>(map.getData());
    ASSERT_NE(root->variables(), nullptr);
    ASSERT_EQ(root->variables()->size(), 21u);
    // LookupByKey is a binary search, so it relies on the variables being sorted by name; it
    // returns null for a missing key, which is checked before the offsets are used.
    const auto* pos = root->variables()->LookupByKey("X/ActualPos");
    const auto* valid = root->variables()->LookupByKey("X/DataValid");
    const auto* homed = root->variables()->LookupByKey("X/Homed");
    ASSERT_TRUE(pos != nullptr && valid != nullptr && homed != nullptr);

    struct Csd {
      double pos = 0.0;
      std::uint8_t valid = 0;
      std::uint8_t homed = 0;
    };
    // Takes each offset from the map instead of assuming a layout. Dividing by 8 turns bits into
    // bytes, so bit offset 64 means byte 8; this holds only for variables that start on a byte
    // boundary.
    auto read = [&](Csd& out) {
      std::uint8_t* data = nullptr;
      const dl::DlResult begun = user->beginAccess(data, root->revision());
      if (begun == dl::DL_OK) {
        std::memcpy(&out.pos, data + pos->bitoffset() / 8, sizeof(out.pos));
        out.valid = data[valid->bitoffset() / 8];
        out.homed = data[homed->bitoffset() / 8];
      }
      const dl::DlResult ended = user->endAccess();
      return begun == dl::DL_OK && ended == dl::DL_OK;
    };
    Csd r;
    ASSERT_TRUE(eventually([&] { return read(r); }));
    // 0.25 * 1000 = 250 in millimetres.
    EXPECT_DOUBLE_EQ(r.pos, 250.0) << "in the axis' unit";
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.homed, 1);

    // Switched off, the next cycle writes the record once as zeros.
    ASSERT_TRUE(axis.getAxsCfg()->setRTStateProviderEnabledRemanent(false));
    // The switch shows in the memory only after another collect and copy.
    axis.collectRTCSData();
    ASSERT_TRUE(csd.copyRTCSData());
    // The memory stays readable under the same revision; DataValid at 0 is what tells these zeros
    // from a real position of 0.
    ASSERT_TRUE(read(r));
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.pos, 0.0);

    factory->closeMemory(user);
    // The record gives up its memory while the manager is still running.
    ASSERT_TRUE(csd.clearRTCSDData());
    mgr.stop();
  }
  system->stop(false);
  system.reset();
  std::filesystem::remove_all(base);
}

}  // namespace
