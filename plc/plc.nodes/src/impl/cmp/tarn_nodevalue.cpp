// The node value record of PLC programs: its writers, readers, the
// conversion check and the diagnosis conversion.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <flatbuffers/flatbuffers.h>

#include "diagnosis_generated.h"
#include "tarn_datalayer.h"
#include "tarn_externals.h"

namespace plc::cmp::datalayer {
namespace {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;

// Parameter records.
struct NvInitParams {
  tagdl_nodevalue_struct* instance;
  uint8_t initRetains;
  uint8_t inCopyCode;
};
// Both flags are single bytes directly behind the 8-byte pointer, at offsets 8 and 9.
static_assert(offsetof(NvInitParams, inCopyCode) == 9);
struct NvExitParams {
  tagdl_nodevalue_struct* instance;
  uint8_t inCopyCode;
};
// For methods that return a bare value without a result code. It starts at offset 8 for every R of
// up to 8 bytes.
template <typename R>
struct NvReturnParams {
  tagdl_nodevalue_struct* instance;
  R ret;
};
static_assert(offsetof(NvReturnParams<int16_t>, ret) == 8);
// The text is returned inside the record itself: 80 characters and a terminator.
struct NvTypeTextParams {
  tagdl_nodevalue_struct* instance;
  char ret[81];
};
struct NvSetTypeParams {
  tagdl_nodevalue_struct* instance;
  int16_t type;
  uint64_t size;
  uint32_t result;
};
// The 2-byte type ends at 10, and the 64-bit size has to start on a multiple of 8, so 6 bytes of
// padding lie between them.
static_assert(offsetof(NvSetTypeParams, size) == 16 && offsetof(NvSetTypeParams, result) == 24);
// Where result lies depends on V: values of 1, 2 or 4 bytes leave it at 12, those of 8 bytes push
// it to 16. The asserts below pin one case for each width.
template <typename V>
struct NvSetParams {
  tagdl_nodevalue_struct* instance;
  V value;
  uint32_t result;
};
static_assert(offsetof(NvSetParams<uint8_t>, result) == 12);
static_assert(offsetof(NvSetParams<int16_t>, result) == 12);
static_assert(offsetof(NvSetParams<int32_t>, result) == 12);
static_assert(offsetof(NvSetParams<uint64_t>, result) == 16);
static_assert(offsetof(NvSetParams<const char*>, result) == 16);
struct NvSetArrayParams {
  tagdl_nodevalue_struct* instance;
  const void* data;
  uint32_t count;
  uint32_t result;
};
static_assert(offsetof(NvSetArrayParams, count) == 16 && offsetof(NvSetArrayParams, result) == 20);
struct NvSharedParams {
  tagdl_nodevalue_struct* instance;
  int16_t type;
  void* data;
  uint64_t size;
  uint32_t result;
};
static_assert(offsetof(NvSharedParams, data) == 16 && offsetof(NvSharedParams, size) == 24 &&
              offsetof(NvSharedParams, result) == 32);
// The reverse of the setter's order: result comes first at 8, and the value follows at 12, or at
// 16 if it needs 8-byte alignment.
template <typename V>
struct NvGetParams {
  tagdl_nodevalue_struct* instance;
  uint32_t result;
  V value;
};
static_assert(offsetof(NvGetParams<uint8_t>, value) == 12);
static_assert(offsetof(NvGetParams<int16_t>, value) == 12);
static_assert(offsetof(NvGetParams<float>, value) == 12);
static_assert(offsetof(NvGetParams<uint64_t>, value) == 16);
static_assert(offsetof(NvGetParams<const char*>, value) == 16);
struct NvGetArrayParams {
  tagdl_nodevalue_struct* instance;
  uint32_t result;
  const void* data;
  uint32_t count;
};
static_assert(offsetof(NvGetArrayParams, data) == 16 && offsetof(NvGetArrayParams, count) == 24);
struct NvCheckParams {
  tagdl_nodevalue_struct* instance;
  int16_t type;
  uint32_t result;
};
static_assert(offsetof(NvCheckParams, result) == 12);
struct NvDiagnosisParams {
  tagdl_nodevalue_struct* value;
  DL_Diagnosis* diagnosis;
  uint32_t result;
};
static_assert(offsetof(NvDiagnosisParams, result) == 16);

// What the type queries answer for one type code. The element column is a size in bytes, and
// getsize uses it only for types that are not buffers.
struct TypeRow {
  const char* text;
  bool simple, array, buffer;
  uint32_t element;
};
// Indexed by the numeric type code, so the order of the rows must not change: row 6 is int32, row
// 12 string, row 24 arstring, row 27 timestamp. A string is both a simple type and a buffer.
constexpr TypeRow TYPES[] = {
    {"unknown", false, false, false, 1},    {"bool8", true, false, false, 1},
    {"int8", true, false, false, 1},        {"uint8", true, false, false, 1},
    {"int16", true, false, false, 2},       {"uint16", true, false, false, 2},
    {"int32", true, false, false, 4},       {"uint32", true, false, false, 4},
    {"int64", true, false, false, 8},       {"uint64", true, false, false, 8},
    {"float", true, false, false, 4},       {"double", true, false, false, 8},
    {"string", true, false, true, 1},       {"arbool8", false, true, true, 1},
    {"arint8", false, true, true, 1},       {"aruint8", false, true, true, 1},
    {"arint16", false, true, true, 2},      {"aruint16", false, true, true, 2},
    {"arint32", false, true, true, 4},      {"aruint32", false, true, true, 4},
    {"arint64", false, true, true, 8},      {"aruint64", false, true, true, 8},
    {"arfloat", false, true, true, 4},      {"ardouble", false, true, true, 8},
    {"arstring", false, true, true, 1},     {"raw", false, false, true, 1},
    {"flatbuffers", false, false, true, 1}, {"timestamp", true, false, false, 8},
    {"artimestamp", false, true, true, 8},  {"empty", false, false, false, 0},
};
// Stands for codes beyond the table: an empty name, no property and a size of 1.
constexpr TypeRow OTHER_TYPE{"", false, false, false, 1};

// The bound 30 is the number of rows in TYPES and has to grow with it.
const TypeRow& rowOf(const Variant& v) {
  const auto code = static_cast<int32_t>(v.getType());
  return code >= 0 && code < 30 ? TYPES[code] : OTHER_TYPE;
}

// Folds a missing record and a record without a variant into one null, so each entry point needs a
// single test.
Variant* variantOf(const tagdl_nodevalue_struct* nv) { return nv != nullptr ? nv->pVariant : nullptr; }

int32_t code(const Variant& v) { return static_cast<int32_t>(v.getType()); }
// Code 27, the timestamp, lies apart from the integers 2 to 9 but is read as one. Code 1, the
// boolean, is left out because the readers handle it by themselves.
bool isIntegerCode(int32_t c) { return (c >= 2 && c <= 9) || c == 27; }
bool isFloatCode(int32_t c) { return c == 10 || c == 11; }

// The caller must have checked for a floating-point type first; anything but FLOAT32 is read as a
// double. Widening a float to double is exact, so no digit is lost.
double sourceFloat(const Variant& v) {
  return v.getType() == VariantType::FLOAT32 ? static_cast<double>(v.getFloat32()) : v.getFloat64();
}

// Integer readers; min and max are the reader's bounds.
template <typename T>
DlResult readInteger(const Variant& v, VariantType own, T& out) {
  // Three routes lead to the integer: a boolean becomes 0 or 1, integers go through the variant's
  // own range conversion, and floating-point values are truncated, clamped and then checked.
  // Strings, arrays and other types end in DL_TYPE_MISMATCH with 0.
  out = 0;
  const int32_t c = code(v);
  // An unsigned maximum and a signed minimum cover every T with one pair of types: 127 and -128
  // for int8, 2^64-1 and 0 for uint64.
  constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<T>::max());
  constexpr int64_t min = static_cast<int64_t>(std::numeric_limits<T>::min());
  if (c == 1) {
    out = v.getValueWord() != 0 ? 1 : 0;
    return DL_OK;
  }
  if (isIntegerCode(c) || v.getType() == own) {
    // Converted into a local, so a failed conversion leaves 0 in out and no partial value.
    T value = 0;
    const DlResult result = v.convertInteger(value, max, min);
    if (result == DL_OK) out = value;
    return result;
  }
  if (isFloatCode(c)) {
    const double source = sourceFloat(v);
    // Has to come before the casts, as converting a NaN to an integer is undefined in C++.
    if (std::isnan(source)) return DL_INVALID_VALUE;
    const double truncated = std::trunc(source);
    T value = 0;
    if constexpr (std::is_signed_v<T>) {
      // A cast from outside the integer's range is undefined too, hence the clamp. The 64-bit
      // upper literal rounds to 2^63 as a double, so the test with >= catches that value as well.
      // Types narrower than 32 bits share the 32-bit limits.
      const double lo = sizeof(T) == 8 ? -9223372036854775808.0 : -2147483648.0;
      const double hi = sizeof(T) == 8 ? 9223372036854775807.0 : 2147483647.0;
      int64_t wide = 0;
      if (truncated <= lo)
        wide = sizeof(T) == 8 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int32_t>::min();
      else if (truncated >= hi)
        wide = sizeof(T) == 8 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int32_t>::max();
      else
        wide = static_cast<int64_t>(truncated);
      // For int8 a source of 300.0 passes the 32-bit clamp and narrows to 44. The comparison below
      // then finds 44 unequal to 300 and refuses it. Infinities end at a limit and fail in the
      // same way.
      value = static_cast<T>(wide);
    } else {
      const double hi = sizeof(T) == 8 ? 18446744073709551615.0 : 4294967295.0;
      uint64_t wide = 0;
      // Negative sources give 0 and are refused by the comparison, even -0.5, which truncates to
      // zero but is not equal to it.
      if (truncated <= 0.0)
        wide = 0;
      else if (truncated >= hi)
        wide = sizeof(T) == 8 ? std::numeric_limits<uint64_t>::max() : std::numeric_limits<uint32_t>::max();
      else
        wide = static_cast<uint64_t>(truncated);
      value = static_cast<T>(wide);
    }
    // Stored before the check, so an inexact source still delivers its truncated value: 2.7 gives
    // 2 together with DL_INVALID_VALUE.
    out = value;
    // Compared in the source's own type, since a float has to be matched at float precision.
    const bool exact = v.getType() == VariantType::FLOAT32
                           ? static_cast<float>(value) == v.getFloat32()
                           : static_cast<double>(value) == v.getFloat64();
    // The widest maximum rounds up to the next power of two when converted
    // back (2^31 for int32 from a float, 2^64 for uint64): that source lies
    // beyond the bounds although it compares equal.
    const bool below = source < std::ldexp(1.0, std::numeric_limits<T>::digits);
    return exact && below ? DlResult(DL_OK) : DlResult(DL_INVALID_VALUE);
  }
  return DL_TYPE_MISMATCH;
}

DlResult readBool(const Variant& v, uint8_t& out) {
  // Unlike the integer readers, no value can fail here, only a type: 0.25 is true, although as an
  // integer it would be refused.
  out = 0;
  const int32_t c = code(v);
  if ((c >= 1 && c <= 9) || c == 27) {
    out = v.getValueWord() != 0 ? 1 : 0;
    return DL_OK;
  }
  if (isFloatCode(c)) {
    out = sourceFloat(v) != 0.0 ? 1 : 0;  // a NaN is not equal to 0
    return DL_OK;
  }
  return DL_TYPE_MISMATCH;
}

// Replaces subnormal numbers by 0: as a float, 1e-40 lies below the smallest normal value of about
// 1.18e-38. A NaN fails the comparison and, like an infinity, passes through unchanged.
template <typename F>
F flushTiny(F value) {
  return (value != 0 && std::fabs(value) < std::numeric_limits<F>::min()) ? F(0) : value;
}

template <typename F>
DlResult readFloat(const Variant& v, VariantType own, F& out) {
  // The own type is read directly; other numeric types go through the variant's conversion. Both
  // routes flush subnormals, so the program sees the same treatment whatever the source type.
  out = 0;
  const int32_t c = code(v);
  if (v.getType() == own) {
    out = flushTiny(own == VariantType::FLOAT32 ? static_cast<F>(v.getFloat32()) : static_cast<F>(v.getFloat64()));
    return DL_OK;
  }
  if (!((c >= 1 && c <= 11) || c == 27)) return DL_TYPE_MISMATCH;
  F value = 0;
  const DlResult result = v.convertToFloat(value);
  // Only a type mismatch leaves 0 in out. With any other code, failing or not, the converted value
  // is delivered beside it.
  if (result == static_cast<uint32_t>(DL_TYPE_MISMATCH)) return result;
  out = std::isfinite(value) ? flushTiny(value) : value;
  return result;
}

// Returns void, which lets the void entry points write the code and leave in one return statement.
void setResult(uint32_t* result, DlResult value) { *result = static_cast<uint32_t>(value); }

}  // namespace
}  // namespace plc::cmp::datalayer

