// Synchronised motion on a running kernel: a master and a slave axis on
// the kernel's simulated drives, commands issued through the C entries the
// registration writes into the kernel's tables, real cycles in step mode.

#include <gtest/gtest.h>
#include "../../mov.kernel/tests/motion_data_access.h"
#include "../../mov.kernel/tests/motion_sys_access.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <regex>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "axsStateFlexProfileObj_generated.h"
#include "cfg/sync_cam_cfg.h"
#include "impl/provider/nodes/state/node_state_flex_exec.h"
#include "impl/provider/nodes/state/node_state_flexprofile.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table_mgr.h"
#include "cmd/sync_cmd_c_if.h"
#include "cmd/sync_cmd_generic.h"
#include "cmd/sync_cmd_params.h"
#include "pipeline_access.h"
#include "job/job_obj_generic.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/cmd/generic_cmd_factory.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/unit_helper.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/core/system/motion_sys.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/frame.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/sync_axs_cfg.h"
#include "motion_cmd_fixture.h"
#include "obj_register.h"
#include "real_axis_seam.h"
#include "state/sync_statemachine.h"
#include "sync_axis_seam.h"
#include "testing/fp_guard.h"
#include "testing/build_path.h"
#include "motion/core/testing/motion_extension_test_access.h"

namespace synctest {
namespace {

using namespace motion::core;
using namespace motion::core::bundle_if;
using namespace std::chrono_literals;
using motion::sync::Frame;
using motion::sync::ObjRegister;
namespace scmd = motion::sync::cmd;

// A creatable object that carries nothing but an id. The fixture registers one in the helper group
// under the provider helper's id, so a lookup by that id finds an entry although the object behind
// it has no function of its own.
class StandInHelper : public IAmCreatable {
 public:
  explicit StandInHelper(std::string id) : m_id(std::move(id)) {}
  // The copy takes the same id, so an object made from the registered one answers to the same
  // name. It is a plain new: whoever calls this owns the result.
  IAmCreatable* createNew() const override { return new StandInHelper(m_id); }
  // The pointer leads into m_id and is good for as long as this object lives. A caller that keeps
  // the id longer has to copy it.
  const char* getID() const override { return m_id.c_str(); }

 private:
  std::string m_id;
};

// The kernel's provider: takes the command nodes the factory asks for.
class CmdNodes : public provider_new::IProviderMgr {
 public:
  // The provider calls that the tests do not look at do nothing and report success. Registration
  // therefore runs through without a data layer behind it, and the set of command names is the one
  // thing kept.
  void init(const std::string&) override {}
  void addNode(const std::string&, provider_new::INodeBase*) override {}
  bool run() override { return true; }
  bool stop() override { return true; }
  // Only the name is kept, not the object type, and a set holds it once. Registering "GearInPos"
  // twice and unregistering it once therefore leaves has("GearInPos") false. The return value is
  // true for a repeated name as well.
  bool registerCmd(const std::string&, const cmd::CmdTypeID& type) override {
    // names is reached from registerCmd, unregisterCmd and has, and each of them takes this mutex
    // first. A new method that touches the set has to do the same, because registration may run
    // while other threads of a test are at work.
    std::lock_guard<std::mutex> lock(mutex);
    names.insert(type.name);
    return true;
  }
  // Erasing a name that was never registered is harmless: std::set::erase by key then removes
  // nothing. The fixture's tear-down can thus unregister again after a test has already done so.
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

// The kernel's environment with a provider the tests can look into. It hands out the address of
// its own member, so the environment has to outlive the kernel that asks for it; fpTearDown resets
// the kernel first and this object after it.
class EnvWithNodes : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  provider_new::IProviderMgr* getProviderMgr() override { return &nodes; }
  CmdNodes nodes;
};

// Base of the tests here. It is built on TestWithParam<int> so that derived suites can use TEST_P
// with an index into a table of cases, while plain TEST_F tests use the same set-up without ever
// asking for a parameter. A test normally calls makeAxes first, then sends a command through a
// word of the kernel's tables, then moves the master with setMaster and steps the kernel with
// cycle.
class SyncKernelTest : public testing_support::FpGuarded<::testing::TestWithParam<int>> {
 protected:
  // The order matters: traces first so the registrations below are recorded, then the kernel with
  // its environment, its command tables, the boot, the extension, the frame's interfaces and last
  // the registrations that use them. The job and command managers and the frame are process-wide
  // singletons, so whatever is set here has to be taken back in fpTearDown or the next test meets
  // pointers into a destroyed kernel.
  void fpSetUp() override {
    motion::core::DebugTrace::setGTrace(&kernelTrace);
    motion::sync::DebugTrace::setTrace(&trace);
    kernel = std::make_unique<systest::Kernel>();
    // Stepped by hand: the kernel's preparation worker leaves these axes out.
    systest::TestObjects::use(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t) {
      return realaxis::makeHandPrepared(sys, name);
    });
    // The environment is handed to the system before initAndInstall, so that it is in place when
    // the kernel is installed. The registrations below then leave their command names in its
    // nodes, which the registration test reads back through env->nodes.
    env = std::make_unique<EnvWithNodes>(&kernel->motionSys);
    kernel->system.setMovKernelCmp(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    // motionCmd owns the two command tables used later: the frame gets pointers to both, and the
    // tests call through the words in them. It is a member of the fixture, so the tables stay in
    // place until the frame's pointers are cleared in fpTearDown.
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
    IObjFactory* f = kernel->system.getObjFactory();
    // Helpers the factory is given before the extension is created. The result of registerObj is
    // dropped on purpose of the cast, so a helper that the factory does not take will not stop the
    // set-up here.
    std::vector<std::unique_ptr<IAmCreatable>> helpers;
    helpers.emplace_back(new ipo::IpoFactoryT());
    helpers.emplace_back(new modulo::Linearize());
    helpers.emplace_back(new modulo::ModuloT());
    helpers.emplace_back(new UnitHelperT());
    helpers.emplace_back(new StandInHelper("motion::core::provider_new::ProviderHelperT"));
    for (auto& h : helpers) (void)f->registerObj(h, ObjFactoryType::HELPER);

    ComponentVersionAdd v;
    v.bundleName = "motion.sync";
    v.application = "app.motion";
    // The extension is made through the C table of kernelExt, as a bundle would ask for it, and
    // the result lands in ext. It comes from kernelExt, so fpTearDown resets ext before it calls
    // kernelExt.init(nullptr).
    MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
    ASSERT_EQ(t->create(t->handle, v, ext), 0x100000u);
    // A parameterised test is named "Name/3": one folder, not a folder in
    // a folder that removing the inner one would leave behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The part name of "SlaveJoinsAsTheModeSays/3" becomes "SlaveJoinsAsTheModeSays_3".
    std::replace(name.begin(), name.end(), '/', '_');
    // Process id and test name together keep test processes that run side by side out of each
    // other's folder. The name alone would collide as soon as the same test runs in two processes.
    dir = std::filesystem::temp_directory_path() / ("sync_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::create_directories(dir / "bfbs");
    // The registrations get the base folder and look for their schemas in its bfbs folder; the
    // registration test checks the paths they report against dir / "bfbs". copy_file without
    // options throws when the target exists, so the folder has to be new for each test.
    for (const auto& e : std::filesystem::directory_iterator(testing_support::buildPath(SYNC_BFBS_DIR))) {
      std::filesystem::copy_file(e.path(), dir / "bfbs" / e.path().filename());
    }
    // The frame is filled before start and before any registration: the C entries and the
    // pipelines find the kernel through these interfaces. Tests take single ones away with a null
    // pointer to see the refusal and put them back afterwards when they go on using them.
    Frame& frame = Frame::getInstance();
    frame.init(dir.string());
    frame.setMotionExtIF(ext.get());
    // Pipelines take the system behind the system table, as in the bundle.
    frame.setSysIF(kernel->motionSys.getMotionSysIf());
    frame.setCmdIF(motionCmd.getMotionCmdIf());
    frame.setCmdIF2(motionCmd.getMotionCmdIf2());
    frame.start();
    // The configuration is registered before any axis exists. Of the commands only these three are
    // registered here; tests of the generic, cam-in and flex commands register their own, and the
    // test of the flex entries' traces counts on the flex commands being absent.
    ASSERT_TRUE(ObjRegister::registerConfigOnMovKernel(dir.string()));
    ASSERT_TRUE(ObjRegister::registerSyncCmdGearInPos(dir.string(), ext.get())) << traced();
    ASSERT_TRUE(ObjRegister::registerSyncCmdGearInPosEx(dir.string(), ext.get())) << traced();
    ASSERT_TRUE(ObjRegister::registerSyncCmdGearInVel(dir.string(), ext.get())) << traced();
    ASSERT_TRUE(ObjRegister::registerAllObj(ext->getObjFactory())) << traced();
  }
  void fpTearDown() override {
    (void)ObjRegister::unregisterOnMovKernel();
    (void)ObjRegister::unregisterConfigOnMovKernel();
    // The registrations are taken back above while the frame still has its interfaces; then the
    // frame is stopped and cleared. Their results are dropped, since a test may have unregistered
    // already. After that the objects go in the order of dependence: the extension, its maker, the
    // kernel, and then the environment the kernel pointed to.
    Frame& frame = Frame::getInstance();
    frame.stop();
    frame.setMotionExtIF(nullptr);
    frame.setSysIF(nullptr);
    frame.setCmdIF(nullptr);
    frame.setCmdIF2(nullptr);
    ext.reset();
    kernelExt.init(nullptr);
    kernel.reset();
    env.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    realaxis::releaseAll();
    // Both recorders are members of the fixture. Without these two lines the process-wide trace
    // pointers would lead into a destroyed object as soon as the fixture is gone, and the next
    // trace from either module would write there.
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
    motion::sync::DebugTrace::setTrace(motion::sync::DebugTrace::getBufferedTrace());
    std::filesystem::remove_all(dir);
  }
  // Joins the lines recorded so far from the sync module, one per row. It serves as failure text
  // and also as the text some tests search, for messages that show up in the trace. Lines of the
  // core module go to kernelTrace and are not part of it.
  std::string traced() const {
    std::string all;
    for (const auto& l : trace.lines()) all += l.text + "\n";
    return all;
  }
  // Two axes created in "Configuration", the system then "Running".
  void makeAxes(double masterModulo, double slaveModulo, const std::function<void()>& beforeBoot = nullptr) {
    // An ASSERT in here returns from makeAxes and not from the test that called it. A test that
    // must not go on with half-made axes checks HasFatalFailure() after the call.
    ASSERT_EQ(kernel->motionSys.createAxis("Master"), SYS_OK);
    ASSERT_EQ(kernel->motionSys.createAxis("Slave"), SYS_OK);
    master = kernel->motionSys.getMotionObject("Master");
    slave = kernel->motionSys.getMotionObject("Slave");
    ASSERT_NE(master, nullptr);
    ASSERT_NE(slave, nullptr);
    ASSERT_TRUE(attachExtParts(master, ext.get()));
    ASSERT_TRUE(attachExtParts(slave, ext.get()));
    // A modulo of 0.0 stands for an axis that does not wrap; runGearInPos reads its masterModulo
    // argument the same way.
    setModulo(master, masterModulo);
    setModulo(slave, slaveModulo);
    // 10.0 is the velocity limit and 100.0 the acceleration limit, in SI units. In the axes' user
    // units they show up in diagnoses as 10 * 1000 * 60 = 600000 mm/min and 100 m/s^2, which the
    // test of the slave that cannot follow matches.
    ASSERT_TRUE(setLimits(master, 10.0, 100.0, 0.0)) << master->getDiagnosis()->getDescription();
    ASSERT_TRUE(setLimits(slave, 10.0, 100.0, 0.0)) << slave->getDiagnosis()->getDescription();
    // The hook runs while the system is still in "Configuration" and both axes exist with their
    // parts and limits. The tests use it to create the slave's non-buffered commands, which has to
    // happen before "Booting" is requested.
    if (beforeBoot) beforeBoot();
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    ASSERT_TRUE(kernel->waitState("Running"));
    // The real-time inputs the built-in pipelines read, as the user configures them.
    rtInputs = setRTInputs(slave, 20);
    // The vector belongs to the kernel side; the fixture keeps just a pointer to it. It is there
    // only after makeAxes, and tests write single entries, indices 0 to 13, between cycles to
    // change what the pipelines read.
    ASSERT_NE(rtInputs, nullptr);
    // Only the slave is powered. The master needs no command of its own, because setMaster writes
    // its set-points directly.
    powerOn("Slave");
  }
  // Gives a null pointer when the axis has no extension configuration, when nothing sits under the
  // frame's axis handle, or when the part there is of another type. Most tests use the result
  // without a check, which holds because makeAxes has attached the parts before.
  motion::sync::SyncAxsCfg* syncCfg(IObj* axis) {
    cfg::IExtCfg* e = axis->toIObjAxs()->getAxsCfg()->getExtCfg();
    return e != nullptr ? dynamic_cast<motion::sync::SyncAxsCfg*>(e->get(Frame::getInstance().getExtCfgHandleAxs()))
                        : nullptr;
  }
  // One kernel cycle for both axes. The axes are left out by the kernel's preparation worker, so
  // each has to be prepared by hand before the cycle; a command sent without that preparation
  // would not get on to its job. Tests set the master first and then call this.
  void cycle() {
    prepare(master);
    prepare(slave);
    kernel->system.getExecute()->singleCycle();
  }
  // Sends a power command and steps the kernel until the command is DONE, for at most 200 cycles
  // with a pause of 100 microseconds after each unfinished one. The checks are EXPECTs, so the id
  // is returned even when the axis does not get power and the test goes on with the failure
  // recorded.
  std::uint64_t powerOn(const char* name) {
    MotionCmdIfT* t = motionCmd.getMotionCmdIf();
    std::uint64_t id = 0;
    EXPECT_EQ(t->axsPowerCmd(t->handle, &src, name, 1, &id), 0x100000u);
    // Only the axis being powered is prepared in this loop, unlike in cycle(), which needs both
    // master and slave to be set.
    IObj* axis = kernel->motionSys.getMotionObject(name);
    for (int i = 0; i < 200; ++i) {
      prepare(axis);
      kernel->system.getExecute()->singleCycle();
      if (realaxis::cmdState(axis, id) == static_cast<std::uint32_t>(cmd::CmdState::DONE)) break;
      std::this_thread::sleep_for(100us);
    }
    EXPECT_EQ(realaxis::cmdState(axis, id), static_cast<std::uint32_t>(cmd::CmdState::DONE));
    return id;
  }
  // Replaces the master's whole set-point record. The record starts zeroed, so the acceleration is
  // 0 even while a test changes the velocity; a test that needs an acceleration writes the record
  // itself, as the recorded moves do.
  void setMaster(double pos, double vel) {
    data::IpoAxsDataT d{};
    d.pos = pos;
    d.vel = vel;
    master->toIObjAxs()->getData()->setIpoData(d);
  }
  double slavePos() const { return slave->toIObjAxs()->getData()->getIpoPos(); }
  std::uint32_t syncState() const { return slave->toIObjAxs()->getData()->getSyncMotionState(); }

  // What one run leaves behind. A run that is refused returns these starting values:
  // synchronizedAt of -1 means the slave was never synchronous, and a minVel of 1e300 means no
  // cycle was measured.
  struct Run {
    // Index of the first synchronous cycle, counted from 0. Tests of a chase ask for more than 0,
    // since 0 means the slave was coupled in the very first cycle without one.
    int synchronizedAt = -1;
    std::set<std::uint32_t> states;
    // maxVel and maxAcc are magnitudes, minVel keeps its sign. A slave that moves backwards at
    // most at 80 gives maxVel 80 and minVel -80, which is how the turn test tells the direction.
    double maxVel = 0.0, maxAcc = 0.0, minVel = 1e300;
    double maxSyncError = 0.0;  // |slave - closed| (unwrapped) while synchronised
    double offsetSpread = 0.0;  // spread of slave - closed while synchronised
    std::uint32_t cmdState = 0;
    std::uint32_t lastState = 0;
  };
  // Master moving at constant velocity (wrapping at its modulo), one gear-in
  // position command, n cycles; closed gives the slave's target from the
  // unwrapped master position.
  Run runGearInPos(const scmd::GearInPosParameters& p, scmd::SyncMode mode, scmd::DynSyncDirection dir,
                   double m0, double mvel, double masterModulo, int n,
                   const std::function<double(double)>& closed,
                   const std::function<void(int, double&)>& hook = nullptr) {
    // The hook is called after the master has moved and before its set-point is written, so it can
    // change the position of this very cycle through its reference. The sync state it reads is
    // still the one of the cycle before.
    Run run;
    const double T = slaveCycle();
    double unwrapped = m0;
    // fmod keeps a position such as 361.5 at 1.5 for a modulo of 360; with a modulo of 0.0 the
    // value goes through as it is. The slave's target is worked out from the unwrapped value, so
    // the two have to be kept apart.
    const auto wrapped = [&](double x) { return masterModulo > 0.0 ? std::fmod(x, masterModulo) : x; };
    setMaster(wrapped(unwrapped), mvel);
    std::uint64_t id = 0;
    const MovResult r = gearInPosSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master",
                                        scmd::SYNC_SETPOINT, mode, dir, &p, true, &id);
    EXPECT_EQ(r, 0x100000u) << slave->getDiagnosis()->getDescription() << "\n" << traced();
    // A refused command has been reported by the EXPECT above and ends here with the starting
    // values. Callers then fail on synchronizedAt and not on numbers from cycles that had no
    // command.
    if (r != 0x100000u) return run;
    double lastVel = slave->toIObjAxs()->getData()->getIpoVel();
    double minOff = 1e300, maxOff = -1e300;
    for (int i = 0; i < n; ++i) {
      unwrapped += mvel * T;
      if (hook) hook(i, unwrapped);
      setMaster(wrapped(unwrapped), mvel);
      cycle();
      const std::uint32_t st = syncState();
      run.states.insert(st);
      run.lastState = st;
      const double v = slave->toIObjAxs()->getData()->getIpoVel();
      // The velocity is taken from the slave's set-points of the cycle just run, in every state,
      // so chasing and synchronous motion both count for the extremes.
      run.maxVel = std::max(run.maxVel, std::fabs(v));
      run.minVel = std::min(run.minVel, v);
      // The acceleration is the difference quotient of two set-point velocities, not the axis' own
      // acceleration value. The first cycle is left out, because lastVel was then read before any
      // cycle with the command.
      if (i > 0) run.maxAcc = std::max(run.maxAcc, std::fabs(v - lastVel) / T);
      lastVel = v;
      // With a hook only the first synchronous cycle is measured: the hook may make the master
      // jump afterwards, and the distance to the closed form would then say nothing. Without a
      // hook each synchronous cycle counts.
      if (st == motion::sync::SYNCHRONIZED && !(run.synchronizedAt >= 0 && hook)) {
        if (run.synchronizedAt < 0) run.synchronizedAt = i;
        // The signed distance feeds two measures. An absolute slave has to keep its magnitude near
        // 0; a relative slave may be anywhere, say 8.4 away, as long as the smallest and the
        // largest distance agree.
        const double d = slavePos() - closed(unwrapped);
        run.maxSyncError = std::max(run.maxSyncError, std::fabs(d));
        minOff = std::min(minOff, d);
        maxOff = std::max(maxOff, d);
      }
      // The run ends with the error, so it can be shorter than n cycles and lastState is then
      // SYNC_ERROR. A hook is not called again after the cycle that failed.
      if (st == motion::sync::SYNC_ERROR) break;
    }
    if (run.synchronizedAt >= 0 && minOff <= maxOff) run.offsetSpread = maxOff - minOff;
    run.cmdState = realaxis::cmdState(slave, id);
    return run;
  }
  // The 0.001 is for calls before makeAxes has found the slave. Afterwards the axis' own cycle
  // time counts, and runs that advance the master by velocity times cycle have to use this value
  // for both to agree.
  double slaveCycle() const {
    return slave != nullptr ? slave->getCycleTime() : 0.001;
  }
  // Sets symmetric limits for the chase: the same velocity in both directions and the same value
  // for acceleration and deceleration, with the last two entries at 0. It needs a slave, so it is
  // called after makeAxes and before the command that is to use the limits.
  void setDynLimits(double vel, double acc) {
    motion::sync::chasing::AxisDynamicLimits l{vel, vel, acc, acc, 0.0, 0.0};
    ASSERT_TRUE(syncCfg(slave)->setDynSyncLim(l));
  }

