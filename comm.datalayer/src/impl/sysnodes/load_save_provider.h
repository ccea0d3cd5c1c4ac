#pragma once

// datalayer/admin/cfg/load and /save: a PersistenceParam created there
// with the phase "load" loads the system's configuration from the folder
// it names and saves it into the active configuration; "save" saves it.
// Other phases are accepted and ignored.

#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"

namespace comm::datalayer {

class DatalayerSystem;

class LoadSaveProvider : public NodeBase {
 public:
  static constexpr const char* kBase = "datalayer/admin/cfg";

  // Neither is owned.
  LoadSaveProvider(IProvider* provider, DatalayerSystem* system);
  ~LoadSaveProvider() override;
  LoadSaveProvider(const LoadSaveProvider&) = delete;
  LoadSaveProvider& operator=(const LoadSaveProvider&) = delete;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  IProvider* m_provider;
  DatalayerSystem* m_system;
  std::string m_base;
};

}  // namespace comm::datalayer
