// Registration of the prototypes in the real object factory: order and
// kinds, a second call, a factory that refuses one registration, and the
// objects created from the prototypes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "motion/core/job/geometry/job_obj_active_plane.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/obj_factory.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/jobs/obj_register.h"
#include "trace_capture.h"

using namespace motion::core;
using motion::jobs::ObjRegister;

namespace {

struct Expected {
  const char* id;
  ObjFactoryType kind;
};
// Rows of the table, in their order.
const std::vector<Expected>& expectedRows() {
  static const std::vector<Expected> rows = {
#include "registered_rows.inc"
  };
  return rows;
}

// Passes registrations on to the real factory and records their order;
// refuses one ID with its own error.
class RecordingFactory : public IObjFactory {
 public:
  explicit RecordingFactory(const char* refuse = nullptr) : m_refuse(refuse) {}
  MotionResult registerObj(std::unique_ptr<IAmCreatable>& obj, ObjFactoryType type) override {
    order.emplace_back(obj->getID(), type);
    if (m_refuse != nullptr && std::string(obj->getID()) == m_refuse) return 0xF0150001u;
    return m_real->registerObj(obj, type);
  }
  MotionResult createObj(const char* id, ObjFactoryType type, IAmCreatable*& out) const override {
    return m_real->createObj(id, type, out);
  }
  MotionResult clear() override { return m_real->clear(); }
  MotionResult getConstObj(const char* id, ObjFactoryType type, const IAmCreatable*& out) const override {
    return m_real->getConstObj(id, type, out);
  }
  std::vector<std::string> browseObj(ObjFactoryType type) const override { return m_real->browseObj(type); }
  MotionResult unregisterObj(const char* id, ObjFactoryType type) override { return m_real->unregisterObj(id, type); }

  std::vector<std::pair<std::string, ObjFactoryType>> order;

 private:
  const char* m_refuse;
  std::unique_ptr<IObjFactory> m_real{getObjFactory()};
};

TEST(ObjRegister, AllPrototypesInOrderAndTwice) {
  RecordingFactory factory;
  // The whole table: every job object, both list kinds and the handler.
  ASSERT_EQ(expectedRows().size(), 41u);
  EXPECT_EQ(ObjRegister::registerAllObj(&factory), 0x150000u);
  ASSERT_EQ(factory.order.size(), expectedRows().size());
  for (std::size_t i = 0; i < expectedRows().size(); ++i) {
    EXPECT_EQ(factory.order[i].first, expectedRows()[i].id) << i;
    EXPECT_EQ(factory.order[i].second, expectedRows()[i].kind) << i;
    const IAmCreatable* proto = nullptr;
    EXPECT_EQ(factory.getConstObj(expectedRows()[i].id, expectedRows()[i].kind, proto), 0x150000u);
  }
  // The second call finds every ID registered: success, prototypes dropped.
  factory.order.clear();
  EXPECT_EQ(ObjRegister::registerAllObj(&factory), 0x150000u);
  EXPECT_EQ(factory.order.size(), expectedRows().size());
  EXPECT_EQ(ObjRegister::registerAllObj(nullptr), 0xF0000008u);
}

TEST(ObjRegister, RefusedRegistrationLeavesTheOthers) {
  jobs_test::TraceCapture traces;
  RecordingFactory factory("motion::core::JobListReentrant");
  EXPECT_EQ(ObjRegister::registerAllObj(&factory), 0xF0150001u);
  for (const Expected& row : expectedRows()) {
    const IAmCreatable* proto = nullptr;
    const bool refused = std::string(row.id) == "motion::core::JobListReentrant";
    EXPECT_EQ(isMotionFailure(factory.getConstObj(row.id, row.kind, proto)), refused) << row.id;
  }
  const auto* line = traces.find("Could not register object IAmCreatable at object factory!");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->mainCode, TRACE_MESSAGE_MAIN_CODE);
  EXPECT_EQ(line->file, "obj_register");  // the front end keeps the last path part
}

// Without a factory there is nothing to register into: refused, not a crash.
TEST(ObjRegister, NoFactoryIsRefused) { EXPECT_EQ(ObjRegister::registerAllObj(nullptr), 0xF0000008u); }

TEST(ObjRegister, CreatedObjectsAreNewAndOfTheirClass) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  ASSERT_EQ(ObjRegister::registerAllObj(factory.get()), 0x150000u);

  IAmCreatable* made = nullptr;
  ASSERT_EQ(factory->createObj("motion::core::JobList", ObjFactoryType::JOB_LIST, made), 0x150000u);
  std::unique_ptr<IAmCreatable> list(made);
  auto* jl = dynamic_cast<job::JobList*>(list.get());
  ASSERT_NE(jl, nullptr);
  // A job added to the made list does not show in the next one made.
  ASSERT_EQ(jl->addJob([] { return job::JOB_FINISHED; }, "J::run()", 3), 0u);
  ASSERT_EQ(factory->createObj("motion::core::JobList", ObjFactoryType::JOB_LIST, made), 0x150000u);
  std::unique_ptr<IAmCreatable> second(made);
  EXPECT_EQ(dynamic_cast<job::JobList*>(second.get())->runAllJobs(), job::JOB_OK);
  EXPECT_EQ(jl->runAllJobs(), job::JOB_FINISHED);

  ASSERT_EQ(factory->createObj("motion::core::JobListReentrant", ObjFactoryType::JOB_LIST, made), 0x150000u);
  std::unique_ptr<IAmCreatable> re(made);
  EXPECT_NE(dynamic_cast<job::JobListReentrant*>(re.get()), nullptr);
  ASSERT_EQ(factory->createObj("motion::core::JobDataHandler", ObjFactoryType::JOB_DATA_HANDLER, made), 0x150000u);
  std::unique_ptr<IAmCreatable> handler(made);
  auto* h = dynamic_cast<job::JobDataHandler*>(handler.get());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->getMap().empty());
  // The lists are no job objects: not found under that kind.
  EXPECT_TRUE(isMotionFailure(factory->createObj("motion::core::JobList", ObjFactoryType::JOB_OBJECT, made)));
#include "created_objects.inc"
}

TEST(ExtDepMgr, HolderAndTrigger) {
  auto& mgr = motion::jobs::ExtDepMgr::getInstance();
  EXPECT_FALSE(static_cast<bool>(mgr.getPreparationTrigger()));
  int calls = 0;
  mgr.setPreparationTrigger([&calls] { ++calls; });
  auto copy = mgr.getPreparationTrigger();
  ASSERT_TRUE(static_cast<bool>(copy));
  copy();
  mgr.setPreparationTrigger(std::function<void()>());
  EXPECT_FALSE(static_cast<bool>(mgr.getPreparationTrigger()));
  copy();  // the copy outlives the clear
  EXPECT_EQ(calls, 2);
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  mgr.setObjFactory(factory.get());
  EXPECT_EQ(mgr.getObjFactory(), factory.get());
  mgr.setObjFactory(nullptr);
  EXPECT_EQ(mgr.getObjFactory(), nullptr);
  EXPECT_EQ(mgr.getObjectManager(), nullptr);
}

}  // namespace
