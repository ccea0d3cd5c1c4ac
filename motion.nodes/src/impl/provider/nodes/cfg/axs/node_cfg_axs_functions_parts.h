/*
 * Serves axis settings with units as FlatBuffers tables, translating between them and the
 * configuration objects reached through cfg::IAxsCfg. On a read, readCfg verifies the optional
 * request, buildFB converts the stored values to the wanted units and fills a table, and the
 * finished buffer becomes the value. On a write, writeCfg verifies the table and extractFB
 * converts its fields and calls the setters. The node classes hold no axis values, so the state
 * lives in the configuration passed to the call. Negative results mean failure, and a write is not
 * rolled back: fields accepted before a failure keep their new values.
 */
#pragma once
// The function sections of an axis that hold values with units: cyclic
// status data with its windows, drive safe-limited speed, encoder and belt.

#include <cmath>

#include "axsCfgBelt_generated.h"
#include "axsCfgCyclicStatusData_generated.h"
#include "axsCfgDriveSLS_generated.h"
#include "axsCfgEncoder_generated.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/unit_helper.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_common.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_filter.h"

namespace motion::core::provider_new {

// "Axis A1", "Kinematics K1": the object an address names, for texts that
// carry it.
[[gnu::visibility("hidden")]] inline NodeBase::DlResult axsObjectFail(const std::string& address, const NodeBase::ResponseCallback& callback,
                                        comm::datalayer::DlResult result, const char* format) {
  // An address for which no type is found keeps this starting value and is worded as "system". A
  // type outside the three listed gives an empty word, so the text then holds only the name.
  ObjectType type = ObjectType::Undefined;
  ProviderHelper::getObjectType(address, type);
  const char* word = type == ObjectType::Axis         ? "Axis"
                     : type == ObjectType::Kinematics ? "Kinematics"
                     : type == ObjectType::Undefined  ? "system"
                                                      : "";
  std::string name;
  ProviderHelper::getObjectName(address, name);
  // The format has to take two strings, first the word and then the name. The specific result code
  // travels in this response only.
  ProviderHelper::sendDlErrorResponse(callback, result, ProviderHelper::getConfigMainDiag(address),
                                      DETAIL_DIAG_DEFAULT, format, word, name.c_str());
  // The caller gets the general DL_FAILED, not the code passed in as result, because the callback
  // has already been given the detailed one.
  return comm::datalayer::DL_FAILED;
}

// A section table read with optional request data: verified, built, finished.
template <typename Node, typename Table>
[[gnu::visibility("hidden")]] NodeBase::DlResult readSection(Node& node, const std::string& address, comm::datalayer::Variant& value,
                               const comm::datalayer::Variant* request, cfg::IAxsCfg* cfg,
                               const NodeBase::ResponseCallback& callback, const char* requestText,
                               bool namesObject = false) {
  // Stays null when the client sent no request, which buildFB takes as a wish for the default
  // units. A request that is there but fails verification is an error and never falls back to that
  // default read.
  const Table* requested = nullptr;
  if (request != nullptr) {
    requested = verifiedCfgTable<Table>(request);
    // With namesObject set, requestText is itself a format with two string places for object word
    // and name. Without it the text is printed through "%s" as it stands, so a percent sign in it
    // has no effect. The flag and the text must therefore be changed together.
    if (requested == nullptr && namesObject) {
      return axsObjectFail(address, callback, comm::datalayer::DL_TYPE_MISMATCH, requestText);
    }
    if (requested == nullptr) return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", requestText);
  }
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  // FlatBuffers normally leaves out a scalar that equals its schema default. Forcing defaults
  // keeps such fields in the buffer, so a window of 0 or a switch that is false is still present
  // for a client that tests for the field.
  builder.ForceDefaults(true);
  flatbuffers::Offset<Table> table;
  // Node needs a public buildFB with exactly these parameters. The call is resolved at compile
  // time through the template argument, not through a virtual method of the base class.
  const NodeBase::DlResult built = node.buildFB(address, builder, cfg, requested, table, callback);
  // Result codes are compared as signed numbers: a negative one is a failure, while zero or a
  // positive one goes on. Returning here leaves value untouched, so a half-built buffer is never
  // handed out.
  if (static_cast<int32_t>(built) < 0) return built;
  builder.Finish(table);
  setFlatbuffersValue(value, builder);
  return comm::datalayer::DL_OK;
}

// The write counterpart of readSection. The table is mandatory here, so a null result from the
// verification always ends the write before any setter has run. The namesObject flag has the same
// meaning for dataText as it has for requestText there.
template <typename Node, typename Table>
NodeBase::DlResult writeSection(Node& node, const std::string& address, const comm::datalayer::Variant* data,
                                cfg::IAxsCfg* cfg, const NodeBase::ResponseCallback& callback, const char* dataText,
                                bool namesObject = false) {
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr && namesObject) {
    return axsObjectFail(address, callback, comm::datalayer::DL_TYPE_MISMATCH, dataText);
  }
  if (table == nullptr) return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", dataText);
  // The table points into the memory of data, so it may only be used while this call runs.
  return node.extractFB(address, table, cfg, callback);
}

