/*
 * Builds a FlatBuffer at run time from a parsed schema, one named field at a time. m_fieldStack
 * holds values not yet in a table, while m_structStack and m_levels describe the open levels; the
 * top entries that belong to one level are its run. Scalars wait on the field stack, whereas
 * strings and arrays go to the builder at once and leave their offset there. Closing a level
 * writes it and files its offset in the enclosing run. Calls go initEncoder,
 * encodeFieldStructureStart without a name for the root, fields and nested levels closed innermost
 * first, then finishEncode.
 */
#include "comm/datalayer/genericfb/fb_encoder.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "comm/datalayer/genericfb/fb_trace.h"

namespace comm::datalayer::genericfb {

namespace {

constexpr const char* kFile = "fb_encoder";
// A Value whose offset equals this has no written object behind it, and writable() refuses it. It
// cannot clash with a real offset: strings, vectors and tables start on 4-byte boundaries, and
// 65535 is odd.
constexpr uint32_t kUnset = 0xFFFF;

// An error record that names the operation: inside a guarded body __func__
// names the lambda, and a helper's name is not the operation's.
#define ENCODER_TRACE_ERROR(operation, ...)                                                  \
  do {                                                                                       \
    auto* encoderTrace_ = ::comm::datalayer::genericfb::Trace::instance();                   \
    if (encoderTrace_->isAttached()) encoderTrace_->write(true, kFile, operation, __LINE__, __VA_ARGS__); \
  } while (0)

// The last branch takes whatever is not listed above it, so a new element type needs its own
// branch here, or it would be checked and filed as FLOAT64.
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

// Relies on the enum keeping an array kind exactly 12 above its scalar kind: a scalar with code 3
// gives array code 15. Renumbering VariantType would make getField check arrays against the wrong
// kind.
template <typename T>
constexpr VariantType arrayType() {
  return static_cast<VariantType>(static_cast<int32_t>(scalarType<T>()) + 12);
}

// Allocation failures of the builder or of our stacks become a result.
template <typename F>
DlResult guarded(F&& body) {
  // Other exception types pass through. What the body changed before the throw is not rolled back,
  // which is why the bodies reserve stack space before they touch the builder or the stacks.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return DL_OUT_OF_MEMORY;
  }
}

// T must have the element width of the variant's kind; the switch in encodeField pairs them. If
// the variant has a count but no data, the result keeps the count and holds zeros: count 3 gives
// three zero elements.
template <typename T>
std::vector<T> elementsOf(const Variant& value) {
  std::vector<T> elements(value.getCount());
  if (!elements.empty() && value.getData() != nullptr) {
    std::memcpy(elements.data(), value.getData(), elements.size() * sizeof(T));
  }
  return elements;
}

}  // namespace

FbEncoder::FbEncoder(const Variant& schema) : FbBase(schema), m_builder(1024) {
  // The root table is no field of anything, so the schema has no type record for it. This member
  // serves as one: its address goes on m_structStack when the root is opened, and the index is
  // filled in then.
  m_rootType.base_type = ro::BaseType_None;
  m_rootType.element = ro::BaseType_None;
  m_rootType.index = -1;
}

FbEncoder::~FbEncoder() = default;

// Tells whether bytes plus the slack still fit under m_bufferLimit. The test subtracts step by
// step, since a sum could wrap for a huge request. With a limit of 1000 and 900 used, 36 bytes
// pass (100 - 36 = 64) and 37 do not.
bool FbEncoder::fits(size_t bytes) const {
  // Padding and vtable slack of one write.
  constexpr size_t kSlack = 64;
  const size_t used = m_builder.GetSize();
  return used <= m_bufferLimit && bytes <= m_bufferLimit - used && kSlack <= m_bufferLimit - used - bytes;
}

// Drops a half-built or finished message and makes the encoder ready for a new root. The schema is
// parsed on the first successful call and kept, so later calls just clear state. Without this call
// finishEncode and a new root stay refused after a message is done.
DlResult FbEncoder::initEncoder() {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    m_builder.Reset();
    m_fieldStack.clear();
    m_structStack.clear();
    m_levels.clear();
    m_rootOffset = 0;
    m_finished = false;
    // A failed parse is returned as the result, and a next call tries again as long as m_schema is
    // still null.
    return m_schema == nullptr ? initParser() : DL_OK;
  });
}

// m_structStack and m_levels must have the same height, because currentIsVector and the element
// count are read for the level on top of both. If the second push throws, the first is taken back
// and the exception goes on to guarded().
DlResult FbEncoder::pushLevel(const reflection::TypeT* type, bool isVector) {
  m_structStack.emplace_back(0, type);
  try {
    m_levels.push_back(LevelKind{isVector, 0});
  } catch (...) {
    m_structStack.pop_back();
    throw;
  }
  return DL_OK;
}

