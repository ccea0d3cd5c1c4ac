// One GET through the agent's HTTP server on a new connection, with none
// and with 200 connections open that sent half a request head and then
// nothing. Goal: the request answers within 1 s with the slow ones open
// (median far below), about as fast as without them. The summary prints
// the mean and the slowest call of both and their ratios.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvanet/server/server.h"
#include "../../remote-agent/internal/server/server_seam.h"

namespace {

using namespace orvanet;

struct Figures {
  double meanMs = 0;
  double worstMs = 0;  // the slowest single call
};
std::map<int64_t, Figures> g_figures;  // by number of slow connections, the last run

void BM_RequestBesideSlowConnections(benchmark::State& state) {
  g_figures.erase(state.range(0));
  server::ServerLimits limits;
  limits.headerTimeout = std::chrono::minutes(10);  // the slow ones stay for the run
  std::unique_ptr<server::Server> http;
  auto handler = [](const models::Request&) {
    api::Response answer;
    answer.status = 200;
    answer.headers.emplace_back("Content-Type", "text/plain");
    answer.body = "ok";
    return answer;
  };
  if (server::seam::initializeServer("http://127.0.0.1:0", handler, nullptr, nullptr, http, limits)) {
    state.SkipWithError("no server");
    return;
  }
  std::vector<int> slow;
  for (int64_t i = 0; i < state.range(0); ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(http->Port()));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      state.SkipWithError("no connection");
      return;
    }
    const std::string half = "GET /x HTTP/1.1\r\nHost: a\r\nX-Slow: ";
    slow.push_back(fd);
    if (::send(fd, half.data(), half.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(half.size())) {
      state.SkipWithError("a slow connection did not send its half head");
      break;
    }
  }
  double totalMs = 0;
  double worstMs = 0;
  bool answered = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    httplib::Client client("127.0.0.1", http->Port());
    client.set_read_timeout(5, 0);
    const auto answer = client.Get("/x");
    if (!answer || answer->status != 200) {
      answered = false;
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(answer->body.data());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    totalMs += ms;
    worstMs = std::max(worstMs, ms);
  }
  state.counters["worst_ms"] = worstMs;
  if (answered && static_cast<int64_t>(slow.size()) == state.range(0) && state.iterations() > 0) {
    g_figures[state.range(0)] = {totalMs / static_cast<double>(state.iterations()), worstMs};
  }
  for (int fd : slow) ::close(fd);
  http->Shutdown();
}
BENCHMARK(BM_RequestBesideSlowConnections)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const auto alone = g_figures.find(0);
  const auto beside = g_figures.find(200);
  if (alone == g_figures.end() || beside == g_figures.end() || alone->second.meanMs <= 0 || alone->second.worstMs <= 0) {
    std::printf("GET beside 200 slow connections next to none: not measured (goal slowest under 1 s not judged)\n");
  } else {
    std::printf("GET beside 200 slow connections: mean %.3f ms, slowest %.3f ms; with none: mean %.3f ms, slowest %.3f ms;"
                " ratio mean %.2f, slowest %.2f; goal (slowest beside them under 1 s): %s\n",
                beside->second.meanMs, beside->second.worstMs, alone->second.meanMs, alone->second.worstMs,
                beside->second.meanMs / alone->second.meanMs, beside->second.worstMs / alone->second.worstMs,
                beside->second.worstMs < 1000.0 ? "met" : "missed");
  }
  benchmark::Shutdown();
  return 0;
}
