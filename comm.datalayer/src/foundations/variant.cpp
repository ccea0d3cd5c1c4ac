/*
 * Implements a tagged value: a type code with either a 64-bit word that holds a scalar's bits or a
 * pointer to a byte buffer, owned or borrowed. Stores build the new content and drop the old
 * through release, which knows what has to be freed. A string array is one buffer of packed,
 * zero-terminated texts, with a pointer table derived from it by buildStringArray. Scalar reads go
 * through detail::readScalar and then split into lenient getters, which fall back to 0 or false,
 * and checked conversions, which return a status. Nothing here locks.
 */
#include "comm/datalayer/variant.h"

#include <flatbuffers/flatbuffers.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "variant_kind.h"

namespace comm::datalayer {
namespace {

// Indexed by the numeric type code, like ELEMENT_SIZES, so the order of both tables must follow
// the enum. The code ranges tested below, 2 to 9 for integers and 13 to 23 for fixed-width arrays,
// rest on the same order.
constexpr const char* TYPE_NAMES[VARIANT_TYPE_COUNT] = {
    "unknown", "bool8",   "int8",    "uint8",    "int16",    "uint16",    "int32",       "uint32",
    "int64",   "uint64",  "float",   "double",   "string",   "arbool8",   "arint8",      "aruint8",
    "arint16", "aruint16", "arint32", "aruint32", "arint64",  "aruint64", "arfloat",     "ardouble",
    "arstring", "raw",    "flatbuffers", "timestamp", "artimestamp", "empty"};

// Bytes per element. Text, raw and flatbuffers count single bytes. The last entry is 0, so code
// that divides by a size must first restrict the type, as setArray and getCount do.
constexpr size_t ELEMENT_SIZES[VARIANT_TYPE_COUNT] = {1, 1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 1, 1, 1,
                                                     1, 2, 2, 4, 4, 8, 8, 4, 8, 1, 1, 1, 8, 8, 0};

// Codes 2 to 9 run from int8 to uint64. The timestamp lies outside that run but is stored as a
// 64-bit integer, so it is named separately.
bool isIntegerTarget(VariantType t) {
  const auto c = static_cast<int32_t>(t);
  return (c >= 2 && c <= 9) || t == VariantType::TIMESTAMP;
}

// The maximum is unsigned and the minimum signed so that one pair can describe both the int64 and
// the uint64 range.
struct Range {
  uint64_t max;
  int64_t min;
  uint64_t mask;  // bytes of the type's width in the value word
};

// The default branch also catches types that are no integers, so callers ask isIntegerTarget
// first.
Range integerRange(VariantType t) {
  switch (t) {
    case VariantType::INT8: return {127u, -128, 0xFFu};
    case VariantType::UINT8: return {255u, 0, 0xFFu};
    case VariantType::INT16: return {32767u, -32768, 0xFFFFu};
    case VariantType::UINT16: return {65535u, 0, 0xFFFFu};
    case VariantType::INT32: return {2147483647u, -2147483647 - 1, 0xFFFFFFFFu};
    case VariantType::UINT32: return {4294967295u, 0, 0xFFFFFFFFu};
    case VariantType::INT64:
      return {static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::min(),
              ~0ull};
    default: return {std::numeric_limits<uint64_t>::max(), 0, ~0ull};  // UINT64, TIMESTAMP
  }
}

}  // namespace

// ---- life ---------------------------------------------------------------

Variant::~Variant() { release(); }

// copyFrom releases the old value before it stores, so it relies on the members' initial state
// being an empty value.
Variant::Variant(const Variant& other) { copyFrom(other); }

// The copy owns its bytes even when other is a borrowed view. If memory runs out, std::bad_alloc
// leaves this value with the new type and no data.
Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    copyFrom(other);
  }
  return *this;
}

// Takes over the buffer, the table and the borrowed flag. The table stays valid because its
// entries point into the buffer, which keeps its address.
Variant::Variant(Variant&& other) noexcept
    : m_type(other.m_type),
      m_word(other.m_word),
      m_size(other.m_size),
      m_notOwned(other.m_notOwned),
      m_strings(other.m_strings),
      m_stringCount(other.m_stringCount) {
  // The source must forget the pointers, or its destructor would free what now belongs to this
  // object.
  other.m_type = VariantType::UNKNOWN;
  other.m_word.u64 = 0;
  other.m_size = 0;
  other.m_notOwned = 0;
  other.m_strings = nullptr;
  other.m_stringCount = 0;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test, a self-move would free the buffer and then take over the emptied fields.
  if (this != &other) {
    release();
    m_type = other.m_type;
    m_word = other.m_word;
    m_size = other.m_size;
    m_notOwned = other.m_notOwned;
    m_strings = other.m_strings;
    m_stringCount = other.m_stringCount;
    other.m_type = VariantType::UNKNOWN;
    other.m_word.u64 = 0;
    other.m_size = 0;
    other.m_notOwned = 0;
    other.m_strings = nullptr;
    other.m_stringCount = 0;
  }
  return *this;
}

