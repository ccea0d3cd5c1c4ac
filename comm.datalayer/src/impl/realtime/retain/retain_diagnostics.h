#pragma once

// The driver's report of damaged pages of the non-volatile memory: the lines
// "<x> 1 <page> ..." (six fields or more) of "<directory>/diagnostics".

#include <cstdint>
#include <string>
#include <vector>

#include "retain_diagnosis_generated.h"

namespace comm::datalayer {

class RetainDiagnostics {
 public:
  explicit RetainDiagnostics(const std::string& path);
  virtual ~RetainDiagnostics() = default;
  std::vector<RetainCorrupted> getCorrupt() const { return m_corrupted; }

 private:
  std::string m_path;
  std::vector<RetainCorrupted> m_corrupted;
};

}  // namespace comm::datalayer
