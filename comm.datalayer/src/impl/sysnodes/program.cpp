/*
 * Runs long operations as tasks below a program node: creating the program node starts a task, and
 * the task's address shows its state, parameters and result. Program keeps the tasks by random id
 * and answers requests for them, while a worker reports its progress through Task::setState and
 * Task::setError. The state is kept twice, as an encoded table under a lock for readers and as an
 * atomic value for quick checks. Only a task that has failed or is done may be deleted, because
 * the worker of any other one still uses it.
 */
#include "program.h"

#include <random>

#include "address.h"
#include "metadata_generated.h"
#include "program_task_all_generated.h"
#include "provider_sysnodes.h"
#include "sysnode_util.h"

namespace comm::datalayer {

// Being inline, the namespace need not be named in the source, but its version becomes part of the
// symbol names.
inline namespace v2_6_4 {

namespace {

// Decides whether a task object may be freed. Both states are final for the worker, while every
// other state counts as still in use.
bool finished(ProgramTaskState state) { return state == ProgramTaskState_failed || state == ProgramTaskState_done; }

}  // namespace

// ---- Task ------------------------------------------------------------------

Task::Task(const std::string& id, const Variant* parameters) : m_id(id) {
  if (parameters != nullptr) m_parameters = *parameters;
  // The table contains the id, so this has to follow the initialisation of m_id. A new task has a
  // readable state from the start.
  setState(ProgramTaskState_pending, 0, "");
}

Task::~Task() = default;

Variant Task::getState() {
  // The copy is made under the lock, so a reader does not meet a state that the worker is just
  // replacing.
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_state;
}

// The acquire pairs with the release in setState and setError: whoever sees a final state here
// also sees the table stored before it.
ProgramTaskState Task::getTaskState() { return m_taskState.load(std::memory_order_acquire); }

Variant Task::getParameters() { return m_parameters; }

std::string Task::getResultNodeName() { return m_resultNodeName; }

Variant Task::getResult() { return Variant(); }

Variant Task::getResultMetadata() {
  Variant metadata;
  MetadataHelper::createMetadata(metadata, NodeClass_Variable, true, false, false, false, false, {},
                                 "Result of the task.", {});
  return metadata;
}

void Task::setState(ProgramTaskState state, uint32_t progress, const std::string& progressInfo) {
  flatbuffers::FlatBufferBuilder builder(1024);
  // Strings have to be complete before the table is begun, as a FlatBuffers builder does not allow
  // nesting.
  const auto id = builder.CreateString(m_id);
  const auto info = builder.CreateString(progressInfo);
  ProgramTaskBuilder table(builder);
  table.add_id(id);
  table.add_state(state);
  table.add_progress(progress);
  table.add_progressInfo(info);
  builder.Finish(table.Finish());
  // Encoding is done outside the lock, which then covers no more than the move.
  Variant next = sysnodes::finished(builder);
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_state = std::move(next);
  }
  // Stored last: once this says done or failed, the task may be deleted by another thread, so
  // nothing may touch its members afterwards.
  m_taskState.store(state, std::memory_order_release);
}

void Task::setError(uint32_t mainDiagnosisCode, uint32_t detailedDiagnosisCode,
                    const std::string& dynamicDescription) {
  flatbuffers::FlatBufferBuilder builder(1024);
  const auto id = builder.CreateString(m_id);
  // Going through c_str cuts the text at the first null character.
  const auto text = builder.CreateString(std::string(dynamicDescription.c_str()));
  const auto entity = builder.CreateString("datalayer");
  DiagnosisBuilder diagnosis(builder);
  diagnosis.add_mainDiagnosisCode(mainDiagnosisCode);
  diagnosis.add_detailedDiagnosisCode(detailedDiagnosisCode);
  diagnosis.add_dynamicDescription(text);
  diagnosis.add_entity(entity);
  // The diagnosis is finished before the task table is begun, since the table refers to it by
  // offset and tables must not be nested.
  const auto result = diagnosis.Finish();
  ProgramTaskBuilder table(builder);
  table.add_id(id);
  table.add_state(ProgramTaskState_failed);
  table.add_progress(100);
  table.add_result(result);
  builder.Finish(table.Finish());
  Variant next = sysnodes::finished(builder);
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_state = std::move(next);
  }
  m_taskState.store(ProgramTaskState_failed, std::memory_order_release);
}

// ---- Program ---------------------------------------------------------------

std::string Program::getUuid() {
  // The generator is shared by all programs and is not thread-safe by itself, so each draw happens
  // under this lock. It is seeded once, on first use.
  static std::mutex lock;
  static std::mt19937 generator = [] {
    std::random_device device("default");
    return std::mt19937(device());
  }();
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  std::uniform_int_distribution<int> pick(0, 25);
  // Eight letters out of 26 give about 209 billion ids. That makes a repeat unlikely but not
  // impossible, so onCreate still checks for one.
  std::string id(8, 'a');
  std::lock_guard<std::mutex> guard(lock);
  for (char& c : id) c = kLetters[pick(generator)];
  return id;
}

