#pragma once

// A program node at one address P: a create on P starts a task (its
// address P/<id> is the answer), P lists and reads the tasks, P/<id> and
// P/<id>/parameters read one task, P/<id>/<result> its result. A concrete
// program makes the tasks; their workers move them on with setState and
// setError from threads of their own.
//
// Threads: the node handlers run in the provider's thread under m_mutex
// (recursive: the hooks may call back); a task's state table is exchanged
// under a small lock of its own, so a read copies the old or the new table
// whole; the state code is written last. The task-id generator is shared
// by every program and guarded by its own lock.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "comm/datalayer/variant.h"
#include "comm/datalayer/inherit_recursive_mutex.h"
#include "program_task_generated.h"

namespace comm::datalayer {

inline namespace v2_6_4 {

class Task {
 public:
  Task(const std::string& id, const Variant* parameters);
  virtual ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  virtual Variant getState();
  virtual ProgramTaskState getTaskState();
  virtual Variant getParameters();
  virtual std::string getResultNodeName();
  virtual Variant getResult();
  virtual Variant getResultMetadata();

  void setState(ProgramTaskState state, uint32_t progress, const std::string& progressInfo);
  void setError(uint32_t mainDiagnosisCode, uint32_t detailedDiagnosisCode, const std::string& dynamicDescription);

 protected:
  std::string m_id;
  Variant m_parameters;
  std::string m_resultNodeName;

 private:
  std::atomic<ProgramTaskState> m_taskState{ProgramTaskState_pending};
  std::mutex m_stateLock;
  Variant m_state;  // guarded by m_stateLock
};

class Program : public IProviderNode {
 public:
  // parameterType: a type address, the path of a schema file (.bfbs), or
  // empty for a program without parameters.
  Program(IProvider* provider, const std::string& address, const std::string& parameterType);
  // Deletes the failed and done tasks and forgets the others, whose
  // workers still report to them.
  ~Program() override;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // Makes the task for id and parameters and hands it over through task.
  virtual DlResult onCreate(const std::string& id, const Variant* parameters, Task** task) = 0;
  // Called before a task is removed.
  virtual DlResult onRemove(const std::string& id);
  // Called at the start of every browse; its result is the browse's.
  virtual DlResult preOnBrowse();
  // Deletes the finished tasks.
  virtual DlResult garbageCollection();

  // 8 lowercase letters; any thread.
  static std::string getUuid();

 protected:
  std::string m_description;
  InheritRecursiveMutex m_mutex;
  std::map<std::string, std::unique_ptr<Task>> m_tasks;  // guarded by m_mutex
  IProvider* m_provider;
  std::string m_parameterSource;
  std::string m_parameterType;
  std::string m_address;

 private:
  // The sub-address segments below P; false when address is not below P.
  [[gnu::visibility("hidden")]] bool segmentsOf(const std::string& address, std::vector<std::string>& segments) const;
};

}  // namespace v2_6_4

}  // namespace comm::datalayer