using namespace plc::cmp::datalayer;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

// Declares p and leaves the calling function on null. It expands to two statements and expects a
// parameter named pParams, so it has to stand on its own at the start of a body and not behind an
// if.
#define NV_PARAMS(type) auto* p = static_cast<type*>(pParams); \
  if (p == nullptr) return

extern "C" {

void dl_nodevalue__main(void*) {}

// With inCopyCode set, neither init nor exit touches pVariant, so an instance moved to a new place
// keeps its variant. If only one of the two honoured the flag, the variant would be leaked or
// freed while still in use.
void dl_nodevalue__fb_init(void* pParams) {
  NV_PARAMS(NvInitParams);
  if (p->instance == nullptr || p->inCopyCode != 0) return;
  p->instance->pVariant = new Variant();
}

void dl_nodevalue__fb_exit(void* pParams) {
  NV_PARAMS(NvExitParams);
  if (p->instance == nullptr || p->inCopyCode != 0) return;
  delete p->instance->pVariant;
  // Cleared so that a second exit deletes null, which does nothing, and later calls answer as for
  // a missing variant.
  p->instance->pVariant = nullptr;
}

void dl_nodevalue__gettype(void* pParams) {
  NV_PARAMS(NvReturnParams<int16_t>);
  const Variant* v = variantOf(p->instance);
  const int32_t c = v != nullptr ? static_cast<int32_t>(v->getType()) : 0;
  // Only codes 1 to 28 are passed on. Code 29 therefore reads as 0 here, while gettypeasstring
  // still names it "empty".
  p->ret = static_cast<int16_t>(c >= 1 && c <= 28 ? c : 0);
}

void dl_nodevalue__gettypeasstring(void* pParams) {
  NV_PARAMS(NvTypeTextParams);
  // The zeroed buffer and the limit of 80 characters together guarantee the terminator, which
  // strncpy alone would not.
  std::memset(p->ret, 0, sizeof(p->ret));
  const Variant* v = variantOf(p->instance);
  const char* text = v != nullptr ? rowOf(*v).text : "unknown";
  std::strncpy(p->ret, text, sizeof(p->ret) - 1);
}

void dl_nodevalue__issimpletype(void* pParams) {
  NV_PARAMS(NvReturnParams<uint8_t>);
  const Variant* v = variantOf(p->instance);
  p->ret = v != nullptr && rowOf(*v).simple ? 1 : 0;
}

void dl_nodevalue__isarraytype(void* pParams) {
  NV_PARAMS(NvReturnParams<uint8_t>);
  const Variant* v = variantOf(p->instance);
  p->ret = v != nullptr && rowOf(*v).array ? 1 : 0;
}

void dl_nodevalue__isbuffertype(void* pParams) {
  NV_PARAMS(NvReturnParams<uint8_t>);
  const Variant* v = variantOf(p->instance);
  p->ret = v != nullptr && rowOf(*v).buffer ? 1 : 0;
}

void dl_nodevalue__getdata(void* pParams) {
  NV_PARAMS(NvReturnParams<void*>);
  Variant* v = variantOf(p->instance);
  p->ret = v != nullptr ? v->getData() : nullptr;
}

void dl_nodevalue__getsize(void* pParams) {
  NV_PARAMS(NvReturnParams<uint64_t>);
  const Variant* v = variantOf(p->instance);
  if (v == nullptr) {
    p->ret = 0;
    return;
  }
  // Buffers have a size of their own; for the others the table answers, so a double gives 8 and an
  // empty value 0.
  p->ret = rowOf(*v).buffer ? v->getSize() : rowOf(*v).element;
}

void dl_nodevalue__getcount(void* pParams) {
  NV_PARAMS(NvReturnParams<uint64_t>);
  const Variant* v = variantOf(p->instance);
  p->ret = v != nullptr ? v->getCount() : 0;
}

void dl_nodevalue__settype(void* pParams) {
  NV_PARAMS(NvSetTypeParams);
  Variant* v = variantOf(p->instance);
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  // A type outside 1 to 28 becomes 0, unknown, and is not refused. This also keeps the table
  // access below inside its bounds.
  const int16_t type = p->type >= 1 && p->type <= 28 ? p->type : 0;
  const bool buffer = TYPES[type].buffer;
  // The size counts for buffer types only: int32 with a size of 100 is set with size 0.
  setResult(&p->result, v->setType(static_cast<VariantType>(type), buffer ? p->size : 0));
}

// The store argument is an expression that is expanded inside the body, so it can use the locals v
// and value. Renaming either one breaks the uses below.
#define NV_SETTER(name, ctype, store)                                         \
  void name(void* pParams) {                                                  \
    NV_PARAMS(NvSetParams<ctype>);                                            \
    Variant* v = variantOf(p->instance);                                      \
    if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);        \
    const auto value = p->value;                                              \
    setResult(&p->result, store);                                             \
  }
