// Method-argument entries of PLC programs, the simple-value path and the
// pieces both conversion directions share.
#include "tarn_flatbuffer.h"

#include <algorithm>
#include <cstring>

#include <flatbuffers/reflection.h>

#include "comm/datalayer/flatc.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "tarn_externals.h"

// The entries' records name their file without its extension.
#undef PLC_NODES_TRACE_FILE
#define PLC_NODES_TRACE_FILE "tarn_flatbuffer"

namespace plc::cmp::datalayer {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;

uint32_t verifyMethodSchema(const Variant& schema) {
  if (schema.getType() != VariantType::FLATBUFFERS || schema.getData() == nullptr || schema.getSize() < 8)
    return METHODARG_TYPE_MISMATCH;
  const auto* bytes = static_cast<const uint8_t*>(schema.getData());
  if (!flatbuffers::BufferHasIdentifier(bytes, "BFBS")) return METHODARG_TYPE_MISMATCH;
  flatbuffers::Verifier verifier(bytes, schema.getSize(), 64, 1000000);
  return reflection::VerifySchemaBuffer(verifier) ? METHODARG_OK : METHODARG_TYPE_MISMATCH;
}

bool deserializeMethodSchema(const Variant& schema, flatbuffers::Parser& parser) {
  // The bundle hands the interface in when its service comes; until then
  // no schema can be read.
  const comm::datalayer::FlatbuffersCItf* itf = PlcSymbolHandler::instance()->m_flatbuffersCItf.load();
  if (itf == nullptr || itf->schemaDeserialize == nullptr) return false;
  if (!itf->schemaDeserialize(&parser, static_cast<const uint8_t*>(schema.getData()), schema.getSize())) return false;
  return parser.root_struct_def_ != nullptr;
}

uint32_t copyUtf8StringToOutput(const std::string& text, tagPLCVariable* variable) {
  if (variable == nullptr || variable->address == nullptr) return METHODARG_INVALID_REFERENCE;
  const size_t size = variable->size;
  if (size > METHODARG_MAX_SIZE) return METHODARG_TYPE_MISMATCH;
  auto* handler = PlcSymbolHandler::instance();
  switch (variable->typeClass) {
    case APP_SYMBOL_TYPE_STRING: {
      // No room for the terminator: nothing the PLC could read back.
      if (size == 0) return METHODARG_TYPE_MISMATCH;
      std::string iec;
      if (handler->convertUtf8StringToIecString(text.c_str(), iec) != 0) return METHODARG_CONVERSION_FAILED;
      const size_t n = std::min(iec.size() + 1, size);
      std::memcpy(variable->address, iec.c_str(), n - 1);
      static_cast<char*>(variable->address)[n - 1] = '\0';
      return METHODARG_OK;
    }
    case APP_SYMBOL_TYPE_WSTRING: {
      if (size < 2) return METHODARG_TYPE_MISMATCH;
      std::u16string wide;
      if (handler->convertUtf8StringToIecWstring(text.c_str(), wide) != 0) return METHODARG_CONVERSION_FAILED;
      size_t units = std::min(wide.size(), size / 2 - 1);
      // A cut between the halves of a surrogate pair drops the lone half.
      if (units < wide.size() && units > 0 && wide[units - 1] >= 0xD800 && wide[units - 1] <= 0xDBFF) --units;
      auto* out = static_cast<uint8_t*>(variable->address);
      std::memcpy(out, wide.data(), units * 2);
      const char16_t zero = 0;
      std::memcpy(out + units * 2, &zero, 2);
      return METHODARG_OK;
    }
    default:
      return METHODARG_UNSUPPORTED_TYPE;
  }
}

// ---- Simple values ----

namespace {

bool isArrayType(VariantType type) {
  const auto t = static_cast<int32_t>(type);
  return (t >= 13 && t <= 24) || type == VariantType::ARRAY_TIMESTAMP;
}

VariantType elementTypeOf(VariantType type) {
  if (type == VariantType::ARRAY_TIMESTAMP) return VariantType::TIMESTAMP;
  return static_cast<VariantType>(static_cast<int32_t>(type) - 12);
}

size_t scalarWidth(VariantType type) {
  switch (type) {
    case VariantType::BOOL8:
    case VariantType::INT8:
    case VariantType::UINT8:
      return 1;
    case VariantType::INT16:
    case VariantType::UINT16:
      return 2;
    case VariantType::INT32:
    case VariantType::UINT32:
    case VariantType::FLOAT32:
      return 4;
    case VariantType::INT64:
    case VariantType::UINT64:
    case VariantType::FLOAT64:
    case VariantType::TIMESTAMP:
      return 8;
    default:
      return 0;
  }
}

bool typeAccepted(VariantType t, AppSymbolType typeClass) {
  const VariantType e = PlcSymbolHandler::mapIecSymbolTypeToDlVariantBaseType(typeClass);
  if (e != VariantType::TIMESTAMP) return t == e;
  const bool shortDate = typeClass == APP_SYMBOL_TYPE_DATE || typeClass == APP_SYMBOL_TYPE_DATEANDTIME;
  const bool longDate = typeClass == APP_SYMBOL_TYPE_LDATE || typeClass == APP_SYMBOL_TYPE_LDATEANDTIME;
  if (t == VariantType::INT32 || t == VariantType::UINT32) return shortDate;
  if (t == VariantType::INT64 || t == VariantType::UINT64 || t == VariantType::TIMESTAMP) return longDate;
  return false;
}

}  // namespace

uint32_t dlVariantToMethodCheckArgs(uint16_t* count, tagPLCVariable* first, bool partial) {
  if (!partial) {
    if (*count > 1) {
      *count = 1;
      return METHODARG_TOO_MANY_ARGUMENTS;
    }
    if (*count == 0) {
      *count = 1;
      return METHODARG_MISSING_ARGUMENTS;
    }
  } else if (*count == 0) {
    return METHODARG_OK;
  }
  if (first == nullptr || first->address == nullptr) {
    *count = 0;
    return METHODARG_INVALID_REFERENCE;
  }
  return METHODARG_OK;
}

void copyDlValue(const Variant* value, void* destination, size_t size) {
  const size_t n = std::min(value->getSize(), size);
  if (n > 0 && value->getData() != nullptr) std::memcpy(destination, value->getData(), n);
}

uint32_t dlVariantToMethodArg(const Variant* value, uint16_t* count, tagPLCVariable* first, bool partial) {
  if (const uint32_t r = dlVariantToMethodCheckArgs(count, first, partial); r != METHODARG_OK) return r;
  if (*count == 0) return METHODARG_OK;
  VariantType t = value->getType();
  const bool array = isArrayType(t);
  if (array) t = elementTypeOf(t);
  const auto typeClass = static_cast<AppSymbolType>(static_cast<uint16_t>(first->typeClass));
  if (!typeAccepted(t, typeClass)) {
    PLC_NODES_TRACE_ERROR("Method argument has a different datatype.");
    return METHODARG_TYPE_MISMATCH;
  }
  if (first->size > METHODARG_MAX_SIZE) return METHODARG_TYPE_MISMATCH;
  if (t == VariantType::STRING) {
    // An array of strings has no variable form here.
    if (array) {
      PLC_NODES_TRACE_ERROR("Not supported datalayer base type: %d.", static_cast<int>(value->getType()));
      return METHODARG_UNSUPPORTED_TYPE;
    }
    return copyUtf8StringToOutput(value->getString() != nullptr ? value->getString() : "", first);
  }
  if (array) {
    copyDlValue(value, first->address, first->size);
    return METHODARG_OK;
  }
  const size_t width = scalarWidth(t);
  if (width == 0) {
    PLC_NODES_TRACE_ERROR("Not supported datalayer base type: %d.", static_cast<int>(value->getType()));
    return METHODARG_UNSUPPORTED_TYPE;
  }
  // The value word holds 8 bytes (the value, the rest zero); a wider
  // variable would be filled from beyond it.
  const uint64_t word = value->getValueWord();
  if (first->size > sizeof word) return METHODARG_TYPE_MISMATCH;
  std::memcpy(first->address, &word, first->size);
  return METHODARG_OK;
}

}  // namespace plc::cmp::datalayer

