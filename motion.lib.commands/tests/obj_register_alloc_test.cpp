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
// While set, the nothrow allocations are noted until they are freed.
std::atomic<bool> g_noteNothrow{false};
// The test expects three noted objects, so eight slots leave room. Further pointers are still
// counted but get no slot.
constexpr int kNoted = 8;
std::atomic<void*> g_noted[kNoted];
std::atomic<int> g_notedCount{0};

// fetch_add gives each caller its own index, so two threads cannot write the same slot. A ninth
// pointer raises the count to 9 and is not stored, which keeps the write inside the array.
void note(void* p) {
  const int i = g_notedCount.fetch_add(1);
  if (i < kNoted) g_noted[i].store(p);
}
// Empties the first slot that holds p. Pointers that were not noted match no slot and pass through
// unchanged.
void forget(void* p) {
  if (p == nullptr) return;
  for (auto& slot : g_noted) {
    void* expected = p;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}
int stillHeld() {
  int n = 0;
  for (auto& slot : g_noted) n += slot.load() != nullptr ? 1 : 0;
  return n;
}
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Counts down while armed. With 2 set, the first call takes it to 1 and allocates, the second sees
// the old value 1 and returns null. At 0 the first condition stops further decrements.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_failNothrowAt.load(std::memory_order_relaxed) > 0 &&
      g_failNothrowAt.fetch_sub(1, std::memory_order_relaxed) == 1) {
    return nullptr;
  }
  void* p = std::malloc(n != 0 ? n : 1);
  if (g_noteNothrow.load(std::memory_order_relaxed)) note(p);
  return p;
}
// Forwards to the single form, so an array allocation is counted and noted once.
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Replaced as well because the deletes below hand each pointer to std::free, so memory from this
// form must come from malloc too.
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  // Forgotten before it is freed: once freed, the address may be given out again, and a new note
  // of it could be erased by mistake.
  forget(p);
  std::free(p);
}
void operator delete[](void* p) noexcept {
  forget(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  forget(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  forget(p);
  std::free(p);
}

namespace {

using motion::core::IAmCreatable;
using motion::core::IObjFactory;
using motion::core::MotionResult;
using motion::core::ObjFactoryType;

// Takes every object it is given and notes its name.
class RecordingFactory : public IObjFactory {
 public:
  MotionResult registerObj(std::unique_ptr<IAmCreatable>& obj, ObjFactoryType) override {
    // The name is copied before the reset destroys the object. The reset leaves the caller's
    // pointer empty, which is how ownership counts as taken.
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
    // Armed for this one call and disarmed before the checks, so allocations of the test framework
    // cannot use up the count.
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

// A factory that holds the three class names already keeps its own objects:
// the answer is success and the three new ones are deleted here.
TEST(RegisterAllObjWithoutMemory, ObjectsRegisteredAlreadyAreAnsweredAsSuccessAndTheNewOnesDeleted) {
  std::unique_ptr<IObjFactory> factory(::getObjFactory());
  ASSERT_EQ(motion::cmd::ObjRegister::registerAllObj(factory.get()), 0x150000u);
  g_notedCount.store(0);
  g_noteNothrow.store(true);
  const MotionResult r = motion::cmd::ObjRegister::registerAllObj(factory.get());
  g_noteNothrow.store(false);
  EXPECT_EQ(r, 0x150000u);
  // The count does not go down on a delete, so it tells how many were made, while stillHeld tells
  // how many remain.
  EXPECT_EQ(g_notedCount.load(), 3) << "three new objects made";
  EXPECT_EQ(stillHeld(), 0) << "none of them kept";
  EXPECT_EQ(factory->browseObj(ObjFactoryType::HELPER),
            (std::vector<std::string>{"motion::core::UnitHelperCmdT", "motion::core::UnitHelperObjectT",
                                      "motion::core::cmd::CmdHelperPublicT"}));
}

}  // namespace
