// Kinematics value state nodes. Positions in the axis coordinate system
// take the unit of the axis behind each coordinate; the other systems the
// kinematics' own position units.

#include "provider/nodes/state/kin/node_state_kin_values.h"

#include <atomic>

#include "dynamicLimitsState_generated.h"
#include "kinActualValues_generated.h"
#include "kinCmdValues_generated.h"
#include "kinIpoValues_generated.h"
#include "kinPosValues_generated.h"
#include "stateMCSSet_generated.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/debug_trace.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/obj_kin.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"
#include "motion/core/system/motion_sys.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using COS = cmd::kin::CmdTargetCOS;
using StrVec = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;
using FBWriteData = NodeBaseUnits::FBWriteData;

namespace {

// Checks the request and answers with the caller's text if it does not fit. Success can leave
// table null, so callers test it before they read requested units. The text is passed through "%s"
// so that a per-cent sign in it is not taken as a format.
template <typename T>
bool requestTable(const comm::datalayer::Variant* input, const T*& table, const char* text,
                  const NodeBase::ResponseCallback& callback) {
  if (NodeStateBase::verifyRequestTable(input, table)) return true;
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT, "%s",
                                      text);
  return false;
}

}  // namespace

// Lets free functions such as kinValues use the node's position conversion. The two offsets are
// usable only after a true result, and since they are created in builder, the call must come
// before a table is opened there.
bool kinPosVectors(NodeBaseUnits& node, const std::string& address, const KinPosArray& si, bool acs,
                   const StrVec* requested, flatbuffers::FlatBufferBuilder& builder,
                   const NodeBase::ResponseCallback& callback, flatbuffers::Offset<flatbuffers::Vector<double>>& values,
                   flatbuffers::Offset<StrVec>& units) {
  // Without requested units, in ACS each coordinate takes the unit of the
  // axis configured for it, checked against the other axes of the index.
  return node.prepareFlatbufferWriteKinPos(address, si, acs, requested, builder, callback, values, units);
}

// ---- positions ------------------------------------------------------------------

NodeStateKinPos::NodeStateKinPos(IProviderMgr* mgr, const MetaDataInfo& info, const DataGetter& getter)
    : NodeStateBase(mgr), m_cos(COS::ACS), m_getPosFromData(getter) {
  // Only the data getter is set by this constructor; m_getPosFromSys stays empty, which is how
  // onRead tells the two sources apart. The path is set after the assignment, which replaces the
  // whole record.
  m_metaDataInfo = stateInfo(info);
  m_metaDataInfo.bfbsPath = "kinPosValues.bfbs";
}

NodeStateKinPos::NodeStateKinPos(IProviderMgr* mgr, const MetaDataInfo& info, COS cos, const CosGetter& getter)
    : NodeStateBase(mgr), m_cos(cos), m_getPosFromSys(getter) {
  // Here the system getter is set, so onRead asks the kernel for the position in the system cos.
  m_metaDataInfo = stateInfo(info);
  m_metaDataInfo.bfbsPath = "kinPosValues.bfbs";
}

