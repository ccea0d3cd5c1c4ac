/*
 * Builds a FlatBuffers reflection schema from calls that add tables, enumerations and unions, and
 * writes it in binary form into a Variant. Definitions may name types that come later: a named
 * type gets an entry in typeTable, and fields and union members keep the entry's position as their
 * index until finish resolves it. Handles given to callers are plain pointers to definitions owned
 * by objectTable or enumTable. Closing runs in a fixed order: finish looks for undefined names,
 * finishSchema settles names, types, field numbers and bit masks, serializeSchema writes the
 * buffer, and the stored result is unpacked again to check its names.
 */
#include "comm/datalayer/genericfb/fb_schema_builder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <string_view>

#include "comm/datalayer/genericfb/fb_trace.h"
#include "comm/datalayer/schema_compare.h"

namespace comm::datalayer::genericfb {

namespace {

constexpr const char* kFile = "fb_schema_builder";
// Or-ed into advancedFeatures as soon as one optional scalar field is met, and written with the
// schema at the end.
constexpr uint64_t kOptionalScalars = 4;
const Variant kNoSchema;

// Relies on the numeric order of BaseType: None lies below UType, while String, Vector, Obj, Union
// and Array lie above Double. Bool and UType count as scalars too.
bool isScalar(reflection::BaseType type) { return type >= reflection::UType && type <= reflection::Double; }

// The object API structs declare their members with the enumeration in ro, so the value is cast;
// its number stays the same.
void setBase(reflection::TypeT& type, reflection::BaseType base) { type.base_type = static_cast<ro::BaseType>(base); }
void setElement(reflection::TypeT& type, reflection::BaseType element) {
  type.element = static_cast<ro::BaseType>(element);
}

// An index of -1 means the type refers to no entry of typeTable. The sizes set here do not reach
// the output, since serializeType looks them up again from the final base and element types.
std::unique_ptr<reflection::TypeT> makeType(reflection::BaseType base, int32_t index) {
  auto type = std::make_unique<reflection::TypeT>();
  setBase(*type, base);
  setElement(*type, reflection::None);
  type->index = index;
  type->fixed_length = 0;
  type->base_size = 4;
  type->element_size = 0;
  return type;
}

std::unique_ptr<reflection::KeyValueT> makeKeyValue(const std::string& key, const std::string& value) {
  auto attribute = std::make_unique<reflection::KeyValueT>();
  attribute->key = key;
  attribute->value = value;
  return attribute;
}

// Returns null for an unknown name. The pointer is borrowed from the entries, which own the
// objects, and it survives growth of the list because only the owning pointers move.
template <typename T>
T* lookup(const SymbolTable<T>& table, const std::string& name) {
  const auto it = table.byName.find(name);
  return it != table.byName.end() ? it->second : nullptr;
}

// Takes the last entry out again, with its name if it maps to it.
template <typename T>
void removeLast(SymbolTable<T>& table, const std::string& name) {
  if (table.entries.empty()) {
    return;
  }
  const auto it = table.byName.find(name);
  // A name that maps to another entry belongs to an earlier definition and must stay. The name
  // goes before the entry does, as the map holds a plain pointer to it.
  if (it != table.byName.end() && it->second == table.entries.back().get()) {
    table.byName.erase(it);
  }
  table.entries.pop_back();
}

// The set holds views into the entries' own names, so nothing is copied and the list must not
// change while it runs. An empty list counts as unique.
template <typename List>
bool uniqueNames(const List& list) {
  std::set<std::string_view> names;
  for (const auto& entry : list) {
    if (!names.insert(entry->name).second) {
      return false;
    }
  }
  return true;
}

// Types share one name space; fields and enumerators are unique within their definition.
bool namesAreUnique(const reflection::SchemaT& schema) {
  // One set serves both loops, so a table and an enumeration of the same name are found as well as
  // two tables.
  std::set<std::string_view> types;
  for (const auto& object : schema.objects) {
    if (!types.insert(object->name).second || !uniqueNames(object->fields)) return false;
  }
  for (const auto& enumDef : schema.enums) {
    if (!types.insert(enumDef->name).second || !uniqueNames(enumDef->values)) return false;
  }
  return true;
}

// Turns a failed allocation, or a container asked to grow past its limit, into a result code, so
// neither leaves the public methods wrapped in it. Other exceptions pass through. Bodies that must
// undo something catch, clean up and throw again, and leave the translation to this function.
template <typename F>
DlResult guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return DL_OUT_OF_MEMORY;
  }
}

}  // namespace

// Sizes written by serializeType for the base and the element type. String, Vector, Obj, Union and
// Array count as 4 bytes. None is listed with 1, so a plain Long is written with base size 8 and
// element size 1, and a vector of Short with 4 and 2.
const std::map<reflection::BaseType, uint32_t> FbSchemaBuilder::BASE_TYPE_SIZES_MAP = {
    {reflection::None, 1},   {reflection::UType, 1},  {reflection::Bool, 1},   {reflection::Byte, 1},
    {reflection::UByte, 1},  {reflection::Short, 2},  {reflection::UShort, 2}, {reflection::Int, 4},
    {reflection::UInt, 4},   {reflection::Long, 8},   {reflection::ULong, 8},  {reflection::Float, 4},
    {reflection::Double, 8}, {reflection::String, 4}, {reflection::Vector, 4}, {reflection::Obj, 4},
    {reflection::Union, 4},  {reflection::Array, 4},
};

// Builds one enumerator at a time for one enumeration or union.
class FbSchemaBuilder::EnumValBuilder {
 public:
  // The definition is borrowed and must outlive the builder; enumerators move into it only through
  // acceptEnumerator.
  explicit EnumValBuilder(SbEnumT* enumDef) : enumDef(enumDef) {}

  // Gives the new enumerator the last value plus one, or 0 in an empty definition, so a union that
  // starts with NONE = 0 numbers its members 1, 2 and so on. The caller may change the returned
  // object until it is accepted. Returns null while an earlier enumerator is still waiting.
  reflection::EnumValT* createEnumerator(const std::string& name) {
    if (pending != nullptr) {
      return nullptr;
    }
    pending = std::make_unique<reflection::EnumValT>();
    pending->name = name;
    pending->value = enumDef->values.empty() ? 0 : enumDef->values.back()->value + 1;
    pending->union_type = makeType(reflection::None, -1);
    return pending.get();
  }

  // Returns 0 once the pending enumerator has moved into the definition, and -1 when it is
  // refused. A refused one stays with the builder and is destroyed with it, so the definition is
  // unchanged. The underlying type must be set before the first call.
  int acceptEnumerator() {
    if (pending == nullptr || enumDef->underlying_type == nullptr) {
      return -1;
    }
    // The discriminator of a union is a single byte, so 255 is the highest value: NONE and 255
    // members fit.
    if (baseType(*enumDef->underlying_type) == reflection::UType && pending->value >= 256) {
      return -1;
    }
    for (const auto& value : enumDef->values) {
      if (value->name == pending->name) {
        return -1;
      }
    }
    enumDef->values.push_back(std::move(pending));
    return 0;
  }

