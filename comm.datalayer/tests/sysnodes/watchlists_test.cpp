// Watchlists against a real data-layer system.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../system/system_fixture.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "debug_channel_generated.h"
#include "diagnosis_generated.h"
#include "sub_settings_generated.h"
#include "persistence_param_generated.h"
#include "watchlist_generated.h"
#include "watchlist_provider.h"
#include "watchlists_generated.h"

#include "testing/persistence_folder.h"

using namespace comm::datalayer;
using comm::datalayer::test::eventually;
using comm::datalayer::test::fastSystemOptions;
using comm::datalayer::test::TempDir;

namespace {

// Checks the watchlist nodes below this address inside a started DatalayerSystem, mostly through
// an IPC client and once by calling the provider directly. The fixture runs system and client over
// one temporary folder, and the helpers turn names and items into flatbuffers and turn answers
// back into plain values that can be compared. Saves and loads go through the system object or
// through the admin cfg nodes. Several tests replace, remove or link the stored file between these
// steps, so their order matters. The later fixture aliases reuse the same setup for other parts of
// the configuration.
constexpr const char* kBase = "datalayer/watchlists";

// A null name or null items leaves that field out of the table, which lets the tests tell a
// missing name from an empty one. Name "x" with null items gives a table that has a name and no
// items field.
Variant watchlistValue(const char* name, const std::vector<std::string>* items) {
  flatbuffers::FlatBufferBuilder builder;
  // Strings and vectors must be finished before the table builder opens, because a
  // FlatBufferBuilder cannot nest objects. So the offsets are made here and only added to the
  // table afterwards.
  const auto n = name != nullptr ? builder.CreateString(name) : 0;
  const auto i = items != nullptr ? builder.CreateVectorOfStrings(*items) : 0;
  WatchlistBuilder table(builder);
  if (name != nullptr) table.add_name(n);
  if (items != nullptr) table.add_items(i);
  builder.Finish(table.Finish());
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

std::vector<std::string> stringsOf(const Variant& value) {
  std::vector<std::string> out;
  // The type check sits in the loop condition, so a value of another type gives an empty vector
  // and no failure. A test that expects an empty list therefore has to check the type as well.
  for (size_t i = 0; value.getType() == VariantType::ARRAY_STRING && i < value.getCount(); ++i) {
    out.emplace_back(value.getStringTable()[i]);
  }
  return out;
}

using Table = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Keeps the order of the answer and does not sort, so a comparison with an expected Table also
// checks the order of the names. The buffer is verified first because the generated accessors
// follow its offsets without checking them.
Table tableOf(const Variant& value) {
  Table out;
  if (value.getType() != VariantType::FLATBUFFERS ||
      static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyWatchlistsBuffer(v); })) < 0) {
    // A marker row instead of an empty table: an unreadable answer then cannot pass for a list
    // without entries.
    return {{"<not watchlists>", {}}};
  }
  WatchlistsT all;
  GetWatchlists(value.getData())->UnPackTo(&all);
  for (const auto& w : all.watchlists) out.emplace_back(w->name, w->items);
  return out;
}

// The phase is passed separately from the node the value is sent to, so a test can send "prepare"
// to the save node or to the load node. Tests that mean the active files pass an empty path.
Variant persistenceParam(const std::string& phase, const std::string& path) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreatePersistenceParamDirect(builder, path.c_str(), "id", phase.c_str()));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Reads the reason of a refused request from the variant that was passed in, as the sync call
// leaves its answer there. A value that is no diagnosis gives a marker and a missing description
// gives "", so a search for an expected word fails in both cases.
std::string diagnosisText(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS ||
      static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyDiagnosisBuffer(v); })) < 0) {
    return "<no diagnosis>";
  }
  const Diagnosis* diagnosis = GetDiagnosis(value.getData());
  return diagnosis->dynamicDescription() != nullptr ? diagnosis->dynamicDescription()->str() : "";
}

