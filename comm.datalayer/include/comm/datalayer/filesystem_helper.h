#pragma once

// The persistence's only access to files and folders. Stateless; every
// failure that the operation names is recorded as the calling thread's
// last persistence error (persistence_diag.h) and traced to the unit
// "comm.datalayer.persistence".
//
// Writes are atomic: the content goes to a temporary file in the same
// folder, which is synced and renamed over the old file before the folder
// itself is synced, so a crash leaves either the old or the new file.
// A killed writer's temporary file ("." + name + ".tmp-<pid>-<n>") stays
// behind; the next write into that folder removes it once its writer
// process is gone. A file of a live writer is never touched.
// New files and folders get the process's default mode (the umask
// decides); FileAccess::Private files are readable by the owner only.

#include <cstddef>
#include <string>
#include <vector>

namespace comm::datalayer {

enum class FileAccess {
  Shared,   // default creation mode, reduced by the umask
  Private,  // owner read and write only: files that hold credentials
};

class FileSystemHelper {
 public:
  virtual ~FileSystemHelper() = default;

  // Status readable and not a folder (links followed). No last error.
  static bool fileExists(const std::string& path);
  // Status readable and a folder. No last error.
  static bool dirExists(const std::string& path);
  // Status readable and exactly a folder.
  static bool isFolder(const std::string& path);

  // The whole file, byte for byte; out unchanged on failure.
  static bool readFileAsString(const std::string& path, std::string& out);
  // Creates the folder and every missing folder above it.
  static bool createDir(const std::string& path);
  // Creates the folder part, then replaces the file atomically.
  static bool createAndWriteFile(const std::string& path, const std::string& content,
                                 FileAccess access = FileAccess::Shared);
  // The same for bytes; a null pointer or size 0 fails, recording nothing.
  static bool createAndWriteFileBinary(const std::string& path, const void* data, size_t size,
                                       FileAccess access = FileAccess::Shared);
  // Copies the source's bytes into the destination (atomically replaced).
  static bool fileCopy(const char* destination, const char* source);
  // Copies the source folder tree (as findFiles lists it) into the
  // destination folder.
  static bool folderCopy(const char* destination, const char* source);
  // A missing path or a folder counts as deleted.
  static bool fileDelete(const char* path);
  // Deletes everything below the folder, and the folder unless keepFolder.
  static bool folderDelete(const char* folder, bool keepFolder);
  // Entries of the pattern's folder whose names match its name part. The
  // folder part is taken literally: wildcards and '~' in it are names.
  // Sorted by bytes, hidden entries included, never "." or "..", never
  // the temporary files of the writes above.
  static bool findFiles(const std::string& pattern, std::vector<std::string>& out, bool includeFolders);
  // Forces an open file (or folder) to the storage medium; false when the
  // sync failed, which is traced.
  static bool syncToFileSystem(int fd);
  // The system's text for the error number, at most 127 characters.
  static std::string getErrorAsString(int errNbr, const std::string& context);
};

}  // namespace comm::datalayer
