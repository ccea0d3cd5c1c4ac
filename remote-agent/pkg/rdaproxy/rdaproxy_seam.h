#pragma once

// What the agent's own tests set in the remote-access proxy; not part of
// its interface.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "orvanet/rdaproxy/rdaproxy.h"

namespace orvanet::rdaproxy::seam {

struct Settings {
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
  const utils::OsFunctions* os = nullptr;  // none: the process's own
  // No refresher thread (refreshes happen on demand only).
  bool refresher = true;
  // The app's status and command services by app name; none: the clients
  // over the app's socket.
  std::function<std::shared_ptr<::rdaproxy::StateApi>(const std::string& app)> stateApi;
  std::function<std::shared_ptr<::rdaproxy::CommandsApi>(const std::string& app)> commandsApi;
};

// Defined by the test programs beside the hook below: the settings the
// next proxy made on this thread takes, or none.
const Settings*& pendingSettings();

// A proxy made by the product's GetRdaProxy with these settings.
inline std::shared_ptr<RdaProxy> GetRdaProxy(commandmanager::CommandControl* commandControl,
                                             std::shared_ptr<softwaremanager::SoftwareManager> softwareManager,
                                             std::function<std::shared_ptr<deviceportal::Client>()> portalClient,
                                             Settings settings) {
  pendingSettings() = &settings;
  auto made = ::orvanet::rdaproxy::GetRdaProxy(commandControl, std::move(softwareManager), std::move(portalClient),
                                               settings.delay, settings.attempts, settings.portalUrl,
                                               settings.deviceID);
  pendingSettings() = nullptr;
  return made;
}

// A handler's app and whether it has its local proxy; the test programs
// define them, from what the hook below hands over.
std::string appName(AppHandler& handler);
bool hasLocalProxy(AppHandler& handler);

}  // namespace orvanet::rdaproxy::seam

// Defined only by test programs: a handler's app and whether it has its
// local proxy, at its making and at each making of its proxy; no app: the
// handler ends.
extern "C" void orvanet_rdaproxy_handler_seam(const orvanet::rdaproxy::AppHandler* handler, const std::string* app,
                                              bool localProxy) __attribute__((weak));

// Defined only by test programs: replaces the settings of a proxy being
// made (the Part's values when left as they are).
extern "C" void orvanet_rdaproxy_settings_seam(orvanet::rdaproxy::seam::Settings* settings) __attribute__((weak));
