// The data layer's REST service beside a running host: HTTPS on a free port
// of 127.0.0.1 under "/automation/api/v2", answered from the host's tree.
//   datalayer_rest_standin [--broker-port PORT] [folder]
// The host is found by "ipc://" below the folder a host started with its
// defaults binds in; its TCP frontend (default port 2069) serves each
// caller's token. The folder
// (default: a new temporary folder) takes the test CA that signs the
// service's certificate; a temporary folder is removed at the stop. Runs
// until interrupted; restart it with the host,
// whose CurveZMQ key is new at each start.

#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "platform/devservices/cert_maker.h"
#include "platform/devservices/datalayer_rest.h"

namespace {

// The folder a host started with its defaults binds its endpoints below:
// "ipc://" of a system made with it reaches that host.
std::string hostBaseDir() {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
  };
  if (std::string snap = env("SNAP_DATA"); !snap.empty()) return snap;
  if (std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime;
  if (std::string state = env("XDG_STATE_HOME"); !state.empty()) return state + "/datalayer";
  std::string home = env("HOME");
  if (home.empty()) {
    if (const passwd* user = getpwuid(geteuid()); user != nullptr && user->pw_dir != nullptr) home = user->pw_dir;
  }
  if (home.empty() || home == "/") home = "/var/lib";
  return home + "/.local/state/datalayer";
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread starts, so that every thread inherits it and
  // the stop is taken here with sigwait, whenever it comes.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  int brokerPort = 2069;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--broker-port" && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port <= 0 || port > 65535) {
        std::fprintf(stderr, "datalayer_rest_standin: bad port %s\n", argv[i]);
        return 2;
      }
      brokerPort = static_cast<int>(port);
    } else if (arg == "--help" || arg == "-h" || arg.rfind("--", 0) == 0) {
      std::fprintf(arg == "--help" || arg == "-h" ? stdout : stderr,
                   "usage: datalayer_rest_standin [--broker-port PORT] [folder]\n");
      return arg == "--help" || arg == "-h" ? 0 : 2;
    } else {
      dir = arg;
    }
  }
  // The folder holds the CA's key: 0700, and a temporary one goes at the
  // stop with everything in it.
  std::string madeDir;
  if (dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "datalayer-rest-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return 1;
    dir = madeDir = tmpl;
  } else if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);
  }
  struct RemoveMade {
    const std::string& dir;
    ~RemoveMade() {
      std::error_code ignored;
      if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
  } removeMade{madeDir};

  comm::datalayer::DatalayerSystem system(hostBaseDir());
  system.start(false);
  std::string key;
  {
    std::unique_ptr<comm::datalayer::IClient> local(system.factory()->createClient("ipc://"));
    comm::datalayer::Variant value;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (local->isConnected() && static_cast<int32_t>(local->readSync("datalayer/curvemq/publickey", &value, "")) >= 0 &&
          value.getType() == comm::datalayer::VariantType::STRING && value.getString() != nullptr) {
        key = value.getString();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (key.empty()) {
    std::fprintf(stderr, "datalayer_rest_standin: no host answers on ipc:// (is it running as this user?)\n");
    system.stop(false);
    return 1;
  }

  platform::devservices::TestCa ca(dir);
  if (!ca.ok()) {
    std::fprintf(stderr, "datalayer_rest_standin: no test CA in %s\n", dir.c_str());
    system.stop(false);
    return 1;
  }
  platform::devservices::DatalayerLink link;
  link.factory = system.factory();
  link.json = system.jsonConverter();
  link.broker = "tcp://127.0.0.1:" + std::to_string(brokerPort);
  link.publicKey = key;
  int status = 0;
  {
    platform::devservices::DatalayerRest rest(ca, link);
    rest.setRecordBound(0);
    if (!rest.start()) {
      std::fprintf(stderr, "datalayer_rest_standin: the service did not start\n");
      status = 1;
    } else {
      std::printf("data-layer REST %s/automation/api/v2 certificate %s\n", rest.origin().c_str(), ca.caFile().c_str());
      std::fflush(stdout);
      int signal = 0;
      while (sigwait(&stopSignals, &signal) != 0) {
      }
    }
  }
  system.stop(false);
  return status;
}
