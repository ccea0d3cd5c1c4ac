/*
 * Feeds network information files, both the fixture's default one and ones generated from a
 * segment description, to the parser and compares the resulting configuration with values known
 * beforehand. Most broken variants come from one text replacement in a file that is otherwise
 * accepted, so a refusal can be traced to that change. The last two tests go through the master's
 * own configure call on a bus fixture: one shows that a refused file leaves the earlier
 * configuration in force, the other that the default file is enough to reach OP.
 */
#include <gtest/gtest.h>

#include <cfenv>

#include <functional>
#include <string>

#include "bus_fixture.h"
#include "ecat_frame.h"
#include "eni.h"

namespace {

using ecm_test::defaultEni;

// The configuration is returned even when ok is false, so callers must look at ok before they use
// it. The error text goes to the caller for the failure message.
ecm::EniConfig parse(const std::string& text, bool& ok, std::string& error) {
  ecm::EniConfig cfg;
  ok = ecm::parseEni(text.data(), text.size(), cfg, error);
  return cfg;
}

TEST(Eni, DefaultFileIsAMasterWithoutSlaves) {
  bool ok;
  std::string error;
  auto cfg = parse(defaultEni(), ok, error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(cfg.masterName, "EtherCAT_Master");
  EXPECT_TRUE(cfg.slaves.empty());
  ASSERT_EQ(cfg.masterInitCmds.size(), 12u);
  EXPECT_EQ(cfg.masterInitCmds[5].transitions, ecm::kIP | ecm::kPI | ecm::kBI | ecm::kSI | ecm::kOI);
  EXPECT_EQ(cfg.masterInitCmds[5].data.size(), 256u);
  // The hexadecimal text 0400 becomes bytes in the order written, 0x04 first.
  EXPECT_EQ(cfg.masterInitCmds[2].data, (std::vector<uint8_t>{0x04, 0x00}));
  ASSERT_EQ(cfg.frames.size(), 1u);
  EXPECT_EQ(cfg.frames[0].cmds[0].states, ecm::kStOp | ecm::kStSafeop | ecm::kStPreop);
  // Ado 304 is 0x0130 and goes into the upper 16 bits; the lower 16 bits, the slave address, are 0
  // here. The whole word is 0x01300000.
  EXPECT_EQ(cfg.frames[0].cmds[0].address, 304u << 16);
}

TEST(Eni, GeneratedSegmentMatchesItsDescription) {
  auto desc = ecat_segment::makeCia402Segment(16);
  bool ok;
  std::string error;
  auto cfg = parse(ecat_segment::generateEni(desc), ok, error);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(cfg.slaves.size(), 16u);
  EXPECT_EQ(cfg.slaves[15].station, desc.slaves[15].station);
  // Auto-increment addresses count down from zero: the slave at position 3 gets 0 - 3, which is
  // 0xFFFD in 16 bits.
  EXPECT_EQ(cfg.slaves[3].autoInc, 0xFFFD);
  EXPECT_EQ(cfg.slaves[0].productCode, 0x402u);
  EXPECT_EQ(cfg.slaves[0].protocols, 0x04u);
  EXPECT_EQ(cfg.outputSize, 16u * desc.slaves[0].outBytes());
  EXPECT_EQ(cfg.inputSize, 16u * desc.slaves[0].inBytes());
  EXPECT_EQ(cfg.inputs.size(), 16u * 5);
}

// Large segments spread their process data over several frames, each
// within the wire's 1514 bytes, and keep every byte of both images.
TEST(Eni, GeneratedFramesOfLargeSegmentsFitTheWire) {
  for (const size_t drives : {size_t{64}, size_t{130}}) {
    SCOPED_TRACE(drives);
    const auto desc = ecat_segment::makeCia402Segment(drives);
    bool ok;
    std::string error;
    auto cfg = parse(ecat_segment::generateEni(desc), ok, error);
    ASSERT_TRUE(ok) << error;
    EXPECT_GT(cfg.frames.size(), 1u);
    uint64_t out = 0, in = 0;
    for (const auto& frame : cfg.frames) {
      // Starts with what a frame carries once. Each datagram then adds its own header and working
      // counter to its data, so splitting the same data into more datagrams costs room.
      size_t bytes = ecat::kEthHeader + ecat::kEcatHeader;
      for (const auto& cmd : frame.cmds) {
        bytes += ecat::kDatagramHeader + cmd.length + ecat::kWkcSize;
        // Only logical writes and reads are summed. Other datagrams take room in the frame but
        // count towards neither image.
        if (cmd.cmd == ecat::LWR) out += cmd.length;
        if (cmd.cmd == ecat::LRD) in += cmd.length;
      }
      EXPECT_LE(bytes, ecat::kMaxFrame);
    }
    // A chunk dropped or sent twice while splitting would make these sums differ from the image
    // sizes.
    EXPECT_EQ(out, cfg.outputSize);
    EXPECT_EQ(in, cfg.inputSize);
    EXPECT_EQ(cfg.outputSize, drives * desc.slaves[0].outBytes());
  }
}

// The XML parser divides by zero on its first use; the flag must not stay
// behind for the caller and the threads it starts (each test case runs in
// a process of its own, so this parse is the parser's first).
TEST(Eni, ParsingLeavesNoFloatingPointFlagRaised) {
  // Cleared before the segment is generated as well, so the generator's own arithmetic must not
  // leave a flag behind either.
  std::feclearexcept(FE_ALL_EXCEPT);
  bool ok;
  std::string error;
  auto cfg = parse(ecat_segment::generateEni(ecat_segment::makeCia402Segment(2)), ok, error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  // A flag raised before the parse is the caller's and stays.
  std::feraiseexcept(FE_INEXACT);
  // The parsed result is of no interest here. Only the flags count: the one raised above must
  // survive and no other may join it.
  parse(ecat_segment::generateEni(ecat_segment::makeCia402Segment(1)), ok, error);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
  std::feclearexcept(FE_ALL_EXCEPT);
}

// The text is a function, so the file of a case is built only when the loop reaches it.
struct BadCase {
  const char* name;
  std::function<std::string()> text;
};

// Changes the first occurrence only and returns the text as it was when nothing matches. In the
// refusal cases a pattern that no longer matches therefore shows up as a failure, because the
// unchanged file is accepted.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  auto p = s.find(from);
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// Two drives by default, at stations 1001 and 1002, which is enough for a case that gives two
// slaves the same address.
std::string generated(size_t n = 2) { return ecat_segment::generateEni(ecat_segment::makeCia402Segment(n)); }

TEST(Eni, UnusableFilesAreRefused) {
  // Several cases sit just past a limit. A datagram of 1490 bytes makes a frame of 14 + 2 + 10 +
  // 1490 + 2 = 1518 bytes, four above the wire's 1514; 256 is the first value that does not fit a
  // NetId byte; 040 has an odd number of hexadecimal digits.
  const BadCase cases[] = {
      {"malformed XML", [] { return defaultEni().substr(0, 400); }},
      {"not XML", [] { return std::string("hello"); }},
      {"wrong root", [] { return std::string("<Other/>"); }},
      {"unknown command", [] { return replaced(defaultEni(), "<Cmd>8</Cmd>", "<Cmd>99</Cmd>"); }},
      {"unknown transition", [] { return replaced(defaultEni(), "<Transition>IP", "<Transition>XX"); }},
      {"bad number", [] { return replaced(defaultEni(), "<Ado>304</Ado>", "<Ado>3x4</Ado>"); }},
      {"negative number", [] { return replaced(defaultEni(), "<Ado>304</Ado>", "<Ado>-1</Ado>"); }},
      {"bad hex", [] { return replaced(defaultEni(), "<Data>0400</Data>", "<Data>04G0</Data>"); }},
      {"odd hex", [] { return replaced(defaultEni(), "<Data>0400</Data>", "<Data>040</Data>"); }},
      {"frame above 1514 bytes",
       [] { return replaced(defaultEni(), "<DataLength>2</DataLength>", "<DataLength>1490</DataLength>"); }},
      {"datagram above the largest", [] { return replaced(defaultEni(), "<DataLength>256</DataLength>", "<DataLength>5000</DataLength>"); }},
      {"slave without identity", [] { return replaced(generated(), "<VendorId>1638</VendorId>", ""); }},
      {"duplicate station address", [] { return replaced(generated(), "<PhysAddr>1002</PhysAddr>", "<PhysAddr>1001</PhysAddr>"); }},
      {"image above the limit", [] { return replaced(generated(), "<ByteSize>30</ByteSize>", "<ByteSize>9999999</ByteSize>"); }},
      {"cyclic command outside the image", [] { return replaced(generated(), "<ByteSize>22</ByteSize>", "<ByteSize>4</ByteSize>"); }},
      {"unknown protocol", [] { return replaced(generated(), "<Protocol>CoE</Protocol>", "<Protocol>XoE</Protocol>"); }},
      {"wrong EtherType", [] { return replaced(defaultEni(), "A488", "0800"); }},
      {"short AoE NetId",
       [] { return replaced(generated(), "<Protocol>CoE</Protocol>", "<Protocol>CoE</Protocol><AoE><NetId>5.0.1</NetId></AoE>"); }},
      {"AoE NetId byte above 255",
       [] { return replaced(generated(), "<Protocol>CoE</Protocol>", "<Protocol>CoE</Protocol><AoE><NetId>5.0.1.2.1.256</NetId></AoE>"); }},
      {"AoE NetId with a tail",
       [] { return replaced(generated(), "<Protocol>CoE</Protocol>", "<Protocol>CoE</Protocol><AoE><NetId>5.0.1.2.1.1x</NetId></AoE>"); }},
      {"EoE address with five parts",
       [] { return replaced(generated(), "<Protocol>CoE</Protocol>", "<Protocol>CoE</Protocol><EoE><IpAddr>1.2.3.4.5</IpAddr></EoE>"); }},
      {"EoE MAC not hexadecimal",
       [] { return replaced(generated(), "<Protocol>CoE</Protocol>", "<Protocol>CoE</Protocol><EoE><MacAddr>02-00-00-00-0G-01</MacAddr></EoE>"); }},
      {"EoE DNS name of 32 characters",
       [] { return replaced(generated(), "<Protocol>CoE</Protocol>", "<Protocol>CoE</Protocol><EoE><DnsName>" + std::string(32, 'n') + "</DnsName></EoE>"); }},
  };
  for (const auto& c : cases) {
    std::string text = c.text();
    bool ok;
    std::string error;
    parse(text, ok, error);
    // A refusal must also give a reason. EXPECT lets the remaining cases run after a failure, and
    // the name tells which case it was.
    EXPECT_FALSE(ok) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

// The refused file describes three slaves and the one in force two, so the count read back tells
// which of them the master kept.
TEST(Eni, RefusedFileLeavesThePreviousConfiguration) {
  ecm_test::Bus bus(1, ecat_segment::makeCia402Segment(2));
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  auto bad = (bus.dir() / "bad.xml").string();
  ecm_test::writeFile(bad, replaced(generated(3), "<PhysAddr>1002</PhysAddr>", "<PhysAddr>1001</PhysAddr>"));
  auto c = ecm_test::configParams();
  // The length passed in includes the terminating zero, hence size plus one.
  EXPECT_EQ(u32ECM_Configure(1, &c, bad.c_str(), static_cast<uint32_t>(bad.size() + 1)), ECM_E_INVALID_CONFIG);
  ECM_UINT32 n = 0;
  ASSERT_EQ(u32ECM_GetNumConfiguredSlaves(1, &n), ECM_S_OK);
  EXPECT_EQ(n, 2u);
  // a path without its terminating zero inside the given length is refused too
  EXPECT_EQ(u32ECM_Configure(1, &c, bad.c_str(), static_cast<uint32_t>(bad.size())), ECM_E_INVALID_PARAMETER);
  // The path has 20 characters, so 21 covers its zero. The length is therefore in order, and the
  // refusal is about the file that cannot be read.
  EXPECT_EQ(u32ECM_Configure(1, &c, "/nonexistent/eni.xml", 21), ECM_E_INVALID_CONFIG);
}

TEST(Eni, DefaultFileConfiguresAMasterThatReachesOp) {
  ecm_test::Bus bus(2, ecat_segment::SegmentDescription{});
  auto path = (bus.dir() / "default.xml").string();
  ecm_test::writeFile(path, defaultEni());
  auto c = ecm_test::configParams();
  ASSERT_EQ(u32ECM_Configure(2, &c, path.c_str(), static_cast<uint32_t>(path.size() + 1)), ECM_S_OK);
  EXPECT_TRUE(bus.reach(eECM_State_OP));
  // the master's own dictionary holds the file's checksum at 0x2002:2
  uint8_t buf[4];
  ECM_UINT32 len = 0;
  // Station 0 addresses the master itself. This thread runs no cycle during the call, so the
  // answer must not depend on one.
  ASSERT_EQ(u32ECM_CoeSdoUpload(2, eECM_AddressType_STATION, 0, 0x2002, 2, 0, buf, 4, &len, 1), ECM_S_OK);
  std::string text = defaultEni();
  EXPECT_EQ(len, 4u);
  // The checksum covers the bytes of the file alone, without the string's terminating zero.
  EXPECT_EQ(ecat::rd32(buf), ecm::crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace
