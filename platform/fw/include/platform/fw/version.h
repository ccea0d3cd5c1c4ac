#pragma once
// Service versions "major.minor.micro" and the ranges dependencies ask
// for: "[a,b)", "[a,b]", "(a,b)", "(a,b]" and a bare version (at least
// that version).

#include <cstdint>
#include <optional>
#include <string>

namespace fw {

struct Version {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t micro = 0;

  // One to three dot-separated decimal numbers; nothing else.
  static std::optional<Version> parse(const std::string& text);
  std::string toString() const;
  auto operator<=>(const Version&) const = default;
};

class VersionRange {
 public:
  // Every version.
  VersionRange() = default;
  // Empty text is every version; a malformed text answers nothing.
  static std::optional<VersionRange> parse(const std::string& text);

  bool contains(const Version& version) const;

 private:
  Version m_low;
  bool m_lowIncluded = true;
  std::optional<Version> m_high;
  bool m_highIncluded = false;
};

}  // namespace fw
