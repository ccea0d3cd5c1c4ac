#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <optional>
#include <mutex>
#include <thread>

#include "platform/devservices/cert_maker.h"
#include "platform/devservices/tunnel_standins.h"

namespace platform::devservices {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

struct Session : std::enable_shared_from_this<Session> {
  Session(tcp::socket socket, asio::ssl::context& ctx) : ws(std::move(socket), ctx) {}
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  bool open = false;    // io thread
  bool closed = false;  // io thread
  bool silenced = false;  // io thread
};

}  // namespace

struct TunnelPortal::Impl {
  explicit Impl(TestCa& ca) : ca(ca), ctx(asio::ssl::context::tls_server) {}

  TestCa& ca;
  asio::io_context ioc;
  asio::ssl::context ctx;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  int port = 0;

  mutable std::mutex lock;
  mutable std::condition_variable wake;
  std::deque<std::string> received;        // under lock
  int connections = 0;                     // under lock
  int refused = 0;                         // under lock
  int pings = 0;                           // under lock
  std::string deviceId;                    // under lock
  std::string commonName;                  // under lock
  bool newestClosed = false;               // under lock
  std::shared_ptr<Session> newest;         // io thread
  std::vector<std::shared_ptr<Session>> sessions;  // io thread

  template <class F>
  auto onIo(F f) {
    std::promise<decltype(f())> p;
    auto future = p.get_future();
    asio::post(ioc, [&] {
      if constexpr (std::is_void_v<decltype(f())>) {
        f();
        p.set_value();
      } else {
        p.set_value(f());
      }
    });
    return future.get();
  }

  void accept() {
    acceptor->async_accept([this](error_code ec, tcp::socket socket) {
      if (ec) return;
      auto s = std::make_shared<Session>(std::move(socket), ctx);
      sessions.push_back(s);
      s->ws.next_layer().async_handshake(asio::ssl::stream_base::server, [this, s](error_code e) {
        if (e) return;
        if (X509* peer = SSL_get1_peer_certificate(s->ws.next_layer().native_handle())) {
          char cn[256] = {0};
          X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof cn);
          X509_free(peer);
          std::lock_guard<std::mutex> guard(lock);
          commonName = cn;
        }
        http::async_read(s->ws.next_layer(), s->buffer, s->request, [this, s](error_code e2, size_t) {
          if (e2) return;
          upgrade(s);
        });
      });
      accept();
    });
  }

  void upgrade(const std::shared_ptr<Session>& s) {
    const auto id = s->request.find("com.velor.deviceportal.deviceId");
    if (s->request.target() != "/v1/openRemoteTunnel" || id == s->request.end() || id->value().empty() ||
        !websocket::is_upgrade(s->request)) {
      {
        std::lock_guard<std::mutex> guard(lock);
        ++refused;
      }
      auto res = std::make_shared<http::response<http::string_body>>(http::status::forbidden, 11);
      res->body() = "no device id";
      res->prepare_payload();
      http::async_write(s->ws.next_layer(), *res, [s, res](error_code, size_t) {
        error_code ignored;
        beast::get_lowest_layer(s->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
      return;
    }
    s->ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) {
        std::lock_guard<std::mutex> guard(lock);
        ++pings;
      }
    });
    s->ws.read_message_max(200u << 20);
    s->ws.async_accept(s->request, [this, s](error_code e) {
      if (e) return;
      s->open = true;
      newest = s;
      {
        std::lock_guard<std::mutex> guard(lock);
        ++connections;
        deviceId = std::string(s->request["com.velor.deviceportal.deviceId"]);
        newestClosed = false;
      }
      wake.notify_all();
      read(s);
    });
  }

  void read(const std::shared_ptr<Session>& s) {
    s->ws.async_read(s->buffer, [this, s](error_code e, size_t) {
      if (e) {
        if (!s->silenced) ended(s);
        return;
      }
      std::string message = beast::buffers_to_string(s->buffer.data());
      s->buffer.consume(s->buffer.size());
      {
        std::lock_guard<std::mutex> guard(lock);
        if (s->ws.got_binary()) received.push_back(std::move(message));
      }
      wake.notify_all();
      read(s);
    });
  }

  void ended(const std::shared_ptr<Session>& s) {
    if (s->closed) return;
    s->closed = true;
    if (s == newest) {
      std::lock_guard<std::mutex> guard(lock);
      newestClosed = true;
    }
    wake.notify_all();
  }
};

TunnelPortal::TunnelPortal(TestCa& ca) : impl_(std::make_unique<Impl>(ca)) {}
TunnelPortal::~TunnelPortal() { stop(); }

