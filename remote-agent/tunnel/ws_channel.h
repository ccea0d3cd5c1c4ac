#pragma once

// A client web socket (ws:// or wss://) whose operations run on its own
// I/O thread, so that one reader, one message writer and the control frames
// may be used from different threads at once. Every call blocks until its
// operation ends or its deadline passes; at the deadline the network
// connection is closed, which ends every operation of the socket.

#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvanet/openapi/client_core.h"
#include "orvanet/openapi/http_client.h"

namespace orvanet::tunnel {

struct DialOptions {
  openapi::Url url;                   // ws:// or wss://, path and query as the request target
  openapi::Headers headers;           // extra request headers of the upgrade
  const openapi::TlsSettings* tls = nullptr;  // for wss://; the system's anchors when none
  std::optional<openapi::Url> proxy;  // HTTP proxy reached with CONNECT
  size_t readLimit = 104857600;
  std::chrono::milliseconds timeout{30000};
};

struct DialFailure {
  int status = 0;       // the answer's status, 0 without an answer
  std::string reason;   // its reason phrase
  std::string body;
};

class WsChannel {
 public:
  virtual ~WsChannel() = default;

  // Opens the socket; on failure `error` holds the text and `failure` the
  // answer of the server or proxy, when there was one.
  static std::unique_ptr<WsChannel> dial(const DialOptions& options, std::string& error, DialFailure& failure);
  // Two steps, so that another thread may end a dial with closeSocket.
  static std::unique_ptr<WsChannel> create(const std::string& scheme);
  virtual bool open(const DialOptions& options, std::string& error, DialFailure& failure) = 0;

  // Waits for the first part of the next message, without deadline; false
  // with the error text on failure. `text` tells a text message.
  virtual bool readStart(std::string& data, bool& text, bool& done, std::string& error) = 0;
  // The rest of a message begun by readStart, appended to `data`.
  virtual bool readRest(std::string& data, std::chrono::milliseconds deadline, std::string& error) = 0;
  // One whole message (readStart then readRest).
  bool readMessage(std::string& data, bool& text, std::chrono::milliseconds deadline, std::string& error) {
    bool done = false;
    if (!readStart(data, text, done, error)) return false;
    return done || readRest(data, deadline, error);
  }

  // A message in pieces: begin, then pieces, the last with `fin`. One
  // writer at a time (the caller's lock).
  virtual bool writePiece(const char* data, size_t length, bool binary, bool fin, std::chrono::milliseconds deadline,
                          std::string& error) = 0;
  virtual bool ping(std::chrono::milliseconds deadline) = 0;
  // A ping (9) or pong (10) frame with the given payload.
  virtual bool control(uint8_t type, const std::string& payload, std::chrono::milliseconds deadline) = 0;
  // A close frame with empty payload.
  virtual bool closeFrame(std::chrono::milliseconds deadline) = 0;
  // Closes the network connection; every running operation ends.
  virtual void closeSocket() = 0;
  // The same, waiting for the close on the I/O thread: false with the error
  // text when closing the connection failed. A socket that never opened or
  // was closed before is no failure.
  virtual bool closeNetwork(std::string& error) = 0;
  // Runs on the I/O thread when a pong arrives (during a read).
  virtual void onPong(std::function<void()> handler) = 0;
};

// The CONNECT request of the proxy dialler, with its Basic credentials when
// the proxy URL holds user information.
std::string connectRequest(const std::string& target, const openapi::Url& proxy);

// "user:***@host" style text of a proxy URL: the password never shows.
std::string maskedProxy(const openapi::Url& proxy);

}  // namespace orvanet::tunnel
