#pragma once

// One remote data layer. Normal mode: a client connected to the remote
// carries the requests that arrive below devices/remotes/<name>/. Reverse
// mode: a provider on the remote serves devices/remotes/<name> there and
// carries its requests to the local data layer through an in-process
// client.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider_node.h"
#include "forward_access.h"
#include "inherit_recursive_mutex.h"

namespace comm::datalayer {

namespace remote {
class ForwardManager;
class ReverseConnectionProvider;
}  // namespace remote

class IDataLayerFactory2;
class IProvider;

class C2CForward : public ISubscriptionNode {
 public:
  // One local subscription that subscribed nodes through this forward.
  // Closed when an entry goes; a notification publishes only while it
  // holds the gate open, so none reaches a subscription after its last
  // address was unsubscribed.
  struct PublishGate {
    std::mutex lock;
    bool closed = false;
  };
  struct TSubData {
    std::string remoteId;
    std::set<std::string> remoteAddresses;
    // Tells the notifications of this entry from those of an earlier
    // entry of a subscription object at the same place.
    uint64_t generation = 0;
    std::shared_ptr<PublishGate> gate = std::make_shared<PublishGate>();
  };

  C2CForward(const std::string& name, const std::string& address, const std::string& basePath, bool reverse);
  // Closes provider and client (no notification runs afterwards), then
  // waits for the connect task if it still runs.
  ~C2CForward() override;
  C2CForward(const C2CForward&) = delete;
  C2CForward& operator=(const C2CForward&) = delete;

  // Always DL_OK: the client connects and reconnects by itself.
  DlResult createClient(IDataLayerFactory2* factory);
  void removeClient();

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult onSubscription(ISubscription* subscription, const std::string& address) override;
  DlResult onUnsubscription(ISubscription* subscription, const std::string& address) override;

  // The notification callback of a local subscription's entry (made here
  // when it has none yet).
  IClient::NotifyCallback publishCallback(ISubscription* subscription);

  const std::string& getName() const { return m_name; }
  const std::string& getAddress() const { return m_address; }
  IClient* getClient() const { return m_client.load(); }

 private:
  // Tests shorten the wait for the remote's first notification.
  friend struct ForwardTestAccess;
  // The owners of forwards set them up, launch and await their connection.
  friend class remote::ForwardManager;
  friend class remote::ReverseConnectionProvider;

  // Whether the address leads back to this host; set before the forward is
  // listed.
  void setReachesHost(bool local) { m_reachesHost.store(local); }
  bool reachesHost() const { return m_reachesHost.load(); }
  // Reverse mode: the remote's requests are carried out here with the
  // rights of a limited creator (none: the host's own), and with those of
  // a limited requester where the remote is this host. Set before the
  // forward connects.
  [[gnu::visibility("hidden")]] void setAccess(remote::Requester creator, remote::RightsCheck rights) {
    m_creator = std::move(creator);
    m_rights = std::move(rights);
  }
  const remote::Requester& creator() const { return m_creator; }
  // Set by the owner right after it launched the connect task.
  void setConnectTask(std::future<void> task) { m_connectTask = std::move(task); }
  [[gnu::visibility("hidden")]] bool connectTaskRunning() const;
  [[gnu::visibility("hidden")]] void waitConnectTask();

  // base path + "/" + name + "/".
  [[gnu::visibility("hidden")]] std::string prefix() const;
  [[gnu::visibility("hidden")]] std::string remoteAddress(const std::string& address) const;
  // Reverse mode: DL_SEC_UNAUTHORIZED for a request the rights above do
  // not grant at its local address; DL_OK otherwise and in normal mode.
  [[gnu::visibility("hidden")]] DlResult refusal(const std::string& address, remote::Operation operation) const;
  [[gnu::visibility("hidden")]] void notify(ISubscription* subscription, uint64_t generation, DlResult status,
                                            const std::vector<NotifyItem>& items);
  [[gnu::visibility("hidden")]] static void close(const std::shared_ptr<PublishGate>& gate);
  // The provider leaves a subscribe that the node accepted open until the
  // node publishes: one per accepted subscribe, answered by the first
  // notification of its node or, when the remote stays silent, by the
  // watch with DL_TIMEOUT.
  struct Awaiting {
    ISubscription* subscription;
    uint64_t generation;
    std::string remote;
    std::chrono::steady_clock::time_point due;
  };
  [[gnu::visibility("hidden")]] void await(ISubscription* subscription, uint64_t generation, const std::string& remote);
  // Awaiting subscribes of the subscription's nodes that these published
  // items answer, beyond one per item.
  [[gnu::visibility("hidden")]] size_t answered(ISubscription* subscription, uint64_t generation, const std::string& remote);
  [[gnu::visibility("hidden")]] void watchAwaiting();
  [[gnu::visibility("hidden")]] void stopWatch();
  [[gnu::visibility("hidden")]] void publishTimeout(const Awaiting& awaiting);

  std::future<void> m_connectTask;
  // Reverse mode: the start of the provider on the remote.
  std::mutex m_startLock;
  std::future<void> m_startTask;
  std::string m_name;
  std::string m_address;
  std::string m_basePath;
  bool m_reverse;
  std::atomic<IClient*> m_client{nullptr};
  std::atomic<bool> m_reachesHost{false};
  remote::Requester m_creator;
  remote::RightsCheck m_rights;
  std::atomic<IProvider*> m_provider{nullptr};
  mutable InheritRecursiveMutex m_lock;
  std::map<ISubscription*, TSubData> m_subscriptions;
  uint64_t m_nextGeneration = 1;
  // How long an accepted subscribe waits for the remote's first
  // notification before it is answered DL_TIMEOUT: the client's request
  // time-out.
  std::atomic<uint32_t> m_firstNotifyMs{3000};
  mutable std::mutex m_awaitLock;
  std::condition_variable m_awaitWake;
  std::vector<Awaiting> m_awaiting;
  bool m_watchStop = false;
  std::thread m_watch;
};

}  // namespace comm::datalayer
