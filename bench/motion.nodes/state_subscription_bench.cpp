// One client subscription over the state values of 64 axes, sampled at the
// shortest interval the broker's subscription settings accept, next to the
// same subscription over 64 nodes of a trivial provider that answers a
// prepared FlatBuffers value of the same size, in the same run.
//
// Printed for both: the provider thread's CPU time per sampling pass (min
// and median over 100 ms windows), notifications delivered per second, the
// latency from sampling to the client callback (median and slowest), and
// the broker's count of dropped notifications. Goal: the motion nodes cost
// at most 3x the trivial provider per pass, and nothing is dropped.
//
// The 64 axes are the kernel's own on the simulated drive, powered and
// moving under position commands in "Running"; the scheduler stand-in in
// its real-time mode runs the kernel's cycle in a task of 1 ms, as a
// callable of high priority, and each cycle is timed there. The cycle's
// median while the motion nodes are subscribed is printed next to its
// median without any subscription. Goal: within 10 %.

#include <benchmark/benchmark.h>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/notify_item.h"
#include "axsCmdPosData_generated.h"
#include "kin_axis_seam.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/system/kernel_objects.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "nodes_support.h"
#include "notify_info_generated.h"
#include "platform/sched/scheduler.h"
#include "sub_properties_generated.h"
#include "sub_settings_generated.h"
#include "support/broker_access.h"
#include "support/system_test_access.h"

namespace {

using namespace nodes_test;
using Clock = std::chrono::steady_clock;
namespace cs = common::scheduler;
namespace ps = platform::sched;
constexpr int kAxes = 64;

// The kernel's cycle as one callable of the scheduler's motion task; a
// switch event is answered at once, every tick runs `tick`.
class CycleCallable : public cs::ICallable {
 public:
  explicit CycleCallable(std::function<void()> tick) : m_tick(std::move(tick)) {}
  cs::SchedEventResponse execute(const cs::SchedEventType& type, const cs::SchedEventPhase&, dl::Variant&) override {
    if (type == cs::SCHED_EVENT_TICK) m_tick();
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }

 private:
  std::function<void()> m_tick;
};

class CycleFactory : public cs::ICallableFactory {
 public:
  explicit CycleFactory(std::function<void()> tick) : m_tick(std::move(tick)) {}
  std::shared_ptr<cs::ICallable> createCallable(const dl::Variant&) override {
    return std::make_shared<CycleCallable>(m_tick);
  }
  cs::SchedStatus destroyCallable(const std::shared_ptr<cs::ICallable>&) override { return cs::SCHED_S_OK; }
  cs::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override {
    arguments.clear();
    return cs::SCHED_S_OK;
  }
  void getFactoryDescription(std::vector<std::string>& description) const override {
    description = {"kernel cycle of the benchmark"};
  }

 private:
  std::function<void()> m_tick;
};

// Answers one of two prepared tables of the same size in turn, so that
// every sample is a change, as it is for a moving axis.
class PreparedNode : public dl::ProviderNodeBase {
 public:
  PreparedNode(dl::IProvider* provider, const std::string& address) : ProviderNodeBase(provider, address) {}
  void prepare(const dl::Variant& first, const dl::Variant& second) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[0].setFlatbuffers(static_cast<const std::uint8_t*>(first.getData()), first.getSize());
    m_values[1].setFlatbuffers(static_cast<const std::uint8_t*>(second.getData()), second.getSize());
  }
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant value;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const dl::Variant& next = m_values[m_next ^= 1u];
      value.setFlatbuffers(static_cast<const std::uint8_t*>(next.getData()), next.getSize());
    }
    callback(dl::DL_OK, &value);
  }

 private:
  std::mutex m_mutex;
  dl::Variant m_values[2];
  unsigned m_next = 0;
};

std::set<int> threadIds() {
  std::set<int> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ids.insert(std::atoi(e->d_name));
    }
    closedir(d);
  }
  return ids;
}

// Time one thread has run on a CPU, in ns.
double threadCpuNs(int tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  double ns = 0.0;
  in >> ns;
  return ns;
}

