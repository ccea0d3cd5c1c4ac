// The runtime's directories, the copy of the bundle's "plc" tree and the
// request to restore retain data.

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "launcher.h"
#include "persistence_param_generated.h"
#include "plc/system/rt_trace.h"

namespace plc::system {

namespace {

// The leading slash ties the search in prepareLogicEnvironment to the start of a path component,
// so "/x/my_plc_sysint.cfg" does not match.
constexpr const char* PRIMARY_CFG_NAME = "/plc_sysint.cfg";
constexpr const char* RESTORE_MARKER = "plc.restore.marker";

// The returned pointer refers to a buffer kept per thread and is valid until the next call in the
// same thread. Do not use it twice in one trace: both places would show the same text.
const char* statusName(PlcStatus status) {
  thread_local std::string text;
  text = getPlcStatusAsString(status);
  return text.c_str();
}

const char* dlName(DLR_RESULT result) { return comm::datalayer::DlResult(result).toString(); }

// stat follows symbolic links, so a link to a directory counts as a directory.
bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False also covers a path that cannot be examined, for instance for lack of rights on a parent
// folder.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A rename is an entry in the folder, so the folder has to be synced for it to survive a power
// loss. "/a/b" syncs "/a", "/b" syncs "/", and a bare "b" syncs the current directory. Errors are
// ignored, as the file itself is already complete.
void syncFolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    ::close(fd);
  }
}

}  // namespace

void Launcher::setRootPathRevision(const char* directory) {
  m_rootPathRevision = std::string(directory ? directory : ".") + "/plc";
}

void Launcher::setRootPathPermanent(const char* directory) {
  m_rootPathPermanent = std::string(directory ? directory : ".") + "/plc";
}

PlcStatus Launcher::prepareLogicEnvironment(const std::string& bundlePath) {
  // The roots have to exist before the listing below, which creates folders one level at a time
  // beneath the permanent root.
  for (const std::string* root : {&m_rootPathRevision, &m_rootPathPermanent}) {
    PlcStatus status = createSubdirectory(*root);
    if (status != PLC_S_OK) {
      PLC_TRACE_ERROR("Create subdirectory '%s' failed with status '%s'", root->c_str(), statusName(status));
      return PLC_E_CREATE_INSTANCE;
    }
  }
  std::vector<std::string> sources, destinations;
  // Listing also creates the destination's subfolders, so by the time files are copied their
  // folders are there.
  PlcStatus status = createFileCopyList(bundlePath + "/plc", m_rootPathPermanent, sources, destinations);
  if (status != PLC_S_OK) {
    PLC_TRACE_ERROR("Create file copy list for directory '%s' failed with status '%s'", m_rootPathPermanent.c_str(),
                    statusName(status));
    cleanFileList(sources, destinations);
    return PLC_E_SYSTEM;
  }
  long primary = -1;
  for (size_t i = 0; i < destinations.size(); ++i) {
    const std::string& source = sources[i];
    const std::string& destination = destinations[i];
    bool copy;
    // The primary configuration may hold settings of its own and is copied only when there is
    // none; the bundle's version then serves as the template. Other files are replaced as soon as
    // their content differs from the bundle's.
    if (destination.find(PRIMARY_CFG_NAME) != std::string::npos) {
      primary = static_cast<long>(i);
      copy = !fileExists(destination);
    } else {
      copy = !compareFilesEqual(destination, source);
    }
    if (!copy) continue;
    PLC_TRACE_MESSAGE("Copy PLC file from '%s' to '%s'", source.c_str(), destination.c_str());
    // Replacing is always wanted here, since the decision to copy was made above. A failure ends
    // the preparation, but files copied before it stay.
    status = copyFile(destination, source, true);
    if (status != PLC_S_OK) {
      PLC_TRACE_ERROR("Copy PLC file '%s' failed with status '%s'", source.c_str(), statusName(status));
      cleanFileList(sources, destinations);
      return PLC_E_SYSTEM;
    }
  }
  if (primary >= 0) {
    // Both paths are copied out of the lists, because cleanFileList empties these before
    // updateCfgFile uses the names.
    std::string application = destinations[static_cast<size_t>(primary)];
    std::string templ = sources[static_cast<size_t>(primary)];
    cleanFileList(sources, destinations);
    return updateCfgFile(application, templ);
  }
  // Without a primary file in the bundle's tree there is nothing to merge. The other files have
  // been copied by now, yet the preparation fails.
  PLC_TRACE_ERROR("Error could not find primary PLC configuration file '%s'", PRIMARY_CFG_NAME);
  cleanFileList(sources, destinations);
  return PLC_E_INVALID_ARGUMENTS;
}

