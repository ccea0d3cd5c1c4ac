// Pure conversions of the PLC nodes: address and index texts, dates and
// array sizes. The unit tests compile this file in.
#include <cctype>
#include <ctime>
#include <limits>

#include "concentrator.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "sym.h"

namespace plc::cmp::datalayer {

namespace {
// Reads a decimal integer as std::stoi would, without exceptions.
bool parseIndex(const std::string& text, size_t at, int32_t& value) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  // The sign is consumed here, so a second sign, as in "--3", fails the digit test that follows. A
  // lone "+" or "-" fails it as well.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  int64_t v = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    v = v * 10 + (text[at++] - '0');
    // The bound is one above the largest int32_t so that the digits of -2147483648 get through
    // before the sign is applied. Testing after each digit stops long digit strings well before
    // the int64_t could overflow.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) v = -v;
  // Catches the one value the loop lets through too far: 2147483648 without a minus sign.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}
}  // namespace

// Multiplies the lengths of the dimensions, both bounds included: ranges 0..9 and 1..3 give 10 * 3
// = 30. With no dimensions the count stays 1. After an error, count may hold a partial product and
// must not be used.
uint32_t arrayElementCount(uint32_t dimensions, const AppSymbolArrayRange* ranges, uint64_t& count) {
  count = 1;
  if (dimensions > 3) return ERR_NOT_SUPPORTED;
  for (uint32_t d = 0; d < dimensions; ++d) {
    const int64_t lower = ranges[d].lower;
    const int64_t upper = ranges[d].upper;
    if (upper < lower) return ERR_PARAMETER;
    count *= static_cast<uint64_t>(upper - lower + 1);
    // Tested after each dimension, so the product is back within 32 bits before the next
    // multiplication.
    if (count > UINT32_MAX) return ERR_PARAMETER;
  }
  return count == 0 ? ERR_PARAMETER : ERR_OK;
}

DateAndTime toDateAndTime(uint32_t secondsSince1970) {
  DateAndTime out;
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // struct tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
  out.year = static_cast<uint32_t>(tm.tm_year + 1900);
  out.month = static_cast<uint32_t>(tm.tm_mon + 1);
  out.day = static_cast<uint32_t>(tm.tm_mday);
  out.hour = static_cast<uint32_t>(tm.tm_hour);
  out.minute = static_cast<uint32_t>(tm.tm_min);
  out.second = static_cast<uint32_t>(tm.tm_sec);
  // struct tm numbers Sunday 0; here the week runs from Monday = 1 to Sunday = 7.
  out.dayOfWeek = tm.tm_wday == 0 ? 7u : static_cast<uint32_t>(tm.tm_wday);
  out.dayOfYear = static_cast<uint32_t>(tm.tm_yday + 1);
  return out;
}

// Cuts a trailing index list off the path: "a[1].b[2,3]" becomes "a[1].b" with indices 2 and 3. A
// path that doesn't end in ']' is a success with no indices. On failure the path is unchanged, but
// indices may already hold the numbers read so far.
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
    // parseIndex gets its position by value and doesn't report where it stopped, so the next index
    // is found through the comma. A trailing comma, as in "[1,]", leaves nothing to parse and
    // fails.
    const size_t comma = inner.find(',', at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  path.erase(open);
  return true;
}

// Each dot opens another level below an "/app/" segment: "A.B" becomes DL_APP_PATH followed by
// "A/app/B".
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
