#pragma once
// The status/control part of a CANopen profile: decodes the CiA 402
// statusword of the input image and drives the controlword of the output
// image (power on and off, quick stop as drive halt, modes of operation
// cyclically when mapped, otherwise by SDO).

#include <atomic>
#include <cstdint>

#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/status_control.h"

namespace comm::axisprofile::canopen {

inline constexpr uint16_t OBJ_CONTROLWORD = 0x6040;
inline constexpr uint16_t OBJ_STATUSWORD = 0x6041;
inline constexpr uint16_t OBJ_MODES_OF_OPERATION = 0x6060;
inline constexpr uint16_t OBJ_MODES_OF_OPERATION_DISPLAY = 0x6061;
inline constexpr uint16_t AXIS_OFFSET = 0x800;

// CiA 402 mode of operation to the axis operation mode (6, 7 and others: 0).
[[gnu::visibility("hidden")]] AxisProfileOperationMode cia402ToOperationMode(int32_t mode);

class CanopenStatusControl : public AxisProfileStatusControl {
 public:
  static constexpr int16_t TIMEOUT_RELOAD = 2500;

  CanopenStatusControl(ProfileBasicInfo& info, AcknowledgeTelegram* at, MasterDataTelegram* mdt, IScaling*& scaling);

  uint32_t getStatusWord() const override;
  bool checkOperationModeSupported(AxisProfileOperationMode mode, OpModeErrorInfo& info) override;
  AxisProfileOperationMode getOperationMode() const override;
  bool checkError() const override { return m_fault.load(std::memory_order_acquire); }
  bool cyclicStandStillCheck() const override { return false; }
  bool isDeviceFollowsControl() const override;
  bool deviceHasWarning() const override { return m_warning.load(std::memory_order_acquire); }
  uint32_t checkReadyToOperate() override;
  AxisProfileResult setControlWord(unsigned short controlWord) override;
  AxisProfileResult setOperationMode(AxisProfileOperationMode mode) override;
  AxisProfileResult setPowerMode(AxisProfilePowerMode mode) override;
  AxisProfileResult setDriveHaltMode(bool halt) override;
  AxisProfileResult getDriveHaltMode(bool& halt) const override;
  AxisProfileResult analyzeStatusWord() override;
  AxisProfileResult cacheOperationMode();

 private:
  [[gnu::visibility("hidden")]] bool inputMapped(uint32_t id) const;
  [[gnu::visibility("hidden")]] bool outputMapped(uint32_t id) const;
  [[gnu::visibility("hidden")]] AxisProfileResult determineCanopenMode(AxisProfileOperationMode mode, uint8_t& cia402);
  [[gnu::visibility("hidden")]] AxisProfileResult powerOn();
  [[gnu::visibility("hidden")]] AxisProfileResult powerOff();
  [[gnu::visibility("hidden")]] uint16_t axisObject(uint16_t base) const;

  AcknowledgeTelegram* m_at;
  MasterDataTelegram* m_mdt;
  IScaling*& m_scaling;
  // One flag per statusword bit of the last analysis; the motion kernel's
  // thread reads them while the cycle writes them.
  std::atomic<bool> m_readyToSwitchOn{false};      // bit 0
  std::atomic<bool> m_switchedOn{false};           // bit 1
  std::atomic<bool> m_operationEnabled{false};     // bit 2
  std::atomic<bool> m_fault{false};                // bit 3
  std::atomic<bool> m_voltageEnabled{false};       // bit 4
  std::atomic<bool> m_quickStop{false};            // bit 5, false while quick stop is active
  std::atomic<bool> m_switchOnDisabled{false};     // bit 6
  std::atomic<bool> m_warning{false};              // bit 7
  std::atomic<bool> m_remote{false};               // bit 9
  std::atomic<bool> m_targetReached{false};        // bit 10
  std::atomic<bool> m_internalLimitActive{false};  // bit 11
  std::atomic<bool> m_opModeSpecific12{false};     // bit 12
  std::atomic<bool> m_opModeSpecific13{false};     // bit 13
  uint16_t m_powerOnStep = 0;
  uint16_t m_powerOffStep = 0;
  int16_t m_timeoutCounter = TIMEOUT_RELOAD;
  std::atomic<int16_t> m_cachedMode{0};
  uint16_t m_switchStep = 0;
  AsyncCommandStatemachine m_readMode;
  AsyncCommandStatemachine m_writeMode;
};

}  // namespace comm::axisprofile::canopen
