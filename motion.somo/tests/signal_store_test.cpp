// The signal store on a running data layer: the counter protocol of both
// sides, the two memories that mirror it, identifiers, the system
// functions in the kernel's tables, and simultaneous sets of both sides.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/memory_itf.h"
#include "memory_map_generated.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/mov_signals_sys.h"
#include "motion/somo/rt_signals.h"
#include "motion/somo/signals.h"
#include "motion/somo/signal_nodes.h"
#include "signal_words.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "diagnosis_generated.h"
#include "trace_recorder.h"

// This program shortens the pause between the memory users' search steps.
namespace comm::datalayer {
struct FactoryTestAccess {
  static void setMemoryUserStep(Factory& factory, uint32_t ms) {
    // Relaxed order is enough because the number stands alone and publishes no other data. SetUp
    // stores it before a test opens its first memory.
    factory.m_memoryUserStepMs.store(ms, std::memory_order_relaxed);
  }
};
}  // namespace comm::datalayer

namespace {

namespace dl = comm::datalayer;
using namespace motion::somo;
using motion::somo::rt_data::RtSignals;
using namespace std::chrono_literals;

// Polls f about every millisecond until it holds or the limit has passed. f may run many times, so
// a condition with side effects must bear repetition, as the repeated resets and writes in these
// tests do.
template <typename F>
bool eventually(F f, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One last try after the deadline, so a condition that came true during the final sleep still
  // counts and a limit of zero still checks once.
  return f();
}

// Must match the traced warning to the letter, since the tests look for the finished text in the
// recorder. The %d takes an int, which is why bothSides has a signed parameter.
const char* const BOTH_SIDES =
    "Signal(%d) might be set by both the system function SetSignal as well as the command SetSignal";

std::string bothSides(int id) {
  char text[160];
  std::snprintf(text, sizeof(text), BOTH_SIDES, id);
  return text;
}

// Gives each test its own data layer in its own directory. The two signal sides are reached
// through static functions and a singleton, so whatever a test starts there has to be ended in
// TearDown or it would reach into the next test.
class SignalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test programs running at the same time, the clock ticks separate
    // successive tests within one process.
    m_base = std::filesystem::path(::testing::TempDir()) /
             ("somo_" + std::to_string(::getpid()) + "_" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(m_base);
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    m_system = std::make_unique<dl::DatalayerSystem>(m_base.string(), options);
    m_system->start(true);
    m_factory = m_system->factory();
    ASSERT_NE(m_factory, nullptr);
    // With another implementation behind the interface the cast gives null and the search keeps
    // its own pause; the tests then take longer but check the same things.
    if (auto* concrete = dynamic_cast<dl::Factory*>(m_factory)) dl::FactoryTestAccess::setMemoryUserStep(*concrete, 2);
    somotest::traceService().use(&trace);
  }
  // Runs even when SetUp or the test stopped at a failed assertion, and after tests that have
  // already terminated one or both sides, so both terminate calls must bear being repeated or
  // coming without an initialize.
  void TearDown() override {
    // Has to come first: the factory was obtained from m_system and must not be used once that is
    // reset below. m_inUser is set only if inCounter was called, which also keeps a null m_factory
    // from being used here.
    if (m_inUser) m_factory->closeMemory(m_inUser);
    MotionSomoSys::terminate();
    RtSignals::getInstance().terminate();
    // The recorder is a member of the fixture, so the trace service must let go of it before the
    // fixture is destroyed.
    somotest::traceService().release();
    m_system->stop(false);
    m_system.reset();
    std::filesystem::remove_all(m_base);
  }
  // Both sides up, the system side's memories found.
  void start() {
    // The command side goes first because the memories exist only after its initialize; the system
    // side merely opens them.
    ASSERT_TRUE(RtSignals::getInstance().initialize(*m_factory));
    // Slot 0 is what the tests later hand to the stored functions as their first argument.
    sys.words[0] = &sys;
    // A marker right behind slots 49 to 51, which initialize fills. It shows later that terminate
    // clears no neighbour.
    sys.words[52] = reinterpret_cast<void*>(0x52);
    // Must be hooked in before initialize, which writes the three functions into this table as
    // well as into sys.words.
    sys2.head[4] = group4;
    ASSERT_TRUE(MotionSomoSys::initialize(sys, sys2, *m_factory));
    // The user side opens the memories in its own time; a reset of the
    // reset signal 0 changes nothing once it gets through.
    ASSERT_TRUE(eventually([&] { return MotionSomoSys::resetSignal(nullptr, 0) == SOMO_OK; }));
    // Starts as true so that the false expected below can only come from getSignal having written
    // it.
    bool isSet = true;
    ASSERT_EQ(MotionSomoSys::getSignal(nullptr, 0, isSet), SOMO_OK);
    EXPECT_FALSE(isSet);
    trace.clear();  // the accesses that failed while the user searched
  }
  // The helpers that return a value use EXPECT, because the fatal ASSERT macros compile only in
  // functions returning void. A failed call is thus recorded and answered as not set.
  bool sysGet(std::uint32_t id) {
    bool isSet = false;
    EXPECT_EQ(MotionSomoSys::getSignal(nullptr, id, isSet), SOMO_OK);
    return isSet;
  }
  std::uint8_t outCounter(std::uint32_t id) {
    std::uint8_t counter = 0;
    EXPECT_TRUE(RtSignals::getInstance().getOutCounter(id, counter));
    return counter;
  }
  // The input counter as a user of "signals_in" reads it.
  std::uint8_t inCounter(std::uint32_t id) {
    // Opened on first use and kept for the rest of the test, so later reads skip the search;
    // TearDown closes it.
    if (!m_inUser) {
      EXPECT_EQ(m_factory->openMemory(m_inUser, rtDataNodeUri + "signals_in"), dl::DlResult(dl::DL_OK));
    }
    std::uint8_t value = 0;
    EXPECT_TRUE(eventually([&] {
      std::uint8_t* data = nullptr;
      const bool ok = m_inUser->beginAccess(data, 0) == dl::DlResult(dl::DL_OK);
      // The byte is copied while the access is open, as the pointer belongs to the access and must
      // not be used after endAccess.
      if (ok) value = data[id];
      m_inUser->endAccess();
      return ok;
    }));
    return value;
  }
  // Brings a signal to the given counters through the operations of both sides.
  void putCounters(std::uint32_t id, std::uint8_t in, std::uint8_t out) {
    auto& rt = RtSignals::getInstance();
    // A reset by the system side moves the output counter onto the input counter, so both start
    // out equal.
    ASSERT_EQ(MotionSomoSys::resetSignal(nullptr, id), SOMO_OK);
    // Each pass raises the input by one and lets the reset pull the output after it, so the pair
    // climbs together and wraps from 255 to 0. From 3/3 to an output of 5 takes two passes.
    while (outCounter(id) != out) {
      ASSERT_TRUE(rt.set(id));
      ASSERT_EQ(MotionSomoSys::resetSignal(nullptr, id), SOMO_OK);
    }
    while (inCounter(id) != in) ASSERT_TRUE(rt.set(id));
  }
  // With resetIfSet the call still returns the state found before the reset, so a consumed signal
  // reads true once and false afterwards.
  bool cmdGet(std::uint32_t id, bool resetIfSet = false) {
    bool isSet = false;
    EXPECT_TRUE(RtSignals::getInstance().get(id, isSet, resetIfSet));
    return isSet;
  }