PlcStatus Launcher::createSubdirectory(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      PLC_TRACE_MESSAGE("Directory '%s' already exist", path.c_str());
      return PLC_S_OK;
    }
    PLC_TRACE_ERROR("Error while creating directory '%s', a file with same name may exist", path.c_str());
    return PLC_E_CREATE_INSTANCE;
  }
  // Under the creation mask, but never writable by others: the PLC runtime
  // loads what lies below.
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
    // EEXIST leads here too: another process may create the directory between the stat above and
    // mkdir, and that is no error.
    PLC_TRACE_MESSAGE("Directory '%s' created", path.c_str());
    return PLC_S_OK;
  }
  PLC_TRACE_ERROR("Error '%u' while creating directory '%s'", static_cast<unsigned>(errno), path.c_str());
  return PLC_E_CREATE_INSTANCE;
}

// Walks the tree depth first. With source "/b/plc" and destination "/c/plc", the file "x/y.so"
// adds "/b/plc/x/y.so" to one list and "/c/plc/x/y.so" to the other. Files are only listed, while
// folders are created at once.
PlcStatus Launcher::createFileCopyList(const std::string& sourceDir, const std::string& destinationDir,
                                       std::vector<std::string>& sourceList, std::vector<std::string>& destinationList) {
  DIR* dir = ::opendir(sourceDir.c_str());
  if (!dir) {
    PLC_TRACE_ERROR("Error '%u' while open directory '%s'", static_cast<unsigned>(errno), sourceDir.c_str());
    return PLC_E_SYSTEM;
  }
  PlcStatus result = PLC_S_OK;
  while (struct dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // Following "." or ".." would make the recursion run in circles or leave the tree.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string source = sourceDir + "/" + name;
    std::string destination = destinationDir + "/" + name;
    if (entry->d_type == DT_DIR) {
      if (createSubdirectory(destination) != PLC_S_OK) continue;  // that subtree is left out
      result = createFileCopyList(source, destination, sourceList, destinationList);
      // An error below ends this level as well. It leaves the loop instead of returning, so that
      // the directory handle is closed.
      if (result != PLC_S_OK) break;
    } else if (entry->d_type == DT_REG) {
      PLC_TRACE_MESSAGE("Add file '%s' to src cp list", source.c_str());
      sourceList.push_back(source);
      PLC_TRACE_MESSAGE("Add file '%s' to dst cp list", destination.c_str());
      destinationList.push_back(destination);
    } else {
      // Symbolic links, devices and entries whose type the file system does not report end the
      // listing with an error; they are not silently left out.
      PLC_TRACE_ERROR("Error, can't evaluate type of file '%s'", name);
      result = PLC_E_SYSTEM;
      break;
    }
  }
  ::closedir(dir);
  return result;
}

void Launcher::cleanFileList(std::vector<std::string>& sourceList, std::vector<std::string>& destinationList) {
  sourceList.clear();
  destinationList.clear();
}

