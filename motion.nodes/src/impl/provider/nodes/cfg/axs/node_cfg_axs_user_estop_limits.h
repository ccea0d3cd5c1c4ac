/*
 * Serves reads and writes of two stop values by joining the shared unit-table templates to two
 * steps of its own. A read runs from readCfg through readAxsUnitTable, which verifies a request if
 * there is one, calls buildFB and finishes the buffer. A write runs from writeCfg through
 * writeAxsUnitTable, which verifies the data and then calls extractFB. Both steps work on the
 * error-handling part of the axis configuration and return DL_INVALID_HANDLE when the axis has
 * none.
 */
#pragma once
// motion/axs/*/cfg/dev-err-reaction/user-estop-lim: deceleration and jerk
// of the user-set e-stop of an axis, each with its unit.

#include "axsCfgEstopDynamicLimits_generated.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_table.h"

namespace motion::core::provider_new {

class NodeCfgAxsUserEstopLimits : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgEstopDynamicLimits;

  explicit NodeCfgAxsUserEstopLimits(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    return readAxsUnitTable(*this, address, value, request, cfg, callback);
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeAxsUnitTable(*this, address, data, cfg, callback);
  }

  // Has to stay public, like Table and extractFB, because the free templates reach them from
  // outside the class. Of the request only the two unit strings are used; its dec and jrkDec
  // numbers are ignored.
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    const cfg::IAxsErrHandleCfg* err = cfg->getErrHandleCfg();
    if (err == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    // Index 0 is the deceleration and index 1 the jerk; the add calls below depend on this order.
    std::vector<FBWriteData> entries = {
        {UnitValueType::ACCELERATION, err->getUserEstopDec(), request != nullptr ? request->decUnit() : nullptr, 0.0,
         {}},
        {UnitValueType::JERK, err->getUserEstopJrk(), request != nullptr ? request->jrkDecUnit() : nullptr, 0.0, {}},
    };
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    // Unit strings must be in the buffer before this line, since a flatbuffer builder cannot
    // create a string while a table is open.
    motion::core::fbtypes::AxsCfgEstopDynamicLimitsBuilder table(builder);
    table.add_jrkDec(entries[1].value);
    table.add_dec(entries[0].value);
    table.add_jrkDecUnit(entries[1].unitOffset);
    table.add_decUnit(entries[0].unitOffset);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Both values, one after the other; a refused one leaves the other set.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    if (cfg->getErrHandleCfg() == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    // The lambdas hold the raw cfg pointer and fetch the error-handling part again when called, so
    // cfg must stay valid until readFromFlatbuffer returns.
    std::vector<FBReadData> entries = {
        {"dec", UnitValueType::ACCELERATION, table->dec(), table->decUnit(),
         [cfg](double v) { return cfg->getErrHandleCfg()->setUserEstopDec(v); }},
        {"jrkDec", UnitValueType::JERK, table->jrkDec(), table->jrkDecUnit(),
         [cfg](double v) { return cfg->getErrHandleCfg()->setUserEstopJrk(v); }},
    };
    return readFromFlatbuffer(address, entries, callback) ? DlResult(comm::datalayer::DL_OK)
                                                          : DlResult(comm::datalayer::DL_FAILED);
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "axis estop user set limits";
    info.bfbsPath = "axsCfgEstopDynamicLimits.bfbs";
    return info;
  }
};

}  // namespace motion::core::provider_new
