// The signal commands on a running kernel with real axes over the simulated
// drive: registered with the kernel's generic command factory, created
// through their marshalling, prepared by the kernel and run in its cycle
// against the signal store in real-time memory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "cmd/signal_cmds.h"
#include "join/cmd_join.h"
#include "switch_on_path/cmd_option_switch_on_path.h"
#include "cmdOptionSetSignal_generated.h"
#include "cmdJoin_generated.h"
#include "cmdSetSignal_generated.h"
#include "cmdWaitForSignalReset_generated.h"
#include "cmdWaitForSignal_generated.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/variant.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/generic_cmd_factory.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/diag_collector.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"
#include "motion/somo/mov_signals_cmp.h"
#include "motion/somo/mov_signals_sys.h"
#include "motion/somo/mov_signals_cmd.h"
#include "motion/somo/rt_signals.h"
#include "motion_cmd_fixture.h"
#include "real_axis_seam.h"
#include "trace_recorder.h"
#include "testing/build_path.h"
#include "motion/core/testing/motion_extension_test_access.h"

namespace somotest {
// Declared ahead of the unnamed namespace so that it names the function of somotest itself; a
// declaration inside would introduce a separate function with internal linkage.
void prepareAxis(motion::core::IObj* axis);
namespace {

namespace dl = comm::datalayer;
using namespace motion::core;
using namespace motion::core::bundle_if;
using namespace std::chrono_literals;
using motion::somo::rt_data::RtSignals;
namespace sc = motion::somo::cmd;

// Kept as plain integers because state() returns the command state that way. The tests also
// compare with less-than, so they rely on the order of the enumeration: a value below DONE counts
// as unfinished and one below ABORTED as not aborted.
constexpr std::uint32_t DONE = static_cast<std::uint32_t>(cmd::CmdState::DONE);
constexpr std::uint32_t ABORTED = static_cast<std::uint32_t>(cmd::CmdState::ABORTED);

// Serves SetSignal and ResetSignal alike, as both take the same table. The id is signed, so a test
// can send -1 and see how the command side deals with it.
dl::Variant setPars(std::int32_t id) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(motion::somo::fbs::CreateCmdSendSignalPars(b, id));
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}
dl::Variant waitPars(std::int32_t id, bool autoReset) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(motion::somo::fbs::CreateCmdWaitForSignalPars(b, id, autoReset));
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}
// A null group and an empty one are different inputs. For null the vector offset stays 0, and
// FlatBuffers leaves a field with a null offset out of the table; for an empty vector the field is
// present with length 0. The refusal test uses both and expects a different trace for each.
dl::Variant joinPars(const std::vector<std::string>* group, bool sync) {
  flatbuffers::FlatBufferBuilder b;
  // The vector has to be finished before CreateCmdJoinPars starts its table, since a
  // FlatBufferBuilder cannot nest the building of one object inside another.
  const auto names = group != nullptr ? b.CreateVectorOfStrings(*group)
                                      : flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>();
  b.Finish(motion::somo::fbs::CreateCmdJoinPars(b, names, sync));
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}
// Takes the group by value so that a call can write it as a braced list; the address passed on is
// that of the parameter, which lives until the other overload has returned.
dl::Variant joinPars(std::vector<std::string> group, bool sync) { return joinPars(&group, sync); }
dl::Variant waitResetPars(std::int32_t id) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(motion::somo::fbs::CreateCmdWaitForSignalResetPars(b, id));
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// The kernel's provider: takes the command nodes the factory registers.
class CmdNodes : public provider_new::IProviderMgr {
 public:
  // Nodes and options are accepted and dropped; what this provider remembers is the names of
  // commands.
  void init(const std::string&) override {}
  void addNode(const std::string&, provider_new::INodeBase*) override {}
  bool run() override { return true; }
  bool stop() override { return true; }
  // Stores the bare command name without the object type, so the Axis and the Kinematics variant
  // of SetSignal share one entry. The second registration changes nothing, and the first
  // unregistration already removes the name.
  bool registerCmd(const std::string&, const cmd::CmdTypeID& type) override {
    std::lock_guard<std::mutex> lock(mutex);
    names.insert(type.name);
    return true;
  }
  void unregisterCmd(const cmd::CmdTypeID& type) override {
    std::lock_guard<std::mutex> lock(mutex);
    names.erase(type.name);
  }
  bool registerCmdOption(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const cmd::CmdTypeID&) override {}
  bool has(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    return names.count(name) != 0;
  }
  std::mutex mutex;
  // Guarded by mutex, which the methods that touch it take for themselves.
  std::set<std::string> names;
};

class EnvWithNodes : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  // Replaces the provider of the test environment, so that commands registered with the kernel's
  // factory land in nodes, where the registration test asks for them with has().
  provider_new::IProviderMgr* getProviderMgr() override { return &nodes; }
  CmdNodes nodes;
};

// A null perm leaves the text field out of the table, while an empty string writes a present field
// of length 0. Marshalling refuses both, but with different traces, so the two must stay
// distinguishable here.
dl::Variant optPars(const char* perm, std::int32_t id) {
  flatbuffers::FlatBufferBuilder b;
  const auto text = perm != nullptr ? b.CreateString(perm) : flatbuffers::Offset<flatbuffers::String>();
  b.Finish(motion::somo::fbs::CreateCmdOptionSetSignalPars(b, text, id));
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// Brings up the data layer, the signal store, a kernel and the signal commands for each test, in
// that order. The tests drive preparation and cycle themselves: step() prepares each axis named in
// axes and runs one cycle, so a test decides exactly how many cycles pass between two checks.
// Commands go in through issue(), and state() and isSet() show the outcome.
class SignalCmdsKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side apart, and the counter does the
    // same for the tests inside one process, so no test meets the files of another; TearDown
    // deletes the whole folder.
    base = std::filesystem::path(::testing::TempDir()) /
           ("somo_cmd_" + std::to_string(::getpid()) + "_" + std::to_string(++runs));
    std::filesystem::create_directories(base);
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    dlSystem = std::make_unique<dl::DatalayerSystem>(base.string(), options);
    dlSystem->start(true);
    // The store works through the data layer's factory, so it comes up after the data layer has
    // been started.
    ASSERT_TRUE(RtSignals::getInstance().initialize(*dlSystem->factory()));
    // Two recorders keep the extension's lines and the kernel's apart: the tests search trace,
    // while traced() prints both after a failure.
    somotest::traceService().use(&trace);
    DebugTrace::setGTrace(&kernelTrace);
    kernel = std::make_unique<systest::Kernel>();
    // The tests step each axis' preparation themselves.
    systest::TestObjects::use(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t) {
      return realaxis::makeHandPrepared(sys, name);
    });
    env = std::make_unique<EnvWithNodes>(&kernel->motionSys);
    // Set before initAndInstall, so that the kernel has this environment, and with it the command
    // provider, from its installation on.
    kernel->system.setMovKernelCmp(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    // As the kernel component does for the command library.
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);
    ASSERT_TRUE(kernel->boot());
    ext.init(&kernel->system);
    // As the component does at start: the join reaches the objects through it.
    motion::somo::ExtDepMgr::getInstance().setMotionExtIF(&ext);
    // The list of join contexts and its sequence counter are static and survive a test. Restarting
    // them makes the numbers predictable, so that a test can look for a text such as "joinCmd
    // seq=1".
    motion::somo::job::JoinCmdGlobalContext::reset();
    sc::registerSignalDataTypes(*static_cast<motion::core::job::IJobDataIDMgr*>(ext.getJobDataMgr()));
    ASSERT_EQ(sc::registerSignalCmds(ext, testing_support::buildPath(SIGNALS_BFBS_DIR "/")), 0x110000u) << traced();
  }
  // Also runs after a SetUp that stopped at a failed ASSERT, in which case kernel may still be
  // null and there is nothing to unregister. The commands go first, while the kernel that holds
  // them is alive, and the pointers the ExtDepMgr singletons were given are cleared so that none
  // of them dangles into the next test.
  void TearDown() override {
    if (kernel) sc::unregisterSignalCmds(ext);
    motion::somo::ExtDepMgr::getInstance().setMotionExtIF(nullptr);
    // The kernel was given the bare address of env, so it has to go before env. Left to the member
    // order, env would be destroyed first, because it is declared after kernel.
    kernel.reset();
    env.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    realaxis::releaseAll();
    // kernelTrace is a member of this fixture, so the global trace is pointed back to the buffered
    // one before the fixture goes away.
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
    // Terminated while the data layer is still running, the mirror of the order in SetUp.
    RtSignals::getInstance().terminate();
    somotest::traceService().release();
    dlSystem->stop(false);
    dlSystem.reset();
    std::filesystem::remove_all(base);
  }
  // Appended to failure messages, so that a failed check shows what both sides have traced up to
  // then.
  std::string traced() const {
    std::string all;
    for (const auto& l : trace.lines()) all += l.text + "\n";
    for (const auto& l : kernelTrace.lines()) all += "kernel: " + l.text + "\n";
    return all;
  }
  // The file base name of the first trace line ending in the text.
  std::string fileOf(const std::string& text) const {
    // Compares the end of each text, so a prefix such as an object name does not matter. The size
    // check keeps the subtraction from wrapping for texts shorter than the one sought, and the
    // first match decides.
    for (const auto& l : trace.lines()) {
      if (l.text.size() >= text.size() && l.text.compare(l.text.size() - text.size(), text.size(), text) == 0) {
        return l.file;
      }
    }
    return "<none>";
  }
  // Creates the axes before Booting is requested and remembers their names for step(). A failed
  // ASSERT returns from this helper only, with the failure recorded.
  void running(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      ASSERT_EQ(kernel->motionSys.createAxis(n), SYS_OK);
      axes.emplace_back(n);
    }
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    ASSERT_TRUE(kernel->waitState("Running"));
  }
  IObj* obj(const char* name) { return kernel->motionSys.getMotionObject(name); }
  std::uint32_t state(const char* name, std::uint64_t id) { return realaxis::cmdState(obj(name), id); }
  // One round of preparation and one cycle.
  void step() {
    // Preparation comes before the cycle, so that a command issued since the last step can already
    // be prepared when the cycle runs.
    for (const std::string& n : axes) prepareAxis(obj(n.c_str()));
    kernel->system.getExecute()->singleCycle();
  }
  // The condition is tested before each step and once more after the last, so one that already
  // holds costs no step; with a bound of 20 there are at most 20 steps and 21 tests. The result is
  // false when the bound runs out.
  template <typename Pred>
  bool stepUntil(Pred&& pred, int bound = 5000) {
    for (int i = 0; i < bound; ++i) {
      if (pred()) return true;
      step();
    }
    return pred();
  }
  // A command through its registered marshalling, as a data-layer client gives it.
  MotionResult issue(const char* name, const char* cmdName, const dl::Variant& value, std::uint64_t& id) {
    // Follows a client's path: look up the marshalling, turn the value into a record, hand the
    // record to the kernel. A refusal by the marshalling is returned as it stands and leaves id
    // untouched, so a caller sees it in the same way as a refusal by the kernel.
    const cmd::CmdTypeID type{ObjectType::Axis, cmdName};
    cmd::CmdMarshallingFn marshal;
    if (kernel->system.getGenericCmdFactory()->getMarshalling(type, marshal) != 0x110000u) return 0xFFFFFFFFu;
    IContainer* data = nullptr;
    bool buffered = false;
    const MotionResult m = marshal(&value, data, buffered);
    if (m != 0x110000u) return m;
    // The marshalling allocates the record and gives it away, so it is owned here and freed once
    // the kernel call has returned.
    std::unique_ptr<IContainer> owned(data);
    return MOV_KERNEL_GenericCmd(motionCmd.getMotionCmdIf()->handle, &src, name, &type, data, buffered, &id);
  }
  // Returns only after the power command is DONE or the bound has run out, so the commands of a
  // test start on a powered axis. It uses EXPECT because a function that returns a value cannot
  // use the ASSERT macros.
  std::uint64_t power(const char* name) {
    MotionCmdIfT* t = motionCmd.getMotionCmdIf();
    std::uint64_t id = 0;
    EXPECT_EQ(t->axsPowerCmd(t->handle, &src, name, 1, &id), 0x100000u);
    EXPECT_TRUE(stepUntil([&] { return state(name, id) == DONE; })) << name << " " << state(name, id);
    return id;
  }
  // Reads with autoReset off, so that looking at a signal does not consume it. Without the
  // expectation a failed read could pass for a signal that is not set.
  bool isSet(std::uint32_t id) {
    bool set = false;
    EXPECT_TRUE(RtSignals::getInstance().get(id, set, false));
    return set;
  }

  // Counts the fixtures of this process for the folder name; static, because each test gets a
  // fresh fixture object.
  static inline int runs = 0;
  std::vector<std::string> axes;
  std::filesystem::path base;
  std::unique_ptr<dl::DatalayerSystem> dlSystem;
  movtest::TraceRecorder trace;
  movtest::TraceRecorder kernelTrace;
  MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  std::unique_ptr<EnvWithNodes> env;
  MotionExt ext;
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 3, "somo"};
};

