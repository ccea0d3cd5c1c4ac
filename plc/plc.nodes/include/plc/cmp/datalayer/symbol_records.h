/*
 * Holds plain data only: the records have default values and no behaviour beyond what their
 * members bring. A symbol record embeds the record of its type, and that type record points to
 * further types by handle pairs, not by nesting them. An array's element type or a component's
 * type therefore has to be resolved in a step of its own. The handles are raw pointers that no
 * record frees, so copying a record copies the handle and not what it refers to.
 */
#pragma once
// Plain records through which the symbol handler describes PLC symbols and
// types to the symbol nodes, the value codec and the type registration.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plc::cmp::datalayer {

// Type class of an IEC symbol or type: the runtime's classes 0 to 50, the
// component's own kinds from 200 and 255 for everything else.
enum AppSymbolType : uint32_t {
  APP_SYMBOL_TYPE_BOOL = 0,
  APP_SYMBOL_TYPE_BIT = 1,
  APP_SYMBOL_TYPE_BYTE = 2,
  APP_SYMBOL_TYPE_WORD = 3,
  APP_SYMBOL_TYPE_DWORD = 4,
  APP_SYMBOL_TYPE_LWORD = 5,
  APP_SYMBOL_TYPE_SINT = 6,
  APP_SYMBOL_TYPE_INT = 7,
  APP_SYMBOL_TYPE_DINT = 8,
  APP_SYMBOL_TYPE_LINT = 9,
  APP_SYMBOL_TYPE_USINT = 10,
  APP_SYMBOL_TYPE_UINT = 11,
  APP_SYMBOL_TYPE_UDINT = 12,
  APP_SYMBOL_TYPE_ULINT = 13,
  APP_SYMBOL_TYPE_REAL = 14,
  APP_SYMBOL_TYPE_LREAL = 15,
  APP_SYMBOL_TYPE_STRING = 16,
  APP_SYMBOL_TYPE_WSTRING = 17,
  APP_SYMBOL_TYPE_TIME = 18,
  APP_SYMBOL_TYPE_DATE = 19,
  APP_SYMBOL_TYPE_DATEANDTIME = 20,
  APP_SYMBOL_TYPE_TIMEOFDAY = 21,
  APP_SYMBOL_TYPE_POINTER = 22,
  APP_SYMBOL_TYPE_REFERENCE = 23,
  APP_SYMBOL_TYPE_SUBRANGE = 24,
  APP_SYMBOL_TYPE_ENUM = 25,
  APP_SYMBOL_TYPE_ARRAY = 26,
  APP_SYMBOL_TYPE_PARAMS = 27,
  APP_SYMBOL_TYPE_USERDEF = 28,
  // Doubles as the initial value of the type, element type and enum base type fields below, so in
  // an unfilled record it means that nothing was set.
  APP_SYMBOL_TYPE_NONE = 29,
  APP_SYMBOL_TYPE_ANY = 30,
  APP_SYMBOL_TYPE_ANYBIT = 31,
  APP_SYMBOL_TYPE_ANYDATE = 32,
  APP_SYMBOL_TYPE_ANYINT = 33,
  APP_SYMBOL_TYPE_ANYNUM = 34,
  APP_SYMBOL_TYPE_ANYREAL = 35,
  APP_SYMBOL_TYPE_LAZY = 36,
  APP_SYMBOL_TYPE_LTIME = 37,
  APP_SYMBOL_TYPE_BITCONST = 38,
  APP_SYMBOL_TYPE_UXINT = 39,
  APP_SYMBOL_TYPE_XWORD = 40,
  APP_SYMBOL_TYPE_XINT = 41,
  APP_SYMBOL_TYPE_XSTRING = 42,
  APP_SYMBOL_TYPE_VARLENARRAY = 43,
  APP_SYMBOL_TYPE_ANYSTRING = 44,
  APP_SYMBOL_TYPE_VECTOR = 45,
  APP_SYMBOL_TYPE_LDATE = 46,
  APP_SYMBOL_TYPE_LDATEANDTIME = 47,
  APP_SYMBOL_TYPE_LTIMEOFDAY = 48,
  APP_SYMBOL_TYPE_INTERFACE_IEC = 49,
  APP_SYMBOL_TYPE_MAX_TYPE = 50,
  APP_SYMBOL_TYPE_OTHER = 200,
  APP_SYMBOL_TYPE_PROGRAM = 201,
  APP_SYMBOL_TYPE_FUNCTION = 202,
  APP_SYMBOL_TYPE_FUNCTION_BLOCK = 203,
  APP_SYMBOL_TYPE_STRUCTURE = 204,
  APP_SYMBOL_TYPE_APPLICATION = 210,
  // Initial type of AppSymbolInfo, so a record nobody filled reads as unsupported and not as BOOL,
  // which is 0.
  APP_SYMBOL_TYPE_UNSUPPORTED = 255,
};

// Bits: 1 read, 2 write, 4 execute.
enum AppSymbolAccessRights : uint32_t {
  APP_SYMBOL_ACCESS_NONE = 0,
  APP_SYMBOL_ACCESS_READ = 1,
  APP_SYMBOL_ACCESS_WRITE = 2,
  // Combined rights are sums of the bits: 3 is 1 + 2, and 5 is 4 + 1. Test a single right with a
  // mask, because comparing with READ alone misses 3, 5 and 7.
  APP_SYMBOL_ACCESS_READ_WRITE = 3,
  APP_SYMBOL_ACCESS_EXECUTE = 4,
  APP_SYMBOL_ACCESS_EXECUTE_READ = 5,
  APP_SYMBOL_ACCESS_EXECUTE_WRITE = 6,
  APP_SYMBOL_ACCESS_ALL = 7,
};

