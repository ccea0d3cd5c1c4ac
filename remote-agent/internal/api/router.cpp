#include "orvanet/api/router.h"

#include <chrono>
#include <cstdio>

#include "orvanet/connectivity/connectivity.h"
#include "orvanet/deviceportal/client.h"
#include "orvanet/diagnosticCodes/codes.h"
#include "orvanet/errors/problem.h"
#include "orvanet/jwtmanage/jwtmanage.h"
#include "orvanet/models/device.h"
#include "orvanet/utils/std_log.h"

namespace orvanet::api {
namespace {

constexpr const char* kJsonType = "application/json; charset=UTF-8";

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Each {name} matches one non-empty segment.
bool matchPattern(const std::string& pattern, const std::string& path, std::vector<std::string>& vars) {
  const auto want = splitPath(pattern);
  const auto have = splitPath(path);
  if (want.size() != have.size()) return false;
  std::vector<std::string> found;
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& w = want[i];
    if (w.size() > 2 && w.front() == '{' && w.back() == '}') {
      if (have[i].empty()) return false;
      found.push_back(have[i]);
    } else if (w != have[i]) {
      return false;
    }
  }
  vars = std::move(found);
  return true;
}

errors::Problem tableProblem(const std::string& type, int status, const std::string& mainCode,
                             const std::string& detailedCode, const std::string& description = {}) {
  auto p = errors::NewProblem(type, status, mainCode, detailedCode, diagnosticCodes::MainDiagnosisCodes(),
                              diagnosticCodes::DetailedDiagnosisCodes());
  if (!description.empty()) p.SetDynamicDescription(description);
  return p;
}

errors::Problem forbidden() {
  return errors::NewProblem("Forbidden", 403, errors::kMainHttpClientError, errors::kDetailedForbidden,
                            errors::MainDiagnosisCodes(), errors::DetailedDiagnosisCodes());
}

void writeProblem(Response& response, const errors::Problem& problem) {
  response.status = static_cast<int>(problem.Status);
  response.body = problem.JSON();
}

// A called part's problem goes out as the part gave it; any other error as
// the route's own problem.
void writePartError(Response& response, const errors::Error& e, const errors::Problem& routeProblem) {
  if (const auto* problem = e.problem()) return writeProblem(response, *problem);
  writeProblem(response, routeProblem);
}

template <class T>
void writeJson(Response& response, const T& value, const std::string& mainCode) {
  std::string text;
  std::string error;
  if (!models::marshalIndent(value, text, error)) {
    writeProblem(response, tableProblem("InternalServerError", 500, mainCode, "0C641044", "error: " + error));
    return;
  }
  response.status = 200;
  response.body = std::move(text);
}

const std::vector<std::string> kR = {"r", "rw"};
const std::vector<std::string> kRW = {"rw"};
const std::vector<std::string> kRRWRX = {"r", "rw", "rx"};
const std::vector<std::string> kRWRX = {"rw", "rx"};

}  // namespace

std::string Response::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return {};
}

std::string redactToken(const std::string& uri) {
  const auto q = uri.find('?');
  if (q == std::string::npos) return uri;
  std::string out = uri.substr(0, q + 1);
  const std::string query = uri.substr(q + 1);
  size_t start = 0;
  bool first = true;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    if (item == "token" || item.rfind("token=", 0) == 0) item = "token=";
    if (!first) out += '&';
    out += item;
    first = false;
    start = end + 1;
  }
  return out;
}

