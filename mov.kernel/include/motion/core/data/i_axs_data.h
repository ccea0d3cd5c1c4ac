/*
 * Declares the access to one axis' run-time data, grouped into interpolated, actual, filtered,
 * extrapolated and active command values plus single states and limits. Most groups offer getters
 * and setters per field and a pair for the whole record; use the record calls when several fields
 * must match. Larger parts, such as overrides, probes, encoder and extension data, are returned by
 * reference or pointer and used in place. Const overloads give read-only access to the same parts.
 */
#pragma once
// Cyclic run-time data of one axis as every other part of the system reads
// and writes it. The axis' cycle writes; nodes, C functions and extensions
// read from other threads, so records come out as consistent copies and
// single values are atomics.

#include <cstdint>
#include <functional>
#include <vector>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/core/data/override_data.h"
#include "motion/core/data/probe_value.h"

namespace motion::core {
class IObjAxs;
namespace data {
class IRTInputs;
}
}  // namespace motion::core

namespace motion::core::data {

// Purely abstract, so a new method here must be implemented in every concrete class. Binaries
// built against this header rely on the order of the virtual methods, so changing that order
// requires rebuilding them together.
class IAxsData {
 public:
  // Virtual so that deleting through an IAxsData pointer runs the destructor of the concrete
  // class.
  virtual ~IAxsData() = default;
  virtual double getIpoPos() const = 0;
  virtual double getIpoPosOrig() const = 0;
  virtual double getIpoDistToTarget() const = 0;
  virtual double getIpoVel() const = 0;
  virtual double getIpoAcc() const = 0;
  virtual double getIpoJrk() const = 0;
  // Returns a copy, which does not change when the cycle writes again; fetch a new one to see
  // later values.
  virtual IpoAxsDataT getIpoData() const = 0;
  virtual IpoAxsAdditionalDataT getIpoAdditionalData() const = 0;
  virtual void setIpoPos(double v) = 0;
  virtual void setIpoPosOrig(double v) = 0;
  virtual void setIpoDistToTarget(double v) = 0;
  virtual void setIpoVel(double v) = 0;
  virtual void setIpoAcc(double v) = 0;
  virtual void setIpoJrk(double v) = 0;
  // Overwrites every field. To change a few fields through this call, start from getIpoData, and
  // note that a write made by someone else between the two calls is then lost.
  virtual void setIpoData(const IpoAxsDataT& v) = 0;
  virtual void setIpoAdditionalData(const IpoAxsAdditionalDataT& v) = 0;
  virtual double getActualPos() const = 0;
  virtual double getActualVel() const = 0;
  virtual double getActualAcc() const = 0;
  virtual double getActualTrq() const = 0;
  virtual double getDistLeft() const = 0;
  virtual ActualAxsDataT getActualData() const = 0;
  virtual void setActualPos(double v) = 0;
  virtual void setActualVel(double v) = 0;
  virtual void setActualAcc(double v) = 0;
  virtual void setActualTrq(double v) = 0;
  virtual void setDistLeft(double v) = 0;
  virtual void setActualData(const ActualAxsDataT& v) = 0;
  virtual double getActiveCmdPos() const = 0;
  virtual double getActiveCmdVel() const = 0;
  virtual double getActiveCmdTrq() const = 0;
  virtual cmd::DynamicLimitsT getActiveCmdLimits() const = 0;
  virtual ActiveAxsCmdDataT getActiveCmdData() const = 0;
  virtual void setActiveCmdPos(double v) = 0;
  virtual void setActiveCmdVel(double v) = 0;
  virtual void setActiveCmdTrq(double v) = 0;
  virtual void setActiveCmdLimits(const cmd::DynamicLimitsT& v) = 0;
  virtual void setActiveCmdData(const ActiveAxsCmdDataT& v) = 0;
  virtual void setInterruptActive(bool v) = 0;
  virtual bool getInterruptActive() const = 0;
  // Refers to the velocity override; the acceleration override has its own getter,
  // getAccOverrideValueUser.
  virtual double getOverrideValueUser() const = 0;
  virtual double getAbsTargetPos() const = 0;
  virtual void setAbsTargetPos(double v) = 0;
  virtual std::uint32_t getSyncSlavesCnt() const = 0;
  // Counts users without identifying them, so every add has to be balanced by exactly one
  // removeSyncSlave.
  virtual void addSyncSlave() = 0;
  virtual void removeSyncSlave() = 0;
  // The name is the key by which the entry is removed later. The elements store it in a buffer of
  // RESTORE_GANTRY_NAME_SIZE characters, so names should be distinct within that length.
  virtual void addRestoreGantrySlaveCallback(const char* name, const std::function<bool(IObjAxs*, const char*)>& callback) = 0;
  virtual void removeRestoreGantrySlaveCallback(const char* name) = 0;
  // Returned by value, so a caller can walk the list and run the callbacks while entries are added
  // or removed elsewhere. A callback removed meanwhile is still in that copy, so whatever it
  // captures must live long enough.
  virtual std::vector<RestoreGantryElementT> getRestoreGantrySlaveCallbacks() const = 0;
  virtual std::uint32_t getAllAtTelegramErrorsCnt() const = 0;
  virtual std::uint32_t getCurrentAtTelegramErrorsCnt() const = 0;
  virtual void newATTelegram(bool valid) = 0;
  virtual double getDistFromStart() const = 0;
  // Belongs to the additional interpolation data and is written with setIpoAdditionalData, unlike
  // getIpoDistToTarget, which belongs to the main record.
  virtual double getDistToTarget() const = 0;
  virtual double getTimeFromStart() const = 0;
  virtual double getTimeToTarget() const = 0;
  virtual double getAccOverrideValueUser() const = 0;
  virtual void setDevErrType(cfg::DeviceErrType v) = 0;
  virtual cfg::DeviceErrType getDevErrType() const = 0;
  virtual double getExternalSetPoint() const = 0;
  virtual void setExternalSetPoint(double v) = 0;
  virtual SyncMotionState getSyncMotionState() const = 0;
  virtual void setSyncMotionState(SyncMotionState v) = 0;
  virtual bool isHomed() const = 0;
  virtual void setHomed(bool v) = 0;
  // Two separate input objects exist, one for double and one for 64-bit integer values, behind the
  // same IRTInputs interface; the type is chosen by the method, not by an argument.
  virtual IRTInputs* getRTInputsDouble() = 0;
  virtual const IRTInputs* getRTInputsDouble() const = 0;
  virtual IRTInputs* getRTInputsInt64() = 0;
  virtual const IRTInputs* getRTInputsInt64() const = 0;
  // The pointer refers to an object owned by the axis data, so it must not be deleted or used
  // after the axis data is gone.
  virtual IProbeValue* getProbeValue(cmd::probe::ProbeIndex index) = 0;
  virtual const IProbeValue* getProbeValue(cmd::probe::ProbeIndex index) const = 0;
  virtual IExtData* getExtData() = 0;
  virtual const IExtData* getExtData() const = 0;
  virtual double getExtrapolatedActualPos() const = 0;
  virtual double getExtrapolatedActualVel() const = 0;
  virtual double getExtrapolatedActualAcc() const = 0;
  virtual ExtrapolatedActualAxsDataT getExtrapolatedActualData() const = 0;
  virtual void setExtrapolatedActualPos(double v) = 0;
  virtual void setExtrapolatedActualVel(double v) = 0;
  virtual void setExtrapolatedActualAcc(double v) = 0;
  virtual void setExtrapolatedActualData(const ExtrapolatedActualAxsDataT& v) = 0;
  virtual IAxsEncoderData* getAxsEncoderData() = 0;
  virtual const IAxsEncoderData* getAxsEncoderData() const = 0;
  virtual void setRTStateProviderEnabled(bool v) = 0;
  virtual bool getRTStateProviderEnabled() const = 0;
  virtual void setRTCSDataOffset(unsigned v) = 0;
  virtual unsigned getRTCSDataOffset() const = 0;
  // Only reading is offered here; the setter is a member of AxsData.
  virtual CSDataAxisValue getRTCSDataValue() const = 0;
  virtual DriveSafetyOperationMode setDriveSLSOperationMode(DriveSafetyOperationMode mode) = 0;
  virtual DriveSafetyOperationMode getDriveSLSOperationMode() const = 0;
  // Each call also shifts the former value to where getAxisBeltValuePre finds it, so call it once
  // per new sample.
  virtual void setAxisBeltValue(double v) = 0;
  virtual double getAxisBeltValue() const = 0;
  virtual bool getOpModeSwitchOngoing() const = 0;
  virtual void setOpModeSwitchOngoing(bool v) = 0;
  virtual double getExtrapolatedOpModeActualPos() const = 0;
  virtual double getExtrapolatedOpModeActualVel() const = 0;
  virtual double getExtrapolatedOpModeActualAcc() const = 0;
  virtual ExtrapolatedOpModeActualAxsDataT getExtrapolatedOpModeActualData() const = 0;
  virtual void setExtrapolatedOpModeActualPos(double v) = 0;
  virtual void setExtrapolatedOpModeActualVel(double v) = 0;
  virtual void setExtrapolatedOpModeActualAcc(double v) = 0;
  virtual void setExtrapolatedOpModeActualData(const ExtrapolatedOpModeActualAxsDataT& v) = 0;
  // Besides storing the position it marks the derivatives as numerical, which
  // getFlagIpoDerivIsNumerical then reports.
  virtual void setIpoPosAtDerivatives(double v) = 0;
  virtual double getIpoPosAtDerivatives() const = 0;
  virtual cfg::AxsLimT getMaxLimitValues() const = 0;
  virtual void resetMaxLimitValues() = 0;
  virtual void setOpenLoopDrive(bool v) = 0;
  virtual bool getOpenLoopDrive() const = 0;
  virtual bool getFlagIpoDerivIsNumerical() const = 0;
  virtual void setIpoTrq(double v) = 0;
  virtual double getIpoTrq() const = 0;
  virtual void setTrqVelLimitPos(double v) = 0;
  virtual void setTrqVelLimitNeg(double v) = 0;
  virtual double getTrqVelLimitPos() const = 0;
  virtual double getTrqVelLimitNeg() const = 0;
  virtual double getFilteredActualPos() const = 0;
  virtual double getFilteredActualVel() const = 0;
  virtual double getFilteredActualAcc() const = 0;
  virtual FilteredActualAxsDataT getFilteredActualData() const = 0;
  virtual void setFilteredActualPos(double v) = 0;
  virtual void setFilteredActualVel(double v) = 0;
  virtual void setFilteredActualAcc(double v) = 0;
  virtual void setFilteredActualData(const FilteredActualAxsDataT& v) = 0;
  // Gives direct access to the override object of this axis, so a change through it needs no call
  // to store it back.
  virtual OverrideDataVel& getVelOverrideData() = 0;
  virtual const OverrideDataVel& getVelOverrideData() const = 0;
  virtual OverrideDataAcc& getAccOverrideData() = 0;
  virtual const OverrideDataAcc& getAccOverrideData() const = 0;
  virtual void setTorqueVelocityLimitStatus(DriveTorqueVelocityLimitStatus v) = 0;
  // The lower-case l in the name is part of the interface; an override spelled differently does
  // not compile when marked override.
  virtual DriveTorqueVelocityLimitStatus getTorqueVelocitylimitStatus() const = 0;
  virtual double getAxisBeltValuePre() const = 0;
};

}  // namespace motion::core::data
