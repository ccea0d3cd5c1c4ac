/*
 * Lets clients choose which safe areas are checked for a kinematics and how severe a violation is.
 * The first node finds the run-time data through the address, takes the area's name from the last
 * segment and reads or sets one flag; the system configuration supplies the names that exist. The
 * second node exchanges a one-field table with the kinematics configuration, and its build and
 * extract steps are separate from reading and writing so that they can also be used alone.
 */
#pragma once
// The settings of the execution safe-area check of a kinematics: the error
// level a violation sets (0 light, 1 severe; an absent field means severe),
// per safe area whether it is checked, and the length by which the check
// changes the areas' sizes. The last two live in the kinematics' run-time
// data.

#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/i_system.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_section.h"
#include "provider/nodes/cfg/templates/node_cfg_common.h"
#include "safeAreasExecErrReaction_generated.h"

namespace motion::core::provider_new {

// Null means that the system, its configuration or the zones are not there. Both callers have to
// cope with that: browsing turns it into an empty list, and a write passes the pointer on as it
// is.
inline const cfg::ISafeZones* systemSafeZones() {
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  cfg::ISysCfg* sysCfg = system != nullptr ? system->getCfg() : nullptr;
  return sysCfg != nullptr ? sysCfg->getSafeZones() : nullptr;
}

// Derives directly from NodeCfgBase because its value is a bare bool and not a table. No flag is
// kept in the node; each request looks up the kinematics again.
class NodeCfgKinSafeAreasExecCheckEnable : public NodeCfgBase {
 public:
  explicit NodeCfgKinSafeAreasExecCheckEnable(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {}

  // The address is not looked at, so every kinematics lists the same names, those of the system's
  // safe zones.
  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    if (!fillPointers(callback, true)) return;
    const cfg::ISafeZones* zones = systemSafeZones();
    Variant names;
    // Without zones the answer is an empty list with DL_OK, not an error.
    names.setValue(zones != nullptr ? zones->getSafeZoneNames() : std::vector<std::string>{});
    callback(comm::datalayer::DL_OK, &names);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    data::IKinSafeAreaData* areas = nullptr;
    if (!getKinSafeAreaData(address, callback, areas)) return;
    std::string name;
    ProviderHelper::getLastSubNodeOfAddress(address, name);
    // The flag is atomic, so it is read with load and without a lock here. A name without a flag
    // reads as false with DL_OK, whereas writing to an unknown name can be refused.
    const std::atomic<bool>* flag = areas->getSafeCheckEnabledRef(name.c_str());
    Variant value;
    value.setValue(flag != nullptr && flag->load());
    callback(comm::datalayer::DL_OK, &value);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    data::IKinSafeAreaData* areas = nullptr;
    if (!getKinSafeAreaData(address, callback, areas)) return;
    bool enabled = false;
    // The type is checked before anything is changed, so refused data leaves the flag as it was.
    if (!unpackData(data, callback, enabled)) return;
    std::string name;
    ProviderHelper::getLastSubNodeOfAddress(address, name);
    if (!fillPointers(callback, true)) return;
    // A false result is reported as an unknown safe area, whatever the reason for it was.
    if (!areas->setSafeCheckEnabled(name, enabled, systemSafeZones())) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_OBJ_NOT_FOUND,
                                          "safe area %s not found", name.c_str());
      return;
    }
    Variant value;
    // The answer confirms the write and does not echo the flag: writing false is also answered
    // with true.
    value.setValue(true);
    callback(dl::DL_OK, &value);
  }

  // The safe-area data of the kinematics in the address; a failed look-up is answered.
  bool getKinSafeAreaData(const std::string& address, const ResponseCallback& callback,
                          data::IKinSafeAreaData*& areas) {
    areas = nullptr;
    const DlResult found = getObjectCfg(address, areas);
    if (static_cast<int32_t>(found) >= 0 && areas != nullptr) return true;
    // A negative result is passed on as it is. A look-up that succeeds but yields no object is
    // reported as DL_INVALID_HANDLE, so callers never go on with a null pointer.
    ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_HANDLE),
                                        MAIN_DIAG_KIN_CFG, DETAIL_DIAG_OBJ_NOT_FOUND, "Address %s may be invalid",
                                        address.c_str());
    return false;
  }

  // A written flag must be a bool8; anything else is answered.
  bool unpackData(const Variant* data, const ResponseCallback& callback, bool& value) {
    namespace dl = comm::datalayer;
    // Nothing is converted: an integer 1 is refused just like a text. Missing data gets the same
    // result code and differs only in the message.
    if (data == nullptr || data->getType() != dl::VariantType::BOOL8) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "%s",
                                          data == nullptr ? "no data provided, expected bool" : "type of data not bool");
      return false;
    }
    value = data->getBool8();
    return true;
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string last;
    ProviderHelper::getLastSubNodeOfAddress(address, last);
    // The last segment decides: "execution-check-enabled" itself is the collection, while anything
    // below it, such as "execution-check-enabled/zone1", is a single area.
    const bool collection = last == "execution-check-enabled";
    m_metaDataInfo.description =
        collection ? "enable or disable the available safe areas of the kinematics for the execution safe area "
                     "violation check"
                   : "enable or disable the safe area of the kinematics for the execution safe area violation check";
    // The metadata member is shared by all addresses of this node, so each field that differs has
    // to be set in both cases or it would keep the value of the previous request.
    m_metaDataInfo.nodeClass = collection ? 4 : 3;
    m_metaDataInfo.flags = collection ? 0 : 3;
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::BOOL8, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }
};

