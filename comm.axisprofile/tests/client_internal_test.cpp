/*
 * Checks the client wrapper that, once its background switch is on, queues asynchronous reads and
 * writes and forwards them to the wrapped client when a cycle drains the queue. The fixture sets
 * up a fake master with one slave and puts the wrapper round a client connected to it, so the
 * master's request log shows what went out and in which order. Requests enter on the test's thread
 * or on producer threads; the drain is called directly, through the background function or by a
 * background thread. Answers come later than the calls, so the tests poll for them before they
 * read the log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "comm/axisprofile/background_thread.h"
#include "comm/axisprofile/client_internal.h"
#include "comm/axisprofile/state_machine.h"
#include "comm/axisprofile/fieldbus_adapter.h"
#include "fake_master.h"
#include "state_only_component.h"
#include "trace_capture.h"

using namespace comm::axisprofile;
using comm::datalayer::ClientInternal;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {

constexpr uint16_t SLAVE = 1001;

class ClientInternalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.master().slaves[SLAVE] = axprof_test::FakeSlave{};
    // Gives the indexes 0 to 1099 a one-byte value. That covers the highest index used below: 1000
    // in the full-ring test and 3 * 256 + 199 = 967 in the producer test. A larger index in a new
    // test needs a larger bound here.
    for (uint16_t index = 0; index < 1100; ++index) env.master().slaves[SLAVE].sdo[{index, 0}] = {1};
    sut = std::make_unique<ClientInternal>(env.createClient());
    sdo = env.master().masterAddress() + "/device_access/coe/sdo";
  }

  Variant readRequest(uint16_t index) {
    Variant v;
    // Subindex 0 matches the {index, 0} keys that SetUp fills, so a read of an index set up there
    // finds its value.
    FieldbusAdapterCoE::generateParamReadRequestFlatbuffer(&v, ReadParameterRequestDataCanopen(SLAVE, index, 0));
    return v;
  }
  Variant writeRequest(uint16_t index, const std::vector<uint8_t>& bytes) {
    Variant v;
    FieldbusAdapterCoE::generateParamWriteRequestFlatbuffer(
        &v, WriteParameterRequestDataCanopen(bytes.data(), bytes.size(), SLAVE, index, 0));
    return v;
  }

  axprof_test::DatalayerEnv env;
  std::unique_ptr<ClientInternal> sut;
  std::string sdo;
};

}  // namespace

// With the switch left off, the read goes out and is answered although no cycleInThreadNRT call is
// made.
TEST_F(ClientInternalTest, SwitchOffForwardsAtOnce) {
  std::atomic<int> answers{0};
  EXPECT_EQ(sut->readAsync(sdo, readRequest(5), [&](DlResult r, const Variant*) {
    EXPECT_EQ(r, DlResult(DL_OK));
    ++answers;
  }, ""), DlResult(DL_OK));
  EXPECT_TRUE(axprof_test::eventually([&] { return answers.load() == 1; }));
  const comm::datalayer::IClient::ResponseCallback none;
  // Compares the sign of the two results, not the codes: whatever the wrapped client makes of an
  // empty address and an empty callback, the wrapper must succeed or fail in the same way.
  EXPECT_EQ(static_cast<int32_t>(sut->readAsync("", Variant(), none, "")) < 0, static_cast<int32_t>(sut->getBase()->readAsync("", Variant(), none, "")) < 0);
}

TEST_F(ClientInternalTest, OneDrainSendsEveryWriteBeforeAnyReadAndKeepsOrder) {
  sut->enableBackgroundFun(true);
  std::atomic<int> answers{0};
  auto count = [&](DlResult, const Variant*) { ++answers; };
  ASSERT_EQ(sut->readAsync(sdo, readRequest(1), count, ""), DlResult(DL_OK));
  ASSERT_EQ(sut->writeAsync(sdo, writeRequest(2, {7}), count, ""), DlResult(DL_OK));
  ASSERT_EQ(sut->readAsync(sdo, readRequest(3), count, ""), DlResult(DL_OK));
  ASSERT_EQ(sut->writeAsync(sdo, writeRequest(4, {8}), count, ""), DlResult(DL_OK));
  // That nothing was sent cannot be polled for, so the test waits a moment to give a premature
  // request time to show up in the log.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(env.master().sdoLog().empty());  // nothing leaves before the drain
  sut->cycleInThreadNRT();
  ASSERT_TRUE(axprof_test::eventually([&] { return answers.load() == 4; }));
  // Queued were R1, W2, R3, W4. The drain sends the writes first and then the reads, and keeps the
  // order of the calls within each of the two groups.
  const std::vector<std::string> expected = {"W2", "W4", "R1", "R3"};
  EXPECT_EQ(env.master().sdoLog(), expected);
}

TEST_F(ClientInternalTest, ForwardedWriteCarriesTheValueAsItWasAtTheCall) {
  sut->enableBackgroundFun(true);
  std::atomic<int> answers{0};
  {
    Variant value = writeRequest(9, {1, 2, 3});
    ASSERT_EQ(sut->writeAsync(sdo, value, [&](DlResult, const Variant*) { ++answers; }, ""), DlResult(DL_OK));
    // Reassigning the variable must not reach the request already queued, and the closing brace
    // ends the variable's life before the drain. If the queue held a reference, the slave would
    // end up with four sixes instead of 1, 2, 3.
    value = writeRequest(9, {6, 6, 6, 6});
  }
  sut->cycleInThreadNRT();
  ASSERT_TRUE(axprof_test::eventually([&] { return answers.load() == 1; }));
  const std::vector<uint8_t> stored = env.master().slaves[SLAVE].sdo[std::make_pair(uint16_t{9}, uint8_t{0})];
  EXPECT_EQ(stored, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ClientInternalTest, FullRingRefusesAtOnceAndTheWaitingThousandGoOutInOrder) {
  sut->enableBackgroundFun(true);
  std::atomic<int> answers{0};
  bool refusedCalled = false;
  // Fills the queue to its limit: the requests 0 to 999 are accepted, and number 1000 is refused
  // in the call itself. The caller learns this from the return value, as the callback of the
  // refused request is not called, neither at once nor by the later drain.
  for (uint16_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(sut->readAsync(sdo, readRequest(i), [&](DlResult, const Variant*) { ++answers; }, ""), DlResult(DL_OK));
  }
  EXPECT_EQ(sut->readAsync(sdo, readRequest(1000), [&](DlResult, const Variant*) { refusedCalled = true; }, ""),
            DlResult(DL_RESOURCE_UNAVAILABLE));
  sut->cycleInThreadNRT();
  ASSERT_TRUE(axprof_test::eventually([&] { return answers.load() == 1000; }, 20000));
  const auto log = env.master().sdoLog();
  ASSERT_EQ(log.size(), 1000u);
  for (uint16_t i = 0; i < 1000; ++i) EXPECT_EQ(log[i], "R" + std::to_string(i));
  EXPECT_FALSE(refusedCalled);
}

TEST_F(ClientInternalTest, DestructionCallsNoWaitingCallback) {
  sut->enableBackgroundFun(true);
  std::atomic<int> called{0};
  sut->readAsync(sdo, readRequest(1), [&](DlResult, const Variant*) { ++called; }, "");
  sut->writeAsync(sdo, writeRequest(1, {1}), [&](DlResult, const Variant*) { ++called; }, "");
  // Destroys the wrapper with one read and one write still queued. Both must be dropped silently:
  // the callbacks capture the caller's variables, which may be gone by the time a late answer
  // arrives.
  sut.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(called.load(), 0);
  EXPECT_TRUE(env.master().sdoLog().empty());
}

TEST_F(ClientInternalTest, SwitchedOffDrainLeavesRequestsQueued) {
  sut->enableBackgroundFun(true);
  std::atomic<int> answers{0};
  sut->readAsync(sdo, readRequest(1), [&](DlResult, const Variant*) { ++answers; }, "");
  // Switching off does not flush or drop what waits. The drain that follows sends nothing, and the
  // read goes out after the switch is on again.
  sut->enableBackgroundFun(false);
  sut->cycleInThreadNRT();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(answers.load(), 0);
  sut->enableBackgroundFun(true);
  // Runs the function that is otherwise handed to the background thread; calling it here must
  // drain the queue just as cycleInThreadNRT does.
  sut->getBackgroundFun()();
  EXPECT_TRUE(axprof_test::eventually([&] { return answers.load() == 1; }));
}

namespace {
// A real client whose first asynchronous read is refused.
class RefusingFirstRead : public ClientInternal {
 public:
  using ClientInternal::ClientInternal;
  using ClientInternal::readAsync;
  DlResult readAsync(const std::string& address, const Variant& args, const ResponseCallback& callback,
                     const std::string& token) override {
    // exchange returns the old value and stores false in one step, so exactly one call sees true
    // and is refused. Later calls go on to the real client.
    if (refuse.exchange(false)) return DL_CLIENT_NOT_CONNECTED;
    return ClientInternal::readAsync(address, args, callback, token);
  }
  std::atomic<bool> refuse{true};
};
}  // namespace

TEST_F(ClientInternalTest, FailedForwardCallsBackWithTheErrorAndNoValueAndTheNextGoOn) {
  axprof_test::TraceCapture capture;
  ClientInternal wrapper(new RefusingFirstRead(env.createClient()));
  wrapper.enableBackgroundFun(true);
  std::mutex mutex;
  std::vector<std::pair<uint32_t, bool>> answers;
  for (uint16_t i = 0; i < 3; ++i) {
    wrapper.readAsync(sdo, readRequest(i), [&](DlResult r, const Variant* v) {
      // The lock is needed because the polling loop below reads the vector's size while callbacks
      // may still be adding to it.
      std::lock_guard<std::mutex> lock(mutex);
      answers.emplace_back(static_cast<uint32_t>(r), v == nullptr);
    }, "");
  }
  wrapper.cycleInThreadNRT();
  ASSERT_TRUE(axprof_test::eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return answers.size() == 3;
  }));
  // The read of index 0 is refused when it is forwarded, so its callback gets the error code and a
  // null value. The failure does not end the drain: the second answer carries result 0 and a
  // value.
  EXPECT_EQ(answers[0], std::make_pair(static_cast<uint32_t>(DlResult(DL_CLIENT_NOT_CONNECTED)), true));
  EXPECT_EQ(answers[1].first, 0u);
  EXPECT_FALSE(answers[1].second);
  EXPECT_EQ(capture.count("Datalayer readAsync error DL_CLIENT_NOT_CONNECTED at url " + sdo), 1u);
}

TEST(ClientInternalRefusal, WithoutClientAsyncRequestsAreInvalidHandle) {
  ClientInternal sut(nullptr);
  const comm::datalayer::IClient::ResponseCallback none;
  EXPECT_EQ(sut.readAsync("a", Variant(), none, ""), DlResult(DL_INVALID_HANDLE));
  EXPECT_EQ(sut.writeAsync("a", Variant(), none, ""), DlResult(DL_INVALID_HANDLE));
  Variant value;
  EXPECT_EQ(sut.readSync("a", &value, ""), DlResult(DL_INVALID_HANDLE));
  EXPECT_EQ(sut.browseSync("a", &value, ""), DlResult(DL_INVALID_HANDLE));
  EXPECT_FALSE(sut.isConnected());
  EXPECT_EQ(sut.getAuthToken(), "");
  // Switching on and draining must also work with a null client; the test passes this point if
  // nothing is dereferenced.
  sut.enableBackgroundFun(true);
  sut.cycleInThreadNRT();
}

TEST_F(ClientInternalTest, ManyProducersEachKeepTheirOrder) {
  sut->enableBackgroundFun(true);
  constexpr int PRODUCERS = 4;
  constexpr int PER_PRODUCER = 200;
  std::atomic<int> answers{0};
  std::atomic<bool> done{false};
  // Drains in a loop beside the producers. The extra cycle after the loop picks up requests queued
  // after the last pass had already looked; done is set after the producers are joined, so nothing
  // can be added after it.
  std::thread drainer([&] {
    while (!done.load()) sut->cycleInThreadNRT();
    sut->cycleInThreadNRT();
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < PRODUCERS; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < PER_PRODUCER; ++i) {
        // Packs producer and sequence number into one index. PER_PRODUCER must stay at or below
        // 256 for this to be reversible: producer 2 with i = 5 gives 517, and 517 / 256 is 2
        // again.
        const auto index = static_cast<uint16_t>(p * 256 + i);
        // A full queue refuses the request without calling its callback, so the producer tries
        // again until it is taken; otherwise the expected total of 800 answers would not be
        // reached.
        while (sut->readAsync(sdo, readRequest(index), [&](DlResult, const Variant*) { ++answers; }, "") ==
               DlResult(DL_RESOURCE_UNAVAILABLE)) {
          std::this_thread::yield();
        }
      }
    });
  }
  for (auto& t : producers) t.join();
  done.store(true);
  drainer.join();
  ASSERT_TRUE(axprof_test::eventually([&] { return answers.load() == PRODUCERS * PER_PRODUCER; }, 20000));
  std::map<int, int> last;
  for (const std::string& entry : env.master().sdoLog()) {
    const int index = std::stoi(entry.substr(1));
    const int producer = index / 256;
    if (last.count(producer) != 0) {
      // Indexes of one producer must rise strictly, which also catches a request sent twice. The
      // order between different producers is left open.
      EXPECT_GT(index, last[producer]);
    }
    last[producer] = index;
  }
}

TEST_F(ClientInternalTest, BackgroundThreadForwardsWhileBootingOrRunning) {
  StateMachine sm;
  // Puts the state machine into the configuration state before the thread starts, so that the
  // first request finds a thread that does not forward yet.
  sm.requestSwitchToState(STATE_CONFIGURATION);
  axprof_test::StateOnlyComponent component(&sm);
  BackgroundThread thread(&component);
  ASSERT_EQ(thread.appCallbackInNormalState(sut->getBackgroundFun()), APR_OK);
  sut->enableBackgroundFun(true);
  thread.setCycleTime(0.001);
  thread.init();
  std::atomic<int> answers{0};
  sut->readAsync(sdo, readRequest(3), [&](DlResult, const Variant*) { ++answers; }, "");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(answers.load(), 0);  // "Configuration": the thread sleeps, the request waits
  sm.requestSwitchToState(STATE_BOOTING);
  // The thread sleeps after the state change too, so it has to be woken to notice the new state.
  // The later switch to running needs no wakeup, as the thread is already cycling.
  thread.wakeup();
  EXPECT_TRUE(axprof_test::eventually([&] { return answers.load() == 1; }));
  sm.requestSwitchToState(STATE_RUNNING);
  sut->writeAsync(sdo, writeRequest(3, {4}), [&](DlResult, const Variant*) { ++answers; }, "");
  EXPECT_TRUE(axprof_test::eventually([&] { return answers.load() == 2; }));
  // Ends the thread while the counter is still alive: answers is declared after thread and would
  // therefore be destroyed before it.
  thread.deInit();
}
