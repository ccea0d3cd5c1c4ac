#include "orvanet/connectivity/connectivity.h"

#include <httplib.h>

#include <cstdio>
#include <regex>

namespace orvanet::connectivity {
namespace {

struct Url {
  std::string scheme, user, password, host;
  int port = 0;
  std::string path;
};

// scheme://[user[:password]@]host[:port][/path]
bool parseUrl(const std::string& text, Url& out) {
  static const std::regex pattern(R"(^([A-Za-z][A-Za-z0-9+.-]*)://(?:([^:@/]*)(?::([^@/]*))?@)?(\[[^\]]+\]|[^:/?#]+)(?::([0-9]{1,5}))?([/?#].*)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return false;
  out.scheme = m[1];
  for (auto& c : out.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  out.user = m[2];
  out.password = m[3];
  out.host = m[4];
  out.path = m[6].matched ? std::string(m[6]) : "/";
  if (m[5].matched) {
    out.port = std::stoi(m[5]);
    if (out.port > 65535) return false;
  } else {
    out.port = out.scheme == "https" ? 443 : 80;
  }
  return true;
}

std::string text(const Options& o, const std::string& name) { return o.getenv ? o.getenv(name) : std::string(); }

void logLine(const Options& o, const std::string& line) {
  if (o.log) o.log(line);
}

}  // namespace

std::string MaskedProxy(const std::string& proxyUrl) {
  Url u;
  if (!parseUrl(proxyUrl, u) || u.password.empty()) return proxyUrl;
  const auto at = proxyUrl.find('@', proxyUrl.find("://") + 3);
  const auto colon = proxyUrl.find(':', proxyUrl.find("://") + 3);
  return proxyUrl.substr(0, colon + 1) + "xxxxx" + proxyUrl.substr(at);
}

bool tryConnectionToPath(const std::string& url, const Options& options) {
  std::string proxyText;
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    proxyText = text(options, name);
    if (!proxyText.empty()) break;
  }
  Url proxy;
  bool useProxy = false;
  if (!proxyText.empty()) {
    if (!parseUrl(proxyText, proxy) || proxy.scheme.rfind("http", 0) != 0) {
      if (!parseUrl("http://" + proxyText, proxy)) {
        logLine(options, "Invalid proxy address: \"" + MaskedProxy(proxyText) + "\", invalid URL");
        return false;
      }
      proxyText = "http://" + proxyText;
    }
    useProxy = true;
    logLine(options, "Use proxy: " + MaskedProxy(proxyText));
  } else {
    logLine(options, "No proxy set");
  }

  Url target;
  if (!parseUrl(url, target)) {
    std::printf("parse \"%s\": invalid URL\n", url.c_str());
    return false;
  }
  httplib::Client client(target.scheme + "://" + target.host + ":" + std::to_string(target.port));
  if (!client.is_valid()) return false;
  client.enable_server_certificate_verification(true);
  if (!options.caFile.empty()) client.set_ca_cert_path(options.caFile.c_str());
  client.set_connection_timeout(options.timeout);
  client.set_read_timeout(options.timeout);
  client.set_write_timeout(options.timeout);
  if (useProxy) {
    client.set_proxy(proxy.host, proxy.port);
    if (!proxy.user.empty()) client.set_proxy_basic_auth(proxy.user, proxy.password);
  }
  auto result = client.Get(target.path);
  if (result) return true;
  const std::string error = httplib::to_string(result.error());
  std::printf("%s\n", error.c_str());
  std::fflush(stdout);
  // A server that refused the TLS handshake was reached all the same.
  return result.error() == httplib::Error::SSLConnection || error.find("tls: handshake failure") != std::string::npos;
}

bool CheckConnection(devicemanager::Devicemanager* devicemanager, const Options& options) {
  if (!devicemanager) return false;
  std::string templateUrl;
  if (devicemanager->GetTemplateUrl(templateUrl)) return false;
  std::vector<models::Device> records;
  if (!devicemanager->GetAllDevices(records)) {
    for (const auto& r : records) {
      if (r.IsMainDevice) return tryConnectionToPath(r.Url, options);
    }
  }
  return tryConnectionToPath(templateUrl, options);
}

}  // namespace orvanet::connectivity
