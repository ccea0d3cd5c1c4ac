// Permission scopes, the check of operations and the configuration load
// and save nodes against a real data-layer system.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zmq.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../system/system_fixture.h"
#include "allowed_operations_generated.h"
#include "check_operations_generated.h"
#include "control_comm.h"
#include "comm/datalayer/persistence_helper.h"
#include "diagnosis_generated.h"
#include "persistence_param_generated.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "scope_generated.h"
#include "scope_provider.h"
#include "scopes_generated.h"

#include "testing/persistence_folder.h"

using namespace comm::datalayer;
using comm::datalayer::test::eventually;
using comm::datalayer::test::fastSystemOptions;
using comm::datalayer::test::freeTcpPort;
using comm::datalayer::test::TempDir;

namespace {

constexpr const char* kScopes = "datalayer/security/scopes";
constexpr const char* kCheck = "datalayer/security/check-operations";

Variant scopeValue(const ScopeT& scope) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Scope::Pack(builder, &scope));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

ScopeT scope(const std::string& id, std::vector<std::string> r = {}, std::vector<std::string> rw = {},
             std::vector<std::string> x = {}, std::vector<std::string> rwx = {}) {
  ScopeT s;
  s.identifier = id;
  s.permissionsR = std::move(r);
  s.permissionsRW = std::move(rw);
  s.permissionsX = std::move(x);
  s.permissionsRWX = std::move(rwx);
  return s;
}

Variant persistenceParam(const char* phase, const char* path = nullptr) {
  flatbuffers::FlatBufferBuilder builder;
  const auto pathOffset = path != nullptr ? builder.CreateString(path) : 0;
  const auto phaseOffset = phase != nullptr ? builder.CreateString(phase) : 0;
  PersistenceParamBuilder table(builder);
  if (path != nullptr) table.add_configurationPath(pathOffset);
  if (phase != nullptr) table.add_phase(phaseOffset);
  builder.Finish(table.Finish());
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

std::vector<std::string> stringsOf(const Variant& value) {
  std::vector<std::string> out;
  for (size_t i = 0; value.getType() == VariantType::ARRAY_STRING && i < value.getCount(); ++i) {
    out.emplace_back(value.getStringTable()[i]);
  }
  return out;
}

std::string diagnosisText(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS) return "<no table>";
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  if (!VerifyDiagnosisBuffer(verifier)) return "<not a diagnosis>";
  const Diagnosis* d = GetDiagnosis(value.getData());
  if (d->mainDiagnosisCode() != 0x080F0600u || d->detailedDiagnosisCode() != 0) return "<codes>";
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "<no text>";
}

std::vector<std::string> identifiersOf(const Variant& value) {
  std::vector<std::string> out;
  if (value.getType() != VariantType::FLATBUFFERS) return {"<no table>"};
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  if (!VerifyScopesBuffer(verifier)) return {"<not scopes>"};
  const Scopes* scopes = GetScopes(value.getData());
  if (scopes->scopes() == nullptr) return {"<no list>"};
  for (const Scope* s : *scopes->scopes()) out.push_back(s->identifier()->str());
  return out;
}

// A persisted file without its header and schema reference.
nlohmann::json dataOf(nlohmann::json file) {
  file.erase("$persistence_header");
  file.erase("$schema");
  return file;
}

