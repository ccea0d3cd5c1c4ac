// The drive commands on a running kernel: the component registers as an
// extension, the frame fills and clears its slots, and drive-based homing
// runs from the C entry on a simulated axis and on an axis whose drive
// references itself.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

#include "axsCmdHomingData_generated.h"
#include "cmdBufferType_generated.h"
#include "cmd_impl/axs/axs_ex_cmd_wait.h"
#include "bundle_if/user_pdo_c.h"
#include "cmd_if/drive_cmd_c.h"
#include "cmd_impl/axs/axs_ex_cmd_homing.h"
#include "comm/datalayer/variant.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/generic_cmd_factory.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/drive_cmds_cmp.h"
#include "motion/drivecmd/frame.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion_cmd_fixture.h"
#include "drive_axis_seam.h"
#include "sim_drive.h"

namespace drvtest {
namespace {

using namespace motion::core;
using namespace motion::core::bundle_if;
using namespace cmdtest;
using namespace std::chrono_literals;

using motion::drivecmd::DriveCmdsCmp;
using motion::drivecmd::Frame;
using HomingFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*, double);

// Helpers the kernel does not register yet; the frame needs them found.
class StandInHelper : public IAmCreatable {
 public:
  explicit StandInHelper(std::string id) : m_id(std::move(id)) {}
  IAmCreatable* createNew() const override { return new StandInHelper(m_id); }
  const char* getID() const override { return m_id.c_str(); }

 private:
  std::string m_id;
};

// The kernel's provider: registers the command nodes the factory asks for.
class CmdNodes : public provider_new::IProviderMgr {
 public:
  bool init(const std::string&) override { return true; }
  void addNode(const std::string&, provider_new::INodeBase*) override {}
  bool run() override { return true; }
  void stop() override {}
  bool registerCmd(const std::string&, const cmd::CmdTypeID& type) override {
    std::lock_guard<std::mutex> lock(mutex);
    names.insert(type.name);
    return true;
  }
  void unregisterCmd(const cmd::CmdTypeID& type) override {
    std::lock_guard<std::mutex> lock(mutex);
    names.erase(type.name);
  }
  bool registerCmdOption(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const cmd::CmdTypeID&) override {}
  bool has(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    return names.count(name) != 0;
  }
  std::mutex mutex;
  std::set<std::string> names;
};

class EnvWithNodes : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  provider_new::IProviderMgr* getProviderMgr() override { return &nodes; }
  CmdNodes nodes;
};

class DriveCmdKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    systest::AxisSeams::install();
    auto seams = system::getMotionObjSeams();
    seams.createAxis = [](ISystem* sys, const char* name, std::uint32_t) { return makeAxis(sys, name); };
    seams.getAxisCategory = [](IObj*) -> std::uint32_t { return 1; };
    seams.isStopped = [](IObj*) { return true; };
    seams.hasPower = [](IObj*) { return false; };
    system::setMotionObjSeams(seams);
    motion::core::DebugTrace::setGTrace(&kernelTrace);
    motion::drivecmd::DebugTrace::setTrace(&trace);
    kernel = std::make_unique<systest::Kernel>();
    env = std::make_unique<EnvWithNodes>(&kernel->motionSys);
    kernel->system.setKernelEnv(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    // As the kernel component does for the command library.
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
    for (const char* id : {"motion::core::UnitHelperCmdT", "motion::core::PositionT",
                           "motion::core::provider_new::ProviderHelperT"}) {
      std::unique_ptr<IAmCreatable> helper = std::make_unique<StandInHelper>(id);
      kernel->system.getObjFactory()->registerObj(helper, ObjFactoryType::HELPER);
    }
    dir = std::filesystem::temp_directory_path() /
          ("drvcmd_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "bfbs");
    std::ofstream(dir / "bfbs" / "axsCmdHomingData.bfbs") << "schema";
    std::ofstream(dir / "bfbs" / "cmdBufferType.bfbs") << "schema";
    std::ofstream(dir / "bfbs" / "axsCmdProbeExData.bfbs") << "schema";
    cmp = std::make_unique<DriveCmdsCmp>();
    cmp->setBundleName("motion.drivecommands");
    cmp->setBundlePath(dir.string().c_str());
    handTables();
  }
  void TearDown() override {
    if (cmp) cmp->stop();
    cmp.reset();
    kernelExt.init(nullptr);
    kernel.reset();
    env.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    releaseAll();
    systest::AxisSeams::uninstall();
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
    motion::drivecmd::DebugTrace::setTrace(motion::drivecmd::DebugTrace::getBufferedTrace());
    std::filesystem::remove_all(dir);
  }
  void handTables() {
    cmp->setMotionExtIF(kernelExt.getMotionExtensionIf());
    cmp->setMotionCmdIF(motionCmd.getMotionCmdIf());
    cmp->setMotionCmdIF(motionCmd.getMotionCmdIf2());
  }
  bool homingRegistered() {
    std::string path;
    return kernel->system.getGenericCmdFactory()->getBfbs({ObjectType::Axis, "Homing"}, path) == 0x110000u;
  }
  bool prototypeRegistered() {
    const IAmCreatable* p = nullptr;
    return kernel->system.getObjFactory()->getConstObj("motion::drivecmd::job::JobObjHoming",
                                                       ObjFactoryType::JOB_OBJECT, p) == 0x150000u;
  }
  IObj* runAxis(const char* name) {
    EXPECT_EQ(kernel->motionSys.createAxis(name), SYS_OK);
    IObj* axis = kernel->motionSys.getMotionObject(name);
    EXPECT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    EXPECT_TRUE(kernel->waitState("Running"));
    return axis;
  }
  // Cycles until the command left ACTIVE or the bound is reached.
  std::uint32_t cycleUntilDone(IObj* axis, std::uint64_t id, int bound = 200) {
    std::uint32_t state = cmdState(axis, id);
    for (int i = 0; i < bound; ++i) {
      prepare(axis);
      kernel->system.getExecute()->singleCycle();
      state = cmdState(axis, id);
      if (state == static_cast<std::uint32_t>(cmd::CmdState::DONE) ||
          state >= static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) {
        break;
      }
      std::this_thread::sleep_for(200us);
    }
    return state;
  }
  std::uint64_t powerOn(const char* name) {
    MotionCmdIfT* t = motionCmd.getMotionCmdIf();
    std::uint64_t id = 0;
    EXPECT_EQ(t->axsPowerCmd(t->handle, &src, name, 1, &id), 0x100000u);
    EXPECT_EQ(cycleUntilDone(kernel->motionSys.getMotionObject(name), id),
              static_cast<std::uint32_t>(cmd::CmdState::DONE));
    return id;
  }
  std::string traced() const {
    std::string all;
    for (const auto& l : trace.lines()) all += l.text + "\n";
    return all;
  }
  HomingFn homingSlot() { return reinterpret_cast<HomingFn>(motionCmd.getMotionCmdIf()->axsHomingCmd); }

  movtest::TraceRecorder kernelTrace;
  movtest::TraceRecorder trace;
  MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  std::unique_ptr<EnvWithNodes> env;
  MotionExtension kernelExt;
  std::unique_ptr<DriveCmdsCmp> cmp;
  std::filesystem::path dir;
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 3, "drvcmd"};
};

