/*
 * Derives limits for a whole path from the limits of the additional axes, so that none of them is
 * overloaded anywhere along it. The job determineDynLimits gathers the inputs, lets RawIpo search
 * the path and publishes the tighter of incoming and found values. RawIpo samples the path
 * coarsely, takes the result if it is constant and otherwise samples more finely and closes in on
 * the lowest value by halving. PathLimitation supplies the value at one position by running the
 * command's geometry there. RawIpo::init has to come before the search, as it creates the
 * PathLimitation.
 */
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/raw_ipo/job_obj_raw_ipo.h"

namespace motion::core::raw_ipo {

namespace {
constexpr const char* FILE_NAME = "motion.lib.jobs/private/src/impl/raw_ipo/raw_ipo";
constexpr const char* JOB_NAME = "JobObjRawIpo::determineDynLimits()";
// Half the width of the difference quotient. At path position 0 the geometry is thus asked for
// -1e-6 as well, and at the path end for 1e-6 beyond it.
constexpr double DS = 1e-6;
// Stands for "no axis limits this". It is also the upper bound of computed limits, and
// determineDynLimits compares against it.
constexpr double NO_LIMIT = 1e9;
// Limit values closer together than this count as equal in the search, so rounding noise does not
// decide which sample is the lowest.
constexpr double VAL_EPS = 1e-8;
constexpr double POS_TOL = 1e-5;
// Enough for any practical path: 49 halvings bring an interval of about 5.6e9 down to POS_TOL.
constexpr int MAX_HALVINGS = 49;
constexpr std::uint32_t MAIN = 0x090F2014u;

void setValue(cmd::DynamicLimitsT& l, DynamicLimitType t, double v) {
  switch (t) {
    case LIM_VEL: l.vel = v; break;
    case LIM_ACC: l.acc = v; break;
    case LIM_DEC: l.dec = v; break;
    case LIM_JRK_ACC: l.jerkAcc = v; break;
    default: l.jerkDec = v; break;
  }
}
}  // namespace

// --- PathLimitation ---

MotionResult PathLimitation::init(const AxsLimits& limits, cmd::ICmd* command, job::IJobDataHandler* handler) {
  // Takes over pointers to the axis limits, so the structures behind them must stay alive as long
  // as limits are calculated.
  m_limits = limits;
  m_cmd = command;
  m_handler = handler;
  // Cleared first so that no pose of an earlier command remains. A failed read is not reported
  // here; it shows up as RAW_IPO_E_GEOMETRY at the first calculation.
  m_pose = nullptr;
  if (handler != nullptr) {
    job::readJobData(*handler, job::SectionNameList::g_geometryOutput, job::SECTION_MATCH_EARLIER,
                     "PathLimitation::calculateLimits()", m_pose);
  }
  return RAW_IPO_OK;
}

bool PathLimitation::axisValues(double s, std::array<double, cmd::KIN_POSE_ADD_AXES>& q) {
  auto* geo = (m_cmd != nullptr ? m_cmd->toIKinCmd() : nullptr);
  if (geo == nullptr || m_pose == nullptr) {
    return false;
  }
  // The run makes the geometry jobs write the pose for s into the container behind m_pose, so the
  // axis values may be fetched only after it.
  if (isMotionFailure(geo->runGeometryJobList(s))) {
    return false;
  }
  q = m_pose->get().addAxes;
  return true;
}

// Divides each axis limit by the axis travel per unit of path and keeps the smallest quotient. An
// axis that moves 1e-6 between the two samples has the rate 1e-6 / 2e-6 = 0.5; with a velocity
// limit of 2 it allows a path velocity of 4.
MotionResult PathLimitation::calculateSingleLimit(double s, DynamicLimitType type, double& v) {
  // An unknown type counts as success and leaves v as the caller set it.
  if (static_cast<std::uint32_t>(type) > LIM_JRK_DEC) {
    return RAW_IPO_OK;
  }
  std::array<double, cmd::KIN_POSE_ADD_AXES> hi{};
  std::array<double, cmd::KIN_POSE_ADD_AXES> lo{};
  if (!axisValues(s + DS, hi) || !axisValues(s - DS, lo)) {
    return RAW_IPO_E_GEOMETRY;
  }
  double result = NO_LIMIT;
  for (std::size_t i = 0; i < m_limits.size(); ++i) {
    const cfg::AxsLimT* l = m_limits[i];
    if (l == nullptr) continue;
    const double diff = hi[i] - lo[i];
    const double r = std::fabs(diff) / (2.0 * DS);
    // An axis whose rate is no number limits nothing, as one that stands.
    if (std::isnan(r) || r < 1e-10) continue;
    double limit = 0.0;
    switch (type) {
      // Velocity limits may differ by direction, so the sign of the movement picks one; the other
      // limits have no direction.
      case LIM_VEL: limit = diff >= 0.0 ? l->velPos : l->velNeg; break;
      case LIM_ACC: limit = l->acc; break;
      case LIM_DEC: limit = l->dec; break;
      case LIM_JRK_ACC: limit = l->jerkAcc; break;
      default: limit = l->jerkDec; break;
    }
    // Two jerk values near zero mean that the axis has no jerk limit. Without this the quotient
    // would be near zero and would hold up the whole path.
    if ((type == LIM_JRK_ACC || type == LIM_JRK_DEC) && l->jerkAcc < 1e-4 && l->jerkDec < 1e-4) {
      continue;
    }
    // The inner minimum caps nearly standing axes: a limit of 100 at a rate of 1e-9 would give
    // 1e11 and becomes 1e9.
    result = std::min(result, std::min(limit / r, NO_LIMIT));
  }
  v = result;
  return RAW_IPO_OK;
}

MotionResult PathLimitation::calculateLimits(double s, cmd::DynamicLimitsT& out) {
  // Each type runs the geometry twice on its own, which makes this the costly call of the search.
  // After a failure out may be partly filled.
  for (std::uint32_t t = LIM_VEL; t <= LIM_JRK_DEC; ++t) {
    double v = 0.0;
    const MotionResult r = calculateSingleLimit(s, static_cast<DynamicLimitType>(t), v);
    if (isMotionFailure(r)) {
      return r;
    }
    setValue(out, static_cast<DynamicLimitType>(t), v);
  }
  return RAW_IPO_OK;
}

// --- RawIpo ---

MotionResult RawIpo::init(const AxsLimits& limits, cmd::ICmd* command, job::IJobDataHandler* handler, dia::IDia* dia,
                          Unit unit) {
  m_dia = dia;
  m_unit = unit;
  const char* text = UnitHelper::unitToString(unit);
  m_unitText = text != nullptr ? text : "";
  // Created once and reused by later calls, which just initialise it again with the new command's
  // data.
  if (m_path == nullptr) {
    m_path.reset(new (std::nothrow) PathLimitation());
    if (m_path == nullptr) return RAW_IPO_E_NOT_INIT;
  }
  const MotionResult r = m_path->init(limits, command, handler);
  if (isMotionFailure(r)) {
    diag(0x0C560121u, __func__, __LINE__, "DetailCode=0x%x", r);
  }
  return r;
}

void RawIpo::diag(std::uint32_t detail, const char* func, int line, const char* fmt, ...) {
  if (m_dia == nullptr) return;
  // Earlier content is dropped, so the diagnosis describes the latest failure. Texts longer than
  // 255 characters are cut by vsnprintf.
  m_dia->clear();
  m_dia->setDiagCode(MAIN, detail, FILE_NAME, func, static_cast<std::uint32_t>(line));
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // The finished text goes in as an argument, not as the format, so a percent sign in it is not
  // interpreted a second time.
  m_dia->setDescriptionFmt("%s", text);
}

// A position in the unit of the messages (unchanged when it cannot be converted).
double RawIpo::inUnit(double si) const {
  double v = si;
  return UnitHelper::convertFromSI(m_unit, v) ? v : si;
}

// Calculates a sample at most once; the flag is set after success, so a failed sample would be
// tried again. Relies on m_path, which determineDynamicLimits checks beforehand.
MotionResult RawIpo::evaluate(EvaluationData& d) {
  if (d.evaluated) return RAW_IPO_OK;
  const MotionResult r = m_path->calculateLimits(d.pos, d.limits);
  if (isMotionFailure(r)) {
    diag(0x0C560122u, __func__, __LINE__, "pathPos=%0.3f %s, detailCode=0x%x", inUnit(d.pos), m_unitText, r);
    return r;
  }
  d.evaluated = true;
  return RAW_IPO_OK;
}

// Returns three kinds of result: a failure, RAW_IPO_OK for equal, RAW_IPO_NOT_EQUAL for different.
// Callers have to test for failure before they compare with RAW_IPO_OK.
MotionResult RawIpo::isEqual(EvaluationData& a, EvaluationData& b) {
  MotionResult r = evaluate(a);
  if (isMotionFailure(r)) return r;
  r = evaluate(b);
  if (isMotionFailure(r)) return r;
  const cmd::DynamicLimitsT& x = a.limits;
  const cmd::DynamicLimitsT& y = b.limits;
  // The tolerance grows from velocity to jerk. A value that is not a number makes the samples
  // unequal and so leads to the finer search.
  const bool eq = std::fabs(x.vel - y.vel) < 1e-5 && std::fabs(x.acc - y.acc) < 1e-4 &&
                  std::fabs(x.dec - y.dec) < 1e-4 && std::fabs(x.jerkAcc - y.jerkAcc) < 1e-3 &&
                  std::fabs(x.jerkDec - y.jerkDec) < 1e-3;
  return eq ? RAW_IPO_OK : RAW_IPO_NOT_EQUAL;
}

MotionResult RawIpo::determineDynamicLimits(cmd::DynamicLimitsT& out, double a, double b,
                                            const cmd::DynamicLimitsT* startLimits,
                                            const cmd::DynamicLimitsT* endLimits) {
  if (m_path == nullptr) {
    if (m_dia != nullptr) {
      diag(0x0C560120u, __func__, __LINE__, "%s", "RawIpo have not been initialized!");
    } else {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "%s",
                          "RawIpo have not been initialized!");
    }
    return RAW_IPO_E_NOT_INIT;
  }
  const MotionResult set = initPathDataSet(a, b);
  if (isMotionFailure(set)) return set;
  // Limits already known at the path ends are entered as evaluated samples, which spares the
  // geometry runs for them.
  if (startLimits != nullptr) {
    m_coarse.front().limits = *startLimits;
    m_coarse.front().evaluated = true;
  }
  if (endLimits != nullptr) {
    m_coarse.back().limits = *endLimits;
    m_coarse.back().evaluated = true;
  }
  // Different ends rule out a constant limit at once. Equal ends do not prove one, so
  // checkLinearCase still looks at the points between.
  const MotionResult eq = isEqual(m_coarse.front(), m_coarse.back());
  if (isMotionFailure(eq)) return eq;
  return eq == RAW_IPO_OK ? checkLinearCase(out) : calculateNonLinearCase(out);
}

