/*
 * Turns script requests about a kinematics into calls through the motion kernel's function tables.
 * handleRequest picks a method by request id; that method decodes the request into a table
 * pointer, a source position and an object name, writes a trace line and calls one table entry.
 * Ids from 0x20001 go to commands in t->kin, which hand back a command id, while ids from 0x20101
 * go to options in t->kinOpt, which take a perm value instead. Decoding has to come first because
 * the table pointer and the name come out of it. The methods share only m_cmp, so nothing is
 * remembered here between requests.
 */
#include "manager/requests/motion_kin_cmd_requests.h"

#include <cstring>

#include "motion/script/debug_trace.h"

namespace motion::script {

using motion::core::cmd::CmdOptPermType;
using motion::core::cmd::DynamicLimitsT;
using ::script::manager::ScriptManagerResult;

namespace {
// Capacity of the plain pose array. pose() takes its output as a reference to exactly this many
// doubles, so the array in vectorMove has to be declared with the same constant or the call does
// not compile.
constexpr std::size_t POSE = 16;
// Must stay equal to the position of the same name in brakeLimit's table, since abortCmd and
// interruptCmd pass this constant where abortCmdEx passes that position.
constexpr std::uint32_t BRAKE_WITH_COMMANDED_LIMITS = 1;
using MoveToPointFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, const MovDynamicLimits*,
                                    uint8_t, uint64_t*);

// At most 16 values, copied to the front of a zeroed pose; false for more.
bool pose(const flatbuffers::Vector<double>& values, double (&out)[POSE]) {
  // out is a reference to an array, so sizeof covers all 16 doubles and not just a pointer.
  // Clearing first means that entries the request leaves out are zero: with three values, out[0]
  // to out[2] are filled and out[3] to out[15] stay 0.
  std::memset(out, 0, sizeof(out));
  // Sixteen values still fit and seventeen are refused. The test has to stand before the copy
  // loop, which has no bound of its own on out; after a refusal out holds only zeros.
  if (values.size() > POSE) return false;
  for (flatbuffers::uoffset_t i = 0; i < values.size(); ++i) out[i] = values.Get(i);
  return true;
}

// Maps the text to its position in the table, compared exactly and with case:
// "BRAKE_WITH_AXS_CFG_LIMITS" gives 3. A missing text means the commanded limits, so an extended
// abort without the field brakes like the simple abort.
std::uint32_t brakeLimit(const flatbuffers::String* text) {
  if (text == nullptr) return BRAKE_WITH_COMMANDED_LIMITS;
  static const char* const NAMES[] = {"DONT_BRAKE", "BRAKE_WITH_COMMANDED_LIMITS", "BRAKE_WITH_AXS_REDUCED_LIMITS",
                                      "BRAKE_WITH_AXS_CFG_LIMITS"};
  // The bound 4 is the number of names. It has to grow with the table, together with the result
  // for unknown text below and the name table in abortCmdEx.
  for (std::uint32_t i = 0; i < 4; ++i) {
    // strcmp stops at the first zero byte, so the sizes are compared too; a text of "DONT_BRAKE"
    // followed by a zero byte and more characters would otherwise match.
    if (text->size() == std::strlen(NAMES[i]) && std::strcmp(text->c_str(), NAMES[i]) == 0) return i;
  }
  // One past the last known name. abortCmdEx uses it as the index of "UNKNOWN" in its trace table
  // and passes it on to the kernel entry unchanged, so unknown text does not end the request here.
  return 4;
}

// "PCS" 1 to "TCS" 6, compared exactly; any other text 0.
std::int32_t coordSys(const flatbuffers::String* text) {
  // vectorMove refuses a request without this text before it calls this function, so the null case
  // does not occur there.
  if (text == nullptr) return 0;
  static const char* const NAMES[] = {"PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  for (std::int32_t i = 0; i < 6; ++i) {
    // All six names have three characters, which is why one fixed length serves the whole table.
    // "MCS" stands at index 2 and gives 3; the shift by one keeps 0 free for text that is not in
    // the table.
    if (text->size() == 3 && std::strcmp(text->c_str(), NAMES[i]) == 0) return i + 1;
  }
  return 0;
}

// The commands with a bare Cmd_Base.
template <class Call>
ScriptManagerResult simpleCmd(IScriptCmp* cmp, const std::string& instance, const Variant* in,
                              std::uint32_t& responseId, Variant* out, std::uint32_t successId, Call call) {
  // Decodes the request, lets the callable send the command and finishes the response. The
  // callable gets the decoded table, source and name plus a reference for the command id, and
  // returns the result code. It runs only after a successful decode, and the callables in this
  // class rely on t being set by then.
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  if (!ReqHelper::getSimpleCmdData(cmp, in, instance, t, source, kin, out)) {
    // A failed decode is reported through the response id, while the function itself still returns
    // 0. The decoder was given out, and nothing is added to it here.
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Starts at zero because a callable that finds no table entry returns without writing it, and
  // cmdFinish gets the id in either case.
  std::uint64_t id = 0;
  const std::uint32_t result = call(t, source, kin, id);
  return ReqHelper::cmdFinish(cmp, kin, instance, result, id, successId, responseId, out);
}
}  // namespace

// Dispatches by request id and does no decoding itself. Where two ids share a method, the id is
// usually passed along so that the method can tell the variants apart, as with enable 0x20001 and
// disable 0x20002 in groupCmd. An id outside the list leaves responseId and out untouched and is
// answered by the return value alone.
ScriptManagerResult MotionKinCmdRequests::handleRequest(const std::string& instance, std::uint32_t requestId,
                                                        const Variant* in, std::uint32_t& responseId, Variant* out) {
  switch (requestId) {
    case 0x20001:
    case 0x20002:
      return groupCmd(instance, requestId, in, responseId, out);
    case 0x20003:
    case 0x20004:
      return moveLinCmd(instance, requestId, in, responseId, out);
    case 0x20005:
      // jog gets a type number and a response id instead of the request id: type 9 for the
      // incremental and 8 for the continuous jog. It derives the request id from the type again,
      // so the pairs here and there have to match.
      return jog(instance, "kinJogIncr", 9, in, responseId, 0x80020005, out);
    case 0x20006:
      return jog(instance, "kinJogCont", 8, in, responseId, 0x80020006, out);
    case 0x20007:
      // This method and the next three serve one id each and are not given it, so their response
      // ids are constants inside the methods.
      return resetCmd(instance, in, responseId, out);
    case 0x20008:
      return abortCmd(instance, in, responseId, out);
    case 0x20009:
      return interruptCmd(instance, in, responseId, out);
    case 0x2000A:
      return continueCmd(instance, in, responseId, out);
    case 0x2000B:
    case 0x2000C:
      return moveDirectCmd(instance, requestId, in, responseId, out);
    case 0x2000D:
    case 0x2000E:
      return moveDirectAsyncCmd(instance, requestId, in, responseId, out);
    case 0x2000F:
      return contourCmd(instance, in, responseId, out);
    case 0x20010:
      // One method serves both ids. The id selects the table entry and the response id, while the
      // text is used only for the trace line.
      return abortCmdEx(instance, requestId, "kin abort", in, responseId, out);
    case 0x20011:
      return abortCmdEx(instance, requestId, "kin interrupt", in, responseId, out);
    case 0x20012:
      return move3DCircleCmd(instance, requestId, in, responseId, out);
    case 0x20013:
    case 0x20014:
      return move2DCircleCmd(instance, requestId, in, responseId, out);
    case 0x20015:
      return moveCmdEx(instance, requestId, in, responseId, out);
    case 0x20016:
      return moveDirectCmdEx(instance, requestId, in, responseId, out);
    case 0x20017:
      return moveDirectAsyncCmdEx(instance, requestId, in, responseId, out);
    case 0x20018:
    case 0x20019:
      return moveToPointCmd(instance, requestId, in, responseId, out);
    case 0x2001A:
      return pathSmoothCmd(instance, in, responseId, out);
    // From here on the ids belong to the options, which are sent through t->kinOpt and not through
    // t->kin.
    case 0x20101:
      return blend(instance, in, responseId, out);
    case 0x20102:
    case 0x20103:
      return kinPCS(instance, requestId, in, responseId, out);
    case 0x20104:
      return kinMCS(instance, in, responseId, out);
    case 0x20105:
      return kinSafeArea(instance, in, responseId, out);
    case 0x20106:
      return kinContMotion(instance, in, responseId, out);
    case 0x20107:
      return kinAxsDynLim(instance, in, responseId, out);
    case 0x20108:
      return polyTrans(instance, in, responseId, out);
    case 0x20109:
      return feedGroup(instance, in, responseId, out);
    case 0x2010A:
      return kinActivePlane(instance, requestId, in, responseId, out);
    case 0x2010B:
      return kinToolLengths(instance, requestId, in, responseId, out);
    default:
      return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  }
}

ScriptManagerResult MotionKinCmdRequests::groupCmd(const std::string& instance, std::uint32_t requestId,
                                                   const Variant* in, std::uint32_t& responseId, Variant* out) {
  // Setting the top bit turns the request id into the id of the successful response: 0x20001
  // becomes 0x80020001. The lambda copies requestId because simpleCmd does not pass it to the
  // callable.
  return simpleCmd(m_cmp, instance, in, responseId, out, requestId | 0x80000000u,
                   [requestId](const MotionCmdIf2T* t, CmdSourceInfo& source, const char* kin, std::uint64_t& id) {
                     // Inside a lambda __func__ names the call operator, so the method's name is
                     // passed to the trace as text.
                     SCRIPT_TRACE_MSG_FOR("groupCmd", "create script group cmd %s( Kin= %s; file= %s, line= %lu )",
                                          requestId == 0x20001 ? "enable" : "disable", kin, source.name,
                                          static_cast<unsigned long>(source.number));
                     // The table part is tested before the entry, since the entry is read through
                     // it. The code returned for a missing entry goes through cmdFinish like any
                     // kernel result. Both returns have to be of the same type, because the
                     // lambda's return type is deduced from them.
                     if (t->kin == nullptr || t->kin->kinGroupCmd == nullptr) return 0xF0100001u;
                     // Command type 4 enables the group and 5 disables it. The trace above applies
                     // the same test to the id, so the two have to change together.
                     return t->kin->kinGroupCmd(t->handle, &source, kin, requestId == 0x20001 ? 4 : 5, &id);
                   });
}

ScriptManagerResult MotionKinCmdRequests::resetCmd(const std::string& instance, const Variant* in,
                                                   std::uint32_t& responseId, Variant* out) {
  // The response id is 0x20007 with the top bit set. It is written out here, so it has to follow
  // if the case in handleRequest gets another id.
  return simpleCmd(m_cmp, instance, in, responseId, out, 0x80020007,
                   [](const MotionCmdIf2T* t, CmdSourceInfo& source, const char* kin, std::uint64_t& id) {
                     SCRIPT_TRACE_MSG_FOR("resetCmd", "create script kin reset cmd ( Kin= %s; file= %s, line= %lu )",
                                          kin, source.name, static_cast<unsigned long>(source.number));
                     if (t->kin == nullptr || t->kin->kinResetCmd == nullptr) return 0xF0100001u;
                     return t->kin->kinResetCmd(t->handle, &source, kin, &id);
                   });
}

ScriptManagerResult MotionKinCmdRequests::abortCmd(const std::string& instance, const Variant* in,
                                                   std::uint32_t& responseId, Variant* out) {
  return simpleCmd(m_cmp, instance, in, responseId, out, 0x80020008,
                   [](const MotionCmdIf2T* t, CmdSourceInfo& source, const char* kin, std::uint64_t& id) {
                     SCRIPT_TRACE_MSG_FOR("abortCmd", "create script kin abort cmd ( Kin= %s; file= %s, line= %lu )",
                                          kin, source.name, static_cast<unsigned long>(source.number));
                     // Uses the same entry as abortCmdEx for request 0x20010, with the brake limit
                     // fixed at 1. A request there without a brake limit text therefore leads to
                     // the same brake limit, but is answered with 0x80020010 instead of
                     // 0x80020008.
                     if (t->kin == nullptr || t->kin->kinAbortCmdEx == nullptr) return 0xF0100001u;
                     return t->kin->kinAbortCmdEx(t->handle, &source, kin, BRAKE_WITH_COMMANDED_LIMITS, &id);
                   });
}

ScriptManagerResult MotionKinCmdRequests::interruptCmd(const std::string& instance, const Variant* in,
                                                       std::uint32_t& responseId, Variant* out) {
  return simpleCmd(m_cmp, instance, in, responseId, out, 0x80020009,
                   [](const MotionCmdIf2T* t, CmdSourceInfo& source, const char* kin, std::uint64_t& id) {
                     SCRIPT_TRACE_MSG_FOR("interruptCmd",
                                          "create script kin interrupt cmd ( Kin= %s; file= %s, line= %lu )", kin,
                                          source.name, static_cast<unsigned long>(source.number));
                     // As with the abort, only the entry with a brake limit is used, so a table
                     // that lacks it fails the simple interrupt as well as the extended one.
                     if (t->kin == nullptr || t->kin->kinInterruptCmdEx == nullptr) return 0xF0100001u;
                     return t->kin->kinInterruptCmdEx(t->handle, &source, kin, BRAKE_WITH_COMMANDED_LIMITS, &id);
                   });
}

ScriptManagerResult MotionKinCmdRequests::continueCmd(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  return simpleCmd(m_cmp, instance, in, responseId, out, 0x8002000A,
                   [](const MotionCmdIf2T* t, CmdSourceInfo& source, const char* kin, std::uint64_t& id) {
                     SCRIPT_TRACE_MSG_FOR("continueCmd",
                                          "create script kin continue cmd ( Kin= %s; file= %s, line= %lu )", kin,
                                          source.name, static_cast<unsigned long>(source.number));
                     // This entry takes no brake limit, unlike those for abort and interrupt, so
                     // the handle, source, name and id are its whole argument list.
                     if (t->kin == nullptr || t->kin->kinContinueCmd == nullptr) return 0xF0100001u;
                     return t->kin->kinContinueCmd(t->handle, &source, kin, &id);
                   });
}

// Serves the abort and the interrupt with a brake limit chosen by the script. Both use the same
// request table, so the id matters only for the choice of the entry and for the response id.
ScriptManagerResult MotionKinCmdRequests::abortCmdEx(const std::string& instance, std::uint32_t requestId,
                                                     const char* traceName, const Variant* in,
                                                     std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_KinAbort* req = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  // The verify and root functions are instantiated for one table type, and it has to be the type
  // req points to, because the decoded root comes back through req.
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_KinAbort>, &rootTable<fb::Cmd_KinAbort>,
                               req, source, kin, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Gives 0 to 4, which is why the table below has a fifth name behind the four that brakeLimit
  // knows. Without it, unknown text would index past the end of the table.
  const std::uint32_t limit = brakeLimit(req->brakeLimit());
  static const char* const NAMES[] = {"DONT_BRAKE", "BRAKE_WITH_COMMANDED_LIMITS", "BRAKE_WITH_AXS_REDUCED_LIMITS",
                                      "BRAKE_WITH_AXS_CFG_LIMITS", "UNKNOWN"};
  SCRIPT_TRACE_MSG("create script %s cmd ( Kin= %s; brakeLimit=%s), file= %s, line= %lu )", traceName, kin,
                   NAMES[limit], source.name, static_cast<unsigned long>(source.number));
  // Only 0x20010 selects the abort; any other id would take the interrupt. The entry is copied
  // once, and both the null test and the call below use that copy.
  MovKinBrakeCmdFn fn = t->kin == nullptr      ? nullptr
                        : requestId == 0x20010 ? t->kin->kinAbortCmdEx
                                               : t->kin->kinInterruptCmdEx;
  std::uint64_t id = 0;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, kin, limit, &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, id, requestId | 0x80000000u, responseId, out);
}

