/*
 * Answers the axis state queries: each request reads one piece of axis data through a function
 * table and returns it as a plain value or a FlatBuffers table. handleRequest picks the method by
 * id; the method obtains the table and axis, checks that the slot it needs is filled, calls it,
 * and only then writes the output and the success id. Failures in these methods are reported
 * through responseId and an error record, while the returned result stays 0. Nothing is kept
 * between requests in this code, so the queries need no particular order.
 */
#include "manager/requests/motion_axs_state_requests.h"

#include <vector>

#include "motion/core/data/axs_data_types.h"

namespace motion::script {

using ::script::manager::ScriptManagerResult;

namespace {
// Slots the kernel's C header keeps as plain words.
using SyncStateFn = std::uint32_t (*)(void*, const char*, std::int32_t*);
using ExtrapolatedFn = std::uint32_t (*)(void*, const char*, double*, double*, double*);
// Slots of the synchronised-motion extension.
using RunPipelineFn = std::uint32_t (*)(void*, const char*, const char*, std::uint32_t, const char*, const double*,
                                        std::uint32_t, double*);
using FlexStateFn = std::uint32_t (*)(void*, const char*, int, std::int32_t*);
using FlexNameFn = std::uint32_t (*)(void*, const char*, int, char*);
using FlexSegmentFn = std::uint32_t (*)(void*, const char*, std::uint32_t*);
// The axis group's probe-values word: axis, probe unit, the record to fill.
using ProbeValuesFn = std::uint32_t (*)(void*, const char*, std::int32_t, motion::core::data::ActualProbeValueT*);

// Expects a builder on which Finish has already been called, because FlatBuffers asserts when the
// buffer pointer of an unfinished builder is requested.
void finishTable(flatbuffers::FlatBufferBuilder& builder, Variant* out) {
  out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}
}  // namespace

namespace {
// The position in TEXTS is the state number, so entries must keep their order and the bound 14
// must follow the table's length. State 2 gives STANDSTILL and 13 gives STOPPED, while -1 or 14
// gives an empty text.
const char* plcOpenText(std::int32_t state) {
  static const char* const TEXTS[] = {
      "DISABLED",          "STANDSTILL_PENDING", "STANDSTILL",          "HOMING",   "DISCRETE_MOTION",
      "CONTINUOUS_MOTION", "COORDINATED_MOTION", "SYNCHRONIZED_MOTION", "STOPPING", "ABORTING",
      "ERRORSTOP",         "OUTDATED",           "GANTRY_SLAVE",        "STOPPED"};
  return state >= 0 && state < 14 ? TEXTS[state] : "";
}
}  // namespace

namespace {
// Works like plcOpenText with five entries, but a number outside the table becomes UNKNOWN instead
// of an empty text: 4 gives SYNC_ERROR, 5 gives UNKNOWN.
const char* syncMotionText(std::int32_t state) {
  static const char* const TEXTS[] = {"NO_SYNC_MOTION", "SYNCHRONIZED", "INITIAL_DYN_SYNCHRONIZING",
                                      "DYN_SYNCHRONIZING", "SYNC_ERROR"};
  return state >= 0 && state < 5 ? TEXTS[state] : "UNKNOWN";
}
}  // namespace

// The success id set by each method is the request id with the top bit added, for example 0x21104
// is answered by 0x80021104. A new case needs a matching id in its method. An id not listed here
// returns SCRIPT_MGR_UNKNOWN_REQUEST and leaves responseId and out untouched.
ScriptManagerResult MotionAxsStateRequests::handleRequest(const std::string& instance, std::uint32_t requestId,
                                                          const Variant* in, std::uint32_t& responseId, Variant* out) {
  switch (requestId) {
    case 0x21101:
      return plcopenstate(instance, in, responseId, out);
    case 0x21102:
      return ipovalues(instance, in, responseId, out);
    case 0x21103:
      return actvalues(instance, in, responseId, out);
    case 0x21104:
      return getBrakingDistance(instance, in, responseId, out);
    case 0x21105:
      return getBrakingDistanceEx(instance, in, responseId, out);
    case 0x21106:
      return getSyncMotionState(instance, in, responseId, out);
    case 0x21107:
      return probeValues(instance, in, responseId, out);
    case 0x21108:
      return axsRunCalculationPipeline(instance, in, responseId, out);
    case 0x21109:
      return flexProfileExecutionState(instance, in, responseId, out);
    case 0x2110A:
      return extrapolatedvalues(instance, in, responseId, out);
    default:
      return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  }
}

namespace {
// Shared ending for a missing slot or a failed kernel call; both produce the same record. File and
// line are expanded inside this helper, so the function text is what tells the callers apart. It
// returns 0 because the request was handled, and the failure is carried by responseId.
ScriptManagerResult stateFail(IScriptCmp* cmp, const char* function, std::uint32_t& responseId, Variant* out) {
  ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, function);
  responseId = RESPONSE_FAILED_ID;
  return 0;
}
}  // namespace
// Uses m_cmp, responseId and out by name, so it compiles only in a member method whose parameters
// are called exactly that.
#define STATE_FAIL(function) stateFail(m_cmp, function, responseId, out)

