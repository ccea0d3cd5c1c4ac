#include "orvanet/services/fileretrieval/client/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/devservices/file_retrieval.h"
#include "test_support.h"

namespace fr = fileretrievalclient;
namespace dev = platform::devservices;
using orvanet::openapi::ErrorCode;

namespace {

struct FileRetrievalClient : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::FileRetrieval service{ca};
  dev::IssuedCertificate device;

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(ca.issueClient("device", "urn:device:A", device));
    ASSERT_TRUE(service.startAll());
  }

  std::shared_ptr<const orvanet::openapi::TlsSettings> tls(const dev::IssuedCertificate* cert) {
    auto t = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    EXPECT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles(cert ? cert->certFile : "", cert ? cert->keyFile : "",
                                                            ca.caFile(), *t, error));
    return t;
  }

  // As the core prepares a download: a client of its own, the base path
  // changed, the device's TLS settings given to the configuration.
  std::shared_ptr<fr::APIClient> downloader(const dev::IssuedCertificate& cert, size_t bound = size_t{512} << 20) {
    auto client = fr::NewAPIClient(fr::NewConfiguration());
    client->ChangeBasePath(service.baseUrl());
    client->GetConfiguration()->HTTPClient = fr::NewDownloadHttpClient(tls(&cert), bound);
    return client;
  }
};

}  // namespace

TEST_F(FileRetrievalClient, DownloadsTheArtifactNamedInTheQuery) {
  service.addArtifact("urn:a b", std::string("\x00\x01payload", 9));
  auto r = downloader(device)->DefaultApi.GetFileFromFileRetrieval(nullptr, "urn:a b");
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.value, std::string("\x00\x01payload", 9));
  const auto req = service.lastRequest();
  EXPECT_EQ(req.target, "/files?artifactId=urn%3Aa+b");
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.headerCount("Content-Type"), 0u);
  EXPECT_EQ(req.clientCommonName, "urn:device:A");
  EXPECT_EQ(orvanet::openapi::queryEscape("YQ+/="), "YQ%2B%2F%3D");
}

TEST_F(FileRetrievalClient, SuccessAnswersByContentType) {
  struct Case {
    const char* type;
    std::string body;
    const char* error;  // empty: success with the body as received
  };
  const Case cases[] = {
      {"application/octet-stream", "", ""},
      {"Application/Octet-Stream; charset=binary", "bytes", ""},
      {"application/json", "\"YWJj\"", ""},
      {"application/json", "{\"a\":1}", "cannot unmarshal object"},
      {"application/json", "\"not base64!\"", "cannot unmarshal string"},
      {"", "bytes", "undefined response type"},
      {"text/plain", "bytes", "undefined response type"},
      // XML passes when its first element is well-formed; the body is still returned as it came.
      {"application/xml", "<a>text</a>", ""},
      {"text/xml; charset=utf-8", "<?xml version=\"1.0\"?><!-- c --><a b='1'><c/>x &amp; y<![CDATA[<z>]]></a>tail", ""},
      {"application/xml", "<!DOCTYPE a [<!ENTITY e \"v\">]><a>&#x41;&#66;</a>", ""},
      {"application/xml", "", "XML syntax error"},
      {"application/xml", "plain text", "XML syntax error"},
      {"application/xml", "<a><b></a>", "XML syntax error"},
      {"application/xml", "<a>", "XML syntax error"},
      {"application/xml", "<!", "XML syntax error"},
      {"application/xml", "<a><!--", "XML syntax error"},
      {"application/xml", "<a b=1/>", "XML syntax error"},
      {"application/xml", "<a>&nbsp;</a>", "XML syntax error"},
      {"application/xml", "<a>\xff</a>", "XML syntax error"},
  };
  auto client = downloader(device);
  for (const Case& c : cases) {
    service.answerNext({200, c.body, c.type, {}});
    auto r = client->DefaultApi.GetFileFromFileRetrieval(nullptr, "x");
    if (*c.error == '\0') {
      ASSERT_FALSE(r.error) << c.type << ": " << r.error.message();
      EXPECT_EQ(r.value, c.body);
    } else {
      ASSERT_EQ(r.error.code(), ErrorCode::Decode) << c.type;
      EXPECT_NE(r.error.message().find(c.error), std::string::npos) << r.error.message();
      EXPECT_EQ(r.error.as<fr::GenericOpenAPIError>()->Body(), c.body);
      EXPECT_TRUE(r.value.empty());
    }
  }
}

