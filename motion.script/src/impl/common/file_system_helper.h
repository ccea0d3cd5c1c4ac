/*
 * Tells whether a path is an existing directory and names the process's work folder, or an empty
 * string if getcwd fails, as for paths over 1023 characters.
 */
#pragma once

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace motion::script {

class FileSystemHelper {
 public:
  static bool dirExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  static std::string getWorkFolder() {
    char buffer[1024];
    return ::getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string();
  }
};

}  // namespace motion::script
