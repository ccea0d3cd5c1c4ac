/*
 * Exposes the ESI generator class as C functions that work on an opaque handle. Create allocates
 * the object and returns its address as the handle; the other calls convert the handle back to an
 * object pointer and forward their arguments to the method. A failed conversion returns its error
 * code before the object is touched. The caller owns the handle and ends its life with Delete.
 */
#include "ecat_utils/iECAT_EsiGenerator.h"

#include "ECAT_Internal.h"
#include "ecat_utils/xECAT_EsiGenerator.h"

extern "C" {

// A null phHandle is refused before anything is allocated, and when memory runs out the caller's
// variable keeps its old value.
uint32_t u32ECAT_EsiGenerator_Create(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32CreateHandle<xECAT_EsiGenerator>(phHandle);
}
// Takes the handle by address so that it can be set to ECAT_HANDLE_INVALID; a second Delete
// through the same variable then does nothing and still returns success. Other copies of the
// handle are not reset.
uint32_t u32ECAT_EsiGenerator_Delete(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32DeleteHandle<xECAT_EsiGenerator>(phHandle);
}
// ECAT_CALL declares the locals po and conv and contains the return, so it has to be the whole
// body, and the handle parameter must be called hHandle.
uint32_t u32ECAT_EsiGenerator_ParseImageFile(ECAT_HANDLE hHandle, const char* pcPath) {
    ECAT_CALL(xECAT_EsiGenerator, u32ParseFile(pcPath));
}
uint32_t u32ECAT_EsiGenerator_ParseImageRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data, uint32_t u32Size) {
    ECAT_CALL(xECAT_EsiGenerator, u32ParseImage(pu8Data, u32Size));
}
uint32_t u32ECAT_EsiGenerator_GetImageSize(ECAT_HANDLE hHandle, uint32_t* pu32Size) {
    ECAT_CALL(xECAT_EsiGenerator, u32GetImageSize(pu32Size));
}
uint32_t u32ECAT_EsiGenerator_GetImageRaw(ECAT_HANDLE hHandle, uint32_t u32Offset, uint8_t* pu8Buffer, uint32_t u32Capacity, uint32_t* pu32Length) {
    ECAT_CALL(xECAT_EsiGenerator, u32GetImageRaw(u32Offset, pu8Buffer, u32Capacity, pu32Length));
}
uint32_t u32ECAT_EsiGenerator_GenerateEsiFile(ECAT_HANDLE hHandle, const char* pcPath) {
    ECAT_CALL(xECAT_EsiGenerator, u32GenerateEsiFile(pcPath));
}
uint32_t u32ECAT_EsiGenerator_SetIndentSize(ECAT_HANDLE hHandle, uint32_t u32Value) {
    ECAT_CALL(xECAT_EsiGenerator, u32SetIndentSize(u32Value));
}
uint32_t u32ECAT_EsiGenerator_GetIndentSize(ECAT_HANDLE hHandle, uint32_t* pu32Value) {
    ECAT_CALL(xECAT_EsiGenerator, u32GetIndentSize(pu32Value));
}
uint32_t u32ECAT_EsiGenerator_SetInsertSpaces(ECAT_HANDLE hHandle, int32_t i32Value) {
    ECAT_CALL(xECAT_EsiGenerator, u32SetInsertSpaces(i32Value));
}
uint32_t u32ECAT_EsiGenerator_GetInsertSpaces(ECAT_HANDLE hHandle, int32_t* pi32Value) {
    ECAT_CALL(xECAT_EsiGenerator, u32GetInsertSpaces(pi32Value));
}
uint32_t u32ECAT_EsiGenerator_SetTwincatCompatibility(ECAT_HANDLE hHandle, int32_t i32Value) {
    ECAT_CALL(xECAT_EsiGenerator, u32SetTwincatCompatibility(i32Value));
}
uint32_t u32ECAT_EsiGenerator_GetTwincatCompatibility(ECAT_HANDLE hHandle, int32_t* pi32Value) {
    ECAT_CALL(xECAT_EsiGenerator, u32GetTwincatCompatibility(pi32Value));
}
uint32_t u32ECAT_EsiGenerator_SetVelorKelvaneExtensions(ECAT_HANDLE hHandle, int32_t i32Value) {
    ECAT_CALL(xECAT_EsiGenerator, u32SetVelorKelvaneExtensions(i32Value));
}
uint32_t u32ECAT_EsiGenerator_GetVelorKelvaneExtensions(ECAT_HANDLE hHandle, int32_t* pi32Value) {
    ECAT_CALL(xECAT_EsiGenerator, u32GetVelorKelvaneExtensions(pi32Value));
}

}  // extern "C"
