#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <flatbuffers/reflection.h>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "reflection_object_generated.h"

// The object form of the reflection schema: FlatBuffers ships its
// reflection tables without it; the data layer's has the same layout.
namespace reflection {
using SchemaT = comm::datalayer::reflection_object::SchemaT;
using ObjectT = comm::datalayer::reflection_object::ObjectT;
using FieldT = comm::datalayer::reflection_object::FieldT;
using EnumT = comm::datalayer::reflection_object::EnumT;
using EnumValT = comm::datalayer::reflection_object::EnumValT;
using TypeT = comm::datalayer::reflection_object::TypeT;
using KeyValueT = comm::datalayer::reflection_object::KeyValueT;
}  // namespace reflection

namespace comm::datalayer::genericfb {

// Base types of the object form; the same numbers as reflection::BaseType.
namespace ro = comm::datalayer::reflection_object;

// A base type byte of a schema from outside may hold any value; those
// outside the known ones read as MaxBaseType, which no reader accepts.
inline reflection::BaseType knownBaseType(int32_t value) {
  return value >= reflection::None && value <= reflection::MaxBaseType ? static_cast<reflection::BaseType>(value)
                                                                        : reflection::MaxBaseType;
}
inline reflection::BaseType baseType(const reflection::TypeT& type) { return knownBaseType(type.base_type); }
inline reflection::BaseType elementType(const reflection::TypeT& type) { return knownBaseType(type.element); }

// Common part of the field-wise decoder and encoder: the schema they work
// against, unpacked into the reflection object model, and the questions
// both ask of it. No lock, no trace.
class FbBase {
 public:
  static const char* const ATTRIBUTE_BIT_FLAGS;
  // Which FlatBuffers base types take a value of a VariantType; pairs of
  // one key keep their order (getVariantType takes the first).
  static const std::multimap<VariantType, reflection::BaseType> m_dlToFbTypeMap;

  explicit FbBase(const Variant& schema);
  virtual ~FbBase() = 0;
  FbBase(const FbBase&) = delete;
  FbBase& operator=(const FbBase&) = delete;

  // Verifies and unpacks the schema variant. DL_TYPE_MISMATCH for a
  // variant of another type or a schema that fails verification or whose
  // indexes point outside its lists; the schema parsed before stays.
  DlResult initParser();

  static reflection::FieldT* findField(const char* name, const std::vector<std::unique_ptr<reflection::FieldT>>& fields);
  bool checkType(VariantType type, const reflection::FieldT* field) const;
  VariantType getVariantType(const reflection::FieldT* field) const;
  // An object type with a fixed length.
  bool isStruct(const reflection::TypeT& type) const;
  bool checkAttributes(const std::vector<std::unique_ptr<reflection::KeyValueT>>& attributes, const std::string& key,
                       const std::string& value) const;
  DlResult checkEnumImpl(int32_t index, bool& isBitFlags, reflection::EnumT** enumDef = nullptr) const;


 protected:
  // The object at an index of the schema's object list, the root table for
  // m_rootIndex, null for anything else.
  [[gnu::visibility("hidden")]] reflection::ObjectT* objectAt(int32_t index) const;
  [[gnu::visibility("hidden")]] reflection::EnumT* enumAt(int32_t index) const;
  // findField on the object at an index (m_rootIndex: the root table).
  [[gnu::visibility("hidden")]] reflection::FieldT* lookupField(int32_t objectIndex, const char* name) const;
  // An object value that lies inline: the schema declares its object a
  // struct. A fixed length alone does not make a table inline: the verified
  // buffer holds an offset there, and reading it inline would leave the buffer.
  [[gnu::visibility("hidden")]] bool isInline(const reflection::TypeT& type) const;
  // Verifies a buffer of the parsed schema's root table: every offset,
  // table, vector, string, union and required field, at most 64 tables deep
  // and 1,000,000 tables. Every read it makes is bounds-checked first.
  [[gnu::visibility("hidden")]] bool verifyData(const uint8_t* data, size_t size) const;

  const Variant& m_schemaVariant;
  std::unique_ptr<reflection::SchemaT> m_schema;
  const int32_t m_rootIndex = -1;
};

// Bytes and size of a variant's value: its buffer, or its inline word.
[[gnu::visibility("hidden")]] void variantBytes(const Variant& value, const uint8_t*& data, size_t& size);

}  // namespace comm::datalayer::genericfb
