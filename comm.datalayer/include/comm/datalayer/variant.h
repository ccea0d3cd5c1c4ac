#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "comm/datalayer/dl_result.h"

namespace flatbuffers {
class Verifier;
}

namespace comm::datalayer {

// Type codes of a Variant. Codes from 30 on are accepted but have no name.
enum class VariantType : int32_t {
  UNKNOWN = 0,
  BOOL8 = 1,
  INT8 = 2,
  UINT8 = 3,
  INT16 = 4,
  UINT16 = 5,
  INT32 = 6,
  UINT32 = 7,
  INT64 = 8,
  UINT64 = 9,
  FLOAT32 = 10,
  FLOAT64 = 11,
  STRING = 12,
  ARRAY_BOOL8 = 13,
  ARRAY_INT8 = 14,
  ARRAY_UINT8 = 15,
  ARRAY_INT16 = 16,
  ARRAY_UINT16 = 17,
  ARRAY_INT32 = 18,
  ARRAY_UINT32 = 19,
  ARRAY_INT64 = 20,
  ARRAY_UINT64 = 21,
  ARRAY_FLOAT32 = 22,
  ARRAY_FLOAT64 = 23,
  ARRAY_STRING = 24,
  RAW = 25,
  FLATBUFFERS = 26,
  TIMESTAMP = 27,
  ARRAY_TIMESTAMP = 28,
  EMPTY = 29,
};

// Number of named type codes (0 to 29).
inline constexpr int32_t VARIANT_TYPE_COUNT = 30;

// The one value type of the data layer.
//
// Scalars and single timestamps live inline in the 8-byte value word (bytes
// above the value's width are always 0); strings, arrays, raw bytes,
// FlatBuffers tables and timestamp arrays live in a buffer. The buffer is
// owned and zero-filled when allocated, unless the Variant was set to view a
// foreign buffer (setNotOwned); a view never frees it and becomes owning
// again at the next store. A string array also carries a table of pointers
// to each string and its count.
//
// The layout is standard: the C interface hands the object's address out as
// DLR_VARIANT. No lock: several readers or one writer at a time.
class Variant {
 public:
  Variant() noexcept = default;
  ~Variant();
  // Deep copies, owned even when the source views a foreign buffer. Only
  // these throw (std::bad_alloc, target left released) when memory runs
  // out; DLR_variantCopy turns that into DL_OUT_OF_MEMORY.
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;

  // Releases the value and stores the type; a buffer type with size > 0
  // gets an owned zero-filled buffer. Any code is accepted. For
  // ARRAY_STRING call buildStringArray after filling the buffer.
  // Stores never throw: when memory runs out they answer DL_OUT_OF_MEMORY
  // and leave the Variant released (new type, no buffer).
  DlResult setType(VariantType type, size_t size = 0);

  DlResult setValue(bool value);
  DlResult setValue(int8_t value);
  DlResult setValue(uint8_t value);
  DlResult setValue(int16_t value);
  DlResult setValue(uint16_t value);
  DlResult setValue(int32_t value);
  DlResult setValue(uint32_t value);
  DlResult setValue(int64_t value);
  DlResult setValue(uint64_t value);
  DlResult setValue(float value);
  DlResult setValue(double value);
  // Copies length + 1 bytes of the string's storage (inner NULs stay).
  DlResult setValue(const std::string& value);
  // A null text answers DL_INVALID_VALUE and leaves the value unchanged.
  DlResult setValue(const char* value);
  DlResult setValue(const std::vector<std::string>& value);
  DlResult setValue(const std::set<std::string>& value);

  // A single timestamp (100-ns ticks since 1601-01-01 UTC), inline.
  DlResult setTimestamp(uint64_t value);
  DlResult setTimestamp(const std::vector<uint64_t>& values);

  // Owned copy of `count` elements of an array type 13..23 or 28, or of
  // `count` bytes of RAW or FLATBUFFERS; the source may lie in this
  // Variant's own buffer. Refuses other types (DL_TYPE_MISMATCH), a null
  // pointer with count > 0 (DL_INVALID_VALUE) and sizes that overflow
  // (DL_OUT_OF_MEMORY) without changing the value.
  DlResult setArray(VariantType type, const void* data, size_t count);
  // ARRAY_STRING of `count` texts (a null entry counts as ""). A null
  // table with count > 0 answers DL_INVALID_VALUE and changes nothing.
  DlResult setStrings(const char* const* texts, size_t count);
  // Owned copy of a finished FlatBuffers buffer.
  DlResult setFlatbuffers(const void* data, size_t size);

  // Reads a value frame: a 32-bit little-endian type code, then for the
  // buffer codes the buffer (viewed in place, not owned: the frame must
  // outlive the Variant) and for the other codes the 8-byte inline value.
  // Codes above 29: DL_TYPE_MISMATCH; null or a frame shorter than its
  // type needs: DL_SIZE_MISMATCH. The value is unchanged on failure.
  DlResult deserializeShared(const void* data, size_t size);

  // Views a foreign buffer without owning it. The buffer must outlive the
  // Variant or its next store. Only buffer types; DL_TYPE_MISMATCH else.
  DlResult setNotOwned(VariantType type, const void* data, size_t size);

  // ARRAY_STRING only: counts the NULs of the buffer and builds the table.
  void buildStringArray();

