#include "manager/requests/motion_axs_cmd_requests.h"

#include "motion/script/debug_trace.h"

namespace motion::script {

using ::script::manager::ScriptManagerResult;
using motion::core::cmd::DynamicBreakLimitsT;
using motion::core::cmd::DynamicLimitsT;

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
    case 0x20201: pos(instance, "axsPosAbs", POS_ABS, in, responseId, 0x80020201, out); break;
    case 0x20202: pos(instance, "axsPosAdd", POS_ADD, in, responseId, 0x80020202, out); break;
    case 0x20203: pos(instance, "axsPosRel", POS_REL, in, responseId, 0x80020203, out); break;
    case 0x20204: jog(instance, "axsJogIncr", JOG_REL, in, responseId, 0x80020204, out); break;
    case 0x20205: jog(instance, "axsJogCont", JOG_ABS, in, responseId, 0x80020205, out); break;
    case 0x20206: power(instance, in, responseId, out); break;
    case 0x20207: abort(instance, in, responseId, out); break;
    case 0x20208:
    case 0x2020A:
    case 0x2020C:
    case 0x2020D:
    case 0x2020E: simple(instance, requestId, in, responseId, out); break;
    case 0x20209: addTo(instance, true, in, responseId, out); break;
    case 0x2020B: addTo(instance, false, in, responseId, out); break;
    case 0x2020F: axsVelocity(instance, in, responseId, out); break;
    case 0x20210:
    case 0x20211:
    case 0x20213:
    case 0x20214: probe(instance, requestId, in, responseId, out); break;
    case 0x20212: posEx(instance, in, responseId, out); break;
    case 0x20215: stop(instance, in, responseId, out); break;
    case 0x20216: axsTorque(instance, in, responseId, out); break;
    default: return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  }
  return 0;
}

void MotionAxsCmdRequests::simple(const std::string& instance, std::uint32_t requestId, const Variant* in,
                                  std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getSimpleCmdData(m_cmp, in, instance, t, source, axis, out)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  MovObjCmdFn fn = nullptr;
  const char* what = "";
  if (t->axs != nullptr) {
    switch (requestId) {
      case 0x20208: fn = t->axs->axsResetCmd; what = "Reset"; break;
      case 0x2020A: fn = t->axs->axsRemoveFromKinCmd; what = "RemoveFromKin"; break;
      case 0x2020C: fn = t->axs->axsRemoveFromGantryCmd; what = "RemoveFromGantry"; break;
      case 0x2020D: fn = t->axs->axsInterruptCmd; what = "Interrupt"; break;
      default: fn = t->axs->axsContinueCmd; what = "Continue"; break;
    }
  }
  SCRIPT_TRACE_MSG("create script axis cmd %s( Axis= %s; file= %s, line= %lu )", what, axis, source.name,
                   static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, requestId | 0x80000000u, responseId, out);
}

void MotionAxsCmdRequests::power(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                 Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsPower* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  SCRIPT_TRACE_MSG("create script axis cmd Power( axis= %s; switch_on= %s, file= %s, line= %lu )", axis,
                   req->switchOn() ? " on" : " off", source.name, static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsFlagCmdFn fn = t->axs != nullptr ? t->axs->axsPowerCmd : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, req->switchOn(), &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020206, responseId, out);
}

void MotionAxsCmdRequests::abort(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                 Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsAbort* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true) ||
      !ReqHelper::checkFinite(m_cmp, {req->dec(), req->jrkDec()}, out, "abort")) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  const DynamicBreakLimitsT limits{req->dec(), req->jrkDec(), 0.0};
  SCRIPT_TRACE_MSG("create script axis cmd Abort( Axis= %s; dec=%0.3f, file= %s, line= %lu )", axis, limits.dec,
                   source.name, static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsBrakeCmdFn fn = t->axs != nullptr ? t->axs->axsAbortCmd : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, &limits, &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020207, responseId, out);
}

