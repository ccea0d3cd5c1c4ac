// JSON Schema of a parsed FlatBuffers schema: one definition per table,
// struct and enum, the root table as the document's reference. The JSON
// shape is the one the text generator writes with the data layer's
// options (enumerations by name, unions as a type field and a value).
#include <limits>
#include <string>

#include <flatbuffers/idl.h>
#include <flatbuffers/util.h>
#include <nlohmann/json.hpp>

namespace flatbuffers {

namespace {

using Json = nlohmann::ordered_json;

std::string definitionName(const Definition& def) {
  std::string name;
  if (def.defined_namespace != nullptr) {
    for (const auto& component : def.defined_namespace->components) {
      name += component + "_";
    }
  }
  return name + def.name;
}

std::string reference(const Definition& def) { return "#/definitions/" + definitionName(def); }

// Joins the doc lines with newlines and drops one leading space from each line that has one, so {"
// Speed", " in rpm"} becomes "Speed\nin rpm". Empty lines before the first text vanish, because
// the separator is added only once there is text.
std::string description(const std::vector<std::string>& doc) {
  std::string text;
  for (const auto& line : doc) {
    if (!text.empty()) {
      text += "\n";
    }
    text += (!line.empty() && line[0] == ' ') ? line.substr(1) : line;
  }
  return text;
}

// The limits keep the signedness of T: int8_t gives -128 to 127, and the maximum of uint64_t is
// stored as an unsigned number instead of wrapping to a negative one.
template <typename T>
Json integer() {
  Json j;
  j["type"] = "integer";
  j["minimum"] = std::numeric_limits<T>::min();
  j["maximum"] = std::numeric_limits<T>::max();
  return j;
}

Json scalarOrType(const Type& type) {
  // Must run before the switch: an enum field has an integer base type and would otherwise be
  // described as a number range, although its values are written by name. Union types are left to
  // their own cases below.
  if (type.enum_def != nullptr && !type.enum_def->is_union && IsInteger(type.base_type)) {
    return Json{{"$ref", reference(*type.enum_def)}};
  }
  switch (type.base_type) {
    case BASE_TYPE_BOOL:
      return Json{{"type", "boolean"}};
    case BASE_TYPE_CHAR:
      return integer<int8_t>();
    case BASE_TYPE_UCHAR:
      return integer<uint8_t>();
    case BASE_TYPE_SHORT:
      return integer<int16_t>();
    case BASE_TYPE_USHORT:
      return integer<uint16_t>();
    case BASE_TYPE_INT:
      return integer<int32_t>();
    case BASE_TYPE_UINT:
      return integer<uint32_t>();
    case BASE_TYPE_LONG:
      return integer<int64_t>();
    case BASE_TYPE_ULONG:
      return integer<uint64_t>();
    case BASE_TYPE_FLOAT:
    case BASE_TYPE_DOUBLE:
      return Json{{"type", "number"}};
    case BASE_TYPE_STRING:
      return Json{{"type", "string"}};
    case BASE_TYPE_STRUCT:
      return type.struct_def ? Json{{"$ref", reference(*type.struct_def)}} : Json::object();
    case BASE_TYPE_UTYPE:
      return type.enum_def ? Json{{"$ref", reference(*type.enum_def)}} : Json::object();
    // Lists the member types a union value may take. Table and struct members become references
    // and string members a plain string type; the NONE member matches neither branch and adds
    // nothing.
    case BASE_TYPE_UNION: {
      Json any = Json::array();
      if (type.enum_def != nullptr) {
        for (const EnumVal* value : type.enum_def->Vals()) {
          if (value->union_type.struct_def != nullptr) {
            any.push_back(Json{{"$ref", reference(*value->union_type.struct_def)}});
          } else if (value->union_type.base_type == BASE_TYPE_STRING) {
            any.push_back(Json{{"type", "string"}});
          }
        }
      }
      return Json{{"anyOf", any}};
    }
    default:
      // An empty schema accepts every value.
      return Json::object();
  }
}

Json fieldType(const Type& type) {
  if (type.base_type == BASE_TYPE_VECTOR || type.base_type == BASE_TYPE_ARRAY) {
    Json j;
    j["type"] = "array";
    // VectorType() carries the enum or struct definition along, so a vector of enums gets a "$ref"
    // as its items. For a fixed array such as [int:3], minItems and maxItems are both 3.
    j["items"] = scalarOrType(type.VectorType());
    if (type.base_type == BASE_TYPE_ARRAY) {
      j["minItems"] = type.fixed_length;
      j["maxItems"] = type.fixed_length;
    }
    return j;
  }
  return scalarOrType(type);
}

}  // namespace

[[gnu::visibility("hidden")]] bool GenerateJsonSchema(const Parser& parser, std::string* json) {
  if (json == nullptr) {
    return false;
  }
  Json doc;
  doc["$schema"] = "https://json-schema.org/draft/2019-09/schema";
  // The ordered JSON type keeps insertion order, so enums come first, then tables and structs,
  // each in the parser's order.
  Json definitions = Json::object();
  for (const EnumDef* enumDef : parser.enums_.vec) {
    Json def;
    if (!enumDef->doc_comment.empty()) {
      def["description"] = description(enumDef->doc_comment);
    }
    def["type"] = "string";
    // A bit_flags value can be written as several names in one string, such as "A B", which a
    // fixed list of names would reject. Such enums stay plain strings.
    if (enumDef->attributes.Lookup("bit_flags") == nullptr) {
      Json names = Json::array();
      for (const EnumVal* value : enumDef->Vals()) {
        names.push_back(value->name);
      }
      def["enum"] = names;
    }
    definitions[definitionName(*enumDef)] = def;
  }
  for (const StructDef* structDef : parser.structs_.vec) {
    Json def;
    if (!structDef->doc_comment.empty()) {
      def["description"] = description(structDef->doc_comment);
    }
    def["type"] = "object";
    Json properties = Json::object();
    Json required = Json::array();
    for (const FieldDef* field : structDef->fields.vec) {
      // Together with additionalProperties being false, leaving the field out means that a
      // document which still carries it does not validate.
      if (field->deprecated) {
        continue;
      }
      Json property = fieldType(field->value.type);
      if (!field->doc_comment.empty()) {
        // For enum and table fields this sits beside "$ref", which draft 2019-09 allows.
        property["description"] = description(field->doc_comment);
      }
      properties[field->name] = property;
      // Struct members are stored inline and cannot be absent, so each one is required even
      // without the attribute.
      if (field->IsRequired() || structDef->fixed) {
        required.push_back(field->name);
      }
    }
    def["properties"] = properties;
    if (!required.empty()) {
      def["required"] = required;
    }
    def["additionalProperties"] = false;
    definitions[definitionName(*structDef)] = def;
  }
  doc["definitions"] = definitions;
  // Without a root type the document holds definitions only and puts no constraint on the
  // instance.
  if (parser.root_struct_def_ != nullptr) {
    doc["$ref"] = reference(*parser.root_struct_def_);
  }
  // The indent step of the options, as the text generator takes it: a
  // negative step writes one line.
  const int indent = parser.opts.indent_step;
  *json = doc.dump(indent >= 0 ? indent : -1);
  return true;
}

// The path is joined without a separator and must bring its own: "out/" and "motor" give
// "out/motor.schema.json". A failed write is reported through the return value of SaveFile.
[[gnu::visibility("hidden")]] bool GenerateJsonSchema(const Parser& parser, const std::string& path, const std::string& file_name) {
  std::string json;
  if (!GenerateJsonSchema(parser, &json)) {
    return false;
  }
  return SaveFile((path + file_name + ".schema.json").c_str(), json, false);
}

}  // namespace flatbuffers
