#pragma once

// One HTTP/1.1 exchange with the local web server (http:// or https://),
// driven from the calling thread; another thread may end it with cancel().
// The answer body is handed out in pieces as it arrives.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "orvanet/openapi/client_core.h"
#include "orvanet/openapi/http_client.h"

namespace orvanet::tunnel {

class LocalExchange : public std::enable_shared_from_this<LocalExchange> {
 public:
  using Clock = std::chrono::steady_clock;
  using Request = boost::beast::http::request<boost::beast::http::string_body>;
  using Parser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

  LocalExchange(openapi::Url server, const openapi::TlsSettings* tls);
  ~LocalExchange();

  // Connects, sends `request` and reads the answer's head.
  bool begin(Request& request, std::chrono::milliseconds connectTimeout, Clock::time_point headDeadline,
             std::string& error);
  // The next piece of the body; `done` once it has ended. No deadline when
  // none is given.
  bool readBody(std::string& piece, bool& done, std::optional<Clock::time_point> deadline, std::string& error);
  const Parser::value_type& response() const { return parser_.get(); }
  bool chunked() const { return parser_.chunked(); }
  // Safe from any thread: ends the running or the next operation.
  void cancel();

 private:
  template <class Start>
  boost::beast::error_code run(Start start, std::optional<Clock::time_point> deadline);
  boost::beast::tcp_stream& lowest();

  openapi::Url server_;
  boost::asio::io_context ioc_;
  boost::asio::ssl::context ctx_;
  std::optional<boost::beast::ssl_stream<boost::beast::tcp_stream>> tls_;
  std::optional<boost::beast::tcp_stream> plain_;
  boost::beast::flat_buffer buffer_;
  Parser parser_;
  std::atomic<bool> cancelled_{false};
};

// The answer's status line and header lines, ending with the blank line.
std::string responseHead(const LocalExchange::Parser::value_type& response);

}  // namespace orvanet::tunnel