// The copy goes to a temporary file beside the destination and is renamed
// into place, so a failed copy keeps the previous file.
PlcStatus Launcher::copyFile(const std::string& destination, const std::string& source, bool replace) {
  if (exists(destination) && !replace) return PLC_S_OK;
  // Size and permission bits are taken once, before copying. The loop below copies exactly this
  // many bytes, even if the source grows meanwhile.
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) {
    PLC_TRACE_ERROR("Error while getting status of source file '%s'", source.c_str());
    return PLC_E_SYSTEM;
  }
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    PLC_TRACE_ERROR("Error while open source file '%s'", source.c_str());
    return PLC_E_SYSTEM;
  }
  // Created with the source's permission bits, under the creation mask.
  int out = -1;
  std::string tmpName;
  // O_EXCL accepts only a name that does not exist yet, so a leftover file is never written into.
  // For process 42 and destination "f" the names are "f.tmp42.0", "f.tmp42.1" and so on, up to
  // 100. An error other than EEXIST ends the search at once, since another name would not help.
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    tmpName = destination + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(attempt);
    out = ::open(tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
    if (out < 0 && errno != EEXIST) break;
  }
  std::vector<char> tmp(tmpName.begin(), tmpName.end());
  tmp.push_back('\0');
  if (out < 0) {
    PLC_TRACE_ERROR("Error while open destination file '%s'", destination.c_str());
    if (::close(in) != 0) PLC_TRACE_ERROR("Error while close source file '%s'", source.c_str());
    return PLC_E_SYSTEM;
  }
  PlcStatus result = PLC_S_OK;
  off_t offset = 0;
  while (offset < st.st_size) {
    // sendfile moves offset forward by what it has copied, so a partial transfer simply continues.
    // A result of 0 before st_size is reached means the source has become shorter; it counts as an
    // error, as the loop would otherwise never end.
    ssize_t n = ::sendfile(out, in, &offset, static_cast<size_t>(st.st_size - offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      PLC_TRACE_ERROR("Error while copy file '%s' to file '%s' ('%s')", source.c_str(), destination.c_str(),
                      n < 0 ? std::strerror(errno) : "unexpected end of file");
      result = PLC_E_SYSTEM;
      break;
    }
  }
  // A copy that may not be on disk keeps the old file; the status says so.
  if (result == PLC_S_OK && ::fsync(out) != 0) result = PLC_E_SYSTEM;
  // A failed close of the source is traced but does not change the result, as nothing was written
  // through it.
  if (::close(in) != 0) PLC_TRACE_ERROR("Error while closing source file '%s'", source.c_str());
  if (::close(out) != 0) {
    PLC_TRACE_ERROR("Error while closing destination file '%s'", destination.c_str());
    result = PLC_E_SYSTEM;  // the copy may not be on disk: keep the old file
  }
  // Both names are in the same folder, so the rename replaces the destination in one step, and a
  // reader sees either the old file or the complete new one.
  if (result == PLC_S_OK && ::rename(tmp.data(), destination.c_str()) != 0) {
    PLC_TRACE_ERROR("Error while removing file '%s'", destination.c_str());
    result = PLC_E_SYSTEM;
  }
  if (result != PLC_S_OK) {
    ::unlink(tmp.data());
    return result;
  }
  syncFolderOf(destination);
  return PLC_S_OK;
}

bool Launcher::compareFilesEqual(const std::string& first, const std::string& second) {
  struct stat a {}, b {};
  bool firstFile = ::stat(first.c_str(), &a) == 0 && !S_ISDIR(a.st_mode);
  bool secondFile = ::stat(second.c_str(), &b) == 0 && !S_ISDIR(b.st_mode);
  // If the destination is absent but the source is there, the result is false, which makes
  // prepareLogicEnvironment copy the file.
  if (!firstFile) return !secondFile;
  // Different sizes settle the question without reading any content.
  if (!secondFile || a.st_size != b.st_size) return false;
  if (a.st_size == 0) return true;
  std::ifstream one(first, std::ios::binary), two(second, std::ios::binary);
  if (!one || !two) return false;
  char blockOne[1024], blockTwo[1024];
  // Compares blocks of 1024 bytes. For 1500 bytes the second read gets 476 and reaches the end,
  // which gives true. For exactly 1024 bytes the end shows only in the second read, which gets 0
  // bytes.
  for (;;) {
    one.read(blockOne, sizeof blockOne);
    std::streamsize got = one.gcount();
    if (one.bad()) return false;
    two.read(blockTwo, sizeof blockTwo);
    if (two.gcount() != got || std::memcmp(blockOne, blockTwo, static_cast<size_t>(got)) != 0) return false;
    if (one.eof() || got == 0) return true;
  }
}

