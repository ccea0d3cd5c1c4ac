/*
 * Keeps the run-time values of one axis so that its cycle can write them while other threads read.
 * Values that belong together share a SeqRecord: a whole-record setter replaces it, a single-field
 * setter changes one field through update, and getters copy out a field or the record. Lone values
 * are relaxed atomics, which arrive untorn but give no order relative to other data. Helper
 * objects such as real-time inputs, probes and extension data are owned through unique_ptr and
 * lent out as raw pointers. A position passed to setActualPos also enters a short history.
 */
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "motion/core/data/history_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/seq_record.h"

namespace motion::core::data {

// The extreme values reached since the last reset, in the layout of the
// axis limit record.
struct AxsMaxValuesT {
  cfg::AxsLimT lim;
  // False in a new record and after resetMaxLimitValues, which leaves the numbers in lim as they
  // were.
  bool valid = false;
};

// Adds to IAxsData the calls that install or advance data, such as setExtData, setRTCSDataValue
// and updateMaxLimitValues. Code that holds only the interface cannot reach them, so the owner has
// to keep the concrete type.
class AxsData : public IAxsData {
 public:
  explicit AxsData(const std::atomic<ErrLevel>& errLevel);
  // Deleting the copy operations also keeps the compiler from generating moves. The object
  // therefore stays at its address, which matters because getVelOverrideData and
  // getAccOverrideData hand out references to members inside it.
  AxsData(const AxsData&) = delete;
  AxsData& operator=(const AxsData&) = delete;
  ~AxsData() override;

