// A method's FlatBuffers result into the PLC program's output variables.
#include <cstring>
#include <limits>
#include <vector>

#include "comm/datalayer/genericfb/fb_decoder.h"
#include "plc/cmp/datalayer/plc_nodes_fb.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "tarn_flatbuffer.h"

namespace plc::cmp::datalayer {

using comm::datalayer::Variant;
using comm::datalayer::genericfb::FbDecoder;

namespace {

AppSymbolType classOf(const tagPLCVariable* variable) {
  return static_cast<AppSymbolType>(static_cast<uint16_t>(variable->typeClass));
}

// Element width of the classes whose variables hold whole elements; 0 for
// every other class.
uint32_t elementSizeOf(AppSymbolType typeClass) {
  switch (typeClass) {
    case APP_SYMBOL_TYPE_BOOL:
    case APP_SYMBOL_TYPE_BIT:
    case APP_SYMBOL_TYPE_BYTE:
    case APP_SYMBOL_TYPE_SINT:
    case APP_SYMBOL_TYPE_USINT:
      return 1;
    case APP_SYMBOL_TYPE_WORD:
    case APP_SYMBOL_TYPE_INT:
    case APP_SYMBOL_TYPE_UINT:
    case APP_SYMBOL_TYPE_ENUM:
      return 2;
    case APP_SYMBOL_TYPE_DWORD:
    case APP_SYMBOL_TYPE_DINT:
    case APP_SYMBOL_TYPE_UDINT:
    case APP_SYMBOL_TYPE_REAL:
      return 4;
    case APP_SYMBOL_TYPE_LWORD:
    case APP_SYMBOL_TYPE_LINT:
    case APP_SYMBOL_TYPE_ULINT:
    case APP_SYMBOL_TYPE_LREAL:
    case APP_SYMBOL_TYPE_LTIME:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

FbToIecMethodArg::FbToIecMethodArg(const Variant* value) : m_value(value) {
  m_options.output_default_scalars_in_json = true;
  m_options.strict_json = true;
  m_options.indent_step = 0;
  m_parser = std::make_unique<flatbuffers::Parser>(m_options);
}

FbToIecMethodArg::~FbToIecMethodArg() = default;

uint32_t FbToIecMethodArg::setFbSchema(const Variant& schema) {
  if (&schema != &m_schema) m_schema = schema;
  m_decoder = std::make_unique<FbDecoder>(m_schema, *m_value);
  if (static_cast<int32_t>(m_decoder->initDecoder()) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to init flatbuffers decoder.");
    return METHODARG_TYPE_MISMATCH;
  }
  if (verifyMethodSchema(m_schema) != METHODARG_OK) {
    PLC_NODES_TRACE_ERROR("Failed to verify flatbuffers schema.");
    return METHODARG_TYPE_MISMATCH;
  }
  if (!deserializeMethodSchema(m_schema, *m_parser)) {
    PLC_NODES_TRACE_ERROR("Failed to deserialize flatbuffers schema.");
    return METHODARG_TYPE_MISMATCH;
  }
  return METHODARG_OK;
}

uint32_t FbToIecMethodArg::getNumberOfArguments() const {
  const flatbuffers::StructDef* root = m_parser->root_struct_def_;
  return root != nullptr ? static_cast<uint32_t>(root->fields.vec.size()) : 0;
}

uint32_t FbToIecMethodArg::convert(uint16_t* count, tagPLCVariable* list) {
  const flatbuffers::StructDef* root = m_parser->root_struct_def_;
  if (m_decoder == nullptr || root == nullptr || count == nullptr) return METHODARG_STRUCTURE_ERROR;
  m_current = list;
  m_processed = 0;
  reflection::ObjectT* rootDef = nullptr;
  const flatbuffers::Table* table = nullptr;
  if (static_cast<int32_t>(m_decoder->decodeFieldStructureStart("", 0, &rootDef, &table)) < 0 || table == nullptr)
    return METHODARG_STRUCTURE_ERROR;
  for (const flatbuffers::FieldDef* field : root->fields.vec) {
    if (m_processed >= *count) {
      PLC_NODES_TRACE_MESSAGE("Method has more outputarguments then specified by the caller.");
      break;
    }
    if (m_current == nullptr || m_current->address == nullptr) {
      PLC_NODES_TRACE_ERROR("Method argument address is null.");
      return METHODARG_INVALID_REFERENCE;
    }
    const flatbuffers::BaseType base = field->value.type.base_type;
    const bool present = root->fixed || table->GetOptionalFieldOffset(field->value.offset) != 0;
    const bool scalar = base >= flatbuffers::BASE_TYPE_UTYPE && base <= flatbuffers::BASE_TYPE_DOUBLE;
    const bool anyway = (m_options.output_default_scalars_in_json || field->key) && scalar && !field->deprecated;
    if (!present && !anyway) {
      PLC_NODES_TRACE_MESSAGE("Optional Field in flatbuffer is empty.");
    } else if (const uint32_t r = convertBasicField(field->name.c_str(), base, field->value.type.element);
               r != METHODARG_OK) {
      PLC_NODES_TRACE_ERROR("Failed to convert basic field.");
      return r;
    }
    ++m_current;
    ++m_processed;
  }
  PLC_NODES_TRACE_MESSAGE("%s", "");
  if (static_cast<int32_t>(m_decoder->decodeFieldStructureEnd(rootDef)) < 0) return METHODARG_STRUCTURE_ERROR;
  *count = static_cast<uint16_t>(m_processed);
  PLC_NODES_TRACE_MESSAGE("%s", "");
  return METHODARG_OK;
}

uint32_t FbToIecMethodArg::getSizeParameters(const int16_t& typeClass, uint32_t& elementSize, uint32_t& count) {
  elementSize = 0;
  count = 0;
  const uint32_t width = elementSizeOf(static_cast<AppSymbolType>(static_cast<uint16_t>(typeClass)));
  if (width == 0) return METHODARG_OK;
  const uint32_t size = m_current->size;
  if (size % width != 0) {
    PLC_NODES_TRACE_ERROR("Size of Argument isn't valid.");
    return METHODARG_TYPE_MISMATCH;
  }
  elementSize = width;
  count = size / width;
  return METHODARG_OK;
}

uint32_t FbToIecMethodArg::convertBasicField(const char* name, flatbuffers::BaseType base,
                                             flatbuffers::BaseType element) {
  const bool vector = base == flatbuffers::BASE_TYPE_VECTOR;
  const flatbuffers::BaseType compared = vector ? element : base;
  const AppSymbolType typeClass = classOf(m_current);
  if (static_cast<uint8_t>(mapIecSymbolTypeToFbBaseType(typeClass)) != static_cast<uint8_t>(compared)) {
    PLC_NODES_TRACE_ERROR("Field %s: Method argument has a different datatype.", name);
    return METHODARG_TYPE_MISMATCH;
  }
  // Sizes come from the PLC program: above 15 bits no vector or string is
  // built from them. The caller traces the failed field.
  if (m_current->size > METHODARG_MAX_SIZE) return METHODARG_TYPE_MISMATCH;
  uint32_t elementSize = 0;
  uint32_t count = 0;
  if (const uint32_t r = getSizeParameters(m_current->typeClass, elementSize, count); r != METHODARG_OK) {
    PLC_NODES_TRACE_ERROR("Field %s: Wrong variable size for an argument.", name);
    return r;
  }
  const uint8_t v = vector ? 1 : 0;
  switch (compared) {
    case flatbuffers::BASE_TYPE_BOOL:
    case flatbuffers::BASE_TYPE_CHAR:
      return convertBasicField<signed char>(name, v, count);
    case flatbuffers::BASE_TYPE_UCHAR:
      return convertBasicField<unsigned char>(name, v, count);
    case flatbuffers::BASE_TYPE_SHORT:
      return convertBasicField<short>(name, v, count);
    case flatbuffers::BASE_TYPE_USHORT:
      return convertBasicField<unsigned short>(name, v, count);
    case flatbuffers::BASE_TYPE_INT:
      if (typeClass == APP_SYMBOL_TYPE_ENUM) return convertEnumField<int>(name, v, count);
      return convertBasicField<int>(name, v, count);
    case flatbuffers::BASE_TYPE_UINT:
      return convertBasicField<unsigned int>(name, v, count);
    case flatbuffers::BASE_TYPE_LONG:
      return convertBasicField<long>(name, v, count);
    case flatbuffers::BASE_TYPE_ULONG:
      return convertBasicField<unsigned long>(name, v, count);
    case flatbuffers::BASE_TYPE_FLOAT:
      return convertBasicField<float>(name, v, count);
    case flatbuffers::BASE_TYPE_DOUBLE:
      return convertBasicField<double>(name, v, count);
    case flatbuffers::BASE_TYPE_STRING:
      return convertStringField(name, v);
    default:
      PLC_NODES_TRACE_ERROR("Field %s: Not supported flatbuffers base type: %d.", name, static_cast<int>(compared));
      return METHODARG_UNSUPPORTED_TYPE;
  }
}

template <typename T>
uint32_t FbToIecMethodArg::convertBasicField(const char* name, uint8_t vector, uint32_t count) {
  PLC_NODES_TRACE_MESSAGE("%s", "");
  const size_t size = m_current->size;
  if (vector == 0) {
    T value{};
    if (static_cast<int32_t>(m_decoder->decodeField(name, value)) < 0) {
      PLC_NODES_TRACE_ERROR("Field %s: Failed to decode field value.", name);
      return METHODARG_INVALID_REFERENCE;
    }
    // A variable wider than the field would be filled from beyond it.
    if (size > sizeof(T)) return METHODARG_TYPE_MISMATCH;
    PLC_NODES_TRACE_MESSAGE("Memcpy to address %p", m_current->address);
    std::memcpy(m_current->address, &value, size);
    return METHODARG_OK;
  }
  std::vector<T> values;
  if (static_cast<int32_t>(m_decoder->decodeField(name, values)) < 0) {
    PLC_NODES_TRACE_ERROR("Field %s: Failed to decode field value.", name);
    return METHODARG_INVALID_REFERENCE;
  }
  // A class without element width counts 0 elements: only a variable of
  // size 0 can take an empty vector without reading from nothing.
  if (values.size() != count || values.size() * sizeof(T) < size) {
    PLC_NODES_TRACE_ERROR(
        "Field %s: The number of fields in an outputargument does not match the number of arguments in plc "
        "variable.",
        name);
    return METHODARG_TYPE_MISMATCH;
  }
  PLC_NODES_TRACE_MESSAGE("Memcpy to address %p", m_current->address);
  if (size > 0) std::memcpy(m_current->address, values.data(), size);
  return METHODARG_OK;
}

// An IEC enumeration holds 16 bits; the FlatBuffers field 32: each value is
// narrowed on its own, one that does not fit refused.
template <typename T>
uint32_t FbToIecMethodArg::convertEnumField(const char* name, uint8_t vector, uint32_t count) {
  PLC_NODES_TRACE_MESSAGE("%s", "");
  std::vector<T> values;
  comm::datalayer::DlResult decoded = comm::datalayer::DL_OK;
  if (vector == 0) {
    values.resize(1);
    decoded = m_decoder->decodeField(name, values[0]);
  } else {
    decoded = m_decoder->decodeField(name, values);
  }
  if (static_cast<int32_t>(decoded) < 0) {
    PLC_NODES_TRACE_ERROR("Field %s: Failed to decode field value.", name);
    return METHODARG_INVALID_REFERENCE;
  }
  // An enumeration over a 32-bit integer takes the value whole; a variable
  // of no bytes takes nothing.
  if (vector == 0 && (m_current->size == sizeof(T) || m_current->size == 0)) {
    PLC_NODES_TRACE_MESSAGE("Memcpy to address %p", m_current->address);
    std::memcpy(m_current->address, values.data(), m_current->size);
    return METHODARG_OK;
  }
  // A single value into a variable of more than one: the caller traces the
  // failed field.
  if (vector == 0 && count != 1) return METHODARG_TYPE_MISMATCH;
  if (vector != 0 && values.size() != count) {
    PLC_NODES_TRACE_ERROR(
        "Field %s: The number of fields in an outputargument does not match the number of arguments in plc "
        "variable.",
        name);
    return METHODARG_TYPE_MISMATCH;
  }
  std::vector<int16_t> narrowed(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] > std::numeric_limits<int16_t>::max() || values[i] < std::numeric_limits<int16_t>::min())
      return METHODARG_TYPE_MISMATCH;
    narrowed[i] = static_cast<int16_t>(values[i]);
  }
  PLC_NODES_TRACE_MESSAGE("Memcpy to address %p", m_current->address);
  if (!narrowed.empty()) std::memcpy(m_current->address, narrowed.data(), narrowed.size() * sizeof(int16_t));
  return METHODARG_OK;
}

uint32_t FbToIecMethodArg::convertStringField(const char* name, uint8_t vector) {
  if (vector != 0) return METHODARG_UNSUPPORTED_TYPE;
  std::string text;
  if (static_cast<int32_t>(m_decoder->decodeField(name, text)) < 0) {
    PLC_NODES_TRACE_ERROR("Field %s: Failed to decode field value.", name);
    return METHODARG_INVALID_REFERENCE;
  }
  return copyUtf8StringToOutput(text, m_current);
}

}  // namespace plc::cmp::datalayer