using namespace plc::cmp::datalayer;

extern "C" void encodeinputstoflatbuffer(void* pParams) {
  auto* p = static_cast<encodeinputstoflatbuffer_params*>(pParams);
  if (p == nullptr) return;
  PLC_NODES_TRACE_MESSAGE("%s", "");
  if (p->schema == nullptr || p->value == nullptr || p->arguments == nullptr) {
    p->mainDiag = METHODARG_MAIN_DIAG;
    p->detailDiag = METHODARG_INVALID_REFERENCE;
    return;
  }
  // A node value without its Variant (never initialised) is refused where
  // its Variant would be read or written.
  const Variant* schema = p->schema->pVariant;
  Variant* value = p->value->pVariant;
  IecMethodArgToFb converter(p->numberOfArguments, p->arguments);
  uint32_t result = schema != nullptr ? converter.setFbSchema(*schema) : METHODARG_INVALID_REFERENCE;
  if (result == METHODARG_OK) result = value != nullptr ? converter.convert(*value) : METHODARG_INVALID_REFERENCE;
  p->mainDiag = result == METHODARG_OK ? 0 : METHODARG_MAIN_DIAG;
  p->detailDiag = result;
}

extern "C" void decodeflatbuffertooutputs(void* pParams) {
  auto* p = static_cast<decodeflatbuffertooutputs_params*>(pParams);
  if (p == nullptr) return;
  PLC_NODES_TRACE_MESSAGE("%s", "");
  p->mainDiag = 0;
  p->detailDiag = 0;
  auto fail = [p](uint32_t code) {
    p->mainDiag = METHODARG_MAIN_DIAG;
    p->detailDiag = code;
  };
  if (p->schema == nullptr || p->value == nullptr || p->numberOfArguments == nullptr)
    return fail(METHODARG_INVALID_REFERENCE);
  uint16_t& count = *p->numberOfArguments;
  const bool partial = p->allowPartial != 0;
  if (count != 0 && p->arguments == nullptr) return fail(METHODARG_INVALID_REFERENCE);
  if (count == 0 && partial) return;
  PLC_NODES_TRACE_MESSAGE("%s", "");
  // A node value without its Variant (never initialised) is refused where
  // its Variant would be read; the schema's only for a FlatBuffers value.
  const Variant* value = p->value->pVariant;
  if (value == nullptr) return fail(METHODARG_INVALID_REFERENCE);
  if (value->getType() == VariantType::FLATBUFFERS) {
    const Variant* schema = p->schema->pVariant;
    if (schema == nullptr) return fail(METHODARG_INVALID_REFERENCE);
    FbToIecMethodArg converter(value);
    if (const uint32_t r = converter.setFbSchema(*schema); r != METHODARG_OK) return fail(r);
    const uint32_t n = converter.getNumberOfArguments();
    if (!partial && count != n) {
      const uint32_t code = count < n ? METHODARG_MISSING_ARGUMENTS : METHODARG_TOO_MANY_ARGUMENTS;
      count = static_cast<uint16_t>(n);
      return fail(code);
    }
    PLC_NODES_TRACE_MESSAGE("Convert flatbuffers Variant to IEC Output.");
    if (const uint32_t r = converter.convert(&count, p->arguments); r != METHODARG_OK) return fail(r);
    return;
  }
  if (const uint32_t r = dlVariantToMethodArg(value, &count, p->arguments, partial); r != METHODARG_OK) fail(r);
}