class NodeCfgKinSafeAreasExecErrReaction : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = motion::core::fbtypes::SafeAreasExecErrReactionSettings;

  explicit NodeCfgKinSafeAreasExecErrReaction(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IKinCfg>(providerMgr) {
    m_metaDataInfo =
        variableInfo(kinSectionInfo("configuration of the error reaction when violation of safe area is detected "
                                    "in execution of a kinematics",
                                    "safeAreasExecErrReaction.bfbs"));
  }

  // The read's input is not looked at; severe is answered as an empty table.
  DlResult readCfg(const std::string& address, Variant& value, const Variant*, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    flatbuffers::Offset<Table> table;
    // The null pointer stands for the request table, which buildFB ignores. On failure buildFB has
    // already answered, so the result is only returned.
    const DlResult built = buildFB(address, builder, cfg, nullptr, table, callback);
    if (static_cast<int32_t>(built) < 0) return built;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    // When verification fails, the client is sent DL_TYPE_MISMATCH while this method returns
    // DL_FAILED.
    return writeKinTable<Table>(data, callback,
                                "Invalid kinematics configuration safe areas execution error reaction write data",
                                comm::datalayer::DL_FAILED,
                                [&](const Table* table) { return extractFB(address, table, cfg, callback); });
  }

  DlResult buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder, const cfg::IKinCfg* cfg, const Table*,
                   flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    const cfg::KinSafeAreaExecErrorReaction reaction = cfg->getSafeAreaExecErrorReaction();
    // A stored value outside the two known ones is refused, so it never reaches the table.
    if (reaction != cfg::ERR_LIGHT && reaction != cfg::ERR_SEVERE) {
      return kinFail(callback, comm::datalayer::DL_INVALID_VALUE, "Invalid kinematics configuration request data");
    }
    motion::core::fbtypes::SafeAreasExecErrReactionSettingsBuilder table(builder);
    // The builder leaves out a field that equals its default unless told otherwise. Light (0) is
    // therefore written and severe (1) is dropped; a caller with its own builder can change that
    // through ForceDefaults.
    table.add_errReaction(static_cast<motion::core::fbtypes::KinSafeAreaExecErrorReaction>(reaction));
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  DlResult extractFB(const std::string&, const Table* table, cfg::IKinCfg* cfg, const ResponseCallback& callback) {
    // An empty table yields 1 here, passes the range check and stores severe. A value of 2 is
    // refused before the cast, and the configuration stays unchanged.
    const auto value = static_cast<std::int32_t>(table->errReaction());
    if (value < static_cast<std::int32_t>(cfg::ERR_LIGHT) || value > static_cast<std::int32_t>(cfg::ERR_SEVERE)) {
      return kinFail(callback, comm::datalayer::DL_INVALID_VALUE, "Invalid kinematics configuration request data");
    }
    cfg->setSafeAreaExecErrorReaction(static_cast<cfg::KinSafeAreaExecErrorReaction>(value));
    return comm::datalayer::DL_OK;
  }
};

}  // namespace motion::core::provider_new
