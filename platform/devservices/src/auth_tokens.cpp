#include "platform/devservices/auth_tokens.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "platform/idm/token_issuer.h"

namespace platform::devservices {

namespace {

void authError(httplib::Response& r, int status, const std::string& message) {
  r.status = status;
  r.set_content(nlohmann::json{{"code", status}, {"message", message}}.dump(), "application/json");
}

}  // namespace

AuthTokens::AuthTokens(idm::TokenIssuer& issuer) : StandIn(Security::Http, nullptr, "auth"), m_issuer(issuer) {
  route("POST", "/services/auth/token", [this](const Call& call, httplib::Response& r) {
    // With exceptions off, malformed JSON gives a discarded value, which is no object and so ends
    // in the 400 below.
    const auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("validity") ||
        !body["validity"].is_number_integer()) {
      authError(r, 400, "name and validity expected");
      return;
    }
    std::vector<std::string> scopes;
    if (body.contains("scopes")) {
      if (!body["scopes"].is_array()) {
        authError(r, 400, "scopes must be a list");
        return;
      }
      for (const auto& s : body["scopes"]) {
        if (!s.is_string()) {
          authError(r, 400, "scopes must be texts");
          return;
        }
        scopes.push_back(s.get<std::string>());
      }
    }
    const int64_t hours = body["validity"].get<int64_t>();
    // Allows 1 to 8760 hours; checking first keeps the product below at 31,536,000 seconds or
    // less, so it can't overflow.
    if (hours <= 0 || hours > 24 * 365) {
      authError(r, 400, "validity out of range");
      return;
    }
    const std::string name = body["name"].get<std::string>();
    const std::string token = m_issuer.mint(name, scopes, hours * 3600);
    {
      // Held for the push only, so minting never runs under the lock.
      std::lock_guard<std::mutex> guard(m_lock);
      m_names.push_back(name);
    }
    r.status = 201;
    r.set_content(nlohmann::json{{"access_token", token}, {"token_type", "Bearer"}}.dump(), "application/json");
  });
  route("DELETE", "/auth/token", [this](const Call& call, httplib::Response& r) {
    const std::string value = call.request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (value.rfind(prefix, 0) != 0) {
      authError(r, 401, "no token");
      return;
    }
    const std::string token = value.substr(prefix.size());
    // Asked before revoking, so that a token the issuer doesn't accept gets 404 instead of 204.
    if (!m_issuer.isValid(token)) {
      authError(r, 404, "unknown token");
      return;
    }
    m_issuer.revoke(token);
    r.status = 204;
  });
}

std::vector<std::string> AuthTokens::mintedNames() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_names;
}

}  // namespace platform::devservices
