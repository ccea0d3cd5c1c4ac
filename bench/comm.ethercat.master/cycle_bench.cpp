// One tick of an instance's cyclic callable (the whole command chain over
// 16 drives on the in-process segment, bus in OP) next to the stack's own
// cyclic calls made directly in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "cem_test_support.h"
#include "ethercat_master/ethercat_master.h"
#include "features/scheduler_mgmt/factories/ethercat_callable_factory2.h"
#include "features/settings_files/ethercat_ini.h"
#include "testing/alloc_counter.h"

namespace {

using namespace cem_test;
namespace cs = common::scheduler;

// Brings one master instance up to OP on a simulated segment and keeps what it needs alive. An
// early return in the constructor leaves ok false but still yields a complete object, so the
// destructor runs then too. dir is the first member and is destroyed last, after the objects that
// were given paths below it.
struct Rig {
  TempDir dir;
  std::unique_ptr<PersistenceStub> persistence;
  DiagnosisStub diagnosis;
  SystemHandlerStub systemHandler;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<MemoryFactory> memory;
  std::unique_ptr<ecat_segment::Segment> segment;
  std::unique_ptr<EthercatCallableFactory2> factory;
  std::shared_ptr<cs::ICallable> callable;
  comm::datalayer::Variant tick;
  bool ok = false;

  Rig() {
    installNodeBuilders();
    // The pauses and sync attempts are zeroed before the master is initialised, so bringing up the
    // rig does not wait for them.
    cemTimings().cyclicStartPauseMs = 0;
    cemTimings().configPauseBeforeMs = 0;
    cemTimings().configPauseAfterMs = 0;
    cemTimings().nicSyncAttempts = 0;
    const std::string root = (dir.path() / "active").string() + "/";
    fs::create_directories(dir.path() / "snap");
    fs::create_directories(root);
    // Set before u32CEM_Init; the last argument replaces a value already present in the
    // environment.
    setenv("SNAP_DATA", (dir.path() / "snap").c_str(), 1);
    persistence = std::make_unique<PersistenceStub>(root);
    system = std::make_unique<comm::datalayer::DatalayerSystem>((dir.path() / "dl").string(), fastOptions());
    system->start(true);
    memory = std::make_unique<MemoryFactory>(system->factory());
    // One description feeds both the simulated segment and the generated ENI below, so the
    // configuration matches the 16 drives on the bus. Changing only one of the two would break
    // that match.
    const auto desc = ecat_segment::makeCia402Segment(16);
    segment = std::make_unique<ecat_segment::Segment>(desc);
    ecmSimAttach("lo", &simProcess, segment.get());
    // These setters receive raw pointers into members of the rig, which therefore outlive
    // u32CEM_DeInit in the destructor.
    u32CEM_SetDataLayerFactory(memory.get());
    u32CEM_SetPersistenceHelper(persistence->table());
    u32CEM_SetDiagnosisRegistration4(&diagnosis);
    u32CEM_SetSystemStateHandler(&systemHandler);
    if (cemFailed(u32CEM_Init()) || cemFailed(u32CEM_Start())) return;
    // The port name must equal the one given to ecmSimAttach above, since that is where the
    // segment is attached.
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
    const std::string eniText = ecat_segment::generateEni(desc);
    std::vector<uint8_t> eni(eniText.begin(), eniText.end());
    if (cemFailed(m->u32SetConfig(ini, eni))) return;
    // The callable as the scheduler would get it from the instance's factory.
    factory = std::make_unique<EthercatCallableFactory2>(CemManagerAccess::data(poCEM_EthercatManager.load()),
                                                         EthercatMasterParts::instanceData(m));
    comm::datalayer::Variant args;
    args.setValue(std::vector<std::string>{"cyclic"});
    callable = factory->createCallable(args);
    if (!callable) return;
    // Requests OP, then drives the callable from this loop for up to 5000 ticks. The state is read
    // before each tick and starts as UNKNOWN on every pass, so a read that leaves it unset does
    // not count as OP. If the limit is reached, ok stays false.
    if (u32ECM_SetMasterState(0, eECM_State_OP, 0) != ECM_S_OK) return;
    for (int i = 0; i < 5000; ++i) {
      eECM_State s = eECM_State_UNKNOWN;
      u32ECM_GetMasterState(0, &s);
      if (s == eECM_State_OP) {
        ok = true;
        break;
      }
      step();
    }
  }
  // The callable goes back to its factory before the factory is released, and the master is
  // stopped before the segment is detached. The first check covers a constructor that returned
  // before either existed.
  ~Rig() {
    if (factory && callable) factory->destroyCallable(callable);
    callable.reset();
    factory.reset();
    u32CEM_Stop();
    u32CEM_DeInit();
    ecmSimDetach("lo");
    system->stop(false);
  }
  // Needs a non-null callable, so outside the constructor call it only after ok was checked.
  bool step() {
    static const cs::SchedEventType type = cs::SCHED_EVENT_TICK;
    static const cs::SchedEventPhase phase = cs::SCHED_EVENT_PHASE_NONE;
    return callable->execute(type, phase, tick) == cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  // False when a call of the stack fails.
  static bool direct() {
    ECM_UINT32 frames = 0;
    bool good = u32ECM_ProcessAllRxFrames(0, nullptr) == ECM_S_OK;
    // The call stands left of && so that it is made even after an earlier failure. With good
    // first, one failure would skip the remaining calls and the sample would time a shorter cycle.
    good = u32ECM_SendAllCyclicFrames(0, &frames) == ECM_S_OK && good;
    good = u32ECM_ProcessEoeFrameSwitching(0, &frames) == ECM_S_OK && good;
    good = u32ECM_ProcessAdministration(0, nullptr) == ECM_S_OK && good;
    good = u32ECM_EoeEndpointProcessAdministration(0) == ECM_S_OK && good;
    good = u32ECM_SendAllAcyclicFrames(0, &frames) == ECM_S_OK && good;
    return good;
  }
  static bool inOp() {
    eECM_State s = eECM_State_UNKNOWN;
    // A failed query counts as not in OP.
    return u32ECM_GetMasterState(0, &s) == ECM_S_OK && s == eECM_State_OP;
  }
};

// Built on the first call and shared by both benchmarks and main, so the master is brought up once
// per process; it is torn down after main returns.
Rig& rig() {
  static Rig r;
  return r;
}

void BM_CallableTick(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) {
    state.SkipWithError("instance not in OP");
    return;
  }
  for (auto _ : state) {
    if (!r.step()) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("tick refused");
      break;
    }
  }
  // Checked after the loop, so a run during which the bus dropped out is reported as an error and
  // not as a fast tick.
  if (!Rig::inOp()) state.SkipWithError("the bus left OP");
}
BENCHMARK(BM_CallableTick);

