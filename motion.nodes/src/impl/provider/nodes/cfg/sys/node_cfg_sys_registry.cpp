// The registry of the motion system's configuration nodes below motion/cfg
// and motion/admin/cfg, in their fixed order.

#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "provider/nodes/cfg/node_cfg_dirty.h"
#include "provider/nodes/cfg/node_cfg_helper.h"
#include "provider/nodes/cfg/node_cfg_realtime_data.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_placeholder.h"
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

// The placeholders, with the node class and operations of the nodes that
// will serve them: 3 Variable, 5 Resource, 7 Folder; flags 3 read and
// write, 11 also delete, 0 none.
void placeholder(IProviderMgr* manager, const std::string& address, const char* description, const char* bfbs = "",
                 std::int8_t nodeClass = 3, std::uint32_t flags = 3) {
  manager->addNode(address, new NodeCfgSysPlaceholder(manager, description, bfbs, nodeClass, flags));
}

// A coordinate-system or tool-data set kind's value nodes bound to the
// set functions of the system configuration nodes.
void setValues(IProviderMgr* manager, const char* offset, const char* offsetUnits, const char* orientation,
               const char* orientationUnits, const char* third, const char* thirdUnits, const char* prefix,
               const char* thirdName) {
  const std::string p = prefix;
  placeholder(manager, offset, (p + " offset").c_str());
  placeholder(manager, offsetUnits, (p + " offset units").c_str());
  placeholder(manager, orientation, (p + " orientation").c_str());
  placeholder(manager, orientationUnits, (p + " orientation units").c_str());
  placeholder(manager, third, (p + " " + thirdName).c_str());
  placeholder(manager, thirdUnits, (p + " " + thirdName + " units").c_str());
}

}  // namespace