// Fills only the description and the schema path. Other members keep what MetaDataInfo gives them
// by default, and the node constructors pass the result through variableInfo before storing it.
inline MetaDataInfo axsSectionInfo(const char* description, const char* bfbs) {
  MetaDataInfo info;
  info.description = description;
  info.bfbsPath = bfbs;
  return info;
}

// Tolerance windows for the standstill, in-velocity, in-position and in-torque states. It works as
// a node of its own and also as a helper inside NodeCfgAxsCyclicStatusData, which calls buildFB
// and extractFB directly and skips readCfg and writeCfg.
class NodeCfgAxsWindowsForCycStateData : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgWindowsForStateData;

  explicit NodeCfgAxsWindowsForCycStateData(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo =
        variableInfo(axsSectionInfo("windows for cyclic state data of an axis", "axsCfgWindowsForCycStateData.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    // The request only chooses units. All four windows are returned whichever fields it contains.
    return readSection<NodeCfgAxsWindowsForCycStateData, Table>(
        *this, address, value, request, cfg, callback, "Invalid axis limit configuration data");
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeSection<NodeCfgAxsWindowsForCycStateData, Table>(*this, address, data, cfg, callback,
                                                                 "Invalid windows for cyclic state data of an axis.");
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    using UVT = UnitValueType;
    // Takes the accessor of a unit field as a member pointer, so the null check on the request is
    // written once for the four entries. A null result means that the client named no unit for
    // that value.
    auto unit = [request](const flatbuffers::String* (Table::*field)() const) {
      return request != nullptr ? (request->*field)() : nullptr;
    };
    // Each entry holds the kind of quantity, the stored value and the wanted unit, followed by two
    // slots for the converted value and the offset of the unit string. Later lines pick entries by
    // index, so the order here must match the add calls below.
    std::vector<FBWriteData> entries = {
        {UVT::VELOCITY, cfg->getWindowStandStillForCSDCfg(), unit(&Table::standstillUnit), 0.0, {}},
        {UVT::VELOCITY, cfg->getWindowInVelForCSDCfg(), unit(&Table::inVelUnit), 0.0, {}},
        {UVT::POSITION, cfg->getWindowInPosForCSDCfg(), unit(&Table::inPosUnit), 0.0, {}},
        {UVT::TORQUE, cfg->getWindowInTorqueForCSDCfg(), unit(&Table::inTrqUnit), 0.0, {}},
    };
    // Has to run before the table builder is created. It puts the unit strings into the same
    // buffer, and FlatBuffers does not allow a string to be created while a table is under
    // construction.
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::AxsCfgWindowsForStateDataBuilder table(builder);
    table.add_standstill(entries[0].value);
    table.add_inVel(entries[1].value);
    table.add_inPos(entries[2].value);
    table.add_inTrq(entries[3].value);
    table.add_standstillUnit(entries[0].unitOffset);
    table.add_inVelUnit(entries[1].unitOffset);
    table.add_inPosUnit(entries[2].unitOffset);
    table.add_inTrqUnit(entries[3].unitOffset);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // All four windows, an absent one as 0, each tried after a failure.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    using UVT = UnitValueType;
    // Absent fields need no special case: the accessors then return the schema default for a value
    // and null for a unit. The lambdas keep the raw cfg pointer, which is fine because the entries
    // do not outlive this call.
    const std::vector<FBReadData> entries = {
        {"standstill", UVT::VELOCITY, table->standstill(), table->standstillUnit(),
         [cfg](double v) { return cfg->setWindowStandStillForCSDCfg(v); }},
        {"inVel", UVT::VELOCITY, table->inVel(), table->inVelUnit(),
         [cfg](double v) { return cfg->setWindowInVelForCSDCfg(v); }},
        {"inPos", UVT::POSITION, table->inPos(), table->inPosUnit(),
         [cfg](double v) { return cfg->setWindowInPosForCSDCfg(v); }},
        {"inTrq", UVT::TORQUE, table->inTrq(), table->inTrqUnit(),
         [cfg](double v) { return cfg->setWindowInTorqueForCSDCfg(v); }},
    };
    return readFromFlatbuffer(address, entries, callback) ? DlResult(comm::datalayer::DL_OK)
                                                          : DlResult(comm::datalayer::DL_FAILED);
  }
};

// Combines the remanent switch with the windows as a nested table. The windows part is delegated
// to m_windows, so a change to the window fields takes effect in both the separate node and this
// one.
class NodeCfgAxsCyclicStatusData : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgCyclicStatusData;

  explicit NodeCfgAxsCyclicStatusData(IProviderMgr* providerMgr)
      : NodeCfgFb<cfg::IAxsCfg>(providerMgr), m_windows(providerMgr) {
    m_metaDataInfo = variableInfo(
        axsSectionInfo("configuration of the axis function cyclic status data", "axsCfgCyclicStatusData.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    // Null means that everything is to be returned. Once a request is there, its content decides
    // in buildFB which parts are filled.
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return axsObjectFail(address, callback, comm::datalayer::DL_TYPE_MISMATCH,
                             "Invalid configuration request data for cyclic status data of %s %s.");
      }
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    const DlResult built = buildFB(address, builder, cfg, requested, table, callback);
    // A failure inside the nested windows also arrives here, since buildFB passes that code on
    // unchanged.
    if (static_cast<int32_t>(built) < 0) return built;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      return axsObjectFail(address, callback, comm::datalayer::DL_TYPE_MISMATCH,
                           "Invalid configuration data for cyclic status data of %s %s.");
    }
    return extractFB(address, table, cfg, callback);
  }

  // A request selects: windows only with a windows sub-table (whose units
  // apply), remanent only when named, else false.
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    flatbuffers::Offset<NodeCfgAxsWindowsForCycStateData::Table> windows;
    // A request that names only remanent makes this false. The windows are then neither read nor
    // converted, and the table goes out without that sub-table.
    const bool withWindows = request == nullptr || request->windows() != nullptr;
    if (withWindows) {
      // The nested table must be complete before the outer builder starts, because FlatBuffers
      // cannot build one table inside another that is still open. Only its offset is stored in the
      // outer table.
      const DlResult built =
          m_windows.buildFB(address, builder, cfg, request != nullptr ? request->windows() : nullptr, windows, callback);
      if (static_cast<int32_t>(built) < 0) return built;
    }
    // The presence test comes first, so the stored setting is not even queried when the request
    // leaves the field out. A client therefore cannot tell "not asked for" from "switched off" by
    // the value false alone.
    const bool remanent = (request == nullptr || hasField(request, Table::VT_REMANENT)) &&
                          cfg->getRTStateProviderEnabledRemanent();
    motion::core::fbtypes::AxsCfgCyclicStatusDataBuilder table(builder);
    if (withWindows) table.add_windows(windows);
    table.add_remanent(remanent);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    // Presence is tested, not the value, so an absent field leaves the stored switch alone. A
    // client whose builder drops default values has to force them if it wants a value equal to the
    // default to be written.
    if (hasField(table, Table::VT_REMANENT) && !cfg->setRTStateProviderEnabledRemanent(table->remanent())) {
      // Ends the write before the windows are touched. In the opposite case, when remanent is
      // accepted and a window then fails, the result is a failure but the new remanent setting
      // stays.
      return comm::datalayer::DL_FAILED;
    }
    if (table->windows() != nullptr) return m_windows.extractFB(address, table->windows(), cfg, callback);
    return comm::datalayer::DL_OK;
  }

 private:
  // Used only for its buildFB and extractFB. It is constructed with the same provider manager as
  // the outer node.
  NodeCfgAxsWindowsForCycStateData m_windows;
};

