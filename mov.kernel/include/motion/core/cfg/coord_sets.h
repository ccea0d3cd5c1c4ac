#pragma once
// Records of the system configuration's named sets. Values are SI; the
// unit is the one the value was configured in and is used to show it.

#include <cstdint>

#include "motion/core/unit.h"

namespace motion::core::cmd::kin {
enum class CmdTargetCOS : std::int32_t;
}

namespace motion::core::cfg {

struct PCSEntry {
  double value = 0.0;
  Unit unit = UNIT_MM;
};

struct PCSSet {
  PCSEntry offsetXyz[3] = {{0.0, UNIT_MM}, {0.0, UNIT_MM}, {0.0, UNIT_MM}};
  PCSEntry rotationZyz[3] = {{0.0, UNIT_DEG}, {0.0, UNIT_DEG}, {0.0, UNIT_DEG}};
  PCSEntry addOffset[10] = {};
  bool relative = false;
};

struct ToolDataEntry {
  double value = 0.0;
  Unit unit = UNIT_MM;
};

enum class ToolDataEdgeOri : std::int32_t { UNDEF = 0 };

struct ToolDataSet {
  ToolDataEntry offsetXyz[3] = {{0.0, UNIT_MM}, {0.0, UNIT_MM}, {0.0, UNIT_MM}};
  ToolDataEntry rotationZyz[3] = {{0.0, UNIT_DEG}, {0.0, UNIT_DEG}, {0.0, UNIT_DEG}};
  ToolDataEntry radius[1] = {{0.0, UNIT_MM}};
  ToolDataEdgeOri edgeOri = ToolDataEdgeOri::UNDEF;
};

struct AffCrdTrafoEntry {
  double value = 0.0;
  Unit unit = UNIT_MM;
};

struct AffCrdTrafoSet {
  AffCrdTrafoEntry offsetXyz[3] = {{0.0, UNIT_MM}, {0.0, UNIT_MM}, {0.0, UNIT_MM}};
  AffCrdTrafoEntry rotationZyz[3] = {{0.0, UNIT_DEG}, {0.0, UNIT_DEG}, {0.0, UNIT_DEG}};
  AffCrdTrafoEntry addOffset[10] = {};
};

struct SafeZoneBoxEntry {
  double min = 0.0;
  double max = 0.0;
  Unit unit = UNIT_MM;
  bool active = false;
};

// As numbered by the configuration schema; 3 is undefined.
enum class SafeZoneType : std::int32_t { SAFE_ZONE = 0, WORK_AREA = 1, UNDEF = 3 };

inline constexpr std::uint32_t SAFE_ZONE_BOX_ENTRIES = 16;

struct SafeZone {
  SafeZoneBoxEntry box[SAFE_ZONE_BOX_ENTRIES] = {};
  std::int32_t geometry = 0;  // 0 box; no other geometry is defined
  cmd::kin::CmdTargetCOS cos{};  // 0 not set, 1 PCS, 2 WCS, 3 MCS, 4 ACS, 5 CCS, 6 TCS
  SafeZoneType type = SafeZoneType::SAFE_ZONE;
};

}  // namespace motion::core::cfg
