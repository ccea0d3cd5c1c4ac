#pragma once

#include <cstddef>
#include <string>

namespace comm::datalayer {

// The data layer's Base64 coder (standard alphabet, RFC 4648). The decoder
// is lenient: it also takes the URL-safe alphabet ("-" or "." for 62, "_"
// or "," for 63), reads every other character as 0 and refuses nothing, so
// callers that must refuse malformed text check it themselves first.
class Base64 {
 public:
  // Reads exactly `count` characters, never past them; a last group of a
  // single character carries no whole byte and is dropped.
  static std::string decode(const char* text, size_t count);
  // Four characters per started group of three bytes, "=" padded.
  static std::string encode(const void* bytes, size_t count);
};

}  // namespace comm::datalayer
