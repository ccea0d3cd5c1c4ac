#include "admin.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "app_info_generated.h"
#include "app_operation_state_generated.h"
#include "app_project_info_generated.h"
#include "app_reset_generated.h"
#include "app_state_generated.h"
#include "app_task_info_generated.h"
#include "app_tasks_info_generated.h"
#include "diagnosis_generated.h"
#include "properties.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/cmp/datalayer/runtime_settings_provider.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using plc::system::rtsResultToString;
namespace fbs = plc::cmp::datalayer::fbs;

namespace {

constexpr flatbuffers::voffset_t slot(int i) { return static_cast<flatbuffers::voffset_t>(4 + 2 * i); }

// A request table of the answer's type, whose present slots select the
// answer's fields; null without request. False: not such a table.
template <typename Table>
bool selection(const Variant* data, const flatbuffers::Table*& selected) {
  selected = nullptr;
  if (data == nullptr) return true;
  if (data->getType() != comm::datalayer::VariantType::FLATBUFFERS || data->getData() == nullptr ||
      data->getSize() <= 11)
    return false;
  flatbuffers::Verifier::Options options;
  options.max_depth = 64;
  options.max_tables = 1000000;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data->getData()), data->getSize(), options);
  if (!verifier.VerifyBuffer<Table>(nullptr)) return false;
  selected = flatbuffers::GetRoot<flatbuffers::Table>(data->getData());
  return true;
}

bool wanted(const flatbuffers::Table* selected, int i) {
  return selected == nullptr || selected->GetOptionalFieldOffset(slot(i)) != 0;
}

void answerTable(flatbuffers::FlatBufferBuilder& b, const ResponseCallback& cb) {
  Variant v;
  v.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, b.GetBufferPointer(), b.GetSize());
  cb(comm::datalayer::DL_OK, &v);
}

void typeMismatch(const ResponseCallback& cb) {
  PLC_NODES_TRACE_WARNING("Type mismatch");
  cb(comm::datalayer::DL_TYPE_MISMATCH, nullptr);
}

// The application's information; false when the runtime read failed and
// the request is answered.
bool readInfoOfApplication(const std::string& name, AppInfo& info, const ResponseCallback& cb) {
  info.version = "0.0.0.0";
  const uint32_t r = CmpDataLayer::instance().getInfoOfApplication(name, info);
  if (r == 0) return true;
  PLC_NODES_TRACE_ERROR("Get info of application '%s' failed with status '%s'", name.c_str(), rtsResultToString(r));
  cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
  return false;
}

flatbuffers::Offset<fbs::AppTaskInfo> buildTask(flatbuffers::FlatBufferBuilder& b, const AppTaskInfo& info,
                                                const flatbuffers::Table* selected) {
  flatbuffers::Offset<flatbuffers::String> name;
  if (wanted(selected, 0)) name = b.CreateString(info.name);
  const auto start = b.StartTable();
  if (wanted(selected, 0)) b.AddOffset(slot(0), name);
  const uint32_t u32[] = {static_cast<uint32_t>(info.priority), 0, info.watchdogTime, info.cycleTime,
                          info.averageCycleTime, info.maximumCycleTime, info.minimumCycleTime, info.cycleCount,
                          info.watchdogSensitivity, info.interval};
  for (int i = 1; i <= 10; ++i) {
    if (!wanted(selected, i)) continue;
    if (i == 2) {
      b.AddElement<uint8_t>(slot(2), info.watchdog ? 1 : 0, 0);
    } else {
      b.AddElement<uint32_t>(slot(i), u32[i - 1], 0);
    }
  }
  if (wanted(selected, 11)) {
    fbs::TaskType type = fbs::TaskType_Unknown;
    Admin::convertTaskTypeToFbs(info.taskType, type);
    b.AddElement<uint32_t>(slot(11), type, 255);
  }
  if (wanted(selected, 12)) b.AddElement<uint64_t>(slot(12), info.osHandle, 0);
  return flatbuffers::Offset<fbs::AppTaskInfo>(b.EndTable(start));
}

}  // namespace

