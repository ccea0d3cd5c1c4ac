#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <future>
#include <vector>

#include "bus_fixture.h"
#include "ecat_frame.h"

namespace {

using ecm_test::Bus;

struct EventLog {
  std::vector<std::pair<eECM_MasterEventType, std::vector<uint32_t>>> events;
  static ECM_UINT32 hook(void* ctx, ECM_UINT32, eECM_MasterEventType type, rECM_EVENT_CALLBACK_PARAMS* p) {
    auto* self = static_cast<EventLog*>(ctx);
    std::vector<uint32_t> words;
    if (p && p->pvData)
      for (size_t i = 0; i + 4 <= p->u32DataSize; i += 4) words.push_back(ecat::rd32(static_cast<uint8_t*>(p->pvData) + i));
    self->events.push_back({type, words});
    return ECM_S_OK;
  }
  size_t count(eECM_MasterEventType t) const {
    size_t n = 0;
    for (auto& e : events) n += e.first == t;
    return n;
  }
};

TEST(MasterCreate, FailuresAreNeverSuccess) {
  auto init = ecm_test::initParams();
  auto link = ecm_test::socketParams("nowhere", "LinkDown");
  ASSERT_EQ(u32ECM_CreateMaster(3, &init, sizeof init, &link, sizeof link), ECM_S_OK);
  EXPECT_EQ(u32ECM_CreateMaster(3, &init, sizeof init, &link, sizeof link), ECM_E_MASTER_EXISTS);
  EXPECT_EQ(u32ECM_CreateMaster(10, &init, sizeof init, &link, sizeof link), ECM_E_INVALID_PARAMETER);
  EXPECT_EQ(u32ECM_CreateMaster(4, &init, 66, &link, sizeof link), ECM_E_INVALID_SIZE);
  EXPECT_EQ(u32ECM_CreateMaster(4, &init, sizeof init, &link, 100), ECM_E_INVALID_SIZE);
  EXPECT_EQ(u32ECM_CreateMaster(4, nullptr, sizeof init, &link, sizeof link), ECM_E_NULL_POINTER);
  auto unknown = ecm_test::socketParams("nowhere", "NoSuchLayer");
  EXPECT_EQ(u32ECM_CreateMaster(4, &init, sizeof init, &unknown, sizeof unknown), ECM_E_LINK_LAYER);
  eECM_State s;
  EXPECT_EQ(u32ECM_GetMasterState(4, &s), ECM_E_NO_MASTER);
  EXPECT_EQ(u32ECM_GetMasterState(77, &s), ECM_E_NO_MASTER);
  EXPECT_EQ(u32ECM_GetMasterState(3, nullptr), ECM_E_NULL_POINTER);
  // the stand-in's own "LinkDown" layer: link always down, nothing sent
  ECM_UINT32 status = 0;
  ASSERT_EQ(u32ECM_GetMasterStatus(3, &status), ECM_S_OK);
  EXPECT_TRUE(status & ECM_STATUS_LINK_DOWN);
  ECM_UINT32 frames = 7;
  EXPECT_EQ(u32ECM_SendAllCyclicFrames(3, &frames), ECM_S_OK);
  EXPECT_EQ(frames, 0u);
  EXPECT_EQ(u32ECM_SetMasterState(3, eECM_State_BOOTSTRAP, 0), ECM_E_STATE_REFUSED);
  EXPECT_EQ(u32ECM_SetMasterState(3, eECM_State_OP, 0), ECM_E_NOT_CONFIGURED);
  EXPECT_EQ(u32ECM_DeleteMaster(3), ECM_S_OK);
  EXPECT_EQ(u32ECM_DeleteMaster(3), ECM_E_NO_MASTER);
}

TEST(MasterState, SixteenDrivesGoToOpAndBackWithEvents) {
  Bus bus(0, ecat_segment::makeCia402Segment(16));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  EventLog log;
  ECM_HANDLE h = 0;
  ASSERT_EQ(u32ECM_RegisterMasterEvents(0, &EventLog::hook, &log, &h), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(bus.segment().alStatus(i), 8) << i;
  ASSERT_EQ(log.count(eECM_MasterEvent_STATE_CHANGED), 3u);  // PREOP, SAFEOP, OP
  EXPECT_EQ(log.events.back().second, (std::vector<uint32_t>{4, 8}));
  eECM_State cur, req;
  ASSERT_EQ(u32ECM_GetMasterStateEx1(0, &cur, &req), ECM_S_OK);
  EXPECT_EQ(cur, eECM_State_OP);
  EXPECT_EQ(req, eECM_State_OP);
  bus.cycleUntil([] { return false; }, 5);
  ECM_UINT32 connected = 0, status = 0;
  u32ECM_GetNumConnectedSlaves(0, &connected);
  EXPECT_EQ(connected, 16u);
  u32ECM_GetMasterStatus(0, &status);
  EXPECT_EQ(status, 0u);
  ASSERT_TRUE(bus.reach(eECM_State_INIT));
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(bus.segment().alStatus(i), 1) << i;
  EXPECT_EQ(log.events.back().second, (std::vector<uint32_t>{8, 1}));
  EXPECT_EQ(u32ECM_UnregisterMasterEvents(0, h), ECM_S_OK);
  EXPECT_EQ(u32ECM_UnregisterMasterEvents(0, h), ECM_E_INVALID_HANDLE);
}

TEST(MasterState, ASlaveThatRefusesSafeopIsReported) {
  auto desc = ecat_segment::makeCia402Segment(3);
  desc.slaves[1].refuseState = 4;
  Bus bus(1, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  EventLog log;
  ECM_HANDLE h = 0;
  u32ECM_RegisterMasterEvents(1, &EventLog::hook, &log, &h);
  ASSERT_EQ(u32ECM_SetMasterState(1, eECM_State_OP, 0), ECM_S_OK);
  ECM_UINT32 status = 0;
  ASSERT_TRUE(bus.cycleUntil([&] {
    u32ECM_GetMasterStatus(1, &status);
    return (status & ECM_STATUS_STATE_ERROR) != 0;
  }));
  eECM_State cur, req;
  u32ECM_GetMasterStateEx1(1, &cur, &req);
  EXPECT_EQ(cur, eECM_State_PREOP);
  EXPECT_EQ(req, eECM_State_OP);
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.back().second, (std::vector<uint32_t>{8, 2}));  // requested OP, stays PREOP
  bus.cycleUntil([] { return false; }, 5);
  ECM_UINT32 slaveStatus = 0;
  ASSERT_EQ(u32ECM_GetSlaveStatus(1, eECM_AddressType_POSITION, 0xFFFF, &slaveStatus), ECM_S_OK);
  EXPECT_EQ(slaveStatus >> 16, 0x001Du);  // the slave's AL status code
  // the master does not retry on its own; no further state event comes
  size_t before = log.events.size();
  bus.cycleUntil([] { return false; }, 20);
  EXPECT_EQ(log.events.size(), before);
}

uint16_t slaveState(uint32_t number, uint16_t station, uint16_t* requested = nullptr) {
  ECM_UINT16 cur = 0, req = 0;
  EXPECT_EQ(u32ECM_GetSlaveState(number, eECM_AddressType_STATION, station, &cur, &req), ECM_S_OK);
  if (requested != nullptr) *requested = req;
  return cur;
}

TEST(SlaveState, OneSlaveChangesItsStateAloneAndComesBack) {
  Bus bus(5, ecat_segment::makeCia402Segment(3));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  struct Step {
    eECM_State target;
    uint16_t state;
  };
  // Up, down and down to INIT, then up again through the slave's own init
  // commands (its mailbox works again afterwards).
  for (const Step& step : {Step{eECM_State_SAFEOP, 4}, Step{eECM_State_OP, 8}, Step{eECM_State_PREOP, 2},
                           Step{eECM_State_INIT, 1}, Step{eECM_State_SAFEOP, 4}, Step{eECM_State_PREOP, 2}}) {
    ASSERT_EQ(u32ECM_SetSlaveState(5, eECM_AddressType_STATION, 1002, step.target, 0), ECM_S_OK);
    uint16_t requested = 0;
    slaveState(5, 1002, &requested);
    EXPECT_EQ(requested, step.state);
    EXPECT_TRUE(bus.cycleUntil([&] { return slaveState(5, 1002) == step.state; })) << step.state;
    EXPECT_EQ(slaveState(5, 1001), 2u);  // the others stay
    EXPECT_EQ(slaveState(5, 1003), 2u);
    EXPECT_EQ(bus.state(), eECM_State_PREOP);
  }
  uint8_t buf[2] = {};
  ECM_UINT32 len = 0;
  std::atomic<bool> stop{false};
  std::thread cycler([&] {
    while (!stop) bus.cycle();
  });
  EXPECT_EQ(u32ECM_CoeSdoUpload(5, eECM_AddressType_STATION, 1002, 0x6041, 0, 0, buf, 2, &len, 2000), ECM_S_OK);
  stop = true;
  cycler.join();
  EXPECT_EQ(len, 2u);

  // A transition of the master sets every slave.
  ASSERT_EQ(u32ECM_SetSlaveState(5, eECM_AddressType_STATION, 1002, eECM_State_SAFEOP, 0), ECM_S_OK);
  ASSERT_TRUE(bus.cycleUntil([&] { return slaveState(5, 1002) == 4; }));
  ASSERT_TRUE(bus.reach(eECM_State_INIT));
  for (uint16_t station : {1001, 1002, 1003}) EXPECT_EQ(slaveState(5, station), 1u) << station;

  struct Refused {
    eECM_AddressType type;
    uint16_t address;
    eECM_State state;
    uint32_t code;
  };
  for (const Refused& r : {Refused{eECM_AddressType_STATION, 4711, eECM_State_PREOP, ECM_E_UNKNOWN_SLAVE},
                           Refused{eECM_AddressType_STATION, 1001, eECM_State_BOOTSTRAP, ECM_E_STATE_REFUSED},
                           Refused{eECM_AddressType_STATION, 1001, static_cast<eECM_State>(5), ECM_E_STATE_REFUSED},
                           Refused{static_cast<eECM_AddressType>(7), 1001, eECM_State_PREOP, ECM_E_INVALID_PARAMETER}})
    EXPECT_EQ(u32ECM_SetSlaveState(5, r.type, r.address, r.state, 0), r.code) << r.address << " " << r.state;
  EXPECT_EQ(u32ECM_SetSlaveState(6, eECM_AddressType_STATION, 1001, eECM_State_PREOP, 0), ECM_E_NO_MASTER);
}

std::vector<uint8_t> portEntry(const rECM_SLAVE_STATISTICS& s, int port) {
  const auto* p = reinterpret_cast<const uint8_t*>(&s.au32PortEntries[port]);
  return {p, p + 4};
}

TEST(SlaveStatistics, ErrorCountersAreCollectedWhenForcedOrPeriodicAndReset) {
  Bus bus(4, ecat_segment::makeCia402Segment(3));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  bus.segment().addPortErrors(1, 0, 3, 2, 1, 0);
  bus.segment().addPortErrors(1, 1, 0, 0, 0, 5);
  bus.segment().addPortErrors(1, 1, 200, 0, 0, 0);
  bus.segment().addPortErrors(1, 1, 200, 0, 0, 0);  // the controller's counters stop at 255
  auto stats = [](uint16_t station) {
    rECM_SLAVE_STATISTICS s;
    std::memset(&s, 0xEE, sizeof s);
    EXPECT_EQ(u32ECM_GetSlaveStatisticsEx1(4, eECM_AddressType_STATION, station, &s), ECM_S_OK);
    return s;
  };
  EXPECT_EQ(stats(1002).u16CounterWord, 0u);  // nothing collected yet
  EXPECT_EQ(portEntry(stats(1002), 0), (std::vector<uint8_t>{0, 0, 0, 0}));

  ASSERT_EQ(u32ECM_ForceSlaveStatisticsCollection(4, 0), ECM_S_OK);
  ASSERT_TRUE(bus.cycleUntil([&] { return stats(1002).u16CounterWord == 1; }));
  const auto s = stats(1002);
  EXPECT_EQ(portEntry(s, 0), (std::vector<uint8_t>{3, 2, 1, 0}));
  EXPECT_EQ(portEntry(s, 1), (std::vector<uint8_t>{255, 0, 0, 5}));
  EXPECT_EQ(portEntry(s, 2), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(portEntry(stats(1001), 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  bus.cycleUntil([] { return false; }, 20);
  EXPECT_EQ(stats(1002).u16CounterWord, 1u);  // once per forced collection

  // A reset clears the controllers' counters too: collected again, zeros.
  ASSERT_EQ(u32ECM_ResetSlaveStatistics(4), ECM_S_OK);
  EXPECT_EQ(stats(1002).u16CounterWord, 0u);
  bus.cycleUntil([] { return false; }, 5);
  ASSERT_EQ(u32ECM_ForceSlaveStatisticsCollection(4, 0), ECM_S_OK);
  ASSERT_TRUE(bus.cycleUntil([&] { return stats(1002).u16CounterWord == 1; }));
  EXPECT_EQ(portEntry(stats(1002), 1), (std::vector<uint8_t>{0, 0, 0, 0}));

  // With a period the counters follow by themselves.
  ASSERT_EQ(u32ECM_SetSlaveStatisticsPeriod(4, 1), ECM_S_OK);
  bus.segment().addPortErrors(2, 3, 0, 7, 0, 0);
  EXPECT_TRUE(bus.cycleUntil([&] {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    return portEntry(stats(1003), 3) == std::vector<uint8_t>{0, 7, 0, 0} && stats(1003).u16CounterWord >= 2;
  }));

  rECM_SLAVE_STATISTICS untouched;
  std::memset(&untouched, 0xEE, sizeof untouched);
  EXPECT_EQ(u32ECM_GetSlaveStatisticsEx1(4, eECM_AddressType_STATION, 4711, &untouched), ECM_E_UNKNOWN_SLAVE);
  EXPECT_EQ(untouched.u16CounterWord, 0xEEEEu);
  EXPECT_EQ(u32ECM_GetSlaveStatisticsEx1(4, eECM_AddressType_STATION, 1001, nullptr), ECM_E_NULL_POINTER);
}

TEST(DistributedClocks, DcSlavesConfiguredAndFollowedOnline) {
  auto desc = ecat_segment::makeCia402Segment(3);
  desc.slaves[1].dc = true;
  desc.slaves[1].dcShiftNs = 250000;
  desc.slaves[2].dc = true;
  Bus bus(3, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  rECM_SLAVE_CONFIG_INFO config{};
  ASSERT_EQ(u32ECM_GetSlaveConfigInfo(3, eECM_AddressType_STATION, 1002, &config), ECM_S_OK);
  EXPECT_EQ(config.abyFlags272[2], 1);
  EXPECT_EQ(config.abyFlags272[6], 1);
  EXPECT_EQ(config.u32DcCycleTime0, desc.cycleTimeUs * 1000u);
  EXPECT_EQ(config.u32DcSync0ShiftTime, 250000u);
  ASSERT_EQ(u32ECM_GetSlaveConfigInfo(3, eECM_AddressType_STATION, 1001, &config), ECM_S_OK);
  EXPECT_EQ(config.abyFlags272[2], 0);
  EXPECT_EQ(config.u32DcCycleTime0, 0u);

  ASSERT_TRUE(bus.reach(eECM_State_OP));
  auto online = [](uint16_t station) {
    rECM_SLAVE_ONLINE_INFO o{};
    EXPECT_EQ(u32ECM_GetSlaveOnlineInfo(3, eECM_AddressType_STATION, station, &o), ECM_S_OK);
    return o;
  };
  // Sync0 is activated by the init commands of SAFEOP to OP and read back.
  ASSERT_TRUE(bus.cycleUntil([&] {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return online(1002).abyFlags76[1] == 1 && online(1003).abyFlags76[1] == 1;
  }));
  const auto drive = online(1002);
  EXPECT_EQ(drive.abyFlags76[0], 1);
  EXPECT_EQ(drive.abyFlags76[2], 1);  // the first DC slave is the reference clock
  EXPECT_NE(drive.u32DcValue0, 0u);
  EXPECT_EQ(online(1003).abyFlags76[2], 0);
  const auto plain = online(1001);
  EXPECT_EQ(plain.abyFlags76[0] + plain.abyFlags76[1] + plain.abyFlags76[2], 0);
  EXPECT_EQ(plain.u32DcValue0, 0u);
  ECM_UINT32 dcSlaves = 0;
  ASSERT_EQ(u32ECM_GetNumConnectedDcSlaves(3, &dcSlaves), ECM_S_OK);
  EXPECT_EQ(dcSlaves, 2u);
  // An unplugged DC slave is no longer counted.
  bus.segment().setPresent(2, false);
  EXPECT_TRUE(bus.cycleUntil([&] {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    u32ECM_GetNumConnectedDcSlaves(3, &dcSlaves);
    return dcSlaves == 1;
  }));
}

TEST(Eeprom, TheSlavesImageThroughItsEepromInterface) {
  auto desc = ecat_segment::makeCia402Segment(2);
  Bus bus(2, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  auto run = [&](auto call) {
    auto f = std::async(std::launch::async, call);
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) bus.cycle();
    return f.get();
  };
  std::vector<ECM_UINT16> words(64, 0xEEEE);
  ECM_UINT32 got = 0;
  ASSERT_EQ(run([&] { return u32ECM_ReadSlaveEeprom(2, eECM_AddressType_STATION, 1002, 0, words.data(), 64, &got, 2000); }),
            ECM_S_OK);
  ASSERT_EQ(got, 64u);
  const auto& s = desc.slaves[1];
  EXPECT_EQ(words[8] | uint32_t(words[9]) << 16, s.vendorId);
  EXPECT_EQ(words[10] | uint32_t(words[11]) << 16, s.productCode);
  EXPECT_EQ(words[0x18], s.mbxOutStart);
  EXPECT_EQ(words[0x19], s.mbxOutSize);
  EXPECT_EQ(words[0x1C], s.protocols);
  EXPECT_EQ(words[0x3E], 15u);  // 2 KiB
  uint8_t crc = 0xFF;  // the header's CRC over its first 14 bytes
  for (int k = 0; k < 14; ++k) {
    crc ^= static_cast<uint8_t>(words[k / 2] >> (8 * (k % 2)));
    for (int b = 0; b < 8; ++b) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  EXPECT_EQ(words[7] & 0xFF, crc);

  const ECM_UINT16 written[3] = {0x1234, 0xABCD, 0x0F0F};
  ASSERT_EQ(run([&] { return u32ECM_WriteSlaveEeprom(2, eECM_AddressType_STATION, 1002, 0x200, written, 3, 2000); }),
            ECM_S_OK);
  std::vector<ECM_UINT16> back(3, 0);
  ASSERT_EQ(run([&] { return u32ECM_ReadSlaveEeprom(2, eECM_AddressType_STATION, 1002, 0x200, back.data(), 3, &got, 2000); }),
            ECM_S_OK);
  EXPECT_EQ(back, (std::vector<ECM_UINT16>{0x1234, 0xABCD, 0x0F0F}));
  // The end of the EEPROM bounds reads and writes; nothing is touched on failure.
  std::vector<ECM_UINT16> tail(8, 0xEEEE);
  ASSERT_EQ(run([&] { return u32ECM_ReadSlaveEeprom(2, eECM_AddressType_STATION, 1002, 1022, tail.data(), 8, &got, 2000); }),
            ECM_S_OK);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(tail[2], 0xEEEE);
  EXPECT_EQ(run([&] { return u32ECM_WriteSlaveEeprom(2, eECM_AddressType_STATION, 1002, 1023, written, 2, 2000); }),
            ECM_E_INVALID_SIZE);
  EXPECT_EQ(run([&] { return u32ECM_ReadSlaveEeprom(2, eECM_AddressType_STATION, 1002, 1024, tail.data(), 1, &got, 2000); }),
            ECM_E_INVALID_PARAMETER);
  EXPECT_EQ(u32ECM_ReadSlaveEeprom(2, eECM_AddressType_STATION, 4711, 0, tail.data(), 1, &got, 2000),
            ECM_E_UNKNOWN_SLAVE);
  // No cycle runs: the time-out ends it.
  std::vector<ECM_UINT16> untouched(4, 0xEEEE);
  got = 99;
  EXPECT_EQ(u32ECM_ReadSlaveEeprom(2, eECM_AddressType_STATION, 1001, 0, untouched.data(), 4, &got, 30), ECM_E_TIMEOUT);
  EXPECT_EQ(untouched[0], 0xEEEE);
  EXPECT_EQ(got, 99u);
  // An unplugged slave does not answer.
  bus.segment().setPresent(0, false);
  EXPECT_EQ(run([&] { return u32ECM_ReadSlaveEeprom(2, eECM_AddressType_STATION, 1001, 0, untouched.data(), 4, &got, 500); }),
            ECM_E_UNKNOWN_SLAVE);
}

TEST(MasterState, UnpluggedSlaveDropsTheWorkingCounter) {
  Bus bus(2, ecat_segment::makeCia402Segment(4));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  EventLog log;
  ECM_HANDLE h = 0;
  u32ECM_RegisterMasterEvents(2, &EventLog::hook, &log, &h);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  bus.cycleUntil([] { return false; }, 5);
  rECM_FRAME_STATISTICS before{};
  u32ECM_GetFrameStatistics(2, &before);
  EXPECT_EQ(before.u32WkcErrors, 0u);
  bus.segment().setPresent(3, false);
  bus.cycleUntil([] { return false; }, 5);
  rECM_FRAME_STATISTICS after{};
  u32ECM_GetFrameStatistics(2, &after);
  EXPECT_GE(after.u32WkcErrors, 4u);
  ECM_UINT32 status = 0, connected = 0, topo = 0, detail = 0;
  u32ECM_GetMasterStatus(2, &status);
  EXPECT_TRUE(status & ECM_STATUS_WKC_ERROR);
  EXPECT_TRUE(status & ECM_STATUS_SLAVE_MISSING);
  u32ECM_GetNumConnectedSlaves(2, &connected);
  EXPECT_EQ(connected, 3u);
  u32ECM_GetTopologyStatus(2, &topo, &detail);
  EXPECT_EQ(topo, 1u);
  EXPECT_EQ(log.count(eECM_MasterEvent_WKC_ERROR), 1u);
  EXPECT_EQ(log.count(eECM_MasterEvent_SLAVE_MISSING), 1u);
  // the diagnosis image marks the process-data commands
  ECM_UINT8* image = nullptr;
  ASSERT_EQ(u32ECM_GetDiagnosisImagePtr(2, &image), ECM_S_OK);
  rECM_MSU_INFO unit{};
  ASSERT_EQ(u32ECM_GetMasterSyncUnitInfo(2, 0, &unit), ECM_S_OK);
  EXPECT_TRUE(image[unit.u16InWkcStateBit / 8] & (1u << (unit.u16InWkcStateBit % 8)));
  EXPECT_TRUE(image[unit.u16OutWkcStateBit / 8] & (1u << (unit.u16OutWkcStateBit % 8)));
  bus.segment().setPresent(3, true);
  bus.cycleUntil([] { return false; }, 5);
  u32ECM_GetMasterStatus(2, &status);
  EXPECT_FALSE(status & ECM_STATUS_WKC_ERROR);
  EXPECT_FALSE(image[unit.u16InWkcStateBit / 8] & (1u << (unit.u16InWkcStateBit % 8)));
}

// A toy provider: counts the calls, serves two images, can fail or hand out null.
struct Provider {
  std::vector<uint8_t> out, in;
  int outRequests = 0, outReleases = 0, inRequests = 0, inReleases = 0;
  bool failInput = false, nullInput = false;
  static ECM_UINT32 outReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    auto* s = static_cast<Provider*>(c);
    ++s->outRequests;
    *p = s->out.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 outRel(void* c, ECM_UINT32, ECM_UINT32) {
    ++static_cast<Provider*>(c)->outReleases;
    return ECM_S_OK;
  }
  static ECM_UINT32 inReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    auto* s = static_cast<Provider*>(c);
    ++s->inRequests;
    if (s->failInput) return ECM_E_FAILED;
    *p = s->nullInput ? nullptr : s->in.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 inRel(void* c, ECM_UINT32, ECM_UINT32) {
    ++static_cast<Provider*>(c)->inReleases;
    return ECM_S_OK;
  }
  rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 record() {
    rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 r{};
    r.u32OutputImageSize = static_cast<uint32_t>(out.size());
    r.u32InputImageSize = static_cast<uint32_t>(in.size());
    r.pfOutputReadRequest = &outReq;
    r.pfOutputReadRelease = &outRel;
    r.pfOutputWriteRequest = &outReq;
    r.pfOutputWriteRelease = &outRel;
    r.pfInputWriteRequest = &inReq;
    r.pfInputWriteRelease = &inRel;
    return r;
  }
};

// outputs of drive k at 11 k, inputs at 15 k (see the generated layout)
void setOutputs(std::vector<uint8_t>& out, size_t k, uint16_t cw, int32_t target, int8_t mode) {
  ecat::wr16(&out[11 * k], cw);
  ecat::wr32(&out[11 * k + 2], static_cast<uint32_t>(target));
  out[11 * k + 10] = static_cast<uint8_t>(mode);
}
uint16_t statusword(const std::vector<uint8_t>& in, size_t k) { return ecat::rd16(&in[15 * k]); }
int32_t position(const std::vector<uint8_t>& in, size_t k) { return static_cast<int32_t>(ecat::rd32(&in[15 * k + 2])); }

TEST(ProcessData, ProviderImagesOncePerCycleAndNullSafe) {
  Bus bus(3, ecat_segment::makeCia402Segment(2));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ECM_UINT32 outSize = 0, inSize = 0;
  ASSERT_EQ(u32ECM_GetProcessDataSize(3, &outSize, &inSize), ECM_S_OK);
  ASSERT_EQ(outSize, 22u);
  ASSERT_EQ(inSize, 30u);
  Provider p;
  p.out.assign(outSize, 0);
  p.in.assign(inSize, 0);
  auto rec = p.record();
  ASSERT_EQ(u32ECM_RegisterProcessDataMemoryProviderEx1(3, &p, &rec), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  int cyclesBefore = p.outRequests;
  for (int i = 0; i < 10; ++i) bus.cycle();
  EXPECT_EQ(p.outRequests - cyclesBefore, 10);
  EXPECT_EQ(p.outRequests, p.outReleases);
  EXPECT_EQ(p.inRequests, p.inReleases);
  EXPECT_GE(p.inRequests, 10);
  EXPECT_EQ(statusword(p.in, 0) & 0x006F, 0x0040);  // switch on disabled
  // a failing input request skips the copy and its release
  p.failInput = true;
  std::fill(p.in.begin(), p.in.end(), 0xAA);
  int releases = p.inReleases;
  for (int i = 0; i < 3; ++i) bus.cycle();
  EXPECT_EQ(p.inReleases, releases);
  EXPECT_EQ(p.in[0], 0xAA);
  // a null image pointer is never written through
  p.failInput = false;
  p.nullInput = true;
  for (int i = 0; i < 3; ++i) bus.cycle();
  EXPECT_EQ(p.inReleases, releases + 3);
  // unregistering with a null context and a zeroed record
  rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 zero{};
  ASSERT_EQ(u32ECM_RegisterProcessDataMemoryProviderEx1(3, nullptr, &zero), ECM_S_OK);
  int requests = p.outRequests;
  for (int i = 0; i < 3; ++i) bus.cycle();
  EXPECT_EQ(p.outRequests, requests);
}

TEST(ProcessData, CspDriveFollowsARampWithinItsWindow) {
  Bus bus(4, ecat_segment::makeCia402Segment(2));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  Provider p;
  p.out.assign(22, 0);
  p.in.assign(30, 0);
  auto rec = p.record();
  ASSERT_EQ(u32ECM_RegisterProcessDataMemoryProviderEx1(4, &p, &rec), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  const uint16_t sequence[] = {0x0006, 0x0007, 0x000F};
  for (uint16_t cw : sequence) {
    setOutputs(p.out, 1, cw, 0, 8);
    for (int i = 0; i < 3; ++i) bus.cycle();
  }
  ASSERT_EQ(statusword(p.in, 1) & 0x006F, 0x0027) << std::hex << statusword(p.in, 1);  // operation enabled
  int32_t target = 0;
  int32_t worst = 0;
  for (int i = 0; i < 500; ++i) {
    target += 50;  // 50 counts per 1 ms cycle
    setOutputs(p.out, 1, 0x000F, target, 8);
    bus.cycle();
    if (i > 20) worst = std::max(worst, std::abs(target - position(p.in, 1) - 100));  // inputs lag two cycles
    EXPECT_FALSE(statusword(p.in, 1) & 0x2000) << "following error at cycle " << i;
  }
  EXPECT_LT(worst, 200);
  int64_t actual = 0;
  ASSERT_TRUE(bus.segment().driveValue(1, 0x6064, 0, actual));
  EXPECT_NEAR(static_cast<double>(actual), target, 200);
  // drive 0 got no commands and stays where it was
  EXPECT_EQ(position(p.in, 0), 0);
}

TEST(MasterInfo, SlaveRecordsAndUnknownAddresses) {
  Bus bus(5, ecat_segment::makeCia402Segment(3));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  rECM_SLAVE_CONFIG_INFO info{};
  ASSERT_EQ(u32ECM_GetSlaveConfigInfo(5, eECM_AddressType_POSITION, 0xFFFE, &info), ECM_S_OK);
  EXPECT_EQ(info.u16StationAddress, 1003);
  EXPECT_STREQ(info.szName, "Drive3");
  EXPECT_EQ(info.rIdentity.u32ProductCode, 0x402u);
  EXPECT_EQ(info.u32MailboxProtocols, ECM_MBX_PROTOCOL_COE);
  EXPECT_EQ(info.rMbxIn.u32Size, 128u);
  rECM_SLAVE_CONFIG_INFO untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  rECM_SLAVE_CONFIG_INFO copy = untouched;
  EXPECT_EQ(u32ECM_GetSlaveConfigInfo(5, eECM_AddressType_STATION, 999, &untouched), ECM_E_UNKNOWN_SLAVE);
  EXPECT_EQ(0, std::memcmp(&untouched, &copy, sizeof copy));
  EXPECT_EQ(u32ECM_GetSlaveConfigInfo(5, static_cast<eECM_AddressType>(7), 1001, &info), ECM_E_INVALID_PARAMETER);
  ECM_UINT32 count = 0;
  ASSERT_EQ(u32ECM_GetNumberOfVariables(5, eECM_AddressType_STATION, 1002, ECM_DIRECTION_INPUT, &count), ECM_S_OK);
  EXPECT_EQ(count, 5u);
  std::vector<rECM_VARIABLE_INFO> vars(5);
  ECM_UINT32 got = 0;
  EXPECT_EQ(u32ECM_GetVariableInfos(5, eECM_AddressType_STATION, 1002, ECM_DIRECTION_INPUT, vars.data(), 4, &got),
            ECM_E_BUFFER_TOO_SMALL);
  ASSERT_EQ(u32ECM_GetVariableInfos(5, eECM_AddressType_STATION, 1002, ECM_DIRECTION_INPUT, vars.data(), 5, &got),
            ECM_S_OK);
  EXPECT_STREQ(vars[1].szName, "Drive2.Position actual value");
  EXPECT_EQ(vars[1].u32BitOffset, 15u * 8 + 16);
  // The types of the network information file as CoE data types.
  const uint16_t types[] = {6, 4, 4, 2, 4};  // UINT, DINT, DINT, SINT, DINT
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(vars[k].u16DataType, types[k]) << vars[k].szName;
  ECM_UINT32 v = 0x12345678, back = 0, len = 0;
  ASSERT_EQ(u32ECM_SetMasterChecksum(5, 2, &v, 4), ECM_S_OK);
  EXPECT_EQ(u32ECM_SetMasterChecksum(5, 3, &v, 4), ECM_E_INVALID_PARAMETER);
  EXPECT_EQ(u32ECM_SetMasterChecksum(5, 1, &v, 2), ECM_E_INVALID_SIZE);
  ASSERT_EQ(u32ECM_GetMasterChecksum(5, 2, &back, 4, &len), ECM_S_OK);
  EXPECT_EQ(back, v);
  ECM_UINT64 t = 0;
  ASSERT_EQ(u32ECM_GetSystemTime(5, &t), ECM_S_OK);
  EXPECT_GT(t, 26ull * 365 * 24 * 3600 * 1000000000ull);  // after 2026 in ns since 2000
}

TEST(MasterInfo, RegistersThroughFrames) {
  Bus bus(6, ecat_segment::makeCia402Segment(2));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  // a blocking call needs the cycle: with no cycle it times out
  uint8_t buf[2] = {0, 0};
  ECM_UINT32 n = 0;
  EXPECT_EQ(u32ECM_ReadSlaveRegister(6, eECM_AddressType_STATION, 1002, 0x0010, buf, 2, &n, 20), ECM_E_TIMEOUT);
  EXPECT_EQ(u32ECM_ReadSlaveRegister(6, eECM_AddressType_STATION, 1002, 0x0010, buf, 2, &n, 0), ECM_E_TIMEOUT);
  EXPECT_EQ(n, 0u);
}

}  // namespace