  std::filesystem::path m_base;
  std::unique_ptr<dl::DatalayerSystem> m_system;
  dl::IDataLayerFactory* m_factory = nullptr;
  std::shared_ptr<dl::IMemoryUser> m_inUser;
  // The tables start zeroed, so a non-null slot after start() was put there by start() or by
  // initialize. They are members because the system side keeps using them until terminate.
  MotionSysIfT sys{};
  MotionSysIf2T sys2{};
  void* group4[23] = {};
  somotest::TraceRecorder trace;
};

TEST_F(SignalStoreTest, BothSidesSeeWhatEitherSets) {
  start();
  auto& rt = RtSignals::getInstance();
  for (std::uint32_t id = 0; id < 100; ++id) {
    ASSERT_FALSE(cmdGet(id)) << id;
    ASSERT_FALSE(sysGet(id)) << id;
  }
  // Signals 7, 99 and 98 cover the crossings: set by the command side and consumed by it, set by
  // the system and reset by the command side, and the reverse.
  ASSERT_TRUE(rt.set(7));
  EXPECT_TRUE(sysGet(7));
  EXPECT_TRUE(cmdGet(7));
  EXPECT_TRUE(cmdGet(7)) << "a query without reset keeps it set";
  EXPECT_TRUE(cmdGet(7, true));
  EXPECT_FALSE(cmdGet(7)) << "consumed";
  EXPECT_FALSE(sysGet(7));

  EXPECT_EQ(MotionSomoSys::setSignal(nullptr, 99), SOMO_OK);
  EXPECT_TRUE(cmdGet(99));
  ASSERT_TRUE(rt.reset(99));
  EXPECT_FALSE(sysGet(99));
  ASSERT_TRUE(rt.set(98));
  EXPECT_EQ(MotionSomoSys::resetSignal(nullptr, 98), SOMO_OK);
  EXPECT_FALSE(cmdGet(98));
  // No signal here is set by both sides without a reset between, so even the both-sides warning
  // would be wrong. The message streams only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(trace.lines().empty()) << trace.lines().front().text;
}

// One set traced as counters before and after. A signal is set while its two counters differ; each
// side advances its own and leaves the other alone.
struct CounterCase {
  const char* name;
  std::uint8_t in, out;
  bool commandSide;  // the set comes from the command side, else the system functions
  std::uint8_t inAfter, outAfter;
  bool warning;
};

