#pragma once

// Named lists of item strings under datalayer/watchlists, kept in
// datalayer/watchlists/watchlists.json; "watchlist" always exists after a
// load and cannot be removed. The items are not interpreted.
//
// Threads: node requests come in the provider's thread, load and save in
// the thread that asks the system for them; one lock guards the map for
// every operation.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

class DatalayerSystem;
class PersistenceHelper;

class WatchlistProvider : public NodeBase {
 public:
  static constexpr const char* kFile = "datalayer/watchlists/watchlists.json";
  static constexpr const char* kEntry = "datalayer/watchlists/watchlists";
  static constexpr const char* kTypeName = "comm/datalayer/watchlists.bfbs";
  static constexpr const char* kPermanent = "watchlist";

  WatchlistProvider(IProvider* provider, std::string address);
  ~WatchlistProvider() override;
  WatchlistProvider(const WatchlistProvider&) = delete;
  WatchlistProvider& operator=(const WatchlistProvider&) = delete;

  Variant getWatchlists();
  void loadConfig(const Variant& config, PersistenceHelper* helper);
  DlResult saveConfig(DatalayerSystem* system);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  Variant getWatchlistsLocked() const;

  IProvider* m_provider;
  std::string m_address;
  std::mutex m_lock;
  std::map<std::string, std::vector<std::string>> m_watchlists;
};

}  // namespace comm::datalayer