// Gives each test its own folder, system and connected client. The client comes from the factory
// of the system, so it has to go before the system does.
class WatchlistsTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override {
    m_client.reset();
    m_system.reset();
  }
  // Drops a running client and system first, so that a repeated call does not put two systems on
  // the same folder.
  void start() {
    m_client.reset();
    m_system.reset();
    DatalayerSystemOptions options = fastSystemOptions();
    testing_support::setPersistenceFolder(m_dir.path(), m_dir.path());
    options.publishScopes = false;
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options);
    m_system->start(true);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_TRUE(eventually([&] { return m_client->isConnected(); }));
    Variant value;
    // A connected client does not yet mean that the watchlist node is registered. The read is
    // repeated while the address is unknown; any other answer, even an error, ends the wait.
    ASSERT_TRUE(eventually([&] { return m_client->readSync(kBase, &value, "") != DlResult(DL_INVALID_ADDRESS); }));
  }
  Table table() {
    Variant value;
    // EXPECT is used because ASSERT cannot return from a method with a result. After a failed read
    // the conversion still runs on whatever the variant holds.
    EXPECT_EQ(m_client->readSync(kBase, &value, ""), DL_OK);
    return tableOf(value);
  }
  // The same variant carries the request and then the answer, so the copy for the caller is taken
  // after the call, whether it succeeded or not.
  DlResult create(const char* name, const std::vector<std::string>* items, Variant* answer = nullptr) {
    Variant value = watchlistValue(name, items);
    const DlResult r = m_client->createSync(kBase, &value, "");
    if (answer != nullptr) *answer = value;
    return r;
  }
  std::string activeFile() {
    std::string path;
    // An empty Variant in place of persistence parameters asks for the path in the active
    // configuration.
    EXPECT_EQ(m_system->persistenceHelper()->getAbsolutePath(Variant(), "datalayer/watchlists/watchlists.json", path),
              DL_OK);
    return path;
  }

  // Declared first and so destroyed last: the folder outlives the system and the client that work
  // in it.
  TempDir m_dir;
  std::unique_ptr<DatalayerSystem> m_system;
  std::unique_ptr<IClient> m_client;
};

TEST_F(WatchlistsTest, StartWithoutFileHasThePermanentWatchlist) {
  EXPECT_EQ(table(), (Table{{"watchlist", {}}}));
  Variant value;
  ASSERT_EQ(m_client->browseSync(kBase, &value, ""), DL_OK);
  EXPECT_EQ(stringsOf(value), std::vector<std::string>{"watchlist"});
  ASSERT_EQ(m_client->readSync(std::string(kBase) + "/watchlist", &value, ""), DL_OK);
  // Needed beside the check for emptiness, since stringsOf also returns nothing for a value of the
  // wrong type.
  EXPECT_EQ(value.getType(), VariantType::ARRAY_STRING);
  EXPECT_TRUE(stringsOf(value).empty());
}

