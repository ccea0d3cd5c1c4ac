#pragma once

// Texts taken from a memory image: an element of `bytes` bytes is read no
// further than its end, whether or not it holds a terminator, and handed on
// as a terminated copy.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plc::cmp::datalayer {
namespace {

// A STRING's bytes up to its terminator or the element's end.
inline std::string boundedIecString(const void* at, size_t bytes) {
  const auto* text = static_cast<const char*>(at);
  return std::string(text, text != nullptr && bytes != 0 ? strnlen(text, bytes) : 0);
}

// A WSTRING's whole code units up to its terminator or the element's end,
// terminated; an odd last byte is no unit.
inline std::vector<uint16_t> boundedIecWstring(const void* at, size_t bytes) {
  std::vector<uint16_t> units;
  const auto* raw = static_cast<const uint8_t*>(at);
  for (size_t i = 0; raw != nullptr && i + 1 < bytes; i += 2) {
    uint16_t unit = 0;
    std::memcpy(&unit, raw + i, sizeof unit);
    if (unit == 0) break;
    units.push_back(unit);
  }
  units.push_back(0);
  return units;
}

}  // namespace
}  // namespace plc::cmp::datalayer
