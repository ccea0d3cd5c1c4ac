#include "orvanet/wstunnel/wstunnel.h"

#include <cstdlib>

#include "orvanet/utils/quote.h"
#include "orvanet/utils/std_log.h"
#include "wstunnel_impl.h"

namespace orvanet::wstunnel {

namespace {

std::string firstEnvironment() {
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

}  // namespace

bool proxyUrl(const std::string& text, openapi::Url& out, std::string& error) {
  const std::string proxy = text.empty() ? firstEnvironment() : text;
  error.clear();
  if (proxy.empty()) return false;
  std::string first;
  if (openapi::Url::parse(proxy, out, first) && out.scheme.rfind("http", 0) == 0) return true;
  std::string second;
  if (openapi::Url::parse("http://" + proxy, out, second)) return true;
  // The text may hold a password: it is shown masked, and the parser's
  // own texts (which quote the input) are left out.
  std::string masked = proxy;
  const size_t scheme = masked.find("://");
  const size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t at = masked.rfind('@');
  if (at != std::string::npos && at > begin) {
    const size_t colon = masked.find(':', begin);
    if (colon != std::string::npos && colon < at) masked.replace(colon + 1, at - colon - 1, "xxxxx");
  }
  error = utils::quoted(masked) + ", invalid proxy URL";
  return false;
}

std::unique_ptr<WsTunnel> NewWsTunnel() { return std::make_unique<wsTunnelImpl>(); }

}  // namespace orvanet::wstunnel
