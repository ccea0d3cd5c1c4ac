// Jerk-limited point-to-point interpolator.
#include "motion/core/ipo/ipo_vaj.h"

#include <cmath>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

// The entries point to this object's own segments and do not own them. prepare() clears the list
// and adds at most three entries again, so the reserved room keeps references to entries valid
// while more are appended.
IpoVAJ::IpoVAJ() {
  m_segmList.reserve(3);
  m_segmList.push_back(SegmData{&m_accAdjust});
  m_segmList.push_back(SegmData{&m_segm1});
  m_segmList.push_back(SegmData{&m_segm2});
}

// Links a segment to the one before it by evaluating prev at its end time and taking the result as
// start state. The previous segment must therefore be prepared already. Without prev, the segment
// starts at time and position 0 with the commanded start values.
void IpoVAJ::copyDataToSegm(SegmData& e, SegmData* prev) {
  if (prev != nullptr) {
    double p = 0, v = 0, a = 0, j = 0;
    prev->segment->execute(prev->segment->getTotalTime(), &p, &v, &a, &j);
    e.startTime = prev->startTime + prev->segment->getTotalTime();
    e.startPosition = prev->startPosition + prev->direction * p;
    e.startVelocity = v;
    e.startAcceleration = a;
  } else {
    e.startTime = 0.0;
    e.startPosition = 0.0;
    e.startVelocity = m_startVelocity;
    e.startAcceleration = m_startAcceleration;
  }
  IIpo* s = e.segment;
  s->setStartVelocity(e.startVelocity);
  s->setStartAcceleration(e.startAcceleration);
  // The remaining way is expressed in the segment's own direction, so e.direction must be set
  // before the call. With the target at 3 and a start at 4, direction -1 gives a distance of 1.
  s->setTargetIpoDistance((m_targetIpoDistance - e.startPosition) * e.direction);
  s->setActCmdVelocity(m_actCmdVelocity);
  s->setCmdMaxVelocity(m_cmdMaxVelocity);
  s->setCmdMaxAcceleration(m_cmdMaxAcceleration);
  s->setCmdMaxDeceleration(m_cmdMaxDeceleration);
  s->setCmdMaxJerkAcc(m_cmdMaxJerkAcc);
  s->setCmdMaxJerkDec(m_cmdMaxJerkDec);
  s->setEndVelocity(m_endVelocity);
  s->setEndAcceleration(m_endAcceleration);
  s->activateRecalculation();
}

// In a segment that runs backwards, a positive acceleration is a negative one for the axis, so the
// limits trade places. This has to follow copyDataToSegm(), which writes them unswapped.
void IpoVAJ::exchangeLimits(Ipo& s) const {
  s.setCmdMaxAcceleration(m_cmdMaxDeceleration);
  s.setCmdMaxDeceleration(m_cmdMaxAcceleration);
  s.setCmdMaxJerkAcc(m_cmdMaxJerkDec);
  s.setCmdMaxJerkDec(m_cmdMaxJerkAcc);
}

// Builds the list in order of time: an optional ramp for an excessive start acceleration, the
// first segment and, if needed, a second one.
MotionResult IpoVAJ::prepare() {
  m_segmList.clear();
  m_totalWay = 0.0;
  m_totalTime = 0.0;
  if (std::signbit(m_targetIpoDistance)) {
    MATH_TRACE_MSG("\nNegative target ipo distance is not allowed. Value: %f", m_targetIpoDistance);
    return IPO_E_INVALID;
  }
  MotionResult r = checkForDecSegment();
  if (ipoFailed(r)) {
    return r;
  }
  bool needsSecond = false;
  r = addFirstIpoSegment(needsSecond);
  if (ipoFailed(r)) {
    return r;
  }
  // IPO_OK from the first step asks for a second segment, while IPO_END_REACHED means that one was
  // enough.
  if (r == IPO_OK) {
    r = addSecondIpoSegment(needsSecond);
    if (ipoFailed(r)) {
      return r;
    }
  }
  updateGlobalData();
  return IPO_OK;
}

MotionResult IpoVAJ::checkForDecSegment() {
  SegmData e{&m_accAdjust};
  copyDataToSegm(e, nullptr);
  const MotionResult r = m_accAdjust.prepare();
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("Preparation of deceleration segment failed! Result: 0x0%x", r);
    return r;
  }
  // A ramp of practically no length is left out, and the first segment then starts directly from
  // the commanded values.
  if (m_accAdjust.getTotalTime() > 1e-10) {
    m_segmList.push_back(e);
  }
  return r;
}

