// The value-table state nodes: every answer is built afresh from one copy
// of the kernel's record, converted into the object's units or the units a
// request table names.

#include "provider/nodes/state/node_state_values.h"

#include <atomic>

#include "axsActualValues_generated.h"
#include "axsBrakingDistanceEx_generated.h"
#include "axsCfgLimits_generated.h"
#include "axsCmdValues_generated.h"
#include "axsExtrapolatedActualValues_generated.h"
#include "axsIpoValues_generated.h"
#include "dynamicLimitsState_generated.h"
#include "ipoAddData_generated.h"
#include "kinAxsAll_generated.h"
#include "probeActualValues_generated.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/bundle_if/motion_sys_brake_dist.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/unit_helper.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using FBWriteData = NodeBaseUnits::FBWriteData;
using Str = flatbuffers::String;

// Every answer starts from a new builder, so nothing is shared between concurrent reads. 1024 is
// only the initial size; the buffer grows on demand. ForceDefaults writes fields that equal their
// schema default as well, so a position of 0.0 is present in the answer instead of being left out.
flatbuffers::FlatBufferBuilder stateAnswerBuilder() {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  return builder;
}

namespace {

// The first three members are input: quantity, SI value and the unit text of the request, null if
// none was named. The last two are output, the converted value and the offset of the unit string;
// they stay 0.0 and empty until prepareFlatbufferWrite fills them.
FBWriteData entry(UnitValueType type, double si, const Str* unit) { return FBWriteData{type, si, unit, 0.0, {}}; }

// The request as table T: true with the table (null without a request), or
// false after answering DL_TYPE_MISMATCH with `text`.
template <typename T>
bool requestTable(const comm::datalayer::Variant* input, const T*& table, const char* text,
                  const NodeBase::ResponseCallback& callback) {
  // Success does not mean there is a table: without a request `table` is null, and the callers
  // have to cope with that, mostly through unitOf.
  if (NodeStateBase::verifyRequestTable(input, table)) return true;
  // The error is answered here, so a caller that gets false must only return its code and not use
  // the callback again. The text goes through "%s", so a percent sign in it is not taken as a
  // format.
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT, "%s",
                                      text);
  return false;
}

// `get` is a pointer to one of the table's string accessors. The result is null without a request
// and also when the request leaves that field out, so both cases lead to the same default unit.
template <typename T, typename Get>
const Str* unitOf(const T* request, Get get) {
  return request != nullptr ? (request->*get)() : nullptr;
}

// Short names for the quantities used in the entry lists below. The quantity decides how an SI
// value is converted, so it must match the value it is paired with.
constexpr auto POS = UnitValueType::POSITION;
constexpr auto VEL = UnitValueType::VELOCITY;
constexpr auto ACC = UnitValueType::ACCELERATION;
constexpr auto JRK = UnitValueType::JERK;
constexpr auto TRQ = UnitValueType::TORQUE;
constexpr auto TIME = UnitValueType::TIME;

}  // namespace

// ---- actual, extrapolated, interpolated ---------------------------------------

NodeStateAxsValuesActual::NodeStateAxsValuesActual(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("actual axis values", "axsActualValues.bfbs");
}

