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

class AppHandler {
 public:
  virtual ~AppHandler() = default;
  virtual errors::Error SendCommand(models::Command& command) = 0;
  // Returns when the command's state is final.
  virtual void WaitForCommand(const models::Command& command) = 0;
  virtual void WatchStatusUpdates() = 0;
  virtual void StopUpdates() = 0;
};

class RdaProxy : public devices::ordixcore::AppCommandProxy, public commandmanager::AppCommands {
 public:
  std::vector<models::Policy> GetCommandPolicies() override = 0;
  errors::Error HasCommand(const std::string& target, const std::string& commandType, bool& has) override = 0;
  errors::Error GetAppHandlerFromCommand(const std::string& commandType,
                                         std::shared_ptr<AppHandler>& handler) override = 0;
  virtual errors::Error TransmitCommand(models::Command& command) = 0;
  errors::Error TransmitAndWaitForCommand(const models::Command& command) override = 0;
  errors::Error WaitForCommand(const models::Command& command) override = 0;
  void SetHostAddress(const std::string& url) override = 0;
};

// "host:port" of a URL; empty when it does not parse.
std::string hostOf(const std::string& url);

// The control must outlive the proxy; `portalClient` gives the device's
// current portal client (none while it has none). `delay` and `attempts`
// are the retries of the manifest reading.
std::shared_ptr<RdaProxy> GetRdaProxy(commandmanager::CommandControl* commandControl,
                                      std::shared_ptr<softwaremanager::SoftwareManager> softwareManager,
                                      std::function<std::shared_ptr<deviceportal::Client>()> portalClient,
                                      std::chrono::milliseconds delay, int attempts, const std::string& portalUrl,
                                      const std::string& deviceID);

}  // namespace orvanet::rdaproxy