MotionResult RawIpo::initPathDataSet(double a, double b) {
  // Equal start and end are accepted; all samples then lie on the same position.
  if (std::isless(b, a)) {
    diag(0x0C570101u, __func__, __LINE__, "pathStart=%0.3f %s, pathEnd=%0.3f %s", inUnit(a), m_unitText, inUnit(b),
         m_unitText);
    return RAW_IPO_E_END_BEFORE_START;
  }
  for (std::size_t k = 0; k < m_coarse.size(); ++k) {
    // On a path from 0 to 12 the coarse samples lie at 0, 3, 6, 9 and 12 and the fine ones at 0,
    // 1, 2 and so on, so each coarse sample has a fine partner. Writing whole entries also clears
    // the evaluated flags of an earlier search.
    m_coarse[k] = EvaluationData{false, a + static_cast<double>(k) * (b - a) / 4.0, {}};
  }
  for (std::size_t k = 0; k < m_fine.size(); ++k) {
    m_fine[k] = EvaluationData{false, a + static_cast<double>(k) * (b - a) / 12.0, {}};
  }
  return RAW_IPO_OK;
}

MotionResult RawIpo::checkLinearCase(cmd::DynamicLimitsT& out) {
  // The ends have been compared by the caller, so the three inner samples remain. The first one
  // that differs sends the search to the fine samples.
  for (std::size_t k = 1; k <= 3; ++k) {
    const MotionResult eq = isEqual(m_coarse[0], m_coarse[k]);
    if (isMotionFailure(eq)) return eq;
    if (eq != RAW_IPO_OK) return calculateNonLinearCase(out);
  }
  out = m_coarse[0].limits;
  return RAW_IPO_OK;
}

