/*
 * Reads and writes the belt synchronisation settings of a kinematics as FlatBuffers tables. The
 * combined node holds a belt node and an error node and calls their build and extract methods
 * directly, so the work is done in one place. On a read, values are paired with the requested
 * units before the table is built; on a write, values with units go through a common reader to the
 * setters. The belt name in the address is the key of a single belt. Methods that get the callback
 * use it to answer a refusal and report the failure by their result.
 */
#pragma once
// The belt synchronisation of a kinematics: one belt with its zone,
// camera coordinate system and dynamics factor; the error reaction with
// its retract motion; all belts with the error reaction as one table.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kinCfgBeltSyncAll_generated.h"
#include "kinCfgBeltSyncErrorRetractDirType_generated.h"
#include "kinCfgBeltSyncErrorType_generated.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/diag_collector.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_limits.h"
#include "provider/nodes/cfg/templates/node_cfg_simple.h"

namespace motion::core::provider_new {

// Goes out both when a write finds no such belt and when a name to create or rename to already
// exists; the message text tells the two apart.
inline constexpr std::uint32_t DETAIL_DIAG_BELT_NOT_FOUND = 0x0C5602A1;
// Every belt shares one type, named by this element in place of its name.
inline constexpr char MOTION_KIN_CFG_FUNCTIONS_BELTSYNC_GENERIC_TYPE_EXTENSION[] = "/belt-name";

// Gives the words for error texts, such as "Kinematics Robot". Whatever is neither axis nor
// kinematics reads as "system", and a name that cannot be extracted is left empty. Hidden
// visibility keeps the function out of a shared library's exported symbols.
[[gnu::visibility("hidden")]] inline std::string beltObjectWords(const std::string& address) {
  ObjectType type = ObjectType::Undefined;
  ProviderHelper::getObjectType(address, type);
  std::string name;
  if (!ProviderHelper::getObjectName(address, name)) name.clear();
  return std::string(type == ObjectType::Axis ? "Axis" : type == ObjectType::Kinematics ? "Kinematics" : "system") +
         " " + name;
}

// readCfg and writeCfg serve the node's own address. buildFB and extractFB do the work and are
// public because NodeCfgKinBeltSyncAll calls them with the error table nested in its own; they
// take everything they need as arguments and keep no state between calls.
class NodeCfgKinBeltSyncError : public NodeCfgFb<cfg::IKinBeltSyncErrorCfg> {
 public:
  using Table = motion::core::fbtypes::KinCfgBeltSyncError;
  using Limits = motion::core::fbtypes::KinCfgLimits;
  // The highest number still accepted, not a count: 0 to 2 pass for the reaction and 3 is refused.
  // The direction likewise passes from 0 to 5.
  static constexpr std::uint32_t REACTION_MAX = 2;
  static constexpr std::uint32_t DIRECTION_MAX = 5;

