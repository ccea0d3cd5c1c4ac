// Persistence files as they lie on disk (written by anyone with access to
// the folder): the input is the file, loaded with its header, as plain
// JSON and for its header alone. A value that loads must save and load
// again.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "persistence/fake_client.h"
#include "persistence_param_generated.h"

using comm::datalayer::DlResult;
using comm::datalayer::DatalayerSystem;
using comm::datalayer::DatalayerSystemOptions;
using comm::datalayer::PersistenceHelper;
using comm::datalayer::Variant;

namespace {

// The folder the store below keeps its files in, for the library's hook.
std::string g_folder;

}  // namespace

extern "C" void nodebusPersistenceBaseFolder(const char*, std::optional<std::string>* folder) {
  if (folder != nullptr && !g_folder.empty()) *folder = g_folder;
}

namespace {

struct Store {
  std::string folder;
  comm::datalayer::FlatbufferJson converter;
  persistence_test::FakeClient client;
  std::unique_ptr<DatalayerSystem> system;
  std::unique_ptr<PersistenceHelper> helper;
  std::string root;

  Store() {
    char pattern[] = "/tmp/nodebus-fuzz-persistence-XXXXXX";
    folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    g_folder = folder;
    system = std::make_unique<DatalayerSystem>(std::string(), DatalayerSystemOptions());
    helper = std::make_unique<PersistenceHelper>(system.get());
    helper->setDatalayerClient(&client);
    std::string rootPath;
    helper->getRootPath(rootPath);
    root = rootPath;
    // One saved value leaves the compiled schema the seed files refer to.
    Variant type;
    converter.getType(comm::datalayer::IFlatbufferJson::SCHEMA_PERSISTENCE_PARAM, &type);
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(comm::datalayer::CreatePersistenceParam(builder, builder.CreateString("/cfg")));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    helper->save(value, type, "comm.datalayer.PersistenceParam", "seed.json");
  }
  // libFuzzer ends the run with exit(), which runs this: the folder goes.
  ~Store() {
    helper.reset();
    if (folder != "/tmp") {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

Store& store() {
  static Store s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Store& s = store();
  const std::string file = s.root + "/fuzz.json";
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  std::string bfbs;
  std::string version;
  (void)s.helper->getPersistenceHeader("fuzz.json", bfbs, version);
  std::string json;
  (void)s.helper->loadJson("fuzz.json", json);

  Variant value;
  Variant schema;
  if (static_cast<int32_t>(s.helper->load("fuzz.json", value, schema)) < 0) return 0;
  if (static_cast<int32_t>(s.helper->save(value, schema, "fuzz", "again.json")) < 0) std::abort();
  Variant valueAgain;
  Variant schemaAgain;
  if (static_cast<int32_t>(s.helper->load("again.json", valueAgain, schemaAgain)) < 0) std::abort();
  return 0;
}
