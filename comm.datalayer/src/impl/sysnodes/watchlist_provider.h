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

// What the lists may hold in all, so that no client makes the host keep
// (and read at every start) more than that.
struct WatchlistLimits {
  uint32_t maxCount = 1000;
  uint32_t maxItems = 100000;
  uint32_t maxItemBytes = 16u << 20;
};

class WatchlistProvider : public NodeBase {
 public:

  WatchlistProvider(IProvider* provider, std::string address, WatchlistLimits limits = {});
  ~WatchlistProvider() override;
  WatchlistProvider(const WatchlistProvider&) = delete;
  WatchlistProvider& operator=(const WatchlistProvider&) = delete;

  Variant getWatchlists();
  void loadConfig(const Variant& config, PersistenceHelper* helper);
  // The lists a load of the configuration would remove, add and replace.
  struct Changes {
    std::vector<std::string> removed;
    std::vector<std::string> added;
    std::vector<std::string> replaced;
  };
  [[gnu::visibility("hidden")]] Changes loadChanges(const Variant& config, PersistenceHelper* helper);
  DlResult saveConfig(DatalayerSystem* system);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  static constexpr const char* kFile = "datalayer/watchlists/watchlists.json";
  static constexpr const char* kEntry = "datalayer/watchlists/watchlists";
  static constexpr const char* kTypeName = "comm/datalayer/watchlists.bfbs";
  static constexpr const char* kPermanent = "watchlist";
  [[gnu::visibility("hidden")]] Variant getWatchlistsLocked() const;
  // The lists a load of the configuration puts in force; false when its
  // file cannot be loaded (the lists then stay). report: trace the lists
  // left out.
  [[gnu::visibility("hidden")]] bool readConfig(const Variant& config, PersistenceHelper* helper,
                  std::map<std::string, std::vector<std::string>>& loaded, bool report) const;
  // Whether the lists stay within the limits with `items` in place of
  // those of `name` (a new list when it has none yet).
  [[gnu::visibility("hidden")]] bool fitsLocked(const std::string& name, const std::vector<std::string>& items) const;

  IProvider* m_provider;
  std::string m_address;
  WatchlistLimits m_limits;
  std::mutex m_lock;
  std::map<std::string, std::vector<std::string>> m_watchlists;
};

}  // namespace comm::datalayer