void NodeCfgBase::addSysCfgNodes(IProviderMgr* manager) {
  using SL = NodeCfgSaveAndLoad;
  using TL = NodeCfgTaoLoadSave;
  // 1 to 11: the system configuration, save, load and administration.
  placeholder(manager, nt::MOTION_CFG, "system configuration", "sysCfg.bfbs", 3, 3);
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
                   new NodeCfgRealtimeData<ISystem>(manager, described("configuration of realtime data")));
  manager->addNode(nt::MOTION_CFG_UI_DATA,
                   new NodeCfgSimple<std::string, cfg::ISysCfg>(
                       manager, [](const cfg::ISysCfg& c) { return c.getUIData(); },
                       [](cfg::ISysCfg& c, std::string v) { return c.setUIData(v); }, described("system UI data")));

  // 12 to 21: product coordinate systems.
  placeholder(manager, nt::CFG_PCS,
              "complete configuration of kinematics product coordinate system (PCS) sets and group",
              "sysCfgPcsAll.bfbs", 7, 0);
  placeholder(manager, wild(nt::CFG_PCS_SETS), "configuration of product coordinate system (PCS) set",
              "sysCfgPcsSet.bfbs", 5, 11);
  setValues(manager, nt::CFG_PCS_OFFSET, nt::CFG_PCS_OFFSET_UNITS, nt::CFG_PCS_ORIENTATION,
            nt::CFG_PCS_ORIENTATION_UNITS, nt::CFG_PCS_OFFSET_AUX, nt::CFG_PCS_OFFSET_AUX_UNITS, "PCS",
            "auxiliary offset");
  placeholder(manager, nt::CFG_PCS_RELATIVE_PCS, "PCS relative to another PCS");
  placeholder(manager, wild(nt::CFG_PCS_GROUPS), "Product coordinate system (PCS) group", "sysCfgPcsGroup.bfbs", 5,
              11);

  // 22 to 29: belt coordinate systems; 30 to 37: camera coordinate systems.
  placeholder(manager, nt::CFG_BELT_CS, "complete configuration of belt sets", "sysCfgBeltCsAll.bfbs", 7, 0);
  placeholder(manager, wild(nt::CFG_BELT_CS_SETS), "configuration of belt coordinate system (BeltCS) set",
              "sysCfgBeltCsSet.bfbs", 5, 11);
  setValues(manager, nt::CFG_BELT_CS_OFFSET, nt::CFG_BELT_CS_OFFSET_UNITS, nt::CFG_BELT_CS_ORIENTATION,
            nt::CFG_BELT_CS_ORIENTATION_UNITS, nt::CFG_BELT_CS_OFFSET_AUX, nt::CFG_BELT_CS_OFFSET_AUX_UNITS,
            "BELT-CS", "auxiliary offset");
  placeholder(manager, nt::CFG_CCS, "complete configuration of ccs sets", "sysCfgCcsAll.bfbs", 7, 0);
  placeholder(manager, wild(nt::CFG_CCS_SETS), "configuration of camera coordinate system set", "sysCfgCcsSet.bfbs",
              5, 11);
  setValues(manager, nt::CFG_CCS_OFFSET, nt::CFG_CCS_OFFSET_UNITS, nt::CFG_CCS_ORIENTATION,
            nt::CFG_CCS_ORIENTATION_UNITS, nt::CFG_CCS_OFFSET_AUX, nt::CFG_CCS_OFFSET_AUX_UNITS, "ccs",
            "auxiliary offset");

  // 38 to 49: safe areas, functions, real-time inputs, internal settings.
  placeholder(manager, nt::CFG_SAFE_AREAS, "complete configuration of kinematics safe zones and work areas",
              "sysCfgSafeAreaAll.bfbs", 3, 7);
  placeholder(manager, wild(nt::CFG_SAFE_AREAS), "configuration of a kinematics safe zone or work area",
              "sysCfgSafeArea.bfbs", 5, 11);
  placeholder(manager, nt::CFG_FUNCTIONS, "system function config", "sysCfgFunction.bfbs", 3, 3);
  manager->addNode(nt::CFG_FUNCTIONS_IGNORE_AXISPROFILES,
                   sysItem<bool>(manager, SysEnum::IGNORE_AXIS_PROFILES, "should axis profiles ignored in booting?"));
  manager->addNode(nt::MOTION_CFG_RT_INPUTS, new NodeCfgRTInputs<cfg::ISysCfg, SysEnum>(manager));
  manager->addNode(nt::MOTION_CFG_RT_INPUTS_DOUBLE,
                   sysItem<unsigned int>(manager, SysEnum::RT_INPUTS_DOUBLE_SIZE,
                                         "array size for system real-time inputs of type double"));
  manager->addNode(nt::MOTION_CFG_RT_INPUTS_INT64,
                   sysItem<unsigned int>(manager, SysEnum::RT_INPUTS_INT64_SIZE,
                                         "array size for system real-time inputs of type int64"));
  placeholder(manager, nt::CFG_INTERNAL, "internal system config", "sysCfgInternal.bfbs", 3, 3);
  manager->addNode(nt::CFG_INTERNAL_SAVE,
                   sysItem<bool>(manager, SysEnum::SAVE_INTERNAL, "save the internal configuration?"));
  manager->addNode(nt::CFG_INTERNAL_USE_IVAJ, sysItem<bool>(manager, SysEnum::USE_IPO_IVAJ, "save the new ipo ivaj?"));
  manager->addNode(nt::CFG_INTERNAL_TIME_MEAS, sysItem<bool>(manager, SysEnum::TIME_MEASUREMENT,
                                                             "enable the time measurement?",
                                                             &NodeCfgHelper::resetAllTimers));
  manager->addNode(nt::CFG_INTERNAL_DRV_RESET_TIMEOUT,
                   sysItem<double>(manager, SysEnum::DRIVE_RESET_TIMEOUT, "set timeout for drive reset"));

  // 50 to 59: tool data.
  placeholder(manager, nt::CFG_TOOL_DATA,
              "complete configuration of kinematics product tool data sets and group", "sysCfgToolDataAll.bfbs", 7, 0);
  placeholder(manager, wild(nt::CFG_TOOL_DATA_SETS), "configuration of tool data set", "sysCfgToolDataSet.bfbs", 5,
              11);
  placeholder(manager, nt::CFG_TOOL_DATA_OFFSET, "Tool offset");
  placeholder(manager, nt::CFG_TOOL_DATA_OFFSET_UNITS, "Tool offset units");
  placeholder(manager, nt::CFG_TOOL_DATA_ORIENTATION, "Tool orientation");
  placeholder(manager, nt::CFG_TOOL_DATA_ORIENTATION_UNITS, "Tool orientation units");
  placeholder(manager, nt::CFG_TOOL_DATA_RADIUS, "Tool radius");
  placeholder(manager, nt::CFG_TOOL_DATA_RADIUS_UNIT, "Tool radius units");
  placeholder(manager, nt::CFG_TOOL_DATA_EDGE_ORIENTATION, "Tool edge orientation");
  placeholder(manager, wild(nt::CFG_TOOL_DATA_GROUPS), "Tool data correction group", "sysCfgToolDataGroup.bfbs", 5,
              11);
}

}  // namespace motion::core::provider_new