// Decides whether one segment can reach the target. If so, it is prepared for the whole remaining
// way; if not, it covers only the minimum distance and addSecondIpoSegment() does the rest.
MotionResult IpoVAJ::addFirstIpoSegment(bool& flag) {
  SegmData e{&m_segm1};
  copyDataToSegm(e, m_segmList.empty() ? nullptr : &m_segmList.back());
  double dmin = 0.0, sign = 1.0;
  MotionResult r = m_segm1.getMinDistance(e.startVelocity, m_endVelocity, e.startAcceleration, m_endAcceleration, dmin,
                                          sign);
  if (ipoFailed(r)) {
    return r;
  }
  e.direction = sign;
  m_segmList.push_back(e);
  SegmData& entry = m_segmList.back();
  const double rest = m_targetIpoDistance - entry.startPosition;
  const double v = entry.startVelocity;
  const double a = entry.startAcceleration;
  // flag: the second segment runs back against the first; two: a second
  // segment is needed at all.
  bool two = false;
  // Too little way is left to reach the end state, so the axis overshoots and returns: with 3 left
  // and a minimum of 4, the second segment runs back.
  if (rest < dmin - 1e-12) {
    flag = true;
    two = true;
  } else if (v < 0.0) {
    flag = a > 0.0 && entry.direction == -1.0;
    two = flag;
  } else {
    flag = false;
    if (a < 0.0) {
      const double vc = m_segm1.getActCmdVelocity();
      two = true;
      // Starting above the commanded velocity while already braking, one segment is enough if the
      // way down to that velocity and on to standstill fits into the rest and both parts run the
      // same way.
      if (v > vc) {
        double d1 = 0, s1 = 1, d2 = 0, s2 = 1;
        m_segm1.getMinDistance(v, vc, a, 0.0, d1, s1);
        m_segm1.getMinDistance(vc, 0.0, 0.0, 0.0, d2, s2);
        if (rest > d1 + d2 - 1e-12 && s1 == s2) {
          two = false;
        }
      }
    }
  }
  if (!two) {
    entry.direction = 1.0;
    r = m_segm1.prepare();
    return ipoFailed(r) ? r : IPO_END_REACHED;
  }
  if (std::fabs(m_endVelocity) > 1e-6 || std::fabs(m_endAcceleration) > 1e-5) {
    MATH_TRACE_ERR("2 ipo segements are needed, but endVel and endAcc are not 0.0; velEnd %f; accEnd %f", m_endVelocity,
                   m_endAcceleration);
    return IPO_E_TWO_SEGM_END;
  }
  // The first segment now ends after the minimum distance. Its start values are turned into its
  // own direction, while the entry keeps the unturned ones, which addSecondIpoSegment() checks
  // later.
  m_segm1.setTargetIpoDistance(dmin);
  m_segm1.setStartVelocity(entry.direction * v);
  m_segm1.setStartAcceleration(entry.direction * a);
  if (entry.direction == -1.0) {
    exchangeLimits(m_segm1);
  }
  m_segm1.activateRecalculation();
  r = m_segm1.prepare();
  return ipoFailed(r) ? r : IPO_OK;
}

MotionResult IpoVAJ::addSecondIpoSegment(bool flag) {
  const SegmData& first = m_segmList.back();
  SegmData e{&m_segm2};
  e.direction = -first.direction;
  // If the first segment merely runs out a braking start without overshooting, the second
  // continues forwards instead of turning back.
  if (!flag && first.startAcceleration < 0.0 && first.startVelocity > 0.0) {
    e.direction = 1.0;
  }
  SegmData prev = first;
  copyDataToSegm(e, &prev);
  if (e.direction == -1.0) {
    exchangeLimits(m_segm2);
  }
  m_segmList.push_back(e);
  return m_segm2.prepare();
}

// Ways are added with their direction, so 4 forwards and 1 back give 3, while times simply add up.
void IpoVAJ::updateGlobalData() {
  m_totalWay = 0.0;
  m_totalTime = 0.0;
  for (const SegmData& e : m_segmList) {
    m_totalWay += e.direction * e.segment->getTotalWaySigned();
    m_totalTime += e.segment->getTotalTime();
  }
}

// A time on the boundary between two segments belongs to the earlier one. Times before the start
// go to the first entry and times after the end to the last, whose own execute() then handles
// them.
IpoVAJ::SegmData* IpoVAJ::getSegmentByTime(double t) {
  if (m_segmList.empty()) {
    return nullptr;
  }
  if (t <= 0.0) {
    return &m_segmList.front();
  }
  for (SegmData& e : m_segmList) {
    if (t <= e.startTime + e.segment->getTotalTime()) {
      return &e;
    }
  }
  return &m_segmList.back();
}

// Hands the segment its local time and turns the result back into axis direction, offset by the
// entry's start position. The outputs stay untouched if no segment exists or its execute() fails.
MotionResult IpoVAJ::execute(double t, double* pos, double* vel, double* acc, double* jrk) {
  const SegmData* e = getSegmentByTime(t);
  if (e == nullptr) {
    return IPO_E_INVALID;
  }
  double p = 0, v = 0, a = 0, j = 0;
  const MotionResult r = e->segment->execute(t - e->startTime, &p, &v, &a, &j);
  if (ipoFailed(r)) {
    return r;
  }
  *pos = e->startPosition + e->direction * p;
  *vel = e->direction * v;
  *acc = e->direction * a;
  *jrk = e->direction * j;
  return r;
}

}  // namespace motion::core::ipo
