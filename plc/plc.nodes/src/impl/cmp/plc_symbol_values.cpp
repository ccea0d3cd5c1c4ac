// IEC value codec (memory image <-> FlatBuffers value, by the type's
// registered schema) and the symbol read, write, call and event read.
//
// The runtime hands out offsets, sizes and ranges: each is checked against
// the image it points into before a byte moves.
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "bounded_text.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"
#include "plc/cmp/datalayer/plc_nodes.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/system/plc_status.h"
#include "plc_nodes_imports.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::genericfb::FbDecoder;
using comm::datalayer::genericfb::FbEncoder;
using plc::system::rtsResultToString;

namespace {

bool failed(DlResult result) { return static_cast<int32_t>(static_cast<uint32_t>(result)) < 0; }

std::string fieldNameOf(const std::string& name) {
  std::string out = name;
  if (const size_t at = out.find('/'); at != std::string::npos) out[at] = '_';
  return out;
}

// offset + size lies within an image of `length` bytes, without overflow.
bool inside(uint64_t offset, uint64_t size, uint64_t length) { return offset <= length && size <= length - offset; }

uint32_t sizeMismatch() { return ERR_SYMACC_SIZE_MISMATCH; }

uint32_t encodeFailed() {
  PLC_NODES_TRACE_ERROR("Failed to encode field of flatbuffer");
  return ERR_TYPE_MISMATCH;
}

uint32_t decodeFailed() {
  PLC_NODES_TRACE_ERROR("Failed to decode field of flatbuffer");
  return ERR_TYPE_MISMATCH;
}

uint32_t notSupported() {
  PLC_NODES_TRACE_ERROR("type is not supported");
  return ERR_NOT_SUPPORTED;
}

uint32_t noTypeDesc() {
  PLC_NODES_TRACE_ERROR("Failed to get type description");
  return ERR_SYMACC_NO_TYPE_DESC;
}

// Calls f with a value of the C++ type that carries the type class, or
// answers false for classes without a scalar carrier.
template <typename F>
bool withScalarType(AppSymbolType cls, F&& f) {
  switch (cls) {
    case APP_SYMBOL_TYPE_BYTE:
    case APP_SYMBOL_TYPE_USINT: f(uint8_t{}); return true;
    case APP_SYMBOL_TYPE_WORD:
    case APP_SYMBOL_TYPE_UINT: f(uint16_t{}); return true;
    case APP_SYMBOL_TYPE_DWORD:
    case APP_SYMBOL_TYPE_UDINT:
    case APP_SYMBOL_TYPE_TIME:
    case APP_SYMBOL_TYPE_DATE:
    case APP_SYMBOL_TYPE_DATEANDTIME:
    case APP_SYMBOL_TYPE_TIMEOFDAY: f(uint32_t{}); return true;
    case APP_SYMBOL_TYPE_LWORD:
    case APP_SYMBOL_TYPE_ULINT:
    case APP_SYMBOL_TYPE_LTIME:
    case APP_SYMBOL_TYPE_LDATE:
    case APP_SYMBOL_TYPE_LDATEANDTIME:
    case APP_SYMBOL_TYPE_LTIMEOFDAY: f(uint64_t{}); return true;
    case APP_SYMBOL_TYPE_SINT: f(int8_t{}); return true;
    case APP_SYMBOL_TYPE_INT: f(int16_t{}); return true;
    case APP_SYMBOL_TYPE_DINT: f(int32_t{}); return true;
    case APP_SYMBOL_TYPE_LINT: f(int64_t{}); return true;
    case APP_SYMBOL_TYPE_REAL: f(float{}); return true;
    case APP_SYMBOL_TYPE_LREAL: f(double{}); return true;
    default: return false;
  }
}

// The integer classes that may carry an enumeration.
template <typename F>
bool withEnumCarrier(AppSymbolType cls, F&& f) {
  switch (cls) {
    case APP_SYMBOL_TYPE_BYTE:
    case APP_SYMBOL_TYPE_USINT: f(uint8_t{}); return true;
    case APP_SYMBOL_TYPE_WORD:
    case APP_SYMBOL_TYPE_UINT: f(uint16_t{}); return true;
    case APP_SYMBOL_TYPE_DWORD:
    case APP_SYMBOL_TYPE_UDINT: f(uint32_t{}); return true;
    case APP_SYMBOL_TYPE_LWORD:
    case APP_SYMBOL_TYPE_ULINT: f(uint64_t{}); return true;
    case APP_SYMBOL_TYPE_SINT: f(int8_t{}); return true;
    case APP_SYMBOL_TYPE_INT: f(int16_t{}); return true;
    case APP_SYMBOL_TYPE_DINT: f(int32_t{}); return true;
    case APP_SYMBOL_TYPE_LINT: f(int64_t{}); return true;
    default: return false;
  }
}

bool encodes(IecSymbolCategory c) { return c == 1 || c == 3 || c == 4; }
bool decodes(IecSymbolCategory c) { return c == 1 || c == 2 || c == 4; }

}  // namespace

// ------------------------------------------------------------ enumerations