 private:
  SbEnumT* enumDef;
  std::unique_ptr<reflection::EnumValT> pending;
};

// The 1024 is only the initial size of the FlatBufferBuilder, which grows on demand. Without a
// name space, getFullyQualifiedName leaves names unprefixed.
FbSchemaBuilder::FbSchemaBuilder() : FbBase(kNoSchema), builder(1024) {}

FbSchemaBuilder::FbSchemaBuilder(const std::string& space) : FbBase(kNoSchema), builder(1024), nameSpace(space) {}

FbSchemaBuilder::~FbSchemaBuilder() = default;

// The stored index equals the entry's position in the list. Fields keep that number, so entries
// must not be reordered or taken out of the middle; only the newest one may be removed again.
// Callers look the name up first and come here only when it is unknown.
SbTypeT* FbSchemaBuilder::addType(const std::string& name, reflection::BaseType base) {
  auto entry = std::make_unique<SbTypeT>();
  setBase(*entry, base);
  setElement(*entry, reflection::None);
  entry->index = static_cast<int32_t>(typeTable.entries.size());
  entry->fixed_length = 0;
  entry->base_size = 4;
  entry->element_size = 0;
  SbTypeT* raw = entry.get();
  typeTable.add(name, std::move(entry));
  return raw;
}

// Applies to definitions added from now on; those already added keep the file they were given.
void FbSchemaBuilder::setDeclarationFile(const std::string& file) { declarationFile = file; }

// Replaces the file of one definition, whichever setDeclarationFile had set. The type must already
// be defined.
DlResult FbSchemaBuilder::addTypeDeclarationFile(const std::string& typeName, const std::string& file) {
  return guarded([&]() -> DlResult {
    SbTypeT* entry = lookup(typeTable, typeName);
    if (entry == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Type does not exist.");
      return DL_TYPE_MISMATCH;
    }
    if (entry->objectDef != nullptr) {
      entry->objectDef->declaration_file = file;
    } else if (entry->enumDef != nullptr) {
      entry->enumDef->declaration_file = file;
    } else {
      // A name that has only been referred to has an entry but no definition that could hold the
      // file.
      GENERICFB_TRACE_ERROR(kFile, "Type not found for declaration file.");
      return DL_TYPE_MISMATCH;
    }
    return DL_OK;
  });
}

// The key is the name as passed to the add methods. At finish the replacement stands in for the
// whole name, without the name space in front. The first replacement for a name stays, and a
// second one is refused with DL_TYPE_MISMATCH.
DlResult FbSchemaBuilder::addTypeNameSubstitution(const std::string& typeName, const std::string& replacement) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    return nameSubstitutions.emplace(typeName, replacement).second ? DlResult(DL_OK) : DlResult(DL_TYPE_MISMATCH);
  });
}

// Adds an empty table and hands out a handle for the field methods. If fields or unions have
// already referred to the name, their placeholder entry is turned into this table in place, so the
// indices they stored stay valid.
DlResult FbSchemaBuilder::addStructure(const std::string& name, void** handle,
                                       const std::vector<std::string>& documentation) {
  GENERICFB_TRACE_ENTRY(kFile);
  // Cleared first, so the caller holds null after any failure.
  if (handle != nullptr) *handle = nullptr;
  return guarded([&]() -> DlResult {
    auto object = std::make_unique<SbObjectT>();
    object->name = name;
    object->is_struct = false;
    object->minalign = 1;
    object->bytesize = 0;
    object->documentation = documentation;
    object->declaration_file = declarationFile;
    SbObjectT* raw = object.get();
    // Room for a type entry is made before objectTable changes, so a failure here leaves both
    // tables as they were.
    typeTable.entries.reserve(typeTable.entries.size() + 1);
    // Nothing is rolled back: a refused definition stays in the entries, and
    // finish refuses a schema that holds its name twice.
    if (objectTable.add(name, std::move(object))) {
      GENERICFB_TRACE_ERROR(kFile, "Object already exists.");
      return DL_TYPE_MISMATCH;
    }
    // None and the union placeholder mark a name that was referred to but not defined. Any other
    // base type means a definition has already taken the name.
    SbTypeT* entry = lookup(typeTable, name);
    if (entry != nullptr && baseType(*entry) != reflection::None && baseType(*entry) != UNION_MEMBER_PLACEHOLDER) {
      GENERICFB_TRACE_ERROR(kFile, "Object already exists.");
      return DL_TYPE_MISMATCH;
    }
    if (entry == nullptr) {
      try {
        entry = addType(name, reflection::Obj);
      } catch (...) {
        // Takes the table out again when no type entry could be made, so that a second attempt
        // with this name is not refused as a duplicate.
        removeLast(objectTable, name);
        throw;
      }
    }
    setBase(*entry, reflection::Obj);
    entry->objectDef = raw;
    // The first table added becomes the root of the schema. serializeSchema recognises it by its
    // address.
    if (rootObject == nullptr) {
      rootObject = raw;
    }
    if (handle != nullptr) *handle = raw;
    return DL_OK;
  });
}

// Appends a copy of the given type, so the caller keeps its own. The object must not be null. The
// field is handed out only after it has joined the list, which lets a caller tell from a null
// pointer that nothing was appended.
DlResult FbSchemaBuilder::addFieldInternal(SbObjectT* object, const std::string& name, const reflection::TypeT* type,
                                           reflection::FieldT** field) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (field != nullptr) *field = nullptr;
  if (type == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Missing type definition.");
    return DL_TYPE_MISMATCH;
  }
  if (findField(name.c_str(), object->fields) != nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Field already exists.");
    return DL_TYPE_MISMATCH;
  }
  auto added = std::make_unique<reflection::FieldT>();
  added->name = name;
  added->type = std::make_unique<reflection::TypeT>(*type);
  reflection::FieldT* raw = added.get();
  object->fields.push_back(std::move(added));
  if (field != nullptr) *field = raw;
  return DL_OK;
}