// The comparison turns any nonzero byte into true and selects the setter for bool rather than
// uint8. The timestamp needs setTimestamp for a similar reason: its C type is the same as that of
// uint64, so overloading could not tell them apart.
NV_SETTER(dl_nodevalue__setvaluebool8, uint8_t, v->setValue(value != 0))
NV_SETTER(dl_nodevalue__setvalueint8, int8_t, v->setValue(value))
NV_SETTER(dl_nodevalue__setvalueuint8, uint8_t, v->setValue(value))
NV_SETTER(dl_nodevalue__setvalueint16, int16_t, v->setValue(value))
NV_SETTER(dl_nodevalue__setvalueuint16, uint16_t, v->setValue(value))
NV_SETTER(dl_nodevalue__setvalueint32, int32_t, v->setValue(value))
NV_SETTER(dl_nodevalue__setvalueuint32, uint32_t, v->setValue(value))
NV_SETTER(dl_nodevalue__setvalueint64, int64_t, v->setValue(value))
NV_SETTER(dl_nodevalue__setvalueuint64, uint64_t, v->setValue(value))
NV_SETTER(dl_nodevalue__setvaluefloat32, float, v->setValue(value))
NV_SETTER(dl_nodevalue__setvaluefloat64, double, v->setValue(value))
NV_SETTER(dl_nodevalue__setvaluetimestamp, uint64_t, v->setTimestamp(value))
NV_SETTER(dl_nodevalue__setvaluestring, const char*, v->setValue(value))
#undef NV_SETTER

