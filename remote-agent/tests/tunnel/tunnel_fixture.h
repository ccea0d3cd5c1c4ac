#pragma once

// A tunnel client between the portal's tunnel stand-in and the local web
// server stand-in, with short waits, and the log lines it wrote.

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../test_support.h"
#include "../../tunnel/logger_seam.h"
#include "../../tunnel/tunnel_seam.h"
#include "orvanet/tunnel/tunnel.h"
#include "platform/devservices/cert_maker.h"
#include "platform/devservices/tunnel_standins.h"

namespace orvanet_test {

using namespace std::chrono_literals;

// Captures the root logger's lines for the life of the object.
class LogCapture {
 public:
  LogCapture() {
    orvanet::tunnel::seam::setRootSink([this](const std::string& line) {
      std::function<void()> held;
      {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
        if (!holdText_.empty() && line.find(holdText_) != std::string::npos) {
          held.swap(hold_);
          holdText_.clear();
        }
      }
      // Runs on the logging thread, which waits there: every other line
      // of the process waits with it.
      if (held) held();
    });
  }
  // Once, when a line holds `text`, `hold` runs before the line's writer goes on.
  void holdAt(const std::string& text, std::function<void()> hold) {
    std::lock_guard<std::mutex> guard(lock_);
    holdText_ = text;
    hold_ = std::move(hold);
  }
  ~LogCapture() { orvanet::tunnel::seam::setRootSink(nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  bool contains(const std::string& text) const {
    for (const auto& line : lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = 3000ms) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (contains(text)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return contains(text);
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  std::string holdText_;
  std::function<void()> hold_;
};

struct Answer {
  int status = 0;
  std::string reason;
  std::string contentType;
  std::string location;
  std::string contentLength;
  std::string body;
};

// The response message after its id, parsed.
inline bool parseAnswer(const std::string& message, Answer& out) {
  namespace http = boost::beast::http;
  http::response_parser<http::string_body> parser;
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(message.data() + 2, message.size() - 2), ec);
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  if (ec) return false;
  const auto& res = parser.get();
  out.status = static_cast<int>(res.result_int());
  out.reason = std::string(res.reason());
  out.contentType = std::string(res[http::field::content_type]);
  out.location = std::string(res[http::field::location]);
  out.contentLength = std::string(res[http::field::content_length]);
  out.body = res.body();
  return true;
}

inline int16_t idOf(const std::string& message) {
  return static_cast<int16_t>((static_cast<uint8_t>(message[0]) << 8) | static_cast<uint8_t>(message[1]));
}

class TunnelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ca = std::make_unique<platform::devservices::TestCa>(dir.path());
    ASSERT_TRUE(ca->ok());
    portal = std::make_unique<platform::devservices::TunnelPortal>(*ca);
    ASSERT_TRUE(portal->start());
    local = std::make_unique<platform::devservices::LocalWebServer>(*ca);
    ASSERT_TRUE(local->start());
    ASSERT_TRUE(ca->issueClient("device", "urn:device-7", device));
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    ASSERT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles(device.certFile, device.keyFile, ca->caFile(), *tls, error))
        << error;
    portalTls = tls;
    auto localTls = std::make_shared<orvanet::openapi::TlsSettings>();
    ASSERT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles("", "", ca->caFile(), *localTls, error));
    trustLocal = localTls;
    configure(client);
  }
  void TearDown() override {
    client.Stop();
    if (HasFailure()) {
      for (const auto& line : logs.lines()) std::printf("log: %s\n", line.c_str());
    }
    local->stop();
    portal->stop();
  }

  void configure(orvanet::tunnel::WSTunnelClient& c) {
    c.Header = "com.velor.deviceportal.deviceId";
    c.Token = "device-7";
    c.Tunnel = portal->url();
    c.Server = local->origin();
    c.TLSClientConfig = portalTls;
    c.LocalTls = trustLocal;
    c.Timeout = 5s;
    c.Log = orvanet::tunnel::Root();
    orvanet::tunnel::seam::Access::waits(c).reconnect = 100ms;
    orvanet::tunnel::seam::Access::waits(c).stopClose = 10ms;
    orvanet::tunnel::seam::Access::waits(c).timeoutClose = 20ms;
    orvanet::tunnel::seam::Access::waits(c).dial = 3s;
    orvanet::tunnel::seam::Access::waits(c).localConnect = 2s;
    orvanet::tunnel::seam::Access::waits(c).bodyBound = 2s;
  }

  void startConnected() {
    ASSERT_FALSE(client.Start());
    ASSERT_TRUE(portal->waitConnections(1, 5s));
  }

  // A GET through the tunnel; false when no answer came.
  bool get(int16_t id, const std::string& target, Answer& answer, const std::string& extraHeaders = "") {
    if (!portal->sendRequest(id, "GET " + target + " HTTP/1.1\r\nHost: portal.example\r\n" + extraHeaders + "\r\n")) {
      return false;
    }
    std::string message;
    return portal->receiveFor(id, message, 5s) && parseAnswer(message, answer);
  }

  LogCapture logs;
  TempDir dir;
  std::unique_ptr<platform::devservices::TestCa> ca;
  std::unique_ptr<platform::devservices::TunnelPortal> portal;
  std::unique_ptr<platform::devservices::LocalWebServer> local;
  platform::devservices::IssuedCertificate device;
  std::shared_ptr<const orvanet::openapi::TlsSettings> portalTls;
  std::shared_ptr<const orvanet::openapi::TlsSettings> trustLocal;
  orvanet::tunnel::WSTunnelClient client;
};

}  // namespace orvanet_test