// Reads the innermost open level: the length of its run, its type record and the object that
// record points to. For a vector of tables the index names the element object, so a vector level
// and an element inside it yield the same structDef; currentIsVector tells them apart.
DlResult FbEncoder::getSubTypeTables(uint64_t& count, const reflection::TypeT*& type,
                                     reflection::ObjectT*& structDef) {
  count = 0;
  type = nullptr;
  structDef = nullptr;
  if (m_structStack.empty()) {
    GENERICFB_TRACE_ERROR(kFile, "Struct stack is empty");
    return DL_INVALID_VALUE;
  }
  count = m_structStack.back().first;
  type = m_structStack.back().second;
  structDef = objectAt(type->index);
  if (structDef == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "No current structure");
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

// Common entry of the field setters: finds the field by name in the innermost level's object and
// checks the data kind. Passing UNKNOWN skips the kind check, as the vector start does because it
// tests the schema type itself. On failure field is null, and the stacks are untouched in either
// case.
DlResult FbEncoder::getField(const char* name, VariantType check, reflection::FieldT*& field,
                             const reflection::TypeT*& type, uint64_t& count) {
  field = nullptr;
  reflection::ObjectT* structDef = nullptr;
  const DlResult result = getSubTypeTables(count, type, structDef);
  if (result != DL_OK) {
    return result;
  }
  // No text can be printed for a missing name; an empty one names no field.
  if (name == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Field has no name");
    return DL_INVALID_VALUE;
  }
  field = lookupField(type->index, name);
  if (field == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure", name);
    return DL_INVALID_VALUE;
  }
  if (check != VariantType::UNKNOWN && !checkType(check, field)) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s did not get data of correct type", name);
    field = nullptr;
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

// Looks through the top count entries of the field stack, which are the innermost level's run.
// Stopping at the run's end matters: the same field may rightly be set in an enclosing level, as
// in a table type that contains itself.
bool FbEncoder::inRun(uint64_t count, const reflection::FieldT* field) const {
  const size_t size = m_fieldStack.size();
  for (uint64_t i = 0; i < count && i < size; ++i) {
    if (m_fieldStack[size - 1 - i].second == field) {
      return true;
    }
  }
  return false;
}

// Files a value so that the run stays in ascending vtable offset. The scan goes down from the top
// and stops at the first smaller offset; a duplicate has an equal offset and is met before that.
// With 4, 8, 12 in the run and 6 to file, it passes 12 and 8, stops at 4 and inserts between 4 and
// 8. If nothing is smaller, the value goes to the bottom of the run. scan must not count entries
// of an outer level.
DlResult FbEncoder::insertSorted(uint64_t scan, reflection::FieldT* field, Value value, const char* operation) {
  const size_t size = m_fieldStack.size();
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(scan, size));
  size_t position = size - limit;
  for (size_t i = 0; i < limit; ++i) {
    const auto& entry = m_fieldStack[size - 1 - i];
    if (entry.second == field) {
      ENCODER_TRACE_ERROR(operation, "Field set more than once: %s", field->name.c_str());
      return DL_INVALID_VALUE;
    }
    if (static_cast<uint16_t>(entry.second->offset) < static_cast<uint16_t>(field->offset)) {
      position = size - i;
      break;
    }
  }
  m_fieldStack.insert(m_fieldStack.begin() + static_cast<std::ptrdiff_t>(position),
                      std::make_pair(std::move(value), field));
  return DL_OK;
}

// The run's length grows only when the entry was really inserted; a refused duplicate leaves count
// and stack in agreement. count must be the value getField has just returned for the level on top.
DlResult FbEncoder::insertField(uint64_t count, reflection::FieldT* field, const reflection::TypeT* type,
                                Value value) {
  const DlResult result = insertSorted(count, field, std::move(value), "insertField");
  if (result == DL_OK) {
    m_structStack.back() = std::make_pair(count + 1, type);
  }
  return result;
}

// Valid between StartTable and EndTable only. The width written follows the variant's type, not
// the field's, so it depends on the checkType test made when the value was filed. This AddElement
// overload takes no default, so a value equal to the schema default is stored too, and a field set
// to 0 reads as present.
DlResult FbEncoder::builderAddScalarElement(uint16_t offset, const Variant& scalar) {
  GENERICFB_TRACE_ENTRY(kFile);
  switch (scalar.getType()) {
    // A bool8 goes over as its byte, as a decoder gave it.
    case VariantType::BOOL8: m_builder.AddElement<uint8_t>(offset, *static_cast<const uint8_t*>(scalar.getData())); break;
    case VariantType::INT8: m_builder.AddElement<int8_t>(offset, scalar.getInt8()); break;
    case VariantType::UINT8: m_builder.AddElement<uint8_t>(offset, scalar.getUint8()); break;
    case VariantType::INT16: m_builder.AddElement<int16_t>(offset, scalar.getInt16()); break;
    case VariantType::UINT16: m_builder.AddElement<uint16_t>(offset, scalar.getUint16()); break;
    case VariantType::INT32: m_builder.AddElement<int32_t>(offset, scalar.getInt32()); break;
    case VariantType::UINT32: m_builder.AddElement<uint32_t>(offset, scalar.getUint32()); break;
    case VariantType::INT64: m_builder.AddElement<int64_t>(offset, scalar.getInt64()); break;
    case VariantType::UINT64: m_builder.AddElement<uint64_t>(offset, scalar.getUint64()); break;
    case VariantType::FLOAT32: m_builder.AddElement<float>(offset, scalar.getFloat32()); break;
    case VariantType::FLOAT64: m_builder.AddElement<double>(offset, scalar.getFloat64()); break;
    default: return DL_UNSUPPORTED;
  }
  return DL_OK;
}

namespace {

// Decides before a table is started whether builderAddElement can write the entry. closeTable does
// not look at the results of builderAddElement, so the two functions must accept the same base
// types and kinds.
bool writable(const reflection::FieldT& field, const FbEncoder::Value& value) {
  const auto base = baseType(*field.type);
  if (base >= reflection::UType && base <= reflection::Double) {
    const auto code = static_cast<int32_t>(value.scalar.getType());
    // The same code range that encodeField for a Variant treats as scalar. A Value that carries no
    // scalar of these kinds is refused here instead of failing in the middle of a table.
    return code >= 1 && code <= 11;
  }
  return (base >= reflection::String && base <= reflection::Union) && value.offset != kUnset;
}

}  // namespace

DlResult FbEncoder::builderAddElement(const reflection::FieldT* field, const Value& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  const auto base = baseType(*field->type);
  if (base >= reflection::UType && base <= reflection::Double) {
    return builderAddScalarElement(field->offset, value.scalar);
  }
  if (base >= reflection::String && base <= reflection::Union) {
    // The stored offset is counted from the end of the buffer, so it stays valid while the builder
    // grows; AddOffset turns it into the relative distance the format needs. The object it refers
    // to must be finished already.
    m_builder.AddOffset(field->offset, flatbuffers::Offset<void>(value.offset));
    return DL_OK;
  }
  return DL_UNSUPPORTED;
}

// Opens a table in one of three ways: with no level open and no name it is the root, with a name
// it is a table field of the current level, and without a name it is the next element of an open
// vector. structDef receives the object to pass to the matching end call and is null on failure.
DlResult FbEncoder::encodeFieldStructureStart(const char* name, reflection::ObjectT** structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (structDef != nullptr) *structDef = nullptr;
  return guarded([&]() -> DlResult {
    const bool named = name != nullptr && *name != '\0';
    if (m_structStack.empty()) {
      if (named) {
        ENCODER_TRACE_ERROR("encodeFieldStructureStart", "Struct stack is empty");
        return DL_INVALID_VALUE;
      }
      if (m_schema == nullptr) {
        return DL_NOT_INITIALIZED;
      }
      // A message has one root. Once it is closed or finished, initEncoder must run before another
      // can be opened.
      if (m_finished || m_rootOffset != 0) {
        return DL_INVALID_OPERATION_MODE;
      }
      if (m_schema->root_table == nullptr) {
        ENCODER_TRACE_ERROR("encodeFieldStructureStart", "No current structure");
        return DL_INVALID_VALUE;
      }
      m_rootType.base_type = ro::BaseType_Obj;
      m_rootType.index = m_rootIndex;
      pushLevel(&m_rootType, false);
      if (structDef != nullptr) *structDef = m_schema->root_table.get();
      return DL_OK;
    }
    uint64_t count = 0;
    const reflection::TypeT* type = nullptr;
    reflection::ObjectT* current = nullptr;
    DlResult result = getSubTypeTables(count, type, current);
    if (result != DL_OK) {
      return result;
    }
    reflection::FieldT* field = nullptr;
    if (named) {
      field = lookupField(type->index, name);
      if (field == nullptr) {
        ENCODER_TRACE_ERROR("encodeFieldStructureStart", "Field %s does not exist in current structure", name);
        return DL_INVALID_VALUE;
      }
      if (baseType(*field->type) != reflection::Obj) {
        ENCODER_TRACE_ERROR("encodeFieldStructureStart", "Field %s is not of type structure", name);
        return DL_INVALID_VALUE;
      }
      // Inline structs are stored inside their table and not behind an offset, while this encoder
      // files nested objects as offsets.
      if (isInline(*field->type)) {
        return DL_UNSUPPORTED;
      }
      // Refused at the start, so the caller does not fill a whole nested table whose entry could
      // not be filed.
      if (inRun(count, field)) {
        ENCODER_TRACE_ERROR("encodeFieldStructureStart", "Field set more than once: %s", field->name.c_str());
        return DL_INVALID_VALUE;
      }
    } else {
      if (baseType(*type) != reflection::Vector || elementType(*type) != reflection::Obj) {
        ENCODER_TRACE_ERROR("encodeFieldStructureStart", "Field has no name");
        return DL_INVALID_VALUE;
      }
      field = m_fieldStack.empty() ? nullptr : m_fieldStack.back().second;
      // An element carries the vector's type record, and its run starts with
      // its own placeholder of the vector field: an element opened there
      // would close into that run and write the vector field into the table.
      if (field == nullptr || field->type.get() != type || !currentIsVector()) {
        ENCODER_TRACE_ERROR("encodeFieldStructureStart", "Invalid type for vector");
        return DL_INVALID_VALUE;
      }
    }
    // Room on the three stacks is taken before the first of them changes. If memory runs out, it
    // does so here, and the counts still match the stacks.
    m_fieldStack.reserve(m_fieldStack.size() + 1);
    m_structStack.reserve(m_structStack.size() + 1);
    m_levels.reserve(m_levels.size() + 1);
    // The entry is a placeholder in the enclosing run. It marks which field the new level belongs
    // to and lies directly below the new run, where closeTable looks for it. With 2 fields set in
    // the parent, the parent's count becomes 3 and the new level starts at 0.
    m_fieldStack.emplace_back(Value{}, field);
    // Must come before pushLevel, since afterwards back() is the new level and no longer the
    // parent.
    m_structStack.back() = std::make_pair(count + 1, type);
    pushLevel(field->type.get(), false);
    if (structDef != nullptr) *structDef = objectAt(field->type->index);
    return DL_OK;
  });
}

// Closes the innermost table: checks everything first, then writes the run into the builder and
// replaces the placeholder with the table's offset. Example: a parent with 2 fields and a child
// with 2 give 5 entries; the placeholder is at 5 - 2 - 1 = 2, the cut leaves 3, removing the
// placeholder leaves 2, and the insertion makes it 3, the count the parent already has.
DlResult FbEncoder::closeTable(const reflection::ObjectT* structDef) {
  uint64_t count = 0;
  const reflection::TypeT* type = nullptr;
  reflection::ObjectT* current = nullptr;
  DlResult result = getSubTypeTables(count, type, current);
  if (result != DL_OK) {
    return result;
  }
  // Compared by pointer, so the caller must hand back what the start call gave. This catches
  // levels closed in the wrong order when their objects differ.
  if (structDef != current) {
    ENCODER_TRACE_ERROR("encodeFieldStructureEnd", "Invalid structDef");
    return DL_INVALID_VALUE;
  }
  const size_t size = m_fieldStack.size();
  if (count > size) {
    ENCODER_TRACE_ERROR("encodeFieldStructureEnd", "Inconsistent structStack and fieldStack");
    return DL_INVALID_VALUE;
  }
  for (const auto& field : current->fields) {
    if (field == nullptr || !field->required) {
      continue;
    }
    // A required field counts as set when it has an entry in this run, whatever its value.
    if (!inRun(count, field.get())) {
      ENCODER_TRACE_ERROR("encodeFieldStructureEnd", "required field is missing: %s in %s", field->name.c_str(), current->name.c_str());
      return DL_INVALID_VALUE;
    }
  }
  // A vector level carries its element object too, but its run is the
  // elements' entries, all on the vector field's slot: no table of its own.
  if (currentIsVector()) {
    ENCODER_TRACE_ERROR("encodeFieldStructureEnd", "Invalid structDef");
    return DL_INVALID_VALUE;
  }
  // Checked before the table is started, so a refusal changes nothing.
  size_t tableBytes = 64;
  for (size_t i = 0; i < count; ++i) {
    const auto& entry = m_fieldStack[size - 1 - i];
    if (!writable(*entry.second, entry.first)) {
      return DL_UNSUPPORTED;
    }
    // An upper estimate per field: up to 8 bytes of value with its padding, and a vtable that
    // reaches up to the field's slot. Fields at offsets 4 and 6 give 64 + 24 + 28 = 116 bytes, to
    // which fits() adds its own slack.
    tableBytes += 16 + 2 * static_cast<size_t>(entry.second->offset);
    // Two entries on one vtable slot would make the builder write the slot twice.
    for (size_t j = 0; j < i; ++j) {
      if (m_fieldStack[size - 1 - j].second->offset == entry.second->offset) {
        ENCODER_TRACE_ERROR("encodeFieldStructureEnd", "Field set more than once: %s", entry.second->name.c_str());
        return DL_INVALID_VALUE;
      }
    }
  }
  if (!fits(tableBytes)) {
    return DL_LIMIT_MAX;
  }
  const bool closesRoot = m_structStack.size() == 1;
  // The root's run must be the whole field stack, as nothing lies below it. Any other table needs
  // at least one entry beneath its run, namely its placeholder.
  if (closesRoot ? size != count : size == count) {
    ENCODER_TRACE_ERROR("encodeFieldStructureEnd", "Inconsistent structStack and fieldStack");
    return DL_INVALID_VALUE;
  }
  // The enclosing run must take the table's entry before anything is written.
  reflection::FieldT* parentField = closesRoot ? nullptr : m_fieldStack[size - count - 1].second;
  // An element's level carries the vector field's type record, a named table its own field's and a
  // union member the member's. A Vector base type here therefore means that the table is an
  // element.
  const bool intoVector = baseType(*type) == reflection::Vector;
  if (!closesRoot && !intoVector) {
    const uint64_t parentCount = m_structStack[m_structStack.size() - 2].first;
    const size_t parentTop = size - count - 1;  // the placeholder
    // Starts at 1 to step over the placeholder, which has the same field. Vector elements skip
    // this check because their run repeats the vector field by design. It ensures that
    // insertSorted at the end cannot meet a duplicate after the table has been written.
    for (uint64_t i = 1; i < parentCount && i <= parentTop; ++i) {
      if (m_fieldStack[parentTop - i].second == parentField) {
        ENCODER_TRACE_ERROR("encodeFieldStructureEnd", "Field set more than once: %s", parentField->name.c_str());
        return DL_INVALID_VALUE;
      }
    }
  }
  m_fieldStack.reserve(m_fieldStack.size() + 1);
  // FlatBuffers does not allow a string, vector or table to be built while another table is open.
  // That is why fields wait on the stack until now and why nested objects are already in the
  // buffer.
  const auto start = m_builder.StartTable();
  for (size_t i = 0; i < count; ++i) {
    const auto& entry = m_fieldStack[size - 1 - i];
    builderAddElement(entry.second, entry.first);
  }
  const uint32_t offset = m_builder.EndTable(start);
  // From here on the run is in the buffer, so its entries and its level go from the three stacks
  // together.
  m_fieldStack.resize(size - count);
  m_structStack.pop_back();
  m_levels.pop_back();
  if (closesRoot) {
    m_rootOffset = offset;
    return DL_OK;
  }
  // Removes the placeholder; the real entry takes its place below. The parent's count included the
  // placeholder, so it stays as it is.
  m_fieldStack.pop_back();
  Value value;
  value.offset = offset;
  if (intoVector) {
    // Elements are appended and not sorted, which keeps them in the order in which they were
    // closed. The counter lets the vector end tell elements from other entries in the run.
    m_fieldStack.emplace_back(std::move(value), parentField);
    ++m_levels.back().elements;
    return DL_OK;
  }
  // The parent's count still includes the placeholder just removed, so one less is scanned;
  // otherwise the search could reach into the run of the next outer level.
  return insertSorted(m_structStack.back().first - 1, parentField, std::move(value), "encodeFieldStructureEnd");
}

DlResult FbEncoder::encodeFieldStructureEnd(const reflection::ObjectT* structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() { return closeTable(structDef); });
}

