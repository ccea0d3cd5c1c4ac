#pragma once
// The record of a controller-based homing command, its unpacking from the
// data-layer value and the check of the search distance against the travel
// range. Plain functions so the command and the gantry command share them.

#include <cstddef>
#include <cstdint>

#include "motion/core/cmd/axs/axs_cmd_ctrl_homing.h"
#include "motion/core/cmd/cmd_types.h"

namespace motion::drivecmd::fbtypes {
struct HomingParam;
}

namespace motion::drivecmd::cmd::axs {

inline constexpr const char* CTRL_HOMING_CMD_NAME = "CtrlBasedHoming";
inline constexpr std::uint32_t CTRL_HOMING_OK = 0x110000;
inline constexpr std::uint32_t CTRL_HOMING_ERR_PARAM = 0xF011000F;
inline constexpr std::uint32_t CTRL_HOMING_ERR_RANGE = 0xF0110004;

// Fills `out` from the schema's table; `directionDefaulted` tells the caller
// that the direction text was neither "+" nor "-" and positive was taken.
[[gnu::visibility("hidden")]] void unpackHomingTable(core::cmd::HomingParam& out, const fbtypes::HomingParam& table, bool& directionDefaulted);

// Verifies a whole "CtrlBasedHoming" value and unpacks its parameter table.
// A value without the parameter table, its direction or either limits table
// is refused: the search would run with undefined limits.
// `unverified` tells a buffer the verifier refused from a well-formed value
// that lacks one of these tables (only the latter is traced).
[[gnu::visibility("hidden")]] std::uint32_t unpackCtrlHomingValue(const std::uint8_t* bytes, std::size_t size, core::cmd::HomingParam& out,
                                    bool& directionDefaulted, bool* unverified = nullptr);

// Signed target distance of the forward search, after the check against the
// travel range between the position limits (a modulo axis whose limits span
// the whole turn is treated as unlimited).
[[gnu::visibility("hidden")]] std::uint32_t ctrlHomingTargetDistance(double travelDisLim, std::int32_t direction, double minPos, double maxPos,
                                       bool modulo, double moduloValue, double& distance, double& range);

// Which check of a homing record (already in SI units) failed, in the order
// they are made; the command turns each into its own diagnosis.
enum class CtrlHomingCheck : std::uint8_t {
  Ok = 0,
  RefPosOutOfLimits,  // "Position limit exceeded on %s."
  BadDirection,       // "Homing direction should positive or negative."
  BadRefType,         // "Reference type should be %s or %s."
  BadRefMode,         // "SetNewPos type should be %s or %s or %s."
};

// The enumerations are compared unsigned, so the undefined markers (-1)
// fail too. A non-finite reference position is outside every limit.
[[gnu::visibility("hidden")]] CtrlHomingCheck checkCtrlHomingParam(const core::cmd::HomingParam& param, double minPos, double maxPos);

}  // namespace motion::drivecmd::cmd::axs
