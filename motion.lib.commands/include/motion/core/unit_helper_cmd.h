#pragma once
// Command values in the user units of an object's configuration turned
// into SI before a command is built. On failure the object's diagnosis is
// set and sent with the caller's main code and the command source, so the
// caller only has to stop; it must not go on with the value, which may be
// partly converted.

#include <cstdint>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/unit.h"
#include "motion/core/unit_helper.h"

namespace motion::core {
namespace cfg {
class IKinCfg;
}

// Detailed codes of the conversions.
inline constexpr std::uint32_t UNIT_DIAG_UNSUPPORTED = 0x0C570160;
inline constexpr std::uint32_t UNIT_DIAG_VEL = 0x0C570161;
inline constexpr std::uint32_t UNIT_DIAG_ACC = 0x0C570162;
inline constexpr std::uint32_t UNIT_DIAG_JERK = 0x0C570163;
inline constexpr std::uint32_t UNIT_DIAG_SINGLE = 0x0C570164;

class UnitHelperCmd {
 public:
  static bool convertSingleToSI(double& value, const ObjUnitConfig& units, UnitObjType objType,
                                UnitValueType valueType, dia::IDia* dia, std::uint32_t mainCode,
                                const dia::CmdSourceInfo& source);
  static bool convertLimToSI(cmd::DynamicLimitsT& lim, const ObjUnitConfig& units, UnitObjType objType,
                             dia::IDia* dia, std::uint32_t mainCode, const dia::CmdSourceInfo& source);
  static bool convertLimToSI(cmd::DynamicBreakLimitsT& lim, const ObjUnitConfig& units, UnitObjType objType,
                             dia::IDia* dia, std::uint32_t mainCode, const dia::CmdSourceInfo& source);
  // 16 coordinates in place; all stay unchanged on failure.
  static bool convertKinPosToSI(double* pos, const cfg::IKinCfg* cfg, bool withAxes, dia::IDia* dia,
                                std::uint32_t mainCode, const dia::CmdSourceInfo& source);
  static bool convertKinPoseToSI(cmd::CmdKinPose& pose, const cfg::IKinCfg& cfg, dia::IDia& dia,
                                 std::uint32_t mainCode, const dia::CmdSourceInfo& source);
};

// The unit helper's table extended by the command conversions, for
// libraries that reach this one only through the object factory.
class UnitHelperCmdT : public UnitHelperT {
 public:
  UnitHelperCmdT();
  ~UnitHelperCmdT() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;

  static bool convertLimToSIImpl(cmd::DynamicLimitsT&, const ObjUnitConfig&, UnitObjType, dia::IDia*, std::uint32_t,
                                 const dia::CmdSourceInfo&);
  static bool convertBreakLimToSIImpl(cmd::DynamicBreakLimitsT&, const ObjUnitConfig&, UnitObjType, dia::IDia*,
                                      std::uint32_t, const dia::CmdSourceInfo&);

  bool (*convertLimToSI)(cmd::DynamicLimitsT&, const ObjUnitConfig&, UnitObjType, dia::IDia*, std::uint32_t,
                         const dia::CmdSourceInfo&);
  bool (*convertBreakLimToSI)(cmd::DynamicBreakLimitsT&, const ObjUnitConfig&, UnitObjType, dia::IDia*,
                              std::uint32_t, const dia::CmdSourceInfo&);
  bool (*convertSingleToSI)(double&, const ObjUnitConfig&, UnitObjType, UnitValueType, dia::IDia*, std::uint32_t,
                            const dia::CmdSourceInfo&);
  bool (*convertKinPosToSI)(double*, const cfg::IKinCfg*, bool, dia::IDia*, std::uint32_t,
                            const dia::CmdSourceInfo&);
};

}  // namespace motion::core
