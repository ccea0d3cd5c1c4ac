// IEC type descriptions to binary schemas, through the schema builder.
#include "plc/cmp/datalayer/plc_nodes_fb.h"

#include <map>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/genericfb/fb_schema_builder.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;
using comm::datalayer::VariantType;
using comm::datalayer::genericfb::FbSchemaBuilder;

namespace {

// A result is a failure when its top bit is set, as the signed view is then negative: 0x80000001
// fails, while 0 and small positive codes pass.
bool failed(DlResult result) { return static_cast<int32_t>(static_cast<uint32_t>(result)) < 0; }

// True for scalars and strings, which need no type name in the schema. Enumerations map to Int and
// so pass as well, which is why callers must look at the IEC type before relying on this.
bool isBasic(reflection::BaseType base) {
  return base != reflection::None && base != reflection::Vector && base != reflection::Obj;
}

uint32_t fetchDesc(const IecTypeId& id, IecTypeDesc& desc) {
  return PlcSymbolHandler::instance()->getIecTypeDesc(id, desc, false);
}

// Defines the wrapper table of an enumeration element and the enumeration;
// only the conversion of an array type itself traces a failed field.
uint32_t addEnumWrapper(FbSchemaBuilder& builder, const IecTypeDesc& element, bool traceField) {
  // For an enumeration Color this defines a table ColorTable with a single field Color of type
  // Color, then the enumeration itself. Arrays of enumerations refer to this table as their
  // element type, so the "Table" suffix must be the same wherever the name is built.
  void* wrapper = nullptr;
  const std::string wrapperName = element.name + "Table";
  if (failed(builder.addStructure(wrapperName, &wrapper))) return ERR_SCHEMA_CONVERSION;
  if (failed(builder.addStructureField(wrapper, element.name, reflection::None, element.name, false, false))) {
    if (traceField) PLC_NODES_TRACE_ERROR("Failed to generate schema.");
    return ERR_SCHEMA_CONVERSION;
  }
  return generateFlatbufferEnumElement(element, builder);
}

}  // namespace

// Three results steer the callers rather than name a scalar: None stands for a structure referred
// to by name, Vector for an array, and Obj for any type class absent from the map, which callers
// treat as unsupported.
reflection::BaseType mapIecSymbolTypeToFbBaseType(AppSymbolType typeClass) {
  static const std::map<AppSymbolType, reflection::BaseType> map = {
      {APP_SYMBOL_TYPE_BOOL, reflection::Bool},       {APP_SYMBOL_TYPE_BIT, reflection::Bool},
      {APP_SYMBOL_TYPE_SINT, reflection::Byte},       {APP_SYMBOL_TYPE_BYTE, reflection::UByte},
      {APP_SYMBOL_TYPE_USINT, reflection::UByte},     {APP_SYMBOL_TYPE_INT, reflection::Short},
      {APP_SYMBOL_TYPE_WORD, reflection::UShort},     {APP_SYMBOL_TYPE_UINT, reflection::UShort},
      {APP_SYMBOL_TYPE_DINT, reflection::Int},        {APP_SYMBOL_TYPE_DWORD, reflection::UInt},
      {APP_SYMBOL_TYPE_UDINT, reflection::UInt},      {APP_SYMBOL_TYPE_TIME, reflection::UInt},
      {APP_SYMBOL_TYPE_DATE, reflection::UInt},       {APP_SYMBOL_TYPE_DATEANDTIME, reflection::UInt},
      {APP_SYMBOL_TYPE_TIMEOFDAY, reflection::UInt},  {APP_SYMBOL_TYPE_LINT, reflection::Long},
      {APP_SYMBOL_TYPE_LWORD, reflection::ULong},     {APP_SYMBOL_TYPE_ULINT, reflection::ULong},
      {APP_SYMBOL_TYPE_LTIME, reflection::ULong},     {APP_SYMBOL_TYPE_LDATE, reflection::ULong},
      {APP_SYMBOL_TYPE_LDATEANDTIME, reflection::ULong}, {APP_SYMBOL_TYPE_LTIMEOFDAY, reflection::ULong},
      {APP_SYMBOL_TYPE_REAL, reflection::Float},      {APP_SYMBOL_TYPE_LREAL, reflection::Double},
      {APP_SYMBOL_TYPE_STRING, reflection::String},   {APP_SYMBOL_TYPE_WSTRING, reflection::String},
      {APP_SYMBOL_TYPE_ENUM, reflection::Int},        {APP_SYMBOL_TYPE_ARRAY, reflection::Vector},
      {APP_SYMBOL_TYPE_USERDEF, reflection::None},
  };
  const auto it = map.find(typeClass);
  return it != map.end() ? it->second : reflection::Obj;
}