// Whether the table holds the field (the object API hides Table's check).
bool stored(const AllowedOperations* table, flatbuffers::voffset_t field) {
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

DatalayerSystemOptions ownFolder(const std::string& folder) {
  DatalayerSystemOptions options = fastSystemOptions();
  testing_support::setPersistenceFolder(folder, folder);
  options.publishScopes = false;
  return options;
}

class ScopesTest : public ::testing::Test {
 protected:
  void SetUp() override { startSystem(ownFolder(m_dir.path())); }
  void TearDown() override {
    m_client.reset();
    m_system.reset();
  }
  void startSystem(DatalayerSystemOptions options) {
    m_client.reset();
    m_system.reset();
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), std::move(options));
    m_system->start(true);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_TRUE(eventually([&] { return m_client->isConnected(); }));
    Variant value;
    ASSERT_TRUE(eventually([&] { return m_client->readSync(kScopes, &value, "") != DlResult(DL_INVALID_ADDRESS); }));
  }
  DlResult create(const ScopeT& s, Variant* answer = nullptr) {
    Variant value = scopeValue(s);
    const DlResult result = m_client->createSync(kScopes, &value, "");
    if (answer != nullptr) *answer = value;
    return result;
  }
  std::vector<std::string> userScopes() {
    Variant value;
    EXPECT_EQ(m_client->readSync(kScopes, &value, ""), DL_OK);
    return identifiersOf(value);
  }
  DlResult cfg(const char* node, const char* phase, const char* path = nullptr) {
    Variant value = persistenceParam(phase, path);
    return m_client->createSync(std::string("datalayer/admin/cfg/") + node, &value, "");
  }
  std::string activeFile(const std::string& relative) {
    std::string path;
    EXPECT_EQ(m_system->persistenceHelper()->getAbsolutePath(Variant(), relative, path), DL_OK);
    EXPECT_EQ(path.rfind(m_dir.path(), 0), 0U) << path;
    return path;
  }

  TempDir m_dir;
  std::unique_ptr<DatalayerSystem> m_system;
  std::unique_ptr<IClient> m_client;
};

TEST_F(ScopesTest, FreshSystemServesAnEmptyListAndNoDefaultScope) {
  EXPECT_EQ(userScopes(), std::vector<std::string>{});
  Variant value;
  ASSERT_EQ(m_client->browseSync(kScopes, &value, ""), DL_OK);
  EXPECT_EQ(value.getType(), VariantType::ARRAY_STRING);
  EXPECT_TRUE(stringsOf(value).empty());
  EXPECT_EQ(m_client->readSync(std::string(kScopes) + "/datalayer.types", &value, ""), DL_INVALID_ADDRESS);
  EXPECT_EQ(m_client->removeSync(std::string(kScopes) + "/datalayer.types", ""), DL_INVALID_ADDRESS);
  EXPECT_EQ(m_client->removeSync(kScopes, ""), DL_INVALID_ADDRESS);
  EXPECT_EQ(static_cast<int32_t>(m_client->metadataSync(std::string(kScopes) + "/x", &value, "")) >= 0, true);
}

TEST_F(ScopesTest, CreateRefusalsAnswerTheirCodesAndChangeNothing) {
  struct Case {
    std::string identifier;
    DlResult code;
    std::string diagnosis;  // empty: no value
  };
  const std::string prefix = "user defined scope has to start with \"datalayer.\"";
  for (const Case& c : {Case{"", DL_INVALID_VALUE, ""},
                        Case{"datalayer.types", DL_INVALID_VALUE, "modify default scopes not allowed"},
                        Case{"kelvane-device.all.rwx", DL_INVALID_VALUE, "modify default scopes not allowed"},
                        Case{"other.scope", DL_INVALID_VALUE, prefix}, Case{"xdatalayer.a", DL_INVALID_VALUE, prefix},
                        Case{"datalayer", DL_INVALID_VALUE, prefix}}) {
    Variant answer;
    EXPECT_EQ(create(scope(c.identifier, {"**"}), &answer), c.code) << c.identifier;
    if (c.diagnosis.empty()) {
      EXPECT_EQ(answer.getType(), VariantType::UNKNOWN) << c.identifier;
    } else {
      EXPECT_EQ(diagnosisText(answer), c.diagnosis) << c.identifier;
    }
  }
  Variant text;
  text.setValue(std::string("datalayer.x"));
  EXPECT_EQ(m_client->createSync(kScopes, &text, ""), DL_TYPE_MISMATCH);
  EXPECT_EQ(m_client->createSync(kScopes, nullptr, ""), DL_TYPE_MISMATCH);
  Variant valid = scopeValue(scope("datalayer.x"));
  EXPECT_EQ(m_client->createSync(std::string(kScopes) + "/datalayer.x", &valid, ""), DL_UNSUPPORTED);
  EXPECT_EQ(userScopes(), std::vector<std::string>{});
}

