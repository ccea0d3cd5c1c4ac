/*
 * Holds the data that passes from a sync command's caller to its cyclic job. A caller's values
 * travel in one of the parameter records, wrapped in a NamedType container whose tag type tells it
 * apart from the others. The command reads that record and builds a SyncCmdParameterT from it,
 * which SyncCmdContainer carries to the job. The default functions give the records usable start
 * values, so a record that is only partly filled still has a 1:1 ratio and -1 in its index fields.
 */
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

// Defined here for every user of the records, internal to each: trace
// texts ("UNKNOWN" for values beyond the tables) and the records' defaults.
#define HIDDEN_INLINE [[gnu::visibility("hidden")]] inline

// The switch has no default label, so a compiler can warn when an enumerator is added without a
// text. A value cast from outside the enum, such as 3, leaves the switch and gives "UNKNOWN".
HIDDEN_INLINE const char* toString(SyncSource v) {
  switch (v) {
    case SYNC_SETPOINT: return "SYNC_SETPOINT";
    case SYNC_ACTUAL: return "SYNC_ACTUAL";
    case SYNC_ACTUAL_EXTRAPOLATED: return "SYNC_ACTUAL_EXTRAPOLATED";
  }
  return "UNKNOWN";
}

HIDDEN_INLINE const char* toString(SyncMode v) {
  switch (v) {
    case SYNC_RELATIVE: return "SYNC_RELATIVE";
    case SYNC_RELATIVE_KEEP_STATE: return "SYNC_RELATIVE_KEEP_STATE";
    case SYNC_ABSOLUTE: return "SYNC_ABSOLUTE";
    case SYNC_ABSOLUTE_KEEP_STATE: return "SYNC_ABSOLUTE_KEEP_STATE";
  }
  return "UNKNOWN";
}

HIDDEN_INLINE const char* toString(DynSyncDirection v) {
  switch (v) {
    case SHORTEST_WAY: return "SHORTEST_WAY";
    case POSITIVE: return "POSITIVE";
    case NEGATIVE: return "NEGATIVE";
    case DIRECT: return "DIRECT";
  }
  return "UNKNOWN";
}

// The list is positional and has to follow the field order of the C struct. It gives a ratio of 1
// to 1 and zero for the other values.
HIDDEN_INLINE GearInPosParameters defaultGearInPosParameters() { return GearInPosParameters{0.0, 0.0, 1, 1, 0.0}; }

// Eleven entries of -1. A field left off the end of such a list would be set to 0 instead of -1,
// so the list has to grow with the struct.
HIDDEN_INLINE GearInPosDlParameters defaultGearInPosDlParameters() { return GearInPosDlParameters{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; }

HIDDEN_INLINE GearInVelParameters defaultGearInVelParameters() { return GearInVelParameters{0.0, 1, 1, 0.0}; }

HIDDEN_INLINE GearInVelDlParameters defaultGearInVelDlParameters() { return GearInVelDlParameters{-1, -1, -1, -1, -1, -1, -1, -1, -1}; }

// The empty braces zero every field first, which also makes pointTableName null. Only the fields
// whose neutral value is not zero are then set.
HIDDEN_INLINE CamInParameters defaultCamInParameters() {
  CamInParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.gainFactor = 1.0;
  p.profileEntry = 1;
  return p;
}

HIDDEN_INLINE CamInDlParameters defaultCamInDlParameters() {
  // Sixteen entries: three ramped and two filtered indices for each of the master, slave and angle
  // offsets, plus one for the fine adjustment.
  return CamInDlParameters{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}

HIDDEN_INLINE FlexProfileParameters2 defaultFlexProfileParameters2() {
  FlexProfileParameters2 p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.profileEntry = 1;
  return p;
}

// Lifts the older flex parameters to the newer layout, so the command code handles just one of
// them. Fields are copied by name, so a field added to both structs has to be added here too.
HIDDEN_INLINE FlexProfileParameters2 toFlexProfileParameters2(const FlexProfileParameters& p) {
  FlexProfileParameters2 r{};
  r.masterOffset = p.masterOffset;
  r.slaveOffset = p.slaveOffset;
  r.ratioNum = p.ratioNum;
  r.ratioDen = p.ratioDen;
  r.fineAdjust = p.fineAdjust;
  r.profileEntry = p.profileEntry;
  r.profileGroup = p.profileGroup;
  r.groupExecutionMode = p.groupExecutionMode;
  r.switchPosition = p.switchPosition;
  r.switchProfileOnPos = p.switchProfileOnPos;
  r.switchGearOnPos = p.switchGearOnPos;
  r.angleOffset = p.angleOffset;
  // The older layout has no source for this field, so it gets the neutral value 0.0.
  r.slaveAdjust = 0.0;
  return r;
}

#undef HIDDEN_INLINE

}  // namespace cmd

// Declaring the copy operations suppresses the implicit move operations, so moving a record of
// this type copies its two strings. The copy constructor is written out by hand, while the
// assignment is defaulted.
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
  // Cam-in and flex records stand alone instead of deriving from GenericSyncParamT, so they carry
  // no pipeline name; the command supplies its own.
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
  // Flex commands share the index layout of cam-in, which lets one function fill the offset steps
  // of both.
  cmd::FlexProfileDlParameters dlParams = cmd::defaultCamInDlParameters();
};

// Empty tag types: they hold no data and serve only to make each NamedType below a distinct type.
struct GenericSyncParam___t {};
struct GenericGearInPosParam___t {};
struct GearInPosParam___t {};
struct GearInVelParam___t {};
struct CamInParam___t {};
struct FlexProfileParam___t {};
struct SyncCmdContainer___t {};

// Pairs a step with the parameters to use for it. Both pointers are non-owning: the command keeps
// the parameter handlers in a separate vector, which must outlive each record that holds a copy of
// this pair.
struct SingleParameterSet {
  ICalculationStep* step = nullptr;
  const CalcStepParam* parameter = nullptr;
};

struct SyncMasterEntry {
  motion::core::IObj* obj = nullptr;
  std::string name;
};

// Copying this record shares the pipeline and copies the pairs in stepParameters, but not the
// parameter objects behind them.
struct SyncCmdParameterT {
  std::array<SyncMasterEntry, 5> masters{};
  std::string pipelineName;
  std::shared_ptr<ICalculationPipeline> pipeline;
  std::vector<SingleParameterSet> stepParameters;
  bool lockPipelineForRun = false;
  // Points into a vector owned by the command, or is null when that vector is empty. Resizing the
  // vector would leave this pointer dangling.
  Context::Entry* contextValues = nullptr;
  cmd::SyncSource syncSource = cmd::SYNC_SETPOINT;
  // Starts as absolute, unlike GenericGearInPosParamT, whose default is relative.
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
// The type name is given here as text, so renaming SyncCmdParameterT does not change it.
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
