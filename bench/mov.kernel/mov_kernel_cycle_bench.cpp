// One full kernel cycle through the C triggers in "Running" over 1, 16 and
// 64 stub axes: each a bench axis object whose execute only runs a
// jerk-limited interpolator (no axis state machine, command handling, drive
// or data of a real axis), so the figure is the kernel's own cost around the
// axes, not that of 64 real axes. Next to a plain
// loop over the same interpolators; and the real-time copy of 16 selected
// values next to a memcpy of the same bytes. The summary prints min and
// median of both, their ratio, the kernel's cost per axis, the allocations
// per cycle and whether the goals were met. The goal on 64 axes' cycle time
// is not judged here: stub axes are not real ones (bench_mov_kernel_axes
// judges it on powered, moving axes).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/dia/dia.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/testing/obj_creator.h"
#include "motion/core/testing/system_options.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "motion/core/system/system.h"
#include "motion_sys_access.h"
#include "rt_provider_double.h"
#include "testing/alloc_counter.h"

namespace {

using namespace motion::core;
using namespace std::chrono_literals;
namespace dl = comm::datalayer;

// The step of simulated time in seconds. The stub axes and the plain loop both advance by it, so
// the same number of calls means the same point of the motion.
constexpr double kCycle = 0.001;

// Used for the stub axes and for the plain loop, so both compute the same motion. One benchmark
// call drives an axis for 200 + 3 * 2000 = 6200 cycles or 6.2 s; at a velocity of at most 10 that
// is no more than 62 of the 1e6 to go.
void prepareIpo(ipo::IpoVAJ& ipo) {
  ipo.setCmdMaxVelocity(10.0);
  ipo.setCmdMaxAcceleration(5.0);
  ipo.setCmdMaxDeceleration(5.0);
  ipo.setCmdMaxJerkAcc(50.0);
  ipo.setCmdMaxJerkDec(50.0);
  ipo.setTargetIpoDistance(1e6);  // still moving after every run
  ipo.prepare();
}

// An axis whose execute follows a jerk-limited position command.
class BenchAxis : public IObj, public IObjAxs {
 public:
  BenchAxis(const char* name, state::IStateMachine* stm) : m_cfg(&m_dia, stm) {
    m_dia.init(name, ObjectType::Axis);
    prepareIpo(m_ipo);
  }
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return &m_cfg; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  // One constant level shared by all bench axes. It is static, so the returned pointer stays
  // valid, and setErrLevel() below refuses every change.
  const std::atomic<ErrLevel>* getErrLevel() const override {
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  // The boot finds the bench axes consistent and ready at once.
  bool checkConsistency() override { return false; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }
  // Always at rest and without power: the system may switch at any time.
  bool axisStopped() override { return true; }
  MotionResult determineState() override { return 0x140000; }
  MotionResult execute() override {
    // Time advances by the nominal period and not by the clock, so the motion depends only on how
    // often the kernel called execute(), however fast the bench runs.
    m_time += kCycle;
    m_ipo.execute(m_time, &m_pos, &m_vel, &m_acc, &m_jrk);
    ++executed;
    return 0x140000;
  }
  double m_pos = 0, m_vel = 0, m_acc = 0, m_jrk = 0;
  // The triggers answer SYS_OK whatever ran: the count shows the kernel did
  // run the axes.
  std::uint64_t executed = 0;

 private:
  // Must stay ahead of m_cfg: members are built in the order of declaration, and the configuration
  // receives the address of this one in its constructor.
  dia::Dia m_dia;
  cfg::AxsCfg m_cfg;
  ipo::IpoVAJ m_ipo;
  double m_time = 0.0;
};

// Times in microseconds per call. The zeros also serve as "no figure": main() tests the median of
// the copy and of the memcpy against 0.
struct Stats {
  double minUs = 0.0;
  double medianUs = 0.0;
};

// Each sample times `batch` calls, so that the clock's own cost vanishes.
Stats measure(const std::function<void()>& body, int runs, int batch = 1) {
  // All samples are allocated before the first clock reading, so storing a result costs no
  // allocation during the measurement. Both runs and batch must be at least 1, because an empty
  // vector has no front and the time is divided by batch.
  std::vector<double> us(static_cast<std::size_t>(runs));
  for (auto& t : us) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) {
      body();
    }
    // With a batch of 100, a sample of 5 us counts as 0.05 us per call.
    t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / batch;
  }
  std::sort(us.begin(), us.end());
  // For an even number of runs this is the upper of the two middle values: index 1000 of 2000
  // sorted samples.
  return {us.front(), us[us.size() / 2]};
}