  // loadMember picks one field by member pointer. Two such calls are two separate reads, so a
  // position and a velocity fetched one after the other can stem from different writes; getIpoData
  // returns both from one read.
  double getIpoPos() const override { return m_ipo.loadMember(&IpoAxsDataT::pos); }
  double getIpoPosOrig() const override { return m_ipo.loadMember(&IpoAxsDataT::posOrig); }
  double getIpoDistToTarget() const override { return m_ipo.loadMember(&IpoAxsDataT::distToTarget); }
  double getIpoVel() const override { return m_ipo.loadMember(&IpoAxsDataT::vel); }
  double getIpoAcc() const override { return m_ipo.loadMember(&IpoAxsDataT::acc); }
  double getIpoJrk() const override { return m_ipo.loadMember(&IpoAxsDataT::jrk); }
  IpoAxsDataT getIpoData() const override { return m_ipo.load(); }
  IpoAxsAdditionalDataT getIpoAdditionalData() const override { return m_ipoAdd.load(); }
  // The lambda changes one field and leaves the other fields of the record alone. A series of
  // these setters publishes each intermediate state, so values that must appear together belong in
  // one setIpoData call.
  void setIpoPos(double v) override { m_ipo.update([&](auto& r) { r.pos = v; }); }
  void setIpoPosOrig(double v) override { m_ipo.update([&](auto& r) { r.posOrig = v; }); }
  void setIpoDistToTarget(double v) override { m_ipo.update([&](auto& r) { r.distToTarget = v; }); }
  void setIpoVel(double v) override { m_ipo.update([&](auto& r) { r.vel = v; }); }
  void setIpoAcc(double v) override { m_ipo.update([&](auto& r) { r.acc = v; }); }
  void setIpoJrk(double v) override { m_ipo.update([&](auto& r) { r.jrk = v; }); }
  // Replaces the whole record, including posAtDerivatives and derivIsNumerical. A record whose
  // flag was left at its default false switches getIpoPosAtDerivatives back to pos, so
  // setIpoPosAtDerivatives has to come after this call, not before it.
  void setIpoData(const IpoAxsDataT& v) override { m_ipo.store(v); }
  void setIpoAdditionalData(const IpoAxsAdditionalDataT& v) override { m_ipoAdd.store(v); }
  // Copies the complete record and keeps one field. A caller that needs several actual values gets
  // them cheaper, and from the same moment, through getActualData.
  double getActualPos() const override { return m_actual.load().pos; }
  double getActualVel() const override { return m_actual.load().vel; }
  double getActualAcc() const override { return m_actual.load().acc; }
  double getActualTrq() const override { return m_actual.load().trq; }
  double getDistLeft() const override { return m_actual.load().distLeft; }
  ActualAxsDataT getActualData() const override { return m_actual.load(); }
  void setActualPos(double v) override {
    m_actual.update([&](auto& r) { r.pos = v; });
    // The history is updated after the record and apart from it, so a reader can briefly see the
    // new position in the record while the history still ends with the one before. setActualData
    // stores the record without adding a history entry.
    m_history.write(v);
  }
  void setActualVel(double v) override { m_actual.update([&](auto& r) { r.vel = v; }); }
  void setActualAcc(double v) override { m_actual.update([&](auto& r) { r.acc = v; }); }
  void setActualTrq(double v) override { m_actual.update([&](auto& r) { r.trq = v; }); }
  void setDistLeft(double v) override { m_actual.update([&](auto& r) { r.distLeft = v; }); }
  void setActualData(const ActualAxsDataT& v) override { m_actual.store(v); }
  double getActiveCmdPos() const override { return m_activeCmd.load().pos; }
  double getActiveCmdVel() const override { return m_activeCmd.load().vel; }
  double getActiveCmdTrq() const override { return m_activeCmd.load().trq; }
  cmd::DynamicLimitsT getActiveCmdLimits() const override { return m_activeCmd.load().limits; }
  ActiveAxsCmdDataT getActiveCmdData() const override { return m_activeCmd.load(); }
  void setActiveCmdPos(double v) override { m_activeCmd.update([&](auto& r) { r.pos = v; }); }
  void setActiveCmdVel(double v) override { m_activeCmd.update([&](auto& r) { r.vel = v; }); }
  void setActiveCmdTrq(double v) override { m_activeCmd.update([&](auto& r) { r.trq = v; }); }
  // Replaces the limits as one unit while position, velocity and torque of the active command stay
  // as they are.
  void setActiveCmdLimits(const cmd::DynamicLimitsT& v) override { m_activeCmd.update([&](auto& r) { r.limits = v; }); }
  void setActiveCmdData(const ActiveAxsCmdDataT& v) override { m_activeCmd.store(v); }
  // Relaxed order is enough for a flag that stands alone. It publishes nothing else: a reader that
  // sees true here may still see older values in the records.
  void setInterruptActive(bool v) override { m_interruptActive.store(v, std::memory_order_relaxed); }
  bool getInterruptActive() const override { return m_interruptActive.load(std::memory_order_relaxed); }
  double getOverrideValueUser() const override { return m_velOverride.getOverrideValueUser(); }
  double getAbsTargetPos() const override { return m_absTargetPos.load(std::memory_order_relaxed); }
  void setAbsTargetPos(double v) override { m_absTargetPos.store(v, std::memory_order_relaxed); }
  std::uint32_t getSyncSlavesCnt() const override { return m_syncSlaves.load(std::memory_order_relaxed); }
  // fetch_add makes concurrent registrations count correctly, where a separate load and store
  // could lose one. Each call needs its own matching removeSyncSlave, since the counter does not
  // know who added to it.
  void addSyncSlave() override { m_syncSlaves.fetch_add(1, std::memory_order_relaxed); }
  void removeSyncSlave() override;
  void addRestoreGantrySlaveCallback(const char* name, const std::function<bool(IObjAxs*, const char*)>& callback) override;
  void removeRestoreGantrySlaveCallback(const char* name) override;
  std::vector<RestoreGantryElementT> getRestoreGantrySlaveCallbacks() const override;
  // The two telegram error counters are separate atomics, so reading both does not give a pair
  // from one moment.
  std::uint32_t getAllAtTelegramErrorsCnt() const override { return m_allAtErrors.load(std::memory_order_relaxed); }
  std::uint32_t getCurrentAtTelegramErrorsCnt() const override { return m_currentAtErrors.load(std::memory_order_relaxed); }
  void newATTelegram(bool valid) override;
  // This getter and the next three read the additional record, not m_ipo. getDistToTarget and
  // getIpoDistToTarget therefore return different stored fields, and setting one does not change
  // the other.
  double getDistFromStart() const override { return m_ipoAdd.load().distFromStart; }
  double getDistToTarget() const override { return m_ipoAdd.load().distToTarget; }
  double getTimeFromStart() const override { return m_ipoAdd.load().timeFromStart; }
  double getTimeToTarget() const override { return m_ipoAdd.load().timeToTarget; }
  double getAccOverrideValueUser() const override { return m_accOverride.getOverrideValueUser(); }
  void setDevErrType(cfg::DeviceErrType v) override { m_devErrType.store(v, std::memory_order_relaxed); }
  cfg::DeviceErrType getDevErrType() const override { return m_devErrType.load(std::memory_order_relaxed); }
  double getExternalSetPoint() const override { return m_externalSetPoint.load(std::memory_order_relaxed); }
  void setExternalSetPoint(double v) override { m_externalSetPoint.store(v, std::memory_order_relaxed); }
  SyncMotionState getSyncMotionState() const override { return m_syncMotionState.load(std::memory_order_relaxed); }
  void setSyncMotionState(SyncMotionState v) override { m_syncMotionState.store(v, std::memory_order_relaxed); }
  bool isHomed() const override { return m_homed.load(std::memory_order_relaxed); }
  void setHomed(bool v) override { m_homed.store(v, std::memory_order_relaxed); }
  // The object remains owned by the member; callers must not delete the pointer. The const
  // overload gives read-only access to the same object.
  IRTInputs* getRTInputsDouble() override { return m_rtInputsDouble.get(); }
  const IRTInputs* getRTInputsDouble() const override { return m_rtInputsDouble.get(); }
  IRTInputs* getRTInputsInt64() override { return m_rtInputsInt64.get(); }
  const IRTInputs* getRTInputsInt64() const override { return m_rtInputsInt64.get(); }
  IProbeValue* getProbeValue(cmd::probe::ProbeIndex index) override;
  const IProbeValue* getProbeValue(cmd::probe::ProbeIndex index) const override;
  IExtData* getExtData() override { return m_extData.get(); }
  const IExtData* getExtData() const override { return m_extData.get(); }
  double getExtrapolatedActualPos() const override { return m_extrapolated.load().pos; }
  double getExtrapolatedActualVel() const override { return m_extrapolated.load().vel; }
  double getExtrapolatedActualAcc() const override { return m_extrapolated.load().acc; }
  ExtrapolatedActualAxsDataT getExtrapolatedActualData() const override { return m_extrapolated.load(); }
  void setExtrapolatedActualPos(double v) override { m_extrapolated.update([&](auto& r) { r.pos = v; }); }
  // Hidden visibility keeps this symbol out of the dynamic symbol table of a shared library. Calls
  // through the IAxsData vtable still reach it, because they do not look the symbol up by name.
  [[gnu::visibility("hidden")]] void setExtrapolatedActualVel(double v) override { m_extrapolated.update([&](auto& r) { r.vel = v; }); }
  [[gnu::visibility("hidden")]] void setExtrapolatedActualAcc(double v) override { m_extrapolated.update([&](auto& r) { r.acc = v; }); }
  void setExtrapolatedActualData(const ExtrapolatedActualAxsDataT& v) override { m_extrapolated.store(v); }
  IAxsEncoderData* getAxsEncoderData() override { return m_encoderData.get(); }
  const IAxsEncoderData* getAxsEncoderData() const override { return m_encoderData.get(); }
  void setRTStateProviderEnabled(bool v) override { m_rtStateProvider.store(v, std::memory_order_relaxed); }
  bool getRTStateProviderEnabled() const override { return m_rtStateProvider.load(std::memory_order_relaxed); }
  void setRTCSDataOffset(unsigned v) override { m_rtcsOffset.store(v, std::memory_order_relaxed); }
  unsigned getRTCSDataOffset() const override { return m_rtcsOffset.load(std::memory_order_relaxed); }
  CSDataAxisValue getRTCSDataValue() const override { return m_rtcsValue.load(); }
  DriveSafetyOperationMode setDriveSLSOperationMode(DriveSafetyOperationMode mode) override;
  DriveSafetyOperationMode getDriveSLSOperationMode() const override { return m_safetyMode.load(std::memory_order_relaxed); }
  // The current value moves to slot 1 before slot 0 is overwritten; in the reverse order both
  // slots would hold the new value. After calls with 3.0 and then 5.0 the record is {5.0, 3.0}.
  // Calling it twice with the same value makes both slots equal.
  void setAxisBeltValue(double v) override { m_beltValues.update([&](auto& r) { r[1] = r[0]; r[0] = v; }); }
  double getAxisBeltValue() const override { return m_beltValues.load()[0]; }
  bool getOpModeSwitchOngoing() const override { return m_opModeSwitch.load(std::memory_order_relaxed); }
  void setOpModeSwitchOngoing(bool v) override { m_opModeSwitch.store(v, std::memory_order_relaxed); }
  double getExtrapolatedOpModeActualPos() const override { return m_extrapolatedOpMode.load().pos; }
  double getExtrapolatedOpModeActualVel() const override { return m_extrapolatedOpMode.load().vel; }
  double getExtrapolatedOpModeActualAcc() const override { return m_extrapolatedOpMode.load().acc; }
  ExtrapolatedOpModeActualAxsDataT getExtrapolatedOpModeActualData() const override { return m_extrapolatedOpMode.load(); }
  void setExtrapolatedOpModeActualPos(double v) override { m_extrapolatedOpMode.update([&](auto& r) { r.pos = v; }); }
  [[gnu::visibility("hidden")]] void setExtrapolatedOpModeActualVel(double v) override { m_extrapolatedOpMode.update([&](auto& r) { r.vel = v; }); }
  [[gnu::visibility("hidden")]] void setExtrapolatedOpModeActualAcc(double v) override { m_extrapolatedOpMode.update([&](auto& r) { r.acc = v; }); }
  void setExtrapolatedOpModeActualData(const ExtrapolatedOpModeActualAxsDataT& v) override { m_extrapolatedOpMode.store(v); }
  // Value and flag change in the same update, so a reader does not find the flag set while the
  // position is still the old one.
  void setIpoPosAtDerivatives(double v) override { m_ipo.update([&](auto& r) { r.posAtDerivatives = v; r.derivIsNumerical = true; }); }
  double getIpoPosAtDerivatives() const override {
    // One copy serves both the flag and the position, so the choice cannot mix two writes. With
    // pos 10.0 and posAtDerivatives 9.5 the result is 9.5 while derivIsNumerical is true and 10.0
    // once it is false.
    const IpoAxsDataT r = m_ipo.load();
    return r.derivIsNumerical ? r.posAtDerivatives : r.pos;
  }
  cfg::AxsLimT getMaxLimitValues() const override { return m_maxValues.load().lim; }
  // Clears just the flag. getMaxLimitValues copies lim without looking at the flag, so it goes on
  // returning the earlier numbers until lim is written again.
  void resetMaxLimitValues() override { m_maxValues.update([](auto& r) { r.valid = false; }); }
  void setOpenLoopDrive(bool v) override { m_openLoop.store(v, std::memory_order_relaxed); }
  bool getOpenLoopDrive() const override { return m_openLoop.load(std::memory_order_relaxed); }
  bool getFlagIpoDerivIsNumerical() const override { return m_ipo.loadMember(&IpoAxsDataT::derivIsNumerical); }
  void setIpoTrq(double v) override { m_ipo.update([&](auto& r) { r.trq = v; }); }
  double getIpoTrq() const override { return m_ipo.loadMember(&IpoAxsDataT::trq); }
  // The positive and the negative limit are stored independently, so a reader can meet a new
  // positive limit beside the old negative one.
  void setTrqVelLimitPos(double v) override { m_trqVelLimitPos.store(v, std::memory_order_relaxed); }
  void setTrqVelLimitNeg(double v) override { m_trqVelLimitNeg.store(v, std::memory_order_relaxed); }
  double getTrqVelLimitPos() const override { return m_trqVelLimitPos.load(std::memory_order_relaxed); }
  double getTrqVelLimitNeg() const override { return m_trqVelLimitNeg.load(std::memory_order_relaxed); }
  double getFilteredActualPos() const override { return m_filtered.load().pos; }
  [[gnu::visibility("hidden")]] double getFilteredActualVel() const override { return m_filtered.load().vel; }
  [[gnu::visibility("hidden")]] double getFilteredActualAcc() const override { return m_filtered.load().acc; }
  FilteredActualAxsDataT getFilteredActualData() const override { return m_filtered.load(); }
  void setFilteredActualPos(double v) override { m_filtered.update([&](auto& r) { r.pos = v; }); }
  [[gnu::visibility("hidden")]] void setFilteredActualVel(double v) override { m_filtered.update([&](auto& r) { r.vel = v; }); }
  [[gnu::visibility("hidden")]] void setFilteredActualAcc(double v) override { m_filtered.update([&](auto& r) { r.acc = v; }); }
  void setFilteredActualData(const FilteredActualAxsDataT& v) override { m_filtered.store(v); }
  // Returns the live member, not a copy: changes made through the reference take effect on this
  // axis at once, and the reference is valid only as long as this object exists.
  OverrideDataVel& getVelOverrideData() override { return m_velOverride; }
  const OverrideDataVel& getVelOverrideData() const override { return m_velOverride; }
  OverrideDataAcc& getAccOverrideData() override { return m_accOverride; }
  const OverrideDataAcc& getAccOverrideData() const override { return m_accOverride; }
  void setTorqueVelocityLimitStatus(DriveTorqueVelocityLimitStatus v) override { m_trqVelStatus.store(v, std::memory_order_relaxed); }
  DriveTorqueVelocityLimitStatus getTorqueVelocitylimitStatus() const override { return m_trqVelStatus.load(std::memory_order_relaxed); }
  // A separate read from getAxisBeltValue. With {5.0, 3.0} stored, a write of 8.0 between the two
  // calls makes them return 5.0 and 5.0, not 5.0 and 3.0; compute a difference where no write can
  // fall in between.
  double getAxisBeltValuePre() const override { return m_beltValues.load()[1]; }

