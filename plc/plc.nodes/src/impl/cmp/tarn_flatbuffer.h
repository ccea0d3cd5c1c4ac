#pragma once
// Method arguments of PLC programs: IEC variables described by
// tagPLCVariable records, converted to and from FlatBuffers values of a
// method's binary schema through the generic codec. Every operation answers
// a method-argument result code; a record from the PLC is checked before
// any byte is copied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <flatbuffers/idl.h>

#include "comm/datalayer/variant.h"
#include "tarn_datalayer.h"

namespace comm::datalayer::genericfb {
class FbDecoder;
class FbEncoder;
}  // namespace comm::datalayer::genericfb

namespace plc::cmp::datalayer {

// One IEC variable of an argument list; records lie contiguously.
struct tagPLCVariable {
  void* address;
  uint16_t size;      // whole variable in bytes, for an array all elements
  int16_t typeClass;  // of the variable, or of one element of an array
  uint32_t reserved;
};
static_assert(sizeof(tagPLCVariable) == 16);
static_assert(offsetof(tagPLCVariable, size) == 8);
static_assert(offsetof(tagPLCVariable, typeClass) == 10);

inline constexpr uint32_t METHODARG_MAIN_DIAG = 0x0D0A0201u;
inline constexpr uint32_t METHODARG_OK = 0;
inline constexpr uint32_t METHODARG_INVALID_REFERENCE = 0x80AB0000u;
inline constexpr uint32_t METHODARG_MISSING_ARGUMENTS = 0x80760000u;
inline constexpr uint32_t METHODARG_TOO_MANY_ARGUMENTS = 0x80E50000u;
inline constexpr uint32_t METHODARG_TYPE_MISMATCH = 0x80740000u;
inline constexpr uint32_t METHODARG_UNSUPPORTED_TYPE = 0x803D0000u;
inline constexpr uint32_t METHODARG_STRUCTURE_ERROR = 0x80020000u;
inline constexpr uint32_t METHODARG_CONVERSION_FAILED = 0x80060000u;

// Sizes the conversions handle: vectors and strings are built from 15 bits.
inline constexpr uint16_t METHODARG_MAX_SIZE = 32767;

// Parameter records of the two entries.
struct encodeinputstoflatbuffer_params {
  tagdl_nodevalue_struct* schema;
  uint16_t numberOfArguments;
  tagPLCVariable* arguments;
  tagdl_nodevalue_struct* value;
  uint32_t reserved;
  uint32_t mainDiag;
  uint32_t detailDiag;
};
static_assert(offsetof(encodeinputstoflatbuffer_params, numberOfArguments) == 8);
static_assert(offsetof(encodeinputstoflatbuffer_params, arguments) == 16);
static_assert(offsetof(encodeinputstoflatbuffer_params, value) == 24);
static_assert(offsetof(encodeinputstoflatbuffer_params, mainDiag) == 36);
static_assert(offsetof(encodeinputstoflatbuffer_params, detailDiag) == 40);

struct decodeflatbuffertooutputs_params {
  tagdl_nodevalue_struct* schema;
  tagdl_nodevalue_struct* value;
  tagPLCVariable* arguments;
  uint8_t allowPartial;
  uint16_t* numberOfArguments;
  uint32_t reserved;
  uint32_t mainDiag;
  uint32_t detailDiag;
};
static_assert(offsetof(decodeflatbuffertooutputs_params, arguments) == 16);
static_assert(offsetof(decodeflatbuffertooutputs_params, allowPartial) == 24);
static_assert(offsetof(decodeflatbuffertooutputs_params, numberOfArguments) == 32);
static_assert(offsetof(decodeflatbuffertooutputs_params, mainDiag) == 44);
static_assert(offsetof(decodeflatbuffertooutputs_params, detailDiag) == 48);

// Checks and loads a method schema into a parser: a FlatBuffers value with
// the identifier "BFBS" that verifies as a reflection schema, deserialised
// through the FlatBuffers C interface the component holds.
[[gnu::visibility("hidden")]] uint32_t verifyMethodSchema(const comm::datalayer::Variant& schema);
[[gnu::visibility("hidden")]]
bool deserializeMethodSchema(const comm::datalayer::Variant& schema, flatbuffers::Parser& parser);

// UTF-8 text into an IEC STRING or WSTRING variable, cut to its size.
uint32_t copyUtf8StringToOutput(const std::string& text, tagPLCVariable* variable);

// FlatBuffers value to IEC output variables, field by field in id order.
class FbToIecMethodArg {
 public:
  explicit FbToIecMethodArg(const comm::datalayer::Variant* value);
  virtual ~FbToIecMethodArg();
  FbToIecMethodArg(const FbToIecMethodArg&) = delete;
  FbToIecMethodArg& operator=(const FbToIecMethodArg&) = delete;

  uint32_t setFbSchema(const comm::datalayer::Variant& schema);
  uint32_t getNumberOfArguments() const;
  uint32_t convert(uint16_t* count, tagPLCVariable* list);
  uint32_t convertBasicField(const char* name, flatbuffers::BaseType base, flatbuffers::BaseType element);
  template <typename T>
  uint32_t convertBasicField(const char* name, uint8_t vector, uint32_t count);
  uint32_t convertStringField(const char* name, uint8_t vector);
  uint32_t getSizeParameters(const int16_t& typeClass, uint32_t& elementSize, uint32_t& count);

 private:
  template <typename T>
  [[gnu::visibility("hidden")]] uint32_t convertEnumField(const char* name, uint8_t vector, uint32_t count);

  std::unique_ptr<comm::datalayer::genericfb::FbDecoder> m_decoder;
  const comm::datalayer::Variant* m_value;
  comm::datalayer::Variant m_schema;
  flatbuffers::IDLOptions m_options;
  std::unique_ptr<flatbuffers::Parser> m_parser;
  tagPLCVariable* m_current = nullptr;
  uint32_t m_processed = 0;
};

// IEC input variables to one FlatBuffers value of the method's input type.
class IecMethodArgToFb {
 public:
  IecMethodArgToFb(uint16_t count, tagPLCVariable* list);
  virtual ~IecMethodArgToFb();
  IecMethodArgToFb(const IecMethodArgToFb&) = delete;
  IecMethodArgToFb& operator=(const IecMethodArgToFb&) = delete;

  uint32_t setFbSchema(const comm::datalayer::Variant& schema);
  uint32_t convert(comm::datalayer::Variant& output);
  uint32_t convertBasicField(const char* name, flatbuffers::BaseType base, flatbuffers::BaseType element);
  template <typename T>
  uint32_t convertBasicField(const char* name, uint8_t vector);
  uint32_t convertString(const char* name, uint8_t vector);

 private:
  tagPLCVariable* m_list;
  uint16_t m_count;
  tagPLCVariable* m_current = nullptr;
  comm::datalayer::Variant m_schema;
  std::unique_ptr<comm::datalayer::genericfb::FbEncoder> m_encoder;
  flatbuffers::IDLOptions m_options;
  std::unique_ptr<flatbuffers::Parser> m_parser;
};

uint32_t dlVariantToMethodCheckArgs(uint16_t* count, tagPLCVariable* first, bool partial);
uint32_t dlVariantToMethodArg(const comm::datalayer::Variant* value, uint16_t* count, tagPLCVariable* first,
                              bool partial);
void copyDlValue(const comm::datalayer::Variant* value, void* destination, size_t size);

}  // namespace plc::cmp::datalayer
