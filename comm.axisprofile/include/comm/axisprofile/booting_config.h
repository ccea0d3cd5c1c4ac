#pragma once
// The booting configuration of a profile: what the profile learns about its
// device at each boot (distributed-clock timing, series and firmware,
// operation modes, probe latch support) and the brake, position-format and
// modulo answers of its C table.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "comm/axisprofile/axisprofile_c.h"
#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/sharing_handler.h"

namespace comm::axisprofile {

using FunctionSupport = int32_t;  // 0: switching the operation mode

struct DeviceInformation {
  char firmware[40] = {};
  uint32_t vendorId = 0;
};

class AxisProfileBootingConfig : public IAxisProfileBootingConfigInternal {
 public:
  // EtherCAT vendor id of the maker whose drive series are told apart.
  static constexpr uint32_t OWN_VENDOR_ID = 0x00000A7E;

  AxisProfileBootingConfig(ProfileBasicInfo& info, IScaling*& scaling);
  ~AxisProfileBootingConfig() override = default;

  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  virtual bool checkBrakeDelaySupport() { return m_brakeDelaySupported; }
  virtual AxisProfileResult getErrorBrakeDelayInfo(AxisProfileDeviceErrorType type, bool& enabled, double& delay);
  virtual AxisProfileResult getErrorBrakeDynLimit(AxisProfileDeviceErrorType type, double& deceleration,
                                                  double& jerk);
  virtual AxisProfileResult getPositionDataFormat(AxisProfilePosDataFormat& format);
  virtual AxisProfileResult checkAndSetModulo(double modulo, std::string& text);
  virtual bool checkFunctionSupported(FunctionSupport function, FunctionSupportErrorInfo& info) = 0;
  AxisProfileResult getDCSync0ShiftTime(double& time) const override;
  AxisProfileResult getOutputEffectiveDelay(double& delay) const override;
  virtual const IAxisProfileBootingConfigC* getCInterface() const { return &m_cTable; }
  virtual AxisProfileResult generateBootingInformation();
  const DeviceCfgData& getDeviceCfgData() const override { return m_cfg; }
  virtual uint16_t getDeviceSeries() { return m_firmware.deviceSeries; }
  bool isLatchParamSupport() const override { return m_latchSupported; }
  const DeviceFirmwareInfo& getDeviceFirmwareInfo() const override { return m_firmware; }
  virtual void extractFirmwareInfo(const DeviceInformation&) {}

  static uint16_t getDeviceSeries(const std::string& text, bool vendorMatches);
  void extractFirmwareByStr(const std::string& text);
  AxisProfileResult readDcConfigInfo();

 protected:
  DeviceCfgData m_cfg;
  ProfileBasicInfo& m_info;
  IScaling*& m_scaling;
  bool m_brakeDelaySupported = false;
  std::map<AxisProfileDeviceErrorType, std::pair<bool, double>> m_brakeDelay;
  bool m_brakeDynSupported = false;
  std::map<AxisProfileDeviceErrorType, std::pair<double, double>> m_brakeDyn;
  std::vector<std::function<AxisProfileResult()>> m_bootingMethods;
  IAxisProfileSharingHandler* m_sharing = nullptr;
  DeviceFirmwareInfo m_firmware;
  bool m_latchSupported = false;
  bool m_dcValid = false;
  double m_sync0ShiftTime = 0.0;
  double m_secondDcTime = 0.0;
  bool m_outputDelayValid = false;
  double m_outputDelay = 0.0;
  IAxisProfileBootingConfigC m_cTable{};
};

namespace canopen {

class CanopenBootingConfig : public AxisProfileBootingConfig {
 public:
  CanopenBootingConfig(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at, MasterDataTelegram* mdt);
  bool checkFunctionSupported(FunctionSupport function, FunctionSupportErrorInfo& info) override;
  const OpModeAvailInfo& getOpModeAvailInfo() const override { return m_opModes; }
  void extractFirmwareInfo(const DeviceInformation& info) override;

  AxisProfileResult determineOpModeAvailable();
  AxisProfileResult getDeviceInformation();
  AxisProfileResult checkDeviceQuickStopCfg();
  AxisProfileResult readProbeLatchedParam();
  // A CANopen drive gives no brake data: none of these is a booting method.
  AxisProfileResult readDelayBrakeParam();
  AxisProfileResult getBrakeDynLimit();
  AxisProfileResult getDelayBrakeInfo() { return APR_OK; }

 private:
  [[gnu::visibility("hidden")]] AxisProfileResult readObject(uint16_t index, uint8_t sub, void* data, size_t size, bool axisOffset = true);
  [[gnu::visibility("hidden")]] const ProfileAssignedInfo* assigned() const;

  OpModeAvailInfo m_opModes;
  uint16_t m_latch[4] = {0, 0, 0, 0};
  AcknowledgeTelegram* m_at;
  MasterDataTelegram* m_mdt;
};

}  // namespace canopen
}  // namespace comm::axisprofile
