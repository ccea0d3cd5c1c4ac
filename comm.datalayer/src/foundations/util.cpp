/*
 * Small stateless helpers for time, names, addresses and text, plus thread naming. The one piece
 * of shared state is the random source, which a mutex guards.
 */
#include "util.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <regex>
#include <vector>


namespace comm::datalayer {

uint64_t Util::getTimestamp() {
  // 100-ns ticks between 1601-01-01 and 1970-01-01.
  constexpr uint64_t EPOCH_1601 = 116444736000000000ull;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // 1.5 s after 1970 adds 15000000 ticks to the offset. The system clock can be set back, so a
  // later call may return a smaller value.
  return static_cast<uint64_t>(now.tv_sec) * 10000000ull + static_cast<uint64_t>(now.tv_nsec) / 100u + EPOCH_1601;
}

bool Util::endsWith(const std::string& text, const std::string& ending) {
  // The size test comes first because the subtraction is unsigned and would wrap for a shorter
  // text.
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

uint32_t Util::findName(const char* const* names, uint32_t count, const char* name) {
  if (name == nullptr || name[0] == '\0' || names == nullptr) {
    return count;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i] != nullptr && std::strcmp(names[i], name) == 0) {
      return i;
    }
  }
  return count;
}

std::set<std::string> Util::getNames(const char* const* names, uint32_t count) {
  std::set<std::string> result;
  if (names == nullptr) {
    return result;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i] != nullptr && names[i][0] != '\0') {
      // The set sorts the names and drops duplicates.
      result.emplace(names[i]);
    }
  }
  return result;
}

void Util::normalizeAddress(std::string& address) {
  if (address.empty()) {
    return;
  }
  if (address.back() == '/') {
    address.pop_back();
  }
  // "/" is already empty here, and front() on an empty string is undefined. One slash goes at each
  // end, so "//a//" becomes "/a/".
  if (!address.empty() && address.front() == '/') {
    address.erase(0, 1);
  }
}

int32_t Util::getRandom() {
  // One generator for the process, seeded once; draws are serialised.
  struct Source {
    std::mutex mutex;
    std::mt19937 generator;
    std::uniform_int_distribution<int32_t> distribution{0, 255};
    Source() {
      std::random_device device("default");
      generator.seed(device());
    }
  };
  // The language makes this construction thread-safe, but a draw changes the generator's state and
  // therefore needs the lock.
  static Source source;
  std::lock_guard<std::mutex> lock(source.mutex);
  return source.distribution(source.generator);
}

// getMetadataFolder is defined beside MetadataHelper, which builds it.

std::vector<std::string> Util::split(const std::string& text, const std::string& pattern) {
  // An invalid pattern fails with the engine's exception; callers pass fixed patterns.
  const std::regex expression(pattern, std::regex::ECMAScript);
  // The -1 selects the text between matches. Splitting "/a/" at "/" gives "" and "a": an empty
  // piece after the last match is dropped.
  std::vector<std::string> pieces(std::sregex_token_iterator(text.begin(), text.end(), expression, -1),
                                  std::sregex_token_iterator());
  if (pieces.empty()) {
    pieces.push_back(text);  // the empty text is its own only piece
  }
  return pieces;
}

void ThreadHelper::setName(std::thread* thread, const std::string& name) {
  if (thread == nullptr || !thread->joinable()) {
    return;
  }
  // Linux allows 16 bytes including the terminator and rejects a longer name instead of cutting
  // it.
  const std::string shortName = name.substr(0, 15);
  pthread_setname_np(thread->native_handle(), shortName.c_str());
}

}  // namespace comm::datalayer
