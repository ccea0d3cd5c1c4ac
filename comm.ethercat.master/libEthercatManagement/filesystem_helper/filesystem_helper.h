#pragma once
// File and directory helpers of the bundle. Files the bundle persists are
// written atomically: a temporary file in the same folder, fsync, rename over
// the target, fsync of the folder.

#include <cstdint>
#include <string>
#include <vector>

namespace comm::ethercat::master {

class FileSystemHelper {
 public:
  static bool fileExists(const std::string& path);
  static bool dirExists(const std::string& path);
  static bool isFolder(const std::string& path);
  static bool createDir(const std::string& path);
  static bool fileCopy(const char* destination, const char* source);
  static bool fileDelete(const char* path);
  static bool folderDelete(const char* path);
  static std::string getWorkFolder();
  static bool createAndWriteFileFromVector(const std::string& path, const std::vector<uint8_t>& bytes);
  static bool readFileAsBinary(const std::string& path, std::vector<uint8_t>& bytes);
  static bool findFiles(const std::string& pattern, std::vector<std::string>& out, bool withFolders);
  static bool syncToFileSystem(std::string path);
};

// Writes the bytes to path through a temporary file in the same folder.
[[gnu::visibility("hidden")]] bool boCemWriteFileAtomic(const std::string& path, const void* data, size_t size);
// Renames a complete file over the target and flushes the folder.
[[gnu::visibility("hidden")]] bool boCemRenameAtomic(const std::string& from, const std::string& to);
// A fresh temporary name next to `path`.
[[gnu::visibility("hidden")]] std::string strCemTempNameBeside(const std::string& path);

}  // namespace comm::ethercat::master
