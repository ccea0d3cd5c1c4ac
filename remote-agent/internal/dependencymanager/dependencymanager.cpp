#include "orvanet/dependencymanager/dependencymanager.h"

#include <atomic>
#include <mutex>

namespace orvanet::dependencymanager {
namespace {

class dependencyManagerImpl final : public DependencyManager {
 public:
  void Init(devicemanager::Devicemanager* dm, commandmanager::CommandControlManager* cm, models::IIdm* idm) override {
    devicemanager.store(dm);
    commandcontrolmanager.store(cm);
    idmImpl.store(idm);
    initialized.store(true);
  }
  devicemanager::Devicemanager* GetDevicemanager() const override { return devicemanager.load(); }
  commandmanager::CommandControlManager* GetCommandManager() const override { return commandcontrolmanager.load(); }
  models::IIdm* GetIdentityWrapper() const override { return idmImpl.load(); }
  bool Initialized() const override { return initialized.load(); }
  void SetCategoriesManager(categoriesmanager::Categoriesmanager* c) override { categories.store(c); }
  categoriesmanager::Categoriesmanager* GetCategoriesManager() const override { return categories.load(); }
  void SetCertStore(certificatestore::CertificateStore* c) override { certStore.store(c); }
  certificatestore::CertificateStore* GetCertStore() const override { return certStore.load(); }
  void SetSetupConfigManager(setupconfig::SetupConfig* s) override { setup.store(s); }
  setupconfig::SetupConfig* GetSetupConfigManager() const override { return setup.load(); }
  void SetConnectivityCheck(std::function<bool()> check) override {
    std::lock_guard lock(checkMutex);
    connectivity = std::move(check);
  }
  bool CheckConnection() const override {
    std::function<bool()> check;
    {
      std::lock_guard lock(checkMutex);
      check = connectivity;
    }
    return check ? check() : false;
  }

 private:
  std::atomic<devicemanager::Devicemanager*> devicemanager{nullptr};
  std::atomic<commandmanager::CommandControlManager*> commandcontrolmanager{nullptr};
  std::atomic<models::IIdm*> idmImpl{nullptr};
  std::atomic<bool> initialized{false};
  std::atomic<categoriesmanager::Categoriesmanager*> categories{nullptr};
  std::atomic<setupconfig::SetupConfig*> setup{nullptr};
  std::atomic<certificatestore::CertificateStore*> certStore{nullptr};
  mutable std::mutex checkMutex;
  std::function<bool()> connectivity;
};

}  // namespace

DependencyManager& Singleton() {
  // Function-local statics are created once, also under concurrent first calls.
  static dependencyManagerImpl instance;
  return instance;
}

}  // namespace orvanet::dependencymanager

namespace orvanet::dependencymanager {
std::unique_ptr<DependencyManager> NewDependencyManager() { return std::make_unique<dependencyManagerImpl>(); }
}  // namespace orvanet::dependencymanager
