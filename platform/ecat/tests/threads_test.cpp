#include <gtest/gtest.h>

#include <atomic>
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
        u32ECM_GetMasterState(8, &s);
      }
    });
  }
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
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(u32ECM_CoeSdoUpload(9, eECM_AddressType_STATION, 1001, 0x1000, 0, 0, buf, 4, &len, 50), ECM_E_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(buf[0], 0xEE);
  // time-out 0 does not wait at all
  EXPECT_EQ(u32ECM_CoeSdoUpload(9, eECM_AddressType_STATION, 1001, 0x1000, 0, 0, buf, 4, &len, 0), ECM_E_TIMEOUT);
  // a state request with a time-out and no cycle ends with the time-out code
  EXPECT_EQ(u32ECM_SetMasterState(9, eECM_State_SAFEOP, 30), ECM_E_TIMEOUT);
  // the timed-out transfer is dropped later; the bus goes on
  EXPECT_TRUE(bus.reach(eECM_State_OP));
}

}  // namespace
