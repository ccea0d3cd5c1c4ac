#include "orvanet/services/certificatemanager/client/client.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/devservices/certificate_manager.h"
#include "test_support.h"

namespace cm = certificatemanagerclient;
namespace dev = platform::devservices;
using orvanet::openapi::ErrorCode;

namespace {

struct CertManager : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::CertificateManager service{ca};
  std::shared_ptr<cm::APIClient> client;
  cm::Context ctx = cm::Context().withValue(cm::ContextAccessToken, std::string("service-token"));

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(service.start());
    service.setAccessToken("service-token");
    auto cfg = cm::NewConfiguration();
    cfg->BasePath = service.origin() + "/certificate-manager/api/v2";
    cfg->HTTPClient = orvanet_test::httpsClient(ca);
    client = cm::NewAPIClient(cfg);
  }

  const cm::Problem* problem(const cm::ApiError& e) {
    const auto* record = e.as<cm::GenericOpenAPIError>();
    return record == nullptr ? nullptr : std::any_cast<cm::Problem>(&record->Model());
  }
};

}  // namespace

TEST_F(CertManager, ListsCertificatesWithTheBearerToken) {
  service.addCertificate("orvanet", dev::StoredCertificate{"device.crt", "own", "device.crt", "urn:dev", false, ""});
  auto r = client->CertificatesApi.GetCertificatesOfApplication(&ctx, "orvanet");
  ASSERT_FALSE(r.error) << r.error.message();
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_EQ(r.value[0].Id, "device.crt");
  EXPECT_EQ(r.value[0].Subject.CommonName, "urn:dev");
  EXPECT_EQ(r.value[0].Serialnumber, "01");
  EXPECT_FALSE(r.value[0].IsCA);
  const auto req = service.lastRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/certificate-manager/api/v2/applications/orvanet/certificates");
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.headerValues("Authorization"), std::vector<std::string>{"Bearer service-token"});
  EXPECT_EQ(req.headerCount("Content-Type"), 0u);
  EXPECT_EQ(req.body, "");

  r = client->CertificatesApi.GetCertificatesOfApplication(&ctx, "permanent");
  ASSERT_FALSE(r.error);
  EXPECT_TRUE(r.value.empty());
}

TEST_F(CertManager, WrongTokenGivesTheProblemSoTheCallerCanRenew) {
  const cm::Context stale = cm::Context().withValue(cm::ContextAccessToken, std::string("stale"));
  auto r = client->KeysApi.GetKeysOfApplication(&stale, "orvanet");
  ASSERT_EQ(r.error.code(), ErrorCode::Status);
  EXPECT_EQ(r.response->StatusCode, 401);
  ASSERT_NE(problem(r.error), nullptr);
  EXPECT_EQ(problem(r.error)->Title, "invalid token");
}

TEST_F(CertManager, UnknownApplicationAndEscapedIds) {
  auto a = client->ApplicationsApi.GetApplication(&ctx, "a b/c");
  EXPECT_EQ(service.lastRequest().target, "/certificate-manager/api/v2/applications/a+b%2Fc");
  ASSERT_NE(problem(a.error), nullptr);  // 404 is declared here
  EXPECT_EQ(a.response->StatusCode, 404);
  auto k = client->KeysApi.GetKeyOfApplication(&ctx, "nobody", "k");
  EXPECT_EQ(k.error.message(), "404 Not Found");
  EXPECT_EQ(problem(k.error), nullptr);  // but not here
  auto all = client->ApplicationsApi.GetAllApplications(&ctx);
  ASSERT_FALSE(all.error) << all.error.message();
  EXPECT_EQ(all.value.size(), 2u);
}

TEST_F(CertManager, RemoveCertificateSucceedsWithoutBodyAndConflictHasNoModel) {
  service.addCertificate("orvanet", dev::StoredCertificate{"ca.crt", "ca", "ca.crt", "CA", true, ""});
  auto r = client->CertificatesApi.RemoveCertificateFromApplication(&ctx, "orvanet", "ca.crt");
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.response->StatusCode, 204);
  EXPECT_TRUE(service.certificates("orvanet").empty());
  service.answerNext({409, R"({"type":"t","title":"busy"})", "application/json", {}});
  r = client->CertificatesApi.RemoveCertificateFromApplication(&ctx, "orvanet", "x");
  EXPECT_EQ(r.error.message(), "409 Conflict");
  EXPECT_EQ(problem(r.error), nullptr);
}

