/*
 * Writes a host configuration into a fresh temporary folder, starts the host program on it and
 * drives it over the broker client. A test calls startHost first, then settleInConfiguration, then
 * create, since the later steps need the connected client and the right operating state. These
 * steps report failure as false instead of asserting, so the test decides whether to stop and can
 * print output() with it. The folder path in dir ties the parts together: configuration file, base
 * directory of the host and argument of the client's connect.
 */
#pragma once
// A booted host with the motion kernel and a client of its broker, for the
// configuration nodes as a client meets them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/variant.h"
#include "testing/build_path.h"
#include "testing/free_port.h"
#include "testing/host_broker_client.h"
#include "testing/host_child.h"
#include "testing/temp_folder.h"

namespace cfg_host_test {

namespace dl = comm::datalayer;

class CfgHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("cfg_requests_host_XXXXXX");
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // Runs even when SetUp failed; dir is then still empty and remove_all removes nothing. The
  // folder goes last because the host uses it as its base directory.
  void TearDown() override {
    client.close();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  static bool eventually(const std::function<bool()>& condition, int timeoutMs = 30000) {
    // Only the sleeps count towards the timeout: the default allows 1500 of them, and slow
    // conditions lengthen the real wait.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the final sleep; it also gives a timeout of 0 a single try.
    return condition();
  }
  bool startHost() {
    std::string list;
    for (const char* bundle : {DLSERVICE_BUNDLE, LOGSVC_BUNDLE, SCHED_BUNDLE, SYSHANDLER_BUNDLE, AXPROF_BUNDLE,
                               KERNEL_BUNDLE}) {
      list += std::string(list.empty() ? "\"" : ", \"") + testing_support::buildPath(bundle) + "\"";
    }
    const std::string config = dir + "/host.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // host starts.
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(testing_support::freeTcpPort()),
                                           "--backend-port",  std::to_string(testing_support::freeTcpPort()),
                                           "--no-token-check"};
    // The client connects only after both lines have been seen; each wait has its own 30 seconds.
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready", 30000) &&
           host.readUntil("component com.velorkelvane.motion.kernel/mov.kernel started", 30000) &&
           client.connect(dir);
  }
  std::string opState() {
    dl::Variant v;
    // A failed read or a value of another type gives a text that equals no state, so callers that
    // poll simply try again.
    return static_cast<int32_t>(client->readSync("motion/state/opstate", &v, "")) >= 0 && v.getType() == dl::VariantType::STRING
               ? std::string(v.getString())
               : std::string("(unread)");
  }
  // Objects are made in Configuration, after the system handler's switch to
  // Running.
  bool settleInConfiguration() {
    if (!eventually([&] { return opState() == "Running"; })) return false;
    dl::Variant request;
    request.setValue(std::string("Configuration"));
    if (static_cast<int32_t>(client->createSync("motion/cmd/opstate", &request, "")) < 0) return false;
    return eventually([&] { return opState() == "Configuration"; });
  }
  bool listed(const std::string& collection, const std::string& name) {
    dl::Variant list;
    // A failed browse also gives false, so false alone does not prove that the name is absent.
    if (static_cast<int32_t>(client->browseSync(collection, &list, "")) < 0) return false;
    for (std::size_t i = 0; i < list.getCount(); ++i) {
      if (name == list.getStringTable()[i]) return true;
    }
    return false;
  }
  // Made, again while the kernel refuses it under load; a lost answer shows
  // in the listing.
  bool create(const std::string& collection, const std::string& name) {
    return eventually([&] {
      // Built anew for each try, because the call gets a pointer to it. A name that is already
      // listed counts as made.
      dl::Variant value;
      value.setValue(name);
      return static_cast<int32_t>(client->createSync(collection, &value, "")) >= 0 || listed(collection, name);
    });
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  std::string dir;
  testing_support::HostChild host;
  testing_support::HostBrokerClient client;
};

}  // namespace cfg_host_test
