// The system state nodes on the kernel component itself, driven by the
// scheduler stand-in in step mode over a real data layer: the operation
// state and an axis' PLCopen text through boot and the operating switch,
// and the cycle timing counted cycle by cycle, cleared by the
// time-measurement switch.

#include <gtest/gtest.h>

#include "kernel_cmp_options.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "axsActualValues_generated.h"
#include "axsCmdAbortData_generated.h"
#include "axsCmdPosData_generated.h"
#include "axsCmdValues_generated.h"
#include "axsIpoValues_generated.h"
#include "bootState_generated.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/iclient.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/scheduler/determine_state_callable.h"
#include "motion/core/scheduler/motion_callable_base.h"
#include "motion/core/scheduler/motion_callable_factory.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "motion/core/data/i_axs_data.h"
#include "platform/sched/scheduler.h"
#include "real_axis_seam.h"
#include "state_axis_seam.h"
#include "system_fixture.h"
#include "testing/build_path.h"
#include "motion/common/testing/wait_seams.h"

namespace {

using namespace systest;
namespace cs = common::scheduler;
namespace ps = platform::sched;
namespace fw = comm::datalayer::framework;
namespace dl = comm::datalayer;

// A framework that keeps the start-up callback and fires it on request.
class FrameworkDouble {
 public:
  FrameworkDouble() {
    table.handle = this;
    table.registerEventCallback = [](void* h, fw::FrameworkEvent, const fw::FrameworkEventFunction* f) -> int32_t {
      static_cast<FrameworkDouble*>(h)->callback.store(f);
      return 0;
    };
    table.unregisterEventCallback = [](void* h, const fw::FrameworkEventFunction*) -> int32_t {
      static_cast<FrameworkDouble*>(h)->callback.store(nullptr);
      return 0;
    };
  }
  void fire() {
    if (const auto* f = callback.load()) (*f)(fw::FRAMEWORK_EVENT_STARTED, 1);
  }
  fw::IFramework table{};
  std::atomic<const fw::FrameworkEventFunction*> callback{nullptr};
};

void resetCallableStatics() {
  motion::core::MotionCallableBase::s_switchingState.store(0);
  motion::core::MotionCallableBase::s_firstOperatingTriggered.store(0);
  motion::core::MotionCallableFactory::s_determineStateCallableCount.store(0);
  motion::core::MotionCallableFactory::s_valueGenerationCallableCount.store(0);
  motion::core::MotionPrepCallableFactory::s_motionPrepCallableCount.store(0);
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(200us);
  }
  return done();
}

class StateStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestObjects::reset();
    objects = nodes_test::realAxes(TestObjects::creator());  // axes are the kernel's own
    resetCallableStatics();
    motion::common::testing::setStateSwitchPollPeriod(std::chrono::microseconds(200));
    base = std::filesystem::path(::testing::TempDir()) /
           ("movstate_step_" + std::to_string(::getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(base / "bundle" / "bfbs");
    for (const auto& file : std::filesystem::directory_iterator(testing_support::buildPath(MOV_NODES_MODULE_BFBS_DIR))) {
      std::filesystem::copy_file(file.path(), base / "bundle" / "bfbs" / file.path().filename());
    }
    dl::DatalayerSystemOptions dlOptions;
    dlOptions.startPauseMs = 0;
    dlOptions.tcpPortFrontend = 0;
    dlOptions.tcpPortBackend = 0;
    dlOptions.brokerStartDelayMs = 0;
    dlSystem = std::make_unique<dl::DatalayerSystem>(base.string(), dlOptions);
    dlSystem->start(true);
    client.reset(dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend"));
    ASSERT_NE(client, nullptr);

    ps::Options options;
    options.mode = ps::Mode::step;
    options.baseCycleUs = 1000;
    options.defaultSwitchTimeout = std::chrono::milliseconds(600000);
    options.trace = [](ps::TraceKind, const std::string&) {};
    scheduler = std::make_unique<ps::Scheduler>(options);
  }
  void TearDown() override {
    // The motion task's thread goes before the kernel.
    if (scheduler && scheduler->running()) {
      (void)switchTo(cs::SCHED_STATE_SETUP);
      scheduler->stop();
    }
    if (cmp) {
      cmp->stop();
      cmp->deinit();
      cmp.reset();
    }
    motion::common::ExtDepMgr::getInstance().setSchedulerIF(nullptr);
    scheduler.reset();
    client.reset();
    dlSystem->stop(false);
    dlSystem.reset();
    std::filesystem::remove_all(base);
    realaxis::releaseAll();
    motion::common::testing::setStateSwitchPollPeriod(std::chrono::milliseconds(10));
    resetCallableStatics();
  }

  void startKernel() {
    cmp = systest::makeCmp(fastOptions());
    motion::core::testing::setObjCreator(*cmp, objects);
    cmp->setBundleName("mov.kernel");
    cmp->setBundlePath((base / "bundle").string().c_str());
    cmp->setDataLayer(dlSystem->factory());
    cmp->setScheduler(scheduler.get());
    cmp->setDataLayerFramework(&framework.table);
    ASSERT_EQ(cmp->init(), 0);
    ASSERT_EQ(cmp->start(), 0);
    framework.fire();
    ASSERT_TRUE(waitFor([&] { return std::string(cmp->getMotionState()) == "Configuration"; }));
  }
  // `seen` collects the operation states read between the steps.
  bool switchTo(cs::SchedState target, std::set<std::string>* seen = nullptr) {
    if (scheduler->requestState(target) != cs::SCHED_S_OK) return false;
    // In real-time mode the scheduler's own threads switch; step is refused.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; (i < 20000 || std::chrono::steady_clock::now() < end) && scheduler->switchPending(); ++i) {
      scheduler->step(1);
      if (seen != nullptr) seen->insert(readText("motion/state/opstate"));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const auto outcome = scheduler->lastSwitch();
    return !scheduler->switchPending() && outcome && outcome->result == cs::SCHED_S_OK;
  }
  // Every task has run `cycles` more cycles, the kernel's preparation task
  // among them.
  bool tasksCycled(std::uint64_t cycles) {
    std::vector<ps::TaskInfo> before = scheduler->tasks();
    const bool prep = std::any_of(before.begin(), before.end(), [](const ps::TaskInfo& t) {
      return std::find(t.callables.begin(), t.callables.end(), "motion-high-prio-prep") != t.callables.end();
    });
    if (!prep) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < 20000 || std::chrono::steady_clock::now() < end; ++i) {
      bool all = true;
      for (const ps::TaskInfo& now : scheduler->tasks()) {
        for (const ps::TaskInfo& then : before) {
          if (then.name == now.name && now.cycles < then.cycles + cycles) all = false;
        }
      }
      if (all) return true;
      scheduler->step(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
  }
  // Service, Operating, and the steps until the kernel reports "Running".
  bool bootToRunning() {
    if (!switchTo(cs::SCHED_STATE_SERVICE)) return false;
    // A callable whose task first ran while the switch to Service was under
    // way (a loaded machine, real-time mode) is brought up to Service in its
    // task's next cycles, unless a switch is requested before: then it is
    // left out of that switch. Left out of the switch to Operating, it would
    // hold the boot, which waits for every callable, until its wait runs
    // out. So every task runs a few cycles before the next request.
    if (!tasksCycled(10) || !switchTo(cs::SCHED_STATE_OPERATING)) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; (i < 2000 || std::chrono::steady_clock::now() < end) &&
                    std::string(cmp->getMotionState()) != "Running";
         ++i) {
      scheduler->step(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::string(cmp->getMotionState()) == "Running";
  }
  std::string readText(const std::string& address) {
    dl::Variant value;
    const dl::DlResult result = client->readSync(address, &value, "");
    if (static_cast<int32_t>(result) < 0 || value.getType() != dl::VariantType::STRING) return "?";
    return value.getString();
  }
  // The measured cycles: the sum of a timing's histogram.
  std::uint64_t counted(const std::string& half) {
    dl::Variant value;
    if (static_cast<int32_t>(client->readSync("motion/state/diag/" + half + "/histogram/values", &value, "")) < 0 ||
        value.getType() != dl::VariantType::ARRAY_UINT64) {
      return ~std::uint64_t{0};
    }
    std::uint64_t sum = 0;
    const auto* v = static_cast<const std::uint64_t*>(value.getData());
    for (std::size_t i = 0; i < value.getCount(); ++i) sum += v[i];
    return sum;
  }
  dl::DlResult writeTimeMeasurement(bool on) {
    dl::Variant value;
    value.setValue(on);
    return client->writeSync("motion/cfg/internal/time-measurement", &value, "");
  }

  std::filesystem::path base;
  std::unique_ptr<dl::DatalayerSystem> dlSystem;
  std::unique_ptr<dl::IClient> client;
  std::unique_ptr<ps::Scheduler> scheduler;
  std::unique_ptr<MovKernelCmp> cmp;
  // What the kernel of startKernel builds.
  std::shared_ptr<motion::core::testing::IMotionObjCreator> objects;
  FrameworkDouble framework;
};

TEST_F(StateStepTest, OperationStateFollowsTheSwitchAndTheTimingCountsEachCycle) {
  startKernel();
  EXPECT_EQ(readText("motion/state/opstate"), "Configuration");
  dl::Variant name;
  name.setValue("X1");
  ASSERT_EQ(client->createSync("motion/axs", &name, ""), dl::DL_OK);
  const std::string plcopen = "motion/axs/X1/state/opstate/plcopen";
  EXPECT_EQ(readText(plcopen), "OUTDATED") << "the kernel answers an object's state only while it runs";

  ASSERT_EQ(writeTimeMeasurement(true), dl::DL_OK);
  scheduler->step(4);
  std::set<std::string> seen;
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE, &seen));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_OPERATING, &seen));
  // The kernel may finish its boot a step after the scheduler's switch.
  for (int i = 0; i < 2000 && std::string(cmp->getMotionState()) != "Running"; ++i) {
    scheduler->step(1);
    seen.insert(readText("motion/state/opstate"));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_STREQ(cmp->getMotionState(), "Running");
  EXPECT_EQ(readText("motion/state/opstate"), "Running");
  EXPECT_EQ(readText(plcopen), "DISABLED") << "an axis without power";
  dl::Variant finished;
  ASSERT_EQ(client->readSync("motion/state/init-finished", &finished, ""), dl::DL_OK);
  EXPECT_TRUE(finished.getBool8());
  dl::Variant boot;
  ASSERT_EQ(client->readSync("motion/state/boot-state", &boot, ""), dl::DL_OK);
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(boot.getData()), boot.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<motion::core::fbtypes::BootState>(nullptr));
  const auto* bootState = flatbuffers::GetRoot<motion::core::fbtypes::BootState>(boot.getData());
  ASSERT_NE(bootState->text(), nullptr);
  EXPECT_EQ(bootState->text()->str(), "Booting finished");
  EXPECT_EQ(bootState->actStep(), bootState->maxSteps());
  // Between the steps the node shows only the states the kernel passes
  // through (how many steps the boot takes depends on the machine's load).
  for (const auto& state : seen) {
    EXPECT_TRUE(state == "Configuration" || state == "Booting" || state == "Running") << state;
  }

  // The motion task runs every 2 ms of the virtual clock: 20 steps are 10
  // cycles, each measured once in each half.
  const std::uint64_t values0 = counted("exec-time");
  const std::uint64_t states0 = counted("determine-state-time");
  ASSERT_NE(values0, ~std::uint64_t{0});
  ASSERT_NE(states0, ~std::uint64_t{0});
  const std::uint64_t tick0 = cmp->getMotionSystem()->getExecute()->getSysExecTick();
  scheduler->step(20);
  ASSERT_EQ(cmp->getMotionSystem()->getExecute()->getSysExecTick() - tick0, 10u);
  EXPECT_EQ(counted("exec-time") - values0, 10u);
  EXPECT_EQ(counted("determine-state-time") - states0, 10u);

  // Switching the measurement on again clears the execution timing; the
  // determine-state half keeps its count. No cycle runs between the steps.
  const std::uint64_t states1 = counted("determine-state-time");
  ASSERT_EQ(writeTimeMeasurement(true), dl::DL_OK);
  EXPECT_EQ(counted("exec-time"), 0u);
  EXPECT_EQ(counted("determine-state-time"), states1);
  dl::Variant max;
  ASSERT_EQ(client->readSync("motion/state/diag/exec-time/max", &max, ""), dl::DL_OK);
  EXPECT_EQ(max.getUint64(), 0u);
  scheduler->step(6);
  EXPECT_EQ(counted("exec-time"), 3u);
  // Switched off, the cycles are no longer measured.
  ASSERT_EQ(writeTimeMeasurement(false), dl::DL_OK);
  scheduler->step(6);
  EXPECT_EQ(counted("exec-time"), 3u);

  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  EXPECT_EQ(readText("motion/state/opstate"), "Configuration");
  EXPECT_EQ(readText(plcopen), "OUTDATED");
}

