// The data table's readers of an object's frames (command state, source of
// the active command, its option text) hold the command buffer's read
// guard: a collection on another thread meanwhile frees nothing, the next
// one after the reader returned frees what is due.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/system/motion_sys.h"
#include "motion_data_access.h"
#include "null_system.h"
#include "test_cmd.h"

using namespace motion::core;
using kernel_test::liveTestCmds;
using kernel_test::TestCmd;

namespace {

constexpr MotionResult OK = 0x100000;

// A kernel object that runs `during` whenever its active frame is asked
// for, which each of the readers does under its guard.
class HookedObj : public Obj {
 public:
  HookedObj() : Obj(ObjectType::Axis) {
    m_uri = "motion/axs/ax1";
    m_dia.init("ax1", ObjectType::Axis);
  }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  bool errorReactionFinished() const override { return true; }
  double getIpoVel() const override { return 0.0; }
  void clearIpoVel() override {}
  void initActivatedCmd() override {}
  cmd::ICmdFrame* getActiveCommand() const override {
    if (during) during();
    return Obj::getActiveCommand();
  }
  std::function<void()> during;
};

class OneObject : public obj_manager::IObjectManager {
 public:
  explicit OneObject(IObj* o) : m_obj(o) {}
  IObj* findObject(const char* name, ObjectType) const override {
    return name != nullptr && std::string(name) == "ax1" ? m_obj : nullptr;
  }
  void getMotionObjectNames(std::vector<std::string>& out, ObjectType) const override { out.push_back("ax1"); }
  MotionResult addObject(const char*, IObj*, bool) override { return 0xF0500003u; }
  MotionResult removeObject(const char*) override { return 0xF0500001u; }
  const char* getObjectName(const IObj*) const override { return "ax1"; }
  MotionResult renameObject(const char*, const char*) override { return 0xF0500001u; }
  const obj_manager::ObjectMap& getMotionObjectMap() const override { return m_map; }
  const obj_manager::KinematicsVector& getKinematicsVector() const override { return m_kins; }
  void clearRTMemoryForAllObjects() const override {}
  MotionResult replaceObject(IObj*, IObj*) override { return 0xF0500001u; }
  void clearAllObjects() override {}

 private:
  IObj* m_obj;
  obj_manager::ObjectMap m_map;
  obj_manager::KinematicsVector m_kins;
};

class OneObjectSystem : public kernel_test::NullSystem {
 public:
  explicit OneObjectSystem(obj_manager::IObjectManager* objects) : m_objects(objects) {}
  obj_manager::IObjectManager* getObjectManager() override { return m_objects; }

 private:
  obj_manager::IObjectManager* m_objects;
};

// An object that has run more commands than its history keeps, the last
// still active; the data table on a system that holds it.
struct Bench {
  Bench() {
    EXPECT_EQ(obj.init({}, nullptr, nullptr, nullptr), OBJ_OK);
    EXPECT_EQ(data.init(&system), OK);
  }
  void run(int n) {
    const dia::CmdSourceInfo source{dia::CmdSourceType::DATALAYER, 2, "task7"};
    for (int i = 0; i < n; ++i) {
      auto* c = new TestCmd();
      if (i + 1 < n) {
        c->onExecute = [](TestCmd& self) {
          self.setState(cmd::CmdState::DONE);
          return 0x110000u;
        };
      } else {
        c->cycles = 1000;
      }
      std::uint64_t id = 0;
      ASSERT_EQ(obj.addCommand(source, c, id), OBJ_OK);
      // The object gave it the options preselected (none) on the way in.
      c->optString = "opt7";
      while (obj.prepare() == OBJ_STS_MORE_PENDING) {
      }
      for (int k = 0; k < 3; ++k) obj.execute();
    }
  }
  MotionDataIfT* table() { return test_access::motionDataIf(data); }
  void* handle() { return table()->handle; }
  cmd::ICmdBuffer* buffer() { return obj.getCmdBuffer(); }

  HookedObj obj;
  OneObject objects{&obj};
  OneObjectSystem system{&objects};
  MotionSys data;
};

using TextFn = MovResult (*)(void*, const char*, std::string&);

struct Reader {
  const char* name;
  // Reads through the table and checks the answer.
  std::function<void(Bench&, std::uint64_t activeId)> read;
};

TEST(MotionDataReadGuardTest, ACollectionWhileAReaderWalksTheFramesFreesNothingUntilItReturned) {
  const Reader readers[] = {
      {"getCmdState",
       [](Bench& b, std::uint64_t id) {
         std::uint32_t state = 99;
         EXPECT_EQ(b.table()->cmd->getCmdState(b.handle(), "ax1", id, &state), OK);
         EXPECT_EQ(state, static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
       }},
      {"getActCmdData",
       [](Bench& b, std::uint64_t) {
         std::uint64_t id = 0;
         char name[16] = {};
         std::uint32_t type = 0;
         std::uint64_t line = 0;
         EXPECT_EQ(b.table()->cmd->getActCmdData(b.handle(), "ax1", &id, sizeof name, name, &type, &line), OK);
         EXPECT_STREQ(name, "task7");
         EXPECT_EQ(line, 2u);
       }},
      {"getActiveCmdOptString",
       [](Bench& b, std::uint64_t) {
         std::string text;
         EXPECT_EQ(reinterpret_cast<TextFn>(b.table()->cmd->getActiveCmdOptString)(b.handle(), "ax1", text), OK);
         EXPECT_EQ(text, "opt7");
       }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    Bench b;
    b.run(60);
    cmd::ICmdFrame* active = b.obj.getActiveCommand();
    ASSERT_NE(active, nullptr);
    int calls = 0;
    int freedDuring = 0;
    b.obj.during = [&] {
      ++calls;
      const int before = liveTestCmds().load();
      // The cycle's collection on its own thread, at this moment.
      std::thread([&b] { b.buffer()->garbageCollection(); }).join();
      freedDuring += before - liveTestCmds().load();
    };
    r.read(b, active->getId());
    b.obj.during = nullptr;
    EXPECT_GE(calls, 1) << "the reader asked for the active frame";
    EXPECT_EQ(freedDuring, 0) << "the collection freed frames while the reader held them";
    const int before = liveTestCmds().load();
    b.buffer()->garbageCollection();
    EXPECT_LT(liveTestCmds().load(), before) << "once the reader returned, the collection frees what is due";
  }
}

}  // namespace
