// Kinematics moves and unit conversion next to their baselines, in one run:
//  - UnitHelperObject::kinPosFromSI of 16 coordinates (kinematics units,
//    given units, and with three axes of their own units, found by name
//    on every call, with NaN markers) next to 16 divisions by the same
//    factors, the conversion's own rule; goal within 3x for given units;
//    and next to 16
//    multiplications by the inverse factors (the baseline the goal names:
//    faster, but a quotient is not always the product with the rounded
//    inverse, so the conversion keeps dividing); kinPosToSI next to 16
//    multiplications by the factors, its own rule;
//  - one execution cycle of a buffered linear move (its execution list with
//    a stand-in interpolator job writing a pose, the 16 values written into
//    the kinematics) next to writing the same pose and path values directly;
//    the command layer's share; no allocation per cycle. The job library
//    has no zone-based kinematics interpolator job yet, so the cycle is not
//    measured next to that interpolator.
// Each line prints both sides (min and median of batches, the conversions
// timed batch by batch in turn with their baseline), the ratio and whether
// the goal was met.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"
#include "testing/alloc_counter.h"
#include "void_run.h"

using namespace motion::core;
using namespace motion::core::cmd;

namespace {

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

// The command side and its baseline batch by batch in turn: a change of
// the machine's load weighs on both alike.
template <typename Cmd, typename Base>
std::pair<Stats, Stats> measureInTurn(int batches, int n, Cmd cmd, Base base) {
  std::vector<double> a;
  std::vector<double> b;
  a.reserve(batches);
  b.reserve(batches);
  for (int k = 0; k < batches; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) cmd(k * n + i);
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) base(k * n + i);
    const auto t2 = std::chrono::steady_clock::now();
    a.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
    b.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / n);
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return {{a.front(), a[a.size() / 2]}, {b.front(), b[b.size() / 2]}};
}

// A failed step (set-up, activation, a measured call) voids every verdict
// from there on, and the benchmark reports an error.
using bench::check;
using bench::g_failed;
using bench::verdict;

void report(const char* what, Stats cmd, Stats base, double goal) {
  const double ratio = cmd.median / base.median;
  std::printf("%-44s cmd min %9.1f ns median %9.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %6.2f",
              what, cmd.min, cmd.median, base.min, base.median, ratio);
  if (goal > 0.0) {
    std::printf(" (goal %.1fx) %s\n", goal, verdict(ratio <= goal));
  } else {
    std::printf("\n");
  }
}

// ---- unit conversion of a kinematics position ---------------------------------

// Two object managers holding the same axes; every call looks its axes up
// by name in either.
class AnnouncingObjects : public cmdtest::ObjectManagerDouble {};

