#pragma once
// The axis' only way to its drive: wraps the axis profile's C table once
// connected, and is a simple simulated drive while it is not. Values that
// come back from the table outside the known ranges are errors, never
// indices or modes. The profile is connected and disconnected by the
// system's state changes on another thread than the cycle's: the shared
// pointer is copied under a short lock, and each call works on its copy.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/job_env.h"
#include "motion/core/motion_result.h"


namespace comm::axisprofile {
// The profile's enumerations (its types header), declared here so that the
// kernel's users need not link the profile's text tables.
enum AxisProfileCommandType : std::uint16_t;
enum AxisProfilePowerMode : std::int32_t;
enum AxisProfileOperationMode : std::int32_t;
enum SafetyOperationMode : std::int32_t;
enum TorqueVelocityLimitStatus : std::uint8_t;
enum AxisprofileCommandState : std::int16_t;
}  // namespace comm::axisprofile

namespace motion::core {

using AxisProfileC = comm::axisprofile::IAxisProfileC;

// Operation modes as the kernel and the profile number them: the job
// library's MotionAxsOperationMode (OPMODE_* names).
using comm::axisprofile::AxisProfilePowerMode;
inline constexpr AxisProfilePowerMode APR_POWER_NOT_SET = static_cast<AxisProfilePowerMode>(0);
inline constexpr AxisProfilePowerMode APR_POWER_OFF = static_cast<AxisProfilePowerMode>(1);
inline constexpr AxisProfilePowerMode APR_POWER_ON = static_cast<AxisProfilePowerMode>(2);
// Requested only: the drive reports power off afterwards.
inline constexpr AxisProfilePowerMode APR_POWER_OFF_TORQUE_FREE = static_cast<AxisProfilePowerMode>(3);
inline constexpr data::DriveSafetyOperationMode DRIVE_SAFETY_MODE_UNDEFINED =
    static_cast<data::DriveSafetyOperationMode>(-1);

// The mover's modes as the track side sets them.
enum MoverPowerMode : std::uint32_t;
enum MoverOperationMode : std::uint32_t;

[[gnu::visibility("hidden")]] MotionAxsOperationMode toMotionOperationMode(comm::axisprofile::AxisProfileOperationMode profileMode);
[[gnu::visibility("hidden")]] comm::axisprofile::AxisProfileOperationMode toProfileOperationMode(MotionAxsOperationMode mode);
[[gnu::visibility("hidden")]] data::DriveSafetyOperationMode toDriveSafetyOperationMode(comm::axisprofile::SafetyOperationMode profileMode);
[[gnu::visibility("hidden")]] data::DriveTorqueVelocityLimitStatus toTorqueVelLimitStatus(comm::axisprofile::TorqueVelocityLimitStatus profileStatus);

class IAxisProfileAdapterMover;

class IAxisProfileAdapter {
 public:
  virtual ~IAxisProfileAdapter() = default;
  virtual void registerAxisProfile(std::shared_ptr<const AxisProfileC> profile) = 0;
  virtual void unregisterAxisProfile() = 0;
  virtual const AxisProfileC* getProfile() const = 0;
  virtual MotionResult checkAndSetPowerMode(AxisProfilePowerMode mode) = 0;
  virtual AxisProfilePowerMode getPowerMode() = 0;
  virtual MotionResult clearDeviceError() = 0;
  virtual MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) = 0;
  virtual MotionAxsOperationMode getMotionOperationMode() = 0;
  virtual bool deviceFollowsControlValues() = 0;
  virtual std::int32_t getDeviceErrorCode() = 0;
  virtual MotionResult checkAndSetDriveHaltMode(bool halt) = 0;
  virtual MotionResult getDriveHaltMode(bool& halt) = 0;
  virtual MotionResult getDriveSafetyOperationMode(data::DriveSafetyOperationMode& mode) = 0;
  virtual std::uint16_t getStatusWord() = 0;
  virtual bool isAxisProfileAdapterMover() = 0;
  virtual IAxisProfileAdapterMover* toIAxisProfileAdapterMover() = 0;
  virtual bool getDeviceHasWarning() = 0;
  virtual std::int32_t getReadyToOperateMode() = 0;
  virtual bool checkAndSetModuloValue(double value, std::string& reason) = 0;
  virtual MotionAxsOperationMode getLastCmdMotionOperationMode() = 0;
  virtual MotionResult getCommandsAtDeterminedState(comm::axisprofile::AxisprofileCommandState state,
                                                    std::vector<comm::axisprofile::AxisProfileCommandType>& list) = 0;
  virtual data::DriveTorqueVelocityLimitStatus axisprofileToTorqueVelLimitStatus(
      comm::axisprofile::TorqueVelocityLimitStatus status) = 0;
};