uint32_t PlcSymbolHandler::encodeEnum(FbEncoder& encoder, AppSymbolType baseType, const std::string& fieldName,
                                      const uint8_t* valueImage, uint64_t length) const {
  const std::string name = fieldNameOf(fieldName);
  uint32_t result = ERR_OK;
  const bool carried = withEnumCarrier(baseType, [&](auto zero) {
    using T = decltype(zero);
    if (length > sizeof(T)) {
      result = ERR_SYMACC_SIZE_MISMATCH;
      return;
    }
    T value{};
    std::memcpy(&value, valueImage, length);
    const DlResult r = encoder.encodeField(name.c_str(), value);
    if (failed(r)) {
      PLC_NODES_TRACE_ERROR("Failed to encode flatbuffer for '%s' ('%d').", name.c_str(),
                            static_cast<int>(static_cast<uint32_t>(r)));
      result = ERR_FAILED;
    }
  });
  return carried ? result : static_cast<uint32_t>(comm::datalayer::DL_TYPE_MISMATCH);
}

uint32_t PlcSymbolHandler::decodeEnum(FbDecoder& decoder, AppSymbolType baseType, const std::string& fieldName,
                                      uint8_t* valueImage, uint64_t length) const {
  const std::string name = fieldNameOf(fieldName);
  uint32_t result = ERR_OK;
  const bool carried = withEnumCarrier(baseType, [&](auto zero) {
    using T = decltype(zero);
    if (length > sizeof(T)) {
      result = ERR_SYMACC_SIZE_MISMATCH;
      return;
    }
    T value{};
    if (failed(decoder.decodeField(name.c_str(), value))) {
      result = static_cast<uint32_t>(comm::datalayer::DL_TYPE_MISMATCH);
      return;
    }
    std::memcpy(valueImage, &value, length);
  });
  return carried ? result : static_cast<uint32_t>(comm::datalayer::DL_TYPE_MISMATCH);
}

// ------------------------------------------------------------- structures

uint32_t PlcSymbolHandler::encodeStruct(const IecTypeDesc& typeDesc, FbEncoder& encoder, const uint8_t* buffer,
                                        uint64_t length, uint32_t depth) const {
  for (const IecStructComponent& component : typeDesc.components) {
    if (!encodes(component.category)) continue;
    IecTypeDesc ctype;
    if (getIecTypeDesc(component.typeId, ctype, false) != ERR_OK) return noTypeDesc();
    if (uint32_t r = getOutputParameter(component, encoder, buffer, length, ctype, depth); r != ERR_OK) return r;
  }
  return ERR_OK;
}

uint32_t PlcSymbolHandler::decodeStruct(const IecTypeDesc& typeDesc, FbDecoder& decoder,
                                        const flatbuffers::Table* table, uint8_t* buffer, uint64_t length,
                                        uint32_t depth) const {
  for (const IecStructComponent& component : typeDesc.components) {
    if (!decodes(component.category)) continue;
    IecTypeDesc ctype;
    if (getIecTypeDesc(component.typeId, ctype, false) != ERR_OK) return noTypeDesc();
    if (uint32_t r = getInputParameter(component, decoder, table, buffer, length, ctype, depth); r != ERR_OK)
      return r;
  }
  return ERR_OK;
}

uint32_t PlcSymbolHandler::getOutputParameter(const IecStructComponent& component, FbEncoder& encoder,
                                              const uint8_t* buffer, uint64_t length,
                                              const IecTypeDesc& componentTypeDesc, uint32_t depth) const {
  if (!inside(component.offset, component.size, length)) return sizeMismatch();
  const uint8_t* at = buffer + component.offset;
  const std::string name = fieldNameOf(component.name);
  const AppSymbolType cls = componentTypeDesc.type;
  switch (cls) {
    case APP_SYMBOL_TYPE_BOOL:
    case APP_SYMBOL_TYPE_BIT: {
      if (component.size < 1) return sizeMismatch();
      const bool value = at[0] != 0;
      return failed(encoder.encodeField(name.c_str(), value)) ? encodeFailed() : ERR_OK;
    }
    case APP_SYMBOL_TYPE_STRING:
    case APP_SYMBOL_TYPE_WSTRING: {
      std::string text;
      const uint32_t r =
          cls == APP_SYMBOL_TYPE_STRING
              ? convertIecStringToUtf8String(boundedIecString(at, component.size).c_str(), text)
              : (component.size % 2 != 0
                     ? ERR_SYMACC_SIZE_MISMATCH
                     : convertIecWstringToUtf8String(boundedIecWstring(at, component.size).data(), text));
      if (r != ERR_OK) return encodeFailed();
      return failed(encoder.encodeField(name.c_str(), text)) ? encodeFailed() : ERR_OK;
    }
    case APP_SYMBOL_TYPE_ENUM:
      if (componentTypeDesc.size > component.size) return sizeMismatch();
      return encodeEnum(encoder, componentTypeDesc.enumBaseType, component.name, at, componentTypeDesc.size);
    case APP_SYMBOL_TYPE_ARRAY:
      return getOutputParameterArray(component, componentTypeDesc, encoder, buffer, depth);
    case APP_SYMBOL_TYPE_USERDEF: {
      if (depth + 1 >= MAX_USERDEF_DEPTH) return notSupported();
      reflection::ObjectT* def = nullptr;
      if (failed(encoder.encodeFieldStructureStart(name.c_str(), &def))) return encodeFailed();
      IecTypeDesc detailed;
      if (getIecTypeDesc(component.typeId, detailed, true) != ERR_OK) return noTypeDesc();
      if (uint32_t r = encodeStruct(detailed, encoder, at, component.size, depth + 1); r != ERR_OK) return r;
      return failed(encoder.encodeFieldStructureEnd(def)) ? encodeFailed() : ERR_OK;
    }
    default: {
      uint32_t result = ERR_OK;
      const bool scalar = withScalarType(cls, [&](auto zero) {
        using T = decltype(zero);
        if (component.size != sizeof(T)) {
          result = sizeMismatch();
          return;
        }
        T value{};
        std::memcpy(&value, at, sizeof(T));
        if (failed(encoder.encodeField(name.c_str(), value))) result = encodeFailed();
      });
      return scalar ? result : notSupported();
    }
  }
}