// Opens a level that collects tables for a vector field; the elements are then opened with
// encodeFieldStructureStart without a name. Like a nested table, the level leaves a placeholder in
// the parent's run, and its type record is that of the vector field.
DlResult FbEncoder::encodeFieldStructureVectorStart(const char* name, reflection::ObjectT** structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (structDef != nullptr) *structDef = nullptr;
  return guarded([&]() -> DlResult {
    reflection::FieldT* field = nullptr;
    const reflection::TypeT* type = nullptr;
    uint64_t count = 0;
    const DlResult result = getField(name, VariantType::UNKNOWN, field, type, count);
    if (result != DL_OK) {
      return result;
    }
    if (baseType(*field->type) != reflection::Vector || elementType(*field->type) != reflection::Obj) {
      ENCODER_TRACE_ERROR("encodeFieldStructureVectorStart", "Field %s is not of type structure vector", name);
      return DL_INVALID_VALUE;
    }
    const reflection::ObjectT* element = objectAt(field->type->index);
    // Vectors of structs hold their elements in place, not as offsets to tables, so they cannot be
    // collected this way.
    if (element == nullptr || element->is_struct) {
      return DL_UNSUPPORTED;
    }
    if (inRun(count, field)) {
      ENCODER_TRACE_ERROR("encodeFieldStructureVectorStart", "Field set more than once: %s", field->name.c_str());
      return DL_INVALID_VALUE;
    }
    m_fieldStack.reserve(m_fieldStack.size() + 1);
    m_structStack.reserve(m_structStack.size() + 1);
    m_levels.reserve(m_levels.size() + 1);
    m_fieldStack.emplace_back(Value{}, field);
    m_structStack.back() = std::make_pair(count + 1, type);
    pushLevel(field->type.get(), true);
    if (structDef != nullptr) *structDef = objectAt(field->type->index);
    return DL_OK;
  });
}

