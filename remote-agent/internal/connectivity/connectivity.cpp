#include "orvanet/connectivity/connectivity.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "connectivity_seam.h"
#include "proxy_text.h"
#include "orvanet/dependencymanager/dependencymanager.h"
#include "orvanet/utils/os_functions.h"
#include "orvanet/utils/std_log.h"

namespace orvanet::connectivity {
namespace {

struct Url {
  std::string scheme, user, password, host;
  int port = 0;
  std::string path;
};

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// [":" 1 to 5 digits] [one of "/?#" and the rest without a line break] up to
// the end, from pos; the port's digits and the path into the fields given.
bool parsePortAndPath(const std::string& text, size_t pos, std::string& port, std::string& path, bool& hasPath) {
  if (pos < text.size() && text[pos] == ':') {
    size_t end = pos + 1;
    while (end < text.size() && isAsciiDigit(text[end])) ++end;
    if (end == pos + 1 || end - pos - 1 > 5) return false;
    port = text.substr(pos + 1, end - pos - 1);
    pos = end;
  }
  hasPath = pos < text.size();
  if (!hasPath) return true;
  if (text[pos] != '/' && text[pos] != '?' && text[pos] != '#') return false;
  if (text.find_first_of("\r\n", pos) != std::string::npos) return false;
  path = text.substr(pos);
  return true;
}

// The host ("[" ... "]" or up to one of ":/?#") and what follows it, from pos.
bool parseHostOn(const std::string& text, size_t pos, Url& out, std::string& port, bool& hasPath) {
  if (pos < text.size() && text[pos] == '[') {
    const size_t close = text.find(']', pos + 1);
    if (close != std::string::npos && close > pos + 1) {
      port.clear();
      if (parsePortAndPath(text, close + 1, port, out.path, hasPath)) {
        out.host = text.substr(pos, close + 1 - pos);
        return true;
      }
    }
  }
  size_t end = pos;
  while (end < text.size() && std::string_view(":/?#").find(text[end]) == std::string_view::npos) ++end;
  if (end == pos) return false;
  port.clear();
  if (!parsePortAndPath(text, end, port, out.path, hasPath)) return false;
  out.host = text.substr(pos, end - pos);
  return true;
}

// scheme://[user[:password]@]host[:port][/path], scanned by hand: a regular
// expression of the standard library recurses once per character, so a long
// URL would overflow the stack. Where both readings fit, the one with the
// user comes first.
bool parseUrl(const std::string& text, Url& out) {
  if (text.empty() || !isAsciiLetter(text[0])) return false;
  size_t i = 1;
  while (i < text.size() &&
         (isAsciiLetter(text[i]) || isAsciiDigit(text[i]) || text[i] == '+' || text[i] == '.' || text[i] == '-'))
    ++i;
  if (text.compare(i, 3, "://") != 0) return false;
  const size_t rest = i + 3;
  std::string port;
  bool hasPath = false;
  bool parsed = false;
  // [user[:password]@]: the user up to one of ":@/", the password up to "@" or "/".
  size_t at = rest;
  while (at < text.size() && text[at] != ':' && text[at] != '@' && text[at] != '/') ++at;
  const size_t userEnd = at;
  size_t passwordAt = std::string::npos;
  if (at < text.size() && text[at] == ':') {
    size_t end = at + 1;
    while (end < text.size() && text[end] != '@' && text[end] != '/') ++end;
    if (end < text.size() && text[end] == '@') {
      passwordAt = at + 1;
      at = end;
    }
  }
  if (at < text.size() && text[at] == '@' && parseHostOn(text, at + 1, out, port, hasPath)) {
    out.user = text.substr(rest, userEnd - rest);
    out.password = passwordAt == std::string::npos ? std::string() : text.substr(passwordAt, at - passwordAt);
    parsed = true;
  } else if (parseHostOn(text, rest, out, port, hasPath)) {
    out.user.clear();
    out.password.clear();
    parsed = true;
  }
  if (!parsed) return false;
  out.scheme = text.substr(0, i);
  for (auto& c : out.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!hasPath) out.path = "/";
  if (!port.empty()) {
    out.port = std::stoi(port);
    if (out.port > 65535) return false;
  } else {
    out.port = out.scheme == "https" ? 443 : 80;
  }
  return true;
}

// The total time limit of one request: 20 s, unless a test program's hook
// names another.
std::chrono::milliseconds requestLimit() {
  long long ms = 20000;
  if (orvanet_connectivity_request_limit_seam != nullptr) orvanet_connectivity_request_limit_seam(&ms);
  return std::chrono::milliseconds(ms);
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One request's outcome, shared with the task that sends it: the limit may
// end the wait before the request ends.
struct Attempt {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool answered = false;
  httplib::Error error = httplib::Error::Success;
  // The server answered the handshake with the alert "handshake failure".
  bool handshakeRefused = false;
};

// Whether the calling thread's TLS error queue holds the alert by which a
// server refuses a handshake; empties the queue.
bool takeHandshakeRefusal() {
  bool refused = false;
  for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
    if (ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE) refused = true;
  }
  return refused;
}

}  // namespace

// A password in the proxy's URL is a secret: it never goes to the log.
std::string maskedProxy(const std::string& proxyUrl) {
  Url u;
  if (!parseUrl(proxyUrl, u) || u.password.empty()) return proxyUrl;
  const auto at = proxyUrl.find('@', proxyUrl.find("://") + 3);
  const auto colon = proxyUrl.find(':', proxyUrl.find("://") + 3);
  return proxyUrl.substr(0, colon + 1) + "xxxxx" + proxyUrl.substr(at);
}

bool tryConnectionToPath(const std::string& url) {
  const auto& os = utils::Os();
  std::string proxyText;
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    proxyText = os.Getenv(name);
    if (!proxyText.empty()) break;
  }
  Url proxy;
  bool useProxy = false;
  if (!proxyText.empty()) {
    if (!parseUrl(proxyText, proxy) || proxy.scheme.rfind("http", 0) != 0) {
      if (!parseUrl("http://" + proxyText, proxy)) {
        utils::logLine("Invalid proxy address: " + quoted(maskedProxy(proxyText)) + ", invalid URL");
        return false;
      }
      proxyText = "http://" + proxyText;
    }
    useProxy = true;
    utils::logLine("Use proxy: " + maskedProxy(proxyText));
  } else {
    utils::logLine("No proxy set");
  }

