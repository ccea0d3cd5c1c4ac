// Users against a booted host: a TCP client whose token limits it, an
// outsider whose token names none of the host's scopes, and a member of
// the host's group over IPC. What each may do to the scopes, which texts
// the nodes take, and which server settings a write may leave behind; in
// every row the host stays alive and keeps serving the others.


#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check_operations_generated.h"
#include "comm/datalayer/persistence_helper.h"
#include "configitem_generated.h"
#include "diagnosis_generated.h"
#include "hostile_host_fixture.h"
#include "persistence_param_generated.h"
#include "platform/idm/identity_manager.h"
#include "scope_generated.h"
#include "server_settings_generated.h"
#include "support/traced_unit.h"
#include "watchlist_generated.h"

namespace comm::datalayer {
namespace {

using namespace testing;
using namespace std::string_literals;

constexpr const char* kScopes = "datalayer/security/scopes";
constexpr const char* kSettings = "datalayer/server/settings";
constexpr const char* kMotion = "motion/axs/*/value";

// Reads answer the last value written; starts with its text.
class ValueNode : public NodeBase {
 public:
  explicit ValueNode(std::string text) : m_text(std::move(text)) {}
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      value.setValue(m_text);
    }
    callback(DL_OK, &value);
  }
  void onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) override {
    if (data == nullptr || data->getType() != VariantType::STRING) return callback(DL_TYPE_MISMATCH, nullptr);
    std::lock_guard<std::mutex> lock(m_lock);
    m_text = data->getString();
    callback(DL_OK, nullptr);
  }

 private:
  std::mutex m_lock;
  std::string m_text;
};

Variant finished(const flatbuffers::FlatBufferBuilder& builder) {
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// The object form packed as its table.
template <typename Object>
Variant packed(const Object& object) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Object::TableType::Pack(builder, &object));
  return finished(builder);
}

std::string diagnosisText(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS) return "<no table>";
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  if (!VerifyDiagnosisBuffer(verifier)) return "<not a diagnosis>";
  const Diagnosis* d = GetDiagnosis(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "<no text>";
}

