/*
 * Divides the work on a Sercos drive among booting configuration, status and control, diagnosis,
 * commands and probe, with SercosProfile as the profile itself. The parts meet in shared data: the
 * basic information, the current scaling and the input and output images, which they reach by
 * pointer or reference and do not own. Parameter accesses that span several cycles carry their
 * progress in an AsyncCommandStatemachine, and the values in transit sit in members. Results that
 * other threads read, such as the error flag, are atomics.
 */
#pragma once
// The profile of a Sercos drive over EtherCAT: status and control word,
// drive commands over the service channel, booting configuration,
// diagnosis number, probe and the copying of its process data.

#include <array>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "comm/axisprofile/axis_profile.h"

namespace comm::axisprofile::sercos {

// IDN of a standard (S) or product (P) parameter of set 0.
constexpr uint16_t S(uint16_t n) { return n; }
// Sets bit 15 to mark a product parameter: P(117) is 0x8075. Keep n at 4095 or below, since bits
// 12 to 14 carry the parameter set and a larger n would leave set 0. The cast is needed because
// the OR is done in unsigned int.
constexpr uint16_t P(uint16_t n) { return static_cast<uint16_t>(0x8000u | n); }

// Element masks, one bit each: they choose whether an access on an IDN concerns the parameter's
// value or its data status. Procedure commands need both, as they write a value and then read the
// status back.
inline constexpr uint8_t ELEMENT_VALUE = 0x40;
inline constexpr uint8_t ELEMENT_DATA_STATUS = 0x01;

using OperationMode = int32_t;  // 0 primary mode, 1..7 secondary modes

// Keeps a parameter number together with its value, so a slot in m_slots can be traced back to the
// parameter it came from.
struct GenParamU16 {
  uint16_t idn = 0;
  uint16_t value = 0;
};

// Accesses run on over several calls, with the progress in the state machine passed in. A buffer
// therefore has to stay valid until the access has ended; a local variable of the calling step
// would be gone by then.
class SercosAsyncHandler : public AxisProfileAsyncHandler {
 public:
  using AxisProfileAsyncHandler::AxisProfileAsyncHandler;
  AxisProfileResult readAndCheckParamDataAsync(uint16_t idn, void* buffer, size_t size, AsyncCommandStatemachine& sm);
  AxisProfileResult readAndCheckParamStateAsync(uint16_t idn, void* buffer, size_t size,
                                                AsyncCommandStatemachine& sm);
  AxisProfileResult writeAndCheckParamAsync(uint16_t idn, const void* buffer, size_t size,
                                            AsyncCommandStatemachine& sm);
  // The list is passed as a mutable reference, so two commands in flight should not share one.
  // SercosCommand and SercosProbe keep separate lists for their tasks.
  AxisProfileResult accessAndCheckParamListAsync(std::list<SercosParamStruct>& list, AsyncCommandStatemachine& sm);
};

// Operation-mode availability and the drive's slots mapped to axis modes.
struct SercosOpModeInfo : OpModeAvailInfo {
  // Goes from drive slot to axis mode. Two slots may hold the same mode, so the way back from mode
  // to slot is a search and can have more than one match.
  std::map<OperationMode, AxisProfileOperationMode> modes;
};

class SercosBootingConfig : public AxisProfileBootingConfig {
 public:
  // The scaling pointer comes by reference rather than by value, so that a strategy object set or
  // exchanged later can be picked up.
  SercosBootingConfig(ProfileBasicInfo& info, IScaling*& scaling);
  bool checkFunctionSupported(FunctionSupport function, FunctionSupportErrorInfo& info) override;
  // The record is a SercosOpModeInfo: its map gives the drive's slots.
  const OpModeAvailInfo* getOpModeAvailInfo() override { return &m_opModes; }
  void extractFirmwareInfo(const DeviceInformation& info) override;

  AxisProfileResult getDeviceInformation();
  AxisProfileResult readDelayBrakeParam();
  AxisProfileResult getDelayBrakeInfo();
  AxisProfileResult getBrakeDynLimit();
  AxisProfileResult readOpModeParam();
  AxisProfileResult readDriveLimits();
  AxisProfileResult readEncodersTypes();
  AxisProfileResult readPosProcessMode();

