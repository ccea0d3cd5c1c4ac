/*
 * Keeps the units of an axis or kinematics in one atomic slot per value type, so readers need no
 * lock. The setters pass a unit through ObjHelper first and only then store it and mark the object
 * dirty, so a refused unit leaves the old configuration in place. Defaults come from UnitHelper
 * and are stored without that check. The kinematics variant adds position units by index and holds
 * a second unit object for its orientation.
 */
#include "motion/core/cfg/obj_unit_cfg.h"

#include "motion/core/debug_trace.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_helper.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core::cfg {

namespace nt = provider_new::node_tree;

ObjUnitCfg::ObjUnitCfg(dia::IDia* dia, UnitObjType unitObjType, ObjectType objType)
    : m_dia(dia), m_unitObjType(unitObjType), m_objType(objType) {
  for (auto& u : m_units) {
    u.store(static_cast<Unit>(0), std::memory_order_relaxed);
  }
  m_units[0].store(UNIT_NONE, std::memory_order_relaxed);
  init(unitObjType);
  // init() marks the object dirty like any other change, so the flag is cleared afterwards:
  // freshly loaded defaults do not count as a modification.
  clearDirtyFlag();
}

ObjUnitCfg& ObjUnitCfg::operator=(const ObjUnitCfg& other) {
  if (this != &other) {
    storeAll(other.getCfg());
    // The flag is copied after the units with release order, so a thread that reads it with
    // acquire order also sees the units stored before it. The object types and the diagnosis
    // target of this object are kept.
    m_dirty.store(other.getDirtyFlag(), std::memory_order_release);
  }
  return *this;
}

void ObjUnitCfg::storeAll(const ObjUnitConfig& cfg) {
  for (std::uint32_t i = 0; i < UNIT_VALUE_TYPE_COUNT; ++i) {
    m_units[i].store(cfg[i], std::memory_order_relaxed);
  }
}

bool ObjUnitCfg::init(UnitObjType type) {
  m_unitObjType.store(type, std::memory_order_relaxed);
  ObjUnitConfig cfg{};
  UnitHelper::initObjUnitConfig(type, cfg);
  storeAll(cfg);
  setDirty();
  return true;
}

ObjUnitConfig ObjUnitCfg::getCfg() const {
  ObjUnitConfig cfg{};
  for (std::uint32_t i = 0; i < UNIT_VALUE_TYPE_COUNT; ++i) {
    cfg[i] = m_units[i].load(std::memory_order_relaxed);
  }
  return cfg;
}

bool ObjUnitCfg::setCfg(const ObjUnitConfig& cfg) {
  const char* name = m_objType == ObjectType::Axis ? nt::AXS_CFG_UNITS : nt::KIN_CFG_UNITS;
  // The whole set is checked before anything is stored. If entry 3 is refused, entries 0 to 2 have
  // not been written either.
  for (std::uint32_t i = 0; i < UNIT_VALUE_TYPE_COUNT; ++i) {
    if (!ObjHelper::checkUnit(name, cfg[i], static_cast<UnitValueType>(i), getUnitObjType(), m_dia, m_objType)) {
      return false;
    }
  }
  storeAll(cfg);
  setDirty();
  return true;
}

Unit ObjUnitCfg::getUnit(UnitValueType type) const {
  const auto index = static_cast<std::uint32_t>(type);
  if (index >= UNIT_VALUE_TYPE_COUNT) {
    MOV_TRACE_ERR("Invalid unit value type %u given!", index);
    return UNIT_NONE;
  }
  return m_units[index].load(std::memory_order_relaxed);
}

bool ObjUnitCfg::setUnit(UnitValueType type, Unit unit) {
  const auto index = static_cast<std::uint32_t>(type);
  if (index >= UNIT_VALUE_TYPE_COUNT) {
    MOV_TRACE_ERR("Invalid unit value type %u given!", index);
    return false;
  }
  // The index selects the node name reported for this one unit, so the range check above has to
  // come first.
  const char* name = m_objType == ObjectType::Axis ? nt::AXS_CFG_UNITS_NODES[index] : nt::KIN_CFG_UNITS_NODES[index];
  if (!ObjHelper::checkUnit(name, unit, type, getUnitObjType(), m_dia, m_objType)) {
    return false;
  }
  m_units[index].store(unit, std::memory_order_relaxed);
  setDirty();
  return true;
}

KinUnitCfg::KinUnitCfg(dia::IDia* dia)
    : ObjUnitCfg(dia, UNIT_OBJ_LINEAR, ObjectType::Kinematics) {
  KinUnitConfig pos{};
  UnitHelper::initKinUnitConfig(pos);
  for (std::uint32_t i = 0; i < KIN_UNIT_CONFIG_SIZE; ++i) {
    m_posUnits[i].store(pos[i], std::memory_order_relaxed);
  }
  m_oriCfg = std::make_unique<ObjUnitCfg>(dia, UNIT_OBJ_ROTATIONAL, ObjectType::Kinematics);
  // The list is in UnitValueType order. It replaces the rotational defaults through the checked
  // path, so if one entry were refused the defaults would remain as a whole.
  m_oriCfg->setCfg({UNIT_DEG, UNIT_DEG_PER_S, UNIT_DEG_PER_S2, UNIT_DEG_PER_S3, UNIT_N, UNIT_NM, UNIT_S, UNIT_HZ,
                    UNIT_NM_PER_S});
}

KinUnitCfg::~KinUnitCfg() = default;

KinUnitConfig KinUnitCfg::getKinCfg() const {
  // Not zeroed first: a wide store under the narrow ones keeps the caller's
  // reads of the units waiting (kinematics positions are converted in the
  // cycle). Every entry is written below.
  KinUnitConfig cfg;
  for (std::uint32_t i = 0; i < KIN_UNIT_CONFIG_SIZE; ++i) {
    cfg[i] = m_posUnits[i].load(std::memory_order_relaxed);
  }
  return cfg;
}

bool KinUnitCfg::setKinCfg(const KinUnitConfig& cfg) {
  // Two passes on purpose: merging them would leave the first position units changed when a later
  // one is refused.
  for (std::uint32_t i = 0; i < KIN_UNIT_CONFIG_SIZE; ++i) {
    if (!ObjHelper::checkKinPosUnit(provider_new::node_tree::KIN_CFG_UNITS_POS, cfg[i], i, m_dia)) {
      return false;
    }
  }
  for (std::uint32_t i = 0; i < KIN_UNIT_CONFIG_SIZE; ++i) {
    m_posUnits[i].store(cfg[i], std::memory_order_relaxed);
  }
  setDirty();
  return true;
}

Unit KinUnitCfg::getPosUnit(unsigned index) const {
  // The index is unsigned, so a negative value converted by a caller becomes a large one and ends
  // here as well. UNIT_NONE is the answer for an invalid index.
  if (index >= KIN_UNIT_CONFIG_SIZE) {
    MOV_TRACE_ERR("Invalid kinematics position unit index %u given!", index);
    return UNIT_NONE;
  }
  return m_posUnits[index].load(std::memory_order_relaxed);
}

bool KinUnitCfg::setPosUnit(unsigned index, Unit unit) {
  if (index >= KIN_UNIT_CONFIG_SIZE) {
    MOV_TRACE_ERR("Invalid kinematics position unit index %u given!", index);
    return false;
  }
  if (!ObjHelper::checkKinPosUnit(provider_new::node_tree::KIN_CFG_UNITS_POS, unit, index, m_dia)) {
    return false;
  }
  m_posUnits[index].store(unit, std::memory_order_relaxed);
  setDirty();
  return true;
}

}  // namespace motion::core::cfg