// The bytes of text as %XX escapes, for the user part of an address.
std::string percentEncoded(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

class HostileUserTest : public HostileProviderTest {
 protected:
  // The host publishes its scopes to the identity manager, as on a device.
  void tweak(DatalayerSystemOptions& options) override {
    m_idm = std::make_unique<platform::idm::IdentityManager>(m_issuer, m_dir.path());
    ASSERT_TRUE(m_idm->start());
    m_idm->setServiceToken("svc-token");
    setenv("SNAP_DATA", m_dir.path().c_str(), 1);
    setenv("SNAP_NAME", "dl", 1);
    std::filesystem::create_directories(m_dir.path() + "/service-token/dl");
    std::ofstream(m_dir.path() + "/service-token/dl/dl.token") << "svc-token";
    options.publishScopes = true;
    options.scopePublishPort = static_cast<uint32_t>(m_idm->port());
    options.scopePublishCaFile = m_idm->caFile();
    options.scopePublishPeriodMs = 20;
  }
  void SetUp() override {
    HostileProviderTest::SetUp();
    serveMotion();
  }
  void TearDown() override {
    HostileProviderTest::TearDown();
    m_idm.reset();
    unsetenv("SNAP_DATA");
    unsetenv("SNAP_NAME");
  }
  // The identity manager lists exactly the user scopes the host holds.
  bool published() {
    const std::set<std::string> held = userScopes();
    return eventually([&] { return publishedNames() == held; });
  }
  // The identifiers the identity manager lists now.
  std::set<std::string> publishedNames() {
    const nlohmann::json list = nlohmann::json::parse(m_idm->dynamicScopes(), nullptr, false);
    std::set<std::string> names;
    if (!list.is_array()) return {"(no list)"};
    for (const auto& entry : list) names.insert(entry.value("identifier", std::string()));
    return names;
  }
  void serveMotion() {
    IProvider& motion = hostProvider();
    ASSERT_EQ(motion.registerNode(kMotion, &m_axis), DL_OK);
    ASSERT_TRUE(eventually([&] {
      std::string text;
      return hostRead("motion/axs/X1/value", text) == DlResult(DL_OK);
    }));
  }
  // A peer's operation on the scope node; `text` gets the diagnosis.
  enum class Op { create, write, remove };
  static DlResult change(IClient& client, Op op, const ScopeT& s, std::string* text = nullptr) {
    Variant value = packed(s);
    const std::string node = std::string(kScopes) + "/" + s.identifier;
    DlResult result = DL_OK;
    switch (op) {
      case Op::create:
        result = client.createSync(kScopes, &value, "");
        break;
      case Op::write:
        result = client.writeSync(node, &value, "");
        break;
      case Op::remove:
        result = client.removeSync(node, "");
        value = Variant();
        break;
    }
    if (text != nullptr) *text = diagnosisText(value);
    return result;
  }
  std::set<std::string> userScopes() {
    Variant value;
    EXPECT_EQ(m_host->browseSync(kScopes, &value, ""), DL_OK);
    std::set<std::string> names;
    for (size_t i = 0; value.getType() == VariantType::ARRAY_STRING && i < value.getCount(); ++i) {
      names.insert(value.getStringTable()[i]);
    }
    return names;
  }
  // The host answers its own client, a TCP client and the motion node.
  void expectServing(Client& other) {
    std::string text;
    EXPECT_EQ(hostRead("motion/axs/X1/value", text), DL_OK);
    Variant value;
    EXPECT_EQ(other.readSync("motion/axs/X2/value", &value, ""), DL_OK);
  }
  std::string activeFile(const std::string& relative) {
    std::string path;
    EXPECT_EQ(m_system->persistenceHelper()->getAbsolutePath(Variant(), relative, path), DL_OK);
    return path;
  }

  std::unique_ptr<platform::idm::IdentityManager> m_idm;
  ValueNode m_axis{"axis"};
};

// A scope cannot be widened, narrowed or removed by a token it limits, nor
// by one that lacks a right it grants; the host's own processes change
// every scope.
TEST_F(HostileUserTest, ScopeIsChangedOnlyByPeersHoldingWhatItGrants) {
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.limited", {"motion/axs/X1/value"})), DL_OK);
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.scopes-admin", {}, {}, {kScopes, "motion/axs/*"})), DL_OK);
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.other", {"plc/**"})), DL_OK);

  Client& limited = userClient({kCreateAll, "datalayer.limited"});
  Client& limitedWriter = userClient({kCreateAll, kWriteAll, "datalayer.limited"});
  Client& future = userClient({kCreateAll, "datalayer.future"});
  Client& scopesAdmin = userClient({"datalayer.scopes-admin"});
  Client& creatorWriter = userClient({kCreateAll, kWriteAll});
  Client& reader = userClient({kReadAll});
  Client& outsider = userClient({"other-app.all"});
  Client& admin = userClient({kEverything});

  const std::string own = "scopes of the own token cannot be changed";
  const std::string more = "scope grants more than the own token";
  const std::string broker = "Need one scope of";
  struct Case {
    const char* what;
    IClient* peer;
    Op op;
    ScopeT scope;
    DlResult expected;
    std::string text;  // begins the diagnosis of a create or write; empty: not looked at
  };
  const std::vector<Case> cases = {
      {"removes the scope its token names", &limited, Op::remove, scope("datalayer.limited", {}), DL_SEC_UNAUTHORIZED,
       own},
      {"creates it again on everything", &limited, Op::create, scope("datalayer.limited", {}, {}, {}, {"**"}),
       DL_SEC_UNAUTHORIZED, own},
      {"widens the scope its token names", &limitedWriter, Op::write, scope("datalayer.limited", {}, {}, {}, {"**"}),
       DL_SEC_UNAUTHORIZED, own},
      {"narrows the scope its token names", &limitedWriter, Op::write, scope("datalayer.limited", {}),
       DL_SEC_UNAUTHORIZED, own},
      {"creates a scope its token names before it exists", &future, Op::create,
       scope("datalayer.future", {}, {}, {"**"}), DL_SEC_UNAUTHORIZED, own},
      {"creates read, write and create on everything", &limited, Op::create,
       scope("datalayer.wide", {}, {}, {}, {"**"}), DL_SEC_UNAUTHORIZED, more},
      {"creates read on everything", &limited, Op::create, scope("datalayer.wide", {"**"}), DL_SEC_UNAUTHORIZED, more},
      {"creates what it holds", &limited, Op::create, scope("datalayer.copy", {}, {}, {"motion/**"}), DL_OK, ""},
      {"removes what it holds", &limited, Op::remove, scope("datalayer.copy", {}), DL_OK, ""},
      {"creates one axis level at every depth", &scopesAdmin, Op::create,
       scope("datalayer.deeper", {}, {}, {"motion/axs/**"}), DL_SEC_UNAUTHORIZED, more},
      {"creates one axis level", &scopesAdmin, Op::create, scope("datalayer.level", {}, {}, {"motion/axs/*"}), DL_OK,
       ""},
      {"removes without the right on the scope's node", &scopesAdmin, Op::remove, scope("datalayer.level", {}),
       DL_SEC_UNAUTHORIZED, broker},
      {"removes a scope granting what it lacks", &limited, Op::remove, scope("datalayer.other", {}),
       DL_SEC_UNAUTHORIZED, more},
      {"reader removes", &reader, Op::remove, scope("datalayer.limited", {}), DL_SEC_UNAUTHORIZED, broker},
      {"outsider creates", &outsider, Op::create, scope("datalayer.mine", {}, {}, {}, {"**"}), DL_SEC_UNAUTHORIZED,
       broker},
      {"outsider removes", &outsider, Op::remove, scope("datalayer.limited", {}), DL_SEC_UNAUTHORIZED, broker},
      {"administrator creates everything", &admin, Op::create, scope("datalayer.wide", {}, {}, {}, {"**"}), DL_OK,
       ""},
      {"administrator removes it", &admin, Op::remove, scope("datalayer.wide", {}), DL_OK, ""},
      {"a peer holding every right changes a scope of others", &creatorWriter, Op::write,
       scope("datalayer.other", {"plc/x"}), DL_OK, ""},
      {"member removes the limiting scope", m_host.get(), Op::remove, scope("datalayer.limited", {}), DL_OK, ""},
      {"member creates it again", m_host.get(), Op::create, scope("datalayer.limited", {"motion/axs/X1/value"}), DL_OK,
       ""},
      {"member writes it", m_host.get(), Op::write, scope("datalayer.limited", {"motion/axs/X1/value"}), DL_OK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    EXPECT_EQ(change(*c.peer, c.op, c.scope, &text), c.expected);
    if (!c.text.empty() && c.op != Op::remove) {  // a removal answers no value
      EXPECT_EQ(text.rfind(c.text, 0), 0U) << text;
    }
  }
  EXPECT_EQ(userScopes(), (std::set<std::string>{"datalayer.level", "datalayer.limited", "datalayer.other",
                                                 "datalayer.scopes-admin"}));

  // A remote provider whose token grants create on one axis level
  // publishes no scope on every depth, nor one whose identifier would pass
  // for another's.
  RawPeer& peer = tcpProvider();
  const Variant peerToken = token({"datalayer.scopes-admin"});
  ASSERT_EQ(send(peer, ZmqMessage::REGISTER, "motion/axs/P1", &peerToken), DL_OK);
  struct Published {
    ScopeT scope;
    DlResult expected;
  };
  const std::vector<Published> lists = {
      {scope("peer.deep", {}, {}, {"motion/axs/**"}), DL_SEC_UNAUTHORIZED},
      {scope("peer.level", {}, {}, {"motion/axs/*"}), DL_OK},
      {scope(kReadAll + "\0"s, {}, {}, {"motion/axs/*"}), DL_SEC_UNAUTHORIZED},
  };
  for (const Published& p : lists) {
    SCOPED_TRACE(::testing::PrintToString(p.scope.identifier));
    const Variant list = scopesValue({p.scope});
    // Sent on its own node: the token grants create there only.
    EXPECT_EQ(send(peer, ZmqMessage::REGISTER_SCOPE, "motion/axs/P1", &peerToken, &list), p.expected);
  }
  // The readers did not get create on the axes.
  Variant empty;
  EXPECT_EQ(reader.createSync("motion/axs/X1", &empty, ""), DL_SEC_UNAUTHORIZED);

  // The limited token still reads one axis value and writes none.
  Variant value;
  EXPECT_EQ(limited.readSync("motion/axs/X1/value", &value, ""), DL_OK);
  EXPECT_EQ(limited.readSync("motion/axs/X2/value", &value, ""), DL_SEC_UNAUTHORIZED);
  value.setValue("moved"s);
  EXPECT_EQ(limited.writeSync("motion/axs/X1/value", &value, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_TRUE(published());
  expectServing(admin);
}

// Texts that are no UTF-8 or hold control characters: each node refuses
// them where they come in (control characters only where the text names
// a scope, a setting or a login, not in a scope's patterns), the
// publication of the scopes goes on, and the host keeps serving.
TEST_F(HostileUserTest, NamesThatAreNoTextAreRefusedWhereTheyComeIn) {
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.scope-creator", {}, {}, {kScopes})), DL_OK);
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.named", {"motion/**"})), DL_OK);
  Client& creator = userClient({"datalayer.scope-creator"});
  Client& admin = userClient({kEverything});
  {
    WatchlistT kept;
    kept.name = "kept";
    kept.items = {"motion/axs/X1/value"};
    Variant value = packed(kept);
    ASSERT_EQ(m_host->createSync("datalayer/watchlists", &value, ""), DL_OK);
  }
  struct Text {
    std::string bytes;
    bool broken;  // no UTF-8 text at all; else only control characters
  };
  const std::vector<Text> texts = {
      {"\xff", true},       {"\xc0\xaf", true}, {"\xed\xa0\x80", true}, {"\xf4\x90\x80\x80", true},
      {"\xe2\x82", true},   {"ok\x80", true},   {"nul\0cut"s, true},   {"ctl\x01", false},
      {"line\nbreak", false},
  };
  const uint16_t closed = freeTcpPort();
  using Attempt = std::function<DlResult(IClient&, const std::string&)>;
  struct Node {
    const char* what;
    IClient* peer;
    Attempt attempt;
    std::vector<DlResult> broken;   // answers to a text that is no UTF-8
    std::vector<DlResult> control;  // answers to one with control characters
  };
  // What a node took is taken out again, so that every row meets the same.
  const auto createdScope = [](const std::function<void(ScopeT&, const std::string&)>& set) {
    return [set](IClient& peer, const std::string& text) {
      ScopeT s = scope("datalayer.text", {});
      set(s, text);
      Variant value = packed(s);
      const DlResult result = peer.createSync(kScopes, &value, "");
      if (static_cast<int32_t>(result) >= 0) peer.removeSync(std::string(kScopes) + "/" + s.identifier, "");
      return result;
    };
  };
  const auto settings = [](const std::function<void(ServerSettingsT&, const std::string&)>& set) {
    return [set](IClient& peer, const std::string& text) {
      ServerSettingsT s;
      set(s, text);
      Variant value = packed(s);
      return peer.writeSync(kSettings, &value, "");
    };
  };
  const auto watchlist = [](bool asName) {
    return [asName](IClient& peer, const std::string& text) {
      WatchlistT list;
      list.name = asName ? text : "list";
      if (!asName) list.items = {"motion/axs/X1/value", text};
      Variant value = packed(list);
      const DlResult result = peer.createSync("datalayer/watchlists", &value, "");
      if (static_cast<int32_t>(result) >= 0) peer.removeSync("datalayer/watchlists/" + list.name, "");
      return result;
    };
  };
  const std::vector<Node> nodes = {
      {"scope identifier by a token that may only create scopes", &creator,
       createdScope([](ScopeT& s, const std::string& text) { s.identifier += text; }), {DL_INVALID_VALUE},
       {DL_INVALID_VALUE}},
      {"scope name", m_host.get(), createdScope([](ScopeT& s, const std::string& text) { s.name = text; }),
       {DL_INVALID_VALUE}, {DL_OK}},
      {"scope pattern", m_host.get(),
       createdScope([](ScopeT& s, const std::string& text) { s.permissionsR = {"motion/" + text}; }),
       {DL_INVALID_VALUE}, {DL_OK}},
      {"scope description written", m_host.get(),
       [](IClient& peer, const std::string& text) {
         ScopeT s = scope("datalayer.named", {"motion/**"});
         s.description = text;
         Variant value = packed(s);
         return peer.writeSync(std::string(kScopes) + "/datalayer.named", &value, "");
       },
       {DL_INVALID_VALUE}, {DL_OK}},
      {"settings debug address", m_host.get(),
       settings([](ServerSettingsT& s, const std::string& text) { s.debugAddress = text; }), {DL_INVALID_VALUE},
       {DL_INVALID_VALUE}},
      {"settings feature", &admin,
       settings([](ServerSettingsT& s, const std::string& text) { s.experimentalFeatures = {text}; }),
       {DL_INVALID_VALUE}, {DL_INVALID_VALUE}},
      {"watchlist name", m_host.get(), watchlist(true), {DL_INVALID_VALUE}, {DL_OK}},
      {"watchlist item", &admin, watchlist(false), {DL_INVALID_VALUE}, {DL_OK}},
      {"watchlist items written", &admin,
       [](IClient& peer, const std::string& text) {
         Variant value;
         value.setValue(std::vector<std::string>{"motion/axs/X1/value", text});
         return peer.writeSync("datalayer/watchlists/kept", &value, "");
       },
       // An array of strings ends each text at a NUL: that part is taken.
       {DL_INVALID_VALUE, DL_OK}, {DL_OK}},
      {"check of operations", &admin,
       [](IClient& peer, const std::string& text) {
         flatbuffers::FlatBufferBuilder builder;
         const std::string token = R"({"name":")" + text + R"(","scope":[")" + text + R"("]})";
         const auto address = builder.CreateString("motion/" + text);
         const auto tokenText = builder.CreateString(token);
         builder.Finish(CreateCheckOperations(builder, address, tokenText));
         Variant value = finished(builder);
         return peer.readSync("datalayer/security/check-operations", &value, "");
       },
       {DL_INVALID_VALUE}, {DL_OK, DL_INVALID_VALUE}},
      {"configuration load from a folder of that name", m_host.get(),
       [](IClient& peer, const std::string& text) {
         flatbuffers::FlatBufferBuilder builder;
         const auto path = builder.CreateString("/nowhere/" + text);
         const auto phase = builder.CreateString("load");
         builder.Finish(CreatePersistenceParam(builder, path, 0, phase));
         Variant value = finished(builder);
         return peer.createSync("datalayer/admin/cfg/load", &value, "");
       },
       {DL_OK, DL_INVALID_VALUE, DL_INVALID_ADDRESS, DL_FAILED},
       {DL_OK, DL_INVALID_VALUE, DL_INVALID_ADDRESS, DL_FAILED}},
      // The forward's login would put the user into a JSON body.
      {"forward user", m_host.get(),
       [&](IClient& peer, const std::string& text) {
         const std::string name = "f" + std::to_string(std::hash<std::string>{}(text) % 100000);
         const std::string address = "tcp://" + percentEncoded(text) + ":pw@127.0.0.1:" + std::to_string(closed) +
                                     "?sslport=" + std::to_string(closed);
         flatbuffers::FlatBufferBuilder builder;
         builder.Finish(remote::CreateConfigItemDirect(builder, name.c_str(), address.c_str()));
         Variant value = finished(builder);
         const DlResult result = peer.createSync("devices/remotes", &value, "");
         if (static_cast<int32_t>(result) >= 0) peer.removeSync("devices/remotes/" + name, "");
         return result;
       },
       {DL_INVALID_VALUE}, {DL_INVALID_VALUE}},
  };
  for (const Node& node : nodes) {
    for (const Text& text : texts) {
      SCOPED_TRACE(std::string(node.what) + " " + ::testing::PrintToString(text.bytes));
      const DlResult result = node.attempt(*node.peer, text.bytes);
      const std::vector<DlResult>& expected = text.broken ? node.broken : node.control;
      EXPECT_TRUE(std::find(expected.begin(), expected.end(), result) != expected.end()) << std::hex << static_cast<uint32_t>(result);
    }
    EXPECT_TRUE(published());
    expectServing(admin);
  }
  EXPECT_EQ(userScopes(), (std::set<std::string>{"datalayer.named", "datalayer.scope-creator"}));

  // What was taken is saved whole: nothing of it keeps the configuration
  // from being written and read again.
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreatePersistenceParamDirect(builder, nullptr, "1", "save"));
  Variant save = finished(builder);
  ASSERT_EQ(m_host->createSync("datalayer/admin/cfg/save", &save, ""), DL_OK);
  restartHost();
  serveMotion();
  EXPECT_EQ(userScopes(), (std::set<std::string>{"datalayer.named", "datalayer.scope-creator"}));
  Variant value;
  EXPECT_EQ(m_host->readSync("datalayer/watchlists/kept", &value, ""), DL_OK);
}

// No write leaves settings that keep the host from serving its own users,
// whoever writes them; a stored file that would is reported and replaced by
// the defaults at the start.
TEST_F(HostileUserTest, SettingsThatWouldLockTheHostOutAreNotTaken) {
  Client& writer = userClient({kWriteAll});
  Client& reader = userClient({kReadAll});
  using Set = std::function<void(ServerSettingsT&)>;
  struct Case {
    const char* what;
    Set set;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {"message size 64", [](ServerSettingsT& s) { s.serverMaxMessageSize = 64; }, DL_INVALID_VALUE},
      {"message size 0", [](ServerSettingsT& s) { s.serverMaxMessageSize = 0; }, DL_INVALID_VALUE},
      {"message size below 1 MiB", [](ServerSettingsT& s) { s.serverMaxMessageSize = (1u << 20) - 1; },
       DL_INVALID_VALUE},
      {"message size above 1 GiB", [](ServerSettingsT& s) { s.serverMaxMessageSize = (1u << 30) + 1; },
       DL_INVALID_VALUE},
      {"high-water mark 0 (no bound)", [](ServerSettingsT& s) { s.serverZmqHighWaterMark = 0; }, DL_INVALID_VALUE},
      {"high-water mark 99", [](ServerSettingsT& s) { s.serverZmqHighWaterMark = 99; }, DL_INVALID_VALUE},
      {"high-water mark above a million", [](ServerSettingsT& s) { s.serverZmqHighWaterMark = 1000001; },
       DL_INVALID_VALUE},
      {"idle ping 0", [](ServerSettingsT& s) { s.serverIdlePingTimeout = 0; }, DL_INVALID_VALUE},
      {"idle ping 99 ms", [](ServerSettingsT& s) { s.serverIdlePingTimeout = 99; }, DL_INVALID_VALUE},
      {"response wait 0", [](ServerSettingsT& s) { s.serverWaitResponseTimeout = 0; }, DL_INVALID_VALUE},
      {"response wait 999 ms", [](ServerSettingsT& s) { s.serverWaitResponseTimeout = 999; }, DL_INVALID_VALUE},
      {"response wait above a day", [](ServerSettingsT& s) { s.serverWaitResponseTimeout = 86400001; },
       DL_INVALID_VALUE},
      {"real-time size 0 with NVRAM 0",
       [](ServerSettingsT& s) {
         s.serverMaxRtSize = 0;
         s.serverEmulatedNvramSize = 0;
       },
       DL_INVALID_VALUE},
      {"NVRAM 0 loads as 122880, above the real-time size",
       [](ServerSettingsT& s) {
         s.serverMaxRtSize = 65536;
         s.serverEmulatedNvramSize = 0;
       },
       DL_INVALID_VALUE},
      {"one port for both sides",
       [](ServerSettingsT& s) {
         s.tcpPortFrontend = 3000;
         s.tcpPortBackend = 3000;
       },
       DL_INVALID_VALUE},
      {"debug address too long", [](ServerSettingsT& s) { s.debugAddress = std::string(1025, 'm'); },
       DL_INVALID_VALUE},
      {"33 features", [](ServerSettingsT& s) { s.experimentalFeatures.assign(33, "reverse-connections"); },
       DL_INVALID_VALUE},
      {"a feature of 65 bytes", [](ServerSettingsT& s) { s.experimentalFeatures = {std::string(65, 'f')}; },
       DL_INVALID_VALUE},
  };
  const auto isDefault = [&](IClient& client) {
    Variant value;
    if (static_cast<int32_t>(client.readSync(kSettings, &value, "")) < 0) return false;
    std::unique_ptr<ServerSettingsT> read(GetServerSettings(value.getData())->UnPack());
    return read->serverMaxMessageSize == 52428800U && read->serverZmqHighWaterMark == 1000U &&
           read->serverIdlePingTimeout == 30000U && read->tcpPortFrontend == 2069;
  };
  for (const Case& c : cases) {
    for (IClient* peer : {static_cast<IClient*>(&writer), m_host.get()}) {
      SCOPED_TRACE(std::string(c.what) + (peer == m_host.get() ? " by a member" : " by a writer"));
      ServerSettingsT settings;
      c.set(settings);
      Variant value = packed(settings);
      EXPECT_EQ(peer->writeSync(kSettings, &value, ""), c.expected);
      EXPECT_NE(diagnosisText(value).find(" must "), std::string::npos) << diagnosisText(value);
    }
    ServerSettingsT settings;
    c.set(settings);
    Variant value = packed(settings);
    EXPECT_EQ(reader.writeSync(kSettings, &value, ""), DL_SEC_UNAUTHORIZED);
  }
  EXPECT_TRUE(isDefault(*m_host));
  EXPECT_FALSE(std::filesystem::exists(activeFile("datalayer/server_settings.json")));

  // The bounds themselves are taken.
  ServerSettingsT least;
  least.serverMaxMessageSize = 1u << 20;
  least.serverZmqHighWaterMark = 100;
  least.serverIdlePingTimeout = 100;
  least.serverWaitResponseTimeout = 1000;
  least.serverMaxRtSize = 122880;
  // An empty name names no feature and is taken as written.
  least.experimentalFeatures = {std::string(64, 'f'), ""};
  least.debugAddress = std::string(1024, 'm');
  Variant value = packed(least);
  ASSERT_EQ(writer.writeSync(kSettings, &value, ""), DL_OK);
  ASSERT_EQ(writer.readSync(kSettings, &value, ""), DL_OK);
  EXPECT_EQ(std::unique_ptr<ServerSettingsT>(GetServerSettings(value.getData())->UnPack())->experimentalFeatures,
            least.experimentalFeatures);

  // A file that a hand or an older version left with a message size of 64.
  const std::string file = activeFile("datalayer/server_settings.json");
  nlohmann::json stored;
  {
    std::ifstream in(file);
    ASSERT_TRUE(in.good());
    stored = nlohmann::json::parse(in);
  }
  stored["serverMaxMessageSize"] = 64;
  {
    std::ofstream out(file, std::ios::trunc);
    out << stored.dump(4);
  }
  test::TracedUnit traces(trace::CORETRACE, "comm.datalayer.core", common::log::trace::EnablingState(false, true, true));
  restartHost();
  // Reported at each load of the file, the start's included.
  EXPECT_GE(traces.count("server_settings.json' is not taken, the defaults are in force: serverMaxMessageSize"), 1U);
  EXPECT_EQ(m_system->getSetting(DatalayerSystem::serverMaxMessageSize), 52428800U);
  serveMotion();
  EXPECT_TRUE(isDefault(*m_host));
  {
    // The file stays as it was found; the next save of the configuration
    // writes the settings in force.
    std::ifstream in(file);
    const nlohmann::json kept = nlohmann::json::parse(in);
    EXPECT_EQ(kept.value("serverMaxMessageSize", 0u), 64u) << kept.dump();
  }
  // TCP clients connect again, and the host's own user writes the settings.
  Client& again = userClient({kEverything});
  expectServing(again);
  value = packed(ServerSettingsT());
  EXPECT_EQ(m_host->writeSync(kSettings, &value, ""), DL_OK);
}


Variant persistenceParam(const std::string& path, const char* phase) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreatePersistenceParamDirect(builder, path.c_str(), nullptr, phase));
  return finished(builder);
}

// A token that may only browse and create loads a folder without
// configuration: that would remove every user scope and put the settings
// back to their defaults, which it may not do one by one. It is refused and
// nothing changes, live or in the saved files; a load that changes only
// what the requester may change is taken, and the administrator's and the
// host's own loads are taken whole.
TEST_F(HostileUserTest, LoadChangesOnlyWhatTheRequesterMayChangeOneByOne) {
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.plc-view", {"plc/**"})), DL_OK);
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.axes", {"motion/axs/*/value"})), DL_OK);
  ServerSettingsT raised;
  raised.serverZmqHighWaterMark = 2000;
  Variant value = packed(raised);
  ASSERT_EQ(m_host->writeSync(kSettings, &value, ""), DL_OK);
  WatchlistT list;
  list.name = "operator";
  list.items = {"motion/axs/X1/value"};
  value = packed(list);
  ASSERT_EQ(m_host->createSync("datalayer/watchlists", &value, ""), DL_OK);
  Variant save = persistenceParam("", "save");
  ASSERT_EQ(m_host->createSync("datalayer/admin/cfg/save", &save, ""), DL_OK);
  const std::set<std::string> scopes = {"datalayer.axes", "datalayer.plc-view"};
  ASSERT_EQ(userScopes(), scopes);
  ASSERT_TRUE(published());

  const auto highWaterMark = [&](IClient& client) {
    Variant read;
    if (static_cast<int32_t>(client.readSync(kSettings, &read, "")) < 0) return 0u;
    return GetServerSettings(read.getData())->serverZmqHighWaterMark();
  };
  const auto savedHighWaterMark = [&] {
    std::ifstream in(activeFile("datalayer/server_settings.json"));
    const nlohmann::json stored = nlohmann::json::parse(in, nullptr, false);
    return stored.is_object() ? stored.value("serverZmqHighWaterMark", 0u) : 0u;
  };
  const auto savedScopes = [&] {
    std::ifstream in(activeFile("datalayer/security/scopes.json"));
    const nlohmann::json stored = nlohmann::json::parse(in, nullptr, false);
    std::set<std::string> names;
    if (stored.is_object() && stored.contains("scopes")) {
      for (const auto& entry : stored["scopes"]) names.insert(entry.value("identifier", std::string()));
    }
    return names;
  };
  ASSERT_EQ(savedHighWaterMark(), 2000u);
  ASSERT_EQ(savedScopes(), scopes);

  // The folder the persistence confines a load to, holding no
  // configuration of its own.
  const std::string empty = m_dir.path() + "/solutions";
  Client& creator = userClient({kCreateAll}, "creator");
  Client& creatorWriter = userClient({kCreateAll, kWriteAll}, "writer");
  Client& admin = userClient({kEverything}, "admin");

  // One by one the creator removes no scope: each grants reads it lacks.
  for (const std::string& identifier : scopes) {
    EXPECT_EQ(change(creator, Op::remove, scope(identifier, {})), DL_SEC_UNAUTHORIZED) << identifier;
  }
  struct Case {
    const char* what;
    IClient* peer;
    std::string folder;
    DlResult expected;
    std::string text;  // begins the diagnosis; empty: not looked at
  };
  const std::vector<Case> cases = {
      {"creator loads the empty folder", &creator, empty, DL_SEC_UNAUTHORIZED, "scope grants more than the own token"},
      {"creator and writer loads the empty folder (the scopes grant no more, the settings it may write)",
       &creatorWriter, empty, DL_OK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variant load = persistenceParam(c.folder, "load");
    EXPECT_EQ(c.peer->createSync("datalayer/admin/cfg/load", &load, ""), c.expected);
    if (!c.text.empty()) {
      EXPECT_EQ(diagnosisText(load).rfind(c.text, 0), 0U) << diagnosisText(load);
    }
    if (c.expected != DlResult(DL_OK)) {
      EXPECT_EQ(userScopes(), scopes);
      EXPECT_EQ(highWaterMark(*m_host), 2000u);
      EXPECT_EQ(savedScopes(), scopes);
      EXPECT_EQ(savedHighWaterMark(), 2000u);
    }
  }
  // The writer's load was taken whole: the scopes it holds every right of,
  // the settings and the watchlists it may write. A folder without a scopes
  // file hands the identity manager no list: it keeps the one it had.
  EXPECT_TRUE(userScopes().empty());
  EXPECT_EQ(highWaterMark(*m_host), 1000u);
  EXPECT_EQ(publishedNames(), scopes);

  // Back as it was (the host's own load of a copy), then the creator's load
  // of a folder that changes only what it may: the active configuration
  // itself.
  const std::string copy = m_dir.path() + "/solutions/copy";
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.plc-view", {"plc/**"})), DL_OK);
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.axes", {"motion/axs/*/value"})), DL_OK);
  value = packed(raised);
  ASSERT_EQ(m_host->writeSync(kSettings, &value, ""), DL_OK);
  save = persistenceParam("", "save");
  ASSERT_EQ(m_host->createSync("datalayer/admin/cfg/save", &save, ""), DL_OK);
  std::filesystem::create_directories(copy);
  std::filesystem::copy(m_dir.path() + "/solutions/activeConfiguration", copy,
                        std::filesystem::copy_options::recursive);
  Variant same = persistenceParam(copy, "load");
  EXPECT_EQ(creator.createSync("datalayer/admin/cfg/load", &same, ""), DL_OK);
  EXPECT_EQ(userScopes(), scopes);
  // A folder that only drops the settings file: the creator may not write
  // them.
  std::filesystem::remove(copy + "/datalayer/server_settings.json");
  same = persistenceParam(copy, "load");
  EXPECT_EQ(creator.createSync("datalayer/admin/cfg/load", &same, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_NE(diagnosisText(same).find("datalayer/server/settings"), std::string::npos) << diagnosisText(same);
  EXPECT_EQ(highWaterMark(*m_host), 2000u);
  // The settings back, the subscription settings changed: the creator may
  // not write those either.
  std::filesystem::copy_file(activeFile("datalayer/server_settings.json"), copy + "/datalayer/server_settings.json");
  const std::string subscriptions = copy + "/datalayer/subscriptions/settings.json";
  nlohmann::json stored;
  {
    std::ifstream in(subscriptions);
    stored = nlohmann::json::parse(in, nullptr, false);
  }
  ASSERT_TRUE(stored.is_object()) << subscriptions;
  stored["minimumPublishInterval"] = 77;
  {
    std::ofstream out(subscriptions, std::ios::trunc);
    out << stored.dump(4);
  }
  same = persistenceParam(copy, "load");
  EXPECT_EQ(creator.createSync("datalayer/admin/cfg/load", &same, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_NE(diagnosisText(same).find("datalayer/subscriptions/settings"), std::string::npos) << diagnosisText(same);

  // The administrator and the host's own processes load what they like.
  Variant load = persistenceParam(empty, "load");
  EXPECT_EQ(admin.createSync("datalayer/admin/cfg/load", &load, ""), DL_OK);
  EXPECT_TRUE(userScopes().empty());
  EXPECT_EQ(savedHighWaterMark(), 1000u);
  load = persistenceParam(copy, "load");
  EXPECT_EQ(m_host->createSync("datalayer/admin/cfg/load", &load, ""), DL_OK);
  EXPECT_EQ(userScopes(), scopes);
  EXPECT_TRUE(published());
  expectServing(admin);
}

// Watchlists as a hostile creator fills them: beyond the bounds (a setting
// each) a create or write is refused with DL_TOO_MANY_OPERATIONS, the lists
// made stay, the host keeps its memory and serves on.
TEST_F(HostileUserTest, WatchlistsAreBounded) {
  Client& creator = userClient({kCreateAll, kWriteAll}, "filler");
  const auto create = [&](const std::string& name, std::vector<std::string> items) {
    WatchlistT list;
    list.name = name;
    list.items = std::move(items);
    Variant value = packed(list);
    return creator.createSync("datalayer/watchlists", &value, "");
  };
  // The attack: 100,000 items a list, many lists. The default takes one.
  const std::vector<std::string> many(100000, "motion/axs/X1/value");
  ASSERT_EQ(create("big1", many), DL_OK);
  EXPECT_EQ(create("big2", many), DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(create("one", {"motion/axs/X1/value"}), DL_TOO_MANY_OPERATIONS);
  Variant items;
  items.setValue(std::vector<std::string>(99999, "motion/axs/X2/value"));
  EXPECT_EQ(creator.writeSync("datalayer/watchlists/big1", &items, ""), DL_OK);
  EXPECT_EQ(create("one", {"motion/axs/X1/value"}), DL_OK);
  EXPECT_EQ(create("two", {"motion/axs/X1/value"}), DL_TOO_MANY_OPERATIONS);
  items.setValue(std::vector<std::string>(100000, "motion/axs/X2/value"));
  EXPECT_EQ(creator.writeSync("datalayer/watchlists/big1", &items, ""), DL_TOO_MANY_OPERATIONS);
  // Bytes: a few long items.
  EXPECT_EQ(creator.removeSync("datalayer/watchlists/big1", ""), DL_OK);
  const std::vector<std::string> heavy(17, std::string(1u << 20, 'a'));
  EXPECT_EQ(create("heavy", heavy), DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(create("heavy", std::vector<std::string>(15, std::string(1u << 20, 'a'))), DL_OK);
  // Lists: empty ones up to the count.
  EXPECT_EQ(creator.removeSync("datalayer/watchlists/heavy", ""), DL_OK);
  Variant names;
  ASSERT_EQ(m_host->browseSync("datalayer/watchlists", &names, ""), DL_OK);
  for (size_t i = names.getCount(); i < 1000; ++i) ASSERT_EQ(create("l" + std::to_string(i), {}), DL_OK) << i;
  EXPECT_EQ(create("l1000", {}), DL_TOO_MANY_OPERATIONS);
  ASSERT_EQ(m_host->browseSync("datalayer/watchlists", &names, ""), DL_OK);
  EXPECT_EQ(names.getCount(), 1000u);
  Variant one;
  EXPECT_EQ(m_host->readSync("datalayer/watchlists/one", &one, ""), DL_OK);
  expectServing(creator);
}

// The bounds are settings; a file beyond them (written before them or by
// hand) gives its lists up to them at the start, names those left out, and
// the next save holds what is in force.
class WatchlistBoundsTest : public HostileUserTest {
 protected:
  void tweak(DatalayerSystemOptions& options) override {
    HostileUserTest::tweak(options);
    options.watchlistMaxCount = 3;
    options.watchlistMaxItems = 4;
    options.watchlistMaxItemBytes = 64;
  }
};

TEST_F(WatchlistBoundsTest, ALoadTakesListsUpToTheBounds) {
  Client& creator = userClient({kCreateAll}, "filler");
  const auto create = [&](const std::string& name, std::vector<std::string> items) {
    WatchlistT list;
    list.name = name;
    list.items = std::move(items);
    Variant value = packed(list);
    return creator.createSync("datalayer/watchlists", &value, "");
  };
  EXPECT_EQ(create("a", {"1", "2", "3"}), DL_OK);
  EXPECT_EQ(create("b", {"4", "5"}), DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(create("b", {std::string(62, 'x')}), DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(create("b", {std::string(61, 'x')}), DL_OK);
  EXPECT_EQ(create("c", {}), DL_TOO_MANY_OPERATIONS);

  Variant save = persistenceParam("", "save");
  ASSERT_EQ(m_host->createSync("datalayer/admin/cfg/save", &save, ""), DL_OK);
  const std::string file = activeFile("datalayer/watchlists/watchlists.json");
  nlohmann::json stored;
  {
    std::ifstream in(file);
    stored = nlohmann::json::parse(in);
  }
  stored["watchlists"].push_back({{"name", "late"}, {"items", {"6"}}});
  {
    std::ofstream out(file, std::ios::trunc);
    out << stored.dump(2);
  }
  test::TracedUnit traces(trace::CORETRACE, "comm.datalayer.core", common::log::trace::EnablingState(false, true, true));
  restartHost();
  serveMotion();
  EXPECT_EQ(traces.count("watchlist 'late' of 'datalayer/watchlists/watchlists.json' is not loaded"), 1U);
  Variant names;
  ASSERT_EQ(m_host->browseSync("datalayer/watchlists", &names, ""), DL_OK);
  std::set<std::string> held;
  for (size_t i = 0; i < names.getCount(); ++i) held.insert(names.getStringTable()[i]);
  EXPECT_EQ(held, (std::set<std::string>{"a", "b", "watchlist"}));
}

// Counts the creates that reach it and answers them.
class CountingNode : public NodeBase {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& callback) override {
    ++m_count;
    callback(DL_OK, nullptr);
  }
  uint32_t count() const { return m_count.load(); }

 private:
  std::atomic<uint32_t> m_count{0};
};

// The modules' configuration loads replace what lies below their node's
// part of the tree: a token that may not write, create and remove all of it
// is refused before the module sees the load, whatever its folder holds; a
// save, the host's own processes and a token holding those rights pass.
TEST_F(HostileUserTest, ModuleLoadsNeedTheRightsOnWhatTheyReplace) {
  ASSERT_EQ(change(*m_host, Op::create, scope("datalayer.axis-x1", {}, {}, {}, {"motion/axs/X1/**"})), DL_OK);
  // Outlives the provider that serves it.
  static CountingNode node;
  IProvider& modules = hostProvider();
  const std::vector<std::string> loads = {
      "motion/admin/cfg/load",        "motion/cfg/load",
      "motion/cfg/load-all",          "motion/axs/*/cfg/load",
      "plc/admin/cfg/load",           "axisprofile/system/config/load",
      "axisprofile/profiles/*/cfg/load", "fieldbuses/ethercat/master/instances/m/admin/cfg/load",
      "motion/admin/cfg/save"};
  for (const std::string& address : loads) ASSERT_EQ(modules.registerNode(address, &node), DL_OK) << address;
  Variant load = persistenceParam("", "load");
  ASSERT_TRUE(eventually([&] {
    Variant value = load;
    return m_host->createSync("motion/admin/cfg/save", &value, "") == DlResult(DL_OK);
  }));

  Client& creator = userClient({kCreateAll}, "creator");
  Client& creatorWriter = userClient({kCreateAll, kWriteAll}, "writer");
  Client& axis = userClient({"datalayer.axis-x1"}, "axis");
  const std::string refusal = "the load would replace what lies below '";
  struct Case {
    IClient* peer;
    const char* address;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {&creator, "motion/admin/cfg/load", DL_SEC_UNAUTHORIZED},
      {&creator, "motion/cfg/load", DL_SEC_UNAUTHORIZED},
      {&creator, "motion/cfg/load-all", DL_SEC_UNAUTHORIZED},
      {&creator, "motion/axs/X1/cfg/load", DL_SEC_UNAUTHORIZED},
      {&creator, "plc/admin/cfg/load", DL_SEC_UNAUTHORIZED},
      {&creator, "axisprofile/system/config/load", DL_SEC_UNAUTHORIZED},
      {&creator, "axisprofile/profiles/P1/cfg/load", DL_SEC_UNAUTHORIZED},
      {&creator, "fieldbuses/ethercat/master/instances/m/admin/cfg/load", DL_SEC_UNAUTHORIZED},
      {&creator, "motion/admin/cfg/save", DL_OK},
      {&axis, "motion/axs/X1/cfg/load", DL_OK},
      {&axis, "motion/admin/cfg/load", DL_SEC_UNAUTHORIZED},
      {&creatorWriter, "motion/admin/cfg/load", DL_OK},
      {&creatorWriter, "plc/admin/cfg/load", DL_OK},
      {m_host.get(), "motion/admin/cfg/load", DL_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.peer == &creator ? " by the creator" : ""));
    const uint32_t before = node.count();
    Variant value = load;
    EXPECT_EQ(c.peer->createSync(c.address, &value, ""), c.expected);
    if (c.expected == DlResult(DL_OK)) {
      EXPECT_EQ(node.count(), before + 1);
    } else {
      EXPECT_EQ(node.count(), before);
      if (c.peer == &creator) {
        EXPECT_EQ(diagnosisText(value).rfind(refusal, 0), 0U) << diagnosisText(value);
      }
    }
  }
  expectServing(creatorWriter);
  for (const std::string& address : loads) modules.unregisterNode(address);
}

}  // namespace
}  // namespace comm::datalayer