// The rows run in order on one system and the whole table is compared after each. A row that
// changes something is reported under its own name, and the rows after it would fail too.
TEST_F(WatchlistsTest, EveryFailureRowAnswersItsCodeAndChangesNothing) {
  const std::vector<std::string> items{"one", "two"};
  ASSERT_EQ(create("mine", &items), DL_OK);
  // The rows hand over copies of these two values, because a sync call gets a pointer to a variant
  // that it may fill with its answer. The next row then starts from the unchanged value.
  Variant array;
  array.setValue(std::vector<std::string>{"x"});
  Variant text;
  text.setValue(std::string("x"));
  const std::string mine = std::string(kBase) + "/mine";
  const std::string unknown = std::string(kBase) + "/unknown";
  struct Case {
    const char* what;
    // The lambdas refer to locals of the test, so a Case must not be kept beyond it.
    std::function<DlResult()> run;
    DlResult expected;
  };
  const std::vector<Case> cases{
      {"create on a watchlist node",
       [&] {
         Variant v = watchlistValue("x", nullptr);
         return m_client->createSync(mine, &v, "");
       },
       DL_UNSUPPORTED},
      {"write on the list node", [&] { Variant v = array; return m_client->writeSync(kBase, &v, ""); }, DL_UNSUPPORTED},
      {"remove of the list node", [&] { return m_client->removeSync(kBase, ""); }, DL_UNSUPPORTED},
      {"read of an unknown name", [&] { Variant v; return m_client->readSync(unknown, &v, ""); }, DL_INVALID_ADDRESS},
      {"write of an unknown name", [&] { Variant v = array; return m_client->writeSync(unknown, &v, ""); },
       DL_INVALID_ADDRESS},
      {"remove of an unknown name", [&] { return m_client->removeSync(unknown, ""); }, DL_INVALID_ADDRESS},
      {"create with a string", [&] { Variant v = text; return m_client->createSync(kBase, &v, ""); }, DL_TYPE_MISMATCH},
      {"create without value", [&] { return m_client->createSync(kBase, nullptr, ""); }, DL_TYPE_MISMATCH},
      {"write of a single string", [&] { Variant v = text; return m_client->writeSync(mine, &v, ""); },
       DL_TYPE_MISMATCH},
      {"create with an empty name", [&] { return create("", &items); }, DL_INVALID_VALUE},
      {"create without a name", [&] { return create(nullptr, &items); }, DL_INVALID_VALUE},
      {"create of an existing name", [&] { return create("mine", nullptr); }, DL_ALREADY_EXISTS},
      {"create of the permanent name", [&] { return create("watchlist", nullptr); }, DL_ALREADY_EXISTS},
      {"remove of the permanent watchlist", [&] { return m_client->removeSync(std::string(kBase) + "/watchlist", ""); },
       DL_INVALID_CONFIGURATION},
      {"metadata request", [&] { Variant v; return m_client->metadataSync(mine, &v, ""); }, DL_OK},  // from the database
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), c.expected) << c.what;
    EXPECT_EQ(table(), (Table{{"mine", items}, {"watchlist", {}}})) << c.what;
  }
  // The stored names are not judged: one with a slash is kept like any other.
  EXPECT_EQ(create("a/b", &items), DL_OK);
  // "a/b" comes back as one name in the list and is not split into a folder "a" with a child "b".
  EXPECT_EQ(table(), (Table{{"a/b", items}, {"mine", items}, {"watchlist", {}}}));
}

// The broker answers the browse of a watchlist node itself; the handler's
// own answer is checked here.
TEST(WatchlistProviderTest, OnlyTheListNodeBrowses) {
  WatchlistProvider provider(nullptr, kBase);
  DlResult result = DL_FAILED;
  Variant answer;
  // Copies the answer, because the pointer need not stay valid after the callback. A null answer
  // becomes an empty Variant, so nothing is left over from the previous call.
  auto keep = [&](DlResult r, const Variant* v) {
    result = r;
    answer = v != nullptr ? *v : Variant();
  };
  Variant value = watchlistValue("x", nullptr);
  provider.onCreate(kBase, &value, keep);
  ASSERT_EQ(result, DL_OK);
  provider.onBrowse(kBase, keep);
  EXPECT_EQ(result, DL_OK);
  // "x" stands alone here: a provider that was merely constructed does not hold the permanent
  // watchlist yet.
  EXPECT_EQ(stringsOf(answer), std::vector<std::string>{"x"});
  provider.onBrowse(std::string(kBase) + "/x", keep);
  EXPECT_EQ(result, DL_UNSUPPORTED);
  provider.onMetadata(kBase, keep);
  EXPECT_EQ(result, DL_UNSUPPORTED);
}

