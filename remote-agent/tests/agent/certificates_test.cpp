// Certificate lookups and copies against the certificate-manager stand-in,
// and devices.json made from the template.
#include "orvanet/devicemanager/certificates.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/repository/repository.h"
#include "orvanet/utils/s2s_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../test_support.h"
#include "platform/devservices/certificate_manager.h"

namespace dev = platform::devservices;
using namespace std::chrono_literals;

namespace {

struct Certificates : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::CertificateManager manager{ca};
  int tokens = 0;
  std::vector<std::string> handedIn;  // the token each fetch was given

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(manager.start());
    manager.setAccessToken("svc");
  }

  std::unique_ptr<orvanet::devicemanager::CertificateLookup> lookup() {
    orvanet::devicemanager::CertificateOptions o;
    o.host = "127.0.0.1:" + std::to_string(manager.port());
    o.httpClient = orvanet_test::httpsClient(ca);
    o.fetchToken = [this](std::string& t) {
      ++tokens;
      handedIn.push_back(t);
      t = "svc";
      return orvanet::errors::Error{};
    };
    o.retryDelay = 1ms;
    o.attempts = 3;
    return std::make_unique<orvanet::devicemanager::CertificateLookup>(o);
  }

  void permanentDevice() {
    manager.addCertificate("permanent", {"c1", "own", "device.crt", "urn:kelvane:device:0001", false, "CERT"});
    manager.addCertificate("permanent", {"c2", "ca", "device-ca.crt", "Device CA", true, "CA"});
    manager.addKey("permanent", {"k1", "own", "device.hsm", "KEY"});
  }
};

TEST_F(Certificates, FirstStartCopiesFromPermanentAndWritesTheConfiguration) {
  permanentDevice();
  auto l = lookup();
  EXPECT_FALSE(l->compareClientCertificates()) << "nothing in the agent's application yet";
  certificatemanagerclient::Certificate cert;
  certificatemanagerclient::Key key;
  ASSERT_FALSE(l->ensureCertificates(cert, key));
  EXPECT_EQ(cert.Name, "device.crt");
  EXPECT_EQ(key.Name, "device.hsm");
  std::optional<certificatemanagerclient::Certificate> own, ownCa;
  ASSERT_FALSE(l->checkCertificate("orvanet", own, ownCa));
  ASSERT_TRUE(own);
  ASSERT_TRUE(ownCa);
  std::optional<certificatemanagerclient::Key> ownKey;
  EXPECT_FALSE(l->checkKey("orvanet", true, ownKey));
  EXPECT_TRUE(l->compareClientCertificates());

  const std::string folder = dir.path() + "/repo";
  std::filesystem::create_directories(folder);
  std::ofstream(dir.path() + "/template.json") << R"([{"name":"ctrl","url":"https://portal","deviceType":"ordixCORE","isMainDevice":true}])";
  auto repo = orvanet::repository::NewFileBasedRepo(folder, dir.path() + "/template.json");
  std::vector<orvanet::models::Device> records;
  ASSERT_FALSE(orvanet::devicemanager::createConfiguration(*repo, cert, key, records));
  std::vector<orvanet::models::Device> stored;
  ASSERT_FALSE(repo->GetDevices(stored));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Id, "urn:kelvane:device:0001");
  EXPECT_EQ(stored[0].Certificate, "device.crt");
  EXPECT_EQ(stored[0].Privatekey, "device.hsm");
}

TEST_F(Certificates, TemplateWithoutExactlyOneRecordIsRefused) {
  const std::string folder = dir.path() + "/repo";
  std::filesystem::create_directories(folder);
  for (const char* body : {"[]", R"([{"name":"a"},{"name":"b"}])"}) {
    std::ofstream(dir.path() + "/template.json") << body;
    auto repo = orvanet::repository::NewFileBasedRepo(folder, dir.path() + "/template.json");
    std::vector<orvanet::models::Device> records;
    auto e = orvanet::devicemanager::createConfiguration(*repo, {}, {}, records);
    EXPECT_EQ(e.message(), "error getting devices configuration template: Number of entries not equal 1") << body;
    EXPECT_FALSE(std::filesystem::exists(folder + "/devices.json"));
  }
}

