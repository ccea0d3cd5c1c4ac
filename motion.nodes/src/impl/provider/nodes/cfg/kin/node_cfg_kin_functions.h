/*
 * Converts a kinematics' function settings to and from one FlatBuffers table that combines
 * built-in sections with fields supplied by extensions. NodeCfgKinFunctions delegates to a speed
 * limit node and a belt node it owns, then to the extension manager, if the motion system offers
 * one. Reading runs in two phases: all nested parts are built first and their offsets kept, then
 * the outer table is opened and the offsets are added. Writing goes through the sections in a
 * fixed order and stops at the first that does not return DL_OK.
 */
#pragma once
// motion/kin/*/cfg/functions: drive safe limited speed, the belt
// synchronisation and the fields that extensions add to the table.

#include <utility>

#include "kinCfgDriveSLS_generated.h"
#include "kinCfgFunctions_generated.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/i_system.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_belt_sync.h"

namespace motion::core::provider_new {

// Builds the object's name for error texts, for example "Kinematics Robot" for a kinematics called
// Robot. A type that is neither axis nor kinematics, including one left at Undefined, reads
// "system". Hidden visibility keeps this inline function out of the library's exported symbols.
[[gnu::visibility("hidden")]] inline std::string kinObjectWords(const std::string& address) {
  ObjectType type = ObjectType::Undefined;
  ProviderHelper::getObjectType(address, type);
  std::string name;
  // Clearing drops whatever a failed lookup may have left in name, so the text ends after the type
  // word.
  if (!ProviderHelper::getObjectName(address, name)) name.clear();
  return std::string(type == ObjectType::Axis ? "Axis" : type == ObjectType::Kinematics ? "Kinematics" : "system") +
         " " + name;
}

// Handles one velocity with its unit. The class passes itself to its base as a template argument
// and its methods are not marked override, so the compiler will not flag a changed signature as a
// broken override.
class NodeCfgKinDriveSLS : public NodeCfgKinSection<NodeCfgKinDriveSLS, motion::core::fbtypes::KinCfgDriveSLS> {
 public:
  explicit NodeCfgKinDriveSLS(IProviderMgr* providerMgr) : NodeCfgKinSection(providerMgr) {
    m_metaDataInfo = variableInfo(kinSectionInfo(
        "configuration of the drive function 'safe limited speed' for kinematics", "kinCfgDriveSLS.bfbs"));
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    // The unit is the one named in the request; it is nullptr when there is no request or the
    // request names none.
    std::vector<FBWriteData> entries = {{UnitValueType::VELOCITY, cfg->getPathLimVelForDriveSLS(),
                                         request != nullptr ? request->velSLSUnit() : nullptr, 0.0, {}}};
    // Has to come before the table is created: it gets the builder for the unit string, and
    // FlatBuffers needs strings finished before the table that refers to them is started. The
    // value and unitOffset of the entry are read only after it succeeded.
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    out = motion::core::fbtypes::CreateKinCfgDriveSLS(builder, entries[0].value, entries[0].unitOffset);
    return comm::datalayer::DL_OK;
  }
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    // velSLS() returns the schema default when the field is absent, and that number is handed on
    // like a written one. The lambda stores the velocity and passes the setter's own result back
    // to readFromFlatbuffer.
    std::vector<FBReadData> entries = {{"velSLS", UnitValueType::VELOCITY, table->velSLS(), table->velSLSUnit(),
                                        [cfg](double v) { return cfg->setPathLimVelForDriveSLS(v); }}};
    return readFromFlatbuffer(address, entries, callback) ? DlResult(comm::datalayer::DL_OK)
                                                          : DlResult(comm::datalayer::DL_FAILED);
  }
  // The texts name the object; the main code is the address's.
  std::string requestError(const std::string& address) const {
    return "Invalid configuration request data for safe limited speed of " + kinObjectWords(address) + ".";
  }
  std::string dataError(const std::string& address) const {
    return "Invalid configuration data for safe limited speed of " + kinObjectWords(address) + ".";
  }
};

class NodeCfgKinFunctions : public NodeCfgKinSection<NodeCfgKinFunctions, motion::core::fbtypes::KinCfgFunctions> {
 public:
  // Both extension calls, building and extracting, pass this same key with its wildcard; the
  // concrete address travels beside it as a separate argument.
  static constexpr const char* EXT_KEY = "motion/kin/*/cfg/functions";
  // What an extension's add function gets as table builder.
  using ExtTableBuilder = std::pair<flatbuffers::FlatBufferBuilder*, flatbuffers::uoffset_t>;

  explicit NodeCfgKinFunctions(IProviderMgr* providerMgr)
      : NodeCfgKinSection(providerMgr), m_driveSLS(providerMgr), m_belts(providerMgr) {
    m_metaDataInfo = variableInfo(kinSectionInfo("kinematics functions configuration", "kinCfgFunctions.bfbs"));
  }