// Adds a field of a built-in type, or of a named type when the type is None; typeName is used only
// in that second case. The named type need not exist yet: a placeholder entry supplies the index,
// and finishObject replaces None by the real base type later.
DlResult FbSchemaBuilder::addStructureField(void* handle, const std::string& name, reflection::BaseType type,
                                            const std::string& typeName, bool isVector, bool isOptional,
                                            const std::vector<std::string>& documentation,
                                            const std::vector<reflection::KeyValueT>& attributes) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    auto* object = static_cast<SbObjectT*>(handle);
    if (object == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Missing structure definition.");
      return DL_TYPE_MISMATCH;
    }
    int32_t index = -1;
    bool newPlaceholder = false;
    if (type == reflection::None) {
      SbTypeT* entry = lookup(typeTable, typeName);
      if (entry == nullptr) {
        entry = addType(typeName, reflection::None);
        // Remembered for the clean-up below, because an entry that existed before may be in use by
        // other fields.
        newPlaceholder = true;
      }
      index = entry->index;
    }
    auto fieldType = makeType(type, index);
    // For a vector the requested type moves to the element. A vector of strings becomes base
    // Vector, element String, index -1; a vector of a named type becomes base Vector, element None
    // and the index of that type.
    if (isVector) {
      setElement(*fieldType, type);
      setBase(*fieldType, reflection::Vector);
    }
    reflection::FieldT* field = nullptr;
    DlResult result = DL_OK;
    try {
      result = addFieldInternal(object, name, fieldType.get(), &field);
      if (result == DL_OK) {
        field->documentation = documentation;
        for (const auto& attribute : attributes) {
          field->attributes.push_back(std::make_unique<reflection::KeyValueT>(attribute));
        }
      }
    } catch (...) {
      // Both removals rely on being last: the field was just appended, and no type entry was added
      // after the placeholder.
      if (field != nullptr) object->fields.pop_back();
      if (newPlaceholder) removeLast(typeTable, typeName);
      throw;
    }
    if (result != DL_OK) {
      // A placeholder made for the refused field stays listed as unknown.
      return result;
    }
    // FlatBuffers knows no required scalars, so a scalar that is not optional simply has neither
    // flag. A named type is still None here and takes the other branch, even if it turns out to be
    // an enumeration; finishObject corrects the flags then.
    if (isScalar(baseType(*field->type))) {
      field->optional = isOptional;
      field->required = false;
      if (isOptional) {
        advancedFeatures |= kOptionalScalars;
      }
    } else {
      field->required = !isOptional;
      field->optional = isOptional;
    }
    return DL_OK;
  });
}

// Wraps one named type in a table of its own. It gives an enumeration or union a table to serve as
// root, and lets an enumeration be a union member. The named type may still be undefined at this
// point.
DlResult FbSchemaBuilder::addStructureWithSingleField(const std::string& objectName, const std::string& typeName) {
  GENERICFB_TRACE_ENTRY(kFile);
  void* handle = nullptr;
  DlResult result = addStructure(objectName, &handle);
  if (result != DL_OK) {
    GENERICFB_TRACE_ERROR(kFile, "Failed to create structure wrapper.");
    return result;
  }
  result = addStructureField(handle, "autoField", reflection::None, typeName, false, false);
  if (result != DL_OK) {
    GENERICFB_TRACE_ERROR(kFile, "Failed to add field to structure wrapper.");
    return result;
  }
  return DL_OK;
}

// Searches from the back, so the field added last is found first, which suits calls that complete
// a field right after adding it. Names are unique within a table, so the direction does not change
// the result. The output pointer must not be null. A null handle gives DL_TYPE_MISMATCH, an
// unknown name DL_INVALID_VALUE.
DlResult FbSchemaBuilder::getFieldFromStructDef(void* handle, const std::string& name, reflection::FieldT** field) {
  *field = nullptr;
  auto* object = static_cast<SbObjectT*>(handle);
  if (object == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Missing structure definition.");
    return DL_TYPE_MISMATCH;
  }
  for (auto it = object->fields.rbegin(); it != object->fields.rend(); ++it) {
    if ((*it)->name == name) {
      *field = it->get();
      return DL_OK;
    }
  }
  GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure.", name.c_str());
  return DL_INVALID_VALUE;
}

// Appends the attribute without looking for the key, so a repeated key is listed twice rather than
// replaced.
DlResult FbSchemaBuilder::addStructureFieldAttribute(void* handle, const std::string& fieldName,
                                                     const std::string& key, const std::string& value) {
  return guarded([&]() -> DlResult {
    reflection::FieldT* field = nullptr;
    const DlResult result = getFieldFromStructDef(handle, fieldName, &field);
    if (result != DL_OK) {
      return result;
    }
    field->attributes.push_back(makeKeyValue(key, value));
    return DL_OK;
  });
}

// Replaces the documentation given when the field was added; it does not append to it.
DlResult FbSchemaBuilder::addStructureFieldDocumentation(void* handle, const std::string& fieldName,
                                                         const std::vector<std::string>& documentation) {
  return guarded([&]() -> DlResult {
    reflection::FieldT* field = nullptr;
    const DlResult result = getFieldFromStructDef(handle, fieldName, &field);
    if (result != DL_OK) {
      return result;
    }
    field->documentation = documentation;
    return DL_OK;
  });
}

// A field holds an integer and a real default side by side, and serializeField writes both. This
// overload changes only the integer one and does not compare it with the field's type.
DlResult FbSchemaBuilder::addStructureFieldDefaultValue(void* handle, const std::string& fieldName, int64_t value) {
  reflection::FieldT* field = nullptr;
  const DlResult result = getFieldFromStructDef(handle, fieldName, &field);
  if (result == DL_OK) {
    field->default_integer = value;
  }
  return result;
}

DlResult FbSchemaBuilder::addStructureFieldDefaultValue(void* handle, const std::string& fieldName, double value) {
  reflection::FieldT* field = nullptr;
  const DlResult result = getFieldFromStructDef(handle, fieldName, &field);
  if (result == DL_OK) {
    field->default_real = value;
  }
  return result;
}

// Table and enumeration attributes sit in different definitions, so the entry decides where the
// pair goes. The type must be defined by then, as a placeholder has no attribute list.
DlResult FbSchemaBuilder::addTypeAttribute(const std::string& typeName, const std::string& key,
                                           const std::string& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    SbTypeT* entry = lookup(typeTable, typeName);
    if (entry == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Type does not exist.");
      return DL_TYPE_MISMATCH;
    }
    if (entry->objectDef != nullptr) {
      entry->objectDef->attributes.push_back(makeKeyValue(key, value));
    } else if (entry->enumDef != nullptr) {
      entry->enumDef->attributes.push_back(makeKeyValue(key, value));
    } else {
      GENERICFB_TRACE_ERROR(kFile, "Missing attribute vector for this type.");
      return DL_TYPE_MISMATCH;
    }
    return DL_OK;
  });
}

