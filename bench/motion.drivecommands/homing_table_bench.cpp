// The homing C entry through the kernel's command table next to the
// kernel's own position command through its table, in one run, each up to
// the answer of the factory that would build it: the axis name check, the
// container, the kernel's generic command path and the generic command
// factory's lookup (homing is registered buffered only, so a non-buffered
// call is answered by the factory without creating a command) against the
// position command's checks and unit conversion.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/drive_cmds_cmp.h"
#include "motion_cmd_fixture.h"
#include "motion/core/testing/motion_extension_test_access.h"

namespace {

using namespace cmdtest;
using HomingFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*, double);

// Nanoseconds per call under "homing" and "posCmd". timed() writes an entry, a benchmark erases it
// again if a call got another answer, and main() reads what is left.
std::map<std::string, double> g_nsPerOp;

// createNew() copies the id into the new object, so the pointer from getID() stays good as long as
// the object asked, whatever happens to the one it was made from.
class StandInHelper : public IAmCreatable {
 public:
  explicit StandInHelper(std::string id) : m_id(std::move(id)) {}
  IAmCreatable* createNew() const override { return new StandInHelper(m_id); }
  const char* getID() const override { return m_id.c_str(); }

 private:
  std::string m_id;
};

// The kernel's provider: accepts the command nodes the factory registers.
class CmdNodes : public provider_new::IProviderMgr {
 public:
  void init(const std::string&) override {}
  void addNode(const std::string&, provider_new::INodeBase*) override {}
  bool run() override { return true; }
  bool stop() override { return true; }
  bool registerCmd(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmd(const cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const cmd::CmdTypeID&) override {}
};

// Hands out its own node manager, so the pointer is good only while this object lives.
class EnvWithNodes : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  provider_new::IProviderMgr* getProviderMgr() override { return &nodes; }
  CmdNodes nodes;
};

// The set-up both benchmarks share. Global hooks (traces, command factories, object manager) are
// pointed at members of this object, so the destructor has to unhook them before the members go.
struct Env {
  Env() {
    // Both traces are redirected before the kernel exists, so that its set-up already writes to
    // the recorder.
    DebugTrace::setGTrace(&quiet);
    motion::drivecmd::DebugTrace::setTrace(&quiet);
    kernel = std::make_unique<systest::Kernel>();
    // The axis maker must be in place before createAxis() below asks for "Axis_1".
    systest::TestObjects::use(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t category) -> IObj* {
      return new CmdAxis(name, sys->getStateMachine(), category);
    });
    nodesEnv = std::make_unique<EnvWithNodes>(&kernel->motionSys);
    kernel->system.setMovKernelCmp(nodesEnv.get());
    kernel->initAndInstall();
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    // With this set, a position command that gets as far as the factory is expected to come back
    // as CMD_ERR_NO_COMMAND, which the benchmark checks.
    factories.noCommand = true;
    motion::core::bundle_if::useCmdFactories(&factories);
    cmd.init(&kernel->system);
    kernel->boot();
    ext.init(&kernel->system);
    // Helpers the kernel does not register yet.
    for (const char* id : {"motion::core::UnitHelperCmdT", "motion::core::PositionT",
                           "motion::core::provider_new::ProviderHelperT"}) {
      std::unique_ptr<IAmCreatable> helper = std::make_unique<StandInHelper>(id);
      kernel->system.getObjFactory()->registerObj(helper, ObjFactoryType::HELPER);
    }
    // The process id in the name keeps two runs at the same time from sharing, and at the end
    // deleting, one directory.
    dir = std::filesystem::temp_directory_path() / ("drvcmd_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "bfbs");
    // Every schema the component registers a command with must be there.
    for (const char* f : {"axsCmdHomingData.bfbs", "cmdBufferType.bfbs", "axsCmdSetAbsPosData.bfbs",
                          "axsCmdFixedstopData.bfbs", "axsCmdProbeExData.bfbs", "axsCmdCtrlBasedHoming.bfbs",
                          "axsCmdCtrlBasedHomingGantry.bfbs"}) {
      // The temporary stream closes at the end of the statement, so each file is complete on disk
      // before cmp.start() runs.
      std::ofstream(dir / "bfbs" / f) << "schema";
    }
    cmp.setBundleName("motion.drivecommands");
    cmp.setBundlePath(dir.string().c_str());
    cmp.setMotionExtIF(motion::core::MotionExtensionTestAccess::table(ext));
    cmp.setMotionCmdIF(cmd.getMotionCmdIf());
    started = cmp.start() == 0;
    running = kernel->motionSys.createAxis("Axis_1") == 0x100000u;
    kernel->motionSys.requestMotionState("Booting");
    // waitState() stands on the left so that it runs even when the axis was not created; running
    // ends true only if both succeeded.
    running = kernel->waitState("Running") && running;
  }
  // Takes down the users before what they use: component, extension, kernel, then the global
  // hooks. The traces are switched back after the kernel is gone, so its shutdown still writes to
  // the recorder.
  ~Env() {
    cmp.stop();
    ext.init(nullptr);
    kernel.reset();
    motion::core::bundle_if::useCmdFactories(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
    motion::drivecmd::DebugTrace::setTrace(motion::drivecmd::DebugTrace::getBufferedTrace());
    std::filesystem::remove_all(dir);
  }
  movtest::TraceRecorder quiet;
  RecFactories factories;
  MotionCmd cmd;
  MotionExtension ext;
  motion::drivecmd::DriveCmdsCmp cmp;
  std::unique_ptr<systest::Kernel> kernel;
  // Declared after the kernel, so member order alone would destroy it first while the kernel still
  // holds its pointer; the explicit kernel.reset() in the destructor prevents that.
  std::unique_ptr<EnvWithNodes> nodesEnv;
  std::filesystem::path dir;
  bool started = false;
  bool running = false;  // the axis created and the kernel in "Running"
};

// Built on the first call and kept until the program exits. The library may enter a benchmark
// function several times with growing iteration counts, and the set-up is paid for only once.
Env& env() {
  static Env e;
  return e;
}

// Times the whole loop with one pair of clock reads, so their cost is spread over all iterations:
// 5,000,000 ns over 10,000 iterations gives 500 ns. A later run under the same name overwrites the
// figure.
template <typename F>
void timed(benchmark::State& state, const char* name, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) f();
  const auto t1 = std::chrono::steady_clock::now();
  if (state.iterations() > 0) {
    g_nsPerOp[name] = std::chrono::duration<double, std::nano>(t1 - t0).count() / state.iterations();
  }
}