// Gathers the offsets of the closed elements, writes them as one vector and files it in the
// parent's run. A vector closed with no elements is still written with length 0, so the field is
// present and not missing. The element itself must be closed first.
DlResult FbEncoder::encodeFieldStructureVectorEnd(const reflection::ObjectT* structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    uint64_t count = 0;
    const reflection::TypeT* type = nullptr;
    reflection::ObjectT* current = nullptr;
    const DlResult result = getSubTypeTables(count, type, current);
    if (result != DL_OK) {
      return result;
    }
    if (structDef != current) {
      ENCODER_TRACE_ERROR("encodeFieldStructureVectorEnd", "Invalid structDef");
      return DL_INVALID_VALUE;
    }
    // An element carries the element object too; its entries are no elements.
    if (!currentIsVector()) {
      ENCODER_TRACE_ERROR("encodeFieldStructureVectorEnd", "Invalid vector");
      return DL_INVALID_VALUE;
    }
    const size_t size = m_fieldStack.size();
    // The run needs its placeholder below it and a level around it, because a vector cannot be the
    // root. This also keeps the index size - count - 1 and the access to the second level from the
    // top in range.
    if (count + 1 > size || m_structStack.size() < 2) {
      ENCODER_TRACE_ERROR("encodeFieldStructureVectorEnd", "Inconsistent structStack and fieldStack");
      return DL_INVALID_VALUE;
    }
    // Anything else filed in the run (a vector of the element object's own
    // type among them, whose entry looks like an element) is no element.
    if (m_levels.back().elements != count) {
      ENCODER_TRACE_ERROR("encodeFieldStructureVectorEnd", "Invalid vector");
      return DL_INVALID_VALUE;
    }
    std::vector<flatbuffers::Offset<flatbuffers::Table>> elements;
    elements.reserve(count);
    // Goes from the bottom of the run to its top, so the vector has its elements in the order they
    // were closed.
    for (size_t i = size - count; i < size; ++i) {
      const auto& entry = m_fieldStack[i];
      // Only an element's entry is a vector of tables of the element object:
      // a table field of that object is none, and an enumeration vector's
      // index counts in another list.
      const reflection::TypeT& entryType = *entry.second->type;
      if (baseType(entryType) != reflection::Vector || elementType(entryType) != reflection::Obj ||
          entryType.index != type->index || entry.first.offset == kUnset) {
        ENCODER_TRACE_ERROR("encodeFieldStructureVectorEnd", "Invalid vector");
        return DL_INVALID_VALUE;
      }
      elements.emplace_back(entry.first.offset);
    }
    reflection::FieldT* field = m_fieldStack[size - count - 1].second;
    const uint64_t parentCount = m_structStack[m_structStack.size() - 2].first;
    const size_t parentTop = size - count - 1;
    // Same test as in closeTable: it looks for the field in the parent's run beneath the
    // placeholder before anything is written, so the final insertSorted finds no duplicate.
    for (uint64_t i = 1; i < parentCount && i <= parentTop; ++i) {
      if (m_fieldStack[parentTop - i].second == field) {
        ENCODER_TRACE_ERROR("encodeFieldStructureVectorEnd", "Field set more than once: %s", field->name.c_str());
        return DL_INVALID_VALUE;
      }
    }
    if (!fits(elements.size() * sizeof(flatbuffers::uoffset_t))) {
      return DL_LIMIT_MAX;
    }
    const uint32_t offset = m_builder.CreateVector(elements).o;
    // Cuts off the elements and the placeholder in one step, hence the extra 1 compared with
    // closeTable.
    m_fieldStack.resize(size - count - 1);
    m_structStack.pop_back();
    m_levels.pop_back();
    Value value;
    value.offset = offset;
    return insertSorted(m_structStack.back().first - 1, field, std::move(value), "encodeFieldStructureVectorEnd");
  });
}

