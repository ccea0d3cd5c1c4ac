/*
 * Checks what the Obj base does by itself: code texts, the error level, renaming and defaults.
 * PlainObj supplies the two conversions and a starting identity, and ObjTestAccess reaches state
 * the tests do not read from the object directly. Error level and execution tick are also read
 * back through DataProviderMgr, which shows that the published values follow the object to its new
 * URI.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "motion/core/cmd/cmd_result.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/obj.h"
#include "obj_test_access.h"

using namespace motion::core;

namespace {
class PlainObj : public Obj {
 public:
  // m_uri and the name given to m_dia must agree, since renameObject changes both. The URI stays
  // under axs even for a Kinematics object, which is enough where just the type matters.
  explicit PlainObj(ObjectType type = ObjectType::Axis) : Obj(type) {
    m_uri = "motion/axs/ax1";
    m_dia.init("ax1", type);
  }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  void tick() { ObjTestAccess::advanceExecTick(*this); }
  using Obj::initDataProviders;
};
}  // namespace

TEST(ObjBase, ResultAndLevelTexts) {
  // Codes are matched exactly: 0xF0110020 has a text, its neighbour 0xF0110021 falls back to the
  // unknown one.
  const std::vector<std::pair<MotionResult, const char*>> cases = {
      {0x110000, "STS_OK"},           {0x110008, "STS_MORE_CMDS_REQUIRED"}, {0x110009, "Unknown command status"},
      {0xF0110004, "ERR_NOK"},        {0xF0110010, "ERR_OUT_OF_MEMORY"},    {0xF0110016, "ERR_CREATE_COMMAND"},
      {0xF0110020, "ERR_TIMEOUT"},    {0xF0110021, "Unknown command status"}, {0xF0110003, "Unknown command status"},
      {0x140000, "Unknown command status"},
  };
  for (const auto& [r, text] : cases) EXPECT_STREQ(cmd::cmdResultToString(r), text) << std::hex << r;
  EXPECT_STREQ(errLevelToString(ErrLevel::UNDEFINED), "NONE");
  EXPECT_STREQ(errLevelToString(ErrLevel::CRITICAL), "CRITICAL");
  EXPECT_STREQ(errLevelToString(static_cast<ErrLevel>(4)), "UNDEFINED");
  EXPECT_STREQ(cmd::cmdStateToString(cmd::CmdState::OUTDATED), "OUTDATED");
}

TEST(ObjBase, ErrorLevelOnlyRisesUntilCleared) {
  PlainObj o;
  // Readers keep the address: it stays the same and follows every change.
  const std::atomic<ErrLevel>* level = o.getErrLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->load(), ErrLevel::NONE);
  EXPECT_TRUE(o.setErrLevel(ErrLevel::SEVERE, false));
  EXPECT_EQ(level->load(), ErrLevel::SEVERE);
  EXPECT_FALSE(o.setErrLevel(ErrLevel::LIGHT, false));
  // Setting the level already held returns false too; true means that the level changed.
  EXPECT_FALSE(o.setErrLevel(ErrLevel::SEVERE, false));
  EXPECT_EQ(o.getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_TRUE(o.setErrLevel(ErrLevel::CRITICAL, false));
  EXPECT_EQ(level->load(), ErrLevel::CRITICAL);
  // UNDEFINED is the way down: it replaces even CRITICAL, although LIGHT could not replace SEVERE.
  EXPECT_TRUE(o.setErrLevel(ErrLevel::UNDEFINED, false));
  EXPECT_EQ(level->load(), ErrLevel::UNDEFINED);
  EXPECT_EQ(o.getErrLevel(), level);
}

TEST(ObjBase, ConcurrentRaisesKeepTheHighestLevel) {
  for (int round = 0; round < 50; ++round) {
    PlainObj o;
    std::atomic<bool> go{false};
    std::vector<std::thread> ts;
    for (ErrLevel l : {ErrLevel::LIGHT, ErrLevel::SEVERE, ErrLevel::LIGHT, ErrLevel::SEVERE}) {
      ts.emplace_back([&, l] {
        // The threads spin until all four exist, so that their raises overlap. If comparing and
        // storing were separate steps, a LIGHT could overwrite a SEVERE stored in between.
        while (!go.load()) {
        }
        for (int i = 0; i < 100; ++i) o.setErrLevel(l, false);
      });
    }
    go = true;
    for (auto& t : ts) t.join();
    EXPECT_EQ(o.getErrLevel()->load(), ErrLevel::SEVERE);
  }
}

TEST(ObjBase, RenameReplacesOnlyTheLastSegmentAndMovesProviders) {
  // Declared before the object, so it is destroyed after it and outlives the object's
  // registrations.
  data_mgr::DataProviderMgr providers;
  PlainObj o;
  o.initDataProviders(&providers);
  o.tick();
  o.tick();
  o.setErrLevel(ErrLevel::LIGHT, false);
  EXPECT_EQ(o.renameObject(""), OBJ_ERR_INVALID_NAME);
  EXPECT_EQ(o.renameObject(nullptr), OBJ_ERR_INVALID_NAME);
  EXPECT_EQ(o.getObjectURI(), "motion/axs/ax1");
  EXPECT_EQ(o.renameObject("ax7"), OBJ_OK);
  EXPECT_EQ(o.getObjectURI(), "motion/axs/ax7");
  EXPECT_EQ(o.getDiagnosis()->getObjName(), "ax7");
  const void* h = nullptr;
  ASSERT_EQ(providers.getReadHandle("motion/axs/ax7/state/diag/exec-tick", h), data_mgr::DPM_OK);
  std::uint64_t v = 0;
  ASSERT_EQ(providers.read(h, v), data_mgr::DPM_OK);
  // Two ticks ran before the rename; the provider under the new path carries that count on instead
  // of starting at 0.
  EXPECT_EQ(v, 2u);
  ASSERT_EQ(providers.getReadHandle("motion/axs/ax7/state/err-level", h), data_mgr::DPM_OK);
  ASSERT_EQ(providers.read(h, v), data_mgr::DPM_OK);
  EXPECT_EQ(v, 1u);
  o.unregisterDataProviders();
  EXPECT_TRUE(providers.browse("motion/axs/ax7/.*").empty());
  // Starts the tick count over: it stood at 2 and reads 0 afterwards.
  EXPECT_EQ(o.prepareForRunning(), OBJ_OK);
  EXPECT_EQ(o.getExecTick(), 0u);
}

TEST(ObjBase, DefaultsAndAddCommandDiagnosisCodes) {
  PlainObj axis;
  PlainObj kin(ObjectType::Kinematics);
  EXPECT_DOUBLE_EQ(axis.getCycleTime(), 0.002);
  EXPECT_FALSE(ObjTestAccess::remainingTimeSet(axis));
  axis.setRemainingCycleTime(0.0005);
  EXPECT_TRUE(ObjTestAccess::remainingTimeSet(axis));
  // The code is chosen by the type given at construction, so both kinds are checked.
  EXPECT_EQ(ObjTestAccess::mainDiagCodeAddCmd(axis), 0x090F2002u);
  EXPECT_EQ(ObjTestAccess::mainDiagCodeAddCmd(kin), 0x090F2011u);
  EXPECT_EQ(axis.getExecCmdID(), 0u);
  EXPECT_EQ(ObjTestAccess::constructionResult(axis), OBJ_OK);
}