// Marks a field that holds a time with its unit, since the schema type alone is a plain integer:
// TIME becomes UInt with dl_duration "ms", LTIME becomes ULong with "ns". Other types pass through
// with ERR_OK. The field must already have been added to the table under this name.
uint32_t checkForTimeDatatype(AppSymbolType typeClass, const std::string& fieldName, void* table,
                              FbSchemaBuilder& builder) {
  const char* key = nullptr;
  const char* value = nullptr;
  switch (typeClass) {
    case APP_SYMBOL_TYPE_TIME:
    case APP_SYMBOL_TYPE_TIMEOFDAY:
      key = "dl_duration";
      value = "ms";
      break;
    case APP_SYMBOL_TYPE_LTIME:
    case APP_SYMBOL_TYPE_LTIMEOFDAY:
      key = "dl_duration";
      value = "ns";
      break;
    case APP_SYMBOL_TYPE_DATE:
    case APP_SYMBOL_TYPE_DATEANDTIME:
    case APP_SYMBOL_TYPE_LDATE:
    case APP_SYMBOL_TYPE_LDATEANDTIME:
      key = "dl_timestamp";
      value = "filetime";
      break;
    default:
      return ERR_OK;
  }
  if (failed(builder.addStructureFieldAttribute(table, fieldName, key, value))) {
    PLC_NODES_TRACE_ERROR("Failed to add attribute to field = %s", fieldName.c_str());
    // This code comes from the data layer, not from the runtime's ERR_ set; the callers here
    // compare with ERR_OK and return ERR_SCHEMA_CONVERSION in its place.
    return static_cast<uint32_t>(comm::datalayer::DL_TYPE_MISMATCH);
  }
  return ERR_OK;
}

// Adds the enumeration under its IEC name with the integer type of its base, then its values one
// by one. A failure midway leaves the enumeration partly filled in the builder, so the caller has
// to give up the whole schema.
uint32_t generateFlatbufferEnumElement(IecTypeDesc typeDesc, FbSchemaBuilder& builder) {
  const reflection::BaseType base = mapIecSymbolTypeToFbBaseType(typeDesc.enumBaseType);
  if (base == reflection::Obj) {
    PLC_NODES_TRACE_ERROR("Unsupported Enum Type: %s", typeDesc.name.c_str());
    return ERR_SCHEMA_CONVERSION;
  }
  void* handle = nullptr;
  if (failed(builder.addEnum(typeDesc.name, &handle, base))) {
    PLC_NODES_TRACE_ERROR("Failed to add enum = %s", typeDesc.name.c_str());
    return ERR_SCHEMA_CONVERSION;
  }
  // Bases outside the eight integer types, such as Bool or Float, leave this at UNKNOWN, and the
  // first value is then refused.
  VariantType check = VariantType::UNKNOWN;
  switch (base) {
    case reflection::Byte: check = VariantType::INT8; break;
    case reflection::UByte: check = VariantType::UINT8; break;
    case reflection::Short: check = VariantType::INT16; break;
    case reflection::UShort: check = VariantType::UINT16; break;
    case reflection::Int: check = VariantType::INT32; break;
    case reflection::UInt: check = VariantType::UINT32; break;
    case reflection::Long: check = VariantType::INT64; break;
    case reflection::ULong: check = VariantType::UINT64; break;
    default: break;
  }
  for (const IecEnumValue& value : typeDesc.enumValues) {
    // The value is cut to the width and sign of the base type before it's added: a stored 255
    // becomes -1 for a SINT base and stays 255 for USINT. The 64-bit bases take it as it is.
    int64_t narrowed = value.value;
    switch (base) {
      case reflection::Byte: narrowed = static_cast<int8_t>(value.value); break;
      case reflection::UByte: narrowed = static_cast<uint8_t>(value.value); break;
      case reflection::Short: narrowed = static_cast<int16_t>(value.value); break;
      case reflection::UShort: narrowed = static_cast<uint16_t>(value.value); break;
      case reflection::Int: narrowed = static_cast<int32_t>(value.value); break;
      case reflection::UInt: narrowed = static_cast<uint32_t>(value.value); break;
      default: break;
    }
    if (check == VariantType::UNKNOWN || !builder.checkEnumFieldType(check, handle) ||
        failed(builder.addEnumFieldInternal(handle, value.name, narrowed))) {
      PLC_NODES_TRACE_ERROR("Failed to add enumValue = %s -> %s", typeDesc.name.c_str(), value.name.c_str());
      return ERR_SCHEMA_CONVERSION;
    }
  }
  return ERR_OK;
}

