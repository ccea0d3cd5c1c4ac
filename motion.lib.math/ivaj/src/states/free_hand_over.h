// Free state: the check of an end state handed on to the next zone.

#pragma once

#include <algorithm>
#include <cmath>

#include "motion/core/ipo/state_ivaj_free.h"

namespace motion::core::ipo {

// How far above its limit trajectory's start a state handed on at the zone
// start may lie and still be put on it (well within what the limit state
// itself accepts).
inline constexpr double kOnLimitStartVelTol = 1e-7;  // m/s
inline constexpr double kOnLimitStartAccTol = 1e-6;  // m/s^2

// An end state on the zone end above that zone's upper end curve by more
// than 1e-4 of it, within the decelerations the curve spans.
inline bool endsAboveUpperCurve(const PhaseEndIpoData& up, double vE, double aE) noexcept {
  if (aE > up.front().acc || aE < up.back().acc) return false;
  double vUp = 0.0;
  return MathVAJTrajectory::checkPhaseEndCondUpperBound(up, aE, vUp) && vE > vUp * (1.0 + 1e-4);
}

// A state handed on at a zone end onto a next zone whose limit trajectory
// is one phase of rising jerk over the whole zone: braked as hard and as
// early as that zone allows (the deceleration built at its jerk, held at
// its limit, let go to the trajectory's end deceleration just at the zone
// end), it still arrives faster than the trajectory ends.
[[gnu::visibility("hidden")]]
inline bool brakedStillAboveNextTrajectoryEnd(double vel, double acc, const ZoneEffLimits& next,
                                              const TrajectoryData& lt) noexcept {
  const double j = next.jrkDecMax, dMax = next.decMax, aE = lt.accEnd, way = lt.dWay;
  if (lt.type != PHASE_JRK_POS || !(j > 0.0) || !(dMax > 0.0) || !(way > 0.0) || !(vel > 0.0) ||
      std::fabs(lt.wayStart - next.wayStart) > STD_IPO_EPS || std::fabs(lt.wayEnd - next.wayEnd) > STD_IPO_EPS ||
      !(aE < 0.0) || aE < -dMax - STD_IPO_EPS || acc < -dMax - STD_IPO_EPS) {
    return false;
  }
  // Way and end velocity down to the peak p, held there for h, up to aE;
  // false where the axis comes to rest on the way.
  const auto run = [&](double p, double h, double& s, double& v) {
    double s1 = 0.0, v1 = 0.0, a1 = 0.0, s3 = 0.0, a3 = 0.0;
    MathVAJTrajectory::calcPhaseByTime((acc - p) / j, -j, vel, acc, s1, v1, a1);
    const double v2 = v1 + p * h;
    MathVAJTrajectory::calcPhaseByTime((aE - p) / j, j, v2, p, s3, v, a3);
    s = s1 + v1 * h + 0.5 * p * h * h + s3;
    return v1 > 0.0 && v2 > 0.0 && v > 0.0;
  };
  const double pTop = std::min(acc, aE), pLow = -dMax;
  double s = 0.0, v = 0.0;
  if (!run(pTop, 0.0, s, v) || s > way) return false;
  // Where the deepest peak brings the axis to rest on the way, the peak
  // that just reaches the zone end lies between: a peak that rests is too
  // deep, like one that runs past the zone end.
  const bool restsAtDeepest = !run(pLow, 0.0, s, v);
  double lo = 0.0, hi = 0.0;
  const bool hold = !restsAtDeepest && s < way;
  if (hold) {
    hi = 2.0 * (vel + acc * acc / j) / dMax;  // the axis rests before
  } else {
    lo = pLow;
    hi = pTop;
  }
  for (int k = 0; k < 100 && hi - lo > STD_IPO_EPS * 1e-3; ++k) {
    const double m = 0.5 * (lo + hi);
    const bool moves = hold ? run(pLow, m, s, v) : run(m, 0.0, s, v);
    if (!moves) {
      if (restsAtDeepest) {
        lo = m;
        continue;
      }
      if (!hold) return false;
      hi = m;
      continue;
    }
    // The way grows with a deeper peak and a longer hold.
    if (hold ? s < way : s > way) {
      lo = m;
    } else {
      hi = m;
    }
  }
  if (!(hold ? run(pLow, lo, s, v) : run(hi, 0.0, s, v))) return false;
  // Clearly faster only: a state that ends on the trajectory's end within
  // rounding is one the next zone still takes.
  return v > lt.velEnd * (1.0 + 1e-6) + STD_IPO_EPS;
}

// A state handed on at a zone end that lies above the next zone's limit
// trajectory of constant full deceleration by the time the fastest build
// of deceleration at that zone's deceleration jerk reaches it: no motion
// within that zone's limits gets below it again.
[[gnu::visibility("hidden")]] inline bool aboveNextFullDecTrajectory(double vel, double acc, const ZoneEffLimits& next,
                                       const TrajectoryData* lt) noexcept {
  if (lt == nullptr || !(lt->accStart < 0.0) || !(next.jrkDecMax > 0.0)) return false;
  // A trajectory that lets a deceleration short of the full one go at a
  // positive jerk: a state handed on faster and with no more deceleration
  // is one the next zone takes for a state above it and brakes.
  if (lt->type == PHASE_JRK_POS && lt->accStart > -next.decMax + STD_IPO_EPS) {
    return (acc >= lt->accStart - STD_IPO_EPS && vel > lt->velStart + STD_IPO_EPS) ||
           brakedStillAboveNextTrajectoryEnd(vel, acc, next, *lt);
  }
  if (lt->accStart > -next.decMax + STD_IPO_EPS) return false;
  // A trajectory that starts at full deceleration and lets it go at a
  // positive jerk (a zone's last stop) has no deceleration left to get
  // below it either: a state handed on there at full deceleration and a
  // faster velocity stays above it; so does one faster with less
  // deceleration that no braking within that zone brings below its end.
  if (lt->type == PHASE_JRK_POS) {
    return vel > lt->velStart + STD_IPO_EPS &&
           (acc <= lt->accStart + STD_IPO_EPS || brakedStillAboveNextTrajectoryEnd(vel, acc, next, *lt));
  }
  if ((lt->type & PHASE_KIND_MASK) != PHASE_ACC_CONST) return false;
  if (acc <= lt->accStart) return vel > lt->velStart + STD_IPO_EPS;
  double s = 0.0, v = 0.0, a = 0.0;
  MathVAJTrajectory::calcPhaseByTime((acc - lt->accStart) / next.jrkDecMax, -next.jrkDecMax, vel, acc, s, v, a);
  if (!(s <= lt->dWay)) return false;
  const double v2 = lt->velStart * lt->velStart + 2.0 * lt->accStart * s;
  return v > std::sqrt(std::max(v2, 0.0)) + STD_IPO_EPS;
}

// A state handed on at a zone end onto a next zone whose limit trajectory
// builds its deceleration at that zone's full deceleration jerk from the
// start: with no more deceleration than that start and faster than it by
// more than the free state joins a trajectory with (1e-7 m/s), no motion in
// that zone gets below the trajectory again.
inline bool aboveNextDecBuildingTrajectory(double vel, double acc, const ZoneEffLimits& next,
                                           const TrajectoryData* lt) noexcept {
  if (lt == nullptr || lt->type != PHASE_JRK_CONST || !(next.jrkDecMax > 0.0) ||
      lt->param > -next.jrkDecMax + STD_IPO_EPS || std::fabs(lt->wayStart - next.wayStart) > STD_IPO_EPS) {
    return false;
  }
  return acc >= lt->accStart - STD_IPO_EPS && vel > lt->velStart + 1e-7;
}

// A state handed on a little slower than the start of a next zone's limit
// trajectory that starts at full deceleration and lets it go, but with less
// deceleration than that start: being slower does not make it one the next
// zone takes where even its hardest braking ends above the trajectory's end.
inline bool slowerWithLessDecStillAboveNextTrajectoryEnd(double vel, double acc, const ZoneEffLimits& next,
                                                         const TrajectoryData* lt) noexcept {
  if (lt == nullptr || lt->type != PHASE_JRK_POS || lt->accStart > -next.decMax + STD_IPO_EPS ||
      vel > lt->velStart + STD_IPO_EPS || !(acc > lt->accStart + STD_IPO_EPS)) {
    return false;
  }
  return brakedStillAboveNextTrajectoryEnd(vel, acc, next, *lt);
}

// A state handed on with less deceleration than a next zone's limit
// trajectory of constant full deceleration over the whole zone, where that
// zone's deceleration jerk cannot build the full deceleration within the
// zone: built at once, it still ends above the zone's end curve and above
// the limit trajectory of the zone after, which then finds no way back.
[[gnu::visibility("hidden")]]
inline bool decBuiltAtOnceAboveNextFullDecEndCurve(double vel, double acc, const ZoneEffLimits& next,
                                                   const TrajectoryData* lt, const PhaseEndCond* pec,
                                                   const ZoneEffLimits* after,
                                                   const TrajectoryData* afterLt) noexcept {
  const double j = next.jrkDecMax, way = next.wayEnd - next.wayStart;
  if (lt == nullptr || pec == nullptr || (lt->type & PHASE_KIND_MASK) != PHASE_ACC_CONST || !(j > 0.0) ||
      !(way > 0.0) || !(vel > 0.0) || lt->accStart > -next.decMax + STD_IPO_EPS ||
      !(acc > lt->accStart + STD_IPO_EPS) || std::fabs(lt->wayStart - next.wayStart) > STD_IPO_EPS ||
      std::fabs(lt->wayEnd - next.wayEnd) > STD_IPO_EPS || pec->upperIpoData.size() < 2) {
    return false;
  }
  double s = 0.0, v = 0.0, a = 0.0;
  MathVAJTrajectory::calcPhaseByTime((acc - lt->accStart) / j, -j, vel, acc, s, v, a);
  if (!(s > way) || !(v > 0.0)) return false;
  double aE = 0.0, vE = 0.0, t = 0.0;
  if (ipoFailed(MathVAJTrajectory::calcJrkPhaseByWay(way, -j, acc, vel, aE, vE, t))) return false;
  if (!(vE > 0.0) || !endsAboveUpperCurve(pec->upperIpoData, vE, aE)) return false;
  return after != nullptr && (aboveNextFullDecTrajectory(vE, aE, *after, afterLt) ||
                              slowerWithLessDecStillAboveNextTrajectoryEnd(vE, aE, *after, afterLt));
}

// A state handed on at a zone end, no longer accelerating, onto a next zone
// whose limit trajectory comes to rest on that zone's end: even the
// shortest stop within that zone's deceleration and jerk (the deceleration
// built at once, then let go) runs past the zone end. A state that letting
// go at once already stops short is not judged here; nor is a trajectory
// that ends above rest (the zone after still brakes from a state a little
// too fast, and refusing there moved commands that kept every limit).
[[gnu::visibility("hidden")]]
inline bool dipToNextTrajectoryEndPastZoneEnd(double vel, double acc, const ZoneEffLimits& next,
                                              const TrajectoryData* lt) noexcept {
  const double way = next.wayEnd - next.wayStart, j = next.jrkDecMax, dMax = next.decMax;
  if (lt == nullptr || lt->velEnd < 0.0 || lt->velEnd > STD_IPO_EPS || std::fabs(lt->accEnd) > STD_IPO_EPS ||
      std::fabs(lt->wayEnd - next.wayEnd) > STD_IPO_EPS || !(way > 0.0) || !(vel > 0.0) || acc > 0.0 ||
      !(j > 0.0) || !(dMax > 0.0) || -acc > dMax + STD_IPO_EPS) {
    return false;
  }
  const double a0 = -acc, dv = vel - lt->velEnd;
  if (!(dv > 0.0)) return false;
  // Without a hold the peak p takes dv = (2 p^2 - a0^2) / (2 j).
  double p = std::sqrt((2.0 * j * dv + a0 * a0) / 2.0), hold = 0.0;
  if (p > dMax) {
    p = dMax;
    hold = (dv - (2.0 * dMax * dMax - a0 * a0) / (2.0 * j)) / dMax;
  }
  if (p < a0 || !(hold >= 0.0)) return false;
  double s1 = 0.0, v1 = 0.0, a1 = 0.0, s3 = 0.0, v3 = 0.0, a3 = 0.0;
  MathVAJTrajectory::calcPhaseByTime((p - a0) / j, -j, vel, acc, s1, v1, a1);
  MathVAJTrajectory::calcPhaseByTime(p / j, j, v1 - p * hold, -p, s3, v3, a3);
  const double s = s1 + (v1 - 0.5 * p * hold) * hold + s3;
  return s > way + STD_IPO_EPS;
}

// The same dip judged over a split zone's next segment and the segment
// after it (both of the same zone's limits), where the trajectory of the
// segment after comes to rest on its end.
inline bool dipThroughSegmentAfterPastItsEnd(double vel, double acc, const ZoneEffLimits& next,
                                             const ZoneEffLimits* after, const TrajectoryData* afterLt) noexcept {
  if (after == nullptr || std::fabs(after->wayStart - next.wayEnd) > STD_IPO_EPS ||
      after->jrkDecMax != next.jrkDecMax || after->decMax != next.decMax) {
    return false;
  }
  ZoneEffLimits both = *after;
  both.wayStart = next.wayStart;
  return dipToNextTrajectoryEndPastZoneEnd(vel, acc, both, afterLt);
}

// The end over a zone's way of a deceleration built at once at the jerk j
// and held at dMax: false where it comes to rest before.
inline bool decBuiltAtOnceEnd(double vel, double acc, double way, double j, double dMax, double& vE,
                              double& aE) noexcept {
  double s1 = 0.0, v1 = 0.0, a1 = 0.0, t = 0.0;
  MathVAJTrajectory::calcPhaseByTime((dMax + acc) / j, -j, vel, acc, s1, v1, a1);
  if (s1 >= way) return !ipoFailed(MathVAJTrajectory::calcJrkPhaseByWay(way, -j, acc, vel, aE, vE, t));
  const double v2sq = v1 * v1 - 2.0 * dMax * (way - s1);
  if (!(v1 > 0.0) || !(v2sq > 0.0)) return false;
  vE = std::sqrt(v2sq);
  aE = -dMax;
  return true;
}

// A state handed on at a zone end faster than the next zone's limit
// trajectory starts: that zone's free state takes it for an emergency at
// once and brakes with its raised jerk, however much way it has left. tol
// is how far above the start that state still puts it on the trajectory.
inline bool fasterThanNextTrajectoryStart(double vel, const ZoneEffLimits& next, const TrajectoryData* lt,
                                          double tol) noexcept {
  return lt != nullptr && std::fabs(lt->wayStart - next.wayStart) <= STD_IPO_EPS && vel - lt->velStart > tol;
}

// The least velocity and the most deceleration with which any motion from
// a decelerating state reaches a zone's end: the deceleration built at once
// at the zone's jerk and held at its limit. False where that motion comes to
// rest within the zone (not judged) or the state accelerates.
inline bool decBuiltAtOnceThrough(const ZoneEffLimits& z, double& vel, double& acc) noexcept {
  const double way = z.wayEnd - z.wayStart, j = z.jrkDecMax, dMax = z.decMax;
  if (!(way > 0.0) || !(vel > 0.0) || acc > 0.0 || !(j > 0.0) || !(dMax > 0.0) || -acc > dMax + STD_IPO_EPS) {
    return false;
  }
  double vE = 0.0, aE = 0.0;
  if (!decBuiltAtOnceEnd(vel, acc, way, j, dMax, vE, aE) || !(vE > 0.0)) return false;
  vel = vE;
  acc = aE;
  return true;
}

// A state on a zone's end that zone's free state cannot take on: above the
// end curve by more than the approaches' 1 % allowance, or, where the zone
// after follows on, faster than that zone's trajectory starts or above its
// deceleration-building trajectory.
inline bool refusedOnZoneEnd(double vel, double acc, const PhaseEndCond* pec, const ZoneEffLimits& z,
                             const ZoneEffLimits* after, const TrajectoryData* afterLt) noexcept {
  if (pec != nullptr && pec->upperIpoData.size() >= 2) {
    const PhaseEndIpoData& up = pec->upperIpoData;
    double vUp = 0.0;
    if (acc <= up.front().acc && acc >= up.back().acc && MathVAJTrajectory::checkPhaseEndCondUpperBound(up, acc, vUp) &&
        vel > 1.01 * vUp * (1.0 + 1e-9)) {
      return true;
    }
  }
  if (after == nullptr || std::fabs(after->wayStart - z.wayEnd) > STD_IPO_EPS) return false;
  return fasterThanNextTrajectoryStart(vel, *after, afterLt, 1e-7) ||
         aboveNextDecBuildingTrajectory(vel, acc, *after, afterLt);
}

// A decelerating state handed on at a zone end: true where even the
// deceleration built at once through the next zone, and again through the
// zone after, hands either of them a state it cannot take on, so no motion
// from it keeps the limits there (each zone's free state brakes). A motion
// that comes to rest on the way is not judged.
inline bool decBuiltAtOnceRefusedAhead(double vel, double acc, const ZoneEffLimits& next, const PhaseEndCond* nextPec,
                                       const ZoneEffLimits* after, const TrajectoryData* afterLt,
                                       const PhaseEndCond* afterPec, const ZoneEffLimits* third,
                                       const TrajectoryData* thirdLt) noexcept {
  if (!decBuiltAtOnceThrough(next, vel, acc)) return false;
  if (refusedOnZoneEnd(vel, acc, nextPec, next, after, afterLt)) return true;
  if (after == nullptr || std::fabs(after->wayStart - next.wayEnd) > STD_IPO_EPS ||
      !decBuiltAtOnceThrough(*after, vel, acc)) {
    return false;
  }
  return refusedOnZoneEnd(vel, acc, afterPec, *after, third, thirdLt);
}

}  // namespace motion::core::ipo