uint32_t PlcSymbolHandler::getInputParameter(const IecStructComponent& component, FbDecoder& decoder,
                                             const flatbuffers::Table* table, uint8_t* buffer, uint64_t length,
                                             const IecTypeDesc& componentTypeDesc, uint32_t depth) const {
  if (!inside(component.offset, component.size, length)) return sizeMismatch();
  uint8_t* at = buffer + component.offset;
  const std::string name = fieldNameOf(component.name);
  const AppSymbolType cls = componentTypeDesc.type;
  switch (cls) {
    case APP_SYMBOL_TYPE_BOOL:
    case APP_SYMBOL_TYPE_BIT: {
      if (component.size < 1) return sizeMismatch();
      bool value = false;
      if (failed(decoder.decodeField(name.c_str(), value))) {
        if (cls == APP_SYMBOL_TYPE_BIT) at[0] = 0;
        return decodeFailed();
      }
      at[0] = value ? 1 : 0;
      return ERR_OK;
    }
    case APP_SYMBOL_TYPE_STRING: {
      if (component.size < 1) return sizeMismatch();
      std::string text;
      std::string iec;
      // An absent string is no value for the component.
      if (decoder.decodeField(name.c_str(), text) != comm::datalayer::DL_OK ||
          convertUtf8StringToIecString(text.c_str(), iec) != ERR_OK)
        return decodeFailed();
      std::memset(at, 0, component.size);
      std::memcpy(at, iec.data(), std::min<uint64_t>(iec.size(), component.size - 1));
      return ERR_OK;
    }
    case APP_SYMBOL_TYPE_WSTRING: {
      if (component.size < 2 || component.size % 2 != 0) return sizeMismatch();
      std::string text;
      std::u16string wide;
      if (decoder.decodeField(name.c_str(), text) != comm::datalayer::DL_OK ||
          convertUtf8StringToIecWstring(text.c_str(), wide) != ERR_OK)
        return decodeFailed();
      std::memset(at, 0, component.size);
      std::memcpy(at, wide.data(), std::min<uint64_t>(2 * wide.size(), component.size - 2));
      return ERR_OK;
    }
    case APP_SYMBOL_TYPE_ENUM:
      if (componentTypeDesc.size > component.size) return sizeMismatch();
      return decodeEnum(decoder, componentTypeDesc.enumBaseType, component.name, at, componentTypeDesc.size);
    case APP_SYMBOL_TYPE_ARRAY:
      return getInputParameterArray(component, componentTypeDesc, decoder, table, buffer, depth);
    case APP_SYMBOL_TYPE_USERDEF: {
      if (depth + 1 >= MAX_USERDEF_DEPTH) return notSupported();
      reflection::ObjectT* def = nullptr;
      const flatbuffers::Table* entered = nullptr;
      // An absent sub-table is entered all the same: its reads fail, a
      // structure with nothing to decode succeeds.
      if (failed(decoder.decodeFieldStructureStart(name.c_str(), 0, &def, &entered))) return decodeFailed();
      IecTypeDesc detailed;
      if (getIecTypeDesc(component.typeId, detailed, true) != ERR_OK) return noTypeDesc();
      if (decodeStruct(detailed, decoder, entered, at, component.size, depth + 1) != ERR_OK) {
        PLC_NODES_TRACE_ERROR("Failed to get type description");
        return ERR_SYMACC_ENCODE_FAILED;
      }
      return failed(decoder.decodeFieldStructureEnd(def)) ? decodeFailed() : ERR_OK;
    }
    default: {
      uint32_t result = ERR_OK;
      const bool scalar = withScalarType(cls, [&](auto zero) {
        using T = decltype(zero);
        if (component.size != sizeof(T)) {
          result = sizeMismatch();
          return;
        }
        T value{};
        if (failed(decoder.decodeField(name.c_str(), value))) {
          result = decodeFailed();
          return;
        }
        std::memcpy(at, &value, sizeof(T));
      });
      return scalar ? result : notSupported();
    }
  }
}

// ----------------------------------------------------------------- arrays

