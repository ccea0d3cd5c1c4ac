/*
 * Declares the persistence operations twice: as exported functions and as a table of function
 * pointers with the same names, signatures and order, so a module holding the table can call them
 * without linking to the symbols. Most operations come as a pair, a plain form and one whose name
 * ends in 2 and which takes a request Variant right after the handle. Results come back through
 * non-const pointers, while the return value carries only the status, or the answer of an
 * existence query. A slot's position is the binary contract between library and modules, so the
 * constants, the struct and the closing assertion have to change together.
 */
#pragma once

// The persistence service table handed to the modules of the controller:
// a handle followed by 147 function slots with C linkage, of which the
// first 47 are the PST_* functions and the rest stay null. A module calls a
// slot with the table's handle first; a null handle answers
// DL_INVALID_HANDLE (the four existence queries answer false).
//
// The arguments are the library's own string, map, list and Variant
// objects passed by address (read-only unless named out), so a module must
// be built with the same representation of them as the library. The
// caller owns every object it passes.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "comm/datalayer/c/datalayer_types_c.h"
#include "comm/datalayer/persistence_diag.h"
#include "comm/datalayer/variant.h"

// Opaque: the address of the persistence helper.
typedef void* PST_HANDLE;
// Destination to source, ordered by destination.
typedef std::map<std::string, std::string> PST_FILE_MAP;
// Unlike the map, a list keeps the order in which paths were added and can hold the same path
// twice. It serves both as the input of the delete calls and as the output of the browse calls.
typedef std::vector<std::string> PST_FILE_LIST;

// Counts every pointer-sized slot, the handle included: 1 handle + 47 functions + 100 reserved =
// 148. Modules are built against this size, so it stays fixed when functions are added.
inline constexpr size_t PST_TABLE_SLOTS = 148;
// Has to equal the number of function pointers declared in the struct, since the length of the
// reserved tail is computed from it. A new function raises it by one and thereby takes one
// reserved slot.
inline constexpr size_t PST_FUNCTION_COUNT = 47;

