// The probe command per cycle against the drive read it is built on, in one
// run: the probe's additionalExecute while it measures (a new edge latched
// every cycle) next to one getProbeActualValuesRT call of the drive's probe
// table. Both sides are printed (min and median of batches) with the ratio;
// the allocations per cycle are counted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "axis_fixture.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/debug_trace.h"
#include "testing/alloc_counter.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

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

void report(const char* what, Stats cmd, Stats base) {
  std::printf("%-40s cmd min %9.1f ns median %9.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %5.2f\n", what,
              cmd.min, cmd.median, base.min, base.median, cmd.median / base.median);
}

// The drive's probe unit: configuration calls succeed at once; each read
// finds one more positive edge latched.
struct ProbeUnit {
  comm::axisprofile::ProbeActualValues values{};
  comm::axisprofile::IAxisProfileProbeC table{};
  comm::axisprofile::IAxisProfileC profile{};

  ProbeUnit() {
    table.handle = this;
    table.probeStatusCtrl = [](void*, std::int32_t, bool) -> comm::axisprofile::AxisProfileResultC { return 0; };
    table.probeBaseConfig = [](void*, std::int32_t, comm::axisprofile::ProbeBaseConfig,
                               bool) -> comm::axisprofile::AxisProfileResultC { return 0; };
    table.probeExtConfig = [](void*, std::int32_t, comm::axisprofile::ProbeExtConfig,
                              bool) -> comm::axisprofile::AxisProfileResultC { return 0; };
    table.getProbeActualValuesRT = [](void* h, std::int32_t,
                                      comm::axisprofile::ProbeActualValues* v) -> comm::axisprofile::AxisProfileResultC {
      auto* self = static_cast<ProbeUnit*>(h);
      self->values.positiveLatchCount += 1;
      self->values.positiveEdgeValue += 1e-6;
      *v = self->values;
      return 0;
    };
    profile.handle = this;
    profile.getProbeInterfaceC = [](void* h) -> const comm::axisprofile::IAxisProfileProbeC* {
      return &static_cast<ProbeUnit*>(h)->table;
    };
  }
};

// The probe unit is reached through the axis' drive adapter's profile table.
class ProbeAxis : public cmdtest::DriveAxis {
 public:
  ProbeAxis() { profileTable = &unit.profile; }
  ProbeUnit unit;
};

// False when a step failed; the run then gives no figure.
bool runAll() {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  cmdtest::JobEnv env;
  dia::CmdSourceInfo src{};
  ProbeAxis axis;
  AxsCmdProbe cmd(nullptr);  // no trigger source: no manager needed
  AxsCmdProbeDataT r;
  r.probeIndex = probe::probe1;
  r.probeData.measuringSignal = probe::encoder1;
  r.probeData.measuringType = probe::continuous;
  r.probeData.evaluateEdge = probe::posEdge;
  AxsCmdProbeDatum datum(r);
  if (cmd.setCmdValues(&datum, src, &axis, true) != STS_OK) {
    std::printf("probe request refused: %s\n", axis.m_dia.getDescription().c_str());
    return false;
  }
  axis.registerInterfaceOutputs(&cmd);
  if (isCmdFailure(cmd.init(src))) {
    std::printf("probe init failed\n");
    return false;
  }
  cmdtest::FrameDouble frame(1, &cmd);
  cmd.setFrame(&frame);
  cmd.onCmdActivate();
  // Through the configuration steps into measuring.
  data::ActualProbeValueT v;
  for (int i = 0; i < 20; ++i) {
    cmd.additionalExecute();
    if (axis.m_data.getProbeValue(probe::probe1)->getValue(v) && v.info[4] == probe::active) break;
  }
  if (v.info[4] != probe::active) {
    std::printf("probe did not reach measuring (status %u)\n", v.info[4]);
    cmd.setFrame(nullptr);
    return false;
  }
  bool ran = true;
  const long before = testing_support::allocationCount();
  for (int i = 0; i < 10000; ++i) ran &= !isCmdFailure(cmd.additionalExecute());
  const long allocated = testing_support::allocationCount() - before;
  const Stats exec = measure(50, 1000, [&](int) { ran &= !isCmdFailure(cmd.additionalExecute()); });
  comm::axisprofile::ProbeActualValues read{};
  bool readOk = true;
  const Stats base = measure(50, 1000, [&](int) {
    readOk &= axis.unit.table.getProbeActualValuesRT(axis.unit.table.handle, 0, &read) == 0;
    benchmark::DoNotOptimize(read);
  });
  const bool measuring = axis.m_data.getProbeValue(probe::probe1)->getValue(v) && v.info[4] == probe::active;
  cmd.setFrame(nullptr);
  if (!ran || !readOk || !measuring) {
    std::printf("probe: a cycle or a drive read failed, or the probe left measuring: the run is void\n");
    return false;
  }
  report("probe additionalExecute vs drive read", exec, base);
  std::printf("%-40s %ld allocations in 10000 cycles; %u edges measured\n", "probe allocations", allocated, v.info[1]);
  return true;
}

void BM_ProbeCommand(benchmark::State& state) {
  for (auto _ : state) {
    if (!runAll()) state.SkipWithError("a step failed");
  }
}
BENCHMARK(BM_ProbeCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
