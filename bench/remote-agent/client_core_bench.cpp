// One GET of a 1 KiB and of a 1 MiB JSON answer through the data-layer REST
// client against its stand-in (HTTPS, a new connection per request, as the
// clients work), next to the same request sent with a bare HTTP client in
// the same run (and parsing the same JSON answer). Goal: the client core
// adds under 10 % (median).

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "orvanet/openapi/http_client.h"
#include "orvanet/services/tessarine/client/client.h"
#include "platform/devservices/cert_maker.h"
#include "platform/devservices/datalayer_rest.h"

namespace {

namespace dev = platform::devservices;
namespace ts = tessarineclient;

struct Fixture {
  std::string dir;
  std::unique_ptr<dev::TestCa> ca;
  std::unique_ptr<dev::DatalayerRest> service;
  std::shared_ptr<ts::APIClient> client;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvanet-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ca = std::make_unique<dev::TestCa>(dir);
    service = std::make_unique<dev::DatalayerRest>(*ca);
    if (!ca->ok() || !service->start()) std::abort();
    service->setNode("bench/small", {{"type", "string"}, {"value", std::string(1024 - 30, 'x')}});
    service->setNode("bench/large", {{"type", "string"}, {"value", std::string((1u << 20) - 30, 'x')}});
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    orvanet::openapi::TlsSettings::fromPemFiles("", "", ca->caFile(), *tls, error);
    orvanet::openapi::HttpClientOptions options;
    options.tls = tls;
    auto cfg = ts::NewConfiguration();
    cfg->Host = "127.0.0.1:" + std::to_string(service->port());
    cfg->Scheme = "https";
    cfg->HTTPClient = std::make_shared<orvanet::openapi::StandardHttpClient>(options);
    client = ts::NewAPIClient(cfg);
  }
  ~Fixture() {
    service.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void clientGet(benchmark::State& state, const char* node) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto r = f.client->GenericApi.ReadNode(nullptr, node, nullptr);
    if (r.error) {
      state.SkipWithError(r.error.message().c_str());
      break;
    }
    benchmark::DoNotOptimize(r.value);
  }
}

void bareGet(benchmark::State& state, const char* node) {
  Fixture& f = fixture();
  const std::string path = std::string("/automation/api/v2/nodes/") + orvanet::openapi::queryEscape(node);
  for (auto _ : state) {
    httplib::SSLClient http("127.0.0.1", f.service->port());
    http.set_ca_cert_path(f.ca->caFile());
    http.enable_server_certificate_verification(true);
    http.set_keep_alive(false);
    http.set_url_encode(false);
    auto r = http.Get(path.c_str(), {{"Accept", "application/json"}});
    if (!r || r->status != 200) {
      state.SkipWithError("bare GET failed");
      break;
    }
    // A bare client reads the answer too: the same JSON parse.
    auto value = nlohmann::json::parse(r->body, nullptr, false);
    benchmark::DoNotOptimize(value);
  }
}

void BM_ClientCoreGet1KiB(benchmark::State& s) { clientGet(s, "bench/small"); }
void BM_BareHttplibGet1KiB(benchmark::State& s) { bareGet(s, "bench/small"); }
void BM_ClientCoreGet1MiB(benchmark::State& s) { clientGet(s, "bench/large"); }
void BM_BareHttplibGet1MiB(benchmark::State& s) { bareGet(s, "bench/large"); }

BENCHMARK(BM_ClientCoreGet1KiB)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareHttplibGet1KiB)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ClientCoreGet1MiB)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareHttplibGet1MiB)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

// Keeps the median real time of each benchmark for the ratio at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median" && !run.error_occurred) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"1KiB", "1MiB"}) {
    const auto core = reporter.times.find(std::string("BM_ClientCoreGet") + size);
    const auto bare = reporter.times.find(std::string("BM_BareHttplibGet") + size);
    if (core == reporter.times.end() || bare == reporter.times.end() || bare->second <= 0) continue;
    const double ratio = core->second / bare->second;
    std::printf("GET %s, client core %.3f ms / bare client %.3f ms: ratio %.3f%s\n", size, core->second / 1e6,
                bare->second / 1e6, ratio, ratio > 1.10 ? "  (goal missed: more than 10 % over the bare client)" : "");
  }
  benchmark::Shutdown();
  return 0;
}
