/*
 * Wraps a data layer client so that single reads and writes can be moved off the calling thread.
 * While the background flag is set, readAsync() and writeAsync() only place the request in one of
 * two fixed-size lock-free rings; the function from getBackgroundFun() later drains both and makes
 * the real client calls on whichever thread runs it. With the flag clear, the same two calls go
 * directly to the client. The remaining client calls are forwarded at once, so they can reach the
 * client ahead of requests still queued. A null client is allowed and turns calls into error
 * results or empty values.
 */
#include "comm/axisprofile/client_internal.h"

#include "comm/axisprofile/debug_trace.h"

namespace comm::datalayer {

// A cell's sequence tells whose turn it is: equal to a write position, the cell is free for that
// push; one more than it, the cell is filled and ready for the pop at that position. Starting cell
// i at i opens the first lap. Relaxed order is enough because no other thread can use the ring
// during construction.
DlAsyncRing::DlAsyncRing() {
  for (size_t i = 0; i < CAPACITY; ++i) m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

// Requests are built by placement new in raw storage, so nothing destroys them automatically.
// Popping whatever is left runs their destructors.
DlAsyncRing::~DlAsyncRing() { clear(); }

// Several threads may push at once: each claims a position by advancing m_writeIndex and then
// fills a cell that it alone owns. When the ring is full it returns false instead of waiting, and
// nothing has been stored.
bool DlAsyncRing::push(const std::string& address, const Variant& value, const IClient::ResponseCallback& callback,
                       const std::string& token) {
  uint64_t position = m_writeIndex.load(std::memory_order_relaxed);
  Cell* cell = nullptr;
  for (;;) {
    cell = &m_cells[position % CAPACITY];
    const uint64_t sequence = cell->sequence.load(std::memory_order_acquire);
    // Subtracting unsigned and reading the result as signed keeps the comparison right even if the
    // counters wrap. With a capacity of 4, say, position 4 maps to cell 0: its sequence is 4 once
    // request 0 was popped, so diff is 0, but still 1 while that request waits, so diff is -3.
    const auto diff = static_cast<int64_t>(sequence - position);
    if (diff == 0) {
      // A failed exchange loads the current index into position, so the next round tries the right
      // cell. The weak form may also fail without a competitor, which only costs another round.
      if (m_writeIndex.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      return false;  // full: the slot still holds a request not drained
    } else {
      // Another producer has already claimed this position, so the local copy is stale.
      position = m_writeIndex.load(std::memory_order_relaxed);
    }
  }
  new (cell->storage) DlAsync{address, value, callback, token};
  // This store must follow the construction: it pairs with the acquire load in pop(), so a
  // consumer that sees position + 1 also sees the complete request.
  cell->sequence.store(position + 1, std::memory_order_release);
  return true;
}

// Only one thread may pop at a time, because m_readIndex is advanced without a compare-exchange
// and two consumers could take the same cell. It returns false and leaves out untouched if the
// next cell is not published, which includes a cell that a producer has claimed but is still
// filling.
bool DlAsyncRing::pop(DlAsync& out) {
  const uint64_t position = m_readIndex.load(std::memory_order_relaxed);
  Cell& cell = m_cells[position % CAPACITY];
  if (cell.sequence.load(std::memory_order_acquire) != position + 1) return false;
  DlAsync* request = cell.request();
  out = std::move(*request);
  // The moved-from object still needs its destructor, since the next push constructs a new one in
  // the same storage.
  request->~DlAsync();
  m_readIndex.store(position + 1, std::memory_order_release);
  // Frees the cell for the push one lap later: after position 2 is popped the sequence is 2 +
  // CAPACITY, the next write position that maps to this cell. It has to come last, as a producer
  // may reuse the storage from here on.
  cell.sequence.store(position + CAPACITY, std::memory_order_release);
  return true;
}

// Discards the requests without calling their callbacks. It acts as the consumer, so it must not
// overlap with another pop().
void DlAsyncRing::clear() {
  DlAsync dropped;
  while (pop(dropped)) {
  }
}

ClientInternal::ClientInternal(IClient* client) : m_client(client) {}

// Queued requests end here unanswered. The background function must have stopped by now, because
// clear() pops from the same rings.
ClientInternal::~ClientInternal() {
  m_writeRing.clear();
  m_readRing.clear();
}

// In background mode DL_OK means only that the request was queued; if the client later refuses it,
// the callback reports that. When the ring is full the caller gets DL_RESOURCE_UNAVAILABLE and the
// callback is not called for that request.
DlResult ClientInternal::readAsync(const std::string& address, const Variant& args, const ResponseCallback& callback,
                                   const std::string& token) {
  if (!m_client) return DL_INVALID_HANDLE;
  if (!m_background.load()) return m_client->readAsync(address, args, callback, token);
  return m_readRing.push(address, args, callback, token) ? DlResult(DL_OK) : DlResult(DL_RESOURCE_UNAVAILABLE);
}

// Follows the same contract as readAsync(), but with a ring of its own, so a backlog of reads
// cannot use up the room for writes.
DlResult ClientInternal::writeAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                                    const std::string& token) {
  if (!m_client) return DL_INVALID_HANDLE;
  if (!m_background.load()) return m_client->writeAsync(address, data, callback, token);
  return m_writeRing.push(address, data, callback, token) ? DlResult(DL_OK) : DlResult(DL_RESOURCE_UNAVAILABLE);
}

std::function<void()> ClientInternal::getBackgroundFun() {
  // The function captures a plain this pointer, so it must not be called after this object is
  // destroyed.
  return [this] { cycleInThreadNRT(); };
}

// Serves as the single consumer of both rings, so it must not run on two threads at once. With the
// background flag clear it returns without draining, and queued requests stay where they are.
void ClientInternal::cycleInThreadNRT() {
  if (!m_background.load() || !m_client) return;
  DlAsync request;
  // Writes go out before reads, so a read queued after a write to the same address is also
  // forwarded after it. Order is kept within each ring, not between the two.
  while (m_writeRing.pop(request)) {
    const DlResult result = m_client->writeAsync(request.address, request.value, request.callback, request.token);
    if (static_cast<int32_t>(result) < 0) {
      APR_TRACE_ERR("Datalayer writeAsync error %s at url %s", result.toString(), request.address.c_str());
      // The caller was already told DL_OK when the request was queued, so the callback is the only
      // way left to report the refusal. There is no value to pass, hence the null.
      if (request.callback) request.callback(result, nullptr);
    }
  }
  // A write queued by a callback during this loop waits for the next call, because the write ring
  // has already been drained.
  while (m_readRing.pop(request)) {
    const DlResult result = m_client->readAsync(request.address, request.value, request.callback, request.token);
    if (static_cast<int32_t>(result) < 0) {
      APR_TRACE_ERR("Datalayer readAsync error %s at url %s", result.toString(), request.address.c_str());
      if (request.callback) request.callback(result, nullptr);
    }
  }
}

// Everything else goes straight to the wrapped client (DL_INVALID_HANDLE without one).
DlResult ClientInternal::pingAsync(const ResponseCallback& cb) { return m_client ? m_client->pingAsync(cb) : DlResult(DL_INVALID_HANDLE); }
DlResult ClientInternal::createAsync(const std::string& a, const Variant& d, const ResponseCallback& cb,
                                     const std::string& t) {
  return m_client ? m_client->createAsync(a, d, cb, t) : DlResult(DL_INVALID_HANDLE);
}
// Not queued even in background mode: a removal can reach the client before an earlier
// writeAsync() to the same address that is still in the ring.
DlResult ClientInternal::removeAsync(const std::string& a, const ResponseCallback& cb, const std::string& t) {
  return m_client ? m_client->removeAsync(a, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::browseAsync(const std::string& a, const ResponseCallback& cb, const std::string& t) {
  return m_client ? m_client->browseAsync(a, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::metadataAsync(const std::string& a, const ResponseCallback& cb, const std::string& t) {
  return m_client ? m_client->metadataAsync(a, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::pingSync() { return m_client ? m_client->pingSync() : DlResult(DL_INVALID_HANDLE); }
DlResult ClientInternal::createSync(const std::string& a, Variant* d, const std::string& t) {
  return m_client ? m_client->createSync(a, d, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::removeSync(const std::string& a, const std::string& t) { return m_client ? m_client->removeSync(a, t) : DlResult(DL_INVALID_HANDLE); }
DlResult ClientInternal::browseSync(const std::string& a, Variant* d, const std::string& t) {
  return m_client ? m_client->browseSync(a, d, t) : DlResult(DL_INVALID_HANDLE);
}
// Runs on the caller's thread and may return the value from before a write that is still queued.
DlResult ClientInternal::readSync(const std::string& a, Variant* d, const std::string& t) {
  return m_client ? m_client->readSync(a, d, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::writeSync(const std::string& a, Variant* d, const std::string& t) {
  return m_client ? m_client->writeSync(a, d, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::metadataSync(const std::string& a, Variant* d, const std::string& t) {
  return m_client ? m_client->metadataSync(a, d, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::setTimeout(TimeoutSetting s, uint32_t v) { return m_client ? m_client->setTimeout(s, v) : DlResult(DL_INVALID_HANDLE); }
bool ClientInternal::isConnected() const { return m_client && m_client->isConnected(); }
DlResult ClientInternal::getConnectStatus() const { return m_client ? m_client->getConnectStatus() : DlResult(DL_INVALID_HANDLE); }
void ClientInternal::setAuthToken(const std::string& t) {
  // Without a client the token is dropped, and getAuthToken() then returns an empty string.
  if (m_client) m_client->setAuthToken(t);
}
std::string ClientInternal::getAuthToken() const { return m_client ? m_client->getAuthToken() : std::string(); }
DlResult ClientInternal::createSubscriptionSync(const Variant& p, const NotifyCallback& cb, const std::string& t) {
  return m_client ? m_client->createSubscriptionSync(p, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::subscribeSync(const std::string& id, const std::string& a) {
  return m_client ? m_client->subscribeSync(id, a) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::subscribeSync(const std::string& id, const std::set<std::string>& a) {
  return m_client ? m_client->subscribeSync(id, a) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::unsubscribeSync(const std::string& id, const std::string& a) {
  return m_client ? m_client->unsubscribeSync(id, a) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::unsubscribeSync(const std::string& id, const std::set<std::string>& a) {
  return m_client ? m_client->unsubscribeSync(id, a) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::unsubscribeSync(const std::string& id) { return m_client ? m_client->unsubscribeSync(id) : DlResult(DL_INVALID_HANDLE); }
DlResult ClientInternal::createSubscriptionAsync(const Variant& p, const NotifyCallback& n, const ResponseCallback& cb,
                                                 const std::string& t) {
  return m_client ? m_client->createSubscriptionAsync(p, n, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::subscribeAsync(const std::string& id, const std::string& a, const ResponseCallback& cb) {
  return m_client ? m_client->subscribeAsync(id, a, cb) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::subscribeAsync(const std::string& id, const std::set<std::string>& a,
                                        const ResponseCallback& cb) {
  return m_client ? m_client->subscribeAsync(id, a, cb) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::unsubscribeAsync(const std::string& id, const std::string& a, const ResponseCallback& cb) {
  return m_client ? m_client->unsubscribeAsync(id, a, cb) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::unsubscribeAsync(const std::string& id, const std::set<std::string>& a,
                                          const ResponseCallback& cb) {
  return m_client ? m_client->unsubscribeAsync(id, a, cb) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::unsubscribeAsync(const std::string& id, const ResponseCallback& cb) {
  return m_client ? m_client->unsubscribeAsync(id, cb) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::readBulkSync(const std::vector<BulkRequest>& r, std::vector<BulkResponse>* o,
                                      const std::string& t) {
  return m_client ? m_client->readBulkSync(r, o, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::readBulkAsync(const std::vector<BulkRequest>& r, const BulkCallback& cb,
                                       const std::string& t) {
  return m_client ? m_client->readBulkAsync(r, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::writeBulkSync(const std::vector<BulkRequest>& r, std::vector<BulkResponse>* o,
                                       const std::string& t) {
  return m_client ? m_client->writeBulkSync(r, o, t) : DlResult(DL_INVALID_HANDLE);
}
// Bulk requests bypass the rings as well, so they are not ordered against queued single writes.
DlResult ClientInternal::writeBulkAsync(const std::vector<BulkRequest>& r, const BulkCallback& cb,
                                        const std::string& t) {
  return m_client ? m_client->writeBulkAsync(r, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::createBulkSync(const std::vector<BulkRequest>& r, std::vector<BulkResponse>* o,
                                        const std::string& t) {
  return m_client ? m_client->createBulkSync(r, o, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::createBulkAsync(const std::vector<BulkRequest>& r, const BulkCallback& cb,
                                         const std::string& t) {
  return m_client ? m_client->createBulkAsync(r, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::deleteBulkSync(const std::vector<BulkRequest>& r, std::vector<BulkResponse>* o,
                                        const std::string& t) {
  return m_client ? m_client->deleteBulkSync(r, o, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::deleteBulkAsync(const std::vector<BulkRequest>& r, const BulkCallback& cb,
                                         const std::string& t) {
  return m_client ? m_client->deleteBulkAsync(r, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::browseBulkSync(const std::vector<BulkRequest>& r, std::vector<BulkResponse>* o,
                                        const std::string& t) {
  return m_client ? m_client->browseBulkSync(r, o, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::browseBulkAsync(const std::vector<BulkRequest>& r, const BulkCallback& cb,
                                         const std::string& t) {
  return m_client ? m_client->browseBulkAsync(r, cb, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::metadataBulkSync(const std::vector<BulkRequest>& r, std::vector<BulkResponse>* o,
                                          const std::string& t) {
  return m_client ? m_client->metadataBulkSync(r, o, t) : DlResult(DL_INVALID_HANDLE);
}
DlResult ClientInternal::metadataBulkAsync(const std::vector<BulkRequest>& r, const BulkCallback& cb,
                                           const std::string& t) {
  return m_client ? m_client->metadataBulkAsync(r, cb, t) : DlResult(DL_INVALID_HANDLE);
}
// Without a client this points to a string literal, so the result is not null in that case.
const char* ClientInternal::getAuthToken2() { return m_client ? m_client->getAuthToken2() : ""; }
DlResult ClientInternal::readSync(const std::string& a, Variant* d, Variant* detail, const std::string& t) {
  return m_client ? m_client->readSync(a, d, detail, t) : DlResult(DL_INVALID_HANDLE);
}
// The overload with the detail callback calls the client directly whatever the background flag
// says; only the plain callback form is queued.
DlResult ClientInternal::readAsync(const std::string& a, const Variant& args, const ResponseDetailCallback& cb,
                                   const std::string& t) {
  return m_client ? m_client->readAsync(a, args, cb, t) : DlResult(DL_INVALID_HANDLE);
}

}  // namespace comm::datalayer
