/*
 * Checks the master's API under concurrent use: blocking calls from several threads, their
 * time-outs when no cycle runs, and the end of callbacks after unregistration. The pattern is a
 * cycler thread that runs the bus until an atomic flag stops it, while other threads make the
 * calls. Whoever waits on the bus must be finished before the cycler is stopped, and the cycler
 * must be joined before the bus goes out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bus_fixture.h"
#include "ecat_frame.h"

namespace {

TEST(Threads, BlockingCallsFromThreeThreadsWhileCyclesRun) {
  ecm_test::Bus bus(8, ecat_segment::makeCia402Segment(3));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  std::atomic<bool> stop{false};
  std::thread cycler([&] {
    while (!stop) {
      bus.cycle();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  // Each thread has a station of its own, so what it uploads must be what it just downloaded. The
  // values differ by thread and round (thread 2, round 5 writes 2005), so an answer delivered to
  // the wrong caller shows up.
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&, t] {
      uint16_t station = static_cast<uint16_t>(1001 + t);
      for (int i = 0; i < 20; ++i) {
        uint32_t v = static_cast<uint32_t>(t * 1000 + i);
        if (u32ECM_CoeSdoDownload(8, eECM_AddressType_STATION, station, 0x2000, 2, 0, &v, 4, 3000) != ECM_S_OK) ++failures;
        uint8_t buf[4];
        ECM_UINT32 len = 0;
        if (u32ECM_CoeSdoUpload(8, eECM_AddressType_STATION, station, 0x2000, 2, 0, buf, 4, &len, 3000) != ECM_S_OK ||
            ecat::rd32(buf) != v)
          ++failures;
        eECM_State s;
        // Its result does not matter; it adds a non-blocking call that competes with the transfers
        // and cycles.
        u32ECM_GetMasterState(8, &s);
      }
    });
  }
  // The callers are joined first because their transfers need the cycler; stopping it earlier
  // would make them time out.
  for (auto& c : callers) c.join();
  stop = true;
  cycler.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(Threads, BlockingCallWithoutCyclesTimesOut) {
  ecm_test::Bus bus(9, ecat_segment::makeCia402Segment(1));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ECM_UINT32 len = 0;
  // A steady clock, so that a change of the system time cannot distort the measured wait.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(u32ECM_CoeSdoUpload(9, eECM_AddressType_STATION, 1001, 0x1000, 0, 0, buf, 4, &len, 50), ECM_E_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(len, 0u);
  // After a time-out the caller's buffer still has its filler and the length is zero.
  EXPECT_EQ(buf[0], 0xEE);
  // time-out 0 does not wait at all
  EXPECT_EQ(u32ECM_CoeSdoUpload(9, eECM_AddressType_STATION, 1001, 0x1000, 0, 0, buf, 4, &len, 0), ECM_E_TIMEOUT);
  // a state request with a time-out and no cycle ends with the time-out code
  EXPECT_EQ(u32ECM_SetMasterState(9, eECM_State_SAFEOP, 30), ECM_E_TIMEOUT);
  // the timed-out transfer is dropped later; the bus goes on
  EXPECT_TRUE(bus.reach(eECM_State_OP));
}

// Once the unregistration has returned, the caller may free the context:
// no callback of the old provider or hook may still be under way or follow.
struct Callee {
  // Set by the test right after unregistration returns. The object itself stays alive for a while
  // longer, so that a late callback is counted instead of touching freed memory.
  std::atomic<bool> gone{false};
  std::atomic<int> calls{0};
  std::atomic<int> lateCalls{0};
  std::vector<uint8_t> image = std::vector<uint8_t>(64);
  void enter() {
    ++calls;
    std::this_thread::sleep_for(std::chrono::microseconds(300));  // widen the window
    // Checked after the sleep: a callback that began before the unregistration and is still
    // running when it returns finds the flag set here.
    if (gone) ++lateCalls;
  }
  static ECM_UINT32 request(void* ctx, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    auto* c = static_cast<Callee*>(ctx);
    c->enter();
    *p = c->image.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 release(void* ctx, ECM_UINT32, ECM_UINT32) {
    // Releases are checked for lateness but not counted as calls and not delayed.
    auto* c = static_cast<Callee*>(ctx);
    if (c->gone) ++c->lateCalls;
    return ECM_S_OK;
  }
  static ECM_UINT32 event(void* ctx, ECM_UINT32, eECM_MasterEventType, rECM_EVENT_CALLBACK_PARAMS*) {
    static_cast<Callee*>(ctx)->enter();
    return ECM_S_OK;
  }
};

TEST(Threads, NoCallbackRunsOnceItsUnregistrationHasReturned) {
  ecm_test::Bus bus(7, ecat_segment::makeCia402Segment(2));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  std::atomic<bool> stop{false};
  std::thread cycler([&] {
    while (!stop) bus.cycle();
  });
  int providerCalls = 0;
  int eventCalls = 0;
  // Each round uses new callees, and repeating it varies the moment at which unregistration meets
  // a running cycle.
  for (int round = 0; round < 20; ++round) {
    Callee provider;
    rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 r{};
    r.u32OutputImageSize = 64;
    r.u32InputImageSize = 64;
    r.pfOutputReadRequest = r.pfOutputWriteRequest = r.pfInputWriteRequest = &Callee::request;
    r.pfOutputReadRelease = r.pfOutputWriteRelease = r.pfInputWriteRelease = &Callee::release;
    ASSERT_EQ(u32ECM_RegisterProcessDataMemoryProviderEx1(7, &provider, &r), ECM_S_OK);
    Callee hook;
    ECM_HANDLE handle = 0;
    ASSERT_EQ(u32ECM_RegisterMasterEvents(7, &Callee::event, &hook, &handle), ECM_S_OK);
    // State changes raise events while the provider is called every cycle.
    u32ECM_SetMasterState(7, round % 2 == 0 ? eECM_State_SAFEOP : eECM_State_OP, 0);
    // Waits until the provider is in use, but for two seconds at most, so a provider that is not
    // called cannot hang the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (provider.calls < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Registering a null context with an empty record removes the provider.
    const rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 zero{};
    ASSERT_EQ(u32ECM_RegisterProcessDataMemoryProviderEx1(7, nullptr, &zero), ECM_S_OK);
    provider.gone = true;
    ASSERT_EQ(u32ECM_UnregisterMasterEvents(7, handle), ECM_S_OK);
    hook.gone = true;
    // Gives a late callback time to arrive and be counted before both objects leave scope.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(provider.lateCalls.load(), 0) << round;
    EXPECT_EQ(hook.lateCalls.load(), 0) << round;
    providerCalls += provider.calls;
    eventCalls += hook.calls;
  }
  stop = true;
  cycler.join();
  // Without any calls the zeros above would prove nothing.
  EXPECT_GT(providerCalls, 0);
  EXPECT_GT(eventCalls, 0);
}

TEST(Threads, ABlockingSlaveStateRequestWaitsForTheCycles) {
  auto desc = ecat_segment::makeCia402Segment(3);
  // The third slave refuses SAFEOP (code 4).
  desc.slaves[2].refuseState = 4;
  ecm_test::Bus bus(6, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  // No cycle runs: the request times out.
  EXPECT_EQ(u32ECM_SetSlaveState(6, eECM_AddressType_STATION, 1001, eECM_State_SAFEOP, 30), ECM_E_TIMEOUT);
  std::atomic<bool> stop{false};
  std::thread cycler([&] {
    while (!stop) {
      bus.cycle();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_EQ(u32ECM_SetSlaveState(6, eECM_AddressType_STATION, 1002, eECM_State_SAFEOP, 3000), ECM_S_OK);
  // The refusal must end the wait with an error of its own, not with the time-out.
  EXPECT_EQ(u32ECM_SetSlaveState(6, eECM_AddressType_STATION, 1003, eECM_State_SAFEOP, 3000), ECM_E_SLAVE_ERROR);
  EXPECT_EQ(u32ECM_SetSlaveState(6, eECM_AddressType_STATION, 1002, eECM_State_PREOP, 3000), ECM_S_OK);
  stop = true;
  cycler.join();
  ECM_UINT16 cur = 0, req = 0;
  ASSERT_EQ(u32ECM_GetSlaveState(6, eECM_AddressType_STATION, 1003, &cur, &req), ECM_S_OK);
  // 2 is PREOP: the refusing slave has stayed where it was.
  EXPECT_EQ(cur, 2u);
}

}  // namespace
