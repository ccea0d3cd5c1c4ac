#pragma once
// The stand-ins' configuration files: read whole, up to a bound, so a huge
// file is refused by the parser's size check instead of being held in memory.

#include <cstddef>
#include <fstream>
#include <string>

namespace platform {

inline constexpr std::size_t MAX_CONFIGURATION_BYTES = 1024 * 1024;

// At most MAX_CONFIGURATION_BYTES + 1 bytes of the file, so the caller sees
// that it is too large. False with "<path>: cannot be opened" in `error`.
inline bool readConfigurationFile(const std::string& path, std::string& content, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be opened";
    return false;
  }
  content.assign(MAX_CONFIGURATION_BYTES + 1, '\0');
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(file.gcount()));
  return true;
}

}  // namespace platform
