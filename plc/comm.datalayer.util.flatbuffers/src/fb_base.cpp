/*
 * Turns a binary FlatBuffers schema into an object tree, answers lookups on it and checks data
 * buffers against it. initParser unpacks the schema, runs checkIndexes over the result and only
 * then stores it in m_schema, which the lookups and verifyData read. Until that has succeeded
 * once, objectAt and enumAt return null and verifyData refuses its buffer. verifyData starts a
 * DataVerifier that walks from the root table down through its fields. That walk dereferences
 * field types and union members without asking for null again, so it depends on checkIndexes
 * having refused a schema that lacks them.
 */
#include "comm/datalayer/genericfb/fb_base.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "comm/datalayer/schema_compare.h"

namespace comm::datalayer::genericfb {

const char* const FbBase::ATTRIBUTE_BIT_FLAGS = "bit_flags";

// Used in both directions: checkType looks up by key, getVariantType searches for the first
// matching base type. The pairs are not symmetric: a single UINT8 does not fit a Bool field, while
// ARRAY_UINT8 does fit a vector of Bool. Objects and unions have no entry, so neither method
// matches them.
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

// Depends on the numeric values of VariantType; an array type added to that enum under another
// number counts as a single value until it is added here.
bool isArrayKind(VariantType type) {
  const auto code = static_cast<int32_t>(type);
  return (code >= 13 && code <= 24) || code == 28;
}

// Relies on the order of reflection::BaseType, where the scalars form one block: None lies below
// UType, and String, Vector, Obj, Union and Array lie above Double.
bool isScalarBase(reflection::BaseType type) { return type >= reflection::UType && type <= reflection::Double; }

// Bytes one scalar takes inline. The 0 for everything else is a refusal signal: verifyScalar fails
// on it.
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
  // Counts are widened to a signed type so that a negative index compares as negative instead of
  // wrapping to a large unsigned number.
  const auto objectCount = static_cast<int64_t>(schema.objects.size());
  const auto enumCount = static_cast<int64_t>(schema.enums.size());
  auto inObjects = [&](int32_t index) { return index >= 0 && index < objectCount; };
  auto inEnums = [&](int32_t index) { return index >= 0 && index < enumCount; };