  using GearInPosFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                                    int32_t, const scmd::GearInPosParameters*, bool, uint64_t*);
  // Reads the word anew on each call, so it shows what the registration has written by then. The
  // cast has to match the signature of MOV_KERNEL_AxsGearInPosCmd exactly; the table holds an
  // untyped pointer and the compiler cannot check it.
  GearInPosFn gearInPosSlot() {
    return reinterpret_cast<GearInPosFn>(motionCmd.getMotionCmdIf()->axsGearInPosCmd);
  }

  movtest::TraceRecorder kernelTrace;
  movtest::TraceRecorder trace;
  MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  std::unique_ptr<EnvWithNodes> env;
  MotionExtension kernelExt;
  std::unique_ptr<IMotionExt> ext;
  std::filesystem::path dir;
  // Both pointers belong to the kernel's motion system. They are filled by makeAxes and are dead
  // once fpTearDown has reset the kernel.
  IObj* master = nullptr;
  IObj* slave = nullptr;
  std::vector<double>* rtInputs = nullptr;
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 3, "sync"};
};

// A slave that starts off its target has to chase first and then sit on the closed form in each
// synchronous cycle, not just in the first one. With a master at 10 the target is (10 - 0.002) *
// 1.5 * 1.01 + 0.005 = 15.15197.
TEST_F(SyncKernelTest, GearInPositionChasesThenFollowsTheClosedForm) {
  makeAxes(0.0, 0.0);
  ASSERT_NE(syncCfg(slave), nullptr) << "the axis got its sync configuration";
  ASSERT_NE(gearInPosSlot(), nullptr) << "the registration wrote word 49";
  const double T = 0.001;
  double mpos = 10.0;
  const double mvel = 2.0;
  setMaster(mpos, mvel);
  // In order: master offset, slave offset, ratio numerator, ratio denominator and fine adjust. The
  // fine adjust is in percent, so 1.0 makes the factor 1.01.
  const scmd::GearInPosParameters p{2.0, 5.0, 3, 2, 1.0};
  std::uint64_t id = 0;
  ASSERT_EQ(gearInPosSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT,
                            scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, &p, true, &id),
            0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n"
      << traced();
  // Offsets come in the axes' position unit (mm); the set-points are SI.
  const auto closed = [&](double m) { return (m - 0.002) * 3.0 / 2.0 * 1.01 + 0.005; };
  int synchronizedAt = -1;
  // The target moves at 2.0 * 1.5 * 1.01 = 3.03 in the master's velocity unit, below the slave's
  // limit of 10, so there is speed left to catch up with it.
  for (int i = 0; i < 3000; ++i) {
    mpos += mvel * T;
    setMaster(mpos, mvel);
    cycle();
    if (syncState() == motion::sync::SYNCHRONIZED) {
      if (synchronizedAt < 0) synchronizedAt = i;
      ASSERT_NEAR(slavePos(), closed(mpos), 1e-9) << "cycle " << i << " master now " << master->toIObjAxs()->getData()->getIpoPos() << " set " << mpos << " first " << synchronizedAt;
    }
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription() << "\n" << traced();
  }
  EXPECT_GT(synchronizedAt, 0) << "state " << syncState() << " cmd " << realaxis::cmdState(slave, id) << "\n"
                               << slave->getDiagnosis()->getDescription() << "\n"
                               << traced();
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// The closed form for the parameters {2.0, 5.0, 3, 2, 1.0}: offsets of 2 mm and 5 mm, a gear of 3
// to 2 and a fine adjust of one percent. A test that changes those parameters needs another
// function.
const auto gear32 = [](double m) { return (m - 0.002) * 1.5 * 1.01 + 0.005; };

// Each join mode and synchronisation method: where the slave ends up and
// whether the activation is refused.
struct ModeCase {
  scmd::SyncMode mode;
  motion::sync::DynSynchronisationMethod method;
  // False marks a combination that is refused when the command is activated, and the test then
  // looks at the diagnosis and skips the position checks.
  bool synchronises;
  bool absolute;  // slave on the closed form itself, else at a kept distance
};
// The test parameter is an index into this table, and the range in the instantiation below is
// written as a number. A new row runs only when that range grows with it.
const ModeCase MODE_CASES[] = {
    {scmd::SYNC_ABSOLUTE, motion::sync::TWO_STEP, true, true},
    {scmd::SYNC_ABSOLUTE, motion::sync::ONE_STEP, true, true},
    {scmd::SYNC_ABSOLUTE_KEEP_STATE, motion::sync::TWO_STEP, true, true},
    {scmd::SYNC_RELATIVE, motion::sync::TWO_STEP, true, false},
    {scmd::SYNC_RELATIVE_KEEP_STATE, motion::sync::TWO_STEP, true, false},
    {scmd::SYNC_RELATIVE, motion::sync::ONE_STEP, false, false},
};

// A suite name of its own for the parameterised test: the instantiation works per suite, and
// SyncKernelTest itself holds plain tests without a parameter.
class SyncModes : public SyncKernelTest {};

TEST_P(SyncModes, SlaveJoinsAsTheModeSays) {
  const ModeCase& c = MODE_CASES[GetParam()];
  makeAxes(0.0, 0.0);
  // The method is set on the axis and not in the command, so it has to be in place before the
  // command is sent.
  syncCfg(slave)->setDynSynchronisationMethod(c.method);
  const scmd::GearInPosParameters p{2.0, 5.0, 3, 2, 1.0};
  const Run run = runGearInPos(p, c.mode, scmd::SHORTEST_WAY, 10.0, 2.0, 0.0, 3000, gear32);
  // The refusal comes late: the C entry accepts the command, which runGearInPos expects, and the
  // mode is turned down once cycles run. What can be seen of it is the diagnosis and a slave that
  // is never synchronous.
  if (!c.synchronises) {
    EXPECT_LT(run.synchronizedAt, 0);
    EXPECT_EQ(slave->getDiagnosis()->getDetailedDiagCode(), 0x0C550538u);
    EXPECT_NE(slave->getDiagnosis()->getDescription().find("SYNC_RELATIVE"), std::string::npos);
    return;
  }
  ASSERT_GT(run.synchronizedAt, 0) << traced();
  EXPECT_EQ(run.lastState, motion::sync::SYNCHRONIZED);
  if (c.absolute) {
    EXPECT_LT(run.maxSyncError, 1e-9);
  } else {
    // The distance itself is not checked, since it depends on where the slave was when it joined.
    // Only its change over the synchronous cycles has to vanish.
    EXPECT_LT(run.offsetSpread, 1e-9) << "a relative slave keeps its distance";
  }
}
INSTANTIATE_TEST_SUITE_P(Table, SyncModes, ::testing::Range(0, 6));

// While chasing, the slave stays within the effective dynamic limits and
// passes INITIAL_DYN_SYNCHRONIZING on its way to SYNCHRONIZED.
TEST_F(SyncKernelTest, ChasingStaysWithinTheDynamicLimits) {
  makeAxes(0.0, 0.0);
  // Both values are below the axis limits of 10 and 100 from makeAxes, so they are the ones that
  // bind, and the effective limits read back at the end are expected to equal them.
  setDynLimits(5.0, 50.0);
  const scmd::GearInPosParameters p{2.0, 5.0, 3, 2, 1.0};
  const Run run = runGearInPos(p, scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, 10.0, 2.0, 0.0, 4000, gear32);
  ASSERT_GT(run.synchronizedAt, 0) << traced();
  EXPECT_TRUE(run.states.count(motion::sync::INITIAL_DYN_SYNCHRONIZING));
  EXPECT_FALSE(run.states.count(motion::sync::SYNC_ERROR));
  // The velocity bound is the chase limit on top of the target's own speed: 2.0 * 1.5 * 1.01 =
  // 3.03, so 8.03 in all. The small terms here and in the next line allow for rounding in the
  // differences.
  EXPECT_LE(run.maxVel, 5.0 + 3.03 + 1e-6);
  EXPECT_LE(run.maxAcc, 50.0 * (1.0 + 1e-6));
  EXPECT_LT(run.maxSyncError, 1e-9);
  const motion::sync::chasing::AxisDynamicLimits eff = syncCfg(slave)->getEffectiveDynSyncLim();
  EXPECT_EQ(eff.velPos, 5.0);
  EXPECT_EQ(eff.acc, 50.0);
}

// A master wrapping at 360: the slave follows the unwrapped master (the
// slave offset, in mm, brings the target next to the slave at the start).
TEST_F(SyncKernelTest, ModuloMasterWrapsAt360) {
  makeAxes(360.0, 0.0);
  // The slave offset of -355000 mm is -355 in set-point units, so the target is m - 355 and starts
  // at the slave's 0. The master goes past 360 after 5 / (3.0 * T) cycles, about 1667 for a T of 1
  // ms; its set-point then falls back to 0 while the target has to go on from 5.
  const scmd::GearInPosParameters p{0.0, -355000.0, 1, 1, 0.0};
  const Run run = runGearInPos(p, scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, 355.0, 3.0, 360.0, 4000,
                               [](double m) { return m - 355.0; });
  ASSERT_GT(run.synchronizedAt, 0) << traced() << " states " << run.states.size() << " last " << run.lastState << " cmd " << run.cmdState << " slave " << slavePos() << " " << slave->getDiagnosis()->getDescription();
  EXPECT_LT(run.maxSyncError, 1e-9);
}

// A modulo slave takes the commanded direction to its target.
struct TurnCase {
  scmd::DynSyncDirection dir;
  // The master stands still at this position, so it is also the slave's target.
  double target;
  int sign;  // the slave only moves forward (1) or backward (-1)
};
// For a slave at 0 on a circle of 360: 100 is 100 forwards or 260 backwards, so the shortest way
// is forwards; 300 is 60 backwards or 300 forwards, so it is backwards. POSITIVE and NEGATIVE
// override that. The instantiation's range has to match the number of rows.
const TurnCase TURN_CASES[] = {
    {scmd::POSITIVE, 100.0, 1}, {scmd::NEGATIVE, 100.0, -1}, {scmd::SHORTEST_WAY, 100.0, 1},
    {scmd::SHORTEST_WAY, 300.0, -1}, {scmd::POSITIVE, 300.0, 1},
};

class SlaveTurns : public SyncKernelTest {};

TEST_P(SlaveTurns, SlaveTakesTheCommandedTurn) {
  const TurnCase& c = TURN_CASES[GetParam()];
  makeAxes(0.0, 360.0);
  // The limits of makeAxes are too low for this test. A way of 300 at a velocity of 10 takes 30 s,
  // which is 30000 cycles of 1 ms, and the run has 3000.
  ASSERT_TRUE(setLimits(slave, 500.0, 5000.0, 0.0));
  const scmd::GearInPosParameters p{0.0, 0.0, 1, 1, 0.0};
  const Run run = runGearInPos(p, scmd::SYNC_ABSOLUTE, c.dir, c.target, 0.0, 0.0, 3000, [](double m) { return m; });
  ASSERT_GT(run.synchronizedAt, 0) << traced();
  EXPECT_LT(run.maxSyncError, 1e-9);
  // Forwards, no cycle may have a negative velocity beyond rounding. Backwards, the slave has to
  // have moved back clearly, and its largest speed of all must be a backward one: maxVel is a
  // magnitude, so it may not exceed -minVel.
  if (c.sign > 0) {
    EXPECT_GE(run.minVel, -1e-9);
  } else {
    EXPECT_LT(run.minVel, -1.0);
    EXPECT_LE(run.maxVel, -run.minVel + 1e-9);
  }
}
INSTANTIATE_TEST_SUITE_P(Table, SlaveTurns, ::testing::Range(0, 5));

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// A master that jumps once the slave is synchronous: the slave cannot
// follow, and the axis' configured reaction decides what happens.
struct ReactionCase {
  motion::sync::SlaveCantFollowErrorReaction reaction;
  // The state the slave has right after the cycle in which the master jumps, before any recovery.
  std::uint32_t stateAfterJump;
  bool error;  // the command ends with SEVERE and "recoupling disabled"
  // True when the slave has to chase again and end on the master's position after the jump.
  bool resynchronises;
};
// The three reactions side by side: end with an error, chase again, or stay synchronous and only
// report. The last two both end SYNCHRONIZED, so the state in the cycle of the jump is what tells
// them apart.
const ReactionCase REACTION_CASES[] = {
    {motion::sync::CREATE_ERROR, motion::sync::SYNC_ERROR, true, false},
    {motion::sync::TRY_TO_RESYNC, motion::sync::DYN_SYNCHRONIZING, false, true},
    {motion::sync::KEEP_SYNCHRONIZED, motion::sync::SYNCHRONIZED, false, false},
};

class SlaveCannotFollow : public SyncKernelTest {};

TEST_P(SlaveCannotFollow, ReactionAsConfigured) {
  const ReactionCase& c = REACTION_CASES[GetParam()];
  makeAxes(0.0, 0.0);
  // Reaction and message type are settings of the axis, made before the command is sent. The
  // message type is a warning in all three cases, so the error level seen later comes from the
  // reaction.
  syncCfg(slave)->setSlaveCantFollowErrorReaction(c.reaction);
  syncCfg(slave)->setSlaveCantFollowMessageType(motion::sync::WARNING);
  const scmd::GearInPosParameters p{0.0, 0.0, 1, 1, 0.0};
  int jumpAt = -1;
  std::vector<std::uint32_t> after;
  const Run run = runGearInPos(
      p, scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, 1.0, 1.0, 0.0, 3000, [](double m) { return m; },
      [&](int i, double& m) {
        // The jump is made once. The hook sees the state of the cycle before, so the call after
        // the jump is the first to see its effect, and after.front() is the state of the jump's
        // own cycle.
        if (jumpAt < 0 && syncState() == motion::sync::SYNCHRONIZED) {
          jumpAt = i;
          m += 0.5;  // far beyond 10 m/s in one cycle
        } else if (jumpAt >= 0) {
          after.push_back(syncState());
        }
      });
  ASSERT_GT(jumpAt, 0) << traced();
  // The run ends at SYNC_ERROR; otherwise the hook saw the cycle of the jump.
  EXPECT_EQ(after.empty() ? run.lastState : after.front(), c.stateAfterJump) << "the cycle of the jump";
  if (c.error) {
    EXPECT_EQ(slave->getErrLevel()->load(), ErrLevel::SEVERE);
    EXPECT_EQ(slave->getDiagnosis()->getMainDiagCode(), 0x090F2500u);
    EXPECT_EQ(slave->getDiagnosis()->getDetailedDiagCode(), 0x0C550524u);
    EXPECT_EQ(slave->getDiagnosis()->getDescription(), "recoupling disabled");
  } else {
    // The other reactions must not raise the error level to SEVERE, and by the end of the run the
    // slave is synchronous, either again or still.
    EXPECT_NE(slave->getErrLevel()->load(), ErrLevel::SEVERE);
    EXPECT_EQ(run.lastState, motion::sync::SYNCHRONIZED);
  }
  if (c.reaction == motion::sync::KEEP_SYNCHRONIZED) {
    // The last limit found exceeded, in the axis' user units.
    const std::string d = slave->getDiagnosis()->getDescription();
    // The text depends on which limit was looked at last, so the pattern takes the velocity form
    // or one of the two acceleration forms. 600000 mm/min is the 10 m/s of makeAxes; the commanded
    // value is left open and only its six decimals are checked.
    EXPECT_TRUE(std::regex_match(d, std::regex("(positive velocity limit: 600000\\.000000 mm/min|(acceleration|"
                                               "deceleration) limit: 100\\.000000 m/s\\^2), commanded: "
                                               "[0-9]+\\.[0-9]{6} (mm/min|m/s\\^2)")))
        << d;
  }
  if (c.resynchronises) {
    EXPECT_NE(std::find(after.begin(), after.end(), motion::sync::DYN_SYNCHRONIZING), after.end()) << "chasing again";
    // The jump changed the unwrapped master position for good, so the slave has to end on the
    // shifted master and not on the course from before.
    EXPECT_NEAR(slavePos(), master->toIObjAxs()->getData()->getIpoPos(), 1e-9);
  }
}
INSTANTIATE_TEST_SUITE_P(Table, SlaveCannotFollow, ::testing::Range(0, 3));

// A pipeline step whose real-time input turns invalid ends the run as a
// pipeline failure: SEVERE, the command's main code, the step's text.
TEST_F(SyncKernelTest, FailingPipelineStepEndsTheRun) {
  makeAxes(0.0, 0.0);
  const scmd::GearInPosParameters p{0.0, 0.0, 1, 1, 0.0};
  bool spoiled = false;
  (void)runGearInPos(
      p, scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, 1.0, 1.0, 0.0, 3000, [](double m) { return m; },
      [&](int, double&) {
        // The input is spoiled only once the slave is synchronous. The failure then hits a running
        // pipeline and cannot be mistaken for a command refused at its start.
        if (!spoiled && syncState() == motion::sync::SYNCHRONIZED) {
          (*rtInputs)[10] = std::nan("");  // the fine adjust of step 5
          spoiled = true;
        }
      });
  ASSERT_TRUE(spoiled) << traced();
  EXPECT_EQ(slave->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(syncState(), motion::sync::SYNC_ERROR);
  EXPECT_EQ(slave->getDiagnosis()->getMainDiagCode(), 0x090F2500u) << slave->getDiagnosis()->getDescription();
  // The NaN is an input of the calculation. The check makes sure it does not come out at the other
  // end as a set-point of the axis.
  EXPECT_TRUE(std::isfinite(slavePos()));
}

// A master value that is not finite ends the run as a pipeline failure
// without a diagnosis of its own, before a step computes with it: a NaN
// there raises the invalid-operation flag, and the axis would end on the
// kernel's floating-point error instead.
class NonFiniteMasterEndsTheRun : public SyncKernelTest {};
// Infinity and NaN are separate cases, because they behave differently in arithmetic: a comparison
// with NaN is false, while infinity still compares like a number.
constexpr double NON_FINITE_MASTER[] = {std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
TEST_P(NonFiniteMasterEndsTheRun, AsAPipelineFailure) {
  makeAxes(0.0, 0.0);
  const scmd::GearInPosParameters p{0.0, 0.0, 1, 1, 0.0};
  bool spoiled = false;
  (void)runGearInPos(
      p, scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, 1.0, 1.0, 0.0, 3000, [](double m) { return m; },
      [&](int, double& m) {
        if (!spoiled && syncState() == motion::sync::SYNCHRONIZED) {
          // The reference leads to the run's own master position, so the value stays non-finite in
          // later cycles too: adding a step to infinity or NaN does not bring it back. The master
          // has no modulo here, so the value reaches the set-point unchanged.
          m = NON_FINITE_MASTER[GetParam()];
          spoiled = true;
        }
      });
  ASSERT_TRUE(spoiled) << traced();
  EXPECT_EQ(slave->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(syncState(), motion::sync::SYNC_ERROR);
  // The main code differs from that of the failing step above, 0x090F2500, and the text is the
  // general one of the pipeline, because no step has given a reason.
  EXPECT_EQ(slave->getDiagnosis()->getMainDiagCode(), 0x090F2502u);
  EXPECT_EQ(slave->getDiagnosis()->getDetailedDiagCode(), 0x0C550520u);
  EXPECT_EQ(slave->getDiagnosis()->getDescription(), "Error calculation pipeline failed");
  EXPECT_TRUE(std::isfinite(slavePos()));
}
INSTANTIATE_TEST_SUITE_P(Table, NonFiniteMasterEndsTheRun, ::testing::Range(0, 2));

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// Registration puts the commands, their C words and the prototypes into the
// kernel; unregistration takes every one of them out again.
TEST_F(SyncKernelTest, RegistrationAndUnregistration) {
  // The three commands the fixture has registered. The same list is gone through again after the
  // unregistration, with the opposite expectation.
  const std::pair<const char*, const char*> types[] = {
      {"GearInPos", "axsCmdGearInPosData.bfbs"},
      {"GearInPosEx", "axsCmdGearInPosExData.bfbs"},
      {"GearInVel", "axsCmdGearInVelData.bfbs"},
  };
  cmd::IGenericCmdFactory* factory = ext->getGenericCmdFactory();
  for (const auto& [name, bfbs] : types) {
    std::string path;
    EXPECT_EQ(factory->getBfbs({ObjectType::Axis, name}, path), 0x110000u) << name;
    EXPECT_EQ(path, (dir / "bfbs" / bfbs).string());
    EXPECT_TRUE(env->nodes.has(name)) << name;
  }
  // The three commands the fixture leaves out are added here, so that the words of both tables
  // checked next have been written. Flex and cam-in follow with the whole registration further
  // down.
  ASSERT_TRUE(ObjRegister::registerSyncCmdGearInVelEx(dir.string(), ext.get()));
  ASSERT_TRUE(ObjRegister::registerSyncCmdGenericPos(dir.string(), ext.get()));
  ASSERT_TRUE(ObjRegister::registerSyncCmdGenericVel(dir.string(), ext.get()));
  MotionCmdIfT* flat = motionCmd.getMotionCmdIf();
  MotionCmdIf2T* two = motionCmd.getMotionCmdIf2();
  const void* words[] = {flat->axsGearInPosCmd, flat->axsGearInVelCmd, flat->axsSyncPosCmdGeneric,
                         flat->axsSyncVelCmdGeneric, flat->axsGearInPosCmdEx, flat->axsGearInVelCmdEx,
                         two->axs->axsGearInPosCmdEx, two->axs->axsGearInPosCmd, two->axs->axsGearInVelCmdEx,
                         two->axs->axsGearInVelCmd, two->axs->axsSyncPosCmdGeneric, two->axs->axsSyncVelCmdGeneric};
  for (const void* w : words) EXPECT_NE(w, nullptr);
  // The word holds the exported C entry itself and no wrapper around it, so a call through the
  // table and a direct call reach the same function.
  EXPECT_EQ(flat->axsGearInPosCmd, reinterpret_cast<void*>(&MOV_KERNEL_AxsGearInPosCmd));

  // The 38 prototypes the registration hands the factory, with their kinds.
  using namespace motion::sync;
  // These objects serve only to give their ids: the test makes each kind itself and asks the
  // factory for an object with the same id. The number beside it is the factory group it is looked
  // up in, 4 for calculation steps and 0 for jobs.
  std::vector<std::pair<std::unique_ptr<IAmCreatable>, std::uint32_t>> protos;
  const auto add = [&protos](IAmCreatable* o, std::uint32_t type) { protos.emplace_back(o, type); };
  add(new CalcStepFlexProfile(REF_POS), 4);
  for (motion::sync::DataID k : {REF_POS, REF_VEL}) add(new CalcStepGearIn(k), 4);
  for (motion::sync::DataID k : {REF_POS, REF_VEL, REF_ACC, REF_JRK}) add(new CalcStepOffset(k), 4);
  for (motion::sync::DataID k : {REF_POS, REF_VEL, REF_ACC, REF_JRK}) add(new CalcStepFOFilteredOffset(k), 4);
  add(new CalcStepSOIpoOffset(REF_POS), 4);
  for (motion::sync::DataID k : {REF_POS, REF_VEL, REF_ACC}) add(new CalcStepFactor(k), 4);
  for (motion::sync::DataID k : {REF_POS, REF_VEL, REF_ACC}) add(new CalcStepFineAdjust(k), 4);
  for (motion::sync::DataID k : {REF_POS, REF_VEL}) {
    for (std::uint32_t n : {2u, 3u, 4u}) add(new CalcStepSum(k, n), 4);
  }
  for (const auto& [from, to] : {std::pair{REF_POS, REF_VEL}, std::pair{REF_POS, REF_ACC}, std::pair{REF_VEL, REF_POS},
                                 std::pair{REF_VEL, REF_ACC}, std::pair{REF_ACC, REF_POS}, std::pair{REF_ACC, REF_VEL}}) {
    add(new CalcStepTypeChange(from, to), 4);
  }
  add(new CalcStepFOIpoOffset(REF_VEL), 4);
  add(new CalcStepDerivative(REF_POS, REF_VEL), 4);
  add(new CalcStepPlaceholder(), 4);
  for (motion::sync::DataID k : {REF_POS, REF_VEL, REF_ACC}) add(new CalcStepConst(k), 4);
  add(new JobObjGenericPosition(), 0);
  add(new JobObjGenericVelocity(), 0);
  // Counted from the lines above: 1 + 2 + 4 + 4 + 1 + 3 + 3 + 6 + 6 + 1 + 1 + 1 + 3 = 36 steps and
  // 2 jobs. A step kind added to the registration belongs in this list and in this number.
  ASSERT_EQ(protos.size(), 38u);
  IObjFactory* objects = ext->getObjFactory();
  for (const auto& [p, type] : protos) {
    const IAmCreatable* found = nullptr;
    EXPECT_EQ(objects->getConstObj(p->getID(), static_cast<ObjFactoryType>(type), found), 0x150000u) << p->getID();
  }
  EXPECT_TRUE(ObjRegister::registerAllObj(objects)) << "already registered counts as success";

  // The whole registration: every command, the data-table words and the objects.
  Frame::getInstance().setSysIF(nullptr);
  // The whole registration needs the data table and the system table. The test gives it neither,
  // then the data table alone, then both, and only the last call may succeed.
  EXPECT_FALSE(ObjRegister::registerOnMovKernel(dir.string())) << "no data table yet";
  EXPECT_NE(traced().find("registerOnMovKernel no sysIF/dataIF"), std::string::npos);
  // This object and motionSys below live in the test body, and the frame gets pointers to their
  // tables. That is why the frame's two pointers are cleared at the end of the test, before the
  // objects go and before fpTearDown unregisters again.
  motion::core::MotionSys data;
  ASSERT_EQ(data.init(&kernel->system), 0x100000u);
  Frame::getInstance().setDataIF(motion::core::test_access::motionDataIf(data));
  EXPECT_FALSE(ObjRegister::registerOnMovKernel(dir.string())) << "no system table yet";
  motion::core::MotionSys motionSys;
  ASSERT_FALSE(motion::core::isMotionFailure(motionSys.init(&kernel->system)));
  MotionSysIfT* sys = motion::core::test_access::motionSysIf(motionSys);
  Frame::getInstance().setSysIF(sys);
  ASSERT_TRUE(ObjRegister::registerOnMovKernel(dir.string())) << traced();
  EXPECT_EQ(sys->words[54], reinterpret_cast<void*>(&MOV_KERNEL_AxsRunCalculationPipeline))
      << "the pipeline's C run entry in the system table";
  // What the kernel keeps of each command: its schema file, its description
  // and no address of its own.
  struct Registered {
    const char* name;
    const char* bfbs;
    const char* description;
  };
  const Registered registered[] = {
      {"GearInPos", "axsCmdGearInPosData.bfbs", "Create a GearInPos command for the axis"},
      {"GearInPosEx", "axsCmdGearInPosExData.bfbs", "Create a GearInPosEx command for the axis"},
      {"GearInVel", "axsCmdGearInVelData.bfbs", "Create a GearInVel command for the axis"},
      {"GearInVelEx", "axsCmdGearInVelExData.bfbs", "Create a GearInVelEx command for the axis"},
      {"SyncPosCmdGeneric", "axsCmdSyncGenericGearInPosData.bfbs", "Create a SyncPosGeneric command for the axis"},
      {"SyncVelCmdGeneric", "axsCmdSyncGenericGearInVelData.bfbs", "Create a SyncVelGeneric command for the axis"},
      {"Flexprofile", "axsCmdFlexProfileData.bfbs", "Create a Flex command for the axis"},
      {"FlexprofileEx", "axsCmdFlexProfileExData.bfbs", "Create an external FlexProfile command for the axis"},
      {"CamIn", "axsCmdCamInData.bfbs", "Create a CamIn command for the axis"},
      {"CamInEx", "axsCmdCamInExData.bfbs", "Create an external CamIn command for the axis"},
  };
  for (const Registered& r : registered) {
    // The address starts as "unset", so the empty string expected below proves that the call wrote
    // it and did not just leave the variable alone.
    std::string path, description, url = "unset";
    EXPECT_EQ(factory->getBfbs({ObjectType::Axis, r.name}, path), 0x110000u) << r.name;
    EXPECT_EQ(path, (dir / "bfbs" / r.bfbs).string()) << r.name;
    EXPECT_EQ(factory->getDescription({ObjectType::Axis, r.name}, description), 0x110000u) << r.name;
    EXPECT_EQ(description, r.description) << r.name;
    EXPECT_EQ(factory->getDescriptionUrl({ObjectType::Axis, r.name}, url), 0x110000u) << r.name;
    EXPECT_EQ(url, "") << r.name;
  }
  EXPECT_NE(flat->axsFlexprofileCmd, nullptr);
  EXPECT_NE(two->axs->axsCamInCmdEx, nullptr);
  EXPECT_NE(two->axs->axsFlexprofileCmd2, nullptr);
  EXPECT_NE(*MovDataIfSlotWord(motion::core::test_access::motionDataIf(data), MOV_DATA_IF_AXS, 9), nullptr) << "the pipeline's C run entry";
  EXPECT_NE(*MovDataIfSlotWord(motion::core::test_access::motionDataIf(data), MOV_DATA_IF_AXS, 45), nullptr);

  // From here on the two kinds of registration part ways: the factory and the provider forget the
  // commands and the prototypes, while the words in the C tables keep their functions.
  ASSERT_TRUE(ObjRegister::unregisterOnMovKernel());
  for (const auto& [name, bfbs] : types) {
    std::string path;
    EXPECT_NE(factory->getBfbs({ObjectType::Axis, name}, path), 0x110000u) << name;
    EXPECT_FALSE(env->nodes.has(name));
  }
  // A sample of words from both tables, with the flex and cam-in ones of the whole registration
  // among them. None may be null, so a caller that goes through a word after the unregistration
  // still lands in a function that can refuse.
  const void* after[] = {flat->axsGearInPosCmd, flat->axsGearInVelCmd, flat->axsSyncPosCmdGeneric,
                         flat->axsSyncVelCmdGeneric, flat->axsGearInPosCmdEx, flat->axsGearInVelCmdEx,
                         flat->axsFlexprofileCmd, flat->axsFlexprofileCmdEx, two->axs->axsGearInPosCmd,
                         two->axs->axsCamInCmd, two->axs->axsFlexprofileCmd2, two->axs->axsFlexprofileCmdEx2};
  for (const void* w : after) EXPECT_NE(w, nullptr) << "the words keep the sync functions";
  EXPECT_EQ(flat->axsGearInPosCmd, reinterpret_cast<void*>(&MOV_KERNEL_AxsGearInPosCmd));
  for (const auto& [p, type] : protos) {
    const IAmCreatable* found = nullptr;
    EXPECT_NE(objects->getConstObj(p->getID(), static_cast<ObjFactoryType>(type), found), 0x150000u) << p->getID();
  }
  EXPECT_EQ(*MovDataIfSlotWord(motion::core::test_access::motionDataIf(data), MOV_DATA_IF_AXS, 9), reinterpret_cast<void*>(&MOV_KERNEL_AxsRunCalculationPipeline));
  EXPECT_NE(*MovDataIfSlotWord(motion::core::test_access::motionDataIf(data), MOV_DATA_IF_AXS, 45), nullptr);
  EXPECT_EQ(sys->words[54], reinterpret_cast<void*>(&MOV_KERNEL_AxsRunCalculationPipeline));
  // A call through a kept word reaches a kernel that no longer knows the
  // command: it is refused, nothing is queued.
  std::uint64_t id = 0;
  const scmd::GearInPosParameters gear{2.0, 5.0, 3, 2, 1.0};
  EXPECT_TRUE(isMotionFailure(gearInPosSlot()(flat->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT,
                                              scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, &gear, true, &id)));
  // The frame lets go of the tables of the local objects while these still exist. The
  // configuration is unregistered next and must report success; fpTearDown repeats that call and
  // ignores its result.
  Frame::getInstance().setSysIF(nullptr);
  Frame::getInstance().setDataIF(nullptr);
  EXPECT_TRUE(ObjRegister::unregisterConfigOnMovKernel());
}

// The bundle gets no system of its own: a pipeline made for an axis takes
// the system behind the kernel's system table, with its real-time inputs.
TEST_F(SyncKernelTest, TheBundlesAccessTakesTheSystemBehindTheSystemTable) {
  Frame& frame = Frame::getInstance();
  // The pipeline made here is only a prototype. The clones are what counts: a clone looks up the
  // system when it is made, so the one made without a system table has none, and the one made
  // after the table is set has the kernel's.
  const motion::sync::CalculationPipeline prototype(false);
  frame.setSysIF(nullptr);
  auto before = prototype.clone(nullptr);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(motion::sync::PipelineAccess::system(static_cast<const motion::sync::CalculationPipeline&>(*before)), nullptr) << "no system table yet";
  frame.setSysIF(kernel->motionSys.getMotionSysIf());
  auto after = prototype.clone(nullptr);
  ASSERT_NE(after, nullptr);
  ISystem* system = motion::sync::PipelineAccess::system(static_cast<const motion::sync::CalculationPipeline&>(*after));
  // The system reached through the C table has to be the very same object as the fixture's, not an
  // equal one, since the real-time inputs are compared by address below.
  EXPECT_EQ(system, static_cast<ISystem*>(&kernel->system));
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system->getRTInputsDouble(), nullptr) << "made when the system runs";
  EXPECT_EQ(system->getRTInputsDouble(), kernel->system.getRTInputsDouble());
  EXPECT_EQ(system->getRTInputsInt64(), kernel->system.getRTInputsInt64());
  frame.setSysIF(nullptr);
}

// The configuration registration binds the cam tables of the system and
// the flex groups of each axis with their load, save and validation.
TEST_F(SyncKernelTest, ConfigurationRegistrationBindsLoadSaveAndValidation) {
  makeAxes(0.0, 0.0);
  cfg::IExtCfgMgr* mgr = ext->getExtCfgMgr();
  ASSERT_NE(mgr, nullptr);
  Frame& f = Frame::getInstance();
  // The test builds a system configuration by hand through the manager and does not touch the
  // kernel's own. The manager returns ownership, so the parts live until sysCfg is reset further
  // down.
  std::unique_ptr<cfg::IExtCfg> sysCfg = mgr->createExtCfg(static_cast<ISystem*>(&kernel->system));
  ASSERT_NE(sysCfg, nullptr);
  auto* cam = dynamic_cast<motion::sync::SyncCamCfg*>(sysCfg->get(f.getExtCfgHandleCam()));
  ASSERT_NE(cam, nullptr) << "the system's cam table configuration";
  EXPECT_EQ(f.getCamTableMgr(), cam->getCamTableMgr()) << "the cycle and the nodes use its tables";
  cfg::IExtCfg* axisCfg = slave->toIObjAxs()->getAxsCfg()->getExtCfg();
  ASSERT_NE(dynamic_cast<motion::sync::SyncFlexCfg*>(axisCfg->get(f.getExtCfgHandleFlex())), nullptr);
  // Without the persistence service the bound functions refuse; empty ones
  // would have answered success.
  f.setPersistenceHelper(nullptr);
  // The parameters are the same for all three calls that follow, so each refusal with 0xF0600003
  // comes from the missing service and not from different input.
  const auto param = cfg::ExtCfgMgr::createPersistenceDataS(dir.c_str(), "r1", "SAVE");
  EXPECT_EQ(mgr->saveObj(*slave, *slave->getDiagnosis(), param), 0xF0600003u);
  EXPECT_EQ(mgr->loadObj(*slave, *slave->getDiagnosis(), param), 0xF0600003u);
  EXPECT_EQ(cam->saveCam(*cam, kernel->system, *slave->getDiagnosis(), param), 0xF0600003u);
  // The validation needs no persistence service and succeeds where load and save are refused.
  EXPECT_TRUE(axisCfg->validate(slave, slave->getDiagnosis()));
  // The hand-made configuration goes before the registration is taken down, so no part of it
  // outlives the registration it was made by.
  sysCfg.reset();
  // Taken down, the system's configuration gets no cam-table part (its
  // handle is the first system handle, 0); made again, it has one.
  ASSERT_TRUE(ObjRegister::unregisterConfigOnMovKernel());
  std::unique_ptr<cfg::IExtCfg> without = mgr->createExtCfg(static_cast<ISystem*>(&kernel->system));
  // Both outcomes are fine: no configuration at all, or one with something else or nothing at that
  // handle. The cast is what decides, because a handle of 0 may well belong to another part.
  EXPECT_TRUE(without == nullptr ||
              dynamic_cast<motion::sync::SyncCamCfg*>(without->get(f.getExtCfgHandleCam())) == nullptr);
  ASSERT_TRUE(ObjRegister::registerConfigOnMovKernel(dir.string()));
  std::unique_ptr<cfg::IExtCfg> again = mgr->createExtCfg(static_cast<ISystem*>(&kernel->system));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(dynamic_cast<motion::sync::SyncCamCfg*>(again->get(f.getExtCfgHandleCam())), nullptr);
  again.reset();
  // The frame shares the tables with the configuration. They are released here so that the
  // process-wide frame does not carry them into the next test.
  f.setCamTableMgr(nullptr);
}

// The fixture's kernel built its system configuration at the boot before
// the extension registered: that configuration has no cam-table part until
// the kernel's next build (after a clean-up here). The tables are
// there at once all the same, and the configuration built then takes them
// over with what was made meanwhile.
TEST_F(SyncKernelTest, CamTablesOfAnExtensionRegisteredAfterTheBoot) {
  Frame& f = Frame::getInstance();
  cfg::IExtCfg* built = kernel->system.getCfg()->getExtCfg();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->get(f.getExtCfgHandleCam()), nullptr) << "built before the registration";
  std::shared_ptr<motion::sync::ICamTableMgr> tables = f.getCamTableMgr();
  ASSERT_NE(tables, nullptr);
  // A table is made in two steps, first the name and then its points. The raw values count 1e8 as
  // the full stroke, so these three points are 0, 0.5 and 1.0, a straight rise.
  ASSERT_EQ(tables->addCamTable("late"), motion::sync::CAM_TABLE_OK);
  ASSERT_EQ(tables->setCamTable("late", motion::sync::CamTableUserData{{0, 50000000, 100000000}, 0, ""}),
            motion::sync::CAM_TABLE_OK);

  // The clean-up has to come before the build. Without it the kernel keeps the configuration it
  // has, as the next test shows, and no cam-table part would appear.
  kernel->system.cleanUpWholeSystem();
  kernel->system.createExtSysCfg();
  auto* cam = dynamic_cast<motion::sync::SyncCamCfg*>(
      kernel->system.getCfg()->getExtCfg()->get(f.getExtCfgHandleCam()));
  ASSERT_NE(cam, nullptr);
  // Compared by address: the new configuration must take over the same manager object, or tables
  // added before the build would be lost to the commands. The list of names below checks the
  // content as well.
  EXPECT_EQ(cam->getCamTableMgr(), tables) << "the tables made before are the configuration's";
  EXPECT_EQ(f.getCamTableMgr(), tables);
  EXPECT_EQ(tables->getCamTableNames(), std::vector<std::string>{"late"});

  // Registered again with that configuration built: fresh tables for the
  // frame, which the kernel's configuration built after the registration
  // takes over, not the old ones.
  ASSERT_TRUE(ObjRegister::unregisterConfigOnMovKernel());
  ASSERT_TRUE(ObjRegister::registerConfigOnMovKernel(dir.string()));
  std::shared_ptr<motion::sync::ICamTableMgr> fresh = f.getCamTableMgr();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, tables);
  EXPECT_TRUE(fresh->getCamTableNames().empty());
  // Built through the extension's manager and not through the kernel, whose configuration still
  // holds the older tables at this point.
  std::unique_ptr<cfg::IExtCfg> next = ext->getExtCfgMgr()->createExtCfg(static_cast<ISystem*>(&kernel->system));
  auto* nextCam = dynamic_cast<motion::sync::SyncCamCfg*>(next->get(f.getExtCfgHandleCam()));
  ASSERT_NE(nextCam, nullptr);
  EXPECT_EQ(nextCam->getCamTableMgr(), fresh);
  next.reset();
  f.setCamTableMgr(nullptr);
}

// Without a clean-up the kernel's configuration, once built, is kept as it
// is: a build over it adds no cam-table part; the tables made meanwhile
// stay the frame's.
TEST_F(SyncKernelTest, ABuildWithoutACleanUpKeepsTheConfigurationWithoutTheCamTablePart) {
  // The counterpart of the test before: the same steps without the clean-up. The configuration has
  // to stay the same object, so the pointer taken before the build can be compared and used after
  // it.
  Frame& f = Frame::getInstance();
  cfg::IExtCfg* built = kernel->system.getCfg()->getExtCfg();
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(built->get(f.getExtCfgHandleCam()), nullptr) << "built before the registration";
  std::shared_ptr<motion::sync::ICamTableMgr> tables = f.getCamTableMgr();
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(tables->addCamTable("meanwhile"), motion::sync::CAM_TABLE_OK);

  kernel->system.createExtSysCfg();
  EXPECT_EQ(kernel->system.getCfg()->getExtCfg(), built) << "the configuration is kept";
  EXPECT_EQ(built->get(f.getExtCfgHandleCam()), nullptr) << "no part added to it";
  EXPECT_EQ(f.getCamTableMgr(), tables);
  EXPECT_EQ(tables->getCamTableNames(), std::vector<std::string>{"meanwhile"});
  f.setCamTableMgr(nullptr);
}

// What the commands refuse when they take over their values: one
// diagnosis with the command's main code, nothing queued.
TEST_F(SyncKernelTest, RefusedValuesOfTheCEntries) {
  makeAxes(0.0, 0.0);
  // One refused call: the arguments that are changed and what the diagnosis must contain. A null
  // text means the description is not looked at.
  struct Case {
    const char* what;
    const char* axis;
    const char* master;
    std::int32_t source, mode, dir;
    scmd::GearInPosParameters p;
    MovResult result;    // 0: any failure
    std::uint32_t detail;  // 0: not looked at
    const char* text;
  };
  // The accepted parameters. Most rows use them, so that a row differs from a good call in a
  // single argument and the refusal can be put down to it.
  const scmd::GearInPosParameters ok{0.0, 0.0, 1, 1, 0.0};
  // The row with the master "%s%n" wants the name back character for character: it has to reach
  // the diagnosis as data and not as a format string. The row with the unknown axis checks the
  // result alone, since there is no axis that could carry the diagnosis.
  const Case cases[] = {
      {"sync source 3", "Slave", "Master", 3, 2, 0, ok, 0, 0x0C570101u, "Invalid SyncSource: 3"},
      {"sync mode 4", "Slave", "Master", 0, 4, 0, ok, 0, 0x0C550500u, "Invalid SyncMode: 4"},
      {"sync mode -1", "Slave", "Master", 0, -1, 0, ok, 0, 0x0C550500u, "Invalid SyncMode: -1"},
      {"direction 4", "Slave", "Master", 0, 2, 4, ok, 0, 0x0C570101u, "Invalid DynSyncDirection: 4."},
      {"unknown master", "Slave", "Nobody", 0, 2, 0, ok, 0, 0x0C55052Du, "Received master name: 'Nobody'"},
      {"master % text", "Slave", "%s%n", 0, 2, 0, ok, 0, 0x0C55052Du, "Received master name: '%s%n'"},
      {"self coupling", "Slave", "Slave", 0, 2, 0, ok, 0, 0x0C550536u, "self-coupling Slave -> Slave"},
      {"zero denominator", "Slave", "Master", 0, 2, 0, {0.0, 0.0, 1, 0, 0.0}, 0, 0, "may not be zero"},
      {"unknown axis", "Nobody", "Master", 0, 2, 0, ok, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per row, or a text left by the row before could satisfy the search for this one.
    slave->getDiagnosis()->clear();
    std::uint64_t id = 77;
    const MovResult r = gearInPosSlot()(motionCmd.getMotionCmdIf()->handle, &src, c.axis, c.master, c.source,
                                        c.mode, c.dir, &c.p, true, &id);
    EXPECT_TRUE(isMotionFailure(r)) << std::hex << r;
    if (c.detail != 0) {
      EXPECT_EQ(slave->getDiagnosis()->getMainDiagCode(), 0x090F2500u);
      EXPECT_EQ(slave->getDiagnosis()->getDetailedDiagCode(), c.detail);
    }
    if (c.text != nullptr) {
      EXPECT_NE(slave->getDiagnosis()->getDescription().find(c.text), std::string::npos)
          << slave->getDiagnosis()->getDescription();
    }
  }
  // Null argument structures never reach the kernel.
  std::uint64_t id = 0;
  // These calls go to the entries directly and not through the table. The same result is expected
  // whether the missing pointer is the parameter record or the axis name.
  EXPECT_EQ(MOV_KERNEL_AxsGearInPosCmd(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 2, 0, nullptr,
                                       true, &id),
            0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_AxsSyncPosCmdGeneric(motionCmd.getMotionCmdIf()->handle, &src, nullptr, "Master", "p", 0, 2, 0,
                                            true, &id),
            0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_AxsCamInCmd(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, nullptr, &id),
            0xF010000Cu);
  // Without the kernel's command table nothing is called.
  Frame::getInstance().setCmdIF(nullptr);
  // The table counts as it stands in the frame, not the handle given by the caller: the handle is
  // a good one here and the call is refused all the same.
  EXPECT_EQ(MOV_KERNEL_AxsGearInPosCmd(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 2, 0, &ok,
                                       true, &id),
            0xF0100001u);
  // Put back at once, because the gear-in calls below go through the same entry and would
  // otherwise be refused before they reach the pipeline check.
  Frame::getInstance().setCmdIF(motionCmd.getMotionCmdIf());
  // A user pipeline under the built-in name with fewer steps is refused
  // with a diagnosis naming it, never addressed past its end.
  auto user = std::make_shared<motion::sync::CalculationPipeline>(false);
  // The name has to be free before the user's pipeline can take it. Editing follows a fixed order:
  // lockForEdit, addCalcStep, releaseAfterEdit with the pipeline's address, and then addPipeline
  // under the name the address ends with.
  syncCfg(slave)->getPipelineMgr().removePipeline("gear_in_pos");
  user->setCommonInterfaces(slave, slave->toIObjAxs()->getAxsCfg(), slave->toIObjAxs()->getData(), nullptr);
  ASSERT_TRUE(user->lockForEdit());
  std::uint32_t sid = 0;
  ASSERT_FALSE(isMotionFailure(user->addCalcStep(std::make_unique<motion::sync::CalcStepOffset>(motion::sync::REF_POS),
                                                 &sid, {motion::sync::INPUT_MASTER_BASE})));
  ASSERT_TRUE(user->releaseAfterEdit("motion/axs/Slave/cfg/functions/coupling/sync-motion/calculation-pipeline/gear_in_pos"));
  ASSERT_TRUE(syncCfg(slave)->getPipelineMgr().addPipeline("gear_in_pos", user));
  slave->getDiagnosis()->clear();
  EXPECT_TRUE(isMotionFailure(gearInPosSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 2, 0,
                                              &ok, true, &id)));
  // One step stands against the eight of the built-in chain, which the last test of this file
  // lists.
  EXPECT_NE(slave->getDiagnosis()->getDescription().find("Pipeline gear_in_pos has 1 steps"), std::string::npos)
      << slave->getDiagnosis()->getDescription();
}


// A step that refuses its values without saying why.
class SilentlyRefusingOffset : public motion::sync::CalcStepOffset {
 public:
  SilentlyRefusingOffset() : CalcStepOffset(motion::sync::REF_POS) {}
  // Only the validation is replaced. The rest, the id included, is that of the normal offset step
  // for REF_POS, so the object can stand where the built-in chain has its first offset.
  MotionResult validate(const motion::sync::CalcStepParam&, motion::sync::IDiagCollector*,
                        const std::string&) const override {
    // A failure code and nothing put into the collector, which is the combination the test below
    // needs.
    return 0xF0000004u;
  }
};

// A step that fails its validation with no entry in the collector: the
// command's diagnosis takes the pipeline's own code and text instead of an
// entry that is not there.
TEST_F(SyncKernelTest, AStepRefusingWithoutAnEntryGivesThePipelinesDiagnosis) {
  makeAxes(0.0, 0.0);
  auto user = std::make_shared<motion::sync::CalculationPipeline>(false);
  syncCfg(slave)->getPipelineMgr().removePipeline("gear_in_pos");
  user->setCommonInterfaces(slave, slave->toIObjAxs()->getAxsCfg(), slave->toIObjAxs()->getData(), nullptr);
  ASSERT_TRUE(user->lockForEdit());
  // The same eight kinds in the same order as the built-in gear-in pipeline, with the refusing
  // step in front. With the full length the step count is accepted, and the refusal can come from
  // the step's validation.
  std::vector<std::unique_ptr<motion::sync::ICalculationStep>> steps;
  steps.push_back(std::make_unique<SilentlyRefusingOffset>());
  steps.push_back(std::make_unique<motion::sync::CalcStepSOIpoOffset>(motion::sync::REF_POS));
  steps.push_back(std::make_unique<motion::sync::CalcStepFOFilteredOffset>(motion::sync::REF_POS));
  steps.push_back(std::make_unique<motion::sync::CalcStepGearIn>(motion::sync::REF_POS));
  steps.push_back(std::make_unique<motion::sync::CalcStepFineAdjust>(motion::sync::REF_POS));
  steps.push_back(std::make_unique<motion::sync::CalcStepOffset>(motion::sync::REF_POS));
  steps.push_back(std::make_unique<motion::sync::CalcStepSOIpoOffset>(motion::sync::REF_POS));
  steps.push_back(std::make_unique<motion::sync::CalcStepFOFilteredOffset>(motion::sync::REF_POS));
  // Links the steps into a chain: the first reads the master, and each later one reads the id that
  // addCalcStep gave to the one before it.
  std::uint32_t input = motion::sync::INPUT_MASTER_BASE;
  for (auto& step : steps) {
    std::uint32_t sid = 0;
    ASSERT_FALSE(isMotionFailure(user->addCalcStep(std::move(step), &sid, {input})));
    input = sid;
  }
  ASSERT_TRUE(user->releaseAfterEdit("motion/axs/Slave/cfg/functions/coupling/sync-motion/calculation-pipeline/gear_in_pos"));
  ASSERT_TRUE(syncCfg(slave)->getPipelineMgr().addPipeline("gear_in_pos", user));
  const scmd::GearInPosParameters p{0.0, 0.0, 1, 1, 0.0};
  slave->getDiagnosis()->clear();
  std::uint64_t id = 0;
  EXPECT_TRUE(isMotionFailure(
      gearInPosSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 2, 0, &p, true, &id)));
  // The main code is still the command's, while detail and text are the pipeline's general ones.
  // They are the same detail and text as for a master value that is not finite.
  EXPECT_EQ(slave->getDiagnosis()->getMainDiagCode(), 0x090F2500u);
  EXPECT_EQ(slave->getDiagnosis()->getDetailedDiagCode(), 0x0C550520u);
  EXPECT_EQ(slave->getDiagnosis()->getDescription(), "Error calculation pipeline failed");
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// Aborting a synchronised slave ends its synchronisation and detaches it
// from its master.
TEST_F(SyncKernelTest, AbortEndsTheSynchronisation) {
  makeAxes(0.0, 0.0);
  const scmd::GearInPosParameters p{0.0, 0.0, 1, 1, 0.0};
  std::uint32_t slavesWhileSynchronous = 0;
  const Run run = runGearInPos(p, scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, 1.0, 0.5, 0.0, 2000,
                               [](double m) { return m; });
  ASSERT_GT(run.synchronizedAt, 0) << traced();
  // Counted while the slave is still synchronous. Without this value the 0 after the abort would
  // prove nothing, as it would also hold for a slave that was never attached.
  slavesWhileSynchronous = master->toIObjAxs()->getData()->getSyncSlavesCnt();
  EXPECT_EQ(slavesWhileSynchronous, 1u) << "attached to its master";
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const MovDynamicBreakLimits lim{10.0, 0.0, 0.0};
  std::uint64_t abort = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Slave", &lim, &abort), 0x100000u) << slave->getDiagnosis()->getDescription();
  // The slave brakes on its own limits, so this takes some cycles; 200 is the bound after which
  // the test fails. The master's set-point is left where the run ended, because the slave no
  // longer depends on it.
  for (int i = 0; i < 200 && syncState() != motion::sync::NO_SYNC_MOTION; ++i) cycle();
  EXPECT_EQ(syncState(), motion::sync::NO_SYNC_MOTION);
  EXPECT_EQ(master->toIObjAxs()->getData()->getSyncSlavesCnt(), 0u) << "detached";
}

// Gear-in velocity: once synchronous the slave's velocity is the master's
// through the gear.
TEST_F(SyncKernelTest, GearInVelocityFollowsTheMasterVelocity) {
  makeAxes(0.0, 0.0);
  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t,
                           const scmd::GearInVelParameters*, bool, uint64_t*);
  // The velocity command has a signature of its own, without a mode and without a direction, so it
  // cannot share the fixture's function type for gear-in position.
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf()->axsGearInVelCmd);
  ASSERT_NE(fn, nullptr);
  const double T = slaveCycle();
  double m = 1.0;
  const double mv = 0.4;
  setMaster(m, mv);
  // In order: master offset, ratio numerator, ratio denominator and fine adjust. With 3 to 2 and
  // no adjustment the expected slave velocity is 1.5 * 0.4 = 0.6.
  const scmd::GearInVelParameters p{0.0, 3, 2, 0.0};
  std::uint64_t id = 0;
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT, &p, true, &id),
            0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  int synchronizedAt = -1;
  double maxError = 0.0;
  for (int i = 0; i < 3000; ++i) {
    m += mv * T;
    setMaster(m, mv);
    cycle();
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription() << "\n" << traced();
    if (syncState() == motion::sync::SYNCHRONIZED) {
      if (synchronizedAt < 0) synchronizedAt = i;
      // The comparison begins four cycles after the first synchronous one, which leaves the
      // velocity a few cycles to settle. The position is not compared at all, since a velocity
      // coupling does not fix it.
      if (i > synchronizedAt + 3) {
        maxError = std::max(maxError, std::fabs(slave->toIObjAxs()->getData()->getIpoVel() - 1.5 * mv));
      }
    }
  }
  ASSERT_GT(synchronizedAt, 0) << "state " << syncState() << " cmd " << realaxis::cmdState(slave, id) << "\n"
                               << slave->getDiagnosis()->getDescription() << "\n" << traced();
  EXPECT_LT(maxError, 1e-9);
}

