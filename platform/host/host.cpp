/*
 * Runs the host from command line to exit code. Options and configuration are merged first, then
 * the folders, environment, descriptor limit and signal mask are prepared, and only then does the
 * data layer start. The bundles run in a framework that lives in an inner scope, so it is gone
 * before the data layer is stopped. Progress goes to standard output as lines for whoever started
 * the host, while messages for the operator go to the journal and partly to standard error. Stop
 * signals stay blocked and are taken synchronously by the main thread, so no signal handler is
 * needed.
 */
#include "host.h"

#include <signal.h>
#include <sys/resource.h>
#include <systemd/sd-journal.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/variant.h"
#include "fw/host_services.h"
#include "host_config.h"
#include "host_folders.h"
#include "host_options.h"
#include "platform/fw/framework.h"

namespace platform::host {

namespace {

// The pauses of the providers of the host's bundles while they stop.
constexpr uint32_t HOST_PROVIDER_PAUSE_MS = 10;

// Messages of the host go to the journal and to standard error.
void logLine(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A message longer than 1023 characters is cut off; vsnprintf terminates the text in that case
// too.
void logLine(int priority, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The closing null ends the argument list of sd_journal_send; without it the call would read
  // past its arguments.
  sd_journal_send("MESSAGE=%s", text, "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=datalayer_host", nullptr);
  std::fprintf(stderr, "datalayer_host: %s\n", text);
}

// To the journal alone: for lines the host also reports on standard output.
void journalLine(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
void journalLine(int priority, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sd_journal_send("MESSAGE=%s", text, "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=datalayer_host", nullptr);
}

// Lines on standard output are the host's report to whoever started it.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  // Standard output is buffered in blocks when it is a pipe or a file, so without the flush a
  // starter waiting for "ready" could wait until the host ends.
  std::fflush(stdout);
}

void printEndpoints(const comm::datalayer::DatalayerSystem& system) {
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
    // An empty address means that the endpoint is not bound, so it gets no line.
    if (address.empty()) continue;
    report("listening %s %s", endpoint.name, address.c_str());
    journalLine(LOG_INFO, "listening %s %s", endpoint.name, address.c_str());
  }
  const std::string publicKey = system.getServerPublicKey();
  if (!publicKey.empty()) report("server public key %s", publicKey.c_str());
}

// One line per component, so a component that waits or failed is seen.
void printComponents(const fw::Framework& framework) {
  for (const fw::ComponentInfo& component : framework.components()) {
    std::string detail;
    // A failure takes precedence over missing dependencies. A failed step "start" with code 3 and
    // no text gives " (start answered 3)"; with the text "no port" it gives " (start answered 3:
    // no port)".
    if (component.state == fw::dm::ComponentState::failed) {
      detail = " (" + component.failedStep + " answered " + std::to_string(component.failureCode) +
               (component.failureText.empty() ? "" : ": " + component.failureText) + ")";
    } else if (!component.missing.empty()) {
      detail = " (missing";
      for (const std::string& name : component.missing) detail += " " + name;
      detail += ")";
    }
    report("component %s/%s %s%s", component.bundleSymbolicName.c_str(), component.name.c_str(),
           fw::dm::componentStateName(component.state), detail.c_str());
    // Components that did start appear on standard output only; the journal gets those that need
    // attention.
    if (component.state != fw::dm::ComponentState::started) {
      journalLine(LOG_WARNING, "component %s/%s %s%s", component.bundleSymbolicName.c_str(), component.name.c_str(),
              fw::dm::componentStateName(component.state), detail.c_str());
    }
  }
}

// Every peer connection, endpoint and file costs a descriptor; the soft
// limit is often far below what the system allows the host.
void raiseDescriptorLimit() {
  rlimit limit{};
  // Nothing is done if the limit cannot be read or the soft limit already equals the hard one.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  // Kept because the field is overwritten next and both messages name the old value.
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  // Not fatal: the host goes on with the limit it had.
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    logLine(LOG_WARNING, "descriptor limit stays at %llu: %s", static_cast<unsigned long long>(before),
            std::strerror(errno));
    return;
  }
  journalLine(LOG_INFO, "descriptor limit raised from %llu to %llu", static_cast<unsigned long long>(before),
              static_cast<unsigned long long>(limit.rlim_cur));
}

// Bundles register their nodes a while after their start: "ready" waits
// until the nodes a user reads first answer. The stop signal that came
// meanwhile, else 0.
int waitForReadyNodes(comm::datalayer::DatalayerSystem& system, const HostOptions& options,
                      const sigset_t& stopSignals) {
  if (options.readyNodes.empty()) return 0;
  std::unique_ptr<comm::datalayer::IClient> client(system.factory()->createClient("ipc://"));
  // The steady clock keeps the wait at its length when the system time is set meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.readyWaitMs);
  // Counts the nodes that have passed, from the front of the list. It never goes back, so a node
  // that passed once is not read again, and it is also the index of the node being waited for.
  size_t answered = 0;
  comm::datalayer::DlResult last = comm::datalayer::DL_CLIENT_NOT_CONNECTED;
  std::string lastText;
  // Without a client the loop is skipped and the warning below reports the initial "not connected"
  // result.
  while (client) {
    while (answered < options.readyNodes.size()) {
      const HostOptions::ReadyNode& node = options.readyNodes[answered];
      comm::datalayer::Variant value;
      last = client->readSync(node.address, &value, "");
      // Negative result codes are errors; the node is tried again in the next round.
      if (static_cast<int32_t>(last) < 0) break;
      const char* text = value.getType() == comm::datalayer::VariantType::STRING ? value.getString() : nullptr;
      // Copied out because the variant ends with this pass, while the warning below may still need
      // the text.
      lastText = text != nullptr ? text : "";
      // A node without an expected text passes with any answer. With one, a value that is no
      // string or differs counts as not ready yet: expecting "run" and reading "boot" leads to
      // another round.
      if (node.text && (text == nullptr || *node.text != text)) break;
      ++answered;
    }
    if (answered == options.readyNodes.size()) return 0;
    // Checked after the reads, so a wait of 0 ms still gives the nodes one try.
    if (std::chrono::steady_clock::now() >= end) break;
    const timespec pause{0, 50 * 1000 * 1000};
    // Serves as the 50 ms pause and as the check for a stop signal at once. A timeout or an
    // interruption gives -1 and the loop goes on; a signal number ends the wait early.
    const int signal = sigtimedwait(&stopSignals, nullptr, &pause);
    if (signal > 0) return signal;
  }
  // The index is valid: the list is not empty, and the function has already returned if all its
  // nodes passed.
  const HostOptions::ReadyNode& node = options.readyNodes[answered];
  // Tells a node that gave no usable answer from one that answered with another text. Either way
  // the host still becomes ready.
  if (static_cast<int32_t>(last) < 0 || !node.text) {
    logLine(LOG_WARNING, "%s does not answer after %u ms (%s): ready without it", node.address.c_str(),
            options.readyWaitMs, last.toString());
  } else {
    logLine(LOG_WARNING, "%s reads \"%s\", not \"%s\", after %u ms: ready all the same", node.address.c_str(),
            lastText.c_str(), node.text->c_str(), options.readyWaitMs);
  }
  return 0;
}

}  // namespace

