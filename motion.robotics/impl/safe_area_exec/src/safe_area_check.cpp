// Tests the straight path between two poses against axis-aligned boxes kept per coordinate system,
// and turns a hit into an error level and a diagnosis. addArea fills the lists that check reads;
// check resizes a copy of each box, asks the supplied intersection functions and fills a
// SafeAreaViolation, which report then writes out. check keeps its working lists in members, so
// calls on one object must not overlap. The violation carries a bare pointer to a stored area's
// name, so the areas must stay unchanged until report has used it.
#define ROBOTICS_TRACE_FILE "impl/safe_area_exec/job_obj_safe_area_exec"
#include "motion/robotics/safe_area_exec/safe_area_check.h"

#include <cmath>

#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/unit_helper.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"

namespace motion::robotics {

namespace core = motion::core;
namespace sz = motion::core::safe_zones;

namespace {
constexpr core::MotionResult E_INVALID = 0xF0000004u;
constexpr const char* INCLUSIVE_NAME = "Inclusive work area";
// Capacity kept for the union check so that a cycle does not grow them.
constexpr std::size_t RESERVED_BOXES = 64;
}  // namespace

SafeAreaCheck::SafeAreaCheck() {
  m_inclusive.reserve(RESERVED_BOXES);
  m_uncovered.reserve(RESERVED_BOXES);
}

const char* SafeAreaCheck::csName(CheckCs cs) {
  switch (cs) {
    case CHECK_MCS: return "MCS";
    case CHECK_WCS: return "WCS";
    case CHECK_PCS: return "PCS";
    default: return "UNDEF";
  }
}

// Returns false and stores nothing when no axis of the box is active or the coordinate system is
// not 1 (PCS), 2 (WCS) or 3 (MCS). Only the pointer to the enable flag is kept, so the flag must
// outlive the area.
bool SafeAreaCheck::addArea(const sz::AABox& box, std::uint32_t type, const std::string& name,
                            std::int32_t coordinateSystem, const std::atomic<bool>* enable) {
  if (!box.active[0] && !box.active[1] && !box.active[2]) return false;
  CheckCs cs = CHECK_CS_COUNT;
  switch (coordinateSystem) {
    case 1: cs = CHECK_PCS; break;
    case 2: cs = CHECK_WCS; break;
    case 3: cs = CHECK_MCS; break;
    default: return false;
  }
  SingleSafeAreaData area;
  for (int i = 0; i < 3; ++i) {
    area.box.min[i] = box.min[i];
    area.box.max[i] = box.max[i];
    area.box.active[i] = box.active[i];
  }
  area.type = type;
  area.name = name;
  area.enable = enable;
  m_areas[cs].push_back(std::move(area));
  // The size of the whole list is an upper bound for the inclusive boxes in it, so check can later
  // push them all without allocating.
  if (type == INCLUSIVE_WORK_AREA && m_inclusive.capacity() < m_areas[cs].size()) {
    m_inclusive.reserve(m_areas[cs].size());
  }
  return true;
}

// Resizes the active axes by size on both sides, outwards for a safe zone and inwards for the
// other types; a negative size swaps the directions. With size 0.1 an axis from 0 to 1 becomes
// -0.1 to 1.1 for a safe zone and 0.1 to 0.9 otherwise. False means the box would turn inside out;
// axes handled earlier may already be changed then, so pass a copy.
bool SafeAreaCheck::modifyBoxesByCheckSize(sz::AABox& box, std::uint32_t type, double size) {
  if (size == 0.0) return true;
  const double d = type == SAFE_ZONE ? size : -size;
  if (d >= 0.0) {
    for (int i = 0; i < 3; ++i) {
      if (!box.active[i]) continue;
      box.min[i] -= d;
      box.max[i] += d;
    }
    return true;
  }
  const double shrink = -d;
  for (int i = 0; i < 3; ++i) {
    if (!box.active[i]) continue;
    // Shrinking by exactly half the width is still accepted and leaves min equal to max: a width
    // of 0.5 takes a shrink of 0.25, but not 0.3.
    if (shrink > (box.max[i] - box.min[i]) * 0.5) return false;
    box.min[i] += shrink;
    box.max[i] -= shrink;
  }
  return true;
}

// Returns 0 without a violation, 1 with the first one found, and E_INVALID when the intersection
// functions are needed but absent. Safe zones and exclusive areas are judged box by box, while
// inclusive areas are collected and judged together afterwards, because the path may run from one
// into the next. The violation is written only when 1 is returned.
core::MotionResult SafeAreaCheck::check(const CheckPoses& last, const CheckPoses& current,
                                        const sz::IntersectionAABoxT* intersection, SafeAreaViolation& violation) {
  // Read once, so all boxes of this call are resized by the same value even if another thread
  // changes it meanwhile.
  double size = m_checkSize != nullptr ? m_checkSize->load(std::memory_order_relaxed) : 0.0;
  if (!std::isfinite(size)) size = 0.0;  // a marker value never widens or narrows a box
  for (std::uint32_t c = 0; c < CHECK_CS_COUNT; ++c) {
    const std::vector<SingleSafeAreaData>& areas = m_areas[c];
    if (areas.empty()) continue;
    sz::Line segment;
    bool moved = false;
    for (int i = 0; i < 3; ++i) {
      segment.start[i] = last[c][i];
      segment.end[i] = current[c][i];
      moved = moved || std::fabs(current[c][i] - last[c][i]) >= MOVEMENT_THRESHOLD;
    }
    // A coordinate system in which no axis moved by the threshold is skipped, so a pose at rest
    // there raises no violation. Each system is decided separately, as the same motion can differ
    // between them.
    if (!moved) continue;
    if (intersection == nullptr) {
      ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get IntersectionAABox from Frame!");
      return E_INVALID;
    }
    m_inclusive.clear();
    const SingleSafeAreaData* firstInclusive = nullptr;
    const auto safeZone = intersection->m_checkSafeZone;
    const auto exclusive = intersection->m_checkExclusiveWorkArea;
    for (const SingleSafeAreaData& area : areas) {
      sz::AABox box = area.box;
      if (!modifyBoxesByCheckSize(box, area.type, size)) continue;
      // An area takes part only with an enable flag that exists and is set; a null flag counts as
      // switched off.
      if (area.enable == nullptr || !area.enable->load(std::memory_order_relaxed)) continue;
      bool clear = true;
      std::uint32_t detail = 0;
      switch (area.type) {
        case SAFE_ZONE:
          clear = safeZone(box, segment, BOX_TOLERANCE);
          detail = DETAIL_SAFE_ZONE;
          break;
        case EXCLUSIVE_WORK_AREA:
          clear = exclusive(box, segment, BOX_TOLERANCE);
          detail = DETAIL_EXCL_WORK_AREA;
          break;
        case INCLUSIVE_WORK_AREA:
          m_inclusive.push_back(box);
          if (firstInclusive == nullptr) firstInclusive = &area;
          break;
        default: break;
      }
      if (!clear) {
        violation = SafeAreaViolation{};
        violation.detail = detail;
        violation.cs = static_cast<CheckCs>(c);
        violation.name = area.name.c_str();
        return 1;
      }
    }
    if (m_inclusive.empty()) continue;
    // The search starts with the whole path, parameters 0 to 1, as uncovered.
    m_uncovered.assign(1, sz::Uncovered{0.0, 1.0});
    if (intersection->m_checkInclusiveWorkAreas(m_inclusive, segment, m_uncovered, BOX_TOLERANCE)) continue;
    violation = SafeAreaViolation{};
    violation.detail = DETAIL_UNCOVERED;
    violation.cs = static_cast<CheckCs>(c);
    // No single box is at fault when the union leaves a gap, so the first inclusive area that took
    // part lends its name.
    violation.name = firstInclusive != nullptr ? firstInclusive->name.c_str() : INCLUSIVE_NAME;
    const sz::Uncovered part = m_uncovered.empty() ? sz::Uncovered{0.0, 1.0} : m_uncovered.front();
    violation.t0 = part.start;
    violation.t1 = part.end;
    // The parameters are turned into points by linear interpolation: from 2 to 4 on one axis, an
    // uncovered part of 0.25 to 0.5 gives 2.5 and 3.
    for (int i = 0; i < 3; ++i) {
      const double delta = segment.end[i] - segment.start[i];
      violation.p0[i] = segment.start[i] + delta * part.start;
      violation.p1[i] = segment.start[i] + delta * part.end;
    }
    return 1;
  }
  return 0;
}

core::MotionResult SafeAreaCheck::report(core::IObj& kin, const core::dia::CmdSourceInfo& source, core::ErrLevel level,
                           const SafeAreaViolation& v, const core::cfg::IKinUnitCfg* units,
                           core::data::IKinSafeAreaData* areaData) {
  // Set before anything else, so the error level holds even without a diagnosis object or unit
  // helper.
  kin.setErrLevel(level, false);
  core::dia::IDia* dia = kin.getDiagnosis();
  if (dia != nullptr) {
    switch (v.detail) {
      case DETAIL_SAFE_ZONE:
        dia->setNewDiag(DIAG_SAFE_AREA_EXEC, v.detail, source, ROBOTICS_TRACE_FILE, __func__, __LINE__, "Safe zone: %s", v.name);
        break;
      case DETAIL_EXCL_WORK_AREA:
        dia->setNewDiag(DIAG_SAFE_AREA_EXEC, v.detail, source, ROBOTICS_TRACE_FILE, __func__, __LINE__,
                        "excl. working area: %s", v.name);
        break;
      default: {
        // Both ends in the kinematics' position units where it has them.
        const auto* helper = dynamic_cast<const core::UnitHelperT*>(Frame::getInstance().getUnitHelper());
        if (helper == nullptr) {
          ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get UnitHelperT from Frame!");
          return 0xF0000004u;
        }
        double p0[3];
        double p1[3];
        const char* u[3] = {"", "", ""};
        for (int i = 0; i < 3; ++i) {
          p0[i] = v.p0[i];
          p1[i] = v.p1[i];
          const core::Unit unit = units != nullptr ? units->getPosUnit(static_cast<unsigned>(i)) : core::UNIT_NONE;
          const char* text = helper->unitToString != nullptr ? helper->unitToString(unit) : nullptr;
          double a = 0.0;
          double b = 0.0;
          // Value and unit text are replaced only if both ends convert; otherwise the axis prints
          // its unconverted values without a unit, so the two never mix.
          if (text != nullptr && helper->convertFromSI1 != nullptr &&
              helper->convertFromSI1(core::UNIT_OBJ_LINEAR, core::UnitValueType::POSITION, v.p0[i], unit, a) &&
              helper->convertFromSI1(core::UNIT_OBJ_LINEAR, core::UnitValueType::POSITION, v.p1[i], unit, b)) {
            p0[i] = a;
            p1[i] = b;
            u[i] = text;
          }
        }
        dia->setNewDiag(DIAG_SAFE_AREA_EXEC, v.detail, source, ROBOTICS_TRACE_FILE, __func__, __LINE__,
                        "uncovered path part (%.9f-%.9f): (%.9f%s;%.9f%s;%.9f%s) - (%.9f%s;%.9f%s;%.9f%s) in "
                        "coordinate system %s",
                        v.t0, v.t1, p0[0], u[0], p0[1], u[1], p0[2], u[2], p1[0], u[0], p1[1], u[1], p1[2], u[2],
                        csName(v.cs));
        break;
      }
    }
    dia->sendDiagnosis(ROBOTICS_TRACE_FILE, __func__, __LINE__);
  }
  if (areaData != nullptr) areaData->setLastSafeZoneViolationExecName(v.name);
  return 0;
}

}  // namespace motion::robotics
