// C interface on variants: a thin layer over Variant. Null handles answer
// DL_INVALID_HANDLE or read as 0 / null; no exception leaves a function.

#include <cstring>
#include <new>

#include "comm/datalayer/c/datalayer_variant_c.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {
// Gives DLR_variantCheckConvert its way to Variant::checkConvert. Hidden visibility keeps the
// helper's symbol out of a shared library's exported names, so it doesn't become part of the C
// interface.
struct [[gnu::visibility("hidden")]] VariantConversionCheck {
  static DlResult check(const Variant& v, VariantType target) noexcept { return v.checkConvert(target); }
};
}  // namespace comm::datalayer

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

// The cast checks nothing at run time. Null stays null, which is what the callers test for; a
// non-null handle must point to a living Variant, such as one from DLR_variantCreate.
Variant* toVariant(DLR_VARIANT v) { return static_cast<Variant*>(v); }
// In a parameter declared const DLR_VARIANT, const covers only the handle itself, not the object
// behind it. This cast adds the missing const, so the readers below can call const methods only.
const Variant* toConstVariant(const DLR_VARIANT v) { return static_cast<const Variant*>(v); }

// T is deduced from the calling wrapper's value parameter, so the C signature alone decides which
// type reaches setValue. Changing a wrapper's parameter type would also change what gets stored.
template <typename T>
DLR_RESULT setScalar(DLR_VARIANT variant, T value) {
  Variant* v = toVariant(variant);
  if (v == nullptr) {
    return DL_INVALID_HANDLE;
  }
  // DlResult is converted to int32_t first and then to the C result type. The other functions that
  // pass on a DlResult use the same two steps.
  return static_cast<DLR_RESULT>(static_cast<int32_t>(v->setValue(value)));
}

// The values arrive untyped, so the type tag is the only statement of their element type. Each
// wrapper must pair its pointer type with the matching tag, because a wrong pair would still
// compile.
DLR_RESULT setArray(DLR_VARIANT variant, VariantType type, const void* values, size_t count) {
  Variant* v = toVariant(variant);
  if (v == nullptr) {
    return DL_INVALID_HANDLE;
  }
  return static_cast<DLR_RESULT>(static_cast<int32_t>(v->setArray(type, values, count)));
}

// Pointer to one inline element or to the buffer of the matching array.
template <typename T>
const T* arrayPointer(const DLR_VARIANT variant, VariantType scalar, VariantType array) {
  const Variant* v = toConstVariant(variant);
  if (v == nullptr) {
    return nullptr;
  }
  // getData is untyped, so the held type is tested before the cast. A variant holding INT16 that
  // is asked for int32_t elements gives null; nothing is converted or reinterpreted here.
  if (v->getType() == scalar || v->getType() == array) {
    return static_cast<const T*>(v->getData());
  }
  return nullptr;
}

