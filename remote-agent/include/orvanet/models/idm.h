#pragma once

// What the REST handlers need of the identity manager: the token check of a
// request and the claims of its token.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/errors/problem.h"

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

struct Claims {
  std::string Name;
  std::string Id;
  std::vector<std::string> Scope;
};

class IIdm {
 public:
  virtual ~IIdm() = default;
  // True when the request's token holds one of `scopes`; otherwise false and
  // the problem that says why.
  virtual bool RequestAuthorized(const Request& request, const std::vector<std::string>& scopes,
                                 std::optional<errors::Problem>& problem) = 0;
  virtual bool GetDetail(const Request& request, Claims& claims, std::optional<errors::Problem>& problem) = 0;
};

}  // namespace orvanet::models
