#include "motion/core/cmd/cmd_helper_public.h"

#include "cmd_helper_public_internal.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <ctime>

#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job.h"
#include "motion/core/debug_trace.h"
#include "motion/core/unit_helper.h"

namespace motion::core::cmd {

namespace {

// Traces name the file as this helper's own.
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/cmd_helper_public";
constexpr double kYear = 31536000.0;  // 365 days in seconds
constexpr std::uint32_t kWarnAxs = 0x090E0000u;
constexpr std::uint32_t kErrAxs = 0x090F2006u;
constexpr std::uint32_t kWarnKin = 0x090E0001u;
constexpr std::uint32_t kErrKin = 0x090F2012u;


Unit unitOf(const cfg::IObjUnitCfg* unitCfg, UnitValueType type) {
  return unitCfg != nullptr ? unitCfg->getUnit(type) : UNIT_NONE;
}

// Values in the user unit; false when the unit cannot convert or has no
// text. Infinity and NaN are printed as they are.
bool toUser(const cfg::IObjUnitCfg* unitCfg, UnitValueType type, double& a, double& b, const char*& text) {
  const Unit unit = unitOf(unitCfg, type);
  text = UnitHelper::unitToString(unit);
  if (text == nullptr || text[0] == '\0') {
    return false;
  }
  for (double* v : {&a, &b}) {
    double converted = 0.0;
    if (std::isfinite(*v)) {
      if (!UnitHelper::convertFromSI(UNIT_OBJ_ANY, type, *v, unit, converted)) {
        return false;
      }
      *v = converted;
    }
  }
  return true;
}

void sleepOneMs() {
  timespec request{0, 1000000};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
    request = remaining;
  }
}

// The datum of a frame's command, or null.
const CmdAxisPositionDatum* publishedPos(ICmdFrame* frame) {
  ICmd* cmd = frame != nullptr ? frame->getCommand() : nullptr;
  job::IJobDataHandler* handler = cmd != nullptr ? cmd->getJobDataHandler() : nullptr;
  if (handler == nullptr) {
    return nullptr;
  }
  const IContainer* datum = nullptr;
  if (isCmdFailure(handler->readWhenAvailable(CmdAxisPositionDatum::getMyID(), &job::SectionNameList::g_targetPosReady,
                                              job::SECTION_MATCH_EXACT, datum)) ||
      datum == nullptr || datum->getID() != CmdAxisPositionDatum::getMyID()) {
    return nullptr;
  }
  return static_cast<const CmdAxisPositionDatum*>(datum);
}

}  // namespace

