// Test programs only: looks mangled names up in a loaded library's export
// table, so a test can hold which members a library exports and which it
// keeps to itself.
#pragma once

#include <dlfcn.h>

#include <string>

namespace testing_support {

// Where a name resolves: null when no loaded object exports it, else the file
// of the object that does.
inline const char* exporterOf(void* lib, const char* symbol) {
  void* address = dlsym(lib, symbol);
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    return nullptr;
  }
  return info.dli_fname;
}

inline bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace testing_support
