/*
 * Splits the path queries into two classes: PathServiceMan covers the whole bundle and is built on
 * the manager data alone, while PathServiceInst inherits those queries and adds the ones that need
 * an instance. Results come back through an out string or through a caller's buffer with its size;
 * the return value is kept for the status code. The static helpers work without an object.
 */
#pragma once
// Names of the bundle's files and folders (manager and instance).

#include <cstddef>
#include <cstdint>
#include <string>

#include "features/feature_base.h"

namespace comm::ethercat::master {

class PathServiceMan : public FeatureManBase {
 public:
  explicit PathServiceMan(ManagerData** managerData) : FeatureManBase(managerData) {}
  // Marks the object as destroyed; for a PathServiceInst this body runs after the derived members
  // are gone.
  ~PathServiceMan() override { m_u32Status = CEM_STATUS_DESTROYED; }

  virtual uint32_t u32GetExchangeDirectoryPath(std::string& out);
  virtual uint32_t u32GetDebugIniPathFileName(char* buffer, size_t size);
  virtual uint32_t u32GetInstancesIniPathFileName(char* buffer, size_t size);
  virtual uint32_t u32CreateUniqueFolder(const char* name, char* out, size_t size);
  virtual uint32_t u32GetActiveConfigurationBundleConfigPath(std::string& out);
  virtual uint32_t u32GetSnapRootPath(std::string& out);
  virtual uint32_t u32GetBundleRootFolder(std::string& out);
  virtual uint32_t u32GetActiveConfigurationRootPath(std::string& out);
  virtual uint32_t u32GetEthercatTaskDefaultConfigBfbsPathFileName(std::string& out);

  static uint32_t u32CombinePath(char* buffer, size_t size, const char* base, const char* name);
  // The string forms have no output except base itself, so a caller that still needs the bare base
  // must pass a copy.
  static uint32_t u32CombinePath(std::string& base, const std::string& name);
  static uint32_t u32CombinePath(std::string& base, const char* name);
  // A fresh temporary name; its empty file exists, the caller deletes it.
  static uint32_t u32GetTmpNam(char* buffer, size_t size);
};

// A folder name from outside is one path segment: no separator, not "." or "..".
[[gnu::visibility("hidden")]] bool boCemIsSafeFolderName(const char* name);

class PathServiceInst : public PathServiceMan {
 public:
  PathServiceInst(ManagerData** managerData, InstanceData** instanceData)
      : PathServiceMan(managerData), m_ppoInstanceData(instanceData) {}

  virtual uint32_t u32GetWorkingDir(char* buffer, size_t size);
  virtual uint32_t u32GetEthercatIniPathFileName(char* buffer, size_t size);
  virtual uint32_t u32GetEthercatEniPathFileName(char* buffer, size_t size);
  virtual uint32_t u32GetEthercatEniPathFileNameRelative(std::string& out);
  virtual uint32_t u32GetEthercatIniPathFileNameRelative(std::string& out);
  virtual uint32_t u32GetTaskDefaultConfigPathFileName(char* buffer, size_t size);

 private:
  [[gnu::visibility("hidden")]] uint32_t u32InWorkingDir(const char* name, char* buffer, size_t size);
  // Stored as given: the constructor does not look through the outer pointer, so what it points to
  // must stay valid for as long as this object uses it.
  InstanceData** m_ppoInstanceData;
};

}  // namespace comm::ethercat::master
