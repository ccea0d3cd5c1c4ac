#pragma once
// Parameter records of the synchronisation commands, their containers and
// the job data record the sync job object reads every cycle.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmd/sync_cmd_args_c.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/job/named_type.h"
#include "motion/sync/i_calculation_pipeline.h"

namespace motion::core {
class IObj;
}

namespace motion::sync {

class CalcStepParam;
class ICalculationStep;

namespace cmd {
enum SyncSource : std::int32_t { SYNC_SETPOINT = 0, SYNC_ACTUAL = 1, SYNC_ACTUAL_EXTRAPOLATED = 2 };
enum SyncMode : std::int32_t {
  SYNC_RELATIVE = 0,
  SYNC_RELATIVE_KEEP_STATE = 1,
  SYNC_ABSOLUTE = 2,
  SYNC_ABSOLUTE_KEEP_STATE = 3
};
enum DynSyncDirection : std::int32_t { SHORTEST_WAY = 0, POSITIVE = 1, NEGATIVE = 2, DIRECT = 3 };

// Trace texts; "UNKNOWN" for values beyond the tables.
const char* toString(SyncSource v);
const char* toString(SyncMode v);
const char* toString(DynSyncDirection v);

GearInPosParameters defaultGearInPosParameters();
GearInPosDlParameters defaultGearInPosDlParameters();
GearInVelParameters defaultGearInVelParameters();
GearInVelDlParameters defaultGearInVelDlParameters();
CamInParameters defaultCamInParameters();
CamInDlParameters defaultCamInDlParameters();
FlexProfileParameters2 defaultFlexProfileParameters2();
FlexProfileParameters2 toFlexProfileParameters2(const FlexProfileParameters& p);
}  // namespace cmd

struct GenericSyncParamT {
  GenericSyncParamT() = default;
  GenericSyncParamT(const GenericSyncParamT& other);
  GenericSyncParamT& operator=(const GenericSyncParamT& other) = default;
  ~GenericSyncParamT();
  std::string masterName;
  std::string pipelineName;
  motion::core::IObj* axisObj = nullptr;
  cmd::SyncSource syncSource = cmd::SYNC_SETPOINT;
};

struct GenericGearInPosParamT : GenericSyncParamT {
  cmd::SyncMode syncMode = cmd::SYNC_RELATIVE;
  cmd::DynSyncDirection dynSyncDirection = cmd::SHORTEST_WAY;
};

struct GearInPosParamT : GenericGearInPosParamT {
  cmd::GearInPosParameters params = cmd::defaultGearInPosParameters();
  cmd::GearInPosDlParameters dlParams = cmd::defaultGearInPosDlParameters();
};

struct GearInVelParamT : GenericSyncParamT {
  cmd::GearInVelParameters params = cmd::defaultGearInVelParameters();
  cmd::GearInVelDlParameters dlParams = cmd::defaultGearInVelDlParameters();
};

// pointTableName and profileGroup point at the caller's text (the C
// caller's argument or the data-layer buffer), which outlives the kernel
// call that sets the command's values.
struct CamInParamT {
  std::string masterName;
  cmd::SyncSource syncSource = cmd::SYNC_SETPOINT;
  cmd::DynSyncDirection dynSyncDirection = cmd::SHORTEST_WAY;
  cmd::CamInParameters params = cmd::defaultCamInParameters();
  cmd::CamInDlParameters dlParams = cmd::defaultCamInDlParameters();
};

struct FlexProfileParamT {
  std::string masterName;
  cmd::SyncSource syncSource = cmd::SYNC_SETPOINT;
  cmd::DynSyncDirection dynSyncDirection = cmd::SHORTEST_WAY;
  cmd::FlexProfileParameters2 params = cmd::defaultFlexProfileParameters2();
  cmd::FlexProfileDlParameters dlParams = cmd::defaultCamInDlParameters();
};

struct GenericSyncParam___t {};
struct GenericGearInPosParam___t {};
struct GearInPosParam___t {};
struct GearInVelParam___t {};
struct CamInParam___t {};
struct FlexProfileParam___t {};
struct SyncCmdContainer___t {};

struct SingleParameterSet {
  ICalculationStep* step = nullptr;
  const CalcStepParam* parameter = nullptr;
};

struct SyncMasterEntry {
  motion::core::IObj* obj = nullptr;
  std::string name;
};

struct SyncCmdParameterT {
  std::array<SyncMasterEntry, 5> masters{};
  std::string pipelineName;
  std::shared_ptr<ICalculationPipeline> pipeline;
  std::vector<SingleParameterSet> stepParameters;
  bool lockPipelineForRun = false;
  Context::Entry* contextValues = nullptr;
  cmd::SyncSource syncSource = cmd::SYNC_SETPOINT;
  cmd::SyncMode syncMode = cmd::SYNC_ABSOLUTE;
  cmd::DynSyncDirection dynSyncDirection = cmd::SHORTEST_WAY;
  std::uint32_t mainDiagCode = 0;
  bool keepHistory = false;
  motion::core::data::SyncMotionState syncMotionState = 0;
};

}  // namespace motion::sync

MOTION_TYPE_NAME(motion::sync::GenericSyncParamT);
MOTION_TYPE_NAME(motion::sync::GenericGearInPosParamT);
MOTION_TYPE_NAME(motion::sync::GearInPosParamT);
MOTION_TYPE_NAME(motion::sync::GearInVelParamT);
MOTION_TYPE_NAME(motion::sync::CamInParamT);
MOTION_TYPE_NAME(motion::sync::FlexProfileParamT);
MOTION_TYPE_NAME(motion::sync::SyncCmdParameterT);
MOTION_TYPE_NAME(motion::sync::GenericSyncParam___t);
MOTION_TYPE_NAME(motion::sync::GenericGearInPosParam___t);
MOTION_TYPE_NAME(motion::sync::GearInPosParam___t);
MOTION_TYPE_NAME(motion::sync::GearInVelParam___t);
MOTION_TYPE_NAME(motion::sync::CamInParam___t);
MOTION_TYPE_NAME(motion::sync::FlexProfileParam___t);
MOTION_DATA_TAG(motion::sync::SyncCmdContainer___t, "motion::sync::SyncCmdParameterT");

namespace motion::sync {

using GenericSyncParam = motion::core::NamedType<GenericSyncParamT, GenericSyncParam___t>;
using GenericGearInPosParam = motion::core::NamedType<GenericGearInPosParamT, GenericGearInPosParam___t>;
using GearInPosParam = motion::core::NamedType<GearInPosParamT, GearInPosParam___t>;
using GearInVelParam = motion::core::NamedType<GearInVelParamT, GearInVelParam___t>;
using SyncCmdContainer = motion::core::job::JobNamedType<SyncCmdParameterT, SyncCmdContainer___t>;

using CamInParam = motion::core::NamedType<CamInParamT, CamInParam___t>;
using FlexProfileParam = motion::core::NamedType<FlexProfileParamT, FlexProfileParam___t>;
}  // namespace motion::sync