// Returns the state as text. A state number outside the known range is still a success, answered
// with the empty text from plcOpenText.
ScriptManagerResult MotionAxsStateRequests::plcopenstate(const std::string& instance, const Variant* in,
                                                         std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  std::int32_t state = 0;
  MovDataStateFn fn = t->axs != nullptr ? t->axs->getAxsPlcOpenState : nullptr;
  // The null test comes first, so short-circuiting keeps an empty slot from being called.
  if (fn == nullptr || fn(t->handle, axis, &state) != KERNEL_OK) return STATE_FAIL("plcopenstate");
  out->setValue(plcOpenText(state));
  responseId = 0x80021101;
  return 0;
}

// Reads position, velocity, acceleration and jerk in a single kernel call, and builds the table
// only once that call has succeeded.
ScriptManagerResult MotionAxsStateRequests::ipovalues(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  double pos = 0, vel = 0, acc = 0, jrk = 0;
  MovDataIpoFn fn = t->axs != nullptr ? t->axs->getAxisIpoValues : nullptr;
  if (fn == nullptr || fn(t->handle, axis, &pos, &vel, &acc, &jrk) != KERNEL_OK) return STATE_FAIL("ipovalues");
  flatbuffers::FlatBufferBuilder builder(1024);
  // While a table is open, no string, vector or other table may be started in the same builder.
  // The order of the add calls does not matter to a reader, which finds fields through the table's
  // own index.
  fb::State_AxsIpoValuesBuilder table(builder);
  table.add_jrk(jrk);
  table.add_acc(acc);
  table.add_vel(vel);
  table.add_pos(pos);
  builder.Finish(table.Finish());
  finishTable(builder, out);
  responseId = 0x80021102;
  return 0;
}

// Same path as ipovalues with five outputs. The kernel call takes them as position, distance left,
// velocity, acceleration and torque; since all are doubles, the compiler would not notice two
// swapped arguments.
ScriptManagerResult MotionAxsStateRequests::actvalues(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  double pos = 0, left = 0, vel = 0, acc = 0, trq = 0;
  MovDataActFn fn = t->axs != nullptr ? t->axs->getAxisActValues : nullptr;
  if (fn == nullptr || fn(t->handle, axis, &pos, &left, &vel, &acc, &trq) != KERNEL_OK) return STATE_FAIL("actvalues");
  flatbuffers::FlatBufferBuilder builder(1024);
  fb::State_AxsActValuesBuilder table(builder);
  table.add_trq(trq);
  table.add_acc(acc);
  table.add_vel(vel);
  table.add_distLeft(left);
  table.add_pos(pos);
  builder.Finish(table.Finish());
  finishTable(builder, out);
  responseId = 0x80021103;
  return 0;
}

