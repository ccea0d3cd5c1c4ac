/*
 * Stores the cyclic data of one kinematics and shares it between threads in a way that depends on
 * the kind of value. Numeric records sit in SeqRecord objects, where getters load a copy of the
 * whole record and return it or one member; flags and modes are relaxed atomics; belt data and
 * active joint transformations have a mutex of their own. The velocity override works on an
 * interrupt flag and an error level owned outside it. Real-time inputs and external data are
 * handed in by setters that are not part of IKinData, to be called before other threads ask for
 * the pointers.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>

#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/job/job_env.h"
#include "motion/core/seq_record.h"

namespace motion::core::data {

class KinData : public IKinData, public job::IJobKinActiveJointTrafos {
 public:
  // errLevel has to outlive this object: the velocity override keeps a reference to an error level
  // and reads it whenever the effective override is asked for.
  explicit KinData(const std::atomic<ErrLevel>& errLevel);
  KinData(const KinData&) = delete;
  KinData& operator=(const KinData&) = delete;
  // Has no body here: deleting m_jointTrafoData needs the complete KinJointTrafoData, which
  // kin_data_types.h merely declares, so the definition belongs in a source file that includes
  // kin_joint_trafo_data.h.
  ~KinData() override;

  // Loads the full record and picks one member. Position from this call and velocity from a
  // following getIpoVel may therefore stem from different cycles; getIpoData gives both from one
  // load.
  std::array<double, 16> getIpoPos() const override { return m_ipo.load().pos; }
  std::array<double, 16> getIpoMcsPos() const override { return m_ipo.load().mcs; }
  std::array<double, 16> getIpoWcsPos() const override { return m_ipo.load().wcs; }
  std::array<double, 16> getIpoPcsPos() const override { return m_ipo.load().pcs; }
  double getIpoVel() const override { return m_ipo.load().vel; }
  double getIpoAcc() const override { return m_ipo.load().acc; }
  double getIpoJrk() const override { return m_ipo.load().jrk; }
  IpoKinDataT getIpoData() const override { return m_ipo.load(); }
  IpoKinAdditionalDataT getIpoAdditionalData() const override { return m_ipoAdd.load(); }
  // The cycle writes these every cycle: each publishes only its own words.
  void setIpoPos(const double* v) override {
    // Sixteen doubles are read from v, so a shorter array or null is not allowed. The members mcs,
    // wcs, pcs, vel, acc and jrk stay as they are.
    m_ipo.updateMember(&IpoKinDataT::pos, [&](KinCoords& c) { std::copy(v, v + 16, c.begin()); });
  }
  void setIpoMcsPos(const double* v) override {
    m_ipo.updateMember(&IpoKinDataT::mcs, [&](KinCoords& c) { std::copy(v, v + 16, c.begin()); });
  }
  void setIpoWcsPos(const double* v) override {
    m_ipo.updateMember(&IpoKinDataT::wcs, [&](KinCoords& c) { std::copy(v, v + 16, c.begin()); });
  }
  void setIpoPcsPos(const double* v) override {
    m_ipo.updateMember(&IpoKinDataT::pcs, [&](KinCoords& c) { std::copy(v, v + 16, c.begin()); });
  }
  void setIpoVel(double v) override { m_ipo.updateMember(&IpoKinDataT::vel, [&](double& x) { x = v; }); }
  void setIpoAcc(double v) override { m_ipo.updateMember(&IpoKinDataT::acc, [&](double& x) { x = v; }); }
  void setIpoJrk(double v) override { m_ipo.updateMember(&IpoKinDataT::jrk, [&](double& x) { x = v; }); }
  // Replaces positions, velocity, acceleration and jerk in one store, so a reader gets them as one
  // set, which a series of single setters cannot promise.
  void setIpoData(const IpoKinDataT& v) override { m_ipo.store(v); }
  void setIpoAdditionalData(const IpoKinAdditionalDataT& v) override { m_ipoAdd.store(v); }
  std::array<double, 16> getActualPos() const override { return m_actual.load().pos; }
  double getActualVel() const override { return m_actual.load().vel; }
  double getActualAcc() const override { return m_actual.load().acc; }
  double getActualJrk() const override { return m_actual.load().jrk; }
  ActualKinDataT getActualData() const override { return m_actual.load(); }
  // update runs the callback on the whole record, unlike updateMember above, which names one
  // member; what the callback leaves alone keeps its value.
  void setActualPos(const double* v) override { m_actual.update([&](auto& r) { std::copy(v, v + 16, r.pos.begin()); }); }
  void setActualVel(double v) override { m_actual.update([&](auto& r) { r.vel = v; }); }
  void setActualAcc(double v) override { m_actual.update([&](auto& r) { r.acc = v; }); }
  void setActualJrk(double v) override { m_actual.update([&](auto& r) { r.jrk = v; }); }
  void setActualData(const ActualKinDataT& v) override { m_actual.store(v); }
  std::array<double, 16> getActiveCmdPos() const override { return m_activeCmd.load().pos; }
  cmd::DynamicLimitsT getActiveCmdLimits() const override { return m_activeCmd.load().limits; }
  ActiveKinCmdDataT getActiveCmdData() const override { return m_activeCmd.load(); }
  void setActiveCmdPos(const double* v) override { m_activeCmd.update([&](auto& r) { std::copy(v, v + 16, r.pos.begin()); }); }
  void setActiveCmdLimits(const cmd::DynamicLimitsT& v) override { m_activeCmd.update([&](auto& r) { r.limits = v; }); }
  void setActiveCmdData(const ActiveKinCmdDataT& v) override { m_activeCmd.store(v); }
  double getOverrideValueUser() const override { return m_velOverride.getOverrideValueUser(); }
  void setInterruptActive(bool v) override;
  bool getInterruptActive() const override { return m_interruptActive.load(std::memory_order_relaxed); }
  ActiveJointTrafoDataT getActiveJointTrafoData() const override;
  // Comes from m_ipoAdd, a record separate from m_ipo, so distance and position read one after the
  // other are not tied to the same write.
  double getDistFromStart() const override { return m_ipoAdd.load().distFromStart; }
  double getDistToTarget() const override { return m_ipoAdd.load().distToTarget; }
  double getTimeFromStart() const override { return m_ipoAdd.load().timeFromStart; }
  double getTimeToTarget() const override { return m_ipoAdd.load().timeToTarget; }
  cmd::kin::CmdTargetCOS getActiveCmdCOS() const override { return m_activeCmd.load().cos; }
  void setActiveCmdCOS(cmd::kin::CmdTargetCOS v) override { m_activeCmd.update([&](auto& r) { r.cos = v; }); }
  double getAccOverrideValueUser() const override { return m_accOverride.getOverrideValueUser(); }
  // Relaxed order suffices for a flag read on its own; seeing it set does not guarantee that
  // records written before it are visible too.
  void setCmdStreaming(bool v) override { m_cmdStreaming.store(v, std::memory_order_relaxed); }
  bool getCmdStreaming() const override { return m_cmdStreaming.load(std::memory_order_relaxed); }
  const std::atomic<bool>* getCmdStreamingPtr() const override { return &m_cmdStreaming; }
  IRTInputs* getRTInputsDouble() override { return m_rtInputsDouble.get(); }
  const IRTInputs* getRTInputsDouble() const override { return m_rtInputsDouble.get(); }
  IRTInputs* getRTInputsInt64() override { return m_rtInputsInt64.get(); }
  const IRTInputs* getRTInputsInt64() const override { return m_rtInputsInt64.get(); }
  ipo::IVAJBrakeLimit getIVAJBrakeLimit(ipo::IVAJBrakeLimitSelector selector) const override;
  void setIVAJBrakeLimit(ipo::IVAJBrakeLimitSelector selector, ipo::IVAJBrakeLimit limit) override;
  void resetAllIVAJBrakeLimits() override;
  IExtData* getExtData() override { return m_extData.get(); }
  const IExtData* getExtData() const override { return m_extData.get(); }
  statemachine::PlcOpenStateGroup getPLCOpenState() const override { return m_plcOpenState.load(std::memory_order_relaxed); }
  DriveSafetyOperationMode setDriveSLSOperationMode(DriveSafetyOperationMode mode) override;
  DriveSafetyOperationMode getDriveSLSOperationMode() const override { return m_safetyMode.load(std::memory_order_relaxed); }
  // Points to a member held by value, so unlike the getters over a unique_ptr it does not return
  // null.
  const IKinSafeAreaData* getKinSafeAreaData() const override { return &m_safeAreaData; }
  IKinSafeAreaData* getKinSafeAreaData() override { return &m_safeAreaData; }
  void setBeltSyncData(const BeltSyncData& v) override;
  const BeltSyncData getBeltSyncDataRef() override;
  BeltSyncData getBeltSyncData() const override;
  void setAbortActive(bool v) override { m_abortActive.store(v, std::memory_order_relaxed); }
  bool getAbortActive() const override { return m_abortActive.load(std::memory_order_relaxed); }
  KinJointTrafoData* getJointTrafoData() override { return m_jointTrafoData.get(); }
  const KinJointTrafoData* getJointTrafoData() const override { return m_jointTrafoData.get(); }
  OverrideDataVel& getVelOverrideData() override { return m_velOverride; }
  const OverrideDataVel& getVelOverrideData() const override { return m_velOverride; }
  OverrideDataAcc& getAccOverrideData() override { return m_accOverride; }
  const OverrideDataAcc& getAccOverrideData() const override { return m_accOverride; }
  void setPathSmoothFcnActive(bool v) override { m_pathSmoothActive.store(v, std::memory_order_relaxed); }
  bool getPathSmoothFcnActive() const override { return m_pathSmoothActive.load(std::memory_order_relaxed); }
  void setPathSmoothFcnPrepCmds(unsigned v) override { m_pathSmoothPrepCmds.store(v, std::memory_order_relaxed); }
  unsigned getPathSmoothFcnPrepCmds() const override { return m_pathSmoothPrepCmds.load(std::memory_order_relaxed); }
  void resetBeltSyncData() override;

  // Takes ownership: inputs is null afterwards. An array set before is destroyed here, so pointers
  // obtained from getRTInputsDouble earlier become invalid.
  void setRTInputsDouble(std::unique_ptr<IRTInputs>& inputs) { m_rtInputsDouble = std::move(inputs); }
  void setRTInputsInt64(std::unique_ptr<IRTInputs>& inputs) { m_rtInputsInt64 = std::move(inputs); }
  void setExtData(std::unique_ptr<IExtData>& extData) { m_extData = std::move(extData); }
  void setPLCOpenState(statemachine::PlcOpenStateGroup state) {
    m_plcOpenState.store(state, std::memory_order_relaxed);
  }
  // One entry (0 base, 1 orientation, 2 additional) replaced under the lock;
  // readers keep the object they copied. The previous one is returned.
  std::shared_ptr<joint_trafo::IJointTrafo> swapActiveJointTrafo(std::uint32_t pointOfWork,
                                                                 std::shared_ptr<joint_trafo::IJointTrafo> trafo);
  // The returned previous entry is dropped at once; the transformation is destroyed in the
  // caller's thread if no reader still holds a copy, otherwise when the last holder lets go.
  // pointOfWork uses the numbering of swapActiveJointTrafo: 1 empties the orientation entry.
  [[gnu::visibility("hidden")]] void releaseActiveJointTrafo(std::uint32_t pointOfWork) override { (void)swapActiveJointTrafo(pointOfWork, nullptr); }

 private:
  SeqRecord<IpoKinDataT> m_ipo;
  SeqRecord<ActualKinDataT> m_actual;
  SeqRecord<ActiveKinCmdDataT> m_activeCmd;
  SeqRecord<IpoKinAdditionalDataT> m_ipoAdd;
  std::atomic<bool> m_interruptActive{false};
  OverrideDataVel m_velOverride;
  OverrideDataAcc m_accOverride;
  mutable std::mutex m_trafoMutex;  // not on the cycle's path
  ActiveJointTrafoDataT m_activeJointTrafo;
  std::atomic<bool> m_cmdStreaming{false};
  std::unique_ptr<IRTInputs> m_rtInputsDouble;
  std::unique_ptr<IRTInputs> m_rtInputsInt64;
  // One slot for abort (0) and one for interrupt (1). BRAKE_LIMIT_EFFECTIVE is 2 and has no slot,
  // so a selector must not be used as an index unchecked.
  std::atomic<ipo::IVAJBrakeLimit> m_brakeLimits[2];
  std::unique_ptr<IExtData> m_extData;
  std::atomic<statemachine::PlcOpenStateGroup> m_plcOpenState{statemachine::GROUP_OUTDATED};
  std::atomic<DriveSafetyOperationMode> m_safetyMode{SOM_NORMAL_MODE};
  KinSafeAreaData m_safeAreaData;
  // BeltSyncData holds a std::string, which cannot be copied as plain words, so this record gets a
  // mutex instead of a SeqRecord. It is mutable so that the const getter can lock it.
  mutable std::mutex m_beltMutex;
  BeltSyncData m_beltSyncData;
  std::atomic<bool> m_abortActive{false};
  std::unique_ptr<KinJointTrafoData> m_jointTrafoData;
  std::atomic<bool> m_pathSmoothActive{false};
  std::atomic<unsigned> m_pathSmoothPrepCmds{0};
};

}  // namespace motion::core::data