// Plain UINT64 values and timestamps are both read as uint64_t, so either getter accepts the
// scalar and array forms of both. arrayPointer can't serve here because it admits just one scalar
// and one array type.
const uint64_t* timestampPointer(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  if (v == nullptr) {
    return nullptr;
  }
  switch (v->getType()) {
    case VariantType::UINT64:
    case VariantType::TIMESTAMP:
    case VariantType::ARRAY_UINT64:
    case VariantType::ARRAY_TIMESTAMP: return static_cast<const uint64_t*>(v->getData());
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

// The nothrow form turns a failed allocation into a null handle instead of an exception that would
// cross into C code. The caller owns the handle and gives it back through DLR_variantDelete.
DLR_VARIANT DLR_variantCreate(void) { return new (std::nothrow) Variant(); }

// Deleting null does nothing in C++, so no handle test is needed. After the call the handle is
// dead, and so are pointers into the variant's own data that a getter returned earlier.
void DLR_variantDelete(DLR_VARIANT variant) { delete toVariant(variant); }

// The scalar setters differ only in their parameter type. Top-level const is dropped in deduction,
// so const bool selects setScalar<bool>, and a null handle is answered inside setScalar.
DLR_RESULT DLR_variantSetBOOL8(DLR_VARIANT variant, const bool value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetINT8(DLR_VARIANT variant, const int8_t value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetUINT8(DLR_VARIANT variant, const uint8_t value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetINT16(DLR_VARIANT variant, const int16_t value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetUINT16(DLR_VARIANT variant, const uint16_t value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetINT32(DLR_VARIANT variant, const int32_t value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetUINT32(DLR_VARIANT variant, const uint32_t value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetINT64(DLR_VARIANT variant, const int64_t value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetUINT64(DLR_VARIANT variant, const uint64_t value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetFLOAT32(DLR_VARIANT variant, const float value) { return setScalar(variant, value); }
DLR_RESULT DLR_variantSetFLOAT64(DLR_VARIANT variant, const double value) { return setScalar(variant, value); }

// A timestamp has the same C type as a UINT64 value, so setScalar would deduce uint64_t and could
// not tell the two apart. That is why this setter calls a method of its own.
DLR_RESULT DLR_variantSetTimestamp(DLR_VARIANT variant, const uint64_t value) {
  Variant* v = toVariant(variant);
  if (v == nullptr) {
    return DL_INVALID_HANDLE;
  }
  return static_cast<DLR_RESULT>(static_cast<int32_t>(v->setTimestamp(value)));
}

DLR_RESULT DLR_variantSetSTRING(DLR_VARIANT variant, const char* value) {
  Variant* v = toVariant(variant);
  if (v == nullptr) {
    return DL_INVALID_HANDLE;
  }
  // A null text is replaced before the call, so setValue doesn't receive a null pointer and the
  // caller gets no separate error for it.
  return static_cast<DLR_RESULT>(static_cast<int32_t>(v->setValue(value != nullptr ? value : "")));
}

DLR_RESULT DLR_variantSetARRAY_OF_BOOL8(DLR_VARIANT variant, const bool* values, const size_t count) {
  // setArray passes on a type tag and an element count but no element size, so a wider bool would
  // go unnoticed at run time. The assertion stops the build instead.
  static_assert(sizeof(bool) == 1, "bool8 arrays hold one byte per element");
  return setArray(variant, VariantType::ARRAY_BOOL8, values, count);
}
// As in the other array setters, values and count go on unexamined. The answer for a null pointer
// or a count of zero is whatever Variant::setArray returns.
DLR_RESULT DLR_variantSetARRAY_OF_INT8(DLR_VARIANT variant, const int8_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_INT8, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_UINT8(DLR_VARIANT variant, const uint8_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_UINT8, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_INT16(DLR_VARIANT variant, const int16_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_INT16, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_UINT16(DLR_VARIANT variant, const uint16_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_UINT16, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_INT32(DLR_VARIANT variant, const int32_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_INT32, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_UINT32(DLR_VARIANT variant, const uint32_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_UINT32, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_INT64(DLR_VARIANT variant, const int64_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_INT64, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_UINT64(DLR_VARIANT variant, const uint64_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_UINT64, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_FLOAT32(DLR_VARIANT variant, const float* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_FLOAT32, values, count);
}
DLR_RESULT DLR_variantSetARRAY_OF_FLOAT64(DLR_VARIANT variant, const double* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_FLOAT64, values, count);
}
// The element type is the same as for ARRAY_UINT64, so only the tag marks these numbers as
// timestamps.
DLR_RESULT DLR_variantSetARRAY_OF_TIMESTAMP(DLR_VARIANT variant, const uint64_t* values, const size_t count) {
  return setArray(variant, VariantType::ARRAY_TIMESTAMP, values, count);
}
// The data travels as an array of one-byte elements, so size is both the element count and the
// byte count.
DLR_RESULT DLR_variantSetFlatbuffers(DLR_VARIANT variant, const int8_t* data, const size_t size) {
  return setArray(variant, VariantType::FLATBUFFERS, data, size);
}

// The elements are pointers to separate texts, not values lying side by side, so this setter calls
// setStrings instead of going through the setArray helper.
DLR_RESULT DLR_variantSetARRAY_OF_STRING(DLR_VARIANT variant, const char** values, const size_t count) {
  Variant* v = toVariant(variant);
  if (v == nullptr) {
    return DL_INVALID_HANDLE;
  }
  return static_cast<DLR_RESULT>(static_cast<int32_t>(v->setStrings(values, count)));
}

// The null test has to come first, since && then skips the call on a null handle. A false result
// may therefore mean a stored false or no variant; DLR_variantGetType tells a null handle apart.
bool DLR_variantGetBOOL8(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr && v->getBool8();
}
int8_t DLR_variantGetINT8(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  // Both branches of the conditional meet as int, and the return narrows the result back to
  // int8_t. The value came from an int8_t, so nothing is lost: -5 stays -5.
  return v != nullptr ? v->getInt8() : 0;
}
uint8_t DLR_variantGetUINT8(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getUint8() : 0;
}
int16_t DLR_variantGetINT16(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getInt16() : 0;
}
uint16_t DLR_variantGetUINT16(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getUint16() : 0;
}
int32_t DLR_variantGetINT32(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getInt32() : 0;
}
uint32_t DLR_variantGetUINT32(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getUint32() : 0;
}
int64_t DLR_variantGetINT64(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getInt64() : 0;
}
uint64_t DLR_variantGetUINT64(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getUint64() : 0;
}
float DLR_variantGetFLOAT32(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  // The 0.0f literal keeps the whole expression in float; 0.0 would widen it to double and narrow
  // it again.
  return v != nullptr ? v->getFloat32() : 0.0f;
}
double DLR_variantGetFLOAT64(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getFloat64() : 0.0;
}

// A null handle gives a null pointer here, not an empty text, so callers must test the result
// before using it as a string.
const char* DLR_variantGetSTRING(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getString() : nullptr;
}

// The array getters also accept the matching scalar, which then reads as an array of one element.
// A type other than these two gives null.
const bool* DLR_variantGetArrayOfBOOL8(const DLR_VARIANT variant) {
  return arrayPointer<bool>(variant, VariantType::BOOL8, VariantType::ARRAY_BOOL8);
}
const int8_t* DLR_variantGetArrayOfINT8(const DLR_VARIANT variant) {
  return arrayPointer<int8_t>(variant, VariantType::INT8, VariantType::ARRAY_INT8);
}
const uint8_t* DLR_variantGetArrayOfUINT8(const DLR_VARIANT variant) {
  return arrayPointer<uint8_t>(variant, VariantType::UINT8, VariantType::ARRAY_UINT8);
}
const int16_t* DLR_variantGetArrayOfINT16(const DLR_VARIANT variant) {
  return arrayPointer<int16_t>(variant, VariantType::INT16, VariantType::ARRAY_INT16);
}
const uint16_t* DLR_variantGetArrayOfUINT16(const DLR_VARIANT variant) {
  return arrayPointer<uint16_t>(variant, VariantType::UINT16, VariantType::ARRAY_UINT16);
}
const int32_t* DLR_variantGetArrayOfINT32(const DLR_VARIANT variant) {
  return arrayPointer<int32_t>(variant, VariantType::INT32, VariantType::ARRAY_INT32);
}
const uint32_t* DLR_variantGetArrayOfUINT32(const DLR_VARIANT variant) {
  return arrayPointer<uint32_t>(variant, VariantType::UINT32, VariantType::ARRAY_UINT32);
}
const int64_t* DLR_variantGetArrayOfINT64(const DLR_VARIANT variant) {
  return arrayPointer<int64_t>(variant, VariantType::INT64, VariantType::ARRAY_INT64);
}
// Shares timestampPointer with DLR_variantGetArrayOfTIMESTAMP, so a variant holding timestamps
// answers here too. Callers who need to know which kind they have must ask DLR_variantGetType.
const uint64_t* DLR_variantGetArrayOfUINT64(const DLR_VARIANT variant) { return timestampPointer(variant); }
const float* DLR_variantGetArrayOfFLOAT32(const DLR_VARIANT variant) {
  return arrayPointer<float>(variant, VariantType::FLOAT32, VariantType::ARRAY_FLOAT32);
}
const double* DLR_variantGetArrayOfFLOAT64(const DLR_VARIANT variant) {
  return arrayPointer<double>(variant, VariantType::FLOAT64, VariantType::ARRAY_FLOAT64);
}
const uint64_t* DLR_variantGetArrayOfTIMESTAMP(const DLR_VARIANT variant) { return timestampPointer(variant); }

const char** DLR_variantGetArrayOfSTRING(const DLR_VARIANT variant) {
  // Uses the non-const conversion although the parameter reads as const, so both table calls below
  // run on a mutable Variant.
  Variant* v = toVariant(variant);
  if (v == nullptr) {
    return nullptr;
  }
  if (v->getType() == VariantType::ARRAY_STRING) {
    // The const_cast changes constness only, to fit the C signature. The table is still the
    // variant's answer to a read and isn't handed over to the caller.
    return const_cast<const char**>(v->getStringTable());
  }
  // A single string is offered as a table too, just as the numeric getters accept a scalar in
  // place of an array.
  if (v->getType() == VariantType::STRING) {
    return const_cast<const char**>(v->getStringAsTable());
  }
  return nullptr;
}

DLR_VARIANT_TYPE DLR_variantGetType(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  // The number of the C++ enumerator is taken over unchanged, so VariantType and DLR_VARIANT_TYPE
  // must keep the same numbering. DLR_variantConvertTo relies on this in the other direction.
  return v != nullptr ? static_cast<DLR_VARIANT_TYPE>(v->getType()) : DLR_VARIANT_TYPE_UNKNOWN;
}

// Unlike the typed array getters, this one doesn't test the held type. The int8_t pointer is just
// a view of bytes, and the caller needs DLR_variantGetType and DLR_variantGetSize to read them.
const int8_t* DLR_variantGetData(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? static_cast<const int8_t*>(v->getData()) : nullptr;
}

size_t DLR_variantGetSize(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  if (v == nullptr) {
    return 0;
  }
  // Buffer types report the size of what this variant holds. For the others the size follows from
  // the type alone, so the variant's content isn't consulted.
  return Variant::isBufferType(v->getType()) ? v->getSize() : Variant::getElementSize(v->getType());
}

size_t DLR_variantGetCount(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? v->getCount() : 0;
}

DLR_RESULT DLR_variantCheckConvert(const DLR_VARIANT variant, DLR_VARIANT_TYPE type) {
  const Variant* v = toConstVariant(variant);
  if (v == nullptr) {
    return DL_INVALID_HANDLE;
  }
  // The requested type is cast without a range check, so a number outside the enumeration reaches
  // checkConvert as it is. The variant is passed as const and stays unchanged.
  return static_cast<DLR_RESULT>(
      static_cast<int32_t>(comm::datalayer::VariantConversionCheck::check(*v, static_cast<VariantType>(type))));
}

// Works on the handle's own variant, where DLR_variantCheckConvert only asks. Pointers fetched
// from a getter before the call should be fetched again afterwards.
DLR_RESULT DLR_variantConvertTo(DLR_VARIANT variant, DLR_VARIANT_TYPE type) {
  Variant* v = toVariant(variant);
  if (v == nullptr) {
    return DL_INVALID_HANDLE;
  }
  return static_cast<DLR_RESULT>(static_cast<int32_t>(v->convertTo(static_cast<VariantType>(type))));
}

DLR_RESULT DLR_variantCopy(DLR_VARIANT dest, const DLR_VARIANT src) {
  Variant* d = toVariant(dest);
  const Variant* s = toConstVariant(src);
  if (d == nullptr || s == nullptr) {
    return DL_INVALID_HANDLE;
  }
  // Two equal handles mean the same object, which already equals itself, so the assignment and its
  // possible allocation are skipped.
  if (d == s) {
    return DL_OK;
  }
  // Copying may allocate, and an exception must not travel into C callers, so running out of
  // memory becomes a result code.
  try {
    *d = *s;
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

bool DLR_variantEqual(const DLR_VARIANT variant1, const DLR_VARIANT variant2) {
  const Variant* a = toConstVariant(variant1);
  const Variant* b = toConstVariant(variant2);
  // Null equals nothing here, not even another null: comparing two null handles gives false.
  if (a == nullptr || b == nullptr) {
    return false;
  }
  return *a == *b;
}

// Names the held type, not the value. A null handle yields a string literal instead of a null
// pointer, so the result can be printed without a test.
const char* DLR_getTypeAsString(const DLR_VARIANT variant) {
  const Variant* v = toConstVariant(variant);
  return v != nullptr ? Variant::getTypeName(v->getType()) : "";
}

DLR_VARIANT_TYPE DLR_getTypeByName(const char* name) {
  // A null name is answered here, before Variant::getTypeByName sees it. A name that isn't null is
  // left to that lookup.
  if (name == nullptr) {
    return DLR_VARIANT_TYPE_UNKNOWN;
  }
  return static_cast<DLR_VARIANT_TYPE>(Variant::getTypeByName(name));
}

}  // extern "C"