  // The non-const reference accepts only a named unique_ptr, not a temporary, and lets the call
  // change the caller's pointer. Do not rely on that pointer still owning its object afterwards.
  void setRTInputsDouble(std::unique_ptr<IRTInputs>& inputs);
  void setRTInputsInt64(std::unique_ptr<IRTInputs>& inputs);
  void setExtData(std::unique_ptr<IExtData>& extData);
  // The interface offers only the getter for this record, so filling it is left to code that holds
  // the concrete class.
  void setRTCSDataValue(const CSDataAxisValue& value) { m_rtcsValue.store(value); }
  void updateMaxLimitValues();
  double getOldActualPosition(int age) const { return m_history.read(age); }
  void reserveMaxGantrySlaves(unsigned n);
  // Drops the flag and keeps the stored number, after which getIpoPosAtDerivatives follows pos
  // again. It is the counterpart of setIpoPosAtDerivatives.
  void resetIpoPosAtDerivatives() {
    m_ipo.update([](auto& r) { r.derivIsNumerical = false; });
  }
  // Static because the mapping depends on the index alone and on no axis state.
  static int probeIndexToArrayIndex(cmd::probe::ProbeIndex index);

 private:
  // Kept apart from m_ipoAdd, so there is no common snapshot of the two; a reader that combines
  // them may pair values from different cycles.
  SeqRecord<IpoAxsDataT> m_ipo;
  SeqRecord<IpoAxsAdditionalDataT> m_ipoAdd;
  SeqRecord<ActualAxsDataT> m_actual;
  SeqRecord<FilteredActualAxsDataT> m_filtered;
  SeqRecord<ExtrapolatedActualAxsDataT> m_extrapolated;
  SeqRecord<ExtrapolatedOpModeActualAxsDataT> m_extrapolatedOpMode;
  SeqRecord<ActiveAxsCmdDataT> m_activeCmd;
  std::atomic<double> m_absTargetPos{0.0};
  std::atomic<std::uint32_t> m_syncSlaves{0};
  std::atomic<bool> m_interruptActive{false};
  OverrideDataVel m_velOverride;
  OverrideDataAcc m_accOverride;
  std::atomic<std::uint32_t> m_allAtErrors{0};
  std::atomic<std::uint32_t> m_currentAtErrors{0};
  // Mutable so that a const method such as getRestoreGantrySlaveCallbacks can lock it.
  mutable std::mutex m_restoreMutex;  // not on the cycle's path
  std::vector<RestoreGantryElementT> m_restoreCallbacks;
  std::atomic<double> m_externalSetPoint{0.0};
  std::atomic<cfg::DeviceErrType> m_devErrType{cfg::NO_DEVICE_ERR_INFO};
  std::atomic<SyncMotionState> m_syncMotionState{0};
  std::atomic<bool> m_homed{false};
  std::unique_ptr<IRTInputs> m_rtInputsDouble;
  std::unique_ptr<IRTInputs> m_rtInputsInt64;
  // Held as the concrete type, while getProbeValue hands out the IProbeValue interface.
  std::unique_ptr<ProbeValue> m_probe1;
  std::unique_ptr<ProbeValue> m_probe2;
  std::unique_ptr<IExtData> m_extData;
  std::unique_ptr<AxsEncoderData> m_encoderData;
  std::atomic<bool> m_rtStateProvider{false};
  std::atomic<unsigned> m_rtcsOffset{0};
  SeqRecord<CSDataAxisValue> m_rtcsValue;
  std::atomic<DriveSafetyOperationMode> m_safetyMode{SOM_NORMAL_MODE};
  std::atomic<DriveTorqueVelocityLimitStatus> m_trqVelStatus{0};
  SeqRecord<std::array<double, 2>> m_beltValues;  // current, previous
  std::atomic<bool> m_opModeSwitch{false};
  // Limits and valid flag share one record, so an update can change both in a single step.
  SeqRecord<AxsMaxValuesT> m_maxValues;
  // Holds positions only, in four slots, and starts out filled with zeros.
  HistoryHelper<4> m_history;
  std::atomic<bool> m_openLoop{false};
  std::atomic<double> m_trqVelLimitPos{0.0};
  std::atomic<double> m_trqVelLimitNeg{0.0};
};

}  // namespace motion::core::data