// Frees what this object owns and clears the word, but leaves m_type for the caller to set.
// Calling it twice is harmless because the pointers are cleared.
void Variant::release() noexcept {
  if (isBufferType(m_type) && m_notOwned == 0) {
    std::free(m_word.ptr);
  }
  // The table is allocated here even for a borrowed buffer, so it is freed whatever m_notOwned
  // says.
  if (m_strings != nullptr) {
    std::free(m_strings);
    m_strings = nullptr;
    m_stringCount = 0;
  }
  m_word.u64 = 0;
  m_size = 0;
  m_notOwned = 0;
}

void Variant::allocate(VariantType type, size_t size) {
  release();
  // Set before the allocation, so a failure leaves the new type with a null buffer and size 0. For
  // a type without a buffer, size is ignored and the word stays 0.
  m_type = type;
  if (isBufferType(type) && size > 0) {
    // No object can be larger than PTRDIFF_MAX; refuse without asking.
    if (size > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max())) {
      throw std::bad_alloc();
    }
    // calloc: zero-filled without touching pages that are never written.
    void* buffer = std::calloc(size, 1);
    if (buffer == nullptr) {
      throw std::bad_alloc();
    }
    m_word.ptr = static_cast<char*>(buffer);
    m_size = size;
  }
}

void Variant::storeCopy(VariantType type, const void* data, size_t size) {
  // The source may lie inside this Variant's own buffer: copy into the new
  // buffer first, release the old one afterwards.
  if (size == 0) {
    // No bytes means no buffer: the type changes and the pointer stays null.
    allocate(type, 0);
    return;
  }
  if (size > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max())) {
    release();
    m_type = type;
    throw std::bad_alloc();
  }
  char* buffer = static_cast<char*>(std::malloc(size));
  if (buffer == nullptr) {
    // A failed copy also drops the old value and leaves the new type without data, the same state
    // that allocate leaves.
    release();
    m_type = type;
    throw std::bad_alloc();
  }
  std::memcpy(buffer, data, size);
  // From here on data may be dangling, since it can point into the buffer that is freed now.
  release();
  m_type = type;
  m_word.ptr = buffer;
  m_size = size;
}

// Bytes above the type's width must be 0 in bits, because operator== compares the whole word. An
// int8 of -1 has to arrive as 0xFF, not as 64 set bits.
void Variant::setInline(VariantType type, uint64_t bits) noexcept {
  release();
  m_type = type;
  m_word.u64 = bits;
}

void Variant::copyFrom(const Variant& other) {
  if (isBufferType(other.m_type)) {
    // Allocate before releasing, so that copying from a view of our own
    // buffer cannot read freed memory.
    char* buffer = nullptr;
    const size_t size = static_cast<size_t>(other.m_size);
    if (size > 0 && other.m_word.ptr != nullptr) {
      buffer = static_cast<char*>(std::malloc(size));
      if (buffer == nullptr) {
        release();
        m_type = other.m_type;
        throw std::bad_alloc();
      }
      std::memcpy(buffer, other.m_word.ptr, size);
    }
    // This also clears the borrowed flag, so the copied buffer will be freed by this object.
    release();
    m_type = other.m_type;
    if (buffer != nullptr) {
      m_word.ptr = buffer;
      m_size = size;
      // The source's table points into the source's buffer, so the copy needs a table of its own.
      if (m_type == VariantType::ARRAY_STRING) {
        buildStringArray();
      }
    }
  } else {
    // The bits are passed by value, so the release inside cannot disturb them.
    setInline(other.m_type, other.m_word.u64);
  }
}

// ---- stores -------------------------------------------------------------