Program::Program(IProvider* provider, const std::string& address, const std::string& parameterType)
    : m_provider(provider), m_parameterSource(parameterType), m_parameterType(parameterType), m_address(address) {
  if (m_provider != nullptr) {
    m_provider->registerNode(m_address, this);
    m_provider->registerNode(m_address + "/*", this);
    m_provider->registerNode(m_address + "/*/parameters", this);
  }
  // A parameter type containing ".bfbs" is a schema file and not a type name. It is registered
  // under a name made from the address: a program at "a/b" gets "types/program/a/b".
  if (m_parameterSource.find(".bfbs") != std::string::npos) {
    m_parameterType = "types/program/" + m_address;
    if (m_provider != nullptr) m_provider->registerType(m_parameterType, m_parameterSource);
  }
}

Program::~Program() {
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
    for (auto& [id, task] : m_tasks) {
      // A pending or running task's worker still reports to it.
      if (!finished(task->getTaskState())) (void)task.release();
    }
    // Released entries hold null by now, so this frees just the finished tasks; the others are
    // left to their workers.
    m_tasks.clear();
  }
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_address);
    m_provider->unregisterNode(m_address + "/*");
    m_provider->unregisterNode(m_address + "/*/parameters");
    if (m_parameterSource.find(".bfbs") != std::string::npos) m_provider->unregisterType(m_parameterType);
  }
}

bool Program::segmentsOf(const std::string& address, std::vector<std::string>& segments) const {
  // Compares the prefix only, so with the program "P" the address "Px" passes too. Callers that
  // need a real child check for the slash themselves. "P/id/parameters" gives the two segments
  // "id" and "parameters".
  if (address.compare(0, m_address.size(), m_address) != 0) return false;
  segments = Address(address.substr(m_address.size())).m_segments;
  return true;
}

// Default of a hook that a derived program can override. Its status is what the remover gets as
// answer.
DlResult Program::onRemove(const std::string&) { return DL_OK; }

DlResult Program::preOnBrowse() { return DL_OK; }

DlResult Program::garbageCollection() {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  for (auto it = m_tasks.begin(); it != m_tasks.end();) {
    // erase returns the following entry, which keeps the iterator valid while finished tasks are
    // taken out.
    it = finished(it->second->getTaskState()) ? m_tasks.erase(it) : std::next(it);
  }
  return DL_OK;
}

void Program::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  if (address != m_address) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  const bool hasData = data != nullptr && data->getType() != VariantType::UNKNOWN;
  // A program with a parameter type insists on data; one without a type accepts a missing value.
  if (!m_parameterType.empty() && !hasData) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  std::string id;
  // The lock is held until the task is in the map, so an id found free here cannot be taken in
  // between.
  do {
    id = getUuid();
  } while (m_tasks.count(id) != 0);
  Variant empty;
  empty.setValue(std::string());
  Task* made = nullptr;
  // The derived program gets an empty string in place of missing data, so its parameter pointer is
  // not null.
  const DlResult result = onCreate(id, hasData ? data : &empty, &made);
  // Owned before the result is looked at, so a task handed out together with an error is freed
  // too.
  std::unique_ptr<Task> task(made);
  if (static_cast<int32_t>(result) < 0 || !task) {
    // Success without a task counts as DL_FAILED, as there would be nothing to put into the map.
    callback(static_cast<int32_t>(result) < 0 ? result : DlResult(DL_FAILED), data);
    return;
  }
  // Has to be read before the move in the next line, which leaves task empty.
  const std::string resultNode = task->getResultNodeName();
  m_tasks.emplace(id, std::move(task));
  if (!resultNode.empty() && m_provider != nullptr) {
    m_provider->registerNode(m_address + "/" + id + "/" + resultNode, this);
  }
  Variant answer;
  // The creator learns the task's address from the answer, such as "P/abcdefgh", and can follow
  // the state there.
  answer.setValue(m_address + "/" + id);
  callback(DL_OK_NO_CONTENT, &answer);
}

void Program::onRemove(const std::string& address, const ResponseCallback& callback) {
  std::vector<std::string> segments;
  // Exactly one level below the program can be removed: neither the program itself nor a task's
  // parameters or result.
  if (!segmentsOf(address, segments) || address.size() == m_address.size() || segments.size() != 1) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  // The id is all of the address behind "P/": a further slash is part of
  // it and names no task.
  const auto found = m_tasks.find(address.substr(m_address.size() + 1));
  if (found == m_tasks.end()) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  // The worker of an unfinished task still writes to the object, so removing it is refused until
  // the task has ended.
  if (!finished(found->second->getTaskState())) {
    callback(DL_INVALID_OPERATION_MODE, nullptr);
    return;
  }
  // The hook's result is reported but does not stop the removal: the task is erased even if it is
  // negative.
  const DlResult result = onRemove(found->first);
  // Also for a task without result node: the address then ends in "/".
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_address + "/" + found->first + "/" + found->second->getResultNodeName());
  }
  m_tasks.erase(found);
  callback(result, nullptr);
}