#define NV_ARRAY_SETTER(name, type)                                           \
  void name(void* pParams) {                                                  \
    NV_PARAMS(NvSetArrayParams);                                              \
    Variant* v = variantOf(p->instance);                                      \
    if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);        \
    setResult(&p->result, v->setArray(VariantType::type, p->data, p->count)); \
  }
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofbool8, ARRAY_BOOL8)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofint8, ARRAY_INT8)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofuint8, ARRAY_UINT8)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofint16, ARRAY_INT16)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofuint16, ARRAY_UINT16)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofint32, ARRAY_INT32)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofuint32, ARRAY_UINT32)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofint64, ARRAY_INT64)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayofuint64, ARRAY_UINT64)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayoffloat32, ARRAY_FLOAT32)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayoffloat64, ARRAY_FLOAT64)
NV_ARRAY_SETTER(dl_nodevalue__setvaluearrayoftimestamp, ARRAY_TIMESTAMP)
#undef NV_ARRAY_SETTER

void dl_nodevalue__setvaluearrayofstring(void* pParams) {
  NV_PARAMS(NvSetArrayParams);
  Variant* v = variantOf(p->instance);
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  // data is read as a table of count pointers to texts, unlike the numeric arrays, whose elements
  // lie directly in the buffer.
  setResult(&p->result, v->setStrings(static_cast<const char* const*>(p->data), p->count));
}