  // Field types: what the library verifier and our readers follow.
  auto checkType = [&](const reflection::TypeT* type, bool inStruct) {
    if (type == nullptr) {
      return false;
    }
    const auto base = baseType(*type);
    const auto element = elementType(*type);
    if (base == reflection::Obj) {
      // Accepts tables and structs alike; whether a struct may hold this object is decided further
      // down, where its size is worked out.
      return inObjects(type->index);
    }
    if (base == reflection::Union) {
      return !inStruct && inEnums(type->index);
    }
    if (base == reflection::Vector || base == reflection::Array) {
      // Tables take vectors and structs take fixed arrays, never the reverse. A Vector in a struct
      // gives true == true and an Array in a table gives false == false, and both are refused.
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
      // A scalar or string needs no enum, which the schema expresses as index -1. Any other index
      // must name an enum, since checkEnumImpl may be asked about it later.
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
    // The size is cast to size_t during verification, where a negative number would turn huge, and
    // the library's vector check divides by the element size, so zero must not get through either.
    if (object->is_struct && object->bytesize <= 0) {
      return false;
    }
    for (const auto& field : object->fields) {
      if (field == nullptr || !checkType(field->type.get(), object->is_struct)) {
        return false;
      }
      if (!object->is_struct) {
        // A table field names its own vtable slot: even, past the two size
        // slots, and a union's type slot just before its value slot.
        const auto base = baseType(*field->type);
        // Vtable slots are two bytes each and the first two hold sizes, so fields start at 4. A
        // union at 6 has its type slot at 4; a union at 4 would put it at 2, among the sizes.
        const uint32_t lowest = base == reflection::Union ? 6 : 4;
        if (field->offset < lowest || (field->offset & 1) != 0) {
          return false;
        }
        // Compares each field with all the others of the table, so the cost grows with the square
        // of the field count.
        for (const auto& other : object->fields) {
          if (other != nullptr && other.get() != field.get() && other->offset == field->offset) {
            return false;
          }
        }
        continue;
      }
      // A field of an inline object lies at its offset inside bytesize.
      const auto base = baseType(*field->type);
      // Worked out in 64 bits, so that a large bytesize times fixed_length cannot overflow before
      // the comparison with bytesize below.
      int64_t size = 0;
      if (isScalarBase(base)) {
        size = static_cast<int64_t>(scalarSize(base));
      } else if (base == reflection::Obj && schema.objects[static_cast<size_t>(field->type->index)]->is_struct) {
        // The nested size may still be unchecked here if that object comes later in the list; its
        // own turn in the loop over schema.objects refuses a size of zero or less.
        size = schema.objects[static_cast<size_t>(field->type->index)]->bytesize;
      } else if (base == reflection::Array && isScalarBase(elementType(*field->type))) {
        size = static_cast<int64_t>(scalarSize(elementType(*field->type))) * field->type->fixed_length;
      } else if (base == reflection::Array && elementType(*field->type) == reflection::Obj &&
                 schema.objects[static_cast<size_t>(field->type->index)]->is_struct) {
        size = static_cast<int64_t>(schema.objects[static_cast<size_t>(field->type->index)]->bytesize) *
               field->type->fixed_length;
      } else {
        // Whatever has no fixed inline size ends here, for example a table nested in a struct.
        return false;
      }
      // With a bytesize of 16, an 8-byte Double at offset 8 ends at 16 and passes; at offset 12 it
      // would end at 20 and the schema is refused.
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
  // The root table is an object of its own in the unpacked form, so the loop above has not covered
  // it. A schema without one passes here, but verifyData then refuses every buffer.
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
      const auto base = baseType(*value->union_type);
      // An object member needs a valid index; any other member must be None or String.
      // verifyUnionValue handles just these kinds.
      if (base == reflection::Obj ? !inObjects(value->union_type->index)
                                  : (base != reflection::None && base != reflection::String)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Keeps a reference and parses nothing, so the variant must outlive this object and initParser has
// to run before the lookups can find anything.
FbBase::FbBase(const Variant& schema) : m_schemaVariant(schema) {}

// Declared pure virtual to keep the class abstract, yet it needs a body because the destructor of
// each derived class calls it.
FbBase::~FbBase() = default;

void variantBytes(const Variant& value, const uint8_t*& data, size_t& size) {
  data = static_cast<const uint8_t*>(value.getData());
  if (Variant::isBufferType(value.getType())) {
    size = value.getSize();
  } else {
    // Values that are not buffers take the size of their type, as getSize is asked for buffer
    // types only; the two types without a value count as empty.
    size = value.getType() == VariantType::UNKNOWN || value.getType() == VariantType::EMPTY
               ? 0
               : Variant::getElementSize(value.getType());
  }
  // Callers can rely on a null pointer coming with size 0, whatever size the variant reported.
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
  // Exceptions end here and become result codes. The bad_alloc handler has to stand before the
  // catch-all, or a lack of memory would be reported as a type mismatch.
  try {
    schema = comm::datalayer::unpackSchema(data, size);
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  } catch (...) {
    return DL_TYPE_MISMATCH;
  }
  if (schema == nullptr || !checkIndexes(*schema)) {
    return DL_TYPE_MISMATCH;
  }
  // A repeated successful call destroys the previous tree, and with it every FieldT, ObjectT and
  // EnumT that was handed out as a raw pointer. Such pointers must not be kept across this call.
  m_schema = std::move(schema);
  return DL_OK;
}

reflection::FieldT* FbBase::lookupField(int32_t objectIndex, const char* name) const {
  const reflection::ObjectT* object = objectAt(objectIndex);
  return object != nullptr ? findField(name, object->fields) : nullptr;
}

namespace {

// Both limits bound the work on hostile or damaged data: the depth caps the recursion of
// verifyTable, and the table count caps buffers in which many offsets lead to the same table,
// since each visit counts again.
constexpr uint32_t kVerifierDepth = 64;
constexpr uint32_t kVerifierTables = 1000000;

// Schema-driven verification of a value. The reflection verifier of the
// FlatBuffers library reads a union's offset and type byte before it has
// checked that they lie inside the buffer; this one checks each place with
// the library's Verifier before it reads it.
class DataVerifier {
 public:
  // Made for one pass over one buffer: m_verifier counts depth and tables as it goes. Schema and
  // data are borrowed, not copied.
  DataVerifier(const reflection::SchemaT& schema, const uint8_t* data, size_t size)
      : m_schema(schema), m_data(data), m_verifier(data, size, kVerifierDepth, kVerifierTables) {}

  bool verifyRoot(const reflection::ObjectT& root) {
    // The buffer begins with the offset of its root table; a first word of 16 puts the table at
    // byte 16. VerifyOffset returns 0 when the word cannot be read or its target lies outside the
    // buffer.
    const flatbuffers::uoffset_t offset = m_verifier.VerifyOffset(0);
    return offset != 0 && verifyTable(root, m_data + offset, true);
  }

 private:
  // Unlike FbBase::objectAt, this one does not map -1 to the root table; a negative index gives
  // null.
  const reflection::ObjectT* objectAt(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < m_schema.objects.size()
               ? m_schema.objects[static_cast<size_t>(index)].get()
               : nullptr;
  }
  const reflection::EnumT* enumAt(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < m_schema.enums.size()
               ? m_schema.enums[static_cast<size_t>(index)].get()
               : nullptr;
  }
  static size_t alignOf(const reflection::ObjectT& object) {
    const auto align = object.minalign;
    // Alignment checks work with a bit mask and need a power of two. For 8, 8 & 7 is 0 and 8 is
    // used; for 6, 6 & 5 is 4 and the result falls back to 1, as it does for 0 or 32.
    return align > 0 && align <= 16 && (align & (align - 1)) == 0 ? static_cast<size_t>(align) : 1;
  }
  // The target of the offset stored at a verified place of the buffer.
  const uint8_t* follow(const uint8_t* at) {
    // Offsets count from the place where they are stored, not from the start of the buffer: the
    // value 12 stored at byte 20 leads to byte 32.
    const flatbuffers::uoffset_t offset = m_verifier.VerifyOffset(static_cast<size_t>(at - m_data));
    return offset != 0 ? at + offset : nullptr;
  }

  bool verifyScalar(const flatbuffers::Table& table, const reflection::FieldT& field, reflection::BaseType base) {
    // Only the width matters here, so a Float is checked as a 4-byte integer. A field absent from
    // the vtable passes, because readers then take its default.
    switch (scalarSize(base)) {
      case 1: return table.VerifyField<uint8_t>(m_verifier, field.offset, 1);
      case 2: return table.VerifyField<uint16_t>(m_verifier, field.offset, 2);
      case 4: return table.VerifyField<uint32_t>(m_verifier, field.offset, 4);
      case 8: return table.VerifyField<uint64_t>(m_verifier, field.offset, 8);
      default: return false;
    }
  }

  bool verifyUnionValue(const reflection::EnumT* unionDef, uint8_t type, const uint8_t* value) {
    // With type NONE the value is not looked at, so nothing may follow its pointer afterwards.
    if (type == 0) {
      return true;
    }
    // The type byte serves as a position in the value list. For a list of NONE, A and B, byte 2
    // picks B and byte 3 is refused, as is a non-zero type without a value.
    if (unionDef == nullptr || value == nullptr || type >= unionDef->values.size()) {
      return false;
    }
    const reflection::TypeT* member = unionDef->values[type]->union_type.get();
    if (member == nullptr) {
      return false;
    }
    if (baseType(*member) == reflection::String) {
      return m_verifier.VerifyString(reinterpret_cast<const flatbuffers::String*>(value));
    }
    const reflection::ObjectT* object = baseType(*member) == reflection::Obj ? objectAt(member->index) : nullptr;
    if (object == nullptr) {
      return false;
    }
    if (object->is_struct) {
      return m_verifier.VerifyFromPointer(value, static_cast<size_t>(object->bytesize));
    }
    return verifyTable(*object, value, true);
  }

  bool verifyVector(const flatbuffers::Table& table, const reflection::FieldT& field, const uint8_t* vector) {
    const auto element = elementType(*field.type);
    // Checks the length word first, then that all the elements it announces lie inside the buffer.
    if (isScalarBase(element)) {
      return m_verifier.VerifyVectorOrString(vector, scalarSize(element));
    }
    if (element == reflection::String) {
      const auto* strings = reinterpret_cast<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>*>(vector);
      // The order counts: VerifyVectorOfStrings runs through the offsets up to the stored length,
      // which the first check has to confirm.
      return m_verifier.VerifyVector(strings) && m_verifier.VerifyVectorOfStrings(strings);
    }
    if (element == reflection::Obj) {
      const reflection::ObjectT* object = objectAt(field.type->index);
      if (object == nullptr) {
        return false;
      }
      // Structs lie in the vector itself, without offsets: three of 12 bytes take 36 bytes after
      // the 4-byte length.
      if (object->is_struct) {
        return m_verifier.VerifyVectorOrString(vector, static_cast<size_t>(object->bytesize));
      }
      // A vector of tables holds one offset per element. The slots are verified as a block before
      // the loop, and follow then checks where each one leads.
      if (!m_verifier.VerifyVectorOrString(vector, sizeof(flatbuffers::uoffset_t))) {
        return false;
      }
      const flatbuffers::uoffset_t count = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(vector);
      const uint8_t* slots = vector + sizeof(flatbuffers::uoffset_t);
      for (flatbuffers::uoffset_t i = 0; i < count; ++i) {
        const uint8_t* element = follow(slots + static_cast<size_t>(i) * sizeof(flatbuffers::uoffset_t));
        if (element == nullptr || !verifyTable(*object, element, true)) {
          return false;
        }
      }
      return true;
    }
    if (element == reflection::Union) {
      // The types lie in the vector of the companion field just before.
      const auto typeSlot = static_cast<flatbuffers::voffset_t>(field.offset - sizeof(flatbuffers::voffset_t));
      if (!table.VerifyOffset(m_verifier, typeSlot) ||
          !m_verifier.VerifyVectorOrString(vector, sizeof(flatbuffers::uoffset_t))) {
        return false;
      }
      const auto* types = table.GetPointer<const flatbuffers::Vector<uint8_t>*>(typeSlot);
      const flatbuffers::uoffset_t count = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(vector);
      // VerifyOffset accepts an absent field, so a missing type vector shows up only here as null.
      // Both lengths must agree, because the loop reads type and value by the same index.
      if (types == nullptr || !m_verifier.VerifyVector(types) || types->size() != count) {
        return false;
      }
      const reflection::EnumT* unionDef = enumAt(field.type->index);
      const uint8_t* slots = vector + sizeof(flatbuffers::uoffset_t);
      for (flatbuffers::uoffset_t i = 0; i < count; ++i) {
        const uint8_t type = types->Get(i);
        // The slot of a NONE element is left unread, so its content does not matter.
        const uint8_t* value = type != 0 ? follow(slots + static_cast<size_t>(i) * sizeof(flatbuffers::uoffset_t)) : nullptr;
        if (!verifyUnionValue(unionDef, type, value)) {
          return false;
        }
      }
      return true;
    }
    return false;
  }

  // Checks one table and, through its fields, everything reachable from it. A null position stands
  // for an absent table, which is fine unless the field is required.
  bool verifyTable(const reflection::ObjectT& object, const uint8_t* position, bool required) {
    if (position == nullptr) {
      return !required;
    }
    const auto* table = reinterpret_cast<const flatbuffers::Table*>(position);
    // Confirms the table's vtable before any field lookup reads it, and enters one level in the
    // depth and table counts.
    if (!table->VerifyTableStart(m_verifier)) {
      return false;
    }
    for (const auto& field : object.fields) {
      const auto base = baseType(*field->type);
      const flatbuffers::voffset_t offset = field->offset;
      if (isScalarBase(base)) {
        if (!verifyScalar(*table, *field, base)) return false;
        continue;
      }
      if (base == reflection::Obj) {
        const reflection::ObjectT* child = objectAt(field->type->index);
        if (child == nullptr) return false;
        if (child->is_struct) {
          // Yields the distance of the struct from the start of the table, or 0 when the field is
          // absent. VerifyFieldStruct takes this distance, not the vtable slot in offset.
          const flatbuffers::voffset_t slot = table->GetOptionalFieldOffset(offset);
          if (slot == 0) {
            if (field->required) return false;
            continue;
          }
          if (!m_verifier.VerifyFieldStruct(position, slot, static_cast<size_t>(child->bytesize), alignOf(*child))) {
            return false;
          }
          continue;
        }
        if (!table->VerifyOffset(m_verifier, offset)) return false;
        // An absent offset gives a null pointer here, and the recursive call decides by the
        // required flag whether that is acceptable.
        if (!verifyTable(*child, table->GetPointer<const uint8_t*>(offset), field->required)) return false;
        continue;
      }
      if (base == reflection::Union) {
        // The type byte sits one slot ahead of the value: a union at offset 10 has its type at 8.
        // checkIndexes keeps the union at 6 or above, so the subtraction stays within the field
        // slots.
        const auto typeSlot = static_cast<flatbuffers::voffset_t>(offset - sizeof(flatbuffers::voffset_t));
        if (!table->VerifyField<uint8_t>(m_verifier, typeSlot, 1) || !table->VerifyOffset(m_verifier, offset)) {
          return false;
        }
        // Without a stored type the default 0 applies, which reads as NONE.
        const uint8_t type = table->GetField<uint8_t>(typeSlot, 0);
        if (!verifyUnionValue(enumAt(field->type->index), type, table->GetPointer<const uint8_t*>(offset))) {
          return false;
        }
        continue;
      }
      if (base == reflection::String || base == reflection::Vector) {
        if (!table->VerifyOffset(m_verifier, offset)) return false;
        const uint8_t* target = table->GetPointer<const uint8_t*>(offset);
        if (target == nullptr) {
          if (field->required) return false;
          continue;
        }
        const bool valid = base == reflection::String
                               ? m_verifier.VerifyString(reinterpret_cast<const flatbuffers::String*>(target))
                               : verifyVector(*table, *field, target);
        if (!valid) return false;
        continue;
      }
      return false;
    }
    // Leaves the level opened by VerifyTableStart, so siblings do not add up as depth. The early
    // returns skip this, which does no harm because a failure ends the whole walk.
    return m_verifier.EndTable();
  }

  const reflection::SchemaT& m_schema;
  const uint8_t* m_data;
  flatbuffers::Verifier m_verifier;
};

}  // namespace

bool FbBase::verifyData(const uint8_t* data, size_t size) const {
  // Eight bytes are the least that can hold a root offset and the first word of a table. The upper
  // bound is tested before the library's Verifier is built, as that asserts a smaller size.
  if (m_schema == nullptr || m_schema->root_table == nullptr || data == nullptr ||
      size < 2 * sizeof(flatbuffers::uoffset_t) || size >= FLATBUFFERS_MAX_BUFFER_SIZE) {
    return false;
  }
  DataVerifier verifier(*m_schema, data, size);
  return verifier.verifyRoot(*m_schema->root_table);
}

// Compares names exactly, in list order, and returns the first match. The pointer is borrowed from
// the list, so the caller must not delete it.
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

bool FbBase::checkType(VariantType type, const reflection::FieldT* field) const {
  if (field == nullptr || field->type == nullptr) {
    return false;
  }
  reflection::BaseType compared = baseType(*field->type);
  // Whether the value is an array and whether the field is a vector must agree before the element
  // types are compared: ARRAY_INT16 fits a vector of Short but not a plain Short, and INT16 the
  // other way round.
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

VariantType FbBase::getVariantType(const reflection::FieldT* field) const {
  if (field == nullptr || field->type == nullptr) {
    return VariantType::UNKNOWN;
  }
  const bool vector = baseType(*field->type) == reflection::Vector;
  const reflection::BaseType compared = vector ? elementType(*field->type) : baseType(*field->type);
  // The map runs in ascending order of VariantType, so where several keys share a base type, as
  // BOOL8 and INT8 do for Bool, the key with the lowest number wins.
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
  // Looks at the type record alone and not at the object it names; to decide how bytes are read,
  // use isInline.
  return baseType(type) == reflection::Obj && type.fixed_length != 0;
}

bool FbBase::isInline(const reflection::TypeT& type) const {
  if (baseType(type) != reflection::Obj) {
    return false;
  }
  const reflection::ObjectT* object = objectAt(type.index);
  // The root is excluded explicitly, because objectAt answers its index with the root table
  // instead of null.
  return object != nullptr && type.index != m_rootIndex && object->is_struct;
}

bool FbBase::checkAttributes(const std::vector<std::unique_ptr<reflection::KeyValueT>>& attributes,
                             const std::string& key, const std::string& value) const {
  for (const auto& attribute : attributes) {
    if (attribute != nullptr && attribute->key == key && attribute->value == value) {
      return true;
    }
  }
  return false;
}

DlResult FbBase::checkEnumImpl(int32_t index, bool& isBitFlags, reflection::EnumT** enumDef) const {
  // Both outputs are reset first, so a failed call leaves false and null instead of values from an
  // earlier one.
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
    // Key and value must both match, so a bit_flags attribute with another value does not count. A
    // union is never reported as bit flags.
    isBitFlags = checkAttributes(found->attributes, ATTRIBUTE_BIT_FLAGS, "0");
  }
  return DL_OK;
}

reflection::ObjectT* FbBase::objectAt(int32_t index) const {
  if (m_schema == nullptr) {
    return nullptr;
  }
  // Has to come before the range check, which would turn the negative root index into null.
  if (index == m_rootIndex) {
    return m_schema->root_table.get();
  }
  if (index < 0 || static_cast<size_t>(index) >= m_schema->objects.size()) {
    return nullptr;
  }
  return m_schema->objects[static_cast<size_t>(index)].get();
}

reflection::EnumT* FbBase::enumAt(int32_t index) const {
  // Index -1, which scalar fields without an enum carry, ends here as null, and checkEnumImpl
  // reports it as DL_INVALID_VALUE.
  if (m_schema == nullptr || index < 0 || static_cast<size_t>(index) >= m_schema->enums.size()) {
    return nullptr;
  }
  return m_schema->enums[static_cast<size_t>(index)].get();
}

}  // namespace comm::datalayer::genericfb