  explicit NodeCfgKinBeltSyncError(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IKinBeltSyncErrorCfg>(providerMgr) {
    m_metaDataInfo =
        variableInfo(kinSectionInfo("configuration of the error reaction of the function "
                                    "'kinematic belt synchronization'",
                                    "kinCfgBeltSyncError.bfbs"));
  }

  // Conversions of the enumeration nodes: the number is handed on, values
  // outside the kernel's range are refused and the setting kept.
  static bool fb2ErrReaction(motion::core::fbtypes::KinBeltErrorReactionType in, cfg::KinBeltErrorReactionT& out,
                             const ResponseCallback& callback) {
    // The signed copy lets the check below catch negative numbers. The message prints unsigned, so
    // -1 would show as 4294967295.
    const auto value = static_cast<std::int32_t>(in);
    // Set before the check, so out holds the refused number when the result is false. Callers may
    // use it only after true, as extractFB does.
    out = static_cast<cfg::KinBeltErrorReactionT>(value);
    if (value < 0 || static_cast<std::uint32_t>(value) > REACTION_MAX) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG,
                                          DETAIL_DIAG_DEFAULT, "Invalid error reaction type (%u)",
                                          static_cast<unsigned>(value));
      return false;
    }
    return true;
  }
  static bool fb2RetractDir(motion::core::fbtypes::KinBeltRetractDirectionType in,
                            cfg::KinBeltRetractDirectionT& out, const ResponseCallback& callback) {
    // Same scheme as fb2ErrReaction, against DIRECTION_MAX: 5 passes, 6 is answered with
    // DL_INVALID_VALUE.
    const auto value = static_cast<std::int32_t>(in);
    out = static_cast<cfg::KinBeltRetractDirectionT>(value);
    if (value < 0 || static_cast<std::uint32_t>(value) > DIRECTION_MAX) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG,
                                          DETAIL_DIAG_DEFAULT, "Invalid retract direction type (%u)",
                                          static_cast<unsigned>(value));
      return false;
    }
    return true;
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinBeltSyncErrorCfg* err,
                   const ResponseCallback& callback) override {
    // The lambda refers to this call's own parameters, so it must not be kept beyond the call. The
    // requested table only supplies units to buildFB.
    return readKinTable<Table>(value, request, callback, true, true, requestError(address),
                               [&](flatbuffers::FlatBufferBuilder& builder, const Table* requested,
                                   flatbuffers::Offset<Table>& out) {
                                 return buildFB(address, builder, err, requested, out, callback);
                               });
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinBeltSyncErrorCfg* err,
                    const ResponseCallback& callback) override {
    // Ends in the same extractFB that the combined node uses, so a setting is checked alike on
    // both routes.
    return writeKinTable<Table>(data, callback, dataError(address), comm::datalayer::DL_FAILED,
                                [&](const Table* table) { return extractFB(address, table, err, callback); });
  }

  // Six values with units: the retract limits (their configured jerks),
  // then the plane value; a request only chooses units.
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                   cfg::IKinBeltSyncErrorCfg* err, const Table* request, flatbuffers::Offset<Table>& out,
                   const ResponseCallback& callback) {
    // Null when there is no request or it has no limits. The five limit units are then null as
    // well, while the values are still answered.
    const Limits* lim = request != nullptr ? request->retractMotionLimits() : nullptr;
    // The order is fixed: 0 to 4 are velocity, acceleration, deceleration and the two jerks, 5 is
    // the plane value, and the code below picks them by index. The trailing 0.0 and {} are places
    // for the value and unit offset that are read after prepareFlatbufferWrite.
    std::vector<FBWriteData> entries = {
        {UnitValueType::VELOCITY, err->getRetractMotionLimVel(), lim != nullptr ? lim->velUnit() : nullptr, 0.0, {}},
        {UnitValueType::ACCELERATION, err->getRetractMotionLimAcc(), lim != nullptr ? lim->accUnit() : nullptr, 0.0,
         {}},
        {UnitValueType::ACCELERATION, err->getRetractMotionLimDec(), lim != nullptr ? lim->decUnit() : nullptr, 0.0,
         {}},
        {UnitValueType::JERK, err->getRetractMotionLimJerkAccCfg(), lim != nullptr ? lim->jrkAccUnit() : nullptr, 0.0,
         {}},
        {UnitValueType::JERK, err->getRetractMotionLimJerkDecCfg(), lim != nullptr ? lim->jrkDecUnit() : nullptr, 0.0,
         {}},
        {UnitValueType::POSITION, err->getRetractPlaneValue(),
         request != nullptr ? request->retractMotionPlaneValueUnit() : nullptr, 0.0, {}}};
    // Has to come before a table builder is opened, because unit strings go into the same builder
    // and FlatBuffers forbids nesting.
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    // Arguments go by position: five values, then their five units in the same order. Two swapped
    // values would still compile. The limits must be finished before the outer table starts, which
    // stores only their offset.
    const auto limits = motion::core::fbtypes::CreateKinCfgLimits(
        builder, entries[0].value, entries[1].value, entries[2].value, entries[3].value, entries[4].value,
        entries[0].unitOffset, entries[1].unitOffset, entries[2].unitOffset, entries[3].unitOffset,
        entries[4].unitOffset);
    // On a read the kernel's number is cast without a range check and answered as it stands;
    // REACTION_MAX and DIRECTION_MAX apply to writes.
    const auto reaction = static_cast<motion::core::fbtypes::KinBeltErrorReactionType>(err->getErrorReaction());
    const auto direction =
        static_cast<motion::core::fbtypes::KinBeltRetractDirectionType>(err->getRetractMotionDirection());
    motion::core::fbtypes::KinCfgBeltSyncErrorBuilder table(builder);
    table.add_retractMotionPlaneValue(entries[5].value);
    table.add_retractMotionLimits(limits);
    table.add_retractMotionPlaneValueUnit(entries[5].unitOffset);
    table.add_retractMotionDirection(direction);
    table.add_type(reaction);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Only the parts present, in this order, up to the first that fails;
  // what was applied before stays.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinBeltSyncErrorCfg* err,
                     const ResponseCallback& callback) {
    namespace dl = comm::datalayer;
    // Presence is tested for the limits as a whole: once the table is there, all five values are
    // handed on, unlike the fields further down, which are tested one by one.
    if (const Limits* lim = table->retractMotionLimits(); lim != nullptr) {
      // Each entry pairs a value and its unit with the setter meant for it. The lambdas copy the
      // pointer err, so they do not depend on this function's variables.
      std::vector<FBReadData> entries = {
          {"vel", UnitValueType::VELOCITY, lim->vel(), lim->velUnit(),
           [err](double v) { return err->setRetractMotionLimVel(v); }},
          {"acc", UnitValueType::ACCELERATION, lim->acc(), lim->accUnit(),
           [err](double v) { return err->setRetractMotionLimAcc(v); }},
          {"dec", UnitValueType::ACCELERATION, lim->dec(), lim->decUnit(),
           [err](double v) { return err->setRetractMotionLimDec(v); }},
          {"jrkAcc", UnitValueType::JERK, lim->jrkAcc(), lim->jrkAccUnit(),
           [err](double v) { return err->setRetractMotionLimJerkAcc(v); }},
          {"jrkDec", UnitValueType::JERK, lim->jrkDec(), lim->jrkDecUnit(),
           [err](double v) { return err->setRetractMotionLimJerkDec(v); }}};
      if (!readFromFlatbuffer(address, entries, callback)) return dl::DL_FAILED;
    }
    // Tells a field that was sent from one left out, which the value alone cannot do because
    // FlatBuffers returns the schema default for a missing one. Without the test, a table giving
    // only the type would also overwrite the plane value.
    if (hasField(table, Table::VT_RETRACTMOTIONPLANEVALUE)) {
      std::vector<FBReadData> entries = {{"retract plane value", UnitValueType::POSITION,
                                          table->retractMotionPlaneValue(), table->retractMotionPlaneValueUnit(),
                                          [err](double v) { return err->setRetractPlaneValue(v); }}};
      if (!readFromFlatbuffer(address, entries, callback)) return dl::DL_FAILED;
    }
    if (hasField(table, Table::VT_TYPE)) {
      // The 0 is only a placeholder: fb2ErrReaction overwrites it, and the setter is reached only
      // for 0 to 2.
      cfg::KinBeltErrorReactionT reaction = 0;
      if (!fb2ErrReaction(table->type(), reaction, callback)) return dl::DL_FAILED;
      err->setErrorReaction(reaction);
    }
    if (hasField(table, Table::VT_RETRACTMOTIONDIRECTION)) {
      // Comes last, so a refused direction leaves the limits, plane value and reaction of the same
      // table applied.
      cfg::KinBeltRetractDirectionT direction = 0;
      if (!fb2RetractDir(table->retractMotionDirection(), direction, callback)) return dl::DL_FAILED;
      err->setRetractMotionDirection(direction);
    }
    return dl::DL_OK;
  }

  static std::string requestError(const std::string& address) {
    return "Invalid configuration request data for error reaction of belt synchronization of " +
           beltObjectWords(address) + ".";
  }
  static std::string dataError(const std::string& address) {
    return "Invalid configuration data for error reaction of belt synchronization of " + beltObjectWords(address) +
           ".";
  }
};

