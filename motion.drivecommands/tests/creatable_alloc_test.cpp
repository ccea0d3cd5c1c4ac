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
#include "motion/core/testing/alloc_failure.h"


namespace {

using motion::core::IAmCreatable;
using motion::core::IObjFactory;
using motion::core::ObjFactoryType;

// Registers one prototype of each job class, then lets the helper create objects by ID through the
// factory while allocations fail.
TEST(DriveCmdCreatableAllocTest, EveryJobObjectAnswersAFailedAllocationWithoutThrowing) {
  namespace axs = motion::drivecmd::job::axs;
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  // The prototypes are built before the first failure run, so their own allocations are not among
  // those made to fail.
  std::unique_ptr<IAmCreatable> protos[] = {
      std::make_unique<axs::JobObjFixedStop>(),     std::make_unique<axs::JobObjPosAbs>(),
      std::make_unique<axs::JobObjResetFixedStop>(), std::make_unique<axs::JobObjSetAbsPos>(),
      std::make_unique<axs::JobObjCyclicSetPoint>(), std::make_unique<axs::JobObjHoming>(),
      std::make_unique<axs::JobObjCtrlBasedHoming>(), std::make_unique<axs::JobObjSetIpoPosFromActPos>(),
      std::make_unique<motion::drivecmd::job::JobObjFinishCmd>(),
  };
  for (auto& p : protos) {
    // The ID is copied first because registerObj receives p itself, not a copy; nothing after that
    // call relies on p.
    const std::string id = p->getID();
    // A refused registration ends the whole test, as the factory could not create that ID.
    ASSERT_EQ(factory->registerObj(p, ObjFactoryType::JOB_OBJECT), 0x00150000u) << id;
    // A result below 1 marks this ID as failed, but the loop goes on to the remaining classes.
    EXPECT_GE(motion::core::testing::failEachAllocationInTurn(*factory, id, ObjFactoryType::JOB_OBJECT, 1000), 1) << id;
  }
}

}  // namespace
