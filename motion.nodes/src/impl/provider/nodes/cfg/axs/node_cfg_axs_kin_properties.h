#pragma once
// motion/axs/*/cfg/kin-properties: the acceleration and jerk reserves that
// kinematics motion keeps back from the axis's limits, as plain factors.

#include <cmath>

#include "axsCfgKinProperties_generated.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

// Why the kinematics transition or a save cannot take a reserve factor, or
// null.
inline const char* unusableAxsReserve(double value, bool jerk) {
  if (!std::isfinite(value)) return std::isnan(value) ? "is not a number" : "is infinite";
  return jerk && value < 0.0 ? "is negative" : nullptr;
}

class NodeCfgAxsKinProperties : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgKinProperties;
  using Item = cfg::AxsCfgFlatItemsEnum;

  explicit NodeCfgAxsKinProperties(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        answer(address, callback, comm::datalayer::DL_TYPE_MISMATCH,
               "Invalid axis properties configuration request data for axis %s.");
        return comm::datalayer::DL_FAILED;
      }
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    if (requested == nullptr) {
      buildFB(address, builder, cfg, nullptr, table, callback);
    } else {
      // Only the fields the request carries.
      const auto& items = cfg->getFlatItems();
      const auto* fields = reinterpret_cast<const flatbuffers::Table*>(requested);
      motion::core::fbtypes::AxsCfgKinPropertiesBuilder b(builder);
      if (fields->CheckField(Table::VT_JRKRESERVE)) b.add_jrkReserve(items.getItem<double>(Item::RESERVE_JRK_FACTOR));
      if (fields->CheckField(Table::VT_ACCRESERVE)) b.add_accReserve(items.getItem<double>(Item::RESERVE_ACC_FACTOR));
      table = b.Finish();
    }
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      answer(address, callback, comm::datalayer::DL_TYPE_MISMATCH,
             "Invalid axis properties configuration data for axis %s.");
      return comm::datalayer::DL_FAILED;
    }
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg, const Table*,
                   flatbuffers::Offset<Table>& out, const ResponseCallback&) {
    const auto& items = cfg->getFlatItems();
    motion::core::fbtypes::AxsCfgKinPropertiesBuilder b(builder);
    b.add_jrkReserve(items.getItem<double>(Item::RESERVE_JRK_FACTOR));
    b.add_accReserve(items.getItem<double>(Item::RESERVE_ACC_FACTOR));
    out = b.Finish();
    return comm::datalayer::DL_OK;
  }

  // Stored as written, without a range check (0, negative acceleration
  // reserves and values above 1 stay allowed), except a factor the
  // kinematics transition cannot take in the cycle, where a raised invalid
  // flag is fatal, or that a save cannot write: one that is not a finite
  // number and a negative jerk reserve (the root of the scaled jerk). Such a
  // factor is refused and keeps its value; the other field is still applied.
  DlResult extractFB(const std::string&, const Table* table, cfg::IAxsCfg* cfg, const ResponseCallback& callback) {
    const auto* fields = reinterpret_cast<const flatbuffers::Table*>(table);
    auto& items = cfg->getFlatItems();
    bool ok = true;
    if (fields->CheckField(Table::VT_ACCRESERVE)) {
      if (usable(table->accReserve(), false, "accReserve", callback)) {
        items.setItem(Item::RESERVE_ACC_FACTOR, table->accReserve());
      } else {
        ok = false;
      }
    }
    if (fields->CheckField(Table::VT_JRKRESERVE)) {
      if (usable(table->jrkReserve(), true, "jrkReserve", callback)) {
        items.setItem(Item::RESERVE_JRK_FACTOR, table->jrkReserve());
      } else {
        ok = false;
      }
    }
    return ok ? DlResult(comm::datalayer::DL_OK) : DlResult(comm::datalayer::DL_FAILED);
  }

 private:
  static bool usable(double value, bool jerk, const char* name, const ResponseCallback& callback) {
    const char* reason = unusableAxsReserve(value, jerk);
    if (reason == nullptr) return true;
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, MAIN_DIAG_AXS_CFG,
                                        DETAIL_DIAG_DEFAULT, "Invalid value %f for %s given (%s)", value, name,
                                        reason);
    return false;
  }
  static void answer(const std::string& address, const ResponseCallback& callback, DlResult result,
                     const char* format) {
    std::string axis;
    ProviderHelper::getObjectName(address, axis);
    ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_AXS_CFG, DETAIL_DIAG_DEFAULT, format,
                                        axis.c_str());
  }
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "configuration of kinematics properties for axis";
    info.bfbsPath = "axsCfgKinProperties.bfbs";
    return info;
  }
};

}  // namespace motion::core::provider_new
