#pragma once
// The motion node library as the kernel drives it: the provider manager of
// the configuration and command nodes, backup and restore of the motion
// configuration, and the name rule of motion objects.
//
// The slots after those the kernel calls today have bodies, so that a
// kernel stand-in that implements only the first ones stays whole.

#include <string>

#include "comm/datalayer/variant.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"
#include "motion/core/provider_new/provider_helper.h"

namespace motion::core {
class IDiagCollector;
namespace dia {
class IDia;
}
}  // namespace motion::core

namespace motion::core::provider_new {

class INodeBase;

class IProviderMgr {
 public:
  virtual ~IProviderMgr() = default;
  virtual void init(const std::string& rootPath) = 0;
  // Takes the node over, also when it is not kept.
  virtual void addNode(const std::string& address, INodeBase* node);
  virtual bool run() = 0;
  virtual bool stop() = 0;
  virtual bool registerTypes(const std::string& bfbsFile, const std::string& address) {
    (void)bfbsFile;
    (void)address;
    return false;
  }
  virtual bool registerCmd(const std::string& bfbsFile, const cmd::CmdTypeID& type) = 0;
  virtual void unregisterCmd(const cmd::CmdTypeID& type) = 0;
  virtual bool registerCmdOption(const std::string& bfbsFile, const cmd::CmdTypeID& type) = 0;
  virtual void unregisterCmdOption(const cmd::CmdTypeID& type) = 0;
  virtual void registerScopes() {}
  virtual void unregisterScopes() {}
  virtual void addTestNodes() {}
};

// Result of every backup and restore operation that this interface offers
// without an implementation behind it.
inline constexpr MotionResult BACKUP_RESTORE_NOT_AVAILABLE = 0xF0600003;

class IBackupRestoreMgr {
 public:
  virtual ~IBackupRestoreMgr() = default;
  virtual MotionResult load(const std::string& objectName, ObjectType type, const std::string& objectConfigNodeUri,
                            const std::string& path, IDiagCollector& diag, bool createIfMissing) {
    (void)objectName, (void)type, (void)objectConfigNodeUri, (void)path, (void)diag, (void)createIfMissing;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual MotionResult save(const std::string& objectName, ObjectType type, const std::string& objectConfigNodeUri,
                            const std::string& path) {
    (void)objectName, (void)type, (void)objectConfigNodeUri, (void)path;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual MotionResult loadSys(const std::string& path, IDiagCollector& diag) {
    (void)path, (void)diag;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual MotionResult saveSys(const std::string& path) {
    (void)path;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  // An empty path loads the active configuration; 0x600000 when loaded.
  virtual MotionResult loadMotionCfg(const std::string& path, IDiagCollector& collector) = 0;
  virtual MotionResult saveMotionCfg(const std::string& path) {
    (void)path;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual void setDiagnosisObject(dia::IDia* dia) = 0;
  virtual MotionResult loadMotionCfg(const comm::datalayer::Variant& param, IDiagCollector& diag) {
    (void)param, (void)diag;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual MotionResult saveMotionCfg(const comm::datalayer::Variant& param) {
    (void)param;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual MotionResult load(const comm::datalayer::Variant& param, const std::string& objectName, ObjectType type,
                            const std::string& objectConfigNodeUri, IDiagCollector& diag) {
    (void)param, (void)objectName, (void)type, (void)objectConfigNodeUri, (void)diag;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual MotionResult save(const comm::datalayer::Variant& param, const std::string& objectName, ObjectType type,
                            const std::string& objectConfigNodeUri) {
    (void)param, (void)objectName, (void)type, (void)objectConfigNodeUri;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual MotionResult loadSys(const comm::datalayer::Variant& param, IDiagCollector& diag) {
    (void)param, (void)diag;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual MotionResult saveSys(const comm::datalayer::Variant& param) {
    (void)param;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
  virtual void getDetailDiag(std::string& text) { text.clear(); }
  virtual MotionResult makePersistent(const comm::datalayer::Variant& param, const std::string& objectName) {
    (void)param, (void)objectName;
    return BACKUP_RESTORE_NOT_AVAILABLE;
  }
};

}  // namespace motion::core::provider_new

namespace motion::core::cfg {
using IBackupRestoreMgr = provider_new::IBackupRestoreMgr;
}

#include "motion/core/provider_new/i_node_base.h"

inline void motion::core::provider_new::IProviderMgr::addNode(const std::string& address, INodeBase* node) {
  (void)address;
  delete node;
}