// A velocity slave has no one-step synchronisation: the activation is
// refused with its own diagnosis and the slave never synchronises.
TEST_F(SyncKernelTest, GearInVelocityRefusesOneStepSynchronisation) {
  makeAxes(0.0, 0.0);
  syncCfg(slave)->setDynSynchronisationMethod(motion::sync::ONE_STEP);
  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t,
                           const scmd::GearInVelParameters*, bool, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf()->axsGearInVelCmd);
  ASSERT_NE(fn, nullptr);
  const double T = slaveCycle();
  double m = 1.0;
  setMaster(m, 0.4);
  const scmd::GearInVelParameters p{0.0, 3, 2, 0.0};
  std::uint64_t id = 0;
  // The call itself is accepted. The method is checked when the command becomes active in a cycle,
  // so the refusal is looked for after the loop and in the axis' diagnosis.
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT, &p, true, &id),
            0x100000u)
      << traced();
  for (int i = 0; i < 200; ++i) {
    m += 0.4 * T;
    setMaster(m, 0.4);
    cycle();
    // Checked in each of the 200 cycles, so a slave that was synchronous for a moment and then
    // dropped out would be found as well.
    ASSERT_NE(syncState(), motion::sync::SYNCHRONIZED) << traced();
  }
  EXPECT_EQ(slave->getDiagnosis()->getDetailedDiagCode(), 0x0C550539u) << traced();
  EXPECT_NE(slave->getDiagnosis()->getDescription().find(
                "One-Step synchronization not supported for operation mode VELOCITY"),
            std::string::npos)
      << slave->getDiagnosis()->getDescription();
}

