// Kinematics commands, options and extension commands next to their
// baselines, in one run:
//  - KinCmdDummy::execute on a kinematics of six axes next to copying its
//    16-value pose once; goal within 3x, no allocation per cycle;
//  - the option handler's addToCommand with the seven path options active
//    (with the command's init) next to the same command's init without
//    options; the cost per option;
//  - a generic extension axis command running a position move (proxy plus
//    behaviour object) next to the built-in PosAbs with the same target, in
//    preparation and per cycle; goal within 1.2x;
//  - one execution cycle of a buffered MoveAbs (a 100 mm line, constant
//    limits) of a three-axis Cartesian kinematics of the kernel with its
//    Cartesian transformation set, over the job library's jobs with the
//    zone interpolator (interpolation, geometry, transformation, the 16
//    values written), next to one executeIncr of an IpoIVAJ over the same
//    zones plus one backward transformation; goal within 2x, no allocation
//    per cycle. Both sides are timed in batches of 32 cycles in turn; with
//    them the move's own work done directly (with and without the time to
//    target), the floor of that ratio.
// Each line prints both sides (min and median of batches), the ratio and
// whether the goal was met.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "kin_fixture.h"
#include "kin_kernel_fixture.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/geometry/job_obj_mcs.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/kinematics/obj_register.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/generic_cmd_factory.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "testing/alloc_counter.h"
#include "void_run.h"
// The tests' view inside the zone interpolator job.
#include "../../motion.lib.jobs/tests/test_access.h"

using namespace motion::core;
using namespace motion::core::cmd;

namespace {

constexpr double kDistance = 1000.0;
constexpr double kVel = 10.0, kAcc = 100.0, kJerk = 1000.0;
constexpr double kCycle = 0.001;

struct Stats {
  double min;
  double median;
};

template <typename Op>
Stats measure(int batches, int n, Op op) {
  std::vector<double> ns;
  ns.reserve(batches);
  for (int b = 0; b < batches; ++b) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) op(b * n + i);
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n);
  }
  std::sort(ns.begin(), ns.end());
  return {ns.front(), ns[ns.size() / 2]};
}

// A failed step (set-up, activation, a measured call) voids every verdict
// from there on, and the benchmark reports an error.
using bench::check;
using bench::g_failed;
using bench::verdict;

void report(const char* what, Stats cmd, Stats base, double goal) {
  const double ratio = cmd.median / base.median;
  std::printf("%-40s cmd min %9.1f ns median %9.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %6.2f",
              what, cmd.min, cmd.median, base.min, base.median, ratio);
  if (goal > 0.0) {
    std::printf(" (goal %.1fx) %s\n", goal, verdict(ratio <= goal));
  } else {
    std::printf("\n");
  }
}

// ---- the dummy ------------------------------------------------------------------

void benchDummy() {
  cmdtest::KinJobEnv env;
  // The dummy carries the MCS job of the kinematics' base set, as the
  // kernel's factory makes it; without it its init is refused.
  std::unique_ptr<IAmCreatable> mcs = std::make_unique<job::JobObjMCS>();
  env.factory()->registerObj(mcs, ObjFactoryType::JOB_OBJECT);
  cmdtest::KinDouble kin;
  for (int i = 0; i < 6; ++i) kin.slaves[i] = {"ax" + std::to_string(i), true};
  std::array<double, 16> ipo{};
  for (int i = 0; i < 6; ++i) ipo[i] = 0.1 * i;
  kin.setIpoPos(ipo);
  kin::KinCmdDummy dummy;
  kin.registerInterfaceOutputs(&dummy);
  check(!isCmdFailure(dummy.init(kin)), "dummy init");
  cmdtest::FrameDouble frame(1, &dummy);
  dummy.setFrame(&frame);
  std::uint64_t tick = 0;
  bool ran = true;
  const long before = testing_support::allocationCount();
  for (int i = 0; i < 10000; ++i) {
    kin.tick = ++tick;
    frame.forceState(CmdState::ACTIVE);
    ran &= !isCmdFailure(dummy.execute());
  }
  const long allocated = testing_support::allocationCount() - before;
  const Stats cmd = measure(50, 1000, [&](int) {
    kin.tick = ++tick;
    frame.forceState(CmdState::ACTIVE);
    ran &= !isCmdFailure(dummy.execute());
  });
  check(ran, "dummy cycles");
  KinPose pose;
  const Stats base = measure(50, 1000, [&](int) {
    pose.addAxes = kin.getIpoPos();
    benchmark::DoNotOptimize(pose);
  });
  report("KinCmdDummy::execute vs pose copy", cmd, base, 3.0);
  std::printf("%-40s %ld allocations in 10000 cycles %s\n", "dummy allocations", allocated,
              g_failed ? "(void)" : allocated == 0 ? "(goal met)" : "(goal MISSED)");
  dummy.setFrame(nullptr);
}

