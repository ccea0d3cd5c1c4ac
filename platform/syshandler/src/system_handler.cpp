#include "platform/syshandler/system_handler.h"

#include <algorithm>

#include "component_description_generated.h"

namespace platform::syshandler {

namespace cs = common::scheduler;
namespace sh = common::systemhandler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

class SystemHandler::Component : public sh::IComponent {
 public:
  Component(SystemHandler& handler, std::string name) : m_handler(handler), m_name(std::move(name)) {}
  std::string getName() const override { return m_name; }
  int32_t setState(const sh::ComponentState& state) override {
    if (state.getState() < sh::ComponentState::NONE || state.getState() > sh::ComponentState::OPERATING) return -1;
    m_state.store(state.getState());
    return 0;
  }
  sh::ComponentState getState() override { return sh::ComponentState(m_state.load()); }
  int32_t unregister() override {
    if (m_gone.exchange(true)) return -1;
    m_handler.removeComponent(this);
    return 0;
  }
  void detach() { m_gone = true; }

 private:
  SystemHandler& m_handler;
  const std::string m_name;
  std::atomic<int32_t> m_state{sh::ComponentState::NONE};
  std::atomic<bool> m_gone{false};
};

SystemHandler::SystemHandler(sched::ISchedulerControl& scheduler, Config config)
    : m_scheduler(scheduler), m_config(std::move(config)) {
  m_scheduler.setSwitchListener([this](const sched::SwitchOutcome& outcome) { switched(outcome); });
}

SystemHandler::~SystemHandler() {
  m_scheduler.setSwitchListener(nullptr);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& component : m_components) component->detach();
}

std::shared_ptr<sh::IComponent> SystemHandler::registerComponent(const Variant& description) {
  if (description.getType() != VariantType::FLATBUFFERS) return nullptr;
  if (description.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
        return verifier.VerifyBuffer<sh::fbs::ComponentDescription>(nullptr);
      }) != comm::datalayer::DL_OK)
    return nullptr;
  const auto* root = flatbuffers::GetRoot<sh::fbs::ComponentDescription>(description.getData());
  if (root->name()->size() == 0) return nullptr;
  auto component = std::make_shared<Component>(*this, root->name()->str());
  std::lock_guard<std::mutex> lock(m_mutex);
  m_components.push_back(component);
  return component;
}

void SystemHandler::removeComponent(const Component* component) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_components.erase(std::remove_if(m_components.begin(), m_components.end(),
                                    [&](const std::shared_ptr<Component>& c) { return c.get() == component; }),
                     m_components.end());
}

std::vector<std::string> SystemHandler::components() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> names;
  for (auto& c : m_components) names.push_back(c->getName());
  return names;
}

std::optional<uint32_t> SystemHandler::componentState(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& c : m_components)
    if (c->getName() == name) return c->getState().getState();
  return std::nullopt;
}

sh::CpuCoreSet SystemHandler::getIecCores() const { return {m_config.iecCores}; }
sh::CpuCoreSet SystemHandler::getTaskGroupCores() const { return {m_config.taskGroupCores}; }

void SystemHandler::bundlesStarted() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_busy.load()) return;
    m_targetPending = m_config.target != cs::SCHED_STATE_SERVICE;
  }
  m_busy = false;
  m_scheduler.requestState(cs::SCHED_STATE_SERVICE);
}

void SystemHandler::switched(const sched::SwitchOutcome& outcome) {
  bool next = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (outcome.result != cs::SCHED_S_OK) {
      m_lastRefusal = outcome;
      m_targetPending = false;
      return;
    }
    if (outcome.target == cs::SCHED_STATE_SERVICE && m_targetPending) {
      m_targetPending = false;
      next = true;
    }
  }
  // The scheduler itself holds the request while a wait-state component keeps SERVICE.
  if (next) m_scheduler.requestState(m_config.target);
}

cs::SchedStatus SystemHandler::requestState(cs::SchedState state) {
  if (state != cs::SCHED_STATE_SERVICE && state != cs::SCHED_STATE_SETUP && state != cs::SCHED_STATE_OPERATING)
    return cs::SCHED_E_INVALID_ARGUMENTS;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targetPending = false;
  }
  return m_scheduler.requestState(state);
}

comm::datalayer::DlResult SystemHandler::writeState(const Variant& value) {
  if (value.getType() != VariantType::STRING) return comm::datalayer::DL_TYPE_MISMATCH;
  const std::string text = value.getString() != nullptr ? value.getString() : "";
  for (cs::SchedState state : {cs::SCHED_STATE_SERVICE, cs::SCHED_STATE_SETUP, cs::SCHED_STATE_OPERATING})
    if (text == cs::getSystemStateAsString(state))
      return requestState(state) == cs::SCHED_S_OK ? comm::datalayer::DL_OK : comm::datalayer::DL_INVALID_VALUE;
  return comm::datalayer::DL_INVALID_VALUE;
}

const char* SystemHandler::stateText() const { return cs::getSystemStateAsString(m_scheduler.getState()); }

void SystemHandler::shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targetPending = false;
  }
  m_scheduler.requestState(cs::SCHED_STATE_EXIT);
}

std::optional<sched::SwitchOutcome> SystemHandler::lastRefusal() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastRefusal;
}

}  // namespace platform::syshandler
