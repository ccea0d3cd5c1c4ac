#include "motion/core/ipo/ivaj/raw_ipo_ivaj.h"

#include <algorithm>
#include <cmath>

#include "motion/core/debug_trace.h"
#include "motion/core/dynamic_limits_helper.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/ipo/ivaj/raw_ipo_ivaj";
constexpr double ACC_CAP = 10000.0;
constexpr double JRK_CAP = 100000.0;

bool within(double p, double q, double tol) { return std::fabs(p - q) <= tol * std::max(std::fabs(p), std::fabs(q)); }
}  // namespace

// --- ZoneRefinement ---

void ZoneRefinement::init(const KinAxsCfgRecord* cfg) {
  m_used.clear();
  if (cfg == nullptr) return;
  for (std::size_t i = 0; i < cfg->cfg.size(); ++i) {
    if (cfg->cfg[i] != nullptr) m_used.push_back(i);
  }
}

int ZoneRefinement::findWaySplit(double a, double b, const ZoneData& data, double& x) {
  if (b - a < m_tuning.minZoneLength + m_tuning.lengthTol) {
    return 0;
  }
  const ZoneLimits& s = data.start.limits;
  const ZoneLimits& e = data.end.limits;
  const bool close = within(s.vel, e.vel, m_tuning.velTol) && within(s.acc, e.acc, m_tuning.accTol) &&
                     within(s.dec, e.dec, m_tuning.accTol) && within(s.jrkAcc, e.jrkAcc, m_tuning.jrkTol) &&
                     within(s.jrkDec, e.jrkDec, m_tuning.jrkTol);
  if (!close) {
    x = (a + b) / 2.0;
    return 1;
  }
  if (checkZeroCrossing(a, b, data, x) == 1) {
    return 1;
  }
  return checkByTaylorExpansion(a, b, data, x);
}

int ZoneRefinement::checkZeroCrossing(double a, double b, const ZoneData& data, double& x) const {
  const double d = b - a;
  const double h = m_tuning.minZoneLength / 2.0;
  const double th = m_tuning.derivThreshold;
  auto crossing = [&](double p, double q) {
    if (!((p > 0.0 && q < 0.0) || (p < 0.0 && q > 0.0)) || std::fabs(p) <= th || std::fabs(q) <= th) {
      return false;
    }
    x = a + std::clamp(std::fabs(p) / (std::fabs(p) + std::fabs(q)) * d, h, d - h);
    return true;
  };
  for (std::size_t i : m_used) {
    const AxsGeoData& p = data.start.axes[i];
    const AxsGeoData& q = data.end.axes[i];
    if (crossing(p.d1, q.d1) || crossing(p.d2, q.d2)) {
      return 1;
    }
  }
  return 0;
}

int ZoneRefinement::checkByTaylorExpansion(double a, double b, const ZoneData& data, double& x) const {
  const double d = b - a;
  const double th = m_tuning.derivThreshold;
  const double tol = m_tuning.taylorTol * d;
  for (std::size_t i : m_used) {
    const AxsGeoData& p = data.start.axes[i];
    const AxsGeoData& e = data.end.axes[i];
    bool split = false;
    if (std::fabs(p.d1) > th || std::fabs(p.d2) > th) {
      split = std::fabs(p.pos + p.d1 * d + p.d2 * d * d / 2.0 - e.pos) > tol ||
              std::fabs(p.d1 * d) <= std::fabs(p.d2 * d * d / 2.0);
    }
    if (!split && (std::fabs(e.d1) > th || std::fabs(e.d2) > th)) {
      split = std::fabs(e.pos - e.d1 * d + e.d2 * d * d / 2.0 - p.pos) > tol ||
              std::fabs(e.d1 * d) <= std::fabs(e.d2 * d * d / 2.0);
    }
    if (split) {
      x = (a + b) / 2.0;
      return 1;
    }
  }
  return 0;
}

// --- RawIpoIVAJ ---