// The wait is issued before the signal is set, so it must go through the pending state first.
// Signal 7 is then set by a command on another axis, which shows that the signals are shared and
// not kept per axis.
TEST_F(SignalCmdsKernelTest, ASetSignalOfOneAxisReleasesTheWaitOfAnotherAndAutoResetConsumesIt) {
  running({"A", "B"});
  power("A");
  power("B");
  std::uint64_t wait = 0;
  ASSERT_EQ(issue("B", "WaitForSignal", waitPars(7, true), wait), 0x100000u) << traced();
  // Nothing sets the signal: the wait stays active however long it runs.
  for (int i = 0; i < 50; ++i) step();
  // Not being DONE would also be true of an aborted wait; together with the comparison below
  // ABORTED it shows that the command is still alive.
  EXPECT_NE(state("B", wait), DONE);
  EXPECT_LT(state("B", wait), ABORTED);

  std::uint64_t set = 0;
  ASSERT_EQ(issue("A", "SetSignal", setPars(7), set), 0x100000u) << traced();
  ASSERT_TRUE(stepUntil([&] { return state("A", set) == DONE; })) << state("A", set) << traced();
  // The wait ends in the first cycle that sees the signal set (the set runs
  // before or after it in the same cycle, by the objects' order).
  step();
  step();
  EXPECT_EQ(state("B", wait), DONE);
  // The read that ended the wait took the signal with it, because waitPars asked for autoReset.
  EXPECT_FALSE(isSet(7)) << "autoReset consumed the signal";
}

TEST_F(SignalCmdsKernelTest, WithoutAutoResetEveryWaiterEndsAndTheSignalStaysSet) {
  running({"A", "B", "C"});
  for (const char* n : {"A", "B", "C"}) power(n);
  std::uint64_t wb = 0;
  std::uint64_t wc = 0;
  // 99 is the highest id the store accepts. Neither read clears the signal, so one set is seen by
  // both waiters, whatever order the objects run in.
  ASSERT_EQ(issue("B", "WaitForSignal", waitPars(99, false), wb), 0x100000u) << traced();
  ASSERT_EQ(issue("C", "WaitForSignal", waitPars(99, false), wc), 0x100000u) << traced();
  std::uint64_t set = 0;
  ASSERT_EQ(issue("A", "SetSignal", setPars(99), set), 0x100000u) << traced();
  ASSERT_TRUE(stepUntil([&] { return state("B", wb) == DONE && state("C", wc) == DONE; })) << traced();
  EXPECT_EQ(state("A", set), DONE);
  EXPECT_TRUE(isSet(99));

  // ResetSignal then releases a WaitForSignalReset; a reset of a reset
  // signal finishes normally.
  std::uint64_t wr = 0;
  ASSERT_EQ(issue("B", "WaitForSignalReset", waitResetPars(99), wr), 0x100000u) << traced();
  // Twenty cycles with the signal still set: a wait for the reset must stay pending as long as
  // nobody resets it.
  for (int i = 0; i < 20; ++i) step();
  EXPECT_NE(state("B", wr), DONE) << "still set";
  std::uint64_t reset = 0;
  ASSERT_EQ(issue("A", "ResetSignal", setPars(99), reset), 0x100000u) << traced();
  ASSERT_TRUE(stepUntil([&] { return state("B", wr) == DONE; })) << traced();
  EXPECT_FALSE(isSet(99));
  std::uint64_t again = 0;
  ASSERT_EQ(issue("A", "ResetSignal", setPars(99), again), 0x100000u) << traced();
  ASSERT_TRUE(stepUntil([&] { return state("A", again) == DONE; }));
  EXPECT_FALSE(isSet(99));
}

// With autoReset the read that finds the signal set consumes it: one set
// ends one of two waits, the next set the other. A wait for the reset of a
// signal that is not set ends at once.
TEST_F(SignalCmdsKernelTest, EachSetEndsOneOfTwoConsumingWaitsAndAResetWaitOnAResetSignalEndsAtOnce) {
  running({"B", "C"});
  power("B");
  power("C");
  std::uint64_t wb = 0;
  std::uint64_t wc = 0;
  ASSERT_EQ(issue("B", "WaitForSignal", waitPars(11, true), wb), 0x100000u) << traced();
  ASSERT_EQ(issue("C", "WaitForSignal", waitPars(11, true), wc), 0x100000u) << traced();
  for (int i = 0; i < 10; ++i) step();
  // Both waits must be pending before the signal is set; otherwise the sum below could count a
  // wait that had ended for another reason.
  ASSERT_LT(state("B", wb), DONE);
  ASSERT_LT(state("C", wc), DONE);
  // Set directly in the store between two cycles, so the order of a setting and a waiting object
  // plays no part here: both waits can meet the signal in the next cycle, and the first read takes
  // it.
  ASSERT_TRUE(RtSignals::getInstance().set(11));
  for (int i = 0; i < 10; ++i) step();
  // The two comparisons add up as integers, 1 + 0 or 0 + 1, so the test leaves open which of the
  // waits wins and rules out none and both.
  EXPECT_EQ((state("B", wb) == DONE) + (state("C", wc) == DONE), 1) << "one set ends one wait";
  EXPECT_FALSE(isSet(11));
  ASSERT_TRUE(RtSignals::getInstance().set(11));
  ASSERT_TRUE(stepUntil([&] { return state("B", wb) == DONE && state("C", wc) == DONE; })) << traced();
  EXPECT_FALSE(isSet(11));

  std::uint64_t wr = 0;
  ASSERT_EQ(issue("B", "WaitForSignalReset", waitResetPars(11), wr), 0x100000u) << traced();
  // The bound of 20 steps instead of the default 5000 is what checks "at once": the signal is
  // already reset, so no other command has to run first.
  ASSERT_TRUE(stepUntil([&] { return state("B", wr) == DONE; }, 20)) << traced();
  EXPECT_FALSE(isSet(11));
}

