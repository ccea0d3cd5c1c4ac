#pragma once

// Shared pieces of the persistence tests: a temporary shared-data folder
// per test, values and schemas of built-in types, and a client fake that
// serves nodes, metadata and types from maps.

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "fake_client.h"
#include "comm/datalayer/persistence_helper.h"
#include "metadata_generated.h"
#include "persistence_param_generated.h"
#include "support/environment.h"

#include "testing/persistence_folder.h"

namespace persistence_test {

using namespace comm::datalayer;

using comm::datalayer::test::TempDir;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Names in the folder as the system lists them, temporary files included.
inline std::vector<std::string> namesOnDisk(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline bool looksTemporary(const std::string& name) { return name.find(".tmp-") != std::string::npos; }

// A writer's temporary name for `name`, as the file-system helper makes it.
inline std::string temporaryName(const std::string& name, pid_t pid, uint64_t counter) {
  return "." + name + ".tmp-" + std::to_string(pid) + "-" + std::to_string(counter);
}

// A child process that lives until this object goes.
class LiveChild {
 public:
  LiveChild() {
    m_pid = ::fork();
    if (m_pid == 0) {
      for (;;) {
        ::pause();
      }
    }
    EXPECT_GT(m_pid, 0);
  }
  ~LiveChild() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
  }
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;

  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

// The pid of a process that has ended and been reaped.
inline pid_t goneProcessPid() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(0);
  }
  EXPECT_GT(pid, 0);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return pid;
}

inline mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

inline Variant builtinType(IFlatbufferJson::Schema schema) {
  FlatbufferJson converter;
  Variant type;
  EXPECT_EQ(converter.getType(schema, &type), DL_OK);
  return type;
}

inline Variant paramType() { return builtinType(IFlatbufferJson::SCHEMA_PERSISTENCE_PARAM); }

// A PersistenceParam value; an empty configuration path leaves the field out.
inline Variant makeParam(const std::string& configurationPath, const std::string& id = "42",
                         const std::string& phase = "save") {
  flatbuffers::FlatBufferBuilder builder;
  const auto path = configurationPath.empty() ? flatbuffers::Offset<flatbuffers::String>()
                                              : builder.CreateString(configurationPath);
  const auto idText = builder.CreateString(id);
  const auto phaseText = builder.CreateString(phase);
  builder.Finish(CreatePersistenceParam(builder, path, idText, phaseText));
  Variant value;
  EXPECT_EQ(value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize()), DL_OK);
  return value;
}

inline std::string paramPath(const Variant& value) {
  const auto* param = GetPersistenceParam(value.getData());
  return param->configurationPath() == nullptr ? std::string() : param->configurationPath()->str();
}
inline std::string paramPhase(const Variant& value) {
  const auto* param = GetPersistenceParam(value.getData());
  return param->phase() == nullptr ? std::string() : param->phase()->str();
}

// Metadata whose "readType" reference names the type address.
inline Variant makeMetadata(const std::string& typeAddress) {
  flatbuffers::FlatBufferBuilder builder;
  const auto operations = CreateAllowedOperations(builder, true, true);
  const auto description = builder.CreateString("");
  const auto url = builder.CreateString("");
  std::vector<flatbuffers::Offset<Reference>> refs;
  refs.push_back(CreateReference(builder, builder.CreateString("readType"), builder.CreateString(typeAddress)));
  const auto references = builder.CreateVectorOfSortedTables(&refs);
  MetadataBuilder md(builder);
  md.add_operations(operations);
  md.add_description(description);
  md.add_descriptionUrl(url);
  md.add_references(references);
  builder.Finish(md.Finish());
  Variant value;
  EXPECT_EQ(value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize()), DL_OK);
  return value;
}

// A data-layer system, not started, whose persistence keeps its files
// below `folder` (unset: SNAP_COMMON, else the working directory). It must
// outlive every helper made with it.
class SystemFor {
 public:
  explicit SystemFor(const std::optional<std::string>& folder = std::nullopt) {
    m_system = std::make_unique<DatalayerSystem>(std::string(), DatalayerSystemOptions());
    testing_support::setPersistenceFolder(m_system->getBrokerBindNode(BindNode::BASE_PATH), folder.value_or(""));
  }
  operator DatalayerSystem*() const { return m_system.get(); }
  DatalayerSystem& operator*() const { return *m_system; }

 private:
  std::unique_ptr<DatalayerSystem> m_system;
};

inline PersistenceDetailDiag lastError() {
  PersistenceDetailDiag out;
  PersistenceDiag::instance()->getLastError(out);
  return out;
}

// A helper on a fresh shared-data folder, with the fake client attached.
class HelperFixture : public ::testing::Test {
 protected:
  HelperFixture() : system(dir.path()), sut(system) { sut.setDatalayerClient(&client); }

  std::string root() const { return dir.path() + "/solutions/activeConfiguration/"; }

  TempDir dir;
  FakeClient client;
  SystemFor system;
  PersistenceHelper sut;
};

}  // namespace persistence_test