MotionResult RawIpo::calculateNonLinearCase(cmd::DynamicLimitsT& out) {
  for (const EvaluationData& c : m_coarse) {
    if (!c.evaluated) continue;
    for (EvaluationData& f : m_fine) {
      // Coarse results are carried over instead of calculated again. The positions are compared
      // with a tolerance because 3/12 and 1/4 of a length may differ by rounding.
      if (std::fabs(f.pos - c.pos) <= 1e-6) {
        f = c;
        break;
      }
    }
  }
  for (EvaluationData& f : m_fine) {
    const MotionResult r = evaluate(f);
    if (isMotionFailure(r)) return r;
  }
  // Indexed by the limit type below, so the order here has to match the enumeration.
  constexpr ValueGetter getters[] = {
      [](const cmd::DynamicLimitsT& l) { return l.vel; }, [](const cmd::DynamicLimitsT& l) { return l.acc; },
      [](const cmd::DynamicLimitsT& l) { return l.dec; }, [](const cmd::DynamicLimitsT& l) { return l.jerkAcc; },
      [](const cmd::DynamicLimitsT& l) { return l.jerkDec; }};
  for (std::uint32_t t = LIM_VEL; t <= LIM_JRK_DEC; ++t) {
    const MotionResult r = findLimit(out, getters[t], static_cast<DynamicLimitType>(t));
    if (isMotionFailure(r)) return r;
  }
  return RAW_IPO_OK;
}

