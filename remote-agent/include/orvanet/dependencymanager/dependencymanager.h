#pragma once

// The process-wide registry from which the REST handlers reach the agent's
// parts. Filled once at start-up; read-only afterwards.

#include <functional>
#include <memory>

#include "orvanet/categoriesmanager/categoriesmanager.h"
#include "orvanet/certificatestore/certificate_store.h"
#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/models/idm.h"
#include "orvanet/setupconfig/setupconfig.h"

namespace orvanet::dependencymanager {

class DependencyManager {
 public:
  virtual ~DependencyManager() = default;
  // Stores the references; the parts must live for the whole run.
  virtual void Init(devicemanager::Devicemanager* devicemanager, commandmanager::CommandControlManager* commandManager,
                    models::IIdm* identityWrapper) = 0;
  virtual devicemanager::Devicemanager* GetDevicemanager() const = 0;
  virtual commandmanager::CommandControlManager* GetCommandManager() const = 0;
  virtual models::IIdm* GetIdentityWrapper() const = 0;
  virtual bool Initialized() const = 0;
  // Set once at start-up, before requests are served.
  virtual void SetCategoriesManager(categoriesmanager::Categoriesmanager* categories) = 0;
  virtual categoriesmanager::Categoriesmanager* GetCategoriesManager() const = 0;
  virtual void SetCertStore(certificatestore::CertificateStore* store) = 0;
  virtual certificatestore::CertificateStore* GetCertStore() const = 0;
  virtual void SetSetupConfigManager(setupconfig::SetupConfig* setup) = 0;
  virtual setupconfig::SetupConfig* GetSetupConfigManager() const = 0;
  // The connectivity check; without one the portal counts as unreachable.
  virtual void SetConnectivityCheck(std::function<bool()> check) = 0;
  virtual bool CheckConnection() const = 0;
};

DependencyManager& Singleton();

}  // namespace orvanet::dependencymanager

namespace orvanet::dependencymanager {
// A registry of its own, for tests.
std::unique_ptr<DependencyManager> NewDependencyManager();
}  // namespace orvanet::dependencymanager
