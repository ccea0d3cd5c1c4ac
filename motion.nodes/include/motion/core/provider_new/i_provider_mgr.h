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

namespace motion::core::cfg {

// The backup and restore of the motion configuration (the manager of
// libmov_nodes), as the kernel and the trigger nodes call it.
class IBackupRestoreMgr {
 public:
  virtual ~IBackupRestoreMgr() = default;
  virtual MotionResult load(const std::string& objectName, ObjectType type, const std::string& objectConfigNodeUri,
                            const std::string& path, IDiagCollector& diag, bool createIfMissing) = 0;
  virtual MotionResult save(const std::string& objectName, ObjectType type, const std::string& objectConfigNodeUri,
                            const std::string& path) = 0;
  virtual MotionResult loadSys(const std::string& path, IDiagCollector& diag) = 0;
  virtual MotionResult saveSys(const std::string& path) = 0;
  // An empty path loads the active configuration; 0x600000 when loaded.
  virtual MotionResult loadMotionCfg(const std::string& path, IDiagCollector& collector) = 0;
  virtual MotionResult saveMotionCfg(const std::string& path) = 0;
  virtual void setDiagnosisObject(dia::IDia* dia) = 0;
  virtual MotionResult loadMotionCfg(const comm::datalayer::Variant& param, IDiagCollector& diag) = 0;
  virtual MotionResult saveMotionCfg(const comm::datalayer::Variant& param) = 0;
  virtual MotionResult load(const comm::datalayer::Variant& param, const std::string& objectName, ObjectType type,
                            const std::string& objectConfigNodeUri, IDiagCollector& diag) = 0;
  virtual MotionResult save(const comm::datalayer::Variant& param, const std::string& objectName, ObjectType type,
                            const std::string& objectConfigNodeUri) = 0;
  virtual MotionResult loadSys(const comm::datalayer::Variant& param, IDiagCollector& diag) = 0;
  virtual MotionResult saveSys(const comm::datalayer::Variant& param) = 0;
  virtual void getDetailDiag(std::string& text) = 0;
  virtual MotionResult makePersistent(const comm::datalayer::Variant& param, const std::string& objectName) = 0;
};

}  // namespace motion::core::cfg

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

using IBackupRestoreMgr = cfg::IBackupRestoreMgr;

}  // namespace motion::core::provider_new


#include "motion/core/provider_new/i_node_base.h"

inline void motion::core::provider_new::IProviderMgr::addNode(const std::string& address, INodeBase* node) {
  (void)address;
  delete node;
}