void BM_StackCallsDirect(benchmark::State& state) {
  if (!rig().ok) {
    state.SkipWithError("instance not in OP");
    return;
  }
  for (auto _ : state) {
    if (!Rig::direct()) {
      state.SkipWithError("a stack call failed");
      break;
    }
  }
  if (!Rig::inOp()) state.SkipWithError("the bus left OP");
}
BENCHMARK(BM_StackCallsDirect);

struct Stats {
  double min, median, p99;
  long failed;  // calls that returned false
};
// Times 2000 single calls of f in nanoseconds. A failed call keeps its time in the list and is
// counted, leaving the caller to reject the figures.
template <class F>
Stats sample(F&& f) {
  std::vector<double> ns;
  // Reserved up front so that the vector does not reallocate between samples and disturb the next
  // one.
  ns.reserve(2000);
  long failed = 0;
  for (int s = 0; s < 2000; ++s) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool good = f();
    // The end time is read while the argument is evaluated, before the element is stored, so
    // push_back is not part of the sample.
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    failed += good ? 0 : 1;
  }
  std::sort(ns.begin(), ns.end());
  // With 2000 sorted values these are indexes 0, 1000 and 1980; 19 samples lie above the p99
  // value.
  return {ns.front(), ns[ns.size() / 2], ns[ns.size() * 99 / 100], failed};
}

}  // namespace

// Runs the registered benchmarks, then its own comparison on the same rig. Only a rig that is not
// ready gives exit code 1; a missed goal shows in the printed text alone.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Rig& r = rig();
  if (!r.ok) {
    std::printf("cycle: instance not in OP\n");
    return 1;
  }
  // Interleaved so both see the same bus and cache state.
  Stats direct{}, tick{};
  long failed = 0;
  for (int round = 0; round < 3; ++round) {
    // Both results are overwritten per round, so the printed figures are those of the third round,
    // while failed adds up over all three.
    direct = sample([] { return Rig::direct(); });
    tick = sample([&] { return r.step(); });
    failed += direct.failed + tick.failed;
  }
  bool op = Rig::inOp();
  const uint64_t before = testing_support::threadAllocationCount();
  for (int i = 0; i < 20000; ++i) failed += r.step() ? 0 : 1;
  const uint64_t allocations = testing_support::threadAllocationCount() - before;
  const uint64_t beforeDirect = testing_support::threadAllocationCount();
  // As many direct calls as ticks, so that the two allocation counts can be subtracted from one
  // another.
  for (int i = 0; i < 20000; ++i) failed += Rig::direct() ? 0 : 1;
  const uint64_t stackAllocations = testing_support::threadAllocationCount() - beforeDirect;
  op = op && Rig::inOp();
  // What the stack stand-in allocates itself is not the chain's.
  const uint64_t chain = allocations > stackAllocations ? allocations - stackAllocations : 0;
  // Figures of a bus that left OP, or of refused calls, are not the cycle described.
  const bool valid = op && failed == 0;
  std::printf("stack calls   min %.0f ns median %.0f ns p99 %.0f ns\n", direct.min, direct.median, direct.p99);
  std::printf("callable tick min %.0f ns median %.0f ns p99 %.0f ns\n", tick.min, tick.median, tick.p99);
  if (!valid)
    std::printf("MISSED: %s, %ld calls failed; the figures are not of the cycle in OP\n",
                op ? "the bus stayed in OP" : "the bus left OP", failed);
  // The lower bound of 1 ns prevents a division by zero. Medians of 1150 and 1000 ns give 1.15,
  // which meets the goal.
  const double ratio = tick.median / std::max(direct.median, 1.0);
  std::printf("ratio (median) %.2f, goal 1.20: %s\n", ratio, valid && ratio <= 1.2 ? "met" : "MISSED");
  std::printf("allocations in 20000 ticks: %llu, of them by the stack's own calls: %llu\n",
              static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(stackAllocations));
  // chain is held at 0 when the direct calls allocated more than the ticks, for example 7 against
  // 5, where the unsigned difference would wrap to a huge number.
  std::printf("allocations of the chain itself: %llu, goal 0: %s\n", static_cast<unsigned long long>(chain),
              valid && chain == 0 ? "met" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