void dl_nodevalue__setsharedpointer(void* pParams) {
  NV_PARAMS(NvSharedParams);
  Variant* v = variantOf(p->instance);
  // The variant is given the PLC's own buffer, with no copy made here, so the buffer has to stay
  // in place as long as the variant refers to it.
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  const int16_t type = p->type;
  // Exactly the types marked as buffers in TYPES. The others keep their value in the variant and
  // have nothing to point to.
  if (!((type >= 12 && type <= 26) || type == 28)) return setResult(&p->result, DL_TYPE_MISMATCH);
  // Null is accepted only together with size 0, which also protects the write below.
  if (p->data == nullptr && p->size != 0) return setResult(&p->result, DL_INVALID_VALUE);
  // For strings and string arrays this writes into the caller's memory: a 10-byte buffer filled
  // with text keeps 9 characters, and its last byte becomes the terminator.
  auto* bytes = static_cast<char*>(p->data);
  // The text always ends inside the PLC's buffer.
  if ((type == 12 || type == 24) && p->size != 0) bytes[p->size - 1] = '\0';
  const DlResult result = v->setNotOwned(static_cast<VariantType>(type), p->data, p->size);
  // Built only after the variant has accepted the buffer. It is this type that readArray serves
  // from a string table and not from the raw data.
  if (result == DL_OK && type == 24) v->buildStringArray();
  setResult(&p->result, result);
}