TEST_F(WatchlistsTest, CreateWriteRemoveAndByteOrder) {
  ASSERT_EQ(create("a", nullptr), DL_OK);
  const std::vector<std::string> items{"z", "y"};
  ASSERT_EQ(create("B", &items), DL_OK);
  // Names are sorted by byte value and not by creation: "a" was created first, but 'B' (0x42)
  // comes before 'a' (0x61), and 'w' (0x77) comes last.
  EXPECT_EQ(table(), (Table{{"B", items}, {"a", {}}, {"watchlist", {}}}));
  Variant value;
  ASSERT_EQ(m_client->browseSync(kBase, &value, ""), DL_OK);
  EXPECT_EQ(stringsOf(value), (std::vector<std::string>{"B", "a", "watchlist"}));
  ASSERT_EQ(m_client->readSync(std::string(kBase) + "/B", &value, ""), DL_OK);
  EXPECT_EQ(stringsOf(value), items);

  value.setValue(std::vector<std::string>{"first", "second"});
  // The permanent watchlist cannot be removed, but its items can be written like those of any
  // other.
  ASSERT_EQ(m_client->writeSync(std::string(kBase) + "/watchlist", &value, ""), DL_OK);
  // Writing an empty array clears the items and keeps the entry. "B" therefore stays in the final
  // table with no items, while "a" disappears through the remove.
  value.setValue(std::vector<std::string>{});
  ASSERT_EQ(m_client->writeSync(std::string(kBase) + "/B", &value, ""), DL_OK);
  ASSERT_EQ(m_client->removeSync(std::string(kBase) + "/a", ""), DL_OK);
  EXPECT_EQ(table(), (Table{{"B", {}}, {"watchlist", {"first", "second"}}}));
}

TEST_F(WatchlistsTest, SavedLoadedAndAFileThatFailsKeepsTheLists) {
  const std::vector<std::string> items{"i1"};
  ASSERT_EQ(create("kept", &items), DL_OK);
  m_system->saveConfig();
  const std::string file = activeFile();
  std::ifstream in(file);
  // With exceptions turned off, text that does not parse gives a discarded value, which the
  // assertion below turns into a readable failure.
  nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  in.close();
  ASSERT_FALSE(saved.is_discarded());
  EXPECT_EQ(saved["$persistence_header"]["bfbs"], "./bfbs/comm/datalayer/watchlists.bfbs") << saved.dump();
  // A copy, since the header and the schema entry are taken out only for the comparison. The
  // untouched value is changed and written back further down, where the load gets a file with both
  // entries still in it.
  nlohmann::json data = saved;
  data.erase("$persistence_header");
  data.erase("$schema");
  // The empty items need an explicit array(), because an empty brace list would not become an
  // empty JSON array.
  const nlohmann::json expected = {
      {"watchlists", {{{"name", "kept"}, {"items", {"i1"}}}, {{"name", "watchlist"}, {"items", nlohmann::json::array()}}}}};
  EXPECT_EQ(data, expected) << saved.dump();

  // A file without "watchlist" gets an empty one; doubled names: the last.
  saved["watchlists"] = {{{"name", "x"}, {"items", {"1"}}}, {{"name", "x"}, {"items", {"2"}}}};
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the load reads it. Of the two entries "x" with items "1" and "2", the table below keeps the
  // one with "2".
  std::ofstream(file, std::ios::trunc) << saved.dump();
  m_system->loadConfig(Variant());
  EXPECT_EQ(table(), (Table{{"watchlist", {}}, {"x", {"2"}}}));

  // An array that is never closed does not parse. The table must then still be the one from the
  // load before, not an empty one and not just the permanent watchlist.
  std::ofstream(file, std::ios::trunc) << "[broken";
  m_system->loadConfig(Variant());
  EXPECT_EQ(table(), (Table{{"watchlist", {}}, {"x", {"2"}}}));
  // The load node saves after loading: emptied lists would replace the file
  // and lose them for good.
  std::ofstream(file, std::ios::trunc) << "[broken";
  Variant load = persistenceParam("load", "");
  ASSERT_EQ(m_client->createSync("datalayer/admin/cfg/load", &load, ""), DL_OK);
  EXPECT_EQ(table(), (Table{{"watchlist", {}}, {"x", {"2"}}}));
  std::ifstream rewritten(file);
  const nlohmann::json after = nlohmann::json::parse(rewritten, nullptr, false);
  ASSERT_FALSE(after.is_discarded());
  // The node has replaced the broken text with the lists held in memory. The two entries are
  // "watchlist" and "x".
  EXPECT_EQ(after["watchlists"].size(), 2U) << after.dump();

  // A missing file is treated differently from a broken one: the load drops "x" and leaves just
  // the empty permanent watchlist.
  std::filesystem::remove(file);
  m_system->loadConfig(Variant());
  EXPECT_EQ(table(), (Table{{"watchlist", {}}}));
}