void BM_AxsHomingCmdThroughTable(benchmark::State& state) {
  Env& e = env();
  if (!e.started) {
    state.SkipWithError("the drive-command component did not start");
    return;
  }
  MotionCmdIfT* t = e.cmd.getMotionCmdIf();
  // The cast switches off the compiler's check of the parameter list, so HomingFn has to be kept
  // in step with the table's entry by hand.
  auto homing = reinterpret_cast<HomingFn>(t->axsHomingCmd);
  const dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 1, "bench"};
  std::uint64_t id = 0;
  // The factory's refusal (detail 0x0C570101) is the answer timed, not an
  // earlier one.
  IObj* axis = e.kernel->motionSys.getMotionObject("Axis_1");
  // CMD_ERR_FAILED alone does not tell who refused, so the detail code is read back from the
  // axis's diagnosis.
  const auto refusedByFactory = [&] {
    if (homing(t->handle, &src, "Axis_1", 0, &id, 0.25) != CMD_ERR_FAILED) return false;
    std::uint32_t main = 0, detail = 0;
    std::string name, uri, text;
    dia::CmdSourceInfoInternal source;
    axis->getDiagnosis()->getDiagInfo(main, detail, name, uri, source, text);
    return detail == 0x0C570101u;
  };
  // The order matters: refusedByFactory() calls through homing and dereferences axis, so it comes
  // after both null checks.
  if (!e.running || homing == nullptr || axis == nullptr || !refusedByFactory()) {
    state.SkipWithError("the homing command did not reach the factory");
    return;
  }
  // Only the return code is compared inside the timed loop; reading the diagnosis there would add
  // its cost to the figure.
  long other = 0;
  timed(state, "homing", [&] { other += homing(t->handle, &src, "Axis_1", 0, &id, 0.25) != CMD_ERR_FAILED; });
  // Drops what the calls traced, outside the timing, so that records do not pile up from run to
  // run.
  e.quiet.clear();
  if (other != 0) {
    // Without the entry main() reports "not measured" instead of a figure for the wrong path.
    g_nsPerOp.erase("homing");
    state.SkipWithError("a call was answered otherwise");
  }
}
BENCHMARK(BM_AxsHomingCmdThroughTable);

void BM_AxsPosCmdThroughTable(benchmark::State& state) {
  Env& e = env();
  MotionCmdIfT* t = e.cmd.getMotionCmdIf();
  const dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 1, "bench"};
  const MovDynamicLimits lim{100.0, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0};
  std::uint64_t id = 0;
  // Up to the factory's refusal as well.
  const std::size_t asked = e.factories.created.size();
  if (!e.running || t->axsPosCmd(t->handle, &src, "Axis_1", 1, 100.0, &lim, 1, &id) != CMD_ERR_NO_COMMAND ||
      e.factories.created.size() != asked + 1) {
    state.SkipWithError("the position command did not reach the factory");
    return;
  }
  long other = 0;
  timed(state, "posCmd", [&] {
    other += t->axsPosCmd(t->handle, &src, "Axis_1", 1, 100.0, &lim, 1, &id) != CMD_ERR_NO_COMMAND;
  });
  e.quiet.clear();
  if (other != 0) {
    g_nsPerOp.erase("posCmd");
    state.SkipWithError("a call was answered before the factory");
  }
}
BENCHMARK(BM_AxsPosCmdThroughTable);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // operator[] yields 0.0 for a benchmark that was filtered out, skipped or erased. The test below
  // catches that and also keeps the ratio from dividing by zero.
  const double h = g_nsPerOp["homing"];
  const double p = g_nsPerOp["posCmd"];
  if (h <= 0.0 || p <= 0.0) {
    std::printf("\nhoming and position command through the table: not measured\n");
  } else {
    std::printf("\nhoming through the table %.1f ns, position command through the table %.1f ns, ratio %.2f\n", h, p,
                h / p);
  }
  benchmark::Shutdown();
  return 0;
}