// Adds an enumeration over an integer type. Its type entry takes the integer type itself as base,
// so fields that refer to it resolve to a plain scalar at finish, while the index still leads to
// the enumeration.
DlResult FbSchemaBuilder::addEnum(const std::string& name, void** handle, reflection::BaseType type,
                                  const std::vector<std::string>& documentation) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (handle != nullptr) *handle = nullptr;
  return guarded([&]() -> DlResult {
    const auto code = static_cast<uint8_t>(type);
    // Relies on the order of BaseType: the range from Byte to ULong holds the integer types and
    // leaves out None, UType, Bool, Float and Double.
    if (code < static_cast<uint8_t>(reflection::Byte) || code > static_cast<uint8_t>(reflection::ULong)) {
      GENERICFB_TRACE_ERROR(kFile, "Invalid type for enum fields.");
      return DL_TYPE_MISMATCH;
    }
    SbTypeT* entry = lookup(typeTable, name);
    if (entry != nullptr && baseType(*entry) == UNION_MEMBER_PLACEHOLDER) {
      // A union member must be a table: the name becomes a table holding the enumeration.
      const std::string inner = "comm.datalayer.genericfb." + name;
      // For a member named Color, this adds table Color with one field autoField of type
      // comm.datalayer.genericfb.Color. That leaves an ordinary placeholder for the inner name, so
      // the nested addEnum call takes the normal path and does not wrap again. The handle given
      // back is that of the inner enumeration, ready for addEnumField.
      DlResult result = addStructureWithSingleField(name, inner);
      if (result != DL_OK) {
        return result;
      }
      result = addEnum(inner, handle, type);
      if (result != DL_OK) {
        GENERICFB_TRACE_ERROR(kFile, "Failed to add enum to wrapper structure for union field with single enum.");
        return result;
      }
      return DL_OK;
    }
    auto enumDef = std::make_unique<SbEnumT>();
    enumDef->name = name;
    enumDef->is_union = false;
    enumDef->documentation = documentation;
    enumDef->declaration_file = declarationFile;
    SbEnumT* raw = enumDef.get();
    // Made before enumTable changes, for the same reason as in addStructure.
    typeTable.entries.reserve(typeTable.entries.size() + 1);
    // As for objects, nothing is rolled back: a refused definition stays in
    // the entries, and finish refuses a schema that holds its name twice.
    if (enumTable.add(name, std::move(enumDef)) || (entry != nullptr && baseType(*entry) != reflection::None)) {
      GENERICFB_TRACE_ERROR(kFile, "Enum already exists.");
      return DL_TYPE_MISMATCH;
    }
    try {
      if (entry == nullptr) {
        entry = addType(name, type);
      }
      // The underlying type carries the index of the enumeration's own entry, so the written type
      // points back to the enumeration. acceptEnumerator takes no values before this is set.
      raw->underlying_type = makeType(type, entry->index);
    } catch (...) {
      removeLast(enumTable, name);
      throw;
    }
    setBase(*entry, type);
    entry->enumDef = raw;
    // A schema needs a table as root. If an enumeration is the first definition, a table with a
    // single field of that type is added and becomes the root, for instance AutoRoot_Color. The
    // type entry is complete by now, so the field refers to it and no placeholder is made.
    if (rootObject == nullptr) {
      const DlResult result = addStructureWithSingleField("AutoRoot_" + name, name);
      if (result != DL_OK) {
        return result;
      }
    }
    if (handle != nullptr) *handle = raw;
    return DL_OK;
  });
}

// Adds one enumerator with an explicit value in place of the counted one. The builder is new for
// each call, so createEnumerator has nothing pending and does not return null here.
DlResult FbSchemaBuilder::addEnumFieldInternal(void* handle, const std::string& name, int64_t value,
                                               const std::vector<std::string>& documentation) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    auto* enumDef = static_cast<SbEnumT*>(handle);
    if (enumDef == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Missing enum definition.");
      return DL_TYPE_MISMATCH;
    }
    EnumValBuilder values(enumDef);
    reflection::EnumValT* pending = values.createEnumerator(name);
    pending->value = value;
    pending->documentation = documentation;
    if (values.acceptEnumerator() != 0) {
      GENERICFB_TRACE_ERROR(kFile, "Invalid enum field configuration.");
      return DL_TYPE_MISMATCH;
    }
    return DL_OK;
  });
}

// Several base types can be listed for one Variant type, so the whole range of the map is searched
// for the enumeration's underlying type. A null handle or a missing underlying type counts as no
// match.
bool FbSchemaBuilder::checkEnumFieldType(VariantType type, void* handle) {
  GENERICFB_TRACE_ENTRY(kFile);
  const auto* enumDef = static_cast<SbEnumT*>(handle);
  if (enumDef == nullptr || enumDef->underlying_type == nullptr) {
    return false;
  }
  const auto base = baseType(*enumDef->underlying_type);
  const auto range = m_dlToFbTypeMap.equal_range(type);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == base) {
      return true;
    }
  }
  return false;
}

// Takes the number from a Variant whose type must fit the underlying type of the enumeration, then
// widens it to the int64_t in which enumerators are kept.
DlResult FbSchemaBuilder::addEnumField(void* handle, const std::string& name, const Variant& value,
                                       const std::vector<std::string>& documentation) {
  if (!checkEnumFieldType(value.getType(), handle)) {
    return DL_TYPE_MISMATCH;
  }
  int64_t number = 0;
  switch (value.getType()) {
    case VariantType::INT8: number = value.getInt8(); break;
    case VariantType::INT16: number = value.getInt16(); break;
    case VariantType::INT32: number = value.getInt32(); break;
    case VariantType::INT64: number = value.getInt64(); break;
    case VariantType::UINT8:
    case VariantType::UINT16:
    case VariantType::UINT32:
    case VariantType::UINT64: {
      const uint64_t word = value.getValueWord();
      // An unsigned value above 9223372036854775807 has no int64_t counterpart and is entered as
      // 0.
      number = word > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(word);
      break;
    }
    default: number = 0; break;
  }
  return addEnumFieldInternal(handle, name, number, documentation);
}

// Marks the values of an existing enumeration as bit positions and changes its type to the given
// unsigned one. The values themselves change only in finishEnum, where position 3 becomes mask 8,
// so enumerators may still be added as positions after this call.
DlResult FbSchemaBuilder::convertToBitFlagsEnum(const std::string& name, reflection::BaseType type) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    if (type != reflection::UByte && type != reflection::UShort && type != reflection::UInt &&
        type != reflection::ULong) {
      GENERICFB_TRACE_ERROR(kFile, "Type for bitflags enum must be unsigned.");
      return DL_TYPE_MISMATCH;
    }
    SbTypeT* entry = lookup(typeTable, name);
    if (entry == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Enum does not exist.");
      return DL_TYPE_MISMATCH;
    }
    if (entry->enumDef == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Type is not an enum.");
      return DL_TYPE_MISMATCH;
    }
    if (entry->enumDef->is_union) {
      GENERICFB_TRACE_ERROR(kFile, "Type is not an enum, it's an union.");
      return DL_TYPE_MISMATCH;
    }
    // Repeated calls leave a single mark but may still change the type.
    if (!checkAttributes(entry->enumDef->attributes, ATTRIBUTE_BIT_FLAGS, "0")) {
      entry->enumDef->attributes.push_back(makeKeyValue(ATTRIBUTE_BIT_FLAGS, "0"));
    }
    // The entry is what fields resolve to, and the underlying type is what the enumeration itself
    // is written with, so the two must change together.
    setBase(*entry, type);
    setBase(*entry->enumDef->underlying_type, type);
    return DL_OK;
  });
}

