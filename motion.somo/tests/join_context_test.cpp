// The join contexts by themselves: groups compared as sets, the waiting
// list newest first, a context that dies while older ones wait, counting of
// joins, and the sequence numbers.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "join/join_cmd_global_context.h"
#include "motion/core/cmd/cmd_types.h"

namespace motion::somo::job {
// What the tests look at inside a context.
struct JoinContextTestAccess {
  static bool inList(const JoinCmdGlobalContext& c) { return c.inList(); }
  static std::uint32_t joinOrderOf(const JoinCmdGlobalContext& c, std::size_t i) { return c.joinOrderOf(i); }
  static void linkCmd(JoinCmdGlobalContext& c, std::size_t i, std::uint64_t id) {
    c.m_groupMap.entries()[i].cmdId.store(id);
  }
};
}  // namespace motion::somo::job

namespace {

using motion::somo::job::JoinContextTestAccess;

using motion::somo::job::JoinCmdGlobalContext;
namespace mc = motion::core;

class Member : public mc::IObj {
 public:
  mc::ObjectType getObjectType() const override { return mc::ObjectType::Axis; }
  mc::IObjAxs* toIObjAxs() override { return nullptr; }
  mc::IObjKin* toIObjKin() override { return nullptr; }
  mc::dia::IDia* getDiagnosis() override { return nullptr; }
  const std::atomic<mc::ErrLevel>* getErrLevel() const override {
    static const std::atomic<mc::ErrLevel> level{mc::ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(mc::ErrLevel, bool) override { return false; }
  std::uint64_t getExecTick() const override { return tick.load(); }
  mc::cmd::CmdState getCmdState(std::uint64_t id) const override {
    return id != 0 && id == abortedCmd.load() ? mc::cmd::CmdState::ABORTED : mc::cmd::CmdState::ACTIVE;
  }
  std::atomic<std::uint64_t> tick{0};
  std::atomic<std::uint64_t> abortedCmd{0};
};

class JoinContextTest : public ::testing::Test {
 protected:
  void SetUp() override { JoinCmdGlobalContext::reset(); }
  void TearDown() override { JoinCmdGlobalContext::reset(); }
  Member a, b, c;
};

TEST_F(JoinContextTest, GroupsAreComparedAsSets) {
  const JoinCmdGlobalContext ab({&a, &b});
  struct Case {
    std::vector<const mc::IObj*> other;
    bool same;
  };
  const Case cases[] = {{{&a, &b}, true}, {{&b, &a}, true}, {{&a, &b, &c}, false}, {{&a}, false},
                        {{&a, &c}, false}, {{}, false}};
  for (const Case& k : cases) {
    EXPECT_EQ(ab.isSameGroup(k.other), k.same) << k.other.size();
    const JoinCmdGlobalContext other(k.other);
    EXPECT_EQ(ab.isSameGroup(other), k.same);
  }
}

TEST_F(JoinContextTest, TheListIsNewestFirstAndADyingContextDoesNotCutOffOlderOnes) {
  auto first = std::make_shared<JoinCmdGlobalContext>(std::vector<const mc::IObj*>{&a, &b});
  auto other = std::make_shared<JoinCmdGlobalContext>(std::vector<const mc::IObj*>{&a, &c});
  auto second = std::make_shared<JoinCmdGlobalContext>(std::vector<const mc::IObj*>{&b, &a});
  EXPECT_EQ(first->seq(), 1u);
  EXPECT_EQ(second->seq(), 3u);
  for (const auto& ctx : {first, other, second}) JoinCmdGlobalContext::appendToLinkedList(ctx);
  EXPECT_EQ(JoinCmdGlobalContext::findMostRecent({&a, &b}), second);
  EXPECT_EQ(second->findPreviousWithSameGroup(), first) << "past the context of another group";
  EXPECT_EQ(first->findPreviousWithSameGroup(), nullptr);
  // The newest context goes while the older ones still wait.
  second.reset();
  EXPECT_EQ(JoinCmdGlobalContext::findMostRecent({&a, &b}), first);
  EXPECT_EQ(JoinCmdGlobalContext::findMostRecent({&c, &a}), other);
  // One in the middle goes.
  other.reset();
  EXPECT_EQ(JoinCmdGlobalContext::findMostRecent({&a, &b}), first);
  EXPECT_EQ(JoinCmdGlobalContext::findMostRecent({&a, &c}), nullptr);
  first->removeFromLinkedList();
  EXPECT_FALSE(JoinContextTestAccess::inList(*first));
  EXPECT_EQ(JoinCmdGlobalContext::findMostRecent({&a, &b}), nullptr);
  first->removeFromLinkedList();  // harmless when not in the list

  JoinCmdGlobalContext::appendToLinkedList(first);
  JoinCmdGlobalContext::reset();
  EXPECT_FALSE(JoinContextTestAccess::inList(*first));
  EXPECT_EQ(JoinCmdGlobalContext::findMostRecent({&a, &b}), nullptr);
  EXPECT_EQ(JoinCmdGlobalContext({&a}).seq(), 1u) << "reset restarts the sequence numbers";
}

TEST_F(JoinContextTest, EachMemberCountsOnceAndTheLastJoinRecordsItsTick) {
  JoinCmdGlobalContext ctx({&a, &b, &c});
  a.tick = 10;
  b.tick = 14;
  c.tick = 14;
  ctx.join(0);
  ctx.join(0);
  EXPECT_EQ(ctx.joinedCount(), 1u);
  EXPECT_TRUE(ctx.isJoined(0));
  EXPECT_FALSE(ctx.isJoined(1));
  ctx.join(2);
  EXPECT_NE(ctx.joinedCount(), ctx.memberCount());
  ctx.join(1);
  EXPECT_EQ(ctx.joinedCount(), ctx.memberCount());
  EXPECT_EQ(ctx.joinedCount(), 3u);
  EXPECT_EQ(ctx.lastJoinTick(), 14u) << "the tick of the member whose join completed the group";
  EXPECT_EQ(JoinContextTestAccess::joinOrderOf(ctx, 0), 1u);
  EXPECT_EQ(JoinContextTestAccess::joinOrderOf(ctx, 2), 2u);
  EXPECT_EQ(JoinContextTestAccess::joinOrderOf(ctx, 1), 3u);
  // Indexes outside the group change nothing.
  ctx.join(-1);
  ctx.join(3);
  EXPECT_FALSE(ctx.isJoined(-1));
  EXPECT_EQ(ctx.joinedCount(), 3u);

  JoinCmdGlobalContext aborted({&a, &b});
  EXPECT_FALSE(aborted.aborted());
  aborted.markAborted(1);
  EXPECT_TRUE(aborted.aborted());
  EXPECT_TRUE(aborted.isAborted(1));
  EXPECT_FALSE(aborted.isAborted(0));
  aborted.determineAbortedFromCmdStates();  // already aborted: nothing to ask
  EXPECT_TRUE(aborted.aborted());
}

// Any motion object answers for its commands, not only the kernel's own
// object class.
TEST_F(JoinContextTest, AnAbortedMemberCommandMarksTheFirstSuchEntry) {
  JoinCmdGlobalContext ctx({&a, &b, &c});
  JoinContextTestAccess::linkCmd(ctx, 0, 5);
  JoinContextTestAccess::linkCmd(ctx, 2, 9);
  b.abortedCmd = 7;  // b has no command linked yet: not asked
  ctx.determineAbortedFromCmdStates();
  EXPECT_FALSE(ctx.aborted());
  c.abortedCmd = 9;
  a.abortedCmd = 5;
  ctx.determineAbortedFromCmdStates();
  EXPECT_TRUE(ctx.aborted());
  EXPECT_TRUE(ctx.isAborted(0));
  EXPECT_FALSE(ctx.isAborted(2)) << "the walk stops at the first aborted command";
}

// Why a join command refuses a group that names a member twice: the member's
// job links to the first entry of its object, the second entry is never
// joined, and the group never completes.
TEST_F(JoinContextTest, AGroupNamingAMemberTwiceNeverCompletes) {
  JoinCmdGlobalContext ctx({&a, &a, &b});
  for (int cycle = 0; cycle < 3; ++cycle) {
    ctx.join(0);  // a's job
    ctx.join(2);  // b's job
  }
  EXPECT_EQ(ctx.joinedCount(), 2u);
  EXPECT_FALSE(ctx.isJoined(1));
  EXPECT_NE(ctx.joinedCount(), ctx.memberCount());
}

// The cycle joins and counts while preparation links, walks and drops
// contexts of the same list; clean under ThreadSanitizer.
TEST_F(JoinContextTest, CycleOperationsRunBesideListChangesOfPreparation) {
  auto shared = std::make_shared<JoinCmdGlobalContext>(std::vector<const mc::IObj*>{&a, &b, &c});
  JoinCmdGlobalContext::appendToLinkedList(shared);
  std::atomic<bool> stop{false};
  std::thread prep([&] {
    while (!stop.load()) {
      auto ctx = std::make_shared<JoinCmdGlobalContext>(std::vector<const mc::IObj*>{&a, &b});
      JoinCmdGlobalContext::appendToLinkedList(ctx);
      (void)JoinCmdGlobalContext::findMostRecent({&a, &b, &c});
      JoinCmdGlobalContext::removeAbortedContexts();
      if (ctx->seq() % 3 == 0) ctx->removeFromLinkedList();
    }
  });
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 20000; ++k) {
      (void)shared->isJoined(i);
      (void)shared->joinedCount();
      (void)shared->aborted();
    }
    shared->join(i);
  }
  stop = true;
  prep.join();
  EXPECT_EQ(shared->joinedCount(), shared->memberCount());
  EXPECT_EQ(JoinCmdGlobalContext::findMostRecent({&c, &b, &a}), shared);
}

}  // namespace
