#pragma once
// motion/axs/*/cfg/dev-err-reaction and its e-stop settings: the e-stop
// type per device error class, and the whole reaction table composed of
// the user e-stop limits, the e-stop settings and the reaction to a device
// that does not follow.

#include "axsCfgDeviceErrorReaction_generated.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_common.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_dev_not_following.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_user_estop_limits.h"

namespace motion::core::provider_new {

// The name the e-stop settings print for a device error class.
inline const char* estopClassName(cfg::DeviceErrType type) {
  switch (type) {
    case cfg::NO_DEVICE_ERR_INFO: return "NO_DEVICE_ERR_INFO";
    case cfg::NO_ERR: return "NO_ERR";
    case cfg::DEVICE_LIGHT_ERR: return "DEVICE_LIGHT_ERR";
    case cfg::DEVICE_FIELDBUS_ERR: return "DEVICE_FIELDBUS_ERR";
    case cfg::DEVICE_CRITICAL_ERR: return "DEVICE_CRITICAL_ERR";
    case cfg::DEVICE_FATAL_ERR: return "DEVICE_FATAL_ERR";
    default: return "DEVICE_NOT_DEFINED_ERR";
  }
}

class NodeCfgEstopSettings : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgEstopSettings;

  explicit NodeCfgEstopSettings(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string&, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid axis E-Stop type setting request data.");
      }
    }
    if (cfg->getErrHandleCfg() == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    builder.Finish(requested == nullptr ? buildFB(builder, cfg) : build(builder, cfg, requested));
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string&, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid axis E-Stop type settings data.");
    }
    return extractFB(table, cfg, callback);
  }

  flatbuffers::Offset<Table> buildFB(flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg) {
    return build(builder, cfg, nullptr);
  }

  // Fields holding -1 and absent fields are skipped; each other one is set
  // on its own, and the first refusal in field order answers.
  DlResult extractFB(const Table* table, cfg::IAxsCfg* cfg, const ResponseCallback& callback) {
    cfg::IAxsErrHandleCfg* err = cfg->getErrHandleCfg();
    const cfg::DeviceErrType* refused = nullptr;
    for (const Field& field : FIELDS) {
      if (!hasField(table, field.slot)) continue;
      const std::int8_t value = (table->*field.get)();
      if (value == -1) continue;
      const bool ok = err != nullptr &&
                      err->setEstopType(field.type, static_cast<cfg::AxsEstopType>(static_cast<std::int32_t>(value)));
      if (!ok && refused == nullptr) refused = &field.type;
    }
    if (refused != nullptr) {
      return axsFail(callback, comm::datalayer::DL_INVALID_CONFIGURATION,
                     "Invalid E-Stop type setttings on DevErrType of %s.", estopClassName(*refused));
    }
    return comm::datalayer::DL_OK;
  }

 private:
  struct Field {
    flatbuffers::voffset_t slot;
    cfg::DeviceErrType type;
    std::int8_t (Table::*get)() const;
    void (motion::core::fbtypes::AxsCfgEstopSettingsBuilder::*add)(std::int8_t);
  };
  // In field order 0 to 5.
  static constexpr Field FIELDS[] = {
      {Table::VT_NOERR, cfg::NO_ERR, &Table::noErr, &motion::core::fbtypes::AxsCfgEstopSettingsBuilder::add_noErr},
      {Table::VT_NODEVICEERRINFO, cfg::NO_DEVICE_ERR_INFO, &Table::noDeviceErrInfo,
       &motion::core::fbtypes::AxsCfgEstopSettingsBuilder::add_noDeviceErrInfo},
      {Table::VT_DEVICELIGHTERR, cfg::DEVICE_LIGHT_ERR, &Table::deviceLightErr,
       &motion::core::fbtypes::AxsCfgEstopSettingsBuilder::add_deviceLightErr},
      {Table::VT_DEVICEFIELDBUSERR, cfg::DEVICE_FIELDBUS_ERR, &Table::deviceFieldbusErr,
       &motion::core::fbtypes::AxsCfgEstopSettingsBuilder::add_deviceFieldbusErr},
      {Table::VT_DEVICECRITICALERR, cfg::DEVICE_CRITICAL_ERR, &Table::deviceCriticalErr,
       &motion::core::fbtypes::AxsCfgEstopSettingsBuilder::add_deviceCriticalErr},
      {Table::VT_DEVICEFATALERR, cfg::DEVICE_FATAL_ERR, &Table::deviceFatalErr,
       &motion::core::fbtypes::AxsCfgEstopSettingsBuilder::add_deviceFatalErr},
  };

  // Added from field 5 down to 0; a request selects fields by presence.
  static flatbuffers::Offset<Table> build(flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                                          const Table* request) {
    const cfg::IAxsErrHandleCfg* err = cfg->getErrHandleCfg();
    motion::core::fbtypes::AxsCfgEstopSettingsBuilder table(builder);
    for (int i = 5; i >= 0 && err != nullptr; --i) {
      const Field& field = FIELDS[i];
      if (request != nullptr && !hasField(request, field.slot)) continue;
      (table.*field.add)(static_cast<std::int8_t>(err->getEstopType(field.type)));
    }
    return table.Finish();
  }

  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "axis estop settings";
    info.bfbsPath = "axsCfgEstopSettings.bfbs";
    return info;
  }
};