bool TunnelPortal::start() {
  IssuedCertificate cert;
  if (!impl_->ca.issueServer("tunnel-portal", cert)) return false;
  error_code ec;
  impl_->ctx.use_certificate_chain_file(cert.certFile, ec);
  if (!ec) impl_->ctx.use_private_key_file(cert.keyFile, asio::ssl::context::pem, ec);
  if (!ec) impl_->ctx.load_verify_file(impl_->ca.caFile(), ec);
  if (ec) return false;
  impl_->ctx.set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
  impl_->acceptor.emplace(impl_->ioc);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor->bind(endpoint, ec);
  if (!ec) impl_->acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return false;
  impl_->port = impl_->acceptor->local_endpoint().port();
  impl_->work.emplace(impl_->ioc.get_executor());
  impl_->accept();
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
  return true;
}

void TunnelPortal::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->onIo([this] {
    error_code ignored;
    impl_->acceptor->close(ignored);
    for (auto& s : impl_->sessions) {
      beast::get_lowest_layer(s->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(s->ws).close();
    }
  });
  impl_->work.reset();
  impl_->ioc.stop();
  impl_->thread.join();
  impl_->sessions.clear();
  impl_->newest.reset();
}

int TunnelPortal::port() const { return impl_->port; }
std::string TunnelPortal::url() const { return "wss://127.0.0.1:" + std::to_string(impl_->port); }

int TunnelPortal::connections() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->connections;
}

bool TunnelPortal::waitConnections(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(impl_->lock);
  return impl_->wake.wait_for(guard, timeout, [&] { return impl_->connections >= count; });
}

std::string TunnelPortal::lastDeviceId() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->deviceId;
}

std::string TunnelPortal::lastClientCommonName() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->commonName;
}

int TunnelPortal::refused() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->refused;
}

int TunnelPortal::pings() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->pings;
}

bool TunnelPortal::send(const std::string& data, bool binary) { return write(data, binary, true); }

bool TunnelPortal::sendFirstPiece(const std::string& data) { return write(data, true, false); }

// One message, or only its first frame when `whole` is false.
bool TunnelPortal::write(const std::string& data, bool binary, bool whole) {
  std::promise<bool> done;
  auto result = done.get_future();
  auto payload = std::make_shared<std::string>(data);
  asio::post(impl_->ioc, [&, payload] {
    auto s = impl_->newest;
    if (!s || s->closed) {
      done.set_value(false);
      return;
    }
    s->ws.binary(binary);
    auto finished = [&done, payload](error_code e, size_t) { done.set_value(!e); };
    if (whole)
      s->ws.async_write(asio::buffer(*payload), finished);
    else
      s->ws.async_write_some(false, asio::buffer(*payload), finished);
  });
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
  return result.get();
}

bool TunnelPortal::sendRequest(int16_t id, const std::string& wire) {
  const auto u = static_cast<uint16_t>(id);
  return send(std::string{static_cast<char>(u >> 8), static_cast<char>(u & 0xff)} + wire);
}

bool TunnelPortal::sendStream(int16_t id, uint8_t type, const std::string& payload) {
  const auto u = static_cast<uint16_t>(id);
  return send(std::string{static_cast<char>(u >> 8), static_cast<char>(u & 0xff), static_cast<char>(type)} + payload);
}

bool TunnelPortal::receive(std::string& message, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(impl_->lock);
  if (!impl_->wake.wait_for(guard, timeout, [&] { return !impl_->received.empty(); })) return false;
  message = std::move(impl_->received.front());
  impl_->received.pop_front();
  return true;
}

bool TunnelPortal::receiveFor(int16_t id, std::string& message, std::chrono::milliseconds timeout) {
  const auto u = static_cast<uint16_t>(id);
  const std::string prefix{static_cast<char>(u >> 8), static_cast<char>(u & 0xff)};
  std::unique_lock<std::mutex> guard(impl_->lock);
  auto find = [&] {
    for (auto it = impl_->received.begin(); it != impl_->received.end(); ++it) {
      if (it->compare(0, 2, prefix) == 0) return it;
    }
    return impl_->received.end();
  };
  if (!impl_->wake.wait_for(guard, timeout, [&] { return find() != impl_->received.end(); })) return false;
  const auto it = find();
  message = std::move(*it);
  impl_->received.erase(it);
  return true;
}

void TunnelPortal::silence() {
  impl_->onIo([this] {
    if (impl_->newest) {
      // The pending read ends without a new one: nothing reads the socket,
      // so pings get no pong, while the connection stays open.
      error_code ignored;
      impl_->newest->silenced = true;
      beast::get_lowest_layer(impl_->newest->ws).socket().cancel(ignored);
    }
  });
}

void TunnelPortal::drop() {
  impl_->onIo([this] {
    if (impl_->newest) {
      error_code ignored;
      beast::get_lowest_layer(impl_->newest->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(impl_->newest->ws).close();
    }
  });
}

bool TunnelPortal::waitClosed(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(impl_->lock);
  return impl_->wake.wait_for(guard, timeout, [&] { return impl_->newestClosed; });
}

}  // namespace platform::devservices
