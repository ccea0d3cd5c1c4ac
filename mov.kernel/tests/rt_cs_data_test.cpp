// Cyclic status data against a memory double: the 46-byte records at their
// offsets, the memory map of 21 variables per axis, copying only the axes
// that reported, nothing without a memory, bounded begin-failure traces.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "testing/alloc_counter.h"
#include "trace_recorder.h"
#include "memory_map_generated.h"
#include "motion/core/cfg/rt/rt_cs_data.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_axs.h"
#include "recording_dia.h"
#include "rt_memory_doubles.h"
#include "test_axs_cmd.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;
using namespace motion::core::cfg::rt;
using rtdouble::FactoryDouble;

namespace {

class DataAxis : public IObjAxs {
 public:
  explicit DataAxis(std::uint8_t fill) : m_data(m_err) {
    data::CSDataAxisValue value;
    std::memset(value.bytes, fill, sizeof(value.bytes));
    m_data.setRTCSDataValue(value);
  }
  IObj* toIObj() override { return nullptr; }
  data::IAxsData* getData() override { return &m_data; }
  cfg::IAxsCfg* getAxsCfg() override { return nullptr; }

 private:
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
  data::AxsData m_data;
};

class NoDataAxis : public IObjAxs {
 public:
  IObj* toIObj() override { return nullptr; }
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return nullptr; }
};

class RTCSDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mgr.init(&factory, &objects, &providers));
    ASSERT_TRUE(record.init(reinterpret_cast<ISystem*>(&token), &mgr));
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    DebugTrace::setGTrace(&trace);
  }
  // The copy list is the process's: a copy empties it for the next test.
  void TearDown() override {
    record.copyRTCSData();
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  }
  movtest::TraceRecorder trace;
  int token = 0;
  FactoryDouble factory;
  data_mgr::DataProviderMgr providers;
  kernel_test::FixedStateMachine stm;
  obj_manager::ObjectManager objects{&stm};
  RTDataMgr mgr;
  RTCSData record;
  DataAxis x1{0x11};
  DataAxis x2{0x22};
};

TEST_F(RTCSDataTest, RecordsFollowEachOtherAndTheMapNamesEveryField) {
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X1", &x1));
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X2", &x2));
  EXPECT_EQ(x2.getData()->getRTCSDataOffset(), 46u);
  ASSERT_TRUE(record.createMemoryRTForCyclicStatusData());
  EXPECT_EQ(factory.lastAddress, "motion/realtime/cyclicStatusData");
  ASSERT_EQ(factory.memory->bytes.size(), 92u);
  EXPECT_TRUE(record.getDirtyFlag());

  const auto* map = flatbuffers::GetRoot<comm::datalayer::MemoryMap>(factory.memory->map.getData());
  EXPECT_EQ(map->revision(), memoryMapRevision({"motion/realtime/cyclicStatusData"}));
  ASSERT_NE(map->variables(), nullptr);
  ASSERT_EQ(map->variables()->size(), 42u);
  const auto* pos2 = map->variables()->LookupByKey("X2/ActualPos");
  ASSERT_NE(pos2, nullptr);
  EXPECT_EQ(pos2->bitoffset(), 46u * 8);
  const auto* word = map->variables()->LookupByKey("X1/DriveStatusWord");
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->bitoffset(), 28u * 8);
  EXPECT_EQ(word->bitsize(), 16u);
  EXPECT_EQ(word->type()->str(), "types/datalayer/uint16");
  const auto* last = map->variables()->LookupByKey("X2/TorqueCtrlNegVelLim");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->bitoffset(), (46u + 45u) * 8);

  // Only the axis that reported in this cycle is copied.
  RTCSData::addAxsObjToRTCSDataCopyVector(&x2);
  ASSERT_TRUE(record.copyRTCSData());
  EXPECT_EQ(factory.memory->bytes[0], 0xAA) << "X1 untouched";
  EXPECT_EQ(factory.memory->bytes[46], 0x22);
  EXPECT_EQ(factory.memory->bytes[91], 0x22);
  EXPECT_EQ(factory.memory->lastRevision, map->revision());
  RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
  ASSERT_TRUE(record.copyRTCSData());
  EXPECT_EQ(factory.memory->bytes[45], 0x11);
  EXPECT_TRUE(record.copyRTCSData()) << "nothing reported: nothing to do";
  EXPECT_EQ(factory.memory->begins, 2);
}

