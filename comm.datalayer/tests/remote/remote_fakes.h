#pragma once

// Stand-ins below the forwarding code: a factory whose clients record every
// call a forward makes and answer as the test says, a local subscription
// that records what is published into it, and value builders.

#include <flatbuffers/flatbuffers.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider_node.h"
#include "configitem_generated.h"
#include "notify_info_generated.h"
#include "remote_config_generated.h"
#include "reverse_connection_generated.h"
#include "reverse_connections_generated.h"
#include "sub_properties_generated.h"
#include "support/refusing_client.h"

namespace comm::datalayer::remotetest {

// The table inside a subscription's properties value; null when there is
// none or it does not verify.
inline const SubscriptionProperties* propertiesOf(const ISubscription* subscription) {
  const Variant* props = subscription->getProps();
  if (props == nullptr || props->getType() != VariantType::FLATBUFFERS || props->getData() == nullptr) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(props->getData()), props->getSize());
  if (!VerifySubscriptionPropertiesBuffer(verifier)) return nullptr;
  return GetSubscriptionProperties(props->getData());
}

// One call a forward made on its client.
struct Call {
  std::string kind;  // "create", "read", ..., "createSubscription", "subscribe", "unsubscribe", "end",
                     // "unsubscribeAsync", "endAsync"
  std::string address;
  std::string token;
  std::string id;  // subscription id
};

class RecordingClient : public test_support::RefusingClient {
 public:
  using RefusingClient::readAsync;
  using RefusingClient::readSync;

  explicit RecordingClient(std::string connection) : connection(std::move(connection)) {}

  const std::string connection;
  std::atomic<bool> connected{true};
  // Answer of every request; metadata answers with `metadata` when set.
  DlResult answer = DL_OK;
  std::unique_ptr<Variant> metadata;
  DlResult subscribeResult = DL_OK;

  bool isConnected() const override { return connected.load(); }

  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
  }
  // The notification callback of a created subscription.
  NotifyCallback notifier(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_notifiers.find(id);
    return found == m_notifiers.end() ? NotifyCallback() : found->second;
  }

  DlResult createAsync(const std::string& a, const Variant&, const ResponseCallback& cb, const std::string& t) override {
    return request("create", a, t, cb);
  }
  DlResult removeAsync(const std::string& a, const ResponseCallback& cb, const std::string& t) override {
    return request("remove", a, t, cb);
  }
  DlResult browseAsync(const std::string& a, const ResponseCallback& cb, const std::string& t) override {
    return request("browse", a, t, cb);
  }
  DlResult readAsync(const std::string& a, const Variant&, const ResponseCallback& cb, const std::string& t) override {
    return request("read", a, t, cb);
  }
  DlResult writeAsync(const std::string& a, const Variant&, const ResponseCallback& cb, const std::string& t) override {
    return request("write", a, t, cb);
  }
  DlResult metadataAsync(const std::string& a, const ResponseCallback& cb, const std::string& t) override {
    record({"metadata", a, t, ""});
    cb(answer, metadata.get());
    return DL_OK;
  }
  DlResult createSubscriptionSync(const Variant& props, const NotifyCallback& cb, const std::string& t) override {
    std::string id;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(props.getData()), props.getSize());
    if (props.getType() == VariantType::FLATBUFFERS && verifier.VerifyBuffer<SubscriptionProperties>(nullptr)) {
      id = flatbuffers::GetRoot<SubscriptionProperties>(props.getData())->id()->str();
    }
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_notifiers[id] = cb;
    }
    record({"createSubscription", "", t, id});
    return DL_OK;
  }
  DlResult subscribeSync(const std::string& id, const std::string& a) override {
    record({"subscribe", a, "", id});
    return subscribeResult;
  }
  DlResult unsubscribeSync(const std::string& id, const std::string& a) override {
    record({"unsubscribe", a, "", id});
    return DL_OK;
  }
  DlResult unsubscribeSync(const std::string& id) override {
    record({"end", "", "", id});
    return DL_OK;
  }
  DlResult unsubscribeAsync(const std::string& id, const std::string& a, const ResponseCallback&) override {
    record({"unsubscribeAsync", a, "", id});
    return DL_OK;
  }
  DlResult unsubscribeAsync(const std::string& id, const ResponseCallback&) override {
    record({"endAsync", "", "", id});
    return DL_OK;
  }

 private:
  DlResult request(const std::string& kind, const std::string& a, const std::string& t, const ResponseCallback& cb) {
    record({kind, a, t, ""});
    cb(answer, nullptr);
    return DL_OK;
  }
  void record(Call call) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(std::move(call));
  }

  std::mutex m_lock;
  std::vector<Call> m_calls;
  std::map<std::string, NotifyCallback> m_notifiers;
};