 private:
  [[gnu::visibility("hidden")]] AxisProfileResult read(uint16_t idn, void* data, size_t size);
  [[gnu::visibility("hidden")]] const ProfileAssignedInfo* assigned() const;
  void mappingBrakeInfo();
  void determineOpModeAvailable();

  // Raw parameter values, named after their IDN with p for product and s for standard; 0 until
  // read.
  uint16_t m_p117 = 0, m_p3892 = 0, m_p3893 = 0, m_p119 = 0;
  uint32_t m_s429 = 0, m_s372 = 0, m_s138 = 0, m_s349 = 0;
  uint32_t m_sel3Deceleration = 0, m_sel3Jerk = 0;
  std::map<OperationMode, GenParamU16> m_slots;
  // Handed out by address, so a holder of the pointer sees later changes and must not outlive this
  // object. It has to remain the derived type, since the slot map can be reached from an
  // OpModeAvailInfo pointer by a downcast alone.
  SercosOpModeInfo m_opModes;
};

// Two kinds of getters live here: getStatusWord and checkReadyToOperate read the input image at
// the moment of the call, while the flag getters return what was last stored and are false before
// that.
class SercosStatusControl : public AxisProfileStatusControl {
 public:
  SercosStatusControl(ProfileBasicInfo& info, AcknowledgeTelegram* at, MasterDataTelegram* mdt);
  // Goes through the sequence lock, so it may wait briefly while a cycle writes the image. Without
  // an image the result is 0, which cannot be told from a status word of 0.
  uint32_t getStatusWord() const override { return m_at != nullptr ? readInputImage(*m_at).statusWord : 0; }
  bool checkOperationModeSupported(AxisProfileOperationMode mode, OpModeErrorInfo& info) override;
  AxisProfileOperationMode getOperationMode() const override { return m_mode.load(std::memory_order_acquire); }
  // Each flag is consistent by itself, but two getters called in a row may report different
  // cycles. To judge several bits of one moment, take them from a single getStatusWord result.
  bool checkError() const override { return m_error.load(std::memory_order_acquire); }
  bool cyclicStandStillCheck() const override { return m_bit6.load(std::memory_order_acquire); }
  bool isDeviceFollowsControl() const override { return m_bit3.load(std::memory_order_acquire); }
  bool deviceHasWarning() const override { return m_warning.load(std::memory_order_acquire); }
  // Keeps the top two bits, giving 0 to 3: 0xC000 gives 3, 0x8000 gives 2, and without an image
  // the result is 0.
  uint32_t checkReadyToOperate() override { return m_at != nullptr ? static_cast<uint32_t>(readInputImage(*m_at).statusWord >> 14) : 0; }
  AxisProfileResult setControlWord(unsigned short controlWord) override;
  AxisProfileResult setOperationMode(AxisProfileOperationMode mode) override;
  AxisProfileResult setPowerMode(AxisProfilePowerMode mode) override;
  AxisProfileResult setDriveHaltMode(bool halt) override;
  AxisProfileResult getDriveHaltMode(bool& halt) const override;
  AxisProfileResult analyzeStatusWord() override;
  void toggleIpoSyncBit();
  AxisProfileResult updateOpModeSupportedInfo();