TEST_F(RTCSDataTest, AnAxisWithItsProviderEnabledReportsItsRecordEachCycle) {
  kernel_test::TestAxsFactory commands;
  testing_support::AxisWithFactory<ObjAxs> axis("R1", &stm, &commands, nullptr);
  ASSERT_EQ(axis.init({}, nullptr, nullptr, nullptr), 0x140000u);
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("R1", &axis));
  ASSERT_TRUE(record.createMemoryRTForCyclicStatusData());
  std::memset(factory.memory->bytes.data(), 0xAA, factory.memory->bytes.size());
  // Disabled (both switches off): one empty record, then nothing.
  axis.getData()->setActualPos(0.5);
  axis.collectRTCSData();
  ASSERT_TRUE(record.copyRTCSData());
  EXPECT_EQ(factory.memory->bytes[30], 0) << "the first disabled cycle writes zeros once";
  std::memset(factory.memory->bytes.data(), 0xAA, factory.memory->bytes.size());
  axis.collectRTCSData();
  ASSERT_TRUE(record.copyRTCSData());
  EXPECT_EQ(factory.memory->bytes[30], 0xAA) << "not reported again";
  // The run-time switch of the data interface, or the remanent one.
  for (const bool remanent : {false, true}) {
    axis.getData()->setRTStateProviderEnabled(!remanent);
    ASSERT_TRUE(axis.getAxsCfg()->setRTStateProviderEnabledRemanent(remanent));
    std::memset(factory.memory->bytes.data(), 0xAA, factory.memory->bytes.size());
    axis.collectRTCSData();
    EXPECT_TRUE(axis.isRTStateCopyEnabled());
    ASSERT_TRUE(record.copyRTCSData());
    EXPECT_EQ(factory.memory->bytes[30], 1) << "the record's constant byte, remanent " << remanent;
  }
}

// A value that is no number is in no window, and testing it raises no
// floating-point flag in the cycle.
TEST_F(RTCSDataTest, AnActualValueThatIsNoNumberIsInNoWindow) {
  kernel_test::TestAxsFactory commands;
  testing_support::AxisWithFactory<ObjAxs> axis("R1", &stm, &commands, nullptr);
  ASSERT_EQ(axis.init({}, nullptr, nullptr, nullptr), 0x140000u);
  axis.getData()->setRTStateProviderEnabled(true);
  axis.getData()->setActualVel(std::nan(""));
  axis.getData()->setActualTrq(std::nan(""));
  std::feclearexcept(FE_ALL_EXCEPT);
  axis.collectRTCSData();
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0) << "invalid flag raised";
  const data::CSDataAxisValue rec = axis.getData()->getRTCSDataValue();
  EXPECT_EQ(rec.bytes[30], 1) << "DataValid";
  EXPECT_EQ(rec.bytes[32], 0) << "Standstill";
  EXPECT_EQ(rec.bytes[39], 0) << "InVelocity";
  EXPECT_EQ(rec.bytes[40], 0) << "InTorque";
}

