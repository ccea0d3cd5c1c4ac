/*
 * Exercises the mailbox services of the master (CoE, VoE, FoE, AoE and EoE) against simulated
 * slaves. A mailbox transfer moves only when cycles run, so blocking calls go to a second thread
 * while the test thread drives the bus, and asynchronous requests are polled between cycles. Calls
 * made directly, without cycles, are those that must be answered from the configuration or a
 * queue, or be refused up front. Most tests bring their bus to PREOP first, where mailboxes
 * already work and no process data is needed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <numeric>
#include <vector>

#include "bus_fixture.h"
#include "ecat_frame.h"

namespace {

using ecm_test::Bus;

// Runs a blocking call on another thread while this thread drives the cycles.
template <typename F>
ECM_UINT32 withCycles(Bus& bus, F call) {
  // The wait of 0 ms only asks whether the call is done. The loop ends because the blocking calls
  // carry their own timeout, and get() makes sure that references captured by the call are no
  // longer in use on return.
  auto f = std::async(std::launch::async, call);
  while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) bus.cycle();
  return f.get();
}

// Two slaves on master 7: station 1001 is a drive with CoE, station 1002 has a place in the
// configuration but no mailbox protocol. That lets a service a slave lacks be told apart from a
// slave that does not exist.
class Mailbox : public ::testing::Test {
 protected:
  void SetUp() override {
    auto desc = ecat_segment::makeCia402Segment(2);
    desc.slaves[1].protocols = 0;  // the second slave speaks no CoE
    desc.slaves[1].objects.clear();
    desc.slaves[1].model = ecat_segment::DriveModel::None;
    // The drive model is gone, so its process data goes with it.
    desc.slaves[1].outputs.clear();
    desc.slaves[1].inputs.clear();
    bus_ = std::make_unique<Bus>(7, desc);
    ASSERT_EQ(bus_->configure(), ECM_S_OK);
    // PREOP is enough for SDO transfers; the state is reached here so that each test can start one
    // at once.
    ASSERT_TRUE(bus_->reach(eECM_State_PREOP));
  }
  std::unique_ptr<Bus> bus_;
};

TEST_F(Mailbox, ExpeditedUploadAndDownload) {
  uint32_t value = 0xCAFEF00D;
  EXPECT_EQ(withCycles(*bus_, [&] {
              return u32ECM_CoeSdoDownload(7, eECM_AddressType_STATION, 1001, 0x2000, 1, 0, &value, 4, 2000);
            }),
            ECM_S_OK);
  uint8_t buf[4] = {};
  ECM_UINT32 len = 0;
  EXPECT_EQ(withCycles(*bus_, [&] {
              // Position 0 and station 1001 name the same drive, so this read by position must
              // return what was written by station.
              return u32ECM_CoeSdoUpload(7, eECM_AddressType_POSITION, 0, 0x2000, 1, 0, buf, 4, &len, 2000);
            }),
            ECM_S_OK);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(ecat::rd32(buf), value);
  // complete access reads the whole record, subindex 0 as 16 bits
  uint8_t rec[16] = {};
  EXPECT_EQ(withCycles(*bus_, [&] {
              return u32ECM_CoeSdoUpload(7, eECM_AddressType_STATION, 1001, 0x2000, 0, 1, rec, sizeof rec, &len, 2000);
            }),
            ECM_S_OK);
  // Two bytes for subindex 0, then 4 for subindex 1 at offset 2, 4 for subindex 2 at offset 6 and
  // 2 for subindex 3 at offset 10: 12 bytes.
  EXPECT_EQ(len, 12u);
  EXPECT_EQ(rec[0], 3);
  EXPECT_EQ(ecat::rd32(rec + 2), value);
  EXPECT_EQ(ecat::rd16(rec + 10), 0x3333);
}

TEST_F(Mailbox, SegmentedTransfersOf100000Bytes) {
  std::vector<uint8_t> data(100000);
  // i * 7 alone repeats every 256 bytes. Adding i >> 8 shifts each block by one, so byte 0 is 0
  // and byte 256 is 1, and a segment lost, repeated or out of place is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  EXPECT_EQ(withCycles(*bus_, [&] {
              return u32ECM_CoeSdoDownload(7, eECM_AddressType_STATION, 1001, 0x2100, 0, 0, data.data(),
                                           static_cast<ECM_UINT32>(data.size()), 20000);
            }),
            ECM_S_OK);
  // The 16 spare bytes let the upload offer more room than needed; the first of them must keep its
  // 0xEE.
  std::vector<uint8_t> back(100000 + 16, 0xEE);
  ECM_UINT32 len = 0;
  EXPECT_EQ(withCycles(*bus_, [&] {
              return u32ECM_CoeSdoUpload(7, eECM_AddressType_STATION, 1001, 0x2100, 0, 0, back.data(),
                                         static_cast<ECM_UINT32>(back.size()), &len, 20000);
            }),
            ECM_S_OK);
  ASSERT_EQ(len, data.size());
  EXPECT_EQ(0, std::memcmp(back.data(), data.data(), data.size()));
  EXPECT_EQ(back[100000], 0xEE);
  // a buffer smaller than the object: the transfer fails and the buffer is not overrun
  std::vector<uint8_t> small(1000, 0xEE);
  len = 0;
  EXPECT_EQ(withCycles(*bus_, [&] {
              // The call is told 999 of the 1000 bytes, which leaves the last one as a guard.
              return u32ECM_CoeSdoUpload(7, eECM_AddressType_STATION, 1001, 0x2100, 0, 0, small.data(), 999, &len,
                                         20000);
            }),
            ECM_E_BUFFER_TOO_SMALL);
  // A failed transfer reports no length, not the part that would have fitted.
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(small[999], 0xEE);
}

TEST_F(Mailbox, AbortCodesReachTheCaller) {
  // length matters to downloads only; uploads offer the whole buffer.
  struct Case {
    const char* name;
    uint16_t index;
    uint8_t sub;
    size_t length;
    bool upload;
  };
  // The wrong length case sends 2 bytes to subindex 1 of 0x2000, which takes 4.
  const Case cases[] = {
      {"no object", 0x5555, 0, 4, true},
      {"no subindex", 0x2000, 9, 4, true},
      {"read only", 0x6041, 0, 2, false},
      {"wrong length", 0x2000, 1, 2, false},
  };
  for (const auto& c : cases) {
    uint8_t buf[8] = {};
    ECM_UINT32 len = 0;
    // Each kind of refusal by the slave reaches a blocking caller as the same result. The code
    // itself is seen only through the asynchronous form below.
    ECM_UINT32 r = withCycles(*bus_, [&] {
      return c.upload ? u32ECM_CoeSdoUpload(7, eECM_AddressType_STATION, 1001, c.index, c.sub, 0, buf, sizeof buf, &len, 2000)
                      : u32ECM_CoeSdoDownload(7, eECM_AddressType_STATION, 1001, c.index, c.sub, 0, buf,
                                              static_cast<ECM_UINT32>(c.length), 2000);
    });
    EXPECT_EQ(r, ECM_E_SDO_ABORT) << c.name;
  }
  // the asynchronous form hands out the abort code in its response block
  ECM_HANDLE h = ECM_INVALID_HANDLE;
  // A request needs a handle, which the caller must delete in the end. The steps are create, send,
  // poll between cycles, delete.
  ASSERT_EQ(u32ECM_MbxCreate(7, &h), ECM_S_OK);
  rECM_MBX_COE_UPLOAD_REQ req{};
  req.u32AddressType = 1;
  req.u16Address = 1001;
  req.u16Index = 0x2000;
  req.u8SubIndex = 9;
  req.u32BufferSize = 8;
  req.u32TimeoutMs = 2000;
  rECM_MBX_DESCRIPTOR d{ECM_MBX_COE_UPLOAD_REQ, &req, sizeof req};
  ASSERT_EQ(u32ECM_MbxSendRequest(7, h, &d, nullptr, 0), ECM_S_OK);
  uint32_t code = 0;
  uint8_t buf[8];
  ECM_UINT32 len = 0;
  rECM_MBX_DESCRIPTOR rsp{ECM_MBX_COE_UPLOAD_RSP, &code, 4};
  ECM_UINT32 r = ECM_E_PENDING;
  // Receiving does not wait: it returns pending until the cycles have brought the answer. The
  // bound of 100 cycles keeps a lost answer from hanging the test.
  for (int i = 0; i < 100 && r == ECM_E_PENDING; ++i) {
    bus_->cycle();
    r = u32ECM_MbxReceiveResponse(7, h, &rsp, buf, sizeof buf, &len);
  }
  EXPECT_EQ(r, ECM_E_SDO_ABORT);
  // In CiA 301 this code means that the subindex does not exist, which fits the request for
  // subindex 9 of 0x2000.
  EXPECT_EQ(code, 0x06090011u);
  EXPECT_EQ(u32ECM_MbxDelete(7, h), ECM_S_OK);
  // The first delete ends the handle's life, so using it again must be noticed.
  EXPECT_EQ(u32ECM_MbxDelete(7, h), ECM_E_INVALID_HANDLE);
}

TEST_F(Mailbox, AsynchronousUploadIsPendingUntilTheCycleCarriesIt) {
  ECM_HANDLE h = ECM_INVALID_HANDLE;
  ASSERT_EQ(u32ECM_MbxCreate(7, &h), ECM_S_OK);
  rECM_MBX_COE_UPLOAD_REQ req{};
  req.u32AddressType = 1;
  req.u16Address = 1001;
  req.u16Index = 0x1000;
  req.u32BufferSize = 4;
  req.u32TimeoutMs = 2000;
  rECM_MBX_DESCRIPTOR d{ECM_MBX_COE_UPLOAD_REQ, &req, sizeof req};
  // Same request block, but with a size that does not belong to its type.
  rECM_MBX_DESCRIPTOR wrongSize{ECM_MBX_COE_UPLOAD_REQ, &req, 20};
  // Refused before anything is queued, so the handle is still free for the proper request that
  // follows.
  EXPECT_EQ(u32ECM_MbxSendRequest(7, h, &wrongSize, nullptr, 0), ECM_E_INVALID_SIZE);
  ASSERT_EQ(u32ECM_MbxSendRequest(7, h, &d, nullptr, 0), ECM_S_OK);
  // A handle carries one request at a time.
  EXPECT_EQ(u32ECM_MbxSendRequest(7, h, &d, nullptr, 0), ECM_E_BUSY);
  uint32_t block = 0;
  uint8_t buf[4];
  ECM_UINT32 len = 0;
  rECM_MBX_DESCRIPTOR rsp{ECM_MBX_COE_UPLOAD_RSP, &block, 4};
  // No cycle has run since the request was sent, so the answer cannot be there yet.
  EXPECT_EQ(u32ECM_MbxReceiveResponse(7, h, &rsp, buf, sizeof buf, &len), ECM_E_PENDING);
  ECM_UINT32 r = ECM_E_PENDING;
  for (int i = 0; i < 100 && r == ECM_E_PENDING; ++i) {
    bus_->cycle();
    r = u32ECM_MbxReceiveResponse(7, h, &rsp, buf, sizeof buf, &len);
  }
  EXPECT_EQ(r, ECM_S_OK);
  EXPECT_EQ(len, 4u);
  // The device type: the low word 0x0192 is 402, the number of the drive profile, and the high
  // word 2 stands for a servo drive.
  EXPECT_EQ(ecat::rd32(buf), 0x00020192u);
  u32ECM_MbxDelete(7, h);
}

TEST_F(Mailbox, ServicesASlaveDoesNotSpeakFail) {
  uint8_t buf[4];
  ECM_UINT32 len = 0;
  // No cycles run in this test. The calls must therefore be refused from the configuration, and an
  // error other than a timeout shows that they did not wait. Station 1002 exists without CoE,
  // while 4242 belongs to no slave.
  EXPECT_EQ(u32ECM_CoeSdoUpload(7, eECM_AddressType_STATION, 1002, 0x1000, 0, 0, buf, 4, &len, 100), ECM_E_MAILBOX);
  EXPECT_EQ(u32ECM_CoeSdoUpload(7, eECM_AddressType_STATION, 4242, 0x1000, 0, 0, buf, 4, &len, 100),
            ECM_E_UNKNOWN_SLAVE);
  rECM_SOE_ELEMENT_FLAGS flags{0x40};
  EXPECT_EQ(u32ECM_SoeRead(7, eECM_AddressType_STATION, 1001, 0, &flags, 47, buf, 4, &len, 100), ECM_E_MAILBOX);
  // The drive at 1001 has CoE but neither SoE, VoE nor AoE, so having some mailbox protocol is not
  // enough.
  EXPECT_EQ(u32ECM_VoeRead(7, eECM_AddressType_STATION, 1001, buf, 4, &len, 0), ECM_E_MAILBOX);
  rECM_AOE_NET_ID net{};
  EXPECT_EQ(u32ECM_AoeGetNetId(7, eECM_AddressType_STATION, 1001, &net), ECM_E_MAILBOX);
  EXPECT_EQ(u32ECM_SoeRead(7, eECM_AddressType_STATION, 4242, 0, &flags, 47, buf, 4, &len, 100), ECM_E_UNKNOWN_SLAVE);
  EXPECT_EQ(len, 0u);
}

TEST_F(Mailbox, MailboxStatisticsCountTransfersAndReset) {
  uint8_t buf[4];
  ECM_UINT32 len = 0;
  withCycles(*bus_, [&] { return u32ECM_CoeSdoUpload(7, eECM_AddressType_STATION, 1001, 0x1000, 0, 0, buf, 4, &len, 2000); });
  rECM_MAILBOX_STATISTICS s{};
  ASSERT_EQ(u32ECM_GetMailboxStatistics(7, &s), ECM_S_OK);
  // Entry 1 holds the CoE counters: one upload of the 4 bytes of object 0x1000.
  EXPECT_EQ(s.arProtocol[1].u32RequestsRead, 1u);
  EXPECT_EQ(s.arProtocol[1].u32BytesRead, 4u);
  // All 64 bits set, so no entry is left out of the reset.
  ASSERT_EQ(u32ECM_ResetMailboxStatistics(7, ~0ull), ECM_S_OK);
  u32ECM_GetMailboxStatistics(7, &s);
  EXPECT_EQ(s.arProtocol[1].u32RequestsRead, 0u);
}

TEST(Voe, EchoesComeBackThroughABoundedReadQueue) {
  ecat_segment::SegmentDescription desc;
  std::string error;
  ASSERT_TRUE(ecat_segment::parseDescription(
      R"({"slaves":[{"name":"Echo","vendorId":1638,"productCode":5,"model":"none","voe":true}]})", desc, error))
      << error;
  Bus bus(8, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  // Set before the first message, so that the limit holds for all four echoes.
  ASSERT_EQ(u32ECM_VoeSetReadQueueSize(8, 2), ECM_S_OK);
  uint8_t buf[16];
  ECM_UINT32 len = 0;
  // With a timeout of 0 an empty queue is reported at once.
  EXPECT_EQ(u32ECM_VoeRead(8, eECM_AddressType_STATION, 1001, buf, sizeof buf, &len, 0), ECM_E_NO_DATA);
  for (uint8_t k = 1; k <= 4; ++k) {
    // The first six bytes are the VoE header: the vendor ID 0x00000666, which is 1638 as in the
    // description, low byte first, and then type 1. Byte 6 holds k and tells the messages apart.
    uint8_t msg[8] = {0x66, 0x06, 0, 0, 1, 0, k, static_cast<uint8_t>(k * 2)};
    EXPECT_EQ(withCycles(bus, [&] { return u32ECM_VoeWrite(8, eECM_AddressType_STATION, 1001, msg, 8, 2000); }),
              ECM_S_OK);
    for (int i = 0; i < 5; ++i) bus.cycle();  // the echo is read from the slave's mailbox
  }
  // the queue holds two; the later two were dropped and counted
  EXPECT_EQ(u32ECM_VoeRead(8, eECM_AddressType_STATION, 1001, buf, 4, &len, 0), ECM_E_BUFFER_TOO_SMALL);
  // The read into 4 bytes must have left its message in the queue: this one still gets message 1,
  // with its full length of 8.
  ASSERT_EQ(u32ECM_VoeRead(8, eECM_AddressType_STATION, 1001, buf, sizeof buf, &len, 0), ECM_S_OK);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(buf[6], 1);
  ASSERT_EQ(u32ECM_VoeRead(8, eECM_AddressType_STATION, 1001, buf, sizeof buf, &len, 0), ECM_S_OK);
  EXPECT_EQ(buf[6], 2);
  EXPECT_EQ(u32ECM_VoeRead(8, eECM_AddressType_STATION, 1001, buf, sizeof buf, &len, 0), ECM_E_NO_DATA);
  rECM_MAILBOX_STATISTICS s{};
  u32ECM_GetMailboxStatistics(8, &s);
  // Entry 5 holds the VoE counters. Four echoes came and two found room, so two count as errors.
  EXPECT_EQ(s.arProtocol[5].u32Errors, 2u);
  // Three bytes cannot even hold the six-byte header.
  EXPECT_EQ(u32ECM_VoeWrite(8, eECM_AddressType_STATION, 1001, buf, 3, 2000), ECM_E_INVALID_SIZE);
}

}  // namespace

namespace {

using ecm_test::Bus;

// Runs one FoE request on station 1001 from creating the handle to deleting it. The handle is made
// on master 8, so bus must be that master's. data is given for a write and out for a read: the
// size of out on entry is the largest file accepted, and on success it is cut to the length
// received. After a failure out keeps its size. progress may be null.
ECM_UINT32 foe(Bus& bus, uint32_t kind, const char* name, const std::vector<uint8_t>* data, std::vector<uint8_t>* out,
               std::vector<uint32_t>* progress) {
  ECM_HANDLE h = ECM_INVALID_HANDLE;
  EXPECT_EQ(u32ECM_MbxCreate(8, &h), ECM_S_OK);
  rECM_MBX_FOE_REQ req{};
  req.u32AddressType = 1;
  req.u16Address = 1001;
  // The request is zeroed and the last byte is never copied to, so a name that is too long is cut
  // but stays terminated.
  std::strncpy(req.szFileName, name, sizeof req.szFileName - 1);
  req.u32TimeoutMs = 20000;
  rECM_MBX_FOE_UPLOAD_REQ upload{};
  upload.u32AddressType = 1;
  upload.u16Address = 1001;
  std::strncpy(upload.szFileName, name, sizeof upload.szFileName - 1);
  upload.u32MaxSize = out != nullptr ? static_cast<uint32_t>(out->size()) : 0;
  upload.u32TimeoutMs = 20000;
  // Reads and writes use different request blocks, and the descriptor must carry the size of the
  // one in use.
  rECM_MBX_DESCRIPTOR d = kind == ECM_MBX_FOE_READ_REQ ? rECM_MBX_DESCRIPTOR{kind, &upload, sizeof upload}
                                                       : rECM_MBX_DESCRIPTOR{kind, &req, sizeof req};
  ECM_UINT32 r = u32ECM_MbxSendRequest(8, h, &d, data ? data->data() : nullptr,
                                       data ? static_cast<ECM_UINT32>(data->size()) : 0);
  if (r != ECM_S_OK) {
    // The handle exists even when the request is refused, so this way out has to delete it too.
    u32ECM_MbxDelete(8, h);
    return r;
  }
  rECM_MBX_FOE_PROGRESS pr{};
  // The type of a FoE response is that of its request plus one.
  rECM_MBX_DESCRIPTOR rsp{kind + 1, &pr, sizeof pr};
  ECM_UINT32 len = 0;
  r = ECM_E_PENDING;
  // Ends a transfer that makes no headway. 200000 cycles are far more than one mebibyte needs at
  // about a thousand bytes per packet.
  for (int i = 0; i < 200000 && r == ECM_E_PENDING; ++i) {
    bus.cycle();
    r = u32ECM_MbxReceiveResponse(8, h, &rsp, out ? out->data() : nullptr, out ? static_cast<ECM_UINT32>(out->size()) : 0,
                                  out ? &len : nullptr);
    // One sample in 500 cycles, starting with the first.
    if (progress && i % 500 == 0) progress->push_back(pr.u32TransferredBytes);
  }
  // Only now is the length valid; cutting the vector lets the caller compare size and content
  // directly.
  if (out && r == ECM_S_OK) out->resize(len);
  u32ECM_MbxDelete(8, h);
  return r;
}

TEST(Foe, OneMebibyteWrittenAndReadBackWithProgress) {
  ecat_segment::SegmentDescription desc;
  std::string error;
  ASSERT_TRUE(ecat_segment::parseDescription(
      R"({"slaves":[{"name":"Files","vendorId":1638,"productCode":6,"model":"none","foe":true,"mailboxSize":1024}]})",
      desc, error))
      << error;
  Bus bus(8, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  std::vector<uint8_t> file(1u << 20);
  // i * 13 repeats every 256 bytes, and i >> 10 changes the pattern from one 1024-byte block to
  // the next, so misplaced packets are noticed.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 13 + (i >> 10));
  std::vector<uint32_t> progress;
  ASSERT_EQ(foe(bus, ECM_MBX_FOE_WRITE_REQ, "firmware.bin", &file, nullptr, &progress), ECM_S_OK);
  // Two samples mean that the write took at least 501 cycles and that progress could be read while
  // it was pending.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress.back(), 0u);
  // Larger than the file, so the equal size below shows that the received length was used, not the
  // size of the buffer.
  std::vector<uint8_t> back(file.size() + 100);
  ASSERT_EQ(foe(bus, ECM_MBX_FOE_READ_REQ, "firmware.bin", nullptr, &back, nullptr), ECM_S_OK);
  ASSERT_EQ(back.size(), file.size());
  EXPECT_TRUE(back == file);
  std::vector<uint8_t> small(100);
  EXPECT_EQ(foe(bus, ECM_MBX_FOE_READ_REQ, "firmware.bin", nullptr, &small, nullptr), ECM_E_BUFFER_TOO_SMALL);
  // The slave answers this request with an error, which is reported differently from a lack of
  // room in the caller's buffer.
  EXPECT_EQ(foe(bus, ECM_MBX_FOE_READ_REQ, "missing.bin", nullptr, &back, nullptr), ECM_E_MAILBOX);
  // an exact multiple of the packet size ends with an empty packet
  std::vector<uint8_t> exact(1012 * 3, 0x5A);
  // A mailbox of 1024 bytes less 6 for the mailbox header and 6 for the FoE header leaves 1012 per
  // packet. The 3036 bytes fill three packets, and since only a packet that is not full ends a
  // transfer, the receiver would otherwise wait for more.
  ASSERT_EQ(foe(bus, ECM_MBX_FOE_WRITE_REQ, "exact.bin", &exact, nullptr, nullptr), ECM_S_OK);
  std::vector<uint8_t> exactBack(5000);
  ASSERT_EQ(foe(bus, ECM_MBX_FOE_READ_REQ, "exact.bin", nullptr, &exactBack, nullptr), ECM_S_OK);
  // The empty last packet must neither add bytes nor be taken for an error.
  EXPECT_EQ(exactBack.size(), exact.size());
}

}  // namespace

namespace {

TEST(SdoInformation, ListAndDescriptionsOfADrive) {
  ecm_test::Bus bus(9, ecat_segment::makeCia402Segment(1));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  // Generic, so that each call can bring its own lambda; it drives the cycles on this thread until
  // the call has returned.
  auto run = [&](auto call) {
    auto f = std::async(std::launch::async, call);
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) bus.cycle();
    return f.get();
  };
  std::vector<ECM_UINT16> list(64, 0);
  ECM_UINT32 count = 0;
  // List type 1 asks for all objects. The room for 64 entries exceeds the expected count, so the
  // list is not cut here.
  ASSERT_EQ(run([&] { return u32ECM_CoeGetOdList(9, eECM_AddressType_STATION, 1001, 1, list.data(), 64, &count, 2000); }),
            ECM_S_OK);
  // identity and device objects, the referencing objects of two drive series, the data store and the drive objects
  // with the profile position and stop ramp objects, the torque objects and the digital inputs
  ASSERT_EQ(count, 46u);
  EXPECT_EQ(list[0], 0x1000);
  EXPECT_EQ(list[count - 1], 0x6502);
  ECM_UINT32 few = 0;
  // A list that does not fit is cut to the room given and still succeeds, whereas a description
  // that does not fit is an error, as the 4-byte buffer below shows.
  ASSERT_EQ(run([&] { return u32ECM_CoeGetOdList(9, eECM_AddressType_STATION, 1001, 1, list.data(), 3, &few, 2000); }),
            ECM_S_OK);
  EXPECT_EQ(few, 3u);
  uint8_t buf[128];
  ECM_UINT32 len = 0;
  ASSERT_EQ(run([&] {
              return u32ECM_CoeGetObjectDescription(9, eECM_AddressType_STATION, 1001, 0x2000, buf, sizeof buf, &len, 2000);
            }),
            ECM_S_OK);
  // The description starts with the index in two bytes and the data type in two more; the name
  // follows from offset 6 without a terminating zero, so its length is len - 6.
  EXPECT_EQ(ecat::rd16(buf), 0x2000);
  EXPECT_EQ(buf[4], 3);  // highest subindex
  EXPECT_EQ(buf[5], 9);  // record
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 6, len - 6), "Parameters");
  ASSERT_EQ(run([&] {
              return u32ECM_CoeGetEntryDescription(9, eECM_AddressType_STATION, 1001, 0x6041, 0, 0, buf, sizeof buf, &len,
                                                   2000);
            }),
            ECM_S_OK);
  // An entry description has a longer fixed part: the bit length is at offset 6 and the name
  // starts at 10.
  EXPECT_EQ(ecat::rd16(buf + 6), 16);  // bit length
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 10, len - 10), "Statusword");
  EXPECT_EQ(run([&] {
              return u32ECM_CoeGetEntryDescription(9, eECM_AddressType_STATION, 1001, 0x6041, 0, 0, buf, 4, &len, 2000);
            }),
            ECM_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(run([&] {
              return u32ECM_CoeGetObjectDescription(9, eECM_AddressType_STATION, 1001, 0x5555, buf, sizeof buf, &len, 2000);
            }),
            ECM_E_SDO_ABORT);
}

}  // namespace

namespace {

TEST(Aoe, AdsMemoryReadWriteControlAndErrors) {
  auto desc = ecat_segment::makeCia402Segment(2);
  // Only the second slave gets AoE, which leaves station 1001 for the refusals.
  desc.slaves[1].protocols |= ECM_MBX_PROTOCOL_AOE;
  Bus bus(6, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  rECM_AOE_NET_ID id{};
  ASSERT_EQ(u32ECM_AoeGetNetId(6, eECM_AddressType_STATION, 1002, &id), ECM_S_OK);
  // The NetId contains the station address: 1002 is 0x03EA, giving 5.0.3.234.1.1.
  EXPECT_EQ(std::vector<uint8_t>(id.abyNetId, id.abyNetId + 6), (std::vector<uint8_t>{5, 0, 0x03, 0xEA, 1, 1}));
  rECM_AOE_NET_ID none{};
  EXPECT_EQ(u32ECM_AoeGetNetId(6, eECM_AddressType_STATION, 1001, &none), ECM_E_MAILBOX);  // no AoE
  EXPECT_EQ(u32ECM_AoeGetNetId(6, eECM_AddressType_STATION, 4711, &none), ECM_E_UNKNOWN_SLAVE);

  // error and result start at 0xEE, so the zeros expected after a call must have been written by
  // it.
  ECM_UINT32 error = 0xEE, result = 0xEE, received = 0;
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  // Fills offsets 100 to 105 with 1 to 6. The later reads in this test depend on these bytes.
  ASSERT_EQ(withCycles(bus, [&] {
              return u32ECM_AoeWrite(6, eECM_AddressType_STATION, 1002, &id, 851, 0x4020, 100, bytes, 6, &error,
                                     &result, 2000);
            }),
            ECM_S_OK);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(result, 0u);
  uint8_t back[8] = {};
  // Starts one byte further on, so offsets 101 to 104 give 2, 3, 4, 5.
  ASSERT_EQ(withCycles(bus, [&] {
              return u32ECM_AoeRead(6, eECM_AddressType_STATION, 1002, &id, 851, 0x4020, 101, back, 4, &received, &error,
                                    &result, 2000);
            }),
            ECM_S_OK);
  EXPECT_EQ(received, 4u);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{2, 3, 4, 5}));
  // Read-write: the buffer's bytes written first, then read at the same offset.
  uint8_t both[8] = {9, 9, 9};
  // The 8 is the room for reading and the 3 the number of bytes to write. The write puts 9 at
  // offsets 99 to 101, over the former 1 and 2. Reading from 99 then gives the three nines, 3 to 6
  // from offsets 102 to 105, and 0 from 106, which nothing has written. A read done before the
  // write would not show the nines.
  ASSERT_EQ(withCycles(bus, [&] {
              return u32ECM_AoeReadWrite(6, eECM_AddressType_STATION, 1002, &id, 851, 0x4020, 99, both, 8, 3, &received,
                                         &error, &result, 2000);
            }),
            ECM_S_OK);
  EXPECT_EQ(received, 8u);
  EXPECT_EQ(std::vector<uint8_t>(both, both + 8), (std::vector<uint8_t>{9, 9, 9, 3, 4, 5, 6, 0}));
  ASSERT_EQ(withCycles(bus, [&] {
              return u32ECM_AoeWriteControl(6, eECM_AddressType_STATION, 1002, &id, 851, 6, 0, nullptr, 0, &error,
                                            &result, 2000);
            }),
            ECM_S_OK);

  // The device's answers reach the caller with their codes.
  struct Case {
    // error and result are separate answers. Port 0 sets error and leaves result 0; the other two
    // cases do the reverse.
    const char* what;
    uint16_t port;
    uint32_t group;
    uint32_t offset;
    uint32_t error;
    uint32_t result;
  };
  for (const Case& c : {Case{"unknown index group", 851, 0x1234, 0, 0, 0x0702},
                        Case{"offset beyond the memory", 851, 0x4020, 0xFFFF, 0, 0x0703},
                        Case{"port 0", 0, 0x4020, 0, 0x0006, 0}}) {
    // Filled anew for each case, so that a copy made in spite of the failure would be seen.
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    received = 0xEE;
    EXPECT_EQ(withCycles(bus, [&] {
                return u32ECM_AoeRead(6, eECM_AddressType_STATION, 1002, &id, c.port, c.group, c.offset, buffer, 4,
                                      &received, &error, &result, 2000);
              }),
              ECM_E_AOE_ERROR)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(buffer[0], 0xEE) << c.what;  // nothing copied on failure
    EXPECT_EQ(received, 0xEEu) << c.what;
  }
  EXPECT_EQ(withCycles(bus, [&] {
              return u32ECM_AoeWriteControl(6, eECM_AddressType_STATION, 1002, &id, 851, 0, 0, nullptr, 0, &error,
                                            &result, 2000);
            }),
            ECM_E_AOE_ERROR);
  // State 0 is refused by the device, although the same call with state 6 succeeded above.
  EXPECT_EQ(result, 0x070Bu);
  // A slave without AoE, a request beyond its mailbox, and no time to wait.
  EXPECT_EQ(withCycles(bus, [&] {
              return u32ECM_AoeRead(6, eECM_AddressType_STATION, 1001, &id, 851, 0x4020, 0, back, 4, &received, &error,
                                    &result, 2000);
            }),
            ECM_E_MAILBOX);
  std::vector<uint8_t> large(2000, 1);
  // Runs without cycles: the size must be checked against the slave's mailbox before anything is
  // sent.
  EXPECT_EQ(u32ECM_AoeWrite(6, eECM_AddressType_STATION, 1002, &id, 851, 0x4020, 0, large.data(), 2000, &error, &result,
                            2000),
            ECM_E_INVALID_SIZE);
  // A timeout of 0 leaves no chance for an answer, so the call has to return at once.
  EXPECT_EQ(u32ECM_AoeRead(6, eECM_AddressType_STATION, 1002, &id, 851, 0x4020, 0, back, 4, &received, &error, &result,
                           0),
            ECM_E_TIMEOUT);
  // The NetId is a required input; a null pointer is reported, not replaced by the slave's own
  // NetId.
  EXPECT_EQ(u32ECM_AoeRead(6, eECM_AddressType_STATION, 1002, nullptr, 851, 0x4020, 0, back, 4, &received, &error,
                           &result, 2000),
            ECM_E_NULL_POINTER);
}

}  // namespace

namespace {

TEST(Eoe, ConfigInfoOfTheNetworkInformationFile) {
  auto desc = ecat_segment::makeCia402Segment(2);
  // Only station 1002 gets EoE; station 1001 serves for the refusal below.
  desc.slaves[1].protocols |= ECM_MBX_PROTOCOL_EOE;
  Bus bus(6, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  rECM_EOE_CONFIG_INFO info;
  // Filled with a value that none of the expected results contain, so a field the call forgets to
  // write does not pass by chance.
  std::memset(&info, 0xEE, sizeof info);
  // The bus is configured but was neither cycled nor brought to a state by this test, so the
  // values come from the configuration and not from the slave.
  ASSERT_EQ(u32ECM_EoeGetConfigInfo(6, eECM_AddressType_STATION, 1002, &info), ECM_S_OK);
  // Six bits set: each item of the block is marked valid.
  EXPECT_EQ(info.u8ValidFlags, 0x3F);
  // The last two bytes are the station address, 1002 or 0x03EA, which gives each slave a MAC
  // address of its own.
  EXPECT_EQ(std::vector<uint8_t>(info.abyMac, info.abyMac + 6), (std::vector<uint8_t>{2, 0, 0, 0, 0x03, 0xEA}));
  // The station address again, in decimal bytes: 3 * 256 + 234 = 1002, inside the link-local range
  // 169.254.0.0.
  EXPECT_EQ(std::vector<uint8_t>(info.abyIpAddress, info.abyIpAddress + 4), (std::vector<uint8_t>{169, 254, 3, 234}));
  EXPECT_EQ(std::vector<uint8_t>(info.abySubnetMask, info.abySubnetMask + 4),
            (std::vector<uint8_t>{255, 255, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(info.abyGateway, info.abyGateway + 4), (std::vector<uint8_t>{169, 254, 0, 1}));
  EXPECT_STREQ(info.szDnsName, desc.slaves[1].name.c_str());
  rECM_EOE_CONFIG_INFO untouched;
  std::memset(&untouched, 0xEE, sizeof untouched);
  EXPECT_EQ(u32ECM_EoeGetConfigInfo(6, eECM_AddressType_STATION, 1001, &untouched), ECM_E_MAILBOX);  // no EoE
  EXPECT_EQ(u32ECM_EoeGetConfigInfo(6, eECM_AddressType_STATION, 4711, &untouched), ECM_E_UNKNOWN_SLAVE);
  // Neither refusal may write to the caller's block.
  EXPECT_EQ(untouched.u8ValidFlags, 0xEE);
}

}  // namespace
