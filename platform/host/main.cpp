// The stand-alone data-layer host: creates a data-layer system, starts it
// with its broker and serves until SIGINT or SIGTERM.

#include <signal.h>
#include <systemd/sd-journal.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "comm/datalayer/datalayer_system.h"
#include "host_options.h"

namespace {

// Messages of the host go to the journal and to standard error.
void logLine(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logLine(int priority, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sd_journal_send("MESSAGE=%s", text, "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=datalayer_host", nullptr);
  std::fprintf(stderr, "datalayer_host: %s\n", text);
}

}  // namespace

int main(int argc, char** argv) {
  platform::host::HostOptions options;
  std::string error;
  if (!platform::host::parseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "datalayer_host: %s\n%s", error.c_str(), platform::host::hostUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(platform::host::hostUsage(), stdout);
    return 0;
  }

  // Every thread started from here on inherits the blocked signals; only
  // the main thread takes them, with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  comm::datalayer::DatalayerSystemOptions systemOptions;
  systemOptions.tcpPortFrontend = options.frontendPort;
  systemOptions.tcpPortBackend = options.backendPort;
  comm::datalayer::DatalayerSystem system(options.baseDir, systemOptions);
  system.start(true);
  if (system.getBroker() == nullptr) {
    logLine(LOG_ERR, "no broker could be started below %s (another host serves it?)", options.baseDir.c_str());
    system.stop(false);
    return 1;
  }

  if (!options.tokenCheck) {
    const comm::datalayer::DlResult checked = system.setTokenCheck(false);
    logLine(checked.isFailed() ? LOG_ERR : LOG_WARNING, "TCP peers are served without token check (0x%08X)",
            checked.code());
  }

  using comm::datalayer::BindNode;
  const struct {
    BindNode node;
    const char* name;
  } endpoints[] = {
      {BindNode::INPROC_FRONTEND, "inproc frontend"}, {BindNode::INPROC_BACKEND, "inproc backend"},
      {BindNode::IPC_FRONTEND, "ipc frontend"},       {BindNode::IPC_BACKEND, "ipc backend"},
      {BindNode::TCP_FRONTEND, "tcp frontend"},       {BindNode::TCP_BACKEND, "tcp backend"},
  };
  for (const auto& endpoint : endpoints) {
    const std::string address = system.getBrokerBindNode(endpoint.node);
    if (address.empty()) continue;
    std::printf("listening %s %s\n", endpoint.name, address.c_str());
    logLine(LOG_INFO, "listening %s %s", endpoint.name, address.c_str());
  }
  const std::string publicKey = system.getServerPublicKey();
  if (!publicKey.empty()) std::printf("server public key %s\n", publicKey.c_str());
  std::printf("ready\n");
  std::fflush(stdout);

  int signal = 0;
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  logLine(LOG_INFO, "stopping on signal %d", signal);
  const comm::datalayer::DlResult result = system.stop(true);
  if (result == comm::datalayer::DlResult(DL_OK)) logLine(LOG_WARNING, "clients or providers were still alive");
  logLine(LOG_INFO, "stopped");
  return 0;
}