// Hands out recording clients and remembers them by connection string.
class RecordingFactory : public IDataLayerFactory2 {
 public:
  IClient* createClient(const std::string& c) override { return createClient2(c); }
  IProvider* createProvider(const std::string&) override { return nullptr; }
  IClient* createClient2(const std::string& connection) override {
    auto* client = new Tracked(this, connection);
    std::lock_guard<std::mutex> lock(m_lock);
    m_clients[connection] = client;
    ++created;
    return client;
  }
  IProvider* createProvider2(const std::string&) override { return nullptr; }
  DlResult createMemoryAsync(const std::string&, IProvider*, uint64_t, MemoryType, Variant&,
                             const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemorySync(std::shared_ptr<IMemoryOwner>&, const std::string&, IProvider*, uint64_t, MemoryType,
                            Variant&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemoryAsync(const std::string&, IProvider*, uint64_t, MemoryType,
                             const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemorySync(std::shared_ptr<IMemoryOwner>&, const std::string&, IProvider*, uint64_t,
                            MemoryType) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteMemoryAsync(std::shared_ptr<IMemoryOwner>&, const MemoryCallback&) override { return DL_UNSUPPORTED; }
  DlResult deleteMemorySync(std::shared_ptr<IMemoryOwner>&) override { return DL_UNSUPPORTED; }
  DlResult openMemory(std::shared_ptr<IMemoryUser>&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult closeMemory(std::shared_ptr<IMemoryUser>&) override { return DL_UNSUPPORTED; }

  // The live client made for the connection string, or null.
  RecordingClient* client(const std::string& connection) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_clients.find(connection);
    return found == m_clients.end() ? nullptr : found->second;
  }
  std::atomic<int> created{0};
  std::atomic<int> deleted{0};

 private:
  class Tracked : public RecordingClient {
   public:
    Tracked(RecordingFactory* owner, const std::string& c) : RecordingClient(c), m_owner(owner) {}
    ~Tracked() override { m_owner->forget(this); }

   private:
    RecordingFactory* m_owner;
  };
  void forget(RecordingClient* client) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
      if (it->second == client) {
        m_clients.erase(it);
        break;
      }
    }
    ++deleted;
  }
  std::mutex m_lock;
  std::map<std::string, RecordingClient*> m_clients;
};

// A local subscription: its properties and what was published into it.
class FakeSubscription : public ISubscription {
 public:
  explicit FakeSubscription(const std::string& id) {
    flatbuffers::FlatBufferBuilder builder(128);
    builder.Finish(CreateSubscriptionProperties(builder, builder.CreateString(id), 5000, 100));
    m_propsValue.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  DlResult publish(DlResult status, const std::vector<NotifyItem>& items) override {
    std::lock_guard<std::mutex> lock(m_lock);
    ++publishes;
    lastStatus = status;
    for (const NotifyItem& item : items) {
      const auto* info = flatbuffers::GetRoot<NotifyInfo>(item.info.getData());
      nodes.push_back(info->node() != nullptr ? info->node()->str() : "");
      timestamps.push_back(info->timestamp());
    }
    return DL_OK;
  }
  const Variant* getProps() const override { return &m_propsValue; }
  Variant getNodes() const override { return Variant(); }
  uint64_t getTimestamp() const override { return 0; }

  std::mutex m_lock;
  int publishes = 0;
  DlResult lastStatus = DL_OK;
  std::vector<std::string> nodes;
  std::vector<uint64_t> timestamps;

 private:
  Variant m_propsValue;
};

inline Variant configItem(const std::string& name, const std::string& address) {
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(remote::CreateConfigItem(builder, builder.CreateString(name), builder.CreateString(address)));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// A ConfigItem table without its address (the verifier refuses it).
inline Variant configItemWithoutAddress(const std::string& name) {
  flatbuffers::FlatBufferBuilder builder(256);
  const auto n = builder.CreateString(name);
  const auto start = builder.StartTable();
  builder.AddOffset(remote::ConfigItem::VT_NAME, n);
  builder.Finish(flatbuffers::Offset<remote::ConfigItem>(builder.EndTable(start)));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

inline Variant reverseConnection(const std::string& id, const std::string& address, const std::string& name) {
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(remote::CreateReverseConnection(builder, builder.CreateString(id), builder.CreateString(address),
                                                 builder.CreateString(name)));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

inline NotifyItem notifyItem(const std::string& node, uint64_t timestamp, double value) {
  NotifyItem item;
  item.data.setValue(value);
  flatbuffers::FlatBufferBuilder builder(128);
  builder.Finish(CreateNotifyInfo(builder, builder.CreateString(node), timestamp));
  item.info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return item;
}

// Result and value of one answer, kept past the callback.
struct Answer {
  std::atomic<bool> done{false};
  DlResult result = DL_FAILED;
  Variant value;
  IProviderNode::ResponseCallback callback() {
    return [this](DlResult r, const Variant* v) {
      result = r;
      if (v != nullptr) value = *v;
      done.store(true);
    };
  }
};

// How the library's connect tasks start while a LaunchThrough lives (a
// program that defines nodebusLaunchConnectTask hands them here); else on a
// thread of their own.
using Launcher = std::function<std::future<void>(std::function<void()> task)>;
inline std::mutex& launcherLock() {
  static std::mutex lock;
  return lock;
}
inline Launcher& currentLauncher() {
  static Launcher launcher;
  return launcher;
}
inline std::future<void> launchForTest(std::function<void()> task) {
  Launcher launcher;
  {
    std::lock_guard<std::mutex> lock(launcherLock());
    launcher = currentLauncher();
  }
  return launcher ? launcher(std::move(task)) : std::async(std::launch::async, std::move(task));
}
class LaunchThrough {
 public:
  explicit LaunchThrough(Launcher launcher) {
    std::lock_guard<std::mutex> lock(launcherLock());
    currentLauncher() = std::move(launcher);
  }
  ~LaunchThrough() {
    std::lock_guard<std::mutex> lock(launcherLock());
    currentLauncher() = nullptr;
  }
  LaunchThrough(const LaunchThrough&) = delete;
  LaunchThrough& operator=(const LaunchThrough&) = delete;
};

// Holds connect tasks until released.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait(lock, [this] { return m_open; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_open = true;
    }
    m_cv.notify_all();
  }
  std::function<std::future<void>(std::function<void()>)> launcher() {
    return [this](std::function<void()> task) {
      return std::async(std::launch::async, [this, task] {
        wait();
        task();
      });
    };
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_open = false;
};

}  // namespace comm::datalayer::remotetest
