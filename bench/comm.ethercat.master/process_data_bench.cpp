// The process-data path of one instance per cycle: the stack's input write
// request (the bundle copies its master status and working-counter sections),
// the copy of 16 drives' inputs, the release, then the output read request
// and release; next to a plain memcpy of the same bytes between two buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "cem_test_support.h"
#include "ethercat_master/ethercat_master.h"
#include "features/data_layer/rt/data_layer_rt_inst.h"
#include "features/settings_files/ethercat_ini.h"
#include "testing/alloc_counter.h"

namespace {

using namespace cem_test;

// Brings up one simulated master with 16 drives and times its cycle callbacks, first as registered
// benchmarks and then in main's own check against the goals. One Rig, built on the first call of
// rig(), serves both benchmarks and main, so the path and the baseline work from the same image
// sizes. Its constructor reports failure only by leaving ok false; BM_ProcessDataPath and main
// test that before cycle(), since rt stays null until configuration is through. The printed
// verdicts come from sample() and an allocation count, not from the framework's figures.
struct Rig {
  // Declared first and so destroyed last: the paths under it are used by the persistence stub and
  // the data layer.
  TempDir dir;
  std::unique_ptr<PersistenceStub> persistence;
  DiagnosisStub diagnosis;
  SystemHandlerStub systemHandler;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<MemoryFactory> memory;
  std::unique_ptr<ecat_segment::Segment> segment;
  DataLayerRtInst* rt = nullptr;
  uint32_t inSize = 0, outSize = 0, diagSize = 0;
  // Source of the input copy, inSize bytes long once configured, so cycle() fills the input image
  // exactly.
  std::vector<uint8_t> stage;
  bool ok = false;

  Rig() {
    installNodeBuilders();
    // The pauses and attempts are set to zero before u32CEM_Init and u32CEM_Start, so they are in
    // force for the whole bring-up.
    cemTimings().cyclicStartPauseMs = 0;
    cemTimings().configPauseBeforeMs = 0;
    cemTimings().configPauseAfterMs = 0;
    cemTimings().nicSyncAttempts = 0;
    const std::string root = (dir.path() / "active").string() + "/";
    fs::create_directories(dir.path() / "snap");
    fs::create_directories(root);
    setenv("SNAP_DATA", (dir.path() / "snap").c_str(), 1);
    persistence = std::make_unique<PersistenceStub>(root);
    system = std::make_unique<comm::datalayer::DatalayerSystem>((dir.path() / "dl").string(), fastOptions());
    system->start(true);
    memory = std::make_unique<MemoryFactory>(system->factory());
    const auto desc = ecat_segment::makeCia402Segment(16);
    segment = std::make_unique<ecat_segment::Segment>(desc);
    // The simulated segment sits on the port name that link.acPort carries below, and is attached
    // before the master starts. The simulation gets a raw pointer; Rig keeps the ownership.
    ecmSimAttach("lo", &simProcess, segment.get());
    u32CEM_SetDataLayerFactory(memory.get());
    u32CEM_SetPersistenceHelper(persistence->table());
    u32CEM_SetDiagnosisRegistration4(&diagnosis);
    u32CEM_SetSystemStateHandler(&systemHandler);
    // An early return still leaves a constructed Rig, so the destructor runs and undoes a partial
    // bring-up.
    if (cemFailed(u32CEM_Init()) || cemFailed(u32CEM_Start())) return;
    rCEM_LINK_LAYER_CONFIG_INFO link{};
    std::strcpy(link.acPort, "lo");
    rCEM_TASK_DEFAULT_CONFIG task;
    std::string address;
    if (cemFailed(u32CEM_CreateInstanceFromDataLayer("m1", &link, address, &task))) return;
    EthercatMaster* m = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances["m1"];
    const uint8_t* data = nullptr;
    size_t size = 0;
    xResourceManager::poGetInstance()->u32GetResourcePointerByName("DEFAULT_ETHERCAT_INI", &data, &size);
    std::vector<uint8_t> ini(data, data + size);
    // Generated from the same description as the simulated segment, so the configuration and the
    // answering drives agree.
    const std::string eniText = ecat_segment::generateEni(desc);
    std::vector<uint8_t> eni(eniText.begin(), eniText.end());
    if (cemFailed(m->u32SetConfig(ini, eni))) return;
    rt = EthercatMasterParts::dataLayerRt(m);
    u32ECM_GetProcessDataSize(0, &outSize, &inSize);
    u32ECM_GetDiagnosisImageSize(0, &diagSize);
    stage.assign(inSize, 0x5A);
    ok = true;
  }
  // The master goes down first, while the port, the data layer and the stubs it was given still
  // exist; the members are destroyed only after this body.
  ~Rig() {
    u32CEM_Stop();
    u32CEM_DeInit();
    ecmSimDetach("lo");
    system->stop(false);
  }

