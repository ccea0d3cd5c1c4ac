// A job object or joint transformation that cannot be allocated is a failed
// creation the factory answers, never an exception through it. Own program:
// it replaces the global allocation functions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "motion/core/obj_factory.h"
#include "motion/robotics/belt_sync/job_obj_belt_sync.h"
#include "motion/robotics/obj_register.h"
#include "motion/robotics/safe_area_exec/job_data_safe_area_exec.h"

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
// with memory enough gives an object of the prototype's ID.
void failEachAllocationInTurn(const IObjFactory& factory, const std::string& id, ObjFactoryType type) {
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
      ASSERT_NE(made, nullptr) << id;
      EXPECT_EQ(std::string(made->getID()), id);
      EXPECT_GE(n, 1) << id << " allocates at least itself";
      return;
    }
    EXPECT_EQ(r, kCreateFailed) << id << ", allocation " << n;
    EXPECT_EQ(made, nullptr) << id << ", allocation " << n;
    if (thrown || r != kCreateFailed) return;
  }
  ADD_FAILURE() << id << " never created";
}

TEST(RoboticsCreatableAllocTest, JobObjectsAnswerAFailedAllocationWithoutThrowing) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<IAmCreatable> protos[] = {
      std::make_unique<motion::robotics::job::JobObjSafeAreaExec>(),
      std::make_unique<motion::robotics::JobObjBeltSync>(),
  };
  for (auto& proto : protos) {
    const std::string id = proto->getID();
    ASSERT_EQ(factory->registerObj(proto, ObjFactoryType::JOB_OBJECT), kOk) << id;
    failEachAllocationInTurn(*factory, id, ObjFactoryType::JOB_OBJECT);
  }
}

TEST(RoboticsCreatableAllocTest, EveryRegisteredJointTransformationAnswersAFailedAllocationWithoutThrowing) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(motion::robotics::ObjRegister::registerAllObj(factory.get()), kOk);
  const auto ids = factory->browseObj(ObjFactoryType::JOINT_TRANSFORMATION);
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) failEachAllocationInTurn(*factory, id, ObjFactoryType::JOINT_TRANSFORMATION);
}

}  // namespace
