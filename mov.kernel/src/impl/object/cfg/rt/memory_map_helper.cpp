#include "motion/core/cfg/rt/memory_map_helper.h"

#include <algorithm>
#include <functional>

#include "memory_map_generated.h"

namespace motion::core::cfg {

void MemoryMapHelper::addVariable(const char* name, std::uint32_t bitOffset, std::uint32_t bitSize,
                                  const std::string& type) {
  const auto typeOffset = m_builder.CreateString(type);
  const auto nameOffset = m_builder.CreateString(name != nullptr ? name : "");
  comm::datalayer::VariableBuilder variable(m_builder);
  variable.add_name(nameOffset);
  variable.add_bitoffset(bitOffset);
  variable.add_bitsize(bitSize);
  variable.add_type(typeOffset);
  m_variables.push_back({name != nullptr ? name : "", variable.Finish().o});
}

const comm::datalayer::Variant* MemoryMapHelper::createMemoryMap(std::uint32_t revision) {
  std::vector<Entry> sorted = m_variables;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> offsets;
  offsets.reserve(sorted.size());
  for (const auto& entry : sorted) {
    offsets.emplace_back(entry.offset);
  }
  const auto vector = m_builder.CreateVector(offsets);
  comm::datalayer::MemoryMapBuilder map(m_builder);
  map.add_variables(vector);
  map.add_revision(revision);
  m_builder.Finish(map.Finish());
  m_map.setFlatbuffers(m_builder.GetBufferPointer(), m_builder.GetSize());
  return &m_map;
}

void MemoryMapHelper::clearMemMapData() {
  m_variables.clear();
  m_builder.Clear();
}

}  // namespace motion::core::cfg
