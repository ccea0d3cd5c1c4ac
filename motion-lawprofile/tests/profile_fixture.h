#pragma once
// Helpers of the profile and line-shaft tests: step descriptors in the
// profile's default units and a driver that runs masters at constant speed.
#include <cmath>
#include <vector>

#include "motion/flexprofile/profile.h"

namespace motion::flexprofile {

// The tests' read access to a profile's steps, checks and wrap helpers.
struct ProfileAccess {
  static const GroupCheck& groupCheck(const Profile& p, unsigned int group) { return p.m_aGroupCheck[group & 3u]; }
  static Segment* segment(const Profile& p, unsigned int group, unsigned int seg) { return p.segment(group, seg); }
  static Law* law(const Segment& s) { return s.law(); }
  static double modMaster(const Profile& p, unsigned int m, double x) { return p.modMaster(m, x); }
  static double modMasterD(const Profile& p, unsigned int m, double x) { return p.modMasterD(m, x); }
  static double modSlave(const Profile& p, double x) { return p.modSlave(x); }
  static double modSlaveD(const Profile& p, double x) { return p.modSlaveD(x); }
  static double modSlaveVel(const Profile& p, double d) { return p.modSlaveVel(d); }
  static double masterDist(const Profile& p, unsigned int m) { return p.m_adMasterDist[m & 1u]; }
};

}  // namespace motion::flexprofile

namespace motion::flexprofile::testing {

// A step on master 0 (default units: positions as given, slave velocities
// in revolutions per minute, which the profile converts).
inline FML_SegmentDescriptor step(FML_SegmentLawType law, double gain, double range, unsigned master = 0) {
  FML_SegmentDescriptor d{};
  d.dGain = gain;
  d.dRange = range;
  d.dLambda = 0.5;
  d.eLawType = law;
  d.uMaster = master;
  return d;
}

// Linear step with the constant velocity that joins its neighbours, given
// as the slave distance per master distance (internal units).
inline FML_SegmentDescriptor linear(const Profile& p, double gain, double range) {
  FML_SegmentDescriptor d = step(0x0600, gain, range);
  double nom = 0.0;
  p.getMasterNomVel(0, &nom);
  // Internal velocity = given x slave factor (6.0) / master velocity (nominal x 1.0).
  d.dVelLeft = d.dVelRight = gain / range * nom / 6.0;
  return d;
}

struct Sample {
  FML_Result result;
  double pos;
  unsigned events;
};

// Runs `cycles` cycles with master 0 advancing by `dist` per cycle from
// `start` (wrapped by `modulo` when it is positive).
inline std::vector<Sample> run(Profile& p, double start, double dist, int cycles, double modulo = 0.0,
                               double* endMaster = nullptr) {
  std::vector<Sample> out;
  double m = start;
  for (int i = 0; i < cycles; ++i) {
    m += dist;
    if (modulo > 0.0) {
      m = std::fmod(m, modulo);
      if (m < 0.0) m += modulo;
    }
    p.updateMasterPosition(0, m);
    Sample s{};
    s.events = 0;
    s.result = p.calculate(&s.pos, &s.events);
    out.push_back(s);
  }
  if (endMaster != nullptr) *endMaster = m;
  return out;
}

}  // namespace motion::flexprofile::testing
