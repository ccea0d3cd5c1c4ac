// Pure conversions of the PLC nodes: address and index texts, dates, type
// addresses and array sizes. The unit tests compile this file in.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>

#include "admin.h"
#include "concentrator.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "sym.h"

namespace plc::cmp::datalayer {

using comm::datalayer::VariantType;

namespace {
// Reads a decimal integer as std::stoi would, without exceptions.
bool parseIndex(const std::string& text, size_t at, int32_t& value) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  int64_t v = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    v = v * 10 + (text[at++] - '0');
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}
}  // namespace

uint32_t arrayElementCount(uint32_t dimensions, const AppSymbolArrayRange* ranges, uint64_t& count) {
  count = 1;
  if (dimensions > 3) return ERR_NOT_SUPPORTED;
  for (uint32_t d = 0; d < dimensions; ++d) {
    const int64_t lower = ranges[d].lower;
    const int64_t upper = ranges[d].upper;
    if (upper < lower) return ERR_PARAMETER;
    count *= static_cast<uint64_t>(upper - lower + 1);
    if (count > UINT32_MAX) return ERR_PARAMETER;
  }
  return count == 0 ? ERR_PARAMETER : ERR_OK;
}

std::string MemoryMapHelper::toVariantString(VariantType type) {
  static const std::map<VariantType, std::string> map = {
      {VariantType::BOOL8, "types/datalayer/bool8"},
      {VariantType::INT8, "types/datalayer/int8"},
      {VariantType::UINT8, "types/datalayer/uint8"},
      {VariantType::INT16, "types/datalayer/int16"},
      {VariantType::UINT16, "types/datalayer/uint16"},
      {VariantType::INT32, "types/datalayer/int32"},
      {VariantType::UINT32, "types/datalayer/uint32"},
      {VariantType::INT64, "types/datalayer/int64"},
      {VariantType::UINT64, "types/datalayer/uint64"},
      {VariantType::FLOAT32, "types/datalayer/float32"},
      {VariantType::FLOAT64, "types/datalayer/float64"},
      {VariantType::STRING, "types/datalayer/string"},
      {VariantType::ARRAY_BOOL8, "types/datalayer/array-of-bool8"},
      {VariantType::ARRAY_INT8, "types/datalayer/array-of-int8"},
      {VariantType::ARRAY_UINT8, "types/datalayer/array-of-uint8"},
      {VariantType::ARRAY_INT16, "types/datalayer/array-of-int16"},
      {VariantType::ARRAY_UINT16, "types/datalayer/array-of-uint16"},
      {VariantType::ARRAY_INT32, "types/datalayer/array-of-int32"},
      {VariantType::ARRAY_UINT32, "types/datalayer/array-of-uint32"},
      {VariantType::ARRAY_INT64, "types/datalayer/array-of-int64"},
      {VariantType::ARRAY_UINT64, "types/datalayer/array-of-uint64"},
      {VariantType::ARRAY_FLOAT32, "types/datalayer/array-of-float32"},
      {VariantType::ARRAY_FLOAT64, "types/datalayer/array-of-float64"},
      {VariantType::ARRAY_STRING, "types/datalayer/array-of-string"},
      {VariantType::RAW, "types/datalayer/raw"},
      {VariantType::TIMESTAMP, "types/datalayer/timestamp"},
      {VariantType::ARRAY_TIMESTAMP, "types/datalayer/array-of-timestamp"},
      {VariantType::EMPTY, "types/datalayer/empty"},
  };
  const auto it = map.find(type);
  return it != map.end() ? it->second : std::string("types/datalayer/unknown");
}

DateAndTime toDateAndTime(uint32_t secondsSince1970) {
  DateAndTime out;
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  gmtime_r(&t, &tm);
  out.year = static_cast<uint32_t>(tm.tm_year + 1900);
  out.month = static_cast<uint32_t>(tm.tm_mon + 1);
  out.day = static_cast<uint32_t>(tm.tm_mday);
  out.hour = static_cast<uint32_t>(tm.tm_hour);
  out.minute = static_cast<uint32_t>(tm.tm_min);
  out.second = static_cast<uint32_t>(tm.tm_sec);
  out.dayOfWeek = tm.tm_wday == 0 ? 7u : static_cast<uint32_t>(tm.tm_wday);
  out.dayOfYear = static_cast<uint32_t>(tm.tm_yday + 1);
  return out;
}

std::string Admin::dateAndTime2String(const DateAndTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", t.day, t.month, t.year, t.hour, t.minute,
                t.second);
  return text;
}

bool Sym::splitIndices(std::string& path, std::vector<int32_t>& indices) {
  indices.clear();
  if (path.empty() || path.back() != ']') return true;
  const size_t open = path.rfind('[');
  if (open == std::string::npos) return false;
  const std::string inner = path.substr(open + 1, path.size() - open - 2);
  size_t at = 0;
  for (;;) {
    int32_t v = 0;
    if (!parseIndex(inner, at, v)) return false;
    indices.push_back(v);
    const size_t comma = inner.find(',', at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  path.erase(open);
  return true;
}

std::string Concentrator::nodeAddressOf(const std::string& hierarchicName) {
  std::string address = DL_APP_PATH;
  for (const char c : hierarchicName) {
    if (c == '.') {
      address += "/app/";
    } else {
      address += c;
    }
  }
  return address;
}

}  // namespace plc::cmp::datalayer
