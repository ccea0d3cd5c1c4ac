// The coupling records and the axis profile connection are read by the data
// layer's threads while the cycle (or a state change) writes them. Each test
// lets one thread write in a bounded loop while another reads, and checks
// that every value read is one that was written; under ThreadSanitizer a
// plain field shows as a race.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/obj_kin.h"
#include "sim_drive.h"

namespace motion::core {
// Whether the master still has slaves to take up, read without taking the
// flag away from the cycle.
struct MasterTestAccess {
  static bool newSlavesPending(const ObjMaster& master) { return master.m_newSlaves.load(std::memory_order_acquire); }
};
}  // namespace motion::core

using namespace motion::core;

namespace {

constexpr int kRounds = 2000;

// The writer starts only once the reader runs, so the two overlap.
void waitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::yield();
}

// Long enough to live on the heap: a torn string shows as garbage.
std::string slotName(std::uint32_t slot) { return "kinematics_axis_in_slot_" + std::to_string(slot); }

}  // namespace

TEST(CouplingThreads, SlotTableReadWhileTheCycleAddsAndRemovesAxes) {
  ObjMaster master;
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread cycle([&] {
    waitFor(reading);
    for (int round = 0; round < kRounds; ++round) {
      for (std::uint32_t slot = 0; slot < 4; ++slot) {
        IObjMaster::SlaveWriteData* wd = nullptr;
        IObjMaster::SlaveReadData* rd = nullptr;
        const std::int32_t dir = slot % 2 == 0 ? 1 : -1;
        ASSERT_EQ(master.registerSlave2(wd, rd, slotName(slot), slot, dir, cfg::AxsType{slot % 2}, true), CPL_OK);
      }
      if (round % 3 == 0) {
        IObjMaster::SlaveWriteData* fwd = nullptr;
        ASSERT_EQ(master.registerSlaveFallback(fwd, slotName(5), 5, -1, cfg::AXS_TYPE_ROTATIONAL), CPL_OK);
      }
      master.removeAllSlaves();
      master.clearAllFallbacks();
    }
    done = true;
  });

  std::set<std::string> allowed{""};
  for (std::uint32_t slot = 0; slot < 6; ++slot) allowed.insert(slotName(slot));
  int seen = 0;
  do {
    reading = true;
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
      const std::string name = master.getSlaveName(slot);
      ASSERT_TRUE(allowed.count(name) == 1) << "slot " << slot << " read \"" << name << "\"";
      if (!name.empty()) {
        ++seen;
        EXPECT_EQ(name, slotName(slot));
      }
      const std::int32_t dir = master.getSlaveDir2(slot);
      EXPECT_TRUE(dir == 0 || dir == 1 || dir == -1) << dir;
      const std::string dirText = master.getSlaveDir(slot);
      EXPECT_TRUE(dirText.empty() || dirText == "Positive" || dirText == "Negative") << dirText;
      const std::uint32_t type = master.getSlaveAxsType(slot);
      EXPECT_TRUE(type == 0 || type == 1 || type == AXS_TYPE_UNDEFINED) << type;
      (void)master.isSlaveAssigned(slot);
      (void)master.isFallbackSlaveAssigned(slot);
    }
    for (const std::string& name : master.getSlaveNames()) {
      EXPECT_EQ(allowed.count(name), 1u) << name;
    }
    EXPECT_LE(master.getNumberOfSlaves(), 4u);
  } while (!done.load());
  cycle.join();
  RecordProperty("names_seen", seen);
  EXPECT_EQ(master.getNumberOfSlaves(), 0u);
}