void benchUnits() {
  cmdtest::KinDouble kin;
  AnnouncingObjects objects;
  cmdtest::ObjectManagerDouble byName;
  std::vector<std::unique_ptr<cmdtest::AxisDouble>> axes;
  for (int i = 0; i < 3; ++i) {
    auto axis = std::make_unique<cmdtest::AxisDouble>();
    axis->m_cfg.getUnitCfg()->init(UNIT_OBJ_LINEAR);
    axis->m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_IN);
    const std::string name = "ax" + std::to_string(i);
    kin.m_cfg.addKinAxs(name, static_cast<cfg::KinAxsMeaning>(i), 0);
    objects.objects[name] = axis.get();
    byName.objects[name] = axis.get();
    axes.push_back(std::move(axis));
  }
  // The values of both sides in one block: no two of them lie a multiple of
  // 4 KiB apart, where a load would wait for an unrelated store, as stack
  // arrays may by chance.
  struct alignas(64) Values {
    std::array<double, 16> in{}, out{}, factors{}, inverse{}, user{}, marked{};
  };
  const auto values = std::make_unique<Values>();
  std::array<double, 16>& in = values->in;
  for (int i = 0; i < 16; ++i) in[i] = 0.001 * (i + 1);
  std::array<double, 16>& out = values->out;
  std::string error;
  Unit units[16];
  check(UnitHelperObject::getKinPosUnits(kin.m_cfg, &objects, units, true, error), "kinematics position units");
  std::array<double, 16>& factors = values->factors;
  bool found = true;
  for (int i = 0; i < 16; ++i) {
    double f = 1.0;
    found &= UnitHelper::findFactor(units[i], f);
    factors[i] = f;
  }
  check(found, "unit factors");
  const auto divide = [&](int) {
    for (int i = 0; i < 16; ++i) out[i] = in[i] / factors[i];
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  };
  // The same scaling as multiplications by the inverse factors: faster, but
  // not the conversion's rule (a quotient is not always the product with the
  // rounded inverse), so it is printed beside the division baseline.
  std::array<double, 16>& inverse = values->inverse;
  for (int i = 0; i < 16; ++i) inverse[i] = 1.0 / factors[i];
  const auto multiply = [&](int) {
    for (int i = 0; i < 16; ++i) out[i] = in[i] * inverse[i];
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  };
  const auto noAxes = [&](int) {
    return UnitHelperObject::kinPosFromSI(kin.m_cfg, &objects, in.data(), out.data(), false,
                                          error, nullptr);
  };
  const auto given = [&](int) {
    return UnitHelperObject::kinPosFromSI(kin.m_cfg, &objects, in.data(), out.data(), true, units,
                                          error, nullptr);
  };
  const auto withAxes = [&](int) {
    return UnitHelperObject::kinPosFromSI(kin.m_cfg, &objects, in.data(), out.data(), true,
                                          error, nullptr);
  };
  const auto lookedUp = [&](int) {
    return UnitHelperObject::kinPosFromSI(kin.m_cfg, &byName, in.data(), out.data(), true,
                                          error, nullptr);
  };
  const auto readEveryCall = [&](int) {
    return UnitHelperObject::kinPosFromSI(kin.m_cfg, &byName, in.data(), out.data(), false,
                                          error, nullptr);
  };
  std::array<double, 16>& user = values->user;
  for (int i = 0; i < 16; ++i) user[i] = in[i] / factors[i];
  const auto toSI = [&](int) {
    return UnitHelperObject::kinPosToSI(kin.m_cfg, &objects, user.data(), out.data(), true,
                                          error, nullptr);
  };
  const auto multiplyFactors = [&](int) {
    for (int i = 0; i < 16; ++i) out[i] = user[i] * factors[i];
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  };
  // Unused coordinates carry NaN markers in a real position.
  std::array<double, 16>& marked = values->marked;
  marked = in;
  for (int i = 6; i < 16; ++i) marked[i] = std::nan("");
  const auto markers = [&](int) {
    return UnitHelperObject::kinPosFromSI(kin.m_cfg, &objects, marked.data(), out.data(), true,
                                          error, nullptr);
  };
  // The conversion answers whether it succeeded: once before the timing,
  // then once more after it (its inputs do not change between calls).
  const auto pair = [&](const char* what, auto cmd, auto base, double goal) {
    check(cmd(0), what);
    const auto [c, b] = measureInTurn(50, 2000, cmd, base);
    check(cmd(0), what);
    report(what, c, b, goal);
  };
  pair("kinPosFromSI, kinematics units", noAxes, divide, 3.0);
  pair("kinPosFromSI, units given", given, divide, 3.0);
  pair("kinPosFromSI, three axes", withAxes, divide, 0.0);
  pair("kinPosFromSI, three axes, ten NaN markers", markers, divide, 3.0);
  // The units read from the configuration on every call, without a goal.
  pair("kinPosFromSI, kinematics units, every call", readEveryCall, divide, 0.0);
  pair("kinPosFromSI, kinematics units vs 16 mult.", noAxes, multiply, 3.0);
  pair("kinPosFromSI, three axes vs 16 mult.", withAxes, multiply, 0.0);
  pair("kinPosFromSI, NaN markers vs 16 mult.", markers, multiply, 3.0);
  pair("kinPosToSI, three axes vs 16 mult.", toSI, multiplyFactors, 0.0);
  pair("kinPosFromSI, three axes looked up by name", lookedUp, divide, 0.0);
}

// ---- one cycle of a linear move ------------------------------------------------