namespace {
std::vector<std::string> pathsBelow(const std::string& prefix, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back(prefix + n + "/");
  return paths;
}
}  // namespace

Admin::ElementNames::Group::Group(std::string groupName, std::vector<std::string> childNames,
                                  const std::string& prefix)
    : name(std::move(groupName)),
      children(std::move(childNames)),
      paths(pathsBelow(prefix.empty() ? name + "/" : prefix, children)) {}

Admin::ElementNames::Taskname::Taskname() : paths(pathsBelow("task/" + name + "/", fields)) {}

Admin::ElementNames::ElementNames()
    : stateOperationPaths(pathsBelow(state.name + "/" + state.children[1] + "/", stateOperation.flags)),
      propertyPaths(pathsBelow(properties + "/", propertyNames.names)) {}

Admin::Admin() : m_asyncTimeout(RuntimeSettingsProvider::instance().getAsyncTimeoutSettings()) {}

std::string Admin::dateAndTime2String(const DateAndTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", t.day, t.month, t.year, t.hour, t.minute,
                t.second);
  return text;
}

// ---- Commands.

void Admin::runLong(const char* what, std::function<uint32_t(const std::string&)> step, const ResponseCallback& cb) {
  // The provider keeps the request open with this time-out; the final
  // answer comes from the thread, always after this one.
  Variant timeout;
  timeout.setValue(m_asyncTimeout);
  cb(comm::datalayer::DL_PROVIDER_UPDATE_TIMEOUT, &timeout);
  const std::string name = m_applicationName;
  ResponseCallback answer = cb;
  const std::string text = what;
  Concentrator* root = CmpDataLayer::instance().m_concentrator.load();
  const CommandThreads::Start started =
      root == nullptr ? CommandThreads::Start::Refused : root->commandThreads().start([name, answer, text, step] {
    const uint32_t r = step(name);
    if (r != 0) {
      PLC_NODES_TRACE_ERROR(text.c_str(), name.c_str(), rtsResultToString(r));
      answer(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    } else {
      answer(comm::datalayer::DL_OK, nullptr);
    }
  });
  // The open request still gets its one final answer.
  if (started == CommandThreads::Start::Full) {
    cb(comm::datalayer::DL_TOO_MANY_OPERATIONS, nullptr);
  } else if (started == CommandThreads::Start::Refused) {
    cb(comm::datalayer::DL_RESOURCE_UNAVAILABLE, nullptr);
  }
}

void Admin::appStart(const std::string&, const Variant*, const ResponseCallback& cb) {
  comm::datalayer::DiagnosisT diagnosis;
  if (CmpDataLayer::instance().checkSchedState(diagnosis) != 0) {
    flatbuffers::FlatBufferBuilder b;
    const auto text = b.CreateString(diagnosis.dynamicDescription);
    comm::datalayer::DiagnosisBuilder d(b);
    d.add_mainDiagnosisCode(diagnosis.mainDiagnosisCode);
    d.add_detailedDiagnosisCode(diagnosis.detailedDiagnosisCode);
    d.add_dynamicDescription(text);
    b.Finish(d.Finish());
    Variant v;
    v.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, b.GetBufferPointer(), b.GetSize());
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, &v);
    return;
  }
  const uint32_t r = CmpDataLayer::instance().startApplication(m_applicationName);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Start application '%s' failed with status '%s'", m_applicationName.c_str(),
                          rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  cb(comm::datalayer::DL_OK, nullptr);
}

void Admin::appStartTree(const std::string&, const Variant*, const ResponseCallback& cb) {
  const uint32_t r = CmpDataLayer::instance().startApplicationTree(m_applicationName);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Start application tree for application '%s' failed with status '%s'",
                          m_applicationName.c_str(), rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  cb(comm::datalayer::DL_OK, nullptr);
}