// Gets the position from one of two sources and answers it with units. The source is asked before
// the request is checked, so an unknown kinematics is reported even if the request is malformed
// too.
void NodeStateKinPos::onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) {
  KinPosArray pos{};
  data::IKinData* kin = nullptr;
  if (m_getPosFromSys) {
    if (!fillPointers(callback, true)) return;
    std::string name;
    // The kernel is asked by name, so the address must name exactly one kinematics.
    if (!ProviderHelper::getKinName(address, name) || name.empty() || name == "*") {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                          "invalid address: %s", address.c_str());
      return;
    }
    MotionResult result = 0;
    {
      // The kernel walks the kinematics' active frames from this thread:
      // the frames stay whole while the read holds the buffer's guard.
      const auto guard = commandReadGuard(m_motionSys->getMotionObject(name.c_str()));
      result = m_getPosFromSys(*m_motionSys, name.c_str(), pos.data(), m_cos, true, false);
    }
    // Tested ahead of the general failure bit, so that an unavailable system gets its own answer
    // and is not reported as a missing kinematics.
    if (result == KIN_POS_COS_UNAVAILABLE) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_RESOURCE_UNAVAILABLE, MAIN_DIAG_STATE, 0x0C550315u,
                                          "Coordinate system %s currently not available",
                                          cmd::kin::cmdTargetCOStoString(m_cos));
      return;
    }
    if ((result & 0x80000000u) != 0) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                          "Kinematics %s does not exist", name.c_str());
      return;
    }
  } else {
    // This path reads the kinematics' data object and needs neither the kernel's system interface
    // nor the command guard.
    const DlResult found = getObjectData(address, kin);
    if (static_cast<int32_t>(found) < 0 || kin == nullptr) {
      // If the lookup succeeded but gave no object, its code would read as success, so an invalid
      // handle takes its place.
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_HANDLE),
                                          MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                          "Kinematics with address %s does not exist", address.c_str());
      return;
    }
    pos = m_getPosFromData(*kin);
  }
  const fbt::KinPosValues* request = nullptr;
  // The request is optional and carries only the wanted units; without one, request stays null and
  // createKinPosFB gets no unit list.
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for kinematics position values)",
                    callback)) {
    return;
  }
  auto builder = stateAnswerBuilder();
  flatbuffers::Offset<fbt::KinPosValues> table;
  // Only ACS takes a unit per axis; for the other systems the flag is false and the kinematics'
  // own position units apply.
  if (!createKinPosFB(address, pos, m_cos == COS::ACS, request != nullptr ? request->units() : nullptr, builder,
                      callback, table)) {
    return;
  }
  builder.Finish(table);
  Variant out;
  finishInto(builder, out);
  callback(dl::DL_OK, &out);
}

void NodeStateKinPos::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string typeAddress;
  if (!createTypeString(address, typeAddress, callback, true)) return;
  ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
}

// ---- actual and interpolated values ---------------------------------------------

