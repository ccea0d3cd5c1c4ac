#pragma once

#include <cstdint>
#include <vector>
#include <set>
#include <string>
#include <thread>

#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// Values shared between threads in this library are either immutable after
// a thread-safe one-time construction or guarded by a mutex held for the
// whole access; flags read by other threads are std::atomic.

class Util {
 public:
  // Wall-clock time in 100-ns ticks since 1601-01-01 00:00 UTC.
  static uint64_t getTimestamp();
  // True when text ends with ending; an empty ending always matches.
  static bool endsWith(const std::string& text, const std::string& ending);
  // Index of the first entry equal to name; count when name is empty, null
  // or not found (0 when count is 0). Null entries and a null table are
  // skipped.
  static uint32_t findName(const char* const* names, uint32_t count, const char* name);
  // Every entry that is neither null nor empty.
  static std::set<std::string> getNames(const char* const* names, uint32_t count);
  // Removes one trailing "/" and then one leading "/".
  static void normalizeAddress(std::string& address);
  // Uniformly distributed number from 0 to 255; safe from any thread.
  static int32_t getRandom();
  // Metadata of a folder node (class Folder, only browse allowed). Built
  // once and never changed afterwards, so it may be read from any thread.
  static const Variant& getMetadataFolder();
  // Pieces of text between the matches of an ECMAScript pattern. An
  // invalid pattern fails with the engine's exception.
  static std::vector<std::string> split(const std::string& text, const std::string& pattern);
};

class ThreadHelper {
 public:
  // Names the thread with the first 15 characters of name; null does
  // nothing.
  static void setName(std::thread* thread, const std::string& name);
};

}  // namespace comm::datalayer
