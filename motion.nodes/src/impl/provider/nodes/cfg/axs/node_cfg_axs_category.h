#pragma once
// motion/axs/*/cfg/properties/category and motion/axs/*/cfg/axisprofile:
// the two axis values whose change replaces or rebinds what a running
// motion system depends on, refused while it is "Running" unless the
// value stays the same.

#include <cstring>

#include "axsCfgCategory_generated.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/system/motion_sys.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_common.h"

namespace motion::core::provider_new {

inline constexpr std::uint32_t DETAIL_AXS_CATEGORY = 0x0C56024C;
inline constexpr std::uint32_t DETAIL_AXS_RUNNING = 0x0C560203;
inline constexpr std::uint32_t DETAIL_AXS_REFUSED = 0x0C570002;
inline constexpr std::uint32_t DETAIL_AXS_ADDRESS = 0x0C560201;
inline constexpr std::uint32_t DETAIL_AXS_INTERFACE = 0x0C560270;
inline constexpr const char* MOTION_STATE_RUNNING = "Running";

// The motion state, or an answer and false when there is none.
inline bool axsMotionState(IMotionSys* motionSys, const NodeBase::ResponseCallback& callback, std::string& state) {
  const char* text = motionSys != nullptr ? motionSys->getMotionState() : nullptr;
  if (text == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, MAIN_DIAG_INTERFACE,
                                        DETAIL_AXS_INTERFACE, "%s", "");
    return false;
  }
  state = text;
  return true;
}

// A refusal of the motion system: its own diagnosis when it has one, else
// the operation's text.
inline void relayMotionRefusal(IMotionSys* motionSys, const NodeBase::ResponseCallback& callback, const char* format,
                               const char* name) {
  const dia::IDia* diag = motionSys != nullptr ? motionSys->getDiagObj(nullptr) : nullptr;
  if (diag != nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_CONFIGURATION, diag->getMainDiagCode(),
                                        diag->getDetailedDiagCode(), "%s", diag->getDescription().c_str());
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_CONFIGURATION, MAIN_DIAG_AXS_CFG,
                                      DETAIL_AXS_REFUSED, format, name);
}

// The kernel's category of an axis object; UNDEFINED when it cannot tell.
inline cfg::AxsCategory axsCategoryOf(const IObjAxs* axis) {
  if (axis == nullptr) return cfg::UNDEFINED;
  const cfg::AxsCategory category = axis->getAxsCategory();
  return category <= cfg::MOVERAXS ? category : cfg::UNDEFINED;
}

class NodeCfgAxsCategory : public NodeCfgBase {
 public:
  using Table = motion::core::fbtypes::AxsCfgCategory;
  using CategoryOfAxis = motion::core::fbtypes::CategoryOfAxis;

  explicit NodeCfgAxsCategory(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
    m_metaDataInfo.description = "axis category";
    m_metaDataInfo.bfbsPath = "axsCfgCategory.bfbs";
    m_metaDataInfo.nodeClass = 3;
    m_metaDataInfo.flags = 3;
  }

  bool categoryInternalToFlatbuffer(cfg::AxsCategory category, CategoryOfAxis& out) {
    if (category < cfg::DRIVEAXS || category > cfg::MOVERAXS) return false;
    out = static_cast<CategoryOfAxis>(static_cast<std::int8_t>(category) - 1);
    return true;
  }

