#pragma once

// The registry's one implementation: the process's registry, and the ones
// of their own that tests make.

#include <atomic>
#include <memory>

#include "orvanet/dependencymanager/dependencymanager.h"

namespace orvanet::dependencymanager::detail {

class dependencyManagerImpl final : public DependencyManager {
 public:
  void Init(devicemanager::Devicemanager* dm, certificatestore::CertificateStore* store,
            commandmanager::CommandControlManager* cm, models::IIdm* idm,
            categoriesmanager::Categoriesmanager* categories) override {
    certStore.store(store);
    devicemanager.store(dm);
    commandcontrolmanager.store(cm);
    idmImpl.store(idm);
    // The setup configuration works on all three; without one of them
    // there is none to make.
    if (dm != nullptr && cm != nullptr && categories != nullptr) {
      ownedSetup = setupconfig::NewSetupConfigManager(*dm, *cm, *categories);
      setupconfig.store(ownedSetup.get());
    }
    initialized.store(true);
    categoriesmanager.store(categories);
  }
  certificatestore::CertificateStore* GetCertificateStore() const override { return certStore.load(); }
  devicemanager::Devicemanager* GetDevicemanager() const override { return devicemanager.load(); }
  commandmanager::CommandControlManager* GetCommandManager() const override { return commandcontrolmanager.load(); }
  models::IIdm* GetIdentityWrapper() const override { return idmImpl.load(); }
  setupconfig::SetupConfig* GetSetupConfigManger() const override { return setupconfig.load(); }
  categoriesmanager::Categoriesmanager* GetCategoriesManager() const override { return categoriesmanager.load(); }

 private:
  std::atomic<certificatestore::CertificateStore*> certStore{nullptr};
  std::atomic<devicemanager::Devicemanager*> devicemanager{nullptr};
  std::atomic<commandmanager::CommandControlManager*> commandcontrolmanager{nullptr};
  std::atomic<models::IIdm*> idmImpl{nullptr};
  std::atomic<setupconfig::SetupConfig*> setupconfig{nullptr};
  std::atomic<bool> initialized{false};
  std::atomic<categoriesmanager::Categoriesmanager*> categoriesmanager{nullptr};
  std::unique_ptr<setupconfig::SetupConfig> ownedSetup;
};

}  // namespace orvanet::dependencymanager::detail
