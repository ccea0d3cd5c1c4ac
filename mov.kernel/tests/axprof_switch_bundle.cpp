// A test bundle that provides the two axis-profile services the kernel
// requires, as stand-ins that connect no profile, and withdraws and
// returns them on the test's word. The words come one a line through the
// FIFO named by the framework property "test.axprof.control": "withdraw"
// or "return". Each is answered on standard output once the framework has
// handed the change to every consumer ("axis profile switch: withdrawn",
// "axis profile switch: returned").
//
// The test sends no word while it stops the host: the component's stop
// waits for the control thread, which may itself wait for the framework.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/axisprofile/component_interfaces.h"
#include "fw/dm/dm_activator.h"

namespace {

using comm::axisprofile::AxisProfileResult;

constexpr const char* kManager = "com.velorkelvane.comm.axisprofile.manager";
constexpr const char* kSystem = "com.velorkelvane.comm.axisprofile.system";

class ProfilesStandIn : public comm::axisprofile::IAxisProfileManager, public comm::axisprofile::IAxisProfileSystem {
 public:
  AxisProfileResult createAxisProfile(comm::axisprofile::AxisProfileType, const std::string&) override {
    return comm::axisprofile::APR_NOT_SUPPORTED;
  }
  AxisProfileResult deleteAxisProfile(const std::string&) override { return comm::axisprofile::APR_NOT_FOUND; }
  AxisProfileResult connectAxisProfile(const std::string&,
                                       std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out) override {
    out.reset();
    return comm::axisprofile::APR_NOT_FOUND;
  }
  bool profileExists(const std::string&) override { return false; }
  uint32_t getConfiguredProfileNumber() override { return 0; }

  const char* getAxisProfileState() override { return "Running"; }
  AxisProfileResult requestAxisProfileState(const char*) override { return comm::axisprofile::APR_NOT_SUPPORTED; }
  AxisProfileResult getAxisProfileStateNames(std::vector<std::string>& names) override {
    names = {"Running"};
    return comm::axisprofile::APR_OK;
  }
  double getMaxBootingTimeout() override { return 0.0; }
};

class Switch {
 public:
  Switch(fw::dm::DependencyManager& manager, std::string control) : m_manager(manager), m_control(std::move(control)) {}

  int start() {
    offer();
    if (m_control.empty()) return 0;
    // Read and write: the FIFO never reports a hang-up between the test's
    // writers.
    m_fd = ::open(m_control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
      std::printf("axis profile switch: cannot open %s\n", m_control.c_str());
      std::fflush(stdout);
      return 0;
    }
    m_stop = false;
    m_thread = std::thread([this] { listen(); });
    return 0;
  }

  int stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    withdraw();
    return 0;
  }

 private:
  void offer() {
    if (m_managerId == 0) m_managerId = m_manager.registerInterface<comm::axisprofile::IAxisProfileManager>(
                              &m_profiles, kManager, "1.1.0",
                              {{"meta.info.key.name", kManager}, {"meta.info.key.version", "1.1.0"}});
    if (m_systemId == 0) m_systemId = m_manager.registerInterface<comm::axisprofile::IAxisProfileSystem>(
                             &m_profiles, kSystem, "1.0.0",
                             {{"meta.info.key.name", kSystem}, {"meta.info.key.version", "1.0.0"}});
  }
  void withdraw() {
    if (m_systemId != 0) m_manager.unregisterService(m_systemId);
    if (m_managerId != 0) m_manager.unregisterService(m_managerId);
    m_systemId = 0;
    m_managerId = 0;
  }

  void listen() {
    std::string pending;
    while (!m_stop) {
      pollfd item{m_fd, POLLIN, 0};
      if (::poll(&item, 1, 50) <= 0) continue;
      char chunk[256];
      const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
      if (got <= 0) continue;
      pending.append(chunk, static_cast<size_t>(got));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string word = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (word == "withdraw") {
          withdraw();
          std::printf("axis profile switch: withdrawn\n");
        } else if (word == "return") {
          offer();
          std::printf("axis profile switch: returned\n");
        } else {
          std::printf("axis profile switch: unknown word '%s'\n", word.c_str());
        }
        std::fflush(stdout);
      }
    }
  }

  fw::dm::DependencyManager& m_manager;
  const std::string m_control;
  ProfilesStandIn m_profiles;
  // Control thread, and the framework thread while the thread is stopped.
  long m_managerId = 0;
  long m_systemId = 0;
  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class Activator : public fw::dm::DmActivator {
 public:
  using DmActivator::DmActivator;
  void init() override {
    const char* control = nullptr;
    if (bundleContext_getProperty(m_context, "test.axprof.control", &control) != FW_OK) control = nullptr;
    auto& c = m_manager.addComponent(std::make_unique<Switch>(m_manager, control != nullptr ? control : ""),
                                     "axprof.switch");
    using Step = int (Switch::*)();
    c.setLifecycleCallbacks(Step{}, &Switch::start, &Switch::stop, Step{});
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
