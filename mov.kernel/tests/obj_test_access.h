/*
 * Static accessors that read an object's preparation state, construction result, diagnosis code
 * and remaining-time flag without changing it. The tick function alone takes a non-const object,
 * since it moves the execution tick on by hand.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "motion/core/obj.h"

// Tests read the object's private state through this one seam.
namespace motion::core {
struct ObjTestAccess {
  static MotionResult constructionResult(const Obj& o) { return o.m_constructionResult; }
  static bool prepError(const Obj& o) { return o.m_prepError.load(); }
  static std::size_t prepStackSize(const Obj& o) { return o.m_prepStack.size(); }
  static bool remainingTimeSet(const Obj& o) { return o.hasRemainingCycleTime(); }
  static std::uint32_t mainDiagCodeAddCmd(const Obj& o) { return o.getMainDiagCodeAddCmd(); }
  static void advanceExecTick(Obj& o) { o.advanceExecTick(); }
};
}  // namespace motion::core
