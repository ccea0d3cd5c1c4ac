#include "orvanet/idmwrapper/idmwrapper.h"

#include <chrono>


namespace orvanet::idmwrapper {
namespace {

class IdmWrapper final : public models::IIdm {
 public:
  bool RequestAuthorized(const models::Request& request, const std::vector<std::string>& scopes,
                         std::optional<errors::Problem>& problem) override {
    std::optional<jwtmanage::Jwtclaims> claims;
    problem = jwtmanage::RequestAuthorized(request, scopes, claims);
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
};

}  // namespace

std::unique_ptr<models::IIdm> NewIdmWrapper() { return std::make_unique<IdmWrapper>(); }

}  // namespace orvanet::idmwrapper