// A set adds one to its own counter and, if that hits the other side's, one more, since equal
// counters would mean reset. The warning belongs to this skip: at 6/5 a system set goes from 5
// past 6 to 7 and warns, while at 7/5 a command set goes to 8 and does not.
TEST_F(SignalStoreTest, CounterProtocolOfASet) {
  start();
  // The wrap rows do the skip across the 8-bit limit: at 255/0 the command side's 255 + 1 becomes
  // 0, equals the output counter and moves on to 1.
  const CounterCase cases[] = {
      {"command set on a reset signal", 5, 5, true, 6, 5, false},
      {"system set on a reset signal", 5, 5, false, 5, 6, false},
      {"system set after a command set", 6, 5, false, 6, 7, true},
      {"command set after a system set", 5, 6, true, 7, 6, true},
      {"command set wraps", 255, 0, true, 1, 0, true},
      {"system set wraps", 0, 255, false, 0, 1, true},
      {"command set again moves on", 7, 5, true, 8, 5, false},
  };
  for (const auto& c : cases) {
    putCounters(3, c.in, c.out);
    // Drops the warning of the preceding row, which would otherwise satisfy or spoil this row's
    // check.
    trace.clear();
    if (c.commandSide) {
      ASSERT_TRUE(RtSignals::getInstance().set(3)) << c.name;
    } else {
      ASSERT_EQ(MotionSomoSys::setSignal(nullptr, 3), SOMO_OK) << c.name;
    }
    EXPECT_EQ(inCounter(3), c.inAfter) << c.name;
    EXPECT_EQ(outCounter(3), c.outAfter) << c.name;
    EXPECT_TRUE(sysGet(3)) << c.name << ": a set always leaves the signal set";
    EXPECT_EQ(trace.has(bothSides(3)), c.warning) << c.name;
  }
}

TEST_F(SignalStoreTest, TheMemoriesMirrorTheCountersWithTheirMap) {
  start();
  std::shared_ptr<dl::IMemoryUser> in;
  std::shared_ptr<dl::IMemoryUser> out;
  ASSERT_EQ(m_factory->openMemory(in, "motion/state/functions/somo/rt-data/signals_in"), dl::DlResult(dl::DL_OK));
  ASSERT_EQ(m_factory->openMemory(out, "motion/state/functions/somo/rt-data/signals_out"), dl::DlResult(dl::DL_OK));
  dl::Variant map;
  // A freshly opened user may still be searching for its memory, so the map is asked for until it
  // arrives.
  ASSERT_TRUE(eventually([&] { return in->getMemoryMap(map) == dl::DlResult(dl::DL_OK); }));
  // The verifier checks the offsets inside the buffer against its size; the accessors further down
  // follow those offsets without checking.
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(map.getData()), map.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<dl::MemoryMap>(nullptr));
  const auto* root = flatbuffers::GetRoot<dl::MemoryMap>(map.getData());
  ASSERT_EQ(root->variables()->size(), 100u);
  for (std::uint32_t i = 0; i < 100; ++i) {
    const auto* v = root->variables()->Get(i);
    char name[16];
    std::snprintf(name, sizeof(name), "signal_%02u", i);
    EXPECT_EQ(v->name()->str(), name);
    // Eight bits each without gaps puts signal_42 at bit 336, which is byte 42. This is what lets
    // the tests read a counter as data[id].
    EXPECT_EQ(v->bitoffset(), 8 * i);
    EXPECT_EQ(v->bitsize(), 8u);
    EXPECT_EQ(v->type()->str(), "types/datalayer/uint8");
  }
  EXPECT_EQ(root->revision(), 0u);

  // Two sets take the input counter from 0 to 2, which shows that the memory carries the count and
  // not a mere flag. Signal 43 gets one system set, so its output counter becomes 1.
  ASSERT_TRUE(RtSignals::getInstance().set(42));
  ASSERT_TRUE(RtSignals::getInstance().set(42));
  ASSERT_EQ(MotionSomoSys::setSignal(nullptr, 43), SOMO_OK);
  // Leaves value untouched when the access fails. The conditions below therefore test the return
  // value first, so that a number left from an earlier read cannot pass as a new one.
  auto byte = [](dl::IMemoryUser& user, std::uint32_t id, std::uint8_t& value) {
    std::uint8_t* data = nullptr;
    const dl::DlResult r = user.beginAccess(data, 0);
    if (r == dl::DlResult(dl::DL_OK)) value = data[id];
    user.endAccess();
    return r == dl::DlResult(dl::DL_OK);
  };
  std::uint8_t value = 0;
  // The cast makes a failure print the number; a plain uint8_t would be streamed as a character.
  EXPECT_TRUE(eventually([&] { return byte(*in, 42, value) && value == 2; })) << int(value);
  EXPECT_TRUE(eventually([&] { return byte(*out, 43, value) && value == 1; })) << int(value);
  m_factory->closeMemory(in);
  m_factory->closeMemory(out);
}

