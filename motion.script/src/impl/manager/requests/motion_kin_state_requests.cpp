/*
 * Answers script queries about a kinematics: its state text, its interpolation values, its
 * positions and coordinate transforms. handleRequest picks a method by request id; the method
 * obtains the motion data table, takes a function slot from the table's kin part, calls it with
 * the table's handle and puts the value into out. The outcome travels in responseId, which is the
 * request id with its top bit set on success and RESPONSE_FAILED_ID otherwise; the return value is
 * 0 in both cases. Nothing is remembered between requests.
 */
#include "manager/requests/motion_kin_state_requests.h"

#include <cstring>

namespace motion::script {

using ::script::manager::ScriptManagerResult;

namespace {
// Number of doubles in a pose buffer and in the arrays sent back. The getters are given a bare
// pointer without a length, so a buffer shorter than what they write would be overrun.
constexpr std::size_t POSE = 16;
// Kinematics getters that the kernel's C header keeps as plain words.
using KinIpoFn = std::uint32_t (*)(void*, const char*, double*, double*, double*, double*);
using KinAddFn = std::uint32_t (*)(void*, const char*, double*, double*, double*, double*);
using KinPosFn = std::uint32_t (*)(void*, const char*, double*, std::int32_t);
using KinTransformFn = std::uint32_t (*)(void*, const char*, double*, std::int32_t, std::int32_t);

// Reports a null function slot. The returned 0 means the request was handled, and the failure
// itself sits in responseId. __LINE__ names this helper for each caller, so the function text is
// what tells them apart.
ScriptManagerResult missingTable(IScriptCmp* cmp, const char* function, std::uint32_t& responseId, Variant* out) {
  ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, __FILE__, __LINE__, function);
  responseId = RESPONSE_FAILED_ID;
  return 0;
}
ScriptManagerResult noObject(IScriptCmp* cmp, const char* function, std::uint32_t& responseId, Variant* out) {
  ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, function);
  responseId = RESPONSE_FAILED_ID;
  return 0;
}
}  // namespace

namespace {
// Turns a coordinate system name into its one-based position in NAMES, so "WCS" gives 2 and "TCS"
// gives 6. A null, unknown or lower-case name gives 0. The size test is needed beside strcmp
// because strcmp stops at the first zero byte and would accept a longer text that has one after
// "WCS".
std::int32_t coordSys(const flatbuffers::String* text) {
  if (text == nullptr) return 0;
  static const char* const NAMES[] = {"PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  for (std::int32_t i = 0; i < 6; ++i) {
    if (text->size() == 3 && std::strcmp(text->c_str(), NAMES[i]) == 0) return i + 1;
  }
  return 0;
}
}  // namespace

namespace {
// State 2 gives "MOVING"; a number outside 0 to 5 gives an empty text instead of an index past the
// table.
const char* groupStateText(std::int32_t state) {
  static const char* const TEXTS[] = {"DISABLED", "STANDBY", "MOVING", "STOPPING", "ERRORSTOP", "OUTDATED"};
  return state >= 0 && state < 6 ? TEXTS[state] : "";
}
}  // namespace

::script::manager::ScriptManagerResult MotionKinStateRequests::handleRequest(const std::string& instance,
                                                                             std::uint32_t requestId, const Variant* in,
                                                                             std::uint32_t& responseId, Variant* out) {
  // An id outside this list leaves responseId and out untouched, and the return code alone tells
  // the caller that nobody served it.
  switch (requestId) {
    case 0x21001:
      return plcopenstate(instance, in, responseId, out);
    case 0x21002:
      return ipovalues(instance, in, responseId, out);
    case 0x21003:
      return ipoadddata(instance, in, responseId, out);
    case 0x21004:
    case 0x21005:
      return ipopos(requestId, in, responseId, out);
    case 0x21006:
      return coordtransform(in, responseId, out);
    default:
      return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  }
}

ScriptManagerResult MotionKinStateRequests::plcopenstate(const std::string& instance, const Variant* in,
                                                         std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* kin = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, kin, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // A missing kin part and an empty slot both end as a null fn, so one check covers the two.
  MovDataStateFn fn = t->kin != nullptr ? t->kin->getKinPlcOpenState : nullptr;
  if (fn == nullptr) return missingTable(m_cmp, "plcopenstate", responseId, out);
  std::int32_t state = 0;
  if (fn(t->handle, kin, &state) != KERNEL_OK) return noObject(m_cmp, "plcopenstate", responseId, out);
  out->setValue(groupStateText(state));
  responseId = 0x80021001;
  return 0;
}

