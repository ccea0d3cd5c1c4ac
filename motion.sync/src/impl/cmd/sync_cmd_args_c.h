/* Argument structures of the synchronisation command entry points. Plain C
 * layout: PLC callers fill them and pass them by pointer. */
#ifndef MOTION_SYNC_SYNC_CMD_ARGS_C_H
#define MOTION_SYNC_SYNC_CMD_ARGS_C_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
namespace motion {
namespace sync {
namespace cmd {
extern "C" {
#endif

typedef struct GearInPosParameters {
  double masterOffset;
  double slaveOffset;
  int32_t ratioNum;
  int32_t ratioDen;
  double fineAdjust;
} GearInPosParameters;

typedef struct GearInPosDlParameters {
  int32_t soiMasterOffsIdx;
  int32_t soiMasterOffsVelIdx;
  int32_t soiMasterOffsAccIdx;
  int32_t soiSlaveOffsIdx;
  int32_t soiSlaveOffsVelIdx;
  int32_t soiSlaveOffsAccIdx;
  int32_t fofMasterOffsIdx;
  int32_t fofMasterOffsTcIdx;
  int32_t fofSlaveOffsIdx;
  int32_t fofSlaveOffsTcIdx;
  int32_t fineAdjustIdx;
} GearInPosDlParameters;

typedef struct GearInVelParameters {
  double slaveVelOffset;
  int32_t ratioNum;
  int32_t ratioDen;
  double fineAdjust;
} GearInVelParameters;

typedef struct GearInVelDlParameters {
  int32_t soiMasterOffsIdx;
  int32_t soiMasterOffsVelIdx;
  int32_t soiMasterOffsAccIdx;
  int32_t fofMasterOffsIdx;
  int32_t fofMasterOffsTcIdx;
  int32_t slaveVelOffsIdx;
  int32_t foiSlaveOffsIdx;
  int32_t foiSlaveOffsAccIdx;
  int32_t fineAdjustIdx;
} GearInVelDlParameters;

typedef struct CamInParameters {
  double masterOffset;
  double slaveOffset;
  int32_t ratioNum;
  int32_t ratioDen;
  double fineAdjust;
  double gainFactor;
  double angleOffset;
  int32_t profileEntry;
  int32_t groupExecutionMode;
  const char* pointTableName;
  double switchPosition;
  bool switchProfileOnPos;
  bool switchGearOnPos;
  double switchPositionGainFactor;
  bool switchGainFactorOnPos;
} CamInParameters;

typedef struct CamInDlParameters {
  int32_t soiMasterOffsIdx;
  int32_t soiMasterOffsVelIdx;
  int32_t soiMasterOffsAccIdx;
  int32_t soiSlaveOffsIdx;
  int32_t soiSlaveOffsVelIdx;
  int32_t soiSlaveOffsAccIdx;
  int32_t fofMasterOffsIdx;
  int32_t fofMasterOffsTcIdx;
  int32_t fofSlaveOffsIdx;
  int32_t fofSlaveOffsTcIdx;
  int32_t fineAdjustIdx;
  int32_t soiAngleOffsIdx;
  int32_t soiAngleOffsVelIdx;
  int32_t soiAngleOffsAccIdx;
  int32_t fofAngleOffsIdx;
  int32_t fofAngleOffsTcIdx;
} CamInDlParameters;

typedef CamInDlParameters FlexProfileDlParameters;

typedef struct FlexProfileParameters2 {
  double masterOffset;
  double slaveOffset;
  int32_t ratioNum;
  int32_t ratioDen;
  double fineAdjust;
  int32_t profileEntry;
  const char* profileGroup;
  int32_t groupExecutionMode;
  double switchPosition;
  bool switchProfileOnPos;
  bool switchGearOnPos;
  double angleOffset;
  double slaveAdjust;
} FlexProfileParameters2;

typedef struct FlexProfileParameters {
  double masterOffset;
  double slaveOffset;
  int32_t ratioNum;
  int32_t ratioDen;
  double fineAdjust;
  int32_t profileEntry;
  const char* profileGroup;
  int32_t groupExecutionMode;
  double switchPosition;
  bool switchProfileOnPos;
  bool switchGearOnPos;
  double angleOffset;
} FlexProfileParameters;

#ifdef __cplusplus
}
}  // namespace cmd
}  // namespace sync
}  // namespace motion
#endif

#endif