// ---- the seven path options ----------------------------------------------------------

class OptJob : public job::JobObjectBase {
 public:
  explicit OptJob(std::string id) : m_id(std::move(id)) {}
  OptJob* createNew() const override { return new OptJob(m_id); }
  const char* getID() const override { return m_id.c_str(); }
  MotionResult addJobsToJoblist(job::IJobList*, job::JobListTypes) override { return job::JOB_E_NO_JOBS_FOR_LIST; }
  std::string getJobString() const override { return m_id; }

 private:
  std::string m_id;
};

class MoveCmd : public kin::KinCmd {
 public:
  MoveCmd() : KinCmd(kin::KinCmdType::MOVE_ABS, true) {}
  CmdResult execute() override { return STS_OK; }
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override {
    return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
  }
};

void benchOptions() {
  cmdtest::KinJobEnv env;
  for (const char* id : {"motion::core::job::JobObjActivePlane", "motion::core::job::JobObjBlending",
                         "motion::core::ipo::JobObjContMotion", "motion::core::job::JobObjFeedGroup",
                         "motion::core::job::JobObjKinAxsDynLim", "motion::core::transition::JobObjPolyTrans",
                         "motion::core::job::JobObjSafeZones"}) {
    std::unique_ptr<IAmCreatable> proto = std::make_unique<OptJob>(id);
    env.factory()->registerObj(proto, ObjFactoryType::JOB_OBJECT);
  }
  IGenericCmdOptionFactory* f = nullptr;
  CmdFactories::getInstance().createGenericCmdOptionFactory(
      env.factory(), [](const CmdTypeID&, const std::string&, bool) { return STS_OK; }, f);
  std::unique_ptr<IGenericCmdOptionFactory> factory(f);
  factory->registerCoreCmdOpt();
  cmdtest::KinDouble kin;
  CmdOptHandler handler;
  handler.init(factory.get(), &kin);
  const char* names[] = {"ActivePlane", "Blend", "ContMotion", "FeedGroup", "KinAxsDynLim", "PolyTrans", "SafeZones"};
  // The figure is named for all seven options active.
  int inserted = 0;
  for (const char* name : names) {
    ICmdOption* raw = nullptr;
    std::string error;
    if (factory->createCmdOption(CmdTypeID{ObjectType::Kinematics, name}, raw, error) != STS_OK) {
      std::printf("option %s not created\n", name);
      continue;
    }
    std::unique_ptr<ICmdOption> option(raw);
    option->setDuration(CmdOptPermType::PermOn);
    option->createActivationString();
    if (handler.insertOption(name, option) != STS_OK) {
      std::printf("option %s not inserted\n", name);
    } else {
      ++inserted;
    }
  }
  check(inserted == 7, "activating the seven path options");
  CmdOptHandler empty;
  empty.init(factory.get(), &kin);
  bool added = true;
  auto run = [&](CmdOptHandler& h) {
    MoveCmd cmd;
    kin.registerInterfaceOutputs(&cmd);
    added &= !isCmdFailure(h.addToCommand(&cmd));
    added &= !isCmdFailure(cmd.init(dia::CmdSourceInfo{}));
  };
  MoveCmd probe;
  kin.registerInterfaceOutputs(&probe);
  handler.addToCommand(&probe);
  const std::size_t jobs = probe.getJobObjectVec().size();
  const Stats with = measure(20, 100, [&](int) { run(handler); });
  const Stats without = measure(20, 100, [&](int) { run(empty); });
  check(added, "adding the options and init");
  report("init with 7 path options vs without", with, without, 0.0);
  std::printf("%-40s %9.1f ns per option (%zu jobs added)\n", "option cost", (with.median - without.median) / 7.0,
              jobs);
}

// ---- a generic extension position move against the built-in one ------------------------------

void setUp(ipo::IpoVAJ& ipo, double distance) {
  ipo.setTargetIpoDistance(distance);
  ipo.setStartVelocity(0);
  ipo.setStartAcceleration(0);
  ipo.setActCmdVelocity(kVel);
  ipo.setCmdMaxVelocity(kVel);
  ipo.setEndVelocity(0);
  ipo.setEndAcceleration(0);
  ipo.setCmdMaxAcceleration(kAcc);
  ipo.setCmdMaxDeceleration(kAcc);
  ipo.setCmdMaxJerkAcc(kJerk);
  ipo.setCmdMaxJerkDec(kJerk);
  ipo.activateRecalculation();
}

// The interpolation job object both commands run: planned in the
// preparation, evaluated per cycle, into the axis' interpolated values.
// The built-in PosAbs writes them into the axis in its execute; a generic
// command's execute only runs its lists, so the extension's copy of the job
// (writesAxis) writes them itself.
constexpr const char* kExtVajJobId = "bench::ExtVajJob";