TEST_F(SignalStoreTest, IdentifiersFrom100AreRefusedOnEveryPath) {
  start();
  auto& rt = RtSignals::getInstance();
  // 100 is the first identifier past the range 0 to 99. The largest 32-bit value is traced as a
  // signed int, so its expected text is "wrong id(-1)" on the command side and "wrong id -1" on
  // the system side.
  for (std::uint32_t id : {100u, 101u, 0xFFFFFFFFu}) {
    trace.clear();
    bool isSet = false;
    EXPECT_FALSE(rt.set(id));
    EXPECT_FALSE(rt.reset(id));
    EXPECT_FALSE(rt.get(id, isSet, true));
    std::uint8_t counter = 0;
    EXPECT_FALSE(rt.getOutCounter(id, counter));
    EXPECT_TRUE(trace.has("wrong id(" + std::to_string(static_cast<int>(id)) + ")"));
    EXPECT_EQ(MotionSomoSys::setSignal(nullptr, id), SOMO_INVALID);
    EXPECT_EQ(MotionSomoSys::resetSignal(nullptr, id), SOMO_INVALID);
    EXPECT_EQ(MotionSomoSys::getSignal(nullptr, id, isSet), SOMO_INVALID);
    EXPECT_TRUE(trace.has("wrong id " + std::to_string(static_cast<int>(id))));
  }
  // Checks the whole range, since a refused identifier that was cut down or wrapped would have
  // shown up as a set signal elsewhere.
  for (std::uint32_t id = 0; id < 100; ++id) EXPECT_FALSE(sysGet(id)) << "nothing changed: " << id;
}

TEST_F(SignalStoreTest, TheSystemFunctionsStandInTheirSlotsUntilTerminate) {
  start();
  using SetFn = MotionResult (*)(void*, std::uint32_t);
  using GetFn = MotionResult (*)(void*, std::uint32_t, bool&);
  ASSERT_NE(sys.words[49], nullptr);
  // Each function stands in both tables: reset in slot 49 and entry 0, set in 50 and 1, get in 51
  // and 2.
  EXPECT_EQ(sys.words[49], group4[0]);
  EXPECT_EQ(sys.words[50], group4[1]);
  EXPECT_EQ(sys.words[51], group4[2]);
  // The slots hold plain void pointers, so the cast must name the exact signature. Taking set from
  // one table and get from the other shows that either table reaches the same signals.
  auto set = reinterpret_cast<SetFn>(group4[1]);
  auto get = reinterpret_cast<GetFn>(sys.words[51]);
  EXPECT_EQ(set(sys.words[0], 11), SOMO_OK);
  bool isSet = false;
  EXPECT_EQ(get(sys.words[0], 11, isSet), SOMO_OK);
  EXPECT_TRUE(isSet);
  EXPECT_EQ(reinterpret_cast<SetFn>(sys.words[49])(sys.words[0], 11), SOMO_OK);
  EXPECT_FALSE(cmdGet(11));

  MotionSomoSys::terminate();
  for (std::size_t i : {49u, 50u, 51u}) EXPECT_EQ(sys.words[i], nullptr) << i;
  for (std::size_t i : {0u, 1u, 2u}) EXPECT_EQ(group4[i], nullptr) << i;
  EXPECT_EQ(sys.words[52], reinterpret_cast<void*>(0x52)) << "only the slots written are cleared";
  EXPECT_EQ(MotionSomoSys::setSignal(nullptr, 1), SOMO_NOT_INITIALISED);
  EXPECT_TRUE(trace.has("g_signals is null! MotionSomoSys not initialized?"));
}

// Does not call start(), because the first checks need a store that has not been initialized.
TEST_F(SignalStoreTest, LifecycleFailuresAreTraced) {
  auto& rt = RtSignals::getInstance();
  EXPECT_FALSE(rt.set(1));
  EXPECT_TRUE(trace.has("RtSignals::initialize() not called!"));
  {
    // Before the memories exist: the data layer opens a user that is
    // still searching, so the accesses fail and change nothing.
    Signals early(*m_factory);
    // A call touches "signals_out" before "signals_in", so with neither memory present the trace
    // names the output memory.
    EXPECT_EQ(early.set(1), SOMO_FAILED);
    EXPECT_TRUE(trace.has("Failed to access motion/state/functions/somo/rt-data/signals_out: Error(DL_RT_NOTOPEN)"));
  }
  ASSERT_TRUE(rt.initialize(*m_factory));
  // Preset to true, so the false below shows both that get wrote it and that the failed early set
  // left no mark on signal 1.
  bool isSet = true;
  EXPECT_TRUE(rt.get(1, isSet, false));
  EXPECT_FALSE(isSet);
  trace.clear();
  // The refused second initialize must leave the first store in place; the set two lines down
  // would fail if it had been replaced or torn down.
  EXPECT_FALSE(rt.initialize(*m_factory));
  EXPECT_TRUE(trace.has("Already initialized"));
  EXPECT_TRUE(rt.set(1)) << "the store keeps working";
  rt.terminate();
  EXPECT_FALSE(rt.set(1));
}

