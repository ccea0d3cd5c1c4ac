/*
 * Turns a command line into a map from each switch to the arguments after it, and answers queries
 * on that map. The byte-string form converts its arguments and the single-line form cuts its text
 * into tokens; both then hand a wide argument list to the first SplitLine, which fills the map
 * anew. Queries only read the map, so a SplitLine call has to come first. Conversions in both
 * directions follow the locale current at the time of the call.
 */
#include "CmdLine.h"

#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kSelfPathSize = 4096;

// The byte string as wide text; false when the locale cannot convert it.
bool toWide(const char* text, std::wstring& out) {
  if (text == nullptr) {
    out.clear();
    return true;
  }
  // Two passes: the first has no target and only measures, the second writes. The state is reset
  // between them so that both start alike.
  std::mbstate_t state{};
  const char* source = text;
  const size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
  if (length == static_cast<size_t>(-1)) return false;
  std::wstring wide(length, L'\0');
  state = std::mbstate_t{};
  source = text;
  // The extra unit lets the terminator be written over the string's own; the returned count leaves
  // it out and so must equal length.
  if (std::mbsrtowcs(wide.data(), &source, length + 1, &state) != length) return false;
  out = std::move(wide);
  return true;
}

}  // namespace

bool CCmdLine::IsSwitch(const wchar_t* text) {
  // A lone "-" and negative numbers such as "-5" count as arguments, so "-offset -5" keeps its
  // value; "--help" is a switch.
  if (text == nullptr || text[0] != L'-' || text[1] == L'\0') return false;
  return !(text[1] >= L'0' && text[1] <= L'9');
}

bool CCmdLine::HasSwitch(const wchar_t* name) const { return name != nullptr && switches.count(name) != 0; }

std::wstring CCmdLine::GetArgument(const wchar_t* name, int32_t index) const {
  if (name == nullptr) throw 0;
  const auto found = switches.find(name);
  if (found == switches.end()) throw 0;
  // Unsigned compare: a negative index is out of range.
  if (static_cast<uint32_t>(index) >= found->second.arguments.size()) throw 0;
  return found->second.arguments[static_cast<uint32_t>(index)];
}

std::wstring CCmdLine::GetSafeArgument(const wchar_t* name, int32_t index, const wchar_t* fallback) const {
  std::wstring out = fallback != nullptr ? fallback : L"";
  try {
    out = GetArgument(name, index);
  } catch (...) {
    // No such argument (or no memory for its copy): the default stands.
  }
  return out;
}

int32_t CCmdLine::GetArgumentCount(const wchar_t* name) const {
  if (name == nullptr) return -1;
  const auto found = switches.find(name);
  if (found == switches.end()) return -1;
  return static_cast<int32_t>(found->second.arguments.size());
}

int32_t CCmdLine::SplitLine(int32_t count, const wchar_t* const* args) {
  switches.clear();
  if (count < 2 || args == nullptr) return 0;
  std::wstring current;
  // Index 0 is the program's name. Texts before the first switch are dropped: current is still
  // empty then, and IsSwitch lets no empty text become a key. For "tool x -path a b" the
  // look-ahead takes a and the else branch appends b, so -path holds both.
  for (int32_t i = 1; i < count; ++i) {
    const wchar_t* entry = args[i];
    if (IsSwitch(entry)) {
      current = entry;
      CCmdParam param;
      if (i + 1 < count && !IsSwitch(args[i + 1])) {
        const wchar_t* first = args[i + 1] != nullptr ? args[i + 1] : L"";
        if (first[0] != L'\0') param.arguments.emplace_back(first);
        ++i;
      }
      switches.emplace(current, std::move(param));
    } else {
      const auto found = switches.find(current);
      if (found != switches.end()) found->second.arguments.emplace_back(entry != nullptr ? entry : L"");
    }
  }
  return static_cast<int32_t>(switches.size());
}

int32_t CCmdLine::SplitLine(int32_t count, const char* const* args) {
  if (count < 0) throw std::bad_array_new_length();
  std::vector<std::wstring> wide(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (!toWide(args != nullptr ? args[i] : nullptr, wide[static_cast<size_t>(i)])) {
      throw std::range_error("argument " + std::to_string(i) + " cannot be converted in the current locale");
    }
  }
  std::vector<const wchar_t*> pointers;
  pointers.reserve(wide.size());
  // The pointers refer into wide, which must stay unchanged until SplitLine returns. A failed
  // conversion has thrown before this, with the map not yet cleared.
  for (const std::wstring& text : wide) pointers.push_back(text.c_str());
  return SplitLine(count, pointers.data());
}

int32_t CCmdLine::SplitLine(wchar_t* line) {
  std::vector<const wchar_t*> tokens;
  std::vector<const wchar_t*> list;
  try {
    // Sized by the same rules that make the tokens: count them first.
    size_t count = 0;
    for (const wchar_t* at = line; at != nullptr && *at != L'\0';) {
      while (*at == L' ') ++at;
      if (*at == L'\0') break;
      ++count;
      if (*at == L'"') {
        ++at;
        while (*at != L'\0' && *at != L'"') ++at;
        if (*at == L'"') ++at;
      } else {
        while (*at != L'\0' && *at != L' ') ++at;
      }
    }
    tokens.reserve(count);
    list.reserve(count + 1);
  } catch (const std::bad_alloc&) {
    // Neither the text nor the map has been touched at this point.
    return 0;
  }
  if (line != nullptr) {
    wchar_t* at = line;
    while (*at != L'\0') {
      while (*at == L' ') ++at;
      if (*at == L'\0') break;
      if (*at == L'"') {
        ++at;
        // The token starts behind the opening quote, and the closing quote is overwritten by its
        // terminator.
        tokens.push_back(at);
        while (*at != L'\0' && *at != L'"') ++at;
        if (*at == L'"') *at++ = L'\0';
      } else {
        tokens.push_back(at);
        while (*at != L'\0' && *at != L' ') ++at;
        if (*at == L' ') *at++ = L'\0';
      }
    }
  }
  std::unique_ptr<wchar_t[]> self(get_selfpath());
  // Fills index 0, which SplitLine passes over, so a null path is acceptable here.
  list.push_back(self.get());
  list.insert(list.end(), tokens.begin(), tokens.end());
  return SplitLine(static_cast<int32_t>(list.size()), list.data());
}

wchar_t* get_selfpath() {
  char path[kSelfPathSize];
  const ssize_t got = ::readlink("/proc/self/exe", path, kSelfPathSize - 1);
  if (got < 0) return nullptr;
  // readlink writes no terminator; the size passed to it left one byte free for this.
  path[got] = '\0';
  std::wstring wide;
  if (!toWide(path, wide)) return nullptr;
  auto* out = new wchar_t[kSelfPathSize];
  const size_t length = wide.size() < kSelfPathSize - 1 ? wide.size() : kSelfPathSize - 1;
  wide.copy(out, length);
  out[length] = L'\0';
  return out;
}

bool wideToBytes(const std::wstring& text, std::string& out) {
  std::mbstate_t state{};
  const wchar_t* source = text.c_str();
  const size_t length = std::wcsrtombs(nullptr, &source, 0, &state);
  if (length == static_cast<size_t>(-1)) return false;
  std::string bytes(length, '\0');
  state = std::mbstate_t{};
  source = text.c_str();
  if (std::wcsrtombs(bytes.data(), &source, length + 1, &state) != length) return false;
  out = std::move(bytes);
  return true;
}
