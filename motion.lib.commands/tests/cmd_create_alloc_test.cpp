// Creating and copying commands, proxies, options and frames when an
// allocation fails on the way. This program replaces the allocation so that
// a chosen one fails, and counts the blocks still held.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "axis_fixture.h"
#include "job_doubles.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/generic_cmd_factory.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"

namespace {
// While above 0, counts the allocations down; the one that reaches 0 fails.
std::atomic<int> g_failAt{0};
// Records that the chosen allocation really failed, even when the code under test swallowed the
// failure and still returned something. It stays set until the next round clears it.
std::atomic<bool> g_failed{false};
// Blocks handed out and not yet freed.
std::atomic<long> g_live{0};

// With g_failAt at 3, the first two calls count it down to 1 and pass, and the third sees 1, fails
// and leaves 0. Later calls find 0 and pass, so each arming fails one allocation at most. The
// decision rests on the value fetch_sub returns, so two threads arriving together cannot both
// fail.
bool failThisOne() {
  if (g_failAt.load(std::memory_order_relaxed) > 0 && g_failAt.fetch_sub(1, std::memory_order_relaxed) == 1) {
    g_failed.store(true, std::memory_order_relaxed);
    return true;
  }
  return false;
}
// Counts a block on its way out. A null from malloc passes through uncounted, so the count matches
// what release() will later take off.
void* held(void* p) {
  if (p != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void release(void* p) {
  if (p != nullptr) {
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
  }
}
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// A request for zero bytes asks malloc for one, because malloc(0) may return null and that would
// be taken for running out of memory. Blocks come from malloc, so the delete operators below have
// to end in free.
void* operator new(std::size_t n) {
  if (failThisOne()) throw std::bad_alloc();
  if (void* p = held(std::malloc(n != 0 ? n : 1))) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted, and can be failed, once.
void* operator new[](std::size_t n) { return operator new(n); }
// Reports the chosen failure as null instead of throwing, which exercises callers that test the
// pointer rather than catch std::bad_alloc.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (failThisOne()) return nullptr;
  return held(std::malloc(n != 0 ? n : 1));
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The sized forms are replaced too, since the compiler may call them instead of the plain ones. A
// block freed past release() would stay in g_live and look like a leak.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

using namespace motion::core;
using namespace motion::core::cmd;
using motion::commands::ExtDepMgr;
using motion::core::cmd::axs::IAxsCmd;
using motion::core::cmd::kin::IKinCmd;

// One creation or copy: `make` runs while allocations fail; `check` judges
// its answer (told whether an allocation failed) and answers whether it
// built; `undo` frees what it built. `make` may not check anything itself:
// a failed check allocates.
struct Row {
  std::string name;
  // The closures capture the test's locals by reference, which is how the three steps share one
  // result. They are stored before any failure is armed, so building them is not part of the
  // counted allocations.
  std::function<void()> make;
  std::function<bool(bool failed)> check;
  // Runs after failed rounds as well, so it has to cope with nothing having been built, and it
  // must reset the shared locals for the next round.
  std::function<void()> undo;
};

// A command built while its job-data handler could not be made is the one
// half the command model lets through: its init refuses it then.
bool withoutHandler(const ICmd* cmd) { return cmd != nullptr && cmd->getJobDataHandler() == nullptr; }

class CreateAlloc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manager is a member of this fixture but is registered in a process-wide singleton, so
    // TearDown has to take it out again before the fixture is destroyed.
    ExtDepMgr::getInstance().setObjectManager(&m_manager);
    // The process id keeps test processes running at the same time out of each other's directory.
    m_dir = std::filesystem::temp_directory_path() / ("movcmds_alloc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    m_schema = (m_dir / "ext.bfbs").string();
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before a test passes its path on.
    std::ofstream(m_schema) << "schema";
  }
  void TearDown() override {
    ExtDepMgr::getInstance().setObjectManager(nullptr);
    std::filesystem::remove_all(m_dir);
  }

  // Fails each allocation of the row in turn until it builds with nothing
  // failing: never an exception, nothing held afterwards, and at least
  // `minFailures` allocations on the way.
  void failEachAllocation(const Row& row, int minFailures) {
    SCOPED_TRACE(row.name);
    // Once through first, so that what is made once per process is made.
    row.make();
    ASSERT_TRUE(row.check(false));
    row.undo();
    int failures = 0;
    bool built = false;
    // A row that makes three allocations fails at 1, 2 and 3. At 4 nothing fails, so `built`
    // becomes true and the loop ends with three failures. The bound of 2000 stops a row that never
    // gets through a round without a failure.
    for (int at = 1; at <= 2000 && !built; ++at) {
      // Taken before the failure is armed, so whatever is still held after `undo` shows up as a
      // difference from this value.
      const long before = g_live.load();
      g_failed.store(false);
      g_failAt.store(at);
      bool threw = false;
      try {
        row.make();
      } catch (...) {
        threw = true;
      }
      // Disarms before anything is checked. If `make` needed fewer allocations than `at`, the
      // countdown is still above 0 and would otherwise fail an allocation inside the checks or
      // `undo`.
      g_failAt.store(0);
      const bool failed = g_failed.load();
      EXPECT_FALSE(threw) << "at " << at;
      // After an exception the shared locals may be half set, so neither `check` nor `undo` is run
      // on them.
      if (threw) return;
      const bool ok = row.check(failed);
      // A round may end with nothing built only if an allocation really failed in it.
      EXPECT_TRUE(failed || ok) << "at " << at;
      row.undo();
      EXPECT_EQ(g_live.load(), before) << "blocks left after failing allocation " << at;
      failures += failed ? 1 : 0;
      // Something built in spite of a failure does not end the loop, because later allocations of
      // the same row still have to be tried. Only a round without a failure counts as complete.
      built = !failed && ok;
    }
    EXPECT_TRUE(built) << "a later creation with memory works";
    EXPECT_GE(failures, minFailures);
  }

  cmdtest::AxisJobEnv m_env;
  cmdtest::ObjectManagerDouble m_manager;
  std::filesystem::path m_dir;
  std::string m_schema;
};

TEST_F(CreateAlloc, AxisCommandsAnswerNullAndRegisterNothingHalfBuilt) {
  using axs::AxsCmdType;
  struct Kind {
    AxsCmdType type;
    bool buffered;
  };
  // Every type the factory builds, in each way it builds it.
  const Kind kinds[] = {
      {AxsCmdType::AXS_CMD_POS_ABS, true},          {AxsCmdType::AXS_CMD_POS_ABS, false},
      {AxsCmdType::AXS_CMD_POS_ADD, false},         {AxsCmdType::AXS_CMD_POS_REL, true},
      {AxsCmdType::AXS_CMD_POWER, true},            {AxsCmdType::AXS_CMD_POWER, false},
      {AxsCmdType::AXS_CMD_RESET, false},           {AxsCmdType::AXS_CMD_ADD_TO_KIN, true},
      {AxsCmdType::AXS_CMD_REMOVE_FROM_KIN, false}, {AxsCmdType::AXS_CMD_ADD_TO_GANTRY, false},
      {AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY, false}, {AxsCmdType::AXS_CMD_ABORT, false},
      {AxsCmdType::AXS_CMD_JOG_ABS, false},         {AxsCmdType::AXS_CMD_JOG_REL, false},
      {AxsCmdType::AXS_CMD_INTERRUPT, true},        {AxsCmdType::AXS_CMD_CONTINUE, true},
      {AxsCmdType::AXS_CMD_VELOCITY, true},         {AxsCmdType::AXS_CMD_PROBE, true},
      {AxsCmdType::AXS_CMD_PROBE_ABORT, true},      {AxsCmdType::AXS_CMD_STOP, false},
      {AxsCmdType::AXS_CMD_TORQUE, false},          {AxsCmdType::AXS_CMD_DUMMY, false},
      {AxsCmdType::AXS_CMD_E_STOP, false},          {AxsCmdType::AXS_CMD_SLAVE, false},
      {AxsCmdType::AXS_CMD_GANTRY_SLAVE, false},
  };
  axs::AxsCmdFactory* factory = CmdFactories::getInstance().getAxsCmdFactory();
  ASSERT_NE(factory, nullptr);
  cmdtest::AxisDouble axis;
  for (const Kind& kind : kinds) {
    IAxsCmd* cmd = nullptr;
    // Made afresh for each kind, so its closures refer to this pass's `cmd` and `kind`.
    Row row;
    row.name = "axis type " + std::to_string(static_cast<int>(kind.type)) + (kind.buffered ? " buffered" : "");
    if (kind.buffered) {
      row.make = [&] { cmd = factory->createCommand(kind.type, &axis, true); };
      row.check = [&](bool failed) {
        // After a failure two answers are accepted: no command, or one that lacks its job-data
        // handler. A command with a handler would mean the failure went unnoticed.
        EXPECT_TRUE(!failed || cmd == nullptr || withoutHandler(cmd->toICmd()));
        return cmd != nullptr;
      };
      row.undo = [&] {
        factory->deleteCommand(cmd);
        cmd = nullptr;
      };
    } else {
      // Kept under (axis, type) only when it was built whole.
      row.make = [&] { cmd = factory->allocateNonBuffCmd(kind.type, axis); };
      row.check = [&](bool failed) {
        // Asks the factory for the command kept for this axis and type, and expects the pointer
        // `make` received. When the allocation failed both must be null, which shows that no
        // half-built entry was left registered.
        EXPECT_EQ(factory->createCommand(kind.type, &axis, false), cmd);
        EXPECT_TRUE(!failed || cmd == nullptr || withoutHandler(cmd->toICmd()));
        return cmd != nullptr;
      };
      row.undo = [&] {
        // Removes by type and axis instead of by pointer, so the same call also serves a round in
        // which `cmd` is null.
        factory->deAllocateNonBuffCmd(kind.type, axis);
        cmd = nullptr;
      };
    }
    failEachAllocation(row, 2);
  }
}

TEST_F(CreateAlloc, CopiesWithTheirDataAnswerOutOfMemoryAndHandNothingOut) {
  using kin::KinCmdType;
  const KinCmdType types[] = {KinCmdType::JOG_REL, KinCmdType::MOVE_ABS, KinCmdType::MOVE_EX,
                              KinCmdType::CIRCLE_2D_CW, KinCmdType::CIRCLE_3D};
  kin::KinCmdFactory* factory = CmdFactories::getInstance().getKinCmdFactory();
  ASSERT_NE(factory, nullptr);
  for (const KinCmdType type : types) {
    IKinCmd* source = factory->createCommand(type, true);
    ASSERT_NE(source, nullptr) << static_cast<int>(type);
    // What a copy answers with memory to spare; the copy's answer under a
    // failed allocation is this or out of memory.
    IKinCmd* first = nullptr;
    // The result with memory to spare is kept as the yardstick instead of assuming STS_OK, since a
    // copy may answer some other code and still hand out a command.
    const CmdResult whole = source->createCopyWithCmdData(first);
    ASSERT_NE(first, nullptr);
    factory->deleteCommand(first);
    IKinCmd* copy = nullptr;
    CmdResult r = STS_OK;
    Row row;
    row.name = "copy of kinematics type " + std::to_string(static_cast<int>(type));
    row.make = [&] { r = source->createCopyWithCmdData(copy); };
    row.check = [&](bool failed) {
      // `make` does not reset `copy`. It is null here only because `undo` cleared it in the round
      // before and this round handed nothing out.
      if (copy == nullptr) {
        EXPECT_EQ(r, ERR_OUT_OF_MEMORY);
        EXPECT_TRUE(failed);
        return false;
      }
      EXPECT_EQ(r, whole);
      EXPECT_TRUE(!failed || withoutHandler(copy->toICmd()));
      return true;
    };
    row.undo = [&] {
      factory->deleteCommand(copy);
      copy = nullptr;
    };
    failEachAllocation(row, 2);
    factory->deleteCommand(source);
  }
}

TEST_F(CreateAlloc, ProxiesAnswerOutOfMemoryOrNullAndRecordNothingHalfBuilt) {
  IGenericCmdFactory* raw = nullptr;
  auto callback = [](const std::string&, const CmdTypeID&, bool) { return true; };
  {
    // The factory itself, with its copy of the callback.
    Row row{"generic command factory",
            [&] { (void)IGenericCmdFactory::create(m_env.factory(), callback, raw); },
            [&](bool) { return raw != nullptr; },
            [&] {
              delete raw;
              raw = nullptr;
            }};
    failEachAllocation(row, 1);
  }
  ASSERT_EQ(IGenericCmdFactory::create(m_env.factory(), callback, raw), STS_OK);
  // Takes over the factory that `raw` points to. The closures that deleted through `raw` are out
  // of scope by now, so there is one owner.
  std::unique_ptr<IGenericCmdFactory> factory(raw);
  const CmdTypeID axisId{ObjectType::Axis, "AllocAxs"};
  const CmdTypeID kinId{ObjectType::Kinematics, "AllocKin"};
  ASSERT_EQ(factory->registerCmd(
                axisId,
                [](IObjFactory&, bool, CmdGeneric<ObjectType::Axis>*& out, std::string&) {
                  // A plain new, so it throws if it is the allocation chosen to fail. The test
                  // then expects ERR_OUT_OF_MEMORY from createCmd and no exception.
                  out = new CmdGeneric<ObjectType::Axis>("AllocAxs");
                  return STS_OK;
                },
                nullptr, IGenericCmdFactory::CmdRegBufferedAndNonBuffered, {}, m_schema, "", ""),
            STS_OK);
  ASSERT_EQ(factory->registerCmd(
                kinId,
                [](IObjFactory&, bool, CmdGeneric<ObjectType::Kinematics>*& out, std::string&) {
                  out = new CmdGeneric<ObjectType::Kinematics>("AllocKin");
                  return STS_OK;
                },
                nullptr, IGenericCmdFactory::CmdRegBuffered, {}, m_schema, "", ""),
            STS_OK);
  ICmd* cmd = nullptr;
  CmdResult r = STS_OK;
  std::string error;
  std::string errorCopy;
  for (const CmdTypeID* id : {&axisId, &kinId}) {
    Row row{"buffered proxy " + id->name,
            [&] {
              cmd = nullptr;
              r = factory->createCmd(*id, nullptr, true, cmd, error);
            },
            [&](bool failed) {
              if (cmd == nullptr) {
                EXPECT_EQ(r, ERR_OUT_OF_MEMORY);
                return false;
              }
              EXPECT_EQ(r, STS_OK);
              EXPECT_TRUE(!failed || withoutHandler(cmd));
              return true;
            },
            [&] {
              factory->deleteCmd(cmd);
              cmd = nullptr;
              // `error` outlives the rounds, and clear() keeps its heap buffer. Without
              // shrink_to_fit a long message would still be held when the blocks are compared and
              // would look like a leak of the factory.
              error.clear();
              error.shrink_to_fit();
            }};
    failEachAllocation(row, 2);
  }
  cmdtest::AxisDouble axis;
  Row row{"non-buffered proxy", [&] { cmd = factory->allocateNonBuffCmd(axisId, axis); },
          [&](bool failed) {
            ICmd* kept = nullptr;
            // Looks up the non-buffered command by id and axis. With nothing kept the answer must
            // be ERR_CREATE_COMMAND and a null pointer, so a failed creation leaves no trace under
            // that key.
            const CmdResult found = factory->createCmd(axisId, &axis, false, kept, errorCopy);
            EXPECT_EQ(kept, cmd);
            EXPECT_EQ(found, cmd != nullptr ? STS_OK : ERR_CREATE_COMMAND);
            EXPECT_TRUE(!failed || cmd == nullptr || withoutHandler(cmd));
            return cmd != nullptr;
          },
          [&] {
            factory->deAllocateNonBuffCmd(axisId, axis);
            cmd = nullptr;
            errorCopy.clear();
            errorCopy.shrink_to_fit();
          }};
  failEachAllocation(row, 2);
}

TEST_F(CreateAlloc, OptionsAnswerAFailureCodeAndHandNoOptionOut) {
  IGenericCmdOptionFactory* raw = nullptr;
  auto callback = [](const CmdTypeID&, const std::string&, bool) { return STS_OK; };
  {
    Row row{"option factory",
            [&] { (void)CmdFactories::getInstance().createGenericCmdOptionFactory(m_env.factory(), callback, raw); },
            [&](bool) { return raw != nullptr; },
            [&] {
              delete raw;
              raw = nullptr;
            }};
    failEachAllocation(row, 1);
  }
  ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(m_env.factory(), callback, raw), STS_OK);
  std::unique_ptr<IGenericCmdOptionFactory> factory(raw);
  // The core options have to be registered before the loop below can create them by name.
  ASSERT_EQ(factory->registerCoreCmdOpt(), STS_OK);
  const char* names[] = {"Blend",      "MCSBase",    "MCSOri",       "MCSAdd",    "PCS",
                         "PCSTool",    "ToolLengths", "SafeZones",   "ContMotion", "KinAxsDynLim",
                         "PolyTrans",  "FeedGroup",  "ActivePlane"};
  for (const char* name : names) {
    const CmdTypeID id{ObjectType::Kinematics, name};
    ICmdOption* option = nullptr;
    CmdResult r = STS_OK;
    std::string error;
    Row row{std::string("option ") + name,
            [&] {
              option = nullptr;
              r = factory->createCmdOption(id, option, error);
            },
            [&](bool) {
              if (option == nullptr) {
                // A creator that made no option is answered as such.
                EXPECT_TRUE(r == ERR_OUT_OF_MEMORY || r == ERR_INVALID_POINTER) << std::hex << r;
                return false;
              }
              EXPECT_EQ(r, STS_OK);
              return true;
            },
            [&] {
              // An option is deleted directly by its holder, unlike commands, which go back
              // through their factory. Deleting null after a failed round does nothing.
              delete option;
              option = nullptr;
            }};
    failEachAllocation(row, 1);
  }
}

TEST_F(CreateAlloc, BuffersAndFramesAnswerOutOfMemory) {
  kin::KinCmdFactory* kinFactory = CmdFactories::getInstance().getKinCmdFactory();
  ICmdBuffer* buffer = nullptr;
  CmdResult r = STS_OK;
  {
    Row row{"buffer with its ring",
            [&] {
              buffer = getCmdBuffer();
              // Failures can hit the buffer object or the storage made by init(). A missing buffer
              // is given the same code that a failed init is expected to return, so `check` needs
              // one rule for both.
              r = buffer != nullptr ? buffer->init(20) : ERR_OUT_OF_MEMORY;
            },
            [&](bool) {
              EXPECT_TRUE(r == STS_OK || r == ERR_OUT_OF_MEMORY) << std::hex << r;
              return buffer != nullptr && r == STS_OK;
            },
            [&] {
              // Also reached when init() failed, so destroying a partly initialised buffer must
              // give back everything it had obtained.
              delete buffer;
              buffer = nullptr;
            }};
    failEachAllocation(row, 2);
  }
  // One command serves both rows below, so each `undo` must leave it without a frame for the next
  // round.
  IKinCmd* cmd = kinFactory->createCommand(kin::KinCmdType::MOVE_ABS, true);
  ASSERT_NE(cmd, nullptr);
  {
    Row row{"frame of an instant command",
            [&] { r = CmdBuffer::createFrame(cmd->toICmd(), dia::CmdSourceInfo{}, true); },
            [&](bool) {
              if (r != STS_OK) {
                EXPECT_EQ(r, ERR_OUT_OF_MEMORY);
                EXPECT_EQ(cmd->toICmd()->getFrame(), nullptr);
                return false;
              }
              return cmd->toICmd()->getFrame() != nullptr;
            },
            [&] {
              delete cmd->toICmd()->getFrame();
              // The command outlives the frame. Without this reset it would keep a dangling
              // pointer, and the next round's getFrame() check would read it.
              cmd->toICmd()->setFrame(nullptr);
            }};
    failEachAllocation(row, 1);
  }
  CmdBuffer* queue = nullptr;
  {
    // A new buffer and the command's frame in its preparation list.
    Row row{"frame in the preparation list",
            [&] {
              // The cast gives access to the preparation-list calls used below. A null buffer
              // stays null through it, and the next line tests for that.
              queue = static_cast<CmdBuffer*>(getCmdBuffer());
              r = queue != nullptr ? queue->addCommandToPreparation(cmd->toICmd()) : ERR_OUT_OF_MEMORY;
            },
            [&](bool) {
              if (r != STS_OK) {
                EXPECT_EQ(r, ERR_OUT_OF_MEMORY);
                EXPECT_EQ(cmd->toICmd()->getFrame(), nullptr);
                EXPECT_TRUE(queue == nullptr || queue->getCmdCntInPrepBuffer() == 0u);  // nothing is queued
                return false;
              }
              return queue->getCmdCntInPrepBuffer() == 1u;
            },
            [&] {
              // The buffer goes with its frame; the command stays.
              if (auto* frame = static_cast<CmdFrame*>(cmd->toICmd()->getFrame())) {
                frame->setCmd(nullptr);
              }
              cmd->toICmd()->setFrame(nullptr);
              delete queue;
              queue = nullptr;
            }};
    failEachAllocation(row, 1);
  }
  kinFactory->deleteCommand(cmd);
}

}  // namespace