TEST_F(ScopesTest, CreateReadWriteBrowseRemove) {
  ASSERT_EQ(create(scope("datalayer.b")), DL_OK);
  EXPECT_EQ(create(scope("datalayer.b", {"x"})), DL_ALREADY_EXISTS);
  ScopeT full = scope("datalayer.a", {"r/**"}, {"rw"}, {"x/*"}, {"all"});
  full.name = "A";
  full.description = "first";
  ASSERT_EQ(create(full), DL_OK);
  EXPECT_EQ(userScopes(), (std::vector<std::string>{"datalayer.a", "datalayer.b"}));

  // A scope without name, description and lists holds the identifier alone.
  Variant value;
  ASSERT_EQ(m_client->readSync(std::string(kScopes) + "/datalayer.b", &value, ""), DL_OK);
  ASSERT_TRUE(static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyScopeBuffer(v); })) >= 0);
  const Scope* b = GetScope(value.getData());
  EXPECT_EQ(b->identifier()->str(), "datalayer.b");
  EXPECT_EQ(b->name(), nullptr);
  EXPECT_EQ(b->description(), nullptr);
  EXPECT_EQ(b->permissionsR(), nullptr);
  EXPECT_EQ(b->permissionsRWX(), nullptr);
  ASSERT_EQ(m_client->readSync(std::string(kScopes) + "/datalayer.a", &value, ""), DL_OK);
  ScopeT readBack;
  GetScope(value.getData())->UnPackTo(&readBack);
  EXPECT_EQ(readBack, full);

  // Writes: identifier must match the address; the list node is refused.
  Variant other = scopeValue(scope("datalayer.b", {"stolen"}));
  EXPECT_EQ(m_client->writeSync(std::string(kScopes) + "/datalayer.a", &other, ""), DL_INVALID_VALUE);
  ASSERT_EQ(m_client->readSync(std::string(kScopes) + "/datalayer.a", &value, ""), DL_OK);
  GetScope(value.getData())->UnPackTo(&readBack);
  EXPECT_EQ(readBack, full);
  Variant text;
  text.setValue(std::string("x"));
  EXPECT_EQ(m_client->writeSync(std::string(kScopes) + "/datalayer.a", &text, ""), DL_TYPE_MISMATCH);
  Variant replaced = scopeValue(scope("datalayer.a", {"only"}));
  EXPECT_EQ(m_client->writeSync(kScopes, &replaced, ""), DL_UNSUPPORTED);
  EXPECT_EQ(m_client->writeSync(std::string(kScopes) + "/datalayer.none", &replaced, ""), DL_INVALID_ADDRESS);
  replaced = scopeValue(scope("datalayer.a", {"only"}));
  ASSERT_EQ(m_client->writeSync(std::string(kScopes) + "/datalayer.a", &replaced, ""), DL_OK);
  ASSERT_EQ(m_client->readSync(std::string(kScopes) + "/datalayer.a", &value, ""), DL_OK);
  ScopeT written;
  GetScope(value.getData())->UnPackTo(&written);
  EXPECT_EQ(written, scope("datalayer.a", {"only"}));

  EXPECT_EQ(m_client->removeSync(std::string(kScopes) + "/datalayer.a", ""), DL_OK);
  EXPECT_EQ(m_client->removeSync(std::string(kScopes) + "/datalayer.a", ""), DL_INVALID_ADDRESS);
  EXPECT_EQ(userScopes(), std::vector<std::string>{"datalayer.b"});
}

