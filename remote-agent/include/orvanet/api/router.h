#pragma once

// The agent's REST API below its mount point: the route table, the token
// check of every route, problem answers and journal entries of changes.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvanet/dependencymanager/dependencymanager.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/models/idm.h"

namespace orvanet::api {

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(const std::string& name) const;
};

inline constexpr const char* kScopeRead = "kelvane-orvanet.r";
inline constexpr const char* kScopeReadWrite = "kelvane-orvanet.rw";
inline constexpr const char* kScopeReadExecute = "kelvane-orvanet.rx";
inline constexpr const char* kScopeDeviceAll = "kelvane-device.all.rwx";

class Router {
 public:
  using Handler = std::function<void(const models::Request&, const std::vector<std::string>& vars, Response&)>;
  struct Route {
    std::string Name;
    std::string Method;
    std::string Pattern;
    Handler HandlerFunc;
  };
  using LogLine = std::function<void(const std::string&)>;

  // The parts are reached through `deps` at each request.
  Router(dependencymanager::DependencyManager& deps, diagnostics::Diagnostics& diagnostics, LogLine log);

  Response Serve(const models::Request& request) const;
  const std::vector<Route>& Routes() const { return routes; }

 private:
  std::vector<Route> routes;
  dependencymanager::DependencyManager& deps;
  diagnostics::Diagnostics& diagnostics;
  LogLine log;
};

// The agent's router over the process-wide registry and diagnostics; its
// request log goes to the agent's standard log.
std::unique_ptr<Router> NewRouter();

// The request URI with the value of a "token" query parameter removed.
std::string redactToken(const std::string& uri);

}  // namespace orvanet::api