namespace {

// Builds the answer for both the actual and the interpolated values, whose tables have the same
// fields. Table and TableBuilder must belong to the same schema type. The position is treated as
// ACS, so each coordinate takes its axis' unit.
template <typename Table, typename TableBuilder>
NodeStateBase::DlResult kinValues(NodeBaseUnits& node, const std::string& address, comm::datalayer::Variant& out,
                                  const comm::datalayer::Variant* input, const KinPosArray& pos, double vel,
                                  double acc, double jrk, const char* typeText,
                                  const NodeBase::ResponseCallback& callback) {
  const Table* request = nullptr;
  if (!requestTable(input, request, typeText, callback)) return dl::DL_TYPE_MISMATCH;
  auto builder = stateAnswerBuilder();
  // Each entry holds the kind of value, the number and the requested unit or null. The conversion
  // leaves its number and unit text in the same entry, and the table below reads them by index, so
  // velocity, acceleration and jerk must keep this order.
  std::vector<FBWriteData> list{
      {UnitValueType::VELOCITY, vel, request != nullptr ? request->velUnit() : nullptr, 0.0, {}},
      {UnitValueType::ACCELERATION, acc, request != nullptr ? request->accUnit() : nullptr, 0.0, {}},
      {UnitValueType::JERK, jrk, request != nullptr ? request->jrkUnit() : nullptr, 0.0, {}}};
  // Creates the unit strings, which is why it runs before the table builder is opened.
  if (!node.prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_SUBMODULE_FAILURE;
  flatbuffers::Offset<flatbuffers::Vector<double>> values;
  flatbuffers::Offset<StrVec> units;
  if (!kinPosVectors(node, address, pos, true, request != nullptr ? request->posUnits() : nullptr, builder, callback,
                     values, units)) {
    return dl::DL_SUBMODULE_FAILURE;
  }
  // From here to Finish only fields may be added; another string or vector started in this builder
  // would break the nesting rule of FlatBuffers.
  TableBuilder table(builder);
  table.add_pos(values);
  table.add_vel(list[0].value);
  table.add_acc(list[1].value);
  table.add_jrk(list[2].value);
  table.add_posUnits(units);
  table.add_velUnit(list[0].unitOffset);
  table.add_accUnit(list[1].unitOffset);
  table.add_jrkUnit(list[2].unitOffset);
  builder.Finish(table.Finish());
  NodeStateBase::finishInto(builder, out);
  return dl::DL_OK;
}

}  // namespace

NodeStateKinValuesActual::NodeStateKinValuesActual(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("actual kinematic values", "kinActualValues.bfbs");
}

NodeStateBase::DlResult NodeStateKinValuesActual::createFB(const std::string& address, Variant& out,
                                                           const Variant* input, data::IKinData* source,
                                                           const ResponseCallback& callback) {
  // Each value through its own getter, as the kernel has it now.
  const KinPosArray pos = source->getActualPos();
  // The node passes itself because kinValues is a free function and needs its unit conversion. The
  // table type has to match the schema named in the constructor.
  return kinValues<fbt::KinActualValues, fbt::KinActualValuesBuilder>(
      *this, address, out, input, pos, source->getActualVel(), source->getActualAcc(), source->getActualJrk(),
      "Invalid type given (expected flatbuffer for kinematics actual values)", callback);
}

NodeStateKinValuesIpo::NodeStateKinValuesIpo(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("interpolated kinematic values", "kinIpoValues.bfbs");
}

NodeStateBase::DlResult NodeStateKinValuesIpo::createFB(const std::string& address, Variant& out,
                                                        const Variant* input, data::IKinData* source,
                                                        const ResponseCallback& callback) {
  const KinPosArray pos = source->getIpoPos();
  // Same path as the actual values, with the interpolated getters and the table type of this
  // node's schema.
  return kinValues<fbt::KinIpoValues, fbt::KinIpoValuesBuilder>(
      *this, address, out, input, pos, source->getIpoVel(), source->getIpoAcc(), source->getIpoJrk(),
      "Invalid type given (expected flatbuffer for kinematics ipo values)", callback);
}

// ---- active command position ----------------------------------------------------

NodeStateKinActCmdPos::NodeStateKinActCmdPos(IProviderMgr* mgr) : NodeStateBase(mgr) {
  m_metaDataInfo = stateInfo("unit scaled commanded kinematics position");
}

// Delivers the active command's position in the system that the last part of the address selects,
// scaled to configured units. The command record is copied, transformed in SI if the systems
// differ, and converted at the end. Each failure has already been answered when this returns, so
// callers must only stop. The commanded values node uses it as well, with its own address.
NodeStateBase::DlResult NodeStateKinActCmdPos::getActiveCmdPosScaled(const std::string& address, KinPosArray& out,
                                                                     const ResponseCallback& callback) {
  data::IKinData* kin = nullptr;
  const DlResult found = getObjectData(address, kin);
  if (static_cast<int32_t>(found) < 0 || kin == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_HANDLE),
                                        MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT, "Kinematics with address %s does not exist",
                                        address.c_str());
    return dl::DL_FAILED;
  }
  // One copy of the record, so position and system belong together.
  const data::ActiveKinCmdDataT command = kin->getActiveCmdData();
  std::string last;
  ProviderHelper::getLastSubNodeOfAddress(address, last);
  // An address ending in "pos" or "act-cmd" keeps the command's own system and needs no
  // transformation. One ending in "acs" for a command in PCS changes the target and leads through
  // the kernel below.
  COS target = command.cos;
  if (last == "acs") {
    target = COS::ACS;
  } else if (last == "pcs") {
    target = COS::PCS;
  } else if (last != "pos" && last != "act-cmd") {
    // Other endings select no system and are refused without a diagnosis text.
    callback(dl::DL_FAILED, nullptr);
    return dl::DL_FAILED;
  }
  KinPosArray si{};
  // The record's array must not be longer than KinPosArray, as the copy runs to the end of the
  // source.
  std::copy(std::begin(command.pos), std::end(command.pos), si.begin());
  if (target != command.cos) {
    // The kernel's system interface, reached without the node's pointers.
    const MotionSysIfT* table = ExtDepMgr::getInstance()->getMotionSysIF();
    // The acquire load makes visible what a thread wrote before it published the pointer with a
    // release store. A null word means that the interface is not there.
    auto* sys = table != nullptr ? static_cast<IMotionSys*>(std::atomic_ref<void* const>(table->words[0]).load(
                                       std::memory_order_acquire))
                                 : nullptr;
    if (sys == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                          "active command position in %s: no coordinate transformation of the motion "
                                          "kernel available (command targets %s)",
                                          cmd::kin::cmdTargetCOStoString(target),
                                          cmd::kin::cmdTargetCOStoString(command.cos));
      return dl::DL_UNSUPPORTED;
    }
    std::string name;
    ProviderHelper::getKinName(address, name);
    IObjKin* object = nullptr;
    // Preset to a failure, so that a lookup without an object skips the kernel call and still ends
    // in the refusal below.
    MotionResult result = 0xF0100004u;  // no such kinematics
    // The kernel writes into its argument, so si takes over the result only after a confirmed
    // transformation.
    KinPosArray copy = si;
    if (static_cast<int32_t>(getObjectData(address, object)) >= 0 && object != nullptr) {
      const auto guard = commandReadGuard(object->toIObj());  // the kernel walks the active frames
      // SI in, SI out.
      result = sys->kinCoordTransform(name.c_str(), copy.data(), static_cast<std::int32_t>(command.cos),
                                      static_cast<std::int32_t>(target), true);
    }
    // Nothing transformed (no command with an MCS job, 0x00100001) or a
    // failure: refused, never published as if transformed.
    if (result != 0x00100000u) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                          "active command position in %s: the kernel did not transform it from %s "
                                          "(0x%x)",
                                          cmd::kin::cmdTargetCOStoString(target),
                                          cmd::kin::cmdTargetCOStoString(command.cos), result);
      return dl::DL_FAILED;
    }
    si = copy;
  }
  IObjKin* object = nullptr;
  // Looked up whether or not a transformation ran, since the configuration is needed for the
  // units.
  const DlResult lookedUp = getKinObject(address, object);
  if (static_cast<int32_t>(lookedUp) < 0 || object == nullptr || object->getKinCfg() == nullptr) {
    // The reader gets the lookup's own failure if there is one, otherwise a general failure for a
    // missing object or configuration.
    callback(static_cast<int32_t>(lookedUp) < 0 ? lookedUp : DlResult(dl::DL_FAILED), nullptr);
    return static_cast<int32_t>(lookedUp) < 0 ? lookedUp : DlResult(dl::DL_FAILED);
  }
  std::string message;
  // The units follow the target, not the command's system: after a transformation from PCS to ACS
  // the values must be scaled with the units of the axes. The object manager is passed along with
  // the configuration.
  if (!UnitHelperObject::kinPosFromSI(*object->getKinCfg(), ExtDepMgr::getInstance()->getObjectManager(), si.data(),
                                      out.data(), target == COS::ACS, message, nullptr)) {
    // The reason goes to the trace only; the reader receives just the failure code.
    MOV_TRACE_ERR("conversion with kinPosFromSI() failed! %s", message.c_str());
    callback(dl::DL_FAILED, nullptr);
    return dl::DL_FAILED;
  }
  return dl::DL_OK;
}