extern "C" {
// C linkage keeps the names unmangled, and two functions of one name cannot both have it. That is
// why the forms with a request carry the suffix 2 instead of being overloads.
DLR_EXPORT DLR_RESULT PST_saveDataType(PST_HANDLE handle, const comm::datalayer::Variant* value, const comm::datalayer::Variant* schema, const std::string* typeName, const std::string* path);
DLR_EXPORT DLR_RESULT PST_saveDataTypeaddress(PST_HANDLE handle, const comm::datalayer::Variant* value, const std::string* typeAddress, const std::string* path);
// The address comes first and the path second; PST_loadDataaddress takes the two in the opposite
// order. Both are plain string pointers, so a swapped pair compiles without a warning.
DLR_EXPORT DLR_RESULT PST_saveDataaddress(PST_HANDLE handle, const std::string* dataAddress, const std::string* path);
DLR_EXPORT DLR_RESULT PST_saveJson(PST_HANDLE handle, const std::string* json, const std::string* path);
// The schema is an input here (const) and only value is written. PST_loadDataType differs in that
// it hands the schema out as well.
DLR_EXPORT DLR_RESULT PST_loadData(PST_HANDLE handle, const std::string* path, const comm::datalayer::Variant* schema, comm::datalayer::Variant* value);
// Both Variants are outputs and have the same type, so their order matters: value first, then
// schema, as in PST_saveDataType.
DLR_EXPORT DLR_RESULT PST_loadDataType(PST_HANDLE handle, const std::string* path, comm::datalayer::Variant* value, comm::datalayer::Variant* schema);
// Path first, then address: the reverse of PST_saveDataaddress. There is no output argument, so
// the caller learns the outcome from the result code alone.
DLR_EXPORT DLR_RESULT PST_loadDataaddress(PST_HANDLE handle, const std::string* path, const std::string* dataAddress);
DLR_EXPORT DLR_RESULT PST_loadJson(PST_HANDLE handle, const std::string* path, std::string* json);
// The destination precedes the source, as key precedes value in PST_FILE_MAP. The load functions
// keep this order too, so the arguments are not mirrored when a save is turned into a load.
DLR_EXPORT DLR_RESULT PST_saveFile(PST_HANDLE handle, const std::string* destination, const std::string* source);
// The map holds one source per destination, but one source may stand under several destinations.
// With {"a": "x", "b": "x"} both entries remain, whereas inserting a second "a" does not add an
// entry.
DLR_EXPORT DLR_RESULT PST_saveFiles(PST_HANDLE handle, const PST_FILE_MAP* files);
DLR_EXPORT DLR_RESULT PST_saveDirectory(PST_HANDLE handle, const std::string* destination, const std::string* source);
DLR_EXPORT DLR_RESULT PST_loadFile(PST_HANDLE handle, const std::string* destination, const std::string* source);
DLR_EXPORT DLR_RESULT PST_loadFiles(PST_HANDLE handle, const PST_FILE_MAP* files);
DLR_EXPORT DLR_RESULT PST_loadDirectory(PST_HANDLE handle, const std::string* destination, const std::string* source);
DLR_EXPORT DLR_RESULT PST_deleteFile(PST_HANDLE handle, const std::string* path);
DLR_EXPORT DLR_RESULT PST_deleteFiles(PST_HANDLE handle, const PST_FILE_LIST* paths);
DLR_EXPORT DLR_RESULT PST_deleteDirectory(PST_HANDLE handle, const std::string* path);
// The plain bool leaves no room for an error code: false can mean a missing directory or a null
// handle, so it is no proof of absence by itself.
DLR_EXPORT bool PST_directoryExists(PST_HANDLE handle, const std::string* path);
DLR_EXPORT bool PST_fileExists(PST_HANDLE handle, const std::string* path);
DLR_EXPORT DLR_RESULT PST_getRootPath(PST_HANDLE handle, std::string* root);
// The detail structure belongs to the caller and is filled through the pointer, so its layout,
// like that of the strings and Variants, has to be the same on both sides.
DLR_EXPORT DLR_RESULT PST_getLastError(PST_HANDLE handle, PersistenceDetailDiag* lastError);
DLR_EXPORT DLR_RESULT PST_browseDirectory(PST_HANDLE handle, const std::string* path, bool includeFolders, PST_FILE_LIST* out);
// A function of its own rather than an optional argument of PST_browseDirectory, because the regex
// sits before the output list and so changes the signature.
DLR_EXPORT DLR_RESULT PST_browseDirectoryRegex(PST_HANDLE handle, const std::string* path, bool includeFolders, const std::string* regex, PST_FILE_LIST* out);
// From here to PST_browseDirectoryRegex2 the functions repeat the earlier ones in the same order,
// with request inserted after the handle. PST_getRootPath and PST_getLastError have no such twin.
// Here request, value and schema are three neighbouring Variant pointers, which the compiler
// cannot tell apart when they are mixed up.
DLR_EXPORT DLR_RESULT PST_saveDataType2(PST_HANDLE handle, const comm::datalayer::Variant* request, const comm::datalayer::Variant* value, const comm::datalayer::Variant* schema, const std::string* typeName, const std::string* path);
DLR_EXPORT DLR_RESULT PST_saveDataTypeaddress2(PST_HANDLE handle, const comm::datalayer::Variant* request, const comm::datalayer::Variant* value, const std::string* typeAddress, const std::string* path);
DLR_EXPORT DLR_RESULT PST_saveDataaddress2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* dataAddress, const std::string* path);
DLR_EXPORT DLR_RESULT PST_saveJson2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* json, const std::string* path);
DLR_EXPORT DLR_RESULT PST_loadData2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, const comm::datalayer::Variant* schema, comm::datalayer::Variant* value);
DLR_EXPORT DLR_RESULT PST_loadDataType2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, comm::datalayer::Variant* value, comm::datalayer::Variant* schema);
DLR_EXPORT DLR_RESULT PST_loadDataaddress2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, const std::string* dataAddress);
DLR_EXPORT DLR_RESULT PST_loadJson2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, std::string* json);
DLR_EXPORT DLR_RESULT PST_saveFile2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source);
DLR_EXPORT DLR_RESULT PST_saveFiles2(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_MAP* files);
DLR_EXPORT DLR_RESULT PST_saveDirectory2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source);
DLR_EXPORT DLR_RESULT PST_loadFile2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source);
DLR_EXPORT DLR_RESULT PST_loadFiles2(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_MAP* files);
DLR_EXPORT DLR_RESULT PST_loadDirectory2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source);
DLR_EXPORT DLR_RESULT PST_deleteFile2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path);
DLR_EXPORT DLR_RESULT PST_deleteFiles2(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_LIST* paths);
DLR_EXPORT DLR_RESULT PST_deleteDirectory2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path);
DLR_EXPORT bool PST_directoryExists2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path);
DLR_EXPORT bool PST_fileExists2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path);
DLR_EXPORT DLR_RESULT PST_browseDirectory2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, bool includeFolders, PST_FILE_LIST* out);
DLR_EXPORT DLR_RESULT PST_browseDirectoryRegex2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, bool includeFolders, const std::string* regex, PST_FILE_LIST* out);
// Takes a request although its name has no suffix 2, as there is no form without one.
DLR_EXPORT DLR_RESULT PST_getAbsolutePath(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* relativePath, std::string* absolutePath);
DLR_EXPORT DLR_RESULT PST_persistNvram(PST_HANDLE handle);
// Two outputs of the same type, bfbs before version. A std::string carries its own length, so
// binary content with NUL bytes passes whole if the receiver uses size() and not c_str().
DLR_EXPORT DLR_RESULT PST_getPersistenceHeader(PST_HANDLE handle, const std::string* path, std::string* bfbs, std::string* version);
}  // extern "C"