void Program::onBrowse(const std::string& address, const ResponseCallback& callback) {
  // Runs before the lock is taken, so an override can tidy the list, for example with
  // garbageCollection, before it is read. Its status goes out with the ids.
  const DlResult result = preOnBrowse();
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  if (address != m_address) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  std::vector<std::string> ids;
  for (const auto& [id, task] : m_tasks) ids.push_back(id);
  Variant value;
  value.setValue(ids);
  callback(result, &value);
}

void Program::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  if (address == m_address) {
    flatbuffers::FlatBufferBuilder builder(1024);
    std::vector<flatbuffers::Offset<ProgramTask>> tables;
    for (const auto& [id, task] : m_tasks) {
      const Variant state = task->getState();
      ProgramTaskT unpacked;
      // Each state lives in a buffer of its own, and offsets do not reach across buffers. The
      // table is therefore unpacked into an object and packed again into the common builder.
      flatbuffers::GetRoot<ProgramTask>(state.getData())->UnPackTo(&unpacked);
      tables.push_back(ProgramTask::Pack(builder, &unpacked));
    }
    // Sorts the tables by their key, which a reader needs for a lookup by key.
    const auto list = builder.CreateVectorOfSortedTables(&tables);
    builder.Finish(CreateProgramTaskAll(builder, list));
    const Variant value = sysnodes::finished(builder);
    callback(DL_OK, &value);
    return;
  }
  std::vector<std::string> segments;
  // segmentsOf is evaluated first: its success means that the address is at least as long as the
  // program's, which makes the index valid.
  const bool below = segmentsOf(address, segments) && address[m_address.size()] == '/';
  const auto found = below && !segments.empty() ? m_tasks.find(segments[0]) : m_tasks.end();
  // At most the id and one name below it exist; a deeper address is refused even when the task is
  // known.
  if (found == m_tasks.end() || segments.size() > 2) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  Task& task = *found->second;
  Variant value;
  if (segments.size() == 1) {
    value = task.getState();
  } else if (segments[1] == "parameters") {
    value = task.getParameters();
  } else if (!task.getResultNodeName().empty() && segments[1] == task.getResultNodeName()) {
    value = task.getResult();
  } else {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  callback(DL_OK, &value);
}

void Program::onWrite(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}

void Program::onMetadata(const std::string& address, const ResponseCallback& callback) {
  // No lock: the map changes only in the provider's thread, which runs this.
  Variant metadata;
  if (address == m_address) {
    MetadataHelper::Pairs references{{"readType", "types/datalayer/program-task-all"}};
    // The type needed for creating a task is named only if the program has one.
    if (!m_parameterType.empty()) references.emplace_back("createType", m_parameterType);
    MetadataHelper::createMetadata(metadata, NodeClass_Program, true, false, true, false, true, references,
                                   m_description, {});
    callback(DL_OK, &metadata);
    return;
  }
  std::vector<std::string> segments;
  // Applies the same address rules as onRead, so that a node that can be read also has metadata.
  const bool below = segmentsOf(address, segments) && address[m_address.size()] == '/';
  const auto found = below && !segments.empty() ? m_tasks.find(segments[0]) : m_tasks.end();
  if (found == m_tasks.end() || segments.size() > 2) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (segments.size() == 1) {
    MetadataHelper::createMetadata(metadata, NodeClass_Resource, true, false, false, true, true,
                                   {{"readType", "types/datalayer/program-task"}},
                                   "Information about task properties (node name, task state, task progress).", {});
  } else if (segments[1] == "parameters") {
    if (m_parameterType.empty()) {
      MetadataHelper::createMetadata(metadata, NodeClass_Variable, true, false, false, false, false, {},
                                     "Properties of the task (empty).", {});
    } else {
      MetadataHelper::createMetadata(metadata, NodeClass_Variable, true, false, false, false, false,
                                     {{"readType", m_parameterType}}, "Properties of the task.", {});
    }
  } else if (!found->second->getResultNodeName().empty() && segments[1] == found->second->getResultNodeName()) {
    // The task describes its own result; the default is a plain variable, and a derived task can
    // override it.
    metadata = found->second->getResultMetadata();
  } else {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  callback(DL_OK, &metadata);
}

}  // namespace v2_6_4

}  // namespace comm::datalayer