// The value is written on failure as well, so the program must look at result before using it.
// Without a variant it is 0.
#define NV_INT_READER(name, ctype, own)                                       \
  void name(void* pParams) {                                                  \
    NV_PARAMS(NvGetParams<ctype>);                                            \
    const Variant* v = variantOf(p->instance);                                \
    if (v == nullptr) {                                                       \
      p->value = 0;                                                           \
      return setResult(&p->result, DL_INVALID_HANDLE);                        \
    }                                                                         \
    ctype value = 0;                                                          \
    const DlResult result = readInteger<ctype>(*v, VariantType::own, value);  \
    p->value = value;                                                         \
    setResult(&p->result, result);                                            \
  }
// The timestamp reader shares the uint64 conversion and its bounds.
NV_INT_READER(dl_nodevalue__getvalueint8, int8_t, INT8)
NV_INT_READER(dl_nodevalue__getvalueuint8, uint8_t, UINT8)
NV_INT_READER(dl_nodevalue__getvalueint16, int16_t, INT16)
NV_INT_READER(dl_nodevalue__getvalueuint16, uint16_t, UINT16)
NV_INT_READER(dl_nodevalue__getvalueint32, int32_t, INT32)
NV_INT_READER(dl_nodevalue__getvalueuint32, uint32_t, UINT32)
NV_INT_READER(dl_nodevalue__getvalueint64, int64_t, INT64)
NV_INT_READER(dl_nodevalue__getvalueuint64, uint64_t, UINT64)
NV_INT_READER(dl_nodevalue__getvaluetimestamp, uint64_t, TIMESTAMP)
#undef NV_INT_READER

void dl_nodevalue__getvaluebool8(void* pParams) {
  NV_PARAMS(NvGetParams<uint8_t>);
  const Variant* v = variantOf(p->instance);
  // Cleared ahead of the null test, so a missing variant also leaves a defined value.
  p->value = 0;
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  uint8_t value = 0;
  const DlResult result = readBool(*v, value);
  p->value = value;
  setResult(&p->result, result);
}

void dl_nodevalue__getvaluefloat32(void* pParams) {
  NV_PARAMS(NvGetParams<float>);
  const Variant* v = variantOf(p->instance);
  p->value = 0;
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  float value = 0;
  const DlResult result = readFloat(*v, VariantType::FLOAT32, value);
  p->value = value;
  setResult(&p->result, result);
}

