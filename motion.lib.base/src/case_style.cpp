/*
 * Turns identifiers written in capitals and lower case into lower-case words joined by one
 * separator. Both public functions run the same pass over the text and differ only in the
 * separator they give it; empty text gives empty text.
 */
#include "motion/core/case_style.h"

#include <cctype>

namespace motion::core {
namespace {

bool isUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool isLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char toLower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string convert(const std::string& text, char separator) {
  std::string out;
  if (text.empty()) {
    return out;
  }
  out.reserve(text.size() + text.size() / 2);
  out.push_back(toLower(text[0]));
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char ch = text[i];
    const char prev = text[i - 1];
    if (isUpper(ch)) {
      const bool last = (i + 1 == text.size());
      // Within a run of capitals only the one before a lower-case letter or digit starts a word:
      // "HTTPServer" gives "http-server", while the closing run of "MotionID" stays whole as
      // "motion-id".
      const bool wordStartAfterCaps =
          isUpper(prev) && !last && (isLower(text[i + 1]) || isDigit(text[i + 1]));
      if (isLower(prev) || isDigit(prev) || wordStartAfterCaps) {
        out.push_back(separator);
      }
    }
    out.push_back((ch == '-' || ch == '_') ? separator : ch);
  }
  for (char& c : out) {
    c = toLower(c);
  }
  return out;
}

}  // namespace

std::string CaseStyle::toKebabCase(const std::string& text) { return convert(text, '-'); }

std::string CaseStyle::toSnakeCase(const std::string& text) { return convert(text, '_'); }

}  // namespace motion::core