class VajJob : public job::JobObjectBase {
 public:
  explicit VajJob(bool writesAxis = false) : m_writesAxis(writesAxis) {}
  VajJob* createNew() const override { return new VajJob(m_writesAxis); }
  const char* getID() const override { return m_writesAxis ? kExtVajJobId : axs::JOB_OBJ_IPO_AXS; }
  MotionResult registerOutputs(job::IJobDataHandler* h) override {
    const job::IJobSection* s = &job::SectionNameList::g_execDynamics;
    h->registerPublish(pos.getMyID(), s, "VajJob", &pos);
    h->registerPublish(vel.getMyID(), s, "VajJob", &vel);
    h->registerPublish(acc.getMyID(), s, "VajJob", &acc);
    h->registerPublish(jrk.getMyID(), s, "VajJob", &jrk);
    return 0;
  }
  MotionResult registerInputs(job::IJobDataHandler* h) override {
    job::readJobData(*h, job::SectionNameList::g_execDynamics, job::SECTION_MATCH_EARLIER, "VajJob", m_distance);
    if (m_writesAxis) {
      job::readJobData(*h, job::SectionNameList::g_execDynamics, job::SECTION_MATCH_EARLIER, "VajJob", m_axsData);
      if (m_axsData == nullptr) return job::JOB_E_DATUM_NOT_PUBLISHED;
    }
    return m_distance != nullptr ? 0 : job::JOB_E_DATUM_NOT_PUBLISHED;
  }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    if (type == job::JOBLIST_PREPARATION) {
      return list->addJob(
          [this] {
            setUp(m_ipo, m_distance->get() != 0.0 ? m_distance->get() : kDistance);
            m_time = 0.0;
            return isMotionFailure(m_ipo.prepare()) ? job::JOB_E_STEP_FAILED : job::JOB_OK;
          },
          "VajJob::prepare", job::SectionNameList::g_prepDynamics.id);
    }
    if (type == job::JOBLIST_EXECUTION) {
      return list->addJob(
          [this] {
            m_time += kCycle;
            double p = 0, v = 0, a = 0, j = 0;
            if (isMotionFailure(m_ipo.execute(m_time, &p, &v, &a, &j))) return job::JOB_E_STEP_FAILED;
            pos.set(p);
            vel.set(v);
            acc.set(a);
            jrk.set(j);
            if (m_writesAxis) {
              data::IAxsData* axis = m_axsData->get();
              axis->setIpoPos(p);
              axis->setIpoVel(v);
              axis->setIpoAcc(a);
              axis->setIpoJrk(j);
            }
            return job::JOB_OK;  // the measured moves never end
          },
          "VajJob::execute", job::SectionNameList::g_execDynamics.id);
    }
    return job::JOB_E_NO_JOBS_FOR_LIST;
  }
  axs::IpoAxsPosDatum pos;
  axs::IpoAxsVelDatum vel;
  axs::IpoAxsAccDatum acc;
  axs::IpoAxsJrkDatum jrk;

 private:
  ipo::IpoVAJ m_ipo;
  const axs::TargetIpoDistanceDatum* m_distance = nullptr;
  const job::ObjAxsDataDatum* m_axsData = nullptr;
  double m_time = 0.0;
  bool m_writesAxis;
};

// The extension's behaviour: the target distance for the job, the
// interpolated values into the axis each cycle by the job's data.
class ExtPosition : public CmdGeneric<ObjectType::Axis> {
 public:
  ExtPosition() : CmdGeneric("ExtPosAbs") {}
  const std::vector<std::string>& getJobNames() const override {
    static const std::vector<std::string> names{kExtVajJobId};
    return names;
  }
  CmdResult onRegisterJobListsInputs(job::IJobDataHandler& h) override {
    return h.registerPublish(m_distance.getMyID(), &job::SectionNameList::g_preExec, "ExtPosition", &m_distance);
  }
  std::int32_t onGetPlcOpenCmdType() const override { return 17; }  // a discrete positioning

 private:
  axs::TargetIpoDistanceDatum m_distance{kDistance};
};

struct Queued {
  std::unique_ptr<ICmd> cmd;
  std::unique_ptr<cmdtest::FrameDouble> frame;
};