void Admin::appStop(const std::string&, const Variant*, const ResponseCallback& cb) {
  runLong("Stop application '%s' failed with status '%s'",
          [](const std::string& n) { return CmpDataLayer::instance().stopApplication(n); }, cb);
}

void Admin::appStopTree(const std::string&, const Variant*, const ResponseCallback& cb) {
  runLong("Stop application tree for application '%s' failed with status '%s'",
          [](const std::string& n) { return CmpDataLayer::instance().stopApplicationTree(n); }, cb);
}

namespace {
std::function<uint32_t(const std::string&)> resetStep(uint32_t mode) {
  return [mode](const std::string& n) { return CmpDataLayer::instance().resetApplication(n, AppReset{mode}); };
}
}  // namespace

void Admin::appResetWarm(const std::string&, const Variant*, const ResponseCallback& cb) {
  runLong("Reset warm of application '%s' failed with status '%s'", resetStep(0), cb);
}
void Admin::appResetCold(const std::string&, const Variant*, const ResponseCallback& cb) {
  runLong("Reset cold of application '%s' failed with status '%s'", resetStep(1), cb);
}
void Admin::appResetOrigin(const std::string&, const Variant*, const ResponseCallback& cb) {
  runLong("Reset origin of application '%s' failed with status '%s'", resetStep(2), cb);
}
void Admin::appResetOriginDevice(const std::string&, const Variant*, const ResponseCallback& cb) {
  runLong("Reset origin device of application '%s' failed with status '%s'", resetStep(3), cb);
}

