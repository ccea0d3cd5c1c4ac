#pragma once

// The web-socket tunnel client: one outgoing web socket to the device
// portal's tunnel server through which the portal reaches the controller's
// own web server. The portal sends HTTP requests tagged with a 16-bit id;
// the client replays them against the local server and writes the answers
// back under the same id. Event streams and web sockets of the local server
// stay open as carried connections.

#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "orvanet/errors/error.h"
#include "orvanet/openapi/client_core.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/tunnel/logger.h"

namespace orvanet::tunnel {

// The waits of the client; the defaults are the production values.
struct Waits {
  std::chrono::milliseconds reconnect{10000};     // attempts begin at least this far apart
  std::chrono::milliseconds stopClose{2000};      // close frame sent, then the socket is closed
  std::chrono::milliseconds timeoutClose{5000};   // watchdog: close frame, then the socket is closed
  std::chrono::milliseconds readRest{300000};     // rest of a message once it began
  std::chrono::milliseconds writeDeadline{60000}; // one data message
  std::chrono::milliseconds dial{30000};          // TCP, proxy, TLS and web-socket handshakes
  std::chrono::milliseconds localConnect{10000};  // connection to the local server
  std::chrono::milliseconds bodyBound{60000};     // an ordinary answer body is cut off after this
};

// Bounds on what the local server may make the client hold. An event
// longer than one tunnel message could never be carried, so the event-stream
// bounds are the message's: only a stream without end meets them.
struct Limits {
  size_t messageBytes = 104857600;       // one tunnel message (100 MiB)
  size_t eventLineBytes = 104857600;     // one event-stream line
  size_t pendingEventBytes = 104857600;  // one pending event
};

namespace seam {
struct Access;
}

inline constexpr uint8_t kTypeData = 0x00;
inline constexpr uint8_t kTypeClose = 0x08;

std::chrono::milliseconds CalcWsTimeout(int seconds);

// A made-up plain-text answer: `code` with its standard reason phrase, the
// request's protocol version.
boost::beast::http::response<boost::beast::http::string_body> concoctResponse(
    const boost::beast::http::request<boost::beast::http::string_body>& request, const std::string& message, int code);

class WSConnection;

class WSTunnelClient {
 public:
  WSTunnelClient();
  ~WSTunnelClient();
  WSTunnelClient(const WSTunnelClient&) = delete;
  WSTunnelClient& operator=(const WSTunnelClient&) = delete;

  std::string Header;
  std::string Token;
  std::string Tunnel;
  std::shared_ptr<const openapi::TlsSettings> TLSClientConfig;
  std::string Server;
  // Trust for an HTTPS local server; the system's anchors when none.
  std::shared_ptr<const openapi::TlsSettings> LocalTls;
  std::chrono::milliseconds Timeout{30000};
  std::optional<openapi::Url> Proxy;
  Logger Log;
  Limits limits;

  // Validates the settings, starts the connection loop and returns at once.
  errors::Error Start();
  // Ends the connection loop, the carried connections and every thread of
  // the client; a second stop of one start is logged and does nothing.
  void Stop();
  bool Connected() const { return connected_.load(); }
  // Started and not stopped since.
  bool Running();

  struct Shared;  // state shared with the connections' threads

 private:
  friend struct seam::Access;
  // Points where the agent's own tests hold a client thread to force an
  // interleaving; empty in production.
  struct Hooks {
    std::function<void()> dialed;    // the tunnel socket is open and not yet taken up
    std::function<void()> stopping;  // Stop has fired the stop signal and closed a dial
  };

  void run(std::shared_ptr<Shared> shared);

  Waits waits_;  // the production values; the agent's own tests shorten them

  std::mutex lifecycle_;  // Start and Stop
  std::atomic<bool> connected_{false};
  std::shared_ptr<Shared> shared_;
  bool startedOnce_ = false;  // under lifecycle_
  std::thread loop_;
  Hooks hooks_;
};

}  // namespace orvanet::tunnel
