/*
 * Declares request handlers that answer through a callback: each class overrides just the requests
 * it serves and takes the others from NodeBase. The state and boot classes serve onRead, while the
 * command, backup and persistence classes serve onCreate. The last three classes also have a
 * static doOperation, which gets the manager, the values and the callback as parameters and so
 * needs no node object while it runs. Two of them are built with an operation number, so that one
 * class can stand behind several nodes.
 */
#pragma once
// The nodes of "axisprofile/system/..." and "axisprofile/admin/...": state
// machine, booting progress and time-out, and the backup and restore
// operations that run on worker threads.

#include <string>

#include "comm/axisprofile/boot_mgr.h"
#include "provider/node_base.h"

namespace comm::axisprofile::provider {

class NodeSystemActStateMachine : public NodeBase {
 public:
  explicit NodeSystemActStateMachine(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

// Takes its input through onCreate and is the one class here that overrides onBrowse as well.
class NodeSystemCmdStateMachine : public NodeBase {
 public:
  explicit NodeSystemCmdStateMachine(ProviderMgr* owner);
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeSystemBootState : public NodeBase {
 public:
  explicit NodeSystemBootState(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeSystemBootTimeout : public NodeBase {
 public:
  explicit NodeSystemBootTimeout(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

// In these values bit 0 tells load from save and bit 1 tells all from one profile: LOAD_ALL is 3,
// that is 2 + 1. A new value has to keep clear of that pattern or extend it.
enum SaveLoadOperation : uint32_t { SAVE_PROFILE = 0, LOAD_PROFILE = 1, SAVE_ALL = 2, LOAD_ALL = 3 };
enum PersistanceOperation : uint32_t { PERSISTENCE_SAVE = 0, PERSISTENCE_LOAD = 1 };

class NodeBackupRestore : public NodeBase {
 public:
  // The operation is a plain uint32_t, so the compiler accepts a value of either enum: 1 is both
  // LOAD_PROFILE and PERSISTENCE_LOAD.
  NodeBackupRestore(ProviderMgr* owner, const MetaDataInfo& info, uint32_t operation);
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // Being static, it can't reach m_operation or the owner, so the caller passes them in. The
  // parameters are references: a job that outlives the request must own copies of the strings and
  // the callback.
  static void doOperation(IBackupRestoreMgr* manager, uint32_t operation, const std::string& name,
                          const std::string& address, const std::string& path, const ResponseCallback& callback);

 private:
  // The text of a string value; empty for no value or one of another type.
  static void extractPathFromVariant(const comm::datalayer::Variant* value, std::string& path);

  uint32_t m_operation;
};

class NodeTransactionLoadSave : public NodeBase {
 public:
  NodeTransactionLoadSave(ProviderMgr* owner, const MetaDataInfo& info, uint32_t operation);
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // Takes the value by reference, so a null data pointer has to be handled before this call.
  static void doOperation(IBackupRestoreMgr* manager, uint32_t operation, const comm::datalayer::Variant& value,
                          const ResponseCallback& callback);

 private:
  uint32_t m_operation;
};

class NodeCfgMakePersistent : public NodeBase {
 public:
  explicit NodeCfgMakePersistent(ProviderMgr* owner);
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static void doOperation(IBackupRestoreMgr* manager, const comm::datalayer::Variant& value, const std::string& name,
                          const ResponseCallback& callback);
};

}  // namespace comm::axisprofile::provider
