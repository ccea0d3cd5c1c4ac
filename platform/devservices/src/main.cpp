// Runs every device-service stand-in at once for manual tests: HTTPS on free
// ports of 127.0.0.1 (the portal and the file retrieval with mutual TLS),
// the authentication service and an "app" remote-access proxy on UNIX
// sockets below the folder given (default: a new temporary folder). Prints
// the addresses and runs until interrupted.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/devservices/auth_tokens.h"
#include "platform/devservices/cert_maker.h"
#include "platform/devservices/certificate_manager.h"
#include "platform/devservices/datalayer_rest.h"
#include "platform/devservices/device_portal.h"
#include "platform/devservices/file_retrieval.h"
#include "platform/devservices/package_manager.h"
#include "platform/devservices/rda_proxy.h"
#include "platform/devservices/system_info.h"
#include "platform/idm/token_issuer.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return;
  ::fchmod(fd, mode);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}
}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    // An option is never taken for a folder: the CA's key would go into it.
    const std::string arg = argv[1];
    const bool help = argc == 2 && (arg == "--help" || arg == "-h");
    std::fprintf(help ? stdout : stderr,
                 "usage: devservices_standin [folder]\n"
                 "Runs the device-service stand-ins on free ports of 127.0.0.1 with a test CA (its key\n"
                 "included) in the folder, by default a new temporary one, and prints their addresses.\n");
    return help ? 0 : 2;
  }
  // The folder holds the CA's key: a temporary one goes at the stop with
  // everything in it, after the services (declared after it) have ended.
  std::string madeDir;
  if (argc > 1) {
    dir = argv[1];
    std::filesystem::create_directories(dir);
  } else {
    std::string tmpl = (std::filesystem::temp_directory_path() / "devservices-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return 1;
    dir = madeDir = tmpl;
  }
  struct RemoveMade {
    const std::string& dir;
    ~RemoveMade() {
      std::error_code ignored;
      if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
  } removeMade{madeDir};
  using namespace platform::devservices;
  TestCa ca(dir);
  if (!ca.ok()) {
    std::fprintf(stderr, "devservices_standin: no test CA in %s\n", dir.c_str());
    return 1;
  }
  const std::string deviceName = "urn:kelvane:device:standin";
  IssuedCertificate device;
  ca.issueClient("device", deviceName, device);
  platform::idm::TokenIssuer issuer;
  const std::string token = issuer.mint("orvanet", {"packagemanager.all.rw", "certificatemanager.all.rw"}, 24 * 3600);

  DevicePortal portal(ca);
  FileRetrieval files(ca);
  CertificateManager certificates(ca);
  PackageManager packages(ca);
  SystemInformation systemInfo(ca);
  DatalayerRest datalayer(ca);
  AuthTokens auth(issuer);
  RdaProxy proxy;
  certificates.setAccessToken(token);
  // A running service keeps no request once answered.
  for (StandIn* service : std::initializer_list<StandIn*>{&portal, &files, &certificates, &packages, &systemInfo,
                                                          &datalayer, &auth, &proxy}) {
    service->setRecordBound(0);
  }
  // One port serves the device's local web services as the device's own
  // web server does (the remote agent's ORVANET_LOCAL_HOST).
  certificates.serveAlso({&packages, &systemInfo, &datalayer});
  std::filesystem::create_directories(dir + "/auth-service");
  std::filesystem::create_directories(dir + "/rda-proxy-service/app");
  const bool ok = portal.start() && files.startAll() && certificates.start() && packages.start() &&
                  systemInfo.start() && datalayer.start() && auth.startUnix(dir + "/auth-service/auth-service.sock") &&
                  proxy.startUnix(dir + "/rda-proxy-service/app/statusAndCommands.sock");
  if (!ok) {
    std::fprintf(stderr, "devservices_standin: a stand-in did not start\n");
    return 1;
  }
  // What the remote agent finds on a device: the device's certificate and
  // key in the certificate manager, which copies them into the agent's
  // store, the CA in that store, and a device template naming the portal.
  const std::string agentDir = dir + "/orvanet";
  certificates.setStoreFolder("orvanet", agentDir + "/certificates");
  certificates.addCertificate("permanent", {"c1", "own", "devicePortalDeviceCert_undeletable.pem", deviceName, false,
                                            readFile(device.certFile)});
  certificates.addCertificate("permanent", {"c2", "ca", "device-ca.crt", "Device CA", true, readFile(ca.caFile())});
  certificates.addKey("permanent", {"k1", "own", "devicePortalDeviceKey_undeletable.pem", readFile(device.keyFile)});
  std::filesystem::create_directories(agentDir + "/certificates/ca");
  std::filesystem::create_directories(agentDir + "/configurations");
  std::filesystem::create_directories(agentDir + "/static");
  writeFile(agentDir + "/certificates/ca/test-ca.crt", readFile(ca.caFile()), 0644);
  writeFile(agentDir + "/configurations/devices.json.template",
            R"([{"name": "ctrl", "url": ")" + portal.origin() + R"(", "deviceType": "ordixCORE", "isMainDevice": true}])",
            0644);
  std::printf("folder              %s (CA %s, device certificate %s)\n", dir.c_str(), ca.caFile().c_str(),
              device.certFile.c_str());
  std::printf("local services      127.0.0.1:%d (certificate manager, package manager, system information, "
              "data-layer REST)\n",
              certificates.port());
  std::printf("remote agent folder %s (-repository %s/configurations -template "
              "%s/configurations/devices.json.template -certstore %s/certificates -static %s/static)\n",
              agentDir.c_str(), agentDir.c_str(), agentDir.c_str(), agentDir.c_str(), agentDir.c_str());
  std::printf("device portal       %s\n", portal.origin().c_str());
  std::printf("file retrieval      %s\n", files.baseUrl().c_str());
  std::printf("certificate manager %s/certificate-manager/api/v2\n", certificates.origin().c_str());
  std::printf("package manager     %s/package-manager/api/v1\n", packages.origin().c_str());
  std::printf("system information  %s/systeminfo/api/v1\n", systemInfo.origin().c_str());
  std::printf("data-layer REST     %s/automation/api/v2\n", datalayer.origin().c_str());
  std::printf("auth service        %s/auth-service/auth-service.sock\n", dir.c_str());
  std::printf("rda proxy (app)     %s/rda-proxy-service/app/statusAndCommands.sock\n", dir.c_str());
  // Where the agent reads it: $SNAP_DATA/service-token/<its name>/<its name>.token.
  const std::string tokenFile = dir + "/service-token/kelvane-orvanet/kelvane-orvanet.token";
  std::filesystem::create_directories(dir + "/service-token/kelvane-orvanet");
  writeFile(tokenFile, token, 0600);  // a credential: readable by the owner only
  std::printf("service token file  %s\n", tokenFile.c_str());
  std::fflush(stdout);
  ::signal(SIGINT, onSignal);
  ::signal(SIGTERM, onSignal);
  while (g_stop == 0) ::pause();
  return 0;
}
