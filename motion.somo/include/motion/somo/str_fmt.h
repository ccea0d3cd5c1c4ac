#pragma once
// printf-style formatting into a string. Results below 2048 characters come
// from a per-thread buffer; longer ones are formatted into a string of their
// own size. A format the C library cannot encode gives an empty string.

#include <cstdarg>
#include <string>

namespace motion::somo {

std::string strFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string strVFmt(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::wstring strFmt(const wchar_t* format, ...);
std::wstring strVFmt(const wchar_t* format, va_list args);

}  // namespace motion::somo
