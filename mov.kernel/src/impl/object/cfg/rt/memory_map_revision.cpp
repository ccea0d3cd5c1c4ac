// The memory map's revision, in a source of its own so that the tests that
// compare revisions build it in.

#include <functional>

#include "motion/core/cfg/rt/memory_map_helper.h"

namespace motion::core::cfg {

std::uint32_t memoryMapRevision(const std::vector<std::string>& names) {
  std::string all;
  for (const auto& name : names) {
    all += name;
  }
  return static_cast<std::uint32_t>(std::hash<std::string>{}(all));
}

}  // namespace motion::core::cfg