// Pairs a velocity limit with a switch that enables the adaptation to the drive function. Both
// message texts carry places for the object word and name, which is why the shared helpers are
// called with the last argument true.
class NodeCfgAxsDriveSLS : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgDriveSLS;

  explicit NodeCfgAxsDriveSLS(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(
        axsSectionInfo("configuration of the drive function 'safe limited speed' for an axis", "axsCfgDriveSLS.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    return readSection<NodeCfgAxsDriveSLS, Table>(*this, address, value, request, cfg, callback,
                                                  "Invalid configuration request data for safe limited speed of %s %s.", true);
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeSection<NodeCfgAxsDriveSLS, Table>(*this, address, data, cfg, callback,
                                                   "Invalid configuration data for safe limited speed of %s %s.", true);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    // A vector with a single entry, because prepareFlatbufferWrite works on a list. The request
    // supplies nothing but the unit of the limit, and the switch is returned in any case.
    std::vector<FBWriteData> entries = {{UnitValueType::VELOCITY, cfg->getLimVelForDriveSLS(),
                                         request != nullptr ? request->velSLSUnit() : nullptr, 0.0, {}}};
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::AxsCfgDriveSLSBuilder table(builder);
    table.add_velSLS(entries[0].value);
    table.add_velSLSUnit(entries[0].unitOffset);
    table.add_enable(cfg->getEnabledForAdaptToDriveSLS());
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // The limit (0 when absent) in its unit, then the switch whatever the
  // limit gave.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    const std::vector<FBReadData> entries = {{"velSLS", UnitValueType::VELOCITY, table->velSLS(), table->velSLSUnit(),
                                              [cfg](double v) { return cfg->setLimVelForDriveSLS(v); }}};
    bool ok = readFromFlatbuffer(address, entries, callback);
    // The setter stands to the left of && so that it runs even when the limit has failed; with the
    // operands swapped, short-circuiting would skip it. For example, a refused limit with an
    // accepted switch changes the switch and still ends in DL_FAILED.
    if (hasField(table, Table::VT_ENABLE)) ok = cfg->setEnabledForAdaptToDriveSLS(table->enable()) && ok;
    return ok ? DlResult(comm::datalayer::DL_OK) : DlResult(comm::datalayer::DL_FAILED);
  }
};

