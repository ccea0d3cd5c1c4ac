// The guard's reaction on a named object, against kernel tables that
// record the commands they are given: which object is interrupted or set
// severe, and which results and traces the failures give.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/collision_avoidance/collision_avoidance.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/core/i_obj.h"
#include "trace_recorder.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace {

using namespace motion::core;
using motion::collision_avoidance::CollisionAvoidance;
using motion::collision_avoidance::DebugTrace;
using motion::collision_avoidance::ExtDepMgr;
using namespace motion::core::collision_avoidance;

// How an axis is coupled to its master, as the kernel couples it.
enum class Coupling { NONE, KINEMATICS, GANTRY, SYNC };

// An object with just enough behaviour for the guard: its type, its axis view and a real slave
// part. The coupling is made through the real ObjSlave, so the guard reads master names just as
// the library stores them.
class FakeObj : public IObj, public IObjAxs {
 public:
  FakeObj(ObjectType type, const std::string& master, Coupling coupling, IObjMaster* kinMaster) : m_type(type) {
    switch (coupling) {
      case Coupling::KINEMATICS:
        // Only this kind of coupling needs a real master object. A failed attach is reported at
        // once, since the axis would otherwise look free and the cases below would fail for a
        // misleading reason.
        EXPECT_EQ(m_slave.attachToKinMaster(kinMaster, "slave", master, 0, 1, motion::core::cfg::AXS_TYPE_LINEAR, true) & MOTION_RESULT_FAILURE_BIT, 0u);
        break;
      case Coupling::GANTRY:
        (void)m_slave.attachToGantryMaster(&m_value, &m_value, &m_value, &m_level, master, true);
        break;
      case Coupling::SYNC:
        (void)m_slave.attachToSyncMaster(&m_value, &m_value, &m_value, &m_level, master, true);
        break;
      case Coupling::NONE:
        break;
    }
  }
  ObjectType getObjectType() const override { return m_type; }
  // The class inherits the axis interface for every object, so a kinematics has to deny it here.
  IObjAxs* toIObjAxs() override { return m_type == ObjectType::Axis ? this : nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return nullptr; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    // One constant level is shared by all objects. Commands do not change it, so their effect can
    // be seen only in the recorded calls.
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  // Only axes have a slave part.
  IObjSlave* getSlave() override { return m_type == ObjectType::Axis ? &m_slave : nullptr; }
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return nullptr; }

 private:
  ObjectType m_type;
  ObjSlave m_slave;
  double m_value = 0.0;
  ErrLevel m_level = ErrLevel::UNDEFINED;
};

// The kernel as the guard sees it: objects by name and three commands.
struct FakeKernel {
  ObjMaster kinMaster;  // the master part of kinematics K; outlives its slaves
  std::map<std::string, std::unique_ptr<FakeObj>> objects;
  std::vector<std::string> calls;
  // Answered by every command. The default means accepted; a test sets a failure code here to make
  // all three commands fail.
  std::uint32_t result = 0x100000;
  MotionSysIfT sys{};
  MotionCmdIfT cmd{};

  FakeKernel() {
    add("A", ObjectType::Axis, "", Coupling::NONE);             // a free axis
    add("K", ObjectType::Kinematics, "", Coupling::NONE);
    add("K1", ObjectType::Axis, "K", Coupling::KINEMATICS);     // an axis of kinematics K
    add("G1", ObjectType::Axis, "", Coupling::NONE);            // gantry master
    add("G2", ObjectType::Axis, "G1", Coupling::GANTRY);        // gantry slave
    add("G3", ObjectType::Axis, "G2", Coupling::GANTRY);        // slave of a slave
    add("KG", ObjectType::Axis, "K1", Coupling::GANTRY);        // gantry slave of a kinematics axis
    add("S1", ObjectType::Axis, "A", Coupling::SYNC);           // synchronised to A
    // This table is filled by word position: word 0 is the handle that comes back as the first
    // argument, and word 32 is the lookup by name. The handles point at this object, so it must
    // not be copied or moved after construction.
    sys.words[0] = this;
    sys.words[32] = reinterpret_cast<void*>(&getObject);
    cmd.handle = this;
    cmd.kinInterruptCmd = &kinInterrupt;
    cmd.axsInterruptCmd = &axsInterrupt;
    cmd.setErrorLevel = &setErrorLevel;
  }
  // A gantry or sync master is given by name only and need not exist yet, which is what allows a
  // test to couple two axes to each other.
  void add(const char* name, ObjectType type, const char* master, Coupling coupling) {
    objects[name] = std::make_unique<FakeObj>(type, master, coupling, &kinMaster);
  }
  static IObj* getObject(void* h, const char* name) {
    auto& objs = static_cast<FakeKernel*>(h)->objects;
    auto it = objs.find(name);
    return it == objs.end() ? nullptr : it->second.get();
  }
  // Common end of the three commands. It checks that the guard gives the same source each time
  // (type 1, no name, number 0), notes the call as text and returns the preset result.
  static std::uint32_t record(void* h, const MovCmdSourceInfo* info, std::string call) {
    auto* k = static_cast<FakeKernel*>(h);
    EXPECT_EQ(static_cast<std::uint32_t>(info->type), 1u);
    EXPECT_EQ(info->name, nullptr);
    EXPECT_EQ(info->number, 0u);
    k->calls.push_back(std::move(call));
    return k->result;
  }
  // The table entries are plain function pointers, so these functions are static and get their
  // object back from the handle. The command id is not filled in.
  static std::uint32_t kinInterrupt(void* h, const MovCmdSourceInfo* info, const char* name, std::uint64_t*) {
    return record(h, info, std::string("kinInterrupt ") + name);
  }
  static std::uint32_t axsInterrupt(void* h, const MovCmdSourceInfo* info, const char* name, std::uint64_t*) {
    return record(h, info, std::string("axsInterrupt ") + name);
  }
  static std::uint32_t setErrorLevel(void* h, const MovCmdSourceInfo* info, const char* name, std::int32_t level,
                                     std::uint64_t*) {
    return record(h, info, std::string("errorLevel ") + name + " " + std::to_string(level));
  }
};

class ReactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables must be in place before start(), as the guard does not look for them again when
    // it reacts.
    ExtDepMgr::getInstance().setMotionSysIF(&kernel.sys);
    ExtDepMgr::getInstance().setMotionCmdIF(&kernel.cmd);
    guard.start();
    DebugTrace::setTrace(&trace);
  }
  void TearDown() override {
    DebugTrace::setTrace(DebugTrace::getBufferedTrace());
    ExtDepMgr::getInstance().setMotionSysIF(nullptr);
    ExtDepMgr::getInstance().setMotionCmdIF(nullptr);
  }
  FakeKernel kernel;
  CollisionAvoidance guard;
  catest::TraceRecorder trace;
};

struct ReactionCase {
  const char* name;
  std::uint32_t previous;
  std::uint32_t state;
  std::uint32_t result;
  const char* call;  // empty: no command
};

// STOP commands an interrupt only when the previous state was milder or UNKNOWN, so a lasting stop
// is not commanded again; EMERGENCY_STOP does the same with the error level. Previous values
// outside the enum, such as 7 and 8, command nothing and still return 0.
TEST_F(ReactionTest, CommandsByStatesAndObjects) {
  // The target depends on the reaction. For STOP the couplings are followed to the top: G3 leads
  // over G2 to G1, and KG over K1 to K. For EMERGENCY_STOP only an axis of a kinematics is
  // replaced, by K; gantry slave G2 and synchronised S1 are set severe themselves.
  const ReactionCase cases[] = {
      {"A", STOP, MONITORING, 0, ""},
      {"A", MONITORING, SLOWDOWN_ADVICE, 0, ""},
      {"A", MONITORING, STOP, 0, "axsInterrupt A"},
      {"A", SYNC_ADVICE, STOP, 0, "axsInterrupt A"},
      {"A", STOP, STOP, 0, ""},
      {"A", EMERGENCY_STOP, STOP, 0, ""},
      {"A", UNKNOWN, STOP, 0, "axsInterrupt A"},
      {"A", 7, STOP, 0, ""},
      {"K1", MONITORING, STOP, 0, "kinInterrupt K"},
      {"G2", MONITORING, STOP, 0, "axsInterrupt G1"},
      {"G3", MONITORING, STOP, 0, "axsInterrupt G1"},
      {"KG", MONITORING, STOP, 0, "kinInterrupt K"},
      {"A", STOP, EMERGENCY_STOP, 0, "errorLevel A 2"},
      {"A", MONITORING, EMERGENCY_STOP, 0, "errorLevel A 2"},
      {"A", UNKNOWN, EMERGENCY_STOP, 0, "errorLevel A 2"},
      {"A", EMERGENCY_STOP, EMERGENCY_STOP, 0, ""},
      {"A", 8, EMERGENCY_STOP, 0, ""},
      {"K1", STOP, EMERGENCY_STOP, 0, "errorLevel K 2"},
      {"G2", STOP, EMERGENCY_STOP, 0, "errorLevel G2 2"},
      {"S1", MONITORING, STOP, 0, "axsInterrupt A"},
      {"S1", STOP, EMERGENCY_STOP, 0, "errorLevel S1 2"},
      {"A", MONITORING, UNKNOWN, 0xF0000001, ""},
      {"A", MONITORING, 12, 0xF0000001, ""},
      {"nobody", MONITORING, STOP, 0xF0000005, ""},
      {"nobody", MONITORING, EMERGENCY_STOP, 0xF0000005, ""},
      {"K", MONITORING, STOP, 0xF0000004, ""},
      {"K", MONITORING, EMERGENCY_STOP, 0xF0000004, ""},
  };
  for (const auto& c : cases) {
    // All cases share one kernel, so the calls of the case before must go first.
    kernel.calls.clear();
    EXPECT_EQ(guard.collisionAvoidance(c.name, static_cast<CollisionGuardState>(c.previous),
                                       static_cast<CollisionGuardState>(c.state)),
              c.result)
        << c.name << " " << c.previous << " -> " << c.state;
    // The whole list is compared, so a second or unexpected command fails the case as well. An
    // empty string stands for an empty list.
    const std::vector<std::string> expected = *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
    EXPECT_EQ(kernel.calls, expected) << c.name << " " << c.previous << " -> " << c.state;
  }
}

