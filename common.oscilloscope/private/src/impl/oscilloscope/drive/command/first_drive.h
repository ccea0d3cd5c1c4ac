#pragma once
// The drive that the signal list, buffer, trigger and words use: the first
// in the map's iteration order. Kept to this library.

#include <string>
#include <unordered_map>

namespace comm::osci::drive {

static inline std::string firstDrive(const std::unordered_map<std::string, unsigned char>& paths) {
  return paths.empty() ? std::string() : paths.begin()->first;
}

}  // namespace comm::osci::drive
