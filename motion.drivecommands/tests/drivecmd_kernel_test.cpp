// The drive commands on a running kernel: the component registers as an
// extension, the frame fills and clears its slots, and drive-based homing
// runs from the C entry on a simulated axis and on an axis whose drive
// references itself.

#include <gtest/gtest.h>
#include "../../mov.kernel/tests/motion_data_access.h"

#include <atomic>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <unistd.h>

#include "profile_manager_double.h"
#include "rt_memory_doubles.h"
#include "plc/cmp/motion/frame.h"
#include "axsCmdHomingData_generated.h"
#include "axsCmdCtrlBasedHoming_generated.h"
#include "axsCmdCtrlBasedHomingGantry_generated.h"
#include "axsCmdSetAbsPosData_generated.h"
#include "axsCmdProbeExData_generated.h"
#include "cmdBufferType_generated.h"
#include "cmd_impl/axs/axs_ex_cmd_wait.h"
#include "data/ctrl_homing_defs.h"
#include "bundle_if/user_pdo_c.h"
#include "cmd_if/drive_cmd_c.h"
#include "cmd_impl/axs/axs_ex_cmd_homing.h"
#include "cmd_impl/axs/axs_ex_cmd_ctrl_homing_gantry.h"
#include "cmd_impl/axs/axs_ex_cmd_set_abs_pos.h"
#include "cmd_impl/axs/axs_ex_cmd_fixed_stop.h"
#include "cmd_impl/axs/axs_ex_cmd_ctrl_homing.h"
#include "jobs/axs/job_obj_pos_abs.h"
#include "jobs/axs/job_obj_fixed_stop.h"
#include "jobs/base/job_obj_finish_cmd.h"
#include "testing/alloc_counter.h"
#include "motion/drivecmd/probe_text_bound.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "axsCmdFixedstopData_generated.h"
#include "cmd_impl/axs/axs_ex_cmd_cyclic_set_point.h"
#include "jobs/axs/cyclic_set_point_step.h"
#include "motion/core/math/math_basic.h"
#include "cfg/drive_cmd_probe_cfg.h"
#include "cfg/probe_cfg_c.h"
#include "cmd_impl/axs/axs_ex_cmd_probe.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_helper.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "provider/nodes/cfg/probe/probe_fbs_helper.h"
#include "comm/datalayer/iclient.h"
#include "axsCfgProbe_generated.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "provider/provider_mgr.h"
#include "motion/core/provider_new/provider_helper.h"
#include "testing/fp_guard.h"
#include "comm/datalayer/variant.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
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
#include "ecat_axis_join.h"
#include "sim_drive.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"
#include "motion/core/testing/motion_extension_test_access.h"

// The PLC library's function block for the gantry homing.
extern "C" void ml_axsctrlbasedgantryhoming(void* param);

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
  // One class plays the three missing helpers, so the id comes in from outside instead of being a
  // constant. createNew hands the same id on, so a copy made by the factory still answers getID
  // with the name it was looked up by.
  explicit StandInHelper(std::string id) : m_id(std::move(id)) {}
  IAmCreatable* createNew() const override { return new StandInHelper(m_id); }
  const char* getID() const override { return m_id.c_str(); }

 private:
  std::string m_id;
};

// The kernel's provider: registers the command nodes the factory asks for.
class CmdNodes : public provider_new::IProviderMgr {
 public:
  void init(const std::string&) override {}
  void addNode(const std::string&, provider_new::INodeBase*) override {}
  bool run() override { return true; }
  bool stop() override { return true; }
  // The name is kept under the lock so that a test can ask has("Homing") after the component's
  // start. Answering true lets the registration go on. The object type in the CmdTypeID is not
  // kept, so two object types with the same command name would share one entry.
  bool registerCmd(const std::string&, const cmd::CmdTypeID& type) override {
    std::lock_guard<std::mutex> lock(mutex);
    names.insert(type.name);
    return true;
  }
  // Erasing a name that is not in the set does nothing, so taking a command back twice leaves the
  // other names as they are.
  void unregisterCmd(const cmd::CmdTypeID& type) override {
    std::lock_guard<std::mutex> lock(mutex);
    names.erase(type.name);
  }
  // Options are accepted without being recorded, so has() answers for commands and not for their
  // options.
  bool registerCmdOption(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const cmd::CmdTypeID&) override {}
  bool has(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    return names.count(name) != 0;
  }
  std::mutex mutex;
  std::set<std::string> names;
};

// Everything except the provider manager comes from TestEnv. The kernel holds a pointer to this
// object and reaches the nodes through it, so it has to outlive the kernel; TearDown therefore
// resets the kernel first and the environment after it.
class EnvWithNodes : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  provider_new::IProviderMgr* getProviderMgr() override { return &nodes; }
  CmdNodes nodes;
};

// The axis profile system, already running: the boot connects at once.
class RunningProfileSystem : public comm::axisprofile::IAxisProfileSystem {
 public:
  const char* getAxisProfileState() override { return "Running"; }
  // The requests answer 0 and change nothing: getAxisProfileState goes on saying "Running"
  // whatever state was asked for.
  comm::axisprofile::AxisProfileResult requestAxisProfileState(const char*) override { return 0; }
  comm::axisprofile::AxisProfileResult getAxisProfileStateNames(std::vector<std::string>&) override { return 0; }
  double getMaxBootingTimeout() override { return 0.0; }
};

// The base of nearly every test here: a booted kernel in this process with scripted drives, both
// command tables and the extension interface, and a component that is built and has its tables but
// is not started. Tests and derived fixtures start it themselves, because some first hand in
// further services or take one away to see the start fail.
class DriveCmdKernelTest : public ::testing::Test {
 protected:
  // The order matters. Traces are redirected first, the services the boot asks for are stored
  // next, then the kernel is installed, the command table is initialised and the kernel boots. The
  // component comes last because its tables are taken from the initialised kernelExt and
  // motionCmd.
  void SetUp() override {
    motion::core::DebugTrace::setGTrace(&kernelTrace);
    motion::drivecmd::DebugTrace::setTrace(&trace);
    // The drives are the profiles the boot connects the axes to.
    kernel = std::make_unique<systest::Kernel>(systest::fastOptions());
    // These three services have to be in place before boot() below: the boot looks for the profile
    // system and connects the axes to the profiles it finds there.
    kernel->motionSys.storeDataLayer(&profileFactory);
    kernel->motionSys.storeAxisProfileManager(&profiles);
    kernel->motionSys.storeAxisProfileSystem(&profileSystem);
    // Axes created by name go through makeAxis, so the name chosen in a test decides what stands
    // behind the axis: "Drv" gets a simulated drive that driveOf finds, while names such as "SimA"
    // run as virtual axes.
    systest::TestObjects::use(kernel->motionSys,
                              [](ISystem* sys, const char* name, std::uint32_t) { return makeAxis(sys, name); });
    env = std::make_unique<EnvWithNodes>(&kernel->motionSys);
    // Handed over before initAndInstall, so that the command nodes registered later end up in
    // EnvWithNodes::nodes, where the tests look for "Homing".
    kernel->system.setMovKernelCmp(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    // The job library and the command library each have an instance of their own that lives as
    // long as the process. They are pointed at this kernel here and reset to null in TearDown, so
    // that the next test does not find pointers into a kernel that is gone.
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    // As the kernel component does for the command library.
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
    // The frame looks these three ids up when it registers its shared helpers. StartFailures shows
    // what happens without one: with "motion::core::PositionT" taken out of the factory, the start
    // ends at that step.
    for (const char* id : {"motion::core::UnitHelperCmdT", "motion::core::PositionT",
                           "motion::core::provider_new::ProviderHelperT"}) {
      // A new pointer is made in each round because registerObj takes it by reference and can take
      // the object over.
      std::unique_ptr<IAmCreatable> helper = std::make_unique<StandInHelper>(id);
      kernel->system.getObjFactory()->registerObj(helper, ObjFactoryType::HELPER);
    }
    // A parameterised test is named "Name/3": one folder, not a folder in
    // a folder that removing the inner one would leave behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps test programs that run at the same time out of each other's folders,
    // and the test name separates the tests within one program. TearDown removes the whole folder.
    dir = std::filesystem::temp_directory_path() / ("drvcmd_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::create_directories(dir / "bfbs");
    // Seven schema files with a placeholder word as content. The tests on this fixture compare the
    // path the command factory hands out and do not read a schema; ProbeNodesTest, which needs
    // real ones, copies the built files over these.
    std::ofstream(dir / "bfbs" / "axsCmdHomingData.bfbs") << "schema";
    std::ofstream(dir / "bfbs" / "cmdBufferType.bfbs") << "schema";
    std::ofstream(dir / "bfbs" / "axsCmdProbeExData.bfbs") << "schema";
    std::ofstream(dir / "bfbs" / "axsCmdSetAbsPosData.bfbs") << "schema";
    std::ofstream(dir / "bfbs" / "axsCmdFixedstopData.bfbs") << "schema";
    std::ofstream(dir / "bfbs" / "axsCmdCtrlBasedHoming.bfbs") << "schema";
    std::ofstream(dir / "bfbs" / "axsCmdCtrlBasedHomingGantry.bfbs") << "schema";
    // The bundle path set below is the root of the schema folder: the frame answers getbfbsPath()
    // with this directory plus "/bfbs/", which the first test checks.
    cmp = std::make_unique<DriveCmdsCmp>();
    cmp->setBundleName("motion.drivecommands");
    cmp->setBundlePath(dir.string());
    handTables();
  }
  // The marshalling the started component registered for an axis command.
  cmd::CmdMarshallingFn registeredMarshalling(const char* name) {
    // The lookup uses object type and name, so this also proves that the command is registered.
    // The check is an EXPECT: if the name is missing, the message names the command and the
    // function is returned as the lookup left it.
    cmd::CmdMarshallingFn marshal;
    EXPECT_EQ(kernel->system.getGenericCmdFactory()->getMarshalling({ObjectType::Axis, name}, marshal), 0x110000u)
        << name;
    return marshal;
  }
  // Takes things down in the reverse order of their dependence. The component is stopped while the
  // kernel and its tables still exist, because the stop unregisters commands and clears slots
  // there; then the extension lets go of the system, and the kernel goes before the environment it
  // points to.
  void TearDown() override {
    if (cmp) cmp->stop();
    cmp.reset();
    // The extension object is a member and lives longer than the kernel, so it is detached before
    // the system it was initialised with is destroyed.
    kernelExt.init(nullptr);
    kernel.reset();
    env.reset();
    // Both libraries' managers are process-wide; without these three resets they would go on
    // pointing into the destroyed kernel's factory and object manager.
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    releaseAll();
    // The two recorders are members of the fixture and end with it, while the trace targets are
    // global. The buffered traces are put back so that a line written between two tests does not
    // go to a destroyed recorder.
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
    motion::drivecmd::DebugTrace::setTrace(motion::drivecmd::DebugTrace::getBufferedTrace());
    std::filesystem::remove_all(dir);
  }
  // Hands in the extension interface and both generations of the command table; setMotionCmdIF is
  // overloaded on the table type. It is a method of its own because a stop makes the frame forget
  // the tables, so a test that wants the slots filled again has to call this before the next
  // start.
  void handTables() {
    cmp->setMotionExtIF(motion::core::MotionExtensionTestAccess::table(kernelExt));
    cmp->setMotionCmdIF(motionCmd.getMotionCmdIf());
    cmp->setMotionCmdIF(motionCmd.getMotionCmdIf2());
  }
  // Asks the generic command factory for the schema path of the axis command "Homing". The path is
  // not used; 0x110000u is the answer for a registered command, so the result code alone tells
  // whether the registration is there.
  bool homingRegistered() {
    std::string path;
    return kernel->system.getGenericCmdFactory()->getBfbs({ObjectType::Axis, "Homing"}, path) == 0x110000u;
  }
  // The same question for the job side: the object factory answers 0x150000u when it holds a
  // prototype under this id. The class of the prototype is not checked, which
  // AJobObjectAlreadyInTheFactoryIsNoFailure makes use of.
  bool prototypeRegistered() {
    const IAmCreatable* p = nullptr;
    return kernel->system.getObjFactory()->getConstObj("motion::drivecmd::job::JobObjHoming",
                                                       ObjFactoryType::JOB_OBJECT, p) == 0x150000u;
  }
  // Creates the axis while the system is still in configuration and then boots into "Running". A
  // test with several axes has to create the others first and call this for the last one, because
  // the call starts the system.
  IObj* runAxis(const char* name) {
    EXPECT_EQ(kernel->motionSys.createAxis(name), SYS_OK);
    IObj* axis = kernel->motionSys.getMotionObject(name);
    EXPECT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    EXPECT_TRUE(kernel->waitState("Running"));
    return axis;
  }
  // Cycles until the command left ACTIVE or the bound is reached.
  std::uint32_t cycleUntilDone(IObj* axis, std::uint64_t id, int bound = 200) {
    // The state is read once before the loop, so a command that ended earlier is reported
    // correctly even with a bound of 0. When the bound is reached, the last state seen is
    // returned, and the caller's comparison then fails with a readable number instead of hanging.
    std::uint32_t state = cmdState(axis, id);
    for (int i = 0; i < bound; ++i) {
      // Preparation comes before the cycle, outside of it: the preparation steps of a new command
      // have to run before the cycle can make it active.
      prepare(axis);
      kernel->system.getExecute()->singleCycle();
      state = cmdState(axis, id);
      // States are compared as numbers. DONE is asked for by name, and everything from ABORTED
      // upwards counts as ended without success, which is why the failure tests compare with GE
      // instead of a single state.
      if (state == static_cast<std::uint32_t>(cmd::CmdState::DONE) ||
          state >= static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) {
        break;
      }
      // The pause gives work beside the cycle some time. With the default bound of 200 rounds the
      // loop lasts at least 40 ms before it gives up.
      std::this_thread::sleep_for(200us);
    }
    return state;
  }
  // Sends the power command through the first table and runs cycles until it is done. The returned
  // id serves tests that compare it with later ones. The check is an EXPECT, so a failed power-on
  // is reported here and the test goes on.
  std::uint64_t powerOn(const char* name) {
    MotionCmdIfT* t = motionCmd.getMotionCmdIf();
    std::uint64_t id = 0;
    EXPECT_EQ(t->axsPowerCmd(t->handle, &src, name, 1, &id), 0x100000u);
    EXPECT_EQ(cycleUntilDone(kernel->motionSys.getMotionObject(name), id),
              static_cast<std::uint32_t>(cmd::CmdState::DONE));
    return id;
  }
  // Joins the component's trace lines for failure messages. The kernel's own lines are recorded
  // separately in kernelTrace and do not appear in this text.
  std::string traced() const {
    std::string all;
    for (const auto& l : trace.lines()) all += l.text + "\n";
    return all;
  }
  // The slot is stored without its signature, so it is cast back to the one the C entry has. It is
  // null before the start and after a stop, so it may be called only while the component is
  // started.
  HomingFn homingSlot() { return reinterpret_cast<HomingFn>(motionCmd.getMotionCmdIf()->axsHomingCmd); }

  // Two recorders, one for each trace: kernelTrace gets the kernel's lines, trace the component's.
  // Tests that count how often a diagnosis was sent look in the first one, tests of the
  // component's own texts in the second.
  movtest::TraceRecorder kernelTrace;
  movtest::TraceRecorder trace;
  MotionCmd motionCmd;
  rtdouble::FactoryDouble profileFactory;
  // The profile manager finds drives through driveTable, the same lookup that the test without a
  // command table uses to reach a drive's profile.
  systest::ProfileManagerDouble profiles{&drvtest::driveTable};
  RunningProfileSystem profileSystem;
  std::unique_ptr<systest::Kernel> kernel;
  std::unique_ptr<EnvWithNodes> env;
  MotionExtension kernelExt;
  std::unique_ptr<DriveCmdsCmp> cmp;
  std::filesystem::path dir;
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 3, "drvcmd"};
};

// Runs three starts: one with all tables, one without them after a stop, and one with the tables
// handed in again. What the first start registered is checked in the kernel itself (factories,
// nodes, slots), so that a leftover is found even if the frame has forgotten it.
TEST_F(DriveCmdKernelTest, StartStopAndStartAgainLeaveNothingOfTheFirstRun) {
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0) << traced();
  EXPECT_NE(Frame::getInstance().getMotionExtIF(), nullptr);
  EXPECT_EQ(Frame::getInstance().getbfbsPath(), dir.string() + "/bfbs/");
  // The same command has a slot in both table generations. They are filled and cleared separately,
  // so both are checked after the start and again after the stop.
  EXPECT_NE(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
  EXPECT_NE(motionCmd.getMotionCmdIf2()->axs->axsHomingCmd, nullptr);
  EXPECT_TRUE(homingRegistered());
  EXPECT_TRUE(env->nodes.has("Homing")) << "the generic command node knows it";
  EXPECT_TRUE(prototypeRegistered());
  EXPECT_NE(Frame::getInstance().getSection(motion::drivecmd::EXEC_FINAL), nullptr);
  EXPECT_EQ(Frame::getInstance().getDataProviderIF(), Frame::getInstance().getMotionExtIF()->getDataProviderMgr());
  EXPECT_NE(Frame::getInstance().getModulo(), nullptr);
  EXPECT_NE(Frame::getInstance().getCmdHelperPublic(), nullptr);

  // The frame forgets the tables without the lines that announce a service
  // handed in; the component gives the extension interface back through its
  // setter.
  using motion::drivecmd::DebugTrace;
  // The enabling state is global to the library. It is saved here, widened for the stop so that
  // message lines are written too, and restored right after it, before the first check that could
  // fail.
  const ::common::log::trace::EnablingState before(DebugTrace::getEnableStates());
  DebugTrace::getEnableStates() = ::common::log::trace::EnablingState(true, true, true);
  trace.clear();
  ASSERT_EQ(cmp->stop(), 0);
  DebugTrace::getEnableStates() = before;
  // One line ends in "service dependency." and the next check finds the extension interface's own
  // text once. Together they show that the stop announced no other service, in particular not the
  // command tables.
  EXPECT_EQ(trace.count("service dependency."), 1u) << traced();
  EXPECT_EQ(trace.count("set setMotionExtIF service dependency."), 1u) << traced();
  EXPECT_EQ(trace.count("probe as an external configuration unregistered with handle "), 1u) << traced();
  EXPECT_EQ(Frame::getInstance().getMotionExtIF(), nullptr);
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
  EXPECT_EQ(motionCmd.getMotionCmdIf2()->axs->axsHomingCmd, nullptr);
  EXPECT_FALSE(homingRegistered());
  EXPECT_FALSE(env->nodes.has("Homing"));
  EXPECT_FALSE(prototypeRegistered());
  EXPECT_EQ(Frame::getInstance().getSection(motion::drivecmd::OBJ_DATA), nullptr);
  // This decides what the next start finds: the tables are gone from the frame, so the second
  // start can register its commands with the kernel but has no slot to write into.
  EXPECT_EQ(Frame::getInstance().getMotionCmdIF(), nullptr) << "stop forgets the tables";

  // Started again without the tables handed in: registered, but no slot written.
  ASSERT_EQ(cmp->start(), 0) << traced();
  // Registration and slots are independent. The command is known to the kernel again, while the
  // slot stays null because no command table was handed in since the stop.
  EXPECT_TRUE(homingRegistered());
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_EQ(cmp->stop(), 0) << "a second stop is harmless";

  // Handing the tables in again is enough to get the slots back; the component object is the same
  // through all three starts.
  handTables();
  ASSERT_EQ(cmp->start(), 0) << traced();
  EXPECT_NE(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
}

// A list that takes each step and keeps nothing.
class DiscardingJobList : public motion::core::job::IJobList {
 public:
  // Only the two addJob forms do anything, and they just count. The remaining methods exist
  // because the interface demands them and answer with neutral values.
  IJobList* createNew() const override { return nullptr; }
  const char* getID() const override { return "DiscardingJobList"; }
  // The step arrives by value and is dropped on return. Storing it would allocate in the list, and
  // the count the test takes would then no longer speak for the job alone.
  MotionResult addJob(std::function<motion::core::job::JobResult()>, const char*, unsigned int) override {
    ++added;
    return 0;
  }
  MotionResult addJob(std::function<motion::core::job::JobResult(const motion::core::job::JobListContext&)>,
                      const char*, unsigned int) override {
    ++added;
    return 0;
  }
  motion::core::job::JobResult runAllJobs() override { return 0; }
  motion::core::job::JobResult runAllJobs(const motion::core::job::JobListContext&) override { return 0; }
  motion::core::job::JobResult runJobsBySecSeq(unsigned int) override { return 0; }
  motion::core::job::JobResult runJobsBySecSeq(const motion::core::job::JobListContext&, unsigned int,
                                               unsigned int) override {
    return 0;
  }
  std::uint32_t getLastFinishedSectionSeq() const override { return 0; }
  bool finishedAllJobs() const override { return true; }
  void resetJobListExecution() override {}
  // The interface returns a reference, so the empty name has to live in the object; m_noErrJob
  // below is there for that.
  const std::string& getErrJobName() const override { return m_noErrJob; }
  std::string m_noErrJob;
  MotionResult setStartSection(unsigned int) override { return 0; }
  unsigned int getStartSection() const override { return 0; }
  int added = 0;
};

// Filing a job's steps must cost no memory, whatever list is asked for. The counter is per thread,
// so other threads of the kernel do not disturb the measurement, and the list used here allocates
// nothing itself.
TEST_F(DriveCmdKernelTest, AddingAJobsStepsAllocatesNothing) {
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0) << traced();
  motion::drivecmd::job::axs::JobObjFixedStop job;
  DiscardingJobList list;
  // The step names are made once per job class, before any list is built.
  (void)job.getStaticInfo();
  const motion::core::job::JobListTypes types[] = {motion::core::job::JOBLIST_PREPARATION,
                                                   motion::core::job::JOBLIST_PRE_EXECUTION,
                                                   motion::core::job::JOBLIST_EXECUTION};
  for (const auto type : types) {
    // Taken inside the loop, right before the call, so each list type is judged on its own and the
    // failure message can name the one that allocated.
    const std::uint64_t before = testing_support::threadAllocationCount();
    EXPECT_EQ(job.addJobsToJoblist(&list, type), 0u) << type;
    EXPECT_EQ(testing_support::threadAllocationCount(), before) << type;
  }
  // One step for each of the three list types. Without this check the test would also pass if the
  // job added nothing at all.
  EXPECT_EQ(list.added, 3);
  ASSERT_EQ(cmp->stop(), 0);
}

// Keeps what each step was filed with and the step itself.
class RecordingJobList : public DiscardingJobList {
 public:
  // Keeps step, name and section at the same index, so names[0] and steps[0] belong together; a
  // null name is kept as an empty text. Declaring this overload hides the other addJob form, which
  // the using-declaration below brings back.
  MotionResult addJob(std::function<motion::core::job::JobResult()> step, const char* name,
                      unsigned int section) override {
    steps.push_back(std::move(step));
    names.emplace_back(name != nullptr ? name : "");
    sections.push_back(section);
    return 0;
  }
  using DiscardingJobList::addJob;
  std::vector<std::function<motion::core::job::JobResult()>> steps;
  std::vector<std::string> names;
  std::vector<unsigned int> sections;
};

// Walks through the list types by number, including some the job has no step for. For a type with
// a step, the name, the section and the step's own result are checked; for the others, that
// nothing was added.
TEST_F(DriveCmdKernelTest, EachJobHasOneStepInEachOfItsListsAndRefusesTheOthers) {
  using motion::drivecmd::DebugTrace;
  const ::common::log::trace::EnablingState before(DebugTrace::getEnableStates());
  DebugTrace::getEnableStates() = ::common::log::trace::EnablingState(true, true, true);
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0) << traced();
  namespace dj = motion::drivecmd::job;
  const std::string id = "motion::drivecmd::job::JobObjFinishCmd";
  // Keeps the default preparation and pre-execution steps.
  dj::JobObjFinishCmd job;
  EXPECT_STREQ(job.getID(), id.c_str());
  // The addresses are compared, not the contents: the static information belongs to the class, so
  // two objects of it have to hand out the same record.
  EXPECT_EQ(&job.getStaticInfo(), &dj::JobObjFinishCmd().getStaticInfo()) << "one record per class";
  struct Case {
    std::uint32_t type;
    MotionResult result;
    const char* name;     // the step's name after the identifier; none when nothing is added
    const char* section;  // the frame's section the step is filed under
    motion::drivecmd::SectionID sectionId;
  };
  // Types 0, 1 and 2 get a step. Types 3, 5 and 7 are answered 0xF000000F without a trace, while 8
  // and 9 lie beyond the types the job knows and are answered 0xF0000007 with a trace line.
  const Case cases[] = {
      {2, 0, "::onPrepare()", "OBJ_DATA", motion::drivecmd::OBJ_DATA},
      {1, 0, "::onPreExecute()", "PREEXEC", motion::drivecmd::PREEXEC},
      {0, 0, "::onExecute()", "EXEC_FINAL", motion::drivecmd::EXEC_FINAL},
      {3, 0xF000000Fu, nullptr, nullptr, motion::drivecmd::OBJ_DATA},
      {5, 0xF000000Fu, nullptr, nullptr, motion::drivecmd::OBJ_DATA},
      {7, 0xF000000Fu, nullptr, nullptr, motion::drivecmd::OBJ_DATA},
      {8, 0xF0000007u, nullptr, nullptr, motion::drivecmd::OBJ_DATA},
      {9, 0xF0000007u, nullptr, nullptr, motion::drivecmd::OBJ_DATA},
  };
  const std::string notFound = id + "::addJobsToJoblist(): JobListTypes not found.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    trace.clear();
    RecordingJobList list;
    EXPECT_EQ(job.addJobsToJoblist(&list, static_cast<motion::core::job::JobListTypes>(c.type)), c.result);
    if (c.name == nullptr) {
      EXPECT_TRUE(list.names.empty());
      // The expected count follows the type number: one "not found" line for 8 and 9, none for 3,
      // 5 and 7, although those are refused as well.
      EXPECT_EQ(trace.count(notFound), c.type > 7 ? 1u : 0u) << traced();
      continue;
    }
    ASSERT_EQ(list.names.size(), 1u);
    EXPECT_EQ(list.names[0], id + c.name);
    // The section is fetched from the frame instead of being written down as a number, so the test
    // holds whatever id the frame gave it; only the link between list type and section is pinned.
    const motion::core::job::IJobSection* section = motion::drivecmd::Frame::getInstance().getSection(c.sectionId);
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->name, c.section);
    EXPECT_EQ(list.sections[0], section->id);
    if (c.type != 0) {
      // The steps are called directly, without a kernel. This works because this job's steps need
      // no registered job data.
      EXPECT_EQ(list.steps[0](), 0u) << "a default step does nothing";
    } else {
      // The command finishes in every cycle the list runs.
      EXPECT_EQ(list.steps[0](), 0xA06u);
      EXPECT_EQ(list.steps[0](), 0xA06u);
    }
  }
  trace.clear();
  // A missing list is a different failure from an unknown type: it has its own result code, and
  // its trace is expected with the error code.
  EXPECT_EQ(job.addJobsToJoblist(nullptr, motion::core::job::JOBLIST_EXECUTION), 0xF0000008u);
  EXPECT_TRUE(trace.contains(id + "::addJobsToJoblist(): invalid jobList.", motion::drivecmd::DRVCMD_TRACE_ERROR_CODE))
      << traced();
  DebugTrace::getEnableStates() = before;
  ASSERT_EQ(cmp->stop(), 0);
}

// Once the library has stopped, its sections are gone: a job asked for its
// steps then adds none instead of reading a section that is not there.
TEST_F(DriveCmdKernelTest, AJobOfAStoppedLibraryAddsNoStep) {
  // The section must really be gone before the job is asked, which the third line checks. The job
  // object itself is made after the stop and does not depend on the component.
  ASSERT_EQ(cmp->start(), 0) << traced();
  ASSERT_EQ(cmp->stop(), 0);
  ASSERT_EQ(motion::drivecmd::Frame::getInstance().getSection(motion::drivecmd::EXEC_FINAL), nullptr);
  motion::drivecmd::job::JobObjFinishCmd job;
  for (const auto type : {motion::core::job::JOBLIST_PREPARATION, motion::core::job::JOBLIST_PRE_EXECUTION,
                          motion::core::job::JOBLIST_EXECUTION}) {
    RecordingJobList list;
    // The same answer as for a missing list, for each of the three types that normally get a step.
    EXPECT_EQ(job.addJobsToJoblist(&list, type), 0xF0000008u) << type;
    EXPECT_TRUE(list.names.empty()) << type;
  }
}

// Each job object writes one line when it is made and one when it goes, both with the class's own
// id, although the text comes from the common base. The inner block matters: both objects have to
// be destroyed while messages are still switched on.
TEST_F(DriveCmdKernelTest, JobObjectsTraceCreationDeletionAndMissingHandlers) {
  using motion::drivecmd::DebugTrace;
  const ::common::log::trace::EnablingState before(DebugTrace::getEnableStates());
  DebugTrace::getEnableStates() = ::common::log::trace::EnablingState(true, true, true);
  const std::string id = "motion::drivecmd::job::JobObjFinishCmd";
  {
    motion::drivecmd::job::JobObjFinishCmd prototype;
    std::unique_ptr<motion::core::job::IJobObject> clone(prototype.createNew());
    ASSERT_NE(clone, nullptr);
    // Two lines: one from the prototype and one from the copy that createNew made.
    EXPECT_EQ(trace.count("Job-Obj " + id + " is created."), 2u);
    // A class that keeps the defaults still names itself when the handler is missing.
    EXPECT_EQ(clone->registerOutputs(nullptr), motion::drivecmd::job::JOB_ERR_NULL);
    EXPECT_EQ(clone->registerInputs(nullptr), motion::drivecmd::job::JOB_ERR_NULL);
    EXPECT_TRUE(trace.contains(id + "::registerOutputs(): IJobDataHandler is empty.",
                               motion::drivecmd::DRVCMD_TRACE_ERROR_CODE));
    EXPECT_TRUE(trace.contains(id + "::registerInputs(): IJobDataHandler is empty.",
                               motion::drivecmd::DRVCMD_TRACE_ERROR_CODE));
  }
  // Placed after the block, so the destructors of prototype and clone have already traced.
  DebugTrace::getEnableStates() = before;
  const auto lines = trace.lines();
  std::size_t deleted = 0;
  for (const auto& l : lines) {
    if (l.text == "Job-Obj " + id + " is created.") {
      EXPECT_EQ(l.code, motion::drivecmd::DRVCMD_TRACE_MESSAGE_CODE);
      EXPECT_EQ(l.function, "JobObjGeneric");
      EXPECT_EQ(l.file, "job_base_generic");
    }
    if (l.text == "Job-Obj " + id + " is deleted.") {
      ++deleted;
      EXPECT_EQ(l.code, motion::drivecmd::DRVCMD_TRACE_MESSAGE_CODE);
      EXPECT_EQ(l.function, "~JobObjGeneric");
      EXPECT_EQ(l.file, "job_base_generic");
    }
  }
  EXPECT_EQ(deleted, 2u);
  // With messages off (the default) building and dropping a job writes nothing.
  trace.clear();
  // The first of the three switches is the one for messages; the other two, warnings and errors,
  // stay on. With messages off, neither creation nor deletion may leave a line.
  DebugTrace::getEnableStates() = ::common::log::trace::EnablingState(false, true, true);
  { motion::drivecmd::job::JobObjFinishCmd quiet; }
  DebugTrace::getEnableStates() = before;
  EXPECT_EQ(trace.count("Job-Obj"), 0u);
}

// Data names registered by the first start stay known to the process after the stop. The second
// start meets them again, writes one warning for each and still succeeds.
TEST_F(DriveCmdKernelTest, ASecondStartMeetsEveryDataNameAsKnownWithOneWarningEach) {
  using motion::drivecmd::DebugTrace;
  const ::common::log::trace::EnablingState before(DebugTrace::getEnableStates());
  // Messages are switched off so that the recorded lines are those of warnings and errors; the
  // counts below then do not depend on how chatty the start is.
  DebugTrace::getEnableStates() = ::common::log::trace::EnablingState(false, true, true);
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0) << traced();
  ASSERT_EQ(cmp->stop(), 0);
  trace.clear();
  ASSERT_EQ(cmp->start(), 0) << traced();
  const auto lines = trace.lines();
  for (const char* name : {"AxsCmdFixedStopData", "AxsCmdSetAbsPosData", "AxsCmdHomingData",
                           "AxsCmdCtrlBasedHomingGantryData", "AxsCmdProbeExData", "FSMaxTorque", "FSChecked",
                           "CmdNewRefPos", "CmdPosition", "CmdHomingData", "CmdHomingSlaveData"}) {
    const std::string text = std::string(name) + " was already registered";
    // Text and code both have to match, so a line with the right words but another severity does
    // not count.
    const auto warning = [&](const auto& l) {
      return l.text == text && l.code == motion::drivecmd::DRVCMD_TRACE_WARNING_CODE;
    };
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), warning), 1) << name;
  }
  // The list above has eleven names, and the total is eleven as well, so no further name is met
  // twice and none is warned about more than once.
  EXPECT_EQ(trace.count("was already registered"), 11u);
  ASSERT_EQ(cmp->stop(), 0);
  DebugTrace::getEnableStates() = before;
}

// Peers compute the ids from the written base type and tag, so both spellings are pinned.
TEST(DriveCmdDataIds, EachIdComesFromTheWrittenBaseTypeAndTag) {
  using motion::core::makeDataId;
  namespace d = motion::drivecmd;
  // Each row pairs the id the library compiled in with the two texts it has to come from. A
  // renamed type or a changed tag changes the id, and readers in other libraries would then no
  // longer find the data.
  struct Case {
    std::uint64_t id;
    const char* base;
    const char* tag;
  };
  const Case cases[] = {
      {d::AxsCmdFixedStopData::getMyID(), "motion::drivecmd::cmd::axs::AxsCmdFixedStopDataT",
       "motion::drivecmd::cmd::axs::AxsCmdFixedStopData___t"},
      {d::AxsCmdSetAbsPosData::getMyID(), "double", "motion::drivecmd::cmd::axs::AxsCmdSetAbsPosData___t"},
      {d::AxsCmdHomingData::getMyID(), "double", "motion::drivecmd::cmd::axs::AxsCmdHomingData___t"},
      {d::AxsCmdCtrlBasedHomingGantryData::getMyID(), "motion::drivecmd::cmd::axs::AxsCmdCtrlBasedHomingGantryDataT",
       "motion::drivecmd::cmd::axs::AxsCmdCtrlBasedHomingGantryData___t"},
      {d::AxsCmdProbeExData::getMyID(), "motion::core::cmd::probe::ProbeIndex",
       "motion::drivecmd::cmd::axs::AxsCmdProbeExData___t"},
      {d::FSMaxTorque::getMyID(), "double", "motion::drivecmd::job::axs::FSMaxTorque___t"},
      {d::FSChecked::getMyID(), "bool", "motion::drivecmd::job::axs::FSChecked___t"},
      {d::CmdNewRefPos::getMyID(), "double", "motion::drivecmd::job::axs::CmdNewRefPos___t"},
      {d::CmdPosition::getMyID(), "double", "motion::drivecmd::job::axs::CmdPosition___t"},
      {d::CmdHomingData::getMyID(), "motion::core::cmd::HomingParam", "motion::drivecmd::job::axs::CmdHomingData___t"},
      {d::CmdHomingSlaveData::getMyID(), "std::vector<motion::core::cmd::HomingSlaveParam>",
       "motion::drivecmd::job::axs::CmdHomingSlaveData___t"},
  };
  // makeDataId is called with the written texts, so the comparison does not use the library's own
  // types on both sides.
  for (const Case& c : cases) EXPECT_EQ(c.id, makeDataId(c.base, c.tag)) << c.tag;
  EXPECT_NE(d::CmdPosition::getMyID(), d::CmdNewRefPos::getMyID()) << "same base, other tag";
}

// Goes through the steps of the start in the order they can fail, always with the same component
// object. After each failure the cause is removed and the next one set up, so the test also shows
// that a failed start can be repeated.
TEST_F(DriveCmdKernelTest, StartFailures) {
  // Without the extension table the frame fails at its second step.
  cmp->removeMotionExtIF(nullptr);
  // 70001 is what the component's start returns for each of the failures here; which step failed
  // can be seen only in the trace.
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
  MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
  // The registration goes through the kernel's own table, on the same path a component uses, so
  // the refusal below comes from the kernel.
  ASSERT_EQ(t->create(t->handle, v, other), 0x100000u);
  handTables();
  EXPECT_EQ(cmp->start(), 70001);
  EXPECT_TRUE(trace.contains("Can't register bundle in mov.kernel! Result: 0x0f0100005"));
  EXPECT_FALSE(homingRegistered()) << "the frame was not started";
  other.reset();

  // A provider that cannot run ends the start at the first step: the data
  // layer makes no provider.
  rtdouble::FactoryDouble refusing;
  refusing.refuseProvider = true;
  cmp->setDataLayerFactory(&refusing);
  EXPECT_EQ(cmp->start(), 70001);
  EXPECT_TRUE(trace.contains("Can't create provider!")) << traced();
  EXPECT_TRUE(trace.contains("failed to run provider manager")) << traced();
  EXPECT_TRUE(trace.contains("Bundle start function createProviderMgr failed, error code: 0xF010000E."));
  EXPECT_EQ(trace.count("probe as an external configuration registered with handle "), 0u) << "step 2 did not run";
  cmp->removeDataLayerFactory(&refusing);
  trace.clear();
  EXPECT_EQ(cmp->stop(), 0);
  // The count starts from the cleared trace, so the one line belongs to this stop and not to an
  // earlier case.
  EXPECT_EQ(trace.count("probe as an external configuration unregistered with handle "), 1u)
      << "the stop reports the unregistration even when the start never registered: " << traced();

  // A helper the kernel's factory does not hold ends the start at the third step.
  handTables();
  // Takes away one of the three helpers SetUp registered. The first two steps still run, and the
  // third fails when it looks this one up.
  ASSERT_EQ(kernel->system.getObjFactory()->unregisterObj("motion::core::PositionT", ObjFactoryType::HELPER),
            0x150000u);
  EXPECT_EQ(cmp->start(), 70001);
  EXPECT_TRUE(trace.contains("creation of helper motion::core::PositionT failed with error code 0xF015"));
  EXPECT_TRUE(trace.contains("Bundle start function registerSharedHelpers failed, error code: 0xF0100001."));
  EXPECT_FALSE(homingRegistered()) << "later steps did not run";
  // The slots are filled in a later step than the helpers, so the failed start must leave them
  // null.
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr);
}

// A start that follows a start without a stop registers the probe
// configuration no second time: a second creator would be filed under a new
// handle, the first handle forgotten, and the stop would leave the first
// creator in the kernel, calling into the library after it is gone.
TEST_F(DriveCmdKernelTest, AStartWithoutAStopKeepsTheOneProbeConfigurationRegistration) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  // The handle of the first registration. The test follows this one number through the second
  // start, the two stops and the search in the kernel.
  const std::uint64_t first = Frame::getInstance().getExtCfgHandleProbe();
  trace.clear();
  (void)cmp->start();
  // The second start's own result is not looked at; what counts is that it writes no registration
  // line and leaves the handle as it was.
  EXPECT_EQ(trace.count("probe as an external configuration registered with handle "), 0u) << traced();
  EXPECT_EQ(Frame::getInstance().getExtCfgHandleProbe(), first);
  // The frame is stopped directly and the component afterwards, so the second of the two stops
  // still meets an extension interface and has a handle to name.
  ASSERT_EQ(Frame::getInstance().stop(), 0x100000u);
  // Stopped again while the extension interface is held, the frame names
  // the handle it keeps.
  trace.clear();
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_TRUE(trace.contains("probe as an external configuration unregistered with handle " + std::to_string(first) + " "))
      << traced();
  // An axis made now gets a part of every creator still registered.
  IObj* axis = runAxis("SimR");
  ASSERT_NE(axis, nullptr);
  std::unique_ptr<cfg::IExtCfg> ext = kernel->system.getExtCfgMgr()->createExtCfg(axis);
  ASSERT_NE(ext, nullptr);
  // Looks under the known handle and under the one after it, where a second creator would be
  // expected. A null cast result under both shows that the kernel no longer makes a probe
  // configuration for a new axis.
  for (std::uint64_t h = first; h <= first + 1; ++h) {
    EXPECT_EQ(dynamic_cast<motion::drivecmd::probe::DriveCmdProbeCfg*>(ext->get(h)), nullptr)
        << "a probe creator is left in the kernel under handle " << h;
  }
}

// The service is withdrawn while the component runs. The stop that follows cannot unregister
// anything at the kernel any more, but it still clears what it reaches through the command tables,
// which it holds separately.
TEST_F(DriveCmdKernelTest, RemovingTheExtensionTableGivesTheInterfaceBack) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  ASSERT_NE(Frame::getInstance().getMotionExtIF(), nullptr);
  EXPECT_TRUE(Frame::getInstance().isSimulationMode()) << "no scheduler handed in";
  cmp->removeMotionExtIF(motion::core::MotionExtensionTestAccess::table(kernelExt));
  EXPECT_EQ(Frame::getInstance().getMotionExtIF(), nullptr);
  // Stop finds no interface: its unregistrations report the missing service.
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_TRUE(trace.contains("because motion extension interface is not set"));
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsHomingCmd, nullptr) << "the slots are cleared all the same";
}

TEST_F(DriveCmdKernelTest, AJobObjectAlreadyInTheFactoryIsNoFailure) {
  // A job object that is not the library's own but carries the id of its homing job. It refuses
  // every list, since here only its place in the factory matters.
  class Foreign : public motion::core::job::JobObjectBase {
   public:
    Foreign* createNew() const override { return new Foreign(); }
    const char* getID() const override { return "motion::drivecmd::job::JobObjHoming"; }
    MotionResult addJobsToJoblist(motion::core::job::IJobList*, motion::core::job::JobListTypes) override {
      return 0xF000000Fu;
    }
  };
  std::unique_ptr<IAmCreatable> prototype = std::make_unique<Foreign>();
  // Registered before the start, so the component meets the id as taken. The start must go through
  // without a complaint about it.
  ASSERT_EQ(kernel->system.getObjFactory()->registerObj(prototype, ObjFactoryType::JOB_OBJECT), 0x150000u);
  ASSERT_EQ(cmp->start(), 0) << traced();
  EXPECT_FALSE(trace.contains("Register JobObject"));
  ASSERT_EQ(cmp->stop(), 0);
  // The stop unregisters by id and type, so the foreign prototype is taken out of the factory
  // along with the library's own ones.
  EXPECT_FALSE(prototypeRegistered());
}

// The whole road on an axis without a drive: slot, command, job. There is nobody to reference, so
// the job takes the new position straight to the interpolator; the trace at the end confirms that
// it went the simulated way.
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
  // The command takes millimetres on this axis, while the axis data is in metres: 0.25 becomes
  // 0.00025.
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.25e-3) << "millimetres to SI";
  EXPECT_TRUE(trace.contains("virtual axis, simulation mode."));
}

// The reference position is taken in the units the axis configuration
// gives: a rotational axis converts with its rotational unit, and a unit the
// axis type cannot have makes the axis' error level LIGHT.
TEST_F(DriveCmdKernelTest, TheReferencePositionIsConvertedWithTheAxisUnits) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  // Both axes are created before the system boots, because type and units can be set only while it
  // is still in configuration; runAxis would start the system with the first one.
  ASSERT_EQ(kernel->motionSys.createAxis("SimRot"), SYS_OK);
  ASSERT_EQ(kernel->motionSys.createAxis("SimBad"), SYS_OK);
  cfg::IAxsCfg* rot = kernel->motionSys.getMotionObject("SimRot")->toIObjAxs()->getAxsCfg();
  ASSERT_TRUE(rot->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
  ASSERT_TRUE(rot->getUnitCfg()->init(UNIT_OBJ_ROTATIONAL));
  ASSERT_TRUE(rot->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MDEG));
  cfg::IAxsCfg* bad = kernel->motionSys.getMotionObject("SimBad")->toIObjAxs()->getAxsCfg();
  // Rotational units held by a linear axis: the conversion refuses them.
  ASSERT_TRUE(bad->getUnitCfg()->init(UNIT_OBJ_ROTATIONAL));
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));

  IObj* axis = kernel->motionSys.getMotionObject("SimRot");
  powerOn("SimRot");
  std::uint64_t id = 0;
  // 90000 millidegrees are 90 degrees. A conversion that used the linear unit of millimetres would
  // divide too but would fail on the axis type.
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "SimRot", 1, &id, 90000.0), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription();
  EXPECT_DOUBLE_EQ(ipoPos(axis), 90.0) << "millidegrees to degrees";

  IObj* other = kernel->motionSys.getMotionObject("SimBad");
  powerOn("SimBad");
  const double before = ipoPos(other);
  // The conversion fails while the command is being taken, so the slot itself answers with
  // something other than 0x100000u and no cycle is needed to see it.
  EXPECT_NE(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "SimBad", 1, &id, 1.0), 0x100000u);
  EXPECT_EQ(other->getErrLevel()->load(), ErrLevel::LIGHT);
  EXPECT_EQ(other->getDiagnosis()->getFirstErrorMainDiagCode(), 0x090F2002u)
      << other->getDiagnosis()->getFirstErrorDescription();
  EXPECT_DOUBLE_EQ(ipoPos(other), before) << "nothing was homed";
}

// The drive's referencing as the test scripts it.
struct Referencing {
  // Static members, because the profile's function table takes plain C functions that have no
  // object to belong to. They are atomic since the drive's functions may be called from another
  // thread than the one that reads them, and they keep their values from test to test until
  // reset() is called.
  static inline std::atomic<int> raiseResult{1};
  static inline std::atomic<int> busyCycles{3};
  static inline std::atomic<int> calls{0};
  static inline std::atomic<int> stateQueries{0};
  static inline std::atomic<int> aborts{0};
  static inline std::atomic<double> requested{0.0};
  static inline std::atomic<int> unknownCycles{0};  // the profile answers -1 first
  // Sets the script and clears the counters in one go. unknownCycles goes back to 0, so a test
  // that wants the negative answers sets it after this call.
  static void reset(int result, int busy) {
    raiseResult = result;
    busyCycles = busy;
    unknownCycles = 0;
    calls = 0;
    stateQueries = 0;
    aborts = 0;
    requested = 0.0;
  }
  // Keeps the requested position so that the test can check the unit it arrives in, and answers
  // with whatever the test chose. The tests here use 0 and 1 for a request the drive takes and a
  // negative value for one it refuses.
  static comm::axisprofile::AxisProfileResultC raise(void*, double position, int32_t) {
    ++calls;
    requested = position;
    return raiseResult;
  }
  static int32_t state(void*, uint16_t type) {
    // Command type 10 is the one the homing job asks for. Another type is answered with -1 and
    // does not count as a query.
    if (type != 10) return -1;
    if (unknownCycles.load() > 0) {
      --unknownCycles;
      return -1;
    }
    // Busy answers come first. With busyCycles = 4, queries one to four answer 3 and the fifth
    // answers 0, so a test that waits for the end sees more than four queries.
    return stateQueries.fetch_add(1) + 1 > busyCycles ? 0 : 3;
  }
  static comm::axisprofile::AxisProfileResultC abort(void*, uint16_t) {
    ++aborts;
    return 0;
  }
};

// The normal case with a real drive: one request, several busy answers, then the end. The axis
// must finish at the position the drive reports, not at the one that was asked for.
TEST_F(DriveCmdKernelTest, TheDriveReferencesAndTheAxisTakesItsPosition) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  ASSERT_NE(axis, nullptr);
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  Referencing::reset(1, 4);
  // The functions are put into the drive after the axis exists and before the homing starts; the
  // boot has already connected the axis to this drive's table by then.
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
  // The script answers busy four times. More than four queries therefore prove that the job waited
  // for the release and did not take a busy answer for the end.
  EXPECT_GT(Referencing::stateQueries, 4) << "waited while the drive was busy";
  EXPECT_TRUE(homed(axis));
  // The simulated drive does not move its position by itself here, so the commanded position is
  // compared with the actual one and not with 0.5 mm.
  EXPECT_DOUBLE_EQ(ipoPos(axis), axis->toIObjAxs()->getData()->getActualPos());
  EXPECT_EQ(Referencing::aborts, 0);
}

// Every state but 0, a negative answer too, keeps the job waiting.
TEST_F(DriveCmdKernelTest, ANegativeReferencingStateKeepsTheHomingWaiting) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  ASSERT_NE(axis, nullptr);
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  Referencing::reset(1, 1);
  // Set after reset(), which clears it. The job then sees -1 three times, busy once and finally 0.
  Referencing::unknownCycles = 3;
  drive->command.referencingAxis = &Referencing::raise;
  drive->command.getAxisProfileCommandState = &Referencing::state;
  powerOn("Drv");
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, &id, 0.5), 0x100000u);
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(Referencing::unknownCycles, 0) << "the negative answers were waited out";
  EXPECT_TRUE(homed(axis));
}

// Once the referencing is released the drive's homed answer decides: a
// referencing the drive refused is released like a finished one.
struct HomedAnswer {
  // One row for each answer the drive can give to the question whether it is homed: yes, no, and a
  // query that fails.
  const char* name;
  bool homed;            // the drive's answer
  std::int32_t result;   // of checkAxisHomed
  bool done;             // the command ends DONE, else it fails with its diagnosis
};

// Takes the kernel fixture as it is and adds the parameter; each row runs on a fresh kernel and a
// fresh drive.
class DriveHomedAnswerTest : public DriveCmdKernelTest, public ::testing::WithParamInterface<HomedAnswer> {};

TEST_P(DriveHomedAnswerTest, DecidesTheEndOfTheHoming) {
  const HomedAnswer& c = GetParam();
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  ASSERT_NE(axis, nullptr);
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  Referencing::reset(1, 2);
  drive->command.referencingAxis = &Referencing::raise;
  drive->command.getAxisProfileCommandState = &Referencing::state;
  // The power command reads the drive's homed state into the axis. Without this line the axis
  // would start out homed, and the test could not tell whether the homing had changed anything.
  drive->homed = false;  // the power command takes the axis as not homed
  powerOn("Drv");
  ASSERT_FALSE(homed(axis));
  drive->homed = c.homed;
  drive->homedResult = c.result;
  // Power-on has already asked the drive. Only queries beyond this number belong to the homing.
  const int queriesBefore = drive->homedQueries;
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, &id, 0.5), 0x100000u);
  const std::uint32_t end = cycleUntilDone(axis, id);
  // Checked for each row, so even the successful one has to have asked and not just taken the
  // released command for a success.
  EXPECT_GT(drive->homedQueries, queriesBefore) << "asked after the release";
  std::uint32_t main = 0, detail = 0;
  std::string name, uri, text;
  dia::CmdSourceInfoInternal source;
  // Fills in main code, detail code and text in one call; the failing rows compare all three with
  // the diagnosis of a failed homing.
  axis->getDiagnosis()->getDiagInfo(main, detail, name, uri, source, text);
  if (c.done) {
    EXPECT_EQ(end, static_cast<std::uint32_t>(cmd::CmdState::DONE)) << text;
    EXPECT_TRUE(homed(axis));
    return;
  }
  EXPECT_GE(end, static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_FALSE(homed(axis));
  EXPECT_EQ(main, 0x090F2063u);
  EXPECT_EQ(detail, 0x0C560463u);
  EXPECT_EQ(text, "Execute the reference axis failed.");
}

// The third row says homed but returns an error from the query. The command has to fail there, so
// the result of the query counts before its value.
INSTANTIATE_TEST_SUITE_P(Drive, DriveHomedAnswerTest,
                         ::testing::Values(HomedAnswer{"homed", true, 0, true},
                                           HomedAnswer{"notHomed", false, 0, false},
                                           HomedAnswer{"queryFails", true, static_cast<std::int32_t>(0xF0000001u), false}),
                         [](const ::testing::TestParamInfo<HomedAnswer>& i) { return std::string(i.param.name); });

TEST_F(DriveCmdKernelTest, AReferencingRequestTheDriveRefusesFailsTheCommand) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  // The request itself is answered with -5, so the script's busy count does not matter: the job
  // must stop before it asks for the state at all.
  Referencing::reset(-5, 0);
  drive->homed = false;
  drive->command.referencingAxis = &Referencing::raise;
  drive->command.getAxisProfileCommandState = &Referencing::state;
  powerOn("Drv");
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, &id, 0.5), 0x100000u);
  EXPECT_GE(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_FALSE(homed(axis));
  // No state query at all: a refused request ends the job in its first step, and the drive is not
  // waited for.
  EXPECT_EQ(Referencing::stateQueries, 0);
  std::uint32_t main = 0, detail = 0;
  std::string name, uri, text;
  dia::CmdSourceInfoInternal source;
  axis->getDiagnosis()->getDiagInfo(main, detail, name, uri, source, text);
  EXPECT_EQ(main, 0x090F2063u);
  EXPECT_EQ(detail, 0x0C560463u);
  EXPECT_EQ(text, "Execute the reference axis failed.");
}

// The drive is kept busy practically for ever, so the only way out of the command is the abort.
// The drive has to be told to stop its referencing, and told once, although the command goes
// through several more cycles.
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
  // Runs until the drive has been asked three times. By then the request has been raised and the
  // job is waiting, so the abort really meets an active command.
  for (int i = 0; i < 50 && Referencing::stateQueries < 3; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  EXPECT_EQ(Referencing::aborts, 0);
  // The brake values belong to the abort command. The axis stands still here, so they only have to
  // be acceptable.
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Drv", &brake, &abortId), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  // The abort command takes effect in a cycle, not in the call. The loop is bounded so that a
  // command that stays active makes the next check fail instead of hanging the test.
  for (int i = 0; i < 50 && cmdState(axis, id) == static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(Referencing::aborts, 1) << "the drive's referencing is aborted once";
  EXPECT_TRUE(trace.contains("Clear axisprofile commands state."));
}

// Only the change from active reaches the drive: a homing aborted before it
// became active leaves the drive's referencing alone.
TEST_F(DriveCmdKernelTest, AbortingAHomingBeforeItIsActiveLeavesTheDriveAlone) {
  // The same drive script as in the previous test, but the abort is sent before the first cycle.
  // Nothing has been asked of the drive by then, so there is nothing to abort there.
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  Referencing::reset(0, 1000000);
  drive->command.referencingAxis = &Referencing::raise;
  drive->command.getAxisProfileCommandState = &Referencing::state;
  drive->command.abortAxisProfileCommand = &Referencing::abort;
  powerOn("Drv");
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(t->handle, &src, "Drv", 1, &id, 0.1), 0x100000u);
  // Guards the premise: the command is still in a state before ACTIVE when the abort goes out.
  ASSERT_LT(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Drv", &brake, &abortId), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  // A fixed number of cycles instead of a loop on the state, so that a late request to the drive
  // would still be seen by the counters below.
  for (int i = 0; i < 20; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(Referencing::calls, 0) << "the drive was never asked";
  EXPECT_EQ(Referencing::aborts, 0);
  EXPECT_FALSE(trace.contains("Clear axisprofile commands state."));
}

// The generic command node's road: the registered marshalling function turns
// the client's value into the command data, then the kernel's generic command.
TEST_F(DriveCmdKernelTest, AValueFromTheDataLayerHomesThroughTheRegisteredMarshalling) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("SimB");
  powerOn("SimB");
  cmd::CmdMarshallingFn marshal;
  // The key of the registration: object type and name. The same record is used for the
  // marshalling, for the schema path and for the generic command.
  const cmd::CmdTypeID type{ObjectType::Axis, "Homing"};
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getMarshalling(type, marshal), 0x110000u);
  std::string bfbs;
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getBfbs(type, bfbs), 0x110000u);
  EXPECT_EQ(std::filesystem::path(bfbs).filename(), "axsCmdHomingData.bfbs");

  flatbuffers::FlatBufferBuilder b;
  // The arguments are the buffered flag and the position, here 2 mm. The marshalling has to hand
  // back the flag separately and put only the position into the command data.
  b.Finish(motion::drivecmd::fbs::CreateAxsCmdHomingData(b, true, 2.0));
  comm::datalayer::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  IContainer* data = nullptr;
  bool buffered = false;
  ASSERT_EQ(marshal(&value, data, buffered), 0x110000u);
  // The marshalling creates the container and the caller owns it. It is held until the end of the
  // test because the second generic command below passes the same data again.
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
  // Same data, but with 0 for buffered. The command is registered for buffered use only, so no
  // command is made and the id keeps the 0 it started with.
  EXPECT_TRUE(isMotionFailure(
      MOV_KERNEL_GenericCmd(motionCmd.getMotionCmdIf()->handle, &src, "SimB", &type, data, 0, &other)));
  EXPECT_EQ(other, 0u);
}

// Each call lacks one thing: the handle, the id, the source, the axis name or an existing axis.
// The id starts at 9 and has to be 9 at the end, so no refused call may write to it.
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

// Every C entry writes its line and hands a missing source, id or axis name
// to the kernel, whose answer it returns; only pointers an entry reads
// itself (limits, homing records) are refused by the entry.
TEST_F(DriveCmdKernelTest, TheCEntriesTraceTheirCommandAndLeaveMissingPointersToTheKernel) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  // The wait entry looks its object up through the system table, which the fixture does not hand
  // in by default.
  cmp->setMotionSysIF(kernel->motionSys.getMotionSysIf());
  // The frame outlives the test; the next one finds no system table.
  const std::shared_ptr<void> forget(nullptr, [this](void*) { cmp->removeMotionSysIF(static_cast<MotionSysIfT*>(nullptr)); });
  ASSERT_NE(runAxis("SimN"), nullptr);
  using motion::drivecmd::DebugTrace;
  const ::common::log::trace::EnablingState before(DebugTrace::getEnableStates());
  DebugTrace::getEnableStates() = ::common::log::trace::EnablingState(true, true, true);
  void* h = motionCmd.getMotionCmdIf()->handle;
  // The limits, the homing record and the empty slave list are valid but neutral. The entries copy
  // them before the kernel is asked, so they must exist for the missing pointers under test to be
  // the ones that are refused.
  const MovDynamicLimits lim{};
  const cmd::HomingParam homing{};
  const std::vector<cmd::HomingSlaveParam> noSlaves;
  using Entry = std::function<MovResult(const MovCmdSourceInfo*, const char*, uint64_t*)>;
  // The lambdas hide the different signatures: each takes source, axis name and id and fills in
  // the rest, so that the loop below can leave out one of the three at a time.
  struct Case {
    const char* command;
    bool traced;
    Entry call;
  } cases[] = {
      {"Homing", true, [&](auto i, auto a, auto id) { return MOV_KERNEL_AxsHomingCmd(h, i, a, 1, id, 0.0); }},
      {"SetIpoPosFromActPos", true, [&](auto i, auto a, auto id) { return MOV_KERNEL_AxsSetIpoPosFromActPos(h, i, a, 1, id); }},
      {"FixedStop", true,
       [&](auto i, auto a, auto id) { return MOV_KERNEL_AxsFixedStopCmd(h, i, a, &lim, 1, id, 0.0, 0.0); }},
      {"ResetFixedStop", false, [&](auto i, auto a, auto id) { return MOV_KERNEL_AxsResetFixedStopCmd(h, i, a, 1, id); }},
      {"SetPosAbs", true, [&](auto i, auto a, auto id) { return MOV_KERNEL_AxsSetAbsPosCmd(h, i, a, 1, id, 0.0); }},
      {"CyclicSetPoint", true, [&](auto i, auto a, auto id) { return MOV_KERNEL_CyclicSetPointCmd(h, i, a, id); }},
      {"CtrlBasedHoming", true,
       [&](auto i, auto a, auto id) { return MOV_KERNEL_AxsCtrlBasedHomingCmd(h, i, a, &homing, id); }},
      {"CtrlBasedHomingGantry", true,
       [&](auto i, auto a, auto id) {
         return MOV_KERNEL_AxsCtrlBasedHomingGantryCmd(h, i, a, &homing, &noSlaves, id);
       }},
      {"ProbeEx", true, [&](auto i, auto a, auto id) { return MOV_KERNEL_AxsProbeCmdEx(h, i, a, 0, id); }},
      {"ProbeAbortEx", true, [&](auto i, auto a, auto id) { return MOV_KERNEL_AxsProbeAbortCmdEx(h, i, a, 0, id); }},
  };
  for (const Case& c : cases) {
    std::uint64_t id = 7;
    trace.clear();
    // Three calls for each entry, each without one pointer. Two of them name the axis and one does
    // not, which gives the counts below: two lines with "SimN" and one with "(null)". The entry
    // for ResetFixedStop writes no line.
    EXPECT_EQ(c.call(nullptr, "SimN", &id), 0xF010000Cu) << c.command << ": no source";
    EXPECT_EQ(c.call(&src, "SimN", nullptr), 0xF010000Cu) << c.command << ": no id";
    EXPECT_EQ(c.call(&src, nullptr, &id), 0xF010000Cu) << c.command << ": no axis name";
    EXPECT_EQ(id, 7u) << c.command;
    const std::string line = std::string("new command ") + c.command + " will be create on ";
    EXPECT_EQ(trace.count(line + "SimN."), c.traced ? 2u : 0u) << c.command << traced();
    EXPECT_EQ(trace.count(line + "(null)."), c.traced ? 1u : 0u) << c.command << traced();
  }
  // The wait command looks the object up before the kernel sees the call.
  std::uint64_t id = 7;
  trace.clear();
  // Without a name the lookup already fails, so this refusal comes from the entry itself and names
  // the missing object in the trace; the two calls after it get as far as the kernel.
  EXPECT_EQ(MOV_KERNEL_WaitPrepareCmd(h, &src, nullptr, &id), 0xF010000Cu);
  EXPECT_TRUE(trace.contains("motion object (null) not found.")) << traced();
  EXPECT_EQ(MOV_KERNEL_WaitPrepareCmd(h, nullptr, "SimN", &id), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_WaitPrepareCmd(h, &src, "SimN", nullptr), 0xF010000Cu);
  EXPECT_EQ(id, 7u);
  // Records the entry copies itself are refused after its line.
  trace.clear();
  // These three calls lack a record that the entry has to read itself. The line is written before
  // the record is looked at, so the trace counts three lines although no command came about.
  EXPECT_EQ(MOV_KERNEL_AxsFixedStopCmd(h, &src, "SimN", nullptr, 1, &id, 0.0, 0.0), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_AxsCtrlBasedHomingCmd(h, &src, "SimN", nullptr, &id), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_AxsCtrlBasedHomingGantryCmd(h, &src, "SimN", &homing, nullptr, &id), 0xF010000Cu);
  EXPECT_EQ(trace.count("will be create on SimN."), 3u) << traced();
  EXPECT_EQ(id, 7u);
  DebugTrace::getEnableStates() = before;
}

// First the entry without a system table, then with it, then with a name the table does not know.
// Only the middle call may create a command.
TEST_F(DriveCmdKernelTest, WaitPrepareFromTheCEntryIsABufferedWaitThatFinishes) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("SimW");
  powerOn("SimW");
  using WaitFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint64_t*);
  auto wait = reinterpret_cast<WaitFn>(motionCmd.getMotionCmdIf()->waitPrepareCmd);
  ASSERT_NE(wait, nullptr);
  // In the second table the wait command sits in the general part and not with the axis commands,
  // since it can be sent to other objects too.
  EXPECT_EQ(motionCmd.getMotionCmdIf2()->general->waitPrepareCmd, reinterpret_cast<void*>(wait));
  void* h = motionCmd.getMotionCmdIf()->handle;
  std::uint64_t id = 0;
  // The object is looked up through the kernel's system table.
  EXPECT_EQ(wait(h, &src, "SimW", &id), 0xF010000Bu);
  EXPECT_TRUE(trace.contains("motion extension system is not ready."));
  cmp->setMotionSysIF(kernel->motionSys.getMotionSysIf());
  ASSERT_EQ(wait(h, &src, "SimW", &id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
  std::uint64_t none = 5;
  EXPECT_EQ(wait(h, &src, "NoSuchObject", &none), 0xF010000Cu);
  EXPECT_TRUE(trace.contains("motion object NoSuchObject not found."));
  EXPECT_EQ(wait(nullptr, &src, "SimW", &none), 0xF0100001u);
  EXPECT_EQ(none, 5u);
}

// The wait command takes no data, so the marshalling hands back no container in any case. A
// missing value is allowed here, unlike for the other commands; a value that is there must be a
// proper table.
TEST_F(DriveCmdKernelTest, WaitMarshallingTakesOnlyNoValueOrAVerifiedTable) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  const cmd::CmdMarshallingFn marshalWait = registeredMarshalling("WaitPrepare");
  flatbuffers::FlatBufferBuilder b;
  // The table says buffered = false on purpose. The wait is always a buffered command, so a
  // successful marshalling has to answer true all the same.
  b.Finish(motion::drivecmd::fbs::CreateCmdBufferType(b, false));
  const std::vector<std::uint8_t> table(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  comm::datalayer::Variant fbsValue;
  fbsValue.setFlatbuffers(table.data(), table.size());
  comm::datalayer::Variant shortValue;
  // Cut off after eleven bytes, so the bytes are too few for a complete table.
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
    // In all four rows the flag follows the result: true when the value was accepted, and still
    // the false it was set to when it was refused.
    EXPECT_EQ(buffered, c.result == 0x110000u) << c.what;
  }
}

struct StandStill {
  // The script of a drive's stand-still check, static for the same reason as Referencing: the
  // profile's table holds plain C functions.
  static inline std::atomic<int> busy{0};
  static inline std::atomic<bool> still{true};
  static inline std::atomic<int> resets{0};
  static comm::axisprofile::AxisProfileResultC check(void*, bool* standStill) {
    // Counts down and answers busy as long as the old value was above 0: with busy = 2, two calls
    // answer 1 and the third gives the result. After that the counter goes on below 0, which still
    // means not busy.
    if (busy.fetch_sub(1) > 0) return 1;
    *standStill = still.load();
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC reset(void*, uint16_t type) {
    // Counts resets of command type 4, the one the job uses for the stand-still check. Resets of
    // other types are accepted and not counted.
    if (type == 4) ++resets;
    return 0;
  }
};

// A frame that reports the state it is given: a live command is shown state
// changes that its own run did not make.
class StateFrame : public cmd::ICmdFrame {
 public:
  // Only the state is real; everything else answers with neutral values. The command under test is
  // told about a change through this frame and has to judge by the state it reports and the old
  // state passed beside it.
  explicit StateFrame(cmd::CmdState state) : m_state(state) {}
  cmd::ICmd* getCommand() override { return nullptr; }
  std::uint64_t getId() const override { return 0; }
  cmd::ICmdFrame* getNext() override { return nullptr; }
  cmd::ICmdFrame* getPrev() override { return nullptr; }
  void setSourceInfo(dia::CmdSourceType, const char*, std::uint32_t) override {}
  dia::CmdSourceInfoInternal getSourceInfo() const override { return {}; }
  cmd::CmdState getCmdState() const override { return m_state; }
  void setCmdState(cmd::CmdState state) override { m_state = state; }
  bool getCmdFrameFlag(cmd::CmdFrameFlags) const override { return false; }
  void setCmdFrameFlag(cmd::CmdFrameFlags, bool) override {}
  std::uint64_t getSubId() const override { return 0; }
  std::uint64_t getOtherParentCmdId() const override { return 0; }
  void setSubId(std::uint64_t) override {}
  void setOtherParentCmdId(std::uint64_t) override {}

 private:
  cmd::CmdState m_state;
};

// New state, the state it left, and whether the drive is to be told. Only
// the change from ACTIVE to ABORTED or OUTDATED counts, also for a command
// that has been active before.
struct StatePair {
  // One change as the command is told about it; `acts` says whether the drive must hear of it.
  cmd::CmdState now;
  cmd::CmdState before;
  bool acts;
};
// The first two rows must reach the drive. The others each differ in one point: the command ended
// by itself, it left a state other than ACTIVE, or it was only just becoming active.
constexpr StatePair kStatePairs[] = {
    {cmd::CmdState::ABORTED, cmd::CmdState::ACTIVE, true},
    {cmd::CmdState::OUTDATED, cmd::CmdState::ACTIVE, true},
    {cmd::CmdState::DONE, cmd::CmdState::ACTIVE, false},
    {cmd::CmdState::ABORTED, cmd::CmdState::PREPARED, false},
    {cmd::CmdState::ABORTED, cmd::CmdState::INBUFFER, false},
    {cmd::CmdState::OUTDATED, cmd::CmdState::CREATED, false},
    {cmd::CmdState::ABORTED, cmd::CmdState::DONE, false},
    {cmd::CmdState::OUTDATED, cmd::CmdState::DONE, false},
    {cmd::CmdState::OUTDATED, cmd::CmdState::ABORTED, false},
    {cmd::CmdState::ACTIVE, cmd::CmdState::PREPARED, false},
};

// Shows the active command of `axis` each pair, each time after a change
// to ACTIVE, so that the command has always been active before; `count` is
// what the drive has seen, `perChange` what one change that counts adds.
void expectReactionsToStatePairs(IObj* axis, const std::function<int()>& count, int perChange) {
  // Needs a command that is active on the axis at the time of the call. The function is shared by
  // the homing, the position, the stand-still and the two controller homing tests, which differ
  // only in the counter and in how much one change adds.
  cmd::ICmdFrame* active = axis->getActiveCommand();
  ASSERT_NE(active, nullptr);
  cmd::ICmd* command = active->getCommand();
  ASSERT_NE(command, nullptr);
  for (const StatePair& p : kStatePairs) {
    StateFrame activated(cmd::CmdState::ACTIVE);
    // Tells the command first that it has become active. A command that remembered only this, and
    // did not look at the old state, would then react to every ABORTED and would fail the rows
    // that left another state.
    command->onCmdStateChanged(activated, cmd::CmdState::PREPARED);
    // Read after the activation, so a reaction to becoming active would not hide in the difference
    // below.
    const int before = count();
    StateFrame frame(p.now);
    command->onCmdStateChanged(frame, p.before);
    EXPECT_EQ(count() - before, p.acts ? perChange : 0)
        << "new " << static_cast<int>(p.now) << ", old " << static_cast<int>(p.before);
  }
}

TEST_F(DriveCmdKernelTest, HomingAbortsTheDrivesReferencingOnlyWhenLeavingActive) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  Referencing::reset(0, 1000000);  // busy until the test ends
  drive->command.referencingAxis = &Referencing::raise;
  drive->command.getAxisProfileCommandState = &Referencing::state;
  drive->command.abortAxisProfileCommand = &Referencing::abort;
  powerOn("Drv");
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(t->handle, &src, "Drv", 1, &id, 0.1), 0x100000u);
  // Cycles until the command is active, because the helper works on the axis' active command. The
  // drive stays busy, so the command is still there for every row.
  for (int i = 0; i < 50 && cmdState(axis, id) != static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  ASSERT_EQ(Referencing::aborts, 0);
  expectReactionsToStatePairs(axis, [] { return Referencing::aborts.load(); }, 1);
  // Lets the next state query answer 0, so that the static script does not leave the homing
  // waiting while the fixture is taken down.
  Referencing::busyCycles = 0;
}

TEST_F(DriveCmdKernelTest, SetIpoPosFromActPosWaitsForStandStillAndRefusesAMovingDrive) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  // Only the check and its reset are scripted. The actual position still comes from the simulated
  // drive.
  drive->command.checkStandStill = &StandStill::check;
  drive->command.resetAxisProfileCommandState = &StandStill::reset;
  powerOn("Drv");
  using SetIpoFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);
  auto setIpo = reinterpret_cast<SetIpoFn>(motionCmd.getMotionCmdIf()->axsSetIpoPosFromActPos);
  ASSERT_NE(setIpo, nullptr);
  // The entry has to be the same function in both tables, not just any function.
  EXPECT_EQ(motionCmd.getMotionCmdIf2()->axs->axsSetIpoPosFromActPos, reinterpret_cast<void*>(setIpo));
  data::IAxsData* d = axis->toIObjAxs()->getData();

  struct Case {
    const char* what;
    int busy;
    bool still;
    bool done;
  };
  // The first row makes the check answer busy twice before it confirms; the second answers at once
  // that the axis is moving.
  const Case cases[] = {{"stand-still confirmed after two busy answers", 2, true, true},
                        {"a moving drive", 0, false, false}};
  for (const Case& c : cases) {
    StandStill::busy = c.busy;
    StandStill::still = c.still;
    const double before = 0.0125;
    // Puts the commanded position away from the actual one, so that the takeover of the actual
    // position can be seen.
    d->setIpoPos(before);
    std::uint64_t id = 0;
    ASSERT_EQ(setIpo(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, &id), 0x100000u) << c.what;
    const std::uint32_t state = cycleUntilDone(axis, id);
    if (c.done) {
      EXPECT_EQ(state, static_cast<std::uint32_t>(cmd::CmdState::DONE)) << c.what;
      EXPECT_DOUBLE_EQ(d->getIpoPos(), d->getActualPos()) << c.what;
      // Besides the position, the interpolator's velocity has to be 0; a leftover value would be
      // the start of the next movement.
      EXPECT_EQ(d->getIpoVel(), 0.0) << c.what;
    } else {
      EXPECT_GE(state, static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) << c.what;
      EXPECT_TRUE(trace.contains("axis not standstill!")) << c.what;
    }
  }
}

// A profile that offers no command table still counts as a profile: the job
// says so, skips the stand-still check and takes the actual position at once.
TEST_F(DriveCmdKernelTest, SetIpoPosFromActPosOnAProfileWithoutCommandTableSkipsTheStandStillCheck) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  ASSERT_NE(axis, nullptr);
  powerOn("Drv");
  std::shared_ptr<const comm::axisprofile::IAxisProfileC> table;
  // The lookup hands out a const table that belongs to the drive. The const is cast away to
  // replace one function for the length of this test.
  ASSERT_TRUE(driveTable("Drv", table));
  auto* profile = const_cast<comm::axisprofile::IAxisProfileC*>(table.get());
  // The original function is kept and put back before the first check that follows, so the drive
  // has its command table again whatever the results are.
  const auto saved = profile->getCommandInterfaceC;
  profile->getCommandInterfaceC = [](void*) -> const comm::axisprofile::IAxisProfileCommandC* { return nullptr; };
  using SetIpoFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);
  auto setIpo = reinterpret_cast<SetIpoFn>(motionCmd.getMotionCmdIf()->axsSetIpoPosFromActPos);
  ASSERT_NE(setIpo, nullptr);
  data::IAxsData* d = axis->toIObjAxs()->getData();
  d->setIpoPos(0.0125);
  trace.clear();
  std::uint64_t id = 0;
  ASSERT_EQ(setIpo(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, &id), 0x100000u);
  const std::uint32_t state = cycleUntilDone(axis, id);
  profile->getCommandInterfaceC = saved;
  EXPECT_EQ(state, static_cast<std::uint32_t>(cmd::CmdState::DONE)) << traced();
  EXPECT_DOUBLE_EQ(d->getIpoPos(), d->getActualPos());
  // Two lines decide: the job found a profile, and it did not take the simulated way. That the
  // stand-still check was left out is shown by its missing confirmation.
  EXPECT_TRUE(trace.contains("motion::drivecmd::job::JobObjSetIpoPosFromActPos: get axisprofile succeed.")) << traced();
  EXPECT_FALSE(trace.contains("JobObjSetIpoPosFromActPos: in simulate mode.")) << traced();
  EXPECT_FALSE(trace.contains("axis is standstill!")) << traced();
}

// An abort of the active command resets the profile's stand-still check
// once.
TEST_F(DriveCmdKernelTest, AbortingAnActiveSetIpoPosFromActPosResetsTheStandStillCheck) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  drive->command.checkStandStill = &StandStill::check;
  drive->command.resetAxisProfileCommandState = &StandStill::reset;
  powerOn("Drv");
  // With this count the check answers busy for as long as the test runs, so the job stays in its
  // waiting step and the command stays active.
  StandStill::busy = 1000000;  // busy until aborted
  StandStill::resets = 0;
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  using SetIpoFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);
  auto setIpo = reinterpret_cast<SetIpoFn>(t->axsSetIpoPosFromActPos);
  std::uint64_t id = 0;
  ASSERT_EQ(setIpo(t->handle, &src, "Drv", 1, &id), 0x100000u);
  for (int i = 0; i < 50 && cmdState(axis, id) != static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  EXPECT_EQ(StandStill::resets, 0);
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Drv", &brake, &abortId), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  // Waits for the abort to take effect in a cycle; the reset of the stand-still check is sent when
  // the command leaves ACTIVE.
  for (int i = 0; i < 50 && cmdState(axis, id) == static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(StandStill::resets, 1) << "the stand-still check is reset once";
  EXPECT_TRUE(trace.contains("Reset axisprofile commands CheckStandStill.")) << traced();
  // The script is static, so the busy count is cleared for the tests that come after.
  StandStill::busy = 0;
}

// Aborted before it became active, the command leaves the profile's
// stand-still check alone.
TEST_F(DriveCmdKernelTest, AbortingASetIpoPosFromActPosBeforeItIsActiveLeavesTheStandStillCheckAlone) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  drive->command.checkStandStill = &StandStill::check;
  drive->command.resetAxisProfileCommandState = &StandStill::reset;
  powerOn("Drv");
  StandStill::busy = 1000000;
  StandStill::resets = 0;
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  using SetIpoFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);
  auto setIpo = reinterpret_cast<SetIpoFn>(t->axsSetIpoPosFromActPos);
  std::uint64_t id = 0;
  ASSERT_EQ(setIpo(t->handle, &src, "Drv", 1, &id), 0x100000u);
  // No cycle has run since the request, so the command cannot be active yet. The trace is cleared
  // next, which ties the missing reset line at the end to this abort.
  ASSERT_LT(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  trace.clear();
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Drv", &brake, &abortId), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  // Twenty cycles are run in any case, so that a reset sent late would still be counted.
  for (int i = 0; i < 20; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(StandStill::resets, 0);
  EXPECT_FALSE(trace.contains("Reset axisprofile commands CheckStandStill.")) << traced();
  StandStill::busy = 0;
}

// The active command told of each change of state: the stand-still check is
// reset only on the change from active to aborted or outdated.
TEST_F(DriveCmdKernelTest, SetIpoPosFromActPosResetsTheStandStillCheckOnlyWhenLeavingActive) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  drive->command.checkStandStill = &StandStill::check;
  drive->command.resetAxisProfileCommandState = &StandStill::reset;
  powerOn("Drv");
  StandStill::busy = 1000000;
  StandStill::resets = 0;
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  using SetIpoFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);
  auto setIpo = reinterpret_cast<SetIpoFn>(t->axsSetIpoPosFromActPos);
  std::uint64_t id = 0;
  ASSERT_EQ(setIpo(t->handle, &src, "Drv", 1, &id), 0x100000u);
  for (int i = 0; i < 50 && cmdState(axis, id) != static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  ASSERT_EQ(StandStill::resets, 0);
  // Each change that counts adds exactly one reset, so a reset sent twice would fail here too.
  expectReactionsToStatePairs(axis, [] { return StandStill::resets.load(); }, 1);
  StandStill::busy = 0;
}

// The drive's user process data as the test scripts it: input 2 active with
// value 42, output 1 active; every other entry inactive.
struct UserPdo {
  static inline std::atomic<std::uint64_t> written{0};
  static inline std::atomic<int> writes{0};
  static comm::axisprofile::AxisProfileResultC get(void*, unsigned char index, comm::axisprofile::UserPDODataInfo* info) {
    // Index 2 is the one readable input; every other index is refused without touching the record.
    // The record's two fields are written only on success, which the reads with {7, true} rely on.
    if (index != 2) return -1;
    info->data = 42;
    info->valid = true;
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC set(void*, unsigned char index, comm::axisprofile::UserPDODataInfo info) {
    // Output 1 is the one writable entry. The value and the number of writes are kept, so that a
    // refused write can be told from one that reached the drive.
    if (index != 1) return -1;
    written = info.data;
    ++writes;
    return 0;
  }
  static bool inActive(void*, unsigned char index) { return index == 2; }
  static bool outActive(void*, unsigned char index) { return index == 1; }
};

// The process data entries answer for a drive, for an axis without a profile and for wrong names.
// They take no handle of their own: each call passes null and relies on the extension interface
// the frame holds.
TEST_F(DriveCmdKernelTest, UserProcessDataThroughTheDataTable) {
  motion::core::MotionSys motionData;
  ASSERT_EQ(motionData.init(&kernel->system), 0x100000u);
  // The table belongs to the local motionData. The component is stopped further down in this test,
  // which clears its entries while the table still exists.
  cmp->setMotionDataIF(motion::core::test_access::motionDataIf(motionData));
  using comm::axisprofile::UserPDODataInfo;
  // Before the start no extension interface: refused, also for a null name.
  UserPDODataInfo rec{7, true};
  // The name is null as well, but the answer is the one for the missing interface: that check
  // comes first.
  EXPECT_EQ(MOV_KERNEL_GetAxisSingleUserPDOData(nullptr, nullptr, 0, &rec), 0xF0100001u);
  EXPECT_FALSE(MOV_KERNEL_CheckAxisUserPDOFromDeviceActive(nullptr, "Drv", 2));

  ASSERT_EQ(cmp->start(), 0) << traced();
  MotionDataIfAxsT* t = motion::core::test_access::motionDataIf(motionData)->axs;
  EXPECT_EQ(t->getAxisSingleUserPDOData, reinterpret_cast<void*>(&MOV_KERNEL_GetAxisSingleUserPDOData));
  EXPECT_EQ(t->checkAxisUserPDOToDeviceActive, reinterpret_cast<void*>(&MOV_KERNEL_CheckAxisUserPDOToDeviceActive));
  // Created before runAxis starts the system with "Drv". It gets no drive and stands for the axis
  // without a profile.
  ASSERT_EQ(kernel->motionSys.createAxis("SimC"), SYS_OK);
  runAxis("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_NE(drive, nullptr);
  drive->cyclic.getSingleUserPDODataFromDevice = &UserPdo::get;
  drive->cyclic.setSingleUserPDODataToDevice = &UserPdo::set;
  drive->cyclic.checkSingleUserPDOActiveFromDevice = &UserPdo::inActive;
  drive->cyclic.checkSingleUserPDOActiveToDevice = &UserPdo::outActive;

  // One read each. `after` is what the caller's record holds afterwards, so a row also says
  // whether the record was written or left alone.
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
      {"index above 5 is the profile's to refuse", "Drv", 6, 0xF0100001u, {7, true}},
      {"axis without axis profile", "SimC", 3, 0x100000u, {0, false}},
      {"any index without axis profile", "SimC", 6, 0x100000u, {0, false}},
      {"unknown axis", "Nope", 2, 0xF010000Du, {7, true}},
      {"null name", nullptr, 2, 0xF010000Cu, {7, true}},
  };
  for (const Read& c : reads) {
    // A new record for each row, so a value from an earlier read cannot pass for a result.
    UserPDODataInfo r{7, true};
    EXPECT_EQ(MOV_KERNEL_GetAxisSingleUserPDOData(nullptr, c.axis, c.index, &r), c.result) << c.what;
    EXPECT_EQ(r.data, c.after.data) << c.what;
    EXPECT_EQ(r.valid, c.after.valid) << c.what;
  }
  EXPECT_EQ(MOV_KERNEL_GetAxisSingleUserPDOData(nullptr, "Drv", 2, nullptr), 0xF010000Cu);

  // A write to the active output reaches the drive. The two refused writes and the one to the axis
  // without a profile do not: the counter stays at 1, although the last of them is answered with
  // success.
  EXPECT_EQ(MOV_KERNEL_SetAxisSingleUserPDOData(nullptr, "Drv", 1, UserPDODataInfo{99, true}), 0x100000u);
  EXPECT_EQ(UserPdo::written.load(), 99u);
  EXPECT_EQ(MOV_KERNEL_SetAxisSingleUserPDOData(nullptr, "Drv", 4, UserPDODataInfo{5, true}), 0xF0100001u);
  EXPECT_EQ(MOV_KERNEL_SetAxisSingleUserPDOData(nullptr, "Drv", 200, UserPDODataInfo{5, true}), 0xF0100001u);
  EXPECT_EQ(MOV_KERNEL_SetAxisSingleUserPDOData(nullptr, "SimC", 1, UserPDODataInfo{5, true}), 0x100000u);
  EXPECT_EQ(UserPdo::writes.load(), 1) << "nothing else reached the drive";

  EXPECT_TRUE(MOV_KERNEL_CheckAxisUserPDOFromDeviceActive(nullptr, "Drv", 2));
  EXPECT_FALSE(MOV_KERNEL_CheckAxisUserPDOFromDeviceActive(nullptr, "Drv", 1));
  EXPECT_TRUE(MOV_KERNEL_CheckAxisUserPDOToDeviceActive(nullptr, "Drv", 1));
  EXPECT_FALSE(MOV_KERNEL_CheckAxisUserPDOToDeviceActive(nullptr, "Drv", 7));
  // An axis without a profile reports every entry as active and says in the trace that nothing was
  // really checked.
  EXPECT_TRUE(MOV_KERNEL_CheckAxisUserPDOToDeviceActive(nullptr, "SimC", 0));
  EXPECT_TRUE(trace.contains("virtual axis, in simulation mode will not really check data."));
  EXPECT_FALSE(MOV_KERNEL_CheckAxisUserPDOToDeviceActive(nullptr, "Nope", 0));

  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_EQ(t->getAxisSingleUserPDOData, nullptr);
  EXPECT_EQ(t->checkAxisUserPDOFromDeviceActive, nullptr);
  // After the stop the entry still exists as a function, but the interface is gone, so it answers
  // as it did before the start.
  EXPECT_EQ(MOV_KERNEL_GetAxisSingleUserPDOData(nullptr, "Drv", 2, &rec), 0xF0100001u);
}

// Marshalling of the data-layer value: the verifier decides before anything is read.
TEST_F(DriveCmdKernelTest, HomingMarshallingRefusesValuesThatAreNotAVerifiedTable) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  const cmd::CmdMarshallingFn marshalHoming = registeredMarshalling("Homing");
  flatbuffers::FlatBufferBuilder b;
  b.Finish(motion::drivecmd::fbs::CreateAxsCmdHomingData(b, true, 1.5));
  // The finished buffer is copied, so that the rows can cut it or change bytes without touching
  // the builder.
  const std::vector<std::uint8_t> good(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  flatbuffers::FlatBufferBuilder e;
  // False and 0.0 are the schema's defaults, which the builder leaves out; the result is a table
  // without fields, and reading it gives the defaults back.
  e.Finish(motion::drivecmd::fbs::CreateAxsCmdHomingData(e, false, 0.0));
  const std::vector<std::uint8_t> empty(e.GetBufferPointer(), e.GetBufferPointer() + e.GetSize());
  std::vector<std::uint8_t> badRoot = good;
  // The buffer begins with the offset of the root table, lowest byte first. These two bytes make
  // it 0xFFF0 or more, far beyond the few bytes there are.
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
      // The same bytes as in the good row but sent as a plain byte array. They are refused by the
      // value's type before their content matters.
      v.setArray(comm::datalayer::VariantType::RAW, c.bytes.data(), c.bytes.size());
    }
    // Both outputs start with a wrong value, a pointer to nowhere and the opposite flag. The test
    // can then tell that the marshalling wrote them and did not just leave them alone; a refused
    // value has to leave null.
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
    // The caller owns what the marshalling made. For a refused value the pointer is null, and
    // deleting null does nothing.
    delete data;
  }
  IContainer* data = nullptr;
  bool buffered = false;
  EXPECT_EQ(marshalHoming(nullptr, data, buffered), 0xF011000Fu);
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
using motion::drivecmd::probe::ProbeCfgData;
namespace dprobe = motion::drivecmd::probe;
using ProbeFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, int32_t, uint64_t*);

// The drive's probe unit behind the simulated drive's profile: records the
// calls, answers busy a number of times, latches what the test sets; and
// the fieldbus clock the cyclic-data table reports.
struct ProbeUnit {
  // The calls in the order they came, each as a word and the probe's index, such as "disable0" or
  // "ext1". Several tests compare this whole list, so the order of the configuration steps is
  // pinned too.
  std::vector<std::string> calls;
  // Used up by unitStatus alone; the other functions answer at once. A busy call is still entered
  // in `calls`, so two busy answers and the final one make three entries.
  int busyLeft = 0;  // next n answers of the status control are busy
  std::int32_t statusResult = 0;
  comm::axisprofile::ProbeExtConfig ext{};
  comm::axisprofile::ProbeBaseConfig base{};
  comm::axisprofile::ProbeUpdateMeasurement online{};
  // One record per probe index. A test writes here what the drive is to have latched, and the next
  // cycle reads it.
  comm::axisprofile::ProbeActualValues values[2]{};
  comm::axisprofile::IAxisProfileProbeC table{};
  // The fieldbus clock in seconds. It starts at 1000 so that times have a whole and a fractional
  // part, which matters for edges reported as a fraction of a second.
  double now = 1000.0;
  double signal = 0.0;
  int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};
// The unit the C functions work on. The table's functions get a handle that is not used here, so
// the test has to set this pointer before the first cycle that can reach the unit.
ProbeUnit* g_unit = nullptr;

// Arms or disarms a probe. The call is noted first, then a busy answer is used up if one is left,
// and only then does the scripted result count.
comm::axisprofile::AxisProfileResultC unitStatus(void*, int32_t index, bool enable) {
  g_unit->calls.push_back(std::string(enable ? "enable" : "disable") + std::to_string(index));
  if (g_unit->busyLeft > 0) {
    --g_unit->busyLeft;
    return 1;
  }
  return g_unit->statusResult;
}
// Keeps the last configuration as it arrived, so that the tests can check units and flags after
// the conversion; the same goes for the two functions below.
comm::axisprofile::AxisProfileResultC unitBase(void*, int32_t index, comm::axisprofile::ProbeBaseConfig c, bool) {
  g_unit->base = c;
  g_unit->calls.push_back("base" + std::to_string(index));
  return 0;
}
comm::axisprofile::AxisProfileResultC unitExt(void*, int32_t index, comm::axisprofile::ProbeExtConfig c, bool) {
  g_unit->ext = c;
  g_unit->calls.push_back("ext" + std::to_string(index));
  return 0;
}
comm::axisprofile::AxisProfileResultC unitOnline(void*, int32_t index, comm::axisprofile::ProbeUpdateMeasurement u) {
  g_unit->online = u;
  g_unit->calls.push_back("online" + std::to_string(index));
  return 0;
}
// Called in every measuring cycle. It is not entered in `calls`, which would otherwise fill up and
// hide the order of the configuration steps.
comm::axisprofile::AxisProfileResultC unitActual(void*, int32_t index, comm::axisprofile::ProbeActualValues* v) {
  *v = g_unit->values[index];
  return 0;
}
const comm::axisprofile::IAxisProfileProbeC* unitTable(void*) { return &g_unit->table; }
double unitNow(void*) { return g_unit->now; }

// Adds the probe unit, its clock and the data table to the kernel fixture and starts the
// component. A cycle here moves the clock along, so the measurements see time pass at 1 ms per
// cycle.
class ProbeKernelTest : public DriveCmdKernelTest {
 protected:
  void SetUp() override {
    DriveCmdKernelTest::SetUp();
    unit.table.probeStatusCtrl = unitStatus;
    unit.table.probeBaseConfig = unitBase;
    unit.table.probeExtConfig = unitExt;
    unit.table.onlineChangeParams = unitOnline;
    unit.table.getProbeActualValuesRT = unitActual;
    // Set before the component starts, and cleared only after the base class has taken everything
    // down, so the C functions find a unit for as long as something can call them.
    g_unit = &unit;
    motionData.init(&kernel->system);
    // The data table has to be handed in before the start, because the start is what fills its
    // probe entries.
    cmp->setMotionDataIF(motion::core::test_access::motionDataIf(motionData));
    cmp->setMotionCmdIF(motionCmd.getMotionCmdIf2());
    ASSERT_EQ(cmp->start(), 0) << traced();
  }
  void TearDown() override {
    // The base class goes first: it stops the component and destroys the kernel. Only then is the
    // unit no longer reachable and the pointer can be cleared.
    DriveCmdKernelTest::TearDown();
    g_unit = nullptr;
  }
  // Every axis of the test is created before the system runs; the last
  // one named starts it. All are powered.
  IObj* probeAxis(const char* name, std::initializer_list<const char*> others = {}) {
    // The others are created first because runAxis boots the system. Wiring comes after the boot
    // and in the same order, with the main axis last.
    for (const char* o : others) EXPECT_EQ(kernel->motionSys.createAxis(o), SYS_OK);
    IObj* axis = runAxis(name);
    for (const char* n : others) wire(n);
    wire(name);
    return axis;
  }
  void wire(const char* name) {
    // An axis without a drive gets no probe unit and is only powered. That is how the "Sim" axes
    // become the virtual axes of the tests below.
    if (sim::SimDrive* drive = driveOf(name)) {
      drive->profile.getProbeInterfaceC = unitTable;
      drive->cyclic.getLatchTimeOfActInput = unitNow;
      drive->cyclic.getEffectiveTimeOfActOutput = unitNow;
    }
    powerOn(name);
  }
  // The manager hands out the interface type; the cast gives the tests the concrete probe with its
  // setters. The answer is null when the axis carries no probe manager.
  std::shared_ptr<dprobe::Probe> probeOf(IObj* axis, const char* name = "probe1") {
    auto mgr = dprobe::probeManagerOf(axis);
    return mgr ? std::static_pointer_cast<dprobe::Probe>(mgr->findProbe(name)) : nullptr;
  }
  // Goes through the second table, which has a slot for the probe and another one for its abort,
  // both with the same signature.
  MovResult start(const char* axis, std::int32_t index, std::uint64_t& id, bool abort = false) {
    MotionCmdIf2AxsT* t = motionCmd.getMotionCmdIf2()->axs;
    auto fn = reinterpret_cast<ProbeFn>(abort ? t->axsProbeAbortCmdEx : t->axsProbeCmdEx);
    return fn(motionCmd.getMotionCmdIf2()->handle, &src, axis, index, &id);
  }
  // Reads the value from the axis data, as a reader outside the command would see it. It is what
  // the last cycle published, so a change in the unit shows up only after cycle().
  data::ActualProbeValueT value(IObj* axis, std::int32_t index = 0) {
    data::ActualProbeValueT v;
    axis->toIObjAxs()->getData()->getProbeValue(static_cast<cmd::probe::ProbeIndex>(index))->getValue(v);
    return v;
  }
  // The status sits in the fifth word of the information array. The other words, as the first test
  // shows, hold the new differences, the two edge counts and the marker failures.
  static std::uint32_t status(const data::ActualProbeValueT& v) { return v.info[4]; }
  // One motion cycle; the fieldbus clock and the recorded signal advance.
  void cycle(IObj* axis) {
    // The clock moves before the preparation and the cycle, so the sample taken in the cycle
    // belongs to the new time. The signal rises by 100 per second, that is by 0.1 per cycle, which
    // makes the value at any time easy to work out.
    unit.now += 0.001;
    unit.signal = 100.0 * (unit.now - 1000.0);
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  // Returns the number of cycles it took, or -1 when the bound was reached. Callers that only want
  // to get there check for a value above 0; the ring test uses the number itself.
  int cycleUntilStatus(IObj* axis, std::uint32_t wanted, int bound = 400) {
    for (int i = 0; i < bound; ++i) {
      cycle(axis);
      if (status(value(axis)) == wanted) return i + 1;
    }
    return -1;
  }
  std::string lastDiag(IObj* axis) { return axis->getDiagnosis()->getDescription(); }

  ProbeUnit unit;
  motion::core::MotionSys motionData;
};

// A drive-measured probe from the configuration to the running measurement. After that three
// changes are made one by one, and each has to cause exactly the calls it needs: the window one
// online change, the control dead time none, the drive's dead time a new configuration.
TEST_F(ProbeKernelTest, DriveMeasuredEdgesReachTheAxisAndAWindowChangeIsSentOnline) {
  IObj* axis = probeAxis("Drv");
  ASSERT_NE(axis, nullptr);
  auto p = probeOf(axis);
  ASSERT_NE(p, nullptr) << "the axis carries the probe configuration";
  ProbeCfgData cfg;
  cfg.signal.shotType = dprobe::CONTINUOUS;
  cfg.edge = {true, true, dprobe::DIFF_STANDARD_MODE};
  cfg.exptWindow = {true, 0.001, 0.002};  // mm
  cfg.markerFailure = {true, 3};
  cfg.deadTime = {2000.0, 1000.0};  // ns
  ASSERT_EQ(p->setProbeConfig(cfg), dprobe::PROBE_OK);
  // Setting a configuration does not mark it. The flag is set by hand so that the check after the
  // command can show that the preparation takes the record over and clears it.
  p->setDirtyFlag();
  std::uint64_t id = 0;
  ASSERT_EQ(start("Drv", 0, id), 0x100000u) << lastDiag(axis) << traced();
  EXPECT_FALSE(p->getDirtyFlag()) << "the preparation took the configuration over";
  ASSERT_GT(cycleUntilStatus(axis, dprobe::STATUS_ACTIVE), 0) << lastDiag(axis);
  // The drive is disarmed before it is configured and armed last. The order is compared as a
  // whole, so an additional or a missing call shows as well.
  EXPECT_EQ(unit.calls, (std::vector<std::string>{"disable0", "base0", "ext0", "enable0"}));
  EXPECT_EQ(unit.base.measuringMode, 1);
  EXPECT_EQ(unit.ext.measuredSignal, 0);
  EXPECT_EQ(unit.ext.expectationWindow, 1);
  EXPECT_EQ(unit.ext.markerFailureMonitoring, 1);
  // 0.001 mm is 1e-6 m. At the start the window goes out exactly as configured; the online change
  // further down widens it by 1e-10 on each side.
  EXPECT_NEAR(unit.ext.windowStart, 1e-6, 1e-15) << "the window goes to the drive in SI, not widened";
  EXPECT_NEAR(unit.ext.positiveDeadTime, 2e-6, 1e-15) << "dead times from nanoseconds";

  // Two positive edges and one negative, the two latched positions, their difference, and four
  // marker failures. The checks below follow each of these into the published value.
  unit.values[0] = {true, 2, 1, 1.5e-6, 1.8e-6, 0.3e-6, 4};
  cycle(axis);
  data::ActualProbeValueT v = value(axis);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.info[1], 2u) << "positive count";
  EXPECT_EQ(v.info[2], 1u) << "negative count";
  EXPECT_DOUBLE_EQ(v.values[0], 1.5e-6);
  EXPECT_DOUBLE_EQ(v.values[1], 1.8e-6);
  EXPECT_DOUBLE_EQ(v.values[2], 0.3e-6);
  EXPECT_EQ(v.info[0], 1u) << "one new edge difference";
  EXPECT_EQ(v.info[3], 4u) << "the drive's marker failures";
  cycle(axis);
  // The unit still reports the same record. The counter of new differences stays at 1, so it
  // counts changes and not cycles.
  EXPECT_EQ(value(axis).info[0], 1u) << "an unchanged difference is not counted again";

  // Only the window changes: one online change with the widened window.
  p->setExptWindow({true, 0.0005, 0.003});
  cycle(axis);
  // Exactly one call. The change is sent by the cycle that finds the configuration marked, not by
  // the setter.
  EXPECT_EQ(unit.count("online0"), 1);
  // 0.0005 mm is 0.5e-6 m; the limit sent online lies 1e-10 m lower, so the window is a little
  // wider than configured.
  EXPECT_NEAR(unit.online.windowStart, 0.5e-6 - 1e-10, 1e-15);
  EXPECT_EQ(unit.online.measuringType, 1) << "continuous";
  EXPECT_EQ(status(value(axis)), dprobe::STATUS_ACTIVE) << "the change's step ran in the same cycle";
  // Only a control dead time: nothing goes to the drive.
  const std::size_t before = unit.calls.size();
  p->setDeadTimeEx({500.0, 500.0});
  cycle(axis);
  EXPECT_EQ(unit.calls.size(), before);
  // A drive dead time: disarm, extended configuration, arm.
  p->setDeadTime({3000.0, 1000.0});
  cycle(axis);
  // The base configuration is left out, because the dead time belongs to the extended one. The
  // probe has to be disarmed around it, unlike for a window change.
  EXPECT_EQ(std::vector<std::string>(unit.calls.begin() + before, unit.calls.end()),
            (std::vector<std::string>{"disable0", "ext0", "enable0"}));
  EXPECT_NEAR(unit.ext.positiveDeadTime, 3e-6, 1e-15);
}

TEST_F(ProbeKernelTest, ASingleShotEndsWhenBothEdgesWereSeenAndTheDriveDisarmed) {
  IObj* axis = probeAxis("Drv");
  auto p = probeOf(axis);
  ProbeCfgData cfg;
  // Both edges are enabled and no difference is asked for. The shot type is left at its default,
  // the single shot, so one edge of each kind ends the measurement.
  cfg.edge = {true, true, dprobe::DIFF_DISABLED};
  p->setProbeConfig(cfg);
  p->setDirtyFlag();
  std::uint64_t id = 0;
  ASSERT_EQ(start("Drv", 0, id), 0x100000u) << lastDiag(axis);
  ASSERT_GT(cycleUntilStatus(axis, dprobe::STATUS_ACTIVE), 0) << lastDiag(axis);
  unit.values[0].positiveLatchCount = 1;
  cycle(axis);
  EXPECT_EQ(status(value(axis)), dprobe::STATUS_ACTIVE) << "one edge of two is no end";
  unit.values[0].negativeLatchCount = 1;
  // Two busy answers for the disarm. The status has to stay at configuration while they are used
  // up, and the probe may become idle only with the third answer.
  unit.busyLeft = 2;
  cycle(axis);  // the end is found; the shutdown starts next cycle
  cycle(axis);
  EXPECT_EQ(status(value(axis)), dprobe::STATUS_CONFIG) << "the drive is still disarming";
  cycle(axis);
  cycle(axis);
  EXPECT_EQ(status(value(axis)), dprobe::STATUS_IDLE);
  EXPECT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
}

// Control-measured with a kernel data value as the signal: the drive
// latches only the time of the edge.
class ControlMeasured : public ProbeKernelTest {
 protected:
  // Sets up a probe whose signal is a kernel value instead of something the drive measures, and
  // starts it. The cycle records the signal in a ring, the drive latches only the time of an edge,
  // and the value at that time is worked out from the ring.
  void SetUp() override {
    ProbeKernelTest::SetUp();
    // The signal is registered under the name the probe configuration points to. It has to be
    // there before the probe command is prepared, since a name that does not exist is refused.
    kernel->system.getDataProviderMgr()->registerProviderFct(
        signalName(),
        data_mgr::ProviderFctDouble([this](double& v) {
          v = unit.signal;
          return 0x100000u;
        }),
        static_cast<Unit>(0), false);
    axis = probeAxis("Drv");
    ASSERT_NE(axis, nullptr);
    ProbeCfgData cfg;
    cfg.signal.select = dprobe::MOTION_INTERNAL_DATA;
    cfg.signal.selectInfo = signalName();
    cfg.signal.shotType = dprobe::CONTINUOUS;
    cfg.edge = {true, false, dprobe::DIFF_POS_TO_POS_EDGE};
    // 2000 ns, that is 2e-6 s. An edge is evaluated that much earlier than it was latched, which
    // the expected values below take into account.
    cfg.deadTimeEx = {2000.0, 0.0};
    probeOf(axis)->setProbeConfig(cfg);
    probeOf(axis)->setDirtyFlag();
    std::uint64_t id = 0;
    ASSERT_EQ(start("Drv", 0, id), 0x100000u) << lastDiag(axis) << traced();
  }
  // Virtual so that ControlMeasuredLongName can run the same set-up with a name that does not fit
  // into a string without memory of its own.
  virtual std::string signalName() const { return "test/signal"; }
  // An edge latched at time t (seconds of the fieldbus clock).
  void latch(double t, std::uint16_t count) {
    unit.values[0].positiveLatchCount = count;
    unit.values[0].positiveEdgeValue = t - std::floor(t);
  }
  IObj* axis = nullptr;
};

TEST_F(ControlMeasured, TheStartUpWaitsForAFullRingAndEdgesAreInterpolated) {
  const int cycles = cycleUntilStatus(axis, dprobe::STATUS_ACTIVE);
  // At least 128 cycles pass before the probe becomes active. An edge reported earlier could lie
  // before the oldest recorded sample.
  EXPECT_GE(cycles, 128) << "the ring must be full first";
  EXPECT_EQ(unit.ext.measuredSignal, 2) << "the drive latches the time";
  EXPECT_EQ(unit.ext.expectationWindow, 0);
  // The flags are cleared here so that the check at the end speaks for the evaluation of the edges
  // and not for the start-up.
  std::feclearexcept(FE_ALL_EXCEPT);
  struct Edge {
    const char* what;
    double age;  // seconds before the newest sample, before the dead time
  } edges[] = {{"between two samples", 0.0105}, {"on the newest sample", 2e-6}, {"deep in the ring", 0.1003}};
  std::uint16_t count = 0;
  double previous = 0.0;
  for (const Edge& e : edges) {
    // The next cycle's newest sample is at now + 0.001.
    const double t = unit.now + 0.001 - e.age;
    latch(t, ++count);
    cycle(axis);
    const data::ActualProbeValueT v = value(axis);
    // The signal is 100 times the time since 1000 s, so the expected value follows directly from
    // the time of the edge less the dead time of 2e-6 s. Linear interpolation gives it exactly
    // except for rounding.
    const double expected = 100.0 * (t - 2e-6 - 1000.0);
    EXPECT_NEAR(v.values[0], expected, 1e-7) << e.what << ": control dead time applied";
    EXPECT_EQ(v.info[1], count) << e.what;
    // The first edge has no predecessor, so a difference can be checked from the second one on.
    if (count > 1) {
      EXPECT_NEAR(v.values[2], expected - previous, 1e-7) << e.what << ": positive-to-positive difference";
    }
    previous = expected;
  }
  EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << "no flag in the evaluation";
}

TEST_F(ControlMeasured, AnEdgeOlderThanTheRingFailsAndShutsTheProbeDown) {
  ASSERT_GT(cycleUntilStatus(axis, dprobe::STATUS_ACTIVE), 0) << lastDiag(axis);
  // 0.2 s back is older than the samples the ring still holds: the deepest edge that works in the
  // test above is 0.1003 s old. The value cannot be worked out, so the evaluation has to fail
  // instead of taking some other sample.
  latch(unit.now - 0.2, 1);
  cycle(axis);
  EXPECT_NE(lastDiag(axis).find("Calculate signal error, Fine time"), std::string::npos) << lastDiag(axis);
  EXPECT_TRUE(trace.contains("Latched time should be in range of"));
  // The failed evaluation raised the axis' error level, in which a cycle
  // does nothing else; the requested shutdown still disarms the drive.
  EXPECT_NE(axis->getErrLevel()->load(), ErrLevel::NONE);
  // One more cycle, in which the shutdown runs although the axis is in error; the disarm has to be
  // the last call the drive sees.
  cycle(axis);
  EXPECT_EQ(status(value(axis)), dprobe::STATUS_ERROR) << "the shutdown after the error ended";
  EXPECT_EQ(unit.calls.back(), "disable0");
}

TEST_F(ControlMeasured, AWindowChangeIsTakenOverAtTheNextCycleWithoutDriveCalls) {
  ASSERT_GT(cycleUntilStatus(axis, dprobe::STATUS_ACTIVE), 0);
  const std::size_t before = unit.calls.size();
  auto p = probeOf(axis);
  // Window far below the signal: the next edge is not accepted.
  ASSERT_EQ(MOV_KERNEL_SetProbeExptWindow(nullptr, "Drv", 0, true, -20.0, -10.0), 0x100000u);
  EXPECT_TRUE(p->getDirtyFlag());
  // The edge lies 5 ms before the next sample, so it would count without the window. The change is
  // taken over before the edge is judged, because both happen in the same cycle.
  latch(unit.now + 0.001 - 0.005, 1);
  cycle(axis);
  EXPECT_FALSE(p->getDirtyFlag()) << "taken over in this cycle";
  EXPECT_EQ(value(axis).info[1], 0u) << "outside the new window";
  // The drive measures only the time here and knows nothing of the window, so no call may go out
  // to it.
  EXPECT_EQ(unit.calls.size(), before) << "control-measured: the window is evaluated here only";
}

// Values stored as a node stores them, taken over by the running
// measurement: a window limit that is NaN makes its order check raise the
// invalid flag in the cycle, so the nodes refuse it; a dead time that is not
// finite is refused by the probe command itself with a diagnosis.
class ControlMeasuredChange : public ControlMeasured {
 protected:
  // Reads the whole record, changes it and stores it back marked, the way a configuration node
  // does. The checks of the nodes and of the data table are left out on purpose, so that a value
  // reaches the cycle which those would refuse.
  void store(const std::function<void(ProbeCfgData&)>& change) {
    auto p = probeOf(axis);
    ProbeCfgData c;
    p->getProbeConfig(c);
    change(c);
    p->setProbeConfig(c);
    p->setDirtyFlag();
  }
};

TEST_F(ControlMeasuredChange, ANaNWindowLimitRaisesTheInvalidFlagInTheCycle) {
  ASSERT_GT(cycleUntilStatus(axis, dprobe::STATUS_ACTIVE), 0) << lastDiag(axis);
  // The start is a number and the end is not. Comparing the two is what raises the flag, and the
  // kernel turns that into a severe axis error.
  store([](ProbeCfgData& c) { c.exptWindow = {true, 0.0, std::numeric_limits<double>::quiet_NaN()}; });
  cycle(axis);
  EXPECT_NE(lastDiag(axis).find("FPU error"), std::string::npos) << lastDiag(axis);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
}

TEST_F(ControlMeasuredChange, ANonFiniteDeadTimeIsRefusedWithoutAFlag) {
  ASSERT_GT(cycleUntilStatus(axis, dprobe::STATUS_ACTIVE), 0) << lastDiag(axis);
  store([](ProbeCfgData& c) { c.deadTimeEx.pos = std::numeric_limits<double>::infinity(); });
  cycle(axis);
  EXPECT_NE(lastDiag(axis).find("Dead time ex positive compensate convert to SI error"), std::string::npos)
      << lastDiag(axis);
  // Infinity can be compared without raising a flag, so the command itself finds the value and
  // reports it. The axis gets the command's diagnosis and no severe error.
  EXPECT_EQ(lastDiag(axis).find("FPU error"), std::string::npos) << lastDiag(axis);
  EXPECT_NE(axis->getErrLevel()->load(), ErrLevel::SEVERE);
}

// A signal whose name is longer than a text holds without memory of its
// own, so that every copy of the record allocates unless it reuses one.
class ControlMeasuredLongName : public ControlMeasured {
 protected:
  // Long enough that a std::string needs the heap for it. With a short name a copied record would
  // cost nothing, and the test below could not notice an additional copy in the cycle.
  std::string signalName() const override { return "test/signal/of/the/control-measured/probe"; }
};

// Writers replace the probe's record while measurements run: the cycle
// takes each change over into a record of its own, and a measuring cycle
// that takes no change over allocates and frees nothing; the records
// replaced go on the writers' side.
TEST_F(ControlMeasuredLongName, TheCycleTakesChangedRecordsOverAndAMeasuringCycleAllocatesNothing) {
  // A writer thread changes the configuration while this thread runs the cycles. Two things are
  // shown: the changes arrive while the measurement goes on, and a cycle without a change neither
  // allocates nor frees.
  ASSERT_GT(cycleUntilStatus(axis, dprobe::STATUS_ACTIVE), 0) << lastDiag(axis);
  auto p = probeOf(axis);
  constexpr int kWrites = 500;
  constexpr int kCycles = 100000;  // a bound only: the cycles run until the writer is through
  std::atomic<bool> go{false};
  std::atomic<bool> cyclesEnded{false};
  std::atomic<int> written{0};
  // The writer starts only when `go` is set, so it does not run before the counters and the lambda
  // below are ready.
  std::thread writer([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kWrites; ++i) {
      (void)MOV_KERNEL_SetProbeExptWindow(nullptr, "Drv", 0, true, -1e6 - (i % 2), 1e6);
      // Counted after the write, so that the loop over the cycles ends only when the last change
      // has been stored.
      written.fetch_add(1);
      // Every other record waits until a cycle took it over, so that the
      // cycle meets replaced records however the threads are scheduled.
      while (i % 2 == 0 && p->getDirtyFlag() && !cyclesEnded.load()) std::this_thread::yield();
    }
  });
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
  int changedCycles = 0;
  bool counting = false;
  // One cycle; the preparation before it is not the cycle. Counted once the
  // writer is through: a cycle that takes a change over may allocate.
  const auto countedCycle = [&] {
    unit.now += 0.001;
    unit.signal = 100.0 * (unit.now - 1000.0);
    prepare(axis);
    // Looked at after the preparation and before the cycle: a flag set here means that this cycle
    // has a change to take over.
    if (p->getDirtyFlag()) ++changedCycles;
    // Allocations and frees are counted for this thread alone, so the writer's own memory does not
    // disturb the figures. Both counters are read before and after the cycle, and the difference
    // is added only while `counting` is on.
    const std::uint64_t a0 = testing_support::threadAllocationCount();
    const std::uint64_t f0 = testing_support::threadFreeCount();
    kernel->system.getExecute()->singleCycle();
    if (counting) {
      allocations += testing_support::threadAllocationCount() - a0;
      frees += testing_support::threadFreeCount() - f0;
    }
  };
  go.store(true);
  for (int i = 0; i < kCycles && written.load() < kWrites; ++i) countedCycle();
  // Releases the writer from its wait for a takeover in case the cycles ended at their bound;
  // without it the join below could wait for ever.
  cyclesEnded.store(true);
  writer.join();
  EXPECT_EQ(written.load(), kWrites);
  // The last write may have come after the last cycle of the loop. This cycle takes it over, so
  // the counted ones that follow have nothing left to change.
  countedCycle();  // takes the last record over
  EXPECT_FALSE(p->getDirtyFlag());
  EXPECT_GT(changedCycles, 1) << "the cycle read records the writer replaced";
  counting = true;
  for (int i = 0; i < 10; ++i) countedCycle();  // measuring cycles after the last change
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
  EXPECT_EQ(status(value(axis)), dprobe::STATUS_ACTIVE) << lastDiag(axis);
}

TEST_F(ProbeKernelTest, AbortDisarmsWhileTheDriveAnswersBusyThenSetsIdle) {
  IObj* axis = probeAxis("Drv");
  std::uint64_t id = 0;
  // Nothing armed: the abort finishes at once without calling the drive.
  ASSERT_EQ(start("Drv", 1, id, true), 0x100000u) << lastDiag(axis);
  cycle(axis);
  cycle(axis);
  EXPECT_TRUE(unit.calls.empty());
  EXPECT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));

  // A probe left in its error status is disarmed.
  data::ActualProbeValueT v;
  v.info[4] = dprobe::STATUS_ERROR;
  // The status is written into the axis data directly. The abort decides by it whether there is
  // something to disarm, so no measurement is needed first.
  axis->toIObjAxs()->getData()->getProbeValue(cmd::probe::probe2)->setValue(v);
  // Two busy answers and the final one: three cycles, three calls of "disable1", and the status
  // shows configuration until the third.
  unit.busyLeft = 2;
  ASSERT_EQ(start("Drv", 1, id, true), 0x100000u);
  cycle(axis);
  EXPECT_EQ(status(value(axis, 1)), dprobe::STATUS_CONFIG);
  cycle(axis);
  EXPECT_EQ(status(value(axis, 1)), dprobe::STATUS_CONFIG);
  cycle(axis);
  EXPECT_EQ(status(value(axis, 1)), dprobe::STATUS_IDLE);
  EXPECT_EQ(unit.count("disable1"), 3);
  EXPECT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));

  // A drive error on the disarm: status error.
  axis->toIObjAxs()->getData()->getProbeValue(cmd::probe::probe2)->setValue(v);
  unit.statusResult = -7;
  ASSERT_EQ(start("Drv", 1, id, true), 0x100000u);
  cycle(axis);
  EXPECT_EQ(status(value(axis, 1)), dprobe::STATUS_ERROR);
}

// The abort takes the drive by the pair of axis types as the probe does. A
// probe axis with an adapter counts as real whether or not a profile is
// connected; the drive then chosen must give one. A real probe axis with a
// virtual trigger axis is refused with its diagnosis, sent once more when
// the preparation fails; with a real trigger axis the source's probe unit
// is disarmed.
TEST_F(ProbeKernelTest, AbortChoosesTheDriveByThePairOfAxisTypes) {
  // One axis per refusal: a refused preparation leaves its axis in error.
  probeAxis("Drv", {"Drv2", "SimV", "SimW"});
  // Each refusal has an axis of its own, and "SimW" serves twice: as the virtual trigger of the
  // refused real axis, and later as the probe axis whose source is real.
  IObj* real = kernel->motionSys.getMotionObject("Drv2");
  IObj* sim = kernel->motionSys.getMotionObject("SimV");
  IObj* triggered = kernel->motionSys.getMotionObject("SimW");
  // The text the kernel traces for the refused values contains the result code, which differs
  // between the two cases; the command adds a diagnosis of its own only in the second.
  struct Refusal {
    IObj* target;
    const char* name;
    const char* source;
    const char* kernelText;  // the kernel's trace of the refused values
    const char* diagnosis;   // null: none of the command's
  } const refusals[] = {
      {sim, "SimV", "", "onSetCmdValues failed during setCmdValues. Error 0xf0110011", nullptr},
      {real, "Drv2", "SimW", "onSetCmdValues failed during setCmdValues. Error 0xf011001c",
       "Invalid axis type, main axis: AXIS_REAL, trigger axis: AXIS_VIRTUAL ."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    ProbeCfgData cfg;
    // An empty source means that the probe axis itself is the drive. For the virtual axis in the
    // first row there is none.
    cfg.signal.source = r.source;
    cfg.signal.sourceInfo = "probe1";
    probeOf(r.target)->setProbeConfig(cfg);
    r.target->getDiagnosis()->clear();
    std::uint64_t id = 0;
    EXPECT_NE(start(r.name, 0, id, true), 0x100000u);
    EXPECT_TRUE(kernelTrace.contains(r.kernelText));
    if (r.diagnosis != nullptr) {
      EXPECT_NE(lastDiag(r.target).find(r.diagnosis), std::string::npos) << lastDiag(r.target);
      int sent = 0;
      // The same diagnosis is counted in the kernel's lines, limited to those with the address of
      // this axis, so lines of other axes with a similar text do not count.
      for (const auto& l : kernelTrace.lines()) {
        if (l.text.find("uri=motion/axs/Drv2") != std::string::npos && l.text.find(r.diagnosis) != std::string::npos)
          ++sent;
      }
      EXPECT_EQ(sent, 2) << "set and sent, then sent once more";
    }
  }
  EXPECT_TRUE(unit.calls.empty()) << "no drive call from a refused preparation";

  ProbeCfgData cfg;
  // The probe axis is virtual and its source is the second probe of a real drive. The abort has to
  // go to that drive's probe, so the call to expect is "disable1" although the command was sent
  // for index 0.
  cfg.signal.source = "Drv";
  cfg.signal.sourceInfo = "probe2";
  probeOf(triggered)->setProbeConfig(cfg);
  data::ActualProbeValueT v;
  v.info[4] = dprobe::STATUS_ERROR;
  // Without a status that says something is active, the abort would finish without a call, as the
  // previous test shows.
  triggered->toIObjAxs()->getData()->getProbeValue(cmd::probe::probe1)->setValue(v);
  std::uint64_t id = 0;
  ASSERT_EQ(start("SimW", 0, id, true), 0x100000u) << lastDiag(triggered);
  EXPECT_FALSE(trace.contains("trigger source from")) << "only a virtual probe axis is traced";
  cycle(triggered);
  EXPECT_EQ(unit.count("disable1"), 1) << "the source's second probe unit";
  EXPECT_EQ(status(value(triggered)), dprobe::STATUS_IDLE);
  EXPECT_EQ(cmdState(triggered, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
}

TEST_F(ProbeKernelTest, PreparationRefusalsLeaveTheDriveUntouched) {
  // Each case changes one thing in an otherwise valid configuration and names the text it has to
  // lead to. No case may reach the drive, which is checked once at the end for all of them.
  IObj* axis = probeAxis("Drv", {"Drv2", "SimV"});
  IObj* sim = kernel->motionSys.getMotionObject("SimV");
  // Some refusals show in the diagnosis and some only in the trace, so the text of a row is looked
  // for in both places.
  struct Case {
    const char* what;
    const char* axis;
    std::int32_t index;
    std::function<void(ProbeCfgData&)> change;
    const char* diagnosis;  // or trace
  } cases[] = {
      {"probe index outside the probes", "Drv", 5, [](ProbeCfgData&) {},
       "Probe Manager can't find probe cfg according to probe name"},
      {"window start above end on a linear axis", "Drv", 0,
       [](ProbeCfgData& c) { c.exptWindow = {true, 2.0, 1.0}; },
       "Expected window start 2.000 should lower than window end 1.000 in linear axis"},
      {"unknown signal source", "Drv", 0, [](ProbeCfgData& c) { c.signal.source = "IO"; },
       "Can't find probe signal source IO"},
      {"encoder of a source axis with a profile", "Drv", 0,
       [](ProbeCfgData& c) {
         c.signal.source = "Drv2";
         c.signal.sourceInfo = "probe2";
       },
       "Invalid signal type: ENCODER_1"},
      {"source info that names no probe", "Drv", 0,
       [](ProbeCfgData& c) {
         c.signal.source = "Drv2";
         c.signal.sourceInfo = "probe3";
       },
       "Invalid probe sourceInfo: probe3"},
      {"shot type undefined", "Drv", 0, [](ProbeCfgData& c) { c.signal.shotType = dprobe::SHOT_UNDEFINE; },
       "Invalid probe shot type given: UNDEFINE"},
      {"internal data without a name", "Drv", 0,
       [](ProbeCfgData& c) { c.signal.select = dprobe::MOTION_INTERNAL_DATA; },
       "Invalid probe selectInfo, can't be empty."},
      {"internal data that does not exist", "Drv", 0,
       [](ProbeCfgData& c) {
         c.signal.select = dprobe::MOTION_INTERNAL_DATA;
         c.signal.selectInfo = "no/such/value";
       },
       "Data not exist of address no/such/value"},
      {"dead time not finite", "Drv", 0,
       [](ProbeCfgData& c) { c.deadTime.pos = std::numeric_limits<double>::infinity(); },
       "Dead time positive compensate convert to SI error"},
      {"axis without profile and without source", "SimV", 0, [](ProbeCfgData&) {},
       "Invalid axis type, main axis: AXIS_VIRTUAL, trigger axis: UNDEFINE ."},
      // Last: the failed conversion raises the axis's error level.
      {"signal undefined: its window has no unit", "Drv", 0,
       [](ProbeCfgData& c) { c.signal.select = dprobe::SIGNAL_UNDEFINE; },
       "Convert expect window value to SI is error."},
  };
  for (const Case& c : cases) {
    IObj* target = std::string(c.axis) == "SimV" ? sim : axis;
    ProbeCfgData cfg;
    // One enabled edge is part of a valid configuration. It is set before the row's change, so
    // that the refusal comes from the change.
    cfg.edge.posEdge = true;
    c.change(cfg);
    probeOf(target)->setProbeConfig(cfg);
    probeOf(target)->setDirtyFlag();
    // Cleared for each case, so that a text left by an earlier refusal cannot satisfy this one.
    target->getDiagnosis()->clear();
    std::uint64_t id = 0;
    EXPECT_NE(start(c.axis, c.index, id), 0x100000u) << c.what;
    const std::string seen = target->getDiagnosis()->getDescription();
    EXPECT_TRUE(seen.find(c.diagnosis) != std::string::npos || trace.contains(c.diagnosis))
        << c.what << ": " << seen;
  }
  EXPECT_TRUE(unit.calls.empty()) << "no drive call from a refused preparation";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::LIGHT) << "the refused window conversion";
}

TEST_F(ProbeKernelTest, DataTableEntriesChangeTheNamedProbe) {
  IObj* axis = probeAxis("Drv");
  MotionDataIfAxsT* t = motion::core::test_access::motionDataIf(motionData)->axs;
  // The entries in the table are compared with the exported functions by address. After that the
  // functions are called directly, with null for the handle.
  EXPECT_EQ(t->setProbeExptWindow, reinterpret_cast<void*>(&MOV_KERNEL_SetProbeExptWindow));
  EXPECT_EQ(t->setProbeDeadTime, reinterpret_cast<void*>(&MOV_KERNEL_SetProbeDeadTime));
  EXPECT_EQ(t->setProbeDeadTimeEx, reinterpret_cast<void*>(&MOV_KERNEL_SetProbeDeadTimeEx));
  auto p2 = probeOf(axis, "probe2");
  // The values are the ones the probe already has. The call succeeds, but the probe is not marked,
  // so a running measurement has nothing to take over.
  EXPECT_EQ(MOV_KERNEL_SetProbeDeadTime(nullptr, "Drv", 1, 0.0, 0.0), 0x100000u) << "equal values: success";
  EXPECT_FALSE(p2->getDirtyFlag());
  EXPECT_EQ(MOV_KERNEL_SetProbeDeadTimeEx(nullptr, "Drv", 1, 5.0, 6.0), 0x100000u);
  ProbeCfgData cfg;
  p2->getProbeConfig(cfg);
  EXPECT_EQ(cfg.deadTimeEx.neg, 6.0);
  EXPECT_TRUE(p2->getDirtyFlag());
  // Index 1 addressed the second probe. The first one must not have been marked by it.
  EXPECT_FALSE(probeOf(axis, "probe1")->getDirtyFlag());
  EXPECT_EQ(MOV_KERNEL_SetProbeExptWindow(nullptr, "Drv", 2, true, 0.0, 1.0), 0xF010000Eu) << "no probe of that index";
  // A NaN limit is refused (the cycle's order check would raise a flag);
  // any other value is stored unchecked.
  p2->clearDirtyFlag();
  // A NaN in either limit is refused and leaves the probe unmarked. An infinite limit or a start
  // above the end is stored: the next call puts 3.0 and minus infinity in, and the order is judged
  // by the probe command.
  EXPECT_EQ(MOV_KERNEL_SetProbeExptWindow(nullptr, "Drv", 1, true, 0.0, std::nan("")), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_SetProbeExptWindow(nullptr, "Drv", 1, true, std::nan(""), 1.0), 0xF010000Cu);
  EXPECT_FALSE(p2->getDirtyFlag());
  EXPECT_EQ(MOV_KERNEL_SetProbeExptWindow(nullptr, "Drv", 1, true, 3.0, -INFINITY), 0x100000u);
  p2->getProbeConfig(cfg);
  EXPECT_EQ(cfg.exptWindow.start, 3.0);
  EXPECT_TRUE(std::isinf(cfg.exptWindow.end));
  EXPECT_EQ(MOV_KERNEL_SetProbeDeadTime(nullptr, "Nope", 0, 1.0, 1.0), 0xF010000Du);
  EXPECT_EQ(MOV_KERNEL_SetProbeDeadTime(nullptr, nullptr, 0, 1.0, 1.0), 0xF010000Cu);
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_EQ(t->setProbeDeadTimeEx, nullptr) << "stop clears the slots";
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
namespace dl = comm::datalayer;
using motion::drivecmd::probe::ProbeCfgData;
namespace dprobe = motion::drivecmd::probe;

// The library's own provider on a real broker in this process, with the
// kernel's provider helper for the diagnosis answers.
class ProbeNodesTest : public DriveCmdKernelTest {
 protected:
  void SetUp() override {
    DriveCmdKernelTest::SetUp();
    // Writes the built schema files over the placeholders of the same name; files the placeholders
    // lack are added too.
    for (const auto& f : std::filesystem::directory_iterator(testing_support::buildPath(DRVCMD_BFBS_DIR))) {
      std::filesystem::copy_file(f.path(), dir / "bfbs" / f.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    auto* factory = kernel->system.getObjFactory();
    factory->unregisterObj(provider_new::PROVIDER_HELPER_T_ID, ObjFactoryType::HELPER);
    std::unique_ptr<IAmCreatable> helper = std::make_unique<provider_new::ProviderHelperT>();
    ASSERT_EQ(factory->registerObj(helper, ObjFactoryType::HELPER), 0x150000u);
    // Port 0 for both ends, so that tests running at the same time do not claim the same port, and
    // no waiting times at the start of the broker.
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    // Configuration files written by the save test land below the test's own folder and disappear
    // with it.
    testing_support::setPersistenceFolder((dir / "dl").string(), (dir / "shared").string());
    std::filesystem::create_directories(dir / "shared");
    dlSystem = std::make_unique<dl::DatalayerSystem>((dir / "dl").string(), options);
    dlSystem->start(true);
    ASSERT_NE(dlSystem->factory(), nullptr);
    cmp->setDataLayerFactory(dlSystem->factory());
    // The helper is optional for the component, so it is handed in only if the system offers one;
    // the test of the probe files insists on it.
    if (dlSystem->persistenceHelper() != nullptr) cmp->setPersistenceHelper(dlSystem->persistenceHelper()->getCInterface());
    ASSERT_EQ(cmp->start(), 0) << traced();
    client.reset(dlSystem->factory()->createClient(motion::drivecmd::provider::CLIENT_ENDPOINT));
    ASSERT_NE(client, nullptr);
    // The axis comes after the start, so that it gets the probe configuration whose creator the
    // start registered.
    axis = runAxis("X1");
    ASSERT_NE(axis, nullptr);
  }
  // The client goes first, then the component with its provider, and the broker last. The base
  // class calls stop on the component once more, which a stopped component accepts.
  void TearDown() override {
    client.reset();
    if (cmp) {
      cmp->stop();
      // The services go with the data-layer system, as the host withdraws them.
      cmp->setDataLayerFactory(nullptr);
      cmp->setPersistenceHelper(nullptr);
    }
    if (dlSystem) dlSystem->stop(false);
    dlSystem.reset();
    DriveCmdKernelTest::TearDown();
  }
  // Builds the address of a node below one probe. An empty rest is the probe's own node.
  static std::string at(const std::string& rest, const char* probe = "probe1") {
    return std::string("motion/axs/X1/cfg/functions/probe/") + probe + rest;
  }
  std::shared_ptr<dprobe::IProbe> probe(const char* name = "probe1") {
    return dprobe::probeManagerOf(axis)->findProbe(name);
  }
  ProbeCfgData cfgOf(const char* name = "probe1") {
    ProbeCfgData c;
    probe(name)->getProbeConfig(c);
    return c;
  }
  // Writes a status into the axis data as if a measurement were in that state. The nodes decide by
  // it whether a parameter may still be changed, so no probe command is needed.
  void setStatus(std::uint32_t status, int index = 0) {
    data::ActualProbeValueT v;
    v.info[4] = status;
    axis->toIObjAxs()->getData()->getProbeValue(static_cast<cmd::probe::ProbeIndex>(index))->setValue(v);
  }
  std::unique_ptr<dl::DatalayerSystem> dlSystem;
  std::unique_ptr<dl::IClient> client;
  IObj* axis = nullptr;
};

// Each row is read, written and read again through the data layer, and the probe's own record is
// checked in between. That way a node that answered from its own memory, without storing anything,
// would be found.
TEST_F(ProbeNodesTest, EverySimpleParameterReadsItsDefaultAndTakesAWrite) {
  // `stored` looks at the one field the node stands for; a write that went to a neighbouring field
  // would not satisfy it.
  struct Case {
    const char* node;
    dl::Variant initial;
    dl::Variant written;
    std::function<bool(const ProbeCfgData&)> stored;
  };
  auto v = [](auto x) {
    dl::Variant r;
    r.setValue(x);
    return r;
  };
  // The rows run in order on one probe. The last three use nodes that were written before, so
  // their initial values, 4.0 and 20.0, are the ones those earlier rows stored.
  const std::vector<Case> cases = {
      {"/dead-time/pos", v(0.0), v(1500.0), [](const ProbeCfgData& c) { return c.deadTime.pos == 1500.0; }},
      {"/dead-time/neg", v(0.0), v(20.0), [](const ProbeCfgData& c) { return c.deadTime.neg == 20.0; }},
      {"/edge/pos-edge", v(false), v(true), [](const ProbeCfgData& c) { return c.edge.posEdge; }},
      {"/edge/neg-edge", v(false), v(true), [](const ProbeCfgData& c) { return c.edge.negEdge; }},
      {"/edge/diff-type", v("DIFF_DISABLED"), v("DIFF_POS_TO_POS_EDGE"),
       [](const ProbeCfgData& c) { return c.edge.diffType == dprobe::DIFF_POS_TO_POS_EDGE; }},
      {"/expt-window/enable", v(false), v(true), [](const ProbeCfgData& c) { return c.exptWindow.enable; }},
      {"/expt-window/start", v(0.0), v(-2.5), [](const ProbeCfgData& c) { return c.exptWindow.start == -2.5; }},
      {"/expt-window/end", v(0.0), v(4.0), [](const ProbeCfgData& c) { return c.exptWindow.end == 4.0; }},
      {"/marker-failure/enable", v(false), v(true), [](const ProbeCfgData& c) { return c.markerFailure.enable; }},
      {"/marker-failure/max-num", v(std::int32_t{0}), v(std::int32_t{7}),
       [](const ProbeCfgData& c) { return c.markerFailure.maxNum == 7; }},
      {"/signal/select", v("ENCODER_1"), v("FINE_TIME"),
       [](const ProbeCfgData& c) { return c.signal.select == dprobe::FINE_TIME; }},
      {"/signal/shot-type", v("SINGLE_SHOT"), v("CONTINUOUS"),
       [](const ProbeCfgData& c) { return c.signal.shotType == dprobe::CONTINUOUS; }},
      {"/signal/source", v(""), v("X2"), [](const ProbeCfgData& c) { return c.signal.source == "X2"; }},
      {"/signal/source-info", v(""), v("probe2"), [](const ProbeCfgData& c) { return c.signal.sourceInfo == "probe2"; }},
      {"/signal/select-info", v(""), v("a/b"), [](const ProbeCfgData& c) { return c.signal.selectInfo == "a/b"; }},
      {"/interp-type", v("LINEAR"), v("LINEAR"), [](const ProbeCfgData& c) { return c.interpType == dprobe::LINEAR; }},
      {"/dead-time-ex/pos", v(0.0), v(3.0), [](const ProbeCfgData& c) { return c.deadTimeEx.pos == 3.0; }},
      {"/dead-time-ex/neg", v(0.0), v(4.0), [](const ProbeCfgData& c) { return c.deadTimeEx.neg == 4.0; }},
      // The range is the probe command's to check when it applies it.
      {"/dead-time-ex/neg", v(4.0), v(-2.0), [](const ProbeCfgData& c) { return c.deadTimeEx.neg == -2.0; }},
      {"/dead-time/neg", v(20.0), v(-std::numeric_limits<double>::infinity()),
       [](const ProbeCfgData& c) { return std::isinf(c.deadTime.neg); }},
      {"/expt-window/end", v(4.0), v(std::numeric_limits<double>::infinity()),
       [](const ProbeCfgData& c) { return std::isinf(c.exptWindow.end); }},
  };
  for (const Case& c : cases) {
    dl::Variant read;
    ASSERT_EQ(client->readSync(at(c.node), &read, ""), dl::DL_OK) << c.node;
    EXPECT_TRUE(read == c.initial) << c.node;
    // Cleared before the write, so that the mark found afterwards comes from this write. Even
    // "/interp-type", written with the value it already has, must leave the probe marked.
    probe()->clearDirtyFlag();
    // A copy, because the client hands the answer back in the variant that was passed; the
    // original is needed for the comparison at the end.
    dl::Variant w = c.written;
    ASSERT_EQ(client->writeSync(at(c.node), &w, ""), dl::DL_OK) << c.node;
    EXPECT_TRUE(c.stored(cfgOf())) << c.node;
    EXPECT_TRUE(probe()->getDirtyFlag()) << c.node << ": the running command takes it over";
    ASSERT_EQ(client->readSync(at(c.node), &read, ""), dl::DL_OK);
    EXPECT_TRUE(read == c.written) << c.node;
  }
  // The rows wrote to probe1 only.
  EXPECT_EQ(cfgOf("probe2").deadTime.pos, 0.0) << "the other probe is untouched";
}

TEST_F(ProbeNodesTest, BadWritesAreRefusedAndLeaveTheProbeAsItWas) {
  auto v = [](auto x) {
    dl::Variant r;
    r.setValue(x);
    return r;
  };
  // Each row gives the address, the value and the result the client must see. The results separate
  // a wrong type, a value that cannot be used, a text that is too long and an address that leads
  // nowhere.
  struct Case {
    const char* what;
    std::string address;
    dl::Variant value;
    dl::DlResult result;
  } cases[] = {
      {"int32 to a double node", at("/dead-time/pos"), v(std::int32_t{5}), dl::DL_TYPE_MISMATCH},
      {"double to a string node", at("/signal/source"), v(1.0), dl::DL_TYPE_MISMATCH},
      {"NaN window start", at("/expt-window/start"), v(std::numeric_limits<double>::quiet_NaN()),
       dl::DL_INVALID_VALUE},
      {"NaN window end", at("/expt-window/end"), v(std::numeric_limits<double>::quiet_NaN()), dl::DL_INVALID_VALUE},
      {"NaN window start in the window group's table", at("/expt-window"), [] {
         // A value in the group's table has to pass the same check as one written to the single
         // node, so the NaN is refused on this road too.
         flatbuffers::FlatBufferBuilder b;
         b.Finish(motion::drivecmd::fbtypes::CreateAxsCfgProbeExpectWindowData(
             b, true, std::numeric_limits<double>::quiet_NaN(), 1.0));
         dl::Variant r;
         r.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
         return r;
       }(), dl::DL_INVALID_VALUE},
      {"int32 to a group table", at("/edge"), v(std::int32_t{1}), dl::DL_TYPE_MISMATCH},
      {"a text beyond what a probe keeps", at("/signal/source-info"), v(std::string(5000, 'i')),
       dl::DL_RESOURCE_UNAVAILABLE},
      {"a table that fails the verifier", at(""), [] {
         dl::Variant r;
         // Read as an offset, the first four bytes are 0x7FFFFFFF, far outside the 16 bytes, so
         // the verifier refuses the table before a field is read.
         const std::uint8_t junk[16] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
         r.setFlatbuffers(junk, sizeof junk);
         return r;
       }(), dl::DL_INVALID_VALUE},
      {"unknown probe", at("/dead-time/pos", "probe3"), v(1.0), dl::DL_INVALID_ADDRESS},
      {"unknown axis", "motion/axs/Nope/cfg/functions/probe/probe1/dead-time/pos", v(1.0), dl::DL_INVALID_ADDRESS},
  };
  probe()->clearDirtyFlag();
  for (Case& c : cases) {
    EXPECT_EQ(client->writeSync(c.address, &c.value, ""), c.result) << c.what;
  }
  // The checks come after all writes: together they must have left the record as it was and the
  // probe unmarked.
  const ProbeCfgData now = cfgOf();
  const ProbeCfgData fresh;
  EXPECT_EQ(now.deadTime.neg, fresh.deadTime.neg);
  EXPECT_EQ(now.exptWindow.start, 0.0);
  EXPECT_EQ(now.exptWindow.end, 0.0);
  EXPECT_TRUE(now.signal.sourceInfo.empty());
  EXPECT_FALSE(probe()->getDirtyFlag()) << "no refused write marks the probe";
}

// The longest probe text is the host's setting: at it a text is kept, one
// byte beyond is refused as a full resource and the kept text stays.
TEST_F(ProbeNodesTest, TheLongestProbeTextIsASetting) {
  namespace pv = motion::drivecmd::provider;
  std::atomic<std::size_t>& bound = pv::probeTextBound();
  ASSERT_EQ(bound.load(), pv::DEFAULT_PROBE_TEXT_BOUND);
  // The bound is a setting of the whole process. It is made small so that the limit can be tried
  // with short texts, and it is put back to its default further down.
  bound.store(8);
  struct Case {
    const char* leaf;
    std::size_t length;
    dl::DlResult result;
  } const cases[] = {
      {"/signal/source", 8, dl::DL_OK},         {"/signal/source", 9, dl::DL_RESOURCE_UNAVAILABLE},
      {"/signal/source-info", 8, dl::DL_OK},    {"/signal/source-info", 9, dl::DL_RESOURCE_UNAVAILABLE},
      {"/signal/select-info", 8, dl::DL_OK},    {"/signal/select-info", 9, dl::DL_RESOURCE_UNAVAILABLE},
  };
  for (const Case& c : cases) {
    dl::Variant value;
    // A text of exactly the bound is kept, and one byte more is refused. The refused write comes
    // right after the accepted one on the same node, so the final check shows that the kept text
    // survived.
    value.setValue(std::string(c.length, 'x'));
    EXPECT_EQ(client->writeSync(at(c.leaf), &value, ""), c.result) << c.leaf << " " << c.length;
  }
  // Below the texts the probe keeps, only a write that changes a text is
  // held to the bound; the kept texts refuse no other write.
  bound.store(4);
  dl::Variant deadTime;
  deadTime.setValue(2.5);
  EXPECT_EQ(client->writeSync(at("/dead-time/pos"), &deadTime, ""), dl::DL_OK);
  dl::Variant same;
  same.setValue(std::string(8, 'x'));
  EXPECT_EQ(client->writeSync(at("/signal/source"), &same, ""), dl::DL_OK) << "the kept text unchanged";
  dl::Variant longer;
  longer.setValue(std::string(5, 'y'));
  // Five characters are shorter than the eight the probe holds but above the bound. It is the new
  // text that is measured, so this write is refused.
  EXPECT_EQ(client->writeSync(at("/signal/source-info"), &longer, ""), dl::DL_RESOURCE_UNAVAILABLE);
  bound.store(pv::DEFAULT_PROBE_TEXT_BOUND);
  const ProbeCfgData now = cfgOf();
  EXPECT_DOUBLE_EQ(now.deadTime.pos, 2.5);
  EXPECT_EQ(now.signal.source, std::string(8, 'x'));
  EXPECT_EQ(now.signal.sourceInfo, std::string(8, 'x'));
  EXPECT_EQ(now.signal.selectInfo, std::string(8, 'x'));
}

// A write without a value is answered alike by every node family: the
// node's own "no data" answer, and the probe stays as it was.
// A single parameter's write reads, changes and stores the whole record. A
// writer of another thread (here the window writer the kernel's data
// interface uses) changes the record meanwhile: its change is never taken
// back by a node's store of the record it read before.
TEST_F(ProbeNodesTest, ASimpleWriteNeverTakesBackAConcurrentWritersChange) {
  // Two writers work on one record: this thread writes the dead time through its node, the other
  // one the window directly. If the node stored a record it had read before the window changed,
  // the window would jump back.
  std::shared_ptr<dprobe::IProbe> p = probe();
  constexpr int N = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> reverted{0};
  std::thread windows([&] {
    dprobe::ProbeCfgData now;
    for (int i = 1; i <= N; ++i) {
      p->setExptWindow({true, double(i), double(i) + 1.0});
      p->getProbeConfig(now);
      // The window's start only grows, from 1 to 3000. Reading a smaller value than the one just
      // set means that an older record was stored over it.
      if (now.exptWindow.start < double(i)) ++reverted;
    }
    done = true;
  });
  int writes = 0;
  // Ends when the other thread is through or after 2000 writes, whichever comes first. The number
  // of writes is also the last value written, which the final check uses.
  while (!done.load() && writes < 2000) {
    dl::Variant d;
    d.setValue(double(++writes));
    EXPECT_EQ(client->writeSync(at("/dead-time/pos"), &d, ""), dl::DL_OK);
  }
  windows.join();
  EXPECT_GT(writes, 0);
  EXPECT_EQ(reverted.load(), 0) << "a node's store took a window change back";
  const ProbeCfgData last = cfgOf();
  // Both last values have to be in the record, so neither writer lost its final change to the
  // other.
  EXPECT_EQ(last.exptWindow.start, double(N));
  EXPECT_EQ(last.deadTime.pos, double(writes));
}

TEST_F(ProbeNodesTest, AWriteWithoutAValueIsRefusedByEveryNodeFamily) {
  // One address for each family: both probes, one probe, a group, a number and a text. The variant
  // carries no value at all, which is different from a value of the wrong type.
  const std::string all = "motion/axs/X1/cfg/functions/probe";
  for (const std::string& address : {all, at(""), at("/edge"), at("/dead-time/pos"), at("/signal/source")}) {
    probe()->clearDirtyFlag();
    dl::Variant none;
    EXPECT_EQ(client->writeSync(address, &none, ""), dl::DL_INVALID_VALUE) << address;
    EXPECT_FALSE(probe()->getDirtyFlag()) << address;
  }
}

TEST_F(ProbeNodesTest, WhileMeasuringOnlyWindowAndDeadTimesChange) {
  // With the probe's status at active, a node has to decide whether its parameter may change
  // during a measurement.
  setStatus(dprobe::STATUS_ACTIVE);
  dl::Variant d;
  d.setValue(250.0);
  EXPECT_EQ(client->writeSync(at("/dead-time/pos"), &d, ""), dl::DL_OK);
  dl::Variant s;
  s.setValue("ENCODER_1");
  EXPECT_EQ(client->writeSync(at("/signal/select"), &s, ""), dl::DL_INVALID_VALUE) << "even the same value";
  // A whole-probe table that changes the source is refused; one that
  // changes only the window is taken.
  ProbeCfgData c = cfgOf();
  // The table is built from the probe's present values with one field changed, so the refusal can
  // be traced to that field alone.
  c.signal.source = "X2";
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeData> o;
  motion::drivecmd::provider::ProbeFlatBufferHelper::buildSingleProbeFB(b, c, o);
  b.Finish(o);
  dl::Variant table;
  table.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  // The whole table is refused, not just the field: the source is still empty afterwards.
  EXPECT_EQ(client->writeSync(at(""), &table, ""), dl::DL_INVALID_VALUE);
  EXPECT_TRUE(cfgOf().signal.source.empty());
  // The source goes back to what it was and only the window differs. The same node now takes the
  // table, so it compares the contents and does not refuse whole tables as such.
  c.signal.source.clear();
  c.exptWindow = {true, 1.0, 2.0};
  flatbuffers::FlatBufferBuilder b2;
  motion::drivecmd::provider::ProbeFlatBufferHelper::buildSingleProbeFB(b2, c, o);
  b2.Finish(o);
  table.setFlatbuffers(b2.GetBufferPointer(), b2.GetSize());
  EXPECT_EQ(client->writeSync(at(""), &table, ""), dl::DL_OK);
  EXPECT_EQ(cfgOf().exptWindow.end, 2.0);
  // The dead time written at the beginning was part of the record the table was built from, so it
  // is still there.
  EXPECT_EQ(cfgOf().deadTime.pos, 250.0);
  // Not measuring: anything goes.
  setStatus(dprobe::STATUS_IDLE);
  s.setValue("ENCODER_2");  // a write hands the answer back in its value
  EXPECT_EQ(client->writeSync(at("/signal/select"), &s, ""), dl::DL_OK);
  EXPECT_EQ(cfgOf().signal.select, dprobe::ENCODER_2);
}

TEST_F(ProbeNodesTest, TablesOfAGroupAProbeAndBothProbes) {
  // Group: only the edge changes.
  flatbuffers::FlatBufferBuilder b;
  // Writes one group of the second probe and reads it back at three levels: as the group, as part
  // of the probe and as part of both probes.
  b.Finish(motion::drivecmd::fbtypes::CreateAxsCfgProbeEdgeData(b, true, false,
                                                                motion::drivecmd::fbtypes::ProbeDiffType_DIFF_STANDARD_MODE));
  dl::Variant edge;
  edge.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  ASSERT_EQ(client->writeSync(at("/edge", "probe2"), &edge, ""), dl::DL_OK);
  EXPECT_TRUE(cfgOf("probe2").edge.posEdge);
  EXPECT_EQ(cfgOf("probe2").edge.diffType, dprobe::DIFF_STANDARD_MODE);
  dl::Variant read;
  ASSERT_EQ(client->readSync(at("/edge", "probe2"), &read, ""), dl::DL_OK);
  // The type is checked before the bytes are read as a table.
  ASSERT_EQ(read.getType(), dl::VariantType::FLATBUFFERS);
  const auto* e = flatbuffers::GetRoot<motion::drivecmd::fbtypes::AxsCfgProbeEdgeData>(read.getData());
  EXPECT_TRUE(e->posEdge());
  // Whole probe.
  ASSERT_EQ(client->readSync(at("", "probe2"), &read, ""), dl::DL_OK);
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(read.getData()), read.getSize());
  // The whole table is verified before its fields are followed, so a malformed answer fails here
  // and not with a wild read.
  ASSERT_TRUE(motion::drivecmd::fbtypes::VerifyAxsCfgProbeDataBuffer(verifier));
  const auto* p = motion::drivecmd::fbtypes::GetAxsCfgProbeData(read.getData());
  ASSERT_NE(p->edge(), nullptr);
  EXPECT_TRUE(p->edge()->posEdge());
  ASSERT_NE(p->signal(), nullptr);
  // The signal was not written, so it has to show its default. This proves that the probe's node
  // fills in the groups nobody has touched.
  EXPECT_EQ(p->signal()->select(), motion::drivecmd::fbtypes::ProbeSignalSelectType_ENCODER_1);
  // Both probes; a table with only probe2 leaves probe1's values.
  ASSERT_EQ(client->readSync("motion/axs/X1/cfg/functions/probe", &read, ""), dl::DL_OK);
  const auto* all = flatbuffers::GetRoot<motion::drivecmd::fbtypes::AxsCfgProbeAllData>(read.getData());
  ASSERT_NE(all->probe1(), nullptr);
  ASSERT_NE(all->probe2(), nullptr);
  EXPECT_TRUE(all->probe2()->edge()->posEdge());
}

TEST_F(ProbeNodesTest, EveryGroupTableAndBothProbesWriteAndReadBack) {
  using H = motion::drivecmd::provider::ProbeFlatBufferHelper;
  // A record in which every group differs from its default, so that a group lost on the way can be
  // noticed.
  ProbeCfgData want;
  want.signal = {dprobe::ACT_POS, dprobe::CONTINUOUS, "X9", "probe2", "sel/info"};
  want.exptWindow = {true, -1.5, 2.5};
  want.markerFailure = {true, 4};
  want.edge = {true, true, dprobe::DIFF_NEG_TO_NEG_EDGE};
  want.deadTime = {100.0, 200.0};
  want.deadTimeEx = {300.0, 400.0};
  // The builders differ in the table type they produce. Each lambda finishes its own builder, so
  // the loop can treat all groups alike.
  struct Group {
    const char* node;
    std::function<void(flatbuffers::FlatBufferBuilder&)> build;
  } groups[] = {
      {"/signal", [&](flatbuffers::FlatBufferBuilder& b) { flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeSignalData> o; H::buildProbeSignalFB(b, want.signal, o); b.Finish(o); }},
      {"/expt-window", [&](flatbuffers::FlatBufferBuilder& b) { flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeExpectWindowData> o; H::buildProbeExpectWindowFB(b, want.exptWindow, o); b.Finish(o); }},
      {"/marker-failure", [&](flatbuffers::FlatBufferBuilder& b) { flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeMarkerFailureData> o; H::buildProbeMarkerFailureFB(b, want.markerFailure, o); b.Finish(o); }},
      {"/edge", [&](flatbuffers::FlatBufferBuilder& b) { flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeEdgeData> o; H::buildProbeEdgeFB(b, want.edge, o); b.Finish(o); }},
      {"/dead-time", [&](flatbuffers::FlatBufferBuilder& b) { flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeDeadTimeData> o; H::buildProbeDeadTimeFB(b, want.deadTime, o); b.Finish(o); }},
      {"/dead-time-ex", [&](flatbuffers::FlatBufferBuilder& b) { flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeDeadTimeExData> o; H::buildProbeDeadTimeExFB(b, want.deadTimeEx, o); b.Finish(o); }},
  };
  for (const Group& g : groups) {
    flatbuffers::FlatBufferBuilder b;
    g.build(b);
    dl::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    ASSERT_EQ(client->writeSync(at(g.node), &v, ""), dl::DL_OK) << g.node;
    dl::Variant back;
    ASSERT_EQ(client->readSync(at(g.node), &back, ""), dl::DL_OK) << g.node;
    // Size and bytes are compared with what was sent. The node builds its answer with the same
    // helper from the probe's record, so any field that was dropped or changed shows up as a
    // different buffer.
    ASSERT_EQ(back.getSize(), b.GetSize()) << g.node << ": the same table comes back";
    EXPECT_EQ(std::memcmp(back.getData(), b.GetBufferPointer(), b.GetSize()), 0) << g.node;
  }
  // The record is looked at directly as well, because two equal buffers would also come from a
  // node that just echoed the last write.
  const ProbeCfgData got = cfgOf();
  EXPECT_EQ(got.signal.source, "X9");
  EXPECT_EQ(got.signal.select, dprobe::ACT_POS);
  EXPECT_EQ(got.exptWindow.start, -1.5);
  EXPECT_EQ(got.markerFailure.maxNum, 4);
  EXPECT_EQ(got.edge.diffType, dprobe::DIFF_NEG_TO_NEG_EDGE);
  EXPECT_EQ(got.deadTime.neg, 200.0);
  EXPECT_EQ(got.deadTimeEx.pos, 300.0);
  EXPECT_EQ(cfgOf("probe2").deadTime.neg, 0.0) << "probe2 untouched";

  // Both probes: a table with only probe2 rewrites probe1 with its own values.
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeData> p2;
  ProbeCfgData second;
  second.deadTime = {7.0, 8.0};
  H::buildSingleProbeFB(b, second, p2);
  // The 0 stands for the missing probe1. Its values must stay, yet the write stores them again,
  // which is why both probes are marked afterwards.
  b.Finish(motion::drivecmd::fbtypes::CreateAxsCfgProbeAllData(b, 0, p2));
  dl::Variant all;
  all.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  probe("probe1")->clearDirtyFlag();
  ASSERT_EQ(client->writeSync("motion/axs/X1/cfg/functions/probe", &all, ""), dl::DL_OK);
  EXPECT_EQ(cfgOf("probe2").deadTime.neg, 8.0);
  EXPECT_EQ(cfgOf("probe1").signal.source, "X9");
  EXPECT_TRUE(probe("probe1")->getDirtyFlag());
  EXPECT_TRUE(probe("probe2")->getDirtyFlag());
  dl::Variant none;
  EXPECT_EQ(client->writeSync("motion/axs/X1/cfg/functions/probe", &none, ""), dl::DL_INVALID_VALUE);

  // probe2 measures and its signal may not change: probe1 is stored, but
  // marked changed only if it was before (a change pending for a running
  // measurement stays pending).
  ProbeCfgData first = cfgOf("probe1");
  first.deadTime = {11.0, 12.0};
  ProbeCfgData otherSignal = cfgOf("probe2");
  otherSignal.signal.source = "X7";
  flatbuffers::FlatBufferBuilder rb;
  flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeData> r1, r2;
  H::buildSingleProbeFB(rb, first, r1);
  H::buildSingleProbeFB(rb, otherSignal, r2);
  rb.Finish(motion::drivecmd::fbtypes::CreateAxsCfgProbeAllData(rb, r1, r2));
  dl::Variant refused;
  refused.setFlatbuffers(rb.GetBufferPointer(), rb.GetSize());
  setStatus(2, 1);
  // Both starting points are tried: probe1 unmarked, and probe1 with a change still waiting for a
  // running measurement. The refused write has to leave the mark as it found it in each case.
  for (const bool markedBefore : {false, true}) {
    probe("probe1")->clearDirtyFlag();
    if (markedBefore) probe("probe1")->setDirtyFlag();
    probe("probe2")->clearDirtyFlag();
    // A copy for each round, since the answer comes back in the variant and would otherwise be
    // sent as the next value.
    dl::Variant v = refused;
    EXPECT_EQ(client->writeSync("motion/axs/X1/cfg/functions/probe", &v, ""), dl::DL_INVALID_VALUE);
    EXPECT_EQ(cfgOf("probe1").deadTime.neg, 12.0) << "probe1 keeps its new values";
    EXPECT_EQ(probe("probe1")->getDirtyFlag(), markedBefore);
    EXPECT_FALSE(probe("probe2")->getDirtyFlag());
    EXPECT_EQ(cfgOf("probe2").signal.source, "") << "probe2 unchanged";
  }
  // Sets the second probe back to not measuring.
  setStatus(0, 1);
}

// Each group node has its own description and answers in its own words,
// with the probe's name in them.
TEST_F(ProbeNodesTest, EachGroupNodeDescribesItselfAndAnswersInItsOwnWords) {
  // One row for each of the six groups, with the three texts that carry the group's own words. A
  // text taken from another group's node would be found here.
  struct Case {
    const char* node;
    const char* description;
    const char* invalid;
    const char* notOnline;  // null: may change while measuring
    std::function<void(flatbuffers::FlatBufferBuilder&)> changed;
  };
  namespace fbt = motion::drivecmd::fbtypes;
  const Case cases[] = {
      {"/signal", "Configuration for probe signal", "Invalid probe1 signal data",
       "Probe signal is not online changeable for probe1",
       [](flatbuffers::FlatBufferBuilder& b) {
         b.Finish(fbt::CreateAxsCfgProbeSignalDataDirect(b, fbt::ProbeSignalSelectType_ACT_POS));
       }},
      {"/edge", "Configuration for probe edge", "Invalid probe1 edge data",
       "Probe edge is not online changeable for probe1",
       [](flatbuffers::FlatBufferBuilder& b) { b.Finish(fbt::CreateAxsCfgProbeEdgeData(b, true)); }},
      {"/marker-failure", "Configuration for probe marker failure", "Invalid probe1 marker failure data",
       "Marker failure is not online changeable for probe1",
       [](flatbuffers::FlatBufferBuilder& b) { b.Finish(fbt::CreateAxsCfgProbeMarkerFailureData(b, true, 3)); }},
      {"/expt-window", "Configuration for probe expect window, can modified during probe running",
       "Invalid probe1 expect window data", nullptr,
       [](flatbuffers::FlatBufferBuilder& b) { b.Finish(fbt::CreateAxsCfgProbeExpectWindowData(b, true, 1.0, 2.0)); }},
      {"/dead-time", "Configuration for probe dead time, can modified during probe running",
       "Invalid probe1 dead time data", nullptr,
       [](flatbuffers::FlatBufferBuilder& b) { b.Finish(fbt::CreateAxsCfgProbeDeadTimeData(b, 5.0, 6.0)); }},
      {"/dead-time-ex", "Configuration for probe dead time extended, can modified during probe running",
       "Invalid probe1 dead time ex data", nullptr,
       [](flatbuffers::FlatBufferBuilder& b) { b.Finish(fbt::CreateAxsCfgProbeDeadTimeExData(b, 7.0, 8.0)); }},
  };
  // Reads the text out of an answer. Each step that could fail, a wrong type, a buffer the
  // verifier refuses or a missing text, gives a readable substitute that shows up in the
  // comparison.
  auto textOf = [](const dl::Variant& answer) -> std::string {
    if (answer.getType() != dl::VariantType::FLATBUFFERS) return "(no diagnosis)";
    flatbuffers::Verifier v(static_cast<const std::uint8_t*>(answer.getData()), answer.getSize());
    if (!v.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return "(no diagnosis)";
    const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(answer.getData());
    return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "(no text)";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    dl::Variant meta;
    ASSERT_EQ(client->metadataSync(at(c.node), &meta, ""), dl::DL_OK);
    flatbuffers::Verifier mv(static_cast<const std::uint8_t*>(meta.getData()), meta.getSize());
    ASSERT_TRUE(mv.VerifyBuffer<comm::datalayer::Metadata>(nullptr));
    const auto* m = comm::datalayer::GetMetadata(meta.getData());
    ASSERT_NE(m->description(), nullptr);
    EXPECT_EQ(m->description()->str(), c.description);
    // The type is the node's pattern without its wildcards, read and written.
    const std::string type = std::string("types/motion/axs/cfg/functions/probe") + c.node;
    std::vector<std::string> refs;
    ASSERT_NE(m->references(), nullptr);
    for (const auto* r : *m->references()) refs.push_back(r->type()->str() + "=" + r->targetAddress()->str());
    // Both references in this order, and no others; reading and writing use the same table type.
    EXPECT_EQ(refs, (std::vector<std::string>{"readType=" + type, "writeType=" + type}));
    ASSERT_NE(m->operations(), nullptr);
    EXPECT_TRUE(m->operations()->read());
    EXPECT_TRUE(m->operations()->write());
    EXPECT_FALSE(m->operations()->create());
    EXPECT_EQ(m->nodeClass(), comm::datalayer::NodeClass_Variable);

    // A write that fails the verifier has to come back with the group's "invalid" text. The answer
    // replaces the bytes in the same variant, so it is read from there.
    dl::Variant junk;
    const std::uint8_t bytes[16] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    junk.setFlatbuffers(bytes, sizeof bytes);
    EXPECT_EQ(client->writeSync(at(c.node), &junk, ""), dl::DL_INVALID_VALUE);
    EXPECT_EQ(textOf(junk), std::string(c.invalid) + " ,DLResult: DL_INVALID_VALUE");

    // For the duration of one write the probe counts as measuring. Three groups must be refused
    // with their own text, and the window and the two dead times must be taken.
    setStatus(dprobe::STATUS_ACTIVE);
    flatbuffers::FlatBufferBuilder b;
    c.changed(b);
    dl::Variant table;
    table.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    if (c.notOnline != nullptr) {
      EXPECT_EQ(client->writeSync(at(c.node), &table, ""), dl::DL_INVALID_VALUE);
      EXPECT_EQ(textOf(table), std::string(c.notOnline) + " ,DLResult: DL_INVALID_VALUE");
    } else {
      EXPECT_EQ(client->writeSync(at(c.node), &table, ""), dl::DL_OK) << textOf(table);
    }
    // Put back for the next row, whose first write is to be judged by its content and not by the
    // status.
    setStatus(dprobe::STATUS_IDLE);
  }
}

TEST_F(ProbeNodesTest, AnUnresolvedAddressIsAnsweredOnceWithTheResolversDiagnosis) {
  dl::Variant out;
  EXPECT_EQ(client->readSync("motion/axs/Nope/cfg/functions/probe/probe1", &out, ""), dl::DL_INVALID_ADDRESS);
  // The axis exists but the probe name does not, so the address can be resolved only halfway. The
  // result is the same as for an unknown axis.
  EXPECT_EQ(client->readSync(at("/edge", "probe3"), &out, ""), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(client->metadataSync(at("/expt-window"), &out, ""), dl::DL_OK);
  dl::Variant none;
  EXPECT_EQ(client->createSync(at(""), &none, ""), dl::DL_UNSUPPORTED) << "not implemented";
  bool traced = false;
  for (const auto& l : trace.lines()) {
    // Looks for the trace line of the refused create; its text contains the full address, so lines
    // of other nodes are passed over.
    if (l.text != "NodeBase::onCreate(" + at("") + ")") continue;
    traced = true;
    EXPECT_EQ(l.file, "node_base");
  }
  EXPECT_TRUE(traced) << "a create traces its address";
}

TEST_F(ProbeNodesTest, AWindowWrittenThroughItsNodeReachesTheRunningMeasurement) {
  // This fixture has no probe unit of its own, so the test builds one and wires it to the axis'
  // drive, as ProbeKernelTest does in its set-up.
  ProbeUnit unit;
  unit.table.probeStatusCtrl = unitStatus;
  unit.table.probeBaseConfig = unitBase;
  unit.table.probeExtConfig = unitExt;
  unit.table.onlineChangeParams = unitOnline;
  unit.table.getProbeActualValuesRT = unitActual;
  g_unit = &unit;
  sim::SimDrive* drive = driveOf("X1");
  ASSERT_NE(drive, nullptr);
  drive->profile.getProbeInterfaceC = unitTable;
  drive->cyclic.getLatchTimeOfActInput = unitNow;
  drive->cyclic.getEffectiveTimeOfActOutput = unitNow;
  powerOn("X1");
  ProbeCfgData c;
  c.signal.shotType = dprobe::CONTINUOUS;
  c.edge.posEdge = true;
  c.exptWindow = {true, 1.0, 2.0};
  // Stored without a mark. The start of the command reads the configuration anyway; the mark
  // matters only for a command that is already running.
  probe()->setProbeConfig(c);
  std::uint64_t id = 0;
  auto fn = reinterpret_cast<MovResult (*)(void*, const MovCmdSourceInfo*, const char*, int32_t, uint64_t*)>(
      motionCmd.getMotionCmdIf2()->axs->axsProbeCmdEx);
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf2()->handle, &src, "X1", 0, &id), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  auto status = [this] {
    data::ActualProbeValueT v;
    axis->toIObjAxs()->getData()->getProbeValue(cmd::probe::probe1)->getValue(v);
    return v.info[4];
  };
  auto cycle = [this] {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  };
  // The clock is not moved here. A probe measured by the drive needs no ring of samples, so a few
  // cycles are enough.
  for (int i = 0; i < 50 && status() != dprobe::STATUS_ACTIVE; ++i) cycle();
  ASSERT_EQ(status(), static_cast<std::uint32_t>(dprobe::STATUS_ACTIVE)) << axis->getDiagnosis()->getDescription();

  dl::Variant end;
  end.setValue(5.0);
  ASSERT_EQ(client->writeSync(at("/expt-window/end"), &end, ""), dl::DL_OK);
  // The write alone sends nothing: it runs in a thread of the data layer, and the drive is
  // addressed from the cycle.
  EXPECT_EQ(unit.count("online0"), 0) << "the node only marks the probe";
  cycle();
  EXPECT_EQ(unit.count("online0"), 1) << "taken over at the next cycle";
  // 5 mm are 5e-3 m, and the end is sent 1e-10 m higher, the counterpart of the start, which is
  // lowered by the same amount.
  EXPECT_NEAR(unit.online.windowEnd, 5e-3 + 1e-10, 1e-12);
  dl::Variant select;
  select.setValue("ENCODER_2");
  EXPECT_EQ(client->writeSync(at("/signal/select"), &select, ""), dl::DL_INVALID_VALUE) << "not online changeable";
  EXPECT_EQ(cfgOf().signal.select, dprobe::ENCODER_1);
  // The unit is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  g_unit = nullptr;
}

TEST_F(ProbeNodesTest, TheKernelsConfigurationSaveAndLoadCarryTheProbeFiles) {
  ASSERT_NE(dlSystem->persistenceHelper(), nullptr);
  // The kernel's manager calls the library's part of the configuration, so the test takes the road
  // of a real save and load and not the library's own functions.
  cfg::IExtCfgMgr* mgr = kernel->system.getExtCfgMgr();
  // Builds the request the manager passes on; the last part is the phase, and it decides whether a
  // load does anything.
  auto request = [&](const char* phase) { return cfg::ExtCfgMgr::createPersistenceDataS("config", "req7", phase); };
  ProbeCfgData c;
  c.signal.select = dprobe::IPO_POS;
  c.exptWindow = {true, 1.0, 3.0};
  c.deadTimeEx = {12.0, 0.0};
  probe("probe2")->setProbeConfig(c);
  EXPECT_EQ(mgr->saveObj(*axis, *axis->getDiagnosis(), request("save")), 0x600000u) << axis->getDiagnosis()->getDescription();
  std::filesystem::path folder;
  // Searches for the file instead of assuming its place, and compares the place afterwards. Should
  // the layout change, the message then shows where the file really is.
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir / "shared")) {
    if (f.path().filename() == "probe2.json") folder = f.path().parent_path();
  }
  EXPECT_EQ(folder, dir / "shared" / "config" / "motion" / "Axis" / "X1" / "Probe");
  ASSERT_TRUE(std::filesystem::exists(folder / "probe1.json")) << traced();
  ASSERT_TRUE(std::filesystem::exists(folder / "probe2.json"));
  std::ifstream in(folder / "probe2.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("$persistence_header"), std::string::npos) << text;
  EXPECT_NE(text.find("IPO_POS"), std::string::npos) << text;

  // Changed after the save, then loaded: the files win.
  probe("probe2")->setProbeConfig(ProbeCfgData{});
  EXPECT_EQ(mgr->loadObj(*axis, *axis->getDiagnosis(), request("query")), 0x600000u);
  // The query phase comes before a load and may only check; the defaults have to be still there.
  EXPECT_EQ(cfgOf("probe2").signal.select, dprobe::ENCODER_1) << "the query loads nothing";
  // The phase is written in capitals here and in small letters further down, and both are
  // understood.
  EXPECT_EQ(mgr->loadObj(*axis, *axis->getDiagnosis(), request("LOAD")), 0x600000u) << traced();
  EXPECT_EQ(cfgOf("probe2").signal.select, dprobe::IPO_POS);
  EXPECT_EQ(cfgOf("probe2").exptWindow.end, 3.0);
  EXPECT_EQ(cfgOf("probe2").deadTimeEx.pos, 12.0);

  // A stray file in the folder: refused before anything is loaded.
  std::filesystem::copy_file(folder / "probe1.json", folder / "notes.json");
  probe("probe2")->setProbeConfig(ProbeCfgData{});
  EXPECT_EQ(mgr->loadObj(*axis, *axis->getDiagnosis(), request("load")), 0xF060000Du);
  EXPECT_EQ(cfgOf("probe2").signal.select, dprobe::ENCODER_1);
  // A missing folder is no error.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(mgr->loadObj(*axis, *axis->getDiagnosis(), request("load")), 0x600000u);
}

TEST_F(ProbeNodesTest, TheProviderServesEveryPatternAndTheScopes) {
  dl::Variant nodes;
  ASSERT_EQ(client->readSync(motion::drivecmd::provider::NODE_LIST, &nodes, ""), dl::DL_OK);
  std::set<std::string> listed;
  for (std::size_t i = 0; i < nodes.getCount(); ++i) listed.insert(nodes.getStringTable()[i]);
  // The broker's own list is asked, so the patterns were really registered. The set drops
  // duplicates; 26 patterns must remain for the probe configuration.
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                          [](const std::string& a) { return a.rfind("motion/axs/*/cfg/functions/probe", 0) == 0; }),
            26);
  // A second manager that was never run. It shares the patterns but has no provider, so its
  // methods can be tried without touching the running one.
  motion::drivecmd::provider::ProviderMgr mgr;
  bool every = false;
  // The function answers two things: its return value says that the list could be read, and the
  // second argument says whether every node was in it.
  EXPECT_TRUE(mgr.checkForAllNodes(client.get(), every));
  EXPECT_TRUE(every) << "every node of a manager is listed";
  // Without a provider a type cannot be registered, and asking does not crash.
  EXPECT_FALSE(mgr.registerTypes("axsCfgProbe.bfbs", "motion/axs/*/cfg/functions/probe/*"));
  // The wait: below one period no check; a node the broker never lists
  // ends it when the time is up.
  EXPECT_FALSE(mgr.waitForAllNodes(100));
  // An address without an object. It makes the wait below run into its limit, and later makes
  // run() refuse.
  mgr.addNode("motion/axs/*/cfg/functions/probe/*/never", nullptr);
  bool all = true;
  EXPECT_TRUE(mgr.checkForAllNodes(client.get(), all));
  EXPECT_FALSE(all);
  // Measures the wait from outside. The margin of 50 ms below the 400 ms allows for the last
  // period ending a little early.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(mgr.waitForAllNodes(400));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(350));
  EXPECT_FALSE(mgr.run()) << "a node without object refuses the run";
  EXPECT_TRUE(trace.contains("Creation of scopes at datalayer/security/scopes succeeded"));
  // Every trace of the manager names its source as "provider_mgr", with the
  // unit of the library.
  int managerLines = 0;
  for (const auto& l : trace.lines()) {
    // Picks the manager's lines out by the beginning of their texts, since other parts of the
    // library write into the same trace.
    const bool ours = l.text.rfind("Run motion.drivecmd provider manager...", 0) == 0 ||
                      l.text.rfind("No provider node for address", 0) == 0 ||
                      l.text.rfind("Creation of scopes at datalayer/security/scopes", 0) == 0 ||
                      l.text.rfind("path to bfbs file: ", 0) == 0;
    if (!ours) continue;
    ++managerLines;
    EXPECT_EQ(l.file, "provider_mgr") << l.text;
    EXPECT_EQ(l.origin, "motion.drivecommands") << l.text;
  }
  // Makes sure that enough lines were found for the checks above to mean something.
  EXPECT_GE(managerLines, 3);
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
using SetAbsPosFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*, double);

// The drive's absolute-position procedure: requests, the states of the two
// axis-profile commands, and stand-still.
struct AbsPosDrive {
  // The script of a drive that takes a new absolute position. As before it is static and atomic,
  // because the profile calls plain C functions.
  static inline std::atomic<int> setCalls{0}, resetCalls{0}, standStillCalls{0};
  static inline std::atomic<int> setResult{1}, busy{2}, failState{0};
  static inline std::atomic<bool> standStill{true}, poweredFlag{false};
  static inline std::atomic<double> requested{0.0};
  // The busy answers still to come, one count for each of the two drive commands, 9 and 14. They
  // are loaded from `busy` when the respective request arrives, so a state asked for before any
  // request is answered as done.
  static inline std::atomic<int> left9{0}, left14{0};
  static inline std::atomic<int> resetResult{0};
  // left9, left14 and poweredFlag are not reset here: set() and resetAbs() write them before they
  // are used again.
  static void reset() {
    setCalls = resetCalls = standStillCalls = 0;
    setResult = 1;
    resetResult = 0;
    busy = 2;
    failState = 0;
    standStill = true;
    requested = 0.0;
  }
  // Notes the position in SI and whether the job believes the axis to be powered, and starts the
  // busy count of command 9.
  static comm::axisprofile::AxisProfileResultC set(void*, double position, int32_t, bool powered) {
    ++setCalls;
    requested = position;
    poweredFlag = powered;
    left9 = busy.load();
    return setResult;
  }
  static comm::axisprofile::AxisProfileResultC resetAbs(void*) {
    ++resetCalls;
    // A result other than 0 or 1 is a refusal; the command then does not start and its busy count
    // is left alone.
    if (resetResult != 0 && resetResult != 1) return resetResult;
    left14 = busy.load();
    return resetResult;
  }
  static int32_t state(void*, uint16_t type) {
    // Type 9 is the setting of the position, and any other type is counted as its reset. With busy
    // = 2 a command answers 3 twice and then shows its end.
    std::atomic<int>& left = type == 9 ? left9 : left14;
    if (left.load() > 0) {
      --left;
      return 3;
    }
    // A scripted failure shows only after the busy answers are used up, and only for command 9.
    return type == 9 && failState != 0 ? failState.load() : 0;
  }
  static comm::axisprofile::AxisProfileResultC still(void*, bool* s) {
    ++standStillCalls;
    *s = standStill;
    return 0;
  }
};

class SetAbsPosTest : public DriveCmdKernelTest {
 protected:
  // The script is reset after the start, so each test begins with a drive that accepts, is busy
  // twice and stands still.
  void SetUp() override {
    DriveCmdKernelTest::SetUp();
    ASSERT_EQ(cmp->start(), 0) << traced();
    AbsPosDrive::reset();
  }
  IObj* driveAxis(const char* name) {
    IObj* axis = runAxis(name);
    // Also usable for axes without a drive, which then simply keep no hooks.
    if (sim::SimDrive* d = driveOf(name)) {
      d->command.setAbsolutePosition = &AbsPosDrive::set;
      d->command.resetAbsolutePosition = &AbsPosDrive::resetAbs;
      d->command.getAxisProfileCommandState = &AbsPosDrive::state;
      d->command.checkStandStill = &AbsPosDrive::still;
    }
    return axis;
  }
  MovResult request(const char* axis, double position, std::uint64_t& id) {
    auto fn = reinterpret_cast<SetAbsPosFn>(motionCmd.getMotionCmdIf()->axsSetAbsPosCmd);
    return fn(motionCmd.getMotionCmdIf()->handle, &src, axis, 1, &id, position);
  }
};

TEST_F(SetAbsPosTest, ASimulatedAxisTakesThePositionOnItsInterpolator) {
  // No driveAxis and no power: the simulated axis has no procedure to run, so the position goes
  // straight to the interpolator.
  IObj* axis = runAxis("SimA");
  std::uint64_t id = 0;
  ASSERT_EQ(request("SimA", 250.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription();
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.25) << "in SI";
  EXPECT_TRUE(trace.contains("motion::drivecmd::job::JobObjSetAbsPos: in simulate mode.")) << traced();
  EXPECT_NE(motionCmd.getMotionCmdIf2()->axs->axsSetAbsPosCmd, nullptr);
}

// Without power the procedure has two parts: set the position and, once the drive has done so,
// reset the procedure. The interpolator follows in between.
TEST_F(SetAbsPosTest, AnUnpoweredDriveSetsItsPositionAndResetsTheProcedure) {
  IObj* axis = driveAxis("Drv");
  std::uint64_t id = 0;
  ASSERT_EQ(request("Drv", 100.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  EXPECT_EQ(AbsPosDrive::setCalls, 1);
  // 100 mm are 0.1 m; the drive gets the value in SI as well.
  EXPECT_DOUBLE_EQ(AbsPosDrive::requested, 0.1);
  EXPECT_FALSE(AbsPosDrive::poweredFlag);
  EXPECT_EQ(AbsPosDrive::resetCalls, 1);
  EXPECT_EQ(AbsPosDrive::standStillCalls, 0) << "no power cycle without power";
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.1);
}

// With power the drive has to be asked for stand-still first, is then switched off, takes the
// position and is switched on again.
TEST_F(SetAbsPosTest, APoweredDriveAtStandStillIsPoweredOffAndOnAgain) {
  IObj* axis = driveAxis("Drv");
  powerOn("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  // Mode 2 is the powered state of the simulated drive. It is checked at the beginning because the
  // test is about returning to it.
  ASSERT_EQ(drive->powerMode, 2);
  std::uint64_t id = 0;
  ASSERT_EQ(request("Drv", -40.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  EXPECT_TRUE(AbsPosDrive::poweredFlag);
  EXPECT_EQ(AbsPosDrive::standStillCalls, 1);
  // The power mode is 2 before and after, so only the trace shows that the drive was really
  // switched off in between.
  EXPECT_TRUE(trace.contains("success to power off."));
  EXPECT_EQ(drive->powerMode, 2) << "powered again";
  EXPECT_DOUBLE_EQ(ipoPos(axis), -0.04);
  EXPECT_EQ(AbsPosDrive::resetCalls, 1);
}

// While the drive answers the power-on request busy it still reports power
// off: each cycle the interpolated position's write reports done at once
// again and power on is requested again; once the drive is on, the step is
// done and the drive is not switched off a second time.
struct AbsPosPowerRequests {
  // The drive's original function. The counting one hands every request on to it, so the drive
  // behaves as usual and only the number of requests is added.
  static inline comm::axisprofile::AxisProfileResultC (*forward)(void*, int32_t) = nullptr;
  static inline std::atomic<int> on{0}, off{0};
  static comm::axisprofile::AxisProfileResultC set(void* h, int32_t mode) {
    if (mode == 2) ++on;
    if (mode == 1) ++off;
    return forward(h, mode);
  }
};

TEST_F(SetAbsPosTest, WhilePowerOnIsBusyTheWriteReportsDoneAndPowerOnIsAskedAgain) {
  IObj* axis = driveAxis("Drv");
  powerOn("Drv");
  sim::SimDrive* drive = driveOf("Drv");
  ASSERT_EQ(drive->powerMode, 2);
  // Has to be set before the counting function is put in place, which would otherwise call a null
  // pointer or one from an earlier test.
  AbsPosPowerRequests::forward = drive->status.setPowerMode;
  AbsPosPowerRequests::on = 0;
  AbsPosPowerRequests::off = 0;
  drive->status.setPowerMode = &AbsPosPowerRequests::set;
  std::uint64_t id = 0;
  ASSERT_EQ(request("Drv", 30.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  // The drive gets its own function back before the results are looked at.
  drive->status.setPowerMode = AbsPosPowerRequests::forward;
  // Counts how often the interpolator was written. It has to match the number of power-on
  // requests, since both happen in the same step and are repeated together.
  int written = 0;
  for (const auto& l : trace.lines()) {
    if (l.text.find("set new position to ipo success.") != std::string::npos) ++written;
  }
  EXPECT_GE(AbsPosPowerRequests::on.load(), 2) << "the drive answered busy at least once";
  EXPECT_EQ(written, AbsPosPowerRequests::on.load()) << traced();
  EXPECT_EQ(drive->powerMode, 2);
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.03);
  EXPECT_EQ(AbsPosDrive::resetCalls, 1);
}

// One way for the command to fail before the drive has taken the position. `arrange` changes the
// script after the fixture has reset it.
struct AbsPosRefusal {
  const char* what;
  bool powered;
  void (*arrange)();
  const char* traceText;
};

// Combines the position fixture with the parameter; each case runs on a fresh kernel.
class SetAbsPosRefused : public SetAbsPosTest, public ::testing::WithParamInterface<AbsPosRefusal> {};

TEST_P(SetAbsPosRefused, TheCommandFailsBeforeTheProceduresReset) {
  const AbsPosRefusal& c = GetParam();
  IObj* axis = driveAxis("Drv");
  // Arranged after the axis is wired and before it is powered, so the script is complete when the
  // command starts.
  c.arrange();
  if (c.powered) powerOn("Drv");
  std::uint64_t id = 0;
  ASSERT_EQ(request("Drv", 5.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_GE(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  if (c.traceText != nullptr) {
    EXPECT_TRUE(trace.contains(c.traceText));
  }
  EXPECT_EQ(AbsPosDrive::resetCalls, 0);
  // 2 for a powered drive and 1 for an unpowered one: whichever it was, the failed command leaves
  // it so. In the case of the moving drive this shows that the stand-still check comes before the
  // power is switched off.
  EXPECT_EQ(driveOf("Drv")->powerMode, c.powered ? 2 : 1) << "the power is not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetAbsPosRefused,
    ::testing::Values(AbsPosRefusal{"request refused", false, [] { AbsPosDrive::setResult = -3; },
                                    "set absolute position failed"},
                      AbsPosRefusal{"procedure fails", false, [] { AbsPosDrive::failState = 5; }, nullptr},
                      AbsPosRefusal{"moving drive", true, [] { AbsPosDrive::standStill = false; },
                                    "axis not standstill!"}));

// The kernel tells the command the state it is leaving only as the new
// one; the command keeps for itself that it was active, so that an abort of
// the active command still resets the drive's running procedure, and only
// that one.
struct AbsPosProcedureReset {
  // Two counters, one for each drive command, so the test can tell that the running one was reset
  // and the other one left alone.
  static inline std::atomic<int> resets9{0}, resets14{0};
  static comm::axisprofile::AxisProfileResultC reset(void*, uint16_t type) {
    if (type == 9) {
      ++resets9;
      // Ends the busy answers of the position command, as a real drive would after a reset.
      AbsPosDrive::left9 = 0;
    }
    if (type == 14) ++resets14;
    return 0;
  }
};

TEST_F(SetAbsPosTest, AbortingWhileTheDriveSetsItsPositionResetsThatProcedure) {
  IObj* axis = driveAxis("Drv");
  // Hooked in addition to the functions of driveAxis, which do not include this reset.
  driveOf("Drv")->command.resetAxisProfileCommandState = &AbsPosProcedureReset::reset;
  AbsPosProcedureReset::resets9 = 0;
  AbsPosProcedureReset::resets14 = 0;
  powerOn("Drv");
  AbsPosDrive::busy = 1000000;  // running until aborted
  std::uint64_t id = 0;
  ASSERT_EQ(request("Drv", 5.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  // Runs until the drive has been asked to set its position. The reset of command 14 comes later
  // in the job, so at this moment just one of the two is running.
  for (int i = 0; i < 50 && AbsPosDrive::setCalls == 0; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE)) << traced();
  ASSERT_EQ(AbsPosDrive::setCalls, 1);
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Drv", &brake, &abortId), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 50 && cmdState(axis, id) == static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(AbsPosProcedureReset::resets9, 1) << traced();
  EXPECT_EQ(AbsPosProcedureReset::resets14, 0) << "the reset procedure was not running";
  // The trace names the command that was reset. The second text, for the other command, must be
  // missing.
  EXPECT_TRUE(trace.contains("Reset axisprofile commands SetAbsolutPosition.")) << traced();
  EXPECT_FALSE(trace.contains("Reset axisprofile commands ResetAbsolutePosition.")) << traced();
  EXPECT_EQ(AbsPosDrive::resetCalls, 0) << "the job never reached its last step";
  // The static script goes back to its normal value.
  AbsPosDrive::busy = 2;
}

// The active command told of each change of state: the running procedure is
// reset only on the change from active to aborted or outdated.
struct AbsPosResets {
  // Counts the resets of command 9 and does nothing else: the drive stays busy, so the command is
  // still active for every row of the table.
  static inline std::atomic<int> of9{0};
  static comm::axisprofile::AxisProfileResultC reset(void*, uint16_t type) {
    if (type == 9) ++of9;
    return 0;
  }
};

TEST_F(SetAbsPosTest, TheRunningProcedureIsResetOnlyWhenLeavingActive) {
  using Resets = AbsPosResets;
  IObj* axis = driveAxis("Drv");
  driveOf("Drv")->command.resetAxisProfileCommandState = &Resets::reset;
  Resets::of9 = 0;
  powerOn("Drv");
  AbsPosDrive::busy = 1000000;  // running until aborted
  std::uint64_t id = 0;
  ASSERT_EQ(request("Drv", 5.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 50 && AbsPosDrive::setCalls == 0; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE)) << traced();
  ASSERT_EQ(Resets::of9, 0);
  // One drive command is running, so each change that counts adds one reset.
  expectReactionsToStatePairs(axis, [] { return Resets::of9.load(); }, 1);
  AbsPosDrive::busy = 2;
}

// A position that is no finite number would reach the drive and the
// interpolator as it stands; the command is refused before either is asked.
// NaN is refused by the unit conversion with its own diagnosis; an infinity,
// which the conversion passes, is refused after it.
struct NotFinitePosition {
  // One value for each way of not being finite. For NaN the conversion's own text is expected, and
  // for the infinities that it does not appear.
  const char* name;
  double value;
  const char* conversionText;  // the first diagnosis; null: none of the conversion's
};

class SetAbsPosNotFinite : public SetAbsPosTest, public ::testing::WithParamInterface<NotFinitePosition> {};

TEST_P(SetAbsPosNotFinite, TheCommandIsRefusedBeforeTheDriveIsAsked) {
  const NotFinitePosition& c = GetParam();
  IObj* axis = driveAxis("Drv");
  std::uint64_t id = 0;
  const MovResult r = request("Drv", c.value, id);
  // The entry may already refuse, or the command may be taken and fail afterwards. Both are
  // accepted here; what counts is that the drive was not asked.
  if (r == 0x100000u) {
    EXPECT_GE(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  }
  EXPECT_EQ(AbsPosDrive::setCalls, 0);
  EXPECT_TRUE(std::isfinite(ipoPos(axis)));
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::LIGHT);
  const dia::IDia* d = axis->getDiagnosis();
  // The kernel writes the result of the validation as a decimal number: 4027645981 is 0xF011001D.
  EXPECT_NE(d->getDescription().find("4027645981"), std::string::npos) << d->getDescription();
  if (c.conversionText != nullptr) {
    EXPECT_EQ(d->getFirstErrorDescription(), c.conversionText);
    EXPECT_EQ(d->getFirstErrorDetailedDiagCode(), 0x0C570164u) << std::hex << d->getFirstErrorDetailedDiagCode();
    EXPECT_EQ(d->getFirstErrorMainDiagCode(), 0x090F2002u) << std::hex << d->getFirstErrorMainDiagCode();
  } else {
    // An infinity passes the unit conversion, so the first diagnosis must not be the conversion's;
    // the refusal comes from the check behind it.
    EXPECT_EQ(d->getFirstErrorDescription().find("invalid value"), std::string::npos)
        << d->getFirstErrorDescription();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SetAbsPosNotFinite,
    ::testing::Values(
        NotFinitePosition{"NaN", std::numeric_limits<double>::quiet_NaN(),
                          "invalid value nan for position+length given"},
        NotFinitePosition{"PlusInfinity", std::numeric_limits<double>::infinity(), nullptr},
        NotFinitePosition{"MinusInfinity", -std::numeric_limits<double>::infinity(), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveCmdKernelTest, SetAbsPosMarshallingMakesCommandDataOnlyOfAVerifiedTable) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  const cmd::CmdMarshallingFn marshalSetAbsPos = registeredMarshalling("SetPosAbs");
  flatbuffers::FlatBufferBuilder b;
  // Buffered and 12.5 mm. The value in the container is still in the client's unit, since the
  // conversion needs the axis and happens later.
  b.Finish(motion::drivecmd::fbs::CreateAxsCmdSetAbsPosData(b, true, 12.5));
  comm::datalayer::Variant good;
  good.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  IContainer* data = nullptr;
  bool buffered = false;
  EXPECT_EQ(marshalSetAbsPos(&good, data, buffered), 0x110000u);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(buffered);
  EXPECT_EQ(containerCast<motion::drivecmd::AxsCmdSetAbsPosData>(data)->get(), 12.5);
  delete data;
  comm::datalayer::Variant shortValue;
  // Eight zero bytes are too few for a table and have a root offset of 0.
  const std::uint8_t few[8] = {};
  shortValue.setFlatbuffers(few, sizeof few);
  comm::datalayer::Variant number;
  number.setValue(12.5);
  // Three values that must not lead to command data: too short, a plain number, and none at all.
  // The cast is needed so that the list has one element type.
  for (comm::datalayer::Variant* v : {&shortValue, &number, static_cast<comm::datalayer::Variant*>(nullptr)}) {
    data = nullptr;
    EXPECT_EQ(marshalSetAbsPos(v, data, buffered), 0xF011000Fu);
    EXPECT_EQ(data, nullptr);
  }
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
using CyclicFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint64_t*);

// An axis on which the cyclic set-point command can be started; every test first brings it to the
// active state. The command never finishes by itself, so the tests look at the axis data after
// single cycles.
class CyclicSetPointTest : public DriveCmdKernelTest {
 protected:
  void SetUp() override {
    DriveCmdKernelTest::SetUp();
    ASSERT_EQ(cmp->start(), 0) << traced();
    axis = runAxis("SimS");
    ASSERT_NE(axis, nullptr);
    powerOn("SimS");
    data = axis->toIObjAxs()->getData();
    // The cycle time is kept because the tests work out velocities themselves, and one of them
    // changes the time on the axis and has to put it back.
    dt = cycleTime(axis);
    ASSERT_GT(dt, 0.0);
    // The kernel holds the axis's non-buffered extension commands from its
    // creation on; the command the request path uses is that one.
  }
  // Without a buffered argument, unlike most of the other entries: this command exists only in the
  // non-buffered form.
  MovResult start(std::uint64_t& id) {
    auto fn = reinterpret_cast<CyclicFn>(motionCmd.getMotionCmdIf()->cyclicSetPointCmd);
    return fn(motionCmd.getMotionCmdIf()->handle, &src, "SimS", &id);
  }
  void cycle() {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  // Cycles until the command is active.
  bool active(std::uint64_t id) {
    // Starts with a cycle before the first look, since a new command cannot be active before one
    // has run. The bound turns a command that does not start into a false instead of an endless
    // loop.
    for (int i = 0; i < 50; ++i) {
      cycle();
      if (cmdState(axis, id) == static_cast<std::uint32_t>(cmd::CmdState::ACTIVE)) return true;
    }
    return false;
  }
  IObj* axis = nullptr;
  data::IAxsData* data = nullptr;
  double dt = 0.0;
};

TEST_F(CyclicSetPointTest, InterpolatedValuesFollowASineByBackwardDifferences) {
  // Limits the sine stays inside: its first step jumps to v/dt.
  cfg::IAxsCfg* limits = axis->toIObjAxs()->getAxsCfg();
  // The sine's velocity is about 0.0005 * 20 = 0.01, well inside 1.0. The first step goes from
  // standing to that velocity in one cycle, an acceleration of 0.01 / dt, which is why the
  // acceleration limit is raised to 100.
  ASSERT_TRUE(limits->setLimVelPos(1.0) && limits->setLimVelNeg(1.0));
  ASSERT_TRUE(limits->setLimAcc(100.0) && limits->setLimDec(100.0));
  std::uint64_t id = 0;
  ASSERT_EQ(start(id), 0x100000u) << axis->getDiagnosis()->getDescription();
  ASSERT_TRUE(active(id)) << axis->getDiagnosis()->getDescription();
  EXPECT_DOUBLE_EQ(data->getExternalSetPoint(), data->getIpoPos()) << "a standing axis holds its position";
  std::feclearexcept(FE_ALL_EXCEPT);
  const double base = data->getIpoPos();
  // The expected values are built up beside the job from the previous position and velocity,
  // starting with a standing axis.
  double prevPos = base, prevVel = 0.0;
  for (int k = 1; k <= 200; ++k) {
    const double sp = base + 0.0005 * std::sin(20.0 * k * dt);
    // The set-point is stored before the cycle that takes it, as a cyclic writer would do it once
    // per cycle.
    data->setExternalSetPoint(sp);
    cycle();
    // Checked in each round with an assertion, so that the first refused set-point ends the loop
    // and the message names its number.
    ASSERT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << k << " " << axis->getDiagnosis()->getDescription();
    const double vel = (sp - prevPos) / dt;
    EXPECT_DOUBLE_EQ(data->getIpoPos(), sp) << k;
    EXPECT_NEAR(data->getIpoVel(), vel, 1e-9) << k;
    EXPECT_NEAR(data->getIpoAcc(), (vel - prevVel) / dt, 1e-6) << k;
    prevPos = sp;
    prevVel = vel;
  }
  // The flags were cleared before the loop, so this covers the arithmetic of all 200 cycles.
  EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << "no flag in any job step";
  EXPECT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE)) << "never ends by itself";
}

// A set-point that is no number, stored as it came, reaches the cycle: the
// comparisons of the limit check raise the invalid flag there and the axis
// falls into an error. The data table therefore refuses it before storing.
TEST_F(CyclicSetPointTest, ASetPointThatIsNoNumberRaisesTheInvalidFlagInTheCycle) {
  std::uint64_t id = 0;
  ASSERT_EQ(start(id), 0x100000u) << axis->getDiagnosis()->getDescription();
  ASSERT_TRUE(active(id));
  // Written past the data table, whose check would refuse it, to show why that check is needed.
  data->setExternalSetPoint(std::numeric_limits<double>::quiet_NaN());
  cycle();
  EXPECT_NE(axis->getDiagnosis()->getDescription().find("FPU_INVALID"), std::string::npos)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
}

TEST_F(CyclicSetPointTest, AJumpBeyondTheLimitsIsRefusedWithTheHistory) {
  std::uint64_t id = 0;
  ASSERT_EQ(start(id), 0x100000u) << axis->getDiagnosis()->getDescription();
  ASSERT_TRUE(active(id));
  const double before = data->getIpoPos();
  // 0.05 m within one cycle is far beyond any of the axis' limits.
  data->setExternalSetPoint(before + 0.05);
  cycle();
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_DOUBLE_EQ(data->getIpoPos(), before) << "a refused set-point writes nothing";
  // The refusal writes the recent positions for the person who has to find the cause: six values,
  // all zero because the axis has not moved.
  EXPECT_TRUE(trace.contains("Old positions (last is newest): 0.000000; 0.000000; 0.000000; 0.000000; 0.000000; 0.000000; "))
      << traced();
  EXPECT_TRUE(trace.contains("newVel="));
  std::uint32_t main = 0, detail = 0;
  std::string name, uri, text;
  dia::CmdSourceInfoInternal source;
  axis->getDiagnosis()->getDiagInfo(main, detail, name, uri, source, text);
  EXPECT_EQ(main, 0x090F2006u);
  // Both velocity and acceleration are exceeded by the jump. The detail code must be that of the
  // acceleration in the positive direction.
  EXPECT_EQ(detail, 0x0C560101u) << "acceleration reported first, positive";
}

// An axis error found in a cycle fails the job before it reads the
// set-point: nothing is written and the error becomes SEVERE.
TEST_F(CyclicSetPointTest, AnAxisErrorFailsTheCycleBeforeTheSetPointIsRead) {
  std::uint64_t id = 0;
  ASSERT_EQ(start(id), 0x100000u) << axis->getDiagnosis()->getDescription();
  ASSERT_TRUE(active(id));
  const double before = data->getIpoPos();
  // The set-point is beyond the limits on purpose: had the job read it, the history would have
  // been traced, and the check below finds no such line.
  data->setExternalSetPoint(before + 0.05);  // would break the limits if read
  // Puts the axis into a light error from outside, between two cycles. The job has to notice it
  // before anything else and raise it to SEVERE.
  axis->setErrLevel(ErrLevel::LIGHT, false);
  cycle();
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_DOUBLE_EQ(data->getIpoPos(), before);
  EXPECT_FALSE(trace.contains("Old positions (last is newest): ")) << "no set-point was taken";
  std::uint32_t main = 0, detail = 0;
  std::string name, uri, text;
  dia::CmdSourceInfoInternal source;
  axis->getDiagnosis()->getDiagInfo(main, detail, name, uri, source, text);
  EXPECT_EQ(main, 0x090F2002u);
  EXPECT_EQ(detail, 0x0C570100u);
}

// Backward differences over a cycle time that is not positive would divide
// by zero in the cycle: the job fails the command as for an axis error,
// writes nothing and raises no flag.
TEST_F(CyclicSetPointTest, ACycleTimeThatIsNotPositiveFailsWithoutAFlag) {
  std::uint64_t id = 0;
  ASSERT_EQ(start(id), 0x100000u) << axis->getDiagnosis()->getDescription();
  ASSERT_TRUE(active(id));
  const double before = data->getIpoPos();
  // A harmless set-point, a thousandth of a millimetre away. With a proper cycle time it would be
  // accepted, so the refusal can come only from the cycle time.
  data->setExternalSetPoint(before + 1e-6);
  axis->setCycleTime(0.0);
  ASSERT_EQ(axis->getCycleTime(), 0.0);
  std::feclearexcept(FE_ALL_EXCEPT);
  prepare(axis);
  kernel->system.getExecute()->singleCycle();
  // The flags are fetched right after the cycle and the cycle time is restored before the checks,
  // so that nothing else can add a flag and the axis is taken down with its normal time.
  const int flags = std::fetestexcept(testing_support::kFatalFpFlags);
  axis->setCycleTime(dt);
  EXPECT_EQ(flags, 0) << "no flag in the job step";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_DOUBLE_EQ(data->getIpoPos(), before) << "nothing written";
  EXPECT_FALSE(trace.contains("Old positions (last is newest): ")) << "no set-point was taken";
}

TEST_F(CyclicSetPointTest, RegisteredNonBufferedOnlyWithItsSlots) {
  std::string path;
  EXPECT_EQ(kernel->system.getGenericCmdFactory()->getBfbs({ObjectType::Axis, "CyclicSetPoint"}, path), 0x110000u);
  EXPECT_EQ(path, dir.string() + "/bfbs/cmdBufferType.bfbs");
  EXPECT_NE(motionCmd.getMotionCmdIf()->cyclicSetPointCmd, nullptr);
  EXPECT_NE(motionCmd.getMotionCmdIf2()->axs->cyclicSetPointCmd, nullptr);
  const IAmCreatable* p = nullptr;
  EXPECT_EQ(kernel->system.getObjFactory()->getConstObj("motion::drivecmd::job::JobObjCyclicSetPoint",
                                                        ObjFactoryType::JOB_OBJECT, p),
            0x150000u);
  // Marshalling: only a verified table without the buffered flag.
  const cmd::CmdMarshallingFn marshalCyclicSetPoint = registeredMarshalling("CyclicSetPoint");
  IContainer* data = nullptr;
  // Starts as true, so that the false found afterwards was written by the marshalling.
  bool buffered = true;
  flatbuffers::FlatBufferBuilder b;
  b.Finish(motion::drivecmd::fbs::CreateCmdBufferType(b, false));
  comm::datalayer::Variant ok;
  ok.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  EXPECT_EQ(marshalCyclicSetPoint(&ok, data, buffered), 0x110000u);
  EXPECT_FALSE(buffered);
  flatbuffers::FlatBufferBuilder b2;
  b2.Finish(motion::drivecmd::fbs::CreateCmdBufferType(b2, true));
  comm::datalayer::Variant bufferedTrue;
  bufferedTrue.setFlatbuffers(b2.GetBufferPointer(), b2.GetSize());
  // The same table with the flag set. A cyclic set-point cannot wait in a buffer, so the value is
  // refused, with a reason in the trace.
  EXPECT_EQ(marshalCyclicSetPoint(&bufferedTrue, data, buffered), 0xF011000Fu);
  EXPECT_TRUE(trace.contains("None buffered command, buffered=false."));
  EXPECT_EQ(marshalCyclicSetPoint(nullptr, data, buffered), 0xF011000Fu);
}

TEST(CyclicSetPointStep, LimitsWithTheirMarginAndTheShortWayRoundAModulo) {
  using namespace motion::drivecmd::job::axs;
  // Velocity 1.0 in both directions and 100.0 for acceleration and deceleration; with a cycle time
  // of 0.01 s these limits make the rows easy to work out.
  const SetPointLimits lim{1.0, 1.0, 100.0, 100.0};
  const double dt = 0.01;
  struct Case {
    const char* what;
    Trajectory last;
    double sp;
    bool modulo;
    bool ok;
    unsigned code;
    double vel;
  } cases[] = {
      {"velocity just inside the margin", {0.0, 1.0, 0.0, 0.0}, 0.01 + 0.5e-8, false, true, 0, 1.0 + 0.5e-6},
      {"velocity beyond the margin", {0.0, 1.0, 0.0, 0.0}, 0.01 + 2e-8, false, false, 0x0C560100u, 1.0 + 2e-6},
      {"negative acceleration", {0.0, 0.5, 0.0, 0.0}, -0.006, false, false, 0x0C560102u, -0.6},
      {"modulo short way", {359.0, 0.0, 0.0, 0.0}, 1.0, true, false, 0x0C560101u, 200.0},
      {"modulo short way past the value", {359.0, 0.0, 0.0, 0.0}, 361.0, true, false, 0x0C560101u, 200.0},
  };
  for (const Case& c : cases) {
    Trajectory n = c.last;
    // Without modulo, the first row moves 0.01 + 0.5e-8 in 0.01 s: the velocity 1.0000005 lies
    // above the limit but within the margin. The second row gives 1.000002 and is refused. With
    // modulo 360, going from 359 to 1 is a step of 2, so the velocity is 200, not -35800.
    motion::core::Position::calcVelAccJrk(c.sp, n, c.modulo, 360.0, dt);
    EXPECT_NEAR(n.vel, c.vel, 1e-6) << c.what;
    EXPECT_EQ(withinLimits(n, lim), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(violationCode(n, lim), c.code) << c.what;
    }
  }
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
using FixedStopFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const MovDynamicLimits*, uint8_t,
                                  uint64_t*, double, double);
using ResetFixedStopFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);

// A drive in front of a mechanical stop: its actual position never passes
// the stop, and its stand-still check reports true while it presses there.
// Each request answers "busy" for as many calls as its counter says.
struct StopDrive {
  // The stop stands at 0.02 m, that is 20 mm; the tests send the axis to 50 mm, so it has to run
  // into it.
  static inline std::atomic<double> stop{0.02};
  static inline std::atomic<double> window{0.005};
  static inline std::atomic<double> torque{0.0};
  // Starts at -1, a value no request sets. A test can therefore tell a drive that was never asked
  // from one that was released with 0.
  static inline std::atomic<int> positiveStop{-1};
  static inline std::atomic<bool> pressing{false}, checkActive{false};
  static inline std::atomic<int> busyWindow{0}, busyTorque{0}, busyCheck{0}, busyStop{0}, busyClear{0},
      busyDeactivate{0};
  static inline std::atomic<int> stopCalls{0}, clearCalls{0}, deactivateCalls{0};
  // The simulated drive's own function. actual() calls it first and then holds the position at the
  // stop, so the axis follows normally until it gets there.
  static inline comm::axisprofile::AxisProfileResultC (*follow)(void*, comm::axisprofile::ActualValuesDevice*) = nullptr;
  static void reset() {
    stop = 0.02;
    window = 0.005;
    torque = 0.0;
    positiveStop = -1;
    pressing = checkActive = false;
    busyWindow = busyTorque = busyCheck = busyStop = busyClear = busyDeactivate = 0;
    stopCalls = clearCalls = deactivateCalls = 0;
  }
  // One counter per request: 0 is ready, a positive number is used up call by call, and a negative
  // one is not counted down and so stays busy.
  static bool busy(std::atomic<int>& left) {
    if (left.load() == 0) return false;
    if (left.load() > 0) --left;
    return true;  // a negative count stays busy for ever
  }
  static comm::axisprofile::AxisProfileResultC actual(void* h, comm::axisprofile::ActualValuesDevice* v) {
    const comm::axisprofile::AxisProfileResultC r = follow(h, v);
    // Decided before the position is cut back: the drive presses as long as the interpolator
    // commands it beyond the stop. The stand-still check reports exactly this.
    pressing = v->position > stop;
    if (pressing) v->position = stop;
    return r;
  }
  static comm::axisprofile::AxisProfileResultC getWindow(void*, double* w) {
    if (busy(busyWindow)) return 1;
    *w = window;
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC setTorque(void*, double t) {
    if (busy(busyTorque)) return 1;
    torque = t;
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC activate(void*) {
    if (busy(busyCheck)) return 1;
    checkActive = true;
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC deactivate(void*) {
    ++deactivateCalls;
    if (busy(busyDeactivate)) return 1;
    checkActive = false;
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC setStop(void*, int32_t value) {
    // One function of the profile serves both directions: 0 releases the stop and any other value
    // arms it. They are counted separately and have separate busy counts, so a test can delay one
    // without the other.
    if (value == 0) {
      ++clearCalls;
      if (busy(busyClear)) return 1;
    } else {
      ++stopCalls;
      if (busy(busyStop)) return 1;
    }
    // Written only when the request was not busy, so the value shows what the drive really took
    // over.
    positiveStop = value;
    return 0;
  }
  static bool standStill(void*) { return pressing.load(); }
};

class FixedStopTest : public DriveCmdKernelTest {
 protected:
  // The script is reset after the start and before any axis is wired to it.
  void SetUp() override {
    DriveCmdKernelTest::SetUp();
    ASSERT_EQ(cmp->start(), 0) << traced();
    StopDrive::reset();
  }
  IObj* stopAxis(const char* name) {
    IObj* axis = runAxis(name);
    hookStop(name);
    return axis;
  }
  // Separate from stopAxis because the test of the rotational axes boots several axes at once and
  // then wires them one after the other.
  void hookStop(const char* name) {
    if (sim::SimDrive* d = driveOf(name)) {
      // Has to be read before the next line replaces it. An axis may be wired once only: a second
      // time, `follow` would be actual() itself.
      StopDrive::follow = d->cyclic.getActualValuesDevice;
      d->cyclic.getActualValuesDevice = &StopDrive::actual;
      d->command.getStandStillWindow = &StopDrive::getWindow;
      d->command.setAndCheckClampingTorque = &StopDrive::setTorque;
      d->command.activateCyclicStandStillCheck = &StopDrive::activate;
      d->command.deactivateCyclicStandStillCheck = &StopDrive::deactivate;
      d->command.setAndCheckPositiveStop = &StopDrive::setStop;
      d->status.cyclicStandStillCheck = &StopDrive::standStill;
      d->scalingType = 1;  // percentage: accepted for every axis type
    }
  }
  // The velocity is in millimetres per minute, so the default of 6000 is 0.1 m/s. The tests of the
  // stand-still window depend on this figure.
  MovResult fixedStop(const char* axis, double target, double torque, std::uint64_t& id, double vel = 6000.0) {
    const MovDynamicLimits lim{vel, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0};
    auto fn = reinterpret_cast<FixedStopFn>(motionCmd.getMotionCmdIf()->axsFixedStopCmd);
    return fn(motionCmd.getMotionCmdIf()->handle, &src, axis, &lim, 1, &id, target, torque);
  }
  MovResult resetFixedStop(const char* axis, std::uint64_t& id) {
    auto fn = reinterpret_cast<ResetFixedStopFn>(motionCmd.getMotionCmdIf()->axsResetFixedStopCmd);
    return fn(motionCmd.getMotionCmdIf()->handle, &src, axis, 1, &id);
  }
  double actualPos(IObj* axis) { return axis->toIObjAxs()->getData()->getActualPos(); }
  // Execution cycles of the command, the one in which it finished included.
  int activeCycles(IObj* axis, std::uint64_t id) {
    int n = 0;
    for (int i = 0; i < 100; ++i) {
      prepare(axis);
      kernel->system.getExecute()->singleCycle();
      const std::uint32_t s = cmdState(axis, id);
      if (s == static_cast<std::uint32_t>(cmd::CmdState::ACTIVE) || s == static_cast<std::uint32_t>(cmd::CmdState::DONE))
        ++n;
      if (s == static_cast<std::uint32_t>(cmd::CmdState::DONE) || s >= static_cast<std::uint32_t>(cmd::CmdState::ABORTED))
        break;
    }
    return n;
  }
};

// The complete course: approach, contact, detection, and the release by the second command. The
// target lies 30 mm behind the stop, so the command can end only because the stop was detected.
TEST_F(FixedStopTest, TheDrivePressesAgainstTheStopAndTheCommandEndsAtTheActualPosition) {
  IObj* axis = stopAxis("Drv");
  powerOn("Drv");
  std::uint64_t id = 0;
  ASSERT_EQ(fixedStop("Drv", 50.0, 12.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id, 3000), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  // The trace gives the position in the axis' unit: 0.02 m are 20 mm.
  EXPECT_TRUE(trace.contains("fixed stop is checked, actual pos = 20.000000"));
  EXPECT_TRUE(trace.contains("command switch to done."));
  EXPECT_TRUE(trace.contains("set clamping torque to 12.00 N."));
  EXPECT_DOUBLE_EQ(StopDrive::torque, 12.0);
  EXPECT_EQ(StopDrive::positiveStop, 2) << "the drive stays in fixed-stop operation";
  EXPECT_TRUE(StopDrive::checkActive);
  // The interpolator was ahead of the drive while it pressed. At the end it is set back to the
  // actual position, so that the next movement starts where the axis really is.
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.02);
  EXPECT_DOUBLE_EQ(axis->toIObjAxs()->getData()->getIpoVel(), 0.0);

  std::uint64_t reset = 0;
  ASSERT_EQ(resetFixedStop("Drv", reset), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, reset), static_cast<std::uint32_t>(cmd::CmdState::DONE)) << traced();
  EXPECT_EQ(StopDrive::positiveStop, 0);
  EXPECT_FALSE(StopDrive::checkActive);
  // The release takes back the stop operation and the cyclic check; the torque limit stays as the
  // first command set it.
  EXPECT_DOUBLE_EQ(StopDrive::torque, 12.0) << "the clamping torque is not touched";
  EXPECT_DOUBLE_EQ(ipoPos(axis), actualPos(axis));
}

struct WindowCase {
  const char* what;
  double windowSI;
  bool refused;
};

class FixedStopWindow : public FixedStopTest, public ::testing::WithParamInterface<WindowCase> {};

// Command velocity 6000 mm/min = 0.1 m/s.
TEST_P(FixedStopWindow, AWindowNotBelowTheCommandVelocityRefusesTheCommand) {
  const WindowCase& c = GetParam();
  IObj* axis = stopAxis("Drv");
  powerOn("Drv");
  StopDrive::window = c.windowSI;
  std::uint64_t id = 0;
  // The command is accepted here in every row: the window is read from the drive in the
  // preparation, so a refusal shows only afterwards.
  ASSERT_EQ(fixedStop("Drv", 50.0, 5.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 5; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  const std::uint32_t state = cmdState(axis, id);
  if (c.refused) {
    // A failed preparation never lets the command become active: it ends
    // aborted.
    EXPECT_EQ(state, static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) << c.what;
    EXPECT_TRUE(trace.contains("read standstill window done")) << c.what;
    EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560100u) << c.what;
    // The order of the preparation: window first, then torque. A refused window must leave the
    // drive's torque untouched.
    EXPECT_DOUBLE_EQ(StopDrive::torque, 0.0) << "no later step ran";
  } else {
    EXPECT_LT(state, static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) << c.what << traced();
    EXPECT_EQ(StopDrive::positiveStop, 2) << c.what;
  }
}

// The rows lie around the command's 0.1 m/s. A window equal to it is already refused, because the
// axis would never be faster than its own window; for NaN no comparison holds, so it must not slip
// through.
INSTANTIATE_TEST_SUITE_P(Cases, FixedStopWindow,
                         ::testing::Values(WindowCase{"equal", 0.1, true}, WindowCase{"above", 0.5, true},
                                           WindowCase{"just below", 0.0999, false},
                                           // No velocity is ever above it: the stop would never be detected.
                                           WindowCase{"not a number", std::numeric_limits<double>::quiet_NaN(), true}));

TEST_F(FixedStopTest, ADriveThatNeverConfirmsEndsThePreparationAfterThreeHundredCalls) {
  IObj* axis = stopAxis("Drv");
  powerOn("Drv");
  // -1 keeps the last request of the preparation busy for ever.
  StopDrive::busyStop = -1;
  std::uint64_t id = 0;
  ASSERT_EQ(fixedStop("Drv", 50.0, 5.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  prepare(axis);
  kernel->system.getExecute()->singleCycle();
  EXPECT_TRUE(trace.contains("FixedStop enable timeout."));
  // The preparation has a budget of 300 calls in all. Window, torque and check each needed one, so
  // 297 are left for the stop.
  EXPECT_EQ(StopDrive::stopCalls, 297) << "three calls went to the steps before";
  EXPECT_EQ(cycleUntilDone(axis, id, 5), static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) << "never active";
  EXPECT_DOUBLE_EQ(StopDrive::torque, 5.0) << "what earlier steps set stays";
}

TEST_F(FixedStopTest, BusyAnswersDuringThePreparationAreWaitedFor) {
  IObj* axis = stopAxis("Drv");
  powerOn("Drv");
  // A different number for each request, 10 busy answers in all, far below the 300 the preparation
  // allows.
  StopDrive::busyWindow = 2;
  StopDrive::busyTorque = 3;
  StopDrive::busyCheck = 1;
  StopDrive::busyStop = 4;
  std::uint64_t id = 0;
  ASSERT_EQ(fixedStop("Drv", 50.0, 5.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id, 3000), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  // Four busy answers and the one that succeeded.
  EXPECT_EQ(StopDrive::stopCalls, 5);
}

TEST_F(FixedStopTest, ASimulatedAxisResetsInFourCyclesToItsActualPosition) {
  IObj* axis = runAxis("SimF");
  powerOn("SimF");
  std::uint64_t id = 0;
  // The axis has no drive, yet the reset goes through the same steps; each takes a cycle, which
  // makes four.
  ASSERT_EQ(resetFixedStop("SimF", id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(activeCycles(axis, id), 4) << traced();
  EXPECT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
  EXPECT_TRUE(trace.contains("motion::drivecmd::job::JobObjResetFixedStop: in simulate mode."));
  EXPECT_DOUBLE_EQ(ipoPos(axis), actualPos(axis));
}

// How many busy answers each of the two release requests gives before it succeeds.
struct ResetBusy {
  int clear;
  int deactivate;
};

class ResetFixedStopBusy : public FixedStopTest, public ::testing::WithParamInterface<ResetBusy> {};

// Also on a drive that was never in fixed-stop operation.
TEST_P(ResetFixedStopBusy, EachBusyAnswerCostsOneMoreCycle) {
  const ResetBusy& c = GetParam();
  IObj* axis = stopAxis("Drv");
  powerOn("Drv");
  StopDrive::busyClear = c.clear;
  StopDrive::busyDeactivate = c.deactivate;
  std::uint64_t id = 0;
  ASSERT_EQ(resetFixedStop("Drv", id), 0x100000u) << axis->getDiagnosis()->getDescription();
  // Four cycles are the minimum. With {1, 2}, one busy answer to the clearing and two to the
  // deactivation, it takes 4 + 1 + 2 = 7.
  EXPECT_EQ(activeCycles(axis, id), 4 + c.clear + c.deactivate) << traced();
  EXPECT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
  EXPECT_EQ(StopDrive::clearCalls, 1 + c.clear);
  EXPECT_EQ(StopDrive::deactivateCalls, 1 + c.deactivate);
  EXPECT_EQ(StopDrive::positiveStop, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResetFixedStopBusy,
                         ::testing::Values(ResetBusy{0, 0}, ResetBusy{3, 0}, ResetBusy{1, 2}));

TEST_F(FixedStopTest, AFailingClearEndsTheResetWithTheInterpolatorAtTheActualPosition) {
  IObj* axis = stopAxis("Drv");
  powerOn("Drv");
  // Replaces the scripted function by one that always fails. The second request must then not be
  // sent at all.
  driveOf("Drv")->command.setAndCheckPositiveStop = [](void*, int32_t) -> comm::axisprofile::AxisProfileResultC { return -7; };
  std::uint64_t id = 0;
  ASSERT_EQ(resetFixedStop("Drv", id), 0x100000u);
  EXPECT_GE(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_TRUE(trace.contains("disable fixed stop cyclic check failed"));
  EXPECT_EQ(StopDrive::deactivateCalls, 0);
  // Even a failed reset brings the interpolator to the actual position, so that the axis does not
  // jump with the next movement.
  EXPECT_DOUBLE_EQ(ipoPos(axis), actualPos(axis));
}

// `scaling` is the number the drive reports for its torque scaling; the rows name what it means.
struct ScalingCase {
  const char* what;
  std::int32_t scaling;
  bool refused;
};

class FixedStopScaling : public FixedStopTest, public ::testing::WithParamInterface<ScalingCase> {};

// The test axes are linear.
TEST_P(FixedStopScaling, ALinearAxisIsRefusedOnlyOnARotaryTorqueScaling) {
  const ScalingCase& c = GetParam();
  IObj* axis = stopAxis("Drv");
  powerOn("Drv");
  // Set after the power-on and before the command: the check reads it while the command is being
  // taken, so the refusal is already the entry's answer.
  driveOf("Drv")->scalingType = c.scaling;
  std::uint64_t id = 0;
  const MovResult r = fixedStop("Drv", 50.0, 5.0, id);
  if (c.refused) {
    EXPECT_NE(r, 0x100000u) << c.what;
    EXPECT_TRUE(trace.contains("axis type conflict, LINEAR in motion, ROTARY in driver")) << c.what;
  } else {
    EXPECT_EQ(r, 0x100000u) << c.what << axis->getDiagnosis()->getDescription();
    EXPECT_FALSE(trace.contains("axis type conflict")) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedStopScaling,
                         ::testing::Values(ScalingCase{"rotary", 0, true}, ScalingCase{"percentage", 1, false},
                                           ScalingCase{"linear", 2, false}, ScalingCase{"undefined", -1, false}));

// On a rotational axis the torque scaling of the drive must not be linear.
TEST_F(FixedStopTest, ARotationalAxisIsRefusedOnlyOnALinearTorqueScaling) {
  // The axis type is configured before the axes boot; a refusal leaves its
  // axis in error stop, so each case has its own.
  const std::pair<const char*, std::int32_t> cases[] = {{"RotLinear", 2}, {"RotRotary", 0}, {"RotPercent", 1}};
  for (const auto& c : cases) {
    // All three axes are created and made rotational before the single boot, and only afterwards
    // wired and powered.
    ASSERT_EQ(kernel->motionSys.createAxis(c.first), SYS_OK);
    ASSERT_TRUE(kernel->motionSys.getMotionObject(c.first)->toIObjAxs()->getAxsCfg()->setAxisType(
        cfg::AXS_TYPE_ROTATIONAL));
  }
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));
  for (const auto& [name, scaling] : cases) {
    IObj* axis = kernel->motionSys.getMotionObject(name);
    hookStop(name);
    driveOf(name)->scalingType = scaling;
    powerOn(name);
    std::uint64_t id = 0;
    const MovResult r = fixedStop(name, 50.0, 5.0, id);
    if (scaling == 2) {
      EXPECT_NE(r, 0x100000u);
      EXPECT_TRUE(trace.contains("axis type conflict, ROTATIONAL in motion, LINEAR in driver"));
    } else {
      EXPECT_EQ(r, 0x100000u) << name << " " << axis->getDiagnosis()->getDescription();
    }
  }
  // Across the three axes there is exactly one conflict, so the two accepted ones did not write
  // the text either.
  EXPECT_EQ(trace.count("axis type conflict"), 1u);
}

// An axis that synchronised slaves follow is not driven against a stop.
TEST_F(FixedStopTest, AnAxisWithSynchronisedSlavesIsRefused) {
  IObj* axis = stopAxis("Drv");
  powerOn("Drv");
  // Simulates a coupled slave by raising the axis' count, without a second axis. It is taken back
  // at the end of the test.
  axis->toIObjAxs()->getData()->addSyncSlave();
  std::uint64_t id = 0;
  EXPECT_NE(fixedStop("Drv", 50.0, 5.0, id), 0x100000u);
  // -1 and 0.0 are the values of the untouched script: the refusal came before the preparation.
  EXPECT_EQ(StopDrive::positiveStop, -1) << "the drive was not asked";
  EXPECT_DOUBLE_EQ(StopDrive::torque, 0.0);
  axis->toIObjAxs()->getData()->removeSyncSlave();
}

TEST_F(FixedStopTest, TheCEntriesRefuseBadCallsAndFillTheirSlots) {
  const MovDynamicLimits lim{};
  std::uint64_t id = 0;
  // The handle is missing in the first call and the limits in the second. Both are refused in the
  // entry itself, so no axis has to exist.
  EXPECT_EQ(MOV_KERNEL_AxsFixedStopCmd(nullptr, &src, "Drv", &lim, 1, &id, 0.0, 0.0), 0xF0100001u);
  EXPECT_EQ(MOV_KERNEL_AxsFixedStopCmd(motionCmd.getMotionCmdIf()->handle, &src, "Drv", nullptr, 1, &id, 0.0, 0.0),
            0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_AxsResetFixedStopCmd(nullptr, &src, "Drv", 1, &id), 0xF0100001u);
  EXPECT_EQ(MOV_KERNEL_AxsResetFixedStopCmd(motionCmd.getMotionCmdIf()->handle, &src, "Drv", 1, nullptr),
            0xF010000Cu);
  EXPECT_NE(motionCmd.getMotionCmdIf2()->axs->axsFixedStopCmd, nullptr);
  EXPECT_NE(motionCmd.getMotionCmdIf2()->axs->axsResetFixedStopCmd, nullptr);
  // Stopping here shows that the slots, filled a moment ago, are cleared in both tables.
  cmp->stop();
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsFixedStopCmd, nullptr);
  EXPECT_EQ(motionCmd.getMotionCmdIf2()->axs->axsResetFixedStopCmd, nullptr);
}

TEST_F(DriveCmdKernelTest, FixedStopMarshallingMakesTheCommandValuesWithTheLimitDefaultsOfAVerifiedTable) {
  using motion::drivecmd::AxsCmdFixedStopData;
  ASSERT_EQ(cmp->start(), 0) << traced();
  const cmd::CmdMarshallingFn marshalFixedStop = registeredMarshalling("FixedStop");
  namespace fbs = motion::drivecmd::fbs;
  // The first row has just the limits table, without any field of its own; the second fills every
  // field with a different number, so that two swapped fields would be noticed.
  struct Case {
    const char* what;
    bool full;
    double target, torque, vel, acc, dec;
    bool buffered;
  };
  for (const Case& c : {Case{"only lim", false, 0.0, 0.0, 1.0, 1.0, 1.0, false},
                        Case{"all fields", true, 42.0, 3.5, 7.0, 8.0, 9.0, true}}) {
    flatbuffers::FlatBufferBuilder b;
    // Called without arguments the limits take the schema's defaults: 1.0 for velocity,
    // acceleration and deceleration, 0.0 for the jerks.
    const auto lim = c.full ? fbs::CreateAxsCmdFixedstopLim(b, 7.0, 8.0, 9.0, 10.0, 11.0) : fbs::CreateAxsCmdFixedstopLim(b);
    fbs::AxsCmdFixedstopDataBuilder t(b);
    if (c.full) {
      t.add_buffered(true);
      t.add_targetPos(42.0);
      t.add_maxTorque(3.5);
    }
    t.add_lim(lim);
    b.Finish(t.Finish());
    comm::datalayer::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    IContainer* data = nullptr;
    // Set to the opposite of the expected flag, so that the marshalling has to write it.
    bool buffered = !c.buffered;
    ASSERT_EQ(marshalFixedStop(&v, data, buffered), 0x110000u) << c.what;
    const auto* values = containerCast<AxsCmdFixedStopData>(data);
    ASSERT_NE(values, nullptr) << c.what;
    EXPECT_EQ(buffered, c.buffered) << c.what;
    EXPECT_EQ(values->get().targetPos, c.target) << c.what;
    EXPECT_EQ(values->get().maxTorque, c.torque) << c.what;
    EXPECT_EQ(values->get().lim.vel, c.vel) << c.what;
    EXPECT_EQ(values->get().lim.acc, c.acc) << c.what;
    EXPECT_EQ(values->get().lim.dec, c.dec) << c.what;
    EXPECT_EQ(values->get().lim.jerkAcc, c.full ? 10.0 : 0.0) << c.what;
    // Only four of the five numbers are checked for the full row besides this one: the schema has
    // no source for jerkAcc2, so it is 0 in both rows.
    EXPECT_EQ(values->get().lim.jerkAcc2, 0.0) << c.what;
    delete data;
  }
}

TEST_F(DriveCmdKernelTest, FixedStopMarshallingRefusesValuesThatAreNotAVerifiedTableWithLimits) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  const cmd::CmdMarshallingFn marshalFixedStop = registeredMarshalling("FixedStop");
  const cmd::CmdMarshallingFn marshalResetFixedStop = registeredMarshalling("ResetFixedStop");
  // Built by hand: the generated builder refuses to finish without the limits.
  flatbuffers::FlatBufferBuilder noLim;
  // The table is put together with the low-level calls: one field, no limits. The generated
  // verifier demands the limits, so it refuses the buffer although it is well formed.
  const flatbuffers::uoffset_t start = noLim.StartTable();
  noLim.AddElement<double>(motion::drivecmd::fbs::AxsCmdFixedstopData::VT_TARGETPOS, 1.0, 0.0);
  noLim.Finish(flatbuffers::Offset<motion::drivecmd::fbs::AxsCmdFixedstopData>(noLim.EndTable(start)));
  comm::datalayer::Variant withoutLim;
  withoutLim.setFlatbuffers(noLim.GetBufferPointer(), noLim.GetSize());
  comm::datalayer::Variant eleven;
  const std::uint8_t bytes[11] = {12};
  eleven.setFlatbuffers(bytes, sizeof bytes);
  comm::datalayer::Variant number;
  number.setValue(1.0);
  // With every byte at 0xFF the root offset points far outside the buffer.
  std::vector<std::uint8_t> garbage(64, 0xFF);
  comm::datalayer::Variant broken;
  broken.setFlatbuffers(garbage.data(), garbage.size());
  // Five values that give no fixed-stop command, the missing one included.
  for (comm::datalayer::Variant* v : {&withoutLim, &eleven, &number, &broken,
                                      static_cast<comm::datalayer::Variant*>(nullptr)}) {
    IContainer* data = nullptr;
    bool buffered = false;
    EXPECT_EQ(marshalFixedStop(v, data, buffered), 0xF011000Fu);
    EXPECT_EQ(data, nullptr);
  }
  // The reset command uses another table type, without limits, so the first value of the list
  // above is not tried here; the missing value is left out as well.
  for (comm::datalayer::Variant* v : {&eleven, &number, &broken}) {
    IContainer* data = nullptr;
    bool buffered = false;
    EXPECT_EQ(marshalResetFixedStop(v, data, buffered), 0xF011000Fu);
  }
  // A table without fields is valid for the reset: the flag takes its default, false, and no data
  // is made.
  flatbuffers::FlatBufferBuilder empty;
  motion::drivecmd::fbs::CmdBufferTypeBuilder e(empty);
  empty.Finish(e.Finish());
  comm::datalayer::Variant emptyTable;
  emptyTable.setFlatbuffers(empty.GetBufferPointer(), empty.GetSize());
  IContainer* data = nullptr;
  bool buffered = true;
  EXPECT_EQ(marshalResetFixedStop(&emptyTable, data, buffered), 0x110000u);
  EXPECT_FALSE(buffered);
  EXPECT_EQ(data, nullptr);
}

// Both fixed-stop commands are made from what the factory's creator hands
// over: the buffered flag and the object factory.
TEST(FixedStopCommands, AreMadeFromTheCreatorsFlagAndObjectFactory) {
  using motion::drivecmd::cmd::axs::AxsExCmdFixedStop;
  using motion::drivecmd::cmd::axs::AxsExCmdResetFixedStop;
  // Checked by the compiler: if a constructor changes, the file no longer builds. The test body
  // itself has nothing left to do at run time.
  static_assert(std::is_constructible_v<AxsExCmdFixedStop, bool, motion::core::IObjFactory&>);
  static_assert(!std::is_default_constructible_v<AxsExCmdFixedStop>);
  static_assert(std::is_constructible_v<AxsExCmdResetFixedStop, bool, motion::core::IObjFactory&>);
  static_assert(!std::is_default_constructible_v<AxsExCmdResetFixedStop>);
  SUCCEED();
}

// So are the two probe commands.
TEST(ProbeCommands, AreMadeFromTheCreatorsFlagAndObjectFactory) {
  using motion::drivecmd::cmd::axs::AxsExCmdProbeAbortEx;
  using motion::drivecmd::cmd::axs::AxsExCmdProbeEx;
  // The same contract for the probe and its abort: a flag and an object factory, and no way to
  // make one without them.
  static_assert(std::is_constructible_v<AxsExCmdProbeEx, bool, motion::core::IObjFactory&>);
  static_assert(!std::is_default_constructible_v<AxsExCmdProbeEx>);
  static_assert(std::is_constructible_v<AxsExCmdProbeAbortEx, bool, motion::core::IObjFactory&>);
  static_assert(!std::is_default_constructible_v<AxsExCmdProbeAbortEx>);
  SUCCEED();
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
using motion::drivecmd::job::axs::JobObjPosAbs;

// Hands every read the container the test put under its data id; records
// what was published.
class TableHandler : public job::IJobDataHandler {
 public:
  job::IJobDataHandler* createNew() const override { return nullptr; }
  const char* getID() const override { return "drvtest::TableHandler"; }
  // Keeps the address of the container the job publishes. It belongs to the job or command, so the
  // tests can read the current value through it as long as that object lives.
  MotionResult registerPublish(unsigned long id, const job::IJobSection*, const char*, const IContainer* c) override {
    published[id] = c;
    return 0;
  }
  MotionResult registerRead(unsigned long id, const job::IJobSection*, job::SectionMatchMode, const char*,
                            const IContainer*& c) override {
    // An id that was not put in gives null and an error. A job that registers more inputs than the
    // fixture offers would therefore fail in its set-up and not later with a null pointer.
    auto it = inputs.find(id);
    c = it != inputs.end() ? it->second : nullptr;
    return c != nullptr ? 0 : 0xF0000001u;
  }
  // The optional and the changeable accesses are all refused; the jobs tested with this handler
  // have to manage with plain reads and publications.
  MotionResult readWhenAvailable(unsigned long, const job::IJobSection*, job::SectionMatchMode,
                                 const IContainer*& c) override {
    c = nullptr;
    return 0xF0000001u;
  }
  MotionResult registerPublishMutable(unsigned long, const job::IJobSection*, const char*, IContainer&) override {
    return 0xF0000001u;
  }
  MotionResult registerReadMutable(unsigned long, const job::IJobSection*, job::SectionMatchMode, const char*,
                                   IContainer*&) override {
    return 0xF0000001u;
  }
  void clear() override {}
  // Files the datum under the id of its type, so one of each type can be held. Only the address is
  // kept: the datum has to outlive the handler's use, and a later set() on it is seen by the job
  // at once.
  template <typename C>
  void put(const C& c) {
    inputs[C::getMyID()] = &c;
  }
  std::map<unsigned long, const IContainer*> inputs;
  std::map<unsigned long, const IContainer*> published;
};

// The job's maths raise no floating-point flag.
class PosAbsJobTest : public testing_support::FpGuarded<DriveCmdKernelTest> {
 protected:
  // The guard watches the floating-point flags around the test. It has its own set-up and
  // tear-down, so the kernel fixture's are called from these two hooks.
  void fpTearDown() override { DriveCmdKernelTest::TearDown(); }
  void fpSetUp() override {
    DriveCmdKernelTest::SetUp();
    ASSERT_EQ(cmp->start(), 0) << traced();
    axis = runAxis("SimP");
    ASSERT_NE(axis, nullptr);
    cfg = axis->toIObjAxs()->getAxsCfg();
    data = axis->toIObjAxs()->getData();
    obj.set(axis);
    axsData.set(data);
    axsCfg.set(cfg);
    // Velocity 0.1, acceleration and deceleration 1.0; the velocity is found again in the axis
    // data by the test of the pre-execution.
    limits.set(cmd::DynamicLimitsT{0.1, 1.0, 1.0});
    handler.put(obj);
    handler.put(axsData);
    handler.put(axsCfg);
    handler.put(stm);
    handler.put(command);
    handler.put(position);
    handler.put(limits);
    handler.put(ipoPos);
    handler.put(ipoVel);
    handler.put(ipoAcc);
    handler.put(ipoJrk);
    handler.put(fsChecked);
    // Outputs first, then inputs, and all data has been put into the handler before. After this
    // the job's steps can be called one by one without a command or a cycle.
    ASSERT_EQ(job.registerOutputs(&handler), 0u);
    ASSERT_EQ(job.registerInputs(&handler), 0u);
  }
  // What the job published, read where its readers find it.
  const cmd::CmdAxisPositionT& target() {
    return containerCast<motion::drivecmd::CmdAxisPosition>(
               handler.published.at(motion::drivecmd::CmdAxisPosition::getMyID()))
        ->get();
  }
  double distance() {
    return containerCast<motion::drivecmd::TargetIpoDistance>(
               handler.published.at(motion::drivecmd::TargetIpoDistance::getMyID()))
        ->get();
  }
  // Assertions in a void helper end only the helper; the test itself goes on and fails in its own
  // checks.
  void setLimits(double lo, double hi) {
    ASSERT_TRUE(cfg->setLimPosMin(lo));
    ASSERT_TRUE(cfg->setLimPosMax(hi));
  }
  IObj* axis = nullptr;
  cfg::IAxsCfg* cfg = nullptr;
  data::IAxsData* data = nullptr;
  // The data the job reads, one member for each type. stm and command stay null, so the job has no
  // command frame and takes the axis' own position as the start.
  motion::drivecmd::ObjPtrDatum obj{nullptr};
  motion::drivecmd::ObjAxsDataDatum axsData{nullptr};
  motion::drivecmd::ObjAxsCfgDatum axsCfg{nullptr};
  motion::drivecmd::ObjAxsStmDatum stm{nullptr};
  motion::drivecmd::CmdPtrDatum command{nullptr};
  motion::drivecmd::CmdAxisPosition position{cmd::CmdAxisPositionT{0.0, 1}};
  motion::drivecmd::DynamicLimitsDatum limits{};
  motion::drivecmd::IpoAxsPos ipoPos{0.0};
  motion::drivecmd::IpoAxsVel ipoVel{0.0};
  motion::drivecmd::IpoAxsAcc ipoAcc{0.0};
  motion::drivecmd::IpoAxsJrk ipoJrk{0.0};
  motion::drivecmd::FSChecked fsChecked{false};
  TableHandler handler;
  JobObjPosAbs job;
};

// A row gives the modulo value, the start, the commanded position and what has to come out: the
// reduced target and the signed way to it.
struct DistanceCase {
  const char* what;
  double modulo;  // 0: linear
  double start, commanded;
  double target, distance;
};

// Without a command frame the start is the axis' interpolated position.
TEST_F(PosAbsJobTest, TargetAndDistanceTakeTheShortWayOnAModuloAxis) {
  setLimits(-1000.0, 1000.0);
  const DistanceCase cases[] = {
      {"linear", 0.0, 0.0, 100.0, 100.0, 100.0},
      {"modulo forward over the wrap", 360.0, 350.0, 370.0, 10.0, 20.0},
      {"modulo backward over the wrap", 360.0, 10.0, -20.0, 340.0, -30.0},
      {"modulo half a turn is not wrapped", 360.0, 0.0, 180.0, 180.0, 180.0},
  };
  for (const DistanceCase& c : cases) {
    ASSERT_TRUE(cfg->setAxisModulo(c.modulo > 0.0)) << c.what;
    if (c.modulo > 0.0) {
      ASSERT_TRUE(cfg->setAxisModuloValue(c.modulo)) << c.what;
    }
    // The start of the movement. Example: from 350 to 370 with modulo 360 the target is 370 - 360
    // = 10, and the way is +20 over the wrap. From 10 to -20 the target is 340, and the way is
    // -30, not +330.
    data->setIpoPos(c.start);
    position.set(cmd::CmdAxisPositionT{c.commanded, 1});
    ASSERT_EQ(job.getCmdDistance(), 0u) << c.what;
    EXPECT_NEAR(target().pos, c.target, 1e-9) << c.what;
    // The target is published but not yet marked as set at this point.
    EXPECT_EQ(target().isSet, 0) << c.what << ": not yet definite";
    EXPECT_NEAR(distance(), c.distance, 1e-9) << c.what;
  }
}

TEST_F(PosAbsJobTest, ATargetWithinTheToleranceOfALimitPassesOneFurtherOutFails) {
  // The allowed range is 0 to 1. Rounding of about 1e-16 below the limit is forgiven; 1e-15 below
  // or 1e-12 above is not. The detail code tells which of the two limits was passed.
  setLimits(0.0, 1.0);
  struct Case {
    double pos;
    std::uint32_t result;
    std::uint32_t detail;
  } cases[] = {
      {0.0, 0, 0},
      {-1e-16, 0, 0},
      {-1e-15, 0xF0000016u, 0x0C560106u},
      {1.0 + 1e-12, 0xF0000016u, 0x0C560107u},
      {1.0, 0, 0},
  };
  for (const Case& c : cases) {
    axis->getDiagnosis()->clear();
    position.set(cmd::CmdAxisPositionT{c.pos, 1});
    // The first row passes and publishes, so there is an earlier distance when the failing rows
    // come. A refused target must not overwrite it.
    const double before = distance();
    EXPECT_EQ(job.getCmdDistance(), c.result) << c.pos;
    if (c.result != 0) {
      EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), c.detail) << c.pos;
      EXPECT_EQ(distance(), before) << "published values keep what they had";
    }
  }
}

TEST_F(PosAbsJobTest, AnUnpoweredDriveGetsTheInterpolatedValuesUnchangedAndThePendingResult) {
  setLimits(-1000.0, 1000.0);
  // Four different numbers, so that values stored in the wrong place would show. fsChecked says
  // that the stop was found, which must not change what an unpowered drive gets.
  ipoPos.set(0.5);
  ipoVel.set(0.25);
  ipoAcc.set(0.125);
  ipoJrk.set(2.0);
  fsChecked.set(true);
  // 0x103 is the result for a job that is not finished yet.
  EXPECT_EQ(job.setIpoResult(), 0x103);
  EXPECT_EQ(data->getIpoPos(), 0.5);
  EXPECT_EQ(data->getIpoVel(), 0.25);
  EXPECT_EQ(data->getIpoAcc(), 0.125);
  EXPECT_EQ(data->getIpoJrk(), 2.0);
}

TEST_F(PosAbsJobTest, ThePreExecutionHandsTheCommandTargetAndLimitsToTheAxis) {
  setLimits(-1000.0, 1000.0);
  ASSERT_TRUE(cfg->setAxisModulo(true));
  ASSERT_TRUE(cfg->setAxisModuloValue(360.0));
  data->setIpoPos(350.0);
  position.set(cmd::CmdAxisPositionT{370.0, 1});
  ASSERT_EQ(job.getCmdDistance(), 0u);
  ASSERT_EQ(job.setCmdData(), 0u);
  // Two forms of the target are handed over: the active command's data keeps the 370 the user
  // asked for, the axis' target is the reduced 10.
  EXPECT_EQ(data->getActiveCmdData().pos, 370.0) << "the command's position, not reduced";
  EXPECT_EQ(data->getActiveCmdData().limits.vel, 0.1);
  EXPECT_NEAR(data->getAbsTargetPos(), 10.0, 1e-9);
}

// The frame hands the helpers out only between the library's start and stop;
// a command that still prepares on a modulo axis after the stop cleared them
// would follow a null modulo helper. The job reduces with the library's own
// modulo functions then, with the same result.
TEST_F(PosAbsJobTest, WithoutTheFramesModuloHelperTheTargetIsStillReducedOnAModuloAxis) {
  setLimits(-1000.0, 1000.0);
  ASSERT_TRUE(cfg->setAxisModulo(true));
  ASSERT_TRUE(cfg->setAxisModuloValue(360.0));
  data->setIpoPos(350.0);
  position.set(cmd::CmdAxisPositionT{370.0, 1});
  motion::drivecmd::Frame& frame = motion::drivecmd::Frame::getInstance();
  ASSERT_NE(frame.getModulo(), nullptr);
  // Clears the frame's helpers as a stop does, but leaves the component running, so the job meets
  // the state in between.
  ASSERT_EQ(frame.clearSharedHelpers(), 0x100000u);
  ASSERT_EQ(frame.getModulo(), nullptr);
  const MotionResult r = job.getCmdDistance();
  const double reached = target().pos;
  const double travel = distance();
  // Results are taken first and the helpers put back before they are compared, so that a failing
  // check does not leave the frame without helpers.
  ASSERT_EQ(frame.registerSharedHelpers(), 0x100000u);
  EXPECT_EQ(r, 0u);
  EXPECT_NEAR(reached, 10.0, 1e-9);
  EXPECT_NEAR(travel, 20.0, 1e-9) << "the short way over the wrap";
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
using motion::drivecmd::job::axs::JobObjFixedStop;

class FixedStopDetection : public FixedStopTest {
 protected:
  // Prepares the fixed-stop job alone, with hand-made data, so that each execution step can be fed
  // with chosen values. Has to be called once at the start of a test.
  void arm(const char* name) {
    // Names that begin with "Sim" get an axis without a drive; the others are wired to the stop
    // script.
    axis = std::string(name).rfind("Sim", 0) == 0 ? runAxis(name) : stopAxis(name);
    ASSERT_NE(axis, nullptr);
    data = axis->toIObjAxs()->getData();
    dt = cycleTime(axis);
    ASSERT_GT(dt, 0.0);
    obj.set(axis);
    axsData.set(data);
    axsCfg.set(axis->toIObjAxs()->getAxsCfg());
    limits.set(cmd::DynamicLimitsT{0.1, 1.0, 1.0});
    handler.put(obj);
    handler.put(axsData);
    handler.put(axsCfg);
    handler.put(torque);
    handler.put(limits);
    handler.put(ipoVel);
    handler.put(command);
    ASSERT_EQ(job.registerOutputs(&handler), 0u);
    ASSERT_EQ(job.registerInputs(&handler), 0u);
    // The preparation reads the drive's window, and the detection compares velocities with it, so
    // it has to have run before the first onExecute.
    ASSERT_EQ(job.onPrepare(), 0);
  }
  // What the job published, read where the position job finds it.
  bool fsChecked() {
    return containerCast<motion::drivecmd::FSChecked>(handler.published.at(motion::drivecmd::FSChecked::getMyID()))
        ->get();
  }
  IObj* axis = nullptr;
  data::IAxsData* data = nullptr;
  double dt = 0.0;
  motion::drivecmd::ObjPtrDatum obj{nullptr};
  motion::drivecmd::ObjAxsDataDatum axsData{nullptr};
  motion::drivecmd::ObjAxsCfgDatum axsCfg{nullptr};
  motion::drivecmd::FSMaxTorque torque{3.0};
  motion::drivecmd::DynamicLimitsDatum limits{};
  motion::drivecmd::IpoAxsVel ipoVel{0.0};
  motion::drivecmd::CmdPtrDatum command{nullptr};
  TableHandler handler;
  JobObjFixedStop job;
};

// One execution cycle each: how far the axis moved (in windows' travel per
// cycle), what the interpolator commands (in windows), whether the drive
// reports stand-still, and whether the stop counts as detected afterwards.
TEST_F(FixedStopDetection, SevenStandStillCyclesWhileCommandedToMoveDetectTheStop) {
  arm("Drv");
  // Everything in the table is given in multiples of this window, so the rows say directly whether
  // a velocity is above or below it.
  const double window = StopDrive::window;
  struct Row {
    const char* what;
    double moved;
    double commanded;
    bool standStill;
    bool detected;
  } rows[] = {
      {"first cycle: a stale jump is seen", 40.0, 2.0, true, false},
      {"second cycle: the movement is discarded", 0.0, 2.0, true, false},
      {"not yet moving: stand-still is not asked", 0.0, 2.0, true, false},
      {"the axis moves", 2.0, 2.0, false, false},
      {"1", 0.0, 2.0, true, false},
      {"2", 0.0, 2.0, true, false},
      {"3", 0.0, 2.0, true, false},
      {"no stand-still resets the count", 0.0, 2.0, false, false},
      {"1 again", 0.0, 2.0, true, false},
      {"2 again", 0.0, 2.0, true, false},
      {"commanded within the window: neither counts nor resets", 0.0, 0.5, true, false},
      {"3 again", 0.0, 2.0, true, false},
      {"4", 0.0, 2.0, true, false},
      {"5", 0.0, 2.0, true, false},
      {"6: not enough", 0.0, 2.0, true, false},
      {"7: detected", 0.0, 2.0, true, true},
      {"stays detected", 0.0, 2.0, false, true},
  };
  double p = 0.0;
  for (const Row& r : rows) {
    // A row's 2.0 stands for a velocity of twice the window: with 0.005 that is 0.01, and the
    // position grows by 0.01 times the cycle time.
    p += r.moved * window * dt;
    data->setActualPos(p);
    ipoVel.set(r.commanded * window);
    StopDrive::pressing = r.standStill;
    // One execution step per row. The count has to reach seven: it is broken off at 3 by the row
    // without stand-still, begins again, pauses at 2 in the row commanded within the window and
    // then runs on to 7.
    EXPECT_EQ(job.onExecute(), 0) << r.what;
    EXPECT_EQ(fsChecked(), r.detected) << r.what;
  }
  // The trace line belongs to the detection, so its text shows that the flag was set for this
  // reason.
  EXPECT_TRUE(trace.contains("motion::drivecmd::job::JobObjFixedStop: fixed stop is checked"));
}

// Without a cycle time no velocity can be taken from the position change: a
// division by it would raise the division-by-zero flag, on which the kernel
// ends the axis with an FPU error. The axis is then not seen moving.
TEST_F(FixedStopDetection, WithoutACycleTimeTheAxisIsNotSeenMovingAndNoDivisionByZeroIsRaised) {
  arm("Drv");
  // Only the job's view of the cycle time is changed; dt keeps the real one, which is used for the
  // positions here and for putting the time back.
  axis->setCycleTime(0.0);
  const double window = StopDrive::window;
  std::feclearexcept(FE_ALL_EXCEPT);
  double p = 0.0;
  // Twelve rounds, more than the seven cycles that would detect the stop if the axis had been seen
  // moving.
  for (int i = 0; i < 12; ++i) {
    p += 2.0 * window * dt;
    data->setActualPos(p);
    ipoVel.set(2.0 * window);
    StopDrive::pressing = true;
    EXPECT_EQ(job.onExecute(), 0) << i;
  }
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
  // Stand-still counts only after the axis has been seen moving, so without a velocity the stop is
  // not detected, although the drive reports stand-still in every round.
  EXPECT_FALSE(fsChecked());
  axis->setCycleTime(dt);
}

TEST_F(FixedStopDetection, AnAxisWithoutProfilePreparesAtOnceAndNeverDetects) {
  arm("SimD");
  EXPECT_TRUE(trace.contains("motion::drivecmd::job::JobObjFixedStop: In simulate mode."));
  double p = 0.0;
  for (int i = 0; i < 20; ++i) {
    p += 0.001;
    // Moves for five cycles and then stands at 0.5 for fifteen: with a drive this could look like
    // a stop, but without a profile there is nobody to confirm the stand-still.
    data->setActualPos(i < 5 ? p : 0.5);
    ipoVel.set(1.0);
    EXPECT_EQ(job.onExecute(), 0);
  }
  EXPECT_FALSE(fsChecked());
}

// The switches of a drive as the test places them along the actual
// position (SI), and its answers to the new reference.
struct HomingSwitches {
  // The reference switch is on between 0.4 and 0.6 mm. The limit switches lie far out at first, so
  // they stay off unless a test moves them.
  static inline std::atomic<double> refLo{0.0004}, refHi{0.0006};
  static inline std::atomic<double> posLimit{1e9}, negLimit{-1e9};
  static inline std::atomic<bool> negUnreadable{false};
  static inline std::atomic<bool> refUnreadable{false};
  // refMode starts at -2, a value no request passes, so a check on it also shows that the request
  // was made.
  static inline std::atomic<int> refBusy{0}, refCalls{0}, refMode{-2};
  static inline std::atomic<double> refRequested{0.0};
  static inline std::atomic<double> maxPos{-1e9};
  static inline sim::SimDrive* drive = nullptr;
  // Takes the drive whose commanded position the switches follow. It has to be called after the
  // axis exists and before the inputs are read.
  static void reset(sim::SimDrive* d) {
    drive = d;
    refLo = 0.0004;
    refHi = 0.0006;
    posLimit = 1e9;
    negLimit = -1e9;
    negUnreadable = false;
    refUnreadable = false;
    refBusy = refCalls = 0;
    refMode = -2;
    refRequested = 0.0;
    maxPos = -1e9;
  }
  static comm::axisprofile::AxisProfileResultC input(void*, int32_t type, bool* value) {
    // The position last commanded to the drive, so the switches react to the movement without a
    // delay.
    const double p = drive->lastCmd.position;
    // The farthest point at which an input was read. The tests use it to see how far the search
    // went beyond the switch.
    if (p > maxPos) maxPos = p;
    // Input 0 is the reference switch, 1 the positive and 2 the negative limit. The first and the
    // last can be made unreadable.
    switch (type) {
      case 0:
        if (refUnreadable) return -1;
        *value = p >= refLo && p <= refHi;
        return 0;
      case 1: *value = p >= posLimit; return 0;
      case 2:
        if (negUnreadable) return -1;
        *value = p <= negLimit;
        return 0;
      default: return -1;
    }
  }
  // Counts each request, the busy ones included: with refBusy = 2 the drive is asked three times.
  static comm::axisprofile::AxisProfileResultC setRef(void*, double position, int32_t, int32_t mode) {
    ++refCalls;
    refRequested = position;
    refMode = mode;
    if (refBusy.load() > 0) {
      --refBusy;
      return 1;
    }
    return 0;
  }
};

using CtrlHomingFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const cmd::HomingParam*, uint64_t*);

// The homing job runs its maths in the test's own cycles, so no
// floating-point flag may be raised there.
class CtrlHomingTest : public testing_support::FpGuarded<DriveCmdKernelTest> {
 protected:
  // The homing needs the system table in addition, which is handed in before the start.
  void fpSetUp() override {
    DriveCmdKernelTest::SetUp();
    cmp->setMotionSysIF(kernel->motionSys.getMotionSysIf());
    ASSERT_EQ(cmp->start(), 0) << traced();
  }
  void fpTearDown() override { DriveCmdKernelTest::TearDown(); }
  // Wires the switches to the axis' drive; an axis without a drive is returned as it is.
  IObj* switchAxis(const char* name) {
    IObj* axis = runAxis(name);
    if (sim::SimDrive* d = driveOf(name)) {
      HomingSwitches::reset(d);
      d->cyclic.getDigitalInputValueBit = &HomingSwitches::input;
      d->command.setReferencingPosition = &HomingSwitches::setRef;
    }
    return axis;
  }
  // Millimetres; the velocities are per minute.
  static cmd::HomingParam param(double newRef, double travel, cmd::HomingRefType type) {
    cmd::HomingParam p{};
    p.newRefPos = newRef;
    p.travelDisLim = travel;
    p.direction = 0;
    p.refType = type;
    p.forwardLimits = cmd::DynamicLimitsT{50.0, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0};
    p.backwardLimits = cmd::DynamicLimitsT{20.0, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0};
    p.refMode = cmd::SetNewPosMethod::SetNewPositionToDevice;
    p.homingBehavior = cmd::HomingBehavior::HomeSwitch;
    return p;
  }
  // The parameter is passed by address and copied by the entry, so a temporary of the caller is
  // enough.
  MovResult home(const char* axis, const cmd::HomingParam& p, std::uint64_t& id) {
    auto fn = reinterpret_cast<CtrlHomingFn>(motionCmd.getMotionCmdIf()->axsCtrlBasedHomingCmd);
    return fn(motionCmd.getMotionCmdIf()->handle, &src, axis, &p, &id);
  }
  // Cycles until the command is done or ended otherwise, at most `bound`
  // cycles; `each` looks at the axis after every cycle.
  std::uint32_t cycleToTheEnd(IObj* axis, std::uint64_t id, int bound, const std::function<void()>& each) {
    std::uint32_t state = cmdState(axis, id);
    for (int i = 0; i < bound; ++i) {
      prepare(axis);
      kernel->system.getExecute()->singleCycle();
      each();
      state = cmdState(axis, id);
      if (state == static_cast<std::uint32_t>(cmd::CmdState::DONE) ||
          state >= static_cast<std::uint32_t>(cmd::CmdState::ABORTED))
        break;
    }
    return state;
  }
  // The order in which the states were entered, from the job's traces.
  std::vector<std::string> statesEntered() const {
    std::vector<std::string> out;
    for (const auto& l : trace.lines()) {
      for (const char* s : {"FORWARD_MOVE", "FORWARD_STOP", "BACKWARD_MOVE", "BACKWARD_STOP", "MOVE_TO_REFMARK",
                            "DUMMY", "POST_PROCESS", "command switch to done"}) {
        if (l.text.find(std::string("JobObjCtrlBasedHoming: ") + s) != std::string::npos) out.push_back(s);
      }
    }
    return out;
  }
};

TEST_F(CtrlHomingTest, ASimulatedAxisTakesTheNewReferenceAtOnce) {
  IObj* axis = switchAxis("SimH");
  ASSERT_NE(axis, nullptr);
  powerOn("SimH");
  std::uint64_t id = 0;
  ASSERT_EQ(home("SimH", param(0.5, 20.0, cmd::HomingRefType::MARKER_POS), id), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  // An axis without a drive skips the search: the states go straight to POST_PROCESS, and the new
  // reference becomes both the commanded and the actual position.
  EXPECT_TRUE(homed(axis));
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.5e-3);
  EXPECT_DOUBLE_EQ(axis->toIObjAxs()->getData()->getActualPos(), 0.5e-3);
  EXPECT_EQ(statesEntered(), (std::vector<std::string>{"POST_PROCESS", "command switch to done"}));
}

// The two types differ in one state: MARKER_POS moves back to the place of the edge before it
// takes the reference, while STOPPED_POS takes it where the axis has come to rest.
struct SearchCase {
  const char* name;
  cmd::HomingRefType type;
  std::vector<std::string> states;
  double refAround;  // where the axis stands before the new reference (SI)
};

class CtrlHomingSearch : public CtrlHomingTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(CtrlHomingSearch, TheSwitchIsPassedFoundAgainAndTheDriveTakesTheReference) {
  const SearchCase& c = GetParam();
  IObj* axis = switchAxis("Drv");
  ASSERT_NE(axis, nullptr);
  powerOn("Drv");
  // The drive answers the request for the new reference busy twice, so the last state has to
  // repeat it.
  HomingSwitches::refBusy = 2;
  std::uint64_t id = 0;
  ASSERT_EQ(home("Drv", param(1.5, 2.0, c.type), id), 0x100000u) << axis->getDiagnosis()->getDescription();
  double beforeRef = 0.0;
  // Keeps the last position before the drive is asked for the reference; afterwards the actual
  // position jumps to the new value.
  const std::uint32_t state = cycleToTheEnd(axis, id, 5000, [&] {
    if (HomingSwitches::refCalls == 0) beforeRef = axis->toIObjAxs()->getData()->getActualPos();
  });
  ASSERT_EQ(state, static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  EXPECT_EQ(statesEntered(), c.states);
  // Three bounds describe the search: beyond 0.6 mm, so the switch was passed; below 2 mm, the
  // limit of the travel; and the end near 0.4 mm, where the switch begins.
  EXPECT_GT(HomingSwitches::maxPos, 0.0006) << "the switch was passed";
  EXPECT_LT(HomingSwitches::maxPos, 0.002) << "the search stopped after the edge";
  EXPECT_NEAR(beforeRef, c.refAround, 0.0001);
  EXPECT_EQ(HomingSwitches::refCalls, 3) << "asked again while the drive answered busy";
  EXPECT_DOUBLE_EQ(HomingSwitches::refRequested, 1.5e-3);
  // Mode 0 has to reach the drive, and it can no longer be the -2 of the reset.
  EXPECT_EQ(HomingSwitches::refMode, 0);
  EXPECT_TRUE(homed(axis));
  EXPECT_DOUBLE_EQ(ipoPos(axis), 1.5e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Types, CtrlHomingSearch,
    ::testing::Values(
        SearchCase{"MarkerPos", cmd::HomingRefType::MARKER_POS,
                   {"FORWARD_MOVE", "FORWARD_STOP", "BACKWARD_MOVE", "BACKWARD_STOP", "MOVE_TO_REFMARK", "DUMMY",
                    "POST_PROCESS", "command switch to done"},
                   0.0004},
        SearchCase{"StoppedPos", cmd::HomingRefType::STOPPED_POS,
                   {"FORWARD_MOVE", "FORWARD_STOP", "BACKWARD_MOVE", "BACKWARD_STOP", "DUMMY", "POST_PROCESS",
                    "command switch to done"},
                   0.0004}),
    [](const auto& info) { return std::string(info.param.name); });

// What is arranged and which text has to appear. Each row ends the search in a different way.
struct HomingFailure {
  const char* name;
  double posLimit;
  bool negUnreadable;
  double refLo;
  const char* text;
};

class CtrlHomingFails : public CtrlHomingTest, public ::testing::WithParamInterface<HomingFailure> {};

TEST_P(CtrlHomingFails, TheCommandEndsWithTheDiagnosis) {
  const HomingFailure& c = GetParam();
  IObj* axis = switchAxis("Drv");
  ASSERT_NE(axis, nullptr);
  powerOn("Drv");
  // Changed after the power-on and before the command, so powering is not affected by a limit
  // switch that is already on.
  HomingSwitches::posLimit = c.posLimit;
  HomingSwitches::negUnreadable = c.negUnreadable;
  HomingSwitches::refLo = c.refLo;
  std::uint64_t id = 0;
  ASSERT_EQ(home("Drv", param(1.5, 2.0, cmd::HomingRefType::MARKER_POS), id), 0x100000u);
  EXPECT_GE(cycleUntilDone(axis, id, 5000), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_NE(axis->getDiagnosis()->getDescription().find(c.text), std::string::npos)
      << axis->getDiagnosis()->getDescription();
  // A failed search must not reach the last state: no request to the drive, and the axis stays not
  // homed.
  EXPECT_EQ(HomingSwitches::refCalls, 0);
  EXPECT_FALSE(homed(axis));
}

// A positive limit at 0.0 is on from the beginning and one at 0.3 mm is met before the switch.
// With refLo at 0.5 and refHi at 0.0006 no position satisfies both, so the switch is never found.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtrlHomingFails,
    ::testing::Values(HomingFailure{"LimitOnAtTheStart", 0.0, false, 0.0004, "positive limitation reached."},
                      HomingFailure{"LimitInTheSearchDirection", 0.0003, false, 0.0004, "positive limitation reached."},
                      HomingFailure{"NoSwitchWithinTheTravel", 1e9, false, 0.5, "Home switch has not found."}),
    [](const auto& info) { return std::string(info.param.name); });

// The search moves with the axis' active override: the user's value, or
// 100 % while that is forced.
struct OverrideCase {
  // `share` is what the search has to reach of its forward velocity: half with a user override of
  // 0.5, and everything when 100 % is forced over the same value.
  const char* name;
  double user;
  bool force;
  double share;  // of the forward velocity the search reaches
};

class CtrlHomingOverride : public CtrlHomingTest, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(CtrlHomingOverride, TheSearchRunsAtTheActiveOverride) {
  const OverrideCase& c = GetParam();
  IObj* axis = switchAxis("Drv");
  ASSERT_NE(axis, nullptr);
  powerOn("Drv");
  auto& vel = axis->toIObjAxs()->getData()->getVelOverrideData();
  // Set after the power-on, before the homing is sent; both values are given back at the end of
  // the test.
  vel.setOverrideValueUser(c.user);
  vel.force100PercentUserOverride(c.force);
  std::uint64_t id = 0;
  ASSERT_EQ(home("Drv", param(1.5, 2.0, cmd::HomingRefType::STOPPED_POS), id), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  double fastest = 0.0;
  const std::uint32_t state = cycleToTheEnd(axis, id, 20000, [&] {
    // The highest velocity over the whole homing. The forward search is the fastest part, 50
    // against 20 mm/min, so the maximum belongs to it.
    fastest = std::max(fastest, std::fabs(axis->toIObjAxs()->getData()->getIpoVel()));
  });
  ASSERT_EQ(state, static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  const double forward = 50.0e-3 / 60.0;  // 50 mm/min in SI
  // 50 mm/min are about 0.833 mm/s; with half the override about 0.417 mm/s are expected, within 2
  // % of the full value.
  EXPECT_NEAR(fastest, c.share * forward, 0.02 * forward);
  vel.force100PercentUserOverride(false);
  vel.setOverrideValueUser(1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CtrlHomingOverride,
                         ::testing::Values(OverrideCase{"UserValue", 0.5, false, 0.5},
                                           OverrideCase{"ForcedToFull", 0.5, true, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A limit input that cannot be read is not configured: one warning, then
// it is no longer watched, and the homing runs to its end.
TEST_F(CtrlHomingTest, AnUnreadableLimitInputIsWarnedOnceAndNotWatched) {
  IObj* axis = switchAxis("Drv");
  ASSERT_NE(axis, nullptr);
  powerOn("Drv");
  // Input 2 now fails each time it is read. It would be read in every cycle, so the single warning
  // shows that the job stopped asking.
  HomingSwitches::negUnreadable = true;
  std::uint64_t id = 0;
  ASSERT_EQ(home("Drv", param(1.5, 2.0, cmd::HomingRefType::MARKER_POS), id), 0x100000u);
  EXPECT_EQ(cycleUntilDone(axis, id, 5000), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  EXPECT_EQ(trace.count("Negative I/O might not be configured on Drv."), 1u) << traced();
  EXPECT_TRUE(homed(axis));
}

// A profile that offers no digital inputs answers every limit read as
// unreadable: each limit is warned once and then no longer watched.
TEST_F(CtrlHomingTest, AProfileWithoutDigitalInputsIsWarnedOnceForEachLimit) {
  IObj* axis = switchAxis("Drv");
  ASSERT_NE(axis, nullptr);
  // The whole function is missing from the table, not just one input. The profile still counts as
  // present.
  driveOf("Drv")->cyclic.getDigitalInputValueBit = nullptr;
  powerOn("Drv");
  cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  // Without a search the reference switch is not needed. With the home switch as the goal, a
  // missing input would be an error and not just a warning.
  p.homingBehavior = cmd::HomingBehavior::CurrentPosition;
  std::uint64_t id = 0;
  ASSERT_EQ(home("Drv", p, id), 0x100000u);
  EXPECT_EQ(cycleUntilDone(axis, id, 500), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  EXPECT_EQ(trace.count("Positive I/O might not be configured on Drv."), 1u) << traced();
  EXPECT_EQ(trace.count("Negative I/O might not be configured on Drv."), 1u) << traced();
  EXPECT_TRUE(homed(axis));
}

// A data-layer value through the registered marshalling and the kernel's
// generic command: the values arrive, absent fields take their defaults.
TEST_F(CtrlHomingTest, AValueFromTheDataLayerHomesASimulatedAxis) {
  IObj* axis = switchAxis("SimV");
  powerOn("SimV");
  cmd::CmdMarshallingFn marshal;
  const cmd::CmdTypeID type{ObjectType::Axis, "CtrlBasedHoming"};
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getMarshalling(type, marshal), 0x110000u);
  std::string bfbs;
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getBfbs(type, bfbs), 0x110000u);
  EXPECT_EQ(std::filesystem::path(bfbs).filename(), "axsCmdCtrlBasedHoming.bfbs");

  namespace fbt = motion::drivecmd::fbtypes;
  flatbuffers::FlatBufferBuilder b;
  // The direction is a text in the table; "-" has to become 1.
  const auto dir = b.CreateString("-");
  const auto fwd = fbt::CreateHomingLimits(b, 50.0, 1000.0, 1000.0);
  // Without arguments, so that the default values of the limits can be checked further down.
  const auto bwd = fbt::CreateHomingLimits(b);
  fbt::HomingParamBuilder hp(b);
  hp.add_newRefPos(0.75);
  hp.add_travelDisLim(2.0);
  hp.add_direction(dir);
  hp.add_forwardLimits(fwd);
  hp.add_backwardLimits(bwd);
  const auto param = hp.Finish();
  b.Finish(fbt::CreateAxsCmdCtrlBasedHoming(b, param));
  comm::datalayer::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  IContainer* data = nullptr;
  bool buffered = true;  // as the command node hands it; the marshalling leaves it
  ASSERT_EQ(marshal(&value, data, buffered), 0x110000u);
  std::unique_ptr<IContainer> owned(data);
  EXPECT_TRUE(buffered);
  // Looks at the command data before it is sent: fields that were not written, such as refType and
  // homingBehavior, have to show their defaults.
  const auto* c = containerCast<motion::drivecmd::AxsCmdCtrlBasedHomingData>(data);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get().direction, 1);
  EXPECT_EQ(c->get().refType, cmd::HomingRefType::MARKER_POS);
  EXPECT_EQ(c->get().homingBehavior, cmd::HomingBehavior::HomeSwitch);
  EXPECT_DOUBLE_EQ(c->get().backwardLimits.vel, 1.0);
  std::uint64_t id = 0;
  ASSERT_EQ(MOV_KERNEL_GenericCmd(motionCmd.getMotionCmdIf()->handle, &src, "SimV", &type, data, buffered, &id),
            0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.75e-3);
  EXPECT_TRUE(homed(axis));

  // Neither a value without its parameter table nor one that is no table.
  flatbuffers::FlatBufferBuilder empty;
  // A valid table in which the parameter itself is missing. The verifier accepts it, so the
  // marshalling has to notice the gap, and it says so in the trace.
  empty.Finish(fbt::CreateAxsCmdCtrlBasedHoming(empty));
  value.setFlatbuffers(empty.GetBufferPointer(), empty.GetSize());
  EXPECT_EQ(marshal(&value, data, buffered), 0xF011000Fu);
  EXPECT_EQ(data, nullptr);
  EXPECT_TRUE(trace.contains("Invalid Command parameter of CtrlBasedHoming."));
  // The number of trace lines so far. Values that the verifier already refuses must not add to it.
  const std::size_t traced = trace.count("Invalid Command parameter of CtrlBasedHoming.");
  // Half of a good buffer: the beginning is intact but the offsets point beyond the end.
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize() / 2);
  EXPECT_EQ(marshal(&value, data, buffered), 0xF011000Fu);
  EXPECT_EQ(trace.count("Invalid Command parameter of CtrlBasedHoming."), traced)
      << "a value the verifier refuses is answered without a trace";
  value.setFlatbuffers(b.GetBufferPointer(), 8);
  EXPECT_EQ(marshal(&value, data, buffered), 0xF011000Fu);
  comm::datalayer::Variant number;
  number.setValue(1.0);
  EXPECT_EQ(marshal(&number, data, buffered), 0xF011000Fu);
  EXPECT_EQ(data, nullptr);
}

// The state and the reset of drive command 12, the setting of the reference. Other types are
// answered with 0 and not counted.
struct RefState {
  static inline std::atomic<int> state{0}, resets{0};
  static int32_t get(void*, uint16_t type) { return type == 12 ? state.load() : 0; }
  static comm::axisprofile::AxisProfileResultC reset(void*, uint16_t type) {
    if (type == 12) ++resets;
    return 0;
  }
};

// Aborted while the drive still works on the new reference, the command
// resets that drive command; an idle one is left alone.
TEST_F(CtrlHomingTest, AbortingWhileTheDriveSetsTheReferenceResetsItsCommand) {
  // Two axes, one whose drive reports the command as busy and one as idle. Both are created before
  // the single boot.
  const std::pair<const char*, int> cases[] = {{"DrvBusy", 3}, {"DrvIdle", 0}};
  for (const auto& c : cases) ASSERT_EQ(kernel->motionSys.createAxis(c.first), SYS_OK);
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));
  for (const auto& [name, busy] : cases) {
    IObj* axis = kernel->motionSys.getMotionObject(name);
    ASSERT_NE(axis, nullptr);
    sim::SimDrive* d = driveOf(name);
    HomingSwitches::reset(d);
    d->cyclic.getDigitalInputValueBit = &HomingSwitches::input;
    d->command.setReferencingPosition = &HomingSwitches::setRef;
    d->command.getAxisProfileCommandState = &RefState::get;
    d->command.resetAxisProfileCommandState = &RefState::reset;
    powerOn(name);
    RefState::state = busy;
    RefState::resets = 0;
    // The request for the new reference is answered busy for ever, so the homing command waits in
    // its last state in both cases.
    HomingSwitches::refBusy = 1000000;  // never done
    // Homing at the current position goes to the last state without a search, so that twenty
    // cycles are enough.
    cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
    p.homingBehavior = cmd::HomingBehavior::CurrentPosition;
    std::uint64_t id = 0;
    ASSERT_EQ(home(name, p, id), 0x100000u) << axis->getDiagnosis()->getDescription();
    for (int i = 0; i < 20; ++i) {
      prepare(axis);
      kernel->system.getExecute()->singleCycle();
    }
    ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE)) << "waits in POST_PROCESS";
    // The request is repeated in each cycle while the drive is busy, which proves that the command
    // is waiting there and not somewhere before.
    EXPECT_GT(HomingSwitches::refCalls, 5) << "asked again each cycle";
    MotionCmdIfT* t = motionCmd.getMotionCmdIf();
    const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
    std::uint64_t abortId = 0;
    ASSERT_EQ(t->axsAbortCmd(t->handle, &src, name, &brake, &abortId), 0x100000u)
        << axis->getDiagnosis()->getDescription();
    for (int i = 0; i < 50 && cmdState(axis, id) == static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
      prepare(axis);
      kernel->system.getExecute()->singleCycle();
    }
    EXPECT_GE(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) << name;
    // State 3 means busy. The idle drive had already finished the command, so there is nothing to
    // reset.
    EXPECT_EQ(RefState::resets, busy == 3 ? 1 : 0) << name;
  }
  EXPECT_TRUE(trace.contains("Clear state of SetReferencingPosition on profile"));
}

// Aborted before it became active, the command leaves the drive's busy
// referencing alone.
TEST_F(CtrlHomingTest, AbortingBeforeItIsActiveLeavesTheDrivesReferencingAlone) {
  IObj* axis = switchAxis("Drv");
  sim::SimDrive* d = driveOf("Drv");
  ASSERT_NE(d, nullptr);
  d->command.getAxisProfileCommandState = &RefState::get;
  d->command.resetAxisProfileCommandState = &RefState::reset;
  powerOn("Drv");
  // The drive would report its referencing as busy from the start. Had the command been active,
  // the abort would have sent a reset; here it was not.
  RefState::state = 3;
  RefState::resets = 0;
  cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  p.homingBehavior = cmd::HomingBehavior::CurrentPosition;
  std::uint64_t id = 0;
  ASSERT_EQ(home("Drv", p, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  ASSERT_LT(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  trace.clear();
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Drv", &brake, &abortId), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 20; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(HomingSwitches::refCalls, 0) << "the drive was never asked";
  EXPECT_EQ(RefState::resets, 0);
  EXPECT_FALSE(trace.contains("Clear state of SetReferencingPosition on profile")) << traced();
  // Back to idle, as this state is shared by the tests.
  RefState::state = 0;
}

// The active command told of each change of state: the drive's busy
// referencing is reset only on the change from active to aborted or
// outdated.
TEST_F(CtrlHomingTest, TheDrivesReferencingIsResetOnlyWhenLeavingActive) {
  IObj* axis = switchAxis("Drv");
  sim::SimDrive* d = driveOf("Drv");
  ASSERT_NE(d, nullptr);
  d->command.getAxisProfileCommandState = &RefState::get;
  d->command.resetAxisProfileCommandState = &RefState::reset;
  powerOn("Drv");
  RefState::state = 3;
  RefState::resets = 0;
  // Keeps the command in its last state, so that it is still active for each row of the table.
  HomingSwitches::refBusy = 1000000;  // never done
  cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  p.homingBehavior = cmd::HomingBehavior::CurrentPosition;
  std::uint64_t id = 0;
  ASSERT_EQ(home("Drv", p, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 20; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  ASSERT_EQ(RefState::resets, 0);
  // A single axis has one drive, so one reset per change that counts.
  expectReactionsToStatePairs(axis, [] { return RefState::resets.load(); }, 1);
  RefState::state = 0;
}

// The kernel refuses the command with the validation's result in its text
// (decimal), after which the axis stands in error; each case has its axis.
TEST_F(CtrlHomingTest, RefusalsBeforeAnyMotion) {
  // Each case uses an axis of its own, because a refusal leaves the axis in error and the next
  // command would be refused for that reason.
  struct Case {
    const char* axis;
    cmd::HomingParam p;
    const char* result;
  };
  cmd::HomingParam farAway = param(1.5, 1e7, cmd::HomingRefType::MARKER_POS);  // 10 km of travel
  // Direction knows 0 and 1; 2 has to be refused.
  cmd::HomingParam badDirection = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  badDirection.direction = 2;
  cmd::HomingParam refOutside = param(1e7, 2.0, cmd::HomingRefType::MARKER_POS);
  const Case cases[] = {
      {"DrvA", param(1.5, 2.0, cmd::HomingRefType::TYPE_UNDEF), "4027645981"},  // 0xF011001D
      {"DrvB", farAway, "4027645956"},                                            // 0xF0110004
      {"DrvC", badDirection, "4027645981"},
      {"DrvD", refOutside, "4027645981"},
  };
  for (const Case& c : cases) ASSERT_EQ(kernel->motionSys.createAxis(c.axis), SYS_OK);
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));
  for (const Case& c : cases) {
    IObj* axis = kernel->motionSys.getMotionObject(c.axis);
    ASSERT_NE(axis, nullptr);
    // The script points to the drive of the present case, and its counters start again from 0.
    HomingSwitches::reset(driveOf(c.axis));
    driveOf(c.axis)->cyclic.getDigitalInputValueBit = &HomingSwitches::input;
    driveOf(c.axis)->command.setReferencingPosition = &HomingSwitches::setRef;
    std::uint64_t id = 0;
    EXPECT_NE(home(c.axis, c.p, id), 0x100000u) << c.axis;
    // The kernel's text carries the validation's result as a decimal number, so the test looks for
    // the digits; the comments in the table give the same codes in hexadecimal.
    EXPECT_NE(axis->getDiagnosis()->getDescription().find(c.result), std::string::npos)
        << c.axis << ": " << axis->getDiagnosis()->getDescription();
    EXPECT_EQ(HomingSwitches::refCalls, 0);
  }
  cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  std::uint64_t id = 0;
  auto fn = reinterpret_cast<CtrlHomingFn>(motionCmd.getMotionCmdIf()->axsCtrlBasedHomingCmd);
  // Finally the entry itself: without a handle, without parameters and without an id. None of
  // these calls gets as far as the axis.
  EXPECT_EQ(fn(nullptr, &src, "DrvA", &p, &id), 0xF0100001u);
  EXPECT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "DrvA", nullptr, &id), 0xF010000Cu);
  EXPECT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "DrvA", &p, nullptr), 0xF010000Cu);
  EXPECT_EQ(reinterpret_cast<CtrlHomingFn>(motionCmd.getMotionCmdIf2()->axs->axsCtrlBasedHomingCmd), fn);
}

// ---------------------------------------------------------------- gantry

using GantryHomingFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const cmd::HomingParam*,
                                     const std::vector<cmd::HomingSlaveParam>*, uint64_t*);

// Slave drives: the second slave has a switch of its own, wider than the
// master's, read at the master's commanded position (the slaves are not
// coupled in motion here).
struct SlaveDrives {
  // Index 0 belongs to the first slave and index 1 to the second. The arrays are static because
  // the callbacks are C functions.
  static inline std::atomic<int> refCalls[2]{};
  static inline std::atomic<double> refRequested[2]{};
  static inline std::atomic<bool> unreadable{false};
  static void reset() {
    for (int i = 0; i < 2; ++i) {
      refCalls[i] = 0;
      refRequested[i] = 0.0;
    }
    unreadable = false;
  }
  // The index is a template argument: each slave's table gets a function of its own, and with it a
  // counter of its own, without using the handle.
  template <int I>
  static comm::axisprofile::AxisProfileResultC setRef(void*, double position, int32_t, int32_t) {
    ++refCalls[I];
    refRequested[I] = position;
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC ownSwitch(void*, int32_t type, bool* value) {
    if (type != 0) {
      *value = false;
      return 0;
    }
    if (unreadable) return -1;
    // Uses the position of the master's drive, so HomingSwitches::reset has to have been called
    // for the master before an input is read.
    const double p = HomingSwitches::drive->lastCmd.position;
    *value = p >= 0.0003 && p <= 0.0007;
    return 0;
  }
  static comm::axisprofile::AxisProfileResultC noSwitch(void*, int32_t, bool* value) {
    *value = false;
    return 0;
  }
};

class CtrlHomingGantryTest : public CtrlHomingTest {
 protected:
  // A master with two gantry slaves; the master's drive is the one the
  // switches read. False when the kernel did not give all three axes.
  bool gantry(bool withSyncSlaves = true, bool member = true) {
    for (const char* n : {"GS1", "GS2", "GM"}) {
      if (kernel->motionSys.createAxis(n) != SYS_OK) return false;
    }
    if (kernel->motionSys.requestMotionState("Booting") != SYS_OK || !kernel->waitState("Running")) return false;
    SlaveDrives::reset();
    sim::SimDrive* s1 = driveOf("GS1");
    sim::SimDrive* s2 = driveOf("GS2");
    sim::SimDrive* m = driveOf("GM");
    if (s1 == nullptr || s2 == nullptr || m == nullptr) return false;
    // The slaves' drives come up not homed, so that a run that homes them
    // is told from one that leaves them alone.
    s1->homed = s2->homed = false;
    s1->cyclic.getDigitalInputValueBit = &SlaveDrives::noSwitch;
    s1->command.setReferencingPosition = &SlaveDrives::setRef<0>;
    s2->cyclic.getDigitalInputValueBit = &SlaveDrives::ownSwitch;
    s2->command.setReferencingPosition = &SlaveDrives::setRef<1>;
    HomingSwitches::reset(m);
    m->cyclic.getDigitalInputValueBit = &HomingSwitches::input;
    m->command.setReferencingPosition = &HomingSwitches::setRef;
    master = kernel->motionSys.getMotionObject("GM");
    data::IAxsData* d = master->toIObjAxs()->getData();
    for (const char* n : {"GS1", "GS2"}) {
      // The master learns its slaves by this registration, and the order gives them their numbers:
      // GS1 is slave 1 and GS2 is slave 2. The callback only has to answer true.
      d->addRestoreGantrySlaveCallback(n, [](IObjAxs*, const char*) { return true; });
      // Raises the number of synchronous slaves. Without it the axis counts as a master to which
      // nothing is coupled.
      if (withSyncSlaves) d->addSyncSlave();
    }
    if (member) master->toIObjAxs()->getAxsCfg()->setGantryMember(true);
    for (const char* n : {"GS1", "GS2", "GM"}) powerOn(n);
    return true;
  }
  MovResult homeGantry(const std::vector<cmd::HomingSlaveParam>& slaves, std::uint64_t& id,
                       cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS)) {
    // The slave list is passed by address like the master's parameters; an empty list is allowed,
    // a missing one is not.
    auto fn = reinterpret_cast<GantryHomingFn>(motionCmd.getMotionCmdIf()->axsCtrlBasedHomingGantryCmd);
    return fn(motionCmd.getMotionCmdIf()->handle, &src, "GM", &p, &slaves, &id);
  }
  bool slaveHomed(const char* n) {
    return kernel->motionSys.getMotionObject(n)->toIObjAxs()->getData()->isHomed();
  }
  IObj* master = nullptr;
};

// One slave takes the master's edge, the other waits for its own switch;
// all three get their new references (millimetres in, SI at the drive).
TEST_F(CtrlHomingGantryTest, EachSlaveTakesItsReferenceWithTheMaster) {
  ASSERT_TRUE(gantry());
  std::uint64_t id = 0;
  // Each entry holds the slave's number, its new reference in millimetres and its switch mode.
  // Slave 1 goes with the master's edge, and slave 2 with mode 1 waits for its own switch.
  ASSERT_EQ(homeGantry({{1, 2.5, -1}, {2, 3.5, 1}}, id), 0x100000u) << master->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(master, id, 5000), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << master->getDiagnosis()->getDescription() << traced();
  EXPECT_TRUE(homed(master));
  EXPECT_DOUBLE_EQ(HomingSwitches::refRequested, 1.5e-3);
  EXPECT_TRUE(slaveHomed("GS1"));
  EXPECT_TRUE(slaveHomed("GS2"));
  EXPECT_EQ(SlaveDrives::refCalls[0], 1);
  EXPECT_EQ(SlaveDrives::refCalls[1], 1);
  EXPECT_DOUBLE_EQ(SlaveDrives::refRequested[0], 2.5e-3);
  EXPECT_DOUBLE_EQ(SlaveDrives::refRequested[1], 3.5e-3);
  // The search went on until the slave's own, wider switch was left.
  EXPECT_GT(HomingSwitches::maxPos, 0.0007);
  EXPECT_LT(HomingSwitches::maxPos, 0.002);
}

TEST_F(CtrlHomingGantryTest, AnUnreadableSlaveSwitchStopsTheHoming) {
  ASSERT_TRUE(gantry());
  // The switch of GS2 fails; the first slave, with mode 0, needs none.
  SlaveDrives::unreadable = true;
  std::uint64_t id = 0;
  ASSERT_EQ(homeGantry({{1, 2.5, 0}, {2, 3.5, 1}}, id), 0x100000u);
  EXPECT_GE(cycleUntilDone(master, id, 5000), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  // The text names the slave, but the diagnosis stands on the master, since that is the axis the
  // command was sent to.
  EXPECT_EQ(master->getDiagnosis()->getFirstErrorDescription(), "Reference switch might not be configured on GS2.")
      << "reported on the homed axis";
  EXPECT_EQ(SlaveDrives::refCalls[0] + SlaveDrives::refCalls[1], 0);
}

// The master's own switch is read first: its failed read stops the homing
// before any slave is looked at.
TEST_F(CtrlHomingGantryTest, AnUnreadableMasterSwitchStopsTheHomingFirst) {
  ASSERT_TRUE(gantry());
  // Both switches are unreadable, so the first diagnosis tells which was asked first.
  HomingSwitches::refUnreadable = true;
  SlaveDrives::unreadable = true;
  std::uint64_t id = 0;
  ASSERT_EQ(homeGantry({{1, 2.5, 0}, {2, 3.5, 1}}, id), 0x100000u);
  EXPECT_GE(cycleUntilDone(master, id, 5000), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(master->getDiagnosis()->getFirstErrorDescription(), "Reference switch might not be configured on GM.");
  EXPECT_EQ(SlaveDrives::refCalls[0] + SlaveDrives::refCalls[1], 0);
}

// Refusals, each on a fresh gantry: the kernel reports the validation's
// result (decimal) in the master's diagnosis.
struct GantryRefusal {
  // Slaves, coupling, the expected result and the first diagnosis. The kernel adds its own text to
  // that of the command, which is why the first one is compared separately.
  const char* name;
  std::vector<cmd::HomingSlaveParam> slaves;
  bool syncSlaves;
  const char* result;  // in the description; empty: the first diagnosis alone
  const char* first;   // the first diagnosis' text
  std::uint32_t firstDetail;
  bool member = true;
};

class CtrlHomingGantryRefused : public CtrlHomingGantryTest, public ::testing::WithParamInterface<GantryRefusal> {};

TEST_P(CtrlHomingGantryRefused, TheCommandIsRefusedBeforeAnyMotion) {
  const GantryRefusal& c = GetParam();
  // The arrangement differs from row to row, so it is built here and not in the set-up.
  ASSERT_TRUE(gantry(c.syncSlaves, c.member));
  std::uint64_t id = 0;
  EXPECT_NE(homeGantry(c.slaves, id), 0x100000u);
  const dia::IDia* dia = master->getDiagnosis();
  // An empty result text is found in any description, so for the row that gives none this check
  // has no effect and the first diagnosis decides.
  EXPECT_NE(dia->getDescription().find(c.result), std::string::npos) << dia->getDescription();
  EXPECT_EQ(dia->getFirstErrorDescription(), c.first);
  EXPECT_EQ(dia->getFirstErrorDetailedDiagCode(), c.firstDetail) << std::hex << dia->getFirstErrorDetailedDiagCode();
  EXPECT_EQ(HomingSwitches::refCalls, 0);
  EXPECT_EQ(SlaveDrives::refCalls[0] + SlaveDrives::refCalls[1], 0);
  EXPECT_FALSE(slaveHomed("GS1"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CtrlHomingGantryRefused,
    ::testing::Values(
        GantryRefusal{"SlaveIdZero", {{0, 1.0, 0}}, true, "4027645981", "slaveId: 0 is not available of GM.",
                      0x0C570101},
        GantryRefusal{"SlaveIdBeyondTheList", {{1, 1.0, 0}, {3, 1.0, 0}}, true, "4027645981",
                      "slaveId: 3 is not available of GM.", 0x0C570101},
        // 0xF0110016; the master's limits bound the slave's reference.
        GantryRefusal{"SlaveReferenceOutsideTheMastersLimits", {{2, 1e9, 0}}, true, "4027645974",
                      "Position limit exceeded on GM.", 0x0C570005},
        // 0xF011001D: the slave's unit conversion refuses a reference that is
        // no number, before the limits are compared.
        GantryRefusal{"SlaveReferenceNotANumber", {{2, std::numeric_limits<double>::quiet_NaN(), 0}}, true,
                      "4027645981", "invalid value nan for position+length given", 0x0C570164},
        // A gantry member none of whose slaves is coupled: the kernel's own
        // gantry rule (not connected) refuses before the command is asked.
        GantryRefusal{"AMemberWithoutSynchronousSlaves", {{1, 1.0, 0}}, false, "", "cmd: CtrlBasedHomingGantry",
                      0x0C550153},
        // An axis that is no gantry member has no synchronous slaves either:
        // the command's own refusal.
        GantryRefusal{"NoSynchronousSlaves", {{1, 1.0, 0}}, false, "4027645974",
                      "CtrlBasedHomingGantry must have slave axis", 0x0C550151, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A gantry list entry whose axis the kernel does not know (an axis deleted
// after it was coupled) gives an empty look-up, which the slave's unit
// conversion would follow; the slave is reported as not available instead.
TEST_F(CtrlHomingGantryTest, ASlaveTheKernelDoesNotKnowIsNotAvailable) {
  ASSERT_TRUE(gantry());
  data::IAxsData* d = master->toIObjAxs()->getData();
  // Adds a third entry to the list of slaves for an axis that does not exist. Slave number 3
  // therefore passes the check of the list and fails only when the object is looked up.
  d->addRestoreGantrySlaveCallback("GX", [](IObjAxs*, const char*) { return true; });
  d->addSyncSlave();
  ASSERT_EQ(kernel->motionSys.getMotionObject("GX"), nullptr);
  std::uint64_t id = 0;
  EXPECT_NE(homeGantry({{1, 1.0, 0}, {3, 1.0, 0}}, id), 0x100000u);
  const dia::IDia* dia = master->getDiagnosis();
  EXPECT_NE(dia->getDescription().find("4027645981"), std::string::npos) << dia->getDescription();
  // The first slave in the request is in order, and nevertheless nothing is done for it: the whole
  // command is refused.
  EXPECT_EQ(dia->getFirstErrorDescription(), "slaveId: 3 is not available of GM.");
  EXPECT_EQ(dia->getFirstErrorDetailedDiagCode(), 0x0C570101u) << std::hex << dia->getFirstErrorDetailedDiagCode();
  EXPECT_EQ(HomingSwitches::refCalls, 0);
  EXPECT_EQ(SlaveDrives::refCalls[0] + SlaveDrives::refCalls[1], 0);
  EXPECT_FALSE(slaveHomed("GS1"));
}

// Each homing command names itself in the texts the single-axis command's
// steps write, also where the gantry command runs them through its base.
TEST_F(DriveCmdKernelTest, EachControllerHomingCommandShowsItsOwnNameInTheSharedTexts) {
  IObjFactory& factory = *kernel->system.getObjFactory();
  // The commands are built directly with the factory, without an axis and without the kernel's own
  // creation.
  motion::drivecmd::cmd::axs::AxsExCmdCtrlBasedHoming single(true, factory);
  motion::drivecmd::cmd::axs::AxsExCmdCtrlBasedHomingGantry gantry(true, factory);
  // Both are held as pointers to the single-axis class. The gantry command runs the inherited
  // steps and still has to write its own name.
  const struct {
    motion::drivecmd::cmd::axs::AxsExCmdCtrlBasedHoming* command;
    std::string name;
  } rows[] = {{&single, "CtrlBasedHoming"}, {&gantry, "CtrlBasedHomingGantry"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.command->cmdName(), row.name);
    trace.clear();
    // Without the job data registered the check finds neither configuration nor object.
    EXPECT_EQ(row.command->isAllowed(dia::CmdSourceInfo{}, nullptr), 0xF0110011u);
    EXPECT_TRUE(trace.contains(row.name + " onRegisterJobListsInputs failed, axis configuration or object could not be found"))
        << traced();
  }
}

// The gantry master, which the single-axis command refuses, is accepted by
// the gantry command with an empty slave list, which leaves the slaves as
// they were.
TEST_F(CtrlHomingGantryTest, AGantryMasterIsRefusedByTheSingleAxisCommandOnly) {
  ASSERT_TRUE(gantry());
  cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  // Without a search, so that the test is about who may use the command and not about the course
  // of the homing.
  p.homingBehavior = cmd::HomingBehavior::CurrentPosition;
  std::uint64_t id = 0;
  ASSERT_EQ(homeGantry({}, id, p), 0x100000u) << master->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(master, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << master->getDiagnosis()->getDescription();
  EXPECT_TRUE(homed(master));
  // The slaves came up not homed, so a homing that touched them would show here.
  EXPECT_FALSE(slaveHomed("GS1")) << "an empty slave list leaves the slaves alone";
  EXPECT_FALSE(slaveHomed("GS2"));
  EXPECT_EQ(SlaveDrives::refCalls[0] + SlaveDrives::refCalls[1], 0);
  // Refused by its gantry rule, not by a failed job registration.
  EXPECT_NE(home("GM", p, id), 0x100000u);
  EXPECT_NE(master->getDiagnosis()->getDescription().find("4027645974"), std::string::npos)
      << master->getDiagnosis()->getDescription();
  EXPECT_EQ(master->getDiagnosis()->getFirstErrorDescription(), "sha1 CtrlBasedHoming is not allowed for a gantry axis");
}

// The PLC library's function block reaches the command through the slot
// the frame wrote: the master's record and the PLC program's slave array
// arrive, and the slave takes its own new reference.
TEST_F(CtrlHomingGantryTest, ThePlcFunctionBlockHomesTheGantryThroughTheSlot) {
  ASSERT_TRUE(gantry());
  // The PLC library keeps a table pointer of its own. It is given back at the end of the scope by
  // the object below, even if an assertion ends the test early.
  plc::cmp::motion::Frame::getInstance()->setCmdIF(motionCmd.getMotionCmdIf2());
  const std::shared_ptr<void> detach(nullptr,
                                     [](void*) { plc::cmp::motion::Frame::getInstance()->setCmdIF(nullptr); });
  // The parameter record of the function block as raw memory. Names, numbers and pointers are put
  // at the offsets the block reads, and the results are read from the same record afterwards.
  alignas(8) std::uint8_t rec[512] = {};
  alignas(8) std::uint8_t call[16] = {};
  std::uint8_t* at = rec;
  // The call's memory holds just the address of the record, which is how the block gets its
  // parameters.
  std::memcpy(call, &at, sizeof at);
  std::strcpy(reinterpret_cast<char*>(rec), "GM");
  std::strcpy(reinterpret_cast<char*>(rec + 16), "PlcSrc");
  // Copies bytes instead of casting the address, so the type of the value alone decides how many
  // bytes are written. That is why the small numbers are given with explicit widths.
  auto put = [&](std::size_t off, auto v) { std::memcpy(rec + off, &v, sizeof v); };
  put(80, 1.5);                     // new reference of the master
  put(88, 2.0);                     // travel distance limit
  put(96, std::int16_t{0});         // direction
  put(98, std::int16_t{1});         // MARKER_POS
  const double limits[5] = {50.0, 1000.0, 1000.0, 0.0, 0.0};
  std::memcpy(rec + 104, limits, sizeof limits);
  std::memcpy(rec + 144, limits, sizeof limits);
  put(184, std::int16_t{0});        // SetNewPositionToDevice
  put(186, std::uint16_t{0});       // CurrentPosition
  // One slave as the PLC program would hold it: the number at offset 0 and the reference at offset
  // 8. The second slave's data does not exist, since the count written below is 1.
  alignas(8) std::uint8_t slaves[24] = {};
  const std::uint16_t slaveId = 1;
  const double slaveRef = 2.5;
  std::memcpy(slaves, &slaveId, 2);
  std::memcpy(slaves + 8, &slaveRef, 8);
  put(192, std::uint16_t{1});
  put(200, static_cast<const std::uint8_t*>(slaves));
  trace.clear();
  // The block creates the command within this one call; the id is then in the record at offset
  // 208.
  ml_axsctrlbasedgantryhoming(call);
  std::uint64_t id = 0;
  std::memcpy(&id, rec + 208, sizeof id);
  ASSERT_EQ(rec[208 + 8], 0) << master->getDiagnosis()->getDescription() << traced();
  EXPECT_TRUE(trace.contains("new command CtrlBasedHomingGantry will be create on GM.")) << traced();
  EXPECT_EQ(cycleUntilDone(master, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << master->getDiagnosis()->getDescription();
  EXPECT_TRUE(homed(master));
  EXPECT_TRUE(slaveHomed("GS1"));
  EXPECT_EQ(SlaveDrives::refCalls[0], 1);
  EXPECT_DOUBLE_EQ(SlaveDrives::refRequested[0], 2.5e-3);
  EXPECT_EQ(SlaveDrives::refCalls[1], 0) << "only the slave the PLC program named";
}

TEST_F(CtrlHomingGantryTest, AbortResetsABusySlaveReferencingToo) {
  ASSERT_TRUE(gantry());
  for (const char* n : {"GM", "GS1"}) {
    // Only the master and the first slave get the busy state, as they are the two axes the command
    // works on.
    driveOf(n)->command.getAxisProfileCommandState = &RefState::get;
    driveOf(n)->command.resetAxisProfileCommandState = &RefState::reset;
  }
  RefState::state = 3;
  RefState::resets = 0;
  HomingSwitches::refBusy = 1000000;  // the master's drive never finishes
  cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  p.homingBehavior = cmd::HomingBehavior::CurrentPosition;
  std::uint64_t id = 0;
  // One slave in mode 0, and homing at the current position: master and slave are both asked for
  // their reference without a search.
  ASSERT_EQ(homeGantry({{1, 2.5, 0}}, id, p), 0x100000u) << master->getDiagnosis()->getDescription();
  for (int i = 0; i < 20; ++i) {
    prepare(master);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(master, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "GM", &brake, &abortId), 0x100000u);
  for (int i = 0; i < 50 && cmdState(master, id) == static_cast<std::uint32_t>(cmd::CmdState::ACTIVE); ++i) {
    prepare(master);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(master, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  // Both drives report state 3 and share one counter, so each is reset once.
  EXPECT_EQ(RefState::resets, 2) << "master and slave";
}

// Aborted before it became active, the command leaves the busy referencing
// of the master and of its validated slaves alone.
TEST_F(CtrlHomingGantryTest, AbortingBeforeItIsActiveLeavesMasterAndSlavesAlone) {
  ASSERT_TRUE(gantry());
  for (const char* n : {"GM", "GS1"}) {
    driveOf(n)->command.getAxisProfileCommandState = &RefState::get;
    driveOf(n)->command.resetAxisProfileCommandState = &RefState::reset;
  }
  RefState::state = 3;
  RefState::resets = 0;
  cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  p.homingBehavior = cmd::HomingBehavior::CurrentPosition;
  std::uint64_t id = 0;
  ASSERT_EQ(homeGantry({{1, 2.5, 0}}, id, p), 0x100000u) << master->getDiagnosis()->getDescription();
  // The slave list was already checked when the command was taken, so the command knows its
  // slaves, but nothing was asked of their drives yet.
  ASSERT_LT(cmdState(master, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  trace.clear();
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const MovDynamicBreakLimits brake{10.0, 0.0, 0.0};
  std::uint64_t abortId = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "GM", &brake, &abortId), 0x100000u);
  // Enough cycles for the abort to end the command and for a late request to a drive to become
  // visible in the counters.
  for (int i = 0; i < 20; ++i) {
    prepare(master);
    kernel->system.getExecute()->singleCycle();
  }
  EXPECT_GE(cmdState(master, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(HomingSwitches::refCalls, 0) << "the master's drive was never asked";
  EXPECT_EQ(SlaveDrives::refCalls[0], 0);
  EXPECT_EQ(RefState::resets, 0);
  EXPECT_FALSE(trace.contains("Clear state of SetReferencingPosition on profile")) << traced();
  RefState::state = 0;
}

// The active gantry command told of each change of state: master and slave
// are reset only on the change from active to aborted or outdated.
TEST_F(CtrlHomingGantryTest, MasterAndSlavesAreResetOnlyWhenLeavingActive) {
  ASSERT_TRUE(gantry());
  for (const char* n : {"GM", "GS1"}) {
    driveOf(n)->command.getAxisProfileCommandState = &RefState::get;
    driveOf(n)->command.resetAxisProfileCommandState = &RefState::reset;
  }
  RefState::state = 3;
  RefState::resets = 0;
  HomingSwitches::refBusy = 1000000;  // the master's drive never finishes
  cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  p.homingBehavior = cmd::HomingBehavior::CurrentPosition;
  std::uint64_t id = 0;
  ASSERT_EQ(homeGantry({{1, 2.5, 0}}, id, p), 0x100000u) << master->getDiagnosis()->getDescription();
  for (int i = 0; i < 20; ++i) {
    prepare(master);
    kernel->system.getExecute()->singleCycle();
  }
  ASSERT_EQ(cmdState(master, id), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE));
  ASSERT_EQ(RefState::resets, 0);
  // Two drives, so each change that counts adds two resets.
  expectReactionsToStatePairs(master, [] { return RefState::resets.load(); }, 2);
  RefState::state = 0;
}

// The data-layer value: slaves in vector order, field 2 sign-extended,
// absent fields zero; an empty vector is a command without slaves, a value
// without the slave table or without its vector is refused.
TEST_F(CtrlHomingGantryTest, TheDataLayerValueUnpacksEverySlave) {
  cmd::CmdMarshallingFn marshal;
  std::string bfbs;
  const cmd::CmdTypeID type{ObjectType::Axis, "CtrlBasedHomingGantry"};
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getBfbs(type, bfbs), 0x110000u);
  EXPECT_EQ(std::filesystem::path(bfbs).filename(), "axsCmdCtrlBasedHomingGantry.bfbs");
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getMarshalling(type, marshal), 0x110000u);
  // The command data the registered marshalling makes of the bytes; empty
  // when it refuses them.
  auto unpack = [&marshal](const std::uint8_t* bytes, std::size_t size, std::uint32_t& result) {
    comm::datalayer::Variant value;
    value.setFlatbuffers(bytes, size);
    IContainer* data = nullptr;
    bool buffered = false;
    result = marshal(&value, data, buffered);
    std::unique_ptr<IContainer> owned(data);
    const auto* d = containerCast<motion::drivecmd::AxsCmdCtrlBasedHomingGantryData>(data);
    return d != nullptr ? d->get() : motion::drivecmd::cmd::axs::AxsCmdCtrlBasedHomingGantryDataT{};
  };
  namespace fbt = motion::drivecmd::fbtypes;
  enum class Slaves { Two, EmptyVector, NoVector, NoTable };
  // Builds a value in one of four forms. The master's part is the same and valid in all of them,
  // so the result depends on the slave part alone.
  auto build = [](Slaves slaves) {
    flatbuffers::FlatBufferBuilder b;
    auto lim = fbt::CreateHomingLimits(b, 10.0, 100.0, 100.0);
    auto param = fbt::CreateHomingParam(b, 1.0, 2.0, b.CreateString("-"), 1, lim, lim);
    flatbuffers::Offset<fbt::HomingSlaveParamList> list;
    std::vector<flatbuffers::Offset<fbt::HomingSlaveParam>> v;
    // The first slave has all its fields, with a negative one among them; the second has none, so
    // its values have to come out as 0.
    if (slaves == Slaves::Two) v = {fbt::CreateHomingSlaveParam(b, 2, 4.0, -1), fbt::CreateHomingSlaveParam(b)};
    if (slaves == Slaves::Two || slaves == Slaves::EmptyVector) {
      list = fbt::CreateHomingSlaveParamList(b, b.CreateVector(v));
    } else if (slaves == Slaves::NoVector) {
      list = fbt::CreateHomingSlaveParamList(b);
    }
    b.Finish(fbt::CreateAxsCmdCtrlBasedHomingGantry(b, param, list));
    return std::vector<std::uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  };
  // An empty vector and a missing one are different: the first says that there are no slaves, the
  // second that the information is missing.
  struct Case {
    const char* what;
    Slaves slaves;
    std::uint32_t result;
    std::size_t count;
  };
  const Case cases[] = {{"two slaves", Slaves::Two, 0x110000u, 2},
                        {"an empty vector: no slaves", Slaves::EmptyVector, 0x110000u, 0},
                        {"a slave table without its vector", Slaves::NoVector, 0xF011000Fu, 0},
                        {"no slave table", Slaves::NoTable, 0xF011000Fu, 0}};
  for (const Case& c : cases) {
    trace.clear();
    const std::vector<std::uint8_t> bytes = build(c.slaves);
    std::uint32_t r = 0;
    const motion::drivecmd::cmd::axs::AxsCmdCtrlBasedHomingGantryDataT out = unpack(bytes.data(), bytes.size(), r);
    ASSERT_EQ(r, c.result) << c.what;
    ASSERT_EQ(out.slaves.size(), c.count) << c.what;
    // For the two refused forms the trace has to name the gantry command, not the single-axis one
    // whose parameters it shares.
    if (c.result != 0x110000u) {
      EXPECT_TRUE(trace.contains("Invalid Command parameter of CtrlBasedHomingGantry.")) << c.what;
      continue;
    }
    EXPECT_EQ(out.master.direction, 1) << c.what;
    EXPECT_DOUBLE_EQ(out.master.travelDisLim, 2.0) << c.what;
    if (c.count == 0) continue;
    EXPECT_EQ(out.slaves[0].slaveId, 2);
    EXPECT_DOUBLE_EQ(out.slaves[0].newRefPos, 4.0);
    // -1 has to stay -1 on the way from the table's field to the record.
    EXPECT_EQ(out.slaves[0].refSwitchMode, -1);
    EXPECT_EQ(out.slaves[1].slaveId, 0);
    EXPECT_EQ(out.slaves[1].refSwitchMode, 0);
  }
  // A cut buffer fails the verifier.
  const std::vector<std::uint8_t> bytes = build(Slaves::Two);
  std::uint32_t r = 0;
  // Half of a valid buffer: refused by the verifier, and no slave may have been taken from it.
  const auto cut = unpack(bytes.data(), bytes.size() / 2, r);
  EXPECT_EQ(r, 0xF011000Fu);
  EXPECT_TRUE(cut.slaves.empty());
}

TEST_F(CtrlHomingGantryTest, TheCEntryRefusesBadCallsAndFillsBothSlots) {
  auto fn = reinterpret_cast<GantryHomingFn>(motionCmd.getMotionCmdIf()->axsCtrlBasedHomingGantryCmd);
  ASSERT_NE(fn, nullptr);
  // One function serves both tables, so its slot in the second one has to hold the same address.
  EXPECT_EQ(reinterpret_cast<GantryHomingFn>(motionCmd.getMotionCmdIf2()->axs->axsCtrlBasedHomingGantryCmd), fn);
  const cmd::HomingParam p = param(1.5, 2.0, cmd::HomingRefType::MARKER_POS);
  std::uint64_t id = 0;
  void* h = motionCmd.getMotionCmdIf()->handle;
  const std::vector<cmd::HomingSlaveParam> none;
  EXPECT_EQ(fn(nullptr, &src, "GM", &p, &none, &id), 0xF0100001u);
  // Both records are copied: a missing one is refused, not read.
  EXPECT_EQ(fn(h, &src, "GM", nullptr, &none, &id), 0xF010000Cu);
  // Compare the call before it: the empty list is a valid pointer, and here the pointer itself is
  // missing.
  EXPECT_EQ(fn(h, &src, "GM", &p, nullptr, &id), 0xF010000Cu) << "no slave list";
  EXPECT_EQ(fn(h, &src, "GM", &p, &none, nullptr), 0xF010000Cu);
  cmp->stop();
  EXPECT_EQ(motionCmd.getMotionCmdIf()->axsCtrlBasedHomingGantryCmd, nullptr);
  EXPECT_EQ(motionCmd.getMotionCmdIf2()->axs->axsCtrlBasedHomingGantryCmd, nullptr);
}


// Kernel axes whose drives are the axis profiles on the EtherCAT stand-in:
// every kernel cycle is one bus cycle with the profiles' cyclic parts
// around it, as the axis profile's callables run around the motion cycle.
class StandInAxisTest : public DriveCmdKernelTest {
 protected:
  // The base fixture's simulated drives stay available; two names are added whose profiles talk to
  // drives on a simulated bus. The bus has to be running before their tables are handed out.
  void SetUp() override {
    DriveCmdKernelTest::SetUp();
    ecat_segment::SegmentDescription desc = ecatjoin::twoDriveSegment(true);
    adjust(desc);
    ASSERT_TRUE(drives.start(desc));
    useProfileTable("Coe", drives.canopenTable());
    useProfileTable("Soe", drives.sercosTable());
  }
  // A hook for derived fixtures to change the segment's description. It is called before the
  // start, since the drives are built from the description.
  virtual void adjust(ecat_segment::SegmentDescription&) {}
  void cycle(IObj* axis) {
    // The simple form: read the bus, prepare, run the cycle, write the bus, all in one thread. It
    // is enough as long as no preparation waits for an answer from a drive.
    if (!prepareBesideCycle) {
      drives.cycleIn();
      prepare(axis);
      kernel->system.getExecute()->singleCycle();
      drives.cycleOut();
      return;
    }
    // The preparation runs beside the cycle, as the kernel's preparation
    // worker does: its drive requests wait for answers the bus brings.
    auto preparation = std::async(std::launch::async, [axis] { prepare(axis); });
    // Only while a request is out: the drive must not run ahead of the
    // kernel's cycle, or it stands still at set-points still moving on.
    while (preparation.wait_for(std::chrono::microseconds(50)) != std::future_status::ready) {
      if (!drives.transfersPending()) continue;
      drives.cycleIn();
      drives.cycleOut();
    }
    // Passes on an exception of the preparation, if there was one, before the cycle runs.
    preparation.get();
    drives.cycleIn();
    kernel->system.getExecute()->singleCycle();
    drives.cycleOut();
  }
  // Cycles until the command left ACTIVE; bounded by wall time, as the
  // drive's answers come from the mailbox threads.
  std::uint32_t cycleUntilDone(IObj* axis, std::uint64_t id, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    std::uint32_t state = cmdState(axis, id);
    while (std::chrono::steady_clock::now() < end) {
      cycle(axis);
      state = cmdState(axis, id);
      if (state == static_cast<std::uint32_t>(cmd::CmdState::DONE) ||
          state >= static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) {
        break;
      }
    }
    return state;
  }
  IObj* poweredAxis(const char* name) {
    IObj* axis = runAxis(name);
    if (axis == nullptr) return nullptr;
    // Gives the bus and the drive some cycles to exchange their first values before the power
    // command asks for the state.
    for (int i = 0; i < 20; ++i) cycle(axis);
    MotionCmdIfT* t = motionCmd.getMotionCmdIf();
    std::uint64_t id = 0;
    EXPECT_EQ(t->axsPowerCmd(t->handle, &src, name, 1, &id), 0x100000u) << axis->getDiagnosis()->getDescription();
    // A failure prints what the drive itself holds in its control word, status word and mode,
    // which shows whether the request or the answer got stuck.
    EXPECT_EQ(cycleUntilDone(axis, id, std::chrono::seconds(3)), static_cast<std::uint32_t>(cmd::CmdState::DONE))
        << axis->getDiagnosis()->getDescription() << " cw " << std::hex << driveValue(1, 0x6040) << " sw "
        << driveValue(1, 0x6041) << " mode " << driveValue(1, 0x6060) << "\n" << kernelLines();
    return axis;
  }
  // Reads an object straight from the simulated drive, past the profile and the kernel. What is
  // checked this way has really arrived in the drive.
  std::int64_t driveValue(std::size_t position, std::uint16_t index, std::uint8_t sub = 0) {
    std::int64_t v = 0;
    EXPECT_TRUE(drives.bus->segment().driveValue(position, index, sub, v)) << index;
    return v;
  }
  std::string kernelLines() const {
    std::string all;
    for (const auto& l : kernelTrace.lines()) all += l.text + "\n";
    return all;
  }
  ecatjoin::StandInDrives drives;
  // Set by tests and fixtures whose commands talk to the drive in their preparation.
  bool prepareBesideCycle = false;
};

// The same homing twice on one axis, first through the C entry and then through the generic
// command, with different positions so that the second cannot pass with the result of the first.
TEST_F(StandInAxisTest, DriveBasedHomingOfACia402DriveFromTheCEntryAndTheGenericCommand) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = poweredAxis("Coe");
  ASSERT_NE(axis, nullptr);
  // The masked status word is compared with the pattern of an enabled drive; the homing needs
  // power.
  ASSERT_EQ(driveValue(1, 0x6041) & 0x006F, 0x0027) << "operation enabled";
  cmd::CmdMarshallingFn marshal;
  const cmd::CmdTypeID type{ObjectType::Axis, "Homing"};
  ASSERT_EQ(kernel->system.getGenericCmdFactory()->getMarshalling(type, marshal), 0x110000u);
  struct Case {
    const char* name;
    bool generic;    // through the generic command node's marshalling, else the C entry
    double position;  // mm
  };
  const Case cases[] = {{"C entry", false, 40.0}, {"generic command", true, -25.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t id = 0;
    if (c.generic) {
      flatbuffers::FlatBufferBuilder b;
      b.Finish(motion::drivecmd::fbs::CreateAxsCmdHomingData(b, true, c.position));
      comm::datalayer::Variant value;
      value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
      IContainer* data = nullptr;
      bool buffered = false;
      ASSERT_EQ(marshal(&value, data, buffered), 0x110000u);
      // Owned by the test and kept until the branch ends, which is after the generic command has
      // been given the data.
      std::unique_ptr<IContainer> owned(data);
      ASSERT_EQ(MOV_KERNEL_GenericCmd(motionCmd.getMotionCmdIf()->handle, &src, "Coe", &type, data, buffered, &id),
                0x100000u)
          << axis->getDiagnosis()->getDescription();
    } else {
      ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Coe", 1, &id, c.position), 0x100000u)
          << axis->getDiagnosis()->getDescription();
    }
    EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
        << axis->getDiagnosis()->getDescription();
    // The command is done before the last values have gone once around the bus, so a few more
    // cycles are run before the drive is looked at.
    for (int i = 0; i < 10; ++i) cycle(axis);
    // The drive counts one unit per millimetre in this set-up, so 40.0 mm has to read 40 in its
    // position object.
    EXPECT_EQ(driveValue(1, 0x6064), std::llround(c.position)) << "the drive homed onto the new position";
    EXPECT_EQ(driveValue(1, 0x6061), 8) << "and is back in cyclic position mode";
    EXPECT_TRUE(homed(axis));
    EXPECT_NEAR(axis->toIObjAxs()->getData()->getActualPos(), c.position / 1000, 1e-9);
    // The commanded position has to follow too. Otherwise the axis would run back to the old value
    // as soon as the next command starts.
    EXPECT_NEAR(ipoPos(axis), c.position / 1000, 1e-9) << "the next command starts at the new position";
  }
}

TEST_F(StandInAxisTest, ACia402DriveThatRefusesItsHomingMethodFailsTheHomingCommand) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = poweredAxis("Coe");
  ASSERT_NE(axis, nullptr);
  const std::uint8_t method = 1;  // a method the drive does not know
  // Writes the method into the drive's own object, as a wrong commissioning would. The profile
  // then starts a homing that the drive refuses.
  ASSERT_EQ(drives.canopenAdapter->writeSingleParamSync(
                comm::axisprofile::WriteParameterRequestDataCanopen(&method, 1, ecatjoin::kCiaAddress, 0x6098, 0)),
            0);
  const std::int64_t before = driveValue(1, 0x6064);
  // Together with the position read before it, this fixes the starting point, so the checks at the
  // end can show that nothing was changed.
  ASSERT_FALSE(homed(axis));
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Coe", 1, &id, 40.0), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_GE(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED))
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(driveValue(1, 0x6041) & 0x2000, 0x2000) << "the drive shows its homing error";
  EXPECT_EQ(driveValue(1, 0x6064), before) << "the drive did not move its position";
  EXPECT_FALSE(homed(axis));
  // The axis must not be at 0.040 m, the position that was asked for.
  EXPECT_GT(std::fabs(ipoPos(axis) - 0.040), 1e-6) << "the axis did not take the new position";
  std::uint32_t main = 0, detail = 0;
  std::string name, uri, text;
  dia::CmdSourceInfoInternal source;
  axis->getDiagnosis()->getDiagInfo(main, detail, name, uri, source, text);
  EXPECT_EQ(main, 0x090F2063u);
  EXPECT_EQ(detail, 0x0C560463u);
  EXPECT_EQ(text, "Execute the reference axis failed.");
}

TEST_F(StandInAxisTest, DriveBasedHomingOfASercosDriveByItsProcedureCommand) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = poweredAxis("Soe");
  ASSERT_NE(axis, nullptr);
  for (int i = 0; i < 20; ++i) cycle(axis);
  std::uint64_t id = 0;
  ASSERT_EQ(homingSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Soe", 1, &id, 12.5), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  for (int i = 0; i < 10; ++i) cycle(axis);
  // Uses the profile's own scaling to find the raw value of 12.5 mm, so the test does not depend
  // on the resolution of the drive.
  const std::int64_t raw = drives.sercos->getScaling()->convertPositionScaledToRaw(0.0125);
  EXPECT_EQ(driveValue(0, 52), raw) << "the new reference as reference distance";
  EXPECT_EQ(driveValue(0, 51), raw) << "the drive's feedback moved to it";
  // The procedure command is set to start the homing and has to be taken back afterwards; a
  // leftover would block the next start.
  EXPECT_EQ(driveValue(0, 148), 0) << "the procedure command is cleared";
  EXPECT_TRUE(homed(axis));
  EXPECT_NEAR(ipoPos(axis), 0.0125, 1e-9);
  // The two top bits of the control word are still set, so the homing did not cost the drive its
  // power.
  EXPECT_EQ(driveValue(0, 135) & 0xC000, 0xC000) << "still powered";
}

TEST_F(StandInAxisTest, UserProcessDataOfACia402DriveThroughItsProfile) {
  motion::core::MotionSys motionData;
  // the component gives the table back on stop: stop it while the table lives
  struct StopFirst {
    // Refers to the fixture's component. motionData was declared before this object and is
    // therefore destroyed after it, so the component is stopped and gone while the table still
    // exists.
    std::unique_ptr<DriveCmdsCmp>& cmp;
    ~StopFirst() {
      if (cmp) cmp->stop();
      cmp.reset();
    }
  } stopFirst{cmp};
  ASSERT_EQ(motionData.init(&kernel->system), 0x100000u);
  cmp->setMotionDataIF(motion::core::test_access::motionDataIf(motionData));
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = runAxis("Coe");
  ASSERT_NE(axis, nullptr);
  for (int i = 0; i < 10; ++i) cycle(axis);
  using comm::axisprofile::UserPDODataInfo;
  MotionDataIfAxsT* t = motion::core::test_access::motionDataIf(motionData)->axs;
  // The table's entries are taken from the slots and cast back to their signatures, so the test
  // calls what another component would find there.
  auto get = reinterpret_cast<MovResult (*)(void*, const char*, uint8_t, UserPDODataInfo*)>(t->getAxisSingleUserPDOData);
  auto set = reinterpret_cast<MovResult (*)(void*, const char*, uint8_t, UserPDODataInfo)>(t->setAxisSingleUserPDOData);
  auto inActive = reinterpret_cast<bool (*)(void*, const char*, uint8_t)>(t->checkAxisUserPDOFromDeviceActive);
  auto outActive = reinterpret_cast<bool (*)(void*, const char*, uint8_t)>(t->checkAxisUserPDOToDeviceActive);
  ASSERT_TRUE(get && set && inActive && outActive);
  // only the mapped entries are active: user input 2 and user output 1
  for (std::uint8_t index = 0; index <= 5; ++index) {
    // The index counts from 0: user input 2 has index 1 and user output 1 has index 0.
    EXPECT_EQ(inActive(nullptr, "Coe", index), index == 1) << int(index);
    EXPECT_EQ(outActive(nullptr, "Coe", index), index == 0) << int(index);
  }
  // the PLC's output reaches the drive's object through the process data
  ASSERT_EQ(set(nullptr, "Coe", 0, UserPDODataInfo{0x12345678u, true}), 0x100000u);
  // The value goes out with the process data, so it needs a few cycles to reach the drive's
  // object.
  for (int i = 0; i < 5; ++i) cycle(axis);
  EXPECT_EQ(driveValue(1, 0x2000, 1), 0x12345678);
  // the drive's object reaches the PLC's input, also after it changed
  UserPDODataInfo in{0, false};
  ASSERT_EQ(get(nullptr, "Coe", 1, &in), 0x100000u);
  EXPECT_TRUE(in.valid);
  // The record can hold more than 32 bits, so only the part the object fills is compared.
  EXPECT_EQ(in.data & 0xFFFFFFFFu, 0x22222222u);
  // The drive's object is changed by a parameter write, which does not go through the process
  // data. The new value still has to come back with the cyclic input.
  const std::uint32_t changed = 0x0BADCAFE;
  ASSERT_EQ(drives.canopenAdapter->writeSingleParamSync(comm::axisprofile::WriteParameterRequestDataCanopen(
                reinterpret_cast<const std::uint8_t*>(&changed), 4, ecatjoin::kCiaAddress, 0x2000, 2)),
            0);
  for (int i = 0; i < 5; ++i) cycle(axis);
  ASSERT_EQ(get(nullptr, "Coe", 1, &in), 0x100000u);
  EXPECT_EQ(in.data & 0xFFFFFFFFu, changed);
  // an inactive entry and an index beyond the six are refused, nothing read
  UserPDODataInfo untouched{7, true};
  EXPECT_EQ(get(nullptr, "Coe", 0, &untouched), 0xF0100001u);
  EXPECT_EQ(get(nullptr, "Coe", 6, &untouched), 0xF0100001u);
  EXPECT_EQ(untouched.data, 7u);
  EXPECT_EQ(set(nullptr, "Coe", 6, UserPDODataInfo{1, true}), 0xF0100001u);
  for (int i = 0; i < 5; ++i) cycle(axis);
  // The refused write to index 6 must not have changed the value that was written to index 0.
  EXPECT_EQ(driveValue(1, 0x2000, 1), 0x12345678);
}

TEST_F(StandInAxisTest, SetAbsolutePositionOfASercosDriveUnpoweredAndWithItsPowerCycle) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  struct Case {
    const char* name;
    bool powered;
    double position;  // mm
  };
  const Case cases[] = {{"without power", false, 100.0}, {"powered: off, set, on again", true, -40.0}};
  // Has to be set before the first cycle of the test: the command's requests to the drive are made
  // in the preparation and wait there for an answer.
  prepareBesideCycle = true;  // the power cycle's requests wait in the preparation
  IObj* axis = runAxis("Soe");
  ASSERT_NE(axis, nullptr);
  for (int i = 0; i < 20; ++i) cycle(axis);
  auto* sercos = drives.sercos.get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.powered) {
      MotionCmdIfT* t = motionCmd.getMotionCmdIf();
      std::uint64_t power = 0;
      ASSERT_EQ(t->axsPowerCmd(t->handle, &src, "Soe", 1, &power), 0x100000u);
      ASSERT_EQ(cycleUntilDone(axis, power, std::chrono::seconds(5)), static_cast<std::uint32_t>(cmd::CmdState::DONE))
          << axis->getDiagnosis()->getDescription() << " sw " << std::hex << driveValue(0, 135);
      // The power-on may leave the feedback moving for a moment, and the command would refuse a
      // drive that is not at stand-still.
      for (int i = 0; i < 50; ++i) cycle(axis);  // settled: the job asks for standstill first
      ASSERT_EQ(driveValue(0, 331) & 1, 1);
    }
    auto fn = reinterpret_cast<SetAbsPosFn>(motionCmd.getMotionCmdIf()->axsSetAbsPosCmd);
    std::uint64_t id = 0;
    ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Soe", 1, &id, c.position), 0x100000u)
        << axis->getDiagnosis()->getDescription();
    EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
        << axis->getDiagnosis()->getDescription() << traced();
    for (int i = 0; i < 10; ++i) cycle(axis);
    // The raw feedback is compared with the converted position: 100 mm in the first case and -40
    // mm in the second, so the second result cannot be a leftover of the first.
    EXPECT_EQ(driveValue(0, 51), sercos->getScaling()->convertPositionScaledToRaw(c.position / 1000))
        << "the drive's feedback was set by its procedure command";
    // The procedure was started for the setting and must be cleared at the end, so that it can be
    // started again; the second case depends on this.
    EXPECT_EQ(driveValue(0, 447), 0) << "the procedure was reset";
    EXPECT_NEAR(ipoPos(axis), c.position / 1000, 1e-9);
    if (c.powered) {
      EXPECT_TRUE(trace.contains("success to power off.")) << traced();
      EXPECT_EQ(driveValue(0, 135) & 0xC000, 0xC000) << "powered again";
    }
  }
}

// The Sercos drive in front of a mechanical stop at 30 mm, with a fine
// resolution (1 um per increment: a coarse one stands still between its
// increments while the set-point creeps off, which reads as the stop).
class StandInFixedStopTest : public StandInAxisTest {
 protected:
  // Changes the description before the drives are built from it: the stop, the resolution, the
  // stand-still window and the way the preparation is run.
  void adjust(ecat_segment::SegmentDescription& desc) override {
    desc.slaves[0].hardStop = true;
    desc.slaves[0].hardStopPosition = 30000;
    // With one increment per micrometre the stop at 30 mm is 30000 increments.
    const uint32_t resolution = 360000000;
    auto& s79 = desc.slaves[0].objects[79u << 8].value;
    // The object's bytes are stored with the lowest first: 360000000 is 0x15752A00, so the four
    // bytes are 00, 2A, 75 and 15.
    for (size_t i = 0; i < 4; ++i) s79[i] = static_cast<uint8_t>(resolution >> (8 * i));
    desc.slaves[0].objects[124u << 8].value = {1, 0, 0, 0};  // standstill window: the least the drive takes
    prepareBesideCycle = true;  // the preparation waits on the drive's answers
  }
};

TEST_F(StandInFixedStopTest, ASercosDrivePressesAgainstTheStopAndIsReleasedAgain) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = poweredAxis("Soe");
  ASSERT_NE(axis, nullptr);
  const MovDynamicLimits lim{6000.0, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0};
  auto fn = reinterpret_cast<FixedStopFn>(motionCmd.getMotionCmdIf()->axsFixedStopCmd);
  std::uint64_t id = 0;
  // The target of 50 mm lies 20 mm behind the stop, and the torque is 12.
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Soe", &lim, 1, &id, 50.0, 12.0), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  EXPECT_TRUE(trace.contains("fixed stop is checked")) << traced();
  // The feedback stands exactly at the stop, although the commanded position went on beyond it
  // until the stop was detected.
  EXPECT_EQ(driveValue(0, 51), 30000) << "at the stop";
  EXPECT_NEAR(axis->toIObjAxs()->getData()->getActualPos(), 0.030, 1e-6);
  // The end of the command does not release the drive. It goes on pressing until the reset command
  // below takes both settings back.
  EXPECT_EQ(driveValue(0, 149), 3) << "the drive stays in positive-stop operation";
  EXPECT_EQ(driveValue(0, 305), 331) << "the cyclic standstill check is on";
  EXPECT_NEAR(ipoPos(axis), axis->toIObjAxs()->getData()->getActualPos(), 1e-9);

  auto reset = reinterpret_cast<ResetFixedStopFn>(motionCmd.getMotionCmdIf()->axsResetFixedStopCmd);
  std::uint64_t released = 0;
  ASSERT_EQ(reset(motionCmd.getMotionCmdIf()->handle, &src, "Soe", 1, &released), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, released), static_cast<std::uint32_t>(cmd::CmdState::DONE)) << traced();
  EXPECT_EQ(driveValue(0, 149), 0);
  EXPECT_EQ(driveValue(0, 305), 0) << "the real-time status bit is given back";
  EXPECT_NEAR(ipoPos(axis), axis->toIObjAxs()->getData()->getActualPos(), 1e-9);
}

// The CANopen profile has no positive stop: the command fails in its
// preparation and the drive is left as it was, not pressed anywhere.
TEST_F(StandInAxisTest, FixedStopOnACia402DriveFailsAsTheProfileHasNoPositiveStop) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  prepareBesideCycle = true;
  IObj* axis = poweredAxis("Coe");
  ASSERT_NE(axis, nullptr);
  // The position before the command, for the comparison at the end.
  const std::int64_t before = driveValue(1, 0x6064);
  const MovDynamicLimits lim{6000.0, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0};
  auto fn = reinterpret_cast<FixedStopFn>(motionCmd.getMotionCmdIf()->axsFixedStopCmd);
  std::uint64_t id = 0;
  const MovResult r = fn(motionCmd.getMotionCmdIf()->handle, &src, "Coe", &lim, 1, &id, 50.0, 12.0);
  // The command is taken, because nothing about the axis forbids it. That the profile lacks the
  // function is found only when the preparation asks for the window.
  ASSERT_EQ(r, 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_GE(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED)) << traced();
  EXPECT_TRUE(trace.contains("read standstill window failed, RetVal = 0xf0000002.")) << traced();
  EXPECT_FALSE(trace.contains("fixed stop is checked"));
  // Lets the drive run on for a while, so that a movement started by mistake would become visible.
  for (int i = 0; i < 20; ++i) cycle(axis);
  EXPECT_EQ(driveValue(1, 0x6064), before) << "the drive did not move";
}

// The CiA 402 drive takes 5 cycles for each transition of its state
// machine, as real drives do: the axis' power commands wait for it.
class SlowCia402StandInTest : public StandInAxisTest {
 protected:
  // Only the second slave of the segment, the CiA 402 drive, is slowed down.
  void adjust(ecat_segment::SegmentDescription& desc) override { desc.slaves[1].transitionCycles = 5; }
};

TEST_F(SlowCia402StandInTest, PowerOnAndOffWaitForADriveThatTakesFiveCyclesPerTransition) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = poweredAxis("Coe");
  ASSERT_NE(axis, nullptr);
  // poweredAxis has already waited for the power command; the status word shows that the drive
  // went through all its transitions and not just that the command ended.
  EXPECT_EQ(driveValue(1, 0x6041) & 0x006F, 0x0027) << "operation enabled";
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  std::uint64_t id = 0;
  // The 0 asks for power off. The same command with 1 follows, so both directions are tried with
  // the slow drive.
  ASSERT_EQ(t->axsPowerCmd(t->handle, &src, "Coe", 0, &id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id, std::chrono::seconds(3)), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  for (int i = 0; i < 10; ++i) cycle(axis);
  // One bit of the status word is enough here: it is set only while operation is enabled, and it
  // does not matter which of the unpowered states the drive stops in.
  EXPECT_EQ(driveValue(1, 0x6041) & 0x0004, 0) << "operation enabled left, " << std::hex << driveValue(1, 0x6041);
  ASSERT_EQ(t->axsPowerCmd(t->handle, &src, "Coe", 1, &id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id, std::chrono::seconds(3)), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  EXPECT_EQ(driveValue(1, 0x6041) & 0x006F, 0x0027) << "powered again";
}

// A drive fault while the axis moves: the axis takes the severe error with
// the device's diagnosis and stops, the drive in Fault.
TEST_F(StandInAxisTest, ADriveFaultWhileTheAxisMovesIsItsSevereErrorAndStopsIt) {
  ASSERT_EQ(cmp->start(), 0) << traced();
  IObj* axis = poweredAxis("Coe");
  ASSERT_NE(axis, nullptr);
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const MovDynamicLimits lim{6000.0, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0};  // mm/min, mm/s^2
  // The target is 200 mm at 0.1 m/s, so the movement takes about two seconds and is still going on
  // when the fault comes.
  std::uint64_t move = 0;
  ASSERT_EQ(t->axsPosCmd(t->handle, &src, "Coe", 1, 200.0, &lim, 1, &move), 0x100000u)
      << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 300; ++i) cycle(axis);
  // More than 5 mm have been covered: the drive is really moving. The next line makes sure that
  // there was no error before the fault.
  ASSERT_GT(driveValue(1, 0x6064), 5) << "moving, " << axis->getDiagnosis()->getDescription();
  ASSERT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
  drives.bus->segment().injectDriveFault(1, 0x2310);
  // The fault reaches the axis with the process data, so a few cycles may pass; the loop ends as
  // soon as the axis is in its severe error.
  for (int i = 0; i < 50 && axis->getErrLevel()->load() != ErrLevel::SEVERE; ++i) cycle(axis);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE) << axis->getDiagnosis()->getDescription();
  EXPECT_GE(cmdState(axis, move), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(driveValue(1, 0x6041) & 0x004F, 0x0008) << "the drive in Fault";
  // the drive's error code is not in this drive's process data: the diagnosis says so
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C550004u) << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 20; ++i) cycle(axis);
  // Read after twenty cycles for the ramp-down. If the value is the same after twenty more, the
  // axis stands.
  const std::int64_t stopped = driveValue(1, 0x6064);
  for (int i = 0; i < 20; ++i) cycle(axis);
  EXPECT_EQ(driveValue(1, 0x6064), stopped) << "standing";
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
using motion::drivecmd::cmd::axs::AxsExCmdSetAbsPos;

// An encoder axis takes the new position on its encoder offset in the one
// step of its job; its drive is not asked and no operation mode is set.
TEST_F(SetAbsPosTest, AnEncoderAxisShiftsItsEncoderOffsetInOneStep) {
  // driveAxis also wires the functions of the position script where a drive exists; the counters
  // at the end show that none of them was called.
  IObj* axis = driveAxis("Enc");
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(axis->toIObjAxs()->getAxsCategory(), cfg::AxsCategory::ENCODERAXS);
  data::IAxsData* d = axis->toIObjAxs()->getData();
  // A few cycles first, so that the encoder's value has arrived in the axis data before the offset
  // is computed from it.
  for (int i = 0; i < 3; ++i) {
    prepare(axis);
    kernel->system.getExecute()->singleCycle();
  }
  const double before = d->getActualPos();
  std::uint64_t id = 0;
  ASSERT_EQ(request("Enc", 70.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  // The new offset acts on the next value that is read in, so one more cycle is run before the
  // actual position is compared.
  prepare(axis);
  kernel->system.getExecute()->singleCycle();
  EXPECT_NEAR(d->getActualPos(), 0.07, 1e-9) << "was " << before;
  EXPECT_EQ(AbsPosDrive::setCalls, 0);
  EXPECT_EQ(AbsPosDrive::resetCalls, 0);
  EXPECT_EQ(AbsPosDrive::standStillCalls, 0);
  EXPECT_TRUE(trace.contains("motion::drivecmd::job::JobObjSetAbsPos::onExecute(): success.")) << traced();
  // No power handling either: the encoder axis has nothing to switch on.
  EXPECT_FALSE(trace.contains("power on.")) << traced();
}

// The command's PLCopen type and its job list follow the axis category and,
// on a drive axis, whether the drive was powered when it was validated.
TEST_F(SetAbsPosTest, ThePlcOpenTypeAndTheJobsFollowTheCategoryAndThePower) {
  // Both made before the system runs.
  ASSERT_EQ(kernel->motionSys.createAxis("Enc"), SYS_OK);
  // "Enc" was created just before, because this call boots the system.
  IObj* drive = driveAxis("Drv");
  IObj* enc = kernel->motionSys.getMotionObject("Enc");
  ASSERT_NE(enc, nullptr);
  ASSERT_NE(drive, nullptr);
  // The jobs of a drive axis include the one that sets the operation mode. An encoder axis has no
  // operation mode, so its list is one shorter.
  const std::vector<std::string> withMode{"motion::core::job::JobObjPreWait",
                                          "motion::drivecmd::job::JobObjSetAbsPos",
                                          "motion::core::opmode::JobObjOpMode"};
  const std::vector<std::string> without{"motion::core::job::JobObjPreWait",
                                         "motion::drivecmd::job::JobObjSetAbsPos"};
  struct Row {
    const char* what;
    IObj* axis;
    bool powered;
    std::int32_t plcOpen;
    const std::vector<std::string>* jobs;
  } const rows[] = {
      {"drive axis without power", drive, false, 22, &withMode},
      {"drive axis powered", drive, true, 39, &withMode},
      {"encoder axis", enc, false, 41, &without},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Powered between the first and the second row: the same axis has to give another type, 39
    // instead of 22, with the same jobs.
    if (r.powered) powerOn("Drv");
    // A new command for each row, as the validation stores what it found. The calls below follow
    // the order in which the kernel makes them: values, job data, validation.
    AxsExCmdSetAbsPos c(true, *kernel->system.getObjFactory());
    motion::drivecmd::ObjPtrDatum obj{r.axis};
    motion::drivecmd::ObjAxsCfgDatum axsCfg{r.axis->toIObjAxs()->getAxsCfg()};
    TableHandler handler;
    handler.put(obj);
    handler.put(axsCfg);
    const motion::drivecmd::AxsCmdSetAbsPosData data(25.0);
    ASSERT_EQ(c.onSetCmdValues(&data, src, r.axis, true), 0x110000u);
    ASSERT_EQ(c.onRegisterJobListsInputs(handler), 0x110000u);
    // The operation mode is published with the registration, before the validation has run.
    const auto* mode = containerCast<motion::drivecmd::TargetAxisOperationMode>(
        handler.published.at(motion::drivecmd::TargetAxisOperationMode::getMyID()));
    EXPECT_EQ(mode->get(), MOTION_AXS_OPMODE_POSITIONING);
    ASSERT_EQ(c.onValidate(src, r.axis->getDiagnosis()), 0x110000u) << r.axis->getDiagnosis()->getDescription();
    const auto* pos =
        containerCast<motion::drivecmd::CmdPosition>(handler.published.at(motion::drivecmd::CmdPosition::getMyID()));
    // 25 mm become 0.025 m. The conversion happens in the validation, so the value is looked at
    // only now.
    EXPECT_DOUBLE_EQ(pos->get(), 0.025) << "in SI";
    EXPECT_EQ(c.onGetPlcOpenCmdType(), r.plcOpen);
    EXPECT_EQ(c.getJobNames(), *r.jobs);
  }
}

// The drive refuses the reset of its procedure: the command still ends
// done, and the position set stays.
TEST_F(SetAbsPosTest, ARefusedResetOfTheProcedureEndsTheCommandDone) {
  IObj* axis = driveAxis("Drv");
  // A negative answer: the drive refuses the last step of the job. The position was already taken
  // at that point, so the command does not fail for it.
  AbsPosDrive::resetResult = -5;
  std::uint64_t id = 0;
  ASSERT_EQ(request("Drv", 12.0, id), 0x100000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(cycleUntilDone(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE))
      << axis->getDiagnosis()->getDescription() << traced();
  EXPECT_EQ(AbsPosDrive::resetCalls, 1);
  EXPECT_DOUBLE_EQ(ipoPos(axis), 0.012);
  EXPECT_FALSE(trace.contains("Could not reset the referencing axis.")) << traced();
}

// A master of synchronised slaves is refused before anything is converted
// or published, with its diagnosis on the given diagnosis object.
TEST_F(SetAbsPosTest, AnAxisWithASynchronisedSlaveIsRefused) {
  IObj* axis = driveAxis("Drv");
  // Counts one slave without coupling a real axis; it is taken back at the end of the test.
  axis->toIObjAxs()->getData()->addSyncSlave();
  AxsExCmdSetAbsPos c(true, *kernel->system.getObjFactory());
  motion::drivecmd::ObjPtrDatum obj{axis};
  motion::drivecmd::ObjAxsCfgDatum axsCfg{axis->toIObjAxs()->getAxsCfg()};
  TableHandler handler;
  handler.put(obj);
  handler.put(axsCfg);
  const motion::drivecmd::AxsCmdSetAbsPosData data(25.0);
  // The values and the job data are accepted. Only the validation knows about the slaves and
  // refuses.
  ASSERT_EQ(c.onSetCmdValues(&data, src, axis, true), 0x110000u);
  ASSERT_EQ(c.onRegisterJobListsInputs(handler), 0x110000u);
  dia::IDia* d = axis->getDiagnosis();
  d->clear();
  EXPECT_EQ(c.onValidate(src, d), 0xF0110016u);
  EXPECT_EQ(d->getFirstErrorMainDiagCode(), 0x090F2008u) << d->getDescription();
  EXPECT_EQ(d->getFirstErrorDetailedDiagCode(), 0x0C550151u) << d->getDescription();
  EXPECT_EQ(d->getFirstErrorDescription(), "remove all slave first");
  const auto* pos =
      containerCast<motion::drivecmd::CmdPosition>(handler.published.at(motion::drivecmd::CmdPosition::getMyID()));
  // The published datum still has its initial 0.0, although 25 was commanded: the refusal came
  // before the conversion.
  EXPECT_EQ(pos->get(), 0.0) << "nothing published";

  // Through the command entry: refused, nothing reaches the drive.
  std::uint64_t id = 0;
  // The same refusal once more through the C entry and the kernel, to show that the drive stays
  // out of it there too.
  EXPECT_NE(request("Drv", 25.0, id), 0x100000u);
  EXPECT_EQ(AbsPosDrive::setCalls, 0);
  axis->toIObjAxs()->getData()->removeSyncSlave();
}

}  // namespace
}  // namespace drvtest

namespace drvtest {
namespace {

using namespace motion::core;
using motion::drivecmd::cmd::axs::AxsExCmdProbeAbortEx;

// A drive that refuses the disarm: the abort ends with an error and status
// error; the command records its diagnosis with the frame's source without
// sending it, and the kernel sends it once for the failed additional
// command, raising the axis' error level.
TEST_F(ProbeKernelTest, AbortOnADriveThatRefusesTheDisarmEndsInErrorAndLeavesTheSendingToTheKernel) {
  IObj* axis = probeAxis("Drv");
  data::ActualProbeValueT v;
  // Marks the probe as measuring by hand, so that the abort has something to disarm.
  v.info[4] = dprobe::STATUS_ACTIVE;
  axis->toIObjAxs()->getData()->getProbeValue(cmd::probe::probe1)->setValue(v);
  unit.statusResult = -7;
  // Cleared so that the count below covers this command's lines and not those of the set-up.
  kernelTrace.clear();
  std::uint64_t id = 0;
  ASSERT_EQ(start("Drv", 0, id, true), 0x100000u) << lastDiag(axis);
  cycle(axis);
  EXPECT_EQ(status(value(axis)), dprobe::STATUS_ERROR);
  EXPECT_EQ(unit.count("disable0"), 1);
  // The drive's answer of -7 appears in the text as the 32-bit number fffffff9.
  const std::string text = "Device get an error during process, Result fffffff9";
  EXPECT_NE(lastDiag(axis).find(text), std::string::npos) << lastDiag(axis);
  int sent = 0;
  for (const auto& l : kernelTrace.lines()) {
    // Both parts have to be in one line: the text and the address of the axis. Exactly one such
    // line shows that the command did not send the diagnosis itself.
    if (l.text.find(text) != std::string::npos && l.text.find("uri=motion/axs/Drv") != std::string::npos) ++sent;
  }
  EXPECT_EQ(sent, 1) << "sent by the kernel only";
  // The kernel's line carries the source of the request, which is the fixture's `src`.
  EXPECT_TRUE(kernelTrace.contains("file=drvcmd, line=3")) << "the frame's source";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::LIGHT);
}

// Probe byte 2 of the command data: probe index -1, no slot, no additional
// command, and the preparation finds no probe of the name "undefine".
TEST_F(ProbeKernelTest, AnAbortForNoProbeHasNoSlotAndFindsNoProbe) {
  IObj* axis = probeAxis("Drv");
  const cmd::CmdMarshallingFn marshal = registeredMarshalling("ProbeAbortEx");
  flatbuffers::FlatBufferBuilder b;
  motion::drivecmd::fbs::AxsCmdProbeExDataBuilder t(b);
  // The two probes have the values 0 and 1, so 2 stands for neither of them. The marshalling
  // accepts it, and the refusal comes when the command looks for the probe.
  t.add_probeIndex(2);
  b.Finish(t.Finish());
  comm::datalayer::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  IContainer* data = nullptr;
  bool buffered = false;
  ASSERT_EQ(marshal(&value, data, buffered), 0x110000u);
  std::unique_ptr<IContainer> owned(data);
  ASSERT_EQ(containerCast<motion::drivecmd::AxsCmdProbeExData>(data)->get(), cmd::probe::undefine);
  AxsExCmdProbeAbortEx c(true, *kernel->system.getObjFactory());
  trace.clear();
  // Called directly on a command of its own, since the kernel would stop at the first refusal and
  // the two questions below could not be asked.
  EXPECT_EQ(c.onSetCmdValues(data, src, axis, true), 0xF0110011u);
  EXPECT_TRUE(trace.contains("Probe Manager can't find probe cfg according to probe name")) << traced();
  // Without a probe there is no slot: the answer is the index -1 seen as an unsigned number, and
  // the command does not count as an additional one.
  EXPECT_EQ(c.onGetAddCmdSlotID(), 0xFFFFFFFFu);
  EXPECT_FALSE(c.onIsAdditional());
  EXPECT_TRUE(unit.calls.empty());
  // Without an object there is no diagnosis to take: refused as wrong data.
  const motion::drivecmd::AxsCmdProbeExData first(cmd::probe::probe1);
  EXPECT_EQ(c.onSetCmdValues(&first, src, nullptr, true), 0xF011000Eu);
  EXPECT_TRUE(trace.contains("AxsExCmdProbeAbortEx::onSetCmdValues: ERR_WRONG_DATA_ID"));
}

}  // namespace
}  // namespace drvtest
