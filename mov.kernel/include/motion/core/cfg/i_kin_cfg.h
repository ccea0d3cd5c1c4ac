/*
 * Declares the abstract interface to the settings of a kinematics: path and orientation limits,
 * the named axes that belong to it, and scalar options. Limits and options are read by value and
 * written through setters that answer with a bool, while axes are addressed by name.
 * Transformation sets, units, belt synchronisation and extensions are parts with interfaces of
 * their own, reached from here by pointer.
 */
#pragma once
// Configuration of one kinematics as every other part of the system reads
// and writes it. Values are base units; records are handed out as copies.

#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_cfg_base.h"
#include "motion/core/cfg/kin_cfg_types.h"
#include "motion/core/cfg/rt/rt_data.h"

namespace motion::core {
class IObj;
}

namespace motion::core::cfg {

// These stay incomplete here; a caller that follows one of the returned pointers needs the header
// of that type.
class IMcs;
class IObjUnitCfg;
class KinUnitCfg;
class IExtCfg;
class KinBeltSyncCfg;

class IKinCfg : public ICfgBase {
 public:
  ~IKinCfg() override = default;

  bool getDirtyFlag() const override = 0;
  void clearDirtyFlag() override = 0;

  virtual double getPathLimVel() const = 0;
  virtual double getPathLimAcc() const = 0;
  virtual double getPathLimDec() const = 0;
  virtual double getPathLimJerkAcc() const = 0;
  virtual double getPathLimJerkDec() const = 0;
  virtual double getPathLimJerkAccCfg() const = 0;
  virtual double getPathLimJerkDecCfg() const = 0;
  virtual KinLimPathT getPathLim() const = 0;

  virtual bool setPathLimVel(double value) = 0;
  virtual bool setPathLimAcc(double value) = 0;
  virtual bool setPathLimDec(double value) = 0;
  virtual bool setPathLimJerkAcc(double value) = 0;
  virtual bool setPathLimJerkDec(double value) = 0;
  virtual bool setPathLim(const KinLimPathT& lim) = 0;

  virtual bool addKinAxs(const std::string& name, KinAxsMeaning meaning, KinAxsDir dir) = 0;
  virtual bool remKinAxs(const std::string& name) = 0;
  virtual void remAllKinAxs() = 0;
  // The list is a snapshot by value. An axis in it may be removed before the next call, so a
  // lookup by one of these names can still fail.
  virtual std::vector<std::string> getKinAxsNames() const = 0;
  // Delivers meaning and direction together. Asking for them in two calls lets
  // setKinAxsProperties() run in between, which would pair the old meaning with the new direction.
  virtual bool getKinAxsProperties(const std::string& name, KinAxsMeaning& meaning, KinAxsDir& dir) const = 0;
  // Copies rather than pointers into the map: axes are added and removed
  // by configuration threads while others read.
  virtual std::shared_ptr<const KinAxsMeaning> getKinAxsMeaning(const std::string& name) const = 0;
  virtual std::shared_ptr<const KinAxsDir> getKinAxsDir(const std::string& name) const = 0;
  virtual bool setKinAxsProperties(const std::string& name, KinAxsMeaning meaning, KinAxsDir dir) = 0;
  virtual bool setKinAxsMeaning(const std::string& name, KinAxsMeaning meaning) = 0;
  virtual bool setKinAxsDir(const std::string& name, KinAxsDir dir) = 0;

  virtual rt::RTData<IObj>& getRTData() = 0;

  virtual IMcs* getMcsInterface() = 0;

  virtual IObjUnitCfg* getUnitCfg() = 0;
  virtual const IObjUnitCfg* getUnitCfg() const = 0;
  virtual KinUnitCfg* getKinUnitCfg() = 0;
  virtual const KinUnitCfg* getKinUnitCfg() const = 0;

  virtual KinCfgFlatItems& getFlatItems() = 0;
  virtual const KinCfgFlatItems& getFlatItems() const = 0;

  virtual IExtCfg* getExtCfg() = 0;
  virtual const IExtCfg* getExtCfg() const = 0;

  virtual FeedGroup getFeedGroup() const = 0;
  virtual bool setFeedGroup(FeedGroup group) = 0;

  virtual double getRadiusFactor() const = 0;
  virtual bool setRadiusFactor(double value) = 0;

  // Unlike the path limits, the orientation limits have no getter for the whole record here, so a
  // reader of several values takes them in separate calls and may straddle a change.
  virtual double getOriLimVel() const = 0;
  virtual double getOriLimAcc() const = 0;
  virtual double getOriLimDec() const = 0;
  virtual double getOriLimJrkAcc() const = 0;
  virtual double getOriLimJrkDec() const = 0;
  virtual bool setOriLimVel(double value) = 0;
  virtual bool setOriLimAcc(double value) = 0;
  virtual bool setOriLimDec(double value) = 0;
  virtual bool setOriLimJrkAcc(double value) = 0;
  virtual bool setOriLimJrkDec(double value) = 0;

  virtual double getRot2LinConversionFactor() const = 0;
  virtual bool setRot2LinConversionFactor(double value) = 0;

  virtual double getPathLimVelForDriveSLS() const = 0;
  virtual bool setPathLimVelForDriveSLS(double value) = 0;

  virtual KinSafeAreaExecErrorReaction getSafeAreaExecErrorReaction() const = 0;
  virtual bool setSafeAreaExecErrorReaction(KinSafeAreaExecErrorReaction reaction) = 0;

  virtual KinBeltSyncCfg* getKinBeltSyncCfg() = 0;
  virtual const KinBeltSyncCfg* getKinBeltSyncCfg() const = 0;

  // Under the C++ ABI that GCC uses, virtual functions take their table slots in declaration
  // order. A function inserted further up shifts the slots after it, and every library using this
  // interface must then be rebuilt.
  virtual const IMcs* getMcsInterface() const = 0;
};

}  // namespace motion::core::cfg
