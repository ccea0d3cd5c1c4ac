#pragma once

// The driver's report of damaged pages of the non-volatile memory: the lines
// "<x> 1 <page> ..." (six fields or more) of "<directory>/diagnostics".

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace comm::datalayer {

class RetainDiagnostics {
 public:
  using Range = std::pair<uint32_t, uint32_t>;  // begin, end
  static constexpr uint32_t kPageSize = 4096;

  explicit RetainDiagnostics(const std::string& path);
  virtual ~RetainDiagnostics() = default;
  std::vector<Range> getCorrupt() const { return m_corrupted; }

 private:
  std::string m_path;
  std::vector<Range> m_corrupted;
};

}  // namespace comm::datalayer
