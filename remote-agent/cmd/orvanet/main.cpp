// The remote agent: reads its flags, builds and wires its parts, serves the
// REST API and the web pages until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "orvanet/api/router.h"
#include "orvanet/categoriesmanager/categoriesmanager.h"
#include "orvanet/connectivity/connectivity.h"
#include "orvanet/setupconfig/setupconfig.h"
#include "orvanet/dependencymanager/dependencymanager.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/idmwrapper/idmwrapper.h"
#include "orvanet/repository/repository.h"
#include "orvanet/server/server.h"

namespace {

std::mutex logMutex;

// Standard log: standard error, local date and time before each line.
void logLine(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::lock_guard lock(logMutex);
  std::string line = stamp + text;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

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

  auto flags = defaultFlags();
  if (int rc = parseFlags(argc, argv, flags); rc >= 0) return rc;
  std::map<std::string, std::string> value;
  for (const auto& f : flags) value[f.name] = f.value;
  logLine("Flag static:" + value["static"]);

  using namespace orvanet;
  // Parts live for the whole run.
  static auto repo = repository::NewFileBasedRepo(value["repository"], value["template"]);
  static auto commandManager = commandmanager::NewCommandControlManager(*repo);
  static auto devicemanager = devicemanager::NewDeviceManager(*repo, commandManager.get());
  // The identity manager's token-signing key: fetched over verified HTTPS
  // and kept for five minutes. The address and trust anchor may be moved
  // by the environment (ORVANET_IDM_URL, ORVANET_IDM_CA).
  jwtmanage::IdmKeySourceOptions keyOptions;
  if (const char* url = std::getenv("ORVANET_IDM_URL"); url && *url) keyOptions.baseUrl = url;
  if (const char* ca = std::getenv("ORVANET_IDM_CA"); ca && *ca) keyOptions.caFile = ca;
  static auto idm = idmwrapper::NewIdmWrapper(jwtmanage::NewIdmKeySource(keyOptions));
  auto& deps = dependencymanager::Singleton();
  static certificatestore::CertificateStore certStore(value["certstore"], utils::Os());
  deps.SetCertStore(&certStore);
  static auto categories = categoriesmanager::NewCategoriesManager(utils::Os(), value["categories"]);
  deps.SetCategoriesManager(categories.get());
  static auto setup = setupconfig::NewSetupConfigManager(*devicemanager, *commandManager, *categories);
  deps.SetSetupConfigManager(setup.get());
  deps.SetConnectivityCheck([] {
    connectivity::Options options;
    options.getenv = [](const std::string& name) { return utils::Os().Getenv(name); };
    options.log = logLine;
    return connectivity::CheckConnection(dependencymanager::Singleton().GetDevicemanager(), options);
  });
  deps.Init(devicemanager.get(), commandManager.get(), idm.get());

  // Devices from devices.json; a failure is logged and the agent serves on.
  {
    std::vector<models::Device> records;
    if (auto e = repo->GetDevices(records)) {
      logLine(e.message());
    } else {
      for (const auto& r : records) {
        if (auto add = devicemanager->AddDevice(r)) logLine(add.message());
      }
    }
    if (auto e = commandManager->Init()) logLine(e.message());
    std::map<std::string, models::Categories> known;
    if (auto e = categories->Init(known)) logLine(e.message());
  }

  logLine("Server started");
  static api::Router router(deps, diagnostics::New(), logLine);
  std::unique_ptr<server::Server> http;
  auto onServeError = [](const std::string& error) {
    logLine(error);
    std::_Exit(1);
  };
  if (auto e = server::initializeServer(value["listen"], server::NewRouting(router, value["static"]), logLine,
                                        onServeError, http)) {
    logLine("Error initializing server - restarting. err: " + e.message());
    return 1;
  }

  int received = 0;
  sigwait(&signals, &received);
  http->Shutdown();
  return 0;
}