 protected:
  AcknowledgeTelegram* m_at;
  // Other threads change the control word too, so single bits have to go through
  // updateControlWord. A plain read, change and write could undo a bit that another thread set in
  // between.
  MasterDataTelegram* m_mdt;
  std::atomic<uint32_t> m_ready{0};
  // One flag per status word bit; 11, 7, 5, 4, 2, 1 and 0 are kept, not read.
  std::atomic<bool> m_error{false}, m_warning{false};
  // Plain flags, to be touched by the analysing thread alone. One that gets a reader on another
  // thread has to become atomic, as bits 6 and 3 are.
  bool m_bit11 = false, m_bit7 = false;
  std::atomic<bool> m_bit6{false};
  bool m_bit5 = false, m_bit4 = false;
  std::atomic<bool> m_bit3{false};
  bool m_bit2 = false, m_bit1 = false, m_bit0 = false;
  std::atomic<uint16_t> m_modeIndex{0};
  // Null until assigned; refers to a record owned elsewhere, read-only from here.
  const SercosOpModeInfo* m_opModes = nullptr;
  std::atomic<AxisProfileOperationMode> m_mode{OPMODE_NONE};
  // A copy by value: a later change of the mapping does not show here until the flags are copied
  // again.
  ProfileAssignedInfo m_assignedCopy;
};

// Derives the error type from the diagnosis data of the input image in separate steps for class,
// status code and type.
class SercosDiagMsg : public AxisProfileDiagMsg {
 public:
  SercosDiagMsg(ProfileTrace* trace, AcknowledgeTelegram* at, MasterDataTelegram* mdt)
      : AxisProfileDiagMsg(trace), m_at(at), m_mdt(mdt) {}
  AxisProfileDeviceErrorType getErrorType() override { return m_errorType.load(std::memory_order_acquire); }
  AxisProfileResult analyzeDiagMsg() override;
  AxisProfileResult determineMsgClassFromAT();
  AxisProfileResult determineStatusCodeFromAT();
  AxisProfileResult detemineErrorType();

 protected:
  AcknowledgeTelegram* m_at;
  MasterDataTelegram* m_mdt;
  // Intermediate values that pass between the steps. They are plain members, so the steps belong
  // on one thread; other threads get the outcome through the atomic behind getErrorType.
  bool m_bit20 = false;
  uint16_t m_class = 0;
  uint16_t m_status = 0;
  uint16_t m_subClass = 0;
};

// Runs drive commands as sequences of short steps, several of which may be in progress in the same
// cycles. Whatever a command needs from one step to the next is kept in its own members or
// procedure slot.
class SercosCommand : public AxisProfileCommand {
 public:
  SercosCommand(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at);

  AxisProfileResult clearDeviceError() override;
  AxisProfileResult setAndCheckPositiveStop(AxisProfilePositiveStop stop) override;
  AxisProfileResult setAndCheckClampingTorque(double torque) override;
  AxisProfileResult getClampingTorque(double* torque) override;
  AxisProfileResult checkStandStill(bool* standStill) override;
  AxisProfileResult setAndCheckStandStillWindow(double window) override;
  AxisProfileResult getStandStillWindow(double* window) override;
  AxisProfileResult activateCyclicStandStillCheck() override;
  AxisProfileResult deactivateCyclicStandStillCheck() override;
  AxisProfileResult setAbsolutePosition(double position, AxisProfileEncoder encoder, bool flag) override;
  AxisProfileResult resetAbsolutePosition() override;
  AxisProfileResult referencingAxis(double position, AxisProfileEncoder encoder) override;
  AxisProfileResult resetReferencingAxis() override;
  AxisProfileResult checkAxisHomed(bool& homed) override;
  AxisProfileResult setReferencingPosition(double position, AxisProfileEncoder encoder, RefMode mode) override;
  AxisProfileResult addAuxCyclicJobs() override;
  AxisProfileResult checkIfDeviceHalt(bool& halted) override;

  // The execute functions take no arguments, so position, encoder choice and flag have to be
  // stored in members before the first step runs.
  AxisProfileResult executeSetAbsolutePosition();
  AxisProfileResult executeReferencingAxis();
  AxisProfileResult executeResetReferencingAxis();
  AxisProfileResult executeResetAbsolutePosition();

