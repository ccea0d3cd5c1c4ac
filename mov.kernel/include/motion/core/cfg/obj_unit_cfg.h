#pragma once

#include <atomic>
#include <memory>

#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/object_type.h"

namespace motion::core::dia {
class IDia;
}

namespace motion::core::cfg {

// Units are single words the cycle may read while a configuration node
// writes them: each is an atomic, a whole-set change is checked first and
// then stored unit by unit.
class ObjUnitCfg : public IObjUnitCfg {
 public:
  ObjUnitCfg(dia::IDia* dia, UnitObjType unitObjType, ObjectType objType);
  ObjUnitCfg(const ObjUnitCfg&) = delete;
  ObjUnitCfg& operator=(const ObjUnitCfg& other);
  ~ObjUnitCfg() override = default;

  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_acquire); }
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_release); }
  bool init(UnitObjType type) override;
  ObjUnitConfig getCfg() const override;
  bool setCfg(const ObjUnitConfig& cfg) override;
  Unit getUnit(UnitValueType type) const override;
  bool setUnit(UnitValueType type, Unit unit) override;


 protected:
  void setDirty() { m_dirty.store(true, std::memory_order_release); }

 private:
  [[gnu::visibility("hidden")]] void storeAll(const ObjUnitConfig& cfg);
  UnitObjType getUnitObjType() const { return m_unitObjType.load(std::memory_order_relaxed); }

  std::atomic<bool> m_dirty{false};

 protected:
  // The kinematics part's position unit checks report through it as well.
  dia::IDia* m_dia;

 private:
  std::atomic<UnitObjType> m_unitObjType;
  ObjectType m_objType;
  std::atomic<Unit> m_units[UNIT_VALUE_TYPE_COUNT];
};

class KinUnitCfg : public IKinUnitCfg, public ObjUnitCfg {
 public:
  explicit KinUnitCfg(dia::IDia* dia);
  ~KinUnitCfg() override;

  KinUnitConfig getKinCfg() const override;
  bool setKinCfg(const KinUnitConfig& cfg) override;
  Unit getPosUnit(unsigned index) const override;
  bool setPosUnit(unsigned index, Unit unit) override;
  IObjUnitCfg* getKinOriCfg() override { return m_oriCfg.get(); }
  const IObjUnitCfg* getKinOriCfg() const override { return m_oriCfg.get(); }

 private:
  std::atomic<Unit> m_posUnits[KIN_UNIT_CONFIG_SIZE];
  std::unique_ptr<ObjUnitCfg> m_oriCfg;
};

}  // namespace motion::core::cfg
