#pragma once

// What the REST handlers need of the identity manager: the token check of a
// request and the claims of its token.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/errors/error.h"
#include "orvanet/errors/problem.h"

namespace orvanet::jwtmanage {
struct Jwtclaims;
}

namespace orvanet::models {

// The parts of an HTTP request that carry a token.
struct Request {
  std::string method;
  std::string path;  // below the mount point
  std::string uri;   // as received
  std::map<std::string, std::string> headers;  // names in lower case
  std::map<std::string, std::string> query;
  std::string body;

  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

class IIdm {
 public:
  virtual ~IIdm() = default;
  // True when the request's token holds one of `scopes`; otherwise false and
  // the problem that says why.
  virtual bool RequestAuthorized(const Request& request, const std::vector<std::string>& scopes,
                                 std::optional<errors::Problem>& problem) = 0;
  // The claims of the request's token; empty claims and the error when the
  // token cannot be taken from the request or read.
  virtual errors::Error GetDetail(const Request& request, jwtmanage::Jwtclaims& claims) = 0;
};

}  // namespace orvanet::models