TEST_F(ReactionTest, FailuresAreTracedWithTheirTexts) {
  guard.collisionAvoidance("A", MONITORING, static_cast<CollisionGuardState>(6));
  EXPECT_TRUE(trace.has("Collision Avoidance done with invalid state 6"));
  guard.collisionAvoidance("nobody", MONITORING, STOP);
  EXPECT_TRUE(trace.has("Object with name nobody is not found"));
  guard.collisionAvoidance("K", MONITORING, EMERGENCY_STOP);
  EXPECT_TRUE(trace.has("Object with name K does not have a slave object"));

  // The kernel's code is traced as a signed number: 0xF010000C is 4027580428, and less 2^32 that
  // is -267386868. The caller does not get this code but the guard's own 0xF0000001.
  kernel.result = 0xF010000C;
  EXPECT_EQ(guard.collisionAvoidance("A", MONITORING, STOP), 0xF0000001u);
  EXPECT_TRUE(trace.has("Interrupt command for axis A failed with -267386868"));
  // The command goes to the kinematics, so the trace names K and not the axis K1 that was asked
  // for.
  EXPECT_EQ(guard.collisionAvoidance("K1", MONITORING, STOP), 0xF0000001u);
  EXPECT_TRUE(trace.has("Interrupt command for kinematic K failed with -267386868"));
  EXPECT_EQ(guard.collisionAvoidance("K1", MONITORING, EMERGENCY_STOP), 0xF0000001u);
  EXPECT_TRUE(trace.has("Set error level to SEVERE for axis K failed with -267386868"));
  for (const auto& l : trace.lines()) EXPECT_EQ(l.code, 0x090F0FFEu) << l.text;
}

TEST_F(ReactionTest, BeforeStartOrWithoutATableNothingIsCalled) {
  // The fixture has set both tables, but this guard was never started and so has none. The two
  // reactions trace texts that differ in the case of the first letter.
  CollisionAvoidance fresh;
  EXPECT_EQ(fresh.collisionAvoidance("A", MONITORING, STOP), 0xF0000004u);
  EXPECT_TRUE(trace.has("interface is NULL"));
  EXPECT_EQ(fresh.collisionAvoidance("A", MONITORING, EMERGENCY_STOP), 0xF0000004u);
  EXPECT_TRUE(trace.has("Interface is NULL"));

  // Tables set after start reach the guard only at its next start.
  kernel.cmd.axsInterruptCmd = nullptr;
  // The guard was not restarted, yet it sees the missing entry: it keeps a pointer to the table,
  // not a copy, and checks each entry before calling it.
  EXPECT_EQ(guard.collisionAvoidance("A", MONITORING, STOP), 0xF0000004u);
  kernel.cmd.setErrorLevel = nullptr;
  EXPECT_EQ(guard.collisionAvoidance("A", MONITORING, EMERGENCY_STOP), 0xF0000004u);
  EXPECT_TRUE(kernel.calls.empty());
}

// C1 and C2 name each other as master, so there is no top to find. The search for it must give up
// by itself; it ends with the same result as an unknown object, and no axis is commanded.
TEST_F(ReactionTest, AGantryCycleEndsWithoutHanging) {
  kernel.add("C1", ObjectType::Axis, "C2", Coupling::GANTRY);
  kernel.add("C2", ObjectType::Axis, "C1", Coupling::GANTRY);
  EXPECT_EQ(guard.collisionAvoidance("C1", MONITORING, STOP), 0xF0000005u);
  EXPECT_TRUE(kernel.calls.empty());
}

}  // namespace