  Url target;
  if (!parseUrl(url, target)) {
    std::printf("parse %s: invalid URL\n", quoted(url).c_str());
    std::fflush(stdout);
    return false;
  }
  // A new client for each check; the limit holds for the whole request,
  // connecting and every read and write together.
  const std::chrono::milliseconds limit = requestLimit();
  // The client throws for a scheme it does not speak.
  if (target.scheme != "http" && target.scheme != "https") {
    std::printf("unsupported protocol scheme %s\n", connectivity::quoted(target.scheme).c_str());
    std::fflush(stdout);
    return false;
  }
  auto client =
      std::make_shared<httplib::Client>(target.scheme + "://" + target.host + ":" + std::to_string(target.port));
  if (!client->is_valid()) {
    std::printf("unsupported protocol scheme %s\n", connectivity::quoted(target.scheme).c_str());
    std::fflush(stdout);
    return false;
  }
  client->enable_server_certificate_verification(true);
  client->set_connection_timeout(limit);
  client->set_read_timeout(limit);
  client->set_write_timeout(limit);
  if (useProxy) {
    client->set_proxy(proxy.host, proxy.port);
    if (!proxy.user.empty()) client->set_proxy_basic_auth(proxy.user, proxy.password);
  }
  auto attempt = std::make_shared<Attempt>();
  std::thread([client, attempt, path = target.path] {
    ERR_clear_error();
    auto result = client->Get(path);
    const bool refused = result.error() == httplib::Error::SSLConnection && takeHandshakeRefusal();
    ERR_clear_error();
    std::lock_guard lock(attempt->mutex);
    attempt->answered = static_cast<bool>(result);
    attempt->error = result.error();
    attempt->handshakeRefused = refused;
    attempt->finished = true;
    attempt->done.notify_all();
  }).detach();
  std::string error;
  {
    std::unique_lock lock(attempt->mutex);
    if (!attempt->done.wait_for(lock, limit, [&] { return attempt->finished; })) {
      lock.unlock();
      client->stop();
      error = "request exceeded its time limit of " + std::to_string(limit.count()) + " ms";
    } else if (attempt->answered) {
      return true;
    } else {
      error = httplib::to_string(attempt->error);
      if (attempt->handshakeRefused) error += ": remote error: tls: handshake failure";
    }
  }
  std::printf("%s\n", error.c_str());
  std::fflush(stdout);
  // A server that refused the TLS handshake was reached all the same.
  return error.find("tls: handshake failure") != std::string::npos;
}

bool CheckConnection() {
  auto* devicemanager = dependencymanager::Singleton().GetDevicemanager();
  if (!devicemanager) return false;
  std::string templateUrl;
  if (devicemanager->GetTemplateUrl(templateUrl)) return false;
  std::vector<models::Device> records;
  if (!devicemanager->GetAllDevices(records)) {
    for (const auto& r : records) {
      if (r.IsMainDevice) return tryConnectionToPath(r.Url);
    }
  }
  return tryConnectionToPath(templateUrl);
}

}  // namespace orvanet::connectivity
