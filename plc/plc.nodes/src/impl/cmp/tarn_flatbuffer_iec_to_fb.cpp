// The PLC program's input variables into one FlatBuffers value of a
// method's input type.
#include <cstring>
#include <vector>

#include "bounded_text.h"
#include "comm/datalayer/genericfb/fb_encoder.h"
#include "plc/cmp/datalayer/plc_nodes_fb.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "tarn_flatbuffer.h"

namespace plc::cmp::datalayer {

using comm::datalayer::Variant;
using comm::datalayer::genericfb::FbEncoder;

namespace {

// One variable into one field of element type T; the conversion family
// shares it.
template <typename T>
uint32_t encodeVariable(FbEncoder& encoder, const tagPLCVariable& variable, const char* name, uint8_t vector) {
  // The caller has already matched the variable's type class to the field, so only its size is
  // checked here. T is the field's element type, not necessarily the variable's own width.
  const auto* bytes = static_cast<const uint8_t*>(variable.address);
  const size_t size = variable.size;
  // An IEC enumeration holds 16 bits, widened here to the field's 32; a
  // single one over a 32-bit integer is taken whole.
  const bool enumeration =
      static_cast<AppSymbolType>(static_cast<uint16_t>(variable.typeClass)) == APP_SYMBOL_TYPE_ENUM &&
      (vector != 0 || size < sizeof(T));
  // For a four-byte T, an enumeration array of 6 bytes has a width of 2 and gives 3 elements; with
  // sizeof(T) it would give one wrong one. A single enumeration of 4 bytes fails the size test
  // above and is read as a plain T.
  const size_t width = enumeration ? sizeof(int16_t) : sizeof(T);
  auto load = [&](size_t index) {
    if (enumeration) {
      int16_t e = 0;
      // Read as signed, so the stored bits 0xFFFE become -2 and stay -2 in a signed 32-bit field.
      std::memcpy(&e, bytes + index * width, sizeof e);
      return static_cast<T>(e);
    }
    T value{};
    // Copied bytewise because the variable's address need not be aligned for T.
    std::memcpy(&value, bytes + index * width, sizeof value);
    return value;
  };
  comm::datalayer::DlResult result = comm::datalayer::DL_OK;
  if (vector == 0) {
    // A variable narrower than the field: the read would leave it. The
    // caller traces the failed field.
    if (size < width) return METHODARG_TYPE_MISMATCH;
    result = encoder.encodeField(name, load(0));
  } else {
    // The division drops a trailing partial element: 10 bytes of a four-byte T give 2 values. A
    // variable smaller than one element gives an empty vector, which is encoded and not refused as
    // it is for a single value.
    std::vector<T> values(size / width);
    for (size_t i = 0; i < values.size(); ++i) values[i] = load(i);
    result = encoder.encodeField(name, values);
  }
  // Only a result with the sign bit set counts as a failure; any other code passes as success.
  if (static_cast<int32_t>(result) < 0) {
    PLC_NODES_TRACE_ERROR("Field %s: Failed to encode field value.", name);
    return METHODARG_INVALID_REFERENCE;
  }
  return METHODARG_OK;
}

}  // namespace

// The list is kept by pointer and not copied, so the caller's variables must outlive convert. The
// options are filled in before the parser is made, because the parser takes its own copy of them
// at construction.
IecMethodArgToFb::IecMethodArgToFb(uint16_t count, tagPLCVariable* list) : m_list(list), m_count(count) {
  m_options.output_default_scalars_in_json = true;
  m_options.strict_json = true;
  m_options.indent_step = 0;
  m_parser = std::make_unique<flatbuffers::Parser>(m_options);
}

IecMethodArgToFb::~IecMethodArgToFb() = default;

// Has to succeed before convert, which needs both the encoder made here and the root table that
// deserializeMethodSchema puts into the parser.
uint32_t IecMethodArgToFb::setFbSchema(const Variant& schema) {
  // A caller may pass m_schema itself, in which case there is nothing to copy. The encoder is
  // built on the member either way, not on the caller's variant.
  if (&schema != &m_schema) m_schema = schema;
  m_encoder = std::make_unique<FbEncoder>(m_schema);
  if (static_cast<int32_t>(m_encoder->initEncoder()) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to init flatbuffer encoder.");
    return METHODARG_TYPE_MISMATCH;
  }
  if (verifyMethodSchema(m_schema) != METHODARG_OK) {
    PLC_NODES_TRACE_ERROR("Failed to verify flatbuffer schema.");
    return METHODARG_TYPE_MISMATCH;
  }
  if (!deserializeMethodSchema(m_schema, *m_parser)) {
    PLC_NODES_TRACE_ERROR("Failed to deserialize flatbuffer schema.");
    return METHODARG_TYPE_MISMATCH;
  }
  return METHODARG_OK;
}

// Variables and fields are paired by position alone; no name is compared. The list must therefore
// follow the order of the root table's fields.
uint32_t IecMethodArgToFb::convert(Variant& output) {
  const flatbuffers::StructDef* root = m_parser->root_struct_def_;
  reflection::ObjectT* rootDef = nullptr;
  // The order of the tests matters: the encoder is called only after it and the root table are
  // known to exist. rootDef is filled here and handed back when the structure is closed.
  if (m_encoder == nullptr || root == nullptr || m_encoder->encodeFieldStructureStart("", &rootDef) != 0) {
    PLC_NODES_TRACE_ERROR("Failed to encode flatbuffer method argument.");
    return METHODARG_CONVERSION_FAILED;
  }
  // The count must match exactly, which also keeps the cursor inside the list in the loop below.
  // With three fields, two variables are too few and four too many. With no fields and no
  // variables the list is not read at all.
  const size_t n = root->fields.vec.size();
  if (m_count > n) {
    PLC_NODES_TRACE_ERROR("To many method arguments are passed.");
    return METHODARG_TOO_MANY_ARGUMENTS;
  }
  if (m_count < n) {
    PLC_NODES_TRACE_ERROR("Method arguments missing.");
    return METHODARG_MISSING_ARGUMENTS;
  }
  // m_current is the cursor that convertBasicField and convertString read instead of taking the
  // variable as a parameter, so it has to advance in step with the fields.
  m_current = m_list;
  for (const flatbuffers::FieldDef* field : root->fields.vec) {
    // Has to come first, since encodeVariable copies from the address without testing it.
    if (m_current->address == nullptr) {
      PLC_NODES_TRACE_ERROR("Field %s: Method argument address is null.", field->name.c_str());
      return METHODARG_INVALID_REFERENCE;
    }
    // Both types are passed because a vector field has only BASE_TYPE_VECTOR as its base type;
    // what it holds is in element.
    if (const uint32_t r =
            convertBasicField(field->name.c_str(), field->value.type.base_type, field->value.type.element);
        r != METHODARG_OK) {
      PLC_NODES_TRACE_ERROR("Failed to interpret method argument.");
      return r;
    }
    ++m_current;
  }
  if (static_cast<int32_t>(m_encoder->encodeFieldStructureEnd(rootDef)) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to finish flatbuffer encoder.");
    return METHODARG_CONVERSION_FAILED;
  }
  // The output keeps its former value unless the buffer is finished.
  Variant encoded;
  if (static_cast<int32_t>(m_encoder->finishEncode(encoded)) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to finish flatbuffer encoder.");
    return METHODARG_CONVERSION_FAILED;
  }
  output = std::move(encoded);
  return METHODARG_OK;
}

uint32_t IecMethodArgToFb::convertBasicField(const char* name, flatbuffers::BaseType base,
                                             flatbuffers::BaseType element) {
  // For a vector of int, base is VECTOR and element is INT, so INT is compared and the vector flag
  // travels separately to the encoder call.
  const bool vector = base == flatbuffers::BASE_TYPE_VECTOR;
  const flatbuffers::BaseType compared = vector ? element : base;
  const auto typeClass = static_cast<AppSymbolType>(static_cast<uint16_t>(m_current->typeClass));
  // The mapped type must be equal, and nothing is widened on the way: a variable that maps to
  // SHORT is refused for an INT field even though its value would fit.
  if (static_cast<uint8_t>(mapIecSymbolTypeToFbBaseType(typeClass)) != static_cast<uint8_t>(compared)) {
    PLC_NODES_TRACE_ERROR("Field %s: Method argument has a different datatype.", name);
    return METHODARG_TYPE_MISMATCH;
  }
  const uint8_t v = vector ? 1 : 0;
  // Each case fixes the C++ type whose size and encodeField overload are used. Booleans go through
  // int8_t, so a vector of them keeps one byte per element instead of the packed form of
  // std::vector<bool>.
  switch (compared) {
    case flatbuffers::BASE_TYPE_BOOL:
    case flatbuffers::BASE_TYPE_CHAR:
      return encodeVariable<int8_t>(*m_encoder, *m_current, name, v);
    case flatbuffers::BASE_TYPE_UCHAR:
      return encodeVariable<uint8_t>(*m_encoder, *m_current, name, v);
    case flatbuffers::BASE_TYPE_SHORT:
      return encodeVariable<int16_t>(*m_encoder, *m_current, name, v);
    case flatbuffers::BASE_TYPE_USHORT:
      return convertBasicField<unsigned short>(name, v);
    case flatbuffers::BASE_TYPE_INT:
      return convertBasicField<int>(name, v);
    case flatbuffers::BASE_TYPE_UINT:
      return encodeVariable<uint32_t>(*m_encoder, *m_current, name, v);
    case flatbuffers::BASE_TYPE_LONG:
      return encodeVariable<int64_t>(*m_encoder, *m_current, name, v);
    case flatbuffers::BASE_TYPE_ULONG:
      return encodeVariable<uint64_t>(*m_encoder, *m_current, name, v);
    case flatbuffers::BASE_TYPE_FLOAT:
      return encodeVariable<float>(*m_encoder, *m_current, name, v);
    case flatbuffers::BASE_TYPE_DOUBLE:
      return encodeVariable<double>(*m_encoder, *m_current, name, v);
    case flatbuffers::BASE_TYPE_STRING:
      return convertString(name, v);
    default:
      PLC_NODES_TRACE_ERROR("Field %s: Not supported flatbuffers base type: %d.", name, static_cast<int>(compared));
      return METHODARG_UNSUPPORTED_TYPE;
  }
}

template <typename T>
uint32_t IecMethodArgToFb::convertBasicField(const char* name, uint8_t vector) {
  return encodeVariable<T>(*m_encoder, *m_current, name, vector);
}
// The template's body lives in this source, so these lines emit the two forms as linkable symbols.
// A call from another source with any other T would fail to link.
template uint32_t IecMethodArgToFb::convertBasicField<unsigned short>(const char*, uint8_t);
template uint32_t IecMethodArgToFb::convertBasicField<int>(const char*, uint8_t);

// Only single strings are handled. The field's type says string for both kinds, so the variable's
// type class decides which conversion reads it.
uint32_t IecMethodArgToFb::convertString(const char* name, uint8_t vector) {
  if (vector != 0) return METHODARG_UNSUPPORTED_TYPE;
  auto* handler = PlcSymbolHandler::instance();
  const size_t size = m_current->size;
  std::string text;
  switch (static_cast<AppSymbolType>(static_cast<uint16_t>(m_current->typeClass))) {
    // The bounded copy is a temporary that lives until the end of the whole call expression, so
    // its c_str() stays valid while the handler reads it.
    case APP_SYMBOL_TYPE_STRING:
      // Read no further than the variable, terminator or not.
      if (handler->convertIecStringToUtf8String(boundedIecString(m_current->address, size).c_str(), text) != 0)
        return METHODARG_CONVERSION_FAILED;
      break;
    case APP_SYMBOL_TYPE_WSTRING:
      // Whole code units only, the variable's last odd byte is none.
      if (handler->convertIecWstringToUtf8String(boundedIecWstring(m_current->address, size).data(), text) != 0)
        return METHODARG_CONVERSION_FAILED;
      break;
    default:
      return METHODARG_UNSUPPORTED_TYPE;
  }
  if (static_cast<int32_t>(m_encoder->encodeField(name, text)) < 0) {
    PLC_NODES_TRACE_ERROR("Field %s: Failed to encode field value.", name);
    return METHODARG_INVALID_REFERENCE;
  }
  return METHODARG_OK;
}

}  // namespace plc::cmp::datalayer