// The rig's system builds stub axes and no kinematics.
class StubAxes : public motion::core::testing::IMotionObjCreator {
 public:
  IObj* createAxis(ISystem* sys, const char* name, std::uint32_t) override {
    // The object is handed to the kernel, and the pointer kept here serves only for reading the
    // execution counts. It must not be used once the kernel has destroyed its axes.
    axes.push_back(new BenchAxis(name, sys->getStateMachine()));
    return axes.back();
  }
  IObj* createKinematic(ISystem*, const char*) override { return nullptr; }
  std::vector<BenchAxis*> axes;  // owned by the kernel
};

// Brings a real kernel up to "Running" with the given number of stub axes and then offers its
// cycle as one call. Callers have to check ok() first: the constructor does not throw when a step
// fails, it leaves m_ok false and prints the state it got stuck in.
class KernelRig {
 public:
  explicit KernelRig(int axes) {
    // The creator has to be in place before the first createAxis(), otherwise the system would not
    // build the stub axes that executedAll() counts.
    motion::core::testing::setObjCreator(m_sys, m_creator);
    motion::core::testing::SystemOptions options;
    // Short pauses keep the set-up brief, which matters because a new rig is built for each axis
    // count.
    options.stopPause = 0ms;
    auto timing = std::make_shared<BootTiming>();
    timing->pollPause = 100us;
    timing->configEntryDelay = 0ms;
    options.bootTiming = timing;
    m_system = std::make_unique<System>();
    motion::core::testing::setSystemOptions(*m_system, options);
    m_env = std::make_unique<Env>(&m_sys);
    m_system->setMovKernelCmp(m_env.get());
    // A chain in which each step needs the one before; the first failure skips the rest. Axes are
    // created only after "Configuration" has been reached.
    m_ok = m_system->init(false, 100) && m_sys.init(m_system.get()) == SYS_OK && m_system->run() &&
           waitState("Configuration");
    // Creates ax0, ax1 and so on, and stops at the first refusal, which then also keeps the
    // request for "Booting" from being sent.
    for (int i = 0; m_ok && i < axes; ++i) {
      const std::string name = "ax" + std::to_string(i);
      m_ok = m_sys.createAxis(name.c_str()) == SYS_OK;
    }
    m_ok = m_ok && m_sys.requestMotionState("Booting") == SYS_OK && waitState("Running");
    // The handle both C triggers expect. It is fetched once here, so cycle() holds nothing but the
    // two triggers.
    m_handle = motion::core::test_access::motionSysIf(m_sys)->words[0];
    if (!m_ok) {
      std::fprintf(stderr, "kernel state: %s\n", m_sys.getMotionState() != nullptr ? m_sys.getMotionState() : "none");
    }
  }
  ~KernelRig() {
    // The system is stopped and destroyed while m_env and m_sys, whose addresses it was given,
    // still exist.
    m_system->stop();
    m_system.reset();
  }
  bool ok() const { return m_ok; }
  // Every stub axis executed at least `cycles` times so far.
  bool executedAll(std::uint64_t cycles) const {
    for (const BenchAxis* a : m_creator->axes)
      if (a->executed < cycles) return false;
    return true;
  }
  // The order within a cycle: first the states are determined, then the values are generated. The
  // answers are not looked at here; executedAll() shows afterwards whether the axes ran.
  void cycle() {
    MOV_KERNEL_TriggerDetermineState(m_handle);
    MOV_KERNEL_TriggerValueGeneration(m_handle);
  }

 private:
  // The owning component of the bench's system: answers with its system
  // functions and nothing else.
  class Env : public MovKernelCmp {
   public:
    explicit Env(MotionSys* sys) : m_sys(sys) {}
    dl::IDataLayerFactory* getDataLayer() override { return nullptr; }
    const PersistenceHelperItf* getPersistenceHelper() override { return nullptr; }
    std::string getBundleName() const override { return ""; }
    MotionSys* getSysIFClass() override { return m_sys; }
    const MotionSys* getSysIFClass() const override { return m_sys; }