  VariantType getType() const noexcept { return m_type; }
  // Buffer of a buffer type (null when empty), else the value word.
  const void* getData() const noexcept;
  void* getData() noexcept;
  // Byte size of the buffer; 0 for inline types.
  size_t getSize() const noexcept { return static_cast<size_t>(m_size); }
  bool isNotOwned() const noexcept { return m_notOwned != 0; }
  // Element count: 1 for strings, size / element size for arrays, raw,
  // flatbuffers and timestamp arrays, the string count for string arrays,
  // 0 for unknown, 1 otherwise.
  size_t getCount() const noexcept;
  // String table of an ARRAY_STRING (null otherwise or when empty).
  const char* const* getStringTable() const noexcept { return m_strings; }
  // The text of a STRING as a one-entry table, valid until the Variant
  // changes; null for other types or without buffer.
  const char* const* getStringAsTable() const noexcept {
    return getString() != nullptr ? &m_word.ptr : nullptr;
  }
  // The whole value word of an inline type (0 for buffer types).
  uint64_t getValueWord() const noexcept { return isBufferType(m_type) ? 0 : m_word.u64; }

  // Lenient reads: never fail; 0 / false / 0.0 when the value does not fit.
  bool getBool8() const noexcept;
  int8_t getInt8() const noexcept;
  uint8_t getUint8() const noexcept;
  int16_t getInt16() const noexcept;
  uint16_t getUint16() const noexcept;
  int32_t getInt32() const noexcept;
  uint32_t getUint32() const noexcept;
  int64_t getInt64() const noexcept;
  uint64_t getUint64() const noexcept;
  float getFloat32() const noexcept;
  double getFloat64() const noexcept;
  // Text of a STRING whose buffer ends with its NUL, else null.
  const char* getString() const noexcept;

  // Converts in place on DL_OK, unchanged otherwise. A conversion to
  // TIMESTAMP checks as uint64 and yields a UINT64.
  DlResult convertTo(VariantType target) noexcept;
  DlResult convertToBool(bool& out) const noexcept;
  // T is float or double. A floating value that does not fit answers
  // DL_INVALID_VALUE and is stored as it rounds (infinity or NaN); a
  // non-numeric type answers DL_TYPE_MISMATCH and leaves out untouched.
  template <typename T>
  DlResult convertToFloat(T& out) const noexcept;
  // Integer target with the range [min, max]. A floating value that is
  // not integral answers DL_INVALID_VALUE with its truncation in out when
  // that is a value of T; out is untouched otherwise.
  // T is one of the signed and unsigned integers of 8, 16, 32 and 64 bits.
  template <typename T>
  DlResult convertInteger(T& out, uint64_t max, int64_t min) const noexcept;

  // Runs a generated FlatBuffers verifier over a FLATBUFFERS value.
  DlResult verifyFlatbuffers(const std::function<bool(flatbuffers::Verifier&)>& verify) const;

  // Same type and same value bytes (for string arrays: same strings).
  bool operator==(const Variant& other) const noexcept;

  // Type code for a name ("float32", "float64", "arfloat32", "arfloat64"
  // accepted as aliases); 0 for every other text.
  static VariantType getTypeByName(std::string_view name) noexcept;
  // Name of a type code; "" for codes without a name. Static text.
  static const char* getTypeName(VariantType type) noexcept;
  // Element size of a type code (1 for 0..3 and from 30, 0 for EMPTY).
  static size_t getElementSize(VariantType type) noexcept;
  // Codes 12..26 and 28 keep their value in a buffer.
  static constexpr bool isBufferType(VariantType type) noexcept {
    const auto code = static_cast<int32_t>(type);
    return (code >= 12 && code <= 26) || code == 28;
  }

 private:
  void release() noexcept;
  // Allocates an owned zero-filled buffer after release(); throws
  // std::bad_alloc, leaving the Variant released.
  [[gnu::visibility("hidden")]] void allocate(VariantType type, size_t size);
  // Owned copy of `size` bytes that may lie in this Variant's own buffer.
  [[gnu::visibility("hidden")]] void storeCopy(VariantType type, const void* data, size_t size);
  [[gnu::visibility("hidden")]] void setInline(VariantType type, uint64_t bits) noexcept;
  [[gnu::visibility("hidden")]] void copyFrom(const Variant& other);
  // What convertTo would answer; nothing changes.
  [[gnu::visibility("hidden")]] DlResult checkConvert(VariantType target) const noexcept;
  // The C interface's check asks checkConvert itself, without a copy.
  friend struct VariantConversionCheck;
  [[gnu::visibility("hidden")]] DlResult checkInteger(uint64_t max, int64_t min, uint64_t* bits) const noexcept;

  union Word {
    uint64_t u64;
    char* ptr;  // buffer of a buffer type
  };

  VariantType m_type = VariantType::UNKNOWN;
  Word m_word{0};
  uint64_t m_size = 0;
  uint8_t m_notOwned = 0;
  char** m_strings = nullptr;
  uint64_t m_stringCount = 0;
};

template <>
DlResult Variant::convertToFloat<float>(float& out) const noexcept;
template <>
DlResult Variant::convertToFloat<double>(double& out) const noexcept;
extern template DlResult Variant::convertInteger<int8_t>(int8_t&, uint64_t, int64_t) const noexcept;
extern template DlResult Variant::convertInteger<uint8_t>(uint8_t&, uint64_t, int64_t) const noexcept;
extern template DlResult Variant::convertInteger<int16_t>(int16_t&, uint64_t, int64_t) const noexcept;
extern template DlResult Variant::convertInteger<uint16_t>(uint16_t&, uint64_t, int64_t) const noexcept;
extern template DlResult Variant::convertInteger<int32_t>(int32_t&, uint64_t, int64_t) const noexcept;
extern template DlResult Variant::convertInteger<uint32_t>(uint32_t&, uint64_t, int64_t) const noexcept;
extern template DlResult Variant::convertInteger<int64_t>(int64_t&, uint64_t, int64_t) const noexcept;
extern template DlResult Variant::convertInteger<uint64_t>(uint64_t&, uint64_t, int64_t) const noexcept;

}  // namespace comm::datalayer
