#pragma once

// The process-wide registry from which the REST handlers reach the agent's
// parts. Filled once at start-up; read-only afterwards.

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
  // Stores the references and makes the setup configuration manager over
  // the device, command and categories managers; the parts must live for
  // the whole run. Called once, by the start-up.
  virtual void Init(devicemanager::Devicemanager* devicemanager, certificatestore::CertificateStore* certificateStore,
                    commandmanager::CommandControlManager* commandManager, models::IIdm* identityWrapper,
                    categoriesmanager::Categoriesmanager* categoriesManager) = 0;
  // Before Init each answers null.
  virtual certificatestore::CertificateStore* GetCertificateStore() const = 0;
  virtual devicemanager::Devicemanager* GetDevicemanager() const = 0;
  virtual commandmanager::CommandControlManager* GetCommandManager() const = 0;
  virtual models::IIdm* GetIdentityWrapper() const = 0;
  virtual setupconfig::SetupConfig* GetSetupConfigManger() const = 0;
  virtual categoriesmanager::Categoriesmanager* GetCategoriesManager() const = 0;
};

DependencyManager& Singleton();

}  // namespace orvanet::dependencymanager