Router::Router(dependencymanager::DependencyManager& deps, diagnostics::Diagnostics& diagnostics, LogLine log)
    : deps(deps), diagnostics(diagnostics), log(std::move(log)) {
  auto userOf = [this](const models::Request& request) {
    jwtmanage::Jwtclaims claims;
    if (auto* idm = this->deps.GetIdentityWrapper()) (void)idm->GetDetail(request, claims);
    return claims.Name;
  };
  auto devicemanager = [this]() { return this->deps.GetDevicemanager(); };
  auto noDeviceManager = [](Response& response, const std::string& mainCode) {
    writeProblem(response, tableProblem("InternalServerError", 500, mainCode, "0C64106E",
                                        "error: the device manager is not available"));
  };

  struct Entry {
    std::string name;
    std::string method;
    std::string pattern;
    std::vector<std::string> scopes;  // empty: no check
    Handler handler;
  };
  const std::vector<Entry> table = {
      {"Index", "GET", "/remote-agent/api/v1/", {},
       [](const models::Request&, const std::vector<std::string>&, Response& response) {
         response.status = 200;
         response.body = "Hello World!";
       }},
      {"GetAllClientCertificates", "GET", "/certificates", kR,
       [this](const models::Request&, const std::vector<std::string>&, Response& response) {
         auto* store = this->deps.GetCertificateStore();
         std::vector<std::string> names;
         errors::Error e = store ? store->GetAllClientCertificates(names)
                                 : errors::Error(errors::Code::NotExist, "the certificate store is not available");
         if (e) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F0101", "0C64106E",
                                                      "error: " + e.message()));
         }
         writeJson(response, names, "0B0F0101");
       }},
      {"ConfirmClaimingAttempt", "PUT", "/devices/{deviceId}/claimingattempt", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>& vars, Response& response) {
         auto* dm = devicemanager();
         if (!dm) return noDeviceManager(response, "0B0F0102");
         if (auto e = dm->ConfirmClaiming(vars[0])) {
           // A problem (the portal's 404) is written unchanged.
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F0102", "0C64106E",
                                                      "deviceId: " + vars[0] + ", error: " + e.message()));
         }
         response.status = 204;
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0102", diagnosticCodes::kInternalUseOnly,
                                           "deviceId: " + vars[0]);
       }},
      {"GetClaimingAttempt", "GET", "/devices/{deviceId}/claimingattempt", kR,
       [=, this](const models::Request& request, const std::vector<std::string>&, Response& response) {
         writeProblem(response, tableProblem("NotImplemented", 501, "0B0F0118", "0C6F0023"));
         this->diagnostics.DiagnosticsError(userOf(request), "0B0F0118", "0C6F0023", "");
       }},
      {"AddCommand", "POST", "/commands", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>&, Response& response) {
         models::Command record;
         std::string error;
         if (!json::unmarshal(request.body, record, error)) {
           return writeProblem(response, tableProblem("BadRequest", 400, "0B0F0103", "0C641022", "error: " + error));
         }
         models::InternalResponseCommandForDevice pending;
         pending.Cmd = record.CommandType;
         pending.Id = record.Id;
         pending.SoftwareId = record.SoftwareId;
         pending.ArtifactId = record.ArtifactId;
         pending.Source = record.Source;
         pending.Target = record.Target;
         pending.CurrentSoftwareId = record.CurrentSoftwareId;
         pending.NewSoftwareId = record.NewSoftwareId;
         pending.Authentication = record.Authentication;
         pending.TunnelStateActive = record.TunnelStateActive ? "true" : "false";
         pending.ServiceModeActive = record.ServiceModeActive ? "true" : "false";
         // The raw map: the pending command's own members before it is set.
         pending.RawData = {{"cmd", pending.Cmd},
                            {"id", pending.Id},
                            {"ipForWebServer", ""},
                            {"tunnelStateActive", pending.TunnelStateActive},
                            {"serviceModeActive", pending.ServiceModeActive}};
         const std::pair<const char*, const std::string*> optional[] = {
             {"softwareId", &pending.SoftwareId}, {"artifactId", &pending.ArtifactId},
             {"source", &pending.Source}, {"target", &pending.Target},
             {"currentSoftwareId", &pending.CurrentSoftwareId}, {"newSoftwareId", &pending.NewSoftwareId},
             {"authentication", &pending.Authentication}};
         for (const auto& [key, text] : optional) {
           if (!text->empty()) pending.RawData[key] = *text;
         }
         const models::HistoryEntry entry = deviceportal::NewCommand(record.Target, pending, "TRANSMITTED");
         auto* cm = this->deps.GetCommandManager();
         errors::Error e = cm ? cm->AddNewCommand(entry) : errors::Error(errors::Code::NotExist, "no command manager");
         if (e) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F0103", "0C64106E",
                                                      "commandType: " + pending.Cmd + ", error: " + e.message()));
         }
         response.status = 201;
         response.headers.emplace_back("Location", "/remote-agent/api/v1/commands/" + pending.Id);
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0103", diagnosticCodes::kInternalUseOnly,
                                           "command: " + pending.Cmd);
       }},
      {"GetCommand", "GET", "/commands/{commandId}", kRRWRX,
       [this](const models::Request&, const std::vector<std::string>& vars, Response& response) {
         auto* cm = this->deps.GetCommandManager();
         auto command = cm ? cm->GetCommand(vars[0]) : std::nullopt;
         if (!command) {
           return writeProblem(response,
                               tableProblem("NotFound", 404, "0B0F0104", "0C6F0024", "commandId: " + vars[0]));
         }
         writeJson(response, *command, "0B0F0104");
       }},
      {"GetCommands", "GET", "/commands", kRRWRX,
       [this](const models::Request&, const std::vector<std::string>&, Response& response) {
         auto* cm = this->deps.GetCommandManager();
         std::vector<models::Command> commands;
         if (cm) commands = cm->GetCommands();
         writeJson(response, commands, "0B0F0105");
       }},
      {"UpdateCommand", "PUT", "/commands/{commandId}", kRWRX,
       [=, this](const models::Request& request, const std::vector<std::string>&, Response& response) {
         models::Command record;
         std::string error;
         if (json::unmarshal(request.body, record, error) && !record.State) error = "the command has no state";
         if (!error.empty()) {
           return writeProblem(response, tableProblem("BadRequest", 400, "0B0F0106", "0C641022", "error: " + error));
         }
         auto* cm = this->deps.GetCommandManager();
         errors::Error e = cm ? cm->UpdateCommand(record) : errors::Error(errors::Code::NotExist, "no command manager");
         if (e) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F0106", "0C64106E",
                                                      "commandType: " + record.CommandType + ", error: " + e.message()));
         }
         response.status = 204;
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0104", diagnosticCodes::kInternalUseOnly,
                                           "commandType: " + record.CommandType + " new state: " + record.State.value_or(""));
       }},
      {"AddDevice", "POST", "/devices", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>&, Response& response) {
         models::Device record;
         std::string error;
         if (!json::unmarshal(request.body, record, error)) {
           return writeProblem(response,
                               tableProblem("BadRequest", 400, "0B0F0107", "0C64101E", "error: " + error));
         }
         auto* dm = devicemanager();
         if (!dm) return noDeviceManager(response, "0B0F0107");
         errors::Error e = dm->AddDevice(record);
         if (!e) e = dm->StoreDevices();
         if (e) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F0107", "0C64106E",
                                                      "name: " + record.Name + ", error: " + e.message()));
         }
         response.status = 201;
         response.headers.emplace_back("Location", "/remote-agent/api/v1/devices/" + record.Id);
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0105", diagnosticCodes::kInternalUseOnly,
                                           "name: " + record.Name);
       }},
      {"GetDevice", "GET", "/devices/{deviceId}", kRRWRX,
       [=](const models::Request&, const std::vector<std::string>& vars, Response& response) {
         auto* dm = devicemanager();
         if (!dm) return noDeviceManager(response, "0B0F0108");
         models::Device record;
         if (auto e = dm->GetDevice(vars[0], record)) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F0108", "0C64106E",
                                                      "deviceId : " + vars[0] + ", error: " + e.message()));
         }
         writeJson(response, record, "0B0F0108");
       }},
      {"GetDevicePolicies", "GET", "/devices/{deviceId}/policies", kRRWRX,
       [this](const models::Request&, const std::vector<std::string>& vars, Response& response) {
         auto* cm = this->deps.GetCommandManager();
         auto policies = cm ? cm->GetCommandPolicies(vars[0]) : std::nullopt;
         if (!policies) {
           return writeProblem(response,
                               tableProblem("NotFound", 404, "0B0F010A", "0C6F0025", "deviceId : " + vars[0]));
         }
         writeJson(response, *policies, "0B0F010A");
       }},
      {"GetDevicePolicy", "GET", "/devices/{deviceId}/policies/{commandType}", kRRWRX,
       [](const models::Request&, const std::vector<std::string>&, Response& response) {
         writeProblem(response, tableProblem("NotImplemented", 501, "0B0F010B", "0C6F0023"));
       }},
      {"GetDevices", "GET", "/devices", kRRWRX,
       [=](const models::Request&, const std::vector<std::string>&, Response& response) {
         auto* dm = devicemanager();
         if (!dm) return noDeviceManager(response, "0B0F010C");
         std::vector<models::Device> records;
         if (auto e = dm->GetAllDevices(records)) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F010C", "0C64106E",
                                                      "error: " + e.message()));
         }
         writeJson(response, records, "0B0F010C");
       }},
      {"RemoveDevice", "DELETE", "/devices/{deviceId}", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>& vars, Response& response) {
         auto* dm = devicemanager();
         if (!dm) return noDeviceManager(response, "0B0F0109");
         if (auto e = dm->RemoveDevice(vars[0])) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F0109", "0C641044",
                                                      "deviceId : " + vars[0] + ", error: " + e.message()));
         }
         response.status = 204;
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0106", diagnosticCodes::kInternalUseOnly,
                                           "deviceId: " + vars[0]);
       }},
      {"SetDevicePolicies", "PUT", "/devices/{deviceId}/policies", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>& vars, Response& response) {
         const std::string& id = vars[0];
         std::vector<models::Policy> policies;
         std::string error;
         if (!json::unmarshal(request.body, policies, error)) {
           return writeProblem(response, tableProblem("BadRequest", 400, "0B0F010D", "0C64101E", "error: " + error));
         }
         for (const auto& p : policies) {
           if (p.CommandType.empty()) {
             return writeProblem(response, tableProblem("BadRequest", 400, "0B0F010D", "0C6F0026",
                                                        "deviceId: " + id + ", commandType: "));
           }
         }
         auto* dm = devicemanager();
         auto* cm = this->deps.GetCommandManager();
         if (!dm || !cm) return noDeviceManager(response, "0B0F010D");
         models::Device device;
         if (auto e = dm->GetDevice(id, device)) {
           return writePartError(response, e, tableProblem("NotFound", 404, "0B0F010D", "0C6F0027",
                                                      "deviceId: " + id + ", error: " + e.message()));
         }
         // A device the command manager lists no policies for has none.
         const auto current = cm->GetCommandPolicies(id);
         if ((current ? current->size() : 0) != policies.size()) {
           return writeProblem(response, tableProblem("BadRequest", 400, "0B0F010D", "0C6F0028", "deviceId: " + id));
         }
         if (auto e = cm->SetCommandPolicies(id, policies)) {
           if (!e.problem() && e.message() == "DeviceId not found") {
             return writeProblem(response, tableProblem("NotFound", 404, "0B0F010D", "0C6F0027", "deviceId: " + id));
           }
           return writePartError(response, e, tableProblem("BadRequest", 400, "0B0F010D", diagnosticCodes::kInternalUseOnly,
                                                      "deviceId: " + id + ", error: " + e.message()));
         }
         response.status = 204;
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0107", diagnosticCodes::kInternalUseOnly,
                                           "deviceId: " + id);
       }},
      {"UpdateDevice", "PUT", "/devices/{deviceId}", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>&, Response& response) {
         models::Device record;
         std::string error;
         if (!json::unmarshal(request.body, record, error)) {
           return writeProblem(response,
                               tableProblem("BadRequest", 400, "0B0F010E", "0C64101E", "error: " + error));
         }
         auto* dm = devicemanager();
         if (!dm) return noDeviceManager(response, "0B0F010E");
         models::Device answer;
         if (auto e = dm->UpdateDevice(record, answer)) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F010E", "0C64106E",
                                                      "error: " + e.message()));
         }
         response.status = 204;
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0108", diagnosticCodes::kInternalUseOnly,
                                           "deviceId : " + record.Id + ", name:" + record.Name);
       }},
      {"UpdatePolicy", "PUT", "/devices/{deviceId}/policies/{commandType}", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>&, Response& response) {
         response.status = 501;
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0109", diagnosticCodes::kInternalUseOnly,
                                           "not implemented");
       }},
      {"GetRemoteAccessConnectionState", "GET", "/remoteaccess", kRRWRX,
       [=](const models::Request&, const std::vector<std::string>&, Response& response) {
         auto* dm = devicemanager();
         if (!dm) return noDeviceManager(response, "0B0F010F");
         const models::RemoteAccess state = dm->GetRemoteAccessConnectionState();
         std::string text;
         std::string error;
         // The status goes out before the body; a failed body keeps it.
         response.status = 200;
         if (!models::marshalIndent(state, text, error)) {
           response.body = tableProblem("InternalServerError", 500, "0B0F010F", "0C6F0029", "error: " + error).JSON();
           return;
         }
         response.body = std::move(text);
       }},
      {"UpdateRemoteAccessConnectionState", "PUT", "/remoteaccess", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>&, Response& response) {
         // A null body is no state: the device manager refuses it.
         std::optional<models::RemoteAccess> wanted;
         std::string error;
         if (!json::unmarshal(request.body, wanted, error)) {
           return writeProblem(response, tableProblem("BadRequest", 400, "0B0F0110", "0C641020", "error: " + error));
         }
         auto* dm = devicemanager();
         if (!dm) return noDeviceManager(response, "0B0F0110");
         models::RemoteAccess answer;
         if (auto e = dm->UpdateRemoteAccessConnectionState(wanted ? &*wanted : nullptr, answer)) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F0110", "0C64106E",
                                                      std::string("enabled: ") + (answer.Enabled ? "true" : "false") +
                                                          ", error: " + e.message()));
         }
         response.status = 204;
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A010A", diagnosticCodes::kInternalUseOnly,
                                           std::string("enabled: ") + (answer.Enabled ? "true" : "false") +
                                               ", connected: " + (answer.Connected ? "true" : "false"));
       }},
      {"GetConnectionState", "GET", "/state", kRRWRX,
       [this](const models::Request&, const std::vector<std::string>&, Response& response) {
         const char* state = connectivity::CheckConnection() ? "CONNECTED" : "DISCONNECTED";
         const std::map<std::string, std::string> answer{{"internet", state}, {"portal", state}};
         writeJson(response, answer, "0B0F0111");
       }},
      {"UpdateCategories", "PUT", "/devices/{deviceId}/categories", kRW,
       [=, this](const models::Request& request, const std::vector<std::string>& vars, Response& response) {
         const std::string& id = vars[0];
         models::Categories categories;
         std::string error;
         if (!json::unmarshal(request.body, categories, error)) {
           return writeProblem(response, tableProblem("BadRequest", 400, "0B0F011F", "0C64101E", "error: " + error));
         }
         auto* dm = devicemanager();
         auto* categoriesManager = this->deps.GetCategoriesManager();
         if (!dm) return noDeviceManager(response, "0B0F011F");
         if (!categoriesManager) {
           return writeProblem(response, tableProblem("InternalServerError", 500, "0B0F011F", "0C64106E",
                                                      "error: the categories manager is not available"));
         }
         models::Device device;
         if (auto e = dm->GetDevice(id, device)) {
           return writePartError(response, e, tableProblem("NotFound", 404, "0B0F011F", "0C6F0027",
                                                      "deviceId: " + id + ", error: " + e.message()));
         }
         if (auto e = categoriesManager->SetCategories(categories, id)) {
           return writePartError(response, e, tableProblem("BadRequest", 400, "0B0F011F", diagnosticCodes::kInternalUseOnly,
                                                      "deviceId: " + id + ", error: " + e.message()));
         }
         response.status = 204;
         this->diagnostics.DiagnosticsInfo(userOf(request), "0B0A0112", diagnosticCodes::kInternalUseOnly,
                                           "deviceId: " + id);
       }},
      {"GetCategories", "GET", "/devices/{deviceId}/categories", kRRWRX,
       [this](const models::Request&, const std::vector<std::string>& vars, Response& response) {
         auto* categoriesManager = this->deps.GetCategoriesManager();
         auto categories = categoriesManager ? categoriesManager->GetCategories(vars[0]) : std::nullopt;
         if (!categories) {
           return writeProblem(response,
                               tableProblem("NotFound", 404, "0B0F011E", "0C6F002D", "deviceId : " + vars[0]));
         }
         writeJson(response, *categories, "0B0F011E");
       }},
      {"GetSetupConfig", "GET", "/settings", kRRWRX,
       [this](const models::Request&, const std::vector<std::string>&, Response& response) {
         auto* setup = this->deps.GetSetupConfigManger();
         setupconfig::SetupConfigurations configurations;
         errors::Error e = setup ? setup->GetSetupConfig(configurations)
                                 : errors::Error(errors::Code::NotExist, "the setup configuration is not available");
         if (e) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F011C", "0C64106E",
                                                      "error: " + e.message()));
         }
         writeJson(response, configurations, "0B0F011C");
       }},
      // Changing the settings needs the write scope: the read scope alone
      // must not move the portal or change the policies.
      {"SetSetupConfig", "PUT", "/settings", kRW,
       [this](const models::Request& request, const std::vector<std::string>&, Response& response) {
         std::optional<setupconfig::SetupConfigurations> configurations;
         std::string error;
         if (!json::unmarshal(request.body, configurations, error)) {
           return writeProblem(response, tableProblem("BadRequest", 400, "0B0F011D", "0C641022", "error: " + error));
         }
         auto* setup = this->deps.GetSetupConfigManger();
         errors::Error e = setup ? setup->SetSetupConfig(configurations ? &*configurations : nullptr)
                                 : errors::Error(errors::Code::NotExist, "the setup configuration is not available");
         if (e) {
           return writePartError(response, e, tableProblem("InternalServerError", 500, "0B0F011D", "0C64106E",
                                                      "error: " + e.message()));
         }
         response.status = 204;
       }},
  };
  // Every handler but the index checks the token's scopes first.
  for (const Entry& entry : table) {
    if (entry.name == "Index") {
      routes.push_back({entry.name, entry.method, entry.pattern, entry.handler});
      continue;
    }
    std::vector<std::string> scopes;
    for (const auto& scope : entry.scopes) scopes.push_back("kelvane-orvanet." + scope);
    Handler checked = [this, scopes, handler = entry.handler](const models::Request& request,
                                                             const std::vector<std::string>& vars,
                                                             Response& response) {
      response.headers.emplace_back("Content-Type", kJsonType);
      auto* idm = this->deps.GetIdentityWrapper();
      std::optional<errors::Problem> problem;
      if (idm == nullptr || !idm->RequestAuthorized(request, scopes, problem)) return writeProblem(response, forbidden());
      handler(request, vars, response);
    };
    routes.push_back({entry.name, entry.method, entry.pattern, std::move(checked)});
  }
}