TEST_F(SignalCmdsKernelTest, IdentifiersFromOneHundredAreRefusedAndNothingChanges) {
  // One axis per case: a refused preparation leaves its axis in error.
  running({"A", "B", "C", "D"});
  struct Case {
    const char* axis;
    const char* cmd;
    dl::Variant value;
    const char* trace;
  };
  // One id on either side of the range 0 to 99. In the wait commands -1 becomes 4294967295 when it
  // is stored unsigned, far above the range, and is cast back to signed for the trace, which is
  // why the text shows -1.
  const Case cases[] = {{"A", "SetSignal", setPars(100), "100 is not a valid signal ID"},
                        {"B", "ResetSignal", setPars(-1), "-1 is not a valid signal ID"},
                        {"C", "WaitForSignal", waitPars(100, true), "m_cmdValues.signalId (=100) is not valid"},
                        {"D", "WaitForSignalReset", waitResetPars(-1), "m_cmdValues.signalId (=-1) is not valid"}};
  for (const Case& c : cases) {
    power(c.axis);
    std::uint64_t id = 5;
    EXPECT_TRUE(isMotionFailure(issue(c.axis, c.cmd, c.value, id))) << c.cmd;
    EXPECT_TRUE(trace.contains(c.trace)) << c.cmd << "\n" << traced();
  }
  // Goes through the whole valid range, so a refused id that had been wrapped onto some valid
  // signal would show up as well.
  for (std::uint32_t s = 0; s < 100; ++s) EXPECT_FALSE(isSet(s)) << s;
  bool set = false;
  EXPECT_FALSE(RtSignals::getInstance().get(100, set, false)) << "the store refuses it too";

  // Buffered only: the kernel refuses the non-buffered form before asking the
  // creator, and the creator refuses it as well.
  const cmd::CmdTypeID type{ObjectType::Axis, "SetSignal"};
  cmd::ICmd* c = nullptr;
  std::string error;
  EXPECT_TRUE(isMotionFailure(kernel->system.getGenericCmdFactory()->createCmd(type, obj("A"), false, c, error)));
  cmd::CmdGeneric<ObjectType::Kinematics>* made = nullptr;
  EXPECT_EQ((sc::CmdWaitForSignal<ObjectType::Kinematics>::onCreate(*kernel->system.getObjFactory(), false, made,
                                                                    error)),
            0xF011001Du);
  // The creator refuses before it allocates, so the pointer keeps its null and there is nothing to
  // free.
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(error, "this command can not be used as a non - buffered command");
}

TEST_F(SignalCmdsKernelTest, RegistrationCoversBothObjectTypesAndUnregistrationRemovesIt) {
  cmd::IGenericCmdFactory* f = kernel->system.getGenericCmdFactory();
  struct Case {
    const char* name;
    const char* schema;
    const char* description;
  };
  const Case cases[] = {{"SetSignal", "cmdSetSignal.bfbs", "Set a signal"},
                        {"ResetSignal", "cmdResetSignal.bfbs", "Reset a signal"},
                        {"WaitForSignal", "cmdWaitForSignal.bfbs", "Wait for a signal"},
                        {"WaitForSignalReset", "cmdWaitForSignalReset.bfbs", "Wait for a signal is reset"},
                        {"Join", "cmdJoin.bfbs", "Synchronize start next buffered command on multiple motion objects"}};
  // Five commands for two object types make ten registrations, each with its own entry for the
  // schema and the description.
  for (ObjectType t : {ObjectType::Axis, ObjectType::Kinematics}) {
    for (const Case& c : cases) {
      std::string text;
      EXPECT_EQ(f->getBfbs({t, c.name}, text), 0x110000u) << c.name;
      // Compares the file name alone, because the folder in front of it depends on where the tests
      // were built.
      EXPECT_EQ(std::filesystem::path(text).filename(), c.schema);
      EXPECT_EQ(f->getDescription({t, c.name}, text), 0x110000u);
      EXPECT_EQ(text, c.description);
    }
  }
  for (const char* n : {"SetSignal", "ResetSignal", "WaitForSignal", "WaitForSignalReset", "Join"})
    EXPECT_TRUE(env->nodes.has(n)) << "the generic command node knows " << n;
  const IAmCreatable* p = nullptr;
  // The jobs are looked up by name and not per object type, so one lookup each is enough. After
  // the unregistration the same names must be gone.
  for (const char* job : {"ext_job_send_signal_cmd", "ext_job_obj_wait_for_signal", "ext_job_obj_wait_for_signal_reset",
                          "somo_job_join", "JobObjSwitchOnPath"})
    EXPECT_EQ(kernel->system.getObjFactory()->getConstObj(job, ObjFactoryType::JOB_OBJECT, p), 0x150000u) << job;
  // The switch-on-path option is offered for kinematics only.
  cmd::IGenericCmdOptionFactory* opts = ext.getGenericCmdOptionFactory();
  ASSERT_NE(opts, nullptr);
  std::string sop;
  EXPECT_EQ(opts->getBfbs({ObjectType::Kinematics, "SwitchOnPath"}, sop), 0x110000u);
  EXPECT_EQ(std::filesystem::path(sop).filename(), "cmdOptionSwitchOnPath.bfbs");
  EXPECT_EQ(opts->getDescription({ObjectType::Kinematics, "SwitchOnPath"}, sop), 0x110000u);
  EXPECT_EQ(sop, "Trigger a signal when the target position is reached.");
  EXPECT_NE(opts->getBfbs({ObjectType::Axis, "SwitchOnPath"}, sop), 0x110000u);

  // Called by hand in the middle of the test, which is why the commands are registered again at
  // its end: TearDown unregisters them once more.
  EXPECT_EQ(sc::unregisterSignalCmds(ext), 0x110000u);
  for (ObjectType t : {ObjectType::Axis, ObjectType::Kinematics}) {
    for (const Case& c : cases) {
      std::string text;
      EXPECT_NE(f->getBfbs({t, c.name}, text), 0x110000u) << c.name;
    }
  }
  for (const char* job : {"ext_job_send_signal_cmd", "ext_job_obj_wait_for_signal", "ext_job_obj_wait_for_signal_reset",
                          "somo_job_join", "JobObjSwitchOnPath"})
    EXPECT_NE(kernel->system.getObjFactory()->getConstObj(job, ObjFactoryType::JOB_OBJECT, p), 0x150000u) << job;
  EXPECT_NE(opts->getBfbs({ObjectType::Kinematics, "SwitchOnPath"}, sop), 0x110000u);
  // Registered again: the prototype registration of the later variants meets
  // "already registered" and still succeeds.
  EXPECT_EQ(sc::registerSignalCmds(ext, testing_support::buildPath(SIGNALS_BFBS_DIR "/")), 0x110000u) << traced();
}

TEST_F(SignalCmdsKernelTest, TheOptionsMarshallingTakesOnlyTheThreeExactPermanenceNames) {
  using sc::CmdOptionSetSignal;
  dl::Variant text;
  // Holds a valid word, but as a plain string value and not as a table, so it has to fail on its
  // type before its content counts.
  text.setValue("Once");
  const dl::Variant none = optPars(nullptr, 3);
  struct Case {
    const char* what;
    const dl::Variant* value;
    std::uint32_t result;
    cmd::CmdOptPermType perm;
    const char* trace;
  };
  const dl::Variant once = optPars("Once", 3), on = optPars("PermOn", 3), off = optPars("PermOff", 3),
                    lower = optPars("once", 3), empty = optPars("", 3), other = optPars("Always", 3);
  // The rows hold pointers, so the variants are named locals declared above; the last row uses a
  // null pointer for a call that brings no value at all.
  const Case cases[] = {
      {"Once", &once, 0x110000u, cmd::CmdOptPermType::Once, nullptr},
      {"PermOn passes marshalling", &on, 0x110000u, cmd::CmdOptPermType::PermOn, nullptr},
      {"PermOff passes marshalling", &off, 0x110000u, cmd::CmdOptPermType::PermOff, nullptr},
      {"other letter case", &lower, 0xF011000Fu, cmd::CmdOptPermType::PermOff, "Invalid permType(once)"},
      {"empty text", &empty, 0xF011000Fu, cmd::CmdOptPermType::Once, "Invalid permType()"},
      {"another word", &other, 0xF011000Fu, cmd::CmdOptPermType::PermOff, "Invalid permType(Always)"},
      {"no permType", &none, 0xF011000Fu, cmd::CmdOptPermType::Once, "cmdDataIn->permType==nullptr"},
      {"not a table", &text, 0xF011000Fu, cmd::CmdOptPermType::Once, ") != FLATBUFFERS"},
      {"no value", nullptr, 0xF0110011u, cmd::CmdOptPermType::Once, "Invalid flatBufferData"},
  };
  for (const Case& c : cases) {
    IContainer* data = nullptr;
    auto perm = cmd::CmdOptPermType::Once;
    DiagCollector diag;
    EXPECT_EQ(CmdOptionSetSignal::onMarshall(c.value, data, perm, diag), c.result) << c.what;
    EXPECT_TRUE(diag.getAllDiag().empty()) << c.what << ": the option reports through its trace only";
    // Frees the record of a row that succeeded; for a refused row data has to be null, which the
    // next check confirms.
    std::unique_ptr<IContainer> owned(data);
    EXPECT_EQ(data != nullptr, c.result == 0x110000u) << c.what;
    // perm starts as Once, so a refused row that expects Once would prove nothing and is not
    // compared. The rows "once" and "Always" expect PermOff, which shows that an unknown word
    // changes the value although the call fails.
    if (c.result == 0x110000u || c.perm != cmd::CmdOptPermType::Once) {
      EXPECT_EQ(perm, c.perm) << c.what;
    }
    if (c.trace != nullptr) {
      EXPECT_TRUE(trace.contains(c.trace)) << c.what << "\n" << traced();
    }
  }
}