TEST_F(DriveCmdKernelTest, StartStopAndStartAgainLeaveNothingOfTheFirstRun) {
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0) << traced();
  EXPECT_TRUE(cmp->hasMotionExt());
  EXPECT_EQ(Frame::getInstance().getbfbsPath(), dir.string() + "/bfbs/");
  EXPECT_NE(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
  EXPECT_NE(motionCmd.getMotionCmdIf2()->axs->axsHomingCmd, nullptr);
  EXPECT_TRUE(homingRegistered());
  EXPECT_TRUE(env->nodes.has("Homing")) << "the generic command node knows it";
  EXPECT_TRUE(prototypeRegistered());
  EXPECT_NE(Frame::getInstance().getSection(motion::drivecmd::EXEC_FINAL), nullptr);

  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_FALSE(cmp->hasMotionExt());
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
  EXPECT_EQ(motionCmd.getMotionCmdIf2()->axs->axsHomingCmd, nullptr);
  EXPECT_FALSE(homingRegistered());
  EXPECT_FALSE(env->nodes.has("Homing"));
  EXPECT_FALSE(prototypeRegistered());
  EXPECT_EQ(Frame::getInstance().getSection(motion::drivecmd::OBJ_DATA), nullptr);
  EXPECT_EQ(Frame::getInstance().getMotionCmdIF(), nullptr) << "stop forgets the tables";

  // Started again without the tables handed in: registered, but no slot written.
  ASSERT_EQ(cmp->start(), 0) << traced();
  EXPECT_TRUE(homingRegistered());
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_EQ(cmp->stop(), 0) << "a second stop is harmless";

  handTables();
  ASSERT_EQ(cmp->start(), 0) << traced();
  EXPECT_NE(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
}

TEST_F(DriveCmdKernelTest, StartFailures) {
  // Without the extension table the frame fails at its second step.
  cmp->removeMotionExtIF(nullptr);
  EXPECT_EQ(cmp->start(), 70001);
  EXPECT_TRUE(trace.contains("Bundle motion.drivecommands start m_motionExtIF is not set."));
  EXPECT_TRUE(trace.contains("Bundle start function registerConfigOnMovKernel failed, error code: 0xF010000E."));
  EXPECT_TRUE(trace.contains("frame start failed."));
  EXPECT_EQ(cmp->stop(), 0) << "nothing to give back";

  // A second library of the same bundle name is refused by the kernel.
  std::unique_ptr<IMotionExt> other;
  ComponentVersionAdd v;
  v.bundleName = "motion.drivecommands";
  v.application = "app.motion";
  MotionExtensionIfT* t = kernelExt.getMotionExtensionIf();
  ASSERT_EQ(t->create(t->handle, v, other), 0x100000u);
  handTables();
  EXPECT_EQ(cmp->start(), 70001);
  EXPECT_TRUE(trace.contains("Can't register bundle in mov.kernel! Result: 0x0f0100005"));
  EXPECT_FALSE(homingRegistered()) << "the frame was not started";
  other.reset();

  // A provider that cannot run ends the start at the first step.
  Frame::getInstance().setProviderMgrMaker([] {
    struct Failing : motion::drivecmd::IProviderMgr {
      void init(const std::string&) override {}
      bool run() override { return false; }
      void stop() override {}
    };
    return std::make_unique<Failing>();
  });
  EXPECT_EQ(cmp->start(), 70001);
  EXPECT_TRUE(trace.contains("Bundle start function createProviderMgr failed, error code: 0xF010000E."));
  Frame::getInstance().setProviderMgrMaker(nullptr);
  EXPECT_EQ(cmp->stop(), 0);

  // A helper the kernel's factory does not hold ends the start at the third step.
  handTables();
  ASSERT_EQ(kernel->system.getObjFactory()->unregisterObj("motion::core::PositionT", ObjFactoryType::HELPER),
            0x150000u);
  EXPECT_EQ(cmp->start(), 70001);
  EXPECT_TRUE(trace.contains("creation of helper motion::core::PositionT failed with error code 0xF015"));
  EXPECT_TRUE(trace.contains("Bundle start function registerSharedHelpers failed, error code: 0xF0100001."));
  EXPECT_FALSE(homingRegistered()) << "later steps did not run";
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
}

TEST_F(DriveCmdKernelTest, RemovingTheExtensionTableGivesTheInterfaceBack) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  ASSERT_TRUE(cmp->hasMotionExt());
  EXPECT_TRUE(Frame::getInstance().isSimulationMode()) << "no scheduler handed in";
  cmp->removeMotionExtIF(kernelExt.getMotionExtensionIf());
  EXPECT_FALSE(cmp->hasMotionExt());
  EXPECT_EQ(Frame::getInstance().getMotionExtIF(), nullptr);
  // Stop finds no interface: its unregistrations report the missing service.
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_TRUE(trace.contains("because motion extension interface is not set"));
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr) << "the slots are cleared all the same";
}

