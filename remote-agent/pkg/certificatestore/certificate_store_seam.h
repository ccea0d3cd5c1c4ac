#pragma once

// What the agent's own tests reach in the certificate store; not part of
// its interface.

#include <functional>
#include <string>
#include <thread>

#include "orvanet/certificatestore/certificate_store.h"

namespace orvanet::certificatestore::seam {

struct Access {
  static void configureSync(certificateStoreImpl& store, SyncSettings settings) { store.sync_ = std::move(settings); }
  static void initSync(certificateStoreImpl& store, SyncSettings settings) { store.initSync(std::move(settings)); }
  static void stopSync(certificateStoreImpl& store) { store.StopSync(); }
  // Waits for the background tasks without closing stopSync.
  static void joinSync(certificateStoreImpl& store) {
    for (auto& t : store.syncThreads_) t.join();
    store.syncThreads_.clear();
    std::thread watcher;
    {
      std::lock_guard lock(store.watchMutex_);
      watcher = std::move(store.watcher_);
    }
    if (watcher.joinable()) watcher.join();
  }
  static const SyncSettings& syncSettings(const certificateStoreImpl& store) { return store.sync_; }
  static std::string token(const certificateStoreImpl& store) { return store.token(); }
  static bool watchCaFolder(certificateStoreImpl& store, std::function<void()> onChange) {
    return store.watchCaFolder(std::move(onChange));
  }
  static void stopWatcher(certificateStoreImpl& store) { store.stopWatcher(); }
  static const std::string& pathCACerts(const certificateStoreImpl& store) { return store.pathCACerts_; }
  static const std::string& pathCertStore(const certificateStoreImpl& store) { return store.pathCertStore_; }
  static const std::string& pathKeyStore(const certificateStoreImpl& store) { return store.pathKeyStore_; }
  static const std::string& basepath(const certificateStoreImpl& store) { return store.basepath_; }
  static std::string publicBlobPath(const std::string& keyPath) { return tpmWrapperImpl::publicBlobPath(keyPath); }
};

}  // namespace orvanet::certificatestore::seam
