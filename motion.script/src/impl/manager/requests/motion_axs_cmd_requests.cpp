#include "manager/requests/motion_axs_cmd_requests.h"

#include <type_traits>

#include "motion/script/debug_trace.h"

// The traces of the axis command requests name this file without its extension.
#undef SCRIPT_TRACE_FILE
#define SCRIPT_TRACE_FILE "motion_axs_cmd_requests"

namespace motion::script {

using motion::core::cmd::DynamicBreakLimitsT;
using motion::core::cmd::DynamicLimitsT;
using ::script::manager::ScriptManagerResult;

namespace {
constexpr std::uint32_t POS_ABS = 1, POS_ADD = 2, POS_REL = 3, JOG_ABS = 11, JOG_REL = 12;

std::uint32_t jogDirection(const flatbuffers::String* dir) {
  if (dir == nullptr || dir->size() != 1) return 2;
  if (dir->c_str()[0] == '+') return 0;
  if (dir->c_str()[0] == '-') return 1;
  return 2;
}

MovAxsTorqueCmdFn torqueFn(const MotionCmdIf2T* t) { return t->axs != nullptr ? t->axs->axsTorqueCmd : nullptr; }
}  // namespace

ScriptManagerResult MotionAxsCmdRequests::handleRequest(const std::string& instance, std::uint32_t requestId,
                                                        const Variant* in, std::uint32_t& responseId, Variant* out) {
  switch (requestId) {
    case 0x20201:
      return pos(instance, "axsPosAbs", POS_ABS, in, responseId, 0x80020201, out);
    case 0x20202:
      return pos(instance, "axsPosAdd", POS_ADD, in, responseId, 0x80020202, out);
    case 0x20203:
      return pos(instance, "axsPosRel", POS_REL, in, responseId, 0x80020203, out);
    case 0x20204:
      return jog(instance, "axsJogIncr", JOG_REL, in, responseId, 0x80020204, out);
    case 0x20205:
      return jog(instance, "axsJogCont", JOG_ABS, in, responseId, 0x80020205, out);
    case 0x20206:
      return power(instance, in, responseId, out);
    case 0x20207:
      return abort(instance, in, responseId, out);
    case 0x20208:
      return reset(instance, in, responseId, out);
    case 0x20209:
      return addToKin(instance, in, responseId, out);
    case 0x2020A:
      return removeFromKin(instance, in, responseId, out);
    case 0x2020B:
      return addToGantry(instance, in, responseId, out);
    case 0x2020C:
      return removeFromGantry(instance, in, responseId, out);
    case 0x2020D:
      return interrupt(instance, in, responseId, out);
    case 0x2020E:
      return axsContinue(instance, in, responseId, out);
    case 0x2020F:
      return axsVelocity(instance, in, responseId, out);
    case 0x20210:
      return probe(instance, in, responseId, out);
    case 0x20211:
      return probeAbort(instance, in, responseId, out);
    case 0x20212:
      return posEx(instance, "axsPosAbsEx", POS_ABS, in, responseId, 0x80020212, out);
    case 0x20213:
      return probeEx(instance, "axsProbeEx", requestId, in, responseId, 0x80020213, out);
    case 0x20214:
      return probeEx(instance, "axsProbeExAbort", requestId, in, responseId, 0x80020214, out);
    case 0x20215:
      return stop(instance, in, responseId, out);
    case 0x20216:
      return axsTorque(instance, in, responseId, out);
    default:
      return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  }
}

namespace {
// The commands with a bare Cmd_Base: decode, trace, call, finish.
ScriptManagerResult simpleCmd(IScriptCmp* cmp, const std::string& instance, const Variant* in,
                              std::uint32_t& responseId, Variant* out, const char* function, const char* what,
                              MovObjCmdFn MotionCmdIf2AxsT::*entry, std::uint32_t successId) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleCmdData(cmp, in, instance, t, source, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG_FOR(function, "create script axis cmd %s( Axis= %s; file= %s, line= %lu )", what, axis, source.name,
                       static_cast<unsigned long>(source.number));
  MovObjCmdFn fn = t->axs != nullptr ? t->axs->*entry : nullptr;
  std::uint64_t id = 0;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(cmp, axis, instance, result, id, successId, responseId, out);
}

// Cmd_AxsAddToKin and Cmd_AxsAddToGantry: the other object's name is required.
template <class T>
ScriptManagerResult addToCmd(IScriptCmp* cmp, const std::string& instance, const Variant* in, std::uint32_t& responseId,
                             Variant* out, VerifyFn verify, RootFn<T> root, bool kin) {
  const MotionCmdIf2T* t = nullptr;
  const T* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(cmp, in, instance, t, verify, root, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const flatbuffers::String* other = nullptr;
  if constexpr (std::is_same_v<T, fb::Cmd_AxsAddToKin>) {
    other = req->kinName();
  } else {
    other = req->masterName();
  }
  if (other == nullptr) {
    ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED,
                           kin ? " (kinName missing)" : " (masterName missing)", __FILE__, __LINE__,
                           kin ? "addToKin" : "addToGantry");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  if (kin) {
    SCRIPT_TRACE_MSG_FOR(
        "addToKin", "create script axis cmd AddToKin( Axis= %s; Kinematics= %s, buffered= %s, file= %s, line= %lu )",
        axis, other->c_str(), boolText(req->buffered()), source.name, static_cast<unsigned long>(source.number));
  } else {
    SCRIPT_TRACE_MSG_FOR(
        "addToGantry",
        "create script axis cmd AddToGantry( Axis= %s;master axis= %s, buffered= %s, file= %s, line= %lu )", axis,
        other->c_str(), boolText(req->buffered()), source.name, static_cast<unsigned long>(source.number));
  }
  MovAxsAddToCmdFn fn = t->axs == nullptr ? nullptr : kin ? t->axs->axsAddToKinCmd : t->axs->axsAddToGantryCmd;
  std::uint64_t id = 0;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, other->c_str(), req->buffered(), &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(cmp, axis, instance, result, id, kin ? 0x80020209 : 0x8002020B, responseId, out);
}
}  // namespace

ScriptManagerResult MotionAxsCmdRequests::reset(const std::string& instance, const Variant* in,
                                                std::uint32_t& responseId, Variant* out) {
  return simpleCmd(m_cmp, instance, in, responseId, out, "reset", "Reset", &MotionCmdIf2AxsT::axsResetCmd, 0x80020208);
}
ScriptManagerResult MotionAxsCmdRequests::removeFromKin(const std::string& instance, const Variant* in,
                                                        std::uint32_t& responseId, Variant* out) {
  return simpleCmd(m_cmp, instance, in, responseId, out, "removeFromKin", "RemoveFromKin",
                   &MotionCmdIf2AxsT::axsRemoveFromKinCmd, 0x8002020A);
}
ScriptManagerResult MotionAxsCmdRequests::removeFromGantry(const std::string& instance, const Variant* in,
                                                           std::uint32_t& responseId, Variant* out) {
  return simpleCmd(m_cmp, instance, in, responseId, out, "removeFromGantry", "RemoveFromGantry",
                   &MotionCmdIf2AxsT::axsRemoveFromGantryCmd, 0x8002020C);
}
ScriptManagerResult MotionAxsCmdRequests::interrupt(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  return simpleCmd(m_cmp, instance, in, responseId, out, "interrupt", "Interrupt", &MotionCmdIf2AxsT::axsInterruptCmd,
                   0x8002020D);
}
ScriptManagerResult MotionAxsCmdRequests::axsContinue(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  return simpleCmd(m_cmp, instance, in, responseId, out, "axsContinue", "Continue", &MotionCmdIf2AxsT::axsContinueCmd,
                   0x8002020E);
}
ScriptManagerResult MotionAxsCmdRequests::addToKin(const std::string& instance, const Variant* in,
                                                   std::uint32_t& responseId, Variant* out) {
  return addToCmd<fb::Cmd_AxsAddToKin>(m_cmp, instance, in, responseId, out, &verifyTable<fb::Cmd_AxsAddToKin>,
                                       &rootTable<fb::Cmd_AxsAddToKin>, true);
}
ScriptManagerResult MotionAxsCmdRequests::addToGantry(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  return addToCmd<fb::Cmd_AxsAddToGantry>(m_cmp, instance, in, responseId, out, &verifyTable<fb::Cmd_AxsAddToGantry>,
                                          &rootTable<fb::Cmd_AxsAddToGantry>, false);
}

ScriptManagerResult MotionAxsCmdRequests::power(const std::string& instance, const Variant* in,
                                                std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsPower* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_AxsPower>, &rootTable<fb::Cmd_AxsPower>,
                               req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG("create script axis cmd Power( axis= %s; switch_on= %s, file= %s, line= %lu )", axis,
                   req->switchOn() ? " on" : " off", source.name, static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsFlagCmdFn fn = t->axs != nullptr ? t->axs->axsPowerCmd : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, req->switchOn(), &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020206, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::abort(const std::string& instance, const Variant* in,
                                                std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsAbort* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_AxsAbort>, &rootTable<fb::Cmd_AxsAbort>,
                               req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const DynamicBreakLimitsT limits{req->dec(), req->jrkDec(), 0.0};
  SCRIPT_TRACE_MSG("create script axis cmd Abort( Axis= %s; dec=%0.3f, file= %s, line= %lu )", axis, limits.dec,
                   source.name, static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsBrakeCmdFn fn = t->axs != nullptr ? t->axs->axsAbortCmd : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, &limits, &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020207, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::stop(const std::string& instance, const Variant* in,
                                               std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsStop* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_AxsStop>, &rootTable<fb::Cmd_AxsStop>, req,
                               source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const DynamicBreakLimitsT limits{req->dec(), req->jrkDec(), 0.0};
  SCRIPT_TRACE_MSG("create script axis stop cmd( Axis= %s; doStop=%s, dec=%0.3f, jrkDec=%0.3f, file= %s, line= %lu )",
                   axis, boolText(req->doStop()), limits.dec, limits.jerkDec, source.name,
                   static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsStopCmdFn fn = t->axs != nullptr ? t->axs->axsStopCmd : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, req->doStop(), &limits, &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020215, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::pos(const std::string& instance, const char* traceName, std::uint32_t type,
                                              const Variant* in, std::uint32_t& responseId, std::uint32_t successId,
                                              Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsPos* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_AxsPos>, &rootTable<fb::Cmd_AxsPos>, req,
                               source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  SCRIPT_TRACE_MSG(
      "create script axis cmd %s( Axis= %s; pos=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, file= %s, line= %lu )",
      traceName, axis, req->pos(), limits.vel, limits.acc, limits.dec, source.name,
      static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsPosCmdFn fn = t->axs != nullptr ? t->axs->axsPosCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, type, req->pos(), &limits, req->buffered(), &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, successId, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::posEx(const std::string& instance, const char* traceName, std::uint32_t type,
                                                const Variant* in, std::uint32_t& responseId, std::uint32_t successId,
                                                Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsPosEx* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_AxsPosEx>, &rootTable<fb::Cmd_AxsPosEx>,
                               req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  // Sign-extended: the kernel refuses what it does not accept.
  const std::int32_t dir = req->dir();
  SCRIPT_TRACE_MSG(
      "create script axis cmd %s( Axis= %s; pos=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, dir=%d, file= %s, line= %lu )",
      traceName, axis, req->pos(), limits.vel, limits.acc, limits.dec, dir, source.name,
      static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsPosCmdExFn fn = t->axs != nullptr ? t->axs->axsPosCmdEx : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, type, req->pos(), &limits,
                                                  static_cast<std::uint32_t>(dir), req->buffered(), &id)
                                             : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, successId, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::jog(const std::string& instance, const char* traceName, std::uint32_t type,
                                              const Variant* in, std::uint32_t& responseId, std::uint32_t successId,
                                              Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsJog* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_AxsJog>, &rootTable<fb::Cmd_AxsJog>, req,
                               source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  SCRIPT_TRACE_MSG(
      "create script axis cmd %s( Axis= %s; dir=%s, incr=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, file= %s, line= %lu )",
      traceName, axis, req->dir() != nullptr ? req->dir()->c_str() : "", req->incr(), limits.vel, limits.acc,
      limits.dec, source.name, static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsJogCmdFn fn = t->axs != nullptr ? t->axs->axsJogCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, type, jogDirection(req->dir()), req->incr(), &limits, &id)
                    : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, successId, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::axsVelocity(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsVelocity* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_AxsVelocity>,
                               &rootTable<fb::Cmd_AxsVelocity>, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  SCRIPT_TRACE_MSG(
      "create script axis velocity cmd( Axis= %s; targetVel=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, "
      "driveVelMode=%s, file= %s, line= %lu )",
      axis, req->targetVel(), limits.vel, limits.acc, limits.dec, boolText(req->driveVelMode()), source.name,
      static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsVelCmdFn fn = t->axs != nullptr ? t->axs->axsVelocityCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, req->targetVel(), &limits, req->driveVelMode(), req->buffered(), &id)
                    : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x8002020F, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::axsTorque(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsTorque* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Cmd_AxsTorque>, &rootTable<fb::Cmd_AxsTorque>,
                               req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  SCRIPT_TRACE_MSG(
      "create script axis torque cmd( Axis= %s; targetTrq=%0.3f, trqRamp=%0.3f, vel=%0.3f, acc=%0.3f, "
      "dec=%0.3f, file= %s, line= %lu )",
      axis, req->targetTrq(), req->trqRamp(), limits.vel, limits.acc, limits.dec, source.name,
      static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsTorqueCmdFn fn = torqueFn(t);
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, req->targetTrq(), req->trqRamp(), &limits, &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020216, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::probeEx(const std::string& instance, const char* traceName,
                                                  std::uint32_t requestId, const Variant* in, std::uint32_t& responseId,
                                                  std::uint32_t successId, Variant* out) {
  {
    const MotionCmdIf2T* t = nullptr;
    const fb::cmd_AxsProbeEx* req = nullptr;
    CmdSourceInfo source;
    const char* axis = nullptr;
    if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::cmd_AxsProbeEx>,
                                 &rootTable<fb::cmd_AxsProbeEx>, req, source, axis, out, true)) {
      responseId = RESPONSE_FAILED_ID;
      return 0;
    }
    // The drive-command extension's slots: read once, call only that copy.
    using ProbeExFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, std::int32_t, std::uint64_t*);
    auto fn = t->axs == nullptr      ? nullptr
              : requestId == 0x20213 ? readSlot<ProbeExFn>(t->axs->axsProbeCmdEx)
                                     : readSlot<ProbeExFn>(t->axs->axsProbeAbortCmdEx);
    if (fn == nullptr) {
      ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, " (drive commands not running)", __FILE__,
                             __LINE__, traceName);
      responseId = RESPONSE_FAILED_ID;
      return 0;
    }
    const std::int32_t index = ParameterHelper::getProbeExIndex(req->probeIndex());
    SCRIPT_TRACE_MSG("create script axis cmd %s ( axis= %s; probeIndex= %s, file= %s, line= %lu )", traceName, axis,
                     index == 0   ? "probe1"
                     : index == 1 ? "probe2"
                                  : "undefine",
                     source.name, static_cast<unsigned long>(source.number));
    std::uint64_t id = 0;
    const std::uint32_t result = fn(t->handle, &source, axis, index, &id);
    return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, successId, responseId, out);
  }
}

namespace {
bool missingText(const flatbuffers::String* text) { return text == nullptr; }
}  // namespace

ScriptManagerResult MotionAxsCmdRequests::probe(const std::string& instance, const Variant* in,
                                                std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::cmd_AxsProbe* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::cmd_AxsProbe>, &rootTable<fb::cmd_AxsProbe>,
                               req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const fb::cmd_AxsProbeBase* pb = req->probeBase();
  const fb::CfgProbeData* cfg = req->cfg();
  const char* missing = pb == nullptr                   ? " (probeBase missing)"
                        : cfg == nullptr                ? " (cfg missing)"
                        : missingText(pb->source())     ? " (source missing)"
                        : missingText(pb->probeIndex()) ? " (probeIndex missing)"
                        : missingText(cfg->measuringSignal()) || missingText(cfg->measuringType()) ||
                                missingText(cfg->evaluateEdge()) || missingText(cfg->edgeDiffMode())
                            ? " (probe configuration text missing)"
                            : nullptr;
  if (missing != nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED, missing, __FILE__, __LINE__, "probe");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  ProbeRequestData data;
  probetext::getProbeData(cfg, data);
  SCRIPT_TRACE_MSG("create script axis cmd probe( axis= %s, file= %s, line= %lu )", axis, source.name,
                   static_cast<unsigned long>(source.number));
  MovProbeData record{};
  record.measuringSignal = data.measuringSignal;
  record.measuringType = data.measuringType;
  record.evaluateEdge = data.evaluateEdge;
  record.edgeDiffMode = data.edgeDiffMode;
  record.expectWindowActive = data.expectWindowActive ? 1 : 0;
  record.expectWindowStart = data.expectWindowStart;
  record.expectWindowEnd = data.expectWindowEnd;
  record.markerFailureActive = data.markerFailureActive ? 1 : 0;
  record.markerFailureMaxCount = static_cast<std::uint32_t>(data.markerFailureMaxCount);
  record.deadTimeActive = data.deadTimeActive ? 1 : 0;
  record.deadTimePositive = data.deadTimePositive;
  record.deadTimeNegative = data.deadTimeNegative;
  record.levelMonitoring = data.levelMonitoring ? 1 : 0;
  record.baseConfigFlag = data.lastFlag ? 1 : 0;
  const std::uint32_t index = static_cast<std::uint32_t>(probetext::getProbeIndex(pb->probeIndex()));
  std::uint64_t id = 0;
  MovAxsProbeCmdFn fn = t->axs != nullptr ? t->axs->axsProbeCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, pb->source()->c_str(), index, &record, &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020210, responseId, out);
}

ScriptManagerResult MotionAxsCmdRequests::probeAbort(const std::string& instance, const Variant* in,
                                                     std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::cmd_AxsProbeBase* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::cmd_AxsProbeBase>,
                               &rootTable<fb::cmd_AxsProbeBase>, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  if (req->source() == nullptr || req->probeIndex() == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED,
                           req->source() == nullptr ? " (source missing)" : " (probeIndex missing)", __FILE__, __LINE__,
                           "probeAbort");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG("create script axis cmd Probe Abort( axis= %s; probeIndex= %s, file= %s, line= %lu )", axis,
                   req->probeIndex()->c_str(), source.name, static_cast<unsigned long>(source.number));
  const std::uint32_t index = static_cast<std::uint32_t>(probetext::getProbeIndex(req->probeIndex()));
  std::uint64_t id = 0;
  MovAxsProbeAbortCmdFn fn = t->axs != nullptr ? t->axs->axsProbeAbortCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, req->source()->c_str(), index, &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020211, responseId, out);
}

}  // namespace motion::script
