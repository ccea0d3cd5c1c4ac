#pragma once
// The data-layer memories a living process has mapped, read from its maps.
// Exact where the process-id group in the names (16 bits) is shared by other
// processes of a parallel test run.

#include <sys/types.h>

#include <cstdio>
#include <set>
#include <string>

namespace testing_support {

inline std::set<std::string> dataLayerMemoriesMappedBy(pid_t pid) {
  std::set<std::string> names;
  std::FILE* maps = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r");
  if (maps == nullptr) return names;
  char line[4096];
  const std::string folder = "/dev/shm/";
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t at = text.find(folder + "datalayer.");
    if (at == std::string::npos || text.find(" (deleted)") != std::string::npos) continue;
    names.insert(text.substr(at + folder.size()));
  }
  std::fclose(maps);
  return names;
}

}  // namespace testing_support
