#include "retain_diagnostics.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "util.h"

namespace comm::datalayer {

RetainDiagnostics::RetainDiagnostics(const std::string& path) : m_path(path + "/diagnostics") {
  std::ifstream file(m_path);
  if (!file) return;
  std::string line;
  while (std::getline(file, line)) {
    // Each blank ends a field: two blanks in a row make an empty one.
    const std::vector<std::string> fields = Util::split(line, " ");
    if (fields.size() < 6 || fields[1] != "1") continue;
    const std::string& text = fields[2];
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) continue;
    errno = 0;
    const unsigned long long page = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) continue;
    // Reduced to 32 bits, as the device's offsets are.
    constexpr uint64_t kPage = 4096;
    m_corrupted.emplace_back(static_cast<uint32_t>(page * kPage), static_cast<uint32_t>((page + 1) * kPage));
  }
}

}  // namespace comm::datalayer
