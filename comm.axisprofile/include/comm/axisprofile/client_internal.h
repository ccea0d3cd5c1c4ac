#pragma once
// The axis profile's own data-layer client: wraps one real client and, while
// its background switch is on, only queues asynchronous reads and writes,
// which the background thread forwards by cycleInThreadNRT(). Cyclic code
// thus never enters the data-layer client itself.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "comm/datalayer/iclient.h"

namespace comm::datalayer {

// One queued request.
struct DlAsync {
  std::string address;
  Variant value;  // a deep copy of the caller's value
  IClient::ResponseCallback callback;
  std::string token;
};

// Bounded ring of requests held inside its owner: any number of threads may
// push (a slot is claimed by compare-and-swap and published per slot, so
// each producer's order is kept); one thread drains. Nothing is allocated
// for the ring after construction.
class DlAsyncRing {
 public:
  static constexpr size_t CAPACITY = 1000;

  [[gnu::visibility("hidden")]] DlAsyncRing();
  [[gnu::visibility("hidden")]] ~DlAsyncRing();
  DlAsyncRing(const DlAsyncRing&) = delete;
  DlAsyncRing& operator=(const DlAsyncRing&) = delete;

  // False when the ring is full; the request is then not queued.
  [[gnu::visibility("hidden")]] bool push(const std::string& address, const Variant& value, const IClient::ResponseCallback& callback,
            const std::string& token);
  // The oldest published request moved into `out`; false when none is there.
  [[gnu::visibility("hidden")]] bool pop(DlAsync& out);
  // Destroys every waiting request without calling it.
  [[gnu::visibility("hidden")]] void clear();

 private:
  struct Cell {
    std::atomic<uint64_t> sequence;
    alignas(DlAsync) unsigned char storage[sizeof(DlAsync)];
    DlAsync* request() { return std::launder(reinterpret_cast<DlAsync*>(storage)); }
  };

  alignas(64) std::atomic<uint64_t> m_writeIndex{0};
  alignas(64) std::atomic<uint64_t> m_readIndex{0};
  alignas(64) Cell m_cells[CAPACITY];
};

class ClientInternal : public IClient {
 public:
  explicit ClientInternal(IClient* client);
  ~ClientInternal() override;
  ClientInternal(const ClientInternal&) = delete;
  ClientInternal& operator=(const ClientInternal&) = delete;

  DlResult pingAsync(const ResponseCallback& callback) override;
  DlResult createAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                       const std::string& token) override;
  DlResult removeAsync(const std::string& address, const ResponseCallback& callback,
                       const std::string& token) override;
  DlResult browseAsync(const std::string& address, const ResponseCallback& callback,
                       const std::string& token) override;
  // Queued while the background switch is on; DL_RESOURCE_UNAVAILABLE (and
  // no callback) when the ring is full.
  DlResult readAsync(const std::string& address, const Variant& args, const ResponseCallback& callback,
                     const std::string& token) override;
  DlResult writeAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                      const std::string& token) override;
  DlResult metadataAsync(const std::string& address, const ResponseCallback& callback,
                         const std::string& token) override;
  DlResult pingSync() override;
  DlResult createSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult removeSync(const std::string& address, const std::string& token) override;
  DlResult browseSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult readSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult writeSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult metadataSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult setTimeout(TimeoutSetting setting, uint32_t value) override;
  bool isConnected() const override;
  DlResult getConnectStatus() const override;
  void setAuthToken(const std::string& token) override;
  std::string getAuthToken() const override;

  DlResult createSubscriptionSync(const Variant& properties, const NotifyCallback& callback,
                                  const std::string& token) override;
  DlResult subscribeSync(const std::string& id, const std::string& address) override;
  DlResult subscribeSync(const std::string& id, const std::set<std::string>& addresses) override;
  DlResult unsubscribeSync(const std::string& id, const std::string& address) override;
  DlResult unsubscribeSync(const std::string& id, const std::set<std::string>& addresses) override;
  DlResult unsubscribeSync(const std::string& id) override;
  DlResult createSubscriptionAsync(const Variant& properties, const NotifyCallback& notify,
                                   const ResponseCallback& callback, const std::string& token) override;
  DlResult subscribeAsync(const std::string& id, const std::string& address,
                          const ResponseCallback& callback) override;
  DlResult subscribeAsync(const std::string& id, const std::set<std::string>& addresses,
                          const ResponseCallback& callback) override;
  DlResult unsubscribeAsync(const std::string& id, const std::string& address,
                            const ResponseCallback& callback) override;
  DlResult unsubscribeAsync(const std::string& id, const std::set<std::string>& addresses,
                            const ResponseCallback& callback) override;
  DlResult unsubscribeAsync(const std::string& id, const ResponseCallback& callback) override;
  DlResult readBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                        const std::string& token) override;
  DlResult readBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                         const std::string& token) override;
  DlResult writeBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                         const std::string& token) override;
  DlResult writeBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                          const std::string& token) override;
  DlResult createBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                          const std::string& token) override;
  DlResult createBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                           const std::string& token) override;
  DlResult deleteBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                          const std::string& token) override;
  DlResult deleteBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                           const std::string& token) override;
  DlResult browseBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                          const std::string& token) override;
  DlResult browseBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                           const std::string& token) override;
  DlResult metadataBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                            const std::string& token) override;
  DlResult metadataBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                             const std::string& token) override;
  const char* getAuthToken2() override;
  DlResult readSync(const std::string& address, Variant* data, Variant* detail,
                    const std::string& token) override;
  DlResult readAsync(const std::string& address, const Variant& args, const ResponseDetailCallback& callback,
                     const std::string& token) override;

  virtual IClient* getBase() const { return m_client.get(); }
  virtual std::function<void()> getBackgroundFun();
  virtual void enableBackgroundFun(bool enable) { m_background.store(enable); }
  // One drain: every waiting write, then every waiting read. Only the
  // background thread calls it.
  void cycleInThreadNRT();

 private:
  std::atomic<bool> m_background{false};
  std::unique_ptr<IClient> m_client;
  DlAsyncRing m_readRing;
  DlAsyncRing m_writeRing;
};

}  // namespace comm::datalayer
