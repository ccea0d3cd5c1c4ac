// Every object the kernel has its libraries register answers an allocation
// that fails, wherever it fails while the object is made, with a failed
// creation: 0xF0150002 and no object from the factory, never an exception
// through it. Own program: it replaces the global allocation functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/diag_collector.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/obj_factory.h"
#include "motion/core/testing/alloc_failure.h"
#include "motion/core/provider_new/obj_register.h"
#include "motion/jobs/obj_register.h"
#include "motion/kinematics/obj_register.h"


namespace {

using motion::core::testing::failEachAllocationInTurn;
using motion::core::IAmCreatable;
using motion::core::IObjFactory;
using motion::core::MotionResult;
using motion::core::ObjFactoryType;

constexpr MotionResult kOk = 0x00150000u;
constexpr MotionResult kCreateFailed = 0xF0150002u;
constexpr long kMaxAllocations = 2000;

TEST(CreatableAllocTest, EveryObjectOfTheKernelsLibrariesAnswersAFailedAllocationWithoutThrowing) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(motion::math::ObjRegister::registerAllObj(factory.get()), kOk);
  EXPECT_EQ(motion::kinematics::ObjRegister::registerAllObj(factory.get()), kOk);
  EXPECT_EQ(motion::jobs::ObjRegister::registerAllObj(factory.get()), kOk);
  EXPECT_EQ(motion::cmd::ObjRegister::registerAllObj(factory.get()), kOk);
  EXPECT_EQ(motion::provider::ObjRegister::registerAllObj(factory.get()), kOk);
  std::size_t objects = 0;
  for (std::uint32_t c = 0; c <= static_cast<std::uint32_t>(ObjFactoryType::HELPER); ++c) {
    const auto type = static_cast<ObjFactoryType>(c);
    for (const std::string& id : factory->browseObj(type)) {
      SCOPED_TRACE("category " + std::to_string(c));
      EXPECT_GE(failEachAllocationInTurn(*factory, id, type), 1) << id << " allocates at least itself";
      ++objects;
    }
  }
  // Job objects, job lists, the job data handler, joint transformations and
  // helpers are all there.
  for (std::uint32_t c : {0u, 1u, 2u, 3u, 5u}) {
    EXPECT_FALSE(factory->browseObj(static_cast<ObjFactoryType>(c)).empty()) << "category " << c;
  }
  EXPECT_GT(objects, 40u);
}

// A registration whose table or map cannot grow is one the factory could
// not make: 0xF0150002, the caller keeps its object, nothing is registered;
// with memory again the same object is taken.
TEST(CreatableAllocTest, RegistrationThatCannotGrowTheTableOrTheMapLeavesTheObjectWithTheCaller) {
  struct Row {
    const char* name;
    bool categoryExists;  // the table already reaches the category
  };
  const Row rows[] = {{"table grows", false}, {"map grows", true}};
  for (const Row& row : rows) {
    std::unique_ptr<IObjFactory> factory(getObjFactory());
    ASSERT_NE(factory, nullptr);
    if (row.categoryExists) {
      std::unique_ptr<IAmCreatable> first(createDiagCollectorObject());
      ASSERT_NE(first, nullptr);
      // Another ID in the same category: the table reaches HELPER already.
      ASSERT_EQ(factory->registerObj(first, ObjFactoryType::HELPER), kOk);
      ASSERT_EQ(factory->unregisterObj("motion::core::DiagCollector", ObjFactoryType::HELPER), kOk);
    }
    std::unique_ptr<IAmCreatable> obj(createDiagCollectorObject());
    ASSERT_NE(obj, nullptr);
    IAmCreatable* const held = obj.get();
    bool registered = false;
    for (long n = 0; n < kMaxAllocations && !registered; ++n) {
      MotionResult r = 0;
      bool thrown = false;
      motion::core::testing::failAllocationsFrom(n);
      try {
        r = factory->registerObj(obj, ObjFactoryType::HELPER);
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      motion::core::testing::stopFailingAllocations();
      ASSERT_FALSE(thrown) << row.name << ": thrown at allocation " << n;
      if (r == kOk) {
        registered = true;
        EXPECT_EQ(obj, nullptr) << row.name;
      } else {
        ASSERT_EQ(r, kCreateFailed) << row.name << ", allocation " << n;
        ASSERT_EQ(obj.get(), held) << row.name << ": the caller keeps its object";
        EXPECT_TRUE(factory->browseObj(ObjFactoryType::HELPER).empty()) << row.name;
      }
    }
    ASSERT_TRUE(registered) << row.name;
    const IAmCreatable* found = nullptr;
    EXPECT_EQ(factory->getConstObj("motion::core::DiagCollector", ObjFactoryType::HELPER, found), kOk);
    EXPECT_EQ(found, held) << row.name;
  }
}

// The C entry points of the diagnosis collector: null, not an exception,
// wherever the allocation fails; with memory enough the copy holds the
// source's entries.
TEST(CreatableAllocTest, DiagCollectorEntryPointsAnswerAFailedAllocationWithNull) {
  std::unique_ptr<motion::core::IDiagCollector> source(createDiagCollectorObject());
  ASSERT_NE(source, nullptr);
  source->addDiagnosis(0x090F0052, 0x0C560264, "/param", "%s", "a text longer than any short string kept inline");
  source->addDiagnosis(0, 0x0C560263, "/jnt-trafo", "%s", "second");
  struct Entry {
    const char* name;
    motion::core::IDiagCollector* (*make)(const motion::core::IDiagCollector*);
    std::size_t entries;
  };
  const Entry entries[] = {
      {"createDiagCollectorObject", [](const motion::core::IDiagCollector*) { return createDiagCollectorObject(); }, 0},
      {"createDiagCollectorObjectFrom", createDiagCollectorObjectFrom, 2},
  };
  for (const Entry& e : entries) {
    bool created = false;
    for (long n = 0; n < kMaxAllocations && !created; ++n) {
      motion::core::IDiagCollector* out = nullptr;
      bool thrown = false;
      motion::core::testing::failAllocationsFrom(n);
      try {
        out = e.make(source.get());
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      motion::core::testing::stopFailingAllocations();
      std::unique_ptr<motion::core::IDiagCollector> made(out);
      ASSERT_FALSE(thrown) << e.name << ": thrown at allocation " << n;
      if (made != nullptr) {
        created = true;
        EXPECT_GE(n, 1) << e.name;
        ASSERT_EQ(made->getAllDiag().size(), e.entries) << e.name;
        if (e.entries == 2) {
          EXPECT_EQ(made->getAllDiag()[0].text, source->getAllDiag()[0].text);
        }
      }
    }
    EXPECT_TRUE(created) << e.name;
  }
}

}  // namespace
