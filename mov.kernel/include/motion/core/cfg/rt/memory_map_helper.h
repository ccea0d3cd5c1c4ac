#pragma once
// Collects the variables of one real-time memory and produces its memory
// map (the data layer's MemoryMap table) with a revision.

#include <cstdint>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/variant.h"

namespace comm::datalayer {
struct Variable;
}

namespace motion::core::cfg {

class MemoryMapHelper {
 public:
  virtual ~MemoryMapHelper() = default;
  void addVariable(const char* name, std::uint32_t bitOffset, std::uint32_t bitSize, const std::string& type);
  const comm::datalayer::Variant* createMemoryMap(std::uint32_t revision);
  void clearMemMapData();

 private:
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> m_variables;
  flatbuffers::FlatBufferBuilder m_builder;
  comm::datalayer::Variant m_map;
};

// Low 32 bits of the standard string hash of the names, concatenated.
[[gnu::visibility("hidden")]] std::uint32_t memoryMapRevision(const std::vector<std::string>& names);

}  // namespace motion::core::cfg

namespace motion::core::cfg::rt {
using cfg::MemoryMapHelper;
using cfg::memoryMapRevision;
}  // namespace motion::core::cfg::rt
