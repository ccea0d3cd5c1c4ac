/*
 * Exposes the SII updater class as C functions on an opaque handle. The object takes two inputs, a
 * primary and a secondary image, each from a file or from memory, and generates an image to a file
 * or into a buffer. Each call first converts the handle and returns the conversion error if that
 * fails; otherwise the method's own result code is handed back.
 */
#include "ecat_utils/iECAT_SiiUpdater.h"

#include "ECAT_Internal.h"
#include "ecat_utils/xECAT_SiiUpdater.h"

extern "C" {

uint32_t u32ECAT_SiiUpdater_Create(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32CreateHandle<xECAT_SiiUpdater>(phHandle);
}
// Frees the object and invalidates the caller's variable, so the handle must not be in use by
// another call at that moment.
uint32_t u32ECAT_SiiUpdater_Delete(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32DeleteHandle<xECAT_SiiUpdater>(phHandle);
}
// Primary and secondary have separate calls with the same parameters; the compiler cannot notice
// if they are swapped.
uint32_t u32ECAT_SiiUpdater_ParsePrimaryFile(ECAT_HANDLE hHandle, const char* pcPath) {
    ECAT_CALL(xECAT_SiiUpdater, u32ParsePrimaryFile(pcPath));
}
uint32_t u32ECAT_SiiUpdater_ParseSecondaryFile(ECAT_HANDLE hHandle, const char* pcPath) {
    ECAT_CALL(xECAT_SiiUpdater, u32ParseSecondaryFile(pcPath));
}
uint32_t u32ECAT_SiiUpdater_ParsePrimaryRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data, uint32_t u32Length) {
    ECAT_CALL(xECAT_SiiUpdater, u32ParsePrimaryRaw(pu8Data, u32Length));
}
uint32_t u32ECAT_SiiUpdater_ParseSecondaryRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data, uint32_t u32Length) {
    ECAT_CALL(xECAT_SiiUpdater, u32ParseSecondaryRaw(pu8Data, u32Length));
}
uint32_t u32ECAT_SiiUpdater_GetPrimarySize(ECAT_HANDLE hHandle, uint32_t* pu32Size) {
    ECAT_CALL(xECAT_SiiUpdater, u32GetPrimarySize(pu32Size));
}
uint32_t u32ECAT_SiiUpdater_GenerateImageFile(ECAT_HANDLE hHandle, const char* pcPath) {
    ECAT_CALL(xECAT_SiiUpdater, u32GenerateImageFile(pcPath));
}
// The buffer belongs to the caller, and its size in bytes is passed along with it.
uint32_t u32ECAT_SiiUpdater_GenerateImageRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length) {
    ECAT_CALL(xECAT_SiiUpdater, u32GenerateImageRaw(pu8Buffer, u32Size, pu32Length));
}
// The pattern is given as bytes with a length, so it may contain zeros; the length query below
// takes no buffer.
uint32_t u32ECAT_SiiUpdater_SetFillPattern(ECAT_HANDLE hHandle, const uint8_t* pu8Pattern, uint32_t u32Length) {
    ECAT_CALL(xECAT_SiiUpdater, u32SetFillPattern(pu8Pattern, u32Length));
}
uint32_t u32ECAT_SiiUpdater_GetFillPattern(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length) {
    ECAT_CALL(xECAT_SiiUpdater, u32GetFillPattern(pu8Buffer, u32Size, pu32Length));
}
uint32_t u32ECAT_SiiUpdater_GetFillPatternLength(ECAT_HANDLE hHandle, uint32_t* pu32Length) {
    ECAT_CALL(xECAT_SiiUpdater, u32GetFillPatternLength(pu32Length));
}

}  // extern "C"
