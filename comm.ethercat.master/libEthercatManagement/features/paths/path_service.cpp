#include "features/paths/path_service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "comm/datalayer/persistence_helper_itf.h"
#include "filesystem_helper/filesystem_helper.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
constexpr const char* kBundleRootFolder = "comm.ethercat.master";

// "comm.ethercat.master" joined with "config", the folder name and the file.
uint32_t u32RelativeToArchive(const char* folder, const char* file, std::string& out) {
  std::string path = kBundleRootFolder;
  for (const char* part : {"config", folder, file})
    if (const uint32_t r = PathServiceMan::u32CombinePath(path, part); cemFailed(r)) return r;
  out = path;
  return CEM_S_OK;
}
}

uint32_t PathServiceMan::u32CombinePath(char* buffer, size_t size, const char* base, const char* name) {
  if (buffer == nullptr || base == nullptr || base[0] == '\0' || name == nullptr || name[0] == '\0')
    return CEM_E_INVALID_ARG;
  std::memset(buffer, 0, size);
  const size_t baseLength = std::strlen(base);
  const bool slash = base[baseLength - 1] == '/';
  const int n = std::snprintf(buffer, size, slash ? "%s%s" : "%s/%s", base, name);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    if (size > 0) buffer[0] = '\0';
    return CEM_E_INVALID_ARG;
  }
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32CombinePath(std::string& base, const std::string& name) {
  if (base.empty() || (!name.empty() && name[0] == '/')) return CEM_E_INVALID_ARG;
  if (base.back() != '/') base += '/';
  base += name;
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32CombinePath(std::string& base, const char* name) {
  if (name == nullptr || base.empty()) return CEM_E_INVALID_ARG;
  if (name[0] == '/') return CEM_S_OK;
  if (base.back() != '/') base += '/';
  base += name;
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32GetTmpNam(char* buffer, size_t size) {
  if (buffer == nullptr) return CEM_E_INVALID_ARG;
  // The name comes with its file, made by this process alone (0600): a bare
  // name in the shared folder could be taken by a link of another user
  // before the caller writes to it.
  char pattern[] = "/tmp/cem_XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) return CEM_E_FAILED;
  ::close(fd);
  const uint32_t r = u32CemStoreText(buffer, size, pattern);
  if (cemFailed(r)) std::remove(pattern);
  return r;
}

bool boCemIsSafeFolderName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

uint32_t PathServiceMan::u32GetActiveConfigurationRootPath(std::string& out) {
  ManagerData* data = md();
  const PersistenceHelperItf* pst = nullptr;
  if (data != nullptr) data->u32GetPersistenceHelperItf(&pst);
  if (pst == nullptr || pst->PST_getRootPath == nullptr) return CEM_S_OK;
  std::string root;
  const DLR_RESULT r = pst->PST_getRootPath(pst->handle, &root);
  if (static_cast<int32_t>(r) < 0) {
    if (pst->PST_getLastError != nullptr) {
      PersistenceDetailDiag detail;
      pst->PST_getLastError(pst->handle, &detail);
    }
    return CEM_E_NOT_AVAILABLE;
  }
  out = root;
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32GetActiveConfigurationBundleConfigPath(std::string& out) {
  std::string root;
  u32GetActiveConfigurationRootPath(root);
  out = root + kBundleRootFolder + "/config";
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32GetInstancesIniPathFileName(char* buffer, size_t size) {
  if (buffer == nullptr) return CEM_E_INVALID_ARG;
  std::string folder;
  if (const uint32_t r = u32GetActiveConfigurationBundleConfigPath(folder); cemFailed(r)) return r;
  return u32CombinePath(buffer, size, folder.c_str(), "instances.ini");
}

uint32_t PathServiceMan::u32GetDebugIniPathFileName(char* buffer, size_t size) {
  if (buffer == nullptr) return CEM_E_INVALID_ARG;
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  char work[CEM_TEXT_SIZE];
  if (const uint32_t r = data->u32GetWorkingDir(work, sizeof work); cemFailed(r)) return r;
  char debug[CEM_TEXT_SIZE];
  if (const uint32_t r = u32CombinePath(debug, sizeof debug, work, "../debug"); cemFailed(r)) return r;
  return u32CombinePath(buffer, size, debug, "debug.ini");
}

uint32_t PathServiceMan::u32GetSnapRootPath(std::string& out) {
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  char root[CEM_TEXT_SIZE];
  if (const uint32_t r = data->u32GetSnapInternalRootDir(root, sizeof root); cemFailed(r)) return r;
  out = root;
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32GetExchangeDirectoryPath(std::string& out) {
  std::string root;
  if (const uint32_t r = u32GetSnapRootPath(root); cemFailed(r)) return r;
  std::string path = root;
  if (const uint32_t r = u32CombinePath(path, kBundleRootFolder); cemFailed(r)) return r;
  if (const uint32_t r = u32CombinePath(path, "exchange"); cemFailed(r)) return r;
  out = path;
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32GetBundleRootFolder(std::string& out) {
  out = kBundleRootFolder;
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32GetEthercatTaskDefaultConfigBfbsPathFileName(std::string& out) {
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  char bundle[CEM_TEXT_SIZE];
  if (const uint32_t r = data->u32GetBundlePath(bundle, sizeof bundle); cemFailed(r)) return r;
  std::string schema = bundle;
  if (const uint32_t r = u32CombinePath(schema, "bfbs"); cemFailed(r)) return r;
  if (const uint32_t r = u32CombinePath(schema, "task_default_config"); cemFailed(r)) return r;
  out += schema + ".bfbs";
  return CEM_S_OK;
}

uint32_t PathServiceMan::u32CreateUniqueFolder(const char* name, char* out, size_t size) {
  if (name == nullptr || out == nullptr || size < std::strlen(name) + 5) return CEM_E_INVALID_ARG;
  std::string folder;
  if (const uint32_t r = u32GetActiveConfigurationBundleConfigPath(folder); cemFailed(r)) return r;
  char path[CEM_TEXT_SIZE];
  if (cemSucceeded(u32CombinePath(path, sizeof path, folder.c_str(), name)) && !FileSystemHelper::dirExists(path) &&
      FileSystemHelper::createDir(path))
    return u32CemStoreText(out, size, name);
  for (unsigned n = 0; n <= 999; ++n) {
    char candidate[CEM_TEXT_SIZE];
    std::snprintf(candidate, sizeof candidate, "%s_%03u", name, n);
    if (cemFailed(u32CombinePath(path, sizeof path, folder.c_str(), candidate))) continue;
    if (!FileSystemHelper::dirExists(path) && FileSystemHelper::createDir(path))
      return u32CemStoreText(out, size, candidate);
  }
  std::memset(out, 0, size);
  return CEM_E_NOT_AVAILABLE;
}

uint32_t PathServiceInst::u32GetWorkingDir(char* buffer, size_t size) {
  if (buffer == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* data = m_ppoInstanceData != nullptr ? *m_ppoInstanceData : nullptr;
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  std::string folder;
  if (const uint32_t r = u32GetActiveConfigurationBundleConfigPath(folder); cemFailed(r)) return r;
  char name[CEM_TEXT_SIZE];
  if (const uint32_t r = data->u32GetFolderName(name, sizeof name); cemFailed(r)) return r;
  char path[CEM_TEXT_SIZE];
  if (const uint32_t r = u32CombinePath(path, sizeof path, folder.c_str(), name); cemFailed(r)) return r;
  vCemCopyCut(buffer, size, path);
  return CEM_S_OK;
}

uint32_t PathServiceInst::u32InWorkingDir(const char* name, char* buffer, size_t size) {
  if (buffer == nullptr) return CEM_E_INVALID_ARG;
  char work[CEM_TEXT_SIZE];
  if (const uint32_t r = u32GetWorkingDir(work, sizeof work); cemFailed(r)) return r;
  return u32CombinePath(buffer, size, work, name);
}

uint32_t PathServiceInst::u32GetEthercatIniPathFileName(char* buffer, size_t size) {
  return u32InWorkingDir("ethercat.ini", buffer, size);
}
uint32_t PathServiceInst::u32GetEthercatEniPathFileName(char* buffer, size_t size) {
  return u32InWorkingDir("ethercat.xml", buffer, size);
}
uint32_t PathServiceInst::u32GetTaskDefaultConfigPathFileName(char* buffer, size_t size) {
  return u32InWorkingDir("tasks/default_config.json", buffer, size);
}

uint32_t PathServiceInst::u32GetEthercatEniPathFileNameRelative(std::string& out) {
  InstanceData* data = m_ppoInstanceData != nullptr ? *m_ppoInstanceData : nullptr;
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  char name[CEM_TEXT_SIZE];
  if (const uint32_t r = data->u32GetFolderName(name, sizeof name); cemFailed(r)) return r;
  return u32RelativeToArchive(name, "ethercat.xml", out);
}

uint32_t PathServiceInst::u32GetEthercatIniPathFileNameRelative(std::string& out) {
  InstanceData* data = m_ppoInstanceData != nullptr ? *m_ppoInstanceData : nullptr;
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  char name[CEM_TEXT_SIZE];
  if (const uint32_t r = data->u32GetFolderName(name, sizeof name); cemFailed(r)) return r;
  return u32RelativeToArchive(name, "ethercat.ini", out);
}

}  // namespace comm::ethercat::master