 private:
  enum class Procedure { Full, Set, Interrupt, Clear };
  AxisProfileResult initAsyncAccessHandler();
  // One step of a procedure command on idn (states 10..13) for the command
  // whose state machine is sm; a poll limit of 0 polls without end.
  AxisProfileResult executeSercosProcedureCommandAsync(uint16_t idn, AsyncCommandStatemachine& sm,
                                                       uint32_t pollLimit);
  AxisProfileResult setSercosProcedureCommandAsync(uint16_t idn, AsyncCommandStatemachine& sm, uint32_t pollLimit);
  [[gnu::visibility("hidden")]] AxisProfileResult interruptSercosProcedureCommandAsync(uint16_t idn, AsyncCommandStatemachine& sm,
                                                         uint32_t pollLimit);
  [[gnu::visibility("hidden")]] AxisProfileResult clearSercosProcedureCommandAsync(uint16_t idn, AsyncCommandStatemachine& sm, uint32_t pollLimit);
  // The kind selects the part of a procedure to run, so full run, set, interrupt and clear can
  // share one implementation. The limit counts polls, not time: at one poll per 2 ms cycle, 500
  // polls last 1 s.
  [[gnu::visibility("hidden")]] AxisProfileResult procedureStep(Procedure kind, uint16_t idn, AsyncCommandStatemachine& sm, uint32_t pollLimit);
  AxisProfileResult initSetAbsolutePosition(double position, AxisProfileEncoder encoder, bool flag);
  [[gnu::visibility("hidden")]] AxisProfileResult readStep(uint16_t idn, void* data, size_t size, AsyncCommandStatemachine& sm);
  [[gnu::visibility("hidden")]] AxisProfileResult writeStep(uint16_t idn, const void* data, size_t size, AsyncCommandStatemachine& sm);
  [[gnu::visibility("hidden")]] AxisProfileResult list(std::list<SercosParamStruct>& entries, AsyncCommandStatemachine& sm);
  AxisProfileResult initReferencingScaling(double position, AxisProfileEncoder encoder, RefMode mode);
  AxisProfileResult establishReference(AsyncCommandStatemachine& sm, bool checkMethod,
                                       std::list<SercosParamStruct>& entries);
  [[gnu::visibility("hidden")]] const DeviceCfgData* deviceCfg() const;

  AcknowledgeTelegram* m_at;
  // Null until set, and no destructor here frees it.
  SercosAsyncHandler* m_async = nullptr;
  uint16_t m_idnDistance = 0;
  uint16_t m_idnOffset = 0;
  // Entries hold raw pointers to the values they transfer. Where these are members of this object,
  // a copied object would have lists that still write into the first one.
  std::list<SercosParamStruct> m_absList, m_refList, m_setRefList, m_activateList, m_deactivateList;
  // Per command: the procedures of several commands are in flight in the
  // same cycles.
  struct ProcedureData {
    uint16_t value = 0;       // written to the procedure IDN
    uint16_t dataStatus = 0;  // read back from it
    // Has to restart at 0 with each new procedure: with a limit of 100, a leftover 60 would leave
    // just 40 polls.
    uint32_t pollCounter = 0;
  };
  std::array<ProcedureData, CMD_COUNT> m_procedure{};
  [[gnu::visibility("hidden")]] ProcedureData* procedureData(const AsyncCommandStatemachine& sm);
  uint16_t m_s305 = 0, m_s305Saved = 0, m_s415 = 0, m_s415Saved = 0;
  bool m_standStillActive = false;
  // Narrower than the int32_t that convertTorqueScaledToRaw returns, so check the range before
  // assigning: 40000 would wrap to -25536.
  int16_t m_clampingRaw = 0;
  // This and the next member are landing places for reads that finish in a later cycle, which is
  // why they are not locals.
  uint16_t m_readU16 = 0;
  int32_t m_readI32 = 0;
  bool m_absFlag = false;
  int32_t m_absRaw = 0;
  uint16_t m_s448 = 0, m_s448Saved = 0;
  int32_t m_distanceSaved = 0;
  int32_t m_refRaw = 0;
  int32_t m_refOffsetValue = 0;
  uint16_t m_s147 = 0;
};

// Configures and reads two probes with the same code; what differs between them is looked up by
// probe index. The input image is const here, so results are taken from it but not reset in it.
class SercosProbe : public AxisProfileProbe {
 public:
  // 50 ms, or 25 cycles at the default cycle time of 2 ms.
  static constexpr int32_t PROBE_COMPENSATION_LIM = 50000000;  // ns

