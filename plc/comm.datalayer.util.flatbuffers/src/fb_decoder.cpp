/*
 * Reads FlatBuffers data by field name, with the layout taken from a schema at run time instead of
 * generated classes. initDecoder has to succeed first: it parses the schema, verifies the data
 * against it and finds the root table. The start methods then push a position and its schema type
 * on m_structStack, the decodeField overloads read from the top entry, and the end methods pop it
 * again. The first start call, made without a name on an empty stack, opens the root. Tables and
 * vectors are handed out as pointers into the data, while decoded values are copied to the caller.
 */
#include "comm/datalayer/genericfb/fb_decoder.h"

#include <cstring>
#include <new>

#include "comm/datalayer/genericfb/fb_trace.h"

namespace comm::datalayer::genericfb {

namespace {

constexpr const char* kFile = "fb_decoder";

// The last branch takes whatever type is not listed above it, so a new T needs its own branch here
// or it is labelled FLOAT64.
template <typename T>
constexpr VariantType scalarType() {
  if constexpr (std::is_same_v<T, bool>) return VariantType::BOOL8;
  else if constexpr (std::is_same_v<T, int8_t>) return VariantType::INT8;
  else if constexpr (std::is_same_v<T, uint8_t>) return VariantType::UINT8;
  else if constexpr (std::is_same_v<T, int16_t>) return VariantType::INT16;
  else if constexpr (std::is_same_v<T, uint16_t>) return VariantType::UINT16;
  else if constexpr (std::is_same_v<T, int32_t>) return VariantType::INT32;
  else if constexpr (std::is_same_v<T, uint32_t>) return VariantType::UINT32;
  else if constexpr (std::is_same_v<T, int64_t>) return VariantType::INT64;
  else if constexpr (std::is_same_v<T, uint64_t>) return VariantType::UINT64;
  else if constexpr (std::is_same_v<T, float>) return VariantType::FLOAT32;
  else return VariantType::FLOAT64;
}

// Relies on the numbering of VariantType: scalar codes run from 1 to 11 and the array of a scalar
// lies 12 higher, which gives 13 to 23. Renumbering the enum breaks this without a compile error.
template <typename T>
constexpr VariantType arrayType() {
  return static_cast<VariantType>(static_cast<int32_t>(scalarType<T>()) + 12);
}

// Storage of T in a buffer: bool is one byte.
template <typename T>
using Stored = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;

// The schema keeps integer defaults as signed 64-bit numbers, so the cast restores the field's own
// type. A uint64_t default held as -1 comes back as 18446744073709551615.
template <typename T>
T defaultOf(const reflection::FieldT& field) {
  if constexpr (std::is_same_v<T, bool>) {
    return field.default_integer != 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(field.default_real);
  } else {
    return static_cast<T>(field.default_integer);
  }
}

// memcpy keeps the read legal at an address that is not aligned for T. The bytes are not swapped,
// so the host has to share the little-endian order of FlatBuffers.
template <typename T>
T loadScalar(const uint8_t* at) {
  Stored<T> stored;
  std::memcpy(&stored, at, sizeof(stored));
  // A stored byte may hold more than 0 or 1. It is loaded as uint8_t and compared, because copying
  // a 2 straight into a bool would be undefined.
  if constexpr (std::is_same_v<T, bool>) {
    return stored != 0;
  } else {
    return stored;
  }
}

// Ends the text at its first zero byte, with the stored length as the upper limit. A stored length
// of 4 holding "ab", a zero and "c" yields "ab".
std::string cutAtZero(const flatbuffers::String* text) {
  const char* chars = text->c_str();
  return std::string(chars, strnlen(chars, text->size()));
}

}  // namespace

// The root type stays without a valid index until decodeFieldStructureStart opens the root, since
// the root's index is known only after the schema is parsed.
FbDecoder::FbDecoder(const Variant& schema, const Variant& data) : FbBase(schema), m_dataVariant(data) {
  m_rootType.base_type = ro::BaseType_None;
  m_rootType.element = ro::BaseType_None;
  m_rootType.index = -1;
}

FbDecoder::~FbDecoder() = default;

DlResult FbDecoder::initDecoder() {
  GENERICFB_TRACE_ENTRY(kFile);
  try {
    // The schema goes first because verifyData checks the data against it.
    const DlResult parsed = initParser();
    if (parsed != DL_OK) {
      return parsed;
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    variantBytes(m_dataVariant, data, size);
    if (!verifyData(data, size)) {
      GENERICFB_TRACE_ERROR(kFile, "Failed to verify flatbuffers data with the given flatbuffers schema.");
      return DL_TYPE_MISMATCH;
    }
    // Set only once the data has passed the check, since later reads follow its offsets without
    // checking them again. No copy is made here, so the bytes must stay in place while decoding
    // goes on.
    m_buffer = data;
    m_rootTable = flatbuffers::GetRoot<flatbuffers::Table>(data);
    return DL_OK;
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
}

// The position may be a table, an inline struct, a vector or null; the cast to Table is only a
// common storage form and kindAt tells what it really is. The type is kept as a pointer and has to
// outlive its entry, which holds for types owned by the schema and for m_rootType.
DlResult FbDecoder::push(const void* position, const reflection::TypeT* type) {
  try {
    m_structStack.emplace_back(static_cast<const flatbuffers::Table*>(position), type);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

// A vector of tables and each element entered in it carry the same type.
// An element is pushed only right above its vector, and a vector only above
// a table, so within a run of entries of one vector type vectors and their
// elements alternate, a vector at the bottom.
FbDecoder::Kind FbDecoder::kindAt(size_t index) const {
  const reflection::TypeT* type = m_structStack[index].second;
  if (baseType(*type) == reflection::Vector) {
    // Counts the entries directly below that share this very type pointer. With root, vector,
    // element on the stack, the vector counts 0 and the element 1. If that element opens the same
    // field again, the new vector counts 2 and its element 3, so even means vector and odd means
    // element. The test compares addresses, so an element must be pushed with its vector's own
    // type pointer.
    size_t below = 0;
    while (below < index && m_structStack[index - below - 1].second == type) {
      ++below;
    }
    if (below % 2 == 0) {
      return Kind::Vector;
    }
    const reflection::ObjectT* element = objectAt(type->index);
    return element != nullptr && element->is_struct ? Kind::Struct : Kind::Table;
  }
  return isInline(*type) ? Kind::Struct : Kind::Table;
}

// Fills the outputs before it tests the position. For an entry pushed with a null position, such
// as an absent sub-table, the caller gets DL_INVALID_VALUE but still learns the type and the
// object definition.
DlResult FbDecoder::currentEntry(const Entry*& entry, Kind& kind, reflection::ObjectT*& structDef) {
  entry = nullptr;
  kind = Kind::Table;
  structDef = nullptr;
  if (m_structStack.empty()) {
    GENERICFB_TRACE_ERROR(kFile, "Struct stack is empty");
    return DL_INVALID_VALUE;
  }
  entry = &m_structStack.back();
  kind = kindAt(m_structStack.size() - 1);
  structDef = objectAt(entry->second->index);
  if (entry->first == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "No current table");
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

// Each output may be null if the caller does not want it. They are written on failure too: an
// empty stack gives nulls, while an entry without a position gives its type and definition with a
// null table.
DlResult FbDecoder::getSubTypeTables(const reflection::TypeT** type, reflection::ObjectT** structDef,
                                     const flatbuffers::Table** table) {
  const Entry* entry = nullptr;
  Kind kind = Kind::Table;
  reflection::ObjectT* object = nullptr;
  const DlResult result = currentEntry(entry, kind, object);
  if (type != nullptr) *type = entry != nullptr ? entry->second : nullptr;
  if (structDef != nullptr) *structDef = object;
  if (table != nullptr) *table = entry != nullptr ? entry->first : nullptr;
  return result;
}

// The offset of a field means two things. In a struct it is the distance in bytes from the start,
// and the field is always there. In a table it names a vtable slot, which leads to the real
// distance or to 0 when the field was not stored; the null returned then tells the caller to use
// the default.
const uint8_t* FbDecoder::fieldAddress(const Entry& entry, Kind kind, const reflection::FieldT& field) const {
  const auto* position = reinterpret_cast<const uint8_t*>(entry.first);
  if (kind == Kind::Struct) {
    return position + field.offset;
  }
  const flatbuffers::voffset_t slot = entry.first->GetOptionalFieldOffset(field.offset);
  return slot != 0 ? position + slot : nullptr;
}

// Only tables hold offsets: the schema check refuses strings, vectors,
// unions and tables inside an inline object.
const uint8_t* FbDecoder::fieldTarget(const Entry& entry, const reflection::FieldT& field) const {
  return entry.first->GetPointer<const uint8_t*>(field.offset);
}

// On success the top of the stack is a table or struct with a position, and the callers rely on
// this when they read m_structStack.back() without testing it again.
DlResult FbDecoder::getField(const char* name, reflection::FieldT** field, const flatbuffers::Table** table) {
  if (field != nullptr) *field = nullptr;
  if (table != nullptr) *table = nullptr;
  const Entry* entry = nullptr;
  Kind kind = Kind::Table;
  reflection::ObjectT* structDef = nullptr;
  const DlResult result = currentEntry(entry, kind, structDef);
  if (result != DL_OK) {
    return result;
  }
  if (kind == Kind::Vector) {
    // Read as a table, a vector's length would be taken for its vtable.
    GENERICFB_TRACE_ERROR(kFile, "No current table");
    return DL_INVALID_VALUE;
  }
  if (name == nullptr || *name == '\0') {
    GENERICFB_TRACE_ERROR(kFile, "Field has no name");
    return DL_INVALID_VALUE;
  }
  reflection::FieldT* found = structDef != nullptr ? findField(name, structDef->fields) : nullptr;
  if (found == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure", name);
    return DL_INVALID_VALUE;
  }
  if (field != nullptr) *field = found;
  if (table != nullptr) *table = entry->first;
  return DL_OK;
}

// Has three uses. On an empty stack without a name it opens the root, with a name it opens a table
// or struct field of the current object, and without a name on top of a vector it opens the
// element at index. The index is ignored in the first two.
DlResult FbDecoder::decodeFieldStructureStart(const char* name, uint32_t index, reflection::ObjectT** structDef,
                                              const flatbuffers::Table** table) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (structDef != nullptr) *structDef = nullptr;
  if (table != nullptr) *table = nullptr;
  const bool named = name != nullptr && *name != '\0';
  if (m_structStack.empty()) {
    if (named) {
      GENERICFB_TRACE_ERROR(kFile, "Struct stack is empty");
      return DL_INVALID_VALUE;
    }
    if (m_schema == nullptr) {
      // No schema parsed: there is no root table definition to give.
      return DL_NOT_INITIALIZED;
    }
    // The stack keeps the address of m_rootType, so it is filled in before the push and must not
    // change while the root is open.
    m_rootType.base_type = ro::BaseType_Obj;
    m_rootType.index = m_rootIndex;
    const DlResult pushed = push(m_rootTable, &m_rootType);
    if (pushed != DL_OK) {
      return pushed;
    }
    if (structDef != nullptr) *structDef = m_schema->root_table.get();
    if (table != nullptr) *table = m_rootTable;
    return DL_OK;
  }
  const Entry* entry = nullptr;
  Kind kind = Kind::Table;
  reflection::ObjectT* current = nullptr;
  DlResult result = currentEntry(entry, kind, current);
  if (result != DL_OK) {
    return result;
  }
  if (named) {
    if (kind == Kind::Vector) {
      GENERICFB_TRACE_ERROR(kFile, "No current table");
      return DL_INVALID_VALUE;
    }
    reflection::FieldT* field = current != nullptr ? findField(name, current->fields) : nullptr;
    if (field == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure", name);
      return DL_INVALID_VALUE;
    }
    if (baseType(*field->type) != reflection::Obj) {
      GENERICFB_TRACE_ERROR(kFile, "Field %s is not of type structure", name);
      return DL_INVALID_VALUE;
    }
    // A struct lies inside its parent, so its address is taken directly; a table is reached
    // through a stored offset. With a parent struct at 100 and a nested struct at offset 8, the
    // position is 108.
    const uint8_t* position =
        isInline(*field->type) ? fieldAddress(*entry, kind, *field) : fieldTarget(*entry, *field);
    // An absent field is pushed with a null position and still returns DL_OK. The caller sees the
    // null table and has to end the structure all the same; reads in between fail with
    // DL_INVALID_VALUE.
    result = push(position, field->type.get());
    if (result != DL_OK) {
      return result;
    }
    if (structDef != nullptr) *structDef = objectAt(field->type->index);
    if (table != nullptr) *table = reinterpret_cast<const flatbuffers::Table*>(position);
    return DL_OK;
  }
  // An element has its vector's type too; only the vector itself holds elements.
  if (kind != Kind::Vector || elementType(*entry->second) != reflection::Obj) {
    GENERICFB_TRACE_ERROR(kFile, "Field has no name");
    return DL_INVALID_VALUE;
  }
  // Just the length is read through this cast. It precedes the elements in the same form whatever
  // their type, so the vector of offsets serves for structs as well.
  const auto* vector = reinterpret_cast<const flatbuffers::Vector<flatbuffers::uoffset_t>*>(entry->first);
  if (index >= vector->size()) {
    GENERICFB_TRACE_ERROR(kFile, "Invalid index for vector");
    return DL_INVALID_VALUE;
  }
  const uint8_t* element = nullptr;
  // Structs lie one after another in the vector, so the element is found by its size: index 2 with
  // a bytesize of 12 starts 24 bytes after the first. Tables are stored as offsets, which Get
  // follows.
  if (current->is_struct) {
    element = vector->Data() + static_cast<size_t>(index) * static_cast<size_t>(current->bytesize);
  } else {
    const auto* tables =
        reinterpret_cast<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::Table>>*>(entry->first);
    element = reinterpret_cast<const uint8_t*>(tables->Get(index));
  }
  // entry points into the stack, so what is needed from it is taken before push adds to that
  // stack.
  const reflection::TypeT* vectorType = entry->second;
  result = push(element, vectorType);
  if (result != DL_OK) {
    return result;
  }
  if (structDef != nullptr) *structDef = current;
  if (table != nullptr) *table = reinterpret_cast<const flatbuffers::Table*>(element);
  return DL_OK;
}

// Opens a vector of tables or structs and leaves it on the stack. Its elements are then opened by
// decodeFieldStructureStart without a name, with an index below count, and each has to be ended
// before the next one is opened.
DlResult FbDecoder::decodeFieldStructureVectorStart(const char* name, reflection::ObjectT** structDef,
                                                    const void** vector, uint32_t& count) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (structDef != nullptr) *structDef = nullptr;
  if (vector != nullptr) *vector = nullptr;
  count = 0;
  reflection::FieldT* field = nullptr;
  DlResult result = getField(name, &field, nullptr);
  if (result != DL_OK) {
    return result;
  }
  if (baseType(*field->type) != reflection::Vector || elementType(*field->type) != reflection::Obj) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s is not of type structure vector", name);
    return DL_INVALID_VALUE;
  }
  const uint8_t* position = fieldTarget(m_structStack.back(), *field);
  result = push(position, field->type.get());
  if (result != DL_OK) {
    return result;
  }
  if (structDef != nullptr) *structDef = objectAt(field->type->index);
  if (vector != nullptr) *vector = position;
  // An absent vector gives DL_OK with a count of 0, the same count as an empty one; only the null
  // vector pointer tells them apart. Its entry is on the stack and has to be ended too.
  if (position != nullptr) {
    count = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(position);
  }
  return DL_OK;
}

// Opens the member that the stored type byte selects. The type output is written only on success,
// whereas the pointer outputs are cleared at the start.
DlResult FbDecoder::decodeFieldUnionStart(const char* name, uint32_t /*index*/, reflection::ObjectT** structDef,
                                          uint8_t& type, const flatbuffers::Table** table,
                                          reflection::EnumT** enumDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (structDef != nullptr) *structDef = nullptr;
  if (table != nullptr) *table = nullptr;
  if (enumDef != nullptr) *enumDef = nullptr;
  if (m_structStack.empty()) {
    GENERICFB_TRACE_ERROR(kFile, "Union always has to be within a structure");
    return DL_INVALID_VALUE;
  }
  const Entry* entry = nullptr;
  Kind kind = Kind::Table;
  reflection::ObjectT* current = nullptr;
  DlResult result = currentEntry(entry, kind, current);
  if (result != DL_OK) {
    return result;
  }
  if (kind == Kind::Vector) {
    GENERICFB_TRACE_ERROR(kFile, "No current table");
    return DL_INVALID_VALUE;
  }
  if (name == nullptr || *name == '\0') {
    return DL_INVALID_VALUE;
  }
  reflection::FieldT* field = current != nullptr ? findField(name, current->fields) : nullptr;
  if (field == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure", name);
    return DL_INVALID_VALUE;
  }
  // An inline object holds no union: the schema check refuses one there.
  if (baseType(*field->type) != reflection::Union) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s is not of type union", name);
    return DL_INVALID_VALUE;
  }
  // The type byte sits in the vtable slot before the union's own.
  const auto typeSlot = static_cast<flatbuffers::voffset_t>(field->offset - sizeof(flatbuffers::voffset_t));
  const uint8_t typeByte = entry->first->GetField<uint8_t>(typeSlot, 0);
  reflection::EnumT* unionDef = enumAt(field->type->index);
  if (unionDef == nullptr || !unionDef->is_union) {
    GENERICFB_TRACE_ERROR(kFile, "Field is not of type union");
    return DL_INVALID_VALUE;
  }
  // The byte is used as a position in values, so the members have to stand there in the order of
  // their numbers, beginning with 0. A union with two members has three values and accepts the
  // bytes 0 to 2.
  if (typeByte >= unionDef->values.size()) {
    GENERICFB_TRACE_ERROR(kFile, "Union Type is not defined.");
    return DL_INVALID_VALUE;
  }
  const reflection::TypeT* memberType = unionDef->values[typeByte]->union_type.get();
  if (typeByte != 0 && baseType(*memberType) != reflection::Obj) {
    GENERICFB_TRACE_ERROR(kFile, "Invalid union definition.");
    return DL_INVALID_VALUE;
  }
  // Without a member the value is not verified: an offset left there is
  // not followed, or it would be read as a table of the root's type.
  const uint8_t* position = typeByte != 0 ? fieldTarget(*entry, *field) : nullptr;
  // With type byte 0 an entry is pushed as well, with a null position, so that the start is still
  // matched by an end.
  result = push(position, memberType);
  if (result != DL_OK) {
    return result;
  }
  type = typeByte;
  if (structDef != nullptr) *structDef = memberType->index >= 0 ? objectAt(memberType->index) : nullptr;
  if (table != nullptr) *table = reinterpret_cast<const flatbuffers::Table*>(position);
  if (enumDef != nullptr) *enumDef = unionDef;
  return DL_OK;
}

// Pops the top entry if structDef is the definition that belongs to its type. Definitions are
// compared by address, so an equal copy is refused, and a refused call leaves the stack as it was.
// The position is not looked at, which lets entries without one be ended normally.
DlResult FbDecoder::decodeFieldStructUnionEnd(const reflection::ObjectT* structDef, bool isUnion) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (m_structStack.empty()) {
    GENERICFB_TRACE_ERROR(kFile, "Struct stack is empty");
    return DL_INVALID_VALUE;
  }
  const int32_t index = m_structStack.back().second->index;
  const reflection::ObjectT* expected = nullptr;
  if (index == m_rootIndex) {
    expected = isUnion ? nullptr : m_schema->root_table.get();
  } else if (index >= 0) {
    // A vector and its elements share one type and therefore one definition here, so callers end
    // the element first and the vector after it with the same structDef.
    expected = objectAt(index);
  }
  if (structDef != expected) {
    GENERICFB_TRACE_ERROR(kFile, "Invalid structDef");
    return DL_INVALID_VALUE;
  }
  m_structStack.pop_back();
  return DL_OK;
}

DlResult FbDecoder::decodeFieldStructureEnd(const reflection::ObjectT* structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  return decodeFieldStructUnionEnd(structDef, false);
}

DlResult FbDecoder::decodeFieldStructureVectorEnd(const reflection::ObjectT* structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  return decodeFieldStructureEnd(structDef);
}

DlResult FbDecoder::decodeFieldUnionEnd(const reflection::ObjectT* structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  return decodeFieldStructUnionEnd(structDef, true);
}

template <typename T>
DlResult FbDecoder::readScalar(const char* name, VariantType type, T& value) {
  reflection::FieldT* field = nullptr;
  const DlResult result = getField(name, &field, nullptr);
  if (result != DL_OK) {
    return result;
  }
  if (!checkType(type, field)) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s did not get data of correct type", name);
    return DL_INVALID_VALUE;
  }
  const uint8_t* at = fieldAddress(m_structStack.back(), kindAt(m_structStack.size() - 1), *field);
  // A missing scalar is no error: with a schema default of 5 the caller gets 5 and DL_OK. An
  // address is missing only in a table, since the fields of a struct are always stored.
  value = at != nullptr ? loadScalar<T>(at) : defaultOf<T>(*field);
  return DL_OK;
}