// Without a window (-1) the values must be equal, in every window test (as
// with a window of 0); with the default windows the window decides, its
// edge inside.
TEST_F(RTCSDataTest, WindowTestsWithAndWithoutAWindow) {
  struct Case {
    const char* what;
    bool windows;  // false: every window -1
    double vel, cmdVel, trq, cmdTrq, target, pos;
    std::uint8_t standstill, inPos, inVel, inTrq;
    double modulo;  // 0: not a modulo axis
  } cases[] = {
      {"all equal", false, 0.0, 0.0, 2.0, 2.0, 1.0, 1.0, 1, 1, 1, 1, 0.0},
      {"tiny velocity", false, 1e-300, 1e-300, 2.0, 2.0, 1.0, 1.0, 0, 1, 1, 1, 0.0},
      // Without a window (-1), as with a window of 0, only a zero difference
      // counts: values one rounding of the last bit apart are not equal.
      {"rounding apart", false, 1.0, 1.0 + 2.220446049250313e-16, 5.0, 5.0 * (1.0 + 2.220446049250313e-16), 1.0,
       1.0 + 2.220446049250313e-16, 0, 0, 0, 0, 0.0},
      {"more than rounding apart", false, 1.0, 1.0 + 1e-12, 5.0, 5.0 + 1e-11, 1.0, 1.0 + 1e-12, 0, 0, 0, 0, 0.0},
      {"inside the default windows", true, 0.0001, 0.0001, 2.0, 12.0, 1.0, 1.0 + 5e-6, 1, 1, 1, 1, 0.0},
      {"outside the default windows", true, 0.0002, 0.0, 2.0, 12.5, 1.0, 1.1, 0, 0, 0, 0, 0.0},
      {"target reduced to the modulo range", true, 0.0, 0.0, 2.0, 2.0, 370.0, 10.0, 1, 1, 1, 1, 360.0},
      // An infinite target is in no position and is not reduced.
      {"infinite target on a modulo axis", true, 0.0, 0.0, 2.0, 2.0, std::numeric_limits<double>::infinity(), 10.0,
       1, 0, 1, 1, 360.0},
      // An infinite value equals nothing: inf - inf is no number.
      {"infinite values without a window", false, std::numeric_limits<double>::infinity(),
       std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 2.0,
       std::numeric_limits<double>::infinity(), 1.0, 0, 0, 0, 0, 0.0},
  };
  for (const Case& c : cases)
  for (const double none : {-1.0, 0.0}) {  // a window of 0 behaves as none
    if (c.windows && none == 0.0) continue;
    kernel_test::TestAxsFactory commands;
    testing_support::AxisWithFactory<ObjAxs> axis("R1", &stm, &commands, nullptr);
    ASSERT_EQ(axis.init({}, nullptr, nullptr, nullptr), 0x140000u);
    if (!c.windows) axis.getAxsCfg()->setWindowsForCyclicStatusDataCfg({none, none, none, none});
    if (c.modulo > 0.0) {
      ASSERT_TRUE(axis.getAxsCfg()->setAxisModulo(true)) << c.what;
      ASSERT_TRUE(axis.getAxsCfg()->setAxisModuloValue(c.modulo)) << c.what;
    }
    axis.getData()->setRTStateProviderEnabled(true);
    axis.getData()->setActualVel(c.vel);
    axis.getData()->setActiveCmdVel(c.cmdVel);
    axis.getData()->setActualTrq(c.trq);
    axis.getData()->setActiveCmdTrq(c.cmdTrq);
    axis.getData()->setAbsTargetPos(c.target);
    axis.getData()->setActualPos(c.pos);
    std::feclearexcept(FE_ALL_EXCEPT);
    axis.collectRTCSData();
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << c.what;
    const data::CSDataAxisValue rec = axis.getData()->getRTCSDataValue();
    EXPECT_EQ(rec.bytes[32], c.standstill) << c.what << " " << none << ": Standstill";
    EXPECT_EQ(rec.bytes[38], c.inPos) << c.what << " " << none << ": InPosition";
    EXPECT_EQ(rec.bytes[39], c.inVel) << c.what << " " << none << ": InVelocity";
    EXPECT_EQ(rec.bytes[40], c.inTrq) << c.what << " " << none << ": InTorque";
  }
}

