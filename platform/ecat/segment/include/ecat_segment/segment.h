// Simulated EtherCAT bus segment: slave controllers in bus order that answer
// EtherCAT frames as a wired segment does (register space, sync managers,
// FMMUs, AL state machine, mailbox with CoE) and drive models that follow
// their set-points every cycle.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ecat_segment {

enum class DriveModel { None, Cia402, Sercos };

struct ObjectEntry {
  std::vector<uint8_t> value;
  bool writable = true;
  bool variableSize = false;  // octet strings: any length up to maxSize
  uint32_t maxSize = 0;
  uint16_t dataType = 7;      // CoE data type (7 = UNSIGNED32)
  std::string name;
};

// A process-data entry: object and its width in bits (whole bytes only).
struct PdoEntry {
  uint16_t index;
  uint8_t subIndex;
  uint8_t bits;
  uint16_t dataType;
  std::string name;
};

// A Sercos parameter; its value lives in the object map at index IDN, subindex 0.
struct SoeParameter {
  std::string name;
  std::string unit;
  uint32_t attribute = 0;
  int64_t min = 0, max = 0;
  bool writable = true;
};

// AoE: a slave with "aoe" answers ADS requests (AMS header of 32 bytes)
// at its NetId 5.0.<station high>.<station low>.1.1 on every port but 0:
// index group 0x4020 is 64 KiB of memory (read, write, read-write: write
// first, then read at the same offset), write control sets the ADS and
// device state. Other groups answer ADS error 0x0702, offsets beyond the
// memory 0x0703, a port 0 the AMS error 0x0006.
inline void aoeNetIdOf(uint16_t station, uint8_t out[6]) {
  out[0] = 5;
  out[1] = 0;
  out[2] = static_cast<uint8_t>(station >> 8);
  out[3] = static_cast<uint8_t>(station);
  out[4] = 1;
  out[5] = 1;
}

// A fault the segment injects into a slave once it has run `cycle` process
// data cycles (counted from its start, frames with a logical write).
struct ScheduledFault {
  enum class Kind {
    DriveFault,      // the drive faults with errorCode until cleared
    ClearFault,      // the cause of a drive fault is gone
    FollowingError,  // the motor lags its position command by `counts` (0: no more)
    BusLost,         // the slave stops answering
    BusBack,         // and answers again
  };
  uint64_t cycle = 0;
  Kind kind = Kind::DriveFault;
  uint16_t errorCode = 0;
  int64_t counts = 0;
};

struct SlaveDescription {
  std::string name;
  uint32_t vendorId = 0;
  uint32_t productCode = 0;
  uint32_t revision = 0;
  uint32_t serial = 0;
  uint16_t station = 0;
  uint16_t mbxOutStart = 0x1000, mbxOutSize = 0;  // 0: no mailbox
  uint16_t mbxInStart = 0x1200, mbxInSize = 0;
  uint16_t pdOutStart = 0x1400, pdInStart = 0x1A00;
  uint32_t protocols = 0;  // mailbox protocol bits (0x04 CoE, 0x10 SoE ...)
  DriveModel model = DriveModel::None;
  std::vector<PdoEntry> outputs;  // master to slave
  std::vector<PdoEntry> inputs;   // slave to master
  std::map<uint32_t, ObjectEntry> objects;  // key index << 8 | subindex
  std::map<uint16_t, SoeParameter> idns;    // Sercos drives
  uint8_t refuseState = 0;  // AL state the slave refuses (test aid), 0 none
  uint16_t refuseCode = 0x001D;  // the AL status code it refuses with
  // Reads of the EEPROM status that show it busy after each command (a slow
  // EEPROM); 0 answers at once.
  uint32_t eepromBusyReads = 0;
  // Cycles each transition of the CiA 402 device state machine takes.
  uint32_t transitionCycles = 0;
  // Distributed clocks: Sync0 every cycle of the segment, shifted by
  // dcShiftNs; the init commands of SAFEOP set cycle time and activation.
  bool dc = false;
  uint32_t dcShiftNs = 0;
  uint32_t maxAccel = 10000000;  // counts/s^2 of the drive model
  // A CiA 402 drive's resolution: its SI units of position, velocity and
  // acceleration (0x60A8 to 0x60AA) are 1/countsPerMillimetre mm, a power
  // of ten from 1 to 10^6.
  uint32_t countsPerMillimetre = 1;
  // A CiA 402 drive whose inputs carry its error code (0x603F) last.
  bool errorCodeInput = false;
  // A CiA 402 drive whose process data carry cyclic synchronous torque:
  // target torque 0x6071 and the speed limits of torque mode 0x2910:01/02
  // out, actual torque 0x6077 and the speed limit status 0x2911 in, after
  // the others.
  bool torqueProcessData = false;
  // A CiA 402 drive with a home switch on the axis: digital inputs 0x60FD
  // in its inputs, bit 2 (home switch) on while the position lies in
  // [from, to] counts (counted before any homing of the drive, the switch
  // stays in its place on the axis); bits 0 and 1 are its limit switches,
  // never on.
  bool referenceSwitch = false;
  int64_t referenceSwitchFrom = 0;
  int64_t referenceSwitchTo = 0;
  // A CiA 402 drive with a sensor on its touch probe input 1: the input is
  // on while the position lies in [from, to] counts (in its place on the
  // axis as the home switch is). The touch probe function 0x60B8 arms the
  // two units, the status 0x60B9, the edge positions 0x60BA to 0x60BD and
  // the edge counters 0x60D5 to 0x60D8 (edges since the unit was armed) are
  // in its inputs after the others; input 2 has no sensor.
  bool touchProbe = false;
  int64_t touchProbeFrom = 0;
  int64_t touchProbeTo = 0;
  uint32_t followingErrorWindow = 10000;
  // A CiA 402 drive that faults (error code 0x8611) when its following error
  // leaves the window; otherwise it only reports it (status bit 13).
  bool followingErrorFault = false;
  std::vector<ScheduledFault> faults;
  // Cycles a drive takes for homing on the current position (CiA 402 mode 6)
  // and for a Sercos procedure command until it reports it executed.
  uint32_t homingCycles = 5;
  uint32_t procedureCycles = 5;
  // A mechanical stop the axis cannot pass in positive direction (test aid
  // for pressing against a fixed stop, "hardStop": counts in the
  // description); none when hardStop is false. A Sercos drive's
  // "positionResolution" is its S-0-0079.
  bool hardStop = false;
  int64_t hardStopPosition = 0;
  uint16_t outBytes() const;
  uint16_t inBytes() const;
};