RawIpoIVAJ::RawIpoIVAJ() { setSubClasses(&m_constraints, &m_refinement); }

void RawIpoIVAJ::init(IZoneManager* manager, const PoseFunction& pose, const KinAxsCfgRecord* cfgAdd,
                      const KinAxsCfgRecord* cfgZones, const ZoneLimits& cmdLimits, double factor, double length,
                      double cycleTime, double vStart, double vEnd) {
  m_manager = manager;
  m_cmdLimits = cmdLimits;
  ZoneLimits& l = m_cmdLimits;
  if (l.acc != 0.0 && l.dec != 0.0) {
    DynamicLimitsHelper::getMeaningfulLimits(l.jrkAcc, l.jrkDec, l.acc, l.dec, l.vel, cycleTime, 1e10);
    l.jrkAcc = std::min(l.jrkAcc, JRK_CAP);
    l.jrkDec = std::min(l.jrkDec, JRK_CAP);
    l.acc = std::min(l.acc, ACC_CAP);
    l.dec = std::min(l.dec, ACC_CAP);
  }
  m_vEnd = vEnd;
  m_reference.init(length, vStart, vEnd, l.vel, l.acc, l.dec);
  if (m_constraintsInUse != nullptr) {
    m_constraintsInUse->init(pose, cfgZones, &m_cmdLimits, factor, &m_reference);
  }
  if (m_refinementInUse != nullptr) {
    m_refinementInUse->init(cfgZones);
  }
  m_cfgZones = cfgZones;
  m_cfgAdd = cfgAdd;
  m_cycleTime = cycleTime;
}

bool RawIpoIVAJ::prepareInitialZone(double totalWay) {
  m_pending.clear();
  ZoneData record;
  record.zone = 0;
  if (m_constraintsInUse == nullptr || !m_constraintsInUse->calculate(0.0, record.start) ||
      !m_constraintsInUse->calculate(totalWay, record.end)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                        "RawIpoIVAJ: No initial path constraints could be calculated for the current command [0.0 m, "
                        "%0.5f m]!",
                        totalWay);
    return false;
  }
  m_pending.push_back(record);
  return true;
}

bool RawIpoIVAJ::createZones() {
  if (m_manager == nullptr || m_manager->getFirstZoneOfCmd() == nullptr || m_refinementInUse == nullptr) {
    return false;
  }
  if (!prepareInitialZone(m_reference.getTotalWay()) || !refineZones()) {
    return false;
  }
  m_cluster.mergeZones(m_manager);
  m_manager->getLastZoneOfCmd()->phaseEndCond.velEndLimit = m_vEnd;
  const bool sameCfg = m_cfgAdd == m_cfgZones;
  if (!sameCfg && !calculateAdditionalLimits(m_cfgAdd)) {
    return false;
  }
  std::uint64_t count = 0;
  for (ipo::Zone* z = m_manager->getZoneOfCmd(0); z != nullptr; z = m_manager->getZoneOfCmd(++count)) {
    ipo::ZoneEffLimits& e = z->limits;
    DynamicLimitsHelper::getMeaningfulLimits(e.jrkAccMax, e.jrkDecMax, e.accMax, e.decMax, e.velMax, m_cycleTime, 0.01);
    double jrkAcc = e.jrkAccMax;
    double acc = e.accMax;
    DynamicLimitsHelper::getMeaningfulLimits(jrkAcc, e.jrkDecCfg, acc, e.decCfg, e.velMax, m_cycleTime, 0.01);
    if (sameCfg) {
      e.decRedu = e.decCfg;
      e.jrkDecRedu = e.jrkDecCfg;
    } else {
      jrkAcc = e.jrkAccMax;
      acc = e.accMax;
      DynamicLimitsHelper::getMeaningfulLimits(jrkAcc, e.jrkDecRedu, acc, e.decRedu, e.velMax, m_cycleTime, 0.01);
    }
  }
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, TRACE_FILE, __func__, __LINE__, "RawIpoIVAJ created %u zones",
                      static_cast<unsigned>(count));
  return true;
}