uint32_t PlcSymbolHandler::getOutputParameterArray(const IecStructComponent& component,
                                                   const IecTypeDesc& arrayTypeDesc, FbEncoder& encoder,
                                                   const uint8_t* buffer, uint32_t depth) const {
  if (arrayTypeDesc.dimensionCount != 1 || arrayTypeDesc.ranges.size() != 1) return notSupported();
  IecTypeDesc element;
  if (getIecTypeDesc(arrayTypeDesc.elementTypeId, element, false) != ERR_OK) return noTypeDesc();
  const uint8_t* at = buffer + component.offset;
  const char* name = component.name.c_str();
  switch (element.type) {
    case APP_SYMBOL_TYPE_BOOL: {
      std::vector<bool> values(component.size);
      for (uint64_t i = 0; i < component.size; ++i) values[i] = at[i] != 0;
      return failed(encoder.encodeField(name, values)) ? encodeFailed() : ERR_OK;
    }
    case APP_SYMBOL_TYPE_STRING:
    case APP_SYMBOL_TYPE_WSTRING:
      return getOutputParameterArrayString(component, arrayTypeDesc, element, encoder, buffer);
    case APP_SYMBOL_TYPE_ENUM:
    case APP_SYMBOL_TYPE_USERDEF:
      return encodeArrayOfStruct(arrayTypeDesc, encoder, at, component.size, component.name, depth);
    case APP_SYMBOL_TYPE_BIT:
      return notSupported();
    default: {
      uint32_t result = ERR_OK;
      const bool scalar = withScalarType(element.type, [&](auto zero) {
        using T = decltype(zero);
        std::vector<T> values(component.size / sizeof(T));
        if (!values.empty()) std::memcpy(values.data(), at, values.size() * sizeof(T));
        if (failed(encoder.encodeField(name, values))) result = encodeFailed();
      });
      return scalar ? result : notSupported();
    }
  }
}

uint32_t PlcSymbolHandler::getInputParameterArray(const IecStructComponent& component,
                                                  const IecTypeDesc& arrayTypeDesc, FbDecoder& decoder,
                                                  const flatbuffers::Table* table, uint8_t* buffer,
                                                  uint32_t depth) const {
  if (arrayTypeDesc.dimensionCount != 1 || arrayTypeDesc.ranges.size() != 1) return notSupported();
  IecTypeDesc element;
  if (getIecTypeDesc(arrayTypeDesc.elementTypeId, element, false) != ERR_OK) return noTypeDesc();
  uint8_t* at = buffer + component.offset;
  const char* name = component.name.c_str();
  switch (element.type) {
    case APP_SYMBOL_TYPE_BOOL: {
      std::vector<bool> values;
      if (failed(decoder.decodeField(name, values))) return decodeFailed();
      // Bytes behind the vector's end are never read.
      if (values.size() < component.size) return ERR_SYMACC_SIZE_MISMATCH;
      for (uint64_t i = 0; i < component.size; ++i) at[i] = values[i] ? 1 : 0;
      return ERR_OK;
    }
    case APP_SYMBOL_TYPE_STRING:
    case APP_SYMBOL_TYPE_WSTRING:
      return getInputParameterArrayString(component, arrayTypeDesc, element, decoder, buffer);
    case APP_SYMBOL_TYPE_ENUM:
    case APP_SYMBOL_TYPE_USERDEF:
      return decodeArrayOfStruct(arrayTypeDesc, decoder, table, at, component.size, component.name, depth);
    case APP_SYMBOL_TYPE_BIT:
      return notSupported();
    default: {
      uint32_t result = ERR_OK;
      const bool scalar = withScalarType(element.type, [&](auto zero) {
        using T = decltype(zero);
        std::vector<T> values;
        if (failed(decoder.decodeField(name, values))) {
          result = decodeFailed();
          return;
        }
        const uint64_t count = component.size / sizeof(T);
        if (values.size() < count) {
          result = ERR_SYMACC_SIZE_MISMATCH;
          return;
        }
        if (count != 0) std::memcpy(at, values.data(), count * sizeof(T));
      });
      return scalar ? result : notSupported();
    }
  }
}

uint32_t PlcSymbolHandler::getOutputParameterArrayString(const IecStructComponent& component,
                                                         const IecTypeDesc& arrayTypeDesc,
                                                         const IecTypeDesc& elementTypeDesc, FbEncoder& encoder,
                                                         const uint8_t* buffer) const {
  const int64_t n = static_cast<int64_t>(arrayTypeDesc.ranges[0].upper) - arrayTypeDesc.ranges[0].lower + 1;
  if (n <= 0) return ERR_SYMACC_SIZE_MISMATCH;
  const uint64_t stride = component.size / static_cast<uint64_t>(n);
  const bool wide = elementTypeDesc.type == APP_SYMBOL_TYPE_WSTRING;
  if (stride * static_cast<uint64_t>(n) != component.size || stride == 0 || (wide && stride % 2 != 0))
    return ERR_SYMACC_SIZE_MISMATCH;
  std::vector<std::string> texts(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t* at = buffer + component.offset + static_cast<uint64_t>(i) * stride;
    const uint32_t r = wide ? convertIecWstringToUtf8String(boundedIecWstring(at, stride).data(), texts[i])
                            : convertIecStringToUtf8String(boundedIecString(at, stride).c_str(), texts[i]);
    if (r != ERR_OK) return r;
  }
  return failed(encoder.encodeField(component.name.c_str(), std::move(texts))) ? ERR_FAILED : ERR_OK;
}

