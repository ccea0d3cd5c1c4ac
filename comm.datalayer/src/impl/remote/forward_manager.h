#pragma once

// The list of remote data layers shown below the base path: one forward per
// name, created from ConfigItem values through the data layer or from a
// loaded RemoteConfig, and the dispatch of every request below a name.
//
// Forwards are shared: a request or subscription call holds the manager's
// lock and its forward until the forward has answered (a subscription
// until the remote has). A forward goes when its last user lets go.
// A connect task never owns its forward: starting forwards wait in a list
// of their own, and whoever takes them out waits for their task before it
// lets them go.

#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "c2c_forward.h"
#include "comm/datalayer/iprovider_node.h"
#include "forward_access.h"
#include "inherit_recursive_mutex.h"

namespace comm::datalayer {
class IDataLayerFactory2;
}

namespace comm::datalayer::remote {

class ForwardManager {
 public:
  using ResponseCallback = IProviderNode::ResponseCallback;

  explicit ForwardManager(IDataLayerFactory2* factory);
  // Waits for the connect tasks still running and closes every forward.
  virtual ~ForwardManager();
  ForwardManager(const ForwardManager&) = delete;
  ForwardManager& operator=(const ForwardManager&) = delete;

  virtual void addForward(const Variant* data, const ResponseCallback& callback);
  virtual void getForward(const std::string& name, bool mask, const ResponseCallback& callback);
  virtual void changeForward(std::string name, const Variant* data, const ResponseCallback& callback);
  virtual DlResult removeForward(const std::string& name);
  virtual void createForwards(const Variant* data);
  // New list; the caller deletes it.
  virtual std::vector<std::string>* getForwardNames();
  virtual void removeAll();
  // Owned by the manager; valid while listed.
  virtual C2CForward* getForward(const std::string& name);

  void setBasePath(const std::string& basePath);
  // Each forward holds a client with its sockets and threads: past this
  // many a create is refused with DL_TOO_MANY_OPERATIONS.
  [[gnu::visibility("hidden")]] void setLimit(size_t limit) {
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    m_limit = limit;
  }
  // The exact addresses of a listed forward are registered where the
  // pattern of the base path is, so no other provider (a reverse
  // connection of a peer) can take a listed name over. Called with true
  // once a forward is listed and with false once it is gone; outside the
  // manager's lock.
  using Registrar = std::function<void(const std::string& name, bool listed)>;
  [[gnu::visibility("hidden")]] void setRegistrar(Registrar registrar) {
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    m_registrar = std::move(registrar);
  }
  // Whether another provider holds the address of a name; such a name is
  // refused with DL_ALREADY_EXISTS. Asked by the connect task.
  using HeldElsewhere = std::function<bool(const std::string& name)>;
  [[gnu::visibility("hidden")]] void setHeldElsewhere(HeldElsewhere held);

  // Who asks: the requester of the running request (default: nobody
  // limited), the host's scope check and its own TCP ports.
  using RequesterSource = std::function<Requester()>;
  [[gnu::visibility("hidden")]] void setRequesterSource(RequesterSource source);
  [[gnu::visibility("hidden")]] void setRightsCheck(RightsCheck check);
  [[gnu::visibility("hidden")]] void setOwnPorts(OwnPorts ports);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback);
  void onRemove(const std::string& address, const ResponseCallback& callback);
  void onBrowse(const std::string& address, const ResponseCallback& callback);
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback);
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback);
  void onMetadata(const std::string& address, const ResponseCallback& callback);
  DlResult onSubscription(ISubscription* subscription, const std::string& address);
  DlResult onUnsubscription(ISubscription* subscription, const std::string& address);

  // The body of a connect task.
  void createForwardClient(C2CForward* forward, const ResponseCallback& callback);

  // Names and addresses of loaded forwards whose connect task has not
  // decided yet: a save right after a load still writes them.
  [[gnu::visibility("hidden")]] std::vector<std::pair<std::string, std::string>> loadingItems() {
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    std::vector<std::pair<std::string, std::string>> items;
    for (const Starting& starting : m_starting) {
      const std::string& name = starting.forward->getName();
      if (starting.loaded && !starting.rejected && m_forwards.count(name) == 0) {
        items.emplace_back(name, starting.forward->getAddress());
      }
    }
    return items;
  }

 private:
  struct Starting {
    std::shared_ptr<C2CForward> forward;
    bool rejected = false;
    bool loaded = false;
  };

  // addForward; `loaded`: the forward comes from a loaded configuration,
  // which has no caller to answer.
  [[gnu::visibility("hidden")]] void addItem(const Variant* data, const ResponseCallback& callback, bool loaded);
  // The connect task; `limited`: the creator is a peer whose token limits
  // it, which may make forwards only to other controllers.
  [[gnu::visibility("hidden")]] void connect(C2CForward* forward, const ResponseCallback& callback, bool limited);

  // The listed and connected forward of the address, or null and the
  // refusal; a limited requester is refused what its token does not grant
  // at the address the request finally reaches on this host.
  [[gnu::visibility("hidden")]] std::shared_ptr<C2CForward> dispatch(const std::string& address, Operation operation, DlResult& refusal);
  // Under the lock: a limited requester's right for the operation at the
  // address a forward to this host leads to, followed through forwards to
  // this host again.
  [[gnu::visibility("hidden")]] bool mayReach(const std::string& address, Operation operation);
  [[gnu::visibility("hidden")]] bool nameTaken(const std::string& name) const;
  [[gnu::visibility("hidden")]] void reapRejected();

  IDataLayerFactory2* m_factory;
  mutable InheritRecursiveMutex m_lock;
  std::map<std::string, std::shared_ptr<C2CForward>> m_forwards;
  std::list<Starting> m_starting;
  // Removed forwards whose connect task had not ended yet: that task may
  // wait for the registry lock the remover's request holds, so they are
  // closed by a later call once it has ended.
  std::list<std::shared_ptr<C2CForward>> m_closing;
  std::string m_basePath;
  size_t m_limit = 32;
  Registrar m_registrar;
  HeldElsewhere m_heldElsewhere;
  RequesterSource m_requester;
  RightsCheck m_rights;
  OwnPorts m_ownPorts;
  // Registers a listed name, or takes the registration of a name no longer
  // listed away; outside the lock.
  [[gnu::visibility("hidden")]] void registerName(const std::string& name);
};

}  // namespace comm::datalayer::remote
