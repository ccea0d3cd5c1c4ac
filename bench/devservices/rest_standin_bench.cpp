// One GET of a node of the data-layer REST stand-in on a new HTTPS
// connection, alone and beside 64 connections that say nothing and are
// opened again as soon as the service closes them. Prints the median and
// the slowest call of both and their ratios. Goal: beside the silent
// connections the slowest call stays under 1 s.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/devservices/cert_maker.h"
#include "platform/devservices/datalayer_rest.h"

namespace {

namespace dev = platform::devservices;

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Figures {
  double medianMs = 0;
  double worstMs = 0;
  int failed = 0;
};

Figures measure(dev::DatalayerRest& service, const std::string& caFile, int calls) {
  std::vector<double> times;
  Figures figures;
  for (int i = 0; i < calls; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    httplib::SSLClient client("127.0.0.1", service.port());
    client.set_ca_cert_path(caFile.c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(60, 0);
    client.set_connection_timeout(60, 0);
    const auto answer = client.Get("/automation/api/v2/nodes/scheduler%2Fadmin%2Fstate");
    if (!answer || answer->status != 200) ++figures.failed;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  std::sort(times.begin(), times.end());
  figures.medianMs = times[times.size() / 2];
  figures.worstMs = times.back();
  return figures;
}

}  // namespace

int main() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "rest-standin-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  const std::string dir = tmpl;
  int status = 0;
  {
    dev::TestCa ca(dir);
    dev::DatalayerRest service(ca);
    if (!ca.ok() || !service.start()) return 1;
    // Over about 3 s: the silent ones are closed after 2 s and opened again.
    constexpr int kCalls = 200;
    const Figures alone = measure(service, ca.caFile(), kCalls);

    std::atomic<bool> done{false};
    std::atomic<long> reopened{0};
    std::atomic<long> refused{0};  // connects that failed: fewer than 64 stood open
    std::thread attacker([&] {
      std::vector<pollfd> silent;
      for (int i = 0; i < 64; ++i) {
        silent.push_back({connectTo(service.port()), POLLIN, 0});
        if (silent.back().fd < 0) ++refused;
      }
      while (!done) {
        poll(silent.data(), silent.size(), 20);
        for (pollfd& p : silent) {
          if (p.fd >= 0 && p.revents == 0) continue;
          if (p.fd >= 0) close(p.fd);
          p.fd = connectTo(service.port());
          p.revents = 0;
          ++reopened;
          if (p.fd < 0) ++refused;
        }
      }
      for (pollfd& p : silent) {
        if (p.fd >= 0) close(p.fd);
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Figures beside = measure(service, ca.caFile(), kCalls);
    done = true;
    attacker.join();

    std::printf("GET on a new connection, %d calls each\n", kCalls);
    std::printf("  alone (baseline):            median %8.2f ms  slowest %8.2f ms  failed %d\n", alone.medianMs,
                alone.worstMs, alone.failed);
    std::printf("  beside 64 silent connections: median %8.2f ms  slowest %8.2f ms  failed %d  (%ld reopened, %ld refused)\n",
                beside.medianMs, beside.worstMs, beside.failed, reopened.load(), refused.load());
    std::printf("  ratio: median %.2f  slowest %.2f\n", beside.medianMs / alone.medianMs,
                beside.worstMs / alone.worstMs);
    // Refused connects: the calls did not run beside 64 silent connections.
    const bool met = beside.worstMs < 1000.0 && beside.failed == 0 && refused.load() == 0;
    std::printf("  goal (slowest beside them under 1 s, none failed, none refused): %s\n", met ? "met" : "missed");
    status = met ? 0 : 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