uint32_t PlcSymbolHandler::getInputParameterArrayString(const IecStructComponent& component,
                                                        const IecTypeDesc& arrayTypeDesc,
                                                        const IecTypeDesc& elementTypeDesc, FbDecoder& decoder,
                                                        uint8_t* buffer) const {
  std::vector<std::string> texts;
  if (failed(decoder.decodeField(component.name.c_str(), texts))) return ERR_FAILED;
  const bool wide = elementTypeDesc.type == APP_SYMBOL_TYPE_WSTRING;
  std::vector<std::string> latin(texts.size());
  std::vector<std::u16string> units(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const uint32_t r = wide ? convertUtf8StringToIecWstring(texts[i].c_str(), units[i])
                            : convertUtf8StringToIecString(texts[i].c_str(), latin[i]);
    if (r != ERR_OK) return r;
  }
  const int64_t n = static_cast<int64_t>(arrayTypeDesc.ranges[0].upper) - arrayTypeDesc.ranges[0].lower + 1;
  if (n <= 0) return ERR_SYMACC_SIZE_MISMATCH;
  const uint64_t stride = component.size / static_cast<uint64_t>(n);
  if (stride * static_cast<uint64_t>(n) != component.size || texts.size() != static_cast<uint64_t>(n) ||
      (wide && stride % 2 != 0))
    return ERR_SYMACC_SIZE_MISMATCH;
  uint8_t* base = buffer + component.offset;
  std::memset(base, 0, component.size);
  for (size_t i = 0; i < texts.size(); ++i) {
    uint8_t* at = base + i * stride;
    const uint64_t need = wide ? 2 * (units[i].size() + 1) : latin[i].size() + 1;
    if (need > stride) return ERR_SYMACC_SIZE_MISMATCH;
    if (wide)
      std::memcpy(at, units[i].data(), 2 * units[i].size());
    else
      std::memcpy(at, latin[i].data(), latin[i].size());
  }
  return ERR_OK;
}

uint32_t PlcSymbolHandler::encodeArrayOfStruct(const IecTypeDesc& arrayTypeDesc, FbEncoder& encoder,
                                               const uint8_t* arrayImage, uint64_t arrayBytes,
                                               const std::string& fieldName, uint32_t depth) const {
  if (depth + 1 >= MAX_USERDEF_DEPTH) return notSupported();
  if (arrayTypeDesc.ranges.empty()) return notSupported();
  IecTypeDesc element;
  if (getIecTypeDesc(arrayTypeDesc.elementTypeId, element, true) != ERR_OK) return noTypeDesc();
  reflection::ObjectT* vectorDef = nullptr;
  if (failed(encoder.encodeFieldStructureVectorStart(fieldName.c_str(), &vectorDef))) {
    PLC_NODES_TRACE_ERROR("Flatbuffer for structured vector couldn't be started!");
    return ERR_PARAMETER;
  }
  const int64_t lower = arrayTypeDesc.ranges[0].lower;
  const int64_t upper = arrayTypeDesc.ranges[0].upper;
  const uint64_t count = upper >= lower ? static_cast<uint64_t>(upper - lower) + 1 : 0;
  const uint64_t stride = count != 0 ? arrayTypeDesc.size / count : 0;
  if (count != 0 && (arrayTypeDesc.size > arrayBytes || stride * count > arrayBytes)) return ERR_SYMACC_SIZE_MISMATCH;
  for (uint64_t i = 0; i < count; ++i) {
    reflection::ObjectT* def = nullptr;
    if (failed(encoder.encodeFieldStructureStart("", &def))) {
      PLC_NODES_TRACE_ERROR("Flatbuffer for structured vector element couldn't be started!");
      return ERR_PARAMETER;
    }
    const uint8_t* at = arrayImage + stride * i;
    uint32_t r = ERR_OK;
    // A structure has components; an enumeration is one field of its own.
    if (!element.components.empty()) {
      r = encodeStruct(element, encoder, at, stride, depth + 1);
    } else {
      IecStructComponent single;
      single.name = element.name;
      single.size = element.size;
      single.typeId = arrayTypeDesc.elementTypeId;
      IecTypeDesc again;
      if (getIecTypeDesc(single.typeId, again, false) != ERR_OK) return noTypeDesc();
      r = getOutputParameter(single, encoder, at, stride, again, depth + 1);
    }
    if (r != ERR_OK) return r;
    if (failed(encoder.encodeFieldStructureEnd(def))) {
      PLC_NODES_TRACE_ERROR("Flatbuffer for structured vector failed to finish element!");
      return ERR_PARAMETER;
    }
  }
  if (failed(encoder.encodeFieldStructureVectorEnd(vectorDef))) {
    PLC_NODES_TRACE_ERROR("Flatbuffer for structured vector failed to finish!");
    return ERR_PARAMETER;
  }
  return ERR_OK;
}