TEST_F(Certificates, LookupsAndTheirErrors) {
  auto l = lookup();
  std::optional<certificatemanagerclient::Certificate> cert, caCert;
  auto e = l->checkCertificate("permanent", cert, caCert);
  EXPECT_EQ(e.message(), "No certificate found for permanent");
  // A certificate named device.crt without a urn: common name is not the device's.
  manager.addCertificate("permanent", {"x", "own", "device.crt", "someone", false, "C"});
  manager.addCertificate("permanent", {"y", "own", "devicePortalDeviceCert_undeletable.pem", "urn:p", false, "C"});
  ASSERT_FALSE(l->checkCertificate("permanent", cert, caCert));
  EXPECT_EQ(cert->Name, "devicePortalDeviceCert_undeletable.pem");
  std::optional<certificatemanagerclient::Key> key;
  e = l->checkKey("permanent", false, key);
  EXPECT_EQ(e.message(), "No key found for permanent");
  // A wrong token is refreshed once per 401.
  manager.setAccessToken("other");
  const int before = tokens;
  EXPECT_TRUE(l->checkCertificate("permanent", cert, caCert));
  EXPECT_EQ(tokens, before + 3);
  // Each refresh is given the token in use, so a token file that still
  // holds it is passed over for the authentication service.
  ASSERT_EQ(handedIn.size(), static_cast<size_t>(tokens));
  EXPECT_EQ(handedIn.front(), "");
  for (size_t i = static_cast<size_t>(before); i < handedIn.size(); ++i) EXPECT_EQ(handedIn[i], "svc") << i;
}

}  // namespace

// A certificate manager that answers 404 ends each of the start-up's three
// attempts at once; the attempts wait 5 s and 10 s (and up to 100 ms more)
// before the second and third, each failure is diagnosed twice, and the
// answer lists the three errors.
TEST_F(Certificates, EveryAttemptRefusedEndsInAllAttemptsFail) {
  dev::Answer notFound;
  notFound.status = 404;
  notFound.body = R"({"title":"unknown application"})";
  notFound.contentType = "application/json";
  manager.answerNext(notFound, 100);
  const std::string folder = dir.path() + "/repo";
  std::ofstream(dir.path() + "/template.json") << R"([{"name":"ctrl","url":"https://portal"}])";
  auto repo = orvanet::repository::NewFileBasedRepo(folder, dir.path() + "/template.json");
  auto l = lookup();
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::string> diagnoses;
  orvanet::devicemanager::ConfigurationOptions options;
  options.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };
  options.diagnosis = [&](const std::string& main, const std::string& detailed, const std::string& text) {
    diagnoses.push_back(main + " " + detailed + " " + text);
  };
  std::vector<orvanet::models::Device> records{orvanet::models::Device{}};
  const auto e = orvanet::devicemanager::ensureDeviceConfiguration(*repo, *l, options, records);
  EXPECT_EQ(e.message(),
            "All attempts fail:\n#1: certificates not found\n#2: certificates not found\n#3: certificates not found");
  EXPECT_TRUE(records.empty());
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_GE(waits[0], 5000ms);
  EXPECT_LE(waits[0], 5100ms);
  EXPECT_GE(waits[1], 10000ms);
  EXPECT_LE(waits[1], 10100ms);
  const std::vector<std::string> each = {"0B0F011A 0C6F002A error: certificates not found",
                                         "0B0F011A Internal use only error: certificates not found"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), each.begin(), each.end());
  EXPECT_EQ(diagnoses, expected);
  // One list of each application per attempt, no retry after a 404.
  EXPECT_EQ(manager.requestCount(), 6u);
  EXPECT_FALSE(std::filesystem::exists(folder + "/devices.json"));
}

