/*
 * Collects a profile's device data into members of one object, which the inline getters then
 * return without any device access of their own. The base class holds the shared state, and the
 * CANopen class adds the reads of the drive's objects and the operation modes. Until a value has
 * been filled in, a getter returns the member's initial value, for example series 3, no latch
 * support and empty firmware texts.
 */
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

// Abstract: a derived class must supply the function check and the operation modes. The protected
// members let it fill the results that the getters here return.
class AxisProfileBootingConfig : public IAxisProfileBootingConfigInternal {
 public:
  // EtherCAT vendor id of the maker whose drive series are told apart.
  static constexpr uint32_t OWN_VENDOR_ID = 0x00000A7E;

  AxisProfileBootingConfig(ProfileBasicInfo& info, IScaling*& scaling);
  ~AxisProfileBootingConfig() override = default;

  // The handler is only borrowed: the destructor does not delete it, and the pointer is null until
  // this call.
  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  bool checkBrakeDelaySupport() override { return m_brakeDelaySupported; }
  AxisProfileResult getErrorBrakeDelayInfo(AxisProfileDeviceErrorType type, bool& enabled, double& delay) override;
  AxisProfileResult getErrorBrakeDynLimit(AxisProfileDeviceErrorType type, double& deceleration,
                                          double& jerk) override;
  AxisProfileResult getPositionDataFormat(AxisProfilePosDataFormat& format) override;
  AxisProfileResult checkAndSetModulo(double modulo, std::string& text) override;
  bool checkFunctionSupported(FunctionSupport function, FunctionSupportErrorInfo& info) override = 0;
  AxisProfileResult getDCSync0ShiftTime(double& time) override;
  AxisProfileResult getOutputEffectiveDelay(double& delay) override;
  // Points into this object, so the table must not be used after the profile part is destroyed.
  const IAxisProfileBootingConfigC* getCInterface() override { return &m_cTable; }
  AxisProfileResult generateBootingInformation() override;
  const OpModeAvailInfo* getOpModeAvailInfo() override = 0;
  const DeviceCfgData* getDeviceCfgData() override { return &m_cfg; }
  uint16_t getDeviceSeries() override { return m_deviceSeries; }
  bool isLatchParamSupport() override { return m_latchSupported; }
  DeviceFirmwareInfo getDeviceFirmwareInfo() override { return {m_deviceSeries, m_firmwareText, m_firmwareVersion}; }
  // Does nothing here; firmware data is taken from the device information only where a derived
  // class overrides this.
  void extractFirmwareInfo(const DeviceInformation&) override {}

  uint16_t getDeviceSeries(const std::string& text, bool vendorMatches);
  void extractFirmwareByStr(const std::string& text);
  AxisProfileResult readDcConfigInfo();

 protected:
  DeviceCfgData m_cfg;
  ProfileBasicInfo* m_info;
  // A reference to the owner's pointer, not a copy of it: if the owner replaces strategy A with B,
  // the next use here sees B without a setter call. The owner's pointer must outlive this object.
  IScaling*& m_scaling;
  bool m_brakeDelaySupported = false;
  std::map<AxisProfileDeviceErrorType, std::pair<bool, double>> m_brakeDelay;
  bool m_brakeDynSupported = false;
  std::map<AxisProfileDeviceErrorType, std::pair<double, double>> m_brakeDyn;
  std::vector<std::function<AxisProfileResult()>> m_bootingMethods;
  IAxisProfileSharingHandler* m_sharing = nullptr;
  uint16_t m_deviceSeries = 3;
  std::string m_firmwareText;
  std::string m_firmwareVersion;
  bool m_latchSupported = false;
  // Starts false because a time of 0.0 alone cannot tell an unread value from a real zero.
  bool m_dcValid = false;
  double m_sync0ShiftTime = 0.0;
  double m_secondDcTime = 0.0;
  bool m_outputDelayValid = false;
  double m_outputDelay = 0.0;
  // Value-initialised, so its entries are null until the table is filled.
  IAxisProfileBootingConfigC m_cTable{};
};

namespace canopen {

class CanopenBootingConfig : public AxisProfileBootingConfig {
 public:
  CanopenBootingConfig(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at, MasterDataTelegram* mdt);
  bool checkFunctionSupported(FunctionSupport function, FunctionSupportErrorInfo& info) override;
  const OpModeAvailInfo* getOpModeAvailInfo() override { return &m_opModes; }
  void extractFirmwareInfo(const DeviceInformation& info) override;

  AxisProfileResult determineOpModeAvailable();
  AxisProfileResult getDeviceInformation();
  AxisProfileResult checkDeviceQuickStopCfg();
  AxisProfileResult readProbeLatchedParam();
  // A CANopen drive gives no brake data: none of these is a booting method.
  AxisProfileResult readDelayBrakeParam();
  AxisProfileResult getBrakeDynLimit();
  // Reports success without changing anything, so the brake delay members keep their values.
  AxisProfileResult getDelayBrakeInfo() { return APR_OK; }

 private:
  [[gnu::visibility("hidden")]] AxisProfileResult readObject(uint16_t index, uint8_t sub, void* data, size_t size, bool axisOffset = true);
  [[gnu::visibility("hidden")]] const ProfileAssignedInfo* assigned() const;

  OpModeAvailInfo m_opModes;
  uint16_t m_latch[4] = {0, 0, 0, 0};
  // Both telegrams are borrowed and must outlive this object, which never deletes them.
  AcknowledgeTelegram* m_at;
  MasterDataTelegram* m_mdt;
};

}  // namespace canopen
}  // namespace comm::axisprofile