// Keeps the scalar in a Variant on the field stack; the builder is not touched until closeTable
// writes the table. The kind must suit the field according to checkType, because no conversion is
// made here.
template <typename T>
DlResult FbEncoder::encodeField(const char* name, T value) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    reflection::FieldT* field = nullptr;
    const reflection::TypeT* type = nullptr;
    uint64_t count = 0;
    const DlResult result = getField(name, scalarType<T>(), field, type, count);
    if (result != DL_OK) {
      return result;
    }
    Value pending;
    const DlResult stored = pending.scalar.setValue(value);
    if (stored != DL_OK) {
      return stored;
    }
    return insertField(count, field, type, std::move(pending));
  });
}

// In contrast to a scalar, the elements go into the buffer right away and the entry holds just
// their offset. The caller's vector is not needed after the call.
template <typename T>
DlResult FbEncoder::encodeField(const char* name, const std::vector<T>& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    reflection::FieldT* field = nullptr;
    const reflection::TypeT* type = nullptr;
    uint64_t count = 0;
    const DlResult result = getField(name, arrayType<T>(), field, type, count);
    if (result != DL_OK) {
      return result;
    }
    return writeVector<T>(count, field, type, value);
  });
}

// For callers that have already looked up and checked the field. count and type must come from the
// level that is still on top.
template <typename T>
DlResult FbEncoder::encodeField(uint64_t count, reflection::FieldT* field, const reflection::TypeT* type,
                                const std::vector<T>& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  return writeVector<T>(count, field, type, value);
}

