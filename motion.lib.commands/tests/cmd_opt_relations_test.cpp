/*
 * Checks which options a command accepts, a question decided by groups: an option names the groups
 * it applies to, and a command is related to it through a group both have entered. Ids are hashes
 * of full names, so they can be computed without asking a table, and registering returns the same
 * value. Some tests use the process-wide table with its built-in rows, others an empty one of
 * their own. The last test has several threads register and look up at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/job/named_type.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;

namespace {

// An empty table of its own; the built-in rows are in the process-wide one
// (each test runs in a process of its own).
class Relations : public CmdOptRelations {
 public:
  // The public constructor lets a test create a table apart from getInstance(), without the
  // built-in commands and with nothing left over from other registrations.
  Relations() = default;
};

CmdTypeID kin(const char* name) { return CmdTypeID{ObjectType::Kinematics, name}; }
CmdTypeID axis(const char* name) { return CmdTypeID{ObjectType::Axis, name}; }

using RelationsTest = movtest::TracedTest<::testing::Test>;

TEST(CmdOptNames, FullNamesGroupNamesAndHash) {
  EXPECT_EQ(getFullCmdName(CmdTypeID{ObjectType::Undefined, "Move"}), "Cmd::Undefined::Move");
  // An object type outside the known ones contributes an empty part and not an error, which leaves
  // four colons in a row.
  EXPECT_EQ(getFullCmdName(CmdTypeID{static_cast<ObjectType>(7), "Move"}), "Cmd::::Move");
  EXPECT_EQ(getFullCmdOptName(kin("Blend")), "CmdOpt::Kinematics::Blend");
  EXPECT_EQ(getFullCmdOptName(CmdTypeID{static_cast<ObjectType>(5), "Blend"}), "CmdOpt::::Blend");
  EXPECT_EQ(CmdOptRelations::getGroupName(false, kin("MoveAbs")), "Kinematics::MoveAbs");
  EXPECT_EQ(CmdOptRelations::getGroupName(true, kin("Blend")), "Kinematics::opt-Blend");
  // The same short name must give different ids for an axis and for a kinematics, and for a
  // command and for an option. The full name that is hashed contains both distinctions.
  EXPECT_NE(UniqueIdMap::getIdForCommandOption(axis("Blend")), UniqueIdMap::getIdForCommandOption(kin("Blend")));
  EXPECT_NE(UniqueIdMap::getIdForCommand(kin("Blend")), UniqueIdMap::getIdForCommandOption(kin("Blend")));
  // The ids are MurmurHash64A of the full names with the seed; the job
  // library's own hash of its data ids is the reference. Names of every
  // tail length 0 to 7 over 8-byte blocks.
  std::set<std::uint64_t> ids;
  // "Cmd::Axis::" has 11 characters, so the full names are 12 to 19 long and leave tails of 4, 5,
  // 6, 7, 0, 1, 2 and 3 bytes. The longer option prefix shifts the lengths but covers each tail
  // length again.
  for (const char* name : {"P", "Po", "Pos", "PosA", "PosAb", "PosAbs", "PosAbsX", "PosAbsXY"}) {
    const CmdTypeID type = axis(name);
    EXPECT_EQ(UniqueIdMap::getIdForCommand(type), detail::murmurHash64A(getFullCmdName(type), UNIQUE_ID_SEED))
        << name;
    EXPECT_EQ(UniqueIdMap::getIdForCommandOption(type),
              detail::murmurHash64A(getFullCmdOptName(type), UNIQUE_ID_SEED))
        << name;
    ids.insert(UniqueIdMap::getIdForCommand(type));
  }
  EXPECT_EQ(ids.size(), 8u);
}

// Sharing one group is enough. Blend is entered in three groups and reaches direct and
// asynchronous moves through them, while Dummy is related to Mcs and not to Blend. The false rows
// matter as much as the true ones, since a group that is too wide would show up there.
TEST_F(RelationsTest, BuiltInRowsAndGroupsSharedOrNot) {
  CmdOptRelations& r = CmdOptRelations::getInstance();
  const std::vector<std::string> pathGroups = {"KinMotionPCSCommandsGroup", "KinMotionCoordsCommandsGroup",
                                               "KinMotionCoordsAsyncCommandsGroup"};
  const std::uint64_t blend = r.addCmdOption(kin("Blend"), pathGroups);
  const std::uint64_t mcs = r.addCmdOption(kin("Mcs"), {"AllKinMCSCommandsGroup"});
  const std::uint64_t axsOpt = r.addCmdOption(axis("AxsOpt"), {"AxsMotionCommandsGroup"});
  struct Case {
    CmdTypeID cmd;
    std::uint64_t option;
    bool related;
  } cases[] = {
      {kin("MoveAbs"), blend, true},           {kin("MoveRel"), blend, true},
      {kin("KinCmdInsertPoly"), blend, true},  {kin("KinCmdCircle3D"), blend, true},
      {kin("KinCmdCircle2D_CW"), blend, true}, {kin("KinCmdCircle2D_CCW"), blend, true},
      {kin("KinCmdMoveEx"), blend, true},      {kin("MoveDirectAbs"), blend, true},
      {kin("KinCmdMoveDirectEx"), blend, true}, {kin("MoveDirectAsyncRel"), blend, true},
      {kin("KinCmdMoveDirectAsyncEx"), blend, true},
      {kin("JogAbs"), blend, false},           {kin("Reset"), blend, false},
      {kin("Abort"), blend, false},            {kin("Dummy"), blend, false},
      {kin("Dummy"), mcs, true},               {kin("JogRel"), mcs, true},
      {kin("MoveDirectAsyncAbs"), mcs, true},  {kin("KinCmdMoveJump"), mcs, false},
      {kin("KinCmdPathSmooth"), mcs, false},   {kin("GroupEna"), mcs, false},
      {axis("PosAbs"), axsOpt, true},          {axis("Stop"), axsOpt, true},
      {axis("EStop"), axsOpt, true},           {axis("Homing"), axsOpt, true},
      {axis("Power"), axsOpt, false},          {axis("Abort"), axsOpt, false},
      {axis("Interrupt"), axsOpt, false},      {kin("MoveAbs"), axsOpt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.isRelated(UniqueIdMap::getIdForCommand(c.cmd), c.option), c.related) << c.cmd.name;
  }
  EXPECT_TRUE(r.isGroupAdded("AllAxsCommandsGroup"));
  EXPECT_TRUE(r.isGroupAdded("KinMotionCommandsGroup"));
  EXPECT_TRUE(r.isGroupAdded("Axis::PosAbs"));
  EXPECT_FALSE(r.isGroupAdded("NoSuchGroup"));
  // The id map keeps each full name for messages.
  UniqueIdMap names;
  // The separate map yields the id the table returned, because both hash the same full name.
  // Clearing this map leaves the table untouched.
  EXPECT_EQ(names.addIdForCommandOption(kin("Blend")), blend);
  EXPECT_EQ(names.getMappedId(blend).value_or(""), "CmdOpt::Kinematics::Blend");
  const std::uint64_t standStill = names.addIdForCommand(axis("StandStill"));
  EXPECT_EQ(names.getMappedId(standStill).value_or(""), "Cmd::Axis::StandStill");
  names.clear();
  EXPECT_FALSE(names.getMappedId(blend).has_value());
  // The option is known, but its group has no command. The lookup is then answered with false and
  // an error trace that gives the option's full name.
  const std::uint64_t noCmd = r.addCmdOption(kin("NoCommandHere"), {"GroupOfNoCommand"});
  m_trace.clear();
  EXPECT_FALSE(r.isRelated(standStill, noCmd));
  EXPECT_TRUE(m_trace.contains("Option id CmdOpt::Kinematics::NoCommandHere not found", movtest::ERR));
}

TEST_F(RelationsTest, RelationFromEitherSideOwnGroupAndLonelyOption) {
  Relations r;
  // Two rows as the built-in table has them.
  const std::vector<std::string> pcs = {"KinMotionPCSCommandsGroup", "KinMotionCommandsGroup", "AllKinMCSCommandsGroup"};
  r.addCommand(kin("MoveAbs"), pcs);
  r.addCommand(kin("MoveRel"), pcs);
  // The option is entered before any command of its group exists, and the relation appears once
  // ExtMove joins. The order of registration therefore does not matter. The empty group name in
  // the command's list is accepted beside the real one.
  const std::uint64_t early = r.addCmdOption(kin("Early"), {"ExtGroup"});
  const std::uint64_t later = r.addCommand(kin("ExtMove"), {"ExtGroup", ""});
  EXPECT_TRUE(r.isRelated(later, early));
  EXPECT_FALSE(r.isRelated(UniqueIdMap::getIdForCommand(kin("MoveAbs")), early));

  // Each command also has a group of its own, named as getGroupName forms it. Naming that group
  // limits an option to the single command MoveAbs and leaves MoveRel out, although the two share
  // their other groups.
  const std::uint64_t own = r.addCmdOption(kin("OnlyMoveAbs"), {"Kinematics::MoveAbs"});
  EXPECT_TRUE(r.isRelated(UniqueIdMap::getIdForCommand(kin("MoveAbs")), own));
  EXPECT_FALSE(r.isRelated(UniqueIdMap::getIdForCommand(kin("MoveRel")), own));

  const std::uint64_t lonely = r.addCmdOption(kin("Lonely"), {"EmptyGroup"});
  m_trace.clear();
  EXPECT_FALSE(r.isRelated(later, lonely));
  EXPECT_TRUE(m_trace.contains("Option id CmdOpt::Kinematics::Lonely not found in command-option relations table!",
                               movtest::ERR));
  m_trace.clear();
  // An id that was not registered has no name to show, so the message gives the number in hex,
  // unlike the one for the lonely option just before.
  EXPECT_FALSE(r.isRelated(later, 0x1234));
  EXPECT_TRUE(m_trace.contains("Unique command option id 0x1234 not found command-option relations table!"));

  // Entering a command again: same id, no change.
  EXPECT_EQ(r.addCommand(kin("ExtMove"), {"ExtGroup"}), later);
  EXPECT_EQ(r.addCommand(axis("PosAbs"), {}), UniqueIdMap::getIdForCommand(axis("PosAbs")));
}

// The two messages show how far the removal has gone. After the command is removed the option is
// still known by name but has no commands; after the option is removed its id is unknown too. Its
// groups must vanish with it, both the shared one and the one formed from its own name.
TEST_F(RelationsTest, RemovalsLeaveNoTrace) {
  Relations r;
  const std::uint64_t opt = r.addCmdOption(kin("Gone"), {"OnlyGroup"});
  const std::uint64_t cmd = r.addCommand(kin("Solo"), {"OnlyGroup"});
  ASSERT_TRUE(r.isRelated(cmd, opt));
  r.removeCommand(cmd);
  m_trace.clear();
  EXPECT_FALSE(r.isRelated(cmd, opt));  // the option's entry went with its last command
  EXPECT_TRUE(m_trace.contains("Option id CmdOpt::Kinematics::Gone not found"));
  r.removeCmdOption(opt);
  m_trace.clear();
  EXPECT_FALSE(r.isRelated(cmd, opt));
  EXPECT_TRUE(m_trace.contains("Unique command option id")) << "its name left the id map";
  EXPECT_FALSE(r.isGroupAdded("OnlyGroup"));
  EXPECT_FALSE(r.isGroupAdded("Kinematics::opt-Gone"));
  r.clear();
  EXPECT_FALSE(r.isGroupAdded("AllAxsCommandsGroup"));
}

// Six threads make 300 rounds each over the one shared table. Every thread uses ten names of its
// own, so each name is entered 30 times, which mixes first registrations with repeated ones while
// other threads are reading.
TEST(CmdOptRelationsThreads, ConcurrentConstructorsRegistrationsAndLookups) {
  CmdOptRelations& table = CmdOptRelations::getInstance();
  const std::uint64_t opt = table.addCmdOption(axis("ThreadOpt"), {"AxsMotionCommandsGroup"});
  const std::uint64_t posAbs = UniqueIdMap::getIdForCommand(axis("PosAbs"));
  std::atomic<bool> wrong{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    // The thread number is captured by value because the loop goes on changing t. The rest is
    // captured by reference and stays alive until the threads are joined.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // What a command constructor does, and what a handler asks.
        const std::uint64_t id = CmdOptRelations::getInstance().addCommand(axis("PosAbs"), {});
        if (id != posAbs) wrong = true;
        const std::string name = "ExtCmd" + std::to_string(t) + "_" + std::to_string(i % 10);
        CmdOptRelations::getInstance().addCommand(axis(name.c_str()), {"AxsMotionCommandsGroup"});
        // PosAbs is entered again and again with an empty group list, and this must not take away
        // the groups it already has, even for a moment.
        if (!CmdOptRelations::getInstance().isRelated(posAbs, opt)) wrong = true;
        if (!CmdOptRelations::getInstance().isRelated(UniqueIdMap::getIdForCommand(axis(name.c_str())), opt)) {
          wrong = true;
        }
      }
    });
  }
  // Joining comes before the flag is read, so the result covers each thread's last round.
  for (auto& th : threads) th.join();
  EXPECT_FALSE(wrong.load());
  // ExtCmd5_9 is the last name of the last thread, looked up once more from the main thread to
  // show that the entries remain.
  EXPECT_TRUE(table.isRelated(UniqueIdMap::getIdForCommand(axis("ExtCmd5_9")), opt));
}

}  // namespace
