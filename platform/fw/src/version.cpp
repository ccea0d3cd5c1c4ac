#include "platform/fw/version.h"

#include <limits>

namespace fw {

namespace {

std::string trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::optional<Version> Version::parse(const std::string& text) {
  uint32_t parts[3] = {0, 0, 0};
  size_t count = 0;
  size_t i = 0;
  if (text.empty()) return std::nullopt;
  while (true) {
    if (count == 3) return std::nullopt;
    uint64_t value = 0;
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text[i] - '0');
      if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
      ++i;
    }
    if (i == start) return std::nullopt;
    parts[count++] = static_cast<uint32_t>(value);
    if (i == text.size()) break;
    if (text[i] != '.') return std::nullopt;
    ++i;
  }
  return Version{parts[0], parts[1], parts[2]};
}

std::string Version::toString() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

std::optional<VersionRange> VersionRange::parse(const std::string& raw) {
  const std::string text = trim(raw);
  VersionRange range;
  if (text.empty()) return range;
  const char open = text.front();
  if (open != '[' && open != '(') {
    const auto low = Version::parse(text);
    if (!low) return std::nullopt;
    range.m_low = *low;
    return range;
  }
  const char close = text.back();
  if (text.size() < 2 || (close != ']' && close != ')')) return std::nullopt;
  const std::string inner = text.substr(1, text.size() - 2);
  const size_t comma = inner.find(',');
  if (comma == std::string::npos || inner.find(',', comma + 1) != std::string::npos) return std::nullopt;
  const auto low = Version::parse(trim(inner.substr(0, comma)));
  const auto high = Version::parse(trim(inner.substr(comma + 1)));
  if (!low || !high) return std::nullopt;
  range.m_low = *low;
  range.m_lowIncluded = open == '[';
  range.m_high = *high;
  range.m_highIncluded = close == ']';
  // A range that holds no version is a mistake, not a wish.
  if (*low > *high) return std::nullopt;
  if (*low == *high && !(range.m_lowIncluded && range.m_highIncluded)) return std::nullopt;
  return range;
}

bool VersionRange::contains(const Version& version) const {
  if (m_lowIncluded ? version < m_low : version <= m_low) return false;
  if (!m_high) return true;
  return m_highIncluded ? version <= *m_high : version < *m_high;
}

}  // namespace fw
