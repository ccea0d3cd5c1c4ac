#pragma once
// Electronic line shaft: the master goes through the gear, the gear output
// (plus an additional controller position) is master 1 of the profile and a
// time master counting the cycle time is master 0. Starts the profile at once
// or when the gear output passes a switch position; runs the gear alone
// while no profile runs. Gear and profile are attached, not owned.
//
// One cyclic caller; no locks.
#include <cstdint>

#include "motion/flexprofile/fml_profile.h"
#include "motion/flexprofile/gear.h"
#include "motion/flexprofile/motion_object.h"
#include "motion/flexprofile/profile.h"

namespace motion::flexprofile {

class IEls : public IMotionObject {
public:
  ~IEls() override = default;
  virtual FML_Result attachGear(IGear* gear) = 0;
  virtual FML_Result detachGear(IGear** gear) = 0;
  virtual IGear* getGear() = 0;
  virtual FML_Result attachProfile(IProfile* profile) = 0;
  virtual FML_Result detachProfile(IProfile** profile) = 0;
  virtual IProfile* getProfile() = 0;
  virtual FML_Result setCycleTime(unsigned int us) = 0;
  virtual FML_Result setOverrideProfile(bool on) = 0;
  virtual FML_Result setMasterModulo(double value) = 0;
  virtual FML_Result setSlaveModulo(double value) = 0;
  virtual FML_Result setMasterModuloMode(bool on) = 0;
  virtual FML_Result setSlaveModuloMode(bool on) = 0;
  virtual FML_Result setSlaveUnit(FML_AxisUnit preset) = 0;
  virtual FML_Result setSlaveUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) = 0;
  virtual FML_Result getSlaveUnit(FML_AxisUnit* preset) = 0;
  virtual FML_Result setMasterUnit(FML_AxisUnit preset) = 0;
  virtual FML_Result setMasterUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) = 0;
  virtual FML_Result getMasterUnit(FML_AxisUnit* preset) = 0;
  virtual FML_Result startEls(FML_ElsStart* start) = 0;
  virtual FML_Result stopEls() = 0;
  virtual FML_Result updateMasterPosition(double* pos) = 0;
  virtual FML_Result updateSlavePosition(double* pos) = 0;
  virtual FML_Result updateAddControllerPosition(double* pos) = 0;
  virtual FML_Result calculate(double* gearDist, double* out2, double* out3, unsigned int* events) = 0;
  virtual FML_Result getCurrentTimeMaster(unsigned int* t) = 0;
  virtual FML_Result getCurrentState(FML_ElsState* state) = 0;
  virtual FML_Result getCurrentGearMasterPos(double* pos) = 0;
  virtual FML_Result getCurrentProfileMasterPos(double* pos) = 0;
  virtual FML_Result isSwitchOver(bool* on) = 0;
  virtual FML_Result isWaitingForSwitchOver(bool* on) = 0;
  virtual FML_Result isProfileStart(bool* on) = 0;
  virtual FML_Result updateAddControllerFineadjust(double* value) = 0;
  virtual FML_Result getEventStatus(unsigned int* word) = 0;
  virtual FML_Result setDebugId(unsigned int id) = 0;
  virtual FML_Result getDebugId(unsigned int* id) = 0;
  virtual FML_Result setTimeMaster(unsigned int t) = 0;
  virtual FML_Result getTimeMaster(unsigned int* t) = 0;
};

class Els : public IEls {
public:
  Els() = default;
  FML_Result attachGear(IGear* gear) override;
  FML_Result detachGear(IGear** gear) override;
  IGear* getGear() override { return m_pGear; }
  FML_Result attachProfile(IProfile* profile) override;
  FML_Result detachProfile(IProfile** profile) override;
  IProfile* getProfile() override { return m_pProfile; }
  FML_Result setCycleTime(unsigned int us) override;
  FML_Result setOverrideProfile(bool on) override;
  FML_Result setMasterModulo(double value) override;
  FML_Result setSlaveModulo(double value) override;
  FML_Result setMasterModuloMode(bool on) override;
  FML_Result setSlaveModuloMode(bool on) override;
  FML_Result setSlaveUnit(FML_AxisUnit preset) override;
  FML_Result setSlaveUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) override;
  FML_Result getSlaveUnit(FML_AxisUnit* preset) override;
  FML_Result setMasterUnit(FML_AxisUnit preset) override;
  FML_Result setMasterUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) override;
  FML_Result getMasterUnit(FML_AxisUnit* preset) override;
  FML_Result startEls(FML_ElsStart* start) override;
  FML_Result stopEls() override;
  FML_Result updateMasterPosition(double* pos) override;
  FML_Result updateSlavePosition(double* pos) override;
  FML_Result updateAddControllerPosition(double* pos) override;
  FML_Result calculate(double* gearDist, double* out2, double* out3, unsigned int* events) override;
  FML_Result getCurrentTimeMaster(unsigned int* t) override { return getTimeMaster(t); }
  FML_Result getCurrentState(FML_ElsState* state) override;
  FML_Result getCurrentGearMasterPos(double* pos) override;
  FML_Result getCurrentProfileMasterPos(double* pos) override;
  FML_Result isSwitchOver(bool* on) override;
  FML_Result isWaitingForSwitchOver(bool* on) override;
  FML_Result isProfileStart(bool* on) override;
  FML_Result updateAddControllerFineadjust(double* value) override;
  FML_Result getEventStatus(unsigned int* word) override;
  FML_Result setDebugId(unsigned int id) override;
  FML_Result getDebugId(unsigned int* id) override;
  FML_Result setTimeMaster(unsigned int t) override;
  FML_Result getTimeMaster(unsigned int* t) override;

private:
  [[gnu::visibility("hidden")]] double wrapPos(double x) const;
  [[gnu::visibility("hidden")]] double wrapDist(double d) const;
  [[gnu::visibility("hidden")]] FML_Result startProfile(double time, double gearPos, double slavePos, unsigned int* events);

  IProfile* m_pProfile = nullptr;
  IGear* m_pGear = nullptr;
  FML_ElsState m_eState = 0;
  uint32_t m_uCycleTime = 1000;
  bool m_bOverrideProfile = false;
  double m_dMasterModulo = 360.0;
  double m_dSlaveModulo = 360.0;
  bool m_bMasterModuloMode = true;
  bool m_bSlaveModuloMode = true;
  uint32_t m_uTimeMaster = 0;
  double m_dTimeMasterPrev = 0.0;
  double m_dMasterPos = 0.0;
  double m_dMasterPosPrev = 0.0;
  double m_dSlavePos = 0.0;
  double m_dAddControllerPos = 0.0;
  double m_dGearMasterPos = 0.0;
  double m_dProfileMasterPos = 0.0;
  double m_dAddControllerFineadjust = 0.0;
  FML_ElsStart m_Start = {};
  bool m_bStartPending = false;
  bool m_bResetGear = false;
  bool m_bSwitchOver = false;
  bool m_bWaitingForSwitchOver = false;
  bool m_bProfileStart = false;
  uint32_t m_uEventStatus = 0;
  uint32_t m_uDebugId = 0;
};

}  // namespace motion::flexprofile
