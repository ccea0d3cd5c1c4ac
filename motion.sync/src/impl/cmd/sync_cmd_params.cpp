#include "cmd/sync_cmd_params.h"

namespace motion::sync {

namespace cmd {

const char* toString(SyncSource v) {
  switch (v) {
    case SYNC_SETPOINT: return "SYNC_SETPOINT";
    case SYNC_ACTUAL: return "SYNC_ACTUAL";
    case SYNC_ACTUAL_EXTRAPOLATED: return "SYNC_ACTUAL_EXTRAPOLATED";
  }
  return "UNKNOWN";
}

const char* toString(SyncMode v) {
  switch (v) {
    case SYNC_RELATIVE: return "SYNC_RELATIVE";
    case SYNC_RELATIVE_KEEP_STATE: return "SYNC_RELATIVE_KEEP_STATE";
    case SYNC_ABSOLUTE: return "SYNC_ABSOLUTE";
    case SYNC_ABSOLUTE_KEEP_STATE: return "SYNC_ABSOLUTE_KEEP_STATE";
  }
  return "UNKNOWN";
}

const char* toString(DynSyncDirection v) {
  switch (v) {
    case SHORTEST_WAY: return "SHORTEST_WAY";
    case POSITIVE: return "POSITIVE";
    case NEGATIVE: return "NEGATIVE";
    case DIRECT: return "DIRECT";
  }
  return "UNKNOWN";
}

GearInPosParameters defaultGearInPosParameters() { return GearInPosParameters{0.0, 0.0, 1, 1, 0.0}; }

GearInPosDlParameters defaultGearInPosDlParameters() { return GearInPosDlParameters{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; }

GearInVelParameters defaultGearInVelParameters() { return GearInVelParameters{0.0, 1, 1, 0.0}; }

GearInVelDlParameters defaultGearInVelDlParameters() { return GearInVelDlParameters{-1, -1, -1, -1, -1, -1, -1, -1, -1}; }

CamInParameters defaultCamInParameters() {
  CamInParameters p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.gainFactor = 1.0;
  p.profileEntry = 1;
  return p;
}

CamInDlParameters defaultCamInDlParameters() {
  return CamInDlParameters{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}

FlexProfileParameters2 defaultFlexProfileParameters2() {
  FlexProfileParameters2 p{};
  p.ratioNum = 1;
  p.ratioDen = 1;
  p.profileEntry = 1;
  return p;
}

FlexProfileParameters2 toFlexProfileParameters2(const FlexProfileParameters& p) {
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
  r.slaveAdjust = 0.0;
  return r;
}

}  // namespace cmd

GenericSyncParamT::GenericSyncParamT(const GenericSyncParamT& other)
    : masterName(other.masterName),
      pipelineName(other.pipelineName),
      axisObj(other.axisObj),
      syncSource(other.syncSource) {}

GenericSyncParamT::~GenericSyncParamT() = default;

}  // namespace motion::sync