// A union is kept as an enumeration whose values are the discriminators of its members. It shares
// enumTable with the enumerations, so the two kinds also compete for names.
DlResult FbSchemaBuilder::addUnion(const std::string& name, void** handle,
                                   const std::vector<std::string>& documentation) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (handle != nullptr) *handle = nullptr;
  return guarded([&]() -> DlResult {
    SbTypeT* entry = lookup(typeTable, name);
    auto unionDef = std::make_unique<SbEnumT>();
    unionDef->name = name;
    unionDef->is_union = true;
    unionDef->documentation = documentation;
    unionDef->declaration_file = declarationFile;
    SbEnumT* raw = unionDef.get();
    typeTable.entries.reserve(typeTable.entries.size() + 1);
    // A refused definition stays in the entries, as for objects.
    if (enumTable.add(name, std::move(unionDef))) {
      GENERICFB_TRACE_ERROR(kFile, "Union already exists.");
      return DL_TYPE_MISMATCH;
    }
    // A placeholder of this kind means another union lists the name as a member, and members must
    // be tables.
    if (entry != nullptr && baseType(*entry) == UNION_MEMBER_PLACEHOLDER) {
      GENERICFB_TRACE_ERROR(kFile, "Type of union field must be struct not union.");
      return DL_TYPE_MISMATCH;
    }
    if (entry != nullptr && baseType(*entry) != reflection::None) {
      GENERICFB_TRACE_ERROR(kFile, "Union already exists.");
      return DL_TYPE_MISMATCH;
    }
    try {
      if (entry == nullptr) {
        entry = addType(name, reflection::Union);
      }
      // The discriminator type must be in place before NONE is added, because acceptEnumerator
      // refuses values without it. NONE takes 0, so the first real member gets 1.
      raw->underlying_type = makeType(reflection::UType, entry->index);
      EnumValBuilder values(raw);
      values.createEnumerator("NONE");
      values.acceptEnumerator();
    } catch (...) {
      removeLast(enumTable, name);
      throw;
    }
    setBase(*entry, reflection::Union);
    entry->enumDef = raw;
    // As in addEnum, a union that comes first gets a table around it to serve as root.
    if (rootObject == nullptr) {
      const DlResult result = addStructureWithSingleField("AutoRoot_" + name, name);
      if (result != DL_OK) {
        return result;
      }
    }
    if (handle != nullptr) *handle = raw;
    return DL_OK;
  });
}

// Adds a member that refers to a table by name. The enumerator is built first and accepted last,
// so an early return drops it with the local builder and leaves the union's members as they were.
DlResult FbSchemaBuilder::addUnionField(void* handle, const std::string& name, reflection::BaseType type,
                                        const std::string& typeName, bool isArray,
                                        const std::vector<std::string>& documentation,
                                        const std::vector<reflection::KeyValueT>& /*attributes*/) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    auto* unionDef = static_cast<SbEnumT*>(handle);
    if (unionDef == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Missing union definition.");
      return DL_TYPE_MISMATCH;
    }
    // The written member carries no attributes: the reflection format has none for it.
    EnumValBuilder values(unionDef);
    reflection::EnumValT* pending = values.createEnumerator(name);
    pending->documentation = documentation;
    if (isArray) {
      GENERICFB_TRACE_ERROR(kFile, "Union field with an array is not yet supported.");
      return DL_TYPE_MISMATCH;
    }
    setBase(*pending->union_type, type);
    if (type != reflection::None) {
      GENERICFB_TRACE_ERROR(kFile, "Union field different from structure is not yet supported.");
      return DL_TYPE_MISMATCH;
    }
    SbTypeT* entry = lookup(typeTable, typeName);
    // The special placeholder records that the name must end up as a table. It makes addUnion
    // refuse the name and addEnum wrap the enumeration. The order of calls therefore matters: an
    // enumeration defined after this call is wrapped, while one defined before it is refused below
    // as a mismatch.
    if (entry == nullptr) {
      entry = addType(typeName, UNION_MEMBER_PLACEHOLDER);
    } else if (baseType(*entry) == reflection::None) {
      setBase(*entry, UNION_MEMBER_PLACEHOLDER);
    } else if (baseType(*entry) != UNION_MEMBER_PLACEHOLDER && baseType(*entry) != reflection::Obj) {
      GENERICFB_TRACE_ERROR(kFile, "Union Field with type mismatch.");
      return DL_TYPE_MISMATCH;
    }
    // The base type stays None until finishEnum takes it from the type entry.
    pending->union_type->index = entry->index;
    if (values.acceptEnumerator() != 0) {
      // The placeholder made for the refused member stays listed as unknown.
      GENERICFB_TRACE_ERROR(kFile, "Invalid union field configuration.");
      return DL_TYPE_MISMATCH;
    }
    return DL_OK;
  });
}

// Appends the names that are referred to but not yet defined, without clearing the list first.
// Callers can use it to learn which definitions are still needed before finish.
DlResult FbSchemaBuilder::getUnknownTypes(std::vector<std::string>& types) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    for (const auto& [name, entry] : typeTable.byName) {
      const auto base = baseType(*entry);
      if (base == reflection::None || base == UNION_MEMBER_PLACEHOLDER) {
        types.push_back(name);
      }
    }
    return DL_OK;
  });
}

// Reduces a name to letters, digits, underscores and dots: 1st-run$ becomes _1st_runD. Dots are
// kept because they separate name spaces. Each byte outside ASCII becomes one underscore, so a
// two-byte UTF-8 character gives two. Different names can end up alike, as a-b and a+b both give
// a_b.
std::string FbSchemaBuilder::escapeInvalidCharacters(const std::string& text) {
  std::string result;
  result.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool ascii = c < 0x80;
    if (ascii && std::isdigit(c) != 0) {
      if (i == 0) {
        result.push_back('_');
      }
      result.push_back(static_cast<char>(c));
    } else if ((ascii && std::isalpha(c) != 0) || c == '_' || c == '.') {
      result.push_back(static_cast<char>(c));
    } else if (c == '$') {
      result.push_back('D');
    } else if (c == '=') {
      result.push_back('E');
    } else {
      result.push_back('_');
    }
  }
  return result;
}

std::string FbSchemaBuilder::getFullyQualifiedName(const std::string& name) const {
  const auto substitution = nameSubstitutions.find(name);
  if (substitution != nameSubstitutions.end()) {
    return escapeInvalidCharacters(substitution->second);
  }
  if (nameSpace.empty() || name.find('.') != std::string::npos) {
    return escapeInvalidCharacters(name);
  }
  return escapeInvalidCharacters(nameSpace + "." + name);
}

// Keeps the part after the last dot, so a.b.Foo is stored as Foo. The set must hold all tables
// before the first field is written, because field names are compared with it.
void FbSchemaBuilder::storeObjectName(const std::string& name) {
  const auto dot = name.rfind('.');
  objectShortNames.insert(dot == std::string::npos ? name : name.substr(dot + 1));
}