// Every call of the system-function side holds both memories; one that
// cannot be accessed is answered as a failure and nothing changes, a get
// included.
TEST_F(SignalStoreTest, EveryCallOfTheSystemSideNeedsBothMemories) {
  using Call = MotionResult (*)(Signals&);
  // The lambdas capture nothing and so convert to plain function pointers, which lets one loop run
  // the three calls against either store.
  struct CallCase {
    const char* name;
    Call call;
  };
  const CallCase calls[] = {
      {"set", [](Signals& s) { return s.set(4); }},
      {"reset", [](Signals& s) { return s.reset(4); }},
      {"get", [](Signals& s) {
         bool isSet = false;
         return s.get(4, isSet);
       }},
  };
  const std::string failed = "Failed to access motion/state/functions/somo/rt-data/";
  {
    // Neither memory exists yet: "signals_out" is the first to fail.
    Signals early(*m_factory);
    for (const auto& c : calls) {
      // Cleared per call, so each call has to trace its own failure and cannot pass on the line of
      // the one before.
      trace.clear();
      EXPECT_EQ(c.call(early), SOMO_FAILED) << c.name;
      EXPECT_TRUE(trace.has(failed + "signals_out: Error(DL_RT_NOTOPEN)")) << c.name;
    }
  }
  // Only "signals_out" exists: the input memory is the failing one.
  dl::IProvider* provider = m_factory->createProvider("inproc:///tmp/datalayer/backend");
  ASSERT_NE(provider, nullptr);
  std::shared_ptr<dl::IMemoryOwner> owner;
  // One byte per signal, the size a complete store expects, so the missing input memory is the
  // sole reason for the failures below.
  ASSERT_EQ(m_factory->createMemorySync(owner, rtDataNodeUri + "signals_out", provider, NR_OF_SIGNALS,
                                        dl::MemoryType::Output),
            dl::DlResult(dl::DL_OK));
  ASSERT_EQ(provider->start(), dl::DlResult(dl::DL_OK));
  {
    Signals half(*m_factory);
    // Wait until the user finds the memory it can reach.
    bool isSet = false;
    // While "signals_out" is still being searched, it is the one named in the trace. Once the
    // trace names "signals_in" instead, the output memory has been found. Clearing inside the
    // condition makes the latest try count alone.
    ASSERT_TRUE(eventually([&] {
      trace.clear();
      half.get(4, isSet);
      return trace.has(failed + "signals_in: Error(DL_RT_NOTOPEN)");
    }));
    for (const auto& c : calls) {
      trace.clear();
      EXPECT_EQ(c.call(half), SOMO_FAILED) << c.name;
      EXPECT_TRUE(trace.has(failed + "signals_in: Error(DL_RT_NOTOPEN)")) << c.name;
    }
  }
  // By now the store using the memory has left its scope. The memory is deleted while its provider
  // still runs, and the provider, a raw pointer owned by this test, goes last.
  EXPECT_EQ(m_factory->deleteMemorySync(owner), dl::DlResult(dl::DL_OK));
  provider->stop();
  delete provider;
}

// A set on each side at the same moment must leave the signal set: with
// separate read-modify-writes both could read the other counter before
// either wrote and end equal.
// Why both counters of a signal live in one word: when each side read the
// other's counter from its memory and wrote its own back later, two sets at
// the same moment would both read the counters equal, both step their own
// counter once, and leave the counters equal again: the signal reset, both
// sets reported done.
TEST(SignalCounterProtocol, TwoSetsThatReadBeforeEitherWritesCancelEachOther) {
  struct Counters {
    std::uint8_t in;
    std::uint8_t out;
  };
  // An ordinary value, one that wraps on the first step and the value of a fresh signal.
  for (const Counters start : {Counters{5, 5}, Counters{255, 255}, Counters{0, 0}}) {
    // Both sides read first ...
    const std::uint8_t outSeenByCommand = start.out;
    const std::uint8_t inSeenBySystem = start.in;
    // ... then each writes its own counter.
    std::uint8_t in = static_cast<std::uint8_t>(start.in + 1);
    if (in == outSeenByCommand) in = static_cast<std::uint8_t>(start.in + 2);
    std::uint8_t out = static_cast<std::uint8_t>(start.out + 1);
    if (out == inSeenBySystem) out = static_cast<std::uint8_t>(out + 1);
    // From 5/5 each side compares its new 6 with the stale 5, sees no clash and writes 6, so the
    // pair is equal again and the signal counts as reset.
    EXPECT_EQ(in, out) << "both sets lost from " << int(start.in);
    // In one word each change sees the other one.
    motion::somo::SignalWords words;
    words.put(7, start.in, start.out);
    bool both = false;
    // The second change now meets the first one: from 5/5 the input goes to 6, the output would
    // also reach 6 and moves on to 7. From 255/255 the result is 0 and 1.
    words.setIn(7, both);
    words.setOut(7, both);
    const std::uint16_t w = words.load(7);
    EXPECT_NE(motion::somo::SignalWords::in(w), motion::somo::SignalWords::out(w)) << int(start.in);
  }
}

