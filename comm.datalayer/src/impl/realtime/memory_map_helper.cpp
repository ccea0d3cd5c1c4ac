/*
 * Turns the type address of a memory-map variable into its value type by one lookup in a constant
 * hash table. Several addresses share a value type, so the way back is not unique: types/plc/word
 * and types/datalayer/uint16 both give UINT16.
 */
#include "memory_map_helper.h"

#include <unordered_map>

namespace comm::datalayer {
// Inline, so callers write comm::datalayer::MemoryMapHelper while the linked symbol contains
// v2_6_4; the header has to open the same namespace.
inline namespace v2_6_4 {

namespace {

using VT = VariantType;

const std::unordered_map<std::string, VariantType>& typeTable() {
  // Built by the first call, with C++ holding back concurrent callers until it is complete; later
  // calls only read it, so lookups need no lock. A key belongs here once: a repeated one is
  // dropped without an error. The PLC time, date and wstring addresses are entered as RAW, which
  // tells them apart from an address that has no entry, such as types/plc/array-of-bool.
  static const std::unordered_map<std::string, VariantType> table = {
      {"types/datalayer/bool8", VT::BOOL8},
      {"types/datalayer/int8", VT::INT8},
      {"types/datalayer/uint8", VT::UINT8},
      {"types/datalayer/int16", VT::INT16},
      {"types/datalayer/uint16", VT::UINT16},
      {"types/datalayer/int32", VT::INT32},
      {"types/datalayer/uint32", VT::UINT32},
      {"types/datalayer/int64", VT::INT64},
      {"types/datalayer/uint64", VT::UINT64},
      {"types/datalayer/float32", VT::FLOAT32},
      {"types/datalayer/float64", VT::FLOAT64},
      {"types/datalayer/string", VT::STRING},
      {"types/datalayer/array-of-bool8", VT::ARRAY_BOOL8},
      {"types/datalayer/array-of-int8", VT::ARRAY_INT8},
      {"types/datalayer/array-of-uint8", VT::ARRAY_UINT8},
      {"types/datalayer/array-of-int16", VT::ARRAY_INT16},
      {"types/datalayer/array-of-uint16", VT::ARRAY_UINT16},
      {"types/datalayer/array-of-int32", VT::ARRAY_INT32},
      {"types/datalayer/array-of-uint32", VT::ARRAY_UINT32},
      {"types/datalayer/array-of-int64", VT::ARRAY_INT64},
      {"types/datalayer/array-of-uint64", VT::ARRAY_UINT64},
      {"types/datalayer/array-of-float32", VT::ARRAY_FLOAT32},
      {"types/datalayer/array-of-float64", VT::ARRAY_FLOAT64},
      {"types/datalayer/array-of-string", VT::ARRAY_STRING},
      {"types/datalayer/raw", VT::RAW},
      {"types/datalayer/timestamp", VT::TIMESTAMP},
      {"types/datalayer/array-of-timestamp", VT::ARRAY_TIMESTAMP},
      {"types/datalayer/empty", VT::EMPTY},
      {"types/plc/bit", VT::BOOL8},
      {"types/plc/bool", VT::BOOL8},
      {"types/plc/byte", VT::UINT8},
      {"types/plc/word", VT::UINT16},
      {"types/plc/dword", VT::UINT32},
      {"types/plc/lword", VT::UINT64},
      {"types/plc/sint", VT::INT8},
      {"types/plc/usint", VT::UINT8},
      {"types/plc/int", VT::INT16},
      {"types/plc/uint", VT::UINT16},
      {"types/plc/dint", VT::INT32},
      {"types/plc/udint", VT::UINT32},
      {"types/plc/lint", VT::INT64},
      {"types/plc/ulint", VT::UINT64},
      {"types/plc/real", VT::FLOAT32},
      {"types/plc/lreal", VT::FLOAT64},
      {"types/plc/string", VT::STRING},
      {"types/plc/wstring", VT::RAW},
      {"types/plc/time", VT::RAW},
      {"types/plc/time-of-day", VT::RAW},
      {"types/plc/date", VT::RAW},
      {"types/plc/date-and-time", VT::RAW},
      {"types/plc/ltime", VT::RAW},
      {"types/plc/array-of-byte", VT::ARRAY_UINT8},
      {"types/plc/array-of-word", VT::ARRAY_UINT16},
      {"types/plc/array-of-dword", VT::ARRAY_UINT32},
      {"types/plc/array-of-lword", VT::ARRAY_UINT64},
      {"types/plc/array-of-sint", VT::ARRAY_INT8},
      {"types/plc/array-of-usint", VT::ARRAY_UINT8},
      {"types/plc/array-of-int", VT::ARRAY_INT16},
      {"types/plc/array-of-uint", VT::ARRAY_UINT16},
      {"types/plc/array-of-dint", VT::ARRAY_INT32},
      {"types/plc/array-of-udint", VT::ARRAY_UINT32},
      {"types/plc/array-of-lint", VT::ARRAY_INT64},
      {"types/plc/array-of-ulint", VT::ARRAY_UINT64},
      {"types/plc/array-of-real", VT::ARRAY_FLOAT32},
      {"types/plc/array-of-lreal", VT::ARRAY_FLOAT64},
  };
  return table;
}

}  // namespace

VariantType MemoryMapHelper::toVariantType(std::string type) {
  const auto& table = typeTable();
  // The whole text is the key, so a prefix, a trailing blank or another case finds nothing.
  const auto found = table.find(type);
  // No entry maps to UNKNOWN, so that result always means a failed lookup; types/datalayer/empty
  // is a known address and gives EMPTY.
  return found != table.end() ? found->second : VariantType::UNKNOWN;
}

}  // namespace v2_6_4
}  // namespace comm::datalayer