// Settles one table: its final name, the types of its fields, the extra discriminator field for
// each union field, and the ids and vtable offsets. It changes the definition in place and numbers
// from 0, so it must run once per table.
DlResult FbSchemaBuilder::finishObject(SbObjectT& object) {
  GENERICFB_TRACE_ENTRY(kFile);
  object.name = getFullyQualifiedName(object.name);
  storeObjectName(object.name);
  // Counted before the loop, since discriminator fields are appended to the same list during it.
  // They get their numbers together with their union field and must not be visited on their own.
  const size_t fieldCount = object.fields.size();
  uint16_t number = 0;
  for (size_t i = 0; i < fieldCount; ++i) {
    reflection::FieldT* field = object.fields[i].get();
    reflection::TypeT& type = *field->type;
    const bool vector = baseType(type) == reflection::Vector;
    reflection::FieldT* companion = nullptr;
    const reflection::BaseType looked = vector ? elementType(type) : baseType(type);
    bool scalarEnum = false;
    // None is left only where the field names a type by index. Built-in types were set when the
    // field was added.
    if (looked == reflection::None) {
      if (type.index < 0 || static_cast<size_t>(type.index) >= typeTable.entries.size() ||
          typeTable.entries[static_cast<size_t>(type.index)] == nullptr) {
        GENERICFB_TRACE_ERROR(kFile, "Couldn't resolve type of a field.");
        return DL_TYPE_MISMATCH;
      }
      const SbTypeT& entry = *typeTable.entries[static_cast<size_t>(type.index)];
      const reflection::BaseType resolved = baseType(entry);
      if (vector) {
        setElement(type, resolved);
      } else {
        setBase(type, resolved);
      }
      // The name turned out to be an enumeration, so the flags set by addStructureField for a
      // non-scalar are turned into scalar ones. An optional field arrives with required false and
      // becomes optional; a required one ends with both flags false.
      if (!vector && isScalar(resolved)) {
        scalarEnum = true;
        field->optional = !field->required;
        field->required = false;
        if (field->optional) {
          advancedFeatures |= kOptionalScalars;
        }
      } else if (resolved == reflection::Union) {
        if (entry.enumDef == nullptr) {
          GENERICFB_TRACE_ERROR(kFile, "Missing union type informations.");
          return DL_TYPE_MISMATCH;
        }
        // FlatBuffers stores a union as two fields, the discriminator and the value. A vector of
        // unions needs a parallel vector of discriminators.
        auto companionType = makeType(reflection::UType, type.index);
        if (vector) {
          setBase(*companionType, reflection::Vector);
          setElement(*companionType, reflection::UType);
        } else if (entry.enumDef->underlying_type != nullptr) {
          *companionType = *entry.enumDef->underlying_type;
        }
        // Fails if the table already has a field with the generated name, and the whole schema is
        // then refused.
        const DlResult result = addFieldInternal(&object, field->name + unionTypeSuffix, companionType.get(), &companion);
        if (result != DL_OK) {
          GENERICFB_TRACE_ERROR(kFile, "Failed to add auto generated field for union.");
          return result;
        }
        // The companion may have moved the field list; take the field again.
        field = object.fields[i].get();
      }
    }
    if (!scalarEnum && field->required) {
      field->attributes.push_back(makeKeyValue("required", "0"));
    }
    // The discriminator takes the number directly before its union. With fields a, u and b, where
    // u is a union, a gets id 0, the discriminator 1, u 2 and b 3.
    if (companion != nullptr) {
      companion->id = number;
      companion->offset = static_cast<uint16_t>(4 + 2 * number);
      ++number;
    }
    field->id = number;
    // A vtable starts with two 16-bit sizes, followed by one 16-bit slot per field: id 0 lies at
    // offset 4, id 3 at offset 10.
    field->offset = static_cast<uint16_t>(4 + 2 * number);
    ++number;
  }
  return DL_OK;
}

// Settles the name, then resolves the members of a union or turns the bit positions of a flags
// enumeration into masks. Other enumerations keep their values. Like finishObject, it must not run
// twice, as masks would be shifted again.
DlResult FbSchemaBuilder::finishEnum(SbEnumT& enumDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  enumDef.name = getFullyQualifiedName(enumDef.name);
  if (enumDef.is_union) {
    for (auto& value : enumDef.values) {
      // NONE refers to no type; its index of -1 would fail the check below.
      if (value->name == "NONE" || value->union_type == nullptr) {
        continue;
      }
      reflection::TypeT& type = *value->union_type;
      const bool vector = baseType(type) == reflection::Vector;
      if ((vector ? elementType(type) : baseType(type)) != reflection::None) {
        continue;
      }
      if (type.index < 0 || static_cast<size_t>(type.index) >= typeTable.entries.size() ||
          typeTable.entries[static_cast<size_t>(type.index)] == nullptr) {
        GENERICFB_TRACE_ERROR(kFile, "Couldn't resolve type of a field.");
        return DL_TYPE_MISMATCH;
      }
      const reflection::BaseType resolved = baseType(*typeTable.entries[static_cast<size_t>(type.index)]);
      if (vector) {
        setElement(type, resolved);
      } else {
        setBase(type, resolved);
      }
    }
    return DL_OK;
  }
  if (!checkAttributes(enumDef.attributes, ATTRIBUTE_BIT_FLAGS, "0")) {
    return DL_OK;
  }
  static const std::map<reflection::BaseType, uint32_t> baseTypeBitFlagsMap = {
      {reflection::UByte, 1}, {reflection::UShort, 2}, {reflection::UInt, 4}, {reflection::ULong, 8}};
  const auto size = enumDef.underlying_type != nullptr
                        ? baseTypeBitFlagsMap.find(baseType(*enumDef.underlying_type))
                        : baseTypeBitFlagsMap.end();
  if (size == baseTypeBitFlagsMap.end()) {
    GENERICFB_TRACE_ERROR(kFile, "Type for bitflags enum must be unsigned.");
    return DL_TYPE_MISMATCH;
  }
  for (auto& value : enumDef.values) {
    // A negative position becomes a very large number through the cast, so the single comparison
    // below catches it too.
    const auto position = static_cast<uint64_t>(value->value);
    // The limit is the number of bits in the type: for UByte the positions 0 to 7 are taken,
    // giving 1 to 128, and 8 is refused.
    if (position >= 8u * size->second) {
      GENERICFB_TRACE_ERROR(kFile, "Bitflag out of range of underlying integral type.");
      return DL_TYPE_MISMATCH;
    }
    // The shift is done on an unsigned 64-bit one, so position 63 of a ULong is possible too; the
    // result then occupies the sign bit of the int64_t.
    value->value = static_cast<int64_t>(uint64_t{1} << position);
  }
  return DL_OK;
}

// Stops at the first failure and leaves the definitions before it already changed, so it cannot
// simply be repeated.
DlResult FbSchemaBuilder::finishSchema() {
  GENERICFB_TRACE_ENTRY(kFile);
  for (auto& object : objectTable.entries) {
    const DlResult result = finishObject(*object);
    if (result != DL_OK) {
      return result;
    }
  }
  for (auto& enumDef : enumTable.entries) {
    const DlResult result = finishEnum(*enumDef);
    if (result != DL_OK) {
      return result;
    }
  }
  return DL_OK;
}

template <typename T>
bool FbSchemaBuilder::compareName(const T* a, const T* b) {
  return a->name < b->name;
}

// Gives each definition the position it will have in the written vector, without moving the
// definitions themselves: entries b.Z and a.Y get 1 and 0. Names must be final. serializeSchema
// sorts by the same names, also with a stable sort, so the positions agree.
template <typename T>
void FbSchemaBuilder::assignIndices(const std::vector<std::unique_ptr<T>>& definitions) {
  std::vector<T*> sorted;
  sorted.reserve(definitions.size());
  for (const auto& definition : definitions) {
    sorted.push_back(definition.get());
  }
  std::stable_sort(sorted.begin(), sorted.end(), compareName<T>);
  for (size_t i = 0; i < sorted.size(); ++i) {
    sorted[i]->sortedIndex = static_cast<int32_t>(i);
  }
}

flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>
FbSchemaBuilder::serializeDocumentation(const std::vector<std::string>& documentation) {
  // A null offset leaves the table member out of the buffer.
  if (documentation.empty()) {
    return 0;
  }
  return builder.CreateVectorOfStrings(documentation);
}

flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<::reflection::KeyValue>>>
FbSchemaBuilder::serializeAttributes(const std::vector<std::unique_ptr<reflection::KeyValueT>>& attributes) {
  if (attributes.empty()) {
    return 0;
  }
  // The key is kept beside its offset because the sort needs the text, and an offset alone does
  // not give it. Readers find attributes by binary search on the key, so the order matters.
  std::vector<std::pair<std::string, flatbuffers::Offset<::reflection::KeyValue>>> written;
  written.reserve(attributes.size());
  for (const auto& attribute : attributes) {
    const auto key = builder.CreateString(attribute->key);
    const auto value = builder.CreateString(attribute->value);
    written.emplace_back(attribute->key, ::reflection::CreateKeyValue(builder, key, value));
  }
  std::stable_sort(written.begin(), written.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<flatbuffers::Offset<::reflection::KeyValue>> offsets;
  offsets.reserve(written.size());
  for (const auto& entry : written) {
    offsets.push_back(entry.second);
  }
  return builder.CreateVector(offsets);
}

// Exchanges the index into typeTable for the position in the written vector of tables or of
// enumerations. The two vectors are numbered separately, and the base type tells a reader which
// one is meant. Built-in types keep -1.
flatbuffers::Offset<::reflection::Type> FbSchemaBuilder::serializeType(const reflection::TypeT& type) {
  int32_t index = -1;
  if (type.index >= 0 && static_cast<size_t>(type.index) < typeTable.entries.size()) {
    const SbTypeT& entry = *typeTable.entries[static_cast<size_t>(type.index)];
    if (entry.objectDef != nullptr) {
      index = entry.objectDef->sortedIndex;
    } else if (entry.enumDef != nullptr) {
      index = entry.enumDef->sortedIndex;
    }
  }
  auto sizeOf = [](reflection::BaseType base) -> uint32_t {
    const auto it = BASE_TYPE_SIZES_MAP.find(base);
    return it != BASE_TYPE_SIZES_MAP.end() ? it->second : 0;
  };
  return ::reflection::CreateType(builder, baseType(type), elementType(type), index, 0, sizeOf(baseType(type)),
                                  sizeOf(elementType(type)));
}

flatbuffers::Offset<::reflection::Field> FbSchemaBuilder::serializeField(const reflection::FieldT& field) {
  std::string name = escapeInvalidCharacters(field.name);
  // A field must not share its name with the short name of any table in the schema: field Foo is
  // written as Foo_ when a table a.b.Foo exists.
  if (objectShortNames.count(name) != 0) {
    name += "_";
  }
  const auto nameOffset = builder.CreateString(name);
  const auto type = serializeType(*field.type);
  const auto documentation = serializeDocumentation(field.documentation);
  const auto attributes = serializeAttributes(field.attributes);
  // The two fixed false values stand for the deprecated and key flags, which are not set through
  // this builder.
  return ::reflection::CreateField(builder, nameOffset, type, field.id, field.offset, field.default_integer,
                                   field.default_real, false, field.required, false, attributes, documentation,
                                   field.optional);
}

flatbuffers::Offset<::reflection::Object> FbSchemaBuilder::serializeObject(const SbObjectT& object) {
  std::vector<std::pair<std::string, flatbuffers::Offset<::reflection::Field>>> fields;
  fields.reserve(object.fields.size());
  for (const auto& field : object.fields) {
    const auto offset = serializeField(*field);
    // Repeats the naming from serializeField so that the sort uses the names as written. The two
    // places must be changed together.
    std::string name = escapeInvalidCharacters(field->name);
    if (objectShortNames.count(name) != 0) {
      name += "_";
    }
    fields.emplace_back(std::move(name), offset);
  }
  // Readers look fields up by name with a binary search. Ids and offsets still follow the order in
  // which the fields were added.
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<flatbuffers::Offset<::reflection::Field>> offsets;
  offsets.reserve(fields.size());
  for (const auto& entry : fields) {
    offsets.push_back(entry.second);
  }
  const auto fieldVector = builder.CreateVector(offsets);
  const auto name = builder.CreateString(object.name);
  const auto attributes = serializeAttributes(object.attributes);
  const auto documentation = serializeDocumentation(object.documentation);
  const auto file =
      object.declaration_file.empty() ? flatbuffers::Offset<flatbuffers::String>() : builder.CreateString(object.declaration_file);
  // Only tables are built, never fixed-layout structs, so the struct flag, alignment and size are
  // constants.
  return ::reflection::CreateObject(builder, name, fieldVector, false, 1, 0, attributes, documentation, file);
}

flatbuffers::Offset<::reflection::EnumVal> FbSchemaBuilder::serializeEnumVal(const reflection::EnumValT& value) {
  const auto name = builder.CreateString(escapeInvalidCharacters(value.name));
  // A default type has base None and index -1, which serializeType writes as a type without a
  // reference.
  reflection::TypeT none;
  const auto type = serializeType(value.union_type != nullptr ? *value.union_type : none);
  const auto documentation = serializeDocumentation(value.documentation);
  return ::reflection::CreateEnumVal(builder, name, value.value, type, documentation);
}

flatbuffers::Offset<::reflection::Enum> FbSchemaBuilder::serializeEnum(const SbEnumT& enumDef) {
  std::vector<flatbuffers::Offset<::reflection::EnumVal>> values;
  values.reserve(enumDef.values.size());
  for (const auto& value : enumDef.values) {
    values.push_back(serializeEnumVal(*value));
  }
  const auto valueVector = builder.CreateVector(values);
  const auto name = builder.CreateString(enumDef.name);
  reflection::TypeT none;
  const auto underlying = serializeType(enumDef.underlying_type != nullptr ? *enumDef.underlying_type : none);
  const auto attributes = serializeAttributes(enumDef.attributes);
  const auto documentation = serializeDocumentation(enumDef.documentation);
  const auto file = enumDef.declaration_file.empty() ? flatbuffers::Offset<flatbuffers::String>()
                                                     : builder.CreateString(enumDef.declaration_file);
  return ::reflection::CreateEnum(builder, name, valueVector, enumDef.is_union, underlying, attributes, documentation,
                                  file);
}

// Returns a reference, so the case without a file needs a string that outlives the call; the
// static one serves for that.
const std::string& FbSchemaBuilder::declarationFileOf(const SbTypeT& entry) const {
  static const std::string kNone;
  if (entry.objectDef != nullptr && !entry.objectDef->declaration_file.empty()) {
    return entry.objectDef->declaration_file;
  }
  if (entry.enumDef != nullptr && !entry.enumDef->declaration_file.empty()) {
    return entry.enumDef->declaration_file;
  }
  return kNone;
}

// Adds the file that declares the referenced type, unless it is the including file itself or
// already listed. Built-in types have index -1 and add nothing.
void FbSchemaBuilder::collectIncludeFilesFromType(const reflection::TypeT* type, const std::string& file,
                                                  std::vector<std::string>& includes) const {
  if (type == nullptr || type->index < 0 || static_cast<size_t>(type->index) >= typeTable.entries.size()) {
    return;
  }
  const SbTypeT& entry = *typeTable.entries[static_cast<size_t>(type->index)];
  const std::string& included = declarationFileOf(entry);
  // A definition without a declaration file names no file to include.
  if (included.empty() || included == file ||
      std::find(includes.begin(), includes.end(), included) != includes.end()) {
    return;
  }
  includes.push_back(included);
}

// Lists each declaration file with the files it includes, derived from which definitions refer to
// which. If a table in A has a field of a type declared in B, A includes B.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<::reflection::SchemaFile>>>
FbSchemaBuilder::serializeSchemaFbsFiles() {
  std::map<std::string, std::vector<std::string>> files;
  for (const auto& entry : typeTable.entries) {
    const std::string& file = declarationFileOf(*entry);
    if (file.empty()) {
      continue;
    }
    // Creates the record even if nothing is added to it, so a file without includes is listed too.
    auto& includes = files[file];
    if (entry->objectDef != nullptr && !entry->objectDef->declaration_file.empty()) {
      for (const auto& field : entry->objectDef->fields) {
        collectIncludeFilesFromType(field->type.get(), file, includes);
      }
    } else if (entry->enumDef != nullptr && entry->enumDef->is_union) {
      for (const auto& value : entry->enumDef->values) {
        collectIncludeFilesFromType(value->union_type.get(), file, includes);
      }
    }
  }
  std::vector<flatbuffers::Offset<::reflection::SchemaFile>> offsets;
  offsets.reserve(files.size());
  // The map yields the files in order of name, and the includes are sorted as well, so the output
  // does not depend on the order of definitions.
  for (auto& [file, includes] : files) {
    std::sort(includes.begin(), includes.end());
    std::vector<flatbuffers::Offset<flatbuffers::String>> names;
    names.reserve(includes.size());
    for (const auto& include : includes) {
      names.push_back(builder.CreateString(include));
    }
    const auto includeVector = builder.CreateVector(names);
    const auto fileName = builder.CreateString(file);
    offsets.push_back(::reflection::CreateSchemaFile(builder, fileName, includeVector));
  }
  return builder.CreateVector(offsets);
}

// Writes the finished definitions into the builder. Strings, vectors and inner tables are written
// before the table that holds them, since FlatBuffers does not allow one to be started while
// another is open.
void FbSchemaBuilder::serializeSchema() {
  builder.Reset();
  // Both calls must come before the first definition is written, because serializeType reads the
  // positions of tables and enumerations that may be written later.
  assignIndices(objectTable.entries);
  assignIndices(enumTable.entries);
  std::vector<std::pair<std::string, flatbuffers::Offset<::reflection::Object>>> objects;
  objects.reserve(objectTable.entries.size());
  flatbuffers::Offset<::reflection::Object> root;
  for (const auto& object : objectTable.entries) {
    const auto offset = serializeObject(*object);
    // The offset is picked up while writing, as the order changes with the sort below. Without any
    // definition there is no root and the offset stays null.
    if (object.get() == rootObject) {
      root = offset;
    }
    objects.emplace_back(object->name, offset);
  }
  std::vector<std::pair<std::string, flatbuffers::Offset<::reflection::Enum>>> enums;
  enums.reserve(enumTable.entries.size());
  for (const auto& enumDef : enumTable.entries) {
    enums.emplace_back(enumDef->name, serializeEnum(*enumDef));
  }
  auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Must give the same order as assignIndices, or the indices in the written types would point to
  // other definitions. Name lookup in the finished schema also needs the vectors sorted.
  std::stable_sort(objects.begin(), objects.end(), byName);
  std::stable_sort(enums.begin(), enums.end(), byName);
  std::vector<flatbuffers::Offset<::reflection::Object>> objectOffsets;
  objectOffsets.reserve(objects.size());
  for (const auto& entry : objects) {
    objectOffsets.push_back(entry.second);
  }
  std::vector<flatbuffers::Offset<::reflection::Enum>> enumOffsets;
  enumOffsets.reserve(enums.size());
  for (const auto& entry : enums) {
    enumOffsets.push_back(entry.second);
  }
  const auto objectVector = builder.CreateVector(objectOffsets);
  const auto enumVector = builder.CreateVector(enumOffsets);
  const auto fileIdent = builder.CreateString("");
  const auto fileExt = builder.CreateString("");
  const auto services = builder.CreateVector(std::vector<flatbuffers::Offset<::reflection::Service>>());
  const auto fbsFiles = serializeSchemaFbsFiles();
  const auto schema =
      ::reflection::CreateSchema(builder, objectVector, enumVector, fileIdent, fileExt, root, services,
                                 static_cast<::reflection::AdvancedFeatures>(advancedFeatures), fbsFiles);
  ::reflection::FinishSchemaBuffer(builder, schema);
}

// Closes the builder and puts the binary schema into the Variant. A call refused for unknown types
// changes nothing, so the caller may add the missing definitions and try again.
DlResult FbSchemaBuilder::finish(Variant& schema) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    std::vector<std::string> unknown;
    getUnknownTypes(unknown);
    if (!unknown.empty()) {
      GENERICFB_TRACE_ERROR(kFile, "There are still unknown types.");
      return DL_TYPE_MISMATCH;
    }
    if (m_finished) {
      // A second pass would qualify, escape and number everything again.
      return DL_INVALID_OPERATION_MODE;
    }
    // Set before the work starts, because a failure part of the way through leaves names and
    // numbers already changed. Such a builder cannot be finished again.
    m_finished = true;
    const DlResult result = finishSchema();
    if (result != DL_OK) {
      return result;
    }
    serializeSchema();
    // Makes room in the Variant for the whole buffer, which is then copied, so the result does not
    // depend on the builder's lifetime.
    const DlResult stored = schema.setType(VariantType::FLATBUFFERS, builder.GetSize());
    if (stored != DL_OK) {
      return stored;
    }
    if (builder.GetSize() > 0) {
      std::memcpy(schema.getData(), builder.GetBufferPointer(), builder.GetSize());
    }
    // Names that escape alike end as one name twice, which no reader of
    // the data layer takes.
    const auto written = comm::datalayer::unpackSchema(schema.getData(), schema.getSize());
    // The check reads the stored bytes rather than the definitions, so it sees names after
    // escaping and after the added underscore. It also finds definitions refused as duplicates
    // that stayed in the tables. The Variant is already filled here, so the caller must go by the
    // result code.
    if (written == nullptr || !namesAreUnique(*written)) {
      GENERICFB_TRACE_ERROR(kFile, "Invalid schema. Verify failed.");
      return DL_TYPE_MISMATCH;
    }
    return DL_OK;
  });
}

}  // namespace comm::datalayer::genericfb
