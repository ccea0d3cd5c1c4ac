// Persistence store: whole files and folders.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "persistence.h"
#include "persistence_trace.h"

namespace comm::datalayer {

namespace {

constexpr const char* kSeparators = "/\\";
constexpr const char* kActiveConfiguration = "activeConfiguration";

void record(PersistenceErrorCodes code, DlResult result, const std::string& detail) {
  PersistenceDiag::instance()->setLastError(code, result, detail);
}

// Cuts at the last slash or backslash. "/data/a.json" gives "/data" and "/a.json" gives an empty
// string. A path without a separator comes back whole, so a caller can detect that case by
// comparing the result with its input.
std::string folderPart(const std::string& path) {
  const size_t pos = path.find_last_of(kSeparators);
  return pos == std::string::npos ? path : path.substr(0, pos);
}

// An entry below the root comes back relative to it.
void shorten(std::string& entry) {
  // An entry that doesn't contain the name stays as it is.
  const size_t found = entry.find(kActiveConfiguration);
  if (found == std::string::npos) {
    return;
  }
  const size_t end = found + std::strlen(kActiveConfiguration);
  // Skips the whole run of separators after the name, so the result doesn't start with one:
  // "/r/activeConfiguration/x/a.json" becomes "x/a.json". When the entry ends with the name
  // itself, nothing is left and it becomes empty.
  const size_t rest = entry.find_first_not_of(kSeparators, end);
  entry.erase(0, rest == std::string::npos ? end : rest);
}

// True only when the path starts with one of the four marker characters and has a colon in second
// or third place. "/C:/x" qualifies; "/x" has no colon there and "C:/x" has no marker, so the
// entries of both are shortened.
bool keepsFullEntries(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  const char first = path[0];
  const bool marked = first == '\\' || first == '/' || first == '~' || first == '.';
  return marked && ((path.size() > 1 && path[1] == ':') || (path.size() > 2 && path[2] == ':'));
}

// The result of a copy whose folder could not be opened: a link on the way
// stays refused as the path rule refuses it, anything else is a failed copy.
DlResult copyFailed(DlResult opened) {
  // Reads the cause from this thread's last error, so it has to run directly after the failed
  // open, before anything else records an error.
  PersistenceDetailDiag detail;
  PersistenceDiag::instance()->getLastError(detail);
  return detail.code == PST_ERR_REALPATH ? opened : DlResult(DL_CREATION_FAILED);
}

}  // namespace

// A copy into a folder inside its own source would never end.
bool Persistence::copiesIntoItself(const std::string& destination, const std::string& source) {
  std::string destinationNormal;
  std::string sourceReal;
  char buffer[PATH_MAX];
  // Resolves the links in the source, since the comparison at the end works on text. A source that
  // can't be resolved gives false, which leaves it to the copy itself to report the problem.
  if (::realpath(source.c_str(), buffer) == nullptr) {
    return false;
  }
  sourceReal = buffer;
  // The destination may not exist yet, and realpath needs an existing path. It is therefore made
  // absolute by hand from the working directory, normalised as text, and only then passed to
  // realLocation.
  std::string destinationAbsolute = destination;
  if (destinationAbsolute.empty() || destinationAbsolute[0] != '/') {
    if (::realpath(".", buffer) == nullptr) {
      return false;
    }
    destinationAbsolute = std::string(buffer) + "/" + destination;
  }
  if (!Persistence::normalise(destinationAbsolute, destinationNormal)) {
    return false;
  }
  const std::string destinationReal = Persistence::realLocation(destinationNormal);
  // The added slash keeps neighbours apart: with source "/data/a", the destination "/data/a/b" is
  // inside, while "/data/ab" is not. The source folder itself counts as inside too.
  return destinationReal == sourceReal || destinationReal.rfind(sourceReal + "/", 0) == 0;
}

DlResult Persistence::saveFile(const std::string& destination, const std::string& source,
                               const std::string& area) const {
  // Only the destination belongs to the store and goes through resolvePath with the area. The
  // source is an ordinary path, used as the caller gave it.
  if (!FileSystemHelper::fileExists(source)) {
    record(PST_ERR_SOURCE_MISSING, DL_INVALID_VALUE, "Source file '" + source + "' doesn't exist ");
    return DL_INVALID_VALUE;
  }
  std::string resolved = destination;
  const DlResult r = resolvePath(resolved, true, true, area);
  // Negative result values are failures and all others count as success; the same test is used on
  // every DlResult in these methods.
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  const folder::Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    // errno is saved at once, because the calls that build the message could change it.
    const int err = errno;
    PersistenceDiag::instance()->setLastError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, static_cast<uint32_t>(err),
                                              FileSystemHelper::getErrorAsString(err, "Open source failed"));
    PST_TRACE_ERR("Failed to save file '%s'", source.c_str());
    return DL_CREATION_FAILED;
  }
  // The lambda borrows the open source by reference, so "in" has to stay open until writeStoreFile
  // returns. Its parameter is the descriptor to write to.
  const DlResult written =
      writeStoreFile(resolved, FileAccess::Shared, [&in](int out) { return folder::copyInto(in.get(), out); });
  if (static_cast<int32_t>(written) < 0) {
    PST_TRACE_ERR("Failed to save file '%s'", source.c_str());
  }
  return written;
}

