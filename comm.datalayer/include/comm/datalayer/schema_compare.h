#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reflection_object_generated.h"

// The FlatBuffers package ships its reflection tables without the object
// form; ours has the same layout, so a compiled schema unpacks into it.
namespace reflection {
using SchemaT = comm::datalayer::reflection_object::SchemaT;
using ObjectT = comm::datalayer::reflection_object::ObjectT;
using FieldT = comm::datalayer::reflection_object::FieldT;
using EnumT = comm::datalayer::reflection_object::EnumT;
using EnumValT = comm::datalayer::reflection_object::EnumValT;
using TypeT = comm::datalayer::reflection_object::TypeT;
using KeyValueT = comm::datalayer::reflection_object::KeyValueT;
}  // namespace reflection

namespace comm::datalayer {

// Decides whether a child schema reads and writes the data of a parent
// schema unchanged: every table, struct, enum and union the parent's root
// reaches must be in the child with the same layout. Stateless.
class SchemaCompare {
 public:
  struct Options {
    // Names of tables and enums must be equal as well.
    bool compareNames = false;
  };

  // State of one comparison.
  struct CompareData {
    std::vector<bool> visitedTables;  // indexed like the parent's objects
    std::vector<bool> visitedEnums;   // indexed like the parent's enums
    bool compareNames = false;
  };

  // Empty when the child is compatible, else one message on the first
  // incompatibility. Null schemas or schemas without root table answer a
  // message too.
  static std::string compareSchema(const std::unique_ptr<reflection::SchemaT>& parent,
                                   const std::unique_ptr<reflection::SchemaT>& child,
                                   const Options& options);

  static std::string compareTable(CompareData& data, int32_t parentIndex, const reflection::ObjectT& parentTable,
                                  const reflection::ObjectT& childTable, const reflection::SchemaT& parentSchema,
                                  const reflection::SchemaT& childSchema);

  static std::string compareEnum(CompareData& data, int32_t parentIndex, const reflection::EnumT& parentEnum,
                                 const reflection::EnumT& childEnum, const reflection::SchemaT& parentSchema,
                                 const reflection::SchemaT& childSchema);

  // Index of the first field named exactly `name`, or -1.
  static int32_t findFieldName(const std::vector<std::unique_ptr<reflection::FieldT>>& fields,
                               const std::string& name);
};

// Unpacks a compiled schema (.bfbs) after verifying it (identifier "BFBS",
// root offset inside the buffer, verifier depth 64 and 1000000 tables). Null
// when the bytes are no valid compiled schema.
std::unique_ptr<reflection::SchemaT> unpackSchema(const void* data, size_t size);

}  // namespace comm::datalayer
