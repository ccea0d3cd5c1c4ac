#pragma once
// What the tests read of a kinematics dummy command: its MCS job objects and
// the capability records it keeps.

#include <vector>

#include "motion/core/cmd/kin/kin_cmd_group.h"

namespace motion::core::cmd::kin {

struct KinCmdDummyTestAccess {
  static const std::vector<job::IJobObjMCS*>& mcsJobs(const KinCmdDummy& d) { return d.m_mcsJobs; }
  static const KinCapabilitiesT& kinCapabilities(const KinCmdDummy& d) { return d.m_kinCaps.get(); }
  static job::JointTrafoCapabilitiesDatum& jointTrafoCapabilities(KinCmdDummy& d) { return d.m_jointTrafoCaps; }
};

}  // namespace motion::core::cmd::kin
