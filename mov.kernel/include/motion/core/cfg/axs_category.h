#pragma once
// The category of an axis, one definition for the system's interface and the
// axis object. Unscoped: callers use both cfg::DRIVEAXS and
// cfg::AxsCategory::DRIVEAXS, and compare it with the interface's plain
// numbers.

#include <cstdint>

namespace motion::core::cfg {

enum AxsCategory : std::uint32_t { UNDEFINED = 0, DRIVEAXS = 1, ENCODERAXS = 2, C2C = 3, MOVERAXS = 4 };

}  // namespace motion::core::cfg
