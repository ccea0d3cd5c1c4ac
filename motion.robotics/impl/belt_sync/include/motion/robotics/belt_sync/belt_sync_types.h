#pragma once
// One coordinate system of the belt-sync option, shared by the option, its
// job object and the belt coordinate system.

#include <array>
#include <cstdint>

namespace motion::robotics {

struct OptionBeltSyncCS {
  std::uint8_t rotCapability = 0;       // motion::core::cmd::OriCap
  std::array<double, 4> orientation{};  // x, y, z, w
  std::array<double, 3> translation{};
  std::array<double, 10> auxOffsets{};
};

}  // namespace motion::robotics