double cpuOf(const std::set<int>& tids) {
  double sum = 0.0;
  for (int t : tids) sum += threadCpuNs(t);
  return sum;
}

// Data-layer timestamps: 100 ns ticks since 1601.
std::uint64_t nowTicks() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 10000000ull + static_cast<std::uint64_t>(now.tv_nsec) / 100u +
         116444736000000000ull;
}

template <typename Build>
dl::Variant table(Build&& build) {
  flatbuffers::FlatBufferBuilder fbb;
  build(fbb);
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  bundle_if::MotionCmd motionCmd;
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  dl::IProvider* plainProvider = nullptr;
  std::vector<std::unique_ptr<PreparedNode>> plain;
  dl::IClient* client = nullptr;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  std::set<int> motionThreads;
  std::set<int> plainThreads;
  std::uint64_t sampleUs = 0;
  std::uint32_t publishMs = 0;
  // The scheduler's motion task: every millisecond the kernel's
  // preparation and cycle; while `recording` is set, each cycle's duration
  // (ns) is kept.
  std::atomic<bool> recording{false};
  std::mutex cycleMutex;
  std::vector<double> cycleNs;  // guarded by cycleMutex
  std::unique_ptr<ps::Scheduler> scheduler;
  std::shared_ptr<CycleFactory> cycleFactory;
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    const std::string bundle = dir.path() + "/bundle";
    copySchemas(bundle);
    copyModuleSchemas(bundle);
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) { fail("the kernel did not start"); return; }
    injectKernel(*kernel, system->factory(), cmdTable);
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    installKernelAxes();
    for (int i = 0; i < kAxes; ++i) {
      const MotionResult r = kernel->motionSys.createAxis(("X" + std::to_string(i)).c_str());
      if (r != 0x100000u) {
        std::fprintf(stderr, "set-up: axis X%d not created (0x%x)\n", i, r);
        return;
      }
    }
    if (motionCmd.init(&kernel->system) != bundle_if::CMD_OK) { fail("no command table"); return; }
    pn::ExtDepMgr::getInstance()->setMotionCmdIF(motionCmd.getMotionCmdIf());
    const std::set<int> before = threadIds();
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->init(bundle);
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) { fail("the provider did not run"); return; }
    const std::set<int> afterMotion = threadIds();
    std::set_difference(afterMotion.begin(), afterMotion.end(), before.begin(), before.end(),
                        std::inserter(motionThreads, motionThreads.end()));
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    for (const char* tail : {"actual", "ipo", "act-cmd"}) {
      for (int i = 0; i < kAxes; ++i) {
        plain.push_back(std::make_unique<PreparedNode>(plainProvider, "bench/X" + std::to_string(i) + "/" + tail));
      }
    }
    plainProvider->start();
    const std::set<int> afterPlain = threadIds();
    std::set_difference(afterPlain.begin(), afterPlain.end(), afterMotion.begin(), afterMotion.end(),
                        std::inserter(plainThreads, plainThreads.end()));
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    if (!startScheduler()) { fail("the scheduler's real-time mode did not start"); return; }
    if (!runAndMove()) return;
    if (!prepareBaseline()) { fail("no baseline values"); return; }
    if (!lowestSettings()) { fail("subscription settings refused"); return; }
    ready = true;
  }
  static void fail(const char* what) { std::fprintf(stderr, "set-up: %s\n", what); }
  ~World() {
    if (scheduler) {
      scheduler->stop();
      if (cycleFactory) scheduler->unregisterCallableFactory(cycleFactory);
      scheduler.reset();
    }
    delete client;
    plain.clear();
    if (plainProvider != nullptr) {
      plainProvider->stop();
      delete plainProvider;
    }
    if (provider) provider->stop();
    provider.reset();
    ::nodes_test::releaseKernel();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    kernel.reset();
    kinaxis::releaseAll();
    system->stop(false);
  }

  // The kernel's own axes with the boot step that readies them for running.
  void installKernelAxes() {
    motion::core::testing::setObjCreator(kernel->motionSys, kinaxis::kernelObjectsOnDrives());
  }

  // The scheduler stand-in in real-time mode, one task of 1 ms at high
  // priority holding the kernel's cycle.
  bool startScheduler() {
    ps::Options options;
    options.mode = ps::Mode::realTime;
    options.baseCycleUs = 1000;
    options.trace = [](ps::TraceKind kind, const std::string& text) {
      if (kind != ps::TraceKind::message) std::fprintf(stderr, "scheduler: %s\n", text.c_str());
    };
    scheduler = std::make_unique<ps::Scheduler>(options);
    cycleFactory = std::make_shared<CycleFactory>([this] { cycle(); });
    if (scheduler->registerCallableFactory(cycleFactory, "bench-kernel-cycle") != cs::SCHED_S_OK) return false;
    ps::CallablePlacement placement;
    placement.name = "bench-kernel-cycle";
    placement.factory = "bench-kernel-cycle";
    placement.task = {"motion", "high", "cyclic/ms/1"};
    if (scheduler->addPlacements({placement}) != cs::SCHED_S_OK) return false;
    if (scheduler->start() != cs::SCHED_S_OK) return false;
    return waitFor([this] {
      for (const auto& t : scheduler->tasks()) {
        if (t.name == "motion" && t.cycles > 2) return true;
      }
      return false;
    }, 3000);
  }

  // One tick of the motion task: the preparation woken, then the cycle,
  // only the cycle itself timed.
  void cycle() {
    if (kernel->system.getPreparation() != nullptr) kernel->system.getPreparation()->wakeup();
    kernel->motionSys.triggerHighPrioPreparation();
    const auto t0 = Clock::now();
    kernel->motionSys.triggerExecution();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    if (recording.load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> lock(cycleMutex);
      cycleNs.push_back(ns);
    }
  }

  bool waitFor(const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  std::uint64_t createId(const std::string& address, const dl::Variant& value) {
    dl::Variant v = value;
    if (static_cast<int32_t>(client->createSync(address, &v, "")) < 0 || v.getType() != dl::VariantType::UINT64) return 0;
    return v.getUint64();
  }

  // "Running", every axis powered and on a position move of 100 mm at
  // 1 mm/s, which lasts beyond the run.
  bool runAndMove() {
    dl::Variant booting;
    booting.setValue("Booting");
    if (static_cast<int32_t>(client->createSync("motion/cmd/opstate", &booting, "")) < 0) return false;
    if (!waitFor([this] { return std::string(kernel->motionSys.getMotionState()) == "Running"; }, 10000)) {
      std::fprintf(stderr, "the kernel did not reach Running\n");
      return false;
    }
    dl::Variant on;
    on.setValue(true);
    const dl::Variant move = table([](auto& fbb) {
      const auto l = motion::core::fbtypes::CreateDynamicLimits(fbb, 1.0, 100.0, 100.0, 0.0, 0.0);
      fbb.Finish(motion::core::fbtypes::CreateAxsCmdPosData(fbb, 100.0, false, l));
    });
    for (int i = 0; i < kAxes; ++i) {
      const std::string name = "X" + std::to_string(i);
      IObj* axis = kernel->motionSys.getMotionObject(name.c_str());
      const std::uint64_t power = createId("motion/axs/" + name + "/cmd/power", on);
      if (power == 0 || !waitFor([&] { return kinaxis::cmdState(axis, power) == 4; }, 5000)) {
        std::fprintf(stderr, "%s: no power\n", name.c_str());
        return false;
      }
      if (createId("motion/axs/" + name + "/cmd/pos-abs", move) == 0) {
        std::fprintf(stderr, "%s: position command refused\n", name.c_str());
        return false;
      }
    }
    IObj* last = kernel->motionSys.getMotionObject(("X" + std::to_string(kAxes - 1)).c_str());
    if (!waitFor([&] { return last->toIObjAxs()->getData()->getIpoPos() > 0.0; }, 5000)) {
      std::fprintf(stderr, "the axes do not move\n");
      return false;
    }
    return true;
  }

  // The cycle's durations over `ms` milliseconds.
  std::vector<double> recordCycles(int ms) {
    {
      std::lock_guard<std::mutex> lock(cycleMutex);
      cycleNs.clear();
    }
    recording = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    recording = false;
    std::lock_guard<std::mutex> lock(cycleMutex);
    return cycleNs;
  }

  // Each trivial node answers the motion node's own table of that kind, as
  // read at two moments.
  bool prepareBaseline() {
    int n = 0;
    for (const char* tail : {"actual", "ipo", "act-cmd"}) {
      dl::Variant first;
      dl::Variant second;
      const std::string address = std::string("motion/axs/X0/state/values/") + tail;
      for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync(address, &first, "")) < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (static_cast<int32_t>(client->readSync(address, &first, "")) < 0 || static_cast<int32_t>(client->readSync(address, &second, "")) < 0) return false;
      for (int i = 0; i < kAxes; ++i) plain[static_cast<std::size_t>(n++)]->prepare(first, second);
    }
    dl::Variant v;
    return static_cast<int32_t>(client->readSync("bench/X0/actual", &v, "")) >= 0;
  }

  // The shortest intervals the settings take; the ones used are read back.
  bool lowestSettings() {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    b.Finish(dl::CreateSubscriptionSettings(b, 1, 1000, 50, 10000, 50));
    dl::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    if (static_cast<int32_t>(client->writeSync("datalayer/subscriptions/settings", &v, "")) < 0) return false;
    dl::Variant back;
    if (static_cast<int32_t>(client->readSync("datalayer/subscriptions/settings", &back, "")) < 0) return false;
    const auto* s = flatbuffers::GetRoot<dl::SubscriptionSettings>(back.getData());
    sampleUs = s->minimumSampleInterval();
    publishMs = s->minimumPublishInterval();
    return sampleUs > 0;
  }

  // The broker's count of dropped notifications; false when it cannot be read.
  bool dropped(std::uint64_t& count) {
    dl::Broker* broker = system ? dl::SystemTestAccess::broker(*system) : nullptr;
    if (broker == nullptr) return false;
    count = dl::BrokerTestAccess::outgoing(*broker).droppedNotifications();
    return true;
  }

  // Every axis free of errors, powered and at another position than at the
  // last call; the first call only takes the positions. Empty when all
  // move, else what stopped.
  std::string moving() {
    std::string why;
    std::vector<double> now;
    for (int i = 0; i < kAxes; ++i) {
      const std::string name = "X" + std::to_string(i);
      IObj* axis = kernel->motionSys.getMotionObject(name.c_str());
      IObjAxs* a = axis != nullptr ? axis->toIObjAxs() : nullptr;
      if (a == nullptr) return name + ": gone";
      now.push_back(a->getData()->getIpoPos());
      if (!why.empty()) continue;
      if (axis->getErrLevel()->load() != ErrLevel::UNDEFINED) {
        why = name + ": in error";
      } else if (IAxisProfileAdapter* drive = a->getAxisProfileAdapter();
                 drive == nullptr || drive->getPowerMode() != APR_POWER_ON) {
        why = name + ": without power";
      } else if (!lastPositions.empty() && !(now.back() != lastPositions[static_cast<std::size_t>(i)])) {
        why = name + ": stood still";
      }
    }
    lastPositions = now;
    return why;
  }
  std::vector<double> lastPositions;
};

