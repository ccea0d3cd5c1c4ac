/*
 * Runs a simulated EtherCAT segment in memory: a frame is split into datagrams, each passes the
 * present slaves in order, and the data, working counter and address are changed in place. Frames
 * that carry a logical write also advance a cycle counter, which triggers the faults scheduled for
 * each slave. Tests or an operator can disturb the slaves through direct calls or through text
 * commands that end in the same calls; one mutex keeps these apart from frame processing. The
 * second half turns a JSON text into the checked descriptions, with object dictionary and process
 * data lists, from which a Segment is built.
 */
#include "ecat_segment/segment.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ecat_frame.h"
#include "slave.h"

namespace ecat_segment {

// Adds up the mapped bits and rounds down to whole bytes. The basic CiA 402 outputs are 16 + 32 +
// 32 + 8 = 88 bits, so 11 bytes.
uint16_t SlaveDescription::outBytes() const {
  uint32_t bits = 0;
  for (const auto& e : outputs) bits += e.bits;
  return static_cast<uint16_t>(bits / 8);
}
uint16_t SlaveDescription::inBytes() const {
  uint32_t bits = 0;
  for (const auto& e : inputs) bits += e.bits;
  return static_cast<uint16_t>(bits / 8);
}

// slaves_ and scheduled_ are filled side by side, so one index names a slave and its fault list in
// both; processFrame and applyFault rely on it.
Segment::Segment(const SegmentDescription& desc) : cycleTimeUs_(desc.cycleTimeUs) {
  for (const auto& s : desc.slaves) {
    slaves_.push_back(std::make_unique<Slave>(s, desc.cycleTimeUs));
    scheduled_.push_back(s.faults);
  }
}
Segment::~Segment() = default;

// Takes no lock, as the constructor fills slaves_ and no method here adds or removes entries.
size_t Segment::slaveCount() const { return slaves_.size(); }

// Holds the lock for the whole frame, so an injected fault takes effect between two frames and not
// between two slaves of one. A frame that fails to parse is only counted as dropped: no slave sees
// it and no cycle passes.
bool Segment::processFrame(uint8_t* frame, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ecat::DatagramView> datagrams;
  if (ecat::parseFrame(frame, size, datagrams) != ecat::ParseResult::Ok) {
    ++dropped_;
    return false;
  }
  bool processData = false;
  for (auto& d : datagrams) {
    // The flag is set per frame, so several logical writes in one frame still make a single cycle.
    // A frame with only LRD does not count as one.
    if (d.cmd == ecat::LWR || d.cmd == ecat::LRW) processData = true;
    // Counting goes on from the value that arrived in the datagram; it is not reset to zero.
    uint16_t wkc = d.wkc;
    uint16_t position = 0;
    // The order of slaves_ is the order on the wire. All of them work on the same d.data, so a
    // slave sees what those before it left there.
    for (auto& s : slaves_) {
      // An absent slave is skipped before position is counted up, so those behind it move forward.
      // With the second of three slaves lost, position 1 belongs to the third.
      if (!s->present()) continue;
      switch (d.cmd) {
        case ecat::APRD: case ecat::APWR: case ecat::APRW:
          // Position addresses count up to zero in 16 bits: the master sends 0xFFFE for the third
          // slave, and 0xFFFE + 2 wraps to 0 there. Without the cast the sum would be an int of
          // 65536 and would not match.
          if (static_cast<uint16_t>(d.adp() + position) == 0) wkc += s->access(d.cmd, d.ado(), d.data, d.length);
          break;
        case ecat::FPRD: case ecat::FPWR: case ecat::FPRW:
          if (s->station() == d.adp()) wkc += s->access(d.cmd, d.ado(), d.data, d.length);
          break;
        // read multiple write: the addressed slave reads into the datagram,
        // every other slave writes what the datagram holds when it passes
        case ecat::ARMW: {
          // Slaves ahead of the addressed one write the data as it came from the master; those
          // behind it write the value just read. The access command is chosen here because the
          // slaves not addressed must write too.
          const bool reads = static_cast<uint16_t>(d.adp() + position) == 0;
          wkc += s->access(reads ? uint8_t{ecat::APRD} : uint8_t{ecat::APWR}, d.ado(), d.data, d.length);
          break;
        }
        case ecat::FRMW: {
          const bool reads = s->station() == d.adp();
          wkc += s->access(reads ? uint8_t{ecat::FPRD} : uint8_t{ecat::FPWR}, d.ado(), d.data, d.length);
          break;
        }
        case ecat::BRD: case ecat::BWR: case ecat::BRW:
          wkc += s->access(d.cmd, d.ado(), d.data, d.length);
          break;
        case ecat::LRD: case ecat::LWR: case ecat::LRW:
          wkc += s->logical(d.cmd, d.address, d.data, d.length);
          break;
        default:
          break;
      }
      ++position;
    }
    // Leaves the address as it would be after the last slave: position now equals the number of
    // present slaves, so ADP 0 comes back as 3 from three of them. Station and logical addresses
    // stay as sent.
    if (d.cmd == ecat::APRD || d.cmd == ecat::APWR || d.cmd == ecat::APRW || d.cmd == ecat::ARMW ||
        d.cmd == ecat::BRD || d.cmd == ecat::BWR || d.cmd == ecat::BRW) {
      ecat::wr16(d.header + 2, static_cast<uint16_t>(d.adp() + position));  // each slave increments ADP
    }
    ecat::wr16(d.wkcPtr, wkc);
  }
  // Runs once per frame, after all datagrams, so a slave acts on the complete frame and not on
  // part of it.
  for (auto& s : slaves_) {
    if (s->present()) s->endOfFrame();
  }
  ++processed_;
  // The counter goes up before the comparison, so the first process data frame is cycle 1. Faults
  // are applied after the slaves have handled the frame: a slave lost at cycle 5 still answers in
  // frame 5 and is missing from the next one. The whole list is searched each time, so entries
  // need no order by cycle.
  if (processData) {
    ++cycles_;
    for (size_t i = 0; i < scheduled_.size(); ++i)
      for (const auto& f : scheduled_[i])
        if (f.cycle == cycles_) applyFault(i, f);
  }
  return true;
}

// Expects mutex_ to be held by processFrame and therefore calls the slave directly. Going through
// injectDriveFault or setPresent would lock the same mutex again from the same thread and hang.
void Segment::applyFault(size_t position, const ScheduledFault& f) {
  Slave& s = *slaves_[position];
  switch (f.kind) {
    case ScheduledFault::Kind::DriveFault: s.setDriveFault(true, f.errorCode); break;
    case ScheduledFault::Kind::ClearFault: s.setDriveFault(false, 0); break;
    case ScheduledFault::Kind::FollowingError: s.setFollowingLag(f.counts); break;
    case ScheduledFault::Kind::BusLost: s.setPresent(false); break;
    case ScheduledFault::Kind::BusBack: s.setPresent(true); break;
  }
}

// Like the other setters below, takes the lock and silently ignores a position beyond the last
// slave; control checks the position first so that it can report it.
void Segment::injectDriveFault(size_t position, uint16_t errorCode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < slaves_.size()) slaves_[position]->setDriveFault(true, errorCode);
}

