/*
 * Moves ten axis limits between the configuration and one FlatBuffers table. Reads and writes
 * enter through readCfg and writeCfg, which pass the node itself to shared unit-table helpers.
 * buildFB fills a table from the configuration's getters, and extractFB turns a table back into
 * setter calls. Both work on a list of entries that pairs each value with its physical quantity
 * and an optional unit text, so a new limit needs an entry and its table fields in both
 * directions.
 */
#pragma once
// motion/axs/*/cfg/lim: the position and dynamic limits of an axis as one
// table, each value in the unit it is given or asked in.

#include <array>

#include "axsCfgLimits_generated.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_table.h"

namespace motion::core::provider_new {

class NodeCfgAxsLimits : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgLimits;

  explicit NodeCfgAxsLimits(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    // Passing *this lets the shared helper work with this class's Table type and its public
    // buildFB.
    return readAxsUnitTable(*this, address, value, request, cfg, callback);
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeAxsUnitTable(*this, address, data, cfg, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    using UVT = UnitValueType;
    // Picks one unit text out of the request through a pointer to the accessor. The result is null
    // without a request, and also when the request leaves that unit field out.
    auto unit = [request](const flatbuffers::String* (Table::*field)() const) {
      return request != nullptr ? (request->*field)() : nullptr;
    };
    // The position in this list is the link to the add calls below: entry 0 is posMin, entry 9 is
    // trqNeg. Inserting or reordering an entry means renumbering those calls. The jerk entries
    // read the configured limits through the Cfg getters.
    std::vector<FBWriteData> entries = {
        {UVT::POSITION, cfg->getLimPosMin(), unit(&Table::posMinUnit), 0.0, {}},
        {UVT::POSITION, cfg->getLimPosMax(), unit(&Table::posMaxUnit), 0.0, {}},
        {UVT::VELOCITY, cfg->getLimVelPos(), unit(&Table::velPosUnit), 0.0, {}},
        {UVT::VELOCITY, cfg->getLimVelNeg(), unit(&Table::velNegUnit), 0.0, {}},
        {UVT::ACCELERATION, cfg->getLimAcc(), unit(&Table::accUnit), 0.0, {}},
        {UVT::ACCELERATION, cfg->getLimDec(), unit(&Table::decUnit), 0.0, {}},
        {UVT::JERK, cfg->getLimJerkAccCfg(), unit(&Table::jrkAccUnit), 0.0, {}},
        {UVT::JERK, cfg->getLimJerkDecCfg(), unit(&Table::jrkDecUnit), 0.0, {}},
        {UVT::TORQUE, cfg->getLimTrqPos(), unit(&Table::trqPosUnit), 0.0, {}},
        {UVT::TORQUE, cfg->getLimTrqNeg(), unit(&Table::trqNegUnit), 0.0, {}},
    };
    // Must run before the table builder is created: FlatBuffers cannot create a string while a
    // table is open, and the unit texts are strings. It also fills the value and unitOffset that
    // are read from each entry afterwards.
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::AxsCfgLimitsBuilder table(builder);
    // The doubles go in ahead of the smaller string offsets, which keeps fields of equal size
    // together and saves padding.
    table.add_posMin(entries[0].value);
    table.add_posMax(entries[1].value);
    table.add_velPos(entries[2].value);
    table.add_velNeg(entries[3].value);
    table.add_acc(entries[4].value);
    table.add_dec(entries[5].value);
    table.add_jrkAcc(entries[6].value);
    table.add_jrkDec(entries[7].value);
    table.add_trqPos(entries[8].value);
    table.add_trqNeg(entries[9].value);
    // A unit offset that is still null adds no field, so the reader gets a null text for it.
    table.add_posMinUnit(entries[0].unitOffset);
    table.add_posMaxUnit(entries[1].unitOffset);
    table.add_velPosUnit(entries[2].unitOffset);
    table.add_velNegUnit(entries[3].unitOffset);
    table.add_accUnit(entries[4].unitOffset);
    table.add_decUnit(entries[5].unitOffset);
    table.add_jrkAccUnit(entries[6].unitOffset);
    table.add_jrkDecUnit(entries[7].unitOffset);
    table.add_trqPosUnit(entries[8].unitOffset);
    table.add_trqNegUnit(entries[9].unitOffset);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // All ten values, one after the other; a refused one leaves the rest
  // applied and the first refusal answers.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    using UVT = UnitValueType;
    // There is no presence check here: a number missing from the table enters the list as its
    // schema default. Each lambda holds a copy of the cfg pointer, so the configuration must
    // outlive the call below, and returns the setter's verdict so that a refusal can be noticed.
    std::vector<FBReadData> entries = {
        {"posMin", UVT::POSITION, table->posMin(), table->posMinUnit(), [cfg](double v) { return cfg->setLimPosMin(v); }},
        {"posMax", UVT::POSITION, table->posMax(), table->posMaxUnit(), [cfg](double v) { return cfg->setLimPosMax(v); }},
        {"velPos", UVT::VELOCITY, table->velPos(), table->velPosUnit(), [cfg](double v) { return cfg->setLimVelPos(v); }},
        {"velNeg", UVT::VELOCITY, table->velNeg(), table->velNegUnit(), [cfg](double v) { return cfg->setLimVelNeg(v); }},
        {"acc", UVT::ACCELERATION, table->acc(), table->accUnit(), [cfg](double v) { return cfg->setLimAcc(v); }},
        {"dec", UVT::ACCELERATION, table->dec(), table->decUnit(), [cfg](double v) { return cfg->setLimDec(v); }},
        {"jrkAcc", UVT::JERK, table->jrkAcc(), table->jrkAccUnit(), [cfg](double v) { return cfg->setLimJerkAcc(v); }},
        {"jrkDec", UVT::JERK, table->jrkDec(), table->jrkDecUnit(), [cfg](double v) { return cfg->setLimJerkDec(v); }},
        {"trqPos", UVT::TORQUE, table->trqPos(), table->trqPosUnit(), [cfg](double v) { return cfg->setLimTrqPos(v); }},
        {"trqNeg", UVT::TORQUE, table->trqNeg(), table->trqNegUnit(), [cfg](double v) { return cfg->setLimTrqNeg(v); }},
    };
    return readFromFlatbuffer(address, entries, callback) ? DlResult(comm::datalayer::DL_OK)
                                                          : DlResult(comm::datalayer::DL_FAILED);
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "axis limits";
    info.bfbsPath = "axsCfgLimits.bfbs";
    return info;
  }
};

}  // namespace motion::core::provider_new