namespace {

// An in-out component belongs to the inputs and to the outputs alike, but not to the event
// selection, which takes pure inputs whose nodeFlagBit16 is clear. An unknown selection picks
// nothing.
bool selected(const IecStructComponent& c, IecSymbolParamSelection selection) {
  switch (selection) {
    case IEC_PARAM_SELECTION_ALL: return true;
    case IEC_PARAM_SELECTION_INPUTS: return c.category == IEC_SYMBOL_CATEGORY_INPUT || c.category == IEC_SYMBOL_CATEGORY_INOUT;
    case IEC_PARAM_SELECTION_OUTPUTS: return c.category == IEC_SYMBOL_CATEGORY_OUTPUT || c.category == IEC_SYMBOL_CATEGORY_INOUT;
    case IEC_PARAM_SELECTION_EVENT: return c.category == IEC_SYMBOL_CATEGORY_INPUT && !c.nodeFlagBit16;
    default: return false;
  }
}

}  // namespace

namespace {

// Nesting of the generation in this thread: a description that refers to
// itself under another name would nest without end.
thread_local uint32_t t_depth = 0;
// Counts the depth by scope, so each of the many early returns in generateFlatbufferElements
// lowers it again. Copying is disabled because a copy would lower the count without having raised
// it.
struct Nesting {
  Nesting() { ++t_depth; }
  ~Nesting() { --t_depth; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
};

}  // namespace

// Adds one field per selected component to the given table. Structures and enumerations are
// entered by name alone; checkUnknownTypes defines them afterwards and calls back into this
// function for nested structures. The table must already exist in the builder, and after an error
// the builder holds a partial schema.
uint32_t generateFlatbufferElements(const IecTypeDesc& typeDesc, FbSchemaBuilder& builder, void* table,
                                    IecSymbolParamSelection selection) {
  const Nesting nesting;
  // The conversion's own trace names the root type.
  if (t_depth > MAX_USERDEF_DEPTH) return ERR_SCHEMA_CONVERSION;
  std::vector<IecStructComponent> working;
  for (const IecStructComponent& component : typeDesc.components) {
    // Recorded ahead of the selection test, so checkUnknownTypes also walks the components left
    // out. The type is fetched before that test too, so an unreadable type of an unselected
    // component ends the generation.
    working.push_back(component);
    IecTypeDesc ctype;
    if (uint32_t r = fetchDesc(component.typeId, ctype); r != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Failed to get type description (%u) for %s, symItfHandle = %p, typeHandle = %p", r,
                            component.name.c_str(), component.typeId.itfHandle, component.typeId.typeHandle);
      return r;
    }
    if (!selected(component, selection)) continue;
    const reflection::BaseType base = mapIecSymbolTypeToFbBaseType(ctype.type);
    if (base == reflection::Obj) {
      PLC_NODES_TRACE_ERROR("Failed to convert symType = %d", static_cast<int>(ctype.type));
      return ERR_SCHEMA_CONVERSION;
    }
    // Must come before the isBasic branch: an enumeration maps to Int and would otherwise become a
    // plain integer field without its value names.
    if (ctype.type == APP_SYMBOL_TYPE_ENUM) {
      if (mapIecSymbolTypeToFbBaseType(ctype.enumBaseType) == reflection::Obj) {
        PLC_NODES_TRACE_ERROR("Unsupported Enum Type: %s", ctype.name.c_str());
        return ERR_SCHEMA_CONVERSION;
      }
      if (failed(builder.addStructureField(table, component.name, reflection::None, ctype.name, false, false))) {
        PLC_NODES_TRACE_ERROR("Failed to generate schema.");
        return ERR_SCHEMA_CONVERSION;
      }
    } else if (isBasic(base)) {
      if (failed(builder.addStructureField(table, component.name, base, "", false, false))) {
        PLC_NODES_TRACE_ERROR("Failed to add json field = %s", component.name.c_str());
        return ERR_SCHEMA_CONVERSION;
      }
      // Follows the adding of the field because the attribute is attached by field name.
      if (checkForTimeDatatype(ctype.type, component.name, table, builder) != ERR_OK) return ERR_SCHEMA_CONVERSION;
    } else if (base == reflection::Vector) {
      IecTypeDesc element;
      // An array description carries only the id of its element type, so the element needs a
      // second lookup before the form of the field can be chosen.
      if (uint32_t r = fetchDesc(ctype.elementTypeId, element); r != ERR_OK) return r;
      const reflection::BaseType elementBase = mapIecSymbolTypeToFbBaseType(element.type);
      // An array of arrays would be a vector of vectors, which no schema holds.
      if (ctype.dimensionCount != 1 || elementBase == reflection::Obj || elementBase == reflection::Vector)
        return ERR_SCHEMA_CONVERSION;
      // The vector takes one of three forms: enumeration elements go through their wrapper table,
      // structures are referred to by name, and scalars or strings carry their base type with no
      // name. The first two leave a name for checkUnknownTypes to define.
      DlResult added;
      if (element.type == APP_SYMBOL_TYPE_ENUM)
        added = builder.addStructureField(table, component.name, reflection::None, element.name + "Table", true, true);
      else if (elementBase == reflection::None)
        added = builder.addStructureField(table, component.name, reflection::None, element.name, true, true);
      else
        added = builder.addStructureField(table, component.name, elementBase, "", true, false);
      if (failed(added)) {
        PLC_NODES_TRACE_ERROR("Failed to add json field = %s", component.name.c_str());
        return ERR_SCHEMA_CONVERSION;
      }
      if (isBasic(elementBase) && element.type != APP_SYMBOL_TYPE_ENUM &&
          checkForTimeDatatype(element.type, component.name, table, builder) != ERR_OK)
        return ERR_SCHEMA_CONVERSION;
    } else {
      // What remains is a user-defined structure. Only its name is entered here, so its own table
      // may be defined later.
      if (failed(builder.addStructureField(table, component.name, reflection::None, ctype.name, false, false))) {
        PLC_NODES_TRACE_ERROR("Failed to add json field = %s", component.name.c_str());
        return ERR_SCHEMA_CONVERSION;
      }
    }
  }
  // Runs once all fields are in place, when the names they refer to but that have no definition
  // yet are known to the builder.
  return checkUnknownTypes(builder, working);
}

