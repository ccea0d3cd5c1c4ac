#pragma once

#include <strings.h>

#include <cstring>
#include <string>

namespace comm::datalayer {

// Parts of a connection string: scheme "://" [user [":" password] "@"]
// host [":" port] [path] ["?" query] ["#" fragment].
//
// The parser copies the input into `buffer`, cuts it into parts and points
// each field into the buffer; a field is null when its part is absent and
// empty when the part is present but empty. The record owns no memory: its
// pointers are valid as long as the record (copying a record would leave
// the copy pointing into the source, so it cannot be copied).
struct uri {
  uri() = default;
  uri(const uri&) = delete;
  uri& operator=(const uri&) = delete;

  char* scheme = nullptr;
  char* user = nullptr;
  char* password = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  char* path = nullptr;
  char* query = nullptr;
  char* fragment = nullptr;
  char buffer[2084] = {};
};

// Splits a connection string into `out`, which must be fresh (zero-filled).
// Looks at no more than the first 2084 characters. Returns 1 when the first
// ":" is followed by a character other than "/", "?" or "#" (bare host and
// port; only the scheme is set then), else 0. A null input or record
// returns 0 and sets nothing.
int uriparse(const char* input, uri* out);

// Prints the record back. With mask set, user and password print as three
// asterisks; everything else prints unchanged.
std::string uriGenerate(uri& record, bool mask);

// The record as a reader or a trace is shown it: user, password and the
// value of every "token" key of query and fragment print as three
// asterisks. Inline: the tools that print addresses build it in.
[[gnu::visibility("hidden")]] inline std::string uriGenerateForReader(uri& record) {
  const std::string text = uriGenerate(record, true);
  // Host, port and path hold no "?" or "#": the first one starts the query
  // or the fragment.
  const size_t tail = text.find_first_of("?#");
  if (tail == std::string::npos) return text;
  std::string result = text.substr(0, tail);
  size_t at = tail;
  while (at < text.size()) {
    // A key counts after any separator of query or fragment, so a token
    // that a "#" in an unencoded value pushed into the fragment, or that
    // follows a "?" there, is masked as well.
    const bool keyStart = at > tail && std::strchr("&?#;", text[at - 1]) != nullptr;
    if (keyStart && text.size() - at >= 6 && strncasecmp(text.c_str() + at, "token=", 6) == 0) {
      result.append(text, at, 6);
      result += "***";
      const size_t end = text.find_first_of("&#", at + 6);
      at = end == std::string::npos ? text.size() : end;
      continue;
    }
    result += text[at];
    ++at;
  }
  return result;
}

// True where a "#" inside an unencoded broker key ended the query: the rest
// of the key, and a token after it, landed in the fragment, which no client
// reads. A key that is not 40 characters once its escapes are undone, beside
// a fragment, was cut there (or at a "&" of its own before that "#").
[[gnu::visibility("hidden")]] bool uriKeyCutByHash(const uri& record);

}  // namespace comm::datalayer
