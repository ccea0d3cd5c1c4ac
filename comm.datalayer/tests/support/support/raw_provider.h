#pragma once

// One provider played by hand on a broker's backend: it registers its
// addresses (and publishes its scopes), then a thread of its own answers
// the broker's pings and hands every other request to the test's handler.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "support/raw_dealer.h"
#include "zmq_message.h"

namespace comm::datalayer::test {

class RawProvider {
 public:
  // Fills the answer (status and data per entry); false leaves the request
  // unanswered.
  using Handler = std::function<bool(ZmqMessage& request, RawProvider& self)>;

  RawProvider(void* context, const std::string& backend, Handler handler);
  ~RawProvider();
  RawProvider(const RawProvider&) = delete;
  RawProvider& operator=(const RawProvider&) = delete;

  // Registers the addresses, publishes scopes (a Scopes table; null: none)
  // and starts serving; false when a registration was refused or not
  // answered in time.
  bool start(const std::vector<std::string>& addresses, const Variant* scopes = nullptr);
  void stop();
  // From the serving thread only (inside the handler).
  void send(ZmqMessage& message);
  // Requests handed to the handler, pings not counted.
  int requests() const { return m_requests.load(); }
  // The broker's answer to the published scopes; DL_FAILED when none came.
  DlResult scopeStatus() const { return DlResult(m_scopeStatus.load()); }

 private:
  // The answer to the request with the id; pings in between are answered.
  bool awaitAnswer(uint32_t id, DlResult& status);
  void serve();

  void* m_context;
  std::string m_backend;
  Handler m_handler;
  std::unique_ptr<RawDealer> m_peer;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::atomic<uint32_t> m_scopeStatus{static_cast<uint32_t>(DL_FAILED)};
};

}  // namespace comm::datalayer::test
