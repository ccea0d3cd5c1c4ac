#pragma once
// Conversion of command values from an object's user units into SI. A
// failed conversion sets and sends the object's diagnosis with the
// caller's main code and source.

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
bool convertBrakeLimToSI(const UnitCtx& u, cmd::DynamicBreakLimitsT& lim, dia::IDia* d, std::uint32_t main,
                         const dia::CmdSourceInfo& info);

// The units of the 16 coordinates of a kinematics: the units of the axes at
// their indexes for axis values, else the kinematics' coordinate units;
// false with the reason for an object that is no kernel kinematics or an
// axis that cannot be asked.
bool kinPosUnits(IObj* kinematics, bool axisValues, std::array<Unit, 16>& units, std::string& text);
// The 16 target values of a kinematics in place from its units to SI;
// values that are no number are markers and stay. On failure the
// kinematics' diagnosis gets main / 0x0C570164 with the reason, sent.
bool convertKinPosToSI(IObj* kinematics, bool axisValues, double* values, dia::IDia* d, std::uint32_t main,
                       const dia::CmdSourceInfo& info);
// A target given as meaning/value pairs, in place from the kinematics'
// units to SI, each pair by its meaning; a pose that fails keeps its values
// and the diagnosis is sent as above.
bool convertKinPoseToSI(IObj* kinematics, cmd::CmdKinPose& pose, obj_manager::IObjectManager* objects, dia::IDia* d,
                        std::uint32_t main, const dia::CmdSourceInfo& info);

}  // namespace motion::core::bundle_if