ScriptManagerResult MotionKinStateRequests::ipovalues(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* kin = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, kin, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The slot has to be cast to the signature declared above before the call; the compiler cannot
  // check that the two agree.
  auto fn = t->kin != nullptr ? reinterpret_cast<KinIpoFn>(t->kin->getKinematicIpoValues) : nullptr;
  if (fn == nullptr) return missingTable(m_cmp, "ipovalues", responseId, out);
  double pos[POSE] = {};
  double vel = 0, acc = 0, jrk = 0;
  if (fn(t->handle, kin, pos, &vel, &acc, &jrk) != KERNEL_OK) return noObject(m_cmp, "ipovalues", responseId, out);
  flatbuffers::FlatBufferBuilder builder(1024);
  // The vector is written before the table builder starts, because FlatBuffers does not allow a
  // vector to be created while a table is open.
  const auto posOffset = builder.CreateVector(pos, POSE);
  fb::State_KinIpoValuesBuilder table(builder);
  table.add_jrk(jrk);
  table.add_acc(acc);
  table.add_vel(vel);
  table.add_pos(posOffset);
  builder.Finish(table.Finish());
  out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  responseId = 0x80021002;
  return 0;
}

ScriptManagerResult MotionKinStateRequests::ipoadddata(const std::string& instance, const Variant* in,
                                                       std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* kin = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, kin, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  auto fn = t->kin != nullptr ? reinterpret_cast<KinAddFn>(t->kin->getKinAdditionalIpoData) : nullptr;
  if (fn == nullptr) return missingTable(m_cmp, "ipoadddata", responseId, out);
  double values[4] = {};
  if (fn(t->handle, kin, &values[0], &values[1], &values[2], &values[3]) != KERNEL_OK) {
    return noObject(m_cmp, "ipoadddata", responseId, out);
  }
  out->setArray(comm::datalayer::VariantType::ARRAY_FLOAT64, values, 4);
  responseId = 0x80021003;
  return 0;
}

namespace {
// Shared ending of the two position requests. A good result sends the pose; KERNEL_NO_OBJECT gets
// the plain object diagnosis, and other codes go through fillCmdErrorDetailInfo with the object's
// name.
ScriptManagerResult finishPosition(IScriptCmp* cmp, std::uint32_t result, const char* name, const double* pos,
                                   std::uint32_t successId, const char* function, std::uint32_t& responseId,
                                   Variant* out) {
  if (result == KERNEL_OK) {
    out->setArray(comm::datalayer::VariantType::ARRAY_FLOAT64, pos, POSE);
    responseId = successId;
    return 0;
  }
  responseId = RESPONSE_FAILED_ID;
  if (result == KERNEL_NO_OBJECT) {
    ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, function);
  } else {
    ReqHelper::fillCmdErrorDetailInfo(cmp, name, out);
  }
  return 0;
}
}  // namespace

ScriptManagerResult MotionKinStateRequests::ipopos(std::uint32_t requestId, const Variant* in,
                                                   std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  if (!ReqHelper::getMotionDataIF(m_cmp, t, out) ||
      !ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::State_KinGetPos>, in, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const auto* req = rootTable<fb::State_KinGetPos>(in->getData());
  // The name points into the request's own buffer, so it is usable only while in is alive. A
  // missing name becomes an empty text rather than a null pointer.
  const char* kin = req->kinName() != nullptr ? req->kinName()->c_str() : "";
  // Both position requests share this method, and the id selects the slot: 0x21004 reads
  // getKinIpoPos, while 0x21005 reads getKinActPos.
  void* slot = t->kin == nullptr ? nullptr : requestId == 0x21004 ? t->kin->getKinIpoPos : t->kin->getKinActPos;
  auto fn = reinterpret_cast<KinPosFn>(slot);
  if (fn == nullptr) return missingTable(m_cmp, "ipopos", responseId, out);
  double pos[POSE] = {};
  const std::uint32_t result = fn(t->handle, kin, pos, coordSys(req->targetCOS()));
  // Setting the top bit turns 0x21004 into 0x80021004, the same pattern the other methods write
  // out as constants.
  return finishPosition(m_cmp, result, kin, pos, requestId | 0x80000000u, "ipopos", responseId, out);
}

ScriptManagerResult MotionKinStateRequests::coordtransform(const Variant* in, std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  if (!ReqHelper::getMotionDataIF(m_cmp, t, out) ||
      !ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::State_KinCoordTransform>, in, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const auto* req = rootTable<fb::State_KinCoordTransform>(in->getData());
  const char* kin = req->kinName() != nullptr ? req->kinName()->c_str() : "";
  double pos[POSE] = {};
  if (req->pos() != nullptr) {
    // Six input values fill pos[0] to pos[5] and leave the other ten at zero; values beyond the
    // sixteenth are ignored.
    for (flatbuffers::uoffset_t i = 0; i < req->pos()->size() && i < POSE; ++i) pos[i] = req->pos()->Get(i);
  }
  auto fn = t->kin != nullptr ? reinterpret_cast<KinTransformFn>(t->kin->kinCoordTransform) : nullptr;
  if (fn == nullptr) return missingTable(m_cmp, "coordtransform", responseId, out);
  // pos is both input and output here: the callee finds the source position in it, and
  // finishPosition sends back what it holds afterwards.
  const std::uint32_t result = fn(t->handle, kin, pos, coordSys(req->sourceCOS()), coordSys(req->targetCOS()));
  return finishPosition(m_cmp, result, kin, pos, 0x80021006, "coordtransform", responseId, out);
}

}  // namespace motion::script