void benchProxy() {
  cmdtest::JobEnv env;
  std::unique_ptr<IAmCreatable> ipo = std::make_unique<VajJob>();
  env.factory()->registerObj(ipo, ObjFactoryType::JOB_OBJECT);
  std::unique_ptr<IAmCreatable> extIpo = std::make_unique<VajJob>(true);
  env.factory()->registerObj(extIpo, ObjFactoryType::JOB_OBJECT);
  std::unique_ptr<IAmCreatable> opMode = std::make_unique<cmdtest::OpModeJobObjectDouble>();
  env.factory()->registerObj(opMode, ObjFactoryType::JOB_OBJECT);
  cmdtest::ObjectManagerDouble manager;
  motion::commands::ExtDepMgr::getInstance().setObjectManager(&manager);
  IGenericCmdFactory* f = nullptr;
  IGenericCmdFactory::create(env.factory(), [](const std::string&, const CmdTypeID&, bool) { return true; }, f);
  std::unique_ptr<IGenericCmdFactory> factory(f);
  const char* schema = "/proc/self/exe";  // any existing file: the factory resolves it, nothing reads it
  const CmdTypeID id{ObjectType::Axis, "ExtPosAbs"};
  if (factory->registerCmd(id,
                           [](IObjFactory&, bool, CmdGeneric<ObjectType::Axis>*& out, std::string&) {
                             out = new ExtPosition();
                             return STS_OK;
                           },
                           nullptr, IGenericCmdFactory::CmdRegBuffered, {}, schema, "", "") != STS_OK) {
    check(false, "registering the extension command");
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    return;
  }
  cmdtest::AxisDouble axis;
  axis.m_cfg.setLimAcc(kAcc);
  auto builtIn = [&](std::uint64_t n) {
    Queued q;
    auto cmd = std::make_unique<axs::AxsCmdPosition>(axs::AxsCmdType::AXS_CMD_POS_ABS, true);
    axs::AxsCmdPosDataT r;
    r.target = kDistance;
    r.limits = DynamicLimitsT{kVel, kAcc, kAcc, kJerk, kJerk, 0, 0};
    axs::AxsCmdPosDatum datum(r);
    const CmdResult values = cmd->setCmdValues(&datum, dia::CmdSourceInfo{}, &axis, true);
    axis.registerInterfaceOutputs(cmd.get());
    check(!isCmdFailure(values) && !isCmdFailure(cmd->init(dia::CmdSourceInfo{})), "PosAbs values and init");
    q.frame = std::make_unique<cmdtest::FrameDouble>(n, cmd.get());
    cmd->setFrame(q.frame.get());
    cmd->setCmdStateInBuffer();
    q.cmd = std::move(cmd);
    return q;
  };
  auto proxy = [&](std::uint64_t n) {
    Queued q;
    ICmd* cmd = nullptr;
    std::string error;
    if (!check(factory->createCmd(id, &axis, true, cmd, error) == STS_OK && cmd != nullptr, "creating the extension move")) {
      return q;
    }
    const CmdResult values = cmd->setCmdValues(nullptr, dia::CmdSourceInfo{}, &axis, true);
    axis.registerInterfaceOutputs(cmd);
    check(!isCmdFailure(values) && !isCmdFailure(cmd->init(dia::CmdSourceInfo{})), "extension move values and init");
    q.frame = std::make_unique<cmdtest::FrameDouble>(n, cmd);
    cmd->setFrame(q.frame.get());
    cmd->setCmdStateInBuffer();
    q.cmd.reset(cmd);
    return q;
  };
  constexpr int kCount = 1000;
  std::vector<Queued> a, b;
  for (int i = 0; i < kCount; ++i) {
    a.push_back(proxy(i + 1));
    b.push_back(builtIn(i + 1));
    if (a.back().cmd == nullptr) {
      motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
      return;
    }
  }
  bool preparedProxy = true;
  bool preparedBuiltIn = true;
  const Stats prepProxy =
      measure(20, kCount / 20, [&](int i) { preparedProxy &= a[i].cmd->prepare(0xFFFFFFFEu) == STS_OK; });
  const Stats prepBuiltIn =
      measure(20, kCount / 20, [&](int i) { preparedBuiltIn &= b[i].cmd->prepare(0xFFFFFFFEu) == STS_OK; });
  check(preparedProxy && preparedBuiltIn, "preparing the extension move and PosAbs");
  report("prepare extension move vs PosAbs", prepProxy, prepBuiltIn, 1.2);
  ICmd* p = a.front().cmd.get();
  ICmd* c = b.front().cmd.get();
  p->execute();
  c->execute();
  if (p->getState() != CmdState::ACTIVE || c->getState() != CmdState::ACTIVE) {
    std::printf("commands not active: extension %u, built-in %u\n", static_cast<unsigned>(p->getState()),
                static_cast<unsigned>(c->getState()));
    check(false, "activating the extension move and PosAbs");
  }
  bool ranProxy = true;
  bool ranBuiltIn = true;
  // Both commands move the one axis: each must have moved it on.
  const double start = axis.m_data.getIpoPos();
  const Stats execProxy = measure(50, 1000, [&](int) { ranProxy &= !isCmdFailure(p->execute()); });
  const double afterProxy = axis.m_data.getIpoPos();
  const Stats execBuiltIn = measure(50, 1000, [&](int) { ranBuiltIn &= !isCmdFailure(c->execute()); });
  check(ranProxy && ranBuiltIn && p->getState() == CmdState::ACTIVE && c->getState() == CmdState::ACTIVE,
        "cycles of the extension move and PosAbs");
  check(afterProxy > start && axis.m_data.getIpoPos() > 0.0, "moving the axis by the extension move and PosAbs");
  report("execute extension move vs PosAbs", execProxy, execBuiltIn, 1.2);
  for (auto& q : a) q.cmd->setFrame(nullptr);
  for (auto& q : b) q.cmd->setFrame(nullptr);
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}