void Admin::appReset(const std::string&, const Variant* data, const ResponseCallback& cb) {
  if (data == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid data");
    cb(comm::datalayer::DL_INVALID_HANDLE, nullptr);
    return;
  }
  const flatbuffers::Table* table = nullptr;
  if (!selection<fbs::AppReset>(data, table) || table == nullptr) return typeMismatch(cb);
  const uint32_t mode = table->GetField<uint32_t>(slot(0), 0);
  if (mode > 3) {
    cb(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  runLong("Reset application '%s' failed with status '%s'", resetStep(mode), cb);
}

// ---- State and task readers.

void Admin::appGetStateOfApplication(const std::string&, const Variant*, const ResponseCallback& cb) {
  AppState state = 0;
  const uint32_t r = CmpDataLayer::instance().getStateOfApplication(m_applicationName, state);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get state of application '%s' failed with status '%s'", m_applicationName.c_str(),
                          rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  if (state > 6) {
    PLC_NODES_TRACE_ERROR("Unknown state '%u'", state);
    cb(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fbs::CreateAppState(b, state));
  answerTable(b, cb);
}

void Admin::appGetOperationStateOfApplication(const std::string&, const Variant* data, const ResponseCallback& cb) {
  AppOperationState state = 0;
  const uint32_t r = CmpDataLayer::instance().getOperationStateOfApplication(m_applicationName, state);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get operation state of application '%s' failed with status '%s'",
                          m_applicationName.c_str(), rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  const flatbuffers::Table* selected = nullptr;
  if (!selection<fbs::AppOperationState>(data, selected)) return typeMismatch(cb);
  flatbuffers::FlatBufferBuilder b;
  const auto start = b.StartTable();
  for (int i = 0; i < 22; ++i)
    if (wanted(selected, i)) b.AddElement<uint8_t>(slot(i), (state >> i) & 1u, 0);
  b.Finish(flatbuffers::Offset<fbs::AppOperationState>(b.EndTable(start)));
  answerTable(b, cb);
}

void Admin::appGetOperationStateOfApplicationSingle(const std::string& address, const Variant*,
                                                    const ResponseCallback& cb) {
  AppOperationState state = 0;
  const uint32_t r = CmpDataLayer::instance().getOperationStateOfApplication(m_applicationName, state);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get operation state of application '%s' failed with status '%s'",
                          m_applicationName.c_str(), rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  bool value = false;
  if (getValueOfOperationStateFlag(address, state, value) != comm::datalayer::DL_OK) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    cb(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  Variant v;
  v.setValue(value);
  cb(comm::datalayer::DL_OK, &v);
}

comm::datalayer::DlResult Admin::getValueOfOperationStateFlag(const std::string& path,
                                                              AppOperationState operationState, bool& value) const {
  for (size_t i = 0; i < m_names.stateOperationPaths.size(); ++i) {
    if (path == m_names.stateOperationPaths[i]) {
      value = ((operationState >> i) & 1u) != 0;
      return comm::datalayer::DL_OK;
    }
  }
  return comm::datalayer::DL_INVALID_ADDRESS;
}

void Admin::convertTaskTypeToFbs(AppTaskType type, fbs::TaskType& taskType) {
  taskType = type <= 3 ? static_cast<fbs::TaskType>(type) : fbs::TaskType_Unknown;
}

void Admin::appGetTaskInfoOfApplication(const std::string& address, const Variant* data, const ResponseCallback& cb) {
  const comm::datalayer::v2_9_11::Address parsed(address);
  if (parsed.m_segments.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    cb(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  AppTaskInfo info;
  const uint32_t r = CmpDataLayer::instance().getTaskInformation(m_applicationName, parsed.m_segments.back(), info);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get task information failed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  const flatbuffers::Table* selected = nullptr;
  if (!selection<fbs::AppTaskInfo>(data, selected)) return typeMismatch(cb);
  flatbuffers::FlatBufferBuilder b;
  b.Finish(buildTask(b, info, selected));
  answerTable(b, cb);
}

void Admin::appGetTaskInfoOfApplicationSingle(const std::string& address, const Variant*,
                                              const ResponseCallback& cb) {
  const comm::datalayer::v2_9_11::Address parsed(address);
  const auto& s = parsed.m_segments;
  auto invalid = [&] {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    cb(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  };
  if (s.size() < 3) return invalid();
  AppTaskInfo info;
  const uint32_t r = CmpDataLayer::instance().getTaskInformation(m_applicationName, s[s.size() - 2], info);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get task information failed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  const std::string leaf = lastPathPart(address);
  Variant v;
  if (leaf == "watchdog") {
    v.setValue(info.watchdog);
  } else if (leaf == "os-handle") {
    v.setValue(info.osHandle);
  } else if (leaf == "priority") {
    v.setValue(static_cast<uint32_t>(info.priority));
  } else if (leaf == "watchdog-time") {
    v.setValue(info.watchdogTime);
  } else if (leaf == "cycle-time") {
    v.setValue(info.cycleTime);
  } else if (leaf == "avg-cycle-time") {
    v.setValue(info.averageCycleTime);
  } else if (leaf == "max-cycle-time") {
    v.setValue(info.maximumCycleTime);
  } else if (leaf == "min-cycle-time") {
    v.setValue(info.minimumCycleTime);
  } else if (leaf == "cycle-count") {
    v.setValue(info.cycleCount);
  } else if (leaf == "watchdog-sensitivity") {
    v.setValue(info.watchdogSensitivity);
  } else if (leaf == "interval") {
    v.setValue(info.interval);
  } else if (leaf == "task-type") {
    v.setValue(static_cast<uint32_t>(info.taskType));
  } else {
    return invalid();
  }
  cb(comm::datalayer::DL_OK, &v);
}

void Admin::appGetTasksInfoOfApplication(const std::string&, const Variant*, const ResponseCallback& cb) {
  std::vector<AppTaskInfo> list;
  const uint32_t r = CmpDataLayer::instance().getTasksInformation(m_applicationName, list);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get task information failed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  if (list.empty()) {
    cb(comm::datalayer::DL_OK, nullptr);
    return;
  }
  std::stable_sort(list.begin(), list.end(), [](const AppTaskInfo& a, const AppTaskInfo& b) { return a.name < b.name; });
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<fbs::AppTaskInfo>> tasks;
  for (const AppTaskInfo& t : list)
    if (!t.name.empty()) tasks.push_back(buildTask(b, t, nullptr));
  b.Finish(fbs::CreateAppTasksInfo(b, b.CreateVector(tasks)));
  answerTable(b, cb);
}

void Admin::appGetNamesOfTasks(const std::string&, const Variant*, const ResponseCallback& cb) {
  std::vector<std::string> names;
  const uint32_t r = CmpDataLayer::instance().getNamesOfTasks(m_applicationName, names);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get name of task failed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  if (names.empty()) {
    cb(comm::datalayer::DL_OK, nullptr);
    return;
  }
  const Variant v = stringArray(names);
  cb(comm::datalayer::DL_OK, &v);
}

// ---- Information readers.

void Admin::appGetInfoOfApplication(const std::string&, const Variant* data, const ResponseCallback& cb) {
  AppInfo info;
  if (!readInfoOfApplication(m_applicationName, info, cb)) return;
  const flatbuffers::Table* selected = nullptr;
  if (!selection<fbs::AppInfo>(data, selected)) return typeMismatch(cb);
  flatbuffers::FlatBufferBuilder b;
  const auto date = fbs::CreateAppDateAndTime(b, b.CreateString(dateAndTime2String(info.modificationTime)));
  const std::string* texts[] = {&info.name, &info.author, &info.version, &info.description, &info.profile,
                                &info.compilerVersion};
  flatbuffers::Offset<flatbuffers::String> strings[6];
  for (int i = 0; i < 6; ++i)
    if (wanted(selected, i)) strings[i] = b.CreateString(*texts[i]);
  const auto start = b.StartTable();
  for (int i = 0; i < 6; ++i)
    if (wanted(selected, i)) b.AddOffset(slot(i), strings[i]);
  if (wanted(selected, 6)) b.AddOffset(slot(6), date);
  b.Finish(flatbuffers::Offset<fbs::AppInfo>(b.EndTable(start)));
  answerTable(b, cb);
}

void Admin::appGetInfoOfApplicationSingle(const std::string& address, const Variant*, const ResponseCallback& cb) {
  AppInfo info;
  if (!readInfoOfApplication(m_applicationName, info, cb)) return;
  const std::pair<const char*, std::string> items[] = {
      {"properties/name/", info.name},           {"properties/author/", info.author},
      {"properties/version/", info.version},     {"properties/description/", info.description},
      {"properties/profile/", info.profile},     {"properties/compiler/", info.compilerVersion},
      {"properties/modification-time/", dateAndTime2String(info.modificationTime)}};
  for (const auto& [path, value] : items) {
    if (address == path) {
      Variant v;
      v.setValue(value);
      cb(comm::datalayer::DL_OK, &v);
      return;
    }
  }
  PLC_NODES_TRACE_MESSAGE("Invalid arguments");
  cb(comm::datalayer::DL_INVALID_VALUE, nullptr);
}

void Admin::appGetInfoOfProject(const std::string&, const Variant* data, const ResponseCallback& cb) {
  AppProjectInfo info;
  info.version = "0.0.0.0";
  const uint32_t r = CmpDataLayer::instance().getInfoOfProject(m_applicationName, info);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get info of project failed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  const flatbuffers::Table* selected = nullptr;
  if (!selection<fbs::AppProjectInfo>(data, selected)) return typeMismatch(cb);
  flatbuffers::FlatBufferBuilder b;
  const std::string* texts[] = {&info.name, &info.title, &info.version, &info.author, &info.description};
  flatbuffers::Offset<flatbuffers::String> strings[5];
  for (int i = 0; i < 5; ++i)
    if (wanted(selected, i)) strings[i] = b.CreateString(*texts[i]);
  const auto start = b.StartTable();
  for (int i = 0; i < 5; ++i)
    if (wanted(selected, i)) b.AddOffset(slot(i), strings[i]);
  b.Finish(flatbuffers::Offset<fbs::AppProjectInfo>(b.EndTable(start)));
  answerTable(b, cb);
}

void Admin::appGetInfoOfProjectSingle(const std::string& address, const Variant*, const ResponseCallback& cb) {
  AppProjectInfo info;
  info.version = "0.0.0.0";
  const uint32_t r = CmpDataLayer::instance().getInfoOfProject(m_applicationName, info);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get info of project failed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  const std::pair<const char*, const std::string*> items[] = {{"project-info/author/", &info.author},
                                                              {"project-info/description/", &info.description},
                                                              {"project-info/name/", &info.name},
                                                              {"project-info/title/", &info.title},
                                                              {"project-info/version/", &info.version}};
  for (const auto& [path, value] : items) {
    if (address == path) {
      Variant v;
      v.setValue(*value);
      cb(comm::datalayer::DL_OK, &v);
      return;
    }
  }
  cb(comm::datalayer::DL_INVALID_VALUE, nullptr);
}

void Admin::appGetInfoOfSyncProperties(const std::string& address, const Variant* data, const ResponseCallback& cb) {
  AppInfo info;
  if (!readInfoOfApplication(m_applicationName, info, cb)) return;
  PropertiesProvider::instance()->onReadSyncProperties(address, "plc/src/" + info.name + ".Sync.json", data, cb);
}

void Admin::appGetNamesOfApplications(const std::string&, const Variant*, const ResponseCallback& cb) {
  if (CmpDataLayer::instance().m_resetOrigin.load()) {
    cb(comm::datalayer::DL_OK, nullptr);
    return;
  }
  std::vector<std::string> names;
  const uint32_t r = CmpDataLayer::instance().getHierarchicNamesOfApplications(names);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get hierarchic name of task failed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  if (names.empty()) {
    cb(comm::datalayer::DL_OK, nullptr);
    return;
  }
  const Variant v = stringArray(names);
  cb(comm::datalayer::DL_OK, &v);
}

void Admin::appGetNumberOfApplications(const std::string&, const Variant*, const ResponseCallback& cb) {
  uint32_t count = 0;
  const uint32_t r = CmpDataLayer::instance().getNumberOfApplications(count);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get number of applicationsfailed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  Variant v;
  v.setValue(count);
  cb(comm::datalayer::DL_OK, &v);
}

void Admin::appGetMaxNumApps(const std::string&, const Variant*, const ResponseCallback& cb) {
  uint32_t count = 0;
  const uint32_t r = CmpDataLayer::instance().getMaximumNumberOfApplications(count);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get max apps failed with status '%s'", rtsResultToString(r));
    cb(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  Variant v;
  v.setValue(count);
  cb(comm::datalayer::DL_OK, &v);
}

void Admin::getPlcSystemVersion(const std::string& address, const Variant*, const ResponseCallback& cb) {
  plc::system::Version version;
  CmpDataLayer::instance().getPlcSystemVersion(version);
  Variant v;
  if (address == "properties/runtime-version/") {
    v.setValue(version.number);
  } else if (address == "properties/runtime-version/string-value/") {
    v.setValue(version.text);
  } else if (address == "properties/runtime-version/major/") {
    v.setValue(version.major);
  } else if (address == "properties/runtime-version/sub/") {
    v.setValue(version.minor);
  } else if (address == "properties/runtime-version/service-pack/") {
    v.setValue(version.patch);
  } else if (address == "properties/runtime-version/patch/") {
    v.setValue(version.build);
  } else {
    PLC_NODES_TRACE_WARNING("Invalid arguments");
    cb(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  cb(comm::datalayer::DL_OK, &v);
}

}  // namespace plc::cmp::datalayer