void dl_nodevalue__getvaluefloat64(void* pParams) {
  NV_PARAMS(NvGetParams<double>);
  const Variant* v = variantOf(p->instance);
  p->value = 0;
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  double value = 0;
  const DlResult result = readFloat(*v, VariantType::FLOAT64, value);
  p->value = value;
  setResult(&p->result, result);
}

void dl_nodevalue__getvaluestring(void* pParams) {
  NV_PARAMS(NvGetParams<const char*>);
  const Variant* v = variantOf(p->instance);
  p->value = nullptr;
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  // No number is converted to text here. The pointer comes straight from the variant, so the
  // program should not keep it after the value changes or the variant is freed.
  if (v->getType() != VariantType::STRING) return setResult(&p->result, DL_TYPE_MISMATCH);
  p->value = static_cast<const char*>(v->getData());
  setResult(&p->result, DL_OK);
}

namespace {
// Static: the enclosing C linkage would otherwise export it under its plain name.
static void readArray(void* pParams, VariantType array, VariantType scalar) {
  // Serves all array readers. Only the exact array type gives DL_OK; a related type still delivers
  // its data, but with DL_TYPE_MISMATCH, so the program can choose to use it.
  NV_PARAMS(NvGetArrayParams);
  Variant* v = variantOf(p->instance);
  p->data = nullptr;
  p->count = 0;
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  const VariantType type = v->getType();
  if (type == array) {
    // For strings the program needs an array of character pointers, which the string table
    // provides and the raw data does not.
    p->data = array == VariantType::ARRAY_STRING ? static_cast<const void*>(v->getStringTable()) : v->getData();
    p->count = static_cast<uint32_t>(v->getCount());
    return setResult(&p->result, DL_OK);
  }
  // Set once for all the paths below, none of which changes it again.
  setResult(&p->result, DL_TYPE_MISMATCH);
  // uint64 and timestamp elements are both 8 bytes wide, so each can be read through the other's
  // array reader.
  const bool u64 = array == VariantType::ARRAY_UINT64, ts = array == VariantType::ARRAY_TIMESTAMP;
  // A single value counts as an array of one: a uint64 scalar read through the timestamp array
  // reader gives one element.
  const bool likeScalar = type == scalar || (u64 && type == VariantType::TIMESTAMP) ||
                          (ts && (type == VariantType::UINT64 || type == VariantType::TIMESTAMP));
  if (likeScalar) {
    // A string's data word holds the pointer to its characters: a table of one.
    p->data = scalar == VariantType::STRING ? static_cast<const void*>(v->getStringAsTable()) : v->getData();
    p->count = 1;
    return;
  }
  if ((u64 && type == VariantType::ARRAY_TIMESTAMP) || (ts && type == VariantType::ARRAY_UINT64)) {
    p->data = v->getData();
    p->count = static_cast<uint32_t>(v->getCount());
    return;
  }
  // The data pointer stays null here although the count is reported: five int16 elements read as
  // int32 give null, 5 and a mismatch. A loop over count alone would therefore read through null.
  p->count = static_cast<uint32_t>(v->getCount());
}
}  // namespace

#define NV_ARRAY_READER(name, array, scalar) \
  void name(void* pParams) { readArray(pParams, VariantType::array, VariantType::scalar); }
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofbool8, ARRAY_BOOL8, BOOL8)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofint8, ARRAY_INT8, INT8)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofuint8, ARRAY_UINT8, UINT8)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofint16, ARRAY_INT16, INT16)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofuint16, ARRAY_UINT16, UINT16)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofint32, ARRAY_INT32, INT32)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofuint32, ARRAY_UINT32, UINT32)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofint64, ARRAY_INT64, INT64)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofuint64, ARRAY_UINT64, UINT64)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayoffloat32, ARRAY_FLOAT32, FLOAT32)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayoffloat64, ARRAY_FLOAT64, FLOAT64)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayoftimestamp, ARRAY_TIMESTAMP, TIMESTAMP)
NV_ARRAY_READER(dl_nodevalue__getvaluearrayofstring, ARRAY_STRING, STRING)
#undef NV_ARRAY_READER