// ---- one cycle of a buffered line on the zone interpolator ---------------------------

namespace jt = motion::core::joint_trafo;

// Three linear axes ax1 to ax3 under the Cartesian XYZ transformation set,
// with the kernel's command options, as the boot leaves them.
class CartesianKernel : public kernel_e2e::KinKernelFixture {
 public:
  CartesianKernel() {
    axisCount = 3;
    axisDir = 1;
  }
  void TestBody() override {}
  bool up() {
    fpSetUp();
    if (testing::Test::HasFailure()) return false;
    afterSetUp();
    if (testing::Test::HasFailure()) return false;
    enableUnfollowed();
    return !testing::Test::HasFailure();
  }
  void down() { fpTearDown(); }
  std::uint64_t line(double x) {
    kin::KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    r.targetPos[0] = x;
    r.targetPos[1] = 0.0;
    r.targetPos[2] = 0.0;
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(kin::CmdTargetCOS::PCS));
    r.lim = DynamicLimitsT{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
    const kin::KinCmdMoveDatum values(r);
    return addKin(kin::KinCmdType::MOVE_ABS, &values);
  }
  CmdState state(std::uint64_t id) { return kin->getCmdState(id); }
  ObjKin* kinematics() { return kin; }
  void oneCycle() { kinCycle(); }
  // The transformation of the set, made and initialised as the job makes it.
  std::unique_ptr<jt::IJointTrafo> trafo() {
    IAmCreatable* made = nullptr;
    if (env.factory()->createObj("Cartesian_XYZ", ObjFactoryType::JOINT_TRANSFORMATION, made) != 0x150000u) {
      return nullptr;
    }
    std::unique_ptr<jt::IJointTrafo> t(dynamic_cast<jt::IJointTrafo*>(made));
    jt::ParamValues p;
    p.axisAssignment = {{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}};
    if (t == nullptr || jt::isFailure(t->init(p))) return nullptr;
    return t;
  }

 protected:
  void configureKin() override {
    ASSERT_FALSE(isMotionFailure(motion::kinematics::ObjRegister::registerAllObj(env.factory())));
    cfg::MCSSet set;
    set.jntTrafo = "Cartesian_XYZ";
    set.axisAssignment = {{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}};
    ASSERT_EQ(kin->getKinCfg()->getMcsInterface()->addJntTrafoSet("cartesian", set), cfg::MCS_OK);
  }
  void afterSetUp() {
    // As the boot's consistency check does: the one set becomes the base set.
    ASSERT_FALSE(kin->checkConsistency()) << kin->getDiagnosis()->getDescription();
    IGenericCmdOptionFactory* f = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const CmdTypeID&, const std::string&, bool) { return STS_OK; }, f),
              STS_OK);
    options.reset(f);
    ASSERT_EQ(options->registerCoreCmdOpt(), STS_OK);
    ASSERT_EQ(kin->getCmdOptHandler()->init(options.get(), kin), STS_OK);
    ASSERT_EQ(kin->prepareForRunning(), kernel_e2e::OK) << kin->getDiagnosis()->getDescription();
  }
  // Axes powered, kinematics enabled, but the axes do not follow it: the
  // benchmark runs the active line's cycles without the kernel's cycle, and
  // following axes would see the kinematics jump when the kernel goes on.
  void enableUnfollowed() {
    for (ObjAxs* a : axes()) {
      axs::IAxsCmd* c = factory->getAllocatedNonBuffCmd(axs::AxsCmdType::AXS_CMD_POWER, a);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(c->toICmd()->setCmdValues(&powerOnValues, src, a, false), STS_OK);
      std::uint64_t id = 0;
      ASSERT_EQ(a->addCommand(src, c->toICmd(), id), kernel_e2e::OK) << a->getDiagnosis()->getDescription();
    }
    for (int i = 0; i < 50; ++i) kinCycle();
    const std::uint64_t ena = addKin(kin::KinCmdType::GROUP_ENA, nullptr);
    runKinUntilDone(ena, 50);
    ASSERT_EQ(kin->getCmdState(ena), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    ASSERT_TRUE(kin->isEnabled());
  }
  std::unique_ptr<IGenericCmdOptionFactory> options;
};