namespace {
// The moves with a position or direction vector of at most 16 values.
ScriptManagerResult vectorMove(IScriptCmp* cmp, const std::string& instance, std::uint32_t requestId,
                               std::uint32_t type, const char* traceName, std::uint32_t successId, const Variant* in,
                               std::uint32_t& responseId, Variant* out) {
  // The variants differ in request table and kernel entry but share the checks in between. First
  // the id selects the decoding, which fills the common locals; then the target is checked and
  // copied; then a second selection by the same id sends the command. A new id needs a branch in
  // both places, or it is decoded and sent as an asynchronous direct move.
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  // These three point into the request's flatbuffer and are not copies, so they stay usable after
  // the req of each branch has gone out of scope.
  const flatbuffers::Vector<double>* values = nullptr;
  const flatbuffers::String* cosText = nullptr;
  const fb::Cmd_DynLimits* limitsTable = nullptr;
  // Jog requests have no such field, so the default remains for them and is not passed on.
  bool buffered = true;
  double incr = 0.0;
  const char* function = "moveLinCmd";
  bool ok = false;
  if (requestId == 0x20003 || requestId == 0x20004) {
    const fb::Cmd_KinMoveLin* req = nullptr;
    ok = ReqHelper::getFBCmdData(cmp, in, instance, t, &verifyTable<fb::Cmd_KinMoveLin>, &rootTable<fb::Cmd_KinMoveLin>,
                                 req, source, kin, out, true);
    // The comma operators make this one statement, so every assignment depends on ok. With
    // semicolons instead, the later ones would read through req after a failed decode.
    if (ok) values = req->pos(), cosText = req->targetCOS(), limitsTable = req->limits(), buffered = req->buffered();
  } else if (requestId == 0x20005 || requestId == 0x20006) {
    function = "jog";
    const fb::Cmd_KinJog* req = nullptr;
    ok = ReqHelper::getFBCmdData(cmp, in, instance, t, &verifyTable<fb::Cmd_KinJog>, &rootTable<fb::Cmd_KinJog>, req,
                                 source, kin, out, true);
    // The direction takes the place of the position from here on and is held to the same limit of
    // 16 values.
    if (ok) values = req->dir(), cosText = req->targetCOS(), limitsTable = req->limits(), incr = req->incr();
  } else if (requestId == 0x2000B || requestId == 0x2000C) {
    function = "moveDirectCmd";
    const fb::Cmd_KinMoveDirect* req = nullptr;
    ok = ReqHelper::getFBCmdData(cmp, in, instance, t, &verifyTable<fb::Cmd_KinMoveDirect>,
                                 &rootTable<fb::Cmd_KinMoveDirect>, req, source, kin, out, true);
    // This request carries no limits, so limitsTable stays null and the unpacking below gets a
    // null table. The kernel entry for this move takes no limits either.
    if (ok) values = req->pos(), cosText = req->targetCOS(), buffered = req->buffered();
  } else {
    // The callers below leave only 0x2000D and 0x2000E for this branch, and likewise for the
    // default case of the switch.
    function = "moveDirectAsyncCmd";
    const fb::Cmd_KinMoveDirectAsync* req = nullptr;
    ok = ReqHelper::getFBCmdData(cmp, in, instance, t, &verifyTable<fb::Cmd_KinMoveDirectAsync>,
                                 &rootTable<fb::Cmd_KinMoveDirectAsync>, req, source, kin, out, true);
    if (ok) values = req->pos(), cosText = req->targetCOS(), limitsTable = req->limits(), buffered = req->buffered();
  }
  // One exit serves all four decodings. It has to come before the target check, because values and
  // cosText are still null after a failed decode and the request would then be reported as a
  // verify failure.
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Without its target or its coordinate system a move is not sent: the
  // kinematics would otherwise head for the origin of an undefined system.
  double target[POSE];
  // The order of the tests matters: pose takes the vector itself, so it may run only after both
  // null checks. It also fills target on the way. Seventeen values fail here just like a missing
  // vector.
  if (values == nullptr || cosText == nullptr || !pose(*values, target)) {
    // The decoder has succeeded at this point, so the error is written here. function puts the
    // name of the request's own method into it instead of vectorMove.
    ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED, __FILE__, __LINE__, function);
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  DynamicLimitsT limits;
  ReqHelper::unpackLimitsFB(limitsTable, limits);
  // The plain moves name the system by text, while the extended moves convert a value with
  // ParameterHelper::getCoordSys. The trace prints the text as sent and the kernel gets the
  // number, so "TCS" is traced as such and sent as 6.
  const std::int32_t cos = coordSys(cosText);
  const char* cosName = cosText->c_str();
  const MotionCmdIf2KinT* k = t->kin;
  std::uint64_t id = 0;
  // Preset for all cases: if the kin part or the entry is missing, no call is made and this value
  // reaches cmdFinish as the result.
  std::uint32_t result = 0xF0100001u;
  const unsigned long line = source.number;
  switch (requestId) {
    case 0x20003:
    case 0x20004:
      // Only the first six values are traced, but the kernel gets the whole target. Indices up to
      // 5 can be read even for a shorter vector, because pose has zeroed the rest.
      SCRIPT_TRACE_MSG_FOR(
          function,
          "create script kin move lin cmd %s( Kin= %s; pos=[%0.3f; %0.3f; %0.3f; %0.3f; %0.3f; %0.3f], "
          "targetCOS= %s, vel=%0.3f, acc=%0.3f, dec=%0.3f; %s, file= %s, line= %lu )",
          requestId == 0x20003 ? "ABS" : "REL", kin, target[0], target[1], target[2], target[3], target[4], target[5],
          cosName, limits.vel, limits.acc, limits.dec, buffered ? "buffered" : "unbuffered", source.name, line);
      // Absolute and relative moves share this entry and differ only in type, which moveLinCmd
      // sets to 2 or 3.
      if (k != nullptr && k->kinMoveCmd != nullptr)
        result = k->kinMoveCmd(t->handle, &source, kin, type, target, cos, &limits, buffered, &id);
      break;
    case 0x20005:
    case 0x20006:
      SCRIPT_TRACE_MSG_FOR(function,
                           "create script kin cmd %s( Axis= %s; dir=[%0.3f; %0.3f; %0.3f; %0.3f; %0.3f; %0.3f], "
                           "targetCOS= %s, incr=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, file= %s, line= %lu )",
                           traceName, kin, target[0], target[1], target[2], target[3], target[4], target[5], cosName,
                           incr, limits.vel, limits.acc, limits.dec, source.name, line);
      // The entry has no buffered argument. The increment is passed for both jog types, so the
      // continuous jog hands on whatever the request holds there.
      if (k != nullptr && k->kinJogCmd != nullptr)
        result = k->kinJogCmd(t->handle, &source, kin, type, target, cos, incr, &limits, &id);
      break;
    case 0x2000B:
    case 0x2000C:
      SCRIPT_TRACE_MSG_FOR(function,
                           "create script kin move direct cmd %s( Kin= %s; pos=[%0.3f; %0.3f; %0.3f; %0.3f; %0.3f; "
                           "%0.3f], targetCOS= %s, %s, file= %s, line= %lu )",
                           requestId == 0x2000B ? "ABS" : "REL", kin, target[0], target[1], target[2], target[3],
                           target[4], target[5], cosName, buffered ? "buffered" : "unbuffered", source.name, line);
      if (k != nullptr && k->kinMoveDirectCmd != nullptr)
        result = k->kinMoveDirectCmd(t->handle, &source, kin, type, target, cos, buffered, &id);
      break;
    // The trace labels the limits as factors here, yet they come from the same table and the same
    // unpacking as those of the linear move, and no conversion takes place in between.
    default:
      SCRIPT_TRACE_MSG_FOR(function,
                           "create script kin move direct async cmd %s( Kin= %s; pos=[%0.3f; %0.3f; %0.3f; %0.3f; "
                           "%0.3f; %0.3f], targetCOS= %s, velFact=%0.3f, accFact=%0.3f, decFact=%0.3f, "
                           "jrkAccFact=%0.3f, jrkDecFact=%0.3f, %s, file= %s, line= %lu )",
                           requestId == 0x2000D ? "ABS" : "REL", kin, target[0], target[1], target[2], target[3],
                           target[4], target[5], cosName, limits.vel, limits.acc, limits.dec, limits.jerkAcc,
                           limits.jerkDec, buffered ? "buffered" : "unbuffered", source.name, line);
      if (k != nullptr && k->kinMoveDirectAsyncCmd != nullptr)
        result = k->kinMoveDirectAsyncCmd(t->handle, &source, kin, type, target, cos, &limits, buffered, &id);
      break;
  }
  return ReqHelper::cmdFinish(cmp, kin, instance, result, id, successId, responseId, out);
}
}  // namespace