  // One cycle of the path; false when a step is refused.
  bool cycle() {
    ECM_UINT8* in = nullptr;
    // A null buffer counts as a refusal too, because the copy below writes through it.
    if (cemFailed(DataLayerRtInst::u32CallbackInputImageWriteRequest(rt, 0, 0, &in)) || in == nullptr) return false;
    std::memcpy(in, stage.data(), stage.size());
    if (cemFailed(DataLayerRtInst::u32CallbackInputImageWriteRelease(rt, 0, 0))) return false;
    ECM_UINT8* out = nullptr;
    if (cemFailed(DataLayerRtInst::u32CallbackOutputImageReadRequest(rt, 0, 0, &out))) return false;
    // The outputs are requested but not copied; this keeps the pointer in use for the optimizer.
    benchmark::DoNotOptimize(out);
    return cemSucceeded(DataLayerRtInst::u32CallbackOutputImageReadRelease(rt, 0, 0));
  }
  // Bytes per cycle, used as the memcpy size and for the throughput figure. With 200 input, 100
  // output and 50 diagnosis bytes it gives 200 + 124 + 50 + 100 = 474.
  size_t bytes() const { return inSize + 124 + diagSize + outSize; }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_ProcessDataPath(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) {
    state.SkipWithError("instance not configured");
    return;
  }
  for (auto _ : state) {
    if (!r.cycle()) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("refused");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.bytes()));
}
BENCHMARK(BM_ProcessDataPath);

void BM_MemcpyBaseline(benchmark::State& state) {
  const size_t n = rig().bytes();
  std::vector<uint8_t> a(n, 1), b(n, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
    // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_MemcpyBaseline);

// Per-sample times of batches of 100 cycles: min and median of both, ratio.
// `failed` counts the calls that returned false.
template <class F>
std::pair<double, double> sample(F&& f, long& failed) {
  std::vector<double> ns;
  ns.reserve(200);
  for (int s = 0; s < 200; ++s) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) failed += f() ? 0 : 1;
    // Time per call: a batch of 50,000 ns counts as 500 ns, which spreads the two clock reads over
    // 100 calls.
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / 100.0);
  }
  std::sort(ns.begin(), ns.end());
  // With 200 sorted samples the median is element 100, the upper of the two middle ones.
  return {ns.front(), ns[ns.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Rig& r = rig();
  if (!r.ok) {
    std::printf("process-data path: instance not configured\n");
    return 1;
  }
  std::printf("sizeof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC)=%zu sizeof(MasterStaticRecord)=%zu bytes/cycle=%zu\n",
              sizeof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC), sizeof(MasterStaticRecord), r.bytes());
  std::vector<uint8_t> a(r.bytes(), 1), b(r.bytes(), 2);
  long refused = 0, unused = 0;
  const auto base = sample(
      [&] {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        return true;
      },
      unused);
  const auto path = sample([&] { return r.cycle(); }, refused);
  const uint64_t before = testing_support::threadAllocationCount();
  // Adds to the same refused count as the timed run, so one refusal in either spoils both
  // verdicts.
  for (int i = 0; i < 20000; ++i) refused += r.cycle() ? 0 : 1;
  const uint64_t allocations = testing_support::threadAllocationCount() - before;
  std::printf("memcpy        min %.1f ns median %.1f ns\n", base.first, base.second);
  std::printf("process data  min %.1f ns median %.1f ns\n", path.first, path.second);
  // A refused step times a shorter path than the one described.
  if (refused != 0) std::printf("MISSED: %ld cycles had a step refused\n", refused);
  // The divisor is held at 1 ns or more, so a baseline near zero cannot blow up the ratio. A path
  // of 900 ns over a baseline of 400 ns gives 2.25, which meets the goal.
  const double ratio = path.second / std::max(base.second, 1.0);
  std::printf("ratio (median) %.2f, goal 3.00: %s\n", ratio, refused == 0 && ratio <= 3.0 ? "met" : "MISSED");
  std::printf("allocations in 20000 cycles: %llu, goal 0: %s\n", static_cast<unsigned long long>(allocations),
              refused == 0 && allocations == 0 ? "met" : "MISSED");
  benchmark::Shutdown();
  // A missed goal shows in the text only; the exit code is 1 just for an instance that was not
  // configured.
  return 0;
}
