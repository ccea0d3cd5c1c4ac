/*
 * Decides, cycle by cycle, whether an event attached to a step has occurred. The base class holds
 * what the kinds share: the descriptor, modulo settings and lock. Four subclasses cover slave or
 * master, each by position or by distance, and keep their own progress between cycles. An event is
 * given its descriptor with init, prepared with reset and then fed positions and deltas through
 * process.
 */
#pragma once
// Events of a profile step: each fires when the master or slave reaches a
// position, or has travelled a distance, inside its step. The profile locks
// an event after it acted, so it acts once per pass.
#include "motion/flexprofile/fml_types.h"

namespace motion::flexprofile {

class SegmentEvent {
public:
  SegmentEvent() = default;
  virtual ~SegmentEvent() = default;
  virtual FML_Result init(FML_EventDescriptor* descriptor);
  virtual FML_Result getDescriptor(FML_EventDescriptor** out);
  virtual FML_Result reset(const double* masterPos, const double* masterDelta, const double* slavePos);
  // Whether the event fired comes back in triggered, apart from the FML_Result. A successful call
  // therefore doesn't mean that the event fired.
  virtual FML_Result process(bool& triggered, const double* masterPos, const double* masterDelta,
                             const double* slavePos, const double* slaveDelta);
  virtual FML_Result getDetails(double* out);
  virtual FML_Result setMasterModulo(unsigned master, double value);
  virtual FML_Result setMasterModuloMode(unsigned master, bool on);
  virtual FML_Result setSlaveModulo(double value);
  virtual FML_Result setSlaveModuloMode(bool on);
  virtual unsigned getSegNr();
  virtual FML_Result lock();
  virtual FML_Result unlock();
  virtual FML_Result isLocked(bool* out);

protected:
  // The event's master (0 or 1; anything else reads master 0).
  unsigned master() const { return m_eventDesc.uMaster > 1 ? 0u : m_eventDesc.uMaster; }
  FML_EventDescriptor m_eventDesc = {};
  // These defaults are not the ones of Profile, which starts with 360.0 for the slave and the
  // second master. Set the profile's values before the first reset.
  double m_slaveModulo = 100.0;
  bool m_slaveModuloMode = true;
  double m_masterModulo[2] = {1000.0, 100.0};
  bool m_masterModuloMode[2] = {true, true};
  bool m_locked = false;
};

class SegmentEvtAbsSlave : public SegmentEvent {
public:
  // Has to be overridden in each kind: the progress it prepares is private to the subclass and out
  // of the base class's reach.
  FML_Result reset(const double* masterPos, const double* masterDelta, const double* slavePos) override;
  FML_Result process(bool& triggered, const double* masterPos, const double* masterDelta, const double* slavePos,
                     const double* slaveDelta) override;

private:
  double m_lastPos = 0.0;
};

class SegmentEvtRelSlave : public SegmentEvent {
public:
  FML_Result reset(const double* masterPos, const double* masterDelta, const double* slavePos) override;
  FML_Result process(bool& triggered, const double* masterPos, const double* masterDelta, const double* slavePos,
                     const double* slaveDelta) override;

private:
  double m_distance = 0.0;
};

class SegmentEvtAbsMaster : public SegmentEvent {
public:
  FML_Result reset(const double* masterPos, const double* masterDelta, const double* slavePos) override;
  FML_Result process(bool& triggered, const double* masterPos, const double* masterDelta, const double* slavePos,
                     const double* slaveDelta) override;

private:
  double m_lastPos = 0.0;
};

class SegmentEvtRelMaster : public SegmentEvent {
public:
  FML_Result reset(const double* masterPos, const double* masterDelta, const double* slavePos) override;
  FML_Result process(bool& triggered, const double* masterPos, const double* masterDelta, const double* slavePos,
                     const double* slaveDelta) override;
  // The only kind that overrides getDetails; the others answer with the base version.
  FML_Result getDetails(double* out) override;

private:
  double m_distance = 0.0;
  double m_fraction = 1.0;
};

}  // namespace motion::flexprofile
