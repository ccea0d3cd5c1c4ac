// Kernel state that one thread changes while others read it: the
// extension registrations growing while the data layer saves and reads
// flags, command frames renumbered by the preparation while the cycle
// walks them, and a slave's master slots removed while the cycle reads
// them. Each test overlaps a bounded writer with a reader and checks what
// the reader sees; under ThreadSanitizer a plain field shows as a race.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/data/override_data.h"
#include "motion/core/look_ahead.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/i_state_machine.h"
#include "test_axs_cmd.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;

namespace {

// The writer starts only once the reader runs, so the two overlap.
void waitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::yield();
}

struct NumberPart : cfg::IExtCfgBase {
  explicit NumberPart(std::uint64_t n) : number(n) {}
  std::uint64_t number;
  std::atomic<bool> dirty{true};
  bool getDirtyFlag() const override { return dirty.load(); }
  void clearDirtyFlag() override { dirty.store(false); }
  cfg::IExtCfgBase& operator=(const cfg::IExtCfgBase&) override { return *this; }
};

// A system creator, as an extension starting late registers it; its part
// carries the handle it belongs to.
std::uint64_t registerLate(cfg::ExtCfgMgr& mgr, std::uint64_t expected) {
  return mgr.registerCfgCreator(
      [expected](ISystem*) { return std::unique_ptr<cfg::IExtCfgBase>(std::make_unique<NumberPart>(expected)); },
      [](ISystem*, cfg::IExtCfgBase* part, dia::IDia*) { return part != nullptr; },
      [](cfg::IExtCfgBase*, ISystem&, dia::IDia&, const cfg::Variant&) { return cfg::EXT_CFG_OK; },
      [](cfg::IExtCfgBase*, ISystem&, dia::IDia&, const cfg::Variant&) { return cfg::EXT_CFG_OK; });
}

}  // namespace

// A system configuration, once built, keeps the parts it was built with
// while extensions starting late register further creators; a
// configuration built afterwards has a part for every one of them.
TEST(SharedStateThreads, SystemPartsWalkedWhileLateExtensionsRegister) {
  constexpr std::uint64_t kParts = 300;
  cfg::ExtCfgMgr mgr;
  cfg::SysCfg sysCfg(nullptr);
  ASSERT_EQ(registerLate(mgr, 0), 0u);
  std::unique_ptr<cfg::IExtCfg> first = mgr.createExtCfg(static_cast<ISystem*>(nullptr));
  sysCfg.setExtCfg(first);
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread extensions([&] {
    waitFor(reading);
    for (std::uint64_t h = 1; h < kParts; ++h) {
      ASSERT_EQ(registerLate(mgr, h), h);
    }
    done = true;
  });
  do {
    reading = true;
    cfg::IExtCfg* ext = sysCfg.getExtCfg();
    ASSERT_NE(ext, nullptr);
    (void)sysCfg.getDirtyFlag();
    sysCfg.clearDirtyFlag();
    EXPECT_TRUE(ext->validate(static_cast<ISystem*>(nullptr), nullptr));
    const auto* part = dynamic_cast<const NumberPart*>(ext->get(0));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->number, 0u);
    EXPECT_EQ(ext->get(1), nullptr) << "built before the late registrations";
  } while (!done.load());
  extensions.join();
  std::unique_ptr<cfg::IExtCfg> later = mgr.createExtCfg(static_cast<ISystem*>(nullptr));
  for (std::uint64_t h = 0; h < kParts; ++h) {
    const auto* part = dynamic_cast<const NumberPart*>(later->get(h));
    ASSERT_NE(part, nullptr) << h;
    EXPECT_EQ(part->number, h);
  }
  EXPECT_EQ(later->get(kParts), nullptr);
  EXPECT_EQ(sysCfg.getExtCfg()->get(1), nullptr);
  for (std::uint64_t h = 0; h < kParts; ++h) EXPECT_TRUE(mgr.unregisterCfgCreator(h));
}

