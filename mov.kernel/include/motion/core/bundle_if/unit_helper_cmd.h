#pragma once
// Conversion of command values from an object's user units into SI, through
// the command library's unit helpers. A failed conversion sets and sends the
// object's diagnosis with the caller's main code and source; the caller
// stops.

#include <array>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/unit.h"

namespace motion::core {
class IObj;
}

namespace motion::core::obj_manager {
class IObjectManager;
}

namespace motion::core::bundle_if {

struct UnitCtx {
  ObjUnitConfig units{};
  UnitObjType objType = UNIT_OBJ_LINEAR;
};

bool convertSingleToSI(const UnitCtx& u, UnitValueType type, double& value, dia::IDia* d, std::uint32_t main,
                       const dia::CmdSourceInfo& info);
bool convertLimToSI(const UnitCtx& u, cmd::DynamicLimitsT& lim, dia::IDia* d, std::uint32_t main,
                    const dia::CmdSourceInfo& info);
[[gnu::visibility("hidden")]] bool convertBrakeLimToSI(const UnitCtx& u, cmd::DynamicBreakLimitsT& lim, dia::IDia* d, std::uint32_t main,
                         const dia::CmdSourceInfo& info);

// The 16 target values of a kinematics in place from its units to SI
// through the command library's unit helpers: axis values in the units of
// their axes, the others in the kinematics' units; quiet NaN markers stay.
// The axes are found through the given object manager, else the
// kinematics' own, else the command library's. On failure the kinematics'
// diagnosis gets main / 0x0C570164 with the reason, sent, and the values
// stay unchanged.
bool convertKinPosToSI(IObj* kinematics, bool axisValues, double* values, dia::IDia* d, std::uint32_t main,
                       const dia::CmdSourceInfo& info, obj_manager::IObjectManager* objects = nullptr);
// A target given as meaning/value pairs, in place from the kinematics'
// units to SI, each pair by its meaning; a pose that fails keeps its values
// and the diagnosis is sent as above.
bool convertKinPoseToSI(IObj* kinematics, cmd::CmdKinPose& pose, obj_manager::IObjectManager* objects, dia::IDia* d,
                        std::uint32_t main, const dia::CmdSourceInfo& info);

}  // namespace motion::core::bundle_if
