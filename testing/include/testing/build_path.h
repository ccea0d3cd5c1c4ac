#pragma once
// Paths the build hands a test program (its programs, bundles, schema and
// data folders) are relative to the build folder, so that the compile
// commands of two checkouts are the same and share the compiler cache. The
// program finds the build folder from its own place in it: the nearest
// folder above it that holds CMakeCache.txt.

#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace testing_support {

namespace build_path_detail {

inline std::filesystem::path findBuildFolder() {
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  for (std::filesystem::path folder = self.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (std::filesystem::exists(folder / "CMakeCache.txt", failed)) return folder;
    if (folder == folder.root_path()) break;
  }
  return {};
}

// The texts handed out live as long as the program: callers pass them on
// as C strings (exec, dlopen) as well as std::string.
inline const char* keep(std::string text) {
  static std::mutex mutex;
  static std::set<std::string> kept;
  std::lock_guard<std::mutex> guard(mutex);
  return kept.insert(std::move(text)).first->c_str();
}

}  // namespace build_path_detail

inline const std::filesystem::path& buildFolder() {
  static const std::filesystem::path folder = build_path_detail::findBuildFolder();
  return folder;
}

// The path given relative to the build folder as an absolute path; an
// absolute path stays as it is.
inline const char* buildPath(const char* relative) {
  const std::filesystem::path path(relative);
  if (path.is_absolute() || buildFolder().empty()) return build_path_detail::keep(relative);
  return build_path_detail::keep((buildFolder() / path).lexically_normal().string());
}

// A ":"-separated list of such paths, each made absolute.
inline const char* buildPathList(const char* relatives) {
  std::string out;
  const std::string text(relatives);
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find(':', begin);
    if (end == std::string::npos) end = text.size();
    if (!out.empty()) out += ':';
    out += buildPath(text.substr(begin, end - begin).c_str());
    begin = end + 1;
  }
  return build_path_detail::keep(std::move(out));
}

}  // namespace testing_support