template <typename T>
DlResult FbDecoder::readVector(const char* name, VariantType type, std::vector<T>& value) {
  reflection::FieldT* field = nullptr;
  const DlResult result = getField(name, &field, nullptr);
  if (result != DL_OK) {
    return result;
  }
  if (!checkType(type, field)) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s did not get data of correct type", name);
    return DL_INVALID_VALUE;
  }
  const uint8_t* target = fieldTarget(m_structStack.back(), *field);
  // Vectors have no default to fall back on, so an absent one is reported as DL_OK_NO_CONTENT and
  // value stays untouched. An empty vector returns DL_OK.
  if (target == nullptr) {
    return DL_OK_NO_CONTENT;
  }
  const auto* vector = reinterpret_cast<const flatbuffers::Vector<Stored<T>>*>(target);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(vector->Data());
  const size_t count = vector->size();
  // Elements are appended: a value holding 2 entries has 5 after a vector of 3 is read. Reserving
  // first means that running out of memory strikes before anything is added.
  value.reserve(value.size() + count);
  // Elements are converted one at a time because a bool is stored as a byte, while
  // std::vector<bool> has no array of bytes to copy into.
  for (size_t i = 0; i < count; ++i) {
    value.push_back(loadScalar<T>(data + i * sizeof(Stored<T>)));
  }
  return DL_OK;
}