// A generic position command runs the user's pipeline of the slave axis
// and keeps it locked for running while it does.
TEST_F(SyncKernelTest, GenericPositionRunsTheUserPipeline) {
  makeAxes(0.0, 0.0);
  // The fixture does not register the generic commands; without this line the word used below
  // would not lead to a command the kernel knows.
  ASSERT_TRUE(ObjRegister::registerSyncCmdGenericPos(dir.string(), ext.get()));
  auto user = std::make_shared<motion::sync::CalculationPipeline>(false);
  user->setCommonInterfaces(slave, slave->toIObjAxs()->getAxsCfg(), slave->toIObjAxs()->getData(), nullptr);
  ASSERT_TRUE(user->lockForEdit());
  // The ratio is set before the step goes into the pipeline, because addCalcStep takes the step
  // over and gear is empty afterwards. The handler is a set of parameters to fill in; setParameter
  // then hands it to the step.
  auto gear = std::make_unique<motion::sync::CalcStepGearIn>(motion::sync::REF_POS);
  auto h = gear->getParameterHandler();
  h->setParameter("RatioNumerator", motion::sync::ParamVariant(2));
  h->setParameter("RatioDenominator", motion::sync::ParamVariant(1));
  ASSERT_FALSE(isMotionFailure(gear->setParameter(*h, nullptr)));
  std::uint32_t sid = 0;
  ASSERT_FALSE(isMotionFailure(user->addCalcStep(std::move(gear), &sid, {motion::sync::INPUT_MASTER_BASE})));
  ASSERT_TRUE(user->releaseAfterEdit("motion/axs/Slave/cfg/functions/coupling/sync-motion/calculation-pipeline/double"));
  ASSERT_TRUE(syncCfg(slave)->getPipelineMgr().addPipeline("double", user));
  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, const char*, int32_t, int32_t,
                           int32_t, bool, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf()->axsSyncPosCmdGeneric);
  ASSERT_NE(fn, nullptr);
  const double T = slaveCycle();
  double m = 0.5;
  setMaster(m, 0.2);
  std::uint64_t id = 0;
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", "double", scmd::SYNC_SETPOINT,
               scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, true, &id),
            0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  int synchronizedAt = -1;
  for (int i = 0; i < 3000; ++i) {
    m += 0.2 * T;
    setMaster(m, 0.2);
    cycle();
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription();
    if (syncState() == motion::sync::SYNCHRONIZED) {
      if (synchronizedAt < 0) synchronizedAt = i;
      // The pipeline has just the gear of 2 to 1, so the target is twice the master: 1.0 for the
      // master's start at 0.5.
      ASSERT_NEAR(slavePos(), 2.0 * m, 1e-9) << "cycle " << i;
    }
  }
  ASSERT_GT(synchronizedAt, 0) << traced();
  // The lock lasts as long as the command does: the master is still being followed here, and an
  // edit now would change steps the cycle is reading.
  EXPECT_EQ(user->getState(), motion::sync::PIPELINE_LOCKED_FOR_RUN);
  EXPECT_FALSE(user->lockForEdit()) << "a running pipeline is not edited";
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// A DIRECT direction over a pipeline without a derivative step couples the
// slave at once, without chasing.
TEST_F(SyncKernelTest, DirectDirectionCouplesWithoutChasing) {
  makeAxes(0.0, 0.0);
  const scmd::GearInPosParameters p{0.0, 0.0, 1, 1, 0.0};
  // The slave is not on its target at the start, which is about 0.2 away. A chase would take
  // several cycles, so being synchronous in cycle 0 shows that the slave was put straight onto the
  // target.
  const Run run = runGearInPos(p, scmd::SYNC_ABSOLUTE, scmd::DIRECT, 0.2, 0.1, 0.0, 50, [](double m) { return m; });
  EXPECT_EQ(run.synchronizedAt, 0);
  EXPECT_FALSE(run.states.count(motion::sync::INITIAL_DYN_SYNCHRONIZING));
  EXPECT_LT(run.maxSyncError, 1e-9);
}