template <typename T>
DlResult FbEncoder::writeVector(uint64_t count, reflection::FieldT* field, const reflection::TypeT* type,
                                const std::vector<T>& value) {
  return guarded([&]() -> DlResult {
    const size_t width = std::is_same_v<T, bool> ? 1 : sizeof(T);
    // The division comes first so that the product cannot overflow. With a limit of 1000 bytes and
    // elements of 8 bytes, 126 elements are refused before 126 * 8 is formed.
    if (value.size() > m_bufferLimit / width || !fits(value.size() * width + sizeof(flatbuffers::uoffset_t))) {
      return DL_LIMIT_MAX;
    }
    // Taken before the builder is written, so that filing the entry needs no memory afterwards.
    m_fieldStack.reserve(m_fieldStack.size() + 1);
    if constexpr (std::is_same_v<T, bool>) {
      // std::vector<bool> packs its elements and has no data() pointer, so the flags are first
      // spread to one byte apiece, the layout a FlatBuffers bool vector has.
      std::vector<uint8_t> bytes(value.size());
      for (size_t i = 0; i < value.size(); ++i) {
        bytes[i] = value[i] ? 1 : 0;
      }
      m_builder.CreateVector(bytes);
    } else {
      m_builder.CreateVector(value.data(), value.size());
    }
    Value pending;
    // Offsets count from the end of the buffer and the builder grows towards the front, so right
    // after CreateVector the buffer size is the vector's offset. Nothing may be written between
    // the two calls.
    pending.offset = m_builder.GetSize();
    return insertField(count, field, type, std::move(pending));
  });
}

// Writes a text and returns its offset, taken from the buffer size as in writeVector. The size
// check covers the text, its closing NUL and the length word. A null pointer is written as the
// empty text; when the limit is exceeded, offset is left alone.
DlResult FbEncoder::writeString(const char* data, size_t size, uint32_t& offset) {
  if (!fits(size + 1 + sizeof(flatbuffers::uoffset_t))) {
    return DL_LIMIT_MAX;
  }
  m_builder.CreateString(data != nullptr ? data : "", data != nullptr ? size : 0);
  offset = m_builder.GetSize();
  return DL_OK;
}

// The value is only read, despite the plain reference. Its size sets the length, so NUL characters
// inside it are kept, unlike in a text that comes from a Variant.
DlResult FbEncoder::encodeField(const char* name, std::string& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    reflection::FieldT* field = nullptr;
    const reflection::TypeT* type = nullptr;
    uint64_t count = 0;
    DlResult result = getField(name, VariantType::STRING, field, type, count);
    if (result != DL_OK) {
      return result;
    }
    m_fieldStack.reserve(m_fieldStack.size() + 1);
    Value pending;
    result = writeString(value.data(), value.size(), pending.offset);
    if (result != DL_OK) {
      return result;
    }
    return insertField(count, field, type, std::move(pending));
  });
}

// Writes the texts first and then a vector of their offsets, since a string cannot be created
// while the vector is being built.
DlResult FbEncoder::encodeField(const char* name, std::vector<std::string> value) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    reflection::FieldT* field = nullptr;
    const reflection::TypeT* type = nullptr;
    uint64_t count = 0;
    DlResult result = getField(name, VariantType::ARRAY_STRING, field, type, count);
    if (result != DL_OK) {
      return result;
    }
    // Two words per text, its slot in the vector and its length word; the loop adds the characters
    // and 4 bytes for NUL and padding. Texts of 2 and 3 characters give 16 + 6 + 7 = 29 bytes.
    // Summing up first means that a refusal leaves the buffer unchanged.
    size_t total = value.size() * 2 * sizeof(flatbuffers::uoffset_t);
    for (const auto& text : value) {
      total += text.size() + 4;
    }
    if (!fits(total)) {
      return DL_LIMIT_MAX;
    }
    m_fieldStack.reserve(m_fieldStack.size() + 1);
    std::vector<flatbuffers::Offset<flatbuffers::String>> offsets;
    offsets.reserve(value.size());
    for (const auto& text : value) {
      offsets.push_back(m_builder.CreateString(text.data(), text.size()));
    }
    m_builder.CreateVector(offsets);
    Value pending;
    pending.offset = m_builder.GetSize();
    return insertField(count, field, type, std::move(pending));
  });
}