MotionResult RawIpo::findLimit(cmd::DynamicLimitsT& out, ValueGetter getter, DynamicLimitType type) {
  std::size_t c = 0;
  // Finds the lowest sample; among samples that are equal within VAL_EPS the first one stays.
  for (std::size_t k = 1; k < m_fine.size(); ++k) {
    if (getter(m_fine[k].limits) < getter(m_fine[c].limits) - VAL_EPS) c = k;
  }
  std::size_t i = 0, j = 1;
  if (c == 0) {
    i = 0;
    j = 1;
  } else if (c == m_fine.size() - 1) {
    i = c - 1;
    // The true minimum may lie on either side of the lowest sample, and the side with the lower
    // neighbour is searched. With 5, 3, 4 around the lowest sample, 4 is below 5 and the interval
    // to the right is taken; on a tie it is the left one.
    j = c;
  } else if (getter(m_fine[c + 1].limits) < getter(m_fine[c - 1].limits) - VAL_EPS) {
    i = c;
    j = c + 1;
  } else {
    i = c - 1;
    j = c;
  }
  double v = 0.0;
  const MotionResult r = findLimitRange(v, i, j, getter, type);
  if (isMotionFailure(r)) return r;
  setValue(out, type, v);
  return RAW_IPO_OK;
}

// Halves the interval between two fine samples and keeps the half at the lower end value, until it
// is no wider than POS_TOL. An interval of width 1 takes 17 halvings, ending at about 7.6e-6.
MotionResult RawIpo::findLimitRange(double& out, std::size_t i, std::size_t j, ValueGetter getter,
                                    DynamicLimitType type) {
  double lp = m_fine[i].pos, lv = getter(m_fine[i].limits);
  double rp = m_fine[j].pos, rv = getter(m_fine[j].limits);
  int halvings = 0;
  while (rp - lp > POS_TOL) {
    if (halvings == MAX_HALVINGS) {
      diag(0x0C560123u, __func__, __LINE__, "leftPos=%0.3f %s, rightPos=%0.3f %s, leftVal=%0.3f, rightVal=%0.3f",
           inUnit(lp), m_unitText, inUnit(rp), m_unitText, lv, rv);
      return RAW_IPO_E_NO_CONVERGENCE;
    }
    ++halvings;
    const double mid = (lp + rp) / 2.0;
    double mv = 0.0;
    // One type is enough here, so this asks for a single limit rather than the full set.
    const MotionResult r = m_path->calculateSingleLimit(mid, type, mv);
    if (isMotionFailure(r)) {
      diag(0x0C560122u, __func__, __LINE__, "pathPos=%0.3f %s, detailCode=0x%x", inUnit(mid), m_unitText, r);
      return r;
    }
    // With 5 on the left and 3 on the right, the left end moves to the middle. Equal values move
    // the right end.
    if (rv < lv - VAL_EPS) {
      lp = mid;
      lv = mv;
    } else {
      rp = mid;
      rv = mv;
    }
  }
  out = (lv + rv) / 2.0;
  return RAW_IPO_OK;
}

// --- JobObjRawIpo ---

JobObjRawIpo* JobObjRawIpo::createNew() const { return new (std::nothrow) JobObjRawIpo(); }

MotionResult JobObjRawIpo::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PREPARATION:
      list->addJob([this]() { return determineDynLimits(); }, JOB_NAME, job::SectionNameList::g_prepDynLimits.id);
      return job::JOB_OK;
    case job::JOBLIST_PRE_EXECUTION:
      return job::JOB_E_LIST_TYPE;
    default:
      // The cast turns a negative type into a large number, which is refused like other unknown
      // types.
      return static_cast<std::uint32_t>(type) <= 9u ? job::JOB_E_NO_JOBS_FOR_LIST : job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjRawIpo::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  const MotionResult r = job::publishJobData(*handler, job::SectionNameList::g_prepDynLimits, JOB_NAME, m_out);
  return isMotionFailure(r) ? r : job::JOB_OK;
}

