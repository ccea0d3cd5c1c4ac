#include "orvanet/dependencymanager/dependencymanager.h"

#include "dependencymanager_seam.h"

#include <atomic>

namespace orvanet::dependencymanager {
namespace {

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

}  // namespace

DependencyManager& Singleton() {
  // Function-local statics are created once, also under concurrent first calls.
  static dependencyManagerImpl instance;
  return instance;
}

}  // namespace orvanet::dependencymanager

namespace orvanet::dependencymanager::seam {
std::unique_ptr<DependencyManager> NewDependencyManager() { return std::make_unique<dependencyManagerImpl>(); }
}  // namespace orvanet::dependencymanager::seam