// Defines the types that fields refer to by name but that the builder doesn't know yet, by
// matching each open name against the types of the components. Defining a structure goes through
// generateFlatbufferElements, which ends in this function again, so nested types are resolved
// depth first.
uint32_t checkUnknownTypes(FbSchemaBuilder& builder, const std::vector<IecStructComponent>& components) {
  uint32_t result = ERR_OK;
  for (const IecStructComponent& component : components) {
    std::vector<std::string> unknown;
    // Asked anew for each component, because the one before may have closed names. With two
    // components of type Motor, the first defines the table and the second no longer finds Motor
    // among the open names.
    builder.getUnknownTypes(unknown);
    for (const std::string& name : unknown) {
      IecTypeDesc ctype;
      result = fetchDesc(component.typeId, ctype);
      if (result != ERR_OK) continue;
      if (ctype.type == APP_SYMBOL_TYPE_ARRAY) {
        IecTypeDesc element;
        result = fetchDesc(ctype.elementTypeId, element);
        if (result != ERR_OK) continue;
        // The open name of an enumeration array is that of the wrapper, not of the enumeration:
        // for elements of type Color it is "ColorTable".
        if (element.type == APP_SYMBOL_TYPE_ENUM && name == element.name + "Table") {
          result = addEnumWrapper(builder, element, false);
        } else if (element.type != APP_SYMBOL_TYPE_ENUM && name == element.name) {
          void* table = nullptr;
          // The table is added before its fields are generated, so a field that refers back to the
          // same name meets a type that's already defined and the recursion ends there.
          if (failed(builder.addStructure(element.name, &table))) return ERR_SCHEMA_CONVERSION;
          // A nested structure is entered with all its components; the caller's selection
          // restricts the root type and nothing below it.
          result = generateFlatbufferElements(element, builder, table, IEC_PARAM_SELECTION_ALL);
        }
        if (result != ERR_OK) return result;
        continue;
      }
      // Covers both direct forms, an enumeration or a structure used as a single field. A
      // component has just one type name, so after a match the remaining names needn't be compared
      // and the loop ends.
      if (name == ctype.name) {
        if (ctype.type == APP_SYMBOL_TYPE_ENUM) {
          result = generateFlatbufferEnumElement(ctype, builder);
        } else {
          void* table = nullptr;
          if (failed(builder.addStructure(ctype.name, &table))) return ERR_SCHEMA_CONVERSION;
          result = generateFlatbufferElements(ctype, builder, table, IEC_PARAM_SELECTION_ALL);
        }
        if (result != ERR_OK) return result;
        break;
      }
    }
  }
  return result;
}