// A job list that keeps the steps it is given, to run them by hand.
class StepList : public job::IJobList {
 public:
  IJobList* createNew() const override { return nullptr; }
  const char* getID() const override { return "StepList"; }
  // This overload keeps its steps; the one that takes a context accepts and drops them. A test
  // that counts steps therefore sees only what was added here.
  MotionResult addJob(std::function<job::JobResult()> step, const char*, unsigned int) override {
    steps.push_back(std::move(step));
    return 0;
  }
  MotionResult addJob(std::function<job::JobResult(const job::JobListContext&)>, const char*, unsigned int) override {
    return 0;
  }
  job::JobResult runAllJobs() override { return 0; }
  job::JobResult runAllJobs(const job::JobListContext&) override { return 0; }
  job::JobResult runJobsBySecSeq(unsigned int) override { return 0; }
  job::JobResult runJobsBySecSeq(const job::JobListContext&, unsigned int, unsigned int) override { return 0; }
  std::uint32_t getLastFinishedSectionSeq() const override { return 0; }
  bool finishedAllJobs() const override { return true; }
  void resetJobListExecution() override {}
  const std::string& getErrJobName() const override { return m_noErrJob; }
  MotionResult setStartSection(unsigned int) override { return 0; }
  unsigned int getStartSection() const override { return 0; }
  std::vector<std::function<job::JobResult()>> steps;

 private:
  // getErrJobName returns a reference, so the name has to be a member and not a temporary.
  std::string m_noErrJob;
};

TEST_F(SignalCmdsKernelTest, TheOptionChecksItsIdAndItsJobSetsTheSignalWithoutEndingTheCommand) {
  using sc::CmdOptionSetSignal;
  IObjFactory* f = kernel->system.getObjFactory();
  ASSERT_NE(f, nullptr);
  // The axis is created but not booted or stepped. The option and its job are called by hand, and
  // the axis only supplies the object and the diagnosis that setParameter asks for.
  ASSERT_EQ(kernel->motionSys.createAxis("A"), SYS_OK);
  IObj* axis = obj("A");  // the option does not use the object
  ASSERT_NE(axis, nullptr);
  ASSERT_NE(axis->getDiagnosis(), nullptr);
  dia::IDia& d = *axis->getDiagnosis();
  CmdOptionSetSignal option;
  const motion::somo::CmdOptionSetSignalPars bad(motion::somo::CmdOptionSetSignalParsT{100});
  EXPECT_EQ(option.setParameter(&bad, *f, *axis, d), 0xF011001Du);
  // With the object's diagnosis the refusal goes there, not to the trace.
  EXPECT_EQ(d.getDescription(), "jobData->signalId: 100");
  // A record of another type must be refused for its type and not read as if it fitted, hence a
  // different result from the one for id 100 above.
  const motion::somo::SendSignalJobPars wrong{};
  EXPECT_EQ(option.setParameter(&wrong, *f, *axis, d), 0xF011000Eu);

  const motion::somo::CmdOptionSetSignalPars good(motion::somo::CmdOptionSetSignalParsT{42});
  ASSERT_EQ(option.setParameter(&good, *f, *axis, d), 0x110000u);
  std::vector<job::IJobObject*> jobs = option.createJobs(f);
  ASSERT_EQ(jobs.size(), 1u);
  // createJobs gives out bare pointers, so the test takes over the job and frees it.
  std::unique_ptr<job::IJobObject> owned(jobs.front());
  // Checks by the run-time type that the option has made the CMD_OPT variant of the job.
  auto* j = dynamic_cast<sc::JobObjSendSignal<motion::somo::JobObjSendSignalUser::CMD_OPT>*>(owned.get());
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->getJobString(), "setSignal(42)");
  StepList list;
  ASSERT_EQ(j->addJobsToJoblist(&list, job::JOBLIST_EXECUTION), 0u);
  ASSERT_EQ(list.steps.size(), 1u);
  EXPECT_EQ(list.steps[0](), 0u) << "neither finishes nor delays the carrying command";
  EXPECT_TRUE(isSet(42));
  // Cleared by hand so that a second set by the same job would be visible; otherwise the signal
  // would still be set from the first run and the check could not tell the two apart.
  ASSERT_TRUE(RtSignals::getInstance().reset(42));
  EXPECT_EQ(list.steps[0](), 0u);
  EXPECT_FALSE(isSet(42)) << "later runs of the same job do nothing";

  std::string path;
  cmd::IGenericCmdOptionFactory* opts = ext.getGenericCmdOptionFactory();
  ASSERT_NE(opts, nullptr);
  for (ObjectType t : {ObjectType::Axis, ObjectType::Kinematics}) {
    EXPECT_EQ(opts->getBfbs(CmdOptionSetSignal::getCmdId(t), path), 0x110000u);
    EXPECT_EQ(std::filesystem::path(path).filename(), "cmdOptionSetSignal.bfbs");
  }
}

TEST_F(SignalCmdsKernelTest, TheCommandHalfFillsItsSlotsAndTheEntriesReachTheKernel) {
  using motion::somo::MotionSomoCmd;
  // The command half does what the fixture did by hand.
  ASSERT_EQ(sc::unregisterSignalCmds(ext), 0x110000u);
  // The store is brought down as well, so that MotionSomoCmd::initialize has to bring it up
  // itself.
  RtSignals::getInstance().terminate();
  MotionCmdIfT* flat = motionCmd.getMotionCmdIf();
  MotionCmdIf2T* two = motionCmd.getMotionCmdIf2();
  ASSERT_TRUE(MotionSomoCmd::initialize(*flat, *two, ext, *dlSystem->factory(), testing_support::buildPath(SIGNALS_BFBS_DIR "/"))) << traced();
  // The tables are viewed as plain arrays of pointers, so a slot number is the position of an
  // entry: words[44] is the 45th pointer of the flat table.
  auto** words = reinterpret_cast<void**>(flat);
  auto** general = reinterpret_cast<void**>(two->general);
  auto** kinOpt = reinterpret_cast<void**>(two->kinOpt);
  for (std::size_t slot : {43, 44, 45, 46, 47}) EXPECT_NE(words[slot], nullptr) << slot;
  for (std::size_t slot : {6, 7, 8, 9, 10, 11}) EXPECT_NE(general[slot], nullptr) << slot;
  EXPECT_NE(kinOpt[11], nullptr);
  EXPECT_EQ(words[48], nullptr) << "a slot of another extension stays untouched";
  EXPECT_EQ(kinOpt[12], nullptr);
  EXPECT_EQ(general[7], words[44]) << "one entry in both tables";
  EXPECT_EQ(general[10], words[47]);

  running({"A", "B"});
  power("A");
  power("B");
  using SignalCmdFn = MotionResult (*)(void*, const MovCmdSourceInfo*, const char*, std::uint32_t, std::uint64_t*);
  using WaitFn = MotionResult (*)(void*, const MovCmdSourceInfo*, const char*, std::uint32_t, std::uint8_t,
                                  std::uint64_t*);
  using OptFn = MotionResult (*)(void*, const MovCmdSourceInfo*, const char*, std::uint32_t);
  std::uint64_t wait = 0;
  // The wait enters through the general table and the set through the flat one, with signal 31 in
  // both. The wait can only end if both entries reach the same store.
  ASSERT_EQ(reinterpret_cast<WaitFn>(general[9])(two->handle, &src, "B", 31, 1, &wait), 0x100000u) << traced();
  std::uint64_t set = 0;
  ASSERT_EQ(reinterpret_cast<SignalCmdFn>(words[44])(flat->handle, &src, "A", 31, &set), 0x100000u) << traced();
  ASSERT_TRUE(stepUntil([&] { return state("B", wait) == DONE; })) << traced();
  EXPECT_EQ(state("A", set), DONE);
  EXPECT_FALSE(isSet(31)) << "consumed";
  std::uint64_t waitReset = 0;
  ASSERT_EQ(reinterpret_cast<SignalCmdFn>(general[11])(two->handle, &src, "B", 31, &waitReset), 0x100000u);
  ASSERT_TRUE(stepUntil([&] { return state("B", waitReset) == DONE; })) << traced();
  EXPECT_FALSE(isMotionFailure(reinterpret_cast<OptFn>(general[8])(two->handle, &src, "A", 5))) << traced();
  // Join through both tables; the group names are copied into the command.
  using JoinFn = MotionResult (*)(void*, const MovCmdSourceInfo*, const char*, const std::vector<std::string>&, bool,
                                  std::uint64_t*);
  std::uint64_t joinA = 0;
  std::uint64_t joinB = 0;
  // A names both members and B names only A, yet they have to meet: a member's own object belongs
  // to its group whether it is named or not, so both calls describe the group of A and B.
  ASSERT_EQ(reinterpret_cast<JoinFn>(words[47])(flat->handle, &src, "A", {"A", "B"}, false, &joinA), 0x100000u)
      << traced();
  ASSERT_EQ(reinterpret_cast<JoinFn>(general[10])(two->handle, &src, "B", {"A"}, false, &joinB), 0x100000u)
      << traced();
  ASSERT_TRUE(stepUntil([&] { return state("A", joinA) == DONE && state("B", joinB) == DONE; })) << traced();
  // The switch-on-path option is for kinematics only.
  using SopFn = MotionResult (*)(void*, const MovCmdSourceInfo*, std::int32_t, const char*, std::uint32_t,
                                 std::uint32_t, std::uint32_t, const double*, double, double);
  const double target[3] = {0.0, 0.0, 0.0};
  // A is an axis, so the entry refuses because of the object type, with a result that differs from
  // the one for an unknown object below.
  EXPECT_EQ(reinterpret_cast<SopFn>(kinOpt[11])(two->handle, &src, 1, "A", 0, 5, 0, target, 0.1, 0.0), 0xF010000Du);
  EXPECT_TRUE(trace.contains("kinSwitchOnPathCmdOpt not supported for object type 'Axis'")) << traced();

  // Refusals before the kernel is asked.
  std::uint64_t id = 9;
  EXPECT_EQ(reinterpret_cast<SignalCmdFn>(words[43])(nullptr, &src, "A", 1, &id), 0xF010000Eu);
  EXPECT_EQ(reinterpret_cast<SignalCmdFn>(words[43])(flat->handle, &src, "Nobody", 1, &id), 0xF0100004u);
  EXPECT_TRUE(trace.contains("Can't find motion object Nobody"));
  EXPECT_TRUE(trace.contains("getObjectType failed with requested motion object does not exist"));
  // Still the 9 it was given, so a refused call writes no command id.
  EXPECT_EQ(id, 9u);

  EXPECT_TRUE(trace.contains("Registration of WaitForSignal succeeded"));
  EXPECT_TRUE(trace.contains("Registration of SwitchOnPath succeeded"));
  // Saved because terminate empties the slot. The call near the end of the test uses it to show
  // that a caller who kept the entry gets an error instead of a command.
  void* const words43 = words[43];
  // The text was already traced when the test unregistered the commands at its start, so the count
  // taken here is the base for the difference below.
  const std::size_t unregistered = trace.count("Unregistration of SetSignal succeeded");
  MotionSomoCmd::terminate(&ext);
  EXPECT_EQ(trace.count("Unregistration of SetSignal succeeded"), unregistered + 3) << "two commands and the option";
  for (std::size_t slot : {43, 44, 45, 46, 47}) EXPECT_EQ(words[slot], nullptr) << slot;
  for (std::size_t slot : {6, 7, 8, 9, 10, 11}) EXPECT_EQ(general[slot], nullptr) << slot;
  EXPECT_EQ(kinOpt[11], nullptr);
  std::string path;
  EXPECT_NE(kernel->system.getGenericCmdFactory()->getBfbs({ObjectType::Axis, "SetSignal"}, path), 0x110000u);
  // The entries find the objects through the extension handle until the
  // component's stop lets go of it after the halves.
  ObjectType found = ObjectType::Axis;
  EXPECT_EQ(motion::somo::MotionSomoCmd::getObjectType("B", found), 0x100000u);
  motion::somo::ExtDepMgr::getInstance().setMotionExtIF(nullptr);
  // The temporary ObjectType lives until the end of the full expression, so the reference passed
  // to getObjectType stays valid during the call.
  EXPECT_EQ(motion::somo::MotionSomoCmd::getObjectType("A", *std::make_unique<ObjectType>()), 0xF010000Eu);
  EXPECT_EQ(reinterpret_cast<SignalCmdFn>(words43)(flat->handle, &src, "A", 1, &id), 0xF010000Eu);
  EXPECT_TRUE(trace.contains("getObjectType failed with unknown error"));
  // The fixture's tear-down unregisters again; let it find them.
  ASSERT_TRUE(RtSignals::getInstance().initialize(*dlSystem->factory()));
  ASSERT_EQ(sc::registerSignalCmds(ext, testing_support::buildPath(SIGNALS_BFBS_DIR "/")), 0x110000u);
}