DlResult Persistence::loadFile(const std::string& destination, const std::string& source,
                               const std::string& area) const {
  // Mirror image of saveFile: here the source is the store path that gets resolved, and the
  // destination is an ordinary path.
  std::string resolved = source;
  const DlResult r = resolvePath(resolved, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  if (!FileSystemHelper::fileExists(resolved)) {
    record(PST_ERR_SOURCE_MISSING, DL_INVALID_VALUE, "Source file '" + resolved + "' doesn't exist ");
    return DL_INVALID_VALUE;
  }
  folder::Fd dir;
  std::string name;
  // Splits the path into an open folder and a bare name, so the file is then opened relative to
  // that descriptor and not by walking the full path again.
  const DlResult opened = openFolderOf(resolved, false, dir, name);
  if (static_cast<int32_t>(opened) < 0) {
    PST_TRACE_ERR("Failed to load file '%s'", resolved.c_str());
    return copyFailed(opened);
  }
  const folder::Fd in(folder::openForReadingAt(dir.get(), name));
  const std::string destinationFolder = folderPart(destination);
  // The order matters: an unreadable source stops the chain before a destination folder is
  // created, and the folder has to exist before the file is put into it. For "out.json" folderPart
  // returns the input and for "/out.json" an empty string; in both cases there is no folder to
  // create.
  const bool copied = in.valid() &&
                      (destinationFolder == destination || destinationFolder.empty() ||
                       FileSystemHelper::createDir(destinationFolder)) &&
                      folder::replaceByPath(destination, FileAccess::Shared,
                                            [&in](int out) { return folder::copyInto(in.get(), out); });
  if (!copied) {
    PST_TRACE_ERR("Failed to load file '%s'", resolved.c_str());
    return DL_CREATION_FAILED;
  }
  return DL_OK;
}

DlResult Persistence::saveDirectory(const std::string& destination, const std::string& source,
                                    const std::string& area) const {
  if (!FileSystemHelper::dirExists(source)) {
    record(PST_ERR_SOURCE_MISSING, DL_INVALID_VALUE, "Source directory '" + source + "' doesn't exist ");
    return DL_INVALID_VALUE;
  }
  std::string resolved = destination;
  const DlResult r = resolvePath(resolved, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  // Checked before the target is opened and the copy starts, so a refused call reaches neither
  // step.
  if (copiesIntoItself(resolved, source)) {
    record(PST_ERR_NO_VALID_FOLDER, DL_INVALID_VALUE,
           "Destination '" + resolved + "' lies inside the source directory '" + source + "'");
    return DL_INVALID_VALUE;
  }
  folder::Fd target;
  const DlResult opened = openFolder(resolved, true, target);
  if (static_cast<int32_t>(opened) < 0) {
    PST_TRACE_ERR("Failed to save directory '%s'", source.c_str());
    // Keeps the status of openFolder only if a link was refused; other causes become
    // DL_CREATION_FAILED.
    return copyFailed(opened);
  }
  if (!folder::copyTreeInto(target.get(), resolved, source)) {
    PST_TRACE_ERR("Failed to save directory '%s'", source.c_str());
    return DL_CREATION_FAILED;
  }
  return DL_OK;
}

DlResult Persistence::loadDirectory(const std::string& destination, const std::string& source,
                                    const std::string& area) const {
  std::string resolved = source;
  const DlResult r = resolvePath(resolved, false, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  if (!FileSystemHelper::dirExists(resolved)) {
    record(PST_ERR_SOURCE_MISSING, DL_INVALID_VALUE, "Source directory '" + resolved + "' doesn't exist ");
    return DL_INVALID_VALUE;
  }
  // The roles are swapped against saveDirectory: the store folder is the source now, so its
  // resolved path is the one the destination must not lie in.
  if (copiesIntoItself(destination, resolved)) {
    record(PST_ERR_NO_VALID_FOLDER, DL_INVALID_VALUE,
           "Destination '" + destination + "' lies inside the source directory '" + resolved + "'");
    return DL_INVALID_VALUE;
  }
  folder::Fd tree;
  const DlResult opened = openFolder(resolved, false, tree);
  if (static_cast<int32_t>(opened) < 0) {
    PST_TRACE_ERR("Failed to load directory '%s'", resolved.c_str());
    return copyFailed(opened);
  }
  if (!folder::copyTreeOut(tree.get(), resolved, destination)) {
    PST_TRACE_ERR("Failed to load directory '%s'", resolved.c_str());
    return DL_CREATION_FAILED;
  }
  return DL_OK;
}

// The map's key is the destination and its value the source. The first failure ends the loop and
// its result is returned; files saved before it stay saved. An empty map gives DL_OK.
DlResult Persistence::saveFiles(const FileMap& files, const std::string& area) const {
  for (const auto& [destination, source] : files) {
    const DlResult r = saveFile(destination, source, area);
    if (static_cast<int32_t>(r) < 0) {
      PST_TRACE_ERR("Failed to save file '%s', result '%s'", source.c_str(), r.toString());
      return r;
    }
  }
  return DL_OK;
}

// The key is the destination here as well, so for loading the store path is the value. As in
// saveFiles, the files copied before a failure remain.
DlResult Persistence::loadFiles(const FileMap& files, const std::string& area) const {
  for (const auto& [destination, source] : files) {
    const DlResult r = loadFile(destination, source, area);
    if (static_cast<int32_t>(r) < 0) {
      PST_TRACE_ERR("Failed to load file '%s', result '%s'", source.c_str(), r.toString());
      return r;
    }
  }
  return DL_OK;
}

DlResult Persistence::deleteFile(const std::string& path, const std::string& area) const {
  std::string resolved = path;
  const DlResult r = resolvePath(resolved, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  folder::Fd dir;
  std::string name;
  const DlResult opened = openFolderOf(resolved, false, dir, name);
  if (static_cast<int32_t>(opened) < 0) {
    // The status alone doesn't tell a missing folder from a refused one, so the system error
    // number is taken from this thread's last error. No other error may be recorded between the
    // open and this read.
    PersistenceDetailDiag detail;
    PersistenceDiag::instance()->getLastError(detail);
    // A missing folder holds no file: deleted already.
    if (detail.errNbr == ENOENT || detail.errNbr == ENOTDIR) return DL_OK;
    PST_TRACE_ERR("Failed to delete file '%s'", path.c_str());
    return DL_INVALID_VALUE;
  }
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW looks at the entry itself. Without it a link would show the type of its
  // target and would not reach the refusal below.
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
    return DL_OK;  // a missing path or a folder counts as deleted
  }
  // A link in the last place is refused and not removed, in line with links elsewhere on the path.
  if (S_ISLNK(st.st_mode)) {
    record(PST_ERR_REALPATH, DL_INVALID_VALUE, "Path '" + resolved + "' passes the link '" + resolved + "'");
    PST_TRACE_ERR("Failed to delete file '%s'", path.c_str());
    return DL_INVALID_VALUE;
  }
  // With flags 0 unlinkat removes no directories, so this call can't take a folder away.
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0) {
    const int err = errno;
    PersistenceDiag::instance()->setLastError(PST_ERR_REMOVE_FILE, DL_SUBMODULE_FAILURE, static_cast<uint32_t>(err),
                                              FileSystemHelper::getErrorAsString(err, "Remove file failed"));
    PST_TRACE_ERR("Failed to delete file '%s'", path.c_str());
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

// Paths that are already gone don't stop the loop, since deleteFile reports them as DL_OK. The
// first real failure does, and earlier deletions are not undone.
DlResult Persistence::deleteFiles(const FileList& paths, const std::string& area) const {
  for (const auto& path : paths) {
    const DlResult r = deleteFile(path, area);
    if (static_cast<int32_t>(r) < 0) {
      return r;
    }
  }
  return DL_OK;
}

DlResult Persistence::deleteDirectory(const std::string& path, const std::string& area) const {
  std::string resolved = path;
  const DlResult r = resolvePath(resolved, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  folder::Fd parent;
  std::string name;
  // Opens the parent and not the folder itself, because deleteTreeAt removes the named entry from
  // the parent's descriptor.
  const DlResult opened = openFolderOf(resolved, false, parent, name);
  if (static_cast<int32_t>(opened) < 0) {
    PersistenceDetailDiag detail;
    PersistenceDiag::instance()->getLastError(detail);
    // A missing folder counts as deleted.
    if (detail.errNbr == ENOENT || detail.errNbr == ENOTDIR) return DL_OK;
    PST_TRACE_ERR("Failed to delete directory '%s'", path.c_str());
    return DL_INVALID_VALUE;
  }
  if (!folder::deleteTreeAt(parent.get(), name)) {
    PersistenceDetailDiag detail;
    PersistenceDiag::instance()->getLastError(detail);
    // For a refused link the record is written again with the full store path, as deleteFile words
    // it. Other failures keep the record they already have.
    if (detail.errNbr == ELOOP && detail.code == PST_ERR_REALPATH) {
      record(PST_ERR_REALPATH, DL_INVALID_VALUE, "Path '" + resolved + "' passes the link '" + resolved + "'");
    }
    PST_TRACE_ERR("Failed to delete directory '%s'", path.c_str());
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

bool Persistence::fileExists(const std::string& path, const std::string& area) const {
  std::string resolved = path;
  // A path that resolvePath refuses reads as "not there"; the caller gets no separate status for
  // it.
  if (static_cast<int32_t>(resolvePath(resolved, false, true, area)) < 0) {
    return false;
  }
  return FileSystemHelper::fileExists(resolved);
}

bool Persistence::directoryExists(const std::string& path, const std::string& area) const {
  std::string resolved = path;
  if (static_cast<int32_t>(resolvePath(resolved, false, true, area)) < 0) {
    return false;
  }
  return FileSystemHelper::dirExists(resolved);
}

DlResult Persistence::browseDirectory(const std::string& path, bool includeFolders, FileList& out,
                                      const std::string& area) const {
  std::string resolved = path;
  const DlResult r = resolvePath(resolved, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  std::string pattern = resolved;
  if (pattern.empty() || (pattern.back() != '/' && pattern.back() != '\\')) {
    pattern += "/";
  }
  pattern += "*";
  if (!FileSystemHelper::dirExists(folderPart(pattern))) {
    PST_TRACE_ERR("Failed to browse directory '%s'", path.c_str());
    return DL_INVALID_VALUE;
  }
  folder::Fd listed;
  if (static_cast<int32_t>(openFolder(resolved, false, listed)) < 0) {
    PST_TRACE_ERR("Failed to browse directory '%s'", path.c_str());
    return DL_INVALID_VALUE;
  }
  std::vector<std::string> names;
  (void)folder::listAt(listed.get(), includeFolders, true, names);
  // Cleared only after the folder could be opened, so a failing call leaves the caller's list as
  // it was.
  out.clear();
  const std::string prefix = folderPart(pattern) + "/";
  for (const auto& name : names) {
    out.push_back(prefix + name);
  }
  // Decided by the path as the caller wrote it, not by the resolved one.
  if (!keepsFullEntries(path)) {
    for (auto& entry : out) {
      shorten(entry);
    }
  }
  return DL_OK;
}

DlResult Persistence::browseDirectory(const std::string& path, bool includeFolders, const std::string& regex,
                                      FileList& out, const std::string& area) const {
  FileList entries;
  // Uses the unfiltered overload, so the expression is applied to entries that have already been
  // shortened where that applies.
  const DlResult r = browseDirectory(path, includeFolders, entries, area);
  if (static_cast<int32_t>(r) < 0) {
    PST_TRACE_ERR("Browse directory '%s' failed with status '%s'", path.c_str(), r.toString());
    return DL_INVALID_VALUE;
  }
  // Returns before the expression is compiled, so an invalid one is reported only when there are
  // entries to test.
  if (entries.empty()) {
    return DL_OK;
  }
  std::regex expression;
  try {
    expression = std::regex(regex, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    record(PST_ERR_REGEX, DL_INVALID_VALUE,
           "Regular expression '" + regex + "' is not a valid regular expression; exception: '" + e.what() + "'");
    return DL_INVALID_VALUE;
  }
  for (const auto& entry : entries) {
    // regex_match needs the entire entry to match, folder part included: for "x/a.json" the
    // expression ".*\.json" fits but "a\.json" does not. Matches are appended, and what the list
    // held before stays in it.
    if (std::regex_match(entry, expression)) {
      out.push_back(entry);
    }
  }
  return DL_OK;
}

}  // namespace comm::datalayer
