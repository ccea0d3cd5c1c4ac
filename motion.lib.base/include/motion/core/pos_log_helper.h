#pragma once
// Remembers the last eight positions for diagnoses of position jumps.

#include <cstdint>

namespace motion::core {

class PosLogHelper {
public:
  static constexpr std::uint32_t LOG_SIZE = 8;
  static constexpr std::uint32_t TEXT_SIZE = 200;

  PosLogHelper();
  virtual ~PosLogHelper() = default;

  void addPosToLog(double position);
  // "posList: " and the positions newest first, each "%0.8f; "; owned by
  // the object, valid until the next call; at most 198 characters.
  const char* getLogString();

private:
  double m_positions[LOG_SIZE] = {};
  std::uint32_t m_next = 0;
  char m_text[TEXT_SIZE] = {};
  std::uint32_t m_prefixLength = 0;
};

}  // namespace motion::core