World& world() {
  static World w;
  return w;
}

struct Result {
  double cpuPerPassMin = 0, cpuPerPassMedian = 0, perSecond = 0, latencyMedianUs = 0, latencySlowestUs = 0;
  std::uint64_t dropped = 0;
  bool measured = false;
  // The kernel's cycle while measured: median and 99th percentile, ns.
  double cycleMedianNs = 0, cycleP99Ns = 0;
  std::size_t cycles = 0;
};

void cycleStats(std::vector<double> ns, Result& r) {
  std::sort(ns.begin(), ns.end());
  r.cycles = ns.size();
  if (ns.empty()) return;
  r.cycleMedianNs = ns[ns.size() / 2];
  r.cycleP99Ns = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)];
}
std::map<std::string, Result> g_results;
// The cycle durations of the runs without subscription, by run name.
std::map<std::string, std::vector<double>> g_idleCycles;

// Subscribes the nodes of `tails` of every axis, below `prefix`, for one
// second per iteration.
void subscriptionRun(benchmark::State& state, const std::string& name, const std::string& prefix,
                     const std::vector<std::string>& tails, bool motion) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::mutex mutex;
  std::vector<double> latencies;
  std::atomic<std::uint64_t> items{0};
  const auto notify = [&](dl::DlResult result, const std::vector<dl::NotifyItem>& list) {
    if (static_cast<int32_t>(result) < 0) return;
    const std::uint64_t now = nowTicks();
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& item : list) {
      if (item.info.getType() != dl::VariantType::FLATBUFFERS) continue;
      const auto* info = flatbuffers::GetRoot<dl::NotifyInfo>(item.info.getData());
      if (info->notifyType() != dl::NotifyType_Data) continue;
      items.fetch_add(1, std::memory_order_relaxed);
      if (info->timestamp() != 0 && now >= info->timestamp()) {
        latencies.push_back(static_cast<double>(now - info->timestamp()) / 10.0);
      }
    }
  };
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  const auto sampling = dl::CreateSampling(b, w.sampleUs);
  const auto rule = dl::CreateProperty(b, dl::Properties_Sampling, sampling.Union());
  const auto rules = b.CreateVector(std::vector{rule});
  b.Finish(dl::CreateSubscriptionProperties(b, b.CreateString(name), 60000, w.publishMs, rules, 10000));
  dl::Variant properties;
  properties.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  // A client of its own for each run: nothing of an earlier subscription
  // stays in its way.
  std::unique_ptr<dl::IClient> client(w.system->factory()->createClient("inproc:///tmp/datalayer/frontend"));
  if (static_cast<int32_t>(client->createSubscriptionSync(properties, notify, "")) < 0) {
    state.SkipWithError("subscription refused");
    return;
  }
  std::set<std::string> addresses;
  for (int i = 0; i < kAxes; ++i) {
    for (const auto& tail : tails) addresses.insert(prefix + std::to_string(i) + tail);
  }
  if (static_cast<int32_t>(client->subscribeSync(name, addresses)) < 0) {
    state.SkipWithError("subscribe failed");
    return;
  }
  // Measured once every node has been delivered at least once.
  for (int i = 0; i < 300 && items.load() < addresses.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (items.load() < addresses.size()) {
    client->unsubscribeSync(name);
    state.SkipWithError("no notifications within 3 s");
    return;
  }
  std::uint64_t droppedBefore = 0;
  if (!w.dropped(droppedBefore)) {
    client->unsubscribeSync(name);
    state.SkipWithError("the broker's statistics not readable");
    return;
  }
  // The cycle's figure holds for moving axes only.
  w.moving();
  const std::set<int>& threads = motion ? w.motionThreads : w.plainThreads;
  std::vector<double> perPass;
  double perSecond = 0.0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    latencies.clear();
  }
  {
    std::lock_guard<std::mutex> lock(w.cycleMutex);
    w.cycleNs.clear();
  }
  w.recording = true;
  for (auto _ : state) {
    const std::uint64_t start = items.load();
    const auto begin = Clock::now();
    for (int window = 0; window < 10; ++window) {
      const double cpu0 = cpuOf(threads);
      const auto t0 = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      const double passes = seconds * 1e6 / static_cast<double>(w.sampleUs);
      perPass.push_back((cpuOf(threads) - cpu0) / passes);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    perSecond = static_cast<double>(items.load() - start) / seconds;
  }
  w.recording = false;
  std::vector<double> cycles;
  {
    std::lock_guard<std::mutex> lock(w.cycleMutex);
    cycles.swap(w.cycleNs);
  }
  const std::string stopped = w.moving();
  std::uint64_t droppedAfter = 0;
  const bool statistics = w.dropped(droppedAfter);
  client->unsubscribeSync(name);
  client.reset();
  if (!stopped.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), stopped.c_str());
    state.SkipWithError("an axis stopped while measured");
    return;
  }
  if (!statistics) {
    state.SkipWithError("the broker's statistics not readable");
    return;
  }
  Result r;
  std::sort(perPass.begin(), perPass.end());
  if (!perPass.empty()) {
    r.cpuPerPassMin = perPass.front();
    r.cpuPerPassMedian = perPass[perPass.size() / 2];
  }
  r.perSecond = perSecond;
  {
    std::lock_guard<std::mutex> lock(mutex);
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
      r.latencyMedianUs = latencies[latencies.size() / 2];
      r.latencySlowestUs = latencies.back();
    }
  }
  r.dropped = droppedAfter - droppedBefore;
  cycleStats(std::move(cycles), r);
  if (perSecond <= 0.0) {
    // Delivery stalled after the first notifications: no ratio from that.
    state.SkipWithError("no notifications while measured");
    return;
  }
  r.measured = true;
  g_results[name] = r;
  state.counters["cpu_ns_per_pass"] = r.cpuPerPassMedian;
  state.counters["notifications_per_s"] = r.perSecond;
  state.counters["latency_median_us"] = r.latencyMedianUs;
}