// Anything that exists and is not a directory counts, not just regular files.
bool Launcher::fileExists(const std::string& path) { return exists(path) && !isDirectory(path); }

// PLC_S_OK covers two cases: there was no marker, or it was copied to the runtime's data folder
// and removed from its old place.
PlcStatus Launcher::checkIfRestoreOfRetainDataIsRequested() {
  // The start refuses to run without the persistence; a call without it
  // answers by its status.
  if (!m_persistence || !m_persistence->PST_getRootPath) return PLC_E_SUBSYSTEM;
  std::string root;
  DLR_RESULT result = m_persistence->PST_getRootPath(m_persistence->handle, &root);
  if (result != DL_OK) {
    PLC_TRACE_ERROR("Failed to get active configuration path ('%s')", dlName(result));
    return PLC_E_SUBSYSTEM;
  }
  // The paths are set before the marker is looked for, so they are valid for later steps even if
  // the search below fails.
  setActiveRootPath(root);
  // In "/data/solutions/active/" the word starts at position 6, so the part before it is "/data/"
  // and the marker is expected at "/data/solutions/plc.restore.marker".
  size_t at = root.find("solutions");
  if (at == std::string::npos) {
    PLC_TRACE_ERROR("Solution directory not found in '%s'", root.c_str());
    return PLC_E_INVALID_ADDRESS;
  }
  std::string marker = root.substr(0, at) + "solutions/" + RESTORE_MARKER;
  // The marker lies beside the active configuration, outside the folder the
  // plain persistence calls are confined to: named within the solutions
  // folder as a request's configuration folder.
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::CreatePersistenceParamDirect(builder, (root.substr(0, at) + "solutions").c_str()));
  comm::datalayer::Variant request;
  request.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  const std::string name = RESTORE_MARKER;
  // A persistence service that does not offer this call is treated as if there were no marker, and
  // the start goes on without a restore.
  if (!m_persistence->PST_fileExists2 || !m_persistence->PST_fileExists2(m_persistence->handle, &request, &name)) {
    PLC_TRACE_MESSAGE("'marker file not found: '%s'", marker.c_str());
    return PLC_S_OK;
  }
  PLC_TRACE_MESSAGE("marker file found: '%s'", marker.c_str());
  std::string target = m_runtimeDataPath + "/data/" + RESTORE_MARKER;
  // A service without the load or delete call gets DL_INVALID_HANDLE and so takes the same error
  // path as a failed call.
  result = m_persistence->PST_loadFile2
               ? m_persistence->PST_loadFile2(m_persistence->handle, &request, &target, &name)
               : DL_INVALID_HANDLE;
  // Copying comes before deleting: if the copy fails, the marker stays where it is and the request
  // is found again at the next check.
  if (result != DL_OK) {
    PLC_TRACE_ERROR("Failed to copy marker file ('%s')", dlName(result));
    return PLC_E_SUBSYSTEM;
  }
  result = m_persistence->PST_deleteFile2 ? m_persistence->PST_deleteFile2(m_persistence->handle, &request, &name)
                                          : DL_INVALID_HANDLE;
  // The copy is already in the runtime's folder at this point. The marker that could not be
  // deleted would be found and copied again at the next check, so this is reported as an error.
  if (result != DL_OK) {
    PLC_TRACE_ERROR("Failed to delete marker file ('%s')", dlName(result));
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

}  // namespace plc::system
