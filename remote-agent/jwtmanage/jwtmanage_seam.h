#pragma once

// What the agent's own tests set in the token check; not part of its
// interface.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/jwtmanage/jwtmanage.h"

namespace orvanet::jwtmanage::seam {

// RequestAuthorized with the given key source and trace.
std::optional<errors::Problem> RequestAuthorized(const models::Request& request,
                                                 const std::vector<std::string>& acceptedScopes, KeySource& keys,
                                                 std::optional<Jwtclaims>& claims,
                                                 const std::function<void(const std::string&)>& trace = {});

}  // namespace orvanet::jwtmanage::seam

// Defined only by test programs: the key source and the refused-scope trace
// of each RequestAuthorized; left empty: the identity manager's key and the
// identity-manager logger.
extern "C" void orvanet_jwtmanage_replacements_seam(std::shared_ptr<orvanet::jwtmanage::KeySource>* keys,
                                                    std::function<void(const std::string&)>* trace)
    __attribute__((weak));