TEST_F(WatchlistsTest, CfgLoadRefusesFoldersOutsideWithItsReason) {
  TempDir other;
  // Gives a save that did follow the path a folder to write into, so that the check for emptiness
  // at the end means something.
  std::filesystem::create_directories(other.path() + "/datalayer");
  struct Case {
    const char* node;
    const char* phase;
    std::string path;
    bool refused;  // else DL_OK: only a load reads the folder it names
  };
  // The paths leave the base folder in different ways: by a leading "..", by an absolute path, and
  // by "solutions/../../outside", where the first ".." only undoes "solutions" and the second one
  // climbs out. The same kind of path is refused or accepted depending on the phase.
  const std::vector<Case> cases = {
      {"save", "save", "../outside", false},
      {"load", "load", "../outside", true},
      {"save", "save", other.path(), false},
      {"load", "load", other.path(), true},
      {"load", "prepare", "solutions/../../outside", false},
      {"save", "prepare", other.path(), false},
  };
  for (const Case& c : cases) {
    Variant value = persistenceParam(c.phase, c.path);
    const DlResult result = m_client->createSync(std::string("datalayer/admin/cfg/") + c.node, &value, "");
    if (c.refused) {
      // Error codes are negative when read as signed numbers. Any of them is accepted here, and
      // the text of the diagnosis shows that the path was the reason.
      EXPECT_TRUE(static_cast<int32_t>(result) < 0) << c.node << " " << c.path;
      EXPECT_NE(diagnosisText(value).find("is not allowed"), std::string::npos) << diagnosisText(value);
    } else {
      EXPECT_EQ(result, DL_OK) << c.node << " " << c.phase << " " << c.path << ": " << diagnosisText(value);
    }
  }
  // The accepted saves answered DL_OK although they named this folder, so the answer alone does
  // not show that nothing was written there.
  EXPECT_TRUE(std::filesystem::is_empty(other.path() + "/datalayer"));
}