// The command keeps the pipeline's step values in 128 context entries: a
// pipeline with more is refused, one with exactly 128 is taken.
TEST_F(SyncKernelTest, PipelineContextOfAtMost128Values) {
  makeAxes(0.0, 0.0);
  ASSERT_TRUE(ObjRegister::registerSyncCmdGenericPos(dir.string(), ext.get()));
  // Adds offset steps in a row until the pipeline needs the wanted number of context entries. The
  // count is read after a release, so each round releases the pipeline and locks it again for the
  // next step. The check after the loop catches a step that would overshoot the number.
  const auto build = [&](const std::string& name, std::size_t containers) {
    auto user = std::make_shared<motion::sync::CalculationPipeline>(false);
    user->setCommonInterfaces(slave, slave->toIObjAxs()->getAxsCfg(), slave->toIObjAxs()->getData(), nullptr);
    EXPECT_TRUE(user->lockForEdit());
    std::uint32_t input = motion::sync::INPUT_MASTER_BASE;
    while (true) {
      std::uint32_t id = 0;
      EXPECT_FALSE(isMotionFailure(
          user->addCalcStep(std::make_unique<motion::sync::CalcStepOffset>(motion::sync::REF_POS), &id, {input})));
      input = id;
      EXPECT_TRUE(user->releaseAfterEdit("motion/axs/Slave/cfg/functions/coupling/sync-motion/calculation-pipeline/" +
                                         name));
      if (user->getContextContainerCnt() >= containers) break;
      EXPECT_TRUE(user->lockForEdit());
    }
    EXPECT_EQ(user->getContextContainerCnt(), containers);
    EXPECT_TRUE(syncCfg(slave)->getPipelineMgr().addPipeline(name, user));
  };
  // The two sizes sit on either side of the limit: 128 has to be taken and 129 refused. A limit
  // that is off by one fails one of the two calls below.
  build("fits", 128);
  build("too_large", 129);
  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, const char*, int32_t, int32_t,
                           int32_t, bool, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf()->axsSyncPosCmdGeneric);
  std::uint64_t id = 0;
  EXPECT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", "fits", 0, 2, 0, true, &id), 0x100000u)
      << slave->getDiagnosis()->getDescription();
  EXPECT_TRUE(isMotionFailure(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", "too_large", 0, 2, 0,
                                 true, &id)));
  // The reason is looked for in the trace, with the number of values the refused pipeline has.
  EXPECT_NE(traced().find("Pipeline too large: too many step output values (129)"), std::string::npos) << traced();
}

}  // namespace
}  // namespace synctest


#include "motion/sync/axs_flex_data.h"
#include "motion/sync/flexprofile_mgr.h"
#include "motion/sync/i_flexprofile.h"

namespace synctest {
namespace {

// A flex-profile command over two LawRRpoly5 segments of the basic
// profile (rise by 90 over 180, fall back over the next 180): accepted for
// a validated group through the C entry, the slave synchronises and then
// moves within the profile's range.
TEST_F(SyncKernelTest, FlexProfileCommandRunsTheBasicProfile) {
  makeAxes(360.0, 0.0);
  ASSERT_TRUE(ObjRegister::registerSyncCmdFlex(dir.string(), ext.get())) << traced();
  cfg::IExtCfg* e = slave->toIObjAxs()->getAxsCfg()->getExtCfg();
  auto* flexCfg = dynamic_cast<motion::sync::SyncFlexCfg*>(e->get(Frame::getInstance().getExtCfgHandleFlex()));
  ASSERT_NE(flexCfg, nullptr);
  std::shared_ptr<motion::sync::IFlexprofile> basic = flexCfg->getFlexprofileMgr()->findProfile(motion::sync::FLEXPROFILE_BASIC);
  ASSERT_NE(basic, nullptr);
  // A group is made of two lists that belong together by index: the geometric segments and the
  // additional data with the law of each. Both need the same number of entries, two here.
  motion::sync::FlexprofileGroupData group;
  ::FML_SegmentDescriptor rise{};
  rise.dGain = 90.0;
  rise.dRange = 180.0;
  rise.dLambda = 0.5;
  rise.uMaster = 1;
  ::FML_SegmentDescriptor fall = rise;
  // The second segment takes over the range and the other values and turns the gain round, so the
  // profile ends where it began and can repeat without a jump.
  fall.dGain = -90.0;
  group.segments = {rise, fall};
  motion::sync::FlexprofileSegmentAddData add;
  add.law = 1;  // LawRRpoly5
  group.segmentAddData = {add, add};
  motion::sync::DiagCollector collector;
  // The group has to be set and then validated before the command names it. The name "0" is the
  // one the command's profileGroup refers to below.
  ASSERT_EQ(basic->setGroup("0", group, "test", collector), motion::sync::flex_result::OK);
  ASSERT_EQ(basic->validate("0", "test", collector), motion::sync::flex_result::OK);

  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                           const scmd::FlexProfileParameters*, bool, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf()->axsFlexprofileCmd);
  ASSERT_NE(fn, nullptr);
  scmd::FlexProfileParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.profileEntry = 0;
  p.profileGroup = "0";
  std::uint64_t id = 0;
  const double T = slaveCycle();
  double m = 0.0;
  setMaster(m, 0.1);
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, true, &id), 0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  int synchronizedAt = -1;
  // The extremes start crossed, the low one far up and the high one far down, so the first
  // synchronous position sets both.
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < 6000; ++i) {
    m += 0.1 * T;
    setMaster(std::fmod(m, 360.0), 0.1);
    cycle();
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription() << "\n" << traced();
    ASSERT_TRUE(std::isfinite(slavePos()));
    if (syncState() == motion::sync::SYNCHRONIZED) {
      if (synchronizedAt < 0) synchronizedAt = i;
      lo = std::min(lo, slavePos());
      hi = std::max(hi, slavePos());
    }
  }
  ASSERT_GT(synchronizedAt, 0) << "state " << syncState() << " cmd " << realaxis::cmdState(slave, id) << "\n"
                               << slave->getDiagnosis()->getDescription() << "\n" << traced();
  // The profile works in the axes' user units (mm): a rise of 90 mm over
  // 180 mm of master and back; the slave covers it and never leaves it.
  EXPECT_GT(hi - lo, 0.05) << "the slave moves with the profile";
  // The bounds are in set-point units: 90 mm is 0.09. The small margin is for rounding. The closed
  // form of the law is checked in a test of its own further down.
  EXPECT_GE(lo, -1e-6);
  EXPECT_LE(hi, 0.09 + 1e-6);
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// An abort replacing a running flex profile is a command of another kind:
// the line shaft stops with it and the axis' flex data go back to their
// defaults. (A flex profile replacing a flex profile keeps the line shaft;
// the kernel cannot yet add the non-buffered command that would do so.)
TEST_F(SyncKernelTest, AbortOfAFlexProfileDropsTheLineShaft) {
  makeAxes(360.0, 0.0);
  ASSERT_TRUE(ObjRegister::registerSyncCmdFlex(dir.string(), ext.get())) << traced();
  cfg::IExtCfg* e = slave->toIObjAxs()->getAxsCfg()->getExtCfg();
  auto* flexCfg = dynamic_cast<motion::sync::SyncFlexCfg*>(e->get(Frame::getInstance().getExtCfgHandleFlex()));
  ASSERT_NE(flexCfg, nullptr);
  std::shared_ptr<motion::sync::IFlexprofile> basic = flexCfg->getFlexprofileMgr()->findProfile(motion::sync::FLEXPROFILE_BASIC);
  ASSERT_NE(basic, nullptr);
  motion::sync::FlexprofileGroupData group;
  ::FML_SegmentDescriptor rise{};
  rise.dGain = 90.0;
  rise.dRange = 180.0;
  rise.dLambda = 0.5;
  rise.uMaster = 1;
  ::FML_SegmentDescriptor fall = rise;
  fall.dGain = -90.0;
  group.segments = {rise, fall};
  motion::sync::FlexprofileSegmentAddData add;
  add.law = 1;
  group.segmentAddData = {add, add};
  motion::sync::DiagCollector collector;
  ASSERT_EQ(basic->setGroup("0", group, "test", collector), motion::sync::flex_result::OK);
  ASSERT_EQ(basic->validate("0", "test", collector), motion::sync::flex_result::OK);
  // The flex data hang on the axis' data, not on its configuration, and have their own handle. The
  // pointer is taken before the command runs and stays with the axis throughout the test.
  data::IExtDataPart* part = slave->toIObjAxs()->getData()->getExtData()->get(Frame::getInstance().getExtDataHandleFlex());
  auto* flexData = dynamic_cast<motion::sync::data::AxsFlexData*>(part);
  ASSERT_NE(flexData, nullptr);

  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                           const scmd::FlexProfileParameters*, bool, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf()->axsFlexprofileCmd);
  scmd::FlexProfileParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.profileEntry = 0;
  p.profileGroup = "0";
  std::uint64_t id = 0;
  const double T = slaveCycle();
  double m = 0.0;
  setMaster(m, 0.1);
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, true, &id), 0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  int i = 0;
  // Runs only as far as the first synchronous cycle. The abort then meets a profile that is
  // running, and i is kept outside the loop so that its limit covers the whole wait.
  for (; i < 6000 && syncState() != motion::sync::SYNCHRONIZED; ++i) {
    m += 0.1 * T;
    setMaster(std::fmod(m, 360.0), 0.1);
    cycle();
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription();
  }
  ASSERT_EQ(syncState(), motion::sync::SYNCHRONIZED) << traced();
  ASSERT_NE(static_cast<std::uint32_t>(basic->getElsState()), 0u) << "the line shaft runs";
  // A value other than the default is written on purpose. Without it the 0 expected after the
  // abort would hold even if nobody had reset the data.
  flexData->setFlexConditionControl(5);

  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const MovDynamicBreakLimits lim{10.0, 0.0, 0.0};
  std::uint64_t abort = 0;
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "Slave", &lim, &abort), 0x100000u) << slave->getDiagnosis()->getDescription();
  // The master goes on moving during the abort, so the slave has to come free of a master that is
  // still under way.
  for (int k = 0; k < 200 && syncState() != motion::sync::NO_SYNC_MOTION; ++k) {
    m += 0.1 * T;
    setMaster(std::fmod(m, 360.0), 0.1);
    cycle();
  }
  EXPECT_EQ(syncState(), motion::sync::NO_SYNC_MOTION);
  // The replaced command ends as ABORTED and not as done or in error, since a sync command has no
  // end of its own.
  EXPECT_EQ(realaxis::cmdState(slave, id), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  EXPECT_EQ(static_cast<std::uint32_t>(basic->getElsState()), 0u) << "the line shaft is dropped";
  EXPECT_EQ(flexData->getFlexConditionControl(), 0u) << "flex data back to their defaults";
  EXPECT_EQ(master->toIObjAxs()->getData()->getSyncSlavesCnt(), 0u);
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// The registration taken down and made again while a synchronised slave
// runs its cycles on one thread and a PLC task calls through the command
// word on another: the slave stays synchronised, every call through a
// non-null word is answered, and the word is always empty or the entry.
TEST_F(SyncKernelTest, RegistrationAgainstARunningCycle) {
  makeAxes(0.0, 0.0);
  const scmd::GearInPosParameters p{0.0, 0.0, 1, 1, 0.0};
  double unwrapped = 1.0;
  const Run run = runGearInPos(p, scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, unwrapped, 0.5, 0.0, 2000,
                               [](double m) { return m; });
  ASSERT_GT(run.synchronizedAt, 0) << traced();
  // Catches up with where the run left the master: it moved by velocity times cycle time in each
  // of its 2000 cycles. Starting again from 1.0 would be a jump back that the slave could not
  // follow.
  unwrapped += 0.5 * slaveCycle() * 2000;
  // Settled: synchronised for 100 cycles in a row before the threads start.
  for (int i = 0, inRow = 0; inRow < 100; ++i) {
    ASSERT_LT(i, 5000) << "state " << syncState();
    unwrapped += 0.5 * 0.001;
    setMaster(unwrapped, 0.5);
    cycle();
    // One cycle in any other state sets the count back to 0, so the 100 cycles really are in a
    // row. The bound of 5000 keeps a slave that never settles from hanging the test.
    inRow = syncState() == motion::sync::SYNCHRONIZED ? inRow + 1 : 0;
  }
  std::atomic<bool> stop{false};
  // The threads only count and leave the judging to the main thread after the join. firstError and
  // errorState keep the first cycle outside SYNCHRONIZED for the failure text.
  std::atomic<int> cycles{0}, errors{0}, calls{0}, wrong{0}, firstError{-1};
  std::atomic<std::uint32_t> errorState{0};
  // This thread alone steps the kernel from here until the join, and it works on its own copy of
  // the master position. No ASSERT may stand between the start of a thread and its join: an early
  // return would destroy a joinable std::thread, which ends the process.
  std::thread cycler([&] {
    double m = unwrapped;
    while (!stop.load()) {
      m += 0.5 * 0.001;
      setMaster(m, 0.5);
      cycle();
      if (syncState() != motion::sync::SYNCHRONIZED) {
        // fetch_add returns the value before the addition, so only the first error gets in here
        // and later ones do not overwrite its cycle and state.
        if (errors.fetch_add(1) == 0) {
          firstError.store(cycles.load());
          errorState.store(syncState());
        }
      }
      cycles.fetch_add(1);
    }
  });
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const void* entry = reinterpret_cast<void*>(&MOV_KERNEL_AxsGearInPosCmd);
  std::thread plc([&] {
    while (!stop.load()) {
      // The registration writes this word from the main thread at the same time, so it is read
      // once with acquire order and the copy is used for both the comparison and the call. Reading
      // the table a second time could give a different value after the null check.
      void* w = __atomic_load_n(&t->axsGearInPosCmd, __ATOMIC_ACQUIRE);
      if (w == nullptr) continue;
      if (w != entry) wrong.fetch_add(1);
      std::uint64_t id = 0;
      // A null argument structure is refused before anything is queued.
      if (reinterpret_cast<GearInPosFn>(w)(t->handle, &src, "Slave", "Master", 0, 0, 0, nullptr, true, &id) !=
          0xF010000Cu) {
        wrong.fetch_add(1);
      }
      calls.fetch_add(1);
    }
  });
  // In the loop below the earlier result stands at the end of the chain. && stops at the first
  // false, so with it in front one failed round would keep all later rounds from registering
  // again.
  bool allRegistered = true;
  for (int i = 0; i < 20; ++i) {
    (void)ObjRegister::unregisterOnMovKernel();
    // The fixture's kernel gives no system or data tables: the commands and
    // prototypes are registered one by one, as the fixture does.
    allRegistered = ObjRegister::registerSyncCmdGearInPos(dir.string(), ext.get()) &&
                    ObjRegister::registerSyncCmdGearInVel(dir.string(), ext.get()) &&
                    ObjRegister::registerAllObj(ext->getObjFactory()) && allRegistered;
    std::this_thread::sleep_for(1ms);
  }
  while (cycles.load() < 200) std::this_thread::sleep_for(1ms);
  // The flag ends both loops, and both threads are joined before anything is checked. The counters
  // are therefore final when they are read, and the last word written is the one of the last
  // registration.
  stop.store(true);
  cycler.join();
  plc.join();
  EXPECT_TRUE(allRegistered) << traced();
  EXPECT_EQ(errors.load(), 0) << "the slave stayed synchronised over " << cycles.load() << " cycles; first left at "
                             << firstError.load() << " in state " << errorState.load();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(__atomic_load_n(&t->axsGearInPosCmd, __ATOMIC_ACQUIRE), entry) << "registered at the end";
}

}  // namespace
}  // namespace synctest

#include "cmd/sync_cmd_profile.h"
#include "motion/sync/cam_table_mgr.h"
#include "sync_cmd_access.h"