void dl_nodevalue__checkconvert(void* pParams) {
  // Runs the getters' own conversions on a throwaway variable, so the answer depends on the
  // current value and not just on its type: a double of 2.0 converts to int32, one of 2.5 gives
  // DL_INVALID_VALUE.
  NV_PARAMS(NvCheckParams);
  const Variant* v = variantOf(p->instance);
  if (v == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  const int16_t target = p->type;
  const int32_t c = static_cast<int32_t>(v->getType());
  // A target outside the known codes is treated as unknown, which only a variant of type 0
  // matches.
  if (target < 1 || target > 28) return setResult(&p->result, c == 0 ? DL_OK : DL_TYPE_MISMATCH);
  // Settles equal types without a conversion. For strings, arrays, raw data and flatbuffers this
  // is the only way to get DL_OK.
  if (target == c) return setResult(&p->result, DL_OK);
  DlResult result = DL_TYPE_MISMATCH;
  switch (target) {
    // The same source types as readBool accepts; no value needs to be read because none can fail.
    case 1: result = ((c >= 1 && c <= 11) || c == 27) ? DL_OK : DL_TYPE_MISMATCH; break;
    case 2: { int8_t x; result = readInteger(*v, VariantType::INT8, x); break; }
    case 3: { uint8_t x; result = readInteger(*v, VariantType::UINT8, x); break; }
    case 4: { int16_t x; result = readInteger(*v, VariantType::INT16, x); break; }
    case 5: { uint16_t x; result = readInteger(*v, VariantType::UINT16, x); break; }
    case 6: { int32_t x; result = readInteger(*v, VariantType::INT32, x); break; }
    case 7: { uint32_t x; result = readInteger(*v, VariantType::UINT32, x); break; }
    case 8: { int64_t x; result = readInteger(*v, VariantType::INT64, x); break; }
    case 9: { uint64_t x; result = readInteger(*v, VariantType::UINT64, x); break; }
    case 27: { uint64_t x; result = readInteger(*v, VariantType::TIMESTAMP, x); break; }
    case 10: { float x; result = readFloat(*v, VariantType::FLOAT32, x); break; }
    case 11: { double x; result = readFloat(*v, VariantType::FLOAT64, x); break; }
    default: break;
  }
  setResult(&p->result, result);
}

void dl_convertnodevaluetodiagnosis(void* pParams) {
  NV_PARAMS(NvDiagnosisParams);
  const Variant* v = variantOf(p->value);
  if (v == nullptr || p->diagnosis == nullptr) return setResult(&p->result, DL_INVALID_HANDLE);
  // The emptiness tests come before the verifier, which needs a real buffer to look at.
  if (v->getType() != VariantType::FLATBUFFERS || v->getSize() == 0 || v->getData() == nullptr)
    return setResult(&p->result, DL_TYPE_MISMATCH);
  // GetRoot checks nothing itself, so the offsets are verified before any field is read. The null
  // argument means that no file identifier is demanded.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v->getData()), v->getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return setResult(&p->result, DL_TYPE_MISMATCH);
  const auto* diagnosis = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(v->getData());
  p->diagnosis->mainDiagnosisCode = diagnosis->mainDiagnosisCode();
  p->diagnosis->detailedDiagnosisCode = diagnosis->detailedDiagnosisCode();
  // An absent text field comes back as null, and the record's text is then left as it was.
  if (const auto* text = diagnosis->dynamicDescription()) {
    char* out = p->diagnosis->dynamicDescription;
    std::memset(out, 0, sizeof(p->diagnosis->dynamicDescription));
    // At most 255 bytes are copied, which leaves index 255 for the terminator: a text of 300 bytes
    // loses its last 45. For shorter texts the cleared buffer already ends them.
    std::memcpy(out, text->data(), std::min<size_t>(text->size(), 255));
    out[255] = '\0';
  }
  setResult(&p->result, DL_OK);
}

}  // extern "C"