uint32_t PlcSymbolHandler::decodeArrayOfStruct(const IecTypeDesc& arrayTypeDesc, FbDecoder& decoder,
                                               [[maybe_unused]] const flatbuffers::Table* table, uint8_t* arrayImage,
                                               uint64_t arrayBytes, const std::string& fieldName,
                                               uint32_t depth) const {
  if (depth + 1 >= MAX_USERDEF_DEPTH) return notSupported();
  if (arrayTypeDesc.ranges.empty()) return notSupported();
  IecTypeDesc element;
  if (getIecTypeDesc(arrayTypeDesc.elementTypeId, element, true) != ERR_OK) return noTypeDesc();
  reflection::ObjectT* vectorDef = nullptr;
  const void* vector = nullptr;
  uint32_t present = 0;
  if (failed(decoder.decodeFieldStructureVectorStart(fieldName.c_str(), &vectorDef, &vector, present))) {
    PLC_NODES_TRACE_ERROR("Flatbuffer for structured vector couldn't be started!");
    return ERR_PARAMETER;
  }
  const int64_t lower = arrayTypeDesc.ranges[0].lower;
  const int64_t upper = arrayTypeDesc.ranges[0].upper;
  const uint64_t count = upper >= lower ? static_cast<uint64_t>(upper - lower) + 1 : 0;
  const uint64_t stride = count != 0 ? arrayTypeDesc.size / count : 0;
  if (count != 0 && (arrayTypeDesc.size > arrayBytes || stride * count > arrayBytes)) return ERR_SYMACC_SIZE_MISMATCH;
  for (uint64_t i = 0; i < count; ++i) {
    reflection::ObjectT* def = nullptr;
    const flatbuffers::Table* entered = nullptr;
    if (i > UINT32_MAX || failed(decoder.decodeFieldStructureStart("", static_cast<uint32_t>(i), &def, &entered))) {
      PLC_NODES_TRACE_ERROR("Flatbuffer for structured vector element couldn't be started!");
      return ERR_PARAMETER;
    }
    uint8_t* at = arrayImage + stride * i;
    uint32_t r = ERR_OK;
    if (!element.components.empty()) {
      r = decodeStruct(element, decoder, entered, at, stride, depth + 1);
    } else {
      IecStructComponent single;
      single.name = element.name;
      single.size = element.size;
      single.typeId = arrayTypeDesc.elementTypeId;
      IecTypeDesc again;
      if (getIecTypeDesc(single.typeId, again, false) != ERR_OK) return noTypeDesc();
      r = getInputParameter(single, decoder, entered, at, stride, again, depth + 1);
    }
    if (r != ERR_OK) return r;
    if (failed(decoder.decodeFieldStructureEnd(def))) {
      PLC_NODES_TRACE_ERROR("Flatbuffer for structured vector failed to finish element!");
      return ERR_PARAMETER;
    }
  }
  if (failed(decoder.decodeFieldStructureVectorEnd(vectorDef))) {
    PLC_NODES_TRACE_ERROR("Flatbuffer for structured vector failed to finish!");
    return ERR_PARAMETER;
  }
  return ERR_OK;
}

// ------------------------------------------------------------ root values

uint32_t PlcSymbolHandler::getOutputParameters(const IecSymbolDesc& symbolDesc, const Variant& schema,
                                               const uint8_t* buffer, uint64_t length, Variant* out) const {
  if (out == nullptr) {
    PLC_NODES_TRACE_ERROR("No flatbuffer for output parameters available");
    return ERR_SYMACC_NO_OUTPUT;
  }
  FbEncoder encoder(schema);
  if (failed(encoder.initEncoder())) {
    PLC_NODES_TRACE_ERROR("Flatbuffer with output parameters is invalid");
    return ERR_SYMACC_INVALID_OUTPUT;
  }
  reflection::ObjectT* root = nullptr;
  if (failed(encoder.encodeFieldStructureStart("", &root))) {
    PLC_NODES_TRACE_ERROR("Flatbuffer with output parameters is invalid");
    return ERR_PARAMETER;
  }
  const IecTypeDesc& type = symbolDesc.typeDesc;
  uint32_t result = ERR_OK;
  if (type.type == APP_SYMBOL_TYPE_ARRAY)
    result = encodeArrayOfStruct(type, encoder, buffer, length, "value", 0);
  else if (type.type == APP_SYMBOL_TYPE_USERDEF)
    result = encodeStruct(type, encoder, buffer, length, 0);
  else if (type.type == APP_SYMBOL_TYPE_ENUM)
    result = encodeEnum(encoder, type.enumBaseType, type.name, buffer, length);
  if (result != ERR_OK) return result;
  if (failed(encoder.encodeFieldStructureEnd(root))) {
    PLC_NODES_TRACE_ERROR("Failed to generate flatbuffer");
    return ERR_FAILED;
  }
  Variant value;
  if (failed(encoder.finishEncode(value))) {
    PLC_NODES_TRACE_ERROR("Failed to generate flatbuffer");
    return ERR_SYMACC_ENCODE_FAILED;
  }
  *out = std::move(value);
  return ERR_OK;
}

