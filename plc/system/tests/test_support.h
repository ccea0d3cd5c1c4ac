// A fresh folder, a captured journal and the PLC runtime with scheduler and
// system handler in step mode, for the PLC system tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "common/log/testing/journal_sink_seam.h"
#include "persistence_param_generated.h"
#include "platform/sched/scheduler.h"
#include "platform/syshandler/system_handler.h"
#include "plc/system/plc_system.h"

namespace plc::system::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return m_path; }
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string m_path;
};

// Collects the MESSAGE field of every journal entry.
class JournalCapture : public common::log::IJournalSink {
 public:
  JournalCapture();
  ~JournalCapture() override;
  int send(const common::log::JournalRecord& record) override;
  std::vector<std::string> messages() const;
  bool contains(const std::string& text) const;
  size_t count(const std::string& text) const;
  // The source file the first entry holding the text names; empty if none.
  std::string fileOf(const std::string& text) const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_messages;
  std::vector<std::string> m_files;
  common::log::IJournalSink* m_previous;
};

// The identity-manager component's millisecond clock in this program (the
// hook the library asks for); the runtime's clock while below 0.
void setIdmClock(int64_t ms);
int64_t idmClock();

// Waits (briefly, polling) for a condition.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5));

// A minimal application fixture: one memory area and the given tasks (JSON
// list text).
std::string appJson(const std::string& name, const std::string& tasks = "[]", uint32_t options = 0);

// Hands every call on to the scheduler and keeps the factories registered
// with it by name.
class RecordingScheduler : public common::scheduler::IScheduler4 {
 public:
  explicit RecordingScheduler(common::scheduler::IScheduler4& scheduler);
  common::scheduler::SchedStatus registerCallableFactory(
      const std::shared_ptr<common::scheduler::ICallableFactory>& factory, const std::string& name) override;
  common::scheduler::SchedStatus unregisterCallableFactory(
      const std::shared_ptr<common::scheduler::ICallableFactory>& factory, bool purge) override;
  common::scheduler::SchedStatus registerWaitStateComponent(common::scheduler::SchedState state,
                                                            const std::string& component, uint64_t reserved) override;
  common::scheduler::SchedStatus unregisterWaitStateComponent(common::scheduler::SchedState state,
                                                              const std::string& component) override;
  // The factory last registered under the name, or null.
  std::shared_ptr<common::scheduler::ICallableFactory2> factory(const std::string& name) const;

 private:
  common::scheduler::IScheduler4& m_scheduler;
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<common::scheduler::ICallableFactory>> m_factories;
};

class PlcRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Hands the services over, places "plc-sched-state" in a task of its own
  // and starts the runtime through the PLC system; returns once hook 20 runs.
  void startPlc(bool waitState = false);
  void stopPlc();
  void download(const std::string& json);
  // Scheduler cycles and runtime cycles in turn, until done() or the limit.
  bool cycleUntil(const std::function<bool()>& done, int limit = 400);
  int appState(const std::string& name) const;

  TempDir dir;
  JournalCapture journal;
  std::unique_ptr<platform::sched::Scheduler> scheduler;
  std::unique_ptr<platform::syshandler::SystemHandler> handler;
  std::unique_ptr<RecordingScheduler> recorder;  // the manager's scheduler service
  std::unique_ptr<PlcSystem> plc;
  bool started = false;
};

// The path a persistence request's configuration folder and a name below
// it give, as the persistence resolves an absolute folder.
inline std::string requestPath(const comm::datalayer::Variant* request, const std::string* name) {
  const auto* param = flatbuffers::GetRoot<comm::datalayer::PersistenceParam>(request->getData());
  const std::string folder = param->configurationPath() != nullptr ? param->configurationPath()->str() : "";
  return folder + "/" + *name;
}

}  // namespace plc::system::test
