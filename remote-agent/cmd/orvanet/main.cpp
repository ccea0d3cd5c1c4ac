// The remote agent: reads its flags, builds and wires its parts, serves the
// REST API and the web pages until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvanet/api/router.h"
#include "orvanet/categoriesmanager/categoriesmanager.h"
#include "orvanet/setupconfig/setupconfig.h"
#include "orvanet/dependencymanager/dependencymanager.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/idmwrapper/idmwrapper.h"
#include "orvanet/repository/repository.h"
#include "orvanet/server/server.h"
#include "orvanet/certificatestore/certificate_store.h"
#include "orvanet/deviceportal/deviceportal.h"
#include "orvanet/devices/ordixcore/ordixcore.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/softwaremanager/softwaremanager.h"
#include "orvanet/tpm/tpm.h"
#include "orvanet/utils/os_functions.h"
#include "orvanet/utils/s2s_helper.h"
#include "orvanet/utils/signals.h"
#include "orvanet/utils/std_log.h"

namespace {

using orvanet::utils::logLine;

struct Flag {
  std::string name;
  std::string value;
  std::string help;
};

std::vector<Flag> defaultFlags() {
  return {
      {"categories", "configurations/orvanet", "The basepath for the configurations."},
      {"certstore", "./certificates/orvanet", "The basepath of the certificate store."},
      {"download", "./download", "The download folder for the file retrieval app download"},
      {"listen", "http://127.0.0.1:9191", "The listening socket which the web server uses to provide content"},
      {"repository", "./configurations/orvanet", "The basepath for the configurations."},
      {"static", "./static", "The directory to serve files from."},
      {"template", "./configurations/orvanet/devices.json.template", "The path of the devices.json template"},
  };
}

void usage(const char* program, const std::vector<Flag>& flags) {
  std::fprintf(stderr, "Usage of %s:\n", program);
  for (const auto& f : flags) {
    std::fprintf(stderr, "  -%s string\n    \t%s (default \"%s\")\n", f.name.c_str(), f.help.c_str(), f.value.c_str());
  }
}

// Single or double dash, value after "=" or as the next argument.
// Returns -1 to go on, otherwise the exit status.
int parseFlags(int argc, char** argv, std::vector<Flag>& flags) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-flag ends the flags
    if (arg == "--") break;
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    std::string value;
    bool hasValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    if (name == "h" || name == "help") {
      usage(argv[0], flags);
      return 0;
    }
    Flag* flag = nullptr;
    for (auto& f : flags) {
      if (f.name == name) flag = &f;
    }
    if (!flag) {
      std::fprintf(stderr, "flag provided but not defined: -%s\n", name.c_str());
      usage(argv[0], flags);
      return 2;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "flag needs an argument: -%s\n", name.c_str());
        usage(argv[0], flags);
        return 2;
      }
      value = argv[++i];
    }
    flag->value = value;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are taken by sigwait below; every task started later inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Before the server runs a signal ends the program as it would without a
  // handler; once it serves, the signal shuts the server down below.
  static std::mutex stopMutex;
  static std::condition_variable stopSignalled;
  static bool serving = false;
  static bool stopRequested = false;
  std::thread([signals] {
    int received = 0;
    sigwait(&signals, &received);
    // The parts that watch for the signal (the certificate store) see it first.
    orvanet::utils::DeliverSignal(received);
    std::lock_guard<std::mutex> lock(stopMutex);
    if (!serving) {
      // Not yet serving: the signal's own action ends the program.
      std::fflush(nullptr);
      signal(received, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, received);
      pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      raise(received);
      std::_Exit(128 + received);
    }
    stopRequested = true;
    stopSignalled.notify_all();
  }).detach();

  auto flags = defaultFlags();
  if (int rc = parseFlags(argc, argv, flags); rc >= 0) return rc;
  std::map<std::string, std::string> value;
  for (const auto& f : flags) value[f.name] = f.value;
  logLine("Flag static:" + value["static"]);

  using namespace orvanet;
  // Parts live for the whole run, built in this order.
  const utils::OsFunctions& osFunctions = utils::Os();
  const utils::S2SHelper& s2sHelper = utils::S2S();
  static tpm::TpmImpl tpmImpl;
  static auto tpmWrapper = std::make_shared<certificatestore::tpmWrapperImpl>(tpmImpl, osFunctions);
  // Its CA synchronisation with the certificate manager and its CA folder
  // watcher run from here on.
  static auto certStore = certificatestore::NewCertificateStore(value["certstore"], osFunctions, tpmWrapper, s2sHelper);
  static auto repo = repository::NewFileBasedRepo(value["repository"], value["template"]);
  static auto commandManager = commandmanager::NewCommandControlManager(*repo);
  static auto categories = categoriesmanager::NewCategoriesManager(osFunctions, value["categories"]);
  static auto devicemanager = devicemanager::NewDeviceManager(*repo, certStore.get(), commandManager.get(), osFunctions,
                                                              s2sHelper, categories.get());

  // The software manager itself is made by its first use.
  softwaremanager::downloadFolder = value["download"];

  // Tokens checked against the identity manager's token-signing key.
  static auto idm = idmwrapper::NewIdmWrapper();
  auto& deps = dependencymanager::Singleton();
  deps.Init(devicemanager.get(), certStore.get(), commandManager.get(), idm.get(), categories.get());

  if (auto e = devicemanager::RegisterDeviceFactory(devices::ordixcore::kDeviceType,
                                                    devices::ordixcore::OrdixDeviceFactory)) {
    std::printf("Failed to register device type %s: %s", devices::ordixcore::kDeviceType, e.message().c_str());
  }

  // Devices from devices.json, made from the template and the certificates
  // of the certificate manager when there are none; a failure is logged and
  // the agent serves on.
  if (auto e = devicemanager->Init()) logLine(e.message());
  std::map<std::string, models::Categories> known;
  if (auto e = categories->Init(known)) logLine(e.message());

  logLine("Server started");
  static const std::unique_ptr<api::Router> router = api::NewRouter();
  std::unique_ptr<server::Server> http;
  if (auto e = server::initializeServer(value["listen"], server::NewRouting(*router, value["static"]), http)) {
    logLine("Error initializing server - restarting. err: " + e.message());
    std::fflush(nullptr);
    std::_Exit(1);
  }

  {
    std::unique_lock<std::mutex> lock(stopMutex);
    serving = true;
    stopSignalled.wait(lock, [] { return stopRequested; });
  }
  http->Shutdown();
  // The devices' tasks still run: the parts they use must not be destroyed
  // under them by the static destructors. Every file is already written.
  std::fflush(nullptr);
  std::_Exit(0);
}
