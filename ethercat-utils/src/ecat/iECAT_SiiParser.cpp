/*
 * Exposes the SII parser class as C functions on an opaque handle. Create makes the object, a
 * parse call hands it an image from a file or from memory, and the remaining calls query it
 * through output pointers until Delete frees it. The wrappers add no checks of their own beyond
 * the handle: once it converts, arguments and result code pass straight through. Many queries come
 * in pairs, one for a count and one that takes an index.
 */
#include "ecat_utils/iECAT_SiiParser.h"

#include "ECAT_Internal.h"
#include "ecat_utils/xECAT_SiiParser.h"

// The forwarded call is a single macro argument although it may hold commas, because they stand
// inside its parentheses. The expansion declares po and conv and ends in a return, so a wrapper
// can have no parameter of those names and no statement after it.
#define PARSER_CALL(CALL) ECAT_CALL(xECAT_SiiParser, CALL)

extern "C" {

// The handle is the object's address as a number, and it is written only after the allocation has
// succeeded.
uint32_t u32ECAT_SiiParser_Create(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32CreateHandle<xECAT_SiiParser>(phHandle);
}
// Returns success even for a null pointer or a handle that does not convert, so clean-up code can
// call it without a check. Only a handle that was really deleted is overwritten with
// ECAT_HANDLE_INVALID.
uint32_t u32ECAT_SiiParser_Delete(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32DeleteHandle<xECAT_SiiParser>(phHandle);
}
// The path is passed on as given; a null path is not caught here but reaches the class method.
uint32_t u32ECAT_SiiParser_ParseImageFile(ECAT_HANDLE hHandle, const char* pcPath) {
    PARSER_CALL(u32ParseImageFile(pcPath));
}
// Same role as the file variant, for an image the caller already holds in memory; the length
// counts bytes, matching the uint8_t data.
uint32_t u32ECAT_SiiParser_ParseImageRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data, uint32_t u32Length) {
    PARSER_CALL(u32ParseImageRaw(pu8Data, u32Length));
}
uint32_t u32ECAT_SiiParser_GetImageSize(ECAT_HANDLE hHandle, uint32_t* pu32Size) {
    PARSER_CALL(u32GetImageSize(pu32Size));
}
// The offset comes before the buffer, so a caller can ask for part of the image; pu32Length is a
// separate output next to the buffer's size.
uint32_t u32ECAT_SiiParser_GetImageRaw(ECAT_HANDLE hHandle, uint32_t u32Offset, uint8_t* pu8Buffer, uint32_t u32Size,
                                       uint32_t* pu32Length) {
    PARSER_CALL(u32GetImageRaw(u32Offset, pu8Buffer, u32Size, pu32Length));
}
uint32_t u32ECAT_SiiParser_GetPhysicsString(ECAT_HANDLE hHandle, char* pcBuffer, uint32_t u32Size) {
    PARSER_CALL(u32GetPhysicsString(pcBuffer, u32Size));
}
uint32_t u32ECAT_SiiParser_GetNumCategories(ECAT_HANDLE hHandle, uint32_t* pu32Count) {
    PARSER_CALL(u32GetNumCategories(pu32Count));
}
uint32_t u32ECAT_SiiParser_GetCategoryHeader(ECAT_HANDLE hHandle, uint32_t u32Index,
                                             rECAT_SII_CATEGORY_HEADER* prHeader) {
    PARSER_CALL(u32GetCategoryHeader(u32Index, prHeader));
}
// Gives the category as bytes, while the calls further down fill a structure for one kind of
// category.
uint32_t u32ECAT_SiiParser_GetCategoryDataRaw(ECAT_HANDLE hHandle, uint32_t u32Index, uint8_t* pu8Buffer,
                                              uint32_t u32Size, uint32_t* pu32Length) {
    PARSER_CALL(u32GetCategoryDataRaw(u32Index, pu8Buffer, u32Size, pu32Length));
}
uint32_t u32ECAT_SiiParser_GetNumStrings(ECAT_HANDLE hHandle, uint32_t* pu32Count) {
    PARSER_CALL(u32GetNumStrings(pu32Count));
}
// Selects by a number, not by an index as the category calls do; the value is passed on without
// any adjustment.
uint32_t u32ECAT_SiiParser_GetString(ECAT_HANDLE hHandle, uint32_t u32Number, char* pcBuffer, uint32_t u32Size) {
    PARSER_CALL(u32GetString(u32Number, pcBuffer, u32Size));
}
uint32_t u32ECAT_SiiParser_GetInfoStruct(ECAT_HANDLE hHandle, rECAT_SII_INFO_STRUCT* prInfo) {
    PARSER_CALL(u32GetInfoStruct(prInfo));
}
uint32_t u32ECAT_SiiParser_GetCategoryGeneral(ECAT_HANDLE hHandle, rECAT_SII_CATEGORY_GENERAL* prGeneral) {
    PARSER_CALL(u32GetCategoryGeneral(prGeneral));
}
uint32_t u32ECAT_SiiParser_GetCategoryTimeouts(ECAT_HANDLE hHandle, rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts) {
    PARSER_CALL(u32GetCategoryTimeouts(prTimeouts));
}
// The direction is part of the question, so the count belongs to one direction and has to be asked
// for each one separately.
uint32_t u32ECAT_SiiParser_GetNumPDO(ECAT_HANDLE hHandle, eECAT_Direction eDirection, uint32_t* pu32Count) {
    PARSER_CALL(u32GetNumPDO(eDirection, pu32Count));
}
uint32_t u32ECAT_SiiParser_GetCategoryPDO(ECAT_HANDLE hHandle, eECAT_Direction eDirection, uint32_t u32Index,
                                          rECAT_SII_CATEGORY_PDO* prPdo) {
    PARSER_CALL(u32GetCategoryPDO(eDirection, u32Index, prPdo));
}
// Needs the direction and PDO index that the PDO call takes, plus the index of the entry. None of
// the three is checked here.
uint32_t u32ECAT_SiiParser_GetCategoryPdoEntry(ECAT_HANDLE hHandle, eECAT_Direction eDirection, uint32_t u32PdoIndex,
                                               uint32_t u32EntryIndex, rECAT_SII_CATEGORY_PDO_ENTRY* prEntry) {
    PARSER_CALL(u32GetCategoryPdoEntry(eDirection, u32PdoIndex, u32EntryIndex, prEntry));
}
uint32_t u32ECAT_SiiParser_GetNumSM(ECAT_HANDLE hHandle, uint32_t* pu32Count) {
    PARSER_CALL(u32GetNumSM(pu32Count));
}
uint32_t u32ECAT_SiiParser_GetCategorySM(ECAT_HANDLE hHandle, uint32_t u32Index, rECAT_SII_CATEGORY_SM* prSm) {
    PARSER_CALL(u32GetCategorySM(u32Index, prSm));
}
uint32_t u32ECAT_SiiParser_GetNumFMMU(ECAT_HANDLE hHandle, uint32_t* pu32Count) {
    PARSER_CALL(u32GetNumFMMU(pu32Count));
}
uint32_t u32ECAT_SiiParser_GetCategoryFMMU(ECAT_HANDLE hHandle, uint32_t u32Index, rECAT_SII_CATEGORY_FMMU* prFmmu) {
    PARSER_CALL(u32GetCategoryFMMU(u32Index, prFmmu));
}
// The _EX calls have their own count and their own structure type, so they are not interchangeable
// with the plain FMMU pair above.
uint32_t u32ECAT_SiiParser_GetNumFMMU_EX(ECAT_HANDLE hHandle, uint32_t* pu32Count) {
    PARSER_CALL(u32GetNumFMMU_EX(pu32Count));
}
uint32_t u32ECAT_SiiParser_GetCategoryFMMU_EX(ECAT_HANDLE hHandle, uint32_t u32Index,
                                              rECAT_SII_CATEGORY_FMMU_EX* prFmmuEx) {
    PARSER_CALL(u32GetCategoryFMMU_EX(u32Index, prFmmuEx));
}
uint32_t u32ECAT_SiiParser_GetNumDC(ECAT_HANDLE hHandle, uint32_t* pu32Count) {
    PARSER_CALL(u32GetNumDC(pu32Count));
}
uint32_t u32ECAT_SiiParser_GetCategoryDC(ECAT_HANDLE hHandle, uint32_t u32Index, rECAT_SII_CATEGORY_DC* prDc) {
    PARSER_CALL(u32GetCategoryDC(u32Index, prDc));
}
uint32_t u32ECAT_SiiParser_GetNumSyncUnit(ECAT_HANDLE hHandle, uint32_t* pu32Count) {
    PARSER_CALL(u32GetNumSyncUnit(pu32Count));
}
uint32_t u32ECAT_SiiParser_GetCategorySyncUnit(ECAT_HANDLE hHandle, uint32_t u32Index,
                                               rECAT_SII_CATEGORY_SYNC_UNIT* prSyncUnit) {
    PARSER_CALL(u32GetCategorySyncUnit(u32Index, prSyncUnit));
}

}  // extern "C"