// The read input is ignored, so units cannot be requested here; the answer is a plain array of
// numbers.
void NodeStateKinActCmdPos::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  KinPosArray pos{};
  // Already answered in getActiveCmdPosScaled; a second callback would answer the same read twice.
  if (static_cast<int32_t>(getActiveCmdPosScaled(address, pos, callback)) < 0) return;
  Variant out;
  out.setArray(dl::VariantType::ARRAY_FLOAT64, pos.data(), pos.size());
  callback(dl::DL_OK, &out);
}

void NodeStateKinActCmdPos::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string typeAddress;
  if (!createBasicTypeString(address, dl::VariantType::ARRAY_FLOAT64, typeAddress, callback, true)) return;
  ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
}

// ---- commanded values -----------------------------------------------------------

NodeStateKinValuesCommanded::NodeStateKinValuesCommanded(IProviderMgr* mgr)
    : NodeStateFb(mgr), m_cmdSource(mgr), m_limits(mgr), m_actCmdPos(mgr) {
  // The three member nodes serve as helpers: createFB calls their building and scaling methods
  // directly to fill its own answer.
  setInfo("commanded kinematics values", "kinCmdValues.bfbs");
}

// Builds the answer from optional parts. Each part is created only if its field is requested, and
// its offset stays null otherwise, so the second half can tell what to add. All parts are finished
// before the table is opened, as FlatBuffers requires.
NodeStateBase::DlResult NodeStateKinValuesCommanded::createFB(const std::string& address, Variant& out,
                                                              const Variant* input, data::IKinData* source,
                                                              const ResponseCallback& callback) {
  using T = fbt::KinCmdValues;
  auto builder = stateAnswerBuilder();
  // The command id and source belong to the kernel object; a kinematics
  // removed since the data lookup is answered as unknown.
  IObj* kin = nullptr;
  const DlResult found = getObject(address, kin);
  // The kernel object is needed in any case, because the command id in the answer is read from it.
  if (static_cast<int32_t>(found) < 0 || kin == nullptr) {
    answerNoSource(callback, found, address);
    return dl::DL_INVALID_HANDLE;
  }
  const T* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for kinematics cmd values)", callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  flatbuffers::Offset<fbt::CmdSource> src;
  flatbuffers::Offset<flatbuffers::String> cos;
  flatbuffers::Offset<fbt::DynamicLimitsState> lim;
  flatbuffers::Offset<flatbuffers::Vector<double>> pos;
  // If only the position is requested, the answer holds the position and the command id, and the
  // other three offsets stay null.
  if (fieldRequested(request, T::VT_SRC)) src = m_cmdSource.buildFB(builder, kin);
  if (fieldRequested(request, T::VT_TARGETCOORDSYSTEM)) {
    cos = builder.CreateString(cmd::kin::cmdTargetCOStoString(source->getActiveCmdCOS()));
  }
  if (fieldRequested(request, T::VT_LIM)) {
    // The helper writes into the same builder and receives the nested limits table as its own
    // request, so units requested there reach it.
    const DlResult result =
        m_limits.buildFB(address, builder, request != nullptr ? request->lim() : nullptr, source, lim, callback);
    if (static_cast<int32_t>(result) < 0) return result;
  }
  if (fieldRequested(request, T::VT_POS)) {
    KinPosArray values{};
    // The last part of this node's address decides the coordinate system there. A failure ends the
    // whole read, even if source and limits have been built already.
    const DlResult result = m_actCmdPos.getActiveCmdPosScaled(address, values, callback);
    if (static_cast<int32_t>(result) < 0) return result;
    pos = builder.CreateVector(values.data(), values.size());
  }
  T::Builder table(builder);
  // Added without a check for a request, unlike the four parts below.
  table.add_cmdId(kin->getExecCmdID());
  // A null offset means that the part was not built, so the field is left out of the table.
  if (!src.IsNull()) table.add_src(src);
  if (!cos.IsNull()) table.add_targetCoordSystem(cos);
  if (!lim.IsNull()) table.add_lim(lim);
  if (!pos.IsNull()) table.add_pos(pos);
  builder.Finish(table.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

// ---- joint-transformation set state ----------------------------------------------

namespace {
// The folder of a kinematics' sets, the name given as `*`.
constexpr const char* MCS_SETS_COLLECTION = "motion/kin/*/state/coord-systems/mcs";
}  // namespace

NodeStateKinJntTrafoSet::NodeStateKinJntTrafoSet(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("state of a single joint transformation set", "stateMCSSet.bfbs");
}

TypeInformation NodeStateKinJntTrafoSet::getTypeInformation() const {
  // The last part, "setname", stands for the name of a set. onMetadata builds type addresses with
  // the same ending, so the two must be changed together.
  return {{"motion/kin/state/coord-systems/mcs/setname", "stateMCSSet.bfbs"}};
}

// Publishes what the last validation of one set reported. The set is named by the last part of the
// address, and the answer is the list of diagnoses with a flag derived from it.
NodeStateBase::DlResult NodeStateKinJntTrafoSet::createFB(const std::string& address, Variant& out, const Variant*,
                                                          IObjKin* source, const ResponseCallback& callback) {
  std::string set;
  if (!ProviderHelper::getLastSubNodeOfAddress(address, set) || set.empty()) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "Invalid address: %s", address.c_str());
    return dl::DL_INVALID_ADDRESS;
  }
  std::vector<IDiagCollector::DiagInfo> found;
  cfg::IKinCfg* cfg = source->getKinCfg();
  // A kinematics without a configuration or without this interface leaves the list empty and still
  // gets an answer.
  const cfg::IMcs* mcs = cfg != nullptr ? cfg->getMcsInterface() : nullptr;
  if (mcs != nullptr) {
    // The shared pointer keeps the collector alive while its entries are read; found then holds
    // its own list.
    if (const std::shared_ptr<IDiagCollector> collector = mcs->getDiagnosesFromLastValidation(set)) {
      found = collector->getAllDiag();
    }
  }
  auto builder = stateAnswerBuilder();
  std::vector<flatbuffers::Offset<fbt::JointTrafoCheckDiag>> entries;
  for (const auto& d : found) {
    // The strings of an entry are created before its builder is opened, and each entry is finished
    // before the next one starts.
    const auto uri = builder.CreateString(d.uri);
    const auto text = builder.CreateString(d.text);
    fbt::JointTrafoCheckDiagBuilder e(builder);
    // An entry without a main code gets the general one for kinematics configuration, so no
    // diagnosis is published with zero.
    e.add_mainDiagCode(d.mainCode != 0 ? d.mainCode : MAIN_DIAG_KIN_CFG);
    e.add_detailDiagCode(d.detailedCode);
    e.add_uri(uri);
    e.add_description(text);
    entries.push_back(e.Finish());
  }
  const auto vector = builder.CreateVector(entries);
  fbt::StateMCSSetBuilder t(builder);
  // Derived from the list alone: a single diagnosis makes the set invalid whatever its code, and a
  // set with no recorded diagnoses reads as valid.
  t.add_valid(found.empty());
  t.add_diagnoses(vector);
  builder.Finish(t.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

// Lists the names of the sets configured for the kinematics in the address.
void NodeStateKinJntTrafoSet::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  if (!ProviderHelper::getKinName(address, name) || name.empty()) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "Invalid address: %s", address.c_str());
    return;
  }
  cfg::IKinCfg* cfg = nullptr;
  // The names come from the configuration, so this uses the configuration lookup and no kernel
  // call.
  const DlResult found = getObjectCfg(address, cfg);
  if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
    // A lookup that succeeds without a configuration is answered as an invalid address, so the
    // error never carries a success code.
    ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                        MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "Can't find kinematics with address %s", address.c_str());
    return;
  }
  const cfg::IMcs* mcs = cfg->getMcsInterface();
  Variant out;
  // No interface gives an empty list and a success code, so browsing does not fail for a
  // kinematics without sets.
  out.setValue(mcs != nullptr ? mcs->getJntTrafoSetNames() : std::vector<std::string>{});
  callback(dl::DL_OK, &out);
}