// A single belt, addressed by its name below one kinematics. The class hands itself to
// NodeCfgKinSection as a template argument, so the frame can call its methods without their being
// virtual; a changed name or signature would therefore break the frame, not just this class.
class NodeCfgKinBeltSync : public NodeCfgKinSection<NodeCfgKinBeltSync, motion::core::fbtypes::KinCfgBeltSync> {
 public:
  using Data = motion::core::fbtypes::KinCfgBeltSyncData;

  explicit NodeCfgKinBeltSync(IProviderMgr* providerMgr) : NodeCfgKinSection(providerMgr) {
    m_metaDataInfo =
        variableInfo(kinSectionInfo("configuration of a single belt for 'kinematic belt "
                                    "synchronization'",
                                    "kinCfgBeltSync.bfbs"));
    // Must follow the assignment above, which replaces the whole structure. onMetadata sets both
    // values again, depending on whether the collection or a belt is asked for.
    m_metaDataInfo.nodeClass = 5;
    m_metaDataInfo.flags = 11;
  }

  static bool beltNameOf(const std::string& address, std::string& name) {
    // An empty name counts as no name. A "*" is not filtered out here, so onMetadata tests for it
    // itself.
    return ProviderHelper::extractWildcardContentFromAddress(address, node_tree::BELTS, name) && !name.empty();
  }

  TypeInformation getTypeInformation() const override {
    // Static, so the text is built once, at the first call, and outlives it. It ends in the
    // generic element and not in a belt name, so one entry covers all belts; onMetadata ends its
    // type the same way.
    static const std::string belt = std::string("motion/kin/cfg/functions/belt-sync") + node_tree::BELTS +
                                    MOTION_KIN_CFG_FUNCTIONS_BELTSYNC_GENERIC_TYPE_EXTENSION;
    return {{belt, m_metaDataInfo.bfbsPath.c_str()}};
  }