TEST_F(WatchlistsTest, ASaveToAPlantedLinkIsAnError) {
  TempDir other;
  const std::string stolen = other.path() + "/stolen.json";
  std::ofstream(stolen) << "keep";
  const std::vector<std::string> items{"i1"};
  ASSERT_EQ(create("kept", &items), DL_OK);
  const std::string file = activeFile();
  // Nothing has been saved yet in this test, so the folder may not exist, and symlink does not
  // create parent folders.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // symlink fails when the name is already taken. Removing a file that does not exist is no error,
  // so this works in both cases.
  std::filesystem::remove(file);
  ASSERT_EQ(::symlink(stolen.c_str(), file.c_str()), 0);
  Variant value = persistenceParam("save", "");
  EXPECT_NE(m_client->createSync("datalayer/admin/cfg/save", &value, ""), DL_OK);
  // The text must name the link, so that a save failing for some other reason does not pass the
  // test.
  EXPECT_NE(diagnosisText(value).find("link"), std::string::npos) << diagnosisText(value);
  std::ifstream in(stolen);
  // Together with the next check this shows that the save neither wrote through the link nor
  // replaced it with a regular file.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// The broker's subscription settings on the same host: a write takes
// effect and is answered DL_OK also when its file cannot be written; the
// configuration save that asks for the file again reports the failure.
using SubscriptionSettingsSaveTest = WatchlistsTest;

TEST_F(SubscriptionSettingsSaveTest, ASaveOfTheSettingsToAPlantedLinkIsAnError) {
  std::string file;
  ASSERT_EQ(m_system->persistenceHelper()->getAbsolutePath(Variant(), "datalayer/subscriptions/settings.json", file),
            DL_OK);
  TempDir other;
  const std::string stolen = other.path() + "/stolen.json";
  std::ofstream(stolen) << "keep";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::filesystem::remove(file);
  // The link is in place before the settings are written, so the write already meets a file that
  // cannot be saved.
  ASSERT_EQ(::symlink(stolen.c_str(), file.c_str()), 0);

  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateSubscriptionSettings(builder, 100));
  Variant settings;
  settings.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  EXPECT_EQ(m_client->writeSync("datalayer/subscriptions/settings", &settings, ""), DL_OK);
  Variant read;
  ASSERT_EQ(m_client->readSync("datalayer/subscriptions/settings", &read, ""), DL_OK);
  ASSERT_EQ(read.getType(), VariantType::FLATBUFFERS);
  // Reading back 100 shows that the running broker holds the new interval, although the link kept
  // it from being stored.
  EXPECT_EQ(flatbuffers::GetRoot<SubscriptionSettings>(read.getData())->minimumPublishInterval(), 100u);

  Variant value = persistenceParam("save", "");
  EXPECT_NE(m_client->createSync("datalayer/admin/cfg/save", &value, ""), DL_OK);
  EXPECT_NE(diagnosisText(value).find("link"), std::string::npos) << diagnosisText(value);
  std::ifstream in(stolen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// Every part of the configuration answers its save: a forwarding file, a
// debug channel, the real-time or the server settings that cannot be
// written fail the save as the others do.
using ConfigurationSaveTest = WatchlistsTest;

TEST_F(ConfigurationSaveTest, ASaveOfTheForwardsADebugChannelOrTheRealtimeSettingsToAPlantedLinkIsAnError) {
  flatbuffers::FlatBufferBuilder builder;
  // The file is named after the first argument, "d1", and not after the node "x" that is created
  // below. That is why the list of files has d1.json.
  builder.Finish(CreateDebugChannelDirect(builder, "d1", "a/b", false));
  Variant channel;
  channel.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  // The channel must exist before the loop, so that its file belongs to the configuration being
  // saved.
  ASSERT_EQ(m_client->createSync("datalayer/debug/x", &channel, ""), DL_OK);
  for (const char* relative :
       {"datalayer/remotes/remote_config.json", "datalayer/debug/d1.json", "datalayer/realtime_settings.json",
        "datalayer/server_settings.json"}) {
    SCOPED_TRACE(relative);
    std::string file;
    ASSERT_EQ(m_system->persistenceHelper()->getAbsolutePath(Variant(), relative, file), DL_OK);
    TempDir other;
    const std::string stolen = other.path() + "/stolen.json";
    std::ofstream(stolen) << "keep";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::filesystem::remove(file);
    ASSERT_EQ(::symlink(stolen.c_str(), file.c_str()), 0);
    Variant value = persistenceParam("save", "");
    EXPECT_NE(m_client->createSync("datalayer/admin/cfg/save", &value, ""), DL_OK);
    EXPECT_NE(diagnosisText(value).find("link"), std::string::npos) << diagnosisText(value);
    std::ifstream in(stolen);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    // A link left behind would make every later save fail, so the next round would no longer test
    // its own file and the last save could not succeed.
    std::filesystem::remove(file);
  }
  Variant value = persistenceParam("save", "");
  // The same request succeeds once the links are gone, which ties the failures above to the links.
  EXPECT_EQ(m_client->createSync("datalayer/admin/cfg/save", &value, ""), DL_OK) << diagnosisText(value);
}

TEST_F(WatchlistsTest, LoadDuringRequests) {
  // Writes a file first, so that the first load of the thread has one to read.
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
    // Each round takes a new number. A save can fall between a create and its remove, and the next
    // load then brings the name back, so a reused name could be answered with DL_ALREADY_EXISTS.
    const std::string name = "w" + std::to_string(n++);
    const DlResult r = create(name.c_str(), nullptr);
    // The loop uses EXPECT and not ASSERT: an early return would destroy a thread that is still
    // joinable, which ends the whole process.
    EXPECT_TRUE(r == DlResult(DL_OK)) << static_cast<uint32_t>(r);
    Variant value;
    EXPECT_EQ(m_client->readSync(kBase, &value, ""), DL_OK);
    // The result is ignored, because a load may have dropped the name in the meantime.
    m_client->removeSync(std::string(kBase) + "/" + name, "");
  }
  loader.join();
  // Which names are left depends on the timing, so the test only asks that the list is not empty.
  EXPECT_FALSE(table().empty());
}

}  // namespace

