// The table's axis commands on a real kernel axis with the command
// library's own factory: power and an absolute position command reach the
// axis' buffer with the id it assigned; a probe command reads the caller's
// record as the library's own.

#include <functional>
#include <vector>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion_cmd_fixture.h"
#include "real_axis_seam.h"

namespace cmdtest {
namespace {

class RealAxisKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugTrace::setGTrace(&trace);
    kernel = std::make_unique<systest::Kernel>();
    systest::TestObjects::use(kernel->motionSys,
                              [](ISystem* sys, const char* name, std::uint32_t) { return realaxis::make(sys, name); });
    ASSERT_TRUE(kernel->initAndInstall());
    // As the kernel component does: the job library builds on the system's factory.
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);  // the library's factories
    ASSERT_TRUE(kernel->boot());
  }
  void TearDown() override {
    kernel.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    realaxis::releaseAll();
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  }
  movtest::TraceRecorder trace;
  MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 3, "e2e"};
};

TEST_F(RealAxisKernelTest, PowerAndAPositionCommandReachTheRealAxis) {
  ASSERT_EQ(kernel->motionSys.createAxis("Real"), SYS_OK);
  IObj* axis = kernel->motionSys.getMotionObject("Real");
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));

  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  std::uint64_t power = 0;
  ASSERT_EQ(t->axsPowerCmd(t->handle, &src, "Real", 1, &power), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_NE(power, 0u);

  const MovDynamicLimits lim{0.1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  std::uint64_t move = 0;
  ASSERT_EQ(t->axsPosCmd(t->handle, &src, "Real", 1, 0.05, &lim, 1, &move), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_GT(move, power) << "ids rise";
  EXPECT_NE(realaxis::cmdState(axis, move), 0xFFFFFFFFu);

  // A refused value never reaches the library's command.
  const MovDynamicLimits bad{-1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  std::uint64_t id = 7;
  EXPECT_EQ(t->axsPosCmd(t->handle, &src, "Real", 1, 0.05, &bad, 1, &id), 0xF010000Cu);
  EXPECT_EQ(id, 7u);
}

TEST_F(RealAxisKernelTest, AProbeCommandReadsTheCallersWindowThroughTheCEntry) {
  ASSERT_EQ(kernel->motionSys.createAxis("Real"), SYS_OK);
  IObj* axis = kernel->motionSys.getMotionObject("Real");
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));
  // The probe command looks up its trigger source through the library's
  // object manager.
  auto& commands = motion::commands::ExtDepMgr::getInstance();
  commands.setObjectManager(kernel->system.getObjectManager());
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  // The library's command sees the caller's window: one ending before its
  // start is refused on a linear axis, naming both values.
  MovProbeData probe{};
  probe.measuringType = 1;
  probe.evaluateEdge = 1;
  probe.expectWindowActive = 1;
  probe.expectWindowStart = 5.25;
  probe.expectWindowEnd = 2.5;
  std::uint64_t id = 7;
  const MotionResult r = t->axsProbeCmd(t->handle, &src, "Real", "", 0, &probe, &id);
  EXPECT_NE(r, 0x100000u);
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560484u) << axis->getDiagnosis()->getDescription();
  EXPECT_NE(std::string(axis->getDiagnosis()->getDescription()).find("5.250000 is greater than end window: 2.500000"),
            std::string::npos)
      << axis->getDiagnosis()->getDescription();
}

// Every axis entry of the C table that hands its command a record: the
// record the table writes is the one the library's command reads, so no
// command refuses it for its data id (values and states may still refuse).
TEST_F(RealAxisKernelTest, EveryAxisRecordOfTheTableIsTheOneItsCommandReads) {
  ASSERT_EQ(kernel->motionSys.createAxis("Real"), SYS_OK);
  ASSERT_NE(kernel->motionSys.getMotionObject("Real"), nullptr);
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));
  motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  MotionCmdIf2T* t2 = motionCmd.getMotionCmdIf2();
  const MovDynamicLimits lim{0.1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  const MovDynamicBreakLimits brake{1.0, 0.0, 0.0};
  MovProbeData probe{};
  probe.measuringType = 1;
  struct Entry {
    const char* name;
    std::function<MotionResult(std::uint64_t&)> call;
  };
  const std::vector<Entry> entries = {
      {"power", [&](std::uint64_t& id) { return t->axsPowerCmd(t->handle, &src, "Real", 1, &id); }},
      {"position", [&](std::uint64_t& id) { return t->axsPosCmd(t->handle, &src, "Real", 1, 0.01, &lim, 0, &id); }},
      {"position ex",
       [&](std::uint64_t& id) { return t2->axs->axsPosCmdEx(t2->handle, &src, "Real", 1, 0.01, &lim, 0, 0, &id); }},
      {"velocity", [&](std::uint64_t& id) { return t->axsVelocityCmd(t->handle, &src, "Real", 0.01, &lim, 0, 0, &id); }},
      {"jog increment", [&](std::uint64_t& id) { return t->axsJogCmd(t->handle, &src, "Real", 12, 0, 0.01, &lim, &id); }},
      {"jog continuous", [&](std::uint64_t& id) { return t->axsJogCmd(t->handle, &src, "Real", 11, 1, 0.0, &lim, &id); }},
      {"torque", [&](std::uint64_t& id) { return t2->axs->axsTorqueCmd(t2->handle, &src, "Real", 0.1, 1.0, &lim, &id); }},
      {"stop", [&](std::uint64_t& id) { return t2->axs->axsStopCmd(t2->handle, &src, "Real", 1, &brake, &id); }},
      {"abort", [&](std::uint64_t& id) { return t->axsAbortCmd(t->handle, &src, "Real", &brake, &id); }},
      {"add to kinematics",
       [&](std::uint64_t& id) { return t->axsAddToKinCmd(t->handle, &src, "Real", "NoKin", 0, &id); }},
      {"add to gantry",
       [&](std::uint64_t& id) { return t->axsAddToGantryCmd(t->handle, &src, "Real", "NoMaster", 0, &id); }},
      {"probe", [&](std::uint64_t& id) { return t->axsProbeCmd(t->handle, &src, "Real", "", 0, &probe, &id); }},
      {"probe abort", [&](std::uint64_t& id) { return t->axsProbeAbortCmd(t->handle, &src, "Real", "", 0, &id); }},
  };
  for (const Entry& e : entries) {
    trace.clear();
    std::uint64_t id = 0;
    const MotionResult r = e.call(id);
    EXPECT_FALSE(trace.contains("Wrong command data (IContainer) ID"))
        << e.name << ": answered 0x" << std::hex << r;
  }
}

}  // namespace
}  // namespace cmdtest