class NodeCfgDevErrReaction : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgDeviceErrorReaction;

  explicit NodeCfgDevErrReaction(IProviderMgr* providerMgr)
      : NodeCfgFb<cfg::IAxsCfg>(providerMgr),
        m_userEstopLim(providerMgr),
        m_estop(providerMgr),
        m_devNotFollowing(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s",
                       "Invalid axis limit configuration data");
      }
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    const DlResult built = buildFB(address, builder, cfg, requested, table, callback);
    if (static_cast<int32_t>(built) < 0) return built;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s",
                     "Invalid axis device error reaction data.");
    }
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    const bool all = request == nullptr;
    flatbuffers::Offset<NodeCfgAxsUserEstopLimits::Table> limits;
    flatbuffers::Offset<NodeCfgEstopSettings::Table> estop;
    flatbuffers::Offset<NodeCfgDevNotFollowing::Table> notFollowing;
    const bool withLimits = all || hasField(request, Table::VT_USERESTOPLIM);
    const bool withEstop = all || hasField(request, Table::VT_ESTOP);
    const bool withNotFollowing = all || hasField(request, Table::VT_DEVNOTFOLLOWING);
    if (withLimits) {
      const DlResult built =
          m_userEstopLim.buildFB(address, builder, cfg, all ? nullptr : request->userEstopLim(), limits, callback);
      if (static_cast<int32_t>(built) < 0) return built;
    }
    if (withEstop) estop = m_estop.buildFB(builder, cfg);
    if (withNotFollowing) notFollowing = m_devNotFollowing.buildFB(builder, cfg);
    motion::core::fbtypes::AxsCfgDeviceErrorReactionBuilder table(builder);
    if (withNotFollowing && !notFollowing.IsNull()) table.add_devNotFollowing(notFollowing);
    if (withEstop) table.add_eStop(estop);
    if (withLimits) table.add_userEstopLim(limits);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // A failing section stops the ones after it.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    if (table->userEstopLim() != nullptr) {
      const DlResult r = m_userEstopLim.extractFB(address, table->userEstopLim(), cfg, callback);
      if (r != comm::datalayer::DL_OK) return r;
    }
    if (table->eStop() != nullptr) {
      const DlResult r = m_estop.extractFB(table->eStop(), cfg, callback);
      if (r != comm::datalayer::DL_OK) return r;
    }
    if (table->devNotFollowing() != nullptr) {
      return m_devNotFollowing.extractFB(table->devNotFollowing(), cfg, callback);
    }
    return comm::datalayer::DL_OK;
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "axis device error reactions";
    info.bfbsPath = "axsCfgDeviceErrorReaction.bfbs";
    return info;
  }

  NodeCfgAxsUserEstopLimits m_userEstopLim;
  NodeCfgEstopSettings m_estop;
  NodeCfgDevNotFollowing m_devNotFollowing;
};

}  // namespace motion::core::provider_new
