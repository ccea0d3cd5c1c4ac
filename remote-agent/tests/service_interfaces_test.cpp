// The interfaces through which the agent's core holds the service clients:
// each reaches its client's operation, with the request the operation
// builds and the answer it judges.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "orvanet/services/authservice/authservice.h"
#include "orvanet/services/certificatemanager/certificatemanager.h"
#include "orvanet/services/fileretrieval/fileretrieval.h"
#include "orvanet/services/packagemanager/packagemanager.h"
#include "orvanet/services/rdaproxy/rdaproxy.h"
#include "orvanet/services/tessarine/tessarine.h"

using orvanet::openapi::Error;
using orvanet::openapi::HttpClient;
using orvanet::openapi::HttpRequest;
using orvanet::openapi::HttpResponse;

namespace {

// Answers every request with one canned answer and keeps what was sent.
class Recorder final : public HttpClient {
 public:
  Recorder(int status, std::string contentType, std::string body)
      : status_(status), contentType_(std::move(contentType)), body_(std::move(body)) {}
  Error Do(const HttpRequest& request, HttpResponse& response, std::string& body) override {
    std::lock_guard<std::mutex> guard(lock_);
    sent_.push_back(request.method + " " + request.url.requestUri());
    response.StatusCode = status_;
    response.Status = std::to_string(status_) + (status_ < 300 ? " OK" : " Not Found");
    if (!contentType_.empty()) response.Header.add("Content-Type", contentType_);
    body = body_;
    return Error();
  }
  std::vector<std::string> sent() {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
  }

 private:
  int status_;
  std::string contentType_;
  std::string body_;
  std::mutex lock_;
  std::vector<std::string> sent_;
};

struct Case {
  const char* what;
  std::string answer;  // JSON body of a 200 answer
  std::string sent;    // method and request target
  // Calls the interface on a client whose transport is `http`; false when
  // the call did not come back as a decoded success.
  std::function<bool(std::shared_ptr<HttpClient> http, std::string& detail)> call;
};

template <class Package>
std::shared_ptr<typename Package::APIClient> clientOver(std::shared_ptr<orvanet::openapi::Configuration> cfg,
                                                        std::shared_ptr<HttpClient> http) {
  cfg->HTTPClient = std::move(http);
  return Package::NewAPIClient(std::move(cfg));
}

struct Auth {
  using APIClient = authservice::APIClient;
  static auto NewAPIClient(std::shared_ptr<orvanet::openapi::Configuration> c) { return authservice::NewAPIClient(c); }
};
struct Cm {
  using APIClient = certificatemanagerclient::APIClient;
  static auto NewAPIClient(std::shared_ptr<orvanet::openapi::Configuration> c) {
    return certificatemanagerclient::NewAPIClient(c);
  }
};
struct Pm {
  using APIClient = packagemanagerclient::APIClient;
  static auto NewAPIClient(std::shared_ptr<orvanet::openapi::Configuration> c) {
    return packagemanagerclient::NewAPIClient(c);
  }
};
struct Fr {
  using APIClient = fileretrievalclient::APIClient;
  static auto NewAPIClient(std::shared_ptr<orvanet::openapi::Configuration> c) {
    return fileretrievalclient::NewAPIClient(c);
  }
};
struct Ts {
  using APIClient = tessarineclient::APIClient;
  static auto NewAPIClient(std::shared_ptr<orvanet::openapi::Configuration> c) { return tessarineclient::NewAPIClient(c); }
};
struct Rp {
  using APIClient = rdaproxyclient::APIClient;
  static auto NewAPIClient(std::shared_ptr<orvanet::openapi::Configuration> c) { return rdaproxyclient::NewAPIClient(c); }
};

auto cmOver(std::shared_ptr<HttpClient> http) {
  return clientOver<Cm>(certificatemanagerclient::NewConfiguration(), http);
}
auto pmOver(std::shared_ptr<HttpClient> http) { return clientOver<Pm>(packagemanagerclient::NewConfiguration(), http); }
auto tsOver(std::shared_ptr<HttpClient> http) { return clientOver<Ts>(tessarineclient::NewConfiguration(), http); }
auto rpOver(std::shared_ptr<HttpClient> http) { return clientOver<Rp>(rdaproxyclient::NewConfiguration(), http); }

template <class R>
bool ok(const R& r, std::string& detail) {
  detail = r.error.message();
  return !r.error && r.response && r.response->StatusCode == 200;
}

}  // namespace

