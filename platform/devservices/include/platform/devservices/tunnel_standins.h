#pragma once

// Stand-ins around the agent's web-socket tunnel:
// - TunnelPortal: the device portal's tunnel server, "/v1/openRemoteTunnel"
//   over WSS with mutual TLS (client certificates of the test CA), the
//   device named by the header "com.velor.deviceportal.deviceId". Tests send
//   request and stream messages and receive what the agent writes; they can
//   silence the portal (no more reads, so no pongs), send a text message or
//   drop the socket.
// - LocalWebServer: the controller's own web server on HTTPS 127.0.0.1.
// - ConnectProxy: an HTTP CONNECT proxy on 127.0.0.1.
// All are thread-safe; every wait of a test has a bound.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::devservices {

class TestCa;

class TunnelPortal {
 public:
  explicit TunnelPortal(TestCa& ca);
  ~TunnelPortal();
  TunnelPortal(const TunnelPortal&) = delete;
  TunnelPortal& operator=(const TunnelPortal&) = delete;

  bool start();
  void stop();
  int port() const;
  // "wss://127.0.0.1:<port>"
  std::string url() const;

  // Tunnels opened so far (handshakes accepted).
  int connections() const;
  // Waits until at least `count` tunnels were opened.
  bool waitConnections(int count, std::chrono::milliseconds timeout) const;
  std::string lastDeviceId() const;
  std::string lastClientCommonName() const;
  // Upgrade requests refused (no device id, wrong path).
  int refused() const;

  // To the newest tunnel; false when it is gone.
  bool send(const std::string& data, bool binary = true);
  bool sendRequest(int16_t id, const std::string& wire);
  bool sendStream(int16_t id, uint8_t type, const std::string& payload);
  // The first frame of a binary message whose rest never follows.
  bool sendFirstPiece(const std::string& data);
  // The next binary message from the agent (id first).
  bool receive(std::string& message, std::chrono::milliseconds timeout);
  // Messages for `id` only; others stay queued.
  bool receiveFor(int16_t id, std::string& message, std::chrono::milliseconds timeout);
  // The newest tunnel stops reading: pings go unanswered.
  void silence();
  // Closes the newest tunnel's TCP connection.
  void drop();
  // Ping frames received by all tunnels.
  int pings() const;
  // True once the newest tunnel has ended (closed by either side).
  bool waitClosed(std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  bool write(const std::string& data, bool binary, bool whole);
  std::unique_ptr<Impl> impl_;
};

class LocalWebServer {
 public:
  // Routes: "/echo" (answers method, target, Host and body as text),
  // "/size/<n>" (n bytes), "/slow/<n>" (n bytes after 300 ms), "/chunked/<n>" (n bytes in chunks), "/redirect"
  // (302 to /echo), "/events", "/events-upper", "/events-charset" (event
  // streams with the lines a test pushes, media type in three spellings),
  // "/ws" (web-socket echo), "/endless" (a body that never ends),
  // "/silent" (never answers), "/badstatus" (an unparsable status line).
  explicit LocalWebServer(TestCa& ca);
  ~LocalWebServer();
  LocalWebServer(const LocalWebServer&) = delete;
  LocalWebServer& operator=(const LocalWebServer&) = delete;

  bool start();
  void stop();
  int port() const;
  std::string origin() const;  // "https://127.0.0.1:<port>"

  // Raw text for the open event streams (each gets every push).
  void pushEvents(const std::string& text);
  // Ends the open event streams.
  void endEvents();
  // Event streams open now, and web sockets whose peer closed.
  int openEventStreams() const;
  bool waitEventStreams(int count, std::chrono::milliseconds timeout) const;
  int closedEventStreams() const;
  int closedWebSockets() const;
  std::vector<std::string> targets() const;
  std::vector<std::string> hosts() const;
  // Requests (target) with header names, for checking what was removed.
  std::vector<std::vector<std::string>> headerNames() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 with nothing listening on it.
int refusedPort();

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  bool start();
  void stop();
  int port() const;
  // When set, a CONNECT without this Proxy-Authorization value gets 407.
  void requireAuthorization(const std::string& value);
  // Answer every CONNECT with this status line's code and reason.
  void refuseWith(int status, const std::string& reason);
  int connections() const;
  std::string lastAuthorization() const;
  std::string lastTarget() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::devservices