namespace {

// Names and items go into the saved JSON file as they are: a control
// character is kept, bytes that are no UTF-8 text are refused at once,
// because a stored one would make every later save of all watchlists fail.
TEST_F(WatchlistsTest, OnlyTextThatTheFileCanHoldIsStored) {
  const std::string control = "tab\there\x01";
  // The bytes 0xff and 0xfe do not occur in UTF-8 at all, so this string is invalid wherever it is
  // cut.
  const std::string broken = "bad\xff\xfe";
  const std::vector<std::string> good{"i1", control};
  const std::vector<std::string> bad{"i1", broken};
  struct Case {
    std::string name;
    const std::vector<std::string>* items;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {control, &good, DL_OK},
      {"plain", &good, DL_OK},
      {broken, &good, DL_INVALID_VALUE},
      {"items", &bad, DL_INVALID_VALUE},
  };
  // Name and items are checked separately: the third row fails for its name although the items are
  // good, the fourth for its second item although the name is plain.
  for (const Case& c : cases) EXPECT_EQ(create(c.name.c_str(), c.items), c.expected) << c.name;
  Variant value;
  value.setValue(bad);
  // A write is held to the same rule as a create, and "plain" must keep its earlier items.
  EXPECT_EQ(m_client->writeSync(std::string(kBase) + "/plain", &value, ""), DL_INVALID_VALUE);
  const Table stored{{"plain", good}, {control, good}, {"watchlist", {}}};
  ASSERT_EQ(table(), stored);
  ASSERT_EQ(m_system->saveConfig(), DL_OK);
  m_system->loadConfig(Variant());
  // The control character has to survive the way into the JSON file and back, in a name as well as
  // in an item.
  EXPECT_EQ(table(), stored);
  // The node of such a name is reached like any other.
  Variant items;
  ASSERT_EQ(m_client->readSync(std::string(kBase) + "/" + control, &items, ""), DL_OK);
  EXPECT_EQ(stringsOf(items), good);
  EXPECT_EQ(m_client->removeSync(std::string(kBase) + "/" + control, ""), DL_OK);
  EXPECT_EQ(table(), (Table{{"plain", good}, {"watchlist", {}}}));

  // What the file would meet had the refused value been stored.
  flatbuffers::FlatBufferBuilder builder;
  // Built by hand and given directly to the persistence helper, because the provider would refuse
  // these items before they reached a save.
  const auto list = builder.CreateVector(std::vector<flatbuffers::Offset<Watchlist>>{
      CreateWatchlist(builder, builder.CreateString("items"), builder.CreateVectorOfStrings(bad))});
  builder.Finish(CreateWatchlists(builder, list));
  Variant data;
  data.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  Variant schema;
  ASSERT_EQ(m_system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_WATCHLISTS, &schema), DL_OK);
  EXPECT_TRUE(static_cast<int32_t>(m_system->persistenceHelper()
                  ->save(data, schema, "comm/datalayer/watchlists.bfbs", "datalayer/watchlists/watchlists.json")) < 0);
}

}  // namespace