TEST(ServiceInterfaces, EachReachesItsClientsOperation) {
  const Case cases[] = {
      {"auth create", R"({"access_token":"t","token_type":"Bearer"})", "POST /services/auth/token",
       [](auto http, std::string& d) {
         auto api = authservice::NewAuthenticationApi(clientOver<Auth>(authservice::NewConfiguration(), http));
         auto r = api->CreateToken(nullptr, authservice::ServiceCredentials{"a", 1, {}});
         return ok(r, d) && r.value.AccessToken == "t";
       }},
      {"auth destroy", "{}", "DELETE /auth/token",
       [](auto http, std::string& d) {
         return ok(authservice::NewAuthenticationApi(clientOver<Auth>(authservice::NewConfiguration(), http))
                       ->DestroyToken(nullptr),
                   d);
       }},
      {"certificates of an application", R"([{"id":"c","category":"ca","isCA":true}])",
       "GET /certificate-manager/api/v2/applications/a+b%2Fc/certificates",
       [](auto http, std::string& d) {
         auto r = certificatemanager::NewCertificatesApi(cmOver(http))->GetCertificatesOfApplication(nullptr, "a b/c");
         return ok(r, d) && r.value.size() == 1 && r.value[0].IsCA;
       }},
      {"keys of an application", R"([{"id":"k","name":"device.hsm"}])",
       "GET /certificate-manager/api/v2/applications/orvanet/keys",
       [](auto http, std::string& d) {
         auto r = certificatemanager::NewKeysApi(cmOver(http))->GetKeysOfApplication(nullptr, "orvanet");
         return ok(r, d) && r.value.size() == 1 && r.value[0].Name == "device.hsm";
       }},
      {"certificate manager task", R"({"id":"t","action":"copy"})", "POST /certificate-manager/api/v2/tasks",
       [](auto http, std::string& d) {
         certificatemanagerclient::CreateTaskOpts opts;
         certificatemanagerclient::Task task;
         task.Action = "copy";
         opts.Task = task;
         auto r = certificatemanager::NewTasksApi(cmOver(http))->CreateTask(nullptr, &opts);
         return ok(r, d) && r.value.Id == "t";
       }},
      {"data-layer node read", R"({"type":"bool8","value":true})", "GET /automation/api/v2/nodes/a+b%2Fc",
       [](auto http, std::string& d) {
         auto r = tessarine::NewGenericApi(tsOver(http))->ReadNode(nullptr, "a b/c", nullptr);
         return ok(r, d) && r.value.Type == "bool8";
       }},
      {"data-layer node write", "", "PUT /automation/api/v2/nodes/scheduler%2Fadmin%2Fstate",
       [](auto http, std::string& d) {
         tessarineclient::UpdateNodeOpts opts;
         tessarineclient::Data data;
         data.Type = "object";
         opts.Data = data;
         return ok(tessarine::NewGenericApi(tsOver(http))->UpdateNode(nullptr, "scheduler/admin/state", &opts), d);
       }},
      {"package by id", R"({"id":"p"})", "GET /package-manager/api/v1/packages/a+b%2Fc",
       [](auto http, std::string& d) {
         auto r = packagemanager::NewPackagesApi(pmOver(http))
                      ->GetPackageById(nullptr, "a b/c", nullptr);
         return ok(r, d) && r.value.Id == "p";
       }},
      {"package details", "{}", "GET /package-manager/api/v1/packages/p/details",
       [](auto http, std::string& d) {
         return ok(packagemanager::NewPackagesApi(pmOver(http))
                       ->GetPackageDetailsById(nullptr, "p"),
                   d);
       }},
      {"packages", "[]", "GET /package-manager/api/v1/packages",
       [](auto http, std::string& d) {
         return ok(packagemanager::NewPackagesApi(pmOver(http))
                       ->GetPackages(nullptr),
                   d);
       }},
      {"upload", "", "POST /package-manager/api/v1/packages",
       [](auto http, std::string& d) {
         packagemanagerclient::InstallPackageFromUploadOpts opts;
         opts.Update = true;
         return ok(packagemanager::NewPackagesApi(pmOver(http))
                       ->InstallPackageFromUpload(nullptr, &opts),
                   d);
       }},
      {"create task", R"({"id":"7"})", "POST /package-manager/api/v1/tasks",
       [](auto http, std::string& d) {
         return ok(packagemanager::NewTasksApi(pmOver(http))
                       ->CreateTask(nullptr, nullptr),
                   d);
       }},
      {"get task", R"({"id":"7"})", "GET /package-manager/api/v1/tasks/7",
       [](auto http, std::string& d) {
         return ok(packagemanager::NewTasksApi(pmOver(http))
                       ->GetTask(nullptr, "7"),
                   d);
       }},
      {"manifests", "[]", "GET /package-manager/api/v1/manifests",
       [](auto http, std::string& d) {
         return ok(packagemanager::NewManifestsApi(pmOver(http))
                       ->GetManifests(nullptr),
                   d);
       }},
      {"download after a new base path", R"("aGk=")", "GET /files?artifactId=a+b",
       [](auto http, std::string& d) {
         auto client = clientOver<Fr>(fileretrievalclient::NewConfiguration(), http);
         auto holder = fileretrieval::NewClient(client);
         holder->ChangeBasePath("http://svc/files");
         if (holder->GetConfiguration() != client->GetConfiguration()) return false;
         auto r = fileretrieval::NewFileRetrievalApi(client)->GetFileFromFileRetrieval(nullptr, "a b");
         return ok(r, d) && r.value == R"("aGk=")";
       }},
      {"status", "[]", "GET /api/v1/status",
       [](auto http, std::string& d) {
         return ok(rdaproxy::NewStateApi(rpOver(http))->GetStatus(nullptr),
                   d);
       }},
      {"get command", R"({"id":"c","cmd":"x","target":"t"})", "GET /api/v1/commands/c",
       [](auto http, std::string& d) {
         auto r =
             rdaproxy::NewCommandsApi(rpOver(http))->GetCommand(nullptr, "c");
         return ok(r, d) && r.value.Cmd == "x";
       }},
  };
  for (const Case& c : cases) {
    auto http = std::make_shared<Recorder>(200, "application/json", c.answer);
    std::string detail;
    EXPECT_TRUE(c.call(http, detail)) << c.what << ": " << detail;
    EXPECT_EQ(http->sent(), std::vector<std::string>{c.sent}) << c.what;
  }
}

// An error answer comes back through the interface as the client's error
// record, with its model where the operation declares one.
TEST(ServiceInterfaces, ErrorAnswersKeepTheClientsErrorRecord) {
  auto http = std::make_shared<Recorder>(404, "application/json", R"({"type":"t","title":"gone"})");
  auto r = packagemanager::NewTasksApi(pmOver(http))
               ->GetTask(nullptr, "9");
  ASSERT_TRUE(r.error);
  const auto* record = r.error.as<packagemanagerclient::GenericOpenAPIError>();
  ASSERT_NE(record, nullptr);
  const auto* problem = std::any_cast<packagemanagerclient::Problem>(&record->Model());
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->Title, "gone");
}