// The pattern shared by the table nodes of this file: check the request, fetch the values, convert
// them all in one list, then write the table. The request selects units only; all values are
// answered whichever fields it contains.
NodeStateBase::DlResult NodeStateAxsValuesActual::createFB(const std::string& address, Variant& out,
                                                           const Variant* input, data::IAxsData* source,
                                                           const ResponseCallback& callback) {
  using T = fbt::AxsActualValues;
  const T* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for axis actual values)", callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  // One call fetches the whole record, so position, velocity and the rest come from the same copy.
  // Separate getters could return values from different moments.
  const data::ActualAxsDataT values = source->getActualData();
  // The index in this list is the link to the table below: 0 position, 1 velocity, 2 acceleration,
  // 3 torque, 4 distance left. Inserting an entry in the middle shifts all later ones. Each value
  // has its own unit field, so position and distance left may be requested in different units.
  std::vector<FBWriteData> list{entry(POS, values.pos, unitOf(request, &T::actualPosUnit)),
                                entry(VEL, values.vel, unitOf(request, &T::actualVelUnit)),
                                entry(ACC, values.acc, unitOf(request, &T::actualAccUnit)),
                                entry(TRQ, values.trq, unitOf(request, &T::actualTorqueUnit)),
                                entry(POS, values.distLeft, unitOf(request, &T::distLeftUnit))};
  auto builder = stateAnswerBuilder();
  // Has to run before the table builder exists: it creates the unit strings in `builder`, and
  // FlatBuffers does not allow strings to be created while a table is under construction. A
  // failure leaves the half-filled builder to be dropped with the function.
  if (!prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_FAILED;
  fbt::AxsActualValuesBuilder table(builder);
  table.add_actualPos(list[0].value);
  table.add_actualVel(list[1].value);
  table.add_actualAcc(list[2].value);
  table.add_actualTorque(list[3].value);
  table.add_distLeft(list[4].value);
  // Value and unit must come from the same index, otherwise a number is labelled with the unit of
  // another quantity. The order of the add calls does not matter to a reader, since FlatBuffers
  // finds fields by their slot.
  table.add_actualPosUnit(list[0].unitOffset);
  table.add_actualVelUnit(list[1].unitOffset);
  table.add_actualAccUnit(list[2].unitOffset);
  table.add_actualTorqueUnit(list[3].unitOffset);
  table.add_distLeftUnit(list[4].unitOffset);
  // The inner Finish closes the table and yields its offset, the outer one makes that table the
  // root. The buffer is complete only after both, which is why finishInto follows them.
  builder.Finish(table.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

NodeStateAxsValuesExtrapolatedActual::NodeStateAxsValuesExtrapolatedActual(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("extrapolated actual axis values", "axsExtrapolatedActualValues.bfbs");
}

NodeStateBase::DlResult NodeStateAxsValuesExtrapolatedActual::createFB(const std::string& address, Variant& out,
                                                                       const Variant* input, data::IAxsData* source,
                                                                       const ResponseCallback& callback) {
  using T = fbt::AxsExtrapolatedActualValues;
  const T* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for extrapolated axis actual values)",
                    callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  // The extrapolated record is a different one from the actual values, so the results of the two
  // nodes need not belong to the same moment.
  const data::ExtrapolatedActualAxsDataT values = source->getExtrapolatedActualData();
  // Only three quantities are answered here, without torque and distance left. The indices 0 to 2
  // are used again for values and units below.
  std::vector<FBWriteData> list{entry(POS, values.pos, unitOf(request, &T::extrapolatedPosUnit)),
                                entry(VEL, values.vel, unitOf(request, &T::extrapolatedVelUnit)),
                                entry(ACC, values.acc, unitOf(request, &T::extrapolatedAccUnit))};
  auto builder = stateAnswerBuilder();
  if (!prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_FAILED;
  fbt::AxsExtrapolatedActualValuesBuilder table(builder);
  table.add_extrapolatedPos(list[0].value);
  table.add_extrapolatedVel(list[1].value);
  table.add_extrapolatedAcc(list[2].value);
  table.add_extrapolatedPosUnit(list[0].unitOffset);
  table.add_extrapolatedVelUnit(list[1].unitOffset);
  table.add_extrapolatedAccUnit(list[2].unitOffset);
  builder.Finish(table.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

NodeStateAxsValuesIpo::NodeStateAxsValuesIpo(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("interpolated axis values", "axsIpoValues.bfbs");
}

NodeStateBase::DlResult NodeStateAxsValuesIpo::createFB(const std::string& address, Variant& out,
                                                        const Variant* input, data::IAxsData* source,
                                                        const ResponseCallback& callback) {
  using T = fbt::AxsIpoValues;
  const T* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for axis ipo values)", callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  const data::IpoAxsDataT values = source->getIpoData();
  // Jerk stands at index 3 and torque at 4, while in the list of the actual values torque is at 3.
  // Copying lines between the two functions needs the indices adjusted.
  std::vector<FBWriteData> list{entry(POS, values.pos, unitOf(request, &T::ipoPosUnit)),
                                entry(VEL, values.vel, unitOf(request, &T::ipoVelUnit)),
                                entry(ACC, values.acc, unitOf(request, &T::ipoAccUnit)),
                                entry(JRK, values.jrk, unitOf(request, &T::ipoJerkUnit)),
                                entry(TRQ, values.trq, unitOf(request, &T::ipoTorqueUnit))};
  auto builder = stateAnswerBuilder();
  // As in the other nodes, the unit strings are created here and must all exist before the table
  // builder is set up on the next line.
  if (!prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_FAILED;
  fbt::AxsIpoValuesBuilder table(builder);
  table.add_ipoPos(list[0].value);
  table.add_ipoVel(list[1].value);
  table.add_ipoAcc(list[2].value);
  table.add_ipoJerk(list[3].value);
  table.add_ipoTorque(list[4].value);
  table.add_ipoPosUnit(list[0].unitOffset);
  table.add_ipoVelUnit(list[1].unitOffset);
  table.add_ipoAccUnit(list[2].unitOffset);
  table.add_ipoJerkUnit(list[3].unitOffset);
  table.add_ipoTorqueUnit(list[4].unitOffset);
  builder.Finish(table.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

// ---- commanded limits ---------------------------------------------------------

template <typename T>
NodeStateCommandedLimits<T>::NodeStateCommandedLimits(IProviderMgr* mgr) : NodeStateFb<T>(mgr) {
  // The explicit `this` is required: the base class depends on T, so the compiler would not look
  // for an unqualified setInfo there.
  this->setInfo("dynamic limits", "dynamicLimitsState.bfbs");
}

// Writes the limits as a table into a builder of the caller and leaves the root open, so the
// result can stand alone or be nested. The caller must not have a table under construction.
// `table` is set only when the result is DL_OK; `request` may be null.
template <typename T>
typename NodeStateCommandedLimits<T>::DlResult NodeStateCommandedLimits<T>::buildFB(
    const std::string& address, flatbuffers::FlatBufferBuilder& builder, const fbt::DynamicLimitsState* request,
    T* source, flatbuffers::Offset<fbt::DynamicLimitsState>& table, const ResponseCallback& callback) {
  using L = fbt::DynamicLimitsState;
  const cmd::DynamicLimitsT limits = source->getActiveCmdLimits();
  // Acceleration and deceleration are both ACC, and the two jerks both JRK, yet each has its own
  // unit field. A request may thus ask for one unit for `acc` and another for `dec`.
  std::vector<FBWriteData> list{entry(VEL, limits.vel, unitOf(request, &L::velUnit)),
                                entry(ACC, limits.acc, unitOf(request, &L::accUnit)),
                                entry(ACC, limits.dec, unitOf(request, &L::decUnit)),
                                entry(JRK, limits.jerkAcc, unitOf(request, &L::jrkAccUnit)),
                                entry(JRK, limits.jerkDec, unitOf(request, &L::jrkDecUnit))};
  if (!this->prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_SUBMODULE_FAILURE;
  fbt::DynamicLimitsStateBuilder b(builder);
  b.add_vel(list[0].value);
  b.add_acc(list[1].value);
  b.add_dec(list[2].value);
  b.add_jrkAcc(list[3].value);
  b.add_jrkDec(list[4].value);
  b.add_velUnit(list[0].unitOffset);
  b.add_accUnit(list[1].unitOffset);
  b.add_decUnit(list[2].unitOffset);
  b.add_jrkAccUnit(list[3].unitOffset);
  b.add_jrkDecUnit(list[4].unitOffset);
  // Closes this table only. Finishing the builder here would make the limits the root and break
  // the caller that nests them in the commanded values.
  table = b.Finish();
  return dl::DL_OK;
}

template <typename T>
typename NodeStateCommandedLimits<T>::DlResult NodeStateCommandedLimits<T>::createFB(
    const std::string& address, Variant& out, const Variant* input, T* source, const ResponseCallback& callback) {
  const fbt::DynamicLimitsState* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for commanded limits)", callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  auto builder = stateAnswerBuilder();
  flatbuffers::Offset<fbt::DynamicLimitsState> table;
  const DlResult result = buildFB(address, builder, request, source, table, callback);
  // Negative codes are failures. The builder is then abandoned, because `table` still holds no
  // valid offset to finish with.
  if (static_cast<int32_t>(result) < 0) return result;
  builder.Finish(table);
  NodeStateBase::finishInto(builder, out);
  return dl::DL_OK;
}

// The member definitions are in this source file and not in the header, so other files can link
// only the variants instantiated here. A further data interface needs its own line.
template class NodeStateCommandedLimits<data::IAxsData>;
template class NodeStateCommandedLimits<data::IKinData>;

// ---- additional interpolation data --------------------------------------------

template <typename T>
NodeStateIpoAddData<T>::NodeStateIpoAddData(IProviderMgr* mgr) : NodeStateFb<T>(mgr) {
  this->setInfo("interpolated additional data", "ipoAddData.bfbs");
}

// Works for axes and kinematics alike. T only has to offer getIpoAdditionalData() with a record
// that has the four members used below; `auto` leaves the record type open.
template <typename T>
typename NodeStateIpoAddData<T>::DlResult NodeStateIpoAddData<T>::createFB(const std::string& address, Variant& out,
                                                                           const Variant* input, T* source,
                                                                           const ResponseCallback& callback) {
  using R = fbt::IpoAddData;
  const R* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for additional ipo data)", callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  const auto values = source->getIpoAdditionalData();
  // Two distances come first as positions, then two times. Each of the four has its own unit field
  // in the request, so time from start and time to target may be answered in different units.
  std::vector<FBWriteData> list{entry(POS, values.distFromStart, unitOf(request, &R::distFromStartUnit)),
                                entry(POS, values.distToTarget, unitOf(request, &R::distToTargetUnit)),
                                entry(TIME, values.timeFromStart, unitOf(request, &R::timeFromStartUnit)),
                                entry(TIME, values.timeToTarget, unitOf(request, &R::timeToTargetUnit))};
  auto builder = stateAnswerBuilder();
  // The failure code here is DL_SUBMODULE_FAILURE, as in the limits table, while the nodes that
  // exist for axes only return DL_FAILED at this step.
  if (!this->prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_SUBMODULE_FAILURE;
  fbt::IpoAddDataBuilder table(builder);
  table.add_distFromStart(list[0].value);
  table.add_distToTarget(list[1].value);
  table.add_timeFromStart(list[2].value);
  table.add_timeToTarget(list[3].value);
  table.add_distFromStartUnit(list[0].unitOffset);
  table.add_distToTargetUnit(list[1].unitOffset);
  table.add_timeFromStartUnit(list[2].unitOffset);
  table.add_timeToTargetUnit(list[3].unitOffset);
  builder.Finish(table.Finish());
  NodeStateBase::finishInto(builder, out);
  return dl::DL_OK;
}

// Required for the same reason as with the limits: the registry links against these two variants.
template class NodeStateIpoAddData<data::IAxsData>;
template class NodeStateIpoAddData<data::IKinData>;

// ---- commanded values of an axis ----------------------------------------------

NodeStateAxsValuesCommanded::NodeStateAxsValuesCommanded(IProviderMgr* mgr)
    : NodeStateFb(mgr), m_cmdSource(mgr), m_limits(mgr) {
  // The command source and limits nodes held as members are used here only through their buildFB,
  // to nest their tables in this one. They get the same manager as this node.
  setInfo("commanded axis values", "axsCmdValues.bfbs");
}

// Combines two sources: `source` supplies the commanded values and limits, the kernel object the
// command ID and its origin. The order is strict: look up the object, check the request, build the
// nested tables, convert the values, and only then open the outer table.
NodeStateBase::DlResult NodeStateAxsValuesCommanded::createFB(const std::string& address, Variant& out,
                                                              const Variant* input, data::IAxsData* source,
                                                              const ResponseCallback& callback) {
  using T = fbt::AxsCmdValues;
  // The command id and source belong to the kernel object; an axis removed
  // since the data lookup is answered as unknown.
  IObj* object = nullptr;
  const DlResult found = findSource(address, object);
  // A lookup may also succeed without delivering an object, so the pointer is checked as well. The
  // answer is sent here, before any part of the request is examined.
  if (static_cast<int32_t>(found) < 0 || object == nullptr) {
    answerNoSource(callback, found, address);
    return dl::DL_INVALID_HANDLE;
  }
  const T* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for axis cmd values)", callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  auto builder = stateAnswerBuilder();
  flatbuffers::Offset<fbt::CmdSource> src;
  flatbuffers::Offset<fbt::DynamicLimitsState> lim;
  // Decided once and used twice, first to build a nested table and later to add it. Both places
  // must use the same flag, so that an offset that was never built is not added to the answer.
  const bool wantSrc = fieldRequested(request, T::VT_SRC);
  const bool wantLim = fieldRequested(request, T::VT_LIM);
  // Nested tables must be complete before the outer one is started, because FlatBuffers writes
  // children first and refuses a table within an open table.
  if (wantSrc) src = m_cmdSource.buildFB(builder, object);
  if (wantLim) {
    const DlResult result =
        m_limits.buildFB(address, builder, request != nullptr ? request->lim() : nullptr, source, lim, callback);
    // If the limits cannot be built, the whole read fails with their code. No answer without
    // limits is given when they were wanted.
    if (static_cast<int32_t>(result) < 0) return result;
  }
  // The commanded values are converted after the nested tables, in the same builder. The limits
  // have a list of their own inside buildFB, so the indices here run from 0 to 2 again.
  std::vector<FBWriteData> list{entry(POS, source->getActiveCmdPos(), unitOf(request, &T::cmdPosUnit)),
                                entry(VEL, source->getActiveCmdVel(), unitOf(request, &T::cmdVelUnit)),
                                entry(TRQ, source->getActiveCmdTrq(), unitOf(request, &T::cmdTorqueUnit))};
  if (!prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_FAILED;
  fbt::AxsCmdValuesBuilder table(builder);
  // The ID has no unit and so bypasses the conversion list. It comes from the kernel object, which
  // is why this function needs the second lookup.
  table.add_cmdId(object->getExecCmdID());
  table.add_cmdPos(list[0].value);
  table.add_cmdVel(list[1].value);
  table.add_cmdTorque(list[2].value);
  table.add_cmdPosUnit(list[0].unitOffset);
  table.add_cmdVelUnit(list[1].unitOffset);
  table.add_cmdTorqueUnit(list[2].unitOffset);
  // `src` and `lim` hold offsets only if their flags are set. Without the flag the field is
  // missing from the answer, which a reader sees as null.
  if (wantSrc) table.add_src(src);
  if (wantLim) table.add_lim(lim);
  builder.Finish(table.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

// ---- maximum values -------------------------------------------------------------

NodeStateAxsMaxValues::NodeStateAxsMaxValues(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("maximum axis dynamics values", "axsCfgLimits.bfbs");
}

// Same sequence as for the actual values, with ten limits taken from one getMaxLimitValues()
// record.
NodeStateBase::DlResult NodeStateAxsMaxValues::createFB(const std::string& address, Variant& out,
                                                        const Variant* input, data::IAxsData* source,
                                                        const ResponseCallback& callback) {
  using T = fbt::AxsCfgLimits;
  const T* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for maximum axis dynamics values)",
                    callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  const cfg::AxsLimT m = source->getMaxLimitValues();
  // Positions use index 0 and 1, velocities 2 and 3, accelerations 4 and 5, jerks 6 and 7, torques
  // 8 and 9. Positive and negative direction are separate entries, so each side keeps its own
  // number and its own unit.
  std::vector<FBWriteData> list{entry(POS, m.posMin, unitOf(request, &T::posMinUnit)),
                                entry(POS, m.posMax, unitOf(request, &T::posMaxUnit)),
                                entry(VEL, m.velPos, unitOf(request, &T::velPosUnit)),
                                entry(VEL, m.velNeg, unitOf(request, &T::velNegUnit)),
                                entry(ACC, m.acc, unitOf(request, &T::accUnit)),
                                entry(ACC, m.dec, unitOf(request, &T::decUnit)),
                                entry(JRK, m.jerkAcc, unitOf(request, &T::jrkAccUnit)),
                                entry(JRK, m.jerkDec, unitOf(request, &T::jrkDecUnit)),
                                entry(TRQ, m.trqPos, unitOf(request, &T::trqPosUnit)),
                                entry(TRQ, m.trqNeg, unitOf(request, &T::trqNegUnit))};
  auto builder = stateAnswerBuilder();
  if (!prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_FAILED;
  fbt::AxsCfgLimitsBuilder t(builder);
  t.add_posMin(list[0].value);
  t.add_posMax(list[1].value);
  t.add_velPos(list[2].value);
  t.add_velNeg(list[3].value);
  t.add_acc(list[4].value);
  t.add_dec(list[5].value);
  t.add_jrkAcc(list[6].value);
  t.add_jrkDec(list[7].value);
  t.add_trqPos(list[8].value);
  t.add_trqNeg(list[9].value);
  // The units repeat the index sequence 0 to 9 of the values above. `dec`, for example, takes
  // value and unit from list[5]; a new limit is best appended, so that the existing indices stay
  // as they are.
  t.add_posMinUnit(list[0].unitOffset);
  t.add_posMaxUnit(list[1].unitOffset);
  t.add_velPosUnit(list[2].unitOffset);
  t.add_velNegUnit(list[3].unitOffset);
  t.add_accUnit(list[4].unitOffset);
  t.add_decUnit(list[5].unitOffset);
  t.add_jrkAccUnit(list[6].unitOffset);
  t.add_jrkDecUnit(list[7].unitOffset);
  t.add_trqPosUnit(list[8].unitOffset);
  t.add_trqNegUnit(list[9].unitOffset);
  builder.Finish(t.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

// ---- probes -------------------------------------------------------------------

const char* probeStateToString(std::int32_t state) {
  // Translates the state number of a probe record to the text that is answered. The texts are part
  // of the node's interface, and an unknown number gives an empty text, not an error.
  switch (state) {
    case 0: return "idle";
    case 1: return "config";
    case 2: return "active";
    case 3: return "error";
    // The only negative state. It can match because the caller converts the record's field to a
    // signed 32-bit number first, where 0xFFFFFFFF becomes -1.
    case -1: return "undefine";
    default: return "";
  }
}

NodeStateAxsProbe::NodeStateAxsProbe(IProviderMgr* mgr, const MetaDataInfo& info) : NodeStateFb(mgr) {
  // The description comes from the registration, because the two probe nodes share this class and
  // the schema but are told apart by their text.
  setInfo(info.description, "probeActualValues.bfbs");
}

// The probe passed in is left unnamed and unused; the one resolved from the address below is read.
// All units of the answer depend on what quantity that probe measures.
NodeStateBase::DlResult NodeStateAxsProbe::createFB(const std::string& address, Variant& out, const Variant* input,
                                                    data::IProbeValue*, const ResponseCallback& callback) {
  using T = fbt::ProbeActualValues;
  const T* request = nullptr;
  if (!requestTable(input, request, "Invalid type given (expected flatbuffer for probe actual values)", callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  // The probe of the address's segment, resolved again for this table.
  data::IProbeValue* probe = nullptr;
  const DlResult found = getObjectData(address, probe);
  if (static_cast<int32_t>(found) < 0 || probe == nullptr) {
    answerNoSource(callback, found, address);
    return dl::DL_FAILED;
  }
  // One copy of the record: `valid` is false when an update ran meanwhile.
  data::ActualProbeValueT record;
  probe->getValue(record);
  // The quantity belongs to the probe and is known only at run time, unlike in the other nodes,
  // where it is fixed for each value.
  const auto unitType = probe->getUnitType();
  auto builder = stateAnswerBuilder();
  // The state text has to be created before the table builder below, like the unit strings. It is
  // taken from the same record copy as the edge values.
  const auto state = builder.CreateString(probeStateToString(static_cast<std::int32_t>(record.info[4])));
  // Both edges and their difference share the probe's quantity, but each may be requested in its
  // own unit. The conversion list holds edge 1, edge 2 and the difference in that order.
  std::vector<FBWriteData> list{entry(unitType, record.values[0], unitOf(request, &T::edge1Unit)),
                                entry(unitType, record.values[1], unitOf(request, &T::edge2Unit)),
                                entry(unitType, record.values[2], unitOf(request, &T::edgeDiffUnit))};
  // Types up to 8 are converted, others are answered as raw numbers. Through the unsigned cast a
  // negative type becomes a very large number and so falls into the second group too.
  const bool withUnits = static_cast<std::uint32_t>(unitType) <= 8;
  if (withUnits) {
    if (!prepareFlatbufferWrite(address, list, builder, callback)) return dl::DL_FAILED;
  } else {
    // Without conversion the output member would still be the 0.0 that entry() put there, so the
    // record's number is copied over unchanged.
    for (auto& e : list) e.value = e.siValue;
  }
  fbt::ProbeActualValuesBuilder t(builder);
  // A record disturbed by an update is still answered with DL_OK. A reader therefore has to look
  // at this flag before using the numbers next to it.
  t.add_valid(record.valid);
  t.add_edge1Value(list[0].value);
  t.add_edge2Value(list[1].value);
  t.add_edgeDiff(list[2].value);
  // The counters are plain numbers addressed by position: 0 is the count of the difference, 1 and
  // 2 those of the edges, 3 the expectation window; position 4 was turned into the state text
  // above.
  t.add_edgeDiffCnt(record.info[0]);
  t.add_edge1Cnt(record.info[1]);
  t.add_edge2Cnt(record.info[2]);
  t.add_expectWindowCnt(record.info[3]);
  t.add_state(state);
  // For a quantity without units no strings were created, so the unit fields are left out
  // altogether instead of being sent empty.
  if (withUnits) {
    t.add_edge1Unit(list[0].unitOffset);
    t.add_edge2Unit(list[1].unitOffset);
    t.add_edgeDiffUnit(list[2].unitOffset);
  }
  builder.Finish(t.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

// ---- braking distance -----------------------------------------------------------

NodeStateAxsBrakingDistanceEx::NodeStateAxsBrakingDistanceEx(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("breaking distance (distance and distance type) of current axis", "axsBrakingDistanceEx.bfbs");
  m_metaDataInfo.nodeClass = 1;
}

void NodeStateAxsBrakingDistanceEx::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string typeAddress;
  // On failure nothing more is answered here; createTypeString was given the callback for that
  // purpose.
  if (!createTypeString(address, typeAddress, callback, false)) return;
  ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", false);
}

// Runs in three steps: read kinds and unit from the request, let the kernel compute, write the
// answer. The first two return a negative code after answering the error, and this function only
// passes it on.
NodeStateBase::DlResult NodeStateAxsBrakingDistanceEx::createFB(const std::string&, Variant& out,
                                                                const Variant* input, const IObjAxs* source,
                                                                const ResponseCallback& callback) {
  // The kernel's axis interfaces take no const object; nothing here changes it.
  IObjAxs& axis = *const_cast<IObjAxs*>(source);
  std::vector<BrakingDistanceType> kinds;
  Unit unit = UNIT_NONE;
  bool wanted = false;
  DlResult result = extractFB(input, axis, kinds, unit, wanted, callback);
  if (static_cast<int32_t>(result) < 0) return result;
  double distance = 0.0;
  // A start value only: calculateBrakingDistance overwrites it with the kind the kernel actually
  // used, or with 0 when the computation fails.
  BrakingDistanceType used = BRAKING_DISTANCE_ESTOP;
  result = calculateBrakingDistance(axis, kinds, wanted, unit, distance, used, callback);
  if (static_cast<int32_t>(result) < 0) return result;
  auto builder = stateAnswerBuilder();
  std::vector<std::uint8_t> bytes;
  // The schema stores the kinds as bytes, so the enum values are narrowed one by one. The answer
  // repeats the list that was used, which includes the default pair when the request named none.
  for (const auto k : kinds) bytes.push_back(static_cast<std::uint8_t>(k));
  const auto types = builder.CreateVector(bytes);
  // `unit` is still UNIT_NONE if the axis has no unit configuration. The text may then be null,
  // and creating a string from a null pointer would crash, hence the empty text.
  const char* uri = UnitHelper::unitToURIString(unit);
  const auto unitText = builder.CreateString(uri != nullptr ? uri : "");
  fbt::AxsBrakingDistanceExBuilder t(builder);
  t.add_selectedTypes(types);
  t.add_distanceUnit(unitText);
  t.add_distance(distance);
  t.add_distanceType(static_cast<std::uint8_t>(used));
  builder.Finish(t.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

NodeStateBase::DlResult NodeStateAxsBrakingDistanceEx::extractFB(const Variant* input, IObjAxs& axis,
                                                                 std::vector<BrakingDistanceType>& kinds,
                                                                 Unit& unit, bool& wanted,
                                                                 const ResponseCallback& callback) {
  const fbt::AxsBrakingDistanceEx* request = nullptr;
  if (!requestTable(input, request,
                    "Invalid type given (expected flatbuffer for breaking distance                                    "
                    "       (distance and distance type) of current axis)",
                    callback)) {
    return dl::DL_TYPE_MISMATCH;
  }
  // Reading the kinds cannot fail, as there is a default for a missing list. The unit can be
  // refused, so its result is the result of the whole step.
  extractDistanceTypes(request, kinds);
  return extractDistanceUnit(request, axis, unit, wanted, callback);
}

// The request's kinds as they stand, else soft stop, then emergency stop.
void NodeStateAxsBrakingDistanceEx::extractDistanceTypes(const fbt::AxsBrakingDistanceEx* request,
                                                         std::vector<BrakingDistanceType>& kinds) {
  kinds.clear();
  // A missing request, a missing list and an empty list are treated the same and all lead to the
  // default pair.
  if (request != nullptr && request->selectedTypes() != nullptr && request->selectedTypes()->size() > 0) {
    for (const std::uint8_t k : *request->selectedTypes()) kinds.push_back(static_cast<BrakingDistanceType>(k));
  } else {
    kinds = {BRAKING_DISTANCE_SOFT_STOP, BRAKING_DISTANCE_ESTOP};
  }
}

namespace {
// Any axis not configured as rotational counts as linear, including one without a configuration.
// The unit check and the conversion both use this function, so a unit accepted by the first is
// judged by the same kind in the second.
UnitObjType unitObjTypeOf(IObjAxs& axis) {
  const cfg::IAxsCfg* cfg = axis.getAxsCfg();
  return cfg != nullptr && cfg->getProperties().type == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL
                                                                                 : UNIT_OBJ_LINEAR;
}
}  // namespace

// A wanted unit is a position unit of the axis's kind; without one the unit
// stays unset.
NodeStateBase::DlResult NodeStateAxsBrakingDistanceEx::extractDistanceUnit(const fbt::AxsBrakingDistanceEx* request,
                                                                           IObjAxs& axis, Unit& unit, bool& wanted,
                                                                           const ResponseCallback& callback) {
  unit = UNIT_NONE;
  // An empty unit text means the same as a missing one. `wanted` is kept apart from `unit` because
  // it later decides whether the kernel delivers SI values.
  wanted = request != nullptr && request->distanceUnit() != nullptr && request->distanceUnit()->size() > 0;
  if (!wanted) return dl::DL_OK;
  const char* text = request->distanceUnit()->c_str();
  // Two checks in this order: the text must name a known unit, and that unit must be a position
  // unit suited to the axis kind. The second needs the enum value the first one produces.
  if (!UnitHelper::uriStringToEnum(text, unit) || !UnitHelper::validateUnit(unitObjTypeOf(axis), POS, unit)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "unsupported unit %s", text);
    return dl::DL_INVALID_VALUE;
  }
  return dl::DL_OK;
}

// The kernel computes the distance through its system table; without a
// wanted unit it answers in the configured position unit.
NodeStateBase::DlResult NodeStateAxsBrakingDistanceEx::calculateBrakingDistance(
    IObjAxs& axis, const std::vector<BrakingDistanceType>& kinds, bool wanted, Unit& unit, double& distance,
    BrakingDistanceType& used, const ResponseCallback& callback) {
  // The pointer in the table can be set or cleared by another thread, so it is loaded atomically.
  // The acquire order makes what was written before the pointer was published visible here; it is
  // loaded once and the local copy is used from then on.
  const MotionSysIfT* table = ExtDepMgr::getInstance()->getMotionSysIF();
  auto* sys = table != nullptr ? static_cast<IMotionSys*>(std::atomic_ref<void* const>(table->words[0]).load(
                                     std::memory_order_acquire))
                               : nullptr;
  if (sys == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE, 0x0C560270, "%s", "");
    return dl::DL_INVALID_HANDLE;
  }
  obj_manager::IObjectManager* objects = ExtDepMgr::getInstance()->getObjectManager();
  // The kernel call identifies the axis by name. Without an object manager or a name it gets an
  // empty text, and its result code decides what happens.
  const char* name = objects != nullptr ? objects->getObjectName(axis.toIObj()) : nullptr;
  // `wanted` as last argument asks for SI values, to be converted below. With false the kernel
  // already answers in the configured unit, and converting again would falsify the distance.
  const MotionResult result = sys->getBrakingDistanceEx(name != nullptr ? name : "", kinds.data(),
                                                        static_cast<std::uint32_t>(kinds.size()), distance, used,
                                                        wanted);
  // The top bit marks an error, whatever the other bits are: 0x80000001 fails, 0x00000001 passes
  // as success. The outputs are reset so that no half-written result stays behind.
  if ((result & 0x80000000u) != 0) {
    distance = 0.0;
    used = static_cast<BrakingDistanceType>(0);
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_STATE, 0x0C560270,
                                        "Could not calculate braking distance! Result: %#010x", result);
    return dl::DL_SUBMODULE_FAILURE;
  }
  if (wanted) return convertToUnit(axis, unit, distance, callback);
  // Here the number is already final and only the matching unit has to be named. An axis without
  // configuration or unit configuration gets UNIT_NONE, which the caller writes as an empty text.
  const cfg::IAxsCfg* cfg = axis.getAxsCfg();
  const cfg::IObjUnitCfg* units = cfg != nullptr ? cfg->getUnitCfg() : nullptr;
  unit = units != nullptr ? units->getUnit(POS) : UNIT_NONE;
  return dl::DL_OK;
}

// The SI distance into the wanted unit.
NodeStateBase::DlResult NodeStateAxsBrakingDistanceEx::convertToUnit(IObjAxs& axis, Unit unit, double& distance,
                                                                     const ResponseCallback& callback) {
  // A separate variable receives the result, so `distance` keeps its SI value if the conversion
  // fails. For a linear axis, 0.25 m wanted in millimetres becomes 250.
  double converted = 0.0;
  if (!UnitHelper::convertFromSI(unitObjTypeOf(axis), POS, distance, unit, converted)) {
    // Both names may be null for a unit without text. They are replaced by empty texts below,
    // since printing a null pointer with %s is undefined.
    const char* longName = UnitHelper::unitToNameString(unit);
    const char* abbr = UnitHelper::unitToString(unit);
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_CONFIGURATION, MAIN_DIAG_STATE, 0x0C560270,
                                        "invalid unit %s (%s)", longName != nullptr ? longName : "",
                                        abbr != nullptr ? abbr : "");
    return dl::DL_INVALID_CONFIGURATION;
  }
  distance = converted;
  return dl::DL_OK;
}

// ---- gantry state -----------------------------------------------------------------

NodeStateAxsGantryState::NodeStateAxsGantryState(IProviderMgr* mgr) : NodeBase(mgr) {
  m_metaDataInfo.description = "get the state of a gantry axis";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 1;
}

// Answers a plain string instead of a table and ignores any request. The object is looked up only
// to make sure it exists and to get its name, by which the motion system is then asked.
void NodeStateAxsGantryState::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  // Must come first, as m_motionSys is used below. A false result ends the read without another
  // call of the callback, which was handed over for the error case.
  if (!fillPointers(callback, true)) return;
  IObj* object = nullptr;
  std::string name;
  const DlResult found = getObject(address, object, &name);
  if (static_cast<int32_t>(found) < 0 || object == nullptr) {
    // A failed lookup passes on its own code. If it succeeded but gave no object, that code would
    // look like success, so DL_INVALID_ADDRESS is sent instead.
    callback(static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS), nullptr);
    return;
  }
  const char* text = nullptr;
  // The order of the conditions matters: the pointer is checked before the call, and `text` is
  // compared only after the call had a chance to set it. A result with the top bit set counts as
  // an error even if a text was delivered.
  if (m_motionSys == nullptr || (m_motionSys->getGantryState(name.c_str(), text) & 0x80000000u) != 0 ||
      text == nullptr) {
    callback(dl::DL_INVALID_VALUE, nullptr);
    return;
  }
  Variant out;
  out.setValue(text);
  // `out` is a local variable, so the pointer handed over is valid only during this call.
  callback(dl::DL_OK, &out);
}

void NodeStateAxsGantryState::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string typeAddress;
  // The value is a basic string, so its type address is built from the variant type and needs no
  // schema file.
  if (!createBasicTypeString(address, dl::VariantType::STRING, typeAddress, callback, false)) return;
  ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
}

// ---- axes of a kinematics -------------------------------------------------------

namespace {
// The index is the slot of the axis within the kinematics: MAIN_AXIS_X is 0, FREE_AXIS_7 is 6,
// FREE_AXIS_16 is 15. The table is used in both directions, to find the slot for a requested
// meaning and to name a slot in the answer.
const char* const MEANING_STRINGS[16] = {"MAIN_AXIS_X",  "MAIN_AXIS_Y",  "MAIN_AXIS_Z",  "MAIN_AXIS_A",
                                         "MAIN_AXIS_B",  "MAIN_AXIS_C",  "FREE_AXIS_7",  "FREE_AXIS_8",
                                         "FREE_AXIS_9",  "FREE_AXIS_10", "FREE_AXIS_11", "FREE_AXIS_12",
                                         "FREE_AXIS_13", "FREE_AXIS_14", "FREE_AXIS_15", "FREE_AXIS_16"};

// The request as the node reads it: the schema makes an entry's key
// (`meaning`) required, the node takes an entry without one by its ACS
// index or as slot 0. Otherwise verified as a `KinAxsAll` buffer.
bool verifyKinAxsRequest(const comm::datalayer::Variant* input, const fbt::KinAxsAll*& request) {
  using Table = flatbuffers::Table;
  // Cleared first, so that a caller never sees a pointer to an unverified buffer after false.
  request = nullptr;
  if (input == nullptr || input->getType() != dl::VariantType::FLATBUFFERS) return false;
  const auto* data = static_cast<const std::uint8_t*>(input->getData());
  const std::size_t size = input->getSize();
  // The size has to be checked before the root offset is read from the first four bytes, and that
  // offset again before it is used to form a pointer.
  if (data == nullptr || size < 12) return false;
  const std::uint32_t rootOffset = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(data);
  if (rootOffset == 0 || rootOffset >= size) return false;
  // The two limits bound nesting depth to 64 and the number of tables to 1000000, so verification
  // of a strangely built buffer ends.
  flatbuffers::Verifier v(data, size, 64, 1000000);
  const auto* root = reinterpret_cast<const Table*>(data + rootOffset);
  // Works on the untyped table, because the generated verification would reject an entry whose
  // required key is missing. Each step proves the memory the next one reads: first the table's
  // start, then the offset of the vector, then the vector itself.
  if (!root->VerifyTableStart(v) || !root->VerifyOffset(v, fbt::KinAxsAll::VT_KINAXS)) return false;
  const auto* entries = root->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<Table>>*>(
      fbt::KinAxsAll::VT_KINAXS);
  // A missing vector passes this check as a null pointer. It is createFB that refuses it, as a
  // wrong type.
  if (!v.VerifyVector(entries)) return false;
  if (entries != nullptr) {
    for (flatbuffers::uoffset_t i = 0; i < entries->size(); ++i) {
      const Table* e = entries->Get(i);
      using S = fbt::KinAxsSingle;
      // The chain stops at the first failure, so no string is touched before its offset is
      // verified. A missing field passes, since a null string counts as valid. EndTable at the end
      // balances VerifyTableStart; without it each entry would count as one more nesting level.
      if (!e->VerifyTableStart(v) || !e->VerifyOffset(v, S::VT_MEANING) ||
          !v.VerifyString(e->GetPointer<const flatbuffers::String*>(S::VT_MEANING)) ||
          !e->VerifyOffset(v, S::VT_NAME) || !v.VerifyString(e->GetPointer<const flatbuffers::String*>(S::VT_NAME)) ||
          !e->VerifyOffset(v, S::VT_DIR) || !v.VerifyString(e->GetPointer<const flatbuffers::String*>(S::VT_DIR)) ||
          !e->VerifyField<std::uint8_t>(v, S::VT_ACSINDEX, 1) || !v.EndTable()) {
        return false;
      }
    }
  }
  if (!v.EndTable()) return false;
  // The typed view is handed out only now. Its `meaning` may still be null, so it has to be
  // checked before use, although the schema calls it required.
  request = flatbuffers::GetRoot<fbt::KinAxsAll>(data);
  return true;
}
}  // namespace

NodeStateKinAxsProperties::NodeStateKinAxsProperties(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("axis of the kinematic", "kinAxsAll.bfbs");
}

// Checks the entire request before anything is built, and marks the wanted slots in `selected`.
// The second half then only walks the 16 slots, so an invalid entry can never lead to a partial
// answer.
NodeStateBase::DlResult NodeStateKinAxsProperties::createFB(const std::string&, Variant& out, const Variant* input,
                                                            IObjMaster* source, const ResponseCallback& callback) {
  bool selected[16];
  std::fill(std::begin(selected), std::end(selected), true);
  // A variant of type UNKNOWN counts as no request, and all slots stay selected.
  if (input != nullptr && input->getType() != dl::VariantType::UNKNOWN) {
    const fbt::KinAxsAll* request = nullptr;
    if (!verifyKinAxsRequest(input, request) || request == nullptr || request->kinAxs() == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT, "%s",
                                          "Invalid type given (expected flatbuffer for kinematics axes)");
      return dl::DL_TYPE_MISMATCH;
    }
    // An empty list selects everything, like no request at all, whereas a request without the list
    // was refused above. Only the first real entry makes it sensible to clear the preselection.
    if (request->kinAxs()->size() > 0) {
      std::fill(std::begin(selected), std::end(selected), false);
      for (const fbt::KinAxsSingle* entry : *request->kinAxs()) {
        // The slot is chosen by `meaning` first, then by acsIndex; an entry with neither keeps
        // slot 0, which is MAIN_AXIS_X. If both are given, the index is not even looked at.
        std::size_t slot = 0;
        if (entry->meaning() != nullptr && entry->meaning()->size() > 0) {
          const auto* end = std::end(MEANING_STRINGS);
          // The comparison is exact, including upper case. "FREE_AXIS_7" is found at position 6,
          // which becomes the slot; "free_axis_7" ends in the error below.
          const auto* at = std::find_if(std::begin(MEANING_STRINGS), end,
                                        [&](const char* m) { return entry->meaning()->str() == m; });
          if (at == end) {
            ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                                "Invalid meaning %s requested", entry->meaning()->c_str());
            return dl::DL_INVALID_VALUE;
          }
          slot = static_cast<std::size_t>(at - std::begin(MEANING_STRINGS));
        } else if (reinterpret_cast<const flatbuffers::Table*>(entry)->GetOptionalFieldOffset(
                       fbt::KinAxsSingle::VT_ACSINDEX) != 0) {
          // `selected` has 16 elements, so 15 is the highest index that may be used for writing
          // below.
          if (entry->acsIndex() > 15) {
            ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                                "Invalid acsIndex %u requested",
                                                static_cast<unsigned>(entry->acsIndex()));
            return dl::DL_INVALID_VALUE;
          }
          slot = entry->acsIndex();
        }
        // Marking a slot twice changes nothing, so duplicate entries, or a meaning and an index
        // for the same slot, give one axis in the answer.
        selected[slot] = true;
      }
    }
  }
  auto builder = stateAnswerBuilder();
  std::vector<flatbuffers::Offset<fbt::KinAxsSingle>> entries;
  IObjMaster& master = *source;
  for (std::uint32_t slot = 0; slot < 16; ++slot) {
    // A requested slot without an axis is passed over silently. The answer can therefore hold
    // fewer entries than were asked for, or none, and is still DL_OK.
    if (!selected[slot] || !master.isSlaveAssigned(slot)) continue;
    const auto meaning = builder.CreateString(MEANING_STRINGS[slot]);
    const auto name = builder.CreateString(master.getSlaveName(slot));
    const char* dirText = master.getSlaveDir(slot);
    // A null direction gives a null offset, and the field is then left out below. All three
    // strings are created before the entry's table is opened.
    const auto dir = dirText != nullptr ? builder.CreateString(dirText) : flatbuffers::Offset<flatbuffers::String>();
    fbt::KinAxsSingleBuilder e(builder);
    e.add_meaning(meaning);
    e.add_name(name);
    if (!dir.IsNull()) e.add_dir(dir);
    e.add_acsIndex(static_cast<std::uint8_t>(slot));
    entries.push_back(e.Finish());
  }
  // Sorts the entries by their key `meaning`, as a search by key requires, and reorders `entries`
  // in doing so. The order is that of the text and not of the slots: FREE_AXIS_10 comes before
  // FREE_AXIS_7, and both before MAIN_AXIS_A. A reader who needs the slot takes it from acsIndex.
  const auto vector = builder.CreateVectorOfSortedTables(&entries);
  fbt::KinAxsAllBuilder all(builder);
  all.add_kinAxs(vector);
  builder.Finish(all.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

}  // namespace motion::core::provider_new
