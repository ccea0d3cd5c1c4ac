#pragma once
// What the unit tests look at inside the machine coordinate-system job and
// its Cartesian fall-back: the mode, the transformation in use, the axis
// hint and offsets, the capability record and the geometry poses.

#include <memory>

#include "motion/core/job/geometry/job_obj_mcs.h"
#include "motion/core/job/geometry/job_obj_mcs_fallback_cartesian.h"

namespace motion::core::job {

struct JobObjMCSFallbackCartesianInspect {
  using PoseDatum = NamedType<cmd::KinPose, KinematicsPos___t>;
  static const CapabilitiesAll& jointTrafoCaps(const JobObjMCSFallbackCartesian& j) { return j.m_jointTrafoCaps->get(); }
  static const PoseDatum& kinematicsPosOut(const JobObjMCSFallbackCartesian& j) { return j.m_kinematicsPosOut; }
  // The geometry input, as the job's registration would find it.
  static void setKinematicsPosIn(JobObjMCSFallbackCartesian& j, const PoseDatum* in) { j.m_kinematicsPosIn = in; }
};

struct JobObjMCSInspect {
  static std::uint32_t trafoMode(const JobObjMCS& j) { return j.m_trafoMode; }
  static const std::shared_ptr<joint_trafo::IJointTrafo>& jointTrafo(const JobObjMCS& j) { return j.m_jointTrafo; }
  static bool axisHintActive(const JobObjMCS& j) { return j.m_axisHintActive; }
  static const std::array<double, cmd::KIN_POSE_ADD_AXES>& axisOffsets(const JobObjMCS& j) { return j.m_axisOffsets; }
  static const CapabilitiesAll& capabilities(const JobObjMCS& j) { return j.m_jointTrafoCaps->get(); }
};

}  // namespace motion::core::job
