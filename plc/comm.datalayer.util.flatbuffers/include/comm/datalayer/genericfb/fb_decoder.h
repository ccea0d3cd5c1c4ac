#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/genericfb/fb_base.h"

namespace comm::datalayer::genericfb {

// Reads a FlatBuffers value field by field, by name, against a schema known
// at run time. The data are verified against the schema before the first
// field is read. Belongs to one thread; both variants must stay unchanged
// while the decoder lives.
class FbDecoder : public FbBase {
 public:
  FbDecoder(const Variant& schema, const Variant& data);
  ~FbDecoder() override;

  DlResult initDecoder();

  // Enters the root (empty name on an empty stack), a named table field, or
  // element `index` of the current vector of tables.
  DlResult decodeFieldStructureStart(const char* name, uint32_t index, reflection::ObjectT** structDef,
                                     const flatbuffers::Table** table);
  DlResult decodeFieldStructureEnd(const reflection::ObjectT* structDef);
  DlResult decodeFieldStructureVectorStart(const char* name, reflection::ObjectT** structDef, const void** vector,
                                           uint32_t& count);
  DlResult decodeFieldStructureVectorEnd(const reflection::ObjectT* structDef);
  DlResult decodeFieldUnionStart(const char* name, uint32_t index, reflection::ObjectT** structDef, uint8_t& type,
                                 const flatbuffers::Table** table, reflection::EnumT** enumDef = nullptr);
  DlResult decodeFieldUnionEnd(const reflection::ObjectT* structDef);
  DlResult decodeFieldStructUnionEnd(const reflection::ObjectT* structDef, bool isUnion);

  DlResult getSubTypeTables(const reflection::TypeT** type, reflection::ObjectT** structDef,
                            const flatbuffers::Table** table);
  DlResult getField(const char* name, reflection::FieldT** field, const flatbuffers::Table** table);

  DlResult decodeField(const char* name, std::string& value);
  DlResult decodeField(const char* name, std::vector<std::string>& value);
  DlResult decodeField(const char* name, Variant& value);
  // Scalars of bool, the fixed-width integers, float and double.
  template <typename T>
  DlResult decodeField(const char* name, T& value);
  template <typename T>
  DlResult decodeField(const char* name, std::vector<T>& value);

  DlResult checkEnum(int32_t index, bool& isBitFlags, reflection::EnumT** enumDef = nullptr) const {
    return checkEnumImpl(index, isBitFlags, enumDef);
  }

 private:
  // How an entry's position is read: a table through its vtable, a vector
  // of tables (entered by its elements only), or an inline object.
  enum class Kind : uint8_t { Table, Vector, Struct };
  using Entry = std::pair<const flatbuffers::Table*, const reflection::TypeT*>;

  // The kind of the stack entry at an index, told from the stack itself.
  [[gnu::visibility("hidden")]] Kind kindAt(size_t index) const;
  [[gnu::visibility("hidden")]] DlResult currentEntry(const Entry*& entry, Kind& kind, reflection::ObjectT*& structDef);
  // Address of a present field's inline bytes, null when absent.
  [[gnu::visibility("hidden")]]
  const uint8_t* fieldAddress(const Entry& entry, Kind kind, const reflection::FieldT& field) const;
  // Target of a present offset field of a table, null when absent.
  [[gnu::visibility("hidden")]] const uint8_t* fieldTarget(const Entry& entry, const reflection::FieldT& field) const;
  [[gnu::visibility("hidden")]] DlResult push(const void* position, const reflection::TypeT* type);
  template <typename T>
  [[gnu::visibility("hidden")]] DlResult readScalar(const char* name, VariantType type, T& value);
  template <typename T>
  [[gnu::visibility("hidden")]] DlResult readVector(const char* name, VariantType type, std::vector<T>& value);

  const Variant& m_dataVariant;
  const uint8_t* m_buffer = nullptr;
  const flatbuffers::Table* m_rootTable = nullptr;
  reflection::TypeT m_rootType;
  std::vector<std::pair<const flatbuffers::Table*, const reflection::TypeT*>> m_structStack;

  friend struct FbDecoderTestAccess;
};

}  // namespace comm::datalayer::genericfb
