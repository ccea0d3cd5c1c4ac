#pragma once

// Base of the device-service stand-ins: an HTTP(S) server on a free port of
// 127.0.0.1, or HTTP behind a UNIX socket in the test's folder. It records
// the latest requests it receives and can be told to answer the next requests with
// a given status, body and headers instead of its routes. Routes are matched
// on the raw request target, segment by segment, so that "%2F" inside a
// segment stays inside it.
//
// Thread-safe: the server's threads and the test's thread share the records
// and the scripted answers under one lock.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/idm/gated_server.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace platform::devservices {

class TestCa;
class UnixRelay;

using GateLimits = idm::GateLimits;
using idm::GatedServer;

struct RecordedRequest {
  std::string method;
  std::string target;  // raw request target: escaped path and query
  std::string path;    // raw path, without the query
  std::string query;   // raw query, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string clientCommonName;  // mutual TLS only

  // First value, empty when missing; names without regard to case.
  std::string header(const std::string& name) const;
  size_t headerCount(const std::string& name) const;
  std::vector<std::string> headerValues(const std::string& name) const;
};

struct Answer {
  int status = 200;
  std::string body;
  std::string contentType;  // no Content-Type header when empty
  std::vector<std::pair<std::string, std::string>> headers;
};

// A request as a route sees it: decoded path segments, decoded query.
struct Call {
  const httplib::Request& request;
  std::vector<std::string> params;              // the "{}" segments, decoded
  std::multimap<std::string, std::string> query;  // decoded
  std::string clientCommonName;
  std::string queryValue(const std::string& name) const;
  bool hasQuery(const std::string& name) const;
};

class StandIn {
 public:
  enum class Security { Http, Https, MutualTls };

  StandIn(Security security, TestCa* ca, std::string name);
  virtual ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Binds a free port on 127.0.0.1; false when the certificate or the
  // server cannot be made.
  bool start();
  // For the next start.
  void setGateLimits(const GateLimits& limits) { m_limits = limits; }
  // HTTP on a loop-back port reached through a UNIX socket at `path`.
  bool startUnix(const std::string& path);
  void stop();

  int port() const { return m_port; }
  // "https://127.0.0.1:<port>" (or http).
  std::string origin() const;

  // The next `count` requests get `answer` instead of their route.
  void answerNext(const Answer& answer, int count = 1);
  // Requests are accepted and never answered until the stand-in stops.
  void setSilent(bool silent);
  // When set, requests without this bearer token get 401 before their route.
  void setRequiredToken(const std::string& token);

  // The latest requests are kept for requests() (each as bounded as the
  // gate lets requests be), at most this many, older ones going first; 0
  // keeps none: a running service keeps no request once answered.
  static constexpr size_t kRecordBound = 1024;
  void setRecordBound(size_t bound);

  // This stand-in's port serves the routes of `others` too, as the
  // device's one local web server does: a request that one of them has a
  // route for goes to it. Set before the start; they outlive this one.
  void serveAlso(std::vector<StandIn*> others) { m_also = std::move(others); }

  std::vector<RecordedRequest> requests() const;
  RecordedRequest lastRequest() const;
  size_t requestCount() const;
  void clearRequests();

 protected:
  using Handler = std::function<void(const Call&, httplib::Response&)>;
  // `pattern` is a path whose segments "{}" match any one segment; a last
  // segment "{*}" matches the rest of the path (its segments decoded and
  // joined by "/").
  void route(const std::string& method, const std::string& pattern, Handler handler);
  static void json(httplib::Response& response, int status, const std::string& body,
                   const std::string& contentType = "application/json");
  static void problem(httplib::Response& response, int status, const std::string& title);
  mutable std::mutex m_lock;  // guards the derived stand-in's state too

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  bool startServer();
  void dispatch(const httplib::Request& request, httplib::Response& response);
  bool hasRoute(const std::string& method, const std::vector<std::string>& segments) const;

  Security m_security;
  TestCa* m_ca;
  std::string m_name;
  GateLimits m_limits;
  std::unique_ptr<GatedServer> m_server;
  std::unique_ptr<UnixRelay> m_relay;
  int m_port = 0;
  std::vector<Route> m_routes;
  std::vector<StandIn*> m_also;
  std::deque<Answer> m_scripted;
  std::deque<RecordedRequest> m_requests;
  size_t m_recordBound = kRecordBound;
  bool m_silent = false;
  std::string m_requiredToken;
  bool m_stopping = false;
  std::condition_variable m_wake;
};

// Forwards each connection on a UNIX socket to a TCP port on 127.0.0.1.
class UnixRelay {
 public:
  UnixRelay(std::string path, int port);
  ~UnixRelay();
  bool start();
  void stop();

 private:
  void run();
  std::string m_path;
  int m_port;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::mutex m_lock;
  std::vector<std::thread> m_pumps;
};

std::string percentDecode(const std::string& text, bool plusIsSpace);

}  // namespace platform::devservices
