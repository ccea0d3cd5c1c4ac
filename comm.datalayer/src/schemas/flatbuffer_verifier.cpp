/*
 * Checks a FlatBuffer against a schema known only at run time, before other code reads it through
 * that schema. The walk starts at the root offset and recurses through tables, vectors and unions,
 * with the field list of the schema deciding what is expected at each place. Offsets are resolved
 * through follow(), which yields null when a target is not inside the buffer, and the first
 * failure ends the whole walk with false. A single library Verifier serves the entire walk, so its
 * depth and table limits apply to the value as a whole.
 */
#include "flatbuffer_verifier.h"

namespace comm::datalayer {

namespace {

using flatbuffers::uoffset_t;
using flatbuffers::voffset_t;

// Width of a stored offset, and also of the element count in front of a vector.
constexpr size_t kOffsetSize = sizeof(uoffset_t);

// Returns 0 for whatever is not a scalar (strings, vectors, objects, unions). Callers use that 0
// to choose between a plain range check and following offsets.
size_t scalarSize(reflection::BaseType base) {
  switch (base) {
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

// A vtable slot of the schema: the first field sits at 4, each further one
// two bytes on. Anything else would read past a verified vtable.
bool validSlot(voffset_t slot) { return slot >= 4 && (slot & 1) == 0; }

// Walks the value the way the text generator will read it. Every position
// is kept as an index into the buffer and checked by the library's
// Verifier before it is read or turned into a pointer; the Verifier also
// keeps the depth and table counts.
class ValueVerifier {
 public:
  // Schema and buffer are referred to, not copied, so both must outlive this object.
  ValueVerifier(const reflection::Schema& schema, const uint8_t* buffer, size_t length, uint32_t maxDepth,
                uint32_t maxTables)
      : m_schema(schema), m_buffer(buffer), m_verifier(buffer, length, maxDepth, maxTables) {}

  // A FlatBuffer begins with the offset of its root table, hence position 0.
  bool verifyRoot(const reflection::Object& root) {
    const uint8_t* table = follow(0);
    return table != nullptr && verifyTable(root, table);
  }

 private:
  // Indexes come from the schema data and may be negative or too large, so they are tested before
  // Get, which has no failure result. Callers treat null as a failed verification.
  const reflection::Object* objectAt(int32_t index) const {
    const auto* objects = m_schema.objects();
    return objects != nullptr && index >= 0 && static_cast<uoffset_t>(index) < objects->size()
               ? objects->Get(static_cast<uoffset_t>(index))
               : nullptr;
  }

  const reflection::Enum* enumAt(int32_t index) const {
    const auto* enums = m_schema.enums();
    return enums != nullptr && index >= 0 && static_cast<uoffset_t>(index) < enums->size()
               ? enums->Get(static_cast<uoffset_t>(index))
               : nullptr;
  }

  // Alignment and size of a struct, or false for a schema that cannot
  // describe one.
  static bool structLayout(const reflection::Object& object, size_t& size, size_t& align) {
    const int32_t bytes = object.bytesize();
    const int32_t minAlign = object.minalign();
    // The last test lets only powers of two through: 8 & 7 is 0, while 12 & 11 is 8 and is
    // refused. VerifyAlignment relies on this, since it masks with align - 1.
    if (bytes <= 0 || minAlign <= 0 || minAlign > 256 || (minAlign & (minAlign - 1)) != 0) {
      return false;
    }
    size = static_cast<size_t>(bytes);
    align = static_cast<size_t>(minAlign);
    return true;
  }

  // Valid only for pointers into m_buffer; a null or foreign pointer would give a meaningless
  // index.
  size_t positionOf(const uint8_t* at) const { return static_cast<size_t>(at - m_buffer); }

  // Target of the offset stored at `position`, or nullptr when the offset
  // or its target lie outside the buffer.
  const uint8_t* follow(size_t position) const {
    // Offsets count from the place where they are stored: 20 stored at position 12 leads to
    // position 32. VerifyOffset returns 0 for failure, which is never a valid offset.
    const uoffset_t offset = m_verifier.VerifyOffset(position);
    return offset != 0 ? m_buffer + position + offset : nullptr;
  }

  bool verifyString(const uint8_t* at) const {
    return at != nullptr && m_verifier.VerifyString(reinterpret_cast<const flatbuffers::String*>(at));
  }

  // For a struct stored inline in a table: there is no offset to follow, so its own position must
  // be aligned and its bytes in range.
  bool verifyStruct(const reflection::Object& object, size_t position) const {
    size_t size = 0;
    size_t align = 0;
    return structLayout(object, size, align) && m_verifier.VerifyAlignment(position, align) &&
           m_verifier.Verify(position, size);
  }

  bool verifyUnionValue(const reflection::Enum* unionDef, uint8_t type, const uint8_t* value) {
    // Type 0 is the NONE member and carries no value, so nothing more is looked at.
    if (type == 0) {
      return true;
    }
    if (unionDef == nullptr || unionDef->values() == nullptr || value == nullptr) {
      return false;
    }
    // The type byte comes from the buffer and may name no member at all; the lookup then gives
    // null and the value is refused.
    const reflection::EnumVal* member = unionDef->values()->LookupByKey(static_cast<int64_t>(type));
    const reflection::Type* memberType = member != nullptr ? member->union_type() : nullptr;
    if (memberType == nullptr) {
      return false;
    }
    if (memberType->base_type() == reflection::String) {
      return verifyString(value);
    }
    const reflection::Object* object =
        memberType->base_type() == reflection::Obj ? objectAt(memberType->index()) : nullptr;
    if (object == nullptr) {
      return false;
    }
    if (object->is_struct()) {
      size_t size = 0;
      size_t align = 0;
      return structLayout(*object, size, align) && m_verifier.Verify(positionOf(value), size);
    }
    return verifyTable(*object, value);
  }

  // Element count of the vector at `vector` with elements of `elementSize`
  // bytes, all inside the buffer; false when not.
  bool vectorCount(const uint8_t* vector, size_t elementSize, uoffset_t& count) const {
    // Covers the count itself and count * elementSize bytes after it: 3 elements of 8 bytes need 4
    // + 24 = 28 bytes. The count may be used as a loop limit only after this check.
    if (vector == nullptr || !m_verifier.VerifyVectorOrString(vector, elementSize)) {
      return false;
    }
    count = flatbuffers::ReadScalar<uoffset_t>(vector);
    return true;
  }

  bool verifyVector(const reflection::Field& field, size_t tablePosition, const flatbuffers::Table& table,
                    const uint8_t* vector) {
    const reflection::BaseType element = field.type()->element();
    uoffset_t count = 0;
    // Scalar elements hold no offsets, so the range check on the vector is all they need.
    if (const size_t size = scalarSize(element); size != 0) {
      return vectorCount(vector, size, count);
    }
    // Elements start behind the 4-byte count. For a vector of offsets at position 40, first is 44
    // and element 2 lies at 52. The caller has already ruled out a null vector.
    const size_t first = positionOf(vector) + kOffsetSize;
    if (element == reflection::String) {
      if (!vectorCount(vector, kOffsetSize, count)) {
        return false;
      }
      for (uoffset_t i = 0; i < count; ++i) {
        if (!verifyString(follow(first + i * kOffsetSize))) {
          return false;
        }
      }
      return true;
    }
    if (element == reflection::Obj) {
      const reflection::Object* object = objectAt(field.type()->index());
      if (object == nullptr) {
        return false;
      }
      // Structs lie in the vector one after another, without offsets, so checking count times
      // struct size is enough.
      if (object->is_struct()) {
        size_t size = 0;
        size_t align = 0;
        return structLayout(*object, size, align) && vectorCount(vector, size, count);
      }
      if (!vectorCount(vector, kOffsetSize, count)) {
        return false;
      }
      for (uoffset_t i = 0; i < count; ++i) {
        const uint8_t* child = follow(first + i * kOffsetSize);
        if (child == nullptr || !verifyTable(*object, child)) {
          return false;
        }
      }
      return true;
    }
    if (element == reflection::Union) {
      // The member types lie in the vector of the field just before.
      const voffset_t typeSlot = static_cast<voffset_t>(field.offset() - sizeof(voffset_t));
      if (!validSlot(typeSlot)) {
        return false;
      }
      const voffset_t typeAt = table.GetOptionalFieldOffset(typeSlot);
      const uint8_t* types = typeAt != 0 ? follow(tablePosition + typeAt) : nullptr;
      uoffset_t typeCount = 0;
      // The loop below reads both vectors with one index, so unequal counts would take it past the
      // end of the shorter one.
      if (!vectorCount(types, 1, typeCount) || !vectorCount(vector, kOffsetSize, count) || typeCount != count) {
        return false;
      }
      const reflection::Enum* unionDef = enumAt(field.type()->index());
      for (uoffset_t i = 0; i < count; ++i) {
        // The type bytes also follow a 4-byte count, so type i sits at 4 + i. For type 0 the
        // offset is not followed at all.
        const uint8_t type = types[kOffsetSize + i];
        if (type != 0 && !verifyUnionValue(unionDef, type, follow(first + i * kOffsetSize))) {
          return false;
        }
      }
      return true;
    }
    return false;
  }

  bool verifyUnion(const reflection::Field& field, size_t tablePosition, const flatbuffers::Table& table,
                   voffset_t valueAt) {
    const voffset_t typeSlot = static_cast<voffset_t>(field.offset() - sizeof(voffset_t));
    if (!validSlot(typeSlot)) {
      return false;
    }
    const voffset_t typeAt = table.GetOptionalFieldOffset(typeSlot);
    uint8_t type = 0;
    if (typeAt != 0) {
      // The vtable only tells where the type byte should be; that place must be proved to be in
      // the buffer before it is read.
      if (!m_verifier.Verify(tablePosition + typeAt, 1)) {
        return false;
      }
      type = m_buffer[tablePosition + typeAt];
    }
    if (valueAt == 0) {
      // The JSON parser writes a member named without a value like this;
      // the text generator leaves the value out.
      return !field.required();
    }
    if (typeAt == 0) {
      // The text generator takes the type from that field and stops the
      // process when it is missing.
      return false;
    }
    const uint8_t* value = follow(tablePosition + valueAt);
    return value != nullptr && verifyUnionValue(enumAt(field.type()->index()), type, value);
  }

  // Requires that verifyTable has verified the vtable, as GetOptionalFieldOffset reads it. The
  // result counts from the start of the table, and 0 means that the field is absent.
  bool verifyField(const reflection::Field& field, const uint8_t* position, const flatbuffers::Table& table) {
    if (field.type() == nullptr || !validSlot(field.offset())) {
      return false;
    }
    const reflection::BaseType base = field.type()->base_type();
    const size_t tablePosition = positionOf(position);
    const voffset_t at = table.GetOptionalFieldOffset(field.offset());
    // Unions branch off before the test for an absent field, because verifyUnion must look at type
    // and value together.
    if (base == reflection::Union) {
      return verifyUnion(field, tablePosition, table, at);
    }
    if (at == 0) {
      return !field.required();
    }
    const size_t fieldPosition = tablePosition + at;
    if (const size_t size = scalarSize(base); size != 0) {
      return m_verifier.VerifyAlignment(fieldPosition, size) && m_verifier.Verify(fieldPosition, size);
    }
    switch (base) {
      case reflection::String:
        return verifyString(follow(fieldPosition));
      case reflection::Vector: {
        const uint8_t* vector = follow(fieldPosition);
        return vector != nullptr && verifyVector(field, tablePosition, table, vector);
      }
      case reflection::Obj: {
        const reflection::Object* object = objectAt(field.type()->index());
        if (object == nullptr) {
          return false;
        }
        // A struct is stored in the table itself, a child table behind an offset; mixing up the
        // two would read data bytes as an offset.
        if (object->is_struct()) {
          return verifyStruct(*object, fieldPosition);
        }
        const uint8_t* child = follow(fieldPosition);
        return child != nullptr && verifyTable(*object, child);
      }
      default:
        return false;
    }
  }

  // `position` lies inside the buffer: every caller got it from follow().
  bool verifyTable(const reflection::Object& object, const uint8_t* position) {
    if (object.is_struct() || object.fields() == nullptr) {
      return false;
    }
    const auto* table = reinterpret_cast<const flatbuffers::Table*>(position);
    // Has to come before any field access: it checks the table's vtable and counts the table and
    // its depth.
    if (!table->VerifyTableStart(m_verifier)) {
      return false;
    }
    for (const reflection::Field* field : *object.fields()) {
      if (field == nullptr || !verifyField(*field, position, *table)) {
        return false;
      }
    }
    // Lowers the depth again, so sibling tables do not add up to the nesting limit. The early
    // returns above skip it, which has no effect since a false ends the whole walk.
    return m_verifier.EndTable();
  }

  const reflection::Schema& m_schema;
  const uint8_t* m_buffer;
  flatbuffers::Verifier m_verifier;
};

}  // namespace

bool verifyFlatbufferValue(const reflection::Schema& schema, const reflection::Object& root, const uint8_t* buffer,
                           size_t length, uint32_t maxDepth, uint32_t maxTables) {
  // The smallest value is 8 bytes: the root offset and a table that consists of just its vtable
  // offset.
  if (buffer == nullptr || length < 2 * kOffsetSize || length >= FLATBUFFERS_MAX_BUFFER_SIZE) {
    return false;
  }
  ValueVerifier verifier(schema, buffer, length, maxDepth, maxTables);
  return verifier.verifyRoot(root);
}

}  // namespace comm::datalayer