// The component over the kernel's real tables, as the bundle hands them in.
// The record the extension announces itself with.
ComponentVersionAdd somoVersion() {
  ComponentVersionAdd v;
  // The same name the component gets through setBundleName. They have to match for nameFree() and
  // the refused announcement to collide with the component.
  v.bundleName = "motion.somo";
  v.application = "app.motion";
  v.major = 3;
  v.minor = 8;
  v.patch = 14;
  v.branch = "unknown_branch";
  v.versionText = "3.8.14-unknown_branch-unknown_commit.0";
  v.commit = "unknown_commit";
  return v;
}

// Runs the component as a whole in place of the hand-made registration of the base fixture. SetUp
// takes that registration back and TearDown restores it, so that the component starts from empty
// slots and the base class still finds what it wants to remove. handIn() builds the component, and
// slots() shows what its two halves have written.
class SignalCmpKernelTest : public SignalCmdsKernelTest {
 protected:
  void SetUp() override {
    SignalCmdsKernelTest::SetUp();
    // A failed ASSERT returns only from the base SetUp, so the failure has to be asked for here;
    // going on could use a kernel that does not exist.
    if (HasFatalFailure()) return;
    // The component registers what the fixture registered by hand.
    ASSERT_EQ(sc::unregisterSignalCmds(ext), 0x110000u);
    RtSignals::getInstance().terminate();
    motion::somo::ExtDepMgr::getInstance().setMotionExtIF(nullptr);
    bundleRoot = base / "bundle";
    std::filesystem::create_directories(bundleRoot);
    // The component takes its schemas from the bfbs folder below its bundle path, so the built
    // ones are linked in there. The link is also why the path check after the start works with a
    // canonical path.
    std::filesystem::create_directory_symlink(testing_support::buildPath(SIGNALS_BFBS_DIR), bundleRoot / "bfbs");
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
  }
  void TearDown() override {
    // Destroyed first, because the component was given the tables of kernelExt and of the kernel,
    // which are still alive at this point.
    cmp.reset();
    kernelExt.init(nullptr);
    // The fixture's tear-down unregisters again; let it find them.
    if (kernel) {
      ASSERT_TRUE(RtSignals::getInstance().initialize(*dlSystem->factory()));
      ASSERT_EQ(sc::registerSignalCmds(ext, testing_support::buildPath(SIGNALS_BFBS_DIR "/")), 0x110000u);
    }
    SignalCmdsKernelTest::TearDown();
  }
  // Every service handed in except the one named.
  void handIn(const std::string& except = "") {
    cmp = std::make_unique<motion::somo::bundle::MotionSomoCmp>();
    cmp->setBundleName("motion.somo");
    cmp->setBundlePath(bundleRoot.c_str());
    if (except != "m_extIF") cmp->setMotionExtIF(motion::core::MotionExtensionTestAccess::table(kernelExt));
    if (except != "m_motionSysIF") cmp->setMotionSysIF(sysIf());
    if (except != "m_datalayerFactory") cmp->setDataLayerFactory(dlSystem->factory());
    // The setter is overloaded for the two command tables, and the cast spells out which one is
    // meant.
    if (except != "m_motionCmdIF") cmp->setMotionCmdIF(static_cast<const MotionCmdIfT*>(motionCmd.getMotionCmdIf()));
    if (except != "m_motionCmdIF2") cmp->setMotionCmdIF(static_cast<const MotionCmdIf2T*>(motionCmd.getMotionCmdIf2()));
    if (except != "m_motionSysIF2") cmp->setMotionSysIF(static_cast<const MotionSysIf2T*>(sys2()));
    if (except != "m_motionDataIF") cmp->setMotionDataIF(&dataIf);
  }
  const MotionSysIfT* sysIf() { return kernel->motionSys.getMotionSysIf(); }
  MotionSysIf2T* sys2() { return kernel->motionSys.getMotionSysIf2(); }
  // The slots the two halves write, in both kinds of table: the command
  // half's first.
  static constexpr std::size_t kCmdSlots = 12;
  std::vector<void*> slots() {
    std::vector<void*> all;
    auto** flat = reinterpret_cast<void**>(motionCmd.getMotionCmdIf());
    auto** general = reinterpret_cast<void**>(motionCmd.getMotionCmdIf2()->general);
    for (std::size_t s : {43, 44, 45, 46, 47}) all.push_back(flat[s]);
    for (std::size_t s : {6, 7, 8, 9, 10, 11}) all.push_back(general[s]);
    all.push_back(reinterpret_cast<void**>(motionCmd.getMotionCmdIf2()->kinOpt)[11]);
    for (std::size_t s : {49, 50, 51}) all.push_back(kernel->motionSys.getMotionSysIf()->words[s]);
    auto** group = static_cast<void**>(sys2()->head[motion::somo::SYS_IF2_SIGNAL_GROUP]);
    for (std::size_t s : {0, 1, 2}) all.push_back(group[s]);
    return all;
  }
  static bool allEmpty(const std::vector<void*>& v) {
    for (void* p : v) {
      if (p != nullptr) return false;
    }
    return true;
  }
  // The kernel takes the name again only once the component let go of it.
  bool nameFree() {
    // Tries to create an extension under the component's name. When that succeeds, the probe holds
    // the name only until this function returns, so asking does not block a later start.
    std::unique_ptr<IMotionExt> probe;
    MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
    return t->create(t->handle, somoVersion(), probe) == 0x100000u;
  }

  std::filesystem::path bundleRoot;
  MotionExtension kernelExt;
  MotionDataIfT dataIf{};
  std::unique_ptr<motion::somo::bundle::MotionSomoCmp> cmp;
};

