#pragma once

// Shared pieces of the persistence tests: a temporary shared-data folder
// per test, values and schemas of built-in types, and a client fake that
// serves nodes, metadata and types from maps.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/persistence_helper.h"
#include "metadata_generated.h"
#include "persistence_param_generated.h"

namespace persistence_test {

using namespace comm::datalayer;

// A fresh folder below /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/pst-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    char real[PATH_MAX];
    EXPECT_NE(::realpath(made, real), nullptr);
    m_path = real;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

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

inline PersistenceEnvironment environmentFor(const std::string& sharedDataFolder) {
  PersistenceEnvironment environment;
  environment.sharedDataFolder = sharedDataFolder;
  return environment;
}

inline PersistenceDetailDiag lastError() {
  PersistenceDetailDiag out;
  PersistenceDiag::instance()->getLastError(out);
  return out;
}

// Serves reads, writes and metadata from maps; everything else is refused.
class FakeClient : public IClient {
 public:
  std::map<std::string, Variant> nodes;
  std::map<std::string, Variant> metadata;
  std::map<std::string, Variant> written;
  DlResult writeResult = DL_OK;

  DlResult readSync(const std::string& address, Variant* data, const std::string&) override {
    const auto found = nodes.find(address);
    if (found == nodes.end()) {
      return DL_INVALID_ADDRESS;
    }
    *data = found->second;
    return DL_OK;
  }
  DlResult writeSync(const std::string& address, Variant* data, const std::string&) override {
    if (writeResult.isFailed()) {
      return writeResult;
    }
    written[address] = *data;
    return DL_OK;
  }
  DlResult metadataSync(const std::string& address, Variant* data, const std::string&) override {
    const auto found = metadata.find(address);
    if (found == metadata.end()) {
      return DL_INVALID_ADDRESS;
    }
    *data = found->second;
    return DL_OK;
  }

  DlResult pingAsync(const ResponseCallback&) override { return DL_UNSUPPORTED; }
  DlResult createAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult removeAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult browseAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult readAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult writeAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult metadataAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult pingSync() override { return DL_UNSUPPORTED; }
  DlResult createSync(const std::string&, Variant*, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult removeSync(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult browseSync(const std::string&, Variant*, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult setTimeout(TimeoutSetting, uint32_t) override { return DL_UNSUPPORTED; }
  bool isConnected() const override { return true; }
  DlResult getConnectStatus() const override { return DL_OK; }
  void setAuthToken(const std::string&) override {}
  std::string getAuthToken() const override { return {}; }
  DlResult createSubscriptionSync(const Variant&, const NotifyCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult subscribeSync(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult subscribeSync(const std::string&, const std::set<std::string>&) override { return DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&, const std::set<std::string>&) override { return DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult createSubscriptionAsync(const Variant&, const NotifyCallback&, const ResponseCallback&,
                                   const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult subscribeAsync(const std::string&, const std::string&, const ResponseCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult subscribeAsync(const std::string&, const std::set<std::string>&, const ResponseCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const std::string&, const ResponseCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const std::set<std::string>&, const ResponseCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const ResponseCallback&) override { return DL_UNSUPPORTED; }
  DlResult readBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult readBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult writeBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult writeBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult browseBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult browseBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult metadataBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*,
                            const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult metadataBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  const char* getAuthToken2() override { return ""; }
  DlResult readSync(const std::string& address, Variant* data, Variant*, const std::string& token) override {
    return readSync(address, data, token);
  }
  DlResult readAsync(const std::string&, const Variant&, const ResponseDetailCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
};

// A helper on a fresh shared-data folder, with the fake client attached.
class HelperFixture : public ::testing::Test {
 protected:
  HelperFixture() : sut(environmentFor(dir.path())) { sut.setDatalayerClient(&client); }

  std::string root() const { return dir.path() + "/solutions/activeConfiguration/"; }

  TempDir dir;
  FakeClient client;
  PersistenceHelper sut;
};

}  // namespace persistence_test