  // The kernel's results as answers; non-negative ones answer nothing.
  static DlResult checkWriteReturnValue(MotionResult result, const std::string& belt,
                                        const ResponseCallback& callback) {
    namespace dl = comm::datalayer;
    if (static_cast<std::int32_t>(result) >= 0) return dl::DL_OK;
    // For a negative result the callback is answered here, and the code sent is also the one
    // returned, so the caller has only to pass it on. Two results have a text of their own; the
    // rest share the generic one at the end.
    if (result == cfg::BELT_SYNC_NOT_FOUND) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_CONFIGURATION, MAIN_DIAG_KIN_CFG,
                                          DETAIL_DIAG_BELT_NOT_FOUND,
                                          "Belt synchronization configuration: %s not found.", belt.c_str());
      return dl::DL_INVALID_CONFIGURATION;
    }
    if (result == cfg::BELT_SYNC_NOT_ALLOWED) {
      ProviderHelper::sendDlErrorResponse(
          callback, dl::DL_INVALID_OPERATION_MODE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_STATE, "%s",
          "Writing of belt synchronization configuration is only allowed in state SETUP and SERVICE.");
      return dl::DL_INVALID_OPERATION_MODE;
    }
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_CONFIGURATION, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "%s", "Invalid value for belt synchronization configuration.");
    return dl::DL_INVALID_CONFIGURATION;
  }

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    // A create takes nothing but the belt's name as a string; the belt's values can follow with a
    // write.
    if (data == nullptr || data->getType() != dl::VariantType::STRING) {
      kinFail(callback, dl::DL_TYPE_MISMATCH, "Wrong type of data, string expected");
      return;
    }
    // beltsOf has already answered when it gives null.
    cfg::IKinBeltSyncCfg* belts = beltsOf(address, callback);
    if (belts == nullptr) return;
    if (!fillPointers(callback, true)) return;
    const std::string name = variantText(*data);
    // Checked before the belt is added, since the name later serves as an element of the belt's
    // address.
    if (!ProviderHelper::checkName(name)) {
      kinFail(callback, dl::DL_INVALID_VALUE, "Value does not fit to naming conventions: " + name);
      return;
    }
    // The result is translated here and not by checkWriteReturnValue, which has no case for
    // BELT_SYNC_EXISTS.
    const MotionResult added = addBelt(*belts, name);
    if (static_cast<std::int32_t>(added) >= 0) {
      callback(dl::DL_OK, nullptr);
    } else if (added == cfg::BELT_SYNC_EXISTS) {
      beltFail(callback, dl::DL_INVALID_CONFIGURATION, DETAIL_DIAG_BELT_NOT_FOUND,
               "Belt synchronization configuration for belt " + name + " already exists.");
    } else if (added == cfg::BELT_SYNC_NOT_ALLOWED) {
      beltFail(callback, dl::DL_INVALID_OPERATION_MODE, DETAIL_DIAG_STATE,
               "Creating a belt synchronization configuration is only allowed in state SETUP or SERVICE.");
    } else {
      beltFail(callback, dl::DL_INVALID_CONFIGURATION, DETAIL_DIAG_DEFAULT,
               "Invalid belt synchronization configuration.");
    }
  }

  void onRemove(const std::string& address, const ResponseCallback& callback) override {
    if (!fillPointers(callback, true)) return;
    cfg::IKinBeltSyncCfg* belts = beltsOf(address, callback);
    if (belts == nullptr) return;
    namespace dl = comm::datalayer;
    std::string name;
    // The address alone says which belt to remove. Without a name nothing is removed and
    // DL_INVALID_ADDRESS is answered.
    if (!beltNameOf(address, name)) {
      noBeltName(address, callback);
      return;
    }
    const MotionResult removed = belts->removeKinBeltSyncCfg(name);
    if (static_cast<std::int32_t>(removed) >= 0) {
      callback(dl::DL_OK, nullptr);
    } else if (removed == cfg::BELT_SYNC_NOT_FOUND) {
      beltFail(callback, dl::DL_INVALID_CONFIGURATION, DETAIL_DIAG_ELEMENT_NOT_FOUND,
               "Cannot remove belt synchronization configuration for belt " + name + ". Belt not found.");
    } else if (removed == cfg::BELT_SYNC_NOT_ALLOWED) {
      beltFail(callback, dl::DL_INVALID_OPERATION_MODE, DETAIL_DIAG_STATE,
               "Removing belt " + name + " is only allowed in state SETUP or SERVICE.");
    } else {
      beltFail(callback, dl::DL_INVALID_CONFIGURATION, DETAIL_DIAG_DEFAULT,
               "Cannot remove belt synchronization configuration for belt " + name + ".");
    }
  }

  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    if (!fillPointers(callback, true)) return;
    cfg::IKinBeltSyncCfg* belts = nullptr;
    // The same lookup as in beltsOf, but answered with another detail code and text.
    const DlResult found = getObjectCfg(address, belts);
    if (static_cast<int32_t>(found) < 0 || belts == nullptr) {
      beltFail(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_HANDLE), DETAIL_DIAG_DEFAULT,
               "Belt configuration not found");
      return;
    }
    answerNames(*belts, callback);
  }

  // The collection answers the string of a create; every belt, known to
  // the kinematics, answers the one belt type.
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    std::string kin;
    std::string normalised = address;
    cfg::IKinBeltSyncCfg* belts = nullptr;
    if (ProviderHelper::getKinName(address, kin) && kin != "*") {
      const std::string key = std::string(node_tree::KIN) + "/" + kin;
      const std::size_t at = normalised.find(key);
      if (at != std::string::npos) normalised.replace(at, key.size(), std::string(node_tree::KIN) + "/*");
      // Stricter than the other methods: a result other than DL_OK is refused, even one that is
      // not negative.
      if (getObjectCfg(address, belts) != dl::DL_OK || belts == nullptr) {
        beltFail(callback, dl::DL_INVALID_ADDRESS, DETAIL_DIAG_SEARCH_NODE, "Unknown kinematics in address: " + address);
        return;
      }
    }
    std::string type;
    if (normalised == node_tree::KIN_CFG_FUNCTIONS_BELTSYNC_BELTS) {
      // Written on each call because the collection and the single belts share m_metaDataInfo; the
      // other branch sets the other pair.
      m_metaDataInfo.nodeClass = 4;
      m_metaDataInfo.flags = 4;
      if (!createBasicTypeString(address, dl::VariantType::STRING, type, callback, true)) return;
    } else {
      std::string name;
      if (!beltNameOf(address, name)) {
        noBeltName(address, callback);
        return;
      }
      if (name != "*" && belts != nullptr) {
        // A concrete name gets metadata only if that belt is configured, while "*" stands for
        // belts in general and is let through.
        const std::vector<std::string> names = belts->getBeltNames();
        if (std::find(names.begin(), names.end(), name) == names.end()) {
          beltFail(callback, dl::DL_INVALID_ADDRESS, DETAIL_DIAG_SEARCH_NODE, "Unknown belt name in address: " + address);
          return;
        }
      }
      m_metaDataInfo.nodeClass = 5;
      m_metaDataInfo.flags = 11;
      const char* const generic = MOTION_KIN_CFG_FUNCTIONS_BELTSYNC_GENERIC_TYPE_EXTENSION;
      if (normalised.size() >= 2 && normalised.back() == '*') normalised.replace(normalised.size() - 2, 2, generic);
      if (!createTypeString(normalised, type, callback, true)) return;
      // Exchanges the last element of the type, so one ending in "/B1" ends in "/belt-name" and
      // the belts report one common type.
      const std::size_t last = type.rfind('/');
      if (last != std::string::npos) type.replace(last, std::string::npos, generic);
    }
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    std::string name;
    if (!beltNameOf(address, name)) return noBeltName(address, callback);
    // The request supplies units through its data table only. The belt is chosen by the address,
    // so a name in the request is not looked at. The false passed below hands an empty unit text
    // on as it was sent.
    const Data* units = request != nullptr ? request->data() : nullptr;
    return buildBelt(address, builder, *cfg->getKinBeltSyncCfg(), name, units, false, out, callback);
  }

  // One belt's table; with skipEmptyUnits an empty unit name counts as none.
  [[gnu::visibility("hidden")]] DlResult buildBelt(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                     const cfg::IKinBeltSyncCfg& belts, const std::string& name, const Data* units,
                     bool skipEmptyUnits, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    std::string camera;
    // Fetches the camera name and at the same time tests whether the belt is known; a negative
    // result ends the build before anything is put into builder.
    if (static_cast<std::int32_t>(belts.getCoordSysNameCameraDefault(name, camera)) < 0) {
      return kinFail(callback, comm::datalayer::DL_TYPE_MISMATCH,
                     "beltName: " + name + " not configured in kinematics belt sync configuration");
    }
    const auto cameraOffset = builder.CreateString(camera);
    // The camera lookup has shown that the belt is known; a value that its getter does not set
    // stays 0.0.
    double factor = 0.0, start = 0.0, end = 0.0, length = 0.0;
    belts.getDynLimFactor(name, factor);
    belts.getDistToStartPlane(name, start);
    belts.getDistToEndPlane(name, end);
    belts.getSyncLength(name, length);
    // Takes a pointer to the accessor, so one piece of code serves all three units. With
    // skipEmptyUnits a unit sent as "" becomes null, the same as a missing one; without it the
    // empty text is passed on.
    auto unit = [units, skipEmptyUnits](const flatbuffers::String* (Data::*field)() const) -> const flatbuffers::String* {
      if (units == nullptr) return nullptr;
      const flatbuffers::String* text = (units->*field)();
      return skipEmptyUnits && text != nullptr && text->size() == 0 ? nullptr : text;
    };
    // Index 0 is the start plane, 1 the end plane and 2 the length; the adds below rely on these
    // numbers. The factor is not in the list because it has no unit.
    std::vector<FBWriteData> entries = {
        {UnitValueType::POSITION, start, unit(&Data::distToStartPlaneUnit), 0.0, {}},
        {UnitValueType::POSITION, end, unit(&Data::distToEndPlaneUnit), 0.0, {}},
        {UnitValueType::POSITION, length, unit(&Data::syncLengthUnit), 0.0, {}},
    };
    // The unit strings, like the camera name above, must be in the buffer before the data builder
    // opens.
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::KinCfgBeltSyncDataBuilder data(builder);
    data.add_dynLimFactor(factor);
    data.add_syncLength(entries[2].value);
    data.add_distToEndPlane(entries[1].value);
    data.add_distToStartPlane(entries[0].value);
    // Without an offset the unit field is left absent, and the value stands alone in the table.
    if (!entries[2].unitOffset.IsNull()) data.add_syncLengthUnit(entries[2].unitOffset);
    if (!entries[1].unitOffset.IsNull()) data.add_distToEndPlaneUnit(entries[1].unitOffset);
    if (!entries[0].unitOffset.IsNull()) data.add_distToStartPlaneUnit(entries[0].unitOffset);
    data.add_coordSysNameCameraDefault(cameraOffset);
    const auto dataOffset = data.Finish();
    // Possible only now that the data table is finished; a string created between its start and
    // its Finish would break the nesting rule.
    const auto nameOffset = builder.CreateString(name);
    out = motion::core::fbtypes::CreateKinCfgBeltSync(builder, nameOffset, dataOffset);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) return kinFail(callback, comm::datalayer::DL_TYPE_MISMATCH, dataError(address));
    // A null belt configuration is left to extractFB, which answers it with DL_INVALID_HANDLE.
    return extractFB(address, table, cfg->getKinBeltSyncCfg(), callback);
  }

  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinBeltSyncCfg* belts,
                     const ResponseCallback& callback) {
    namespace dl = comm::datalayer;
    // The name in the address is the belt to change, the name in the table the one it shall have
    // afterwards. The order of steps depends on this: all values are set under the old name, and
    // the rename comes last.
    std::string oldName;
    if (!beltNameOf(address, oldName)) return noBeltName(address, callback);
    if (belts == nullptr) return kinFail(callback, dl::DL_INVALID_HANDLE, "Object not found");
    // Data and name are both required and both tested before a setter runs, so a table without one
    // of them changes nothing. The name must be sent even when it stays the same.
    if (table->data() == nullptr) {
      kinFail(callback, dl::DL_INVALID_CONFIGURATION,
              "No data in flatbuffer for belt synchronization configuration. Address: " + address);
      return dl::DL_INVALID_CONFIGURATION;
    }
    if (table->name() == nullptr) {
      kinFail(callback, dl::DL_INVALID_CONFIGURATION,
              "Name is not given in flatbuffer for belt synchronization configuration. Address: " + address);
      return dl::DL_INVALID_CONFIGURATION;
    }
    const std::string newName = table->name()->str();
    // A rename onto another existing belt is refused before anything
    // changes: the kernel would keep both names and report success.
    if (newName != oldName) {
      // With belts A and B, writing the name B to A's address ends here. Writing A to A skips the
      // test, because the name would find itself.
      const std::vector<std::string> names = belts->getBeltNames();
      if (std::find(names.begin(), names.end(), newName) != names.end()) {
        beltFail(callback, dl::DL_INVALID_CONFIGURATION, DETAIL_DIAG_BELT_NOT_FOUND,
                 "Belt synchronization configuration for belt " + newName + " already exists.");
        return dl::DL_INVALID_CONFIGURATION;
      }
    }
    const Data* d = table->data();
    // Each setter gets the belt's old name as its key.
    std::vector<FBReadDataNamed> entries = {
        {"distToStartPlane", UnitValueType::POSITION, d->distToStartPlane(), oldName, d->distToStartPlaneUnit(),
         [belts](std::string belt, double v) { return belts->setDistToStartPlane(belt, v); }},
        {"distToEndPlane", UnitValueType::POSITION, d->distToEndPlane(), oldName, d->distToEndPlaneUnit(),
         [belts](std::string belt, double v) { return belts->setDistToEndPlane(belt, v); }},
        {"syncLength", UnitValueType::POSITION, d->syncLength(), oldName, d->syncLengthUnit(),
         [belts](std::string belt, double v) { return belts->setSyncLength(belt, v); }},
    };
    // A false is kept and not acted on at once: the camera name and the factor are still set, and
    // the final result becomes DL_FAILED.
    const bool lengths = readFromFlatbuffer(address, entries, callback);
    // An absent camera name is the empty name, which the kernel refuses.
    const std::string camera = d->coordSysNameCameraDefault() != nullptr ? d->coordSysNameCameraDefault()->str() : "";
    // Both setters run before either result is looked at, so a refused camera name does not keep
    // the factor from being set. A failure of either one ends the write before the rename.
    const DlResult first = checkWriteReturnValue(belts->setCoordSysNameCameraDefault(oldName, camera), oldName, callback);
    const DlResult second = checkWriteReturnValue(belts->setDynLimFactor(oldName, d->dynLimFactor()), oldName, callback);
    if (static_cast<int32_t>(first) < 0) return first;
    if (static_cast<int32_t>(second) < 0) return second;
    // With an unchanged name the write is complete, and no list of names is sent.
    if (newName == oldName) return lengths ? dl::DL_OK : dl::DL_FAILED;
    MOV_TRACE_MSG("Rename node %s --> %s", oldName.c_str(), newName.c_str());
    // Setters keyed by oldName belong above this call.
    const DlResult renamed = checkWriteReturnValue(belts->renameBeltName(oldName, newName), newName, callback);
    if (static_cast<int32_t>(renamed) < 0) return renamed;
    std::string newAddress;
    // After a rename the callback gets the current list of belt names, provided an address with
    // the new last element could be formed.
    if (ProviderHelper::exchangeLastSubNodeOfAddress(address, newName, newAddress)) answerNames(*belts, callback);
    return lengths ? dl::DL_OK : dl::DL_FAILED;
  }

  std::string requestError(const std::string& address) const {
    return "Invalid configuration request data for belt synchronization of " + beltObjectWords(address) + ".";
  }
  std::string dataError(const std::string& address) const {
    return "Invalid configuration data for belt synchronization of " + beltObjectWords(address) + ".";
  }
  // A belt's answer leaves values equal to their defaults out.
  bool forceDefaults() const { return false; }

  static MotionResult addBelt(cfg::IKinBeltSyncCfg& belts, const std::string& name) {
    // Used by onCreate and by the combined node, so a new belt starts alike on both routes. Only
    // the factor is set, to 0.1; the other members keep what KinBeltSyncCfgT gives them.
    cfg::KinBeltSyncCfgT record;
    record.dynLimFactor = 0.1;
    return belts.addKinBeltSyncCfg(name, record);
  }

 private:
  // The frame's write path, which writeCfg replaces.
  friend class NodeCfgKinSection<NodeCfgKinBeltSync, motion::core::fbtypes::KinCfgBeltSync>;
  // Same name as the public worker, but it takes the whole kinematics and adds just the step to
  // its belts. The friend declaration lets the frame call it although it is private.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    return extractFB(address, table, cfg->getKinBeltSyncCfg(), callback);
  }

  // Answers a refusal with its own detail; always DL_FAILED.
  static DlResult beltFail(const ResponseCallback& callback, DlResult result, std::uint32_t detail,
                           const std::string& text) {
    // The "%s" keeps a percent sign in a belt name or address from being read as a format.
    ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_KIN_CFG, detail, "%s", text.c_str());
    return comm::datalayer::DL_FAILED;
  }
  [[gnu::visibility("hidden")]] static DlResult noBeltName(const std::string& address, const ResponseCallback& callback) {
    // Gives DL_FAILED like beltFail, so methods with a result can return it directly, while the
    // void handlers call it and leave.
    return beltFail(callback, comm::datalayer::DL_INVALID_ADDRESS, DETAIL_DIAG_SEARCH_NODE,
                    "Could not extract belt name from address: " + address);
  }
  cfg::IKinBeltSyncCfg* beltsOf(const std::string& address, const ResponseCallback& callback) {
    cfg::IKinBeltSyncCfg* belts = nullptr;
    const DlResult found = getObjectCfg(address, belts);
    // A null pointer counts as an error even if the lookup's result is not negative, and
    // DL_INVALID_HANDLE is then sent in its place. Callers return on null without answering again.
    if (static_cast<int32_t>(found) < 0 || belts == nullptr) {
      beltFail(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_HANDLE),
               DETAIL_DIAG_SEARCH_NODE, "Belt configuration not found for address: " + address);
      return nullptr;
    }
    return belts;
  }
  [[gnu::visibility("hidden")]] static void answerNames(const cfg::IKinBeltSyncCfg& belts, const ResponseCallback& callback) {
    Variant names;
    names.setValue(belts.getBeltNames());
    callback(comm::datalayer::DL_OK, &names);
  }
};