// The check of operations for tokens of the stand-in identity manager.
class CheckOperationsTest : public ScopesTest {
 protected:
  struct Flags {
    bool read, write, create, remove, browse;
    bool operator==(const Flags& o) const {
      return read == o.read && write == o.write && create == o.create && remove == o.remove && browse == o.browse;
    }
  };
  DlResult check(const std::string& address, const std::string* token, Flags* flags, bool* browseStored = nullptr) {
    flatbuffers::FlatBufferBuilder builder;
    const auto a = builder.CreateString(address);
    const auto t = token != nullptr ? builder.CreateString(*token) : 0;
    CheckOperationsBuilder table(builder);
    table.add_address(a);
    if (token != nullptr) table.add_token(t);
    builder.Finish(table.Finish());
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    const DlResult result = m_client->readSync(kCheck, &value, "");
    if (result != DL_OK) return result;
    EXPECT_TRUE(static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyAllowedOperationsBuffer(v); })) >= 0);
    const AllowedOperations* allowed = GetAllowedOperations(value.getData());
    *flags = Flags{allowed->read(), allowed->write(), allowed->create(), allowed->delete_(), allowed->browse()};
    if (browseStored != nullptr) *browseStored = stored(allowed, AllowedOperations::VT_BROWSE);
    // Only the non-default flags are stored.
    EXPECT_EQ(stored(allowed, AllowedOperations::VT_READ), flags->read);
    EXPECT_EQ(stored(allowed, AllowedOperations::VT_WRITE), flags->write);
    EXPECT_EQ(stored(allowed, AllowedOperations::VT_CREATE), flags->create);
    EXPECT_EQ(stored(allowed, AllowedOperations::VT_DELETE_), flags->remove);
    EXPECT_NE(stored(allowed, AllowedOperations::VT_BROWSE), flags->browse);
    return result;
  }
  platform::idm::TokenIssuer m_issuer;
};

TEST_F(CheckOperationsTest, FlagsFollowTheScopesOfTheToken) {
  ASSERT_EQ(create(scope("datalayer.r", {"demo/r/**"})), DL_OK);
  ASSERT_EQ(create(scope("datalayer.rw", {}, {"demo/rw"})), DL_OK);
  ASSERT_EQ(create(scope("datalayer.x", {}, {}, {"demo/x/*"})), DL_OK);
  struct Case {
    std::vector<std::string> scopes;
    std::string address;
    Flags expected;
  };
  for (const Case& c : {
           Case{{"kelvane-device.all.rwx"}, "any/where", {true, true, true, true, true}},
           Case{{}, "any/where", {false, false, false, false, false}},
           Case{{"datalayer.types"}, "types/datalayer/scope", {true, false, false, false, true}},
           Case{{"datalayer.types"}, "datalayer/nodes", {false, false, false, false, false}},
           Case{{"kelvane-automation.datalayer.x"}, "a/b", {false, false, true, true, true}},
           Case{{"datalayer.r"}, "demo/r/deep/er", {true, false, false, false, true}},
           Case{{"datalayer.rw"}, "demo/rw", {true, true, false, false, true}},
           Case{{"datalayer.x"}, "demo/x/one", {false, false, true, true, true}},
           Case{{"datalayer.x"}, "demo/x/one/two", {false, false, false, false, false}},
           Case{{"datalayer.r", "datalayer.rw"}, "demo/rw", {true, true, false, false, true}},
           Case{{"datalayer.unknown"}, "demo/rw", {false, false, false, false, false}},
       }) {
    const std::string token = m_issuer.mint("operator", c.scopes, 3600);
    Flags flags{};
    ASSERT_EQ(check(c.address, &token, &flags), DL_OK) << c.address;
    EXPECT_TRUE(flags == c.expected) << c.address << " " << (c.scopes.empty() ? "" : c.scopes[0]);
    EXPECT_EQ(flags.create, flags.remove);
  }
  // A change of the scopes shows in the next answer.
  const std::string token = m_issuer.mint("operator", {"datalayer.rw"}, 3600);
  ASSERT_EQ(m_client->removeSync(std::string(kScopes) + "/datalayer.rw", ""), DL_OK);
  Flags flags{};
  ASSERT_EQ(check("demo/rw", &token, &flags), DL_OK);
  EXPECT_TRUE(flags == (Flags{false, false, false, false, false}));
  // An expired token is only decoded, not judged.
  const std::string expired = m_issuer.mint("operator", {"kelvane-device.all.rwx"}, -100);
  ASSERT_EQ(check("", &expired, &flags), DL_OK);
  EXPECT_TRUE(flags.read);
}

