// Network information file matching a segment description: slave identities,
// station addresses, mailboxes, init commands for sync managers and FMMUs,
// the process image and the cyclic frames with logical addresses.
#include <cstdio>
#include <sstream>

#include "ecat_frame.h"
#include "ecat_segment/segment.h"

namespace ecat_segment {

namespace {

// Outputs and inputs are addressed in separate logical windows. They lie 0x10000 bytes apart, so
// the outputs of all slaves together must not exceed 65536 bytes or they would run into the input
// window.
constexpr uint32_t kLogicalOut = 0x00010000;
constexpr uint32_t kLogicalIn = 0x00020000;
// Process data per frame and direction: the first frame carries the
// outputs' write and the inputs' read of one chunk each, next to the DC time
// (8 bytes) and the state read (2 bytes), and stays within one frame on the
// wire.
constexpr uint32_t kChunk =
    static_cast<uint32_t>((ecat::kMaxFrame - ecat::kEthHeader - ecat::kEcatHeader - 4 * (ecat::kDatagramHeader + ecat::kWkcSize) -
                           8 - 2) /
                          2);
// Two chunks take 1440 bytes; the 10 bytes of DC time and state, four datagram headers with their
// counters, and the frame headers fill the rest. A command added to the first frame needs a
// smaller chunk.
static_assert(kChunk == 720, "two chunks and the first frame's other commands fill one frame");

// Two uppercase digits per byte without separators, the form of the Data elements: bytes 0x0A and
// 0xFF give 0AFF.
std::string hex(const std::vector<uint8_t>& b) {
  std::string s;
  char t[3];
  for (uint8_t x : b) {
    std::snprintf(t, sizeof t, "%02X", x);
    s += t;
  }
  return s;
}

// Low byte first, as the slave registers expect: 0x1234 is stored as 34 12. put32 builds on this
// by adding the low word first.
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, static_cast<uint16_t>(x));
  put16(v, static_cast<uint16_t>(x >> 16));
}

// Appends the 8 register bytes of one sync manager: start, length, control, status, activate and
// PDI control. Length 0 leaves it deactivated, so a slave with data in one direction only can use
// the same command.
void sm(std::vector<uint8_t>& v, uint16_t start, uint16_t len, uint8_t control) {
  put16(v, start);
  put16(v, len);
  v.push_back(control);
  v.push_back(0);
  v.push_back(len > 0 ? 1 : 0);
  v.push_back(0);
}

// Appends the 16 register bytes of one FMMU. Start bit 0 and end bit 7 map whole bytes only, so
// each slave's area has to begin on a byte boundary of the logical image. Length 0 leaves the
// entry inactive.
void fmmu(std::vector<uint8_t>& v, uint32_t logical, uint16_t len, uint16_t phys, uint8_t type) {
  put32(v, logical);
  put16(v, len);
  v.push_back(0);
  v.push_back(7);
  put16(v, phys);
  v.push_back(0);
  v.push_back(type);
  v.push_back(len > 0 ? 1 : 0);
  v.push_back(0);
  v.push_back(0);
  v.push_back(0);
}

// Writes one init command of a slave, with numbers in decimal. What adp means depends on cmd: a
// position for APWR, a station address for FPWR. The data length follows from the hex string.
void initCmd(std::ostringstream& x, const char* transition, const char* comment, int cmd, uint16_t adp, uint16_t ado,
             const std::vector<uint8_t>& data) {
  x << "        <InitCmd>\n          <Transition>" << transition << "</Transition>\n          <BeforeSlave>0</BeforeSlave>\n"
    << "          <Comment>" << comment << "</Comment>\n          <Requires>cycle</Requires>\n"
    << "          <Cmd>" << cmd << "</Cmd>\n          <Adp>" << adp << "</Adp>\n          <Ado>" << ado << "</Ado>\n"
    << "          <Data>" << hex(data) << "</Data>\n          <Retries>3</Retries>\n        </InitCmd>\n";
}

// Maps the CoE data type codes to names; a code not listed here becomes BYTE, whatever its bit
// size.
const char* typeName(uint16_t t) {
  switch (t) {
    case 1: return "BOOL";
    case 2: return "SINT";
    case 3: return "INT";
    case 4: return "DINT";
    case 6: return "UINT";
    case 7: return "UDINT";
    default: return "BYTE";
  }
}

}  // namespace

