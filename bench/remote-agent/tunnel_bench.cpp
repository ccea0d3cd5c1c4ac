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

#include "orvanet/openapi/http_client.h"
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
    orvanet::tunnel::SetRootSink([](const std::string&) {});  // the log is not measured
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
    client.waits.stopClose = 10ms;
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
    orvanet::tunnel::SetRootSink(nullptr);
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
        !s.portal->receiveFor(id, message, 10s) || message.size() < static_cast<size_t>(state.range(0))) {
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
  std::printf("TLS handshake PEM key vs TPM key: not measured, TPM-held keys cannot sign in this build\n");
  benchmark::Shutdown();
  return 0;
}
