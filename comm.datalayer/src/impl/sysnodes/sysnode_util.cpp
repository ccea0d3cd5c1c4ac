/*
 * Builds FlatBuffers values and splits node addresses for the system nodes.
 */
#include "sysnode_util.h"

#include "diagnosis_generated.h"

namespace comm::datalayer::sysnodes {

Variant finished(const flatbuffers::FlatBufferBuilder& builder) {
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

Variant diagnosis(uint32_t mainCode, const std::string& text) {
  flatbuffers::FlatBufferBuilder builder(1024);
  // The string must be finished before the table starts, because FlatBuffers cannot nest them.
  const auto description = builder.CreateString(text);
  DiagnosisBuilder table(builder);
  table.add_mainDiagnosisCode(mainCode);
  table.add_dynamicDescription(description);
  builder.Finish(table.Finish());
  return finished(builder);
}

std::string childOf(const std::string& address, const std::string& base) {
  // With base "a/b", "a/b/c/d" gives "c/d"; "a/b", "a/b/" and "a/bc" give an empty string.
  if (address.size() <= base.size() + 1 || address.compare(0, base.size(), base) != 0 || address[base.size()] != '/') {
    return std::string();
  }
  return address.substr(base.size() + 1);
}

}  // namespace comm::datalayer::sysnodes
