#pragma once
// What the tests read of a kinematics dummy command: its MCS job objects,
// the capability records it keeps, and its position with the guard the
// preparation takes to copy it.

#include <mutex>
#include <vector>

#include "motion/core/cmd/kin/kin_cmd_group.h"

namespace motion::core::cmd::kin {

struct KinCmdDummyTestAccess {
  static const std::vector<job::IJobObjMCS*>& mcsJobs(const KinCmdDummy& d) { return d.m_mcsJobs; }
  static const KinCapabilitiesT& kinCapabilities(const KinCmdDummy& d) { return d.m_kinCaps.get(); }
  static job::JointTrafoCapabilitiesDatum& jointTrafoCapabilities(KinCmdDummy& d) { return d.m_jointTrafoCaps; }
  static std::mutex& positionGuard(KinCmdDummy& d) { return d.m_positionMutex; }
  // Unguarded: only while no cycle runs or the caller holds the guard.
  static KinPose position(const KinCmdDummy& d) { return d.m_cmdPosition.get(); }
};

}  // namespace motion::core::cmd::kin
