#include "server_directory.h"

#include <string>
#include <string_view>
#include <vector>

namespace comm::datalayer {

namespace {

std::vector<std::string_view> segmentsOf(std::string_view pattern) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (true) {
    const size_t slash = pattern.find('/', start);
    segments.push_back(pattern.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

}  // namespace

bool ServerDirectory::patternsOverlap(const std::string& a, const std::string& b) {
  // "*" stands for one segment, "**" for one or more: walk both patterns
  // over the segments of a common address.
  const std::vector<std::string_view> x = segmentsOf(a);
  const std::vector<std::string_view> y = segmentsOf(b);
  const size_t n = x.size();
  const size_t m = y.size();
  // can[i][j]: the rests from x[i] and y[j] on match a common address.
  std::vector<std::vector<char>> can(n + 1, std::vector<char>(m + 1, 0));
  can[n][m] = 1;
  for (size_t i = n + 1; i-- > 0;) {
    for (size_t j = m + 1; j-- > 0;) {
      if (i == n || j == m) {
        if (i != n || j != m) can[i][j] = 0;
        continue;
      }
      const bool xs = x[i] == "**";
      const bool ys = y[j] == "**";
      const bool one = xs || ys || x[i] == "*" || y[j] == "*" || x[i] == y[j];
      bool result = one && can[i + 1][j + 1];
      if (!result && xs) result = can[i][j + 1] != 0;  // x's "**" takes another segment
      if (!result && ys) result = can[i + 1][j] != 0;  // y's "**" takes another segment
      can[i][j] = result ? 1 : 0;
    }
  }
  return can[0][0] != 0;
}

}  // namespace comm::datalayer