class AxisProfileAdapter final : public IAxisProfileAdapter {
 public:
  explicit AxisProfileAdapter(dia::IDia* dia) : m_dia(dia) {}
  ~AxisProfileAdapter() override = default;

  void registerAxisProfile(std::shared_ptr<const AxisProfileC> profile) override;
  void unregisterAxisProfile() override;
  const AxisProfileC* getProfile() const override { return profile().get(); }
  MotionResult checkAndSetPowerMode(AxisProfilePowerMode mode) override;
  AxisProfilePowerMode getPowerMode() override;
  MotionResult clearDeviceError() override;
  MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) override;
  MotionAxsOperationMode getMotionOperationMode() override;
  bool deviceFollowsControlValues() override;
  std::int32_t getDeviceErrorCode() override;
  MotionResult checkAndSetDriveHaltMode(bool halt) override;
  MotionResult getDriveHaltMode(bool& halt) override;
  MotionResult getDriveSafetyOperationMode(data::DriveSafetyOperationMode& mode) override;
  std::uint16_t getStatusWord() override;
  bool isAxisProfileAdapterMover() override { return false; }
  IAxisProfileAdapterMover* toIAxisProfileAdapterMover() override { return nullptr; }
  bool getDeviceHasWarning() override;
  std::int32_t getReadyToOperateMode() override;
  bool checkAndSetModuloValue(double value, std::string& reason) override;
  MotionAxsOperationMode getLastCmdMotionOperationMode() override;
  MotionResult getCommandsAtDeterminedState(comm::axisprofile::AxisprofileCommandState state,
                                            std::vector<comm::axisprofile::AxisProfileCommandType>& list) override;
  data::DriveTorqueVelocityLimitStatus axisprofileToTorqueVelLimitStatus(
      comm::axisprofile::TorqueVelocityLimitStatus status) override;

 private:
  using ProfilePtr = std::shared_ptr<const AxisProfileC>;
  ProfilePtr profile() const {
    const std::lock_guard<std::mutex> lock(m_profileMutex);
    return m_profile;
  }
  // The drive's side of setAndCheckOperationMode, in the profile's numbers.
  MotionResult checkAndSetOperationMode(comm::axisprofile::AxisProfileOperationMode mode);
  [[gnu::visibility("hidden")]] static const comm::axisprofile::IAxisProfileStatusControlC* statusOf(const ProfilePtr& p);
  [[gnu::visibility("hidden")]] static const comm::axisprofile::IAxisProfileCommandC* commandOf(const ProfilePtr& p);
  [[gnu::visibility("hidden")]] static const comm::axisprofile::IAxisProfileCyclicDataC* cyclicOf(const ProfilePtr& p);
  [[gnu::visibility("hidden")]] static const comm::axisprofile::IAxisProfileDiagMsgC* diagMsgOf(const ProfilePtr& p);
  [[gnu::visibility("hidden")]] static const comm::axisprofile::IAxisProfileBootingConfigC* bootingOf(const ProfilePtr& p);
  [[gnu::visibility("hidden")]] static unsigned int deviceAddressOf(const ProfilePtr& p);

  dia::IDia* m_dia;
  mutable std::mutex m_profileMutex;
  ProfilePtr m_profile;
  // The simulated drive of an axis without profile: the cycle's commands
  // (the E-stop's power off among them) set it while other threads read it.
  std::atomic<comm::axisprofile::AxisProfileOperationMode> m_opMode{
      static_cast<comm::axisprofile::AxisProfileOperationMode>(1)};
  std::atomic<AxisProfilePowerMode> m_simPowerMode{APR_POWER_OFF};
  std::atomic<bool> m_simHalt{false};
  std::atomic<comm::axisprofile::SafetyOperationMode> m_simSafetyMode{
      static_cast<comm::axisprofile::SafetyOperationMode>(0)};
};

// The sub-tables of the profile behind an adapter; null without an adapter,
// while not connected, or when the profile has none.
[[gnu::visibility("hidden")]] const comm::axisprofile::IAxisProfileStatusControlC* profileStatus(const IAxisProfileAdapter* adapter);
[[gnu::visibility("hidden")]] const comm::axisprofile::IAxisProfileCommandC* profileCommand(const IAxisProfileAdapter* adapter);
[[gnu::visibility("hidden")]] const comm::axisprofile::IAxisProfileCyclicDataC* profileCyclic(const IAxisProfileAdapter* adapter);
[[gnu::visibility("hidden")]] const comm::axisprofile::IAxisProfileDiagMsgC* profileDiagMsg(const IAxisProfileAdapter* adapter);
[[gnu::visibility("hidden")]] const comm::axisprofile::IAxisProfileBootingConfigC* profileBooting(const IAxisProfileAdapter* adapter);
// 0 without a connected profile.
[[gnu::visibility("hidden")]] unsigned int profileDeviceAddress(const IAxisProfileAdapter* adapter);

}  // namespace motion::core