// The kernel's cycle with no subscription at all, for as long as a
// subscription run measures; once before the subscriptions and once after.
void cycleRun(benchmark::State& state, const std::string& name) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::vector<double> all;
  w.moving();
  for (auto _ : state) {
    const auto begin = Clock::now();
    std::vector<double> ns = w.recordCycles(1000);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    all.insert(all.end(), ns.begin(), ns.end());
  }
  const std::string stopped = w.moving();
  if (!stopped.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), stopped.c_str());
    state.SkipWithError("an axis stopped while measured");
    return;
  }
  Result r;
  g_idleCycles[name] = all;
  cycleStats(std::move(all), r);
  if (r.cycles == 0) {
    state.SkipWithError("no kernel cycle ran");
    return;
  }
  r.measured = true;
  g_results[name] = r;
  state.counters["cycle_median_ns"] = r.cycleMedianNs;
}
void BM_KernelCycle64AxesWithoutSubscription(benchmark::State& s) { cycleRun(s, "cycle"); }
void BM_KernelCycle64AxesWithoutSubscriptionAfterwards(benchmark::State& s) { cycleRun(s, "cycle-after"); }

const std::vector<std::string> kActual = {"/state/values/actual"};
const std::vector<std::string> kThree = {"/state/values/actual", "/state/values/ipo", "/state/values/act-cmd"};
const std::vector<std::string> kPlainActual = {"/actual"};
const std::vector<std::string> kPlainThree = {"/actual", "/ipo", "/act-cmd"};