ScriptManagerResult MotionKinCmdRequests::moveLinCmd(const std::string& instance, std::uint32_t requestId,
                                                     const Variant* in, std::uint32_t& responseId, Variant* out) {
  // Request 0x20004 gives type 3 and response id 0x80020004. The empty trace name is never
  // printed, since only the jog trace uses it.
  return vectorMove(m_cmp, instance, requestId, requestId == 0x20003 ? 2 : 3, "", requestId | 0x80000000u, in,
                    responseId, out);
}
ScriptManagerResult MotionKinCmdRequests::jog(const std::string& instance, const char* traceName, std::uint32_t type,
                                              const Variant* in, std::uint32_t& responseId, std::uint32_t successId,
                                              Variant* out) {
  // Type 9 becomes request 0x20005 and any other type 0x20006, so that vectorMove can select the
  // jog decoding and the jog entry. successId comes from the caller and is not compared with the
  // derived id.
  return vectorMove(m_cmp, instance, type == 9 ? 0x20005 : 0x20006, type, traceName, successId, in, responseId, out);
}
ScriptManagerResult MotionKinCmdRequests::moveDirectCmd(const std::string& instance, std::uint32_t requestId,
                                                        const Variant* in, std::uint32_t& responseId, Variant* out) {
  // Type 12 goes with the request traced as ABS and 13 with the one traced as REL. vectorMove
  // decides on that text from the id again, so both tests have to agree.
  return vectorMove(m_cmp, instance, requestId, requestId == 0x2000B ? 12 : 13, "", requestId | 0x80000000u, in,
                    responseId, out);
}
ScriptManagerResult MotionKinCmdRequests::moveDirectAsyncCmd(const std::string& instance, std::uint32_t requestId,
                                                             const Variant* in, std::uint32_t& responseId,
                                                             Variant* out) {
  // 0x2000D gives type 15 and response 0x8002000D; 0x2000E gives type 16 and response 0x8002000E.
  return vectorMove(m_cmp, instance, requestId, requestId == 0x2000D ? 15 : 16, "", requestId | 0x80000000u, in,
                    responseId, out);
}