// Joins two sources: gear ratio, resolution and feed constant come from the encoder configuration,
// while cut-off frequency and filter type are reported from the axis filter. Writes go to the
// encoder first and are then mirrored into the filter, so that both hold the same filter settings.
class NodeCfgAxsEncoder : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgEncoder;

  explicit NodeCfgAxsEncoder(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(axsSectionInfo("axis encoder properties", "axsCfgEncoder.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    // Without a request the complete table is built and the axis filter is only read. The path
    // with a request below returns selected fields and does change the axis filter.
    if (request == nullptr) {
      flatbuffers::Offset<Table> table;
      const DlResult built = buildFB(address, builder, cfg, nullptr, table, callback);
      if (static_cast<int32_t>(built) < 0) return built;
      builder.Finish(table);
      setFlatbuffersValue(value, builder);
      return comm::datalayer::DL_OK;
    }
    const Table* requested = verifiedCfgTable<Table>(request);
    if (requested == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s",
                     "Invalid encoder axis configuration request data.");
    }
    cfg::IAxsEncoderCfg* encoder = cfg->getAxsEncoderCfg();
    cfg::IAxsFilterCfg* filterCfg = cfg->getAxsFilterCfg();
    // The bare code is returned here without sending an error response through the callback.
    if (encoder == nullptr || filterCfg == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    // A read with a request shows the encoder's filter settings, copied
    // into the axis filter first.
    filterCfg->setCutoffFrequency(encoder->getCutoffFrequency());
    filterCfg->setFilterType(encoder->gettFilterType());
    // A copy of the encoder data, so the values used below come from one call and later setter
    // calls do not alter them.
    const cfg::AxsEncoderCfgT record = encoder->getAxsEncoderCfg();
    // Both values are prepared even if the request selects only one of them. A unit that cannot be
    // used therefore fails the whole read, although its value field was not asked for.
    std::vector<FBWriteData> entries = {
        {UnitValueType::POSITION, record.feedConst, requested->feedConstUnit(), 0.0, {}},
        {UnitValueType::FREQUENCY, filterCfg->getCutoffFrequency(), requested->cutoffFrequencyUnit(), 0.0, {}},
    };
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::AxsCfgEncoderBuilder table(builder);
    // A field is returned only if the request contains it, whatever value it has there. The unit
    // goes with its value: naming just cutoffFrequencyUnit sets the unit for the conversion but
    // returns neither field.
    if (hasField(requested, Table::VT_CUTOFFFREQUENCY)) {
      table.add_cutoffFrequency(entries[1].value);
      table.add_cutoffFrequencyUnit(entries[1].unitOffset);
    }
    if (hasField(requested, Table::VT_FEEDCONST)) {
      table.add_feedConst(entries[0].value);
      table.add_feedConstUnit(entries[0].unitOffset);
    }
    if (hasField(requested, Table::VT_RESOLUTION)) table.add_resolution(record.resolution);
    if (hasField(requested, Table::VT_INPUTREVLOADGEAR)) table.add_inputRevLoadGear(record.inRevLoadGear);
    if (hasField(requested, Table::VT_OUTPUTREVLOADGEAR)) table.add_outputRevLoadGear(record.outRevLoadGear);
    if (hasField(requested, Table::VT_FILTERTYPE)) {
      // The table uses its own enumeration for filter types, so the stored type is translated by
      // the filter node, whose reverse mapping is used when writing.
      table.add_filterType(NodeCfgAxsFilter::filterTypeMot2Dl(filterCfg->getFilterType()));
    }
    // The inner Finish closes the table and yields its offset, and the outer one completes the
    // buffer with that table as its root. The value may be set only after both.
    builder.Finish(table.Finish());
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeSection<NodeCfgAxsEncoder, Table>(*this, address, data, cfg, callback,
                                                  "Invalid encoder axis configuration data.");
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    const cfg::IAxsEncoderCfg* encoder = cfg->getAxsEncoderCfg();
    const cfg::IAxsFilterCfg* filterCfg = cfg->getAxsFilterCfg();
    // Serves the direct callers of this method too, so it does not rely on a check made in
    // readCfg.
    if (encoder == nullptr || filterCfg == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    const cfg::AxsEncoderCfgT record = encoder->getAxsEncoderCfg();
    // Index 0 is the feed constant and index 1 the cut-off frequency, as the add calls below
    // expect. The units come from the request if there is one.
    std::vector<FBWriteData> entries = {
        {UnitValueType::POSITION, record.feedConst, request != nullptr ? request->feedConstUnit() : nullptr, 0.0, {}},
        {UnitValueType::FREQUENCY, filterCfg->getCutoffFrequency(),
         request != nullptr ? request->cutoffFrequencyUnit() : nullptr, 0.0, {}},
    };
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::AxsCfgEncoderBuilder table(builder);
    table.add_outputRevLoadGear(record.outRevLoadGear);
    table.add_inputRevLoadGear(record.inRevLoadGear);
    table.add_resolution(record.resolution);
    table.add_feedConst(entries[0].value);
    table.add_cutoffFrequency(entries[1].value);
    table.add_feedConstUnit(entries[0].unitOffset);
    table.add_cutoffFrequencyUnit(entries[1].unitOffset);
    table.add_filterType(NodeCfgAxsFilter::filterTypeMot2Dl(filterCfg->getFilterType()));
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Each present field in turn; values accepted before a failure stay.
  // The feed constant goes in as an SI value, and once more converted from
  // its unit field when there is one (0 when the value is absent); a value
  // that is not a finite number is refused before it can be stored. The
  // cut-off frequency takes the steps of the filter section and is copied
  // into the axis filter. Setter refusals without an answer of their own
  // leave the frame's answer.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    cfg::IAxsEncoderCfg* encoder = cfg->getAxsEncoderCfg();
    cfg::IAxsFilterCfg* filterCfg = cfg->getAxsFilterCfg();
    // Both objects are needed before the first setter runs, so a missing filter configuration
    // cannot leave the encoder partly written.
    if (encoder == nullptr || filterCfg == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    bool ok = true;
    // In this chain the setter is always the left operand, so one refusal does not keep the
    // remaining fields from being tried. The variable ok only remembers that something failed.
    if (hasField(table, Table::VT_OUTPUTREVLOADGEAR)) ok = encoder->setOutRevLoadGear(table->outputRevLoadGear()) && ok;
    if (hasField(table, Table::VT_INPUTREVLOADGEAR)) ok = encoder->setInRevLoadGear(table->inputRevLoadGear()) && ok;
    if (hasField(table, Table::VT_RESOLUTION)) ok = encoder->setResolution(table->resolution()) && ok;
    if (hasField(table, Table::VT_FEEDCONST)) {
      const double feed = table->feedConst();
      // Catches NaN and both infinities. The failure is noted and the write goes on with the other
      // fields.
      if (!std::isfinite(feed)) {
        ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, MAIN_DIAG_AXS_CFG,
                                            DETAIL_DIAG_DEFAULT, "Invalid value %f for %s given (%s)", feed,
                                            FEED_CONST_NAME, checkValue(feed));
        ok = false;
      } else {
        ok = encoder->setFeedConst(feed) && ok;
      }
    }
    // Comes after the plain write on purpose, as the converted value has to be the last one
    // stored. With feedConst 10 and the unit mm, the first call passes 10 and this one passes
    // 0.01, so 0.01 m is what remains.
    if (table->feedConstUnit() != nullptr) {
      const std::vector<FBReadData> entries = {{FEED_CONST_NAME, UnitValueType::POSITION, table->feedConst(),
                                                table->feedConstUnit(),
                                                [encoder](double v) { return encoder->setFeedConst(v); }}};
      ok = readFromFlatbuffer(address, entries, callback) && ok;
    }
    if (hasField(table, Table::VT_FILTERTYPE)) {
      const auto type = NodeCfgAxsFilter::filterTypeDl2Mot(table->filterType());
      // An unknown type is never passed to a setter, so encoder and filter both keep their former
      // type.
      if (type == FILTER_TYPE_INVALID) {
        ok = false;
      } else {
        ok = encoder->setFilterType(type) && ok;
        // Reads the type back from the encoder instead of using the requested one. If the encoder
        // refused it, the axis filter gets the type the encoder still has, and the two do not
        // drift apart.
        filterCfg->setFilterType(encoder->gettFilterType());
      }
    }
    // Takes the result so far and returns the combined one, which is why it is assigned directly
    // and not joined with &&.
    ok = applyAxsCutoff(*this, address, hasField(table, Table::VT_CUTOFFFREQUENCY), table->cutoffFrequency(),
                        table->cutoffFrequencyUnit(), ok, callback, [encoder, filterCfg](double hz) {
                          const bool set = encoder->setCutoffFrequency(hz);
                          // Copied even after a refusal, from what the encoder now reports, so the
                          // filter follows the encoder in both cases. The return value still tells
                          // whether the encoder accepted the frequency.
                          filterCfg->setCutoffFrequency(encoder->getCutoffFrequency());
                          return set;
                        });
    return ok ? DlResult(comm::datalayer::DL_OK) : DlResult(comm::datalayer::DL_FAILED);
  }

 private:
  static constexpr const char* FEED_CONST_NAME = "Encoder feed constant";
};

// Refusals of the belt configuration.
inline constexpr std::uint32_t DETAIL_BELT_REFUSED = 0x0C5602A0;

// The conversion factor is a ratio of linear belt travel to axis position, held in SI units and
// shown in a pair of client units. The nominator is a linear unit for any axis, while the
// denominator follows the axis type.
class NodeCfgAxsBelt : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgBelt;

  explicit NodeCfgAxsBelt(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(axsSectionInfo("configuration of the function 'belt axis'", "axsCfgBelt.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return axsObjectFail(address, callback, comm::datalayer::DL_TYPE_MISMATCH,
                             "Invalid belt axis configuration request data for %s %s.");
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
      return axsObjectFail(address, callback, comm::datalayer::DL_TYPE_MISMATCH,
                           "Invalid belt axis configuration data for %s %s.");
    }
    // Checked before extractFB starts, and answered with the plain code rather than a response
    // text.
    if (cfg->getAxsBeltCfg() == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    const cfg::IAxsBeltCfg* belt = cfg->getAxsBeltCfg();
    if (belt == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    // The unit named in the request wins. Otherwise the unit stored along with the factor at the
    // last write is used, so a client gets the factor back in the nominator unit it was configured
    // with.
    std::string nominator = request != nullptr && request->nominatorUnit() != nullptr
                                ? request->nominatorUnit()->str()
                                : std::string(UnitHelper::unitToString(belt->getLinUnitPartOfBeltConversionFactor()));
    // The denominator unit is not stored in the belt configuration. Without a request it is the
    // standard position unit of the axis, so the number shown for the same stored factor depends
    // on that unit.
    std::string denominator;
    if (request != nullptr && request->denominatorUnit() != nullptr) {
      denominator = request->denominatorUnit()->str();
    } else if (!getStandardUnit(address, UnitValueType::POSITION, denominator, false)) {
      return axsFail(callback, comm::datalayer::DL_INVALID_CONFIGURATION,
                     "Could not determine standard unit for address: %s", address.c_str());
    }
    double num = 0.0;
    // Converts the stored factor as if it were a length, then the SI unit 1 of the axis position,
    // and divides. A stored 0.5 on a linear axis, shown in mm per m, gives 500 / 1 = 500; shown in
    // mm per mm it gives 500 / 1000 = 0.5.
    if (!UnitHelper::convertFromSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, belt->getBeltValConversionFactor(),
                                   nominator, num)) {
      return axsFail(callback, comm::datalayer::DL_INVALID_CONFIGURATION,
                     "Unknown/unsupported unit as conversion nominator given: %s; Expected: linear position unit",
                     nominator.c_str());
    }
    double den = 0.0;
    if (!UnitHelper::convertFromSI(axisKind(cfg), UnitValueType::POSITION, 1.0, denominator, den)) {
      return denominatorFail(callback, denominator);
    }
    // The three strings are created before the table builder exists, since FlatBuffers forbids
    // creating them while a table is open.
    const auto name = builder.CreateString(belt->getCoordSysNameBeltDefault());
    const auto nom = builder.CreateString(nominator);
    const auto denom = builder.CreateString(denominator);
    motion::core::fbtypes::AxsCfgBeltBuilder table(builder);
    // All fields are filled whichever ones the request contains; it influences nothing but the two
    // units.
    table.add_isBeltAxis(belt->getIsBeltAxis());
    table.add_beltValConversionFactor(num / den);
    table.add_coordSysNameBeltDefault(name);
    table.add_nominatorUnit(nom);
    table.add_denominatorUnit(denom);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Refusals of the belt configuration go on to the next field; a unit
  // problem ends the write there. The first failure answers.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    cfg::IAxsBeltCfg* belt = cfg->getAxsBeltCfg();
    if (belt == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    DlResult first = comm::datalayer::DL_OK;
    // Keeps the first failure and ignores later ones. If isBeltAxis is refused and the nominator
    // unit is missing as well, the result stays DL_INVALID_OPERATION_MODE.
    auto record = [&first](DlResult r) {
      if (static_cast<int32_t>(first) >= 0) first = r;
    };
    // Written without a presence test, so a table that lacks the field passes on the schema
    // default. The name below is different: a null pointer leaves the stored name as it is.
    if (!belt->setIsBeltAxis(table->isBeltAxis())) {
      refused(callback, "Writing of axis belt configuration (isBeltAxis) is only allowed in state SETUP and SERVICE. "
                        "address: %s", address);
      record(comm::datalayer::DL_INVALID_OPERATION_MODE);
    }
    if (table->coordSysNameBeltDefault() != nullptr &&
        !belt->setCoordSysNameBeltDefault(table->coordSysNameBeltDefault()->str())) {
      refused(callback, "Writing of axis belt configuration (coordSysNameBeltDefault) is only allowed in state SETUP "
                        "and SERVICE. address: % s", address);
      record(comm::datalayer::DL_INVALID_OPERATION_MODE);
    }
    // A factor has no meaning without its unit, and no default is assumed here, unlike for the
    // denominator. The switch and the name written above stay in place when the write ends here.
    if (table->nominatorUnit() == nullptr) {
      axsFail(callback, comm::datalayer::DL_INVALID_CONFIGURATION,
              "Cannot write beltValConversionFactor because of missing nominator unit. Address: %s", address.c_str());
      record(comm::datalayer::DL_INVALID_CONFIGURATION);
      // Returns first and not the code just recorded, because an earlier refusal takes precedence.
      return first;
    }
    std::string denominator;
    if (table->denominatorUnit() != nullptr) {
      denominator = table->denominatorUnit()->str();
    } else if (!getStandardUnit(address, UnitValueType::POSITION, denominator, false)) {
      axsFail(callback, comm::datalayer::DL_INVALID_CONFIGURATION, "Could not determine standard unit for address: %s",
              address.c_str());
      record(comm::datalayer::DL_INVALID_CONFIGURATION);
      return first;
    }
    const std::string nominator = table->nominatorUnit()->str();
    Unit unit{};
    double num = 0.0;
    // Two steps are needed: the enumeration value is stored further down as the unit of the
    // factor, and the conversion gives the number in metres while holding the unit to a linear
    // position. Both must succeed before anything concerning the factor is stored.
    if (!UnitHelper::stringToEnum(nominator.c_str(), unit) ||
        !UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, table->beltValConversionFactor(), nominator,
                                 num)) {
      axsFail(callback, comm::datalayer::DL_INVALID_CONFIGURATION,
              "Unknown/unsupported unit as conversion nominator given: %s; Expected: linear position unit",
              nominator.c_str());
      record(comm::datalayer::DL_INVALID_CONFIGURATION);
      return first;
    }
    double den = 0.0;
    // Converts one denominator unit to SI. For a rotational axis with 360 mm per deg, num is 0.36
    // m and den about 0.01745 rad, so about 20.63 m per rad is stored. Using the wrong axis kind
    // here would scale the factor wrongly or reject a valid unit.
    if (!UnitHelper::convertToSI(axisKind(cfg), UnitValueType::POSITION, 1.0, denominator, den)) {
      denominatorFail(callback, denominator);
      record(comm::datalayer::DL_INVALID_CONFIGURATION);
      return first;
    }
    if (!belt->setBeltValConversionFactor(num / den)) {
      refused(callback, "Writing of axis belt configuration (beltValConversionFactor) is only allowed in state SETUP "
                        "and SERVICE, address: %s", address);
      record(comm::datalayer::DL_INVALID_OPERATION_MODE);
    }
    // Tried even if the factor was refused. The unit does not alter the stored SI factor; it
    // serves as the default nominator for later reads.
    if (!belt->setLinUnitPartOfBeltConversionFactor(unit)) {
      refused(callback, "Writing of axis belt configuration (nominator unit) is only allowed in state SETUP and "
                        "SERVICE, address: %s", address);
      record(comm::datalayer::DL_INVALID_OPERATION_MODE);
    }
    return first;
  }

  // Static access to the single name, working on the belt configuration directly. The unnamed
  // string is ignored, and the read cannot fail.
  static DlResult getCoordSysNameBeltDefault(const cfg::IAxsBeltCfg& belt, const std::string&, std::string& out) {
    out = belt.getCoordSysNameBeltDefault();
    return comm::datalayer::DL_OK;
  }
  static DlResult setCoordSysNameBeltDefault(cfg::IAxsBeltCfg& belt, const std::string&, const std::string& value) {
    // Reports a refusal only through the return code. Unlike extractFB it sends no response text,
    // so that is left to the caller.
    return belt.setCoordSysNameBeltDefault(value) ? DlResult(comm::datalayer::DL_OK)
                                                  : DlResult(comm::datalayer::DL_INVALID_OPERATION_MODE);
  }

 private:
  static UnitObjType axisKind(const cfg::IAxsCfg* cfg) {
    // Any type other than linear is treated as rotational. Reading and writing both use this
    // choice for the denominator, which keeps the two conversions inverse to each other.
    return cfg->getAxisType() == cfg::AXS_TYPE_LINEAR ? UNIT_OBJ_LINEAR : UNIT_OBJ_ROTATIONAL;
  }
  // Only sends the response; the caller must note the failure itself with record. The format needs
  // exactly one string place, for the address.
  static void refused(const ResponseCallback& callback, const char* format, const std::string& address) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_OPERATION_MODE, MAIN_DIAG_AXS_CFG,
                                        DETAIL_BELT_REFUSED, format, address.c_str());
  }
  // Shared by both directions. buildFB returns its result directly, whereas extractFB discards it
  // and records its own code so that an earlier failure is kept.
  static DlResult denominatorFail(const ResponseCallback& callback, const std::string& denominator) {
    return axsFail(callback, comm::datalayer::DL_INVALID_CONFIGURATION,
                   "Unknown/unsupported unit as conversion denominator given: %s; Expected: linear position unit for "
                   "linear axis and rotational position unit for rotational axis",
                   denominator.c_str());
  }
};

}  // namespace motion::core::provider_new
