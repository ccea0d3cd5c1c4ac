#pragma once
// The axis' only way to its drive: wraps the axis profile's C table once
// connected, and is a simple simulated drive while it is not. Values that
// come back from the table outside the known ranges are errors, never
// indices or modes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"

namespace comm::axisprofile {
// The profile's command types; the adapter only passes lists of them on.
enum AxisProfileCommandType : std::uint16_t;
}  // namespace comm::axisprofile

namespace motion::core {

using AxisProfileC = comm::axisprofile::IAxisProfileC;

// Operation modes as the kernel and the profile number them.
enum MotionAxsOperationMode : std::int32_t { OPMODE_UNDEFINED = 0, OPMODE_POSITION = 1, OPMODE_VELOCITY = 2,
                                             OPMODE_TORQUE = 3 };
inline constexpr std::int32_t APR_POWER_NOT_SET = 0;
inline constexpr std::int32_t APR_POWER_OFF = 1;
inline constexpr std::int32_t APR_POWER_ON = 2;
inline constexpr std::int32_t DRIVE_SAFETY_MODE_UNDEFINED = -1;

MotionAxsOperationMode toMotionOperationMode(std::int32_t profileMode);
std::int32_t toProfileOperationMode(MotionAxsOperationMode mode);
std::int32_t toDriveSafetyOperationMode(std::int32_t profileMode);
std::uint32_t toTorqueVelLimitStatus(std::int32_t profileStatus);

class IAxisProfileAdapter {
 public:
  virtual ~IAxisProfileAdapter() = default;
  virtual void registerAxisProfile(std::shared_ptr<const AxisProfileC> profile) = 0;
  virtual void unregisterAxisProfile() = 0;
  virtual const AxisProfileC* getProfile() const = 0;
  virtual MotionResult checkAndSetPowerMode(std::int32_t mode) = 0;
  virtual std::int32_t getPowerMode() = 0;
  virtual MotionResult clearDeviceError() = 0;
  virtual MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) = 0;
  virtual MotionAxsOperationMode getMotionOperationMode() = 0;
  virtual bool deviceFollowsControlValues() = 0;
  virtual std::int32_t getDeviceErrorCode() = 0;
  virtual MotionResult checkAndSetDriveHaltMode(bool halt) = 0;
  virtual MotionResult getDriveHaltMode(bool& halt) = 0;
  virtual MotionResult getDriveSafetyOperationMode(std::int32_t& mode) = 0;
  virtual std::uint16_t getStatusWord() = 0;
  virtual bool isAxisProfileAdapterMover() const = 0;
  virtual void* toIAxisProfileAdapterMover() = 0;
  virtual bool getDeviceHasWarning() = 0;
  virtual std::int32_t getReadyToOperateMode() = 0;
  virtual bool checkAndSetModuloValue(double value, std::string& reason) = 0;
  virtual MotionAxsOperationMode getLastCmdMotionOperationMode() = 0;
  virtual MotionResult getCommandsAtDeterminedState(std::int16_t state, std::vector<comm::axisprofile::AxisProfileCommandType>& list) = 0;
  virtual std::uint32_t axisprofileToTorqueVelLimitStatus(std::int32_t status) = 0;
};

class AxisProfileAdapter final : public IAxisProfileAdapter {
 public:
  explicit AxisProfileAdapter(dia::IDia* dia) : m_dia(dia) {}
  ~AxisProfileAdapter() override = default;

  void registerAxisProfile(std::shared_ptr<const AxisProfileC> profile) override;
  void unregisterAxisProfile() override;
  const AxisProfileC* getProfile() const override { return m_profile.get(); }
  MotionResult checkAndSetPowerMode(std::int32_t mode) override;
  std::int32_t getPowerMode() override;
  MotionResult clearDeviceError() override;
  MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) override;
  MotionAxsOperationMode getMotionOperationMode() override;
  bool deviceFollowsControlValues() override;
  std::int32_t getDeviceErrorCode() override;
  MotionResult checkAndSetDriveHaltMode(bool halt) override;
  MotionResult getDriveHaltMode(bool& halt) override;
  MotionResult getDriveSafetyOperationMode(std::int32_t& mode) override;
  std::uint16_t getStatusWord() override;
  bool isAxisProfileAdapterMover() const override { return false; }
  void* toIAxisProfileAdapterMover() override { return nullptr; }
  bool getDeviceHasWarning() override;
  std::int32_t getReadyToOperateMode() override;
  bool checkAndSetModuloValue(double value, std::string& reason) override;
  MotionAxsOperationMode getLastCmdMotionOperationMode() override { return toMotionOperationMode(m_opMode); }
  MotionResult getCommandsAtDeterminedState(std::int16_t state, std::vector<comm::axisprofile::AxisProfileCommandType>& list) override;
  std::uint32_t axisprofileToTorqueVelLimitStatus(std::int32_t status) override {
    return toTorqueVelLimitStatus(status);
  }

  // The sub-tables; null when not connected or when the profile has none.
  const comm::axisprofile::IAxisProfileStatusControlC* status() const;
  const comm::axisprofile::IAxisProfileCommandC* command() const;
  const comm::axisprofile::IAxisProfileCyclicDataC* cyclic() const;
  const comm::axisprofile::IAxisProfileDiagMsgC* diagMsg() const;
  const comm::axisprofile::IAxisProfileBootingConfigC* booting() const;
  unsigned int getDeviceAddress() const;

 private:
  dia::IDia* m_dia;
  std::shared_ptr<const AxisProfileC> m_profile;
  std::int32_t m_opMode = 1;
  std::int32_t m_simPowerMode = APR_POWER_OFF;
  bool m_simHalt = false;
  std::int32_t m_simSafetyMode = 0;
};

}  // namespace motion::core
