// The library's helper registration when one of its objects cannot be made.
// This program replaces the nothrow allocation so that a chosen one fails.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/obj_factory.h"

namespace {
// While above 0, counts the nothrow allocations down; the one that reaches 0 fails.
std::atomic<int> g_failNothrowAt{0};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_failNothrowAt.load(std::memory_order_relaxed) > 0 &&
      g_failNothrowAt.fetch_sub(1, std::memory_order_relaxed) == 1) {
    return nullptr;
  }
  return std::malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using motion::core::IAmCreatable;
using motion::core::IObjFactory;
using motion::core::MotionResult;
using motion::core::ObjFactoryType;

// Takes every object it is given and notes its name.
class RecordingFactory : public IObjFactory {
 public:
  MotionResult registerObj(std::unique_ptr<IAmCreatable>& obj, ObjFactoryType) override {
    names.emplace_back(obj->getID());
    obj.reset();
    return 0x150000u;
  }
  MotionResult createObj(const char*, ObjFactoryType, IAmCreatable*&) const override { return 0xF0150004u; }
  MotionResult clear() override { return 0x150000u; }
  MotionResult getConstObj(const char*, ObjFactoryType, const IAmCreatable*&) const override { return 0xF0150004u; }
  std::vector<std::string> browseObj(ObjFactoryType) const override { return {}; }
  MotionResult unregisterObj(const char*, ObjFactoryType) override { return 0x150000u; }

  std::vector<std::string> names;
};

TEST(RegisterAllObjWithoutMemory, AnObjectThatCannotBeMadeStopsBeforeAnyIsRegistered) {
  for (int failing : {1, 2, 3}) {
    RecordingFactory factory;
    g_failNothrowAt.store(failing);
    const MotionResult r = motion::cmd::ObjRegister::registerAllObj(&factory);
    g_failNothrowAt.store(0);
    EXPECT_EQ(r, 0xF0150002u) << "object " << failing;
    EXPECT_TRUE(factory.names.empty()) << "object " << failing << ": none handed over";
  }
  RecordingFactory factory;
  EXPECT_EQ(motion::cmd::ObjRegister::registerAllObj(&factory), 0x150000u);
  EXPECT_EQ(factory.names, (std::vector<std::string>{"motion::core::cmd::CmdHelperPublicT",
                                                      "motion::core::UnitHelperCmdT",
                                                      "motion::core::UnitHelperObjectT"}));
}

}  // namespace
