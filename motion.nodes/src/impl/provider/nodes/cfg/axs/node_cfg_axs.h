/*
 * Serves an axis configuration as one FlatBuffers table by delegating to the section nodes it
 * holds as members. Reading builds the wanted sections into one shared builder and then assembles
 * the outer table from their offsets. Writing verifies the table, checks the object type and
 * passes each present section to its node. The request, address, cfg and callback are passed
 * through to the sections, so each section handles its own part of the data.
 */
#pragma once
// motion/axs/*/cfg: the whole configuration of an axis as one table,
// composed of the sections that are also served on their own.

#include "axsCfg_generated.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_category.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_dev_err_reaction.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_functions.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_kin_properties.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_limits.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_properties.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_rt_inputs.h"
#include "provider/nodes/cfg/node_cfg_obj_units.h"

namespace motion::core::provider_new {

// Reading emits this string and writing demands it, so a table that was read can be written back
// unchanged in this field.
inline constexpr const char* AXS_OBJECT_TYPE = "Axis";

class NodeCfgAxs : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfg;

  explicit NodeCfgAxs(IProviderMgr* providerMgr)
      : NodeCfgFb<cfg::IAxsCfg>(providerMgr),
        m_limits(providerMgr),
        m_functions(providerMgr),
        m_axisProfile(providerMgr),
        m_properties(providerMgr),
        m_units(providerMgr, ""),
        m_kinProperties(providerMgr),
        m_devErrReaction(providerMgr),
        m_rtInputs(providerMgr) {
    m_metaDataInfo = variableInfo(axsSectionInfo("axis configuration", "axsCfg.bfbs"));
  }