void MotionAxsCmdRequests::stop(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsStop* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true) ||
      !ReqHelper::checkFinite(m_cmp, {req->dec(), req->jrkDec()}, out, "stop")) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  const DynamicBreakLimitsT limits{req->dec(), req->jrkDec(), 0.0};
  SCRIPT_TRACE_MSG("create script axis stop cmd( Axis= %s; doStop=%s, dec=%0.3f, jrkDec=%0.3f, file= %s, line= %lu )",
                   axis, boolText(req->doStop()), limits.dec, limits.jerkDec, source.name,
                   static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsStopCmdFn fn = t->axs != nullptr ? t->axs->axsStopCmd : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, req->doStop(), &limits, &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020215, responseId, out);
}

void MotionAxsCmdRequests::addTo(const std::string& instance, bool kin, const Variant* in, std::uint32_t& responseId,
                                 Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  const flatbuffers::String* other = nullptr;
  bool buffered = false;
  bool ok = false;
  if (kin) {
    const fb::Cmd_AxsAddToKin* req = nullptr;
    ok = ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true);
    if (ok) {
      other = req->kinName();
      buffered = req->buffered();
    }
  } else {
    const fb::Cmd_AxsAddToGantry* req = nullptr;
    ok = ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true);
    if (ok) {
      other = req->masterName();
      buffered = req->buffered();
    }
  }
  if (ok && other == nullptr) {
    // The kinematics or master name is required.
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED, kin ? " (kinName missing)" : " (masterName missing)",
                           __FILE__, __LINE__, kin ? "addToKin" : "addToGantry");
    ok = false;
  }
  if (!ok) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  std::uint64_t id = 0;
  MovAxsAddToCmdFn fn = nullptr;
  if (kin) {
    SCRIPT_TRACE_MSG("create script axis cmd AddToKin( Axis= %s; Kinematics= %s, buffered= %s, file= %s, line= %lu )",
                     axis, other->c_str(), boolText(buffered), source.name, static_cast<unsigned long>(source.number));
    fn = t->axs != nullptr ? t->axs->axsAddToKinCmd : nullptr;
  } else {
    SCRIPT_TRACE_MSG(
        "create script axis cmd AddToGantry( Axis= %s;master axis= %s, buffered= %s, file= %s, line= %lu )", axis,
        other->c_str(), boolText(buffered), source.name, static_cast<unsigned long>(source.number));
    fn = t->axs != nullptr ? t->axs->axsAddToGantryCmd : nullptr;
  }
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, other->c_str(), buffered, &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, kin ? 0x80020209 : 0x8002020B, responseId, out);
}

void MotionAxsCmdRequests::pos(const std::string& instance, const char* traceName, std::uint32_t type,
                               const Variant* in, std::uint32_t& responseId, std::uint32_t successId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsPos* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  if (!ReqHelper::checkFinite(m_cmp, {req->pos()}, out, "pos") ||
      !ReqHelper::checkLimitsFinite(m_cmp, limits, out, "pos")) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  SCRIPT_TRACE_MSG("create script axis cmd %s( Axis= %s; pos=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, file= %s, line= %lu )",
                   traceName, axis, req->pos(), limits.vel, limits.acc, limits.dec, source.name,
                   static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsPosCmdFn fn = t->axs != nullptr ? t->axs->axsPosCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, type, req->pos(), &limits, req->buffered(), &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, successId, responseId, out);
}

void MotionAxsCmdRequests::posEx(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                 Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsPosEx* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  if (!ReqHelper::checkFinite(m_cmp, {req->pos()}, out, "posEx") ||
      !ReqHelper::checkLimitsFinite(m_cmp, limits, out, "posEx")) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  // Sign-extended: the kernel refuses what it does not accept.
  const std::int32_t dir = req->dir();
  SCRIPT_TRACE_MSG(
      "create script axis cmd %s( Axis= %s; pos=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, dir=%d, file= %s, line= %lu )",
      "axsPosAbsEx", axis, req->pos(), limits.vel, limits.acc, limits.dec, dir, source.name,
      static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsPosCmdExFn fn = t->axs != nullptr ? t->axs->axsPosCmdEx : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, POS_ABS, req->pos(), &limits,
                                                  static_cast<std::uint32_t>(dir), req->buffered(), &id)
                                             : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020212, responseId, out);
}

