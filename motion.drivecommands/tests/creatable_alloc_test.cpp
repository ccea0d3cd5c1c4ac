// A job object of the drive commands that cannot be allocated is a failed
// creation, never an exception through the factory. Own program: it
// replaces the global allocation functions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "jobs/axs/job_obj_ctrl_homing.h"
#include "jobs/axs/job_obj_cyclic_set_point.h"
#include "jobs/axs/job_obj_fixed_stop.h"
#include "jobs/axs/job_obj_homing.h"
#include "jobs/axs/job_obj_pos_abs.h"
#include "jobs/axs/job_obj_set_abs_pos.h"
#include "jobs/axs/job_obj_set_ipo_pos.h"
#include "jobs/base/job_obj_finish_cmd.h"
#include "motion/core/obj_factory.h"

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

TEST(DriveCmdCreatableAllocTest, EveryJobObjectAnswersAFailedAllocationWithoutThrowing) {
  namespace axs = motion::drivecmd::job::axs;
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<IAmCreatable> protos[] = {
      std::make_unique<axs::JobObjFixedStop>(),     std::make_unique<axs::JobObjPosAbs>(),
      std::make_unique<axs::JobObjResetFixedStop>(), std::make_unique<axs::JobObjSetAbsPos>(),
      std::make_unique<axs::JobObjCyclicSetPoint>(), std::make_unique<axs::JobObjHoming>(),
      std::make_unique<axs::JobObjCtrlBasedHoming>(), std::make_unique<axs::JobObjSetIpoPosFromActPos>(),
      std::make_unique<motion::drivecmd::job::JobObjFinishCmd>(),
  };
  for (auto& p : protos) {
    const std::string id = p->getID();
    ASSERT_EQ(factory->registerObj(p, ObjFactoryType::JOB_OBJECT), 0x00150000u) << id;
    bool created = false;
    for (long n = 0; n < 1000 && !created; ++n) {
      IAmCreatable* out = nullptr;
      std::uint32_t r = 0;
      bool thrown = false;
      t_count = 0;
      t_failFrom = n;
      try {
        r = factory->createObj(id.c_str(), ObjFactoryType::JOB_OBJECT, out);
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      t_failFrom = -1;
      std::unique_ptr<IAmCreatable> made(out);
      ASSERT_FALSE(thrown) << id << ": thrown at allocation " << n;
      if (r == 0x00150000u) {
        created = true;
        ASSERT_NE(made, nullptr) << id;
        EXPECT_EQ(std::string(made->getID()), id);
      } else {
        ASSERT_EQ(r, 0xF0150002u) << id << ", allocation " << n;
        ASSERT_EQ(made, nullptr) << id;
      }
    }
    EXPECT_TRUE(created) << id;
  }
}

}  // namespace
