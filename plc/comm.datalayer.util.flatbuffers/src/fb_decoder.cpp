#include "comm/datalayer/genericfb/fb_decoder.h"

#include <cstring>
#include <new>

#include "comm/datalayer/genericfb/fb_trace.h"

namespace comm::datalayer::genericfb {

namespace {

constexpr const char* kFile = "fb_decoder";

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

template <typename T>
constexpr VariantType arrayType() {
  return static_cast<VariantType>(static_cast<int32_t>(scalarType<T>()) + 12);
}

// Storage of T in a buffer: bool is one byte.
template <typename T>
using Stored = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;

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

template <typename T>
T loadScalar(const uint8_t* at) {
  Stored<T> stored;
  std::memcpy(&stored, at, sizeof(stored));
  if constexpr (std::is_same_v<T, bool>) {
    return stored != 0;
  } else {
    return stored;
  }
}

std::string cutAtZero(const flatbuffers::String* text) {
  const char* chars = text->c_str();
  return std::string(chars, strnlen(chars, text->size()));
}

}  // namespace

FbDecoder::FbDecoder(const Variant& schema, const Variant& data) : FbBase(schema), m_dataVariant(data) {
  m_rootType.base_type = ro::BaseType_None;
  m_rootType.element = ro::BaseType_None;
  m_rootType.index = -1;
}

FbDecoder::~FbDecoder() = default;

bool FbDecoder::inBuffer(const uint8_t* at, size_t size) const noexcept {
  if (m_buffer == nullptr || at < m_buffer) {
    return false;
  }
  const auto start = static_cast<size_t>(at - m_buffer);
  return start <= m_size && size <= m_size - start;
}

DlResult FbDecoder::initDecoder() {
  GENERICFB_TRACE_ENTRY(kFile);
  try {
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
    m_buffer = data;
    m_size = size;
    m_rootTable = flatbuffers::GetRoot<flatbuffers::Table>(data);
    m_structStack.clear();
    return DL_OK;
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
}

DlResult FbDecoder::push(const uint8_t* position, const reflection::TypeT* type, Kind kind) {
  if (m_structStack.size() >= MAX_STACK_DEPTH) {
    GENERICFB_TRACE_ERROR(kFile, "Struct stack is too deep");
    return DL_LIMIT_MAX;
  }
  try {
    m_structStack.push_back(Entry{position, type, kind});
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

DlResult FbDecoder::currentEntry(const Entry*& entry, reflection::ObjectT*& structDef, bool trace) {
  entry = nullptr;
  structDef = nullptr;
  if (m_structStack.empty()) {
    if (trace) {
      GENERICFB_TRACE_ERROR(kFile, "Struct stack is empty");
    }
    return DL_INVALID_VALUE;
  }
  entry = &m_structStack.back();
  structDef = objectAt(entry->type->index);
  if (entry->position == nullptr || structDef == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "No current table");
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

DlResult FbDecoder::getSubTypeTables(const reflection::TypeT** type, reflection::ObjectT** structDef,
                                     const flatbuffers::Table** table) {
  const Entry* entry = nullptr;
  reflection::ObjectT* object = nullptr;
  const DlResult result = currentEntry(entry, object, true);
  if (type != nullptr) *type = entry != nullptr ? entry->type : nullptr;
  if (structDef != nullptr) *structDef = object;
  if (table != nullptr) {
    *table = entry != nullptr ? reinterpret_cast<const flatbuffers::Table*>(entry->position) : nullptr;
  }
  return result;
}

const uint8_t* FbDecoder::fieldAddress(const Entry& entry, const reflection::FieldT& field, size_t width) const {
  const uint8_t* at = nullptr;
  if (entry.kind == Kind::Table) {
    const auto* table = reinterpret_cast<const flatbuffers::Table*>(entry.position);
    const flatbuffers::voffset_t slot = table->GetOptionalFieldOffset(field.offset);
    if (slot == 0) {
      return nullptr;
    }
    at = entry.position + slot;
  } else if (entry.kind == Kind::Struct) {
    at = entry.position + field.offset;
  } else {
    return nullptr;
  }
  return inBuffer(at, width) ? at : nullptr;
}

const uint8_t* FbDecoder::fieldTarget(const Entry& entry, const reflection::FieldT& field) const {
  if (entry.kind != Kind::Table) {
    return nullptr;
  }
  const uint8_t* at = fieldAddress(entry, field, sizeof(flatbuffers::uoffset_t));
  if (at == nullptr) {
    return nullptr;
  }
  const uint8_t* target = at + flatbuffers::ReadScalar<flatbuffers::uoffset_t>(at);
  return inBuffer(target, sizeof(flatbuffers::uoffset_t)) ? target : nullptr;
}

DlResult FbDecoder::getField(const char* name, reflection::FieldT** field, const flatbuffers::Table** table) {
  if (field != nullptr) *field = nullptr;
  if (table != nullptr) *table = nullptr;
  const Entry* entry = nullptr;
  reflection::ObjectT* structDef = nullptr;
  const DlResult result = currentEntry(entry, structDef, true);
  if (result != DL_OK) {
    return result;
  }
  if (entry->kind == Kind::Vector) {
    // A vector is entered by its elements, never read as a table.
    GENERICFB_TRACE_ERROR(kFile, "No current table");
    return DL_INVALID_VALUE;
  }
  if (name == nullptr || *name == '\0') {
    GENERICFB_TRACE_ERROR(kFile, "Field has no name");
    return DL_INVALID_VALUE;
  }
  reflection::FieldT* found = lookupField(entry->type->index, name);
  if (found == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure", name);
    return DL_INVALID_VALUE;
  }
  if (field != nullptr) *field = found;
  if (table != nullptr) *table = reinterpret_cast<const flatbuffers::Table*>(entry->position);
  return DL_OK;
}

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
    if (m_rootTable == nullptr) {
      return DL_NOT_INITIALIZED;
    }
    m_rootType.base_type = ro::BaseType_Obj;
    m_rootType.index = m_rootIndex;
    const DlResult pushed = push(reinterpret_cast<const uint8_t*>(m_rootTable), &m_rootType, Kind::Table);
    if (pushed != DL_OK) {
      return pushed;
    }
    if (structDef != nullptr) *structDef = m_schema->root_table.get();
    if (table != nullptr) *table = m_rootTable;
    return DL_OK;
  }
  const Entry* entry = nullptr;
  reflection::ObjectT* current = nullptr;
  DlResult result = currentEntry(entry, current, true);
  if (result != DL_OK) {
    return result;
  }
  if (named) {
    if (entry->kind == Kind::Vector) {
      GENERICFB_TRACE_ERROR(kFile, "No current table");
      return DL_INVALID_VALUE;
    }
    reflection::FieldT* field = lookupField(entry->type->index, name);
    if (field == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure", name);
      return DL_INVALID_VALUE;
    }
    if (baseType(*field->type) != reflection::Obj) {
      GENERICFB_TRACE_ERROR(kFile, "Field %s is not of type structure", name);
      return DL_INVALID_VALUE;
    }
    reflection::ObjectT* child = objectAt(field->type->index);
    const uint8_t* position = nullptr;
    Kind kind = Kind::Table;
    if (isInline(*field->type)) {
      kind = Kind::Struct;
      position = fieldAddress(*entry, *field, static_cast<size_t>(child->bytesize));
    } else {
      position = fieldTarget(*entry, *field);
    }
    result = push(position, field->type.get(), kind);
    if (result != DL_OK) {
      return result;
    }
    if (structDef != nullptr) *structDef = child;
    if (table != nullptr) *table = reinterpret_cast<const flatbuffers::Table*>(position);
    return DL_OK;
  }
  if (entry->kind != Kind::Vector || baseType(*entry->type) != reflection::Vector ||
      elementType(*entry->type) != reflection::Obj) {
    GENERICFB_TRACE_ERROR(kFile, "Field has no name");
    return DL_INVALID_VALUE;
  }
  const auto* vector = reinterpret_cast<const flatbuffers::Vector<flatbuffers::uoffset_t>*>(entry->position);
  if (index >= vector->size()) {
    GENERICFB_TRACE_ERROR(kFile, "Invalid index for vector");
    return DL_INVALID_VALUE;
  }
  const uint8_t* element = nullptr;
  Kind kind = Kind::Table;
  if (current->is_struct) {
    kind = Kind::Struct;
    element = vector->Data() + static_cast<size_t>(index) * static_cast<size_t>(current->bytesize);
    if (!inBuffer(element, static_cast<size_t>(current->bytesize))) {
      element = nullptr;
    }
  } else {
    const auto* tables = reinterpret_cast<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::Table>>*>(
        entry->position);
    element = reinterpret_cast<const uint8_t*>(tables->Get(index));
    if (!inBuffer(element, sizeof(flatbuffers::uoffset_t))) {
      element = nullptr;
    }
  }
  const reflection::TypeT* vectorType = entry->type;
  result = push(element, vectorType, kind);
  if (result != DL_OK) {
    return result;
  }
  if (structDef != nullptr) *structDef = current;
  if (table != nullptr) *table = reinterpret_cast<const flatbuffers::Table*>(element);
  return DL_OK;
}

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
  result = push(position, field->type.get(), Kind::Vector);
  if (result != DL_OK) {
    return result;
  }
  if (structDef != nullptr) *structDef = objectAt(field->type->index);
  if (vector != nullptr) *vector = position;
  if (position != nullptr) {
    count = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(position);
  }
  return DL_OK;
}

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
  reflection::ObjectT* current = nullptr;
  DlResult result = currentEntry(entry, current, true);
  if (result != DL_OK) {
    return result;
  }
  if (entry->kind != Kind::Table) {
    GENERICFB_TRACE_ERROR(kFile, "No current table");
    return DL_INVALID_VALUE;
  }
  if (name == nullptr || *name == '\0') {
    return DL_INVALID_VALUE;
  }
  reflection::FieldT* field = lookupField(entry->type->index, name);
  if (field == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure", name);
    return DL_INVALID_VALUE;
  }
  if (baseType(*field->type) != reflection::Union) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s is not of type union", name);
    return DL_INVALID_VALUE;
  }
  // The type byte sits in the vtable slot before the union's own.
  uint8_t typeByte = 0;
  {
    const auto* vtableTable = reinterpret_cast<const flatbuffers::Table*>(entry->position);
    const auto typeSlot = static_cast<flatbuffers::voffset_t>(field->offset - sizeof(flatbuffers::voffset_t));
    const flatbuffers::voffset_t slot = vtableTable->GetOptionalFieldOffset(typeSlot);
    if (slot != 0 && inBuffer(entry->position + slot, 1)) {
      typeByte = entry->position[slot];
    }
  }
  reflection::EnumT* unionDef = enumAt(field->type->index);
  if (unionDef == nullptr || !unionDef->is_union) {
    GENERICFB_TRACE_ERROR(kFile, "Field is not of type union");
    return DL_INVALID_VALUE;
  }
  if (typeByte >= unionDef->values.size()) {
    GENERICFB_TRACE_ERROR(kFile, "Union Type is not defined.");
    return DL_INVALID_VALUE;
  }
  const reflection::TypeT* memberType = unionDef->values[typeByte]->union_type.get();
  if (memberType == nullptr || (typeByte != 0 && baseType(*memberType) != reflection::Obj)) {
    GENERICFB_TRACE_ERROR(kFile, "Invalid union definition.");
    return DL_INVALID_VALUE;
  }
  // Without a member the value is not verified, so it is not followed.
  const uint8_t* position = typeByte != 0 ? fieldTarget(*entry, *field) : nullptr;
  const Kind kind = typeByte != 0 && isInline(*memberType) ? Kind::Struct : Kind::Table;
  result = push(position, memberType, kind);
  if (result != DL_OK) {
    return result;
  }
  type = typeByte;
  if (structDef != nullptr) *structDef = memberType->index >= 0 ? objectAt(memberType->index) : nullptr;
  if (table != nullptr) *table = reinterpret_cast<const flatbuffers::Table*>(position);
  if (enumDef != nullptr) *enumDef = unionDef;
  return DL_OK;
}