// Builds the schema in a local builder and writes the result at the very end, so on an earlier
// error the builder is simply dropped and schema is left untouched. The root table depends on the
// type: a structure's fields go straight into it, while an array or an enumeration is wrapped in a
// table with one field.
uint32_t convertIecTypeToFlatbufferSchema(const IecTypeId& typeId, IecSymbolParamSelection selection,
                                          comm::datalayer::Variant& schema) {
  IecTypeDesc desc;
  if (uint32_t r = fetchDesc(typeId, desc); r != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type description!");
    return r;
  }
  FbSchemaBuilder builder;
  // An enumeration Color needs the root table named ColorTable, as the name Color is taken by the
  // enumeration itself in the same schema.
  const std::string rootName = desc.type == APP_SYMBOL_TYPE_ENUM ? desc.name + "Table" : desc.name;
  void* root = nullptr;
  if (failed(builder.addStructure(rootName, &root))) {
    PLC_NODES_TRACE_ERROR("Failed to add structure for %s", desc.name.c_str());
    return ERR_SCHEMA_CONVERSION;
  }
  uint32_t result = ERR_OK;
  // An array can't be a root by itself, so the root table gets one vector field called "value"
  // that holds the elements.
  if (desc.type == APP_SYMBOL_TYPE_ARRAY) {
    IecTypeDesc element;
    if (uint32_t r = fetchDesc(desc.elementTypeId, element); r != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Failed to get array type description for %s!", desc.name.c_str());
      return r;
    }
    const reflection::BaseType elementBase = mapIecSymbolTypeToFbBaseType(element.type);
    void* table = nullptr;
    if (element.type == APP_SYMBOL_TYPE_ENUM) {
      // The field refers to the wrapper table by name before addEnumWrapper defines it. When
      // adding the field fails, the wrapper isn't attempted.
      result = failed(builder.addStructureField(root, "value", reflection::None, element.name + "Table", true, true))
                   ? ERR_SCHEMA_CONVERSION
                   : addEnumWrapper(builder, element, true);
    } else if (elementBase == reflection::Obj || elementBase == reflection::Vector) {
      // Neither a pointer nor an inner array has a field form a client or the codec could read.
      result = ERR_SCHEMA_CONVERSION;
    } else if (failed(builder.addStructureField(root, "value", elementBase, element.name, true, true)) ||
               failed(builder.addStructure(element.name, &table))) {
      result = ERR_SCHEMA_CONVERSION;
    } else {
      // Fills the element's table, which the condition above has just added. The selection isn't
      // applied to array elements.
      result = generateFlatbufferElements(element, builder, table, IEC_PARAM_SELECTION_ALL);
    }
  } else if (desc.type == APP_SYMBOL_TYPE_ENUM) {
    // The single field bears the name of the enumeration and has it as its type; the enumeration
    // is defined right after.
    if (failed(builder.addStructureField(root, desc.name, reflection::None, desc.name, false, false))) {
      PLC_NODES_TRACE_ERROR("Failed to generate schema.");
      return ERR_SCHEMA_CONVERSION;
    }
    result = generateFlatbufferEnumElement(desc, builder);
  } else {
    // The one place where the caller's selection takes effect, for instance to describe just the
    // inputs of a function block.
    result = generateFlatbufferElements(desc, builder, root, selection);
  }
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to generate struct element for '%s'", desc.name.c_str());
    return result;
  }
  std::vector<std::string> unknown;
  // A last check over the whole schema: a name still open here would leave a field pointing to a
  // type without a definition. That can happen although every step before returned ERR_OK, for
  // example when no component's type matched the name.
  builder.getUnknownTypes(unknown);
  if (!unknown.empty()) {
    PLC_NODES_TRACE_ERROR("There are unknown types left, can not create '%s'", desc.name.c_str());
    return ERR_SCHEMA_CONVERSION;
  }
  if (failed(builder.finish(schema))) {
    PLC_NODES_TRACE_ERROR("Failed to generate json schema");
    return ERR_SCHEMA_CONVERSION;
  }
  return ERR_OK;
}

}  // namespace plc::cmp::datalayer