template <typename T>
DlResult FbDecoder::decodeField(const char* name, T& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  return readScalar<T>(name, scalarType<T>(), value);
}

template <typename T>
DlResult FbDecoder::decodeField(const char* name, std::vector<T>& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  try {
    return readVector<T>(name, arrayType<T>(), value);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return DL_OUT_OF_MEMORY;
  }
}

DlResult FbDecoder::decodeField(const char* name, std::string& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  reflection::FieldT* field = nullptr;
  const DlResult result = getField(name, &field, nullptr);
  if (result != DL_OK) {
    return result;
  }
  if (!checkType(VariantType::STRING, field)) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s did not get data of correct type", name);
    return DL_INVALID_VALUE;
  }
  const uint8_t* target = fieldTarget(m_structStack.back(), *field);
  if (target == nullptr) {
    return DL_OK_NO_CONTENT;
  }
  try {
    value = cutAtZero(reinterpret_cast<const flatbuffers::String*>(target));
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

// Appends to value like the scalar vectors do. Nothing is reserved ahead, so after
// DL_OUT_OF_MEMORY the strings read up to then remain in value.
DlResult FbDecoder::decodeField(const char* name, std::vector<std::string>& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  reflection::FieldT* field = nullptr;
  const DlResult result = getField(name, &field, nullptr);
  if (result != DL_OK) {
    return result;
  }
  if (!checkType(VariantType::ARRAY_STRING, field)) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s did not get data of correct type", name);
    return DL_INVALID_VALUE;
  }
  const uint8_t* target = fieldTarget(m_structStack.back(), *field);
  if (target == nullptr) {
    return DL_OK_NO_CONTENT;
  }
  try {
    const auto* strings = reinterpret_cast<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>*>(target);
    for (flatbuffers::uoffset_t i = 0; i < strings->size(); ++i) {
      // str() takes the full stored length, zero bytes included, unlike the single string and the
      // Variant overload, which stop at the first zero.
      value.push_back(strings->Get(i)->str());
    }
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

namespace {

template <typename T>
DlResult storeScalar(Variant& out, T value) {
  return out.setValue(value);
}

}  // namespace

// The type already set in value is a request: the field must match it or the call fails. A value
// of type UNKNOWN takes the type that the schema gives the field.
DlResult FbDecoder::decodeField(const char* name, Variant& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  reflection::FieldT* field = nullptr;
  const DlResult result = getField(name, &field, nullptr);
  if (result != DL_OK) {
    return result;
  }
  VariantType wanted = value.getType();
  if (wanted != VariantType::UNKNOWN) {
    if (!checkType(wanted, field)) {
      GENERICFB_TRACE_ERROR(kFile, "Field %s did not get data of correct type", name);
      return DL_INVALID_VALUE;
    }
  } else {
    wanted = getVariantType(field);
  }
  const auto code = static_cast<int32_t>(wanted);
  // The codes decide the path: 1 to 11 are scalars stored in place, and the others up to 24 are
  // strings and arrays reached through an offset. A code outside this range has no branch below.
  if (code < 1 || code > 24) {
    return DL_INVALID_VALUE;
  }
  const Entry& entry = m_structStack.back();
  const Kind kind = kindAt(m_structStack.size() - 1);
  try {
    if (code <= 11) {
      // The argument serves only to carry the type T; its value is never read.
      auto scalar = [&](auto typed) -> DlResult {
        using T = decltype(typed);
        const uint8_t* at = fieldAddress(entry, kind, *field);
        return storeScalar<T>(value, at != nullptr ? loadScalar<T>(at) : defaultOf<T>(*field));
      };
      switch (wanted) {
        case VariantType::BOOL8: {
          // A stored byte goes over as it is; only a default reads as 0 or 1.
          const uint8_t* at = fieldAddress(entry, kind, *field);
          if (at == nullptr) {
            return storeScalar<bool>(value, defaultOf<bool>(*field));
          }
          // Setting false first gives the variant its bool type and its storage, which the raw
          // byte then overwrites. A stored 5 stays 5.
          const DlResult set = value.setValue(false);
          *static_cast<uint8_t*>(value.getData()) = *at;
          return set;
        }
        case VariantType::INT8: return scalar(int8_t{});
        case VariantType::UINT8: return scalar(uint8_t{});
        case VariantType::INT16: return scalar(int16_t{});
        case VariantType::UINT16: return scalar(uint16_t{});
        case VariantType::INT32: return scalar(int32_t{});
        case VariantType::UINT32: return scalar(uint32_t{});
        case VariantType::INT64: return scalar(int64_t{});
        case VariantType::UINT64: return scalar(uint64_t{});
        case VariantType::FLOAT32: return scalar(float{});
        default: return scalar(double{});
      }
    }
    const uint8_t* target = fieldTarget(entry, *field);
    if (target == nullptr) {
      return DL_OK_NO_CONTENT;
    }
    if (wanted == VariantType::STRING) {
      return value.setValue(cutAtZero(reinterpret_cast<const flatbuffers::String*>(target)));
    }
    const flatbuffers::uoffset_t count = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(target);
    if (wanted == VariantType::ARRAY_STRING) {
      // An empty array still sets the type of value, which sets it apart from an absent field,
      // where value is left alone.
      if (count == 0) {
        return value.setType(VariantType::ARRAY_STRING, 0);
      }
      const auto* strings =
          reinterpret_cast<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>*>(target);
      std::vector<std::string> texts;
      texts.reserve(count);
      for (flatbuffers::uoffset_t i = 0; i < count; ++i) {
        texts.push_back(cutAtZero(strings->Get(i)));
      }
      return value.setValue(texts);
    }
    // The elements begin right behind the length field that was read as count.
    const uint8_t* data = target + sizeof(flatbuffers::uoffset_t);
    if (count == 0) {
      return value.setType(wanted, 0);
    }
    if (wanted == VariantType::ARRAY_BOOL8) {
      // The buffer is const, so the bytes are brought to 0 or 1 in a copy: 0, 2, 1 becomes 0, 1,
      // 1. A single bool, by contrast, keeps its stored byte.
      std::vector<uint8_t> bytes(data, data + count);
      for (auto& byte : bytes) {
        byte = byte != 0 ? 1 : 0;
      }
      return value.setArray(wanted, bytes.data(), bytes.size());
    }
    // count is a number of elements, not of bytes, whatever the width of the type.
    return value.setArray(wanted, data, count);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
}

// The decodeField templates are defined in this source file, so other sources can link only to the
// types instantiated here. A further type needs a line below and a branch in scalarType.
#define GENERICFB_DECODER_INSTANCES(T)                                   \
  template DlResult FbDecoder::decodeField<T>(const char*, T&);          \
  template DlResult FbDecoder::decodeField<T>(const char*, std::vector<T>&);
GENERICFB_DECODER_INSTANCES(bool)
GENERICFB_DECODER_INSTANCES(int8_t)
GENERICFB_DECODER_INSTANCES(uint8_t)
GENERICFB_DECODER_INSTANCES(int16_t)
GENERICFB_DECODER_INSTANCES(uint16_t)
GENERICFB_DECODER_INSTANCES(int32_t)
GENERICFB_DECODER_INSTANCES(uint32_t)
GENERICFB_DECODER_INSTANCES(int64_t)
GENERICFB_DECODER_INSTANCES(uint64_t)
GENERICFB_DECODER_INSTANCES(float)
GENERICFB_DECODER_INSTANCES(double)
#undef GENERICFB_DECODER_INSTANCES

}  // namespace comm::datalayer::genericfb
