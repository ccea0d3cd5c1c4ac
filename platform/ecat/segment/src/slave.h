#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ecat_segment/segment.h"

namespace ecat_segment {

// One EtherCAT slave controller with its application.
class Slave {
 public:
  Slave(const SlaveDescription& d, uint32_t cycleTimeUs);
  Slave(const Slave&) = delete;  // holds pointers into its own dictionary
  Slave& operator=(const Slave&) = delete;
  bool present() const;
  void setPresent(bool p);
  uint16_t station() const;
  uint16_t alStatus() const;
  // Physical access (APxx, FPxx, BRx); returns the working-counter increment.
  uint16_t access(uint8_t cmd, uint16_t ado, uint8_t* data, uint16_t length);
  // Logical access through the FMMUs.
  uint16_t logical(uint8_t cmd, uint32_t address, uint8_t* data, uint16_t length);
  void endOfFrame();
  bool readOd(uint16_t index, uint8_t sub, int64_t& value) const;
  // Adds to one of the controller's error counters (0x0300..0x0313), which
  // stop at 255 as the controller's do.
  void addErrors(uint16_t reg, uint8_t n);
  // Injected faults (test aids). A drive fault stays until cleared; a fault
  // reset before that leaves the drive in Fault.
  void setDriveFault(bool active, uint16_t errorCode);
  // The motor lags its cyclic position command by `counts` (0: follows again);
  // beyond the following error window the drive faults with 0x8611.
  void setFollowingLag(int64_t counts);
  void setEepromBusyReads(uint32_t reads) { desc_.eepromBusyReads = reads; }
  // From the next transition on; one under way keeps its count.
  void setTransitionCycles(uint32_t cycles) { desc_.transitionCycles = cycles; }
  void setRefusal(uint8_t state, uint16_t code) {
    desc_.refuseState = state;
    desc_.refuseCode = code;
  }

 private:
  struct Sm {
    uint16_t start = 0, length = 0;
    bool enabled = false;
  };
  // The CiA 402 device state machine.
  enum class Power {
    NotReadyToSwitchOn,
    SwitchOnDisabled,
    ReadyToSwitchOn,
    SwitchedOn,
    OperationEnabled,
    QuickStopActive,
    FaultReactionActive,
    Fault
  };
  static constexpr size_t kMemSize = 0x4000;
  // mailbox error codes
  static constexpr uint16_t kMbxUnsupportedProtocol = 0x0002;
  static constexpr uint16_t kMbxServiceNotSupported = 0x0004;
  static constexpr uint16_t kMbxSizeTooShort = 0x0006;  // shorter than its protocol's header
  static constexpr uint16_t kMbxInvalidSize = 0x0008;   // the header's length does not fit the data