TEST_F(DriveCmdKernelTest, AJobObjectAlreadyInTheFactoryIsNoFailure) {
  class Foreign : public motion::core::job::JobObjectBase {
   public:
    Foreign* createNew() const override { return new Foreign(); }
    const char* getID() const override { return "motion::drivecmd::job::JobObjHoming"; }
    MotionResult addJobsToJoblist(motion::core::job::IJobList*, motion::core::job::JobListTypes) override {
      return 0xF000000Fu;
    }
  };
  std::unique_ptr<IAmCreatable> prototype = std::make_unique<Foreign>();
  ASSERT_EQ(kernel->system.getObjFactory()->registerObj(prototype, ObjFactoryType::JOB_OBJECT), 0x150000u);
  ASSERT_EQ(cmp->start(), 0) << traced();
  EXPECT_FALSE(trace.contains("Register JobObject"));
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_FALSE(prototypeRegistered());
}

TEST_F(DriveCmdKernelTest, ASimulatedAxisHomesWithoutAnyDriveRequest) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("SimA");
  ASSERT_NE(axis, nullptr);
  powerOn("SimA");
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "SimA", 1, &id, 0.25), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription();
  EXPECT_TRUE(homed(axis));
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.25e-3) << "millimetres to SI";
  EXPECT_TRUE(trace.contains("virtual axis, simulation mode."));
}

// The drive's referencing as the test scripts it.
struct Referencing {
  static inline std::atomic<int> raiseResult{1};
  static inline std::atomic<int> busyCycles{3};
  static inline std::atomic<int> calls{0};
  static inline std::atomic<int> stateQueries{0};
  static inline std::atomic<int> aborts{0};
  static inline std::atomic<double> requested{0.0};
  static void reset(int result, int busy) {
    raiseResult = result;
    busyCycles = busy;
    calls = 0;
    stateQueries = 0;
    aborts = 0;
    requested = 0.0;
  }
  static comm::axisprofile::AxisProfileResultC raise(void*, double position, int32_t) {
    ++calls;
    requested = position;
    return raiseResult;
  }
  static int32_t state(void*, uint16_t type) {
    if (type != 10) return -1;
    return stateQueries.fetch_add(1) + 1 > busyCycles ? 0 : 3;
  }
  static comm::axisprofile::AxisProfileResultC abort(void*, uint16_t) {
    ++aborts;
    return 0;
  }
};

TEST_F(DriveCmdKernelTest, TheDriveReferencesAndTheAxisTakesItsPosition) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  ASSERT_NE(axis, nullptr);
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  Referencing::reset(1, 4);
  drive->command.referencingAxis = &Referencing::raise;
  drive->command.getAxisProfileCommandState = &Referencing::state;
  drive->command.abortAxisProfileCommand = &Referencing::abort;
  powerOn("Drv");

  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, &id, 0.5), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(Referencing::calls, 1) << "the request is raised once";
  EXPECT_DOUBLE_EQ(Referencing::requested, 0.5e-3);
  EXPECT_GT(Referencing::stateQueries, 4) << "waited while the drive was busy";
  EXPECT_TRUE(homed(axis));
  EXPECT_DOUBLE_EQ(ipoPos(axis), axis->toIObjAxs()->getData()->getActualPos());
  EXPECT_EQ(Referencing::aborts, 0);
}

TEST_F(DriveCmdKernelTest, AReferencingRequestTheDriveRefusesFailsTheCommand) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  Referencing::reset(-5, 0);
  drive->homed = false;
  drive->command.referencingAxis = &Referencing::raise;
  drive->command.getAxisProfileCommandState = &Referencing::state;
  powerOn("Drv");
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, &id, 0.5), 0x100000u);
  EXPECT_GE(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_FALSE(homed(axis));
  EXPECT_EQ(Referencing::stateQueries, 0);
  std::uint32_t main = 0, detail = 0;
  std::string name, uri, text;
  dia::CmdSourceInfoInternal source;
  axis->getDiagnosis()->getDiagInfo(main, detail, name, uri, source, text);
  EXPECT_EQ(main, 0x090F2063u);
  EXPECT_EQ(detail, 0x0C560463u);
  EXPECT_EQ(text, "Execute the reference axis failed.");
}

