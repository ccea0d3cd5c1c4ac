// The global and browse state nodes below motion/state, the extension
// capability nodes, and the list helpers behind the browse nodes.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/data/override_data.h"
#include "motion/core/unit_helper.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_system.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/timing.h"
#include "provider/nodes/state/node_state_nodes.h"

namespace motion::core::provider_new {

namespace nt = node_tree;

namespace {

MetaDataInfo info(const char* description) {
  MetaDataInfo out;
  out.description = description;
  out.nodeClass = 3;
  out.flags = 1;
  return out;
}

template <typename T, typename Src, typename Getter>
void simple(IProviderMgr* mgr, const char* address, Getter getter, const char* description) {
  mgr->addNode(address, new NodeStateSimple<T, Src>(mgr, typename NodeStateSimple<T, Src>::Getter(getter),
                                                    info(description)));
}

void timingNodes(IProviderMgr* mgr, const char* max, const char* avg, const char* scale, const char* values,
                 const char* what) {
  const std::string w = what;
  mgr->addNode(max, new NodeStateSimple<const std::uint64_t, const ITiming>(
                        mgr, [](const ITiming& t) { return t.getMaxTimeUs(); },
                        info(("maximum elapsed " + w + " execution time").c_str())));
  mgr->addNode(avg, new NodeStateSimple<const double, const ITiming>(
                        mgr, [](const ITiming& t) { return t.getAverageTimeUs(); },
                        info(("average elapsed " + w + " execution time").c_str())));
  mgr->addNode(scale, new NodeStateSimple<const std::uint64_t, const ITiming>(
                          mgr, [](const ITiming& t) { return t.getHistogramScaleUs(); },
                          info(("scaling of " + w + " execution time histogram").c_str())));
  mgr->addNode(values, new NodeStateSimple<std::vector<std::uint64_t>, const ITiming>(
                           mgr,
                           [](const ITiming& t) {
                             const TimingHistogram h = t.getHistogramValues();
                             return std::vector<std::uint64_t>(h.begin(), h.end());
                           },
                           info(("values of " + w + " execution time histogram").c_str())));
}

}  // namespace

void NodeStateBase::addGlobalNodes(IProviderMgr* mgr) {
  timingNodes(mgr, nt::MOTION_STATE_DIAG_EXEC_TIME_MAX, nt::MOTION_STATE_DIAG_EXEC_TIME_AVG,
              nt::MOTION_STATE_DIAG_EXEC_TIME_HISTOGRAM_SCALE, nt::MOTION_STATE_DIAG_EXEC_TIME_HISTOGRAM_VALUES,
              "value generation");
  timingNodes(mgr, nt::MOTION_STATE_DIAG_DETERMINE_STATE_TIME_MAX, nt::MOTION_STATE_DIAG_DETERMINE_STATE_TIME_AVG,
              nt::MOTION_STATE_DIAG_DETERMINE_STATE_TIME_HISTOGRAM_SCALE,
              nt::MOTION_STATE_DIAG_DETERMINE_STATE_TIME_HISTOGRAM_VALUES, "determine state");
  simple<const bool, const cfg::IBootMgr>(mgr, nt::MOTION_STATE_INIT_FINISHED,
                                    [](const cfg::IBootMgr& b) { return b.getMotionInitFinished(); },
                                    "is the motion initialization finished?");
  mgr->addNode(nt::MOTION_STATE_OPSTATE, new NodeStateMotionStateMachine(mgr));
  mgr->addNode(nt::MOTION_STATE_VERSION,
               new NodeStateVerySimple<const std::string>(
                   mgr, [] { return ExtDepMgr::getInstance()->getVersionString(); }, info("motion core version")));
  mgr->addNode(nt::MOTION_STATE_COMPONENTS, new NodeStateCompVersions(mgr));
  mgr->addNode(nt::MOTION_STATE_RT_AVAILABLE,
               new NodeStateRtAvailData<ISystem>(mgr, info("available data for realtime configuration")));
  mgr->addNode(nt::MOTION_STATE_DATA_ITEMS, new NodeStateDataProviders(mgr));
  mgr->addNode(nt::MOTION_STATE_DIAG_INFO, new NodeStateDiagInfo(mgr));
  mgr->addNode(nt::MOTION_STATE_BOOT_STATE, new NodeStateBootState(mgr));
  mgr->addNode(nt::MOTION_STATE_BOOT_TIMES, new NodeStateBootTimes(mgr));
  using D = const dia::IDia;
  simple<const std::uint32_t, D>(mgr, nt::MOTION_STATE_DIAG_INFO_DIAG_MAIN_CODE,
                                 [](D& d) { return d.getMainDiagCode(); }, "main diagnosis code");
  simple<const std::uint32_t, D>(mgr, nt::MOTION_STATE_DIAG_INFO_DIAG_DETAIL_CODE,
                                 [](D& d) { return d.getDetailedDiagCodeWithMask(); }, "detailed diagnosis code");
  simple<const std::string, D>(mgr, nt::MOTION_STATE_DIAG_INFO_OBJ_NAME, [](D& d) { return d.getObjName(); },
                               "object name");
  simple<const std::string, D>(mgr, nt::MOTION_STATE_DIAG_INFO_OBJ_URI, [](D& d) { return d.getObjUri(); },
                               "object URI");
  simple<const std::string, D>(mgr, nt::MOTION_STATE_DIAG_INFO_CMD_SRC, [](D& d) { return d.getCmdSrcString(); },
                               "command source string");
  simple<const std::string, D>(mgr, nt::MOTION_STATE_DIAG_INFO_DIAG_DESCR, [](D& d) { return d.getDescription(); },
                               "diagnosis description");
  simple<const std::uint32_t, D>(mgr, nt::MOTION_STATE_DIAG_INFO_FIRST_DIAG_MAIN_CODE,
                                 [](D& d) { return d.getFirstErrorMainDiagCode(); }, "first error, main diagnosis code");
  simple<const std::uint32_t, D>(mgr, nt::MOTION_STATE_DIAG_INFO_FIRST_DIAG_DETAIL_CODE,
                                 [](D& d) { return d.getFirstErrorDetailedDiagCodeWithMask(); },
                                 "first error, detailed diagnosis code");
  simple<const std::string, D>(mgr, nt::MOTION_STATE_DIAG_INFO_FIRST_CMD_SRC,
                               [](D& d) { return d.getFirstErrorCmdSrcString(); }, "first error, command source string");
  simple<const std::string, D>(mgr, nt::MOTION_STATE_DIAG_INFO_FIRST_DIAG_DESCR,
                               [](D& d) { return d.getFirstErrorDescription(); }, "first error, diagnosis description");
  simple<std::vector<std::string>, const MotionSysIfT>(
      mgr, nt::MOTION_STATE_EXEC_SEQUENCE,
      [](const MotionSysIfT& t) {
        // Extensions replace words of the live table at run time: the copy
        // is taken word by word with the loads those stores pair with.
        MotionSysIfT copy{};
        for (std::size_t i = 0; i < sizeof copy.words / sizeof copy.words[0]; ++i) {
          copy.words[i] = std::atomic_ref<void* const>(t.words[i]).load(std::memory_order_acquire);
        }
        return NodeStateHelper::getExecutionSequence(copy);
      },
      "execution sequence of the motion objects");
  mgr->addNode(nt::MOTION_STATE_JNT_TRAFO, new NodeStateJntTrafoData(mgr, true));
  mgr->addNode(std::string(nt::MOTION_STATE_JNT_TRAFO) + nt::WILDCARD, new NodeStateJntTrafoData(mgr, false));
  mgr->addNode(nt::MOTION_STATE_FILTER, new NodeStateFilterData(mgr, true));
  mgr->addNode(std::string(nt::MOTION_STATE_FILTER) + nt::WILDCARD, new NodeStateFilterData(mgr, false));
  mgr->addNode(nt::MOTION_STATE_UNITS, new NodeStateAllUnits(mgr));
  addSystemCapabilityNodes(mgr, {nt::MOTION_STATE_CAPA_MAX_AXES, nt::MOTION_STATE_CAPA_MAX_KIN,
                                 nt::MOTION_STATE_CAPA_AXES_COORDINATED, nt::MOTION_STATE_CAPA_MAX_AXISPROFILES});
}

void NodeStateBase::addBrowseNodes(IProviderMgr* mgr) {
  auto browse = [mgr](const char* address, auto getList, const char* description, auto* tag) {
    using Src = std::remove_pointer_t<decltype(tag)>;
    mgr->addNode(address, new NodeStateBrowseNode<Src>(mgr, getList, info(description)));
  };
  browse(nt::MOTION_STATE_BROWSE_AXS, &NodeStateHelper::browseAxes, "list of all axes", static_cast<ISystem*>(nullptr));
  browse(nt::MOTION_STATE_BROWSE_KIN, &NodeStateHelper::browseKinematics, "list of all kinematics",
         static_cast<ISystem*>(nullptr));
  browse(nt::MOTION_STATE_BROWSE_SAFE_AREAS, &NodeStateHelper::browseSafeAreas, "list of all safe areas",
         static_cast<cfg::ISysCfg*>(nullptr));
  browse(nt::MOTION_STATE_BROWSE_PCS_SETS, &NodeStateHelper::browsePCSSets, "list of all PCS sets",
         static_cast<cfg::ISysCfg*>(nullptr));
  browse(nt::MOTION_STATE_BROWSE_PCS_GROUPS, &NodeStateHelper::browsePCSGroups, "list of all PCS groups",
         static_cast<cfg::ISysCfg*>(nullptr));
  browse(nt::MOTION_STATE_BROWSE_DATA_ITEMS, &NodeStateHelper::browseDataItems, "list of all available data items",
         static_cast<ISystem*>(nullptr));
  browse(nt::KIN_STATE_BROWSE_KIN_AXS, [](cfg::IKinCfg& c) { return c.getKinAxsNames(); },
         "list of all configured kinematics axes", static_cast<cfg::IKinCfg*>(nullptr));
  browse(nt::KIN_STATE_BROWSE_KIN_MCS_SETS, &NodeStateHelper::browseMCS, "list of all configured MCS sets",
         static_cast<cfg::IKinCfg*>(nullptr));
}

void NodeStateBase::addGenericSystemCapabilityNodes(IProviderMgr* mgr) {
  addExtensionCapabilityNodes(mgr, 0, nt::MOTION_STATE_CAPA);
}
void NodeStateBase::addGenericAxisCapabilityNodes(IProviderMgr* mgr) {
  addExtensionCapabilityNodes(mgr, 1, nt::AXS_STATE_CAPA);
}
void NodeStateBase::addGenericKinCapabilityNodes(IProviderMgr* mgr) {
  addExtensionCapabilityNodes(mgr, 2, nt::KIN_STATE_CAPA);
}

// ---- list helpers -------------------------------------------------------------

std::vector<std::string> NodeStateHelper::getExecutionSequence(MotionSysIfT table) {
  // The result is not looked at: a failing call leaves the list empty.
  std::vector<std::string> list;
  using Fn = MotionResult (*)(void*, std::vector<std::string>&);
  if (auto fn = reinterpret_cast<Fn>(table.words[56])) fn(table.words[0], list);
  return list;
}

namespace {
std::vector<std::string> objectNames(ISystem& system, ObjectType type) {
  std::vector<std::string> names;
  if (auto* manager = system.getObjectManager()) manager->getMotionObjectNames(names, type);
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

std::vector<std::string> NodeStateHelper::browseAxes(ISystem& system) { return objectNames(system, ObjectType::Axis); }

std::vector<std::string> NodeStateHelper::browseKinematics(ISystem& system) {
  return objectNames(system, ObjectType::Kinematics);
}

std::vector<std::string> NodeStateHelper::browseSafeAreas(cfg::ISysCfg& cfg) {
  const cfg::ISafeZones* zones = cfg.getSafeZones();
  return zones != nullptr ? zones->getSafeZoneNames() : std::vector<std::string>{};
}

std::vector<std::string> NodeStateHelper::browsePCSSets(cfg::ISysCfg& cfg) {
  const cfg::IPcs* pcs = cfg.getPcsInterface();
  return pcs != nullptr ? pcs->getPCSSetNames() : std::vector<std::string>{};
}

std::vector<std::string> NodeStateHelper::browsePCSGroups(cfg::ISysCfg& cfg) {
  const cfg::IPcs* pcs = cfg.getPcsInterface();
  return pcs != nullptr ? pcs->getPCSGroupNames() : std::vector<std::string>{};
}

std::vector<std::string> NodeStateHelper::browseDataItems(ISystem& system) {
  data_mgr::IDataProviderMgr* providers = system.getDataProviderMgr();
  return providers != nullptr ? providers->browse(".*") : std::vector<std::string>{};
}

std::vector<std::string> NodeStateHelper::browseMCS(cfg::IKinCfg& cfg) {
  const cfg::IMcs* mcs = cfg.getMcsInterface();
  return mcs != nullptr ? mcs->getJntTrafoSetNames() : std::vector<std::string>{};
}

BeltSyncCombineState NodeStateHelper::getCombinedKinBeltSyncState(data::IKinData& kin) {
  const data::BeltSyncData belt = kin.getBeltSyncDataRef();
  return {static_cast<std::uint32_t>(belt.state), static_cast<std::uint32_t>(belt.errorState)};
}

const char* NodeStateHelper::beltSyncCombineStateToString(const BeltSyncCombineState& state) {
  static const char* const errors[] = {"", "ERR_DESYNC", "ERR_RETRACT", "ERR_RETRACT_AND_DESYNC_SIM",
                                       "ERR_DESYNCHRONIZED"};
  static const char* const states[] = {"DESYNCHRONIZED", "WAIT_FOR_START_PLANE_PASSED", "SYNCHRONIZING",
                                       "SYNCHRONIZED",   "DESYNCHRONIZING",             "DECOUPLING",
                                       "DECOUPLED",      "RESYNC_FROM_DECOUPLED",       "RESYNC_FROM_DECOUPLING"};
  if (state.errState != 0) return state.errState < 5 ? errors[state.errState] : "";
  return state.execState < 9 ? states[state.execState] : "";
}

double NodeStateHelper::getEffectiveOverrideAxs(const data::IAxsData& axs) {
  return axs.getVelOverrideData().getActiveOverrideValue();
}
double NodeStateHelper::getEffectiveOverrideKin(const data::IKinData& kin) {
  return kin.getVelOverrideData().getActiveOverrideValue();
}
double NodeStateHelper::getEffectiveAccOverrideAxs(const data::IAxsData& axs) {
  return axs.getAccOverrideData().getActiveOverrideValue();
}
double NodeStateHelper::getEffectiveAccOverrideKin(const data::IKinData& kin) {
  return kin.getAccOverrideData().getActiveOverrideValue();
}

std::vector<std::string> NodeStateHelper::getOverrideStopConditionsAxs(const data::IAxsData&) { return {}; }

std::vector<std::string> NodeStateHelper::getOverrideStopConditionsKin(const data::IKinData& kin) {
  std::vector<std::string> names;
  const auto& record = kin.getVelOverrideData();
  if (record.getInternalStopCondition(data::KIN_ABORT)) names.emplace_back("KIN_ABORT");
  if (record.getInternalStopCondition(data::BELT_SYNC_WAIT_FOR_START)) {
    names.emplace_back("BELT_SYNC_WAIT_FOR_START");
  }
  return names;
}

namespace {
// Copies the last violated safe-zone name out of a buffer of `size`
// bytes: at most size - 1 bytes, never read past the buffer.
std::string safeZoneName(const char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return {};
  const void* end = std::memchr(buffer, 0, size);
  const std::size_t length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer) : size - 1;
  return std::string(buffer, std::min(length, size - 1));
}

// The name out of the kinematics' safe-area record; empty without a
// consistent copy.
std::string lastViolatedSafeZoneName(const data::IKinSafeAreaData* area, bool exec) {
  if (area == nullptr) return {};
  // The kernel copies at most 63 characters and a terminator into the
  // buffer it is given; the text is taken no further than the buffer.
  char buffer[64] = {};
  const bool copied = exec ? area->getLastSafeZoneViolationExecName(buffer) : area->getLastSafeZoneViolationName(buffer);
  return copied ? safeZoneName(buffer, sizeof buffer) : std::string();
}
}  // namespace

std::string NodeStateHelper::getLastViolatedSafeZoneName(data::IKinData& kin) {
  return lastViolatedSafeZoneName(kin.getKinSafeAreaData(), false);
}

std::string NodeStateHelper::getLastViolatedSafeZoneNameExec(data::IKinData& kin) {
  return lastViolatedSafeZoneName(kin.getKinSafeAreaData(), true);
}

bool NodeStateHelper::getBeltValueUserUnit(const std::string& address, UnitValueType, Unit& unit,
                                           UnitObjType& objType) {
  IObj* object = nullptr;
  ObjectType type = ObjectType::Undefined;
  if (static_cast<int32_t>(NodeBase::getObjectFromAddress(address, object, nullptr, &type)) < 0 || object == nullptr ||
      type != ObjectType::Axis) {
    return false;
  }
  IObjAxs* axs = object->toIObjAxs();
  cfg::IAxsCfg* cfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
  cfg::IAxsBeltCfg* belt = cfg != nullptr ? cfg->getAxsBeltCfg() : nullptr;
  if (belt == nullptr) return false;
  unit = belt->getLinUnitPartOfBeltConversionFactor();
  objType = UNIT_OBJ_LINEAR;
  return true;
}

bool NodeStateHelper::scaleBeltValueToUserUnits(const std::string& address, UnitValueType type, double& value,
                                                bool unitFromAddress, const NodeBase::ResponseCallback& callback) {
  Unit unit{};
  UnitObjType objType{};
  auto fail = [&](const char* format, const std::string& what) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_ADDRESS, MAIN_DIAG_AXS_CFG,
                                        DETAIL_DIAG_DEFAULT, format, what.c_str());
    return false;
  };
  if (!getBeltValueUserUnit(address, type, unit, objType)) return fail("Axis with address %s does not exist", address);
  if (unitFromAddress) {
    std::string last;
    ProviderHelper::getLastSubNodeOfAddress(address, last);
    if (!UnitHelper::uriStringToEnum(last.c_str(), unit)) return fail("unsupported unit %s in address", last);
    if (!UnitHelper::validateUnit(UNIT_OBJ_LINEAR, UnitValueType::POSITION, unit)) {
      return fail("invalid unit %s in address (required linear position unit)", last);
    }
  }
  UnitHelper::convertFromSI(unit, value);
  return true;
}


}  // namespace motion::core::provider_new
