#pragma once
// The two file transfer nodes: data-layer program nodes whose tasks run on
// the instance's file transfer worker and report through the node's hook.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/program.h"
#include "generic_node.h"

namespace comm::ethercat::master {

// What the tasks of one file-transfer node may keep before a create is
// refused with DL_TOO_MANY_OPERATIONS: tasks (finished ones stay until a
// client removes them) and the file bytes they hold (downloads' files and
// uploads' results). Process-wide settings, read at every create.
struct FoeLimits {
  std::atomic<uint32_t> maxKeptTasks{64};
  std::atomic<uint64_t> maxKeptBytes{uint64_t{128} << 20};
};
[[gnu::visibility("hidden")]] FoeLimits& foeLimits();

class DownloadTask : public comm::datalayer::Task {
 public:
  static constexpr uint64_t kMarker = 0x57223117;
  DownloadTask(const std::string& id, const comm::datalayer::Variant* parameters);
  ~DownloadTask() override;

  // The hook replaces the parameters from the worker thread: both sides
  // under the task's own lock.
  comm::datalayer::Variant getParameters() override;
  [[gnu::visibility("hidden")]] void setParameters(const comm::datalayer::Variant& parameters);

  std::atomic<uint64_t> m_u64Marker{0};
  // Set before the task is handed to the worker, read by the hook.
  std::atomic<IEthercatMaster*> m_poMaster{nullptr};
  // The file's bytes, kept as long as the task.
  std::vector<uint8_t> m_data;
  // File bytes the task holds: its download's or its finished upload's.
  std::atomic<uint64_t> m_keptBytes{0};

 private:
  std::mutex m_parametersLock;
};

// The two program nodes share one shape: the program first, then the
// instance's node; each has its own hook for the worker's reports.
#define CEM_FOE_NODE(name)                                                                                     \
  class name : public comm::datalayer::Program, public GenericInstanceNode {                                 \
   public:                                                                                                     \
    name(IEthercatMaster* master, comm::datalayer::IProvider* provider, const std::string& address,           \
         std::string schemaPath);                                                                              \
    /* Deletes finished tasks; pending and running ones stay alive for the worker's later reports. */        \
    ~name() override;                                                                                          \
    using comm::datalayer::Program::onBrowse;                                                                  \
    using comm::datalayer::Program::onCreate;                                                                  \
    using comm::datalayer::Program::onMetadata;                                                                \
    using comm::datalayer::Program::onRead;                                                                    \
    using comm::datalayer::Program::onRemove;                                                                  \
    using comm::datalayer::Program::onWrite;                                                                   \
    comm::datalayer::DlResult onCreate(const std::string& taskId, const comm::datalayer::Variant* data,      \
                                       comm::datalayer::Task** task) override;                                \
    comm::datalayer::DlResult onRemove(const std::string& taskId) override;                                  \
    comm::datalayer::DlResult preOnBrowse() override;                                                         \
    static void CallbackTaskState(volatile void* context, eCEM_TaskState state, uint32_t progress,           \
                                  uint32_t errorCode, const uint8_t* data, uint32_t size);                   \
                                                                                                               \
   private:                                                                                                    \
    /* Creates refused at the bounds of foeLimits(), for the trace of a repeated refusal. */                  \
    std::atomic<uint64_t> m_refused{0};                                                                        \
  };
CEM_FOE_NODE(FoeDownloadNode)
CEM_FOE_NODE(FoeUploadNode)
#undef CEM_FOE_NODE

}  // namespace comm::ethercat::master