// 1 member, 2 input, 3 output, 4 in-out, 5 method, 6 and 7 no role.
using IecSymbolCategory = uint32_t;
// Also the initial category of components and symbols, so 0 means that no role has been assigned.
inline constexpr IecSymbolCategory IEC_SYMBOL_CATEGORY_NONE = 0;
inline constexpr IecSymbolCategory IEC_SYMBOL_CATEGORY_MEMBER = 1;
inline constexpr IecSymbolCategory IEC_SYMBOL_CATEGORY_INPUT = 2;
inline constexpr IecSymbolCategory IEC_SYMBOL_CATEGORY_OUTPUT = 3;
inline constexpr IecSymbolCategory IEC_SYMBOL_CATEGORY_INOUT = 4;
inline constexpr IecSymbolCategory IEC_SYMBOL_CATEGORY_METHOD = 5;

// 0 a value, 1 a structured node read like a browse, 2 the runtime's 1549.
enum IecSymbolNodeType : uint32_t {
  IEC_SYMBOL_NODE_TYPE_VALUE = 0,
  IEC_SYMBOL_NODE_TYPE_FOLDER = 1,
  IEC_SYMBOL_NODE_TYPE_OTHER = 2,
};

// Which components of a structure become fields of its schema table.
enum IecSymbolParamSelection : uint32_t {
  IEC_PARAM_SELECTION_ALL = 0,
  IEC_PARAM_SELECTION_INPUTS = 1,
  IEC_PARAM_SELECTION_OUTPUTS = 2,
  IEC_PARAM_SELECTION_EVENT = 3,
};

// Both handles start as null, which marks an id that refers to nothing yet.
struct IecSymbolId {
  void* itfHandle = nullptr;
  void* nodeHandle = nullptr;
};

struct IecTypeId {
  void* itfHandle = nullptr;
  void* typeHandle = nullptr;
};

// Bounds are signed, as IEC arrays may start below zero: ARRAY[-2..3] has lower -2 and upper 3.
// Widen to 64 bits before subtracting, since the full int32_t span does not fit in int32_t.
struct AppSymbolArrayRange {
  int32_t lower = 0;
  int32_t upper = 0;
};

// A signed 64-bit value holds the values of signed bases and of unsigned bases up to 32 bits; a
// ULINT above 9223372036854775807 does not fit unchanged.
struct IecEnumValue {
  std::string name;
  int64_t value = 0;
};

struct IecStructComponent {
  std::string name;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t nativeSize = 0;
  IecSymbolCategory category = 0;
  bool nodeFlagBit16 = false;
  IecTypeId typeId;
};

struct IecTypeDesc {
  IecTypeId id;
  std::string name;
  AppSymbolType type = APP_SYMBOL_TYPE_NONE;
  uint32_t pouClass = 0;
  uint64_t size = 0;
  uint64_t sizeWord2 = 0;
  IecTypeId elementTypeId;
  uint32_t dimensionCount = 0;
  // Grows with the number of dimensions, unlike the fixed array in AppSymbolInfo.
  std::vector<AppSymbolArrayRange> ranges;
  AppSymbolType enumBaseType = APP_SYMBOL_TYPE_NONE;
  std::vector<IecEnumValue> enumValues;
  bool withDetails = false;
  std::vector<IecStructComponent> components;
};

struct IecSymbolDesc {
  IecSymbolId id;
  std::string path;
  std::string comment;
  IecSymbolCategory category = 0;
  bool nodeFlagBit16 = false;
  AppSymbolAccessRights accessRights = APP_SYMBOL_ACCESS_NONE;
  IecTypeDesc typeDesc;
};

struct AppSymbolInfo {
  std::string name;
  AppSymbolType type = APP_SYMBOL_TYPE_UNSUPPORTED;
  std::string enumTypeName;
  AppSymbolType enumBaseType = APP_SYMBOL_TYPE_NONE;
  std::string typeName;
  std::vector<std::string> children;
  uint64_t elementCount = 0;
  uint64_t size = 0;
  AppSymbolAccessRights accessRights = APP_SYMBOL_ACCESS_NONE;
  AppSymbolType elementType = APP_SYMBOL_TYPE_NONE;
  uint32_t dimensionCount = 0;
  // Room for three dimensions. Unused entries are zeroed and look like a real range 0..0, so
  // dimensionCount decides which ones count; an index taken from a larger count would run past the
  // array.
  std::array<AppSymbolArrayRange, 3> ranges{};
  std::string comment;
};

struct IecSymbolMetadataTypeReference {
  std::string type;
  std::string address;
};

struct MetadataSet {
  uint8_t nodeClass = 0;
  std::string description;
  std::string descriptionUrl;
  std::string displayName;
  uint8_t displayFormat = 0;
  std::string unit;
};

// Everything starts as false, so an operation is denied until someone sets it.
struct AllowedOperations {
  bool read = false;
  bool write = false;
  bool create = false;
  bool remove = false;  // "delete", a keyword
};

struct MetadataTypeReference {
  std::string type;
  std::string address;
};

struct MetadataExtension {
  std::string key;
  std::string value;
};

}  // namespace plc::cmp::datalayer