  // A null request means the whole configuration. Otherwise the request is a filter: only fields
  // present in it are returned, and a nested table such as lim is passed on to narrow its own
  // section. A request holding just lim yields a table with just lim.
  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid axis configuration request data");
      }
    }
    flatbuffers::FlatBufferBuilder builder(4 * CFG_FB_BUILDER_SIZE);
    // Without this, FlatBuffers omits scalars equal to their default, and a reader could not tell
    // such a value from an absent one.
    builder.ForceDefaults(true);
    const bool all = requested == nullptr;
    // Presence in the request decides, not the value. The same test guards building and adding, so
    // both passes must ask for the same fields.
    auto want = [requested](flatbuffers::voffset_t field) { return requested == nullptr || hasField(requested, field); };
    std::vector<DlResult> results;
    // FlatBuffers does not allow strings or tables to be created while another table is open, so
    // the offsets are collected here before the outer table is started.
    flatbuffers::Offset<flatbuffers::String> objectType;
    flatbuffers::Offset<flatbuffers::String> profile;
    flatbuffers::Offset<NodeCfgAxsLimits::Table> lim;
    flatbuffers::Offset<NodeCfgAxsFunctions::Table> functions;
    flatbuffers::Offset<NodeCfgAxsProperties::Table> properties;
    flatbuffers::Offset<motion::core::fbtypes::UnitCfgObj> units;
    flatbuffers::Offset<NodeCfgAxsKinProperties::Table> kin;
    flatbuffers::Offset<NodeCfgDevErrReaction::Table> devErr;
    flatbuffers::Offset<motion::core::fbtypes::RTInputsCfg> rt;
    if (want(Table::VT_OBJECTTYPE)) objectType = builder.CreateString(AXS_OBJECT_TYPE);
    if (want(Table::VT_AXISPROFILE)) profile = builder.CreateString(cfg->getAxisProfileName());
    if (want(Table::VT_LIM)) {
      results.push_back(m_limits.buildFB(address, builder, cfg, all ? nullptr : requested->lim(), lim, callback));
    }
    // This buildFB takes the request before cfg, in contrast to the other sections.
    if (want(Table::VT_FUNCTIONS)) {
      results.push_back(
          m_functions.buildFB(address, builder, all ? nullptr : requested->functions(), cfg, functions, callback));
    }
    if (want(Table::VT_PROPERTIES)) {
      results.push_back(
          m_properties.buildFB(address, builder, cfg, all ? nullptr : requested->properties(), properties, callback));
    }
    // Units are built by a static function that returns no result and gets no filter, so a request
    // for any unit field receives the full units table.
    if (want(Table::VT_UNITS)) units = NodeCfgObjUnits<cfg::IAxsCfg>::buildAxsFB(builder, *cfg);
    if (want(Table::VT_KINPROPERTIES)) {
      results.push_back(
          m_kinProperties.buildFB(address, builder, cfg, all ? nullptr : requested->kinProperties(), kin, callback));
    }
    if (want(Table::VT_DEVERRREACTION)) {
      results.push_back(
          m_devErrReaction.buildFB(address, builder, cfg, all ? nullptr : requested->devErrReaction(), devErr, callback));
    }
    if (want(Table::VT_REALTIMEINPUTS)) {
      results.push_back(
          m_rtInputs.buildFB(address, builder, cfg, all ? nullptr : requested->realtimeInputs(), rt, callback));
    }
    // The wanted sections have all been tried by now. The first failure in build order is
    // returned, and value is not set.
    for (const DlResult& result : results) {
      if (static_cast<int32_t>(result) < 0) return result;
    }
    // From here until table.Finish only add calls are allowed on the builder; a new section must
    // be built above.
    motion::core::fbtypes::AxsCfgBuilder table(builder);
    if (want(Table::VT_OBJECTTYPE)) table.add_objectType(objectType);
    if (want(Table::VT_AXISPROFILE)) table.add_axisProfile(profile);
    if (want(Table::VT_LIM)) table.add_lim(lim);
    if (want(Table::VT_FUNCTIONS)) table.add_functions(functions);
    if (want(Table::VT_PROPERTIES)) table.add_properties(properties);
    if (want(Table::VT_UNITS)) table.add_units(units);
    if (want(Table::VT_KINPROPERTIES)) table.add_kinProperties(kin);
    if (want(Table::VT_DEVERRREACTION)) table.add_devErrReaction(devErr);
    if (want(Table::VT_REALTIMEINPUTS)) table.add_realtimeInputs(rt);
    builder.Finish(table.Finish());
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  // The object type is checked before anything is applied; every present
  // section is then applied, properties and units first, and the first
  // failure is returned.
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid axis configuration data");
    }
    // The object type is optional. When it is given, both the addressed object and the string must
    // denote an axis; when absent, neither is checked.
    if (table->objectType() != nullptr) {
      ObjectType type = ObjectType::Undefined;
      if (!ProviderHelper::getObjectType(address, type) || type != ObjectType::Axis) {
        return axsFail(callback, comm::datalayer::DL_INVALID_VALUE, "%s",
                       "Invalid object type addressed, axis object required!");
      }
      if (table->objectType()->str() != AXS_OBJECT_TYPE) {
        return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "Invalid object type string %s.",
                       table->objectType()->c_str());
      }
    }
    DlResult first = comm::datalayer::DL_OK;
    // Keeps the first failure and lets later sections run. If the limits fail and the kinematic
    // properties fail too, the result of the limits is returned. Nothing here undoes sections that
    // were already applied, so an error can leave part of the table in effect.
    auto record = [&first](DlResult r) {
      if (static_cast<int32_t>(r) < 0 && static_cast<int32_t>(first) >= 0) first = r;
    };
    if (table->properties() != nullptr) {
      record(m_properties.extractFB(address, table->properties(), cfg, callback));
      // The steps below work on cfg, and units dereferences it, so a null cfg ends the write with
      // the result so far.
      if (cfg == nullptr) return first;
    }
    if (table->units() != nullptr) {
      record(m_units.extractAxsFB(table->units(), *cfg, address, callback));
    }
    if (table->axisProfile() != nullptr) {
      // The profile is applied by name and address; unlike the other sections, it does not get
      // cfg.
      record(m_axisProfile.processProfileName(table->axisProfile()->str(), address, callback));
    }
    if (table->lim() != nullptr) record(m_limits.extractFB(address, table->lim(), cfg, callback));
    if (table->functions() != nullptr) record(m_functions.extractFB(address, table->functions(), cfg, callback));
    if (table->kinProperties() != nullptr) {
      record(m_kinProperties.extractFB(address, table->kinProperties(), cfg, callback));
    }
    if (table->devErrReaction() != nullptr) {
      record(m_devErrReaction.extractFB(address, table->devErrReaction(), cfg, callback));
    }
    if (table->realtimeInputs() != nullptr) {
      record(m_rtInputs.extractFB(address, table->realtimeInputs(), cfg, callback));
    }
    return first;
  }

 private:
  NodeCfgAxsLimits m_limits;
  NodeCfgAxsFunctions m_functions;
  // Used for writing only, since reading takes the profile name straight from cfg.
  NodeCfgAxsAxisProfile m_axisProfile;
  NodeCfgAxsProperties m_properties;
  // Needed for writing only; reading uses the static builder of the same class.
  NodeCfgObjUnits<cfg::IAxsCfg> m_units;
  NodeCfgAxsKinProperties m_kinProperties;
  NodeCfgDevErrReaction m_devErrReaction;
  NodeCfgRTInputs<cfg::IAxsCfg, cfg::AxsCfgFlatItemsEnum> m_rtInputs;
};

}  // namespace motion::core::provider_new