// The interpolator stand-in: publishes the outputs the move reads and moves
// x a little each cycle, never finishing.
class IpoStandIn : public job::JobObjectBase {
 public:
  explicit IpoStandIn(std::string id) : m_id(std::move(id)) {}
  IpoStandIn* createNew() const override { return new IpoStandIn(m_id); }
  const char* getID() const override { return m_id.c_str(); }
  bool copyToInsertCmd() const override { return false; }
  MotionResult registerOutputs(job::IJobDataHandler* h) override {
    if (m_id != kin::JOB_IPO_KIN) return 0;
    const job::IJobSection* s = &job::SectionNameList::g_cmdData;
    h->registerPublish(job::IpoKinPosDatum::getMyID(), s, "bench", &m_pos);
    h->registerPublish(job::IpoKinVelDatum::getMyID(), s, "bench", &m_vel);
    h->registerPublish(job::IpoKinAccDatum::getMyID(), s, "bench", &m_acc);
    h->registerPublish(job::IpoKinJrkDatum::getMyID(), s, "bench", &m_jrk);
    h->registerPublish(job::JointTrafoCapabilitiesDatum::getMyID(), s, "bench", &m_caps);
    h->registerPublish(job::KinematicsPosDatum::getMyID(), s, "bench", &m_kinPos);
    return 0;
  }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    if (m_id != kin::JOB_IPO_KIN || type != job::JOBLIST_EXECUTION) return job::JOB_E_NO_JOBS_FOR_LIST;
    list->addJob(
        [this]() -> job::JobResult {
          m_pos.getRef().addAxes[0] += 1e-6;
          m_vel.set(0.001);
          return job::JOB_OK;
        },
        "bench::ipo", job::SectionNameList::g_execFinal.id);
    return 0;
  }
  job::JobNamedType<KinPose, IpoKinPos___t> m_pos;
  job::JobNamedType<double, IpoKinVel___t> m_vel{0.0};
  job::JobNamedType<double, IpoKinAcc___t> m_acc{0.0};
  job::JobNamedType<double, IpoKinJrk___t> m_jrk{0.0};
  job::JointTrafoCapabilitiesDatum m_caps;
  job::KinematicsPosDatum m_kinPos;

 private:
  std::string m_id;
};

void benchMoveCycle() {
  cmdtest::KinJobEnv env;
  for (const char* name : {kin::JOB_GEO_LINEAR_POS, kin::JOB_GEO_LINEAR_ADD_AXES, kin::JOB_GEO_SLERP_ORI,
                           kin::JOB_GEO_BASE_PCS, kin::JOB_KIN_SINGULARITY, kin::JOB_IPO_KIN, kin::JOB_KIN_COMMON,
                           kin::JOB_RAW_IPO, kin::JOB_COS_POS}) {
    std::unique_ptr<IAmCreatable> proto = std::make_unique<IpoStandIn>(name);
    env.factory()->registerObj(proto, ObjFactoryType::JOB_OBJECT);
  }
  cmdtest::KinDouble kin;
  cfg::KinLimPathT lim = kin.m_cfg.getPathLim();
  lim.vel = 1.0;
  lim.acc = lim.dec = 10.0;
  kin.m_cfg.setPathLim(lim);
  kin::KinCmdMoveDataT r;
  r.targetPos[0] = 0.1;
  r.lim = DynamicLimitsT{1.0, 10.0, 10.0, 0, 0, 0, 0};
  const kin::KinCmdMoveDatum record(r);
  kin::KinCmdMove move(kin::KinCmdType::MOVE_ABS, true);
  const CmdResult values = move.setCmdValues(&record, dia::CmdSourceInfo{}, &kin, true);
  kin.registerInterfaceOutputs(&move);
  if (!check(!isCmdFailure(values) && move.init(dia::CmdSourceInfo{}) == STS_OK, "linear move: values and init")) {
    return;
  }
  kin.setKinState(1);
  cmdtest::FrameDouble frame(1, &move);
  move.setFrame(&frame);
  frame.forceState(CmdState::PREPARED);
  const CmdResult activated = move.execute();  // activation
  check(!isCmdFailure(activated) && move.getState() == CmdState::ACTIVE, "linear move: activation");
  bool ran = true;
  const long before = testing_support::allocationCount();
  for (int i = 0; i < 10000; ++i) ran &= !isCmdFailure(move.execute());
  const long allocated = testing_support::allocationCount() - before;
  const Stats cmd = measure(50, 2000, [&](int) { ran &= !isCmdFailure(move.execute()); });
  check(ran && move.getState() == CmdState::ACTIVE, "linear move: cycles");
  KinPose pose;
  data::IKinData* data = kin.getData();
  const Stats base = measure(50, 2000, [&](int i) {
    pose.addAxes[0] = 1e-6 * i;
    data->setIpoPos(pose.addAxes.data());
    data->setIpoVel(0.001);
    data->setIpoAcc(0.0);
    data->setIpoJrk(0.0);
  });
  report("linear move cycle vs writing the values", cmd, base, 0.0);
  std::printf("%-44s %ld allocations in 10000 cycles %s\n", "linear move allocations", allocated,
              g_failed ? "(void)" : allocated == 0 ? "(goal met)" : "(goal MISSED)");
  move.setFrame(nullptr);
}

void BM_KinMovesAndUnits(benchmark::State& state) {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  for (auto _ : state) {
    benchUnits();
    benchMoveCycle();
  }
  if (g_failed) state.SkipWithError("a step failed");
}
BENCHMARK(BM_KinMovesAndUnits)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
