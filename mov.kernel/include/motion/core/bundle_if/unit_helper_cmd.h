#pragma once
// Conversion of command values from an object's user units into SI. A
// failed conversion sets and sends the object's diagnosis with the
// caller's main code and source.

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/unit.h"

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

}  // namespace motion::core::bundle_if
