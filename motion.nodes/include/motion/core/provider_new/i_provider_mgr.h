#pragma once
// The motion node library as the kernel drives it: the provider manager of
// the configuration and command nodes, backup and restore of the motion
// configuration, and the name rule of motion objects.

#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/motion_result.h"

namespace motion::core {
class IDiagCollector;
namespace dia {
class IDia;
}
}  // namespace motion::core

namespace motion::core::provider_new {

class IProviderMgr {
 public:
  virtual ~IProviderMgr() = default;
  virtual bool init(const std::string& rootPath) = 0;
  virtual bool run() = 0;
  virtual void stop() = 0;
  virtual bool registerCmd(const std::string& bfbsFile, const cmd::CmdTypeID& type) = 0;
  virtual void unregisterCmd(const cmd::CmdTypeID& type) = 0;
  virtual bool registerCmdOption(const std::string& bfbsFile, const cmd::CmdTypeID& type) = 0;
  virtual void unregisterCmdOption(const cmd::CmdTypeID& type) = 0;
};

class IBackupRestoreMgr {
 public:
  virtual ~IBackupRestoreMgr() = default;
  virtual void setDiagnosisObject(dia::IDia* dia) = 0;
  // An empty path loads the active configuration; 0x600000 when loaded.
  virtual MotionResult loadMotionCfg(const std::string& path, IDiagCollector& collector) = 0;
};

struct ProviderHelper {
  // At most 16 bytes; first a letter or a byte of 0xC0 and above; then
  // letters, digits, "_" or bytes of 0x80 and above.
  static bool checkObjectName(const std::string& name) {
    if (name.empty() || name.size() > 16) {
      return false;
    }
    auto letter = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto first = static_cast<unsigned char>(name[0]);
    if (!letter(first) && first < 0xC0) {
      return false;
    }
    for (std::size_t i = 1; i < name.size(); ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c < 0x80) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace motion::core::provider_new
