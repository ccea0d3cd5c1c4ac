// A calculation step or job object that cannot be allocated is a failed creation the
// factory answers, never an exception through it. Own program: it replaces
// the global allocation functions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "impl/obj_register.h"
#include "motion/core/obj_factory.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "motion/sync/steps/calc_steps.h"

namespace {
// While at least 0: allocations of this thread are counted, and the one with
// this number (0 = the first) and every later one fail.
thread_local long t_failFrom = -1;
thread_local long t_count = 0;

bool failing() { return t_failFrom >= 0 && t_count++ >= t_failFrom; }
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (failing()) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (failing()) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using motion::core::IAmCreatable;
using motion::core::IObjFactory;
using motion::core::ObjFactoryType;

constexpr motion::core::MotionResult kOk = 0x00150000u;
constexpr motion::core::MotionResult kCreateFailed = 0xF0150002u;

// Fails each allocation of a creation in turn, then lets it through: every
// failure is answered with 0xF0150002 and no object, the first creation
// with memory enough gives a step of the prototype's ID. Returns the number
// of allocations the creation needs.
long failEachAllocationInTurn(const IObjFactory& factory, const std::string& id,
                               ObjFactoryType type = ObjFactoryType::CALCULATION_STEP) {
  for (long n = 0; n < 1000; ++n) {
    IAmCreatable* out = nullptr;
    motion::core::MotionResult r = 0;
    bool thrown = false;
    t_count = 0;
    t_failFrom = n;
    try {
      r = factory.createObj(id.c_str(), type, out);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    t_failFrom = -1;
    std::unique_ptr<IAmCreatable> made(out);
    EXPECT_FALSE(thrown) << id << ", allocation " << n;
    if (r == kOk) {
      EXPECT_NE(made, nullptr) << id;
      if (made != nullptr) {
        EXPECT_EQ(std::string(made->getID()), id);
      }
      return n;
    }
    EXPECT_EQ(r, kCreateFailed) << id << ", allocation " << n;
    EXPECT_EQ(made, nullptr) << id << ", allocation " << n;
    if (thrown || r != kCreateFailed) return -1;
  }
  ADD_FAILURE() << id << " never created";
  return -1;
}

TEST(CalcStepAllocTest, EveryRegisteredObjectAnswersAFailedAllocationWithoutThrowing) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  ASSERT_TRUE(motion::sync::ObjRegister::registerAllObj(factory.get()));
  const auto ids = factory->browseObj(ObjFactoryType::CALCULATION_STEP);
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) {
    // Each step allocates at least itself.
    EXPECT_GE(failEachAllocationInTurn(*factory, id), 1) << id;
  }
  // So do the job objects the library registers with them.
  const auto jobs = factory->browseObj(ObjFactoryType::JOB_OBJECT);
  EXPECT_FALSE(jobs.empty());
  for (const std::string& id : jobs) {
    EXPECT_GE(failEachAllocationInTurn(*factory, id, ObjFactoryType::JOB_OBJECT), 1) << id;
  }
}

// The steps that are made only on demand follow the same rule.
TEST(CalcStepAllocTest, StepsOutsideTheRegistrationAnswerAFailedAllocationWithoutThrowing) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<IAmCreatable> protos[] = {
      std::make_unique<motion::sync::CalcStepCamIn>(motion::sync::REF_POS),
      std::make_unique<motion::sync::CalcStepExtrapolation>(motion::sync::REF_POS),
  };
  std::string ids[2];
  for (std::size_t i = 0; i < 2; ++i) {
    ids[i] = protos[i]->getID();
    ASSERT_EQ(factory->registerObj(protos[i], ObjFactoryType::CALCULATION_STEP), kOk) << ids[i];
  }
  for (const std::string& id : ids) {
    EXPECT_GE(failEachAllocationInTurn(*factory, id), 1) << id;
  }
}

}  // namespace
