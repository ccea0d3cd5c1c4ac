// Activator of the identity-manager client bundle: one component,
// "comm.idm.client", that needs no service and offers the client four ways.

#include <memory>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "launcher.h"

namespace comm::idm::client {

namespace {
const char* kClassName = "comm::idm::client::Activator";
const char* kVersion = "1.0.0";

fw::dm::Properties properties(const char* name) {
  return {{fw::dm::META_INFO_KEY_NAME, name}, {fw::dm::META_INFO_KEY_VERSION, kVersion}};
}
}  // namespace

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    announceCall(getBundleName(), kClassName, "init");
    auto launcher = std::make_unique<Launcher>();
    launcher->bundleRoot = bundleRootPathOf(*this);
    launcher->bundleName = bundleNameOf(*this);
    Launcher* object = launcher.get();
    auto& component = m_manager.addComponent(std::move(launcher), "comm.idm.client");
    component.setLifecycleCallbacks(&Launcher::init, &Launcher::start, &Launcher::stop, &Launcher::deinit);
    const char* client = "com.velorkelvane.comm.idm.client";
    const char* client2 = "com.velorkelvane.comm.idm.client2";
    const char* shares = "com.velorkelvane.comm.idm.client.networkshares";
    const char* table = "com.velorkelvane.comm.idm.client.c";
    component.provideInterface<ICommIdmClientCm>(client, kVersion, properties(client));
    component.provideInterface<ICommIdmClient2Cm>(client2, kVersion, properties(client2));
    component.provideInterface<INetworkShares>(shares, kVersion, properties(shares));
    m_table.handle = static_cast<ICommIdmClientCm*>(object);
    m_table.checkPassword = &::checkPassword;
    component.provideTable<CommIdmClientCm>(&m_table, table, kVersion, properties(table));
  }

  void deinit() override { announceCall(getBundleName(), kClassName, "deinit"); }

 private:
  CommIdmClientCm m_table{nullptr, nullptr};
};

}  // namespace comm::idm::client

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  return new comm::idm::client::Activator(manager);
}
