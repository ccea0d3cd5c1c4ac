#include "orvanet/idmwrapper/idmwrapper.h"

#include <chrono>

#include "orvanet/jwtmanage/jwtmanage.h"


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
  errors::Error GetDetail(const models::Request& request, jwtmanage::Jwtclaims& claims) override {
    claims = {};
    std::string token;
    if (errors::Error e = jwtmanage::ParseTokenFromHTTPRequest(request, token)) return e;
    return jwtmanage::ParseClaims(token, claims);
  }
};

}  // namespace

std::unique_ptr<models::IIdm> NewIdmWrapper() { return std::make_unique<IdmWrapper>(); }

}  // namespace orvanet::idmwrapper