TEST_F(SignalCmpKernelTest, StartRegistersAndFillsEverySlotAndStopEmptiesThemAll) {
  handIn();
  ASSERT_TRUE(allEmpty(slots()));
  EXPECT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0) << traced();
  EXPECT_TRUE(trace.contains("Motion.Somo started successfully"));
  for (void* p : slots()) EXPECT_NE(p, nullptr);
  EXPECT_NE(motion::somo::ExtDepMgr::getInstance().getMotionExtIF(), nullptr);
  EXPECT_FALSE(nameFree()) << "the extension is registered under its bundle name";
  std::string path;
  EXPECT_EQ(kernel->system.getGenericCmdFactory()->getBfbs({ObjectType::Axis, "SetSignal"}, path), 0x110000u);
  // The schema comes from the bundle's bfbs/ folder (the kernel keeps the resolved path).
  EXPECT_EQ(std::filesystem::canonical(bundleRoot / "bfbs" / "cmdSetSignal.bfbs"), std::filesystem::path(path));

  // The system functions and the command half work on the same store.
  // The memory users find their memories on the client's timer: on a loaded
  // machine a set right after the start may still find them searching, and
  // then fails and changes nothing.
  using SetFn = MotionResult (*)(void*, std::uint32_t);
  // The entry is fetched from the kernel's own system table, and it is called with a null handle,
  // which it accepts.
  auto setFn = reinterpret_cast<SetFn>(sysIf()->words[motion::somo::SYS_IF_SET_SIGNAL]);
  MotionResult r = setFn(nullptr, 12);
  // Tries again only while the result is SOMO_FAILED, every 5 milliseconds for about 20 seconds at
  // most; another result, good or bad, ends the loop and is judged by the ASSERT after it. Each
  // failed try must also have left signal 12 unset.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       r == motion::somo::SOMO_FAILED && std::chrono::steady_clock::now() < until; r = setFn(nullptr, 12)) {
    EXPECT_FALSE(isSet(12));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(r, 0x100000u) << traced();
  EXPECT_TRUE(isSet(12));

  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_TRUE(trace.contains("Motion.Somo stopped"));
  EXPECT_TRUE(allEmpty(slots()));
  EXPECT_EQ(motion::somo::ExtDepMgr::getInstance().getMotionExtIF(), nullptr);
  EXPECT_NE(kernel->system.getGenericCmdFactory()->getBfbs({ObjectType::Axis, "SetSignal"}, path), 0x110000u);
  EXPECT_EQ(cmp->stop(), 0) << "a second stop is harmless";
  EXPECT_EQ(cmp->deinit(), 0);
  EXPECT_TRUE(nameFree()) << "stop withdrew the registration";
}

TEST_F(SignalCmpKernelTest, AMissingServiceFailsTheStartAndLeavesNothingBehind) {
  // In the order the start checks them.
  for (const char* missing : {"m_extIF", "m_motionSysIF", "m_datalayerFactory", "m_motionCmdIF", "m_motionCmdIF2",
                              "m_motionSysIF2", "m_motionDataIF"}) {
    SCOPED_TRACE(missing);
    // Cleared in each round, since the clean-up texts are the same for every missing service and
    // those of the round before would satisfy the checks.
    trace.clear();
    handIn(missing);
    // The result is the same 70001 whichever service is missing; the trace is what tells the
    // services apart.
    EXPECT_EQ(cmp->start(), 70001);
    EXPECT_TRUE(trace.contains(std::string(missing) + " is null")) << traced();
    EXPECT_TRUE(trace.contains("Call bundleStop as to cleanup after error"));
    EXPECT_TRUE(trace.contains("Motion.Somo failed to start - return with error code"));
    EXPECT_TRUE(allEmpty(slots()));
    EXPECT_EQ(motion::somo::ExtDepMgr::getInstance().getMotionExtIF(), nullptr);
    cmp.reset();
  }
  EXPECT_TRUE(nameFree()) << "every failed start withdrew its registration";
}

TEST_F(SignalCmpKernelTest, ARefusedAnnouncementStartsNoHalf) {
  std::unique_ptr<IMotionExt> other;
  MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
  // Takes the component's name first. The handle in other keeps it until the end of the test, so
  // the start meets a name already in use.
  ASSERT_EQ(t->create(t->handle, somoVersion(), other),
            0x100000u);
  handIn();
  EXPECT_EQ(cmp->start(), 70001);
  bool found = false;
  // rfind with position 0 tests for the beginning of the text, so the rest of the result code is
  // left open.
  for (const auto& l : trace.lines()) found = found || l.text.rfind("Can't create ExtIfObj! Result: 0x0", 0) == 0;
  EXPECT_TRUE(found) << traced();
  EXPECT_TRUE(allEmpty(slots()));
}

TEST_F(SignalCmpKernelTest, RemovingATableWhileRunningEmptiesTheSlotsOfItsHalf) {
  handIn();
  ASSERT_EQ(cmp->start(), 0) << traced();
  // The system table goes while the command tables stay. Indexes 0 to 11 must keep their entries
  // and 12 to 17 must be empty, which shows that the removal reaches only the half that uses the
  // table.
  cmp->removeMotionSysIF(sysIf());
  const auto afterSys = slots();
  for (std::size_t i = 0; i < kCmdSlots; ++i) EXPECT_NE(afterSys[i], nullptr) << "command half stays " << i;
  for (std::size_t i = kCmdSlots; i < afterSys.size(); ++i) EXPECT_EQ(afterSys[i], nullptr) << i;
  // Only the second command table is withdrawn, yet the slots in the flat table have to be emptied
  // as well, because both belong to the command half.
  cmp->removeMotionCmdIF(static_cast<const MotionCmdIf2T*>(motionCmd.getMotionCmdIf2()));
  EXPECT_TRUE(allEmpty(slots()));
  cmp->setMotionExtIF(nullptr);
  EXPECT_TRUE(trace.contains("motionExtIF is NULL"));
  cmp->removeMotionExtIF(motion::core::MotionExtensionTestAccess::table(kernelExt));
  EXPECT_TRUE(nameFree()) << "losing the extension table stops the extension";
}

// A start while started announces the extension again: the kernel refuses the
// name it still holds, and the failure exit stops what ran.
TEST_F(SignalCmpKernelTest, ASecondStartWithoutStopFailsAndLeavesTheExtensionStopped) {
  handIn();
  ASSERT_EQ(cmp->start(), 0) << traced();
  // Forgets the texts of the first start, so that the refusal and the clean-up found below belong
  // to the second.
  trace.clear();
  EXPECT_EQ(cmp->start(), 70001);
  bool refused = false;
  for (const auto& l : trace.lines()) refused = refused || l.text.rfind("Can't create ExtIfObj! Result: 0x0", 0) == 0;
  EXPECT_TRUE(refused) << traced();
  EXPECT_TRUE(trace.contains("Call bundleStop as to cleanup after error"));
  EXPECT_TRUE(allEmpty(slots()));
  EXPECT_EQ(motion::somo::ExtDepMgr::getInstance().getMotionExtIF(), nullptr);
  EXPECT_TRUE(nameFree());
  // Had the failed start kept the name, this one would be refused in the same way as the second.
  EXPECT_EQ(cmp->start(), 0) << "a start after the failed one runs again: " << traced();
  EXPECT_EQ(cmp->stop(), 0);
}

// The factory the component gets, refusing every provider after the first:
// the command half's signal store gets its provider, the system half's node
// provider does not.
class OneProviderFactory : public comm::datalayer::IDataLayerFactory {
 public:
  // Everything but createProvider is passed on, so the number of providers is the one difference
  // from the wrapped factory.
  explicit OneProviderFactory(comm::datalayer::IDataLayerFactory& inner) : m_inner(inner) {}
  comm::datalayer::IClient* createClient(const std::string& c) override { return m_inner.createClient(c); }
  comm::datalayer::IProvider* createProvider(const std::string& c) override {
    // The count is raised before it is compared: the first call sees 1 and is passed on, the
    // second sees 2 and gets null.
    return ++m_providers > 1 ? nullptr : m_inner.createProvider(c);
  }
  comm::datalayer::DlResult createMemoryAsync(const std::string& a, comm::datalayer::IProvider* p, uint64_t n,
                             comm::datalayer::MemoryType t, comm::datalayer::Variant& d,
                             const MemoryOwnerCallback& cb) override {
    return m_inner.createMemoryAsync(a, p, n, t, d, cb);
  }
  comm::datalayer::DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o, const std::string& a,
                            comm::datalayer::IProvider* p, uint64_t n, comm::datalayer::MemoryType t,
                            comm::datalayer::Variant& d) override {
    return m_inner.createMemorySync(o, a, p, n, t, d);
  }
  comm::datalayer::DlResult createMemoryAsync(const std::string& a, comm::datalayer::IProvider* p, uint64_t n,
                             comm::datalayer::MemoryType t, const MemoryOwnerCallback& cb) override {
    return m_inner.createMemoryAsync(a, p, n, t, cb);
  }
  comm::datalayer::DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o, const std::string& a,
                            comm::datalayer::IProvider* p, uint64_t n, comm::datalayer::MemoryType t) override {
    return m_inner.createMemorySync(o, a, p, n, t);
  }
  comm::datalayer::DlResult deleteMemoryAsync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o, const MemoryCallback& cb) override {
    return m_inner.deleteMemoryAsync(o, cb);
  }
  comm::datalayer::DlResult deleteMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o) override {
    return m_inner.deleteMemorySync(o);
  }
  comm::datalayer::DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& u, const std::string& a) override {
    return m_inner.openMemory(u, a);
  }
  comm::datalayer::DlResult closeMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& u) override { return m_inner.closeMemory(u); }

 private:
  // Held by reference, so the wrapped factory has to outlive this object.
  comm::datalayer::IDataLayerFactory& m_inner;
  int m_providers = 0;
};

