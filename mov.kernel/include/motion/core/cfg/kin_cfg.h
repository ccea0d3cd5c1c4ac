/*
 * Implements IKinCfg by holding the settings of one kinematics in members suited to how they are
 * read. Limit records sit in sequence records that getters copy, independent scalars in atomics,
 * and the axis map beside a mutex. Units, transformation sets and flat items are embedded, whereas
 * runtime data, extensions and belt synchronisation are held by unique_ptr; getters hand out
 * pointers or references to them, so those must not outlive this object. Setters for limits go
 * through setPath() and setOri(), and setDirty() marks unsaved changes.
 */
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/cfg/mcs.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/seq_record.h"

namespace motion::core::cfg {

class KinCfg : public IKinCfg {
 public:
  KinCfg(dia::IDia* dia, state::IStateMachine* stateMachine);
  // Copying would duplicate owned parts and a mutex. Deleting it also suppresses the implicit
  // moves, so the address of the object and of its embedded parts stays fixed.
  KinCfg(const KinCfg&) = delete;
  KinCfg& operator=(const KinCfg&) = delete;
  ~KinCfg() override;

  bool getDirtyFlag() const override;
  void clearDirtyFlag() override;

  // Each getter loads the complete record for one field; values that must match come from a single
  // getPathLim().
  double getPathLimVel() const override { return m_pathLim.load().vel; }
  double getPathLimAcc() const override { return m_pathLim.load().acc; }
  double getPathLimDec() const override { return m_pathLim.load().dec; }
  double getPathLimJerkAcc() const override { return m_pathLim.load().jerkAcc; }
  double getPathLimJerkDec() const override { return m_pathLim.load().jerkDec; }
  double getPathLimJerkAccCfg() const override { return m_pathLim.load().jerkAccCfg; }
  double getPathLimJerkDecCfg() const override { return m_pathLim.load().jerkDecCfg; }
  KinLimPathT getPathLim() const override { return m_pathLim.load(); }

  bool setPathLimVel(double value) override;
  bool setPathLimAcc(double value) override;
  bool setPathLimDec(double value) override;
  bool setPathLimJerkAcc(double value) override;
  bool setPathLimJerkDec(double value) override;
  bool setPathLim(const KinLimPathT& lim) override;

  bool addKinAxs(const std::string& name, KinAxsMeaning meaning, KinAxsDir dir) override;
  bool remKinAxs(const std::string& name) override;
  void remAllKinAxs() override;
  std::vector<std::string> getKinAxsNames() const override;
  bool getKinAxsProperties(const std::string& name, KinAxsMeaning& meaning, KinAxsDir& dir) const override;
  std::shared_ptr<const KinAxsMeaning> getKinAxsMeaning(const std::string& name) const override;
  std::shared_ptr<const KinAxsDir> getKinAxsDir(const std::string& name) const override;
  bool setKinAxsProperties(const std::string& name, KinAxsMeaning meaning, KinAxsDir dir) override;
  bool setKinAxsMeaning(const std::string& name, KinAxsMeaning meaning) override;
  bool setKinAxsDir(const std::string& name, KinAxsDir dir) override;

  // Dereferences without a test, so m_rtData must be filled before the first call and stay filled.
  rt::RTData<IObj>& getRTData() override { return *m_rtData; }

  IMcs* getMcsInterface() override { return &m_mcs; }
  const IMcs* getMcsInterface() const override { return &m_mcs; }

  // This getter and getKinUnitCfg() return the same object under two types, so a unit changed
  // through one is seen through the other.
  IObjUnitCfg* getUnitCfg() override { return &m_unitCfg; }
  const IObjUnitCfg* getUnitCfg() const override { return &m_unitCfg; }
  KinUnitCfg* getKinUnitCfg() override { return &m_unitCfg; }
  const KinUnitCfg* getKinUnitCfg() const override { return &m_unitCfg; }

  KinCfgFlatItems& getFlatItems() override { return m_flatItems; }
  const KinCfgFlatItems& getFlatItems() const override { return m_flatItems; }

