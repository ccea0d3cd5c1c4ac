/*
 * Checks and shortens the codes and texts of diagnosis entries, counting characters rather than
 * bytes. The decoder sequenceLength underlies counting, trimming, cutting and the picking of code
 * positions, so they agree on what one character is, and a byte that starts no valid sequence
 * counts as one. A main code yields both a priority and an error, while the other checks yield
 * just an error, which is empty when the input passes. The functions keep no state between calls.
 */
#include "orvanet/logger/diagnosis.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdarg>
#include <cstdio>

namespace orvanet::diagnosis {

namespace {

using errors::Code;
using errors::Error;

// C variadic, so that the compiler checks every call's format.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures and uses up its argument list, hence the copy. A negative result
  // becomes an empty string.
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

// Length of the valid UTF-8 sequence at `i`, 0 when the byte starts none.
size_t sequenceLength(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t len = 0;
  // Only the second byte has a narrowed range: after E0 it starts at A0 and after F0 at 90, which
  // refuses overlong forms, and after F4 it ends at 8F, which keeps the value at or below
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
  }
  return len;
}

// Accepts 08, 09, 0A to 0F and 10, with the letter in either case; 07 and 11 are refused.
bool isSourceType(std::string_view t) {
  if (t.size() != 2) return false;
  const char a = t[0];
  const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(t[1])));
  if (a == '0') return b == '8' || b == '9' || (b >= 'A' && b <= 'F');
  return a == '1' && b == '0';
}

}  // namespace

size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    const size_t len = sequenceLength(text, i);
    i += len == 0 ? 1 : len;
  }
  return count;
}

std::string_view Trim(std::string_view text) {
  // Length of the white-space character (Unicode White_Space) at `i`, else 0.
  auto spaceAt = [&](size_t i) -> size_t {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    const size_t len = sequenceLength(text, i);
    if (len < 2) return 0;
    // The mask drops the length bits of the lead byte: for C2 A0 the length is 2, C2 & 1F gives 2,
    // and 2 << 6 | 20 gives A0, the no-break space.
    uint32_t cp = c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                       cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return space ? len : 0;
  };
  while (!text.empty()) {
    const size_t len = spaceAt(0);
    if (len == 0) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    // The start of the last character: back over continuation bytes.
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t len = spaceAt(start);
    if (len != text.size() - start) {
      start = text.size() - 1;
      len = spaceAt(start);
    }
    if (len == 0 || len != text.size() - start) break;
    text.remove_suffix(len);
  }
  return text;
}

std::string Cut(std::string_view text, size_t limit, bool& cut, size_t& length) {
  text = Trim(text);
  length = CharCount(text);
  // A text of exactly limit characters is returned uncut. The length is counted after trimming and
  // before cutting, so the caller can report it.
  cut = length > limit;
  if (!cut) return std::string(text);
  std::string out;
  size_t i = 0;
  for (size_t kept = 0; kept < limit; ++kept) {
    const size_t len = sequenceLength(text, i);
    if (len == 0) {
      // U+FFFD replaces an invalid byte on this path only; a text that fits keeps its bytes as
      // they are.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Failing cases carry kPriorityError as well, so test the error before relying on the priority.
std::pair<Priority, Error> AnalyzeMainDiagnosisCode(std::string_view code) {
  const size_t n = CharCount(code);
  if (n != 8) {
    return {kPriorityError, Error(Code::Invalid, format("main diagnosis code must have 8 chars, but got %zu chars: <%.*s>", n,
                                                         static_cast<int>(code.size()), code.data()))};
  }
  // Positions count characters, as the length does.
  auto chars = [&](size_t first, size_t count) {
    size_t begin = 0;
    for (size_t k = 0; k < first; ++k) begin += std::max<size_t>(1, sequenceLength(code, begin));
    size_t end = begin;
    for (size_t k = 0; k < count; ++k) end += std::max<size_t>(1, sequenceLength(code, end));
    return std::string(code.substr(begin, end - begin));
  };
  const std::string source = chars(0, 2);
  if (!isSourceType(source)) {
    return {kPriorityError, Error(Code::Invalid, format("invalid source type %s in main diagnosis code %.*s",
                                                        source.c_str(), static_cast<int>(code.size()), code.data()))};
  }
  // The severity sits at index 3 and 4, while index 2 is not checked. 081F0102 gives F0 and so
  // kPriorityError; 080A0410 gives A0 and so kPriorityMessage.
  const std::string cls = chars(3, 2);
  const char c0 = static_cast<char>(std::toupper(static_cast<unsigned char>(cls[0])));
  // A multi-byte character makes cls longer than two bytes; the size test then sends the code to
  // the error below.
  if (cls.size() == 2 && cls[1] == '0') {
    if (c0 == 'A') return {kPriorityMessage, {}};
    if (c0 == 'E') return {kPriorityWarning, {}};
    if (c0 == 'F') return {kPriorityError, {}};
  }
  return {kPriorityError, Error(Code::Invalid, format("invalid severity %s in main diagnosis code %.*s", cls.c_str(),
                                                      static_cast<int>(code.size()), code.data()))};
}

Error AnalyzeDetailedDiagnosisCode(std::string_view code) {
  const size_t n = CharCount(code);
  if (n == 8) return {};
  return Error(Code::Invalid, format("detailed diagnosis code must have 8 chars, but got %zu chars: <%.*s>", n,
                                     static_cast<int>(code.size()), code.data()));
}

Error ValidateMainDiagnosisText(std::string_view text) {
  const size_t n = CharCount(text);
  if (n >= 1 && n <= static_cast<size_t>(kMainTitleLimit)) return {};
  return Error(Code::Invalid, format("main title must have 1 to %d chars, but got %zu chars", kMainTitleLimit, n));
}

Error ValidateDetailedDiagnosisText(std::string_view text) {
  const size_t n = CharCount(text);
  if (n >= 1 && n <= static_cast<size_t>(kDetailedTitleLimit)) return {};
  return Error(Code::Invalid,
               format("detailed title must have 1 to %d chars, but got %zu chars", kDetailedTitleLimit, n));
}

}  // namespace orvanet::diagnosis