   private:
    MotionSys* m_sys;
  };
  // Polls up to 30000 times with 100 us between, so it gives up after 3 s at the earliest. A state
  // that is still null counts as not reached.
  bool waitState(const char* name) {
    for (int i = 0; i < 30000; ++i) {
      const char* s = m_sys.getMotionState();
      if (s != nullptr && std::strcmp(s, name) == 0) {
        std::this_thread::sleep_for(2ms);  // entry actions finish
        return true;
      }
      std::this_thread::sleep_for(100us);
    }
    return false;
  }

  // Shared with the system, so the list of axes can still be read here after the creator has been
  // handed over.
  std::shared_ptr<StubAxes> m_creator = std::make_shared<StubAxes>();
  MotionSys m_sys;
  std::unique_ptr<Env> m_env;
  std::unique_ptr<System> m_system;
  void* m_handle = nullptr;
  bool m_ok = false;
};

struct CycleResult {
  int axes;
  Stats kernel;
  Stats plain;
  double allocationsPerCycle;
};
// Only valid runs are entered. If the run with 64 axes fails or is filtered out, main() finds no
// entry for it and reports its goal as missed.
std::vector<CycleResult> g_cycles;
// SkipWithError alone does not change the exit code; this count makes main() return 1.
int g_failures = 0;

void BM_KernelCycleStubAxes(benchmark::State& state) {
  const int axes = static_cast<int>(state.range(0));
  KernelRig rig(axes);
  if (!rig.ok()) {
    ++g_failures;
    state.SkipWithError("kernel did not reach Running");
    return;
  }
  constexpr int kWarmUp = 200;
  // Lets first-time work such as growing buffers and cold caches pass before anything is counted
  // or timed.
  for (int i = 0; i < kWarmUp; ++i) rig.cycle();
  constexpr int kRuns = 2000;
  // Allocations are counted in a pass of their own: measure() allocates its sample vector, which
  // would otherwise be counted as the kernel's.
  const std::uint64_t before = testing_support::allocationCount();
  for (int i = 0; i < kRuns; ++i) rig.cycle();
  const double allocs = static_cast<double>(testing_support::allocationCount() - before) / kRuns;
  const Stats kernel = measure([&] { rig.cycle(); }, kRuns);
  // 200 warm-up cycles, 2000 counted and 2000 timed ones: each axis must have executed at least
  // 4200 times. Without this a kernel that skips its axes would look very fast.
  if (!rig.executedAll(kWarmUp + 2 * kRuns)) {
    ++g_failures;
    state.SkipWithError("the kernel's cycle did not execute every axis");
    return;
  }
  // Feeds only the library's own table. The summary uses the samples taken above, which give a
  // minimum and a median.
  for (auto _ : state) {
    rig.cycle();
  }
  std::vector<std::unique_ptr<ipo::IpoVAJ>> ipos;
  // One time per interpolator, as each stub axis keeps its own.
  std::vector<double> times(static_cast<std::size_t>(axes), 0.0);
  for (int i = 0; i < axes; ++i) {
    ipos.push_back(std::make_unique<ipo::IpoVAJ>());
    prepareIpo(*ipos.back());
  }
  double pos = 0, vel = 0, acc = 0, jrk = 0;
  const auto plainCycle = [&] {
    for (int i = 0; i < axes; ++i) {
      times[static_cast<std::size_t>(i)] += kCycle;
      ipos[static_cast<std::size_t>(i)]->execute(times[static_cast<std::size_t>(i)], &pos, &vel, &acc, &jrk);
      // The outputs are shared and overwritten by the next interpolator; this keeps the compiler
      // from dropping the computation.
      benchmark::DoNotOptimize(pos);
    }
  };
  // The same phase of the interpolators as the kernel's axes when measured.
  for (int i = 0; i < kWarmUp + kRuns; ++i) plainCycle();
  // When timed, the kernel's axes had 200 + 2000 cycles behind them, that is 2.2 s of motion, and
  // so do these interpolators now. Reaching velocity 10 with acceleration 5 and jerk 50 takes at
  // least 10/5 + 5/50 = 2.1 s, so at a different phase the two sides could do different work.
  const Stats plain = measure(plainCycle, kRuns);
  g_cycles.push_back({axes, kernel, plain, allocs});
}
// With a fixed iteration count the library makes no trial runs, so without repetitions each axis
// count builds one rig and adds one entry to g_cycles.
BENCHMARK(BM_KernelCycleStubAxes)->Arg(1)->Arg(16)->Arg(64)->Iterations(2000);