DlResult FbDecoder::decodeFieldStructUnionEnd(const reflection::ObjectT* structDef, bool isUnion) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (m_structStack.empty()) {
    GENERICFB_TRACE_ERROR(kFile, "Struct stack is empty");
    return DL_INVALID_VALUE;
  }
  const int32_t index = m_structStack.back().type->index;
  const reflection::ObjectT* expected = nullptr;
  if (index == m_rootIndex) {
    expected = isUnion ? nullptr : m_schema->root_table.get();
  } else if (index >= 0) {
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
  const uint8_t* at = fieldAddress(m_structStack.back(), *field, sizeof(Stored<T>));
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
  if (target == nullptr) {
    return DL_OK_NO_CONTENT;
  }
  const auto* vector = reinterpret_cast<const flatbuffers::Vector<Stored<T>>*>(target);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(vector->Data());
  const size_t count = vector->size();
  if (!inBuffer(data, count * sizeof(Stored<T>))) {
    return DL_INVALID_VALUE;
  }
  value.reserve(value.size() + count);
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
  if (code < 1 || code > 24) {
    return DL_INVALID_VALUE;
  }
  const Entry& entry = m_structStack.back();
  try {
    if (code <= 11) {
      auto scalar = [&](auto typed) -> DlResult {
        using T = decltype(typed);
        const uint8_t* at = fieldAddress(entry, *field, sizeof(Stored<T>));
        return storeScalar<T>(value, at != nullptr ? loadScalar<T>(at) : defaultOf<T>(*field));
      };
      switch (wanted) {
        case VariantType::BOOL8: {
          // A stored byte goes over as it is; only a default reads as 0 or 1.
          const uint8_t* at = fieldAddress(entry, *field, 1);
          if (at == nullptr) {
            return storeScalar<bool>(value, defaultOf<bool>(*field));
          }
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
    const size_t width = Variant::getElementSize(wanted);
    const uint8_t* data = target + sizeof(flatbuffers::uoffset_t);
    if (!inBuffer(data, static_cast<size_t>(count) * width)) {
      return DL_INVALID_VALUE;
    }
    if (count == 0) {
      return value.setType(wanted, 0);
    }
    if (wanted == VariantType::ARRAY_BOOL8) {
      std::vector<uint8_t> bytes(data, data + count);
      for (auto& byte : bytes) {
        byte = byte != 0 ? 1 : 0;
      }
      return value.setArray(wanted, bytes.data(), bytes.size());
    }
    return value.setArray(wanted, data, count);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
}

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
