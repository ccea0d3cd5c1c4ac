#pragma once

// The stand-ins' HTTP(S) server: connections are accepted, (for TLS)
// shaken hands with and their request read, line, headers and body, by one
// gate thread that waits on all of them at once, so a peer that opens
// connections and says nothing, or sends its request slowly, holds no
// thread. Reading ends at an idle time-out and at a deadline for the whole
// request; a request beyond the header or body bound is answered 431 or
// 413 at once. Only a request read whole goes to a worker, which answers it
// through httplib's request handling from what was read; then the
// connection is closed, so no idle one holds a worker.
//
// Limits: a peer (a source address) may keep so many connections waiting
// for their handshake; a new one beyond that closes the peer's oldest
// waiting one, the silent ones first, so a peer that keeps reopening silent
// connections cannot crowd out a request that is being made. The same holds
// for all peers together, and a bounded number of workers and of
// handshaken connections waiting for one.

#include <openssl/ssl.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace platform::idm {

// What the server lets peers hold (see gated_server.h): a peer that opens
// connections and says nothing holds no thread, and its waiting
// connections are bounded, the oldest silent one going first.
// A request is read whole, body included, by the gate before a worker
// takes it, so a peer that sends slowly holds no worker either.
struct GateLimits {
  int handshakeMs = 2000;       // from accept to the end of the handshake
  int idleMs = 5000;            // longest pause while a request is read or its answer written
  int requestMs = 10000;        // longest time to read a whole request, line, headers and body
  size_t waitingPerPeer = 128;  // connections of one peer before their request is read
  size_t waitingTotal = 512;    // of all peers
  size_t workers = 64;          // requests served at once
  size_t queued = 256;          // read requests waiting for a worker
  size_t headerBytes = 64 << 10;  // request line and headers; beyond: 431
  size_t bodyBytes = 1 << 20;     // body, chunks decoded; beyond: 413
  // Bytes of the requests the gate is still reading, all peers together:
  // beyond, the one that holds the most is closed; and of the read ones
  // waiting for a worker: beyond, a further one is answered 503.
  size_t bufferedBytes = 64 << 20;
};


// Where a request read so far ends: after its headers and a body of
// Content-Length bytes, or of chunks up to the last one and its trailer.
// What it cannot tell (a bad length) it takes for the end, for httplib to
// answer.
class RequestFrame {
 public:
  enum class State { More, Complete, HeaderTooLarge, BodyTooLarge };
  RequestFrame(size_t headerBytes, size_t bodyBytes) : m_headerBytes(headerBytes), m_bodyBytes(bodyBytes) {}
  // `bytes` is all of the request read so far, the bytes since the last
  // call added at its end. An "Expect: 100-continue" header is taken out
  // of it: the caller says "100 Continue" itself when continueDue().
  State scan(std::string& bytes);
  bool continueDue();

 private:
  enum class Phase { Size, Data, Trailer };
  bool headersDone(std::string& bytes, size_t end, size_t length);
  State chunks(const std::string& bytes);

  size_t m_headerBytes;
  size_t m_bodyBytes;
  size_t m_searchFrom = 0;
  size_t m_bodyStart = std::string::npos;
  bool m_chunked = false;
  bool m_unclear = false;  // httplib's to answer
  bool m_expect = false;
  size_t m_length = 0;
  Phase m_phase = Phase::Size;
  size_t m_at = 0;         // chunked: how far the body was scanned
  size_t m_remaining = 0;  // of the current chunk, its line end included
  size_t m_decoded = 0;
};

class GatedServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  struct Tls {
    std::string certFile;
    std::string keyFile;
    std::string clientCaFile;  // mutual TLS when not empty
  };

  // Installs the routes of the server that answers the requests read.
  using Routes = std::function<void(httplib::Server&)>;

  // `tls` null: plain HTTP. One handler answers every request.
  GatedServer(const Tls* tls, GateLimits limits, Handler handler);
  GatedServer(const Tls* tls, GateLimits limits, const Routes& routes);
  ~GatedServer();
  GatedServer(const GatedServer&) = delete;
  GatedServer& operator=(const GatedServer&) = delete;

  // Binds `port` of 127.0.0.1 (0: a free one) and starts the gate; the
  // port, or 0.
  int start(int port = 0);
  void stop();

 private:
  class Http;
  struct Waiting {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string peer;
    long long deadlineMs = 0;
    long long requestDeadlineMs = 0;  // set by the request's first bytes
    bool spoken = false;
    bool closing = false;  // answered at once, waiting for the peer to go
    bool handshaken = false;  // TLS done (always in plain HTTP): the request is read
    bool dropped = false;     // closed at the next round
    short events = 0;
    std::string request;  // read so far
    std::unique_ptr<RequestFrame> frame;
  };
  struct Ready {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string request;
  };
  enum class Read { More, Complete, Gone, HeaderTooLarge, BodyTooLarge };

  void gate();
  void acceptAll(std::list<Waiting>& waiting);
  // Closes the oldest of `waiting` whose peer is `peer` (any peer when
  // empty), a silent one first; false when there is none.
  bool dropOldest(std::list<Waiting>& waiting, const std::string& peer);
  void release(std::list<Waiting>& waiting, std::list<Waiting>::iterator it);
  // Reads what the peer has sent of its request.
  Read readRequest(Waiting& connection);
  // Over the bound of bytes being read: the largest such request goes.
  void keepBufferedBound(std::list<Waiting>& waiting);
  // Sends a whole answer as far as the socket takes it without waiting,
  // then waits for the peer to go.
  static void answerAndClose(Waiting& connection, const std::string& answer);
  // To a worker; false when none can take it soon, after a 503 answer.
  bool handOver(Waiting& connection);
  void work();
  void serve(Ready& connection);
  static void closeConnection(int fd, SSL* ssl);

  GateLimits m_limits;
  bool m_tls = false;
  SSL_CTX* m_ctx = nullptr;
  std::unique_ptr<Http> m_http;
  int m_listen = -1;
  long long m_acceptPausedUntilMs = 0;  // the gate thread's own
  size_t m_buffered = 0;                // the gate thread's own: bytes of requests being read
  int m_wake[2] = {-1, -1};
  std::thread m_gate;

  std::mutex m_lock;
  std::condition_variable m_work;
  std::deque<Ready> m_ready;
  size_t m_queuedBytes = 0;  // of the requests in m_ready
  std::vector<std::thread> m_workers;
  size_t m_idle = 0;
  std::set<int> m_serving;
  bool m_stopping = false;
};

}  // namespace platform::idm