void MotionAxsCmdRequests::jog(const std::string& instance, const char* traceName, std::uint32_t type,
                               const Variant* in, std::uint32_t& responseId, std::uint32_t successId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsJog* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  if (!ReqHelper::checkFinite(m_cmp, {req->incr()}, out, "jog") ||
      !ReqHelper::checkLimitsFinite(m_cmp, limits, out, "jog")) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  SCRIPT_TRACE_MSG(
      "create script axis cmd %s( Axis= %s; dir=%s, incr=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, file= %s, line= %lu )",
      traceName, axis, req->dir() != nullptr ? req->dir()->c_str() : "", req->incr(), limits.vel, limits.acc,
      limits.dec, source.name, static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsJogCmdFn fn = t->axs != nullptr ? t->axs->axsJogCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, type, jogDirection(req->dir()), req->incr(), &limits, &id)
                    : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, successId, responseId, out);
}

void MotionAxsCmdRequests::axsVelocity(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                       Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsVelocity* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  if (!ReqHelper::checkFinite(m_cmp, {req->targetVel()}, out, "axsVelocity") ||
      !ReqHelper::checkLimitsFinite(m_cmp, limits, out, "axsVelocity")) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  SCRIPT_TRACE_MSG("create script axis velocity cmd( Axis= %s; targetVel=%0.3f, vel=%0.3f, acc=%0.3f, dec=%0.3f, "
                   "driveVelMode=%s, file= %s, line= %lu )",
                   axis, req->targetVel(), limits.vel, limits.acc, limits.dec, boolText(req->driveVelMode()),
                   source.name, static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsVelCmdFn fn = t->axs != nullptr ? t->axs->axsVelocityCmd : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, axis, req->targetVel(), &limits,
                                                  req->driveVelMode(), req->buffered(), &id)
                                             : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x8002020F, responseId, out);
}

void MotionAxsCmdRequests::axsTorque(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                     Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Cmd_AxsTorque* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  DynamicLimitsT limits;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  ReqHelper::unpackLimitsFB(req->limits(), limits);
  if (!ReqHelper::checkFinite(m_cmp, {req->targetTrq(), req->trqRamp()}, out, "axsTorque") ||
      !ReqHelper::checkLimitsFinite(m_cmp, limits, out, "axsTorque")) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  SCRIPT_TRACE_MSG("create script axis torque cmd( Axis= %s; targetTrq=%0.3f, trqRamp=%0.3f, vel=%0.3f, acc=%0.3f, "
                   "dec=%0.3f, file= %s, line= %lu )",
                   axis, req->targetTrq(), req->trqRamp(), limits.vel, limits.acc, limits.dec, source.name,
                   static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  MovAxsTorqueCmdFn fn = torqueFn(t);
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, req->targetTrq(), req->trqRamp(), &limits, &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020216, responseId, out);
}

