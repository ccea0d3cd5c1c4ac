#pragma once
// The parameter records of the built-in command options, as the kernel's
// command interface fills them and the options' job objects read them.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/named_type.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::core::cmd {

// OptionActivePlaneT and OptionFeedGroupT are the job library's records.

struct OptionBlendingT {
  double dist1 = 0.0;
  double dist2 = 0.0;
};

// How a polynomial transition is given: 0 by its two distances, 1 by eps.
enum PolyTransMode : std::uint32_t { POLY_TRANS_BY_DISTANCES = 0, POLY_TRANS_BY_EPS = 1 };

struct OptionPolyTransT {
  double dist1 = 0.0;
  double dist2 = 0.0;
  double eps = 0.0;
  std::uint32_t mode = 0;
  std::uint32_t reserved = 0;
};

struct OptionKinAxsDynLimT {
  std::map<std::string, DynamicLimitsT> axisLimits;
};

// The safe zones, product frame and tool of an option are the job
// library's records: their data ids are the same, so one layout serves the
// option and the job that reads it.
using OptionSingleSafeZoneT = job::OptionSingleSafeZone;
using OptionSafeZonesT = job::OptionSafeZones;

struct OptionMCST {
  std::string jntTrafoName;
  // The MCS set's parameter set (axis assignment and values) in the
  // configuration; not owned. A programmed option carries its set here.
  const joint_trafo::ParamValues* paramValues = nullptr;
  bool isFallback = false;
  std::map<std::string, double> axisOffsets;
  std::array<double, 16> startJointPos{};
  bool startJointPosValid = false;
  std::string mcsSetName;
  std::uint32_t jntTrafoType = 0;  // 0 MCSBase, 1 MCSOri, 2 MCSAdd
};

using OptionPCST = job::OptionPCS;
using OptionTLCT = job::OptionTLC;

using OptPCSDatum = job::JobNamedType<OptionPCST, OptPCS___t>;
using OptTLCDatum = job::JobNamedType<OptionTLCT, OptTLC___t>;
using OptActivePlaneDatum = job::JobNamedType<OptionActivePlaneT, OptActivePlaneData___t>;
using OptFeedGroupDatum = job::JobNamedType<OptionFeedGroupT, OptFeedGroup___t>;
using OptBlendingDatum = job::JobNamedType<OptionBlendingT, OptBlending___t>;
using OptPolyTransDatum = job::JobNamedType<OptionPolyTransT, OptPolyTrans___t>;
using OptKinAxsDynLimDatum = job::JobNamedType<OptionKinAxsDynLimT, OptionKinAxsDynLim___t>;
using OptSafeZonesDatum = job::JobNamedType<OptionSafeZonesT, OptSafeZones___t>;
using OptMCSDatum = job::JobNamedType<OptionMCST, OptMCS___t>;

}  // namespace motion::core::cmd

MOTION_TYPE_NAME(motion::core::cmd::OptionBlendingT);
MOTION_TYPE_NAME(motion::core::cmd::OptionPolyTransT);
MOTION_TYPE_NAME(motion::core::cmd::OptionKinAxsDynLimT);
MOTION_TYPE_NAME(motion::core::cmd::OptionMCST);
