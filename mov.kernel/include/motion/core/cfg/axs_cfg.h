/*
 * Holds the settings of one axis so that they can be read while other threads change them. Values
 * that belong together sit in sequence-counted records, single flags and numbers in atomics, and
 * the profile name behind a mutex, so the inline value getters read without taking a lock. Units,
 * encoder, error handling, belt and filter settings live in parts owned here; callers reach them
 * through raw pointers that are valid only while this object and the part exist. A separate atomic
 * flag marks the configuration as changed.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/seq_record.h"

namespace motion::core::cfg {

class AxsCfg : public IAxsCfg {
 public:
  AxsCfg(dia::IDia* dia, state::IStateMachine* stateMachine);
  // The mutex and the atomics cannot be copied, and the parts hold raw pointers fixed at
  // construction. Duplicating goes through createDeepCopy() or copyDataToCfg() instead.
  AxsCfg(const AxsCfg&) = delete;
  AxsCfg& operator=(const AxsCfg&) = delete;
  ~AxsCfg() override;

  bool getDirtyFlag() const override;
  void clearDirtyFlag() override;

  // Each of these getters reads the record on its own. Minimum and maximum fetched with two calls
  // can therefore come from before and after a write; use getLim() where several limits must
  // match.
  double getLimPosMin() const override { return m_lim.loadMember(&AxsLimT::posMin); }
  double getLimPosMax() const override { return m_lim.loadMember(&AxsLimT::posMax); }
  double getLimVelPos() const override { return m_lim.loadMember(&AxsLimT::velPos); }
  double getLimVelNeg() const override { return m_lim.loadMember(&AxsLimT::velNeg); }
  double getLimAcc() const override { return m_lim.loadMember(&AxsLimT::acc); }
  double getLimDec() const override { return m_lim.loadMember(&AxsLimT::dec); }
  double getLimJerkAcc() const override { return m_lim.loadMember(&AxsLimT::jerkAcc); }
  double getLimJerkDec() const override { return m_lim.loadMember(&AxsLimT::jerkDec); }
  // These are separate fields of the record, not aliases of jerkAcc and jerkDec: a writer that
  // stores only one pair leaves the other as it was.
  double getLimJerkAccCfg() const override { return m_lim.loadMember(&AxsLimT::jerkAccCfg); }
  double getLimJerkDecCfg() const override { return m_lim.loadMember(&AxsLimT::jerkDecCfg); }
  AxsLimT getLim() const override { return m_lim.load(); }

  bool setLimPosMin(double value) override;
  bool setLimPosMax(double value) override;
  bool setLimVelPos(double value) override;
  bool setLimVelNeg(double value) override;
  bool setLimAcc(double value) override;
  bool setLimDec(double value) override;
  bool setLimJerkAcc(double value) override;
  bool setLimJerkDec(double value) override;
  bool setLim(const AxsLimT& lim) override;

  // Relaxed order covers this one flag only. Seeing it true does not guarantee that other settings
  // written before it are visible too.
  bool getGantryMember() const override { return m_gantryMember.load(std::memory_order_relaxed); }
  bool getIndepMoveAllowed() const override { return m_indepMoveAllowed.load(std::memory_order_relaxed); }
  AxsGantryT getGantry() const override;
  bool setGantryMember(bool value) override;
  bool setIndepMoveAllowed(bool value) override;
  bool setGantry(const AxsGantryT& gantry) override;

  std::string getAxisProfileName() const override;
  bool setAxisProfileName(const std::string& name) override;

  AxsType getAxisType() const override { return m_properties.loadMember(&AxsPropertiesT::type); }
  bool getAxisModulo() const override { return m_properties.loadMember(&AxsPropertiesT::modulo); }
  double getAxisModuloValue() const override { return m_properties.loadMember(&AxsPropertiesT::moduloValue); }
  AxsPropertiesT getProperties() const override { return m_properties.load(); }
  bool setAxisType(AxsType type) override;
  bool setAxisModulo(bool value) override;
  bool setAxisModuloValue(double value) override;
  bool setProperties(const AxsPropertiesT& properties) override;

  rt::RTData<IObj>& getRTData() override { return *m_rtData; }

  // The address of a member, so it is never null and must not be deleted by the caller.
  IObjUnitCfg* getUnitCfg() override { return &m_unitCfg; }
  const IObjUnitCfg* getUnitCfg() const override { return &m_unitCfg; }

  AxsCfgFlatItems& getFlatItems() override { return m_flatItems; }
  const AxsCfgFlatItems& getFlatItems() const override { return m_flatItems; }

  std::unique_ptr<IAxsCfg> createDeepCopy() const override;

  bool getMultiBrakeDynEnabled() const override { return m_multiBrakeDyn.load(std::memory_order_relaxed); }
  bool setMulitBrakeDynEnabled(bool value) override;

  AxsErrHandleCfg* getErrHandleCfg() override { return &m_errHandleCfg; }
  const AxsErrHandleCfg* getErrHandleCfg() const override { return &m_errHandleCfg; }

  // Null while m_extCfg is empty, so callers check it. The pointer stays owned here and dangles
  // once the owned object is replaced.
  IExtCfg* getExtCfg() override { return m_extCfg.get(); }
  const IExtCfg* getExtCfg() const override { return m_extCfg.get(); }

  AxsEncoderCfg* getAxsEncoderCfg() override { return &m_encoderCfg; }
  const AxsEncoderCfg* getAxsEncoderCfg() const override { return &m_encoderCfg; }

  void setWindowsForCyclicStatusDataCfg(const WindowsCyclicStatusData& windows) override;
  bool setWindowStandStillForCSDCfg(const double& value) override;
  bool setWindowInVelForCSDCfg(const double& value) override;
  bool setWindowInPosForCSDCfg(const double& value) override;
  bool setWindowInTorqueForCSDCfg(const double& value) override;
  bool setRTStateProviderEnabledRemanent(bool value) override;

  WindowsCyclicStatusData getWindowsForCyclicStatusDataCfg() const override { return m_windows.load(); }
  // Copies the whole record to return one field. A caller that compares several windows takes
  // getWindowsForCyclicStatusDataCfg() once, which also keeps them from one write.
  double getWindowStandStillForCSDCfg() const override { return m_windows.load().standStill; }
  double getWindowInVelForCSDCfg() const override { return m_windows.load().inVel; }
  double getWindowInPosForCSDCfg() const override { return m_windows.load().inPos; }
  double getWindowInTorqueForCSDCfg() const override { return m_windows.load().inTorque; }
  bool getRTStateProviderEnabledRemanent() const override {
    return m_rtStateRemanent.load(std::memory_order_relaxed);
  }

  bool setLimVelForDriveSLS(double value) override;
  double getLimVelForDriveSLS() const override { return m_slsVel.load(std::memory_order_relaxed); }
  bool setEnabledForAdaptToDriveSLS(bool value) override;
  bool getEnabledForAdaptToDriveSLS() const override { return m_adaptSls.load(std::memory_order_relaxed); }
  bool setEnabledForMaxValueMonitoring(bool value) override;
  bool getEnabledForMaxValueMonitoring() const override { return m_maxValMon.load(std::memory_order_relaxed); }

  // Held by unique_ptr, unlike the encoder and error handling parts, so the type allows null here.
  AxsBeltCfg* getAxsBeltCfg() override { return m_beltCfg.get(); }
  const AxsBeltCfg* getAxsBeltCfg() const override { return m_beltCfg.get(); }

  bool setLimTrqPos(double value) override;
  bool setLimTrqNeg(double value) override;
  double getLimTrqPos() const override { return m_lim.loadMember(&AxsLimT::trqPos); }
  double getLimTrqNeg() const override { return m_lim.loadMember(&AxsLimT::trqNeg); }

  AxsFilterCfg* getAxsFilterCfg() override { return m_filterCfg.get(); }
  const AxsFilterCfg* getAxsFilterCfg() const override { return m_filterCfg.get(); }

  // Reads a value stored apart from the limit record, so a write to m_lim does not change it by
  // itself. Its initial value is 0.0, which a caller must rule out before dividing by it.
  double getLimDecEStop() const override { return m_decEStop.load(std::memory_order_relaxed); }

  // Takes the caller's unique_ptr by non-const reference, so the call can change it; do not assume
  // that it still owns the object afterwards.
  void setExtCfg(std::unique_ptr<IExtCfg>& extCfg);
  void copyDataToCfg(AxsCfg* source);
  void determineDecEStop();
  void checkAndSetLimJerk(double jerkAcc, double jerkDec);

 private:
  // Position limit bound for the current axis type.
  [[gnu::visibility("hidden")]] double posRange() const;
  // The member pointer lets one routine serve any double field of the record: passing
  // &AxsLimT::posMax or &AxsLimT::acc selects the field, while name, bounds and value type come
  // from the caller.
  [[gnu::visibility("hidden")]] bool setLimValue(double AxsLimT::*field, const char* name, double value, double min, double max,
                   UnitValueType valueType);
  // Release order makes values stored before the flag visible to a thread that reads it with
  // acquire. Store the new value first, then call this.
  void setDirty() { m_dirty.store(true, std::memory_order_release); }

  SeqRecord<AxsLimT> m_lim;
  // Mutable so that a const getter can lock it. A std::string is not trivially copyable, so it
  // cannot be a std::atomic like the flags around it.
  mutable std::mutex m_profileMutex;
  std::string m_axisProfileName;
  std::atomic<bool> m_gantryMember{false};
  std::atomic<bool> m_indepMoveAllowed{false};
  std::atomic<bool> m_multiBrakeDyn{false};
  SeqRecord<AxsPropertiesT> m_properties;
  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
  std::unique_ptr<rt::RTData<IObj>> m_rtData;
  // Members are constructed in declaration order and destroyed in reverse. The limits, properties
  // and units stand ahead of the encoder and error handling parts, whose constructors take
  // pointers to objects of these types; keep that order.
  ObjUnitCfg m_unitCfg;
  state::IStateMachine* m_stateMachine;
  AxsCfgFlatItems m_flatItems;
  AxsErrHandleCfg m_errHandleCfg;
  std::unique_ptr<IExtCfg> m_extCfg;
  AxsEncoderCfg m_encoderCfg;
  std::atomic<bool> m_rtStateRemanent{false};
  SeqRecord<WindowsCyclicStatusData> m_windows;
  std::atomic<double> m_slsVel{0.001};
  std::atomic<bool> m_adaptSls{false};
  std::unique_ptr<AxsBeltCfg> m_beltCfg;
  std::unique_ptr<AxsFilterCfg> m_filterCfg;
  std::atomic<bool> m_maxValMon{false};
  std::atomic<double> m_decEStop{0.0};
};

}  // namespace motion::core::cfg