  SercosProbe(ProfileBasicInfo& info, IScaling*& scaling, const AcknowledgeTelegram* at);
  AxisProfileResult probeBaseConfig(ProbeIndex index, ProbeBaseConfig config, bool flag) override;
  AxisProfileResult probeExtConfig(ProbeIndex index, ProbeExtConfig config, bool flag) override;
  AxisProfileResult probeStatusCtrl(ProbeIndex index, bool enable) override;
  AxisProfileResult getProbeActualValuesRT(ProbeIndex index, ProbeActualValues* values) override;
  AxisProfileResult onlineChangeParams(ProbeIndex index, ProbeUpdateMeasurement update) override;
  AxisProfileResult getProbeValues(ProbeIndex index, ProbeBaseConfig* base, ProbeExtConfig* ext) override;
  // Answers without asking the drive, so APR_OK says nothing about the connected device.
  AxisProfileResult isProbeSupported() override { return APR_OK; }
  // Callers have to cope with APR_NOT_SUPPORTED and switch a probe off through probeStatusCtrl.
  AxisProfileResult abortAndResetProbe() override { return APR_NOT_SUPPORTED; }

 private:
  struct Idns {
    uint16_t windowStart, windowEnd, signal, deadPositive, deadNegative, enable;
  };
  void setProbeCommands();
  AxisProfileResult initAsyncAccessHandler();
  // Whether S-0-0170 changes when this probe is switched so.
  bool checkProbeEnabledStatus(ProbeIndex index, bool enable) const;
  AxisProfileResult probeValueProcess(ProbeIndex index);
  AxisProfileResult updateMeasureData(ProbeIndex index, const ProbeUpdateMeasurement& update,
                                      AsyncCommandStatemachine& sm);
  [[gnu::visibility("hidden")]] bool mapped(uint32_t id) const;
  [[gnu::visibility("hidden")]] AxisProfileResult work(std::list<SercosParamStruct>& entries);
  [[gnu::visibility("hidden")]] static int32_t signalCode(uint16_t idn);

  const AcknowledgeTelegram* m_at;
  SercosAsyncHandler* m_async = nullptr;
  std::list<SercosParamStruct> m_extList, m_valueList, m_enableList, m_onlineList;
  ProbeBaseConfig m_readBase{};
  ProbeExtConfig m_readExt{};
  int32_t m_readSignal = -1;
  int32_t m_windowStart = 0, m_windowEnd = 0;
  uint16_t m_signalIdn = 0;
  int32_t m_deadPositive = 0, m_deadNegative = 0;
  int32_t m_onlineStart = 0, m_onlineEnd = 0;
  uint16_t m_enableValue = 0, m_s170 = 0, m_s405 = 0, m_s406 = 0;
  // Look entries up with find or at: operator[] on an index not present would insert an entry
  // whose parameter numbers are all 0.
  std::map<ProbeIndex, Idns> m_idns;
  bool m_timeMeasurement = false;
  // Two elements, as in m_configuredSignal below, one per probe, so the subscript must be 0 or 1.
  std::vector<std::pair<bool, bool>> m_checks[2];
  uint16_t m_configuredSignal[2] = {0, 0};
};

class SercosProfile : public AxisProfile {
 public:
  SercosProfile(const std::string& name, NetworkTechnology technology);
  ~SercosProfile() override = default;

  AxisProfileResult getDeviceState() override { return APR_NOT_SUPPORTED; }
  // Fixed answer: the SoE strategy takes its factors from the drive's parameters, so the ratio 1/1
  // and resolution 1 are placeholders that its inherited setters ignore.
  AxisProfileScalingStrategyCfg getProfileScalingStrategyCfg() const override {
    return AxisProfileScalingStrategyCfg{STRATEGY_SOE_STANDARD, SCALING_UNDEFINED, 1, 1, 1};
  }
  // Separate from the constructor, which could not return a result code.
  AxisProfileResult init() override;
  // No length is passed, so the buffer must cover the whole input mapping. Fields go into the
  // image within one InputImageWriter's life, otherwise a reader could mix values of two cycles.
  AxisProfileResult processDataAt(unsigned char* buffer) override;
  // The opposite direction: fills the caller's buffer from the output image, and again relies on
  // it being as large as the mapping.
  AxisProfileResult processDataMdt(unsigned char* buffer) override;
};

}  // namespace comm::axisprofile::sercos
