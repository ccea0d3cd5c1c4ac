#pragma once
// motion/axs/*/cfg/functions: every function section of an axis in one
// table, three flags of its own, and the calculation pipelines that the
// synchronised-motion extension adds and applies.

#include "axsCfgFunctions_generated.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_coupling.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_extrapolation.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_flat_unit_value.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_functions_parts.h"

namespace motion::core::provider_new {

class NodeCfgAxsFunctions : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgFunctions;
  using ItemEnum = cfg::AxsCfgFlatItemsEnum;

  explicit NodeCfgAxsFunctions(IProviderMgr* providerMgr)
      : NodeCfgFb<cfg::IAxsCfg>(providerMgr),
        m_coupling(providerMgr),
        m_posMode(providerMgr),
        m_extrapolation(providerMgr),
        m_filter(providerMgr),
        m_encoder(providerMgr),
        m_driveSLS(providerMgr),
        m_cyclicStatusData(providerMgr),
        m_operationModeSwitch(providerMgr),
        m_belt(providerMgr) {
    m_metaDataInfo = variableInfo(axsSectionInfo("axis functions configuration", "axsCfgFunctions.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s",
                       "Invalid axis function configuration request data.");
      }
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    const DlResult built = buildFB(address, builder, requested, cfg, table, callback);
    if (static_cast<int32_t>(built) < 0) return built;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid axis function configuration data.");
    }
    return extractFB(address, table, cfg, callback);
  }

  // Every member that is wanted builds, even after one failed; the first
  // failure in build order is returned (the member has answered).
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const Table* request,
                   cfg::IAxsCfg* cfg, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    std::vector<DlResult> results;
    auto want = [request](flatbuffers::voffset_t field) { return request == nullptr || hasField(request, field); };
    flatbuffers::Offset<NodeCfgAxsCoupling::Table> coupling;
    flatbuffers::Offset<NodeCfgAxsFctPosMode::Table> posMode;
    flatbuffers::Offset<NodeCfgAxsExtrapolation::Table> extrapolation;
    flatbuffers::Offset<NodeCfgAxsEncoder::Table> encoder;
    flatbuffers::Offset<NodeCfgAxsDriveSLS::Table> sls;
    flatbuffers::Offset<NodeCfgAxsCyclicStatusData::Table> csd;
    flatbuffers::Offset<NodeCfgAxsOperationModeSwitch::Table> oms;
    flatbuffers::Offset<NodeCfgAxsBelt::Table> belt;
    flatbuffers::Offset<NodeCfgAxsFilter::Table> filter;
    const bool r = request != nullptr;
    if (want(Table::VT_COUPLING)) {
      results.push_back(m_coupling.buildFB(address, builder, r ? request->coupling() : nullptr, cfg, coupling, callback));
    }
    if (want(Table::VT_POSMODE)) {
      results.push_back(m_posMode.buildFB(address, builder, cfg, r ? request->posMode() : nullptr, posMode, callback));
    }
    if (want(Table::VT_EXTRAPOLATION)) {
      results.push_back(m_extrapolation.buildFB(address, builder, cfg, r ? request->extrapolation() : nullptr,
                                                extrapolation, callback));
    }
    if (want(Table::VT_ENCODER)) {
      results.push_back(m_encoder.buildFB(address, builder, cfg, r ? request->encoder() : nullptr, encoder, callback));
    }
    if (want(Table::VT_DRIVESAFELIMITEDSPEED)) {
      results.push_back(
          m_driveSLS.buildFB(address, builder, cfg, r ? request->driveSafeLimitedSpeed() : nullptr, sls, callback));
    }
    if (want(Table::VT_CYCLICSTATUSDATA)) {
      results.push_back(
          m_cyclicStatusData.buildFB(address, builder, cfg, r ? request->cyclicStatusData() : nullptr, csd, callback));
    }
    if (want(Table::VT_OPERATIONMODESWITCH)) {
      results.push_back(m_operationModeSwitch.buildFB(address, builder, cfg,
                                                      r ? request->operationModeSwitch() : nullptr, oms, callback));
    }
    if (want(Table::VT_BELT)) {
      results.push_back(m_belt.buildFB(address, builder, cfg, r ? request->belt() : nullptr, belt, callback));
    }
    if (want(Table::VT_FILTER)) {
      results.push_back(m_filter.buildFB(address, builder, cfg, r ? request->filter() : nullptr, filter, callback));
    }
    AxsExtFields ext;
    results.push_back(ext.build(address, node_tree::AXS_CFG_FUNCTIONS, builder, request, cfg, callback));
    for (const DlResult& result : results) {
      if (static_cast<int32_t>(result) < 0) return result;
    }
    const auto& items = cfg->getFlatItems();
    motion::core::fbtypes::AxsCfgFunctionsBuilder table(builder);
    if (want(Table::VT_COUPLING)) table.add_coupling(coupling);
    if (want(Table::VT_POSMODE)) table.add_posMode(posMode);
    if (want(Table::VT_EXTRAPOLATION)) table.add_extrapolation(extrapolation);
    if (want(Table::VT_ENCODER)) table.add_encoder(encoder);
    if (want(Table::VT_DRIVESAFELIMITEDSPEED)) table.add_driveSafeLimitedSpeed(sls);
    if (want(Table::VT_CYCLICSTATUSDATA)) table.add_cyclicStatusData(csd);
    if (want(Table::VT_OPERATIONMODESWITCH)) table.add_operationModeSwitch(oms);
    if (want(Table::VT_BELT)) table.add_belt(belt);
    if (want(Table::VT_FILTER)) table.add_filter(filter);
    // False flags stay out of the buffer.
    if (items.getItem<bool>(ItemEnum::OPEN_LOOP_ALLOWED)) table.add_openLoop(true);
    if (items.getItem<bool>(ItemEnum::IGNORE_AXIS_PROFILE)) table.add_ignoreAxisProfile(true);
    if (cfg->getEnabledForMaxValueMonitoring()) table.add_maximumValueMonitoring(true);
    const DlResult added = ext.add(table, callback);
    if (static_cast<int32_t>(added) < 0) return added;
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Field by field; the first failing section ends the write. The encoder
  // comes before the extrapolation.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    auto step = [](DlResult r) { return r != comm::datalayer::DL_OK; };
    DlResult r = comm::datalayer::DL_OK;
    if (table->coupling() != nullptr && step(r = m_coupling.extractFB(address, table->coupling(), cfg, callback))) return r;
    if (table->posMode() != nullptr && step(r = m_posMode.extractFB(address, table->posMode(), cfg, callback))) return r;
    if (table->encoder() != nullptr && step(r = m_encoder.extractFB(address, table->encoder(), cfg, callback))) return r;
    if (table->extrapolation() != nullptr &&
        step(r = m_extrapolation.extractFB(address, table->extrapolation(), cfg, callback))) {
      return r;
    }
    if (table->driveSafeLimitedSpeed() != nullptr &&
        step(r = m_driveSLS.extractFB(address, table->driveSafeLimitedSpeed(), cfg, callback))) {
      return r;
    }
    if (table->cyclicStatusData() != nullptr &&
        step(r = m_cyclicStatusData.extractFB(address, table->cyclicStatusData(), cfg, callback))) {
      return r;
    }
    if (table->operationModeSwitch() != nullptr &&
        step(r = m_operationModeSwitch.extractFB(address, table->operationModeSwitch(), cfg, callback))) {
      return r;
    }
    if (hasField(table, Table::VT_MAXIMUMVALUEMONITORING)) {
      cfg->setEnabledForMaxValueMonitoring(table->maximumValueMonitoring());
    }
    auto& items = cfg->getFlatItems();
    if (hasField(table, Table::VT_IGNOREAXISPROFILE)) items.setItem(ItemEnum::IGNORE_AXIS_PROFILE, table->ignoreAxisProfile());
    if (hasField(table, Table::VT_OPENLOOP)) items.setItem(ItemEnum::OPEN_LOOP_ALLOWED, table->openLoop());
    if (table->belt() != nullptr && step(r = m_belt.extractFB(address, table->belt(), cfg, callback))) return r;
    if (table->filter() != nullptr && step(r = m_filter.extractFB(address, table->filter(), cfg, callback))) return r;
    return AxsExtFields::extract(address, node_tree::AXS_CFG_FUNCTIONS, table, cfg, callback);
  }

 private:
  NodeCfgAxsCoupling m_coupling;
  NodeCfgAxsFctPosMode m_posMode;
  NodeCfgAxsExtrapolation m_extrapolation;
  NodeCfgAxsFilter m_filter;
  NodeCfgAxsEncoder m_encoder;
  NodeCfgAxsDriveSLS m_driveSLS;
  NodeCfgAxsCyclicStatusData m_cyclicStatusData;
  NodeCfgAxsOperationModeSwitch m_operationModeSwitch;
  NodeCfgAxsBelt m_belt;
};

}  // namespace motion::core::provider_new