  cfg::AxsCategory categoryFlatbufferToInternal(CategoryOfAxis category, const ResponseCallback& callback) {
    const auto value = static_cast<std::uint8_t>(category);
    if (value <= 3) return static_cast<cfg::AxsCategory>(value + 1);
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_CONFIGURATION, MAIN_DIAG_AXS_CFG,
                                        DETAIL_AXS_REFUSED, "%s", "The given category is invalid");
    return cfg::UNDEFINED;
  }

  flatbuffers::Offset<Table> buildFB(flatbuffers::FlatBufferBuilder& builder, CategoryOfAxis category) {
    motion::core::fbtypes::AxsCfgCategoryBuilder table(builder);
    table.add_category(category);
    return table.Finish();
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    IObjAxs* axis = nullptr;
    const DlResult found = getObjectData(address, axis);
    if (static_cast<int32_t>(found) < 0 || axis == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_ADDRESS),
                                          MAIN_DIAG_AXS_CFG, DETAIL_DIAG_DEFAULT, "%s", "Axis object not found");
      return;
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    if (!fillPointers(callback, true)) return;
    CategoryOfAxis category = motion::core::fbtypes::CategoryOfAxis_DRIVEAXS;
    if (!categoryInternalToFlatbuffer(axsCategoryOf(axis), category)) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_CONFIGURATION, MAIN_DIAG_AXS_CFG,
                                          DETAIL_AXS_CATEGORY, "%s", "The given category is invalid");
      return;
    }
    builder.Finish(buildFB(builder, category));
    Variant value;
    setFlatbuffersValue(value, builder);
    callback(comm::datalayer::DL_OK, &value);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    if (data == nullptr || data->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
      axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid data type: String expected");
      return;
    }
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "check flatbuffer failed");
      return;
    }
    const cfg::AxsCategory category = categoryFlatbufferToInternal(table->category(), callback);
    if (category == cfg::UNDEFINED) return;
    const DlResult result = processAxsCategory(category, address, callback);
    if (static_cast<int32_t>(result) < 0) return;
    callback(result, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createTypeString(address, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

  DlResult processAxsCategory(cfg::AxsCategory category, const std::string& address,
                              const ResponseCallback& callback) {
    if (!fillPointers(callback, true)) return comm::datalayer::DL_FAILED;
    IObjAxs* axis = nullptr;
    std::string name;
    const DlResult found = getAxisObject(address, axis, &name);
    if (static_cast<int32_t>(found) < 0 || axis == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_ADDRESS),
                                          MAIN_DIAG_SYS_CFG, DETAIL_AXS_ADDRESS, "%s", "");
      return comm::datalayer::DL_FAILED;
    }
    if (category == cfg::UNDEFINED) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, MAIN_DIAG_AXS_CFG,
                                          DETAIL_AXS_CATEGORY, "%s", "Axis category is missed.");
      return comm::datalayer::DL_FAILED;
    }
    if (category == axsCategoryOf(axis)) return comm::datalayer::DL_OK;
    std::string state;
    if (!axsMotionState(m_motionSys, callback, state)) return comm::datalayer::DL_FAILED;
    if (state == MOTION_STATE_RUNNING) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, MAIN_DIAG_AXS_CFG,
                                          DETAIL_AXS_RUNNING, "%s", "Axis category cannot be set in running state");
      return comm::datalayer::DL_FAILED;
    }
    if (static_cast<std::int32_t>(m_motionSys->changeAxsCategory(name.c_str(), category)) < 0) {
      relayMotionRefusal(m_motionSys, callback, "Can not switch category: %s", name.c_str());
      return comm::datalayer::DL_FAILED;
    }
    return comm::datalayer::DL_OK;
  }
};

class NodeCfgAxsAxisProfile : public NodeCfgBase {
 public:
  explicit NodeCfgAxsAxisProfile(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
    m_metaDataInfo.description = "name of the axis profile this motion object is configured to be connected to";
    m_metaDataInfo.nodeClass = 3;
    m_metaDataInfo.flags = 3;
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    if (!fillPointers(callback, true)) return;
    cfg::IAxsCfg* cfg = nullptr;
    const DlResult found = getObjectCfg(address, cfg);
    if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_ADDRESS),
                                          MAIN_DIAG_AXS_CFG, DETAIL_DIAG_DEFAULT, "%s", "Object not found");
      return;
    }
    Variant value;
    value.setValue(cfg->getAxisProfileName());
    callback(comm::datalayer::DL_OK, &value);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    if (data == nullptr || data->getType() != comm::datalayer::VariantType::STRING) {
      axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid data type: String expected");
      return;
    }
    const char* text = data->getString();
    const DlResult result = processProfileName(text != nullptr ? text : "", address, callback);
    if (static_cast<int32_t>(result) < 0) return;
    callback(result, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::STRING, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

  DlResult processProfileName(const std::string& name, const std::string& address, const ResponseCallback& callback) {
    if (!fillPointers(callback, true)) return comm::datalayer::DL_FAILED;
    cfg::IAxsCfg* cfg = nullptr;
    const DlResult found = getObjectCfg(address, cfg);
    if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_ADDRESS),
                                          MAIN_DIAG_SYS_CFG, DETAIL_AXS_ADDRESS, "%s", "");
      return comm::datalayer::DL_FAILED;
    }
    if (std::strcmp(name.c_str(), cfg->getAxisProfileName().c_str()) != 0) {
      std::string state;
      if (!axsMotionState(m_motionSys, callback, state)) return comm::datalayer::DL_FAILED;
      if (state == MOTION_STATE_RUNNING) {
        ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, MAIN_DIAG_AXS_CFG,
                                            DETAIL_AXS_RUNNING, "%s", "Axisprofile cannot be set in running state");
        return comm::datalayer::DL_FAILED;
      }
    }
    cfg->setAxisProfileName(name);
    return comm::datalayer::DL_OK;
  }
};

}  // namespace motion::core::provider_new