struct SegmentDescription {
  uint32_t cycleTimeUs = 1000;
  std::vector<SlaveDescription> slaves;
};

constexpr size_t kMaxDescriptionFile = 4u << 20;
constexpr size_t kMaxSlaves = 512;
constexpr size_t kMaxObjectSize = 2u << 20;

// Parses a segment description (JSON). On failure returns false and a message.
bool parseDescription(const std::string& json, SegmentDescription& out, std::string& error);
bool loadDescription(const std::string& path, SegmentDescription& out, std::string& error);
// A description of n CiA 402 drives with CoE, stations 1001.. .
SegmentDescription makeCia402Segment(size_t n, uint32_t cycleTimeUs = 1000);
// Writes the network information file that matches the description.
std::string generateEni(const SegmentDescription& desc);

class Slave;

class Segment {
 public:
  explicit Segment(const SegmentDescription& desc);
  ~Segment();
  // Processes one frame in place, slave by slave, as the wire does. Returns
  // false (frame to be dropped) for anything that is not a valid EtherCAT frame.
  bool processFrame(uint8_t* frame, size_t size);
  size_t slaveCount() const;
  // Test aids: unplug a slave (it no longer answers), read drive values.
  void setPresent(size_t position, bool present);
  bool driveValue(size_t position, uint16_t index, uint8_t subIndex, int64_t& value) const;
  uint16_t alStatus(size_t position) const;
  // Test aids for the faults of a drive: a drive fault with its error code
  // (0x603F) that a fault reset clears only after clearDriveFault; a motor
  // that lags its position command by `counts` (0 ends it); a slow EEPROM
  // that shows busy for `reads` status reads per command; a slave that
  // refuses AL state `state` (0: none) with AL status code `code`.
  void injectDriveFault(size_t position, uint16_t errorCode);
  void clearDriveFault(size_t position);
  void injectFollowingError(size_t position, int64_t counts);
  void setEepromBusyReads(size_t position, uint32_t reads);
  void refuseState(size_t position, uint8_t state, uint16_t code);
  // Cycles each later transition of a CiA 402 drive's state machine takes.
  void setTransitionCycles(size_t position, uint32_t cycles);
  // Process data cycles seen so far (frames with a logical write).
  uint64_t cycles() const;
  // The same test aids as one text line (the segment process's control
  // socket): "fault <slave> <error code>", "clear <slave>", "lag <slave>
  // <counts>", "lost <slave>", "back <slave>", "eeprom <slave> <reads>",
  // "refuse <slave> <state> <code>", "slow <slave> <cycles per
  // transition>"; slaves by position from 0, numbers
  // decimal or 0x hexadecimal. False with a message for anything else.
  bool control(const std::string& line, std::string& error);
  // Test aid: errors seen on a port of a slave: invalid frames, RX errors,
  // forwarded RX errors and lost links (registers 0x0300 + 2 port,
  // 0x0301 + 2 port, 0x0308 + port, 0x0310 + port).
  void addPortErrors(size_t position, uint8_t port, uint8_t invalidFrames, uint8_t rxErrors, uint8_t forwarded,
                     uint8_t lostLinks);
  uint64_t framesProcessed() const;
  uint64_t framesDropped() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Slave>> slaves_;
  uint64_t processed_ = 0;
  uint64_t dropped_ = 0;
  uint64_t cycles_ = 0;
  std::vector<std::vector<ScheduledFault>> scheduled_;  // per slave
  void applyFault(size_t position, const ScheduledFault& f);
  uint32_t cycleTimeUs_;
};

}  // namespace ecat_segment
