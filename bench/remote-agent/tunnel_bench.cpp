// A GET from the portal's side through the tunnel to the local web server
// and back, next to the same GET sent directly to the local server over
// HTTPS (a new TLS connection each, as the tunnel makes one per request).
// Medians per iteration are compared against the goals: at most 3 times the
// direct round trip for 1 KiB, at most 2 times for 1 MiB.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_tctildr.h>
#include <unistd.h>

#include <fstream>

#include "../../remote-agent/tpm/tss.h"
#include "../../remote-agent/tunnel/logger_seam.h"
#include "../../remote-agent/tunnel/tunnel_seam.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/tpm/tpm.h"
#include "platform/devservices/device_portal.h"
#include "orvanet/tunnel/tunnel.h"
#include "platform/devservices/cert_maker.h"
#include "platform/devservices/tunnel_standins.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Stand {
  Stand() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanet_bench_XXXXXX").string();
    dir = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    orvanet::tunnel::seam::setRootSink([](const std::string&) {});  // the log is not measured
    ca = std::make_unique<platform::devservices::TestCa>(dir);
    portal = std::make_unique<platform::devservices::TunnelPortal>(*ca);
    local = std::make_unique<platform::devservices::LocalWebServer>(*ca);
    platform::devservices::IssuedCertificate device;
    ok = ca->ok() && portal->start() && local->start() && ca->issueClient("device", "urn:bench", device);
    if (!ok) return;
    std::string error;
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
    auto trust = std::make_shared<orvanet::openapi::TlsSettings>();
    ok = orvanet::openapi::TlsSettings::fromPemFiles(device.certFile, device.keyFile, ca->caFile(), *tls, error) &&
         orvanet::openapi::TlsSettings::fromPemFiles("", "", ca->caFile(), *trust, error);
    client.Header = "com.velor.deviceportal.deviceId";
    client.Token = "urn:bench";
    client.Tunnel = portal->url();
    client.Server = local->origin();
    client.TLSClientConfig = tls;
    client.LocalTls = trust;
    client.Log.SetLevel(orvanet::tunnel::Level::Error);
    orvanet::tunnel::seam::Access::waits(client).stopClose = 10ms;
    ok = ok && !client.Start() && portal->waitConnections(1, 10s);
    orvanet::openapi::HttpClientOptions options;
    options.tls = trust;
    options.maxBodyBytes = 4u << 20;
    direct = std::make_unique<orvanet::openapi::StandardHttpClient>(options);
  }
  ~Stand() {
    client.Stop();
    local->stop();
    portal->stop();
    orvanet::tunnel::seam::setRootSink(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  bool ok = false;
  std::unique_ptr<platform::devservices::TestCa> ca;
  std::unique_ptr<platform::devservices::TunnelPortal> portal;
  std::unique_ptr<platform::devservices::LocalWebServer> local;
  orvanet::tunnel::WSTunnelClient client;
  std::unique_ptr<orvanet::openapi::StandardHttpClient> direct;
};

Stand& stand() {
  static Stand s;
  return s;
}

std::map<std::string, double>& medians() {
  static std::map<std::string, double> m;
  return m;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_TunnelGet(benchmark::State& state) {
  Stand& s = stand();
  if (!s.ok) {
    state.SkipWithError("stand-ins not started");
    return;
  }
  const std::string target = "/size/" + std::to_string(state.range(0));
  std::vector<double> times;
  int16_t id = 1;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string message;
    if (!s.portal->sendRequest(id, "GET " + target + " HTTP/1.1\r\nHost: portal\r\n\r\n") ||
        !s.portal->receiveFor(id, message, 10s) || message.size() < static_cast<size_t>(state.range(0)) ||
        message.compare(2, 15, "HTTP/1.1 200 OK") != 0) {  // after the id: an error page is not the GET named
      state.SkipWithError("no answer through the tunnel");
      return;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    id = static_cast<int16_t>(id % 30000 + 1);
  }
  state.counters["median_us"] = median(times);
  medians()["tunnel/" + std::to_string(state.range(0))] = median(times);
}
BENCHMARK(BM_TunnelGet)->Arg(1024)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DirectGet(benchmark::State& state) {
  Stand& s = stand();
  if (!s.ok) {
    state.SkipWithError("stand-ins not started");
    return;
  }
  orvanet::openapi::HttpRequest request;
  request.method = "GET";
  std::string error;
  orvanet::openapi::Url::parse(s.local->origin() + "/size/" + std::to_string(state.range(0)), request.url, error);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    orvanet::openapi::HttpResponse response;
    std::string body;
    if (s.direct->Do(request, response, body) || body.size() != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("direct GET failed");
      return;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["median_us"] = median(times);
  medians()["direct/" + std::to_string(state.range(0))] = median(times);
}
BENCHMARK(BM_DirectGet)->Arg(1024)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A mutual-TLS server and two clients: one with a PEM key, one whose key is
// held in a software TPM.
struct Handshakes {
  Handshakes() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanet_tpmbench_XXXXXX").string();
    dir = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    ::setenv("TSS2_LOG", "all+NONE", 0);
    ca = std::make_unique<platform::devservices::TestCa>(dir);
    portal = std::make_unique<platform::devservices::DevicePortal>(*ca);
    platform::devservices::IssuedCertificate device;
    if (!ca->ok() || !portal->start() || !ca->issueClient("pem", "urn:pem", device)) return;
    std::string error;
    pem = std::make_shared<orvanet::openapi::TlsSettings>();
    if (!orvanet::openapi::TlsSettings::fromPemFiles(device.certFile, device.keyFile, ca->caFile(), *pem, error)) return;
    ok = true;
    tpmOk = startTpm() && makeTpmKey();
  }
  ~Handshakes() {
    portal->stop();
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  bool startTpm() {
    socket = dir + "/tpm.sock";
    ::mkdir((dir + "/state").c_str(), 0700);
    pid = ::fork();
    if (pid == 0) {
      const std::string state = "dir=" + dir + "/state";
      const std::string server = "type=unixio,path=" + socket;
      const std::string ctrl = "type=unixio,path=" + socket + ".ctrl";
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
      ::execlp("swtpm", "swtpm", "socket", "--tpm2", "--tpmstate", state.c_str(), "--server", server.c_str(), "--ctrl",
               ctrl.c_str(), "--flags", "not-need-init,startup-clear", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    struct stat info {};
    for (int i = 0; i < 300 && ::stat((socket + ".ctrl").c_str(), &info) != 0; ++i) std::this_thread::sleep_for(10ms);
    return pid > 0 && ::stat(socket.c_str(), &info) == 0;
  }
  bool makeTpmKey() {
    TSS2_TCTI_CONTEXT* tcti = nullptr;
    ESYS_CONTEXT* esys = nullptr;
    if (Tss2_TctiLdr_Initialize(("swtpm:path=" + socket).c_str(), &tcti) != 0 ||
        Esys_Initialize(&esys, tcti, nullptr) != 0) {
      return false;
    }
    uint32_t parent = 0;
    bool done = !orvanet::tpm::ensureParent(esys, 0x81000002, false, parent);
    TPM2B_PUBLIC in{};
    in.publicArea.type = TPM2_ALG_ECC;
    in.publicArea.nameAlg = TPM2_ALG_SHA256;
    in.publicArea.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN |
                                     TPMA_OBJECT_USERWITHAUTH | TPMA_OBJECT_SIGN_ENCRYPT;
    in.publicArea.parameters.eccDetail.symmetric.algorithm = TPM2_ALG_NULL;
    in.publicArea.parameters.eccDetail.scheme.scheme = TPM2_ALG_NULL;
    in.publicArea.parameters.eccDetail.curveID = TPM2_ECC_NIST_P256;
    in.publicArea.parameters.eccDetail.kdf.scheme = TPM2_ALG_NULL;
    TPM2B_SENSITIVE_CREATE sensitive{};
    TPM2B_DATA outside{};
    TPML_PCR_SELECTION pcrs{};
    TPM2B_PRIVATE* priv = nullptr;
    TPM2B_PUBLIC* pub = nullptr;
    done = done && Esys_Create(esys, parent, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive, &in, &outside,
                               &pcrs, &priv, &pub, nullptr, nullptr, nullptr) == 0;
    auto save = [](const std::string& path, auto* blob, auto marshal) {
      std::string bytes(4096, '\0');
      size_t offset = 0;
      if (marshal(blob, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), &offset) != 0) return false;
      bytes.resize(offset);
      std::ofstream(path, std::ios::binary) << bytes;
      return true;
    };
    done = done && save(dir + "/key.hsm", priv, Tss2_MU_TPM2B_PRIVATE_Marshal) &&
           save(dir + "/key.pub", pub, Tss2_MU_TPM2B_PUBLIC_Marshal);
    Esys_Free(priv);
    Esys_Free(pub);
    Esys_Finalize(&esys);
    Tss2_TctiLdr_Finalize(&tcti);
    orvanet::tpm::TlsCertificate bare;
    orvanet::tpm::TlsCertificate key;
    std::string certFile;
    // The first load saves the key's context, through which the TPM
    // reports the public key to certify.
    done = done && !orvanet::tpm::TpmImpl().GetTlsCertificate(socket, dir + "/key.hsm", dir + "/key.pub", "", bare);
    orvanet::tpm::TPM record;
    record.TpmDevice = socket;
    record.TpmHandleFile = dir + "/key.ctx";
    std::shared_ptr<EVP_PKEY> publicKey = done ? record.Public() : nullptr;
    done = done && publicKey && ca->issueClientForKey("tpm", "urn:tpm", publicKey.get(), certFile) &&
           !orvanet::tpm::TpmImpl().GetTlsCertificate(socket, dir + "/key.hsm", dir + "/key.pub", certFile, key) &&
           !key.chain.empty() && key.privateKey;
    if (!done) return false;
    tpm = std::make_shared<orvanet::openapi::TlsSettings>(*pem);
    tpm->certificate = key.chain.front();
    tpm->privateKey = key.privateKey;
    const std::string scheme = key.signatureAlgorithm;
    tpm->configure = [scheme](SSL_CTX* ctx) { return orvanet::tpm::restrictToKeyScheme(ctx, scheme); };
    return true;
  }
  std::string dir;
  bool ok = false;
  bool tpmOk = false;
  std::string socket;
  pid_t pid = -1;
  std::unique_ptr<platform::devservices::TestCa> ca;
  std::unique_ptr<platform::devservices::DevicePortal> portal;
  std::shared_ptr<orvanet::openapi::TlsSettings> pem;
  std::shared_ptr<orvanet::openapi::TlsSettings> tpm;
};

Handshakes& handshakes() {
  static Handshakes h;
  return h;
}

// One HTTPS request on a new connection: the handshake with the client
// certificate dominates it.
void handshakeBench(benchmark::State& state, bool withTpm) {
  Handshakes& h = handshakes();
  if (!h.ok || (withTpm && !h.tpmOk)) {
    state.SkipWithError(withTpm ? "software TPM not available" : "stand-in not started");
    return;
  }
  orvanet::openapi::HttpClientOptions options;
  options.tls = withTpm ? h.tpm : h.pem;
  orvanet::openapi::StandardHttpClient client(options);
  orvanet::openapi::HttpRequest request;
  request.method = "GET";
  std::string error;
  orvanet::openapi::Url::parse(h.portal->origin() + "/handshake", request.url, error);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    orvanet::openapi::HttpResponse response;
    std::string body;
    if (client.Do(request, response, body) || response.StatusCode == 0) {
      state.SkipWithError("handshake failed");
      return;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  medians()[withTpm ? "handshake/tpm" : "handshake/pem"] = median(times);
  state.counters["median_us"] = median(times);
}
void BM_HandshakePemKey(benchmark::State& state) { handshakeBench(state, false); }
void BM_HandshakeTpmKey(benchmark::State& state) { handshakeBench(state, true); }
BENCHMARK(BM_HandshakePemKey)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandshakeTpmKey)->UseRealTime()->Unit(benchmark::kMicrosecond);

void compare(const char* label, long size, double goal) {
  const auto t = medians().find("tunnel/" + std::to_string(size));
  const auto d = medians().find("direct/" + std::to_string(size));
  if (t == medians().end() || d == medians().end() || d->second <= 0) {
    std::printf("%s: not measured\n", label);
    return;
  }
  const double ratio = t->second / d->second;
  std::printf("%s: tunnel %.1f us, direct %.1f us (medians), ratio %.2f, goal <= %.0f: %s\n", label, t->second,
              d->second, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  compare("GET 1 KiB", 1024, 3);
  compare("GET 1 MiB", 1 << 20, 2);
  const auto p = medians().find("handshake/pem");
  const auto t = medians().find("handshake/tpm");
  if (p != medians().end() && t != medians().end() && p->second > 0) {
    std::printf("TLS handshake: TPM key %.1f us, PEM key %.1f us (medians), ratio %.2f (informative)\n", t->second,
                p->second, t->second / p->second);
  } else {
    std::printf("TLS handshake PEM key vs TPM key: not measured\n");
  }
  benchmark::Shutdown();
  return 0;
}
