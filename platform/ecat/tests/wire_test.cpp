// Answers from the wire that the master must not trust: lost, foreign,
// malformed or for no pending request. Each is counted and ignored.
#include <gtest/gtest.h>

#include <atomic>

#include "bus_fixture.h"
#include "ecat_frame.h"

namespace {

enum class Fault { None, Drop, WrongIndex, BadLength, WrongCommand, NotEthercat };

struct FaultySegment {
  ecat_segment::Segment segment;
  std::atomic<Fault> fault{Fault::None};
  explicit FaultySegment(const ecat_segment::SegmentDescription& d) : segment(d) {}
  static bool process(void* ctx, uint8_t* f, size_t n) {
    auto* self = static_cast<FaultySegment*>(ctx);
    if (!self->segment.processFrame(f, n)) return false;
    switch (self->fault.load()) {
      case Fault::None: return true;
      case Fault::Drop: return false;
      case Fault::WrongIndex: f[ecat::kEthHeader + ecat::kEcatHeader + 1] ^= 0x55; return true;
      case Fault::BadLength: ecat::wr16(f + ecat::kEthHeader, 0x17FF); return true;
      case Fault::WrongCommand: f[ecat::kEthHeader + ecat::kEcatHeader] = ecat::NOP; return true;
      case Fault::NotEthercat: f[12] = 0x08; f[13] = 0x00; return true;
    }
    return true;
  }
};

TEST(Wire, UntrustedAnswersAreCountedAndIgnored) {
  FaultySegment seg(ecat_segment::makeCia402Segment(2));
  std::string port = "wire" + std::to_string(getpid());
  ASSERT_EQ(ecmSimAttach(port.c_str(), &FaultySegment::process, &seg), ECM_S_OK);
  auto dir = ecm_test::tempDir();
  auto eni = (dir / "e.xml").string();
  ecm_test::writeFile(eni, ecat_segment::generateEni(ecat_segment::makeCia402Segment(2)));
  auto init = ecm_test::initParams();
  auto link = ecm_test::socketParams(port);
  ASSERT_EQ(u32ECM_CreateMaster(5, &init, sizeof init, &link, sizeof link), ECM_S_OK);
  auto c = ecm_test::configParams();
  ASSERT_EQ(u32ECM_Configure(5, &c, eni.c_str(), static_cast<uint32_t>(eni.size() + 1)), ECM_S_OK);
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
    for (int i = 0; i < 3; ++i) cycle();
    u32ECM_GetFrameStatistics(5, &after);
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
  EXPECT_EQ(st.u32RejectedFrames, 0u);
  EXPECT_EQ(st.u32CyclicFramesLost, 0u);
  u32ECM_DeleteMaster(5);
  ecmSimDetach(port.c_str());
  std::filesystem::remove_all(dir);
}

}  // namespace