// The cycle fills the copy list, each registered axis reporting once per
// cycle: the room the boot reserved holds them, so no cycle allocates, and
// every report is copied, also one beyond that room.
TEST_F(RTCSDataTest, CyclesOfTheRegisteredAxesNeverAllocate) {
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X1", &x1));
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X2", &x2));
  ASSERT_TRUE(record.createMemoryRTForCyclicStatusData());
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::memset(factory.memory->bytes.data(), 0xAA, factory.memory->bytes.size());
    const std::uint64_t before = testing_support::threadAllocationCount();
    RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
    RTCSData::addAxsObjToRTCSDataCopyVector(&x2);
    EXPECT_EQ(testing_support::threadAllocationCount() - before, 0u) << "cycle " << cycle << " allocated";
    ASSERT_TRUE(record.copyRTCSData());
    EXPECT_EQ(factory.memory->bytes[0], 0x11) << cycle;
    EXPECT_EQ(factory.memory->bytes[46], 0x22) << cycle;
  }
  // Reports beyond the reserved room are appended, not dropped.
  std::memset(factory.memory->bytes.data(), 0xAA, factory.memory->bytes.size());
  for (int i = 0; i < 7; ++i) RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
  RTCSData::addAxsObjToRTCSDataCopyVector(&x2);
  ASSERT_TRUE(record.copyRTCSData());
  EXPECT_EQ(factory.memory->bytes[46], 0x22) << "the last report was dropped";
}

TEST_F(RTCSDataTest, WithoutMemoryTheCycleWritesNothing) {
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X1", &x1));
  RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
  EXPECT_FALSE(record.copyRTCSData());
  factory.refuse = true;
  EXPECT_FALSE(record.createMemoryRTForCyclicStatusData());
  RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
  EXPECT_FALSE(record.copyRTCSData()) << "no memory was created";
  EXPECT_FALSE(record.setRTCyclicStatusDataVariable("NoData", nullptr));
  NoDataAxis bare;
  EXPECT_FALSE(record.setRTCyclicStatusDataVariable("Bare", &bare));
}

// A data layer that answers success without handing out what it reports:
// no memory after its creation, or no buffer after a begin of access. The
// copy then writes nowhere and fails instead of writing through null.
TEST_F(RTCSDataTest, ASuccessWithoutMemoryOrBufferIsAFailure) {
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X1", &x1));
  factory.noOwner = true;
  EXPECT_FALSE(record.createMemoryRTForCyclicStatusData());
  EXPECT_FALSE(record.getDirtyFlag());
  RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
  EXPECT_FALSE(record.copyRTCSData()) << "no memory to copy into";
  factory.noOwner = false;

  ASSERT_TRUE(record.clearRTCSDData());
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X1", &x1));
  ASSERT_TRUE(record.createMemoryRTForCyclicStatusData());
  factory.memory->nullBuffer = true;
  RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
  EXPECT_FALSE(record.copyRTCSData());
  EXPECT_EQ(factory.memory->ends, 0) << "no access was begun";
  EXPECT_EQ(trace.count("Failed to begin access of RT cyclic status data memory."), 1u);
  factory.memory->nullBuffer = false;
  RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
  ASSERT_TRUE(record.copyRTCSData());
  EXPECT_EQ(factory.memory->bytes[0], 0x11);
}

TEST_F(RTCSDataTest, BeginFailuresAreTracedAtMostFiveTimes) {
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X1", &x1));
  ASSERT_TRUE(record.createMemoryRTForCyclicStatusData());
  factory.memory->failBegin = true;
  const std::string text = "Failed to begin access of RT cyclic status data memory.";
  for (int i = 0; i < 7; ++i) {
    RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
    EXPECT_FALSE(record.copyRTCSData());
  }
  EXPECT_EQ(trace.count(text), 5u);
  EXPECT_TRUE(trace.contains("Count: 5 of max. 5"));
  for (const auto& line : trace.lines()) {
    if (line.text.find(text) != std::string::npos) {
      EXPECT_EQ(line.file, "rt_cs_data");
    }
  }
  ASSERT_TRUE(record.clearRTCSDData());
  EXPECT_EQ(factory.deletes, 1);
  ASSERT_TRUE(record.setRTCyclicStatusDataVariable("X1", &x1));
  ASSERT_TRUE(record.createMemoryRTForCyclicStatusData());
  factory.memory->failBegin = true;
  RTCSData::addAxsObjToRTCSDataCopyVector(&x1);
  EXPECT_FALSE(record.copyRTCSData());
  EXPECT_EQ(trace.count(text), 5u) << "never reset";
}

}  // namespace