// The system half fails after the command half registered everything: its
// failure is traced first, then the command half stops, then the exit.
TEST_F(SignalCmpKernelTest, TheSystemHalfsFailureIsTracedBeforeTheCommandHalfStops) {
  OneProviderFactory factory(*dlSystem->factory());
  handIn();
  // Takes the place of the real factory that handIn() has just set.
  cmp->setDataLayerFactory(&factory);
  trace.clear();
  EXPECT_EQ(cmp->start(), 70001);
  const auto lines = trace.lines();
  // Gives the position of the first line that equals the text, or -1. Once failed is known to be
  // at least 0, a later text that is missing gives -1 and fails its comparison, so it needs no
  // check of its own.
  auto at = [&lines](const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].text == text) return static_cast<long>(i);
    }
    return -1L;
  };
  const long failed = at("MotionSomoSys::initialize() failed");
  const long unregistered = at("Unregistration of WaitForSignal succeeded");
  const long exit = at("Call bundleStop as to cleanup after error");
  ASSERT_GE(failed, 0) << traced();
  EXPECT_GT(unregistered, failed) << traced();
  EXPECT_GT(exit, unregistered) << traced();
  EXPECT_TRUE(allEmpty(slots()));
  // The component was given the address of the local factory, so it is destroyed before factory
  // goes out of scope.
  cmp.reset();
  EXPECT_TRUE(nameFree());
}

// Deleting only the handle would leave the halves running on it: the entries
// would reach a deleted extension through the section table.
TEST_F(SignalCmpKernelTest, AComponentDestroyedWhileStartedStopsItsHalvesFirst) {
  handIn();
  ASSERT_EQ(cmp->start(), 0) << traced();
  // There is no stop() before this, so the destructor itself has to bring the halves down.
  cmp.reset();
  EXPECT_TRUE(allEmpty(slots()));
  EXPECT_EQ(motion::somo::ExtDepMgr::getInstance().getMotionExtIF(), nullptr);
  EXPECT_TRUE(nameFree());
}


// ---- Join -----------------------------------------------------------------

class JoinKernelTest : public SignalCmdsKernelTest {
 protected:
  // The step in which each command ended, counted from now.
  std::map<std::string, int> runUntilDone(const std::map<std::string, std::uint64_t>& cmds, int bound = 400) {
    std::map<std::string, int> done;
    for (int i = 0; i < bound && done.size() < cmds.size(); ++i) {
      step();
      for (const auto& [name, id] : cmds) {
        if (done.count(name) == 0 && state(name.c_str(), id) == DONE) done[name] = i;
      }
    }
    return done;
  }
  std::uint64_t join(const char* axis, std::vector<std::string> group, bool sync = false) {
    std::uint64_t id = 0;
    EXPECT_EQ(issue(axis, "Join", joinPars(std::move(group), sync), id), 0x100000u) << axis << "\n" << traced();
    return id;
  }
};

TEST_F(JoinKernelTest, ThreeMembersJoiningAtDifferentTimesFinishInTheSameCycle) {
  running({"A", "B", "C"});
  for (const char* n : {"A", "B", "C"}) power(n);
  // Both forms run on the same axes with the same checks; sync only changes what a completed group
  // still has to wait for.
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "syncStartNextCmd" : "plain");
    std::map<std::string, std::uint64_t> joins;
    // A leaves itself out of the group; the order of the names does not matter.
    joins["A"] = join("A", {"C", "B"}, sync);
    // The pauses of ten and seven cycles let the members arrive at clearly different times, so
    // that ending together cannot follow from starting together.
    for (int i = 0; i < 10; ++i) step();
    joins["B"] = join("B", {"A", "B", "C"}, sync);
    for (int i = 0; i < 7; ++i) step();
    EXPECT_NE(state("A", joins["A"]), DONE) << "C has not joined";
    EXPECT_NE(state("B", joins["B"]), DONE);
    joins["C"] = join("C", {"B", "A"}, sync);
    // With syncStartNextCmd each member also waits for its next command.
    std::map<std::string, std::uint64_t> next;
    if (sync) {
      // All three joins have been issued by now, so with sync set it is the lack of a next command
      // that holds them. The SetSignal commands issued after the check release them.
      for (int i = 0; i < 20; ++i) step();
      for (const char* n : {"A", "B", "C"}) EXPECT_NE(state(n, joins[n]), DONE) << n << " has no next command";
      for (const char* n : {"A", "B", "C"}) ASSERT_EQ(issue(n, "SetSignal", setPars(70), next[n]), 0x100000u);
    }
    const std::map<std::string, int> done = runUntilDone(joins);
    ASSERT_EQ(done.size(), 3u) << traced();
    // Equal step numbers show that the joins ended in the same cycle, although the join of A was
    // issued 17 steps before that of C.
    EXPECT_EQ(done.at("A"), done.at("B"));
    EXPECT_EQ(done.at("B"), done.at("C"));
    EXPECT_TRUE(trace.contains("join complete")) << traced();
    // The job object's traces name its own source, the command's theirs.
    EXPECT_EQ(fileOf("join complete"), "job_obj_join.cpp");
    EXPECT_EQ(fileOf("command PREPARED"), "job_obj_join.cpp");
    if (sync) {
      EXPECT_TRUE(trace.contains("next prepared command is available") ||
                  trace.contains("finished waiting for next prepared command"));
      ASSERT_TRUE(stepUntil([&] {
        return state("A", next["A"]) == DONE && state("B", next["B"]) == DONE && state("C", next["C"]) == DONE;
      }));
    }
    // The second pass has to find its own "join complete" and not the one of the first.
    trace.clear();
  }
}

TEST_F(JoinKernelTest, AGroupOfOnlyTheOwnObjectUnknownRepeatedNamesAndMissingGroupsAreRefused) {
  running({"A", "B", "C", "D", "E"});
  for (const char* n : {"A", "B", "C", "D", "E"}) power(n);
  const std::vector<std::string> empty;
  struct Case {
    const char* axis;
    dl::Variant value;
    const char* trace;  // empty: refused without a trace of its own
  };
  // Each case has its own axis, because a refused preparation leaves the axis in error. E names A
  // twice; the second entry of such a group would never be joined, so the group could not
  // complete.
  const Case cases[] = {
      {"A", joinPars({"A"}, false), "No motion object(s) specified to join with."},
      {"B", joinPars({"A", "Nobody"}, false), "motion object Nobody is not found"},
      {"E", joinPars({"A", "E", "A"}, false), ""},
      {"C", joinPars(nullptr, false), "No axes defined in group"},
      {"D", joinPars(&empty, false), "No motion objects specified for the join command"},
  };
  for (const Case& c : cases) {
    std::uint64_t id = 0;
    EXPECT_TRUE(isMotionFailure(issue(c.axis, "Join", c.value, id))) << c.axis << ": " << c.trace;
    // There is no text to look for, so the trace and the source file are not checked for this
    // case.
    if (*c.trace == '\0') continue;
    EXPECT_TRUE(trace.contains(c.trace)) << c.trace << "\n" << traced();
    EXPECT_EQ(fileOf(c.trace), "cmd_join.cpp") << c.trace;
  }
  // Buffered only.
  cmd::CmdGeneric<ObjectType::Axis>* made = nullptr;
  std::string error;
  EXPECT_EQ(sc::CmdJoin<ObjectType::Axis>::onCreate(*kernel->system.getObjFactory(), false, made, error), 0xF011001Du);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(error, "this command can not be used as a non - buffered command");
}

TEST_F(JoinKernelTest, AnAbortedMemberLeavesTheOthersWaitingAndTheNextJoinGetsANewContext) {
  running({"A", "B", "C"});
  for (const char* n : {"A", "B", "C"}) power(n);
  const std::uint64_t a = join("A", {"A", "B", "C"});
  const std::uint64_t b = join("B", {"A", "B", "C"});
  for (int i = 0; i < 10; ++i) step();
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  const MovDynamicBreakLimits lim{1.0, 10.0, 100.0};
  std::uint64_t abortId = 0;
  // Aborts B while it waits in its join, so B's command ends as ABORTED while nothing is done to A
  // directly.
  ASSERT_EQ(t->axsAbortCmd(t->handle, &src, "B", &lim, &abortId), 0x100000u) << traced();
  ASSERT_TRUE(stepUntil([&] { return state("B", b) == ABORTED; })) << state("B", b) << traced();
  EXPECT_TRUE(trace.contains("B: joinCmd seq=1: ABORTED")) << traced();
  // C's join links to the aborted context's group: it is found aborted and
  // replaced, so C waits in a new context while A stays in the old one.
  const std::uint64_t c = join("C", {"A", "B", "C"});
  for (int i = 0; i < 50; ++i) step();
  // A and C must both still wait: the context of A has lost B, and the new context of C has been
  // joined by C alone.
  EXPECT_NE(state("A", a), DONE);
  EXPECT_NE(state("C", c), DONE);
  EXPECT_LT(state("A", a), ABORTED);
  EXPECT_TRUE(trace.contains("C: joinCmd seq=2: group=[A,B,C]")) << traced();
}

