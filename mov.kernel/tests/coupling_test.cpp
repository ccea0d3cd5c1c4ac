/*
 * Exercises the coupling between ObjMaster, which keeps 16 slave slots, and ObjSlave, which
 * follows a kinematics, gantry or sync master. Attaching to a kinematics master claims a slot;
 * from then on the slave reads that slot's commanded position and writes its own state into the
 * slot's record, which the master side fetches with getWriteData. Gantry and sync masters have no
 * slot: the slave reads their values through the pointers given when it was attached. The tests
 * build their own objects and check results by return code, by the values read back and, at the
 * end, by the trace. Within a test the order of calls matters, as later checks rest on the slots
 * and masters left by earlier ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "motion/core/coupling/obj_master_slave.h"
#include "trace_recorder.h"

using namespace motion::core;

TEST(Coupling, MasterSlotsRefuseBadIndexAndDoubleRegistration) {
  ObjMaster m;
  IObjMaster::SlaveWriteData* wd = nullptr;
  IObjMaster::SlaveReadData* rd = nullptr;
  // Fills slots 0 to 15, so that index 16 below is the first one past the table.
  for (std::uint32_t i = 0; i < 16; ++i) {
    ASSERT_EQ(m.registerSlave2(wd, rd, "ax" + std::to_string(i), i, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  }
  // A seventeenth slave.
  wd = nullptr;
  // wd was cleared just before, so the null checked next shows that a refused registration hands
  // out no record.
  EXPECT_EQ(m.registerSlave2(wd, rd, "ax16", 16, 1, cfg::AXS_TYPE_LINEAR, true), CPL_ERR_INDEX);
  EXPECT_EQ(wd, nullptr);
  // The name is new and only slot 3 is occupied, so the refusal goes by slot and not by name. The
  // old entry survives, as the name "ax3" read below shows.
  EXPECT_EQ(m.registerSlave2(wd, rd, "again", 3, 1, cfg::AXS_TYPE_LINEAR, true), CPL_ERR_TAKEN);
  EXPECT_EQ(m.getNumberOfSlaves(), 16u);
  EXPECT_EQ(m.getSlaveName(3), "ax3");
  EXPECT_STREQ(m.getSlaveDir(3), "Positive");
  // Asking takes the flag away: sixteen registrations give one true, and the next call gives false
  // until another slave is registered. Code that only wants to look must not call this, or the
  // real reader misses the news.
  EXPECT_TRUE(m.hasNewSlaves());
  EXPECT_FALSE(m.hasNewSlaves());
  const IObjMaster::SlaveWriteData* w3 = nullptr;
  ASSERT_EQ(m.getWriteData(3, w3), CPL_OK);
  EXPECT_EQ(m.removeSlave(w3), CPL_OK);
  // A slave is identified by the address of its slot's record, so a record that lives outside the
  // table matches no slot, whatever it contains.
  IObjMaster::SlaveWriteData foreign;
  EXPECT_EQ(m.removeSlave(&foreign), CPL_ERR_NO_SLOT);
  EXPECT_FALSE(m.isSlaveAssigned(3));
  EXPECT_EQ(m.getSlaveAxsType(3), AXS_TYPE_UNDEFINED);
  // In this array a free slot is a null pointer, while getSlaveName gives an empty string for an
  // index it cannot serve.
  EXPECT_EQ(m.getSlaveNamesArray()[3], nullptr);
  // With false as the last argument the call only tests whether the registration would be
  // accepted. It answers CPL_OK for the free slot 3 and leaves it free.
  EXPECT_EQ(m.registerSlave2(wd, rd, "x", 3, -1, cfg::AXS_TYPE_ROTATIONAL, false), CPL_OK);
  EXPECT_FALSE(m.isSlaveAssigned(3));
  EXPECT_EQ(m.getSlaveName(99), "");
}

TEST(Coupling, FallbackSlotAndSavedConfig) {
  ObjMaster m;
  IObjMaster::SlaveWriteData* fwd = nullptr;
  ASSERT_EQ(m.registerSlaveFallback(fwd, "fb", 2, -1, cfg::AXS_TYPE_ROTATIONAL), CPL_OK);
  EXPECT_EQ(m.registerSlaveFallback(fwd, "fb", 16, -1, cfg::AXS_TYPE_ROTATIONAL), CPL_ERR_INDEX);
  // With no regular slave in slot 2, getWriteData hands out the fallback's record, the very one
  // that registration returned.
  const IObjMaster::SlaveWriteData* w = nullptr;
  ASSERT_EQ(m.getWriteData(2, w), CPL_OK);
  EXPECT_EQ(w, fwd);
  EXPECT_STREQ(m.getSlaveDir(2), "Negative");
  IObjMaster::SlaveWriteData* wd = nullptr;
  IObjMaster::SlaveReadData* rd = nullptr;
  // The name has 21 characters, and the saved list keeps the first 15 of them.
  m.registerSlave2(wd, rd, "a_very_long_axis_name", 0, 1, cfg::AXS_TYPE_LINEAR, true);
  m.saveSlaveConfig();
  m.registerSlave2(wd, rd, "later", 1, 1, cfg::AXS_TYPE_LINEAR, true);
  // A second save does not replace the first: "later" is missing and the size stays 1. The
  // fallback in slot 2 is not in the list either.
  m.saveSlaveConfig();
  ASSERT_EQ(m.getSlaveConfig().size(), 1u);
  EXPECT_EQ(m.getSlaveConfig()[0], "a_very_long_axi");
}

TEST(Coupling, KinematicsSlaveExchangesDataThroughItsSlot) {
  ObjMaster m;
  double cmdPos[16] = {};
  // The slot number indexes this array, so the slave attached at slot 4 reads 12.5.
  cmdPos[4] = 12.5;
  m.setSlaveCmdPosPointer(cmdPos);
  m.setMasterState(ErrLevel::LIGHT);
  int attached = 0;
  ObjSlave s([&] { ++attached; });
  ASSERT_EQ(s.attachToKinMaster(&m, "ax4", "kin1", 4, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  EXPECT_EQ(attached, 1);
  // Slot 5 is free on the master, so the refusal comes from the slave, which already has a master.
  EXPECT_EQ(s.attachToKinMaster(&m, "ax4", "kin1", 5, 1, cfg::AXS_TYPE_LINEAR, true), CPL_ERR_TAKEN);
  EXPECT_STREQ(s.getMasterName(0), "kin1");
  EXPECT_EQ(s.getMasterName(1), nullptr);
  // Velocity starts at 1 so that the 0 expected below must have been written by the read.
  double pos = 0, vel = 1, acc = 1;
  ASSERT_EQ(s.readMasterData(&pos, &vel, &acc, 0), CPL_OK);
  EXPECT_EQ(pos, 12.5);
  EXPECT_EQ(vel, 0.0);  // the master gives no velocity pointer
  ErrLevel level = ErrLevel::UNDEFINED;
  ASSERT_EQ(s.readMasterState(&level, 0), CPL_OK);
  EXPECT_EQ(level, ErrLevel::LIGHT);
  EXPECT_EQ(s.readMasterState(nullptr, 0), CPL_ERR_NO_OUTPUT);
  // A read with no output pointer at all is an error, while leaving out some of them is allowed,
  // as other tests do with velocity and acceleration.
  EXPECT_EQ(s.readMasterData(nullptr, nullptr, nullptr, 0), CPL_ERR_NO_OUTPUT);
  EXPECT_EQ(s.readMasterData(&pos, nullptr, nullptr, 5), CPL_ERR_NO_MASTER);
  // The two positions are the actual one and then the interpolated one, so 2.0 must arrive in
  // ipoPos.
  ASSERT_EQ(s.writeMasterData2(ErrLevel::SEVERE, 1.0, 2.0, data::SOM_SAFE_HOLD), CPL_OK);
  const IObjMaster::SlaveWriteData* w = nullptr;
  ASSERT_EQ(m.getWriteData(4, w), CPL_OK);
  EXPECT_EQ(w->errLevel, ErrLevel::SEVERE);
  EXPECT_EQ(w->ipoPos, 2.0);
  EXPECT_EQ(w->safetyMode, data::SOM_SAFE_HOLD);
  // One call clears both sides, the slave's master and the master's slot 4. A repeated removal
  // finds nothing and says so.
  EXPECT_EQ(s.removeKinMaster(), CPL_OK);
  EXPECT_FALSE(s.hasMaster());
  EXPECT_FALSE(m.isSlaveAssigned(4));
  EXPECT_EQ(s.removeKinMaster(), CPL_ERR_NO_MASTER);
}

// The kinematics' cycle may hold a slot's record while its axis leaves: it
// reads the axis' last values, never a position of 0 the axis never had.
// The slot starts from zero only when it is taken again.
TEST(Coupling, ARecordReadWhileItsAxisLeavesKeepsTheAxisLastValues) {
  ObjMaster m;
  ObjSlave s;
  ASSERT_EQ(s.attachToKinMaster(&m, "ax2", "kin1", 2, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  ASSERT_EQ(s.writeMasterData2(ErrLevel::LIGHT, 7.5, 8.5, data::SOM_SAFE_LIMITED_SPEED), CPL_OK);
  // Fetched before the removal on purpose, because getWriteData refuses the slot once its axis has
  // left.
  const IObjMaster::SlaveWriteData* held = nullptr;
  ASSERT_EQ(m.getWriteData(2, held), CPL_OK);
  ASSERT_EQ(s.removeKinMaster(), CPL_OK);
  EXPECT_EQ(held->getErrLevel(), ErrLevel::LIGHT);
  EXPECT_EQ(held->getActualPos(), 7.5);
  EXPECT_EQ(held->getIpoPos(), 8.5);
  EXPECT_EQ(held->getSafetyMode(), data::SOM_SAFE_LIMITED_SPEED);
  const IObjMaster::SlaveWriteData* again = nullptr;
  EXPECT_EQ(m.getWriteData(2, again), CPL_ERR_NO_SLOT);
  ASSERT_EQ(s.attachToKinMaster(&m, "ax2", "kin1", 2, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  ASSERT_EQ(m.getWriteData(2, again), CPL_OK);
  // The record belongs to the slot and not to the axis, so a pointer kept from the earlier
  // attachment now shows the newly attached axis' values.
  EXPECT_EQ(again, held);
  EXPECT_EQ(again->getErrLevel(), ErrLevel::NONE);
  EXPECT_EQ(again->getActualPos(), 0.0);
  EXPECT_EQ(again->getIpoPos(), 0.0);
  EXPECT_EQ(again->getSafetyMode(), data::SOM_NORMAL_MODE);
}

TEST(Coupling, SyncSlaveWithUpToFiveMasters) {
  ObjSlave s;
  // One row per master: position, velocity, acceleration. All values differ, so a mix-up of
  // masters or of columns would show.
  double v[5][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
  ErrLevel levels[5] = {};
  std::uint32_t idx = 99;
  // The index comes back through idx and follows the order of attachment. It is the number that
  // the reads and getMasterName take.
  for (std::uint32_t i = 0; i < 5; ++i) {
    ASSERT_EQ(s.attachToSyncMaster(&v[i][0], &v[i][1], &v[i][2], &levels[i], "m" + std::to_string(i), idx, true),
              CPL_OK);
    EXPECT_EQ(idx, i);
  }
  double extra[3] = {};
  EXPECT_EQ(s.attachToSyncMaster(&extra[0], &extra[1], &extra[2], &levels[0], "m5", idx, true),
            CPL_ERR_ALL_MASTERS_TAKEN);
  // Attaching again to a known master keeps its record.
  ASSERT_EQ(s.attachToSyncMaster(&extra[0], &extra[1], &extra[2], &levels[0], "m2", idx, true), CPL_OK);
  // The index is that of the existing "m2". Its old pointers stay in use too: the read below gives
  // 7 and 9 from row 2, not the zeros of extra.
  EXPECT_EQ(idx, 2u);
  double pos = 0, vel = 0, acc = 0;
  // These masters gave only one triple, and the extrapolated kind reads that one.
  ASSERT_EQ(s.readMasterData3(IObjMaster::EXTRAPOLATED, &pos, &vel, &acc, 2), CPL_OK);
  EXPECT_EQ(pos, 7.0);
  EXPECT_EQ(acc, 9.0);
  EXPECT_STREQ(s.getMasterName(3), "m3");
  EXPECT_EQ(s.getMasterName(5), nullptr);
  EXPECT_EQ(s.getMasterType(), ObjSlave::SYNC);
  // Drops all sync masters at once, so both index 0 and index 1 are empty afterwards.
  ASSERT_EQ(s.removeSyncMaster(), CPL_OK);
  EXPECT_EQ(s.getMasterName(0), nullptr);
  EXPECT_EQ(s.readMasterData(&pos, nullptr, nullptr, 1), CPL_ERR_NO_MASTER);
}

TEST(Coupling, GantryAndKinematicsExcludeEachOther) {
  ObjMaster m;
  ObjSlave s;
  double p = 3.0;
  ErrLevel l = ErrLevel::UNDEFINED;
  ASSERT_EQ(s.attachToGantryMaster(&p, &p, &p, &l, "gm", true), CPL_OK);
  EXPECT_EQ(s.attachToKinMaster(&m, "ax", "kin", 0, 1, cfg::AXS_TYPE_LINEAR, true), CPL_ERR_TAKEN);
  std::uint32_t idx = 0;
  EXPECT_EQ(s.attachToSyncMaster(&p, &p, &p, &l, "sm", idx, true), CPL_ERR_TAKEN);
  // The refused kinematics attachment must not leave a slot taken on the master, as no slave would
  // be there to release it.
  EXPECT_EQ(m.getNumberOfSlaves(), 0u);
  double pos = 0;
  ASSERT_EQ(s.readMasterData3(IObjMaster::ACTUAL, &pos, nullptr, nullptr, 0), CPL_OK);
  EXPECT_EQ(pos, 3.0);
  // Without a master the write goes to the fallback record, if any.
  ASSERT_EQ(s.removeGantryMaster(), CPL_OK);
  EXPECT_EQ(s.attachToKinMasterFallback(&m, "ax", 1, 1, cfg::AXS_TYPE_LINEAR), CPL_OK);
  EXPECT_EQ(s.writeMasterData2(ErrLevel::SEVERE, 5.0, 6.0, data::SOM_NORMAL_MODE), CPL_OK);
  const IObjMaster::SlaveWriteData* w = nullptr;
  ASSERT_EQ(m.getWriteData(1, w), CPL_OK);
  // SEVERE was written, yet the fallback record still reads UNDEFINED: on this path the position
  // gets through and the error level does not.
  EXPECT_EQ(w->errLevel, ErrLevel::UNDEFINED);
  EXPECT_EQ(w->actualPos, 5.0);
}

// A slave of a kinematics or a gantry master asked to follow a sync master
// as well keeps its coupling: taken as a sync slave, its read view 0 would
// show the sync master's position as the kinematics' set-point while the
// kinematics' slot still holds it.
TEST(Coupling, AKinematicsOrGantrySlaveIsNoSyncSlaveBesides) {
  ObjMaster m;
  double cmdPos[16] = {};
  cmdPos[2] = 4.5;
  m.setSlaveCmdPosPointer(cmdPos);
  double gantry = 3.0;
  double sync[3] = {7.0, 8.0, 9.0};
  ErrLevel level = ErrLevel::NONE;
  // Each case carries its own way to attach and the position that view 0 must still show
  // afterwards. Both differ from the sync master's 7.0, so a view that was taken over would be
  // noticed.
  const struct {
    const char* what;
    std::function<MotionResult(ObjSlave&)> attach;
    ObjSlave::MasterType type;
    double pos;
  } cases[] = {
      {"kinematics", [&](ObjSlave& s) { return s.attachToKinMaster(&m, "ax", "kin", 2, 1, cfg::AXS_TYPE_LINEAR, true); },
       ObjSlave::KINEMATICS, 4.5},
      {"gantry", [&](ObjSlave& s) { return s.attachToGantryMaster(&gantry, &gantry, &gantry, &level, "gm", true); },
       ObjSlave::GANTRY, 3.0},
  };
  for (const auto& c : cases) {
    ObjSlave s;
    ASSERT_EQ(c.attach(s), CPL_OK) << c.what;
    std::uint32_t idx = 99;
    EXPECT_EQ(s.attachToSyncMaster(&sync[0], &sync[1], &sync[2], &level, "sm", idx, true), CPL_ERR_TAKEN) << c.what;
    // Even a refused call overwrites the index, from 99 to 0. Since 0 is also a valid index, only
    // the return code tells whether the master was taken.
    EXPECT_EQ(idx, 0u) << c.what;
    // The same request as a test only, with false at the end and no value pointers. It answers
    // CPL_OK although the slave is coupled, so that answer does not mean a real attachment would
    // succeed. The checks below show that it changed nothing.
    EXPECT_EQ(s.attachToSyncMaster3(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &level, "sm", idx, false),
              CPL_OK)
        << c.what;
    EXPECT_EQ(s.getMasterType(), c.type) << c.what;
    EXPECT_EQ(s.getMasterName(1), nullptr) << c.what;
    double pos = 0;
    ASSERT_EQ(s.readMasterData(&pos, nullptr, nullptr, 0), CPL_OK) << c.what;
    EXPECT_EQ(pos, c.pos) << c.what;
  }
}

// Clearing the fallbacks frees every fallback slot: one left assigned would
// keep an axis that left the configuration in the kinematics, its stale
// positions read as the joint's.
TEST(Coupling, ClearingTheFallbacksFreesEverySlot) {
  ObjMaster m;
  IObjMaster::SlaveWriteData* fwd = nullptr;
  // The first slot, one behind a gap and the last: a loop that stops at a free slot or one short
  // of the end would leave one of them assigned.
  for (std::uint32_t i : {0u, 2u, 15u}) {
    ASSERT_EQ(m.registerSlaveFallback(fwd, "fb" + std::to_string(i), i, 1, cfg::AXS_TYPE_LINEAR), CPL_OK);
  }
  m.clearAllFallbacks();
  for (std::uint32_t i : {0u, 2u, 15u}) {
    EXPECT_FALSE(m.isFallbackSlaveAssigned(i)) << i;
    EXPECT_EQ(m.getSlaveName(i), "") << i;
    const IObjMaster::SlaveWriteData* w = nullptr;
    EXPECT_EQ(m.getWriteData(i, w), CPL_ERR_NO_SLOT) << i;
  }
}

// Every operation is reached through the two interfaces, as an extension
// holding only them uses the coupling.
TEST(Coupling, TheInterfaceFormsWithoutIndexAndWithSixPointers) {
  // The calls below go through the interface references, so a form that only the concrete class
  // offers would not compile here.
  ObjMaster master;
  IObjMaster& m = master;
  ObjSlave slave;
  IObjSlave& s = slave;
  // This form takes the direction by pointer, which lets a caller leave it out by passing null.
  const std::int32_t negative = -1;
  IObjMaster::SlaveWriteData* wd = nullptr;
  IObjMaster::SlaveReadData* rd = nullptr;
  ASSERT_EQ(m.registerSlave(wd, rd, "ax", 3, &negative, true), CPL_OK);
  EXPECT_STREQ(m.getSlaveDir(3), "Negative");
  EXPECT_EQ(m.getSlaveAxsType(3), 0u) << "the pointer form registers a linear axis";
  // Frees slot 3 without needing its record, unlike removeSlave.
  m.removeAllSlaves();
  ASSERT_EQ(s.attachToKinMaster(&m, "ax", "kin", 2, &negative, true), CPL_OK);
  EXPECT_EQ(m.getSlaveDir2(2), -1);
  EXPECT_TRUE(s.hasKinMaster());
  ASSERT_EQ(s.removeKinMaster(), CPL_OK);

  // Interpolated and actual triples; the extrapolated kind reads the actual one.
  double ipo[3] = {1, 2, 3};
  double act[3] = {4, 5, 6};
  ErrLevel level = ErrLevel::LIGHT;
  ASSERT_EQ(s.attachToSyncMaster2(&ipo[0], &ipo[1], &ipo[2], &act[0], &act[1], &act[2], &level, "sm", true), CPL_OK);
  double pos = 0, vel = 0, acc = 0;
  ASSERT_EQ(s.readMasterData2(true, &pos, &vel, &acc, 0), CPL_OK);
  EXPECT_EQ(pos, 1.0);
  ASSERT_EQ(s.readMasterData2(false, &pos, &vel, &acc, 0), CPL_OK);
  EXPECT_EQ(vel, 5.0);
  ASSERT_EQ(s.readMasterData3(IObjMaster::EXTRAPOLATED, &pos, &vel, &acc, 0), CPL_OK);
  EXPECT_EQ(acc, 6.0);
  // Without an index no further master is taken; with one a second comes in.
  EXPECT_EQ(s.attachToSyncMaster(&act[0], &act[1], &act[2], &level, "other", true), CPL_ERR_TAKEN);
  EXPECT_EQ(s.attachToSyncMaster3(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &level, "other", true),
            CPL_ERR_TAKEN);
  std::uint32_t index = 9;
  // The triples are swapped compared with the first master, which does not matter here because
  // only the index and the name are checked.
  EXPECT_EQ(s.attachToSyncMaster2(&act[0], &act[1], &act[2], &ipo[0], &ipo[1], &ipo[2], &level, "other", index, true),
            CPL_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_STREQ(s.getMasterName(1), "other");
  ASSERT_EQ(s.removeSyncMaster(), CPL_OK);
  ASSERT_EQ(s.attachToSyncMaster(&act[0], &act[1], &act[2], &level, "sm", false), CPL_OK);
  EXPECT_FALSE(s.hasMaster()) << "a test only";
}

// Values a caller leaves out are refused or read as zero, never followed.
TEST(Coupling, MissingMastersAndValuePointersAreNeverFollowed) {
  ObjSlave s;
  EXPECT_EQ(s.attachToKinMaster(nullptr, "ax", "kin", 0, 1, cfg::AXS_TYPE_LINEAR, true), CPL_ERR_NO_MASTER);
  EXPECT_EQ(s.attachToKinMasterFallback(nullptr, "ax", 0, 1, cfg::AXS_TYPE_LINEAR), CPL_ERR_NO_MASTER);
  EXPECT_FALSE(s.hasMaster());

  ObjMaster m;  // no commanded positions handed over yet
  // A null direction is accepted and stored as 0, which is neither of the two real directions 1
  // and -1.
  ASSERT_EQ(s.attachToKinMaster(&m, "ax", "kin", 2, nullptr, true), CPL_OK);
  EXPECT_EQ(m.getSlaveDir2(2), 0) << "no direction given";
  EXPECT_EQ(m.getSlaveAxsType(2), cfg::AXS_TYPE_LINEAR);
  // A value other than 0, so that the 0 expected below proves the read wrote to it.
  double pos = 7.0;
  ASSERT_EQ(s.readMasterData(&pos, nullptr, nullptr, 0), CPL_OK);
  EXPECT_EQ(pos, 0.0);
  ASSERT_EQ(s.removeKinMaster(), CPL_OK);

  ObjSlave g;
  const double p = 3.0;
  // Only the position is given. The missing velocity, acceleration and level are replaced when
  // they are read, so the attachment itself succeeds.
  ASSERT_EQ(g.attachToGantryMaster(&p, nullptr, nullptr, nullptr, "gm", true), CPL_OK);
  ErrLevel level = ErrLevel::SEVERE;
  ASSERT_EQ(g.readMasterState(&level, 0), CPL_OK);
  EXPECT_EQ(level, ErrLevel::NONE) << "a master without a level reads as none";
  double vel = 1.0, acc = 1.0;
  ASSERT_EQ(g.readMasterData3(IObjMaster::EXTRAPOLATED, &pos, &vel, &acc, 0), CPL_OK);
  EXPECT_EQ(pos, 3.0);
  EXPECT_EQ(vel, 0.0);
  EXPECT_EQ(acc, 0.0);
}

// A master that takes its commanded positions back, and indexes past the
// slots: nothing is read from memory the master does not own.
TEST(Coupling, NoCommandedPositionsAndIndexesPastTheSlotsReadNothing) {
  ObjMaster m;
  double cmdPos[16] = {};
  cmdPos[5] = 2.5;
  m.setSlaveCmdPosPointer(cmdPos);
  ObjSlave s;
  ASSERT_EQ(s.attachToKinMaster(&m, "ax5", "kin", 5, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  double pos = 0.0;
  ASSERT_EQ(s.readMasterData(&pos, nullptr, nullptr, 0), CPL_OK);
  EXPECT_EQ(pos, 2.5);
  // Slot 5 would otherwise point five doubles past null.
  m.setSlaveCmdPosPointer(nullptr);
  // The slave was attached before the pointer was taken back, so the change has to reach slots
  // already in use and not only later registrations.
  pos = 7.0;
  ASSERT_EQ(s.readMasterData(&pos, nullptr, nullptr, 0), CPL_OK);
  EXPECT_EQ(pos, 0.0);
  // 16 is the first index past the table and catches a bound that is off by one; 99 lies well
  // outside.
  for (const std::uint32_t index : {16u, 99u}) {
    EXPECT_FALSE(m.isSlaveAssigned(index)) << index;
    EXPECT_FALSE(m.isFallbackSlaveAssigned(index)) << index;
    EXPECT_EQ(m.getSlaveDir2(index), 0) << index;
    EXPECT_STREQ(m.getSlaveDir(index), "") << index;
    EXPECT_EQ(m.getSlaveAxsType(index), AXS_TYPE_UNDEFINED) << index;
  }
}

// The interfaces' queries and their const forms, as peers' code calls them.
static_assert(std::is_same_v<decltype(&IObjMaster::getSlaveName), std::string (IObjMaster::*)(std::uint32_t)>);
// Return type, parameters and const are all part of the compared type, so changing any of them
// stops the build. Taking the address this way also needs the name to have a single form: adding
// an overload would break the line too.
static_assert(std::is_same_v<decltype(&IObjMaster::getNumberOfSlaves), std::uint32_t (IObjMaster::*)()>);
static_assert(std::is_same_v<decltype(&IObjMaster::getSlaveDir2), std::int32_t (IObjMaster::*)(std::uint32_t) const>);
static_assert(std::is_same_v<decltype(&IObjMaster::isFallbackSlaveAssigned), bool (IObjMaster::*)(std::uint32_t) const>);
static_assert(std::is_same_v<decltype(&IObjSlave::hasMaster), bool (IObjSlave::*)()>);
static_assert(std::is_same_v<decltype(&IObjSlave::getMasterName), const char* (IObjSlave::*)(std::uint32_t)>);
static_assert(std::is_same_v<decltype(&IObjSlave::readMasterData3),
                             MotionResult (IObjSlave::*)(IObjMaster::ValueType, double*, double*, double*,
                                                         std::uint32_t) const>);

// A removal of another kind of master than the slave has is traced as an
// error and goes on as the removal of that kind.
using CouplingTraced = movtest::TracedTest<::testing::Test>;
TEST_F(CouplingTraced, RemovalsOfAnotherKindOfMasterAreTracedAndGoOn) {
  const double v = 1.0;
  const ErrLevel level = ErrLevel::NONE;
  ObjSlave s;
  EXPECT_EQ(s.removeGantryMaster(), CPL_ERR_NO_MASTER);
  // The number in the message is the slave's master type: 0 stands for none here, and 2 for gantry
  // below.
  EXPECT_TRUE(m_trace.contains("Try to remove gantry master, but master type is 0.", movtest::ERR));
  ASSERT_EQ(s.attachToGantryMaster(&v, &v, &v, &level, "gm", true), CPL_OK);
  // The removals differ on a gantry slave: this one returns an error and leaves the gantry master
  // in place, while removeSyncMaster further down returns CPL_OK and does remove it.
  EXPECT_EQ(s.removeKinMaster(), CPL_ERR_NO_MASTER);
  EXPECT_TRUE(m_trace.contains("Try to remove kin master, but master type is 2.", movtest::ERR));
  EXPECT_EQ(s.getMasterType(), ObjSlave::GANTRY);
  EXPECT_EQ(s.removeSyncMaster(), CPL_OK);
  EXPECT_TRUE(m_trace.contains("Try to remove sync master, but master type is 2.", movtest::ERR));
  EXPECT_FALSE(s.hasMaster());
  // Drops the messages provoked above, so that the count of 0 at the end covers only the matching
  // attach and removal.
  m_trace.clear();
  ASSERT_EQ(s.attachToSyncMaster(&v, &v, &v, &level, "sm", true), CPL_OK);
  EXPECT_EQ(s.removeSyncMaster(), CPL_OK);
  EXPECT_EQ(m_trace.count("Try to remove"), 0u);
}
