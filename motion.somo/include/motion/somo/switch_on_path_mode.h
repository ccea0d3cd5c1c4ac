#pragma once
// What a switch-on-path point watches for and what it does with its signal.

#include <cstdint>

namespace motion::somo {

enum class SwitchOnPathMode : std::uint32_t { ENTER_SPHERE = 0 };
enum class SwitchOnPathAction : std::uint32_t { SET_SIGNAL = 0, RESET_SIGNAL = 1 };

}  // namespace motion::somo
