/*
 * Formats printf-style arguments into a std::string or std::wstring of the needed length. The
 * strFmt forms pack their arguments for strVFmt, and both widths share vfmt, which tries a
 * per-thread buffer first and then formats into a string that grows until the text fits.
 */
#include "motion/somo/str_fmt.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>

namespace motion::somo {

namespace {

constexpr std::size_t BUFFER_SIZE = 2048;
constexpr std::size_t MAX_SIZE = 0xFFFFFF;

int vformat(char* out, std::size_t size, const char* format, va_list args) {
  return std::vsnprintf(out, size, format, args);
}
int vformat(wchar_t* out, std::size_t size, const wchar_t* format, va_list args) {
  return std::vswprintf(out, size, format, args);
}

// The narrow form reports the needed length; the wide form only that the
// buffer was too small (negative without errno).
template <typename C>
std::basic_string<C> vfmt(const C* format, va_list args, std::size_t minimum) {
  if (format == nullptr) return {};
  thread_local C buffer[BUFFER_SIZE];
  // A successful call does not clear errno, so an old value would look like a format error below.
  errno = 0;
  va_list copy;
  // Formatting uses up a va_list, so each pass works on its own copy and args stays usable for the
  // next.
  va_copy(copy, args);
  const int first = vformat(buffer, BUFFER_SIZE, format, copy);
  va_end(copy);
  // The returned length excludes the terminator: 2047 characters still fit here, 2048 need the
  // second pass.
  if (first >= 0 && static_cast<std::size_t>(first) < BUFFER_SIZE) return std::basic_string<C>(buffer, first);
  if (first < 0 && errno != 0) return {};
  std::size_t size = first < 0 ? 4095 : static_cast<std::size_t>(first);
  if (size < minimum) size = minimum;
  std::basic_string<C> text(size, C(0));
  for (;;) {
    errno = 0;
    va_copy(copy, args);
    const int n = vformat(text.data(), text.size() + 1, format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) <= text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    if (n >= 0) {
      text.assign(static_cast<std::size_t>(n), C(0));
      continue;
    }
    if (errno != 0) return {};
    // The wide form grows 4095, 8191 and so on up to 16777215 characters; if that is still too
    // small, the result is empty with errno ENOMEM.
    if (text.size() + 1 > MAX_SIZE) {
      errno = ENOMEM;
      return {};
    }
    text.assign(2 * text.size() + 1, C(0));
  }
}

}  // namespace

std::string strVFmt(const char* format, va_list args) { return vfmt(format, args, 15); }
std::wstring strVFmt(const wchar_t* format, va_list args) { return vfmt(format, args, 3); }

std::string strFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = strVFmt(format, args);
  va_end(args);
  return text;
}

std::wstring strFmt(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = strVFmt(format, args);
  va_end(args);
  return text;
}

}  // namespace motion::somo