TEST(CouplingThreads, ResetAndMasterKindFlagsReadFromAnotherThread) {
  ObjMaster master;
  ObjSlave slave;
  const double pos = 1.0, vel = 0.0, acc = 0.0;
  const ErrLevel level = ErrLevel::UNDEFINED;
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread cycle([&] {
    waitFor(reading);
    for (int round = 0; round < kRounds; ++round) {
      master.resetStart();
      ASSERT_EQ(slave.attachToGantryMaster(&pos, &vel, &acc, &level, "gantry_master", true), CPL_OK);
      master.resetFinished();
      ASSERT_EQ(slave.removeGantryMaster(), CPL_OK);
    }
    done = true;
  });
  do {
    reading = true;
    (void)master.resetActive();
    (void)motion::core::MasterTestAccess::newSlavesPending(master);
    const ObjSlave::MasterType kind = slave.getMasterType();
    EXPECT_TRUE(kind == ObjSlave::NONE || kind == ObjSlave::GANTRY) << static_cast<int>(kind);
    (void)slave.hasMaster();
    EXPECT_FALSE(slave.hasKinMaster());
  } while (!done.load());
  cycle.join();
  EXPECT_FALSE(master.resetActive());
  EXPECT_FALSE(slave.hasMaster());
}

// The axis state nodes read a slave's master names through the pointers it
// hands out while commands attach it to other masters and remove it: every
// text read is whole, one of the names attached (cut to 15 bytes), empty
// or none.
TEST(CouplingThreads, MasterNamesReadWhileAttachAndRemoveRewriteThem) {
  ObjMaster kinematics;
  ObjSlave slave;
  const double pos = 1.0, vel = 0.0, acc = 0.0;
  const ErrLevel level = ErrLevel::UNDEFINED;
  const std::string gantry = "gantry_master_with_a_long_name";
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread commands([&] {
    waitFor(reading);
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_EQ(slave.attachToKinMaster(&kinematics, "axis", "robot", 0, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
      ASSERT_EQ(slave.removeKinMaster(), CPL_OK);
      ASSERT_EQ(slave.attachToGantryMaster(&pos, &vel, &acc, &level, gantry, true), CPL_OK);
      ASSERT_EQ(slave.removeGantryMaster(), CPL_OK);
      std::uint32_t index = 0;
      ASSERT_EQ(slave.attachToSyncMaster(&pos, &vel, &acc, &level, "sync_a", index, true), CPL_OK);
      ASSERT_EQ(slave.attachToSyncMaster(&pos, &vel, &acc, &level, "sync_b", index, true), CPL_OK);
      ASSERT_EQ(slave.removeSyncMaster(), CPL_OK);
    }
    done = true;
  });
  const std::set<std::string> first{"", "robot", gantry.substr(0, 15), "sync_a"};
  const std::set<std::string> second{"sync_b"};
  do {
    reading = true;
    for (std::uint32_t index : {0u, 1u}) {
      const char* name = slave.getMasterName(index);
      if (name == nullptr) continue;
      const std::string text(name, strnlen(name, 16));
      EXPECT_EQ((index == 0 ? first : second).count(text), 1u) << index << ": \"" << text << "\"";
    }
  } while (!done.load());
  commands.join();
  EXPECT_EQ(slave.getMasterName(0), nullptr);
}

// The slave's slot pointers change on the command thread while another
// thread asks whether a master's slot is there: each answer is one of the
// two a whole pointer gives (a master without an output, or none).
TEST(CouplingThreads, MasterSlotsLookedUpWhileAttachAndRemoveChangeThem) {
  ObjMaster kinematics;
  ObjSlave slave;
  const double pos = 1.0, vel = 0.0, acc = 0.0;
  const ErrLevel level = ErrLevel::UNDEFINED;
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread commands([&] {
    waitFor(reading);
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_EQ(slave.attachToKinMaster(&kinematics, "axis", "robot", 0, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
      ASSERT_EQ(slave.removeKinMaster(), CPL_OK);
      std::uint32_t index = 0;
      ASSERT_EQ(slave.attachToSyncMaster(&pos, &vel, &acc, &level, "sync_a", index, true), CPL_OK);
      ASSERT_EQ(slave.attachToSyncMaster(&pos, &vel, &acc, &level, "sync_b", index, true), CPL_OK);
      ASSERT_EQ(slave.removeSyncMaster(), CPL_OK);
    }
    done = true;
  });
  do {
    reading = true;
    for (std::uint32_t index : {0u, 1u}) {
      const MotionResult r = slave.readMasterState(nullptr, index);
      EXPECT_TRUE(r == CPL_ERR_NO_OUTPUT || r == CPL_ERR_NO_MASTER) << index << ": " << std::hex << r;
    }
  } while (!done.load());
  commands.join();
  EXPECT_EQ(slave.readMasterState(nullptr, 0), CPL_ERR_NO_MASTER);
}

// Switching the system to "Configuration" disconnects the profile on the
// provider's thread while the cycle still works through it.
TEST(CouplingThreads, ProfileDisconnectedWhileTheCycleUsesIt) {
  sim::SimDrive drive;
  AxisProfileAdapter adapter(nullptr);
  adapter.registerAxisProfile(drive.table());
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread states([&] {
    waitFor(reading);
    for (int round = 0; round < kRounds; ++round) {
      adapter.unregisterAxisProfile();
      adapter.registerAxisProfile(drive.table());
    }
    adapter.unregisterAxisProfile();
    done = true;
  });
  int connectedReads = 0;
  do {
    reading = true;
    const std::int32_t power = adapter.getPowerMode();
    EXPECT_TRUE(power == APR_POWER_NOT_SET || power == APR_POWER_OFF || power == APR_POWER_ON) << power;
    (void)adapter.getMotionOperationMode();
    (void)adapter.deviceFollowsControlValues();
    (void)adapter.getDeviceErrorCode();
    (void)adapter.getStatusWord();
    (void)adapter.getDeviceHasWarning();
    motion::core::data::DriveSafetyOperationMode safety = motion::core::data::SOM_NORMAL_MODE;
    (void)adapter.getDriveSafetyOperationMode(safety);
    bool halt = false;
    (void)adapter.getDriveHaltMode(halt);
    (void)adapter.checkAndSetDriveHaltMode(false);
    if (adapter.getProfile() != nullptr) ++connectedReads;
  } while (!done.load());
  states.join();
  RecordProperty("connected_reads", connectedReads);
  EXPECT_EQ(adapter.getProfile(), nullptr);
  // Disconnected, the adapter is its own simulated drive again.
  EXPECT_EQ(adapter.getPowerMode(), APR_POWER_OFF);
}

// A kinematics saves its axis list when an error reaction starts and drops it
// when the level goes higher (both in the cycle), while a reset being added
// on a command thread copies it: a copy taken during a rewrite would read a
// freed list, so every copy must be all or nothing.
TEST(CouplingThreads, AKinematicsSavedAxisListCopiedWhileTheCycleRewritesIt) {
  ObjKin kin("K", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  IObjMaster* master = kin.getMaster();
  ASSERT_NE(master, nullptr);
  constexpr std::uint32_t kSlaves = 6;
  for (std::uint32_t slot = 0; slot < kSlaves; ++slot) {
    IObjMaster::SlaveWriteData* wd = nullptr;
    IObjMaster::SlaveReadData* rd = nullptr;
    ASSERT_EQ(master->registerSlave2(wd, rd, "axis" + std::to_string(slot), slot, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  }
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread cycle([&] {
    waitFor(reading);
    for (int round = 0; round < kRounds; ++round) {
      master->saveSlaveConfig();
      master->resetSlaveConfig();
    }
    done = true;
  });
  int fullCopies = 0;
  do {
    reading = true;
    const std::vector<std::string> saved = master->getSlaveConfig();
    if (!saved.empty() && saved.size() != kSlaves) {
      ADD_FAILURE() << "a copy of " << saved.size() << " names";
      continue;
    }
    for (std::uint32_t i = 0; i < saved.size(); ++i) {
      EXPECT_EQ(saved[i], "axis" + std::to_string(i));
    }
    fullCopies += saved.empty() ? 0 : 1;
  } while (!done.load());
  cycle.join();
  RecordProperty("full_copies", fullCopies);
  EXPECT_TRUE(master->getSlaveConfig().empty());
}
