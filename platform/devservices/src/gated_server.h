#pragma once

// The stand-ins' HTTP(S) server: connections are accepted and (for TLS)
// shaken hands with by one gate thread that waits on all of them at once,
// so a peer that opens connections and says nothing holds no thread. Only a
// connection that has finished its handshake (or, in plain HTTP, sent its
// first bytes, and for TLS its first bytes after the handshake) goes to a
// worker, which reads one request with an idle time-out and a deadline for
// the whole request and answers it through httplib's request handling;
// then the connection is closed, so no idle one holds a worker.
//
// Limits: a peer (a source address) may keep so many connections waiting
// for their handshake; a new one beyond that closes the peer's oldest
// waiting one, the silent ones first, so a peer that keeps reopening silent
// connections cannot crowd out a request that is being made. The same holds
// for all peers together, and a bounded number of workers and of
// handshaken connections waiting for one.

#include <openssl/ssl.h>

#include <list>
#include <set>

#include "platform/devservices/stand_in.h"

namespace platform::devservices {

class GatedServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  struct Tls {
    std::string certFile;
    std::string keyFile;
    std::string clientCaFile;  // mutual TLS when not empty
  };

  // `tls` null: plain HTTP.
  GatedServer(const Tls* tls, GateLimits limits, Handler handler);
  ~GatedServer();
  GatedServer(const GatedServer&) = delete;
  GatedServer& operator=(const GatedServer&) = delete;

  // Binds a free port of 127.0.0.1 and starts the gate; the port, or 0.
  int start();
  void stop();

 private:
  class Http;
  struct Waiting {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string peer;
    long long deadlineMs = 0;
    bool spoken = false;
    bool closing = false;  // answered 503, waiting for the peer to go
    bool handshaken = false;  // TLS done, waiting for the request's first bytes
    short events = 0;
  };
  struct Ready {
    int fd = -1;
    SSL* ssl = nullptr;
  };

  void gate();
  void acceptAll(std::list<Waiting>& waiting);
  // Closes the oldest of `waiting` whose peer is `peer` (any peer when
  // empty), a silent one first; false when there is none.
  static bool dropOldest(std::list<Waiting>& waiting, const std::string& peer);
  // To a worker; false when none can take it soon, after a 503 answer.
  bool handOver(Waiting& connection);
  void work();
  void serve(Ready connection);
  static void closeConnection(int fd, SSL* ssl);

  GateLimits m_limits;
  bool m_tls = false;
  SSL_CTX* m_ctx = nullptr;
  std::unique_ptr<Http> m_http;
  int m_listen = -1;
  long long m_acceptPausedUntilMs = 0;  // the gate thread's own
  int m_wake[2] = {-1, -1};
  std::thread m_gate;

  std::mutex m_lock;
  std::condition_variable m_work;
  std::deque<Ready> m_ready;
  std::vector<std::thread> m_workers;
  size_t m_idle = 0;
  std::set<int> m_serving;
  bool m_stopping = false;
};

}  // namespace platform::devservices