// The cycle may still be inside "signals_in" when the bundle stops: the
// memories go only once it has left, and later calls are refused.
TEST_F(SignalStoreTest, TerminateWaitsForTheCycleToLeaveTheMemories) {
  start();
  auto& rt = RtSignals::getInstance();
  somotest::traceService().release();
  DebugTrace::setTraceEnablingState({true, true, false});  // the refusals after terminate
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  // Results are ignored in the loop, as the calls turn from accepted to refused at some point
  // during the shutdown.
  std::thread cycle([&] {
    while (!stop.load()) {
      rt.set(2);
      bool isSet = false;
      rt.get(2, isSet, true);
      calls.fetch_add(1);
    }
  });
  while (calls.load() < 100) std::this_thread::yield();
  // Both sides are terminated while the thread is still calling; stop is set only afterwards, so
  // the shutdown really overlaps with accesses.
  MotionSomoSys::terminate();
  rt.terminate();
  stop.store(true);
  // The thread uses locals of this test by reference and must have ended before they go.
  cycle.join();
  EXPECT_FALSE(rt.set(2));
  // The trace switches are global to the process and have to be turned back on for the tests that
  // follow.
  DebugTrace::setTraceEnablingState({true, true, true});
}

TEST_F(SignalStoreTest, SimultaneousSetsOfBothSidesLeaveTheSignalSet) {
  start();
  auto& rt = RtSignals::getInstance();
  somotest::traceService().release();
  DebugTrace::setTraceEnablingState({true, false, true});  // the warning is expected here
  // Each round advances the counters by at least one, so 2000 rounds carry the 8-bit values
  // through their wrap at least seven times.
  constexpr int ROUNDS = 2000;
  // Starts below the first round, so both threads wait until the main thread has reset the signal
  // and opened round 0.
  std::atomic<int> round{-1};
  std::atomic<int> done{0};
  int lost = 0;
  std::thread command([&] {
    for (int r = 0; r < ROUNDS; ++r) {
      while (round.load() != r) std::this_thread::yield();
      rt.set(5);
      done.fetch_add(1);
    }
  });
  std::thread system([&] {
    for (int r = 0; r < ROUNDS; ++r) {
      while (round.load() != r) std::this_thread::yield();
      MotionSomoSys::setSignal(nullptr, 5);
      done.fetch_add(1);
    }
  });
  for (int r = 0; r < ROUNDS; ++r) {
    // No set can interfere here, as both threads have reported the previous round done and are
    // waiting for the next number.
    ASSERT_TRUE(rt.reset(5));
    // Must precede the new round number. Stored afterwards, it could wipe out a set already
    // counted, and the wait for 2 would never end.
    done.store(0);
    round.store(r);
    while (done.load() != 2) std::this_thread::yield();
    bool isSet = false;
    // Asked without a reset and after both sets have finished, so equal counters here mean that
    // the two sets cancelled each other.
    ASSERT_TRUE(rt.get(5, isSet, false));
    if (!isSet) ++lost;
  }
  command.join();
  system.join();
  DebugTrace::setTraceEnablingState({true, true, true});
  EXPECT_EQ(lost, 0);
}

}  // namespace

