/*
 * Translates mapping value ids to names and descriptions and back through constant tables. Id 0
 * stands for no match: ids outside 1 to the table count give "unknown" or description 0, and a
 * text that is not found gives 0.
 */
#include "comm/axisprofile/axisprofile_types.h"

namespace comm::axisprofile {

std::string inputMappingValueIdToString(uint32_t id) {
  return (id >= 1 && id < IN_COUNT) ? AprInputMappingValueIDStrings.at(id) : std::string("unknown");
}
std::string outputMappingValueIdToString(uint32_t id) {
  return (id >= 1 && id < OUT_COUNT) ? AprOutputMappingValueIDStrings.at(id) : std::string("unknown");
}
std::string inputMappingValueIdToDescription(uint32_t id) {
  return AprInputMappingValueIDDescriptions.at((id >= 1 && id < IN_COUNT) ? id : 0);
}

namespace {
// Linear search from id 1, so slot 0 is no candidate and a result of 0 means not found or null
// text.
template <typename Table>
uint32_t findId(const Table& table, const char* text) {
  if (text == nullptr) return 0;
  for (size_t id = 1; id < Table::size(); ++id) {
    if (table.at(id) == text) return static_cast<uint32_t>(id);
  }
  return 0;
}
}  // namespace

InputMappingValueID stringToInputMappingValueID(const char* text) {
  return static_cast<InputMappingValueID>(findId(AprInputMappingValueIDStrings, text));
}
OutputMappingValueID stringToOutputMappingValueID(const char* text) {
  return static_cast<OutputMappingValueID>(findId(AprOutputMappingValueIDStrings, text));
}

}  // namespace comm::axisprofile
