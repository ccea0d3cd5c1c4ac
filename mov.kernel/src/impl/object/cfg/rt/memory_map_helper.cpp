/*
 * Collects variable descriptions in a flatbuffers builder and turns them into a memory map sorted
 * by name. Variables are added first, then createMemoryMap() finishes the buffer, and
 * clearMemMapData() prepares for another layout.
 */
#include "motion/core/cfg/rt/memory_map_helper.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "memory_map_generated.h"

namespace motion::core::cfg {

void MemoryMapHelper::addVariable(const char* name, std::uint32_t bitOffset, std::uint32_t bitSize,
                                  const std::string& type) {
  // Strings have to be written before the table is started, as flatbuffers does not allow nested
  // construction.
  const auto typeOffset = m_builder.CreateString(type);
  const auto nameOffset = m_builder.CreateString(name != nullptr ? name : "");
  comm::datalayer::VariableBuilder variable(m_builder);
  variable.add_name(nameOffset);
  variable.add_bitoffset(bitOffset);
  variable.add_bitsize(bitSize);
  variable.add_type(typeOffset);
  m_variables.push_back(variable.Finish());
}

const comm::datalayer::Variant* MemoryMapHelper::createMemoryMap(std::uint32_t revision) {
  // The names are read back from the tables already written; nothing is
  // added to the builder while sorting, so the pointers stay valid.
  auto nameOf = [this](flatbuffers::Offset<comm::datalayer::Variable> v) {
    const flatbuffers::String* n = flatbuffers::GetTemporaryPointer(m_builder, v)->name();
    return n != nullptr ? std::string_view(n->c_str(), n->size()) : std::string_view();
  };
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> sorted = m_variables;
  // Only the listing order changes; each variable keeps its bit offset. "b/pos", "a/vel" is listed
  // as "a/vel", "b/pos".
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&nameOf](auto a, auto b) { return nameOf(a) < nameOf(b); });
  const auto vector = m_builder.CreateVector(sorted);
  comm::datalayer::MemoryMapBuilder map(m_builder);
  map.add_variables(vector);
  map.add_revision(revision);
  m_builder.Finish(map.Finish());
  m_map.setFlatbuffers(m_builder.GetBufferPointer(), m_builder.GetSize());
  // Points to a member that the next call overwrites.
  return &m_map;
}

// The stored offsets refer to positions in the builder's buffer, so both must be cleared together.
void MemoryMapHelper::clearMemMapData() {
  m_variables.clear();
  m_builder.Clear();
}

}  // namespace motion::core::cfg
