#include "ws_channel.h"

#include <string>

#include "ws_channel_kinds.h"

namespace orvanet::tunnel {

namespace {

std::string base64(const std::string& in) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}
}  // namespace


std::unique_ptr<WsChannel> WsChannel::create(const std::string& scheme) {
  if (scheme == "wss") return wsdetail::makeTlsChannel();
  if (scheme == "ws") return wsdetail::makePlainChannel();
  return nullptr;
}

std::unique_ptr<WsChannel> WsChannel::dial(const DialOptions& options, std::string& error, DialFailure& failure) {
  failure = DialFailure();
  auto channel = create(options.url.scheme);
  if (!channel) {
    error = "unsupported scheme \"" + options.url.scheme + "\"";
    return nullptr;
  }
  if (!channel->open(options, error, failure)) return nullptr;
  return channel;
}

std::string connectRequest(const std::string& target, const openapi::Url& proxy) {
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!proxy.userinfo.empty()) {
    const size_t colon = proxy.userinfo.find(':');
    std::string user;
    std::string password;
    openapi::queryUnescape(proxy.userinfo.substr(0, colon), user);
    if (colon != std::string::npos) openapi::queryUnescape(proxy.userinfo.substr(colon + 1), password);
    request += "Proxy-Authorization: Basic " + base64(user + ":" + password) + "\r\n";
  }
  return request + "\r\n";
}

std::string maskedProxy(const openapi::Url& proxy) {
  openapi::Url copy = proxy;
  const size_t colon = copy.userinfo.find(':');
  if (colon != std::string::npos) copy.userinfo = copy.userinfo.substr(0, colon) + ":xxxxx";
  return copy.toString();
}

}  // namespace orvanet::tunnel
