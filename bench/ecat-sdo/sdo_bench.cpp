// SDO upload of a 4-byte object (position actual, 0x6064) through the
// instance's coe/sdo node: client, broker, provider, mailbox job, stack and
// the in-process segment, answered from the job thread, with the scheduler
// stepping at 1 ms. Next to it, in the same run, the stack's own blocking
// upload of the same object. Then 16 drives asked at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cem_test_support.h"
#include "comm/datalayer/iclient.h"
#include "node_builder_instance.h"
#include "node_builder_root.h"
#include "platform/sched/scheduler.h"
#include "sdo_generated.h"
#include "testing/build_path.h"

namespace {

using namespace cem_test;
namespace cs = common::scheduler;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// Times one SDO upload taken by two routes and prints whether the longer route stays within its
// goals. main builds the single Rig through rig(), runs the registered benchmarks on it and last
// compare(). The Rig's constructor starts the master against a simulated segment in a fixed order,
// then leaves the scheduler to the stepper thread, which runs until the destructor. The upload
// methods return a bool, so a failed call ends a benchmark as an error or turns a printed goal
// into MISSED.
constexpr int kDrives = 16;
// One value feeds the segment, the ini file, the scheduler's base cycle, the stepper's period and
// the goal in compare(), so they cannot drift apart.
constexpr uint32_t kCycleUs = 1000;
const std::string kSdo = "fieldbuses/ethercat/master/instances/m1/device_access/coe/sdo";

Variant sdoRequest(uint16_t station) {
  flatbuffers::FlatBufferBuilder b;
  // FlatBuffers leaves out a scalar that equals its schema default; forcing defaults keeps such a
  // field present in the buffer.
  b.ForceDefaults(true);
  const auto request = comm::ethercat::master::fbs::CreateSDORequest(
      b, comm::ethercat::master::fbs::Addresstype_fixed, station, 0x6064, 0);
  b.Finish(comm::ethercat::master::fbs::CreateSDO(b, request));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

struct Rig {
  TempDir dir;
  std::unique_ptr<PersistenceStub> persistence;
  DiagnosisStub diagnosis;
  SystemHandlerStub systemHandler;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<MemoryFactory> memory;
  std::unique_ptr<ecat_segment::Segment> segment;
  std::unique_ptr<platform::sched::Scheduler> sched;
  std::unique_ptr<comm::datalayer::IClient> client;
  std::atomic<bool> stepping{false};
  std::thread stepper;
  bool ok = false;

  Rig() {
    using namespace comm::ethercat::master;
    node_builder_seam::vSetCreators(
        [](comm::datalayer::IProvider& p, const std::string& b, const std::string& r) -> INodeBuilderRoot* {
          return new NodeBuilderRoot(p, b, r);
        },
        [](IEthercatMaster* m, comm::datalayer::IProvider& p, const std::string& path, const std::string& name,
           const std::string& b) -> INodeBuilderInstance* { return new NodeBuilderInstance(m, p, path, name, b); });
    cemTimings().cyclicStartPauseMs = 0;
    cemTimings().configPauseBeforeMs = 0;
    cemTimings().configPauseAfterMs = 0;
    cemTimings().nicSyncAttempts = 0;
    cemTimings().startupLinkDelaySec = 0;
    cemTimings().switchSettleMs = 600000;
    cemTimings().switchTimeoutMs = 600000;
    const std::string root = (dir.path() / "active").string() + "/";
    fs::create_directories(dir.path() / "snap");
    fs::create_directories(root);
    setenv("SNAP_DATA", (dir.path() / "snap").c_str(), 1);
    persistence = std::make_unique<PersistenceStub>(root);
    system = std::make_unique<comm::datalayer::DatalayerSystem>((dir.path() / "dl").string(), fastOptions());
    system->start(true);
    memory = std::make_unique<MemoryFactory>(system->factory());
    // The same description builds the simulated segment and, through generateEni, the master's
    // configuration, so both agree on the drives and the cycle time. Change desc before either
    // use.
    auto desc = ecat_segment::makeCia402Segment(kDrives);
    desc.cycleTimeUs = kCycleUs;
    segment = std::make_unique<ecat_segment::Segment>(desc);
    ecmSimAttach("lo", &simProcess, segment.get());
    const fs::path config = fs::path(root) / "comm.ethercat.master" / "config";
    writeText(config / "m1" / "ethercat.ini",
              "[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=" + std::to_string(kCycleUs) +
                  "\n[EtherCAT.Master.Ordix.ComponentState.Mapping.TargetModes]\nService=INIT\nSetup=PREOP\n"
                  "Operating=OP\n");
    writeText(config / "m1" / "ethercat.xml", ecat_segment::generateEni(desc));
    writeText(config / "instances.ini",
              "[EtherCAT.Master]\nInstances=m1\n[EtherCAT.Master.Instances.m1]\nFolderName=m1\nPort=lo\n");
    platform::sched::Options o;
    o.mode = platform::sched::Mode::step;
    o.baseCycleUs = kCycleUs;
    o.trace = [](platform::sched::TraceKind, const std::string&) {};
    sched = std::make_unique<platform::sched::Scheduler>(o);
    u32CEM_SetDataLayerFactory(memory.get());
    u32CEM_SetPersistenceHelper(persistence->table());
    u32CEM_SetDiagnosisRegistration4(&diagnosis);
    u32CEM_SetSystemStateHandler(&systemHandler);
    u32CEM_SetBundlePath(testing_support::buildPath(CEM_BUNDLE_ROOT));
    u32CEM_SetScheduler3(sched.get());
    if (cemFailed(u32CEM_Init()) || cemFailed(u32CEM_Start())) return;
    // The ini file maps Setup to PREOP, and an EtherCAT slave serves its mailbox, which carries
    // the SDOs, from PREOP on but not in INIT. So the rig stops at SETUP and does not ask for the
    // operating state.
    for (cs::SchedState s : {cs::SCHED_STATE_SERVICE, cs::SCHED_STATE_SETUP}) {
      sched->step(10);
      sched->requestState(s);
      if (!sched->stepUntilSettled(20000)) return;
    }
    client.reset(system->factory()->createClient("ipc://"));
    if (!client) return;
    // One step per millisecond, as the scheduler's cycle would run.
    stepping = true;
    // The constructor has made its last step call, so from here this thread alone steps the
    // scheduler. stepping is set first, or the loop could end before its first step.
    stepper = std::thread([this] {
      auto next = std::chrono::steady_clock::now();
      while (stepping) {
        sched->step(1);
        // The deadline advances from the previous one and not from the current time, so delays do
        // not add up. After a step that took 3 ms, sleep_until returns at once until next has
        // caught up with the clock.
        next += std::chrono::microseconds(kCycleUs);
        std::this_thread::sleep_until(next);
      }
    });
    ok = nodeUpload(1001) && directUpload(1001);
  }
  ~Rig() {
    // Join first, or the thread would step the scheduler during the shutdown. The members handed
    // to the master as raw pointers still exist while Stop and DeInit run.
    stepping = false;
    if (stepper.joinable()) stepper.join();
    client.reset();
    u32CEM_Stop();
    u32CEM_DeInit();
    ecmSimDetach("lo");
    system->stop(false);
  }
  // True when the answer holds the object's 4 bytes, as the direct upload checks.
  bool nodeUpload(uint16_t station) {
    Variant v = sdoRequest(station);
    if (client->readSync(kSdo, &v, "") != DlResult(DL_OK)) return false;
    const auto* bytes = static_cast<const uint8_t*>(v.getData());
    flatbuffers::Verifier verifier(bytes, v.getSize());
    if (bytes == nullptr || !comm::ethercat::master::fbs::VerifySDOBuffer(verifier)) return false;
    // GetSDO follows offsets in the buffer without checks, hence the verifier before it. A
    // verified table may still lack optional fields, so response and data are tested for null.
    const auto* response = comm::ethercat::master::fbs::GetSDO(bytes)->response();
    return response != nullptr && response->data() != nullptr && response->data()->size() == 4;
  }
  // Runs on the calling thread, without client or node. Success needs the good return code and
  // exactly 4 bytes received, so a shorter answer counts as a failure.
  bool directUpload(uint16_t station) {
    uint8_t buffer[4] = {};
    ECM_UINT32 received = 0;
    return u32ECM_CoeSdoUpload(0, static_cast<eECM_AddressType>(1), station, 0x6064, 0, 0, buffer, sizeof buffer,
                               &received, 2500) == ECM_S_OK &&
           received == 4;
  }
  // All drives asked at once; true when every one answered.
  bool parallelUpload() {
    // Shared with the callbacks: one may still come after a time-out.
    struct Pending {
      std::mutex m;
      std::condition_variable cv;
      // Starts at the full count: a callback that comes while later requests are still being sent
      // cannot bring it to zero early.
      int open = kDrives;
      bool all = true;
    };
    auto pending = std::make_shared<Pending>();
    for (int i = 0; i < kDrives; ++i) {
      const DlResult sent = client->readAsync(
          kSdo, sdoRequest(static_cast<uint16_t>(1001 + i)), [pending](DlResult result, const Variant*) {
            std::lock_guard<std::mutex> lock(pending->m);
            if (result != DlResult(DL_OK)) pending->all = false;
            if (--pending->open == 0) pending->cv.notify_one();
          }, "");
      if (static_cast<int32_t>(sent) < 0) {
        // A refused request is counted off here. No notify is needed: the waiter is this same
        // thread, and wait_for tests the count before it sleeps.
        std::lock_guard<std::mutex> lock(pending->m);
        pending->all = false;
        --pending->open;
      }
    }
    std::unique_lock<std::mutex> lock(pending->m);
    pending->cv.wait_for(lock, std::chrono::seconds(10), [&] { return pending->open == 0; });
    return pending->all && pending->open == 0;
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

template <typename F>
void uploads(benchmark::State& state, F&& upload) {
  for (auto _ : state) {
    if (!upload()) {
      state.SkipWithError("upload failed");
      break;
    }
  }
}

void BM_NodeSdoUpload(benchmark::State& state) {
  uploads(state, [] { return rig().nodeUpload(1001); });
}
// Other threads do part of the work while the caller waits, so the caller's CPU time would come
// out too low; real time includes the wait.
BENCHMARK(BM_NodeSdoUpload)->UseRealTime();

void BM_DirectSdoUpload(benchmark::State& state) {
  uploads(state, [] { return rig().directUpload(1001); });
}
BENCHMARK(BM_DirectSdoUpload)->UseRealTime();

void BM_ParallelSdoUpload16(benchmark::State& state) {
  uploads(state, [] { return rig().parallelUpload(); });
  // kIsRate divides by the elapsed time: 100 iterations in 0.5 s give 1600 uploads, 3200 per
  // second.
  state.counters["sdo_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDrives,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParallelSdoUpload16)->UseRealTime();

// `failed` counts the calls of f that returned false.
template <typename F>
std::vector<double> samples(int n, F f, int& failed) {
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    // failed adds up over calls and is not reset here; the time of a failed call stays among the
    // samples.
    failed += f() ? 0 : 1;
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  return us;
}

void compare(Rig& r) {
  std::vector<double> node;
  std::vector<double> direct;
  int failed = 0;
  for (int i = 0; i < 100; ++i) {  // interleaved: both see the same load
    auto a = samples(1, [&] { return r.nodeUpload(1001); }, failed);
    auto b = samples(1, [&] { return r.directUpload(1001); }, failed);
    node.push_back(a[0]);
    direct.push_back(b[0]);
  }
  std::sort(node.begin(), node.end());
  std::sort(direct.begin(), direct.end());
  const double nodeMedian = node[node.size() / 2];
  const double directMedian = direct[direct.size() / 2];
  std::printf("sdo upload node   min %.0f us median %.0f us\n", node.front(), nodeMedian);
  std::printf("sdo upload direct min %.0f us median %.0f us\n", direct.front(), directMedian);
  // A failed upload is not the round trip described.
  if (failed != 0) std::printf("MISSED: %d of the single uploads failed\n", failed);
  // Medians of 900 us and 300 us show ratio 3.00 and 600 us added, within the 1000 us cycle. The
  // divisor is held at 1 or more, so a tiny direct median cannot blow up the ratio.
  std::printf("sdo upload ratio (median) %.2f; node adds %.0f us, goal at most one cycle (%u us): %s\n",
              nodeMedian / std::max(directMedian, 1.0), nodeMedian - directMedian, kCycleUs,
              failed == 0 && nodeMedian - directMedian <= kCycleUs ? "met" : "MISSED");
  int parallelFailed = 0;
  const auto parallel = samples(30, [&] { return r.parallelUpload(); }, parallelFailed);
  const double parallelMedian = parallel[parallel.size() / 2];
  if (parallelFailed != 0) std::printf("MISSED: %d of the rounds of 16 uploads had a failure\n", parallelFailed);
  // About 1 is tested as at most 2: a round of 1200 us against 900 us for one drive gives ratio
  // 1.33 and 16e6 / 1200, about 13333 SDOs/s.
  std::printf("16 drives at once median %.0f us (%.0f SDOs/s), one drive %.0f us, ratio %.2f, goal about 1: %s\n",
              parallelMedian, kDrives * 1e6 / parallelMedian, nodeMedian, parallelMedian / std::max(nodeMedian, 1.0),
              failed == 0 && parallelFailed == 0 && parallelMedian <= 2.0 * nodeMedian ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Built before the benchmarks, so the start-up is not timed and a failed one ends with exit code
  // 1. A missed goal is printed but leaves the exit code at 0.
  Rig& r = rig();
  if (!r.ok) {
    std::printf("ecat-sdo: instance or SDO path not ready\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  compare(r);
  benchmark::Shutdown();
  return 0;
}