// Chooses the way to write from the variant's own kind, after getField has compared that kind with
// the field. Scalars are filed as they are, arrays are copied out and passed to the typed
// overload, and texts go to the builder.
DlResult FbEncoder::encodeField(const char* name, const Variant& value) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    const VariantType kind = value.getType();
    reflection::FieldT* field = nullptr;
    const reflection::TypeT* type = nullptr;
    uint64_t count = 0;
    DlResult result = getField(name, kind, field, type, count);
    if (result != DL_OK) {
      return result;
    }
    const auto code = static_cast<int32_t>(kind);
    if (code >= 1 && code <= 11) {
      Value pending;
      pending.scalar = value;
      return insertField(count, field, type, std::move(pending));
    }
    switch (kind) {
      case VariantType::STRING: {
        // No buffer is the empty text; without a closing NUL the size ends it.
        const char* text = static_cast<const char*>(value.getData());
        const size_t length = text != nullptr ? strnlen(text, value.getSize()) : 0;
        m_fieldStack.reserve(m_fieldStack.size() + 1);
        Value pending;
        result = writeString(text, length, pending.offset);
        if (result != DL_OK) {
          return result;
        }
        return insertField(count, field, type, std::move(pending));
      }
      case VariantType::ARRAY_BOOL8: {
        const auto bytes = elementsOf<uint8_t>(value);
        // The conversion to bool turns any nonzero byte into true, so an array byte of 5 is
        // written as 1. A single bool8 keeps its byte.
        std::vector<bool> flags(bytes.begin(), bytes.end());
        return encodeField<bool>(count, field, type, flags);
      }
      case VariantType::ARRAY_INT8: return encodeField<int8_t>(count, field, type, elementsOf<int8_t>(value));
      case VariantType::ARRAY_UINT8: return encodeField<uint8_t>(count, field, type, elementsOf<uint8_t>(value));
      case VariantType::ARRAY_INT16: return encodeField<int16_t>(count, field, type, elementsOf<int16_t>(value));
      case VariantType::ARRAY_UINT16: return encodeField<uint16_t>(count, field, type, elementsOf<uint16_t>(value));
      case VariantType::ARRAY_INT32: return encodeField<int32_t>(count, field, type, elementsOf<int32_t>(value));
      case VariantType::ARRAY_UINT32: return encodeField<uint32_t>(count, field, type, elementsOf<uint32_t>(value));
      case VariantType::ARRAY_INT64: return encodeField<int64_t>(count, field, type, elementsOf<int64_t>(value));
      case VariantType::ARRAY_UINT64: return encodeField<uint64_t>(count, field, type, elementsOf<uint64_t>(value));
      case VariantType::ARRAY_FLOAT32: return encodeField<float>(count, field, type, elementsOf<float>(value));
      case VariantType::ARRAY_FLOAT64: return encodeField<double>(count, field, type, elementsOf<double>(value));
      case VariantType::ARRAY_STRING: {
        std::vector<std::string> texts;
        const char* const* table = value.getStringTable();
        // Without a table the result is an empty vector. A null entry in the table becomes an
        // empty text and is not dropped, so the later texts keep their index.
        const size_t strings = table != nullptr ? value.getCount() : 0;
        texts.reserve(strings);
        for (size_t i = 0; i < strings; ++i) {
          texts.emplace_back(table[i] != nullptr ? table[i] : "");
        }
        size_t total = texts.size() * 2 * sizeof(flatbuffers::uoffset_t);
        for (const auto& text : texts) {
          total += text.size() + 4;
        }
        if (!fits(total)) {
          return DL_LIMIT_MAX;
        }
        m_fieldStack.reserve(m_fieldStack.size() + 1);
        std::vector<flatbuffers::Offset<flatbuffers::String>> offsets;
        offsets.reserve(texts.size());
        for (const auto& text : texts) {
          offsets.push_back(m_builder.CreateString(text.data(), text.size()));
        }
        m_builder.CreateVector(offsets);
        Value pending;
        pending.offset = m_builder.GetSize();
        return insertField(count, field, type, std::move(pending));
      }
      // Kinds that are neither scalar nor listed above end here with nothing filed.
      default:
        return DL_INVALID_VALUE;
    }
  });
}

// A union takes two fields: a type byte and the member table. A nonempty key picks the first
// member whose object has the attribute key with that value; otherwise typeId picks it. Then the
// type byte is filed and a level for the table is opened, unless the type is 0, which stands for
// no member and opens none.
DlResult FbEncoder::encodeFieldUnionStartInternal(const char* name, uint8_t typeId, const std::string& key,
                                                  const std::string& value, reflection::ObjectT** structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (structDef != nullptr) *structDef = nullptr;
  uint64_t count = 0;
  const reflection::TypeT* type = nullptr;
  reflection::ObjectT* current = nullptr;
  DlResult result = getSubTypeTables(count, type, current);
  if (result != DL_OK) {
    return result;
  }
  if (name == nullptr || *name == '\0') {
    return DL_INVALID_VALUE;
  }
  reflection::FieldT* field = lookupField(type->index, name);
  if (field == nullptr) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s does not exist in current structure", name);
    return DL_INVALID_VALUE;
  }
  const reflection::EnumT* unionDef = baseType(*field->type) == reflection::Union ? enumAt(field->type->index) : nullptr;
  if (unionDef == nullptr || !unionDef->is_union) {
    GENERICFB_TRACE_ERROR(kFile, "Field %s is not of type union", name);
    return DL_INVALID_VALUE;
  }
  if (inRun(count, field)) {
    GENERICFB_TRACE_ERROR(kFile, "Field set more than once: %s", field->name.c_str());
    return DL_INVALID_VALUE;
  }
  const reflection::EnumValT* member = nullptr;
  if (!key.empty()) {
    // Skips the first entry, which is NONE in a FlatBuffers union and has no object. The range
    // check below keeps the value within the byte that the type field holds.
    for (size_t i = 1; i < unionDef->values.size(); ++i) {
      const auto& candidate = unionDef->values[i];
      if (candidate->union_type == nullptr || baseType(*candidate->union_type) != reflection::Obj ||
          candidate->value < 1 || candidate->value > 255) {
        continue;
      }
      const reflection::ObjectT* object = objectAt(candidate->union_type->index);
      if (object != nullptr && checkAttributes(object->attributes, key, value)) {
        member = candidate.get();
        break;
      }
    }
    if (member == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Attribute not found for: %s", field->name.c_str());
      return DL_INVALID_VALUE;
    }
    typeId = static_cast<uint8_t>(member->value);
  } else {
    // Type 0 is looked up as well: it must match the NONE entry of the union before it is filed.
    for (const auto& candidate : unionDef->values) {
      if (candidate->value == typeId) {
        member = candidate.get();
        break;
      }
    }
    if (member == nullptr) {
      GENERICFB_TRACE_ERROR(kFile, "Illegal type id for: %s", field->name.c_str());
      return DL_INVALID_VALUE;
    }
  }
  const reflection::TypeT* memberType = member->union_type.get();
  if (typeId != 0) {
    if (memberType == nullptr || baseType(*memberType) != reflection::Obj) {
      GENERICFB_TRACE_ERROR(kFile, "Union contains invalid type (only structures allowed): %s", field->name.c_str());
      return DL_INVALID_VALUE;
    }
    // An inline struct is no table either: the reader expects it in place.
    if (isInline(*memberType)) {
      GENERICFB_TRACE_ERROR(kFile, "Union contains invalid type (only structures allowed): %s", field->name.c_str());
      return DL_INVALID_VALUE;
    }
  }
  // FlatBuffers names the type field after the union field: a union "shape" has its type in
  // "shape_type".
  const std::string companion = field->name + "_type";
  Variant typeValue;
  typeValue.setValue(typeId);
  // Room for the placeholder first: after the companion is filed nothing may fail.
  m_fieldStack.reserve(m_fieldStack.size() + 2);
  m_structStack.reserve(m_structStack.size() + 1);
  m_levels.reserve(m_levels.size() + 1);
  // Goes through the normal setter, so a type byte that was set before is refused as a duplicate.
  // It must come before the placeholder, which has to stay on top of the run for closeTable to
  // find it.
  result = encodeField(companion.c_str(), typeValue);
  if (result != DL_OK || typeId == 0) {
    return result;
  }
  m_fieldStack.emplace_back(Value{}, field);
  // One for the type byte, which encodeField has counted already, and one for the placeholder.
  // With 3 fields set before, the count goes to 4 and then to 5.
  m_structStack.back() = std::make_pair(count + 2, type);
  // The level gets the member's type record, not the union field's, so fields are looked up in the
  // member's object and closeTable treats it as a plain table. The placeholder still names the
  // union field, which then receives the offset.
  pushLevel(memberType, false);
  if (structDef != nullptr) *structDef = objectAt(memberType->index);
  return DL_OK;
}