// An extension starting late registers its axis part while a node thread
// builds the sub-tables of an axis configuration read.
TEST(SharedStateThreads, SubTablesBuiltWhileALateExtensionRegisters) {
  constexpr std::uint64_t kRegistrations = 300;
  cfg::ExtCfgMgr mgr;
  const std::string pattern = "motion/axs/*/cfg";
  auto registerOne = [&] {
    return mgr.registerCfgCreator(
        ObjectType::Axis, [](IObj*) { return std::unique_ptr<cfg::IExtCfgBase>(); },
        [](IObj*, cfg::IExtCfgBase*, dia::IDia*) { return true; }, pattern,
        [](const std::string&, const std::string&, flatbuffers::FlatBufferBuilder&, const void*,
           flatbuffers::Offset<void>&, const cfg::IExtCfgBase*, const cfg::ReplyFct&) { return cfg::DlResult(0); },
        [](void*, flatbuffers::Offset<void>) { return cfg::DlResult(0); },
        [](const std::string&, const std::string&, const void*, cfg::IExtCfgBase*, const cfg::ReplyFct&) {
          return cfg::DlResult(0);
        });
  };
  ASSERT_EQ(registerOne(), 0u);
  std::atomic<bool> done{false};
  std::thread extension([&] {
    for (std::uint64_t h = 1; h < kRegistrations; ++h) {
      ASSERT_EQ(registerOne(), h);
    }
    done = true;
  });
  std::size_t last = 0;
  do {
    flatbuffers::FlatBufferBuilder builder;
    cfg::ExtCfgOffsets offsets;
    ASSERT_EQ(static_cast<std::uint32_t>(
                  mgr.buildSubFBSFromCfg("motion/axs/a/cfg", pattern, builder, nullptr, offsets, nullptr, {})),
              0u);
    ASSERT_GE(offsets.offsets.size(), last) << "a registration never goes";
    last = offsets.offsets.size();
    for (std::size_t i = 0; i < offsets.offsets.size(); ++i) {
      ASSERT_EQ(offsets.offsets[i].handle, i);
    }
  } while (!done.load());
  extension.join();
  for (std::uint64_t h = 0; h < kRegistrations; ++h) EXPECT_TRUE(mgr.unregisterCfgCreator(ObjectType::Axis, h));
}

// Insertion gives a linked parent a new sub id and the inserted frame its
// other parent's id while the cycle follows the links and reads both.
TEST(SharedStateThreads, FrameIdsReadWhileThePreparationRenumbersThem) {
  constexpr int kRounds = 20000;
  cmd::CmdFrame oldest;
  cmd::CmdFrame parent;
  cmd::CmdFrame inserted;
  oldest.setPrev(&parent);
  parent.setNext(&oldest);
  parent.setPrev(&inserted);
  inserted.setNext(&parent);
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread preparation([&] {
    waitFor(reading);
    for (int round = 1; round <= kRounds; ++round) {
      parent.setSubId(static_cast<std::uint64_t>(round) * 2);
      inserted.setSubId(static_cast<std::uint64_t>(round) * 2 + 1);
      inserted.setOtherParentCmdId(static_cast<std::uint64_t>(round));
    }
    done = true;
  });
  do {
    reading = true;
    for (cmd::ICmdFrame* f = &oldest; f != nullptr; f = f->getPrev()) {
      const std::uint64_t sub = f->getSubId();
      EXPECT_LE(sub, static_cast<std::uint64_t>(kRounds) * 2 + 1);
      EXPECT_LE(f->getOtherParentCmdId(), static_cast<std::uint64_t>(kRounds));
    }
  } while (!done.load());
  preparation.join();
  EXPECT_EQ(parent.getSubId(), static_cast<std::uint64_t>(kRounds) * 2);
  EXPECT_EQ(inserted.getOtherParentCmdId(), static_cast<std::uint64_t>(kRounds));
}

