// Kinematics commands, options and extension commands next to their
// baselines, in one run:
//  - KinCmdDummy::execute on a kinematics of six axes next to copying its
//    16-value pose once; goal within 3x, no allocation per cycle;
//  - the option handler's addToCommand with the seven path options active
//    (with the command's init) next to the same command's init without
//    options; the cost per option;
//  - a generic extension axis command running a position move (proxy plus
//    behaviour object) next to the built-in PosAbs with the same target, in
//    preparation and per cycle; goal within 1.2x.
// Each line prints both sides (min and median of batches), the ratio and
// whether the goal was met.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/generic_cmd_factory.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"
#include "motion/core/debug_trace.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "testing/alloc_counter.h"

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

void report(const char* what, Stats cmd, Stats base, double goal) {
  const double ratio = cmd.median / base.median;
  std::printf("%-40s cmd min %9.1f ns median %9.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %6.2f",
              what, cmd.min, cmd.median, base.min, base.median, ratio);
  if (goal > 0.0) {
    std::printf(" (goal %.1fx) %s\n", goal, ratio <= goal ? "met" : "MISSED");
  } else {
    std::printf("\n");
  }
}

// ---- the dummy ------------------------------------------------------------------

void benchDummy() {
  cmdtest::KinJobEnv env;
  cmdtest::KinDouble kin;
  for (int i = 0; i < 6; ++i) kin.slaves[i] = {"ax" + std::to_string(i), true};
  std::array<double, 16> ipo{};
  for (int i = 0; i < 6; ++i) ipo[i] = 0.1 * i;
  kin.setIpoPos(ipo);
  kin::KinCmdDummy dummy;
  kin.registerInterfaceOutputs(&dummy);
  dummy.init(kin);
  cmdtest::FrameDouble frame(1, &dummy);
  dummy.setFrame(&frame);
  std::uint64_t tick = 0;
  const long before = testing_support::allocationCount();
  for (int i = 0; i < 10000; ++i) {
    kin.tick = ++tick;
    frame.forceState(CmdState::ACTIVE);
    benchmark::DoNotOptimize(dummy.execute());
  }
  const long allocated = testing_support::allocationCount() - before;
  const Stats cmd = measure(50, 1000, [&](int) {
    kin.tick = ++tick;
    frame.forceState(CmdState::ACTIVE);
    benchmark::DoNotOptimize(dummy.execute());
  });
  KinPose pose;
  const Stats base = measure(50, 1000, [&](int) {
    pose.addAxes = kin.getIpoPos();
    benchmark::DoNotOptimize(pose);
  });
  report("KinCmdDummy::execute vs pose copy", cmd, base, 3.0);
  std::printf("%-40s %ld allocations in 10000 cycles %s\n", "dummy allocations", allocated,
              allocated == 0 ? "(goal met)" : "(goal MISSED)");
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
  for (const char* name : names) {
    ICmdOption* option = nullptr;
    std::string error;
    if (factory->createCmdOption(CmdTypeID{ObjectType::Kinematics, name}, option, error) != STS_OK) continue;
    option->setDuration(CmdOptPermType::PermOn);
    option->createActivationString();
    if (handler.insertOption(name, option) != STS_OK) std::printf("option %s not inserted\n", name);
  }
  CmdOptHandler empty;
  empty.init(factory.get(), &kin);
  auto run = [&](CmdOptHandler& h) {
    MoveCmd cmd;
    kin.registerInterfaceOutputs(&cmd);
    h.addToCommand(&cmd);
    benchmark::DoNotOptimize(cmd.init(dia::CmdSourceInfo{}));
  };
  MoveCmd probe;
  kin.registerInterfaceOutputs(&probe);
  handler.addToCommand(&probe);
  const std::size_t jobs = probe.getJobObjectVec().size();
  const Stats with = measure(20, 100, [&](int) { run(handler); });
  const Stats without = measure(20, 100, [&](int) { run(empty); });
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
class VajJob : public job::JobObjectBase {
 public:
  VajJob* createNew() const override { return new VajJob(); }
  const char* getID() const override { return axs::JOB_OBJ_IPO_AXS; }
  MotionResult registerOutputs(job::IJobDataHandler* h) override {
    const job::IJobSection* s = &job::SectionNameList::g_execDynamics;
    h->registerPublish(pos.dataId(), s, "VajJob", &pos);
    h->registerPublish(vel.dataId(), s, "VajJob", &vel);
    h->registerPublish(acc.dataId(), s, "VajJob", &acc);
    h->registerPublish(jrk.dataId(), s, "VajJob", &jrk);
    return 0;
  }
  MotionResult registerInputs(job::IJobDataHandler* h) override {
    job::readJobData(*h, job::SectionNameList::g_execDynamics, job::SECTION_MATCH_EARLIER, "VajJob", m_distance);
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
            m_ipo.execute(m_time, &p, &v, &a, &j);
            pos.set(p);
            vel.set(v);
            acc.set(a);
            jrk.set(j);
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
  double m_time = 0.0;
};

// The extension's behaviour: the target distance for the job, the
// interpolated values into the axis each cycle by the job's data.
class ExtPosition : public CmdGeneric<ObjectType::Axis> {
 public:
  ExtPosition() : CmdGeneric("ExtPosAbs") {}
  const std::vector<std::string>& getJobNames() const override {
    static const std::vector<std::string> names{axs::JOB_OBJ_IPO_AXS};
    return names;
  }
  CmdResult onRegisterJobListsInputs(job::IJobDataHandler& h) override {
    return h.registerPublish(m_distance.dataId(), &job::SectionNameList::g_preExec, "ExtPosition", &m_distance);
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
                           nullptr, 1, {}, schema, "", "") != STS_OK) {
    std::printf("extension command not registered\n");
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
    cmd->setCmdValues(&datum, dia::CmdSourceInfo{}, &axis, true);
    axis.registerInterfaceOutputs(cmd.get());
    cmd->init(dia::CmdSourceInfo{});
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
    factory->createCmd(id, &axis, true, cmd, error);
    cmd->setCmdValues(nullptr, dia::CmdSourceInfo{}, &axis, true);
    axis.registerInterfaceOutputs(cmd);
    cmd->init(dia::CmdSourceInfo{});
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
  }
  const Stats prepProxy = measure(20, kCount / 20, [&](int i) { benchmark::DoNotOptimize(a[i].cmd->prepare(0xFFFFFFFEu)); });
  const Stats prepBuiltIn = measure(20, kCount / 20, [&](int i) { benchmark::DoNotOptimize(b[i].cmd->prepare(0xFFFFFFFEu)); });
  report("prepare extension move vs PosAbs", prepProxy, prepBuiltIn, 1.2);
  ICmd* p = a.front().cmd.get();
  ICmd* c = b.front().cmd.get();
  p->execute();
  c->execute();
  if (p->getState() != CmdState::ACTIVE || c->getState() != CmdState::ACTIVE) {
    std::printf("commands not active: extension %u, built-in %u\n", static_cast<unsigned>(p->getState()),
                static_cast<unsigned>(c->getState()));
  }
  const Stats execProxy = measure(50, 1000, [&](int) { benchmark::DoNotOptimize(p->execute()); });
  const Stats execBuiltIn = measure(50, 1000, [&](int) { benchmark::DoNotOptimize(c->execute()); });
  report("execute extension move vs PosAbs", execProxy, execBuiltIn, 1.2);
  for (auto& q : a) q.cmd->setFrame(nullptr);
  for (auto& q : b) q.cmd->setFrame(nullptr);
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

void BM_KinCommandsAndExtensions(benchmark::State& state) {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  for (auto _ : state) {
    benchDummy();
    benchOptions();
    benchProxy();
  }
}
BENCHMARK(BM_KinCommandsAndExtensions)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