TEST_F(JoinKernelTest, TheNthJoinOfEachMemberMeetsTheNthContextWhateverTheOrderOfPreparation) {
  running({"A", "B", "C"});
  for (const char* n : {"A", "B", "C"}) power(n);
  std::map<std::string, std::uint64_t> first, second;
  for (const char* n : {"A", "B", "C"}) {
    // With this order A has made contexts 1 and 2 before B prepares anything. B's first join must
    // then find context 1 although 2 is the newer one of the same group; taking the newest would
    // pair B's first join with A's second.
    first[n] = join(n, {"A", "B", "C"});
    second[n] = join(n, {"A", "B", "C"});
    // Each member prepares both of its joins before the next member starts.
    prepareAxis(obj(n));
  }
  for (const char* n : {"A", "B", "C"}) {
    for (int k : {1, 2}) {
      // Three members with two numbers each make six texts. They are checked before the next step,
      // so a wrong pairing shows up ahead of any effect it would have on the cycle.
      const std::string line = std::string(n) + ": joinCmd seq=" + std::to_string(k) + ": group=[A,B,C]";
      EXPECT_TRUE(trace.contains(line)) << line << "\n" << traced();
    }
  }
  const std::map<std::string, int> one = runUntilDone(first);
  ASSERT_EQ(one.size(), 3u) << traced();
  EXPECT_EQ(one.at("A"), one.at("B"));
  EXPECT_EQ(one.at("B"), one.at("C"));
  const std::map<std::string, int> two = runUntilDone(second);
  ASSERT_EQ(two.size(), 3u) << traced();
  EXPECT_EQ(two.at("A"), two.at("B"));
  EXPECT_EQ(two.at("B"), two.at("C"));
  // Both contexts were complete and left the list: a new join starts at 3.
  trace.clear();
  const std::uint64_t again = join("A", {"A", "B"});
  prepareAxis(obj("A"));
  EXPECT_TRUE(trace.contains("A: joinCmd seq=3: group=[A,B]")) << traced();
  // B has not joined this new context, so A has to go on waiting.
  EXPECT_NE(state("A", again), DONE);
}

// Preparation and cycle on their own threads, as the kernel runs them: the
// contexts are linked in one while the other joins and counts.
TEST_F(JoinKernelTest, PreparationAndCycleOnSeparateThreadsStillFinishEveryRoundTogether) {
  running({"A", "B", "C"});
  for (const char* n : {"A", "B", "C"}) power(n);
  std::map<std::string, std::vector<std::uint64_t>> ids;
  constexpr int kRounds = 4;
  for (int r = 0; r < kRounds; ++r) {
    // Four rounds for three axes: all twelve joins are issued before the preparation thread
    // starts, so the contexts of several rounds can exist side by side.
    for (const char* n : {"A", "B", "C"}) ids[n].push_back(join(n, {"A", "B", "C"}));
  }
  std::atomic<bool> stop{false};
  std::thread prep([&] {
    while (!stop.load()) {
      // Prepares in the reverse of the order in which the joins were issued, so the pairing of the
      // rounds cannot rest on the order of the names.
      for (const char* n : {"C", "B", "A"}) prepareAxis(obj(n));
      std::this_thread::yield();
    }
  });
  // Per round, the cycle in which each member's join ended.
  std::map<std::string, std::vector<int>> doneAt;
  // Bounded by time, not cycles: on a loaded machine the preparation thread
  // may get its first turn only after many cycles.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (int cycle = 0; std::chrono::steady_clock::now() < deadline; ++cycle) {
    kernel->system.getExecute()->singleCycle();
    std::this_thread::yield();
    bool all = true;
    for (const char* n : {"A", "B", "C"}) {
      // The size of d is both the number of finished rounds and the index of the next join to look
      // at, so rounds are recorded in order and each of them once. The loop below can record
      // several rounds for one cycle.
      std::vector<int>& d = doneAt[n];
      while (d.size() < ids[n].size() && state(n, ids[n][d.size()]) == DONE) d.push_back(cycle);
      all = all && d.size() == ids[n].size();
    }
    if (all) break;
  }
  // The thread is stopped and joined before the first ASSERT: destroying a thread that is still
  // joinable calls std::terminate, and the thread uses kernel objects that TearDown destroys.
  stop = true;
  prep.join();
  for (const char* n : {"A", "B", "C"}) ASSERT_EQ(doneAt[n].size(), std::size_t{kRounds}) << n << "\n" << traced();
  // Compares whole vectors, so the members have to agree on the cycle in each of the four rounds.
  EXPECT_EQ(doneAt["A"], doneAt["B"]);
  EXPECT_EQ(doneAt["B"], doneAt["C"]);
}

TEST(SignalCmpCreate, TheExportedFunctionGivesAStoppedComponent) {
  // The exported function gives out a bare pointer, which the test takes over and frees.
  std::unique_ptr<motion::somo::IMotionSomoCmp> cmp(createMotionSomoCmp());
  ASSERT_NE(cmp, nullptr);
  EXPECT_EQ(cmp->start(), 70001) << "nothing handed in";
  EXPECT_EQ(cmp->stop(), 0);
}

TEST(SignalCmdMarshalling, EachCommandTakesOnlyAVerifiedTableAndDefaultsAnAbsentId) {
  using SetAxs = sc::CmdSendSignal<ObjectType::Axis, motion::somo::SignalAction::SET>;
  using WaitAxs = sc::CmdWaitForSignal<ObjectType::Axis>;
  using WaitResetKin = sc::CmdWaitForSignalReset<ObjectType::Kinematics>;
  using Marshal = cmd::CmdResult (*)(const dl::Variant*, IContainer*&, bool&);
  flatbuffers::FlatBufferBuilder empty;
  empty.Finish(motion::somo::fbs::CreateCmdSendSignalPars(empty));  // no field written: id 0
  dl::Variant noId;
  noId.setFlatbuffers(empty.GetBufferPointer(), empty.GetSize());
  const dl::Variant good = setPars(12);
  // A copy of the valid table is damaged, so that the broken case differs from the good one in a
  // single byte.
  std::vector<std::uint8_t> torn(static_cast<const std::uint8_t*>(good.getData()),
                                 static_cast<const std::uint8_t*>(good.getData()) + good.getSize());
  // A FlatBuffer starts with its root offset in four little-endian bytes, so 0xFF in the lowest
  // one makes the offset at least 255.
  torn[0] = 0xFF;  // root offset beyond the buffer
  dl::Variant broken;
  broken.setFlatbuffers(torn.data(), torn.size());
  dl::Variant shortOne;
  shortOne.setFlatbuffers(torn.data(), 11);
  dl::Variant number;
  number.setValue(std::int32_t{12});
  struct Case {
    const char* what;
    Marshal marshal;
    const dl::Variant* value;
    std::uint32_t result;
  };
  // The marshalling functions have the same signature, so pointers to them put different commands
  // and object types into one table.
  const Case cases[] = {
      {"set: a table", &SetAxs::onMarshal, &good, 0x110000u},
      {"set: no signalId", &SetAxs::onMarshal, &noId, 0x110000u},
      {"set: no value", &SetAxs::onMarshal, nullptr, 0xF0110011u},
      {"set: not a table", &SetAxs::onMarshal, &number, 0xF011000Fu},
      {"set: eleven bytes", &SetAxs::onMarshal, &shortOne, 0xF011000Fu},
      {"set: a broken root offset", &SetAxs::onMarshal, &broken, 0xF011000Fu},
      {"wait: no value", &WaitAxs::onMarshall, nullptr, 0xF0110011u},
      {"wait: not a table", &WaitAxs::onMarshall, &number, 0xF011000Fu},
      {"wait: a broken root offset", &WaitAxs::onMarshall, &broken, 0xF011000Fu},
      {"wait reset: eleven bytes", &WaitResetKin::onMarshall, &shortOne, 0xF011000Fu},
  };
  for (const Case& c : cases) {
    IContainer* data = nullptr;
    bool buffered = false;
    EXPECT_EQ(c.marshal(c.value, data, buffered), c.result) << c.what;
    std::unique_ptr<IContainer> owned(data);
    EXPECT_EQ(data != nullptr, c.result == 0x110000u) << c.what;
    // The waits set buffered as their last act, so a refused value leaves it at false, just as it
    // leaves data at null.
    EXPECT_EQ(buffered, c.result == 0x110000u) << c.what;
  }
  IContainer* data = nullptr;
  bool buffered = false;
  ASSERT_EQ(SetAxs::onMarshal(&noId, data, buffered), 0x110000u);
  std::unique_ptr<IContainer> owned(data);
  const auto* pars = containerCast<motion::somo::CmdSendSignalPars>(data);
  ASSERT_NE(pars, nullptr);
  EXPECT_EQ(pars->get().signalId, 0u) << "an absent id addresses signal 0";

  IContainer* waitData = nullptr;
  // The cast turns the temporary into an lvalue so that its address can be taken; the variant
  // lives until the end of the full expression, which covers the call.
  ASSERT_EQ(WaitAxs::onMarshall(&(const dl::Variant&)waitPars(99, true), waitData, buffered), 0x110000u);
  std::unique_ptr<IContainer> ownedWait(waitData);
  const auto* w = containerCast<motion::somo::WaitForSignalJobPars>(waitData);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->get().signalId, 99u);
  EXPECT_TRUE(w->get().autoReset);

  // A command takes only its own record.
  SetAxs command;
  // waitData is a valid record, but that of another command, so it is refused for its type; a null
  // pointer gives a different result.
  EXPECT_EQ(command.onSetCmdValues(waitData, {}, nullptr, true), 0xF011000Eu);
  EXPECT_EQ(command.onSetCmdValues(nullptr, {}, nullptr, true), 0xF0110011u);
  EXPECT_EQ(command.onSetCmdValues(data, {}, nullptr, true), 0x110000u);
}

}  // namespace
}  // namespace somotest