bool RawIpoIVAJ::refineZones() {
  while (!m_pending.empty()) {
    ZoneData& record = m_pending.back();
    ipo::Zone* zone = m_manager->getZoneOfCmd(record.zone);
    if (zone == nullptr) {
      return false;
    }
    double x = 0.0;
    const int r = m_refinementInUse->findWaySplit(zone->limits.wayStart, zone->limits.wayEnd, record, x);
    if (r == 0) {
      const ZoneLimits& s = record.start.limits;
      const ZoneLimits& e = record.end.limits;
      ipo::ZoneEffLimits& z = zone->limits;
      z.velMax = std::min(s.vel, e.vel);
      z.accMax = std::min(s.acc, e.acc);
      z.decMax = std::min(s.dec, e.dec);
      z.jrkAccMax = std::min(s.jrkAcc, e.jrkAcc);
      z.jrkDecMax = std::min(s.jrkDec, e.jrkDec);
      // Where no axis moves the bound is infinite; the meaningful limits of
      // the cycle time make it finite once the zones are merged.
      z.decCfg = z.decRedu = std::min(s.add[0], e.add[0]);
      z.jrkDecCfg = z.jrkDecRedu = std::min(s.add[2], e.add[2]);
      m_pending.pop_back();
    } else if (r == 1) {
      if (!splitZone(*zone, record, x)) {
        DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                            "RawIpoIVAJ: A zone [%0.5f m, %0.5f m] of the command could not be splited as expected "
                            "at %0.5f m.",
                            zone->limits.wayStart, zone->limits.wayEnd, x);
        return false;
      }
    } else {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "RawIpoIVAJ: An unexpected error occurred while determining the split point at zone "
                          "[%0.5f m, %0.5f m].",
                          zone->limits.wayStart, zone->limits.wayEnd);
      return false;
    }
  }
  return true;
}

bool RawIpoIVAJ::splitZone(ipo::Zone& zone, ZoneData& record, double x) {
  const double start = zone.limits.wayStart;
  const double end = zone.limits.wayEnd;
  ipo::Zone* first = m_manager->splitZone(x, &zone);
  if (first == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                        "RawIpoIVAJ: The zone manager of the command could not split a zone [%0.5f m, %0.5f m] at "
                        "%0.5f m.",
                        start, end, x);
    return false;
  }
  ZoneData left;
  if (!m_constraintsInUse->calculate(x, left.end)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                        "RawIpoIVAJ: No path constraints could be calculated for zone [%0.5f m, %0.5f m] at the split "
                        "point %0.5f m.",
                        first->limits.wayStart, first->limits.wayEnd, x);
    return false;
  }
  left.zone = record.zone;
  left.start = record.start;
  record.start = left.end;
  for (ZoneData& d : m_pending) {
    ++d.zone;
  }
  m_pending.push_back(left);
  return true;
}

bool RawIpoIVAJ::calculateAdditionalLimits(const KinAxsCfgRecord* cfg) {
  m_constraintsInUse->setAxisConfig(cfg);
  SinglePointData s;
  SinglePointData e;
  std::uint64_t i = 0;
  for (ipo::Zone* z = m_manager->getZoneOfCmd(0); z != nullptr; z = m_manager->getZoneOfCmd(++i)) {
    if (!m_constraintsInUse->calculate(z->limits.wayStart, s) || !m_constraintsInUse->calculate(z->limits.wayEnd, e)) {
      m_constraintsInUse->setAxisConfig(m_cfgZones);
      return false;
    }
    z->limits.decCfg = std::min({s.limits.add[0], e.limits.add[0], ACC_CAP});
    z->limits.jrkDecCfg = std::min({s.limits.add[2], e.limits.add[2], JRK_CAP});
  }
  m_constraintsInUse->setAxisConfig(m_cfgZones);
  return true;
}

}  // namespace motion::core::job
