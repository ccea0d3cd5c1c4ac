/*
 * Keeps the latest positions in a ring and prints them, newest first, behind a prefix. The
 * returned text is a member buffer that the next getLogString call overwrites.
 */
#include "motion/core/pos_log_helper.h"

#include <cstdio>
#include <cstring>

namespace motion::core {

namespace {
constexpr char PREFIX[] = "posList: ";
constexpr std::uint32_t MAX_TEXT_LENGTH = 198;
}  // namespace

PosLogHelper::PosLogHelper() {
  std::memcpy(m_text, PREFIX, sizeof PREFIX);
  m_prefixLength = sizeof PREFIX - 1;
}

void PosLogHelper::addPosToLog(double position) {
  m_positions[m_next] = position;
  m_next = (m_next + 1) % LOG_SIZE;
}

const char* PosLogHelper::getLogString() {
  std::uint32_t length = m_prefixLength;
  m_text[length] = '\0';
  for (std::uint32_t i = 0; i < LOG_SIZE; ++i) {
    // m_next is the slot to write next, so the newest value lies one before it; adding LOG_SIZE
    // keeps the unsigned index from wrapping below 0.
    const double p = m_positions[(m_next + LOG_SIZE - 1 - i) % LOG_SIZE];
    // Room for the longest "%0.8f" of a double (309 digits, sign, point
    // and eight decimals) and the separator.
    char entry[330];
    const int n = std::snprintf(entry, sizeof entry, "%0.8f; ", p);
    if (n <= 0) {
      break;
    }
    const std::uint32_t room = MAX_TEXT_LENGTH - length;
    // An entry that does not fit is cut off, even inside a number.
    const std::uint32_t take = static_cast<std::uint32_t>(n) < room ? static_cast<std::uint32_t>(n) : room;
    std::memcpy(m_text + length, entry, take);
    length += take;
    m_text[length] = '\0';
    if (take < static_cast<std::uint32_t>(n) || length >= MAX_TEXT_LENGTH) {
      break;
    }
  }
  return m_text;
}

}  // namespace motion::core