// Unlike the methods ending in STATE_FAIL, this one keeps the kernel's result code so that it can
// report an unknown object differently from a refusal.
ScriptManagerResult MotionAxsStateRequests::getBrakingDistance(const std::string& instance, const Variant* in,
                                                               std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  double distance = 0;
  MovDataDoubleFn fn = t->axs != nullptr ? t->axs->getBrakingDistance : nullptr;
  // An empty slot is given a fixed error code, so that it takes the same failure branch as a call
  // that was made and failed.
  const std::uint32_t result = fn != nullptr ? fn(t->handle, axis, &distance) : 0xF0100001u;
  if (result != KERNEL_OK) {
    // KERNEL_NO_OBJECT is reported as a kernel error with DIA_NO_OBJECT; every other failing code
    // becomes a request error with DIA_REFUSED.
    ReqHelper::fillErrorFB(m_cmp, out, result == KERNEL_NO_OBJECT ? DIA_MAIN_KERNEL : DIA_MAIN_REQUEST,
                           result == KERNEL_NO_OBJECT ? DIA_NO_OBJECT : DIA_REFUSED, __FILE__, __LINE__,
                           "getBrakingDistance");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  out->setValue(distance);
  responseId = 0x80021104;
  return 0;
}

// The axis comes from the request table and the instance name is ignored. The caller sends a list
// of types, and the reply holds the distance together with the type the kernel reports back.
ScriptManagerResult MotionAxsStateRequests::getBrakingDistanceEx(const std::string&, const Variant* in,
                                                                 std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  if (!ReqHelper::getMotionDataIF(m_cmp, t, out) ||
      !ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::State_AxsBrakingDistanceExReq>, in, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const auto* req = rootTable<fb::State_AxsBrakingDistanceExReq>(in->getData());
  // FlatBuffers returns null for an absent string or vector, so null is tested before size. An
  // empty axis name and an empty type list are refused as well, which means the kernel call below
  // gets at least one type.
  if (req->axsName() == nullptr || req->axsName()->size() == 0 || req->types() == nullptr ||
      req->types()->size() == 0) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED, __FILE__, __LINE__, "getBrakingDistanceEx");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  std::vector<std::uint32_t> types;
  types.reserve(req->types()->size());
  // Widening through int32 keeps the sign, so a type of -1 is passed as 0xFFFFFFFF; a direct
  // conversion to a 32-bit unsigned value would give the same bits. The types are copied because
  // the slot wants 32-bit elements while the request stores bytes.
  for (std::int8_t type : *req->types()) types.push_back(static_cast<std::uint32_t>(static_cast<std::int32_t>(type)));
  double distance = 0;
  std::uint32_t used = 0;
  MovDataBrakeExFn fn = t->axs != nullptr ? t->axs->getBrakingDistanceEx : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, req->axsName()->c_str(), types.data(),
                                                  static_cast<std::uint32_t>(types.size()), &distance, &used)
                                             : 0xF0100001u;
  if (result != KERNEL_OK) {
    ReqHelper::fillErrorFB(m_cmp, out, result == KERNEL_NO_OBJECT ? DIA_MAIN_KERNEL : DIA_MAIN_REQUEST,
                           result == KERNEL_NO_OBJECT ? DIA_NO_OBJECT : DIA_REFUSED, __FILE__, __LINE__,
                           "getBrakingDistanceEx");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  fb::State_AxsBrakingDistanceExBuilder table(builder);
  table.add_distance(distance);
  // Narrows the reported type back to the byte form of the request, so 0xFFFFFFFF becomes -1
  // again. Only values that fit a signed byte survive the trip.
  table.add_type(static_cast<std::int8_t>(used));
  builder.Finish(table.Finish());
  finishTable(builder, out);
  responseId = 0x80021105;
  return 0;
}

// Returns the synchronisation state as text; a number without a known name is still answered as a
// success, with UNKNOWN.
ScriptManagerResult MotionAxsStateRequests::getSyncMotionState(const std::string& instance, const Variant* in,
                                                               std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  std::int32_t state = 0;
  // The cast supplies the signature that the table does not, so SyncStateFn must match the real
  // function exactly; the compiler cannot check it.
  auto fn = t->axs != nullptr ? reinterpret_cast<SyncStateFn>(t->axs->getAxisSyncMotionState) : nullptr;
  if (fn == nullptr || fn(t->handle, axis, &state) != KERNEL_OK) return STATE_FAIL("getSyncMotionState");
  out->setValue(syncMotionText(state));
  responseId = 0x80021106;
  return 0;
}

// Takes axis and probe from the request table, not from the instance name, and converts the probe
// text to an index before calling the kernel.
ScriptManagerResult MotionAxsStateRequests::probeValues(const std::string&, const Variant* in,
                                                        std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  if (!ReqHelper::getMotionDataIF(m_cmp, t, out) ||
      !ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::State_AxsProbeValuesReq>, in, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const auto* req = rootTable<fb::State_AxsProbeValuesReq>(in->getData());
  // Only absent fields are refused here; an empty axis name goes on to the kernel. If both fields
  // are absent, the record names axsName, because it is tested first.
  if (req->axsName() == nullptr || req->probeIndex() == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED,
                           req->axsName() == nullptr ? " (axsName missing)" : " (probeIndex missing)", __FILE__,
                           __LINE__, "probeValues");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Zeroed first, so no field holds an indeterminate value before the kernel fills the record.
  motion::core::data::ActualProbeValueT values{};
  auto fn = t->axs != nullptr ? reinterpret_cast<ProbeValuesFn>(t->axs->getAxisProbeValues) : nullptr;
  if (fn == nullptr ||
      fn(t->handle, req->axsName()->c_str(), probetext::getProbeIndex(req->probeIndex()), &values) != KERNEL_OK) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_KERNEL, DIA_NO_PROBE_VALUES, __FILE__, __LINE__, "probeValues");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  // The string has to be created before the table builder starts, because FlatBuffers does not
  // allow nested construction. The fifth info word is the status and is sent as text.
  const auto status = builder.CreateString(probetext::probeStatusText(static_cast<std::int32_t>(values.info[4])));
  fb::State_AxsProbeValuesBuilder table(builder);
  // The record's arrays are mapped by position: values holds positive edge, negative edge and
  // difference, whereas info starts with the difference count, then positive count, negative count
  // and drive counter. The two orders differ, so an index cannot be carried over from one to the
  // other.
  table.add_edgeDiff(values.values[2]);
  table.add_negEdge(values.values[1]);
  table.add_posEdge(values.values[0]);
  table.add_status(status);
  table.add_driveCounter(values.info[3]);
  table.add_negEdgeCount(values.info[2]);
  table.add_posEdgeCount(values.info[1]);
  table.add_edgeDiffCount(values.info[0]);
  table.add_consistent(values.valid);
  builder.Finish(table.Finish());
  finishTable(builder, out);
  responseId = 0x80021107;
  return 0;
}

// Passes a named calculation with its input numbers to the synchronised-motion extension and
// returns the single double it produces.
ScriptManagerResult MotionAxsStateRequests::axsRunCalculationPipeline(const std::string&, const Variant* in,
                                                                      std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  if (!ReqHelper::getMotionDataIF(m_cmp, t, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  if (!ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::State_AxsRunCalculationPipelineData>, in, out)) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NOT_FLATBUFFERS, __FILE__, __LINE__,
                           "axsRunCalculationPipeline");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const auto* req = rootTable<fb::State_AxsRunCalculationPipelineData>(in->getData());
  // The extension's slot is read once; empty while it is not running.
  auto fn = t->axs != nullptr ? readSlot<RunPipelineFn>(t->axs->axsRunCalculationPipeline) : nullptr;
  // Testing the local copy means that the pointer checked is the pointer called, even if the slot
  // changes in between.
  if (fn == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, " (synchronised motion not running)", __FILE__,
                           __LINE__, "axsRunCalculationPipeline");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Optional fields are not refused here: an absent name is passed as a null pointer, and an
  // absent value list as null with count 0. Names and values point into the request buffer, so in
  // must stay unchanged during the call.
  const auto* values = req->values();
  double result = 0;
  const std::uint32_t r =
      fn(t->handle, req->axsName() != nullptr ? req->axsName()->c_str() : nullptr,
         req->pipelineName() != nullptr ? req->pipelineName()->c_str() : nullptr,
         static_cast<std::uint32_t>(static_cast<std::int32_t>(req->syncMode())),
         req->masterName() != nullptr ? req->masterName()->c_str() : nullptr,
         values != nullptr ? values->data() : nullptr, values != nullptr ? values->size() : 0, &result);
  if (r != KERNEL_OK) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_KERNEL, DIA_REFUSED, __FILE__, __LINE__, "axsRunCalculationPipeline");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  out->setValue(result);
  responseId = 0x80021108;
  return 0;
}