void CmdHelperPublic::sendDiag(double limit, double commanded, UnitValueType valueType, dia::IDia* dia,
                               std::uint32_t mainDiag, std::uint32_t detailedDiag, const dia::CmdSourceInfo& source,
                               const cfg::IObjUnitCfg* unitCfg, const char* text) {
  if (dia == nullptr) {
    return;
  }
  const char* unitText = nullptr;
  double l = limit;
  double c = commanded;
  text = text != nullptr ? text : "";
  if (toUser(unitCfg, valueType, l, c, unitText)) {
    dia->setNewDiag(mainDiag, detailedDiag, source, __FILE__, __func__, __LINE__, "limit: %G %s, commanded: %G %s%s",
                    l, unitText, c, unitText, text);
  } else {
    dia->setNewDiag(mainDiag, detailedDiag, source, __FILE__, __func__, __LINE__,
                    "Can't convert value (unit=%u), limit: %G, commanded: %G %s",
                    static_cast<unsigned>(unitOf(unitCfg, valueType)), limit, commanded, text);
  }
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

void CmdHelperPublic::sendDiagFull(double limit, double commanded, UnitValueType valueType, dia::IDia* dia,
                                   std::uint32_t mainDiag, std::uint32_t detailedDiag,
                                   const dia::CmdSourceInfo& source, const cfg::IObjUnitCfg* unitCfg,
                                   const char* text) {
  if (dia == nullptr) {
    return;
  }
  const char* unitText = nullptr;
  double l = limit;
  double c = commanded;
  text = text != nullptr ? text : "";
  if (toUser(unitCfg, valueType, l, c, unitText)) {
    dia->setNewDiag(mainDiag, detailedDiag, source, __FILE__, __func__, __LINE__, "%s: %G %s, commanded: %G %s", text,
                    l, unitText, c, unitText);
  } else {
    dia->setNewDiag(mainDiag, detailedDiag, source, __FILE__, __func__, __LINE__,
                    "%s: Can't convert value (unit=%u), %G, commanded: %G", text,
                    static_cast<unsigned>(unitOf(unitCfg, valueType)), limit, commanded);
  }
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

CmdResult CmdHelperPublic::checkAndSetDynamicLimits(DynamicLimitsDatum& out, const DynamicLimitsT& commanded,
                                                    const cfg::AxsLimT& lim, dia::IDia* dia,
                                                    const dia::CmdSourceInfo& source,
                                                    const cfg::IObjUnitCfg* unitCfg) {
  // NaN is left for checkMeaningfulDynamicLimits to refuse: comparing it
  // here would raise a floating-point flag. Infinity is clamped.
  DynamicLimitsT& o = out.getRef();
  o = commanded;
  const double velBound = lim.velPos > lim.velNeg ? lim.velPos : lim.velNeg;
  if (!std::isnan(commanded.vel) && commanded.vel > velBound + 1e-6) {
    if (dia != nullptr) {
      double pos = lim.velPos;
      double neg = lim.velNeg;
      double cmdVel = commanded.vel;
      const Unit unit = unitOf(unitCfg, UnitValueType::VELOCITY);
      const char* unitText = UnitHelper::unitToString(unit);
      double up = 0.0, un = 0.0, uc = 0.0;
      if (unitText != nullptr && unitText[0] != '\0' &&
          UnitHelper::convertFromSI(UNIT_OBJ_ANY, UnitValueType::VELOCITY, pos, unit, up) &&
          UnitHelper::convertFromSI(UNIT_OBJ_ANY, UnitValueType::VELOCITY, neg, unit, un) &&
          UnitHelper::convertFromSI(UNIT_OBJ_ANY, UnitValueType::VELOCITY, cmdVel, unit, uc)) {
        dia->setNewDiag(kWarnAxs, 0x0C560100u, source, __FILE__, __func__, __LINE__,
                        "pos. limit: %G %s, neg. limit: %G %s, commanded: %G %s", up, unitText, un, unitText, uc,
                        unitText);
      } else {
        dia->setNewDiag(kWarnAxs, 0x0C560100u, source, __FILE__, __func__, __LINE__,
                        "Can't convert value (unit=%u), pos. limit: %G, neg. limit: %G, commanded: %G",
                        static_cast<unsigned>(unit), pos, neg, cmdVel);
      }
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    o.vel = velBound;
  }
  if (!std::isnan(commanded.acc) && commanded.acc > lim.acc + 1e-5) {
    sendDiag(lim.acc, commanded.acc, UnitValueType::ACCELERATION, dia, kWarnAxs, 0x0C560101u, source, unitCfg, "");
    o.acc = lim.acc;
  }
  if (!std::isnan(commanded.dec) && commanded.dec > lim.dec + 1e-5) {
    sendDiag(lim.dec, commanded.dec, UnitValueType::ACCELERATION, dia, kWarnAxs, 0x0C560102u, source, unitCfg, "");
    o.dec = lim.dec;
  }
  if (lim.jerkAcc <= 1e-4 && lim.jerkDec <= 1e-4) {
    return STS_OK;
  }
  helper_internal::sendJerkCfgMessage(lim, dia, source, unitCfg);
  if (!std::isnan(commanded.jerkAcc) && (commanded.jerkAcc > lim.jerkAcc + 1e-4 || commanded.jerkAcc < 1e-4)) {
    sendDiag(lim.jerkAcc, commanded.jerkAcc, UnitValueType::JERK, dia, kWarnAxs, 0x0C560103u, source, unitCfg,
             commanded.jerkAcc < 1e-4 ? " (no jerk limit)" : "");
    o.jerkAcc = lim.jerkAcc;
  }
  if (!std::isnan(commanded.jerkDec) && (commanded.jerkDec > lim.jerkDec + 1e-4 || commanded.jerkDec < 1e-4)) {
    sendDiag(lim.jerkDec, commanded.jerkDec, UnitValueType::JERK, dia, kWarnAxs, 0x0C560104u, source, unitCfg,
             commanded.jerkDec < 1e-4 ? " (no jerk limit)" : "");
    o.jerkDec = lim.jerkDec;
  }
  return STS_OK;
}

void helper_internal::sendJerkCfgMessage(const cfg::AxsLimT& lim, dia::IDia* dia, const dia::CmdSourceInfo& source,
                                          const cfg::IObjUnitCfg* unitCfg) {
  if (!(lim.jerkAccCfg <= 1e-4 || lim.jerkDecCfg <= 1e-4) || dia == nullptr) {
    return;
  }
  const char* node = lim.jerkAccCfg < 1e-6 ? "motion/axs/*/cfg/lim/jrk-acc" : "motion/axs/*/cfg/lim/jrk-dec";
  double a = lim.jerkAccCfg;
  double d = lim.jerkDecCfg;
  const char* unitText = nullptr;
  toUser(unitCfg, UnitValueType::JERK, a, d, unitText);
  dia->setNewDiag(0x090A0012u, 0x0C56024Au, source, __FILE__, __func__, __LINE__, "jerk acc: %G %s, jerk dec: %G %s", a,
                  unitText != nullptr ? unitText : "", d, unitText != nullptr ? unitText : "");
  dia->setURI(node);
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

bool CmdHelperPublic::checkMeaningfulDynamicLimits(const DynamicLimitsT& l, const cfg::AxsLimT& /*axisLimits*/,
                                                   dia::IDia* dia, const dia::CmdSourceInfo& source,
                                                   const cfg::IObjUnitCfg* unitCfg) {
  return helper_internal::meaningfulLimits(l, kErrAxs, dia, source, unitCfg);
}

bool CmdHelperPublic::checkMeaningfulDynamicLimits(const DynamicLimitsT& l, const cfg::KinLimPathT& /*pathLimits*/,
                                                   dia::IDia* dia, const dia::CmdSourceInfo& source,
                                                   const cfg::IObjUnitCfg* unitCfg) {
  return helper_internal::meaningfulLimits(l, kErrKin, dia, source, unitCfg);
}

bool helper_internal::meaningfulLimits(const DynamicLimitsT& l, std::uint32_t mainDiag, dia::IDia* dia,
                                       const dia::CmdSourceInfo& source, const cfg::IObjUnitCfg* unitCfg) {
  constexpr const char* kText = "less than lower limit; limit";
  bool ok = true;
  // NaN is never reached either; it is tested first, a comparison with it
  // would raise a floating-point flag.
  auto check = [&](double value, double limit, UnitValueType type, std::uint32_t detailed) {
    if (std::isnan(value) || value < limit) {
      CmdHelperPublic::sendDiagFull(limit, value, type, dia, mainDiag, detailed, source, unitCfg, kText);
      ok = false;
    }
  };
  auto minimum = [](double base, double floor) {
    return !std::isnan(base) && base / kYear > floor ? base / kYear : floor;
  };
  check(l.vel, 1e-10, UnitValueType::VELOCITY, 0x0C560100u);
  const double minAcc = minimum(l.vel, 1e-10);
  check(l.acc, minAcc, UnitValueType::ACCELERATION, 0x0C560101u);
  check(l.dec, minAcc, UnitValueType::ACCELERATION, 0x0C560102u);
  if (!std::isnan(l.jerkAcc) && !std::isnan(l.jerkDec) && std::fabs(l.jerkAcc) < 1e-4 &&
      std::fabs(l.jerkDec) < 1e-4) {
    return ok;  // no jerk limitation
  }
  check(l.jerkAcc, minimum(l.acc, 1e-4), UnitValueType::JERK, 0x0C560103u);
  check(l.jerkDec, minimum(l.dec, 1e-4), UnitValueType::JERK, 0x0C560104u);
  return ok;
}

CmdResult CmdHelperPublic::checkAndSetDynamicLimits(DynamicLimitsDatum& out, const DynamicLimitsT& commanded,
                                                    const cfg::KinLimPathT& lim, dia::IDia* dia,
                                                    const dia::CmdSourceInfo& source,
                                                    const cfg::IObjUnitCfg* unitCfg) {
  // As the axis form; NaN is left for the meaningful-limits check.
  DynamicLimitsT& o = out.getRef();
  o = commanded;
  if (!std::isnan(commanded.vel) && commanded.vel > lim.vel + 1e-6) {
    sendDiag(lim.vel, commanded.vel, UnitValueType::VELOCITY, dia, kWarnKin, 0x0C560100u, source, unitCfg, "");
    o.vel = lim.vel;
  }
  if (!std::isnan(commanded.acc) && commanded.acc > lim.acc + 1e-5) {
    sendDiag(lim.acc, commanded.acc, UnitValueType::ACCELERATION, dia, kWarnKin, 0x0C560101u, source, unitCfg, "");
    o.acc = lim.acc;
  }
  if (!std::isnan(commanded.dec) && commanded.dec > lim.dec + 1e-5) {
    sendDiag(lim.dec, commanded.dec, UnitValueType::ACCELERATION, dia, kWarnKin, 0x0C560102u, source, unitCfg, "");
    o.dec = lim.dec;
  }
  if (lim.jerkAcc <= 1e-4 && lim.jerkDec <= 1e-4) {
    return STS_OK;
  }
  if ((lim.jerkAccCfg <= 1e-4 || lim.jerkDecCfg <= 1e-4) && dia != nullptr) {
    const char* node = lim.jerkAccCfg < 1e-6 ? "motion/kin/*/cfg/lim/jrk-acc" : "motion/kin/*/cfg/lim/jrk-dec";
    double a = lim.jerkAccCfg;
    double d = lim.jerkDecCfg;
    const char* unitText = nullptr;
    toUser(unitCfg, UnitValueType::JERK, a, d, unitText);
    dia->setNewDiag(0x090A0013u, 0x0C560262u, source, __FILE__, __func__, __LINE__, "jerk acc: %G %s, jerk dec: %G %s",
                    a, unitText != nullptr ? unitText : "", d, unitText != nullptr ? unitText : "");
    dia->setURI(node);
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  if (!std::isnan(commanded.jerkAcc) && (commanded.jerkAcc > lim.jerkAcc + 1e-4 || commanded.jerkAcc < 1e-4)) {
    sendDiag(lim.jerkAcc, commanded.jerkAcc, UnitValueType::JERK, dia, kWarnKin, 0x0C560103u, source, unitCfg,
             commanded.jerkAcc < 1e-4 ? " (no jerk limit)" : "");
    o.jerkAcc = lim.jerkAcc;
  }
  if (!std::isnan(commanded.jerkDec) && (commanded.jerkDec > lim.jerkDec + 1e-4 || commanded.jerkDec < 1e-4)) {
    sendDiag(lim.jerkDec, commanded.jerkDec, UnitValueType::JERK, dia, kWarnKin, 0x0C560104u, source, unitCfg,
             commanded.jerkDec < 1e-4 ? " (no jerk limit)" : "");
    o.jerkDec = lim.jerkDec;
  }
  return STS_OK;
}

CmdResult CmdHelperPublic::determinePrevAxsCmdPos(IObj* obj, const data::IAxsData* axisData, ICmdFrame* frame,
                                                  double& pos) {
  if (frame == nullptr) {
    pos = axisData != nullptr ? axisData->getIpoPos() : 0.0;
    return STS_OK;
  }
  for (ICmdFrame* older = frame->getNext(); older != nullptr; older = older->getNext()) {
    if (const CmdAxisPositionDatum* datum = publishedPos(older)) {
      pos = datum->get().pos;
      return datum->get().isSet != 0 ? STS_OK : STS_LOOKAHEAD_REQUIRED;
    }
  }
  return determinePrevAxsCmdPosFromExecution(obj, axisData, frame, pos);
}

CmdResult CmdHelperPublic::determinePrevAxsCmdPosFromExecution(IObj* obj, const data::IAxsData* axisData,
                                                               ICmdFrame* frame, double& pos) {
  ICmdFrame* active = obj != nullptr ? obj->getActiveCommand() : nullptr;
  const double cycle = obj != nullptr ? obj->getCycleTime() : 0.0;
  // 20 cycles in milliseconds. A cycle time that is no number, 0 or below
  // gives one poll; a longer one than the poll counter can count (infinity
  // too) waits as long as it counts, compared before the product, which
  // would overflow.
  constexpr double kMaxPolls = 1.8e19;
  double polls = 1.0;
  if (!std::isnan(cycle) && cycle > 0.0) {
    polls = cycle < kMaxPolls / (20.0 * 1000.0) ? std::ceil(cycle * 20.0 * 1000.0) : kMaxPolls;
  }
  return helper_internal::waitForActivePos(active, axisData, frame, pos, static_cast<std::uint64_t>(polls));
}

CmdResult helper_internal::waitForActivePos(ICmdFrame* active, const data::IAxsData* axisData, ICmdFrame* frame,
                                            double& pos, std::uint64_t maxPolls) {
  const CmdAxisPositionDatum* datum = publishedPos(active);
  if (datum == nullptr) {
    pos = axisData != nullptr ? axisData->getIpoPos() : 0.0;
    return STS_OK;
  }
  for (std::uint64_t poll = 0; poll < maxPolls; ++poll) {
    const CmdState state = active->getCmdState();
    if (state >= CmdState::ACTIVE) {
      pos = datum->get().pos;
      return datum->get().isSet != 0 ? STS_OK : STS_LOOKAHEAD_REQUIRED;
    }
    sleepOneMs();
  }
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                      "Got preparation timeout in cmd (ID %" PRIu64
                      ") while waiting for command in execution (ID %" PRIu64 ") getting active!",
                      frame != nullptr ? frame->getId() : 0, active->getId());
  return ERR_INVALID_CMD_STATE;
}

CmdHelperPublicT::CmdHelperPublicT()
    : sendDiag(&CmdHelperPublic::sendDiag),
      sendDiagFull(&CmdHelperPublic::sendDiagFull),
      checkAndSetDynamicLimitsKinImpl(&CmdHelperPublic::checkAndSetDynamicLimits),
      checkAndSetDynamicLimitsAxsImpl(&CmdHelperPublic::checkAndSetDynamicLimits),
      checkMeaningfulDynamicLimitsAxsImpl(&CmdHelperPublic::checkMeaningfulDynamicLimits),
      checkMeaningfulDynamicLimitsKinImpl(&CmdHelperPublic::checkMeaningfulDynamicLimits),
      checkMeaningfulDynamicLimitsAsync(&CmdHelperPublic::checkMeaningfulDynamicLimitsAsync),
      determinePrevAxsCmdPos(&CmdHelperPublic::determinePrevAxsCmdPos) {}

}  // namespace motion::core::cmd