namespace synctest {
namespace {

// The cam-in command on a kernel axis: what it publishes for the job is
// the built-in "cam_in" pipeline with the gain factor per 360 and the gain
// switch in the cam-in step's parameter set. (The kernel cannot yet add
// the non-buffered command to the axis; the job side is run in the cam-in
// job test.)
TEST_F(SyncKernelTest, CamInCommandPublishesGainAndSwitchForTheJob) {
  makeAxes(0.0, 0.0);
  auto tables = std::make_shared<motion::sync::CamTableMgr>();
  ASSERT_EQ(tables->addCamTable("cam"), motion::sync::CAM_TABLE_OK);
  ASSERT_EQ(tables->setCamTable("cam", motion::sync::CamTableUserData{{0, 50000000, 100000000}, 0, ""}),
            motion::sync::CAM_TABLE_OK);
  Frame::getInstance().setCamTableMgr(tables);
  // The command is made directly and given its values by hand, without a C call and without a
  // cycle. That leaves it open to the access class, which reads what the command would pass to its
  // job.
  motion::sync::SyncCmdCamIn command(false, *kernel->system.getObjFactory());
  using Access = motion::sync::SyncCommonCommandsAccess;
  motion::sync::CamInParamT rec;
  rec.masterName = "Master";
  rec.params.ratioNum = 1;
  rec.params.ratioDen = 1;
  // The command gets the gain per 360 degrees or millimetres of the table, and the step gets it as
  // a factor: 720 / 360 = 2.0, the value expected below.
  rec.params.gainFactor = 720.0;
  rec.params.pointTableName = "cam";
  rec.params.profileEntry = 0;
  rec.params.switchPositionGainFactor = 100.5;
  rec.params.switchGainFactorOnPos = true;
  motion::sync::CamInParam container(rec);
  const auto r = command.onSetCmdValues(&container, src, slave, false);
  // The tables are in the frame only while the command takes over its values; the command then has
  // what it needs. Clearing them before the first ASSERT also keeps them out of the next test if
  // this one stops early.
  Frame::getInstance().setCamTableMgr(nullptr);
  ASSERT_FALSE(cmd::isCmdFailure(r)) << std::hex << r << " " << slave->getDiagnosis()->getDescription() << "\n" << traced();
  const motion::sync::SyncCmdParameterT& p = Access::cmdParam(command);
  EXPECT_EQ(p.pipelineName, "cam_in");
  ASSERT_NE(p.pipeline, nullptr);
  EXPECT_EQ(p.masters[0].obj, master);
  ASSERT_GE(Access::paramSets(command).size(), 4u);
  // Index 3 is the fourth step of the pipeline, the cam-in step. The size is checked before, as
  // the index would otherwise reach past the end of a shorter list.
  const motion::sync::CalcStepParam* cam = Access::paramSets(command)[3].parameter;
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(findParam(*cam, "GainFactor"), nullptr);
  const double* gain = findParam(*cam, "GainFactor")->m_value.getDouble();
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(*gain, 2.0) << "the gain factor per 360";
  ASSERT_NE(findParam(*cam, "SwitchPositionGainFactor"), nullptr);
  const double* at = findParam(*cam, "SwitchPositionGainFactor")->m_value.getDouble();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(*at, 100.5);
  EXPECT_EQ(*getSetInt(*cam, "SwitchGainFactorOnPosition"), 1);
  EXPECT_EQ(*findParam(*cam, "PointTableName")->m_value.getString(), "cam");
  // The same command set again (a reused non-buffered one) keeps the
  // context values its running job reads.
  ASSERT_NE(p.contextValues, nullptr);
  ASSERT_GT(Access::contextValues(command).size(), 0u);
  motion::sync::Context::Entry* values = p.contextValues;
  // Marks the first context value, as a running job would have left a result there. The command
  // set again has to keep both the address and the value.
  values[0] = motion::sync::Context::Entry{12.5, motion::sync::NO_UNIT};
  Frame::getInstance().setCamTableMgr(tables);
  const auto again = command.onSetCmdValues(&container, src, slave, false);
  Frame::getInstance().setCamTableMgr(nullptr);
  ASSERT_FALSE(cmd::isCmdFailure(again)) << std::hex << again;
  EXPECT_EQ(Access::cmdParam(command).contextValues, values);
  EXPECT_EQ(Access::contextValues(command)[0].m_value, 12.5);
  // Set again with a step parameter the pipeline refuses: the command is
  // refused and the job data its running job reads stay those of the
  // accepted values, not the refused record's.
  motion::sync::CamInParamT refused = rec;
  // Two changes with different tasks: the index is far beyond the real-time inputs and causes the
  // refusal, while the other direction is legal and only serves as a mark. If it turned up in the
  // job data, the refused record would have got through.
  refused.dynSyncDirection = scmd::POSITIVE;
  refused.dlParams.soiMasterOffsIdx = 1000000;
  motion::sync::CamInParam refusedContainer(refused);
  Frame::getInstance().setCamTableMgr(tables);
  const auto bad = command.onSetCmdValues(&refusedContainer, src, slave, false);
  Frame::getInstance().setCamTableMgr(nullptr);
  EXPECT_EQ(bad, cmd::ERR_INVALID_PARAMS) << std::hex << bad;
  EXPECT_EQ(Access::cmdParam(command).dynSyncDirection, scmd::SHORTEST_WAY);
  EXPECT_EQ(Access::cmdParam(command).masters[0].obj, master);
  EXPECT_EQ(Access::cmdParam(command).contextValues, values);
  // The parameter sets the kept record names are still the command's own:
  // a job started from it reads live handlers with the accepted values.
  const auto& keptSets = Access::cmdParam(command).stepParameters;
  const auto& ownSets = Access::paramSets(command);
  // Compared by address, entry by entry: equal content in copies would not do, since a job reads
  // through these pointers and they have to lead to objects the command still owns.
  ASSERT_EQ(keptSets.size(), ownSets.size());
  for (std::size_t k = 0; k < keptSets.size(); ++k) {
    EXPECT_EQ(keptSets[k].parameter, ownSets[k].parameter) << k;
    EXPECT_EQ(keptSets[k].step, ownSets[k].step) << k;
  }
  ASSERT_GE(keptSets.size(), 4u);
  const double* keptGain = findParam(*keptSets[3].parameter, "GainFactor")->m_value.getDouble();
  ASSERT_NE(keptGain, nullptr);
  EXPECT_EQ(*keptGain, 2.0);
}

// The built-in pipeline is made on the axis, and the command holds it only
// once its check took it over; a user pipeline under the built-in name
// with fewer steps is refused with a diagnosis naming it, never addressed
// past its end.
TEST_F(SyncKernelTest, CamInPipelineIsTheCommandsOnlyAfterItsCheck) {
  makeAxes(0.0, 0.0);
  auto tables = std::make_shared<motion::sync::CamTableMgr>();
  ASSERT_EQ(tables->addCamTable("cam"), motion::sync::CAM_TABLE_OK);
  ASSERT_EQ(tables->setCamTable("cam", motion::sync::CamTableUserData{{0, 50000000, 100000000}, 0, ""}),
            motion::sync::CAM_TABLE_OK);
  motion::sync::CamInParamT rec;
  rec.masterName = "Master";
  rec.params.pointTableName = "cam";
  motion::sync::CamInParam container(rec);
  {
    // The braces end the first command before the next ones are made, so its hold on the pipeline
    // does not reach into the checks that follow.
    motion::sync::SyncCmdCamIn command(false, *kernel->system.getObjFactory());
    Frame::getInstance().setCamTableMgr(tables);
    const auto r = command.onSetCmdValues(&container, src, slave, false);
    ASSERT_FALSE(cmd::isCmdFailure(r)) << std::hex << r << " " << slave->getDiagnosis()->getDescription();
    ASSERT_NE(command.getPipeline(), nullptr);
    EXPECT_EQ(command.getPipeline(), syncCfg(slave)->getPipelineMgr().findPipeline("cam_in"));
  }
  // Refused before its pipeline check: bound to the axis, holding no pipeline.
  motion::sync::CamInParamT unknown = rec;
  unknown.masterName = "Nobody";
  motion::sync::CamInParam unknownContainer(unknown);
  motion::sync::SyncCmdCamIn second(false, *kernel->system.getObjFactory());
  // The master is looked up before the pipeline is checked. The command is thus refused at a point
  // where it knows its axis but has not yet taken over a pipeline, which is the state the next two
  // lines look at.
  EXPECT_EQ(second.onSetCmdValues(&unknownContainer, src, slave, false), cmd::ERR_INVALID_MASTER);
  EXPECT_TRUE(second.registerPipeline()) << "found on the axis";
  EXPECT_EQ(second.getPipeline(), nullptr) << "not before its check";

  auto user = std::make_shared<motion::sync::CalculationPipeline>(false);
  // The name is freed for the user's pipeline, which then has one step only. The third command has
  // to find it under the built-in name and count its steps before it addresses the cam-in step by
  // its place.
  syncCfg(slave)->getPipelineMgr().removePipeline("cam_in");
  user->setCommonInterfaces(slave, slave->toIObjAxs()->getAxsCfg(), slave->toIObjAxs()->getData(), nullptr);
  ASSERT_TRUE(user->lockForEdit());
  std::uint32_t sid = 0;
  ASSERT_FALSE(isMotionFailure(user->addCalcStep(std::make_unique<motion::sync::CalcStepOffset>(motion::sync::REF_POS),
                                                 &sid, {motion::sync::INPUT_MASTER_BASE})));
  ASSERT_TRUE(user->releaseAfterEdit("motion/axs/Slave/cfg/functions/coupling/sync-motion/calculation-pipeline/cam_in"));
  ASSERT_TRUE(syncCfg(slave)->getPipelineMgr().addPipeline("cam_in", user));
  motion::sync::SyncCmdCamIn third(false, *kernel->system.getObjFactory());
  slave->getDiagnosis()->clear();
  EXPECT_EQ(third.onSetCmdValues(&container, src, slave, false), cmd::ERR_INVALID_PARAMS);
  Frame::getInstance().setCamTableMgr(nullptr);
  EXPECT_NE(slave->getDiagnosis()->getDescription().find("Pipeline cam_in has 1 steps"), std::string::npos)
      << slave->getDiagnosis()->getDescription();
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// Cam-in through the kernel's C entry: the axis holds the non-buffered
// cam-in command from its creation on, the PLC call reaches it, and every
// cycle the slave is the table's cubic (from the coefficient record, at the
// cam-in profile's master position) scaled to the gain's share of 360 mm.
TEST_F(SyncKernelTest, CamInThroughTheCEntryFollowsTheTablesCubic) {
  ASSERT_TRUE(ObjRegister::registerSyncCmdCamIn(dir.string(), ext.get())) << traced();
  auto tables = std::make_shared<motion::sync::CamTableMgr>();
  std::vector<std::int32_t> raw;
  // Nine points of a cosine between 0 and 0.9 of the full stroke. The curve bends within the
  // table, so a straight line between the points would miss the cubic that is compared below.
  for (int i = 0; i < 9; ++i) raw.push_back(static_cast<std::int32_t>(1e8 * (0.45 - 0.45 * std::cos(i * 0.7))));
  ASSERT_EQ(tables->addCamTable("cam"), motion::sync::CAM_TABLE_OK);
  ASSERT_EQ(tables->setCamTable("cam", motion::sync::CamTableUserData{raw, 0, ""}), motion::sync::CAM_TABLE_OK);
  Frame::getInstance().setCamTableMgr(tables);
  // The destructor takes the tables out of the frame on every way out of the test, an ASSERT
  // included. The frame is shared by all tests of the process and would otherwise keep them.
  struct Reset {
    ~Reset() { Frame::getInstance().setCamTableMgr(nullptr); }
  } reset;
  // The non-buffered commands are created on the slave before the boot, and the cam-in command has
  // to be registered by then, which is why its registration stands at the top of the test and not
  // after makeAxes.
  makeAxes(0.0, 0.0, [this] { ASSERT_TRUE(createExtNonBuffCmds(slave, ext.get())); });
  if (HasFatalFailure()) return;
  cfg::IExtCfg* e = slave->toIObjAxs()->getAxsCfg()->getExtCfg();
  auto* flexCfg = dynamic_cast<motion::sync::SyncFlexCfg*>(e->get(Frame::getInstance().getExtCfgHandleFlex()));
  ASSERT_NE(flexCfg, nullptr);
  std::shared_ptr<motion::sync::IFlexprofile> camIn =
      flexCfg->getFlexprofileMgr()->findProfile(motion::sync::FLEXPROFILE_CAM_IN);
  ASSERT_NE(camIn, nullptr);

  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                           const scmd::CamInParameters*, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf2()->axs->axsCamInCmd);
  ASSERT_NE(fn, nullptr) << "the registration wrote the cam-in word";
  scmd::CamInParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.gainFactor = 90.0;  // a quarter of the stroke over 360 mm
  p.pointTableName = "cam";
  std::uint64_t id = 0;
  const double T = slaveCycle();
  const double v = 0.2;
  double m = 0.0;
  setMaster(m, v);
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, &id), 0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  motion::flexprofile::rFML_CAM_KOEFFI* rec = nullptr;
  ASSERT_EQ(tables->ulGetCoefficient(0, &rec), 1u);
  // Nine points make eight intervals, each with its own four coefficients.
  const unsigned intervals = rec->pointCount - 1u;
  // The table need not start at 0 or end at 1. The slave's way is scaled by the difference between
  // the last and the first point, so both are needed for the expected position.
  const double first = raw.front() / 1e8, stroke = raw.back() / 1e8 - first;
  int compared = 0;
  double lastPm = -1.0;
  for (int i = 0; i < 4000 && lastPm < 355.0; ++i) {
    m += v * T;
    setMaster(m, v);
    cycle();
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription() << "\n" << traced();
    if (syncState() != motion::sync::SYNCHRONIZED) continue;
    double pm = 0.0;
    camIn->getCurrentProfileMasterPos(pm);
    if (pm > 360.0) break;  // one period of the table
    ASSERT_GE(pm, lastPm) << "the profile master moves forwards";
    lastPm = pm;
    // Finds the interval and the place in it: at a profile master of 100 the value is 100 / 360 *
    // 8 = 2.22, so k is 2 and t is 0.22. At exactly 360 it is 8, and the minimum in the next line
    // keeps k at 7 with t at 1, the end of the last interval.
    const double u = pm / 360.0 * intervals;
    const unsigned k = std::min(intervals - 1u, static_cast<unsigned>(u));
    const double t = u - k;
    const double cubic = rec->a[k] + rec->b[k] * t + rec->c[k] * t * t + rec->d[k] * t * t * t;
    // A gain of 90 over 360 is the factor 0.25, and 0.360 is the 360 mm in set-point units. From
    // the first to the last point of the table the slave therefore moves by 0.09.
    ASSERT_NEAR(slavePos(), 0.25 * 0.360 * (cubic - first) / stroke, 1e-9) << "cycle " << i << " at " << pm;
    ++compared;
  }
  // The loop also ends without an error if the slave is hardly ever synchronous. The count and the
  // last profile position make sure that enough of the table was really compared.
  EXPECT_GT(compared, 800) << "state " << syncState() << " cmd " << realaxis::cmdState(slave, id);
  EXPECT_GT(lastPm, 355.0) << "the run crossed the whole table";
}

// A cam-in record without a point table name (marshalling passes an absent
// name on) is refused by the command's point table check, never read.
TEST_F(SyncKernelTest, CamInWithoutAPointTableNameIsRefusedByTheCommand) {
  ASSERT_TRUE(ObjRegister::registerSyncCmdCamIn(dir.string(), ext.get())) << traced();
  auto tables = std::make_shared<motion::sync::CamTableMgr>();
  ASSERT_EQ(tables->addCamTable("cam"), motion::sync::CAM_TABLE_OK);
  ASSERT_EQ(tables->setCamTable("cam", motion::sync::CamTableUserData{{0, 50000000, 100000000}, 0, ""}),
            motion::sync::CAM_TABLE_OK);
  Frame::getInstance().setCamTableMgr(tables);
  struct Reset {
    ~Reset() { Frame::getInstance().setCamTableMgr(nullptr); }
  } reset;
  makeAxes(0.0, 0.0, [this] { ASSERT_TRUE(createExtNonBuffCmds(slave, ext.get())); });
  if (HasFatalFailure()) return;
  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                           const scmd::CamInParameters*, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf2()->axs->axsCamInCmd);
  ASSERT_NE(fn, nullptr);
  scmd::CamInParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.pointTableName = nullptr;
  // Cleared so that the codes and the text read below belong to this call. The missing name
  // appears as an empty one in the text.
  slave->getDiagnosis()->clear();
  std::uint64_t id = 0;
  EXPECT_TRUE(isMotionFailure(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, &id)));
  EXPECT_EQ(slave->getDiagnosis()->getMainDiagCode(), 0x090F0512u);
  EXPECT_EQ(slave->getDiagnosis()->getDetailedDiagCode(), 0x0C550629u);
  EXPECT_EQ(slave->getDiagnosis()->getDescription(), "Point table name: ''");
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// The cam-in entries call through the first command table alone: without
// the second one the command still reaches the axis. The plain entry's
// trace has no angle adjust; the extended one's has.
TEST_F(SyncKernelTest, CamInEntriesNeedOnlyTheFirstTableAndTraceTheirOwnText) {
  ASSERT_TRUE(ObjRegister::registerSyncCmdCamIn(dir.string(), ext.get())) << traced();
  ASSERT_TRUE(ObjRegister::registerSyncCmdCamInEx(dir.string(), ext.get())) << traced();
  auto tables = std::make_shared<motion::sync::CamTableMgr>();
  ASSERT_EQ(tables->addCamTable("cam"), motion::sync::CAM_TABLE_OK);
  ASSERT_EQ(tables->setCamTable("cam", motion::sync::CamTableUserData{{0, 50000000, 100000000}, 0, ""}),
            motion::sync::CAM_TABLE_OK);
  Frame::getInstance().setCamTableMgr(tables);
  struct Reset {
    ~Reset() { Frame::getInstance().setCamTableMgr(nullptr); }
  } reset;
  makeAxes(0.0, 0.0, [this] { ASSERT_TRUE(createExtNonBuffCmds(slave, ext.get())); });
  if (HasFatalFailure()) return;
  // Taken from the frame after the set-up, so the entries have to do without it. The test calls
  // them directly, because the word of the second table is not what is being tested here.
  Frame::getInstance().setCmdIF2(nullptr);
  scmd::CamInParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.gainFactor = 90.0;
  p.masterOffset = 1.5;
  p.slaveOffset = 2.5;
  p.angleOffset = 7.0;
  p.pointTableName = "cam";
  // rfind with position 0 can only match at the start, so this asks whether the line begins with
  // head. When several lines do, the last one is returned, and an empty string means there was
  // none.
  auto lineStartingWith = [this](const std::string& head) {
    std::string found;
    for (const auto& l : trace.lines()) {
      if (l.text.rfind(head, 0) == 0) found = l.text;
    }
    return found;
  };
  std::uint64_t id = 0;
  EXPECT_EQ(MOV_KERNEL_AxsCamInCmd(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, &id),
            0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  const std::string plain = lineStartingWith("Got CamInCmd for Slave");
  EXPECT_EQ(plain.find("angleAdj"), std::string::npos) << plain;
  // The closing bracket directly after the slave offset is part of the check: nothing may follow
  // it in the plain entry's line.
  EXPECT_NE(plain.find("ratioNum=1, ratioDen=1, fineAdj=0.000000, masterOffs=1.500000, slaveOffs=2.500000)"),
            std::string::npos)
      << plain;
  EXPECT_NE(lineStartingWith("CamInCmd for Master got cmdID "), "") << traced();

  scmd::CamInDlParameters dl = scmd::defaultCamInDlParameters();
  id = 0;
  EXPECT_EQ(MOV_KERNEL_AxsCamInCmdEx(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, &dl, &id),
            0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  const std::string extended = lineStartingWith("Got CamInCmdEx for Slave");
  EXPECT_NE(extended.find("slaveOffs=2.500000, angleAdj=7.000000)"), std::string::npos) << extended;

  // Without the first table nothing is called.
  Frame::getInstance().setCmdIF(nullptr);
  EXPECT_EQ(MOV_KERNEL_AxsCamInCmd(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, &id),
            0xF0100001u);
  // Both tables go back into the frame, so the rest of the test and the tear-down find it as the
  // fixture left it.
  Frame::getInstance().setCmdIF(motionCmd.getMotionCmdIf());
  Frame::getInstance().setCmdIF2(motionCmd.getMotionCmdIf2());
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// Each flex entry traces the values its own structure carries: the plain
// one neither the angle nor the slave adjust, the extended one the angle
// adjust, the second-table ones the slave adjust too.
TEST_F(SyncKernelTest, FlexEntriesTraceTheValuesOfTheirOwnStructures) {
  makeAxes(0.0, 0.0);
  scmd::FlexProfileParameters one{};
  one.masterOffset = 1.5;
  one.slaveOffset = 2.5;
  one.ratioNum = 1;
  one.ratioDen = 1;
  one.angleOffset = 7.0;
  scmd::FlexProfileParameters2 two{};
  two.masterOffset = 1.5;
  two.slaveOffset = 2.5;
  two.ratioNum = 1;
  two.ratioDen = 1;
  two.angleOffset = 7.0;
  two.slaveAdjust = 3.0;
  // The default index record is copied out of a temporary parameter record, so it stays valid
  // after that record is gone.
  scmd::FlexProfileDlParameters dl = motion::sync::FlexProfileParamT{}.dlParams;
  void* h = motionCmd.getMotionCmdIf()->handle;
  std::uint64_t id = 0;
  // The commands are not registered here: every call fails in the kernel
  // after its trace.
  (void)MOV_KERNEL_AxsFlexprofileCmd(h, &src, "Slave", "Master", 0, 0, &one, true, &id);
  (void)MOV_KERNEL_AxsFlexprofileCmdEx(h, &src, "Slave", "Master", 0, 0, &one, &dl, false, &id);
  (void)MOV_KERNEL_AxsFlexprofileCmd2(h, &src, "Slave", "Master", 0, 0, &two, true, &id);
  (void)MOV_KERNEL_AxsFlexprofileCmdEx2(h, &src, "Slave", "Master", 0, 0, &two, &dl, false, &id);
  std::vector<std::string> got;
  // Keeps the lines of the flex entries from the offsets onwards, so names and ids before that
  // point are not compared. A line without "masterOffs=" would make substr throw and fail the
  // test. The order of the lines is the order of the four calls.
  for (const auto& l : trace.lines()) {
    if (l.text.rfind("Got Flexprofile", 0) == 0) got.push_back(l.text.substr(l.text.find("masterOffs=")));
  }
  const std::vector<std::string> want = {
      "masterOffs=1.500000, slaveOffs=2.500000, buffered)",
      "masterOffs=1.500000, slaveOffs=2.500000, angleAdj=7.000000, non-buffered)",
      "masterOffs=1.500000, slaveOffs=2.500000, slaveAdj=3.000000, buffered)",
      "masterOffs=1.500000, slaveOffs=2.500000, angleAdj=7.000000, slaveAdj=3.000000 non-buffered)",
  };
  EXPECT_EQ(got, want) << traced();
}

// A C caller that hands no parameter record, index record or id slot gets
// the invalid-argument result; nothing is read behind the missing pointer.
TEST_F(SyncKernelTest, CommandEntriesRefuseMissingPointersWithoutReadingThem) {
  makeAxes(0.0, 0.0);
  void* h = motionCmd.getMotionCmdIf()->handle;
  std::uint64_t id = 0;
  const scmd::GearInPosParameters pos{};
  const scmd::GearInPosDlParameters posDl = scmd::defaultGearInPosDlParameters();
  const scmd::GearInVelParameters vel{};
  const scmd::GearInVelDlParameters velDl = scmd::defaultGearInVelDlParameters();
  const scmd::CamInParameters cam{};
  const scmd::CamInDlParameters camDl = scmd::defaultCamInDlParameters();
  const scmd::FlexProfileParameters flex{};
  const scmd::FlexProfileParameters2 flex2{};
  const scmd::FlexProfileDlParameters flexDl = motion::sync::FlexProfileParamT{}.dlParams;
  // Each call is wrapped in a function without arguments, because the entries have different
  // signatures and the table needs one type for all of them.
  struct Case {
    const char* name;
    std::function<std::uint32_t()> call;
  };
  const std::vector<Case> cases = {
      {"gear-in pos, no record", [&] { return MOV_KERNEL_AxsGearInPosCmd(h, &src, "Slave", "Master", 0, 0, 0, nullptr, false, &id); }},
      {"gear-in pos, no id", [&] { return MOV_KERNEL_AxsGearInPosCmd(h, &src, "Slave", "Master", 0, 0, 0, &pos, false, nullptr); }},
      {"gear-in pos ex, no indices", [&] { return MOV_KERNEL_AxsGearInPosCmdEx(h, &src, "Slave", "Master", 0, 0, 0, &pos, nullptr, false, &id); }},
      {"gear-in pos ex, no id", [&] { return MOV_KERNEL_AxsGearInPosCmdEx(h, &src, "Slave", "Master", 0, 0, 0, &pos, &posDl, false, nullptr); }},
      {"generic pos, no id", [&] { return MOV_KERNEL_AxsSyncPosCmdGeneric(h, &src, "Slave", "Master", "p", 0, 0, 0, false, nullptr); }},
      {"gear-in vel, no record", [&] { return MOV_KERNEL_AxsGearInVelCmd(h, &src, "Slave", "Master", 0, nullptr, false, &id); }},
      {"gear-in vel ex, no indices", [&] { return MOV_KERNEL_AxsGearInVelCmdEx(h, &src, "Slave", "Master", 0, &vel, nullptr, false, &id); }},
      {"gear-in vel ex, no id", [&] { return MOV_KERNEL_AxsGearInVelCmdEx(h, &src, "Slave", "Master", 0, &vel, &velDl, false, nullptr); }},
      {"generic vel, no id", [&] { return MOV_KERNEL_AxsSyncVelCmdGeneric(h, &src, "Slave", "Master", "p", 0, false, nullptr); }},
      {"cam-in, no record", [&] { return MOV_KERNEL_AxsCamInCmd(h, &src, "Slave", "Master", 0, 0, nullptr, &id); }},
      {"cam-in, no id", [&] { return MOV_KERNEL_AxsCamInCmd(h, &src, "Slave", "Master", 0, 0, &cam, nullptr); }},
      {"cam-in ex, no indices", [&] { return MOV_KERNEL_AxsCamInCmdEx(h, &src, "Slave", "Master", 0, 0, &cam, nullptr, &id); }},
      {"cam-in ex, no id", [&] { return MOV_KERNEL_AxsCamInCmdEx(h, &src, "Slave", "Master", 0, 0, &cam, &camDl, nullptr); }},
      {"flex, no record", [&] { return MOV_KERNEL_AxsFlexprofileCmd(h, &src, "Slave", "Master", 0, 0, nullptr, false, &id); }},
      {"flex, no id", [&] { return MOV_KERNEL_AxsFlexprofileCmd(h, &src, "Slave", "Master", 0, 0, &flex, false, nullptr); }},
      {"flex ex, no indices", [&] { return MOV_KERNEL_AxsFlexprofileCmdEx(h, &src, "Slave", "Master", 0, 0, &flex, nullptr, false, &id); }},
      {"flex 2, no record", [&] { return MOV_KERNEL_AxsFlexprofileCmd2(h, &src, "Slave", "Master", 0, 0, nullptr, false, &id); }},
      {"flex ex 2, no indices", [&] { return MOV_KERNEL_AxsFlexprofileCmdEx2(h, &src, "Slave", "Master", 0, 0, &flex2, nullptr, false, &id); }},
      {"flex ex 2, no id", [&] { return MOV_KERNEL_AxsFlexprofileCmdEx2(h, &src, "Slave", "Master", 0, 0, &flex2, &flexDl, false, nullptr); }},
  };
  // All the pointers other than the missing one are good, so the result can be put down to that
  // pointer. The id is shared by the calls and still 0 at the end, so none of them wrote to it.
  for (const Case& c : cases) EXPECT_EQ(c.call(), 0xF010000Cu) << c.name;
  EXPECT_EQ(id, 0u) << "no command was created";
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// The keep-state path over the axis' non-buffered gear-in: a KEEP_STATE
// command as the first one has no state to keep and is downgraded with its
// message; a KEEP_STATE command replacing a synchronised one of the same
// master keeps the pipeline's master input data (no message), chases again
// from where the slave is and follows the same closed form.
TEST_F(SyncKernelTest, KeepStateReplacesASynchronisedGearInOfTheSameMaster) {
  // The commands here are sent with false for buffered: only a non-buffered command replaces the
  // running one, and the axis has to be given such commands before the boot.
  makeAxes(0.0, 0.0, [this] { ASSERT_TRUE(createExtNonBuffCmds(slave, ext.get())); });
  if (HasFatalFailure()) return;
  const double T = slaveCycle();
  double mpos = 10.0;
  const double mvel = 2.0;
  setMaster(mpos, mvel);
  const scmd::GearInPosParameters p{2.0, 5.0, 3, 2, 1.0};
  const auto closed = [](double m) { return (m - 0.002) * 1.5 * 1.01 + 0.005; };
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  std::uint64_t first = 0;
  ASSERT_EQ(gearInPosSlot()(t->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT, scmd::SYNC_ABSOLUTE_KEEP_STATE,
                            scmd::SHORTEST_WAY, &p, false, &first),
            0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  bool downgraded = false;
  int i = 0;
  for (; i < 4000 && syncState() != motion::sync::SYNCHRONIZED; ++i) {
    mpos += mvel * T;
    setMaster(mpos, mvel);
    cycle();
    // Looked at in every cycle and remembered, since a later message may take the place of this
    // one on the axis. The trace is searched as a second source after the loop.
    downgraded = downgraded || slave->getDiagnosis()->getDetailedDiagCode() == 0x0C550532u;
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription() << "\n" << traced();
  }
  ASSERT_EQ(syncState(), motion::sync::SYNCHRONIZED) << "cmd " << realaxis::cmdState(slave, first) << "\n" << traced();
  EXPECT_TRUE(downgraded || traced().find("KEEP_STATE used before SyncMode INIT") != std::string::npos)
      << "the first KEEP_STATE command has no state to keep";
  {
    // The kept master input data names the master by its axis interface.
    const auto pipeline = syncCfg(slave)->getPipelineMgr().findPipeline("gear_in_pos");
    ASSERT_NE(pipeline, nullptr);
    ASSERT_FALSE(pipeline->getInputMasterData().empty());
    EXPECT_EQ(pipeline->getInputMasterData()[0].m_masterAxs.load(), master->toIObjAxs());
  }
  // The slave has to be on the closed form for a while before the replacement, so that a distance
  // found later can be put down to the second command.
  for (int k = 0; k < 20; ++k) {
    mpos += mvel * T;
    setMaster(mpos, mvel);
    cycle();
    ASSERT_NEAR(slavePos(), closed(mpos), 1e-9);
  }

  // The message of the first command would otherwise still be there and trip the check for
  // 0x0C550532 in the loop below.
  slave->getDiagnosis()->clear();
  std::uint64_t second = 0;
  ASSERT_EQ(gearInPosSlot()(t->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT, scmd::SYNC_ABSOLUTE_KEEP_STATE,
                            scmd::SHORTEST_WAY, &p, false, &second),
            0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  int resynchronizedAt = -1;
  for (int k = 0; k < 2000; ++k) {
    mpos += mvel * T;
    setMaster(mpos, mvel);
    cycle();
    ASSERT_NE(slave->getDiagnosis()->getDetailedDiagCode(), 0x0C550532u) << "the kept state needs no downgrade";
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription() << "\n" << traced();
    // The first cycle is left out, because the state may still be the one the replaced command
    // left. From then on a synchronous slave has to be on the closed form again.
    if (syncState() == motion::sync::SYNCHRONIZED && k > 0) {
      if (resynchronizedAt < 0) resynchronizedAt = k;
      ASSERT_NEAR(slavePos(), closed(mpos), 1e-9) << "cycle " << k << " after the replacement";
    }
  }
  EXPECT_GT(resynchronizedAt, 0) << "cmd " << realaxis::cmdState(slave, second);
  EXPECT_EQ(realaxis::cmdState(slave, first), static_cast<std::uint32_t>(cmd::CmdState::ABORTED));
  // Still one and not two: the replacement has given up the first coupling before or while taking
  // its own.
  EXPECT_EQ(master->toIObjAxs()->getData()->getSyncSlavesCnt(), 1u);
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// h (10x^3 - 15x^4 + 6x^5)
double poly5Law(double h, double x) { return h * x * x * x * (10.0 - 15.0 * x + 6.0 * x * x); }

// The flex-profile command over two LawRRpoly5 segments on the running
// kernel: every synchronised cycle the slave set-point is the law's closed
// form at the profile's master position (mm of the profile, SI set-point),
// across the segment switch and the profile's repeat.
TEST_F(SyncKernelTest, FlexProfileFollowsTheLawsClosedFormEveryCycle) {
  makeAxes(360.0, 0.0);
  ASSERT_TRUE(ObjRegister::registerSyncCmdFlex(dir.string(), ext.get())) << traced();
  cfg::IExtCfg* e = slave->toIObjAxs()->getAxsCfg()->getExtCfg();
  auto* flexCfg = dynamic_cast<motion::sync::SyncFlexCfg*>(e->get(Frame::getInstance().getExtCfgHandleFlex()));
  ASSERT_NE(flexCfg, nullptr);
  std::shared_ptr<motion::sync::IFlexprofile> basic =
      flexCfg->getFlexprofileMgr()->findProfile(motion::sync::FLEXPROFILE_BASIC);
  ASSERT_NE(basic, nullptr);
  motion::sync::FlexprofileGroupData group;
  ::FML_SegmentDescriptor rise{};
  rise.dGain = 90.0;
  rise.dRange = 180.0;
  rise.dLambda = 0.5;
  rise.uMaster = 1;
  ::FML_SegmentDescriptor fall = rise;
  fall.dGain = -90.0;
  group.segments = {rise, fall};
  motion::sync::FlexprofileSegmentAddData add;
  add.law = 1;  // LawRRpoly5
  group.segmentAddData = {add, add};
  motion::sync::DiagCollector collector;
  ASSERT_EQ(basic->setGroup("0", group, "test", collector), motion::sync::flex_result::OK);
  ASSERT_EQ(basic->validate("0", "test", collector), motion::sync::flex_result::OK);

  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                           const scmd::FlexProfileParameters*, bool, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf()->axsFlexprofileCmd);
  ASSERT_NE(fn, nullptr);
  scmd::FlexProfileParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.profileEntry = 0;
  p.profileGroup = "0";
  std::uint64_t id = 0;
  const double T = slaveCycle();
  const double v = 0.5;
  double m = 0.0;
  setMaster(m, v);
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, true, &id), 0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  // Counts the synchronous cycles compared. The step of the profile master is checked only from
  // the second one on, as it needs a position before it.
  int compared = 0;
  bool secondSegment = false, repeated = false;
  double lastPm = 0.0;
  for (int i = 0; i < 3000 && compared < 1200; ++i) {
    m += v * T;
    // The master wraps with the profile's period of 360 mm, which is 0.360 in set-point units, so
    // the wrap of the master and the repeat of the profile go together.
    setMaster(std::fmod(m, 0.360), v);
    cycle();
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription() << "\n" << traced();
    if (syncState() != motion::sync::SYNCHRONIZED) continue;
    double pm = 0.0;
    basic->getCurrentProfileMasterPos(pm);
    ASSERT_TRUE(std::isfinite(pm));
    if (compared > 0) {
      // The profile's master advances with the master: 1 mm a cycle.
      const double step = pm >= lastPm ? pm - lastPm : pm + 360.0 - lastPm;
      ASSERT_NEAR(step, v * T * 1000.0, 1e-6) << "cycle " << i;
    }
    // A smaller profile position than in the cycle before can only come from the repeat, since the
    // master moves forwards throughout.
    repeated = repeated || pm < lastPm;
    lastPm = pm;
    const double x = std::fmod(pm, 360.0);
    secondSegment = secondSegment || x >= 180.0;
    // The second segment starts at the 90 the first one reached and adds a falling law. At x = 270
    // it is halfway: 90 + poly5Law(-90, 0.5) = 90 - 45 = 45, the same height as at x = 90 on the
    // way up.
    const double expectedMm = x < 180.0 ? poly5Law(90.0, x / 180.0) : 90.0 + poly5Law(-90.0, (x - 180.0) / 180.0);
    ASSERT_NEAR(slavePos(), expectedMm / 1000.0, 1e-9) << "cycle " << i << " at profile master " << pm;
    ++compared;
  }
  EXPECT_GE(compared, 1200) << "state " << syncState() << " cmd " << realaxis::cmdState(slave, id);
  EXPECT_TRUE(secondSegment) << "the run crossed the segment switch";
  EXPECT_TRUE(repeated) << "the run crossed the profile's repeat";

  // The state nodes read the running profile as the cycle leaves it: the
  // active group and segment at the profile's master position, and a
  // control word written through its node.
  CmdNodes providers;
  // The nodes are made for this test over a provider of its own; their read and write functions
  // are called directly, as a client's request would do.
  motion::sync::provider::NodeAxsStateFlexprofileObj objectNode(providers);
  motion::sync::provider::NodeAxsStateFlexEventControl controlNode(providers);
  const std::string address = "motion/axs/Slave/state/functions/coupling/sync-motion/flexprofile";
  const auto readState = [&](comm::datalayer::Variant& out) {
    // The answer comes through a callback. The result starts as failed, so a node that never calls
    // back is seen as an error and not as a success with an empty value.
    comm::datalayer::DlResult result = comm::datalayer::DL_FAILED;
    objectNode.onRead(address, nullptr, [&](comm::datalayer::DlResult r, const comm::datalayer::Variant* v) {
      result = r;
      if (v != nullptr) out = *v;
    });
    return result;
  };
  comm::datalayer::Variant word;
  // The highest and the two lowest bits are set, so a control word that is cut to 32 bits or goes
  // through a signed type on its way would not come back the same.
  word.setValue(std::uint64_t{0x8000000000000003ull});
  comm::datalayer::DlResult written = comm::datalayer::DL_FAILED;
  controlNode.onWrite(address + "/event-condition/control", &word,
                      [&](comm::datalayer::DlResult r, const comm::datalayer::Variant*) { written = r; });
  EXPECT_EQ(written, comm::datalayer::DL_OK);
  // Ten reads with 40 cycles between them, so the node is read at different places of the profile
  // and the active segment is compared with the position each time.
  for (int k = 0; k < 400; k += 40) {
    for (int c = 0; c < 40; ++c) {
      m += v * T;
      setMaster(std::fmod(m, 0.360), v);
      cycle();
    }
    comm::datalayer::Variant value;
    ASSERT_EQ(readState(value), comm::datalayer::DL_OK);
    const auto* t = flatbuffers::GetRoot<motion::sync::fbtypes::AxsStateFlexProfileObj>(value.getData());
    ASSERT_NE(t->executionInfo(), nullptr);
    double pm = 0.0;
    basic->getCurrentProfileMasterPos(pm);
    EXPECT_EQ(t->executionInfo()->activeProfile()->str(), "0");
    // The active segment is counted from 0: the rise below 180 and the fall from there on.
    EXPECT_EQ(t->executionInfo()->activeSegment(), std::fmod(pm, 360.0) < 180.0 ? 0u : 1u) << pm;
    EXPECT_EQ(t->eventCondition()->control(), 0x8000000000000003ull);
  }
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// A buffered flex profile behind a running one waits: a sync job never
// ends by itself, so the running command stays active, the follow-up stays
// in the buffer and the slave keeps following the first group.
TEST_F(SyncKernelTest, BufferedFlexProfileWaitsBehindTheRunningOne) {
  makeAxes(360.0, 0.0);
  ASSERT_TRUE(ObjRegister::registerSyncCmdFlex(dir.string(), ext.get())) << traced();
  cfg::IExtCfg* e = slave->toIObjAxs()->getAxsCfg()->getExtCfg();
  auto* flexCfg = dynamic_cast<motion::sync::SyncFlexCfg*>(e->get(Frame::getInstance().getExtCfgHandleFlex()));
  ASSERT_NE(flexCfg, nullptr);
  std::shared_ptr<motion::sync::IFlexprofile> basic =
      flexCfg->getFlexprofileMgr()->findProfile(motion::sync::FLEXPROFILE_BASIC);
  ASSERT_NE(basic, nullptr);
  ::FML_SegmentDescriptor rise{};
  rise.dGain = 90.0;
  rise.dRange = 180.0;
  rise.dLambda = 0.5;
  rise.uMaster = 1;
  ::FML_SegmentDescriptor fall = rise;
  fall.dGain = -90.0;
  motion::sync::FlexprofileSegmentAddData add;
  add.law = 1;  // LawRRpoly5
  motion::sync::DiagCollector collector;
  motion::sync::FlexprofileGroupData first;
  first.segments = {rise, fall};
  first.segmentAddData = {add, add};
  motion::sync::FlexprofileGroupData second = first;
  // Half the gain of the first group, so the two can be told apart by position: at 90 mm of master
  // the first group gives 45 mm and this one 22.5 mm.
  second.segments[0].dGain = 45.0;
  second.segments[1].dGain = -45.0;
  // Both groups are set and validated before the first command, so the second command does not
  // wait for want of a valid group.
  for (const auto& [name, g] : {std::pair<const char*, const motion::sync::FlexprofileGroupData*>{"0", &first},
                                {"1", &second}}) {
    ASSERT_EQ(basic->setGroup(name, *g, "test", collector), motion::sync::flex_result::OK);
    ASSERT_EQ(basic->validate(name, "test", collector), motion::sync::flex_result::OK);
  }
  using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                           const scmd::FlexProfileParameters*, bool, uint64_t*);
  auto fn = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf()->axsFlexprofileCmd);
  scmd::FlexProfileParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.profileEntry = 0;
  p.profileGroup = "0";
  const double T = slaveCycle();
  const double v = 0.5;
  double m = 0.0;
  setMaster(m, v);
  std::uint64_t a = 0, b = 0;
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, 0, &p, true, &a), 0x100000u) << traced();
  // One step of the master with its wrap and one kernel cycle, used for the wait, for the cycles
  // before the follow-up and for the comparison, so that m has no gap between them.
  const auto step = [&] {
    m += v * T;
    setMaster(std::fmod(m, 0.360), v);
    cycle();
  };
  for (int i = 0; i < 3000 && syncState() != motion::sync::SYNCHRONIZED; ++i) step();
  ASSERT_EQ(syncState(), motion::sync::SYNCHRONIZED) << traced();
  for (int i = 0; i < 20; ++i) step();
  scmd::FlexProfileParameters q = p;
  q.profileGroup = "1";
  q.profileEntry = 0;
  q.switchPosition = 0.0;  // where both groups are at 0, with velocity 0
  q.switchProfileOnPos = true;
  // DIRECT: the follow-up joins without a chase where its group starts.
  ASSERT_EQ(fn(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", 0, scmd::DIRECT, &q, true, &b), 0x100000u)
      << traced();
  int onFirst = 0;
  for (int i = 0; i < 1500; ++i) {
    step();
    ASSERT_NE(syncState(), motion::sync::SYNC_ERROR) << slave->getDiagnosis()->getDescription() << "\n" << traced();
    double pm = 0.0;
    basic->getCurrentProfileMasterPos(pm);
    std::string now;
    basic->getActiveGroup(now);
    // Asked in every cycle, because a short switch to the other group and back would not show in
    // the state at the end.
    ASSERT_EQ(now, "0") << "cycle " << i << ": the follow-up's group never runs";
    const double x = std::fmod(pm, 360.0);
    const double mm = x < 180.0 ? poly5Law(90.0, x / 180.0) : 90.0 + poly5Law(-90.0, (x - 180.0) / 180.0);
    ASSERT_NEAR(slavePos(), mm / 1000.0, 1e-9) << "cycle " << i << " at profile master " << pm;
    ++onFirst;
  }
  EXPECT_EQ(onFirst, 1500);
  EXPECT_EQ(realaxis::cmdState(slave, a), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE))
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  // What is asked of the follow-up is only that it is not active. It has been accepted, and the
  // running command in front of it has not finished.
  EXPECT_NE(realaxis::cmdState(slave, b), static_cast<std::uint32_t>(cmd::CmdState::ACTIVE)) << traced();
  EXPECT_EQ(syncState(), motion::sync::SYNCHRONIZED);
  EXPECT_EQ(master->toIObjAxs()->getData()->getSyncSlavesCnt(), 1u);
}

}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// Every bit of the slave's set-points over whole moves, folded into one
// number per run: position, velocity, acceleration and sync state of each
// cycle. The expected numbers were taken from the cycle as it computed
// before it was made cheaper; any set-point that differs in any bit in any
// cycle changes them.
class Fingerprint {
 public:
  // The bit pattern is taken and not the value, so two results that compare equal but are stored
  // differently, such as 0.0 and -0.0, give different numbers.
  void add(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    add(bits);
  }
  // Takes the value byte by byte from the lowest, each with an exclusive or followed by a
  // multiplication. The result depends on the order, so the same values added in another sequence
  // give another number. The arithmetic is unsigned and wraps by definition.
  void add(std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) {
      m_hash ^= (bits >> (8 * i)) & 0xFFu;
      m_hash *= 1099511628211ull;
    }
  }
  std::uint64_t value() const { return m_hash; }

 private:
  // The starting value is part of the recorded numbers. A change to it, to the factor or to the
  // order of the adds makes every expected value in the table below wrong.
  std::uint64_t m_hash = 1469598103934665603ull;
};

enum class MoveKind { GEAR_IN_POS, GEAR_IN_VEL, CAM_IN, FLEX };

// One recorded run. The seed gives all random values of the run, so a row describes it completely;
// the mode is used by the gear-in position kind alone.
struct MoveCase {
  MoveKind kind;
  std::uint32_t seed;
  double masterModulo;
  double slaveModulo;
  scmd::SyncMode mode;
  std::uint64_t expected;
};

// The instantiation takes the size of this table, so a new row is run without further changes. The
// expected number of a new row can be read from the failure text, which prints what the run gave.
const MoveCase MOVE_CASES[] = {
    {MoveKind::GEAR_IN_POS, 1, 0.0, 0.0, scmd::SYNC_ABSOLUTE, 0x41031b1272ffcd37ull},
    {MoveKind::GEAR_IN_POS, 2, 0.0, 0.0, scmd::SYNC_RELATIVE, 0x2262e1a6f84314a0ull},
    {MoveKind::GEAR_IN_POS, 3, 360.0, 0.0, scmd::SYNC_RELATIVE_KEEP_STATE, 0x675acbf6100cc24eull},
    {MoveKind::GEAR_IN_POS, 4, 0.0, 360.0, scmd::SYNC_ABSOLUTE, 0xd4a891bc29f2be1ull},
    {MoveKind::GEAR_IN_POS, 5, 360.0, 360.0, scmd::SYNC_RELATIVE, 0x2cefb32f59675b70ull},
    {MoveKind::GEAR_IN_POS, 6, 0.0, 0.0, scmd::SYNC_ABSOLUTE_KEEP_STATE, 0x126b8d427e1b3cb3ull},
    {MoveKind::GEAR_IN_POS, 7, 0.0, 0.0, scmd::SYNC_ABSOLUTE, 0x573aa667437692d0ull},
    {MoveKind::GEAR_IN_POS, 8, 360.0, 0.0, scmd::SYNC_RELATIVE, 0x2e9377309441212cull},
    {MoveKind::GEAR_IN_VEL, 11, 0.0, 0.0, scmd::SYNC_ABSOLUTE, 0xc0c2b723a45fe09aull},
    {MoveKind::GEAR_IN_VEL, 12, 360.0, 0.0, scmd::SYNC_ABSOLUTE, 0xafdcc80ba1e4247aull},
    {MoveKind::GEAR_IN_VEL, 13, 0.0, 0.0, scmd::SYNC_ABSOLUTE, 0x60bbfcfbf83fe0ull},
    {MoveKind::CAM_IN, 21, 0.0, 0.0, scmd::SYNC_ABSOLUTE, 0xf22bc1edef6c2898ull},
    {MoveKind::CAM_IN, 22, 0.0, 0.0, scmd::SYNC_ABSOLUTE, 0x2d0e950a1867fe5bull},
    {MoveKind::FLEX, 31, 360.0, 0.0, scmd::SYNC_ABSOLUTE, 0xbfb63b4a71a640ceull},
    {MoveKind::FLEX, 32, 360.0, 0.0, scmd::SYNC_ABSOLUTE, 0xb237860301d6038bull},
};

// Fixture for runs with random but repeatable input. Its helpers draw from the generator the test
// hands in, so the order in which they are called is part of each recorded run.
class RecordedMoves : public SyncKernelTest {
 protected:
  // The master's motion: velocity steps reached with a constant
  // acceleration, at random cycles.
  struct MasterMotion {
    double pos = 0.0, vel = 0.0, acc = 0.0, target = 0.0;
    // Goes towards the target by at most accLimit * T per step and lands on it exactly. With a
    // limit of 2 and a T of 0.001 a difference of 0.1 is taken in steps of 0.002; a rest of 0.001
    // is closed in one step with an acceleration of 1. The position uses the new velocity.
    void step(double T, double accLimit) {
      const double d = target - vel;
      acc = std::fabs(d) <= accLimit * T ? d / T : std::copysign(accLimit, d);
      vel += acc * T;
      pos += vel * T;
    }
  };
  // Real-time inputs the built-in pipelines read by default: offsets,
  // their limits and time constants, the fine adjustment.
  static double rtValue(std::mt19937_64& rng, std::size_t idx) {
    std::uniform_real_distribution<double> offset(-3.0, 3.0), vel(5.0, 20.0), acc(50.0, 200.0), tc(0.01, 0.1),
        fine(-3.0, 3.0);
    // Gives each index a value in a range that suits its meaning: 1 and 4 velocities, 2, 5 and 13
    // accelerations, 7 and 9 time constants, 10 the fine adjust and the rest offsets. A time
    // constant or a limit thus stays positive.
    switch (idx) {
      case 1: case 4: return vel(rng);
      case 2: case 5: case 13: return acc(rng);
      case 7: case 9: return tc(rng);
      case 10: return fine(rng);
      default: return offset(rng);
    }
  }
  // Fills the inputs in the order of their index. The order counts, as each value uses up numbers
  // of the generator that the values after it then do not get.
  void presetRTInputs(std::mt19937_64& rng) {
    for (std::size_t i = 0; i < 14; ++i) (*rtInputs)[i] = rtValue(rng, i);
  }
  // Like the flex tests, a rise and a fall of equal size, but with a random gain and lambda. It
  // needs the slave's configuration and is therefore called after makeAxes. Its ASSERTs leave this
  // function alone, so the caller checks HasFatalFailure().
  void setFlexGroup(std::mt19937_64& rng) {
    cfg::IExtCfg* e = slave->toIObjAxs()->getAxsCfg()->getExtCfg();
    auto* flexCfg = dynamic_cast<motion::sync::SyncFlexCfg*>(e->get(Frame::getInstance().getExtCfgHandleFlex()));
    ASSERT_NE(flexCfg, nullptr);
    std::shared_ptr<motion::sync::IFlexprofile> basic =
        flexCfg->getFlexprofileMgr()->findProfile(motion::sync::FLEXPROFILE_BASIC);
    ASSERT_NE(basic, nullptr);
    std::uniform_real_distribution<double> gain(20.0, 90.0), lambda(0.3, 0.7);
    motion::sync::FlexprofileGroupData group;
    ::FML_SegmentDescriptor rise{};
    rise.dGain = gain(rng);
    rise.dRange = 180.0;
    rise.dLambda = lambda(rng);
    rise.uMaster = 1;
    ::FML_SegmentDescriptor fall = rise;
    fall.dGain = -rise.dGain;
    group.segments = {rise, fall};
    motion::sync::FlexprofileSegmentAddData add;
    add.law = 1;
    group.segmentAddData = {add, add};
    motion::sync::DiagCollector collector;
    ASSERT_EQ(basic->setGroup("0", group, "test", collector), motion::sync::flex_result::OK);
    ASSERT_EQ(basic->validate("0", "test", collector), motion::sync::flex_result::OK);
  }
};

TEST_P(RecordedMoves, SetPointsAsTheCycleComputedThem) {
  const MoveCase& c = MOVE_CASES[GetParam()];
  // All random values of the run come from this one generator, so an extra draw anywhere shifts
  // all later ones and changes the result. The standard fixes the generator's sequence but not
  // that of the distributions, so the recorded numbers also belong to the standard library they
  // were made with.
  std::mt19937_64 rng(c.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::shared_ptr<motion::sync::CamTableMgr> tables;
  struct Reset {
    ~Reset() { Frame::getInstance().setCamTableMgr(nullptr); }
  } reset;
  if (c.kind == MoveKind::CAM_IN) {
    ASSERT_TRUE(ObjRegister::registerSyncCmdCamIn(dir.string(), ext.get())) << traced();
    tables = std::make_shared<motion::sync::CamTableMgr>();
    std::vector<std::int32_t> raw;
    // The amplitude is between 0.3 and 0.5, so the points a - a * cos stay between 0 and 1 and the
    // scaled values within 0 and 1e8.
    const double a = 0.3 + 0.2 * unit(rng), w = 0.4 + 0.4 * unit(rng);
    for (int i = 0; i < 16; ++i) raw.push_back(static_cast<std::int32_t>(1e8 * (a - a * std::cos(i * w))));
    ASSERT_EQ(tables->addCamTable("cam"), motion::sync::CAM_TABLE_OK);
    ASSERT_EQ(tables->setCamTable("cam", motion::sync::CamTableUserData{raw, 0, ""}), motion::sync::CAM_TABLE_OK);
    Frame::getInstance().setCamTableMgr(tables);
    // Only the cam-in run needs the non-buffered commands on the slave, and they have to be made
    // before the boot; the other kinds send buffered commands.
    makeAxes(c.masterModulo, c.slaveModulo, [this] { ASSERT_TRUE(createExtNonBuffCmds(slave, ext.get())); });
  } else {
    makeAxes(c.masterModulo, c.slaveModulo);
  }
  if (HasFatalFailure()) return;
  if (c.kind == MoveKind::FLEX) {
    ASSERT_TRUE(ObjRegister::registerSyncCmdFlex(dir.string(), ext.get())) << traced();
    setFlexGroup(rng);
    if (HasFatalFailure()) return;
  }
  presetRTInputs(rng);
  if (c.kind == MoveKind::CAM_IN) {
    // A master offset may not take the table's master below 0 when it starts.
    (*rtInputs)[0] = 0.0;
    (*rtInputs)[6] = 0.0;
  }
  setDynLimits(2.0 + 3.0 * unit(rng), 20.0 + 30.0 * unit(rng));
  const double T = slaveCycle();
  MasterMotion m;
  // A modulo master starts shortly before its wrap; the flex profile's
  // master wraps with its 360 mm period, as the flex test's does.
  const bool gear = c.kind == MoveKind::GEAR_IN_POS || c.kind == MoveKind::GEAR_IN_VEL;
  // A gear master with a modulo starts at most 0.3 before its wrap, so that the wrap falls into
  // the run. Without a modulo it starts near 0, and the cam-in and flex masters start at 0, where
  // their tables and profiles begin.
  m.pos = gear && c.masterModulo > 0.0 ? c.masterModulo - 0.3 * unit(rng) : (gear ? 0.05 * unit(rng) : 0.0);
  m.vel = m.target = gear ? 0.05 + 0.2 * unit(rng) : 0.2 + 0.3 * unit(rng);
  const double wrapAt = c.kind == MoveKind::FLEX ? 0.360 : c.masterModulo;
  const auto wrapped = [&](double x) { return wrapAt > 0.0 ? std::fmod(x, wrapAt) : x; };
  data::IpoAxsDataT d{};
  d.pos = wrapped(m.pos);
  d.vel = m.vel;
  // The master's position and velocity are written before the command is sent, so the command
  // meets a moving master and not one at rest at 0.
  master->toIObjAxs()->getData()->setIpoData(d);

  std::uniform_int_distribution<int> ratio(1, 5);
  std::uniform_real_distribution<double> offset(-5.0, 5.0), fine(-3.0, 3.0);
  std::uint64_t id = 0;
  MovResult r = 0;
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  switch (c.kind) {
    case MoveKind::GEAR_IN_POS: {
      // The entries of a braced list are evaluated from left to right, so the draws come in a
      // fixed order. For a master far out the slave offset, which is in mm, takes the geared start
      // position away: at 359.8 with 3 to 2 that is 1000 * 359.8 * 3 / 2 = 539700.
      scmd::GearInPosParameters p{offset(rng), offset(rng), ratio(rng), ratio(rng), fine(rng)};
      // The target near the slave, where the master starts far out.
      if (c.masterModulo > 0.0) p.slaveOffset -= 1000.0 * m.pos * p.ratioNum / p.ratioDen;
      r = gearInPosSlot()(t->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT, c.mode, scmd::SHORTEST_WAY, &p,
                          true, &id);
      break;
    }
    case MoveKind::GEAR_IN_VEL: {
      using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t,
                               const scmd::GearInVelParameters*, bool, uint64_t*);
      const scmd::GearInVelParameters p{offset(rng), ratio(rng), ratio(rng), fine(rng)};
      r = reinterpret_cast<Fn>(t->axsGearInVelCmd)(t->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT, &p, true,
                                                  &id);
      break;
    }
    case MoveKind::CAM_IN: {
      using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                               const scmd::CamInParameters*, uint64_t*);
      scmd::CamInParameters p{};
      p.ratioNum = 1;
      p.ratioDen = 1;
      p.gainFactor = 40.0 + 60.0 * unit(rng);
      p.pointTableName = "cam";
      r = reinterpret_cast<Fn>(motionCmd.getMotionCmdIf2()->axs->axsCamInCmd)(t->handle, &src, "Slave", "Master", 0,
                                                                               0, &p, &id);
      break;
    }
    case MoveKind::FLEX: {
      using Fn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                               const scmd::FlexProfileParameters*, bool, uint64_t*);
      scmd::FlexProfileParameters p{};
      p.ratioNum = 1;
      p.ratioDen = 1;
      p.fineAdjust = fine(rng);
      p.profileEntry = 0;
      p.profileGroup = "0";
      r = reinterpret_cast<Fn>(t->axsFlexprofileCmd)(t->handle, &src, "Slave", "Master", 0, 0, &p, true, &id);
      break;
    }
  }
  ASSERT_EQ(r, 0x100000u) << slave->getDiagnosis()->getDescription() << "\n" << traced();

  // The fingerprint starts after the command has been accepted and takes in each of the 2500
  // cycles, the chase included.
  Fingerprint fp;
  int synchronised = 0;
  std::uniform_int_distribution<std::size_t> input(0, 13);
  const int cycles = 2500;
  for (int i = 0; i < cycles; ++i) {
    // On average one cycle in a hundred gives the master a new target velocity. A geared master
    // may turn backwards, down to -0.1; for cam-in and flex the target stays at 0.05 or more, so
    // the table and the profile are run forwards only.
    if (unit(rng) < 0.01) m.target = (gear ? -0.1 : 0.05) + 0.4 * unit(rng);
    // Two cycles in a hundred change one real-time input while the slave moves. Both draws of unit
    // are made in every cycle, whether or not they lead to a change.
    if (unit(rng) < 0.02) {
      const std::size_t k = input(rng);
      (*rtInputs)[k] = rtValue(rng, k);
    }
    m.step(T, 2.0);
    // The record is made new in each cycle, and here the acceleration is filled in as well, which
    // setMaster leaves at 0.
    d = data::IpoAxsDataT{};
    d.pos = wrapped(m.pos);
    d.vel = m.vel;
    d.acc = m.acc;
    master->toIObjAxs()->getData()->setIpoData(d);
    cycle();
    const data::IpoAxsDataT s = slave->toIObjAxs()->getData()->getIpoData();
    fp.add(s.pos);
    fp.add(s.vel);
    fp.add(s.acc);
    // The braces make the state a 64-bit value. As a 32-bit one it would fit both versions of add
    // equally well, and the call would not compile.
    fp.add(std::uint64_t{syncState()});
    if (syncState() == motion::sync::SYNCHRONIZED) ++synchronised;
  }
  // The runs are moves worth comparing: synchronised for most of their time.
  EXPECT_GT(synchronised, cycles / 2) << "state " << syncState() << " " << slave->getDiagnosis()->getDescription();
  EXPECT_EQ(fp.value(), c.expected) << "case " << GetParam() << " gives 0x" << std::hex << fp.value();
}
INSTANTIATE_TEST_SUITE_P(Table, RecordedMoves, ::testing::Range(0, static_cast<int>(std::size(MOVE_CASES))));

}  // namespace
}  // namespace synctest


