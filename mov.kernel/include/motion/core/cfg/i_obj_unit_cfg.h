#pragma once
// Unit configuration of one axis or kinematics: the user unit of every kind
// of value. Values are stored in base units; these units serve conversions
// at the interfaces and the texts of diagnoses.

#include "motion/core/unit.h"

namespace motion::core::cfg {

class IObjUnitCfg {
 public:
  virtual ~IObjUnitCfg() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual bool init(UnitObjType type) = 0;
  // By value: units may change while another thread reads them.
  virtual ObjUnitConfig getCfg() const = 0;
  virtual bool setCfg(const ObjUnitConfig& cfg) = 0;
  virtual Unit getUnit(UnitValueType type) const = 0;
  virtual bool setUnit(UnitValueType type, Unit unit) = 0;
};

class IKinUnitCfg {
 public:
  virtual ~IKinUnitCfg() = default;
  virtual KinUnitConfig getKinCfg() const = 0;
  virtual bool setKinCfg(const KinUnitConfig& cfg) = 0;
  virtual Unit getPosUnit(unsigned index) const = 0;
  virtual bool setPosUnit(unsigned index, Unit unit) = 0;
  virtual IObjUnitCfg* getKinOriCfg() = 0;
  virtual const IObjUnitCfg* getKinOriCfg() const = 0;
};

}  // namespace motion::core::cfg