TEST_F(CheckOperationsTest, BadInputsAreRefused) {
  Flags flags{};
  EXPECT_EQ(check("a", nullptr, &flags), DL_INVALID_VALUE);
  const std::string empty;
  EXPECT_EQ(check("a", &empty, &flags), DL_INVALID_VALUE);
  const std::string garbage = "not.a.token";
  EXPECT_EQ(check("a", &garbage, &flags), DL_INVALID_VALUE);
  Variant value;
  EXPECT_EQ(m_client->readSync(kCheck, &value, ""), DL_INVALID_VALUE);
  value.setValue(std::string("text"));
  EXPECT_EQ(m_client->readSync(kCheck, &value, ""), DL_INVALID_VALUE);
  value.setValue(std::string("text"));
  EXPECT_EQ(m_client->writeSync(kCheck, &value, ""), DL_UNSUPPORTED);
  EXPECT_EQ(m_client->removeSync(kCheck, ""), DL_UNSUPPORTED);
}

TEST(ScopeProviderTest, BrowseOfAnyAddressListsTheUserScopes) {
  ScopeProvider provider(nullptr, nullptr, nullptr);
  DlResult result = DL_FAILED;
  Variant answer;
  auto keep = [&](DlResult r, const Variant* v) {
    result = r;
    answer = v != nullptr ? *v : Variant();
  };
  Variant value = scopeValue(scope("datalayer.b"));
  provider.onCreate(kScopes, &value, keep);
  ASSERT_EQ(result, DL_OK);
  value = scopeValue(scope("datalayer.a"));
  provider.onCreate(kScopes, &value, keep);
  ASSERT_EQ(result, DL_OK);
  for (const std::string& address : {std::string(kScopes), std::string(kScopes) + "/datalayer.a", std::string("x")}) {
    provider.onBrowse(address, keep);
    EXPECT_EQ(result, DL_OK);
    EXPECT_EQ(stringsOf(answer), (std::vector<std::string>{"datalayer.a", "datalayer.b"})) << address;
  }
  provider.onMetadata(kScopes, keep);
  EXPECT_EQ(result, DL_UNSUPPORTED);
}