// isStart and prepCmds go to the kernel as sent. The method does not remember whether a contour
// has been started, so it cannot notice a start or an end that does not fit the one before.
ScriptManagerResult MotionKinCmdRequests::contourCmd(const std::string& instance, const Variant* in,
                                                     std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_KinContour* req = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_KinContour>, &rootTable<fb::Cmd_KinContour>,
                               req, source, kin, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG("create script kin contour cmd ( Kin= %s; isStart=%s; prepCmds=%u), file= %s, line= %lu )", kin,
                   boolText(req->isStart()), static_cast<unsigned>(req->prepCmds()), source.name,
                   static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  // A missing kin part and a missing entry both end up as a null fn, so the call below needs only
  // one test.
  MovKinContourCmdFn fn = t->kin != nullptr ? t->kin->kinContourCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, kin, req->isStart(), req->prepCmds(), &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, id, 0x8002000F, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::pathSmoothCmd(const std::string& instance, const Variant* in,
                                                        std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_KinPathSmooth* req = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_KinPathSmooth>,
                               &rootTable<fb::Cmd_KinPathSmooth>, req, source, kin, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Only rounding type 0 is accepted, which lets the kernel call below pass a constant 0. The
  // check stands before the trace and the call, so a refused request sends no command. Admitting
  // another type would mean changing that constant as well.
  if (req->roundingType() != 0) {
    SCRIPT_TRACE_ERR("'roundingType' error: %d", static_cast<int>(req->roundingType()));
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED, __FILE__, __LINE__, "pathSmoothCmd");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG(
      "create script kin path smooth cmd ( Kin= %s; isStart=%s; eps=%.6f; prepCmds=%u;), file= %s, line= %lu )", kin,
      boolText(req->isStart()), req->eps(), static_cast<unsigned>(req->prepCmds()), source.name,
      static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovKinPathSmoothCmdFn fn = t->kin != nullptr ? t->kin->kinPathSmoothCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, kin, req->isStart(), req->eps(), req->prepCmds(), 0, &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, id, 0x8002001A, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::moveToPointCmd(const std::string& instance, std::uint32_t requestId,
                                                         const Variant* in, std::uint32_t& responseId, Variant* out) {
  // The request names its target by text, so no pose is built and no coordinate system is read;
  // the name goes to the kernel entry as it is.
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_KinMoveToPoint* req = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_KinMoveToPoint>,
                               &rootTable<fb::Cmd_KinMoveToPoint>, req, source, kin, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  DynamicLimitsT limits;
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  // The robotics extension's slot: read once, call only that copy.
  auto fn = t->kin == nullptr      ? nullptr
            : requestId == 0x20018 ? readSlot<MoveToPointFn>(t->kin->kinMoveToPointLin)
                                   : readSlot<MoveToPointFn>(t->kin->kinMoveToPointDirect);
  // Unlike with the other moves, a missing entry does not go on to cmdFinish with a result code.
  // The response is written here, with a hint that robotics is not running, and the trace line for
  // the command does not appear.
  if (fn == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, " (robotics not running)", __FILE__, __LINE__,
                           "moveToPointCmd");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // %s needs a valid string, so a missing point is traced as the word nullptr. The kernel call
  // below gets the null pointer itself in that case.
  SCRIPT_TRACE_MSG("create script kin move-to-point %s cmd( Kin= %s; Point= %s, %s, file= %s, line= %lu )",
                   requestId == 0x20018 ? "lin" : "direct", kin,
                   req->point() != nullptr ? req->point()->c_str() : "nullptr",
                   req->buffered() ? "buffered" : "unbuffered", source.name, static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  const std::uint32_t result = fn(t->handle, &source, kin, req->point() != nullptr ? req->point()->c_str() : nullptr,
                                  &limits, req->buffered(), &id);
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, id, requestId | 0x80000000u, responseId, out);
}

namespace {
// Each pair carries its meaning and its additional attribute.
void posePairs(const flatbuffers::Vector<flatbuffers::Offset<fb::Cmd_KinPoseValue>>* pose,
               std::vector<MovCmdKinPosePair>& pairs) {
  // Old contents go first, so a request without a pose leaves an empty list and not the previous
  // one.
  pairs.clear();
  if (pose == nullptr) return;
  for (const fb::Cmd_KinPoseValue* v : *pose) {
    // A value may come without its meaning table. 0 is then translated as both meaning and
    // attribute, and the value itself still enters the list.
    const fb::Cmd_KinPoseMeaning* m = v->meaning();
    const std::uint32_t meaning = ParameterHelper::getMeaning(m != nullptr ? m->meaning() : 0);
    const std::uint32_t attribute = ParameterHelper::getAttributes(m != nullptr ? m->attributes() : 0);
    MovCmdKinPosePair pair;
    pair.value = v->value();
    // The pose pair takes 16-bit numbers while the translated ones are held in 32 bits, hence the
    // casts. The circle pairs further down are filled without them.
    pair.meaning = static_cast<std::uint16_t>(meaning);
    pair.attribute = static_cast<std::uint16_t>(attribute);
    pairs.push_back(pair);
  }
}
const char* cosText(std::int32_t cos) {
  // Ordered as coordSys numbers the systems, with 0 put in front, so 3 gives "MCS". The range test
  // keeps any other number from indexing outside the seven names.
  static const char* const NAMES[] = {"UNDEF", "PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  return cos >= 0 && cos <= 6 ? NAMES[cos] : "UNDEF";
}
}  // namespace

// Common decoding of the three extended moves. On success it fills all output parameters and
// returns 0. On a failed decode it leaves pairs, cos, limits and buffered as the caller set them
// and returns a code that the callers test with isFailure. Setting the response id is left to
// them, as it is not among the parameters.
std::uint32_t MotionKinCmdRequests::extractMoveExCmdParameters(const std::string& instance, const Variant* in,
                                                               Variant* out, const char*& object,
                                                               const MotionCmdIf2T*& table, CmdSourceInfo& source,
                                                               std::vector<MovCmdKinPosePair>& pairs, std::int32_t& cos,
                                                               DynamicLimitsT& limits, bool& buffered) {
  const fb::Cmd_KinMoveEx* req = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, table, &verifyTable<fb::Cmd_KinMoveEx>,
                               &rootTable<fb::Cmd_KinMoveEx>, req, source, object, out, true)) {
    return 0xF0000009u;
  }
  // The pose becomes a list of value, meaning and attribute, so its length is free, in contrast to
  // the plain moves with their 16 places.
  posePairs(req->pose(), pairs);
  cos = ParameterHelper::getCoordSys(req->coordSys());
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  buffered = req->buffered();
  return 0;
}

namespace {
using MoveExEntry = MovKinMoveCmdExFn MotionCmdIf2KinT::*;
// The kernel call and the finish of the three extended moves.
ScriptManagerResult sendMoveEx(IScriptCmp* cmp, const std::string& instance, std::uint32_t requestId, MoveExEntry entry,
                               const MotionCmdIf2T* t, const CmdSourceInfo& source, const char* kin,
                               const std::vector<MovCmdKinPosePair>& pairs, std::int32_t cos,
                               const DynamicLimitsT& limits, bool buffered, std::uint32_t& responseId, Variant* out) {
  // entry is a pointer to a data member, so one function serves all three moves: the caller names
  // the slot, and it is read from the table that the decode supplied. A table without the kin part
  // counts as a missing slot.
  MovKinMoveCmdExFn fn = t->kin != nullptr ? t->kin->*entry : nullptr;
  std::uint64_t id = 0;
  // data() of an empty vector need not be null, so an empty pose is turned into an explicit null
  // pointer with count 0.
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, kin, pairs.empty() ? nullptr : pairs.data(),
                                                  static_cast<std::uint32_t>(pairs.size()), cos, &limits, buffered, &id)
                                             : 0xF0100001u;
  return ReqHelper::cmdFinish(cmp, kin, instance, result, id, requestId | 0x80000000u, responseId, out);
}
}  // namespace

ScriptManagerResult MotionKinCmdRequests::moveCmdEx(const std::string& instance, std::uint32_t requestId,
                                                    const Variant* in, std::uint32_t& responseId, Variant* out) {
  const char* kin = nullptr;
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  std::vector<MovCmdKinPosePair> pairs;
  // cos, buffered and the list are overwritten by a successful extraction. Their starting values
  // are not used otherwise, because a failed one ends the method.
  std::int32_t cos = 0;
  DynamicLimitsT limits;
  bool buffered = true;
  // The extraction returns its own code, which is not passed on: the failure shows in the response
  // id and the method returns 0, as in the methods that decode for themselves.
  if (::script::manager::isFailure(
          extractMoveExCmdParameters(instance, in, out, kin, t, source, pairs, cos, limits, buffered))) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Written before sendMoveEx looks up the entry, so the line shows that a request was decoded but
  // not that the kernel was called.
  SCRIPT_TRACE_MSG(
      "create script kin move extended cmd( Kin= %s; targetCOS= %s, vel=%0.3f, acc=%0.3f, dec=%0.3f; "
      "file= %s, line= %lu )",
      kin, cosText(cos), limits.vel, limits.acc, limits.dec, source.name, static_cast<unsigned long>(source.number));
  // The member pointer is what sets this move apart from the next two. All three slots have to be
  // of type MovKinMoveCmdExFn, or the pointer does not convert to MoveExEntry.
  return sendMoveEx(m_cmp, instance, requestId, &MotionCmdIf2KinT::kinMoveCmdEx, t, source, kin, pairs, cos, limits,
                    buffered, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::moveDirectCmdEx(const std::string& instance, std::uint32_t requestId,
                                                          const Variant* in, std::uint32_t& responseId, Variant* out) {
  const char* kin = nullptr;
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  std::vector<MovCmdKinPosePair> pairs;
  std::int32_t cos = 0;
  DynamicLimitsT limits;
  bool buffered = true;
  if (::script::manager::isFailure(
          extractMoveExCmdParameters(instance, in, out, kin, t, source, pairs, cos, limits, buffered))) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The limits are left out of this line but still go to the kernel, since the three extended
  // entries share one signature.
  SCRIPT_TRACE_MSG("create script kin move direct extended cmd( Kin= %s; targetCOS= %s; file= %s, line= %lu )", kin,
                   cosText(cos), source.name, static_cast<unsigned long>(source.number));
  return sendMoveEx(m_cmp, instance, requestId, &MotionCmdIf2KinT::kinMoveDirectCmdEx, t, source, kin, pairs, cos,
                    limits, buffered, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::moveDirectAsyncCmdEx(const std::string& instance, std::uint32_t requestId,
                                                               const Variant* in, std::uint32_t& responseId,
                                                               Variant* out) {
  const char* kin = nullptr;
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  std::vector<MovCmdKinPosePair> pairs;
  std::int32_t cos = 0;
  DynamicLimitsT limits;
  bool buffered = true;
  if (::script::manager::isFailure(
          extractMoveExCmdParameters(instance, in, out, kin, t, source, pairs, cos, limits, buffered))) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG(
      "create script kin move direct async extended cmd( Kin= %s; targetCOS= %s, vel=%0.3f, "
      "acc=%0.3f, dec=%0.3f; file= %s, line= %lu )",
      kin, cosText(cos), limits.vel, limits.acc, limits.dec, source.name, static_cast<unsigned long>(source.number));
  // sendMoveEx derives the response id from the request id, here 0x80020017 from 0x20017, so no
  // constant has to be kept in step.
  return sendMoveEx(m_cmp, instance, requestId, &MotionCmdIf2KinT::kinMoveDirectAsyncCmdEx, t, source, kin, pairs, cos,
                    limits, buffered, responseId, out);
}

namespace {
// Both circles: the pose and circle pairs, the limits, the kernel call.
ScriptManagerResult circleCmd(IScriptCmp* cmp, const std::string& instance, std::uint32_t requestId, const Variant* in,
                              std::uint32_t& responseId, Variant* out) {
  // The 3D and the 2D circle use the same request table, and requestId alone decides on the entry
  // and its arguments. The pose and the circle data stay in two separate lists, because their
  // pairs are of different types.
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_KinCircle* req = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::vector<MovCmdKinPosePair> pairs;
  std::vector<MovCmdCircleDataPair> circleData;
  DynamicLimitsT limits;
  // Used only as the name in the trace line. Any id other than 0x20012 counts as a 2D circle, both
  // here and at the branch that sends the command.
  const char* function = requestId == 0x20012 ? "move3DCircleCmd" : "move2DCircleCmd";
  bool ok = ReqHelper::getFBCmdData(cmp, in, instance, t, &verifyTable<fb::Cmd_KinCircle>,
                                    &rootTable<fb::Cmd_KinCircle>, req, source, kin, out, true);
  // req can be read only after a successful decode, so each reading step is tied to ok until the
  // common exit below.
  if (ok) posePairs(req->pose(), pairs);
  if (ok && req->circleData() != nullptr) {
    for (const fb::Cmd_KinCircleValue* v : *req->circleData()) {
      const fb::Cmd_KinCircleMeaning* m = v->meaning();
      MovCmdCircleDataPair pair;
      pair.value = v->value();
      // Circle data has its own translation of meanings but shares the one for attributes with the
      // pose. A missing meaning table counts as 0 for both, as in posePairs.
      pair.meaning = ParameterHelper::getCircleMeaning(m != nullptr ? m->meaning() : 0);
      pair.attribute = ParameterHelper::getAttributes(m != nullptr ? m->attributes() : 0);
      circleData.push_back(pair);
    }
  }
  if (ok) ReqHelper::unpackLimitsFB(req->limits(), limits);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  std::uint64_t id = 0;
  std::uint32_t result = 0xF0100001u;
  // An empty list is passed as a null pointer with count 0, the same convention as in sendMoveEx.
  const MovCmdKinPosePair* p = pairs.empty() ? nullptr : pairs.data();
  const MovCmdCircleDataPair* c = circleData.empty() ? nullptr : circleData.data();
  if (requestId == 0x20012) {
    // Read only for the 3D circle, since the 2D entry is given no coordinate system.
    const std::int32_t cos = ParameterHelper::getCoordSys(req->coordSys());
    SCRIPT_TRACE_MSG_FOR(function,
                         "create script kin move 3D circle cmd( Kin= %s; targetCOS= %s, vel=%0.3f, acc=%0.3f, "
                         "dec=%0.3f; file= %s, line= %lu )",
                         kin, cosText(cos), limits.vel, limits.acc, limits.dec, source.name,
                         static_cast<unsigned long>(source.number));
    // Scripts get no undefined meanings through: the kernel refuses them.
    constexpr std::uint8_t invalidMeaningsAllowed = 0;
    if (t->kin != nullptr && t->kin->kinMove3DCircleCmd != nullptr)
      result = t->kin->kinMove3DCircleCmd(t->handle, &source, kin, p, static_cast<std::uint32_t>(pairs.size()), c,
                                          static_cast<std::uint32_t>(circleData.size()), cos, &limits,
                                          invalidMeaningsAllowed, &id);
  } else {
    SCRIPT_TRACE_MSG_FOR(function,
                         "create script kin move 2D circle cmd %s( Kin= %s; vel=%0.3f, acc=%0.3f, dec=%0.3f; file= %s, "
                         "line= %lu )",
                         requestId == 0x20013 ? "KinCmdCircle2D_CW" : "KinCmdCircle2D_CCW", kin, limits.vel, limits.acc,
                         limits.dec, source.name, static_cast<unsigned long>(source.number));
    // The direction travels as the command type: 21 for 0x20013, traced as CW, and 22 for 0x20014,
    // traced as CCW. The trace and the call each test the id, so they have to be changed together.
    if (t->kin != nullptr && t->kin->kinMove2DCircleCmd != nullptr)
      result = t->kin->kinMove2DCircleCmd(t->handle, &source, kin, requestId == 0x20013 ? 21 : 22, p, pairs.size(), c,
                                          circleData.size(), &limits, &id);
  }
  return ReqHelper::cmdFinish(cmp, kin, instance, result, id, requestId | 0x80000000u, responseId, out);
}
}  // namespace

ScriptManagerResult MotionKinCmdRequests::move3DCircleCmd(const std::string& instance, std::uint32_t requestId,
                                                          const Variant* in, std::uint32_t& responseId, Variant* out) {
  // circleCmd recognises the 3D circle by id 0x20012 and not by this method, so another id passed
  // in here would be handled as a 2D circle.
  return circleCmd(m_cmp, instance, requestId, in, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::move2DCircleCmd(const std::string& instance, std::uint32_t requestId,
                                                          const Variant* in, std::uint32_t& responseId, Variant* out) {
  // Both directions come through here and are told apart only in circleCmd, by requestId.
  return circleCmd(m_cmp, instance, requestId, in, responseId, out);
}

namespace {
// Any value other than 0 and 1 reads as PermOff. kinPCS and kinToolLengths test for 2 when they
// drop the set name, so these numbers have to keep their meaning in all three places.
const char* permText(std::int32_t perm) { return perm == 0 ? "Once" : perm == 1 ? "PermOn" : "PermOff"; }
// For trace lines only: it keeps a null pointer away from %s, while the kernel entries get the
// pointer itself.
const char* orNull(const char* text) { return text != nullptr ? text : "nullptr"; }
// The result points into the request's flatbuffer and is not a copy, so it must not be used after
// that buffer is gone.
const char* stringOf(const flatbuffers::String* s) { return s != nullptr ? s->c_str() : nullptr; }

// The options' decoding: the table's base is the option base.
template <class T>
bool decodeOption(IScriptCmp* cmp, const Variant* in, const std::string& instance, const MotionCmdIf2T*& t,
                  const T*& req, CmdSourceInfo& source, const char*& kin, std::int32_t& perm, Variant* out) {
  // T is deduced from the req of the caller, so declaring req with another table type also changes
  // which verify and root functions are used.
  CmdOptPermType type = CmdOptPermType::Once;
  const bool ok =
      ReqHelper::getFBCmdOptData(cmp, in, instance, t, &verifyTable<T>, &rootTable<T>, req, source, kin, type, out,
                                 true);
  // Written even when the decoding failed; the callers leave before they use it in that case.
  perm = static_cast<std::int32_t>(type);
  return ok;
}
}  // namespace

ScriptManagerResult MotionKinCmdRequests::blend(const std::string& instance, const Variant* in,
                                                std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  // Captures t by reference, so each call sees the pointer that the decoder stores after this
  // line; a copy taken here would stay null. A missing table and a missing option part both come
  // out as null.
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinBlend* req = nullptr;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG("create script kin blend cmd( Kin= %s; d1=%0.3f; d2=%0.3f; perm=%s, file= %s, line= %lu )", kin,
                   req->d1(), req->d2(), permText(perm), source.name, static_cast<unsigned long>(source.number));
  if (opt() != nullptr && opt()->kinBlend != nullptr)
    result = opt()->kinBlend(t->handle, &source, perm, kin, req->d1(), req->d2());
  // The option entries have no argument for a command id, so cmdFinish is given 0. The same holds
  // for the options that follow.
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, 0x80020101, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::kinPCS(const std::string& instance, std::uint32_t requestId,
                                                 const Variant* in, std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinSetPCS* req = nullptr;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // For perm 2, traced as PermOff, the name is dropped even if the request has one, so the entry
  // gets null. With 0 or 1 the request's name is used, or null if there is none.
  const char* set = perm == 2 ? nullptr : stringOf(req->setName());
  SCRIPT_TRACE_MSG("create script kin PCS%s cmd( Kin= %s; setName=%s; perm=%s, file= %s, line= %lu )",
                   requestId == 0x20103 ? "Tool" : "", kin, orNull(set), permText(perm), source.name,
                   static_cast<unsigned long>(source.number));
  // The two entries have the same signature, so the id only selects the pointer: 0x20102 takes
  // kinPCS and 0x20103 takes kinPCSTool. The null case has to come first, as the other branches
  // read from the table.
  MovKinNamedOptFn fn = opt() == nullptr ? nullptr : requestId == 0x20102 ? opt()->kinPCS : opt()->kinPCSTool;
  if (fn != nullptr) result = fn(t->handle, &source, perm, kin, set);
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, requestId | 0x80000000u, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::kinMCS(const std::string& instance, const Variant* in,
                                                 std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinSetMCS* req = nullptr;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG("create script kin setMCS cmd( Kin= %s; setName=%s; perm=%s, file= %s, line= %lu )", kin,
                   orNull(stringOf(req->setName())), permText(perm), source.name,
                   static_cast<unsigned long>(source.number));
  // The name is passed on whatever perm says, unlike in kinPCS, and is null when the request has
  // none.
  if (opt() != nullptr && opt()->kinMCS != nullptr)
    result = opt()->kinMCS(t->handle, &source, perm, kin, stringOf(req->setName()));
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, 0x80020104, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::kinSafeArea(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinSetSafeArea* req = nullptr;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG("create script kin setSafeArea cmd( Kin= %s; safeArea=%s; perm=%s, file= %s, line= %lu )", kin,
                   orNull(stringOf(req->safeArea())), permText(perm), source.name,
                   static_cast<unsigned long>(source.number));
  // The option part is tested before the entry in it. If either is missing, the preset result goes
  // to cmdFinish and the option is not set.
  if (opt() != nullptr && opt()->kinSafeArea != nullptr)
    result = opt()->kinSafeArea(t->handle, &source, perm, kin, stringOf(req->safeArea()));
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, 0x80020105, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::kinContMotion(const std::string& instance, const Variant* in,
                                                        std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_Base* req = nullptr;
  // This option has no fields of its own, so the bare option base is decoded, and with the general
  // helper instead of decodeOption.
  ok = ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::CmdOpt_Base>, &rootTable<fb::CmdOpt_Base>, req,
                               source, kin, out, true);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The general helper does not return the perm value, so it is taken from the table here. This
  // has to wait until after the check above, because only then can req be read.
  perm = static_cast<std::int32_t>(permTypeOf(req->perm()));
  SCRIPT_TRACE_MSG("create script kin contMotion cmd( Kin= %s; perm=%s, file= %s, line= %lu )", kin, permText(perm),
                   source.name, static_cast<unsigned long>(source.number));
  if (opt() != nullptr && opt()->kinContMotion != nullptr) result = opt()->kinContMotion(t->handle, &source, perm, kin);
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, 0x80020106, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::kinAxsDynLim(const std::string& instance, const Variant* in,
                                                       std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinAxsDynLim* req = nullptr;
  DynamicLimitsT limits;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  // The limits hang on the request's table, so they are unpacked only after a successful decode.
  // On failure the method returns before limits is used.
  if (ok) ReqHelper::unpackLimitsFB(req->limits(), limits);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG(
      "create script kinAxsDynLim cmdOpt( Kin= %s; Axs= %s; vel=%f; acc=%f; dec=%f; jrkAcc=%f; "
      "jrkDec=%f; perm=%s, file= %s, line= %lu )",
      kin, orNull(stringOf(req->axsName())), limits.vel, limits.acc, limits.dec, limits.jerkAcc, limits.jerkDec,
      permText(perm), source.name, static_cast<unsigned long>(source.number));
  // Two names go to the entry: the kinematics and the axis from the request. The axis name is null
  // when the request leaves it out, and the trace then shows nullptr for it.
  if (opt() != nullptr && opt()->kinAxsDynLim != nullptr)
    result = opt()->kinAxsDynLim(t->handle, &source, perm, kin, stringOf(req->axsName()), &limits);
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, 0x80020107, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::polyTrans(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinPolyTrans* req = nullptr;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG(
      "create script kin poly trans cmd( Kin= %s; d1=%0.3f; d2=%0.3f; eps=%0.3f; perm=%s, file= %s, "
      "line= %lu )",
      kin, req->d1(), req->d2(), req->eps(), permText(perm), source.name, static_cast<unsigned long>(source.number));
  // The last argument is a constant 0 and does not come from the request, so a script can vary
  // only d1, d2, eps and perm.
  if (opt() != nullptr && opt()->kinPolyTrans != nullptr)
    result = opt()->kinPolyTrans(t->handle, &source, perm, kin, req->d1(), req->d2(), req->eps(), 0);
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, 0x80020108, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::feedGroup(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinFeedGroup* req = nullptr;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The translated number is used twice, as the index into the names and as the kernel's argument.
  // The five names stand for 0 to 4 and are read directly, so a further result of getFeedGroup
  // would need a name in the matching position.
  const std::uint32_t group = ParameterHelper::getFeedGroup(req->feedGroup());
  static const char* const NAMES[] = {"FeedGroup XYZ", "FeedGroup XYZ_O", "FeedGroup XYZ_A", "FeedGroup XYZ_O_A",
                                      "FeedGroup undef"};
  SCRIPT_TRACE_MSG("create script kin feedGroup cmd( Kin= %s; feedGroup= %s; perm= %s, file= %s, line= %lu )", kin,
                   NAMES[group], permText(perm), source.name, static_cast<unsigned long>(source.number));
  if (opt() != nullptr && opt()->kinFeedGroup != nullptr)
    result = opt()->kinFeedGroup(t->handle, &source, perm, kin, group);
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, 0x80020109, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::kinActivePlane(const std::string& instance, std::uint32_t requestId,
                                                         const Variant* in, std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinActivePlane* req = nullptr;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // 0, 1 and 2 are traced as XY, YZ and ZX. This table has no entry for an undefined value, unlike
  // the one for the feed group, so it relies on getActivePlane returning one of the three.
  const std::uint32_t plane = ParameterHelper::getActivePlane(req->activePlane());
  static const char* const NAMES[] = {"XY", "YZ", "ZX"};
  SCRIPT_TRACE_MSG("create script kin active plane cmd( Kin= %s; activePlane=%s, perm=%s, file= %s, line= %lu )", kin,
                   NAMES[plane], permText(perm), source.name, static_cast<unsigned long>(source.number));
  if (opt() != nullptr && opt()->kinActivePlane != nullptr)
    result = opt()->kinActivePlane(t->handle, &source, perm, kin, plane);
  // Only 0x2010A leads here from handleRequest, but the response id is still derived from the
  // request id and comes out as 0x8002010A.
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, requestId | 0x80000000u, responseId, out);
}

ScriptManagerResult MotionKinCmdRequests::kinToolLengths(const std::string& instance, std::uint32_t requestId,
                                                         const Variant* in, std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* kin = nullptr;
  std::int32_t perm = 0;
  std::uint32_t result = 0xF0100001u;
  bool ok = false;
  auto opt = [&]() -> const MotionCmdIf2KinOptT* { return t != nullptr ? t->kinOpt : nullptr; };
  const fb::CmdOpt_KinToolLenghts* req = nullptr;
  ok = decodeOption(m_cmp, in, instance, t, req, source, kin, perm, out);
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Same rule as in kinPCS: perm 2 sends null in place of the name. The trace uses this value too,
  // so it shows what the kernel gets and not what the request held.
  const char* set = perm == 2 ? nullptr : stringOf(req->setName());
  SCRIPT_TRACE_MSG("create script kin tool lengths cmd( Kin= %s; setName=%s; perm=%s, file= %s, line= %lu )", kin,
                   orNull(set), permText(perm), source.name, static_cast<unsigned long>(source.number));
  // Without the option part or the entry the call is skipped, and the response is finished with
  // the code that result was given at the start.
  if (opt() != nullptr && opt()->kinToolLengths != nullptr)
    result = opt()->kinToolLengths(t->handle, &source, perm, kin, set);
  return ReqHelper::cmdFinish(m_cmp, kin, instance, result, 0, requestId | 0x80000000u, responseId, out);
}

}  // namespace motion::script
