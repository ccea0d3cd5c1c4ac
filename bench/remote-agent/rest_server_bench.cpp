// One GET through the agent's HTTP server on a new connection, with none
// and with 200 connections open that sent half a request head and then
// nothing. Goal: the request answers within 1 s with the slow ones open
// (median far below), about as fast as without them.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "orvanet/server/server.h"

namespace {

using namespace orvanet;

void BM_RequestBesideSlowConnections(benchmark::State& state) {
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
  if (server::initializeServer("http://127.0.0.1:0", handler, nullptr, nullptr, http, limits)) {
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
    (void)!::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  for (auto _ : state) {
    httplib::Client client("127.0.0.1", http->Port());
    client.set_read_timeout(5, 0);
    const auto answer = client.Get("/x");
    if (!answer || answer->status != 200) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(answer->body.data());
  }
  for (int fd : slow) ::close(fd);
  http->Shutdown();
}
BENCHMARK(BM_RequestBesideSlowConnections)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