// Two sync masters with values of their own come and go on the command
// thread while the cycle reads the slave's first slot: every read that
// succeeds gives one master's whole values, never a cleared or mixed set.
TEST(SharedStateThreads, MasterValuesReadWhileRemoveClearsTheSlot) {
  constexpr int kRounds = 3000;
  const double a[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double b[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2};
  const ErrLevel levelA = ErrLevel::LIGHT;
  const ErrLevel levelB = ErrLevel::SEVERE;
  ObjSlave slave;
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread commands([&] {
    waitFor(reading);
    for (int round = 0; round < kRounds; ++round) {
      std::uint32_t index = 0;
      const bool first = round % 2 == 0;
      const double* v = first ? a : b;
      ASSERT_EQ(slave.attachToSyncMaster3(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                          first ? &levelA : &levelB, first ? "master_a" : "master_b", index, true),
                CPL_OK);
      ASSERT_EQ(index, 0u);
      ASSERT_EQ(slave.removeSyncMaster(), CPL_OK);
    }
    done = true;
  });
  int read = 0;
  do {
    reading = true;
    for (IObjMaster::ValueType kind : {IObjMaster::INTERPOLATED, IObjMaster::ACTUAL, IObjMaster::EXTRAPOLATED}) {
      double pos = -1, vel = -1, acc = -1;
      const MotionResult r = slave.readMasterData3(kind, &pos, &vel, &acc, 0);
      if (r == CPL_OK) {
        ++read;
        ASSERT_TRUE(pos == 1.0 || pos == 2.0) << pos;
        ASSERT_EQ(vel, pos);
        ASSERT_EQ(acc, pos);
      } else {
        ASSERT_EQ(r, CPL_ERR_NO_MASTER);
      }
    }
    ErrLevel level = ErrLevel::NONE;
    const MotionResult s = slave.readMasterState(&level, 0);
    if (s == CPL_OK) {
      EXPECT_TRUE(level == levelA || level == levelB) << static_cast<int>(level);
    } else {
      EXPECT_EQ(s, CPL_ERR_NO_MASTER);
    }
  } while (!done.load());
  commands.join();
  EXPECT_EQ(slave.readMasterData3(IObjMaster::INTERPOLATED, nullptr, nullptr, nullptr, 0), CPL_ERR_NO_MASTER);
  (void)read;
}

// The cycle writes its values into the kinematics' slot record while the
// kinematics membership is withdrawn and given again on another thread.
TEST(SharedStateThreads, SlaveWritesItsRecordWhileTheKinematicsReleasesTheSlot) {
  constexpr int kRounds = 3000;
  ObjMaster kinematics;
  ObjSlave slave;
  std::atomic<bool> writing{false};
  std::atomic<bool> done{false};
  std::thread commands([&] {
    waitFor(writing);
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_EQ(slave.attachToKinMaster(&kinematics, "axis", "robot", 2, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
      ASSERT_EQ(slave.removeKinMaster(), CPL_OK);
    }
    done = true;
  });
  double value = 0.0;
  do {
    writing = true;
    value += 1.0;
    EXPECT_EQ(slave.writeMasterData2(ErrLevel::NONE, value, value, data::SOM_NORMAL_MODE), CPL_OK);
  } while (!done.load());
  commands.join();
  EXPECT_EQ(slave.writeMasterData(ErrLevel::NONE, 0.0, 0.0), CPL_ERR_NO_MASTER);
}

// The kinematics' cycle reads its slots' write records while commands
// release the slaves: a released record is not rewritten under the reader,
// and a retaken one starts from its defaults.
TEST(SharedStateThreads, KinematicsReadsItsSlotsWhileSlavesLeave) {
  constexpr int kRounds = 3000;
  ObjMaster kinematics;
  ObjSlave slave;
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread commands([&] {
    waitFor(reading);
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_EQ(slave.attachToKinMaster(&kinematics, "axis", "robot", 2, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
      ASSERT_EQ(slave.removeKinMaster(), CPL_OK);
    }
    done = true;
  });
  double sum = 0.0;
  do {
    reading = true;
    // The slave and its kinematics share the cycle's thread.
    EXPECT_EQ(slave.writeMasterData2(ErrLevel::NONE, 4.0, 5.0, data::SOM_NORMAL_MODE), CPL_OK);
    const IObjMaster::SlaveWriteData* wd = nullptr;
    if (kinematics.getWriteData(2, wd) == CPL_OK) {
      // Either the fresh record or the slave's values, never anything else.
      const double actual = wd->getActualPos();
      EXPECT_TRUE(actual == 0.0 || actual == 4.0) << actual;
      sum += wd->getIpoPos();
    }
  } while (!done.load());
  commands.join();
  EXPECT_GE(sum, 0.0);
  const IObjMaster::SlaveWriteData* wd = nullptr;
  EXPECT_EQ(kinematics.getWriteData(2, wd), CPL_ERR_NO_SLOT);
  // Taken again, the slot starts from the defaults, not the last slave's values.
  ASSERT_EQ(slave.attachToKinMaster(&kinematics, "axis", "robot", 2, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  ASSERT_EQ(kinematics.getWriteData(2, wd), CPL_OK);
  EXPECT_EQ(wd->actualPos, 0.0);
  EXPECT_EQ(wd->ipoPos, 0.0);
}

// Readers share a slot: with a master attached for good, reads from two
// threads at once never miss it.
TEST(SharedStateThreads, ConcurrentReadersNeverMissAnAttachedMaster) {
  const double v[3] = {3.0, 3.0, 3.0};
  const ErrLevel level = ErrLevel::NONE;
  ObjSlave slave;
  std::uint32_t index = 9;
  ASSERT_EQ(slave.attachToSyncMaster(&v[0], &v[1], &v[2], &level, "master", index, true), CPL_OK);
  ASSERT_EQ(index, 0u);
  auto reader = [&] {
    for (int i = 0; i < 20000; ++i) {
      double pos = 0, vel = 0, acc = 0;
      ASSERT_EQ(slave.readMasterData(&pos, &vel, &acc, 0), CPL_OK);
      ASSERT_EQ(pos, 3.0);
    }
  };
  std::thread other(reader);
  reader();
  other.join();
  EXPECT_EQ(slave.removeSyncMaster(), CPL_OK);
}

namespace {
class RunningState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_RUNNING; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "Running"; }
};
}  // namespace

// An axis without axis profile has a simulated drive: the cycle's commands
// switch its power, operation mode and halt (the E-stop powers it off)
// while other threads read them (the system's question for the axes'
// power before a stop, the data layer's reads of the axis).
TEST(SharedStateThreads, TheSimulatedDriveIsSetByTheCycleWhileOthersReadIt) {
  constexpr int kRounds = 2000;
  RunningState global;
  kernel_test::TestAxsFactory factory;
  testing_support::AxisWithFactory<ObjAxs> axis("ax", &global, &factory, nullptr);
  ASSERT_EQ(axis.init({}, nullptr, nullptr, nullptr), 0x140000u);
  IAxisProfileAdapter* drive = axis.getAxisProfileAdapter();
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread cycle([&] {
    waitFor(reading);
    for (int i = 0; i < kRounds; ++i) {
      const bool on = i % 2 == 0;
      EXPECT_EQ(drive->checkAndSetPowerMode(on ? APR_POWER_ON : APR_POWER_OFF), 0x140000u);
      EXPECT_EQ(drive->setAndCheckOperationMode(on ? OPMODE_VELOCITY : OPMODE_POSITION), 0x140000u);
      EXPECT_EQ(drive->checkAndSetDriveHaltMode(on), 0x140000u);
    }
    done = true;
  });
  do {
    reading = true;
    const AxisProfilePowerMode power = drive->getPowerMode();
    EXPECT_TRUE(power == APR_POWER_ON || power == APR_POWER_OFF) << static_cast<int>(power);
    const MotionAxsOperationMode mode = drive->getMotionOperationMode();
    EXPECT_TRUE(mode == OPMODE_VELOCITY || mode == OPMODE_POSITION) << static_cast<int>(mode);
    const MotionAxsOperationMode asked = drive->getLastCmdMotionOperationMode();
    EXPECT_TRUE(asked == OPMODE_VELOCITY || asked == OPMODE_POSITION) << static_cast<int>(asked);
    bool halt = false;
    EXPECT_EQ(drive->getDriveHaltMode(halt), 0x140000u);
  } while (!done.load());
  cycle.join();
  EXPECT_EQ(drive->getPowerMode(), APR_POWER_OFF) << "the last round powers off";
}

// The track side of a mover sets its modes from its own thread while the
// axis' cycle requests power and reads them back.
TEST(SharedStateThreads, TheMoverTrackSetsItsModesWhileTheCycleReadsThem) {
  constexpr int kRounds = 2000;
  AxisProfileAdapterMover mover;
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread track([&] {
    waitFor(reading);
    for (int i = 0; i < kRounds; ++i) {
      const bool on = i % 2 == 0;
      mover.enablePowerOn(on);
      mover.setPowerMode(static_cast<MoverPowerMode>(on ? 2 : 1));
      mover.setMoverOperationMode(static_cast<MoverOperationMode>(on ? 1 : 0));
      mover.setMoverFollowsControlValues(on);
      mover.setAsyncErrorState(!on);
    }
    done = true;
  });
  do {
    reading = true;
    const MotionResult r = mover.checkAndSetPowerMode(APR_POWER_ON);
    EXPECT_TRUE(r == 0x140000u || r == 0x140001u || r == 0xF014000Au) << std::hex << r;
    const AxisProfilePowerMode power = mover.getPowerMode();
    EXPECT_TRUE(power == APR_POWER_ON || power == APR_POWER_OFF) << power;
    const MotionAxsOperationMode mode = mover.getMotionOperationMode();
    EXPECT_TRUE(mode == OPMODE_UNDEFINED || mode == OPMODE_POSITION) << static_cast<int>(mode);
    (void)mover.deviceFollowsControlValues();
    (void)mover.isPowerModeInFlux();
    (void)mover.getRequestedPowerMode();
  } while (!done.load());
  track.join();
  EXPECT_EQ(mover.getPowerMode(), APR_POWER_OFF) << "the last round powers off";
}

// A command sets the user override and its 100 % forcing while the cycle
// reads the value in force.
TEST(SharedStateThreads, AnOverrideIsSetByACommandWhileTheCycleReadsIt) {
  constexpr int kRounds = 2000;
  const std::atomic<bool> interrupt{false};
  const std::atomic<ErrLevel> level{static_cast<ErrLevel>(0)};
  data::OverrideDataVel vel(interrupt, level);
  data::OverrideDataAcc acc;
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread command([&] {
    waitFor(reading);
    for (int i = 0; i < kRounds; ++i) {
      const bool odd = i % 2 != 0;
      vel.setOverrideValueUser(odd ? 0.25 : 0.75);
      acc.setOverrideValueUser(odd ? 0.25 : 0.75);
      vel.force100PercentUserOverride(i % 3 == 0);
      acc.force100PercentUserOverride(i % 3 == 0);
    }
    vel.force100PercentUserOverride(false);
    vel.setOverrideValueUser(0.25);
    done = true;
  });
  do {
    reading = true;
    for (const data::IOverrideData* o : {static_cast<const data::IOverrideData*>(&vel),
                                         static_cast<const data::IOverrideData*>(&acc)}) {
      const double v = o->getActiveOverrideValue();
      EXPECT_TRUE(v == 0.25 || v == 0.75 || v == 1.0) << v;
    }
  } while (!done.load());
  command.join();
  EXPECT_EQ(vel.getActiveOverrideValue(), 0.25);
}

// The command interface switches a kinematics' command streaming on and
// off while its preparation looks for the next command.
TEST(SharedStateThreads, StreamingIsSwitchedWhileTheLookAheadReadsIt) {
  constexpr int kRounds = 2000;
  std::atomic<bool> streaming{false};
  LookAhead lookAhead(nullptr);
  lookAhead.init(nullptr);
  lookAhead.setStreaming(&streaming);
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread commands([&] {
    waitFor(reading);
    for (int i = 0; i < kRounds; ++i) streaming.store(i % 2 == 0);
    streaming.store(true);
    done = true;
  });
  do {
    reading = true;
    const std::uint32_t r = lookAhead.requireCmds(1, nullptr);
    EXPECT_TRUE(r == LA_STREAMING || r == LA_ERR_NO_CMD) << std::hex << r;
  } while (!done.load());
  commands.join();
  EXPECT_EQ(lookAhead.requireCmds(1, nullptr), LA_STREAMING);
}