// Reads a state table; nullptr on a failed read or a table that does not
// verify. The value stays in `holder`.
template <typename T>
const T* readState(dl::IClient* client, const std::string& address, dl::Variant& holder,
                   const dl::Variant* request = nullptr) {
  // The variant handed in is the read's argument.
  holder = request != nullptr ? *request : dl::Variant();
  const dl::DlResult result = client->readSync(address, &holder, "");
  if (static_cast<int32_t>(result) < 0 || holder.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(holder.getData()), holder.getSize());
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(holder.getData());
}

// A real axis on the simulated drive powered and moved by the command
// library's position command written on the data layer; the scheduler
// stand-in steps the kernel's cycle and the state nodes are read between
// the steps.
TEST_F(StateStepTest, AxisValuesFollowARealPositionCommandStepByStep) {
  objects = std::make_shared<FnObjCreator>(
      [](ISystem* sys, const char* name, std::uint32_t) { return realaxis::make(sys, name); }, KinFn{}, objects);
  startKernel();
  dl::Variant name;
  name.setValue("X1");
  ASSERT_EQ(client->createSync("motion/axs", &name, ""), dl::DL_OK);
  ASSERT_TRUE(bootToRunning());
  IObj* axis = cmp->getMotionObject("X1");
  ASSERT_NE(axis, nullptr);
  const auto* data = axis->toIObjAxs()->getData();

  const auto stepUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      scheduler->step(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return done();
  };
  dl::Variant on;
  on.setValue(true);
  ASSERT_EQ(client->createSync("motion/axs/X1/cmd/power", &on, ""), dl::DL_OK);
  ASSERT_EQ(on.getType(), dl::VariantType::UINT64);
  const std::uint64_t power = on.getUint64();
  ASSERT_TRUE(stepUntil([&] { return realaxis::cmdState(axis, power) == 4; })) << realaxis::cmdState(axis, power);

  // 20 mm at 100 mm/s with 1000 mm/s^2: 0.3 s of motion, 150 cycles of 2 ms.
  dl::Variant move;
  {
    flatbuffers::FlatBufferBuilder fbb;
    const auto l = motion::core::fbtypes::CreateDynamicLimits(fbb, 100.0, 1000.0, 1000.0, 0.0, 0.0);
    fbb.Finish(motion::core::fbtypes::CreateAxsCmdPosData(fbb, 20.0, false, l));
    move.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  }
  ASSERT_EQ(client->createSync("motion/axs/X1/cmd/pos-abs", &move, ""), dl::DL_OK);
  ASSERT_EQ(move.getType(), dl::VariantType::UINT64);
  const std::uint64_t id = move.getUint64();
  ASSERT_TRUE(stepUntil([&] { return data->getIpoPos() > 0.002; })) << "the axis does not move";

  // Mid-move, between two steps: the nodes give the kernel's values of the
  // cycle that ran last, in mm, and in um where the request asks for it.
  dl::Variant holder;
  const auto* ipo = readState<motion::core::fbtypes::AxsIpoValues>(client.get(), "motion/axs/X1/state/values/ipo", holder);
  ASSERT_NE(ipo, nullptr);
  const double ipoNow = data->getIpoPos();
  EXPECT_DOUBLE_EQ(ipo->ipoPos(), ipoNow * 1000.0);
  EXPECT_GT(ipo->ipoPos(), 2.0);
  EXPECT_LT(ipo->ipoPos(), 20.0);
  EXPECT_GT(ipo->ipoVel(), 0.0);
  ASSERT_NE(ipo->ipoPosUnit(), nullptr);
  EXPECT_EQ(ipo->ipoPosUnit()->str(), "mm");
  const auto* cmdValues =
      readState<motion::core::fbtypes::AxsCmdValues>(client.get(), "motion/axs/X1/state/values/act-cmd", holder);
  ASSERT_NE(cmdValues, nullptr);
  EXPECT_EQ(cmdValues->cmdId(), id);
  EXPECT_DOUBLE_EQ(cmdValues->cmdPos(), 20.0);

  dl::Variant request;
  {
    motion::core::fbtypes::AxsActualValuesT req;
    req.actualPosUnit = "um";
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(motion::core::fbtypes::AxsActualValues::Pack(fbb, &req));
    request.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  }
  const auto* actual = readState<motion::core::fbtypes::AxsActualValues>(
      client.get(), "motion/axs/X1/state/values/actual", holder, &request);
  ASSERT_NE(actual, nullptr);
  EXPECT_NEAR(actual->actualPos(), data->getActualPos() * 1e6, 1e-6);
  EXPECT_LE(actual->actualPos(), ipoNow * 1e6 + 1e-6) << "the drive follows behind the set-point";
  ASSERT_NE(actual->actualPosUnit(), nullptr);
  EXPECT_EQ(actual->actualPosUnit()->str(), "um");

  // No step, no change: two reads between the same steps agree.
  ipo = readState<motion::core::fbtypes::AxsIpoValues>(client.get(), "motion/axs/X1/state/values/ipo", holder);
  ASSERT_NE(ipo, nullptr);
  EXPECT_DOUBLE_EQ(ipo->ipoPos(), ipoNow * 1000.0);
  // Ten more steps are five more cycles: the set-point went on.
  scheduler->step(10);
  ipo = readState<motion::core::fbtypes::AxsIpoValues>(client.get(), "motion/axs/X1/state/values/ipo", holder);
  ASSERT_NE(ipo, nullptr);
  EXPECT_GT(ipo->ipoPos(), ipoNow * 1000.0);

  ASSERT_TRUE(stepUntil([&] { return realaxis::cmdState(axis, id) == 4; })) << realaxis::cmdState(axis, id);
  ASSERT_TRUE(stepUntil([&] { return std::fabs(data->getActualPos() - 0.02) < 1e-9; }));
  actual = readState<motion::core::fbtypes::AxsActualValues>(client.get(), "motion/axs/X1/state/values/actual", holder);
  ASSERT_NE(actual, nullptr);
  EXPECT_NEAR(actual->actualPos(), 20.0, 1e-6);
  EXPECT_NEAR(actual->actualVel(), 0.0, 1e-9);
  ipo = readState<motion::core::fbtypes::AxsIpoValues>(client.get(), "motion/axs/X1/state/values/ipo", holder);
  ASSERT_NE(ipo, nullptr);
  EXPECT_NEAR(ipo->ipoPos(), 20.0, 1e-9);
}