namespace synctest {
namespace {

// The built-in gear-in pipelines a slave gets from its first gear-in
// command: the fixed chain of steps, run-locked for good, and shared by
// every later command of that kind on the axis.
TEST_F(SyncKernelTest, GearInCommandsBuildTheirBuiltInPipelineOncePerSlave) {
  // The test looks at the pipeline after a gear-in command has made it and then sends a second
  // command to see that the same object is used again.
  makeAxes(0.0, 0.0);
  if (HasFatalFailure()) return;
  setMaster(10.0, 2.0);
  const scmd::GearInPosParameters p{2.0, 5.0, 3, 2, 1.0};
  std::uint64_t id = 0;
  ASSERT_EQ(gearInPosSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT,
                            scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, &p, true, &id),
            0x100000u)
      << slave->getDiagnosis()->getDescription() << "\n" << traced();
  for (int i = 0; i < 5; ++i) cycle();
  const std::shared_ptr<motion::sync::ICalculationPipeline> pipeline =
      syncCfg(slave)->getPipelineMgr().findPipeline("gear_in_pos");
  ASSERT_NE(pipeline, nullptr);
  EXPECT_TRUE(pipeline->isBuiltInPipeline());
  EXPECT_EQ(pipeline->getState(), motion::sync::PIPELINE_LOCKED_FOR_RUN);
  EXPECT_FALSE(pipeline->lockForEdit()) << "never free for editing";
  // The chain reads from the master to the slave: an offset, an interpolated and a filtered one on
  // the master's side, then gear and fine adjust, then the same three offsets on the slave's side.
  const char* const steps[] = {"Offset_REF_POS",      "SecondOrderIpoOffset_REF_POS", "FirstOrderFilteredOffset_REF_POS",
                               "GearIn_REF_POS",      "FineAdjust_REF_POS",           "Offset_REF_POS",
                               "SecondOrderIpoOffset_REF_POS", "FirstOrderFilteredOffset_REF_POS"};
  // Step numbers start at 1, so step k is compared with entry k - 1. A ninth step must not exist,
  // which fixes the length of the chain.
  for (std::uint32_t k = 1; k <= 8; ++k) {
    const motion::sync::ICalculationStep* step = pipeline->getCalcStep(k);
    ASSERT_NE(step, nullptr) << k;
    EXPECT_STREQ(step->getID(), steps[k - 1]) << k;
  }
  EXPECT_EQ(pipeline->getCalcStep(9), nullptr);
  Unit gearOut = motion::sync::NO_UNIT;
  // Step 4 is the gear. Behind it the values are in the slave's position unit and no longer in the
  // master's, so its first output is compared with the slave's configuration.
  ASSERT_TRUE(pipeline->getCalcStep(4)->getConfiguredOutputUnit(0, gearOut));
  EXPECT_EQ(gearOut, slave->toIObjAxs()->getAxsCfg()->getUnitCfg()->getUnit(UnitValueType::POSITION));
  // A second command of that kind finds the pipeline and adds nothing.
  ASSERT_EQ(gearInPosSlot()(motionCmd.getMotionCmdIf()->handle, &src, "Slave", "Master", scmd::SYNC_SETPOINT,
                            scmd::SYNC_ABSOLUTE, scmd::SHORTEST_WAY, &p, true, &id),
            0x100000u)
      << slave->getDiagnosis()->getDescription();
  cycle();
  // Compared by address: the second command must find the pipeline of the first and not replace
  // it, because the first one may still be running on it.
  EXPECT_EQ(syncCfg(slave)->getPipelineMgr().findPipeline("gear_in_pos"), pipeline);
}

}  // namespace
}  // namespace synctest
