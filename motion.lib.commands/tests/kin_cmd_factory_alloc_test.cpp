// The kinematics command factory when an allocation fails while a command
// is built. This program replaces the allocation so that a chosen one fails.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "job_doubles.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/kin/kin_cmd.h"

namespace {
// While above 0, counts the allocations down; the one that reaches 0 fails.
std::atomic<int> g_failAt{0};
std::atomic<bool> g_failed{false};

bool failThisOne() {
  if (g_failAt.load(std::memory_order_relaxed) > 0 && g_failAt.fetch_sub(1, std::memory_order_relaxed) == 1) {
    g_failed.store(true, std::memory_order_relaxed);
    return true;
  }
  return false;
}
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (failThisOne()) throw std::bad_alloc();
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (failThisOne()) return nullptr;
  return std::malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace motion::core;
using namespace motion::core::cmd::kin;

// Each allocation of the build fails in turn: the factory answers null and
// nothing leaves it as an exception; once nothing fails it builds the command.
TEST(KinCmdFactoryAlloc, EveryFailedAllocationWhileBuildingAnswersNull) {
  cmdtest::JobEnv env;
  cmdtest::ObjectManagerDouble manager;
  motion::commands::ExtDepMgr::getInstance().setObjectManager(&manager);
  KinCmdFactory* factory = CmdFactories::getInstance().getKinCmdFactory();
  ASSERT_NE(factory, nullptr);
  const KinCmdType types[] = {KinCmdType::DUMMY,      KinCmdType::MOVE_ABS,  KinCmdType::GROUP_ENA,
                              KinCmdType::RESET,      KinCmdType::ABORT,     KinCmdType::JOG_REL,
                              KinCmdType::INSERT_POLY, KinCmdType::CIRCLE_3D, KinCmdType::MOVE_DIRECT_ASYNC_EX};
  for (const KinCmdType type : types) {
    int failures = 0;
    bool built = false;
    for (int at = 1; at <= 500 && !built; ++at) {
      g_failed.store(false);
      g_failAt.store(at);
      IKinCmd* cmd = nullptr;
      EXPECT_NO_THROW(cmd = factory->createCommand(type, true)) << static_cast<int>(type) << " at " << at;
      g_failAt.store(0);
      if (g_failed.load()) {
        ++failures;
        // The command's job-data handler is the one part it may be built
        // without (its init then refuses it); any other failure is null.
        EXPECT_TRUE(cmd == nullptr || cmd->toICmd()->getJobDataHandler() == nullptr)
            << static_cast<int>(type) << " at " << at;
      } else {
        built = cmd != nullptr;
        EXPECT_TRUE(built) << static_cast<int>(type);
      }
      factory->deleteCommand(cmd);
    }
    EXPECT_TRUE(built) << static_cast<int>(type);
    EXPECT_GT(failures, 1) << static_cast<int>(type) << ": the build allocates beyond the object itself";
  }
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

}  // namespace
