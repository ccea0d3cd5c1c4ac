#pragma once
// The kernel of the support header, a data layer with broker and
// persistence below a temporary folder, the kernel's objects injected into
// the provider's dependency holder, and the motion provider with the
// fixture configuration nodes.

#include <gtest/gtest.h>

#include "nodes_support.h"

namespace nodes_test {

// The kernel, a data layer with broker and persistence, and the dependency
// holder filled as the kernel fills it.
class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlSystem = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    dlSystem->start(true);
    pst = dlSystem->persistenceHelper()->getCInterface();
    ASSERT_NE(pst, nullptr);
    ASSERT_EQ(pst->PST_getRootPath(pst->handle, &root), dl::DL_OK);
    bundle = dir.path() + "/bundle";
    copySchemas(bundle);
    kernel = std::make_unique<Kernel>();
    ASSERT_TRUE(kernel->start());
    inject();
    client = dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend");
  }

  void inject() { injectKernel(*kernel, dlSystem->factory(), cmdTable); }

  // The provider with the fixture nodes, and the backup and restore
  // manager as the kernel creates it.
  bool startProvider() {
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->init(bundle);
    setWaitTiming(*provider, 5000, 10);
    return provider->run();
  }
  void startBackupRestore() {
    auto* frontend = dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend");
    backup.reset(static_cast<cfg::BackupRestoreMgr*>(pn::ProviderFactory::createBackupRestoreMgr(
        &kernel->motionSys, kernel->system.getObjectManager(), frontend, pst)));
    backup->setDiagnosisObject(kernel->system.getDiagnosis());
    pn::ExtDepMgr::getInstance()->setBackupRestoreMgr(backup.get());
  }

  void TearDown() override {
    pn::ExtDepMgr::getInstance()->setBackupRestoreMgr(nullptr);
    if (provider) provider->stop();
    backup.reset();
    provider.reset();
    delete client;
    client = nullptr;
    ::nodes_test::releaseKernel();
    kernel.reset();
    if (dlSystem) dlSystem->stop(false);
  }

  // The broker's own ipc endpoint in this test's folder, as it bound it:
  // never composed from the product's default numbers.
  std::string ipcFrontend() const { return dlSystem->getBrokerBindNode(dl::BindNode::IPC_FRONTEND); }

  // The test's client over the broker's ipc endpoint instead of in-process,
  // once the motion provider answers through it.
  bool useIpcClient() {
    const std::string address = ipcFrontend();
    if (address.empty()) return false;
    delete client;
    client = dlSystem->factory()->createClient(address);
    if (client == nullptr) return false;
    for (int i = 0; i < 400; ++i) {
      dl::Variant v;
      if (client->readSync("motion/state/opstate", &v, "") == dl::DL_OK) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  Answer read(const std::string& address) {
    Answer a;
    a.result = client->readSync(address, &a.value, "");
    return a;
  }
  Answer write(const std::string& address, dl::Variant value) {
    Answer a;
    a.result = client->writeSync(address, &value, "");
    a.value = value;
    return a;
  }
  Answer create(const std::string& address, dl::Variant value) {
    Answer a;
    a.result = client->createSync(address, &value, "");
    a.value = value;
    return a;
  }
  // Registrations reach the broker a little later than the call returns.
  Answer readEventually(const std::string& address, bool present = true) {
    Answer a;
    for (int i = 0; i < 400; ++i) {
      a.result = client->readSync(address, &a.value, "");
      if ((static_cast<int32_t>(a.result) >= 0) == present) break;
      std::this_thread::sleep_for(5ms);
    }
    return a;
  }
  Answer metadata(const std::string& address) {
    Answer a;
    a.result = client->metadataSync(address, &a.value, "");
    return a;
  }

  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> dlSystem;
  PersistenceHelperItf* pst = nullptr;
  std::string root;
  std::string bundle;
  std::unique_ptr<Kernel> kernel;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  std::unique_ptr<cfg::BackupRestoreMgr> backup;
  dl::IClient* client = nullptr;
};

}  // namespace nodes_test
