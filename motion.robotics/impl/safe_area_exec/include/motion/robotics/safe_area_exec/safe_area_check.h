#pragma once
// The per-cycle check of safe-area execution: the straight segment that a
// kinematics travelled between two cycles, in machine, world and product
// coordinates, against the safe zones and work areas loaded for the
// command. Enable flags and the check size are read through the kernel's
// atomics every cycle. A check allocates nothing unless inclusive work
// areas are configured (the kernel's union check builds its intervals).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"
#include "motion/core/safe_zones/intersection_aabox.h"

namespace motion::core {
class IObj;
namespace cfg {
class IKinUnitCfg;
}
namespace data {
class IKinSafeAreaData;
}
namespace dia {
struct CmdSourceInfo;
}
}  // namespace motion::core

namespace motion::robotics {

inline constexpr std::uint32_t DIAG_SAFE_AREA_EXEC = 0x090F2037u;
inline constexpr std::uint32_t DETAIL_UNCOVERED = 0x0C550331u;
inline constexpr std::uint32_t DETAIL_SAFE_ZONE = 0x0C550332u;
inline constexpr std::uint32_t DETAIL_EXCL_WORK_AREA = 0x0C550333u;
inline constexpr std::uint32_t DETAIL_AREA_NOT_CONFIGURED = 0x0C550335u;

enum SafeZoneType : std::uint32_t { SAFE_ZONE = 0, EXCLUSIVE_WORK_AREA = 1, INCLUSIVE_WORK_AREA = 2 };

// The three coordinate systems checked, in checking order.
enum CheckCs : std::uint32_t { CHECK_MCS = 0, CHECK_WCS = 1, CHECK_PCS = 2, CHECK_CS_COUNT = 3 };

struct SingleSafeAreaData {
  motion::core::safe_zones::AABox box;
  std::uint32_t type = SAFE_ZONE;
  std::string name;
  const std::atomic<bool>* enable = nullptr;
};

// x, y and z of one pose per checked coordinate system.
using CheckPoses = double[CHECK_CS_COUNT][3];

struct SafeAreaViolation {
  std::uint32_t detail = 0;
  CheckCs cs = CHECK_MCS;
  const char* name = nullptr;  // the area's name, or "Inclusive work area"
  double t0 = 0.0;             // the first uncovered range (inclusive areas)
  double t1 = 0.0;
  double p0[3] = {};
  double p1[3] = {};
};

class SafeAreaCheck {
 public:
  static constexpr double MOVEMENT_THRESHOLD = 1e-10;
  static constexpr double BOX_TOLERANCE = 1e-12;

  SafeAreaCheck();

  // A zone record's coordinate system: 1 product, 2 world, 3 machine; any
  // other is not loaded, nor is a box without a valid x, y or z. True when
  // the area was loaded.
  bool addArea(const motion::core::safe_zones::AABox& box, std::uint32_t type, const std::string& name,
               std::int32_t coordinateSystem, const std::atomic<bool>* enable);
  void setCheckSize(const std::atomic<double>* size) { m_checkSize = size; }

  // The box grown (safe zone) or shrunk (work areas) by the check size;
  // false when a work area gets narrower than nothing.
  static bool modifyBoxesByCheckSize(motion::core::safe_zones::AABox& box, std::uint32_t type, double size);

  // 0 when the segments from `last` to `current` stay clear, 1 with
  // `violation` filled at the first violation, 0xF0000004 without the
  // intersection service.
  motion::core::MotionResult check(const CheckPoses& last, const CheckPoses& current,
                                   const motion::core::safe_zones::IntersectionAABoxT* intersection,
                                   SafeAreaViolation& violation);

  // Reports a violation on the kinematics: error level, sent diagnosis and
  // the violated area's name in its safe-area data; 0xF0000004 when an
  // uncovered part cannot be shown in the kinematics' units.
  static motion::core::MotionResult report(motion::core::IObj& kin, const motion::core::dia::CmdSourceInfo& source,
                     motion::core::ErrLevel level, const SafeAreaViolation& violation,
                     const motion::core::cfg::IKinUnitCfg* units, motion::core::data::IKinSafeAreaData* areaData);
  static const char* csName(CheckCs cs);

 private:
  std::vector<SingleSafeAreaData> m_areas[CHECK_CS_COUNT];
  const std::atomic<double>* m_checkSize = nullptr;
  std::vector<motion::core::safe_zones::AABox> m_inclusive;
  std::vector<motion::core::safe_zones::Uncovered> m_uncovered;
};

}  // namespace motion::robotics
