#include "orvanet/idmwrapper/idmwrapper.h"

#include <chrono>

#include "orvanet/jlogger/jlogger.h"

namespace orvanet::idmwrapper {
namespace {

// The identity manager's logger, made once for the whole run.
std::function<void(const std::string&)> identityManagerTrace() {
  static const std::shared_ptr<jlogger::JLogger> instance = jlogger::NewJLogger();
  return [](const std::string& text) {
    if (instance) instance->TraceError("%s", text.c_str());
  };
}

class IdmWrapper final : public models::IIdm {
 public:
  IdmWrapper(std::shared_ptr<jwtmanage::KeySource> keys, std::function<void(const std::string&)> trace)
      : keys_(std::move(keys)), trace_(trace ? std::move(trace) : identityManagerTrace()) {}

  bool RequestAuthorized(const models::Request& request, const std::vector<std::string>& scopes,
                         std::optional<errors::Problem>& problem) override {
    std::optional<jwtmanage::Jwtclaims> claims;
    problem = jwtmanage::RequestAuthorized(request, scopes, *keys_, claims, trace_);
    return !problem.has_value();
  }

  // Claims of the request's token, for the user of journal entries; the
  // handlers call it only after RequestAuthorized granted the request.
  bool GetDetail(const models::Request& request, models::Claims& claims,
                 std::optional<errors::Problem>& problem) override {
    claims = {};
    std::string token;
    jwtmanage::Jwtclaims parsed;
    if (jwtmanage::ParseTokenFromHTTPRequest(request, token) || jwtmanage::ParseClaims(token, parsed)) {
      problem = errors::NewProblem("Unauthorized", 401, errors::kMainHttpClientError, errors::kDetailedUnauthorized,
                                   errors::MainDiagnosisCodes(), errors::DetailedDiagnosisCodes());
      return false;
    }
    claims.Name = parsed.Name;
    claims.Id = parsed.ID;
    claims.Scope = parsed.Scope;
    problem.reset();
    return true;
  }

 private:
  std::shared_ptr<jwtmanage::KeySource> keys_;
  std::function<void(const std::string&)> trace_;
};

}  // namespace

std::unique_ptr<models::IIdm> NewIdmWrapper(std::shared_ptr<jwtmanage::KeySource> keys,
                                            std::function<void(const std::string&)> trace) {
  return std::make_unique<IdmWrapper>(std::move(keys), std::move(trace));
}

}  // namespace orvanet::idmwrapper