TEST_F(ScopesTest, LoadAndSaveNodes) {
  ASSERT_EQ(create(scope("datalayer.saved", {"a/**"})), DL_OK);
  const std::string file = activeFile("datalayer/security/scopes.json");
  struct Case {
    const char* node;
    const char* phase;
  };
  // Phases other than the node's own are accepted and do nothing.
  for (const Case& c : {Case{"save", "load"}, Case{"save", "SAVE"}, Case{"load", "save"}, Case{"load", "prepare"},
                        Case{"load", "LOAD"}}) {
    EXPECT_EQ(cfg(c.node, c.phase), DL_OK) << c.node << " " << c.phase;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.node << " " << c.phase;
  }
  EXPECT_EQ(userScopes(), std::vector<std::string>{"datalayer.saved"});

  Variant value;
  EXPECT_EQ(m_client->createSync("datalayer/admin/cfg/save", nullptr, ""), DL_INVALID_VALUE);
  value.setValue(std::string("save"));
  EXPECT_EQ(m_client->createSync("datalayer/admin/cfg/save", &value, ""), DL_TYPE_MISMATCH);
  EXPECT_EQ(cfg("save", nullptr), DL_INVALID_VALUE);
  EXPECT_EQ(m_client->readSync("datalayer/admin/cfg/load", &value, ""), DL_UNSUPPORTED);
  EXPECT_FALSE(std::filesystem::exists(file));

  ASSERT_EQ(cfg("save", "save", "ignored/by/save"), DL_OK);
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file);
  const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(saved.is_discarded());
  EXPECT_EQ(saved["$persistence_header"]["bfbs"], "./bfbs/comm/datalayer/scopes.bfbs") << saved.dump();
  const nlohmann::json expected = {{"scopes", {{{"identifier", "datalayer.saved"}, {"permissionsR", {"a/**"}}}}}};
  EXPECT_EQ(dataOf(saved), expected) << saved.dump();

  // A load from the active configuration brings the saved set back.
  ASSERT_EQ(m_client->removeSync(std::string(kScopes) + "/datalayer.saved", ""), DL_OK);
  ASSERT_EQ(create(scope("datalayer.unsaved")), DL_OK);
  ASSERT_EQ(cfg("load", "load"), DL_OK);
  EXPECT_EQ(userScopes(), std::vector<std::string>{"datalayer.saved"});

  // A configuration folder without the file empties the set, and the load
  // saves that into the active configuration.
  ASSERT_EQ(cfg("load", "load", "empty-config"), DL_OK);
  EXPECT_EQ(userScopes(), std::vector<std::string>{});
  std::ifstream again(file);
  EXPECT_EQ(dataOf(nlohmann::json::parse(again, nullptr, false)), (nlohmann::json{{"scopes", nlohmann::json::array()}}));
}

TEST_F(ScopesTest, LoadedFileSkipsInvalidEntriesAndAnUnreadableFileKeepsTheSet) {
  const std::string file = activeFile("datalayer/security/scopes.json");
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  ASSERT_EQ(create(scope("datalayer.kept")), DL_OK);
  ASSERT_EQ(cfg("save", "save"), DL_OK);
  std::ifstream in(file);
  nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  in.close();
  saved["scopes"] = {{{"identifier", "datalayer.types"}},      {{"identifier", "plain"}},
                             {{"identifier", "datalayer.one"}},        {{"identifier", "datalayer.x/y"}},
                             {{"identifier", "datalayer.two"}, {"name", "first"}},
                             {{"identifier", "datalayer.two"}, {"name", "second"}}};
  std::ofstream(file, std::ios::trunc) << saved.dump();
  m_system->loadConfig(Variant());
  EXPECT_EQ(userScopes(), (std::vector<std::string>{"datalayer.one", "datalayer.two", "datalayer.x/y"}));
  // Which of the doubled entries wins is not checked: the JSON reader sorts
  // the list on its key and keeps no file order among equal keys.

  // A file that exists but does not load leaves the set as it is, and the
  // load node's save then keeps it.
  std::ofstream(file, std::ios::trunc) << "{ not json";
  ASSERT_EQ(cfg("load", "load"), DL_OK);
  EXPECT_EQ(userScopes(), (std::vector<std::string>{"datalayer.one", "datalayer.two", "datalayer.x/y"}));
  std::ifstream rewritten(file);
  const nlohmann::json after = nlohmann::json::parse(rewritten, nullptr, false);
  ASSERT_FALSE(after.is_discarded());
  EXPECT_EQ(after["scopes"].size(), 3U) << after.dump();
}

TEST_F(ScopesTest, ScopesSurviveARestartThroughTheSavedConfiguration) {
  ASSERT_EQ(create(scope("datalayer.persist", {"p/**"})), DL_OK);
  // A pattern is text of the file like any other: control characters too.
  ASSERT_EQ(create(scope("datalayer.odd", {"p/line\nbreak", "p/\x01"})), DL_OK);
  EXPECT_EQ(m_system->saveConfig(), DL_OK);
  startSystem(ownFolder(m_dir.path()));
  EXPECT_EQ(userScopes(), (std::vector<std::string>{"datalayer.odd", "datalayer.persist"}));
  Variant value;
  ASSERT_EQ(m_client->readSync(std::string(kScopes) + "/datalayer.odd", &value, ""), DL_OK);
  ScopeT odd;
  flatbuffers::GetRoot<Scope>(value.getData())->UnPackTo(&odd);
  EXPECT_EQ(odd.permissionsR, (std::vector<std::string>{"p/line\nbreak", "p/\x01"}));
}

