/*
 * Exported C functions on variants, result names and type names.
 * Compiles as C11 and C++.
 */
#ifndef COMM_DATALAYER_C_DATALAYER_VARIANT_C_H
#define COMM_DATALAYER_C_DATALAYER_VARIANT_C_H

#include "comm/datalayer/c/datalayer_types_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Name of a result code; "unknown" for codes without a name. Never null. */
DLR_EXPORT const char* DLR_resultToString(DLR_RESULT result);

/* A new variant of type unknown; free it with DLR_variantDelete. */
DLR_EXPORT DLR_VARIANT DLR_variantCreate(void);
/* Releases the value and frees the variant; null does nothing. */
DLR_EXPORT void DLR_variantDelete(DLR_VARIANT variant);

/* Setters. A null variant answers DL_INVALID_HANDLE. */
DLR_EXPORT DLR_RESULT DLR_variantSetBOOL8(DLR_VARIANT variant, const bool value);
DLR_EXPORT DLR_RESULT DLR_variantSetINT8(DLR_VARIANT variant, const int8_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetUINT8(DLR_VARIANT variant, const uint8_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetINT16(DLR_VARIANT variant, const int16_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetUINT16(DLR_VARIANT variant, const uint16_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetINT32(DLR_VARIANT variant, const int32_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetUINT32(DLR_VARIANT variant, const uint32_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetINT64(DLR_VARIANT variant, const int64_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetUINT64(DLR_VARIANT variant, const uint64_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetTimestamp(DLR_VARIANT variant, const uint64_t value);
DLR_EXPORT DLR_RESULT DLR_variantSetFLOAT32(DLR_VARIANT variant, const float value);
DLR_EXPORT DLR_RESULT DLR_variantSetFLOAT64(DLR_VARIANT variant, const double value);
/* A null text stores the empty text. */
DLR_EXPORT DLR_RESULT DLR_variantSetSTRING(DLR_VARIANT variant, const char* value);
/* Array setters: count 0 gives an empty array and does not read the
 * pointer; a null pointer with count > 0 answers DL_INVALID_VALUE. */
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_BOOL8(DLR_VARIANT variant, const bool* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_INT8(DLR_VARIANT variant, const int8_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_UINT8(DLR_VARIANT variant, const uint8_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_INT16(DLR_VARIANT variant, const int16_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_UINT16(DLR_VARIANT variant, const uint16_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_INT32(DLR_VARIANT variant, const int32_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_UINT32(DLR_VARIANT variant, const uint32_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_INT64(DLR_VARIANT variant, const int64_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_UINT64(DLR_VARIANT variant, const uint64_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_FLOAT32(DLR_VARIANT variant, const float* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_FLOAT64(DLR_VARIANT variant, const double* values, const size_t count);
/* A null entry stores the empty text. */
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_STRING(DLR_VARIANT variant, const char** values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetARRAY_OF_TIMESTAMP(DLR_VARIANT variant, const uint64_t* values, const size_t count);
DLR_EXPORT DLR_RESULT DLR_variantSetFlatbuffers(DLR_VARIANT variant, const int8_t* data, const size_t size);

/* Lenient scalar reads: 0, false or 0.0 when the value does not fit, the
 * type has no scalar value or the handle is null. */
DLR_EXPORT bool DLR_variantGetBOOL8(const DLR_VARIANT variant);
DLR_EXPORT int8_t DLR_variantGetINT8(const DLR_VARIANT variant);
DLR_EXPORT uint8_t DLR_variantGetUINT8(const DLR_VARIANT variant);
DLR_EXPORT int16_t DLR_variantGetINT16(const DLR_VARIANT variant);
DLR_EXPORT uint16_t DLR_variantGetUINT16(const DLR_VARIANT variant);
DLR_EXPORT int32_t DLR_variantGetINT32(const DLR_VARIANT variant);
DLR_EXPORT uint32_t DLR_variantGetUINT32(const DLR_VARIANT variant);
DLR_EXPORT int64_t DLR_variantGetINT64(const DLR_VARIANT variant);
DLR_EXPORT uint64_t DLR_variantGetUINT64(const DLR_VARIANT variant);
DLR_EXPORT float DLR_variantGetFLOAT32(const DLR_VARIANT variant);
DLR_EXPORT double DLR_variantGetFLOAT64(const DLR_VARIANT variant);

/* Pointer reads, valid until the variant changes; null on type mismatch. */
DLR_EXPORT const char* DLR_variantGetSTRING(const DLR_VARIANT variant);
DLR_EXPORT const bool* DLR_variantGetArrayOfBOOL8(const DLR_VARIANT variant);
DLR_EXPORT const int8_t* DLR_variantGetArrayOfINT8(const DLR_VARIANT variant);
DLR_EXPORT const uint8_t* DLR_variantGetArrayOfUINT8(const DLR_VARIANT variant);
DLR_EXPORT const int16_t* DLR_variantGetArrayOfINT16(const DLR_VARIANT variant);
DLR_EXPORT const uint16_t* DLR_variantGetArrayOfUINT16(const DLR_VARIANT variant);
DLR_EXPORT const int32_t* DLR_variantGetArrayOfINT32(const DLR_VARIANT variant);
DLR_EXPORT const uint32_t* DLR_variantGetArrayOfUINT32(const DLR_VARIANT variant);
DLR_EXPORT const int64_t* DLR_variantGetArrayOfINT64(const DLR_VARIANT variant);
DLR_EXPORT const uint64_t* DLR_variantGetArrayOfUINT64(const DLR_VARIANT variant);
DLR_EXPORT const float* DLR_variantGetArrayOfFLOAT32(const DLR_VARIANT variant);
DLR_EXPORT const double* DLR_variantGetArrayOfFLOAT64(const DLR_VARIANT variant);
DLR_EXPORT const uint64_t* DLR_variantGetArrayOfTIMESTAMP(const DLR_VARIANT variant);
DLR_EXPORT const char** DLR_variantGetArrayOfSTRING(const DLR_VARIANT variant);

/* General queries; a null handle gives 0 / null / unknown. */
DLR_EXPORT DLR_VARIANT_TYPE DLR_variantGetType(const DLR_VARIANT variant);
DLR_EXPORT const int8_t* DLR_variantGetData(const DLR_VARIANT variant);
DLR_EXPORT size_t DLR_variantGetSize(const DLR_VARIANT variant);
DLR_EXPORT size_t DLR_variantGetCount(const DLR_VARIANT variant);

/* Checked conversion and copy; null handles answer DL_INVALID_HANDLE. */
DLR_EXPORT DLR_RESULT DLR_variantCheckConvert(const DLR_VARIANT variant, DLR_VARIANT_TYPE type);
DLR_EXPORT DLR_RESULT DLR_variantConvertTo(DLR_VARIANT variant, DLR_VARIANT_TYPE type);
DLR_EXPORT DLR_RESULT DLR_variantCopy(DLR_VARIANT dest, const DLR_VARIANT src);
/* Same type and value; false when either handle is null. */
DLR_EXPORT bool DLR_variantEqual(const DLR_VARIANT variant1, const DLR_VARIANT variant2);

/* Name of the variant's type; "" for codes without a name or null. */
DLR_EXPORT const char* DLR_getTypeAsString(const DLR_VARIANT variant);
/* Type code of a name; unknown for other names and for null. */
DLR_EXPORT DLR_VARIANT_TYPE DLR_getTypeByName(const char* name);

#ifdef __cplusplus
}
#endif

#endif