std::unique_ptr<Router> NewRouter() {
  return std::make_unique<Router>(dependencymanager::Singleton(), diagnostics::New(),
                                  [](const std::string& line) { utils::logLine(line); });
}

Response Router::Serve(const models::Request& request) const {
  const auto started = std::chrono::steady_clock::now();
  Response response;
  const Route* matched = nullptr;
  bool otherMethod = false;
  std::string redirect;
  std::vector<std::string> vars;
  for (const auto& route : routes) {
    std::vector<std::string> found;
    if (matchPattern(route.Pattern, request.path, found)) {
      if (route.Method == request.method) {
        matched = &route;
        vars = std::move(found);
        break;
      }
      otherMethod = true;
      continue;
    }
    if (redirect.empty() && !request.path.empty()) {
      const std::string alt = request.path.back() == '/' ? request.path.substr(0, request.path.size() - 1)
                                                         : request.path + "/";
      if (matchPattern(route.Pattern, alt, found)) redirect = alt;
    }
  }
  std::string name;
  if (matched) {
    name = matched->Name;
    matched->HandlerFunc(request, vars, response);
  } else if (otherMethod) {
    response.status = 405;
    response.body = "Method Not Allowed\n";
  } else if (!redirect.empty()) {
    response.status = 301;
    response.headers.emplace_back("Location", redirect);
  } else {
    response.status = 404;
    response.body = "404 page not found\n";
  }
  if (matched && log) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.3fms", ms);
    log(request.method + " " + redactToken(request.uri) + " " + name + " " + took);
  }
  return response;
}

}  // namespace orvanet::api