// Serves two kinds of address, the folder of the sets and a single set. The kinematics' name is
// replaced by the wildcard for the comparison: with a kinematics K,
// "motion/kin/K/state/coord-systems/mcs" equals the folder's pattern, while the same address
// followed by a set name does not.
void NodeStateKinJntTrafoSet::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string pattern = address;
  std::string name;
  if (ProviderHelper::getKinName(address, name) && !name.empty() && name != "*") {
    // Searching with the "/kin/" prefix keeps an equal text elsewhere in the address untouched.
    // The prefix has five characters: found at 6 in "motion/kin/K", it puts the name at 11.
    const auto at = pattern.find("/kin/" + name);
    if (at != std::string::npos) pattern.replace(at + 5, name.size(), "*");
  }
  // The node's record changes with each request; one thread serves them.
  if (pattern != MCS_SETS_COLLECTION) {
    // Both branches have to set nodeClass and flags, otherwise the values of the preceding request
    // would remain in the shared record.
    m_metaDataInfo.nodeClass = 3;
    m_metaDataInfo.flags = 1;
    std::string typeAddress;
    if (!createTypeString(address, typeAddress, callback, true)) return;
    // Replaces the set's name with the placeholder, so that every set refers to the one type
    // registered by getTypeInformation.
    const auto slash = typeAddress.rfind('/');
    if (slash != std::string::npos) typeAddress = typeAddress.substr(0, slash) + "/setname";
    ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
  } else {
    // The folder gets its own class and no flags, and its metadata carries an empty type address.
    m_metaDataInfo.nodeClass = 4;
    m_metaDataInfo.flags = 0;
    std::string typeAddress;
    if (!createBasicTypeString(address, dl::VariantType::STRING, typeAddress, callback, true)) return;
    ProviderHelper::createMetaData3(address, "", m_metaDataInfo, callback, "", true);
  }
}

}  // namespace motion::core::provider_new