int runHost(int argc, char** argv) {
  HostOptions options;
  std::string error;
  // The log functions are not used yet: a mistake on the command line is answered on standard
  // error, together with the usage text.
  if (!parseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "datalayer_host: %s\n%s", error.c_str(), hostUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(hostUsage(), stdout);
    return 0;
  }

  HostConfig config;
  const std::string origin = options.configPath.empty() ? "embedded default configuration" : options.configPath;
  const bool read = options.configPath.empty()
                        ? parseHostConfig(embeddedDefaultConfig(), origin, "", config, error)
                        : readHostConfig(options.configPath, config, error);
  // The folders are checked only once the configuration was read in full, because a failed read
  // may leave it partly filled.
  if (!read || !checkBundleFolders(config, origin, error)) {
    logLine(LOG_ERR, "%s", error.c_str());
    return 2;
  }
  // The command line wins over the configuration, which wins over the option's default. A
  // frontendPort of 5000 in the file is used only if no port was given on the command line.
  if (config.baseDir && !options.baseDirGiven) options.baseDir = *config.baseDir;
  if (config.frontendPort && !options.frontendPortGiven) options.frontendPort = *config.frontendPort;
  if (config.backendPort && !options.backendPortGiven) options.backendPort = *config.backendPort;
  if (config.tokenCheck && !options.tokenCheckGiven) options.tokenCheck = *config.tokenCheck;

  // Whoever else can write into the base folder can swap what lies in it
  // for links while the host writes there.
  if (!prepareOwnFolder(options.baseDir, "base folder", error)) {
    logLine(LOG_ERR, "%s", error.c_str());
    return 1;
  }

  // Set before any thread runs: bundles read them at their start.
  for (const auto& [name, value] : snapEnvironmentDefaults(options.baseDir)) {
    // The folder is prepared before the variable is set, so no variable names a folder that could
    // not be prepared.
    if (!prepareOwnFolder(value, name, error)) {
      logLine(LOG_ERR, "%s", error.c_str());
      return 1;
    }
    // The last argument makes setenv replace a value that is already there.
    if (setenv(name.c_str(), value.c_str(), 1) != 0) {
      logLine(LOG_ERR, "%s cannot be set to %s: %s", name.c_str(), value.c_str(), std::strerror(errno));
      return 1;
    }
    logLine(LOG_INFO, "%s set to %s", name.c_str(), value.c_str());
  }

  raiseDescriptorLimit();

  // Every thread started from here on inherits the blocked signals; only
  // the main thread takes them, with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Has to come before the data layer starts, since a thread created earlier would keep the
  // signals unblocked, and SIGTERM delivered there would end the process at once. A signal that
  // arrives during startup stays pending until waitForReadyNodes or sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  comm::datalayer::DatalayerSystemOptions systemOptions;
  systemOptions.tcpPortFrontend = options.frontendPort;
  systemOptions.tcpPortBackend = options.backendPort;
  systemOptions.ipcEndpointMode = options.ipcMode;
  systemOptions.ipcEndpointGroup = options.ipcGroup;
  systemOptions.tokenServiceUsers = options.tokenServiceUsers;
  // These limits are handed on as optionals, whether set or not. The six further down are assigned
  // only when configured, so that the defaults of the system options stand otherwise.
  systemOptions.tcpMaxConnections = config.tcpMaxConnections;
  systemOptions.tcpMaxConnectionsPerAddress = config.tcpMaxConnectionsPerAddress;
  systemOptions.tcpHandshakeTimeoutMs = config.tcpHandshakeTimeoutMs;
  systemOptions.tcpMaxPendingConnections = config.tcpMaxPendingConnections;
  systemOptions.tcpMaxPendingPerAddress = config.tcpMaxPendingPerAddress;
  systemOptions.ipcMaxConnections = config.ipcMaxConnections;
  systemOptions.ipcMaxPendingConnections = config.ipcMaxPendingConnections;
  systemOptions.subscriptionMaxPerClient = config.subscriptionMaxPerClient;
  systemOptions.subscriptionMaxNodesPerClient = config.subscriptionMaxNodesPerClient;
  systemOptions.subscriptionMaxNodes = config.subscriptionMaxNodes;
  if (config.watchlistMaxCount) systemOptions.watchlistMaxCount = *config.watchlistMaxCount;
  if (config.watchlistMaxItems) systemOptions.watchlistMaxItems = *config.watchlistMaxItems;
  if (config.watchlistMaxItemBytes) systemOptions.watchlistMaxItemBytes = *config.watchlistMaxItemBytes;
  if (config.retainMaxBytesPerOwner) systemOptions.retainMaxBytesPerOwner = *config.retainMaxBytesPerOwner;
  if (config.forwardMaxCount) systemOptions.forwardMaxCount = *config.forwardMaxCount;
  if (config.reverseConnectionMaxCount) systemOptions.reverseConnectionMaxCount = *config.reverseConnectionMaxCount;
  // Every bundle's provider pauses three times while it stops; at the
  // product's 100 ms each a host of twenty bundles stops in seconds.
  systemOptions.providerOptions.endPauseMs = HOST_PROVIDER_PAUSE_MS;
  systemOptions.providerOptions.disconnectPauseMs = HOST_PROVIDER_PAUSE_MS;
  comm::datalayer::DatalayerSystem system(options.baseDir, systemOptions);
  system.start(true);
  // A broker that could not start binds no endpoint.
  if (system.getBrokerBindNode(comm::datalayer::BindNode::INPROC_FRONTEND).empty()) {
    // The broker has said why on the line before; guess nothing else.
    if (brokerLockHeld(options.baseDir)) {
      logLine(LOG_ERR, "no broker could be started below %s: another host serves it", options.baseDir.c_str());
    } else {
      logLine(LOG_ERR, "no broker could be started below %s", options.baseDir.c_str());
    }
    // start() has been called, so the system is stopped on this path too.
    system.stop(false);
    return 1;
  }
  if (!options.tokenCheck) {
    const comm::datalayer::DlResult checked = system.setTokenCheck(false);
    logLine(static_cast<int32_t>(checked) < 0 ? LOG_ERR : LOG_WARNING, "TCP peers are served without token check (0x%08X)",
            static_cast<uint32_t>(checked));
  }
  printEndpoints(system);

  // Stays 0 unless a bundle fails to start; the teardown below runs in both cases.
  int exitCode = 0;
  {
    // Declared after the data layer and in a scope of its own, so the framework and the service
    // pointing at the data layer are gone before system.stop().
    fw::Framework framework(config.properties);
    // Registered before the first bundle starts, so that a bundle can find the data layer from its
    // own start on.
    const long systemService = framework.registerInterface<comm::datalayer::DatalayerSystem>(
        &system, fw::host::DATALAYER_SYSTEM_SERVICE, fw::host::DATALAYER_SYSTEM_VERSION);
    struct Started {
      long id;
      std::string name;
    };
    // Holds the bundles in the order of their start; the teardown walks it backwards.
    std::vector<Started> started;
    for (const std::string& path : config.bundles) {
      const long id = framework.startBundle(path, error);
      // Id 0 means failure. The remaining bundles are not tried, but those already started are
      // still stopped in order below.
      if (id == 0) {
        logLine(LOG_ERR, "bundle %s cannot be started: %s", path.c_str(), error.c_str());
        exitCode = 1;
        break;
      }
      // The path stands in as the name if the framework does not list the bundle.
      std::string name = path;
      for (const fw::BundleInfo& bundle : framework.bundles()) {
        if (bundle.id == id) name = bundle.symbolicName;
      }
      report("bundle started %s %s", name.c_str(), path.c_str());
      started.push_back({id, name});
    }
    // Registered by address, so it has to outlive its registration; the service is therefore
    // unregistered before this block ends.
    fw::host::BundlesStarted bundlesStarted{static_cast<unsigned>(started.size())};
    long startedService = 0;
    if (exitCode == 0) {
      // The work set off by the bundle starts settles first, and then the service announces that
      // they have all started. The second wait lets components that react to it settle as well, so
      // that the printed states are not a passing moment.
      framework.waitIdle();
      startedService = framework.registerInterface<fw::host::BundlesStarted>(
          &bundlesStarted, fw::host::BUNDLES_STARTED_SERVICE, fw::host::BUNDLES_STARTED_VERSION);
      framework.waitIdle();
      printComponents(framework);
      // A signal that came during this wait is used as the stop signal, and "ready" is never
      // reported.
      int signal = waitForReadyNodes(system, options, stopSignals);
      if (signal == 0) {
        report("ready");
        // sigwait answers 0 once it has taken a signal; after an error it is simply called again.
        while (sigwait(&stopSignals, &signal) != 0) {
        }
      }
      logLine(LOG_INFO, "stopping on signal %d", signal);
    }
    // Still 0 if a bundle failed to start, since the service was then never registered. It is
    // withdrawn before any bundle stops.
    if (startedService != 0) framework.unregisterService(startedService);
    // Backwards, so a bundle is stopped before those started ahead of it, whose services it may
    // use.
    for (auto it = started.rbegin(); it != started.rend(); ++it) {
      framework.stopBundle(it->id);
      report("bundle stopped %s", it->name.c_str());
    }
    framework.unregisterService(systemService);
  }
  const comm::datalayer::DlResult result = system.stop(true);
  if (result == comm::datalayer::DlResult(DL_OK)) logLine(LOG_WARNING, "clients or providers were still alive");
  logLine(LOG_INFO, "stopped");
  return exitCode;
}

}  // namespace platform::host
