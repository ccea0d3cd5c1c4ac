// The folders that setPersistenceFolder gives, handed to the data-layer
// library through its hook for test programs.

#include "testing/persistence_folder.h"

#include <map>
#include <mutex>
#include <optional>

namespace {

// Held for each access to the map below, so a test can change an entry while the library asks for
// one.
std::mutex& folderLock() {
  static std::mutex lock;
  return lock;
}

// Function-local, so it is built on first use and works even when called during static
// initialisation. The reference is only valid to use under folderLock().
std::map<std::string, std::string>& folders() {
  static std::map<std::string, std::string> byBasePath;
  return byBasePath;
}

}  // namespace

void testing_support::setPersistenceFolder(const std::string& systemBasePath, const std::string& folder) {
  std::lock_guard<std::mutex> guard(folderLock());
  if (folder.empty()) {
    folders().erase(systemBasePath);
  } else {
    folders()[systemBasePath] = folder;
  }
}

extern "C" void nodebusPersistenceBaseFolder(const char* systemBasePath, std::optional<std::string>* folder) {
  if (systemBasePath == nullptr || folder == nullptr) return;
  std::lock_guard<std::mutex> guard(folderLock());
  // Keys compare as plain strings: "/tmp/a" and "/tmp/a/" are two entries.
  const auto found = folders().find(systemBasePath);
  if (found != folders().end()) *folder = found->second;
}