// Combines four kernel reads into one reply: done, waiting, active profile name and active
// segment. They are separate calls, so the values are not guaranteed to belong to the same
// instant.
ScriptManagerResult MotionAxsStateRequests::flexProfileExecutionState(const std::string& instance, const Variant* in,
                                                                      std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Each slot is copied into a local once, and the later test and calls use these copies.
  auto stateFn = t->axs != nullptr ? readSlot<FlexStateFn>(t->axs->getFlexProfileState) : nullptr;
  auto nameFn = t->axs != nullptr ? readSlot<FlexNameFn>(t->axs->getFlexProfileActiveProfileName) : nullptr;
  auto segmentFn = t->axs != nullptr ? readSlot<FlexSegmentFn>(t->axs->getFlexProfileActiveSegment) : nullptr;
  // All three functions are required; with any one missing no call is made and no partial reply is
  // built.
  if (stateFn == nullptr || nameFn == nullptr || segmentFn == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, " (synchronised motion not running)", __FILE__,
                           __LINE__, "flexProfileExecutionState");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  std::int32_t done = 0, waiting = 0;
  char name[32] = {};
  std::uint32_t segment = 0;
  // The selector 0 asks for done and 1 for waiting. In the following lines ok stands to the right
  // of &&, so each call still runs after an earlier failure, and one failure is enough to keep ok
  // false.
  bool ok = stateFn(t->handle, axis, 0, &done) == KERNEL_OK;
  ok = stateFn(t->handle, axis, 1, &waiting) == KERNEL_OK && ok;
  ok = nameFn(t->handle, axis, sizeof(name), name) == KERNEL_OK && ok;
  ok = segmentFn(t->handle, axis, &segment) == KERNEL_OK && ok;
  if (!ok) return STATE_FAIL("flexProfileExecutionState");
  // Forces an end to the text even if all 32 bytes were filled, so at most 31 characters reach
  // CreateString, which reads up to the terminator.
  name[sizeof(name) - 1] = '\0';
  flatbuffers::FlatBufferBuilder builder(1024);
  // Created ahead of the table for the same nesting reason as the status text in probeValues.
  const auto nameOffset = builder.CreateString(name);
  fb::State_AxsFlexProfileStateBuilder table(builder);
  table.add_profileName(nameOffset);
  table.add_segment(segment);
  table.add_waiting(waiting != 0);
  table.add_done(done != 0);
  builder.Finish(table.Finish());
  finishTable(builder, out);
  responseId = 0x80021109;
  return 0;
}

// Follows the path of actvalues with a smaller set: position, velocity and acceleration, without
// distance left or torque.
ScriptManagerResult MotionAxsStateRequests::extrapolatedvalues(const std::string& instance, const Variant* in,
                                                               std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  double pos = 0, vel = 0, acc = 0;
  // As with the synchronisation state, the signature comes only from the cast, and the three
  // double pointers must stay in the order position, velocity, acceleration.
  auto fn = t->axs != nullptr ? reinterpret_cast<ExtrapolatedFn>(t->axs->getAxisExtrapolatedActValues) : nullptr;
  if (fn == nullptr || fn(t->handle, axis, &pos, &vel, &acc) != KERNEL_OK) return STATE_FAIL("extrapolatedvalues");
  flatbuffers::FlatBufferBuilder builder(1024);
  fb::State_AxsExtrapolatedValuesBuilder table(builder);
  table.add_acc(acc);
  table.add_vel(vel);
  table.add_pos(pos);
  builder.Finish(table.Finish());
  finishTable(builder, out);
  responseId = 0x8002110A;
  return 0;
}

}  // namespace motion::script
