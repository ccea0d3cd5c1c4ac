/*
 * Splits an address text into segments and rebuilds it in one normal form, without empty segments
 * and with a separator after each one.
 */
#include "address.h"

namespace comm::datalayer {

inline namespace v2_6_4 {

Address::Address(const std::string& text) : m_separator("/") { parse(text); }

Address::~Address() = default;

void Address::parse(const std::string& source) {
  // The text may be one of this object's own members, cleared below.
  const std::string text = source;
  m_segments.clear();
  m_address.clear();
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t next = text.find(m_separator, begin);
    // A separator right at begin means an empty segment, which is skipped: "/a//b" gives the
    // segments a and b and the address "a/b/".
    if (next == begin) {
      begin += m_separator.size();
      continue;
    }
    if (next == std::string::npos) {
      m_segments.push_back(text.substr(begin));
      break;
    }
    m_segments.push_back(text.substr(begin, next - begin));
    begin = next + m_separator.size();
  }
  for (const std::string& segment : m_segments) {
    m_address += segment;
    m_address += m_separator;
  }
}

}  // namespace v2_6_4

}  // namespace comm::datalayer