TEST_F(FileRetrievalClient, ErrorAnswers) {
  auto client = downloader(device);
  auto r = client->DefaultApi.GetFileFromFileRetrieval(nullptr, "missing");
  const auto* model = std::any_cast<fr::Error>(&r.error.as<fr::GenericOpenAPIError>()->Model());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Message, "unknown artifact");
  service.answerNext({403, R"({"status":403})", "application/json", {}});
  r = client->DefaultApi.GetFileFromFileRetrieval(nullptr, "x");
  EXPECT_EQ(r.error.message(), "403 Forbidden");
  EXPECT_EQ(std::any_cast<fr::Error>(&r.error.as<fr::GenericOpenAPIError>()->Model()), nullptr);
  // Every member of the error record, the text of the error among them.
  service.answerNext({404, R"({"timestamp":7,"path":"/x","status":404,"error":"Not Found","message":"gone"})",
                      "application/json", {}});
  r = client->DefaultApi.GetFileFromFileRetrieval(nullptr, "x");
  model = std::any_cast<fr::Error>(&r.error.as<fr::GenericOpenAPIError>()->Model());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Timestamp, 7);
  EXPECT_EQ(model->Path, "/x");
  EXPECT_EQ(model->Status, 404);
  EXPECT_EQ(model->Error, "Not Found");
  EXPECT_EQ(model->Message, "gone");
}

TEST_F(FileRetrievalClient, CertificateThenNoneNamesASecondAddress) {
  service.addArtifact("pkg", "PACKAGE");
  service.setThenNone(true);
  auto r = downloader(device)->DefaultApi.GetFileFromFileRetrieval(nullptr, "pkg");
  ASSERT_FALSE(r.error) << r.error.message();
  const std::string location = r.response->Header.get("Location");
  ASSERT_FALSE(location.empty());
  // The second fetch is a plain request without the client certificate.
  orvanet::openapi::HttpClientOptions plain;
  plain.tls = tls(nullptr);
  orvanet::openapi::StandardHttpClient http(plain);
  orvanet::openapi::HttpRequest request;
  request.method = "GET";
  std::string error;
  ASSERT_TRUE(orvanet::openapi::Url::parse(location, request.url, error)) << error;
  orvanet::openapi::HttpResponse response;
  std::string body;
  ASSERT_FALSE(http.Do(request, response, body));
  EXPECT_EQ(body, "PACKAGE");
  EXPECT_EQ(service.blobServer().lastRequest().clientCommonName, "");
}

TEST_F(FileRetrievalClient, DownloadOverTheBoundIsRefused) {
  service.addArtifact("big", std::string(4096, 'x'));
  auto r = downloader(device, 1024)->DefaultApi.GetFileFromFileRetrieval(nullptr, "big");
  EXPECT_EQ(r.error.code(), ErrorCode::BodyTooLarge);
  EXPECT_TRUE(r.value.empty());
}

TEST_F(FileRetrievalClient, ConcurrentDownloadsKeepTheirOwnCertificates) {
  dev::IssuedCertificate other;
  ASSERT_TRUE(ca.issueClient("other", "urn:device:B", other));
  service.addArtifact("a", "AAAA");
  service.addArtifact("b", "BBBB");
  auto first = downloader(device);
  auto second = downloader(other);
  std::string gotA, gotB;
  std::thread t1([&] {
    for (int i = 0; i < 5; ++i) gotA += first->DefaultApi.GetFileFromFileRetrieval(nullptr, "a").value;
  });
  std::thread t2([&] {
    for (int i = 0; i < 5; ++i) gotB += second->DefaultApi.GetFileFromFileRetrieval(nullptr, "b").value;
  });
  t1.join();
  t2.join();
  EXPECT_EQ(gotA, std::string(20, 'A'));
  EXPECT_EQ(gotB, std::string(20, 'B'));
  for (const auto& req : service.requests()) {
    EXPECT_EQ(req.clientCommonName, req.query == "artifactId=a" ? "urn:device:A" : "urn:device:B");
  }
}