TEST_F(CertManager, CopyTaskCopiesBetweenApplications) {
  service.addCertificate("permanent", dev::StoredCertificate{"root.crt", "ca", "root.crt", "Root", true, "PEM"});
  cm::Task task;
  task.Action = "copy";
  task.Parameters = {{"itemType", "certificate"},
                     {"itemId", "root.crt"},
                     {"srcApplicationId", "permanent"},
                     {"dstApplicationId", "orvanet"},
                     {"dstCategory", "ca"}};
  cm::CreateTaskOpts opts;
  opts.Task = task;
  auto r = client->TasksApi.CreateTask(&ctx, &opts);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.response->StatusCode, 201);
  EXPECT_EQ(r.value.State, "done");
  EXPECT_FALSE(r.value.Id.empty());
  EXPECT_EQ(service.lastRequest().body,
            "{\"action\":\"copy\",\"parameters\":{\"dstApplicationId\":\"orvanet\",\"dstCategory\":\"ca\",\"itemId\":"
            "\"root.crt\",\"itemType\":\"certificate\",\"srcApplicationId\":\"permanent\"}}\n");
  ASSERT_EQ(service.certificates("orvanet").size(), 1u);
  EXPECT_EQ(service.certificates("orvanet")[0].content, "PEM");
}

TEST_F(CertManager, CreateTaskOptionsAndUndecodableAnswers) {
  auto r = client->TasksApi.CreateTask(&ctx, nullptr);
  auto req = service.lastRequest();
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, "");
  EXPECT_EQ(r.response->StatusCode, 400);
  EXPECT_EQ(problem(r.error), nullptr);  // 400 is not declared for CreateTask

  cm::CreateTaskOpts wrong;
  wrong.Task = cm::Key{};
  service.clearRequests();
  r = client->TasksApi.CreateTask(&ctx, &wrong);
  EXPECT_EQ(r.error.message(), "task should be Task");
  EXPECT_FALSE(r.response.has_value());
  EXPECT_EQ(service.requestCount(), 0u);

  service.answerNext({201, "created", "", {}});
  cm::CreateTaskOpts ok;
  ok.Task = cm::Task{};
  r = client->TasksApi.CreateTask(&ctx, &ok);
  EXPECT_EQ(r.error.message(), "undefined response type");
  EXPECT_EQ(r.error.as<cm::GenericOpenAPIError>()->Body(), "created");
}

TEST_F(CertManager, UploadsAreMultipartForms) {
  const std::string path = dir.path() + "/ca.pem";
  std::ofstream(path) << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  cm::ApiError e;
  cm::InlineObject upload{cm::OpenFile::open(path, e), "ca"};
  ASSERT_FALSE(e);
  cm::AddCertificateToApplicationOpts opts;
  opts.InlineObject = upload;
  auto r = client->CertificatesApi.AddCertificateToApplication(&ctx, "orvanet", &opts);
  ASSERT_FALSE(r.error) << r.error.message();
  ASSERT_EQ(r.value.size(), 1u);
  const auto stored = service.certificates("orvanet");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "ca.pem");
  EXPECT_EQ(stored[0].category, "ca");
  EXPECT_EQ(stored[0].content, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  auto req = service.lastRequest();
  const std::string type = req.header("Content-Type");
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
  // The announced length is that of the whole form, closing boundary included.
  const std::string b = type.substr(type.find('=') + 1);
  const std::string form = "--" + b + "\r\nContent-Disposition: form-data; name=\"category\"\r\n\r\nca\r\n--" + b +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"ca.pem\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" + stored[0].content + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(req.header("Content-Length"), std::to_string(form.size()));

  std::ofstream(dir.path() + "/device.key") << "KEY";
  cm::AddKeyToApplicationOpts keyOpts;
  keyOpts.InlineObject1 = cm::InlineObject1{cm::OpenFile::open(dir.path() + "/device.key", e), ""};
  auto k = client->KeysApi.AddKeyToApplication(&ctx, "orvanet", &keyOpts);
  ASSERT_FALSE(k.error) << k.error.message();
  req = service.lastRequest();
  EXPECT_EQ(req.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  EXPECT_EQ(req.body.find("name=\"category\""), std::string::npos);
  EXPECT_EQ(service.keys("orvanet").at(0).content, "KEY");

  keyOpts.InlineObject1 = upload;  // the certificate's record
  k = client->KeysApi.AddKeyToApplication(&ctx, "orvanet", &keyOpts);
  EXPECT_EQ(k.error.message(), "inlineObject1 should be InlineObject1");
}