void MotionAxsCmdRequests::probe(const std::string& instance, std::uint32_t requestId, const Variant* in,
                                 std::uint32_t& responseId, Variant* out) {
  if (requestId == 0x20213 || requestId == 0x20214) {
    const MotionCmdIf2T* t = nullptr;
    const fb::cmd_AxsProbeEx* req = nullptr;
    CmdSourceInfo source;
    const char* axis = nullptr;
    if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
      responseId = RESPONSE_FAILED_ID;
      return;
    }
    const char* traceName = requestId == 0x20213 ? "axsProbeEx" : "axsProbeExAbort";
    // The drive-command extension's slots: read once, call only that copy.
    using ProbeExFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, std::int32_t, std::uint64_t*);
    auto fn = t->axs == nullptr ? nullptr
              : requestId == 0x20213 ? readSlot<ProbeExFn>(t->axs->axsProbeCmdEx)
                                     : readSlot<ProbeExFn>(t->axs->axsProbeAbortCmdEx);
    if (fn == nullptr) {
      ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, " (drive commands not running)", __FILE__,
                             __LINE__, traceName);
      responseId = RESPONSE_FAILED_ID;
      return;
    }
    const std::int32_t index = ParameterHelper::getProbeExIndex(req->probeIndex());
    SCRIPT_TRACE_MSG("create script axis cmd %s ( axis= %s; probeIndex= %s, file= %s, line= %lu )", traceName, axis,
                     index == 0 ? "probe1" : index == 1 ? "probe2" : "undefine", source.name,
                     static_cast<unsigned long>(source.number));
    std::uint64_t id = 0;
    const std::uint32_t result = fn(t->handle, &source, axis, index, &id);
    ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, requestId | 0x80000000u, responseId, out);
    return;
  }
  if (requestId == 0x20211) {
    probeAbort(instance, in, responseId, out);
    return;
  }
  probeStart(instance, in, responseId, out);
}

namespace {
bool missingText(const flatbuffers::String* text) { return text == nullptr; }
}  // namespace

void MotionAxsCmdRequests::probeStart(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                      Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::cmd_AxsProbe* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  const fb::cmd_AxsProbeBase* pb = req->probeBase();
  const fb::CfgProbeData* cfg = req->cfg();
  const char* missing = pb == nullptr                     ? " (probeBase missing)"
                        : cfg == nullptr                  ? " (cfg missing)"
                        : missingText(pb->source())       ? " (source missing)"
                        : missingText(pb->probeIndex())   ? " (probeIndex missing)"
                        : missingText(cfg->measuringSignal()) || missingText(cfg->measuringType()) ||
                                  missingText(cfg->evaluateEdge()) || missingText(cfg->edgeDiffMode())
                            ? " (probe configuration text missing)"
                            : nullptr;
  if (missing != nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED, missing, __FILE__, __LINE__, "probe");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  ProbeRequestData data;
  ParameterHelper::getProbeData(cfg, data);
  if (!ReqHelper::checkFinite(m_cmp, {data.expectWindowStart, data.expectWindowEnd, data.deadTimePositive,
                                      data.deadTimeNegative},
                              out, "probe")) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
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
  const std::uint32_t index = static_cast<std::uint32_t>(ParameterHelper::getProbeIndex(pb->probeIndex()));
  std::uint64_t id = 0;
  MovAxsProbeCmdFn fn = t->axs != nullptr ? t->axs->axsProbeCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, pb->source()->c_str(), index, &record, &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020210, responseId, out);
}

void MotionAxsCmdRequests::probeAbort(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                      Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::cmd_AxsProbeBase* req = nullptr;
  CmdSourceInfo source;
  const char* axis = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, axis, out, true)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  if (req->source() == nullptr || req->probeIndex() == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED,
                           req->source() == nullptr ? " (source missing)" : " (probeIndex missing)",
                           __FILE__, __LINE__, "probeAbort");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  SCRIPT_TRACE_MSG("create script axis cmd Probe Abort( axis= %s; probeIndex= %s, file= %s, line= %lu )", axis,
                   req->probeIndex()->c_str(), source.name, static_cast<unsigned long>(source.number));
  const std::uint32_t index = static_cast<std::uint32_t>(ParameterHelper::getProbeIndex(req->probeIndex()));
  std::uint64_t id = 0;
  MovAxsProbeAbortCmdFn fn = t->axs != nullptr ? t->axs->axsProbeAbortCmd : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, axis, req->source()->c_str(), index, &id) : 0xF0100001u;
  ReqHelper::cmdFinish(m_cmp, axis, instance, result, id, 0x80020211, responseId, out);
}

}  // namespace motion::script