namespace motion::core {

// What the track side of a mover sets and reads.
class IAxisProfileAdapterMover {
 public:
  virtual ~IAxisProfileAdapterMover() = default;
  virtual void setPowerMode(MoverPowerMode mode) = 0;
  virtual void setMoverOperationMode(MoverOperationMode mode) = 0;
  virtual std::uint32_t getRequestedPowerMode() const = 0;
  virtual bool isPowerModeInFlux() const = 0;
  virtual void setMoverFollowsControlValues(bool follows) = 0;
  virtual void setAsyncErrorState(bool error) = 0;
  virtual bool getAsyncErrorState() const = 0;
  virtual void enablePowerOn(bool enabled) = 0;
};

// The adapter of a mover: no profile; its modes are plain values the
// track side sets. The track side runs in other threads: atomics.
class AxisProfileAdapterMover final : public IAxisProfileAdapter, public IAxisProfileAdapterMover {
 public:
  AxisProfileAdapterMover() = default;
  ~AxisProfileAdapterMover() override = default;

  void registerAxisProfile(std::shared_ptr<const AxisProfileC>) override {}
  void unregisterAxisProfile() override {}
  const AxisProfileC* getProfile() const override { return nullptr; }
  MotionResult checkAndSetPowerMode(AxisProfilePowerMode mode) override;
  AxisProfilePowerMode getPowerMode() override;
  MotionResult clearDeviceError() override { return 0x140000; }
  MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) override {
    return mode == getMotionOperationMode() ? 0x140000 : 0x140001;
  }
  MotionAxsOperationMode getMotionOperationMode() override;
  bool deviceFollowsControlValues() override { return m_follows.load(); }
  std::int32_t getDeviceErrorCode() override { return 0; }
  MotionResult checkAndSetDriveHaltMode(bool) override { return 0x140000; }
  MotionResult getDriveHaltMode(bool&) override { return 0x140000; }
  MotionResult getDriveSafetyOperationMode(data::DriveSafetyOperationMode&) override { return 0xF0140002; }
  std::uint16_t getStatusWord() override { return 0; }
  bool isAxisProfileAdapterMover() override { return true; }
  IAxisProfileAdapterMover* toIAxisProfileAdapterMover() override { return this; }
  bool getDeviceHasWarning() override { return false; }
  std::int32_t getReadyToOperateMode() override { return -1; }
  bool checkAndSetModuloValue(double, std::string&) override { return false; }
  MotionAxsOperationMode getLastCmdMotionOperationMode() override { return getMotionOperationMode(); }
  MotionResult getCommandsAtDeterminedState(comm::axisprofile::AxisprofileCommandState,
                                            std::vector<comm::axisprofile::AxisProfileCommandType>&) override {
    return 0x140000;
  }
  data::DriveTorqueVelocityLimitStatus axisprofileToTorqueVelLimitStatus(
      comm::axisprofile::TorqueVelocityLimitStatus) override {
    return 0;
  }

  void setPowerMode(MoverPowerMode mode) override { m_power.store(mode); }
  void setMoverOperationMode(MoverOperationMode mode) override { m_opMode.store(mode); }
  std::uint32_t getRequestedPowerMode() const override { return m_requested.load(); }
  bool isPowerModeInFlux() const override { return m_inFlux.load(); }
  void setMoverFollowsControlValues(bool follows) override { m_follows.store(follows); }
  void setAsyncErrorState(bool error) override { m_asyncError.store(error); }
  bool getAsyncErrorState() const override { return m_asyncError.load(); }
  void enablePowerOn(bool enabled) override { m_trackPowered.store(enabled); }

 private:
  std::atomic<std::uint32_t> m_power{1};
  std::atomic<std::uint32_t> m_requested{1};
  std::atomic<std::uint32_t> m_opMode{0};
  std::atomic<bool> m_follows{false};
  std::atomic<bool> m_inFlux{false};
  std::atomic<bool> m_asyncError{false};
  std::atomic<bool> m_trackPowered{false};
};

}  // namespace motion::core