// --------------------------------------------------- real-time data copy

class Memory : public dl::IMemoryOwner {
 public:
  explicit Memory(std::uint64_t size) : bytes(size) {}
  // Hands out the buffer itself, without lock or copy. The pointer stays valid because the vector
  // keeps the size it got in the constructor.
  dl::DlResult beginAccess(uint8_t*& data, uint32_t) override {
    data = bytes.data();
    return DL_OK;
  }
  dl::DlResult endAccess() override { return DL_OK; }
  dl::DlResult getSize(uint64_t& size) override {
    size = bytes.size();
    return DL_OK;
  }
  dl::DlResult getType(dl::MemoryType& type) override {
    type = dl::MemoryType::Input;
    return DL_OK;
  }
  dl::DlResult getMemoryMap(dl::Variant&) override { return DL_OK; }
  dl::DlResult setMemoryMap(const dl::Variant&) override { return DL_OK; }
  void destroy() override {}
  std::vector<uint8_t> bytes;
};

// Offers just enough of a data layer for the record to get its memory: the synchronous creation
// works, both overloads ending in the same one, while the asynchronous calls and opening foreign
// memory are refused.
class Factory : public dl::IDataLayerFactory {
 public:
  dl::IClient* createClient(const std::string&) override { return nullptr; }
  dl::IProvider* createProvider(const std::string&) override { return new rtdouble::ProviderDouble(providers); }
  dl::DlResult createMemoryAsync(const std::string&, dl::IProvider*, uint64_t, dl::MemoryType, dl::Variant&,
                                 const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner, const std::string& a, dl::IProvider* p,
                                uint64_t size, dl::MemoryType t, dl::Variant&) override {
    return createMemorySync(owner, a, p, size, t);
  }
  dl::DlResult createMemoryAsync(const std::string&, dl::IProvider*, uint64_t, dl::MemoryType,
                                 const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner, const std::string&, dl::IProvider*,
                                uint64_t size, dl::MemoryType) override {
    // Kept here as well as given to the caller, so the benchmark can look at the bytes the record
    // writes. Only the memory created last is remembered, and deleteMemorySync() releases the
    // caller's share, not this one.
    memory = std::make_shared<Memory>(size);
    owner = memory;
    return DL_OK;
  }
  dl::DlResult deleteMemoryAsync(std::shared_ptr<dl::IMemoryOwner>&, const MemoryCallback&) override {
    return DL_UNSUPPORTED;
  }
  dl::DlResult deleteMemorySync(std::shared_ptr<dl::IMemoryOwner>& owner) override {
    owner.reset();
    return DL_OK;
  }
  dl::DlResult openMemory(std::shared_ptr<dl::IMemoryUser>&, const std::string&) override { return DL_UNSUPPORTED; }
  dl::DlResult closeMemory(std::shared_ptr<dl::IMemoryUser>&) override { return DL_UNSUPPORTED; }
  std::shared_ptr<Memory> memory;
  rtdouble::ProviderDouble::Counts providers;
};

class CopyAxis : public IObj {
 public:
  CopyAxis() { m_dia.init("X", ObjectType::Axis); }
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    static const std::atomic<ErrLevel> level{ErrLevel::LIGHT};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  // Must not be 0: the check before the timing recognises a copy by at least one byte that is not
  // zero.
  std::uint64_t getExecTick() const override { return 42; }

 private:
  dia::Dia m_dia;
};

Stats g_copy;
Stats g_memcpy;
std::uint64_t g_copyBytes = 0;