  bool hasMailbox() const { return desc_.mbxOutSize > 0 && desc_.mbxInSize > 0; }
  Sm sm(int n) const;
  void readMem(uint16_t address, uint8_t* out, uint16_t length);
  void writeMem(uint16_t address, const uint8_t* in, uint16_t length);
  bool mailboxReadAllowed(uint16_t address, uint16_t length);
  void systemTimeWritten(const uint8_t* in, uint16_t length);
  void alControl(uint16_t value);
  void copyOutputsToOd();
  void publishInputs();
  void step();
  void stepCia402(bool op);
  void stepHoming(int64_t mode, int64_t cw, bool start);
  void stepPower(int64_t cw, bool faultReset);
  void requestPower(Power to);
  void enterPower(Power to);
  double stopDeceleration(int64_t option) const;
  double decelerate(double decel);
  double profilePosition(int64_t cw, int64_t target, bool newSetPoint);
  double cyclicTorque();
  void stepTouchProbe(int64_t pos);
  void writeOdInt(uint16_t index, uint8_t sub, int64_t value);
  void mailboxWritten(const std::vector<uint8_t>& request);
  void queueMailbox(uint8_t type, uint8_t counter, const std::vector<uint8_t>& payload);
  void mailboxError(uint8_t counter, uint16_t code);
  size_t mbxCapacity() const;
  // CoE server (coe_server.cpp)
  void handleCoe(const std::vector<uint8_t>& payload, uint8_t counter);
  void sdoAbort(uint8_t counter, uint16_t index, uint8_t sub, uint32_t code);
  uint32_t sdoRead(uint16_t index, uint8_t sub, bool completeAccess, std::vector<uint8_t>& out) const;
  uint32_t sdoWrite(uint16_t index, uint8_t sub, bool completeAccess, const std::vector<uint8_t>& data);
  void sdoUploadSegment(uint8_t counter, bool toggle);
  void handleSdoInfo(const std::vector<uint8_t>& payload, uint8_t counter);
  // SoE server (soe_server.cpp)
  void handleSoe(const std::vector<uint8_t>& payload, uint8_t counter);
  void soeAnswer(uint8_t counter, uint8_t opcode, uint8_t drive, uint8_t elements, uint16_t idn,
                 const std::vector<uint8_t>& data, uint16_t error);
  void stepSercos(bool op);
  // Sercos procedure commands: the value written (0 cancel, 1 interrupt, 3
  // start) and the data status read back (element 1).
  struct Procedure {
    uint16_t status = 0;  // 0 none, 1 set, 3 executed, 5 interrupted, 7 in progress, 15 error
    uint32_t cyclesLeft = 0;
  };
  std::map<uint16_t, Procedure> procedures_;
  // After a procedure moved the feedback's coordinates the drive holds
  // until the master sends a new position command.
  bool holdCommand_ = false;
  int64_t heldCommand_ = 0;
  bool isProcedure(uint16_t idn) const;
  void procedureWritten(uint16_t idn, int64_t value);
  void stepProcedures();
  bool executeProcedure(uint16_t idn);
  void applyHardStop();
  void holdCurrentCommand();
  // SII EEPROM (2 KiB) behind the controller's EEPROM interface 0x0502..0x050F
  std::vector<uint16_t> sii_;
  void buildSii();
  void siiCommand();
  uint32_t siiBusyLeft_ = 0;  // status reads that still show the EEPROM busy
  // AoE server (aoe_server.cpp): an ADS device with a memory area
  void handleAoe(const std::vector<uint8_t>& payload, uint8_t counter);
  std::vector<uint8_t> adsMemory_ = std::vector<uint8_t>(0x10000);
  uint16_t adsState_ = 5;  // run
  uint16_t adsDeviceState_ = 0;
  // FoE server (foe_server.cpp)
  void handleFoe(const std::vector<uint8_t>& payload, uint8_t counter);
  void foeSend(uint8_t counter, uint8_t opcode, uint32_t value, const uint8_t* data, size_t size);
  void foeDataPacket(uint8_t counter);
  struct FoeTransfer {
    bool active = false;
    bool write = false;
    bool lastShort = false;
    std::string name;
    uint32_t packet = 0;
    size_t offset = 0;
    std::vector<uint8_t> data;
  } foe_;
  std::map<std::string, std::vector<uint8_t>> files_;

  SlaveDescription desc_;
  std::vector<uint8_t> mem_;
  std::map<uint32_t, ObjectEntry> od_;
  // The dictionary's objects of the process data, in the order of the
  // description's outputs and inputs (null where it has none), found once:
  // the dictionary gets no object after construction, so the cycle needs no
  // lookup, however many objects it holds.
  std::vector<ObjectEntry*> outputObjects_;
  std::vector<ObjectEntry*> inputObjects_;
  std::deque<std::vector<uint8_t>> mbxInQueue_;
  bool readLastMailboxByte_ = false;
  bool present_ = true;
  bool outputsWritten_ = false;
  double cycleS_;
  // drive model
  Power powerState_ = Power::NotReadyToSwitchOn;
  // a transition under way: the state it ends in and the cycles it still takes
  bool transitionPending_ = false;
  Power pendingState_ = Power::NotReadyToSwitchOn;
  uint32_t transitionLeft_ = 0;
  uint16_t errorCode_ = 0;  // 0x603F
  bool driveFault_ = false;
  uint16_t driveFaultCode_ = 0;
  int64_t followingLag_ = 0;
  // profile position: the set-point taken and its acknowledge (bit 12)
  double ppTarget_ = 0.0;
  bool ppAcknowledge_ = false;
  uint16_t lastControlword_ = 0;
  double position_ = 0.0;
  double velocity_ = 0.0;
  // CiA 402 homing mode (6): homing on the current position
  enum class Homing { Idle, Running, Attained, Error };
  Homing homing_ = Homing::Idle;
  uint32_t homingCyclesLeft_ = 0;
  int64_t torque_ = 0;  // actual torque of mode 10
  bool torqueLimited_ = false;
  int64_t switchShift_ = 0;  // what homing added to the counts since the start
  // touch probe input 1 in the cycle before and where the drive stood then
  bool probeInput_ = false;
  int64_t probeLastOnAxis_ = 0;
  // SDO transfers in progress
  struct SdoTransfer {
    bool active = false;
    bool upload = false;
    bool toggle = false;
    bool completeAccess = false;
    uint16_t index = 0;
    uint8_t sub = 0;
    uint32_t total = 0;
    size_t offset = 0;
    std::vector<uint8_t> data;
  } sdo_;
};

}  // namespace ecat_segment
