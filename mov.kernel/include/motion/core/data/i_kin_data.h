/*
 * Separates the users of a kinematics' run-time data from the class that stores it: callers see
 * pure virtual getters and setters, and KinData supplies the storage. Data falls into records for
 * interpolated, actual and active-command values, which can be fetched whole or by member, and
 * into single flags and modes. Larger helpers such as overrides, real-time inputs and safe-area
 * state are reached by pointer or reference and changed in place. Values that belong to one moment
 * should be fetched with one record getter, since two calls may straddle a write.
 */
#pragma once
// Cyclic run-time data of one kinematics as every other part of the system
// reads and writes it. The kinematics' cycle writes; other threads read
// consistent copies of the records and atomics of the single values.

#include <atomic>

#include "motion/core/data/axs_data_types.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/core/data/kin_data_types.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/data/override_data.h"

namespace motion::core::data {

class IRTInputs;

class IKinData {
 public:
  virtual ~IKinData() = default;
  virtual std::array<double, 16> getIpoPos() const = 0;
  virtual std::array<double, 16> getIpoMcsPos() const = 0;
  virtual std::array<double, 16> getIpoWcsPos() const = 0;
  virtual std::array<double, 16> getIpoPcsPos() const = 0;
  virtual double getIpoVel() const = 0;
  virtual double getIpoAcc() const = 0;
  virtual double getIpoJrk() const = 0;
  virtual IpoKinDataT getIpoData() const = 0;
  virtual IpoKinAdditionalDataT getIpoAdditionalData() const = 0;
  // v must point to sixteen doubles; KinData copies that many without checking the pointer or a
  // length. The same holds for the other setters that take a const double*.
  virtual void setIpoPos(const double* v) = 0;
  virtual void setIpoMcsPos(const double* v) = 0;
  virtual void setIpoWcsPos(const double* v) = 0;
  virtual void setIpoPcsPos(const double* v) = 0;
  virtual void setIpoVel(double v) = 0;
  virtual void setIpoAcc(double v) = 0;
  virtual void setIpoJrk(double v) = 0;
  virtual void setIpoData(const IpoKinDataT& v) = 0;
  virtual void setIpoAdditionalData(const IpoKinAdditionalDataT& v) = 0;
  virtual std::array<double, 16> getActualPos() const = 0;
  virtual double getActualVel() const = 0;
  virtual double getActualAcc() const = 0;
  virtual double getActualJrk() const = 0;
  virtual ActualKinDataT getActualData() const = 0;
  virtual void setActualPos(const double* v) = 0;
  virtual void setActualVel(double v) = 0;
  virtual void setActualAcc(double v) = 0;
  virtual void setActualJrk(double v) = 0;
  virtual void setActualData(const ActualKinDataT& v) = 0;
  virtual std::array<double, 16> getActiveCmdPos() const = 0;
  virtual cmd::DynamicLimitsT getActiveCmdLimits() const = 0;
  virtual ActiveKinCmdDataT getActiveCmdData() const = 0;
  virtual void setActiveCmdPos(const double* v) = 0;
  virtual void setActiveCmdLimits(const cmd::DynamicLimitsT& v) = 0;
  virtual void setActiveCmdData(const ActiveKinCmdDataT& v) = 0;
  // The factor the user asked for, not the one in effect: with 0.5 set and an interrupt active
  // this still gives 0.5, while getActiveOverrideValue of the velocity override gives 0.0.
  virtual double getOverrideValueUser() const = 0;
  virtual void setInterruptActive(bool v) = 0;
  virtual bool getInterruptActive() const = 0;
  // Entries can be null: releasing a transformation puts a null pointer in its place, so test an
  // entry before using it.
  virtual ActiveJointTrafoDataT getActiveJointTrafoData() const = 0;
  virtual double getDistFromStart() const = 0;
  virtual double getDistToTarget() const = 0;
  virtual double getTimeFromStart() const = 0;
  virtual double getTimeToTarget() const = 0;
  virtual cmd::kin::CmdTargetCOS getActiveCmdCOS() const = 0;
  virtual void setActiveCmdCOS(cmd::kin::CmdTargetCOS v) = 0;
  virtual double getAccOverrideValueUser() const = 0;
  virtual void setCmdStreaming(bool v) = 0;
  virtual bool getCmdStreaming() const = 0;
  // Lets a caller poll the flag without a virtual call; in KinData it is the address of a member,
  // so it must not be used after the object is gone.
  virtual const std::atomic<bool>* getCmdStreamingPtr() const = 0;
  // May be null: an object for which no real-time input array was created goes without one. The
  // Int64 getters behave alike.
  virtual IRTInputs* getRTInputsDouble() = 0;
  virtual const IRTInputs* getRTInputsDouble() const = 0;
  virtual IRTInputs* getRTInputsInt64() = 0;
  virtual const IRTInputs* getRTInputsInt64() const = 0;
  virtual ipo::IVAJBrakeLimit getIVAJBrakeLimit(ipo::IVAJBrakeLimitSelector selector) const = 0;
  virtual void setIVAJBrakeLimit(ipo::IVAJBrakeLimitSelector selector, ipo::IVAJBrakeLimit limit) = 0;
  virtual void resetAllIVAJBrakeLimits() = 0;
  virtual IExtData* getExtData() = 0;
  virtual const IExtData* getExtData() const = 0;
  // Has no setter beside it in this interface: the state is set through KinData itself, so holders
  // of an IKinData can read it but not change it.
  virtual statemachine::PlcOpenStateGroup getPLCOpenState() const = 0;
  virtual DriveSafetyOperationMode setDriveSLSOperationMode(DriveSafetyOperationMode mode) = 0;
  virtual DriveSafetyOperationMode getDriveSLSOperationMode() const = 0;
  virtual const IKinSafeAreaData* getKinSafeAreaData() const = 0;
  virtual IKinSafeAreaData* getKinSafeAreaData() = 0;
  virtual void setBeltSyncData(const BeltSyncData& v) = 0;
  // The cycle writes the record while other threads read it: a copy under
  // the record's lock, and one that cannot be written to (a write through
  // it would be lost); writers use setBeltSyncData.
  virtual const BeltSyncData getBeltSyncDataRef() = 0;
  virtual BeltSyncData getBeltSyncData() const = 0;
  virtual void setAbortActive(bool v) = 0;
  virtual bool getAbortActive() const = 0;
  virtual KinJointTrafoData* getJointTrafoData() = 0;
  virtual const KinJointTrafoData* getJointTrafoData() const = 0;
  virtual OverrideDataVel& getVelOverrideData() = 0;
  virtual const OverrideDataVel& getVelOverrideData() const = 0;
  virtual OverrideDataAcc& getAccOverrideData() = 0;
  virtual const OverrideDataAcc& getAccOverrideData() const = 0;
  virtual void setPathSmoothFcnActive(bool v) = 0;
  virtual bool getPathSmoothFcnActive() const = 0;
  virtual void setPathSmoothFcnPrepCmds(unsigned v) = 0;
  virtual unsigned getPathSmoothFcnPrepCmds() const = 0;
  virtual void resetBeltSyncData() = 0;
};

}  // namespace motion::core::data