namespace {

struct NodeAnswer {
  dl::DlResult result;
  std::string text;
  std::uint32_t detail = 0;
  dl::Variant value;
};

// Runs a node request and collects its answer. The callback writes to a local by reference, so
// this fits only handlers that answer before they return; a later answer would write to an object
// that is gone.
NodeAnswer answerOf(const std::function<void(const dl::IProviderNode::ResponseCallback&)>& request) {
  NodeAnswer a;
  request([&a](dl::DlResult r, const dl::Variant* v) {
    a.result = r;
    if (v == nullptr) return;
    a.value = *v;
    // Result codes with the top bit set are negative as int32_t and stand for errors. Only their
    // flatbuffer is read as a diagnosis; the buffer of a successful answer may be of another type.
    if (static_cast<int32_t>(r) < 0 && v->getType() == dl::VariantType::FLATBUFFERS) {
      const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(v->getData());
      a.text = d->dynamicDescription()->str();
      a.detail = d->detailedDiagnosisCode();
    }
  });
  return a;
}

TEST_F(SignalStoreTest, TheNodesReadAndWriteTheSameSignals) {
  start();
  // The provider is never run here: the node's handlers are called directly, so refusals are seen
  // with their full diagnosis and without a broker between.
  ProviderMgr mgr(sys, *m_factory);
  NodeSignal signal(mgr);
  const std::string base = "motion/state/functions/somo/signals/";
  auto read = [&](const std::string& id) { return answerOf([&](const auto& cb) { signal.onRead(base + id, nullptr, cb); }); };
  auto write = [&](const std::string& id, const dl::Variant* v) {
    return answerOf([&](const auto& cb) { signal.onWrite(base + id, v, cb); });
  };
  dl::Variant yes;
  yes.setValue(true);
  dl::Variant no;
  no.setValue(false);
  NodeAnswer a = read("5");
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK));
  EXPECT_FALSE(*static_cast<const bool*>(a.value.getData()));
  // Leading zeros are accepted, so "5", "05" and "005" all name signal 5.
  EXPECT_EQ(write("005", &yes).result, dl::DlResult(dl::DL_OK));
  EXPECT_TRUE(cmdGet(5)) << "the command side sees the node's set";
  a = read("05");
  EXPECT_TRUE(*static_cast<const bool*>(a.value.getData()));
  ASSERT_TRUE(RtSignals::getInstance().reset(5));
  a = read("5");
  EXPECT_FALSE(*static_cast<const bool*>(a.value.getData()));

  struct Bad {
    std::string id;
    const dl::Variant* value;
    dl::DlResult result;
    std::uint32_t detail;
    std::string text;
  };
  dl::Variant int1;
  int1.setValue(static_cast<std::int32_t>(1));
  // The address is parsed first, then the range checked. 4294967295 still fits 32 bits and is
  // refused by the set or reset itself, while 4294967296, signs, blanks and trailing letters fail
  // in the parsing, whose text says "get" even for a write.
  const Bad bad[] = {
      {"100", &yes, dl::DL_INVALID_HANDLE, 0x0C570101, "Can not set signalId: " + base + "100 ,DLResult: DL_INVALID_HANDLE"},
      {"4294967295", &no, dl::DL_INVALID_HANDLE, 0x0C570101,
       "Can not reset signalId: " + base + "4294967295 ,DLResult: DL_INVALID_HANDLE"},
      {"4294967296", &yes, dl::DL_INVALID_ADDRESS, 0x0C570101,
       "Can not get signalId: " + base + "4294967296 ,DLResult: DL_INVALID_ADDRESS"},
      {"-1", &yes, dl::DL_INVALID_ADDRESS, 0x0C570101, "Can not get signalId: " + base + "-1 ,DLResult: DL_INVALID_ADDRESS"},
      {"+1", &yes, dl::DL_INVALID_ADDRESS, 0x0C570101, "Can not get signalId: " + base + "+1 ,DLResult: DL_INVALID_ADDRESS"},
      {" 1", &yes, dl::DL_INVALID_ADDRESS, 0x0C570101, "Can not get signalId: " + base + " 1 ,DLResult: DL_INVALID_ADDRESS"},
      {"1a", &yes, dl::DL_INVALID_ADDRESS, 0x0C570101, "Can not get signalId: " + base + "1a ,DLResult: DL_INVALID_ADDRESS"},
      {"1", &int1, dl::DL_TYPE_MISMATCH, 0x0C570101, "no data provided, expected boolean ,DLResult: DL_TYPE_MISMATCH"},
      {"1", nullptr, dl::DL_INVALID_HANDLE, 0x0C570101, "Invalid data ,DLResult: DL_INVALID_HANDLE"},
  };
  for (const auto& b : bad) {
    a = write(b.id, b.value);
    EXPECT_EQ(a.result, b.result) << b.id;
    EXPECT_EQ(a.detail, b.detail) << b.id;
    EXPECT_EQ(a.text, b.text) << b.id;
  }
  a = read("100");
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_HANDLE));
  EXPECT_EQ(a.detail, 0x0C570101u);
  for (std::uint32_t id = 0; id < 100; ++id) EXPECT_FALSE(sysGet(id)) << "nothing changed: " << id;

  // The answer lists the children whatever identifier the address ends in, with two digits each,
  // so the list sorts in numeric order.
  a = answerOf([&](const auto& cb) { signal.onBrowse(base + "42", cb); });
  ASSERT_EQ(a.value.getType(), dl::VariantType::ARRAY_STRING);
  ASSERT_EQ(a.value.getStringTable() != nullptr, true);
  EXPECT_STREQ(a.value.getStringTable()[0], "00");
  EXPECT_STREQ(a.value.getStringTable()[99], "99");

  // An empty set entry refuses the set; the reset still works.
  sys.words[50] = nullptr;
  // The provider was built while the slot was filled, so this refusal shows that the entry is
  // looked up at each write. A write of false goes through slot 49 and is not affected.
  a = write("3", &yes);
  EXPECT_EQ(a.text, "motionSysIF.setSignal==nullptr ,DLResult: DL_INVALID_HANDLE");
  EXPECT_EQ(write("3", &no).result, dl::DlResult(dl::DL_OK));
}

TEST_F(SignalStoreTest, AClientReadsAndWritesASignalNode) {
  start();
  std::unique_ptr<dl::IClient> client(m_factory->createClient("inproc:///tmp/datalayer/frontend"));
  ASSERT_NE(client, nullptr);
  dl::Variant value;
  value.setValue(true);
  // The node may not be reachable at once, so the write is repeated. That does no harm, since a
  // set signal stays set, and each try starts with a fresh variant.
  ASSERT_TRUE(eventually([&] {
    dl::Variant v;
    v.setValue(true);
    return client->writeSync("motion/state/functions/somo/signals/12", &v, "") == dl::DlResult(dl::DL_OK);
  }));
  EXPECT_TRUE(cmdGet(12));
  dl::Variant read;
  ASSERT_EQ(client->readSync("motion/state/functions/somo/signals/12", &read, ""), dl::DlResult(dl::DL_OK));
  // The type is settled before the data pointer is read as a bool.
  ASSERT_EQ(read.getType(), dl::VariantType::BOOL8);
  EXPECT_TRUE(*static_cast<const bool*>(read.getData()));
  dl::Variant ids;
  ASSERT_EQ(client->browseSync("motion/state/functions/somo/signals", &ids, ""), dl::DlResult(dl::DL_OK));
  ASSERT_EQ(ids.getType(), dl::VariantType::ARRAY_STRING);
  EXPECT_EQ(ids.getCount(), 100u);
}