uint32_t PlcSymbolHandler::getInputParameters(const IecSymbolDesc& symbolDesc, const Variant& schema,
                                              const Variant* in, uint8_t* buffer, uint64_t length) const {
  if (in == nullptr) {
    PLC_NODES_TRACE_ERROR("No flatbuffer with input parameters available");
    return ERR_SYMACC_NO_INPUT;
  }
  FbDecoder decoder(schema, *in);
  if (failed(decoder.initDecoder())) {
    PLC_NODES_TRACE_ERROR("Flatbuffer with input parameters is invalid");
    return ERR_SYMACC_INVALID_INPUT;
  }
  reflection::ObjectT* root = nullptr;
  const flatbuffers::Table* table = nullptr;
  if (failed(decoder.decodeFieldStructureStart("", 0, &root, &table))) {
    PLC_NODES_TRACE_ERROR("Flatbuffer with input parameters is invalid");
    return ERR_PARAMETER;
  }
  const IecTypeDesc& type = symbolDesc.typeDesc;
  uint32_t result = ERR_OK;
  if (type.type == APP_SYMBOL_TYPE_ARRAY)
    result = decodeArrayOfStruct(type, decoder, table, buffer, length, "value", 0);
  else if (type.type == APP_SYMBOL_TYPE_USERDEF)
    result = decodeStruct(type, decoder, table, buffer, length, 0);
  else if (type.type == APP_SYMBOL_TYPE_ENUM)
    result = decodeEnum(decoder, type.enumBaseType, type.name, buffer, length);
  if (result != ERR_OK) return result;
  if (failed(decoder.decodeFieldStructureEnd(root))) {
    PLC_NODES_TRACE_ERROR("Flatbuffer with input parameters is invalid");
    return ERR_PARAMETER;
  }
  return ERR_OK;
}

// ----------------------------------------------------------- value access

namespace {

class VarInfoScope {
 public:
  explicit VarInfoScope(tagVariableInformationStruct3& info) : m_info(&info) {}
  ~VarInfoScope() { release(); }
  void release() {
    if (m_info != nullptr) PLC_NODES_CALL(IecVarAccExitVarInfo, m_info);
    m_info = nullptr;
  }

 private:
  tagVariableInformationStruct3* m_info;
};

// A memory image of a type's size, zeroed; at least one byte so that the
// runtime is never handed a null buffer.
std::unique_ptr<uint8_t[]> zeroImage(uint64_t size) {
  auto image = std::make_unique<uint8_t[]>(size != 0 ? size : 1);
  std::memset(image.get(), 0, size != 0 ? size : 1);
  return image;
}

}  // namespace

uint32_t PlcSymbolHandler::getOrSetValueOfSymbol(const std::string& path, uint64_t userHandle, void* value,
                                                 uint64_t& size, bool set) const {
  if (path.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'symbol' is empty");
    return ERR_PARAMETER;
  }
  if (value == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'value' is nullptr");
    return ERR_PARAMETER;
  }
  if (size == 0) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'size' is nil");
    return ERR_PARAMETER;
  }
  RTS_HANDLE nodeItf = RTS_INVALID_HANDLE;
  RTS_HANDLE node = RTS_INVALID_HANDLE;
  tagVariableInformationStruct3 varInfo;
  std::memset(&varInfo, 0, sizeof varInfo);
  if (uint32_t r = getVarNodeInterfaceAndInfo(path, userHandle, nodeItf, node, varInfo); r != ERR_OK) return r;
  VarInfoScope scope(varInfo);
  RTS_RESULT result = ERR_OK;
  if (set)
    PLC_NODES_CALL(IecVarAccSetValue3, nodeItf, node, &varInfo, value, size, &result);
  else
    PLC_NODES_CALL(IecVarAccGetValue3, nodeItf, node, &varInfo, value, size, &result);
  return result;
}

uint32_t PlcSymbolHandler::executeRead(const std::string& path, uint64_t userHandle, Variant& out) const {
  IecSymbolDesc desc;
  if (uint32_t r = getIecSymbolDesc(path, userHandle, desc, true); r != ERR_OK) return r;
  RTS_HANDLE nodeItf = RTS_INVALID_HANDLE;
  RTS_HANDLE node = RTS_INVALID_HANDLE;
  tagVariableInformationStruct3 varInfo;
  std::memset(&varInfo, 0, sizeof varInfo);
  Variant schema;
  if (uint32_t r = getVarNodeInfosFromSymbolInterface(path, userHandle, nodeItf, node, varInfo, schema, desc); r != ERR_OK)
    return r;
  VarInfoScope scope(varInfo);
  const uint64_t size = desc.typeDesc.size;
  auto image = zeroImage(size);
  RTS_RESULT result = ERR_OK;
  PLC_NODES_CALL(IecVarAccGetValue3, nodeItf, node, &varInfo, image.get(), size, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to execute read of symbol '%s' ('%s')", path.c_str(), rtsResultToString(result));
    return result;
  }
  scope.release();
  return getOutputParameters(desc, schema, image.get(), size, &out);
}

uint32_t PlcSymbolHandler::executeWrite(const std::string& path, uint64_t userHandle, const Variant& in) const {
  IecSymbolDesc desc;
  if (uint32_t r = getIecSymbolDesc(path, userHandle, desc, true); r != ERR_OK) return r;
  RTS_HANDLE nodeItf = RTS_INVALID_HANDLE;
  RTS_HANDLE node = RTS_INVALID_HANDLE;
  tagVariableInformationStruct3 varInfo;
  std::memset(&varInfo, 0, sizeof varInfo);
  Variant schema;
  if (uint32_t r = getVarNodeInfosFromSymbolInterface(path, userHandle, nodeItf, node, varInfo, schema, desc); r != ERR_OK)
    return r;
  VarInfoScope scope(varInfo);
  const uint64_t size = desc.typeDesc.size;
  auto image = zeroImage(size);
  if (uint32_t r = getInputParameters(desc, schema, &in, image.get(), size); r != ERR_OK) return r;
  RTS_RESULT result = ERR_OK;
  PLC_NODES_CALL(IecVarAccSetValue3, nodeItf, node, &varInfo, image.get(), size, &result);
  if (result != ERR_OK)
    PLC_NODES_TRACE_ERROR("Failed to execute write of symbol '%s' ('%s')", path.c_str(), rtsResultToString(result));
  return result;
}