void BM_Subscription64AxesActual(benchmark::State& s) { subscriptionRun(s, "actual", "motion/axs/X", kActual, true); }
void BM_Subscription64TrivialBaseline(benchmark::State& s) {
  subscriptionRun(s, "plain", "bench/X", kPlainActual, false);
}
void BM_Subscription64AxesThreeValues(benchmark::State& s) { subscriptionRun(s, "three", "motion/axs/X", kThree, true); }
void BM_Subscription192TrivialBaseline(benchmark::State& s) {
  subscriptionRun(s, "plain3", "bench/X", kPlainThree, false);
}
BENCHMARK(BM_KernelCycle64AxesWithoutSubscription)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Subscription64AxesActual)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Subscription64TrivialBaseline)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Subscription64AxesThreeValues)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Subscription192TrivialBaseline)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelCycle64AxesWithoutSubscriptionAfterwards)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void print(const char* what, const Result& r) {
  std::printf("  %-22s cpu/pass min %8.0f ns median %8.0f ns  %9.0f notif/s  latency median %7.0f us slowest %8.0f us"
              "  dropped %llu\n",
              what, r.cpuPerPassMin, r.cpuPerPassMedian, r.perSecond, r.latencyMedianUs, r.latencySlowestUs,
              static_cast<unsigned long long>(r.dropped));
}

