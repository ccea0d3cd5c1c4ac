/*
 * Brings up a remote data layer whose provider serves an in-memory value tree and a
 * self-publishing node, then a local data layer beside it that tests can stop and start again
 * within one test. Tests create a forward under "devices/remotes" with the local client and read
 * the remote's nodes through it, while the remote client reaches the same nodes directly. Both
 * node classes guard their state with a mutex, because requests and the test body may touch it
 * from different threads. The persistence folder is set outside the options object, so each
 * system's options are made right before that system is built.
 */
#pragma once

// Two data-layer systems with brokers of their own in one process: each
// with its own base directory, configuration folder and key file, TCP off
// or on free ports. The remote one serves a tree of test nodes.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "../system/system_fixture.h"
#include "../subscriptions/sub_test_util.h"
#include "comm/datalayer/persistence_helper.h"
#include "metadata_generated.h"
#include "persistence_param_generated.h"
#include "remote_fakes.h"

#include "testing/persistence_folder.h"

namespace comm::datalayer::remotetest {

using test::eventually;
using test::TempDir;

// A small tree below "test": values by address, children by browse, a
// metadata table with references and localised texts.
class TreeNode : public NodeBase {
 public:
  TreeNode() {
    // Seeds one node, so that "test/value" reads as the int32 42 before any test has created
    // something.
    Variant v;
    v.setValue(int32_t{42});
    m_values["test/value"] = v;
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    std::unique_lock<std::mutex> lock(m_lock);
    const auto found = m_values.find(address);
    if (found == m_values.end()) {
      lock.unlock();
      return callback(DL_INVALID_ADDRESS, nullptr);
    }
    // The callback gets a pointer, so it points at a private copy: once the lock is gone, a write
    // or remove may change the map entry. Unlocking first also lets the callback call back into
    // this node, as std::mutex must not be locked twice by one thread.
    const Variant copy = found->second;
    lock.unlock();
    callback(DL_OK, &copy);
  }
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // A write to an unknown address adds it, unlike a read or remove, which answers
      // DL_INVALID_ADDRESS. Null data is stored as an empty Variant.
      m_values[address] = data != nullptr ? *data : Variant();
    }
    callback(DL_OK, data);
  }
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // A duplicate leaves the stored value as it was.
      if (m_values.count(address) != 0) return callback(DL_ALREADY_EXISTS, nullptr);
      m_values[address] = data != nullptr ? *data : Variant();
    }
    callback(DL_OK, nullptr);
  }
  void onRemove(const std::string& address, const ResponseCallback& callback) override {
    std::unique_lock<std::mutex> lock(m_lock);
    const bool erased = m_values.erase(address) != 0;
    lock.unlock();
    callback(erased ? DL_OK : DL_INVALID_ADDRESS, nullptr);
  }
  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    std::vector<std::string> names;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Drops the five characters of "test/", so "test/value" is listed as "value" and "test/a/b"
      // as "a/b", not just "a". Keys therefore have to start with that prefix. The browsed address
      // is ignored, and the names come out sorted because the map is.
      for (const auto& [address, value] : m_values) names.push_back(address.substr(5));
    }
    Variant v;
    v.setValue(names);
    callback(DL_OK, &v);
  }
  void onMetadata(const std::string&, const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder b(512);
    const auto ops = CreateAllowedOperations(b, true, true, true, true, true);
    // The type named here fits the int32 seeded in the constructor, but the same metadata is
    // answered for whatever address is asked.
    std::vector<flatbuffers::Offset<Reference>> refs{
        CreateReference(b, b.CreateString("readType"), b.CreateString("types/datalayer/int32"))};
    std::vector<flatbuffers::Offset<LocaleText>> texts{
        CreateLocaleText(b, b.CreateString("de"), b.CreateString("Wert"))};
    // FlatBuffers forbids creating strings or vectors while a table is open; as arguments they are
    // all finished before CreateMetadata starts its table. The references go in sorted by their
    // key, which key lookup in the vector relies on.
    b.Finish(CreateMetadata(b, NodeClass_Variable, ops, b.CreateString("a value"), b.CreateString("url"), 0,
                            DisplayFormat_Auto, 0, 0, b.CreateVectorOfSortedTables(&refs), b.CreateVector(texts)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    callback(DL_OK, &v);
  }

 private:
  std::mutex m_lock;
  std::map<std::string, Variant> m_values;
};

// A node that publishes by itself: records the subscriptions the provider
// hands it and publishes into them on request.
class PublishingNode : public subtest::ValueNode, public ISubscriptionNode {
 public:
  using subtest::ValueNode::onBrowse;
  // These overrides only pass the call on to ValueNode. Declared here, each one overrides a
  // virtual of the same signature in either base class.
  void onCreate(const std::string& a, const Variant* d, const ResponseCallback& c) override { ValueNode::onCreate(a, d, c); }
  void onRemove(const std::string& a, const ResponseCallback& c) override { ValueNode::onRemove(a, c); }
  void onBrowse(const std::string& a, const ResponseCallback& c) override { ValueNode::onBrowse(a, c); }
  void onRead(const std::string& a, const Variant* d, const ResponseCallback& c) override { ValueNode::onRead(a, d, c); }
  void onWrite(const std::string& a, const Variant* d, const ResponseCallback& c) override { ValueNode::onWrite(a, d, c); }
  void onMetadata(const std::string& a, const ResponseCallback& c) override { ValueNode::onMetadata(a, c); }

  // Logs the call and remembers the subscription by address, so a later one for the same address
  // replaces the earlier. Subscription "keys" on "sub/a" is logged as "sub keys sub/a"; without
  // properties the id is empty and two spaces remain. The pointer is borrowed and is dropped again
  // in onUnsubscription.
  DlResult onSubscription(ISubscription* subscription, const std::string& address) override {
    std::lock_guard<std::mutex> lock(m_lock);
    const SubscriptionProperties* props = propertiesOf(subscription);
    events.push_back("sub " + (props != nullptr ? props->id()->str() : std::string()) + " " + address);
    m_subs[address] = subscription;
    return DL_OK;
  }
  DlResult onUnsubscription(ISubscription* subscription, const std::string& address) override {
    std::lock_guard<std::mutex> lock(m_lock);
    const SubscriptionProperties* props = propertiesOf(subscription);
    events.push_back("unsub " + (props != nullptr ? props->id()->str() : std::string()) + " " + address);
    m_subs.erase(address);
    return DL_OK;
  }
  // Publishes one value (or an error) for the address; false when nobody
  // subscribed it.
  bool publish(const std::string& address, double value, DlResult status = DL_OK) {
    // Held across the publish call below, so onUnsubscription cannot finish for this address while
    // its subscription is in use.
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_subs.find(address);
    if (found == m_subs.end()) return false;
    found->second->publish(status, {notifyItem(address, 1000, value)});
    return true;
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(m_lock);
    return events;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> events;
  std::map<std::string, ISubscription*> m_subs;
};

// Besides returning options, this creates the shared folder and redirects persistence to it. A
// call for another directory redirects it again, so the order of calls matters.
inline DatalayerSystemOptions systemOptions(const std::string& dir) {
  DatalayerSystemOptions options = test::fastSystemOptions();
  std::filesystem::create_directories(dir + "/shared");
  testing_support::setPersistenceFolder(dir, dir + "/shared");
  options.credentialKeyFile = dir + "/keys/credentials.key";
  options.clientOptions.responseMs = 1500;
  return options;
}

inline Variant startupParam() {
  flatbuffers::FlatBufferBuilder builder(64);
  builder.Finish(CreatePersistenceParam(builder, builder.CreateString("")));
  Variant param;
  param.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return param;
}

// A missing file gives an empty string, the same as an empty one.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TwoSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    unsetenv("SNAP_COMMON");
    remoteSystem = std::make_unique<DatalayerSystem>(remoteDir.path(), systemOptions(remoteDir.path()));
    remoteSystem->start(true);
    remoteProvider = remoteSystem->factory()->createProvider("ipc://");
    ASSERT_EQ(remoteProvider->registerNode("test", &tree), DlResult(DL_OK));
    ASSERT_EQ(remoteProvider->registerNode("test/**", &tree), DlResult(DL_OK));
    ASSERT_EQ(remoteProvider->registerSubscriptionNode("sub/**", &publisher), DlResult(DL_OK));
    ASSERT_EQ(remoteProvider->start(), DlResult(DL_OK));
    remoteClient = remoteSystem->factory()->createClient("ipc://");
    startLocal();
  }
  // The local side goes first, since its forwards are clients of the remote. GoogleTest runs this
  // even when an assertion ended SetUp early, so the local members and the provider may still be
  // null.
  void TearDown() override {
    stopLocal();
    delete remoteClient;
    if (remoteProvider != nullptr) remoteProvider->stop();
    delete remoteProvider;
    remoteSystem->stop(false);
    remoteSystem.reset();
  }
  void startLocal() {
    localSystem = std::make_unique<DatalayerSystem>(localDir.path(), systemOptions(localDir.path()));
    localSystem->start(true);
    localClient = localSystem->factory()->createClient("ipc://");
    ASSERT_TRUE(eventually([&] { return localClient->isConnected(); }));
    // The internal provider announces its nodes after the start.
    ASSERT_TRUE(eventually([&] {
      Variant names;
      return localClient->browseSync("devices/remotes", &names, "") != DlResult(DL_INVALID_ADDRESS);
    }));
  }
  // Resetting both members makes a second call harmless, so a test may stop the local system
  // itself before TearDown does. A following startLocal uses the same directory and finds what was
  // persisted there.
  void stopLocal() {
    delete localClient;
    localClient = nullptr;
    if (localSystem) localSystem->stop(false);
    localSystem.reset();
  }
  std::string remoteIpc() const { return remoteSystem->getBrokerBindNode(BindNode::IPC_FRONTEND); }
  std::string remoteIpcBackend() const { return remoteSystem->getBrokerBindNode(BindNode::IPC_BACKEND); }
  // The "/shared" part has to match the folder systemOptions sets. The result ends in a slash,
  // ready for a file name.
  std::string persistenceRoot(const TempDir& dir) const { return dir.path() + "/shared/solutions/activeConfiguration/"; }

  // Creates the forward and waits until its remote answers through it.
  void addForward(const std::string& name, const std::string& address) {
    Variant item = configItem(name, address);
    ASSERT_EQ(localClient->createSync("devices/remotes", &item, ""), DlResult(DL_OK));
  }
  // Polls while the forward is still coming up, which shows as not connected or as an unknown
  // address. Any other result ends the wait, a time-out included, and if the wait runs out the
  // last refusal is returned, so callers must check the result.
  DlResult readThrough(const std::string& address, Variant* value) {
    DlResult result = DL_CLIENT_NOT_CONNECTED;
    eventually([&] {
      result = localClient->readSync(address, value, "");
      return result != DlResult(DL_CLIENT_NOT_CONNECTED) && result != DlResult(DL_INVALID_ADDRESS);
    });
    return result;
  }
  std::vector<std::string> names(const Variant& value) {
    std::vector<std::string> out;
    // Anything but a string array gives an empty list, so check the request's result first to tell
    // a failure from no names.
    if (value.getType() != VariantType::ARRAY_STRING) return out;
    for (size_t i = 0; i < value.getCount(); ++i) out.emplace_back(value.getStringTable()[i]);
    return out;
  }

  // Declared before the systems and so destroyed after them: the directories outlast whatever uses
  // them.
  TempDir remoteDir{"dlremote"};
  TempDir localDir{"dllocal"};
  std::unique_ptr<DatalayerSystem> remoteSystem;
  std::unique_ptr<DatalayerSystem> localSystem;
  IProvider* remoteProvider = nullptr;
  IClient* remoteClient = nullptr;
  IClient* localClient = nullptr;
  // The provider is given the addresses of these two nodes, and they are destroyed before the
  // system pointers above, so TearDown has to stop and delete the provider first.
  TreeNode tree;
  PublishingNode publisher;
};

}  // namespace comm::datalayer::remotetest
