#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/genericfb/fb_base.h"

namespace comm::datalayer::genericfb {

// Builds one FlatBuffers value field by field, by name, against a schema
// known at run time. Callers walk parent first; strings and vectors go to
// the builder when their field is set, scalars wait, and a table is written
// when its level closes, so children always precede their parents in the
// buffer. Belongs to one thread; the schema variant must outlive it.
class FbEncoder : public FbBase {
 public:
  // Pending value of one field: an offset of what was written for it, or a
  // scalar that waits for its table.
  struct Value {
    uint32_t offset = 0xFFFF;
    Variant scalar;
  };

  explicit FbEncoder(const Variant& schema);
  ~FbEncoder() override;

  DlResult initEncoder();

  DlResult encodeFieldStructureStart(const char* name, reflection::ObjectT** structDef);
  DlResult encodeFieldStructureEnd(const reflection::ObjectT* structDef);
  DlResult encodeFieldStructureVectorStart(const char* name, reflection::ObjectT** structDef);
  DlResult encodeFieldStructureVectorEnd(const reflection::ObjectT* structDef);

  DlResult encodeFieldUnionStart(const char* name, uint8_t typeId, reflection::ObjectT** structDef);
  DlResult encodeFieldUnionStart(const char* name, const std::string& key, const std::string& value,
                                 reflection::ObjectT** structDef);
  DlResult encodeFieldUnionNone(const char* name);
  DlResult encodeFieldUnionEnd(const reflection::ObjectT* structDef);

  // Scalars of bool, the fixed-width integers, float and double.
  template <typename T>
  DlResult encodeField(const char* name, T value);
  template <typename T>
  DlResult encodeField(const char* name, const std::vector<T>& value);
  DlResult encodeField(const char* name, std::string& value);
  DlResult encodeField(const char* name, std::vector<std::string> value);
  DlResult encodeField(const char* name, const Variant& value);
  // The second half of the vector writer, on a field already found.
  template <typename T>
  DlResult encodeField(uint64_t count, reflection::FieldT* field, const reflection::TypeT* type,
                       const std::vector<T>& value);

  DlResult checkEnum(int32_t index, bool& isBitFlags, reflection::EnumT** enumDef = nullptr) const {
    return checkEnumImpl(index, isBitFlags, enumDef);
  }

  DlResult finishEncode(Variant& result);

 private:
  DlResult getSubTypeTables(uint64_t& count, const reflection::TypeT*& type, reflection::ObjectT*& structDef);
  DlResult getField(const char* name, VariantType check, reflection::FieldT*& field, const reflection::TypeT*& type,
                    uint64_t& count);
  DlResult insertField(uint64_t count, reflection::FieldT* field, const reflection::TypeT* type, Value value);
  // Files an entry in sorted place among the top `scan` entries; a refusal's
  // record names `operation`.
  [[gnu::visibility("hidden")]] DlResult insertSorted(uint64_t scan, reflection::FieldT* field, Value value,
                                                      const char* operation);
  bool currentIsVector() const { return !m_levels.empty() && m_levels.back().isVector; }
  [[gnu::visibility("hidden")]] DlResult pushLevel(const reflection::TypeT* type, bool isVector);
  DlResult builderAddElement(const reflection::FieldT* field, const Value& value);
  DlResult builderAddScalarElement(uint16_t offset, const Variant& scalar);
  [[gnu::visibility("hidden")]]
  DlResult encodeFieldUnionStartInternal(const char* name, uint8_t typeId, const std::string& key,
                                         const std::string& value, reflection::ObjectT** structDef);
  [[gnu::visibility("hidden")]] DlResult closeTable(const reflection::ObjectT* structDef);
  [[gnu::visibility("hidden")]] bool inRun(uint64_t count, const reflection::FieldT* field) const;
  // Whether `bytes` more fit below the builder's maximum size.
  [[gnu::visibility("hidden")]] bool fits(size_t bytes) const;
  [[gnu::visibility("hidden")]] DlResult writeString(const char* data, size_t size, uint32_t& offset);
  // Steps after the field was found, shared by the vector writers.
  template <typename T>
  [[gnu::visibility("hidden")]]
  DlResult writeVector(uint64_t count, reflection::FieldT* field, const reflection::TypeT* type,
                       const std::vector<T>& value);

  flatbuffers::FlatBufferBuilder m_builder;
  uint32_t m_rootOffset = 0;
  reflection::TypeT m_rootType;
  std::vector<std::pair<Value, reflection::FieldT*>> m_fieldStack;
  std::vector<std::pair<uint64_t, const reflection::TypeT*>> m_structStack;

  friend struct FbEncoderTestAccess;

  // The buffer size the encoder refuses to grow past: the FlatBuffers
  // maximum, beyond which the library gives up.
  size_t m_bufferLimit = FLATBUFFERS_MAX_BUFFER_SIZE;
  // Per open level: whether it is a vector of tables (its elements carry the
  // same type record, so the record alone cannot tell them apart), and for a
  // vector how many elements have closed into its run, so that its end can
  // tell them from any other entry filed there.
  struct LevelKind {
    bool isVector = false;
    uint64_t elements = 0;
  };
  std::vector<LevelKind> m_levels;
  bool m_finished = false;
};

}  // namespace comm::datalayer::genericfb
