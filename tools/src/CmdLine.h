#pragma once

// Command-line parser of the data-layer tools: switches (texts that begin
// with "-" and a non-digit) and the arguments that follow each of them.
// All texts are wide texts; byte-string arguments are converted under the
// process's current locale on the way in.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CCmdParam {
 public:
  std::vector<std::wstring> arguments;
};

class CCmdLine {
 public:
  static bool IsSwitch(const wchar_t* text);

  bool HasSwitch(const wchar_t* name) const;
  // The argument at index. Throws the int 0 when the switch was not given
  // or has no argument there; the tools ask through GetSafeArgument, which
  // catches it.
  std::wstring GetArgument(const wchar_t* name, int32_t index) const;
  // The argument at index, else the default, else the empty text.
  std::wstring GetSafeArgument(const wchar_t* name, int32_t index, const wchar_t* fallback) const;
  // -1 when the switch was not given.
  int32_t GetArgumentCount(const wchar_t* name) const;

  // Each form returns the number of distinct switches.
  int32_t SplitLine(int32_t count, const wchar_t* const* args);
  // A negative count throws std::bad_array_new_length, an argument that the
  // current locale cannot convert std::range_error; the earlier record then
  // stays.
  int32_t SplitLine(int32_t count, const char* const* args);
  // A whole command line without the program's name, split in place; 0
  // when its token list cannot be allocated.
  int32_t SplitLine(wchar_t* line);

  std::map<std::wstring, CCmdParam> switches;
};

// The program's own path (from /proc/self/exe) in a new buffer of 4096
// wide characters that the caller releases with delete[]; null on failure.
wchar_t* get_selfpath();

// The wide text as bytes under the current locale, sized by the conversion
// itself; false when a character does not convert.
bool wideToBytes(const std::wstring& text, std::string& out);