DlResult Variant::setType(VariantType type, size_t size) {
  try {
    // By the time this can fail, the old value is gone and the type has changed. A string array
    // gets its buffer here but no table; buildStringArray has to follow once the texts are in
    // place.
    allocate(type, size);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

DlResult Variant::setValue(bool value) {
  setInline(VariantType::BOOL8, value ? 1u : 0u);
  return DL_OK;
}
DlResult Variant::setValue(int8_t value) {
  // The detour through the unsigned type of the same width stops sign extension: -1 becomes 0xFF.
  // The other signed stores do the same, except that int64 already fills the word.
  setInline(VariantType::INT8, static_cast<uint8_t>(value));
  return DL_OK;
}
DlResult Variant::setValue(uint8_t value) {
  setInline(VariantType::UINT8, value);
  return DL_OK;
}
DlResult Variant::setValue(int16_t value) {
  setInline(VariantType::INT16, static_cast<uint16_t>(value));
  return DL_OK;
}
DlResult Variant::setValue(uint16_t value) {
  setInline(VariantType::UINT16, value);
  return DL_OK;
}
DlResult Variant::setValue(int32_t value) {
  setInline(VariantType::INT32, static_cast<uint32_t>(value));
  return DL_OK;
}
DlResult Variant::setValue(uint32_t value) {
  setInline(VariantType::UINT32, value);
  return DL_OK;
}
DlResult Variant::setValue(int64_t value) {
  setInline(VariantType::INT64, static_cast<uint64_t>(value));
  return DL_OK;
}
DlResult Variant::setValue(uint64_t value) {
  setInline(VariantType::UINT64, value);
  return DL_OK;
}
DlResult Variant::setValue(float value) {
  uint32_t bits = 0;
  // Copies the bit pattern instead of converting the number. The float takes the low 32 bits of
  // the word and the upper half stays 0.
  std::memcpy(&bits, &value, sizeof bits);
  setInline(VariantType::FLOAT32, bits);
  return DL_OK;
}
DlResult Variant::setValue(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  setInline(VariantType::FLOAT64, bits);
  return DL_OK;
}

DlResult Variant::setValue(const std::string& value) {
  try {
    // The extra byte is the terminator that getString checks for. Zero bytes inside the string are
    // stored as well, but a C-string reader stops at the first one.
    storeCopy(VariantType::STRING, value.c_str(), value.size() + 1);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

DlResult Variant::setValue(const char* value) {
  // A null text is refused before anything is released, so the old value survives.
  if (value == nullptr) {
    return DL_INVALID_VALUE;
  }
  try {
    storeCopy(VariantType::STRING, value, std::strlen(value) + 1);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

namespace {

// Measures all texts, takes one buffer of that size and packs them into it. {"a", "bc"} needs 2 +
// 3 = 5 bytes.
template <typename Container>
DlResult storeStrings(Variant& variant, const Container& strings) {
  size_t total = 0;
  for (const auto& s : strings) {
    // strlen instead of size(): a zero byte inside a string would otherwise show up as an
    // additional entry. Both loops must measure the same way, or the copy would not match the
    // buffer.
    total += std::strlen(s.c_str()) + 1;
  }
  DlResult result = variant.setType(VariantType::ARRAY_STRING, total);
  if (result != DL_OK) {
    return result;
  }
  if (total > 0) {
    auto* out = static_cast<char*>(variant.getData());
    for (const auto& s : strings) {
      const size_t length = std::strlen(s.c_str());
      std::memcpy(out, s.c_str(), length);
      out[length] = '\0';
      out += length + 1;
    }
  }
  // Must come after the texts are written, since the table is found by scanning for their
  // terminators.
  variant.buildStringArray();
  return DL_OK;
}

}  // namespace

DlResult Variant::setValue(const std::vector<std::string>& value) { return storeStrings(*this, value); }
DlResult Variant::setValue(const std::set<std::string>& value) { return storeStrings(*this, value); }

DlResult Variant::setTimestamp(uint64_t value) {
  setInline(VariantType::TIMESTAMP, value);
  return DL_OK;
}

DlResult Variant::setTimestamp(const std::vector<uint64_t>& values) {
  return setArray(VariantType::ARRAY_TIMESTAMP, values.data(), values.size());
}

// count is in elements, not bytes. String arrays are refused because their entries vary in length;
// they go through setStrings or setValue.
DlResult Variant::setArray(VariantType type, const void* data, size_t count) {
  const auto code = static_cast<int32_t>(type);
  const bool array = (code >= 13 && code <= 23) || type == VariantType::ARRAY_TIMESTAMP;
  const bool bytes = (type == VariantType::RAW || type == VariantType::FLATBUFFERS);
  if (!array && !bytes) {
    return DL_TYPE_MISMATCH;
  }
  // Null is accepted with a count of 0, which is what an empty vector may hand in.
  if (count > 0 && data == nullptr) {
    return DL_INVALID_VALUE;
  }
  const size_t element = getElementSize(type);
  // Guards the multiplication below against wrapping. The types admitted above have a nonzero
  // element size, so the division is defined.
  if (count > std::numeric_limits<size_t>::max() / element) {
    return DL_OUT_OF_MEMORY;
  }
  try {
    storeCopy(type, data, count * element);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

// A null entry is stored as an empty text, so positions are kept. A failure returns before release
// and leaves the old value as it was.
DlResult Variant::setStrings(const char* const* texts, size_t count) {
  if (texts == nullptr && count > 0) {
    return DL_INVALID_VALUE;
  }
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t length = (texts[i] != nullptr) ? std::strlen(texts[i]) : 0;
    // Written as a subtraction so that the test itself cannot wrap. Passing it means that length +
    // 1 more bytes still fit into total.
    if (length >= std::numeric_limits<size_t>::max() - total) {
      return DL_OUT_OF_MEMORY;
    }
    total += length + 1;
  }
  if (total > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max())) {
    return DL_OUT_OF_MEMORY;
  }
  // Built aside first: the texts may point into this Variant's own buffer.
  char* buffer = nullptr;
  if (total > 0) {
    buffer = static_cast<char*>(std::malloc(total));
    if (buffer == nullptr) {
      return DL_OUT_OF_MEMORY;
    }
    char* out = buffer;
    for (size_t i = 0; i < count; ++i) {
      const size_t length = (texts[i] != nullptr) ? std::strlen(texts[i]) : 0;
      if (length > 0) {
        std::memcpy(out, texts[i], length);
      }
      out[length] = '\0';
      out += length + 1;
    }
  }
  // The new buffer is complete, so texts are no longer needed and the old buffer may go.
  release();
  m_type = VariantType::ARRAY_STRING;
  m_word.ptr = buffer;
  m_size = total;
  buildStringArray();
  return DL_OK;
}

DlResult Variant::setFlatbuffers(const void* data, size_t size) {
  return setArray(VariantType::FLATBUFFERS, data, size);
}

// Refers to the caller's bytes without copying them; size is in bytes. The owner must keep them
// alive and in place while this view, or a value moved from it, is in use. A copy of the view has
// its own buffer.
DlResult Variant::setNotOwned(VariantType type, const void* data, size_t size) {
  if (!isBufferType(type)) {
    return DL_TYPE_MISMATCH;
  }
  if (size > 0 && data == nullptr) {
    return DL_INVALID_VALUE;
  }
  // data must not lie in a buffer that this Variant owns, because that buffer is freed here.
  release();
  m_type = type;
  // An empty view still refers to the owner's bytes, as the owner gave them.
  m_word.ptr = static_cast<char*>(const_cast<void*>(data));
  m_size = size;
  // Set after release, which resets the flag. It keeps the next release from freeing the owner's
  // memory.
  m_notOwned = 1;
  if (type == VariantType::ARRAY_STRING) {
    buildStringArray();
  }
  return DL_OK;
}

// Reads a 4-byte type code, lowest byte first, followed by the value. 06 00 00 00 FF FF FF FF is
// code 6, int32, with the bits 0xFFFFFFFF, and reads as -1.
DlResult Variant::deserializeShared(const void* data, size_t size) {
  constexpr size_t CODE_BYTES = 4;
  if (data == nullptr || size < CODE_BYTES) {
    return DL_SIZE_MISMATCH;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t code = 0;
  for (size_t i = 0; i < CODE_BYTES; ++i) {
    code |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  }
  // Checked while still unsigned, so a code with the top bit set cannot turn into a negative table
  // index.
  if (code >= static_cast<uint32_t>(VARIANT_TYPE_COUNT)) {
    return DL_TYPE_MISMATCH;
  }
  const auto type = static_cast<VariantType>(code);
  if (isBufferType(type)) {
    // Buffer types are not copied: the result is a view that depends on data staying alive.
    return setNotOwned(type, bytes + CODE_BYTES, size - CODE_BYTES);
  }
  // Only the type's own width is taken, so the bytes above it stay 0 even
  // when a sender left something there.
  const size_t width = (type == VariantType::UNKNOWN || type == VariantType::EMPTY) ? 0 : getElementSize(type);
  // The subtraction cannot wrap because size is at least 4 here. Surplus bytes after a scalar are
  // ignored.
  if (size - CODE_BYTES < width) {
    return DL_SIZE_MISMATCH;
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < width; ++i) {
    // Building the word by shifts gives the same number whatever the byte order of the machine.
    bits |= static_cast<uint64_t>(bytes[CODE_BYTES + i]) << (8 * i);
  }
  setInline(type, bits);
  return DL_OK;
}

// Rebuilds the table from the buffer, so it can be called again after the texts have changed.
// Bytes after the last terminator belong to no entry: "a", zero, "bc" without a final zero gives
// just "a".
void Variant::buildStringArray() {
  if (m_type != VariantType::ARRAY_STRING) {
    return;
  }
  std::free(m_strings);
  m_strings = nullptr;
  m_stringCount = 0;
  if (m_word.ptr == nullptr || m_size == 0) {
    return;
  }
  const auto* begin = reinterpret_cast<const char*>(m_word.ptr);
  const auto* end = begin + m_size;
  uint64_t count = 0;
  for (const char* p = begin; p != end; ++p) {
    count += (*p == '\0') ? 1 : 0;
  }
  // Without a terminator there is no complete text to point at, and the array counts as empty.
  if (count == 0) {
    return;
  }
  auto** table = static_cast<char**>(std::malloc(static_cast<size_t>(count) * sizeof(char*)));
  if (table == nullptr) {
    return;  // no table: the value reads as an empty string array
  }
  char* text = m_word.ptr;
  uint64_t index = 0;
  table[index++] = text;
  // For "a", zero, "bc", zero the count is 2: entry 0 starts at 0, and the zero at 1 puts entry 1
  // at 2. The test on index then ends the loop, so the last zero adds no pointer past the buffer.
  for (uint64_t i = 0; i < m_size && index < count; ++i) {
    if (text[i] == '\0') {
      table[index++] = text + i + 1;
    }
  }
  // Pointer and count are set together, so a nonzero count implies a table.
  m_strings = table;
  m_stringCount = count;
}

// ---- queries ------------------------------------------------------------

const void* Variant::getData() const noexcept {
  // For a scalar the pointer leads into this object itself, so it ends with the object and sees
  // later stores.
  return isBufferType(m_type) ? static_cast<const void*>(m_word.ptr) : static_cast<const void*>(&m_word);
}

void* Variant::getData() noexcept {
  return isBufferType(m_type) ? static_cast<void*>(m_word.ptr) : static_cast<void*>(&m_word);
}

size_t Variant::getCount() const noexcept {
  const auto code = static_cast<int32_t>(m_type);
  // A string counts as one element whatever its length.
  if (m_type == VariantType::STRING) {
    return 1;
  }
  if ((code >= 13 && code <= 23) || m_type == VariantType::RAW || m_type == VariantType::FLATBUFFERS ||
      m_type == VariantType::ARRAY_TIMESTAMP) {
    // Rounds down: a borrowed int32 array of 10 bytes has 2 elements.
    return static_cast<size_t>(m_size) / getElementSize(m_type);
  }
  if (m_type == VariantType::ARRAY_STRING) {
    // Comes from the table, so it is 0 when the table could not be allocated.
    return static_cast<size_t>(m_stringCount);
  }
  return m_type == VariantType::UNKNOWN ? 0 : 1;
}

// After setType(STRING, 5) this is an empty text, since the buffer is zero-filled. After
// setType(STRING, 0) it is null.
const char* Variant::getString() const noexcept {
  // A buffer without its terminating NUL (a malformed frame viewed in place)
  // is no text: reading it would run past the buffer.
  if (m_type != VariantType::STRING || m_word.ptr == nullptr || m_size == 0 || m_word.ptr[m_size - 1] != '\0') {
    return nullptr;
  }
  return m_word.ptr;
}

// Matching is case-sensitive. A name that is not found gives the same result as "unknown".
VariantType Variant::getTypeByName(std::string_view name) noexcept {
  for (int32_t i = 0; i < VARIANT_TYPE_COUNT; ++i) {
    if (name == TYPE_NAMES[i]) {
      return static_cast<VariantType>(i);
    }
  }
  // Further spellings that are accepted here; getTypeName answers with the ones in the table, such
  // as "float".
  if (name == "float32") return VariantType::FLOAT32;
  if (name == "float64") return VariantType::FLOAT64;
  if (name == "arfloat32") return VariantType::ARRAY_FLOAT32;
  if (name == "arfloat64") return VariantType::ARRAY_FLOAT64;
  return VariantType::UNKNOWN;
}

const char* Variant::getTypeName(VariantType type) noexcept {
  const auto code = static_cast<int32_t>(type);
  if (code < 0 || code >= VARIANT_TYPE_COUNT) {
    return "";
  }
  return TYPE_NAMES[code];
}

size_t Variant::getElementSize(VariantType type) noexcept {
  const auto code = static_cast<int32_t>(type);
  if (code < 0 || code >= VARIANT_TYPE_COUNT) {
    // A code outside the table is treated as bytes, which keeps a division by the result defined.
    return 1;
  }
  return ELEMENT_SIZES[code];
}

bool Variant::operator==(const Variant& other) const noexcept {
  if (m_type != other.m_type) {
    return false;
  }
  if (!isBufferType(m_type)) {
    return m_word.u64 == other.m_word.u64;
  }
  if (m_size != other.m_size) {
    return false;
  }
  // Also keeps the null pointer of an empty value away from memcmp.
  if (m_size == 0 || m_word.ptr == other.m_word.ptr) {
    return true;
  }
  return std::memcmp(m_word.ptr, other.m_word.ptr, static_cast<size_t>(m_size)) == 0;
}

DlResult Variant::verifyFlatbuffers(const std::function<bool(flatbuffers::Verifier&)>& verify) const {
  if (m_type != VariantType::FLATBUFFERS || m_word.ptr == nullptr) {
    return DL_TYPE_MISMATCH;
  }
  // Calling an empty std::function would throw, so it is answered with a status of its own.
  if (!verify) {
    return DL_INVALID_VALUE;
  }
  // The verifier asserts on buffers it cannot address.
  if (m_size >= FLATBUFFERS_MAX_BUFFER_SIZE) {
    return DL_TYPE_MISMATCH;
  }
  // Tables may nest 64 deep and number 1000000 in all, which bounds the work on a hostile or
  // broken buffer; true turns on the alignment checks.
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(m_word.ptr), static_cast<size_t>(m_size), 64, 1000000, true);
  try {
    // A rejected buffer gives the same status as a value of another type. An exception from the
    // callback counts as a rejection too.
    return verify(verifier) ? DlResult(DL_OK) : DlResult(DL_TYPE_MISMATCH);
  } catch (...) {
    return DL_TYPE_MISMATCH;
  }
}

// ---- lenient reads ------------------------------------------------------

bool Variant::getBool8() const noexcept {
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  switch (s.kind) {
    case detail::Kind::BOOLEAN:
    case detail::Kind::UNSIGNED:
    case detail::Kind::SIGNED: return m_word.u64 != 0;
    case detail::Kind::FLOATING: return s.f != 0.0;  // NaN reads as true
    default: return false;
  }
}

namespace {

// Gives 0 for a value that T cannot hold instead of wrapping: 300 read as uint8 is 0, and so is -1
// read as uint32. A caller who must tell this from a real 0 uses convertInteger.
template <typename T>
T readInteger(VariantType type, uint64_t word) noexcept {
  const detail::Scalar s = detail::readScalar(type, word);
  switch (s.kind) {
    case detail::Kind::BOOLEAN: return static_cast<T>(s.u != 0 ? 1 : 0);
    case detail::Kind::UNSIGNED: return std::in_range<T>(s.u) ? static_cast<T>(s.u) : T{0};
    case detail::Kind::SIGNED: return std::in_range<T>(s.i) ? static_cast<T>(s.i) : T{0};
    case detail::Kind::FLOATING: {
      // Truncated toward zero; outside the type's range (and NaN) gives 0
      // instead of an undefined conversion.
      if (!std::isfinite(s.f)) {
        return T{0};
      }
      const double t = std::trunc(s.f);
      // Negative values go through int64 and the others through uint64, since neither type covers
      // both ends. -0.5 truncates to -0.0, which is not below 0.0, and ends as 0 in the second
      // branch.
      if (t < 0.0) {
        if (t < -9223372036854775808.0) {
          return T{0};
        }
        const auto v = static_cast<int64_t>(t);
        return std::in_range<T>(v) ? static_cast<T>(v) : T{0};
      }
      // This is 2 to the power 64, the first value too large for uint64. The largest uint64 has no
      // exact double, hence the comparison with >=.
      if (t >= 18446744073709551616.0) {
        return T{0};
      }
      const auto v = static_cast<uint64_t>(t);
      return std::in_range<T>(v) ? static_cast<T>(v) : T{0};
    }
    default: return T{0};
  }
}

}  // namespace

int8_t Variant::getInt8() const noexcept { return readInteger<int8_t>(m_type, m_word.u64); }
uint8_t Variant::getUint8() const noexcept { return readInteger<uint8_t>(m_type, m_word.u64); }
int16_t Variant::getInt16() const noexcept { return readInteger<int16_t>(m_type, m_word.u64); }
uint16_t Variant::getUint16() const noexcept { return readInteger<uint16_t>(m_type, m_word.u64); }
int32_t Variant::getInt32() const noexcept { return readInteger<int32_t>(m_type, m_word.u64); }
uint32_t Variant::getUint32() const noexcept { return readInteger<uint32_t>(m_type, m_word.u64); }
int64_t Variant::getInt64() const noexcept { return readInteger<int64_t>(m_type, m_word.u64); }
uint64_t Variant::getUint64() const noexcept { return readInteger<uint64_t>(m_type, m_word.u64); }

float Variant::getFloat32() const noexcept {
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  // A value that is no scalar reads as 0, as in the integer getters.
  if (s.kind == detail::Kind::OTHER) {
    return 0.0f;
  }
  return detail::toFloat(s);
}

double Variant::getFloat64() const noexcept {
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  if (s.kind == detail::Kind::OTHER) {
    return 0.0;
  }
  return detail::toDouble(s);
}

// ---- checked conversion -------------------------------------------------

DlResult Variant::checkInteger(uint64_t max, int64_t min, uint64_t* bits) const noexcept {
  // bits is written only together with DL_OK. A negative result is sign-extended to 64 bits, which
  // the callers narrow by a cast or a mask.
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  switch (s.kind) {
    // A boolean passes without a look at the limits.
    case detail::Kind::BOOLEAN: *bits = (s.u != 0) ? 1 : 0; return DL_OK;
    case detail::Kind::UNSIGNED:
      // No lower check: an unsigned value is never below an integer's minimum.
      if (s.u > max) return DL_LIMIT_MAX;
      *bits = s.u;
      return DL_OK;
    case detail::Kind::SIGNED:
      if (s.i < min) return DL_LIMIT_MIN;
      // The sign is tested before the cast, because a negative number would become a huge unsigned
      // one. An int32 of 300 fails here for uint8, while -5 already failed the minimum.
      if (s.i > 0 && static_cast<uint64_t>(s.i) > max) return DL_LIMIT_MAX;
      *bits = static_cast<uint64_t>(s.i);
      return DL_OK;
    case detail::Kind::FLOATING: {
      // Only integral values inside the range; the casts below are reached
      // only for values that fit int64 or uint64 exactly.
      if (!std::isfinite(s.f) || std::trunc(s.f) != s.f) return DL_INVALID_VALUE;
      // Floating input reports a range error as DL_INVALID_VALUE, not as a limit error.
      // convertInteger takes that status as its cue to try the truncated value.
      if (s.f < -9223372036854775808.0 || s.f >= 18446744073709551616.0) return DL_INVALID_VALUE;
      if (s.f < 0.0) {
        const auto v = static_cast<int64_t>(s.f);
        if (v < min) return DL_INVALID_VALUE;
        *bits = static_cast<uint64_t>(v);
      } else {
        const auto v = static_cast<uint64_t>(s.f);
        if (v > max) return DL_INVALID_VALUE;
        *bits = v;
      }
      return DL_OK;
    }
    default: return DL_TYPE_MISMATCH;
  }
}

namespace {

// A floating value truncated toward zero, where T holds it (the cast of
// any other value is undefined).
template <typename T>
void storeTruncated(const detail::Scalar& s, T& out) noexcept {
  // For other kinds s.f is not the value that was read, so out is left alone.
  if (s.kind != detail::Kind::FLOATING) return;
  const double x = std::trunc(s.f);
  // NaN is left before any comparison, which would raise a flag.
  if (std::isfinite(x) && x >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
      x < std::ldexp(1.0, std::numeric_limits<T>::digits)) {
    // The upper bound is 2 to the power of T's digits, exclusive: 128 for int8. It is exact as a
    // double, which the maximum of a 64-bit type is not.
    out = static_cast<T>(x);
  }
}

}  // namespace

template <typename T>
DlResult Variant::convertInteger(T& out, uint64_t max, int64_t min) const noexcept {
  uint64_t bits = 0;
  const DlResult result = checkInteger(max, min, &bits);
  if (result == DL_OK) {
    // The cast keeps the low bytes of the sign-extended word, so -5 arrives as -5 in an int8.
    out = static_cast<T>(bits);
  } else if (result == static_cast<uint32_t>(DL_INVALID_VALUE)) {
    // out can change although the call fails: 3.7 into an int32 stores 3 and returns
    // DL_INVALID_VALUE. On a limit error or a type mismatch out keeps its value.
    storeTruncated(detail::readScalar(m_type, m_word.u64), out);
  }
  return result;
}

// The template's body is in this source file, so the types used elsewhere have to be instantiated
// here. A new integer type needs its own line, or the link fails.
template DlResult Variant::convertInteger<int8_t>(int8_t&, uint64_t, int64_t) const noexcept;
template DlResult Variant::convertInteger<uint8_t>(uint8_t&, uint64_t, int64_t) const noexcept;
template DlResult Variant::convertInteger<int16_t>(int16_t&, uint64_t, int64_t) const noexcept;
template DlResult Variant::convertInteger<uint16_t>(uint16_t&, uint64_t, int64_t) const noexcept;
template DlResult Variant::convertInteger<int32_t>(int32_t&, uint64_t, int64_t) const noexcept;
template DlResult Variant::convertInteger<uint32_t>(uint32_t&, uint64_t, int64_t) const noexcept;
template DlResult Variant::convertInteger<int64_t>(int64_t&, uint64_t, int64_t) const noexcept;
template DlResult Variant::convertInteger<uint64_t>(uint64_t&, uint64_t, int64_t) const noexcept;

// Tests a conversion without changing the value; convertTo relies on it for its decision.
DlResult Variant::checkConvert(VariantType target) const noexcept {
  // The same type passes before the scalar tests, so buffer types and a NaN of the target's own
  // type are accepted.
  if (target == m_type) {
    return DL_OK;
  }
  if (!detail::isScalarTarget(target)) {
    return DL_TYPE_MISMATCH;
  }
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  if (s.kind == detail::Kind::OTHER) {
    return DL_TYPE_MISMATCH;
  }
  if (target == VariantType::BOOL8) {
    return DL_OK;
  }
  if (isIntegerTarget(target)) {
    const Range range = integerRange(target);
    uint64_t bits = 0;
    // Only the status matters here, so the converted bits are dropped.
    return checkInteger(range.max, range.min, &bits);
  }
  // Integers and booleans pass for floating targets even where the result has to be rounded, as
  // for 2 to the power 53 plus 1 in a double.
  if (s.kind != detail::Kind::FLOATING) {
    return DL_OK;
  }
  if (target == VariantType::FLOAT32) {
    return detail::fitsFloat(s.f) ? DlResult(DL_OK) : DlResult(DL_INVALID_VALUE);
  }
  return std::isfinite(s.f) ? DlResult(DL_OK) : DlResult(DL_INVALID_VALUE);
}

// Converts in place. The check runs first, so a refused conversion leaves the value untouched.
DlResult Variant::convertTo(VariantType target) noexcept {
  const DlResult result = checkConvert(target);
  if (result != DL_OK || target == m_type) {
    return result;
  }
  // Read before setInline replaces the type and the word it comes from.
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  if (target == VariantType::BOOL8) {
    setInline(VariantType::BOOL8, getBool8() ? 1 : 0);
  } else if (isIntegerTarget(target)) {
    const Range range = integerRange(target);
    uint64_t bits = 0;
    // The status can be ignored because checkConvert has passed the same value with the same
    // range. The mask below cuts the sign extension: -1 as int16 becomes 0xFFFF, which keeps the
    // upper bytes 0.
    checkInteger(range.max, range.min, &bits);
    // A timestamp target checks as uint64 and leaves a uint64.
    setInline(target == VariantType::TIMESTAMP ? VariantType::UINT64 : target, bits & range.mask);
  } else if (target == VariantType::FLOAT32) {
    const float f = detail::toFloat(s);
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    setInline(VariantType::FLOAT32, bits);
  } else {
    const double d = detail::toDouble(s);
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    setInline(VariantType::FLOAT64, bits);
  }
  return DL_OK;
}

DlResult Variant::convertToBool(bool& out) const noexcept {
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  if (s.kind == detail::Kind::OTHER) {
    return DL_TYPE_MISMATCH;
  }
  // There is no range to miss: once the value is a scalar, the lenient read is also the checked
  // result.
  out = getBool8();
  return DL_OK;
}

template <>
DlResult Variant::convertToFloat<float>(float& out) const noexcept {
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  if (s.kind == detail::Kind::OTHER) {
    return DL_TYPE_MISMATCH;
  }
  // Stored before the range check, so on DL_INVALID_VALUE out already holds the converted number.
  // After a type mismatch it is unchanged.
  out = detail::toFloat(s);
  if (s.kind == detail::Kind::FLOATING && !detail::fitsFloat(s.f)) {
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

template <>
DlResult Variant::convertToFloat<double>(double& out) const noexcept {
  const detail::Scalar s = detail::readScalar(m_type, m_word.u64);
  if (s.kind == detail::Kind::OTHER) {
    return DL_TYPE_MISMATCH;
  }
  out = detail::toDouble(s);
  // Infinity and NaN are reported as invalid, but out has received them by then.
  if (s.kind == detail::Kind::FLOATING && !std::isfinite(s.f)) {
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

}  // namespace comm::datalayer
