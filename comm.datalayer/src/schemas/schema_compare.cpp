/*
 * Checks whether a child schema still matches everything its parent schema defines and describes
 * the first difference as text; an empty string means none was found. The comparison starts at the
 * two root tables and follows field types into further tables and enums, and union members back
 * into tables, so the two compare methods call each other. They share visited flags, indexed by
 * the parent's object and enum positions, which end cycles and spare repeated work. The parent
 * drives the walk: additional child fields and enum values appended at the end are accepted.
 * Serialized schemas are first verified and unpacked into the object form the comparison takes.
 */
#include "comm/datalayer/schema_compare.h"

#include <cstring>

#include <flatbuffers/flatbuffers.h>

namespace comm::datalayer {

namespace ro = comm::datalayer::reflection_object;

namespace {

constexpr const char* kDiffers = ": parrent differs from child: ";
// Limits for verifying a serialized schema: tables nested deeper than 64 levels, or more than a
// million tables, make it fail.
constexpr uint32_t kVerifierDepth = 64;
constexpr uint32_t kVerifierTables = 1000000;

// The parent's value comes first, so a flag set only in the parent makes the message end in "1 0".
template <typename T>
std::string differs(const std::string& owner, const char* what, const T& parentValue, const T& childValue) {
  return owner + what + kDiffers + std::to_string(parentValue) + " " + std::to_string(childValue);
}

std::string differsText(const std::string& owner, const char* what, const std::string& parentValue,
                        const std::string& childValue) {
  return owner + what + kDiffers + parentValue + " " + childValue;
}

// These helpers let a missing type take part in comparisons. It reads as 0, the value of BaseType
// None, so a missing type and an explicit None count as equal.
int base(const std::unique_ptr<reflection::TypeT>& type) { return type ? static_cast<int>(type->base_type) : 0; }
int element(const std::unique_ptr<reflection::TypeT>& type) { return type ? static_cast<int>(type->element) : 0; }
int fixedLength(const std::unique_ptr<reflection::TypeT>& type) { return type ? static_cast<int>(type->fixed_length) : 0; }
// -1 stands for "refers to nothing" and fails validIndex for every list.
int32_t typeIndex(const std::unique_ptr<reflection::TypeT>& type) { return type ? type->index : -1; }

// Decides which list a type's index points into: objects when the type is a table or struct, or a
// vector or array of them, and enums otherwise.
bool isObjectType(const std::unique_ptr<reflection::TypeT>& type) {
  if (!type) {
    return false;
  }
  if (type->base_type == ro::BaseType_Obj) {
    return true;
  }
  return (type->base_type == ro::BaseType_Vector || type->base_type == ro::BaseType_Array) &&
         type->element == ro::BaseType_Obj;
}

bool validIndex(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

}  // namespace

// Fields are matched by name because positions shift when the child has more of them: with parent
// {a, c} and child {a, b, c}, "c" is at 1 and at 2. Null entries are skipped, so a returned index
// can be dereferenced; -1 means not found.
int32_t SchemaCompare::findFieldName(const std::vector<std::unique_ptr<reflection::FieldT>>& fields,
                                     const std::string& name) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] && fields[i]->name.size() == name.size() &&
        std::memcmp(fields[i]->name.data(), name.data(), name.size()) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

std::string SchemaCompare::compareSchema(const std::unique_ptr<reflection::SchemaT>& parent,
                                         const std::unique_ptr<reflection::SchemaT>& child, const Options& options) {
  // A schema that unpackSchema refused arrives here as null and is reported as missing.
  if (!parent || !child) {
    return "schema missing";
  }
  if (!parent->root_table) {
    return "parent schema has no root table";
  }
  if (!child->root_table) {
    return parent->root_table->name + "->root_table: child schema has no root table";
  }
  CompareData data;
  // The flags are sized by the parent's lists and must be indexed with parent positions only; the
  // child may number the same types differently.
  data.visitedTables.assign(parent->objects.size(), false);
  data.visitedEnums.assign(parent->enums.size(), false);
  data.compareNames = options.compareNames;
  // The root table is unpacked as an object of its own, apart from the objects list, so it has no
  // position to mark and passes -1. A field that refers back to the root type reaches it through
  // its index, compares it once more and is stopped after that.
  return compareTable(data, -1, *parent->root_table, *child->root_table, *parent, *child);
}

// Works in two passes: the first compares the properties of all fields at this level, the second
// descends into the types they refer to. A difference in the table itself is therefore reported
// before one in a nested type.
std::string SchemaCompare::compareTable(CompareData& data, int32_t parentIndex, const reflection::ObjectT& parentTable,
                                        const reflection::ObjectT& childTable, const reflection::SchemaT& parentSchema,
                                        const reflection::SchemaT& childSchema) {
  const std::string& owner = parentTable.name;
  // Set when the table has been compared or is still being compared further up the call chain; in
  // both cases its differences are reported elsewhere.
  if (parentIndex >= 0 && validIndex(parentIndex, data.visitedTables.size()) && data.visitedTables[parentIndex]) {
    return {};
  }
  // The option covers the names of tables and enums. Field names and enum value names are compared
  // regardless of it.
  if (data.compareNames && parentTable.name != childTable.name) {
    return differsText(owner, "->name", parentTable.name, childTable.name);
  }
  if (parentTable.is_struct != childTable.is_struct) {
    return differs(owner, "->is_struct", static_cast<int>(parentTable.is_struct),
                   static_cast<int>(childTable.is_struct));
  }

  // Runs parallel to the parent's fields, so the second pass needs no new name search. Entries
  // stay null where the parent's field is null.
  std::vector<const reflection::FieldT*> childFields(parentTable.fields.size(), nullptr);
  for (size_t i = 0; i < parentTable.fields.size(); ++i) {
    const auto& parentField = parentTable.fields[i];
    if (!parentField) {
      continue;
    }
    const int32_t found = findFieldName(childTable.fields, parentField->name);
    if (found < 0) {
      return owner + "->" + parentField->name + " not found";
    }
    const reflection::FieldT& childField = *childTable.fields[found];
    childFields[i] = &childField;
    // Id and offset decide where a field is found in the data. In a table the offset is the vtable
    // slot, 4 + 2 * id, so id 2 has offset 8; in a struct it is the byte position. If they differ,
    // the same name would read other data.
    if (parentField->id != childField.id) {
      return differs(owner, "->fields[fieldID]->id", parentField->id, childField.id);
    }
    if (parentField->offset != childField.offset) {
      return differs(owner, "->fields[fieldID]->offset", parentField->offset, childField.offset);
    }
    if (parentField->key != childField.key) {
      return differs(owner, "->fields[fieldID]->key", static_cast<int>(parentField->key),
                     static_cast<int>(childField.key));
    }
    if (parentField->required != childField.required) {
      return differs(owner, "->fields[fieldID]->required", static_cast<int>(parentField->required),
                     static_cast<int>(childField.required));
    }
    // Base type, element and fixed length describe the shape without the referenced type. An enum
    // over ubyte and a plain ubyte look the same here; the second pass tells them apart by the
    // index.
    if (base(parentField->type) != base(childField.type)) {
      return differs(owner, "->fields[fieldID]->type->base_type", base(parentField->type), base(childField.type));
    }
    if (element(parentField->type) != element(childField.type)) {
      return differs(owner, "->fields[fieldID]->type->element", element(parentField->type), element(childField.type));
    }
    if (fixedLength(parentField->type) != fixedLength(childField.type)) {
      return differs(owner, "->fields[fieldID]->type->fixed_length", fixedLength(parentField->type),
                     fixedLength(childField.type));
    }
  }

  // Must be set before descending: a table Node with a field of type Node reaches its own index
  // again and returns at the top instead of recursing without end.
  if (parentIndex >= 0 && validIndex(parentIndex, data.visitedTables.size())) {
    data.visitedTables[parentIndex] = true;
  }

  for (size_t i = 0; i < parentTable.fields.size(); ++i) {
    const auto& parentField = parentTable.fields[i];
    const reflection::FieldT* childField = childFields[i];
    if (!parentField || !childField) {
      continue;
    }
    // The two indices are not compared with each other, as the same table may be at 2 in one
    // schema and at 5 in the other. Each is used only in its own schema's list.
    const int32_t parentTypeIndex = typeIndex(parentField->type);
    const int32_t childTypeIndex = typeIndex(childField->type);
    // Asking the parent's type is enough: the first pass has already established that base type
    // and element are the same in the child.
    if (isObjectType(parentField->type)) {
      if (!validIndex(parentTypeIndex, parentSchema.objects.size())) {
        continue;  // a parent that names no table has nothing to compare
      }
      if (!validIndex(childTypeIndex, childSchema.objects.size())) {
        return differs(owner, "->fields[fieldID]->type->index", parentTypeIndex, childTypeIndex);
      }
      std::string answer = compareTable(data, parentTypeIndex, *parentSchema.objects[parentTypeIndex],
                                        *childSchema.objects[childTypeIndex], parentSchema, childSchema);
      if (!answer.empty()) {
        return answer;
      }
    } else if (parentTypeIndex >= 0) {
      // Reached for fields with an enum or union type. A plain scalar or string has index -1 in
      // the parent and is not looked at further, even if the child uses an enum there.
      if (!validIndex(parentTypeIndex, parentSchema.enums.size())) {
        continue;
      }
      // Catches a child that replaced the parent's enum by the plain integer: its index is -1, and
      // the message ends in, for example, "3 -1".
      if (!validIndex(childTypeIndex, childSchema.enums.size())) {
        return differs(owner, "->fields[fieldID]->type->index", parentTypeIndex, childTypeIndex);
      }
      std::string answer = compareEnum(data, parentTypeIndex, *parentSchema.enums[parentTypeIndex],
                                       *childSchema.enums[childTypeIndex], parentSchema, childSchema);
      if (!answer.empty()) {
        return answer;
      }
    }
  }
  return {};
}

// Compares the enum's own properties, then its values, and for unions finally the tables behind
// the members. Here the index comes from a field's type and has already been checked against the
// parent's enums.
std::string SchemaCompare::compareEnum(CompareData& data, int32_t parentIndex, const reflection::EnumT& parentEnum,
                                       const reflection::EnumT& childEnum, const reflection::SchemaT& parentSchema,
                                       const reflection::SchemaT& childSchema) {
  const std::string& owner = parentEnum.name;
  if (validIndex(parentIndex, data.visitedEnums.size()) && data.visitedEnums[parentIndex]) {
    return {};
  }
  if (data.compareNames && parentEnum.name != childEnum.name) {
    return differsText(owner, "->name", parentEnum.name, childEnum.name);
  }
  if (parentEnum.is_union != childEnum.is_union) {
    return differs(owner, "->is_union", static_cast<int>(parentEnum.is_union), static_cast<int>(childEnum.is_union));
  }
  if (base(parentEnum.underlying_type) != base(childEnum.underlying_type)) {
    return differs(owner, "->underlying_type->base_type", base(parentEnum.underlying_type),
                   base(childEnum.underlying_type));
  }
  if (element(parentEnum.underlying_type) != element(childEnum.underlying_type)) {
    return differs(owner, "->underlying_type->element", element(parentEnum.underlying_type),
                   element(childEnum.underlying_type));
  }
  if (fixedLength(parentEnum.underlying_type) != fixedLength(childEnum.underlying_type)) {
    return differs(owner, "->underlying_type->fixed_length", fixedLength(parentEnum.underlying_type),
                   fixedLength(childEnum.underlying_type));
  }
  // The loops below index the child's values with the parent's positions, so the child must have
  // at least as many.
  if (childEnum.values.size() < parentEnum.values.size()) {
    return owner + "->values child has less elements";
  }
  // Values are matched by position, not by name. Parent {A, B} accepts child {A, B, C}, but child
  // {A, X, B} fails at position 1, where B meets X.
  for (size_t i = 0; i < parentEnum.values.size(); ++i) {
    const auto& parentValue = parentEnum.values[i];
    const auto& childValue = childEnum.values[i];
    if (!parentValue || !childValue) {
      continue;
    }
    if (parentValue->name != childValue->name) {
      return differsText(owner, "->values[enumID]->name", parentValue->name, childValue->name);
    }
    if (parentValue->value != childValue->value) {
      return differs(owner, "->values[enumID]->value", static_cast<long long>(parentValue->value),
                     static_cast<long long>(childValue->value));
    }
    // For a union, the union type tells what kind of value a member holds. Which table it is gets
    // checked only after this loop.
    if (base(parentValue->union_type) != base(childValue->union_type)) {
      return differs(owner, "->values[enumID]->union_type->base_type", base(parentValue->union_type),
                     base(childValue->union_type));
    }
    if (element(parentValue->union_type) != element(childValue->union_type)) {
      return differs(owner, "->values[enumID]->union_type->element", element(parentValue->union_type),
                     element(childValue->union_type));
    }
    if (fixedLength(parentValue->union_type) != fixedLength(childValue->union_type)) {
      return differs(owner, "->values[enumID]->union_type->fixed_length", fixedLength(parentValue->union_type),
                     fixedLength(childValue->union_type));
    }
  }
  // Set before the members are followed, since a member table may itself have a field of this
  // union; that field then returns at once.
  if (validIndex(parentIndex, data.visitedEnums.size())) {
    data.visitedEnums[parentIndex] = true;
  }
  if (parentEnum.is_union) {
    for (size_t i = 0; i < parentEnum.values.size(); ++i) {
      const auto& parentValue = parentEnum.values[i];
      const auto& childValue = childEnum.values[i];
      // Members such as NONE or a string refer to no table, and the loop above has already
      // compared them completely.
      if (!parentValue || !childValue || base(parentValue->union_type) != static_cast<int>(ro::BaseType_Obj)) {
        continue;
      }
      const int32_t parentTypeIndex = typeIndex(parentValue->union_type);
      const int32_t childTypeIndex = typeIndex(childValue->union_type);
      if (!validIndex(parentTypeIndex, parentSchema.objects.size())) {
        continue;
      }
      if (!validIndex(childTypeIndex, childSchema.objects.size())) {
        return differs(owner, "->values[enumID]->union_type->index", parentTypeIndex, childTypeIndex);
      }
      // Goes through the same visited flags as table fields, so a table used both as a field type
      // and as a union member is walked once.
      std::string answer = compareTable(data, parentTypeIndex, *parentSchema.objects[parentTypeIndex],
                                        *childSchema.objects[childTypeIndex], parentSchema, childSchema);
      if (!answer.empty()) {
        return answer;
      }
    }
  }
  return {};
}

// Returns null for input that is no valid schema, without saying why. The unpacked object holds
// its own strings and vectors, so the caller may release the bytes afterwards.
std::unique_ptr<reflection::SchemaT> unpackSchema(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The length has to be tested before the identifier, which is read from bytes 4 to 7.
  if (bytes == nullptr || size < 12 || size > FLATBUFFERS_MAX_BUFFER_SIZE ||
      !flatbuffers::BufferHasIdentifier(bytes, ro::SchemaIdentifier())) {
    return nullptr;
  }
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  // The root table must start inside the buffer: with 40 bytes, offsets 1 to 39 go on to the
  // verifier.
  if (root == 0 || root >= size) {
    return nullptr;
  }
  // Verification must precede UnPack, which follows the offsets in the buffer without checking
  // them.
  flatbuffers::Verifier verifier(bytes, size, kVerifierDepth, kVerifierTables);
  if (!ro::VerifySchemaBuffer(verifier)) {
    return nullptr;
  }
  return std::unique_ptr<reflection::SchemaT>(ro::GetSchema(bytes)->UnPack());
}

}  // namespace comm::datalayer