// Type 0 is refused because it opens no level, and the caller's matching end call would close the
// level outside. encodeFieldUnionNone is the way to set it.
DlResult FbEncoder::encodeFieldUnionStart(const char* name, uint8_t typeId, reflection::ObjectT** structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  if (structDef != nullptr) *structDef = nullptr;
  if (typeId == 0) {
    GENERICFB_TRACE_ERROR(kFile, "Illegal type id 0");
    return DL_INVALID_VALUE;
  }
  return guarded([&]() { return encodeFieldUnionStartInternal(name, typeId, std::string(), std::string(), structDef); });
}

DlResult FbEncoder::encodeFieldUnionStart(const char* name, const std::string& key, const std::string& value,
                                          reflection::ObjectT** structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() { return encodeFieldUnionStartInternal(name, 0, key, value, structDef); });
}

// Files the type byte 0 and nothing else. The union field itself stays absent, no level is opened,
// and no end call may follow.
DlResult FbEncoder::encodeFieldUnionNone(const char* name) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() { return encodeFieldUnionStartInternal(name, 0, std::string(), std::string(), nullptr); });
}

// The level opened for a union member is an ordinary table level, so closing it is the same work,
// and structDef must be the member's object.
DlResult FbEncoder::encodeFieldUnionEnd(const reflection::ObjectT* structDef) {
  GENERICFB_TRACE_ENTRY(kFile);
  return encodeFieldStructureEnd(structDef);
}

// Completes the message, verifies it and hands it to result. It can be done once per initEncoder,
// and the root must be closed first: m_rootOffset stays 0 until then, a value no table offset has.
DlResult FbEncoder::finishEncode(Variant& result) {
  GENERICFB_TRACE_ENTRY(kFile);
  return guarded([&]() -> DlResult {
    if (m_finished) {
      return DL_INVALID_OPERATION_MODE;
    }
    if (m_rootOffset == 0 || !m_structStack.empty()) {
      return DL_TYPE_MISMATCH;
    }
    m_builder.Finish(flatbuffers::Offset<flatbuffers::Table>(m_rootOffset));
    // Set before the verification, because Finish has already written the root reference and the
    // builder takes no more data. After a failed verification, too, encoding starts again with
    // initEncoder.
    m_finished = true;
    if (!verifyData(m_builder.GetBufferPointer(), m_builder.GetSize())) {
      return DL_TYPE_MISMATCH;
    }
    return result.setFlatbuffers(m_builder.GetBufferPointer(), m_builder.GetSize());
  });
}

// The member templates are defined in this source file, so other files can link only to the types
// instantiated here. The list has to agree with scalarType, which decides the kind that is checked
// for T.
#define GENERICFB_ENCODER_INSTANCES(T)                                                         \
  template DlResult FbEncoder::encodeField<T>(const char*, T);                                 \
  template DlResult FbEncoder::encodeField<T>(const char*, const std::vector<T>&);             \
  template DlResult FbEncoder::encodeField<T>(uint64_t, reflection::FieldT*, const reflection::TypeT*, \
                                              const std::vector<T>&);
GENERICFB_ENCODER_INSTANCES(bool)
GENERICFB_ENCODER_INSTANCES(int8_t)
GENERICFB_ENCODER_INSTANCES(uint8_t)
GENERICFB_ENCODER_INSTANCES(int16_t)
GENERICFB_ENCODER_INSTANCES(uint16_t)
GENERICFB_ENCODER_INSTANCES(int32_t)
GENERICFB_ENCODER_INSTANCES(uint32_t)
GENERICFB_ENCODER_INSTANCES(int64_t)
GENERICFB_ENCODER_INSTANCES(uint64_t)
GENERICFB_ENCODER_INSTANCES(float)
GENERICFB_ENCODER_INSTANCES(double)
#undef GENERICFB_ENCODER_INSTANCES

}  // namespace comm::datalayer::genericfb
