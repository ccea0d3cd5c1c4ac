#include "local_exchange.h"

#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <limits>

namespace orvanet::tunnel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

LocalExchange::LocalExchange(openapi::Url server, const openapi::TlsSettings* tls)
    : server_(std::move(server)), ctx_(asio::ssl::context::tls_client) {
  if (server_.scheme == "https") {
    static const openapi::TlsSettings kSystem;
    std::string ignored;
    openapi::configureClientContext(ctx_.native_handle(), tls ? *tls : kSystem, ignored);
    tls_.emplace(ioc_, ctx_);
  } else {
    plain_.emplace(ioc_);
  }
  // Handed on in pieces. (An empty limit compares below every length here.)
  parser_.body_limit(std::numeric_limits<std::uint64_t>::max());
  parser_.header_limit(65536);
}

LocalExchange::~LocalExchange() = default;

beast::tcp_stream& LocalExchange::lowest() { return tls_ ? beast::get_lowest_layer(*tls_) : *plain_; }

template <class Start>
error_code LocalExchange::run(Start start, std::optional<Clock::time_point> deadline) {
  if (cancelled_.load()) return asio::error::operation_aborted;
  if (deadline) {
    lowest().expires_at(*deadline);
  } else {
    lowest().expires_never();
  }
  error_code result = asio::error::would_block;
  start([&result](error_code e) { result = e; });
  ioc_.restart();
  ioc_.run();
  if (result == asio::error::would_block) result = asio::error::operation_aborted;
  return result;
}

void LocalExchange::cancel() {
  cancelled_.store(true);
  std::weak_ptr<LocalExchange> weak = weak_from_this();
  asio::post(ioc_, [weak] {
    if (auto self = weak.lock()) {
      error_code ignored;
      self->lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
      self->lowest().close();
    }
  });
}

bool LocalExchange::begin(Request& request, std::chrono::milliseconds connectTimeout, Clock::time_point headDeadline,
                          std::string& error) {
  const std::string host = server_.hostname();
  const std::string port = std::to_string(server_.port());
  tcp::resolver resolver(ioc_);
  tcp::resolver::results_type endpoints;
  const auto connectDeadline = Clock::now() + connectTimeout;
  error_code ec = run(
      [&](auto done) {
        resolver.async_resolve(host, port, [&endpoints, done](error_code e, tcp::resolver::results_type r) {
          endpoints = r;
          done(e);
        });
      },
      connectDeadline);
  if (!ec) ec = run([&](auto done) { lowest().async_connect(endpoints, [done](error_code e, auto) { done(e); }); }, connectDeadline);
  if (ec) {
    error = "dial tcp " + host + ":" + port + ": " + ec.message();
    return false;
  }
  if (tls_) {
    SSL* ssl = tls_->native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    unsigned char addr[16];
    if (::inet_pton(AF_INET, host.c_str(), addr) == 1 || ::inet_pton(AF_INET6, host.c_str(), addr) == 1) {
      X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, host.c_str());
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    ec = run([&](auto done) { tls_->async_handshake(asio::ssl::stream_base::client, done); }, connectDeadline);
    if (ec) {
      const long verify = SSL_get_verify_result(ssl);
      error = "tls: " + (verify != X509_V_OK ? std::string(X509_verify_cert_error_string(verify)) : ec.message());
      return false;
    }
  }
  if (request.method() == http::verb::head) parser_.skip(true);
  auto write = [&](auto& stream) {
    return run([&](auto done) { http::async_write(stream, request, [done](error_code e, size_t) { done(e); }); },
               headDeadline);
  };
  ec = tls_ ? write(*tls_) : write(*plain_);
  auto readHead = [&](auto& stream) {
    return run([&](auto done) { http::async_read_header(stream, buffer_, parser_, [done](error_code e, size_t) { done(e); }); },
               headDeadline);
  };
  if (!ec) ec = tls_ ? readHead(*tls_) : readHead(*plain_);
  if (ec) {
    error = ec == beast::error::timeout ? "timeout awaiting response headers" : ec.message();
    return false;
  }
  return true;
}

bool LocalExchange::readBody(std::string& piece, bool& done, std::optional<Clock::time_point> deadline,
                             std::string& error) {
  piece.clear();
  done = parser_.is_done();
  if (done) return true;
  char buf[65536];
  auto& body = parser_.get().body();
  body.data = buf;
  body.size = sizeof buf;
  auto read = [&](auto& stream) {
    return run([&](auto finish) { http::async_read_some(stream, buffer_, parser_, [finish](error_code e, size_t) { finish(e); }); },
               deadline);
  };
  error_code ec = tls_ ? read(*tls_) : read(*plain_);
  if (ec == http::error::need_buffer) ec = {};
  // A close-delimited body ends with the connection.
  if (ec == http::error::end_of_stream || ec == asio::ssl::error::stream_truncated) {
    if (parser_.is_done()) ec = {};
  }
  if (ec) {
    error = ec == beast::error::timeout ? "timeout reading the answer body" : ec.message();
    return false;
  }
  piece.assign(buf, sizeof buf - body.size);
  done = parser_.is_done();
  return true;
}

std::string responseHead(const LocalExchange::Parser::value_type& response) {
  const unsigned version = response.version();
  std::string head = "HTTP/" + std::to_string(version / 10) + "." + std::to_string(version % 10) + " " +
                     std::to_string(response.result_int()) + " " + std::string(response.reason()) + "\r\n";
  for (const auto& field : response.base()) {
    head += std::string(field.name_string()) + ": " + std::string(field.value()) + "\r\n";
  }
  return head + "\r\n";
}

}  // namespace orvanet::tunnel
