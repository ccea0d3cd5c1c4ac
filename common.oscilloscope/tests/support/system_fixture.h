/*
 * Each test gets a running system in which the component under test works against a provider the
 * fixture supplies. SetUp starts the system, publishes the node list, prepares the bundle folder,
 * initialises the component and creates a client last. Tests then call start, build payloads with
 * table, and send them through read, write or create, which block until they have an Answer.
 * TearDown undoes this in the opposite direction, with the system stopped last.
 */
#pragma once
// A real data-layer system with its persistence service on a temporary
// root, and an oscilloscope component on it whose nodes reach the broker.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/persistence_helper.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/provider_mgr.h"
#include "support/node_tree_support.h"
#include "support/osci_test_support.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace osci_test {

using namespace comm::osci;
namespace dl = comm::datalayer;

// The outcome of one synchronous call: the result code, and whatever the variant passed to the
// client holds afterwards.
struct Answer {
  dl::DlResult result{0};
  Variant value;
};

// The broker's node list: the test serves it until the broker does.
class NodeListNode : public dl::IProviderNode {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  // The lock stays held while the callback runs, so a callback must not call set on the same
  // thread. The variant is local: its pointer is good only during the callback.
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    Variant value;
    std::lock_guard<std::mutex> lock(m_mutex);
    value.setValue(m_nodes);
    cb(dl::DL_OK, &value);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void set(std::vector<std::string> nodes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nodes = std::move(nodes);
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_nodes;
};


class SystemFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    // Set before the system is constructed and started, so that both already run with the
    // temporary root.
    testing_support::setPersistenceFolder(dir.path(), dir.path());
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), options);
    system->start(true);
    listProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    ASSERT_EQ(listProvider->registerNode("datalayer/nodes", &listNode), dl::DL_OK);
    ASSERT_EQ(listProvider->start(), dl::DL_OK);
    std::filesystem::create_directories(dir.path() + "/bundle/bfbs");
    for (const auto& file : std::filesystem::directory_iterator(testing_support::buildPath(SIGSCOPE_BFBS_DIR)))
      std::filesystem::copy_file(file.path(), dir.path() + "/bundle/bfbs/" + file.path().filename().string());
    // The factory, the persistence helper and the bundle path are all handed over before init
    // runs.
    cmp.addDataLayer(system->factory());
    cmp.addPersistenceHelper(system->persistenceHelper()->getCInterface());
    cmp.setBundlePath((dir.path() + "/bundle").c_str());
    ASSERT_EQ(cmp.init(), 0);
    mgr = AppMgrProbe::providerMgr(*cmp.getAppManager());
    std::vector<std::string> addresses = osci_test::nodeAddresses();
    // Until here a read of the list succeeds with an empty one, also while the component
    // initialises.
    listNode.set(addresses);
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
  }
  void TearDown() override {
    // A failed assertion in SetUp still leads here; the client is then null and deleting it does
    // nothing.
    delete client;
    cmp.stop();
    cmp.deinit();
    listProvider->stop();
    delete listProvider;
    system->stop(false);
  }
  // The application manager's start, as the component's start runs it
  // once the scheduler took the callable factory.
  uint32_t start() { return static_cast<uint32_t>(cmp.getAppManager()->start()); }
  Answer read(const std::string& address) {
    Answer a;
    a.result = client->readSync(address, &a.value, "");
    return a;
  }
  Answer write(const std::string& address, Variant value) {
    Answer a;
    a.result = client->writeSync(address, &value, "");
    a.value = value;
    return a;
  }
  Answer create(const std::string& address, Variant value) {
    Answer a;
    a.result = client->createSync(address, &value, "");
    a.value = value;
    return a;
  }
  static Variant table(const std::function<flatbuffers::uoffset_t(flatbuffers::FlatBufferBuilder&)>& build,
                       bool defaults = true) {
    flatbuffers::FlatBufferBuilder b(1024);
    // Must precede build: with true, scalar fields equal to their schema default are still
    // written, so a reader finds them present; with false they are left out.
    b.ForceDefaults(defaults);
    b.Finish(flatbuffers::Offset<void>(build(b)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }

  // Declared first and so destroyed last, after the component and the system that use the folder.
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  NodeListNode listNode;
  // Owned by the fixture as a raw pointer and deleted in TearDown.
  dl::IProvider* listProvider = nullptr;
  OsciCmp cmp;
  // Borrowed from the component's application manager; the fixture never deletes it.
  ProviderMgr* mgr = nullptr;
  dl::IClient* client = nullptr;
};



}  // namespace osci_test
