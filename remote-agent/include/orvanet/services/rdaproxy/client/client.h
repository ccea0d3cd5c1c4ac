#pragma once

// Client of an application's remote device access proxy, over the
// application's UNIX socket: commands, status and events.

#include <any>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/models/command.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/openapi/json.h"
#include "orvanet/openapi/package.h"

namespace rdaproxyclient {

ORVANET_CLIENT_PACKAGE(.name = "rdaproxyclient");

using orvanet::json::field;
using orvanet::json::Omit;
using orvanet::models::Authentication;
using orvanet::models::CommandState;

// "$SNAP_COMMON/rda-proxy-service/%s/statusAndCommands.sock", %s the app.
extern const char* const kSocketPathFormat;

struct Command {
  std::string Id, Cmd;
  CommandState State;
  std::string Target, Details;
  orvanet::models::Authentication Authentication;
  static constexpr const char* jsonName = "Command";
  static constexpr auto jsonFields() {
    using R = Command;
    return std::make_tuple(field("id", &R::Id), field("cmd", &R::Cmd), field("state", &R::State, Omit::Empty),
                           field("target", &R::Target), field("details", &R::Details, Omit::Empty),
                           field("authentication", &R::Authentication, Omit::Empty));
  }
};

struct Measurement {
  std::string Name, Value;
  std::vector<std::map<std::string, orvanet::json::Value>> List;
  int32_t Ts = 0;
  static constexpr const char* jsonName = "Measurement";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("name", &Measurement::Name, Omit::Empty), field("value", &Measurement::Value, Omit::Empty),
                           field("list", &Measurement::List, Omit::Empty), field("ts", &Measurement::Ts, Omit::Empty));
  }
};

struct State {
  std::string CategoryName;
  std::vector<Measurement> Properties;
  static constexpr const char* jsonName = "State";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("categoryName", &State::CategoryName, Omit::Empty),
                           field("properties", &State::Properties, Omit::Empty));
  }
};

struct OneOfState {
  std::string Id, Cmd;
  CommandState State;
  std::string Target, Details, CategoryName;
  std::vector<Measurement> Properties;
  static constexpr const char* jsonName = "OneOfState";
  static constexpr auto jsonFields() {
    using R = OneOfState;
    return std::make_tuple(field("id", &R::Id), field("cmd", &R::Cmd), field("state", &R::State, Omit::Empty),
                           field("target", &R::Target), field("details", &R::Details, Omit::Empty),
                           field("categoryName", &R::CategoryName, Omit::Empty),
                           field("properties", &R::Properties, Omit::Empty));
  }
};

struct Problem {
  std::string Type, Title;
  int32_t Status = 0;
  std::string Detail, Instance, Code, MainDiagnosisCode, DetailedDiagnosisCode, DynamicDescription, Severity;
  std::vector<std::string> Links;
  std::map<std::string, std::map<std::string, orvanet::json::Value>> MoreInfo;
  static constexpr const char* jsonName = "Problem";
  static constexpr auto jsonFields() {
    using R = Problem;
    return std::make_tuple(
        field("type", &R::Type), field("title", &R::Title), field("status", &R::Status, Omit::Empty),
        field("detail", &R::Detail, Omit::Empty), field("instance", &R::Instance, Omit::Empty),
        field("code", &R::Code, Omit::Empty), field("mainDiagnosisCode", &R::MainDiagnosisCode, Omit::Empty),
        field("detailedDiagnosisCode", &R::DetailedDiagnosisCode, Omit::Empty),
        field("dynamicDescription", &R::DynamicDescription, Omit::Empty), field("severity", &R::Severity, Omit::Empty),
        field("links", &R::Links, Omit::Empty), field("moreInfo", &R::MoreInfo, Omit::Empty));
  }
};

struct CreateCommandOpts {
  std::optional<std::any> RequestBody;  // accepted only holding a map from text to text
};

class APIClient;

class CommandsApiService {
 public:
  explicit CommandsApiService(APIClient* client) : client(client) {}
  ApiResult<void> CreateCommand(const Context* ctx, const CreateCommandOpts* opts) const;
  ApiResult<Command> GetCommand(const Context* ctx, const std::string& commandId) const;
  ApiResult<std::vector<Command>> GetCommands(const Context* ctx) const;

 private:
  APIClient* client;
};

class EventsApiService {
 public:
  explicit EventsApiService(APIClient* client) : client(client) {}
  // Returns once the proxy has ended the answer (or the bound or a time-out).
  ApiResult<void> GetEvents(const Context* ctx) const;

 private:
  APIClient* client;
};

class StateApiService {
 public:
  explicit StateApiService(APIClient* client) : client(client) {}
  ApiResult<std::vector<State>> GetStatus(const Context* ctx) const;

 private:
  APIClient* client;
};

class APIClient : public Core {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg)
      : Core(std::move(cfg)), CommandsApi(this), EventsApi(this), StateApi(this) {}
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;
  CommandsApiService CommandsApi;
  EventsApiService EventsApi;
  StateApiService StateApi;
};

// "http://localhost/api/v1"
std::shared_ptr<Configuration> NewConfiguration();
std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);
// The socket of an application's proxy, the environment expanded.
std::string SocketPath(const std::string& app);
std::shared_ptr<orvanet::openapi::StandardHttpClient> NewSocketHttpClient(const std::string& socketPath);

}  // namespace rdaproxyclient
