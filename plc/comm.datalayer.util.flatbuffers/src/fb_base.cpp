#include "comm/datalayer/genericfb/fb_base.h"

#include <new>

namespace comm::datalayer::genericfb {

const char* const FbBase::ATTRIBUTE_BIT_FLAGS = "bit_flags";

const std::multimap<VariantType, reflection::BaseType> FbBase::m_dlToFbTypeMap = {
    {VariantType::BOOL8, reflection::Bool},          {VariantType::INT8, reflection::Byte},
    {VariantType::INT8, reflection::Bool},           {VariantType::UINT8, reflection::UByte},
    {VariantType::UINT8, reflection::UType},         {VariantType::INT16, reflection::Short},
    {VariantType::UINT16, reflection::UShort},       {VariantType::INT32, reflection::Int},
    {VariantType::UINT32, reflection::UInt},         {VariantType::INT64, reflection::Long},
    {VariantType::UINT64, reflection::ULong},        {VariantType::FLOAT32, reflection::Float},
    {VariantType::FLOAT64, reflection::Double},      {VariantType::STRING, reflection::String},
    {VariantType::ARRAY_BOOL8, reflection::Bool},    {VariantType::ARRAY_INT8, reflection::Byte},
    {VariantType::ARRAY_INT8, reflection::Bool},     {VariantType::ARRAY_UINT8, reflection::UByte},
    {VariantType::ARRAY_UINT8, reflection::Bool},    {VariantType::ARRAY_INT16, reflection::Short},
    {VariantType::ARRAY_UINT16, reflection::UShort}, {VariantType::ARRAY_INT32, reflection::Int},
    {VariantType::ARRAY_UINT32, reflection::UInt},   {VariantType::ARRAY_INT64, reflection::Long},
    {VariantType::ARRAY_UINT64, reflection::ULong},  {VariantType::ARRAY_FLOAT32, reflection::Float},
    {VariantType::ARRAY_FLOAT64, reflection::Double}, {VariantType::ARRAY_STRING, reflection::String},
};

namespace {

bool isArrayKind(VariantType type) {
  const auto code = static_cast<int32_t>(type);
  return (code >= 13 && code <= 24) || code == 28;
}

bool isScalarBase(reflection::BaseType type) { return type >= reflection::UType && type <= reflection::Double; }

size_t scalarSize(reflection::BaseType type) {
  switch (type) {
    case reflection::UType:
    case reflection::Bool:
    case reflection::Byte:
    case reflection::UByte:
      return 1;
    case reflection::Short:
    case reflection::UShort:
      return 2;
    case reflection::Int:
    case reflection::UInt:
    case reflection::Float:
      return 4;
    case reflection::Long:
    case reflection::ULong:
    case reflection::Double:
      return 8;
    default:
      return 0;
  }
}

// Every index a reader follows must name an entry of the schema's lists;
// inline objects must hold their fields.
bool checkIndexes(const reflection::SchemaT& schema) {
  const auto objectCount = static_cast<int64_t>(schema.objects.size());
  const auto enumCount = static_cast<int64_t>(schema.enums.size());
  auto inObjects = [&](int32_t index) { return index >= 0 && index < objectCount; };
  auto inEnums = [&](int32_t index) { return index >= 0 && index < enumCount; };

  // Field types: what the library verifier and our readers follow.
  auto checkType = [&](const reflection::TypeT* type, bool inStruct) {
    if (type == nullptr) {
      return false;
    }
    const auto base = FbBase::baseType(*type);
    const auto element = FbBase::elementType(*type);
    if (base == reflection::Obj) {
      return inObjects(type->index);
    }
    if (base == reflection::Union) {
      return !inStruct && inEnums(type->index);
    }
    if (base == reflection::Vector || base == reflection::Array) {
      if ((base == reflection::Vector) == inStruct) {
        return false;
      }
      if (element == reflection::Obj) {
        return inObjects(type->index);
      }
      if (element == reflection::Union) {
        return base == reflection::Vector && inEnums(type->index);
      }
      if (!(isScalarBase(element) || (element == reflection::String && base == reflection::Vector))) {
        return false;
      }
      return type->index == -1 || inEnums(type->index);
    }
    if (base == reflection::String) {
      return !inStruct;
    }
    if (!isScalarBase(base)) {
      return false;
    }
    return type->index == -1 || inEnums(type->index);
  };

  auto checkObject = [&](const reflection::ObjectT* object) {
    if (object == nullptr) {
      return false;
    }
    if (object->is_struct && object->bytesize <= 0) {
      return false;
    }
    for (const auto& field : object->fields) {
      if (field == nullptr || !checkType(field->type.get(), object->is_struct)) {
        return false;
      }
      if (!object->is_struct) {
        continue;
      }
      // A field of an inline object lies at its offset inside bytesize.
      const auto base = FbBase::baseType(*field->type);
      int64_t size = 0;
      if (isScalarBase(base)) {
        size = static_cast<int64_t>(scalarSize(base));
      } else if (base == reflection::Obj && schema.objects[static_cast<size_t>(field->type->index)]->is_struct) {
        size = schema.objects[static_cast<size_t>(field->type->index)]->bytesize;
      } else if (base == reflection::Array && isScalarBase(FbBase::elementType(*field->type))) {
        size = static_cast<int64_t>(scalarSize(FbBase::elementType(*field->type))) * field->type->fixed_length;
      } else if (base == reflection::Array && FbBase::elementType(*field->type) == reflection::Obj &&
                 schema.objects[static_cast<size_t>(field->type->index)]->is_struct) {
        size = static_cast<int64_t>(schema.objects[static_cast<size_t>(field->type->index)]->bytesize) *
               field->type->fixed_length;
      } else {
        return false;
      }
      if (static_cast<int64_t>(field->offset) + size > object->bytesize) {
        return false;
      }
    }
    return true;
  };
  for (const auto& object : schema.objects) {
    if (!checkObject(object.get())) {
      return false;
    }
  }
  if (schema.root_table != nullptr && (schema.root_table->is_struct || !checkObject(schema.root_table.get()))) {
    return false;
  }
  for (const auto& enumDef : schema.enums) {
    if (enumDef == nullptr) {
      return false;
    }
    for (const auto& value : enumDef->values) {
      if (value == nullptr) {
        return false;
      }
      if (!enumDef->is_union) {
        continue;
      }
      // Members are tables (or strings, which the verifier knows too); NONE has no type.
      if (value->union_type == nullptr) {
        return false;
      }
      const auto base = FbBase::baseType(*value->union_type);
      if (base == reflection::Obj ? !inObjects(value->union_type->index)
                                  : (base != reflection::None && base != reflection::String)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

FbBase::FbBase(const Variant& schema) : m_schemaVariant(schema) {}

FbBase::~FbBase() = default;

void variantBytes(const Variant& value, const uint8_t*& data, size_t& size) {
  data = static_cast<const uint8_t*>(value.getData());
  if (Variant::isBufferType(value.getType())) {
    size = value.getSize();
  } else {
    size = value.getType() == VariantType::UNKNOWN || value.getType() == VariantType::EMPTY
               ? 0
               : Variant::getElementSize(value.getType());
  }
  if (data == nullptr) {
    size = 0;
  }
}

DlResult FbBase::initParser() {
  if (m_schemaVariant.getType() != VariantType::FLATBUFFERS) {
    return DL_TYPE_MISMATCH;
  }
  const uint8_t* data = nullptr;
  size_t size = 0;
  variantBytes(m_schemaVariant, data, size);
  std::unique_ptr<reflection::SchemaT> schema;
  try {
    schema = SchemaCompare::unpackSchema(data, size);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  } catch (...) {
    return DL_TYPE_MISMATCH;
  }
  if (schema == nullptr || !checkIndexes(*schema)) {
    return DL_TYPE_MISMATCH;
  }
  m_schema = std::move(schema);
  m_verifiedData = data;
  m_verifiedSize = size;
  return DL_OK;
}

const ::reflection::Schema* FbBase::verifiedSchemaBuffer() const {
  if (m_schema == nullptr || m_schemaVariant.getType() != VariantType::FLATBUFFERS ||
      m_schemaVariant.getData() != m_verifiedData || m_schemaVariant.getSize() != m_verifiedSize) {
    return nullptr;
  }
  return ::reflection::GetSchema(m_verifiedData);
}

reflection::FieldT* FbBase::findField(const char* name, const std::vector<std::unique_ptr<reflection::FieldT>>& fields) {
  if (name == nullptr) {
    return nullptr;
  }
  for (const auto& field : fields) {
    if (field != nullptr && field->name == name) {
      return field.get();
    }
  }
  return nullptr;
}

bool FbBase::checkType(VariantType type, const reflection::FieldT* field) {
  if (field == nullptr || field->type == nullptr) {
    return false;
  }
  reflection::BaseType compared = baseType(*field->type);
  if (compared == reflection::Vector) {
    if (!isArrayKind(type)) {
      return false;
    }
    compared = elementType(*field->type);
  } else if (isArrayKind(type)) {
    return false;
  }
  const auto range = m_dlToFbTypeMap.equal_range(type);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == compared) {
      return true;
    }
  }
  return false;
}

VariantType FbBase::getVariantType(const reflection::FieldT* field) {
  if (field == nullptr || field->type == nullptr) {
    return VariantType::UNKNOWN;
  }
  const bool vector = baseType(*field->type) == reflection::Vector;
  const reflection::BaseType compared = vector ? elementType(*field->type) : baseType(*field->type);
  for (const auto& [key, base] : m_dlToFbTypeMap) {
    const bool arrayKey = isArrayKind(key);
    if (arrayKey != vector) {
      continue;
    }
    if (base == compared) {
      return key;
    }
  }
  return VariantType::UNKNOWN;
}

bool FbBase::isStruct(const reflection::TypeT& type) const {
  if (baseType(type) != reflection::Obj) {
    return false;
  }
  const reflection::ObjectT* object = objectAt(type.index);
  return object != nullptr && type.index != m_rootIndex && object->is_struct;
}

bool FbBase::checkAttributes(const std::vector<std::unique_ptr<reflection::KeyValueT>>& attributes,
                             const std::string& key, const std::string& value) {
  for (const auto& attribute : attributes) {
    if (attribute != nullptr && attribute->key == key && attribute->value == value) {
      return true;
    }
  }
  return false;
}

DlResult FbBase::checkEnumImpl(int32_t index, bool& isBitFlags, reflection::EnumT** enumDef) const {
  isBitFlags = false;
  if (enumDef != nullptr) {
    *enumDef = nullptr;
  }
  reflection::EnumT* found = enumAt(index);
  if (found == nullptr) {
    return DL_INVALID_VALUE;
  }
  if (enumDef != nullptr) {
    *enumDef = found;
  }
  if (!found->is_union) {
    isBitFlags = checkAttributes(found->attributes, ATTRIBUTE_BIT_FLAGS, "0");
  }
  return DL_OK;
}

reflection::ObjectT* FbBase::objectAt(int32_t index) const {
  if (m_schema == nullptr) {
    return nullptr;
  }
  if (index == m_rootIndex) {
    return m_schema->root_table.get();
  }
  if (index < 0 || static_cast<size_t>(index) >= m_schema->objects.size()) {
    return nullptr;
  }
  return m_schema->objects[static_cast<size_t>(index)].get();
}

reflection::EnumT* FbBase::enumAt(int32_t index) const {
  if (m_schema == nullptr || index < 0 || static_cast<size_t>(index) >= m_schema->enums.size()) {
    return nullptr;
  }
  return m_schema->enums[static_cast<size_t>(index)].get();
}

}  // namespace comm::datalayer::genericfb