TEST_F(SignalStoreTest, TheProviderRegistersTheScopesWaitsForItsNodesAndGivesUpWhenTheyDoNotShow) {
  ASSERT_TRUE(RtSignals::getInstance().initialize(*m_factory));
  std::unique_ptr<dl::IClient> client(m_factory->createClient("inproc:///tmp/datalayer/frontend"));
  ASSERT_NE(client, nullptr);
  {
    ProviderMgr mgr(sys, *m_factory);
    ASSERT_TRUE(mgr.run()) << "the broker lists both nodes before run returns";
    EXPECT_TRUE(trace.has("Creation of scopes at datalayer/security/scopes succeeded"));
    bool all = false;
    // The return value says whether the look itself worked, and all says what it found; both are
    // needed for a sound answer.
    EXPECT_TRUE(mgr.checkForAllNodes(*client, all));
    EXPECT_TRUE(all);
    // Below one interval no check is made, so even listed nodes count as missing.
    EXPECT_FALSE(mgr.waitForAllNodes(49));
    EXPECT_TRUE(mgr.waitForAllNodes(50));
    trace.clear();
    // A refused second run must not withdraw what the first one registered, which the next check
    // of the nodes confirms.
    EXPECT_FALSE(mgr.run());
    EXPECT_TRUE(trace.has("Provider is already running!"));
    all = false;
    EXPECT_TRUE(mgr.checkForAllNodes(*client, all));
    EXPECT_TRUE(all) << "the running provider is untouched";
  }
  // Here the deletion comes from the destructor, as the provider was still running when the scope
  // closed.
  EXPECT_TRUE(trace.has("Deletion of scopes succeeded"));

  // A wait that never sees the nodes (no client to look with) withdraws
  // scopes and provider.
  struct NoClient : dl::IDataLayerFactory {
    // Forwards to the real factory, which must outlive it. Scopes and nodes are therefore truly
    // registered and there is something to withdraw.
    explicit NoClient(dl::IDataLayerFactory& f) : real(f) {}
    // The one call that differs: without a client the provider cannot look for its nodes, so its
    // wait has to run out.
    dl::IClient* createClient(const std::string&) override { return nullptr; }
    dl::IProvider* createProvider(const std::string& c) override { return real.createProvider(c); }
    dl::DlResult createMemoryAsync(const std::string& a, dl::IProvider* p, uint64_t s, dl::MemoryType t,
                                   dl::Variant& d, const MemoryOwnerCallback& cb) override {
      return real.createMemoryAsync(a, p, s, t, d, cb);
    }
    dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& o, const std::string& a, dl::IProvider* p,
                                  uint64_t s, dl::MemoryType t, dl::Variant& d) override {
      return real.createMemorySync(o, a, p, s, t, d);
    }
    dl::DlResult createMemoryAsync(const std::string& a, dl::IProvider* p, uint64_t s, dl::MemoryType t,
                                   const MemoryOwnerCallback& cb) override {
      return real.createMemoryAsync(a, p, s, t, cb);
    }
    dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& o, const std::string& a, dl::IProvider* p,
                                  uint64_t s, dl::MemoryType t) override {
      return real.createMemorySync(o, a, p, s, t);
    }
    dl::DlResult deleteMemoryAsync(std::shared_ptr<dl::IMemoryOwner>& o, const MemoryCallback& cb) override {
      return real.deleteMemoryAsync(o, cb);
    }
    dl::DlResult deleteMemorySync(std::shared_ptr<dl::IMemoryOwner>& o) override { return real.deleteMemorySync(o); }
    dl::DlResult openMemory(std::shared_ptr<dl::IMemoryUser>& u, const std::string& a) override {
      return real.openMemory(u, a);
    }
    dl::DlResult closeMemory(std::shared_ptr<dl::IMemoryUser>& u) override { return real.closeMemory(u); }
    dl::IDataLayerFactory& real;
  } noClient(*m_factory);
  // Removes the deletion message of the first provider, which would otherwise satisfy the check
  // below.
  trace.clear();
  {
    ProviderMgr mgr(sys, noClient);
    EXPECT_FALSE(mgr.run());
    // Checked while mgr still exists, so the withdrawal was done by the failed run and not by the
    // destructor.
    EXPECT_TRUE(trace.has("Deletion of scopes succeeded"));
    bool all = true;
    // Looks with the real client. A look that fails does not count as the nodes being gone, and
    // the retry allows the broker time to drop them.
    EXPECT_TRUE(eventually([&] { return mgr.checkForAllNodes(*client, all) && !all; })) << "the nodes are gone";
  }
}

}  // namespace