TEST_F(ScopesTest, LoadDuringRequestsKeepsTheSetConsistent) {
  ASSERT_EQ(create(scope("datalayer.base")), DL_OK);
  m_system->saveConfig();
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int i = 0; i < 20; ++i) {
      m_system->loadConfig(Variant());
      m_system->saveConfig();
    }
    done = true;
  });
  int n = 0;
  while (!done.load()) {
    const std::string id = "datalayer.t" + std::to_string(n++);
    const DlResult created = create(scope(id, {"x"}));
    EXPECT_TRUE(created == DlResult(DL_OK)) << static_cast<uint32_t>(created);
    Variant value;
    EXPECT_EQ(m_client->readSync(kScopes, &value, ""), DL_OK);
    m_client->removeSync(std::string(kScopes) + "/" + id, "");
  }
  loader.join();
  const auto final = userScopes();
  EXPECT_NE(std::find(final.begin(), final.end(), "datalayer.base"), final.end());
}

// Tokens over TCP: confirmed by the stand-in authentication service and let
// through exactly where their scopes grant.
class ScopesTcpTest : public ScopesTest {
 protected:
  void SetUp() override {
    m_auth = std::make_unique<platform::idm::AuthService>(
        m_dir.path() + "/token-validation.sock", [this](const std::string& t) { return m_issuer.isValid(t); });
    ASSERT_TRUE(m_auth->start());
    DatalayerSystemOptions options = ownFolder(m_dir.path());
    options.tcpPortFrontend = freeTcpPort();
    options.tcpPortBackend = freeTcpPort();
    options.tokenValidationSocket = m_auth->path();
    m_port = *options.tcpPortFrontend;
    startSystem(options);
    m_context = zmq_ctx_new();
  }
  void TearDown() override {
    m_tcp.reset();
    if (m_context != nullptr) zmq_ctx_term(m_context);
    ScopesTest::TearDown();
    m_auth->stop();
  }
  Client& connect(const std::string& token) {
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(m_port);
    auto* control = new ControlComm(endpoint, m_port);
    control->setTestKey(m_system->getServerPublicKey());
    control->setTestToken(token);
    ClientOptions options;
    options.reconnectMs = 50;
    options.readyWaitMs = 3000;
    options.disconnectPauseMs = 5;
    m_tcp = std::make_unique<Client>(m_context, endpoint, nullptr, control, options);
    EXPECT_TRUE(eventually([&] { return m_tcp->isConnected(); }));
    return *m_tcp;
  }

  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::AuthService> m_auth;
  uint32_t m_port = 0;
  void* m_context = nullptr;
  std::unique_ptr<Client> m_tcp;
};

TEST_F(ScopesTcpTest, UserScopeGrantsExactlyItsPatterns) {
  ASSERT_EQ(create(scope("datalayer.watch", {"datalayer/watchlists/**"})), DL_OK);
  Client& client = connect(m_issuer.mint("operator", {"datalayer.watch"}, 3600));
  Variant value;
  EXPECT_EQ(client.readSync("datalayer/watchlists/watchlist", &value, ""), DL_OK);
  EXPECT_EQ(client.readSync(kScopes, &value, ""), DL_SEC_UNAUTHORIZED);
  value.setValue(std::vector<std::string>{"item"});
  EXPECT_EQ(client.writeSync("datalayer/watchlists/watchlist", &value, ""), DL_SEC_UNAUTHORIZED);
  // The built-in type scope is always in force.
  EXPECT_EQ(client.readSync("types/datalayer/scope", &value, ""), DL_SEC_UNAUTHORIZED);
  Client& typed = connect(m_issuer.mint("operator", {"datalayer.watch", "datalayer.types"}, 3600));
  EXPECT_EQ(typed.readSync("types/datalayer/scope", &value, ""), DL_OK);
  // After the remove the pattern no longer grants.
  ASSERT_EQ(m_client->removeSync(std::string(kScopes) + "/datalayer.watch", ""), DL_OK);
  EXPECT_EQ(typed.readSync("datalayer/watchlists/watchlist", &value, ""), DL_SEC_UNAUTHORIZED);
}

