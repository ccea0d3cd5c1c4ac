// The registry of the motion system's configuration nodes below motion/cfg
// and motion/admin/cfg, in their fixed order.

#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "provider/nodes/cfg/node_cfg_dirty.h"
#include "provider/nodes/cfg/node_cfg_helper.h"
#include "provider/nodes/cfg/node_cfg_realtime_data.h"
#include "provider/nodes/cfg/sys/node_cfg_sys.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_all_safezones.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_belt_cs.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_belt_cs_set.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_ccs.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_ccs_set.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_function.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_internal.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_pcs.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_pcs_group.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_pcs_set.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_safezone.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data_group.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data_set.h"
#include "provider/nodes/cfg/templates/node_cfg_named_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_simple_array.h"
#include "provider/nodes/cfg/templates/node_cfg_flat_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_rt_inputs.h"
#include "provider/nodes/cfg/templates/node_cfg_simple.h"

namespace motion::core::provider_new {

namespace nt = node_tree;

namespace {

MetaDataInfo described(const char* text) {
  MetaDataInfo info;
  info.description = text;
  return info;
}

std::string wild(const char* address) { return std::string(address) + nt::WILDCARD; }

using SysItems = cfg::SysCfgFlatItems;
using SysEnum = cfg::SysCfgFlatItemsEnum;

template <typename T>
NodeCfgFlatSimple<T, SysItems, SysEnum>* sysItem(IProviderMgr* manager, SysEnum item, const char* description,
                                                 typename NodeCfgFlatSimple<T, SysItems, SysEnum>::AfterWrite after = {}) {
  using Base = cfg::FlatItemsTemplate<SysEnum, cfg::FLAT_ITEMS_SLOTS>;
  using Stored = std::conditional_t<std::is_same_v<T, unsigned int>, std::uint32_t, T>;
  return new NodeCfgFlatSimple<T, SysItems, SysEnum>(
      manager, [](const SysItems& items, SysEnum e) { return static_cast<T>(items.Base::template getItem<Stored>(e)); },
      [](SysItems& items, SysEnum e, T value) { return items.Base::template setItem<Stored>(e, static_cast<Stored>(value)); },
      item, described(description), std::move(after));
}

// A coordinate-system set kind's value nodes bound to its set node's
// per-field accessors.
template <typename SetNode>
void setValues(IProviderMgr* manager, const char* offset, const char* offsetUnits, const char* orientation,
               const char* orientationUnits, const char* aux, const char* auxUnits, const std::string& prefix) {
  using A3 = NodeCfgSimpleArray<double, cfg::ISysCfg, 3>;
  using A10 = NodeCfgSimpleArray<double, cfg::ISysCfg, 10>;
  manager->addNode(offset, new A3(manager, &SetNode::getOffsetXyz, &SetNode::setOffsetXyz,
                                  described((prefix + " offset").c_str())));
  manager->addNode(offsetUnits, new NodeCfgSysUnits<3>(manager, &SetNode::getOffsetXyzUnits,
                                                       &SetNode::setOffsetXyzUnits,
                                                       described((prefix + " offset units").c_str())));
  manager->addNode(orientation, new A3(manager, &SetNode::getRotationZyz, &SetNode::setRotationZyz,
                                       described((prefix + " orientation").c_str())));
  manager->addNode(orientationUnits, new NodeCfgSysUnits<3>(manager, &SetNode::getRotationZyzUnits,
                                                            &SetNode::setRotationZyzUnits,
                                                            described((prefix + " orientation units").c_str())));
  manager->addNode(aux, new A10(manager, &SetNode::getAddOffset, &SetNode::setAddOffset,
                                described((prefix + " auxiliary offset").c_str())));
  manager->addNode(auxUnits, new NodeCfgSysUnits<10>(manager, &SetNode::getAddOffsetUnits,
                                                     &SetNode::setAddOffsetUnits,
                                                     described((prefix + " auxiliary offset units").c_str())));
}

}  // namespace

void NodeCfgBase::addSysCfgNodes(IProviderMgr* manager) {
  using SL = NodeCfgSaveAndLoad;
  using TL = NodeCfgTaoLoadSave;
  // 1 to 11: the system configuration, save, load and administration.
  manager->addNode(nt::MOTION_CFG, new NodeCfgSys(manager));
  manager->addNode(nt::MOTION_CFG_SAVE_ALL,
                   new SL(manager, SL::SaveMotion, described("save data of the whole Ordix MOTION")));
  manager->addNode(nt::MOTION_CFG_LOAD_ALL,
                   new SL(manager, SL::LoadMotion, described("load data of the whole Ordix MOTION")));
  manager->addNode(nt::MOTION_CFG_SAVE,
                   new TL(manager, TL::SaveSystem, described("save data of the system configuration")));
  manager->addNode(nt::MOTION_CFG_LOAD,
                   new TL(manager, TL::LoadSystem, described("load data of the system configuration")));
  manager->addNode(nt::MOTION_ADMIN_CFG_SAVE,
                   new TL(manager, TL::SaveMotion, described("save data of the whole Ordix MOTION")));
  manager->addNode(nt::MOTION_ADMIN_CFG_LOAD,
                   new TL(manager, TL::LoadMotion, described("load data of the whole Ordix MOTION")));
  manager->addNode(wild(nt::MOTION_ADMIN_CFG_PERSISTENT), new NodeCfgMakePersistent(manager));
  manager->addNode(nt::MOTION_CFG_UNSAVED,
                   new NodeCfgDirty(manager, described("is global configuration unsaved?"), true));
  manager->addNode(nt::MOTION_CFG_RT_CFG,
                   new NodeCfgRealtimeData<ISystem>(manager));
  manager->addNode(nt::MOTION_CFG_UI_DATA,
                   new NodeCfgSimple<std::string, cfg::ISysCfg>(
                       manager, [](const cfg::ISysCfg& c) { return c.getUIData(); },
                       [](cfg::ISysCfg& c, std::string v) { return c.setUIData(v); }, described("system UI data")));

  // 12 to 21: product coordinate systems.
  manager->addNode(nt::CFG_PCS, new NodeCfgSysPcs(manager));
  manager->addNode(wild(nt::CFG_PCS_SETS), new NodeCfgSysPcsSet(manager));
  setValues<NodeCfgSysPcsSet>(manager, nt::CFG_PCS_OFFSET, nt::CFG_PCS_OFFSET_UNITS, nt::CFG_PCS_ORIENTATION,
                              nt::CFG_PCS_ORIENTATION_UNITS, nt::CFG_PCS_OFFSET_AUX, nt::CFG_PCS_OFFSET_AUX_UNITS,
                              "PCS");
  manager->addNode(nt::CFG_PCS_RELATIVE_PCS,
                   new NodeCfgNamedSimple<bool, bool, cfg::ISysCfg>(manager, &NodeCfgSysPcsSet::getRelative,
                                                                    &NodeCfgSysPcsSet::setRelative,
                                                                    described("PCS relative to another PCS")));
  manager->addNode(wild(nt::CFG_PCS_GROUPS), new NodeCfgSysPcsGroup(manager));

  // 22 to 29: belt coordinate systems; 30 to 37: camera coordinate systems.
  manager->addNode(nt::CFG_BELT_CS, new NodeCfgSysBeltCs(manager));
  manager->addNode(wild(nt::CFG_BELT_CS_SETS), new NodeCfgSysBeltCsSet(manager));
  setValues<NodeCfgSysBeltCsSet>(manager, nt::CFG_BELT_CS_OFFSET, nt::CFG_BELT_CS_OFFSET_UNITS,
                                 nt::CFG_BELT_CS_ORIENTATION, nt::CFG_BELT_CS_ORIENTATION_UNITS,
                                 nt::CFG_BELT_CS_OFFSET_AUX, nt::CFG_BELT_CS_OFFSET_AUX_UNITS, "BELT-CS");
  manager->addNode(nt::CFG_CCS, new NodeCfgSysCcs(manager));
  manager->addNode(wild(nt::CFG_CCS_SETS), new NodeCfgSysCcsSet(manager));
  setValues<NodeCfgSysCcsSet>(manager, nt::CFG_CCS_OFFSET, nt::CFG_CCS_OFFSET_UNITS, nt::CFG_CCS_ORIENTATION,
                              nt::CFG_CCS_ORIENTATION_UNITS, nt::CFG_CCS_OFFSET_AUX, nt::CFG_CCS_OFFSET_AUX_UNITS,
                              "ccs");

  // 38 to 49: safe areas, functions, real-time inputs, internal settings.
  // No node serves the per-field addresses of a zone.
  manager->addNode(nt::CFG_SAFE_AREAS, new NodeCfgSysAllSafeZones(manager));
  manager->addNode(wild(nt::CFG_SAFE_AREAS), new NodeCfgSysSafeZone(manager));
  manager->addNode(nt::CFG_FUNCTIONS, new NodeCfgSysFunction(manager));
  manager->addNode(nt::CFG_FUNCTIONS_IGNORE_AXISPROFILES,
                   sysItem<bool>(manager, SysEnum::IGNORE_AXIS_PROFILES, "should axis profiles ignored in booting?"));
  manager->addNode(nt::MOTION_CFG_RT_INPUTS, new NodeCfgRTInputs<cfg::ISysCfg, SysEnum>(manager));
  manager->addNode(nt::MOTION_CFG_RT_INPUTS_DOUBLE,
                   sysItem<unsigned int>(manager, SysEnum::RT_INPUTS_DOUBLE_SIZE,
                                         "array size for system real-time inputs of type double"));
  manager->addNode(nt::MOTION_CFG_RT_INPUTS_INT64,
                   sysItem<unsigned int>(manager, SysEnum::RT_INPUTS_INT64_SIZE,
                                         "array size for system real-time inputs of type int64"));
  manager->addNode(nt::CFG_INTERNAL, new NodeCfgSysInternal(manager));
  manager->addNode(nt::CFG_INTERNAL_SAVE,
                   sysItem<bool>(manager, SysEnum::SAVE_INTERNAL, "save the internal configuration?"));
  manager->addNode(nt::CFG_INTERNAL_USE_IVAJ, sysItem<bool>(manager, SysEnum::USE_IPO_IVAJ, "save the new ipo ivaj?"));
  manager->addNode(nt::CFG_INTERNAL_TIME_MEAS, sysItem<bool>(manager, SysEnum::TIME_MEASUREMENT,
                                                             "enable the time measurement?",
                                                             &NodeCfgHelper::resetAllTimers));
  manager->addNode(nt::CFG_INTERNAL_DRV_RESET_TIMEOUT,
                   sysItem<double>(manager, SysEnum::DRIVE_RESET_TIMEOUT, "set timeout for drive reset"));

  // 50 to 59: tool data.
  using TD = NodeCfgSysToolDataSet;
  manager->addNode(nt::CFG_TOOL_DATA, new NodeCfgSysToolData(manager));
  manager->addNode(wild(nt::CFG_TOOL_DATA_SETS), new TD(manager));
  manager->addNode(nt::CFG_TOOL_DATA_OFFSET, new NodeCfgSimpleArray<double, cfg::ISysCfg, 3>(
                                                 manager, &TD::getOffsetXyz, &TD::setOffsetXyz, described("Tool offset")));
  manager->addNode(nt::CFG_TOOL_DATA_OFFSET_UNITS,
                   new NodeCfgSysUnits<3>(manager, &TD::getOffsetXyzUnits, &TD::setOffsetXyzUnits,
                                          described("Tool offset units")));
  manager->addNode(nt::CFG_TOOL_DATA_ORIENTATION,
                   new NodeCfgSimpleArray<double, cfg::ISysCfg, 3>(manager, &TD::getRotationZyz, &TD::setRotationZyz,
                                                                   described("Tool orientation")));
  manager->addNode(nt::CFG_TOOL_DATA_ORIENTATION_UNITS,
                   new NodeCfgSysUnits<3>(manager, &TD::getRotationZyzUnits, &TD::setRotationZyzUnits,
                                          described("Tool orientation units")));
  manager->addNode(nt::CFG_TOOL_DATA_RADIUS, new NodeCfgSimpleArray<double, cfg::ISysCfg, 1>(
                                                 manager, &TD::getRadius, &TD::setRadius, described("Tool radius")));
  manager->addNode(nt::CFG_TOOL_DATA_RADIUS_UNIT, new NodeCfgSysUnits<1>(manager, &TD::getRadiusUnit,
                                                                          &TD::setRadiusUnit,
                                                                          described("Tool radius units")));
  manager->addNode(nt::CFG_TOOL_DATA_EDGE_ORIENTATION,
                   new NodeCfgNamedSimple<unsigned int, unsigned int, cfg::ISysCfg>(
                       manager, &TD::getToolDataEdgeOri, &TD::setToolDataEdgeOri, described("Tool edge orientation")));
  manager->addNode(wild(nt::CFG_TOOL_DATA_GROUPS), new NodeCfgSysToolDataGroup(manager));
}

}  // namespace motion::core::provider_new