  // Null while m_extCfg is empty. The pointer is valid only as long as that object stays owned
  // here, so replacing it invalidates pointers already handed out.
  IExtCfg* getExtCfg() override { return m_extCfg.get(); }
  const IExtCfg* getExtCfg() const override { return m_extCfg.get(); }

  FeedGroup getFeedGroup() const override { return m_feedGroup.load(std::memory_order_relaxed); }
  bool setFeedGroup(FeedGroup group) override;

  double getRadiusFactor() const override { return 0.001; }
  bool setRadiusFactor(double) override { return true; }

  double getOriLimVel() const override { return m_oriLim.load().vel; }
  double getOriLimAcc() const override { return m_oriLim.load().acc; }
  double getOriLimDec() const override { return m_oriLim.load().dec; }
  double getOriLimJrkAcc() const override { return m_oriLim.load().jrkAcc; }
  double getOriLimJrkDec() const override { return m_oriLim.load().jrkDec; }
  bool setOriLimVel(double value) override;
  bool setOriLimAcc(double value) override;
  bool setOriLimDec(double value) override;
  bool setOriLimJrkAcc(double value) override;
  bool setOriLimJrkDec(double value) override;

  double getRot2LinConversionFactor() const override { return m_rot2Lin.load(std::memory_order_relaxed); }
  bool setRot2LinConversionFactor(double value) override;

  double getPathLimVelForDriveSLS() const override { return m_slsVel.load(std::memory_order_relaxed); }
  bool setPathLimVelForDriveSLS(double value) override;

  KinSafeAreaExecErrorReaction getSafeAreaExecErrorReaction() const override {
    return m_safeAreaReaction.load(std::memory_order_relaxed);
  }
  bool setSafeAreaExecErrorReaction(KinSafeAreaExecErrorReaction reaction) override;

  KinBeltSyncCfg* getKinBeltSyncCfg() override { return m_beltSyncCfg.get(); }
  const KinBeltSyncCfg* getKinBeltSyncCfg() const override { return m_beltSyncCfg.get(); }

  // This and checkAndSetLimJerk() are not part of IKinCfg; callers need the concrete class. The
  // parameter is an lvalue reference, so a temporary cannot be passed.
  void setExtCfg(std::unique_ptr<IExtCfg>& extCfg);
  void checkAndSetLimJerk(double jerkAcc, double jerkDec);

 private:
  // The type of the member pointer ties the helper to the path record: passing a KinLimOriT field,
  // which belongs to setOri(), does not compile.
  [[gnu::visibility("hidden")]] bool setPath(double KinLimPathT::*field, const char* name, double value, double min, double max,
                                             UnitValueType valueType);
  [[gnu::visibility("hidden")]] bool setOri(double KinLimOriT::*field, const char* name, double value, double min, double max,
              UnitValueType valueType);
  // The release store publishes what this thread wrote before it, so call it after the new value
  // is in place.
  void setDirty() { m_dirty.store(true, std::memory_order_release); }

  SeqRecord<KinLimPathT> m_pathLim;
  // Mutable so that const readers such as getKinAxsNames() can lock it.
  mutable std::mutex m_axesMutex;
  std::map<std::string, KinAxsPropertiesT> m_axes;
  // Members are initialised in declaration order, so m_dia, m_unitCfg and m_stateMachine are not
  // yet set when this one is constructed; its initialiser must not read them.
  MCS m_mcs;
  std::unique_ptr<rt::RTData<IObj>> m_rtData;
  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
  KinUnitCfg m_unitCfg;
  state::IStateMachine* m_stateMachine;
  KinCfgFlatItems m_flatItems;
  std::unique_ptr<IExtCfg> m_extCfg;
  std::atomic<FeedGroup> m_feedGroup{FG_XYZ};
  std::atomic<double> m_rot2Lin{0.001};
  SeqRecord<KinLimOriT> m_oriLim;
  std::atomic<double> m_slsVel{0.001};
  std::atomic<KinSafeAreaExecErrorReaction> m_safeAreaReaction{ERR_LIGHT};
  // Declared after m_unitCfg and therefore destroyed before it, which keeps a unit pointer held by
  // the belt part valid to its end. Keep this order.
  std::unique_ptr<KinBeltSyncCfg> m_beltSyncCfg;
};

}  // namespace motion::core::cfg