// The zone interpolator alone over a copy of a command's zones, prepared as
// the job prepares it, and driven as the job drives it.
class DirectLine {
 public:
  bool init(job::ZoneManager& from, const DynamicLimitsT& l, double length) {
    if (motion::core::job::TestAccess::size(from) == 0) return false;
    ipo::Zone whole = *from.getZoneOfCmd(0);
    whole.limits.wayEnd = from.getLastZoneOfCmd()->limits.wayEnd;
    whole.limits.dWay = whole.limits.wayEnd - whole.limits.wayStart;
    if (m_zones.init(nullptr, whole) == nullptr) return false;
    for (std::uint64_t i = 1; i < motion::core::job::TestAccess::size(from); ++i) {
      if (m_zones.splitZone(from.getZoneOfCmd(i)->limits.wayStart, m_zones.getLastZoneOfCmd()) == nullptr) return false;
    }
    for (std::uint64_t i = 0; i < motion::core::job::TestAccess::size(from); ++i) {
      ipo::Zone* z = m_zones.getZoneOfCmd(i);
      const ipo::Zone* src = from.getZoneOfCmd(i);
      z->limits = src->limits;
      z->limitTrajectory = src->limitTrajectory;
      z->connectionType = src->connectionType;
      z->phaseEndCond = src->phaseEndCond;
      z->additional = src->additional;
    }
    m_ipo.reset(getIpo(ipo::IPO_KIND_IVAJ));
    if (m_ipo == nullptr) return false;
    m_z = m_ipo->toIVAJ();
    m_z->setZoneManager(&m_zones);
    m_ipo->setStartVelocity(0.0);
    m_ipo->setEndVelocity(0.0);
    m_ipo->setActCmdVelocity(l.vel);
    m_ipo->setCmdMaxVelocity(l.vel);
    m_ipo->setCmdMaxAcceleration(l.acc);
    m_ipo->setCmdMaxDeceleration(l.dec);
    m_ipo->setCmdMaxJerkAcc(l.jerkAcc);
    m_ipo->setCmdMaxJerkDec(l.jerkDec);
    m_ipo->setTargetIpoDistance(length);
    if (isMotionFailure(m_ipo->prepare()) || isMotionFailure(m_z->calcPhaseEndCond())) return false;
    m_z->setStartData(0.0, 0.0, 0.0);
    way = vel = acc = jrk = 0.0;
    m_length = length;
    m_time = 0.0;
    return true;
  }
  // One cycle from x0 along X: the interpolator, then the transformation
  // backward; true when the command ended.
  bool step(double cycle, double x0, double dir, const jt::IJointTrafo& trafo) {
    double dt = cycle;
    const MotionResult r = m_z->executeIncr(dt, way, vel, acc, jrk, ipo::DONT_BRAKE);
    m_cart.pos.x() = x0 + dir * way;
    const jt::JntTrafoResult t = trafo.bwdTrafo(m_cart, m_joints, m_local, nullptr);
    failed |= isMotionFailure(r) || jt::isFailure(t);
    benchmark::DoNotOptimize(m_joints);
    return r != ipo::IVAJ_OK;
  }
  // The work the move itself asks for in one cycle, done directly: the
  // interpolator; the four additional values, the time to target from the
  // interpolator's estimate unless `timeToTarget` is false; the backward
  // transformation; the axis values with velocity, acceleration and jerk;
  // the flat form of the pose in the three coordinate systems (equal here:
  // no frames between them), all written to a kinematics' data.
  bool stepFloor(double cycle, double x0, double dir, const jt::IJointTrafo& trafo, data::IKinData& kd,
                 bool timeToTarget) {
    double dt = cycle;
    m_time += dt;
    const MotionResult r = m_z->executeIncr(dt, way, vel, acc, jrk, ipo::DONT_BRAKE);
    data::IpoKinAdditionalDataT add;
    add.distFromStart = way;
    add.distToTarget = std::max(0.0, m_length - way);
    add.timeFromStart = m_time;
    add.timeToTarget = timeToTarget ? std::max(0.0, m_ipo->getTotalTime()) : 0.0;
    kd.setIpoAdditionalData(add);
    m_cart.pos.x() = x0 + dir * way;
    const jt::JntTrafoResult t = trafo.bwdTrafo(m_cart, m_joints, m_local, nullptr);
    failed |= isMotionFailure(r) || jt::isFailure(t);
    kd.setIpoPos(m_joints.addAxes.data());
    kd.setIpoVel(vel);
    kd.setIpoAcc(acc);
    kd.setIpoJrk(jrk);
    job::KinBasicHelper::patchPose2(m_flat.data(), m_cart, PosCap::POS_3D, OriCap::NO_ORI,
                                       orientation::EulerConvention::XYZ_E, nullptr);
    kd.setIpoMcsPos(m_flat.data());
    kd.setIpoWcsPos(m_flat.data());
    kd.setIpoPcsPos(m_flat.data());
    return r != ipo::IVAJ_OK;
  }
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  bool failed = false;  // a step or a transformation failed