void Segment::clearDriveFault(size_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < slaves_.size()) slaves_[position]->setDriveFault(false, 0);
}

void Segment::injectFollowingError(size_t position, int64_t counts) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < slaves_.size()) slaves_[position]->setFollowingLag(counts);
}

void Segment::setEepromBusyReads(size_t position, uint32_t reads) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < slaves_.size()) slaves_[position]->setEepromBusyReads(reads);
}

void Segment::setTransitionCycles(size_t position, uint32_t cycles) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < slaves_.size()) slaves_[position]->setTransitionCycles(cycles);
}

void Segment::refuseState(size_t position, uint8_t state, uint16_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < slaves_.size()) slaves_[position]->setRefusal(state, code);
}

namespace {

// Base 0 lets an operator write decimal, hex or octal: 16, 0x10 and 020 are all sixteen. The first
// character must be a digit because strtoull would skip blanks and accept a sign, turning -1 into
// a huge number. Twenty characters are enough for the largest 64-bit decimal. out is written only
// on success.
bool number(const std::string& text, uint64_t max, uint64_t& out) {
  if (text.empty() || text.size() > 20 || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

}  // namespace

// Takes no lock of its own: the method called at the end locks, and holding mutex_ here would
// block it. Every argument is checked before that call, so a refused command changes nothing.
bool Segment::control(const std::string& line, std::string& error) {
  if (line.size() > 256) {
    error = "command too long";
    return false;
  }
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  struct Verb {
    const char* name;
    size_t args;
  };
  // The number is the count of arguments after the verb, so "refuse 0 4 17" has three.
  static const Verb verbs[] = {{"fault", 2}, {"clear", 1},  {"lag", 2},    {"lost", 1},
                               {"back", 1},  {"eeprom", 2}, {"refuse", 3}, {"slow", 2}};
  const Verb* verb = nullptr;
  for (const auto& v : verbs)
    if (!words.empty() && words[0] == v.name) verb = &v;
  if (verb == nullptr) {
    error = "unknown command";
    return false;
  }
  // The exact count must be settled before words[1] and later words are read below; each verb has
  // at least the slave position.
  if (words.size() != verb->args + 1) {
    error = std::string(verb->name) + ": " + std::to_string(verb->args) + " arguments expected";
    return false;
  }
  uint64_t position = 0, a = 0, b = 0;
  // The limits match the types the values are cast to below: 16 bits for an error code, 32 bits
  // for counts, reads and cycles. A state for "refuse" has to fit in four bits.
  const uint64_t maxA = words[0] == "fault" ? 0xFFFF : words[0] == "refuse" ? 0x0F : 0xFFFFFFFF;
  // With no slaves, size() - 1 would wrap to the largest size_t, so the limit becomes 0 and the
  // test for an empty list then refuses even position 0.
  if (!number(words[1], slaves_.size() == 0 ? 0 : slaves_.size() - 1, position) || slaves_.empty()) {
    error = "no slave " + words[1];
    return false;
  }
  // The count of arguments is tested first, so words[2] and words[3] are touched only where they
  // exist.
  if ((verb->args >= 2 && !number(words[2], maxA, a)) || (verb->args >= 3 && !number(words[3], 0xFFFF, b))) {
    error = std::string(verb->name) + ": a number out of range";
    return false;
  }
  const size_t p = static_cast<size_t>(position);
  const std::string& w = words[0];
  // The last branch needs no test of its own: "refuse" is the only verb left from the table. A
  // verb added there needs a branch here, or it would end up as a refusal.
  if (w == "fault") injectDriveFault(p, static_cast<uint16_t>(a));
  else if (w == "clear") clearDriveFault(p);
  else if (w == "lag") injectFollowingError(p, static_cast<int64_t>(a));
  else if (w == "lost") setPresent(p, false);
  else if (w == "back") setPresent(p, true);
  else if (w == "eeprom") setEepromBusyReads(p, static_cast<uint32_t>(a));
  else if (w == "slow") setTransitionCycles(p, static_cast<uint32_t>(a));
  else refuseState(p, static_cast<uint8_t>(a), static_cast<uint16_t>(b));
  return true;
}

uint64_t Segment::cycles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cycles_;
}

void Segment::setPresent(size_t position, bool present) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < slaves_.size()) slaves_[position]->setPresent(present);
}

// False stands both for a position without a slave and for a failed readOd, so a caller cannot
// tell them apart.
bool Segment::driveValue(size_t position, uint16_t index, uint8_t subIndex, int64_t& value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return position < slaves_.size() && slaves_[position]->readOd(index, subIndex, value);
}

// A position without a slave reads as 0.
uint16_t Segment::alStatus(size_t position) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return position < slaves_.size() ? slaves_[position]->alStatus() : 0;
}

