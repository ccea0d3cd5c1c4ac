/*
 * Declares the abstract interface through which the settings of an axis are read and changed
 * without knowing the class behind it. Plain settings leave by value, singly or as records, and
 * enter through setters that answer with a bool, except the one that takes the whole set of cyclic
 * status windows. Larger parts such as units, encoder, belt and filter are reached by pointer and
 * edited in place through their own types. The dirty flag from ICfgBase links those edits to
 * saving.
 */
#pragma once
// Configuration of one axis as every other part of the system reads and
// writes it. Values are base units. Records are handed out as copies: the
// cycle reads them while configuration nodes replace them.

#include <memory>
#include <string>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_cfg_base.h"
#include "motion/core/cfg/rt/rt_data.h"

namespace motion::core {
class IObj;
}

namespace motion::core::cfg {

// Declarations are enough because the interface only passes pointers to these parts; code that
// calls into one must include its header itself.
class IObjUnitCfg;
class IExtCfg;
class AxsErrHandleCfg;
class AxsEncoderCfg;
class AxsBeltCfg;
class AxsFilterCfg;

class IAxsCfg : public ICfgBase {
 public:
  ~IAxsCfg() override = default;

  bool getDirtyFlag() const override = 0;
  void clearDirtyFlag() override = 0;

  // Two getter calls are two separate reads. If setLim() moves the range from 0..100 to 200..300
  // in between, the pair comes out as 0 and 300, so limits that must fit together belong in one
  // getLim() call.
  virtual double getLimPosMin() const = 0;
  virtual double getLimPosMax() const = 0;
  virtual double getLimVelPos() const = 0;
  virtual double getLimVelNeg() const = 0;
  virtual double getLimAcc() const = 0;
  virtual double getLimDec() const = 0;
  virtual double getLimJerkAcc() const = 0;
  virtual double getLimJerkDec() const = 0;
  virtual double getLimJerkAccCfg() const = 0;
  virtual double getLimJerkDecCfg() const = 0;
  virtual AxsLimT getLim() const = 0;

  // Single setters pass through intermediate states: going from 0..100 to 200..300 with the
  // minimum first means 200 against a maximum of 100, which either stands for a moment or is
  // refused. setLim() hands over both ends at once.
  virtual bool setLimPosMin(double value) = 0;
  virtual bool setLimPosMax(double value) = 0;
  virtual bool setLimVelPos(double value) = 0;
  virtual bool setLimVelNeg(double value) = 0;
  virtual bool setLimAcc(double value) = 0;
  virtual bool setLimDec(double value) = 0;
  virtual bool setLimJerkAcc(double value) = 0;
  virtual bool setLimJerkDec(double value) = 0;
  virtual bool setLim(const AxsLimT& lim) = 0;

  virtual bool getGantryMember() const = 0;
  virtual bool getIndepMoveAllowed() const = 0;
  virtual AxsGantryT getGantry() const = 0;
  virtual bool setGantryMember(bool value) = 0;
  virtual bool setIndepMoveAllowed(bool value) = 0;
  virtual bool setGantry(const AxsGantryT& gantry) = 0;

  virtual std::string getAxisProfileName() const = 0;
  virtual bool setAxisProfileName(const std::string& name) = 0;

  virtual AxsType getAxisType() const = 0;
  virtual bool getAxisModulo() const = 0;
  virtual double getAxisModuloValue() const = 0;
  virtual AxsPropertiesT getProperties() const = 0;
  // Switch and value are separate calls, so a reader between setAxisModulo(true) and
  // setAxisModuloValue(360) sees the switch on with the previous value.
  virtual bool setAxisType(AxsType type) = 0;
  virtual bool setAxisModulo(bool value) = 0;
  virtual bool setAxisModuloValue(double value) = 0;
  virtual bool setProperties(const AxsPropertiesT& properties) = 0;

  virtual rt::RTData<IObj>& getRTData() = 0;

  virtual IObjUnitCfg* getUnitCfg() = 0;
  virtual const IObjUnitCfg* getUnitCfg() const = 0;

  virtual AxsCfgFlatItems& getFlatItems() = 0;
  virtual const AxsCfgFlatItems& getFlatItems() const = 0;

  // The caller owns the copy and may delete it through this type, because the destructor is
  // virtual from ICfgBase down.
  virtual std::unique_ptr<IAxsCfg> createDeepCopy() const = 0;

  virtual bool getMultiBrakeDynEnabled() const = 0;
  virtual bool setMulitBrakeDynEnabled(bool value) = 0;

  virtual AxsErrHandleCfg* getErrHandleCfg() = 0;
  virtual const AxsErrHandleCfg* getErrHandleCfg() const = 0;

  virtual IExtCfg* getExtCfg() = 0;
  virtual const IExtCfg* getExtCfg() const = 0;

  virtual AxsEncoderCfg* getAxsEncoderCfg() = 0;
  virtual const AxsEncoderCfg* getAxsEncoderCfg() const = 0;

  // Returns nothing, unlike the single window setters below, so a caller that needs a verdict on a
  // value must use those.
  virtual void setWindowsForCyclicStatusDataCfg(const WindowsCyclicStatusData& windows) = 0;
  virtual bool setWindowStandStillForCSDCfg(const double& value) = 0;
  virtual bool setWindowInVelForCSDCfg(const double& value) = 0;
  virtual bool setWindowInPosForCSDCfg(const double& value) = 0;
  virtual bool setWindowInTorqueForCSDCfg(const double& value) = 0;
  virtual bool setRTStateProviderEnabledRemanent(bool value) = 0;

  virtual WindowsCyclicStatusData getWindowsForCyclicStatusDataCfg() const = 0;
  virtual double getWindowStandStillForCSDCfg() const = 0;
  virtual double getWindowInVelForCSDCfg() const = 0;
  virtual double getWindowInPosForCSDCfg() const = 0;
  virtual double getWindowInTorqueForCSDCfg() const = 0;
  virtual bool getRTStateProviderEnabledRemanent() const = 0;

  virtual bool setLimVelForDriveSLS(double value) = 0;
  virtual double getLimVelForDriveSLS() const = 0;
  virtual bool setEnabledForAdaptToDriveSLS(bool value) = 0;
  virtual bool getEnabledForAdaptToDriveSLS() const = 0;
  virtual bool setEnabledForMaxValueMonitoring(bool value) = 0;
  virtual bool getEnabledForMaxValueMonitoring() const = 0;

  virtual AxsBeltCfg* getAxsBeltCfg() = 0;
  virtual const AxsBeltCfg* getAxsBeltCfg() const = 0;

  virtual bool setLimTrqPos(double value) = 0;
  virtual bool setLimTrqNeg(double value) = 0;
  virtual double getLimTrqPos() const = 0;
  virtual double getLimTrqNeg() const = 0;

  virtual AxsFilterCfg* getAxsFilterCfg() = 0;
  virtual const AxsFilterCfg* getAxsFilterCfg() const = 0;

  virtual double getLimDecEStop() const = 0;
};

}  // namespace motion::core::cfg