// The table: slot 0 the handle, slots 1 to 47 the functions in this
// order, slots 48 to 147 reserved and null.
struct PersistenceHelperItf {
  // Belongs to the table and goes back as the first argument of each call, as in
  // table->PST_fileExists(table->handle, &path). Being a void*, it accepts any object pointer, so
  // the compiler does not notice a wrong one.
  PST_HANDLE handle;
  // Slot 1. The members are named like the exported functions, but a call through the table goes
  // to whatever address the slot holds. Reordering members of equal size keeps the assertion below
  // satisfied and yet sends modules already built to the wrong function.
  DLR_RESULT (*PST_saveDataType)(PST_HANDLE handle, const comm::datalayer::Variant* value, const comm::datalayer::Variant* schema, const std::string* typeName, const std::string* path);
  DLR_RESULT (*PST_saveDataTypeaddress)(PST_HANDLE handle, const comm::datalayer::Variant* value, const std::string* typeAddress, const std::string* path);
  DLR_RESULT (*PST_saveDataaddress)(PST_HANDLE handle, const std::string* dataAddress, const std::string* path);
  DLR_RESULT (*PST_saveJson)(PST_HANDLE handle, const std::string* json, const std::string* path);
  DLR_RESULT (*PST_loadData)(PST_HANDLE handle, const std::string* path, const comm::datalayer::Variant* schema, comm::datalayer::Variant* value);
  DLR_RESULT (*PST_loadDataType)(PST_HANDLE handle, const std::string* path, comm::datalayer::Variant* value, comm::datalayer::Variant* schema);
  DLR_RESULT (*PST_loadDataaddress)(PST_HANDLE handle, const std::string* path, const std::string* dataAddress);
  DLR_RESULT (*PST_loadJson)(PST_HANDLE handle, const std::string* path, std::string* json);
  DLR_RESULT (*PST_saveFile)(PST_HANDLE handle, const std::string* destination, const std::string* source);
  DLR_RESULT (*PST_saveFiles)(PST_HANDLE handle, const PST_FILE_MAP* files);
  DLR_RESULT (*PST_saveDirectory)(PST_HANDLE handle, const std::string* destination, const std::string* source);
  DLR_RESULT (*PST_loadFile)(PST_HANDLE handle, const std::string* destination, const std::string* source);
  DLR_RESULT (*PST_loadFiles)(PST_HANDLE handle, const PST_FILE_MAP* files);
  DLR_RESULT (*PST_loadDirectory)(PST_HANDLE handle, const std::string* destination, const std::string* source);
  DLR_RESULT (*PST_deleteFile)(PST_HANDLE handle, const std::string* path);
  DLR_RESULT (*PST_deleteFiles)(PST_HANDLE handle, const PST_FILE_LIST* paths);
  DLR_RESULT (*PST_deleteDirectory)(PST_HANDLE handle, const std::string* path);
  // Slot 18, one of the four that return bool instead of DLR_RESULT. Calling it through a pointer
  // type with the other return type is undefined behaviour.
  bool (*PST_directoryExists)(PST_HANDLE handle, const std::string* path);
  bool (*PST_fileExists)(PST_HANDLE handle, const std::string* path);
  DLR_RESULT (*PST_getRootPath)(PST_HANDLE handle, std::string* root);
  DLR_RESULT (*PST_getLastError)(PST_HANDLE handle, PersistenceDetailDiag* lastError);
  DLR_RESULT (*PST_browseDirectory)(PST_HANDLE handle, const std::string* path, bool includeFolders, PST_FILE_LIST* out);
  DLR_RESULT (*PST_browseDirectoryRegex)(PST_HANDLE handle, const std::string* path, bool includeFolders, const std::string* regex, PST_FILE_LIST* out);
  // Slot 24, the first with a request. Each request form up to slot 44 has its own slot, so the
  // plain forms in slots 1 to 23 keep their signatures.
  DLR_RESULT (*PST_saveDataType2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const comm::datalayer::Variant* value, const comm::datalayer::Variant* schema, const std::string* typeName, const std::string* path);
  DLR_RESULT (*PST_saveDataTypeaddress2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const comm::datalayer::Variant* value, const std::string* typeAddress, const std::string* path);
  DLR_RESULT (*PST_saveDataaddress2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* dataAddress, const std::string* path);
  DLR_RESULT (*PST_saveJson2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* json, const std::string* path);
  DLR_RESULT (*PST_loadData2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, const comm::datalayer::Variant* schema, comm::datalayer::Variant* value);
  DLR_RESULT (*PST_loadDataType2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, comm::datalayer::Variant* value, comm::datalayer::Variant* schema);
  DLR_RESULT (*PST_loadDataaddress2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, const std::string* dataAddress);
  DLR_RESULT (*PST_loadJson2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, std::string* json);
  DLR_RESULT (*PST_saveFile2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source);
  DLR_RESULT (*PST_saveFiles2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_MAP* files);
  DLR_RESULT (*PST_saveDirectory2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source);
  DLR_RESULT (*PST_loadFile2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source);
  DLR_RESULT (*PST_loadFiles2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_MAP* files);
  DLR_RESULT (*PST_loadDirectory2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source);
  DLR_RESULT (*PST_deleteFile2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path);
  DLR_RESULT (*PST_deleteFiles2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_LIST* paths);
  DLR_RESULT (*PST_deleteDirectory2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path);
  bool (*PST_directoryExists2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path);
  bool (*PST_fileExists2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path);
  DLR_RESULT (*PST_browseDirectory2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, bool includeFolders, PST_FILE_LIST* out);
  DLR_RESULT (*PST_browseDirectoryRegex2)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, bool includeFolders, const std::string* regex, PST_FILE_LIST* out);
  DLR_RESULT (*PST_getAbsolutePath)(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* relativePath, std::string* absolutePath);
  DLR_RESULT (*PST_persistNvram)(PST_HANDLE handle);
  // Slot 47, the last one in use. A further function goes directly below this member, so that the
  // slots above keep their offsets.
  DLR_RESULT (*PST_getPersistenceHeader)(PST_HANDLE handle, const std::string* path, std::string* bfbs, std::string* version);
  // 148 - 1 - 47 = 100 entries. With a 48th function and PST_FUNCTION_COUNT raised to 48 this
  // becomes 99, and the whole table keeps its size. These are data pointers that only hold the
  // place, not callable slots.
  void* reserved[PST_TABLE_SLOTS - 1 - PST_FUNCTION_COUNT];
};

// Catches a member added without raising PST_FUNCTION_COUNT: 1 + 48 + 100 makes 149 slots and the
// build stops. It also rules out padding and function pointers of another size than void*. With
// 8-byte pointers the table takes 148 * 8 = 1184 bytes. It checks the size only, not the order or
// the signatures.
static_assert(sizeof(PersistenceHelperItf) == PST_TABLE_SLOTS * sizeof(void*),
              "the table is 148 pointer-sized slots");