// Walks the slaves once and gives each its place in the output and input images. The FMMUs, the
// variables and the cyclic commands all derive from the same running offsets, so they must stay in
// step.
std::string generateEni(const SegmentDescription& desc) {
  std::ostringstream x;
  // These commands go to all slaves before any slave's own: command 8 is a broadcast write, and
  // the decimal offsets 16, 1536 and 2048 are registers 0x0010, 0x0600 and 0x0800. They clear old
  // addresses and mappings, which could otherwise clash with those set below.
  x << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<EtherCATConfig>\n  <Config>\n    <Master>\n      <Info>\n"
    << "        <Name>EtherCAT_Master</Name>\n        <Destination>FFFFFFFFFFFF</Destination>\n"
    << "        <Source>FFFFFFFFFFFF</Source>\n        <EtherType>A488</EtherType>\n      </Info>\n"
    << "      <InitCmds>\n"
    << "        <InitCmd>\n          <Transition>IP</Transition>\n          <BeforeSlave>1</BeforeSlave>\n"
    << "          <Comment>clear configured addresses</Comment>\n          <Requires>cycle</Requires>\n"
    << "          <Cmd>8</Cmd>\n          <Adp>0</Adp>\n          <Ado>16</Ado>\n          <Data>0000</Data>\n"
    << "          <Retries>3</Retries>\n        </InitCmd>\n"
    << "        <InitCmd>\n          <Transition>IP</Transition>\n          <BeforeSlave>1</BeforeSlave>\n"
    << "          <Comment>clear fmmu</Comment>\n          <Requires>cycle</Requires>\n"
    << "          <Cmd>8</Cmd>\n          <Adp>0</Adp>\n          <Ado>1536</Ado>\n          <DataLength>256</DataLength>\n"
    << "          <Retries>3</Retries>\n        </InitCmd>\n"
    << "        <InitCmd>\n          <Transition>IP</Transition>\n          <BeforeSlave>1</BeforeSlave>\n"
    << "          <Comment>clear sm</Comment>\n          <Requires>cycle</Requires>\n"
    << "          <Cmd>8</Cmd>\n          <Adp>0</Adp>\n          <Ado>2048</Ado>\n          <DataLength>256</DataLength>\n"
    << "          <Retries>3</Retries>\n        </InitCmd>\n"
    << "      </InitCmds>\n    </Master>\n";
  // Byte offsets of the current slave in the two images. After the loop they are the total image
  // sizes.
  uint32_t outOff = 0, inOff = 0;
  // Variables are collected on the side because the process image comes after the cyclic part in
  // the document, while their offsets are known only during this walk.
  std::ostringstream inVars, outVars;
  uint32_t outSlaves = 0, inSlaves = 0;
  for (size_t i = 0; i < desc.slaves.size(); ++i) {
    const auto& s = desc.slaves[i];
    // Position addresses count down from 0: the first slave has 0, the second 65535, the third
    // 65534. Each slave adds one as the frame passes, and the one that sees 0 is addressed.
    uint16_t autoInc = static_cast<uint16_t>(0x10000 - i);
    x << "    <Slave>\n      <Info>\n        <Name>" << s.name << "</Name>\n        <PhysAddr>" << s.station
      << "</PhysAddr>\n        <AutoIncAddr>" << autoInc << "</AutoIncAddr>\n        <VendorId>" << s.vendorId
      << "</VendorId>\n        <ProductCode>" << s.productCode << "</ProductCode>\n        <RevisionNo>" << s.revision
      << "</RevisionNo>\n        <SerialNo>" << s.serial << "</SerialNo>\n      </Info>\n";
    uint16_t ob = s.outBytes(), ib = s.inBytes();
    x << "      <ProcessData>\n";
    // The image is described in bits, hence the factor 8. A direction without data gets no element
    // at all.
    if (ob) x << "        <Send>\n          <BitStart>" << outOff * 8 << "</BitStart>\n          <BitLength>" << ob * 8 << "</BitLength>\n        </Send>\n";
    if (ib) x << "        <Recv>\n          <BitStart>" << inOff * 8 << "</BitStart>\n          <BitLength>" << ib * 8 << "</BitLength>\n        </Recv>\n";
    x << "      </ProcessData>\n";
    // A slave without a mailbox gets neither the protocol list nor the mailbox sync managers
    // further down.
    if (s.mbxOutSize) {
      x << "      <Mailbox>\n        <Send>\n          <Start>" << s.mbxOutStart << "</Start>\n          <Length>"
        << s.mbxOutSize << "</Length>\n        </Send>\n        <Recv>\n          <Start>" << s.mbxInStart
        << "</Start>\n          <Length>" << s.mbxInSize << "</Length>\n        </Recv>\n";
      if (s.protocols & 0x01) x << "        <Protocol>AoE</Protocol>\n";
      if (s.protocols & 0x02) x << "        <Protocol>EoE</Protocol>\n";
      if (s.protocols & 0x04) x << "        <Protocol>CoE</Protocol>\n";
      if (s.protocols & 0x08) x << "        <Protocol>FoE</Protocol>\n";
      if (s.protocols & 0x10) x << "        <Protocol>SoE</Protocol>\n";
      if (s.protocols & 0x20) x << "        <Protocol>VoE</Protocol>\n";
      if (s.protocols & 0x01) {
        uint8_t id[6];
        aoeNetIdOf(s.station, id);
        // The casts make the stream print numbers; a uint8_t would come out as a character.
        x << "        <AoE>\n          <NetId>" << int(id[0]) << "." << int(id[1]) << "." << int(id[2]) << "."
          << int(id[3]) << "." << int(id[4]) << "." << int(id[5]) << "</NetId>\n        </AoE>\n";
      }
      if (s.protocols & 0x02) {  // link-local IP parameters made from the station address
        // The two bytes of the station address make the parameters distinct per slave: station
        // 1001 is 0x03E9, which gives MAC 02-00-00-00-03-E9 and IP 169.254.3.233.
        const int hi = s.station >> 8, lo = s.station & 0xFF;
        char mac[18];
        std::snprintf(mac, sizeof mac, "02-00-00-00-%02X-%02X", hi, lo);
        x << "        <EoE>\n          <MacAddr>" << mac << "</MacAddr>\n          <IpAddr>169.254." << hi << "." << lo
          << "</IpAddr>\n          <SubnetMask>255.255.0.0</SubnetMask>\n"
          << "          <DefaultGateway>169.254.0.1</DefaultGateway>\n          <DnsServer>169.254.0.1</DnsServer>\n"
          << "          <DnsName>" << s.name << "</DnsName>\n        </EoE>\n";
      }
      x << "      </Mailbox>\n";
    }
    x << "      <InitCmds>\n";
    std::vector<uint8_t> v;
    put16(v, s.station);
    // This one has to go by position, because the slave has no station address until it is done.
    // The later commands use FPWR with that address, so it must stay first.
    initCmd(x, "IP", "set station address", ecat::APWR, autoInc, 0x0010, v);
    if (s.mbxOutSize) {
      v.clear();
      // Both entries go out in one write from 0x0800 on, so their order decides the assignment:
      // sync manager 0 takes the master's mailbox writes and sync manager 1 the slave's answers.
      sm(v, s.mbxOutStart, s.mbxOutSize, 0x26);
      sm(v, s.mbxInStart, s.mbxInSize, 0x22);
      initCmd(x, "IP", "set mailbox sync managers", ecat::FPWR, s.station, 0x0800, v);
    }
    if (ob || ib) {
      v.clear();
      // 0x0810 is 0x0800 plus two entries of 8 bytes, so these are sync managers 2 for outputs and
      // 3 for inputs, also on a slave without a mailbox.
      sm(v, s.pdOutStart, ob, 0x64);
      sm(v, s.pdInStart, ib, 0x20);
      initCmd(x, "PS", "set process data sync managers", ecat::FPWR, s.station, 0x0810, v);
      v.clear();
      // Type 2 lets the master write through the mapping and type 1 lets it read. With outOff 4
      // and 2 output bytes, logical addresses 0x00010004 and 0x00010005 reach the slave's memory
      // from pdOutStart on.
      fmmu(v, kLogicalOut + outOff, ob, s.pdOutStart, 2);
      fmmu(v, kLogicalIn + inOff, ib, s.pdInStart, 1);
      initCmd(x, "PS", "set fmmu", ecat::FPWR, s.station, 0x0600, v);
    }
    if (s.dc) {
      v.clear();
      // The registers count in nanoseconds, so a 1000 us cycle is written as 1000000. The second
      // value, for Sync1, stays 0.
      put32(v, desc.cycleTimeUs * 1000u);
      put32(v, 0);
      initCmd(x, "PS", "set dc cycle times", ecat::FPWR, s.station, 0x09A0, v);
      v.assign(1, 0x03);  // cyclic operation with Sync0
      // Sent one transition later than the cycle times, since Sync0 must not start before its
      // period is set.
      initCmd(x, "SO", "activate sync0", ecat::FPWR, s.station, 0x0981, v);
    }
    x << "      </InitCmds>\n";
    if (s.dc)
      x << "      <DC>\n        <CycleTime0>" << desc.cycleTimeUs * 1000u << "</CycleTime0>\n        <CycleTime1>0</CycleTime1>\n"
        << "        <ShiftTime0>" << s.dcShiftNs << "</ShiftTime0>\n      </DC>\n";
    x << "    </Slave>\n";
    // Entries are packed bit by bit from the slave's first byte: with outOff 4 the first entry is
    // at bit 32, and an 8-bit entry puts the next at bit 40.
    uint32_t bit = outOff * 8;
    for (const auto& e : s.outputs) {
      outVars << "        <Variable>\n          <Name>" << s.name << "." << e.name << "</Name>\n          <DataType>"
              << typeName(e.dataType) << "</DataType>\n          <BitSize>" << int(e.bits) << "</BitSize>\n          <BitOffs>"
              << bit << "</BitOffs>\n          <Index>" << e.index << "</Index>\n          <SubIndex>" << int(e.subIndex)
              << "</SubIndex>\n        </Variable>\n";
      bit += e.bits;
    }
    bit = inOff * 8;
    for (const auto& e : s.inputs) {
      inVars << "        <Variable>\n          <Name>" << s.name << "." << e.name << "</Name>\n          <DataType>"
             << typeName(e.dataType) << "</DataType>\n          <BitSize>" << int(e.bits) << "</BitSize>\n          <BitOffs>"
             << bit << "</BitOffs>\n          <Index>" << e.index << "</Index>\n          <SubIndex>" << int(e.subIndex)
             << "</SubIndex>\n        </Variable>\n";
      if (e.index == 0x60FD) {
        // the switches of the CiA 402 digital inputs, each a variable of its own
        const char* switches[] = {"Negative limit switch", "Positive limit switch", "Home switch"};
        // Bits 0 to 2 of the entry get names of their own on top of the entry itself. If it starts
        // at bit 64, the switches are at 64, 65 and 66. The position then moves on by the entry's
        // size only, as these add no data.
        for (uint32_t b = 0; b < 3; ++b)
          inVars << "        <Variable>\n          <Name>" << s.name << "." << switches[b]
                 << "</Name>\n          <DataType>BOOL</DataType>\n          <BitSize>1</BitSize>\n          <BitOffs>"
                 << bit + b << "</BitOffs>\n          <Index>" << e.index << "</Index>\n          <SubIndex>0</SubIndex>\n"
                 << "        </Variable>\n";
      }
      bit += e.bits;
    }
    // Advanced only now, because the process data, FMMUs and variables above all need this slave's
    // own start.
    outOff += ob;
    inOff += ib;
    if (ob) ++outSlaves;
    if (ib) ++inSlaves;
  }
  x << "    <Cyclic>\n      <CycleTime>" << desc.cycleTimeUs << "</CycleTime>\n";
  // Rounds up to whole chunks and lets the larger direction decide: 1000 output and 300 input
  // bytes need max(2, 1) = 2 frames.
  uint32_t chunks = std::max((outOff + kChunk - 1) / kChunk, (inOff + kChunk - 1) / kChunk);
  // Without any process data one frame is still needed for the state read.
  if (chunks == 0) chunks = 1;
  // with distributed clocks the first frame starts with the reference clock's
  // time (the first DC slave) read and written to every other slave
  size_t reference = desc.slaves.size();
  // Stops at the first slave with DC. If there is none, reference stays at the slave count, which
  // the code below takes as no reference clock.
  for (size_t i = 0; i < desc.slaves.size() && reference == desc.slaves.size(); ++i)
    if (desc.slaves[i].dc) reference = i;
  for (uint32_t c = 0; c < chunks; ++c) {
    x << "      <Frame>\n";
    if (c == 0 && reference < desc.slaves.size()) {
      // ARMW reads register 0x0910 (2320) at the addressed position and writes the value to the
      // other slaves. A reference at index 2 gets Adp 65534. It also runs in PREOP, so the clocks
      // can settle before process data starts.
      x << "        <Cmd>\n          <State>PREOP</State>\n          <State>SAFEOP</State>\n          <State>OP</State>\n"
        << "          <Comment>dc system time</Comment>\n          <Cmd>" << int{ecat::ARMW} << "</Cmd>\n          <Adp>"
        << static_cast<uint16_t>(0x10000 - reference) << "</Adp>\n          <Ado>2320</Ado>\n"
        << "          <DataLength>8</DataLength>\n          <Cnt>" << desc.slaves.size()
        << "</Cnt>\n          <InputOffs>0</InputOffs>\n          <OutputOffs>0</OutputOffs>\n        </Cmd>\n";
    }
    // Writes one logical command of the frame. The two offsets are byte positions in the input and
    // output image where the master takes or places this chunk.
    auto cmd = [&](int command, uint32_t addr, uint32_t len, uint32_t cnt, uint32_t inOffs, uint32_t outOffs) {
      x << "        <Cmd>\n          <State>OP</State>\n          <State>SAFEOP</State>\n          <Comment>process data</Comment>\n"
        << "          <Cmd>" << command << "</Cmd>\n          <Addr>" << addr << "</Addr>\n          <DataLength>" << len
        << "</DataLength>\n          <Cnt>" << cnt << "</Cnt>\n          <InputOffs>" << inOffs
        << "</InputOffs>\n          <OutputOffs>" << outOffs << "</OutputOffs>\n        </Cmd>\n";
    };
    uint32_t o = c * kChunk;
    // the expected counter of a chunk is the number of slaves whose area it touches
    auto touching = [&](bool out, uint32_t lo, uint32_t hi) {
      // Lays the slaves' areas end to end and counts those that overlap [lo, hi). With areas of
      // 700 and 100 bytes, the chunk from 0 to 720 touches both and expects 2, while the chunk
      // from 720 to 800 touches only the second and expects 1.
      uint32_t off = 0, n = 0;
      for (const auto& s : desc.slaves) {
        uint32_t b = out ? s.outBytes() : s.inBytes();
        if (b && off < hi && off + b > lo) ++n;
        off += b;
      }
      return n;
    };
    // The directions can differ in length, so each is tested by itself and a later frame may carry
    // only one of them. The last chunk is cut to the bytes that remain.
    if (o < outOff) cmd(ecat::LWR, kLogicalOut + o, std::min(kChunk, outOff - o), touching(true, o, std::min(o + kChunk, outOff)), 0, o);
    if (o < inOff) cmd(ecat::LRD, kLogicalIn + o, std::min(kChunk, inOff - o), touching(false, o, std::min(o + kChunk, inOff)), o, 0);
    // Command 7 is a broadcast read, here of the AL status at 0x0130 (304). Every slave answers
    // it, so the expected counter is the slave count. Once per cycle is enough, hence only in the
    // first frame.
    if (c == 0) {
      x << "        <Cmd>\n          <State>OP</State>\n          <State>SAFEOP</State>\n          <State>PREOP</State>\n"
        << "          <Comment>cyclic cmd</Comment>\n          <Cmd>7</Cmd>\n          <Adp>0</Adp>\n          <Ado>304</Ado>\n"
        << "          <DataLength>2</DataLength>\n          <Cnt>" << desc.slaves.size()
        << "</Cnt>\n          <InputOffs>0</InputOffs>\n          <OutputOffs>0</OutputOffs>\n        </Cmd>\n";
    }
    x << "      </Frame>\n";
  }
  (void)outSlaves;
  (void)inSlaves;
  // The image sizes are the final offsets, so they cover exactly the areas given to the slaves
  // above.
  x << "    </Cyclic>\n    <ProcessImage>\n      <Inputs>\n        <ByteSize>" << inOff << "</ByteSize>\n"
    << inVars.str() << "      </Inputs>\n      <Outputs>\n        <ByteSize>" << outOff << "</ByteSize>\n"
    << outVars.str() << "      </Outputs>\n    </ProcessImage>\n  </Config>\n</EtherCATConfig>\n";
  return x.str();
}

}  // namespace ecat_segment