// Treats the error reaction and all belts as one table. The two member nodes are complete nodes,
// used here for their build and extract methods; this class adds the choice of belts and the
// creating and removing.
class NodeCfgKinBeltSyncAll
    : public NodeCfgKinSection<NodeCfgKinBeltSyncAll, motion::core::fbtypes::KinCfgBeltSyncAll> {
 public:
  explicit NodeCfgKinBeltSyncAll(IProviderMgr* providerMgr)
      : NodeCfgKinSection(providerMgr), m_belt(providerMgr), m_error(providerMgr) {
    m_metaDataInfo =
        variableInfo(kinSectionInfo("configuration for 'kinematics belt synchronization'", "kinCfgBeltSyncAll.bfbs"));
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    cfg::IKinBeltSyncCfg* belts = cfg->getKinBeltSyncCfg();
    if (belts == nullptr) return kinFail(callback, comm::datalayer::DL_INVALID_HANDLE, "Object not found");
    flatbuffers::Offset<NodeCfgKinBeltSyncError::Table> error;
    // Without a request the error reaction is included; with one, only if the request contains it,
    // and its table then chooses the units. Otherwise error stays a null offset and the field is
    // left out.
    if (request == nullptr || request->errorReaction() != nullptr) {
      cfg::IKinBeltSyncErrorCfg* err = belts->getErrorCfg();
      if (err == nullptr) return kinFail(callback, comm::datalayer::DL_INVALID_HANDLE, "Object not found");
      if (static_cast<int32_t>(m_error.buildFB(address, builder, err, request != nullptr ? request->errorReaction() : nullptr, error,
                          callback)) < 0) {
        return comm::datalayer::DL_FAILED;
      }
    }
    std::vector<flatbuffers::Offset<NodeCfgKinBeltSync::Table>> list;
    // Walks the configured belts, not the requested ones. With belts A, B and C and a request for
    // C and X, the answer holds C alone and X is not reported; without a request all three are
    // answered.
    for (const std::string& name : belts->getBeltNames()) {
      const NodeCfgKinBeltSync::Data* units = nullptr;
      if (request != nullptr) {
        const NodeCfgKinBeltSync::Table* entry = nullptr;
        // The first entry with the name wins, and entries without a name are passed over.
        for (flatbuffers::uoffset_t i = 0; request->belts() != nullptr && i < request->belts()->size(); ++i) {
          const auto* candidate = request->belts()->Get(i);
          if (candidate->name() != nullptr && candidate->name()->str() == name) {
            entry = candidate;
            break;
          }
        }
        if (entry == nullptr) continue;
        // Null if the entry gives a name but no data; the belt is then answered with no units
        // chosen.
        units = entry->data();
      }
      flatbuffers::Offset<NodeCfgKinBeltSync::Table> one;
      // The true makes an empty unit in the combined request count as none, unlike at the single
      // belt's own address.
      if (static_cast<int32_t>(m_belt.buildBelt(address, builder, *belts, name, units, true, one, callback)) < 0) {
        return comm::datalayer::DL_FAILED;
      }
      list.push_back(one);
    }
    // The belt tables are finished by now, and the vector holds their offsets. It is added even
    // when empty, so a reader gets a list of length 0 and not a missing field.
    const auto vector = builder.CreateVector(list);
    motion::core::fbtypes::KinCfgBeltSyncAllBuilder table(builder);
    if (!error.IsNull()) table.add_errorReaction(error);
    table.add_belts(vector);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Read and write only: the string create type never reaches the answer.
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createTypeString(address, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, comm::datalayer::TYPE_DL_STRING, m_metaDataInfo, callback, "", true,
                                    "");
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    if (!fillPointers(callback, true)) return comm::datalayer::DL_FAILED;
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) return kinFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "Wrong type of data");
    return extractFB(address, table, cfg->getKinBeltSyncCfg(), callback);
  }

  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    // Leads to the same worker as writeCfg, which also deals with a null belt configuration.
    return extractFB(address, table, cfg->getKinBeltSyncCfg(), callback);
  }

  // Belts named are created or changed, belts not named are removed; each
  // entry by itself, the first problem answered.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinBeltSyncCfg* belts,
                     const ResponseCallback& callback) {
    namespace dl = comm::datalayer;
    if (belts == nullptr) return kinFail(callback, dl::DL_INVALID_HANDLE, "Object not found");
    if (table->errorReaction() != nullptr) {
      cfg::IKinBeltSyncErrorCfg* err = belts->getErrorCfg();
      if (err == nullptr) return kinFail(callback, dl::DL_INVALID_HANDLE, "Object not found");
      // Applied before the belts. If a part of it is refused, the write ends here and no belt is
      // touched.
      const DlResult r = m_error.extractFB(address, table->errorReaction(), err, callback);
      if (r != dl::DL_OK) return r;
    }
    // A missing list and an empty one differ: a missing one leaves the belts alone, while an empty
    // one runs on and has each configured belt removed.
    if (table->belts() == nullptr) return dl::DL_OK;
    DiagCollector collected;
    const char* const at = node_tree::KIN_CFG_FUNCTIONS_BELTSYNC;
    // A copy of the names at the start, from which the belts found in the table are struck out;
    // what is left is removed at the end. With A and B configured and a table of B and C, B is
    // changed, C created and A removed.
    std::vector<std::string> existing = belts->getBeltNames();
    for (flatbuffers::uoffset_t i = 0; i < table->belts()->size(); ++i) {
      const auto* entry = table->belts()->Get(i);
      const std::string name = entry->name() != nullptr ? entry->name()->str() : "";
      const auto known = std::find(existing.begin(), existing.end(), name);
      if (known != existing.end()) {
        existing.erase(known);
      } else if (!ProviderHelper::checkName(name)) {
        // A refused name skips this entry alone; the loop goes on with the next one.
        collected.addDiagnosis(MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, at,
                               "Value does not fit to naming conventions : %s", name.c_str());
        continue;
      } else if (NodeCfgKinBeltSync::addBelt(*belts, name) == cfg::BELT_SYNC_NOT_ALLOWED) {
        // Only BELT_SYNC_NOT_ALLOWED stops the entry at this point. Other results go on to
        // extractFB, BELT_SYNC_EXISTS among them, so for a name listed twice the later values are
        // written over the earlier ones.
        collected.addDiagnosis(MAIN_DIAG_KIN_CFG, DETAIL_DIAG_STATE, at, "%s",
                               "Creation of a belt synchronization configuration is only allowed in state SETUP or "
                               "SERVICE.");
        continue;
      }
      // Forms the address the belt has on its own, since extractFB takes its key from there.
      // Address and entry then carry the same name, so the rename part is not entered.
      const std::string beltAddress = address + node_tree::BELTS + "/" + name;
      if (m_belt.extractFB(beltAddress, entry, belts, callback) != dl::DL_OK) {
        collected.addDiagnosis(MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, at,
                               "Could not write configuration data for belt synchronization: %s", name.c_str());
      }
    }
    // Runs after the loop, when the whole table has been gone through and the names left over are
    // known. Only a refusal because of the state is collected.
    for (const std::string& name : existing) {
      if (belts->removeKinBeltSyncCfg(name) == cfg::BELT_SYNC_NOT_ALLOWED) {
        collected.addDiagnosis(MAIN_DIAG_KIN_CFG, DETAIL_DIAG_STATE, at,
                               "Removing belt %s is only allowed in state SETUP or SERVICE.", name.c_str());
      }
    }
    const auto& all = collected.getAllDiag();
    // Nothing collected means success. Otherwise the first diagnosis gives the codes and text of
    // the answer, and the collector with all of them goes along.
    if (all.empty()) return dl::DL_OK;
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_CONFIGURATION, all.front().mainCode,
                                        all.front().detailedCode, collected, "%s", all.front().text.c_str());
    return dl::DL_INVALID_CONFIGURATION;
  }

  std::string requestError(const std::string& address) const {
    return "Invalid configuration request data for belt synchronization of " + beltObjectWords(address) + ".";
  }
  std::string dataError(const std::string&) const { return "Wrong type of data"; }
  // The belts are answered as the single-belt node answers them.
  bool forceDefaults() const { return false; }

 private:
  // Held by value, so both helpers live exactly as long as this node.
  NodeCfgKinBeltSync m_belt;
  NodeCfgKinBeltSyncError m_error;
};

}  // namespace motion::core::provider_new
