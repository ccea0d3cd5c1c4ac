#pragma once

// The web-socket channel over Beast, plain or with TLS. Each of the two
// kinds is instantiated in a translation unit of its own: together they
// were by far the slowest file of the build, and now build in parallel.

#include "ws_channel.h"

#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <arpa/inet.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace orvanet::tunnel::wsdetail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

inline bool isIpAddress(const std::string& host) {
  unsigned char buf[16];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

template <bool Tls>
class Channel final : public WsChannel {
  using Next = std::conditional_t<Tls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;
  using Ws = websocket::stream<Next>;

 public:
  Channel() : ctx_(asio::ssl::context::tls_client) {}

  ~Channel() override {
    closeSocket();
    work_.reset();
    if (thread_.joinable()) thread_.join();
  }

  bool open(const DialOptions& options, std::string& error, DialFailure& failure) override {
    if constexpr (Tls) {
      // The context is complete before the TLS object is made from it.
      std::string tlsError;
      static const openapi::TlsSettings kSystem;
      if (!openapi::configureClientContext(ctx_.native_handle(), options.tls ? *options.tls : kSystem, tlsError)) {
        error = "tls: " + tlsError;
        return false;
      }
      ws_.emplace(ioc_, ctx_);
    } else {
      ws_.emplace(ioc_);
    }
    thread_ = std::thread([this] { ioc_.run(); });
    const auto end = Clock::now() + options.timeout;
    auto left = [&] {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      return std::max(ms, std::chrono::milliseconds(1));
    };
    const openapi::Url& url = options.url;
    const std::string host = url.hostname();
    const std::string port = std::to_string(url.port());
    const bool viaProxy = options.proxy.has_value();
    const std::string dialHost = viaProxy ? options.proxy->hostname() : host;
    const std::string dialPort = viaProxy ? std::to_string(options.proxy->port()) : port;

    // Connect, directly or to the proxy.
    tcp::resolver resolver(ioc_);
    tcp::resolver::results_type endpoints;
    error_code ec = await(
        [&](auto done) {
          resolver.async_resolve(dialHost, dialPort, [&, done](error_code e, tcp::resolver::results_type r) {
            endpoints = r;
            done(e);
          });
        },
        left(), true);
    if (!ec) {
      ec = await([&](auto done) { beast::get_lowest_layer(*ws_).async_connect(endpoints, [done](error_code e, auto) { done(e); }); },
                 left(), true);
    }
    if (ec) {
      error = viaProxy ? "WS: error connecting to proxy " + dialHost + ":" + dialPort + ": " + ec.message()
                       : "dial tcp " + dialHost + ":" + dialPort + ": " + ec.message();
      return false;
    }
    ::setsockopt(beast::get_lowest_layer(*ws_).socket().native_handle(), IPPROTO_TCP, 1 /* TCP_NODELAY */,
                 &kOne, sizeof kOne);
    if (viaProxy && !proxyConnect(host + ":" + port, *options.proxy, left(), error, failure)) return false;

    if constexpr (Tls) {
      SSL* ssl = ws_->next_layer().native_handle();
      X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
      if (isIpAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
      } else {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
      }
      ec = await([&](auto done) { ws_->next_layer().async_handshake(asio::ssl::stream_base::client, done); }, left(),
                 true);
      if (ec) {
        const long verify = SSL_get_verify_result(ssl);
        error = "tls: " + (verify != X509_V_OK ? std::string(X509_verify_cert_error_string(verify)) : ec.message());
        return false;
      }
    }

    const openapi::Headers headers = options.headers;
    ws_->set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
      for (const auto& [name, value] : headers.fields()) req.set(name, value);
    }));
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = options.timeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_->set_option(timeouts);
    ws_->read_message_max(options.readLimit);
    ws_->auto_fragment(false);
    websocket::response_type response;
    const std::string target = url.requestUri().empty() ? "/" : url.requestUri();
    ec = await([&](auto done) { ws_->async_handshake(response, url.host.empty() ? host : url.host, target, done); },
               left(), true);
    if (ec) {
      if (ec == websocket::error::upgrade_declined) {
        failure.status = static_cast<int>(response.result_int());
        failure.reason = std::string(response.reason());
        failure.body = response.body();
        error = "websocket: bad handshake";
      } else {
        error = ec.message();
      }
      return false;
    }
    await([&](auto done) {
      ws_->control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::pong && pong_) pong_();
      });
      done(error_code());
    }, std::chrono::milliseconds(0), false);
    return true;
  }

  bool readStart(std::string& data, bool& text, bool& done, std::string& error) override {
    data.clear();
    return readPiece(data, &text, done, std::chrono::milliseconds(0), error);
  }

  bool readRest(std::string& data, std::chrono::milliseconds deadline, std::string& error) override {
    const auto end = Clock::now() + deadline;
    bool done = false;
    while (!done) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) left = std::chrono::milliseconds(1);
      if (!readPiece(data, nullptr, done, left, error)) return false;
    }
    return true;
  }

  bool writePiece(const char* data, size_t length, bool binary, bool fin, std::chrono::milliseconds deadline,
                  std::string& error) override {
    const error_code ec = await(
        [&](auto done) {
          if (!inMessage_) ws_->binary(binary);
          inMessage_ = !fin;
          ws_->async_write_some(fin, asio::buffer(data, length), [done](error_code e, size_t) { done(e); });
        },
        deadline, true);
    if (ec) error = ec.message();
    return !ec;
  }

  bool ping(std::chrono::milliseconds deadline) override {
    std::lock_guard<std::mutex> guard(control_);
    if (closing_) return false;
    return !await([&](auto done) { ws_->async_ping({}, done); }, deadline, true);
  }

  bool control(uint8_t type, const std::string& payload, std::chrono::milliseconds deadline) override {
    if ((type != 9 && type != 10) || payload.size() > websocket::ping_data().max_size()) return false;
    std::lock_guard<std::mutex> guard(control_);
    if (closing_) return false;
    const websocket::ping_data data(payload.data(), payload.size());
    return !await(
        [&](auto done) {
          if (type == 9) {
            ws_->async_ping(data, done);
          } else {
            ws_->async_pong(data, done);
          }
        },
        deadline, true);
  }

  bool closeFrame(std::chrono::milliseconds deadline) override {
    std::lock_guard<std::mutex> guard(control_);
    if (closing_) return false;
    closing_ = true;
    // A peer that never answers leaves the close pending; the caller closes
    // the socket itself when it gives up.
    return !await([&](auto done) { ws_->async_close(websocket::close_reason(), done); }, deadline, false);
  }

  void closeSocket() override {
    cancelled_.store(true);
    asio::post(ioc_, [this] {
      if (ws_) {
        error_code ignored;
        beast::get_lowest_layer(*ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*ws_).close();
      }
    });
  }

  bool closeNetwork(std::string& error) override {
    cancelled_.store(true);
    error_code failed;
    auto close = [this, &failed] {
      if (!ws_) return;
      auto& socket = beast::get_lowest_layer(*ws_).socket();
      if (!socket.is_open()) return;
      error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(failed);
    };
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) {
      close();
    } else {
      std::promise<void> ran;
      auto done = ran.get_future();
      asio::post(ioc_, [&] {
        close();
        ran.set_value();
      });
      done.wait();
    }
    if (failed) error = failed.message();
    return !failed;
  }

  void onPong(std::function<void()> handler) override {
    // Also after the socket was closed: clearing the handler must happen.
    std::promise<void> set;
    auto done = set.get_future();
    asio::post(ioc_, [&] {
      pong_ = std::move(handler);
      set.set_value();
    });
    done.wait();
  }

 private:
  static constexpr int kOne = 1;

  // Runs `start(done)` on the I/O thread and waits for `done`. At the
  // deadline (0: none) the socket is closed when `closeOnTimeout`, and the
  // wait goes on until the operation has ended; otherwise the time-out is
  // returned while the operation stays pending.
  template <class Start>
  error_code await(Start start, std::chrono::milliseconds deadline, bool closeOnTimeout) {
    auto promise = std::make_shared<std::promise<error_code>>();
    std::future<error_code> result = promise->get_future();
    asio::post(ioc_, [this, &start, promise] {
      if (cancelled_.load()) {
        promise->set_value(asio::error::operation_aborted);
        return;
      }
      start([promise](error_code e) { promise->set_value(e); });
    });
    if (deadline.count() > 0 && result.wait_for(deadline) == std::future_status::timeout) {
      if (!closeOnTimeout) {
        // The lambda above has run by the time its handler is pending; wait
        // for that, as `start` refers to the caller's frame.
        startedWait(promise);
        return asio::error::timed_out;
      }
      closeSocket();
      const error_code e = result.get();
      return e ? e : error_code(asio::error::timed_out);
    }
    return result.get();
  }

  // Makes sure the posted start has run before the caller's frame ends.
  void startedWait(const std::shared_ptr<std::promise<error_code>>&) {
    std::promise<void> ran;
    auto f = ran.get_future();
    asio::post(ioc_, [&ran] { ran.set_value(); });
    f.wait();
  }

  bool readPiece(std::string& data, bool* text, bool& done, std::chrono::milliseconds deadline, std::string& error) {
    bool gotText = false;
    const error_code ec = await(
        [&](auto finish) {
          ws_->async_read_some(buffer_, 65536, [this, &data, &gotText, &done, finish](error_code e, size_t) {
            if (!e) {
              const auto bytes = buffer_.data();
              data.append(static_cast<const char*>(bytes.data()), bytes.size());
              buffer_.consume(bytes.size());
              gotText = ws_->got_text();
              done = ws_->is_message_done();
            }
            finish(e);
          });
        },
        deadline, true);
    if (ec) {
      error = ec == websocket::error::closed ? "websocket: close received" : ec.message();
      return false;
    }
    if (text != nullptr) *text = gotText;
    return true;
  }

  bool proxyConnect(const std::string& target, const openapi::Url& proxy, std::chrono::milliseconds deadline,
                    std::string& error, DialFailure& failure) {
    auto& stream = beast::get_lowest_layer(*ws_);
    const std::string request = connectRequest(target, proxy);
    error_code ec = await([&](auto done) { asio::async_write(stream, asio::buffer(request), [done](error_code e, size_t) { done(e); }); },
                          deadline, true);
    std::string head;
    if (!ec) {
      ec = await(
          [&](auto done) {
            asio::async_read_until(stream, asio::dynamic_buffer(head, 4096), "\r\n\r\n",
                                   [done](error_code e, size_t) { done(e); });
          },
          deadline, true);
    }
    if (ec) {
      error = ec.message();
      return false;
    }
    // "HTTP/1.1 407 Proxy Authentication Required"
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t sp = line.find(' ');
    int code = 0;
    std::string reason;
    if (sp != std::string::npos) {
      code = std::atoi(line.c_str() + sp + 1);
      const size_t sp2 = line.find(' ', sp + 1);
      reason = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
    }
    if (code != 200) {
      failure.status = code;
      failure.reason = reason;
      error = reason;
      return false;
    }
    return true;
  }

  asio::io_context ioc_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{ioc_.get_executor()};
  asio::ssl::context ctx_;
  std::optional<Ws> ws_;
  beast::flat_buffer buffer_;       // I/O thread only
  bool inMessage_ = false;          // I/O thread only
  std::function<void()> pong_;      // I/O thread only
  std::atomic<bool> cancelled_{false};
  std::mutex control_;
  bool closing_ = false;            // under control_
  std::thread thread_;
};

}  // namespace orvanet::tunnel::wsdetail