// Adds to the error registers of one port, of which a slave has four. Invalid frames and receive
// errors lie in pairs, the other two in single bytes: port 2 uses 0x0304, 0x0305, 0x030A and
// 0x0312.
void Segment::addPortErrors(size_t position, uint8_t port, uint8_t invalidFrames, uint8_t rxErrors,
                            uint8_t forwarded, uint8_t lostLinks) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position >= slaves_.size() || port > 3) return;
  Slave& s = *slaves_[position];
  s.addErrors(static_cast<uint16_t>(0x0300 + 2 * port), invalidFrames);
  s.addErrors(static_cast<uint16_t>(0x0301 + 2 * port), rxErrors);
  s.addErrors(static_cast<uint16_t>(0x0308 + port), forwarded);
  s.addErrors(static_cast<uint16_t>(0x0310 + port), lostLinks);
}

uint64_t Segment::framesProcessed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return processed_;
}
uint64_t Segment::framesDropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

// ---- descriptions ---------------------------------------------------------

namespace {

// Packs index and subindex into one number: 0x1018 subindex 1 becomes 0x101801. Sercos parameters
// use their IDN as the index with subindex 0.
uint32_t key(uint16_t index, uint8_t sub) { return (static_cast<uint32_t>(index) << 8) | sub; }

// Stores the value low byte first, as EtherCAT carries it, and keeps only the given number of
// bytes. A value of -4 in 2 bytes becomes FC FF, so signed and unsigned types share this function.
ObjectEntry entry(uint16_t type, size_t bytes, int64_t value, bool writable, const std::string& name) {
  ObjectEntry e;
  e.dataType = type;
  e.writable = writable;
  e.name = name;
  e.value.resize(bytes);
  for (size_t i = 0; i < bytes; ++i) e.value[i] = static_cast<uint8_t>(value >> (8 * i));
  return e;
}

// Reads the options, limits and identity already in s, so it must run after parseDescription has
// set them; a later change to s would not reach the dictionary. It assigns outputs and inputs
// anew, but only adds its bit to protocols.
void addCia402(SlaveDescription& s) {
  s.model = DriveModel::Cia402;
  s.protocols |= 0x04;
  auto& od = s.objects;
  // The low half, 0x0192, is 402, the number of the device profile.
  od[key(0x1000, 0)] = entry(7, 4, 0x00020192, false, "Device type");
  ObjectEntry deviceName;
  deviceName.dataType = 9;
  deviceName.name = "Device name";
  deviceName.writable = false;
  const std::string text = "CiA 402 drive";
  deviceName.value.assign(text.begin(), text.end());
  od[key(0x1008, 0)] = deviceName;
  od[key(0x6040, 0)] = entry(6, 2, 0, true, "Controlword");
  // Bits 4, 6 and 9 are set: voltage enabled, switch on disabled and remote, which is the state of
  // a drive not yet switched on.
  od[key(0x6041, 0)] = entry(6, 2, 0x0250, false, "Statusword");
  od[key(0x6060, 0)] = entry(2, 1, 8, true, "Modes of operation");
  od[key(0x6061, 0)] = entry(2, 1, 0, false, "Modes of operation display");
  od[key(0x6064, 0)] = entry(4, 4, 0, false, "Position actual value");
  od[key(0x6065, 0)] = entry(7, 4, s.followingErrorWindow, true, "Following error window");
  od[key(0x606C, 0)] = entry(4, 4, 0, false, "Velocity actual value");
  od[key(0x607A, 0)] = entry(4, 4, 0, true, "Target position");
  od[key(0x60F4, 0)] = entry(4, 4, 0, false, "Following error actual value");
  od[key(0x60FF, 0)] = entry(4, 4, 0, true, "Target velocity");
  // identity, supported modes (profile position, homing, cyclic position,
  // velocity, torque)
  // and the units: a linear drive of one millimetre per increment
  od[key(0x1018, 0)] = entry(5, 1, 4, false, "Identity object");
  od[key(0x1018, 1)] = entry(7, 4, s.vendorId, false, "Vendor ID");
  od[key(0x1018, 2)] = entry(7, 4, s.productCode, false, "Product code");
  od[key(0x1018, 3)] = entry(7, 4, s.revision, false, "Revision number");
  od[key(0x1018, 4)] = entry(7, 4, s.serial, false, "Serial number");
  ObjectEntry firmware;
  firmware.dataType = 9;
  firmware.name = "Manufacturer software version";
  firmware.writable = false;
  const std::string version = "CIA402-SIM-V0100";
  firmware.value.assign(version.begin(), version.end());
  od[key(0x100A, 0)] = firmware;
  // Finds the power of ten in metres of one count. One count per millimetre gives -3, and each
  // further factor of ten lowers it by one, so 1000 counts give -6, a micrometre. This is exact
  // only for powers of ten, which parseDescription enforces.
  int prefix = -3;
  for (uint32_t n = s.countsPerMillimetre; n >= 10; n /= 10) --prefix;
  // The prefix goes into the top byte and the metre, 0x01, into the next. The casts through int8_t
  // and uint8_t keep the sign from spreading over the upper bits: -6 becomes 0xFA and the unit
  // 0xFA010000. The velocity unit adds 0x03 for seconds and reads 0xFA010300.
  const int64_t unit = (int64_t{static_cast<uint8_t>(static_cast<int8_t>(prefix))} << 24) | (0x01 << 16);
  od[key(0x60A8, 0)] = entry(7, 4, unit, true, "SI unit position");
  od[key(0x60A9, 0)] = entry(7, 4, unit | (0x03 << 8), true, "SI unit velocity");
  od[key(0x60AA, 0)] = entry(7, 4, unit, true, "SI unit acceleration");
  od[key(0x2906, 0)] = entry(5, 1, 3, false, "Torque scaling");
  od[key(0x2906, 1)] = entry(6, 2, 0, true, "Torque scaling type");
  od[key(0x2906, 2)] = entry(6, 2, 1, true, "Torque scaling factor");
  od[key(0x2906, 3)] = entry(3, 2, 0, true, "Torque scaling exponent");
  od[key(0x6091, 0)] = entry(5, 1, 2, false, "Gear ratio");
  od[key(0x6091, 1)] = entry(7, 4, 1, true, "Motor revolutions");
  od[key(0x6091, 2)] = entry(7, 4, 1, true, "Shaft revolutions");
  od[key(0x6092, 0)] = entry(5, 1, 2, false, "Feed constant");
  // a ball screw of 10 mm a revolution, what the torque converts to force by
  od[key(0x6092, 1)] = entry(7, 4, int64_t{10} * s.countsPerMillimetre, true, "Feed");
  od[key(0x6092, 2)] = entry(7, 4, 1, true, "Shaft revolutions");
  od[key(0x6076, 0)] = entry(7, 4, 1000, true, "Motor rated torque");
  // cyclic synchronous torque, in thousandths of the rated torque; in
  // torque mode the drive keeps its speed between the two limits and shows
  // in 0x2911 bit 0 that it holds one of them
  od[key(0x6071, 0)] = entry(3, 2, 0, true, "Target torque");
  // Three times the rated torque, in the same thousandths as the target.
  od[key(0x6072, 0)] = entry(6, 2, 3000, true, "Max torque");
  od[key(0x6077, 0)] = entry(3, 2, 0, false, "Torque actual value");
  od[key(0x2910, 0)] = entry(5, 1, 2, false, "Torque mode velocity limits");
  od[key(0x2910, 1)] = entry(4, 4, 0, true, "Torque mode positive velocity limit");
  od[key(0x2910, 2)] = entry(4, 4, 0, true, "Torque mode negative velocity limit");
  od[key(0x2911, 0)] = entry(6, 2, 0, false, "Torque mode velocity limit status");
  // Bits 0, 5, 7, 8 and 9, one for each of the modes listed above.
  od[key(0x6502, 0)] = entry(7, 4, 0x3A1, false, "Supported drive modes");
  od[key(0x60CA, 0)] = entry(5, 1, 4, true, "Torque option code");
  od[key(0x605A, 0)] = entry(3, 2, 6, true, "Quick stop option code");
  od[key(0x605E, 0)] = entry(3, 2, 2, true, "Fault reaction option code");
  od[key(0x603F, 0)] = entry(6, 2, 0, false, "Error code");
  // profile position and the stop ramps
  od[key(0x6081, 0)] = entry(7, 4, 100000, true, "Profile velocity");
  od[key(0x6083, 0)] = entry(7, 4, s.maxAccel, true, "Profile acceleration");
  od[key(0x6084, 0)] = entry(7, 4, s.maxAccel, true, "Profile deceleration");
  od[key(0x6085, 0)] = entry(7, 4, s.maxAccel, true, "Quick stop deceleration");
  // the edge counters of the two touch probe units, each with a name of its
  // own: the process data variables are found by it
  const char* counters[] = {"Touch probe 1 positive edge counter", "Touch probe 1 negative edge counter",
                            "Touch probe 2 positive edge counter", "Touch probe 2 negative edge counter"};
  // The objects 0x60D5 to 0x60D8 exist with or without a touch probe, but are mapped as inputs
  // only with one, further down, under the same names.
  for (uint16_t i = 0; i < 4; ++i)
    od[key(static_cast<uint16_t>(0x60D5 + i), 0)] = entry(6, 2, s.touchProbe ? 0 : 1, false, counters[i]);
  od[key(0x607C, 0)] = entry(4, 4, 0, true, "Home offset");
  od[key(0x6098, 0)] = entry(2, 1, 37, true, "Homing method");
  // device-specific referencing objects of two drive series
  od[key(0x2034, 0)] = entry(5, 1, 1, false, "Referencing");
  od[key(0x2034, 1)] = entry(4, 4, 0, true, "Reference position");
  od[key(0x2505, 0)] = entry(5, 1, 2, false, "Referencing offsets");
  od[key(0x2505, 1)] = entry(4, 4, 0, true, "Reference offset");
  od[key(0x2505, 2)] = entry(4, 4, 0, true, "Reference position offset");
  // a record for complete access and a large octet string for segmented transfers
  od[key(0x2000, 0)] = entry(5, 1, 3, false, "Parameters");
  od[key(0x2000, 1)] = entry(7, 4, 0x11111111, true, "Parameter 1");
  od[key(0x2000, 2)] = entry(7, 4, 0x22222222, true, "Parameter 2");
  od[key(0x2000, 3)] = entry(6, 2, 0x3333, true, "Parameter 3");
  ObjectEntry blob;
  // The value starts empty and its length may change, up to 1 MiB; the other objects here are
  // created with their length fixed by their content.
  blob.dataType = 10;
  blob.variableSize = true;
  blob.maxSize = 1u << 20;
  blob.name = "Data store";
  od[key(0x2100, 0)] = blob;
  // Every entry must repeat the width and type of its object in the dictionary above, since the
  // two are written down separately. The names match too, as variables are found by them.
  s.outputs = {{0x6040, 0, 16, 6, "Controlword"},
               {0x607A, 0, 32, 4, "Target position"},
               {0x60FF, 0, 32, 4, "Target velocity"},
               {0x6060, 0, 8, 2, "Modes of operation"}};
  // These five make 120 bits, so 15 bytes. The optional inputs are appended behind them and leave
  // the order of the basic ones unchanged.
  s.inputs = {{0x6041, 0, 16, 6, "Statusword"},
              {0x6064, 0, 32, 4, "Position actual value"},
              {0x606C, 0, 32, 4, "Velocity actual value"},
              {0x6061, 0, 8, 2, "Modes of operation display"},
              {0x60F4, 0, 32, 4, "Following error actual value"}};
  if (s.errorCodeInput) s.inputs.push_back({0x603F, 0, 16, 6, "Error code"});
  // The object can be read in any case; only the mapping depends on the reference switch.
  od[key(0x60FD, 0)] = entry(7, 4, 0, false, "Digital inputs");
  if (s.referenceSwitch) s.inputs.push_back({0x60FD, 0, 32, 7, "Digital inputs"});
  // Adds 80 bits to the outputs, which grow from 11 to 21 bytes, and 32 bits to the inputs. All
  // widths are whole bytes, so outBytes and inBytes lose nothing by rounding.
  if (s.torqueProcessData) {
    s.outputs.push_back({0x6071, 0, 16, 3, "Target torque"});
    s.outputs.push_back({0x2910, 1, 32, 4, "Torque mode positive velocity limit"});
    s.outputs.push_back({0x2910, 2, 32, 4, "Torque mode negative velocity limit"});
    s.inputs.push_back({0x6077, 0, 16, 3, "Torque actual value"});
    s.inputs.push_back({0x2911, 0, 16, 6, "Torque mode velocity limit status"});
  }
  // Unlike the counters, these objects exist only with a touch probe, so reading 0x60B9 on a drive
  // without one finds no entry in the dictionary.
  if (s.touchProbe) {
    od[key(0x60B8, 0)] = entry(6, 2, 0, true, "Touch probe function");
    od[key(0x60B9, 0)] = entry(6, 2, 0, false, "Touch probe status");
    od[key(0x60BA, 0)] = entry(4, 4, 0, false, "Touch probe 1 positive edge");
    od[key(0x60BB, 0)] = entry(4, 4, 0, false, "Touch probe 1 negative edge");
    od[key(0x60BC, 0)] = entry(4, 4, 0, false, "Touch probe 2 positive edge");
    od[key(0x60BD, 0)] = entry(4, 4, 0, false, "Touch probe 2 negative edge");
    s.inputs.push_back({0x60B9, 0, 16, 6, "Touch probe status"});
    s.inputs.push_back({0x60BA, 0, 32, 4, "Touch probe 1 positive edge"});
    s.inputs.push_back({0x60BB, 0, 32, 4, "Touch probe 1 negative edge"});
    s.inputs.push_back({0x60BC, 0, 32, 4, "Touch probe 2 positive edge"});
    s.inputs.push_back({0x60BD, 0, 32, 4, "Touch probe 2 negative edge"});
    for (uint16_t i = 0; i < 4; ++i) s.inputs.push_back({static_cast<uint16_t>(0x60D5 + i), 0, 16, 6, counters[i]});
  }
}

// Fills two tables under the same IDN: objects holds the current value, idns its name, unit,
// limits and attribute. Process data refers to the parameters by IDN, with subindex 0.
void addSercos(SlaveDescription& s) {
  s.model = DriveModel::Sercos;
  s.protocols |= 0x10;
  // Supports lengths of 2 and 4 bytes only: anything other than 2 gets the type and length code of
  // 4. Limits are stored but not compared with the starting value here.
  auto param = [&](uint16_t idn, size_t bytes, int64_t value, const char* name, const char* unit, int64_t min,
                   int64_t max, bool writable, bool procedure = false) {
    s.objects[key(idn, 0)] = entry(bytes == 2 ? 6 : 4, bytes, value, writable, name);
    SoeParameter p;
    p.name = name;
    p.unit = unit;
    p.min = min;
    p.max = max;
    p.writable = writable;
    // Gives 0x10000 for 2 bytes and 0x20000 for 4. Bit 19 marks a procedure command, so the 2-byte
    // commands below end up with 0x90000.
    p.attribute = static_cast<uint32_t>((bytes == 2 ? 1u : 2u) << 16);  // data length code
    if (procedure) p.attribute |= 1u << 19;
    s.idns[idn] = p;
  };
  param(47, 4, 0, "Position command value", "Incr", INT32_MIN, INT32_MAX, true);
  param(51, 4, 0, "Position feedback value 1", "Incr", INT32_MIN, INT32_MAX, false);
  param(134, 2, 0, "Master control word", "", 0, 0xFFFF, true);
  param(135, 2, 0, "Drive status word", "", 0, 0xFFFF, false);
  param(159, 4, 100000, "Monitoring window", "Incr", 0, 10000000, true);
  // The top bit selects the product-specific set, P-0-0100, and keeps it apart from standard
  // parameters: 0x8000 | 115 below does not collide with 115.
  param(0x8000 | 100, 4, 5000, "Velocity loop gain", "mA/rpm", 0, 100000, true);
  // referencing, absolute position, positive stop and standstill
  param(52, 4, 0, "Reference distance 1", "Incr", INT32_MIN, INT32_MAX, true);
  param(54, 4, 0, "Reference distance 2", "Incr", INT32_MIN, INT32_MAX, true);
  param(115, 2, 0, "Position feedback 2 type", "", 0, 0xFFFF, true);
  param(124, 4, 10, "Standstill window", "Incr/s", 0, INT32_MAX, true);
  param(147, 2, 0x60, "Homing parameter", "", 0, 0xFFFF, true);
  param(150, 4, 0, "Reference offset 1", "Incr", INT32_MIN, INT32_MAX, true);
  param(151, 4, 0, "Reference offset 2", "Incr", INT32_MIN, INT32_MAX, true);
  param(277, 2, 0x0040, "Position feedback 1 type", "", 0, 0xFFFF, true);
  param(305, 2, 0, "Allocation of real-time status bit 1", "", 0, 0xFFFF, true);
  param(331, 2, 1, "Status n_feedback = 0", "", 0, 0xFFFF, false);
  param(403, 2, 0, "Position feedback value status", "", 0, 0xFFFF, false);
  param(415, 2, 0, "Allocation of real-time status bit 2", "", 0, 0xFFFF, true);
  param(448, 2, 0, "Set absolute position control", "", 0, 0xFFFF, true);
  param(530, 2, 1000, "Clamping torque", "0.1%", 0, 0x7FFF, true);
  param(0x8000 | 115, 2, 0, "Device control status", "", 0, 0xFFFF, false);
  // scaling: rotary, 0.0001 degree per increment, velocity 0.036 degree/s
  // per increment; operation modes, limits and position processing
  param(76, 2, 0x0002, "Position data scaling type", "", 0, 0xFFFF, true);
  param(77, 2, 0, "Linear position data scaling factor", "", 0, 0xFFFF, true);
  param(78, 2, 0, "Linear position data scaling exponent", "", -32768, 32767, true);
  // 3600000 increments of 0.0001 degree make the 360 degrees of one revolution. parseDescription
  // may replace this value by positionResolution.
  param(79, 4, 3600000, "Rotational position resolution", "Incr", 0, INT32_MAX, true);
  param(103, 4, 0, "Modulo value", "Incr", 0, INT32_MAX, true);
  param(44, 2, 0x0022, "Velocity data scaling type", "", 0, 0xFFFF, true);
  // Factor 1 and exponent -4 mean 0.0001 revolutions a second, which is the 0.036 degree/s named
  // above.
  param(45, 2, 1, "Velocity data scaling factor", "", 0, 0xFFFF, true);
  param(46, 2, -4, "Velocity data scaling exponent", "", -32768, 32767, true);
  param(160, 2, 2, "Acceleration data scaling type", "", 0, 0xFFFF, true);
  param(161, 2, 1, "Acceleration data scaling factor", "", 0, 0xFFFF, true);
  param(162, 2, -3, "Acceleration data scaling exponent", "", -32768, 32767, true);
  param(32, 2, 11, "Primary mode of operation", "", 0, 0xFFFF, true);
  param(33, 2, 2, "Secondary operation mode 1", "", 0, 0xFFFF, true);
  param(34, 2, 0x8101, "Secondary operation mode 2", "", 0, 0xFFFF, true);
  for (uint16_t idn : {35, 284, 285, 286, 287}) param(idn, 2, 0, "Secondary operation mode", "", 0, 0xFFFF, true);
  param(38, 4, 0, "Positive velocity limit", "", INT32_MIN, INT32_MAX, true);
  param(39, 4, -2000, "Negative velocity limit", "", INT32_MIN, INT32_MAX, true);
  param(91, 4, 1000, "Bipolar velocity limit", "", INT32_MIN, INT32_MAX, true);
  param(138, 4, 0, "Bipolar acceleration limit", "", INT32_MIN, INT32_MAX, true);
  param(49, 4, 0, "Positive position limit", "Incr", INT32_MIN, INT32_MAX, true);
  param(50, 4, 0, "Negative position limit", "Incr", INT32_MIN, INT32_MAX, true);
  param(55, 2, 0, "Position polarities", "", 0, 0xFFFF, true);
  param(0x8000 | 187, 2, 2, "Position command processing mode", "", 0, 0xFFFF, true);
  // The last argument marks the four procedure commands; their values are limited to 0 to 3.
  param(99, 2, 0, "Reset class 1 diagnostic", "", 0, 3, true, true);
  param(148, 2, 0, "Drive-controlled homing procedure command", "", 0, 3, true, true);
  param(149, 2, 0, "Drive controlled positive stop procedure command", "", 0, 3, true, true);
  param(447, 2, 0, "Set absolute position procedure command", "", 0, 3, true, true);
  // Both directions carry 16 + 32 bits, so 6 bytes each.
  s.outputs = {{134, 0, 16, 6, "Master control word"}, {47, 0, 32, 4, "Position command value"}};
  s.inputs = {{135, 0, 16, 6, "Drive status word"}, {51, 0, 32, 4, "Position feedback value 1"}};
}

template <typename T>
bool getNumber(const nlohmann::json& j, const char* name, T& out, std::string& error, bool required = false) {
  // A missing optional key leaves out untouched and counts as success, so the caller's default
  // stays. Callers that must know whether the key was there have to ask contains themselves.
  if (!j.contains(name)) {
    if (required) error = std::string("missing \"") + name + "\"";
    return !required;
  }
  const auto& v = j.at(name);
  if (!v.is_number_integer() && !v.is_number_unsigned()) {
    error = std::string("\"") + name + "\" is not an integer";
    return false;
  }
  // An unsigned value of 2^63 or more turns negative in the cast and is refused by the x < 0 test,
  // together with real negative numbers. The second comparison then limits it to T: 65536 does not
  // fit a uint16_t.
  int64_t x = v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
  if (x < 0 || static_cast<uint64_t>(x) > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
    error = std::string("\"") + name + "\" out of range";
    return false;
  }
  out = static_cast<T>(x);
  return true;
}

constexpr size_t kMaxFaults = 256;

// "faults": [{"cycle": n, "type": "driveFault", "errorCode": c}, {"cycle": n,
// "type": "clearFault"}, {"cycle": n, "type": "followingError", "counts": c},
// {"cycle": n, "type": "busLost"}, {"cycle": n, "type": "busBack"}]
bool parseFaults(const nlohmann::json& js, SlaveDescription& s, std::string& error) {
  if (!js.contains("faults")) return true;
  const auto& list = js["faults"];
  if (!list.is_array() || list.size() > kMaxFaults) {
    error = "\"faults\" is not an array of at most 256 entries";
    return false;
  }
  static const std::map<std::string, ScheduledFault::Kind> kinds = {
      {"driveFault", ScheduledFault::Kind::DriveFault},
      {"clearFault", ScheduledFault::Kind::ClearFault},
      {"followingError", ScheduledFault::Kind::FollowingError},
      {"busLost", ScheduledFault::Kind::BusLost},
      {"busBack", ScheduledFault::Kind::BusBack}};
  // Entries are added to s one by one, so an error leaves the earlier ones in it; parseDescription
  // then discards the whole slave.
  for (const auto& jf : list) {
    if (!jf.is_object() || !jf.contains("type") || !jf["type"].is_string()) {
      error = "a fault without a \"type\"";
      return false;
    }
    auto kind = kinds.find(jf["type"].get<std::string>());
    if (kind == kinds.end()) {
      error = "unknown fault type \"" + jf["type"].get<std::string>() + "\"";
      return false;
    }
    ScheduledFault f;
    f.kind = kind->second;
    // Reading through a uint32_t limits the lag to 0 to 4294967295, the same range that the "lag"
    // command accepts.
    uint32_t counts = 0;
    // All three numbers are checked whatever the type, so a bad "errorCode" is refused even in a
    // "busLost" entry. Only "cycle" is required.
    if (!getNumber(jf, "cycle", f.cycle, error, true) || !getNumber(jf, "errorCode", f.errorCode, error) ||
        !getNumber(jf, "counts", counts, error))
      return false;
    f.counts = counts;
    s.faults.push_back(f);
  }
  return true;
}

}  // namespace

