// A job object or joint transformation that cannot be allocated is a failed
// creation the factory answers, never an exception through it. Own program:
// it replaces the global allocation functions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "motion/core/obj_factory.h"
#include "motion/core/testing/alloc_failure.h"
#include "motion/robotics/belt_sync/job_obj_belt_sync.h"
#include "motion/robotics/obj_register.h"
#include "motion/robotics/safe_area_exec/job_data_safe_area_exec.h"


namespace {

using motion::core::testing::failEachAllocationInTurn;
using motion::core::IAmCreatable;
using motion::core::IObjFactory;
using motion::core::ObjFactoryType;

// Hands each creatable under test to failEachAllocationInTurn together with the factory, its id,
// its type and a cap of 1000, and expects at least 1 back. Job objects are registered one by one
// from local prototypes, joint transformations in bulk by ObjRegister, whose ids are then browsed.
// Each test owns its factory through a unique_ptr.
constexpr motion::core::MotionResult kOk = 0x00150000u;
constexpr motion::core::MotionResult kCreateFailed = 0xF0150002u;

TEST(RoboticsCreatableAllocTest, JobObjectsAnswerAFailedAllocationWithoutThrowing) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<IAmCreatable> protos[] = {
      std::make_unique<motion::robotics::job::JobObjSafeAreaExec>(),
      std::make_unique<motion::robotics::JobObjBeltSync>(),
  };
  for (auto& proto : protos) {
    // Copied before registration: registerObj receives the unique_ptr itself and may take the
    // prototype, after which it could no longer be asked for its id.
    const std::string id = proto->getID();
    ASSERT_EQ(factory->registerObj(proto, ObjFactoryType::JOB_OBJECT), kOk) << id;
    EXPECT_GE(failEachAllocationInTurn(*factory, id, ObjFactoryType::JOB_OBJECT, 1000), 1) << id;
  }
}

TEST(RoboticsCreatableAllocTest, EveryRegisteredJointTransformationAnswersAFailedAllocationWithoutThrowing) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(motion::robotics::ObjRegister::registerAllObj(factory.get()), kOk);
  const auto ids = factory->browseObj(ObjFactoryType::JOINT_TRANSFORMATION);
  // An empty list would let the loop below pass without testing anything.
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) {
    EXPECT_GE(failEachAllocationInTurn(*factory, id, ObjFactoryType::JOINT_TRANSFORMATION, 1000), 1) << id;
  }
}

}  // namespace