  // The frame's read; this node takes the request before the configuration.
  DlResult buildRead(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                     const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    return buildFB(address, builder, request, cfg, out, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const Table* request,
                   cfg::IKinCfg* cfg, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    flatbuffers::Offset<NodeCfgKinDriveSLS::Table> sls;
    flatbuffers::Offset<NodeCfgKinBeltSyncAll::Table> belts;
    DlResult first = comm::datalayer::DL_OK;
    // Remembers the first failure and lets the remaining sections still run. If the speed section
    // fails with A, the belts succeed and the extensions fail with B, the caller gets A.
    auto keep = [&first](DlResult r) {
      if (static_cast<int32_t>(r) < 0 && static_cast<int32_t>(first) >= 0) first = r;
    };
    // Without a request every section is built. A request holding only beltSync skips this block,
    // so sls stays null and its field is left out further down; the nested request is passed on so
    // that the section can select in turn.
    if (request == nullptr || request->driveSafeLimitedSpeed() != nullptr) {
      keep(m_driveSLS.buildFB(address, builder, cfg,
                              request != nullptr ? request->driveSafeLimitedSpeed() : nullptr, sls, callback));
    }
    if (request == nullptr || request->beltSync() != nullptr) {
      keep(m_belts.buildFB(address, builder, cfg, request != nullptr ? request->beltSync() : nullptr, belts,
                           callback));
    }
    // Either pointer may be null, and then the table consists of the built-in sections alone.
    ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
    cfg::IExtCfgMgr* ext = system != nullptr ? system->getExtCfgMgr() : nullptr;
    cfg::ExtCfgOffsets offsets;
    offsets.kind = ObjectType::Kinematics;
    if (ext != nullptr) {
      // First extension phase: nested objects are created while no table is open, and offsets
      // carries them to the second phase below. The whole request is passed, since an extension's
      // fields are not known here.
      keep(ext->buildSubFBSFromCfg(address, EXT_KEY, builder, request, offsets, cfg->getExtCfg(), callback));
    }
    // Leaving here, before StartTable, means a failed section leaves no table open on the builder.
    if (static_cast<int32_t>(first) < 0) return first;
    // The start position is needed twice, by the extensions to add fields to this same table and
    // by EndTable to close it. From here until EndTable no string, vector or other table may be
    // created on the builder.
    const flatbuffers::uoffset_t start = builder.StartTable();
    if (!belts.IsNull()) builder.AddOffset(Table::VT_BELTSYNC, belts);
    if (!sls.IsNull()) builder.AddOffset(Table::VT_DRIVESAFELIMITEDSPEED, sls);
    if (ext != nullptr) {
      // Second extension phase, adding the kept offsets to the open table. The pair lives on this
      // stack frame, so its address is valid only during the addSubFBSToMainFBS call.
      ExtTableBuilder open{&builder, start};
      const DlResult added = ext->addSubFBSToMainFBS(&open, offsets);
      if (static_cast<int32_t>(added) < 0) {
        ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, MAIN_DIAG_KIN_CFG,
                                            DETAIL_DIAG_DEFAULT, "Can't create KinCoupling FBS. Result: 0x0%x.",
                                            static_cast<unsigned>(static_cast<uint32_t>(added)));
        // Closes the table even though its result is dropped; otherwise the builder would stay in
        // its nested state, which FlatBuffers asserts against on the next object.
        builder.EndTable(start);
        return added;
      }
    }
    out = flatbuffers::Offset<Table>(builder.EndTable(start));
    return comm::datalayer::DL_OK;
  }

  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    // An absent section is skipped and keeps its configuration. Sections take effect one after the
    // other, so when the belts are refused, a speed limit from the same table has already been
    // set.
    if (table->driveSafeLimitedSpeed() != nullptr) {
      const DlResult r = m_driveSLS.extractFB(address, table->driveSafeLimitedSpeed(), cfg, callback);
      if (r != comm::datalayer::DL_OK) return r;
    }
    if (table->beltSync() != nullptr) {
      // The belt node gets its own sub-address and the belt configuration here, whereas buildFB
      // gives it the node's address and the whole cfg.
      const DlResult r = m_belts.extractFB(address + node_tree::BELT_SYNC, table->beltSync(),
                                           cfg->getKinBeltSyncCfg(), callback);
      if (r != comm::datalayer::DL_OK) return r;
    }
    ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
    cfg::IExtCfgMgr* ext = system != nullptr ? system->getExtCfgMgr() : nullptr;
    // With no motion system or extension manager the write ends as a success once the built-in
    // sections are applied.
    if (ext == nullptr) return comm::datalayer::DL_OK;
    return ext->extractSubFBS(address, EXT_KEY, table, cfg->getExtCfg(), callback);
  }

  std::string requestError(const std::string&) const { return "Invalid kinematic function configuration request data."; }
  std::string dataError(const std::string&) const { return "Invalid kinematics function configuration data."; }

 private:
  NodeCfgKinDriveSLS m_driveSLS;
  NodeCfgKinBeltSyncAll m_belts;
};

}  // namespace motion::core::provider_new