void compare(const char* what, const std::string& motion, const std::string& plain) {
  const auto a = g_results.find(motion);
  const auto b = g_results.find(plain);
  if (a == g_results.end() || b == g_results.end()) {
    std::printf("%s: not measured\n", what);
    return;
  }
  std::printf("%s\n", what);
  print("motion nodes", a->second);
  print("trivial provider", b->second);
  if (a->second.cpuPerPassMedian <= 0 || b->second.cpuPerPassMedian <= 0) {
    std::printf("  ratio of cpu per pass: not measured (no provider thread ran)\n");
  } else {
    const double ratio = a->second.cpuPerPassMedian / b->second.cpuPerPassMedian;
    std::printf("  ratio of cpu per pass %5.2f (goal at most 3.00)%s\n", ratio, ratio <= 3.0 ? "" : "  GOAL MISSED");
  }
  if (a->second.dropped != 0 || b->second.dropped != 0) std::printf("  notifications dropped: GOAL MISSED\n");
}

// The kernel's cycle median with the subscription of the motion nodes
// running next to the same cycle without any subscription; for reference
// also during the trivial provider's subscription of the same size and
// without any subscription after all runs.
void cycleCompare(const char* what, const std::string& subscribed, const std::string& trivial) {
  const auto without = g_results.find("cycle");
  const auto with = g_results.find(subscribed);
  if (without == g_results.end() || with == g_results.end() || with->second.cycles == 0) {
    std::printf("kernel cycle with %s subscribed: not measured\n", what);
    return;
  }
  auto line = [](const char* label, const Result& r) {
    std::printf("  %-44s median %8.0f ns  99th percentile %8.0f ns  (%zu cycles)\n", label, r.cycleMedianNs,
                r.cycleP99Ns, r.cycles);
  };
  std::printf("kernel cycle of 64 moving axes in the scheduler's real-time 1 ms task, %s:\n", what);
  line("without subscription", without->second);
  line("motion nodes subscribed", with->second);
  const auto plain = g_results.find(trivial);
  const bool reference = plain != g_results.end() && plain->second.cycles != 0;
  if (reference) line("trivial provider subscribed (reference)", plain->second);
  // The machine's load drifts over the run: the baseline pools the runs
  // before and after the subscriptions.
  Result baseline = without->second;
  const auto after = g_results.find("cycle-after");
  if (after != g_results.end()) {
    line("without subscription, after all runs", after->second);
    std::vector<double> pooled = g_idleCycles["cycle"];
    const std::vector<double>& later = g_idleCycles["cycle-after"];
    pooled.insert(pooled.end(), later.begin(), later.end());
    cycleStats(std::move(pooled), baseline);
    line("without subscription, both runs pooled", baseline);
  }
  const double ratio = baseline.cycleMedianNs > 0 ? with->second.cycleMedianNs / baseline.cycleMedianNs : 0;
  std::printf("  ratio with/without %5.2f (goal at most 1.10)%s\n", ratio, ratio <= 1.10 ? "" : "  GOAL MISSED");
  if (reference && plain->second.cycleMedianNs > 0) {
    std::printf("  ratio motion nodes/trivial provider subscribed %5.2f (reference)\n",
                with->second.cycleMedianNs / plain->second.cycleMedianNs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const World& w = world();
  std::printf("\nsampling interval %llu us, publish interval %u ms (the lowest the settings accept)\n",
              static_cast<unsigned long long>(w.sampleUs), w.publishMs);
  compare("64 axes, values/actual:", "actual", "plain");
  compare("64 axes, values/actual, ipo and act-cmd:", "three", "plain3");
  cycleCompare("values/actual", "actual", "plain");
  cycleCompare("values/actual, ipo and act-cmd", "three", "plain3");
  if (w.scheduler) {
    for (const auto& t : w.scheduler->tasks()) {
      std::printf("scheduler task %s: %u us, %llu cycles, %llu overruns\n", t.name.c_str(), t.cycleUs,
                  static_cast<unsigned long long>(t.cycles), static_cast<unsigned long long>(t.overruns));
    }
  }
  benchmark::Shutdown();
  return 0;
}