// Builds everything in a local description and moves it to out at the very end. On failure out
// keeps its former content and error holds the reason.
bool parseDescription(const std::string& text, SegmentDescription& out, std::string& error) {
  if (text.size() > kMaxDescriptionFile) {
    error = "segment description too large";
    return false;
  }
  // The false turns exceptions off: malformed text gives a discarded value, which the next test
  // catches.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "segment description is not a JSON object";
    return false;
  }
  SegmentDescription d;
  if (!getNumber(j, "cycleTimeUs", d.cycleTimeUs, error)) return false;
  // Checks the default as well as a given value, so a period of 0 never gets through to the
  // slaves.
  if (d.cycleTimeUs == 0 || d.cycleTimeUs > 1000000) {
    error = "cycleTimeUs out of range";
    return false;
  }
  if (!j.contains("slaves") || !j["slaves"].is_array()) {
    error = "missing \"slaves\" array";
    return false;
  }
  if (j["slaves"].size() > kMaxSlaves) {
    error = "too many slaves";
    return false;
  }
  // Slaves without a "station" count on from the one before. If the second of three sets 2000,
  // they get 1001, 2000 and 2001.
  uint16_t nextStation = 1001;
  for (const auto& js : j["slaves"]) {
    if (!js.is_object()) {
      error = "slave entry is not an object";
      return false;
    }
    SlaveDescription s;
    s.name = js.value("name", std::string("Slave") + std::to_string(d.slaves.size() + 1));
    if (s.name.size() > 127) {
      error = "slave name too long";
      return false;
    }
    if (!getNumber(js, "vendorId", s.vendorId, error, true) || !getNumber(js, "productCode", s.productCode, error, true) ||
        !getNumber(js, "revision", s.revision, error) || !getNumber(js, "serial", s.serial, error)) {
      error = s.name + ": " + error;
      return false;
    }
    // The default must be in place before getNumber, which leaves it alone when the key is
    // missing.
    s.station = nextStation;
    if (!getNumber(js, "station", s.station, error)) return false;
    nextStation = static_cast<uint16_t>(s.station + 1);
    uint16_t mbx = 128;
    if (!getNumber(js, "mailboxSize", mbx, error)) return false;
    // 0 means a slave without a mailbox; it is accepted here, and the protocols and drive models
    // below that need one refuse it.
    if (mbx != 0 && (mbx < 32 || mbx > 1024)) {
      error = s.name + ": mailboxSize must be 0 or 32 to 1024";
      return false;
    }
    s.mbxOutSize = s.mbxInSize = mbx;
    // Each mailbox gets at least 0x200 bytes of address space, so sizes up to 512 give the same
    // layout. With 1024 the areas grow to 0x400 and everything behind them moves up, so they do
    // not overlap. The output process data has 0x400 bytes before the inputs begin.
    s.mbxInStart = static_cast<uint16_t>(s.mbxOutStart + (mbx > 0x200 ? mbx : 0x200));
    s.pdOutStart = static_cast<uint16_t>(s.mbxInStart + (mbx > 0x200 ? mbx : 0x200));
    s.pdInStart = static_cast<uint16_t>(s.pdOutStart + 0x400);
    if (!getNumber(js, "refuseState", s.refuseState, error) || !getNumber(js, "refuseCode", s.refuseCode, error) ||
        !getNumber(js, "eepromBusyReads", s.eepromBusyReads, error) ||
        !getNumber(js, "transitionCycles", s.transitionCycles, error)) {
      error = s.name + ": " + error;
      return false;
    }
    // An option of this kind with a value other than true or false is ignored and the default
    // stays, whereas a wrong number is an error.
    if (js.contains("followingErrorFault") && js["followingErrorFault"].is_boolean())
      s.followingErrorFault = js["followingErrorFault"].get<bool>();
    if (js.contains("errorCodeInput") && js["errorCodeInput"].is_boolean())
      s.errorCodeInput = js["errorCodeInput"].get<bool>();
    if (js.contains("referenceSwitch")) {
      const auto& r = js["referenceSwitch"];
      // Both ends are signed and may be equal, giving a range of a single position; only a
      // reversed pair is refused.
      if (!r.is_array() || r.size() != 2 || !r[0].is_number_integer() || !r[1].is_number_integer() ||
          r[0].get<int64_t>() > r[1].get<int64_t>()) {
        error = s.name + ": referenceSwitch must be [from, to] in counts";
        return false;
      }
      s.referenceSwitch = true;
      s.referenceSwitchFrom = r[0].get<int64_t>();
      s.referenceSwitchTo = r[1].get<int64_t>();
    }
    if (js.contains("touchProbe")) {
      const auto& r = js["touchProbe"];
      if (!r.is_array() || r.size() != 2 || !r[0].is_number_integer() || !r[1].is_number_integer() ||
          r[0].get<int64_t>() > r[1].get<int64_t>()) {
        error = s.name + ": touchProbe must be [from, to] in counts";
        return false;
      }
      s.touchProbe = true;
      s.touchProbeFrom = r[0].get<int64_t>();
      s.touchProbeTo = r[1].get<int64_t>();
    }
    if (js.contains("hardStop")) {
      if (!js["hardStop"].is_number_integer()) {
        error = s.name + ": hardStop must be a position in counts";
        return false;
      }
      s.hardStop = true;
      s.hardStopPosition = js["hardStop"].get<int64_t>();
    }
    if (js.contains("torqueProcessData") && js["torqueProcessData"].is_boolean())
      s.torqueProcessData = js["torqueProcessData"].get<bool>();
    if (!getNumber(js, "countsPerMillimetre", s.countsPerMillimetre, error)) {
      error = s.name + ": " + error;
      return false;
    }
    {
      // Divides out the tens: 1000 ends at 1, while 20 ends at 2 and 0 stays 0, and both are
      // refused. addCia402 depends on this, as its unit can express powers of ten only.
      uint32_t n = s.countsPerMillimetre;
      while (n >= 10 && n % 10 == 0) n /= 10;
      if (n != 1 || s.countsPerMillimetre > 1000000) {
        error = s.name + ": countsPerMillimetre must be a power of ten from 1 to 1000000";
        return false;
      }
    }
    if (!parseFaults(js, s, error)) {
      error = s.name + ": " + error;
      return false;
    }
    // Each mailbox protocol sets one bit in protocols, and the drive model adds its own later, so
    // the bits must be combined and not assigned.
    if (js.contains("foe") && js["foe"].is_boolean() && js["foe"].get<bool>()) {
      if (mbx == 0) {
        error = s.name + ": FoE needs a mailbox";
        return false;
      }
      s.protocols |= 0x08;
    }
    if (js.contains("dc") && js["dc"].is_boolean()) s.dc = js["dc"].get<bool>();
    if (!getNumber(js, "dcShiftNs", s.dcShiftNs, error)) return false;
    if (js.contains("eoe") && js["eoe"].is_boolean() && js["eoe"].get<bool>()) {
      if (mbx == 0) {
        error = s.name + ": EoE needs a mailbox";
        return false;
      }
      s.protocols |= 0x02;
    }
    if (js.contains("aoe") && js["aoe"].is_boolean() && js["aoe"].get<bool>()) {
      if (mbx == 0) {
        error = s.name + ": AoE needs a mailbox";
        return false;
      }
      s.protocols |= 0x01;
    }
    if (js.contains("voe") && js["voe"].is_boolean() && js["voe"].get<bool>()) {
      if (mbx == 0) {
        error = s.name + ": VoE needs a mailbox";
        return false;
      }
      s.protocols |= 0x20;
    }
    // The model comes after all options because addCia402 builds objects and process data from
    // them. An option parsed further down would be missing from the dictionary.
    std::string model = js.value("model", std::string("cia402"));
    if (model == "cia402") {
      if (mbx == 0) {
        error = s.name + ": a CiA 402 drive needs a mailbox";
        return false;
      }
      addCia402(s);
    } else if (model == "sercos") {
      if (mbx == 0) {
        error = s.name + ": a Sercos drive needs a mailbox";
        return false;
      }
      addSercos(s);
      // The drive's rotational position resolution S-0-0079: increments
      // per revolution.
      uint32_t resolution = 0;
      if (!getNumber(js, "positionResolution", resolution, error)) {
        error = s.name + ": " + error;
        return false;
      }
      // The key is looked up again because resolution is 0 both when it is missing and when it is
      // given as 0; only the second is an error.
      if (js.contains("positionResolution")) {
        if (resolution == 0 || resolution > static_cast<uint32_t>(INT32_MAX)) {
          error = s.name + ": positionResolution must be from 1 to 2147483647";
          return false;
        }
        // Overwrites the value that addSercos has just stored, low byte first, so this must follow
        // that call. 36000 becomes A0 8C 00 00. The upper limit above is the one given to
        // parameter 79.
        auto& value = s.objects[key(79, 0)].value;
        for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(resolution >> (8 * i));
      }
    } else if (model == "none") {
      // Such a slave gets no objects or process data here, and this is the only model that may go
      // without a mailbox.
      s.model = DriveModel::None;
    } else {
      error = s.name + ": unknown drive model \"" + model + "\"";
      return false;
    }
    d.slaves.push_back(std::move(s));
  }
  out = std::move(d);
  return true;
}