TEST_F(DriveCmdKernelTest, AbortingAnActiveHomingAbortsTheDrivesReferencingOnce) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  Referencing::reset(0, 1000000);  // busy until aborted
  drive->command.referencingAxis = &Referencing::raise;
  drive->command.getAxisProfileCommandState = &Referencing::state;
  drive->command.abortAxisProfileCommand = &Referencing::abort;
  powerOn("Drv");
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(t->handle, &src, "Drv", 1, &id, 0.1), 0x100000u);
  for (int i = 0; i < 50 && Referencing::stateQueries < 3; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  EXPECT_EQ(Referencing::aborts, 0);
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Drv", &brake, &abortId), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 50 && cmdState(axis, id) == static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(Referencing::aborts, 1) << "the drive's referencing is aborted once";
  EXPECT_TRUE(trace.contains("Clear axisprofile commands state."));
}

// The generic command node's road: the registered marshalling function turns
// the client's value into the command data, then the kernel's generic command.
TEST_F(DriveCmdKernelTest, AValueFromTheDataLayerHomesThroughTheRegisteredMarshalling) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("SimB");
  powerOn("SimB");
  cmd::CmdMarshallingFn marshal;
  const cmd::CmdTypeID type{ObjectType::Axis, "Homing"};
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getMarshalling(type, marshal), 0x110000u);
  std::string bfbs;
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getBfbs(type, bfbs), 0x110000u);
  EXPECT_EQ(std::filesystem::path(bfbs).filename(), "axsCmdHomingData.bfbs");

  flatbuffers::FlatBufferBuilder b;
  b.Finish(motion::drivecmd::fbs::CreateAxsCmdHomingData(b, true, 2.0));
  comm::datalayer::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  IContainer* data = nullptr;
  bool buffered = false;
  ASSERT_EQ(marshal(&value, data, buffered), 0x110000u);
  std::unique_ptr<IContainer> owned(data);
  EXPECT_TRUE(buffered);
  std::uint64_t id = 0;
  ASSERT_EQ(MOV_KERNEL_GenericCmd(motionCmd.getMotionCmdIf()->handle, &src, "SimB", &type, data, buffered, &id),
            0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
  EXPECT_DOUBLE_EQ(ipoPos(axis), 2.0e-3);
  EXPECT_TRUE(homed(axis));

  // Registered for buffered use only: a non-buffered request creates nothing.
  std::uint64_t other = 0;
  EXPECT_TRUE(isMotionFailure(
      MOV_KERNEL_GenericCmd(motionCmd.getMotionCmdIf()->handle, &src, "SimB", &type, data, 0, &other)));
  EXPECT_EQ(other, 0u);
}

TEST_F(DriveCmdKernelTest, TheCEntryRefusesBadCallsBeforeTheKernelIsAsked) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  void* h = motionCmd.getMotionCmdIf()->handle;
  std::uint64_t id = 9;
  EXPECT_EQ(MOV_KERNEL_AxsHomingCmd(nullptr, &src, "X", 1, &id, 0.0), 0xF0100001u);
  EXPECT_EQ(MOV_KERNEL_AxsHomingCmd(h, &src, "X", 1, nullptr, 0.0), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_AxsHomingCmd(h, nullptr, "X", 1, &id, 0.0), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_AxsHomingCmd(h, &src, nullptr, 1, &id, 0.0), 0xF010000Cu);
  EXPECT_TRUE(isMotionFailure(MOV_KERNEL_AxsHomingCmd(h, &src, "NoSuchAxis", 1, &id, 0.0)));
  EXPECT_EQ(id, 9u);
}

TEST_F(DriveCmdKernelTest, WaitPrepareFromTheCEntryIsABufferedWaitThatFinishes) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("SimW");
  powerOn("SimW");
  using WaitFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint64_t*);
  auto wait = reinterpret_cast<WaitFn>(motionCmd.getMotionCmdIf()->waitPrepareCmd);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(motionCmd.getMotionCmdIf2()->general->waitPrepareCmd, reinterpret_cast<void*>(wait));
  void* h = motionCmd.getMotionCmdIf()->handle;
  std::uint64_t id = 0;
  ASSERT_EQ(wait(h, &src, "SimW", &id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
  std::uint64_t none = 5;
  EXPECT_EQ(wait(h, &src, "NoSuchObject", &none), 0xF010000Cu);
  EXPECT_TRUE(trace.contains("motion object NoSuchObject not found."));
  EXPECT_EQ(wait(nullptr, &src, "SimW", &none), 0xF0100001u);
  EXPECT_EQ(none, 5u);
}

TEST(WaitMarshalling, OnlyNoValueOrAVerifiedTableIsAccepted) {
  using motion::drivecmd::cmd::marshalWait;
  flatbuffers::FlatBufferBuilder b;
  b.Finish(motion::drivecmd::fbs::CreateCmdBufferType(b, false));
  const std::vector<std::uint8_t> table(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  comm::datalayer::Variant fbsValue;
  fbsValue.setFlatbuffers(table.data(), table.size());
  comm::datalayer::Variant shortValue;
  shortValue.setFlatbuffers(table.data(), 11);
  comm::datalayer::Variant text;
  text.setValue("buffered");
  struct Case {
    const char* what;
    const comm::datalayer::Variant* value;
    std::uint32_t result;
  };
  const Case cases[] = {{"no value", nullptr, 0x110000u},
                        {"a verified table, also with buffered false", &fbsValue, 0x110000u},
                        {"eleven bytes", &shortValue, 0xF011000Fu},
                        {"a string", &text, 0xF011000Fu}};
  for (const Case& c : cases) {
    IContainer* data = nullptr;
    bool buffered = false;
    EXPECT_EQ(marshalWait(c.value, data, buffered), c.result) << c.what;
    EXPECT_EQ(data, nullptr) << c.what;
    EXPECT_EQ(buffered, c.result == 0x110000u) << c.what;
  }
}

struct StandStill {
  static inline std::atomic<int> busy{0};
  static inline std::atomic<bool> still{true};
  static inline std::atomic<int> resets{0};
  static comm::axisprofile::AxisProfileResultC check(void*, bool* standStill) {
    if (busy.fetch_sub(1) > 0) return 1;
    *standStill = still.load();
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC reset(void*, uint16_t type) {
    if (type == 4) ++resets;
    return 0;
  }
};

TEST_F(DriveCmdKernelTest, SetIpoPosFromActPosWaitsForStandStillAndRefusesAMovingDrive) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  drive->command.checkStandStill = &StandStill::check;
  drive->command.resetAxisProfileCommandState = &StandStill::reset;
  powerOn("Drv");
  using SetIpoFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);
  auto setIpo = reinterpret_cast<SetIpoFn>(motionCmd.getMotionCmdIf()->axsSetIpoPosFromActPos);
  ASSERT_NE(setIpo, nullptr);
  EXPECT_EQ(motionCmd.getMotionCmdIf2()->axs->axsSetIpoPosFromActPos, reinterpret_cast<void*>(setIpo));
  data::IAxsData* d = axis->toIObjAxs()->getData();

  struct Case {
    const char* what;
    int busy;
    bool still;
    bool done;
  };
  const Case cases[] = {{"stand-still confirmed after two busy answers", 2, true, true},
                        {"a moving drive", 0, false, false}};
  for (const Case& c : cases) {
    StandStill::busy = c.busy;
    StandStill::still = c.still;
    const double before = 0.0125;
    d->setIpoPos(before);
    std::uint64_t id = 0;
    ASSERT_EQ(setIpo(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, &id), 0x100000u) << c.what;
    const std::uint32_t state = cycleUntilDone(axis, id);
    if (c.done) {
      EXPECT_EQ(state, static_cast<std::uint32_t>(cmd::CmdState::DONE)) << c.what;
      EXPECT_DOUBLE_EQ(d->getIpoPos(), d->getActualPos()) << c.what;
      EXPECT_EQ(d->getIpoVel(), 0.0) << c.what;
    } else {
      EXPECT_GE(state, static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) << c.what;
      EXPECT_TRUE(trace.contains("axis not standstill!")) << c.what;
    }
  }
}

// The drive's user process data as the test scripts it: input 2 active with
// value 42, output 1 active; every other entry inactive.
struct UserPdo {
  static inline std::atomic<std::uint64_t> written{0};
  static inline std::atomic<int> writes{0};
  static comm::axisprofile::AxisProfileResultC get(void*, unsigned char index, comm::axisprofile::UserPDODataInfo* info) {
    if (index != 2) return -1;
    info->data = 42;
    info->valid = true;
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC set(void*, unsigned char index, comm::axisprofile::UserPDODataInfo info) {
    if (index != 1) return -1;
    written = info.data;
    ++writes;
    return 0;
  }
  static bool inActive(void*, unsigned char index) { return index == 2; }
  static bool outActive(void*, unsigned char index) { return index == 1; }
};

TEST_F(DriveCmdKernelTest, UserProcessDataThroughTheDataTable) {
  MotionData motionData;
  ASSERT_EQ(motionData.init(&kernel->system), 0x100000u);
  cmp->setMotionDataIF(motionData.getMotionDataIf());
  using comm::axisprofile::UserPDODataInfo;
  // Before the start no extension interface: refused, also for a null name.
  UserPDODataInfo rec{7, true};
  EXPECT_EQ(MOV_KERNEL_GetAxisSingleUserPDOData(nullptr, nullptr, 0, &rec), 0xF0100001u);
  EXPECT_FALSE(MOV_KERNEL_CheckAxisUserPDOFromDeviceActive(nullptr, "Drv", 2));

  ASSERT_EQ(cmp->start(), 0) << traced();
  MotionDataIfAxsT* t = motionData.getMotionDataIf()->axs;
  EXPECT_EQ(t->getAxisSingleUserPDOData, reinterpret_cast<void*>(&MOV_KERNEL_GetAxisSingleUserPDOData));
  EXPECT_EQ(t->checkAxisUserPDOToDeviceActive, reinterpret_cast<void*>(&MOV_KERNEL_CheckAxisUserPDOToDeviceActive));
  ASSERT_EQ(kernel->motionSys.createAxis("SimC"), SYS_OK);
  runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  drive->cyclic.getSingleUserPDODataFromDevice = &UserPdo::get;
  drive->cyclic.setSingleUserPDODataToDevice = &UserPdo::set;
  drive->cyclic.checkSingleUserPDOActiveFromDevice = &UserPdo::inActive;
  drive->cyclic.checkSingleUserPDOActiveToDevice = &UserPdo::outActive;

  struct Read {
    const char* what;
    const char* axis;
    std::uint8_t index;
    std::uint32_t result;
    UserPDODataInfo after;  // the caller's record {7, true} when untouched
  };
  const Read reads[] = {
      {"active input", "Drv", 2, 0x100000u, {42, true}},
      {"inactive input", "Drv", 0, 0xF0100001u, {7, true}},
      {"index above 5 never reaches the profile", "Drv", 6, 0xF010000Cu, {7, true}},
      {"axis without axis profile", "SimC", 3, 0x100000u, {0, false}},
      {"unknown axis", "Nope", 2, 0xF010000Du, {7, true}},
      {"null name", nullptr, 2, 0xF010000Cu, {7, true}},
  };
  for (const Read& c : reads) {
    UserPDODataInfo r{7, true};
    EXPECT_EQ(MOV_KERNEL_GetAxisSingleUserPDOData(nullptr, c.axis, c.index, &r), c.result) << c.what;
    EXPECT_EQ(r.data, c.after.data) << c.what;
    EXPECT_EQ(r.valid, c.after.valid) << c.what;
  }
  EXPECT_EQ(MOV_KERNEL_GetAxisSingleUserPDOData(nullptr, "Drv", 2, nullptr), 0xF010000Cu);

  EXPECT_EQ(MOV_KERNEL_SetAxisSingleUserPDOData(nullptr, "Drv", 1, UserPDODataInfo{99, true}), 0x100000u);
  EXPECT_EQ(UserPdo::written.load(), 99u);
  EXPECT_EQ(MOV_KERNEL_SetAxisSingleUserPDOData(nullptr, "Drv", 4, UserPDODataInfo{5, true}), 0xF0100001u);
  EXPECT_EQ(MOV_KERNEL_SetAxisSingleUserPDOData(nullptr, "Drv", 200, UserPDODataInfo{5, true}), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_SetAxisSingleUserPDOData(nullptr, "SimC", 1, UserPDODataInfo{5, true}), 0x100000u);
  EXPECT_EQ(UserPdo::writes.load(), 1) << "nothing else reached the drive";

  EXPECT_TRUE(MOV_KERNEL_CheckAxisUserPDOFromDeviceActive(nullptr, "Drv", 2));
  EXPECT_FALSE(MOV_KERNEL_CheckAxisUserPDOFromDeviceActive(nullptr, "Drv", 1));
  EXPECT_TRUE(MOV_KERNEL_CheckAxisUserPDOToDeviceActive(nullptr, "Drv", 1));
  EXPECT_FALSE(MOV_KERNEL_CheckAxisUserPDOToDeviceActive(nullptr, "Drv", 7));
  EXPECT_TRUE(MOV_KERNEL_CheckAxisUserPDOToDeviceActive(nullptr, "SimC", 0));
  EXPECT_TRUE(trace.contains("virtual axis, in simulation mode will not really check data."));
  EXPECT_FALSE(MOV_KERNEL_CheckAxisUserPDOToDeviceActive(nullptr, "Nope", 0));

  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_EQ(t->getAxisSingleUserPDOData, nullptr);
  EXPECT_EQ(t->checkAxisUserPDOFromDeviceActive, nullptr);
  EXPECT_EQ(MOV_KERNEL_GetAxisSingleUserPDOData(nullptr, "Drv", 2, &rec), 0xF0100001u);
}

// Marshalling of the data-layer value: the verifier decides before anything is read.
TEST(HomingMarshalling, ValuesThatAreNotAVerifiedTableAreRefused) {
  using motion::drivecmd::cmd::axs::marshalHoming;
  flatbuffers::FlatBufferBuilder b;
  b.Finish(motion::drivecmd::fbs::CreateAxsCmdHomingData(b, true, 1.5));
  const std::vector<std::uint8_t> good(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  flatbuffers::FlatBufferBuilder e;
  e.Finish(motion::drivecmd::fbs::CreateAxsCmdHomingData(e, false, 0.0));
  const std::vector<std::uint8_t> empty(e.GetBufferPointer(), e.GetBufferPointer() + e.GetSize());
  std::vector<std::uint8_t> badRoot = good;
  badRoot[0] = 0xF0;  // root offset far outside the buffer
  badRoot[1] = 0xFF;

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool flatbuffers;
    std::uint32_t result;
    bool buffered;
    double pos;
  };
  const Case cases[] = {
      {"a complete table", good, true, 0x110000u, true, 1.5},
      {"an empty table: defaults", empty, true, 0x110000u, false, 0.0},
      {"eleven bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 11), true, 0xF011000Fu, false, 0.0},
      {"root offset outside", badRoot, true, 0xF011000Fu, false, 0.0},
      {"raw bytes instead of a table", good, false, 0xF011000Fu, false, 0.0},
  };
  for (const Case& c : cases) {
    comm::datalayer::Variant v;
    if (c.flatbuffers) {
      v.setFlatbuffers(c.bytes.data(), c.bytes.size());
    } else {
      v.setArray(comm::datalayer::VariantType::RAW, c.bytes.data(), c.bytes.size());
    }
    IContainer* data = reinterpret_cast<IContainer*>(0x1);
    bool buffered = !c.buffered;
    EXPECT_EQ(marshalHoming(&v, data, buffered), c.result) << c.what;
    if (c.result == 0x110000u) {
      auto* d = containerCast<motion::drivecmd::AxsCmdHomingData>(data);
      ASSERT_NE(d, nullptr) << c.what;
      EXPECT_EQ(d->get(), c.pos) << c.what;
      EXPECT_EQ(buffered, c.buffered) << c.what;
    } else {
      EXPECT_EQ(data, nullptr) << c.what;
    }
    delete data;
  }
  IContainer* data = nullptr;
  bool buffered = false;
  EXPECT_EQ(marshalHoming(nullptr, data, buffered), 0xF011000Fu);
}

}  // namespace
}  // namespace drvtest