 private:
  double m_length = 0.0;
  double m_time = 0.0;
  job::PoseArray m_flat{};
  job::ZoneManager m_zones;
  std::unique_ptr<ipo::IIpo> m_ipo;
  ipo::IIpoIVAJ* m_z = nullptr;
  KinPose m_cart;
  KinPose m_joints;
  jt::CmdLocalData m_local;
};

void benchLineCycle() {
  constexpr int kBatch = 32;
  constexpr double kLength = 0.1;
  motion::commands::SysCfgItems sys;
  (void)sys.setItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ, true);
  motion::commands::ExtDepMgr::getInstance().setSysCfg(&sys);
  CartesianKernel k;
  std::unique_ptr<jt::IJointTrafo> trafo;
  if (!k.up() || (trafo = k.trafo()) == nullptr) {
    check(false, "line cycle: set-up");
    k.down();
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
    return;
  }
  ObjKin* kinematics = k.kinematics();
  const double cycle = kinematics->getCycleTime();
  std::vector<double> cmdNs;
  std::vector<double> baseNs;
  std::vector<double> floorNs;
  std::vector<double> floorNoTimeNs;
  const std::atomic<ErrLevel> errLevel{ErrLevel::UNDEFINED};
  data::KinData floorData(errLevel);
  data::KinData floorNoTimeData(errLevel);
  long allocs = 0;
  long cycles = 0;
  bool ran = true;  // every cycle of the line answered without failure
  bool same = true;
  bool sameAdd = true;
  std::size_t zones = 0;
  int lines = 0;
  // Lines there and back; the first one, unmeasured, checks that both sides
  // go the same way.
  // More lines for a profiler's run: LINE_CYCLE_LINES=600.
  const char* more = std::getenv("LINE_CYCLE_LINES");
  const int count = more != nullptr ? std::max(1, std::atoi(more)) : 9;
  for (int n = 0; n < count; ++n) {
    const double x0 = (n % 2 == 0) ? 0.0 : kLength;
    const double dir = (n % 2 == 0) ? 1.0 : -1.0;
    const std::uint64_t id = k.line(x0 + dir * kLength);
    for (int i = 0; i < 200 && id != 0 && k.state(id) != CmdState::ACTIVE; ++i) k.oneCycle();
    ICmdFrame* frame = kinematics->getActiveCommand();
    ICmd* cmd = frame != nullptr && frame->getId() == id ? frame->getCommand() : nullptr;
    auto* job = cmd != nullptr ? dynamic_cast<ipo::JobObjKinIVAJ*>(cmd->getJobObject(ipo::JobObjKinIVAJ::ID)) : nullptr;
    if (job == nullptr) {
      std::printf("line cycle: the line is not active on the zone interpolator job: %s\n",
                  kinematics->getDiagnosis()->getDescription().c_str());
      check(false, "line cycle: activation");
      break;
    }
    zones = motion::core::job::TestAccess::size(motion::core::job::TestAccess::zoneManager(*job));
    DirectLine base;
    DirectLine floor;
    DirectLine floorNoTime;
    if (!base.init(motion::core::job::TestAccess::zoneManager(*job), motion::core::job::TestAccess::getPublishedLimits(*job), kLength) ||
        !floor.init(motion::core::job::TestAccess::zoneManager(*job), motion::core::job::TestAccess::getPublishedLimits(*job), kLength) ||
        !floorNoTime.init(motion::core::job::TestAccess::zoneManager(*job), motion::core::job::TestAccess::getPublishedLimits(*job), kLength)) {
      check(false, "line cycle: preparing the interpolator alone");
      break;
    }
    // The line's first cycle ran when it became active.
    bool endB = base.step(cycle, x0, dir, *trafo);
    bool endF = floor.stepFloor(cycle, x0, dir, *trafo, floorData, true);
    bool endN = floorNoTime.stepFloor(cycle, x0, dir, *trafo, floorNoTimeData, false);
    bool endA = false;
    if (n == 0) {
      // The direct work publishes what the job publishes, time to target
      // included.
      while (!endA && !endB) {
        const double mine[4] = {motion::core::job::TestAccess::getInterpolatedLength(*job), motion::core::job::TestAccess::getIpoKinVel(*job), motion::core::job::TestAccess::getIpoKinAcc(*job),
                                motion::core::job::TestAccess::getIpoKinJrk(*job)};
        const double theirs[4] = {base.way, base.vel, base.acc, base.jrk};
        same = same && std::memcmp(mine, theirs, sizeof mine) == 0;
        const data::IpoKinAdditionalDataT a = kinematics->getData()->getIpoAdditionalData();
        const data::IpoKinAdditionalDataT b = floorData.getIpoAdditionalData();
        sameAdd = sameAdd && std::memcmp(&a, &b, sizeof a) == 0;
        kinematics->setRemainingCycleTime(cycle);
        ran &= !isCmdFailure(cmd->execute());
        endA = k.state(id) != CmdState::ACTIVE;
        endB = base.step(cycle, x0, dir, *trafo);
        endF = floor.stepFloor(cycle, x0, dir, *trafo, floorData, true);
        endN = floorNoTime.stepFloor(cycle, x0, dir, *trafo, floorNoTimeData, false);
      }
      same = same && endA && endB && endF && endN;
    }
    while (!endA && !endB && !endF && !endN) {
      const long before = testing_support::allocationCount();
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch && !endA; ++i) {
        kinematics->setRemainingCycleTime(cycle);
        ran &= !isCmdFailure(cmd->execute());
        endA = frame->getCmdState() != CmdState::ACTIVE;
      }
      const auto t1 = std::chrono::steady_clock::now();
      allocs += testing_support::allocationCount() - before;
      for (int i = 0; i < kBatch && !endB; ++i) endB = base.step(cycle, x0, dir, *trafo);
      const auto t2 = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch && !endF; ++i) endF = floor.stepFloor(cycle, x0, dir, *trafo, floorData, true);
      const auto t3 = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch && !endN; ++i) {
        endN = floorNoTime.stepFloor(cycle, x0, dir, *trafo, floorNoTimeData, false);
      }
      const auto t4 = std::chrono::steady_clock::now();
      cycles += kBatch;
      if (!endA && !endB && !endF && !endN) {
        cmdNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
        baseNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
        floorNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count() / kBatch);
        floorNoTimeNs.push_back(std::chrono::duration<double, std::nano>(t4 - t3).count() / kBatch);
      }
    }
    // The kernel takes the ended line over; the axes follow to its end.
    for (int i = 0; i < 3000 && k.state(id) != CmdState::DONE; ++i) k.oneCycle();
    for (int i = 0; i < 20; ++i) k.oneCycle();
    if (k.state(id) != CmdState::DONE || kinematics->getErrLevel()->load() != ErrLevel::UNDEFINED) {
      std::printf("line cycle: line %d did not end cleanly: %s\n", n, kinematics->getDiagnosis()->getDescription().c_str());
      check(false, "line cycle: the line's end");
      break;
    }
    check(ran && !base.failed && !floor.failed && !floorNoTime.failed, "line cycle: a measured step");
    ++lines;
  }
  k.down();
  motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
  if (cmdNs.empty()) {
    check(false, "line cycle: measuring a whole batch");
    return;
  }
  auto stats = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return Stats{v.front(), v[v.size() / 2]};
  };
  const Stats c = stats(cmdNs);
  const Stats b = stats(baseNs);
  const Stats f = stats(floorNs);
  const Stats fn = stats(floorNoTimeNs);
  std::printf("%-40s %s bit for bit over the first line (%zu zones, %d lines)\n", "line: same way as the job",
              same ? "yes" : "NO", zones, lines);
  std::printf("%-40s %s bit for bit over the first line\n", "line: direct work publishes as the job",
              sameAdd ? "yes" : "NO");
  report("MoveAbs cycle vs executeIncr + bwdTrafo", c, b, 2.0);
  // The floor: what the move's own work costs without jobs, lists and
  // commands; where it misses the goal, no command layer can meet it.
  report("direct work vs executeIncr + bwdTrafo", f, b, 2.0);
  report("direct work w/o time to target vs same", fn, b, 2.0);
  report("MoveAbs cycle vs direct work", c, f, 0.0);
  std::printf("%-40s slowest batch %.1f ns per cycle (alone %.1f ns), %zu batches of %d\n", "MoveAbs cycle",
              cmdNs.back(), baseNs.back(), cmdNs.size(), kBatch);
  std::printf("%-40s %.3f allocations per cycle %s\n", "MoveAbs cycle allocations",
              cycles > 0 ? static_cast<double>(allocs) / static_cast<double>(cycles) : 0.0,
              g_failed ? "(void)" : allocs == 0 ? "(goal met)" : "(goal MISSED)");
}

void BM_KinCommandsAndExtensions(benchmark::State& state) {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  g_failed = false;
  for (auto _ : state) {
    benchDummy();
    benchOptions();
    benchProxy();
  }
  if (g_failed) state.SkipWithError("a step failed");
}
BENCHMARK(BM_KinCommandsAndExtensions)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LineCycle(benchmark::State& state) {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  g_failed = false;
  for (auto _ : state) {
    benchLineCycle();
  }
  if (g_failed) state.SkipWithError("a step failed");
}
BENCHMARK(BM_LineCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
