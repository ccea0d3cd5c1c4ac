#pragma once

// The remote-access proxy of the apps that take portal commands: one app
// handler per app whose package manifest lists command types. A handler
// hands a command to the app's service on its UNIX socket, follows its state
// until it ends and reports every change to the command control and the
// portal; it reports the app's status every 60 s and keeps the app's local
// proxy towards the portal.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/devices/ordixcore/ordixcore.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/commandrecord.h"
#include "orvanet/models/policy.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/services/rdaproxy/rdaproxy.h"
#include "orvanet/utils/os_functions.h"

namespace orvanet::rdaproxy {

struct Options {
  // Retries of the manifest reading: the first wait, doubled after each
  // further failure.
  std::chrono::milliseconds delay{1000};
  int attempts = 60;
  std::chrono::milliseconds refreshInterval{30000};
  std::chrono::milliseconds statusInterval{60000};
  std::chrono::milliseconds commandPoll{10000};
  std::chrono::milliseconds waitPoll{5000};
  std::string portalUrl;
  std::string deviceID;
  // The device certificate for the apps' local proxies; none: no local proxy.
  std::function<std::shared_ptr<const openapi::TlsSettings>()> certificate;
  const utils::OsFunctions* os = nullptr;  // none: the process's own
  // Test support: no refresher thread (refreshes happen on demand only).
  bool refresher = true;
  // The app's status and command services by app name, as the core holds
  // them; none: the clients over the app's socket.
  std::function<std::shared_ptr<::rdaproxy::StateApi>(const std::string& app)> stateApi;
  std::function<std::shared_ptr<::rdaproxy::CommandsApi>(const std::string& app)> commandsApi;
};

// Final command states of an app command.
bool isFinal(const std::string& state);

class AppHandler {
 public:
  virtual ~AppHandler() = default;
  virtual const std::string& AppName() const = 0;
  virtual errors::Error SendCommand(models::Command& command) = 0;
  // Returns when the command's state is final, or with an error once the
  // handler is stopped.
  virtual errors::Error WaitForCommand(const models::Command& command) = 0;
  virtual void WatchStatusUpdates() = 0;
  virtual void StopUpdates() = 0;
  // Wakes the waits in progress, which look at the proxy's cancel flag.
  virtual void CancelWaits() = 0;
  // The app's local proxy, none when it could not be set up.
  virtual bool HasLocalProxy() const = 0;
};

class RdaProxy : public devices::ordixcore::AppCommandProxy, public commandmanager::AppCommands {
 public:
  std::vector<models::Policy> GetCommandPolicies() override = 0;
  errors::Error HasCommand(const std::string& target, const std::string& commandType, bool& has) override = 0;
  errors::Error FindAppHandler(const std::string& commandType) override = 0;
  virtual errors::Error GetAppHandlerFromCommand(const std::string& commandType,
                                                 std::shared_ptr<AppHandler>& handler) = 0;
  virtual errors::Error TransmitCommand(models::Command& command) = 0;
  errors::Error TransmitAndWaitForCommand(const models::Command& command) override = 0;
  errors::Error WaitForCommand(const models::Command& command) override = 0;
  virtual void SetHostAddress(const std::string& url) = 0;
  // Ends the refresher and every handler's pollers; waits are woken.
  void Stop() override = 0;
  void CancelWaits() override = 0;
  void AllowWaits() override = 0;
};

// "host:port" of a URL; empty when it does not parse.
std::string hostOf(const std::string& url);

// The control must outlive the proxy; `portalClient` gives the device's
// current portal client (none while it has none).
std::shared_ptr<RdaProxy> GetRdaProxy(commandmanager::CommandControl* commandControl,
                                      std::shared_ptr<softwaremanager::SoftwareManager> softwareManager,
                                      std::function<std::shared_ptr<deviceportal::Client>()> portalClient,
                                      Options options);

}  // namespace orvanet::rdaproxy
