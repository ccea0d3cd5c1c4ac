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
#include "motion/core/testing/alloc_failure.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "motion/sync/steps/calc_steps.h"


namespace {

using motion::core::IAmCreatable;
using motion::core::IObjFactory;
using motion::core::ObjFactoryType;

constexpr motion::core::MotionResult kOk = 0x00150000u;
constexpr motion::core::MotionResult kCreateFailed = 0xF0150002u;

// Each step is created through the factory with its allocations failing in
// turn; a calculation step unless said otherwise.
long failEachAllocationInTurn(const IObjFactory& factory, const std::string& id,
                               ObjFactoryType type = ObjFactoryType::CALCULATION_STEP) {
  return motion::core::testing::failEachAllocationInTurn(factory, id, type, 1000);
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
