/*
 * Decides in each cycle whether a master or slave axis has reached an event's trigger value. The
 * base class holds the descriptor, modulo settings and lock flag and does not fire itself; the
 * derived classes test absolute positions or distances summed since reset. reset has to run before
 * the first process call, because process compares against the position or distance stored by the
 * call before it. createSegmentEvent picks the class from the trigger number.
 */
#include "motion/flexprofile/segment_event.h"

#include <cmath>

#include "object_makers.h"

namespace motion::flexprofile {

// The descriptor is copied, so the caller may discard its own; getDescriptor then hands out a
// pointer to this copy.
FML_Result SegmentEvent::init(FML_EventDescriptor* descriptor) {
  if (descriptor == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  m_eventDesc = *descriptor;
  return K_FML_S_OK;
}

FML_Result SegmentEvent::getDescriptor(FML_EventDescriptor** out) {
  *out = &m_eventDesc;
  return K_FML_S_OK;
}

FML_Result SegmentEvent::reset(const double*, const double*, const double*) { return K_FML_S_OK; }

FML_Result SegmentEvent::process(bool& triggered, const double*, const double*, const double*, const double*) {
  triggered = false;
  return K_FML_S_OK;
}

// 1.0 stands for the whole step; SegmentEvtRelMaster answers with the computed fraction instead.
FML_Result SegmentEvent::getDetails(double* out) {
  if (out == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  *out = 1.0;
  return K_FML_S_OK;
}

FML_Result SegmentEvent::setMasterModulo(unsigned master, double value) {
  // Masters are numbered 0 and 1, and the number is used directly as an array index.
  if (master > 1) {
    return K_FML_E_INVALIDARG;
  }
  m_masterModulo[master] = value;
  return K_FML_S_OK;
}

FML_Result SegmentEvent::setMasterModuloMode(unsigned master, bool on) {
  if (master > 1) {
    return K_FML_E_INVALIDARG;
  }
  m_masterModuloMode[master] = on;
  return K_FML_S_OK;
}

FML_Result SegmentEvent::setSlaveModulo(double value) {
  m_slaveModulo = value;
  return K_FML_S_OK;
}

FML_Result SegmentEvent::setSlaveModuloMode(bool on) {
  m_slaveModuloMode = on;
  return K_FML_S_OK;
}

unsigned SegmentEvent::getSegNr() { return m_eventDesc.uSegment; }

FML_Result SegmentEvent::lock() {
  m_locked = true;
  return K_FML_S_OK;
}

FML_Result SegmentEvent::unlock() {
  m_locked = false;
  return K_FML_S_OK;
}

FML_Result SegmentEvent::isLocked(bool* out) {
  *out = m_locked;
  return K_FML_S_OK;
}

namespace {

// Passage test of an absolute position from q to p across a modulo wrap.
bool passed(double p, double q, double t, bool moduloMode, double modulo) {
  // A jump of more than half the modulo counts as a wrap, and the smaller values are lifted by one
  // modulo. From q = 355 to p = 5 with modulo 360 and t = 2, t becomes 362 and shifted 365, so 355
  // < 362 <= 365 fires. The start q is excluded and the end included, so landing on t fires once
  // and standing still does not.
  double shifted = p;
  if (moduloMode && std::fabs(p - q) > modulo / 2.0) {
    if (modulo / 2.0 > t) {
      t += modulo;
    }
    if (p > q) {
      q += modulo;
    } else {
      shifted = p + modulo;
    }
  }
  return (q < t && t <= shifted) || (shifted <= t && t < q);
}

}  // namespace

FML_Result SegmentEvtAbsMaster::reset(const double* masterPos, const double*, const double*) {
  m_lastPos = masterPos[master()];
  return K_FML_S_OK;
}

FML_Result SegmentEvtAbsMaster::process(bool& triggered, const double* masterPos, const double*, const double*,
                                        const double*) {
  const unsigned m = master();
  const double p = masterPos[m];
  triggered = passed(p, m_lastPos, m_eventDesc.dValue, m_masterModuloMode[m], m_masterModulo[m]);
  // Stored after the test, so the next call continues exactly where this one ended.
  m_lastPos = p;
  return K_FML_S_OK;
}

FML_Result SegmentEvtAbsSlave::reset(const double*, const double*, const double* slavePos) {
  m_lastPos = slavePos[0];
  return K_FML_S_OK;
}

FML_Result SegmentEvtAbsSlave::process(bool& triggered, const double*, const double*, const double* slavePos,
                                       const double*) {
  const double p = slavePos[0];
  triggered = passed(p, m_lastPos, m_eventDesc.dValue, m_slaveModuloMode, m_slaveModulo);
  m_lastPos = p;
  return K_FML_S_OK;
}

FML_Result SegmentEvtRelMaster::reset(const double*, const double*, const double*) {
  m_distance = 0.0;
  m_fraction = 1.0;
  return K_FML_S_OK;
}

// Sums the master's movement and compares it with the trigger distance, whose sign gives the
// direction. With 99 covered, a delta of 4 and a trigger at 100, the event fires with fraction
// (100 - 99) / 4 = 0.25.
FML_Result SegmentEvtRelMaster::process(bool& triggered, const double*, const double* masterDelta, const double*,
                                        const double*) {
  const double a = m_distance;
  const double next = a + masterDelta[master()];
  const double t = m_eventDesc.dValue;
  const double moved = next - a;
  triggered = false;
  if (std::isnan(t)) {
    // No trigger point: neither side of zero nor zero itself.
  } else if (t > 0.0) {
    // The check for movement also keeps the division below from dividing by zero.
    if (t < next && moved != 0.0) {
      triggered = true;
      m_fraction = (t - a) / moved;
    }
  } else if (t < 0.0) {
    if (moved != 0.0 && t > next) {
      triggered = true;
      m_fraction = std::fabs(t - a) / std::fabs(moved);
    }
  } else if (t == 0.0) {
    // A distance of zero is reached at once, even without movement, at the very start of the
    // cycle.
    triggered = true;
    m_fraction = 0.0;
  }
  m_distance = next;
  return K_FML_S_OK;
}

FML_Result SegmentEvtRelMaster::getDetails(double* out) {
  if (out == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  *out = m_fraction;
  return K_FML_S_OK;
}

FML_Result SegmentEvtRelSlave::reset(const double*, const double*, const double*) {
  m_distance = 0.0;
  return K_FML_S_OK;
}

FML_Result SegmentEvtRelSlave::process(bool& triggered, const double*, const double*, const double*,
                                       const double* slaveDelta) {
  m_distance += slaveDelta[0];
  const double t = m_eventDesc.dValue;
  // The comparison is strict, so reaching t exactly does not fire yet; t = 0 fires on every call.
  triggered = (t > 0.0 && m_distance > t) || (t < 0.0 && m_distance < t) || t == 0.0;
  return K_FML_S_OK;
}

// The caller owns the result. Trigger 0 yields the base class, which does not fire, and numbers
// above 4 yield nullptr.
SegmentEvent* createSegmentEvent(uint32_t trigger) {
  switch (trigger) {
    case 0:
      return new SegmentEvent();
    case 1:
      return new SegmentEvtAbsSlave();
    case 2:
      return new SegmentEvtRelSlave();
    case 3:
      return new SegmentEvtAbsMaster();
    case 4:
      return new SegmentEvtRelMaster();
    default:
      return nullptr;
  }
}

}  // namespace motion::flexprofile