void BM_RTDataCopy16(benchmark::State& state) {
  Factory factory;
  data_mgr::DataProviderMgr providers;
  cfg::rt::RTDataMgr mgr;
  int token = 0;
  mgr.init(&factory, reinterpret_cast<obj_manager::IObjectManager*>(&token), &providers);
  CopyAxis axis;
  // Declared after the factory, the providers, the manager and the axis, so it is destroyed first
  // and they are all still alive at that point.
  cfg::rt::RTData<IObj> record;
  record.init(&axis, &mgr);
  std::vector<std::string> names;
  // Eight pairs make the 16 selected values; the same two names repeat, so the copy handles 16
  // entries although only two different sources exist.
  for (int i = 0; i < 8; ++i) {
    names.emplace_back("state/diag/exec-tick");
    names.emplace_back("state/err-level");
  }
  if (!record.setRTData(names) || factory.memory == nullptr) {
    ++g_failures;
    state.SkipWithError("selection refused");
    return;
  }
  // copy() answers true also when it copied nothing: the bytes must come.
  std::fill(factory.memory->bytes.begin(), factory.memory->bytes.end(), std::uint8_t{0});
  const bool copied = record.copy() && std::any_of(factory.memory->bytes.begin(), factory.memory->bytes.end(),
                                                   [](std::uint8_t b) { return b != 0; });
  if (!copied) {
    ++g_failures;
    state.SkipWithError("the record copied nothing");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(record.copy());
  }
  constexpr int kRuns = 2000;
  bool allCopied = true;
  // The copy is called before the flag is tested, so each of the 2000 * 100 calls does the work
  // even after one has failed.
  g_copy = measure([&] { allCopied = record.copy() && allCopied; }, kRuns, 100);
  if (!allCopied) {
    // Takes the figure back, so main() prints that there is none instead of a time that includes
    // failed copies.
    g_copy = Stats{};
    ++g_failures;
    state.SkipWithError("a copy failed");
    return;
  }
  // As many bytes as the record's memory holds, copied into that same memory, so both figures
  // write the same amount to the same place.
  std::vector<uint8_t> source(factory.memory->bytes.size(), 1);
  g_copyBytes = source.size();
  g_memcpy = measure(
      [&] {
        std::memcpy(factory.memory->bytes.data(), source.data(), source.size());
        benchmark::ClobberMemory();
      },
      kRuns, 100);
}
// The fixed count means a single pass through the function, set-up and both measurements included;
// without it the trial runs would repeat them all.
BENCHMARK(BM_RTDataCopy16)->Iterations(20000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nKernel cycle (determine state + value generation) over stub axes (an interpolator each, no real "
              "axis) vs. plain interpolator loop:\n");
  bool judged64 = false;
  for (const auto& r : g_cycles) {
    const double ratio = r.plain.medianUs > 0 ? r.kernel.medianUs / r.plain.medianUs : 0.0;
    // What the kernel adds, spread over the axes: 40 us against 8 us with 64 axes gives 0.5 us.
    // The fixed cost of a cycle is included, so the figure for one axis contains all of it.
    const double perAxis = (r.kernel.medianUs - r.plain.medianUs) / r.axes;
    std::printf("  %2d stub axes: kernel min %7.2f us median %7.2f us | plain min %7.2f us median %7.2f us | "
                "ratio %5.2f | kernel per axis %6.3f us | allocations/cycle %.2f\n",
                r.axes, r.kernel.minUs, r.kernel.medianUs, r.plain.minUs, r.plain.medianUs, ratio, perAxis,
                r.allocationsPerCycle);
    // The comparison with 0.0 is exact: one allocation in 2000 cycles is 0.0005 per cycle, which
    // the line above prints as 0.00 but which still misses the goal.
    if (r.axes == 64) {
      judged64 = true;
      std::printf("  goal: no allocation per cycle of the kernel around 64 stub axes: %s\n",
                  r.allocationsPerCycle == 0.0 ? "met" : "MISSED");
      std::printf("  the goal of 64 axes under 50 us is not judged on stub axes: see bench_mov_kernel_axes (real, "
                  "powered, moving axes)\n");
    }
  }
  if (!judged64) {
    std::printf("  goal: no allocation per cycle of the kernel around 64 stub axes: MISSED (no valid run)\n");
  }
  // Also reached when a filter left the copy out. The exit code then depends only on g_failures,
  // as at the end: a missed goal is printed, a failed set-up or run returns 1.
  if (g_copy.medianUs <= 0.0 || g_memcpy.medianUs <= 0.0) {
    std::printf("\nRTData copy of 16 values: no figure (goal <= 3)  MISSED\n");
    return g_failures == 0 ? 0 : 1;
  }
  const double ratio = g_copy.medianUs / g_memcpy.medianUs;
  std::printf("\nRTData copy of 16 values (%llu bytes): min %.3f us median %.3f us | memcpy min %.3f us median %.3f us "
              "| ratio %.2f (goal <= 3)%s\n",
              static_cast<unsigned long long>(g_copyBytes), g_copy.minUs, g_copy.medianUs, g_memcpy.minUs,
              g_memcpy.medianUs, ratio, ratio <= 3.0 ? "" : "  MISSED");
  return g_failures == 0 ? 0 : 1;
}