TEST_F(Certificates, DeletingTheClientFilesTriesBothAndReportsEitherFailing) {
  const struct {
    const char* name;
    bool certificatePresent, keyPresent;
    const char* keyName;
    bool fails;
  } cases[] = {
      {"both present", true, true, "device.key", false},
      {"certificate missing", false, true, "device.key", true},
      {"key missing", true, false, "device.key", true},
      {"key name no file name", true, true, "../device.key", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvanet_test::TempDir folder;
    orvanet::certificatestore::certificateStoreImpl store(folder.path() + "/store", orvanet::utils::Os());
    const std::string certFile = store.GetPathOfClientCertificate("device.crt");
    const std::string keyFile = store.GetPathOfClientPrivatekey("device.key");
    if (c.certificatePresent) std::ofstream(certFile) << "CERT";
    if (c.keyPresent) std::ofstream(keyFile) << "KEY";
    orvanet::models::Device record;
    record.Certificate = "device.crt";
    record.Privatekey = c.keyName;
    auto e = orvanet::devicemanager::deleteClientCertificateAndKey(store, orvanet::utils::Os(), record);
    EXPECT_EQ(static_cast<bool>(e), c.fails);
    if (c.fails) {
      EXPECT_EQ(e.message(), "error in deleteClientCertificateAndKey");
    }
    // The other removal is tried all the same.
    EXPECT_FALSE(std::filesystem::exists(certFile));
    EXPECT_EQ(std::filesystem::exists(keyFile), std::string(c.keyName) != "device.key" && c.keyPresent);
  }
}

namespace {

// The real file system with a token file that reads as given.
class TokenFile final : public orvanet::utils::OsFunctions {
 public:
  std::string ExpandEnv(const std::string& t) const override { return os.ExpandEnv(t); }
  std::string Getenv(const std::string& n) const override { return os.Getenv(n); }
  bool IsNotExist(const orvanet::errors::Error& e) const override { return os.IsNotExist(e); }
  orvanet::errors::Error MkdirAll(const std::string& p, mode_t m) const override { return os.MkdirAll(p, m); }
  orvanet::errors::Error OpenFile(const std::string& p, int f, mode_t m, orvanet::utils::File& file) const override {
    return os.OpenFile(p, f, m, file);
  }
  orvanet::errors::Error ReadFile(const std::string& p, std::string& c) const override { return os.ReadFile(p, c); }
  orvanet::errors::Error Remove(const std::string& p) const override { return os.Remove(p); }
  orvanet::errors::Error RemoveAll(const std::string& p) const override { return os.RemoveAll(p); }
  orvanet::errors::Error Stat(const std::string& p, struct stat& i) const override { return os.Stat(p, i); }
  orvanet::errors::Error UpdateToken(std::string& t) const override {
    if (!readable) return orvanet::errors::Error(orvanet::errors::Code::NotExist, "stat token: no such file");
    t = content;
    return {};
  }
  orvanet::errors::Error WriteFile(const std::string& p, const std::string& d, mode_t m) const override {
    return os.WriteFile(p, d, m);
  }
  bool readable = true;
  std::string content;

 private:
  const orvanet::utils::OsFunctions& os = orvanet::utils::Os();
};

class CountingS2S final : public orvanet::utils::S2SHelper {
 public:
  orvanet::errors::Error S2SUpdateToken(std::string& token) const override {
    ++calls;
    token = "from-service";
    return {};
  }
  mutable int calls = 0;
};

}  // namespace

// At start the token file is taken as it reads, an empty one too; only a
// file that cannot be read sends the manager to the authentication service.
TEST(DeviceManagerToken, TheFirstTokenComesFromTheFileUnlessItCannotBeRead) {
  orvanet_test::TempDir dir;
  struct Case {
    bool readable;
    std::string content;
    int serviceCalls;
  } cases[] = {{true, "tok", 0}, {true, "", 0}, {false, "", 1}};
  for (const auto& c : cases) {
    TokenFile os;
    os.readable = c.readable;
    os.content = c.content;
    CountingS2S s2s;
    auto repository = orvanet::repository::NewFileBasedRepo(dir.path(), dir.path() + "/template.json", os);
    auto manager = orvanet::devicemanager::NewDeviceManager(*repository, nullptr, nullptr, os, s2s, nullptr);
    EXPECT_EQ(s2s.calls, c.serviceCalls) << c.readable << " '" << c.content << "'";
  }
}
