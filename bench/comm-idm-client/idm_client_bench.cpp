// The client's two costs next to their floors, printed with the ratios:
// a password check (one HTTPS request on a new connection) against a bare
// TLS POST of the same body to the same stand-in, and the conversion of a
// 1000-user answer into records against parsing the JSON alone.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "comm/idm/client/comm_idm_client.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"

namespace {

using comm::idm::client::CommIdmClient;

struct Stand {
  Stand() {
    std::string pattern = (std::filesystem::temp_directory_path() / "idclient_bench_XXXXXX").string();
    dir = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    idm = std::make_unique<platform::idm::IdentityManager>(issuer, dir);
    ok = !dir.empty() && idm->start();
    idm->addUser("operator", {"secret", {}});
    idm->setServiceToken("bench-token");
    const std::string tokenDir = dir + "/snap/service-token/bench";
    std::filesystem::create_directories(tokenDir);
    std::FILE* file = std::fopen((tokenDir + "/bench.token").c_str(), "w");
    if (file != nullptr) {
      std::fputs("bench-token", file);
      std::fclose(file);
    }
    setenv("SNAP_DATA", (dir + "/snap").c_str(), 1);
    setenv("SNAP_NAME", "bench", 1);
  }
  ~Stand() {
    idm->stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // The client reaches the stand-in through its environment.
  void reach() const {
    setenv("COMM_IDM_CLIENT_ADDRESS", ("https://127.0.0.1:" + std::to_string(idm->port())).c_str(), 1);
    setenv("COMM_IDM_CLIENT_CA_FILE", idm->caFile().c_str(), 1);
  }
  std::string dir;
  platform::idm::TokenIssuer issuer;
  std::unique_ptr<platform::idm::IdentityManager> idm;
  bool ok = false;
};

Stand& stand() {
  static Stand instance;
  return instance;
}

void BM_CheckPassword(benchmark::State& state) {
  if (!stand().ok) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  stand().reach();
  CommIdmClient client;
  for (auto _ : state) {
    if (client.checkPassword("operator", "secret") != comm::idm::client::IDM_OK) {
      state.SkipWithError("check failed");
      break;
    }
  }
}
BENCHMARK(BM_CheckPassword)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareTlsPost(benchmark::State& state) {
  if (!stand().ok) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  httplib::SSLClient client("127.0.0.1", stand().idm->port());
  client.set_ca_cert_path(stand().idm->caFile());
  client.enable_server_certificate_verification(true);
  client.set_keep_alive(false);
  const httplib::Headers headers{{"Authorization", "Bearer bench-token"}};
  const std::string body = R"({"name":"operator","password":"secret"})";
  for (auto _ : state) {
    auto result = client.Post("/identity-manager/api/v2/auth/token?dryrun=true", headers, body, "application/json");
    if (!result || result->status != 204) {
      state.SkipWithError("post failed");
      break;
    }
  }
}
BENCHMARK(BM_BareTlsPost)->UseRealTime()->Unit(benchmark::kMicrosecond);

std::string usersAnswer() {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 1000; ++i) {
    list.push_back({{"id", "0b6f7c1e-user-" + std::to_string(i)}, {"name", "user" + std::to_string(i)}, {"x", i}});
  }
  return list.dump();
}

void BM_ConvertUsers1000(benchmark::State& state) {
  setenv("COMM_IDM_CLIENT_ADDRESS", "ftp://none", 1);
  CommIdmClient client;
  const std::string text = usersAnswer();
  for (auto _ : state) {
    std::vector<CommIdmClient::IdmUserRaw> raw;
    std::vector<comm::idm::client::IdmUser> users;
    // A conversion that failed or dropped users is not the one named.
    if (client.convertJsonToUsers(text, raw) != 0 || client.convertUsers(raw, users) != 0 || users.size() != 1000) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(users.data());
  }
}
BENCHMARK(BM_ConvertUsers1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ParseUsers1000(benchmark::State& state) {
  const std::string text = usersAnswer();
  for (auto _ : state) {
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.size() != 1000) {
      state.SkipWithError("parse failed");
      break;
    }
  }
}
BENCHMARK(BM_ParseUsers1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0 && !run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void ratio(const char* what, const std::string& measured, const std::string& floor) {
    const auto a = times.find(measured);
    const auto b = times.find(floor);
    if (a != times.end() && b != times.end() && b->second > 0) {
      std::printf("%s: %.1f / %.1f us = %.2f\n", what, a->second, b->second, a->second / b->second);
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.ratio("password check, client / bare TLS POST", "BM_CheckPassword/real_time", "BM_BareTlsPost/real_time");
  reporter.ratio("1000 users, conversion / JSON parse", "BM_ConvertUsers1000/real_time", "BM_ParseUsers1000/real_time");
  benchmark::Shutdown();
  return 0;
}
