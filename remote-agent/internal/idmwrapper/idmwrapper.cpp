#include "orvanet/idmwrapper/idmwrapper.h"

namespace orvanet::idmwrapper {
namespace {

errors::Problem refused() {
  return errors::NewProblem("Forbidden", 403, errors::kMainHttpClientError, errors::kDetailedForbidden,
                            errors::MainDiagnosisCodes(), errors::DetailedDiagnosisCodes());
}

class IdmWrapper final : public models::IIdm {
 public:
  bool RequestAuthorized(const models::Request&, const std::vector<std::string>&,
                         std::optional<errors::Problem>& problem) override {
    problem = refused();
    return false;
  }
  bool GetDetail(const models::Request&, models::Claims& claims, std::optional<errors::Problem>& problem) override {
    claims = {};
    problem = refused();
    return false;
  }
};

}  // namespace

std::unique_ptr<models::IIdm> NewIdmWrapper() { return std::make_unique<IdmWrapper>(); }

}  // namespace orvanet::idmwrapper