bool loadDescription(const std::string& path, SegmentDescription& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::string text;
  char buf[65536];
  // The last read usually comes up short and fails, yet gcount tells how much it delivered;
  // without that test the tail would be lost. A file of 70000 bytes arrives as 65536 and 4464.
  while (f.read(buf, sizeof buf) || f.gcount() > 0) {
    text.append(buf, static_cast<size_t>(f.gcount()));
    // Checked after every block, so a huge file is given up early and not read into memory as a
    // whole.
    if (text.size() > kMaxDescriptionFile) {
      error = "segment description too large";
      return false;
    }
  }
  return parseDescription(text, out, error);
}

// Writes a JSON text and sends it through parseDescription, so these drives get the same defaults
// and checks as those from a file. The error text is not passed on: for a cycle time of 0 or more
// than kMaxSlaves drives the result is an empty description, which callers can tell by its missing
// slaves.
SegmentDescription makeCia402Segment(size_t n, uint32_t cycleTimeUs) {
  std::ostringstream j;
  j << "{\"cycleTimeUs\":" << cycleTimeUs << ",\"slaves\":[";
  for (size_t i = 0; i < n; ++i) {
    // The stream prints 0x402 as 1026, since JSON knows no hexadecimal numbers. Serial numbers and
    // names count from 1.
    j << (i ? "," : "") << "{\"name\":\"Drive" << (i + 1) << "\",\"vendorId\":1638,\"productCode\":" << 0x402
      << ",\"revision\":1,\"serial\":" << (i + 1) << ",\"model\":\"cia402\"}";
  }
  j << "]}";
  SegmentDescription d;
  std::string error;
  parseDescription(j.str(), d, error);
  return d;
}

}  // namespace ecat_segment