// The identity manager receives the list after each change.
class ScopesPublishTest : public ScopesTest {
 protected:
  void SetUp() override {
    m_idm = std::make_unique<platform::idm::IdentityManager>(m_issuer, m_dir.path());
    ASSERT_TRUE(m_idm->start());
    m_idm->setServiceToken("svc-token");
    setenv("SNAP_DATA", m_dir.path().c_str(), 1);
    setenv("SNAP_NAME", "dl", 1);
    std::filesystem::create_directories(m_dir.path() + "/service-token/dl");
    std::ofstream(m_dir.path() + "/service-token/dl/dl.token") << "svc-token";
    startSystem(publishingOptions());
  }
  DatalayerSystemOptions publishingOptions() {
    DatalayerSystemOptions options = ownFolder(m_dir.path());
    options.publishScopes.reset();  // SNAP_DATA switches it on
    options.scopePublishPort = static_cast<uint32_t>(m_idm->port());
    options.scopePublishCaFile = m_idm->caFile();
    options.scopePublishPeriodMs = 50;
    return options;
  }
  void TearDown() override {
    ScopesTest::TearDown();
    m_idm.reset();
    unsetenv("SNAP_DATA");
    unsetenv("SNAP_NAME");
  }
  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::IdentityManager> m_idm;
};

TEST_F(ScopesPublishTest, PublisherReceivesTheListAfterEachChange) {
  ASSERT_TRUE(eventually([&] { return m_idm->dynamicScopes() == "[]"; })) << m_idm->dynamicScopes();
  ScopeT named = scope("datalayer.pub");
  named.name = "P";
  ASSERT_EQ(create(named), DL_OK);
  ASSERT_EQ(create(scope("datalayer.second")), DL_OK);
  const std::string both =
      R"([{"description":"","identifier":"datalayer.pub","name":"P"},)"
      R"({"description":"","identifier":"datalayer.second","name":""}])";
  EXPECT_TRUE(eventually([&] { return m_idm->dynamicScopes() == both; })) << m_idm->dynamicScopes();
  ASSERT_EQ(m_client->removeSync(std::string(kScopes) + "/datalayer.pub", ""), DL_OK);
  const std::string one = R"([{"description":"","identifier":"datalayer.second","name":""}])";
  EXPECT_TRUE(eventually([&] { return m_idm->dynamicScopes() == one; })) << m_idm->dynamicScopes();
}

// A start whose configuration holds no scopes file has no user scopes and
// hands the identity manager nothing; the next change sends the list.
TEST_F(ScopesPublishTest, StartWithoutScopesFileSendsNothing) {
  ASSERT_EQ(create(scope("datalayer.stale")), DL_OK);
  const std::string stale = R"([{"description":"","identifier":"datalayer.stale","name":""}])";
  ASSERT_TRUE(eventually([&] { return m_idm->dynamicScopes() == stale; })) << m_idm->dynamicScopes();
  ASSERT_FALSE(std::filesystem::exists(activeFile("datalayer/security/scopes.json")));
  startSystem(publishingOptions());
  EXPECT_EQ(userScopes(), std::vector<std::string>{});
  // Many publication periods: nothing came.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(m_idm->dynamicScopes(), stale);
  ASSERT_EQ(create(scope("datalayer.next")), DL_OK);
  const std::string next = R"([{"description":"","identifier":"datalayer.next","name":""}])";
  EXPECT_TRUE(eventually([&] { return m_idm->dynamicScopes() == next; })) << m_idm->dynamicScopes();
}

}  // namespace