// Every leaf under an address, found by browsing; the "*" entries are the
// unit twins and id-selected nodes, read through their parents.
void collectLeaves(dl::IClient* client, const std::string& address, int depth, std::vector<std::string>& out) {
  dl::Variant children;
  const dl::DlResult result = client->browseSync(address, &children, "");
  const char* const* names = children.getType() == dl::VariantType::ARRAY_STRING ? children.getStringTable() : nullptr;
  if (static_cast<int32_t>(result) < 0 || names == nullptr || children.getCount() == 0 || depth == 0) {
    out.push_back(address);
    return;
  }
  for (std::size_t i = 0; i < children.getCount(); ++i) {
    const std::string name = names[i];
    if (name.empty() || name == "*") continue;
    collectLeaves(client, address + "/" + name, depth - 1, out);
  }
}

// The kernel runs in the scheduler's real-time mode; a second client adds
// position moves, lets some finish and aborts others while the first reads
// every state node of the axis and of a kinematics in a loop. The reads
// follow the axis' command frames as the preparation collects them
// (AddressSanitizer shows a read of a freed frame or command).
TEST_F(StateStepTest, EveryStateNodeReadWhileCommandsAreAddedFinishedAndAborted) {
  ps::Options options;
  options.mode = ps::Mode::realTime;
  options.baseCycleUs = 1000;
  options.defaultSwitchTimeout = std::chrono::milliseconds(20000);
  options.trace = [](ps::TraceKind, const std::string&) {};
  scheduler = std::make_unique<ps::Scheduler>(options);
  ASSERT_EQ(scheduler->start(), cs::SCHED_S_OK);
  objects = std::make_shared<FnObjCreator>(
      [](ISystem* sys, const char* name, std::uint32_t) { return realaxis::make(sys, name); }, KinFn{}, objects);
  startKernel();
  dl::Variant name;
  name.setValue("X1");
  ASSERT_EQ(client->createSync("motion/axs", &name, ""), dl::DL_OK);
  name.setValue("K1");
  ASSERT_EQ(client->createSync("motion/kin", &name, ""), dl::DL_OK);
  ASSERT_TRUE(bootToRunning()) << cmp->getMotionState() << " " << scheduler->switchPending();
  IObj* axis = cmp->getMotionObject("X1");
  ASSERT_NE(axis, nullptr);
  dl::Variant on;
  on.setValue(true);
  ASSERT_EQ(client->createSync("motion/axs/X1/cmd/power", &on, ""), dl::DL_OK);
  const std::uint64_t power = on.getType() == dl::VariantType::UINT64 ? on.getUint64() : 0;
  ASSERT_TRUE(waitFor([&] { return realaxis::cmdState(axis, power) == 4; }, 5000ms));

  std::vector<std::string> leaves;
  collectLeaves(client.get(), "motion/axs/X1/state", 6, leaves);
  collectLeaves(client.get(), "motion/kin/K1/state", 6, leaves);
  ASSERT_GT(leaves.size(), 60u) << "the browse found too few state nodes";

  std::unique_ptr<dl::IClient> writer(dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend"));
  ASSERT_NE(writer, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> added{0};
  std::atomic<int> aborted{0};
  std::atomic<bool> abortedAll{false};
  std::thread commands([&] {
    const auto posAbs = [](double mm, bool buffered) {
      flatbuffers::FlatBufferBuilder fbb;
      const auto l = motion::core::fbtypes::CreateDynamicLimits(fbb, 200.0, 5000.0, 5000.0, 0.0, 0.0);
      fbb.Finish(motion::core::fbtypes::CreateAxsCmdPosData(fbb, mm, buffered, l));
      dl::Variant v;
      v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
      return v;
    };
    dl::Variant abortData;
    {
      flatbuffers::FlatBufferBuilder fbb;
      fbb.Finish(motion::core::fbtypes::CreateAxsCmdAbortData(fbb, 5000.0, 0.0));
      abortData.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    }
    // Queued moves, some run to their end, the others aborted by a move
    // that does not wait; at the end the abort command, which leaves the
    // axis in its error stop.
    const auto lastRound = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    for (int round = 0; !stop.load() && std::chrono::steady_clock::now() < lastRound; ++round) {
      for (int i = 0; i < 3; ++i) {
        dl::Variant move = posAbs((round % 2 == 0 ? 1.0 : -1.0) * (1.0 + i), true);
        if (writer->createSync("motion/axs/X1/cmd/pos-abs", &move, "") == dl::DlResult(dl::DL_OK)) added.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 60 : 4));
      if (round % 3 != 0) {
        dl::Variant move = posAbs(0.5 * round, false);
        if (writer->createSync("motion/axs/X1/cmd/pos-abs", &move, "") == dl::DlResult(dl::DL_OK)) {
          aborted.fetch_add(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    }
    dl::Variant abortNow = abortData;
    if (writer->createSync("motion/axs/X1/cmd/abort", &abortNow, "") == dl::DlResult(dl::DL_OK)) abortedAll = true;
  });
  int reads = 0;
  int answered = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1400);
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& address : leaves) {
      dl::Variant value;
      const dl::DlResult result = client->readSync(address, &value, "");
      ++reads;
      if (static_cast<int32_t>(result) >= 0) ++answered;
    }
  }
  stop = true;
  commands.join();
  EXPECT_GT(added.load(), 30);
  EXPECT_GT(aborted.load(), 5);
  EXPECT_TRUE(abortedAll.load());
  EXPECT_GE(reads, static_cast<int>(leaves.size()));
  EXPECT_GT(answered, reads / 2) << "most state nodes answer while the axis moves";
}

// The scheduler in real-time mode: an axis braked to rest by the abort node
// is reset through the reset node, and moves again. The reset waits for two
// passes of the axis' preparation: without the kernel's preparation walk
// the reset stays active until its step time-out aborts it.
TEST_F(StateStepTest, AnAxisAbortedThroughTheNodeIsResetThroughTheNodeAndMovesAgain) {
  ps::Options options;
  options.mode = ps::Mode::realTime;
  options.baseCycleUs = 1000;
  options.defaultSwitchTimeout = std::chrono::milliseconds(20000);
  options.trace = [](ps::TraceKind, const std::string&) {};
  scheduler = std::make_unique<ps::Scheduler>(options);
  ASSERT_EQ(scheduler->start(), cs::SCHED_S_OK);
  objects = std::make_shared<FnObjCreator>(
      [](ISystem* sys, const char* name, std::uint32_t) { return realaxis::makeWithViews(sys, name); }, KinFn{}, objects);
  startKernel();
  dl::Variant name;
  name.setValue("X1");
  ASSERT_EQ(client->createSync("motion/axs", &name, ""), dl::DL_OK);
  ASSERT_TRUE(bootToRunning()) << cmp->getMotionState();
  IObj* axis = cmp->getMotionObject("X1");
  ASSERT_NE(axis, nullptr);
  const auto* data = axis->toIObjAxs()->getData();
  const std::string plcopen = "motion/axs/X1/state/opstate/plcopen";

  // The id a command node answers, 0 when it refused.
  const auto command = [&](const std::string& leaf, dl::Variant value) -> std::uint64_t {
    const dl::DlResult result = client->createSync("motion/axs/X1/cmd/" + leaf, &value, "");
    if (static_cast<int32_t>(result) < 0 || value.getType() != dl::VariantType::UINT64) return 0;
    return value.getUint64();
  };
  const auto posAbs = [](double mm) {
    flatbuffers::FlatBufferBuilder fbb;
    const auto l = motion::core::fbtypes::CreateDynamicLimits(fbb, 100.0, 1000.0, 1000.0, 0.0, 0.0);
    fbb.Finish(motion::core::fbtypes::CreateAxsCmdPosData(fbb, mm, false, l));
    dl::Variant v;
    v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    return v;
  };
  const auto isDone = [&](std::uint64_t id) { return realaxis::cmdState(axis, id) == 4; };

  dl::Variant on;
  on.setValue(true);
  const std::uint64_t power = command("power", on);
  ASSERT_NE(power, 0u);
  ASSERT_TRUE(waitFor([&] { return isDone(power); }, 5000ms)) << realaxis::cmdState(axis, power);
  ASSERT_EQ(readText(plcopen), "STANDSTILL");

  // Aborted mid-move: the abort brakes the axis to rest and stays done.
  const std::uint64_t move = command("pos-abs", posAbs(20.0));
  ASSERT_NE(move, 0u);
  ASSERT_TRUE(waitFor([&] { return data->getIpoPos() > 0.002; }))
      << "the axis does not move: " << realaxis::cmdState(axis, move) << " " << data->getIpoPos() << " "
      << readText(plcopen);
  dl::Variant abortData;
  {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(motion::core::fbtypes::CreateAxsCmdAbortData(fbb, 1000.0, 0.0));
    abortData.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  }
  const std::uint64_t abort = command("abort", abortData);
  ASSERT_GT(abort, move);
  ASSERT_TRUE(waitFor([&] { return isDone(abort) && data->getIpoVel() == 0.0 && data->getActualVel() == 0.0; }))
      << "abort " << realaxis::cmdState(axis, abort) << " vel " << data->getIpoVel();
  EXPECT_EQ(realaxis::cmdState(axis, move), 5u) << "the move was aborted";
  EXPECT_LT(data->getIpoPos(), 0.02) << "braked before the target";

  // The reset is accepted, ends, and the axis takes a move again.
  const std::uint64_t reset = command("reset", dl::Variant());
  ASSERT_GT(reset, abort);
  ASSERT_TRUE(waitFor([&] { return isDone(reset); }, 6000ms))
      << "reset " << realaxis::cmdState(axis, reset) << " axis " << readText(plcopen) << " preparation ran "
      << realaxis::prepTick(axis) << " times";
  EXPECT_EQ(readText(plcopen), "STANDSTILL");
  const std::uint64_t again = command("pos-abs", posAbs(1.0));
  ASSERT_GT(again, reset);
  ASSERT_TRUE(waitFor([&] { return isDone(again); }, 5000ms))
      << "move " << realaxis::cmdState(axis, again) << " axis " << readText(plcopen);
  EXPECT_NEAR(data->getIpoPos(), 0.001, 1e-9);
}

}  // namespace
