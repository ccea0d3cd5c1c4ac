#pragma once
// The configuration load and save nodes: each create runs on a worker of
// its own, which answers the request when the files are written or read.

#include <cstdint>
#include <string>

#include "comm/osci/osci_persistent_mng.h"
#include "provider/nodes/node_base.h"

namespace comm::osci {

enum SaveLoadOperation : uint32_t { SaveInstance = 0, LoadInstance = 1, SaveSystem = 2, LoadSystem = 3 };
enum PersistanceOperation : uint32_t { Save = 0, Load = 1 };

class NodeBackupRestore : public NodeBase {
 public:
  NodeBackupRestore(ProviderMgr* mgr, SaveLoadOperation operation);
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  OSCI_NODE_TEXTS
  static void doOperation(IOsciPersistentMng* manager, uint32_t operation, std::string instanceName,
                          std::string cfgAddress, std::string workPath, ResponseCallback callback);
  static void GetdoOperation(IOsciPersistentMng* manager, uint32_t operation, std::string instanceName,
                             std::string cfgAddress, std::string workPath, ResponseCallback callback) {
    doOperation(manager, operation, std::move(instanceName), std::move(cfgAddress), std::move(workPath),
                std::move(callback));
  }
  // The text of a string value; empty for anything else.
  static void extractPathFromVariant(const comm::datalayer::Variant* value, std::string& path);

 private:
  SaveLoadOperation m_operation;
};

class NodeTransactionLoadSave : public NodeBase {
 public:
  NodeTransactionLoadSave(ProviderMgr* mgr, PersistanceOperation operation);
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  OSCI_NODE_TEXTS
  static void doOperation(IOsciPersistentMng* manager, uint32_t operation, const comm::datalayer::Variant& param,
                          ResponseCallback callback);
  // The bytes of a persistence request, before any field is read.
  [[gnu::visibility("hidden")]] static bool isPersistenceParam(const comm::datalayer::Variant* value);

 private:
  PersistanceOperation m_operation;
};

}  // namespace comm::osci
