// Answers from the wire that the master must not trust: lost, foreign,
// malformed or for no pending request. Each is counted and ignored.
#include <gtest/gtest.h>

#include <atomic>

#include "bus_fixture.h"
#include "ecat_frame.h"

namespace {

enum class Fault { None, Drop, WrongIndex, BadLength, WrongCommand, NotEthercat };

// A simulated segment whose answers can be spoilt on their way back. The slaves have already
// processed the frame when the fault is applied, so only what the master sees is damaged. The
// fault is atomic so that it can be changed while the callback is attached.
struct FaultySegment {
  ecat_segment::Segment segment;
  std::atomic<Fault> fault{Fault::None};
  explicit FaultySegment(const ecat_segment::SegmentDescription& d) : segment(d) {}
  // Static because ecmSimAttach takes a plain function together with a context pointer; ctx must
  // be the FaultySegment given there. Returning false means that no answer comes back.
  static bool process(void* ctx, uint8_t* f, size_t n) {
    auto* self = static_cast<FaultySegment*>(ctx);
    if (!self->segment.processFrame(f, n)) return false;
    switch (self->fault.load()) {
      case Fault::None: return true;
      case Fault::Drop: return false;
      // The byte after the command of the first datagram is its index. XOR with a value other than
      // zero changes any index, so the answer cannot carry the one that was sent.
      case Fault::WrongIndex: f[ecat::kEthHeader + ecat::kEcatHeader + 1] ^= 0x55; return true;
      // The low 11 bits of the EtherCAT header are the length: 0x17FF keeps type 1 but claims 2047
      // bytes, more than a standard Ethernet frame can hold.
      case Fault::BadLength: ecat::wr16(f + ecat::kEthHeader, 0x17FF); return true;
      // The index stays intact, so the answer still points to a pending request and only the
      // comparison with the sent datagram can expose it.
      case Fault::WrongCommand: f[ecat::kEthHeader + ecat::kEcatHeader] = ecat::NOP; return true;
      // Bytes 12 and 13 hold the EtherType; 0x0800 is IPv4, where EtherCAT has 0x88A4.
      case Fault::NotEthercat: f[12] = 0x08; f[13] = 0x00; return true;
    }
    return true;
  }
};

// Brings the master to OP over a good wire, then runs a few faulty and a few good cycles for each
// fault and compares the frame statistics from before and after.
TEST(Wire, UntrustedAnswersAreCountedAndIgnored) {
  FaultySegment seg(ecat_segment::makeCia402Segment(2));
  std::string port = "wire" + std::to_string(getpid());
  ASSERT_EQ(ecmSimAttach(port.c_str(), &FaultySegment::process, &seg), ECM_S_OK);
  auto dir = ecm_test::tempDir();
  auto eni = (dir / "e.xml").string();
  // The configuration is generated from the same description as the simulated segment, so the bus
  // the master expects is the one it finds.
  ecm_test::writeFile(eni, ecat_segment::generateEni(ecat_segment::makeCia402Segment(2)));
  auto init = ecm_test::initParams();
  auto link = ecm_test::socketParams(port);
  ASSERT_EQ(u32ECM_CreateMaster(5, &init, sizeof init, &link, sizeof link), ECM_S_OK);
  auto c = ecm_test::configParams();
  ASSERT_EQ(u32ECM_Configure(5, &c, eni.c_str(), static_cast<uint32_t>(eni.size() + 1)), ECM_S_OK);
  // Received frames are handled first, so that the answers to the previous cycle are taken in
  // before the next frames are sent.
  auto cycle = [] {
    u32ECM_ProcessAllRxFrames(5, nullptr);
    u32ECM_SendAllCyclicFrames(5, nullptr);
    u32ECM_SendAllAcyclicFrames(5, nullptr);
    u32ECM_ProcessAdministration(5, nullptr);
  };
  u32ECM_SetMasterState(5, eECM_State_OP, 0);
  eECM_State s = eECM_State_UNKNOWN;
  for (int i = 0; i < 200 && s != eECM_State_OP; ++i) {
    cycle();
    u32ECM_GetMasterState(5, &s);
  }
  ASSERT_EQ(s, eECM_State_OP);
  for (int i = 0; i < 3; ++i) cycle();
  struct Case {
    Fault fault;
    const char* name;
    // Rejected and late only say whether the counter must rise, not by how much.
    size_t rejected, late, lost;
  };
  const Case cases[] = {
      {Fault::Drop, "lost", 0, 0, 1},
      {Fault::WrongIndex, "no pending request", 0, 1, 1},
      {Fault::BadLength, "length beyond the frame", 1, 0, 1},
      {Fault::WrongCommand, "other datagrams than sent", 1, 0, 1},
      {Fault::NotEthercat, "foreign EtherType", 1, 0, 1},
  };
  for (const auto& k : cases) {
    rECM_FRAME_STATISTICS before{}, after{};
    u32ECM_GetFrameStatistics(5, &before);
    seg.fault = k.fault;
    for (int i = 0; i < 5; ++i) cycle();
    seg.fault = Fault::None;
    // Good cycles follow before anything is checked: they let the master notice the last missing
    // answers and give it valid ones, without which the working counter error could still be set
    // below.
    for (int i = 0; i < 3; ++i) cycle();
    u32ECM_GetFrameStatistics(5, &after);
    // Comparing two truth values also catches a counter that rises when it should not: for Drop,
    // rejected is 0, so the rejected frames must stay exactly as they were.
    EXPECT_EQ(after.u32RejectedFrames > before.u32RejectedFrames, k.rejected > 0) << k.name;
    EXPECT_EQ(after.u32LateFrames > before.u32LateFrames, k.late > 0) << k.name;
    EXPECT_GT(after.u32CyclicFramesLost, before.u32CyclicFramesLost) << k.name;
    u32ECM_GetMasterState(5, &s);
    EXPECT_EQ(s, eECM_State_OP) << k.name;  // the master carries on
    ECM_UINT32 status = 0;
    u32ECM_GetMasterStatus(5, &status);
    EXPECT_FALSE(status & ECM_STATUS_WKC_ERROR) << k.name << ": recovered once the answers are good again";
  }
  rECM_FRAME_STATISTICS st{};
  u32ECM_GetFrameStatistics(5, &st);
  ASSERT_EQ(u32ECM_ResetFrameStatistics(5, ECM_FRAME_STAT_RESET_ALL), ECM_S_OK);
  u32ECM_GetFrameStatistics(5, &st);
  // No cycle is run between the reset and this reading, so the counters must be exactly zero.
  EXPECT_EQ(st.u32RejectedFrames, 0u);
  EXPECT_EQ(st.u32CyclicFramesLost, 0u);
  u32ECM_DeleteMaster(5);
  ecmSimDetach(port.c_str());
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Rewrites the mailbox answers the master reads from the first slave.
struct MailboxSpoiler {
  ecat_segment::Segment segment;
  std::atomic<int> mode{0};  // 0 none, 1 length beyond the mailbox, 2 toggle of upload segments flipped
  // Start address of the first slave's input mailbox, by which process recognises mailbox reads;
  // the description must therefore have at least one slave.
  uint16_t mbxIn;
  explicit MailboxSpoiler(const ecat_segment::SegmentDescription& d) : segment(d), mbxIn(d.slaves[0].mbxInStart) {}
  // Edits the answer in place after the segment has filled it in. A frame that does not parse is
  // passed on unchanged.
  static bool process(void* ctx, uint8_t* f, size_t n) {
    auto* self = static_cast<MailboxSpoiler*>(ctx);
    if (!self->segment.processFrame(f, n)) return false;
    std::vector<ecat::DatagramView> d;
    if (ecat::parseFrame(f, n, d) != ecat::ParseResult::Ok) return true;
    for (auto& x : d) {
      // A working counter of 1 means that a slave delivered mail, so polls of an empty mailbox are
      // left alone. The minimum length of 9 makes data[8] readable; it is the first SDO byte,
      // after 6 bytes of mailbox header and 2 of CoE header.
      if (x.cmd != ecat::FPRD || x.ado() != self->mbxIn || x.wkc != 1 || x.length < 9) continue;
      // The mailbox header begins with the length of its data; 0x7FF0 claims 32752 bytes.
      if (self->mode == 1) ecat::wr16(x.data, 0x7FF0);
      // The top three bits are the SDO command and 0x10 is the toggle bit. A segment answer 0x00
      // becomes 0x10, while an initiate answer such as 0x41 gives 2 after the shift and passes
      // untouched.
      if (self->mode == 2 && (x.data[8] >> 5) == 0) x.data[8] ^= 0x10;  // upload segment answer
    }
    return true;
  }
};

TEST(Wire, MalformedMailboxAnswersFailTheRequestAndSpareTheBuffer) {
  auto desc = ecat_segment::makeCia402Segment(1);
  MailboxSpoiler seg(desc);
  std::string port = "mbx" + std::to_string(getpid());
  ASSERT_EQ(ecmSimAttach(port.c_str(), &MailboxSpoiler::process, &seg), ECM_S_OK);
  auto dir = ecm_test::tempDir();
  auto eni = (dir / "e.xml").string();
  ecm_test::writeFile(eni, ecat_segment::generateEni(desc));
  auto init = ecm_test::initParams();
  auto link = ecm_test::socketParams(port);
  ASSERT_EQ(u32ECM_CreateMaster(4, &init, sizeof init, &link, sizeof link), ECM_S_OK);
  auto c = ecm_test::configParams();
  ASSERT_EQ(u32ECM_Configure(4, &c, eni.c_str(), static_cast<uint32_t>(eni.size() + 1)), ECM_S_OK);
  auto cycle = [] {
    u32ECM_ProcessAllRxFrames(4, nullptr);
    u32ECM_SendAllCyclicFrames(4, nullptr);
    u32ECM_SendAllAcyclicFrames(4, nullptr);
    u32ECM_ProcessAdministration(4, nullptr);
  };
  // PREOP is enough here, since mailbox communication is available from that state on.
  u32ECM_SetMasterState(4, eECM_State_PREOP, 0);
  eECM_State s = eECM_State_UNKNOWN;
  for (int i = 0; i < 200 && s != eECM_State_PREOP; ++i) {
    cycle();
    u32ECM_GetMasterState(4, &s);
  }
  ASSERT_EQ(s, eECM_State_PREOP);
  // Runs one CoE upload to its end and returns its result. A request still unanswered after 2000
  // cycles yields ECM_E_PENDING, which fails the comparisons of the callers.
  auto upload = [&](uint16_t index, std::vector<uint8_t>& buf, ECM_UINT32& len) {
    ECM_HANDLE h = ECM_INVALID_HANDLE;
    u32ECM_MbxCreate(4, &h);
    rECM_MBX_COE_UPLOAD_REQ req{};
    req.u32AddressType = 1;
    req.u16Address = 1001;
    req.u16Index = index;
    req.u32BufferSize = static_cast<uint32_t>(buf.size());
    req.u32TimeoutMs = 2000;
    rECM_MBX_DESCRIPTOR d{ECM_MBX_COE_UPLOAD_REQ, &req, sizeof req};
    EXPECT_EQ(u32ECM_MbxSendRequest(4, h, &d, nullptr, 0), ECM_S_OK);
    uint32_t block = 0;
    rECM_MBX_DESCRIPTOR rsp{ECM_MBX_COE_UPLOAD_RSP, &block, 4};
    ECM_UINT32 r = ECM_E_PENDING;
    // Nothing else drives the master, so each poll has to be preceded by a cycle.
    for (int i = 0; i < 2000 && r == ECM_E_PENDING; ++i) {
      cycle();
      r = u32ECM_MbxReceiveResponse(4, h, &rsp, buf.data(), static_cast<uint32_t>(buf.size()), &len);
    }
    u32ECM_MbxDelete(4, h);
    return r;
  };
  // fill the large object first so that its upload is segmented
  std::vector<uint8_t> data(3000, 0x42);
  ECM_UINT32 r = ECM_E_PENDING;
  {
    ECM_HANDLE h = ECM_INVALID_HANDLE;
    u32ECM_MbxCreate(4, &h);
    rECM_MBX_COE_DOWNLOAD_REQ req{1, 1001, 0x2100, 0, {0, 0, 0}, 0, 2000};
    rECM_MBX_DESCRIPTOR d{ECM_MBX_COE_DOWNLOAD_REQ, &req, sizeof req};
    ASSERT_EQ(u32ECM_MbxSendRequest(4, h, &d, data.data(), static_cast<uint32_t>(data.size())), ECM_S_OK);
    uint32_t block = 0;
    rECM_MBX_DESCRIPTOR rsp{ECM_MBX_COE_DOWNLOAD_RSP, &block, 4};
    for (int i = 0; i < 2000 && r == ECM_E_PENDING; ++i) {
      cycle();
      r = u32ECM_MbxReceiveResponse(4, h, &rsp, nullptr, 0, nullptr);
    }
    u32ECM_MbxDelete(4, h);
  }
  // The later uploads of 0x2100 rely on these 3000 bytes being stored in the slave.
  ASSERT_EQ(r, ECM_S_OK);
  // Larger than the object and filled with a value that differs from its 0x42 bytes, so that data
  // copied to the front of the buffer would show.
  std::vector<uint8_t> buf(4000, 0xEE);
  ECM_UINT32 len = 0;
  seg.mode = 1;
  EXPECT_EQ(upload(0x1000, buf, len), ECM_E_MAILBOX);
  seg.mode = 2;
  EXPECT_EQ(upload(0x2100, buf, len), ECM_E_MAILBOX);  // segment sequence out of order
  // A transfer that breaks off midway must not hand over the part already received: the length
  // stays 0 and the first byte keeps its filler.
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(buf[0], 0xEE);
  seg.mode = 0;
  EXPECT_EQ(upload(0x2100, buf, len), ECM_S_OK);  // the slave's transfer starts anew
  EXPECT_EQ(len, 3000u);
  u32ECM_DeleteMaster(4);
  ecmSimDetach(port.c_str());
  std::filesystem::remove_all(dir);
}

TEST(SegmentDescription, BadDescriptionsAreRefusedWithAMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"malformed JSON", "{\"slaves\":["},
      {"not an object", "[1,2]"},
      {"no slaves", "{}"},
      {"unknown drive model", R"({"slaves":[{"vendorId":1,"productCode":2,"model":"warp"}]})"},
      {"no identity", R"({"slaves":[{"productCode":2}]})"},
      {"identity out of range", R"({"slaves":[{"vendorId":-1,"productCode":2}]})"},
      {"mailbox too large", R"({"slaves":[{"vendorId":1,"productCode":2,"mailboxSize":5000}]})"},
      {"drive without mailbox", R"({"slaves":[{"vendorId":1,"productCode":2,"mailboxSize":0}]})"},
      {"cycle time zero", R"({"cycleTimeUs":0,"slaves":[]})"},
  };
  // The description and error text are fresh for each case, so a message left by an earlier one
  // cannot satisfy the check.
  for (const auto& c : cases) {
    ecat_segment::SegmentDescription d;
    std::string error;
    EXPECT_FALSE(ecat_segment::parseDescription(c.second, d, error)) << c.first;
    EXPECT_FALSE(error.empty()) << c.first;
  }
  ecat_segment::SegmentDescription d;
  std::string error;
  // One byte above the size limit is enough to be refused.
  EXPECT_FALSE(ecat_segment::parseDescription(std::string(ecat_segment::kMaxDescriptionFile + 1, ' '), d, error));
}

}  // namespace