MotionResult JobObjRawIpo::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  using job::SectionNameList;
  // g_prepDynLimits is also the section this job publishes to. Asking for an earlier match keeps
  // the incoming limits apart from its own output.
  const MotionResult r[] = {
      job::readJobData(*handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, JOB_NAME, m_cmd),
      job::readJobData(*handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, JOB_NAME, m_geometry),
      job::readJobData(*handler, SectionNameList::g_objData, job::SECTION_MATCH_EXACT, JOB_NAME, m_obj),
      job::readJobData(*handler, SectionNameList::g_prepDynLimits, job::SECTION_MATCH_EARLIER, JOB_NAME, m_limitsIn),
      job::readJobData(*handler, SectionNameList::g_commonPrepDataReady, job::SECTION_MATCH_EARLIER, JOB_NAME,
                       m_axsCfg),
  };
  for (MotionResult x : r) {
    if (isMotionFailure(x)) return x;
  }
  return job::JOB_OK;
}

job::JobResult JobObjRawIpo::determineDynLimits() {
  if (m_limitsIn == nullptr || m_axsCfg == nullptr) {
    return job::JOB_E_NULL;
  }
  const cmd::DynamicLimitsT in = m_limitsIn->get();
  // Published at the start, so that the early exits below leave the incoming limits in place.
  m_out.set(in);
  AxsLimits limits{};
  bool any = false;
  for (std::size_t i = 0; i < limits.size(); ++i) {
    const cfg::IAxsCfg* c = m_axsCfg->get().cfg[i];
    if (c == nullptr) continue;
    // Kept in a member because limits passes on addresses, and PathLimitation goes on holding them
    // after this function has returned.
    m_axisLimits[i] = c->getLim();
    limits[i] = &m_axisLimits[i];
    any = true;
  }
  // With no configured axis there is nothing to tighten, and the incoming limits stand.
  if (!any) {
    return job::JOB_OK;
  }
  cmd::ICmd* command = m_cmd != nullptr ? m_cmd->get() : nullptr;
  IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  cfg::IKinCfg* kc = kin != nullptr ? kin->getKinCfg() : nullptr;
  const cfg::IObjUnitCfg* uc = kc != nullptr ? kc->getUnitCfg() : nullptr;
  // The unit affects just the diagnosis texts; the search itself runs in the path's own unit.
  const Unit unit = uc != nullptr ? uc->getUnit(UnitValueType::POSITION) : UNIT_NONE;
  if (isMotionFailure(m_rawIpo.init(limits, command, command != nullptr ? command->getJobDataHandler() : nullptr,
                                    obj != nullptr ? obj->getDiagnosis() : nullptr, unit))) {
    return job::JOB_E_STEP_FAILED;
  }
  if (m_geometry == nullptr || m_geometry->get() == nullptr) {
    return job::JOB_E_NULL;
  }
  double L = 0.0;
  const job::JobResult gr = m_geometry->get()->getGeoIpoLength(L);
  if (isMotionFailure(gr)) {
    return gr;
  }
  cmd::DynamicLimitsT path = m_out.get();
  // No limits are known at the ends, so both are evaluated from the geometry.
  if (isMotionFailure(m_rawIpo.determineDynamicLimits(path, 0.0, L, nullptr, nullptr))) {
    return job::JOB_E_STEP_FAILED;
  }
  cmd::DynamicLimitsT out = path;
  // The path can tighten a limit but not raise it: incoming 2.0 and found 1.5 give 1.5, found 3.0
  // gives 2.0.
  out.vel = std::min(in.vel, path.vel);
  out.acc = std::min(in.acc, path.acc);
  out.dec = std::min(in.dec, path.dec);
  out.jerkAcc2 = std::min(in.jerkAcc2, path.jerkAcc2);
  out.jerkDec2 = std::min(in.jerkDec2, path.jerkDec2);
  // Two incoming jerks near zero mean "not limited", and a minimum with them would discard the
  // limits found. The path's jerks are then taken as they are, for example 50 and 50. If the path
  // has none either, both at 1e9, the output returns to zero, the sign for no jerk limit.
  if (in.jerkAcc > 1e-4 || in.jerkDec > 1e-4) {
    out.jerkAcc = std::min(in.jerkAcc, path.jerkAcc);
    out.jerkDec = std::min(in.jerkDec, path.jerkDec);
  } else if (std::fabs(path.jerkAcc - NO_LIMIT) < 1e-4 && std::fabs(path.jerkDec - NO_LIMIT) < 1e-4) {
    out.jerkAcc = 0.0;
    out.jerkDec = 0.0;
  }
  m_out.set(out);
  return job::JOB_OK;
}

}  // namespace motion::core::raw_ipo