uint32_t PlcSymbolHandler::executeCall(const std::string& path, uint64_t userHandle, const Variant* in,
                                       Variant& out) const {
  if (path.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'symbol' is empty");
    return ERR_PARAMETER;
  }
  IecSymbolDesc desc;
  if (uint32_t r = getIecSymbolDesc(path, userHandle, desc, true); r != ERR_OK) return r;
  if (desc.category != IEC_SYMBOL_CATEGORY_METHOD) return ERR_TYPE_MISMATCH;
  bool hasInput = false;
  bool hasOutput = false;
  checkParameters(desc.typeDesc, hasInput, hasOutput);
  std::string address;
  getDlTypeReference(desc.typeDesc, address);
  Variant inputSchema;
  Variant outputSchema;
  if (hasInput) {
    const std::string in_ = address + DL_TYPE_REFERENCE_SUFFIX_INPUT;
    if (address.empty() || getRegisteredDatalayerType(in_, inputSchema) != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Failed to get flatbuffer schema of type reference '%s'", in_.c_str());
      return ERR_FAILED;
    }
  }
  if (hasOutput) {
    const std::string out_ = address + DL_TYPE_REFERENCE_SUFFIX_OUTPUT;
    if (address.empty() || getRegisteredDatalayerType(out_, outputSchema) != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Failed to get flatbuffer schema of type reference '%s'", out_.c_str());
      return ERR_FAILED;
    }
  }
  // The parameter image is sized from the method's type, never from the
  // client's table.
  const uint64_t size = desc.typeDesc.size;
  auto buffer = zeroImage(size);
  if (hasInput) {
    if (uint32_t r = getInputParameters(desc, inputSchema, in, buffer.get(), size); r != ERR_OK) return r;
  }
  if (uint32_t r = executeCall(path, userHandle, desc.id, buffer.get(), size); r != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to execute call of symbol '%s' ('%s')", path.c_str(), rtsResultToString(r));
    return r;
  }
  if (!hasOutput) return ERR_OK;
  return getOutputParameters(desc, outputSchema, buffer.get(), size, &out);
}

uint32_t PlcSymbolHandler::executeCall(const std::string& path, uint64_t userHandle, const IecSymbolId& symbolId,
                                       uint8_t* buffer, uint64_t size) const {
  RTS_HANDLE nodeItf = RTS_INVALID_HANDLE;
  RTS_HANDLE node = RTS_INVALID_HANDLE;
  tagVariableInformationStruct3 varInfo;
  std::memset(&varInfo, 0, sizeof varInfo);
  if (uint32_t r = getVarNodeInterfaceAndInfo(path, userHandle, nodeItf, node, varInfo); r != ERR_OK) return r;
  VarInfoScope scope(varInfo);
  if (node != symbolId.nodeHandle) {
    PLC_NODES_TRACE_ERROR("Mismatch of handle of symbol '%s'", path.c_str());
    return ERR_PARAMETER;
  }
  if (buffer == nullptr) return ERR_PARAMETER;
  const RTS_RESULT result = PLC_NODES_CALL(IecVarAccExecuteCall, symbolId.itfHandle, node, &varInfo, buffer, size);
  if (result != ERR_OK)
    PLC_NODES_TRACE_ERROR("Failed to execute call of symbol '%s' ('%s')", path.c_str(), rtsResultToString(result));
  return result;
}

uint32_t PlcSymbolHandler::executeEventRead(const std::string& typeAddress, IecTypeDesc typeDesc,
                                            const uint8_t* buffer, uint64_t length, Variant& out) const {
  Variant schema;
  if (getRegisteredDatalayerType(typeAddress, schema) != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get flatbuffer schema of type reference '%s'", typeAddress.c_str());
    return ERR_FAILED;
  }
  FbEncoder encoder(schema);
  reflection::ObjectT* root = nullptr;
  if (failed(encoder.initEncoder()) || failed(encoder.encodeFieldStructureStart("", &root))) {
    PLC_NODES_TRACE_ERROR("Flatbuffer with output parameters is invalid");
    return ERR_SYMACC_INVALID_OUTPUT;
  }
  if (buffer == nullptr && length != 0) return ERR_PARAMETER;
  if (uint32_t r = encodeStruct(typeDesc, encoder, buffer, length, 0); r != ERR_OK) return r;
  if (failed(encoder.encodeFieldStructureEnd(root))) {
    PLC_NODES_TRACE_ERROR("Failed to generate flatbuffer");
    return ERR_FAILED;
  }
  Variant value;
  if (failed(encoder.finishEncode(value))) {
    PLC_NODES_TRACE_ERROR("Failed to generate flatbuffer");
    return ERR_SYMACC_ENCODE_FAILED;
  }
  out = std::move(value);
  return ERR_OK;
}

}  // namespace plc::cmp::datalayer
